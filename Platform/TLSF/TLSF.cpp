// Two-level segregated-fit pool.
//
// Free blocks are kept in segregated lists: the first level is the power of
// two of the size, the second splits each power of two into 32 classes, and
// two bitmaps find the smallest non-empty class that fits in constant time.
// Every block starts with a 32-byte header (physical predecessor, size and
// flags, free-list links), so the free-list links never live in the payload:
// under AddressSanitizer free payloads stay poisoned the whole time.
#include "Platform/TLSF/tlsf.h"

#include <stdint.h>
#include <string.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TLSF_WITH_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ORRERY_ASAN)
#define TLSF_WITH_ASAN 1
#endif

#if defined(TLSF_WITH_ASAN)
#include <sanitizer/asan_interface.h>
#define TLSF_POISON(addr, size) ASAN_POISON_MEMORY_REGION((addr), (size))
#define TLSF_UNPOISON(addr, size) ASAN_UNPOISON_MEMORY_REGION((addr), (size))
#else
#define TLSF_POISON(addr, size) ((void)(addr), (void)(size))
#define TLSF_UNPOISON(addr, size) ((void)(addr), (void)(size))
#endif

namespace tlsf_detail
{
const size_t kAlignLog2 = 4;
const size_t kAlign = size_t(1) << kAlignLog2;
const unsigned kSlLog2 = 5;
const unsigned kSlCount = 1u << kSlLog2;
// Sizes below 512 bytes share first level 0, linearly in 16-byte classes.
const unsigned kFlShift = kSlLog2 + kAlignLog2;
// With kFlShift at 9 this gives 32 first levels, exactly the bits of flBitmap. A larger value
// would need a wider bitmap and a different shift test in LocateFree.
const unsigned kFlMax = 40;
const unsigned kFlCount = kFlMax - kFlShift + 1;
const size_t kSmallBlockSize = size_t(1) << kFlShift;
// A payload of 2^39 bytes maps to first level 39 - 8 = 31, the last row of heads. AddPool refuses
// pools that would start with a larger block, and since joins stay inside one pool no block
// outgrows the table.
const size_t kMaxBlockSize = size_t(1) << (kFlMax - 1);
const size_t kMinPayload = kAlign;

// Payload sizes are multiples of 16, so the low bits of the size word are zero and can carry the
// flags.
const size_t kFreeBit = 1;
// Marks the zero-size block that ends a pool. It is never flagged free, so joining stops there
// without a bounds check.
const size_t kSentinelBit = 2;
const size_t kFlagMask = kFreeBit | kSentinelBit;

struct Block
{
    // Null for the first block of a pool. Whoever moves the end of a block must also update this
    // field in the header that follows, or a later release would step back to the wrong place.
    Block* prevPhys;
    size_t sizeAndFlags;
    Block* nextFree;
    Block* prevFree;
};
const size_t kHeaderSize = sizeof(Block);
static_assert(kHeaderSize % kAlign == 0, "block headers keep payloads aligned");

// Sits at the start of each memory range given to AddPool, directly before the first block. The
// byte count lets tlsf_destroy unpoison the range and tlsf_check_heap find its end.
struct Pool
{
    Pool* next;
    size_t bytes;
    size_t reserved[2];
};
static_assert(sizeof(Pool) % kAlign == 0, "pool headers keep blocks aligned");

// Bit sl of slBitmap[fl] is set exactly when heads[fl][sl] is non-null, and bit fl of flBitmap
// exactly when slBitmap[fl] is non-zero. LocateFree reads the heads through these bits without
// testing them again.
struct Control
{
    uint32_t flBitmap;
    uint32_t slBitmap[kFlCount];
    Block* heads[kFlCount][kSlCount];
    Pool* pools;
};
const size_t kControlSize = (sizeof(Control) + kAlign - 1) & ~(kAlign - 1);

inline size_t BlockSize(const Block* b)
{
    return b->sizeAndFlags & ~kFlagMask;
}
inline bool IsFree(const Block* b)
{
    return (b->sizeAndFlags & kFreeBit) != 0;
}
inline bool IsSentinel(const Block* b)
{
    return (b->sizeAndFlags & kSentinelBit) != 0;
}
// Keeps the flags, so a free block that grows stays marked free. The size must be a multiple of
// 16, or it would spill into the flag bits.
inline void SetSize(Block* b, size_t size)
{
    b->sizeAndFlags = size | (b->sizeAndFlags & kFlagMask);
}
inline void SetFree(Block* b, bool isFree)
{
    b->sizeAndFlags = isFree ? (b->sizeAndFlags | kFreeBit) : (b->sizeAndFlags & ~kFreeBit);
}
inline char* Payload(Block* b)
{
    return reinterpret_cast<char*>(b) + kHeaderSize;
}
inline Block* FromPayload(const void* p)
{
    return reinterpret_cast<Block*>(const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize);
}
// Must not be called on a sentinel, whose next block would lie past the pool.
inline Block* NextPhys(Block* b)
{
    return reinterpret_cast<Block*>(Payload(b) + BlockSize(b));
}
inline Block* FirstBlock(Pool* pool)
{
    return reinterpret_cast<Block*>(reinterpret_cast<char*>(pool) + sizeof(Pool));
}
// Header bytes are always addressable; a header written inside a former payload is unpoisoned first.
inline void PrepareHeader(Block* b)
{
    TLSF_UNPOISON(b, kHeaderSize);
}
inline void PoisonPayload(Block* b)
{
    TLSF_POISON(Payload(b), BlockSize(b));
}
inline void UnpoisonPayload(Block* b)
{
    TLSF_UNPOISON(Payload(b), BlockSize(b));
}

// The value must not be zero, because the builtin's result is undefined then; the same holds for
// LowestBit.
inline unsigned HighestBit(size_t v)
{
    return 63u - static_cast<unsigned>(__builtin_clzll(static_cast<unsigned long long>(v)));
}
inline unsigned LowestBit(uint32_t v)
{
    return static_cast<unsigned>(__builtin_ctz(v));
}

// Works for powers of two only; a value already aligned comes back unchanged.
inline size_t AlignUp(size_t v, size_t align)
{
    return (v + align - 1) & ~(align - 1);
}

// Requested payload size rounded to the block granule; 0 when it cannot be served.
inline size_t AdjustRequest(size_t bytes)
{
    // Zero bytes still get a real 16-byte payload. The upper limit is tested before rounding, so
    // AlignUp cannot wrap around.
    if (bytes == 0 || bytes > kMaxBlockSize)
        return bytes == 0 ? kMinPayload : 0;
    size_t adjusted = AlignUp(bytes, kAlign);
    return adjusted < kMinPayload ? kMinPayload : adjusted;
}

// Gives the class a block of this size is listed in. InsertFree, RemoveFree and tlsf_check_heap
// must agree on it, so it depends on nothing but the size.
inline void MappingInsert(size_t size, unsigned* fl, unsigned* sl)
{
    if (size < kSmallBlockSize)
    {
        *fl = 0;
        *sl = static_cast<unsigned>(size / (kSmallBlockSize / kSlCount));
    }
    else
    {
        // The shift keeps the leading bit and the five bits below it, and the XOR drops the
        // leading one. For 1008, high is 9, 1008 >> 4 is 63, so sl is 31 and fl is 1.
        unsigned high = HighestBit(size);
        *sl = static_cast<unsigned>(size >> (high - kSlLog2)) ^ kSlCount;
        *fl = high - (kFlShift - 1);
    }
}

// Rounds up to the next class so that every block of the class found fits.
inline void MappingSearch(size_t size, unsigned* fl, unsigned* sl)
{
    // A class holds a range of sizes, so its blocks may be smaller than the request. For 1040 the
    // step is 32: 1040 + 31 = 1071 maps to the class 1056 to 1087, while 1040's own class begins
    // at 1024.
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (HighestBit(size) - kSlLog2)) - 1;
    MappingInsert(size, fl, sl);
}

