// Particle render nodes and their draw callbacks: a node carries a copy of the
// renderer's per-frame draw record, and a run of batchable nodes is drawn with
// one chunk draw for the particles, each node adding its ranges.
#include "Runtime/2D/Common/SpriteDrawing.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRendererDraw.h"

#include <cstring>
#include <new>

namespace particle_renderer_draw_detail
{
// Indexed by mask interaction, 0 to 2, and null until CreateMaskStates fills all three slots.
// SetupDraw returns early for 0, so it binds only slots 1 and 2.
const DeviceStencilState* s_MaskInteraction[3] = {nullptr, nullptr, nullptr};
bool s_MaskStatesMade = false;

// Reached by two routes: the graphics-initialised callback, or the first masked draw if that
// callback has not run yet. The flag is set after the loop, once every slot is filled.
void CreateMaskStates()
{
    for (int i = 0; i < 3; ++i)
        s_MaskInteraction[i] = CreateMaskingStencilStates(i);
    s_MaskStatesMade = true;
}

// The cast is unchecked, so the index must belong to a node whose rendererData was set by
// SetNodeFields.
const ParticleRenderNodeData& NodeData(const RenderNodeQueue& queue, uint32_t index)
{
    return *static_cast<const ParticleRenderNodeData*>(queue.GetNode(index).rendererData);
}

void SetupDraw(GfxDevice& device, int mask)
{
    // An identity world matrix means positions in the chunk are taken as world space, which lets
    // nodes with different transforms share one draw.
    device.SetWorldMatrixAndType(Matrix4x4f::identity, TransformType(0));
    if (mask == 0)
        return;
    if (!s_MaskStatesMade)
        CreateMaskStates();
    SetupMaskingStencilState(device, s_MaskInteraction[mask]);
}

// The trail vertices: position, colour and one texture-coordinate set (24 bytes),
// lit trails with a normal and a tangent too (52 bytes).
MeshVertexFormat* TrailVertexFormat(bool lit)
{
    auto make = [](ShaderChannelMask mask)
    {
        VertexChannelsLayout formats = {};
        for (int c = 0; c < kShaderChannelCount; ++c)
            if ((mask & (1u << c)) != 0)
            {
                // Colour packs into 4 bytes and the rest are floats: 12 (position) + 4 (colour) +
                // 8 (texture coordinate) = 24 bytes. A normal (12) and a four-component tangent
                // (16) bring lit trails to 52. AppendTrailDrawParams hard-codes the same two
                // strides, so change them together.
                formats.channels[c].format = c == kShaderChannelColor ? kVertexFormatUNorm8 : kVertexFormatFloat;
                formats.channels[c].dimension =
                    c == kShaderChannelTexCoord0 ? 2 : (c == kShaderChannelVertex || c == kShaderChannelNormal ? 3 : 4);
            }
        ChannelInfo info[kShaderChannelCount];
        BuildSingleStreamChannelInfo(mask, formats, info);
        return GetMeshVertexFormatManager().GetMeshVertexFormat(VertexChannelsInfo(info));
    };
    // Both formats are made on the first call, whichever one is asked for, and reused afterwards.
    static MeshVertexFormat* const s_Plain = make(13);
    static MeshVertexFormat* const s_Lit = make(143);
    return lit ? s_Lit : s_Plain;
}

// Works in two passes over the run, trails first and then particles, sharing one params buffer.
// Each pass gathers ranges from every contributing node and ends in at most one DrawChunk, so
// those nodes must have their data in the same chunk with the same vertex layout.
template <bool kMeshes, int kMask>
void RenderMultiple(const RenderNodeQueue& queue, const void* data, uint32_t channels)
{
    const RenderMultipleData& run = *static_cast<const RenderMultipleData*>(data);
    GfxDevice& device = GetGfxDevice();
    SetupDraw(device, kMask);
    dynamic_array<DynamicVBO::DrawParams> params(kMemTempAlloc);
    // Only a starting capacity: a billboard node with many particles adds more than two ranges,
    // and the array then grows.
    params.reserve(2 * size_t(run.count));
    DynamicVBOChunkHandle trailChunk;
    for (uint32_t i = 0; i < run.count; ++i)
        ParticleSystemRendererDraw::AppendTrailDrawParams(NodeData(queue, run.instances[i].nodeIndex).node,
                                                          run.instances[i].subsetIndex, trailChunk, params);
    if (!params.empty())
    {
        // The first range's stride picks the format for the whole trail draw, so lit and plain
        // trails must not meet in one run.
        MeshVertexFormat& format = *TrailVertexFormat(params[0].vertexStride == 52);
        device.GetDynamicVBO().DrawChunk(trailChunk, ShaderChannelMask(channels), format.GetAvailableChannels(),
                                         format.GetVertexDeclaration(device, ShaderChannelMask(channels)),
                                         params.data(), int(params.size()));
    }
    // Drops the trail ranges; otherwise the particle draw would submit them again against the
    // wrong chunk and format.
    params.clear();
    const ParticleRenderNodeData* first = nullptr;
    for (uint32_t i = 0; i < run.count; ++i)
    {
        const BatchInstanceData& instance = run.instances[i];
        if (instance.subsetIndex == 1)
            continue;
        const ParticleRenderNodeData& d = NodeData(queue, instance.nodeIndex);
        // Mode None suppresses just the particles. The trail pass does not test the mode, so such
        // a node still draws its trails.
        if (kMeshes ? (d.node.particleCount == 0 || d.node.meshData.indexCount == 0)
                    : (d.renderMode == kParticleRenderModeNone || d.node.particleCount == 0))
            continue;
        // The first node that has something to draw supplies the chunk handle and vertex format
        // for the whole run.
        if (first == nullptr)
            first = &d;
        const RenderNode& node = queue.GetNode(instance.nodeIndex);
        if (node.customProperties != nullptr)
            device.SetShaderPropertiesShared(*node.customProperties);
        if (kMeshes)
        {
            DynamicVBO::DrawParams p;
            p.vertexStride = d.node.vertexStride;
            // Converts bytes to whole vertices: offset 480 at stride 48 gives vertex 10. The test
            // avoids dividing by zero when no stride was set. The index offset below stays in
            // bytes.
            p.firstVertex = d.node.vertexStride != 0 ? d.node.vertexByteOffset / d.node.vertexStride : 0;
            p.vertexCount = d.node.meshData.vertexCount;
            p.indexStride = d.node.meshData.indexFormat == 1 ? 4 : 2;
            p.firstIndexByte = d.node.indexByteOffset;
            p.indexCount = d.node.meshData.indexCount;
            params.push_back(p);
        }
        else
        {
            const size_t at = params.size();
            // Rounds up to whole pieces: 40000 particles give (40000 + 16383) / 16384 = 3. A full
            // piece of 16384 quads has 65536 corners, the most a 16-bit index can address. The
            // data pointer is taken after the resize because growing may move the array.
            params.resize_initialized(at +
                                      (d.node.particleCount + kParticleQuadsPerPiece - 1) / kParticleQuadsPerPiece);
            ParticleSystemGeometryJob::AppendBillboardDrawParams(d.node, params.data() + at);
        }
    }
    if (first == nullptr || params.empty() || first->node.vertexFormat == nullptr)
        return;
    MeshVertexFormat& format = *first->node.vertexFormat;
    device.GetDynamicVBO().DrawChunk(
        first->node.particleChunk, ShaderChannelMask(channels), format.GetAvailableChannels(),
        format.GetVertexDeclaration(device, ShaderChannelMask(channels)), params.data(), int(params.size()));
}

template <bool kMeshes, int kMask>
void RenderSingle(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channels, int subsetIndex)
{
    // The instance and the run live on this stack frame, so RenderMultiple must not keep pointers
    // to them after it returns.
    const BatchInstanceData instance{nodeIndex, subsetIndex};
    const RenderMultipleData run{&instance, 1, nullptr};
    RenderMultiple<kMeshes, kMask>(queue, &run, channels);
}

RenderNodeDrawFunction* const kSingle[2][3] = {
    {&RenderSingle<false, 0>, &RenderSingle<false, 1>, &RenderSingle<false, 2>},
    {&RenderSingle<true, 0>, &RenderSingle<true, 1>, &RenderSingle<true, 2>}};
RenderMultipleFunction* const kMultiple[2][3] = {
    {&RenderMultiple<false, 0>, &RenderMultiple<false, 1>, &RenderMultiple<false, 2>},
    {&RenderMultiple<true, 0>, &RenderMultiple<true, 1>, &RenderMultiple<true, 2>}};

// Gives the node its own copy of the draw record, so later changes to the renderer's record do not
// reach a queued node. The copy is shallow: the vertex format and mesh pointers inside it are
// shared. It lives in the allocator's memory and no cleanup function is set, so it must stay valid
// until the node has been drawn.
void SetNodeFields(RenderNode& node, const ParticleSystemRenderer& renderer, PerThreadPageAllocator& allocator)
{
    ParticleRenderNodeData* data =
        new (allocator.Allocate(sizeof(ParticleRenderNodeData))) ParticleRenderNodeData{renderer.GetNodeData(), 0};
    const ParticleSystemRendererData& settings = renderer.GetData();
    data->renderMode = settings.renderMode;
    node.rendererData = data;
    const bool meshes = settings.renderMode == kParticleRenderModeMesh;
    int mask = renderer.GetMaskInteraction();
    // Out-of-range values such as -1 or 3 become 0, keeping the table lookups below in bounds.
    mask = mask >= 0 && mask <= 2 ? mask : 0;
    node.drawFunction = kSingle[meshes ? 1 : 0][mask];
    node.renderMultipleFunction = kMultiple[meshes ? 1 : 0][mask];
    node.drawFunctionCompanion = nullptr;
    node.cleanupFunction = nullptr;
    // Word 0 bit 0 lets the batch renderer keep nodes pending (16-bit mesh indices, or quads).
    node.batchKey[0] = meshes ? (renderer.GetNodeData().meshData.indexFormat == 0 ? 1u : 0u) : 1u;
    // With XOR, a change in either the layout hash or the trail key alone changes the word.
    node.batchKey[1] = settings.vertexLayoutHash ^ uint32_t(settings.trailBatchKey);
}
} // namespace particle_renderer_draw_detail

