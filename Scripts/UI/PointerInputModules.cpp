/*
 * Turns mouse, touch and axis input into UI events. Process() fills a PointerEventData for each
 * pointer, raycasts for the object under it and sends press, release, hover and drag events
 * through ExecuteEvents. PointerInputModule holds the shared steps and the pointer map keyed by
 * id; StandaloneInputModule adds navigation, mouse buttons and scrolling, and TouchInputModule
 * lets the left mouse button act as a finger where touch is unsupported. Press and drag state
 * lives in the PointerEventData between frames, so press handling runs before drag handling.
 * UpdateModule() records the two mouse positions that ShouldActivateModule() compares.
 */
#include "Scripts/UI/PointerInputModules.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/ExecuteEvents.h"
#include "corvid/ClassBuilder.h"

#include <string>

namespace OrreryEngine::EventSystems
{
namespace
{
using FramePressState = PointerEventData::FramePressState;
using InputButton = PointerEventData::InputButton;

// Allocates a T through the class the runtime holds for it, so T must be registered first (see
// RegisterPointerInputModules). Failure raises an exception instead of returning null, which is
// why callers use the result unchecked.
template <class T> T* NewPlain()
{
    T* object = static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
    if (!object)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "input module state");
    return object;
}
// While this is true the pointer has no usable position: GetMousePointerEventDataOf() parks it at
// (-1, -1), ProcessMove() hovers nothing and ProcessDrag() does nothing.
bool CursorLocked()
{
    return Cursor::get_lockState() == CursorLockMode(1);
}
} // namespace

// MouseButtonEventData, MouseState.
bool MouseButtonEventData::PressedThisFrame()
{
    // A button that went down and up within one frame answers true both here and in
    // ReleasedThisFrame(), so ProcessMousePress() runs the press and then the release for it.
    return pressState == FramePressState::Pressed || pressState == FramePressState::PressedAndReleased;
}

bool MouseButtonEventData::ReleasedThisFrame()
{
    return pressState == FramePressState::Released || pressState == FramePressState::PressedAndReleased;
}

// Use this rather than NewPlain<MouseState>() alone: the other methods go through m_Buttons
// without a null check, so the list has to exist before the first of them is called.
MouseState* MouseState::New()
{
    MouseState* state = NewPlain<MouseState>();
    state->m_Buttons = corvid::List<ButtonState*>::New();
    return state;
}

bool MouseState::AnyPressesThisFrame()
{
    for (int32_t i = 0; i < m_Buttons->Count(); ++i)
        if ((*m_Buttons)[i]->m_EventData->PressedThisFrame())
            return true;
    return false;
}

bool MouseState::AnyReleasesThisFrame()
{
    for (int32_t i = 0; i < m_Buttons->Count(); ++i)
        if ((*m_Buttons)[i]->m_EventData->ReleasedThisFrame())
            return true;
    return false;
}

// Linear search that adds an entry on a miss, so the result is never null and each button has at
// most one entry. The entry and its event data are kept and reused by later frames.
ButtonState* MouseState::GetButtonState(InputButton button)
{
    for (int32_t i = 0; i < m_Buttons->Count(); ++i)
        if ((*m_Buttons)[i]->m_Button == button)
            return (*m_Buttons)[i];
    // The event data is made together with the ButtonState because the AnyPresses and AnyReleases
    // loops dereference m_EventData on every entry of the list.
    ButtonState* state = NewPlain<ButtonState>();
    state->m_Button = button;
    state->m_EventData = NewPlain<MouseButtonEventData>();
    m_Buttons->Add(state);
    return state;
}

// Overwrites the button's existing event data in place, so a MouseButtonEventData held from an
// earlier frame shows the new frame's state.
void MouseState::SetButtonState(InputButton button, FramePressState stateForMouseButton, PointerEventData* data)
{
    MouseButtonEventData* eventData = GetButtonState(button)->m_EventData;
    eventData->pressState = stateForMouseButton;
    eventData->pointerData = data;
}

// PointerInputModule.
corvid::Dictionary<int32_t, PointerEventData*>* PointerInputModule::PointerData()
{
    // The map is made on first use. Go through this accessor rather than the field, which stays
    // null until then.
    if (!m_PointerDataById)
        m_PointerDataById = corvid::Dictionary<int32_t, PointerEventData*>::New();
    return m_PointerDataById;
}

MouseState* PointerInputModule::Snapshot()
{
    if (!m_MouseSnapshot)
        m_MouseSnapshot = MouseState::New();
    return m_MouseSnapshot;
}

// Returns true only when a new entry was made; an entry that was already there gives false with
// data set. On a miss with create false, data comes back null, and GetLastPointerEventData()
// relies on that.
bool PointerInputModule::GetPointerData(int32_t id, PointerEventData*& data, bool create)
{
    data = nullptr;
    if (PointerData()->TryGetValue(id, data) || !create)
        return false;
    data = PointerEventData::New(get_eventSystem());
    // The id stored in the data equals its key in the map. RemovePointerData() finds the entry by
    // this field, so changing it later would leave the entry behind.
    data->m_PointerId = id;
    PointerData()->Add(id, data);
    return true;
}

void PointerInputModule::RemovePointerData(PointerEventData* data)
{
    PointerData()->Remove(data->m_PointerId);
}

// Updates the pointer of one finger from this frame's touch and reports through pressed and
// released what PressAndReleaseTouch() should do. Both can be true at once, when a finger is first
// seen in a phase that already counts as released.
PointerEventData* PointerInputModule::GetTouchPointerEventData(Touch input, bool& pressed, bool& released)
{
    PointerEventData* data = nullptr;
    const bool created = GetPointerData(input.get_fingerId(), data, true);
    data->Reset();
    const int32_t phase = input.get_phase();
    // A finger without an entry counts as pressed whatever its phase, so a touch whose first phase
    // was not observed still gets its press events before any release.
    pressed = created || phase == 0;
    released = phase == 4 || phase == 3;
    // A new entry has no earlier position to measure from, so it starts at the touch itself.
    if (created)
        data->m_Position = input.get_position();
    // The delta must be taken before the position is overwritten. With the old position at (100,
    // 50) and the touch at (104, 47) it is (4, -3); on a press it is zero.
    data->m_Delta = pressed ? Vector2() : input.get_position() - data->m_Position;
    data->m_Position = input.get_position();
    data->m_Button = InputButton::Left;
    // Phase 4 releases the pointer but skips the raycast and stores a blank result, so the release
    // does not act on whatever lies under the finger.
    if (phase == 4)
        data->m_PointerCurrentRaycast = RaycastResult();
    else
    {
        corvid::List<RaycastResult>* results = RaycastResults();
        get_eventSystem()->RaycastAll(data, results);
        data->m_PointerCurrentRaycast = FindFirstRaycast(results);
        // The chosen hit has been stored in the pointer by now; the list is emptied so that these
        // hits do not stay in it after the call.
        results->Clear();
    }
    return data;
}

