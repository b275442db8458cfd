#pragma once
// The root of retained UI: every CanvasRenderer below a canvas in the transform
// hierarchy becomes a draw record of it, batched and drawn as its batches. A
// canvas below another enabled canvas is nested: it keeps its own records and
// batches but draws in its parent's order unless it overrides sorting.
//
//   UI::Canvas* canvas = go->QueryComponent<UI::Canvas>();
//   canvas->GetRenderMode();               // the root's mode (0 overlay, 1 camera, 2 world)
//   canvas->SetSortingOrder(3);            // re-sorts the overlay canvases
//   canvas->UpdateBatches(false);          // records synced, batches rebuilt on jobs
//
// Main thread only; the batch fence is completed before the records change.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/UI/UIBatching.h"
#include "Runtime/UI/UIInstruction.h"

#include <vector>

class Camera;
class Transform;

namespace UI
{
enum RenderMode : int32_t
{
    kRenderModeScreenSpaceOverlay = 0,
    kRenderModeScreenSpaceCamera = 1,
    kRenderModeWorldSpace = 2
};

class Canvas : public Behaviour
{
    DECLARE_RUNTIME_CLASS(Canvas, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Canvas(MemLabelId label, ObjectCreationMode mode);
    ~Canvas() override;

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void MainThreadCleanup() override;
    void WillDestroyComponent() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    bool DoGUI(int, int, int) override { return false; }

    // Effective values, read along the parent chain.
    Canvas& GetRootCanvas();
    Canvas& GetSortingCanvas();
    int GetRenderMode();
    Camera* GetCamera();
    int GetTargetDisplay() { return GetRootCanvas().m_TargetDisplay; }
    bool GetPixelPerfect();
    int GetSortingOrder() { return GetSortingCanvas().m_SortingOrder; }
    int GetSortingLayerID() { return GetSortingCanvas().m_SortingLayerID; }
    int GetSortingLayerValue() { return GetSortingCanvas().m_SortingLayerValue; }
    float GetScaleFactor() { return GetRootCanvas().m_ScaleFactor; }
    float GetReferencePixelsPerUnit() { return GetRootCanvas().m_ReferencePixelsPerUnit; }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    int32_t GetAdditionalShaderChannels() const { return m_AdditionalShaderChannelsFlag; }
    float GetSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }

    void SetRenderMode(int mode) { m_RenderMode = mode; }
    void SetPixelPerfect(bool value) { m_PixelPerfect = value; }
    void SetCamera(PPtr<Camera> camera) { m_Camera = camera; }
    void SetScaleFactor(float value);
    void SetReferencePixelsPerUnit(float value);
    void SetOverrideSorting(bool value);
    void SetSortingOrder(int16_t value);
    void SetSortingLayerID(int id);
    void SetPlaneDistance(float value);

    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    const std::vector<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }
    CanvasData& GetCanvasData() { return m_CanvasData; }
    Batches& GetBatches() { return m_Batches; }
    float GetNestedOrderIndex() const { return m_NestedOrderIndex; }
    void SetNestedOrderIndex(float index) { m_NestedOrderIndex = index; }
    bool IsBeingDestroyed() const { return m_BeingDestroyed; }
    bool IsActiveAndEnabled() const;

    // Alpha of the canvas groups from this canvas up to the top.
    float CalculateCanvasAlpha();
    // The per-frame update: records synced, order and batches rebuilt when flagged.
    void UpdateBatches(bool updateRectTransform);
    void UpdateBatchOrder();
    void UpdateEventIndexes();
    // Draws the batches into the current target in display pixels, nested
    // canvases at their markers.
    void RenderOverlays();
    // Hands one per-frame renderer per batch to the camera; depth counts them.
    void EmitWorldGeometry(Camera& camera, uint16_t& depth, bool force);
    // The bounds of the drawn geometry of this canvas and its nested canvases.
    MinMaxAABB GetChildrenBounds();
    // Completes the batch jobs and the geometry job.
    void WaitOnBatchGeneration() { WaitOnBatches(m_Batches); }
    void MarkAllNestedCanvasesDirty();
    // The answer to a hierarchy change at or above the canvas.
    void CanvasHierarchyChanged();
    void SyncTransformParent();
    // The canvas's own transform moved to another parent.
    void OnParentHierarchyChanged();
    // A screen-space root canvas's rect transform takes the size of its display
    // (overlay) or of its camera's view at the plane distance (camera canvases,
    // placed there when aligning); nested canvases follow with alignment.
    void UpdateCanvasRectTransform(bool alignWithCamera);
    void AlignCanvasRectTransformWithCamera();
    const Matrix4x4f& GetRootWorldToLocal() const { return m_CanvasData.rootWorldToLocal; }
    void StoreRootWorldToLocal();

private:
    friend class CanvasManager;
    void SetDataFlags(uint32_t flags) { m_CanvasData.flags |= flags; }
    void AddNested(Canvas* child);
    void RemoveNested(Canvas* child);
    void UpdateCanvasOverrideSorting();
    void DetachFromPlace();
    void AttachToPlace();

    // Serialized.
    int32_t m_RenderMode = kRenderModeWorldSpace;
    PPtr<Camera> m_Camera;
    float m_PlaneDistance = 100.0f;
    bool m_PixelPerfect = false;
    bool m_ReceivesEvents = true;
    bool m_OverrideSorting = false;
    bool m_OverridePixelPerfect = false;
    float m_SortingBucketNormalizedSize = 0.0f;
    int32_t m_AdditionalShaderChannelsFlag = 0;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int8_t m_TargetDisplay = 0;

    // Runtime.
    Canvas* m_ParentCanvas = nullptr;
    std::vector<Canvas*> m_NestedCanvases;
    float m_ScaleFactor = 1.0f;
    float m_ReferencePixelsPerUnit = 100.0f;
    int16_t m_SortingLayerValue = 0;
    float m_NestedOrderIndex = 0.0f;
    float m_CachedPlaneDistance = 100.0f;
    bool m_CachedPixelPerfect = false;
    bool m_CachedOverrideSorting = false;
    float m_CachedBucketSize = 0.0f;
    bool m_BeingDestroyed = false;
    bool m_Listed = false; // in the manager's list or a parent's nested list
    CanvasData m_CanvasData;
    Batches m_Batches;
};

// The product of the enabled canvas groups from start up to (not including)
// stop, times parentAlpha unless a group ignores its parents.
float CalculateNestedAlpha(Transform* start, Transform* stop, float parentAlpha);
// The nearest canvas at or above the game object of the transform that counts
// as a parent: active, or active-and-enabled, and not being destroyed.
Canvas* FindParentCanvas(Transform* from);
// A strict less-than of two nested canvases of one parent.
bool CompareCanvasDepth(Canvas* a, Canvas* b);
} // namespace UI
