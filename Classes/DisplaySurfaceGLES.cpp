#include "Classes/DisplaySurfaceGLES.h"
#include "Classes/RenderPluginDelegate.h"

#include "Classes/OrreryAppController.h"
#include "Platform/Foundation/NSAssertionHandler.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/CALayer.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"

#include <GLES3/gl3.h>

bool supportsDiscard = false;
bool supportsMSAA = false;
bool supportsPackedStencil = false;

namespace display_surface_gles
{
constexpr uint32_t kColorFormatRGBA8 = 0x8058;     // GL_RGBA8_OES
constexpr uint32_t kDepthFormatPacked = 0x88F0;    // GL_DEPTH24_STENCIL8_OES
constexpr uint32_t kDepthFormatDepthOnly = 0x81A6; // GL_DEPTH_COMPONENT24_OES
constexpr unsigned kBindDraw = 0, kBindRead = 1;

// The two-API forms of the extension calls, reached only by name.
typedef void(GL_APIENTRYP DiscardFramebufferProc)(GLenum target, GLsizei count, const GLenum* attachments);
typedef void(GL_APIENTRYP RenderbufferStorageMultisampleProc)(GLenum target, GLsizei samples, GLenum format,
                                                              GLsizei width, GLsizei height);
typedef void(GL_APIENTRYP ResolveMultisampleProc)();

template <typename Proc> Proc Load(const char* name)
{
    return reinterpret_cast<Proc>(EAGLGetProcAddress(name));
}

bool IsES3(const OrreryDisplaySurfaceGLES* surface)
{
    return surface->context != nullptr && surface->context->API() >= kEAGLRenderingAPIOpenGLES3;
}

void Discard(const OrreryDisplaySurfaceGLES* surface, GLenum target, GLsizei count, const GLenum* attachments)
{
    if (IsES3(surface))
        glInvalidateFramebuffer(target, count, attachments);
    else if (auto discard = Load<DiscardFramebufferProc>("glDiscardFramebufferEXT"))
        discard(target, count, attachments);
}

// Multisample storage: the ES 3 call, or the APPLE one only where discards exist.
void MultisampleStorage(const OrreryDisplaySurfaceGLES* surface, GLenum format)
{
    if (IsES3(surface))
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface->msaaSamples, format, GLsizei(surface->targetW),
                                         GLsizei(surface->targetH));
    else if (supportsDiscard)
        if (auto storage = Load<RenderbufferStorageMultisampleProc>("glRenderbufferStorageMultisampleAPPLE"))
            storage(GL_RENDERBUFFER, surface->msaaSamples, format, GLsizei(surface->targetW),
                    GLsizei(surface->targetH));
}

void DeleteFramebuffer(uint32_t& name)
{
    if (name == 0)
        return;
    GLuint n = name;
    glDeleteFramebuffers(1, &n);
    name = 0;
}

void DeleteRenderbuffer(uint32_t& name)
{
    if (name == 0)
        return;
    GLuint n = name;
    glDeleteRenderbuffers(1, &n);
    name = 0;
}

void DestroyEngineSurface(RenderSurfaceBase*& surface)
{
    if (surface != nullptr)
        OrreryDestroyExternalSurface(surface);
    surface = nullptr;
}
} // namespace display_surface_gles

using namespace display_surface_gles;

bool AllocateRenderBufferStorageFromEAGLLayer(EAGLContext* context, CAEAGLLayer* layer)
{
    return context != nullptr && layer != nullptr && context->renderbufferStorage(GL_RENDERBUFFER, layer);
}

void DeallocateRenderBufferStorageFromEAGLLayer(EAGLContext* context)
{
    if (context != nullptr)
        context->renderbufferStorage(GL_RENDERBUFFER, static_cast<const EAGLDrawable*>(nullptr));
}

std::shared_ptr<EAGLContext> OrreryCreateContextEAGL(EAGLContext* parent, int api)
{
    if (parent != nullptr)
        return EAGLContext::initWithAPI(parent->API(), parent->sharegroup());
    return EAGLContext::initWithAPI(api);
}

void OrreryMakeCurrentContextEAGL(const std::shared_ptr<EAGLContext>& context)
{
    EAGLContext::setCurrentContext(context);
}

EAGLContext* OrreryGetCurrentContextEAGL()
{
    return EAGLContext::currentContext();
}

