#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

#include "Runtime/Allocator/AllocatorAsan.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/TempAllocatorHelpers.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <new>

// Header word: bits 0-7 block index, bit 8 overflow, bits 9-31 distance from
// the raw start, bits 32-59 tag, bits 60-63 frame index at allocation.
namespace tslinear
{
constexpr uint64_t kLiveTag = 0xD06F00D;
constexpr uint64_t kFreedTag = 0xDCDCDCD;
constexpr uint64_t kTagMask = 0xFFFFFFFull << 32;
constexpr uint64_t kOverflowBit = 1ull << 8;
// Used bytes are 32-bit and may run past the block size by one request per
// racing thread before the block is switched; this limit keeps that far from
// wrapping.
constexpr uint32_t kMaxBlockSize = 1u << 24;

inline uint64_t* HeaderOf(const void* p)
{
    return reinterpret_cast<uint64_t*>(const_cast<char*>(static_cast<const char*>(p))) - 2;
}
inline uint64_t TagOf(uint64_t word)
{
    return (word & kTagMask) >> 32;
}
inline int BlockIndexOf(uint64_t word)
{
    return static_cast<int>(word & 0xFF);
}
inline size_t DistanceOf(uint64_t word)
{
    return static_cast<size_t>((word >> 9) & 0x7FFFFF);
}
inline int FrameOf(uint64_t word)
{
    return static_cast<int>(word >> 60);
}
} // namespace tslinear

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(uint32_t blockSize, int maxBlockCount, const char* name)
    : BaseAllocator(name), m_CurrentBlock(-1), m_NumBlocks(0), m_OverflowCount(0), m_BlockSize(blockSize),
      m_MaxBlocks(maxBlockCount), m_Blocks(nullptr), m_FrameIndex(0)
{
    for (std::atomic<int32_t>& count : m_FrameAllocationCount)
        count.store(0, std::memory_order_relaxed); // relaxed: not yet shared with any thread
    if (m_BlockSize > tslinear::kMaxBlockSize)
    {
        ErrorStringMsg("ThreadsafeLinearAllocator %s: block size %u is above the limit %u; using the limit", name,
                       m_BlockSize, tslinear::kMaxBlockSize);
        m_BlockSize = tslinear::kMaxBlockSize;
    }
    if (m_MaxBlocks < 0 || m_MaxBlocks > kMaxBlockCount)
    {
        ErrorStringMsg("ThreadsafeLinearAllocator %s: block count %d is outside 0..%d", name, maxBlockCount,
                       int(kMaxBlockCount));
        m_MaxBlocks = std::clamp(m_MaxBlocks, 0, int(kMaxBlockCount));
    }
    if (m_MaxBlocks > 0)
        m_Blocks = static_cast<Block*>(MemoryManager::LowLevelAllocate(sizeof(Block) * m_MaxBlocks));
    if (m_Blocks == nullptr)
    {
        if (m_MaxBlocks > 0)
            ErrorStringMsg("ThreadsafeLinearAllocator %s: no memory for the block table; every request overflows",
                           name);
        m_MaxBlocks = 0;
        return;
    }
    for (int i = 0; i < m_MaxBlocks; ++i)
    {
        Block* block = new (&m_Blocks[i]) Block;
        block->memory = nullptr;
        // Relaxed: the table is not yet shared with any thread.
        block->usedSize.store(0, std::memory_order_relaxed);
        block->allocationCount.store(0, std::memory_order_relaxed);
    }
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    // Relaxed: destruction is not concurrent with any other use.
    int numBlocks = m_NumBlocks.load(std::memory_order_relaxed);
    for (int i = 0; i < numBlocks; ++i)
    {
        ORRERY_ASAN_UNPOISON(m_Blocks[i].memory, m_BlockSize);
        MemoryManager::LowLevelFree(m_Blocks[i].memory, m_BlockSize);
    }
    for (int i = 0; i < m_MaxBlocks; ++i)
        m_Blocks[i].~Block();
    MemoryManager::LowLevelFree(m_Blocks, sizeof(Block) * m_MaxBlocks);
}

