/*
 * Drives the threaded graphics client over a recording device and checks that the device receives
 * the same calls, bytes and draws as when it is called directly. A call made on the client goes
 * straight to the device, through the command ring to a render thread, or into a display list, and
 * the tests compare what comes out at the far end. A test with a render thread has to wait for it,
 * by FinishRendering, a fence, a replying call or the client's destruction, before it reads what
 * the device kept. A second fixture has no worker and reads the ring itself, so ids and payloads
 * must be taken in the order they were written. The real device and its thread id are global, so
 * the tests that replace them put them back at the end.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/Setup/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingDynamicVBO.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/GfxDevice/threaded/GfxThreadedPayloads.h"
#include "Runtime/GfxDevice/threaded/ThreadedVertexDeclarationCache.h"
#include "Runtime/GfxDevice/threaded/Tests/RenderThreadRecordingDevice.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/NativePluginRegistry.h"
#include "Runtime/PluginInterface/RenderingExtensionParams.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <set>
#include <string>
#include <vector>

namespace
{
// Creation callback for CreateGfxDeviceClient that creates nothing: it hands back the device
// passed as its argument, so the test keeps the object and can inspect it after the client is
// gone. A null argument comes back as null, which is how a failed creation is played.
GfxDevice* HandOver(void* device)
{
    return static_cast<GfxDevice*>(device);
}

// Takes the list as it stands and does not wait for the render thread, so the caller must have
// finished or destroyed a threaded client first.
std::vector<std::string> DeviceCalls(const RenderThreadRecordingDevice& device)
{
    return device.DeviceCalls();
}

// Keeps one recorder for the whole test and at most one client over it. A test may make several
// clients in turn, but has to destroy the current one first, because MakeClient overwrites
// m_Client.
class ThreadedClientTest : public testing::Test
{
protected:
    // The client goes first, while the global still names its device; then the global is emptied
    // and this thread becomes the device thread again, as the next test expects. A test may
    // already have destroyed its client, in which case DestroyClient runs here with a null
    // pointer.
    void TearDown() override
    {
        DestroyClient();
        SetRealGfxDevice(nullptr);
        SetRealGfxDeviceThreadID(pthread_self());
    }
    // Creates the client over m_Device with no destroy callback, since the fixture owns the
    // device. The calls are cleared afterwards so that neither the creation nor an earlier run on
    // the same recorder shows up in what the test compares.
    GfxDeviceClient& MakeClient(GfxThreadingMode mode, GfxCreateDeviceFlags flags = 0)
    {
        m_Client = CreateGfxDeviceClient(mode, flags, &HandOver, &m_Device, nullptr);
        EXPECT_NE(nullptr, m_Client);
        m_Device.ClearCalls();
        return *m_Client;
    }
    // Resetting the pointer lets a test call this itself and TearDown call it again. The recorder
    // survives, so its calls can still be read afterwards.
    void DestroyClient()
    {
        DestroyGfxDeviceClient(m_Client);
        m_Client = nullptr;
    }

    // A member rather than a local of the test, because the render thread may use it until
    // TearDown has destroyed the client.
    RenderThreadRecordingDevice m_Device;
    GfxDeviceClient* m_Client = nullptr;
};

// One frame of calls of every kind the client handles: commands of arguments,
// commands of their own payloads, and calls forwarded under the ownership.
void RunScriptedFrame(GfxDevice& device)
{
    // Three vertices of 16 bytes, matching the stride and vertex count of the draw below; the
    // bytes after the eighth are zero.
    static const uint8_t kVertices[48] = {1, 2, 3, 4, 5, 6, 7, 8};
    static const float kConstants[4] = {1, 2, 3, 4};
    device.BeginFrame();
    device.SetViewport(RectT<int>(0, 0, 64, 32));
    device.Clear(kGfxClearAll, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    Matrix4x4f world;
    world.SetIdentity();
    world.GetPtr()[12] = 3.0f;
    device.SetWorldMatrix(world);
    device.SetScissorRect(RectT<int>(1, 2, 3, 4));
    device.DisableScissor();
    // The state is created by the device under test and handed straight back to it, so both the
    // returned object and its use in a later command are covered.
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    GfxBufferDesc desc;
    desc.size = sizeof(kVertices);
    desc.target = kGfxBufferTargetVertex;
    // Through a client this is the client's own buffer and not the recorder's. The call lists
    // still compare equal, because the recorder prints buffers as ptr and not as addresses.
    GfxBuffer* buffer = device.CreateBuffer(desc, kVertices, 0);
    device.UpdateBuffer(buffer, kVertices, 0);
    VertexStreamSource stream;
    stream.buffer = buffer;
    stream.stride = 16;
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    range.instanceCount = 1;
    device.DrawBuffers(nullptr, 2, &stream, 1, &range, 1, nullptr, 1);
    device.UpdateConstantBuffer(7, kConstants, sizeof(kConstants));
    device.SetGlobalDepthBias(1.0f, 2.0f);
    device.ImmediateTexCoord(1, 0.5f, 0.25f, 0.0f);
    uint8_t pixel[4] = {};
    // A call that waits for its reply in the middle of the frame and writes to a local array. The
    // commands before and after it must keep their order across the wait.
    device.CaptureScreenshot(0, 0, 1, 1, pixel);
    device.DeleteBuffer(buffer);
    device.EndFrame();
    device.PresentFrame();
    device.FinishRendering();
}

// The reference run is made on the bare recorder before a client exists. MakeClient then clears
// the recorder, so each mode is compared with exactly one frame.
TEST_F(ThreadedClientTest, TheScriptedFrameGivesTheSameCallsDirectAndThroughTheClientInEveryMode)
{
    RunScriptedFrame(m_Device);
    const std::vector<std::string> direct = DeviceCalls(m_Device);
    // Two empty lists would compare equal, so a recorder that noted nothing must stop the test
    // here.
    ASSERT_FALSE(direct.empty());
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        RunScriptedFrame(client);
        // Destroyed before the comparison so that no render thread can still be adding to the list
        // while it is read.
        DestroyClient();
        EXPECT_EQ(direct, DeviceCalls(m_Device)) << "mode " << mode;
    }
}

// The worker is queried in both modes: a non-threaded client has a worker object too, one that is
// not running. A null worker takes creation flag bit 0, which UnreadRingTest uses.
TEST_F(ThreadedClientTest, CreationSaysWhetherTheClientIsThreaded)
{
    for (auto [mode, line] : {std::pair{kGfxThreadingModeThreaded, "GfxDevice: creating device client; threaded=1"},
                              std::pair{kGfxThreadingModeNonThreaded, "GfxDevice: creating device client; threaded=0"}})
    {
        // Must exist before the client, because the line is logged during creation.
        LogCapture log;
        GfxDeviceClient& client = MakeClient(mode);
        EXPECT_TRUE(log.Contains(line)) << mode;
        EXPECT_EQ(mode != kGfxThreadingModeNonThreaded, client.GetWorker()->IsRunning());
        EXPECT_EQ(mode != kGfxThreadingModeNonThreaded, client.IsThreaded());
        EXPECT_EQ(&m_Device, &GetRealGfxDevice());
        DestroyClient();
    }
}

// HandOver is given null and returns it as the device, so the creation itself has to notice and
// return no client.
TEST_F(ThreadedClientTest, ARealDeviceThatFailsLeavesNoClient)
{
    LogCapture log;
    EXPECT_EQ(nullptr, CreateGfxDeviceClient(kGfxThreadingModeThreaded, 0, &HandOver, nullptr, nullptr));
}

// Follows the device from the render thread to this thread and back. While this thread holds it,
// calls skip the ring and run here, and the render thread takes the device back after the last
// release.
TEST_F(ThreadedClientTest, TheRenderThreadRunsTheCommandsAndOwnsTheDevice)
{
    GfxDeviceClient& client = MakeClient(kGfxThreadingModeThreaded);
    // Creation ends with the device held by the render thread, so the thread that made the client
    // does not count as the device's thread until it acquires it.
    EXPECT_FALSE(IsRealGfxDeviceThread());
    client.Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    client.FinishRendering();
    EXPECT_EQ((std::vector<std::string>{"Clear(1, (1,0,0,1), 1, 0)", "FinishRendering()"}), DeviceCalls(m_Device));
    EXPECT_TRUE(client.GetWorker()->IsThreadOwner());
    // Nested hand-overs take the device once.
    client.AcquireThreadOwnership();
    // This second acquire only deepens the nesting. The first release below therefore leaves the
    // device with this thread, and the second one gives it back.
    client.AcquireThreadOwnership();
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_FALSE(client.IsSerializing());
    client.Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0); // forwarded on this thread
    client.ReleaseThreadOwnership();
    EXPECT_TRUE(IsRealGfxDeviceThread());
    client.ReleaseThreadOwnership();
    EXPECT_FALSE(IsRealGfxDeviceThread());
    EXPECT_TRUE(client.GetWorker()->IsThreadOwner());
    // Once by this thread, once by the render thread taking it back.
    EXPECT_EQ(2u, m_Device.CallNames({"AcquireThreadOwnership"}).size());
    // One release more than there were acquires: it is reported instead of taking the nesting
    // count below zero unnoticed.
    LogCapture log;
    client.ReleaseThreadOwnership();
    EXPECT_TRUE(log.Contains("ReleaseThreadOwnership without AcquireThreadOwnership"));
}

// Fence numbers start at 1 and rise by one. GetNextCPUFence tells the number the next insert will
// return without issuing it: it says 1, and the insert after it returns 1 as well.
TEST_F(ThreadedClientTest, CPUFencesPassInOrderAndAnUnissuedOneIsRefused)
{
    GfxDeviceClient& client = MakeClient(kGfxThreadingModeThreaded);
    EXPECT_EQ(1u, client.GetNextCPUFence());
    const uint32_t first = client.InsertCPUFence();
    client.Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    const uint32_t second = client.InsertCPUFence();
    EXPECT_EQ(1u, first);
    EXPECT_EQ(2u, second);
    client.WaitOnCPUFence(second);
    // The worker's count has to have reached 2, so fence 1 and the clear between the two have been
    // passed as well. No FinishRendering is needed before the recorder is read.
    EXPECT_GE(client.GetWorker()->GetCPUFenceCount(), second);
    // The clear before the fence has run.
    EXPECT_EQ(1u, m_Device.CallNames({"Clear"}).size());
    LogCapture log;
    // This is 3, a fence that has not been inserted. Waiting for it could not end, so the client
    // logs it and returns.
    client.WaitOnCPUFence(client.GetNextCPUFence());
    EXPECT_TRUE(log.Contains("CPU fence is invalid or very old!"));

    // Without a ring there are no fences.
    DestroyClient();
    // Both functions give 0 here, a number that the threaded client, counting from 1, did not hand
    // out above.
    GfxDeviceClient& direct = MakeClient(kGfxThreadingModeNonThreaded);
    EXPECT_EQ(0u, direct.InsertCPUFence());
    EXPECT_EQ(0u, direct.GetNextCPUFence());
}

// BeginFrame holds the caller back until the present before it has run, so the presented frame can
// be read without finishing the device. It is exactly 3, since the fourth frame has not been
// presented.
TEST_F(ThreadedClientTest, BeginFrameWaitsForThePreviousPresent)
{
    GfxDeviceClient& client = MakeClient(kGfxThreadingModeThreaded);
    for (int frame = 1; frame <= 3; ++frame)
    {
        client.BeginFrame();
        client.EndFrame();
        client.PresentFrame();
    }
    client.BeginFrame();
    // The third present was executed before the fourth frame began.
    EXPECT_EQ(3, client.GetWorker()->GetPresentedFrame());
    // Closes the frame opened for the check, so the client is not destroyed inside a frame.
    client.EndFrame();
}

// A client without a worker (creation flag bit 0) still writes its ring, which
// the test then reads in place of a render thread.
class UnreadRingTest : public ThreadedClientTest
{
protected:
    // Flag bit 0 keeps the threaded mode and its ring but starts no worker. The two ids that
    // creation leaves in the ring are taken off here; otherwise each test would find them in front
    // of its own commands.
    void SetUp() override
    {
        MakeClient(kGfxThreadingModeThreaded, 1);
        // With a worker present, its render thread and the test would both be reading the same
        // ring.
        ASSERT_EQ(nullptr, m_Client->GetWorker());
        m_Queue = m_Client->GetCommandQueue();
        // Creation's own hand-over of the device.
        EXPECT_EQ(uint32_t(kGfxCommandAcquireThreadOwnership), NextId());
        EXPECT_EQ(uint32_t(kGfxCommandReleaseThreadOwnership), NextId());
    }
    // Reads one command id and moves past it. The command's payload must then be read in full
    // before the next id, or its bytes are taken for an id.
    uint32_t NextId() { return GfxStreamRead<uint32_t>(*m_Queue); }
    // T has to be the type the client wrote at this position, since a read of another size shifts
    // all the reads that follow.
    template <class T> T Next() { return GfxStreamRead<T>(*m_Queue); }

    // Borrowed from m_Client, so it is not to be used after DestroyClient.
    ThreadedStreamBuffer* m_Queue = nullptr;
};

// BeginFrame waits for one signalled present, so a second present with no BeginFrame between must
// not signal again. The frame number still rises, from 1 to 2, and a present without an argument
// travels as -1.
TEST_F(UnreadRingTest, TwoPresentsWithoutBeginFrameSignalOnlyTheFirst)
{
    m_Client->PresentFrame();
    m_Client->PresentFrame(3);
    ASSERT_EQ(uint32_t(kGfxCommandPresentFrame), NextId());
    GfxPresentPayload first = Next<GfxPresentPayload>();
    ASSERT_EQ(uint32_t(kGfxCommandPresentFrame), NextId());
    GfxPresentPayload second = Next<GfxPresentPayload>();
    EXPECT_EQ(1, first.signal);
    EXPECT_EQ(-1, first.argument);
    EXPECT_EQ(1, first.frame);
    EXPECT_EQ(0, second.signal);
    EXPECT_EQ(3, second.argument);
    EXPECT_EQ(2, second.frame);
}

// Four calls leave two ids. The flush behind them gives the reads a known end: had the inner pair
// recorded anything, its id would turn up in place of one expected here.
TEST_F(UnreadRingTest, NestedOwnershipRecordsOneHandOverEachWay)
{
    m_Client->AcquireThreadOwnership();
    m_Client->AcquireThreadOwnership();
    m_Client->ReleaseThreadOwnership();
    m_Client->ReleaseThreadOwnership();
    m_Client->Flush();
    EXPECT_EQ(uint32_t(kGfxCommandAcquireThreadOwnership), NextId());
    EXPECT_EQ(uint32_t(kGfxCommandReleaseThreadOwnership), NextId());
    EXPECT_EQ(uint32_t(kGfxCommandFlush), NextId());
}

// Checks the two ways pixels travel. With the flag the command holds the caller's address, so the
// memory must stay valid until the command has run; without it the bytes are copied and the caller
// may let go at once.
TEST_F(UnreadRingTest, BulkDataTravelsByPointerOrInPlace)
{
    const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Upload flag bit 0: only the pointer.
    m_Client->UploadTexture2D(TextureID(12), kTexDim2D, pixels, 8, 2, 1, GraphicsFormat(4), 1, 1, 0);
    ASSERT_EQ(uint32_t(kGfxCommandUploadTexture2D), NextId());
    GfxUploadTexture2DPayload upload = Next<GfxUploadTexture2DPayload>();
    EXPECT_EQ(8, upload.dataSize);
    EXPECT_EQ(static_cast<const void*>(pixels), Next<const void*>());
    // Without the flag the bytes follow the record.
    m_Client->UploadTexture2D(TextureID(12), kTexDim2D, pixels, 8, 2, 1, GraphicsFormat(4), 1, 0, 0);
    ASSERT_EQ(uint32_t(kGfxCommandUploadTexture2D), NextId());
    Next<GfxUploadTexture2DPayload>();
    // Looks at the 8 bytes where they lie, aligned to 4, and moves the read position past them, so
    // the constant buffer command can be read next.
    const void* inPlace = m_Queue->GetReadDataPointer(8, 4);
    ASSERT_NE(nullptr, inPlace);
    EXPECT_EQ(0, std::memcmp(inPlace, pixels, 8));
    // A constant buffer without data writes size 0 and no data, and is published.
    m_Client->UpdateConstantBuffer(99, nullptr, 64);
    ASSERT_EQ(uint32_t(kGfxCommandUpdateConstantBuffer), NextId());
    EXPECT_EQ(99u, Next<uint64_t>());
    // The caller asked for 64 bytes but gave a null pointer. The size written is 0 rather than 64,
    // so a reader does not wait for bytes that were not sent.
    EXPECT_EQ(0u, Next<uint64_t>());
}

// No command recorded here is ever run, yet each one carries an object or reference that running
// it would have released. Destroying the client has to walk the unread ring and release them,
// which the reference counts at the end make visible.
TEST_F(UnreadRingTest, WhatItsCommandsHandToTheRenderThreadGoesWithAClientThatNeverHadOne)
{
    // The records are freed with the client: without that the leak checker
    // reports the buffer, surface, pose buffer, handle objects, blocks and list.
    GfxBufferDesc desc;
    desc.size = 16;
    desc.target = kGfxBufferTargetVertex;
    // The buffer is created and deleted with both commands still unread, so its client object is
    // left for the delete command's record to free. The surface and pose buffer below follow the
    // same path.
    m_Client->DeleteBuffer(m_Client->CreateBuffer(desc, nullptr, 0));
    m_Client->DeallocRenderSurface(m_Client->AllocRenderSurface(true));
    m_Client->DeleteGPUSkinPoseBuffer(m_Client->CreateGPUSkinPoseBuffer());
    const uint32_t constantSizes[2] = {16, 32};
    ConstantBufferHandle constants[2];
    m_Client->CreateComputeConstantBuffers(2, constantSizes, constants);
    m_Client->DestroyComputeConstantBuffers(2, constants);
    const CbKey keys[2] = {21, 22};
    const size_t sizes[2] = {32, 16};
    void* blocks[2] = {};
    m_Client->MapConstantBuffers(blocks, keys, sizes, 2);
    JobFence fence;
    // Unmapping hands the mapped blocks over to the command, which has to free them if it is not
    // run.
    m_Client->UnmapConstantBuffers(fence, blocks, keys, sizes, 2);
    ShaderPropertySheet sheet;
    Tintwork::FastPropertyName tint;
    tint.Init("_Tint");
    sheet.SetVector(tint, Vector4f(1, 2, 3, 4));
    m_Client->SetShaderPropertiesShared(sheet);
    // One reference is the test's own and one belongs to the unread command, so the caller could
    // drop the sheet before the command runs.
    EXPECT_EQ(2, sheet.GetRefCount());
    ShaderPropertySheet properties;
    ASSERT_TRUE(m_Client->BeginRecording());
    // One command that a list can keep is enough for EndRecording to return a list.
    m_Client->SetWireframe(true);
    GfxDisplayList* list = nullptr;
    // Ending runs the list once (a reference of the unread ring), and so does a call.
    ASSERT_TRUE(m_Client->EndRecording(&list, properties));
    ASSERT_NE(nullptr, list);
    list->AddRef();
    list->Call(properties);
    // The four are the owner's reference from EndRecording, the one of the run that ending put in
    // the ring, the one from AddRef, and the one of the run that Call put in the ring.
    EXPECT_EQ(4, list->GetRefCount());

    // Called here and not left to TearDown, because the counts have to be checked afterwards. The
    // sheet falls from 2 to 1 and the list from 4 to 2; the last two are the owner's and AddRef's,
    // released below.
    DestroyClient();
    EXPECT_EQ(1, sheet.GetRefCount());
    EXPECT_EQ(2, list->GetRefCount());
    list->Release();
    list->Release();
}

// The largest single block is 0x400000 bytes, 4 MiB, and the upload is 5 MiB. It therefore has to
// pass through the ring in pieces while the render thread empties it, and come out whole at the
// other end.
TEST_F(ThreadedClientTest, AnUploadLargerThanHalfTheRingStreamsThroughIt)
{
    GfxDeviceClient& client = MakeClient(kGfxThreadingModeThreaded);
    ASSERT_EQ(0x400000u, client.GetCommandQueue()->GetMaxBlockSize());
    std::vector<uint8_t> pixels(5 * 1024 * 1024);
    // The first term repeats every 256 bytes, and the second changes it from one 4 KiB stretch to
    // the next, so exchanging two neighbouring stretches changes the data and, with it, the hash.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7 + (i >> 12));
    client.UploadTexture2D(TextureID(20), kTexDim2D, pixels.data(), int(pixels.size()), 1024, 1280, GraphicsFormat(4),
                           1, 0, 0);
    // A command behind the streamed bytes: it is recorded as a clear only if the reader consumed
    // exactly the length of the upload.
    client.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    client.FinishRendering();
    EXPECT_EQ(RenderThreadRecordingDevice::Hash(pixels.data(), int(pixels.size())), m_Device.m_UploadHash);
    // Copied out of the ring, never read from the caller's memory.
    EXPECT_NE(pixels.data(), m_Device.m_UploadPointer);
    EXPECT_EQ(1u, m_Device.CallNames({"Clear"}).size());
}

// The getters are called with no wait after the setters, so the answers must come from the state
// the client keeps. The setters still have to reach the device, which is checked at the end.
TEST_F(ThreadedClientTest, TheClientAnswersItsOwnStateWithoutTheRenderThread)
{
    GfxDeviceClient& client = MakeClient(kGfxThreadingModeThreaded);
    EXPECT_FALSE(client.IsScissorEnabled());
    client.SetViewport(RectT<int>(1, 2, 3, 4));
    client.SetScissorRect(RectT<int>(5, 6, 7, 8));
    client.SetWireframe(true);
    client.SetSRGBWrite(true);
    EXPECT_EQ(RectT<int>(1, 2, 3, 4), client.GetViewport());
    EXPECT_EQ(RectT<int>(5, 6, 7, 8), client.GetScissorRect());
    // Nothing enables the scissor explicitly: setting a rectangle turned it on, as the false
    // before it shows.
    EXPECT_TRUE(client.IsScissorEnabled());
    EXPECT_TRUE(client.GetWireframe());
    EXPECT_TRUE(client.GetSRGBWrite());
    EXPECT_EQ(kPresentAfterDraw, client.GetPresentMode());
    Matrix4x4f view;
    view.SetIdentity();
    view.GetPtr()[13] = 5.0f;
    client.SetViewMatrix(view);
    EXPECT_EQ(5.0f, client.GetViewMatrix().GetPtr()[13]);
    client.FinishRendering();
    EXPECT_EQ(1u, m_Device.CallNames({"SetViewMatrix"}).size());
    // The recorder would list these getters if the client had passed them on.
    EXPECT_EQ(0u, m_Device.CallNames({"GetViewport", "GetViewMatrix"}).size());
}
} // namespace

namespace
{
// The part of the scripted frame a display list can keep: no creation, no
// upload and nothing that waits for a reply.
void RunRecordableCalls(GfxDevice& device, GfxBuffer* buffer)
{
    static const float kConstants[4] = {4, 3, 2, 1};
    device.SetViewport(RectT<int>(0, 0, 16, 8));
    device.Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.25f, 0.0f, 1.0f), 1.0f, 0);
    Matrix4x4f world;
    world.SetIdentity();
    world.GetPtr()[13] = -2.0f;
    device.SetWorldMatrix(world);
    device.SetScissorRect(RectT<int>(2, 2, 4, 4));
    // The caller creates the buffer beforehand and passes the pointer that suits the device: the
    // recorder's own for the direct run, the client's otherwise.
    VertexStreamSource stream;
    stream.buffer = buffer;
    stream.stride = 12;
    // Two ranges in one draw make the list keep an array and not just single arguments. The second
    // starts at vertex 3, where the three vertices of the first end.
    DrawBuffersRange ranges[2] = {};
    ranges[0].vertexCount = 3;
    ranges[1].firstVertex = 3;
    ranges[1].vertexCount = 6;
    device.DrawBuffers(nullptr, 2, &stream, 1, ranges, 2, nullptr, 3);
    device.UpdateConstantBuffer(11, kConstants, sizeof(kConstants));
    device.DisableScissor();
    device.SetGlobalDepthBias(0.5f, 0.25f);
}

// The expected calls are the direct run twice over, once for the run that EndRecording makes and
// once for the Call, followed by the closing FinishRendering.
TEST_F(ThreadedClientTest, ARecordedListReplaysTheSameCallsInEveryMode)
{
    GfxBufferDesc desc;
    desc.size = 96;
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* const direct = m_Device.CreateBuffer(desc, nullptr, 0);
    m_Device.ClearCalls();
    RunRecordableCalls(m_Device, direct);
    m_Device.DeleteBuffer(direct);
    std::vector<std::string> expected = DeviceCalls(m_Device);
    expected.pop_back(); // DeleteBuffer
    // A copy is needed because a vector may not insert a range of its own elements into itself:
    // growing it would invalidate the iterators being read.
    const std::vector<std::string> once = expected;
    expected.insert(expected.end(), once.begin(), once.end());
    expected.push_back("FinishRendering()");
    ShaderPropertySheet properties;
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        // Made outside the list: a list cannot keep a creation.
        GfxBuffer* const buffer = client.CreateBuffer(desc, nullptr, 0);
        // Waits until the creation has reached the device, so that clearing the recorder
        // afterwards really removes it. Cleared too early, the creation could still be noted among
        // the list's calls.
        client.FinishRendering();
        m_Device.ClearCalls();
        ASSERT_TRUE(client.BeginRecording());
        RunRecordableCalls(client, buffer);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, properties));
        ASSERT_NE(nullptr, list);
        // The owner may let go at once: the render thread holds its own reference.
        list->Call(properties);
        list->Release();
        client.FinishRendering();
        EXPECT_EQ(expected, DeviceCalls(m_Device)) << "mode " << mode;
        client.DeleteBuffer(buffer);
        DestroyClient();
    }
}

// The refused second BeginRecording leaves the first one running, which is why EndRecording still
// returns a list, even an empty one. An EndRecording with nothing open fails and resets the
// pointer, which until then held the list just released.
TEST_F(ThreadedClientTest, OneRecordingAtATime)
{
    GfxDeviceClient& client = MakeClient(kGfxThreadingModeThreaded);
    ASSERT_TRUE(client.BeginRecording());
    LogCapture log;
    EXPECT_FALSE(client.BeginRecording());
    EXPECT_TRUE(log.Contains("BeginRecording while a display list is being recorded"));
    ShaderPropertySheet properties;
    GfxDisplayList* list = nullptr;
    EXPECT_TRUE(client.EndRecording(&list, properties));
    ASSERT_NE(nullptr, list);
    list->Release();
    EXPECT_FALSE(client.EndRecording(&list, properties));
    EXPECT_EQ(nullptr, list);
}

// Two kinds of call cannot be kept: an upload, which is recorded and run with the rest at
// EndRecording, and a call with a reply, which cannot wait for EndRecording. In both cases the
// work is done once and no list comes back.
TEST_F(ThreadedClientTest, ARecordingThatCannotKeepACallRunsOnceAndIsDropped)
{
    const uint8_t pixels[4] = {9, 8, 7, 6};
    ShaderPropertySheet properties;
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        ASSERT_TRUE(client.BeginRecording());
        client.DisableScissor();
        client.UploadTexture2D(TextureID(30), kTexDim2D, pixels, 4, 1, 1, GraphicsFormat(4), 1, 0, 0);
        // Starts as a non-null dummy, so the check below proves that a failed EndRecording writes
        // null and does not leave the argument alone.
        GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
        EXPECT_FALSE(client.EndRecording(&list, properties));
        EXPECT_EQ(nullptr, list);

        // A call that waits for its reply goes to the render thread at once; the
        // recording is dropped after its one run.
        ASSERT_TRUE(client.BeginRecording());
        client.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        uint8_t pixel[4] = {};
        client.CaptureScreenshot(0, 0, 1, 1, pixel);
        EXPECT_FALSE(client.EndRecording(&list, properties));
        client.FinishRendering();
        // The screenshot comes before the clear although it was called after it: it ran at once,
        // while the clear stayed in the recording until EndRecording.
        EXPECT_EQ((std::vector<std::string>{"DisableScissor()", "UploadTexture2D(tex30, 2, ptr, 4, 1, 1, 4, 1, 0, 0)",
                                            "CaptureScreenshot(0, 0, 1, 1, ptr)", "Clear(1, (0,0,0,1), 1, 0)",
                                            "FinishRendering()"}),
                  DeviceCalls(m_Device))
            << "mode " << mode;
        EXPECT_EQ(RenderThreadRecordingDevice::Hash(pixels, 4), m_Device.m_UploadHash);
        DestroyClient();
    }
}
} // namespace

namespace
{
// A mismatch is reported and nothing more: both targets stay set on the client and the call still
// goes to the device. The second call, with equal sizes, shows that the message depends on the
// dimensions.
TEST_F(ThreadedClientTest, MismatchedColourAndDepthTargetsAreReportedAndStaySet)
{
    GfxDeviceClient& client = MakeClient(kGfxThreadingModeThreaded);
    // Client records without real ones: the real device gets its back buffer.
    ClientRenderSurface color;
    // Resets the base part of the record and leaves the client's own members as constructed.
    // Dimensions are filled in afterwards, 64 by 64 here against 32 by 32 for the depth.
    static_cast<RenderSurfaceBase&>(color) = RenderSurfaceBase{};
    color.width = 64;
    color.height = 64;
    color.colorSurface = 1;
    ClientRenderSurface depth;
    static_cast<RenderSurfaceBase&>(depth) = RenderSurfaceBase{};
    depth.width = 32;
    depth.height = 32;
    GfxRenderTargetSetup setup;
    setup.color[0].object = &color;
    setup.colorCount = 1;
    setup.depth.object = &depth;
    LogCapture log;
    client.SetRenderTargetsImpl(setup);
    EXPECT_TRUE(log.Contains("Dimensions of color surface does not match dimensions of depth surface"));
    EXPECT_EQ(&color, client.GetActiveRenderColorSurface(0).object);
    EXPECT_EQ(&depth, client.GetActiveRenderDepthSurface().object);
    depth.width = depth.height = 64;
    // Drops the first message, otherwise the check after the second call would find it again.
    log.Clear();
    client.SetRenderTargetsImpl(setup);
    EXPECT_FALSE(log.Contains("Dimensions of color surface"));
    client.FinishRendering();
    // Two calls arrive, so the mismatched one was not held back.
    EXPECT_EQ(2u, m_Device.CallNames({"SetRenderTargetsImpl"}).size());
}

// Two triangles batched: the vertex and index data travel by address and the
// render thread's device writes and draws the batch as the device called directly does.
void RunDynamicBatch(GfxDevice& device, const SharedMeshData& mesh)
{
    // Static because the address travels and not the indices: the render thread may read them
    // after this function has returned.
    static const uint16_t kIndices[] = {0, 1, 2};
    VertexBufferData vertices;
    GetVertexBufferData(mesh, vertices, 3);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(5.0f, 0.0f, 0.0f));
    // The limits are those of the two meshes below, 3 + 3 vertices and 3 + 3 indices, and 12 bytes
    // is one position of three floats.
    device.BeginDynamicBatching(1, 1, 12, nullptr, 6, 6, kPrimitiveTriangles);
    device.DynamicBatchMesh(Matrix4x4f::identity, vertices, 0, 3, kIndices, 3, 0, 0xFFFFFFFFu);
    device.DynamicBatchMesh(world, vertices, 0, 3, kIndices, 3, 0, 0xFFFFFFFFu);
    device.EndDynamicBatching(kNoScaleTransform);
}

// Compares the names of the batch's calls and the draw statistics with a direct run. The mesh must
// outlive each client, since its vertex data is read by address on the render thread.
TEST_F(ThreadedClientTest, ADynamicBatchThroughTheClientIsWrittenAndDrawnByTheRealDevice)
{
    SharedMeshData& mesh = *ORRERY_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
    VertexChannelsLayout channels{};
    channels.channels[kShaderChannelVertex] = {kVertexFormatFloat, 3};
    VertexStreamsLayout streams{};
    streams.channelMasks[0] = 1u << kShaderChannelVertex;
    mesh.m_VertexData.Resize(3, streams.channelMasks[0], 0, streams, channels);
    // The names only: the chunk's buffers differ from run to run.
    auto batchCalls = [&]()
    {
        static const std::set<std::string> kNames = {"BeginDynamicBatching", "DynamicBatchMesh", "EndDynamicBatching",
                                                     "SetWorldMatrixAndType", "DrawBuffers"};
        std::vector<std::string> names;
        for (const RecordingGfxDevice::Call& call : m_Device.Calls())
            if (kNames.count(call.name) != 0)
                names.push_back(call.name);
        return names;
    };
    RunDynamicBatch(m_Device, mesh);
    const std::vector<std::string> direct = batchCalls();
    // Copied by value, because the loop resets the device's statistics before each run.
    const GfxDeviceStats::DrawStats directStats = m_Device.GetFrameStats().GetDraw();
    ASSERT_EQ(1u, directStats.dynamicBatches);
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        // The counters add up over runs on the same recorder. Without the reset the second batch
        // would count as 2, where exactly 1 is expected.
        m_Device.GetFrameStats().GetDraw() = GfxDeviceStats::DrawStats();
        RunDynamicBatch(client, mesh);
        client.FinishRendering();
        DestroyClient();
        EXPECT_EQ(direct, batchCalls()) << "mode " << mode;
        const GfxDeviceStats::DrawStats& stats = m_Device.GetFrameStats().GetDraw();
        EXPECT_EQ(1u, stats.dynamicBatches) << "mode " << mode;
        EXPECT_EQ(directStats.dynamicBatchedVertices, stats.dynamicBatchedVertices) << "mode " << mode;
        EXPECT_EQ(directStats.dynamicBatchedTriangles, stats.dynamicBatchedTriangles) << "mode " << mode;
    }
    // Drops the test's reference to the heap-allocated mesh, after the last client has been
    // destroyed and nothing can read its vertices.
    mesh.Release();
}

// Sixteen is the largest count accepted in one call. Each of the three calls with 17 logs one line
// and sends nothing, while a create with exactly 16 goes through.
TEST_F(ThreadedClientTest, MoreThanSixteenConstantBuffersInOneCallAreRefused)
{
    GfxDeviceClient& client = MakeClient(kGfxThreadingModeThreaded);
    ConstantBufferHandle handles[17];
    uint32_t sizes[17] = {};
    LogCapture log;
    client.CreateComputeConstantBuffers(17, sizes, handles);
    client.UpdateComputeConstantBuffers(17, handles, 0, nullptr, sizes, sizes, nullptr);
    client.DestroyComputeConstantBuffers(17, handles);
    EXPECT_EQ(3u, log.CountContaining("17 compute constant buffers in one call"));
    client.CreateComputeConstantBuffers(16, sizes, handles);
    client.FinishRendering();
    // One and not two: the refused create of 17 did not reach the device.
    EXPECT_EQ(1u, m_Device.CallNames({"CreateComputeConstantBuffers"}).size());
    // The client's handle objects go with the buffers.
    client.DestroyComputeConstantBuffers(16, handles);
}
} // namespace

namespace
{
// Three writes to a 16-byte buffer: bytes 4 to 11 are accepted, 12 + 8 = 20 runs past the end and
// is dropped, and a write ended with 0 bytes sends nothing.
TEST_F(ThreadedClientTest, BufferWritesTravelWithTheirRangeAndABadRangeIsDropped)
{
    GfxDeviceClient& client = MakeClient(kGfxThreadingModeThreaded);
    GfxBufferDesc desc;
    desc.size = 16;
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* buffer = client.CreateBuffer(desc, nullptr, 0);
    ASSERT_NE(nullptr, buffer);
    uint8_t* bytes = static_cast<uint8_t*>(client.BeginBufferWrite(buffer, 4, 8));
    ASSERT_NE(nullptr, bytes);
    std::memset(bytes, 0xAB, 8);
    client.EndBufferWrite(buffer, 8);
    // Even for this range the client returns memory that can be written, so the caller needs no
    // special case; the bytes are simply not applied.
    bytes = static_cast<uint8_t*>(client.BeginBufferWrite(buffer, 12, 8));
    std::memset(bytes, 0xCD, 8);
    // The capture starts after the bad BeginBufferWrite and still finds its error, so the range is
    // not reported when the write begins but once it is ended.
    LogCapture log;
    client.EndBufferWrite(buffer, 8);
    // Shows that the command stream is still in step behind the dropped write: left-over bytes
    // would be read in place of the clear.
    client.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // Nothing written: no command at all; the whole buffer when no range is given.
    client.BeginBufferWrite(buffer, 0, 0);
    client.EndBufferWrite(buffer, 0);
    client.FinishRendering();
    EXPECT_EQ(1u, log.CountContaining("Illegal offset/size in BeginBufferWrite()"));
    EXPECT_EQ((std::vector<std::string>{"BeginBufferWrite(ptr, 4, 8)", "EndBufferWrite(ptr, 8)"}),
              m_Device.CallNames({"BeginBufferWrite", "EndBufferWrite"}));
    EXPECT_EQ(1u, m_Device.CallNames({"Clear"}).size());
    // The bytes are in the real buffer behind the client's.
    const uint8_t* stored = static_cast<const uint8_t*>(m_Device.BeginBufferWrite(RealBuffer(buffer), 0, 16));
    ASSERT_NE(nullptr, stored);
    // The 0xAB run sits at offset 4 for 8 bytes, and the last four bytes are still zero, so no
    // part of the refused 0xCD write was applied.
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0, 0, 0, 0};
    EXPECT_EQ(expected, std::vector<uint8_t>(stored, stored + 16));
    client.DeleteBuffer(buffer);
}

// Counting 68 bytes a command in a ring of 256, three commands take 204. The fourth id still fits,
// but its 64-byte matrix does not fit in the 48 bytes left and goes to the start, so the reader
// has to make the same jump as the writer.
TEST(ThreadedRing, AnItemThatDoesNotFitBeforeTheEndIsWrittenAtTheStart)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 256, kMemGfxThread);
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.GetPtr()[i] = float(i);
    for (int lap = 0; lap < 12; ++lap)
    {
        // 4 + 64 bytes per command: the ring's end falls inside a matrix every few commands.
        GfxStreamWrite(ring, uint32_t(kGfxCommandSetWorldMatrix));
        GfxStreamWrite(ring, matrix);
        // One thread plays both sides here, so the order matters: the data must be submitted
        // before it is read, and its space released before the next lap, or one side could wait
        // for the other for good.
        ring.WriteSubmitData();
        EXPECT_EQ(uint32_t(kGfxCommandSetWorldMatrix), GfxStreamRead<uint32_t>(ring)) << lap;
        const Matrix4x4f read = GfxStreamRead<Matrix4x4f>(ring);
        EXPECT_EQ(0, std::memcmp(read.GetPtr(), matrix.GetPtr(), 64)) << lap;
        ring.ReadReleaseData();
    }
}

// Draw i of a run with every size of draw command: 0 to 3 streams, 0 to 2
// ranges, and a 4-byte command before every seventh, so the commands start at
// both positions modulo 8 and the ring's end falls inside every kind of item.
struct SizedDraw
{
    // Derives the whole draw from its number, so the receiving side can rebuild what it should
    // have got without a copy. Draw 7, for example, has 3 streams, 7 / 4 % 3 = 1 range, stride 7
    // and channel mask 21. The pairs of counts repeat after 12 draws.
    explicit SizedDraw(int i) : streamCount(i % 4), rangeCount((i / 4) % 3), indexStride(i), channels(uint32_t(i) * 3u)
    {
        // All entries are filled whatever the counts are; Draw and Matches use the first
        // streamCount and rangeCount of them.
        for (int k = 0; k < 3; ++k)
            streams[k].stride = uint32_t(i + k);
        for (int k = 0; k < 2; ++k)
        {
            ranges[k].firstVertex = uint32_t(i);
            ranges[k].vertexCount = uint32_t(k + 1);
            ranges[k].instanceCount = uint32_t(i % 5);
            ranges[k].firstIndexByte = uint32_t(k);
        }
    }
    // Compares what a device received with this draw. Index buffer, declaration and stream buffers
    // must be null because Draw passes them so.
    bool Matches(GfxBuffer* index, int stride, const VertexStreamSource* s, int sCount, const DrawBuffersRange* r,
                 int rCount, VertexDeclaration* decl, ShaderChannelMask mask) const
    {
        // The counts are checked before the arrays are touched, so the comparisons below stay
        // within three streams and two ranges.
        if (index != nullptr || stride != indexStride || sCount != streamCount || rCount != rangeCount ||
            decl != nullptr || mask != channels)
            return false;
        for (int k = 0; k < sCount; ++k)
            if (s[k].buffer != nullptr || s[k].stride != streams[k].stride)
                return false;
        // With no ranges the pointer may be null, and memcmp must not be given null even for zero
        // bytes.
        return rCount == 0 || std::memcmp(r, ranges, sizeof(DrawBuffersRange) * size_t(rCount)) == 0;
    }
    // Sends draw i, with a barrier in front when i is a multiple of 7. An empty array is passed as
    // null, so the null case is covered for streams and for ranges.
    void Draw(GfxDevice& device, int i) const
    {
        if (i % 7 == 0)
            device.RenderTargetBarrier();
        device.DrawBuffers(nullptr, indexStride, streamCount != 0 ? streams : nullptr, streamCount,
                           rangeCount != 0 ? ranges : nullptr, rangeCount, nullptr, channels);
    }

    int streamCount;
    int rangeCount;
    int indexStride;
    ShaderChannelMask channels;
    VertexStreamSource streams[3];
    DrawBuffersRange ranges[2] = {};
};

// Checks each draw against the one made, on whichever thread runs it, without
// keeping a record of hundreds of thousands of calls.
class DrawCheckingDevice : public RenderThreadRecordingDevice
{
public:
    // Numbers the draws by arrival and compares each with the one that has that number. This
    // relies on order: a lost or doubled draw shifts the numbering and shows as a mismatch from
    // there on. The first wrong number is kept, as later ones tend to follow from it.
    void DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
                     ShaderChannelMask channels) override
    {
        const int i = m_Drawn++;
        if (!SizedDraw(i).Matches(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, vertexDecl,
                                  channels) &&
            m_FirstWrong < 0)
            m_FirstWrong = i;
    }
    using RenderThreadRecordingDevice::DrawBuffers;
    void RenderTargetBarrier() override { ++m_Barriers; }

    // The counters are written on the thread that runs the commands and read by the test thread,
    // hence atomics. A first wrong draw of -1 means that none was wrong.
    std::atomic<int> m_Drawn{0};
    std::atomic<int> m_Barriers{0};
    std::atomic<int> m_FirstWrong{-1};
};

// Number of barriers that SizedDraw::Draw sends for draws 0 to draws - 1. It rounds up because
// draw 0 has one: 7 draws give 1, 8 give 2 and 3000 give 429.
int BarriersBefore(int draws)
{
    return (draws + 6) / 7;
}

// The draw count works out at 251658. Reader and writer run at the same time here, so the ring
// fills and wraps under load, and the device checks each draw as it arrives.
TEST(ThreadedDraws, DrawsOfEverySizeReachTheRealDeviceAsMadeAcrossThreeLapsOfTheRing)
{
    // About 100 bytes a draw: three laps of the 8 MiB ring, the writer waiting
    // on the render thread and wrapping in every kind of item.
    const int kDraws = 3 * 0x800000 / 100;
    DrawCheckingDevice device;
    GfxDeviceClient* client = CreateGfxDeviceClient(kGfxThreadingModeThreaded, 0, &HandOver, &device, nullptr);
    ASSERT_NE(nullptr, client);
    for (int i = 0; i < kDraws; ++i)
        SizedDraw(i).Draw(*client, i);
    // The counters are read after this wait; before it, draws could still be on their way.
    client->FinishRendering();
    EXPECT_EQ(kDraws, device.m_Drawn.load());
    EXPECT_EQ(BarriersBefore(kDraws), device.m_Barriers.load());
    EXPECT_EQ(-1, device.m_FirstWrong.load());
    // The device is a local of this test, so the client and its render thread must be gone before
    // it leaves scope. With no fixture here, the globals are put back by hand.
    DestroyGfxDeviceClient(client);
    SetRealGfxDevice(nullptr);
    SetRealGfxDeviceThreadID(pthread_self());
}

// The list is released without a Call, so the draws run once, in EndRecording's own run. That run
// holds a reference, which is why the list may be released before FinishRendering.
TEST(ThreadedDraws, DrawsOfEverySizeRecordedIntoAGrowingListReplayAsMadeInEveryMode)
{
    // Past the list's first buffer and several of its growths.
    const int kDraws = 3000;
    ShaderPropertySheet properties;
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        DrawCheckingDevice device;
        GfxDeviceClient* client = CreateGfxDeviceClient(mode, 0, &HandOver, &device, nullptr);
        ASSERT_NE(nullptr, client);
        ASSERT_TRUE(client->BeginRecording());
        for (int i = 0; i < kDraws; ++i)
            SizedDraw(i).Draw(*client, i);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client->EndRecording(&list, properties));
        ASSERT_NE(nullptr, list);
        list->Release();
        client->FinishRendering();
        EXPECT_EQ(kDraws, device.m_Drawn.load()) << mode;
        EXPECT_EQ(BarriersBefore(kDraws), device.m_Barriers.load()) << mode;
        EXPECT_EQ(-1, device.m_FirstWrong.load()) << mode;
        // The device is a local of the loop body, so its client has to be destroyed within the
        // same round.
        DestroyGfxDeviceClient(client);
    }
    SetRealGfxDevice(nullptr);
    SetRealGfxDeviceThreadID(pthread_self());
}
} // namespace

namespace
{
// Back-end factory that ignores the renderer asked for and makes a plain recorder. The device is
// on the heap because the code under test destroys it, not the test.
GfxDevice* MakeNullBackEnd(GfxDeviceRenderer)
{
    return new (ORRERY_MALLOC(kMemGfxDevice, sizeof(RenderThreadRecordingDevice))) RenderThreadRecordingDevice();
}

// Asks for the threaded mode with two renderers. OpenGL ES turns the global mode to direct and
// returns the real device itself; Metal keeps the mode and returns a client in front of the real
// device.
TEST(ThreadedDeviceCreation, OpenGLESRunsDirectAndMetalGetsTheThreadedClient)
{
    // Creating a device tells plug-ins its renderer; later tests expect the one before.
    const int rendererBefore = s_OrreryGraphicsRenderer;
    SetGfxDeviceFactory(kGfxRendererOpenGLES3x, MakeNullBackEnd);
    SetGfxDeviceFactory(kGfxRendererMetal, MakeNullBackEnd);
    {
        // -force-gfx-mt with OpenGL ES: direct, and no client line.
        g_GfxThreadingMode = kGfxThreadingModeThreaded;
        LogCapture log;
        GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(kGfxThreadingModeDirect, g_GfxThreadingMode);
        EXPECT_FALSE(log.Contains("creating device client"));
        // In direct mode the caller gets the real device, with no client between.
        EXPECT_EQ(device, &GetRealGfxDevice());
        DestroyRealGfxDevice();
    }
    {
        g_GfxThreadingMode = kGfxThreadingModeThreaded;
        LogCapture log;
        GfxDevice* device = CreateGfxDevice(kGfxRendererMetal, 0);
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(kGfxThreadingModeThreaded, g_GfxThreadingMode);
        EXPECT_TRUE(log.Contains("GfxDevice: creating device client; threaded=1"));
        EXPECT_NE(device, &GetRealGfxDevice());
        GfxDeviceClient* client = static_cast<GfxDeviceClient*>(device);
        EXPECT_TRUE(client->GetWorker()->IsRunning());
        // The client reports the renderer of the device behind it. That device is the plain
        // recorder made by the factory, so the answer is the null renderer although Metal was
        // requested.
        EXPECT_EQ(kGfxRendererNull, device->GetRenderer());
        // DestroyGfxDevice takes no argument, so the client is made the main device first.
        SetMainGfxDevice(device);
        DestroyGfxDevice();
        // The client took the real device with it.
        EXPECT_EQ(&GetNullGfxDevice(), &GetRealGfxDevice());
    }
    // Mode, factories, device thread and renderer are all global, and later tests depend on them
    // being as they were.
    g_GfxThreadingMode = kGfxThreadingModeDirect;
    SetGfxDeviceFactory(kGfxRendererOpenGLES3x, nullptr);
    SetGfxDeviceFactory(kGfxRendererMetal, nullptr);
    SetRealGfxDeviceThreadID(pthread_self());
    s_OrreryGraphicsRenderer = rendererBefore;
}
} // namespace

namespace
{
// A lost device has to be recovered outside a frame: the client closes the open frame, takes the
// device, lets it recover and opens the frame again if that worked. With no worker, the recovery
// runs on this thread and the ring shows the order of the steps.
TEST_F(UnreadRingTest, AValidDeviceNeedsNoHandOverAndALostOneIsRecoveredInsideAReopenedFrame)
{
    EXPECT_TRUE(m_Client->HandleInvalidState());
    EXPECT_TRUE(m_Device.CallNames({"HandleInvalidState"}).empty());
    m_Client->BeginFrame();
    m_Device.m_Valid = false;
    // The first round ends with the frame reopened and its id read, so the second round starts
    // inside a frame and has no begin of its own to expect. The failing case comes last because it
    // leaves the frame closed.
    for (bool recovers : {true, false})
    {
        m_Device.m_Recovers = recovers;
        m_Device.m_Valid = false;
        EXPECT_EQ(recovers, m_Client->HandleInvalidState());
        m_Client->Flush();
        // A recovered device gets its frame back; an unrecovered one stays closed.
        std::vector<uint32_t> expected = {kGfxCommandBeginFrame, kGfxCommandEndGeometryJobFrame, kGfxCommandEndFrame,
                                          kGfxCommandAcquireThreadOwnership, kGfxCommandReleaseThreadOwnership};
        if (recovers)
            expected.push_back(kGfxCommandBeginFrame);
        expected.push_back(kGfxCommandFlush);
        // The first round's frame was opened before the loop.
        if (!recovers)
            expected.erase(expected.begin());
        // Reads exactly as many ids as are expected. The flush that closes the list reveals a
        // command too many or too few, since it would not be in last place.
        std::vector<uint32_t> ids;
        for (size_t i = 0; i < expected.size(); ++i)
            ids.push_back(NextId());
        EXPECT_EQ(expected, ids) << "recovers " << recovers;
        EXPECT_EQ(recovers, m_Client->IsInsideFrame());
    }
    // The real device recovered on the thread that held it.
    EXPECT_EQ(2u, m_Device.CallNames({"HandleInvalidState"}).size());
}

// The end is dropped because no frame is open, so the flush is the first id in the ring.
TEST_F(UnreadRingTest, EndFrameWithoutBeginFrameRecordsNothing)
{
    m_Client->EndFrame();
    m_Client->Flush();
    EXPECT_EQ(uint32_t(kGfxCommandFlush), NextId());
}

// The wait counter is in nanoseconds and is subtracted from the time between the two calls. That
// lets the writer's waiting be told apart from its own work.
TEST_F(UnreadRingTest, TimeBlockedOnAFullRingIsLeftOutOfTheClientFrameTime)
{
    // Has to come before the counter is set, because starting the frame's statistics clears it, as
    // the last check shows.
    m_Client->BeginFrameStats();
    // As if the writer had waited ten seconds for ring space during the frame.
    GetGfxClientWaitProfiler().accumulatedTime.store(10000000000);
    m_Client->EndFrameStats();
    // Ten seconds taken from a real duration of well under a second gives a little more than -10.
    // The two bounds therefore hold as long as the test itself takes less than a second here.
    EXPECT_LT(m_Client->GetFrameStats().GetClientFrameTime(), -9.0f);
    EXPECT_GT(m_Client->GetFrameStats().GetClientFrameTime(), -10.0f);
    m_Client->Flush();
    EXPECT_EQ(uint32_t(kGfxCommandBeginFrameStats), NextId());
    EXPECT_EQ(uint32_t(kGfxCommandEndFrameStats), NextId());
    // The next frame starts counting afresh.
    m_Client->BeginFrameStats();
    EXPECT_EQ(0, GetGfxClientWaitProfiler().accumulatedTime.load());
}

// The callback is called with true when a wait starts and with false when it ends. A start time of
// -2 means that no wait is going on.
TEST(GfxQueueWaitProfiler, EachWaitAddsItsDurationAndTakingTheFigureClearsIt)
{
    GfxQueueWaitProfiler profiler;
    GfxQueueWaitProfiler::Callback(&profiler, true);
    EXPECT_NE(-2, profiler.startTime.load());
    GfxQueueWaitProfiler::Callback(&profiler, false);
    EXPECT_EQ(-2, profiler.startTime.load());
    const int64_t first = profiler.accumulatedTime.load();
    // Zero is allowed, since start and end may fall on the same clock reading.
    EXPECT_GE(first, 0);
    GfxQueueWaitProfiler::Callback(&profiler, true);
    GfxQueueWaitProfiler::Callback(&profiler, false);
    EXPECT_GE(profiler.accumulatedTime.load(), first);
    // Taking the figure also clears it, so a wait is counted in one frame and not again in the
    // next.
    EXPECT_GE(profiler.TakeSeconds(), 0.0);
    EXPECT_EQ(0, profiler.accumulatedTime.load());
}

// The client's back-buffer records stay at the same address while the real surfaces behind them
// change with the context. Callers may therefore keep the record, and the native pointer shows
// which surface it is linked to.
TEST_F(ThreadedClientTest, ANewContextRelinksTheBackBufferRecordsInEveryMode)
{
    int context = 0;
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        // The recorder is shared by both rounds, so the context left by the first has to be
        // removed for the second to start unlinked.
        m_Device.m_Context = nullptr;
        GfxDeviceClient& client = MakeClient(mode);
        // The records are the client's own, linked to the real device's.
        RenderSurfaceBase* const color = client.GetBackBufferColorSurface();
        ASSERT_NE(nullptr, color);
        EXPECT_TRUE(color->backBuffer && color->colorSurface);
        EXPECT_TRUE(client.GetBackBufferDepthSurface()->backBuffer &&
                    !client.GetBackBufferDepthSurface()->colorSurface);
        // Without a context the recorder has no back-buffer surface, so the record exists but is
        // linked to nothing.
        EXPECT_EQ(nullptr, client.GetNativeRenderSurfacePointer(color));
        client.SetActiveContext(&context);
        // Answered at once: the render thread relinked them before replying.
        EXPECT_EQ(color, client.GetBackBufferColorSurface()) << mode;
        EXPECT_EQ(&m_Device.m_ContextColor, client.GetNativeRenderSurfacePointer(color)) << mode;
        EXPECT_EQ(&m_Device.m_ContextDepth, client.GetNativeRenderSurfacePointer(client.GetBackBufferDepthSurface()))
            << mode;
        EXPECT_EQ(1u, m_Device.CallNames({"SetActiveContext"}).size()) << mode;
        DestroyClient();
    }
}

// The caller needs the relinked surfaces straight away, so the switch cannot wait in the
// recording. It runs on the render thread at once, and a list without it would be incomplete, so
// EndRecording returns none.
TEST_F(ThreadedClientTest, AContextSwitchWhileRecordingRunsAtOnceAndFailsTheRecording)
{
    int context = 0;
    GfxDeviceClient& client = MakeClient(kGfxThreadingModeThreaded);
    ASSERT_TRUE(client.BeginRecording());
    client.SetActiveContext(&context);
    EXPECT_EQ(&m_Device.m_ContextColor, client.GetNativeRenderSurfacePointer(client.GetBackBufferColorSurface()));
    GfxDisplayList* list = nullptr;
    ShaderPropertySheet properties;
    EXPECT_FALSE(client.EndRecording(&list, properties));
    EXPECT_EQ(nullptr, list);
    client.FinishRendering();
    // One call: ending the recording did not run the switch a second time.
    EXPECT_EQ(1u, m_Device.CallNames({"SetActiveContext"}).size());
}

// Render state and matrices are copied, but the targets are not, as the target count stays 0
// afterwards.
TEST_F(ThreadedClientTest, AClientTakesTheContextOfAnotherClientWithoutItsTargets)
{
    GfxDeviceClient& client = MakeClient(kGfxThreadingModeNonThreaded);
    RenderThreadRecordingDevice otherDevice;
    GfxDeviceClient* other = CreateGfxDeviceClient(kGfxThreadingModeNonThreaded, 0, &HandOver, &otherDevice, nullptr);
    ASSERT_NE(nullptr, other);
    other->SetSRGBWrite(true);
    Matrix4x4f world;
    world.SetIdentity();
    world.GetPtr()[12] = 7.0f;
    other->SetWorldMatrix(world);
    client.CopyContextDataFrom(other);
    EXPECT_TRUE(client.GetSRGBWrite());
    EXPECT_EQ(7.0f, client.GetWorldMatrix().GetPtr()[12]);
    EXPECT_EQ(0, client.GetActiveRenderTargetCount());
    EXPECT_EQ(nullptr, client.GetActiveRenderColorSurface(0).object);
    // Copying from itself changes nothing.
    client.SetSRGBWrite(false);
    // The flag was changed just before, so a self-copy that reset the state or brought back the
    // earlier value of true would show.
    client.CopyContextDataFrom(&client);
    EXPECT_FALSE(client.GetSRGBWrite());
    // Destroyed by hand, as the fixture looks after its own client only and otherDevice goes out
    // of scope here.
    DestroyGfxDeviceClient(other);
}

// Without a ring there is nothing to drain, and the destroy callback must still be called, exactly
// once. Here it counts and frees nothing, because the device is on the stack.
TEST(ThreadedClientLifecycle, DestroyingAClientWithoutARingRecordsNothingAndStillDestroysTheRealDevice)
{
    // Static because a lambda passed as a plain function pointer cannot capture a local. It is
    // reset separately, so the test can be repeated in one process.
    static int s_Destroyed = 0;
    s_Destroyed = 0;
    RenderThreadRecordingDevice device;
    GfxDeviceClient* client =
        CreateGfxDeviceClient(kGfxThreadingModeNonThreaded, 0, &HandOver, &device, [](GfxDevice*) { ++s_Destroyed; });
    ASSERT_NE(nullptr, client);
    EXPECT_EQ(nullptr, client->GetCommandQueue());
    device.ClearCalls();
    DestroyGfxDeviceClient(client);
    EXPECT_EQ(1, s_Destroyed);
    EXPECT_TRUE(device.DeviceCalls().empty());
    SetRealGfxDevice(nullptr);
}
} // namespace

namespace
{
// Raised on the render thread and read by the test thread.
std::atomic<int> g_ProxiedCommands{0};

// Stands in for a back end's command wrapper. It must hand the queue on to RunCommand, which
// consumes the command, and return its result unchanged, or the worker would not get past the
// command.
bool CountingProxy(GfxDeviceWorker& worker, ThreadedStreamBuffer& queue)
{
    g_ProxiedCommands.fetch_add(1);
    return worker.RunCommand(queue);
}

// The recorder under the Metal renderer's name, which is what makes the worker choose the proxy.
class MetalRecordingDevice : public RenderThreadRecordingDevice
{
public:
    MetalRecordingDevice() { m_Renderer = kGfxRendererMetal; }
};

// The same proxy is installed for both rounds; only the renderer of the device differs. The
// recorded calls must be equal, so the proxy changes how a command is run and not what it does.
TEST(ThreadedClientLifecycle, EveryRenderThreadCommandOfAMetalDeviceRunsThroughTheBackEndsProxy)
{
    SetGfxDeviceWorkerMetalCommandProxy(&CountingProxy);
    for (bool metal : {true, false})
    {
        g_ProxiedCommands = 0;
        MetalRecordingDevice metalDevice;
        RenderThreadRecordingDevice otherDevice;
        RenderThreadRecordingDevice& device = metal ? metalDevice : otherDevice;
        GfxDeviceClient* client = CreateGfxDeviceClient(kGfxThreadingModeThreaded, 0, &HandOver, &device, nullptr);
        ASSERT_NE(nullptr, client);
        device.ClearCalls();
        client->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        client->FinishRendering();
        // The commands ran, through the proxy only on Metal.
        EXPECT_EQ((std::vector<std::string>{"Clear(1, (1,0,0,1), 1, 0)", "FinishRendering()"}), device.DeviceCalls());
        // At least 2, for the clear and the finish. The counter was reset before the client was
        // made, so commands of the creation may be counted too.
        if (metal)
            EXPECT_GE(g_ProxiedCommands.load(), 2);
        else
            EXPECT_EQ(0, g_ProxiedCommands.load());
        DestroyGfxDeviceClient(client);
    }
    // The proxy is a global pointer, so later Metal clients would go on being counted if it
    // stayed.
    SetGfxDeviceWorkerMetalCommandProxy(nullptr);
    SetRealGfxDevice(nullptr);
    SetRealGfxDeviceThreadID(pthread_self());
}
} // namespace

namespace
{
// A real device with a declaration of its own for every layout asked of it.
class DeclaringDevice : public RenderThreadRecordingDevice
{
public:
    // Records the request, so the test can count fetches, and returns the address of m_Declaration
    // as an opaque declaration whatever the layout.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override
    {
        RenderThreadRecordingDevice::GetVertexDeclaration(channels);
        return reinterpret_cast<VertexDeclaration*>(&m_Declaration);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
                     ShaderChannelMask channels) override
    {
        RenderThreadRecordingDevice::DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount,
                                                 vertexDecl, channels);
        // Kept separately because the call list does not show which declaration a draw was given.
        // The vector has no lock and is read after FinishRendering.
        m_DrawnDeclarations.push_back(vertexDecl);
    }
    using RenderThreadRecordingDevice::DrawBuffers;

    // As large as a back end's declaration.
    uint64_t m_Declaration[4] = {};
    std::vector<VertexDeclaration*> m_DrawnDeclarations;
};

TEST(ThreadedVertexDeclarations, TheClientAnswersAtOnceAndTheRealDeclarationIsFetchedOnceWhereItIsFirstDrawn)
{
    VertexChannelsInfo layout{};
    layout.channels[0].format = 0;
    layout.channels[0].dimension = 3;
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    range.instanceCount = 1;
    for (GfxThreadingMode mode : {kGfxThreadingModeThreaded, kGfxThreadingModeNonThreaded})
    {
        DeclaringDevice device;
        GfxDeviceClient* client = CreateGfxDeviceClient(mode, 0, &HandOver, &device, nullptr);
        ASSERT_NE(nullptr, client);
        device.ClearCalls();
        VertexDeclaration* declaration = client->GetVertexDeclaration(layout);
        ASSERT_NE(nullptr, declaration);
        // The same layout gives the same pointer, so callers can compare declarations by address.
        EXPECT_EQ(declaration, client->GetVertexDeclaration(layout));
        // Nothing asked of the real device yet.
        EXPECT_TRUE(device.CallNames({"GetVertexDeclaration"}).empty()) << mode;
        client->DrawBuffers(nullptr, 0, nullptr, 0, &range, 1, declaration, 1);
        client->DrawBuffers(nullptr, 0, nullptr, 0, &range, 1, declaration, 1);
        client->DrawBuffers(nullptr, 0, nullptr, 0, &range, 1, nullptr, 1);
        // A declaration of the real device itself passes through as it is.
        uint64_t own[4] = {};
        // An address that did not come from the client, so it must reach the device untouched. The
        // array lives until after FinishRendering, as the render thread may still be using the
        // pointer.
        VertexDeclaration* realOwn = reinterpret_cast<VertexDeclaration*>(own);
        client->DrawBuffers(nullptr, 0, nullptr, 0, &range, 1, realOwn, 1);
        client->FinishRendering();
        EXPECT_EQ(1u, device.CallNames({"GetVertexDeclaration"}).size()) << mode;
        VertexDeclaration* real = reinterpret_cast<VertexDeclaration*>(&device.m_Declaration);
        EXPECT_EQ((std::vector<VertexDeclaration*>{real, real, nullptr, realOwn}), device.m_DrawnDeclarations) << mode;
        DestroyGfxDeviceClient(client);
    }
    SetRealGfxDevice(nullptr);
    SetRealGfxDeviceThreadID(pthread_self());
}

// The cache counts the clients that use it and is gone when the count reaches zero. The first
// check therefore also needs earlier tests to have destroyed all their clients.
TEST(ThreadedVertexDeclarations, TheCacheIsSharedByEveryClientAndGoesWithTheLast)
{
    ASSERT_EQ(nullptr, ThreadedVertexDeclarationCache::Get());
    RenderThreadRecordingDevice firstDevice;
    RenderThreadRecordingDevice secondDevice;
    GfxDeviceClient* first = CreateGfxDeviceClient(kGfxThreadingModeNonThreaded, 0, &HandOver, &firstDevice, nullptr);
    GfxDeviceClient* second = CreateGfxDeviceClient(kGfxThreadingModeNonThreaded, 0, &HandOver, &secondDevice, nullptr);
    ASSERT_NE(nullptr, ThreadedVertexDeclarationCache::Get());
    EXPECT_EQ(2, ThreadedVertexDeclarationCache::Get()->GetReferenceCount());
    VertexChannelsInfo layout{};
    layout.channels[0].dimension = 2;
    // One layout, one declaration, whichever client asks.
    EXPECT_EQ(first->GetVertexDeclaration(layout), second->GetVertexDeclaration(layout));
    DestroyGfxDeviceClient(first);
    ASSERT_NE(nullptr, ThreadedVertexDeclarationCache::Get());
    EXPECT_EQ(1, ThreadedVertexDeclarationCache::Get()->GetReferenceCount());
    // The cache still answers after the first client has gone, as the second holds the remaining
    // reference.
    EXPECT_NE(nullptr, second->GetVertexDeclaration(layout));
    DestroyGfxDeviceClient(second);
    EXPECT_EQ(nullptr, ThreadedVertexDeclarationCache::Get());
    SetRealGfxDevice(nullptr);
}
} // namespace

namespace
{
// Calling a list during a recording puts its commands in place among the outer ones. The outer
// recording cannot be kept, so it runs once when it ends, while the inner list stays usable.
TEST_F(ThreadedClientTest, AListCalledWhileAnotherIsRecordedRunsOnceInsideItAndTheOuterListIsNotKept)
{
    ShaderPropertySheet properties;
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        ASSERT_TRUE(client.BeginRecording());
        client.Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        GfxDisplayList* inner = nullptr;
        ASSERT_TRUE(client.EndRecording(&inner, properties));
        ASSERT_TRUE(client.BeginRecording());
        client.SetViewport(RectT<int>(0, 0, 8, 8));
        inner->Call(properties);
        client.DisableScissor();
        GfxDisplayList* outer = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
        EXPECT_FALSE(client.EndRecording(&outer, properties));
        EXPECT_EQ(nullptr, outer);
        // The inner list is still its owner's, and replays after returning to the outer one.
        inner->Call(properties);
        inner->Release();
        client.FinishRendering();
        // The first clear is the run at the end of the inner recording. Viewport, clear and
        // scissor are the outer recording with the inner list inside, and the last clear is the
        // separate Call.
        EXPECT_EQ((std::vector<std::string>{"Clear(1, (1,0,0,1), 1, 0)", "SetViewport((0,0,8,8))",
                                            "Clear(1, (1,0,0,1), 1, 0)", "DisableScissor()",
                                            "Clear(1, (1,0,0,1), 1, 0)", "FinishRendering()"}),
                  DeviceCalls(m_Device))
            << "mode " << mode;
        DestroyClient();
    }
}

// 5 MiB is more than the ring takes as one block, but a recording is a buffer that grows, and no
// reader is emptying it yet. The bytes are therefore stored whole until EndRecording runs them.
TEST_F(ThreadedClientTest, ARecordedUploadLargerThanHalfTheRingIsKeptInPlace)
{
    GfxDeviceClient& client = MakeClient(kGfxThreadingModeThreaded);
    std::vector<uint8_t> pixels(5 * 1024 * 1024, 0x5A);
    ASSERT_TRUE(client.BeginRecording());
    client.UploadTexture2D(TextureID(21), kTexDim2D, pixels.data(), int(pixels.size()), 1024, 1280, GraphicsFormat(4),
                           1, 0, 0);
    // The bytes sit in the recording itself, not behind a chunked stream.
    EXPECT_GE(client.GetCommandQueue()->GetCurrentSize(), pixels.size());
    GfxDisplayList* list = nullptr;
    ShaderPropertySheet properties;
    EXPECT_FALSE(client.EndRecording(&list, properties));
    client.FinishRendering();
    EXPECT_EQ(RenderThreadRecordingDevice::Hash(pixels.data(), int(pixels.size())), m_Device.m_UploadHash);
}
} // namespace

namespace
{
// The name is five characters and a zero, 6 bytes, and takes up 8 in the ring. Marker data with
// size 0 is not copied: its address is sent, so the caller has to keep it valid until the callback
// has run.
TEST_F(UnreadRingTest, ANameTravelsWithItsZeroPaddedToFourAndMarkerDataWithoutSizeTravelsAsItsPointer)
{
    m_Client->SetTextureName(TextureID(5), "abcde");
    int marker = 0;
    m_Client->InsertCustomMarkerCallbackAndData(nullptr, 9, &marker, 0);
    ASSERT_EQ(uint32_t(kGfxCommandSetTextureName), NextId());
    EXPECT_EQ(TextureID(5), Next<TextureID>());
    EXPECT_EQ(6u, Next<uint32_t>());
    // Six bytes with the zero, eight in the stream: the next command follows them.
    const char* name = static_cast<const char*>(m_Queue->GetReadDataPointer(6, 4));
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("abcde", name);
    ASSERT_EQ(uint32_t(kGfxCommandInsertCustomMarkerCallbackAndData), NextId());
    EXPECT_EQ(nullptr, Next<OrreryRenderingEventAndData>());
    EXPECT_EQ(9, Next<int32_t>());
    EXPECT_EQ(0u, Next<uint64_t>());
    EXPECT_EQ(static_cast<void*>(&marker), Next<void*>());
}

// Set by the callback on the render thread and read by the test.
std::atomic<int> g_MarkerValue{0};

// Packs event and value into one number, so one check covers both: event 7 with the value 42 gives
// 7042. The value is copied out bytewise, so the data needs no particular alignment.
void ReadMarkerData(int eventId, void* data)
{
    int value = 0;
    std::memcpy(&value, data, sizeof(value));
    g_MarkerValue = eventId * 1000 + value;
}

// Both the name and the sized marker data are overwritten right after the call. The old values
// must still arrive, which shows that they were copied when the call was made.
TEST_F(ThreadedClientTest, NamesAndMarkerDataReachTheRenderThreadAsTheyWereGiven)
{
    GfxDeviceClient& client = MakeClient(kGfxThreadingModeThreaded);
    GfxBufferDesc desc;
    desc.size = 16;
    GfxBuffer* const buffer = client.CreateBuffer(desc, nullptr, 0);
    client.FinishRendering();
    m_Device.ClearCalls();
    std::string name = "vertices";
    client.SetBufferName(buffer, name.c_str());
    client.SetTextureName(TextureID(3), "");
    // The name was copied: the caller may change it at once.
    name = "changed!";
    int value = 42;
    client.InsertCustomMarkerCallbackAndData(&ReadMarkerData, 7, &value, sizeof(value));
    value = 0;
    client.FinishRendering();
    EXPECT_EQ(7042, g_MarkerValue.load());
    // A second recorder called directly supplies the expected entries for the two names. Its
    // delete, which frees the buffer, is taken off the list again.
    RenderThreadRecordingDevice direct;
    GfxBuffer* const directBuffer = direct.CreateBuffer(desc, nullptr, 0);
    direct.ClearCalls();
    direct.SetBufferName(directBuffer, "vertices");
    direct.SetTextureName(TextureID(3), "");
    direct.DeleteBuffer(directBuffer);
    std::vector<std::string> expected = direct.DeviceCalls();
    expected.pop_back();
    const std::vector<std::string> calls = DeviceCalls(m_Device);
    ASSERT_GE(calls.size(), 2u);
    // The first two calls are compared and no more, since the marker and the finish follow them on
    // the client's side.
    EXPECT_EQ(expected, std::vector<std::string>(calls.begin(), calls.begin() + 2));
    client.DeleteBuffer(buffer);
}
} // namespace

namespace
{
// A device that asks the plug-in for pixels as a real one does.
class TextureUpdatingDevice : public RenderThreadRecordingDevice
{
public:
    // Fills in the width before it calls the plug-in, so a width of 16 in the callback proves that
    // the record came through the device. The thread is noted for the check that this did not
    // happen on the caller's.
    void InsertPluginTextureUpdateCallback(OrreryRenderingEventAndData callback,
                                           OrreryRenderingExtTextureUpdateParams& params) override
    {
        params.width = 16;
        callback(kOrreryRenderingExtEventUpdateTextureBegin, &params);
        m_CalledOn = pthread_self();
    }
    pthread_t m_CalledOn{};
};

// The stream copies this many bytes without looking at the fields. If the plug-in record changes
// size, the build stops here until the constant is changed with it.
static_assert(sizeof(OrreryRenderingExtTextureUpdateParams) == kGfxTextureUpdateParamsSize,
              "the stream copies the plug-in record whole");

static_assert(sizeof(OrreryRenderingExtCustomBlitParams) == kGfxCustomBlitParamsSize,
              "the stream copies the plug-in record whole");

// What each custom-blit callback saw: its event, the record's bytes, its thread.
struct BlitSeen
{
    int eventId;
    std::vector<uint8_t> bytes;
    pthread_t thread;
};
// Has no lock: it is cleared before commands are sent and read after FinishRendering, when the
// render thread has nothing left to add.
std::vector<BlitSeen> g_BlitsSeen;

// Copies the bytes and does not keep the pointer, because the record is not guaranteed to exist
// after the callback returns.
void RecordBlit(int eventId, void* data)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    g_BlitsSeen.push_back(
        {eventId, std::vector<uint8_t>(bytes, bytes + sizeof(OrreryRenderingExtCustomBlitParams)), pthread_self()});
}

// Each mode gives three callbacks: the blit sent outside a recording, the run made by EndRecording
// and the one made by Call. All must show the bytes saved in given, whatever the caller has done
// to its record since.
TEST(ThreadedClientLifecycle, ACustomBlitReachesThePluginWithTheRecordAsGivenInEveryModeAndFromAKeptList)
{
    OrreryRenderingExtCustomBlitParams params;
    std::memset(&params, 0x5A, sizeof(params)); // the padding travels too
    params.source = 17;
    params.destination = reinterpret_cast<void*>(uintptr_t(0x7000));
    params.command = 3;
    params.commandParam = 250;
    params.commandFlags = 9;
    const std::vector<uint8_t> given(reinterpret_cast<const uint8_t*>(&params),
                                     reinterpret_cast<const uint8_t*>(&params) + sizeof(params));
    RenderThreadRecordingDevice device;
    g_BlitsSeen.clear();
    device.InsertCustomBlitCallbackAndData(&RecordBlit, params);
    ASSERT_EQ(1u, g_BlitsSeen.size());
    EXPECT_EQ(6, g_BlitsSeen[0].eventId);
    EXPECT_EQ(given, g_BlitsSeen[0].bytes);
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient* client = CreateGfxDeviceClient(mode, 0, &HandOver, &device, nullptr);
        ASSERT_NE(nullptr, client);
        g_BlitsSeen.clear();
        client->InsertCustomBlitCallbackAndData(&RecordBlit, params);
        params.command = 99; // later changes stay with the caller
        ShaderPropertySheet properties;
        ASSERT_TRUE(client->BeginRecording());
        params.command = 3;
        client->InsertCustomBlitCallbackAndData(&RecordBlit, params);
        params.command = 99;
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client->EndRecording(&list, properties)) << "mode " << mode;
        list->Call(properties);
        list->Release();
        client->FinishRendering();
        // The next round sends the record again and expects it to equal given, so the command is
        // put back to 3.
        params.command = 3;
        ASSERT_EQ(3u, g_BlitsSeen.size()) << "mode " << mode;
        for (const BlitSeen& seen : g_BlitsSeen)
        {
            EXPECT_EQ(6, seen.eventId) << "mode " << mode;
            EXPECT_EQ(given, seen.bytes) << "mode " << mode;
            // The callback runs on the calling thread without a render thread, and on another
            // thread with one.
            EXPECT_EQ(mode == kGfxThreadingModeNonThreaded, bool(pthread_equal(seen.thread, pthread_self())))
                << "mode " << mode;
        }
        DestroyGfxDeviceClient(client);
    }
    SetRealGfxDevice(nullptr);
    SetRealGfxDeviceThreadID(pthread_self());
}

std::atomic<uint64_t> g_UpdateSeen{0};

// Puts the fields side by side in one atomic number, so that a single load sees them together.
// Width and user data have 8 bits each, so both must stay below 256 to remain apart.
void RecordTextureUpdate(int eventId, void* data)
{
    const auto* params = static_cast<const OrreryRenderingExtTextureUpdateParams*>(data);
    g_UpdateSeen = uint64_t(eventId) << 48 | uint64_t(params->textureID) << 16 | params->userData << 8 | params->width;
}

// The expected number holds the texture and user data as the caller gave them, 12 and 5, and the
// 16 filled in by the device. The later change to 99 must not appear.
TEST(ThreadedClientLifecycle, APluginTextureUpdateRunsOnTheRenderThreadWithTheParametersAsGiven)
{
    TextureUpdatingDevice device;
    GfxDeviceClient* client = CreateGfxDeviceClient(kGfxThreadingModeThreaded, 0, &HandOver, &device, nullptr);
    ASSERT_NE(nullptr, client);
    OrreryRenderingExtTextureUpdateParams params = {};
    params.textureID = 12;
    params.userData = 5;
    client->InsertPluginTextureUpdateCallback(&RecordTextureUpdate, params);
    // Later changes of the caller's record do not reach the render thread.
    params.textureID = 99;
    client->FinishRendering();
    EXPECT_EQ(uint64_t(kOrreryRenderingExtEventUpdateTextureBegin) << 48 | uint64_t(12) << 16 | 5 << 8 | 16,
              g_UpdateSeen.load());
    EXPECT_FALSE(pthread_equal(device.m_CalledOn, pthread_self()));
    DestroyGfxDeviceClient(client);
    SetRealGfxDevice(nullptr);
    SetRealGfxDeviceThreadID(pthread_self());
}
} // namespace

namespace
{
// Its dynamic VBO keeps the bytes each chunk was released with and counts draws.
class DynamicJobsDevice : public RenderThreadRecordingDevice
{
public:
    // The returned object belongs to the caller; m_VBO merely remembers it, so the test can read
    // the bytes and draw count. It stays null until a dynamic VBO has been asked for.
    DynamicVBO* CreateDynamicVBO() override { return m_VBO = new gfx_test_support::RecordingDynamicVBO<uint8_t>(this); }
    gfx_test_support::RecordingDynamicVBO<uint8_t>* m_VBO = nullptr;
};

// The header has to stay the first member: the scheduler is given the address of the header, and
// the callbacks cast that address back to PatternJob. The counters are atomic because jobs may run
// on other threads.
struct PatternJob
{
    DynamicVBOGeometryJobData header;
    DynamicVBOGeometryJobRecord records[2];
    std::atomic<int> rendered{0};
    std::atomic<int> released{0};
};

// Fills one record's vertices with a pattern that names the record: bytes 0, 1, 2 and so on for
// record 0, and 100, 101 and so on for record 1. The destination is not set by the test; the
// scheduling fills it in before the job runs.
void RenderPattern(void* userData, unsigned index)
{
    PatternJob* job = static_cast<PatternJob*>(userData);
    DynamicVBOGeometryJobRecord& r = job->records[index];
    for (uint32_t b = 0; b < r.vertexCount * r.vertexStride; ++b)
        static_cast<uint8_t*>(r.vertexData)[b] = uint8_t(index * 100 + b);
    job->rendered++;
}

// Runs once for the whole batch and not once per record: two records rendered give one release.
void ReleasePattern(void* userData)
{
    static_cast<PatternJob*>(userData)->released++;
}

// Two jobs fill one chunk (strides 12 and 8 share 24), which is then drawn.
struct DynamicJobsResult
{
    std::vector<uint8_t> bytes;
    int draws;
    ShaderChannelMask drawnWith;
    int rendered;
    int released;
};

// Schedules, draws the chunk by its handle and waits. Record 0 has 2 * 12 = 24 bytes and record 1
// has 3 * 8 = 24, which makes 48. The jobs point into a local object, so the function must not
// return before FinishRendering has.
DynamicJobsResult RunDynamicJobs(GfxDevice& device, DynamicJobsDevice& real)
{
    PatternJob job;
    job.header.records = job.records;
    job.records[0].vertexCount = 2;
    job.records[0].vertexStride = 12;
    job.records[1].vertexCount = 3;
    job.records[1].vertexStride = 8;
    DynamicVBOChunkHandle handle;
    device.ScheduleDynamicVBOGeometryJobsInternal(&RenderPattern, &ReleasePattern, nullptr, &job.header, 2,
                                                  kPrimitiveTriangles, &handle);
    device.GetDynamicVBO().DrawChunk(handle, 5, 7, nullptr, nullptr, 0);
    device.EndGeometryJobFrame();
    device.FinishRendering();
    gfx_test_support::RecordingDynamicVBO<uint8_t>& vbo = *real.m_VBO;
    return {vbo.vertices, vbo.draws, vbo.drawnWith, job.rendered.load(), job.released.load()};
}

// The client gives out the chunk handle before the real chunk need exist, and the later draw has
// to find the right one. The bytes, draws and job counts of a direct run are the reference.
TEST(ThreadedClientLifecycle, DynamicGeometryJobsFillTheChunkThatTheClientsHandleDraws)
{
    DynamicJobsDevice direct;
    const DynamicJobsResult expected = RunDynamicJobs(direct, direct);
    ASSERT_EQ(48u, expected.bytes.size());
    EXPECT_EQ(0, expected.bytes[0]);
    EXPECT_EQ(123, expected.bytes[47]); // record 1 starts at 24: 100 + 23
    EXPECT_EQ(1, expected.draws);
    // The 5 passed to DrawChunk as its channel mask.
    EXPECT_EQ(5u, expected.drawnWith);
    EXPECT_EQ(2, expected.rendered);
    EXPECT_EQ(1, expected.released);
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        DynamicJobsDevice device;
        // Asks for the dynamic VBO on this thread, before the client takes the device over.
        device.GetDynamicVBO();
        GfxDeviceClient* client = CreateGfxDeviceClient(mode, 0, &HandOver, &device, nullptr);
        ASSERT_NE(nullptr, client);
        const DynamicJobsResult got = RunDynamicJobs(*client, device);
        EXPECT_EQ(expected.bytes, got.bytes) << "mode " << mode;
        EXPECT_EQ(expected.draws, got.draws) << "mode " << mode;
        EXPECT_EQ(expected.drawnWith, got.drawnWith) << "mode " << mode;
        EXPECT_EQ(expected.rendered, got.rendered) << "mode " << mode;
        EXPECT_EQ(expected.released, got.released) << "mode " << mode;

        // In a recording the jobs run once, and the list is not kept.
        PatternJob job;
        job.header.records = job.records;
        job.records[0].vertexCount = 1;
        job.records[0].vertexStride = 4;
        ShaderPropertySheet properties;
        ASSERT_TRUE(client->BeginRecording());
        DynamicVBOChunkHandle handle;
        // Jobs write into memory of one particular chunk, so they cannot be replayed. The counts
        // of 1 below show that ending the recording did not run them again.
        client->ScheduleDynamicVBOGeometryJobsInternal(&RenderPattern, &ReleasePattern, nullptr, &job.header, 1,
                                                       kPrimitiveTriangles, &handle);
        GfxDisplayList* list = nullptr;
        EXPECT_FALSE(client->EndRecording(&list, properties)) << "mode " << mode;
        client->EndGeometryJobFrame();
        client->FinishRendering();
        EXPECT_EQ(1, job.rendered.load()) << "mode " << mode;
        EXPECT_EQ(1, job.released.load()) << "mode " << mode;
        DestroyGfxDeviceClient(client);
        // The device ends with this round, so the globals are reset inside the loop.
        SetRealGfxDevice(nullptr);
        SetRealGfxDeviceThreadID(pthread_self());
    }
}
} // namespace

namespace
{
// Keeps a hash of the pixels of every upload it receives.
class UploadHashingDevice : public RenderThreadRecordingDevice
{
public:
    // Like the overrides below, it lets the recorder note the call and then hashes the bytes,
    // while the data pointer is still valid. The call list shows ptr for the data, so the hash is
    // what reveals wrong pixels.
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, GraphicsFormat format) override
    {
        RenderThreadRecordingDevice::UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height,
                                                            format);
        m_Hashes.push_back(Hash(data, dataSize));
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           GraphicsFormat format, int mipCount, TextureUploadFlags uploadFlags) override
    {
        RenderThreadRecordingDevice::UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount,
                                                       uploadFlags);
        m_Hashes.push_back(Hash(data, dataSize));
    }
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         GraphicsFormat format, int mipCount, TextureUploadFlags uploadFlags) override
    {
        RenderThreadRecordingDevice::UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount,
                                                     uploadFlags);
        m_Hashes.push_back(Hash(data, dataSize));
    }
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                              int elementCount, GraphicsFormat format, int mipCount,
                              TextureUploadFlags uploadFlags) override
    {
        RenderThreadRecordingDevice::UploadTexture2DArray(texture, data, elementSize, width, height, elementCount,
                                                          format, mipCount, uploadFlags);
        // This call has no total size, so it is worked out: 32 bytes an element times 3 elements
        // is 96 in the test.
        m_Hashes.push_back(Hash(data, int(elementSize * size_t(elementCount))));
    }
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int size, int cubeCount,
                                GraphicsFormat format, int mipCount, TextureUploadFlags uploadFlags) override
    {
        RenderThreadRecordingDevice::UploadTextureCubeArray(texture, data, faceSize, size, cubeCount, format, mipCount,
                                                            uploadFlags);
        // A cube has six faces, so 8 bytes a face and 2 cubes make 8 * 2 * 6 = 96 bytes.
        m_Hashes.push_back(Hash(data, int(faceSize * size_t(cubeCount) * 6)));
    }
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int dataStride) override
    {
        RenderThreadRecordingDevice::UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, dataStride);
        m_Hashes.push_back(Hash(data, dataSize));
    }
    void SetStereoScissorRects(const RectT<int>* rects) override
    {
        RenderThreadRecordingDevice::SetStereoScissorRects(rects);
        // The call takes no count: the pointer must lead to two rectangles, one for each eye.
        m_Hashes.push_back(Hash(reinterpret_cast<const uint8_t*>(rects), int(2 * sizeof(RectT<int>))));
    }
    std::vector<uint64_t> m_Hashes;
};

// Every upload kind, with its pixels copied and by pointer (flag bit 0).
void RunUploads(GfxDevice& device, const uint8_t* pixels)
{
    // The sub-data upload takes no flags and is sent the same way in both rounds. In the second
    // round the others send the address alone, so the pixels must stay valid until the device is
    // finished.
    for (TextureUploadFlags flags : {TextureUploadFlags(0), TextureUploadFlags(1)})
    {
        device.UploadTextureSubData2D(TextureID(40), pixels, 64, 1, 2, 3, 4, 4, GraphicsFormat(4));
        device.UploadTextureCube(TextureID(41), pixels, 96, 16, 2, GraphicsFormat(4), 1, flags);
        device.UploadTexture3D(TextureID(42), pixels, 128, 2, 2, 8, GraphicsFormat(4), 1, flags);
        device.UploadTexture2DArray(TextureID(43), pixels, 32, 2, 4, 3, GraphicsFormat(4), 1, flags);
        device.UploadTextureCubeArray(TextureID(44), pixels, 8, 1, 2, GraphicsFormat(4), 1, flags);
    }
    device.UploadSparseTextureTile(TextureID(45), 1, 2, 0, pixels, 48, 16);
    // A local array that is gone when the function returns, so the client has to copy both
    // rectangles.
    const RectT<int> eyes[2] = {RectT<int>(1, 2, 3, 4), RectT<int>(5, 6, 7, 8)};
    device.SetStereoScissorRects(eyes);
}

// Five uploads with two flag values, one sparse tile and the stereo scissors give 12 hashes. The
// order of the hashes is compared too, so two calls that changed places would be noticed.
TEST(ThreadedUploads, EveryUploadKindAndTheStereoScissorsReachTheRealDeviceWithTheirBytesInEveryMode)
{
    std::vector<uint8_t> pixels(256);
    // 13 is odd, so the 256 values are all different, and reading from a wrong offset changes the
    // hash.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 13 + 1);
    UploadHashingDevice direct;
    RunUploads(direct, pixels.data());
    ASSERT_EQ(12u, direct.m_Hashes.size());
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        UploadHashingDevice device;
        GfxDeviceClient* client = CreateGfxDeviceClient(mode, 0, &HandOver, &device, nullptr);
        ASSERT_NE(nullptr, client);
        device.ClearCalls();
        RunUploads(*client, pixels.data());
        client->FinishRendering();
        EXPECT_EQ(direct.m_Hashes, device.m_Hashes) << mode;
        std::vector<std::string> calls = device.DeviceCalls();
        // The direct run was not followed by a finish, so the one made for the client is removed
        // before the lists are compared.
        if (!calls.empty() && calls.back() == "FinishRendering()")
            calls.pop_back();
        EXPECT_EQ(direct.DeviceCalls(), calls) << mode;
        DestroyGfxDeviceClient(client);
    }
    SetRealGfxDevice(nullptr);
    SetRealGfxDeviceThreadID(pthread_self());
}

// Two elements of 16 bytes fill the 32-byte array. EndRecording runs the upload but gives no list,
// and the count of one shows that it was not sent twice.
TEST_F(ThreadedClientTest, AnUploadWhileRecordingRunsOnceAndTheListIsNotKept)
{
    std::vector<uint8_t> pixels(32, 7);
    GfxDeviceClient& client = MakeClient(kGfxThreadingModeThreaded);
    ASSERT_TRUE(client.BeginRecording());
    client.UploadTexture2DArray(TextureID(50), pixels.data(), 16, 2, 2, 2, GraphicsFormat(4), 1, 0);
    GfxDisplayList* list = nullptr;
    ShaderPropertySheet properties;
    EXPECT_FALSE(client.EndRecording(&list, properties));
    client.FinishRendering();
    EXPECT_EQ(1u, m_Device.CallNames({"UploadTexture2DArray"}).size());
}
} // namespace

namespace
{
// Each display has the back-buffer surfaces of its own context.
class DisplayDevice : public RenderThreadRecordingDevice
{
public:
    // Any non-null context makes the recorder offer its surfaces, so the device uses its own
    // address; display 0 has none. It returns false to show that the client does not pass this
    // answer on.
    bool SetDisplayTarget(uint32_t display) override
    {
        RenderThreadRecordingDevice::SetDisplayTarget(display);
        m_Context = display != 0 ? this : nullptr;
        return false;
    }
};

// The client returns true at once although the device says false, so a caller cannot learn of a
// failure from the result.
TEST(ThreadedClientLifecycle, ADisplayTargetRelinksTheBackBufferRecordsAndIsAlwaysAccepted)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        DisplayDevice device;
        GfxDeviceClient* client = CreateGfxDeviceClient(mode, 0, &HandOver, &device, nullptr);
        ASSERT_NE(nullptr, client);
        EXPECT_EQ(nullptr, client->GetNativeRenderSurfacePointer(client->GetBackBufferColorSurface()));
        EXPECT_TRUE(client->SetDisplayTarget(2));
        // Needed before the records are looked at: unlike SetActiveContext, this call does not
        // wait until the render thread has relinked them.
        client->FinishRendering();
        EXPECT_EQ(&device.m_ContextColor, client->GetNativeRenderSurfacePointer(client->GetBackBufferColorSurface()))
            << mode;
        EXPECT_EQ(&device.m_ContextDepth, client->GetNativeRenderSurfacePointer(client->GetBackBufferDepthSurface()))
            << mode;
        EXPECT_EQ((std::vector<std::string>{"SetDisplayTarget(2)"}), device.CallNames({"SetDisplayTarget"})) << mode;
        DestroyGfxDeviceClient(client);
    }
    SetRealGfxDevice(nullptr);
    SetRealGfxDeviceThreadID(pthread_self());
}
} // namespace
