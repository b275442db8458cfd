/*
 * Each function fetches the manager anew, so none is cached here, and forwards one report to the
 * matching setter.
 */
#include "Runtime/Input/InputInjection.h"

#include "Runtime/Input/InputManager.h"

bool InputInjectKeyState(int keyCode, bool pressed)
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return false;
    // True means the report was handed on, not that it was stored: SetKeyState silently ignores
    // codes outside its range.
    input->SetKeyState(keyCode, pressed);
    return true;
}

bool InputInjectJoystickPosition(int joystick, int axisIndex, float position)
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return false;
    input->SetJoystickPosition(joystick, axisIndex, position);
    return true;
}

bool InputInjectMousePosition(const Vector2f& position)
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return false;
    input->SetMousePosition(position);
    return true;
}

bool InputInjectMouseDelta(const Vector4f& delta)
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return false;
    input->SetMouseDelta(delta);
    return true;
}
