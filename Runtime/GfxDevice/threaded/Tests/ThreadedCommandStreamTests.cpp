/*
 * Checks the binary stream that carries graphics commands to the worker: the table of commands,
 * the byte layout of items, and what the worker does when it runs a stream. The table test
 * compares the stream's rows with the operations listed in GfxDevice.def. The layout tests write
 * items into a growable queue and look at the bytes, or read them back in the same order. Apart
 * from the replay test, the worker tests write ids and payloads ending in a leave-loop command,
 * wrap that memory in a second buffer, run it on the test's own thread and compare the calls a
 * recording device noted.
 */
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxThreadedPayloads.h"
#include "Runtime/GfxDevice/threaded/Tests/RenderThreadRecordingDevice.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// One expanded row of GfxDevice.def: the command id of an operation, or 0, which the table test
// skips, and its tag as text.
struct DeviceOperation
{
    int command;
    const char* tag;
};

// The .def file is included with both macros turned into the same initialiser, so plain and
// threadable operations land in one array, in the order of that file. A new operation joins the
// test without a change here.
const DeviceOperation kOperations[] = {
#define GFX_DEVICE_OP(kind, command, ret, name, tag, params, args, cv) {command, #tag},
#define GFX_THREADABLE_OP(kind, command, ret, name, tag, params, args, cv) {command, #tag},
#include "Runtime/GfxDevice/GfxDevice.def"
#undef GFX_DEVICE_OP
#undef GFX_THREADABLE_OP
};

// Ids that belong to the stream itself: the table must have a row of the stream kind for each, and
// no device operation may use them.
const std::set<int> kStreamOnly = {10117, 10125, 10126, 10128, 10129, 10187, 10188};

// Holes in the id range, 20 in all: 3 single ids, 8 from 10130 to 10137 and 9 from 10143 to 10151.
// The test subtracts this number from the size of the range, so giving one of them to a command
// means removing it here.
std::set<int> UnassignedIds()
{
    std::set<int> ids = {10047, 10122, 10178};
    for (int id = 10130; id <= 10137; ++id)
        ids.insert(id);
    for (int id = 10143; id <= 10151; ++id)
        ids.insert(id);
    return ids;
}

TEST(ThreadedCommandList, EveryDeviceCommandHasItsRowAndTheStreamOnlyOnesHaveNoOperation)
{
    // Several operations may share one id, so the tags are gathered per id. Each list has at least
    // one entry, which makes tags[0] below valid.
    std::map<int, std::vector<std::string>> operationsById;
    for (const DeviceOperation& op : kOperations)
        if (op.command != 0)
            operationsById[op.command].push_back(op.tag);

    for (const auto& [id, tags] : operationsById)
    {
        const GfxCommandInfo* row = FindGfxCommand(id);
        ASSERT_NE(nullptr, row) << "no row for " << id << " (" << tags[0] << ")";
        bool tagMatches = false;
        // A row has a single tag, so for a shared id it is enough that one of the operations
        // carries it.
        for (const std::string& tag : tags)
            tagMatches = tagMatches || tag == row->tag;
        EXPECT_TRUE(tagMatches) << id << " is " << row->tag << " in the stream but " << tags[0] << " on the device";
        EXPECT_NE(kGfxCommandKindStream, row->kind) << id;
    }
    for (int id : kStreamOnly)
    {
        const GfxCommandInfo* row = FindGfxCommand(id);
        ASSERT_NE(nullptr, row) << id;
        EXPECT_EQ(0u, operationsById.count(id)) << id;
        EXPECT_EQ(kGfxCommandKindStream, row->kind) << id;
    }
    const std::set<int> unassigned = UnassignedIds();
    for (int id : unassigned)
    {
        EXPECT_EQ(nullptr, FindGfxCommand(id)) << id;
        EXPECT_EQ(0u, operationsById.count(id)) << id;
    }

    // The rows cover every other id of the range, in order.
    size_t count = 0;
    const GfxCommandInfo* rows = GetGfxCommands(count);
    // The count and the strictly rising ids below work together: a duplicated row could otherwise
    // make up for a missing one.
    EXPECT_EQ(size_t(kGfxCommandLast - kGfxCommandFirst + 1) - unassigned.size(), count);
    for (size_t i = 1; i < count; ++i)
        EXPECT_LT(rows[i - 1].id, rows[i].id);
    // The entry must be set even for commands that carry nothing, such as the flush.
    for (size_t i = 0; i < count; ++i)
        EXPECT_NE(nullptr, rows[i].payload);
}

