/*
 * Exercises ThreadedStreamBuffer as a ring between two threads, as a growable or fixed buffer on
 * one thread, and as a read-only view. The writer places values and publishes them with
 * WriteSubmitData; the reader takes them in the same order and gives the space back with
 * ReadReleaseData. Both sides must use matching types, alignments and chunk sizes, since the tests
 * read back exactly the sequence that was written. Where a test needs one side asleep, it polls
 * counters fed by the wait notifications before it goes on.
 */
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace streambuffertests
{
// Repeatable pseudo-random bytes: the same seed gives the same sequence, so a shifted, lost or
// repeated chunk shows up in a comparison. The top byte of the state is used because the low bits
// of such a generator repeat after short periods.
std::vector<uint8_t> MakePattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed;
    for (uint8_t& b : bytes)
    {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

// What the writer thread needs. The reader passes the same alignment and chunk size to
// ReadStreamingData, so that both sides split the payload alike.
struct Stream
{
    ThreadedStreamBuffer* buffer;
    const std::vector<uint8_t>* source;
    uint32_t alignment;
    uint32_t chunkSize;
};

void* StreamWriter(void* userData)
{
    Stream* stream = static_cast<Stream*>(userData);
    // Marker values frame the payload. If the two sides disagreed about how many bytes the payload
    // takes, the second marker would not read back as 0xBEEF.
    stream->buffer->WriteValueType<uint32_t>(0xC0FFEEu);
    stream->buffer->WriteStreamingData(stream->source->data(), static_cast<uint32_t>(stream->source->size()),
                                       stream->alignment, stream->chunkSize);
    stream->buffer->WriteValueType<uint32_t>(0xBEEFu);
    // Publishes the closing marker. The payload is larger than the ring, so the streaming call has
    // to publish its pieces as it goes; this submit covers what follows them.
    stream->buffer->WriteSubmitData();
    return nullptr;
}

TEST(ThreadedStreamBufferTests, StreamsAPayloadMuchLargerThanTheRingWhileTheReaderReads)
{
    struct Case
    {
        size_t ring;
        size_t payload;
        uint32_t alignment;
        uint32_t chunk;
    };
    // The payloads are about 16, 24 and 49 times their rings, so every case wraps repeatedly and
    // depends on the reader freeing space during the write.
    const Case cases[] = {
        {64 * 1024, 1024 * 1024, 4, 16 * 1024}, // the usual shape
        {4096, 100003, 16, 1000},               // odd sizes, aligned pieces, many wraps
        {1024, 50000, 8, 0},                    // chunk 0: the largest block
        {1024, 50000, 4, 1u << 30},             // a chunk larger than the ring is cut down
    };
    for (const Case& c : cases)
    {
        ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, c.ring, kMemThread);
        std::vector<uint8_t> source = MakePattern(c.payload, static_cast<uint32_t>(c.payload));
        Stream stream{&buffer, &source, c.alignment, c.chunk};
        Thread writer;
        writer.Run(StreamWriter, &stream);

        std::vector<uint8_t> received(c.payload, 0);
        EXPECT_EQ(0xC0FFEEu, buffer.ReadValueType<uint32_t>());
        buffer.ReadStreamingData(received.data(), static_cast<uint32_t>(received.size()), c.alignment, c.chunk);
        EXPECT_EQ(0xBEEFu, buffer.ReadValueType<uint32_t>());
        buffer.ReadReleaseData();
        writer.WaitForExit();
        EXPECT_TRUE(received == source) << "ring " << c.ring << " payload " << c.payload;
    }
}

// Mixes member sizes so that the compiler inserts padding and the alignment is stricter than that
// of the int32_t values around it. The ring must then align items, also next to its end.
struct Record
{
    uint8_t tag;
    double value;
    uint16_t extra[3];
};

struct ValueStream
{
    ThreadedStreamBuffer* buffer;
    int count;
};

void* ValueWriter(void* userData)
{
    ValueStream* stream = static_cast<ValueStream*>(userData);
    for (int i = 0; i < stream->count; ++i)
    {
        stream->buffer->WriteValueType<int32_t>(i);
        if (i % 3 == 0)
        {
            Record record = {static_cast<uint8_t>(i), i * 0.5, {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)}};
            stream->buffer->WriteValueType(record);
        }
        // Submits after even values only. The value and record for i = 3, for example, become
        // visible together with value 4, so the reader meets batches as well as single items.
        if (i % 2 == 0)
            stream->buffer->WriteSubmitData();
    }
    // The last index, 19999, is odd and was not submitted in the loop; without this call the
    // reader would wait for it forever.
    stream->buffer->WriteSubmitData();
    return nullptr;
}

