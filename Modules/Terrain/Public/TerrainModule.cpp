// The terrain module and the terrain physics module: their registration with
// the module manager and the interfaces they publish.
#include "Modules/Terrain/Public/TerrainCollider.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Modules/Terrain/Public/TerrainIndexGenerator.h"
#include "Modules/Terrain/Public/TerrainManager.h"
#include "Modules/Terrain/Public/TerrainModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace terrain_module_detail
{
// Stateless implementation of the physics interface; InitializeModule_TerrainPhysics publishes the
// single instance and CleanupModule_TerrainPhysics withdraws it.
class TerrainPhysicsModule final : public ITerrainPhysics
{
public:
    TerrainCollider* AttachTerrainCollider(GameObject& gameObject, TerrainData* data) override
    {
        TerrainCollider* collider = static_cast<TerrainCollider*>(AddComponent(gameObject, TypeOf<TerrainCollider>()));
        if (collider == nullptr)
            return nullptr;
        // Null data, or data the new collider already holds, skips both calls. The collider is
        // still returned, so a non-null result does not tell the caller that the data was set
        // here.
        if (data != nullptr && data != collider->GetTerrainData())
        {
            collider->SetTerrainData(PPtr<TerrainData>(data));
            collider->Create(nullptr);
        }
        return collider;
    }
};

TerrainManager* s_Manager = nullptr;
TerrainPhysicsModule* s_Physics = nullptr;

// Empty, but passed to the module manager so that both modules register the same three kinds of
// callback.
void RegisterModuleICalls_Terrain() {}
void RegisterModuleICalls_TerrainPhysics() {}
} // namespace terrain_module_detail

using namespace terrain_module_detail;

void InitializeModule_Terrain()
{
    // A repeated call keeps the existing manager and publishes it again instead of allocating a
    // second one.
    if (s_Manager == nullptr)
        s_Manager = ORRERY_NEW(TerrainManager, kMemTerrain)();
    SetITerrainManager(s_Manager);
}

void CleanupModule_Terrain()
{
    // The interface is withdrawn before the delete, so that nobody can fetch a manager that is
    // being destroyed.
    SetITerrainManager(nullptr);
    if (s_Manager != nullptr)
        ORRERY_DELETE(s_Manager, kMemTerrain);
}

void InitializeModule_TerrainPhysics()
{
    if (s_Physics == nullptr)
        s_Physics = ORRERY_NEW(TerrainPhysicsModule, kMemTerrainPhysics)();
    SetITerrainPhysics(s_Physics);
}

void CleanupModule_TerrainPhysics()
{
    // Same order as for the manager: unpublish first, then free with the label used for the
    // allocation.
    SetITerrainPhysics(nullptr);
    if (s_Physics != nullptr)
        ORRERY_DELETE(s_Physics, kMemTerrainPhysics);
}

void RegisterModule_Terrain()
{
    ModuleManager& manager = ModuleManager::Get();
    // Registration alone creates no manager; it is allocated when InitializeModule_Terrain runs,
    // from this callback or by a direct call.
    manager.GetRegisterInternalCallsCallbacks().Register(RegisterModuleICalls_Terrain);
    manager.GetModuleInitializeCallbacks().Register(InitializeModule_Terrain);
    manager.GetModuleCleanupCallbacks().Register(CleanupModule_Terrain);
    // The patch strips are shared by every terrain renderer until shutdown.
    RegisterRuntimeInitializeAndCleanup::Register(InitializeCachedStrip, DestroyCachedStrip, 0, nullptr);
}
ORRERY_REGISTER_STATIC_MODULE(Terrain)

void RegisterModule_TerrainPhysics()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.GetRegisterInternalCallsCallbacks().Register(RegisterModuleICalls_TerrainPhysics);
    manager.GetModuleInitializeCallbacks().Register(InitializeModule_TerrainPhysics);
    manager.GetModuleCleanupCallbacks().Register(CleanupModule_TerrainPhysics);
}
ORRERY_REGISTER_STATIC_MODULE(TerrainPhysics)
