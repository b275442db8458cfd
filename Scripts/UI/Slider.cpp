/*
 * Implements a control that maps a number in a range to the anchors of a fill and a handle
 * rectangle, and maps pointer drags and directional moves back to the number. Set is the central
 * step for changes: it clamps, stops if nothing changed, redraws and then raises the event.
 * UpdateVisuals works from the parent rectangles cached by UpdateCachedReferences, so the cache
 * must be refreshed before drawing whenever a rectangle is replaced. Animation writes the stored
 * value directly, so that path recovers the previous position from the visuals to decide whether
 * to raise the event. Registration at the end publishes the class, its nested types and its event
 * handlers.
 */
#include "Scripts/UI/Slider.h"

#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/UI/UIClasses.h"
#include "Scripts/UI/ExecuteEvents.h"
#include "Scripts/UI/Image.h"
#include "corvid/ClassBuilder.h"

namespace OrreryEngine::UI
{
using EventSystems::Alive;

namespace
{
// Null gives false, the same answer as a plain Transform, so OwnRect has to test for null itself
// before treating false as a bad cast.
bool IsRectTransform(Transform* t)
{
    return t && corvid_class_is_subclass_of(const_cast<corvid::Class*>(t->klass),
                                            const_cast<corvid::Class*>(corvid::ClassOf<RectTransform>::Get()), 0);
}

// Returns a reference so that callers can assign through it, as UpdateVisuals does with the
// anchors. Axis 0 is x and any other value is y.
float& OnAxis(Vector2& v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}
float OnAxis(Rect r, int32_t axis)
{
    return axis == 0 ? r.width : r.height;
}

// The own transform as a rectangle; an invalid cast when it is not one.
RectTransform* OwnRect(Component* self)
{
    // A null transform passes through and comes back as null; only a transform of another class
    // raises. The static_cast below relies on that check.
    Transform* t = self->get_transform();
    if (t && !IsRectTransform(t))
        corvid::RaiseException("System", "InvalidCastException", "%s", "RectTransform");
    return static_cast<RectTransform*>(t);
}

constexpr DrivenTransformProperties kAnchors = DrivenTransformProperties(3840);
} // namespace

// Creates the event up front, after the base part has been constructed.
void Slider::Construct()
{
    Selectable::Construct();
    OnValueChanged();
}

// Creates the event on first use, so callers can invoke or subscribe without a null test. Later
// calls return the same object until the field is cleared or replaced.
Slider::SliderEvent* Slider::OnValueChanged()
{
    if (!m_OnValueChanged)
    {
        auto* event = static_cast<SliderEvent*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<SliderEvent>::Get())));
        if (!event)
            corvid::RaiseException("System", "OutOfMemoryException", "%s", "SliderEvent");
        // Constructed before it is stored, so the field never refers to an event whose Construct
        // has not finished.
        event->Construct();
        m_OnValueChanged = event;
    }
    return m_OnValueChanged;
}

void Slider::set_fillRect(RectTransform* value)
{
    if (m_FillRect == value)
        return;
    m_FillRect = value;
    // The cache comes first because UpdateVisuals decides what to draw from the cached parent.
    // This call may also reset m_FillRect to null when the new rectangle is dead or is the
    // slider's own.
    UpdateCachedReferences();
    UpdateVisuals();
}

void Slider::set_handleRect(RectTransform* value)
{
    if (m_HandleRect == value)
        return;
    m_HandleRect = value;
    UpdateCachedReferences();
    UpdateVisuals();
}

// Changes only where the value is drawn, not the value, so no event is raised. The layout of the
// rectangles stays as it is; SetDirection can flip that too.
void Slider::set_direction(Direction value)
{
    if (m_Direction == int32_t(value))
        return;
    m_Direction = int32_t(value);
    UpdateVisuals();
}

