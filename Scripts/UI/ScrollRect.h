/*
 * Declares a scroll view whose state is plain fields and whose work is split between events, a
 * per-frame update and layout passes. Many setters only assign their field and take effect when a
 * later computation reads it, while those for the viewport, the scrollbars and their visibility
 * and spacing are defined out of line. Both axes share code through an axis number, 0 for
 * horizontal and 1 for vertical, so the named position accessors are thin wrappers around
 * NormalizedPositionOn and SetNormalizedPosition. The geometry helpers are static and work from
 * the bounds, sizes and flags handed to them rather than from the fields.
 */
#pragma once
// Moves a large content rectangle inside a smaller view by drags, the wheel,
// a normalized position and up to two scrollbars. The content's anchored
// position is the one value scrolling changes; every LateUpdate works out where
// the content lies against the view, applies inertia after a drag and, by the
// movement type, lets it move freely, springs it back from past an edge, or
// never lets it leave the view. Changes are reported once a frame.
//
//   scroll->set_content(content);
//   scroll->set_verticalNormalizedPosition(1);   // top; reported next LateUpdate
//
// Main thread only.
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/EventData.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Scrollbar.h"

namespace OrreryEngine::UI
{
class ScrollRect : public EventSystems::UIBehaviour
{
public:
    // m_MovementType holds these numbers as a plain integer, so renumbering them would change the
    // meaning of values already stored.
    enum class MovementType : int32_t
    {
        Unbounded = 0,
        RubberBand = 1,
        Bounded = 2
    };
    // The two visibility fields hold these numbers and start at 0, so a bar whose setting is never
    // touched uses ByAxis.
    enum class ScrollbarVisibility : int32_t
    {
        ByAxis = 0,
        WhenScrollable = 1,
        WhenScrollableResizeView = 2
    };
    // Carries one Vector2 per notification, so a listener gets both axes together.
    class ScrollRectEvent : public Events::OrreryEvent1<Vector2>
    {
    };

    RectTransform* m_Content = nullptr;
    bool m_Horizontal = true;
    bool m_Vertical = true;
    int32_t m_MovementType = int32_t(MovementType::RubberBand); // stored as its 32-bit value
    float m_Elasticity = 0.1f;
    bool m_Inertia = true;
    float m_DecelerationRate = 0.135f;
    float m_ScrollSensitivity = 1.0f;
    RectTransform* m_Viewport = nullptr;
    Scrollbar* m_HorizontalScrollbar = nullptr;
    Scrollbar* m_VerticalScrollbar = nullptr;
    // Kept as a raw integer and cast back by the getter without a range check. A stored 3 would
    // come out as a ScrollbarVisibility that matches none of its named values, so code that
    // branches on it needs to allow for that.
    int32_t m_HorizontalScrollbarVisibility = 0;
    int32_t m_VerticalScrollbarVisibility = 0;
    float m_HorizontalScrollbarSpacing = 0.0f;
    float m_VerticalScrollbarSpacing = 0.0f;
    // Starts null, and set_onValueChanged stores whatever pointer it is given, null included. Code
    // that reads the field directly has to expect null.
    ScrollRectEvent* m_OnValueChanged = nullptr;
    Vector2 dragStartCursor;
    Vector2 dragStartContentPos;
    RectTransform* viewRectCache = nullptr;
    Bounds contentArea;
    Bounds viewArea;
    Vector2 scrollVelocity;
    bool isDragging = false;
    Vector2 lastContentPos;
    // The last bounds are values of their own, not references to contentArea and viewArea, so they
    // hold an earlier state until something writes them again.
    Bounds lastContentArea;
    Bounds lastViewArea;
    bool layoutBuiltSinceEnable = false;
    bool hBarResizesView = false;
    bool vBarResizesView = false;
    float hBarHeight = 0.0f;
    float vBarWidth = 0.0f;
    RectTransform* ownRectCache = nullptr;
    RectTransform* hBarRect = nullptr;
    RectTransform* vBarRect = nullptr;
    DrivenRectTransformTracker drivenTracker;
    corvid::ArrayOf<Vector3>* cornerBuffer = nullptr;