// Finds the list from the block's current size, so it must run before that size changes. The free
// bit stays set; a caller that hands the block out clears it.
void RemoveFree(Control* c, Block* b)
{
    unsigned fl, sl;
    MappingInsert(BlockSize(b), &fl, &sl);
    if (b->prevFree)
        b->prevFree->nextFree = b->nextFree;
    else
        c->heads[fl][sl] = b->nextFree;
    if (b->nextFree)
        b->nextFree->prevFree = b->prevFree;
    // The last block of a class has gone, so its bit is cleared, and the first-level bit too once
    // the whole row is empty.
    if (c->heads[fl][sl] == nullptr)
    {
        c->slBitmap[fl] &= ~(1u << sl);
        if (c->slBitmap[fl] == 0)
            c->flBitmap &= ~(1u << fl);
    }
    b->nextFree = b->prevFree = nullptr;
}

// Pushes the block at the head of its list. It does not join neighbours, so the caller must know
// that neither of them is free, or go through ReleaseBlock.
void InsertFree(Control* c, Block* b)
{
    unsigned fl, sl;
    MappingInsert(BlockSize(b), &fl, &sl);
    SetFree(b, true);
    b->prevFree = nullptr;
    b->nextFree = c->heads[fl][sl];
    if (b->nextFree)
        b->nextFree->prevFree = b;
    c->heads[fl][sl] = b;
    c->slBitmap[fl] |= 1u << sl;
    c->flBitmap |= 1u << fl;
    // After a join the payload also covers the swallowed headers, so this poisons those as well.
    PoisonPayload(b);
}

