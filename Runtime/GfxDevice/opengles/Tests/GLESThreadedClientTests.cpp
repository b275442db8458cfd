// The OpenGL ES device on Mesa behind the threaded client: the same frames,
// recorded on this thread and replayed on the render thread (whose EGL context
// the device's ownership calls move there), read back the same pixels as the
// device called directly.
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/PresenterGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gles_threaded_client_tests
{
// 32 by 16 pixels at four bytes each makes every full-frame read-back 2048 bytes. The frame count
// also bounds the pattern RunFrames draws: shades 0.25, 0.5 and 0.75, and scissor rectangles
// starting at x 0, 4 and 8, all inside the width.
constexpr int kWidth = 32;
constexpr int kHeight = 16;
constexpr int kFrames = 3;

// Both stages live in one string, each behind its own #ifdef and with its own #version line.
// Positions are used as clip coordinates unchanged, so the vertex data alone decides which pixels
// are covered, and _Color is the one input that varies between draws.
const char* const kColorProgram = "#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\n"
                                  "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
                                  "#ifdef FRAGMENT\n#version 300 es\nuniform vec4 _Color;\n"
                                  "layout(location = 0) out vec4 SV_Target0;\n"
                                  "void main() { SV_Target0 = _Color; }\n#endif\n";

// Counts presents instead of showing anything. The counter is atomic because a threaded client
// presents from the render thread while the test reads the count on its own thread; relaxed order
// is enough since no other data is published through it.
class CountingPresenter final : public PresenterGLES
{
public:
    void PresentFrame(const OrreryFrameStats*) override { presents.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int> presents{0};
};

// Callback for CreateGfxDeviceClient: the void pointer is the fixture's own device, which comes
// back as it is, so the client wraps a running device rather than creating one. The fixture's
// unique_ptr keeps owning it, and the tests go on using it after a client is destroyed.
GfxDevice* HandOver(void* device)
{
    return static_cast<GfxDevice*>(device);
}

Tintwork::FastPropertyName Name(const char* name)
{
    Tintwork::FastPropertyName id;
    id.Init(name);
    return id;
}

// Sets the colour program's shaders on the real device (owning it through the
// client when `device` is one: the device's own ownership calls would move its
// context away) and draws the triangle of two-float positions in `vertices`.
void DrawColorTriangle(GfxDevice& device, GfxDeviceGLES& gles, GpuProgram* program,
                       const CreateGpuProgramOutput& output, dynamic_array<uint8_t>& values, GfxBuffer* vertices,
                       VertexDeclaration* layout, const Vector4f& color)
{
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_Color"), color);
    // Comparing addresses tells the two uses apart: with the device called directly both
    // references name one object, and no ownership change is made.
    const bool client = &device != &gles;
    // The shaders go to the real device without passing through the command queue, so this thread
    // must hold the context while they are set. Ownership is given back before the draw, which is
    // recorded through `device` and replayed against the shaders left set here.
    if (client)
        device.AcquireThreadOwnership();
    SetTestShadersGLES(gles, program, output.m_Params, sheet, values);
    if (client)
        device.ReleaseThreadOwnership();
    VertexStreamSource stream;
    stream.buffer = vertices;
    // Two floats of four bytes per vertex, matching the two-component layouts the callers build.
    stream.stride = 8;
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    range.instanceCount = 1;
    // No index buffer is passed, so the three vertices are taken in order from the single stream.
    device.DrawBuffers(nullptr, 2, &stream, 1, &range, 1, layout, ShaderChannelMask(output.m_ShaderChannels));
}

class GLESThreadedClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, kWidth, kHeight));
        m_Device->SetPresenter(&m_Presenter);
    }
    // The order matters: the client goes first, which returns the device to this thread, and only
    // then can the program be deleted where its context is current. The presenter is detached
    // before the device is torn down. m_Client is already null here in tests that destroyed their
    // last client themselves.
    void TearDown() override
    {
        DestroyGfxDeviceClient(m_Client);
        m_Client = nullptr;
        m_Program.reset();
        m_Device->SetPresenter(nullptr);
        EndMesaGLESTest(m_Device);
    }

    // Makes m_Program (and m_Output) from GLSL source through `device`.
    void CreateProgram(GfxDevice& device, const char* source)
    {
        GfxProgramBlob blob;
        // The blob holds exactly the characters of the source, without a terminating zero.
        blob.resize_initialized(std::strlen(source));
        std::memcpy(blob.data(), source, blob.size());
        m_Output = std::make_unique<CreateGpuProgramOutput>();
        // The new program is created first, then reset destroys any program held before, on the
        // calling thread. A caller about to switch to a client therefore empties m_Program
        // beforehand, while this thread still owns the context. m_Output belongs to the newest
        // program and is replaced along with it.
        m_Program.reset(device.CreateGpuProgram(kShaderGpuProgramGLES3, blob, *m_Output));
    }

    // `device` is the device itself or the client in front of it; shaders are set
    // on the device directly (the client hands it over for that).
    std::vector<std::vector<uint8_t>> RunFrames(GfxDevice& device)
    {
        // Checks in here are EXPECTs because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns the frames.
        std::vector<std::vector<uint8_t>> frames;
        CreateProgram(device, kColorProgram);
        EXPECT_NE(nullptr, m_Program);
        // Corners at lower left, lower right and upper left: the triangle covers the half of the
        // screen below the diagonal, leaving the clear colour visible in the other half.
        const float triangle[6] = {-1, -1, 1, -1, -1, 1};
        GfxBufferDesc desc;
        desc.size = sizeof(triangle);
        desc.target = kGfxBufferTargetVertex;
        GfxBuffer* vertices = device.CreateBuffer(desc, triangle, 0);
        VertexChannelsInfo info;
        info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
        VertexDeclaration* layout = device.GetVertexDeclaration(info);
        EXPECT_NE(nullptr, layout);

        for (int frame = 0; frame < kFrames; ++frame)
        {
            // Feeds both the clear colour and the triangle's green, so a frame replayed with
            // another frame's values gives different pixels. Frame 0 clears to (0.25, 0, 0.75) and
            // draws (1, 0.25, 0.5).
            const float shade = 0.25f * float(frame + 1);
            device.BeginFrame();
            device.SetViewport(RectT<int>(0, 0, kWidth, kHeight));
            device.Clear(kGfxClearAll, ColorRGBAf(shade, 0.0f, 1.0f - shade, 1.0f), 1.0f, 0);
            device.SetScissorRect(RectT<int>(frame * 4, 2, 8, 6));
            device.Clear(kGfxClearColor, ColorRGBAf(0.0f, 1.0f, shade, 1.0f), 1.0f, 0);
            // Left enabled, the scissor would cut the triangle down to 8 by 6 pixels and limit the
            // next frame's full clear as well.
            device.DisableScissor();

            DrawColorTriangle(device, *m_Device, m_Program.get(), *m_Output, m_Values, vertices, layout,
                              Vector4f(1.0f, shade, 0.5f, 1.0f));

            // A fence passed across the threads, then the read-back of the frame.
            const uint32_t fence = device.InsertCPUFence();
            device.WaitOnCPUFence(fence);
            std::vector<uint8_t> pixels(kWidth * kHeight * 4);
            // The read-back comes before EndFrame and PresentFrame, while the back buffer still
            // holds this frame; its contents are not guaranteed after a swap.
            EXPECT_TRUE(device.CaptureScreenshot(0, 0, kWidth, kHeight, pixels.data()));
            frames.push_back(std::move(pixels));
            device.EndFrame();
            device.PresentFrame();
        }
        // Drains the queued frames before the buffer they draw from is deleted. The second call
        // does the same for the deletion, so nothing of this run is pending when the caller
        // compares pixels and presents.
        device.FinishRendering();
        device.DeleteBuffer(vertices);
        device.FinishRendering();
        return frames;
    }

    std::unique_ptr<GfxDeviceGLES> m_Device;
    std::unique_ptr<CreateGpuProgramOutput> m_Output;
    std::unique_ptr<GpuProgram> m_Program;
    dynamic_array<uint8_t> m_Values;
    CountingPresenter m_Presenter;
    GfxDeviceClient* m_Client = nullptr;
};