void Slider::set_minValue(float value)
{
    if (m_MinValue == value)
        return;
    m_MinValue = value;
    // Clamps the stored value to the new range and raises the event only if that moves it: with 5
    // in 0..10, raising the minimum to 6 stores 6 and reports it, while raising it to 2 keeps 5
    // silently.
    Set(m_Value, true);
    // Needed even when Set returned early, because the same value sits elsewhere in the new range:
    // 5 moves from 0.5 in 0..10 to 0.375 in 2..10.
    UpdateVisuals();
}

void Slider::set_maxValue(float value)
{
    if (m_MaxValue == value)
        return;
    m_MaxValue = value;
    Set(m_Value, true);
    UpdateVisuals();
}

void Slider::set_wholeNumbers(bool value)
{
    if (m_WholeNumbers == value)
        return;
    m_WholeNumbers = value;
    // Switching on rounds the stored value and reports the change, so 2.25 becomes 2. Switching
    // off leaves the value alone, since the fraction was already dropped.
    Set(m_Value, true);
    UpdateVisuals();
}

// Rounds on reading too, because m_Value can be written without passing through ClampValue, for
// instance by animation or loading.
float Slider::get_value()
{
    return m_WholeNumbers ? Mathf::Round(m_Value) : m_Value;
}

// The position of the value in the range from 0 to 1: 3 in 0..10 gives 0.3. Limits that are
// approximately equal give 0, since a range without length has no position to compute.
float Slider::get_normalizedValue()
{
    if (Mathf::Approximately(m_MinValue, m_MaxValue))
        return 0.0f;
    return Mathf::InverseLerp(m_MinValue, m_MaxValue, get_value());
}

void Slider::set_normalizedValue(float value)
{
    set_value(Mathf::Lerp(m_MinValue, m_MaxValue, value));
}

float Slider::ClampValue(float input)
{
    float clamped = Mathf::Clamp(input, m_MinValue, m_MaxValue);
    return m_WholeNumbers ? Mathf::Round(clamped) : clamped;
}

void Slider::Set(float input, bool sendCallback)
{
    // Compared after clamping, so pushing further past a limit is no change: at 10 in 0..10, an
    // input of 12 clamps to 10 and neither redraws nor raises the event.
    const float next = ClampValue(input);
    if (m_Value == next)
        return;
    m_Value = next;
    // The visuals and m_Value are both up to date before listeners run, so a listener that reads
    // the slider, or sets it again, starts from a consistent state.
    UpdateVisuals();
    if (sendCallback)
    {
        UISystemProfilerApi::AddMarker(corvid::NewString("Slider.value"), this);
        OnValueChanged()->Invoke(next);
    }
}

void Slider::UpdateCachedReferences()
{
    // The slider's own rectangle is refused as fill or handle: driving its anchors would move and
    // resize the slider itself. Such a reference, like a dead one, is cleared below together with
    // what was cached from it.
    RectTransform* own = OwnRect(this);
    if (Alive(m_FillRect) && m_FillRect != own)
    {
        fillTransformRef = m_FillRect;
        fillImageRef = m_FillRect->GetComponentOfType<Image>();
        Transform* parent = fillTransformRef->get_parent();
        if (parent)
            fillParentRect = parent->GetComponentOfType<RectTransform>();
    }
    else
    {
        m_FillRect = nullptr;
        fillParentRect = nullptr;
        fillImageRef = nullptr;
    }
    if (Alive(m_HandleRect) && m_HandleRect != own)
    {
        handleTransformRef = m_HandleRect;
        Transform* parent = handleTransformRef->get_parent();
        if (parent)
            handleParentRect = parent->GetComponentOfType<RectTransform>();
    }
    else
    {
        m_HandleRect = nullptr;
        handleParentRect = nullptr;
    }
}

