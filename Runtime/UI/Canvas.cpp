/*
 * Keeps the tree of UI canvases in step with the transform tree and turns their renderers into
 * batch jobs. A listed canvas sits either in the manager's list, as a root or with its own
 * sorting, or in its parent canvas's nested list. Changes do little more than set the
 * rebuild-order and rebuild-batches flags. UpdateBatches later finishes the running jobs, rebuilds
 * the instruction list if the order flag is set, schedules new jobs if the batches flag is set,
 * and goes on to the nested canvases.
 */
#include "Runtime/UI/Canvas.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/CanvasUtility.h"

#include <algorithm>
#include <cmath>

namespace UI
{
namespace canvas_detail
{
// Handles shared by all canvases. The invalid values mean not registered, which keeps
// InitializeClass from registering a system twice.
TransformChangeSystemHandle s_CanvasTRS = kInvalidTransformChangeSystemHandle;
TransformChangeSystemHandle s_CanvasSibling = kInvalidTransformChangeSystemHandle;
TransformHierarchyChangeSystemHandle s_CanvasParent = TransformHierarchyChangeSystemHandle(-1);

// Runs inside the operation that changes the transform tree, so it may relink canvases but must
// not move transforms.
void HandleParentHierarchyChanges(const TransformAccess* accesses, uint32_t count)
{
    ForEachComponentOf<Canvas>(accesses, count, &Canvas::OnParentHierarchyChanged);
}

void BroadcastRectTransformDimensionsChange(Transform* root)
{
    if (root == nullptr)
        return;
    ForEachInSubtree(*root,
                     [](GameObject& go)
                     {
                         MessageData data;
                         go.SendMessageAny(kOnRectTransformDimensionsChange, data);
                     });
}

void BroadcastCanvasHierarchyChanged(Transform* root)
{
    if (root == nullptr)
        return;
    // On each object the canvas is told before the renderer, so the renderer reacts to a canvas
    // whose parent link is already up to date.
    ForEachInSubtree(*root,
                     [](GameObject& go)
                     {
                         if (Canvas* canvas = go.QueryComponent<Canvas>())
                             canvas->CanvasHierarchyChanged();
                         if (CanvasRenderer* renderer = go.QueryComponent<CanvasRenderer>())
                             renderer->OnCanvasHierarchyChanged();
                     });
}

// Numbers the handles in drawing order, with nested canvases numbered in between. A gap between
// the position reached and a handle's instruction index stands for nested placeholders. With
// handles at instructions 0 and 2 and one nested canvas holding a single handle, the first gets 0,
// the nested one 1 and the last 2. The counter is shared through the recursion, so numbers do not
// repeat.
void AssignEventIndexes(Canvas& canvas, int& counter)
{
    const std::vector<Canvas*>& nested = canvas.GetNestedCanvases();
    size_t next = 0;
    int position = 0;
    for (CanvasHandle* handle : canvas.GetCanvasData().handles)
    {
        if (handle != nullptr)
        {
            while (position < handle->instructionIndex && next < nested.size())
            {
                AssignEventIndexes(*nested[next++], counter);
                position++;
            }
            handle->eventIndex = counter++;
        }
        position++;
    }
    // Nested canvases placed after the last handle leave no gap to find them by, so they are
    // numbered here.
    while (next < nested.size())
        AssignEventIndexes(*nested[next++], counter);
}

// The longer side of the rect times the root canvas's normalised bucket size, where 0 stands for
// 0.1. A rect of 800 by 600 with 0.5 gives 400. Without a rect transform the result is 120.
int32_t MinBucketSize(Canvas& canvas)
{
    RectTransform* rect = canvas.GetGameObjectPtr() ? canvas.GetGameObject().QueryComponent<RectTransform>() : nullptr;
    if (rect == nullptr)
        return 120;
    float s = canvas.GetRootCanvas().GetSortingBucketNormalizedSize();
    if (s == 0.0f)
        s = 0.1f;
    const Rectf& r = rect->GetRect();
    const float extent = std::fabs(std::max(r.width, r.height)) * s;
    // The cap is the largest float below 2^31, so the conversion to int32_t cannot overflow. The
    // lower bound keeps the size at 1 or more.
    return std::max(int32_t(std::min(extent, 2147483520.0f)), int32_t(1));
}
} // namespace canvas_detail

using namespace canvas_detail;

Canvas::Canvas(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Canvas::~Canvas() {}

void Canvas::InitializeClass()
{
    InitializeCanvasManager();
    if (s_CanvasTRS == kInvalidTransformChangeSystemHandle)
        s_CanvasTRS = RegisterTRSSystem("gTransformGlobalTRSChangeSystem");
    if (s_CanvasSibling == kInvalidTransformChangeSystemHandle)
        s_CanvasSibling = RegisterSiblingSystem("gSiblingHierarchyChangeSystem");
    if (s_CanvasParent == TransformHierarchyChangeSystemHandle(-1))
        s_CanvasParent = RegisterParentSystem<Canvas>("gParentHierarchyChangeSystem", &HandleParentHierarchyChanges);
}

void Canvas::CleanupClass()
{
    CleanupCanvasManager();
    UnregisterSystem(s_CanvasTRS);
    UnregisterSystem(s_CanvasSibling);
    UnregisterParentSystem(s_CanvasParent);
}

void Canvas::Reset()
{
    Super::Reset();
    m_RenderMode = kRenderModeWorldSpace;
    m_Camera = PPtr<Camera>();
    m_PlaneDistance = 100.0f;
    m_PixelPerfect = false;
    m_ReceivesEvents = true;
    m_OverrideSorting = false;
    m_OverridePixelPerfect = false;
    // 0 means the default here: MinBucketSize and UpdateBatches both read it as 0.1.
    m_SortingBucketNormalizedSize = 0.0f;
    m_AdditionalShaderChannelsFlag = 0;
    m_SortingLayerID = 0;
    m_SortingOrder = 0;
    m_TargetDisplay = 0;
}

template <class TransferFunction> void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Data of version 2 or lower gets a fixed channel mask at the end, whatever was read for that
    // field. The names, their order and the place of Align make up the stored layout, so a change
    // to them affects existing data.
    transfer.SetVersion(3);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera");
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
    transfer.Transfer(m_AdditionalShaderChannelsFlag, "m_AdditionalShaderChannelsFlag");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID");
    transfer.Transfer(m_SortingOrder, "m_SortingOrder");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    // Older canvases always carried uv1, normal and tangent.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
        m_AdditionalShaderChannelsFlag = kCanvasChannelTexCoord1 | kCanvasChannelNormal | kCanvasChannelTangent;
}

bool Canvas::IsActiveAndEnabled() const
{
    return GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
}

Canvas& Canvas::GetRootCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

// Finds the canvas whose sorting applies to this one: the nearest, starting with itself, that
// overrides sorting, or else the root.
Canvas& Canvas::GetSortingCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverrideSorting)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