TEST_F(GLESThreadedClientTest, FramesThroughTheClientReadBackTheSamePixelsAsDirect)
{
    const std::vector<std::vector<uint8_t>> direct = RunFrames(*m_Device);
    ASSERT_EQ(size_t(kFrames), direct.size());
    // The frames differ from one another, and the draw covered the lower left corner.
    EXPECT_NE(direct[0], direct[1]);
    // The first byte is the red of the lower left pixel. The clear has no red, so 255 can only
    // come from the triangle; without this check two equally empty runs would compare equal.
    EXPECT_EQ(255, direct[0][0]);
    // Done while no client exists and the context is still on this thread; otherwise the next
    // RunFrames would destroy this program from inside CreateProgram, after the device had been
    // handed over.
    m_Program.reset();

    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        m_Client = CreateGfxDeviceClient(mode, 0, &HandOver, m_Device.get(), nullptr);
        ASSERT_NE(nullptr, m_Client);
        // The counter runs on through the whole test, so each mode is judged by the difference
        // from its own starting value.
        const int presentsBefore = m_Presenter.presents.load(std::memory_order_relaxed);
        const std::vector<std::vector<uint8_t>> threaded = RunFrames(*m_Client);
        ASSERT_EQ(direct.size(), threaded.size());
        for (int frame = 0; frame < kFrames; ++frame)
            EXPECT_EQ(direct[frame], threaded[frame]) << "mode " << mode << " frame " << frame;
        EXPECT_EQ(kFrames, m_Presenter.presents.load(std::memory_order_relaxed) - presentsBefore);
        // The worker is asked only in threaded mode. Its client is new in this pass, so three
        // presented frames put its presented frame at 3.
        if (mode == kGfxThreadingModeThreaded)
        {
            EXPECT_EQ(kFrames, m_Client->GetWorker()->GetPresentedFrame());
        }
        // Programs are destroyed where the device lives.
        m_Client->AcquireThreadOwnership();
        m_Program.reset();
        m_Client->ReleaseThreadOwnership();
        DestroyGfxDeviceClient(m_Client);
        m_Client = nullptr;
        // The device is this thread's again and still draws.
        EXPECT_TRUE(IsRealGfxDeviceThread());
        // White differs from every colour the frames use, so the pixel proves that this clear ran
        // and not that an old frame survived.
        m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        EXPECT_EQ((std::array<uint8_t, 4>{255, 255, 255, 255}), ScreenPixelGLES(*m_Device, 1, 1));
    }
}

