/*
 * Saves device matrices or stereo constants in a constructor and puts them back in the destructor,
 * and loads the orthographic projections used between the two. The scopes hold a reference to the
 * device, which must outlive them, and nested scopes unwind in reverse order. The loading
 * functions save nothing themselves, so a caller that needs the old matrices opens a scope first.
 */
#include "Runtime/Camera/DeviceMatrixScopes.h"

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"

// The clipping-plane shader values follow the restored matrices once cameras set them.
DeviceMVPMatricesState::DeviceMVPMatricesState(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
      m_Projection(device.GetProjectionMatrix())
{
}

DeviceMVPMatricesState::~DeviceMVPMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
}

DeviceViewProjMatricesState::DeviceViewProjMatricesState(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

DeviceViewProjMatricesState::~DeviceViewProjMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
}

// The stereo mode is tested once, here, and remembered, so the destructor restores only what was
// saved even if the mode changes inside the block.
DeviceStereoMatricesState::DeviceStereoMatricesState(GfxDevice& device)
    : m_Device(device), m_Saved(device.GetSinglePassStereo() != kSinglePassStereoNone)
{
    if (m_Saved)
        m_Device.SaveStereoConstants();
}

DeviceStereoMatricesState::~DeviceStereoMatricesState()
{
    if (m_Saved)
        m_Device.RestoreStereoConstants();
}

// Maps the rectangle's edges to the edges of the viewport: x = 10, y = 20, width 100 and height 50
// give a range of 10 to 110 across and 20 to 70 up.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setViewToIdentity)
{
    Matrix4x4f projection;
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    if (setViewToIdentity)
        device.SetViewMatrix(Matrix4x4f::identity);
}

void LoadFullScreenOrthoMatrix(float nearClip, float farClip, GfxDevice& device)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearClip, farClip);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}

// The display index is ignored. This overwrites viewport, projection and view without saving them.
void SetupPixelCorrectCoordinates(int)
{
    // One display: its rectangle is the screen's.
    ScreenManager* screen = GetScreenManagerPtr();
    const Rectf rect(0.0f, 0.0f, screen != nullptr ? float(screen->GetWidth()) : 0.0f,
                     screen != nullptr ? float(screen->GetHeight()) : 0.0f);
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(RectfToRectInt(rect));
    LoadPixelMatrix(rect, device, true);
}

void SetGLViewport(const Rectf& rect)
{
    GetGfxDevice().SetViewport(RectfToRectInt(rect));
}
