// Drawing canvases: overlays straight on the device after a display's cameras,
// camera and world canvases as per-frame batch renderers the cameras draw.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasUtility.h"

#include <algorithm>

namespace UI
{
namespace canvas_drawing_detail
{
// Shader keyword that DrawRawMesh switches on a material for the length of one batch draw.
const char* const kClipRectKeyword = "ORRERY_UI_CLIP_RECT";

Tintwork::FastPropertyName PropertyName(const char* name)
{
    Tintwork::FastPropertyName id;
    id.Init(name);
    return id;
}

// Writes global shader state, so the value holds for later draws until the next call; the overlay
// path and both emit paths therefore set their own value first. The property name is resolved once
// and kept in a static.
void SetGUIZTestMode(float mode)
{
    static const Tintwork::FastPropertyName name = PropertyName("orrery_GUIZTestMode");
    Tintwork::GetGlobalShaderProperties().SetFloat(name, mode);
}

// The answer covers the whole batch: one sub-batch with a non-zero value is enough, because the
// keyword is set per batch and not per sub-batch. A missing sheet or a sheet without the property
// counts as no clipping.
bool BatchRequiresClipping(const Batches& batches, const Batch& batch)
{
    static const Tintwork::FastPropertyName useClipRect = PropertyName("_UseClipRect");
    for (int i = batch.firstSubBatch; i < batch.firstSubBatch + batch.subBatchCount; ++i)
    {
        const ShaderPropertySheet* sheet = batches.subBatches[size_t(i)].properties;
        const int index = sheet != nullptr ? sheet->FindFloatPropertyIndex(useClipRect) : -1;
        if (index >= 0 && sheet->GetValuePtr(index)[0] != 0.0f)
            return true;
    }
    return false;
}

void DrawRawMesh(const Batches& batches, const Batch& batch)
{
    Material* material = batch.material;
    if (material == nullptr || batches.buffers == nullptr)
        return;
    // The material may be used elsewhere, so its keyword state is remembered here, changed only if
    // this batch needs the other state, and put back after the last pass.
    const bool had = material->IsKeywordEnabled(kClipRectKeyword);
    const bool need = BatchRequiresClipping(batches, batch);
    if (need && !had)
        material->EnableKeyword(kClipRectKeyword);
    else if (had && !need)
        material->DisableKeyword(kClipRectKeyword);
    GfxDevice& device = GetGfxDevice();
    VertexStreamSource stream;
    stream.buffer = batches.buffers->vertexBuffer;
    stream.stride = batches.stride;
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        const uint32_t channels = material->SetPassFast(pass, *Tintwork::g_SharedPassContext);
        // A pass that yields no vertex channels has nothing to feed the draw and is skipped; later
        // passes still run.
        if (channels == 0)
            continue;
        for (int i = batch.firstSubBatch; i < batch.firstSubBatch + batch.subBatchCount; ++i)
        {
            const SubBatch& sub = batches.subBatches[size_t(i)];
            if (sub.properties != nullptr)
                device.SetShaderPropertiesCopied(*sub.properties);
            device.DrawBuffers(batches.buffers->indexBuffer, &stream, 1, &sub.range, 1, batches.vertexDeclaration,
                               channels);
        }
    }
    // Differs only when the keyword was changed above. With had false and need true it was enabled
    // for the draw and is disabled again here.
    if (need != had)
    {
        if (had)
            material->EnableKeyword(kClipRectKeyword);
        else
            material->DisableKeyword(kClipRectKeyword);
    }
}

// At least one pixel: a player without a screen (batch mode) still draws.
Vector2f DisplaySize()
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return Vector2f(1.0f, 1.0f);
    return Vector2f(float(std::max(screen->GetWidth(), 1)), float(std::max(screen->GetHeight(), 1)));
}