// A multisampled target with depth, drawn with a buffer updated after its
// creation, resolved into a texture target and read back; every buffer and
// surface made through `device`.
std::vector<uint8_t> DrawIntoTarget(GfxDevice& device, GfxDeviceGLES& gles, GpuProgram* program,
                                    const CreateGpuProgramOutput& output, dynamic_array<uint8_t>& values)
{
    constexpr int kSize = 16;
    // Colour and depth both take four samples, since attachments of one framebuffer must agree on
    // the sample count. The third surface has one sample and receives the resolve.
    RenderSurfaceHandle msaa =
        device.CreateRenderColorSurface(device.CreateTextureID(), kSize, kSize, 4, 1, kTexDim2D, kRTFormatDefault, 0);
    RenderSurfaceHandle depth =
        device.CreateRenderDepthSurface(TextureID(), kSize, kSize, 4, 1, kTexDim2D, kDepthFormatMin24bits_Stencil, 0);
    RenderSurfaceHandle resolved =
        device.CreateRenderColorSurface(device.CreateTextureID(), kSize, kSize, 1, 1, kTexDim2D, kRTFormatDefault, 0);
    EXPECT_NE(nullptr, msaa.object);
    // All three vertices at the origin make a triangle without area. If UpdateBuffer were lost or
    // replayed after the draw, no green would appear, so the result depends on the update and its
    // order.
    const float placeholder[6] = {};
    const float triangle[6] = {-1, -1, 1, -1, -1, 1};
    GfxBufferDesc desc;
    desc.size = sizeof(triangle);
    desc.target = kGfxBufferTargetVertex;
    desc.mode = kGfxBufferModeDynamic;
    GfxBuffer* vertices = device.CreateBuffer(desc, placeholder, 0);
    device.UpdateBuffer(vertices, triangle, 0);
    VertexChannelsInfo info;
    info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
    VertexDeclaration* layout = device.GetVertexDeclaration(info);

    GfxRenderTargetSetup setup;
    setup.color[0] = msaa;
    setup.colorCount = 1;
    setup.depth = depth;
    device.SetRenderTargets(setup);
    device.SetViewport(RectT<int>(0, 0, kSize, kSize));
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    DrawColorTriangle(device, gles, program, output, values, vertices, layout, Vector4f(0, 1, 0, 1));
    // OpenGL ES cannot read pixels straight from a multisampled framebuffer, so the samples are
    // resolved into a plain surface and that one is bound for the capture.
    device.ResolveColorSurface(msaa, resolved);
    setup.color[0] = resolved;
    // The four-sample depth surface cannot stay attached beside a single-sample colour surface,
    // and the read-back needs no depth.
    setup.depth = RenderSurfaceHandle();
    device.SetRenderTargets(setup);
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    EXPECT_TRUE(device.CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));

    // The back buffer is bound again before the surfaces are destroyed, so none of them is still
    // the current target when it goes.
    GfxRenderTargetSetup back;
    back.color[0].object = device.GetBackBufferColorSurface();
    back.colorCount = 1;
    back.depth.object = device.GetBackBufferDepthSurface();
    device.SetRenderTargets(back);
    for (RenderSurfaceHandle* surface : {&msaa, &depth, &resolved})
        device.DestroyRenderSurface(*surface);
    device.DeleteBuffer(vertices);
    device.FinishRendering();
    return pixels;
}

