#pragma once
// The one object that knows every canvas drawn on its own (root canvases and
// nested ones that override sorting), in drawing order, and the renderers of
// each canvas that must sync before its next batch update. The frame loop
// reaches it through the UI event slots.
//
//   UI::CanvasManager& manager = UI::GetCanvasManager();
//   manager.WillRenderCanvases();               // every listed canvas updates its batches
//   manager.GetRenderOrder(canvas);             // index in the list, or its length
//
// Main thread only.
#include "Runtime/Math/Vector2.h"

#include <map>
#include <vector>

class Camera;

namespace UI
{
class Canvas;
class CanvasRenderer;

class CanvasManager
{
public:
    void AddCanvas(Canvas* canvas);
    void RemoveCanvas(Canvas* canvas);
    // Full re-sort: overlay, camera, world; farther camera planes first, lower
    // overlay orders first; then instance id.
    void SortCanvases();
    int GetRenderOrder(Canvas* canvas) const;
    const std::vector<Canvas*>& GetCanvases() const { return m_Canvases; }
    void MarkAllCanvasesDirty();
    void WillRenderCanvases();
    // After the cameras of a display: its overlay canvases.
    void RenderOverlays(int display);
    // Camera and world canvases to the render manager's cameras: kind 1 the
    // on-screen ones, 2 the off-screen ones; display -1 is any.
    void EmitWorldScreenspaceCameraGeometry(int kind, int display);
    void EmitGeometryForCamera(Camera& camera);
    // Every listed canvas's rect transform sized (without camera alignment);
    // camera canvases placed in front of their cameras.
    void UpdateCanvasRectTransform();
    void AlignCanvasRectTransformWithCamera();
    // Width and height in pixels of a display: the screen's (0, 0 without one).
    static Vector2f GetDisplaySize(int display);

    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void DropDirtyRenderers(Canvas* canvas) { m_DirtyRenderers.erase(canvas); }
    void UpdateDirtyRenderers(Canvas* canvas);
    bool IsDirty(Canvas* canvas, CanvasRenderer* renderer) const;

private:
    std::vector<Canvas*> m_Canvases;
    // Unsorted and possibly repeated until a sync sorts them; vectors rather
    // than sets so that warm frames reuse their storage.
    std::map<Canvas*, std::vector<CanvasRenderer*>> m_DirtyRenderers;
    std::vector<CanvasRenderer*> m_SyncScratch;
};

// Runs before the canvases update their batches each frame: the scripts'
// will-render event (installed by the UI bindings). Null runs nothing.
typedef void (*WillRenderCanvasesCallback)();
void SetWillRenderCanvasesCallback(WillRenderCanvasesCallback callback);
WillRenderCanvasesCallback GetWillRenderCanvasesCallback();

void InitializeCanvasManager();
void CleanupCanvasManager();
CanvasManager& GetCanvasManager();
// Null before the Canvas class set-up and after its clean-up.
CanvasManager* GetCanvasManagerPtr();
} // namespace UI
