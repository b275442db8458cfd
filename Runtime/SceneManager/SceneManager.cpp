/*
 * Owns the scenes and takes them through loading, activation, merging and unloading. A load lists
 * a new scene as kNotLoaded, queues an operation and sets kLoading; BeginIntegrateMainThread and
 * EndIntegrateMainThread then bracket its integration, which ends in kLoaded. Unloading picks
 * another active scene, destroys the objects, reports the unload, drops the managers and gives up
 * the list's reference. The scene list and the waiting list hold references, while the integrating
 * list and the active pointer hold none. One embedded scene outside the list holds the roots kept
 * across loads.
 */
#include "Runtime/SceneManager/SceneManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GarbageCollectSharedAssets.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneLoadingHooks.h"
#include "Runtime/Serialize/CollectPPtrs.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <algorithm>

RuntimeSceneManager::SceneTimingCallbacks RuntimeSceneManager::sceneTiming;

namespace scene_manager_detail
{
// Null before InitializeSceneManager and after CleanupSceneManager. GetSceneManager dereferences
// it unchecked, so code that may run outside that span needs GetSceneManagerPtr.
RuntimeSceneManager* gSceneManager = nullptr;

// Scenes refer to their managers by instance ID, so the managers are marked here to count as used
// during an asset collection. The walk covers the scene list and not the embedded kept scene.
void MarkLevelManagersAsRoots(GarbageCollectorThreadState& state)
{
    RuntimeSceneManager* manager = gSceneManager;
    if (manager == nullptr)
        return;
    for (int i = 0; i < manager->GetSceneCount(); ++i)
    {
        OrreryScene* scene = manager->GetSceneAt(i);
        for (int slot = 0; slot < OrreryScene::kLevelGameManagerCount; ++slot)
            MarkInstanceIDAsRoot(scene->GetLevelGameManagerInstanceID(slot), state);
    }
}

// The callbacks object is looked up at each event, so one installed after the scene manager was
// built still receives it.
void ForwardSceneUnloaded(int handle)
{
    GetSceneScriptCallbacks().SceneUnloaded(handle);
}

void ForwardActiveSceneChanged(OrreryScene* previous, OrreryScene* current)
{
    GetSceneScriptCallbacks().ActiveSceneChanged(previous != nullptr ? previous->GetHandle() : 0,
                                                 current != nullptr ? current->GetHandle() : 0);
}

void InitializeSceneManager(void*)
{
    // Static storage survives a clean-up, so the timing callbacks are reset here in case the
    // runtime is initialised again.
    RuntimeSceneManager::sceneTiming = RuntimeSceneManager::SceneTimingCallbacks();
    gSceneManager = ORRERY_NEW(RuntimeSceneManager, kMemSceneManager)(kMemSceneManager);
}

void CleanupSceneManager(void*)
{
    ORRERY_DELETE(gSceneManager, kMemSceneManager);
    gSceneManager = nullptr;
    // Static storage outlives the allocators: give its memory back while they run.
    GetDefaultScenePlayerServices().ClearBuildScenes();
}

RegisterRuntimeInitializeAndCleanup s_SceneManagerInitialization(InitializeSceneManager, CleanupSceneManager);

// Removes the first occurrence; true when there was one.
bool EraseFirst(dynamic_array<OrreryScene*>& list, const OrreryScene* scene)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == scene)
        {
            list.erase(list.begin() + i);
            // Reference counts are untouched here. Callers that hold a counted list release its
            // reference only on true, so asking twice cannot drop two references.
            return true;
        }
    }
    return false;
}

bool Contains(const dynamic_array<OrreryScene*>& list, const OrreryScene* scene)
{
    return std::find(list.begin(), list.end(), scene) != list.end();
}

} // namespace scene_manager_detail

RuntimeSceneManager& GetSceneManager()
{
    return *scene_manager_detail::gSceneManager;
}

RuntimeSceneManager* GetSceneManagerPtr()
{
    return scene_manager_detail::gSceneManager;
}

// ---------------------------------------------------------------------------------------
// Construction