TEST_F(GLESThreadedClientTest, TargetsAndBuffersMadeThroughTheClientReadBackTheSamePixelsAsDirect)
{
    // One program, made directly on the device, serves the direct run and both clients. It is
    // never replaced between runs, and TearDown deletes it after the last client is gone, so this
    // test needs no ownership calls for it.
    CreateProgram(*m_Device, kColorProgram);
    ASSERT_NE(nullptr, m_Program);
    const std::vector<uint8_t> direct = DrawIntoTarget(*m_Device, *m_Device, m_Program.get(), *m_Output, m_Values);
    // The triangle (green) covers the lower left, the clear (blue) the upper right.
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), std::vector<uint8_t>(direct.begin(), direct.begin() + 4));
    // Rows run from bottom to top, so the first four bytes are the lower left pixel and the last
    // four the upper right one.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), std::vector<uint8_t>(direct.end() - 4, direct.end()));
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        m_Client = CreateGfxDeviceClient(mode, 0, &HandOver, m_Device.get(), nullptr);
        ASSERT_NE(nullptr, m_Client);
        EXPECT_EQ(direct, DrawIntoTarget(*m_Client, *m_Device, m_Program.get(), *m_Output, m_Values))
            << "mode " << mode;
        DestroyGfxDeviceClient(m_Client);
        m_Client = nullptr;
    }
}

