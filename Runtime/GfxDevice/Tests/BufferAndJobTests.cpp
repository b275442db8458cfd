/*
 * Exercises the device layer with no GPU: default vertex buffers, buffer writes, constant buffers,
 * geometry jobs and frame counters. NullGfxDevice keeps readable memory behind its buffers, and
 * RecordingGfxDevice also logs calls as text, which the tests search by name. Job tests schedule
 * through the device, put the fence or end the frame, and only then read what the jobs wrote.
 * Capabilities, the job system and the frame timing manager are process-wide, so a test that
 * changes one of them restores or tears it down before it ends.
 */
#include "Runtime/GfxDevice/GeometryJobs.h"

#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/Tests/FakeTimeSource.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// Overrides one global capability for a scope. The destructor restores it even when an ASSERT
// leaves the test early, so the value cannot leak into later tests. Declare it before the device,
// so that the device lives entirely under the override.
class ZeroStrideScope
{
public:
    // The old value is saved in the initializer list, before the body overwrites it.
    explicit ZeroStrideScope(bool value) : m_Saved(GetGraphicsCaps().m_HasZeroStrideVertexStreams)
    {
        GetGraphicsCaps().m_HasZeroStrideVertexStreams = value;
    }
    ~ZeroStrideScope() { GetGraphicsCaps().m_HasZeroStrideVertexStreams = m_Saved; }

private:
    bool m_Saved;
};

TEST(DeviceBufferTest, DefaultVertexBuffersGrowByPowersOfTwo)
{
    ZeroStrideScope caps(false);
    NullGfxDevice device;
    VertexStreamSource a = device.GetDefaultVertexBuffer(kGfxDefaultVertexBufferNormalTangent, 100);
    ASSERT_NE(nullptr, a.buffer);
    // Three normal floats and four tangent floats: 7 x 4 = 28 bytes.
    EXPECT_EQ(28u, a.stride);
    // 100 vertices round up to 128, and 128 x 28 = 3584.
    EXPECT_EQ(3584u, a.buffer->GetDesc().size);
    EXPECT_EQ(1u, a.buffer->GetDesc().label);
    // Offset 28 x 127 is the last vertex of the 128, beyond the 100 requested: the whole capacity
    // must be filled, because a later request for up to 128 gets the same buffer without a refill.
    const float* data = static_cast<const float*>(device.BeginBufferWrite(a.buffer, 28 * 127, 28));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(-1.0f, data[2]); // normal (0, 0, -1), then tangent (1, 0, 0, -1)
    EXPECT_EQ(1.0f, data[3]);
    EXPECT_EQ(a.buffer, device.GetDefaultVertexBuffer(kGfxDefaultVertexBufferNormalTangent, 120).buffer);
    // One vertex past the capacity doubles it. The old buffer is deleted, so a.buffer must not be
    // used from here on.
    VertexStreamSource c = device.GetDefaultVertexBuffer(kGfxDefaultVertexBufferNormalTangent, 129);
    EXPECT_EQ(256u * 28u, c.buffer->GetDesc().size);
    // A request for 0 vertices still yields a buffer with its stride.
    EXPECT_EQ(16u, device.GetDefaultVertexBuffer(kGfxDefaultVertexBufferBlackWhite, 0).stride);
    // The 256-vertex buffer and the black-white one; the outgrown 128-vertex buffer is no longer
    // counted.
    EXPECT_EQ(2u, device.GetLiveBufferCount());
}

TEST(DeviceBufferTest, ZeroStrideDevicesShareTheOneVertexBuffer)
{
    ZeroStrideScope caps(true);
    NullGfxDevice device;
    device.CreateDefaultVertexBuffers();
    // With stride 0 every vertex reads the same bytes, so 16 bytes serve 5000 vertices and the
    // requested count does not affect the size.
    VertexStreamSource s = device.GetDefaultVertexBuffer(kGfxDefaultVertexBufferBlackWhite, 5000);
    ASSERT_NE(nullptr, s.buffer);
    EXPECT_EQ(0u, s.stride);
    EXPECT_EQ(16u, s.buffer->GetDesc().size);
    const uint8_t* bytes = static_cast<const uint8_t*>(device.BeginBufferWrite(s.buffer, 0, 16));
    const uint8_t expected[16] = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, bytes, 16));
}

