// The OpenGL ES device on Mesa: what its draws and buffer uploads add to the
// frame's statistics, per-draw property overrides of the bound program, and the
// end of a shader sub-program's GPU side.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Asset/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gles_draw_statistics_tests
{
// Side in pixels of the square surface and viewport. The tests sample pixel (2, 2), which stands
// for the whole surface because the quad in Draw covers it all.
constexpr int kSize = 8;
typedef std::array<uint8_t, 4> Pixel;

Tintwork::FastPropertyName Property(const char* name)
{
    Tintwork::FastPropertyName id;
    id.Init(name);
    return id;
}

// Positions only; the colour is a texel of _MainTex (at its centre) times _Tint.
const char* const kTintedProgram =
    "#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\n"
    "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); gl_PointSize = 1.0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nuniform lowp sampler2D _MainTex;\nuniform vec4 _Tint;\n"
    "layout(location = 0) out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = texture(_MainTex, vec2(0.5)) * _Tint; }\n#endif\n";

// Holds what each test draws with: a compiled program, a white texture and the quad's buffers. A
// test sets shaders, calls Draw, then reads a pixel through At or the device's counters. Whatever
// was bound last stays in force for the next Draw, so the order of calls within a test matters.
class GLESDrawStatisticsTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because the lines below need m_Device and its context. A fatal
        // assertion in here makes gtest skip the test body but still run TearDown.
        GLESDeviceFixture::SetUp();
        ASSERT_TRUE(ContextGLES::ResizeDefaultSurface(kSize, kSize));
        m_Device->SetViewport(RectT<int>(0, 0, kSize, kSize));
        // Opaque black is the background that the tests expecting no drawing compare with, as
        // Pixel{0, 0, 0, 255}.
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        Build(kTintedProgram, kShaderGpuProgramGLES3);
        m_White = SolidTexture(255, 255, 255);
    }
    // The buffers, textures and program go before the base's TearDown, since they are released
    // while the device is still in use. m_Vertices and m_Indices need no deletion of their own,
    // because the buffers they point to were created with m_Buffers as their list.
    void TearDown() override
    {
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        for (TextureID texture : m_Textures)
            m_Device->DeleteTexture(texture);
        m_Program.reset();
        GLESDeviceFixture::TearDown();
    }

    // Replaces the fixture's program and its output together. A test that calls this must set
    // shaders again before it draws, since m_Output->m_Params then describes the new program. The
    // previous program is destroyed only when reset takes over the new one, after that one has
    // been created.
    void Build(const std::string& text, ShaderGpuProgramType type)
    {
        m_Output = std::make_unique<CreateGpuProgramOutput>();
        GfxProgramBlob blob;
        blob.resize_initialized(text.size());
        // Copies the characters without a terminating zero; the blob's size alone marks the end of
        // the text.
        std::memcpy(blob.data(), text.data(), text.size());
        m_Program.reset(m_Device->CreateGpuProgram(type, blob, *m_Output));
        // A failed assertion returns from Build only. During SetUp gtest then skips the test, but
        // a test body that called Build itself carries on after the failure.
        ASSERT_TRUE(static_cast<GlslGpuProgramGLES*>(m_Program.get())->IsSupported());
    }

    // Makes a 1x1 texture, so the sampled colour does not depend on the coordinate. Alpha is fixed
    // at 255, which leaves the drawn pixel's alpha to _Tint.
    TextureID SolidTexture(uint8_t r, uint8_t g, uint8_t b)
    {
        const uint8_t texel[] = {r, g, b, 255};
        const TextureID texture = m_Device->CreateTextureID();
        m_Device->UploadTexture2D(texture, kTexDim2D, texel, 4, 1, 1, kFormatR8G8B8A8_UNorm, 1, 0, 0);
        m_Textures.push_back(texture);
        return texture;
    }

    // Sets both of the program's properties in one sheet, so a call leaves nothing of earlier
    // overrides in place.
    void SetShaders(TextureID texture, const Vector4f& tint)
    {
        ShaderPropertySheet sheet;
        sheet.SetTextureWithNoAuxiliaryProperties(Property("_MainTex"), texture, kTexDim2D);
        sheet.SetVector(Property("_Tint"), tint);
        SetTestShadersGLES(*m_Device, m_Program.get(), m_Output->m_Params, sheet, m_Values);
    }

    // A whole-screen quad (two triangles), drawn in `ranges`; `indexed` reads indices 0..5.
    void Draw(const std::vector<DrawBuffersRange>& ranges, bool indexed = false, bool stereoInstancing = false)
    {
        // The quad's buffers are made at the first Draw and reused after that. A test that never
        // draws therefore has no uploads from them in its counters.
        if (m_Vertices == nullptr)
        {
            // Two floats per vertex, six vertices: the first three cover the lower left half of
            // clip space, the last three the upper right half. A range with fewer than six
            // vertices covers only part of the screen, which is enough for counting.
            const float quad[] = {-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1};
            // The six indices take 12 bytes. The out-of-range cases in the statistics table depend
            // on this size.
            const uint16_t indices[] = {0, 1, 2, 3, 4, 5};
            m_Vertices = CreateTestBufferGLES(*m_Device, m_Buffers, sizeof(quad), kGfxBufferTargetVertex, quad);
            m_Indices = CreateTestBufferGLES(*m_Device, m_Buffers, sizeof(indices), kGfxBufferTargetIndex, indices);
        }
        VertexChannelsInfo info;
        info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
        VertexStreamSource stream;
        stream.buffer = m_Vertices;
        // Two 4-byte floats per vertex, tightly packed.
        stream.stride = 8;
        // Taken from m_Output and not from whichever program is bound, so a program set by other
        // means must read the same vertex channels as the last one built.
        const ShaderChannelMask channels = ShaderChannelMask(m_Output->m_ShaderChannels);
        if (stereoInstancing)
            m_Device->DrawBufferRangesPlatform(indexed ? m_Indices : nullptr, 2, &stream, 1, ranges.data(),
                                               int(ranges.size()), m_Device->GetVertexDeclaration(info), channels, 0,
                                               true);
        else
            m_Device->DrawBuffers(indexed ? m_Indices : nullptr, 2, &stream, 1, ranges.data(), int(ranges.size()),
                                  m_Device->GetVertexDeclaration(info), channels);
    }

    Pixel At(int x, int y) { return ScreenPixelGLES(*m_Device, x, y); }

    std::unique_ptr<CreateGpuProgramOutput> m_Output;
    std::unique_ptr<GpuProgram> m_Program;
    dynamic_array<uint8_t> m_Values;
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<TextureID> m_Textures;
    GfxBuffer* m_Vertices = nullptr;
    GfxBuffer* m_Indices = nullptr;
    TextureID m_White;
};

