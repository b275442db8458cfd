// Buffers and render surfaces through the threaded client: the client's own
// objects at once, the real ones made behind them, and the same calls on the
// real device as when it is called directly, from a kept display list too.
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/GfxDevice/threaded/GfxThreadedPayloads.h"
#include "Runtime/GfxDevice/threaded/Tests/RenderThreadRecordingDevice.h"
#include "Runtime/Math/Color.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <set>
#include <string>
#include <vector>

namespace threaded_resource_tests
{
// The creation callback for CreateGfxDeviceClient. The test passes the address of a device it
// already has and gets the same one back as the real device, so it can inspect what arrives there.
GfxDevice* HandOver(void* device)
{
    return static_cast<GfxDevice*>(device);
}

// The real device's part of making and destroying resources.
const std::initializer_list<const char*> kResourceCalls = {"CreateBuffer",
                                                           "DeleteBuffer",
                                                           "AllocRenderSurface",
                                                           "CreateColorRenderSurfacePlatform",
                                                           "CreateDepthRenderSurfacePlatform",
                                                           "DestroyRenderSurfacePlatform",
                                                           "DeallocRenderSurface"};

// What one round creates. MakeResources fills it from the real device or from a client, so the
// same steps can run on both and their calls can be compared.
struct Resources
{
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    RenderSurfaceHandle color;
    RenderSurfaceHandle depth;
};

// Makes two buffers and two 64 by 32 surfaces. On the real device this comes to six resource
// calls: one for each buffer, and an allocation plus a platform creation for each surface.
Resources MakeResources(GfxDevice& device)
{
    // 48 bytes are three vertices at the stride of 16 used for drawing; the bytes not listed are
    // zero.
    static const uint8_t kVertices[48] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    static const uint16_t kIndices[3] = {0, 1, 2};
    Resources r;
    GfxBufferDesc desc;
    desc.size = sizeof(kVertices);
    desc.target = kGfxBufferTargetVertex;
    r.vertices = device.CreateBuffer(desc, kVertices, 0);
    desc.size = sizeof(kIndices);
    desc.target = kGfxBufferTargetIndex;
    r.indices = device.CreateBuffer(desc, kIndices, 0);
    // The texture ids 40 and 41 tell the two surfaces apart when a test looks for them in other
    // records.
    r.color = device.CreateRenderColorSurface(TextureID(40), 64, 32, 1, 1, kTexDim2D, RenderTextureFormat(0),
                                              SurfaceCreateFlags(0));
    r.depth = device.CreateRenderDepthSurface(TextureID(41), 64, 32, 1, 1, kTexDim2D, DepthBufferFormat(2),
                                              SurfaceCreateFlags(0));
    return r;
}

// Targets, draws, updates and surface operations: what a list can keep.
void UseResources(GfxDevice& device, const Resources& r)
{
    // UpdateBuffer is given no size, so this array has to be as long as the vertex buffer, 48
    // bytes.
    static const uint8_t kNewVertices[48] = {9, 8, 7};
    GfxRenderTargetSetup setup;
    setup.color[0] = r.color;
    setup.colorCount = 1;
    setup.depth = r.depth;
    device.SetRenderTargets(setup);
    device.Clear(kGfxClearAll, ColorRGBAf(0.5f, 0.25f, 0.0f, 1.0f), 1.0f, 0);
    device.UpdateBuffer(r.vertices, kNewVertices, 0);
    VertexStreamSource stream;
    stream.buffer = r.vertices;
    stream.stride = 16;
    DrawBuffersRange range{};
    range.indexCount = 3;
    range.instanceCount = 1;
    // The index stride of 2 matches the uint16_t indices, and the range draws the three of them
    // once.
    device.DrawBuffers(r.indices, 2, &stream, 1, &range, 1, nullptr, 1);
    device.DrawIndexedNullGeometry(kPrimitiveTriangles, r.indices, 3, 2, 0);
    device.SetSurfaceFlags(r.color, 4);
    // DiscardContents takes its handle by non-const reference, so it gets a copy and the caller's
    // resources stay const.
    RenderSurfaceHandle discarded = r.depth;
    device.DiscardContents(discarded);
    device.ResolveColorSurface(r.color, r.color);
    device.GrabIntoRenderTexture(r.color, r.depth, 0, 0, 8, 8);
    // Ends on the back buffer, so the surfaces are no longer bound when DestroyResources runs.
    GfxRenderTargetSetup back;
    back.color[0].object = device.GetBackBufferColorSurface();
    back.colorCount = 1;
    back.depth.object = device.GetBackBufferDepthSurface();
    device.SetRenderTargets(back);
}

// Takes the resources by non-const reference because destroying a surface empties its handle. The
// buffer pointers keep their old values and must not be used again. The order, surfaces before
// buffers, is part of the call list the tests compare.
void DestroyResources(GfxDevice& device, Resources& r)
{
    device.DestroyRenderSurface(r.color);
    device.DestroyRenderSurface(r.depth);
    device.DeleteBuffer(r.vertices);
    device.DeleteBuffer(r.indices);
}

// Counts the buffers and surfaces it is given that it did not make itself (a
// client object that reached it unresolved).
class OwningDevice : public RenderThreadRecordingDevice
{
public:
    using Base = RenderThreadRecordingDevice;
    // Notes the address the base returns, which makes it known to Check when it comes back in a
    // later call.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, GfxUpdateBufferFlags flags) override
    {
        GfxBuffer* buffer = Base::CreateBuffer(desc, data, flags);
        m_Own.insert(buffer);
        return buffer;
    }
    // Surfaces are noted where they are allocated, colour and depth alike, since the platform
    // creation that follows works on a record that exists already.
    RenderSurfaceBase* AllocRenderSurface(bool color) override
    {
        RenderSurfaceBase* surface = Base::AllocRenderSurface(color);
        m_Own.insert(surface);
        return surface;
    }
    // Looks at colour slot 0 and the depth, which is enough as the tests here bind a single colour
    // target.
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override
    {
        Check(setup.color[0].object);
        Check(setup.depth.object);
        Base::SetRenderTargetsImpl(setup);
    }
    void UpdateBuffer(GfxBuffer* buffer, const void* data, GfxUpdateBufferFlags flags) override
    {
        Check(buffer);
        Base::UpdateBuffer(buffer, data, flags);
    }
    // The index buffer may be null, as in the draw from a default vertex buffer, and Check lets
    // that pass. Each stream names its own buffer, so they are checked one by one.
    void DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* decl,
                     ShaderChannelMask channels) override
    {
        Check(indexBuffer);
        for (int i = 0; i < streamCount; ++i)
            Check(streams[i].buffer);
        Base::DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, decl, channels);
    }
    using Base::DrawBuffers;
    void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount,
                                 int baseVertex) override
    {
        Check(indexBuffer);
        Base::DrawIndexedNullGeometry(topology, indexBuffer, indexCount, instanceCount, baseVertex);
    }
    void SetSurfaceFlags(RenderSurfaceHandle handle, uint32_t flags) override
    {
        Check(handle.object);
        Base::SetSurfaceFlags(handle, flags);
    }
    void DiscardContents(RenderSurfaceHandle& handle) override
    {
        Check(handle.object);
        Base::DiscardContents(handle);
    }
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override
    {
        Check(source.object);
        Check(destination.object);
        Base::ResolveColorSurface(source, destination);
    }
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override
    {
        Check(color.object);
        Check(depth.object);
        Base::GrabIntoRenderTexture(color, depth, x, y, width, height);
    }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override
    {
        Check(surface);
        Base::DestroyRenderSurfacePlatform(surface);
    }
    // In a native pass the targets arrive through the attachments rather than through
    // SetRenderTargetsImpl, so they are checked here.
    void BeginRenderPassImpl(const RenderPassSetup& setup) override
    {
        for (const RenderPassSetup::Attachment& attachment : setup.attachments)
            Check(attachment.surface.object);
        Base::BeginRenderPassImpl(setup);
    }
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override
    {
        Check(color);
        Check(depth);
        Base::SetBackBufferColorDepthSurface(color, depth);
    }
    // Checks first and forgets the address afterwards: the other way round, each proper deletion
    // would count as foreign. A second deletion of the same address does count, unless a new
    // buffer has been made there since.
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        Check(buffer);
        m_Own.erase(buffer);
        m_Deleted.insert(buffer);
        Base::DeleteBuffer(buffer);
    }

    // Not reset between clients, so one stray object makes the later checks in the same test fail
    // as well. In the threaded mode, read it after FinishRendering, when the render thread has
    // caught up.
    int m_Foreign = 0;
    // Addresses of deleted buffers, kept so that a test can ask later whether a certain buffer was
    // among them.
    std::set<const void*> m_Deleted;

