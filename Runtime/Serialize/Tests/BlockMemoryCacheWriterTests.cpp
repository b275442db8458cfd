/*
 * Checks the in-memory sink that serialized data is written to in blocks of 256 bytes. Blocks are
 * created when they are locked, and completing with a final size settles how many remain. The
 * tests drive the sink directly through lock, fill, unlock and complete, and also through a
 * CachedWriter that reuses one sink for two images.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

namespace block_memory_cache_writer_tests
{
struct CompletionCase
{
    size_t lockedBlocks; // blocks locked before completing
    size_t size;
    // Completing can trim or grow: ten locked blocks with size 300 leave 300 / 256 + 1 = 2, while
    // one locked block with size 1024 ends up as 5.
    size_t keptBlocks;
};

// Completing keeps size / 256 + 1 blocks, so a reader may stand at the end of the image.
const CompletionCase kCompletionCases[] = {
    {1, 0, 1}, {1, 255, 1}, {1, 256, 2}, {3, 700, 3}, {10, 300, 2}, {1, 1024, 5},
};

TEST(BlockMemoryCacheWriterTest, CompletionKeepsOneBlockPastTheLastFullOne)
{
    for (const CompletionCase& c : kCompletionCases)
    {
        SCOPED_TRACE(c.size);
        BlockMemoryCacheWriter sink(kMemTempAlloc);
        for (size_t block = 0; block < c.lockedBlocks; block++)
        {
            uint8_t *begin = nullptr, *end = nullptr;
            ASSERT_TRUE(sink.LockCacheBlock(int(block), &begin, &end));
            // Each block is filled with its own index, so the check after completion can tell
            // which block survived where.
            memset(begin, int(block), size_t(end - begin));
            sink.UnlockCacheBlock(int(block));
        }
        EXPECT_TRUE(sink.CompleteWriting(c.size));
        EXPECT_EQ(sink.GetFileLength(), c.size);
        ASSERT_EQ(sink.GetBlockCount(), c.keptBlocks);
        // Blocks that were written keep their bytes.
        for (size_t block = 0; block < c.keptBlocks && block < c.lockedBlocks; block++)
            EXPECT_EQ(sink.GetCacheBlocks()[block][255], uint8_t(block));
    }
}

TEST(BlockMemoryCacheWriterTest, BlocksAreAlignedSlicesOfTheCacheSize)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    EXPECT_EQ(sink.GetCacheSize(), 256u);
    EXPECT_EQ(sink.GetPathName(), "MemoryStream");
    uint8_t *begin = nullptr, *end = nullptr;
    // Locking a later block creates every block before it.
    ASSERT_TRUE(sink.LockCacheBlock(300, &begin, &end));
    EXPECT_EQ(end - begin, 256);
    sink.UnlockCacheBlock(300);
    ASSERT_EQ(sink.GetBlockCount(), 301u);
    for (size_t i = 0; i < sink.GetBlockCount(); i++)
        ASSERT_EQ(reinterpret_cast<uintptr_t>(sink.GetCacheBlocks()[i]) % 16, 0u) << i;
    // The address handed out by the lock is still the block's address after unlocking.
    EXPECT_EQ(sink.GetCacheBlocks()[300], begin);
}

TEST(BlockMemoryCacheWriterTest, NegativeBlockIsRefused)
{
    LogCapture log;
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    // Both pointers start out non-null, so the checks below prove that the refused call cleared
    // them.
    uint8_t *begin = reinterpret_cast<uint8_t*>(1), *end = reinterpret_cast<uint8_t*>(1);
    EXPECT_FALSE(sink.LockCacheBlock(-1, &begin, &end));
    EXPECT_EQ(begin, nullptr);
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(sink.GetBlockCount(), 0u);
    EXPECT_EQ(log.Count(), 1u);
}

TEST(BlockMemoryCacheWriterTest, ReusedSinkReadsBackTheLatestImageOnly)
{
    // Cloning writes every object of a set into one sink, one after the other.
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    for (uint32_t round = 1; round <= 2; round++)
    {
        CachedWriter writer;
        writer.InitWrite(sink);
        // Round 1 writes 800 bytes and ends with 4 blocks; round 2 writes 40 and must drop to 1,
        // with no length or blocks left from the longer image.
        const size_t count = round == 1 ? 200 : 10;
        for (uint32_t i = 0; i < count; i++)
            writer.Write(round * 1000 + i);
        const size_t size = writer.GetPosition();
        EXPECT_TRUE(writer.CompleteWriting());
        EXPECT_EQ(sink.GetFileLength(), size);
        EXPECT_EQ(sink.GetBlockCount(), size / 256 + 1);
        uint32_t first = 0;
        memcpy(&first, sink.GetCacheBlocks()[0], sizeof(first));
        EXPECT_EQ(first, round * 1000);
    }
}
} // namespace block_memory_cache_writer_tests
