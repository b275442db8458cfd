// The Metal device behind the threaded client: one device sequence recorded on
// this thread and replayed on the render thread (each command in an autorelease
// pool) gives the same call log and the same bytes as the device called directly.
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceFixture.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Math/Color.h"

namespace metal_test
{
namespace
{
// The callback through which the client obtains its device. It returns the one passed as the
// argument instead of making another, so the direct and the client runs end up on the same Metal
// device.
GfxDevice* HandOver(void* device)
{
    return static_cast<GfxDevice*>(device);
}

// What two runs can be compared by: the order of call kinds, the vertex counts of the draws, the
// load action of each encoder and the final pixels. Object addresses are left out because every
// run makes its own surfaces and buffer.
struct SequenceRecord
{
    std::vector<MTLCall::Kind> kinds;
    std::vector<uint32_t> vertexCounts;
    std::vector<MTLLoadAction> colorLoads;
    std::vector<uint8_t> pixels;
};
} // namespace

class MetalThreadedClientTest : public MetalDeviceTest
{
protected:
    // `device` is the Metal device itself or the client in front of it.
    SequenceRecord RunSequence(GfxDevice& device)
    {
        // Each run starts from an empty log, otherwise the second would also record the first
        // one's calls.
        MTLStandIn::ClearCallLog();
        // IDs come from the shared counter, so surfaces of successive runs never share one.
        // Relaxed order is enough because just uniqueness matters.
        const TextureID id(GfxDevice::ms_TextureIDGenerator.fetch_add(1, std::memory_order_relaxed));
        RenderSurfaceHandle color =
            device.CreateRenderColorSurface(id, 8, 4, 1, 1, kTexDim2D, kRTFormatDefault, SurfaceCreateFlags(0));
        const TextureID depthID(GfxDevice::ms_TextureIDGenerator.fetch_add(1, std::memory_order_relaxed));
        RenderSurfaceHandle depth = device.CreateRenderDepthSurface(
            depthID, 8, 4, 1, 1, kTexDim2D, kDepthFormatMin24bits_Stencil, SurfaceCreateFlags(0));
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.depth = depth;
        setup.colorCount = 1;
        device.BeginFrame();
        device.SetRenderTargets(setup);
        device.SetViewport(RectT<int>(0, 0, 8, 4));
        device.Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.5f, 1.0f, 1.0f), 1.0f, 0);

        // Programs are set where the device lives.
        const bool client = &device != m_Device.get();
        // Through the client, this thread must own the device while BindPrograms works on it, and
        // must give it back before further commands are issued. The two calls have to stay paired
        // around it.
        if (client)
            device.AcquireThreadOwnership();
        BindPrograms();
        if (client)
            device.ReleaseThreadOwnership();
        // Nine floats are three vertices of 12 bytes, matching the stride below. The two draws
        // count 3 and 6 vertices, so a lost or swapped draw shows in the record.
        const float triangle[9] = {};
        GfxBufferDesc desc;
        desc.size = sizeof(triangle);
        desc.target = kGfxBufferTargetVertex;
        GfxBuffer* vertices = device.CreateBuffer(desc, triangle, 0);
        VertexChannelsInfo info;
        info.channels[0] = ChannelInfo{0, 0, 0, 3};
        VertexDeclaration* decl = device.GetVertexDeclaration(info);
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = 12;
        DrawBuffersRange range;
        range.vertexCount = 3;
        device.DrawBuffers(nullptr, 2, &stream, 1, &range, 1, decl, 1);
        range.vertexCount = 6;
        device.DrawBuffers(nullptr, 2, &stream, 1, &range, 1, decl, 1);

        SequenceRecord run;
        // 8 x 4 pixels of four bytes, in rows of 32. The image points into this vector, so it must
        // not be resized before the readback is done.
        run.pixels.resize(8 * 4 * 4);
        ImageReference image(8, 4, 32, TextureFormat(14), run.pixels.data());
        EXPECT_TRUE(device.ReadbackImage(image, 0, 0, 8, 4, 0, 0));
        device.EndFrame();
        // Has to come before the log is read: with a render thread, commands may still be waiting
        // to be replayed, and the record would be cut short.
        device.FinishRendering();
        for (const MTLCall& call : MTLStandIn::CallLog())
        {
            run.kinds.push_back(call.kind);
            if (call.kind == MTLCall::kDraw)
                run.vertexCounts.push_back(call.vertexCount);
            if (call.kind == MTLCall::kRenderEncoder)
                run.colorLoads.push_back(call.pass.colorAttachments[0].loadAction);
        }
        // Cleanup follows the copy of the log, so it does not enter the record. The targets are
        // unbound before their surfaces are destroyed.
        device.DeleteBuffer(vertices);
        device.SetRenderTargets(GfxRenderTargetSetup());
        device.DestroyRenderSurface(color);
        device.DestroyRenderSurface(depth);
        device.FinishRendering();
        return run;
    }
};

// The direct run is the reference for both client modes.
TEST_F(MetalThreadedClientTest, ASequenceThroughTheClientGivesTheSameCallLogAndBytesAsDirect)
{
    GfxDeviceMetal& device = CreateDevice();
    const SequenceRecord direct = RunSequence(device);
    // Checks the reference by itself first; otherwise two equally empty runs would pass as equal.
    ASSERT_EQ(direct.vertexCounts, (std::vector<uint32_t>{3, 6}));
    ASSERT_FALSE(direct.colorLoads.empty());
    EXPECT_EQ(direct.colorLoads[0], MTLLoadActionClear);
    EXPECT_EQ(direct.pixels[0], 255); // BGRA: blue
    // Green 0.5 is 127.5 of 255 and is stored as 128.
    EXPECT_EQ(direct.pixels[1], 128);

    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient* client = CreateGfxDeviceClient(mode, 0, &HandOver, &device, nullptr);
        ASSERT_NE(client, nullptr);
        const SequenceRecord threaded = RunSequence(*client);
        EXPECT_EQ(threaded.kinds, direct.kinds) << "mode " << mode;
        EXPECT_EQ(threaded.vertexCounts, direct.vertexCounts) << "mode " << mode;
        EXPECT_EQ(threaded.colorLoads, direct.colorLoads) << "mode " << mode;
        EXPECT_EQ(threaded.pixels, direct.pixels) << "mode " << mode;
        DestroyGfxDeviceClient(client);
        // Names the Metal device as the real one again after the client is gone, so the next mode
        // starts as the first did.
        SetRealGfxDevice(&device);
    }
}
} // namespace metal_test
