#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

namespace CachedReaderWriterTestSupport
{
// Source over a byte vector that records its calls and can fail on demand.
class RecordingCacher : public CacheReaderBase
{
public:
    RecordingCacher(size_t length, size_t cacheSize) : m_Data(length), m_CacheSize(cacheSize)
    {
        for (size_t i = 0; i < length; i++)
            m_Data[i] = static_cast<uint8_t>(i * 7 + 1);
    }

    bool DirectRead(void* destination, size_t position, size_t size) override
    {
        directReads.push_back(std::make_pair(position, size));
        if (failDirectRead)
        {
            memset(destination, 0, size);
            return false;
        }
        memcpy(destination, m_Data.data() + position, size);
        return true;
    }
    bool LockCacheBlock(int block, uint8_t** start, uint8_t** end) override
    {
        locks.push_back(block);
        const size_t offset = static_cast<size_t>(block) * m_CacheSize;
        if (offset >= m_Data.size())
        {
            *start = *end = nullptr;
            return true;
        }
        const size_t remaining = m_Data.size() - offset;
        *start = m_Data.data() + offset;
        *end = *start + (remaining < m_CacheSize ? remaining : m_CacheSize);
        if (block == shortBlock)
        {
            // What a short file read delivers: fewer bytes, reported as a failure.
            *end = *start + 1;
            return false;
        }
        return true;
    }
    void UnlockCacheBlock(int) override { unlocks++; }
    size_t GetCacheSize() const override { return m_CacheSize; }
    core::string GetPathName() const override { return core::string("recorded.assets"); }
    size_t GetFileLength() const override { return m_Data.size(); }

    uint8_t Byte(size_t i) const { return m_Data[i]; }

    std::vector<std::pair<size_t, size_t>> directReads;
    std::vector<int> locks;
    int unlocks = 0;
    int shortBlock = -1;
    bool failDirectRead = false;

private:
    std::vector<uint8_t> m_Data;
    size_t m_CacheSize;
};

class CachedReaderTest : public ::testing::Test
{
protected:
    size_t Corruptions() const { return m_Log.CountContaining("is corrupted! Remove it and launch orrery again!"); }

    LogCapture m_Log;
};
} // namespace CachedReaderWriterTestSupport

using CachedReaderWriterTestSupport::CachedReaderTest;
using CachedReaderWriterTestSupport::RecordingCacher;

TEST_F(CachedReaderTest, ValueStraddlingBlocksIsAssembledFromBoth)
{
    RecordingCacher cacher(64, 16);
    CachedReader reader;
    reader.InitRead(cacher, 0, 64);
    reader.SetPosition(14);
    uint32_t value = 0;
    reader.Read(value);
    uint32_t expected = 0;
    const uint8_t bytes[4] = {cacher.Byte(14), cacher.Byte(15), cacher.Byte(16), cacher.Byte(17)};
    memcpy(&expected, bytes, 4);
    EXPECT_EQ(value, expected);
    EXPECT_EQ(reader.GetPosition(), 18u);
    EXPECT_EQ(reader.End(), 18u);
    EXPECT_EQ(Corruptions(), 0u);
    EXPECT_EQ(cacher.locks.size(), static_cast<size_t>(cacher.unlocks));
}

TEST_F(CachedReaderTest, LongReadFromMidBlockCopiesTailThenWholeBlocksDirectlyThenCachedRest)
{
    RecordingCacher cacher(128, 16);
    CachedReader reader;
    reader.InitRead(cacher, 0, 128);
    reader.SetPosition(8);
    std::vector<uint8_t> out(48, 0xCD); // 8 bytes of tail, 2 whole blocks, 8 more bytes
    reader.Read(out.data(), out.size());
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_EQ(out[i], cacher.Byte(8 + i)) << i;
    ASSERT_EQ(cacher.directReads.size(), 1u);
    EXPECT_EQ(cacher.directReads[0], std::make_pair(size_t(16), size_t(32)));
    EXPECT_EQ(cacher.locks.back(), 3);
    EXPECT_EQ(reader.GetPosition(), 56u);
    EXPECT_EQ(Corruptions(), 0u);
}

TEST_F(CachedReaderTest, ReadPastRangeLogsOnceAndYieldsZerosFromThenOn)
{
    RecordingCacher cacher(64, 16);
    CachedReader reader;
    reader.InitRead(cacher, 4, 10); // [4, 14)
    uint64_t first = 1;
    reader.Read(first);
    EXPECT_NE(first, 0u);
    uint32_t straddling = 1;
    reader.Read(straddling); // [12, 16) ends past the range
    EXPECT_EQ(straddling, 0u);
    EXPECT_TRUE(reader.IsOutOfBounds());
    reader.SetPosition(4);
    uint8_t inside = 1;
    reader.Read(inside); // would be valid, but the reader stays out of bounds
    EXPECT_EQ(inside, 0u);
    uint8_t block[20];
    memset(block, 1, sizeof(block));
    reader.Read(block, sizeof(block));
    for (uint8_t b : block)
        EXPECT_EQ(b, 0u);
    reader.End();
    EXPECT_EQ(Corruptions(), 1u);
    EXPECT_EQ(m_Log.CountContaining("'recorded.assets'"), 1u);
}

