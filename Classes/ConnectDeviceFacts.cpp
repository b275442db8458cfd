#include "Classes/ConnectDeviceFacts.h"

#include "Classes/MotionSensors.h"
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/SensorInput.h"
#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Camera/MotionVectorRenderLoop.h"
#include "Runtime/Camera/ShadowShaderParams.h"
#include "Runtime/GfxDevice/Setup/GfxDeviceSetup.h"
#include "Runtime/OrreryConnect/PlatformFacts.h"

namespace connect_device_facts_detail
{
using OrreryEngine::PlatformWrapper::SensorAvailability;

SensorAvailability Sensors()
{
    SensorAvailability sensors;
    sensors.gyroscope = IsGyroAvailable();
    sensors.accelerometer = systeminfo::SupportsAccelerometer();
    sensors.locationService = systeminfo::SupportsLocationService();
    sensors.compassHeading = LocationService::IsHeadingAvailable();
    sensors.multiTouch = true; // the engine view always takes several touches
    sensors.vibration = systeminfo::SupportsVibration();
    sensors.touchPressure = IsTouchPressureSupported();
    sensors.audio = systeminfo::SupportsAudio();
    return sensors;
}

int InstallMode()
{
    return GetApplicationInfo().GetInstallMode();
}

int ThreadingMode()
{
    return int(g_GfxThreadingMode);
}

// The texts live in the application information, which is never destroyed.
const char* ApplicationIdentifier()
{
    static core::string text;
    text = GetApplicationInfo().GetApplicationIdentifier();
    return text.c_str();
}

const char* InstallerName()
{
    static core::string text;
    text = GetApplicationInfo().GetInstallerName();
    return text.c_str();
}

// The facts count 3 as rooted; the application information calls it broken open.
int SandboxType()
{
    return GetApplicationInfo().GetSandboxType() == ApplicationInfo::kSandboxBroken ? 3 : 0;
}

const OrreryEngine::PlatformWrapper::DeviceFactsSource kSource = {&Sensors,
                                                                  &InstallMode,
                                                                  &ThreadingMode,
                                                                  &SupportsMotionVectors,
                                                                  &CheckPlatformSupportsShadows,
                                                                  &ApplicationIdentifier,
                                                                  &InstallerName,
                                                                  &SandboxType};
} // namespace connect_device_facts_detail

void InstallConnectDeviceFacts()
{
    OrreryEngine::PlatformWrapper::SetDeviceFactsSource(&connect_device_facts_detail::kSource);
}