void Slider::UpdateVisuals()
{
    // Drops the earlier records first, so rectangles no longer in use are released and repeated
    // calls do not pile up entries.
    drivenTracker.Clear();
    const float n = get_normalizedValue();
    const int32_t axis = GetAxis();
    if (Alive(fillParentRect))
    {
        drivenTracker.Add(this, m_FillRect, kAnchors);
        Vector2 anchorMin(0, 0);
        Vector2 anchorMax(1, 1);
        // For n = 0.3 on axis 0 a filled image keeps anchors 0..1 and takes a fill amount of 0.3.
        // Otherwise the anchors span 0..0.3, or 0.7..1 when reversed. The other axis stays fully
        // stretched in every case.
        if (Alive(fillImageRef) && fillImageRef->get_type() == Image::Filled)
            fillImageRef->set_fillAmount(n);
        else if (IsReversed())
            OnAxis(anchorMin, axis) = 1.0f - n;
        else
            OnAxis(anchorMax, axis) = n;
        m_FillRect->set_anchorMin(anchorMin);
        m_FillRect->set_anchorMax(anchorMax);
    }
    if (Alive(handleParentRect))
    {
        drivenTracker.Add(this, m_HandleRect, kAnchors);
        Vector2 anchorMin(0, 0);
        Vector2 anchorMax(1, 1);
        // Both anchors get the same coordinate along the axis, so the handle follows a point and
        // keeps its own size there, while it stretches across the other axis. For n = 0.3 that
        // point is 0.3, or 0.7 when reversed.
        OnAxis(anchorMin, axis) = OnAxis(anchorMax, axis) = IsReversed() ? 1.0f - n : n;
        m_HandleRect->set_anchorMin(anchorMin);
        m_HandleRect->set_anchorMax(anchorMax);
    }
}

void Slider::OnEnable()
{
    Selectable::OnEnable();
    UpdateCachedReferences();
    // The loaded value may lie outside the range, so it is clamped here, but without the callback:
    // enabling a slider is not reported as a change. Set skips drawing when the value already
    // fits, hence the separate UpdateVisuals.
    Set(m_Value, false);
    UpdateVisuals();
}

void Slider::OnDisable()
{
    // Releases the driven anchors, so an inactive slider no longer claims them. OnEnable records
    // them again through UpdateVisuals.
    drivenTracker.Clear();
    Selectable::OnDisable();
}

void Slider::OnRectTransformDimensionsChange()
{
    Selectable::OnRectTransformDimensionsChange();
    // Skipped while inactive, because UpdateVisuals would record the driven anchors again after
    // OnDisable had released them.
    if (IsActive())
        UpdateVisuals();
}

// Animation has already overwritten m_Value, so the previous value is gone and Set could not
// notice a change. The last drawn position stands in for it: a fill anchor still at 0.3 while the
// value is now 5 in 0..10 means 0.3 became 0.5, and the event is raised with 5.
void Slider::OnDidApplyAnimationProperties()
{
    m_Value = ClampValue(m_Value);
    const int32_t axis = GetAxis();
    // The fallback when neither rectangle is available. It is taken from the new value, so the
    // comparison at the end finds no difference and no event is raised.
    float old = get_normalizedValue();
    if (Alive(fillParentRect))
    {
        if (Alive(fillImageRef) && fillImageRef->get_type() == Image::Filled)
            old = fillImageRef->get_fillAmount();
        else
        {
            Vector2 min = m_FillRect->get_anchorMin();
            Vector2 max = m_FillRect->get_anchorMax();
            old = IsReversed() ? 1.0f - OnAxis(min, axis) : OnAxis(max, axis);
        }
    }
    else if (Alive(handleParentRect))
    {
        Vector2 min = m_HandleRect->get_anchorMin();
        old = IsReversed() ? 1.0f - OnAxis(min, axis) : OnAxis(min, axis);
    }
    // Must come after the old position has been read, since it overwrites the anchors and fill
    // amount that hold it.
    UpdateVisuals();
    if (old != get_normalizedValue())
    {
        UISystemProfilerApi::AddMarker(corvid::NewString("Slider.value"), this);
        OnValueChanged()->Invoke(m_Value);
    }
}