// Copies only where the pointer is and what it is over. Press, click and drag state is left alone,
// so the right and middle buttons keep their own presses and drags while sharing the left
// pointer's position.
void PointerInputModule::CopyFromTo(PointerEventData* from, PointerEventData* to)
{
    to->m_Position = from->m_Position;
    to->m_Delta = from->m_Delta;
    to->m_ScrollDelta = from->m_ScrollDelta;
    to->m_PointerCurrentRaycast = from->m_PointerCurrentRaycast;
    to->m_PointerEnter = from->m_PointerEnter;
}

// Reads both edges for this frame. Unchanged covers a held button as well as an idle one; code
// that needs to know whether a button is held has to ask GetMouseButton(), as FakeTouches() does.
FramePressState PointerInputModule::StateForMouseButton(int32_t buttonId)
{
    const bool pressed = get_input()->GetMouseButtonDown(buttonId);
    const bool released = get_input()->GetMouseButtonUp(buttonId);
    if (pressed && released)
        return FramePressState::PressedAndReleased;
    if (pressed)
        return FramePressState::Pressed;
    if (released)
        return FramePressState::Released;
    return FramePressState::Unchanged;
}

// Builds the mouse state for this frame: the left pointer is updated and raycast once, then its
// position and hit are copied to the right and middle pointers. The id has no effect, and the same
// MouseState object is returned on each call, so its contents last only until the next one.
MouseState* PointerInputModule::GetMousePointerEventDataOf(int32_t id)
{
    (void)id;
    PointerEventData* left = nullptr;
    const bool created = GetPointerData(MouseLeftPointerId, left, true);
    left->Reset();
    // Starting a new pointer at the current mouse position makes its first delta zero instead of a
    // jump from the default position.
    if (created)
        left->m_Position = get_input()->get_mousePosition();
    const Vector2 pos = get_input()->get_mousePosition();
    if (CursorLocked())
    {
        // With a locked cursor the pointer is put at (-1, -1) with no delta, before the raycast
        // below, so that raycast does not use the real mouse position.
        left->m_Position = Vector2(-1.0f, -1.0f);
        left->m_Delta = Vector2();
    }
    else
    {
        left->m_Delta = pos - left->m_Position;
        left->m_Position = pos;
    }
    left->m_ScrollDelta = get_input()->get_mouseScrollDelta();
    left->m_Button = InputButton::Left;
    corvid::List<RaycastResult>* results = RaycastResults();
    get_eventSystem()->RaycastAll(left, results);
    left->m_PointerCurrentRaycast = FindFirstRaycast(results);
    results->Clear();

    PointerEventData* right = nullptr;
    GetPointerData(MouseRightPointerId, right, true);
    // Has to follow the raycast above, since the hit is among the copied fields. The copy includes
    // m_PointerEnter, so hover is taken from the left pointer each frame. The button is set
    // afterwards for each copy.
    CopyFromTo(left, right);
    right->m_Button = InputButton::Right;
    PointerEventData* middle = nullptr;
    GetPointerData(MouseMiddlePointerId, middle, true);
    CopyFromTo(left, middle);
    middle->m_Button = InputButton::Middle;

    MouseState* snapshot = Snapshot();
    // The button numbers asked of the input are 0 for left, 1 for right and 2 for middle.
    snapshot->SetButtonState(InputButton::Left, StateForMouseButton(0), left);
    snapshot->SetButtonState(InputButton::Right, StateForMouseButton(1), right);
    snapshot->SetButtonState(InputButton::Middle, StateForMouseButton(2), middle);
    return snapshot;
}

// Looks up without creating, so the result is null for an id that has no entry, for example a
// finger whose touch has ended.
PointerEventData* PointerInputModule::GetLastPointerEventData(int32_t id)
{
    PointerEventData* data = nullptr;
    GetPointerData(id, data, false);
    return data;
}

// Compares squared lengths, which avoids a square root, and a distance equal to the threshold is
// enough. With a threshold of 10, a move of (6, 8) gives 36 + 64 = 100 and starts the drag, while
// (6, 7) gives 85 and does not.
bool PointerInputModule::ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold)
{
    if (!useDragThreshold)
        return true;
    const Vector2 moved = pressPos - currentPos;
    return Vector2::Dot(moved, moved) >= threshold * threshold;
}

// A locked cursor passes a null target, so the pointer counts as being over nothing even if the
// last raycast found an object.
void PointerInputModule::ProcessMove(PointerEventData* pointerEvent)
{
    GameObject* target = CursorLocked() ? nullptr : pointerEvent->m_PointerCurrentRaycast.m_GameObject;
    HandlePointerExitAndEnter(pointerEvent, target);
}

