/*
 * Loads a scene in two halves and activates it. Perform reads the preload list, the shared assets
 * and the scene file on the loading thread, leaving loaded objects in two queues: the time-sliced
 * queue of the base class and m_AwakeQueue for the rest. IntegrateTimeSliced then works through
 * its share in budgeted steps, and IntegrateMainThread enters the remaining objects in the id map
 * and awakens them along a path chosen by the loading mode. The operation holds a reference to its
 * scene throughout, and both queues are emptied at the end of activation or in the destructor.
 */
#include "Runtime/SceneManager/LoadSceneOperation.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneLoadingHooks.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TextureLoadingServices.h"
#include "Runtime/Threads/Mutex.h"

namespace load_scene_operation_detail
{
// Holds the persistent manager's mutex for a scope. Lock order: persistent
// manager, then integration, then object creation.
class PersistentManagerLock
{
public:
    explicit PersistentManagerLock(PersistentManager& manager) : m_Manager(manager) { m_Manager.Lock(); }
    ~PersistentManagerLock() { m_Manager.Unlock(); }
    // A copy would unlock the mutex a second time.
    PersistentManagerLock(const PersistentManagerLock&) = delete;
    PersistentManagerLock& operator=(const PersistentManagerLock&) = delete;

private:
    PersistentManager& m_Manager;
};

void InvokeLoadingState(bool loading)
{
    // Activation sends true several times and this class sends no false in between, so listeners
    // have to cope with repeats.
    GlobalCallbacks::Get().loadingStateChanged.Invoke(loading);
}

// Hide flag 4, set on the object alone (a game object would pass its whole flag
// word on to its components).
void SetKeepFlag(Object& object, bool keep)
{
    const uint32_t flags = object.GetHideFlags();
    // The qualified name calls Object's own version even where a derived class overrides it.
    // Clearing removes just the one bit and leaves the other flags as they were.
    object.Object::SetHideFlags(
        Object::HideFlags(keep ? (flags | Object::kDontSaveInEditor) : (flags & ~uint32_t(Object::kDontSaveInEditor))));
}
} // namespace load_scene_operation_detail

LoadSceneOperation* LoadSceneOperation::Create(OrreryScene& scene, const core::string& scenePath,
                                               RuntimeSceneManager::LoadingMode mode, bool mustCompleteNextFrame)
{
    return ORRERY_NEW(LoadSceneOperation, kMemFile)(kMemFile, scene, scenePath, mode, mustCompleteNextFrame);
}

LoadSceneOperation::LoadSceneOperation(MemLabelId label, OrreryScene& scene, const core::string& scenePath,
                                       RuntimeSceneManager::LoadingMode mode, bool mustCompleteNextFrame)
    : LoadOperation(label), m_Scene(&scene), m_ScenePath(scenePath), m_AwakeQueue(label), m_LoadingMode(mode),
      m_AllowSceneActivation(true), m_ExtraFramePassed(false), m_MustCompleteNextFrame(mustCompleteNextFrame)
{
    // Balanced by the Release in the destructor; keeps the scene alive while the loading thread
    // uses it.
    m_Scene->AddRef();
}

LoadSceneOperation::~LoadSceneOperation()
{
    // Matters for an operation dropped before activation, whose queues are still filled; a
    // completed one has already been through this at the end of IntegrateMainThread.
    CleanupMemory();
    m_Scene->Release();
}

bool LoadSceneOperation::GetAllowSceneActivation()
{
    return m_AllowSceneActivation;
}

void LoadSceneOperation::SetAllowSceneActivation(bool allow)
{
    m_AllowSceneActivation = allow;
}

void LoadSceneOperation::SetFinalTiming(float performMs, float integrateMainThreadMs, float integrateTimeSlicedMs,
                                        float totalMs)
{
    // Filled by position, so the order must match the fields of SceneLoadTiming: build index,
    // perform, main thread, time-sliced, total.
    const SceneLoadTiming timing = {m_Scene->GetBuildIndex(), performMs, integrateMainThreadMs, integrateTimeSlicedMs,
                                    totalMs};
    RuntimeSceneManager::sceneTiming.Invoke(timing, m_Scene->GetName());
}

