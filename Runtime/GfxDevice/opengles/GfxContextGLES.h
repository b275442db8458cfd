#pragma once
// What the OpenGL ES device keeps per GL context. Framebuffers and vertex
// arrays are not shared between contexts, so each context has its own, made on
// first use there; one made for a surface that goes away while another context
// is current is deleted when its own context is current again.
//
//   GfxContextGLES& context = contexts.Current();            // the current context's record
//   uint32_t fbo = context.FindFramebuffer(key);             // 0: none yet
//   context.ForgetSurface(surface, api, isCurrent);          // the surface is being destroyed
//   context.Invalidate();                                    // the context was lost: names forgotten
//
// Used by the thread that owns the GL context.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class ApiGLES;
struct RenderSurfaceBase;

// A framebuffer's attachment set.
struct FramebufferKeyGLES
{
    int colorCount = 0;
    const RenderSurfaceBase* colors[8] = {};
    const RenderSurfaceBase* depth = nullptr;
    int mip = 0, face = -1, slice = 0;
    bool operator<(const FramebufferKeyGLES& o) const;
    bool Uses(const RenderSurfaceBase* surface) const;
};

class GfxContextGLES
{
public:
    explicit GfxContextGLES(void* context) : m_Context(context) {}
    void* GetContext() const { return m_Context; }

    uint32_t FindFramebuffer(const FramebufferKeyGLES& key) const;
    void AddFramebuffer(const FramebufferKeyGLES& key, uint32_t name) { m_Framebuffers[key] = name; }
    // Drops the framebuffers that use `surface`: deleted now when this context is
    // current, else queued for when it is. Returns the names dropped.
    std::vector<uint32_t> ForgetSurface(const RenderSurfaceBase* surface, const ApiGLES& api, bool isCurrent);
    // Deletes what was queued while another context was current (this one is current now).
    void DeleteDeferred(const ApiGLES& api);
    size_t GetFramebufferCount() const { return m_Framebuffers.size(); }
    size_t GetDeferredCount() const { return m_Deferred.size(); }

    uint32_t m_VertexArray = 0;
    uint32_t m_BlitReadFramebuffer = 0;

    // The context's objects are gone (context lost): forget every name without GL calls.
    void Invalidate();
    // Deletes every object (this context is current).
    void Destroy(const ApiGLES& api);

private:
    void* m_Context;
    std::map<FramebufferKeyGLES, uint32_t> m_Framebuffers;
    std::vector<uint32_t> m_Deferred;
};

// The records of every context the device has drawn with.
class GfxContextsGLES
{
public:
    // The current context's record, made on first use.
    GfxContextGLES& Current();
    GfxContextGLES* Find(void* context);
    template <typename F> void ForEach(F f)
    {
        for (auto& entry : m_Contexts)
            f(*entry.second);
    }
    size_t GetCount() const { return m_Contexts.size(); }

private:
    std::map<void*, std::unique_ptr<GfxContextGLES>> m_Contexts;
};