EAGLContextSetCurrentAutoRestore::EAGLContextSetCurrentAutoRestore(std::shared_ptr<EAGLContext> context)
{
    Enter(std::move(context));
}

EAGLContextSetCurrentAutoRestore::EAGLContextSetCurrentAutoRestore(OrreryDisplaySurfaceBase* surface)
{
    if (surface == nullptr || surface->api == apiMetal)
        return;
    Enter(static_cast<OrreryDisplaySurfaceGLES*>(surface)->context);
}

void EAGLContextSetCurrentAutoRestore::Enter(std::shared_ptr<EAGLContext> context)
{
    m_Old = EAGLContext::currentContextShared();
    m_New = std::move(context);
    if (m_Old != m_New)
    {
        EAGLContext::setCurrentContext(m_New);
        OrreryOnSetCurrentGLContext(m_New.get());
    }
}

EAGLContextSetCurrentAutoRestore::~EAGLContextSetCurrentAutoRestore()
{
    if (m_Old != m_New)
    {
        EAGLContext::setCurrentContext(m_Old);
        OrreryOnSetCurrentGLContext(m_Old.get());
    }
}

void InitRenderingGLES()
{
    const int api = OrrerySelectedRenderingAPI();
    NSAssertInMethod(api == apiOpenGLES2 || api == apiOpenGLES3, "InitRenderingGLES",
                     "api == apiOpenGLES2 || api == apiOpenGLES3");
    if (api == apiOpenGLES2)
    {
        supportsDiscard = OrreryHasRenderingAPIExtension("GL_EXT_discard_framebuffer") != 0;
        supportsMSAA = OrreryHasRenderingAPIExtension("GL_APPLE_framebuffer_multisample") != 0;
        supportsPackedStencil = OrreryHasRenderingAPIExtension("GL_OES_packed_depth_stencil") != 0;
    }
    else
    {
        supportsDiscard = supportsMSAA = supportsPackedStencil = true;
    }
}

void CreateSystemRenderingSurfaceGLES(OrreryDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
    DestroySystemRenderingSurfaceGLES(surface);
    if (surface->layer != nullptr)
    {
        surface->layer->setOpaque(true);
        surface->layer->drawableProperties().retainedBacking = false;
        surface->layer->drawableProperties().colorFormat = kEAGLColorFormatRGBA8;
    }
    surface->colorFormat = kColorFormatRGBA8;
    GLuint rb = 0, fb = 0;
    glGenRenderbuffers(1, &rb);
    surface->systemColorRB = rb;
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    // Unchecked, as on the device: a failed storage leaves an incomplete back
    // buffer until the next rebuild (the stand-in logs nothing itself).
    AllocateRenderBufferStorageFromEAGLLayer(surface->context.get(), surface->layer);
    glGenFramebuffers(1, &fb);
    surface->systemFB = fb;
    OrreryBindFramebuffer(kBindDraw, fb);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
}

void DestroySystemRenderingSurfaceGLES(OrreryDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    OrreryBindFramebuffer(kBindDraw, 0);
    if (surface->systemColorRB != 0)
    {
        glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRB);
        DeallocateRenderBufferStorageFromEAGLLayer(surface->context.get());
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        DeleteRenderbuffer(surface->systemColorRB);
    }
    // Without a target or multisample framebuffer the depth buffer hangs off the back buffer.
    if (surface->targetFB == 0 && surface->msaaFB == 0)
        DeleteRenderbuffer(surface->depthRB);
    DeleteFramebuffer(surface->systemFB);
}

void CreateRenderingSurfaceGLES(OrreryDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
    DestroyRenderingSurfaceGLES(surface);
    if (surface->targetW != surface->systemW || surface->targetH != surface->systemH || surface->useCVTextureCache)
    {
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        // No CoreVideo texture cache exists here: the target is a plain texture.
        GLuint texture = 0;
        glGenTextures(1, &texture);
        surface->targetColorRT = texture;
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(surface->targetW), GLsizei(surface->targetH), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        surface->targetFB = fb;
        OrreryBindFramebuffer(kBindDraw, fb);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    }
    if (supportsMSAA && surface->msaaSamples > 1)
    {
        GLuint rb = 0, fb = 0;
        glGenRenderbuffers(1, &rb);
        surface->msaaColorRB = rb;
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        glGenFramebuffers(1, &fb);
        surface->msaaFB = fb;
        OrreryBindFramebuffer(kBindDraw, fb);
        MultisampleStorage(surface, surface->colorFormat);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    }
}