void LoadSceneOperation::UnloadStreams()
{
    PersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
        return;
    const core::string* paths[] = {&m_ScenePath, &m_Scene->GetSharedAssetsPath()};
    for (const core::string* path : paths)
    {
        // A scene without shared assets has an empty path, which is skipped. Files held in memory
        // or cached keep their streams.
        if (!path->empty() && !manager->HasMemoryOrCachedSerializedFile(*path))
            manager->UnloadStream(*path, true);
    }
}

void LoadSceneOperation::CleanupMemory()
{
    m_AwakeQueue.Clear();
    GetTimeSliceAwakeQueue().FreeAllBlocks();
}

// ---------------------------------------------------------------------------------------
// Loading thread

void LoadSceneOperation::CollectPreloadList(dynamic_array<int>& preload)
{
    const core::string& sharedAssets = m_Scene->GetSharedAssetsPath();
    PersistentManager* manager = GetPersistentManager();
    if (sharedAssets.empty() || manager == nullptr)
        return;
    // The preload table is looked up as file id 1 of the shared-assets file.
    const int preloadID = manager->GetInstanceIDFromPathAndFileID(sharedAssets, 1);
    {
        // The main thread may destroy what the map holds: read it under the lock.
        Mutex::AutoLock lock(gCreateObjectMutex);
        // A table that is already loaded is used as it stands. The function returns from here
        // whatever the object's type, so an object of another type under this id gives an empty
        // list instead of a second read.
        if (Object* table = Object::IDToPointer(preloadID))
        {
            if (table->Is<PreloadData>())
                static_cast<PreloadData*>(table)->GetInstanceIDArray(preload);
            return;
        }
    }
    // A shared-assets file without a preload table gives an empty list; asset
    // bundles are not part of this program, so their preload tables are not read.
    Object* table = manager->ReadObjectThreaded(preloadID);
    if (table != nullptr && table->Is<PreloadData>())
        static_cast<PreloadData*>(table)->GetInstanceIDArray(preload);
}