using namespace particle_renderer_draw_detail;

void ParticleSystemRendererDraw::InitializeClass()
{
    // Unregistering first keeps a repeated InitializeClass from leaving the callback registered
    // twice.
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&CreateMaskStates);
    GlobalCallbacks::Get().initializedEngineGraphics.Register(&CreateMaskStates);
}

void ParticleSystemRendererDraw::CleanupClass()
{
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&CreateMaskStates);
    // The device owns the states.
    for (const DeviceStencilState*& state : s_MaskInteraction)
        state = nullptr;
    // With the flag cleared, a later masked draw creates the states again instead of binding null.
    s_MaskStatesMade = false;
}

uint32_t ParticleSystemRendererDraw::AppendTrailDrawParams(const ParticleNodeData& node, int subsetIndex,
                                                           DynamicVBOChunkHandle& handle,
                                                           dynamic_array<DynamicVBO::DrawParams>& params)
{
    // A node without particles adds no trail, even if its trail vertex count is not zero.
    if (subsetIndex != 1 || node.particleCount == 0 || node.trailVertexCount == 0)
        return 0;
    // The all-ones id marks a handle not yet set. Callers pass one handle through the whole run,
    // so later nodes leave it alone.
    if (handle.chunkId == 0xFFFFFFFFu)
        handle = node.trailChunk;
    DynamicVBO::DrawParams p;
    p.vertexStride = node.litTrails ? 52 : 24;
    // A strip's offset is a whole number of its own vertices.
    p.firstVertex = node.trailVertexByteOffset / p.vertexStride;
    p.vertexCount = node.trailVertexCount;
    p.indexStride = 2;
    p.firstIndexByte = 0;
    p.indexCount = 0;
    params.push_back(p);
    return node.trailVertexCount;
}