void DestroyRenderingSurfaceGLES(OrreryDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
    if (surface->targetColorRT != 0 && surface->cvTextureCache == nullptr)
    {
        GLuint texture = surface->targetColorRT;
        glDeleteTextures(1, &texture);
    }
    OrreryBindFramebuffer(kBindDraw, 0);
    OrreryBindFramebuffer(kBindRead, 0);
    surface->targetColorRT = 0;
    surface->cvTextureCacheTexture = surface->cvPixelBuffer = surface->cvTextureCache = nullptr;
    DeleteFramebuffer(surface->targetFB);
    DeleteRenderbuffer(surface->msaaColorRB);
    DeleteFramebuffer(surface->msaaFB);
}

void CreateSharedDepthbufferGLES(OrreryDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
    DestroySharedDepthbufferGLES(surface);
    if (surface->disableDepthAndStencil)
        return;
    surface->depthFormat = supportsPackedStencil ? kDepthFormatPacked : kDepthFormatDepthOnly;
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    surface->depthRB = rb;
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    if (!supportsMSAA || surface->msaaSamples <= 1)
        glRenderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, GLsizei(surface->targetW),
                              GLsizei(surface->targetH));
    else
        MultisampleStorage(surface, surface->depthFormat);
    const uint32_t fb = surface->msaaFB != 0     ? surface->msaaFB
                        : surface->targetFB != 0 ? surface->targetFB
                                                 : surface->systemFB;
    OrreryBindFramebuffer(kBindDraw, fb);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
    if (supportsPackedStencil)
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
}

void DestroySharedDepthbufferGLES(OrreryDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
    DeleteRenderbuffer(surface->depthRB);
}

void CreateOrreryRenderBuffersGLES(OrreryDisplaySurfaceGLES* surface)
{
    const OrreryRenderSurfaceDesc target = {int32_t(surface->targetW), int32_t(surface->targetH), 1,
                                            surface->msaaSamples > 1 ? surface->msaaSamples : 1, 1};
    const OrreryRenderSurfaceDesc system = {int32_t(surface->systemW), int32_t(surface->systemH), 1, 1, 1};
    uint32_t drawFB = surface->systemFB, texture = 0, renderbuffer = surface->systemColorRB;
    if (surface->msaaFB != 0)
    {
        drawFB = surface->msaaFB;
        renderbuffer = surface->msaaColorRB;
    }
    else if (surface->targetFB != 0)
    {
        drawFB = surface->targetFB;
        texture = surface->targetColorRT;
        renderbuffer = 0;
    }
    surface->engineColorBuffer = static_cast<RenderSurfaceBase*>(OrreryCreateExternalSurfaceGLES(
        surface->engineColorBuffer, 1, texture, renderbuffer, surface->colorFormat, &target));
    if (surface->depthRB != 0)
        surface->engineDepthBuffer = static_cast<RenderSurfaceBase*>(OrreryCreateExternalSurfaceGLES(
            surface->engineDepthBuffer, 0, 0, surface->depthRB, surface->depthFormat, &target));
    else
        surface->engineDepthBuffer =
            static_cast<RenderSurfaceBase*>(OrreryCreateDummySurface(surface->engineDepthBuffer, 0, &target));
    OrreryRegisterFBO(surface->engineColorBuffer, surface->engineDepthBuffer, drawFB);
    if (surface->msaaFB != 0 || surface->targetFB != 0)
    {
        surface->systemColorBuffer = static_cast<RenderSurfaceBase*>(OrreryCreateExternalSurfaceGLES(
            surface->systemColorBuffer, 1, 0, surface->systemColorRB, surface->colorFormat, &system));
        surface->systemDepthBuffer =
            static_cast<RenderSurfaceBase*>(OrreryCreateDummySurface(surface->systemDepthBuffer, 0, &system));
        OrreryRegisterFBO(surface->systemColorBuffer, surface->systemDepthBuffer, surface->systemFB);
        if (surface->msaaFB != 0 && surface->targetFB != 0)
            surface->resolvedColorBuffer = static_cast<RenderSurfaceBase*>(OrreryCreateExternalSurfaceGLES(
                surface->resolvedColorBuffer, 1, surface->targetColorRT, 0, surface->colorFormat, &target));
        else
            DestroyEngineSurface(surface->resolvedColorBuffer);
    }
    else
    {
        DestroyEngineSurface(surface->systemColorBuffer);
        DestroyEngineSurface(surface->systemDepthBuffer);
        DestroyEngineSurface(surface->resolvedColorBuffer);
    }
}

