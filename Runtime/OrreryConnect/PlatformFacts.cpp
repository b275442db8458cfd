/*
 * Collects facts about the device, its graphics, the application and a VR headset, and packs them
 * into the connect events. FillDeviceInfo and FillXRDeviceInfo drive the small getters, each of
 * which can also be called alone and mostly falls back to a neutral value when its source is
 * absent. Yes-or-no facts are packed into 32-bit words in which the bit position carries the
 * meaning. Two pointers set from outside are the shared state: the facts source and the VR device,
 * so both should be set before an event is filled.
 */
#include "Runtime/OrreryConnect/PlatformFacts.h"

#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/OrreryGUID.h"

#include <cstring>

namespace OrreryEngine
{
namespace PlatformWrapper
{
namespace
{
// Table of function pointers, kept by address and not copied, so it must outlive its use here.
// Null means no source, and single entries may be null too, which is why callers test both.
const DeviceFactsSource* s_Source = nullptr;

// Shifts an unsigned one, so bit 31 is well defined; the position must lie between 0 and 31.
uint32_t Bit(bool set, int bit)
{
    return set ? (1u << bit) : 0u;
}

// Entry i of the table reports on bit i + 1, so reordering a table changes the meaning of the
// word. With a table starting 12, 33 and only format 33 supported, the result is 1 | 4 = 5. The
// table is taken by reference so that sizeof sees the whole array, and it may hold at most 31
// entries.
template <class Table> uint32_t TableBits(const bool* supported, int count, const Table& formats)
{
    uint32_t flags = 1u; // bit 0: the word was filled
    for (size_t i = 0; i < sizeof(formats) / sizeof(formats[0]); ++i)
    {
        const int format = formats[i];
        // A format number outside the support array leaves its bit clear instead of reading past
        // the end.
        if (format >= 0 && format < count && supported[format])
            flags |= 1u << (i + 1);
    }
    return flags;
}
} // namespace

void SetDeviceFactsSource(const DeviceFactsSource* source)
{
    s_Source = source;
}

// Each sensor has a fixed bit: gyroscope and audio alone give 1 | 128 = 129.
uint32_t GetSensorFlags(const SensorAvailability& s)
{
    return Bit(s.gyroscope, 0) | Bit(s.accelerometer, 1) | Bit(s.locationService, 2) | Bit(s.compassHeading, 3) |
           Bit(s.multiTouch, 4) | Bit(s.vibration, 5) | Bit(s.touchPressure, 6) | Bit(s.audio, 7);
}

// A source with a sensors function answers for the whole structure, and its result is not merged
// with the system layer's.
SensorAvailability GetSensorAvailability()
{
    if (s_Source != nullptr && s_Source->sensors != nullptr)
        return s_Source->sensors();
    // Without the shell only what the system layer answers itself.
    SensorAvailability sensors;
    // The fields not assigned here keep the structure's defaults.
    sensors.accelerometer = systeminfo::SupportsAccelerometer();
    sensors.locationService = systeminfo::SupportsLocationService();
    sensors.vibration = systeminfo::SupportsVibration();
    sensors.audio = systeminfo::SupportsAudio();
    return sensors;
}

uint32_t GetSensorFlags()
{
    return GetSensorFlags(GetSensorAvailability());
}

uint32_t GetScreenDPI()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    const float dpi = screen != nullptr ? screen->GetDPI() : 0.0f;
    // The fraction is cut, so 326.7 becomes 326. Testing for a positive value first avoids
    // converting a negative float to unsigned, which is undefined.
    return dpi > 0.0f ? uint32_t(dpi) : 0u;
}

core::string GetScreenResolution()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return core::string();
    // Width comes first, with spaces around the x, as in "1920 x 1080".
    return Format("%u x %u", unsigned(screen->GetWidth()), unsigned(screen->GetHeight()));
}

// Bits 6, 11, 30 and 31 are constant, so the word is at least 0xC0000840; with both depth texture
// bits set it is 0xC3000840.
uint32_t GetInfoFlags(const GraphicsCaps& caps)
{
    return Bit(true, 6) | Bit(true, 11) | Bit(true, 30) | Bit(true, 31) | Bit(caps.m_HasNativeDepthTexture, 24) |
           Bit(caps.m_HasStencilInDepthTexture, 25);
}

uint32_t GetTextureFormatSupportFlags(const GraphicsCaps& caps)
{
    // Nine entries fill bits 1 to 9.
    static const int kFormats[] = {12, 33, 34, 36, 47, 57, 20, 17, 18};
    return TableBits(caps.m_SupportsTextureFormat, kTextureFormatCount, kFormats);
}