// A zero indexCount goes with non-indexed draws, and a zero instanceCount is counted as a single
// instance. firstIndexByte is an offset in bytes: with 16-bit indices, 6 means starting at the
// fourth index.
DrawBuffersRange Range(GfxPrimitiveType topology, uint32_t vertexCount, uint32_t indexCount = 0,
                       uint32_t instanceCount = 0, uint32_t firstIndexByte = 0)
{
    DrawBuffersRange range;
    range.topology = topology;
    range.vertexCount = vertexCount;
    range.indexCount = indexCount;
    range.instanceCount = instanceCount;
    range.firstIndexByte = firstIndexByte;
    return range;
}

TEST_F(GLESDrawStatisticsTest, KnownDrawsGiveKnownCounts)
{
    struct Case
    {
        const char* name;
        std::vector<DrawBuffersRange> ranges;
        bool indexed;
        bool stereoInstancing;
        // One Draw is one batch however many ranges it has, while calls counts the ranges really
        // drawn. Two valid ranges give 1 and 2; a draw whose only range is rejected gives 0 and 0.
        uint32_t batches, calls;
        // Primitives follow the topology: 5 strip vertices give 5 - 2 = 3 triangles, 6 line
        // vertices 6 / 2 = 3 lines, 6 line strip vertices 6 - 1 = 5. Indexed ranges take them from
        // indexCount, yet vertices still comes from vertexCount, hence 2 and 4 for six indices
        // over four vertices. Both are multiplied by the instances.
        uint64_t primitives, vertices;
    };
    // Stereo doubles the instances: 3 become 6, giving 6 triangles and 18 vertices, and none
    // counts as one, giving 2 and 6. A range is dropped when it runs past the 12 bytes of indices:
    // starting at byte 6 and reading 6 indices ends at 6 + 12 = 18, and 12 indices need 24 bytes.
    // In the mixed case only the second range is left, with 3 indices, 1 triangle and 4 vertices.
    const Case cases[] = {
        {"triangles", {Range(kPrimitiveTriangles, 6)}, false, false, 1, 1, 2, 6},
        {"indexed: primitives from the indices", {Range(kPrimitiveTriangles, 4, 6)}, true, false, 1, 1, 2, 4},
        {"strip", {Range(kPrimitiveTriangleStrip, 5)}, false, false, 1, 1, 3, 5},
        {"quads as two triangles each", {Range(kPrimitiveQuads, 4, 6)}, true, false, 1, 1, 2, 4},
        {"lines", {Range(kPrimitiveLines, 6)}, false, false, 1, 1, 3, 6},
        {"line strip", {Range(kPrimitiveLineStrip, 6)}, false, false, 1, 1, 5, 6},
        {"points", {Range(kPrimitivePoints, 5)}, false, false, 1, 1, 5, 5},
        {"a strip too short for a triangle", {Range(kPrimitiveTriangleStrip, 1)}, false, false, 1, 1, 0, 1},
        {"instances multiply", {Range(kPrimitiveTriangles, 3, 0, 4)}, false, false, 1, 1, 4, 12},
        {"stereo instancing draws each instance twice",
         {Range(kPrimitiveTriangles, 3, 0, 3)},
         false,
         true,
         1,
         1,
         6,
         18},
        {"stereo instancing without instances", {Range(kPrimitiveTriangles, 3)}, false, true, 1, 1, 2, 6},
        {"two ranges: one batch", {Range(kPrimitiveTriangles, 3), Range(kPrimitiveLines, 4)}, false, false, 1, 2, 3, 7},
        {"a range past the index buffer counts nowhere",
         {Range(kPrimitiveTriangles, 4, 6, 0, 6), Range(kPrimitiveTriangles, 4, 3)},
         true,
         false,
         1,
         1,
         1,
         4},
        {"nothing drawn, no batch", {Range(kPrimitiveTriangles, 4, 12)}, true, false, 0, 0, 0, 0},
    };
    SetShaders(m_White, Vector4f(1, 1, 1, 1));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this each case would also see the counts of the cases before it.
        m_Device->ResetFrameStats();
        Draw(c.ranges, c.indexed, c.stereoInstancing);
        const GfxDeviceStats::DrawStats& draw = m_Device->GetFrameStats().GetDraw();
        EXPECT_EQ(c.batches, draw.batches);
        EXPECT_EQ(c.calls, draw.calls);
        // The triangle counters hold primitives of every topology in the table, lines and points
        // included.
        EXPECT_EQ(c.primitives, draw.triangles);
        EXPECT_EQ(c.primitives, draw.trianglesTotal);
        EXPECT_EQ(c.vertices, draw.vertices);
    }
    // Checked once after all cases, so the rejected ranges must not have left a GL error behind
    // either.
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "draws", __FILE__, __LINE__));
}