// The shared gate for pressing and dragging. It is asked again on each drag event, so a slider
// disabled in the middle of a drag stops following the pointer.
bool Slider::MayDrag(EventSystems::PointerEventData* eventData)
{
    return IsActive() && IsInteractable() &&
           eventData->get_button() == EventSystems::PointerEventData::InputButton::Left;
}

void Slider::UpdateDrag(EventSystems::PointerEventData* eventData, Camera* camera)
{
    // The handle's parent is preferred as the track, with the fill's parent as the substitute for
    // a slider without a handle.
    RectTransform* area = handleParentRect ? handleParentRect : fillParentRect;
    const int32_t axis = GetAxis();
    if (!Alive(area))
        return;
    const Rect rect = area->get_rect();
    const float length = OnAxis(rect, axis);
    // Stops before the division below when the track has no length. Written as a negation so that
    // a NaN length is rejected as well.
    if (!(length > 0.0f))
        return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(area, eventData->get_position(), camera, local))
        return;
    // The local point is measured from the pivot, while rect.x and rect.y locate the corner, so
    // subtracting them measures from that corner. On a track 200 wide with rect.x = -100, a local
    // x of 20 becomes 120, and with no grab offset t is 0.6. In 0..10 that gives 6, or 4 when
    // reversed.
    local.x -= rect.x;
    local.y -= rect.y;
    Vector2 grabbed(local.x - grabOffset.x, local.y - grabOffset.y);
    const float t = Mathf::Clamp01(OnAxis(grabbed, axis) / length);
    set_normalizedValue(IsReversed() ? 1.0f - t : t);
}

void Slider::OnPointerDown(EventSystems::PointerEventData* eventData)
{
    if (!MayDrag(eventData))
        return;
    Selectable::OnPointerDown(eventData);
    // Cleared on every accepted press, so an offset from an earlier grab cannot shift a press on
    // the bare track.
    grabOffset = Vector2(0, 0);
    // A press on the handle only remembers where it was grabbed and leaves the value alone;
    // UpdateDrag later subtracts that offset, so the handle does not jump to the pointer. A press
    // elsewhere goes straight to UpdateDrag and moves the value there.
    if (Alive(handleParentRect) && RectTransformUtility::RectangleContainsScreenPoint(
                                       m_HandleRect, eventData->get_position(), eventData->get_enterEventCamera()))
    {
        Vector2 local;
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect, eventData->get_position(),
                                                                     eventData->get_pressEventCamera(), local))
            grabOffset = local;
        return;
    }
    UpdateDrag(eventData, eventData->get_pressEventCamera());
}

void Slider::OnDrag(EventSystems::PointerEventData* eventData)
{
    if (!MayDrag(eventData))
        return;
    UpdateDrag(eventData, eventData->get_pressEventCamera());
}

void Slider::OnInitializePotentialDrag(EventSystems::PointerEventData* eventData)
{
    // Lets the drag begin without waiting for the pointer to travel the threshold distance, so
    // small adjustments are possible.
    eventData->set_useDragThreshold(false);
}

void Slider::OnMove(EventSystems::AxisEventData* eventData)
{
    if (!IsActive() || !IsInteractable())
    {
        Selectable::OnMove(eventData);
        return;
    }
    const bool alongX = GetAxis() == 0;
    const bool reversed = IsReversed();
    // A move along the slider's axis changes the value only if no neighbour is found that way;
    // otherwise, and for moves across the axis, the base class navigates. Reversal swaps the sign:
    // from 3 with a step of 1, Left gives 2, or 4 when reversed. Set clamps at the ends, so a move
    // past a limit does nothing.
    switch (eventData->get_moveDir())
    {
    case EventSystems::MoveDirection::Left:
        if (alongX && !FindSelectableOnLeft())
            Set(reversed ? get_value() + get_stepSize() : get_value() - get_stepSize(), true);
        else
            Selectable::OnMove(eventData);
        break;
    case EventSystems::MoveDirection::Up:
        if (!alongX && !FindSelectableOnUp())
            Set(reversed ? get_value() - get_stepSize() : get_value() + get_stepSize(), true);
        else
            Selectable::OnMove(eventData);
        break;
    case EventSystems::MoveDirection::Right:
        if (alongX && !FindSelectableOnRight())
            Set(reversed ? get_value() - get_stepSize() : get_value() + get_stepSize(), true);
        else
            Selectable::OnMove(eventData);
        break;
    case EventSystems::MoveDirection::Down:
        if (!alongX && !FindSelectableOnDown())
            Set(reversed ? get_value() + get_stepSize() : get_value() - get_stepSize(), true);
        else
            Selectable::OnMove(eventData);
        break;
    default:
        break;
    }
}