RuntimeSceneManager::RuntimeSceneManager(MemLabelId label)
    : m_MemLabel(label), m_Scenes(label), m_WaitingForLoading(label), m_ActiveScene(nullptr), m_Integrating(label),
      m_DontDestroyOnLoadScene(label, AllocateNextLowestInstanceID(), "DontDestroyOnLoad", core::string(), OrreryGUID(),
                               -1, OrreryScene::kLoaded),
      m_SceneRoots(*this)
{
    // These three registrations are matched one for one in the destructor; one added here must be
    // removed there too, or the global lists keep calling it after the manager is gone.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.garbageCollectSharedAssets.Register(scene_manager_detail::MarkLevelManagersAsRoots);
    callbacks.didUnloadScene.Register(scene_manager_detail::ForwardSceneUnloaded);
    callbacks.activeSceneChanged.Register(scene_manager_detail::ForwardActiveSceneChanged);
    SetTransformSceneRootsInterface(&m_SceneRoots);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    // Detached first, so that Transform code no longer reaches m_SceneRoots while the lists below
    // are taken apart.
    SetTransformSceneRootsInterface(nullptr);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.garbageCollectSharedAssets.Unregister(scene_manager_detail::MarkLevelManagersAsRoots);
    callbacks.didUnloadScene.Unregister(scene_manager_detail::ForwardSceneUnloaded);
    callbacks.activeSceneChanged.Unregister(scene_manager_detail::ForwardActiveSceneChanged);

    // A scene that is still loading sits in both lists with a reference for each: this loop drops
    // the one, the next loop the other.
    for (OrreryScene* scene : m_WaitingForLoading)
        scene->Release();
    m_WaitingForLoading.clear();
    for (OrreryScene* scene : m_Scenes)
    {
        // A load operation may still hold the scene after the release below, so its roots are
        // unlinked here and not left to the scene's destructor.
        scene->ClearRoots();
        scene->Release();
    }
    m_Scenes.clear();
    // Entries here carry no reference, so there is nothing to release.
    m_Integrating.clear();
    m_ActiveScene = nullptr;
    m_DontDestroyOnLoadScene.ClearRoots();
}

// ---------------------------------------------------------------------------------------
// Transform roots

OrreryScene* RuntimeSceneManager::SceneRoots::GetSceneForNewRoot()
{
    // The integrating scene comes before the active one, so roots made while a scene integrates
    // join that scene even when another is active. The result is null when there is neither.
    if (OrreryScene* integrating = m_Owner.GetIntegratingScene())
        return integrating;
    return m_Owner.GetActiveScene();
}

void RuntimeSceneManager::SceneRoots::AddRootToScene(OrreryScene& scene, Transform& root)
{
    OrreryScene::AddRootToScene(scene, root);
}

// The scene argument is not needed: the static helper unlinks a root through the transform alone.
void RuntimeSceneManager::SceneRoots::RemoveRootFromScene(OrreryScene&, Transform& root)
{
    OrreryScene::RemoveRootFromScene(root);
}

// ---------------------------------------------------------------------------------------
// Lists

bool RuntimeSceneManager::IsListed(const OrreryScene* scene) const
{
    // Compares pointers without reading the scene, so a pointer to a scene that has already been
    // freed can be tested too.
    return scene != nullptr && scene_manager_detail::Contains(m_Scenes, scene);
}

bool RuntimeSceneManager::IsWaitingForLoading(const OrreryScene* scene) const
{
    return scene != nullptr && scene_manager_detail::Contains(m_WaitingForLoading, scene);
}

OrreryScene* RuntimeSceneManager::GetScene(int handle)
{
    for (OrreryScene* scene : m_Scenes)
    {
        if (scene->GetHandle() == handle)
            return scene;
    }
    // The kept scene is not in m_Scenes, so its handle needs a test of its own.
    if (m_DontDestroyOnLoadScene.GetHandle() == handle)
        return &m_DontDestroyOnLoadScene;
    return nullptr;
}

void RuntimeSceneManager::GetLoadedScenes(dynamic_array<OrreryScene*>& scenes)
{
    scenes.clear();
    for (OrreryScene* scene : m_Scenes)
    {
        // Takes scenes that are loading or unloading as well as loaded ones; only kNotLoaded is
        // left out.
        if (scene->GetLoadingState() != OrreryScene::kNotLoaded)
            scenes.push_back(scene);
    }
}

// The creator's reference becomes the list's, so the returned pointer is borrowed. The scene
// starts as kLoaded because there is nothing to load, which lets SetActiveScene accept it at once.
OrreryScene* RuntimeSceneManager::CreateScene()
{
    OrreryScene* scene =
        OrreryScene::Create(kMemSceneManager, core::string(), core::string(), OrreryGUID(), -1, OrreryScene::kLoaded);
    if (scene == nullptr)
        return nullptr;
    m_Scenes.push_back(scene);
    return scene;
}

