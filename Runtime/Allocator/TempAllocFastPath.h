#pragma once
// The common case of "TempAlloc" inline at the call: the calling thread's stack
// block is bumped, and released at its top, without a call, and the stack's
// statistics are kept as the full path keeps them. MemoryMacros.h uses it;
// StackAllocator owns the state it works on and takes the full path for
// everything else (alignment above 16, no room, releases below the top).
//
//   if (tempalloc_fast::IsBound())
//       if (void* p = tempalloc_fast::TryAllocate(tempalloc_fast::BoundStack(), size)) ...
//
// Threading: a stack state is written only by the thread it is bound to; other
// threads read its statistics. Those fields are accessed with the relaxed atomic
// builtins so that this header, included everywhere, needs no <atomic>.
#include "Runtime/Allocator/AllocatorAsan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tempalloc_fast
{
constexpr size_t kHeaderSize = 16;
// The header keeps the size in 31 bits; no block is larger than this.
constexpr size_t kMaxInlineSize = size_t(1) << 30;

// Before every block of the stack.
struct Header
{
    char* previousTop;
    uint32_t sizeAndFreed; // size << 1, bit 0 set once released
    uint32_t unused;
};
static_assert(sizeof(Header) == kHeaderSize, "the header fills the space before a block");

struct StackState
{
    char* block;
    size_t blockSize;
    char* blockEnd;  // block + blockSize
    char* lastAlloc; // the top: most recent live allocation, or null
    // The end of the top (block when it is null), kept so that an allocation
    // does not wait for the top's header written just before.
    char* freePosition;
    // Statistics: relaxed, snapshots for readers on any thread. The live bytes
    // (low 32 bits: they lie in the block, at most kMaxInlineSize) and the live
    // allocations (high 32 bits) share one word, so each block changes both with
    // one addition. Every live block carries one header, so the bookkeeping is
    // the allocation count * kHeaderSize.
    uint64_t liveBytesAndCount;
    size_t peakAllocatedBytes;
};

constexpr uint64_t kOneAllocation = uint64_t(1) << 32;
inline size_t LiveBytes(uint64_t liveBytesAndCount)
{
    return static_cast<uint32_t>(liveBytesAndCount);
}
inline uint32_t LiveCount(uint64_t liveBytesAndCount)
{
    return static_cast<uint32_t>(liveBytesAndCount >> 32);
}

inline Header* HeaderOf(const void* p)
{
    return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize);
}
inline size_t SizeOf(const void* p)
{
    return HeaderOf(p)->sizeAndFreed >> 1;
}
inline bool IsFreed(const void* p)
{
    return (HeaderOf(p)->sizeAndFreed & 1) != 0;
}

// Relaxed: see StackState. Only the owning thread writes, so a load and a store suffice.
template <class T> inline T LoadStat(const T& value)
{
    return __atomic_load_n(&value, __ATOMIC_RELAXED);
}
template <class T> inline void StoreStat(T& value, T to)
{
    __atomic_store_n(&value, to, __ATOMIC_RELAXED);
}

inline void CountAllocation(StackState& s, size_t size)
{
    const uint64_t live = s.liveBytesAndCount + kOneAllocation + size;
    StoreStat(s.liveBytesAndCount, live);
    if (LiveBytes(live) > s.peakAllocatedBytes)
        StoreStat(s.peakAllocatedBytes, LiveBytes(live));
}
inline void CountRelease(StackState& s, size_t size)
{
    StoreStat(s.liveBytesAndCount, s.liveBytesAndCount - kOneAllocation - size);
}
// A block of the stack changed from oldSize to size bytes in place.
inline void CountResize(StackState& s, size_t oldSize, size_t size)
{
    const uint64_t live = s.liveBytesAndCount - oldSize + size;
    StoreStat(s.liveBytesAndCount, live);
    if (LiveBytes(live) > s.peakAllocatedBytes)
        StoreStat(s.peakAllocatedBytes, LiveBytes(live));
}
// Makes top (null: none) the top again.
inline void SetTop(StackState& s, char* top)
{
    s.lastAlloc = top;
    s.freePosition = top ? top + SizeOf(top) : s.block;
}

