/*
 * Turns the renderers that culling found visible into a flat array of render nodes, filled by jobs
 * and finished on the main thread. Begin sizes the array to one slot per visible entry and gives
 * each job a slice; a job writes what it can and queues the rest. A combine step packs the slices,
 * then End appends the queued entries and trims the array. Callbacks registered per renderer type
 * do the flattening, with a default pair for the other types. Nodes hold references and page
 * memory until Cleanup, so a started extraction must be ended before that.
 */
#include "Runtime/Camera/RenderNodeQueue.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/ReflectionProbeSampling.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Jobs/BlockRangeJob.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <algorithm>
#include <cstring>
#include <new>

// Indexed by renderer type. A null mainThread sends the type through the default pair: the job
// queues its entries and the main thread calls AddAsRenderNode on them. Running jobs read the
// table, so it must not change during an extraction.
RenderNodeCallbacks gRenderNodeCallbacks[kRenderNodeCallbackSlots];

// The type is used as an index without masking, so it must lie below kRenderNodeCallbackSlots.
// Give mainThread and job together: the job table takes job whenever mainThread is set, and a null
// there would be called. create and destroy may be null.
void RegisterPrepareRenderNodesCallback(int rendererType, PrepareRenderNodesFunction* mainThread,
                                        PrepareRenderNodesFunction* job, CreatePerExtractionDataFunction* create,
                                        DestroyPerExtractionDataFunction* destroy)
{
    gRenderNodeCallbacks[rendererType] = RenderNodeCallbacks{create, destroy, mainThread, job};
}

// Pushes the page onto a lock-free list, so several jobs can share one allocator. A failed
// exchange reloads head, and the loop rewrites the link before the next try. The caller gets the
// memory just past the header; pages are freed only all together, by FreeAll.
void* RenderNodePageAllocator::AllocatePage(size_t size)
{
    const size_t total = sizeof(PageHeader) + size;
    PageHeader* page = static_cast<PageHeader*>(ORRERY_MALLOC_ALIGNED(m_Label, total, 16));
    PageHeader* head = m_Pages.load(std::memory_order_relaxed);
    do
        page->next = head;
    // release: the page's link is written before other threads can walk to it.
    while (!m_Pages.compare_exchange_weak(head, page, std::memory_order_release, std::memory_order_relaxed));
    return page + 1;
}

void RenderNodePageAllocator::FreeAll()
{
    // acquire: every page pushed by a job is visible once the jobs are done.
    PageHeader* page = m_Pages.exchange(nullptr, std::memory_order_acquire);
    while (page != nullptr)
    {
        // Read before the free, since the link lives inside the page itself.
        PageHeader* next = page->next;
        ORRERY_FREE(m_Label, page);
        page = next;
    }
}

// Bump allocation from the thread's current page, without locks because each job has its own
// allocator. Sizes round up to a multiple of 8, so 20 becomes (20 + 7) & ~7 = 24. When the rest of
// the page is too small it is abandoned and a new page starts; a request above kRenderNodePageSize
// gets a page of its own size.
void* PerThreadPageAllocator::Allocate(size_t size)
{
    size = (size + 7) & ~size_t(7);
    if (size > remaining)
    {
        const size_t pageSize = std::max<size_t>(size, kRenderNodePageSize);
        current = static_cast<uint8_t*>(pages->AllocatePage(pageSize));
        remaining = pageSize;
    }
    void* result = current;
    current += size;
    remaining -= size;
    return result;
}

RenderNodeQueue::RenderNodeQueue(MemLabelId label) : m_Nodes(label), m_Pages(label), m_DependentJobs(kMemDynamicArray)
{
}

RenderNodeQueue::~RenderNodeQueue()
{
    Cleanup();
}

