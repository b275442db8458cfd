/*
 * Exercises in-memory file storage at two levels: the byte containers, held as one block or as
 * many, and the file object that adds a position and permissions. Several container tests read
 * everything back through ReadAll and compare it with an expected string, so length and content
 * are checked together. Containers come from ORRERY_NEW and are given back with Release, clones
 * included. The last test reaches the storage through a FileAccessor opened on a file system
 * entry.
 */
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace memoryfile_tests
{
std::string ReadAll(MemoryFileData& data)
{
    // The filler is neither zero nor a byte the tests write, so a gap that Read left untouched
    // cannot pass for zeros.
    std::string bytes(size_t(data.Size()), '\x7f');
    EXPECT_EQ(data.Read(0, bytes.size(), bytes.data()), bytes.size());
    return bytes;
}

TEST(MemoryFileDataTest, SingleBlockOverCallerBytesClipsWritesToThem)
{
    uint8_t caller[100];
    memset(caller, 'a', sizeof(caller));
    // The final false leaves ownership with the caller, which matters here because the array is on
    // the stack and must not be freed.
    SingleBlockMemoryFileData* data = ORRERY_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, caller, 100, false);
    const char twenty[] = "01234567890123456789";
    // Only 100 - 90 = 10 of the 20 bytes fit; a write that starts at 100 has no room and stores
    // none.
    EXPECT_EQ(data->Write(90, 20, twenty), 10u);
    EXPECT_EQ(memcmp(caller + 90, twenty, 10), 0);
    EXPECT_EQ(data->Write(100, 20, twenty), 0u);
    EXPECT_EQ(data->Size(), 100u);

    // Growing by SetLength moves the bytes into storage of its own; the caller's stay as they were.
    ASSERT_TRUE(data->SetLength(150));
    EXPECT_EQ(data->Write(140, 10, twenty), 10u);
    // Changing the caller's array after the move shows that the container no longer reads from it:
    // byte 0 is still 'a' below.
    caller[0] = 'z';
    const std::string all = ReadAll(*data);
    EXPECT_EQ(all[0], 'a');
    EXPECT_EQ(all.substr(90, 10), "0123456789");
    // Bytes 100 to 139 lie between the old length and the write at 140, and must read as zeros.
    EXPECT_EQ(all.substr(100, 40), std::string(40, '\0'));
    data->Release();
}

TEST(MemoryFileDataTest, SingleBlockOwnedGrowsAndZeroFillsGaps)
{
    SingleBlockMemoryFileData* data = ORRERY_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, nullptr, 4, false);
    // Without initial bytes the 4 does not count as length, so the container starts empty.
    EXPECT_EQ(data->Size(), 0u);
    EXPECT_EQ(data->Write(10, 3, "xyz"), 3u);
    EXPECT_EQ(ReadAll(*data), std::string(10, '\0') + "xyz");
    uint8_t byte;
    // The length is 10 + 3 = 13, so a read at 13 gets nothing.
    EXPECT_EQ(data->Read(13, 1, &byte), 0u);

    MemoryFileData* clone = data->Clone();
    ASSERT_NE(clone, nullptr);
    // Writing to the source after cloning proves the clone has bytes of its own.
    EXPECT_EQ(data->Write(0, 1, "!"), 1u);
    EXPECT_EQ(ReadAll(*clone), std::string(10, '\0') + "xyz");
    clone->Release();
    data->Release();

    // Bytes handed over with a zero length are freed, not leaked.
    SingleBlockMemoryFileData* handedOver =
        ORRERY_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, ORRERY_MALLOC(kMemFile, 8), 0, true);
    EXPECT_EQ(handedOver->Size(), 0u);
    handedOver->Release();
}