TEST(ThreadedStreamBufferTests, MixedValuesSurviveManyWrapsOfASmallRing)
{
    // 512 bytes: the ring wraps every few values and both sides keep waiting
    // for each other; both publish well within half the ring.
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 512, kMemThread);
    ValueStream stream{&buffer, 20000};
    Thread writer;
    writer.Run(ValueWriter, &stream);
    bool allMatched = true;
    for (int i = 0; i < stream.count && allMatched; ++i)
    {
        // Overwriting the flag cannot hide an earlier mismatch, because the loop stops as soon as
        // it is false.
        allMatched = buffer.ReadValueType<int32_t>() == i;
        if (i % 3 == 0)
        {
            Record record = buffer.ReadValueType<Record>();
            allMatched = allMatched && record.tag == static_cast<uint8_t>(i) && record.value == i * 0.5 &&
                         record.extra[2] == uint16_t(i + 2);
        }
        if (i % 3 == 0)
            buffer.ReadReleaseData();
    }
    // The loop last released at i = 19998, so value 19999 is still held here.
    buffer.ReadReleaseData();
    writer.WaitForExit();
    EXPECT_TRUE(allMatched);
}

struct WaitProbe
{
    ThreadedStreamBuffer* buffer;
    // Atomic, because one side's thread raises the counts while another polls them. A wait in
    // progress shows as one more waiting call than woken calls.
    std::atomic<int> waitingCalls{0};
    std::atomic<int> wokenCalls{0};
};

void NoteWait(void* userData, bool waiting)
{
    WaitProbe* probe = static_cast<WaitProbe*>(userData);
    (waiting ? probe->waitingCalls : probe->wokenCalls).fetch_add(1);
}

void* ReadOneValue(void* userData)
{
    WaitProbe* probe = static_cast<WaitProbe*>(userData);
    int value = probe->buffer->ReadValueType<int>();
    probe->buffer->ReadReleaseData();
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

TEST(ThreadedStreamBufferTests, ASleepingReaderIsWokenBySubmit)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 1024, kMemThread);
    WaitProbe probe{&buffer};
    buffer.SetReaderWaitNotification(NoteWait, &probe);
    Thread reader;
    reader.Run(ReadOneValue, &probe);
    // Writing earlier could let the reader find the value at once and never sleep, which would
    // leave the wake-up untested.
    while (probe.waitingCalls.load() == 0)
        Thread::Sleep(0.0005);

    buffer.WriteValueType<int>(42);
    buffer.WriteSubmitData();
    reader.WaitForExit();
    EXPECT_EQ(1, probe.wokenCalls.load());
}

void* FillPastTheRing(void* userData)
{
    WaitProbe* probe = static_cast<WaitProbe*>(userData);
    // Writes 100 values of 8 bytes, 800 bytes in all, into a ring of 128. The writer cannot finish
    // before the reader has released most of them.
    for (int i = 0; i < 100; ++i)
    {
        probe->buffer->WriteValueType<int64_t>(i);
        probe->buffer->WriteSubmitData();
    }
    return nullptr;
}

TEST(ThreadedStreamBufferTests, AWriterWithAFullRingSleepsUntilTheReaderReleases)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 128, kMemThread);
    WaitProbe probe{&buffer};
    buffer.SetWriterWaitNotification(NoteWait, &probe);
    Thread writer;
    writer.Run(FillPastTheRing, &probe);
    // Nothing is read until the writer has reported waiting, so at least one sleep on a full ring
    // is certain. How many more follow depends on scheduling, hence the lower bound at the end.
    while (probe.waitingCalls.load() == 0)
        Thread::Sleep(0.0005);

    bool inOrder = true;
    for (int64_t i = 0; i < 100; ++i)
    {
        inOrder = inOrder && buffer.ReadValueType<int64_t>() == i;
        buffer.ReadReleaseData();
    }
    writer.WaitForExit();
    EXPECT_TRUE(inOrder);
    EXPECT_GE(probe.wokenCalls.load(), 1);
}

