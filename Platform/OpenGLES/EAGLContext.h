#pragma once
// OpenGL ES rendering contexts. No OpenGL ES implementation sits under this
// stand-in yet, so a context of an API can be created only after a test has
// declared that API creatable; otherwise initWithAPI fails as on a device
// without that API.
//
//   EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));   // tests
//   std::shared_ptr<EAGLContext> context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
//   if (context == nullptr) ...                      // API not available
//   EAGLContext::setCurrentContext(context);         // per thread
//   EAGLContext::setCurrentContext(nullptr);
//
// A context is used on one thread at a time; the current context is per thread.
#include <cstdint>
#include <memory>

enum EAGLRenderingAPI
{
    kEAGLRenderingAPIOpenGLES1 = 1,
    kEAGLRenderingAPIOpenGLES2 = 2,
    kEAGLRenderingAPIOpenGLES3 = 3
};

// Contexts made with the same share group share their objects.
class EAGLSharegroup
{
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

    EAGLContext(EAGLRenderingAPI api, std::shared_ptr<EAGLSharegroup> sharegroup)
        : m_API(api), m_Sharegroup(std::move(sharegroup))
    {
    }

private:
    EAGLRenderingAPI m_API;
    std::shared_ptr<EAGLSharegroup> m_Sharegroup;
};

constexpr uint32_t EAGLContextAPIMask(EAGLRenderingAPI api)
{
    return 1u << api;
}
// Which APIs initWithAPI may create (a mask of EAGLContextAPIMask bits); 0, the
// default, creates none. Any thread.
void EAGLContextSetCreatableAPIs(uint32_t mask);
uint32_t EAGLContextCreatableAPIs();
