/*
 * Shows a value between 0 and 1 as the position of a handle inside its parent, and turns drags,
 * presses beside the handle and directional moves back into values. Input handlers compute a
 * candidate and pass it to Set, which limits and stores it, redraws the handle and then tells
 * listeners. Drawing and dragging depend on handleContainer, so UpdateCachedReferences has to run
 * before UpdateVisuals whenever the handle may have changed. Presses start a coroutine that runs
 * until repeatWhilePressed is cleared by a drag or a release. The last function registers the
 * class, its nested types and its event handlers with the runtime.
 */
#include "Scripts/UI/Scrollbar.h"

#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/UI/UIClasses.h"
#include "Scripts/UI/ExecuteEvents.h"
#include "corvid/ClassBuilder.h"

namespace OrreryEngine::UI
{
using EventSystems::Alive;

namespace
{
// Returns a reference, so the same call can read a component or be assigned to. Axis 0 is x and
// any other number is y.
float& AlongAxis(Vector2& v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}

constexpr DrivenTransformProperties kHandleAnchors = DrivenTransformProperties(3840);
} // namespace

void Scrollbar::Construct()
{
    Selectable::Construct();
    OnValueChanged();
}

// Creates the event on first use, so callers can chain Invoke without a null test. A failed
// allocation raises an exception, and the field is set only after Construct has run, so it never
// holds a half-built event.
Scrollbar::ScrollEvent* Scrollbar::OnValueChanged()
{
    if (!m_OnValueChanged)
    {
        auto* event = static_cast<ScrollEvent*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<ScrollEvent>::Get())));
        if (!event)
            corvid::RaiseException("System", "OutOfMemoryException", "%s", "ScrollEvent");
        event->Construct();
        m_OnValueChanged = event;
    }
    return m_OnValueChanged;
}

// The container is looked up before drawing because UpdateVisuals relies on it. With a null handle
// the lookup leaves no container, and UpdateVisuals then just releases the old handle. Passing the
// same handle again returns early, so a handle moved to another parent is not noticed here;
// OnEnable repeats the lookup.
void Scrollbar::set_handleRect(RectTransform* value)
{
    if (m_HandleRect == value)
        return;
    m_HandleRect = value;
    UpdateCachedReferences();
    UpdateVisuals();
}

// Redraws the handle along the new direction but leaves the bar's own rectangle as it is.
// SetDirection is the call that can flip that too.
void Scrollbar::set_direction(Direction value)
{
    if (m_Direction == int32_t(value))
        return;
    m_Direction = int32_t(value);
    UpdateVisuals();
}

// Rounds to the nearest step on reading, while m_Value keeps the unrounded number. With 5 steps,
// 0.3 becomes Round(0.3 * 4) / 4 = 0.25. A count of 0 or 1 means no stepping, which also keeps the
// divisor from being zero.
float Scrollbar::get_value()
{
    if (m_NumberOfSteps > 1)
        return Mathf::Round(m_Value * float(m_NumberOfSteps - 1)) / float(m_NumberOfSteps - 1);
    return m_Value;
}

void Scrollbar::set_size(float value)
{
    // Limited before the comparison, so asking for 1.5 when the size is already 1 changes nothing.
    // A new size redraws the handle but sends no value event.
    const float limited = Mathf::Clamp01(value);
    if (m_Size == limited)
        return;
    m_Size = limited;
    UpdateVisuals();
}

void Scrollbar::set_numberOfSteps(int32_t value)
{
    if (m_NumberOfSteps == value)
        return;
    m_NumberOfSteps = value;
    // Passes the stored value through Set again so that it is compared with its rounding under the
    // new count. Going from no steps to 5 with 0.3 stored, listeners receive 0.25.
    Set(m_Value, true);
    // Set returns without drawing when it sees no change, yet the handle may still have to move.
    // Going from 5 steps to none with 0.3 stored, the handle shifts from 0.25 to 0.3 only through
    // this call.
    UpdateVisuals();
}

