// Many threads allocating under mixed labels through the live manager, handing
// blocks to each other and freeing them on other threads. Meant to run under
// AddressSanitizer and ThreadSanitizer as well (see README).
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/OrreryDefaultAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace allocator_stress_tests
{
struct Block
{
    unsigned char* p;
    size_t size;
    MemLabelId label;
    unsigned char fill;
};

// Blocks in transit between threads; each thread frees what another made.
class Exchange
{
public:
    void Put(const Block& block)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Blocks.push_back(block);
    }
    bool Take(Block* block)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Blocks.empty())
            return false;
        *block = m_Blocks.back();
        m_Blocks.pop_back();
        return true;
    }

private:
    std::mutex m_Mutex;
    std::vector<Block> m_Blocks;
};

// Labels served by different allocators: the default heaps (small and large
// blocks), the job-temporary allocator and the new/delete heap.
const MemLabelId kSharedLabels[] = {kMemDefault,  kMemString,       kMemBaseObject, kMemTexture,
                                    kMemProfiler, kMemTempJobAlloc, kMemNewDelete,  kMemSerialization};

inline uint32_t Next(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

bool Intact(const Block& block)
{
    for (size_t i = 0; i < block.size; ++i)
        if (block.p[i] != block.fill)
            return false;
    return true;
}

void Worker(int index, int rounds, Exchange* exchange, int* corrupt)
{
    MemoryManager::ThreadInitialize(64 * 1024);
    uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(index + 1);
    std::vector<Block> own;
    for (int round = 0; round < rounds; ++round)
    {
        Block block;
        block.label = kSharedLabels[Next(state) % (sizeof(kSharedLabels) / sizeof(kSharedLabels[0]))];
        // Mostly small blocks, some past the cached sizes.
        block.size = Next(state) % 16 == 0 ? 2048 + Next(state) % 30000 : 1 + Next(state) % 1500;
        size_t align = Next(state) % 8 == 0 ? 64 : 16;
        block.fill = static_cast<unsigned char>(Next(state));
        block.p = static_cast<unsigned char*>(
            malloc_internal(block.size, align, block.label, kAllocateOptionNone, __FILE__, __LINE__));
        if (!block.p || reinterpret_cast<uintptr_t>(block.p) % align != 0)
        {
            ++*corrupt;
            continue;
        }
        memset(block.p, block.fill, block.size);
        if (Next(state) % 4 == 0 && block.label != kMemTempJobAlloc)
        {
            size_t size = 1 + Next(state) % 4000;
            unsigned char* q = static_cast<unsigned char*>(
                realloc_internal(block.p, size, align, block.label, kAllocateOptionNone, __FILE__, __LINE__));
            if (!q)
            {
                ++*corrupt;
                continue;
            }
            for (size_t i = 0; i < (size < block.size ? size : block.size); ++i)
                if (q[i] != block.fill)
                {
                    ++*corrupt;
                    break;
                }
            block.p = q;
            block.size = size;
            memset(block.p, block.fill, block.size);
        }
        // Temporary memory of the thread's own stack, released in LIFO order.
        void* temp = malloc_internal(1 + Next(state) % 512, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
        memset(temp, 0x5A, 1);

        if (Next(state) % 2 == 0)
            exchange->Put(block);
        else
            own.push_back(block);

        Block other;
        if (Next(state) % 2 == 0 && exchange->Take(&other))
        {
            if (!Intact(other))
                ++*corrupt;
            // Freed under another label now and then: found by the release search.
            MemLabelId label = Next(state) % 8 == 0 && other.label != kMemTempJobAlloc ? kMemDefault : other.label;
            free_alloc_internal(other.p, label);
        }
        if (own.size() > 64)
        {
            for (const Block& b : own)
            {
                if (!Intact(b))
                    ++*corrupt;
                free_alloc_internal(b.p, b.label);
            }
            own.clear();
        }
        free_alloc_internal(temp, kMemTempAlloc);
    }
    for (const Block& b : own)
    {
        if (!Intact(b))
            ++*corrupt;
        free_alloc_internal(b.p, b.label);
    }
    MemoryManager::ThreadCleanup();
}

TEST(AllocatorStress, ThreadsAllocateAndFreeEachOthersBlocksUnderMixedLabels)
{
    MemoryManager& manager = GetMemoryManager();
    if (!manager.IsActive() || manager.IsDebugMode() || manager.IsSystemAllocatorMode())
        GTEST_SKIP() << "needs the default start-up allocators";
    std::vector<BaseAllocator*> heaps;
    for (MemLabelId label : kSharedLabels)
        heaps.push_back(manager.GetAllocator(label));
    std::vector<uint32_t> before;
    for (BaseAllocator* heap : heaps)
        before.push_back(heap->GetNumberOfAllocations());

    const int kThreads = 8;
    int corrupt[kThreads] = {};
    {
        // Scoped: the exchange and the thread list allocate under "NewDelete" themselves.
        Exchange exchange;
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back(Worker, i, 3000, &exchange, &corrupt[i]);
        for (std::thread& thread : threads)
            thread.join();
        Block left;
        while (exchange.Take(&left))
        {
            EXPECT_TRUE(Intact(left));
            EXPECT_EQ(manager.GetAllocatorContainingPtr(left.p), manager.GetAllocator(left.label)) << left.label;
            free_alloc_internal(left.p, left.label);
        }
    }
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(corrupt[i], 0) << "thread " << i;
    // Every thread's blocks are back and its caches returned: the counts are exact again.
    for (size_t i = 0; i < heaps.size(); ++i)
        EXPECT_EQ(heaps[i]->GetNumberOfAllocations(), before[i]) << heaps[i]->GetName();
}

// One block stays live while other threads churn through the same allocator:
// it stays owned, each thread's blocks are released exactly once, and the
// statistics add up once every thread has returned its caches.
TEST(AllocatorStress, OwnershipAnswersWhileOtherThreadsChurn)
{
    OrreryDefaultAllocator<LowLevelAllocator> heap("TEST_STRESS");
    void* stable = heap.Allocate(100, 16);
    ASSERT_NE(stable, nullptr);
    std::vector<std::thread> threads;
    int wrong[4] = {};
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&heap, stable, &wrong, t]
            {
                void* blocks[32];
                for (int round = 0; round < 2000; ++round)
                {
                    for (void*& b : blocks)
                        b = heap.Allocate(16 + static_cast<size_t>((round * 7 + t) % 600), 16);
                    if (!heap.Contains(stable))
                        ++wrong[t];
                    for (void* b : blocks)
                        if (!heap.TryDeallocate(b))
                            ++wrong[t];
                }
                heap.ThreadCleanup();
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_EQ(heap.GetNumberOfAllocations(), 1u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 100u);
    EXPECT_TRUE(heap.TryDeallocate(stable));
    EXPECT_FALSE(heap.TryDeallocate(stable));
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0u);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}
} // namespace allocator_stress_tests
