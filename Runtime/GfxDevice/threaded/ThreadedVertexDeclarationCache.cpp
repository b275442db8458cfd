/*
 * Owns the one shared, reference-counted declaration cache and translates its declarations into
 * the real device's. Acquire and Release change the pointer and the count under one lock, and the
 * Release that drops the last reference deletes the cache along with its declarations. Resolving
 * happens later and separately: it recognises a declaration made here by its first two words and
 * fills in the real pointer on first use.
 */
#include "Runtime/GfxDevice/threaded/ThreadedVertexDeclarationCache.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstring>

namespace threaded_vertex_declaration_detail
{
ThreadedVertexDeclarationCache* s_VertDeclCache = nullptr;
// Clients come and go on one thread, but creation and the last release must
// not interleave should two threads ever own clients.
Mutex s_VertDeclCacheLock;
} // namespace threaded_vertex_declaration_detail

using namespace threaded_vertex_declaration_detail;

ThreadedVertexDeclarationCache::~ThreadedVertexDeclarationCache()
{
    // Done here and not left to the base destructor, where a virtual call would no longer reach
    // this class's DestroyVertexDeclaration.
    Clear();
}

ThreadedVertexDeclarationCache* ThreadedVertexDeclarationCache::Acquire()
{
    Mutex::AutoLock lock(s_VertDeclCacheLock);
    // A new cache starts with a count of 1, so only the other branch adds. Two Acquires give 1,
    // then 2; the first Release sees 2 and returns false, the second sees 1 and destroys.
    if (s_VertDeclCache == nullptr)
        s_VertDeclCache = ORRERY_NEW(ThreadedVertexDeclarationCache, kMemGfxDevice)();
    else
        s_VertDeclCache->m_RefCount.fetch_add(1, std::memory_order_relaxed);
    return s_VertDeclCache;
}

bool ThreadedVertexDeclarationCache::Release()
{
    Mutex::AutoLock lock(s_VertDeclCacheLock);
    if (s_VertDeclCache == nullptr)
        return false;
    // acq_rel: the last releaser sees every use of the declarations before they go.
    if (s_VertDeclCache->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return false;
    ORRERY_DELETE(s_VertDeclCache, kMemGfxDevice);
    s_VertDeclCache = nullptr;
    return true;
}

ThreadedVertexDeclarationCache* ThreadedVertexDeclarationCache::Get()
{
    // Takes neither the lock nor a reference, so the result is good only while the caller's side
    // holds one from Acquire.
    return s_VertDeclCache;
}

VertexDeclaration* ThreadedVertexDeclarationCache::CreateVertexDeclaration(const VertexChannelsInfo& info)
{
    ThreadedVertexDeclaration* decl = ORRERY_NEW_ALIGNED(ThreadedVertexDeclaration, kMemGfxThread, 16)();
    decl->channels = info;
    return reinterpret_cast<VertexDeclaration*>(decl);
}

void ThreadedVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* decl)
{
    ThreadedVertexDeclaration* threaded = reinterpret_cast<ThreadedVertexDeclaration*>(decl);
    if (threaded != nullptr)
        ORRERY_DELETE(threaded, kMemGfxThread);
}

VertexDeclaration* ResolveThreadedVertexDeclaration(GfxDevice& real, VertexDeclaration* decl)
{
    if (decl == nullptr)
        return nullptr;
    // The words are copied out as bytes since the object may be of another type. The tag could
    // match by chance; the second word must also equal the object's own address.
    uint64_t head[2];
    std::memcpy(head, decl, sizeof(head));
    if (head[0] != ThreadedVertexDeclaration::kTag || head[1] != uint64_t(reinterpret_cast<uintptr_t>(decl)))
        return decl;
    ThreadedVertexDeclaration& threaded = *reinterpret_cast<ThreadedVertexDeclaration*>(decl);
    if (threaded.real == nullptr)
        threaded.real = real.GetVertexDeclaration(threaded.channels);
    return threaded.real;
}
