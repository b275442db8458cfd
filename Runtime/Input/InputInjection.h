#pragma once
// Where platform input enters the engine. The shell's touch, keyboard and
// game-controller code calls these once per report, before the frame's player
// loop; each one reaches the input manager of context slot 1:
//
//   InputInjectKeyState(StringToKey(core::string("joystick 1 button 0")), true);
//   InputInjectJoystickPosition(1, 0, stickX);   // joystick 1, axis 0
//   InputInjectMousePosition(Vector2f(x, y));    // the simulated mouse
//   InputInjectMouseDelta(Vector4f(dx, dy, 0, 0));
//
// Each returns false, and drops the report, while no input manager is loaded.
// Main thread only.
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

bool InputInjectKeyState(int keyCode, bool pressed);
bool InputInjectJoystickPosition(int joystick, int axisIndex, float position);
bool InputInjectMousePosition(const Vector2f& position);
bool InputInjectMouseDelta(const Vector4f& delta);
