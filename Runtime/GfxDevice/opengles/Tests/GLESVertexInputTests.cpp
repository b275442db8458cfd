// Where a draw's vertices come from on Mesa: the base vertex of indexed ranges
// (drawn with base-vertex calls, or folded into the attribute offsets where the
// driver has none) and the default stream for channels a mesh lacks.
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <array>
#include <cstring>
#include <string>

namespace gles_vertex_input_tests
{
// Samples at 1 and at 14 (kWidth - 2) lie one pixel in from the edges, and 8 (kWidth / 2) lies in
// the middle.
constexpr int kWidth = 16;
constexpr int kHeight = 16;
using Pixel = std::array<uint8_t, 4>;

// Position in, and a colour made from the named vertex input.
std::string Program(const char* input, const char* colour)
{
    // Positions are passed on as clip coordinates with no matrix, so a mesh's numbers say directly
    // which pixels it covers. The input is a whole declaration with its line end, or empty when
    // the colour needs none.
    return std::string("#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\n") + input +
           "out lowp vec4 colour;\nvoid main() { colour = " + colour +
           "; gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
           "#ifdef FRAGMENT\n#version 300 es\nin lowp vec4 colour;\nlayout(location = 0) out lowp vec4 SV_Target0;\n"
           "void main() { SV_Target0 = colour; }\n#endif\n";
}

// Counts the base-vertex draws that reach the driver.
void(GL_APIENTRY* s_DrawElementsBaseVertex)(GLenum, GLsizei, GLenum, const void*, GLint) = nullptr;
// Set to zero by UseBaseVertexDraws, so the count covers the draws made since that call.
int s_BaseVertexDraws = 0;
void GL_APIENTRY CountDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint base)
{
    // The call is passed on after counting, so a test can check the pixels as well. The driver's
    // pointer has to be stored before this function takes its place.
    ++s_BaseVertexDraws;
    s_DrawElementsBaseVertex(mode, count, type, indices, base);
}

// Draws go to a small default surface and are judged by single pixels. A test calls Build before
// Channels, since the mask comes from the built program's output. A test that needs a new start
// for each case calls TearDown and SetUp itself.
class GLESVertexInputTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        GLESDeviceFixture::SetUp();
        ASSERT_TRUE(ContextGLES::ResizeDefaultSurface(kWidth, kHeight));
        m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        // Opaque black is the known background: a pixel that no draw reached reads (0, 0, 0, 255).
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    }
    void TearDown() override
    {
        // Buffers and program go back while m_Device can still be used, so before the fixture's
        // own TearDown. The list is left empty, so the test may call SetUp and go on, and the
        // closing TearDown does not delete a buffer twice.
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        m_Buffers.clear();
        m_Program.reset();
        m_Output.reset();
        GLESDeviceFixture::TearDown();
    }

    // Without base-vertex draws the device takes the attribute-offset form.
    void UseBaseVertexDraws(bool use)
    {
        // The capability can be taken away here but not granted. Neither it nor the replaced
        // pointer is put back, so a test that switches forms starts the fixture over before each
        // call. A second hook on the same table would store the counter as the driver's function,
        // and the counter would then call itself without end.
        ApiGLES& api = m_Device->GetApi();
        if (!use)
            api.GetCapsForTests().hasDrawElementsBaseVertex = false;
        ASSERT_EQ(use, api.GetCaps().hasDrawElementsBaseVertex) << "Mesa offers base-vertex draws";
        s_BaseVertexDraws = 0;
        if (use)
        {
            s_DrawElementsBaseVertex = api.glDrawElementsBaseVertex;
            api.glDrawElementsBaseVertex = &CountDrawElementsBaseVertex;
        }
    }

    // The output is kept in a member because Channels reads the mask from it later. A failed
    // assertion leaves this function but not the test that called it.
    void Build(const std::string& text)
    {
        m_Output = std::make_unique<CreateGpuProgramOutput>();
        GfxProgramBlob blob;
        // The blob takes the text's bytes without a closing zero, so its size alone says where the
        // text ends.
        blob.resize_initialized(text.size());
        std::memcpy(blob.data(), text.data(), text.size());
        m_Program.reset(m_Device->CreateGpuProgram(kShaderGpuProgramGLES3, blob, *m_Output));
        ASSERT_TRUE(static_cast<GlslGpuProgramGLES*>(m_Program.get())->IsSupported());
        SetTestShadersGLES(*m_Device, m_Program.get(), m_Output->m_Params, ShaderPropertySheet(), m_Values);
    }
    ShaderChannelMask Channels() const { return ShaderChannelMask(m_Output->m_ShaderChannels); }

    GfxBuffer* Buffer(const void* data, size_t size, GfxBufferTarget target)
    {
        // The helper is given m_Buffers, the list TearDown deletes from, so a test does not delete
        // the buffer it gets.
        return CreateTestBufferGLES(*m_Device, m_Buffers, size, target, data);
    }

    Pixel At(int x, int y) { return ScreenPixelGLES(*m_Device, x, y); }

    std::unique_ptr<CreateGpuProgramOutput> m_Output;
    std::unique_ptr<GpuProgram> m_Program;
    dynamic_array<uint8_t> m_Values;
    std::vector<GfxBuffer*> m_Buffers;
};

