/*
 * Exercises two process-wide pools that hand out fixed blocks of 23040 bytes, checking their
 * identity, the promises each block carries, use from several threads, and their life cycle. The
 * first three tests fetch the pools through the global getters without creating them, so they
 * depend on start-up having done it. Blocks taken in a test are handed back at its end, because
 * the pools outlive it. The last test destroys both pools and makes them again, so they exist for
 * whatever runs next.
 */
#include "Runtime/GfxDevice/IntermediateRendererPools.h"

#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace
{
TEST(IntermediateRendererPools, ExistAfterStartUpWithTheirNamesAndBlockSize)
{
    IntermediateRendererPool* instanced = GetInstancedMeshIntermediateRendererPool();
    IntermediateRendererPool* indirect = GetIndirectMeshIntermediateRendererPool();
    ASSERT_NE(nullptr, instanced);
    ASSERT_NE(nullptr, indirect);
    EXPECT_NE(instanced, indirect);
    EXPECT_STREQ("InstancedMeshIntermediateRenderer", instanced->GetName());
    EXPECT_STREQ("IndirectMeshIntermediateRenderer", indirect->GetName());
    EXPECT_EQ(23040, IntermediateRendererPool::s_PoolSize);
    for (IntermediateRendererPool* pool : {instanced, indirect})
    {
        EXPECT_EQ(23040, pool->GetPool().GetBlockSize());
        EXPECT_EQ(kMemPoolAlloc, pool->GetPool().GetMemLabel());
    }
}

TEST(IntermediateRendererPools, BlocksAreAlignedDistinctAndWholeAndOversizeIsRefused)
{
    IntermediateRendererPool& pool = *GetInstancedMeshIntermediateRendererPool();
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i)
    {
        void* block = pool.Allocate();
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
        std::memset(block, i, IntermediateRendererPool::s_PoolSize); // the whole block is usable
        blocks.push_back(block);
    }
    // A set drops repeated addresses, so equal sizes mean that all five blocks are different.
    EXPECT_EQ(blocks.size(), std::set<void*>(blocks.begin(), blocks.end()).size());
    // Reads the last byte of each block after all five were filled. If block 2 overlapped block 3,
    // the later fill would have left a 3 where 2 is expected.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(uint8_t(i), static_cast<uint8_t*>(blocks[i])[IntermediateRendererPool::s_PoolSize - 1]);
    // One byte over the block size, 23041, must give null rather than a block that is too short.
    EXPECT_EQ(nullptr, pool.Allocate(IntermediateRendererPool::s_PoolSize + 1));
    for (void* block : blocks)
        pool.Deallocate(block);
    pool.Deallocate(nullptr);
    // A freed block is handed out again.
    void* again = pool.Allocate();
    EXPECT_NE(blocks.end(), std::find(blocks.begin(), blocks.end(), again));
    pool.Deallocate(again);
}

TEST(IntermediateRendererPools, ThreadsAllocateAndFreeConcurrently)
{
    IntermediateRendererPool& pool = *GetIndirectMeshIntermediateRendererPool();
    std::vector<std::thread> threads;
    // The outer vector has its full size before any thread starts and each thread touches only
    // held[t], so the pool is the only thing the threads contend for.
    std::vector<std::vector<void*>> held(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&pool, &held, t]
            {
                for (int round = 0; round < 50; ++round)
                {
                    void* block = pool.Allocate();
                    static_cast<uint8_t*>(block)[0] = uint8_t(t);
                    // Even rounds keep the block and odd rounds free it, so each thread ends with
                    // 25 of its 50 blocks and the four together hold 100.
                    if (round % 2 == 0)
                        held[t].push_back(block);
                    else
                        pool.Deallocate(block);
                }
            });
    // All threads must have finished before held is read, since nothing else guards it.
    for (std::thread& thread : threads)
        thread.join();
    std::set<void*> distinct;
    for (int t = 0; t < 4; ++t)
        for (void* block : held[t])
        {
            // A block given to two threads at once would carry the number of whichever wrote last,
            // so one of the two owners would fail here.
            EXPECT_EQ(uint8_t(t), static_cast<uint8_t*>(block)[0]);
            distinct.insert(block);
        }
    EXPECT_EQ(100u, distinct.size());
    for (auto& blocks : held)
        for (void* block : blocks)
            pool.Deallocate(block);
}

TEST(IntermediateRendererPools, CleanupDestroysBothAndInitializationMakesThemAgain)
{
    CleanupIntermediateRendererPools(nullptr);
    EXPECT_EQ(nullptr, GetInstancedMeshIntermediateRendererPool());
    EXPECT_EQ(nullptr, GetIndirectMeshIntermediateRendererPool());
    CleanupIntermediateRendererPools(nullptr); // twice is harmless
    InitializeIntermediateRendererPools(nullptr);
    IntermediateRendererPool* instanced = GetInstancedMeshIntermediateRendererPool();
    ASSERT_NE(nullptr, instanced);
    InitializeIntermediateRendererPools(nullptr); // keeps the existing pools
    EXPECT_EQ(instanced, GetInstancedMeshIntermediateRendererPool());
    EXPECT_NE(nullptr, GetIndirectMeshIntermediateRendererPool());
}
} // namespace