TEST(MemoryFileDataTest, MultiBlockWritesSparselyAndReadsZerosElsewhere)
{
    MultiBlocksMemoryFileData* data = ORRERY_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, 8192);
    // With 8192-byte blocks, offset 20000 is byte 3616 of the third block, so the two blocks
    // before it need no memory.
    EXPECT_EQ(data->Write(20000, 1, "q"), 1u);
    EXPECT_EQ(data->Size(), 20001u);
    EXPECT_EQ(data->CountAllocatedBlocks(), 1u);
    const std::string all = ReadAll(*data);
    EXPECT_EQ(all.substr(0, 20000), std::string(20000, '\0'));
    EXPECT_EQ(all[20000], 'q');

    // A write across a block boundary, and shrinking that must not bring cut bytes back.
    std::string pattern(9000, '\0');
    // The 26-letter cycle does not divide 8192 evenly, so a block read from the wrong place would
    // show up as shifted letters.
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = char('a' + i % 26);
    // The range 8000 to 16999 puts 192 bytes in the first block, 8192 in the second and 616 in the
    // third.
    EXPECT_EQ(data->Write(8000, pattern.size(), pattern.data()), pattern.size());
    EXPECT_EQ(ReadAll(*data).substr(8000, 9000), pattern);
    // The cut falls inside the first block, 100 bytes into the pattern. After growing to 9000, the
    // 900 bytes from 8100 on must be zeros and not the old letters.
    ASSERT_TRUE(data->SetLength(8100));
    ASSERT_TRUE(data->SetLength(9000));
    EXPECT_EQ(ReadAll(*data).substr(8000), pattern.substr(0, 100) + std::string(900, '\0'));

    void* bytes = nullptr;
    // The length of 9000 spans two blocks, yet Lock gives one pointer that is indexed by file
    // offset. That pointer goes back to Unlock.
    ASSERT_TRUE(data->Lock(&bytes));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(memcmp(static_cast<uint8_t*>(bytes) + 8000, pattern.data(), 100), 0);
    data->Unlock(bytes);

    MemoryFileData* clone = data->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(ReadAll(*clone), ReadAll(*data));
    clone->Release();
    data->Release();
}

TEST(MemoryFileDataTest, LockOfALengthWithoutBlocksGivesZeros)
{
    MultiBlocksMemoryFileData* data = ORRERY_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, 8192);
    void* bytes = nullptr;
    ASSERT_TRUE(data->Lock(&bytes));
    // Locking an empty container succeeds with a null pointer, so success alone does not mean
    // there are bytes to use; Unlock is given the same null.
    EXPECT_EQ(bytes, nullptr);
    data->Unlock(bytes);
    ASSERT_TRUE(data->SetLength(16));
    ASSERT_TRUE(data->Lock(&bytes));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(memcmp(bytes, std::string(16, '\0').data(), 16), 0);
    data->Unlock(bytes);
    data->Release();
}

TEST(MemoryFileDataTest, AbsurdLengthsAreRefusedWithoutAllocating)
{
    // The capture has to exist before the refused calls, since their message is checked at the
    // end.
    LogCapture log;
    MultiBlocksMemoryFileData* blocks = ORRERY_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, 8192);
    SingleBlockMemoryFileData* single = ORRERY_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, nullptr, 0, false);
    // UINT64_MAX - 1 + 4 wraps round to 2, so a check of the summed end alone would let this write
    // through.
    EXPECT_EQ(blocks->Write(UINT64_MAX - 1, 4, "abcd"), 0u);
    // A start at the limit would need a length one past it, even for a single byte.
    EXPECT_EQ(blocks->Write(kMaxMemoryFileLength, 1, "a"), 0u);
    EXPECT_FALSE(blocks->SetLength(kMaxMemoryFileLength + 1));
    EXPECT_EQ(single->Write(UINT64_MAX - 1, 4, "abcd"), 0u);
    EXPECT_FALSE(single->SetLength(UINT64_MAX));
    EXPECT_EQ(blocks->Size(), 0u);
    EXPECT_EQ(single->Size(), 0u);
    EXPECT_TRUE(log.Contains("beyond"));
    blocks->Release();
    single->Release();
}