void Scrollbar::Set(float input, bool sendCallback)
{
    const float old = m_Value;
    // Stored before the comparison, because get_value steps whatever m_Value holds. The raw input
    // stays stored even on the early return: with 5 steps and 0.25 stored, Set(0.3) keeps 0.3 but
    // reads back 0.25, so nothing is drawn or sent.
    m_Value = Mathf::Clamp01(input);
    // The raw old value against the stepped new one.
    if (old == get_value())
        return;
    // Drawn before the callback, so a listener finds the handle already in its new place.
    UpdateVisuals();
    if (sendCallback)
    {
        UISystemProfilerApi::AddMarker(corvid::NewString("Scrollbar.value"), this);
        OnValueChanged()->Invoke(get_value());
    }
}

void Scrollbar::UpdateCachedReferences()
{
    // Cleared first so that each early exit leaves no container, which drawing and dragging take
    // as the sign to do nothing.
    handleContainer = nullptr;
    if (!Alive(m_HandleRect))
        return;
    Transform* parent = m_HandleRect->get_parent();
    if (parent)
        handleContainer = parent->GetComponentOfType<RectTransform>();
}

// Places the handle by its anchors, as fractions of the container. With value 0.25 and size 0.2,
// movement is 0.25 * 0.8 = 0.2, so the handle spans 0.2 to 0.4, or 0.6 to 0.8 when reversed. On
// the other axis it keeps the full 0 to 1.
void Scrollbar::UpdateVisuals()
{
    // Cleared before the container test, so a handle that has lost its container is no longer held
    // as driven.
    drivenTracker.Clear();
    if (!Alive(handleContainer))
        return;
    drivenTracker.Add(this, m_HandleRect, kHandleAnchors);
    Vector2 anchorMin(0, 0);
    Vector2 anchorMax(1, 1);
    const int32_t axis = GetAxis();
    // Scaled by the free part of the track, so a value of 1 puts the handle's far edge exactly on
    // the end and not beyond it.
    const float movement = get_value() * (1.0f - m_Size);
    if (IsReversed())
    {
        AlongAxis(anchorMin, axis) = 1.0f - movement - m_Size;
        AlongAxis(anchorMax, axis) = 1.0f - movement;
    }
    else
    {
        AlongAxis(anchorMin, axis) = movement;
        AlongAxis(anchorMax, axis) = movement + m_Size;
    }
    m_HandleRect->set_anchorMin(anchorMin);
    m_HandleRect->set_anchorMax(anchorMax);
}

// The container is found first, then the loaded value is limited without notifying listeners,
// since enabling is not a user change. The last call is needed because Set skips drawing for an
// unchanged value, and it also takes back the anchors that OnDisable released.
void Scrollbar::OnEnable()
{
    Selectable::OnEnable();
    UpdateCachedReferences();
    Set(m_Value, false);
    UpdateVisuals();
}

void Scrollbar::OnDisable()
{
    drivenTracker.Clear();
    Selectable::OnDisable();
}

void Scrollbar::OnRectTransformDimensionsChange()
{
    Selectable::OnRectTransformDimensionsChange();
    // Without this test, a resize arriving while the bar is inactive would mark the handle as
    // driven again after OnDisable had released it.
    if (IsActive())
        UpdateVisuals();
}

bool Scrollbar::MayDrag(EventSystems::PointerEventData* eventData)
{
    return IsActive() && IsInteractable() &&
           eventData->get_button() == EventSystems::PointerEventData::InputButton::Left;
}

void Scrollbar::OnInitializePotentialDrag(EventSystems::PointerEventData* eventData)
{
    // Without a threshold, the handle follows the pointer from the start and does not wait for it
    // to travel a minimum distance.
    eventData->set_useDragThreshold(false);
}

