#pragma once
// One UI canvas batch as an intermediate renderer: draw ranges of the canvas's
// shared vertex and index buffers, each with its own property sheet, flattened
// into one render node that keeps its sheets alive by itself.
//
//   CanvasBatchIntermediateRenderer* batch = AddCanvasIntermediateRenderer(
//       canvas, buffers, decl, stride, matrix, sortValue, bounds, material, layer, 0, false, camera, clip);
//   batch->AddSubBatch(range, sheet);                    // one reference on the sheet
//   batch->OnAssetDeleted();                             // the canvas went: no node any more
//
// Main thread only (the buffers' count is not atomic).
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Camera;
class GfxBuffer;
class VertexDeclaration;

namespace UI
{
class Canvas;

// The vertex and index buffers a canvas shares among its batches, counted by
// their holders. The canvas module owns and fills them.
class CanvasBuffers
{
public:
    CanvasBuffers() = default;
    virtual ~CanvasBuffers() {}
    CanvasBuffers(const CanvasBuffers&) = delete;
    CanvasBuffers& operator=(const CanvasBuffers&) = delete;
    void AddRef() { m_RefCount++; }
    // Destroys the object when the last holder lets go.
    void Release();
    int GetRefCount() const { return m_RefCount; }

    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;

private:
    int m_RefCount = 1;
};
} // namespace UI

class CanvasBatchIntermediateRenderer final : public IntermediateRenderer
{
public:
    struct InternalSubBatch
    {
        DrawBuffersRange range;
        ShaderPropertySheet* properties; // one reference held; null allowed
    };
    // The per-node block: what the draw needs without the renderer.
    struct NodeData
    {
        GfxBuffer* vertexBuffer;
        GfxBuffer* indexBuffer;
        VertexDeclaration* vertexDeclaration;
        uint32_t stride;
        uint32_t subBatchCount;
        InternalSubBatch* subBatches;
    };

    CanvasBatchIntermediateRenderer() = default;
    ~CanvasBatchIntermediateRenderer() override;

    void Initialize(UI::Canvas* canvas, UI::CanvasBuffers* buffers, VertexDeclaration* declaration, uint32_t stride,
                    const Matrix4x4f& matrix, uint16_t canvasSortValue, const AABB& localAABB, PPtr<Material> material,
                    int layer, int shadowCastingMode, bool receiveShadows, bool clip);
    void AddSubBatch(const DrawBuffersRange& range, ShaderPropertySheet* properties);
    // Drops the sub-batches' sheets and the buffers; the records stay.
    void CleanupSubBatchProperties();
    // The canvas is gone: nothing is drawn any more.
    void OnAssetDeleted();
    void OnAssetBoundsChanged() {}
    // -1 (no node) without sub-batches.
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;
    size_t GetSubBatchCount() const { return m_SubBatches.size(); }
    bool GetClip() const { return m_Clip; }

    // From a fixed-block pool ("CanvasBatchIntermediateRenderer").
    static void* operator new(size_t size);
    static void operator delete(void* block);
    static void StaticDestroy();

private:
    UI::CanvasBuffers* m_Buffers = nullptr;
    VertexDeclaration* m_VertexDeclaration = nullptr;
    uint32_t m_Stride = 0;
    uint16_t m_CanvasSortValue = 0;
    bool m_Clip = false;
    dynamic_array<InternalSubBatch> m_SubBatches;
};

// Into the camera's list, or the scene's without a camera.
CanvasBatchIntermediateRenderer* AddCanvasIntermediateRenderer(UI::Canvas* canvas, UI::CanvasBuffers* buffers,
                                                               VertexDeclaration* declaration, uint32_t stride,
                                                               const Matrix4x4f& matrix, uint16_t canvasSortValue,
                                                               const AABB& localAABB, PPtr<Material> material,
                                                               int layer, int shadowCastingMode, bool receiveShadows,
                                                               Camera* camera, bool clip);

// The node functions of canvas batches.
void CanvasBatchIntermediateRenderer_Render(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channels,
                                            int unused);
void CanvasBatchIntermediateRenderer_Cleanup(RenderNodeQueue& queue, uint32_t nodeIndex);