// A client without a worker (creation flag bit 0) writes into its ring and
// nobody reads it, so a test can read what it wrote.
class RingReader
{
public:
    explicit RingReader(ThreadedStreamBuffer& queue) : m_Queue(queue) {}
    uint32_t U32() { return GfxStreamRead<uint32_t>(m_Queue); }
    // Reading moves the queue forward, so items must be asked for in the order and with the types
    // they were written in; a wrong type shifts what follows.
    template <class T> T Item() { return GfxStreamRead<T>(m_Queue); }

private:
    ThreadedStreamBuffer& m_Queue;
};

// The 28 bytes are 4 for the flags, 16 for the colour, 4 for the depth and 4 for the stencil.
// Behind the 4-byte id they start at offsets 4, 8, 24 and 28, with no gap.
TEST(ThreadedCommandStream, ClearIsItsIdThenOneRecordOf28Bytes)
{
    ThreadedStreamBuffer queue(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread);
    GfxStreamWrite(queue, uint32_t(kGfxCommandClear));
    GfxStreamWriteAll(queue, kGfxClearAll, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 0.5f, uint32_t(3));
    ASSERT_EQ(4u + 28u, queue.GetCurrentSize());
    const uint8_t* bytes = static_cast<const uint8_t*>(queue.GetBuffer());
    uint32_t id = 0, flags = 0, stencil = 0;
    float color[4] = {}, depth = 0;
    // Copied out rather than read through cast pointers, so the checks make no demand on the
    // alignment of the buffer.
    std::memcpy(&id, bytes, 4);
    std::memcpy(&flags, bytes + 4, 4);
    std::memcpy(color, bytes + 8, 16);
    std::memcpy(&depth, bytes + 24, 4);
    std::memcpy(&stencil, bytes + 28, 4);
    EXPECT_EQ(10003u, id);
    EXPECT_EQ(uint32_t(kGfxClearAll), flags);
    EXPECT_EQ(0.75f, color[2]);
    EXPECT_EQ(0.5f, depth);
    EXPECT_EQ(3u, stencil);
    EXPECT_EQ(kGfxCommandSubmitYes, FindGfxCommand(10003)->submit);
}

TEST(ThreadedCommandStream, AnEightByteItemAfterAFourByteOneLeavesAGapTheReaderSkips)
{
    ThreadedStreamBuffer queue(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread);
    // Any address will do: it is compared and not followed.
    void* pointer = &queue;
    // The last value has its one set bit above the low 32, so an item cut to 32 bits would come
    // back as 0.
    GfxStreamWriteAll(queue, uint32_t(7), pointer, true, uint64_t(1) << 40);
    // 4, a 4-byte gap, 8, 4 for the bool, then the u64 at 24 (8-aligned).
    EXPECT_EQ(32u, queue.GetCurrentSize());
    ThreadedStreamBuffer reader(queue.GetBuffer(), queue.GetCurrentSize());
    RingReader read(reader);
    EXPECT_EQ(7u, read.U32());
    EXPECT_EQ(pointer, read.Item<void*>());
    EXPECT_TRUE(read.Item<bool>());
    EXPECT_EQ(uint64_t(1) << 40, read.Item<uint64_t>());
}

// Five bytes with an alignment of 1, so a more strictly aligned item behind it cannot simply start
// where this one ends.
struct FiveBytes
{
    uint8_t bytes[5];
};
// Needs 4-byte alignment, so behind five bytes it shows whether the position was rounded up.
struct ThreeWords
{
    uint32_t words[3];
};

