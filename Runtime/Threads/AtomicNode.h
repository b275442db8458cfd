#pragma once
// Nodes and the double-width compare-and-swap of the lock-free containers
// (AtomicStack.h, AtomicQueue.h, AtomicList.h).
//
//   AtomicNode* node = ...;            // 16-byte aligned, owned by the caller
//   node->data[0] = job;
//   stack->Push(node);
//
// A container's {pointer, tag} pair changes only as a whole, with one 16-byte
// compare-and-swap; the tag changes on every swap so that a pointer that was
// popped and pushed again does not look unchanged (ABA).
#include <cstdint>

struct AtomicNode
{
    AtomicNode* _next;
    void* data[3];

    // Acquire: the data words of the next node are complete when it is seen.
    AtomicNode* Next() const { return __atomic_load_n(&_next, __ATOMIC_ACQUIRE); }
    // Relaxed: a consumer holding a stale pair may read a recycled node's words
    // at the same time; its swap then fails and the copy is dropped.
    void SetData(int index, void* value) { __atomic_store_n(&data[index], value, __ATOMIC_RELAXED); }
    void* GetData(int index) const { return __atomic_load_n(&data[index], __ATOMIC_RELAXED); }
    // Release: a consumer holding a stale pair may follow this link (and read
    // the node it names) before any swap publishes it; it then sees that node
    // complete. The container's swap publishes the value that counts.
    void SetNext(AtomicNode* next) { __atomic_store_n(&_next, next, __ATOMIC_RELEASE); }
    // Sets next and returns the old next (single-threaded chain building).
    AtomicNode* Link(AtomicNode* next)
    {
        AtomicNode* old = __atomic_load_n(&_next, __ATOMIC_RELAXED); // relaxed: single-threaded
        SetNext(next);
        return old;
    }
};

namespace atomic_internal
{
struct alignas(16) TaggedPointer
{
    AtomicNode* ptr;
    uint64_t tag;
};

// The compiler may read the pair as one 128-bit value.
typedef unsigned __int128 __attribute__((may_alias)) Word128;
typedef AtomicNode* __attribute__((may_alias)) AliasedNodePtr;
typedef uint64_t __attribute__((may_alias)) AliasedTag;

inline Word128 Pack(TaggedPointer value)
{
    return static_cast<Word128>(reinterpret_cast<uintptr_t>(value.ptr)) | (static_cast<Word128>(value.tag) << 64);
}

inline TaggedPointer Unpack(Word128 word)
{
    TaggedPointer value;
    value.ptr = reinterpret_cast<AtomicNode*>(static_cast<uintptr_t>(word));
    value.tag = static_cast<uint64_t>(word >> 64);
    return value;
}

// Replaces *target with desired when it equals expected; otherwise expected
// receives the current pair. The __sync form is the one both compilers inline
// as cmpxchg16b with -mcx16, and it is a full barrier, which covers the
// acquire or release order each container operation needs.
inline bool CompareExchange(TaggedPointer* target, TaggedPointer& expected, TaggedPointer desired)
{
    Word128 expectedWord = Pack(expected);
    Word128 previous =
        __sync_val_compare_and_swap(reinterpret_cast<volatile Word128*>(target), expectedWord, Pack(desired));
    if (previous == expectedWord)
        return true;
    expected = Unpack(previous);
    return false;
}

// A consistent snapshot of both halves: a compare-and-swap that changes nothing
// (a full barrier, like every swap here).
inline TaggedPointer Load(const TaggedPointer* source)
{
    Word128 word = __sync_val_compare_and_swap(reinterpret_cast<volatile Word128*>(const_cast<TaggedPointer*>(source)),
                                               Word128(0), Word128(0));
    return Unpack(word);
}

// One half on its own; a pair read this way may be torn, which only makes the
// following compare-and-swap fail.
inline AtomicNode* LoadPointer(const TaggedPointer* source)
{
    // Acquire: the node's contents are complete when its pointer is seen.
    return __atomic_load_n(reinterpret_cast<const AliasedNodePtr*>(&source->ptr), __ATOMIC_ACQUIRE);
}

inline uint64_t LoadTag(const TaggedPointer* source)
{
    // Relaxed: the tag is only compared by a later full-barrier swap.
    return __atomic_load_n(reinterpret_cast<const AliasedTag*>(&source->tag), __ATOMIC_RELAXED);
}

inline TaggedPointer Load(const TaggedPointer* source);

inline uint64_t LoadTagAcquire(const TaggedPointer* source)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer pairs a release with an acquire only at the same address,
    // and the swaps write the whole pair: read the whole pair there too.
    return Load(source).tag;
#else
    // Acquire: what the swap that wrote this tag published is visible after it.
    return __atomic_load_n(reinterpret_cast<const AliasedTag*>(&source->tag), __ATOMIC_ACQUIRE);
#endif
}

// Replaces the pair whatever it holds; returns the old pair.
inline TaggedPointer Exchange(TaggedPointer* target, TaggedPointer desired)
{
    TaggedPointer expected = {LoadPointer(target), LoadTag(target)};
    while (!CompareExchange(target, expected, desired))
    {
    }
    return expected;
}

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}
} // namespace atomic_internal