// The root's camera serves the whole canvas tree; a nested canvas's own m_Camera is not consulted.
Camera* Canvas::GetCamera()
{
    return GetRootCanvas().m_Camera;
}

// The root decides for all nested canvases. Camera mode without a camera is reported as overlay,
// so callers should compare this result and not m_RenderMode.
int Canvas::GetRenderMode()
{
    Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == kRenderModeScreenSpaceCamera && root.GetCamera() == nullptr)
        return kRenderModeScreenSpaceOverlay;
    return root.m_RenderMode;
}

bool Canvas::GetPixelPerfect()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverridePixelPerfect)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_PixelPerfect;
}

// The matrix is a stored copy, so it has to be taken again when the canvas moves or gets another
// root.
void Canvas::StoreRootWorldToLocal()
{
    Transform* root = TransformOf(GetRootCanvas());
    m_CanvasData.rootWorldToLocal = root != nullptr ? root->GetWorldToLocalMatrix() : Matrix4x4f::identity;
}

void Canvas::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SetDataFlags(kCanvasRebuildBatches | kCanvasRebuildOrder);
    if ((mode & (1 | 4)) && IsActiveAndEnabled())
    {
        UpdateCanvasRectTransform(true);
        BroadcastRectTransformDimensionsChange(TransformOf(*this));
    }
    // These copies are the baseline for the comparisons under bit 16, which find fields written
    // directly and not through their setters.
    if (mode & (1 | 2))
    {
        m_CachedPlaneDistance = m_PlaneDistance;
        m_CachedPixelPerfect = m_PixelPerfect;
        m_CachedOverrideSorting = m_OverrideSorting;
        m_CachedBucketSize = m_SortingBucketNormalizedSize;
    }
    if (mode & 16)
    {
        // The setter brings the cached copy up to date, so the same change is not applied again at
        // the next load.
        if (m_PlaneDistance != m_CachedPlaneDistance)
            SetPlaneDistance(m_PlaneDistance);
        if (m_PixelPerfect != m_CachedPixelPerfect)
        {
            m_CachedPixelPerfect = m_PixelPerfect;
            BroadcastRectTransformDimensionsChange(TransformOf(*this));
        }
        if (m_OverrideSorting != m_CachedOverrideSorting)
            UpdateCanvasOverrideSorting();
        if (m_SortingBucketNormalizedSize != m_CachedBucketSize)
        {
            // Clamping comes before the second comparison: 1.5 with a cached 1 becomes 1 and
            // causes no rebuild.
            m_SortingBucketNormalizedSize = std::clamp(m_SortingBucketNormalizedSize, 0.0f, 1.0f);
            if (m_SortingBucketNormalizedSize != m_CachedBucketSize)
            {
                m_CachedBucketSize = m_SortingBucketNormalizedSize;
                SetDataFlags(kCanvasRebuildBatches | kCanvasRebuildOrder);
            }
        }
    }
}

