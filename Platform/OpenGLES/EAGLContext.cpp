/*
 * Makes OpenGL ES contexts through EGL without a window system and shows a renderbuffer by reading
 * it back for an observer. initWithAPI checks the request against the creatable mask, then makes a
 * native context on a display set up once per process, sharing objects with the group's first
 * context. setCurrentContext keeps EGL's binding and a thread-local owning pointer in step. The
 * renderbuffer methods refuse to act unless their context is that current one, so it has to be
 * made current first. The mask, the display and the observer are shared by the whole process.
 */
#include "Platform/OpenGLES/EAGLContext.h"

#include "Platform/OpenGLES/EAGLDrawable.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace eagl_standin
{
// Relaxed: a configuration bit with no data published alongside it.
std::atomic<uint32_t> s_CreatableAPIs{0};
// An owning pointer, so a context stays alive while it is current on a thread even after its
// creator has dropped it.
thread_local std::shared_ptr<EAGLContext> t_CurrentContext;

std::once_flag s_DisplayOnce;
EGLDisplay s_Display = EGL_NO_DISPLAY;

// The surfaceless platform: the default display needs a window system this
// machine does not have.
EGLDisplay Display()
{
    // Concurrent first callers wait for one setup. A failed setup returns normally and so counts
    // as done: s_Display stays EGL_NO_DISPLAY and no later call tries again.
    std::call_once(s_DisplayOnce,
                   []
                   {
                       // The platform display call is an EGL extension, so it is looked up at run
                       // time instead of being linked.
                       auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
                           eglGetProcAddress("eglGetPlatformDisplayEXT"));
                       if (getPlatformDisplay == nullptr)
                           return;
                       EGLDisplay display =
                           getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
                       if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
                           return;
                       // The bound API is per-thread state in EGL. Other threads rely on EGL's
                       // initial value, which is OpenGL ES as well.
                       if (!eglBindAPI(EGL_OPENGL_ES_API))
                       {
                           eglTerminate(display);
                           return;
                       }
                       // Set last, so callers get either a fully initialised display or
                       // EGL_NO_DISPLAY.
                       s_Display = display;
                   });
    return s_Display;
}

EGLContext CreateNative(int api, EGLContext share)
{
    EGLDisplay display = Display();
    if (display == EGL_NO_DISPLAY)
        return EGL_NO_CONTEXT;
    // EGL_SURFACE_TYPE defaults to window surfaces when it is left out, so pbuffer support is
    // asked for explicitly.
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, api >= 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT,
                                    EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed and still match nothing, hence the separate check of the count.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1)
        return EGL_NO_CONTEXT;
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, api, EGL_NONE};
    return eglCreateContext(display, config, share, contextAttribs);
}

// Two separate atomics: the setter stores the user pointer first and the observer second, and the
// presenter loads them the other way round.
std::atomic<EAGLPresentObserver> s_PresentObserver{nullptr};
std::atomic<void*> s_PresentObserverUser{nullptr};
} // namespace eagl_standin

void EAGLContextSetCreatableAPIs(uint32_t mask)
{
    eagl_standin::s_CreatableAPIs.store(mask, std::memory_order_relaxed);
}

uint32_t EAGLContextCreatableAPIs()
{
    return eagl_standin::s_CreatableAPIs.load(std::memory_order_relaxed);
}

std::shared_ptr<EAGLContext> EAGLContext::initWithAPI(int api, std::shared_ptr<EAGLSharegroup> sharegroup)
{
    // The range check has to come before the mask test, which shifts 1 by this value: API 3 gives
    // bit value 8, but a shift by -1 would be undefined.
    if (api < kEAGLRenderingAPIOpenGLES1 || api > kEAGLRenderingAPIOpenGLES3)
        return nullptr;
    const EAGLRenderingAPI renderingAPI = static_cast<EAGLRenderingAPI>(api);
    if ((EAGLContextCreatableAPIs() & EAGLContextAPIMask(renderingAPI)) == 0)
        return nullptr;
    // OpenGL ES 1 has no shader stages the engine could use; its contexts carry
    // no native context.
    void* native = nullptr;
    if (renderingAPI != kEAGLRenderingAPIOpenGLES1)
    {
        // A group without a native context yet passes null, which gives a context that shares with
        // nothing and becomes the group's first.
        native =
            eagl_standin::CreateNative(api, sharegroup != nullptr ? sharegroup->m_NativeShareContext : EGL_NO_CONTEXT);
        if (native == EGL_NO_CONTEXT)
            return nullptr;
    }
    if (sharegroup == nullptr)
        sharegroup = std::make_shared<EAGLSharegroup>();
    // An OpenGL ES 1 context stores null here, so the place stays open for the first context of
    // the group that has a native one.
    if (sharegroup->m_NativeShareContext == nullptr)
        sharegroup->m_NativeShareContext = native;
    return std::make_shared<EAGLContext>(renderingAPI, std::move(sharegroup), native);
}

EAGLContext::~EAGLContext()
{
    if (m_Native == nullptr)
        return;
    // Clears the group's handle when it is this context's, so that a later initWithAPI does not
    // pass a destroyed context to EGL.
    if (m_Sharegroup != nullptr && m_Sharegroup->m_NativeShareContext == m_Native)
        m_Sharegroup->m_NativeShareContext = nullptr;
    // EGL keeps a context that is current somewhere alive until it is released.
    eglDestroyContext(eagl_standin::Display(), m_Native);
}