bool ThreadsafeLinearAllocator::SelectFreeBlock()
{
    // Sequentially consistent throughout the block switch: an allocating thread
    // raises a block's live count and then re-reads the current index, while
    // this reads the live count and then publishes the index. Only a single
    // total order guarantees that one of the two sees the other, so that no
    // block is reset under a request that is already carving it.
    int current = m_CurrentBlock.load();
    int numBlocks = m_NumBlocks.load();
    for (int i = 0; i < numBlocks; ++i)
    {
        if (i == current || m_Blocks[i].allocationCount.load() != 0)
            continue;
        ORRERY_ASAN_POISON(m_Blocks[i].memory, m_BlockSize);
        m_Blocks[i].usedSize.store(0);
        m_CurrentBlock.store(i);
        return true;
    }
    if (numBlocks >= m_MaxBlocks)
        return false;
    char* memory = static_cast<char*>(MemoryManager::LowLevelAllocate(m_BlockSize));
    if (memory == nullptr)
        return false;
    ORRERY_ASAN_POISON(memory, m_BlockSize);
    Block& block = m_Blocks[numBlocks];
    block.memory = memory;
    block.usedSize.store(0);
    block.allocationCount.store(0);
    // Publishes the block's memory pointer to Contains and Deallocate on other threads.
    m_NumBlocks.store(numBlocks + 1);
    m_CurrentBlock.store(numBlocks);
    return true;
}

