/*
 * Moves a content rectangle inside a viewport by drag, wheel, spring, inertia and scrollbars, and
 * reports the result as a normalized position. UpdateBounds refreshes viewArea and contentArea,
 * both in the view's local space; CalculateOffset then measures from them how far the content has
 * left the view, so stale areas give a wrong correction. The input handlers set the content's
 * position directly, while LateUpdate steps spring and inertia, compares the result with the last
 * snapshot and informs scrollbars and listeners. In a layout pass Rebuild first caches the bar
 * data, SetLayoutHorizontal and then SetLayoutVertical make room for the bars, and the post-layout
 * Rebuild takes a fresh snapshot. The last function registers the class with the script runtime.
 */
#include "Scripts/UI/ScrollRect.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/UI/UIClasses.h"
#include "Scripts/UI/ExecuteEvents.h"
#include "corvid/ClassBuilder.h"

#include <cmath>

namespace OrreryEngine::UI
{
using EventSystems::PointerEventData;

namespace scroll_rect_detail
{
// Returns a reference, so callers can write one axis of a vector inside a loop. Axis 0 is x; any
// other value selects y.
float& On(Vector2& v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}
float On(const Vector3& v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}
Vector2 Flat(const Vector3& v)
{
    return Vector2(v.x, v.y);
}
Vector2 Plus(Vector2 a, Vector2 b)
{
    return Vector2(a.x + b.x, a.y + b.y);
}
Vector2 Minus(Vector2 a, Vector2 b)
{
    return Vector2(a.x - b.x, a.y - b.y);
}
// The box is flat: depth and centre z are zero, so only x and y take part in the scrolling maths.
Bounds BoxOf(const Rect& rect)
{
    const Vector2 centre = rect.get_center();
    return Bounds(Vector3(centre.x, centre.y, 0), Vector3(rect.width, rect.height, 0));
}
// The drag handlers ignore the other buttons through this test; OnScroll does not use it.
bool IsLeft(PointerEventData* eventData)
{
    return eventData->get_button() == PointerEventData::InputButton::Left;
}

// Property sets claimed through drivenTracker: the first for the view in SetLayoutHorizontal, the
// other two for the bars in UpdateScrollbarLayout.
constexpr DrivenTransformProperties kViewDriven = DrivenTransformProperties(16134);
constexpr DrivenTransformProperties kHorizontalBarDriven = DrivenTransformProperties(5378);
constexpr DrivenTransformProperties kVerticalBarDriven = DrivenTransformProperties(10756);
} // namespace scroll_rect_detail
using namespace scroll_rect_detail;

// GetBounds writes the content's corners into this one four-element buffer on each call, so
// measuring the content needs no new array per frame.
void ScrollRect::Construct()
{
    get_onValueChanged();
    cornerBuffer = corvid::NewArray<Vector3>(4);
}

// Creates the event on first use if the field is still null, so callers such as LateUpdate can
// invoke the result without a null test.
ScrollRect::ScrollRectEvent* ScrollRect::get_onValueChanged()
{
    if (!m_OnValueChanged)
    {
        auto* event = static_cast<ScrollRectEvent*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<ScrollRectEvent>::Get())));
        if (!event)
            corvid::RaiseException("System", "OutOfMemoryException", "%s", "ScrollRectEvent");
        // The field is assigned only after Construct has run, so a half-built event is never
        // stored.
        event->Construct();
        m_OnValueChanged = event;
    }
    return m_OnValueChanged;
}

// Without a live m_Viewport the object's own rectangle serves as the view. The cached rect is kept
// while it is alive; m_Viewport is read again only once the cache is empty or its object is gone.
RectTransform* ScrollRect::get_viewRect()
{
    if (!EventSystems::Alive(viewRectCache))
        viewRectCache = EventSystems::Alive(m_Viewport) ? m_Viewport : static_cast<RectTransform*>(get_transform());
    return viewRectCache;
}

RectTransform* ScrollRect::get_rectTransform()
{
    if (!EventSystems::Alive(ownRectCache))
        ownRectCache = GetComponentOfType<RectTransform>();
    return ownRectCache;
}

// A scroll rect without live content counts as inactive, which makes drags, wheel input and the
// dirty marks do nothing. LateUpdate and SetNormalizedPosition do not go through this and test the
// content themselves.
bool ScrollRect::IsActive()
{
    return UIBehaviour::IsActive() && EventSystems::Alive(m_Content);
}

// Acts on two stages and ignores the others. The bar data must be cached before layout because
// SetLayoutHorizontal and UpdateScrollbarLayout read it; bounds and bars are brought up to date
// afterwards, when the sizes are final.
void ScrollRect::Rebuild(CanvasUpdate executing)
{
    if (executing == CanvasUpdate::Prelayout)
    {
        UpdateCachedData();
    }
    else if (executing == CanvasUpdate::PostLayout)
    {
        UpdateBounds();
        UpdateScrollbars(Vector2(0, 0));
        // With the snapshot equal to the new state, the next LateUpdate does not report the
        // layout's own changes as scrolling.
        UpdatePrevData();
        layoutBuiltSinceEnable = true;
    }
}

// The listener is looked up by its registered script name with one parameter, so the strings
// passed in must match the names given in RegisterScrollRects. Removal builds a new delegate on
// the same target and method instead of keeping the one that was added.
void ScrollRect::HookScrollbar(Scrollbar* bar, const char* listener, bool add)
{
    // An unset or destroyed bar is skipped, so callers pass the fields without testing them.
    if (!EventSystems::Alive(bar))
        return;
    const corvid::Method* method =
        corvid_class_get_method_from_name(const_cast<corvid::Class*>(corvid::ClassOf<ScrollRect>::Get()), listener, 1);
    auto* call = corvid::Delegate::Create<Events::OrreryAction1<float>>(this, method);
    if (add)
        bar->OnValueChanged()->AddListener(call);
    else
        bar->OnValueChanged()->RemoveListener(call);
}

