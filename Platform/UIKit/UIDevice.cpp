/*
 * Keeps the one device record that the application queries and that tests reconfigure. Each text
 * setter goes through one helper that refuses null, and the interface idiom is worked out from the
 * hardware machine on every call instead of being stored. An orientation change is announced
 * through the notification centre only while notifications are switched on.
 */
#include "Platform/UIKit/UIDevice.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

const char* const UIDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

namespace uikit
{
// On null the field keeps its earlier text; `what` only names the value in the log.
bool SetDeviceText(core::string& field, const char* value, const char* what)
{
    if (value == nullptr)
    {
        ErrorStringMsg("UIDevice: a null %s is refused", what);
        return false;
    }
    field = value;
    return true;
}
} // namespace uikit

UIDevice::UIDevice()
{
    resetToDefaults();
}

UIDevice* UIDevice::currentDevice()
{
    static UIDevice s_Device;
    return &s_Device;
}

// Compares prefixes of the hardware machine, not the model: "iPhone10,3" gives Phone and "x86_64"
// gives Unspecified, whatever setModel stored.
UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const
{
    if (strncmp(m_HardwareMachine.c_str(), "iPad", 4) == 0)
        return UIUserInterfaceIdiomPad;
    if (strncmp(m_HardwareMachine.c_str(), "iPhone", 6) == 0 || strncmp(m_HardwareMachine.c_str(), "iPod", 4) == 0)
        return UIUserInterfaceIdiomPhone;
    return UIUserInterfaceIdiomUnspecified;
}

bool UIDevice::setName(const char* name)
{
    return uikit::SetDeviceText(m_Name, name, "name");
}
bool UIDevice::setSystemName(const char* systemName)
{
    return uikit::SetDeviceText(m_SystemName, systemName, "system name");
}
bool UIDevice::setSystemVersion(const char* systemVersion)
{
    return uikit::SetDeviceText(m_SystemVersion, systemVersion, "system version");
}
bool UIDevice::setModel(const char* model)
{
    return uikit::SetDeviceText(m_Model, model, "model");
}
bool UIDevice::setHardwareMachine(const char* machine)
{
    return uikit::SetDeviceText(m_HardwareMachine, machine, "hardware machine");
}
bool UIDevice::setIdentifierForVendor(const char* uuid)
{
    return uikit::SetDeviceText(m_IdentifierForVendor, uuid, "vendor identifier");
}

void UIDevice::setOrientation(UIDeviceOrientation orientation)
{
    if (orientation == m_Orientation)
        return;
    // Stored before posting, so an observer that reads orientation() sees the new value.
    m_Orientation = orientation;
    if (m_GeneratingOrientationNotifications)
        NSNotificationCenter::defaultCenter().postNotificationName(UIDeviceOrientationDidChangeNotification, this);
}

// Writes the fields directly, so a reset posts no notification even when it changes the
// orientation.
void UIDevice::resetToDefaults()
{
    m_Name = "Orrery Simulated iPhone";
    m_SystemName = "iOS";
    m_SystemVersion = "11.2";
    m_Model = "iPhone";
    m_HardwareMachine = "iPhone10,3";
    m_IdentifierForVendor = "6F1C3A52-0B7E-4D2A-9C41-3E5D8B7A2F10";
    m_Orientation = UIDeviceOrientationPortrait;
    m_GeneratingOrientationNotifications = false;
}