TEST_F(CachedReaderTest, BoundsChecksCatchEachWayOut)
{
    struct Case
    {
        size_t rangeStart, rangeSize, readAt, readSize;
        bool corrupt;
    } cases[] = {
        {0, 64, 60, 4, false},                         // exactly to the end of the file
        {0, 64, 62, 4, true},                          // past the file
        {0, 100, 62, 4, true},                         // range larger than the file
        {16, 16, 12, 4, true},                         // before the range
        {16, 16, 28, 4, false}, {16, 16, 29, 4, true}, // past the range
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        RecordingCacher cacher(64, 16);
        CachedReader reader;
        reader.InitRead(cacher, c.rangeStart, c.rangeSize);
        uint32_t value = 0xFFFFFFFF;
        reader.Read(value, c.readAt);
        EXPECT_EQ(reader.IsOutOfBounds(), c.corrupt) << c.readAt;
        EXPECT_EQ(Corruptions(), c.corrupt ? 1u : 0u) << c.readAt;
        if (c.corrupt)
            EXPECT_EQ(value, 0u);
        else
            EXPECT_EQ(value & 0xFF, cacher.Byte(c.readAt));
        reader.End();
    }
}

TEST_F(CachedReaderTest, InitReadLowersTheBlockEndToTheRange)
{
    RecordingCacher cacher(64, 16);
    CachedReader reader;
    reader.InitRead(cacher, 2, 6); // [2, 8) inside block 0
    uint8_t bytes[6];
    reader.Read(bytes, 6);
    EXPECT_FALSE(reader.IsOutOfBounds());
    uint8_t next = 1;
    reader.Read(next); // byte 8 is in the block, but not in the range
    EXPECT_EQ(next, 0u);
    EXPECT_EQ(Corruptions(), 1u);
}

TEST_F(CachedReaderTest, ARangeEndingInALaterBlockEndsThereToo)
{
    // Through the source's calls and as an image of memory blocks: the bytes after the
    // range in the block it ends in belong to the next object.
    RecordingCacher cacher(64, 16);
    std::vector<uint8_t> image(64);
    for (size_t i = 0; i < image.size(); i++)
        image[i] = uint8_t(i + 1);
    uint8_t* blocks[4] = {image.data(), image.data() + 16, image.data() + 32, image.data() + 48};
    MemoryCacherReadBlocks memory(blocks, 64, 16);
    for (CacheReaderBase* source : {static_cast<CacheReaderBase*>(&cacher), static_cast<CacheReaderBase*>(&memory)})
    {
        m_Log.Clear();
        CachedReader reader;
        reader.InitRead(*source, 4, 20); // [4, 24): ends in block 1
        uint8_t last = 0;
        reader.Read(last, 23);
        EXPECT_FALSE(reader.IsOutOfBounds());
        uint32_t past = 1;
        reader.Read(past, 24);
        EXPECT_EQ(past, 0u);
        EXPECT_TRUE(reader.IsOutOfBounds());
        EXPECT_EQ(Corruptions(), 1u);
    }
}

TEST_F(CachedReaderTest, InitReadAtCorruptOffsetReportsWithoutLocking)
{
    RecordingCacher cacher(64, 16);
    CachedReader reader;
    reader.InitRead(cacher, size_t(1) << 40, 8);
    EXPECT_TRUE(cacher.locks.empty());
    uint32_t value = 5;
    reader.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(Corruptions(), 1u);
}

TEST_F(CachedReaderTest, ShortBlockReadIsCorruptionNotSuccess)
{
    RecordingCacher cacher(64, 16);
    cacher.shortBlock = 1;
    CachedReader reader;
    reader.InitRead(cacher, 0, 64);
    reader.SetPosition(14);
    uint32_t value = 0xFFFFFFFF;
    reader.Read(value); // needs bytes 16 and 17 of the short block
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(Corruptions(), 1u);
}

TEST_F(CachedReaderTest, FailedDirectReadIsCorruptionAndZeroFilled)
{
    RecordingCacher cacher(64, 16);
    cacher.failDirectRead = true;
    CachedReader reader;
    reader.InitRead(cacher, 0, 64);
    std::vector<uint8_t> out(40, 0xCD);
    reader.Read(out.data(), out.size());
    for (uint8_t b : out)
        EXPECT_EQ(b, 0u);
    EXPECT_EQ(Corruptions(), 1u);
}

