#pragma once
// The device, build and graphics facts the device-info event reports, as texts
// and flag words:
//
//   uint32_t tex = PlatformWrapper::GetTextureFormatSupportFlags(GetGraphicsCaps());
//   core::string v = PlatformWrapper::GetCleanGraphicsFixedVersion("X 1.0 abc", "abc"); // "X 1.0"
//   PlatformWrapper::FillDeviceInfo(event.info);   // everything, from the live sources
//
// What the engine below cannot answer (the touch and motion sensors, install mode, the graphics
// threading mode, the motion-vector and platform shadow checks of the render
// loop) comes from a source the platform layer installs; without one every such
// fact is absent. Main thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/OrreryConnect/CoreEvents.h"

#include <cstdint>
#include <vector>

struct GraphicsCaps;

namespace OrreryEngine
{
namespace PlatformWrapper
{
struct SensorAvailability
{
    bool gyroscope = false, accelerometer = false, locationService = false, compassHeading = false;
    bool multiTouch = false, vibration = false, touchPressure = false, audio = false;
};

// What the render loop and the shell know; each member may be null (absent, false, 0).
struct DeviceFactsSource
{
    SensorAvailability (*sensors)();
    int (*installMode)();
    int (*graphicsThreadingMode)();
    bool (*supportsMotionVectors)();
    bool (*platformSupportsShadows)();
    const char* (*applicationIdentifier)();
    const char* (*installerName)();
    int (*sandboxType)(); // 3: the device is rooted or jailbroken
};
// Null restores the default (no source).
void SetDeviceFactsSource(const DeviceFactsSource* source);

// The inputs of the graphics flag word that lie outside the capability record.
struct GraphicsFlagInputs
{
    int threadingMode = 0;
    bool buildHasShadows = false;
    bool supportsMotionVectors = false;
    bool platformSupportsShadows = false;
};

// The source's answer; without one the system layer's accelerometer, location,
// vibration and audio answers.
SensorAvailability GetSensorAvailability();
uint32_t GetSensorFlags(const SensorAvailability& sensors);
uint32_t GetSensorFlags();
// The screen manager's; 0 and "" without one.
uint32_t GetScreenDPI();
// "<width> x <height>".
core::string GetScreenResolution();
uint32_t GetInfoFlags(const GraphicsCaps& caps);
uint32_t GetTextureFormatSupportFlags(const GraphicsCaps& caps);
uint32_t GetRenderTextureFormatSupportFlags(const GraphicsCaps& caps);
uint32_t GetGraphicsCapsSupportFlags(const GraphicsCaps& caps, const GraphicsFlagInputs& inputs);
GraphicsFlagInputs GetGraphicsFlagInputs();
// The shader model number (20 … 50) of the record's shader capability mask.
uint32_t GetShaderCaps(const GraphicsCaps& caps);
// The device's renderer kind, or 0 without a real device.
uint32_t GetRendererAPI();
// The fixed version without " <driver library>" when the library text follows
// at least two characters of it.
core::string GetCleanGraphicsFixedVersion(const char* fixedVersion, const char* driverLibrary);

// 1 "store", 2 "dev_release", 3 "adhoc", 4 "enterprise", 5 "editor", else "".
const char* GetApplicationInstallMode(int mode);
const char* GetApplicationInstallMode();
// The source's texts, "" without them.
core::string GetApplicationId();
core::string GetApplicationInstallerName();
bool IsRootedOrJailbroken();
// The build settings' facts, empty without build settings.
core::string GetBuildVersion();
core::string GetApplicationBuildGUID();
std::vector<core::string> GetBuildTags();
std::vector<core::string> GetEnabledVRDevices();
// Display scaling of desktop shells; a phone has none (0 and false).
float GetUIScale();
bool GetWin8ScalingMode();

// The device, build and graphics members of the device-info event.
void FillDeviceInfo(Connect::DeviceInfoEvent::DeviceInfo& info);
} // namespace PlatformWrapper
} // namespace OrreryEngine

namespace OrreryEngine
{
// The VR device the VR facts read. Nothing on this player registers one; a VR
// back end would install itself with SetIVRDevice.
class IVRDevice
{
public:
    virtual ~IVRDevice() = default;
    virtual bool GetActive() const = 0;
    virtual core::string GetDeviceName() const = 0;
    virtual core::string GetDeviceModel() const = 0;
    virtual float GetFieldOfView() const = 0;
    virtual float GetRefreshRate() const = 0;
    virtual float GetAspectRatio() const = 0;
    virtual float GetUserIPD() const = 0;
    virtual int32_t GetMirrorViewMode() const = 0;
    virtual Vector3f GetPlayAreaDimension() const = 0;
    virtual Vector3f GetTrackedAreaDimension() const = 0;
    virtual void GetPlayAreaGeometry(dynamic_array<Vector3f>& points) const = 0;
    virtual void GetTrackedAreaGeometry(dynamic_array<Vector3f>& points) const = 0;
    virtual float GetRenderScale() const = 0;
};
IVRDevice* GetIVRDevice();
void SetIVRDevice(IVRDevice* device);

namespace PlatformWrapper
{
core::string GetVRDeviceName();
core::string GetVRDeviceModel();
float GetVRDeviceRefreshRate();
float GetVRUserDeviceIPD();
float GetVRFieldOfView();
float GetVRAspectRatio();
int32_t GetVRDeviceMirrorMode();
float GetVRRenderScale();
Vector3f GetVRPlayAreaBoundaryDimension();
Vector3f GetVRTrackedAreaBoundaryDimension();
// Without a device the array is left as it is.
void GetVRPlayAreaGeometry(dynamic_array<Vector3f>& points);
void GetVRTrackedAreaGeometry(dynamic_array<Vector3f>& points);

// The VR device's members of the xrDeviceInfo event.
void FillXRDeviceInfo(Connect::XRDeviceInfoEvent& event);
} // namespace PlatformWrapper
} // namespace OrreryEngine