void ThreadsafeLinearAllocator::ReleaseBlockAllocation(int blockIndex)
{
    Block& block = m_Blocks[blockIndex];
    // Sequentially consistent, as in SelectFreeBlock: the emptied count and the
    // current index are read in the single order the allocating threads see.
    if (block.allocationCount.fetch_sub(1) != 1 || m_CurrentBlock.load() != -1)
        return;
    Mutex::AutoLock lock(m_Mutex);
    if (m_CurrentBlock.load() != -1 || block.allocationCount.load() != 0)
        return;
    ORRERY_ASAN_POISON(block.memory, m_BlockSize);
    block.usedSize.store(0);
    m_CurrentBlock.store(blockIndex);
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t need)
{
    // Relaxed: the count only tells Contains whether to ask "TempOverflow" too.
    m_OverflowCount.fetch_add(1, std::memory_order_relaxed);
    // May fail: a null result goes back to the memory manager, which reports it once.
    void* raw = malloc_internal(need, 16, kMemTempOverflow, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (raw == nullptr)
        m_OverflowCount.fetch_sub(1, std::memory_order_relaxed); // relaxed: as above
    return raw;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t align)
{
    align = tempalloc::NormalizeAlignment(align);
    if (align > kMaxAlignment)
    {
        ErrorStringMsg("ThreadsafeLinearAllocator %s: alignment %zu is above the limit %zu", GetName(), align,
                       kMaxAlignment);
        return nullptr;
    }
    if (size > SIZE_MAX - align - 15)
        return nullptr;
    size_t need = size + align + 15;

    char* raw = nullptr;
    int blockIndex = -1;
    // Every access of the current index and the live counts in this loop is
    // sequentially consistent; see SelectFreeBlock.
    while (need < m_BlockSize)
    {
        int index = m_CurrentBlock.load();
        if (index < 0)
        {
            // No block yet (or none could be made): try once more under the
            // lock; once the maximum is reached, only a freed block ends this.
            if (m_NumBlocks.load() >= m_MaxBlocks)
                break;
            Mutex::AutoLock lock(m_Mutex);
            if (m_CurrentBlock.load() < 0 && !SelectFreeBlock())
                break;
            continue;
        }
        Block& block = m_Blocks[index];
        block.allocationCount.fetch_add(1);
        if (m_CurrentBlock.load() != index)
        {
            // The block was switched away meanwhile and may be reset at any time.
            ReleaseBlockAllocation(index);
            continue;
        }
        size_t used = size_t(block.usedSize.fetch_add(static_cast<uint32_t>(need))) + need;
        if (used <= m_BlockSize)
        {
            raw = block.memory + used - need;
            blockIndex = index;
            break;
        }
        ReleaseBlockAllocation(index);
        Mutex::AutoLock lock(m_Mutex);
        if (m_CurrentBlock.load() == index && !SelectFreeBlock())
        {
            int expected = index;
            m_CurrentBlock.compare_exchange_strong(expected, -1);
            break;
        }
    }

    uint64_t word;
    if (raw != nullptr)
    {
        word = uint64_t(blockIndex);
    }
    else
    {
        raw = static_cast<char*>(AllocateOverflow(need));
        if (raw == nullptr)
            return nullptr;
        word = tslinear::kOverflowBit;
    }

    char* p = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + align + 15) & ~uintptr_t(align - 1));
    uint64_t* header = tslinear::HeaderOf(p);
    if ((word & tslinear::kOverflowBit) == 0)
        ORRERY_ASAN_UNPOISON(header, kHeaderSize + size);
    // Relaxed: the frame a request lands in only needs to be roughly right.
    int frame = m_FrameIndex.load(std::memory_order_relaxed);
    word |= uint64_t(p - raw) << 9 | tslinear::kLiveTag << 32 | uint64_t(frame) << 60;
    header[0] = size;
    // Relaxed: the pointer reaches other threads only through their own synchronisation.
    std::atomic_ref<uint64_t>(header[1]).store(word, std::memory_order_relaxed);
    m_FrameAllocationCount[frame].fetch_add(1, std::memory_order_relaxed); // relaxed: a count only
    return p;
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    uint64_t word = 0;
    bool live = (reinterpret_cast<uintptr_t>(p) & 15) == 0;
    if (live)
    {
        std::atomic_ref<uint64_t> headerWord(tslinear::HeaderOf(p)[1]);
        // Relaxed: the exchange only has to pick a single winner among racing releases.
        word = headerWord.load(std::memory_order_relaxed);
        while (tslinear::TagOf(word) == tslinear::kLiveTag &&
               !headerWord.compare_exchange_weak(word, (word & ~tslinear::kTagMask) | tslinear::kFreedTag << 32,
                                                 std::memory_order_relaxed))
        {
        }
        live = tslinear::TagOf(word) == tslinear::kLiveTag;
    }
    if (!live)
    {
        ErrorString("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
        return;
    }

    // Relaxed: a count only.
    m_FrameAllocationCount[tslinear::FrameOf(word)].fetch_sub(1, std::memory_order_relaxed);
    if (word & tslinear::kOverflowBit)
    {
        free_alloc_internal(static_cast<char*>(p) - tslinear::DistanceOf(word), kMemTempOverflow);
        m_OverflowCount.fetch_sub(1, std::memory_order_relaxed); // relaxed: see AllocateOverflow
        return;
    }
    int blockIndex = tslinear::BlockIndexOf(word);
    // Acquire: pairs with the publication of a new block in SelectFreeBlock.
    if (blockIndex >= m_NumBlocks.load(std::memory_order_acquire))
    {
        ErrorString("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
        return;
    }
    // Poisoned before the release: once the count drops, the block may be reused.
    ORRERY_ASAN_POISON(p, tslinear::HeaderOf(p)[0]);
    ReleaseBlockAllocation(blockIndex);
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* p)
{
    Deallocate(p);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    align = tempalloc::NormalizeAlignment(align);
    uint64_t word = 0;
    if ((reinterpret_cast<uintptr_t>(p) & 15) == 0)
        word = std::atomic_ref<uint64_t>(tslinear::HeaderOf(p)[1]).load(std::memory_order_relaxed); // relaxed: a check
    if (tslinear::TagOf(word) != tslinear::kLiveTag)
    {
        ErrorString("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Reallocate!");
        return nullptr;
    }
    size_t oldSize = tslinear::HeaderOf(p)[0];
    if (oldSize < size || (reinterpret_cast<uintptr_t>(p) & (align - 1)) != 0)
    {
        void* moved = Allocate(size, align);
        if (moved == nullptr)
            return nullptr; // the old block stays valid, as with realloc
        memcpy(moved, p, std::min(oldSize, size));
        Deallocate(p);
        return moved;
    }
    // In place; the header keeps the old size, so growing back up to it stays in place too.
    if ((word & tslinear::kOverflowBit) == 0)
    {
        ORRERY_ASAN_UNPOISON(p, size);
        ORRERY_ASAN_POISON(static_cast<char*>(p) + size, oldSize - size);
    }
    return p;
}

bool ThreadsafeLinearAllocator::InBlocks(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    // Acquire: pairs with the publication of a new block in SelectFreeBlock.
    int numBlocks = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < numBlocks; ++i)
    {
        if (c >= m_Blocks[i].memory && c < m_Blocks[i].memory + m_BlockSize)
            return true;
    }
    return false;
}