void ScrollRect::OnEnable()
{
    UIBehaviour::OnEnable();
    HookScrollbar(m_HorizontalScrollbar, "SetHorizontalNormalizedPosition", true);
    HookScrollbar(m_VerticalScrollbar, "SetVerticalNormalizedPosition", true);
    // Queues this object for the layout rebuild that calls Rebuild; until its post-layout stage
    // has run, layoutBuiltSinceEnable stays false.
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(corvid::FromObject<ICanvasElement>(this));
}

void ScrollRect::OnDisable()
{
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(corvid::FromObject<ICanvasElement>(this));
    HookScrollbar(m_HorizontalScrollbar, "SetHorizontalNormalizedPosition", false);
    HookScrollbar(m_VerticalScrollbar, "SetVerticalNormalizedPosition", false);
    // After the next enable the first scroll or LateUpdate has to wait for a new layout, since
    // sizes may have changed in the meantime.
    layoutBuiltSinceEnable = false;
    drivenTracker.Clear();
    scrollVelocity = Vector2(0, 0);
    // Marked directly and not through SetDirty, so the request does not depend on IsActive.
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    UIBehaviour::OnDisable();
}

// Forces a canvas update when no layout has finished since enabling, because the rectangles may
// still hold unlaid-out sizes. While a layout rebuild is running it does nothing, as forcing an
// update from inside one would re-enter it.
void ScrollRect::EnsureLayoutHasRebuilt()
{
    if (!layoutBuiltSinceEnable && !CanvasUpdateRegistry::IsRebuildingLayout())
        Canvas::ForceUpdateCanvases();
}

// Pressing on content that is still coasting stops it at once, before it is known whether a drag
// will follow.
void ScrollRect::OnInitializePotentialDrag(PointerEventData* eventData)
{
    if (IsLeft(eventData))
        scrollVelocity = Vector2(0, 0);
}

// Stores the cursor in view space and the content's position as the two anchors of the drag.
// OnDrag computes from these each time instead of adding up small steps, so rounding errors do not
// accumulate and the grabbed point stays under the cursor.
void ScrollRect::OnBeginDrag(PointerEventData* eventData)
{
    if (!IsLeft(eventData) || !IsActive())
        return;
    UpdateBounds();
    dragStartCursor = Vector2(0, 0);
    RectTransformUtility::ScreenPointToLocalPointInRectangle(get_viewRect(), eventData->get_position(),
                                                             eventData->get_pressEventCamera(), dragStartCursor);
    dragStartContentPos = m_Content->get_anchoredPosition();
    isDragging = true;
}

// The velocity measured during the drag is left in place; LateUpdate carries on with it as inertia
// from the next frame.
void ScrollRect::OnEndDrag(PointerEventData* eventData)
{
    if (IsLeft(eventData))
        isDragging = false;
}

