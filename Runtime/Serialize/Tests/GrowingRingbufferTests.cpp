/*
 * Exercises a ring of chained memory blocks that a writer fills with WriteValue and a reader
 * empties with PeekValue followed by Consume. The single-threaded tests work out block counts and
 * capacities by hand for growth, padding, a size limit and a freed ring. The last test runs writer
 * and reader on two threads and relies on the values arriving in the order written.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/GrowingRingbuffer.h"
#include "Runtime/Threads/Thread.h"

#include <cstdint>
#include <vector>

namespace growing_ringbuffer_tests
{
// The members take 20 bytes; the 8-byte alignment of the uint64_t members rounds the size up to
// 24, which does not divide a 64-byte block evenly.
struct Record24
{
    uint64_t a;
    uint64_t b;
    uint32_t value;
};
static_assert(sizeof(Record24) == 24, "the asynchronous record size");

// Peeking does not advance the reader, so each value is copied out before Consume gives up its
// room. A null peek ends the loop, which suits a ring that nobody is writing to.
std::vector<int32_t> DrainInts(GrowingRingbuffer& ring)
{
    std::vector<int32_t> values;
    while (const int32_t* value = ring.PeekValue<int32_t>())
    {
        values.push_back(*value);
        ring.Consume(sizeof(int32_t));
    }
    return values;
}

TEST(GrowingRingbufferTest, FillingABlockChainsOneThatDoublesTheCapacity)
{
    GrowingRingbuffer ring(kMemSerialization, 4096);
    // 1023 values take 4092 bytes and leave room for exactly one more.
    for (int32_t i = 0; i < 1023; ++i)
        ASSERT_TRUE(ring.WriteValue(i));
    EXPECT_EQ(1, ring.GetBlockCount());
    EXPECT_EQ(4096u, ring.GetCapacity());

    // The next block is chained by the write that fills the current one, not by the write after
    // it.
    ASSERT_TRUE(ring.WriteValue(int32_t(1023)));
    EXPECT_EQ(2, ring.GetBlockCount());
    EXPECT_EQ(8192u, ring.GetCapacity());

    for (int32_t i = 1024; i < 2048; ++i)
        ASSERT_TRUE(ring.WriteValue(i));
    EXPECT_EQ(3, ring.GetBlockCount());
    EXPECT_EQ(16384u, ring.GetCapacity()); // the third block has 8192 bytes

    const std::vector<int32_t> values = DrainInts(ring);
    ASSERT_EQ(2048u, values.size());
    for (int32_t i = 0; i < 2048; ++i)
        ASSERT_EQ(i, values[i]);
    // Blocks left behind by the reader are freed; the empty tail stays.
    EXPECT_EQ(1, ring.GetBlockCount());
    EXPECT_EQ(8192u, ring.GetCapacity());
    EXPECT_EQ(0u, ring.GetBytesInUse());
    EXPECT_TRUE(ring.IsEmpty());
}

TEST(GrowingRingbufferTest, RecordThatDoesNotFitSkipsTheRoomLeftAsPadding)
{
    GrowingRingbuffer ring(kMemSerialization, 64);
    for (uint32_t i = 0; i < 5; ++i)
        ASSERT_TRUE(ring.WriteValue(Record24{i, i * 2, i * 3}));
    // 2 records per 64-byte block, 16 bytes skipped at each block's end.
    EXPECT_EQ(3, ring.GetBlockCount());

    for (uint32_t i = 0; i < 5; ++i)
    {
        const Record24* record = ring.PeekValue<Record24>();
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(i, record->a);
        EXPECT_EQ(i * 2, record->b);
        EXPECT_EQ(i * 3, record->value);
        ring.Consume(sizeof(Record24));
    }
    // The bytes skipped at the block ends must not linger in the count of bytes in use.
    EXPECT_EQ(nullptr, ring.PeekValue<Record24>());
    EXPECT_EQ(0u, ring.GetBytesInUse());
}

TEST(GrowingRingbufferTest, BoundedRingRefusesWritesWhenFullAndReusesConsumedRoom)
{
    // The third argument caps the ring at its first block: 64 bytes hold 16 values, and the 17th
    // is refused instead of chaining a block.
    GrowingRingbuffer ring(kMemSerialization, 64, 64);
    for (int32_t i = 0; i < 16; ++i)
        ASSERT_TRUE(ring.WriteValue(i));
    EXPECT_FALSE(ring.WriteValue(int32_t(16)));
    EXPECT_EQ(1, ring.GetBlockCount());

    // Dropping value 0 frees four bytes, just enough for value 16, so the ring then holds 1 to 16.
    ring.Consume(sizeof(int32_t));
    EXPECT_TRUE(ring.WriteValue(int32_t(16)));
    const std::vector<int32_t> values = DrainInts(ring);
    ASSERT_EQ(16u, values.size());
    EXPECT_EQ(1, values.front());
    EXPECT_EQ(16, values.back());
}

TEST(GrowingRingbufferTest, FreedRingReadsEmptyAndRefusesWrites)
{
    GrowingRingbuffer ring(kMemSerialization, 64);
    ASSERT_TRUE(ring.WriteValue(int32_t(7)));
    // A freed ring does not allocate again on the next write.
    ring.FreeAllBlocks();
    EXPECT_EQ(nullptr, ring.PeekValue<int32_t>());
    EXPECT_FALSE(ring.WriteValue(int32_t(8)));
    EXPECT_EQ(0u, ring.GetCapacity());
}

struct ProducerState
{
    GrowingRingbuffer* ring;
    int32_t count;
};

void* Produce(void* userData)
{
    ProducerState& state = *static_cast<ProducerState*>(userData);
    for (int32_t i = 0; i < state.count; ++i)
    {
        // A refused value is tried again until it is accepted, so the sequence has no gaps.
        while (!state.ring->WriteValue(i))
            Thread::Sleep(0.0001);
    }
    return nullptr;
}

TEST(GrowingRingbufferTest, ReaderOnAnotherThreadSeesEveryRecordInOrder)
{
    GrowingRingbuffer ring(kMemSerialization, 256);
    ProducerState state{&ring, 200000};
    Thread producer;
    producer.SetName("RingProducer");
    producer.Run(&Produce, &state);

    int32_t expected = 0;
    while (expected < state.count)
    {
        const int32_t* value = ring.PeekValue<int32_t>();
        // Null only means that the producer has not published the next value yet, so the reader
        // polls again.
        if (value == nullptr)
            continue;
        ASSERT_EQ(expected, *value);
        ring.Consume(sizeof(int32_t));
        ++expected;
    }
    producer.WaitForExit(false);
    EXPECT_TRUE(ring.IsEmpty());
}
} // namespace growing_ringbuffer_tests
