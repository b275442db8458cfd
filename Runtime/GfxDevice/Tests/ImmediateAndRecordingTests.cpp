/*
 * Runs immediate-mode drawing and one scripted frame against a device that logs its calls, then
 * checks what reached the draws. Vertices sent between ImmediateBegin and ImmediateEnd are
 * gathered into vertex buffer chunks and come out through DrawBuffers, where the counting device
 * keeps the draw ranges, the first stream and the statistics. The tests read vertices back through
 * that stored range and stream. The last test sends state, shader values, dynamic geometry and
 * quads through one device, so the order of the log matters as much as its entries.
 */
#include "Runtime/GfxDevice/DrawImmediate.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Draws what the dynamic VBO hands over and counts what the draws carried.
class CountingDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::DrawBuffers;
    // Each range counts as one call and each DrawBuffers as one batch, so a draw with three ranges
    // adds three calls and one batch.
    void DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* decl,
                     ShaderChannelMask channels) override
    {
        // The base class runs first so that the call still lands in the log that CallNames reads.
        RecordingGfxDevice::DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, decl,
                                        channels);
        for (int i = 0; i < rangeCount; ++i)
        {
            m_Ranges.push_back(ranges[i]);
            m_Stats.GetDraw().calls++;
            m_Stats.GetDraw().vertices += ranges[i].vertexCount;
        }
        m_Stats.GetDraw().batches++;
        // Only stream 0 is kept, and a draw without streams leaves the previous one in place.
        if (streamCount > 0)
            m_LastStream = streams[0];
    }
    // Reads back one vertex of a drawn range. The stream comes from the latest draw, so ranges of
    // an earlier draw resolve properly only if they shared its buffer and stride.
    const float* Vertex(const DrawBuffersRange& range, uint32_t index)
    {
        const size_t offset = size_t(range.firstVertex + index) * m_LastStream.stride;
        // The write pointer is used for reading, which relies on this device exposing the buffer's
        // existing bytes.
        return static_cast<const float*>(BeginBufferWrite(m_LastStream.buffer, offset, m_LastStream.stride));
    }

    std::vector<DrawBuffersRange> m_Ranges;
    VertexStreamSource m_LastStream;
};

TEST(DrawImmediateTest, ATriangleDrawsWithTheDefaultColour)
{
    CountingDevice device;
    device.SetShaderActiveForTests(true);
    device.ImmediateColor(0, 1, 0, 1); // overwritten by Begin's reset
    device.ImmediateBegin(kPrimitiveTriangles, 0xFFFFFFFFu);
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateVertex(1, 0, 0);
    device.ImmediateVertex(0, 1, 0);
    device.ImmediateEnd();
    ASSERT_EQ(1u, device.m_Ranges.size());
    EXPECT_EQ(3u, device.m_Ranges[0].vertexCount);
    EXPECT_EQ(88u, device.m_LastStream.stride);
    // Vertex 1 is the one with x = 1, so a zeroed or misplaced read would show. Its colour starts
    // at float 6, and all four components must be 1; the green set before Begin would fail on red.
    const float* v = device.Vertex(device.m_Ranges[0], 1);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(1.0f, v[0]);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(1.0f, v[6 + c]);
}

TEST(DrawImmediateTest, ALongStripContinuesAcrossChunks)
{
    CountingDevice device;
    device.SetShaderActiveForTests(true);
    device.ImmediateBegin(kPrimitiveTriangleStrip, 0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i)
        device.ImmediateVertex(float(i), 0, 0);
    device.ImmediateEnd();
    // The first chunk takes 768 vertices. The other 232 follow in a second chunk behind two
    // repeated ones, 234 in all, because a strip needs its last two vertices to form the next
    // triangle.
    ASSERT_EQ(2u, device.m_Ranges.size());
    EXPECT_EQ(768u, device.m_Ranges[0].vertexCount);
    EXPECT_EQ(234u, device.m_Ranges[1].vertexCount);
    // The second chunk starts with vertices 766 and 767 (the 767th and 768th).
    EXPECT_EQ(766.0f, device.Vertex(device.m_Ranges[1], 0)[0]);
    EXPECT_EQ(767.0f, device.Vertex(device.m_Ranges[1], 1)[0]);
    EXPECT_EQ(768.0f, device.Vertex(device.m_Ranges[1], 2)[0]);
}