void DestroyOrreryRenderBuffersGLES(OrreryDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
    DestroyEngineSurface(surface->engineColorBuffer);
    DestroyEngineSurface(surface->systemColorBuffer);
    DestroyEngineSurface(surface->engineDepthBuffer);
    DestroyEngineSurface(surface->systemDepthBuffer);
    DestroyEngineSurface(surface->resolvedColorBuffer);
}

void PreparePresentGLES(OrreryDisplaySurfaceGLES* surface)
{
    {
        EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
        if (supportsMSAA && surface->msaaSamples > 1)
        {
            const uint32_t destination = surface->targetFB != 0 ? surface->targetFB : surface->systemFB;
            OrreryBindFramebuffer(kBindRead, surface->msaaFB);
            OrreryBindFramebuffer(kBindDraw, destination);
            const GLenum depthStencil[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
            if (IsES3(surface) || supportsDiscard)
                Discard(surface, GL_READ_FRAMEBUFFER, 2, depthStencil);
            if (IsES3(surface))
                glBlitFramebuffer(0, 0, GLint(surface->targetW), GLint(surface->targetH), 0, 0, GLint(surface->targetW),
                                  GLint(surface->targetH), GL_COLOR_BUFFER_BIT, GL_NEAREST);
            else if (auto resolve = Load<ResolveMultisampleProc>("glResolveMultisampleFramebufferAPPLE"))
                resolve();
        }
        if (surface->allowScreenshot && OrreryIsCaptureScreenshotRequested())
        {
            OrreryBindFramebuffer(kBindRead, surface->targetFB != 0 ? surface->targetFB : surface->systemFB);
            OrreryCaptureScreenshot();
        }
    }
    RenderPluginDelegate* renderDelegate = OrreryRenderDelegate();
    if (renderDelegate != nullptr && renderDelegate->respondsToFrameResolved())
        renderDelegate->onFrameResolved();
    if (surface->targetColorRT != 0)
    {
        OrreryDisplaySurfaceGLES* main = DisplayManager::Instance()->mainDisplay() != nullptr
                                             ? DisplayManager::Instance()->mainDisplay()->surfaceGLES()
                                             : nullptr;
        EAGLContextSetCurrentAutoRestore autoRestore(main != nullptr ? main->context : surface->context);
        NSAssertInMethod(surface->systemColorBuffer != nullptr && surface->systemDepthBuffer != nullptr,
                         "PreparePresentGLES", "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        if (surface->systemColorBuffer != nullptr && surface->systemDepthBuffer != nullptr)
            OrreryBlitToBackbuffer(surface->resolvedColorBuffer != nullptr ? surface->resolvedColorBuffer
                                                                           : surface->engineColorBuffer,
                                   surface->systemColorBuffer, surface->systemDepthBuffer);
    }
    if (supportsDiscard)
    {
        EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
        const GLenum all[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        if (surface->msaaFB != 0)
        {
            OrreryBindFramebuffer(kBindRead, surface->msaaFB);
            Discard(surface, GL_READ_FRAMEBUFFER, 3, all);
        }
        if (surface->targetFB != 0)
        {
            OrreryBindFramebuffer(kBindDraw, surface->targetFB);
            Discard(surface, GL_FRAMEBUFFER, 3, all);
        }
        OrreryBindFramebuffer(kBindDraw, surface->systemFB);
        Discard(surface, GL_FRAMEBUFFER, 2, all + 1);
    }
}

void PresentGLES(OrreryDisplaySurfaceGLES* surface)
{
    if (surface->context == nullptr || surface->systemColorRB == 0)
        return;
    EAGLContextSetCurrentAutoRestore autoRestore(surface->context);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRB);
    surface->context->presentRenderbuffer(GL_RENDERBUFFER);
}
