/*
 * Keeps the list of separately drawn canvases and, per canvas, the renderers waiting to sync.
 * InitializeCanvasManager creates the single manager and puts the static step functions into the
 * player loop's slots; each step forwards to the manager if there is one. In WillRenderCanvases
 * the script callback runs first, then each listed canvas updates its batches. Renderers enter the
 * waiting lists through AddDirtyRenderer and leave them in UpdateDirtyRenderers, which calls back
 * into their SyncDirtyElements. CleanupCanvasManager undoes the set-up, after which the steps do
 * nothing.
 */
#include "Runtime/UI/CanvasManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>

namespace UI
{
namespace canvas_manager_detail
{
CanvasManager* s_Manager = nullptr;
WillRenderCanvasesCallback s_WillRender = nullptr;

void WillRenderCanvasesStep()
{
    if (s_Manager != nullptr)
        s_Manager->WillRenderCanvases();
}

void EmitOnScreenStep()
{
    if (s_Manager != nullptr)
        s_Manager->EmitWorldScreenspaceCameraGeometry(1, -1);
}

void EmitOffScreenStep()
{
    if (s_Manager != nullptr)
        s_Manager->EmitWorldScreenspaceCameraGeometry(2, -1);
}

void RenderOverlaysStep(int display)
{
    if (s_Manager != nullptr)
        s_Manager->RenderOverlays(display);
}

void UpdateCanvasRectTransformStep()
{
    if (s_Manager != nullptr)
        s_Manager->UpdateCanvasRectTransform();
}

void AlignCanvasRectTransformWithCameraStep()
{
    if (s_Manager != nullptr)
        s_Manager->AlignCanvasRectTransformWithCamera();
}

// Strict ordering for std::sort. A camera canvas at plane distance 100 comes before one at 50, and
// an overlay canvas of order 1 before one of order 3. World canvases have no key of their own and
// go straight to the instance id, which also settles ties, so the result does not depend on the
// order before the sort.
bool CompareFunc(Canvas* a, Canvas* b)
{
    const int modeA = a->GetRenderMode(), modeB = b->GetRenderMode();
    if (modeA != modeB)
        return modeA < modeB;
    if (modeA == kRenderModeScreenSpaceCamera && a->GetPlaneDistance() != b->GetPlaneDistance())
        return a->GetPlaneDistance() > b->GetPlaneDistance();
    if (modeA == kRenderModeScreenSpaceOverlay && a->GetSortingOrder() != b->GetSortingOrder())
        return a->GetSortingOrder() < b->GetSortingOrder();
    return a->GetInstanceID() < b->GetInstanceID();
}

// Asks the canvas itself to rebuild its order before passing the request down to its nested
// canvases.
void MarkNestedDirty(Canvas& canvas)
{
    canvas.GetCanvasData().flags |= kCanvasRebuildOrder;
    canvas.MarkAllNestedCanvasesDirty();
}
} // namespace canvas_manager_detail

using namespace canvas_manager_detail;

void CanvasManager::AddCanvas(Canvas* canvas)
{
    // Adding a listed canvas again changes nothing, not even its place; a changed sorting order
    // needs SortCanvases, or a removal first.
    if (std::find(m_Canvases.begin(), m_Canvases.end(), canvas) != m_Canvases.end())
        return;
    if (canvas->GetRenderMode() != kRenderModeScreenSpaceOverlay)
    {
        m_Canvases.push_back(canvas);
        return;
    }
    const int order = canvas->GetSortingOrder();
    // Stops at the first strictly greater order, so equals keep their order of arrival: adding 2
    // to overlays of 0, 2 and 5 puts it just before the 5.
    auto at = std::find_if(m_Canvases.begin(), m_Canvases.end(),
                           [order](Canvas* listed) { return listed->GetSortingOrder() > order; });
    m_Canvases.insert(at, canvas);
}

void CanvasManager::RemoveCanvas(Canvas* canvas)
{
    m_Canvases.erase(std::remove(m_Canvases.begin(), m_Canvases.end(), canvas), m_Canvases.end());
    // The waiting list is keyed by the canvas pointer, so it has to go together with the canvas.
    m_DirtyRenderers.erase(canvas);
}

void CanvasManager::SortCanvases()
{
    std::sort(m_Canvases.begin(), m_Canvases.end(), CompareFunc);
}

int CanvasManager::GetRenderOrder(Canvas* canvas) const
{
    auto found = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    return int(found - m_Canvases.begin());
}

void CanvasManager::MarkAllCanvasesDirty()
{
    for (Canvas* canvas : m_Canvases)
        MarkNestedDirty(*canvas);
}

void SetWillRenderCanvasesCallback(WillRenderCanvasesCallback callback)
{
    s_WillRender = callback;
}
WillRenderCanvasesCallback GetWillRenderCanvasesCallback()
{
    return s_WillRender;
}

void CanvasManager::WillRenderCanvases()
{
    // Scripts rebuild their layout and meshes first; the batches take them up.
    if (s_WillRender != nullptr)
        s_WillRender();
    // Updating may re-list canvases: walk a copy.
    const std::vector<Canvas*> canvases = m_Canvases;
    for (Canvas* canvas : canvases)
        canvas->UpdateBatches(false);
}

void CanvasManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    // A request for a canvas that is missing or inactive is dropped here, but the renderer keeps
    // its own dirty bits and can be listed again by a later mark.
    if (canvas == nullptr || canvas->GetGameObjectPtr() == nullptr || !canvas->GetGameObject().IsActive())
        return;
    std::vector<CanvasRenderer*>& renderers = m_DirtyRenderers[canvas];
    // Cheap check against the last entry, which catches one renderer marking several things in a
    // row. A, B, A still stores A twice; UpdateDirtyRenderers removes such repeats.
    if (renderers.empty() || renderers.back() != renderer)
        renderers.push_back(renderer);
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    auto found = m_DirtyRenderers.find(canvas);
    // Erases every occurrence, since the list may hold repeats. The emptied vector stays in the
    // map with its storage.
    if (found != m_DirtyRenderers.end())
        found->second.erase(std::remove(found->second.begin(), found->second.end(), renderer), found->second.end());
}

