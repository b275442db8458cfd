// Program creation against what the device reports, on Mesa: kernels that fail
// to compile or link report through the wrapper's checks, and geometry and
// tessellation stages build only where the shader caps list them.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/DriverWorkaroundsGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <GLES3/gl32.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gles_program_caps_tests
{
// Tests here change the process-wide shader caps and build programs on the fixture's device. The
// fixture keeps the earlier caps and holds the built programs until the end of the test, so a test
// body can use the raw pointers from Build without freeing them.
class GLESProgramCapsTest : public GLESDeviceFixture
{
protected:
    void TearDown() override
    {
        // Restored here and not in the test body, because TearDown also runs after a failed ASSERT
        // has left the body early. Otherwise the cleared bits would leak into later tests.
        GetGraphicsCaps().m_ShaderCaps = m_SavedShaderCaps;
        // The programs go before the base fixture's teardown, while the device they were built on
        // is still in place.
        m_Programs.clear();
        GLESDeviceFixture::TearDown();
    }

    GlslGpuProgramGLES* Build(const std::string& text)
    {
        return BuildTestProgramGLES(*m_Device, text, m_Outputs, m_Programs);
    }

    ComputeProgramHandle Kernel(const std::string& source)
    {
        // The length is passed explicitly and does not count the string's terminating zero.
        return m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size());
    }

    // Read while the fixture object is constructed, which googletest does for each test before
    // SetUp, so the value put back is the one from before the test began.
    uint32_t m_SavedShaderCaps = GetGraphicsCaps().m_ShaderCaps;
    std::vector<std::unique_ptr<CreateGpuProgramOutput>> m_Outputs;
    std::vector<std::unique_ptr<GpuProgram>> m_Programs;
};

TEST_F(GLESProgramCapsTest, KernelsThatFailReportTheDriversLogAndGiveNoProgram)
{
    ASSERT_TRUE(m_Device->GetApi().GetCaps().hasCompute);
    struct Case
    {
        const char* name;
        const char* source;
        LogType type; // of the line holding `driverText`
        const char* driverText;
        bool linkMessage; // "ERROR: Unable to link compute shader!" follows
    };
    // The first kernel assigns to an undeclared name, which the driver's compile log quotes. The
    // second is valid to compile but declares no local size, which GLSL ES rejects only at link
    // time, so it reaches the separate link message.
    const Case cases[] = {
        {"a compile error", "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() { undefined_thing = 1; }\n",
         kLogTypeConsole, "undefined_thing", false},
        {"a link error (no work-group size)", "#version 310 es\nvoid main() { }\n", kLogTypeError,
         "-------- GLSL link error: ", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ComputeProgramHandle kernel = Kernel(c.source);
        EXPECT_FALSE(kernel.IsValid());
        // The loop checks the type of each line that holds the text, and would pass without
        // checking anything if no line matched; this flag catches that.
        bool found = false;
        for (const LogCapture::Line& line : log.Get())
            if (line.text.find(c.driverText) != std::string::npos)
            {
                found = true;
                EXPECT_EQ(c.type, line.type) << line.text;
            }
        EXPECT_TRUE(found);
        EXPECT_EQ(c.linkMessage ? 1u : 0u, log.CountContaining("ERROR: Unable to link compute shader!"));
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "kernel", __FILE__, __LINE__)) << "nothing deleted twice";
    }
    // A kernel that builds after the failures.
    ComputeProgramHandle kernel = Kernel("#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() { }\n");
    EXPECT_TRUE(kernel.IsValid());
    m_Device->DestroyComputeProgram(kernel);
}

// Each stage sits in its own #ifdef block, so a program's text is made by joining the pieces a
// case needs. Every block carries its own #version, which must come first in the source GL
// receives.
const char* const kVertex = "#ifdef VERTEX\n#version 320 es\nin highp vec2 in_POSITION0;\n"
                            "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n";
const char* const kFragment = "#ifdef FRAGMENT\n#version 320 es\nprecision highp float;\n"
                              "layout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
// Passes a triangle through unchanged: three vertices emitted, which is also the declared maximum.
const char* const kGeometry =
    "#ifdef GEOMETRY\n#version 320 es\nlayout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n"
    "void main() { for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } }\n#endif\n";