void Scrollbar::OnBeginDrag(EventSystems::PointerEventData* eventData)
{
    // Done ahead of the checks, so paging stops once a drag begins even if that drag is then
    // refused.
    repeatWhilePressed = false;
    if (!MayDrag(eventData) || !Alive(handleContainer))
        return;
    // Stays zero when the press was outside the handle, which makes the drag centre the handle on
    // the pointer. Otherwise the distance from the handle's centre is kept, so the handle does not
    // jump under the pointer when grabbed off centre.
    grabOffset = Vector2(0, 0);
    Vector2 local;
    if (RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, eventData->get_position(),
                                                           eventData->get_enterEventCamera()) &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect, eventData->get_position(),
                                                                 eventData->get_pressEventCamera(), local))
    {
        const Vector2 centre = m_HandleRect->get_rect().get_center();
        grabOffset = Vector2(local.x - centre.x, local.y - centre.y);
    }
}

void Scrollbar::OnDrag(EventSystems::PointerEventData* eventData)
{
    if (MayDrag(eventData) && Alive(handleContainer))
        UpdateDrag(eventData);
}

void Scrollbar::UpdateDrag(EventSystems::PointerEventData* eventData)
{
    if (eventData->get_button() != EventSystems::PointerEventData::InputButton::Left || !Alive(handleContainer))
        return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(handleContainer, eventData->get_position(),
                                                                  eventData->get_pressEventCamera(), local))
        return;
    const Rect container = handleContainer->get_rect();
    const Rect handle = m_HandleRect->get_rect();
    const Vector2 sizeDelta = m_HandleRect->get_sizeDelta();
    // Gives the distance from the container's lower corner to the start of the handle's anchored
    // span. Handle size minus sizeDelta is the part that comes from the anchors, and half of it
    // leads from centre to edge. With a container from -100 to 100, size 0.2 and a zero sizeDelta,
    // a pointer at 0 gives 0 + 100 - 20 = 80.
    Vector2 corner(local.x - grabOffset.x - container.x - (handle.width - sizeDelta.x) * 0.5f,
                   local.y - grabOffset.y - container.y - (handle.height - sizeDelta.y) * 0.5f);
    const int32_t axis = GetAxis();
    const float track = axis == 0 ? container.width : container.height;
    // The distance the handle can travel. It is zero when the handle fills the track or the
    // container has no length, and returning then avoids dividing by zero. For a track of 200 and
    // size 0.2 it is 160, so a corner at 80 means a value of 0.5.
    const float remaining = track * (1.0f - m_Size);
    if (remaining <= 0.0f)
        return;
    const float along = AlongAxis(corner, axis) / remaining;
    // A pointer beyond the track gives a fraction below 0 or above 1, which Set limits.
    Set(IsReversed() ? 1.0f - along : along, true);
}

// Moves the value by one handle length per pass while the pointer is outside the handle, reading
// the event's position afresh each time. Once the handle lies under the pointer the value rests,
// but the loop goes on, so paging resumes if the pointer leaves the handle while still pressed.
corvid::IEnumerator* Scrollbar::ClickRepeat(EventSystems::PointerEventData* eventData)
{
    while (repeatWhilePressed)
    {
        Vector2 local;
        if (!RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, eventData->get_position(),
                                                                eventData->get_enterEventCamera()) &&
            RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect, eventData->get_position(),
                                                                     eventData->get_pressEventCamera(), local))
        {
            // The handle's own space (origin at its pivot), whatever the direction.
            if (AlongAxis(local, GetAxis()) < 0.0f)
                Set(get_value() - m_Size, true);
            else
                Set(get_value() + m_Size, true);
        }
        // Hands control back until the end of the frame; without it the loop would never let the
        // release that ends it be processed.
        co_yield NewWaitForEndOfFrame();
    }
}

void Scrollbar::OnPointerDown(EventSystems::PointerEventData* eventData)
{
    if (!MayDrag(eventData))
        return;
    Selectable::OnPointerDown(eventData);
    // Must be set before the coroutine starts, because its loop tests the flag first and would
    // otherwise end at once.
    repeatWhilePressed = true;
    repeatRoutine = StartCoroutine(ClickRepeat(eventData));
}