// Makes the block at p, its header right before it, the new top.
inline char* PushTop(StackState& s, char* p, size_t size)
{
    ORRERY_ASAN_UNPOISON(p - kHeaderSize, kHeaderSize + size);
    Header* h = HeaderOf(p);
    h->previousTop = s.lastAlloc;
    // The size word and the unused word in one store.
    const uint64_t sizeWord = static_cast<uint64_t>(size) << 1;
    memcpy(&h->sizeAndFreed, &sizeWord, sizeof(sizeWord));
    s.lastAlloc = p;
    s.freePosition = p + size;
    CountAllocation(s, size);
    return p;
}

// A 16-byte-aligned block of size bytes above the top; null when it does not fit.
inline void* TryAllocate(StackState& s, size_t size)
{
    // Sizes past the largest block (and 0) take the full path, so nothing below overflows.
    if (size - 1 >= kMaxInlineSize)
        return nullptr;
    // The block's room from the aligned free position must hold the header and
    // the size rounded up to 16. Everything but the free position is off the
    // chain from one allocation to the next.
    const uintptr_t user = ((reinterpret_cast<uintptr_t>(s.freePosition) + 15) & ~uintptr_t(15)) + kHeaderSize;
    const size_t rounded = (size + 15) & ~size_t(15);
    if (user + rounded > reinterpret_cast<uintptr_t>(s.blockEnd))
        return nullptr;
    return PushTop(s, reinterpret_cast<char*>(user), size);
}

// Releases p when it is the live top and unwinds what was released below it;
// false (nothing done) otherwise.
inline bool TryReleaseTop(StackState& s, void* p)
{
    if (p != s.lastAlloc || p == nullptr)
        return false;
    // Everything below is read through p, not through the state the previous
    // release wrote, so consecutive releases do not wait on each other.
    // The top is always live: a release below it only marks, and the top's own
    // release unwinds past every marked block.
    Header* h = HeaderOf(p);
    const uint32_t word = h->sizeAndFreed;
    char* top = h->previousTop;
    const size_t size = word >> 1;
    CountRelease(s, size);
    h->sizeAndFreed = word | 1;
    char* oldEnd = static_cast<char*>(p) + size;
    while (top != nullptr && IsFreed(top))
        top = HeaderOf(top)->previousTop;
    SetTop(s, top);
    ORRERY_ASAN_POISON(s.freePosition, oldEnd - s.freePosition);
    (void)oldEnd;
    return true;
}

// The identifier of the temporary allocator whose thread bindings may be used
// inline: set by the memory manager while it routes "TempAlloc" to it,
// kNoEnabledInstance otherwise (not started, debug or system-allocator mode,
// shut down). No binding carries that value: identifiers start at 1 and an
// unbound thread's is 0, so a binding that matches always has a stack.
constexpr uint32_t kNoEnabledInstance = ~0u;
extern uint32_t g_EnabledInstance;
} // namespace tempalloc_fast

namespace tlsallocator
{
// The calling thread's allocator and the identifier of the TLSAllocator that
// bound it: a binding left by an instance destroyed since never matches the
// next one, which is how every thread's value is reset at shut-down. Plain
// thread-local storage, read on every temporary allocation; stack is the
// bound stack allocator's state for the inline path.
struct ThreadBinding
{
    void* allocator;
    uint32_t instance;
    tempalloc_fast::StackState* stack;
};
extern constinit thread_local ThreadBinding t_Binding;
} // namespace tlsallocator

namespace tempalloc_fast
{
// Whether the inline path may use the calling thread's stack (BoundStack).
inline bool IsBound()
{
    // Relaxed: written on the main thread at start-up and shut-down only.
    return tlsallocator::t_Binding.instance == __atomic_load_n(&g_EnabledInstance, __ATOMIC_RELAXED);
}
// The calling thread's stack, once IsBound: never null then, so no test.
inline StackState& BoundStack()
{
    return *tlsallocator::t_Binding.stack;
}
} // namespace tempalloc_fast
