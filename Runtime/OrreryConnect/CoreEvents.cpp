/*
 * Turns the analytics events into JSON members. Each writer here first lets the base event write
 * its own fields, then appends those of its type, leaving out many optional values that still hold
 * their unset marker. The device event has two exclusive shapes, chosen by whether it holds an
 * advertising identifier, and its full shape carries a hash fixed when the event was constructed.
 */
#include "Runtime/OrreryConnect/CoreEvents.h"

#include "Modules/JSONSerialize/JSONSerialize.h"
#include "Runtime/OrreryConnect/EventWriting.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Utilities/Format.h"

#include <xxhash.h>

namespace OrreryEngine
{
namespace Connect
{
using namespace event_writing;

namespace
{
// Exact comparison: a single non-zero component is enough, so (0, 0, 2) counts, while negative
// zero equals zero and does not.
bool AnyNonZero(const Vector3f& v)
{
    return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f;
}
} // namespace

void AppInstallEvent::ToJsonString(JSONWrite& writer)
{
    CloudServiceEvent::ToJsonString(writer);
    PutTextIfAny(writer, "orrery_ver", engineVersion);
    PutTextIfAny(writer, "app_ver", applicationVersion);
}

void AppRunningEvent::ToJsonString(JSONWrite& writer)
{
    CloudServiceEvent::ToJsonString(writer);
    Put(writer, "duration", duration);
    // The total above is written even at 0; these three drop out at 0, so a reader must take a
    // missing key as 0.
    if (focusDuration != 0)
        Put(writer, "focus_duration", focusDuration);
    if (playDuration != 0)
        Put(writer, "play_duration", playDuration);
    if (userDuration != 0)
        Put(writer, "user_duration", userDuration);
    Put(writer, "local_time_offset", localTimeOffset);
}

// The hash is taken from the argument once; later edits to the public facts change the JSON but
// not the hash.
DeviceInfoEvent::DeviceInfoEvent(const BasicFacts& basic)
    : CloudServiceEvent("deviceInfo", CloudWebService::kCloudEventWriteThrough), facts(basic),
      m_Hash(ComputeDeviceInfoHash(basic))
{
}

// Leaves facts, info and the hash at their defaults. The identifier must not be empty, since
// ToJsonString would then write the full form from those defaults.
DeviceInfoEvent::DeviceInfoEvent(const core::string& advertisingId, bool trackingEnabled)
    : CloudServiceEvent("deviceInfo", CloudWebService::kCloudEventWriteThrough), m_AdvertisingId(advertisingId),
      m_TrackingEnabled(trackingEnabled)
{
}

uint32_t DeviceInfoEvent::ComputeDeviceInfoHash(const BasicFacts& f)
{
    // The parts are joined without separators, flags as 1 or 0: "OS 1", "2.0", "3.1", false, true
    // and two empty names give "OS 12.03.101". Order, format and seed must stay as they are, or an
    // unchanged device would no longer match its stored hash. arApp is not included, so a change
    // in it alone keeps the hash.
    const core::string text = Format("%s%s%s%d%d%s%s", f.operatingSystem.c_str(), f.applicationVersion.c_str(),
                                     f.engineVersion.c_str(), f.rootedOrJailbroken ? 1 : 0, f.debugBuild ? 1 : 0,
                                     f.vrDeviceName.c_str(), f.vrDeviceModel.c_str());
    return XXH32(text.c_str(), text.size(), 0x8f37154bu);
}

void DeviceInfoEvent::ToJsonString(JSONWrite& writer)
{
    CloudServiceEvent::ToJsonString(writer);
    // An identifier selects the short form: two members, then out, so no device facts or hash
    // travel with it.
    if (!m_AdvertisingId.empty())
    {
        PutText(writer, "adsid", m_AdvertisingId);
        Put(writer, "ads_tracking", m_TrackingEnabled);
        return;
    }
    PutText(writer, "os_ver", facts.operatingSystem);
    PutText(writer, "app_ver", facts.applicationVersion);
    Put(writer, "rooted_jailbroken", facts.rootedOrJailbroken);
    Put(writer, "debug_build", facts.debugBuild);
    PutTextIfAny(writer, "vr_device_name", facts.vrDeviceName);
    PutTextIfAny(writer, "vr_device_model", facts.vrDeviceModel);
    PutTextsIfAny(writer, "vr_devices", info.vrDevices);
    PutTextsIfAny(writer, "build_tags", info.buildTags);
    // Written only as true; a missing key stands for false.
    if (facts.arApp)
        Put(writer, "ar_plugin_loaded", true);
    Put(writer, "device_info_hash", m_Hash);
    PutText(writer, "model", info.model);
    PutText(writer, "device_name", info.deviceName);
    PutText(writer, "cpu", info.cpu);
    Put(writer, "cpu_count", info.cpuCount);
    Put(writer, "cpu_freq", info.cpuFrequency);
    Put(writer, "ram", info.ram);
    Put(writer, "vram", info.vram);
    PutText(writer, "screen", info.screen);
    PutText(writer, "app_resolution", info.appResolution);
    Put(writer, "dpi", info.dpi);
    PutText(writer, "lang", info.language);
    Put(writer, "sensors", info.sensors);
    Put(writer, "flags", info.flags);
    PutText(writer, "app_name", info.appName);
    PutText(writer, "app_install_mode", info.installMode);
    PutText(writer, "app_install_store", info.installStore);
    PutText(writer, "app_build_ver", info.buildVersion);
    if (info.uiScale != 0.0f)
        Put(writer, "ui_scale", info.uiScale);
    if (info.win8Scaling)
        Put(writer, "win8_ui_scaling", true);
    Put(writer, "gfx_device_id", info.gfxDeviceId);
    Put(writer, "gfx_device_vendor_id", info.gfxVendorId);
    PutText(writer, "gfx_name", info.gfxName);
    PutText(writer, "gfx_vendor", info.gfxVendor);
    PutText(writer, "gfx_ver", info.gfxVersion);
    PutText(writer, "gfx_driver", info.gfxDriver);
    Put(writer, "gfx_shader", info.gfxShader);
    Put(writer, "gfx_api", info.gfxApi);
    Put(writer, "gfx_tex", info.gfxTextureFlags);
    Put(writer, "gfx_rt", info.gfxRenderTextureFlags);
    Put(writer, "gfx_flags", info.gfxFlags);
    Put(writer, "max_texture_size", info.maxTextureSize);
    Put(writer, "copy_texture_support", info.copyTextureSupport);
    Put(writer, "max_cubemap_size", info.maxCubeMapSize);
    Put(writer, "render_target_count", info.renderTargetCount);
}

void XRDeviceInfoEvent::ToJsonString(JSONWrite& writer)
{
    CloudServiceEvent::ToJsonString(writer);
    PutTextIfAny(writer, "xr_device_name", deviceName);
    PutTextIfAny(writer, "xr_device_model", deviceModel);
    if (refreshRate != 0.0f)
        Put(writer, "vr_refresh_rate", refreshRate);
    if (AnyNonZero(playAreaDimension))
        Put(writer, "vr_play_area_dimension", playAreaDimension);
    if (AnyNonZero(trackedAreaDimension))
        Put(writer, "vr_tracked_area_dimension", trackedAreaDimension);
    // The method is not const, so the writer can take the arrays by reference without the copy Put
    // would make.
    if (!playAreaGeometry.empty())
        writer.Transfer(playAreaGeometry, "vr_play_area_geometry");
    if (!trackedAreaGeometry.empty())
        writer.Transfer(trackedAreaGeometry, "vr_tracked_area_geometry");
    if (renderScale != 0.0f)
        Put(writer, "vr_render_scale", renderScale);
    // The unset marker here is negative (the default is -1), so 0 is written, unlike the other
    // floats. The mirror mode below likewise treats 0 as a value and -1 as unset.
    if (aspectRatio >= 0.0f)
        Put(writer, "vr_aspectratio", aspectRatio);
    if (fieldOfView != 0.0f)
        Put(writer, "vr_field_of_view", fieldOfView);
    if (userIPD != 0.0f)
        Put(writer, "vr_user_device_ipd", userIPD);
    if (mirrorMode != -1)
        Put(writer, "vr_device_mirror_mode", mirrorMode);
}
} // namespace Connect
} // namespace OrreryEngine
