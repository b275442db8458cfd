#pragma once
// Registry of the skinned mesh renderers in the renderer scene. For each it
// keeps visibility and update flags and, where it can, a prepared compact copy
// of the transform chain its bones need, so that the bounds jobs compute its
// world matrix and boxes from the hierarchy's local arrays alone; unprepared
// renderers take their own slow path on the main thread.
//
//   SkinnedMeshRendererManager::Initialize();                // class initialisation
//   SkinnedMeshRendererManager::s_Instance->AddRenderer(r);  // r entered the scene
//   ...UpdateAll of the renderer update manager...           // bounds, in jobs
//   SkinnedMeshRendererManager::s_Instance->UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateRendering);
//
// State changes on the main thread between bounds updates only; the dispatch
// jobs write their own renderers, their own bit set and a claimed slot of the
// unprepared list. The finalize step cuts the renderers left to refresh into one range
// a thread; each job works through the range its thread had the update before, then
// claims runs from the others' ends (relaxed: the fences order the results)
// while the main thread refreshes the unprepared ones, then it waits for them.
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"

#include <atomic>
#include <cstdint>
#include <vector>

class GameObject;

// A bit per handle and the number of bits set.
class HandleIndexedCountedBitSet
{
public:
    explicit HandleIndexedCountedBitSet(bool defaultValue) : m_Default(defaultValue) {}
    bool Get(int handle) const { return (m_Words[size_t(handle) >> 5] >> (handle & 31)) & 1u; }
    void Set(int handle, bool value);
    void Resize(int capacity) { m_Words.resize((size_t(capacity) + 31) / 32, 0u); }
    void ClearAll();
    // Sets every bit that other has (same capacity), counting the bits that flip.
    void SetAllOf(const HandleIndexedCountedBitSet& other);
    int Count() const { return m_Count; }
    bool DefaultValue() const { return m_Default; }
    const uint32_t* Words() const { return m_Words.data(); }
    size_t WordCount() const { return m_Words.size(); }

private:
    std::vector<uint32_t> m_Words;
    int m_Count = 0;
    bool m_Default;
};

struct SkinBoundsJobData : BoundsJobData
{
    enum
    {
        kMaxJobs = 16
    };
    // When tracking: word 0 says whether the job cleared its set, the bits follow. Each set
    // starts on a cache line of its own: the jobs write them at once.
    uint32_t* updatedByJob[kMaxJobs];
    SkinnedMeshRenderer** unpreparedRenderers;
    std::atomic<uint32_t> unpreparedCount;
    uint32_t rendererCount;
    uint8_t trackUpdates;
    uint32_t unpreparedCapacity;
};

class SkinnedMeshRendererManager
{
public:
    struct PreparedRendererInfo
    {
        uint8_t optimized = 0;
        uint8_t worldMatrixWithoutScale = 0;
        uint8_t multipleBonesPerVertex = 0;
        uint8_t hasAnyBone = 0;
        uint8_t boundsFromBones = 0;
        int32_t rootInstanceID = 0;
        TransformHierarchy* hierarchy = nullptr;
        uint32_t rendererTransformIndex = 0;
        uint32_t rootBoneIndex = 0;
        uint32_t matrixCount = 0;
        uint32_t boneCount = 0;
        uint32_t boneBoundsCount = 0;
        int32_t* parentIndices = nullptr;
        int32_t* hierarchyIndices = nullptr;
        int32_t* boneMatrixIndices = nullptr;
        int32_t* boneBoundsMatrixIndices = nullptr;
        AABB* boneBounds = nullptr;
        AABB localAABB;
        // Optimized: the animator's request for the skeleton's matrices (a copy owned by the
        // block), and the animator's id, checked on the main thread before each update.
        CalculateSkinMatricesTask* skinMatricesTask = nullptr;
        int32_t animatorInstanceID = 0;
    };

    static SkinnedMeshRendererManager* s_Instance;
    static TransformHierarchyChangeSystemHandle kHierarchySystemInvalidationRenderer;
    static TransformHierarchyChangeSystemHandle kHierarchySystemInvalidationRoot;

    static void Initialize();
    static void Cleanup();

    void AddRenderer(SkinnedMeshRenderer& renderer);
    void RemoveRenderer(SkinnedMeshRenderer& renderer);
    void HandleRendererVisibilityChange(SkinnedMeshRenderer& renderer, bool visible);
    void HandleLocalAABBChange(SkinnedMeshRenderer& renderer, const AABB& box);
    void HandleAwakeFromLoad(SkinnedMeshRenderer& renderer);
    void HandlePreparationBreakingChange(SkinnedMeshRenderer& renderer);
    void RecalcUpdateOncePerFrame(SkinnedMeshRenderer& renderer);