void ScrollRect::OnDrag(PointerEventData* eventData)
{
    if (!IsLeft(eventData) || !IsActive())
        return;
    Vector2 cursor;
    // If the pointer cannot be mapped onto the view, the content stays where the last drag event
    // put it.
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(get_viewRect(), eventData->get_position(),
                                                                  eventData->get_pressEventCamera(), cursor))
        return;
    UpdateBounds();
    // Start position plus cursor travel: content that began at x 0 with the cursor at 10 goes to
    // 50 when the cursor reaches 60.
    Vector2 position = Plus(dragStartContentPos, Minus(cursor, dragStartCursor));
    // The areas describe the content where it is now, so the proposed position has to be passed as
    // a difference from the current one.
    const Vector2 offset = CalculateOffset(Minus(position, m_Content->get_anchoredPosition()));
    position = Plus(position, offset);
    // The offset has just pulled the content back to the edge. RubberBand gives part of that back:
    // with an offset of -30 in a view 100 wide, RubberDelta is about -14.2, and subtracting it
    // leaves the content 14.2 past the edge. Bounded stops at the edge itself, and Unbounded has
    // no offset at all.
    if (m_MovementType == int32_t(MovementType::RubberBand))
    {
        const Vector3 viewSize = viewArea.get_size();
        if (offset.x != 0.0f)
            position.x -= RubberDelta(offset.x, viewSize.x);
        if (offset.y != 0.0f)
            position.y -= RubberDelta(offset.y, viewSize.y);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnScroll(PointerEventData* data)
{
    if (!IsActive())
        return;
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    Vector2 delta = data->get_scrollDelta();
    // With a positive sensitivity, a positive wheel y lowers the content and so reveals what lies
    // above.
    delta.y = -delta.y;
    // With one axis enabled, the stronger wheel component drives it, so a sideways wheel still
    // scrolls a vertical list. For example (3, -1) after the flip becomes (0, 3), while (1, -3)
    // becomes (0, -3).
    if (m_Vertical && !m_Horizontal)
    {
        if (std::fabs(delta.x) > std::fabs(delta.y))
            delta.y = delta.x;
        delta.x = 0;
    }
    if (m_Horizontal && !m_Vertical)
    {
        if (std::fabs(delta.y) > std::fabs(delta.x))
            delta.x = delta.y;
        delta.y = 0;
    }
    const Vector2 anchored = m_Content->get_anchoredPosition();
    Vector2 position(anchored.x + delta.x * m_ScrollSensitivity, anchored.y + delta.y * m_ScrollSensitivity);
    // Only Bounded is cut off at the edge here. RubberBand content may be pushed past it and is
    // pulled back by the spring in LateUpdate.
    if (m_MovementType == int32_t(MovementType::Bounded))
        position = Plus(position, CalculateOffset(Minus(position, anchored)));
    SetContentAnchoredPosition(position);
    UpdateBounds();
}

// The single path by which drag, wheel and LateUpdate move the content. A disabled axis keeps its
// current coordinate, whatever the caller computed for it. The areas are refreshed after a write
// so that later offset calculations match the new position. The content must be alive; the callers
// check this.
void ScrollRect::SetContentAnchoredPosition(Vector2 position)
{
    const Vector2 current = m_Content->get_anchoredPosition();
    if (!m_Horizontal)
        position.x = current.x;
    if (!m_Vertical)
        position.y = current.y;
    if (position != current)
    {
        m_Content->set_anchoredPosition(position);
        UpdateBounds();
    }
}

void ScrollRect::LateUpdate()
{
    if (!EventSystems::Alive(m_Content))
        return;
    // Must come before UpdateBounds, otherwise the first frame after enabling would measure
    // rectangles that have not been laid out.
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    // Unscaled time keeps spring and inertia running while the game's time scale is zero, for
    // example in a pause menu.
    const float dt = Time::get_unscaledDeltaTime();
    Vector2 offset = CalculateOffset(Vector2(0, 0));
    // Without elapsed time there is no speed to measure and no spring to step.
    const bool timePassed = dt > 0.0f;
    // A dragged content follows the cursor only. Otherwise there is work to do when it is out of
    // bounds or still has speed.
    if (timePassed && !isDragging && (offset != Vector2(0, 0) || scrollVelocity != Vector2(0, 0)))
    {
        const Vector2 anchored = m_Content->get_anchoredPosition();
        Vector2 position = anchored;
        // The axes are stepped separately: one can spring back from its edge while the other is
        // still coasting.
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            float& velocity = On(scrollVelocity, axis);
            if (m_MovementType == int32_t(MovementType::RubberBand) && On(offset, axis) != 0.0f)
            {
                float speed = velocity;
                const float current = On(position, axis);
                // The target is the edge, since the position plus its offset is exactly back in
                // bounds. The velocity goes in and comes out through speed, so a fling past the
                // edge runs smoothly into the spring, and m_Elasticity is the smoothing time.
                On(position, axis) =
                    Mathf::SmoothDamp(current, current + On(offset, axis), speed, m_Elasticity, Mathf::Infinity, dt);
                // Below one unit per second the motion is ended, so the content settles and does
                // not creep on with ever smaller steps.
                if (std::fabs(speed) < 1.0f)
                    speed = 0.0f;
                velocity = speed;
            }
            else if (m_Inertia)
            {
                // Raising the rate to the elapsed time makes the slowdown independent of the frame
                // rate. With a rate of 0.25, a speed of 200 falls to 100 after half a second,
                // whether that is one step or several.
                velocity *= Mathf::Pow(m_DecelerationRate, dt);
                if (std::fabs(velocity) < 1.0f)
                    velocity = 0.0f;
                On(position, axis) += velocity * dt;
            }
            else
            {
                velocity = 0.0f;
            }
        }
        // The inertia step may have gone beyond the edge, so it is trimmed before it is applied.
        // The areas still describe the content at its old anchored position, hence the difference.
        if (m_MovementType == int32_t(MovementType::Bounded))
        {
            offset = CalculateOffset(Minus(position, anchored));
            position = Plus(position, offset);
        }
        SetContentAnchoredPosition(position);
    }
    if (timePassed && isDragging && m_Inertia)
    {
        // lastContentPos still holds the position from the previous pass, so the speed has to be
        // measured before UpdatePrevData below overwrites it.
        const Vector2 moved = Minus(m_Content->get_anchoredPosition(), lastContentPos);
        const Vector3 measured(moved.x / dt, moved.y / dt, 0);
        // Blends towards the measured speed to smooth out uneven pointer input. At dt 0.02 the
        // weight is 0.2, so a move of 4 units measures 200 per second and lifts a velocity of 0 to
        // 40.
        scrollVelocity = Flat(Vector3::Lerp(Vector3(scrollVelocity.x, scrollVelocity.y, 0), measured, dt * 10.0f));
    }
    // A change of size counts as well as a move, because either one alters the normalized position
    // and the bar handles.
    if (Bounds::op_Inequality(viewArea, lastViewArea) || Bounds::op_Inequality(contentArea, lastContentArea) ||
        m_Content->get_anchoredPosition() != lastContentPos)
    {
        UpdateScrollbars(offset);
        UISystemProfilerApi::AddMarker(corvid::NewString("ScrollRect.value"), this);
        get_onValueChanged()->Invoke(get_normalizedPosition());
        // Taken after the listeners have run, so a move made by a listener is part of the snapshot
        // and does not raise the event again in the next frame.
        UpdatePrevData();
    }
    // Outside the change test, so a bar whose visibility setting or axis flag has changed is
    // corrected even when nothing scrolled.
    UpdateScrollbarVisibility();
}

void ScrollRect::UpdatePrevData()
{
    // Zero stands in for the position when there is no content, which allows Rebuild to call this
    // without a check.
    lastContentPos = EventSystems::Alive(m_Content) ? m_Content->get_anchoredPosition() : Vector2(0, 0);
    lastViewArea = viewArea;
    lastContentArea = contentArea;
}

void ScrollRect::set_normalizedPosition(Vector2 value)
{
    SetNormalizedPosition(value.x, 0);
    SetNormalizedPosition(value.y, 1);
}

// Gives 0 when the content's left or bottom edge meets the view's and 1 when the right or top
// edges meet. With content 300 wide starting at -50 and a view 100 wide starting at 0, the result
// is 50 / 200 = 0.25. Content pulled past an edge gives values outside 0 to 1.
float ScrollRect::NormalizedPositionOn(int32_t axis)
{
    UpdateBounds();
    const float contentSize = On(contentArea.get_size(), axis);
    const float viewSize = On(viewArea.get_size(), axis);
    const float viewMin = On(viewArea.get_min(), axis);
    const float contentMin = On(contentArea.get_min(), axis);
    // With nothing hidden the division below would be by zero. UpdateBounds pads small content to
    // the view's size, so content that fits ends up here and reports one of the two ends.
    if (contentSize <= viewSize)
        return viewMin > contentMin ? 1.0f : 0.0f;
    return (viewMin - contentMin) / (contentSize - viewSize);
}