void Canvas::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_ScaleFactor < 0.001f)
        m_ScaleFactor = 0.001f;
    // The override flag can have been written directly, so the list the canvas is in may no longer
    // match it. DetachFromPlace cannot be used here: it picks the list by the new flag and would
    // look in the wrong one. The nested list is searched instead to find the actual place.
    if (m_ParentCanvas != nullptr && m_Listed)
    {
        const bool nested = std::find(m_ParentCanvas->m_NestedCanvases.begin(), m_ParentCanvas->m_NestedCanvases.end(),
                                      this) != m_ParentCanvas->m_NestedCanvases.end();
        if (nested && m_OverrideSorting)
        {
            m_ParentCanvas->RemoveNested(this);
            GetCanvasManager().AddCanvas(this);
        }
        else if (!nested && !m_OverrideSorting)
        {
            GetCanvasManager().RemoveCanvas(this);
            m_ParentCanvas->AddNested(this);
        }
    }
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay && GetCanvasManagerPtr() != nullptr)
        GetCanvasManager().SortCanvases();
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->QueryComponent<RectTransform>() == nullptr)
        AddComponent(*go, "RectTransform");
    SetDataFlags(kCanvasRebuildBatches | kCanvasRebuildOrder);
}

// Adding a child twice keeps one entry. The order flag is set either way, so that the child's
// placeholder is put in the instruction list at the next update.
void Canvas::AddNested(Canvas* child)
{
    if (std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), child) == m_NestedCanvases.end())
        m_NestedCanvases.push_back(child);
    SetDataFlags(kCanvasRebuildOrder);
}

void Canvas::RemoveNested(Canvas* child)
{
    m_NestedCanvases.erase(std::remove(m_NestedCanvases.begin(), m_NestedCanvases.end(), child),
                           m_NestedCanvases.end());
    SetDataFlags(kCanvasRebuildOrder);
    GetCanvasManager().DropDirtyRenderers(child);
}

// m_ParentCanvas and m_OverrideSorting pick the list, so this must run before either of them
// changes. A canvas that is not listed is left alone.
void Canvas::DetachFromPlace()
{
    if (!m_Listed)
        return;
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
        GetCanvasManager().RemoveCanvas(this);
    else
        m_ParentCanvas->RemoveNested(this);
    m_Listed = false;
}

// The condition must stay the same as in DetachFromPlace, or a canvas would be removed from a list
// it was never put in.
void Canvas::AttachToPlace()
{
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
        GetCanvasManager().AddCanvas(this);
    else
        m_ParentCanvas->AddNested(this);
    m_Listed = true;
}

void Canvas::AddToManager()
{
    SetTransformInterest(*this, s_CanvasTRS, true);
    SetTransformInterest(*this, s_CanvasSibling, true);
    m_BeingDestroyed = false;
    m_ParentCanvas = nullptr;
    // With the parent cleared, the canvas first enters the manager's list like a root. The
    // broadcast then reaches CanvasHierarchyChanged, where an active canvas looks up its real
    // parent and moves to that one's list. Canvases further down find this one in the same way.
    AttachToPlace();
    BroadcastCanvasHierarchyChanged(TransformOf(*this));
    UpdateCanvasRectTransform(true);
    StoreRootWorldToLocal();
    SetDataFlags(kCanvasRebuildBatches | kCanvasRebuildOrder);
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->SetDataFlags(kCanvasRebuildBatches | kCanvasRebuildOrder);
}