void Scrollbar::OnPointerUp(EventSystems::PointerEventData* eventData)
{
    Selectable::OnPointerUp(eventData);
    // Not guarded by MayDrag, so a bar that was disabled or made non-interactable during the press
    // still stops paging.
    repeatWhilePressed = false;
}

// A move along the bar changes the value only if there is no neighbour to select on that side;
// otherwise the base class handles it. Reversed bars swap the sign, since their value grows toward
// the lower end of the axis: moving left raises the value and the handle still goes left.
void Scrollbar::OnMove(EventSystems::AxisEventData* eventData)
{
    if (!IsActive() || !IsInteractable())
    {
        Selectable::OnMove(eventData);
        return;
    }
    const bool alongX = GetAxis() == 0;
    const bool reversed = IsReversed();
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
    // Other directions are dropped without reaching the base class.
    default:
        break;
    }
}

// In the AllDirections mode, reports no neighbour along the bar's own axis. OnMove takes that null
// as leave to change the value, so the bar stays adjustable even with other controls beside it.
// The other three finders apply the same rule to their side.
Selectable* Scrollbar::FindSelectableOnLeft()
{
    if (m_Navigation.m_Mode == Navigation::Mode::AllDirections && GetAxis() == 0)
        return nullptr;
    return Selectable::FindSelectableOnLeft();
}

Selectable* Scrollbar::FindSelectableOnRight()
{
    if (m_Navigation.m_Mode == Navigation::Mode::AllDirections && GetAxis() == 0)
        return nullptr;
    return Selectable::FindSelectableOnRight();
}

Selectable* Scrollbar::FindSelectableOnUp()
{
    if (m_Navigation.m_Mode == Navigation::Mode::AllDirections && GetAxis() == 1)
        return nullptr;
    return Selectable::FindSelectableOnUp();
}

Selectable* Scrollbar::FindSelectableOnDown()
{
    if (m_Navigation.m_Mode == Navigation::Mode::AllDirections && GetAxis() == 1)
        return nullptr;
    return Selectable::FindSelectableOnDown();
}

void Scrollbar::SetDirection(Direction direction, bool includeRectLayouts)
{
    // Both are read before set_direction overwrites the direction they are derived from.
    const int32_t oldAxis = GetAxis();
    const bool oldReverse = IsReversed();
    set_direction(direction);
    if (!includeRectLayouts)
        return;
    // The cast relies on the object having a RectTransform, which the RequireComponent record in
    // RegisterScrollbars asks for.
    auto* own = static_cast<RectTransform*>(get_transform());
    if (GetAxis() != oldAxis)
        RectTransformUtility::FlipLayoutAxes(own, true, true);
    // Runs after the axis swap and uses the new axis, so a change of both axis and sense mirrors
    // the rectangle along the direction it now has.
    if (IsReversed() != oldReverse)
        RectTransformUtility::FlipLayoutOnAxis(own, GetAxis(), true, true);
}