private:
    void Check(const void* object)
    {
        if (object != nullptr && m_Own.count(object) == 0 && object != &m_ContextColor && object != &m_ContextDepth)
            ++m_Foreign;
    }
    std::set<const void*> m_Own;
};

class ThreadedResourceTest : public testing::Test
{
protected:
    // The client goes first, while the device it uses is still alive. The globals are then put
    // back: no real device, and the test's own thread as the device's thread.
    void TearDown() override
    {
        DestroyGfxDeviceClient(m_Client);
        SetRealGfxDevice(nullptr);
        SetRealGfxDeviceThreadID(pthread_self());
    }
    // Replaces the client of the previous round, so a reference from an earlier call is dead after
    // this one. On the first call m_Client is still null. Calls the device received while the
    // client started are cleared, so that a test sees just its own.
    GfxDeviceClient& MakeClient(GfxThreadingMode mode)
    {
        DestroyGfxDeviceClient(m_Client);
        m_Client = CreateGfxDeviceClient(mode, 0, &HandOver, &m_Device, nullptr);
        EXPECT_NE(nullptr, m_Client);
        m_Device.ClearCalls();
        return *m_Client;
    }

    // A member of the fixture, so it outlives the clients: TearDown destroys the last of them
    // before the members go.
    OwningDevice m_Device;
    GfxDeviceClient* m_Client = nullptr;
};