// Returns the head of the list found without unlinking it; the caller follows with RemoveFree.
Block* LocateFree(Control* c, size_t size)
{
    if (size > kMaxBlockSize)
        return nullptr;
    unsigned fl, sl;
    MappingSearch(size, &fl, &sl);
    if (fl >= kFlCount)
        return nullptr;
    // Masks off the classes below sl, whose blocks could be too small.
    uint32_t slMap = c->slBitmap[fl] & (~0u << sl);
    if (slMap == 0)
    {
        // No class in this row fits, so any block in a higher row will do. The test avoids a shift
        // by 32, which is undefined, when fl is 31.
        uint32_t flMap = fl + 1 < 32 ? c->flBitmap & (~0u << (fl + 1)) : 0;
        if (flMap == 0)
            return nullptr;
        fl = LowestBit(flMap);
        slMap = c->slBitmap[fl];
    }
    return c->heads[fl][LowestBit(slMap)];
}

// Joins a block (not in any list, marked used) with its free neighbours and lists the result.
void ReleaseBlock(Control* c, Block* b)
{
    Block* prev = b->prevPhys;
    if (prev && IsFree(prev))
    {
        // Unlink first, resize second: RemoveFree needs the old size to find the list.
        RemoveFree(c, prev);
        SetSize(prev, BlockSize(prev) + kHeaderSize + BlockSize(b));
        b = prev;
        NextPhys(b)->prevPhys = b;
    }
    // Looked up after the join with the predecessor, so it starts from the enlarged block. A
    // sentinel is always there to stop at, so the header read is valid.
    Block* next = NextPhys(b);
    if (IsFree(next))
    {
        RemoveFree(c, next);
        SetSize(b, BlockSize(b) + kHeaderSize + BlockSize(next));
        NextPhys(b)->prevPhys = b;
    }
    InsertFree(c, b);
}

// Cuts the payload of b down to size when the rest can form a block; returns the rest or null.
Block* SplitTail(Block* b, size_t size)
{
    // The rest needs 32 bytes of header and 16 of payload. Cutting 1040 down to 1008 would leave
    // 32, so the block keeps them as spare room.
    if (BlockSize(b) < size + kHeaderSize + kMinPayload)
        return nullptr;
    Block* rest = reinterpret_cast<Block*>(Payload(b) + size);
    PrepareHeader(rest);
    // Stored without flags, so the rest counts as used until the caller lists it. This reads the
    // old size of b and must come before SetSize.
    rest->sizeAndFlags = BlockSize(b) - size - kHeaderSize;
    rest->prevPhys = b;
    rest->nextFree = rest->prevFree = nullptr;
    NextPhys(rest)->prevPhys = rest;
    SetSize(b, size);
    return rest;
}