void Canvas::RemoveFromManager()
{
    // The canvas leaves its list while m_ParentCanvas still tells which one that is. The parent is
    // needed once more below, to be flagged for a rebuild, before the link is cleared.
    DetachFromPlace();
    BroadcastCanvasHierarchyChanged(TransformOf(*this));
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->SetDataFlags(kCanvasRebuildBatches | kCanvasRebuildOrder);
    m_ParentCanvas = nullptr;
    // The fence is passed along because scheduled jobs work on the instructions held in this data.
    DestroyCanvasData(m_Batches.batchFence, m_CanvasData);
    SetTransformInterest(*this, s_CanvasTRS, false);
    SetTransformInterest(*this, s_CanvasSibling, false);
}

void Canvas::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    // The flag has to be set before the broadcast: FindParentCanvas then skips this canvas, so
    // those below it attach to the next one up or become roots. It also keeps this canvas from
    // linking itself again.
    m_BeingDestroyed = true;
    BroadcastCanvasHierarchyChanged(TransformOf(*this));
}

void Canvas::MainThreadCleanup()
{
    // The fence belongs to m_Batches, so the canvas data is cleared before the batches are
    // destroyed.
    ClearCanvasData(m_Batches.batchFence, m_CanvasData);
    m_Batches.Destroy();
    Super::MainThreadCleanup();
}

// The search starts at the given transform itself. SyncTransformParent therefore passes the
// canvas's parent transform, while AddRenderersToCanvas passes the renderer's own, since a canvas
// on the same object counts there.
Canvas* FindParentCanvas(Transform* from)
{
    for (Transform* t = from; t != nullptr; t = t->GetParent())
    {
        GameObject* go = t->GetGameObjectPtr();
        Canvas* canvas = go != nullptr ? go->QueryComponent<Canvas>() : nullptr;
        if (canvas != nullptr && (go->IsActive() || canvas->IsActiveAndEnabled()) && !canvas->IsBeingDestroyed())
            return canvas;
    }
    return nullptr;
}

void Canvas::SyncTransformParent()
{
    Transform* transform = TransformOf(*this);
    Canvas* parent = transform != nullptr ? FindParentCanvas(transform->GetParent()) : nullptr;
    // An unchanged parent needs no work, which spares both canvases a rebuild. An unlisted canvas
    // goes on, because it still has to be put in a list.
    if (parent == m_ParentCanvas && m_Listed)
        return;
    // Detaching needs the old parent and attaching the new one, so the link is changed between the
    // two.
    DetachFromPlace();
    m_ParentCanvas = parent;
    AttachToPlace();
    // AddNested has flagged the parent already, but a canvas that overrides sorting goes to the
    // manager and would leave it unflagged.
    if (parent != nullptr)
        parent->SetDataFlags(kCanvasRebuildOrder);
}

void Canvas::OnParentHierarchyChanged()
{
    // An unlisted canvas needs no update here, because AddToManager sets its parent afresh.
    if (GetCanvasManagerPtr() != nullptr && m_Listed)
        SyncTransformParent();
}

void Canvas::CanvasHierarchyChanged()
{
    if (GetCanvasManagerPtr() == nullptr)
        return;
    // Done for inactive canvases too, because the renderers below them may now belong to a
    // different canvas.
    GetCanvasManager().MarkAllCanvasesDirty();
    if (IsActiveAndEnabled() && !m_BeingDestroyed)
    {
        SyncTransformParent();
        StoreRootWorldToLocal();
        SetDataFlags(kCanvasRebuildBatches | kCanvasRebuildOrder);
    }
}

// Setting the order flag is enough, since UpdateBatchOrder adds the batches flag after a rebuild.
// Canvases that override sorting are in the manager's list and are not reached from here.
void Canvas::MarkAllNestedCanvasesDirty()
{
    for (Canvas* nested : m_NestedCanvases)
    {
        nested->SetDataFlags(kCanvasRebuildOrder);
        nested->MarkAllNestedCanvasesDirty();
    }
}

