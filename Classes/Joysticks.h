#pragma once
// External game controllers as the engine's joysticks: once per frame every
// controller of the platform's list reports its sticks, buttons and motion as
// joystick J (its place in the list plus 1), and key "joystick button N" is
// pressed while button N is pressed on any controller.
//
//   OrreryInitJoysticks();        // lazily, by the first poll
//   OrreryUpdateJoystickData();   // the end of every input step
//
// Buttons 0 (pause, first four controllers only), 4 to 7 (d-pad up, right,
// down, left), 8 and 9 (shoulders), 10 and 11 (triggers), 12 to 15 (Y, B, A,
// X) carry their analogue value on the axis of the same number; axes 0 to 3
// are the thumbsticks (y negated; the d-pad on a gamepad profile), and motion
// takes axes 15 to 27 (gravity, user acceleration, rotation rate, attitude).
// Main thread only; the pause handler only flips a flag the poll consumes.
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"

enum JoystickButtonNumbers
{
    BTN_PAUSE = 0,
    BTN_DPAD_UP = 4,
    BTN_DPAD_RIGHT = 5,
    BTN_DPAD_DOWN = 6,
    BTN_DPAD_LEFT = 7,
    BTN_L1 = 8,
    BTN_R1 = 9,
    BTN_L2 = 10,
    BTN_R2 = 11,
    BTN_Y = 12,
    BTN_B = 13,
    BTN_A = 14,
    BTN_X = 15,
    BTN_COUNT = 17
};

void OrreryInitJoysticks();
void OrreryUpdateJoystickData();
// Sets "joystick J button N" and ORs the state into "joystick button N".
void SetJoystickButtonState(int joystick, int button, int state);
void OrreryFillJoystickCallbacks(OrreryShellCallbacks* callbacks);