// In AllDirections mode the slider claims its own axis by reporting no neighbour there, which is
// what lets OnMove change the value. In other modes the base search decides, so an assigned
// neighbour takes precedence over a value change. The three searches below follow the same rule.
Selectable* Slider::FindSelectableOnLeft()
{
    if (m_Navigation.m_Mode == Navigation::Mode::AllDirections && GetAxis() == 0)
        return nullptr;
    return Selectable::FindSelectableOnLeft();
}

Selectable* Slider::FindSelectableOnRight()
{
    if (m_Navigation.m_Mode == Navigation::Mode::AllDirections && GetAxis() == 0)
        return nullptr;
    return Selectable::FindSelectableOnRight();
}

Selectable* Slider::FindSelectableOnUp()
{
    if (m_Navigation.m_Mode == Navigation::Mode::AllDirections && GetAxis() == 1)
        return nullptr;
    return Selectable::FindSelectableOnUp();
}

Selectable* Slider::FindSelectableOnDown()
{
    if (m_Navigation.m_Mode == Navigation::Mode::AllDirections && GetAxis() == 1)
        return nullptr;
    return Selectable::FindSelectableOnDown();
}

void Slider::SetDirection(Direction direction, bool includeRectLayouts)
{
    // Read before set_direction, which overwrites the field they depend on; the flips below need
    // the old and new states to compare.
    const int32_t oldAxis = GetAxis();
    const bool oldReverse = IsReversed();
    set_direction(direction);
    if (!includeRectLayouts)
        return;
    RectTransform* own = OwnRect(this);
    // Axes are swapped first, then the layout is mirrored along the new axis. Going from forward
    // on axis 0 to reversed on axis 1 does both; reversing on the same axis does only the
    // mirroring.
    if (GetAxis() != oldAxis)
        RectTransformUtility::FlipLayoutAxes(own, true, true);
    if (IsReversed() != oldReverse)
        RectTransformUtility::FlipLayoutOnAxis(own, GetAxis(), true, true);
}