EAGLContext* EAGLContext::currentContext()
{
    return eagl_standin::t_CurrentContext.get();
}

const std::shared_ptr<EAGLContext>& EAGLContext::currentContextShared()
{
    return eagl_standin::t_CurrentContext;
}

bool EAGLContext::setCurrentContext(std::shared_ptr<EAGLContext> context)
{
    void* native = context != nullptr ? context->m_Native : nullptr;
    void* previous = eagl_standin::t_CurrentContext != nullptr ? eagl_standin::t_CurrentContext->m_Native : nullptr;
    // EGL is involved only if the old or the new context has a native one. Going from none to an
    // OpenGL ES 1 context just changes the pointer, while going from OpenGL ES 3 to 1 releases the
    // native context.
    if (native != nullptr || previous != nullptr)
    {
        EGLDisplay display = eagl_standin::Display();
        if (display == EGL_NO_DISPLAY ||
            !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, native != nullptr ? native : EGL_NO_CONTEXT))
            return false;
    }
    // Reached only after EGL has accepted the change, so a failure leaves the previous context
    // current in both places. The assignment may drop the last reference to the previous context
    // and destroy it.
    eagl_standin::t_CurrentContext = std::move(context);
    return true;
}

bool EAGLContext::renderbufferStorage(unsigned target, int width, int height)
{
    if (m_Native == nullptr || currentContext() != this || target != GL_RENDERBUFFER)
        return false;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width < 1 || height < 1 || width > maxSize || height > maxSize)
        return false;
    // Clears errors left by earlier GL calls, so that the check after the allocation reports on
    // the allocation alone.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    return glGetError() == GL_NO_ERROR;
}

bool EAGLContext::renderbufferStorage(unsigned target, const EAGLDrawable* drawable)
{
    if (drawable != nullptr)
    {
        int width = 0, height = 0;
        return drawable->drawablePixelSize(width, height) && renderbufferStorage(target, width, height);
    }
    if (m_Native == nullptr || currentContext() != this || target != GL_RENDERBUFFER)
        return false;
    // Detaching means storage of size 0x0. presentRenderbuffer then reads a width of 0 and returns
    // false.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 0, 0);
    return true;
}

bool EAGLContext::presentRenderbuffer(unsigned target)
{
    if (m_Native == nullptr || currentContext() != this || target != GL_RENDERBUFFER)
        return false;
    GLint renderbuffer = 0, width = 0, height = 0, previousRead = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    if (renderbuffer == 0)
        return false;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    if (width < 1 || height < 1)
        return false;
    EAGLPresentObserver observer = eagl_standin::s_PresentObserver.load(std::memory_order_acquire);
    // With nobody to receive the pixels the readback is skipped. Flushing submits the work, and
    // the present counts as done.
    if (observer == nullptr)
    {
        glFlush();
        return true;
    }
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    // Only the read binding is changed, so the caller's draw framebuffer stays bound throughout.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, GLuint(renderbuffer));
    const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The factors are widened before multiplying, so the product is not computed in int. A 640x480
    // frame takes 1,228,800 bytes.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    std::vector<uint8_t> flipped;
    if (complete)
    {
        GLint packAlignment = 4, packRowLength = 0;
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
        // The buffer holds tightly packed rows. A row length left over from the caller would
        // spread the rows and write past its end, so both pack settings are replaced for the read
        // and then put back.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
        // GL reads bottom-up; the screen shows the top row first.
        const size_t rowBytes = size_t(width) * 4;
        flipped.resize(pixels.size());
        // With a height of 3, output row 0 comes from source row 2, row 1 from row 1 and row 2
        // from row 0.
        for (GLint y = 0; y < height; ++y)
            std::copy_n(pixels.data() + size_t(height - 1 - y) * rowBytes, rowBytes, flipped.data() + y * rowBytes);
    }
    // The caller's binding is restored before the incomplete case returns, so both outcomes leave
    // the GL state as it was.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    glDeleteFramebuffers(1, &fbo);
    if (!complete)
        return false;
    observer(eagl_standin::s_PresentObserverUser.load(std::memory_order_relaxed), flipped.data(), width, height);
    return true;
}

void* EAGLGetProcAddress(const char* name)
{
    return name != nullptr ? reinterpret_cast<void*>(eglGetProcAddress(name)) : nullptr;
}

void EAGLSetPresentObserver(EAGLPresentObserver observer, void* user)
{
    eagl_standin::s_PresentObserverUser.store(user, std::memory_order_relaxed);
    // Release: the user pointer is visible to whoever loads the observer.
    eagl_standin::s_PresentObserver.store(observer, std::memory_order_release);
}

bool EAGLWritePNG(const char* path, const uint8_t* rgba, int width, int height)
{
    if (path == nullptr || rgba == nullptr || width < 1 || height < 1)
        return false;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    // The stride is given in bytes for 8-bit channels, so 640 pixels give 2560. A positive stride
    // means that the first row is the top one.
    if (png_image_write_to_file(&image, path, 0, rgba, width * 4, nullptr) != 0)
        return true;
    png_image_free(&image);
    std::remove(path);
    return false;
}