uint32_t GetRenderTextureFormatSupportFlags(const GraphicsCaps& caps)
{
    // Seven entries fill bits 1 to 7, which leaves bit 8 free for the auto-resolve flag. An eighth
    // entry would collide with it.
    static const int kFormats[] = {1, 3, 2, 11, 8, 14, 13};
    return TableBits(caps.m_SupportsRenderTextureFormat, kRenderTextureFormatCount, kFormats) |
           Bit(caps.m_HasMultiSampleAutoResolve, 8);
}

// Packs capabilities into bits 0 to 22. Bits 0, 11 and 14 are constant, so the word is at least
// 0x4801. The inputs in the second argument are facts that GraphicsCaps does not carry; passing
// them in keeps this function free of global state.
uint32_t GetGraphicsCapsSupportFlags(const GraphicsCaps& caps, const GraphicsFlagInputs& in)
{
    // Positions in this mask differ from those in the result: mask bits 14, 11, 10 and 13 become
    // result bits 2, 3, 16 and 17. Note also that m_NPOTSupport must equal 2, that bit 21 is the
    // inverse of its field, and that bit 22 needs device, build and platform to agree on shadows.
    const uint32_t shader = caps.m_ShaderCaps;
    // The record keeps no render-to-cube flag: a device with cube maps renders to them.
    return Bit(true, 0) | Bit(caps.m_NPOTSupport == 2, 1) | Bit((shader & (1u << 14)) != 0, 2) |
           Bit((shader & (1u << 11)) != 0, 3) | Bit(caps.m_MaxCubeMapSize > 0, 4) | Bit(caps.m_HasNativeShadowMap, 5) |
           Bit(caps.m_HasSparseTextures, 6) | Bit(caps.m_MaxRandomWriteTargets != 0, 7) |
           Bit(caps.m_SinglePassStereo != 0, 8) | Bit(caps.m_HasSRGBReadWrite, 9) | Bit(caps.m_HasInstancing, 10) |
           Bit(true, 11) | Bit(caps.m_HasMultiSample, 12) | Bit(caps.m_Has3DTextures, 13) | Bit(true, 14) |
           Bit(in.threadingMode == 2, 15) | Bit((shader & (1u << 10)) != 0, 16) | Bit((shader & (1u << 13)) != 0, 17) |
           Bit(caps.m_NPOTRenderTextureSupport > 0, 18) | Bit(in.supportsMotionVectors, 19) |
           Bit(caps.m_UsesReversedZBuffer, 20) | Bit(!caps.m_UsesOpenGLTextureCoords, 21) |
           Bit(caps.m_HasShadows && in.buildHasShadows && in.platformSupportsShadows, 22);
}

// Gathers the values that come from the facts source and the build settings. Without a source the
// first three keep the structure's defaults.
GraphicsFlagInputs GetGraphicsFlagInputs()
{
    GraphicsFlagInputs in;
    if (s_Source != nullptr)
    {
        // A missing function counts as 0 or false, so a partly filled source is accepted.
        in.threadingMode = s_Source->graphicsThreadingMode ? s_Source->graphicsThreadingMode() : 0;
        in.supportsMotionVectors = s_Source->supportsMotionVectors && s_Source->supportsMotionVectors();
        in.platformSupportsShadows = s_Source->platformSupportsShadows && s_Source->platformSupportsShadows();
    }
    const BuildSettings* build = GetBuildSettingsPtr();
    in.buildHasShadows = build != nullptr && build->GetHasShadows();
    return in;
}

uint32_t GetShaderCaps(const GraphicsCaps& caps)
{
    return uint32_t(GetShaderModelNumericValueFromRequirementsMask(caps.m_ShaderCaps));
}

uint32_t GetRendererAPI()
{
    // Returns 0 when there is no device, and asks for the device only after that test.
    return IsGfxDevice() ? uint32_t(GetGfxDevice().GetRenderer()) : 0u;
}

// Takes the driver library text out of the version string. Null inputs are accepted: a null
// version counts as empty, and a null or empty library leaves the version as it is.
core::string GetCleanGraphicsFixedVersion(const char* fixedVersion, const char* driverLibrary)
{
    core::string text(fixedVersion != nullptr ? fixedVersion : "");
    if (driverLibrary == nullptr || *driverLibrary == '\0')
        return text;
    const size_t length = std::strlen(driverLibrary);
    const size_t at = text.find(driverLibrary);
    // Removes the first match together with the one character before it: "3.0 abc" with library
    // "abc" matches at 4, erases 4 characters from 3 and leaves "3.0". A match at 0 or 1 stays; at
    // 0 there is no character before it to remove.
    if (at != core::string::npos && at >= 2)
        text.erase(at - 1, length + 1);
    return text;
}

const char* GetApplicationInstallMode(int mode)
{
    static const char* const kModes[] = {"store", "dev_release", "adhoc", "enterprise", "editor"};
    // Modes count from 1, so 1 gives "store" and 5 gives "editor"; other values give an empty
    // string. The result is a literal that the caller must not free.
    return mode >= 1 && mode <= 5 ? kModes[mode - 1] : "";
}