// Sends drag events to the object PressPointer() stored in m_PointerDrag. The first movement that
// reaches the threshold sends beginDrag and then drag in the same call; later calls send drag
// alone. Nothing is sent in a frame without movement, so a drag held still is silent.
void PointerInputModule::ProcessDrag(PointerEventData* pointerEvent)
{
    if (!pointerEvent->IsPointerMoving() || CursorLocked() || !Alive(pointerEvent->m_PointerDrag))
        return;
    if (!pointerEvent->m_Dragging)
    {
        const float threshold = float(get_eventSystem()->get_pixelDragThreshold());
        if (!ShouldStartDrag(pointerEvent->m_PressPosition, pointerEvent->m_Position, threshold,
                             pointerEvent->m_UseDragThreshold))
            return;
        ExecuteEvents::Execute(pointerEvent->m_PointerDrag, pointerEvent, ExecuteEvents::get_beginDragHandler());
        // Set after the event, so a beginDrag handler still sees m_Dragging as false. From here on
        // ReleasePointer() knows that it owes a drop and an endDrag.
        pointerEvent->m_Dragging = true;
    }
    // A drag by another object than the pressed one cancels the pending click.
    if (OrreryEngine::Object::op_Inequality(pointerEvent->m_PointerPress, pointerEvent->m_PointerDrag))
    {
        // The pressed object gets its pointerUp now, while m_PointerPress still names it. Clearing
        // the press and the click flag afterwards keeps ReleasePointer() from clicking it and lets
        // the release go to the drop branch. A button inside a scrolling list is the usual case:
        // dragging scrolls the list instead of clicking the button.
        ExecuteEvents::Execute(pointerEvent->m_PointerPress, pointerEvent, ExecuteEvents::get_pointerUpHandler());
        pointerEvent->m_EligibleForClick = false;
        pointerEvent->set_pointerPress(nullptr);
        pointerEvent->m_RawPointerPress = nullptr;
    }
    ExecuteEvents::Execute(pointerEvent->m_PointerDrag, pointerEvent, ExecuteEvents::get_dragHandler());
}

// Answers from the hover state of the last processed frame, without a new raycast. An unknown
// pointer id, or a hovered object that is no longer alive, gives false.
bool PointerInputModule::IsPointerOverGameObject(int32_t pointerId)
{
    PointerEventData* data = GetLastPointerEventData(pointerId);
    return data && Alive(data->m_PointerEnter);
}

void PointerInputModule::ClearSelection()
{
    BaseEventData* data = GetBaseEventData();
    // Each pointer leaves what it hovers before the map is emptied, because the entries hold the
    // record of which objects were entered. After Clear() the next input builds new entries.
    for (auto entry : *PointerData())
        HandlePointerExitAndEnter(entry.value, nullptr);
    PointerData()->Clear();
    get_eventSystem()->SetSelectedGameObject(nullptr, data);
}

// Drops the selection when the select handler found for the pressed object is not the object
// selected now. A press on empty space therefore deselects, and a press on the selected object
// keeps it. It never selects the new object; that is left to the handlers of the press.
void PointerInputModule::DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData* pointerEvent)
{
    GameObject* handler = ExecuteEvents::GetEventHandler<ISelectHandler>(currentOverGo);
    if (OrreryEngine::Object::op_Inequality(handler, get_eventSystem()->get_currentSelectedGameObject()))
        get_eventSystem()->SetSelectedGameObject(nullptr, pointerEvent);
}

// Lists the tracked pointers for debugging, in the map's own order, skipping entries without data.
corvid::String* PointerInputModule::ToString()
{
    std::string text = std::string("<b>Pointer Input Module of type: </b>") + klass->name + "\n";
    for (auto entry : *PointerData())
    {
        if (!entry.value)
            continue;
        text += "<B>Pointer:</b> " + std::to_string(entry.key) + "\n";
        text += std::string(corvid::ToUTF8(entry.value->ToString()).c_str()) + "\n";
    }
    return corvid::NewString(text.c_str());
}

// StandaloneInputModule.
void StandaloneInputModule::Construct()
{
    // The same four names appear as fallbacks in the Name() calls below, so a changed default has
    // to be changed in both places.
    m_HorizontalAxis = corvid::NewString("Horizontal");
    m_VerticalAxis = corvid::NewString("Vertical");
    m_SubmitButton = corvid::NewString("Submit");
    m_CancelButton = corvid::NewString("Cancel");
}

// The slot is a reference to the module's own field, so the fallback is stored there and later
// calls return the same string. Only a null slot is filled; a name that has been set is left
// alone.
corvid::String* StandaloneInputModule::Name(corvid::String*& slot, const char* fallback)
{
    // A module made without its constructor (added from native code) still reads the default axes.
    if (!slot)
        slot = corvid::NewString(fallback);
    return slot;
}

// The focus test applies to families 1, 2 and 3 alone. For another value, such as 0, this returns
// false even when the event system has no focus, and the module keeps running.
bool StandaloneInputModule::Unfocused()
{
    const int32_t family = SystemInfo::get_operatingSystemFamily();
    const bool ignoresWithoutFocus = family == 1 || family == 2 || family == 3;
    return ignoresWithoutFocus && !get_eventSystem()->get_isFocused();
}

// Records the mouse movement between two updates for ShouldActivateModule(). Without focus it ends
// a running drag instead and returns, leaving both recorded positions as they were.
void StandaloneInputModule::UpdateModule()
{
    if (Alive(get_eventSystem()) && Unfocused())
    {
        if (m_LastPointerEvent && Alive(m_LastPointerEvent->m_PointerDrag) && m_LastPointerEvent->m_Dragging)
            ExecuteEvents::Execute(m_LastPointerEvent->m_PointerDrag, m_LastPointerEvent,
                                   ExecuteEvents::get_endDragHandler());
        // Forgetting the pointer keeps the next unfocused update from sending endDrag again.
        m_LastPointerEvent = nullptr;
        return;
    }
    // The old position must be saved before the new one is read. The other way round both would be
    // equal and mouse movement could no longer activate the module.
    m_PreviousMousePosition = m_CurrentMousePosition;
    m_CurrentMousePosition = get_input()->get_mousePosition();
}

// Either kind of input device is enough, since Process() handles touches and the mouse. The force
// flag overrides the device test.
bool StandaloneInputModule::IsModuleSupported()
{
    return m_ForceModuleActive || get_input()->get_mousePresent() || get_input()->get_touchSupported();
}