TEST_F(GLESDrawStatisticsTest, DrawsAddUpOverTheFrameAndCountSetPassesUntilReset)
{
    SetShaders(m_White, Vector4f(1, 1, 1, 1));
    m_Device->ResetFrameStats();
    // Set passes are reported by an explicit call; the two draws below add none, so the count
    // stays at 1.
    m_Device->AddSetPassStat();
    Draw({Range(kPrimitiveTriangles, 6)});
    Draw({Range(kPrimitiveTriangles, 6, 0, 2)});
    // The expectations after the restore and the reset read through this same reference, so they
    // rely on it following the device's current counters.
    const GfxDeviceStats::DrawStats& draw = m_Device->GetFrameStats().GetDraw();
    EXPECT_EQ(2u, draw.batches);
    EXPECT_EQ(2u, draw.calls);
    // 2 from the first draw plus 2 x 2 instances from the second; the vertices are likewise 6 + 6
    // x 2 = 18.
    EXPECT_EQ(6u, draw.triangles);
    EXPECT_EQ(18u, draw.vertices);
    EXPECT_EQ(1u, draw.setPassCalls);
    // What must not show in the frame's counters is drawn between a save and a restore.
    m_Device->SaveDrawStats();
    Draw({Range(kPrimitiveTriangles, 6)});
    m_Device->RestoreDrawStats();
    // Had the draw in between been kept, these would be 3 batches and 8 triangles.
    EXPECT_EQ(2u, draw.batches);
    EXPECT_EQ(6u, draw.triangles);
    m_Device->ResetFrameStats();
    EXPECT_EQ(0u, draw.batches);
    EXPECT_EQ(0u, draw.calls);
    EXPECT_EQ(0u, draw.vertices);
    EXPECT_EQ(0u, draw.setPassCalls);
}