void RenderNodeQueue::Cleanup()
{
    // Jobs that still read the nodes must finish before anything below is released.
    SyncDependentJobs();
    for (size_t i = 0; i < m_Nodes.size(); i++)
    {
        RenderNode& node = m_Nodes[i];
        // Called while the node is still in the queue and its references are still held, because
        // the function gets just the queue and an index.
        if (node.cleanupFunction != nullptr)
            node.cleanupFunction(*this, uint32_t(i));
        if (node.customProperties != nullptr)
            node.customProperties->Release();
        for (int m = 0; m < node.materialCount && node.materials != nullptr; m++)
            if (node.materials[m].sharedMaterialData != nullptr)
                node.materials[m].sharedMaterialData->Release();
    }
    m_Nodes.clear();
    // The material arrays live in these pages, so the pages can go only after the loop above has
    // released each entry.
    m_Pages.FreeAll();
    m_PreparedCount = 0;
    m_ProjectorCount = 0;
}

void RenderNodeQueue::SyncDependentJobs() const
{
    for (JobFence& fence : m_DependentJobs)
        CompleteFenceInternal(fence);
    m_DependentJobs.clear();
}

// Copies the renderer's state into the node so that later work need not read the renderer for it.
// Fields that only some types fill get neutral values first, since the slot may hold anything
// before. Run it before FlattenProbeData, which reads the world bounds and flags written here.
void FlattenCommonData(const BaseRenderer& renderer, float lodFade, RenderNode& node)
{
    const SharedRendererData& data = renderer.GetRendererData();
    node.meshID = 0;
    node.canvasSortValue = 0;
    node.perTypeWord = 0;
    node.scratch = 0;
    node.batchKey[0] = node.batchKey[1] = 0;
    node.lodMask = 0;
    node.lightProbeProxyVolumeHandle = -1;
    node.reflectionProbeIndices[0] = -1;
    node.worldMatrix = data.transformInfo.worldMatrix;
    node.prevWorldMatrix = data.transformInfo.prevWorldMatrix;
    node.worldAABB = data.transformInfo.worldAABB;
    node.localAABB = data.transformInfo.localAABB;
    node.transformType = data.transformInfo.transformType;
    node.staticBatchFirstSubMesh = data.staticBatchFirstSubMesh;
    node.staticBatchSubMeshCount = data.staticBatchSubMeshCount;
    node.sortingKey = data.sortingKey;
    node.sortingGroupWord = data.sortingGroupWord;
    node.customProperties = data.customProperties;
    node.lightmapST = data.lightmapST;
    node.realtimeLightmapST = data.realtimeLightmapST;
    node.lightmapIndex = data.lightmapIndex;
    node.realtimeLightmapIndex = data.realtimeLightmapIndex;
    node.lightProbeHint = data.lightProbeHint;
    node.flagsLow = data.flagsLow;
    node.flagsHigh = data.flagsHigh;
    if (node.customProperties != nullptr)
    {
        // The node keeps its own reference to the sheet; Cleanup releases it.
        node.customProperties->AddRef();
        node.customPropertiesHash[0] = node.customProperties->GetHash();
        node.customPropertiesHash[1] = node.customProperties->GetLayoutHash();
    }
    else
        node.customPropertiesHash[0] = node.customPropertiesHash[1] = 0;
    node.lodFade = lodFade;
    node.layer = renderer.GetLayer();
    // Types above kRendererSpriteMask get ID 0, so the field cannot identify those renderers.
    node.rendererInstanceID = renderer.GetRendererType() <= kRendererSpriteMask ? renderer.GetRendererInstanceID() : 0;
    node.renderer = const_cast<BaseRenderer*>(&renderer);
}

void FlattenProbeData(BaseRenderer& renderer, RenderNode& node)
{
    // The sampling box and anchor probe (index and importance) of the reflection probes.
    FindReflectionProbeFromAnchor(GetRendererProbeAnchor(renderer), node.worldAABB, node.reflectionProbeBounds,
                                  node.reflectionProbeIndices[0], node.reflectionProbeIndices[1]);
    const LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager();
    node.lightProbeProxyVolumeHandle =
        volumes != nullptr ? int16_t(GetLightProbeProxyVolumeHandle(volumes->GetContext(), renderer)) : int16_t(-1);
    // Without a volume (or the device's support for them) the renderer blends probes.
    const uint32_t usage = renderer.GetLightProbeUsage();
    // Changes the two-bit usage field in the node from 2 to 1: the mask clears both bits, then the
    // low one is set. The renderer keeps its own setting, so a volume that appears later is used
    // by the next extraction.
    if (usage == 2 && node.lightProbeProxyVolumeHandle == -1)
    {
        uint32_t flags = node.GetFlags() & ~(3u << kLightProbeUsageShift);
        node.SetFlags(flags | (1u << kLightProbeUsageShift));
    }
}