// True when the base class agrees and there is a sign of use: the force flag, submit or cancel, an
// axis off zero, a moved mouse, a left press or a touch. The movement is the one recorded by
// UpdateModule(), and a change of any size counts. The |= chain does not stop early, so each input
// is queried on every call.
bool StandaloneInputModule::ShouldActivateModule()
{
    if (!BaseInputModule::ShouldActivateModule())
        return false;
    BaseInput* in = get_input();
    bool should = m_ForceModuleActive;
    should |= in->GetButtonDown(Name(m_SubmitButton, "Submit"));
    should |= in->GetButtonDown(Name(m_CancelButton, "Cancel"));
    should |= !Mathf::Approximately(in->GetAxisRaw(Name(m_HorizontalAxis, "Horizontal")), 0.0f);
    should |= !Mathf::Approximately(in->GetAxisRaw(Name(m_VerticalAxis, "Vertical")), 0.0f);
    const Vector2 moved = m_CurrentMousePosition - m_PreviousMousePosition;
    should |= Vector2::Dot(moved, moved) > 0.0f;
    should |= in->GetMouseButtonDown(0);
    should |= in->get_touchCount() > 0;
    return should;
}

void StandaloneInputModule::ActivateModule()
{
    if (Unfocused())
        return;
    // Setting both positions to the same value makes the recorded movement zero, so travel from
    // before the activation is not taken for fresh input.
    m_CurrentMousePosition = m_PreviousMousePosition = get_input()->get_mousePosition();
    GameObject* toSelect = get_eventSystem()->get_currentSelectedGameObject();
    // A live selection survives the activation; the event system's first selected object is used
    // only when there is none.
    if (!Alive(toSelect))
        toSelect = get_eventSystem()->get_firstSelectedGameObject();
    get_eventSystem()->SetSelectedGameObject(toSelect, GetBaseEventData());
}

// One frame of input, in order of priority. The selected object sees its update event first, and
// if it uses that, navigation is skipped, so for example a text field can keep the arrow keys to
// itself. Submit and cancel are tried only if no move event was used.
void StandaloneInputModule::Process()
{
    if (Unfocused())
        return;
    const bool used = SendUpdateEventToSelectedObject();
    if (get_eventSystem()->get_sendNavigationEvents() && !used)
    {
        if (!SendMoveEventToSelectedObject())
            SendSubmitEventToSelectedObject();
    }
    // Touches win over the mouse: as long as there is any touch, the mouse is not processed, which
    // keeps a finger that is also reported as a mouse from pressing twice.
    if (!ProcessTouchEvents() && get_input()->get_mousePresent())
        ProcessMouseEventOf(0);
}

// Returns whether the selected object used the event. Without a live selection nothing is sent and
// the result is false, so Process() goes on to navigation.
bool StandaloneInputModule::SendUpdateEventToSelectedObject()
{
    GameObject* selected = get_eventSystem()->get_currentSelectedGameObject();
    if (!Alive(selected))
        return false;
    BaseEventData* data = GetBaseEventData();
    ExecuteEvents::Execute(selected, data, ExecuteEvents::get_updateSelectedHandler());
    return data->get_used();
}

// Reads both axes and, in the frame an axis button goes down, raises that axis to full strength. A
// smoothed value of 0.3 becomes 1 and -0.2 becomes -1, so a short tap counts as a whole step;
// exactly 0 stays 0. Without a new press the raw value is returned.
Vector2 StandaloneInputModule::GetRawMoveVector()
{
    BaseInput* in = get_input();
    corvid::String* horizontal = Name(m_HorizontalAxis, "Horizontal");
    corvid::String* vertical = Name(m_VerticalAxis, "Vertical");
    Vector2 move(in->GetAxisRaw(horizontal), in->GetAxisRaw(vertical));
    if (in->GetButtonDown(horizontal))
    {
        if (move.x < 0.0f)
            move.x = -1.0f;
        if (move.x > 0.0f)
            move.x = 1.0f;
    }
    if (in->GetButtonDown(vertical))
    {
        if (move.y < 0.0f)
            move.y = -1.0f;
        if (move.y > 0.0f)
            move.y = 1.0f;
    }
    return move;
}

bool StandaloneInputModule::SendMoveEventToSelectedObject()
{
    const float time = Time::get_unscaledTime();
    const Vector2 move = GetRawMoveVector();
    if (Mathf::Approximately(move.x, 0.0f) && Mathf::Approximately(move.y, 0.0f))
    {
        // Returning to neutral ends the streak, so the next push counts as a first move again and
        // the long delay applies after it.
        m_MoveStreak = 0;
        return false;
    }
    BaseInput* in = get_input();
    // A fresh press of an axis button passes at once, whatever the timing, so fast tapping is not
    // held back by the repeat limits.
    bool allow =
        in->GetButtonDown(Name(m_HorizontalAxis, "Horizontal")) || in->GetButtonDown(Name(m_VerticalAxis, "Vertical"));
    // Directions less than 90 degrees apart count as the same. From (1, 0), a move of (1, 1) gives
    // 1 and is similar, while (0, 1) gives 0 and is a new direction.
    const bool similar = Vector2::Dot(move, m_LastMove) > 0.0f;
    if (!allow)
    {
        if (similar && m_MoveStreak == 1)
            allow = time > m_LastMoveTime + m_RepeatDelay;
        else
            allow = time > m_LastMoveTime + 1.0f / m_InputActionsPerSecond;
    }
    if (!allow)
        return false;
    AxisEventData* data = GetAxisEventData(move.x, move.y, 0.6f);
    if (data->m_MoveDir != MoveDirection::None)
    {
        ExecuteEvents::Execute(get_eventSystem()->get_currentSelectedGameObject(), data,
                               ExecuteEvents::get_moveHandler());
        // A new direction restarts the count, which the increment then brings to 1, so the long
        // repeat delay applies to it as well. Time and vector are stored only for moves that were
        // sent, so refused attempts do not push back the next repeat.
        if (!similar)
            m_MoveStreak = 0;
        ++m_MoveStreak;
        m_LastMoveTime = time;
        m_LastMove = move;
    }
    else
        m_MoveStreak = 0;
    // True only if a handler used the event; a move that was sent but not used still lets
    // Process() try submit and cancel.
    return data->get_used();
}