TEST_F(GLESDrawStatisticsTest, BuffersMadeWithDataCountAsUploadsOfTheirTarget)
{
    m_Device->ResetFrameStats();
    // As long as the largest upload below; the smaller buffers read only its beginning.
    const uint8_t bytes[96] = {};
    CreateTestBufferGLES(*m_Device, m_Buffers, 96, kGfxBufferTargetVertex, bytes);
    CreateTestBufferGLES(*m_Device, m_Buffers, 24, kGfxBufferTargetIndex, bytes);
    // A buffer with both targets counts once under each, with its full size.
    CreateTestBufferGLES(*m_Device, m_Buffers, 40, kGfxBufferTargetVertex | kGfxBufferTargetIndex, bytes);
    CreateTestBufferGLES(*m_Device, m_Buffers, 64, kGfxBufferTargetVertex); // no data: nothing uploaded
    const GfxDeviceStats::UploadStats& upload = m_Device->GetFrameStats().GetUpload();
    EXPECT_EQ(2u, upload.vertexUploads);
    // 96 + 40; the 64-byte buffer made without data would have raised it to 200.
    EXPECT_EQ(136u, upload.vertexUploadBytes);
    EXPECT_EQ(2u, upload.indexUploads);
    // 24 + 40, so the dual-target buffer is in this sum too.
    EXPECT_EQ(64u, upload.indexUploadBytes);
}

TEST_F(GLESDrawStatisticsTest, OverridesReplaceOnlyTheValuesAndTexturesTheSheetNames)
{
    // Each draw below covers the whole screen with an opaque colour, so no clear is needed between
    // the steps, and every step starts from the state the one before left.
    SetShaders(m_White, Vector4f(1, 0, 0, 1));
    Draw({Range(kPrimitiveTriangles, 6)});
    EXPECT_EQ((Pixel{255, 0, 0, 255}), At(2, 2));

    // A value alone: the texture stays the shaders'.
    ShaderPropertySheet tint;
    tint.SetVector(Property("_Tint"), Vector4f(0, 1, 0, 1));
    m_Device->SetShaderPropertiesCopied(tint);
    Draw({Range(kPrimitiveTriangles, 6)});
    EXPECT_EQ((Pixel{0, 255, 0, 255}), At(2, 2));

    // A texture alone: the tint stays the last override's.
    ShaderPropertySheet texture;
    texture.SetTextureWithNoAuxiliaryProperties(Property("_MainTex"), SolidTexture(0, 255, 255), kTexDim2D);
    m_Device->SetShaderPropertiesCopied(texture);
    Draw({Range(kPrimitiveTriangles, 6)});
    // Cyan (0, 1, 1) times green (0, 1, 0) is green, the same pixel as before. It shows that the
    // tint was kept; the new texture becomes visible in the next draw, once the tint is white.
    EXPECT_EQ((Pixel{0, 255, 0, 255}), At(2, 2)) << "cyan times green";
    texture.SetVector(Property("_Tint"), Vector4f(1, 1, 1, 1));
    // The sheet now names both properties, and it goes through the Shared call so that both ways
    // of applying a sheet are exercised.
    m_Device->SetShaderPropertiesShared(texture);
    Draw({Range(kPrimitiveTriangles, 6)});
    EXPECT_EQ((Pixel{0, 255, 255, 255}), At(2, 2));

    // An empty sheet, and a property the program does not have, change nothing.
    ShaderPropertySheet other;
    m_Device->SetShaderPropertiesCopied(other);
    other.SetVector(Property("_Unused"), Vector4f(0, 0, 0, 0));
    m_Device->SetShaderPropertiesCopied(other);
    Draw({Range(kPrimitiveTriangles, 6)});
    EXPECT_EQ((Pixel{0, 255, 255, 255}), At(2, 2));

    // The shaders set again take back their own values.
    SetShaders(m_White, Vector4f(0, 0, 1, 1));
    Draw({Range(kPrimitiveTriangles, 6)});
    EXPECT_EQ((Pixel{0, 0, 255, 255}), At(2, 2));
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "overrides", __FILE__, __LINE__));
}