    void TryPrepareRenderers();
    bool TryPrepareSingleRenderer(int handle);
    bool TryPrepareStandardRenderer(int handle);
    // A renderer without bone transforms, posed by its animator's skeleton.
    bool TryPrepareOptimizedRenderer(int handle);
    void AddPreparedInfo(int handle, PreparedRendererInfo* info);
    void RemovePreparedInfo(int handle);
    void InvalidatePreparations(GameObject& root);

    // Renderer update manager callbacks (renderer type 2).
    static void OncePerFrameUpdate(RendererScene& scene, int frame);
    static BoundsJobData* PrepareDispatchUpdate(RendererScene& scene, MemLabelId label);
    static void DispatchUpdate(void* data, unsigned jobIndex, const TransformAccessReadOnly* transforms,
                               const uint64_t* changedMasks, unsigned count);
    static void FinalizeUpdate(BoundsJobData* data, MemLabelId label);
    static BoundsJobData* PrepareSingleRendererUpdate(RendererScene& scene, BaseRenderer& renderer, MemLabelId label);

    static void HandleInvalidationRendererChanges(const TransformAccess* accesses, uint32_t count);
    static void HandleInvalidationRootHierarchyChanges(const TransformAccess* accesses, uint32_t count);

    void UpdateUnpreparedRenderers(SkinnedMeshRenderer* const* renderers, int count, AABB* boxes, int frame);
    void UpdateMatchingRenderers(const uint32_t* bits, AABB* boxes, int frame);
    void UpdateAllSkinnedMeshes(SkinnedMeshRenderer::UpdateType type,
                                dynamic_array<SkinnedMeshRenderer*>* out = nullptr);

    // Evaluation of one renderer.
    // Starts the loads of a renderer evaluated soon: stage 0 its transform info, 1 its
    // preparation (reads the renderer), 2 its hierarchy's slots (reads the preparation).
    void PrefetchForEvaluation(SkinnedMeshRenderer& renderer, int stage) const;
    void CalculateTransformInfo_Prepared(SkinnedMeshRenderer& renderer, TransformInfo& info, AABB& sceneBox) const;
    static void UpdateMotionVectors(SkinnedMeshRenderer& renderer, TransformInfo& info, int frame,
                                    const Matrix4x4f& previous);
    bool CalculateAnimatedPoses(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int count) const;
    bool CalculateSkinningMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& base, const Matrix4x4f* bindPoses,
                                   Matrix4x4f* out, int count) const;

    int GetHandleCount() const { return m_HandleCount; }
    bool NeedsPreparation(int handle) const { return m_NeedsPreparation.Get(handle); }
    const PreparedRendererInfo* GetPreparedInfo(int handle) const { return m_PreparedInfos[size_t(handle)]; }
    bool IsVisible(int handle) const { return m_VisibleRenderers.Get(handle); }
    bool IsDirtyThisFrame(int handle) const { return m_DirtyThisFrame.Get(handle); }
    bool UpdatesEveryFrame(int handle) const { return m_UpdateEveryFrame.Get(handle); }
    static uint32_t RootBucket(int32_t instanceID);

private:
    SkinnedMeshRendererManager();
    ~SkinnedMeshRendererManager();
    int AllocateHandle();
    void FreeHandle(int handle);
    // The world matrices of the compact list, slot 0 the identity.
    void ComputeCompactMatrices(const PreparedRendererInfo& info, Matrix4x4f* out) const;
    bool RootSharedInChain(uint32_t bucket, int32_t rootID) const;
    static void SetRootInterest(int32_t rootID, bool interested);
    void SetRendererInterest(int handle, bool interested) const;
    static void FreePreparedInfo(PreparedRendererInfo* info);
    // Optimized preparations whose animator is gone are dropped (main thread).
    void DropPreparationsOfDestroyedAnimators();
    int m_OptimizedCount = 0;
    // Scratch of the finalize step, kept between updates so that a frame allocates nothing.
    std::vector<uint32_t> m_PendingWords;
    std::vector<SkinnedMeshRenderer*> m_MatchingPrepared;
    std::vector<SkinnedMeshRenderer*> m_MatchingUnprepared;
    // The thread that took each range of the finalize step's list the update before.
    static constexpr int kMaxMatchingRanges = 16;
    std::atomic<uintptr_t> m_MatchingRangeThreads[kMaxMatchingRanges] = {};

    std::vector<int> m_FreeHandles;
    int m_HandleCount = 0;
    int m_Capacity = 0;
    HandleIndexedCountedBitSet m_NeedsPreparation{true};
    HandleIndexedCountedBitSet m_VisibleRenderers{false};
    HandleIndexedCountedBitSet m_OffscreenUpdateRenderers{false};
    HandleIndexedCountedBitSet m_UpdateEveryFrame{false};
    HandleIndexedCountedBitSet m_DirtyThisFrame{false};
    std::vector<SkinnedMeshRenderer*> m_Renderers;
    std::vector<PreparedRendererInfo*> m_PreparedInfos;
    std::vector<int> m_RootHashNext;
    int m_RootHashBuckets[1024];
};
