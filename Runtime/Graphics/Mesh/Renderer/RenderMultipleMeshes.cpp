/*
 * Draws a run of render nodes with as few draw calls as their meshes allow. A run with an
 * instancing batcher goes to RenderInstancedMeshes as a whole. Otherwise RenderMultipleMeshes
 * walks it from front to back: at each position it takes a static batch, a dynamic batch of two or
 * more nodes, or a single draw, and resumes after what it consumed. The order of nodes is kept, so
 * only neighbours can merge. Outside instancing, GetNodeMesh decides whether a node's mesh can be
 * drawn and which submesh it uses, both when a batch is measured and when a dynamic one is filled.
 */
#include "Runtime/Graphics/Mesh/Renderer/RenderMultipleMeshes.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingBatcher.h"
#include "Runtime/GfxDevice/InstancingRules.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexTransform.h"
#include "Runtime/Graphics/Mesh/Asset/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/StaticBatching.h"

#include <algorithm>
#include <vector>

namespace render_multiple_meshes_detail
{
// What one node draws of its mesh.
struct NodeMesh
{
    MeshRenderingData* data = nullptr;
    const SharedMeshData* mesh = nullptr;
    // Set when a mesh renderer supplies extra vertex streams, which keeps the node out of dynamic
    // batches.
    bool additional = false;
    MeshBuffers buffers;
    const SubMesh* subMesh = nullptr;
};

// Fills out with the node's mesh, buffers and submesh, or returns false if it cannot be drawn
// here. The type test comes before the cast because rendererData is untyped, and only the accepted
// types are treated as carrying MeshRenderingData. On false, out may be partly filled and must not
// be used.
bool GetNodeMesh(const RenderNode& node, int subset, ShaderChannelMask channels, NodeMesh& out)
{
    const uint32_t type = node.GetFlags() & kRendererTypeMask;
    if (type != kRendererMesh && type < kRendererIntermediate)
        return false;
    out = NodeMesh();
    out.data = static_cast<MeshRenderingData*>(node.rendererData);
    if (out.data == nullptr || out.data->GetSharedMeshData() == nullptr)
        return false;
    out.mesh = out.data->GetSharedMeshData();
    out.additional = type == kRendererMesh && out.data->GetAdditionalMeshData() != nullptr;
    if (!out.data->ExtractMeshBuffers(channels, out.buffers, false, false) || out.mesh->m_SubMeshes.empty())
        return false;
    // A subset out of range is clamped: with 3 submeshes, subset 5 draws submesh 2 and subset -1
    // draws submesh 0. The empty check above matters here, as no submeshes would make the upper
    // bound -1, below the lower one.
    const int last = int(out.mesh->m_SubMeshes.size()) - 1;
    out.subMesh = &out.mesh->m_SubMeshes[size_t(std::clamp(subset, 0, last))];
    return true;
}

// An odd number of negative scale axes mirrors the mesh and so swaps its front and back faces.
bool HasFlippedWinding(const RenderNode& node)
{
    return (node.transformType & kOddNegativeScaleTransform) != 0;
}

// Merged triangle strips need joining indices, other topologies none. Callers count 1 for the
// first mesh and 3 for each later one, so three strips of 10 indices count as 11 + 13 + 13 = 37,
// while three triangle lists of 10 would count as 30.
uint32_t StripExtra(GfxPrimitiveType topology, uint32_t extra)
{
    return topology == kPrimitiveTriangleStrip ? extra : 0;
}

ShaderChannelMask MeshChannels(const NodeMesh& m)
{
    return m.mesh->m_VertexData.GetChannelMask();
}

void DrawSingle(const RenderNodeQueue& queue, const BatchInstanceData& instance, uint32_t channels)
{
    const RenderNode& node = queue.GetNode(instance.nodeIndex);
    if (node.drawFunction == nullptr)
        return;
    SetupObjectMatrix(GetGfxDevice(), node.worldMatrix, node.transformType);
    node.drawFunction(queue, instance.nodeIndex, channels, instance.subsetIndex);
}

// The static-batch run from p: same combined mesh, topology, index buffer and channels.
size_t StaticBatchRunEnd(const RenderNodeQueue& queue, const BatchInstanceData* instances, size_t count, size_t p,
                         const NodeMesh& first, ShaderChannelMask channels, uint32_t maxIndices)
{
    const RenderNode& firstNode = queue.GetNode(instances[p].nodeIndex);
    const GfxPrimitiveType topology = first.subMesh->topology;
    // The first mesh is not held against maxIndices, so the run has at least one item and the
    // caller's loop moves forward. With a limit of 100 and triangle lists of 60, 30 and 21
    // indices, the run ends after two: 90 fits, 111 does not.
    uint32_t indices = first.subMesh->indexCount + StripExtra(topology, 1);
    size_t end = p + 1;
    for (; end < count; ++end)
    {
        const RenderNode& node = queue.GetNode(instances[end].nodeIndex);
        NodeMesh m;
        if (node.staticBatchSubMeshCount == 0 || node.meshID != firstNode.meshID ||
            !GetNodeMesh(node, instances[end].subsetIndex, channels, m) || m.mesh != first.mesh ||
            m.subMesh->topology != topology || m.buffers.indexBuffer != first.buffers.indexBuffer ||
            (MeshChannels(m) & channels) != (MeshChannels(first) & channels))
            break;
        const uint32_t next = indices + m.subMesh->indexCount + StripExtra(topology, 3);
        if (next > maxIndices)
            break;
        indices = next;
    }
    return end;
}

// Tells whether a node may open a dynamic batch. Mirrored nodes are refused because the finished
// batch is submitted as unscaled, with one winding for all. Extra vertex streams are refused
// because DrawDynamicBatch reads the vertices of the main mesh alone. The first mesh must stay
// below the index limit, although the total in DynamicBatchRunEnd may reach it.
bool FirstCanDynamicBatch(const RenderNode& node, const NodeMesh& m, ShaderChannelMask batchChannels, bool allowed)
{
    const SubMesh& s = *m.subMesh;
    return allowed && m.buffers.indexBuffer != nullptr && !m.additional && s.topology != kPrimitiveLineStrip &&
           s.indexCount + StripExtra(s.topology, 1) < uint32_t(kDynamicBatchingMaxBatchIndices) &&
           !HasFlippedWinding(node) &&
           CanUseDynamicBatching(*m.mesh, batchChannels, int(s.vertexCount), int(s.baseVertex));
}

// end is one past the last item taken. The totals, with strip joining indices included, are the
// sizes given to BeginDynamicBatching.
struct DynamicRun
{
    size_t end;
    uint32_t vertices;
    uint32_t indices;
};

// Extends a run from p while the next node has the first one's topology, vertex format and
// batching channels and passes the same kind of checks. It stops at the first misfit and does not
// search beyond it, since that would change the draw order.
DynamicRun DynamicBatchRunEnd(const RenderNodeQueue& queue, const BatchInstanceData* instances, size_t count, size_t p,
                              const NodeMesh& first, ShaderChannelMask channels, ShaderChannelMask batchChannels)
{
    const GfxPrimitiveType topology = first.subMesh->topology;
    const VertexChannelsLayout firstLayout = first.mesh->m_VertexData.GetChannelsLayout();
    DynamicRun run{p + 1, first.subMesh->vertexCount, first.subMesh->indexCount + StripExtra(topology, 1)};
    for (; run.end < count; ++run.end)
    {
        const RenderNode& node = queue.GetNode(instances[run.end].nodeIndex);
        NodeMesh m;
        if (node.staticBatchSubMeshCount != 0 || HasFlippedWinding(node) ||
            !GetNodeMesh(node, instances[run.end].subsetIndex, channels, m) || m.additional ||
            m.subMesh->topology != topology ||
            !CanUseDynamicBatching(*m.mesh, batchChannels, int(m.subMesh->vertexCount), int(m.subMesh->baseVertex)))
            break;
        // The new totals stay in locals until the mesh is accepted, so a rejected one leaves run
        // describing just what will be drawn. The vertex total must stay below its limit, while
        // the index total may equal it.
        const uint32_t vertices = run.vertices + m.subMesh->vertexCount;
        const uint32_t indices = run.indices + m.subMesh->indexCount + StripExtra(topology, 3);
        if (vertices >= uint32_t(kDynamicBatchingMaxBatchVertices) ||
            indices > uint32_t(kDynamicBatchingMaxBatchIndices) || m.buffers.indexBuffer == nullptr ||
            !IsColdVertexDataInSameFormat(*m.mesh, batchChannels, firstLayout) ||
            (MeshChannels(m) & batchChannels) != (MeshChannels(first) & batchChannels))
            break;
        run.vertices = vertices;
        run.indices = indices;
    }
    return run;
}

void DrawDynamicBatch(const RenderNodeQueue& queue, const BatchInstanceData* instances, const DynamicRun& run, size_t p,
                      const NodeMesh& first, ShaderChannelMask channels, ShaderChannelMask batchChannels)
{
    GfxDevice& device = GetGfxDevice();
    const ShaderChannelMask meshChannels = MeshChannels(first) & batchChannels;
    // Channels that are requested but absent from the meshes can be filled with defaults, and the
    // stride and declaration cover both sorts. One layout fits the whole run because
    // DynamicBatchRunEnd compared each mesh's channels and format with the first.
    const ShaderChannelMask defaults = CalculateDefaultChannelsToAdd(channels, meshChannels);
    VertexChannelsInfo table;
    const uint32_t stride =
        BuildSingleStreamChannelInfo(meshChannels, first.mesh->m_VertexData.GetChannelsLayout(), defaults,
                                     VertexLayouts::kVertexChannelsDefault, table.channels);
    VertexDeclaration* declaration =
        GetMeshVertexFormatManager().GetMeshVertexFormat(table)->GetVertexDeclaration(device, meshChannels | defaults);
    // Each flag stands for a channel listed in defaults, for which the mesh has no data to copy.
    uint32_t baseFlags = 0;
    if (defaults & (1u << kShaderChannelNormal))
        baseFlags |= kGfxTransformVerticesDefaultNormal;
    if (defaults & (1u << kShaderChannelColor))
        baseFlags |= kGfxTransformVerticesColor;
    if (defaults & (1u << kShaderChannelTexCoord0))
        baseFlags |= kGfxTransformVerticesZeroTexCoord;
    if (defaults & (1u << kShaderChannelTangent))
        baseFlags |= kGfxTransformVerticesDefaultTangent;
    device.BeginDynamicBatching(channels, meshChannels, stride, declaration, run.vertices, run.indices,
                                first.subMesh->topology);
    for (size_t i = p; i < run.end; ++i)
    {
        const RenderNode& node = queue.GetNode(instances[i].nodeIndex);
        NodeMesh m;
        // This repeats the lookup that admitted the node when the run was measured, as only the
        // end and the totals were kept.
        if (!GetNodeMesh(node, instances[i].subsetIndex, channels, m))
            continue;
        uint32_t flags = baseFlags;
        if ((node.transformType & kNonUniformScaleTransform) != 0 && (flags & kGfxTransformVerticesDefaultNormal) != 0)
            flags |= kGfxTransformVerticesInverseTranspose;
        VertexBufferData vertices;
        GetVertexBufferData(*m.mesh, vertices, int(m.mesh->m_VertexData.GetVertexCount()));
        const SubMesh& s = *m.subMesh;
        // firstByte is a byte offset, while the indices are 16 bits wide. The count is cut to what
        // the buffer holds: 100 bytes with firstByte 80 leave 10 indices, however large indexCount
        // is. An offset at or past the end gives a null pointer and a count of 0.
        const uint16_t* indices = s.firstByte < m.mesh->m_IndexBuffer.size()
                                      ? reinterpret_cast<const uint16_t*>(m.mesh->m_IndexBuffer.data() + s.firstByte)
                                      : nullptr;
        const uint32_t indexCount =
            indices != nullptr
                ? std::min<uint32_t>(s.indexCount, uint32_t((m.mesh->m_IndexBuffer.size() - s.firstByte) / 2))
                : 0;
        device.DynamicBatchMesh(node.worldMatrix, vertices, s.firstVertex, s.vertexCount, indices, indexCount, flags,
                                0xFFFFFFFFu);
        // The device reads the vertex and index bytes until it is done with them.
        m.mesh->AddRef();
        // This gives up the reference taken just above, so the two calls must stay paired and in
        // this order.
        device.ReleaseSharedMeshData(const_cast<SharedMeshData*>(m.mesh));
    }
    // Each mesh was handed over with its own world matrix, so no object scale is left for the
    // batch as a whole.
    device.EndDynamicBatching(kNoScaleTransform);
}
} // namespace render_multiple_meshes_detail