// Submit and cancel share one event data object, and both are sent if both buttons went down this
// frame. The selection is read again for each, so if the submit handler changes it, cancel goes to
// the object selected by then.
bool StandaloneInputModule::SendSubmitEventToSelectedObject()
{
    if (!Alive(get_eventSystem()->get_currentSelectedGameObject()))
        return false;
    BaseEventData* data = GetBaseEventData();
    BaseInput* in = get_input();
    if (in->GetButtonDown(Name(m_SubmitButton, "Submit")))
        ExecuteEvents::Execute(get_eventSystem()->get_currentSelectedGameObject(), data,
                               ExecuteEvents::get_submitHandler());
    if (in->GetButtonDown(Name(m_CancelButton, "Cancel")))
        ExecuteEvents::Execute(get_eventSystem()->get_currentSelectedGameObject(), data,
                               ExecuteEvents::get_cancelHandler());
    return data->get_used();
}

bool StandaloneInputModule::ProcessTouchEvents()
{
    return ProcessTouches(m_LastPointerEvent);
}

// Runs each touch through press, release, hover and drag. The reference is the calling module's
// own m_LastPointerEvent, which its UpdateModule() needs to end a drag when focus is lost. The
// result tells whether there are touches at all, not whether one was handled.
bool PointerInputModule::ProcessTouches(PointerEventData*& lastPointerEvent)
{
    BaseInput* in = get_input();
    for (int32_t i = 0; i < in->get_touchCount(); ++i)
    {
        const Touch touch = in->GetTouch(i);
        // Touches of type 1 are skipped, but they still count in the return value, so on their own
        // they keep StandaloneInputModule from processing the mouse.
        if (touch.get_type() == 1)
            continue;
        bool pressed = false, released = false;
        PointerEventData* pointer = GetTouchPointerEventData(touch, pressed, released);
        // The press comes before the move and drag steps because it sets m_PointerDrag and the
        // press position that ProcessDrag() works from.
        PressAndReleaseTouch(pointer, pressed, released, lastPointerEvent);
        if (!released)
        {
            ProcessMove(pointer);
            ProcessDrag(pointer);
        }
        else
            RemovePointerData(pointer);
    }
    return in->get_touchCount() > 0;
}

// Press is handled before release, so a touch that begins and ends in one frame still gives a full
// pointerDown, pointerUp and click sequence.
void PointerInputModule::PressAndReleaseTouch(PointerEventData* pointerEvent, bool pressed, bool released,
                                              PointerEventData*& lastPointerEvent)
{
    GameObject* currentOverGo = pointerEvent->m_PointerCurrentRaycast.m_GameObject;
    if (pressed)
    {
        PressPointer(pointerEvent, currentOverGo, true);
        lastPointerEvent = pointerEvent;
    }
    if (released)
    {
        ReleasePointer(pointerEvent, currentOverGo, true);
        lastPointerEvent = pointerEvent;
    }
}

// Starts a press for a finger or a mouse button: resets the drag state, updates the selection,
// sends pointerDown, counts clicks and picks the object that a later drag will go to. The touch
// flag decides only whether hover is updated here.
void PointerInputModule::PressPointer(PointerEventData* pointerEvent, GameObject* currentOverGo, bool touch)
{
    pointerEvent->m_EligibleForClick = true;
    pointerEvent->m_Delta = Vector2();
    pointerEvent->m_Dragging = false;
    // Turned back on for each press, so a handler of the potential-drag event below can switch it
    // off for this press alone before ProcessDrag() reads it.
    pointerEvent->m_UseDragThreshold = true;
    pointerEvent->m_PressPosition = pointerEvent->m_Position;
    pointerEvent->m_PointerPressRaycast = pointerEvent->m_PointerCurrentRaycast;
    DeselectIfSelectionChanged(currentOverGo, pointerEvent);
    // A finger hovers nothing before it lands, so its enter events are sent here, ahead of
    // pointerDown. The mouse gets them from ProcessMove() instead.
    if (touch && OrreryEngine::Object::op_Inequality(pointerEvent->m_PointerEnter, currentOverGo))
    {
        HandlePointerExitAndEnter(pointerEvent, currentOverGo);
        pointerEvent->m_PointerEnter = currentOverGo;
    }
    GameObject* newPressed =
        ExecuteEvents::ExecuteHierarchy(currentOverGo, pointerEvent, ExecuteEvents::get_pointerDownHandler());
    // When nothing handles pointerDown, the click handler becomes the pressed object, so an object
    // that implements only the click interface can still be clicked. newPressed may stay null if
    // there is neither.
    if (!Alive(newPressed))
        newPressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo);
    const float time = Time::get_unscaledTime();
    if (OrreryEngine::Object::op_Equality(newPressed, pointerEvent->m_LastPress))
    {
        // Counts quick repeats on the same object, timed from press to press, since m_ClickTime is
        // set on each press. Presses at 1.00, 1.20 and 1.60 s on a new object give counts of 1, 2
        // and 1, because the last gap of 0.4 s is too long. Unscaled time keeps this working while
        // the game is paused.
        if (time - pointerEvent->m_ClickTime < 0.3f)
            ++pointerEvent->m_ClickCount;
        else
            pointerEvent->m_ClickCount = 1;
    }
    else
        pointerEvent->m_ClickCount = 1;
    pointerEvent->set_pointerPress(newPressed);
    pointerEvent->m_RawPointerPress = currentOverGo;
    pointerEvent->m_ClickTime = time;
    // The drag target is looked up separately from the pressed object and may be a different one;
    // ProcessDrag() compares the two to cancel the click. It is told of a possible drag right
    // away, before there is any movement.
    pointerEvent->m_PointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(currentOverGo);
    if (Alive(pointerEvent->m_PointerDrag))
        ExecuteEvents::Execute(pointerEvent->m_PointerDrag, pointerEvent, ExecuteEvents::get_initializePotentialDrag());
}

