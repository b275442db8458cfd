#pragma once
// The device the application runs on. Its answers are configuration of the
// stand-in, so a test or the player can pose as a given model and system.
//
//   UIDevice* device = UIDevice::currentDevice();
//   const char* version = device->systemVersion();     // "11.2" by default
//   const char* machine = device->hardwareMachine();   // "iPhone10,3" by default
//   device->beginGeneratingDeviceOrientationNotifications();
//
//   UIDevice::currentDevice()->setSystemVersion("9.3");   // configuration
//
// Main thread only; the returned texts stay valid until the value is set again.
#include "Runtime/Core/Containers/String.h"

enum UIDeviceOrientation
{
    UIDeviceOrientationUnknown = 0,
    UIDeviceOrientationPortrait = 1,
    UIDeviceOrientationPortraitUpsideDown = 2,
    UIDeviceOrientationLandscapeLeft = 3,
    UIDeviceOrientationLandscapeRight = 4,
    UIDeviceOrientationFaceUp = 5,
    UIDeviceOrientationFaceDown = 6
};

enum UIUserInterfaceIdiom
{
    UIUserInterfaceIdiomUnspecified = -1,
    UIUserInterfaceIdiomPhone = 0,
    UIUserInterfaceIdiomPad = 1
};

class UIDevice
{
public:
    static UIDevice* currentDevice();

    const char* name() const { return m_Name.c_str(); }
    const char* systemName() const { return m_SystemName.c_str(); }
    const char* systemVersion() const { return m_SystemVersion.c_str(); }
    // The marketing family ("iPhone", "iPad", "iPod touch").
    const char* model() const { return m_Model.c_str(); }
    // The hardware identifier the kernel reports as "hw.machine" on the device.
    const char* hardwareMachine() const { return m_HardwareMachine.c_str(); }
    // The vendor identifier's UUID text.
    const char* identifierForVendor() const { return m_IdentifierForVendor.c_str(); }
    UIUserInterfaceIdiom userInterfaceIdiom() const;

    UIDeviceOrientation orientation() const { return m_Orientation; }
    bool isGeneratingDeviceOrientationNotifications() const { return m_GeneratingOrientationNotifications; }
    void beginGeneratingDeviceOrientationNotifications() { m_GeneratingOrientationNotifications = true; }
    void endGeneratingDeviceOrientationNotifications() { m_GeneratingOrientationNotifications = false; }

    // Configuration of the stand-in. Null texts are refused with an error.
    bool setName(const char* name);
    bool setSystemName(const char* systemName);
    bool setSystemVersion(const char* systemVersion);
    bool setModel(const char* model);
    bool setHardwareMachine(const char* machine);
    bool setIdentifierForVendor(const char* uuid);
    // Posts UIDeviceOrientationDidChangeNotification while notifications are
    // generated and the orientation changes.
    void setOrientation(UIDeviceOrientation orientation);
    void resetToDefaults();

private:
    UIDevice();

    core::string m_Name;
    core::string m_SystemName;
    core::string m_SystemVersion;
    core::string m_Model;
    core::string m_HardwareMachine;
    core::string m_IdentifierForVendor;
    UIDeviceOrientation m_Orientation;
    bool m_GeneratingOrientationNotifications;
};

extern const char* const UIDeviceOrientationDidChangeNotification;