void* AllocateAligned(Control* c, size_t align, size_t bytes)
{
    if (align == 0 || (align & (align - 1)) != 0)
        return nullptr;
    size_t size = AdjustRequest(bytes);
    if (size == 0)
        return nullptr;
    const size_t minGap = kHeaderSize + kMinPayload;
    size_t search = size;
    if (align > kAlign)
    {
        if (size > kMaxBlockSize - align - minGap)
            return nullptr;
        // Reserves room for the worst gap in front of the aligned address. For 1000 bytes at 64,
        // size is 1008 and the search asks for 1008 + 64 + 48 = 1120.
        search = size + align + minGap;
    }
    Block* b = LocateFree(c, search);
    if (b == nullptr)
        return nullptr;
    RemoveFree(c, b);
    SetFree(b, false);

    if (align > kAlign)
    {
        uintptr_t p = reinterpret_cast<uintptr_t>(Payload(b));
        uintptr_t aligned = AlignUp(p, align);
        // A gap must hold a header and a minimal payload, 48 bytes. If p is 48 past a multiple of
        // 64, the nearest boundary is 16 away, so p + 48 is rounded up instead and the gap becomes
        // 80.
        if (aligned != p && aligned - p < minGap)
            aligned = AlignUp(p + minGap, align);
        if (aligned != p)
        {
            // The leading gap becomes a free block of its own; its physical predecessor is used.
            Block* nb = reinterpret_cast<Block*>(aligned - kHeaderSize);
            PrepareHeader(nb);
            // The new block runs from the aligned address to the old end of b, so this must be
            // computed before b shrinks to the gap.
            nb->sizeAndFlags = p + BlockSize(b) - aligned;
            nb->prevPhys = b;
            nb->nextFree = nb->prevFree = nullptr;
            NextPhys(nb)->prevPhys = nb;
            SetSize(b, reinterpret_cast<uintptr_t>(nb) - p);
            InsertFree(c, b);
            b = nb;
        }
    }
    if (Block* rest = SplitTail(b, size))
        InsertFree(c, rest); // the block after a free block is always used
    // Done last, when the final size is known, so that just the bytes handed out become
    // addressable.
    UnpoisonPayload(b);
    return Payload(b);
}

Pool* AddPool(Control* c, void* memory, size_t bytes)
{
    if (memory == nullptr || (reinterpret_cast<uintptr_t>(memory) & (kAlign - 1)) != 0)
        return nullptr;
    // A tail of less than 16 bytes is ignored, which makes the sentinel end exactly at the
    // recorded pool size.
    bytes &= ~(kAlign - 1);
    // Pool header, first block header and sentinel header: 96 bytes with 64-bit pointers, so a
    // 1024-byte pool starts with one free block of 928. tlsf_pool_overhead reports the same sum.
    const size_t overhead = sizeof(Pool) + 2 * kHeaderSize;
    if (bytes < overhead + kMinPayload || bytes - overhead > kMaxBlockSize)
        return nullptr;
    Pool* pool = static_cast<Pool*>(memory);
    TLSF_UNPOISON(pool, bytes);
    pool->bytes = bytes;
    pool->next = c->pools;
    c->pools = pool;

    Block* first = FirstBlock(pool);
    first->prevPhys = nullptr;
    first->sizeAndFlags = bytes - overhead;
    first->nextFree = first->prevFree = nullptr;
    Block* sentinel = NextPhys(first);
    sentinel->prevPhys = first;
    sentinel->sizeAndFlags = kSentinelBit;
    sentinel->nextFree = sentinel->prevFree = nullptr;
    InsertFree(c, first);
    return pool;
}
} // namespace tlsf_detail