// The inverse of NormalizedPositionOn. For value 0.25, 200 hidden units and a view starting at 0,
// the content's minimum edge must lie at -50; the content is shifted by the distance from its
// present edge to that point. The value is not clamped, so numbers outside 0 to 1 place the
// content past its edge.
void ScrollRect::SetNormalizedPosition(float value, int32_t axis)
{
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    if (!EventSystems::Alive(m_Content))
        return;
    const float hidden = On(contentArea.get_size(), axis) - On(viewArea.get_size(), axis);
    const float wantedMin = On(viewArea.get_min(), axis) - value * hidden;
    Vector3 local = m_Content->get_localPosition();
    float& along = axis == 0 ? local.x : local.y;
    const float newLocal = along + wantedMin - On(contentArea.get_min(), axis);
    // Tiny differences are ignored, so a scrollbar that hands back nearly the same position
    // neither moves the content nor stops its inertia.
    if (std::fabs(along - newLocal) > 0.01f)
    {
        along = newLocal;
        m_Content->set_localPosition(local);
        // An explicit position ends the motion on this axis, otherwise LateUpdate would carry the
        // content away from it. The other axis keeps its speed.
        On(scrollVelocity, axis) = 0.0f;
        UpdateBounds();
    }
}

// Must run after anything that moves or resizes content or view and before the areas are read. The
// view is measured first because the content box is padded against it.
void ScrollRect::UpdateBounds()
{
    viewArea = BoxOf(get_viewRect()->get_rect());
    contentArea = GetBounds();
    if (!EventSystems::Alive(m_Content))
        return;
    Vector3 size = contentArea.get_size();
    Vector3 centre = contentArea.get_center();
    // Content smaller than the view is treated as if it filled it. Without this padding,
    // InternalCalculateOffset would see a gap at an edge and push the content even though there is
    // nothing to scroll.
    AdjustBounds(viewArea, m_Content->get_pivot(), size, centre);
    contentArea.set_size(size);
    contentArea.set_center(centre);
}

// Grows the box to the view's size on each axis where it is smaller, keeping the pivot point
// fixed. A view spanning -50 to 50 and content 60 wide centred at -20 with pivot x 0 leave an
// excess of 40: the centre moves by 20 to 0 and the width becomes 100, so the left edge stays at
// -50 and the box grows to the right.
void ScrollRect::AdjustBounds(const Bounds& view, Vector2 contentPivot, Vector3& contentSize, Vector3& contentPos)
{
    const Vector3 excess = view.get_size() - contentSize;
    if (excess.x > 0)
    {
        contentPos.x -= excess.x * (contentPivot.x - 0.5f);
        contentSize.x = view.get_size().x;
    }
    if (excess.y > 0)
    {
        contentPos.y -= excess.y * (contentPivot.y - 0.5f);
        contentSize.y = view.get_size().y;
    }
}

// Measures the content in the view's local space, so it can be compared directly with viewArea
// even if the two have different parents or scales. Without content it returns a default box.
Bounds ScrollRect::GetBounds()
{
    if (!EventSystems::Alive(m_Content))
        return Bounds();
    m_Content->GetWorldCorners(reinterpret_cast<corvid::Array*>(cornerBuffer));
    return InternalGetBounds(cornerBuffer, get_viewRect()->get_worldToLocalMatrix());
}