// Runs making, using and destroying on the real device first and takes its calls as the reference.
// It then repeats the three steps through a client in four set-ups: two modes, each with and
// without a display list.
TEST_F(ThreadedResourceTest, BuffersAndSurfacesGiveTheSameRealCallsDirectInEveryModeAndFromAKeptList)
{
    int context = 0;
    m_Device.SetActiveContext(&context); // the device has back buffers to fall back on
    m_Device.m_ContextColor = RenderSurfaceBase{};
    m_Device.m_ContextColor.colorSurface = m_Device.m_ContextColor.backBuffer = 1;
    m_Device.m_ContextDepth = RenderSurfaceBase{};
    m_Device.m_ContextDepth.backBuffer = 1;
    m_Device.ClearCalls();
    Resources direct = MakeResources(m_Device);
    const std::vector<std::string> made = m_Device.CallNames(kResourceCalls);
    m_Device.ClearCalls();
    UseResources(m_Device, direct);
    const std::vector<std::string> used = m_Device.DeviceCalls();
    m_Device.ClearCalls();
    DestroyResources(m_Device, direct);
    const std::vector<std::string> destroyed = m_Device.CallNames(kResourceCalls);
    ASSERT_EQ(6u, made.size());
    ASSERT_GE(used.size(), 10u);
    EXPECT_EQ("SetRenderTargetsImpl({color64x32 depth depth64x32 mip 0})", used[0]);
    // Two platform destructions, two deallocations and two buffer deletions.
    ASSERT_EQ(6u, destroyed.size());

    ShaderPropertySheet properties;
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
        for (bool list : {false, true})
        {
            GfxDeviceClient& client = MakeClient(mode);
            Resources r = MakeResources(client);
            // The client's own objects, at once.
            ASSERT_NE(nullptr, r.vertices);
            // Read before FinishRendering on purpose: the description must be in the client's
            // object without a wait for the render thread.
            EXPECT_EQ(48u, r.vertices->GetDesc().size);
            ASSERT_NE(nullptr, r.color.object);
            EXPECT_EQ(64, r.color.object->width);
            // In the threaded mode the real calls happen on another thread, so the recorded calls
            // and the real objects are looked at after this wait.
            client.FinishRendering();
            EXPECT_EQ(made, m_Device.CallNames(kResourceCalls)) << "mode " << mode;
            // Behind them, the real ones.
            EXPECT_NE(nullptr, RealBuffer(r.vertices));
            // The same address on both sides would mean that the client hands the real device's
            // objects to its caller.
            EXPECT_NE(r.vertices, RealBuffer(r.vertices));
            RenderSurfaceBase* real =
                static_cast<RenderSurfaceBase*>(client.GetNativeRenderSurfacePointer(r.color.object));
            ASSERT_NE(nullptr, real);
            EXPECT_NE(r.color.object, real);
            EXPECT_EQ(64, real->width);
            EXPECT_EQ(32, real->height);
            EXPECT_EQ(40u, real->textureID.m_ID);

            m_Device.ClearCalls();
            std::vector<std::string> expected = used;
            if (list)
            {
                ASSERT_TRUE(client.BeginRecording());
                UseResources(client, r);
                GfxDisplayList* recorded = nullptr;
                ASSERT_TRUE(client.EndRecording(&recorded, properties)) << "mode " << mode;
                ASSERT_NE(nullptr, recorded);
                // The commands already ran once while they were recorded, so calling the list runs
                // them a second time and the expected calls are the reference twice over.
                recorded->Call(properties);
                recorded->Release();
                expected.insert(expected.end(), used.begin(), used.end());
            }
            else
                UseResources(client, r);
            client.FinishRendering();
            // The client's wait reaches the real device as a call of its own, after the drawing.
            expected.push_back("FinishRendering()");
            EXPECT_EQ(expected, m_Device.DeviceCalls()) << "mode " << mode << " list " << list;

            m_Device.ClearCalls();
            DestroyResources(client, r);
            client.FinishRendering();
            EXPECT_EQ(destroyed, m_Device.CallNames(kResourceCalls)) << "mode " << mode;
            EXPECT_EQ(nullptr, r.color.object);
            // The call texts name a target by kind and size, which a client's record shares with
            // the real one, so a record passed on by mistake would show up here and not in the
            // lists compared above.
            EXPECT_EQ(0, m_Device.m_Foreign) << "mode " << mode << " list " << list;
        }
}