// m_OverrideSorting already holds the new value, so the canvas is moved between the lists by hand;
// DetachFromPlace would choose the list it is moving to. Updating the cached copy keeps
// AwakeFromLoad from applying the change again.
void Canvas::UpdateCanvasOverrideSorting()
{
    m_CachedOverrideSorting = m_OverrideSorting;
    if (m_ParentCanvas != nullptr && m_Listed)
    {
        if (m_OverrideSorting)
        {
            m_ParentCanvas->RemoveNested(this);
            GetCanvasManager().AddCanvas(this);
        }
        else
        {
            GetCanvasManager().RemoveCanvas(this);
            m_ParentCanvas->AddNested(this);
        }
    }
    BroadcastCanvasHierarchyChanged(TransformOf(*this));
    StoreRootWorldToLocal();
    SetDataFlags(kCanvasRebuildBatches | kCanvasRebuildOrder);
}

void Canvas::SetOverrideSorting(bool value)
{
    // A root has no parent to sort within, so the setting is ignored there.
    if (m_ParentCanvas == nullptr || value == m_OverrideSorting)
        return;
    m_OverrideSorting = value;
    UpdateCanvasOverrideSorting();
}

void Canvas::SetSortingOrder(int16_t value)
{
    // A nested canvas without its own sorting is drawn at its place in the parent, so an order of
    // its own is refused.
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        return;
    m_SortingOrder = value;
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay)
        GetCanvasManager().SortCanvases();
}

void Canvas::SetSortingLayerID(int id)
{
    // Overlay canvases are compared without their layer in CompareCanvasDepth, so setting one is
    // refused for them.
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay || (m_ParentCanvas != nullptr && !m_OverrideSorting))
        return;
    // Only the default layer exists here: every other id is not a valid layer.
    if (id != 0)
        id = 0;
    // With every id turned into 0, the assignments below are reached only if another value was
    // stored before, as loaded data can hold.
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    m_SortingLayerValue = 0;
}

void Canvas::SetPlaneDistance(float value)
{
    m_PlaneDistance = value;
    // Keeps AwakeFromLoad from taking this value for a direct edit.
    m_CachedPlaneDistance = value;
    if (m_ParentCanvas == nullptr && GetCanvasManagerPtr() != nullptr)
        GetCanvasManager().SortCanvases();
    SetDataFlags(kCanvasRebuildBatches | kCanvasRebuildOrder);
}

void Canvas::SetScaleFactor(float value)
{
    // The factor lives on the root, so a call on a nested canvas rescales the whole canvas tree.
    Canvas& root = GetRootCanvas();
    // NaN must be caught first: std::max would return it unchanged, and it never compares equal to
    // the stored factor.
    if (std::isnan(value))
        return;
    value = std::max(value, 0.0001f);
    if (value == root.m_ScaleFactor)
        return;
    root.m_ScaleFactor = value;
    // The root's rect is updated first, so that receivers of the message read the new size.
    root.UpdateCanvasRectTransform(true);
    BroadcastRectTransformDimensionsChange(TransformOf(root));
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas& root = GetRootCanvas();
    value = std::max(value, 0.0001f);
    if (value == root.m_ReferencePixelsPerUnit)
        return;
    root.m_ReferencePixelsPerUnit = value;
    BroadcastRectTransformDimensionsChange(TransformOf(root));
}

// Multiplies the alpha of the enabled groups from start up to, but not including, stop; a null
// stop walks to the top. Groups of 0.5 and 0.8 under a parent alpha of 0.5 give 0.2. If the nearer
// one, with 0.5, ignores its parent groups, the result is 0.5 and nothing above counts. A disabled
// group has no effect at all.
float CalculateNestedAlpha(Transform* start, Transform* stop, float parentAlpha)
{
    float alpha = 1.0f;
    for (Transform* t = start; t != nullptr && t != stop; t = t->GetParent())
    {
        GameObject* go = t->GetGameObjectPtr();
        CanvasGroup* group = go != nullptr ? go->QueryComponent<CanvasGroup>() : nullptr;
        if (group == nullptr || !group->GetEnabled())
            continue;
        alpha *= group->GetAlpha();
        if (group->GetIgnoreParentGroups())
            return alpha;
    }
    return alpha * parentAlpha;
}