const char* GetApplicationInstallMode()
{
    // Without a source or its function the mode is 0, which maps to the empty string.
    return GetApplicationInstallMode(s_Source != nullptr && s_Source->installMode ? s_Source->installMode() : 0);
}

namespace
{
core::string SourceText(const char* (*text)())
{
    // Both a missing function and a null answer end as an empty string, because a string must not
    // be built from a null pointer.
    const char* answer = text != nullptr ? text() : nullptr;
    return core::string(answer != nullptr ? answer : "");
}
} // namespace

core::string GetApplicationId()
{
    return s_Source != nullptr ? SourceText(s_Source->applicationIdentifier) : core::string();
}

core::string GetApplicationInstallerName()
{
    return s_Source != nullptr ? SourceText(s_Source->installerName) : core::string();
}

bool IsRootedOrJailbroken()
{
    // Without a source the answer is false, so false also covers the case where nothing is known.
    return s_Source != nullptr && s_Source->sandboxType != nullptr && s_Source->sandboxType() == 3;
}

core::string GetBuildVersion()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr ? build->GetVersion() : core::string();
}

core::string GetApplicationBuildGUID()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr ? GUIDToString(build->GetBuildGUID()) : core::string();
}

namespace
{
// Copies the strings, so the result stays valid independently of the build settings.
std::vector<core::string> Texts(const dynamic_array<core::string>& list)
{
    return std::vector<core::string>(list.begin(), list.end());
}
} // namespace

std::vector<core::string> GetBuildTags()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr ? Texts(build->GetBuildTags()) : std::vector<core::string>();
}

std::vector<core::string> GetEnabledVRDevices()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr ? Texts(build->GetEnabledVRDevices()) : std::vector<core::string>();
}

// A fixed value here; it still fills its field in the device event.
float GetUIScale()
{
    return 0.0f;
}

bool GetWin8ScalingMode()
{
    return false;
}

// Assigns the device record field by field from the getters above. Strings that arrive as C
// pointers are mostly replaced by empty text when null.
void FillDeviceInfo(Connect::DeviceInfoEvent::DeviceInfo& info)
{
    const char* model = systeminfo::GetDeviceModel();
    const char* name = systeminfo::GetDeviceName();
    info.model = model != nullptr ? model : "";
    info.deviceName = name != nullptr ? name : "";
    info.cpu = systeminfo::GetProcessorType();
    info.cpuCount = uint32_t(systeminfo::GetProcessorCount());
    const int frequency = systeminfo::GetProcessorFrequencyMHz();
    // Tested before the cast, since -1 would otherwise turn into 4294967295; memory sizes below
    // get the same treatment.
    info.cpuFrequency = frequency > 0 ? uint32_t(frequency) : 0u;
    const int memory = systeminfo::GetPhysicalMemoryMB();
    info.ram = memory > 0 ? uint32_t(memory) : 0u;
    info.language = systeminfo::GetSystemLanguageCulture(systeminfo::GetSystemLanguage());
    info.screen = GetScreenResolution();
    // Both resolutions are the same text, since the screen manager is the one source for them.
    info.appResolution = info.screen;
    info.dpi = GetScreenDPI();

    // One reference serves all the graphics fields below, so they describe the same device.
    const GraphicsCaps& caps = GetGraphicsCaps();
    info.sensors = GetSensorFlags();
    info.flags = GetInfoFlags(caps);
    info.installMode = GetApplicationInstallMode();
    info.appName = GetApplicationId();
    info.installStore = GetApplicationInstallerName();
    info.buildVersion = GetBuildVersion();
    info.buildTags = GetBuildTags();
    info.vrDevices = GetEnabledVRDevices();
    info.uiScale = GetUIScale();
    info.win8Scaling = GetWin8ScalingMode();
    info.vram = caps.m_VideoMemoryMB > 0 ? uint32_t(caps.m_VideoMemoryMB) : 0u;
    info.gfxDeviceId = int32_t(caps.m_RendererID);
    info.gfxVendorId = int32_t(caps.m_VendorID);
    info.gfxName = caps.m_RendererString != nullptr ? caps.m_RendererString : "";
    info.gfxVendor = caps.m_VendorString != nullptr ? caps.m_VendorString : "";
    // The driver text is cut from the version because it is reported separately in gfxDriver.
    info.gfxVersion = GetCleanGraphicsFixedVersion(caps.m_FixedVersionString, caps.m_DriverLibraryString);
    info.gfxDriver = caps.m_DriverLibraryString != nullptr ? caps.m_DriverLibraryString : "";
    info.gfxShader = GetShaderCaps(caps);
    info.gfxApi = GetRendererAPI();
    info.gfxTextureFlags = GetTextureFormatSupportFlags(caps);
    info.gfxRenderTextureFlags = GetRenderTextureFormatSupportFlags(caps);
    info.gfxFlags = GetGraphicsCapsSupportFlags(caps, GetGraphicsFlagInputs());
    info.maxTextureSize = caps.m_MaxTextureSize;
    info.copyTextureSupport = uint32_t(caps.m_CopyTextureSupport);
    info.maxCubeMapSize = caps.m_MaxCubeMapSize;
    info.renderTargetCount = caps.m_MaxMRTs;
}
} // namespace PlatformWrapper