// Playing back a creation or a deletion would repeat it on objects that exist or are gone already.
// So EndRecording returns false and gives no list, while the recorded commands still run, once.
TEST_F(ThreadedResourceTest, ACreationOrDeletionInsideARecordingRunsOnceAndTheListIsNotKept)
{
    ShaderPropertySheet properties;
    GfxBufferDesc desc;
    desc.size = 16;
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        ASSERT_TRUE(client.BeginRecording());
        GfxBuffer* buffer = client.CreateBuffer(desc, nullptr, 0);
        RenderSurfaceHandle color = client.CreateRenderColorSurface(TextureID(50), 8, 8, 1, 1, kTexDim2D,
                                                                    RenderTextureFormat(0), SurfaceCreateFlags(0));
        GfxDisplayList* list = nullptr;
        EXPECT_FALSE(client.EndRecording(&list, properties)) << "mode " << mode;
        EXPECT_EQ(nullptr, list);
        // The creations ran although the list was refused, so the real objects are there after
        // this wait.
        client.FinishRendering();
        EXPECT_NE(nullptr, RealBuffer(buffer)) << "mode " << mode;
        EXPECT_NE(nullptr, client.GetNativeRenderSurfacePointer(color.object)) << "mode " << mode;

        // A second recording on the same client, which also shows that a refused one leaves it
        // able to record again.
        ASSERT_TRUE(client.BeginRecording());
        client.DeleteBuffer(buffer);
        client.DestroyRenderSurface(color);
        EXPECT_FALSE(client.EndRecording(&list, properties)) << "mode " << mode;
        client.FinishRendering();
        // MakeClient cleared the calls, so these counts are for this round alone: one real
        // deletion for the one asked for during the recording.
        EXPECT_EQ(1u, m_Device.CallNames({"DeleteBuffer"}).size()) << "mode " << mode;
        EXPECT_EQ(1u, m_Device.CallNames({"DeallocRenderSurface"}).size()) << "mode " << mode;
    }
}

// A device whose surfaces cannot be created.
class FailingSurfaceDevice : public RenderThreadRecordingDevice
{
public:
    // The base still records the call; its answer is dropped and a failure reported in its place.
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format) override
    {
        RenderThreadRecordingDevice::CreateColorRenderSurfacePlatform(surface, format);
        return false;
    }
};

// The caller has its handle before the render thread has tried the creation, so a failure cannot
// be told by a null handle. It shows as a flag in the client's record, and in the real one, once
// FinishRendering has returned.
TEST(ThreadedResources, AFailedSurfaceCreationShowsInTheRecordsFlagsOnceTheRenderThreadRanIt)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        // Lives for one round, so the client has to be destroyed at the end of that round, before
        // the device goes out of scope.
        FailingSurfaceDevice device;
        GfxDeviceClient* client = CreateGfxDeviceClient(mode, 0, &HandOver, &device, nullptr);
        ASSERT_NE(nullptr, client);
        RenderSurfaceHandle color = client->CreateRenderColorSurface(TextureID(60), 8, 8, 1, 1, kTexDim2D,
                                                                     RenderTextureFormat(0), SurfaceCreateFlags(0));
        ASSERT_NE(nullptr, color.object);
        client->FinishRendering();
        EXPECT_NE(0u, color.object->flags & kSurfaceCreateNotCreated) << "mode " << mode;
        const auto* real = static_cast<const RenderSurfaceBase*>(client->GetNativeRenderSurfacePointer(color.object));
        ASSERT_NE(nullptr, real);
        EXPECT_NE(0u, real->flags & kSurfaceCreateNotCreated) << "mode " << mode;
        // A surface whose creation failed still has a record on both sides, and is destroyed in
        // the same way as one that worked.
        client->DestroyRenderSurface(color);
        DestroyGfxDeviceClient(client);
    }
    // The same reset as in the fixture's TearDown, needed here because this test does not use the
    // fixture.
    SetRealGfxDevice(nullptr);
    SetRealGfxDeviceThreadID(pthread_self());
}