TEST(DeviceBufferTest, LiveBufferListAndMappingBounds)
{
    NullGfxDevice device;
    GfxBufferDesc desc;
    desc.size = 64;
    desc.target = kGfxBufferTargetIndex;
    desc.stride = 4;
    GfxBuffer* a = device.CreateBuffer(desc, nullptr, 0);
    GfxBuffer* b = device.CreateBuffer(desc, nullptr, 0);
    EXPECT_EQ(2u, device.GetLiveBufferCount());
    // 60 + 8 = 68 exceeds the 64 bytes.
    EXPECT_EQ(nullptr, device.BeginBufferWrite(a, 60, 8)); // past the end
    // An offset past the end is refused even for an empty write.
    EXPECT_EQ(nullptr, device.BeginBufferWrite(a, 65, 0));
    // 56 + 8 = 64 ends exactly at the end, which is allowed.
    EXPECT_NE(nullptr, device.BeginBufferWrite(a, 56, 8));
    device.DeleteBuffer(a);
    EXPECT_EQ(1u, device.GetLiveBufferCount());
    device.DeleteBuffer(b);
    EXPECT_EQ(0u, device.GetLiveBufferCount());
}

TEST(DeviceBufferTest, IndexStrideComesFromTheIndexBuffer)
{
    RecordingGfxDevice device;
    GfxBufferDesc desc;
    desc.size = 64;
    desc.target = kGfxBufferTargetIndex;
    desc.stride = 4;
    GfxBuffer* indices = device.CreateBuffer(desc, nullptr, 0);
    DrawBuffersRange range;
    device.ClearCalls();
    device.DrawBuffers(indices, nullptr, 0, &range, 1, nullptr, 1);
    device.DrawBuffers(nullptr, nullptr, 0, &range, 1, nullptr, 1);
    const std::vector<std::string> calls = device.CallNames({"DrawBuffers"});
    ASSERT_EQ(2u, calls.size());
    // The log writes pointers as ptr or null, so the text is the same on each run. The second
    // argument is the index stride: 4 from the buffer's description, and 2 when there is no index
    // buffer. Finding the text at position 0 makes this a prefix check.
    EXPECT_EQ(0u, calls[0].find("DrawBuffers(ptr, 4,"));
    EXPECT_EQ(0u, calls[1].find("DrawBuffers(null, 2,"));
    device.DeleteBuffer(indices);
}

TEST(DeviceBufferTest, ConstantBuffersAreStagedAndCommitted)
{
    RecordingGfxDevice device;
    void* blocks[2];
    const CbKey keys[2] = {1, 2};
    const size_t sizes[2] = {64, 16};
    // Fills blocks with one staging pointer per key. The caller writes there, and nothing is
    // committed before the unmap.
    device.MapConstantBuffers(blocks, keys, sizes, 2);
    ASSERT_NE(nullptr, blocks[0]);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(blocks[0]) % 16);
    // An empty fence: no job fills the blocks, so the unmap has nothing to wait for.
    JobFence empty;
    device.ClearCalls();
    device.UnmapConstantBuffers(empty, blocks, keys, sizes, 2);
    // One update for each of the two blocks.
    EXPECT_EQ(2u, device.CallNames({"UpdateConstantBuffer"}).size());
}

void WriteGeometry(void* userData)
{
    // The pointer is null when the instruction named no vertex buffer, so the job has to check it
    // before writing.
    GeometryJobData* data = static_cast<GeometryJobData*>(userData);
    if (data->vertexData != nullptr)
        std::memset(data->vertexData, 0xAB, data->vertexSize);
}

// A job whose buffers could not be mapped still runs, and its data belongs to
// the caller again once the fence is put: the put must wait for it.
std::atomic<bool> s_SlowGeometryJobDone{false};
void SlowGeometryJob(void*)
{
    // Long enough that a put which did not wait would return while the flag is still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // release: the test's acquire load sees the job finished
    s_SlowGeometryJobDone.store(true, std::memory_order_release);
}

TEST(GeometryJobTest, PuttingTheFenceOfAJobWithoutMappedBuffersWaitsForIt)
{
    // The override must be in place while the job system is created, and goes back to 0 straight
    // afterwards so that later code does not see it.
    systeminfo::SetProcessorCountOverride(3);
    JobSystem::CreateJobSystem();
    systeminfo::SetProcessorCountOverride(0);
    {
        // The inner scope destroys the device before the job system it scheduled on.
        RecordingGfxDevice device;
        const UniqueSmallID id = device.GetGeometryJobIDs().CreateID();
        // The data lives on this stack frame and the instruction only points to it, so the job
        // must be finished before the scope ends.
        GeometryJobData data;
        GeometryJobInstruction instruction;
        instruction.fence = id;
        instruction.data = &data;
        s_SlowGeometryJobDone.store(false, std::memory_order_relaxed); // relaxed: no job runs yet
        // The instruction names no buffers, so nothing is mapped; that is also why no
        // EndBufferWrite may appear in the log below.
        device.ScheduleGeometryJobsInternal(SlowGeometryJob, &instruction, 1);
        device.PutGeometryJobFence(id);
        // acquire: pairs with the job's release store
        EXPECT_TRUE(s_SlowGeometryJobDone.load(std::memory_order_acquire));
        EXPECT_TRUE(device.CallNames({"EndBufferWrite"}).empty());
    }
    JobSystem::DestroyJobSystem();
}

