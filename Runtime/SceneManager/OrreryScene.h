#pragma once
// One scene: its path and name, build index, loading state, root transforms and
// the four per-scene managers. The scene manager (SceneManager.h) makes and keeps
// scenes; scripts see them through their handle.
//
//   OrreryScene* scene = GetSceneManager().CreateScene();        // loaded, empty
//   OrreryScene::AddRootToScene(*scene, rootTransform);          // root list + scene pointer
//   for (ListNode<Transform>& root : scene->GetRoots()) ...
//   scene->GetLevelGameManager(ManagerContext::kRenderSettings - ManagerContext::kGlobalManagerCount);
//
// A scene is reference counted: the scene list, the waiting list and each load
// operation hold one; it is freed under its own label when the last is dropped.
// Everything else is main-thread only.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/OrreryGUID.h"

#include <atomic>
#include <cstdint>

class AwakeFromLoadQueue;
class LevelGameManager;
class Transform;
namespace Orrery
{
class Type;
}

class OrreryScene
{
public:
    enum LoadingState : int32_t
    {
        kNotLoaded = 0,
        kLoading = 1,
        kLoaded = 2,
        kUnloading = 3
    };

    enum
    {
        kLevelGameManagerCount = ManagerContext::kManagerCount - ManagerContext::kGlobalManagerCount
    };

    typedef List<ListNode<Transform>> RootList;

    // Allocated under label with one reference (the creator's); handle from the
    // run-time id counter.
    static OrreryScene* Create(MemLabelId label, const core::string& path, const core::string& sharedAssetsPath,
                               const OrreryGUID& guid, int buildIndex, LoadingState state);

    // For a scene embedded in its owner (the kept scene), never released to 0.
    OrreryScene(MemLabelId label, int handle, const core::string& path, const core::string& sharedAssetsPath,
                const OrreryGUID& guid, int buildIndex, LoadingState state);
    ~OrreryScene();
    OrreryScene(const OrreryScene&) = delete;
    OrreryScene& operator=(const OrreryScene&) = delete;

    void AddRef();
    // Destroys and frees the scene when this was the last reference.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    MemLabelId GetMemoryLabel() const { return m_MemLabel; }
    int GetHandle() const { return m_Handle; }
    const core::string& GetPath() const { return m_Path; }
    // The last path component without its extension.
    const core::string& GetName() const { return m_Name; }
    const core::string& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    const OrreryGUID& GetGUID() const { return m_GUID; }
    int GetBuildIndex() const { return m_BuildIndex; }
    void SetBuildIndex(int buildIndex) { m_BuildIndex = buildIndex; }
    LoadingState GetLoadingState() const { return m_LoadingState; }
    void SetLoadingState(LoadingState state) { m_LoadingState = state; }
    bool IsLoaded() const { return m_LoadingState == kLoaded; }

    void SetPathAndGUID(const core::string& path, const OrreryGUID& guid);

    // Roots.
    RootList& GetRoots() { return m_Roots; }
    const RootList& GetRoots() const { return m_Roots; }
    size_t GetRootCount() const { return m_Roots.size_slow(); }
    // Appends the transform unless it already is in a root list, sets its scene
    // and, when it has a game object, runs the root-added callbacks.
    static void AddRootToScene(OrreryScene& scene, Transform& transform);
    // Unlinks the transform; clearScene also clears its scene pointer (false when
    // the caller moves it on at once).
    static void RemoveRootFromScene(Transform& transform, bool clearScene = true);
    // Every root leaves the list; the game objects stay.
    void ClearRoots();
    // Destroys the game object hierarchy of every root. Each root leaves the
    // list before its game object is destroyed, so a game object that refuses
    // destruction cannot keep the loop going.
    void UnloadSceneObjects();

    // Per-scene managers, slot 0 to 3 (context slots 24 to 27).
    void CreateLevelGameManagers();
    // Takes this scene's managers from the queue of its loaded objects; one more
    // of a type is reported; slots still empty get a new manager.
    void ExtractLevelGameManagers(AwakeFromLoadQueue& queue);
    // As above with the expected class of each slot given (null: none).
    void ExtractLevelGameManagers(AwakeFromLoadQueue& queue, const Orrery::Type* const* slotTypes);
    void UnloadLevelGameManagers();
    void RegisterLevelGameManagersWithManagerContext();
    // Null for an empty slot or a slot outside 0 to 3.
    LevelGameManager* GetLevelGameManager(int slot) const;
    int GetLevelGameManagerInstanceID(int slot) const;

private:
    MemLabelId m_MemLabel;
    // relaxed increments, acq_rel decrement: the last owner must see every write
    // made to the scene before it frees it.
    std::atomic<int32_t> m_RefCount;
    int m_Handle;
    core::string m_Path;
    core::string m_Name;
    core::string m_SharedAssetsPath;
    OrreryGUID m_GUID;
    int m_BuildIndex;
    LoadingState m_LoadingState;
    PPtr<LevelGameManager> m_LevelGameManagers[kLevelGameManagerCount];
    RootList m_Roots;
};