TEST_F(ThreadedResourceTest, BufferWritesAndReadsReachTheRealBufferAndBuffersLeftBehindGoWithTheClient)
{
    GfxBufferDesc desc;
    desc.size = 8;
    desc.target = kGfxBufferTargetVertex;
    const uint8_t initial[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        GfxBuffer* buffer = client.CreateBuffer(desc, initial, 0);
        // Gives the caller memory to write to; EndBufferWrite then says that 1 byte was written.
        // The first byte goes from 1 to 0xEE and the other seven must keep their initial values.
        uint8_t* bytes = static_cast<uint8_t*>(client.BeginBufferWrite(buffer, 0, 0));
        ASSERT_NE(nullptr, bytes);
        bytes[0] = 0xEE;
        client.EndBufferWrite(buffer, 1);
        client.FinishRendering();
        // The real device's write pointer serves here to read what is stored. The test's thread
        // can call the device directly because FinishRendering has just waited for the stream to
        // be worked off.
        const uint8_t* stored = static_cast<const uint8_t*>(m_Device.BeginBufferWrite(RealBuffer(buffer), 0, 8));
        ASSERT_NE(nullptr, stored);
        EXPECT_EQ((std::vector<uint8_t>{0xEE, 2, 3, 4, 5, 6, 7, 8}), std::vector<uint8_t>(stored, stored + 8))
            << "mode " << mode;
        client.DeleteBuffer(buffer);
        // Not deleted by the caller: freed with the client (the sanitizer sees a leak otherwise).
        GfxBuffer* left = client.CreateBuffer(desc, nullptr, 0);
        client.FinishRendering();
        // Goes straight to the real device and past the client: the real buffer is freed here, and
        // the client's own object is left for the client's end.
        m_Device.DeleteBuffer(RealBuffer(left));
    }
}
// With native render passes the pass runs on the real device, on its real
// records and with its own sub-pass state; the client answers the active
// targets from the pass.
TEST_F(ThreadedResourceTest, ANativeRenderPassRunsOnTheRealDeviceWithItsRecordsAndTheClientAnswersItsTargets)
{
    // The caps are shared by the whole process, so the old value is kept and put back at the end.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool hadNative = caps.m_HasNativeRenderPass;
    caps.m_HasNativeRenderPass = true;
    // Runs the same pass on either device. The answers are compared with the handles in r, so the
    // client must name its own records where the real device names the real ones.
    auto runPass = [](GfxDevice& device, const Resources& r, std::vector<std::string>& seen)
    {
        RenderPassSetup pass;
        pass.attachments.resize(2);
        pass.attachments[0].surface = r.color;
        pass.attachments[1].surface = r.depth;
        // Indices point into pass.attachments: 0 is the colour surface and 1 the depth, which
        // leaves the sub-pass with one colour target.
        pass.depthAttachmentIndex = 1;
        pass.subPasses.resize(1);
        pass.subPasses[0].colorAttachments = {0};
        device.BeginRenderPass(pass);
        seen.push_back(std::to_string(device.GetActiveRenderTargetCount()));
        seen.push_back(device.GetActiveRenderColorSurface(0).object == r.color.object ? "color" : "other");
        // Slot 1 lies past the single colour target and must answer with an empty handle.
        seen.push_back(device.GetActiveRenderColorSurface(1).object == nullptr ? "none" : "other");
        seen.push_back(device.GetActiveRenderDepthSurface().object == r.depth.object ? "depth" : "other");
        device.Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        device.EndRenderPass();
    };
    // The queries are answered by the client itself.
    auto withoutQueries = [](std::vector<std::string> calls)
    {
        // Searching backwards from position 0 can match at the very start alone, so the test below
        // drops the calls whose text begins with GetActiveRender and keeps the rest in order.
        std::vector<std::string> kept;
        for (std::string& call : calls)
            if (call.rfind("GetActiveRender", 0) != 0)
                kept.push_back(std::move(call));
        return kept;
    };
    Resources direct = MakeResources(m_Device);
    m_Device.ClearCalls();
    std::vector<std::string> seen;
    runPass(m_Device, direct, seen);
    // Called directly, the real device records the queries between the calls of the pass. They
    // have to come out before this list can serve as the reference for a client.
    const std::vector<std::string> calls = withoutQueries(m_Device.DeviceCalls());
    DestroyResources(m_Device, direct);
    EXPECT_EQ((std::vector<std::string>{"1", "color", "none", "depth"}), seen);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("BeginRenderPassImpl({})", calls[0]);
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        Resources r = MakeResources(client);
        client.FinishRendering();
        // Drops the creation calls, so that the comparison starts at the pass.
        m_Device.ClearCalls();
        std::vector<std::string> clientSeen;
        runPass(client, r, clientSeen);
        client.FinishRendering();
        EXPECT_EQ(seen, clientSeen) << "mode " << mode;
        std::vector<std::string> expected = calls;
        expected.push_back("FinishRendering()");
        EXPECT_EQ(expected, withoutQueries(m_Device.DeviceCalls())) << "mode " << mode;
        // Outside the pass the client's own targets again.
        EXPECT_EQ(client.GetBackBufferColorSurface(), client.GetActiveRenderColorSurface(0).object);
        // The real device went through its own pass: it is outside it again.
        EXPECT_EQ(-1, m_Device.GetCurrentSubPass()) << "mode " << mode;
        DestroyResources(client, r);
        client.FinishRendering();
        EXPECT_EQ(0, m_Device.m_Foreign) << "mode " << mode;
    }
    caps.m_HasNativeRenderPass = hadNative;
}

