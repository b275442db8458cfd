#pragma once
// Render nodes: one self-contained record per visible renderer, flattened from
// the culling output by parallel extraction jobs. Renderer types plug their
// own flattening into a 16-slot table; a type without callbacks is flattened
// on the main thread through BaseRenderer::AddAsRenderNode.
//
//   RegisterPrepareRenderNodesCallback(kRendererMesh, PrepareMeshNodes<false>, PrepareMeshNodes<true>);
//   RenderNodeQueue queue(kMemTempJobAlloc);
//   ExtractRenderNodeQueue(cullResults, kExtractionFlagsAll, queue);   // waits for the jobs
//   for (size_t i = 0; i < queue.GetNodeCount(); i++) queue.GetNode(i).materialCount ...
//   queue.Cleanup();                                   // releases sheets and material data
//
// Extraction jobs write only their own slice of the node array and allocate
// through their own page cursor; the page list is lock-free. The rest runs on
// the main thread.
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class SharedMaterialData;
class RenderNodeQueue;
struct RenderNodeQueuePrepareContext;

enum ExtractionFlags : uint32_t
{
    kExtractionFlagNone = 0,
    kExtractionFlagProjectors = 1,
    kExtractionFlagProbeData = 2,
    kExtractionFlagsAll = 3
};

enum
{
    kRenderNodeCallbackSlots = 16,
    kMinExtractionIndicesPerJob = 128,
    kRenderNodePageSize = 32768
};

struct RenderNodeMaterial
{
    SharedMaterialData* sharedMaterialData;
    int32_t customRenderQueue; // -1 when the default material stands in
};

typedef void RenderNodeDrawFunction(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channels,
                                    int subsetIndex);
typedef void RenderNodeCleanupFunction(RenderNodeQueue& queue, uint32_t nodeIndex);
typedef void RenderMultipleFunction(const RenderNodeQueue& queue, const void* data, uint32_t channels);

struct RenderNode
{
    Matrix4x4f worldMatrix;
    Matrix4x4f prevWorldMatrix;
    AABB worldAABB;
    AABB localAABB;
    uint32_t transformType;
    // Copied byte for byte from the renderer's shared data, through the flags.
    uint16_t staticBatchFirstSubMesh;
    uint16_t staticBatchSubMeshCount;
    uint32_t sortingKey;
    uint32_t sortingGroupWord;
    ShaderPropertySheet* customProperties;
    Vector4f lightmapST;
    Vector4f realtimeLightmapST;
    uint16_t lightmapIndex;
    uint16_t realtimeLightmapIndex;
    int32_t lightProbeHint;
    uint16_t flagsLow;
    uint8_t flagsHigh;
    uint32_t scratch;
    uint32_t layer;
    int32_t materialCount;
    uint32_t meshID;
    float lodFade;
    uint8_t lodMask;
    uint32_t perTypeWord;
    uint32_t customPropertiesHash[2];
    int16_t lightProbeProxyVolumeHandle;
    uint16_t canvasSortValue;
    int16_t reflectionProbeIndices[2];
    AABB reflectionProbeBounds;
    RenderNodeMaterial* materials;
    void* rendererData;
    RenderNodeDrawFunction* drawFunction;
    void* drawFunctionCompanion;
    RenderMultipleFunction* renderMultipleFunction;
    RenderNodeCleanupFunction* cleanupFunction;
    uint32_t batchKey[2];
    int32_t rendererInstanceID;
    BaseRenderer* renderer;

    uint32_t GetFlags() const { return uint32_t(flagsLow) | (uint32_t(flagsHigh) << 16); }
    void SetFlags(uint32_t flags)
    {
        flagsLow = uint16_t(flags & 0xFFFF);
        flagsHigh = uint8_t((flags >> 16) & 0xFF);
    }
};

// Pages of the queue, handed out lock-free and freed with the queue.
class RenderNodePageAllocator
{
public:
    explicit RenderNodePageAllocator(MemLabelId label) : m_Label(label) {}
    ~RenderNodePageAllocator() { FreeAll(); }
    RenderNodePageAllocator(const RenderNodePageAllocator&) = delete;
    RenderNodePageAllocator& operator=(const RenderNodePageAllocator&) = delete;
    void* AllocatePage(size_t size);
    void FreeAll();

private:
    struct PageHeader
    {
        PageHeader* next;
    };
    MemLabelId m_Label;
    std::atomic<PageHeader*> m_Pages{nullptr};
};

// One job's cursor into the pages; 8-byte aligned pieces.
struct PerThreadPageAllocator
{
    RenderNodePageAllocator* pages = nullptr;
    uint8_t* current = nullptr;
    size_t remaining = 0;
    void* Allocate(size_t size);
};

