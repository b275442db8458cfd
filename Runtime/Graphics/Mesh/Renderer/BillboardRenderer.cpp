/*
 * Draws billboard render nodes through the device's dynamic vertex buffer. The render callbacks
 * set custom properties first, then either write one chunk on the calling thread or hand a list
 * over to batching. Batching copies the nodes' values into instances, groups them by shape and
 * lets geometry jobs write each batch into a chunk that one call draws. Instances carry world
 * positions, so both paths set an identity world matrix. Cleanup ends the node's hold on its
 * shape.
 */
#include "Runtime/Graphics/Mesh/Renderer/BillboardRenderer.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Graphics/Mesh/Billboard/BillboardBatchManager.h"

#include <vector>

namespace billboard_renderer_detail
{
// What a billboard vertex holds; DrawChunk gets it beside the channels the caller asks for.
constexpr ShaderChannelMask kBillboardChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1);

// Needs a shape and a positive width and height; written with "greater than", so a NaN size is
// rejected as well.
bool Drawable(const BillboardNodeData* data)
{
    return data != nullptr && data->data != nullptr && data->values[0] > 0.0f && data->values[1] > 0.0f;
}

// Takes only the position from the world matrix, not its rotation or scale. A node without data
// yields an instance with no shape and zero values, so the list keeps one entry per node.
BillboardBatchManager::BillboardInstance InstanceOf(const RenderNode& node)
{
    const BillboardNodeData* data = static_cast<const BillboardNodeData*>(node.rendererData);
    BillboardBatchManager::BillboardInstance instance = {};
    instance.data = data != nullptr ? data->data : nullptr;
    instance.position = node.worldMatrix.GetPosition();
    for (int i = 0; i < 4; ++i)
        instance.values[i] = data != nullptr ? data->values[i] : 0.0f;
    return instance;
}

// Null when the batch manager has no vertex format.
VertexDeclaration* Declaration(GfxDevice& device, ShaderChannelMask channels)
{
    const MeshVertexFormat* format = BillboardBatchManager::GetVertexFormat();
    return format != nullptr ? format->GetVertexDeclaration(device, channels) : nullptr;
}

void SetBatchProperties(GfxDevice& device, const SharedBillboardData& data)
{
    ShaderPropertySheet sheet;
    BillboardBatchManager::FillBatchProperties(sheet, data);
    // The sheet is a local that dies on return, so the device has to take a copy.
    device.SetShaderPropertiesCopied(sheet);
}

// One batch's jobs: the device fills the records (where each job writes), the jobs
// write their instances; the set is freed after the last.
struct BillboardJobSet : DynamicVBOGeometryJobData
{
    // Owns the array that the base's records pointer refers to.
    std::vector<DynamicVBOGeometryJobRecord> recordStorage;
    std::vector<BillboardBatchManager::BatchJobData> jobs;
};

void BillboardBatchJob(void* userData, unsigned index)
{
    // Goes through the base because a void pointer must be cast back to the type it was made from,
    // and the device knows the set by its base.
    BillboardJobSet* set = static_cast<BillboardJobSet*>(static_cast<DynamicVBOGeometryJobData*>(userData));
    // Records and jobs were filled in the same order, so one index fits both.
    const DynamicVBOGeometryJobRecord& record = set->records[index];
    BillboardBatchManager::BillboardBatchJob(set->jobs[index], static_cast<uint8_t*>(record.vertexData),
                                             static_cast<uint16_t*>(record.indexData));
}

void BillboardBatchFreeMemJob(void* userData)
{
    BillboardJobSet* set = static_cast<BillboardJobSet*>(static_cast<DynamicVBOGeometryJobData*>(userData));
    // The label has to match the one the set was allocated with in BatchBillboards.
    ORRERY_DELETE(set, kMemTempJobAlloc);
}
} // namespace billboard_renderer_detail

void DrawSingleBillboard(const RenderNode& node, ShaderChannelMask channels)
{
    using namespace billboard_renderer_detail;
    const BillboardNodeData* nodeData = static_cast<const BillboardNodeData*>(node.rendererData);
    if (!Drawable(nodeData))
        return;
    const SharedBillboardData& shape = *nodeData->data;
    const uint32_t V = uint32_t(shape.vertices.size()), I = uint32_t(shape.indices.size());
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(Matrix4x4f::identity, kNoScaleTransform);
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // An empty shape is turned away before a chunk is requested; if the request fails, nothing is
    // drawn.
    if (V == 0 || !vbo.GetChunk(BillboardBatchManager::kVertexStride, V, I, kPrimitiveTriangles, &chunk))
        return;
    const BillboardBatchManager::BillboardInstance instance = InstanceOf(node);
    // The chunk's pointers are written only between GetChunk and ReleaseChunk, and the draw
    // follows the release.
    BillboardBatchManager::TransformBillboards(static_cast<uint8_t*>(chunk.vbPtr), static_cast<uint16_t*>(chunk.ibPtr),
                                               shape, &instance, 0, 1, 0);
    vbo.ReleaseChunk(chunk, V, I);
    SetBatchProperties(device, shape);
    vbo.DrawChunk(chunk, channels, kBillboardChannels, Declaration(device, channels), nullptr, 0);
}