TEST(DrawImmediateTest, CountsAndErrors)
{
    CountingDevice device;
    device.SetShaderActiveForTests(true);
    device.ImmediateBegin(kPrimitiveLines, 0xFFFFFFFFu);
    for (int i = 0; i < 5; ++i)
        device.ImmediateVertex(0, 0, 0);
    device.ImmediateTexCoord(5, 1, 1, 1); // ignored
    device.ImmediateEnd();
    ASSERT_EQ(1u, device.m_Ranges.size());

    // Without an active shader End reports the error and drops the vertices, so the range count
    // stays at 1.
    device.SetShaderActiveForTests(false);
    LogCapture log;
    device.ImmediateBegin(kPrimitiveTriangles, 0xFFFFFFFFu);
    for (int i = 0; i < 3; ++i)
        device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    EXPECT_EQ(1u, log.CountContaining("GL.End requires material.SetPass before!"));
    EXPECT_EQ(1u, device.m_Ranges.size());

    // Going to DrawImmediate directly allows the flag that lifts the shader requirement, so the
    // same three vertices are now drawn.
    DrawImmediate& immediate = *device.GetDrawImmediate();
    immediate.Begin(kPrimitiveTriangles, 1, DrawImmediate::kDrawWithoutVertexProgram);
    for (int i = 0; i < 3; ++i)
        immediate.Vertex(0, 0, 0);
    immediate.End();
    EXPECT_EQ(2u, device.m_Ranges.size());

    // A strip of one vertex has no triangle to draw.
    device.SetShaderActiveForTests(true);
    device.ImmediateBegin(kPrimitiveTriangleStrip, 0xFFFFFFFFu);
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    EXPECT_EQ(2u, device.m_Ranges.size());
}

// A back end's program that binds its prepared values through the device.
class RecordingProgram : public GpuProgram
{
};