OrreryScene* RuntimeSceneManager::PrepareNewBootstrapScene()
{
    OrreryScene* scene = CreateScene();
    if (scene != nullptr)
        SetActiveScene(scene);
    return scene;
}

bool RuntimeSceneManager::SetActiveScene(OrreryScene* scene)
{
    // False also means "already active", not just "refused"; in neither case does a callback run.
    if (scene == nullptr || !scene->IsLoaded() || scene == m_ActiveScene)
        return false;
    OrreryScene* previous = m_ActiveScene;
    m_ActiveScene = scene;
    // The managers are registered and the pointer is switched before the callback, so listeners
    // already see the new scene and its managers.
    scene->RegisterLevelGameManagersWithManagerContext();
    GlobalCallbacks::Get().activeSceneChanged.Invoke(previous, scene);
    return true;
}

OrreryScene* RuntimeSceneManager::GetActiveScene()
{
    // With no active scene, as during the first load after all scenes were dropped, the
    // integrating one stands in for it.
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    return GetIntegratingScene();
}

// ---------------------------------------------------------------------------------------
// Loading

bool GetSceneBuildInfo(const core::string& name, int buildIndex, SceneBuildInfo& info)
{
    info = SceneBuildInfo();
    IScenePlayerServices& build = GetScenePlayerServices();
    // An index other than -1 decides alone and the name is ignored: ("Intro", 3) means scene 3,
    // and ("Intro", -1) is looked up by name.
    if (buildIndex != -1)
    {
        // Negative indices are as absent as ones past the end.
        if (buildIndex < 0 || buildIndex >= build.GetBuildSceneCount())
            return false;
    }
    else
    {
        buildIndex = build.GetBuildSceneIndex(name);
        if (buildIndex < 0 || buildIndex >= build.GetBuildSceneCount())
            return false;
    }
    info.scenePath = build.GetBuildScenePath(buildIndex);
    info.levelFileName = build.GetBuildLevelFileName(buildIndex);
    info.buildIndex = buildIndex;
    // One of the two is enough; an entry with neither counts as absent.
    if (info.scenePath.empty() && info.levelFileName.empty())
        return false;
    // Derived from the index and not asked of the services: index 2 gives "sharedassets2.assets".
    info.sharedAssetsFileName = Format("sharedassets%d.assets", buildIndex);
    return true;
}