void BatchBillboards(const RenderNodeQueue& queue, const RenderMultipleData& data, ShaderChannelMask channels)
{
    using namespace billboard_renderer_detail;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(Matrix4x4f::identity, kNoScaleTransform);
    VertexDeclaration* declaration = Declaration(device, channels);
    std::vector<BillboardBatchManager::BillboardInstance> nodes;
    nodes.reserve(data.count);
    for (uint32_t i = 0; i < data.count; ++i)
        nodes.push_back(InstanceOf(queue.GetNode(data.instances[i].nodeIndex)));
    BillboardBatchManager::SharedInstanceBuffer* buffer =
        BillboardBatchManager::SharedInstanceBuffer::Create(nodes.size());
    const std::vector<BillboardBatch> batches = PlanBillboardBatches(nodes.data(), nodes.size(), *buffer);
    for (const BillboardBatch& batch : batches)
    {
        const uint32_t V = uint32_t(batch.data->vertices.size()), I = uint32_t(batch.data->indices.size());
        BillboardJobSet* set = ORRERY_NEW(BillboardJobSet, kMemTempJobAlloc)();
        // A copy, because the jobs may run after the local batch list is gone.
        set->jobs = batch.jobs;
        for (const BillboardBatchManager::BatchJobData& job : batch.jobs)
        {
            DynamicVBOGeometryJobRecord record;
            // The end is exclusive: with 4 vertices and 6 indices per shape, a job for instances
            // 10 to 35 needs 25 x 4 = 100 vertices and 25 x 6 = 150 indices.
            record.vertexCount = (job.endInstance - job.firstInstance) * V;
            record.indexCount = (job.endInstance - job.firstInstance) * I;
            record.vertexStride = BillboardBatchManager::kVertexStride;
            // Bytes per index, matching the uint16_t pointer the job writes through.
            record.indexStride = 2;
            set->recordStorage.push_back(record);
        }
        // Set only after the last push_back, since growing the vector would move the records.
        set->records = set->recordStorage.data();
        // The shape's properties are read before the jobs may drop the last references on it.
        ShaderPropertySheet sheet;
        BillboardBatchManager::FillBatchProperties(sheet, *batch.data);
        DynamicVBOChunkHandle chunk;
        // The set now belongs to the jobs and is deleted by the free callback, possibly before
        // this call's next line, so it must not be touched below.
        device.ScheduleDynamicVBOGeometryJobsInternal(&BillboardBatchJob, &BillboardBatchFreeMemJob, nullptr, set,
                                                      uint32_t(batch.jobs.size()), kPrimitiveTriangles, &chunk);
        // No memory was given for this batch, so its draw is skipped and the next batch is still
        // tried.
        if (chunk.vbPtr == nullptr)
            continue;
        device.SetShaderPropertiesCopied(sheet);
        // One draw spans what all the jobs of the batch write, hence the counts for the whole
        // batch.
        const DynamicVBO::DrawParams params = {
            BillboardBatchManager::kVertexStride, 0, batch.instanceCount * V, 2, 0, batch.instanceCount * I};
        device.GetDynamicVBO().DrawChunk(chunk, channels, kBillboardChannels, declaration, &params, 1);
    }
    // Gives up this function's own reference; the scheduled jobs may still be running.
    buffer->Release();
}

void BillboardRenderer_Render(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channels, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    if (node.customProperties != nullptr)
        GetGfxDevice().SetShaderPropertiesCopied(*node.customProperties);
    DrawSingleBillboard(node, channels);
}

void BillboardRenderer_RenderMultiple(const RenderNodeQueue& queue, const void* data, uint32_t channels)
{
    const RenderMultipleData& list = *static_cast<const RenderMultipleData*>(data);
    // Must precede the read of the first instance below.
    if (list.count == 0)
        return;
    const RenderNode& first = queue.GetNode(list.instances[0].nodeIndex);
    // Only the first node's properties are set and they hold for the whole list, so nodes listed
    // together must agree on them.
    if (first.customProperties != nullptr)
        GetGfxDevice().SetShaderPropertiesShared(*first.customProperties);
    if (list.count >= 2)
        BatchBillboards(queue, list, channels);
    else
        DrawSingleBillboard(first, channels);
}

void BillboardRenderer_Cleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    BillboardNodeData* data = static_cast<BillboardNodeData*>(queue.GetNode(nodeIndex).rendererData);
    if (data != nullptr && data->data != nullptr)
    {
        data->data->Release();
        // A second cleanup of the same node then cannot release the shape twice.
        data->data = nullptr;
    }
}
