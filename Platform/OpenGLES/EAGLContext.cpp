#include "Platform/OpenGLES/EAGLContext.h"

#include <atomic>

namespace eagl_standin
{
// Relaxed: a configuration bit with no data published alongside it.
std::atomic<uint32_t> s_CreatableAPIs{0};
thread_local std::shared_ptr<EAGLContext> t_CurrentContext;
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
    if (api < kEAGLRenderingAPIOpenGLES1 || api > kEAGLRenderingAPIOpenGLES3)
        return nullptr;
    const EAGLRenderingAPI renderingAPI = static_cast<EAGLRenderingAPI>(api);
    if ((EAGLContextCreatableAPIs() & EAGLContextAPIMask(renderingAPI)) == 0)
        return nullptr;
    if (sharegroup == nullptr)
        sharegroup = std::make_shared<EAGLSharegroup>();
    return std::make_shared<EAGLContext>(renderingAPI, std::move(sharegroup));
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
    eagl_standin::t_CurrentContext = std::move(context);
    return true;
}