LoadSceneOperation* LoadSceneAsyncByNameOrBuildIndex(const core::string& name, int buildIndex,
                                                     RuntimeSceneManager::LoadingMode mode, bool mustCompleteNextFrame)
{
    SceneBuildInfo info;
    if (GetSceneBuildInfo(name, buildIndex, info))
    {
        return GetSceneManager().LoadSceneAsync(info.scenePath, info.levelFileName, info.sharedAssetsFileName,
                                                OrreryGUID(), info.buildIndex, mode, mustCompleteNextFrame, nullptr);
    }
    // The message follows what the caller gave: index 7 reports the index, "Intro" with -1 reports
    // the name, and an empty name with a negative index reports both as invalid.
    if (buildIndex >= 0)
        ErrorStringMsg("Scene with build index: %d couldn't be loaded because it has not been added to the build "
                       "settings.\nTo add a scene to the build settings use the menu File->Build Settings...",
                       buildIndex);
    else if (!name.empty())
        ErrorStringMsg("Scene '%s' couldn't be loaded because it has not been added to the build settings or the "
                       "AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu "
                       "File->Build Settings...",
                       name.c_str());
    else
        ErrorStringMsg("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", buildIndex);
    return nullptr;
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneAsync(const core::string& path, const core::string& levelFile,
                                                        const core::string& sharedAssetsFile, const OrreryGUID& guid,
                                                        int buildIndex, LoadingMode mode, bool mustCompleteNextFrame,
                                                        OrreryScene** outScene)
{
    OrreryScene* scene =
        OrreryScene::Create(kMemSceneLoad, path, sharedAssetsFile, guid, buildIndex, OrreryScene::kNotLoaded);
    // Set before the null check, so the caller's pointer is written on failure as well.
    if (outScene != nullptr)
        *outScene = scene;
    if (scene == nullptr)
        return nullptr;
    // Hands the creator's reference to the scene list; the waiting list takes its own in
    // LoadSceneAsyncInto.
    m_Scenes.push_back(scene);
    return LoadSceneAsyncInto(scene, levelFile, mode, mustCompleteNextFrame);
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneAsyncInto(OrreryScene* scene, const core::string& levelFile,
                                                            LoadingMode mode, bool mustCompleteNextFrame)
{
    if (scene == nullptr)
        return nullptr;
    LoadSceneOperation* operation = LoadSceneOperation::Create(*scene, levelFile, mode, mustCompleteNextFrame);
    if (operation == nullptr)
        return nullptr;
    // State, reference and waiting entry are all in place before the operation is queued, so the
    // load finds them whenever it starts. The reference is the waiting list's and is dropped by
    // RemoveFromWaitingList.
    scene->SetLoadingState(OrreryScene::kLoading);
    scene->AddRef();
    m_WaitingForLoading.push_back(scene);
    GetPreloadManager().AddToQueue(operation);
    if (mode == kSingle || mode == kLoadingMode3)
    {
        // Nothing here waits for this operation, so the reference that came with it is dropped at
        // once.
        if (UnloadUnusedAssetsOperation* unload = CreateUnloadUnusedAssetsOperation(false))
            unload->Release();
    }
    // The caller receives a reference and has to release it, as LoadScene does after its wait.
    return operation;
}

OrreryScene* RuntimeSceneManager::LoadScene(const core::string& path, const core::string& levelFile,
                                            const core::string& sharedAssetsFile, const OrreryGUID& guid,
                                            int buildIndex, LoadingMode mode)
{
    OrreryScene* scene = nullptr;
    LoadSceneOperation* operation =
        LoadSceneAsync(path, levelFile, sharedAssetsFile, guid, buildIndex, mode, true, &scene);
    if (operation == nullptr)
        return nullptr;
    // Waits for the whole queue, so loads that were queued earlier finish here too.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    operation->Release();
    // Borrowed: the scene list holds the reference, not the caller.
    return scene;
}

bool PlayerLoadFirstScene(bool async, LoadSceneOperation** heldOperation)
{
    RuntimeSceneManager& manager = GetSceneManager();
    IScenePlayerServices& build = GetScenePlayerServices();
    if (build.GetBuildSceneCount() <= 0)
    {
        ErrorString("The build list has no scene to load first.");
        return false;
    }
    // Gives the program an empty, loaded, active scene before the first load is queued, so roots
    // made in the meantime have a scene to join.
    manager.PrepareNewBootstrapScene();
    manager.GetDontDestroyOnLoadScene().ClearRoots();
    const core::string path = build.GetBuildScenePath(0);
    if (async)
    {
        // The file names are fixed to index 0 and only the path is taken from the build list, so
        // services with other level file names are not asked for them here.
        LoadSceneOperation* operation = manager.LoadSceneAsync(path, "level0", "sharedassets0.assets", OrreryGUID(), 0,
                                                               RuntimeSceneManager::kFirstScene, false, nullptr);
        if (operation == nullptr)
            return false;
        // The operation's reference passes to the caller when there is somewhere to put it, and is
        // dropped otherwise.
        if (heldOperation != nullptr)
            *heldOperation = operation;
        else
            operation->Release();
        return true;
    }
    return manager.LoadScene(path, "level0", "sharedassets0.assets", OrreryGUID(), 0,
                             RuntimeSceneManager::kFirstScene) != nullptr;
}

// Adds no reference: whoever integrates the scene must keep it alive until the matching end.
// Integrations may nest, with the latest at the back.
void RuntimeSceneManager::BeginIntegrateMainThread(OrreryScene* scene)
{
    if (scene != nullptr)
        m_Integrating.push_back(scene);
}

void RuntimeSceneManager::EndIntegrateMainThread(OrreryScene* scene, LoadingMode mode)
{
    // The last begun is the one that ends; a scene unloaded while integrating has left already.
    if (!m_Integrating.empty())
    {
        // With A begun and then B, ending B takes the back entry. Ending A first finds A further
        // down and removes that one, so B stays.
        OrreryScene* completed = m_Integrating.back();
        if (completed != scene && scene_manager_detail::Contains(m_Integrating, scene))
            completed = scene;
        scene_manager_detail::EraseFirst(m_Integrating, completed);
        // Has to come before SetActiveScene below, which refuses a scene that is not kLoaded.
        completed->SetLoadingState(OrreryScene::kLoaded);
    }
    if (scene == nullptr)
        return;
    RemoveWaitingForLoadingScene(scene);
    // A scene dropped while it loaded (quit) is no longer listed: it must not become active.
    if (m_ActiveScene == nullptr && IsListed(scene))
        SetActiveScene(scene);
    // Reported last, when the scene has left the waiting list and an active scene has been chosen,
    // so scripts see the finished state.
    GetSceneScriptCallbacks().SceneLoaded(scene->GetHandle(), mode);
}

void RuntimeSceneManager::RemoveFromWaitingList(OrreryScene* scene)
{
    // The release depends on the scene having been in the list, so a second call for the same
    // scene changes nothing.
    if (scene_manager_detail::EraseFirst(m_WaitingForLoading, scene))
        scene->Release();
}

void RuntimeSceneManager::RemoveWaitingForLoadingScene(OrreryScene* scene)
{
    // The caller still holds a reference, so the scene outlives this.
    RemoveFromWaitingList(scene);
}

// ---------------------------------------------------------------------------------------
// Unloading

bool RuntimeSceneManager::CanUnloadScene(OrreryScene* scene)
{
    // The pointer is looked up before the state is read, so a scene that has left the list is
    // refused without being touched.
    if (!IsListed(scene))
        return false;
    switch (scene->GetLoadingState())
    {
    case OrreryScene::kNotLoaded:
        return true;
    case OrreryScene::kLoaded:
    {
        // The count includes the scene itself, hence the test for more than one. With one scene
        // loaded and a second still loading it is 1, and the unload is refused with a warning.
        int loaded = 0;
        for (OrreryScene* listed : m_Scenes)
            loaded += listed->IsLoaded() ? 1 : 0;
        if (loaded > 1)
            return true;
        WarningStringMsg("Unloading the last loaded scene %s(build index: %d), is not supported. Please use "
                         "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                         scene->GetPath().c_str(), scene->GetBuildIndex());
        return false;
    }
    // Covers kLoading and kUnloading. The second stops a callback that runs during an unload from
    // unloading the same scene again.
    default:
        return false;
    }
}

bool RuntimeSceneManager::UnloadScene(OrreryScene* scene)
{
    if (!CanUnloadScene(scene))
        return false;
    // Set first so that the scene no longer counts as loaded. With A and B loaded, a callback that
    // tries to unload A while B goes finds one loaded scene and is refused.
    scene->SetLoadingState(OrreryScene::kUnloading);
    UnloadSceneInternal(scene);
    RemoveAndDeleteScene(scene);
    return true;
}

void RuntimeSceneManager::InvokeSceneUnloaded(OrreryScene& scene)
{
    GlobalCallbacks::Get().didUnloadScene.Invoke(scene.GetHandle());
}

void RuntimeSceneManager::UnloadSceneInternal(OrreryScene* scene)
{
    if (scene == nullptr)
        return;
    if (scene == m_ActiveScene)
    {
        // The successor is the first other loaded scene in list order. It becomes active before
        // anything is destroyed, so code that runs during the destruction already works with its
        // managers. With no successor the pointer is cleared and no change is reported.
        OrreryScene* next = nullptr;
        for (OrreryScene* listed : m_Scenes)
        {
            if (listed != scene && listed->IsLoaded())
            {
                next = listed;
                break;
            }
        }
        if (next != nullptr)
            SetActiveScene(next);
        else
            m_ActiveScene = nullptr;
    }
    // Objects destroyed below may ask for the scene of a new root: not this one.
    scene_manager_detail::EraseFirst(m_Integrating, scene);
    scene->UnloadSceneObjects();
    // Listeners run after the objects are gone but while the managers remain. The scene leaves the
    // list later, so GetScene still finds it by handle here.
    InvokeSceneUnloaded(*scene);
    scene->UnloadLevelGameManagers();
    scene->SetLoadingState(OrreryScene::kNotLoaded);
}

bool RuntimeSceneManager::RemoveAndDeleteScene(OrreryScene* scene)
{
    if (!scene_manager_detail::EraseFirst(m_Scenes, scene))
        return false;
    // Cleared before the release, which may free the scene and would leave the pointer dangling.
    // The scene lives on if a load operation or the waiting list still holds it.
    if (m_ActiveScene == scene)
        m_ActiveScene = nullptr;
    scene->Release();
    return true;
}

void RuntimeSceneManager::UnloadAllScenesWithoutDestroyingGameObjects()
{
    // A separate pass, so that every listener runs while all scenes still have their managers and
    // roots.
    for (OrreryScene* scene : m_Scenes)
    {
        if (scene->IsLoaded())
            InvokeSceneUnloaded(*scene);
    }
    dynamic_array<OrreryScene*> kept(m_MemLabel);
    for (OrreryScene* scene : m_Scenes)
    {
        switch (scene->GetLoadingState())
        {
        case OrreryScene::kLoaded:
            scene->UnloadLevelGameManagers();
            scene->ClearRoots();
            scene->Release();
            break;
        // A loading scene stays listed so that its load can finish in it. Its reference moves
        // along with the pointer, so none is added or released. With A loaded and B loading, the
        // list ends up as B alone.
        case OrreryScene::kLoading:
            kept.push_back(scene);
            break;
        default:
            scene->Release();
            break;
        }
    }
    m_Scenes.swap(kept);
    // No activeSceneChanged is sent here. A null pointer lets the next listed scene that ends its
    // integration become active in EndIntegrateMainThread.
    m_ActiveScene = nullptr;
}

void RuntimeSceneManager::ClearAndUnloadWaitingForLoadingScenes()
{
    // Taken out first: unloading may reach the lists again.
    dynamic_array<OrreryScene*> waiting(m_MemLabel);
    waiting.swap(m_WaitingForLoading);
    for (OrreryScene* scene : waiting)
    {
        // The scene list still holds its reference, so the scene lives through this.
        scene->Release();
        // Called directly because UnloadScene would refuse these scenes: CanUnloadScene turns down
        // kLoading.
        UnloadSceneInternal(scene);
        RemoveAndDeleteScene(scene);
    }
}

bool RuntimeSceneManager::MergeScenes(OrreryScene* scene, OrreryScene* into)
{
    // The kept scene is allowed as a target by name, since it is not in the scene list and
    // IsListed would reject it.
    if (scene == nullptr || into == nullptr || scene == into || !IsListed(scene) ||
        (into != &m_DontDestroyOnLoadScene && !IsListed(into)))
        return false;
    // Takes the front root until none is left. Stepping through with an iterator would not work,
    // as each moved node ends up linked into the other list.
    while (!scene->GetRoots().empty())
    {
        Transform& root = *scene->GetRoots().front().GetData();
        OrreryScene::RemoveRootFromScene(root, false);
        OrreryScene::AddRootToScene(*into, root);
    }
    // Sent after the roots have moved and before the unload, while both scene pointers are still
    // valid.
    GlobalCallbacks::Get().didMergeScenes.Invoke(scene, into);
    return UnloadScene(scene);
}

// ---------------------------------------------------------------------------------------
// Kept across loads

bool RuntimeSceneManager::DontDestroyOnLoad(Object& object)
{
    GameObject* gameObject = nullptr;
    // Accepts a game object or one of its components; any other object gives false without a
    // warning.
    if (object.Is<GameObject>())
        gameObject = static_cast<GameObject*>(&object);
    else if (object.Is<Orrery::Component>())
        gameObject = static_cast<Orrery::Component&>(object).GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    Transform* transform = gameObject->QueryTransform();
    // A child is refused because root lists hold only transforms without a parent, and its scene
    // follows from its root.
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        WarningStringObject("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.",
                            object.GetInstanceID());
        return false;
    }
    // AddRootToScene ignores a transform that is still in a root list, so it must be unlinked
    // first. Its scene pointer is left alone because the next line sets it.
    OrreryScene::RemoveRootFromScene(*transform, false);
    OrreryScene::AddRootToScene(m_DontDestroyOnLoadScene, *transform);
    return true;
}

void RuntimeSceneManager::CollectDontDestroyOnLoadObjects(CollectedInstanceIDs& instanceIDs)
{
    instanceIDs.clear();
    for (ListNode<Transform>& node : m_DontDestroyOnLoadScene.GetRoots())
    {
        // Roots without a game object are skipped. The IDs of all kept roots gather in one
        // collection, which was emptied above, so nothing from an earlier call remains.
        if (GameObject* gameObject = node->GetGameObjectPtr())
            CollectPPtrs(*gameObject, instanceIDs);
    }
}