// Each round the writer fills the ring and sleeps until the reader releases,
// and the reader drains it and sleeps until the next submit: a wake-up lost
// in either handshake hangs the round.
struct SleepingRounds
{
    ThreadedStreamBuffer* buffer;
    WaitProbe* readerProbe;
    int rounds;
    int valuesPerRound;
};

bool IsAsleep(const WaitProbe& probe)
{
    // The waiting count is read first. If a wake-up or a whole new wait slips in between the two
    // reads, the answer can only turn to false, and the callers simply poll again.
    return probe.waitingCalls.load() > probe.wokenCalls.load();
}

void* WriteRoundsWhileTheReaderSleeps(void* userData)
{
    SleepingRounds* test = static_cast<SleepingRounds*>(userData);
    int64_t next = 0;
    for (int round = 0; round < test->rounds; ++round)
    {
        for (int i = 0; i < test->valuesPerRound; ++i)
        {
            test->buffer->WriteValueType<int64_t>(next++);
            test->buffer->WriteSubmitData();
        }
        // After the last round the reader asks for nothing more and does not go to sleep, so
        // waiting for that would never end.
        if (round + 1 == test->rounds)
            break;
        // Everything read and the reader gone to sleep for the next round.
        const uint64_t written = uint64_t(next) * sizeof(int64_t);
        // Both conditions are needed. A matching total, 512 bytes after the first round, does not
        // yet mean that the reader sleeps, and a sleeping reader may be one that has not reported
        // its wake-up yet.
        while (test->buffer->GetReleasedReadTotal() != written || !IsAsleep(*test->readerProbe))
            Thread::Sleep(0.0001);
    }
    return nullptr;
}

TEST(ThreadedStreamBufferTests, BothSidesSleepAndAreWokenRoundAfterRound)
{
    // Each round writes twice the ring, so the writer sleeps in every one.
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 256, kMemThread);
    WaitProbe readerProbe{&buffer};
    WaitProbe writerProbe{&buffer};
    buffer.SetReaderWaitNotification(NoteWait, &readerProbe);
    buffer.SetWriterWaitNotification(NoteWait, &writerProbe);
    // 64 values of 8 bytes make 512 bytes a round, against a ring of 256.
    SleepingRounds test{&buffer, &readerProbe, 60, 64};
    Thread writer;
    writer.Run(WriteRoundsWhileTheReaderSleeps, &test);

    bool inOrder = true;
    int64_t expected = 0;
    for (int round = 0; round < test.rounds; ++round)
    {
        // Sleeps here from the second round on, until the writer's submit.
        inOrder = inOrder && buffer.ReadValueType<int64_t>() == expected++;
        buffer.ReadReleaseData();
        // Only 8 bytes of this round have been released and the other 504 exceed the ring, so the
        // writer is bound to fill it and sleep. Draining starts only then.
        while (!IsAsleep(writerProbe))
            Thread::Sleep(0.0001);
        for (int i = 1; i < test.valuesPerRound; ++i)
        {
            inOrder = inOrder && buffer.ReadValueType<int64_t>() == expected++;
            buffer.ReadReleaseData();
        }
    }
    writer.WaitForExit();
    EXPECT_TRUE(inOrder);
    // The writer holds back each round after the first until the reader sleeps, which gives 59
    // certain wake-ups in 60 rounds. The first read may find data already there. The writer itself
    // sleeps in all 60.
    EXPECT_GE(readerProbe.wokenCalls.load(), test.rounds - 1);
    EXPECT_GE(writerProbe.wokenCalls.load(), test.rounds);
}

TEST(ThreadedStreamBufferTests, ABlockLargerThanTheLargestBlockIsRefused)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 1024, kMemThread);
    // The largest block is half the ring, so 600 bytes are refused although the empty ring could
    // hold them.
    EXPECT_EQ(512u, buffer.GetMaxBlockSize());
    EXPECT_EQ(nullptr, buffer.GetWriteDataPointer(600, 4));
    // The refused block took no space.
    buffer.WriteValueType<int>(7);
    // Writer and reader are the same thread here, so the value must be submitted before the read,
    // which would otherwise wait for itself.
    buffer.WriteSubmitData();
    EXPECT_EQ(7, buffer.ReadValueType<int>());
}

