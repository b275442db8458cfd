// Reflection of real programs on Mesa: struct arrays in uniform blocks (the
// records instancing fills per instance) and image parameters.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <memory>
#include <string>

namespace gles_reflection_tests
{
// Builds small GLSL programs on a live device and compares the parameters that reflection reports
// with the layouts and bindings written in the shader source. Each test passes a fragment body to
// Build, which adds a vertex stage, creates the program and returns the parameters held by
// m_Output. That reference is good only until the next Build replaces m_Output. Tests that check
// messages open their LogCapture before calling Build, because reflection logs while Build runs.
class GLESReflectionTest : public GLESDeviceFixture
{
protected:
    void TearDown() override
    {
        // The fixture's members outlive TearDown, so without this reset the program would be
        // destroyed after the base fixture has already shut down.
        m_Program.reset();
        GLESDeviceFixture::TearDown();
    }

    // A program of a trivial vertex stage and `fragment` (a GLSL ES body of `version`).
    const GpuProgramParameters& Build(const std::string& fragment, const char* version = "310 es")
    {
        // Both stages travel in one text, told apart by the VERTEX and FRAGMENT guards, and share
        // one version because GLSL ES stages must match to link. The fragment body has to end with
        // a newline, since #endif is appended straight after it, and must not declare SV_Target0
        // again.
        const std::string text = std::string("#ifdef VERTEX\n#version ") + version +
                                 "\nin highp vec2 in_POSITION0;\n"
                                 "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
                                 "#ifdef FRAGMENT\n#version " +
                                 version +
                                 "\nprecision highp float;\n"
                                 "layout(location = 0) out vec4 SV_Target0;\n" +
                                 fragment + "#endif\n";
        // The blob holds exactly the characters of the text, without a terminating zero.
        GfxProgramBlob blob;
        blob.resize_initialized(text.size());
        std::memcpy(blob.data(), text.data(), text.size());
        m_Output = std::make_unique<CreateGpuProgramOutput>();
        m_Program.reset(m_Device->CreateGpuProgram(kShaderGpuProgramGLES31, blob, *m_Output));
        // A fatal assertion cannot be used in a function that returns a value, so a failed build
        // is recorded here and the test goes on.
        EXPECT_TRUE(static_cast<GlslGpuProgramGLES*>(m_Program.get())->IsSupported());
        return *m_Output->m_Params;
    }

    std::unique_ptr<CreateGpuProgramOutput> m_Output;
    std::unique_ptr<GpuProgram> m_Program;
};

// The leading vec4 gives the array an offset other than zero, so an offset within the block cannot
// be mistaken for one within an element.
const char* const kStructs = "struct Props { vec4 color; float scale; mat4 world; };\n"
                             "layout(std140) uniform OrreryInstancingProps { vec4 before; Props PropsArray[3]; };\n";

// The shader reads a different member from each of the three elements. Reflection has to fold
// these into one struct parameter with a single member list, not one entry per element.
TEST_F(GLESReflectionTest, StructArraysInUniformBlocksBecomeStructParametersWithTheirMembers)
{
    // With instancing off, the same block has its struct members ignored with a warning, as the
    // next test shows.
    ASSERT_TRUE(GetGraphicsCaps().m_HasInstancing);
    LogCapture log;
    const GpuProgramParameters& params =
        Build(std::string(kStructs) + "void main() { SV_Target0 = before + PropsArray[2].color * PropsArray[0].scale "
                                      "+ PropsArray[1].world[0]; }\n");
    EXPECT_TRUE(log.Get().empty()) << (log.Get().empty() ? "" : log.Get()[0].text);
    ASSERT_EQ(1u, params.GetConstantBuffers().size());
    const GpuProgramParameters::ConstantBuffer& cb = params.GetConstantBuffers()[0];
    EXPECT_EQ(1, cb.m_Kind) << "an instancing buffer";
    ASSERT_EQ(1u, cb.m_ValueParams.size()) << "the plain member stays a value";
    EXPECT_STREQ("before", cb.m_ValueParams[0].m_Name.GetName());
    ASSERT_EQ(1u, cb.m_StructParams.size());
    const GpuProgramParameters::StructParameter& props = cb.m_StructParams[0];
    EXPECT_STREQ("PropsArray", props.m_Name.GetName());
    // std140: the array starts after one vec4; an element holds a vec4, a float
    // padded to 16 bytes and a mat4.
    EXPECT_EQ(16, props.m_Index);
    EXPECT_EQ(96, props.m_StructSize);
    EXPECT_EQ(3, props.m_ArraySize);
    struct Member
    {
        const char* name;
        int offset, rows, cols;
    };
    // Member offsets count from the start of an element, not of the block: color fills 0 to 16,
    // scale sits at 16, and world is aligned up to 32 and ends at 96, the element size. A vector
    // counts as one row, so a vec4 is 1 x 4.
    const Member expected[] = {{"color", 0, 1, 4}, {"scale", 16, 1, 1}, {"world", 32, 4, 4}};
    ASSERT_EQ(3u, props.m_Members.size());
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(expected[i].name, props.m_Members[i].m_Name.GetName());
        EXPECT_EQ(expected[i].offset, props.m_Members[i].m_Index);
        EXPECT_EQ(expected[i].rows, props.m_Members[i].m_RowCount);
        EXPECT_EQ(expected[i].cols, props.m_Members[i].m_ColCount);
    }
}