    void Construct();
    ScrollRectEvent* get_onValueChanged();
    void set_onValueChanged(ScrollRectEvent* value) { m_OnValueChanged = value; }

    RectTransform* get_content() { return m_Content; }
    // Only swaps the pointer. The bounds, the velocity and the drag fields still describe the
    // previous content until they are next computed or reset.
    void set_content(RectTransform* value) { m_Content = value; }
    bool get_horizontal() { return m_Horizontal; }
    void set_horizontal(bool value) { m_Horizontal = value; }
    bool get_vertical() { return m_Vertical; }
    void set_vertical(bool value) { m_Vertical = value; }
    MovementType get_movementType() { return MovementType(m_MovementType); }
    // Takes effect the next time the field is read. Content that already lies past an edge is not
    // moved by this call.
    void set_movementType(MovementType value) { m_MovementType = int32_t(value); }
    float get_elasticity() { return m_Elasticity; }
    void set_elasticity(float value) { m_Elasticity = value; }
    bool get_inertia() { return m_Inertia; }
    void set_inertia(bool value) { m_Inertia = value; }
    float get_decelerationRate() { return m_DecelerationRate; }
    void set_decelerationRate(float value) { m_DecelerationRate = value; }
    float get_scrollSensitivity() { return m_ScrollSensitivity; }
    void set_scrollSensitivity(float value) { m_ScrollSensitivity = value; }
    // Returns a copy, so changing x or y on the result does nothing to the scrolling. To alter one
    // axis, read the velocity, change it and hand it back to set_velocity.
    Vector2 get_velocity() { return scrollVelocity; }
    // Stores the velocity as given, with no limit and no look at m_Inertia or at the horizontal
    // and vertical switches.
    void set_velocity(Vector2 value) { scrollVelocity = value; }
    RectTransform* get_viewport() { return m_Viewport; }
    void set_viewport(RectTransform* value);
    Scrollbar* get_horizontalScrollbar() { return m_HorizontalScrollbar; }
    void set_horizontalScrollbar(Scrollbar* value);
    Scrollbar* get_verticalScrollbar() { return m_VerticalScrollbar; }
    void set_verticalScrollbar(Scrollbar* value);
    ScrollbarVisibility get_horizontalScrollbarVisibility()
    {
        return ScrollbarVisibility(m_HorizontalScrollbarVisibility);
    }
    void set_horizontalScrollbarVisibility(ScrollbarVisibility value);
    ScrollbarVisibility get_verticalScrollbarVisibility() { return ScrollbarVisibility(m_VerticalScrollbarVisibility); }
    void set_verticalScrollbarVisibility(ScrollbarVisibility value);
    float get_horizontalScrollbarSpacing() { return m_HorizontalScrollbarSpacing; }
    void set_horizontalScrollbarSpacing(float value);
    float get_verticalScrollbarSpacing() { return m_VerticalScrollbarSpacing; }
    void set_verticalScrollbarSpacing(float value);

    RectTransform* get_viewRect();
    RectTransform* get_rectTransform();

    // ICanvasElement
    virtual void Rebuild(CanvasUpdate executing);
    // The two completion callbacks are empty by default and virtual, so a derived class can
    // override either without calling back here.
    virtual void LayoutComplete() {}
    virtual void GraphicUpdateComplete() {}

    void OnEnable() override;
    void OnDisable() override;
    bool IsActive() override;
    // A change of this rectangle's own size is passed on to SetDirty alone; no bounds are
    // recomputed inside the callback itself.
    void OnRectTransformDimensionsChange() override { SetDirty(); }