// The default vertex buffers the client hands out stand for the real device's
// own: draws reach them, and neither deleting a stand-in (the base's growth of a
// buffer too small) nor the client's end deletes the real device's buffers.
TEST_F(ThreadedResourceTest, DefaultVertexBuffersStandForTheRealDevicesOwnWhichOnlyItDeletes)
{
    // Both flags are shared state that this test changes, the second one even in the middle of a
    // round, so their old values are kept and put back at the end.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool hadDefaults = caps.m_UsesDefaultVertexBuffers;
    const bool hadZeroStride = caps.m_HasZeroStrideVertexStreams;
    caps.m_UsesDefaultVertexBuffers = true;
    for (bool zeroStride : {true, false})
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
        {
            caps.m_HasZeroStrideVertexStreams = zeroStride;
            // The real defaults are made before the client, so they are there when it needs
            // something to stand for.
            m_Device.CreateDefaultVertexBuffers();
            // The addresses are kept to compare with what the client's buffers resolve to and,
            // once the client has ended, with the deleted ones.
            GfxBuffer* const realDefaults[2] = {
                m_Device.GetDefaultVertexBuffer(kGfxDefaultVertexBufferBlackWhite, 1).buffer,
                m_Device.GetDefaultVertexBuffer(kGfxDefaultVertexBufferNormalTangent, 1).buffer};
            ASSERT_NE(nullptr, realDefaults[0]);
            GfxDeviceClient& client = MakeClient(mode);
            // Asks for 100 vertices. With zero-stride streams one vertex read at stride 0 serves
            // them all; without them the buffer gets room for 128 vertices of 28 bytes, 3584 bytes
            // in total.
            VertexStreamSource stream = client.GetDefaultVertexBuffer(kGfxDefaultVertexBufferNormalTangent, 100);
            ASSERT_NE(nullptr, stream.buffer);
            if (zeroStride)
            {
                // The client's stand-in for the real one-vertex buffer.
                EXPECT_EQ(0u, stream.stride) << "mode " << mode;
                EXPECT_NE(realDefaults[1], stream.buffer);
                EXPECT_EQ(realDefaults[1]->GetDesc().size, stream.buffer->GetDesc().size);
                client.FinishRendering();
                EXPECT_EQ(realDefaults[1], RealBuffer(stream.buffer)) << "mode " << mode;
            }
            else
            {
                // No stand-ins: the base makes the client's own on first use.
                EXPECT_EQ(28u, stream.stride);
                EXPECT_EQ(128u * 28u, stream.buffer->GetDesc().size);
                client.FinishRendering();
                EXPECT_NE(nullptr, RealBuffer(stream.buffer));
                EXPECT_NE(realDefaults[1], RealBuffer(stream.buffer));
            }
            DrawBuffersRange range{};
            range.vertexCount = 3;
            range.instanceCount = 1;
            client.DrawBuffers(nullptr, 2, &stream, 1, &range, 1, nullptr, 1);
            // A stand-in too small for a device without zero-stride streams is
            // deleted and replaced by the base: only the stand-in goes.
            caps.m_HasZeroStrideVertexStreams = false;
            VertexStreamSource grown = client.GetDefaultVertexBuffer(kGfxDefaultVertexBufferBlackWhite, 100);
            EXPECT_EQ(128u * 16u, grown.buffer->GetDesc().size);
            client.FinishRendering();
            EXPECT_EQ(0, m_Device.m_Foreign) << "mode " << mode << " zero stride " << zeroStride;
            // Destroyed here and not in TearDown, so that the check below also covers what the
            // client deletes at its end. Clearing m_Client keeps TearDown or the next MakeClient
            // from destroying it twice.
            DestroyGfxDeviceClient(m_Client);
            m_Client = nullptr;
            // None of the real device's own buffers was deleted.
            for (GfxBuffer* real : realDefaults)
                EXPECT_EQ(0u, m_Device.m_Deleted.count(real)) << "mode " << mode << " zero stride " << zeroStride;
            // Back to this round's value, so the real device answers under the setting its buffers
            // were made with.
            caps.m_HasZeroStrideVertexStreams = zeroStride;
            EXPECT_EQ(realDefaults[0], m_Device.GetDefaultVertexBuffer(kGfxDefaultVertexBufferBlackWhite, 1).buffer);
            // Frees the real defaults, since the next round makes new ones.
            m_Device.CleanupSharedBuffers(); // the sanitizer sees a double delete otherwise
        }
    caps.m_HasZeroStrideVertexStreams = hadZeroStride;
    caps.m_UsesDefaultVertexBuffers = hadDefaults;
}