// Returns the axis-aligned box around the transformed corners, so rotated content is measured by
// its enclosing rectangle. The array must hold at least four corners, since they are read through
// a raw pointer.
Bounds ScrollRect::InternalGetBounds(corvid::ArrayOf<Vector3>* corners, const Matrix4x4& viewWorldToLocal)
{
    // Starting from the largest and smallest float values lets the first corner replace both
    // extremes.
    Vector3 min(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
    Vector3 max(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
    const Vector3* c = corners->Data();
    for (int i = 0; i < 4; ++i)
    {
        const Vector3 v = viewWorldToLocal.MultiplyPoint3x4(c[i]);
        min = Vector3::Min(v, min);
        max = Vector3::Max(v, max);
    }
    // Begins as a point at the minimum corner and is then stretched to the maximum, which yields
    // the exact box.
    Bounds bounds(min, Vector3(0, 0, 0));
    bounds.Encapsulate(max);
    return bounds;
}

// delta is a move that has not been made yet; zero asks about the current position. The answer is
// only as fresh as the last UpdateBounds.
Vector2 ScrollRect::CalculateOffset(Vector2 delta)
{
    return InternalCalculateOffset(viewArea, contentArea, m_Horizontal, m_Vertical, MovementType(m_MovementType),
                                   delta);
}

// Returns the shift that makes the content cover the view again after moving by delta, or zero
// where it already does. With a view from 0 to 100 and content from -150 to 150, a delta of 170
// puts the left edge at 20, so the x offset is -20. A disabled axis keeps an offset of zero.
Vector2 ScrollRect::InternalCalculateOffset(const Bounds& view, const Bounds& content, bool horizontal, bool vertical,
                                            MovementType movementType, Vector2 delta)
{
    Vector2 offset(0, 0);
    if (movementType == MovementType::Unbounded)
        return offset;
    const Vector2 cmin = Plus(Flat(content.get_min()), delta);
    const Vector2 cmax = Plus(Flat(content.get_max()), delta);
    const Vector3 vmin = view.get_min();
    const Vector3 vmax = view.get_max();
    if (horizontal)
    {
        // Padded content is at least as large as the view, so a gap can open on one side at a time
        // and one correction per axis is enough. The left edge is tested first here, the top edge
        // first for y.
        if (cmin.x > vmin.x)
            offset.x = vmin.x - cmin.x;
        else if (cmax.x < vmax.x)
            offset.x = vmax.x - cmax.x;
    }
    if (vertical)
    {
        if (cmax.y < vmax.y)
            offset.y = vmax.y - cmax.y;
        else if (cmin.y > vmin.y)
            offset.y = vmin.y - cmin.y;
    }
    return offset;
}

// Resistance grows with the pull: in a view of 100, an overstretch of 30 yields about 14.2 and one
// of 300 about 62.3. The result approaches the view size without reaching it and keeps the sign of
// the input.
float ScrollRect::RubberDelta(float overStretching, float viewSize)
{
    return (1.0f - 1.0f / (std::fabs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize *
           Mathf::Sign(overStretching);
}

// The scrollbars.

void ScrollRect::set_viewport(RectTransform* value)
{
    m_Viewport = value;
    SetDirtyCaching();
}

void ScrollRect::set_horizontalScrollbar(Scrollbar* value)
{
    // The old bar has to be unhooked before the field is overwritten, otherwise it would go on
    // moving this content with no reference left to detach it.
    HookScrollbar(m_HorizontalScrollbar, "SetHorizontalNormalizedPosition", false);
    m_HorizontalScrollbar = value;
    HookScrollbar(m_HorizontalScrollbar, "SetHorizontalNormalizedPosition", true);
    // The cached rect, height and resize flag come from the bar, so they must be computed again,
    // not just laid out again.
    SetDirtyCaching();
}

void ScrollRect::set_verticalScrollbar(Scrollbar* value)
{
    HookScrollbar(m_VerticalScrollbar, "SetVerticalNormalizedPosition", false);
    m_VerticalScrollbar = value;
    HookScrollbar(m_VerticalScrollbar, "SetVerticalNormalizedPosition", true);
    SetDirtyCaching();
}

void ScrollRect::set_horizontalScrollbarVisibility(ScrollbarVisibility value)
{
    // The resize flag computed in UpdateCachedData depends on this setting, which is why the
    // caching variant follows.
    m_HorizontalScrollbarVisibility = int32_t(value);
    SetDirtyCaching();
}

void ScrollRect::set_verticalScrollbarVisibility(ScrollbarVisibility value)
{
    m_VerticalScrollbarVisibility = int32_t(value);
    SetDirtyCaching();
}

void ScrollRect::set_horizontalScrollbarSpacing(float value)
{
    // The spacing is read afresh during layout and no cached value depends on it, so a plain
    // layout mark is enough.
    m_HorizontalScrollbarSpacing = value;
    SetDirty();
}

void ScrollRect::set_verticalScrollbarSpacing(float value)
{
    m_VerticalScrollbarSpacing = value;
    SetDirty();
}

// Outside play mode the answer is always yes, so the bars stay visible and take up their space
// while editing. The margin of 0.01 keeps rounding from showing a bar for content that just fits.
bool ScrollRect::get_hScrollingNeeded()
{
    if (!Application::get_isPlaying())
        return true;
    return contentArea.get_size().x > viewArea.get_size().x + 0.01f;
}

bool ScrollRect::get_vScrollingNeeded()
{
    if (!Application::get_isPlaying())
        return true;
    return contentArea.get_size().y > viewArea.get_size().y + 0.01f;
}

void ScrollRect::SetDirty()
{
    if (IsActive())
        LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

// Besides the layout mark, this queues the object itself for a rebuild, whose prelayout stage runs
// UpdateCachedData. SetDirty alone would lay out with the old cached values.
void ScrollRect::SetDirtyCaching()
{
    if (!IsActive())
        return;
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(corvid::FromObject<ICanvasElement>(this));
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

// Collects what the layout methods need about the bars. Resizing is allowed only if the view and
// the existing bars are direct children, because their sizes are set through anchors relative to
// the parent. If the object itself serves as the view it is not its own child, so it never resizes
// itself.
void ScrollRect::UpdateCachedData()
{
    Transform* own = get_transform();
    hBarRect = EventSystems::Alive(m_HorizontalScrollbar) ? m_HorizontalScrollbar->GetComponentOfType<RectTransform>()
                                                          : nullptr;
    vBarRect =
        EventSystems::Alive(m_VerticalScrollbar) ? m_VerticalScrollbar->GetComponentOfType<RectTransform>() : nullptr;
    const bool viewIsChild = get_viewRect()->get_parent() == own;
    // A missing bar passes the test, so a scroll rect with a single bar can still resize its view.
    const bool hBarIsChild = !hBarRect || hBarRect->get_parent() == own;
    const bool vBarIsChild = !vBarRect || vBarRect->get_parent() == own;
    const bool allAreChildren = viewIsChild && hBarIsChild && vBarIsChild;
    hBarResizesView = allAreChildren && hBarRect &&
                      m_HorizontalScrollbarVisibility == int32_t(ScrollbarVisibility::WhenScrollableResizeView);
    vBarResizesView = allAreChildren && vBarRect &&
                      m_VerticalScrollbarVisibility == int32_t(ScrollbarVisibility::WhenScrollableResizeView);
    hBarHeight = hBarRect ? hBarRect->get_rect().height : 0.0f;
    vBarWidth = vBarRect ? vBarRect->get_rect().width : 0.0f;
}

// The handle size is the visible share of the content, reduced by any overstretch: a view of 100
// over content of 400 gives 0.25, and with an offset of 20 it is 80 / 400 = 0.2. Content without
// extent gives a full handle instead of a division by zero.
void ScrollRect::UpdateScrollbars(Vector2 offset)
{
    if (EventSystems::Alive(m_HorizontalScrollbar))
    {
        const float width = contentArea.get_size().x;
        m_HorizontalScrollbar->set_size(
            width > 0 ? Mathf::Clamp01((viewArea.get_size().x - std::fabs(offset.x)) / width) : 1.0f);
        m_HorizontalScrollbar->Set(get_horizontalNormalizedPosition(), true);
    }
    if (EventSystems::Alive(m_VerticalScrollbar))
    {
        const float height = contentArea.get_size().y;
        m_VerticalScrollbar->set_size(
            height > 0 ? Mathf::Clamp01((viewArea.get_size().y - std::fabs(offset.y)) / height) : 1.0f);
        m_VerticalScrollbar->Set(get_verticalNormalizedPosition(), true);
    }
}

void ScrollRect::UpdateScrollbarVisibility()
{
    UpdateOneScrollbarVisibility(get_vScrollingNeeded(), m_Vertical, m_VerticalScrollbarVisibility,
                                 m_VerticalScrollbar);
    UpdateOneScrollbarVisibility(get_hScrollingNeeded(), m_Horizontal, m_HorizontalScrollbarVisibility,
                                 m_HorizontalScrollbar);
}

// ByAxis shows the bar whenever its axis is enabled, even if everything fits; the other modes show
// it only while the content exceeds the view.
void ScrollRect::UpdateOneScrollbarVisibility(bool needed, bool axisEnabled, int32_t visibility, Scrollbar* bar)
{
    if (!EventSystems::Alive(bar))
        return;
    const bool wanted = visibility == int32_t(ScrollbarVisibility::ByAxis) ? axisEnabled : needed;
    GameObject* go = bar->get_gameObject();
    // This runs each LateUpdate, so the object is switched only when its state really differs.
    if (go->get_activeSelf() != wanted)
        go->SetActive(wanted);
}

// Unlike UpdateBounds, this leaves small content unpadded, so layout compares the content's true
// size with the view. UpdateBounds must run again before offsets are calculated; Rebuild does so
// after layout.
void ScrollRect::RecomputeAreasForLayout()
{
    viewArea = BoxOf(get_viewRect()->get_rect());
    contentArea = GetBounds();
}

// Gives the view the full area first, then takes away room for each bar that proves necessary.
// Every step measures again, because a narrower view can change the content's size and with it the
// need for the other bar.
void ScrollRect::SetLayoutHorizontal()
{
    // Releases the claims of the previous pass. SetLayoutVertical adds those for the bars later
    // without clearing, so the horizontal pass has to come first.
    drivenTracker.Clear();
    RectTransform* view = get_viewRect();
    if (hBarResizesView || vBarResizesView)
    {
        drivenTracker.Add(this, view, kViewDriven);
        view->set_anchorMin(Vector2(0, 0));
        view->set_anchorMax(Vector2(1, 1));
        view->set_sizeDelta(Vector2(0, 0));
        view->set_anchoredPosition(Vector2(0, 0));
        // The content's size may depend on the view's, so it is laid out anew before it is
        // measured.
        LayoutRebuilder::ForceRebuildLayoutImmediate(m_Content);
        RecomputeAreasForLayout();
    }
    if (vBarResizesView && get_vScrollingNeeded())
    {
        // The view is stretched between its parent's edges, so a negative size delta makes it
        // smaller: a bar 20 wide with a spacing of -3 takes 17 units.
        view->set_sizeDelta(Vector2(-(vBarWidth + m_VerticalScrollbarSpacing), view->get_sizeDelta().y));
        LayoutRebuilder::ForceRebuildLayoutImmediate(m_Content);
        RecomputeAreasForLayout();
    }
    if (hBarResizesView && get_hScrollingNeeded())
    {
        view->set_sizeDelta(Vector2(view->get_sizeDelta().x, -(hBarHeight + m_HorizontalScrollbarSpacing)));
        RecomputeAreasForLayout();
    }
    // The horizontal bar may have taken the height that made everything fit. Content 95 high fits
    // a view of 100, but not the 80 left after a bar of 20. A zero x delta shows that no room was
    // made for the vertical bar yet, a negative y delta that the horizontal one did take some.
    if (vBarResizesView && get_vScrollingNeeded() && view->get_sizeDelta().x == 0.0f && view->get_sizeDelta().y < 0.0f)
        view->set_sizeDelta(Vector2(-(vBarWidth + m_VerticalScrollbarSpacing), view->get_sizeDelta().y));
}

// The bars are placed once the view has its final size, since their lengths depend on which bars
// are needed.
void ScrollRect::SetLayoutVertical()
{
    UpdateScrollbarLayout();
    RecomputeAreasForLayout();
}

// Stretches each bar along its side and shortens it where the other bar is shown, so the two do
// not overlap in the corner. Each block therefore tests the other bar's resize flag. The position
// and thickness across the bar's direction are kept.
void ScrollRect::UpdateScrollbarLayout()
{
    if (vBarResizesView && EventSystems::Alive(m_HorizontalScrollbar) && hBarRect)
    {
        drivenTracker.Add(this, hBarRect, kHorizontalBarDriven);
        const float y = hBarRect->get_anchorMin().y;
        hBarRect->set_anchorMin(Vector2(0, y));
        hBarRect->set_anchorMax(Vector2(1, hBarRect->get_anchorMax().y));
        hBarRect->set_anchoredPosition(Vector2(0, hBarRect->get_anchoredPosition().y));
        const float height = hBarRect->get_sizeDelta().y;
        // If the vertical bar is not needed, the horizontal one runs the full width.
        hBarRect->set_sizeDelta(get_vScrollingNeeded() ? Vector2(-(vBarWidth + m_VerticalScrollbarSpacing), height)
                                                       : Vector2(0, height));
    }
    if (hBarResizesView && EventSystems::Alive(m_VerticalScrollbar) && vBarRect)
    {
        drivenTracker.Add(this, vBarRect, kVerticalBarDriven);
        const float x = vBarRect->get_anchorMin().x;
        vBarRect->set_anchorMin(Vector2(x, 0));
        vBarRect->set_anchorMax(Vector2(vBarRect->get_anchorMax().x, 1));
        vBarRect->set_anchoredPosition(Vector2(vBarRect->get_anchoredPosition().x, 0));
        const float width = vBarRect->get_sizeDelta().x;
        vBarRect->set_sizeDelta(get_hScrollingNeeded() ? Vector2(width, -(hBarHeight + m_HorizontalScrollbarSpacing))
                                                       : Vector2(width, 0));
    }
}

bool RegisterScrollRects(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI";
    using T = ScrollRect;
    // The names are the script-side contract: HookScrollbar finds SetHorizontalNormalizedPosition
    // and SetVerticalNormalizedPosition by these strings, so renaming them here breaks the
    // scrollbar link without a compile error.
    bool ok = CORVID_CLASS(image, ScrollRect, ns, "ScrollRect")
                  .Parent<EventSystems::UIBehaviour>()
                  .AttributeRecord(RequireComponent::On(ClassOf<RectTransform>::Get()))
                  .Attribute(ClassOf<ExecuteInEditMode>::Get())
                  .Attribute(ClassOf<DisallowMultipleComponent>::Get())
                  .Implements(ClassOf<EventSystems::IInitializePotentialDragHandler>::Get())
                  .Implements(ClassOf<EventSystems::IBeginDragHandler>::Get())
                  .Implements(ClassOf<EventSystems::IDragHandler>::Get())
                  .Implements(ClassOf<EventSystems::IEndDragHandler>::Get())
                  .Implements(ClassOf<EventSystems::IScrollHandler>::Get())
                  .Implements(ClassOf<ICanvasElement>::Get())
                  .Implements(ClassOf<ILayoutElement>::Get())
                  .Implements(ClassOf<ILayoutGroup>::Get())
                  .Field("m_Content", &T::m_Content, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_Horizontal", &T::m_Horizontal, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_Vertical", &T::m_Vertical, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_MovementType", &T::m_MovementType, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_Elasticity", &T::m_Elasticity, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_Inertia", &T::m_Inertia, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_DecelerationRate", &T::m_DecelerationRate, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_ScrollSensitivity", &T::m_ScrollSensitivity, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_Viewport", &T::m_Viewport, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_HorizontalScrollbar", &T::m_HorizontalScrollbar, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_VerticalScrollbar", &T::m_VerticalScrollbar, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_HorizontalScrollbarVisibility", &T::m_HorizontalScrollbarVisibility, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_VerticalScrollbarVisibility", &T::m_VerticalScrollbarVisibility, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_HorizontalScrollbarSpacing", &T::m_HorizontalScrollbarSpacing, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_VerticalScrollbarSpacing", &T::m_VerticalScrollbarSpacing, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_OnValueChanged", &T::m_OnValueChanged, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("dragStartCursor", &T::dragStartCursor, kFieldPrivate)
                  .Field("dragStartContentPos", &T::dragStartContentPos, kFieldPrivate)
                  .Field("viewRectCache", &T::viewRectCache, kFieldPrivate)
                  .Field("contentArea", &T::contentArea, kFieldPrivate)
                  .Field("viewArea", &T::viewArea, kFieldPrivate)
                  .Field("scrollVelocity", &T::scrollVelocity, kFieldPrivate)
                  .Field("isDragging", &T::isDragging, kFieldPrivate)
                  .Field("lastContentPos", &T::lastContentPos, kFieldPrivate)
                  .Field("lastContentArea", &T::lastContentArea, kFieldPrivate)
                  .Field("lastViewArea", &T::lastViewArea, kFieldPrivate)
                  .Field("layoutBuiltSinceEnable", &T::layoutBuiltSinceEnable, kFieldPrivate)
                  .Field("hBarResizesView", &T::hBarResizesView, kFieldPrivate)
                  .Field("vBarResizesView", &T::vBarResizesView, kFieldPrivate)
                  .Field("hBarHeight", &T::hBarHeight, kFieldPrivate)
                  .Field("vBarWidth", &T::vBarWidth, kFieldPrivate)
                  .Field("ownRectCache", &T::ownRectCache, kFieldPrivate)
                  .Field("hBarRect", &T::hBarRect, kFieldPrivate)
                  .Field("vBarRect", &T::vBarRect, kFieldPrivate)
                  .Field("drivenTracker", &T::drivenTracker, kFieldPrivate)
                  .Field("cornerBuffer", &T::cornerBuffer, kFieldPrivate)
                  .Constructor<&T::Construct>()
                  .Method<&T::get_content>("get_content")
                  .Method<&T::set_content>("set_content")
                  .Method<&T::get_horizontal>("get_horizontal")
                  .Method<&T::set_horizontal>("set_horizontal")
                  .Method<&T::get_vertical>("get_vertical")
                  .Method<&T::set_vertical>("set_vertical")
                  .Method<&T::get_movementType>("get_movementType")
                  .Method<&T::set_movementType>("set_movementType")
                  .Method<&T::get_elasticity>("get_elasticity")
                  .Method<&T::set_elasticity>("set_elasticity")
                  .Method<&T::get_inertia>("get_inertia")
                  .Method<&T::set_inertia>("set_inertia")
                  .Method<&T::get_decelerationRate>("get_decelerationRate")
                  .Method<&T::set_decelerationRate>("set_decelerationRate")
                  .Method<&T::get_scrollSensitivity>("get_scrollSensitivity")
                  .Method<&T::set_scrollSensitivity>("set_scrollSensitivity")
                  .Method<&T::get_velocity>("get_velocity")
                  .Method<&T::set_velocity>("set_velocity")
                  .Method<&T::get_viewport>("get_viewport")
                  .Method<&T::set_viewport>("set_viewport")
                  .Method<&T::get_horizontalScrollbar>("get_horizontalScrollbar")
                  .Method<&T::set_horizontalScrollbar>("set_horizontalScrollbar")
                  .Method<&T::get_verticalScrollbar>("get_verticalScrollbar")
                  .Method<&T::set_verticalScrollbar>("set_verticalScrollbar")
                  .Method<&T::get_horizontalScrollbarSpacing>("get_horizontalScrollbarSpacing")
                  .Method<&T::set_horizontalScrollbarSpacing>("set_horizontalScrollbarSpacing")
                  .Method<&T::get_verticalScrollbarSpacing>("get_verticalScrollbarSpacing")
                  .Method<&T::set_verticalScrollbarSpacing>("set_verticalScrollbarSpacing")
                  .Method<&T::get_onValueChanged>("get_onValueChanged")
                  .Method<&T::set_onValueChanged>("set_onValueChanged")
                  .Method<&T::get_viewRect>("get_viewRect")
                  .Method<&T::get_rectTransform>("get_rectTransform")
                  .Method<&T::get_normalizedPosition>("get_normalizedPosition")
                  .Method<&T::set_normalizedPosition>("set_normalizedPosition")
                  .Method<&T::get_horizontalNormalizedPosition>("get_horizontalNormalizedPosition")
                  .Method<&T::set_horizontalNormalizedPosition>("set_horizontalNormalizedPosition")
                  .Method<&T::get_verticalNormalizedPosition>("get_verticalNormalizedPosition")
                  .Method<&T::set_verticalNormalizedPosition>("set_verticalNormalizedPosition")
                  .Method<&T::SetHorizontalNormalizedPosition>("SetHorizontalNormalizedPosition")
                  .Method<&T::SetVerticalNormalizedPosition>("SetVerticalNormalizedPosition")
                  .Method<&T::Rebuild>("Rebuild", kMethodVirtual)
                  .Method<&T::LayoutComplete>("LayoutComplete", kMethodVirtual)
                  .Method<&T::GraphicUpdateComplete>("GraphicUpdateComplete", kMethodVirtual)
                  .Method<&T::StopMovement>("StopMovement", kMethodVirtual)
                  .Method<&T::OnScroll>("OnScroll", kMethodVirtual)
                  .Method<&T::OnInitializePotentialDrag>("OnInitializePotentialDrag", kMethodVirtual)
                  .Method<&T::OnBeginDrag>("OnBeginDrag", kMethodVirtual)
                  .Method<&T::OnEndDrag>("OnEndDrag", kMethodVirtual)
                  .Method<&T::OnDrag>("OnDrag", kMethodVirtual)
                  .Method<&T::SetContentAnchoredPosition>("SetContentAnchoredPosition", kMethodVirtual)
                  .Method<&T::LateUpdate>("LateUpdate", kMethodVirtual)
                  .Method<&T::SetNormalizedPosition>("SetNormalizedPosition", kMethodVirtual)
                  .Method<&T::CalculateLayoutInputHorizontal>("CalculateLayoutInputHorizontal", kMethodVirtual)
                  .Method<&T::CalculateLayoutInputVertical>("CalculateLayoutInputVertical", kMethodVirtual)
                  .Method<&T::get_minWidth>("get_minWidth", kMethodVirtual)
                  .Method<&T::get_preferredWidth>("get_preferredWidth", kMethodVirtual)
                  .Method<&T::get_flexibleWidth>("get_flexibleWidth", kMethodVirtual)
                  .Method<&T::get_minHeight>("get_minHeight", kMethodVirtual)
                  .Method<&T::get_preferredHeight>("get_preferredHeight", kMethodVirtual)
                  .Method<&T::get_flexibleHeight>("get_flexibleHeight", kMethodVirtual)
                  .Method<&T::get_layoutPriority>("get_layoutPriority", kMethodVirtual)
                  .Method<&T::SetLayoutHorizontal>("SetLayoutHorizontal", kMethodVirtual)
                  .Method<&T::SetLayoutVertical>("SetLayoutVertical", kMethodVirtual)
                  .Register() != nullptr;
    // The nested types follow the outer class because they refer to it as their container. Once a
    // registration fails, the remaining ones are skipped.
    ok = ok && CORVID_CLASS(image, ScrollRect::MovementType, "", "MovementType")
                       .NestedIn(ClassOf<ScrollRect>::Get())
                       .EnumValue("Unbounded", ScrollRect::MovementType::Unbounded)
                       .EnumValue("RubberBand", ScrollRect::MovementType::RubberBand)
                       .EnumValue("Bounded", ScrollRect::MovementType::Bounded)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, ScrollRect::ScrollbarVisibility, "", "ScrollbarVisibility")
                       .NestedIn(ClassOf<ScrollRect>::Get())
                       .EnumValue("ByAxis", ScrollRect::ScrollbarVisibility::ByAxis)
                       .EnumValue("WhenScrollable", ScrollRect::ScrollbarVisibility::WhenScrollable)
                       .EnumValue("WhenScrollableResizeView", ScrollRect::ScrollbarVisibility::WhenScrollableResizeView)
                       .Register() != nullptr;
    // A concrete, serializable subclass of the generic event; its Vector2 argument is the
    // normalized position that LateUpdate passes to Invoke.
    ok = ok && CORVID_CLASS(image, ScrollRect::ScrollRectEvent, "", "ScrollRectEvent")
                       .Parent<Events::OrreryEvent1<Vector2>>()
                       .Flags(corvid::kTypeAttrSerializable)
                       .NestedIn(ClassOf<ScrollRect>::Get())
                       .Register() != nullptr;
    // The handler, canvas and layout tables are filled only when all the types were registered, so
    // a failed registration leaves no entries for this class in them.
    if (ok)
    {
        EventSystems::PublishEventHandler<EventSystems::IInitializePotentialDragHandler, ScrollRect>();
        EventSystems::PublishEventHandler<EventSystems::IBeginDragHandler, ScrollRect>();
        EventSystems::PublishEventHandler<EventSystems::IDragHandler, ScrollRect>();
        EventSystems::PublishEventHandler<EventSystems::IEndDragHandler, ScrollRect>();
        EventSystems::PublishEventHandler<EventSystems::IScrollHandler, ScrollRect>();
        CanvasElementTable::Add(ClassOf<ScrollRect>::Get(), CanvasElementOperationsOf<ScrollRect>());
        LayoutTables::AddElement(ClassOf<ScrollRect>::Get(), LayoutElementOperationsOf<ScrollRect>());
        LayoutTables::AddController(ClassOf<ScrollRect>::Get(),
                                    LayoutControllerOperationsOf<ScrollRect, true, false>());
    }
    return ok;
}
} // namespace OrreryEngine::UI