// Ends a press in a fixed order: pointerUp, then click or drop, then endDrag. The fields are
// cleared only after the events that need them, so up and click handlers can still read the
// pressed object, and a drop handler can still read the dragged one.
void PointerInputModule::ReleasePointer(PointerEventData* pointerEvent, GameObject* currentOverGo, bool touch)
{
    ExecuteEvents::Execute(pointerEvent->m_PointerPress, pointerEvent, ExecuteEvents::get_pointerUpHandler());
    // A click needs the click handler under the pointer now to be the object that was pressed, so
    // sliding off before letting go cancels it. Otherwise a running drag ends as a drop on the
    // object under the pointer.
    GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo);
    if (OrreryEngine::Object::op_Equality(pointerEvent->m_PointerPress, clickHandler) &&
        pointerEvent->m_EligibleForClick)
        ExecuteEvents::Execute(pointerEvent->m_PointerPress, pointerEvent, ExecuteEvents::get_pointerClickHandler());
    else if (Alive(pointerEvent->m_PointerDrag) && pointerEvent->m_Dragging)
        ExecuteEvents::ExecuteHierarchy(currentOverGo, pointerEvent, ExecuteEvents::get_dropHandler());
    pointerEvent->m_EligibleForClick = false;
    pointerEvent->set_pointerPress(nullptr);
    pointerEvent->m_RawPointerPress = nullptr;
    // Sent after the drop and to the dragged object, not the one below it. m_Dragging and
    // m_PointerDrag have to stay set until here.
    if (Alive(pointerEvent->m_PointerDrag) && pointerEvent->m_Dragging)
        ExecuteEvents::Execute(pointerEvent->m_PointerDrag, pointerEvent, ExecuteEvents::get_endDragHandler());
    pointerEvent->m_Dragging = false;
    pointerEvent->m_PointerDrag = nullptr;
    // A lifted finger no longer hovers anything, so it only sends the exit and forgets the object.
    // The mouse stays on screen: if it is now over something other than the object it entered, it
    // leaves that one and enters the new one.
    if (touch)
    {
        ExecuteEvents::ExecuteHierarchy(pointerEvent->m_PointerEnter, pointerEvent,
                                        ExecuteEvents::get_pointerExitHandler());
        pointerEvent->m_PointerEnter = nullptr;
    }
    else if (OrreryEngine::Object::op_Inequality(currentOverGo, pointerEvent->m_PointerEnter))
    {
        HandlePointerExitAndEnter(pointerEvent, nullptr);
        HandlePointerExitAndEnter(pointerEvent, currentOverGo);
    }
}

// Ties the shared press and release steps to this module's m_LastPointerEvent, the pointer whose
// drag UpdateModule() ends when focus is lost.
void StandaloneInputModule::ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released)
{
    PressAndReleaseTouch(pointerEvent, pressed, released, m_LastPointerEvent);
}

// The mouse form of PressAndReleaseTouch(): the same order of press before release, but with the
// touch flag off, so hover is left to ProcessMove() and survives the release.
void StandaloneInputModule::ProcessMousePress(MouseButtonEventData* data)
{
    PointerEventData* pointerEvent = data->pointerData;
    GameObject* currentOverGo = pointerEvent->m_PointerCurrentRaycast.m_GameObject;
    if (data->PressedThisFrame())
    {
        PressPointer(pointerEvent, currentOverGo, false);
        m_LastPointerEvent = pointerEvent;
    }
    if (data->ReleasedThisFrame())
    {
        ReleasePointer(pointerEvent, currentOverGo, false);
        m_LastPointerEvent = pointerEvent;
    }
}

// Processes left, right and middle in turn, each with its own press and drag state. Only the left
// pointer goes through ProcessMove(), as the three share one position; the others receive its
// hover state by copy in the next frame.
void StandaloneInputModule::ProcessMouseEventOf(int32_t id)
{
    MouseState* mouse = GetMousePointerEventDataOf(id);
    MouseButtonEventData* left = mouse->GetButtonState(InputButton::Left)->m_EventData;
    // Stored before any event goes out, so handlers that ask for the focused object get this
    // frame's raycast result, which may be null.
    m_CurrentFocused = left->pointerData->m_PointerCurrentRaycast.m_GameObject;
    ProcessMousePress(left);
    ProcessMove(left->pointerData);
    ProcessDrag(left->pointerData);
    MouseButtonEventData* right = mouse->GetButtonState(InputButton::Right)->m_EventData;
    ProcessMousePress(right);
    ProcessDrag(right->pointerData);
    MouseButtonEventData* middle = mouse->GetButtonState(InputButton::Middle)->m_EventData;
    ProcessMousePress(middle);
    ProcessDrag(middle->pointerData);
    const Vector2 scroll = left->pointerData->m_ScrollDelta;
    // Scrolling is sent only when the wheel moved. The handler is searched from the object under
    // the left pointer, whose data carries the scroll delta.
    if (!Mathf::Approximately(Vector2::Dot(scroll, scroll), 0.0f))
    {
        GameObject* target =
            ExecuteEvents::GetEventHandler<IScrollHandler>(left->pointerData->m_PointerCurrentRaycast.m_GameObject);
        ExecuteEvents::ExecuteHierarchy(target, left->pointerData, ExecuteEvents::get_scrollHandler());
    }
}

// TouchInputModule.
bool TouchInputModule::UseFakeInput()
{
    // Without touch support the left mouse button plays the part of a single finger. The answer is
    // asked of the input each time rather than stored.
    return !get_input()->get_touchSupported();
}

void TouchInputModule::UpdateModule()
{
    // No operating-system test here: an unfocused system ends the drag on every platform.
    if (Alive(get_eventSystem()) && !get_eventSystem()->get_isFocused())
    {
        if (m_LastPointerEvent && Alive(m_LastPointerEvent->m_PointerDrag) && m_LastPointerEvent->m_Dragging)
            ExecuteEvents::Execute(m_LastPointerEvent->m_PointerDrag, m_LastPointerEvent,
                                   ExecuteEvents::get_endDragHandler());
        // Cleared so that endDrag goes out once. Unlike the standalone module, this one does not
        // return here, so the mouse positions are tracked even without focus.
        m_LastPointerEvent = nullptr;
    }
    m_PreviousMousePosition = m_CurrentMousePosition;
    m_CurrentMousePosition = get_input()->get_mousePosition();
}

bool TouchInputModule::IsModuleSupported()
{
    // A mouse alone is not enough for this module: without touch support it has to be forced
    // active, and then works through FakeTouches().
    return m_ForceModuleActive || get_input()->get_touchSupported();
}

// The force flag settles the matter once the base class has agreed. Otherwise faked input needs a
// left press or mouse movement since the last update, and real input needs at least one touch.
bool TouchInputModule::ShouldActivateModule()
{
    if (!BaseInputModule::ShouldActivateModule())
        return false;
    if (m_ForceModuleActive)
        return true;
    BaseInput* in = get_input();
    if (UseFakeInput())
    {
        const Vector2 moved = m_CurrentMousePosition - m_PreviousMousePosition;
        return in->GetMouseButtonDown(0) || Vector2::Dot(moved, moved) > 0.0f;
    }
    return in->get_touchCount() > 0;
}