// The shell's back-buffer surfaces: the real device gets the real records, and
// the client's back-buffer records take their descriptions while they still
// stand for the real device's back buffer.
TEST_F(ThreadedResourceTest, SettingTheBackBufferSurfacesCopiesThemIntoTheClientsBackBufferRecords)
{
    int context = 0;
    m_Device.SetActiveContext(&context);
    m_Device.m_ContextColor = RenderSurfaceBase{};
    m_Device.m_ContextColor.colorSurface = m_Device.m_ContextColor.backBuffer = 1;
    m_Device.m_ContextDepth = RenderSurfaceBase{};
    m_Device.m_ContextDepth.backBuffer = 1;
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        Resources r = MakeResources(client);
        // The client's back-buffer records take size and texture id from these surfaces but keep
        // their own flags: the width of 64 and the id 40 arrive, while backBuffer stays 1 although
        // the colour surface passed in has 0.
        client.SetBackBufferColorDepthSurface(r.color.object, r.depth.object);
        RenderSurfaceBase* color = client.GetBackBufferColorSurface();
        RenderSurfaceBase* depth = client.GetBackBufferDepthSurface();
        EXPECT_EQ(64, int(color->width)) << "mode " << mode;
        EXPECT_EQ(32, int(color->height));
        EXPECT_EQ(40u, color->textureID.m_ID);
        EXPECT_EQ(1, int(color->backBuffer));
        EXPECT_EQ(1, int(color->colorSurface));
        EXPECT_EQ(41u, depth->textureID.m_ID);
        EXPECT_EQ(64, int(depth->width));
        EXPECT_EQ(1, int(depth->backBuffer));
        EXPECT_EQ(0, int(depth->colorSurface));
        // The copy goes one way: the surface passed in does not become a back buffer itself.
        EXPECT_EQ(0, int(r.color.object->backBuffer));
        client.FinishRendering();
        EXPECT_EQ(1u, m_Device.CallNames({"SetBackBufferColorDepthSurface"}).size()) << "mode " << mode;
        EXPECT_EQ(0, m_Device.m_Foreign) << "mode " << mode;
        // Behind them, still the real device's back buffer.
        EXPECT_EQ(&m_Device.m_ContextColor, client.GetNativeRenderSurfacePointer(color));
        EXPECT_EQ(&m_Device.m_ContextDepth, client.GetNativeRenderSurfacePointer(depth));
        // Binding the two records must still count as rendering to the back buffer, with the
        // copied 64 by 32 as the active size.
        GfxRenderTargetSetup back;
        back.color[0].object = color;
        back.colorCount = 1;
        back.depth.object = depth;
        client.SetRenderTargets(back);
        EXPECT_TRUE(client.IsRenderingToBackBuffer());
        EXPECT_EQ(64, client.GetActiveRenderSurfaceWidth()) << "mode " << mode;
        EXPECT_EQ(32, client.GetActiveRenderSurfaceHeight()) << "mode " << mode;
        DestroyResources(client, r);
        client.FinishRendering();
    }
}