void InitializeDeviceForOverlay()
{
    GfxDevice& device = GetGfxDevice();
    // Only the stencil is cleared; the colour the cameras left stays, and the overlays draw over
    // it.
    device.Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    const Vector2f size = DisplaySize();
    device.SetViewport(RectT<int>(0, 0, int(size.x), int(size.y)));
    SetGUIZTestMode(8.0f);
}

bool IsCameraActiveAndEnabled(Camera& camera)
{
    return camera.GetEnabled() && camera.GetGameObjectPtr() != nullptr && camera.GetGameObject().IsActive();
}
} // namespace canvas_drawing_detail

using namespace canvas_drawing_detail;

// Draws depth first in batch order. Batches with nestedCanvas set are markers with no geometry:
// the first stands for the first nested canvas, the second for the next. Batches A, marker, B draw
// as A, the first child, B, so m_NestedCanvases must be in the same order as the markers.
void Canvas::RenderOverlays()
{
    WaitOnBatchGeneration();
    size_t nested = 0;
    // Without batches there are no markers to reach the children through, so they are drawn
    // directly in list order.
    if (m_Batches.batches.empty())
    {
        for (Canvas* child : m_NestedCanvases)
            child->RenderOverlays();
        return;
    }
    for (const Batch& batch : m_Batches.batches)
    {
        if (batch.nestedCanvas)
        {
            if (nested < m_NestedCanvases.size())
                m_NestedCanvases[nested++]->RenderOverlays();
            continue;
        }
        const Vector2f size = DisplaySize();
        Matrix4x4f ortho;
        ortho.SetOrtho(0.0f, size.x, 0.0f, size.y, -1000.0f, 1000.0f);
        Transform* root = TransformOf(GetRootCanvas());
        Matrix4x4f projection;
        // The root's transform is applied first, then the pixel projection, so view and world can
        // stay identity. On an 800 pixel wide display, a point the root places at x = 400 lands in
        // the middle.
        MultiplyMatrices4x4(ortho, root != nullptr ? root->GetLocalToWorldMatrix() : Matrix4x4f::identity, projection);
        GfxDevice& device = GetGfxDevice();
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetWorldMatrix(Matrix4x4f::identity);
        DrawRawMesh(m_Batches, batch);
    }
}

MinMaxAABB Canvas::GetChildrenBounds()
{
    WaitOnBatchGeneration();
    MinMaxAABB bounds = m_Batches.bounds;
    for (Canvas* child : m_NestedCanvases)
    {
        const MinMaxAABB nested = child->GetChildrenBounds();
        // A nested canvas that drew nothing may have invalid bounds, and merging their corners
        // would spoil the result.
        if (nested.IsValid())
        {
            bounds.Encapsulate(nested.m_Min);
            bounds.Encapsulate(nested.m_Max);
        }
    }
    return bounds;
}