// HULL is the control stage and DOMAIN the evaluation stage. All levels are 1.0, so a patch stays
// one triangle, and the evaluation stage weights the three corners by gl_TessCoord.
const char* const kTessellation =
    "#ifdef HULL\n#version 320 es\nlayout(vertices = 3) out;\n"
    "void main() { gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
    "  gl_TessLevelInner[0] = 1.0; gl_TessLevelOuter[0] = gl_TessLevelOuter[1] = gl_TessLevelOuter[2] = 1.0; }\n"
    "#endif\n#ifdef DOMAIN\n#version 320 es\nlayout(triangles) in;\n"
    "void main() { gl_Position = gl_TessCoord.x * gl_in[0].gl_Position + gl_TessCoord.y * gl_in[1].gl_Position"
    " + gl_TessCoord.z * gl_in[2].gl_Position; }\n#endif\n";

TEST_F(GLESProgramCapsTest, GeometryAndTessellationStagesBuildOnlyWhereTheShaderCapsListThem)
{
    // Taken before any bit is cleared; each case below starts again from this value.
    const uint32_t caps = GetGraphicsCaps().m_ShaderCaps;
    ASSERT_NE(0u, caps & kShaderCapsGeometryShaders) << "OpenGL ES 3.2 has geometry stages";
    // Compared with the whole mask and not just with nonzero, because tessellation takes more than
    // one bit: a case below clears 0x20000, which is bit 17, and expects a refusal.
    ASSERT_EQ(uint32_t(kShaderCapsTessellation), caps & kShaderCapsTessellation) << "and tessellation";
    struct Case
    {
        const char* name;
        std::string text;
        uint32_t cleared; // shader-caps bits taken away first
        bool supported;
    };
    // Each stage is tried with its own bits, without them, and, for geometry, without the other
    // stage's bits. The last case clears both sets to show that a plain vertex and fragment
    // program depends on neither.
    const Case cases[] = {
        {"geometry", std::string(kVertex) + kGeometry + kFragment, 0, true},
        {"geometry without its bit", std::string(kVertex) + kGeometry + kFragment, kShaderCapsGeometryShaders, false},
        {"geometry without the tessellation bit", std::string(kVertex) + kGeometry + kFragment, kShaderCapsTessellation,
         true},
        {"tessellation", std::string(kVertex) + kTessellation + kFragment, 0, true},
        {"tessellation without its bit", std::string(kVertex) + kTessellation + kFragment, kShaderCapsTessellation,
         false},
        {"tessellation without bit 17 alone", std::string(kVertex) + kTessellation + kFragment, 0x20000, false},
        {"vertex and fragment without either", std::string(kVertex) + kFragment,
         kShaderCapsGeometryShaders | kShaderCapsTessellation, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Masks the original value, so bits cleared for one case do not carry over to the next.
        GetGraphicsCaps().m_ShaderCaps = caps & ~c.cleared;
        LogCapture log;
        GlslGpuProgramGLES* program = Build(c.text);
        EXPECT_EQ(c.supported, program->IsSupported());
        // A refused stage is not compiled: no driver log, only the note that the variant failed.
        EXPECT_EQ(c.supported ? 0u : 1u, log.Count()) << (log.Get().empty() ? "" : log.Get()[0].text);
        // Together with the count above, this makes the note the only line logged for a refused
        // program.
        EXPECT_EQ(c.supported ? 0u : 1u, log.CountContaining("Note: Creation of internal variant of shader"));
    }
}
// The vertex sources handed to GL while it is installed (the real call still runs).
class ShaderSourceRecorder
{
public:
    // Swaps the entry in the device's function table, so calls made through that table reach
    // Record, whichever stage they are for. Recorders must not be nested: the second would save
    // Record as the real function, and Record would then call itself without end.
    explicit ShaderSourceRecorder(ApiGLES& api) : m_Api(api), m_Real(api.glShaderSource)
    {
        s_Real = m_Real;
        Sources().clear();
        api.glShaderSource = &Record;
    }
    // Puts the real function back, so only programs built during the recorder's lifetime are
    // recorded. The recorded text stays until the next recorder clears it.
    ~ShaderSourceRecorder() { m_Api.glShaderSource = m_Real; }
    static std::vector<std::string>& Sources()
    {
        static std::vector<std::string> s_Sources;
        return s_Sources;
    }

private:
    static void Record(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
    {
        // Keeps only the first string of the call and reads it up to its terminating zero; the
        // real call still receives all the strings and lengths.
        Sources().push_back(strings[0]);
        s_Real(shader, count, strings, lengths);
    }
    ApiGLES& m_Api;
    decltype(ApiGLES::glShaderSource) m_Real;
    // Static because Record must have GL's plain function signature and so has no instance to ask.
    static inline decltype(ApiGLES::glShaderSource) s_Real = nullptr;
};

TEST_F(GLESProgramCapsTest, DriverQuirksShapeTheStagesGLIsGiven)
{
    DriverCapsGLES& caps = m_Device->GetApi().GetCapsForTests();
    // The identity is shared and const, so it cannot be edited in place. The real one is held here
    // and put back at the end.
    const std::shared_ptr<const DriverIdentityGLES> realIdentity = caps.identity;
    const bool realFetch = caps.hasVertexTextureFetch;
    // The test keeps a non-const pointer to the object that caps.identity shares, so later writes
    // to isNVIDIA and isAdreno are seen by the device without assigning it again.
    auto identity = std::make_shared<DriverIdentityGLES>();
    caps.identity = identity;

    // NVIDIA without vertex texture fetch: the external-image directive leaves the vertex stage.
    const std::string vertex = "#ifdef VERTEX\n#version 320 es\n#extension GL_OES_EGL_image_external : enable\n"
                               "in highp vec2 in_POSITION0;\n"
                               "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n";
    struct Case
    {
        bool nvidia, fetch, kept;
    };
    // The directive goes only when both conditions meet: NVIDIA with fetch keeps it, and so does
    // another driver without fetch.
    for (const Case& c : {Case{true, false, false}, Case{true, true, true}, Case{false, false, true}})
    {
        SCOPED_TRACE(testing::Message() << "NVIDIA " << c.nvidia << ", fetch " << c.fetch);
        identity->isNVIDIA = c.nvidia;
        caps.hasVertexTextureFetch = c.fetch;
        ShaderSourceRecorder recorder(m_Device->GetApi());
        EXPECT_TRUE(Build(vertex + kFragment)->IsSupported());
        ASSERT_FALSE(ShaderSourceRecorder::Sources().empty());
        // The first source recorded is the vertex stage, as the in_POSITION0 in the expected text
        // confirms.
        const std::string& given = ShaderSourceRecorder::Sources()[0];
        EXPECT_EQ(c.kept, given.find("GL_OES_EGL_image_external") != std::string::npos) << given;
        // Removing the directive leaves its line break behind, hence the empty line after #version
        // in the second text.
        const char* expected = c.kept ? "#version 320 es\n#extension GL_OES_EGL_image_external : enable\nin highp"
                                      : "#version 320 es\n\nin highp vec2 in_POSITION0;";
        // Position 0 means the source must begin with this text, so nothing may stand before
        // #version, not even the #ifdef line that wrapped the stage.
        EXPECT_EQ(0u, given.find(expected)) << "only the directive goes: " << given;
    }
    // Back to a neutral identity, so that the Adreno flag is the only difference between the two
    // builds below.
    identity->isNVIDIA = false;
    caps.hasVertexTextureFetch = realFetch;

    // Adreno: the control stage stays attached to a linked tessellated program.
    for (bool adreno : {false, true})
    {
        SCOPED_TRACE(adreno ? "Adreno" : "other");
        identity->isAdreno = adreno;
        GlslGpuProgramGLES* program = Build(std::string(kVertex) + kTessellation + kFragment);
        ASSERT_TRUE(program->IsSupported());
        GLuint attached[5] = {};
        GLsizei count = 0;
        // Asks GL itself what is still attached after linking. The array has room for more than
        // the one shader expected, so extra ones would be counted too.
        glGetAttachedShaders(program->GetGLProgram(), 5, &count, attached);
        // An ASSERT, because attached[0] holds a shader name only when the count is 1.
        ASSERT_EQ(adreno ? 1 : 0, count);
        if (adreno)
        {
            GLint type = 0;
            m_Device->GetApi().glGetShaderiv(attached[0], GL_SHADER_TYPE, &type);
            EXPECT_EQ(GL_TESS_CONTROL_SHADER, type);
        }
    }
    caps.identity = realIdentity;
}
} // namespace gles_program_caps_tests
