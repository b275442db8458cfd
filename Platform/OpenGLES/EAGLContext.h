#pragma once
// OpenGL ES rendering contexts over EGL's surfaceless Mesa platform. A context
// of an API can be created only after the program (or a test) has declared that
// API creatable; otherwise, or when EGL cannot make the context, initWithAPI
// fails as on a device without that API. Mesa answers a request for OpenGL ES 2
// with a 3.x context: callers decide their feature level from what they need.
//
// There is no default framebuffer, as on the phone: the caller makes its own
// renderbuffers, gives the bound one storage with renderbufferStorage and shows
// it with presentRenderbuffer, which reads it back and hands the pixels to the
// present observer (the stand-in's screen).
//
//   EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));   // tests
//   std::shared_ptr<EAGLContext> context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
//   if (context == nullptr) ...                      // API not available
//   EAGLContext::setCurrentContext(context);         // per thread
//   EAGLContext::setCurrentContext(nullptr);
//   glBindRenderbuffer(GL_RENDERBUFFER, rb); context->renderbufferStorage(GL_RENDERBUFFER, 640, 480);
//   context->presentRenderbuffer(GL_RENDERBUFFER);   // observer gets top-down RGBA8 rows
//
// A context is used on one thread at a time; the current context is per thread.
#include <cstdint>
#include <memory>

class EAGLDrawable;

enum EAGLRenderingAPI
{
    kEAGLRenderingAPIOpenGLES1 = 1,
    kEAGLRenderingAPIOpenGLES2 = 2,
    kEAGLRenderingAPIOpenGLES3 = 3
};

// Contexts made with the same share group share their objects.
class EAGLSharegroup
{
public:
    // The first native context made in the group: later ones share with it.
    void* m_NativeShareContext = nullptr;
};

class EAGLContext
{
public:
    // initWithAPI: / initWithAPI:sharegroup:; null when the API cannot be
    // created (never created here, or not declared creatable), or for a value
    // that is no API. A null share group starts a new one.
    static std::shared_ptr<EAGLContext> initWithAPI(int api, std::shared_ptr<EAGLSharegroup> sharegroup = nullptr);

    EAGLRenderingAPI API() const { return m_API; }
    const std::shared_ptr<EAGLSharegroup>& sharegroup() const { return m_Sharegroup; }

    // The calling thread's current context (kept alive while current), or null.
    static EAGLContext* currentContext();
    static const std::shared_ptr<EAGLContext>& currentContextShared();
    static bool setCurrentContext(std::shared_ptr<EAGLContext> context);

    // Gives the renderbuffer bound to `target` (GL_RENDERBUFFER) of the current
    // context RGBA8 storage of the given size. False, with the renderbuffer left
    // as it was, for a size outside 1..GL_MAX_RENDERBUFFER_SIZE or a GL failure.
    bool renderbufferStorage(unsigned target, int width, int height);
    // renderbufferStorage:fromDrawable: the drawable's size; a null drawable
    // detaches the storage (always succeeds on the current context).
    bool renderbufferStorage(unsigned target, const EAGLDrawable* drawable);
    // Shows the renderbuffer bound to `target`: reads it back and hands the rows,
    // top row first, to the present observer. False when nothing can be read.
    bool presentRenderbuffer(unsigned target);

    // The EGL context (EGLContext); null for a context made without one.
    void* nativeContext() const { return m_Native; }

    EAGLContext(EAGLRenderingAPI api, std::shared_ptr<EAGLSharegroup> sharegroup, void* native = nullptr)
        : m_API(api), m_Sharegroup(std::move(sharegroup)), m_Native(native)
    {
    }
    ~EAGLContext();
    EAGLContext(const EAGLContext&) = delete;
    EAGLContext& operator=(const EAGLContext&) = delete;

private:
    EAGLRenderingAPI m_API;
    std::shared_ptr<EAGLSharegroup> m_Sharegroup;
    void* m_Native;
};

// A GL or EGL entry point by name (eglGetProcAddress; suffixed entry points are
// reached only this way). Null when unknown. Any thread.
void* EAGLGetProcAddress(const char* name);

// Receives each presented frame: RGBA8, `width` * 4 bytes a row, top row first.
// Called on the presenting thread; the pixels are valid during the call only.
typedef void (*EAGLPresentObserver)(void* user, const uint8_t* rgba, int width, int height);
// Installs (or with null removes) the observer. Main thread, before presenting.
void EAGLSetPresentObserver(EAGLPresentObserver observer, void* user);

// Writes top-down RGBA8 rows as a PNG file; false (file removed) on failure.
bool EAGLWritePNG(const char* path, const uint8_t* rgba, int width, int height);

constexpr uint32_t EAGLContextAPIMask(EAGLRenderingAPI api)
{
    return 1u << api;
}
// Which APIs initWithAPI may create (a mask of EAGLContextAPIMask bits); 0, the
// default, creates none. Any thread.
void EAGLContextSetCreatableAPIs(uint32_t mask);
uint32_t EAGLContextCreatableAPIs();