TEST_F(ThreadedResourceTest, ADynamicallyScalableTargetReportsItsSizeAtTheCurrentScale)
{
    // One set of scale factors with the size expected from it. The flags go to both the colour and
    // the depth surface of the case.
    struct Case
    {
        uint32_t flags;
        float widthScale, heightScale;
        int width, height; // of a 100 by 60 target
    };
    // 0.333 of 100 is 33.3 and becomes 34, while 0.25 of 60 is exactly 15. Without the
    // dynamic-scale flag the factors have no effect.
    const Case cases[] = {{kSurfaceCreateDynamicScale, 0.5f, 0.5f, 50, 30},
                          {kSurfaceCreateDynamicScale, 0.333f, 0.25f, 34, 15}, // rounded up
                          {kSurfaceCreateDynamicScale, 1.0f, 1.0f, 100, 60},
                          {0, 0.5f, 0.5f, 100, 60}}; // not scalable
    // One manager is shared by both modes and the four cases, so the factors go back to 1 at the
    // end of each case and do not reach the next.
    ScalableBufferManager& scaling = *ScalableBufferManager::GetInstance();
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
        for (const Case& c : cases)
        {
            GfxDeviceClient& client = MakeClient(mode);
            GfxRenderTargetSetup setup;
            setup.color[0] = client.CreateRenderColorSurface(TextureID(70), 100, 60, 1, 1, kTexDim2D,
                                                             RenderTextureFormat(0), SurfaceCreateFlags(c.flags));
            setup.colorCount = 1;
            setup.depth = client.CreateRenderDepthSurface(TextureID(71), 100, 60, 1, 1, kTexDim2D,
                                                          DepthBufferFormat(2), SurfaceCreateFlags(c.flags));
            client.SetRenderTargets(setup);
            // Set after the targets are bound: the size must follow the scale at the time of the
            // query, and the client answers without a FinishRendering in between.
            scaling.SetScaleFactors(c.widthScale, c.heightScale);
            EXPECT_EQ(c.width, client.GetActiveRenderSurfaceWidth()) << "mode " << mode << " scale " << c.widthScale;
            EXPECT_EQ(c.height, client.GetActiveRenderSurfaceHeight()) << "mode " << mode << " scale " << c.heightScale;
            scaling.SetScaleFactors(1.0f, 1.0f);
            // The back buffer is bound before the two surfaces are destroyed, so the client is not
            // left with targets that are gone.
            GfxRenderTargetSetup back;
            back.color[0].object = client.GetBackBufferColorSurface();
            back.colorCount = 1;
            back.depth.object = client.GetBackBufferDepthSurface();
            client.SetRenderTargets(back);
            client.DestroyRenderSurface(setup.color[0]);
            client.DestroyRenderSurface(setup.depth);
            client.FinishRendering();
        }
}

TEST_F(ThreadedResourceTest, SurfaceRecordsLeftBehindGoWithTheClient)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        RenderSurfaceHandle kept = client.CreateRenderColorSurface(TextureID(80), 8, 8, 1, 1, kTexDim2D,
                                                                   RenderTextureFormat(0), SurfaceCreateFlags(0));
        // A bare record, allocated without a platform creation or a handle. It too has a real
        // record behind it, which is fetched below.
        RenderSurfaceBase* allocated = client.AllocRenderSurface(false);
        RenderSurfaceHandle gone = client.CreateRenderDepthSurface(TextureID(81), 8, 8, 1, 1, kTexDim2D,
                                                                   DepthBufferFormat(2), SurfaceCreateFlags(0));
        client.DestroyRenderSurface(gone); // freed once, where it was deallocated
        // The real records are looked up after this wait, when the render thread has made them.
        client.FinishRendering();
        auto* real = static_cast<RenderSurfaceBase*>(client.GetNativeRenderSurfacePointer(kept.object));
        ASSERT_NE(nullptr, real);
        // Both real records are freed by hand on the real device, as the client's end leaves them
        // alone. Their addresses are fetched through the client, so this has to happen before it
        // is destroyed.
        m_Device.DeallocRenderSurface(real);
        m_Device.DeallocRenderSurface(static_cast<RenderSurfaceBase*>(client.GetNativeRenderSurfacePointer(allocated)));
        // The two client records go with the client (the sanitizer sees a leak otherwise).
        DestroyGfxDeviceClient(m_Client);
        m_Client = nullptr;
        // The destroyed one and the two freed here: the real records stay the real device's.
        EXPECT_EQ(3u, m_Device.CallNames({"DeallocRenderSurface"}).size()) << "mode " << mode;
    }
}
} // namespace threaded_resource_tests