extern "C"
{

    size_t tlsf_size(void)
    {
        return tlsf_detail::kControlSize;
    }

    size_t tlsf_pool_overhead(void)
    {
        return sizeof(tlsf_detail::Pool) + 2 * tlsf_detail::kHeaderSize;
    }

    size_t tlsf_alloc_overhead(void)
    {
        return tlsf_detail::kHeaderSize;
    }

    tlsf_t tlsf_create(void* memory, size_t bytes)
    {
        using namespace tlsf_detail;
        if (memory == nullptr || (reinterpret_cast<uintptr_t>(memory) & (kAlign - 1)) != 0 || bytes < kControlSize)
            return nullptr;
        TLSF_UNPOISON(memory, kControlSize);
        Control* c = static_cast<Control*>(memory);
        // Zeroed bitmaps and heads are a valid empty state, which AddPool needs before it lists
        // the first block.
        memset(c, 0, sizeof(Control));
        if (AddPool(c, static_cast<char*>(memory) + kControlSize, bytes - kControlSize) == nullptr)
            return nullptr;
        return c;
    }

    tlsf_t tlsf_create_with_pool(void* memory, size_t bytes)
    {
        return tlsf_create(memory, bytes);
    }

    pool_t tlsf_add_pool(tlsf_t tlsf, void* memory, size_t bytes)
    {
        if (tlsf == nullptr)
            return nullptr;
        return tlsf_detail::AddPool(static_cast<tlsf_detail::Control*>(tlsf), memory, bytes);
    }

    void tlsf_destroy(tlsf_t tlsf)
    {
        using namespace tlsf_detail;
        if (tlsf == nullptr)
            return;
        // The memory goes back to its owner, who may reuse it for anything: leave no poison behind.
        Control* c = static_cast<Control*>(tlsf);
        for (Pool* pool = c->pools; pool;)
        {
            Pool* next = pool->next;
            TLSF_UNPOISON(pool, pool->bytes);
            pool = next;
        }
        c->pools = nullptr;
    }

    void* tlsf_malloc(tlsf_t tlsf, size_t bytes)
    {
        return tlsf_memalign(tlsf, tlsf_detail::kAlign, bytes);
    }

    void* tlsf_memalign(tlsf_t tlsf, size_t align, size_t bytes)
    {
        if (tlsf == nullptr)
            return nullptr;
        // Every payload is 16-byte aligned anyway, so smaller requests, 0 included, are raised to
        // that.
        if (align < tlsf_detail::kAlign)
            align = tlsf_detail::kAlign;
        return tlsf_detail::AllocateAligned(static_cast<tlsf_detail::Control*>(tlsf), align, bytes);
    }

    void tlsf_free(tlsf_t tlsf, void* ptr)
    {
        using namespace tlsf_detail;
        if (tlsf == nullptr || ptr == nullptr)
            return;
        Block* b = FromPayload(ptr);
        if (IsFree(b) || IsSentinel(b))
            return; // already free: a second release would corrupt the lists
        ReleaseBlock(static_cast<Control*>(tlsf), b);
    }

    void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t bytes)
    {
        return tlsf_realloc_align(tlsf, ptr, tlsf_detail::kAlign, bytes);
    }

    void* tlsf_realloc_align(tlsf_t tlsf, void* ptr, size_t align, size_t bytes)
    {
        using namespace tlsf_detail;
        if (tlsf == nullptr)
            return nullptr;
        if (ptr == nullptr)
            return tlsf_memalign(tlsf, align, bytes);
        if (bytes == 0)
        {
            tlsf_free(tlsf, ptr);
            return nullptr;
        }
        if (align < kAlign)
            align = kAlign;
        if ((align & (align - 1)) != 0)
            return nullptr;
        Control* c = static_cast<Control*>(tlsf);
        Block* b = FromPayload(ptr);
        // A size beyond the limit yields 0 and leaves the block as it was; zero bytes were handled
        // above.
        size_t size = AdjustRequest(bytes);
        if (size == 0)
            return nullptr;
        size_t current = BlockSize(b);

        if ((reinterpret_cast<uintptr_t>(ptr) & (align - 1)) == 0)
        {
            if (size <= current)
            {
                if (Block* rest = SplitTail(b, size))
                {
                    SetFree(rest, false);
                    // The block after the cut may be free, so the rest goes through ReleaseBlock
                    // rather than straight to InsertFree.
                    ReleaseBlock(c, rest); // may join the free block after it
                }
                return ptr;
            }
            Block* next = NextPhys(b);
            // Absorbing the next block also gains its header. With 64 bytes here and 128 free
            // behind, 64 + 32 + 128 = 224 bytes are available.
            if (IsFree(next) && current + kHeaderSize + BlockSize(next) >= size)
            {
                RemoveFree(c, next);
                SetSize(b, current + kHeaderSize + BlockSize(next));
                NextPhys(b)->prevPhys = b;
                if (Block* rest = SplitTail(b, size))
                    InsertFree(c, rest);
                UnpoisonPayload(b);
                return ptr;
            }
        }

        void* moved = AllocateAligned(c, align, bytes);
        if (moved == nullptr)
            return nullptr;
        // Copies the smaller of the two sizes, since a move forced by alignment may also shrink
        // the block. The old block is released only afterwards, because its payload is poisoned
        // then.
        memcpy(moved, ptr, current < size ? current : size);
        ReleaseBlock(c, b);
        return moved;
    }

    size_t tlsf_block_size(void* ptr)
    {
        if (ptr == nullptr)
            return 0;
        // Can exceed the rounded request by up to 32 bytes, the spare room SplitTail leaves.
        return tlsf_detail::BlockSize(tlsf_detail::FromPayload(ptr));
    }

    void tlsf_walk_heap(tlsf_t tlsf, tlsf_walker walker, void* user)
    {
        using namespace tlsf_detail;
        if (tlsf == nullptr || walker == nullptr)
            return;
        // The next block is found from b after the walker returns, so the walker must not allocate
        // or free here. Payloads reported with used 0 are poisoned under AddressSanitizer and must
        // not be read.
        for (Pool* pool = static_cast<Control*>(tlsf)->pools; pool; pool = pool->next)
            for (Block* b = FirstBlock(pool); !IsSentinel(b); b = NextPhys(b))
                walker(Payload(b), BlockSize(b), IsFree(b) ? 0 : 1, user);
    }

    int tlsf_check_heap(tlsf_t tlsf)
    {
        using namespace tlsf_detail;
        if (tlsf == nullptr)
            return 1;
        Control* c = static_cast<Control*>(tlsf);
        int errors = 0;
        size_t freeInChains = 0;
        for (Pool* pool = c->pools; pool; pool = pool->next)
        {
            char* poolEnd = reinterpret_cast<char*>(pool) + pool->bytes;
            Block* prev = nullptr;
            Block* b = FirstBlock(pool);
            while (true)
            {
                // Tested before any field is read, so a damaged size cannot lead the walk to a
                // header outside the pool.
                if (reinterpret_cast<char*>(b) + kHeaderSize > poolEnd)
                {
                    ++errors; // chain runs past the pool
                    break;
                }
                if (b->prevPhys != prev)
                    ++errors;
                if (IsSentinel(b))
                {
                    if (reinterpret_cast<char*>(b) + kHeaderSize != poolEnd)
                        ++errors;
                    break;
                }
                if (BlockSize(b) < kMinPayload || BlockSize(b) % kAlign != 0)
                    ++errors;
                if (IsFree(b))
                {
                    ++freeInChains;
                    if (prev && IsFree(prev))
                        ++errors; // neighbours should have been joined
                }
                prev = b;
                b = NextPhys(b);
            }
        }

        size_t freeInLists = 0;
        for (unsigned fl = 0; fl < kFlCount; ++fl)
        {
            bool flBit = (c->flBitmap >> fl) & 1;
            if (flBit != (c->slBitmap[fl] != 0))
                ++errors;
            for (unsigned sl = 0; sl < kSlCount; ++sl)
            {
                bool slBit = (c->slBitmap[fl] >> sl) & 1;
                if (slBit != (c->heads[fl][sl] != nullptr))
                    ++errors;
                Block* prev = nullptr;
                for (Block* b = c->heads[fl][sl]; b; b = b->nextFree)
                {
                    unsigned bfl, bsl;
                    MappingInsert(BlockSize(b), &bfl, &bsl);
                    // A listed block must be marked free, link back to its predecessor and sit in
                    // the class its size maps to.
                    if (!IsFree(b) || b->prevFree != prev || bfl != fl || bsl != sl)
                        ++errors;
                    ++freeInLists;
                    prev = b;
                }
            }
        }
        // Catches a block that is marked free but in no list, which neither walk notices alone.
        if (freeInLists != freeInChains)
            ++errors;
        return errors;
    }

} // extern "C"