TEST(GeometryJobTest, AFenceCommitsItsBuffersOnce)
{
    RecordingGfxDevice device;
    GfxBufferDesc desc;
    desc.size = 256;
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* vb = device.CreateBuffer(desc, nullptr, 0);
    const UniqueSmallID id = device.GetGeometryJobIDs().CreateID();
    GeometryJobData data;
    GeometryJobInstruction instruction;
    instruction.fence = id;
    instruction.data = &data;
    instruction.vertexBuffer = vb;
    // The job gets only this window, bytes 64 to 95 of the 256.
    instruction.vertexOffset = 64;
    instruction.vertexSize = 32;
    device.ScheduleGeometryJobsInternal(WriteGeometry, &instruction, 1);
    device.ClearCalls();
    device.PutGeometryJobFence(id);
    // The first put retired the ID. A repeat must be ignored, not commit the buffer again.
    device.PutGeometryJobFence(id); // stale now
    EXPECT_EQ(1u, device.CallNames({"EndBufferWrite"}).size());
    // Mapping the same window again reads the bytes back, which works because the null device
    // keeps them. Bytes 0 and 31 are the two ends of the window.
    const uint8_t* bytes = static_cast<const uint8_t*>(device.BeginBufferWrite(vb, 64, 32));
    EXPECT_EQ(0xAB, bytes[0]);
    EXPECT_EQ(0xAB, bytes[31]);
    device.DeleteBuffer(vb);
}

// Job data for a group of two records. The device is handed only a pointer to the header and
// passes the same pointer to the callbacks, which cast it back to the whole struct.
struct StridedJob
{
    // Must stay the first member: the casts in the callbacks rely on the header and the struct
    // sharing one address.
    DynamicVBOGeometryJobData header;
    DynamicVBOGeometryJobRecord records[2];
    // Raised once per record, possibly from several threads at once, hence the atomic add in the
    // render callback.
    int rendered = 0;
    // Raised once per group, so a plain increment is enough.
    int released = 0;
};

void RenderStrided(void* userData, unsigned index)
{
    StridedJob* job = static_cast<StridedJob*>(userData);
    // The device sets vertexData when it schedules the group; the test fills in only the count and
    // the stride.
    DynamicVBOGeometryJobRecord& r = job->records[index];
    std::memset(r.vertexData, int(index + 1), r.vertexCount * r.vertexStride);
    __atomic_add_fetch(&job->rendered, 1, __ATOMIC_RELAXED); // only counted
}

void ReleaseStrided(void* userData)
{
    static_cast<StridedJob*>(userData)->released++;
}

TEST(GeometryJobTest, DynamicVBOJobsShareOneChunkWithCommonStrides)
{
    RecordingGfxDevice device;
    StridedJob job;
    job.header.records = job.records;
    job.records[0].vertexCount = 3;
    job.records[0].vertexStride = 12;
    job.records[1].vertexCount = 2;
    job.records[1].vertexStride = 16;
    DynamicVBOChunkHandle handle;
    device.ScheduleDynamicVBOGeometryJobsInternal(RenderStrided, ReleaseStrided, nullptr, &job.header, 2,
                                                  kPrimitiveTriangles, &handle);
    ASSERT_NE(nullptr, handle.vbPtr);
    EXPECT_EQ(static_cast<uint8_t*>(handle.vbPtr), job.records[0].vertexData);
    // The first record ends at 3 x 12 = 36. The second has stride 16, so it starts at the next
    // multiple of 16, which is 48; it can then be drawn from the shared chunk as base vertex 3.
    EXPECT_EQ(static_cast<uint8_t*>(handle.vbPtr) + 48, job.records[1].vertexData);
    GeometryJobTasks& tasks = device.GetGeometryJobTasks();
    EXPECT_EQ(1u, tasks.GetScheduledCount());
    // A second group first closes the first.
    device.ScheduleDynamicVBOGeometryJobsInternal(RenderStrided, ReleaseStrided, nullptr, &job.header, 2,
                                                  kPrimitiveTriangles, &handle);
    // Scheduling alone completed the first group, so the same job object can serve both groups.
    EXPECT_EQ(1u, tasks.GetCompletedCount());
    // No third group follows to close the second; the end of the frame does.
    device.EndGeometryJobFrame();
    EXPECT_EQ(2u, tasks.GetCompletedCount());
    // Two records in each of two groups rendered, and one release per group.
    EXPECT_EQ(4, job.rendered);
    EXPECT_EQ(2, job.released);
}