TEST(MemoryFileTest, ReadsWritesAndSeeksWithinTheLength)
{
    MemoryFile file(kMemFile, nullptr, kFilePermissionReadWrite);
    uint64_t count = 0;
    ASSERT_TRUE(file.Write(5, "hello", &count));
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(file.Position(), 5u);

    char buffer[8] = {};
    EXPECT_TRUE(file.Read(4, buffer, &count)); // at the length: nothing, but fine
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(file.Read(6, 1, buffer, &count)); // beyond the length
    // A positioned read moves the position too: 1 + 3 = 4, which is where the seek cases start.
    EXPECT_TRUE(file.Read(1, 3, buffer, &count));
    EXPECT_EQ(std::string(buffer, 3), "ell");
    EXPECT_EQ(file.Position(), 4u);

    // The position is the one expected after the seek; a refused seek must leave it unchanged.
    struct SeekCase
    {
        int64_t offset;
        FileOrigin origin;
        bool ok;
        uint64_t position;
    };
    // The cases run in order and build on each other. Offsets from the end count backwards: 2 from
    // the end of 5 bytes gives 3, and -1 would land beyond the length. From 3, moving 1 gives 4,
    // then -5 would fall before the start and is refused.
    const SeekCase cases[] = {
        {5, kFileOriginBegin, true, 5},     {6, kFileOriginBegin, false, 5},   {-1, kFileOriginBegin, false, 5},
        {2, kFileOriginEnd, true, 3},       {-1, kFileOriginEnd, false, 3},    {1, kFileOriginCurrent, true, 4},
        {-5, kFileOriginCurrent, false, 4}, {-4, kFileOriginCurrent, true, 0}, {0, kFileOriginEnd, true, 5},
    };
    for (const SeekCase& c : cases)
    {
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.ok) << c.offset << " from " << c.origin;
        EXPECT_EQ(file.Position(), c.position) << c.offset << " from " << c.origin;
    }
    EXPECT_TRUE(file.SetLength(2));
    EXPECT_EQ(file.Size(), 2u);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_FALSE(file.Read(0, 1, buffer, &count));
}

TEST(MemoryFileTest, PermissionsGateReadsWritesAndLength)
{
    MemoryFile reader(kMemFile, nullptr, kFilePermissionRead);
    MemoryFile writer(kMemFile, nullptr, kFilePermissionWrite);
    uint64_t count = 0;
    char byte = 0;
    EXPECT_FALSE(reader.Write(1, "x", &count));
    // Changing the length needs write permission, just as writing does.
    EXPECT_FALSE(reader.SetLength(4));
    EXPECT_TRUE(writer.Write(1, "x", &count));
    EXPECT_FALSE(writer.Read(0, 1, &byte, &count));
}

TEST(MemoryFileTest, EntryOverBytesServesAnAccessorAndFreesOwnedBytesOnClose)
{
    const char text[] = "archive directory";
    // The size leaves out the terminating null, which makes 17 bytes. Seeking to 8 and reading 9
    // therefore ends exactly at the end.
    FileEntryData borrowed =
        MemoryFile::CreateFileSystemEntry(kMemTempAlloc, kFilePermissionRead, (void*)text, sizeof(text) - 1, false);
    FileAccessor reader;
    ASSERT_TRUE(reader.Open(borrowed, kFilePermissionRead));
    EXPECT_EQ(reader.Size(), sizeof(text) - 1);
    char buffer[32] = {};
    uint64_t count = 0;
    ASSERT_TRUE(reader.Seek(8, kFileOriginBegin));
    ASSERT_TRUE(reader.Read(9, buffer, &count));
    EXPECT_EQ(std::string(buffer, size_t(count)), "directory");
    EXPECT_TRUE(reader.Close());

    // Owned bytes go with the entry's close; the sanitizer reports a leak otherwise.
    void* owned = ORRERY_MALLOC(kMemFile, 64);
    memset(owned, 'o', 64);
    FileEntryData entry = MemoryFile::CreateFileSystemEntry(kMemFile, kFilePermissionReadWrite, owned, 64, true);
    FileAccessor writer;
    ASSERT_TRUE(writer.Open(entry, kFilePermissionReadWrite));
    ASSERT_TRUE(writer.Write(70, 2, "zz", &count)); // grows past the 64 bytes
    EXPECT_EQ(writer.Size(), 72u);
    EXPECT_TRUE(writer.Close());
}
} // namespace memoryfile_tests
