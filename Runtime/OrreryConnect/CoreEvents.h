#pragma once
// The analytics client's core events: first run, each session's start, the
// service's stop, a changed version, running time, and the device facts in
// their advertising and full forms.
//
//   AppRunningEvent running(59);                 // seconds of the session
//   running.localTimeOffset = PlatformWrapper::GetLocalTimeOffsetInMilliseconds();
//   running.ToJsonString(text, 1, "analytics");  // {"type":"analytics.appRunning.v1","msg":{"ts":..,"duration":59,...}}
//
// Built and written on the main thread.
#include "Runtime/CloudWebServices/CloudServiceEvent.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

namespace OrreryEngine
{
namespace Connect
{
using CloudWebService::CloudServiceEvent;

class AppStartEvent : public CloudServiceEvent
{
public:
    AppStartEvent() : CloudServiceEvent("appStart", CloudWebService::kCloudEventDispatchAtOnce) {}
};

class AppStopEvent : public CloudServiceEvent
{
public:
    AppStopEvent() : CloudServiceEvent("appStop", CloudWebService::kCloudEventDispatchAtOnce) {}
};

// "orrery_ver" and "app_ver", each only when not empty.
class AppInstallEvent : public CloudServiceEvent
{
public:
    AppInstallEvent(const core::string& engineVersion, const core::string& applicationVersion)
        : AppInstallEvent("appInstall", engineVersion, applicationVersion)
    {
    }
    void ToJsonString(JSONWrite& writer) override;
    using CloudServiceEvent::ToJsonString;

    core::string engineVersion;
    core::string applicationVersion;

protected:
    AppInstallEvent(const char* name, const core::string& engine, const core::string& application)
        : CloudServiceEvent(name, CloudWebService::kCloudEventDispatchAtOnce), engineVersion(engine),
          applicationVersion(application)
    {
    }
};

// The versions that changed.
class AppUpdateEvent : public AppInstallEvent
{
public:
    AppUpdateEvent(const core::string& engineVersion, const core::string& applicationVersion)
        : AppInstallEvent("appUpdate", engineVersion, applicationVersion)
    {
    }
};

// Seconds of running; the three other durations are written only when not 0.
class AppRunningEvent : public CloudServiceEvent
{
public:
    explicit AppRunningEvent(uint32_t duration, uint32_t focusDuration = 0, uint32_t playDuration = 0,
                             uint32_t userDuration = 0)
        : CloudServiceEvent("appRunning", CloudWebService::kCloudEventNone), duration(duration),
          focusDuration(focusDuration), playDuration(playDuration), userDuration(userDuration)
    {
    }
    void ToJsonString(JSONWrite& writer) override;
    using CloudServiceEvent::ToJsonString;

    uint32_t duration;
    uint32_t focusDuration;
    uint32_t playDuration;
    uint32_t userDuration;
    int32_t localTimeOffset = 0; // milliseconds
};

// The device facts. The full form's basic facts are given by the caller (the
// client gathers them); their hash is what the client compares with the
// stored one. An advertising identifier makes the event the advertising form.
class DeviceInfoEvent : public CloudServiceEvent
{
public:
    struct BasicFacts
    {
        core::string operatingSystem;
        core::string applicationVersion;
        core::string engineVersion;
        bool rootedOrJailbroken = false;
        bool debugBuild = false;
        core::string vrDeviceName;
        core::string vrDeviceModel;
        bool arApp = false;
    };
    struct DeviceInfo
    {
        core::string model, deviceName, cpu;
        uint32_t cpuCount = 0, cpuFrequency = 0, ram = 0, vram = 0;
        core::string screen, appResolution;
        uint32_t dpi = 0;
        core::string language;
        uint32_t sensors = 0, flags = 0;
        core::string appName, installMode, installStore, buildVersion;
        std::vector<core::string> vrDevices, buildTags;
        float uiScale = 0.0f;
        bool win8Scaling = false;
        int32_t gfxDeviceId = 0, gfxVendorId = 0;
        core::string gfxName, gfxVendor, gfxVersion, gfxDriver;
        uint32_t gfxShader = 0, gfxApi = 0, gfxTextureFlags = 0, gfxRenderTextureFlags = 0, gfxFlags = 0;
        int32_t maxTextureSize = 0;
        uint32_t copyTextureSupport = 0;
        int32_t maxCubeMapSize = 0, renderTargetCount = 0;
    };

    explicit DeviceInfoEvent(const BasicFacts& facts);
    DeviceInfoEvent(const core::string& advertisingId, bool trackingEnabled);
    void ToJsonString(JSONWrite& writer) override;
    using CloudServiceEvent::ToJsonString;

    // XXH32 (seed 0x8f37154b) of the seven basic facts' text.
    static uint32_t ComputeDeviceInfoHash(const BasicFacts& facts);
    uint32_t GetDeviceInfoHash() const { return m_Hash; }

    BasicFacts facts;
    DeviceInfo info; // filled by the client when it found a change

private:
    core::string m_AdvertisingId;
    bool m_TrackingEnabled = false;
    uint32_t m_Hash = 0;
};

// The VR device's facts; without a device it carries only the base fields.
class XRDeviceInfoEvent : public CloudServiceEvent
{
public:
    XRDeviceInfoEvent() : CloudServiceEvent("xrDeviceInfo", CloudWebService::kCloudEventWriteThrough) {}
    void ToJsonString(JSONWrite& writer) override;
    using CloudServiceEvent::ToJsonString;

    core::string deviceName, deviceModel;
    float refreshRate = 0.0f;
    Vector3f playAreaDimension = Vector3f(0, 0, 0);
    Vector3f trackedAreaDimension = Vector3f(0, 0, 0);
    dynamic_array<Vector3f> playAreaGeometry{kMemCloudService};
    dynamic_array<Vector3f> trackedAreaGeometry{kMemCloudService};
    float renderScale = 0.0f;
    float aspectRatio = -1.0f;
    float fieldOfView = 0.0f;
    float userIPD = 0.0f;
    int32_t mirrorMode = -1;
};
} // namespace Connect
} // namespace OrreryEngine
