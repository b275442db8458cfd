#pragma once
// The runtime scene manager: the list of scenes, the active scene, the scenes
// still loading and the scene of objects kept across loads. Scene loads run as
// preload-manager operations (LoadSceneOperation.h).
//
//   RuntimeSceneManager& scenes = GetSceneManager();
//   LoadSceneOperation* op = LoadSceneAsyncByNameOrBuildIndex("Harbour", -1,
//                                                             RuntimeSceneManager::kAdditive, false);
//   if (op != nullptr) ... op->Release();                // the caller's reference
//   OrreryScene* menu = scenes.LoadScene(path, "level0", "sharedassets0.assets", OrreryGUID(), 0,
//                                        RuntimeSceneManager::kSingle);   // waits for the queue
//   scenes.SetActiveScene(menu);
//   scenes.DontDestroyOnLoad(player);                    // a root game object or its component
//   scenes.UnloadScene(other);                           // refused for the last loaded scene
//
// Main thread only; the loading thread reaches scenes only through its operation.
#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/SceneManager/OrreryScene.h"
#include "Runtime/Serialize/CollectPPtrs.h"
#include "Runtime/Transform/TransformSceneRoots.h"
#include "Runtime/Utilities/OrreryGUID.h"

#include <cstdint>

class LoadSceneOperation;
class Object;
struct SceneLoadTiming;

// Where a scene is found: scene path, level file, shared-assets file, build index.
struct SceneBuildInfo
{
    core::string scenePath;
    core::string levelFileName;
    core::string sharedAssetsFileName;
    int buildIndex = -1;
};

class RuntimeSceneManager
{
public:
    enum LoadingMode : int32_t
    {
        kSingle = 0,        // a script load that replaces the game scene
        kAdditive = 1,      // a script load added to the loaded scenes
        kFirstScene = 2,    // the first scene at start-up
        kLoadingMode3 = 3,  // no scene switch or post-processing; unloads unused assets after
        kLoadingMode4 = 4,  // no scene switch or post-processing; initialise-on-load scripts run
        kAdditiveNoPost = 5 // additive without post-processing
    };

    typedef CallbackArray2<const SceneLoadTiming&, const core::string&> SceneTimingCallbacks;
    // Each completed scene load's timing and the scene's name.
    static SceneTimingCallbacks sceneTiming;

    explicit RuntimeSceneManager(MemLabelId label);
    virtual ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    // A listed scene or the kept scene; null for any other handle.
    virtual OrreryScene* GetScene(int handle);
    // Every root of scene moves to the end of into's roots; then scene is unloaded.
    virtual bool MergeScenes(OrreryScene* scene, OrreryScene* into);

    // Loading. The returned operation carries a reference for the caller.
    LoadSceneOperation* LoadSceneAsync(const core::string& path, const core::string& levelFile,
                                       const core::string& sharedAssetsFile, const OrreryGUID& guid, int buildIndex,
                                       LoadingMode mode, bool mustCompleteNextFrame, OrreryScene** outScene);
    LoadSceneOperation* LoadSceneAsyncInto(OrreryScene* scene, const core::string& levelFile, LoadingMode mode,
                                           bool mustCompleteNextFrame);
    // Waits for every queued preload operation; the scene, or null when no load was made.
    OrreryScene* LoadScene(const core::string& path, const core::string& levelFile,
                           const core::string& sharedAssetsFile, const OrreryGUID& guid, int buildIndex,
                           LoadingMode mode);

    // Scenes.
    OrreryScene* CreateScene();
    OrreryScene* PrepareNewBootstrapScene();
    bool SetActiveScene(OrreryScene* scene);
    // The active scene; else the scene most recently begun integrating; else null.
    OrreryScene* GetActiveScene();
    void GetLoadedScenes(dynamic_array<OrreryScene*>& scenes);
    int GetSceneCount() const { return int(m_Scenes.size()); }
    OrreryScene* GetSceneAt(int index) const { return m_Scenes[size_t(index)]; }
    OrreryScene& GetDontDestroyOnLoadScene() { return m_DontDestroyOnLoadScene; }

    bool UnloadScene(OrreryScene* scene);
    bool CanUnloadScene(OrreryScene* scene);
    void UnloadSceneInternal(OrreryScene* scene);
    bool RemoveAndDeleteScene(OrreryScene* scene);
    void UnloadAllScenesWithoutDestroyingGameObjects();
    void ClearAndUnloadWaitingForLoadingScenes();

    // Around a load operation's main-thread integration.
    void BeginIntegrateMainThread(OrreryScene* scene);
    void EndIntegrateMainThread(OrreryScene* scene, LoadingMode mode);
    void RemoveWaitingForLoadingScene(OrreryScene* scene);
    bool IsWaitingForLoading(const OrreryScene* scene) const;
    // The last scene being integrated; null when none is.
    OrreryScene* GetIntegratingScene() const { return m_Integrating.empty() ? nullptr : m_Integrating.back(); }

    // Kept across loads.
    bool DontDestroyOnLoad(Object& object);
    // Everything reachable through strong references from the kept scene's root game objects.
    void CollectDontDestroyOnLoadObjects(CollectedInstanceIDs& instanceIDs);

private:
    class SceneRoots : public ITransformSceneRoots
    {
    public:
        explicit SceneRoots(RuntimeSceneManager& owner) : m_Owner(owner) {}
        OrreryScene* GetSceneForNewRoot() override;
        OrreryScene* GetActiveScene() override { return m_Owner.GetActiveScene(); }
        void AddRootToScene(OrreryScene& scene, Transform& root) override;
        void RemoveRootFromScene(OrreryScene& scene, Transform& root) override;

    private:
        RuntimeSceneManager& m_Owner;
    };

    bool IsListed(const OrreryScene* scene) const;
    void RemoveFromWaitingList(OrreryScene* scene);
    void InvokeSceneUnloaded(OrreryScene& scene);

    MemLabelId m_MemLabel;
    dynamic_array<OrreryScene*> m_Scenes;
    dynamic_array<OrreryScene*> m_WaitingForLoading;
    OrreryScene* m_ActiveScene;
    dynamic_array<OrreryScene*> m_Integrating;
    OrreryScene m_DontDestroyOnLoadScene;
    SceneRoots m_SceneRoots;
};

// The one manager, created and destroyed by the start-up registry.
RuntimeSceneManager& GetSceneManager();
RuntimeSceneManager* GetSceneManagerPtr();

// Fills info for a scene by build index, or by name when the index is -1. False
// when the build list has no such scene.
bool GetSceneBuildInfo(const core::string& name, int buildIndex, SceneBuildInfo& info);
// The script entry: logs why a scene cannot be found and returns null then.
LoadSceneOperation* LoadSceneAsyncByNameOrBuildIndex(const core::string& name, int buildIndex,
                                                     RuntimeSceneManager::LoadingMode mode, bool mustCompleteNextFrame);
// The start-up load of build index 0 ("level0", "sharedassets0.assets") in mode 2
// into a fresh active bootstrap scene. False when the build list is empty. An
// asynchronous load hands its operation, with a reference, to `operation` when given.
bool PlayerLoadFirstScene(bool async, LoadSceneOperation** operation = nullptr);
