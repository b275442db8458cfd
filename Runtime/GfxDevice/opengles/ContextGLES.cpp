#include "Runtime/GfxDevice/opengles/ContextGLES.h"

#include "Platform/OpenGLES/EAGLContext.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/GfxDevice/opengles/BlitFramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <GLES3/gl3.h>

namespace context_gles_detail
{
std::shared_ptr<EAGLContext> s_Context;
GLuint s_Framebuffer = 0;
GLuint s_Color = 0;
GLuint s_Depth = 0;
int s_Width = 0;
int s_Height = 0;
gles::BlitFramebufferDrawQuad s_Blit;
GfxDeviceGLES* s_BlitDevice = nullptr; // the device the quad was made with

void DeleteSurface()
{
    if (s_Framebuffer != 0)
        glDeleteFramebuffers(1, &s_Framebuffer);
    if (s_Color != 0)
        glDeleteRenderbuffers(1, &s_Color);
    if (s_Depth != 0)
        glDeleteRenderbuffers(1, &s_Depth);
    s_Framebuffer = s_Color = s_Depth = 0;
    s_Width = s_Height = 0;
}
} // namespace context_gles_detail

using namespace context_gles_detail;

bool ContextGLES::Create(int api)
{
    if (s_Context == nullptr)
    {
        // The shell's surfaces live in its contexts: objects must be shared with them.
        const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
        const EAGLContext* data =
            shell->DataContextGLES != nullptr ? static_cast<const EAGLContext*>(shell->DataContextGLES()) : nullptr;
        s_Context = EAGLContext::initWithAPI(api, data != nullptr ? data->sharegroup() : nullptr);
    }
    if (s_Context == nullptr || !EAGLContext::setCurrentContext(s_Context))
    {
        s_Context.reset();
        return false;
    }
    return true;
}

bool ContextGLES::IsValid()
{
    return s_Context != nullptr;
}

gles::BlitFramebufferDrawQuad& ContextGLES::GetBlitFramebuffer(GfxDeviceGLES& device)
{
    using namespace context_gles_detail;
    // Built once per context: the colour space is the project's and does not change while it runs.
    if (s_Blit.program == 0)
    {
        const bool linear = Tintwork::GetShaderColorSpace() == 1 && device.GetApi().GetCaps().hasSRGBWriteControl;
        gles::InitializeBlitFramebuffer(s_Blit, device, 0, linear ? kBlitLinearToSRGB : kBlitNoConversion);
        s_BlitDevice = &device;
    }
    return s_Blit;
}

void ContextGLES::Destroy()
{
    using namespace context_gles_detail;
    if (s_BlitDevice != nullptr && s_Context != nullptr && EAGLContext::currentContext() == s_Context.get())
        gles::UninitializeBlitFramebuffer(s_Blit, *s_BlitDevice);
    s_Blit = gles::BlitFramebufferDrawQuad();
    s_BlitDevice = nullptr;
    if (s_Context != nullptr && EAGLContext::currentContext() == s_Context.get())
        DeleteSurface();
    EAGLContext::setCurrentContext(nullptr);
    s_Context.reset();
    s_Framebuffer = s_Color = s_Depth = 0;
    s_Width = s_Height = 0;
}

bool ContextGLES::Acquire()
{
    return s_Context != nullptr && EAGLContext::setCurrentContext(s_Context);
}

void ContextGLES::Release()
{
    EAGLContext::setCurrentContext(nullptr);
}

bool ContextGLES::Present()
{
    if (s_Context == nullptr || s_Color == 0)
        return false;
    GLint previous = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    glBindRenderbuffer(GL_RENDERBUFFER, s_Color);
    const bool presented = s_Context->presentRenderbuffer(GL_RENDERBUFFER);
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previous));
    return presented;
}

void ContextGLES::SetContext(std::shared_ptr<EAGLContext> context)
{
    s_Context = std::move(context);
}

EAGLContext* ContextGLES::GetContext()
{
    return s_Context.get();
}

bool ContextGLES::ResizeDefaultSurface(int width, int height)
{
    if (s_Context == nullptr || EAGLContext::currentContext() != s_Context.get())
        return false;
    if (width == s_Width && height == s_Height && s_Framebuffer != 0)
        return true;
    GLuint color = 0, depth = 0, framebuffer = 0;
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    if (!s_Context->renderbufferStorage(GL_RENDERBUFFER, width, height))
    {
        glDeleteRenderbuffers(1, &color);
        ErrorStringMsg("OpenGL ES: could not create a %dx%d rendering surface", width, height);
        return false;
    }
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glGetError() != GL_NO_ERROR || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, s_Framebuffer);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &color);
        glDeleteRenderbuffers(1, &depth);
        ErrorStringMsg("OpenGL ES: could not create a %dx%d rendering surface", width, height);
        return false;
    }
    const GLuint newFramebuffer = framebuffer;
    DeleteSurface();
    s_Framebuffer = newFramebuffer;
    s_Color = color;
    s_Depth = depth;
    s_Width = width;
    s_Height = height;
    glBindFramebuffer(GL_FRAMEBUFFER, s_Framebuffer);
    return true;
}

unsigned ContextGLES::GetDefaultFramebuffer()
{
    return s_Framebuffer;
}

int ContextGLES::GetDefaultSurfaceWidth()
{
    return s_Width;
}

int ContextGLES::GetDefaultSurfaceHeight()
{
    return s_Height;
}
