/*
 * Keeps the list of connected controllers and drives their buttons, sticks and motion from text
 * commands. The command family registers itself at static initialisation with a parse and an apply
 * function. ParseController checks the shape and numbers of a command, and ApplyController relies
 * on that when it indexes the words without checking again. Whatever depends on the connected
 * controller, such as a missing trigger or motion sensor, is found only on applying and reported
 * through ErrorString. Button and stick values then pass through setValue, which limits their
 * range.
 */
#include "Platform/GameController/GCController.h"

#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace gccontroller_detail
{
std::vector<std::shared_ptr<GCController>> s_Controllers;
bool s_Available = true;

float Clamp(float v, float lo, float hi)
{
    return std::min(hi, std::max(lo, v));
}
} // namespace gccontroller_detail

void GCControllerButtonInput::setValue(float value)
{
    if (std::isfinite(value))
        m_Value = gccontroller_detail::Clamp(value, 0.0f, 1.0f);
}

void GCControllerAxisInput::setValue(float value)
{
    // Non-finite input keeps the last value. Without the test, Clamp would turn a NaN into -1, a
    // full deflection.
    if (std::isfinite(value))
        m_Value = gccontroller_detail::Clamp(value, -1.0f, 1.0f);
}

void GCControllerDirectionPad::setValue(float x, float y)
{
    xAxis.setValue(x);
    yAxis.setValue(y);
    // The four buttons are derived from the stored axes, not the arguments, so they follow the
    // clamping and any ignored input. For (-0.4, 2) the axes hold -0.4 and 1, giving left 0.4, up
    // 1, and right and down 0.
    right.setValue(std::max(0.0f, xAxis.value()));
    left.setValue(std::max(0.0f, -xAxis.value()));
    up.setValue(std::max(0.0f, yAxis.value()));
    down.setValue(std::max(0.0f, -yAxis.value()));
}

const std::vector<std::shared_ptr<GCController>>* GCController::controllers()
{
    // Null means the framework is unavailable, while an empty list means nothing is connected.
    // Only this view is affected: connect, find and disconnect keep working on the list.
    return gccontroller_detail::s_Available ? &gccontroller_detail::s_Controllers : nullptr;
}

void GCController::setFrameworkAvailable(bool available)
{
    gccontroller_detail::s_Available = available;
}

bool GCController::frameworkAvailable()
{
    return gccontroller_detail::s_Available;
}

std::shared_ptr<GCController> GCController::connect(const std::string& id, bool extended, bool motion)
{
    // Identifiers stay unique, which lets find and disconnect stop at the first match. A duplicate
    // leaves the existing controller untouched.
    if (find(id) != nullptr)
    {
        ErrorString(("controller connect: \"" + id + "\" is already connected").c_str());
        return nullptr;
    }
    auto controller = std::make_shared<GCController>(id, extended, motion);
    gccontroller_detail::s_Controllers.push_back(controller);
    return controller;
}

void GCController::disconnect(const std::string& id)
{
    auto& list = gccontroller_detail::s_Controllers;
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c->identifier() == id; });
    if (found == list.end())
    {
        ErrorString(("controller disconnect: \"" + id + "\" is not connected").c_str());
        return;
    }
    // This drops only the list's share of ownership; a caller that kept the pointer from connect
    // still holds the controller.
    list.erase(found);
}

// The result is a borrowed pointer, valid only while the list or another owner keeps the
// controller alive.
GCController* GCController::find(const std::string& id)
{
    for (const auto& c : gccontroller_detail::s_Controllers)
        if (c->identifier() == id)
            return c.get();
    return nullptr;
}

void GCController::disconnectAll()
{
    gccontroller_detail::s_Controllers.clear();
}

void GCController::pressPause()
{
    // The handler may look this controller up; hold it while it runs.
    PausedHandler handler = m_PausedHandler;
    if (handler)
        handler(this);
}