bool RegisterScrollbars(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI";
    using T = Scrollbar;
    // Each SerializeField belongs to the field named just before it, so keep the pairs together
    // when adding fields. The container, grab offset, tracker and coroutine state carry none;
    // OnEnable and the input handlers set them up again. SetValue is published under the name Set.
    bool ok = CORVID_CLASS(image, Scrollbar, ns, "Scrollbar")
                  .Parent<Selectable>()
                  .AttributeRecord(RequireComponent::On(ClassOf<RectTransform>::Get()))
                  .Implements(ClassOf<EventSystems::IBeginDragHandler>::Get())
                  .Implements(ClassOf<EventSystems::IDragHandler>::Get())
                  .Implements(ClassOf<EventSystems::IInitializePotentialDragHandler>::Get())
                  .Implements(ClassOf<ICanvasElement>::Get())
                  .Field("m_HandleRect", &T::m_HandleRect, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_Direction", &T::m_Direction, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_Value", &T::m_Value, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_Size", &T::m_Size, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_NumberOfSteps", &T::m_NumberOfSteps, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_OnValueChanged", &T::m_OnValueChanged, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("handleContainer", &T::handleContainer, kFieldPrivate)
                  .Field("grabOffset", &T::grabOffset, kFieldPrivate)
                  .Field("drivenTracker", &T::drivenTracker, kFieldPrivate)
                  .Field("repeatRoutine", &T::repeatRoutine, kFieldPrivate)
                  .Field("repeatWhilePressed", &T::repeatWhilePressed, kFieldPrivate)
                  .Constructor<&T::Construct>()
                  .Method<&T::get_handleRect>("get_handleRect")
                  .Method<&T::set_handleRect>("set_handleRect")
                  .Method<&T::get_direction>("get_direction")
                  .Method<&T::set_direction>("set_direction")
                  .Method<&T::get_value>("get_value")
                  .Method<&T::set_value>("set_value")
                  .Method<&T::get_size>("get_size")
                  .Method<&T::set_size>("set_size")
                  .Method<&T::get_numberOfSteps>("get_numberOfSteps")
                  .Method<&T::set_numberOfSteps>("set_numberOfSteps")
                  .Method<&T::get_stepSize>("get_stepSize")
                  .Method<&T::SetValue>("Set")
                  .Method<&T::SetDirection>("SetDirection")
                  .Method<&T::ClickRepeat>("ClickRepeat")
                  .Method<&T::OnBeginDrag>("OnBeginDrag", kMethodVirtual)
                  .Method<&T::OnDrag>("OnDrag", kMethodVirtual)
                  .Method<&T::OnInitializePotentialDrag>("OnInitializePotentialDrag", kMethodVirtual)
                  .Method<&T::Rebuild>("Rebuild", kMethodVirtual)
                  .Method<&T::LayoutComplete>("LayoutComplete", kMethodVirtual)
                  .Method<&T::GraphicUpdateComplete>("GraphicUpdateComplete", kMethodVirtual)
                  .Register() != nullptr;
    // The chained && stops at the first failure, so the nested types are registered only once
    // Scrollbar, which they name as their outer class, exists.
    ok = ok && CORVID_CLASS(image, Scrollbar::Direction, "", "Direction")
                       .NestedIn(ClassOf<Scrollbar>::Get())
                       .EnumValue("GrowsRight", Scrollbar::Direction::GrowsRight)
                       .EnumValue("GrowsLeft", Scrollbar::Direction::GrowsLeft)
                       .EnumValue("GrowsUp", Scrollbar::Direction::GrowsUp)
                       .EnumValue("GrowsDown", Scrollbar::Direction::GrowsDown)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Scrollbar::Axis, "", "Axis")
                       .NestedIn(ClassOf<Scrollbar>::Get())
                       .EnumValue("AlongX", Scrollbar::Axis::AlongX)
                       .EnumValue("AlongY", Scrollbar::Axis::AlongY)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Scrollbar::ScrollEvent, "", "ScrollEvent")
                       .Parent<Events::FloatEvent>()
                       .Flags(corvid::kTypeAttrSerializable)
                       .NestedIn(ClassOf<Scrollbar>::Get())
                       .Register() != nullptr;
    // Handlers and canvas operations are published only if every type above was registered, so
    // event dispatch is not pointed at a class whose setup failed.
    if (ok)
    {
        EventSystems::PublishEventHandler<EventSystems::IBeginDragHandler, Scrollbar>();
        EventSystems::PublishEventHandler<EventSystems::IDragHandler, Scrollbar>();
        EventSystems::PublishEventHandler<EventSystems::IInitializePotentialDragHandler, Scrollbar>();
        EventSystems::PublishEventHandler<EventSystems::IPointerDownHandler, Scrollbar>();
        EventSystems::PublishEventHandler<EventSystems::IPointerUpHandler, Scrollbar>();
        EventSystems::PublishEventHandler<EventSystems::IMoveHandler, Scrollbar>();
        CanvasElementTable::Add(ClassOf<Scrollbar>::Get(), CanvasElementOperationsOf<Scrollbar>());
    }
    return ok;
}
} // namespace OrreryEngine::UI
