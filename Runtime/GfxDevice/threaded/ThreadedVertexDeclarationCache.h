#pragma once
// The vertex declarations a threaded client hands out: each records only its
// channel layout; the real device's declaration is fetched the first time the
// declaration is used on the thread that owns the real device.
//
//   ThreadedVertexDeclarationCache* cache = ThreadedVertexDeclarationCache::Acquire();  // per client
//   VertexDeclaration* decl = cache->GetVertexDecl(channels);     // answered at once
//   device.DrawBuffers(..., ResolveThreadedVertexDeclaration(realDevice, decl), ...);   // render thread
//   cache->Commit();                                              // end of frame
//   ThreadedVertexDeclarationCache::Release();                    // the last client destroys it
//
// One cache is shared by every client. The real declaration inside one is
// written without a lock: by the render thread while the client records, by the
// client's thread only while it owns the real device, so the two never overlap.
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <atomic>
#include <cstdint>

class GfxDevice;

struct ThreadedVertexDeclaration
{
    // Marks the client's own declarations: a real device's declaration handed to
    // the client (back ends' declarations are larger than these two words) passes
    // through unchanged.
    static constexpr uint64_t kTag = 0x4C434544444552ull;
    uint64_t tag = kTag;
    const ThreadedVertexDeclaration* self = this;
    VertexDeclaration* real = nullptr;
    VertexChannelsInfo channels;

    ThreadedVertexDeclaration() = default;
    ThreadedVertexDeclaration(const ThreadedVertexDeclaration&) = delete;
    ThreadedVertexDeclaration& operator=(const ThreadedVertexDeclaration&) = delete;
};

class ThreadedVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~ThreadedVertexDeclarationCache() override;

    // The shared cache with one more reference, made when none exists.
    static ThreadedVertexDeclarationCache* Acquire();
    // Drops one reference; true when that destroyed the cache.
    static bool Release();
    static ThreadedVertexDeclarationCache* Get();
    int GetReferenceCount() const { return m_RefCount.load(std::memory_order_relaxed); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& info) override;
    void DestroyVertexDeclaration(VertexDeclaration* decl) override;

private:
    std::atomic<int> m_RefCount{1};
};

// The real device's declaration behind one handed out by the cache (null and the
// real device's own declarations stay as they are).
VertexDeclaration* ResolveThreadedVertexDeclaration(GfxDevice& real, VertexDeclaration* decl);

// Call arguments on their way to the real device: declarations are resolved,
// everything else passes unchanged.
template <class T> T&& ResolveForRealDevice(GfxDevice&, T&& value)
{
    return static_cast<T&&>(value);
}
inline VertexDeclaration* ResolveForRealDevice(GfxDevice& real, VertexDeclaration* decl)
{
    return ResolveThreadedVertexDeclaration(real, decl);
}