void TouchInputModule::Process()
{
    if (UseFakeInput())
        FakeTouches();
    else
        ProcessTouchEvents();
}

// Feeds the left mouse pointer through the touch press path. On release its hover is cleared as
// for a lifted finger, but its entry stays in the map, unlike that of a real touch.
void TouchInputModule::FakeTouches()
{
    MouseState* mouse = GetMousePointerEventData();
    MouseButtonEventData* left = mouse->GetButtonState(InputButton::Left)->m_EventData;
    if (left->PressedThisFrame())
        left->pointerData->m_Delta = Vector2();
    ProcessTouchPress(left->pointerData, left->PressedThisFrame(), left->ReleasedThisFrame());
    // Hover and drag are followed only while the button is held, because a finger that is not on
    // the screen has no position.
    if (get_input()->GetMouseButton(0))
    {
        ProcessMove(left->pointerData);
        ProcessDrag(left->pointerData);
    }
}

// The result is ignored because this module has no mouse step to fall back on when there are no
// touches.
void TouchInputModule::ProcessTouchEvents()
{
    ProcessTouches(m_LastPointerEvent);
}

void TouchInputModule::ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released)
{
    PressAndReleaseTouch(pointerEvent, pressed, released, m_LastPointerEvent);
}

corvid::String* TouchInputModule::ToString()
{
    std::string text = UseFakeInput() ? "Input: Faked" : "Input: Touch";
    text += "\n";
    if (UseFakeInput())
    {
        // Looked up without creating, so asking for the text does not add a pointer; before the
        // first faked input there is none and only the heading is returned.
        PointerEventData* data = nullptr;
        GetPointerData(MouseLeftPointerId, data, false);
        if (data)
            text += std::string(corvid::ToUTF8(data->ToString()).c_str()) + "\n";
    }
    else
        for (auto entry : *PointerData())
            if (entry.value)
                text += std::to_string(entry.key) + ": " + corvid::ToUTF8(entry.value->ToString()).c_str() + "\n";
    return corvid::NewString(text.c_str());
}