bool CanvasManager::IsDirty(Canvas* canvas, CanvasRenderer* renderer) const
{
    auto found = m_DirtyRenderers.find(canvas);
    return found != m_DirtyRenderers.end() &&
           std::find(found->second.begin(), found->second.end(), renderer) != found->second.end();
}

void CanvasManager::UpdateDirtyRenderers(Canvas* canvas)
{
    auto found = m_DirtyRenderers.find(canvas);
    if (found == m_DirtyRenderers.end())
        return;
    // Renderers marked while these sync wait for the next update. A nested
    // update finds the scratch taken and grows its own.
    std::vector<CanvasRenderer*> renderers;
    renderers.swap(m_SyncScratch);
    // After both swaps the canvas's entry holds the empty scratch vector, ready for new marks, and
    // the local one holds the work. The loop below therefore never walks a vector that
    // AddDirtyRenderer can grow.
    renderers.swap(found->second);
    // std::unique drops only neighbouring repeats, so the sort must come first. A, B, A becomes A,
    // A, B and then A, B. The resulting sync order follows addresses, not drawing order.
    std::sort(renderers.begin(), renderers.end());
    renderers.erase(std::unique(renderers.begin(), renderers.end()), renderers.end());
    for (CanvasRenderer* renderer : renderers)
        renderer->SyncDirtyElements(canvas->GetBatches().batchFence);
    // Emptied before it goes back, because the next update expects a scratch vector with storage
    // but no entries.
    renderers.clear();
    m_SyncScratch.swap(renderers);
}

void InitializeCanvasManager()
{
    // A second call keeps the existing manager and its lists and merely sets the slots again.
    if (s_Manager == nullptr)
        s_Manager = ORRERY_NEW(CanvasManager, kMemRenderer)();
    gPlayerLoopCallbacks.UIEvents.WillRenderCanvases = &WillRenderCanvasesStep;
    gPlayerLoopCallbacks.UIEvents.CanvasmanagerEmitOnScreenGeometry = &EmitOnScreenStep;
    gPlayerLoopCallbacks.UIEvents.CanvasManagerEmitOffScreenGeometry = &EmitOffScreenStep;
    gPlayerLoopCallbacks.UIEvents.CanvasManagerRenderOverlays = &RenderOverlaysStep;
    gPlayerLoopCallbacks.EarlyUpdate.UpdateCanvasRectTransform = &UpdateCanvasRectTransformStep;
    gPlayerLoopCallbacks.PostLateUpdate.UpdateCanvasRectTransform = &UpdateCanvasRectTransformStep;
    gPlayerLoopCallbacks.UIEvents.AlignCanvasRectTransformWithCamera = &AlignCanvasRectTransformWithCameraStep;
}

void CleanupCanvasManager()
{
    PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;
    // Each slot is cleared only while it still holds this module's step, so a callback installed
    // by someone else survives the clean-up.
    if (slots.UIEvents.WillRenderCanvases == &WillRenderCanvasesStep)
        slots.UIEvents.WillRenderCanvases = nullptr;
    if (slots.UIEvents.CanvasmanagerEmitOnScreenGeometry == &EmitOnScreenStep)
        slots.UIEvents.CanvasmanagerEmitOnScreenGeometry = nullptr;
    if (slots.UIEvents.CanvasManagerEmitOffScreenGeometry == &EmitOffScreenStep)
        slots.UIEvents.CanvasManagerEmitOffScreenGeometry = nullptr;
    if (slots.UIEvents.CanvasManagerRenderOverlays == &RenderOverlaysStep)
        slots.UIEvents.CanvasManagerRenderOverlays = nullptr;
    if (slots.EarlyUpdate.UpdateCanvasRectTransform == &UpdateCanvasRectTransformStep)
        slots.EarlyUpdate.UpdateCanvasRectTransform = nullptr;
    if (slots.PostLateUpdate.UpdateCanvasRectTransform == &UpdateCanvasRectTransformStep)
        slots.PostLateUpdate.UpdateCanvasRectTransform = nullptr;
    if (slots.UIEvents.AlignCanvasRectTransformWithCamera == &AlignCanvasRectTransformWithCameraStep)
        slots.UIEvents.AlignCanvasRectTransformWithCamera = nullptr;
    ORRERY_DELETE(s_Manager, kMemRenderer);
    // The steps and GetCanvasManagerPtr test this pointer, so it must not keep the deleted
    // address.
    s_Manager = nullptr;
}

CanvasManager& GetCanvasManager()
{
    // Valid only between set-up and clean-up; code that may run outside that span tests
    // GetCanvasManagerPtr first.
    return *s_Manager;
}

CanvasManager* GetCanvasManagerPtr()
{
    return s_Manager;
}
} // namespace UI