// 12 bytes: the position at offset 0 and the colour at offset 8, which are the offsets the channel
// layouts below name.
struct VertexPC
{
    float x, y;
    uint8_t rgba[4];
};

// If the second chunk lost its base vertex it would fetch the first chunk's vertices, and pixel
// (14, 14) would not turn green. Both ways of applying the base vertex must give the same picture;
// the counter tells which one was used.
TEST_F(GLESVertexInputTest, TheSecondDynamicChunkOfAFrameDrawsItsOwnVertices)
{
    for (const bool baseVertexDraws : {true, false})
    {
        SCOPED_TRACE(baseVertexDraws ? "base-vertex draws" : "attribute offsets");
        // The test runner has already called SetUp, so each pass first ends what is there. The
        // draw count of 2 and the switch of forms both rely on this new start.
        TearDown();
        SetUp();
        UseBaseVertexDraws(baseVertexDraws);
        Build(Program("in lowp vec4 in_COLOR0;\n", "in_COLOR0"));
        DynamicVBO& vbo = m_Device->GetDynamicVBO();
        DrawCornerChunksGLES(*m_Device, Channels());
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "draw", __FILE__, __LINE__));
        EXPECT_EQ((Pixel{255, 0, 0, 255}), At(1, 1));
        EXPECT_EQ((Pixel{0, 255, 0, 255}), At(kWidth - 2, kHeight - 2));
        // A corner that belongs to neither chunk: red or green here would mean that a chunk
        // reached beyond its own corner.
        EXPECT_EQ((Pixel{0, 0, 0, 255}), At(kWidth - 2, 1));
        EXPECT_EQ(2u, m_Device->GetDrawCallCount());
        // The first chunk starts at vertex 0: only the second needs the base vertex.
        EXPECT_EQ(baseVertexDraws ? 1 : 0, s_BaseVertexDraws);
        vbo.SwapBuffers(DynamicVBO::NextFrame());
    }
}

// The mesh has stream 0 alone and the tested channel names stream 1. The result must not depend on
// how the base vertex is applied or on its value: 3 channels, 2 forms and 2 base vertices make 12
// draws.
TEST_F(GLESVertexInputTest, ChannelsOnTheStreamAfterTheLastReadTheDefaultVertex)
{
    // The same triangle twice, as vertices 0 to 2 and 3 to 5, so base vertices 0 and 3 cover the
    // same pixels. With corners at (-1, -1), (3, -1) and (-1, 3) it covers the whole surface.
    const float positions[] = {-1, -1, 3, -1, -1, 3, -1, -1, 3, -1, -1, 3};
    const uint16_t indices[] = {0, 1, 2};
    struct Case
    {
        const char* name;
        const char* input;
        const char* colour;
        ChannelInfo channel; // in stream 1: one past the mesh's only stream
        int channelIndex;
        // For normal and tangent the alpha of 255 comes from the shader's constant 1.0, as the
        // fourth byte of their default is 0.
        Pixel expected;
    };
    // The default vertex's bytes: normal (0, 0, 255, 0), tangent (255, 0, 0, 0), colour white.
    const Case cases[] = {
        {"colour",
         "in lowp vec4 in_COLOR0;\n",
         "in_COLOR0",
         {1, 8, kVertexFormatColor, 4},
         kShaderChannelColor,
         {255, 255, 255, 255}},
        {"normal",
         "in mediump vec4 in_NORMAL0;\n",
         "vec4(in_NORMAL0.xyz, 1.0)",
         {1, 0, kVertexFormatUNorm8, 4},
         kShaderChannelNormal,
         {0, 0, 255, 255}},
        {"tangent",
         "in mediump vec4 in_TANGENT0;\n",
         "vec4(in_TANGENT0.xyz, 1.0)",
         {1, 4, kVertexFormatUNorm8, 4},
         kShaderChannelTangent,
         {255, 0, 0, 255}},
    };
    for (const Case& c : cases)
        for (const bool baseVertexDraws : {true, false})
            for (const uint32_t baseVertex : {0u, 3u})
            {
                SCOPED_TRACE(std::string(c.name) + (baseVertexDraws ? ", base-vertex draws" : ", attribute offsets") +
                             ", base vertex " + std::to_string(baseVertex));
                TearDown();
                SetUp();
                UseBaseVertexDraws(baseVertexDraws);
                Build(Program(c.input, c.colour));
                VertexChannelsInfo info;
                info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
                info.channels[c.channelIndex] = c.channel;
                VertexStreamSource stream;
                stream.buffer = Buffer(positions, sizeof(positions), kGfxBufferTargetVertex);
                stream.stride = 8;
                DrawBuffersRange range;
                range.indexCount = 3;
                // Indices 0 to 2 plus a base of 3 fetch vertices 3 to 5, so the range's first
                // vertex moves along with the base.
                range.baseVertex = range.firstVertex = baseVertex;
                range.vertexCount = 3;
                // The 2 after the index buffer is the size of one index in bytes; the test with
                // 32-bit indices passes 4.
                m_Device->DrawBuffers(Buffer(indices, sizeof(indices), kGfxBufferTargetIndex), 2, &stream, 1, &range, 1,
                                      m_Device->GetVertexDeclaration(info), Channels());
                EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "draw", __FILE__, __LINE__));
                EXPECT_EQ(c.expected, At(kWidth / 2, kHeight / 2));
            }
}

