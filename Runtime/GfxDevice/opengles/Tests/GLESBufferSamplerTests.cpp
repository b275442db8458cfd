// Graphics programs on Mesa that read a compute buffer through a buffer sampler:
// reflection makes each such sampler a buffer parameter on its own texture unit,
// and a draw reads the buffer the material sets.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace gles_buffer_sampler_tests
{
// Checks buffer samplers from two sides: what reflection reports for them, and what a draw reads
// through them. Each test hands a fragment body to Build, which joins it to a shared vertex stage
// and keeps the program and its reflection output in the fixture. Params() reads the newest
// output, so Build has to come first. The draw test then fills a buffer, sets it on a material by
// property name, draws and compares one pixel read back.
constexpr int kSize = 4;
// Occupies the upper 16 bits of a buffer parameter's m_Index; the lower 16 hold the texture unit.
constexpr uint32_t kSampled = GfxDeviceGLES::kBindingAsSampledTexture;

Tintwork::FastPropertyName Property(const char* name)
{
    Tintwork::FastPropertyName id;
    id.Init(name);
    return id;
}

// A whole-target triangle from gl_VertexID, and `fragment` (GLSL ES 3.20).
std::string Program(const std::string& fragment)
{
    // Vertices 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3), so one triangle covers the clip
    // square without a vertex buffer. The fragment text must end in a newline, or the #endif
    // appended to it would join its last line.
    return "#ifdef VERTEX\n#version 320 es\n"
           "void main() { vec2 p = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1)) - 1.0;\n"
           "  gl_Position = vec4(p, 0.0, 1.0); }\n#endif\n"
           "#ifdef FRAGMENT\n#version 320 es\nprecision highp float;\nprecision highp int;\n"
           "layout(location = 0) out vec4 SV_Target0;\n" +
           fragment + "#endif\n";
}

class GLESBufferSamplerTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        GLESDeviceFixture::SetUp();
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_TRUE(ContextGLES::ResizeDefaultSurface(kSize, kSize));
    }
    void TearDown() override
    {
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        if (m_Texture.m_ID != 0)
            m_Device->DeleteTexture(m_Texture);
        // The fixture's members are destroyed only after TearDown returns, so programs and outputs
        // are dropped by hand to be gone before the base class tears down.
        m_Programs.clear();
        m_Outputs.clear();
        GLESDeviceFixture::TearDown();
    }

    GlslGpuProgramGLES* Build(const std::string& fragment)
    {
        GlslGpuProgramGLES* program = BuildTestProgramGLES(*m_Device, Program(fragment), m_Outputs, m_Programs);
        // This check does not stop the test, so callers repeat it with ASSERT_TRUE before using
        // the program.
        EXPECT_TRUE(program->IsSupported());
        return program;
    }
    // Needs an earlier Build, since back() on an empty vector is undefined. After a second Build
    // it describes only the newer program.
    const GpuProgramParameters& Params() const { return *m_Outputs.back()->m_Params; }

    std::vector<std::unique_ptr<CreateGpuProgramOutput>> m_Outputs;
    std::vector<std::unique_ptr<GpuProgram>> m_Programs;
    std::vector<GfxBuffer*> m_Buffers;
    dynamic_array<uint8_t> m_Values;
    TextureID m_Texture;
};