bool RegisterSliders(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI";
    using T = Slider;
    // The settings and the event are marked SerializeField; the cached references, grab offset and
    // tracker are not, as they are rebuilt while running. The one-argument SetValue is published
    // under the name "Set".
    bool ok = CORVID_CLASS(image, Slider, ns, "Slider")
                  .Parent<Selectable>()
                  .AttributeRecord(RequireComponent::On(ClassOf<RectTransform>::Get()))
                  .Implements(ClassOf<EventSystems::IDragHandler>::Get())
                  .Implements(ClassOf<EventSystems::IInitializePotentialDragHandler>::Get())
                  .Implements(ClassOf<ICanvasElement>::Get())
                  .Field("m_FillRect", &T::m_FillRect, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_HandleRect", &T::m_HandleRect, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_Direction", &T::m_Direction, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_MinValue", &T::m_MinValue, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_MaxValue", &T::m_MaxValue, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_WholeNumbers", &T::m_WholeNumbers, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_Value", &T::m_Value, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_OnValueChanged", &T::m_OnValueChanged, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("fillImageRef", &T::fillImageRef, kFieldPrivate)
                  .Field("fillTransformRef", &T::fillTransformRef, kFieldPrivate)
                  .Field("fillParentRect", &T::fillParentRect, kFieldPrivate)
                  .Field("handleTransformRef", &T::handleTransformRef, kFieldPrivate)
                  .Field("handleParentRect", &T::handleParentRect, kFieldPrivate)
                  .Field("grabOffset", &T::grabOffset, kFieldPrivate)
                  .Field("drivenTracker", &T::drivenTracker, kFieldPrivate)
                  .Constructor<&T::Construct>()
                  .Method<&T::get_fillRect>("get_fillRect")
                  .Method<&T::set_fillRect>("set_fillRect")
                  .Method<&T::get_handleRect>("get_handleRect")
                  .Method<&T::set_handleRect>("set_handleRect")
                  .Method<&T::get_minValue>("get_minValue")
                  .Method<&T::set_minValue>("set_minValue")
                  .Method<&T::get_maxValue>("get_maxValue")
                  .Method<&T::set_maxValue>("set_maxValue")
                  .Method<&T::get_wholeNumbers>("get_wholeNumbers")
                  .Method<&T::set_wholeNumbers>("set_wholeNumbers")
                  .Method<&T::get_value>("get_value", kMethodVirtual)
                  .Method<&T::set_value>("set_value", kMethodVirtual)
                  .Method<&T::get_normalizedValue>("get_normalizedValue")
                  .Method<&T::set_normalizedValue>("set_normalizedValue")
                  .Method<&T::get_stepSize>("get_stepSize")
                  .Method<&T::SetValue>("Set")
                  .Method<&T::get_direction>("get_direction")
                  .Method<&T::set_direction>("set_direction")
                  .Method<&T::SetDirection>("SetDirection")
                  .Method<&T::OnDrag>("OnDrag", kMethodVirtual)
                  .Method<&T::OnInitializePotentialDrag>("OnInitializePotentialDrag", kMethodVirtual)
                  .Method<&T::Rebuild>("Rebuild", kMethodVirtual)
                  .Method<&T::LayoutComplete>("LayoutComplete", kMethodVirtual)
                  .Method<&T::GraphicUpdateComplete>("GraphicUpdateComplete", kMethodVirtual)
                  .Register() != nullptr;
    // Nested types name Slider as their owner, so they are registered after it. The chained ok
    // skips the remaining registrations once one has failed.
    ok = ok && CORVID_CLASS(image, Slider::Direction, "", "Direction")
                       .NestedIn(ClassOf<Slider>::Get())
                       .EnumValue("GrowsRight", Slider::Direction::GrowsRight)
                       .EnumValue("GrowsLeft", Slider::Direction::GrowsLeft)
                       .EnumValue("GrowsUp", Slider::Direction::GrowsUp)
                       .EnumValue("GrowsDown", Slider::Direction::GrowsDown)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Slider::Axis, "", "Axis")
                       .NestedIn(ClassOf<Slider>::Get())
                       .EnumValue("AlongX", Slider::Axis::AlongX)
                       .EnumValue("AlongY", Slider::Axis::AlongY)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Slider::SliderEvent, "", "SliderEvent")
                       .Parent<Events::FloatEvent>()
                       .Flags(corvid::kTypeAttrSerializable)
                       .NestedIn(ClassOf<Slider>::Get())
                       .Register() != nullptr;
    // Handlers are published only when all the classes above registered. Pointer-down and move are
    // published for Slider as well, although the Implements calls above do not name them, because
    // it overrides both.
    if (ok)
    {
        EventSystems::PublishEventHandler<EventSystems::IDragHandler, Slider>();
        EventSystems::PublishEventHandler<EventSystems::IInitializePotentialDragHandler, Slider>();
        EventSystems::PublishEventHandler<EventSystems::IPointerDownHandler, Slider>();
        EventSystems::PublishEventHandler<EventSystems::IMoveHandler, Slider>();
        CanvasElementTable::Add(ClassOf<Slider>::Get(), CanvasElementOperationsOf<Slider>());
    }
    return ok;
}
} // namespace OrreryEngine::UI