// Builds the same command twice, item by item and through GfxStreamPlacer in reserved space, and
// compares size and bytes. The reader has one set of layout rules, so both ways must agree to the
// byte.
TEST(ThreadedCommandStream, ItemsPlacedInPlaceLandWhereWritingThemOneByOneWouldPut)
{
    GfxDrawBuffersPayload record{};
    record.indexStride = 2;
    record.streamCount = 3;
    record.channels = 5;
    VertexStreamSource streams[3];
    for (uint32_t k = 0; k < 3; ++k)
        streams[k].stride = 16 + k;
    const FiveBytes five{{1, 2, 3, 4, 5}};
    const ThreeWords three{{8, 9, 10}};
    // Upper bound for the reservation, which must hold for either start position, gaps included.
    // It lists each item placed below, so adding an item there means adding its MostBytes here.
    const size_t most = GfxStreamPlacer::MostBytes<uint32_t>(1) + GfxStreamPlacer::MostBytes<GfxDrawBuffersPayload>(1) +
                        GfxStreamPlacer::MostBytes<uint64_t>(1) + GfxStreamPlacer::MostBytes<VertexStreamSource>(3) +
                        GfxStreamPlacer::MostBytes<ThreeWords>(0) + 2 * GfxStreamPlacer::MostBytes<FiveBytes>(1) +
                        GfxStreamPlacer::MostBytes<ThreeWords>(1);
    // A command starting at either position modulo 8.
    for (int lead : {0, 1})
    {
        ThreadedStreamBuffer byItems(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread);
        ThreadedStreamBuffer placed(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread);
        for (ThreadedStreamBuffer* buffer : {&byItems, &placed})
        {
            // The same stale bytes under both, so the gaps compare too.
            std::memset(buffer->GetWriteDataPointer(1024, 4), 0xA5, 1024);
            // Rewinds, so the items land on the painted bytes. With lead 1 a 4-byte item goes
            // first and the command starts at offset 4, which moves the gaps before the 8-byte
            // items.
            buffer->ResetGrowable();
            if (lead != 0)
                GfxStreamWrite(*buffer, uint32_t(7));
        }
        GfxStreamWriteAll(byItems, uint32_t(42), record, uint64_t(0x1122334455667788ull));
        // The three sources go in as one block with one alignment step, as Item(3) does on the
        // other side.
        std::memcpy(byItems.GetWriteDataPointer(sizeof(streams), GfxStreamItem<VertexStreamSource>::kAlignment),
                    streams, sizeof(streams));
        GfxStreamWriteAll(byItems, five, three, five);

        // The reservation is for the worst case. The commit below ends at place.End(), so unused
        // room does not count towards the size.
        char* const start = placed.TryReserveInPlaceWrite(most);
        ASSERT_NE(nullptr, start);
        GfxStreamPlacer place(start);
        *place.Item<uint32_t>() = 42;
        std::memcpy(static_cast<void*>(place.Item<GfxDrawBuffersPayload>()), &record, sizeof(record));
        *place.Item<uint64_t>() = 0x1122334455667788ull;
        std::memcpy(static_cast<void*>(place.Item<VertexStreamSource>(3)), streams, sizeof(streams));
        // None takes no room, not even its alignment.
        EXPECT_EQ(nullptr, place.Item<ThreeWords>(0));
        std::memcpy(place.Item<FiveBytes>(), &five, sizeof(five));
        std::memcpy(place.Item<ThreeWords>(), &three, sizeof(three));
        std::memcpy(place.Item<FiveBytes>(), &five, sizeof(five));
        EXPECT_LE(size_t(place.End() - start), most) << lead;
        placed.CommitInPlaceWrite(place.End());

        // Stops here on a mismatch, as memcmp reads the same length from both buffers.
        ASSERT_EQ(byItems.GetCurrentSize(), placed.GetCurrentSize()) << lead;
        EXPECT_EQ(0, std::memcmp(byItems.GetBuffer(), placed.GetBuffer(), placed.GetCurrentSize())) << lead;
    }
}

TEST(ThreadedCommandStream, UnknownIdsAreReportedWithTheCommandBefore)
{
    RecordingGfxDevice device;
    GfxDeviceWorker worker(nullptr);
    worker.SetDevice(&device);
    // 10047 is one of the holes in the table. Each run must log the unknown id along with 10031,
    // the DisableScissor in front of it.
    for (uint32_t unknown : {10047u, 10300u})
    {
        ThreadedStreamBuffer queue(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread);
        GfxStreamWrite(queue, uint32_t(kGfxCommandDisableScissor));
        GfxStreamWrite(queue, unknown);
        GfxStreamWrite(queue, uint32_t(kGfxCommandLeaveLoop));
        ThreadedStreamBuffer reader(queue.GetBuffer(), queue.GetCurrentSize());
        LogCapture log;
        worker.RunExt(reader);
        const std::string expected = "Gfx command not handled: " + std::to_string(unknown) + " (Last command: 10031)";
        EXPECT_TRUE(log.Contains(expected.c_str())) << unknown;
    }
    // One device serves both runs, so one DisableScissor from each makes two.
    EXPECT_EQ((std::vector<std::string>{"DisableScissor()", "DisableScissor()"}), device.CallNames({"DisableScissor"}));
}