// Runs on the loading thread. The order is preload list, scene listing, preloaded objects, shared
// assets, scene objects, so that what the scene refers to is read before the scene itself. Nothing
// is awakened here; objects are only sorted into the queues for the main thread.
void LoadSceneOperation::Perform()
{
    using namespace load_scene_operation_detail;
    PersistentManager* manager = GetPersistentManager();
    if (SubstanceSystemInterface* substances = GetSubstanceSystemPtr())
        substances->AddPendingLoad();
    ISceneLightingHooks& lighting = GetSceneLightingHooks();
    if (lighting.HasRealtimeGI())
        lighting.BeginLoading();
    if (manager == nullptr)
    {
        ErrorString("A scene cannot be loaded without the persistent manager.");
        // The same progress value as a normal finish, so the operation does not appear stuck after
        // the error.
        m_Progress = 0.9f;
        return;
    }

    dynamic_array<int> preload(kMemTempAlloc);
    CollectPreloadList(preload);

    dynamic_array<int64_t> sceneObjects(kMemTempAlloc);
    dynamic_array<int> awakePositions(kMemTempAlloc);
    {
        PersistentManagerLock lock(*manager);
        dynamic_array<int64_t> fileIDs(kMemTempAlloc);
        dynamic_array<const Orrery::Type*> types(kMemTempAlloc);
        manager->GetAllFileIDsAndTypesFromPath(m_ScenePath, fileIDs, types);
        for (size_t i = 0; i < fileIDs.size(); ++i)
        {
            // The two arrays are matched by index; an id without a type entry counts as unknown
            // and is still loaded.
            const Orrery::Type* type = i < types.size() ? types[i] : nullptr;
            // Global managers belong to the whole program, not to a scene, so those found in the
            // file are left out of the load.
            if (type != nullptr && type->IsDerivedFrom(TypeOf<GlobalGameManager>()))
                continue;
            // The position is taken before the push below, so it is the index the object is about
            // to get. With a global manager, a game object, a time-sliceable asset and a transform
            // in the file, sceneObjects holds the last three and awakePositions becomes 0, 2. An
            // unknown type goes to the main-thread queue as well.
            if (type == nullptr || !IsTimeslicableSceneAsset(type))
                awakePositions.push_back(int(sceneObjects.size()));
            sceneObjects.push_back(fileIDs[i]);
        }
    }
    // Asked once the listing above tried to open the file: before that a scene path
    // has no stream yet, which would read as an unknown error for every scene.
    const core::string error = manager->GetLoadErrorMessageFromPath(m_ScenePath);
    // Both branches report and carry on: the steps below still run with whatever was listed, and
    // the operation still reaches activation.
    if (!error.empty())
        ErrorString(error.c_str());
    else if (!IsFileCreated(manager->RemapToAbsolutePath(m_ScenePath)))
        // To the persistent manager a missing file is no error; a scene that
        // cannot be found would otherwise load as an empty one without a word.
        ErrorStringMsg("Failed to load '%s': the scene file is missing or is not a regular file.", m_ScenePath.c_str());

    // Loading covers the range up to 0.9, shared out over the preload and scene objects; the last
    // tenth is set when IntegrateMainThread ends.
    LoadProgress progress(&m_Progress, 0.9f, float(preload.size() + sceneObjects.size()));
    // Hands objects to the time-sliced queue while loading is still going on, so the main thread
    // need not wait for the end of Perform.
    progress.AddCallback(AddToTimeSliceAwakeFromLoadQueueProgressCallback, &GetTimeSliceAwakeQueue());

    manager->LoadObjectsThreaded(preload.data(), int(preload.size()), progress, false);
    preload.clear();

    {
        PersistentManagerLock lock(*manager);
        // Set before objects are read from the scene file, so that they are allocated under the
        // scene's label.
        if (SerializedFile* file = manager->GetSerializedFileInternal(m_ScenePath))
            file->SetObjectMemoryLabel(m_Scene->GetMemoryLabel());
        const core::string& sharedAssets = m_Scene->GetSharedAssetsPath();
        if (!sharedAssets.empty())
            manager->LoadFileCompletelyThreaded(sharedAssets, nullptr, nullptr, -1, false, progress);
        manager->ExtractTimeSliceAwakeFromLoadQueue(GetTimeSliceAwakeQueue());
    }

    // Held until the function returns, so extraction from the manager's queues, the lighting calls
    // and UnloadStreams all run under it. Code added below must respect the lock order given at
    // PersistentManagerLock.
    PersistentManagerLock lock(*manager);
    // The lock was released since the earlier lookup, so the file is fetched again instead of
    // keeping the old pointer.
    if (SerializedFile* file = manager->GetSerializedFileInternal(m_ScenePath))
        file->SetObjectMemoryLabel(m_Scene->GetMemoryLabel());
    dynamic_array<int> instanceIDs(kMemTempAlloc);
    instanceIDs.resize_initialized(sceneObjects.size());
    // Ids are written to instanceIDs at the same index as the file ids in sceneObjects, which is
    // what makes awakePositions usable for both arrays.
    if (!sceneObjects.empty())
        manager->LoadFileCompletelyThreaded(m_ScenePath, sceneObjects.data(), instanceIDs.data(),
                                            int(sceneObjects.size()), true, progress);

    dynamic_array<int> awakeIDs(kMemTempAlloc);
    awakeIDs.reserve(awakePositions.size());
    for (int position : awakePositions)
    {
        // An id of 0 means no object came of that entry; it must not be asked for in the
        // extraction below.
        if (instanceIDs[size_t(position)] != 0)
            awakeIDs.push_back(instanceIDs[size_t(position)]);
    }
    // The chosen objects move to this operation's own queue, and what can be time-sliced goes to
    // the other queue in the next call.
    manager->ExtractAwakeFromLoadQueue(awakeIDs.data(), int(awakeIDs.size()), m_AwakeQueue);
    manager->ExtractTimeSliceAwakeFromLoadQueue(GetTimeSliceAwakeQueue());

    if (lighting.HasRealtimeGI() && lighting.IsRealtimeLightmapsEnabled())
    {
        lighting.UpdateAllMaterials();
        lighting.ScheduleEnvironmentUpdate();
    }
    UnloadStreams();
    // Sets the end value outright, since skipped or failed objects may leave the counted progress
    // short of it.
    m_Progress = 0.9f;
}