// The mask indexes the table unchecked and must be 0 to 2; the clamping happens in SetNodeFields,
// not here.
RenderNodeDrawFunction* ParticleSystemRendererDraw::GetDrawFunction(bool meshes, int mask)
{
    return kSingle[meshes ? 1 : 0][mask];
}

RenderMultipleFunction* ParticleSystemRendererDraw::GetRenderMultipleFunction(bool meshes, int mask)
{
    return kMultiple[meshes ? 1 : 0][mask];
}

int ParticleSystemRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    const int index = FlattenToRenderQueue(*this, queue, source);
    // Runs second because it needs the index of the node that flattening has just added.
    SetNodeFields(queue.GetNode(uint32_t(index)), *this, *source.allocator);
    return index;
}

// Reads at currentIndex and writes at writeIndex. Skipped or deferred scene nodes advance only the
// first, so the written nodes stay contiguous.
template <bool kJob> void PrepareParticleRenderNodes(RenderNodeQueuePrepareThreadContext& context)
{
    for (; context.currentIndex < context.endIndex; context.currentIndex++)
    {
        const SceneNode& sceneNode = context.CurrentSceneNode();
        // Stops without advancing, leaving currentIndex on the first renderer of another type.
        if (sceneNode.renderer->GetRendererType() != kRendererParticleSystem)
            break;
        if (sceneNode.IsPendingRemoval())
            continue;
        ParticleSystemRenderer& renderer =
            static_cast<ParticleSystemRenderer&>(*static_cast<Renderer*>(sceneNode.renderer));
        if constexpr (kJob)
        {
            // When the material data cannot be flattened on a job, the node is handed to the main
            // thread and takes no output slot here.
            if (!CanFlattenSharedMaterialData<true>(renderer))
            {
                QueuePrepareNodeToMainThread(context);
                continue;
            }
        }
        RenderNode& node = context.nodes[context.writeIndex];
        FlattenCommonData(renderer, 0.0f, node);
        if ((context.extractionFlags & kExtractionFlagProbeData) != 0)
            FlattenProbeData(renderer, node);
        FlattenSharedMaterialData<kJob>(renderer, context.allocator, node);
        SetNodeFields(node, renderer, context.allocator);
        context.writeIndex++;
    }
}

// The header only declares the template, so other source files link against these two
// instantiations.
template void PrepareParticleRenderNodes<true>(RenderNodeQueuePrepareThreadContext&);
template void PrepareParticleRenderNodes<false>(RenderNodeQueuePrepareThreadContext&);
