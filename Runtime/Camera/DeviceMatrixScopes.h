#pragma once
// Scopes that save the graphics device's matrices (or its stereo constants)
// and put them back when the block ends, and the pixel-space and full-screen
// orthographic projections that drawing code loads:
//
//   {
//       DeviceMVPMatricesState saved(GetGfxDevice());
//       LoadPixelMatrix(Rectf(0, 0, 100, 50), GetGfxDevice(), true);
//       ... draw in pixels ...
//   }                                               // world, view and projection restored
//
// On the thread that owns the device, like every device call.
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class GfxDevice;

class DeviceMVPMatricesState
{
public:
    explicit DeviceMVPMatricesState(GfxDevice& device);
    ~DeviceMVPMatricesState();
    DeviceMVPMatricesState(const DeviceMVPMatricesState&) = delete;
    DeviceMVPMatricesState& operator=(const DeviceMVPMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

class DeviceViewProjMatricesState
{
public:
    explicit DeviceViewProjMatricesState(GfxDevice& device);
    ~DeviceViewProjMatricesState();
    DeviceViewProjMatricesState(const DeviceViewProjMatricesState&) = delete;
    DeviceViewProjMatricesState& operator=(const DeviceViewProjMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Saves the stereo constants only while the device draws single-pass stereo.
class DeviceStereoMatricesState
{
public:
    explicit DeviceStereoMatricesState(GfxDevice& device);
    ~DeviceStereoMatricesState();
    DeviceStereoMatricesState(const DeviceStereoMatricesState&) = delete;
    DeviceStereoMatricesState& operator=(const DeviceStereoMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    bool m_Saved;
};

// Orthographic over the rectangle, depth -1 to 100; the view becomes identity when asked.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setViewToIdentity);
// Orthographic over 0..1 in x and y with the given depth range; the view becomes identity.
void LoadFullScreenOrthoMatrix(float nearClip, float farClip, GfxDevice& device);
// The viewport and pixel matrix of the whole screen.
void SetupPixelCorrectCoordinates(int displayIndex);
void SetGLViewport(const Rectf& rect);