// Each canvas covers the stretch up to its parent canvas and leaves the rest to the recursion. As
// the stop is excluded, a group on the parent canvas's own object is counted once, in the parent's
// call.
float Canvas::CalculateCanvasAlpha()
{
    if (m_ParentCanvas == nullptr)
        return CalculateNestedAlpha(TransformOf(*this), nullptr, 1.0f);
    return CalculateNestedAlpha(TransformOf(*this), TransformOf(*m_ParentCanvas),
                                m_ParentCanvas->CalculateCanvasAlpha());
}

// Orders by layer except in overlay mode, then by sorting order, then by place in the parent. An
// index of -1 means no placeholder and sorts last, so 2, -1, 0 becomes 0, 2, -1. Two canvases with
// -1 compare as equal, which the sort needs for a consistent order.
bool CompareCanvasDepth(Canvas* a, Canvas* b)
{
    if (a->GetRenderMode() != kRenderModeScreenSpaceOverlay && a->GetSortingLayerValue() != b->GetSortingLayerValue())
        return a->GetSortingLayerValue() < b->GetSortingLayerValue();
    if (a->GetSortingOrder() != b->GetSortingOrder())
        return a->GetSortingOrder() < b->GetSortingOrder();
    const float ia = a->GetNestedOrderIndex(), ib = b->GetNestedOrderIndex();
    return ia != -1.0f && (ia < ib || ib == -1.0f);
}