// Dynamic-VBO chunks written on this thread reach the render thread's dynamic
// VBO and draw the same pixels.
TEST_F(GLESThreadedClientTest, DynamicChunksThroughTheClientDrawTheSamePixelsAsDirect)
{
    const char* const kVertexColorProgram =
        "#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\nin lowp vec4 in_COLOR0;\n"
        "out lowp vec4 color;\n"
        "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); color = in_COLOR0; }\n#endif\n"
        "#ifdef FRAGMENT\n#version 300 es\nin lowp vec4 color;\nlayout(location = 0) out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = color; }\n#endif\n";
    CreateProgram(*m_Device, kVertexColorProgram);
    ASSERT_NE(nullptr, m_Program);
    const ShaderChannelMask channels = ShaderChannelMask(m_Output->m_ShaderChannels);
    // Stays empty: this program takes its colour from the vertices and has no uniforms to fill.
    ShaderPropertySheet sheet;
    // An ASSERT inside the lambda leaves only the lambda, not the test; the pixel comparisons
    // after the call still run.
    auto drawFrame = [&](GfxDevice& device, bool client)
    {
        device.SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        if (client)
            device.AcquireThreadOwnership();
        SetTestShadersGLES(*m_Device, m_Program.get(), m_Output->m_Params, sheet, m_Values);
        if (client)
            device.ReleaseThreadOwnership();
        // The corner triangles through `device`'s own dynamic VBO.
        struct VertexPC
        {
            float x, y;
            uint8_t rgba[4];
        };
        VertexChannelsInfo info;
        info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
        // The colour starts at byte 8, after the two floats of VertexPC, which makes a vertex 12
        // bytes.
        info.channels[kShaderChannelColor] = {0, 8, kVertexFormatColor, 4};
        VertexDeclaration* layout = device.GetVertexDeclaration(info);
        // A red triangle in the lower left corner and a green one in the upper right, each
        // reaching to the middle of its two edges. They do not overlap, so a chunk that is lost or
        // overwritten by the other shows up in the comparison.
        const VertexPC chunks[2][3] = {
            {{-1, -1, {255, 0, 0, 255}}, {0, -1, {255, 0, 0, 255}}, {-1, 0, {255, 0, 0, 255}}},
            {{1, 1, {0, 255, 0, 255}}, {0, 1, {0, 255, 0, 255}}, {1, 0, {0, 255, 0, 255}}}};
        const uint16_t indices[3] = {0, 1, 2};
        DynamicVBO& vbo = device.GetDynamicVBO();
        // Binding by reference keeps the array type, so sizeof(vertices) below is the full 36
        // bytes of three vertices and not the size of a pointer.
        for (const auto& vertices : chunks)
        {
            DynamicVBOChunkHandle chunk;
            // The chunk's pointers are for writing between GetChunk and ReleaseChunk. The release
            // states how many vertices and indices were really written, here the full three of
            // each, and the draw comes after it.
            ASSERT_TRUE(vbo.GetChunk(sizeof(VertexPC), 3, 3, kPrimitiveTriangles, &chunk));
            std::memcpy(chunk.vbPtr, vertices, sizeof(vertices));
            std::memcpy(chunk.ibPtr, indices, sizeof(indices));
            vbo.ReleaseChunk(chunk, 3, 3);
            vbo.DrawChunk(chunk, channels, channels, layout, nullptr, 0);
        }
    };
    std::vector<uint8_t> direct(kWidth * kHeight * 4);
    drawFrame(*m_Device, false);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kWidth, kHeight, direct.data()));
    // Checks the reference image itself: (1, 1) lies inside the red corner, so the later
    // comparison is not between two bare clears.
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), ScreenPixelGLES(*m_Device, 1, 1));

    m_Client = CreateGfxDeviceClient(kGfxThreadingModeThreaded, 0, &HandOver, m_Device.get(), nullptr);
    ASSERT_NE(nullptr, m_Client);
    drawFrame(*m_Client, true);
    std::vector<uint8_t> threaded(kWidth * kHeight * 4);
    ASSERT_TRUE(m_Client->CaptureScreenshot(0, 0, kWidth, kHeight, threaded.data()));
    EXPECT_EQ(direct, threaded);
    // The program is deleted while the client still exists, hence under ownership. The client
    // itself is left to TearDown, which then finds m_Program empty.
    m_Client->AcquireThreadOwnership();
    m_Program.reset();
    m_Client->ReleaseThreadOwnership();
}
// Skinning by transform feedback through the client: its pose buffer is the
// client's, and the render thread makes and fills the real one and skins the
// vertices as the device called directly does.
TEST_F(GLESThreadedClientTest, GPUSkinningThroughTheClientWritesTheSameVerticesAsDirect)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are shared by the whole process and reached by reference, so the old value
    // is kept here and written back by the test's last statement.
    const bool savedSkinning = caps.m_HasGPUSkinning;
    caps.m_HasGPUSkinning = true;
    ASSERT_TRUE(TransformFeedbackSkinning::IsSupported(*m_Device));
    // Each run moves its bones further along z: no run can pass on a pose left by another.
    auto skin = [&](GfxDevice& device, float z)
    {
        // Two positions, each on a bone of its own that moves it.
        const float positions[6] = {1, 0, 0, 0, 2, 0};
        // One bone index per vertex and no weights: each vertex follows its bone fully.
        const int32_t bones[2] = {0, 1};
        GfxBufferDesc desc;
        desc.target = kGfxBufferTargetVertex;
        desc.size = sizeof(positions);
        GfxBuffer* source = device.CreateBuffer(desc, positions, 0);
        desc.size = sizeof(bones);
        GfxBuffer* weights = device.CreateBuffer(desc, bones, 0);
        desc.size = sizeof(positions);
        desc.mode = kGfxBufferModeDynamic;
        // Created without data; the skinning pass is what fills it.
        GfxBuffer* destination = device.CreateBuffer(desc, nullptr, 0);
        GPUSkinPoseBuffer* pose = device.CreateGPUSkinPoseBuffer();
        EXPECT_NE(nullptr, pose);
        SkinMeshInfo* info = SkinMeshInfo::Allocate(2, 0);
        info->boneCount = 2;
        const float moves[2][3] = {{1, 2, z}, {-1, 0, 2 * z}};
        for (int b = 0; b < 2; ++b)
        {
            Matrix4x4f& m = info->cachedPose[b];
            std::memset(m.m_Data, 0, sizeof(m.m_Data));
            // An identity matrix with the move in elements 12 to 14, the translation column of a
            // column-major matrix, so skinning amounts to adding the move to the position.
            m.m_Data[0] = m.m_Data[5] = m.m_Data[10] = m.m_Data[15] = 1.0f;
            m.m_Data[12] = moves[b][0];
            m.m_Data[13] = moves[b][1];
            m.m_Data[14] = moves[b][2];
        }
        device.UpdateSkinPoseBuffer(pose, info); // the device takes the record
        VertexStreamSource stream;
        stream.buffer = source;
        stream.stride = 12;
        // The channel mask names the position alone, so the output is three floats per vertex, the
        // same 24 bytes as the source.
        device.SkinOnGPU(stream, weights, pose, destination, 2, 1, 1u << kShaderChannelVertex, true);
        // The skinning must have run on the render thread before this thread takes the device and
        // maps the result.
        device.FinishRendering();
        // Read on this thread, which owns the device for it (the device's own
        // ownership calls would move its context away).
        const bool client = &device != m_Device.get();
        if (client)
            device.AcquireThreadOwnership();
        // Zeros stay in place if mapping fails, and the comparison then fails, since every
        // expected result has non-zero values.
        std::vector<float> skinned(6, 0.0f);
        // Behind the client's buffer is the device's own.
        BufferGLES* gles = static_cast<BufferGLES*>(client ? RealBuffer(destination) : destination);
        if (const void* mapped = gles->m_DataBuffer->Map(0, sizeof(positions), GL_MAP_READ_BIT))
        {
            std::memcpy(skinned.data(), mapped, sizeof(positions));
            gles->m_DataBuffer->Unmap(m_Device->GetBufferPool());
        }
        if (client)
            device.ReleaseThreadOwnership();
        // Deletion goes back through `device`, after ownership is released, because these objects
        // belong to whichever device or client created them.
        device.DeleteGPUSkinPoseBuffer(pose);
        for (GfxBuffer* buffer : {source, weights, destination})
            device.DeleteBuffer(buffer);
        device.FinishRendering();
        return skinned;
    };
    // Vertex (1, 0, 0) plus (1, 2, 3) gives (2, 2, 3), and (0, 2, 0) plus (-1, 0, 6) gives (-1, 2,
    // 6). Small whole numbers are exact in floats, so plain equality works.
    EXPECT_EQ((std::vector<float>{2, 2, 3, -1, 2, 6}), skin(*m_Device, 3));
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        m_Client = CreateGfxDeviceClient(mode, 0, &HandOver, m_Device.get(), nullptr);
        ASSERT_NE(nullptr, m_Client);
        // The mode's enum value shifts z, so the two clients expect different vertices from each
        // other.
        const float z = 4.0f + float(mode);
        EXPECT_EQ((std::vector<float>{2, 2, z, -1, 2, 2 * z}), skin(*m_Client, z)) << "mode " << mode;
        DestroyGfxDeviceClient(m_Client);
        m_Client = nullptr;
    }
    caps.m_HasGPUSkinning = savedSkinning;
}
} // namespace gles_threaded_client_tests
