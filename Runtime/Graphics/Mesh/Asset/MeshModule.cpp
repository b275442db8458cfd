#include "Runtime/Graphics/Mesh/Asset/MeshModule.h"

#include "Runtime/Modules/ModuleManager.h"

namespace mesh_module_detail
{
// The mesh's state (its id generator) comes and goes with the start-up registry;
// the module has no work of its own at these points.
void InitializeModule_Mesh() {}

void CleanupModule_Mesh() {}
} // namespace mesh_module_detail

void RegisterModule_Mesh()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.GetModuleInitializeCallbacks().Register(mesh_module_detail::InitializeModule_Mesh);
    manager.GetModuleCleanupCallbacks().Register(mesh_module_detail::CleanupModule_Mesh);
}
ORRERY_REGISTER_STATIC_MODULE(Mesh)