TEST_F(CachedReaderTest, Align4ReadAndSkip)
{
    RecordingCacher cacher(64, 16);
    CachedReader reader;
    reader.InitRead(cacher, 0, 64);
    reader.SetPosition(8);
    reader.Align4Read();
    EXPECT_EQ(reader.GetPosition(), 8u);
    reader.SetPosition(5);
    reader.Align4Read();
    EXPECT_EQ(reader.GetPosition(), 8u);
    reader.SetPosition(14);
    reader.Align4Read(); // to the end of block 0: the next read goes to block 1
    uint8_t value = 0;
    reader.Read(value);
    EXPECT_EQ(value, cacher.Byte(16));
    reader.Skip(20);
    EXPECT_EQ(reader.GetPosition(), 37u);
    reader.Read(value);
    EXPECT_EQ(value, cacher.Byte(37));
    EXPECT_EQ(Corruptions(), 0u);
}

TEST_F(CachedReaderTest, MemoryCacherLastBlockEndsAtTheLength)
{
    uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {9, 10, 11, 0, 0, 0, 0, 0};
    uint8_t* blocks[2] = {a, b};
    MemoryCacherReadBlocks cacher(blocks, 11, 8);
    uint8_t *start = nullptr, *end = nullptr;
    EXPECT_TRUE(cacher.LockCacheBlock(1, &start, &end));
    EXPECT_EQ(start, b);
    EXPECT_EQ(end, b + 3);
    EXPECT_TRUE(cacher.LockCacheBlock(2, &start, &end)); // at the end: empty
    EXPECT_EQ(start, end);
    EXPECT_EQ(cacher.GetPathName(), "none");
    EXPECT_EQ(cacher.GetAddressOfMemory(), a);

    uint8_t out[6] = {};
    EXPECT_TRUE(cacher.DirectRead(out, 5, 6));
    const uint8_t expected[6] = {6, 7, 8, 9, 10, 11};
    EXPECT_EQ(memcmp(out, expected, 6), 0);
    EXPECT_FALSE(ReadFileCache(cacher, out, 8, 6)); // past the length
    EXPECT_EQ(out[0], 0u);
}

TEST_F(CachedReaderTest, BaseGetAddressOfMemoryLogs)
{
    RecordingCacher cacher(8, 8);
    EXPECT_EQ(cacher.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(m_Log.CountContaining("GetAddressOfMemory called on CacheReaderBase which does not support it"), 1u);
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    EXPECT_EQ(writer.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(m_Log.CountContaining("GetAddressOfMemory called on CacheWriterBase which does not support it"), 1u);
}

TEST_F(CachedReaderTest, WriterAlign4WriteAtOffsetFiveWritesThreeZeros)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    CachedWriter writer;
    writer.InitWrite(sink);
    const uint8_t ones[5] = {1, 1, 1, 1, 1};
    writer.Write(ones, 5);
    writer.Align4Write();
    EXPECT_EQ(writer.GetPosition(), 8u);
    writer.Align4Write();
    EXPECT_EQ(writer.GetPosition(), 8u);
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(sink.GetFileLength(), 8u);
    const uint8_t expected[8] = {1, 1, 1, 1, 1, 0, 0, 0};
    EXPECT_EQ(memcmp(sink.GetCacheBlocks()[0], expected, 8), 0);
}

TEST_F(CachedReaderTest, MemoryStreamRoundTripAcrossBlocks)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    CachedWriter writer;
    writer.InitWrite(sink);
    // Values of mixed sizes so that many of them straddle the 256-byte blocks,
    // plus one write larger than a block.
    std::vector<uint8_t> big(700);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = static_cast<uint8_t>(i * 13);
    for (int i = 0; i < 300; i++)
    {
        writer.Write(static_cast<uint8_t>(i));
        writer.Write(static_cast<int>(i * 1000));
        writer.Write(static_cast<double>(i) * 0.5);
        if (i == 150)
            writer.Write(big.data(), big.size());
    }
    const size_t written = writer.GetPosition();
    EXPECT_EQ(written, 300u * 13u + 700u);
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(sink.GetFileLength(), written);
    EXPECT_EQ(sink.GetBlockCount(), written / 256 + 1);

    MemoryCacherReadBlocks source(sink.GetCacheBlocks(), sink.GetFileLength(), sink.GetCacheSize());
    CachedReader reader;
    reader.InitRead(source, 0, written);
    for (int i = 0; i < 300; i++)
    {
        uint8_t b = 0;
        int n = 0;
        double d = 0;
        reader.Read(b);
        reader.Read(n);
        reader.Read(d);
        ASSERT_EQ(b, static_cast<uint8_t>(i));
        ASSERT_EQ(n, i * 1000);
        ASSERT_EQ(d, static_cast<double>(i) * 0.5);
        if (i == 150)
        {
            std::vector<uint8_t> back(big.size());
            reader.Read(back.data(), back.size());
            ASSERT_EQ(back, big);
        }
    }
    EXPECT_EQ(reader.End(), written);
    EXPECT_EQ(Corruptions(), 0u);
}