TEST_F(GLESVertexInputTest, ChannelsOutsideTheStreamsAreNotRead)
{
    Build(Program("in lowp vec4 in_COLOR0;\n", "in_COLOR0"));
    const float positions[] = {-1, -1, 3, -1, -1, 3};
    VertexStreamSource stream;
    stream.buffer = Buffer(positions, sizeof(positions), kGfxBufferTargetVertex);
    stream.stride = 8;
    DrawBuffersRange range;
    // No index buffer is given in this test, so vertexCount sets the length of the draw: vertices
    // 0, 1 and 2 in order.
    range.vertexCount = 3;
    struct Case
    {
        const char* name;
        uint8_t stream;
        // A dimension of 0 makes the channel absent, whatever stream it names.
        uint8_t dimension;
    };
    // Absent from the layout, or in a stream beyond the default one: GL's constant (0, 0, 0, 1).
    for (const Case& c : {Case{"absent", 1, 0}, Case{"past the default stream", 2, 4}})
    {
        SCOPED_TRACE(c.name);
        // White first, because the expected colour equals the black SetUp clears to: a draw that
        // covered nothing would otherwise pass.
        m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        VertexChannelsInfo info;
        info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
        info.channels[kShaderChannelColor] = {c.stream, 8, kVertexFormatColor, c.dimension};
        m_Device->DrawBuffers(nullptr, 2, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(info), Channels());
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "draw", __FILE__, __LINE__));
        EXPECT_EQ((Pixel{0, 0, 0, 255}), At(kWidth / 2, kHeight / 2));
    }
}

TEST_F(GLESVertexInputTest, AttributesPastTheDriversLimitAreNotBound)
{
    Build(Program("in lowp vec4 in_COLOR0;\n", "in_COLOR0"));
    const VertexPC triangle[] = {{-1, -1, {255, 0, 0, 255}}, {3, -1, {255, 0, 0, 255}}, {-1, 3, {255, 0, 0, 255}}};
    VertexChannelsInfo info;
    info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
    info.channels[kShaderChannelColor] = {0, 8, kVertexFormatColor, 4};
    VertexStreamSource stream;
    stream.buffer = Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex);
    stream.stride = sizeof(VertexPC);
    DrawBuffersRange range;
    range.vertexCount = 3;
    // A driver with one attribute: the colour (location 1) is left out, with the driver's limit named.
    m_Device->GetApi().GetCapsForTests().maxVertexAttributes = 1;
    LogCapture log;
    m_Device->DrawBuffers(nullptr, 2, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(info), Channels());
    // The limit is a count while locations start at 0, so a limit of 1 still admits location 0 and
    // refuses location 1, the number reported as got.
    EXPECT_TRUE(log.Contains("OpenGL warning: Trying to bind too many vertex attributes (got 1 max is 1)."));
    EXPECT_EQ((Pixel{0, 0, 0, 255}), At(kWidth / 2, kHeight / 2));
    m_Device->GetApi().GetCapsForTests().maxVertexAttributes = 15;
    // Layout, program and buffer are the same as before, so red shows that a left-out attribute is
    // bound again once the limit allows it.
    m_Device->DrawBuffers(nullptr, 2, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(info), Channels());
    EXPECT_EQ((Pixel{255, 0, 0, 255}), At(kWidth / 2, kHeight / 2));
}

