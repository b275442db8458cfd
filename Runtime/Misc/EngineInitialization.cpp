#include "Runtime/Misc/EngineInitialization.h"

#include "Platform/Mach/MachTime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/AssetReferences.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/OrreryVersion.h"

#include <algorithm>

EngineInitializationServices gEngineInitializationServices = {};

namespace engine_initialization_detail
{
bool g_sIsEngineGraphicsInitialized = false;
// Set by a start-up, cleared by the first clean-up: a second clean-up would
// delete managers the slots no longer hold and run class clean-ups twice.
bool s_EngineRunning = false;

void GatherIDs(const Orrery::Type* type, dynamic_array<int>& ids)
{
    ids.clear();
    Object::FindInstanceIDsOfType(type, ids);
}

// Destroying one object can destroy others gathered in the same pass.
template <class Predicate> void DestroyGameObjectsWhere(Predicate predicate)
{
    dynamic_array<int> ids(kMemTempAlloc);
    GatherIDs(TypeOf<GameObject>(), ids);
    for (int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && predicate(*static_cast<GameObject*>(object)))
            DestroyObjectHighLevel(object, false);
    }
}

// Game objects go first within a pass: deleting one unlinks its components,
// whereas a component deleted first would leave its game object pointing at
// freed memory.
template <class Predicate> void DeleteObjectsWhere(Predicate predicate)
{
    dynamic_array<int> ids(kMemTempAlloc);
    GatherIDs(Object::GetTypeStatic(), ids);
    const Orrery::Type* gameObjectType = TypeOf<GameObject>();
    for (int round = 0; round < 2; ++round)
    {
        for (int id : ids)
        {
            Object* object = Object::IDToPointer(id);
            if (object == nullptr || object->IsDerivedFrom(gameObjectType) != (round == 0))
                continue;
            if (predicate(*object))
                delete_object_internal(object);
        }
    }
}

void DestroyScriptObjects()
{
    const Orrery::Type* behaviourType = GetRuntimeTypeStorage(kRuntimeTypeDecl_MonoBehaviour);
    dynamic_array<int> ids(kMemTempAlloc);
    GatherIDs(behaviourType, ids);
    if (ids.empty() || gEngineInitializationServices.WillDestroyScriptableObject == nullptr)
        return;
    std::stable_sort(ids.begin(), ids.end(), SortBehaviourByExecutionOrder);
    for (int id : ids)
    {
        if (Object::IDToPointer(id) == nullptr)
            continue;
        if (gEngineInitializationServices.IsAddedToManager != nullptr &&
            gEngineInitializationServices.IsAddedToManager(id))
            continue;
        gEngineInitializationServices.WillDestroyScriptableObject(id);
    }
}

void DestroyManagersInContext()
{
    for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerPtrFromContext(slot);
        if (manager == nullptr)
            continue;
        if (IObjectPersistence* persistence = GetObjectPersistence())
            persistence->MakeObjectUnpersistent(manager->GetInstanceID(), 0);
        delete_object_internal(manager);
        SetManagerPtrInContext(slot, nullptr);
    }
}
} // namespace engine_initialization_detail

bool InitializeEngineNoGraphics()
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeBatchDelete();
    RegisterAllClasses();
    TypeManager::Get().InitializeAllTypes();
    InitializeAsyncReadManager();
    // Classes register their message handlers in their initialise hooks: the
    // messages must have their ids by then.
    MessageHandler::Get().Initialize(Object::GetTypeStatic());
    ManagerContextInitializeClasses();

    ModuleManager& modules = ModuleManager::Get();
    modules.Load();
    modules.GetModuleInitializeCallbacks().Invoke();
    // By name, before any script resolves one: the runtime starts later.
    modules.GetRegisterInternalCallsCallbacks().Invoke();

    TypeManager::Get().CallInitializeTypes();
    InitPlayerLoopCallbacks();
    engine_initialization_detail::s_EngineRunning = true;
    return true;
}

bool InitializeEngineGraphics(bool)
{
    using namespace engine_initialization_detail;
    if (g_sIsEngineGraphicsInitialized)
        return true;
    printf_console("Initialize engine version: %s\n", GetOrreryBuildFullVersion());
    TypeManager::Get().CallPostInitializeTypes();
    MessageHandler::Get().ResolveCallbacks();
    if (BuiltinResourceManager* builtins = GetBuiltinResourceManager())
        builtins->InitializeResources();
    // The error shader comes from the built-in resources, loaded when a shader
    // first needs it (data folders without shaders then log nothing).
    Shader::SetBuiltinShaderLookup(
        [](const char* name) -> Shader*
        {
            BuiltinResourceManager* builtins = GetBuiltinResourceManager();
            Object* found = builtins != nullptr ? builtins->GetResource(TypeOf<Shader>(), name) : nullptr;
            return found != nullptr && found->Is<Shader>() ? static_cast<Shader*>(found) : nullptr;
        });
    // Shader values: the project's colour space, the pass context, the clock's time.
    Tintwork::SetActiveColorSpaceSource(
        []
        {
            const int space = GetActiveColorSpace();
            return space < 0 ? 0 : space;
        });
    Tintwork::SetShaderTimeSource(
        []
        {
            Tintwork::ShaderTimeValues values;
            if (TimeManager* time = GetTimeManagerPtr())
                values = {time->GetTimeSinceLevelLoad(), time->GetDeltaTime(), time->GetSmoothDeltaTime()};
            return values;
        });
    Tintwork::InitTintwork();
    InitializeMeshVertexFormatManager();
    Tintwork::ShaderPassContextInitialize();
    Tintwork::UpdateGlobalShaderProperties(-1.0f);
    g_sIsEngineGraphicsInitialized = true;
    GlobalCallbacks::Get().initializedEngineGraphics.Invoke();
    return true;
}