TEST_F(CachedReaderTest, WriterSetPositionOverwritesEarlierBytes)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    CachedWriter writer;
    writer.InitWrite(sink);
    std::vector<uint8_t> zeros(600, 0);
    writer.Write(zeros.data(), zeros.size());
    writer.SetPosition(254);
    writer.Write(static_cast<uint32_t>(0x04030201));
    writer.SetPosition(600);
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(sink.GetCacheBlocks()[0][254], 1u);
    EXPECT_EQ(sink.GetCacheBlocks()[0][255], 2u);
    EXPECT_EQ(sink.GetCacheBlocks()[1][0], 3u);
    EXPECT_EQ(sink.GetCacheBlocks()[1][1], 4u);
    EXPECT_EQ(sink.GetBlockCount(), 3u);
}

namespace CachedReaderWriterTestSupport
{
// What one record read delivered: every byte (zeros where the reader gave zeros),
// the position after each read, the end and the corruption reports.
struct RecordOutcome
{
    std::vector<uint8_t> bytes;
    std::vector<size_t> positions;
    size_t end = 0;
    size_t corruptions = 0;
    bool operator==(const RecordOutcome& other) const
    {
        return bytes == other.bytes && positions == other.positions && end == other.end &&
               corruptions == other.corruptions;
    }
};

// Reads of one record: a positive step reads a 4-byte value, a negative one -n bytes as a block.
RecordOutcome ReadRecord(CacheReaderBase& cacher, size_t offset, size_t size, const std::vector<int>& steps)
{
    LogCapture log;
    RecordOutcome outcome;
    CachedReader reader;
    reader.InitRead(cacher, offset, size);
    for (int step : steps)
    {
        if (step > 0)
        {
            uint32_t value = 0xCDCDCDCD;
            reader.Read(value);
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
            outcome.bytes.insert(outcome.bytes.end(), bytes, bytes + 4);
        }
        else
        {
            std::vector<uint8_t> block(size_t(-step), 0xCD);
            reader.Read(block.data(), block.size());
            outcome.bytes.insert(outcome.bytes.end(), block.begin(), block.end());
        }
        outcome.positions.push_back(reader.GetPosition());
    }
    outcome.end = reader.End();
    outcome.corruptions = log.CountContaining("is corrupted! Remove it and launch orrery again!");
    return outcome;
}
} // namespace CachedReaderWriterTestSupport

// Memory images are read through their block table without calls into the source;
// every record must come out exactly as through a source that answers each call.
TEST_F(CachedReaderTest, MemoryBlocksReadInlineExactlyAsThroughTheSourceCalls)
{
    using CachedReaderWriterTestSupport::ReadRecord;
    const size_t kLength = 100;
    const size_t kBlock = 16;
    RecordingCacher reference(kLength, kBlock);
    std::vector<uint8_t> image(kLength);
    for (size_t i = 0; i < kLength; i++)
        image[i] = reference.Byte(i);
    std::vector<uint8_t*> blocks;
    for (size_t at = 0; at < kLength; at += kBlock)
        blocks.push_back(image.data() + at);
    MemoryCacherReadBlocks memory(blocks.data(), kLength, kBlock);

    const struct
    {
        size_t offset;
        size_t size;
        std::vector<int> steps;
    } cases[] = {
        {0, 12, {4, 4, 4}},          // inside the first block
        {16, 16, {4, -12}},          // a whole block from its start
        {8, 24, {4, 4, 4, 4, 4, 4}}, // a value straddles the edge at 16
        {12, 40, {-40}},             // one block read across two edges
        {5, 30, {-3, 4, -23}},       // unaligned block reads meeting an edge
        {84, 16, {4, -12}},          // the last, short block, to the image's end
        {90, 10, {4, 4, 4}},         // past the end of the image
        {20, 8, {4, 4, 4}},          // past the end of the record
        {30, 4, {-6}},               // a block read past the end of the record
        {100, 0, {4}},               // a record at the image's end
        {120, 4, {4}},               // a record after the image
        {96, 20, {4, 4}},            // a record longer than the rest of the image
        {SIZE_MAX - 2, 8, {4}},      // a range that overflows
    };
    for (const auto& c : cases)
    {
        reference.locks.clear();
        reference.unlocks = 0;
        const auto expected = ReadRecord(reference, c.offset, c.size, c.steps);
        const auto inline_ = ReadRecord(memory, c.offset, c.size, c.steps);
        EXPECT_TRUE(expected == inline_) << "record at " << c.offset << " of " << c.size;
        EXPECT_EQ(reference.locks.size(), size_t(reference.unlocks)) << c.offset;
    }
}