namespace render_node_detail
{
// In a job the instance ID is looked up directly instead of through the PPtr conversion. An ID
// without an object, or with an object of another type, gives null.
Material* ResolveMaterial(const PPtr<Material>& reference, bool job)
{
    if (!job)
        return reference;
    Object* object = Object::IDToPointer(reference.GetInstanceID());
    return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
}
} // namespace render_node_detail

// Tells whether FlattenSharedMaterialData<true> can take every material slot from a job. A set
// reference that does not resolve gives false, so the main thread can try it; an empty slot is
// judged by the default material. On the main thread the answer is always true.
template <bool kJob> bool CanFlattenSharedMaterialData(const BaseRenderer& renderer)
{
    if (!kJob)
        return true;
    for (int i = 0; i < renderer.GetMaterialCount(); i++)
    {
        const PPtr<Material> reference = renderer.GetMaterial(i);
        Material* material = render_node_detail::ResolveMaterial(reference, true);
        if (material == nullptr)
        {
            if (reference.GetInstanceID() != 0)
                return false;
            // The default material stands in; it is made on the main thread.
            material = Material::GetDefault();
        }
        if (material == nullptr || !material->CanAcquireSharedMaterialDataFromJob())
            return false;
    }
    return true;
}

// Acquires one reference per slot that has data, for Cleanup to release. A job should ask
// CanFlattenSharedMaterialData<true> first: here an unresolved reference falls back to the default
// material without any notice.
template <bool kJob>
void FlattenSharedMaterialData(const BaseRenderer& renderer, PerThreadPageAllocator& allocator, RenderNode& node)
{
    node.materialCount = renderer.GetMaterialCount();
    if (node.materialCount < 1)
    {
        // Cleanup and other readers rely on null here, as the slot's old pointer would be stale.
        node.materials = nullptr;
        return;
    }
    node.materials =
        static_cast<RenderNodeMaterial*>(allocator.Allocate(sizeof(RenderNodeMaterial) * size_t(node.materialCount)));
    for (int i = 0; i < node.materialCount; i++)
    {
        Material* material = render_node_detail::ResolveMaterial(renderer.GetMaterial(i), kJob);
        RenderNodeMaterial& entry = node.materials[i];
        if (material != nullptr)
        {
            entry.sharedMaterialData =
                kJob ? material->AcquireSharedMaterialDataFromJob() : material->AcquireSharedMaterialData();
            entry.customRenderQueue = material->GetCustomRenderQueue();
        }
        else
        {
            // A missing material draws with the default one, and the queue is set to -1 rather
            // than read from the default. If there is no default either, the data stays null and
            // readers have to test for it.
            Material* fallback = Material::GetDefault();
            entry.sharedMaterialData = fallback != nullptr ? (kJob ? fallback->AcquireSharedMaterialDataFromJob()
                                                                   : fallback->AcquireSharedMaterialData())
                                                           : nullptr;
            entry.customRenderQueue = -1;
        }
    }
}

// The templates are defined in this source file, so both variants are instantiated here for
// callers elsewhere to link against.
template bool CanFlattenSharedMaterialData<true>(const BaseRenderer&);
template bool CanFlattenSharedMaterialData<false>(const BaseRenderer&);
template void FlattenSharedMaterialData<true>(const BaseRenderer&, PerThreadPageAllocator&, RenderNode&);
template void FlattenSharedMaterialData<false>(const BaseRenderer&, PerThreadPageAllocator&, RenderNode&);