using namespace render_multiple_meshes_detail;

// The two trailing outputs are not written, so a caller that reads them must set them first.
bool MeshExtractor(void* rendererData, ShaderChannelMask channels, int subMesh, MeshBuffers& buffers,
                   DrawBuffersRange& range, int&, int&)
{
    MeshRenderingData* data = static_cast<MeshRenderingData*>(rendererData);
    return data != nullptr && data->ExtractMeshBuffersAndDrawRange(channels, subMesh, buffers, range, false);
}

void RenderMultipleMeshes(const RenderNodeQueue& queue, const void* runData, uint32_t channelWord)
{
    const RenderMultipleData& run = *static_cast<const RenderMultipleData*>(runData);
    if (run.count == 0)
        return;
    const ShaderChannelMask channels = ShaderChannelMask(channelWord);
    if (run.instancing != nullptr)
    {
        RenderInstancedMeshes(*run.instancing, queue, run.instances, run.count, channels);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    const RenderNode& firstNode = queue.GetNode(run.instances[0].nodeIndex);
    // The first node's custom properties are set for the whole run, so nodes grouped into one run
    // have to agree on them.
    if (firstNode.customProperties != nullptr)
        device.SetShaderPropertiesShared(*firstNode.customProperties);
    const ShaderChannelMask batchChannels = GetBatchingChannels(channels);
    const bool dynamicAllowed = run.options != nullptr && run.options[0] != 0;
    // A negative device limit becomes 0 here; cast directly, it would wrap to a huge unsigned
    // number.
    const uint32_t maxStaticIndices = uint32_t(std::max(device.GetMaxStaticBatchIndices(), 0));

    size_t p = 0;
    while (p < run.count)
    {
        const BatchInstanceData& instance = run.instances[p];
        const RenderNode& node = queue.GetNode(instance.nodeIndex);
        NodeMesh first;
        if (!GetNodeMesh(node, instance.subsetIndex, channels, first))
        {
            ++p;
            continue;
        }
        if (node.staticBatchSubMeshCount != 0)
        {
            const size_t end = StaticBatchRunEnd(queue, run.instances, run.count, p, first, channels, maxStaticIndices);
            // One world matrix, the first node's, serves the whole static batch, so its combined
            // vertices must share one space.
            RenderStaticBatch(device, node.worldMatrix, first.mesh->m_SubMeshes, first.buffers, run.instances + p,
                              end - p, channels);
            p = end;
            continue;
        }
        if (FirstCanDynamicBatch(node, first, batchChannels, dynamicAllowed))
        {
            const DynamicRun batch =
                DynamicBatchRunEnd(queue, run.instances, run.count, p, first, channels, batchChannels);
            // A batch of one saves no draw call and falls through to DrawSingle. A longer run with
            // no vertices or no indices in total is consumed without drawing.
            if (batch.end - p >= 2)
            {
                if (batch.vertices != 0 && batch.indices != 0)
                    DrawDynamicBatch(queue, run.instances, batch, p, first, channels, batchChannels);
                p = batch.end;
                continue;
            }
        }
        DrawSingle(queue, instance, channelWord);
        ++p;
    }
}

// Draws the run in groups of at most maxInstances. Per-instance data is written to constant
// buffers once for a group, and each draw call then picks its part of them by base instance.
void RenderInstancedMeshes(InstancingBatcher& batcher, const RenderNodeQueue& queue, const BatchInstanceData* instances,
                           size_t count, ShaderChannelMask channels)
{
    const uint32_t maxInstances = batcher.GetMaxInstances();
    if (count == 0 || maxInstances == InstancingBatcher::kNoLimit || maxInstances == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // The first node's winding sets the backface mode for all the draws, so a run must not mix
    // mirrored and unmirrored nodes.
    device.SetBackfaceMode(HasFlippedWinding(queue.GetNode(instances[0].nodeIndex)));
    std::vector<InstancedDrawKey> keys(count);
    for (size_t i = 0; i < count; ++i)
        keys[i] = InstancedDrawKey{queue.GetNode(instances[i].nodeIndex).meshID, instances[i].subsetIndex};
    std::vector<InstancedDrawCall> calls;
    // Capping the limit at 0x7FFFFFFF keeps the cast to int from turning negative.
    SplitInstancedDrawCalls(keys.data(), int(count), int(std::min<uint32_t>(maxInstances, 0x7FFFFFFF)), calls);

    static Tintwork::FastPropertyName s_BaseInstance;
    // s_Named exists so that Init runs once, on the first call that gets this far.
    static const bool s_Named = (s_BaseInstance.Init("orrery_BaseInstanceID"), true);
    (void)s_Named;
    ShaderPropertySheet perDraw;
    const size_t buffers = batcher.GetCbKeys().size();
    std::vector<void*> pointers(buffers, nullptr);
    std::vector<CbKey> mapped(buffers, 0);
    std::vector<size_t> sizes(buffers, 0);
    std::vector<InstancingBatcher::NodeInstance> fill;
    MeshBuffers meshBuffers;
    DrawBuffersRange range;
    bool drawable = false;
    for (const InstancedDrawCall& call : calls)
    {
        // Base instance 0 starts a new group, whose buffers are mapped and filled here; calls with
        // a higher base reuse them. With 10 nodes and a limit of 4, a group that starts at node 8
        // fills min(4, 10 - 8) = 2 instances.
        if (call.baseInstance == 0)
        {
            const uint32_t n = std::min<uint32_t>(maxInstances, uint32_t(count - size_t(call.firstInstance)));
            batcher.MapConstantBuffers(device, pointers.data(), mapped.data(), sizes.data(), n);
            fill.clear();
            for (uint32_t k = 0; k < n; ++k)
            {
                const RenderNode& node = queue.GetNode(instances[size_t(call.firstInstance) + k].nodeIndex);
                fill.push_back({&node.worldMatrix, node.lodFade, node.customProperties, node.customPropertiesHash[0],
                                reinterpret_cast<void (*)()>(node.drawFunction), node.rendererData,
                                node.rendererInstanceID});
            }
            // The job reads the nodes: the queue lives until it is done; the device waits before upload.
            JobFence fence;
            batcher.FillNodeInstancesWithJob(fence, pointers.data(), fill.data(), n);
            queue.AddDependentJob(fence);
            device.UnmapConstantBuffers(fence, pointers.data(), mapped.data(), sizes.data(), buffers);
        }
        // Buffers and range are kept from call to call and extracted again only for a new mesh. If
        // extraction fails, drawable stays false for the mesh's remaining calls too.
        if (call.newMesh)
        {
            const BatchInstanceData& first = instances[size_t(call.firstInstance)];
            int unusedA = 0, unusedB = 0;
            drawable = MeshExtractor(queue.GetNode(first.nodeIndex).rendererData, channels, first.subsetIndex,
                                     meshBuffers, range, unusedA, unusedB);
        }
        // The skip comes after the constant buffers are filled, because later calls of the same
        // group may draw another mesh from them.
        if (!drawable)
            continue;
        perDraw.SetFloat(s_BaseInstance, InstancingBaseInstanceValue(call.baseInstance));
        // perDraw is changed again for the next call, so the device must take its own copy of the
        // values.
        device.SetShaderPropertiesCopied(perDraw);
        // The instance fields are set on a copy, which leaves the mesh's range unchanged for
        // further calls that reuse it.
        DrawBuffersRange draw = range;
        draw.instanceCount = uint32_t(call.instanceCount);
        draw.firstInstance = uint32_t(call.baseInstance);
        device.DrawBuffers(meshBuffers.indexBuffer, 2, meshBuffers.vertexStreams, meshBuffers.vertexStreamCount, &draw,
                           1, meshBuffers.vertexDecl, channels);
    }
    if (batcher.GetSizeAtDrawTime())
        device.AdjustInstancingConstantBufferBindings(mapped.data(), batcher.GetCbKeys().data(), buffers, 0);
}