// A payload read with a wrong size would make the worker take the next id from the wrong place, so
// three commands in a row check sizes as well as values.
TEST(ThreadedCommandStream, ArgumentCommandsReachTheDeviceWithTheirValues)
{
    RecordingGfxDevice device;
    GfxDeviceWorker worker(nullptr);
    worker.SetDevice(&device);
    ThreadedStreamBuffer queue(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread);
    GfxStreamWrite(queue, uint32_t(kGfxCommandSetViewport));
    GfxStreamWrite(queue, RectT<int>(1, 2, 30, 40));
    GfxStreamWrite(queue, uint32_t(kGfxCommandImmediateTexCoord));
    GfxStreamWriteAll(queue, 2, 0.5f, 1.5f, 2.5f);
    GfxStreamWrite(queue, uint32_t(kGfxCommandSetGlobalDepthBias));
    GfxStreamWriteAll(queue, 1.0f, -2.0f);
    GfxStreamWrite(queue, uint32_t(kGfxCommandLeaveLoop));
    ThreadedStreamBuffer reader(queue.GetBuffer(), queue.GetCurrentSize());
    worker.RunExt(reader);
    EXPECT_EQ((std::vector<std::string>{"SetViewport((1,2,30,40))", "ImmediateTexCoord(2, 0.5, 1.5, 2.5)",
                                        "SetGlobalDepthBias(1, -2)"}),
              device.CallNames({"SetViewport", "ImmediateTexCoord", "SetGlobalDepthBias"}));
    EXPECT_EQ(kGfxCommandLeaveLoop, worker.GetLastCommand());
}

TEST(ThreadedCommandStream, ARecoveryAskedOfTheRenderThreadRepliesWithTheDevicesAnswer)
{
    for (bool recovers : {false, true})
    {
        RenderThreadRecordingDevice device;
        device.m_Recovers = recovers;
        device.m_Valid = false;
        GfxDeviceWorker worker(nullptr);
        worker.SetDevice(&device);
        ThreadedStreamBuffer queue(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread);
        // Starts as the opposite of the expected answer, so a handler that writes no reply fails
        // the test.
        bool result = !recovers;
        GfxStreamWrite(queue, uint32_t(kGfxCommandHandleInvalidState));
        // The payload is the address the answer is written to, so the variable has to live until
        // the worker has run the command.
        GfxStreamWrite(queue, &result);
        GfxStreamWrite(queue, uint32_t(kGfxCommandDisableScissor));
        GfxStreamWrite(queue, uint32_t(kGfxCommandLeaveLoop));
        ThreadedStreamBuffer reader(queue.GetBuffer(), queue.GetCurrentSize());
        worker.RunExt(reader);
        EXPECT_EQ(recovers, result);
        EXPECT_EQ(recovers, device.m_Valid.load());
        // The command after it is found: the payload was read whole.
        EXPECT_EQ((std::vector<std::string>{"HandleInvalidState()", "DisableScissor()"}),
                  device.CallNames({"HandleInvalidState", "DisableScissor"}));
        worker.GetReplySemaphore().WaitForSignal(); // signalled once: returns at once
    }
}

// Notes, at each DisableScissor, how much of the stream the worker has released.
class ReleaseWatchingDevice : public RecordingGfxDevice
{
public:
    // The total is read while the worker is in the middle of the stream, so it shows what was
    // released before this command. The base call keeps the command in the recorded list.
    void DisableScissor() override
    {
        RecordingGfxDevice::DisableScissor();
        released.push_back(worker->GetActiveCommandQueue()->GetReleasedReadTotal());
    }
    // Must be set before the stream runs, as DisableScissor follows it unchecked.
    GfxDeviceWorker* worker = nullptr;
    std::vector<uint64_t> released;
};

struct EarlyReleaseCase
{
    const char* name;
    GfxCommandId id;
    // Writes what follows the id, with the item types the worker reads for that command.
    std::function<void(ThreadedStreamBuffer&)> payload;
    bool releases;
};