// Flattens one renderer into the slot named by source and returns that slot's index. It uses the
// main-thread material path, so it must not be called from a job. The draw and cleanup functions
// are reset to null; a type that needs them has to set them afterwards.
int FlattenToRenderQueue(BaseRenderer& renderer, RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    RenderNode& node = queue.GetNode(source.nodeIndex);
    FlattenCommonData(renderer, source.lodFade, node);
    FlattenProbeData(renderer, node);
    FlattenSharedMaterialData<false>(renderer, *source.allocator, node);
    node.rendererData = nullptr;
    node.drawFunction = nullptr;
    node.drawFunctionCompanion = nullptr;
    node.renderMultipleFunction = nullptr;
    node.cleanupFunction = nullptr;
    node.batchKey[0] = node.batchKey[1] = 0;
    return int(source.nodeIndex);
}

// Records the position in the cull lists, not a node. The caller still has to advance currentIndex
// itself.
void QueuePrepareNodeToMainThread(RenderNodeQueuePrepareThreadContext& context)
{
    context.mainThreadList.push_back(MainThreadIntegrationInfo{context.listIndex, context.currentIndex});
}

// State of one extraction, made by Begin and destroyed by End. It is on the heap because the jobs
// go on using it after Begin has returned. Each job touches just its own entry of threads and
// ranges, which is why these need no locks.
struct RenderNodeQueuePrepareContext
{
    RenderNodeQueue* queue;
    uint32_t preparedCountAtStart;
    RendererCullData cullData[kRendererGroupCount];
    CullingOutput output;
    size_t jobCount;
    RenderNodeQueuePrepareThreadContext threads[kMaxBlockRangeJobs];
    BlockRange ranges[kMaxBlockRangeJobs];
    JobFence fence;
    uint32_t flags;
    // One value per type, from its create callback and handed back to destroy in End.
    void* perTypeData[kRenderNodeCallbackSlots];
};

