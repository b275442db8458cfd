/*
 * Turns the frame's touches into mouse key states, a position and a delta in the InputManager,
 * then into GUI events. SimulateMouseInput writes the input state first and passes the pressed
 * flags to SimulateInputEvents, which reads the position and delta back and so depends on that
 * order. Both compare with state kept from the previous call, so presses and releases are found as
 * changes between calls.
 */
#include "PlatformDependent/iPhonePlayer/SimulatedMouse.h"

#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"

#include <algorithm>
#include <cfloat>

namespace simulated_mouse_detail
{
unsigned s_PreviousActiveCount = 0;
Vector2f s_PreviousAverage(0, 0);
// Buttons as last reported to the GUI queue. There are two, so a third touch sets its key state
// but sends no down or up event.
bool s_ButtonState[2] = {false, false};
} // namespace simulated_mouse_detail

void SimulateMouseInput(int display)
{
    using namespace simulated_mouse_detail;
    InputManager* input = GetInputManager();
    const unsigned active = GetActiveTouchCount();
    bool pressed[3];
    for (unsigned i = 0; i < 3; ++i)
    {
        pressed[i] = i < active;
        if (input == nullptr)
            continue;
        // A key is released only if it was held in the previous call: going from 3 active touches
        // to 1 keeps mouse 0 and releases mouse 1 and 2.
        if (pressed[i])
            input->SetKeyState(kKeyMouse0 + int(i), true);
        else if (i < s_PreviousActiveCount)
            input->SetKeyState(kKeyMouse0 + int(i), false);
    }
    s_PreviousActiveCount = active;
    const unsigned n = GetTouchCount();
    Vector2f sum(0, 0);
    for (unsigned i = 0; i < n; ++i)
    {
        Touch t;
        GetTouch(i, t);
        // A cancelled touch sends the mouse far away, so nothing under it is hit.
        if (t.phase == UITouchPhaseCancelled)
        {
            sum = Vector2f(FLT_MAX, FLT_MAX);
            break;
        }
        if (t.type != UITouchTypeIndirect)
            sum += t.position;
    }
    // Without touches the position is left alone, so the up event for a lifted finger carries the
    // last touched place.
    if (n > 0 && input != nullptr)
    {
        const Vector2f average = sum * (1.0f / float(n));
        input->SetMousePosition(average);
        const Vector2f d = average - s_PreviousAverage;
        input->SetMouseDelta(Vector4f(d.x, d.y, 0, 0));
        s_PreviousAverage = average;
    }
    SimulateInputEvents(display, pressed);
}

void SimulateInputEvents(int display, const bool pressed[3])
{
    using namespace simulated_mouse_detail;
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    const Vector4f& d = input->GetMouseDelta();
    // Sent before the button changes below. On the first frame of a touch s_ButtonState[0] is
    // still false, so a move to the new place comes before the down; dragging starts with a later
    // call. With both buttons held, the drag is reported for button 1.
    if (d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w > 0.000001f)
    {
        InputEvent e;
        CaptureEventMousePosition(display, e);
        e.type = InputEvent::kMouseMove;
        e.button = 0;
        if (pressed[0] && s_ButtonState[0])
            e.type = InputEvent::kMouseDrag;
        if (pressed[1] && s_ButtonState[1])
        {
            e.type = InputEvent::kMouseDrag;
            e.button = 1;
        }
        GetGUIEventManager().QueueEvent(e);
    }
    for (int b = 0; b < 2; ++b)
        if (pressed[b] != s_ButtonState[b])
        {
            GenerateAndSendInputDownUpEvent(display, b, pressed[b]);
            s_ButtonState[b] = pressed[b];
        }
}

void CaptureEventMousePosition(int display, InputEvent& event)
{
    event.Init(display);
    InputManager* input = GetInputManager();
    const Vector2f position = input != nullptr ? input->GetMousePosition() : Vector2f(0, 0);
    const Vector4f delta = input != nullptr ? input->GetMouseDelta() : Vector4f(0, 0, 0, 0);
    // The event's y runs the other way: at a screen height of 800, an input y of 200 becomes 600.
    event.mousePosition = Vector2f(position.x, float(g_ViewInfo.screenHeight) - position.y);
    event.delta = Vector2f(delta.x, delta.y);
    event.pressure = 1.0f;
    event.clickCount = 1;
    // The click count is the highest tap count among these touches and at least 1, so a double tap
    // gives 2.
    const unsigned k = std::min(GetActiveTouchCount(), GetTouchCount());
    for (unsigned i = 0; i < k; ++i)
    {
        Touch t;
        GetTouch(i, t);
        event.clickCount = std::max(event.clickCount, int(t.tapCount));
    }
}

void GenerateAndSendInputDownUpEvent(int display, int button, bool down)
{
    InputEvent e;
    CaptureEventMousePosition(display, e);
    e.button = button;
    e.type = down ? InputEvent::kMouseDown : InputEvent::kMouseUp;
    GetGUIEventManager().QueueEvent(e);
    if (down)
        return;
    // A release far away, so nothing under the last position keeps it.
    InputEvent away;
    away.Init(display);
    away.type = InputEvent::kMouseUp;
    away.button = 0;
    away.mousePosition = Vector2f(FLT_MAX, FLT_MAX);
    GetGUIEventManager().QueueEvent(away);
}

bool IsTouchSupported()
{
    return true;
}
