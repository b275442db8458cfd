#pragma once
// External game controllers: controllers that connect and disconnect, with an
// extended-gamepad or a (micro) gamepad profile and optional motion, driven
// from the control input:
//
//   controller connect ID extended|gamepad [motion]   a controller joins the list
//   controller disconnect ID                          it leaves it
//   controller button ID NAME VALUE                   a button's analogue value (0 to 1; pressed above 0.5):
//                                                     a b x y left-shoulder right-shoulder left-trigger
//                                                     right-trigger up down left right (the d-pad)
//   controller stick ID left|right|dpad X Y           a thumbstick or the whole d-pad (-1 to 1)
//   controller pause ID                               the pause button (runs the paused handler)
//   controller motion ID gravity|user-acceleration|rotation-rate X Y Z
//   controller motion ID attitude X Y Z W             (a motion profile without attitude ignores it)
//
//   for (const std::shared_ptr<GCController>& c : GCController::controllers()) ...
//   GCController::setFrameworkAvailable(false);   // tests: as if the framework could not be loaded
//
// Main thread only; values outside their range are clamped, non-finite ones refused.
#include "Platform/CoreMotion/CMMotionManager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class GCControllerButtonInput
{
public:
    float value() const { return m_Value; }
    bool isPressed() const { return m_Value > 0.5f; }
    void setValue(float value);

private:
    float m_Value = 0;
};

class GCControllerAxisInput
{
public:
    float value() const { return m_Value; }
    void setValue(float value);

private:
    float m_Value = 0;
};

class GCControllerDirectionPad
{
public:
    GCControllerAxisInput xAxis, yAxis;
    GCControllerButtonInput up, down, left, right;
    // Sets both axes and the four directions from them.
    void setValue(float x, float y);
};

class GCGamepad
{
public:
    GCControllerDirectionPad dpad;
    GCControllerButtonInput buttonA, buttonB, buttonX, buttonY, leftShoulder, rightShoulder;
};

class GCExtendedGamepad : public GCGamepad
{
public:
    GCControllerDirectionPad leftThumbstick, rightThumbstick;
    GCControllerButtonInput leftTrigger, rightTrigger;
};

class GCMotion
{
public:
    CMAcceleration gravity, userAcceleration;
    CMRotationRate rotationRate;
    CMQuaternion attitude;
    bool hasAttitudeAndRotationRate = true;
    // False when the motion profile does not answer hasAttitudeAndRotationRate.
    bool respondsToHasAttitudeAndRotationRate = true;
};

class GCController
{
public:
    typedef std::function<void(GCController*)> PausedHandler;

    // Null without the framework; the connected controllers in connection order.
    static const std::vector<std::shared_ptr<GCController>>* controllers();
    static void setFrameworkAvailable(bool available);
    static bool frameworkAvailable();
    // Connection (the control input and tests).
    static std::shared_ptr<GCController> connect(const std::string& id, bool extended, bool motion);
    static void disconnect(const std::string& id);
    static GCController* find(const std::string& id);
    static void disconnectAll();

    const std::string& identifier() const { return m_Id; }
    GCGamepad* gamepad() { return m_Extended ? nullptr : &m_Gamepad; }
    GCExtendedGamepad* extendedGamepad() { return m_Extended ? &m_Gamepad : nullptr; }
    GCMotion* motion() { return m_HasMotion ? &m_Motion : nullptr; }
    const PausedHandler& controllerPausedHandler() const { return m_PausedHandler; }
    void setControllerPausedHandler(PausedHandler handler) { m_PausedHandler = std::move(handler); }
    // The pause button: runs the handler when one is set.
    void pressPause();

    GCController(std::string id, bool extended, bool motion)
        : m_Id(std::move(id)), m_Extended(extended), m_HasMotion(motion)
    {
    }

private:
    std::string m_Id;
    bool m_Extended;
    bool m_HasMotion;
    GCExtendedGamepad m_Gamepad; // a gamepad-profile controller uses its gamepad part only
    GCMotion m_Motion;
    PausedHandler m_PausedHandler;
};