// Buffer samplers of the three channel types take texture units in turn with the
// plain samplers around them; the unit each parameter names is the one the
// program's uniform was set to.
TEST_F(GLESBufferSamplerTest, BufferSamplersTakeTheNextUnitAndBecomeBufferParameters)
{
    GlslGpuProgramGLES* program =
        Build("uniform sampler2D _A;\nuniform highp samplerBuffer _B;\nuniform sampler2D _C;\n"
              "uniform highp isamplerBuffer _D;\nuniform highp usamplerBuffer _E;\n"
              "void main() { SV_Target0 = texture(_A, vec2(0.5)) + texelFetch(_B, 0) + texture(_C, vec2(0.5))\n"
              "  + vec4(texelFetch(_D, 0)) + vec4(texelFetch(_E, 0)); }\n");
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& params = Params();
    std::map<std::string, int> units;
    for (const auto& texture : params.GetTextureParams())
    {
        // A buffer sampler must not also be listed as a texture parameter.
        EXPECT_NE(kTexDimBuffer, texture.m_Dim);
        units[texture.m_Name.GetName()] = texture.m_Index;
    }
    for (const auto& buffer : params.GetBufferParams())
    {
        EXPECT_EQ(kSampled, uint32_t(buffer.m_Index) & 0xFFFF0000u) << buffer.m_Name.GetName();
        units[buffer.m_Name.GetName()] = int(uint32_t(buffer.m_Index) & 0xFFFFu);
    }
    // The counts are fatal checks because a missing parameter would drop out of the map and never
    // be compared below.
    ASSERT_EQ(2u, params.GetTextureParams().size());
    ASSERT_EQ(3u, params.GetBufferParams().size());
    const ApiGLES& gl = m_Device->GetApi();
    const GLuint name = program->GetGLProgram();
    std::set<int> distinct;
    for (const auto& [uniform, unit] : units)
    {
        // Starts at -1, which matches no unit: if a name has no active uniform, the query fails
        // and leaves this value in place.
        GLint assigned = -1;
        gl.glGetUniformiv(name, gl.glGetUniformLocation(name, uniform.c_str()), &assigned);
        EXPECT_EQ(unit, assigned) << uniform;
        distinct.insert(unit);
    }
    // The set merges duplicates, so two samplers sharing a unit would leave fewer than five
    // entries. Which sampler gets which unit is left open.
    EXPECT_EQ((std::set<int>{0, 1, 2, 3, 4}), distinct);
}

// The buffer a material sets reaches the draw through the sampler, while a plain
// texture sits on the unit before it.
TEST_F(GLESBufferSamplerTest, ADrawReadsTheMaterialsBufferThroughTheSampler)
{
    GlslGpuProgramGLES* program = Build("uniform lowp sampler2D _MainTex;\nuniform highp samplerBuffer _Values;\n"
                                        "void main() { SV_Target0 = vec4(texelFetch(_Values, 1).r,\n"
                                        "  texelFetch(_Values, 2).r, texelFetch(_Values, 3).r,\n"
                                        "  texture(_MainTex, vec2(0.5)).a); }\n");
    ASSERT_TRUE(program->IsSupported());
    const uint8_t white[] = {255, 255, 255, 255};
    m_Texture = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(m_Texture, kTexDim2D, white, 4, 1, 1, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    struct Case
    {
        std::array<float, 4> values;
        std::array<uint8_t, 4> pixel;
    };
    // The shader reads elements 1 to 3 as red, green and blue, and alpha comes from the white
    // texture. {0.5, 1, 0, 1} therefore gives 255, 0, 255, 255. Element 0 is never read; fetching
    // one element too early would put 0.5 in red and fail. The second case flips the three
    // colours, so a draw that still used the first buffer would show.
    const Case cases[] = {
        {{0.5f, 1.0f, 0.0f, 1.0f}, {255, 0, 255, 255}},
        {{1.0f, 0.0f, 1.0f, 0.0f}, {0, 255, 0, 255}},
    };
    for (const Case& c : cases)
    {
        GfxBuffer* buffer =
            CreateTestBufferGLES(*m_Device, m_Buffers, sizeof(c.values), kGfxBufferTargetStructured, c.values.data());
        ShaderPropertySheet material;
        material.SetTextureWithNoAuxiliaryProperties(Property("_MainTex"), m_Texture, kTexDim2D);
        material.SetComputeBuffer(Property("_Values"), buffer->GetDesc().computeBufferID);
        m_Device->SetViewport(RectT<int>(0, 0, kSize, kSize));
        // Clears to zero alpha, while both expected pixels have alpha 255, so a draw that produced
        // nothing cannot pass.
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        SetTestShadersGLES(*m_Device, program, &Params(), material, m_Values);
        m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        EXPECT_EQ(c.pixel, ScreenPixelGLES(*m_Device, 1, 2));
    }
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "buffer samplers", __FILE__, __LINE__));
}
} // namespace gles_buffer_sampler_tests