TEST(ThreadedStreamBufferTests, AnInPlaceWriteIsOfferedOnlyWhereTheBlockFitsWithoutWrapWaitOrGrowth)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 256, kMemThread);
    char* const start = static_cast<char*>(ring.GetBuffer());
    // A reservation only hands out an address. The write position moves when CommitInPlaceWrite
    // receives the end of what was actually written, so reserving again without a commit is
    // allowed.
    EXPECT_EQ(start, ring.TryReserveInPlaceWrite(128));
    // Larger than the largest block, or past the ring's end: refused.
    EXPECT_EQ(nullptr, ring.TryReserveInPlaceWrite(129));
    ring.CommitInPlaceWrite(start + 100);
    EXPECT_EQ(start + 100, ring.TryReserveInPlaceWrite(100));
    ring.CommitInPlaceWrite(start + 200);
    // With 200 of 256 bytes committed, 56 remain before the end. One byte more would need a wrap,
    // which an in-place write does not do.
    EXPECT_EQ(nullptr, ring.TryReserveInPlaceWrite(57));
    EXPECT_EQ(start + 200, ring.TryReserveInPlaceWrite(56));
    ring.WriteSubmitData();
    // Reads and then releases only the first of the two 100-byte pieces; bytes 100 to 199 stay
    // unread.
    ASSERT_NE(nullptr, ring.GetReadDataPointer(100, 4));
    ring.ReadReleaseData();
    // Only the released 100 bytes are free after the wrap: never over unread data.
    ASSERT_EQ(start, ring.GetWriteDataPointer(100, 4));
    EXPECT_EQ(nullptr, ring.TryReserveInPlaceWrite(4));

    // Written in place, read as items.
    ThreadedStreamBuffer growable(ThreadedStreamBuffer::kModeGrowable, 0, kMemThread);
    EXPECT_EQ(nullptr, growable.TryReserveInPlaceWrite(4)); // growing is the item path's
    growable.WriteValueType<uint32_t>(1);
    // The first value made the buffer 4096 bytes and used 4 of them, so exactly 4092 fit without
    // growing and 4093 do not.
    char* at = growable.TryReserveInPlaceWrite(4092);
    ASSERT_NE(nullptr, at);
    EXPECT_EQ(nullptr, growable.TryReserveInPlaceWrite(4093));
    const uint32_t values[2] = {2, 3};
    std::memcpy(at, values, sizeof(values));
    // Commits 8 of the 4092 reserved bytes, which brings the size to 4 + 8 = 12.
    growable.CommitInPlaceWrite(at + sizeof(values));
    EXPECT_EQ(12u, growable.GetCurrentSize());
    for (uint32_t expected : {1u, 2u, 3u})
        EXPECT_EQ(expected, growable.ReadValueType<uint32_t>());

    ThreadedStreamBuffer empty(kMemThread);
    EXPECT_EQ(nullptr, empty.TryReserveInPlaceWrite(4));
    const uint32_t data[2] = {};
    // A view over existing data can only be read, so it offers no place to write even though it
    // has storage.
    ThreadedStreamBuffer view(data, sizeof(data));
    EXPECT_EQ(nullptr, view.TryReserveInPlaceWrite(4));
}

TEST(ThreadedStreamBufferTests, GrowableBufferGrowsFromNothingAndReadsBack)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 0, kMemThread);
    EXPECT_EQ(0u, buffer.GetBufferSize());
    buffer.WriteValueType<uint32_t>(1);
    EXPECT_EQ(4096u, buffer.GetBufferSize());
    EXPECT_EQ(4u, buffer.GetCurrentSize());

    std::vector<uint8_t> payload = MakePattern(6000, 3);
    buffer.WriteStreamingData(payload.data(), static_cast<uint32_t>(payload.size()), 16, 0);
    // After the 4-byte value, 6000 aligned bytes no longer fit in 4096, so the buffer grows to
    // 8192. Reading the first value back as 1 shows that growth keeps earlier contents.
    EXPECT_EQ(8192u, buffer.GetBufferSize());

    std::vector<uint8_t> received(payload.size());
    EXPECT_EQ(1u, buffer.ReadValueType<uint32_t>());
    buffer.ReadStreamingData(received.data(), static_cast<uint32_t>(received.size()), 16, 0);
    EXPECT_TRUE(received == payload);

    // Forgets the contents but keeps the storage, so refilling the buffer needs no new growth.
    buffer.ResetGrowable();
    EXPECT_EQ(0u, buffer.GetCurrentSize());
    EXPECT_EQ(8192u, buffer.GetBufferSize());
    buffer.WriteValueType<uint32_t>(9);
    EXPECT_EQ(9u, buffer.ReadValueType<uint32_t>());
}

