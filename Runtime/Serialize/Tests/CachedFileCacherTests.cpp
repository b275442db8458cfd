/*
 * Tests reading a file in blocks through FileCacherRead, with files served by an in-memory file
 * system, so their content can be changed and their reads counted. Data flows from the handler
 * through the async read manager into the cacher's block buffers, and from there to a CachedReader
 * or straight to the test. The cases cover short last blocks, files that shrink or are missing,
 * read-ahead, and closing the file on destruction. ResourceImage, which loads a whole file, is
 * checked against the same data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemHandler.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/VirtualFileSystem/Tests/MemoryTestFileSystem.h"

namespace CachedFileCacherTestSupport
{
// Starts the read manager and the file system for each test and provides one file of 3 * 7168 +
// 100 = 21604 bytes: three full blocks and a short fourth.
class FileCacherReadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeAsyncReadManager();
        handler = ORRERY_NEW(MemoryTestFileSystem, kMemFile)();
        ASSERT_TRUE(FileSystem::Start(handler));
        std::string content(3 * 7168 + 100, '\0');
        for (size_t i = 0; i < content.size(); i++)
            content[i] = static_cast<char>(i * 31 + 7);
        handler->files["/Data/level0"] = content;
    }
    void TearDown() override
    {
        // The manager's open-file cache holds files of the handler: close them while it lives.
        CleanupAsyncReadManager();
        FileSystem::Shutdown();
    }
    // Looks into the file as it stands now, so after a test shrinks it only the remaining indexes
    // are valid.
    uint8_t Byte(size_t i) { return static_cast<uint8_t>(handler->files["/Data/level0"][i]); }

    MemoryTestFileSystem* handler = nullptr;
    // As a member it lives from before SetUp until after TearDown, and it gathers the messages
    // that tests count.
    LogCapture log;
};
} // namespace CachedFileCacherTestSupport

using CachedFileCacherTestSupport::FileCacherReadTest;

TEST_F(FileCacherReadTest, ReadsThroughBlocksAndDirectReads)
{
    FileCacherRead cacher(kMemSerialization, core::string("/Data/level0"), 7168, false);
    EXPECT_EQ(cacher.GetFileLength(), 3u * 7168u + 100u);
    EXPECT_EQ(cacher.GetPathName(), "/Data/level0");

    uint8_t *start = nullptr, *end = nullptr;
    EXPECT_TRUE(cacher.LockCacheBlock(3, &start, &end)); // the short last block
    EXPECT_EQ(end - start, 100);
    EXPECT_EQ(start[99], Byte(3 * 7168 + 99));
    cacher.UnlockCacheBlock(3);

    CachedReader reader;
    // The range starts 168 bytes before the end of block 0, spans blocks 1 and 2 completely and
    // ends with the 100 bytes of block 3, so one read meets partial and whole blocks.
    reader.InitRead(cacher, 7000, 3 * 7168 + 100 - 7000);
    std::vector<uint8_t> out(3 * 7168 + 100 - 7000);
    reader.Read(out.data(), out.size());
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_EQ(out[i], Byte(7000 + i)) << i;
    EXPECT_EQ(reader.End(), 3u * 7168u + 100u);
    EXPECT_EQ(log.CountContaining("corrupted"), 0u);
}

TEST_F(FileCacherReadTest, FileShorterThanItsSizeIsCorruptionNotStaleBytes)
{
    FileCacherRead cacher(kMemSerialization, core::string("/Data/level0"), 7168, false);
    handler->files["/Data/level0"].resize(7168 + 10); // the file shrank under the reader
    CachedReader reader;
    // Bytes 7160 to 7167 still exist in block 0, but the rest of the range needs block 1, which
    // now has only 10 bytes. The whole output must be zero, including the part that could have
    // been read.
    reader.InitRead(cacher, 7160, 100);
    std::vector<uint8_t> out(100, 0xCD);
    reader.Read(out.data(), out.size());
    for (uint8_t b : out)
        ASSERT_EQ(b, 0u);
    reader.End();
    EXPECT_EQ(log.CountContaining("The file '/Data/level0' is corrupted! Remove it and launch orrery again!"), 1u);
}

TEST_F(FileCacherReadTest, DirectReadPastTheFileIsRefused)
{
    FileCacherRead cacher(kMemSerialization, core::string("/Data/level0"), 7168, false);
    std::vector<uint8_t> out(200, 0xCD);
    // Only 100 bytes remain from position 21504, fewer than the 200 requested. The buffer is
    // prefilled, so a zero shows that a refused read clears it.
    EXPECT_FALSE(cacher.DirectRead(out.data(), 3 * 7168, 200));
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(log.CountContaining("m_FileSize - position < size"), 1u);
}

TEST_F(FileCacherReadTest, HeldBlockIsNotReadAgain)
{
    FileCacherRead cacher(kMemSerialization, core::string("/Data/level0"), 7168, false);
    uint8_t *start = nullptr, *end = nullptr;
    for (int block : {0, 0, 1, 1})
    {
        ASSERT_TRUE(cacher.LockCacheBlock(block, &start, &end));
        EXPECT_EQ(start[5], Byte(block * 7168 + 5));
        cacher.UnlockCacheBlock(block);
    }
    // Four locks cause two reads: unlocking keeps the block's content, and locking the same block
    // again reuses it. Read-ahead is off here, as it would add reads of its own.
    EXPECT_EQ(handler->reads.load(), 2);
}

TEST_F(FileCacherReadTest, MissingFileReadsNothing)
{
    FileCacherRead cacher(kMemSerialization, core::string("/Data/missing"), 7168, false);
    EXPECT_EQ(cacher.GetFileLength(), 0u);
    CachedReader reader;
    reader.InitRead(cacher, 0, 16);
    uint32_t value = 3;
    // A missing file counts as empty, so even the first read is out of bounds; it zeroes the value
    // and is reported once.
    reader.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(log.CountContaining("corrupted"), 1u);
}

TEST_F(FileCacherReadTest, ResourceImageLoadsTheWholeFile)
{
    ResourceImage image(core::string("/Data/level0"));
    ASSERT_EQ(image.GetImageSize(), 3u * 7168u + 100u);
    EXPECT_EQ(*image.GetImageData(7200), Byte(7200));
    // The last valid offset is size - 1; the size itself already yields null.
    EXPECT_EQ(image.GetImageData(image.GetImageSize()), nullptr);

    ResourceImage missing(core::string("/Data/missing.resS"));
    EXPECT_EQ(missing.GetImageSize(), 0u);
    EXPECT_EQ(missing.GetImageData(0), nullptr);
    EXPECT_EQ(log.CountContaining("Resource image couldn't be loaded completely"), 0u);
}

TEST_F(FileCacherReadTest, ReadAheadServesTheNextBlockFromTheOtherBuffer)
{
    FileCacherRead cacher(kMemSerialization, core::string("/Data/level0"), 7168, true);
    CachedReader reader;
    reader.InitRead(cacher, 0, 3 * 7168 + 100);
    // Chunks smaller than a block, so every byte goes through the block buffers.
    std::vector<uint8_t> out(3 * 7168 + 100);
    // The step does not divide the block size, so some chunks straddle two blocks, such as the one
    // from 7000 to 8000. The last chunk is cut to 604 bytes.
    for (size_t at = 0; at < out.size(); at += 1000)
        reader.Read(out.data() + at, std::min<size_t>(1000, out.size() - at));
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_EQ(out[i], Byte(i)) << i;
    reader.End();
    // Every block once: blocks 1 to 3 came from read-ahead, none was read twice.
    EXPECT_EQ(handler->reads.load(), 4);
    EXPECT_EQ(log.CountContaining("corrupted"), 0u);
}

TEST_F(FileCacherReadTest, FailedReadAheadIsZeroFilledAndReportedWhenLocked)
{
    FileCacherRead cacher(kMemSerialization, core::string("/Data/level0"), 7168, true);
    uint8_t *start = nullptr, *end = nullptr;
    // The file must shrink before block 0 is locked, because that lock already starts reading
    // block 1.
    handler->files["/Data/level0"].resize(7168 + 10);    // block 1 is now short
    ASSERT_TRUE(cacher.LockCacheBlock(0, &start, &end)); // starts the read-ahead of block 1
    cacher.UnlockCacheBlock(0);
    // The failure surfaces here and not at the lock of block 0, whose own data was fine.
    EXPECT_FALSE(cacher.LockCacheBlock(1, &start, &end));
    // The block keeps its full length, and the zeros also replace the 10 bytes that the file still
    // has there.
    ASSERT_EQ(end - start, 7168);
    for (const uint8_t* p = start; p != end; ++p)
        ASSERT_EQ(*p, 0u);
    // A failed lock still hands out a block, so it is unlocked like any other.
    cacher.UnlockCacheBlock(1);
}

TEST_F(FileCacherReadTest, DestructionClosesThePathInTheReadManager)
{
    {
        // The inner scope destroys the cacher between the two checks: the path holds a slot of 0
        // or above while the cacher lives, and -1 afterwards shows that it has none.
        FileCacherRead cacher(kMemSerialization, core::string("/Data/level0"), 7168, false);
        uint8_t *start = nullptr, *end = nullptr;
        ASSERT_TRUE(cacher.LockCacheBlock(0, &start, &end));
        cacher.UnlockCacheBlock(0);
        EXPECT_GE(AsyncReadCachedSlotOf(core::string("/Data/level0")), 0);
    }
    EXPECT_EQ(AsyncReadCachedSlotOf(core::string("/Data/level0")), -1);
}