// ---------------------------------------------------------------------------------------
// Main thread

bool LoadSceneOperation::IntegrateTimeSliced(int budgetMs)
{
    // The base class has to finish its own slices first; false asks for another call in a later
    // step.
    if (!LoadOperation::IntegrateTimeSliced(budgetMs))
        return false;
    // Holds activation back once per operation: the flag stays set, so the next call passes
    // straight through.
    if (!m_ExtraFramePassed && GetState() == kPerformed)
    {
        // One more frame passes between the end of loading and activation.
        m_ExtraFramePassed = true;
        return false;
    }
    ISceneLightingHooks& lighting = GetSceneLightingHooks();
    if (lighting.HasRealtimeGI())
    {
        const Orrery::Type* lightmapType = GetManagerContext().m_ManagerTypes[ManagerContext::kLightmapSettings];
        // The awake queue's objects are not in the id map yet: use the pointers it was given.
        for (const AwakeFromLoadQueue::Item& item : m_AwakeQueue.GetItemArray(AwakeFromLoadQueue::kManagersQueue))
        {
            // The type must match exactly, not by derivation. The first lightmap settings object
            // decides the result, so activation waits until the lighting hook reports that its
            // data is loaded.
            if (lightmapType != nullptr && item.type == lightmapType && item.registerObjectPtr != nullptr)
                return lighting.LoadDataTimeSliced(budgetMs, m_Scene->GetHandle(), *item.registerObjectPtr,
                                                   m_LoadingMode);
        }
    }
    return true;
}

// Activates the scene on the main thread, between the scene manager's begin and end calls. Each
// branch of the switch must register and awaken m_AwakeQueue exactly once, because the lighting
// hook afterwards reads the queue and CleanupMemory then empties it.
void LoadSceneOperation::IntegrateMainThread()
{
    using namespace load_scene_operation_detail;
    RuntimeSceneManager& scenes = GetSceneManager();
    scenes.BeginIntegrateMainThread(m_Scene);
    LoadOperation::IntegrateMainThread();
    InvokeLoadingState(true);

    switch (m_LoadingMode)
    {
    case RuntimeSceneManager::kSingle:
        PlayerLoadSceneFromThread();
        break;
    case RuntimeSceneManager::kAdditive:
        PostLoadSceneAdditive(true);
        break;
    case RuntimeSceneManager::kFirstScene:
        CompleteLoadFirstScene();
        break;
    case RuntimeSceneManager::kAdditiveNoPost:
        PostLoadSceneAdditive(false);
        break;
    default:
        // Modes 3 and 4 activate nothing here; their objects are still entered and
        // awakened so that they are not lost outside the id map.
        PostLoadSceneAdditive(false);
        break;
    }

    InvokeLoadingState(true);
    IScenePlayerServices& player = GetScenePlayerServices();
    GetSceneLightingHooks().PostLoadScene(m_Scene->GetHandle(), m_AwakeQueue, m_LoadingMode);
    player.VerifyNothingIsPersistentInLoadedScene(m_ScenePath);
    scenes.EndIntegrateMainThread(m_Scene, m_LoadingMode);
    // These two modes also run the initialize-on-load step, after the scene manager has closed the
    // integration.
    if (m_LoadingMode == RuntimeSceneManager::kFirstScene || m_LoadingMode == RuntimeSceneManager::kLoadingMode4)
        player.ExecuteInitializeOnLoad(0);
    // Has to follow PostLoadScene, which still receives the awake queue.
    CleanupMemory();
    m_Progress = 1.0f;
}