// Puts the command under test between two DisableScissor commands that act as probes. The resize
// case ends at 4 + 4 + 8 + 4 + 4 = 24 bytes, so its second probe must see 24 released; the barrier
// releases nothing early and its second probe still sees 0.
TEST(ThreadedCommandStream, FrameShapedCommandsReturnTheirSpaceToTheWriterAtOnce)
{
    const std::vector<EarlyReleaseCase> cases = {
        {"next sub-pass", kGfxCommandNextSubPassImpl, [](ThreadedStreamBuffer&) {}, true},
        {"end render pass", kGfxCommandEndRenderPassImpl, [](ThreadedStreamBuffer&) {}, true},
        {"flush", kGfxCommandFlush, [](ThreadedStreamBuffer&) {}, true},
        {"scalable buffer data", kGfxCommandSetScalableBufferFrameData,
         [](ThreadedStreamBuffer& q) { GfxStreamWrite(q, static_cast<void*>(nullptr)); }, true},
        {"resize surface", kGfxCommandResizeRenderSurface,
         [](ThreadedStreamBuffer& q) { GfxStreamWriteAll(q, static_cast<void*>(nullptr), 0.5f, 0.5f); }, true},
        {"barrier (batched)", kGfxCommandRenderTargetBarrier, [](ThreadedStreamBuffer&) {}, false},
    };
    for (const EarlyReleaseCase& c : cases)
    {
        ReleaseWatchingDevice device;
        GfxDeviceWorker worker(nullptr);
        device.worker = &worker;
        worker.SetDevice(&device);
        ThreadedStreamBuffer queue(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread);
        GfxStreamWrite(queue, uint32_t(kGfxCommandDisableScissor));
        GfxStreamWrite(queue, uint32_t(c.id));
        c.payload(queue);
        // Taken before the second probe is written, so it is the offset just behind the command.
        const uint64_t afterCommand = queue.GetCurrentSize();
        GfxStreamWrite(queue, uint32_t(kGfxCommandDisableScissor));
        GfxStreamWrite(queue, uint32_t(kGfxCommandLeaveLoop));
        ThreadedStreamBuffer reader(queue.GetBuffer(), queue.GetCurrentSize());
        worker.RunExt(reader);
        ASSERT_EQ(2u, device.released.size()) << c.name;
        EXPECT_EQ(0u, device.released[0]) << c.name;
        EXPECT_EQ(c.releases ? afterCommand : 0u, device.released[1]) << c.name;
    }
}

TEST(ThreadedCommandStream, AReplayThatRunsOutOfDataEndsThereWithAnError)
{
    RecordingGfxDevice device;
    GfxDeviceWorker worker(nullptr);
    worker.SetDevice(&device);
    ThreadedStreamBuffer recording(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread);
    GfxStreamWrite(recording, uint32_t(kGfxCommandDisableScissor));
    LogCapture log;
    // The recording holds one 4-byte id and no marker: the replay runs that command, finds nothing
    // more, and must log and return rather than wait for data.
    worker.CallImmediate(recording.GetBuffer(), recording.GetCurrentSize());
    EXPECT_TRUE(log.Contains("Display list replay reached the end of its data without an end marker"));
    EXPECT_EQ(1u, device.CallNames({"DisableScissor"}).size());

    // With its end marker the replay stops there and reads nothing after it.
    GfxStreamWrite(recording, uint32_t(kGfxCommandEndOfList));
    // Placed behind the marker as bait: the device's total goes from 1 to 2, and a third call
    // would mean that this one was read.
    GfxStreamWrite(recording, uint32_t(kGfxCommandDisableScissor));
    log.Clear();
    worker.CallImmediate(recording.GetBuffer(), recording.GetCurrentSize());
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(2u, device.CallNames({"DisableScissor"}).size());
}

TEST(ThreadedCommandStream, TheFenceAfterTheLastValueIsOneNeverZero)
{
    // Adding 1 to 0xFFFFFFFF wraps to 0, which is passed over in favour of 1.
    EXPECT_EQ(1u, NextGfxCPUFence(0xFFFFFFFFu));
    EXPECT_EQ(1u, NextGfxCPUFence(0));
    EXPECT_EQ(6u, NextGfxCPUFence(5));
}
} // namespace
