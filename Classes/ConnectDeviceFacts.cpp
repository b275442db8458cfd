#include "Classes/ConnectDeviceFacts.h"

#include "Classes/MotionSensors.h"
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/SensorInput.h"
#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "PlatformDependent/iPhonePlayer/System/Time.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Camera/MotionVectorRenderLoop.h"
#include "Runtime/Camera/ShadowShaderParams.h"
#include "Runtime/CloudWebServices/DataDispatcher.h"
#include "Runtime/CloudWebServices/SessionEventManager.h"
#include "Runtime/GfxDevice/Setup/GfxDeviceSetup.h"
#include "Runtime/OrreryConnect/PlatformFacts.h"
#include "Runtime/OrreryConnect/PlatformWrapper.h"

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

// The engine's time since start-up, which follows the run loop's virtual clock
// when the player runs on one: session pauses, the archive timer and the upload
// retries then wait in player time, as frames pass.
double EngineSeconds()
{
    return GetTimeSinceStartup();
}

uint32_t EngineWholeSeconds()
{
    return uint32_t(GetTimeSinceStartup());
}

// The session count, the user id and the client's values live in the player's
// own preferences, so they outlast the process.
core::string GetPreference(const core::string& key, const core::string& defaultValue)
{
    return PlayerPrefs::GetString(key, defaultValue);
}

void SetPreference(const core::string& key, const core::string& value)
{
    PlayerPrefs::SetString(key, value);
}

const OrreryEngine::PlatformWrapper::PreferenceStore kPreferences = {&GetPreference, &SetPreference,
                                                                     &PlayerPrefs::Sync};
} // namespace connect_device_facts_detail

void InstallConnectDeviceFacts()
{
    using namespace connect_device_facts_detail;
    OrreryEngine::PlatformWrapper::SetDeviceFactsSource(&kSource);
    OrreryEngine::PlatformWrapper::SetClocks(&EngineSeconds, nullptr);
    OrreryEngine::PlatformWrapper::SetPreferenceStore(&kPreferences);
    OrreryEngine::CloudWebService::DataDispatcher::SetClocks(nullptr, &EngineWholeSeconds);
    OrreryEngine::CloudWebService::SessionEventManager::SetClock(&EngineWholeSeconds);
}