// Replaces the current world: protects kept objects, unloads the old scene, removes the
// protection, then awakens the new scene and announces it.
void LoadSceneOperation::PlayerLoadSceneFromThread()
{
    using namespace load_scene_operation_detail;
    IScenePlayerServices& player = GetScenePlayerServices();
    player.HideOnScreenKeyboard();

    // Objects kept across the load are marked so that the switch spares them;
    // those that carried the mark already keep it afterwards.
    CollectedInstanceIDs kept;
    // Ids are collected instead of pointers, because the unload below can destroy objects and each
    // id is resolved again afterwards.
    GetSceneManager().CollectDontDestroyOnLoadObjects(kept);
    dynamic_array<int> marked(kMemTempAlloc);
    for (int id : kept)
    {
        Object* object = Object::IDToPointer(id);
        // Objects already flagged are left off the marked list, so the clearing loop does not
        // strip a flag that was theirs before.
        if (object != nullptr && (object->GetHideFlags() & Object::kDontSaveInEditor) == 0)
        {
            SetKeepFlag(*object, true);
            marked.push_back(id);
        }
    }

    InvokeLoadingState(true);
    GetSceneAudioHooks().PauseVideoTextures();
    // The flags must be in place by now: IsSceneObject rejects flagged objects, which is how the
    // kept ones escape the collection of objects to destroy.
    player.UnloadGameScene();

    for (int id : marked)
    {
        if (Object* object = Object::IDToPointer(id))
            SetKeepFlag(*object, false);
    }

    CompletePreloadManagerLoadScene();
    InvokeLoadingState(true);
    // The level message is held back for the first scene; didLoadScene below is sent in both
    // cases.
    if (m_LoadingMode != RuntimeSceneManager::kFirstScene)
    {
        MessageData data(int(m_Scene->GetBuildIndex()), TypeOf<int>());
        SendMessageToEveryone(kLevelWasLoaded, data);
    }
    GlobalCallbacks::Get().didLoadScene.Invoke();
    player.DidFinishLoadingScene();
}

void LoadSceneOperation::CompletePreloadManagerLoadScene()
{
    IScenePlayerServices& player = GetScenePlayerServices();
    player.ResetInput();
    // Must come before the awake sequence: ExtractLevelGameManagers finds the queued managers
    // through their ids and would take unregistered ones for missing.
    m_AwakeQueue.RegisterObjectInstanceIDs();
    CompleteAwakeSequence();
    player.PostprocessScene(*m_Scene);
    player.CleanupAfterLoad();
}

void LoadSceneOperation::CompleteLoadFirstScene()
{
    // Takes the same path as a single-mode switch, with the unload of the old world included;
    // m_LoadingMode tells the two apart inside.
    PlayerLoadSceneFromThread();
    load_scene_operation_detail::InvokeLoadingState(true);
    if (Object* physics = GetManagerPtrFromContext(ManagerContext::kPhysicsManager))
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
}

void LoadSceneOperation::PostLoadSceneAdditive(bool postprocess)
{
    // Registration comes first here too, for the id lookups in CompleteAwakeSequence. The old
    // world stays, and neither the level message nor didLoadScene is sent.
    m_AwakeQueue.RegisterObjectInstanceIDs();
    CompleteAwakeSequence();
    load_scene_operation_detail::InvokeLoadingState(true);
    if (postprocess)
        GetScenePlayerServices().PostprocessScene(*m_Scene);
}

// Shared by all loading modes. Managers are assigned to the scene's slots before anything awakens,
// so that awakening objects and the before-awake callbacks find them in place. The queue must
// already be registered in the id map.
void LoadSceneOperation::CompleteAwakeSequence()
{
    m_Scene->ExtractLevelGameManagers(m_AwakeQueue);
    // An additive scene keeps its managers to itself, leaving those of the current scene in the
    // manager context. The other modes put the new scene's managers there.
    if (m_LoadingMode != RuntimeSceneManager::kAdditive && m_LoadingMode != RuntimeSceneManager::kAdditiveNoPost)
        m_Scene->RegisterLevelGameManagersWithManagerContext();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneLoadedBeforeAwake.Invoke(m_Scene->GetHandle(), m_AwakeQueue, int(m_LoadingMode));
    m_AwakeQueue.PersistentManagerAwakeFromLoad();
    callbacks.sceneLoadedAfterAwake.Invoke(m_Scene->GetHandle(), m_AwakeQueue, int(m_LoadingMode));
}