namespace render_node_detail
{
// Job side of types without callbacks: every entry of the run goes to the main thread.
void PrepareRenderNodesQueueToMainThread(RenderNodeQueuePrepareThreadContext& context)
{
    // The run ends where the type changes, so that the dispatcher can choose the next callback.
    // The first entry matches by definition, so each call advances by at least one.
    const uint32_t type = context.CurrentSceneNode().renderer->GetRendererType();
    while (context.currentIndex < context.endIndex)
    {
        const SceneNode& node = context.CurrentSceneNode();
        if (node.renderer->GetRendererType() != type)
            break;
        if (!node.IsPendingRemoval())
            QueuePrepareNodeToMainThread(context);
        context.currentIndex++;
    }
}

// Main-thread side of types without callbacks: the renderer's own flattening.
void PrepareRenderNodesOnMainThreadDeprecated(RenderNodeQueuePrepareThreadContext& context)
{
    const uint32_t type = context.CurrentSceneNode().renderer->GetRendererType();
    while (context.currentIndex < context.endIndex)
    {
        const SceneNode& node = context.CurrentSceneNode();
        if (node.renderer->GetRendererType() != type)
            break;
        if (!node.IsPendingRemoval() && context.writeIndex < context.queue->GetNodeCount())
        {
            DeprecatedSourceData source{node.renderer, 0.0f, context.writeIndex, &context.allocator};
            // The renderer returns the last slot it wrote, or -1 for none. From writeIndex 7, a
            // result of 7 moves on to 8, while -1 leaves 7 for the next entry.
            const int last = node.renderer->AddAsRenderNode(*context.queue, source);
            if (last != -1)
                context.writeIndex = uint32_t(last) + 1;
        }
        context.currentIndex++;
    }
}

// Indices and cull data must switch together, since currentIndex counts within one list.
void PointAtList(RenderNodeQueuePrepareThreadContext& thread, const RenderNodeQueuePrepareContext& context,
                 uint32_t list)
{
    thread.listIndex = list;
    thread.indices = context.output.visible[list].items;
    thread.cullData = context.cullData[list];
}

// Treats the visible lists as one long sequence and handles the job's slice of it. With lists of
// 100 and 50 entries and a slice of 80 to 129, it takes entries 80 to 99 of the first list and 0
// to 29 of the second.
void ExecuteRenderQueueJob(void* userData, unsigned job)
{
    RenderNodeQueuePrepareContext& context = *static_cast<RenderNodeQueuePrepareContext*>(userData);
    PrepareRenderNodesFunction* table[kRenderNodeCallbackSlots];
    for (int slot = 0; slot < kRenderNodeCallbackSlots; slot++)
        table[slot] = gRenderNodeCallbacks[slot].mainThread != nullptr ? gRenderNodeCallbacks[slot].job
                                                                       : PrepareRenderNodesQueueToMainThread;
    RenderNodeQueuePrepareThreadContext& thread = context.threads[job];
    const BlockRange& range = context.ranges[job];
    const size_t sliceEnd = range.startIndex + range.rangeSize;
    size_t listStart = 0;
    for (uint32_t list = 0; list < kRendererGroupCount && listStart < sliceEnd; list++)
    {
        const size_t listSize = size_t(context.output.visible[list].size);
        const size_t listEnd = listStart + listSize;
        if (listSize > 0 && listEnd > range.startIndex)
        {
            PointAtList(thread, context, list);
            thread.currentIndex = int32_t(std::max(range.startIndex, listStart) - listStart);
            thread.endIndex = int32_t(std::min(listEnd, sliceEnd) - listStart);
            // Each callback consumes a run of its own type and must advance currentIndex, or this
            // loop never ends. The mask keeps the type inside the table. A job callback may write
            // at most one node per entry, because the next job's slots start right after this
            // slice.
            while (thread.currentIndex < thread.endIndex)
                table[thread.CurrentSceneNode().renderer->GetRendererType() & (kRenderNodeCallbackSlots - 1)](thread);
        }
        listStart = listEnd;
    }
}

// Runs once after all jobs and packs their nodes to the front of the array. With slices starting
// at 0 and 100 that produced 60 and 40 nodes, slots 60 to 99 are a gap; after packing, the 100
// nodes fill slots 0 to 99.
void CopyNodesIntoJobGaps(void* userData)
{
    RenderNodeQueuePrepareContext& context = *static_cast<RenderNodeQueuePrepareContext*>(userData);
    size_t starts[kMaxBlockRangeJobs];
    size_t produced[kMaxBlockRangeJobs];
    for (size_t job = 0; job < context.jobCount; job++)
    {
        starts[job] = context.ranges[job].startIndex;
        produced[job] = context.threads[job].writeIndex - starts[job];
    }
    RenderNode* nodes = context.threads[0].nodes;
    const size_t prepared = CloseJobGaps(nodes, starts, produced, context.jobCount);
    for (size_t job = 0; job < context.jobCount; job++)
        context.threads[job].writeIndex = uint32_t(starts[job] + produced[job]);
    // The prepared count of the jobs' nodes, read by EndRenderQueueExtraction.
    context.ranges[0].rangesTotal = prepared;
}
} // namespace render_node_detail

using namespace render_node_detail;

RenderNodeQueuePrepareContext* BeginRenderQueueExtraction(RenderNodeQueue& queue, const RendererCullData* cullData,
                                                          const CullingOutput& output, uint32_t flags)
{
    size_t sum = 0;
    for (const IndexList& list : output.visible)
        sum += size_t(list.size);
    // Nothing visible: the queue is left as it was, and End takes the null as false.
    if (sum == 0)
        return nullptr;

    void* memory = ORRERY_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(RenderNodeQueuePrepareContext), 16);
    // Constructed in raw memory, so End has to call the destructor itself before freeing it.
    RenderNodeQueuePrepareContext* context = new (memory) RenderNodeQueuePrepareContext();
    for (int slot = 0; slot < kRenderNodeCallbackSlots; slot++)
        context->perTypeData[slot] =
            gRenderNodeCallbacks[slot].create != nullptr ? gRenderNodeCallbacks[slot].create() : nullptr;
    context->flags = flags;
    context->queue = &queue;
    for (int group = 0; group < kRendererGroupCount; group++)
    {
        context->cullData[group] = cullData[group];
        context->output.visible[group] = output.visible[group];
    }
    // No projectors exist in this engine, so nothing is reserved for them.
    queue.m_Nodes.resize_buffer(sum);
    context->jobCount = ConfigureBlockRangesWithMinIndicesPerJob(context->ranges, sum, kMinExtractionIndicesPerJob);
    for (size_t job = 0; job < context->jobCount; job++)
    {
        RenderNodeQueuePrepareThreadContext& thread = context->threads[job];
        thread.nodes = queue.m_Nodes.data();
        thread.allocator.pages = &queue.m_Pages;
        // A job writes nodes from the same offset at which its slice of entries starts, so the
        // jobs' output cannot overlap.
        thread.writeIndex = uint32_t(context->ranges[job].startIndex);
        thread.currentIndex = 0;
        thread.prepareContext = context;
        thread.extractionFlags = flags;
        thread.queue = &queue;
    }
    context->preparedCountAtStart = queue.m_PreparedCount;
    // Comes last: jobs may start at once and need the thread contexts complete. From here until
    // End the queue and the cull lists must stay unchanged.
    ScheduleJobForEachInternal(context->fence, ExecuteRenderQueueJob, context, int(context->jobCount),
                               CopyNodesIntoJobGaps);
    return context;
}