TEST(RecordingDeviceTest, AScriptedFrameIsRecordedInOrderWithItsStatistics)
{
    CountingDevice device;
    device.SetShaderActiveForTests(true);
    RenderSurfaceHandle color =
        device.CreateRenderColorSurface(TextureID(11), 320, 240, 1, 1, kTexDim2D, kRTFormatDefault, 0);
    // Marks the surface as a back buffer, which is why the expected log names it
    // "backbuffer320x240".
    color.object->backBuffer = 1;
    device.ClearCalls();

    device.BeginFrame();
    device.BeginFrameStats();
    GfxRenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    GfxDepthState depth;
    // The state is created while the argument is evaluated, so CreateDepthState is logged before
    // SetDepthState.
    device.SetDepthState(device.CreateDepthState(depth));

    // A program with one vector and one texture, its values prepared and bound.
    GpuProgramParameters params;
    params.AddVectorParam("_TintColor", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr);
    params.AddTextureParam("_MainTex", 0, -1, false, kTexDim2D, nullptr);
    params.UpdatePrepareValuesMaximumBufferSize();
    ShaderPropertySheet material;
    Tintwork::FastPropertyName tint;
    tint.Init("_TintColor");
    material.SetVector(tint, Vector4f(1, 0.5f, 0.25f, 1));
    dynamic_array<uint8_t> prepared;
    params.PrepareValues(&material, nullptr, prepared, 0, nullptr, nullptr);
    RecordingProgram program;
    // Only the first stage gets a program, parameters and data; the initialiser leaves the other
    // entries null.
    GpuProgram* programs[kShaderTypeCount] = {&program};
    const GpuProgramParameters* stageParams[kShaderTypeCount] = {&params};
    const uint8_t* stageData[kShaderTypeCount] = {prepared.data()};
    device.SetShadersThreadable(programs, stageParams, stageData);
    device.AddSetPassStat();

    // Geometry from the dynamic VBO.
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // Four vertices of 12 bytes and six 2-byte indices, which gives the 48 bytes cleared below and
    // the stride and counts in the expected log.
    ASSERT_TRUE(vbo.GetChunk(12, 4, 2, 6, kPrimitiveTriangles, &chunk));
    std::memset(chunk.vbPtr, 0, 48);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(chunk.ibPtr, indices, sizeof(indices));
    vbo.ReleaseChunk(chunk, 4, 6);
    vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);

    // Immediate-mode quads.
    device.ImmediateBegin(kPrimitiveQuads, 0xFFFFFFFFu);
    // Eight vertices make two quads, drawn as four triangles with 12 indices.
    for (int i = 0; i < 8; ++i)
        device.ImmediateVertex(float(i), 0, 0);
    device.ImmediateEnd();

    device.EndFrame();
    device.EndFrameStats();
    device.PresentFrame();

    const std::vector<std::string> calls = device.CallNames(
        {"BeginFrame", "SetRenderTargetsImpl", "Clear", "CreateDepthState", "SetDepthState", "SetShadersThreadable",
         "AddSetPassStat", "DrawBuffers", "ImmediateBegin", "ImmediateEnd", "EndFrame", "PresentFrame"});
    const std::vector<std::string> expected = {
        "BeginFrame()",
        "SetRenderTargetsImpl({backbuffer320x240 depth none mip 0})",
        "Clear(7, (0,0,0,1), 1, 0)",
        "CreateDepthState({})",
        "SetDepthState(ptr)",
        "SetShadersThreadable(ptr, ptr, ptr)",
        "AddSetPassStat()",
        "DrawBuffers(ptr, 2, {stride 12}, 1, {topology 0 vertices 0+4 indices 6}, 1, null, 1)",
        "ImmediateBegin(2, 4294967295)",
        "ImmediateEnd()", // entries are recorded on entry: the flush's draw follows
        "DrawBuffers(ptr, 2, {stride 88}, 1, {topology 0 vertices 0+8 indices 12}, 1, null, 127)", // quads as triangles
        "EndFrame()",
        "PresentFrame()"};
    EXPECT_EQ(expected, calls);

    const GfxDeviceStats& stats = device.GetFrameStats();
    // One batch comes from the dynamic VBO and one from the quads; 4 + 8 vertices make 12.
    EXPECT_EQ(2u, stats.GetDraw().batches);
    EXPECT_EQ(2u, stats.GetDraw().calls);
    EXPECT_EQ(12u, stats.GetDraw().vertices);
    EXPECT_EQ(1u, stats.GetDraw().setPassCalls);
    EXPECT_FALSE(device.IsInsideFrame());

    // The prepared block carries the material's tint and the default texture.
    const uint8_t* texBlock = nullptr;
    const uint8_t* end = prepared.data() + prepared.size();
    // The reader hands each value to the callback and returns where the texture data begins, or
    // null on failure. Component 1 of the tint is 0.5, unlike its neighbours.
    const uint8_t* p =
        ReadPreparedValueBlock(prepared.data(), end, params.GetValueParams(),
                               [&](const PreparedValue& v) { EXPECT_EQ(0.5f, static_cast<const float*>(v.data)[1]); });
    ASSERT_NE(nullptr, p);
    texBlock = p;
    device.ClearCalls();
    GpuProgram::ApplyTextureParameters(texBlock, device, kShaderVertex);
    EXPECT_EQ(1u, device.CallNames({"SetTextures"}).size());
    // This first call must leave the object alive, since the next line writes through it; the
    // surface is destroyed again once its back buffer mark is cleared.
    device.DestroyRenderSurface(color);
    color.object->backBuffer = 0;
    device.DestroyRenderSurface(color);
}
} // namespace