// Each case builds a program that still compiles, and only the struct parameter is dropped. The
// test wants the right message at the right severity, and no trace of the member in the struct or
// loose value lists.
TEST_F(GLESReflectionTest, StructParametersThatCannotBeUsedAreReportedAndSkipped)
{
    struct Case
    {
        const char* name;
        std::string fragment;
        bool instancing;
        const char* message;
        LogType type;
    };
    const Case cases[] = {
        {"outside a uniform block",
         "struct P { vec4 c; };\nuniform P loose[2];\nvoid main() { SV_Target0 = loose[1].c; }\n", true,
         "GLSL: struct parameter 'loose[0].c' resides outside of a uniform block.", kLogTypeError},
        {"an array of one",
         "struct P { vec4 c; };\nlayout(std140) uniform B { P single[1]; };\n"
         "void main() { SV_Target0 = single[0].c; }\n",
         true, "GLSL: Cannot determine the struct size for 'single'.", kLogTypeError},
        {"instancing off", std::string(kStructs) + "void main() { SV_Target0 = PropsArray[2].color; }\n", false,
         "GLSL: ignoring struct parameter 'PropsArray[0].color'.", kLogTypeWarning},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The capability is global, so it is changed just for the build and put back before any
        // check. Otherwise the last case, which turns instancing off, would leak into later tests.
        const bool instancing = GetGraphicsCaps().m_HasInstancing;
        GetGraphicsCaps().m_HasInstancing = c.instancing;
        LogCapture log;
        const GpuProgramParameters& params = Build(c.fragment);
        GetGraphicsCaps().m_HasInstancing = instancing;
        // Other lines may be logged too. Text and severity must match on the same line, and the
        // text may be part of a longer one.
        bool found = false;
        for (const LogCapture::Line& line : log.Get())
            found = found || (line.text.find(c.message) != std::string::npos && line.type == c.type);
        EXPECT_TRUE(found) << c.message;
        for (const GpuProgramParameters::ConstantBuffer& cb : params.GetConstantBuffers())
            EXPECT_TRUE(cb.m_StructParams.empty());
        EXPECT_TRUE(params.GetValueParams().empty()) << "no member becomes a loose value";
    }
}

TEST_F(GLESReflectionTest, ImageUniformsKeepTheUnitsTheShaderBoundThemTo)
{
    // Starting from zero means that a failed query, which writes nothing, ends in the skip below.
    GLint fragmentImages = 0;
    m_Device->GetApi().glGetIntegerv(GL_MAX_FRAGMENT_IMAGE_UNIFORMS, &fragmentImages);
    // OpenGL ES 3.1 allows a fragment limit of zero images, and the shader needs three.
    if (fragmentImages < 3 || !m_Device->GetApi().GetCaps().hasCompute)
        GTEST_SKIP() << "no images in fragment programs";
    const GpuProgramParameters& params =
        Build("layout(binding = 2, rgba8) uniform readonly highp image2D _Albedo;\n"
              "layout(binding = 0, r32ui) uniform readonly highp uimage2DArray _Layers;\n"
              "layout(binding = 1, r32f) uniform readonly highp imageBuffer _Values;\n"
              "uniform sampler2D _Tex;\n"
              "void main() { SV_Target0 = imageLoad(_Albedo, ivec2(0)) + vec4(imageLoad(_Layers, ivec3(0)).x) + "
              "imageLoad(_Values, 0) + texture(_Tex, vec2(0.0)); }\n",
              "320 es"); // image buffers are core from 3.20
    const auto& images = params.GetUAVParams();
    ASSERT_EQ(3u, images.size());
    // Images are matched by name, so the order in which reflection lists them does not matter.
    for (const auto& image : images)
    {
        const std::string name = image.m_Name.GetName();
        SCOPED_TRACE(name);
        if (name == "_Albedo")
            EXPECT_EQ(2, image.m_Index);
        else if (name == "_Layers")
            EXPECT_EQ(0, image.m_Index);
        else
        {
            EXPECT_EQ("_Values", name);
            EXPECT_EQ(0x40000000 | 1, image.m_Index) << "an image buffer is marked";
            // The mark is added to m_Index alone: it becomes 0x40000001, while the plain unit 1
            // stays available here.
            EXPECT_EQ(1, image.m_OriginalIndex);
        }
    }
    ASSERT_EQ(1u, params.GetTextureParams().size()) << "samplers stay textures";
    // The sampler gets unit 0 although _Layers also uses 0, because texture units and image units
    // are numbered separately.
    EXPECT_EQ(0, params.GetTextureParams()[0].m_Index);
}
} // namespace gles_reflection_tests