// Second half of an extraction, on the main thread. The fence is waited for first, because the
// packed count and the lists of queued entries are final only then.
struct RenderNodeQueueExtraction
{
    static bool End(RenderNodeQueuePrepareContext* context)
    {
        CompleteFenceInternal(context->fence);
        RenderNodeQueue& queue = *context->queue;
        PrepareRenderNodesFunction* table[kRenderNodeCallbackSlots];
        for (int slot = 0; slot < kRenderNodeCallbackSlots; slot++)
            table[slot] = gRenderNodeCallbacks[slot].mainThread != nullptr ? gRenderNodeCallbacks[slot].mainThread
                                                                           : PrepareRenderNodesOnMainThreadDeprecated;
        // The first free slot after the jobs' nodes. It runs on through all threads, so with 90
        // job nodes and 10 queued entries of one node each, those land in slots 90 to 99. Nodes
        // finished here thus come after all job nodes, whatever their place in the cull lists.
        uint32_t position = uint32_t(context->ranges[0].rangesTotal);
        for (size_t job = 0; job < context->jobCount; job++)
        {
            RenderNodeQueuePrepareThreadContext& thread = context->threads[job];
            thread.writeIndex = position;
            for (const MainThreadIntegrationInfo& item : thread.mainThreadList)
            {
                PointAtList(thread, *context, item.listIndex);
                thread.currentIndex = item.index;
                // A range of one entry, so that the callback does not run on into neighbours that
                // a job has already flattened.
                thread.endIndex = item.index + 1;
                table[thread.CurrentSceneNode().renderer->GetRendererType() & (kRenderNodeCallbackSlots - 1)](thread);
            }
            position = thread.writeIndex;
        }
        queue.m_PreparedCount = position;
        queue.m_ProjectorCount = 0;
        // Drops the slots of entries that gave no node, such as those pending removal, so Cleanup
        // walks only written nodes.
        queue.m_Nodes.resize_buffer(position);
        const uint32_t preparedAtStart = context->preparedCountAtStart;
        for (int slot = 0; slot < kRenderNodeCallbackSlots; slot++)
            if (gRenderNodeCallbacks[slot].destroy != nullptr)
                gRenderNodeCallbacks[slot].destroy(context->perTypeData[slot]);
        context->~RenderNodeQueuePrepareContext();
        ORRERY_FREE(kMemTempJobAlloc, context);
        // Compared with the count at the start, which is 0 after Cleanup; for such a queue true
        // means that at least one node was made.
        return position != preparedAtStart;
    }
};

// Frees the context, so it may be called just once for each Begin.
bool EndRenderQueueExtraction(RenderNodeQueuePrepareContext* context)
{
    return context != nullptr && RenderNodeQueueExtraction::End(context);
}

// Runs both halves back to back, so the caller waits for the jobs. Calling Begin and End
// separately leaves room for other work in between.
bool ExtractRenderNodeQueue(const CullResults& results, uint32_t flags, RenderNodeQueue& queue)
{
    return EndRenderQueueExtraction(
        BeginRenderQueueExtraction(queue, results.sceneCullingParameters.renderers, results.cullingOutput, flags));
}