TEST_F(GLESVertexInputTest, ThirtyTwoBitIndicesNeedTheDriversSupport)
{
    Build(Program("", "vec4(1.0)"));
    const float positions[] = {-1, -1, 3, -1, -1, 3};
    const uint32_t indices[] = {0, 1, 2};
    VertexChannelsInfo info;
    info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
    VertexStreamSource stream;
    stream.buffer = Buffer(positions, sizeof(positions), kGfxBufferTargetVertex);
    stream.stride = 8;
    DrawBuffersRange range;
    range.indexCount = 3;
    range.vertexCount = 3;
    GfxBuffer* indexBuffer = Buffer(indices, sizeof(indices), kGfxBufferTargetIndex);
    GraphicsCaps& caps = GetGraphicsCaps();
    ASSERT_TRUE(caps.m_Has32BitIndexBuffer);
    // The reference leads to state outside the fixture, so the test sets it back itself after the
    // refused draw. The assertion above makes sure that true is the value to go back to.
    caps.m_Has32BitIndexBuffer = false;
    LogCapture log;
    m_Device->DrawBuffers(indexBuffer, 4, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(info), Channels());
    EXPECT_TRUE(log.Contains("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call"));
    EXPECT_EQ((Pixel{0, 0, 0, 255}), At(kWidth / 2, kHeight / 2));
    caps.m_Has32BitIndexBuffer = true;
    m_Device->DrawBuffers(indexBuffer, 4, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(info), Channels());
    EXPECT_EQ((Pixel{255, 255, 255, 255}), At(kWidth / 2, kHeight / 2));
    // Two draws were asked for and one is counted: a skipped draw must not move the counter.
    EXPECT_EQ(1u, m_Device->GetDrawCallCount());
}
// OpenGL ES has no quad primitive, so the four corners must become two triangles, with or without
// indices from the caller. Whichever diagonal splits the quad, two of its corners belong to one
// triangle each, so sampling near all four reveals a lost triangle.
TEST_F(GLESVertexInputTest, DynamicQuadsCoverTheirWholeRectangle)
{
    // A full-screen quad: each of its two triangles holds two corners.
    const VertexPC corners[4] = {
        {-1, -1, {0, 0, 255, 255}}, {-1, 1, {0, 0, 255, 255}}, {1, 1, {0, 0, 255, 255}}, {1, -1, {0, 0, 255, 255}}};
    const uint16_t quadIndices[4] = {0, 1, 2, 3};
    for (const bool indexed : {false, true})
    {
        SCOPED_TRACE(indexed ? "indexed" : "in vertex order");
        // Each pass starts from black, or the second would find the blue left by the first.
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        Build(Program("in lowp vec4 in_COLOR0;\n", "in_COLOR0"));
        VertexChannelsInfo info;
        info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
        info.channels[kShaderChannelColor] = {0, 8, kVertexFormatColor, 4};
        VertexDeclaration* layout = m_Device->GetVertexDeclaration(info);
        DynamicVBO& vbo = m_Device->GetDynamicVBO();
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(sizeof(VertexPC), 4, 2, indexed ? 4 : 0, kPrimitiveQuads, &chunk));
        // The chunk's memory is filled between GetChunk and ReleaseChunk, and drawn after that.
        // Without indices, 0 of them are requested and ibPtr is not touched.
        std::memcpy(chunk.vbPtr, corners, sizeof(corners));
        if (indexed)
            std::memcpy(chunk.ibPtr, quadIndices, sizeof(quadIndices));
        vbo.ReleaseChunk(chunk, 4, indexed ? 4 : 0);
        vbo.DrawChunk(chunk, Channels(), Channels(), layout, nullptr, 0);
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "draw", __FILE__, __LINE__));
        for (const auto& at : {std::array<int, 2>{1, 1}, {kWidth - 2, 1}, {1, kHeight - 2}, {kWidth - 2, kHeight - 2}})
            EXPECT_EQ((Pixel{0, 0, 255, 255}), At(at[0], at[1])) << at[0] << ", " << at[1];
        vbo.SwapBuffers(DynamicVBO::NextFrame());
    }
}

} // namespace gles_vertex_input_tests