namespace
{
// Not owned: replacing it or setting null does not delete the previous device.
IVRDevice* s_VRDevice = nullptr;
}

IVRDevice* GetIVRDevice()
{
    return s_VRDevice;
}

void SetIVRDevice(IVRDevice* device)
{
    s_VRDevice = device;
}

namespace PlatformWrapper
{
namespace
{
// Name, model, refresh rate and eye distance are reported only while the device is active.
const IVRDevice* ActiveVRDevice()
{
    const IVRDevice* device = GetIVRDevice();
    // An inactive device is treated like a missing one, so the four getters that use this return
    // empty text or 0.
    return device != nullptr && device->GetActive() ? device : nullptr;
}
} // namespace

core::string GetVRDeviceName()
{
    const IVRDevice* device = ActiveVRDevice();
    return device != nullptr ? device->GetDeviceName() : core::string();
}

core::string GetVRDeviceModel()
{
    const IVRDevice* device = ActiveVRDevice();
    return device != nullptr ? device->GetDeviceModel() : core::string();
}

float GetVRDeviceRefreshRate()
{
    const IVRDevice* device = ActiveVRDevice();
    return device != nullptr ? device->GetRefreshRate() : 0.0f;
}

float GetVRUserDeviceIPD()
{
    const IVRDevice* device = ActiveVRDevice();
    return device != nullptr ? device->GetUserIPD() : 0.0f;
}

// From here on the getters ask the device even while it is inactive, and use their fallback only
// when none is set.
float GetVRFieldOfView()
{
    const IVRDevice* device = GetIVRDevice();
    return device != nullptr ? device->GetFieldOfView() : 0.0f;
}

float GetVRAspectRatio()
{
    const IVRDevice* device = GetIVRDevice();
    // The fallback is -1 here and for the mirror mode, while the other numbers fall back to 0.
    return device != nullptr ? device->GetAspectRatio() : -1.0f;
}

int32_t GetVRDeviceMirrorMode()
{
    const IVRDevice* device = GetIVRDevice();
    return device != nullptr ? device->GetMirrorViewMode() : -1;
}

float GetVRRenderScale()
{
    const IVRDevice* device = GetIVRDevice();
    return device != nullptr ? device->GetRenderScale() : 0.0f;
}

Vector3f GetVRPlayAreaBoundaryDimension()
{
    const IVRDevice* device = GetIVRDevice();
    return device != nullptr ? device->GetPlayAreaDimension() : Vector3f(0, 0, 0);
}

Vector3f GetVRTrackedAreaBoundaryDimension()
{
    const IVRDevice* device = GetIVRDevice();
    return device != nullptr ? device->GetTrackedAreaDimension() : Vector3f(0, 0, 0);
}

// Without a device the array is left untouched, so the caller should pass an empty one if old
// points must not remain.
void GetVRPlayAreaGeometry(dynamic_array<Vector3f>& points)
{
    if (const IVRDevice* device = GetIVRDevice())
        device->GetPlayAreaGeometry(points);
}

void GetVRTrackedAreaGeometry(dynamic_array<Vector3f>& points)
{
    if (const IVRDevice* device = GetIVRDevice())
        device->GetTrackedAreaGeometry(points);
}

// Can be called with no device set: text becomes empty, numbers take their fallbacks and the two
// geometry arrays keep what they held.
void FillXRDeviceInfo(Connect::XRDeviceInfoEvent& event)
{
    event.deviceName = GetVRDeviceName();
    event.deviceModel = GetVRDeviceModel();
    event.refreshRate = GetVRDeviceRefreshRate();
    event.playAreaDimension = GetVRPlayAreaBoundaryDimension();
    event.trackedAreaDimension = GetVRTrackedAreaBoundaryDimension();
    GetVRPlayAreaGeometry(event.playAreaGeometry);
    GetVRTrackedAreaGeometry(event.trackedAreaGeometry);
    event.renderScale = GetVRRenderScale();
    event.aspectRatio = GetVRAspectRatio();
    event.fieldOfView = GetVRFieldOfView();
    event.userIPD = GetVRUserDeviceIPD();
    event.mirrorMode = GetVRDeviceMirrorMode();
}
} // namespace PlatformWrapper
} // namespace OrreryEngine