namespace gccontroller_detail
{
bool ParseNumber(const std::string& text, double* value)
{
    char* end = nullptr;
    // strtod reports range errors only through errno and does not clear it, so a stale ERANGE
    // would reject a good number.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The whole word must be one number: empty text, "1x" and "inf" all fail.
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// Writes a.size() - from values, so the caller must check the word count before passing a fixed
// array.
bool Numbers(const std::vector<std::string>& a, size_t from, double* out)
{
    for (size_t i = from; i < a.size(); ++i)
        if (!ParseNumber(a[i], &out[i - from]))
            return false;
    return true;
}

// Finds a button by its command name, preferring the extended profile. On a plain gamepad the
// trigger entries are null, so they look the same to the caller as an unknown name.
GCControllerButtonInput* Button(GCController* c, const std::string& name)
{
    GCExtendedGamepad* e = c->extendedGamepad();
    GCGamepad* g = e != nullptr ? e : c->gamepad();
    const struct
    {
        const char* name;
        GCControllerButtonInput* button;
    } buttons[] = {{"a", &g->buttonA},
                   {"b", &g->buttonB},
                   {"x", &g->buttonX},
                   {"y", &g->buttonY},
                   {"left-shoulder", &g->leftShoulder},
                   {"right-shoulder", &g->rightShoulder},
                   {"left-trigger", e ? &e->leftTrigger : nullptr},
                   {"right-trigger", e ? &e->rightTrigger : nullptr},
                   {"up", &g->dpad.up},
                   {"down", &g->dpad.down},
                   {"left", &g->dpad.left},
                   {"right", &g->dpad.right}};
    for (const auto& b : buttons)
        if (name == b.name)
            return b.button;
    return nullptr;
}

bool ParseController(const std::vector<std::string>& a, std::string* error)
{
    double v[4];
    const std::string verb = a.empty() ? "" : a[0];
    if (verb == "connect" && (a.size() == 3 || (a.size() == 4 && a[3] == "motion")) &&
        (a[2] == "extended" || a[2] == "gamepad"))
        return true;
    if ((verb == "disconnect" || verb == "pause") && a.size() == 2)
        return true;
    // In these conditions the size test stands before Numbers, since v holds only four values. The
    // button name is not checked here because it depends on the controller.
    if (verb == "button" && a.size() == 4 && Numbers(a, 3, v))
        return true;
    if (verb == "stick" && a.size() == 5 && (a[2] == "left" || a[2] == "right" || a[2] == "dpad") && Numbers(a, 3, v))
        return true;
    // Attitude is a quaternion and takes four numbers, seven words in all; the other kinds take
    // three numbers and six words.
    if (verb == "motion" && ((a.size() == 6 && a[2] != "attitude") || (a.size() == 7 && a[2] == "attitude")) &&
        (a[2] == "gravity" || a[2] == "user-acceleration" || a[2] == "rotation-rate" || a[2] == "attitude") &&
        Numbers(a, 3, v))
        return true;
    *error = "controller: expected connect ID extended|gamepad [motion], disconnect ID, pause ID, button ID NAME "
             "VALUE, stick ID left|right|dpad X Y, or motion ID KIND X Y Z [W] with finite numbers";
    return false;
}

void ApplyController(const std::vector<std::string>& a)
{
    if (a[0] == "connect")
    {
        // A fourth word can only be "motion" after parsing, so the count alone decides.
        GCController::connect(a[1], a[2] == "extended", a.size() == 4);
        return;
    }
    if (a[0] == "disconnect")
    {
        GCController::disconnect(a[1]);
        return;
    }
    GCController* c = GCController::find(a[1]);
    if (c == nullptr)
    {
        ErrorString(("controller " + a[0] + ": \"" + a[1] + "\" is not connected").c_str());
        return;
    }
    double v[4] = {0, 0, 0, 0};
    // Starting at a.size() reads nothing, which leaves v at zero for verbs that do not use it.
    Numbers(a, a[0] == "stick" || a[0] == "motion" ? 3 : a.size(), v);
    if (a[0] == "pause")
        c->pressPause();
    else if (a[0] == "button")
    {
        double value = 0;
        ParseNumber(a[3], &value);
        GCControllerButtonInput* button = Button(c, a[2]);
        if (button == nullptr)
            ErrorString(("controller button: no button \"" + a[2] + "\" on \"" + a[1] + "\"").c_str());
        else
            button->setValue(float(value));
    }
    else if (a[0] == "stick")
    {
        GCExtendedGamepad* e = c->extendedGamepad();
        GCGamepad* g = e != nullptr ? e : c->gamepad();
        // The dpad exists in both profiles, but the thumbsticks only in the extended one, so
        // "left" or "right" on a plain gamepad gives null.
        GCControllerDirectionPad* pad = a[2] == "dpad"   ? &g->dpad
                                        : e == nullptr   ? nullptr
                                        : a[2] == "left" ? &e->leftThumbstick
                                                         : &e->rightThumbstick;
        if (pad == nullptr)
            ErrorString(("controller stick: \"" + a[1] + "\" has no thumbsticks").c_str());
        else
            pad->setValue(float(v[0]), float(v[1]));
    }
    else if (a[0] == "motion")
    {
        GCMotion* m = c->motion();
        if (m == nullptr)
        {
            ErrorString(("controller motion: \"" + a[1] + "\" has no motion").c_str());
            return;
        }
        if (a[2] == "gravity")
            m->gravity = CMAcceleration{v[0], v[1], v[2]};
        else if (a[2] == "user-acceleration")
            m->userAcceleration = CMAcceleration{v[0], v[1], v[2]};
        else if (a[2] == "rotation-rate")
            m->rotationRate = CMRotationRate{v[0], v[1], v[2]};
        else
            m->attitude = CMQuaternion{v[0], v[1], v[2], v[3]};
    }
}

const UIControlCommandFamily kControllerFamily = {"controller", ParseController, ApplyController};
// Constructing the static instance registers the family, so no start-up code has to name it. The
// family is passed by address and, as a namespace-scope constant, lives until the program ends.
struct ControllerFamilyRegistrar
{
    ControllerFamilyRegistrar() { UIControlInput::addCommandFamily(&kControllerFamily); }
} s_ControllerFamilyRegistrar;
} // namespace gccontroller_detail