bool CleanupEngineGraphics()
{
    using namespace engine_initialization_detail;
    if (!g_sIsEngineGraphicsInitialized)
        return true;
    Shader::CleanupShaders();
    CleanupMeshVertexFormatManager();
    Tintwork::ShaderPassContextCleanup();
    Tintwork::SetShaderTimeSource(nullptr);
    Tintwork::SetActiveColorSpaceSource(nullptr);
    if (BuiltinResourceManager* builtins = GetBuiltinResourceManager())
        builtins->DestroyAllResources();
    g_sIsEngineGraphicsInitialized = false;
    return true;
}

bool IsEngineGraphicsInitialized()
{
    return engine_initialization_detail::g_sIsEngineGraphicsInitialized;
}

void CleanupAllObjects()
{
    using namespace engine_initialization_detail;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.shutdownBeforeCleanupAllObjects.Invoke();

    // Pass 1: scene roots, which take their children and components along.
    DestroyGameObjectsWhere([](GameObject& go) { return IsSceneObject(go) && IsRootGameObject(go); });
    // Pass 2: remaining non-persistent roots, hide flag 4 or not, that have a Transform.
    DestroyGameObjectsWhere(
        [](GameObject& go)
        {
            Transform* transform = go.QueryTransform();
            return !go.IsPersistent() && transform != nullptr && transform->GetParent() == nullptr;
        });
    // Pass 3: behaviours that survived get their disable and destroy messages.
    DestroyScriptObjects();

    LockObjectCreation();
    const Orrery::Type* managerType = TypeOf<GameManager>();
    // Pass 4: everything but managers and objects kept with hide flag 4.
    DeleteObjectsWhere(
        [managerType](Object& object)
        { return !object.IsDerivedFrom(managerType) && (object.GetHideFlags() & Object::kDontSaveInEditor) == 0; });
    callbacks.shutdownBeforeFinalSweep.Invoke();
    // Pass 5: everything but managers.
    DeleteObjectsWhere([managerType](Object& object) { return !object.IsDerivedFrom(managerType); });
    // Pass 6: managers of slots 27 down to 1.
    DestroyManagersInContext();
    // Pass 7: what remains, the player settings among it. Slot 0 is cleared too so
    // that nothing reads a destroyed manager through it.
    DeleteObjectsWhere([](Object&) { return true; });
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
    UnlockObjectCreation();

    callbacks.shutdownAfterCleanupAllObjects.Invoke();
}

void CleanupEngine()
{
    using namespace engine_initialization_detail;
    if (!s_EngineRunning)
        return;
    s_EngineRunning = false;

    CallServiceIfSet(gEngineInitializationServices.WaitForRenderJobsAndFinishRendering);
    CleanupAllObjects();
    MessageHandler::Get().Cleanup();
    TypeManager::Get().CleanupAllTypes();

    ModuleManager& modules = ModuleManager::Get();
    modules.Load();
    modules.GetModuleCleanupCallbacks().Invoke();

    CleanupEngineGraphics();
    CleanupBatchDelete();
    // The job threads end here, not with the process: nothing that clean-up
    // scheduled may run after the objects and managers are gone.
    JobSystem::ShutdownJobThreads();
}

bool IsEngineCleanedUp()
{
    return !engine_initialization_detail::s_EngineRunning;
}

void PostprocessScene(OrreryScene&) {}

void VerifyNothingIsPersistentInLoadedScene(const core::string&) {}

namespace engine_initialization_detail
{
int ScriptExecutionOrderOf(int instanceID)
{
    const Object* object = Object::IDToPointer(instanceID);
    return GetExecutionOrderManager().GetScriptExecutionOrder(instanceID,
                                                              object != nullptr ? object->GetType() : nullptr);
}
} // namespace engine_initialization_detail

bool SortBehaviourByExecutionOrder(int a, int b)
{
    using namespace engine_initialization_detail;
    return ScriptExecutionOrderOf(a) < ScriptExecutionOrderOf(b);
}