TEST(ThreadedStreamBufferTests, FixedViewReadsExistingDataAndStopsAtItsEnd)
{
    const uint32_t data[3] = {10, 20, 30};
    ThreadedStreamBuffer view(data, sizeof(data));
    EXPECT_EQ(sizeof(data), view.GetCurrentSize());
    EXPECT_EQ(10u, view.ReadValueType<uint32_t>());
    EXPECT_EQ(20u, view.ReadValueType<uint32_t>());
    EXPECT_EQ(30u, view.ReadValueType<uint32_t>());
    // Past the end: an error and a zero value, never a read outside the data.
    EXPECT_EQ(0u, view.ReadValueType<uint32_t>());
    // The view is not writable.
    EXPECT_EQ(nullptr, view.GetWriteDataPointer(4, 4));
}

TEST(ThreadedStreamBufferTests, FixedBufferFilledFirstThenRead)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeFixed, 64, kMemThread);
    // Sixteen 4-byte values fill the 64 bytes exactly, so the next request in either direction
    // must fail.
    for (int i = 0; i < 16; ++i)
        buffer.WriteValueType<int>(i);
    EXPECT_EQ(nullptr, buffer.GetWriteDataPointer(4, 4)); // full: refused, not wrapped
    buffer.WriteSubmitData();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i, buffer.ReadValueType<int>());
    EXPECT_EQ(nullptr, buffer.GetReadDataPointer(4, 4));
}

TEST(ThreadedStreamBufferTests, StreamedDataCanBeSkippedOrReadIntoASmallerDestination)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 0, kMemThread);
    std::vector<uint8_t> payload = MakePattern(100, 5);
    // With chunks of 32 the 100 bytes go out as 32, 32, 32 and 4. The int after each payload shows
    // whether the reader ended up at the right place.
    buffer.WriteStreamingData(payload.data(), 100, 4, 32);
    buffer.WriteValueType<int>(1);
    buffer.WriteStreamingData(payload.data(), 100, 4, 32);
    buffer.WriteValueType<int>(2);

    // A null destination skips the payload: the read position advances and nothing is copied.
    buffer.ReadStreamingData(nullptr, 100, 4, 32);
    EXPECT_EQ(1, buffer.ReadValueType<int>());
    // A reader that expects fewer bytes gets an error, a filled destination
    // and no write past it (ASan), and stays in step with the writer.
    std::vector<uint8_t> small(10);
    buffer.ReadStreamingData(small.data(), 10, 4, 32);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), payload.begin()));
    EXPECT_EQ(2, buffer.ReadValueType<int>());
}

TEST(ThreadedStreamBufferTests, BadAlignmentFallsBackToFourOnBothSides)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 0, kMemThread);
    // An alignment of 3 is not a power of two. Both sides must replace it in the same way, or the
    // reader would look at a different offset than the writer used.
    void* p = buffer.GetWriteDataPointer(4, 3);
    ASSERT_NE(nullptr, p);
    // Four bytes include the terminator, which the string comparison below relies on.
    std::memcpy(p, "abc", 4);
    const void* q = buffer.GetReadDataPointer(4, 3);
    ASSERT_NE(nullptr, q);
    EXPECT_STREQ("abc", static_cast<const char*>(q));
}

TEST(ThreadedStreamBufferTests, BufferWithoutStorageRefusesInsteadOfCrashing)
{
    ThreadedStreamBuffer empty(kMemThread);
    EXPECT_EQ(nullptr, empty.GetWriteDataPointer(4, 4));
    EXPECT_EQ(nullptr, empty.GetReadDataPointer(4, 4));
    // With no storage and no partner thread, the signal calls must simply return.
    empty.SendWriteSignal();
    empty.SendReadSignal();
    empty.WakeConsumerThread();
    // The stated size of 100 does not count when the data pointer is null; reads are refused.
    ThreadedStreamBuffer nullView(nullptr, 100);
    EXPECT_EQ(nullptr, nullView.GetReadDataPointer(4, 4));
}
} // namespace streambuffertests
