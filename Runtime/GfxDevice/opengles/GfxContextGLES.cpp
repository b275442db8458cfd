#include "Runtime/GfxDevice/opengles/GfxContextGLES.h"

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

bool FramebufferKeyGLES::operator<(const FramebufferKeyGLES& o) const
{
    if (colorCount != o.colorCount)
        return colorCount < o.colorCount;
    for (int i = 0; i < colorCount; ++i)
        if (colors[i] != o.colors[i])
            return colors[i] < o.colors[i];
    if (depth != o.depth)
        return depth < o.depth;
    if (mip != o.mip)
        return mip < o.mip;
    if (face != o.face)
        return face < o.face;
    return slice < o.slice;
}

bool FramebufferKeyGLES::Uses(const RenderSurfaceBase* surface) const
{
    for (int i = 0; i < colorCount; ++i)
        if (colors[i] == surface)
            return true;
    return depth == surface;
}

uint32_t GfxContextGLES::FindFramebuffer(const FramebufferKeyGLES& key) const
{
    auto it = m_Framebuffers.find(key);
    return it != m_Framebuffers.end() ? it->second : 0;
}

std::vector<uint32_t> GfxContextGLES::ForgetSurface(const RenderSurfaceBase* surface, const ApiGLES& api,
                                                    bool isCurrent)
{
    std::vector<uint32_t> dropped;
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        if (!it->first.Uses(surface))
        {
            ++it;
            continue;
        }
        GLuint name = it->second;
        dropped.push_back(name);
        if (isCurrent)
            api.glDeleteFramebuffers(1, &name);
        else
            m_Deferred.push_back(name); // only its own context can delete it
        it = m_Framebuffers.erase(it);
    }
    return dropped;
}

void GfxContextGLES::DeleteDeferred(const ApiGLES& api)
{
    if (!m_Deferred.empty() && api.glDeleteFramebuffers != nullptr)
        api.glDeleteFramebuffers(GLsizei(m_Deferred.size()), m_Deferred.data());
    m_Deferred.clear();
}

void GfxContextGLES::Invalidate()
{
    m_Framebuffers.clear();
    m_Deferred.clear();
    m_VertexArray = 0;
    m_BlitReadFramebuffer = 0;
}

void GfxContextGLES::Destroy(const ApiGLES& api)
{
    DeleteDeferred(api);
    for (auto& entry : m_Framebuffers)
    {
        GLuint name = entry.second;
        api.glDeleteFramebuffers(1, &name);
    }
    if (m_VertexArray != 0 && api.glDeleteVertexArrays != nullptr)
    {
        GLuint name = m_VertexArray;
        api.glDeleteVertexArrays(1, &name);
    }
    if (m_BlitReadFramebuffer != 0)
    {
        GLuint name = m_BlitReadFramebuffer;
        api.glDeleteFramebuffers(1, &name);
    }
    Invalidate();
}

GfxContextGLES& GfxContextsGLES::Current()
{
    void* context = EAGLContext::currentContext();
    std::unique_ptr<GfxContextGLES>& record = m_Contexts[context];
    if (record == nullptr)
        record = std::make_unique<GfxContextGLES>(context);
    return *record;
}

GfxContextGLES* GfxContextsGLES::Find(void* context)
{
    auto it = m_Contexts.find(context);
    return it != m_Contexts.end() ? it->second.get() : nullptr;
}