TEST_F(GLESDrawStatisticsTest, OverriddenStorageBuffersAreBoundAtTheirBlocksBinding)
{
    Build("#ifdef VERTEX\n#version 310 es\nin highp vec2 in_POSITION0;\n"
          "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
          "#ifdef FRAGMENT\n#version 310 es\nprecision highp float;\n"
          "layout(std430, binding = 2) readonly buffer Colors { vec4 colour; };\n"
          "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = colour; }\n#endif\n",
          kShaderGpuProgramGLES31AEP);
    // In binding order, unused bindings holding their places.
    ASSERT_EQ(3u, m_Output->m_Params->GetBufferParams().size());
    EXPECT_EQ(2, m_Output->m_Params->GetBufferParams()[2].m_Index);
    const float green[] = {0, 1, 0, 1}, blue[] = {0, 0, 1, 1};
    GfxBuffer* greenBuffer = CreateTestBufferGLES(*m_Device, m_Buffers, 16, kGfxBufferTargetStructured, green);
    GfxBuffer* blueBuffer = CreateTestBufferGLES(*m_Device, m_Buffers, 16, kGfxBufferTargetStructured, blue);
    // Bound with an empty sheet, so the colours drawn below can come only from the overrides.
    SetTestShadersGLES(*m_Device, m_Program.get(), m_Output->m_Params, ShaderPropertySheet(), m_Values);
    // The second pass, with blue, shows that an override replaces the buffer bound by the one
    // before.
    for (const auto& [buffer, expected] :
         {std::make_pair(greenBuffer, Pixel{0, 255, 0, 255}), std::make_pair(blueBuffer, Pixel{0, 0, 255, 255})})
    {
        ShaderPropertySheet sheet;
        // The sheet refers to the buffer by its compute buffer ID, not by pointer, so the buffer
        // has to exist until the draw is done.
        sheet.SetComputeBuffer(Property("Colors"), buffer->GetDesc().computeBufferID);
        m_Device->SetShaderPropertiesCopied(sheet);
        Draw({Range(kPrimitiveTriangles, 6)});
        EXPECT_EQ(expected, At(2, 2));
    }
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "storage overrides", __FILE__, __LINE__));
}

TEST_F(GLESDrawStatisticsTest, StorageBuffersTheShadersSetReachTheDraw)
{
    Build("#ifdef VERTEX\n#version 310 es\nin highp vec2 in_POSITION0;\n"
          "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
          "#ifdef FRAGMENT\n#version 310 es\nprecision highp float;\n"
          "layout(std430, binding = 1) readonly buffer Colors { vec4 colour; };\n"
          "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = colour; }\n#endif\n",
          kShaderGpuProgramGLES31AEP);
    const float green[] = {0, 1, 0, 1}, blue[] = {0, 0, 1, 1};
    GfxBuffer* greenBuffer = CreateTestBufferGLES(*m_Device, m_Buffers, 16, kGfxBufferTargetStructured, green);
    GfxBuffer* blueBuffer = CreateTestBufferGLES(*m_Device, m_Buffers, 16, kGfxBufferTargetStructured, blue);
    // The material's buffer, set with the shaders, and set again with another one.
    for (const auto& [buffer, expected] :
         {std::make_pair(greenBuffer, Pixel{0, 255, 0, 255}), std::make_pair(blueBuffer, Pixel{0, 0, 255, 255})})
    {
        ShaderPropertySheet material;
        material.SetComputeBuffer(Property("Colors"), buffer->GetDesc().computeBufferID);
        // Here the buffer arrives with the shaders themselves and no override follows, the
        // counterpart of the override test above.
        SetTestShadersGLES(*m_Device, m_Program.get(), m_Output->m_Params, material, m_Values);
        Draw({Range(kPrimitiveTriangles, 6)});
        EXPECT_EQ(expected, At(2, 2));
    }
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "material storage buffers", __FILE__, __LINE__));
}