// The overlay walk again, but each batch becomes a renderer for the camera instead of a draw.
// depth is passed by reference through the nested canvases, so numbering continues across the
// whole tree. force skips the check that the camera is active and enabled.
void Canvas::EmitWorldGeometry(Camera& camera, uint16_t& depth, bool force)
{
    WaitOnBatchGeneration();
    if (!force && !IsCameraActiveAndEnabled(camera))
        return;
    size_t nested = 0;
    if (m_Batches.batches.empty())
    {
        for (Canvas* child : m_NestedCanvases)
            child->EmitWorldGeometry(camera, depth, force);
        return;
    }
    Canvas& sorting = GetSortingCanvas();
    // Every batch gets the bounds of the whole sorting canvas rather than its own, so bounds
    // cannot tell its batches apart; depth does. The call also completes the jobs of the canvases
    // below the sorting canvas.
    const MinMaxAABB bounds = sorting.GetChildrenBounds();
    Transform* root = TransformOf(GetRootCanvas());
    const Matrix4x4f matrix = root != nullptr ? root->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    const int layer = GetGameObjectPtr() != nullptr ? int(GetGameObject().GetLayer()) : 0;
    for (const Batch& batch : m_Batches.batches)
    {
        if (batch.nestedCanvas)
        {
            if (nested < m_NestedCanvases.size())
                m_NestedCanvases[nested++]->EmitWorldGeometry(camera, depth, force);
            continue;
        }
        // Counted before the skip below, so a batch that emits nothing still uses up a number.
        ++depth;
        if (!bounds.IsValid() || m_Batches.buffers == nullptr)
            continue;
        CanvasBatchIntermediateRenderer* renderer = AddCanvasIntermediateRenderer(
            this, m_Batches.buffers, m_Batches.vertexDeclaration, m_Batches.stride, matrix, depth, AABB(bounds),
            batch.material, layer, 0, false, &camera, BatchRequiresClipping(m_Batches, batch));
        GlobalLayeringData layering;
        // Adding 32768 moves the signed 16-bit values to 0..65535, so negative ones compare lower
        // as unsigned. The layer takes the high half and outweighs the order: layer 0 with order 3
        // gives 0x80008003.
        layering.sortingKey = uint32_t(uint16_t(sorting.GetSortingOrder() + 32768)) |
                              uint32_t(uint16_t(sorting.GetSortingLayerValue() + 32768)) << 16;
        layering.sortingGroupWord = 0xFFFFF000u;
        renderer->SetGlobalLayeringData(layering);
        for (int i = batch.firstSubBatch; i < batch.firstSubBatch + batch.subBatchCount; ++i)
            renderer->AddSubBatch(m_Batches.subBatches[size_t(i)].range, m_Batches.subBatches[size_t(i)].properties);
    }
}

void CanvasManager::RenderOverlays(int display)
{
    bool prepared = false;
    for (Canvas* canvas : m_Canvases)
    {
        if (canvas->GetTargetDisplay() != display || canvas->GetRenderMode() != kRenderModeScreenSpaceOverlay)
            continue;
        // The device is prepared only when the first matching canvas turns up, so a display
        // without overlays keeps its stencil and viewport untouched.
        if (!prepared)
            InitializeDeviceForOverlay();
        prepared = true;
        canvas->RenderOverlays();
    }
}

// Kind 2 selects the offscreen cameras, other values the onscreen ones; display -1 accepts every
// display. depth runs on over all canvases and cameras of the call: a canvas with two batches seen
// by two cameras uses 1 and 2, then 3 and 4.
void CanvasManager::EmitWorldScreenspaceCameraGeometry(int kind, int display)
{
    SetGUIZTestMode(4.0f);
    uint16_t depth = 0;
    RenderManager& manager = GetRenderManager();
    const RenderManager::CameraList& cameras = kind == 2 ? manager.GetOffscreenCameras() : manager.GetOnscreenCameras();
    for (Canvas* canvas : m_Canvases)
    {
        const int mode = canvas->GetRenderMode();
        if (mode == kRenderModeScreenSpaceOverlay)
            continue;
        for (const PPtr<Camera>& reference : cameras)
        {
            Camera* camera = reference;
            if (camera == nullptr || (display != -1 && display != camera->GetTargetDisplay()))
                continue;
            // A world canvas goes to each camera that passed the filter, a camera canvas only to
            // its own.
            if (mode == kRenderModeWorldSpace || camera == canvas->GetCamera())
                canvas->EmitWorldGeometry(*camera, depth, false);
        }
    }
}

// Serves one given camera and passes force, so a disabled camera gets its geometry too. Numbering
// starts again at each call.
void CanvasManager::EmitGeometryForCamera(Camera& camera)
{
    SetGUIZTestMode(4.0f);
    uint16_t depth = 0;
    for (Canvas* canvas : m_Canvases)
    {
        const int mode = canvas->GetRenderMode();
        if (mode == kRenderModeWorldSpace || (mode == kRenderModeScreenSpaceCamera && canvas->GetCamera() == &camera))
            canvas->EmitWorldGeometry(camera, depth, true);
    }
}
} // namespace UI