// Registers the types with the script runtime under their script names. Each step is guarded by
// ok, so the first failure skips the remaining classes and the result is false. Base classes must
// come before those that name them as parent.
bool RegisterPointerInputModules(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.EventSystems";
    bool ok = CORVID_CLASS(image, MouseButtonEventData, ns, "MouseButtonEventData")
                  .Field("pressState", &MouseButtonEventData::pressState)
                  .Field("pointerData", &MouseButtonEventData::pointerData)
                  .Method<&MouseButtonEventData::PressedThisFrame>("PressedThisFrame")
                  .Method<&MouseButtonEventData::ReleasedThisFrame>("ReleasedThisFrame")
                  .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, ButtonState, ns, "ButtonState")
                       .Field("m_Button", &ButtonState::m_Button, kFieldPrivate)
                       .Field("m_EventData", &ButtonState::m_EventData, kFieldPrivate)
                       .Method<&ButtonState::get_button>("get_button")
                       .Method<&ButtonState::set_button>("set_button")
                       .Method<&ButtonState::get_eventData>("get_eventData")
                       .Method<&ButtonState::set_eventData>("set_eventData")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, MouseState, ns, "MouseState")
                       .Field("m_Buttons", &MouseState::m_Buttons, kFieldPrivate)
                       .Method<&MouseState::AnyPressesThisFrame>("AnyPressesThisFrame")
                       .Method<&MouseState::AnyReleasesThisFrame>("AnyReleasesThisFrame")
                       .Method<&MouseState::GetButtonState>("GetButtonState")
                       .Method<&MouseState::SetButtonState>("SetButtonState")
                       .Register() != nullptr;
    using P = PointerInputModule;
    // Both forms of GetMousePointerEventData are registered under one name, as overloads told
    // apart by their parameters. The class is abstract to scripts, which can only create the two
    // modules derived from it.
    ok = ok && CORVID_CLASS(image, PointerInputModule, ns, "PointerInputModule")
                       .Parent<BaseInputModule>()
                       .Abstract()
                       .Field("m_PointerDataById", &P::m_PointerDataById, kFieldFamily)
                       .Field("m_MouseSnapshot", &P::m_MouseSnapshot, kFieldPrivate)
                       .Method<&P::GetMousePointerEventData>("GetMousePointerEventData", kMethodVirtual)
                       .Method<&P::GetMousePointerEventDataOf>("GetMousePointerEventData", kMethodVirtual)
                       .Method<&P::ProcessMove>("ProcessMove", kMethodVirtual)
                       .Method<&P::ProcessDrag>("ProcessDrag", kMethodVirtual)
                       .Method<&P::IsPointerOverGameObject>("IsPointerOverGameObject", kMethodVirtual)
                       .Method<&P::ToString>("ToString", kMethodVirtual)
                       .Method<&P::RemovePointerData>("RemovePointerData")
                       .Method<&P::CopyFromTo>("CopyFromTo")
                       .Method<&P::StateForMouseButton>("StateForMouseButton")
                       .Method<&P::GetLastPointerEventData>("GetLastPointerEventData")
                       .Method<&P::ShouldStartDrag>("ShouldStartDrag")
                       .Method<&P::ClearSelection>("ClearSelection")
                       .Method<&P::DeselectIfSelectionChanged>("DeselectIfSelectionChanged")
                       .Register() != nullptr;
    using S = StandaloneInputModule;
    const Class* serialized = ClassOf<SerializeField>::Get();
    // Each FieldAttribute call applies to the field named just before it, so the order of the
    // chain matters. Fields marked as serialized are saved with the component, while the timing,
    // mouse and pointer fields are run-time state. The former name lets data saved under it load
    // into m_ForceModuleActive.
    ok = ok && CORVID_CLASS(image, StandaloneInputModule, ns, "StandaloneInputModule")
                       .Parent<PointerInputModule>()
                       .Field("m_LastMoveTime", &S::m_LastMoveTime, kFieldPrivate)
                       .Field("m_LastMove", &S::m_LastMove, kFieldPrivate)
                       .Field("m_MoveStreak", &S::m_MoveStreak, kFieldPrivate)
                       .Field("m_PreviousMousePosition", &S::m_PreviousMousePosition, kFieldPrivate)
                       .Field("m_CurrentMousePosition", &S::m_CurrentMousePosition, kFieldPrivate)
                       .Field("m_CurrentFocused", &S::m_CurrentFocused, kFieldPrivate)
                       .Field("m_LastPointerEvent", &S::m_LastPointerEvent, kFieldPrivate)
                       .Field("m_HorizontalAxis", &S::m_HorizontalAxis, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_VerticalAxis", &S::m_VerticalAxis, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_SubmitButton", &S::m_SubmitButton, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_CancelButton", &S::m_CancelButton, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_InputActionsPerSecond", &S::m_InputActionsPerSecond, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_RepeatDelay", &S::m_RepeatDelay, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_ForceModuleActive", &S::m_ForceModuleActive, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(ClassOf<FormerlySerializedAsAttribute>::Get(), 0, nullptr,
                                       "m_AllowActivationOnMobileDevice")
                       .Constructor<&S::Construct>()
                       .Method<&S::get_horizontalAxis>("get_horizontalAxis")
                       .Method<&S::set_horizontalAxis>("set_horizontalAxis")
                       .Method<&S::get_verticalAxis>("get_verticalAxis")
                       .Method<&S::set_verticalAxis>("set_verticalAxis")
                       .Method<&S::get_submitButton>("get_submitButton")
                       .Method<&S::set_submitButton>("set_submitButton")
                       .Method<&S::get_cancelButton>("get_cancelButton")
                       .Method<&S::set_cancelButton>("set_cancelButton")
                       .Method<&S::get_inputActionsPerSecond>("get_inputActionsPerSecond")
                       .Method<&S::set_inputActionsPerSecond>("set_inputActionsPerSecond")
                       .Method<&S::get_repeatDelay>("get_repeatDelay")
                       .Method<&S::set_repeatDelay>("set_repeatDelay")
                       .Method<&S::get_forceModuleActive>("get_forceModuleActive")
                       .Method<&S::set_forceModuleActive>("set_forceModuleActive")
                       .Method<&S::get_inputMode>("get_inputMode")
                       .Method<&S::get_allowActivationOnMobileDevice>("get_allowActivationOnMobileDevice")
                       .Method<&S::set_allowActivationOnMobileDevice>("set_allowActivationOnMobileDevice")
                       .Method<&S::ForceAutoSelect>("ForceAutoSelect", kMethodVirtual)
                       .Method<&S::UpdateModule>("UpdateModule", kMethodVirtual)
                       .Method<&S::IsModuleSupported>("IsModuleSupported", kMethodVirtual)
                       .Method<&S::ShouldActivateModule>("ShouldActivateModule", kMethodVirtual)
                       .Method<&S::ActivateModule>("ActivateModule", kMethodVirtual)
                       .Method<&S::DeactivateModule>("DeactivateModule", kMethodVirtual)
                       .Method<&S::Process>("Process", kMethodVirtual)
                       .Method<&S::SendUpdateEventToSelectedObject>("SendUpdateEventToSelectedObject")
                       .Method<&S::SendMoveEventToSelectedObject>("SendMoveEventToSelectedObject")
                       .Method<&S::SendSubmitEventToSelectedObject>("SendSubmitEventToSelectedObject")
                       .Method<&S::ProcessTouchEvents>("ProcessTouchEvents")
                       .Method<&S::ProcessTouchPress>("ProcessTouchPress")
                       .Method<&S::GetRawMoveVector>("GetRawMoveVector")
                       .Method<&S::ProcessMouseEvent>("ProcessMouseEvent")
                       .Method<&S::ProcessMouseEventOf>("ProcessMouseEvent")
                       .Method<&S::ProcessMousePress>("ProcessMousePress")
                       .Method<&S::GetCurrentFocusedGameObject>("GetCurrentFocusedGameObject")
                       .Register() != nullptr;
    using M = TouchInputModule;
    // Has no Constructor entry, unlike the standalone module, which needs one for its axis and
    // button names. Only the force flag is serialized here, again with a former name for older
    // saved data.
    ok = ok && CORVID_CLASS(image, TouchInputModule, ns, "TouchInputModule")
                       .Parent<PointerInputModule>()
                       .Field("m_PreviousMousePosition", &M::m_PreviousMousePosition, kFieldPrivate)
                       .Field("m_CurrentMousePosition", &M::m_CurrentMousePosition, kFieldPrivate)
                       .Field("m_LastPointerEvent", &M::m_LastPointerEvent, kFieldPrivate)
                       .Field("m_ForceModuleActive", &M::m_ForceModuleActive, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(ClassOf<FormerlySerializedAsAttribute>::Get(), 0, nullptr,
                                       "m_AllowActivationOnStandalone")
                       .Method<&M::get_forceModuleActive>("get_forceModuleActive")
                       .Method<&M::set_forceModuleActive>("set_forceModuleActive")
                       .Method<&M::get_allowActivationOnStandalone>("get_allowActivationOnStandalone")
                       .Method<&M::set_allowActivationOnStandalone>("set_allowActivationOnStandalone")
                       .Method<&M::UseFakeInput>("UseFakeInput")
                       .Method<&M::UpdateModule>("UpdateModule", kMethodVirtual)
                       .Method<&M::IsModuleSupported>("IsModuleSupported", kMethodVirtual)
                       .Method<&M::ShouldActivateModule>("ShouldActivateModule", kMethodVirtual)
                       .Method<&M::DeactivateModule>("DeactivateModule", kMethodVirtual)
                       .Method<&M::Process>("Process", kMethodVirtual)
                       .Method<&M::ToString>("ToString", kMethodVirtual)
                       .Method<&M::FakeTouches>("FakeTouches")
                       .Method<&M::ProcessTouchEvents>("ProcessTouchEvents")
                       .Method<&M::ProcessTouchPress>("ProcessTouchPress")
                       .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine::EventSystems