TEST_F(GLESDrawStatisticsTest, OverridesWithoutABoundProgramDoNothing)
{
    // One null entry per shader type; setting them leaves no program bound, though m_Program still
    // exists and Draw can still read its channels.
    GpuProgram* none[kShaderTypeCount] = {};
    m_Device->SetShadersThreadable(none, nullptr, nullptr);
    ShaderPropertySheet tint;
    tint.SetVector(Property("_Tint"), Vector4f(0, 1, 0, 1));
    m_Device->SetShaderPropertiesCopied(tint);
    Draw({Range(kPrimitiveTriangles, 6)});
    // The black of SetUp's clear: neither the override nor the draw changed the surface.
    EXPECT_EQ((Pixel{0, 0, 0, 255}), At(2, 2));
    EXPECT_EQ(0u, m_Device->GetFrameStats().GetDraw().calls);
}

TEST_F(GLESDrawStatisticsTest, ADestroyedSubProgramLeavesNothingBoundAndItsRecordFreesCleanly)
{
    const std::string text = kTintedProgram;
    const std::vector<uint8_t> code(text.begin(), text.end());
    // Held by a raw pointer because the test destroys the GPU side first and deletes the record
    // later, and looks at the record in between.
    auto* sub = new Tintwork::SubProgram("tinted", kShaderGpuProgramGLES3, code, nullptr, ShaderKeywordSet());
    sub->EnsureCompiled();
    ASSERT_NE(nullptr, sub->GetGpuProgram());
    ASSERT_TRUE(sub->GetGpuProgram()->IsSupported());
    auto* other = new Tintwork::SubProgram("other", kShaderGpuProgramGLES3, code, nullptr, ShaderKeywordSet());
    other->EnsureCompiled();

    ShaderPropertySheet sheet;
    sheet.SetTextureWithNoAuxiliaryProperties(Property("_MainTex"), m_White, kTexDim2D);
    sheet.SetVector(Property("_Tint"), Vector4f(1, 0, 0, 1));
    // Draw keeps using the channel mask in m_Output, which fits because this sub-program is
    // compiled from the same text as the fixture's program.
    SetTestShadersGLES(*m_Device, sub->GetGpuProgram(), sub->m_Parameters, sheet, m_Values);
    ASSERT_EQ(sub->GetGpuProgram(), m_Device->GetActiveProgram());

    // Another sub-program's end leaves the bound one alone.
    m_Device->DestroySubProgram(other);
    // The GPU side was already destroyed by the line above; deleting the record must not disturb
    // the program that is still bound.
    delete other;
    Draw({Range(kPrimitiveTriangles, 6)});
    EXPECT_EQ((Pixel{255, 0, 0, 255}), At(2, 2));

    m_Device->DestroySubProgram(sub);
    EXPECT_EQ(nullptr, sub->GetGpuProgram()) << "its GPU program is destroyed";
    // Destroying the bound sub-program also unbinds it, so the device keeps no pointer to a
    // program that is gone.
    EXPECT_EQ(nullptr, m_Device->GetActiveProgram());
    delete sub; // the record's own destruction finds nothing left to destroy
    // A null sub-program is accepted and ignored.
    m_Device->DestroySubProgram(nullptr);

    // The red quad from the earlier draw is still on the surface; without this clear the pixel
    // would be red even though nothing new is drawn.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // Drops the call counted for that earlier draw, so the zero expected below concerns only the
    // draw that follows.
    m_Device->ResetFrameStats();
    Draw({Range(kPrimitiveTriangles, 6)});
    EXPECT_EQ((Pixel{0, 0, 0, 255}), At(2, 2)) << "nothing is drawn with it";
    EXPECT_EQ(0u, m_Device->GetFrameStats().GetDraw().calls);
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "destroyed sub-program", __FILE__, __LINE__));
}
} // namespace gles_draw_statistics_tests