TEST(DeviceStatsTest, UploadsCountPerTargetBit)
{
    GfxDeviceStats stats;
    // The target is a bit mask. A buffer with both bits counts as one upload in each group, with
    // the full 100 bytes in both.
    stats.AddBufferUpload(kGfxBufferTargetVertex | kGfxBufferTargetIndex, 100);
    EXPECT_EQ(1u, stats.GetUpload().vertexUploads);
    EXPECT_EQ(100u, stats.GetUpload().vertexUploadBytes);
    EXPECT_EQ(1u, stats.GetUpload().indexUploads);
    EXPECT_EQ(100u, stats.GetUpload().indexUploadBytes);
    stats.AddBufferUpload(kGfxBufferTargetStructured, 50);
    // The structured target leaves the vertex counter where it was.
    EXPECT_EQ(1u, stats.GetUpload().vertexUploads);
}

// Every byte of every counter group, the last field of each included, and
// nothing of the times and flag beside them.
TEST(DeviceStatsTest, FrameResetZeroesEveryCounterGroupWhole)
{
    GfxDeviceStats stats;
    // A non-zero pattern over the whole struct shows up any byte the reset misses, including a
    // field added later.
    std::memset(&stats.GetUpload(), 0xA5, sizeof(GfxDeviceStats::UploadStats));
    std::memset(&stats.GetDraw(), 0xA5, sizeof(GfxDeviceStats::DrawStats));
    std::memset(&stats.GetClient(), 0xA5, sizeof(GfxDeviceStats::ClientStats));
    std::memset(&stats.GetFrame(), 0xA5, sizeof(GfxDeviceStats::FrameStats));
    // Time and flag lie outside the four groups and must survive the reset.
    stats.SetClientFrameTime(0.25f);
    stats.SetInsideFrame(true);

    stats.ResetFrame();

    // Compares raw bytes instead of naming fields, so new counters are covered with no change
    // here.
    auto isZero = [](const void* group, size_t size)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(group);
        for (size_t i = 0; i < size; ++i)
            if (bytes[i] != 0)
                return false;
        return true;
    };
    EXPECT_TRUE(isZero(&stats.GetUpload(), sizeof(GfxDeviceStats::UploadStats)));
    EXPECT_TRUE(isZero(&stats.GetDraw(), sizeof(GfxDeviceStats::DrawStats)));
    EXPECT_TRUE(isZero(&stats.GetClient(), sizeof(GfxDeviceStats::ClientStats)));
    EXPECT_TRUE(isZero(&stats.GetFrame(), sizeof(GfxDeviceStats::FrameStats)));
    EXPECT_EQ(0.25f, stats.GetClientFrameTime());
    EXPECT_TRUE(stats.IsInsideFrame());
}

TEST(DeviceStatsTest, FrameTimeAccumulatesAcrossResets)
{
    player_test_support::FakeTimeSource time;
    NullGfxDevice device;
    time.Set(1.0);
    device.BeginFrameStats();
    time.Set(1.010);
    device.EndFrameStats();
    // Clears the counters but keeps the client time, so the second frame adds to the first.
    device.ResetFrameStats();
    device.BeginFrameStats();
    time.Set(1.020);
    device.EndFrameStats();
    // Frames of 1.000 to 1.010 and 1.010 to 1.020 add up to 0.02 s; the tolerance covers float
    // rounding.
    EXPECT_NEAR(0.02, device.GetFrameStats().GetClientFrameTime(), 1e-5);
    EXPECT_FALSE(device.GetFrameStats().IsInsideFrame());
}

TEST(DeviceStatsTest, SavedDrawStatsAreRestored)
{
    NullGfxDevice device;
    device.GetFrameStats().GetDraw().batches = 3;
    device.AddSetPassStat();
    device.SaveDrawStats();
    device.GetFrameStats().GetDraw().batches = 10;
    device.AddSetPassStat();
    // Recorded after the save, so the restore has to undo it too.
    device.GetFrameStats().AddBufferUpload(kGfxBufferTargetVertex, 8);
    device.RestoreDrawStats();
    EXPECT_EQ(3u, device.GetFrameStats().GetDraw().batches);
    EXPECT_EQ(1u, device.GetFrameStats().GetDraw().setPassCalls);
    // The saved copy covers the upload counters as well as the draw counters.
    EXPECT_EQ(0u, device.GetFrameStats().GetUpload().vertexUploads);
}

TEST(DeviceStatsTest, FrameTimingReportsNothing)
{
    // The manager is a global pointer that exists only between this call and the release, which
    // sets it back to null.
    InitFrameTimingManager();
    ASSERT_NE(nullptr, gFrameTimingManager);
    EXPECT_EQ(0.0f, gFrameTimingManager->GetVSyncsPerSecond());
    EXPECT_EQ(0u, gFrameTimingManager->GetGpuTimerFrequency());
    ReleaseFrameTimingManager();
    EXPECT_EQ(nullptr, gFrameTimingManager);
}
} // namespace