    // Clears the velocity and nothing else: the content stays where it is, and a drag in progress
    // keeps its isDragging flag and its start positions.
    virtual void StopMovement() { scrollVelocity = Vector2(0, 0); }
    virtual void OnScroll(EventSystems::PointerEventData* data);
    virtual void OnInitializePotentialDrag(EventSystems::PointerEventData* eventData);
    virtual void OnBeginDrag(EventSystems::PointerEventData* eventData);
    virtual void OnEndDrag(EventSystems::PointerEventData* eventData);
    virtual void OnDrag(EventSystems::PointerEventData* eventData);
    virtual void SetContentAnchoredPosition(Vector2 position);
    virtual void LateUpdate();
    virtual void SetNormalizedPosition(float value, int32_t axis);

    // Reads each axis separately, x from axis 0 and y from axis 1, so the result is two
    // independent fractions and not a distance.
    Vector2 get_normalizedPosition()
    {
        return Vector2(get_horizontalNormalizedPosition(), get_verticalNormalizedPosition());
    }
    void set_normalizedPosition(Vector2 value);
    float get_horizontalNormalizedPosition() { return NormalizedPositionOn(0); }
    void set_horizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    float get_verticalNormalizedPosition() { return NormalizedPositionOn(1); }
    void set_verticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
    // Same call as set_horizontalNormalizedPosition. Because both end in the virtual
    // SetNormalizedPosition, an override there catches either way in.
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }

    // ILayoutElement: asks for nothing.
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    // The six size queries and the priority answer -1 whatever the content measures, so a large
    // content does not enlarge the view through them.
    virtual float get_minWidth() { return -1.0f; }
    virtual float get_preferredWidth() { return -1.0f; }
    virtual float get_flexibleWidth() { return -1.0f; }
    virtual float get_minHeight() { return -1.0f; }
    virtual float get_preferredHeight() { return -1.0f; }
    virtual float get_flexibleHeight() { return -1.0f; }
    virtual int32_t get_layoutPriority() { return -1; }
    // ILayoutGroup: places the view and the scrollbars.
    virtual void SetLayoutHorizontal();
    virtual void SetLayoutVertical();

    void EnsureLayoutHasRebuilt();
    void UpdateBounds();
    Bounds GetBounds();
    // Static, so the corners and the matrix must be supplied by the caller; it cannot reach
    // cornerBuffer or the view by itself.
    static Bounds InternalGetBounds(corvid::ArrayOf<Vector3>* corners, const Matrix4x4& viewWorldToLocal);
    // contentSize and contentPos are both input and output: the adjusted values are written back
    // through the references, so pass copies if the originals are still needed.
    static void AdjustBounds(const Bounds& view, Vector2 contentPivot, Vector3& contentSize, Vector3& contentPos);
    Vector2 CalculateOffset(Vector2 delta);
    // Takes the switches and the movement type as arguments, so the outcome depends on what the
    // caller passes and not on the current fields.
    static Vector2 InternalCalculateOffset(const Bounds& view, const Bounds& content, bool horizontal, bool vertical,
                                           MovementType movementType, Vector2 delta);
    static float RubberDelta(float overStretching, float viewSize);
    void UpdatePrevData();
    float NormalizedPositionOn(int32_t axis);

    bool get_hScrollingNeeded();
    bool get_vScrollingNeeded();
    void SetDirty();
    void SetDirtyCaching();
    void UpdateCachedData();
    void UpdateScrollbars(Vector2 offset);
    void UpdateScrollbarVisibility();
    // Handles one bar at a time from passed values, so the horizontal and vertical bars can share
    // the same rule.
    static void UpdateOneScrollbarVisibility(bool needed, bool axisEnabled, int32_t visibility, Scrollbar* bar);
    void UpdateScrollbarLayout();

private:
    void HookScrollbar(Scrollbar* bar, const char* listener, bool add);
    void RecomputeAreasForLayout();
};

bool RegisterScrollRects(corvid::Image* image);
} // namespace OrreryEngine::UI
