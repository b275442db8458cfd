#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

#include <algorithm>
#include <new>

GfxDeviceGLES::GfxDeviceGLES()
{
    m_Renderer = kGfxRendererOpenGLES3x;
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    if (m_Initialized)
    {
        ContextGLES::Acquire();
        ContextGLES::Destroy();
    }
}

bool GfxDeviceGLES::Init(GfxDeviceLevelGL level)
{
    if (!ContextGLES::Create(level == kGfxLevelES2 ? 2 : 3))
    {
        ErrorString("OPENGL LOG: GfxDeviceGLES::Init - failed to create and make current the OpenGL ES context");
        return false;
    }
    if (!m_Api.Init(level))
    {
        ContextGLES::Destroy();
        return false;
    }
    if (level == kGfxLevelES2)
        m_Renderer = kGfxRendererOpenGLES20;
    else if (level <= kGfxLevelES31AEP)
        m_Renderer = kGfxRendererOpenGLES3x;
    else
        m_Renderer = kGfxRendererOpenGLCore;
    const GraphicsCapsGLES& caps = m_Api.GetCaps();
    printf_console("Renderer: %s\n", caps.renderer.c_str());
    printf_console("Vendor:   %s\n", caps.vendor.c_str());
    printf_console("Version:  %s\n", caps.version.c_str());
    printf_console("GLES:     %d\n", level <= kGfxLevelES31AEP ? (level == kGfxLevelES2 ? 2 : 3) : 0);
    const std::string extensions = m_Api.GetExtensionString();
    if (extensions.empty())
        printf_console("glGetString(GL_EXTENSIONS) - failure\n");
    else
        for (const std::string& name : caps.extensions)
            printf_console("%s\n", name.c_str());
    printf_console("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    printf_console("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
                   level <= kGfxLevelES31AEP ? " ES " : " ", caps.majorVersion, caps.minorVersion,
                   GetGfxDeviceLevelString(m_Api.GetLevel()), 1);
    m_Initialized = true;
    return true;
}

void GfxDeviceGLES::Clear(GfxClearFlags flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    GLbitfield mask = 0;
    // A clear writes every channel whatever the masks of the last state.
    if (flags & kGfxClearColor)
    {
        m_Api.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        m_Api.glClearColor(color.r, color.g, color.b, color.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kGfxClearDepth)
    {
        m_Api.glDepthMask(GL_TRUE);
        m_Api.glClearDepthf(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & kGfxClearStencil)
    {
        m_Api.glStencilMask(0xFF);
        m_Api.glClearStencil(GLint(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask != 0)
        m_Api.glClear(mask);
}

void GfxDeviceGLES::SetViewport(const RectT<int>& rect)
{
    NullGfxDevice::SetViewport(rect);
    m_Api.glViewport(rect.x, rect.y, std::max(rect.width, 0), std::max(rect.height, 0));
}

void GfxDeviceGLES::SetScissorRect(const RectT<int>& rect)
{
    if (!IsScissorEnabled())
        m_Api.glEnable(GL_SCISSOR_TEST);
    NullGfxDevice::SetScissorRect(rect);
    m_Api.glScissor(rect.x, rect.y, std::max(rect.width, 0), std::max(rect.height, 0));
}

void GfxDeviceGLES::DisableScissor()
{
    if (IsScissorEnabled())
        m_Api.glDisable(GL_SCISSOR_TEST);
    NullGfxDevice::DisableScissor();
}

bool GfxDeviceGLES::ReadPixelsClipped(int left, int bottom, int width, int height, int surfaceWidth, int surfaceHeight,
                                      uint8_t* dest, int destRowPixels)
{
    if (dest == nullptr || width <= 0 || height <= 0 || destRowPixels < width)
        return false;
    const int x0 = std::max(left, 0), y0 = std::max(bottom, 0);
    const int x1 = int(std::min<long>(long(left) + width, surfaceWidth));
    const int y1 = int(std::min<long>(long(bottom) + height, surfaceHeight));
    if (x1 <= x0 || y1 <= y0)
        return false;
    while (m_Api.glGetError() != GL_NO_ERROR)
    {
    }
    uint8_t* start = dest + (size_t(y0 - bottom) * size_t(destRowPixels) + size_t(x0 - left)) * 4;
    m_Api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (m_Api.GetLevel() >= kGfxLevelES3)
    {
        m_Api.glPixelStorei(GL_PACK_ROW_LENGTH, destRowPixels);
        m_Api.glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, start);
        m_Api.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    else
    {
        // No pack row length before OpenGL ES 3: one row at a time.
        for (int y = y0; y < y1; ++y)
            m_Api.glReadPixels(x0, y, x1 - x0, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                               start + size_t(y - y0) * size_t(destRowPixels) * 4);
    }
    m_Api.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return CheckErrorGLES(&m_Api, "OPENGL ReadPixels", __FILE__, __LINE__);
}

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    return ReadPixelsClipped(left, bottom, width, height, ContextGLES::GetDefaultSurfaceWidth(),
                             ContextGLES::GetDefaultSurfaceHeight(), rgba32, width);
}

void GfxDeviceGLES::PresentFrame()
{
    ContextGLES::Present();
}

void GfxDeviceGLES::Flush()
{
    m_Api.glFlush();
}

void GfxDeviceGLES::FinishRendering()
{
    m_Api.glFinish();
}

GfxDeviceLevelGL GLESDeviceLevelForRenderer(GfxDeviceRenderer renderer, int selectedGLESVersion)
{
    switch (renderer)
    {
    case kGfxRendererOpenGLES20:
        return kGfxLevelES2;
    case kGfxRendererOpenGLES3x:
        return selectedGLESVersion >= 2 && selectedGLESVersion <= 5 ? GfxDeviceLevelGL(selectedGLESVersion - 1)
                                                                    : kGfxLevelES31AEP;
    case kGfxRendererOpenGLCore:
        return kGfxLevelCore45;
    default:
        return kGfxLevelUninitialized;
    }
}

GfxDevice* CreateGLESGfxDevice(GfxDeviceRenderer renderer)
{
    // The shell's selected API is its OpenGL ES version selection.
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    const int selection = shell->SelectedRenderingAPI != nullptr ? shell->SelectedRenderingAPI() : 0;
    const GfxDeviceLevelGL level = GLESDeviceLevelForRenderer(renderer, selection);
    if (level == kGfxLevelUninitialized)
        return nullptr;
    GfxDeviceGLES* device = new (std::nothrow) GfxDeviceGLES();
    if (device == nullptr)
        return nullptr;
    if (!device->Init(level))
    {
        delete device;
        return nullptr;
    }
    return device;
}