class RenderNodeQueue
{
public:
    explicit RenderNodeQueue(MemLabelId label);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    void Cleanup();
    size_t GetNodeCount() const { return m_Nodes.size(); }
    RenderNode& GetNode(size_t index) { return m_Nodes[index]; }
    // Appends count cleared nodes; returns the first one's index. Their per-type data comes from GetPages.
    uint32_t AddClearedNodes(uint32_t count)
    {
        const size_t first = m_Nodes.size();
        m_Nodes.resize_initialized(first + count);
        return uint32_t(first);
    }
    RenderNodePageAllocator& GetPages() { return m_Pages; }
    const RenderNode& GetNode(size_t index) const { return m_Nodes[index]; }
    uint32_t GetPreparedCount() const { return m_PreparedCount; }
    uint32_t GetProjectorCount() const { return m_ProjectorCount; }
    void AddDependentJob(const JobFence& fence) const { m_DependentJobs.push_back(fence); }
    void SyncDependentJobs() const;

private:
    friend struct RenderNodeQueueExtraction;
    friend RenderNodeQueuePrepareContext* BeginRenderQueueExtraction(RenderNodeQueue&, const RendererCullData*,
                                                                     const CullingOutput&, uint32_t);
    dynamic_array<RenderNode> m_Nodes;
    RenderNodePageAllocator m_Pages;
    uint32_t m_PreparedCount = 0;
    uint32_t m_ProjectorCount = 0;
    mutable dynamic_array<JobFence> m_DependentJobs;
};

struct DeprecatedSourceData
{
    BaseRenderer* renderer;
    float lodFade;
    uint32_t nodeIndex;
    PerThreadPageAllocator* allocator;
    // Per-type data from the extraction's pages (size raised to a multiple of 8).
    void* ReserveAdditionalData(size_t size) const { return allocator->Allocate(size); }
};

struct MainThreadIntegrationInfo
{
    uint32_t listIndex;
    int32_t index;
};

struct RenderNodeQueuePrepareThreadContext
{
    RenderNode* nodes = nullptr;
    uint32_t writeIndex = 0;
    uint32_t listIndex = 0;
    int32_t currentIndex = 0;
    int32_t endIndex = 0;
    PerThreadPageAllocator allocator;
    const int32_t* indices = nullptr;
    RendererCullData cullData;
    dynamic_array<MainThreadIntegrationInfo> mainThreadList{kMemTempJobAlloc};
    RenderNodeQueuePrepareContext* prepareContext = nullptr;
    uint32_t extractionFlags = 0;
    RenderNodeQueue* queue = nullptr;

    const SceneNode& CurrentSceneNode() const { return cullData.nodes[indices[currentIndex]]; }
};

typedef void PrepareRenderNodesFunction(RenderNodeQueuePrepareThreadContext& context);
typedef void* CreatePerExtractionDataFunction();
typedef void DestroyPerExtractionDataFunction(void* data);

struct RenderNodeCallbacks
{
    CreatePerExtractionDataFunction* create;
    DestroyPerExtractionDataFunction* destroy;
    PrepareRenderNodesFunction* mainThread;
    PrepareRenderNodesFunction* job;
};
extern RenderNodeCallbacks gRenderNodeCallbacks[kRenderNodeCallbackSlots];

// Stores the four functions of a type (below 16); called once per class at start-up.
void RegisterPrepareRenderNodesCallback(int rendererType, PrepareRenderNodesFunction* mainThread,
                                        PrepareRenderNodesFunction* job,
                                        CreatePerExtractionDataFunction* create = nullptr,
                                        DestroyPerExtractionDataFunction* destroy = nullptr);

// Null when no node is visible.
RenderNodeQueuePrepareContext* BeginRenderQueueExtraction(RenderNodeQueue& queue, const RendererCullData* cullData,
                                                          const CullingOutput& output, uint32_t flags);
// Waits, integrates the main-thread items, frees the context; true when the final node count
// differs from the prepared count recorded at the start. Null gives false.
bool EndRenderQueueExtraction(RenderNodeQueuePrepareContext* context);
bool ExtractRenderNodeQueue(const CullResults& results, uint32_t flags, RenderNodeQueue& queue);

// Hands the current entry to the main thread.
void QueuePrepareNodeToMainThread(RenderNodeQueuePrepareThreadContext& context);

// Building blocks of per-type callbacks.
void FlattenCommonData(const BaseRenderer& renderer, float lodFade, RenderNode& node);
void FlattenProbeData(BaseRenderer& renderer, RenderNode& node);
template <bool kJob> bool CanFlattenSharedMaterialData(const BaseRenderer& renderer);
template <bool kJob>
void FlattenSharedMaterialData(const BaseRenderer& renderer, PerThreadPageAllocator& allocator, RenderNode& node);
// Flattens one renderer on the main thread into the source's node; returns that index.
int FlattenToRenderQueue(BaseRenderer& renderer, RenderNodeQueue& queue, const DeprecatedSourceData& source);

// Closes the gaps that jobs leave in their slices: the tail nodes of the highest later jobs fill
// each earlier job's slice, so that the produced items lie contiguously from 0. produced[i] is
// updated; returns the prepared count.
template <class T> size_t CloseJobGaps(T* items, const size_t* sliceStarts, size_t* produced, size_t jobCount)
{
    for (size_t job = 0; job + 1 < jobCount; job++)
    {
        const size_t sliceEnd = sliceStarts[job + 1];
        for (size_t position = sliceStarts[job] + produced[job]; position < sliceEnd; position++)
        {
            size_t source = jobCount;
            for (size_t later = jobCount; later-- > job + 1;)
                if (produced[later] > 0)
                {
                    source = later;
                    break;
                }
            if (source == jobCount)
                break;
            produced[source]--;
            items[position] = items[sliceStarts[source] + produced[source]];
            produced[job]++;
        }
    }
    for (size_t job = jobCount; job-- > 0;)
        if (produced[job] != 0)
            return sliceStarts[job] + produced[job];
    return 0;
}
