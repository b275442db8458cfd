/*
 * Turns a batch of canvas draw ranges into one render node and draws that node later without
 * touching the renderer. Initialize takes the shared buffers, sub-batches are added separately,
 * and flattening then copies what the draw needs into memory reserved through the source data.
 * References are counted on both sides: the renderer holds the buffers and sheets, and each node
 * holds the sheets again until its cleanup function runs. Renderers come from one pool made on
 * first use.
 */
#include "Runtime/Camera/CanvasBatchIntermediateRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <new>

namespace canvas_batch_detail
{
IntermediateRendererPool* s_CanvasBatchPool = nullptr;
const char* const kClipRectKeyword = "ORRERY_UI_CLIP_RECT";
} // namespace canvas_batch_detail

// The count starts at 1 for the creator, so a creator that has handed the buffers to its batches
// must still release its own reference.
void UI::CanvasBuffers::Release()
{
    if (--m_RefCount == 0)
        delete this;
}

void* CanvasBatchIntermediateRenderer::operator new(size_t)
{
    // The size argument can be ignored because the class is final: no derived object could need a
    // larger block.
    if (canvas_batch_detail::s_CanvasBatchPool == nullptr)
        canvas_batch_detail::s_CanvasBatchPool =
            ORRERY_NEW(IntermediateRendererPool, kMemPoolAlloc)(sizeof(CanvasBatchIntermediateRenderer));
    return canvas_batch_detail::s_CanvasBatchPool->Allocate();
}

void CanvasBatchIntermediateRenderer::operator delete(void* block)
{
    if (block != nullptr)
        canvas_batch_detail::s_CanvasBatchPool->Deallocate(block);
}

void CanvasBatchIntermediateRenderer::StaticDestroy()
{
    // The pointer stays set after the pages are freed, so a later new goes to the same pool
    // object.
    if (canvas_batch_detail::s_CanvasBatchPool != nullptr)
        canvas_batch_detail::s_CanvasBatchPool->FreePages();
}

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    CleanupSubBatchProperties();
}

void CanvasBatchIntermediateRenderer::Initialize(UI::Canvas*, UI::CanvasBuffers* buffers,
                                                 VertexDeclaration* declaration, uint32_t stride,
                                                 const Matrix4x4f& matrix, uint16_t canvasSortValue,
                                                 const AABB& localAABB, PPtr<Material> material, int layer,
                                                 int shadowCastingMode, bool receiveShadows, bool clip)
{
    // The canvas tells its batches of its deletion through OnAssetDeleted.
    m_CanvasSortValue = canvasSortValue;
    m_Clip = clip;
    // The new buffers are counted before the old ones are let go: given the same object again with
    // a count of 1, the reverse order would destroy it here. Sub-batches added before this call
    // are kept.
    if (buffers != nullptr)
        buffers->AddRef();
    if (m_Buffers != nullptr)
        m_Buffers->Release();
    m_Buffers = buffers;
    m_VertexDeclaration = declaration;
    m_Stride = stride;
    IntermediateRenderer::Initialize(matrix, localAABB, material, layer, uint64_t(1) << 63, shadowCastingMode,
                                     receiveShadows);
}

void CanvasBatchIntermediateRenderer::AddSubBatch(const DrawBuffersRange& range, ShaderPropertySheet* properties)
{
    if (properties != nullptr)
        properties->AddRef();
    m_SubBatches.push_back(InternalSubBatch{range, properties});
}

void CanvasBatchIntermediateRenderer::CleanupSubBatchProperties()
{
    for (InternalSubBatch& batch : m_SubBatches)
    {
        if (batch.properties != nullptr)
            batch.properties->Release();
        // Nulling the pointers, here and for the buffers, lets the destructor run after
        // OnAssetDeleted without releasing anything twice.
        batch.properties = nullptr;
    }
    if (m_Buffers != nullptr)
        m_Buffers->Release();
    m_Buffers = nullptr;
}

void CanvasBatchIntermediateRenderer::OnAssetDeleted()
{
    CleanupSubBatchProperties();
    m_SubBatches.clear();
}

int CanvasBatchIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    if (m_SubBatches.empty() || m_Buffers == nullptr)
        return -1;
    // The keyword follows the batch's clip flag while the material's data is taken.
    // This writes the shared material, which is why intermediate renderers are
    // flattened on the main thread and never in extraction jobs.
    Material* material = GetMaterial(0);
    // The keyword is switched only when it differs from the clip flag, then put back, so other
    // users of the material keep their setting. With the keyword off and clipping on, the order is
    // enable, flatten, disable.
    const bool wasEnabled = material != nullptr && material->IsKeywordEnabled(canvas_batch_detail::kClipRectKeyword);
    if (material != nullptr && wasEnabled != m_Clip)
    {
        if (m_Clip)
            material->EnableKeyword(canvas_batch_detail::kClipRectKeyword);
        else
            material->DisableKeyword(canvas_batch_detail::kClipRectKeyword);
    }
    const int index = FlattenToRenderQueue(*this, queue, source);
    if (material != nullptr && wasEnabled != m_Clip)
    {
        if (wasEnabled)
            material->EnableKeyword(canvas_batch_detail::kClipRectKeyword);
        else
            material->DisableKeyword(canvas_batch_detail::kClipRectKeyword);
    }

    RenderNode& node = queue.GetNode(size_t(index));
    // Placement new into reserved memory: nothing here deletes the block, so the references inside
    // it have to be dropped by the cleanup function.
    NodeData* data = new (source.ReserveAdditionalData(sizeof(NodeData))) NodeData();
    InternalSubBatch* copies =
        static_cast<InternalSubBatch*>(source.ReserveAdditionalData(sizeof(InternalSubBatch) * m_SubBatches.size()));
    node.canvasSortValue = m_CanvasSortValue;
    node.rendererData = data;
    node.drawFunction = CanvasBatchIntermediateRenderer_Render;
    node.cleanupFunction = CanvasBatchIntermediateRenderer_Cleanup;
    // Plain pointers: the node takes no reference on the CanvasBuffers, so both buffers must stay
    // valid until the node has been drawn.
    data->vertexBuffer = m_Buffers->vertexBuffer;
    data->indexBuffer = m_Buffers->indexBuffer;
    data->vertexDeclaration = m_VertexDeclaration;
    data->stride = m_Stride;
    data->subBatchCount = uint32_t(m_SubBatches.size());
    data->subBatches = copies;
    for (size_t i = 0; i < m_SubBatches.size(); i++)
    {
        new (&copies[i]) InternalSubBatch(m_SubBatches[i]);
        // The copy shares the sheet pointer, so the node needs a reference of its own. The
        // renderer may then drop its sheets before the node is drawn.
        if (copies[i].properties != nullptr)
            copies[i].properties->AddRef();
    }
    return index;
}

CanvasBatchIntermediateRenderer* AddCanvasIntermediateRenderer(UI::Canvas* canvas, UI::CanvasBuffers* buffers,
                                                               VertexDeclaration* declaration, uint32_t stride,
                                                               const Matrix4x4f& matrix, uint16_t canvasSortValue,
                                                               const AABB& localAABB, PPtr<Material> material,
                                                               int layer, int shadowCastingMode, bool receiveShadows,
                                                               Camera* camera, bool clip)
{
    CanvasBatchIntermediateRenderer* renderer = new CanvasBatchIntermediateRenderer();
    renderer->Initialize(canvas, buffers, declaration, stride, matrix, canvasSortValue, localAABB, material, layer,
                         shadowCastingMode, receiveShadows, clip);
    // The renderer has no sub-batches yet: until the caller adds one through the returned pointer,
    // flattening yields no node.
    AddIntermediateRenderer(renderer, camera != nullptr ? camera->GetInstanceID() : 0);
    return renderer;
}

void CanvasBatchIntermediateRenderer_Render(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channels, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const auto* data = static_cast<const CanvasBatchIntermediateRenderer::NodeData*>(node.rendererData);
    if (data == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    VertexStreamSource stream;
    stream.buffer = data->vertexBuffer;
    stream.stride = data->stride;
    // Each sub-batch gets its own draw call because its sheet has to be set just before it; one
    // merged call would draw all the ranges with the same properties.
    for (uint32_t i = 0; i < data->subBatchCount; i++)
    {
        const CanvasBatchIntermediateRenderer::InternalSubBatch& batch = data->subBatches[i];
        if (batch.properties != nullptr)
            device.SetShaderPropertiesCopied(*batch.properties);
        device.DrawBuffers(data->indexBuffer, &stream, 1, &batch.range, 1, data->vertexDeclaration, channels);
    }
}

void CanvasBatchIntermediateRenderer_Cleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* data = static_cast<CanvasBatchIntermediateRenderer::NodeData*>(node.rendererData);
    if (data == nullptr)
        return;
    for (uint32_t i = 0; i < data->subBatchCount; i++)
    {
        if (data->subBatches[i].properties != nullptr)
            data->subBatches[i].properties->Release();
        data->subBatches[i].properties = nullptr;
    }
    // Marks the node as cleaned up: a second cleanup or a later draw finds null and returns early.
    node.rendererData = nullptr;
}
