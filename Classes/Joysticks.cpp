/*
 * Polls the connected game controllers and passes their buttons, sticks and motion values to the
 * engine as key states and joystick axes. Controllers are counted from 0 here and from 1 in the
 * engine, so index 0 is joystick 1. Each poll clears the combined button flags, lets every
 * controller report and add its presses, then sends the combined keys, so that order must stay.
 * Pause presses arrive through a handler between polls and wait in a small array until the next
 * one.
 */
#include "Classes/Joysticks.h"

#include "Classes/MotionSensors.h"
#include "Platform/Foundation/NSAssertionHandler.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/GameController/GCController.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace joysticks_detail
{
bool gJoysticksInited = false;
bool gGameControllerClass = false; // the controller class could be looked up

// One button number combined over all joysticks: the key code of the name without a joystick
// number, and whether a joystick held it in the current poll.
struct AggregatedButton
{
    int keyCode = 0;
    bool pressed = false;
};
AggregatedButton gAggregatedJoystickState[BTN_COUNT];
// Flipped by the controllers' pause handlers, consumed by the poll.
bool gPausedJoysticks[4] = {false, false, false, false};

// One simulated-attitude state shared by every controller.
OrreryQuaternion s_PrevAttitude = {0, 0, 0, 1};
bool s_PrevAttitudeSet = false;
double s_PrevTime = 0;
// Joysticks reported by the last poll: those beyond this poll's list lost their controller.
int s_ReportedJoysticks = 0;

// Null without the controller class, which callers treat as no controllers connected.
const std::vector<std::shared_ptr<GCController>>* QueryControllerCollection()
{
    return gGameControllerClass ? GCController::controllers() : nullptr;
}

// A button goes out twice: as a key that is up or down, and as an analogue value on the axis with
// the button's own number.
void ReportJoystickButton(int index, int button, const GCControllerButtonInput& input)
{
    SetJoystickButtonState(index + 1, button, input.isPressed() ? 1 : 0);
    OrrerySetJoystickPosition(index + 1, button, input.value());
}

void ReportJoystickXYZAxes(int index, int ax, int ay, int az, double x, double y, double z)
{
    OrrerySetJoystickPosition(index + 1, ax, float(x));
    OrrerySetJoystickPosition(index + 1, ay, float(y));
    OrrerySetJoystickPosition(index + 1, az, float(z));
}

// Quaternion product, where the order of the factors matters. Example: x = 1 with the rest 0,
// multiplied by itself, gives w = -1 with the rest 0, a full turn made of two half turns.
OrreryQuaternion Multiply(const OrreryQuaternion& a, const OrreryQuaternion& b)
{
    return OrreryQuaternion{
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Attitude from gravity and a rotation rate from its change since the last call.
void AttitudeFromGravity(const CMAcceleration& gravity, OrreryQuaternion* attitude, OrreryVector3* rate)
{
    const OrreryVector3 g = {float(gravity.x), float(gravity.y), float(gravity.z)};
    const double now = NSRunLoop::mainRunLoop() != nullptr ? NSRunLoop::mainRunLoop()->clock().Now() : 0.0;
    if (!s_PrevAttitudeSet)
    {
        s_PrevAttitude = OrreryQuaternion{0, 0, 0, 1};
        s_PrevAttitudeSet = true;
    }
    // The rotation that carries measured gravity onto the negative z axis. Turning about the
    // vertical leaves gravity unchanged, so such a turn does not show in this attitude.
    const OrreryQuaternion q = QuatRotationFromTo(g, OrreryVector3{0, 0, -1});
    const float k = float(1.0 / (s_PrevTime - now));
    const OrreryQuaternion& p = s_PrevAttitude;
    const float n = p.x * p.x + p.y * p.y + p.z * p.z + p.w * p.w;
    const OrreryQuaternion inverse = {-p.x / n, -p.y / n, -p.z / n, p.w / n};
    // The change since the last call: the previous attitude times d gives the new one. In the
    // angles taken from d below, the clamp keeps rounding from pushing the asin argument past 1,
    // which would give NaN.
    const OrreryQuaternion d = Multiply(inverse, q);
    *rate = OrreryVector3{k * std::atan2(2 * (d.w * d.y + d.x * d.z), 1 - 2 * (d.x * d.x + d.y * d.y)),
                          k * std::asin(std::max(-1.0f, std::min(1.0f, 2 * (d.w * d.x - d.y * d.z)))),
                          k * std::atan2(2 * (d.x * d.y + d.w * d.z), 1 - 2 * (d.x * d.x + d.z * d.z))};
    *attitude = q;
    s_PrevAttitude = q;
    s_PrevTime = now;
}

void InstallPauseHandler(GCController* controller)
{
    // The poll calls this every time, so a handler that is already set is left alone.
    if (controller->controllerPausedHandler())
        return;
    controller->setControllerPausedHandler(
        [](GCController* paused)
        {
            const std::vector<std::shared_ptr<GCController>>* list = QueryControllerCollection();
            if (list == nullptr)
                return;
            // The slot is looked up when pause is pressed, not when the handler is installed,
            // because positions shift as controllers come and go. Controllers beyond the fourth
            // have no slot.
            for (size_t i = 0; i < list->size() && i < 4; ++i)
                if ((*list)[i].get() == paused)
                    gPausedJoysticks[i] = !gPausedJoysticks[i];
        });
}

// The buttons both gamepad profiles share; the poll adds the two triggers for the extended one.
void ReportGamepadButtons(int i, GCGamepad& g)
{
    ReportJoystickButton(i, BTN_DPAD_UP, g.dpad.up);
    ReportJoystickButton(i, BTN_DPAD_RIGHT, g.dpad.right);
    ReportJoystickButton(i, BTN_DPAD_DOWN, g.dpad.down);
    ReportJoystickButton(i, BTN_DPAD_LEFT, g.dpad.left);
    ReportJoystickButton(i, BTN_A, g.buttonA);
    ReportJoystickButton(i, BTN_B, g.buttonB);
    ReportJoystickButton(i, BTN_Y, g.buttonY);
    ReportJoystickButton(i, BTN_X, g.buttonX);
    ReportJoystickButton(i, BTN_L1, g.leftShoulder);
    ReportJoystickButton(i, BTN_R1, g.rightShoulder);
}
} // namespace joysticks_detail

void OrreryInitJoysticks()
{
    using namespace joysticks_detail;
    if (gJoysticksInited)
        return;
    gGameControllerClass = GCController::frameworkAvailable();
    for (int n = 0; n < BTN_COUNT; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "joystick button %d", n);
        // Looked up once here, so the poll can send the combined keys without building their names
        // again.
        gAggregatedJoystickState[n].keyCode = OrreryStringToKey(name);
        gAggregatedJoystickState[n].pressed = false;
    }
    gJoysticksInited = true;
}

void SetJoystickButtonState(int joystick, int button, int state)
{
    using namespace joysticks_detail;
    if (button < 0 || button >= BTN_COUNT)
    {
        NSAssertionHandler::currentHandler()->handleFailureInMethod("SetJoystickButtonState", __FILE__, __LINE__,
                                                                    "buttonNum < BTN_COUNT");
        // The assertion handler may return, and going on would index outside the combined array.
        return;
    }
    char name[48];
    std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    OrrerySetKeyState(OrreryStringToKey(name), state);
    // Only ever adds a press, so joystick 2 reporting a button as up cannot undo joystick 1
    // holding it. The poll clears the flags at its start, so a call made between polls changes
    // just the joystick's own key.
    gAggregatedJoystickState[button].pressed |= state != 0;
}

void OrreryUpdateJoystickData()
{
    using namespace joysticks_detail;
    OrreryInitJoysticks();
    // A copy: a controller that disconnects while the poll runs stays valid to its end.
    std::vector<std::shared_ptr<GCController>> controllers;
    if (const std::vector<std::shared_ptr<GCController>>* list = QueryControllerCollection())
        controllers = *list;
    for (AggregatedButton& b : gAggregatedJoystickState)
        b.pressed = false;
    for (size_t index = 0; index < controllers.size(); ++index)
    {
        const int i = int(index);
        GCController* controller = controllers[index].get();
        InstallPauseHandler(controller);
        if (GCExtendedGamepad* e = controller->extendedGamepad())
        {
            OrrerySetJoystickPosition(i + 1, 0, e->leftThumbstick.xAxis.value());
            // Up is positive on the controller and negative on the engine's axis, so a stick
            // pushed fully up, 1, is sent as -1.
            OrrerySetJoystickPosition(i + 1, 1, -e->leftThumbstick.yAxis.value());
            OrrerySetJoystickPosition(i + 1, 2, e->rightThumbstick.xAxis.value());
            OrrerySetJoystickPosition(i + 1, 3, -e->rightThumbstick.yAxis.value());
            ReportGamepadButtons(i, *e);
            ReportJoystickButton(i, BTN_L2, e->leftTrigger);
            ReportJoystickButton(i, BTN_R2, e->rightTrigger);
        }
        else if (GCGamepad* g = controller->gamepad())
        {
            // This profile has no thumbsticks, so the direction pad drives the first two axes as
            // well as its four buttons.
            OrrerySetJoystickPosition(i + 1, 0, g->dpad.xAxis.value());
            OrrerySetJoystickPosition(i + 1, 1, -g->dpad.yAxis.value());
            ReportGamepadButtons(i, *g);
        }
        if (GCMotion* m = controller->motion())
        {
            OrreryQuaternion attitude = {float(m->attitude.x), float(m->attitude.y), float(m->attitude.z),
                                         float(m->attitude.w)};
            OrreryVector3 rate = {float(m->rotationRate.x), float(m->rotationRate.y), float(m->rotationRate.z)};
            // Some controllers measure gravity but neither attitude nor rotation rate; both are
            // then estimated from gravity. Without the property to ask, the controller's own
            // values are used.
            if (m->respondsToHasAttitudeAndRotationRate && !m->hasAttitudeAndRotationRate)
                AttitudeFromGravity(m->gravity, &attitude, &rate);
            // Motion takes axes 15 to 27: gravity, user acceleration, rotation rate and attitude
            // with three each, then the attitude's w on 27.
            ReportJoystickXYZAxes(i, 15, 16, 17, m->gravity.x, m->gravity.y, m->gravity.z);
            ReportJoystickXYZAxes(i, 18, 19, 20, m->userAcceleration.x, m->userAcceleration.y, m->userAcceleration.z);
            ReportJoystickXYZAxes(i, 21, 22, 23, rate.x, rate.y, rate.z);
            ReportJoystickXYZAxes(i, 24, 25, 26, attitude.x, attitude.y, attitude.z);
            OrrerySetJoystickPosition(i + 1, 27, attitude.w);
        }
        // The flag is read and then cleared, so one press of pause shows as held for one poll and
        // as released in the next.
        const bool paused = i < 4 && gPausedJoysticks[i];
        SetJoystickButtonState(i + 1, BTN_PAUSE, paused ? 1 : 0);
        if (i < 4)
            gPausedJoysticks[i] = false;
    }
    // A controller that vanished would otherwise leave its buttons held for good.
    for (int j = int(controllers.size()) + 1; j <= s_ReportedJoysticks; ++j)
        for (int button = 0; button < BTN_COUNT; ++button)
        {
            // Example: three joysticks in the last poll and one now, so the keys of joysticks 2
            // and 3 are released.
            char name[48];
            std::snprintf(name, sizeof(name), "joystick %d button %d", j, button);
            OrrerySetKeyState(OrreryStringToKey(name), 0);
        }
    s_ReportedJoysticks = int(controllers.size());
    // Sent after all joysticks have reported, and also when none is connected, so combined keys
    // held by a lost controller are released too.
    for (const AggregatedButton& b : gAggregatedJoystickState)
        OrrerySetKeyState(b.keyCode, b.pressed ? 1 : 0);
}

void OrreryFillJoystickCallbacks(OrreryShellCallbacks* callbacks)
{
    callbacks->UpdateJoystickData = OrreryUpdateJoystickData;
}