bool ThreadsafeLinearAllocator::Contains(const void* p) const
{
    if (p == nullptr)
        return false;
    if (InBlocks(p))
        return true;
    // Relaxed: a hint; the overflow allocator gives the answer.
    if (m_OverflowCount.load(std::memory_order_relaxed) <= 0)
        return false;
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    return overflow != nullptr && overflow->Contains(p);
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* p) const
{
    return p != nullptr ? tslinear::HeaderOf(p)[0] : 0;
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    // Relaxed: statistics snapshot.
    size_t total = 0;
    int numBlocks = m_NumBlocks.load(std::memory_order_acquire); // acquire: see InBlocks
    for (int i = 0; i < numBlocks; ++i)
    {
        if (m_Blocks[i].allocationCount.load(std::memory_order_relaxed) > 0)
            total += std::min(m_Blocks[i].usedSize.load(std::memory_order_relaxed), m_BlockSize);
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return size_t(m_BlockSize) * size_t(m_NumBlocks.load(std::memory_order_relaxed)); // relaxed: statistics
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    static_assert((kFrameCount & (kFrameCount - 1)) == 0, "the frame index wraps by masking");
    // Relaxed: only the main thread advances the frame; allocating threads
    // merely need some recent frame index.
    const int next = (m_FrameIndex.load(std::memory_order_relaxed) + 1) & (kFrameCount - 1);
    // Relaxed: counts only. Only this thread moves the index onto the slot, so
    // an empty slot needs no exchange.
    if (m_FrameAllocationCount[next].load(std::memory_order_relaxed) != 0 || cleanup)
    {
        AdvanceFrameAndReport(next, cleanup);
        return;
    }
    m_FrameIndex.store(next, std::memory_order_relaxed);
}

void ThreadsafeLinearAllocator::AdvanceFrameAndReport(int next, bool cleanup)
{
    // Relaxed: counts only; the slot starts over for the frame that begins now,
    // before the index moves onto it.
    if (m_FrameAllocationCount[next].exchange(0, std::memory_order_relaxed) > 0)
        WarningString("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed "
                      "and likely a leak");
    m_FrameIndex.store(next, std::memory_order_relaxed);
    if (cleanup)
        ReportRemainingAllocations();
}

void ThreadsafeLinearAllocator::ReportRemainingAllocations() const
{
    int numBlocks = m_NumBlocks.load(std::memory_order_acquire); // acquire: see InBlocks
    for (int i = 0; i < numBlocks; ++i)
    {
        if (m_Blocks[i].allocationCount.load(std::memory_order_relaxed) > 0) // relaxed: a report only
        {
            WarningString(
                "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact "
                "performance");
            return;
        }
    }
}