namespace canvas_detail
{
// Depth first in child order: a renderer of this canvas gets its record (and
// its pop record after its children); the first renderer of a nested canvas
// puts that canvas's placeholder here, and the nested canvas takes the rest.
void AddRenderersToCanvas(JobFence& fence, Transform& transform, Canvas& canvas, int& counter)
{
    GameObject* go = transform.GetGameObjectPtr();
    CanvasRenderer* renderer = go != nullptr ? go->QueryComponent<CanvasRenderer>() : nullptr;
    bool attached = false;
    if (renderer != nullptr && go->IsActive())
    {
        Canvas* nearest = FindParentCanvas(&transform);
        if (nearest == &canvas)
        {
            renderer->AttachToCanvas(fence, &canvas, kMainInstruction);
            attached = true;
        }
        else if (nearest != nullptr)
        {
            Canvas* child = nearest;
            // Climbs to the canvas directly below this one. If canvas A holds B, B holds C, and
            // the walk for A meets a renderer of C first, the placeholder is made for B.
            while (child->GetParentCanvas() != nullptr && child->GetParentCanvas() != &canvas)
                child = child->GetParentCanvas();
            const std::vector<Canvas*>& nested = canvas.GetNestedCanvases();
            // An index of -1 means that no placeholder exists yet, so further renderers of the
            // same child add none. Children that override sorting are missing from the nested list
            // and get no placeholder, since they are drawn on their own.
            if (child->GetParentCanvas() == &canvas && child->GetNestedOrderIndex() == -1.0f &&
                std::find(nested.begin(), nested.end(), child) != nested.end())
            {
                CanvasData& data = canvas.GetCanvasData();
                UIInstruction placeholder;
                placeholder.nestedCanvas = true;
                placeholder.instructionIndex = int32_t(data.instructions.size());
                // The stored matrix may be out of date, so it is refreshed before the
                // placeholder's transform into the root's space is computed from it.
                child->StoreRootWorldToLocal();
                Transform* childTransform = TransformOf(*child);
                MultiplyMatrices3x4(child->GetRootWorldToLocal(), childTransform->GetLocalToWorldMatrix(),
                                    placeholder.transform);
                RectTransform* rect = child->GetGameObject().QueryComponent<RectTransform>();
                if (rect != nullptr)
                {
                    // The corners come from position plus size: x -50, y -25, width 100 and height
                    // 50 give a flat box from (-50, -25) to (50, 25).
                    const Rectf& r = rect->GetRect();
                    placeholder.localBounds =
                        MinMaxAABB(Vector3f(r.x, r.y, 0.0f), Vector3f(r.x + r.width, r.y + r.height, 0.0f));
                    SyncWorldRect(placeholder);
                    placeholder.canvasBounds = MinMaxAABB();
                    placeholder.flat = true;
                }
                data.instructions.push_back(placeholder);
                child->SetNestedOrderIndex(float(counter++));
            }
            return;
        }
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        AddRenderersToCanvas(fence, transform.GetChild(i), canvas, counter);
    // Attached after the children, so that the pop record closes the range of instructions they
    // added.
    if (attached && renderer->GetHasPopInstruction() && go->IsActive())
        renderer->AttachToCanvas(fence, &canvas, kPopInstruction);
}
} // namespace canvas_detail

void Canvas::UpdateBatchOrder()
{
    // A nested canvas moved among its siblings changes where its parent draws it.
    ForEachChanged<Canvas>(s_CanvasSibling,
                           [](Canvas& moved)
                           {
                               if (moved.m_ParentCanvas != nullptr)
                                   moved.m_ParentCanvas->SetDataFlags(kCanvasRebuildOrder);
                           });
    if (!(m_CanvasData.flags & kCanvasRebuildOrder))
        return;
    // The rebuild appends to the instruction list, so the old records have to go first. The fence
    // is needed because jobs may still use them.
    ClearCanvasData(m_Batches.batchFence, m_CanvasData);
    // AddRenderersToCanvas relies on -1 to recognise a child without a placeholder; an index left
    // from the last rebuild would suppress the new one.
    for (Canvas* nested : m_NestedCanvases)
        nested->m_NestedOrderIndex = -1.0f;
    int counter = 0;
    if (Transform* transform = TransformOf(*this))
        AddRenderersToCanvas(m_Batches.batchFence, *transform, *this, counter);
    // Needs the indexes assigned by the walk above, and must precede the event numbering, which
    // goes through the nested canvases in list order. Being stable, the sort keeps equal canvases
    // in their former order.
    std::stable_sort(m_NestedCanvases.begin(), m_NestedCanvases.end(), CompareCanvasDepth);
    UpdateEventIndexes();
    m_CanvasData.flags &= ~uint32_t(kCanvasRebuildOrder);
    // The instructions are new, so their batches are too; UpdateBatches tests this flag later in
    // the same pass.
    m_CanvasData.flags |= kCanvasRebuildBatches;
}

void Canvas::UpdateEventIndexes()
{
    int counter = 0;
    // Numbering restarts from the canvas that governs sorting, because a change in one nested
    // canvas shifts the numbers of everything drawn after it.
    AssignEventIndexes(GetSortingCanvas(), counter);
}

void Canvas::UpdateBatches(bool)
{
    // Jobs from the last update work on the instruction array, so they must finish before anything
    // below changes it.
    if (m_Batches.batchFence.group != nullptr)
        CompleteFenceInternal(m_Batches.batchFence);
    // The changes cover every moved canvas, not just this one, so each gets its matrix and flags
    // refreshed here.
    ForEachChanged<Canvas>(s_CanvasTRS,
                           [](Canvas& canvas)
                           {
                               canvas.StoreRootWorldToLocal();
                               canvas.SetDataFlags(kCanvasRebuildBatches | kCanvasRebuildOrder);
                           });
    const float alpha = CalculateCanvasAlpha();
    CanvasRenderer::UpdateChangedTransforms();
    // The order is rebuilt before the batches flag is tested, since a rebuild sets that flag.
    UpdateBatchOrder();
    GetCanvasManager().UpdateDirtyRenderers(this);
    if (m_CanvasData.flags & kCanvasRebuildBatches)
    {
        CanvasJobData job;
        job.screenSpace = GetRenderMode() != kRenderModeWorldSpace;
        const float bucket = GetRootCanvas().m_SortingBucketNormalizedSize;
        job.normalizedBucketSize = bucket == 0.0f ? 0.1f : bucket;
        job.minBucketSize = MinBucketSize(*this);
        job.additionalShaderChannels = m_AdditionalShaderChannelsFlag;
        // A fully transparent canvas schedules no instructions but keeps its list, so it can be
        // shown again without a new walk.
        const uint32_t count = alpha > 0.0f ? uint32_t(m_CanvasData.instructions.size()) : 0;
        ScheduleUIJobsForInstructions(m_Batches, count, m_CanvasData.instructions.data(),
                                      m_CanvasData.potentialVertexCount, m_CanvasData.potentialIndexCount, job, alpha);
        m_CanvasData.flags &= ~uint32_t(kCanvasRebuildBatches);
    }
    // Only canvases drawn inside this one are in the list; those with their own sorting belong to
    // the manager.
    for (Canvas* nested : m_NestedCanvases)
        nested->UpdateBatches(false);
}
} // namespace UI

IMPLEMENT_REGISTER_CLASS(UI::Canvas)
IMPLEMENT_OBJECT_SERIALIZE(UI::Canvas)
