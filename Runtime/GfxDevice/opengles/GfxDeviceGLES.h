#pragma once
// The OpenGL ES device. It runs on the context of ContextGLES and draws into
// that context's default surface unless render targets say otherwise.
//
//   GfxDevice* device = CreateGLESGfxDevice(kGfxRendererOpenGLES3x);  // null when no context
//   device->Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
//   device->CaptureScreenshot(0, 0, w, h, rgba);   // clipped to the surface
//   device->PresentFrame();
//
// Operations it does not implement yet keep the null device's answers.
// Used by the thread that owns the GL context.
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

class GfxDeviceGLES : public NullGfxDevice
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // Creates the context, loads GL for `level` and detects the capabilities;
    // false (logged) when the context cannot be made current or GL cannot be read.
    bool Init(GfxDeviceLevelGL level);

    ApiGLES& GetApi() { return m_Api; }
    GfxDeviceLevelGL GetLevel() const { return m_Api.GetLevel(); }

    int GetDeviceLevel() const override { return m_Api.GetLevel(); }
    void Clear(GfxClearFlags flags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetViewport(const RectT<int>& rect) override;
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    void PresentFrame() override;
    void Flush() override;
    void FinishRendering() override;

    // Reads RGBA8 pixels of the bound read framebuffer (of size surfaceWidth x
    // surfaceHeight) into `dest`, whose rows are `destRowPixels` pixels long. The
    // rectangle is clipped to the surface; pixels outside it are not written. False
    // when nothing is left after clipping or GL reports an error.
    bool ReadPixelsClipped(int left, int bottom, int width, int height, int surfaceWidth, int surfaceHeight,
                           uint8_t* dest, int destRowPixels);

private:
    ApiGLES m_Api;
    bool m_Initialized = false;
};

// The device for a renderer (8, 11 or 17) at the level it and the shell's
// selection give; null when it cannot initialise.
GfxDevice* CreateGLESGfxDevice(GfxDeviceRenderer renderer);
// The level CreateGLESGfxDevice uses for a renderer and the shell's selection.
GfxDeviceLevelGL GLESDeviceLevelForRenderer(GfxDeviceRenderer renderer, int selectedGLESVersion);
