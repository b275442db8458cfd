// Program creation and the stages a program drives, on Mesa: the compile and
// link reports, geometry stages and their input primitive, tessellation drawn
// as patches, and kernels' inline samplers.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/ComputeProgramResources.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <GLES3/gl32.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gles_program_stage_tests
{
// Side of the square default surface, in pixels. Centre reads the pixel at (8, 8), well inside
// what DrawCovering fills.
constexpr int kSize = 16;

// Fixture for drawing with one program at a time. Build compiles a text and files it in m_Outputs
// and m_Programs, Use(index) makes the entry at that place current, DrawCovering fills the target
// with it and Centre reads the result. The index counts the Build calls of the test, so the third
// program built is Use(2).
class GLESProgramStageTest : public GLESDeviceFixture
{
protected:
    // The base SetUp runs first because the lines after it need m_Device. The clear to opaque
    // black gives a draw that produces nothing a known result, kBlackPixel.
    void SetUp() override
    {
        GLESDeviceFixture::SetUp();
        ASSERT_TRUE(ContextGLES::ResizeDefaultSurface(kSize, kSize));
        m_Device->SetViewport(RectT<int>(0, 0, kSize, kSize));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    }
    // Everything made through the device is released while m_Device still exists, so the base
    // TearDown comes last. The programs are cleared by hand because the fixture's members are
    // destroyed after TearDown, which would be too late for them.
    void TearDown() override
    {
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        for (ComputeProgramHandle& program : m_Kernels)
            m_Device->DestroyComputeProgram(program);
        m_Programs.clear();
        GLESDeviceFixture::TearDown();
    }

    // Compiles a text that holds all stages of a program. m_Programs owns the result, so the
    // returned pointer is borrowed and ends with the clear in TearDown. A text that fails to build
    // is a valid argument: tests look at the log or at IsSupported afterwards.
    GlslGpuProgramGLES* Build(const std::string& text)
    {
        return BuildTestProgramGLES(*m_Device, text, m_Outputs, m_Programs);
    }

    // Makes a built program current together with its parameter values. The values are prepared
    // from an empty property sheet, so nothing in them comes from a material.
    void Use(size_t index)
    {
        // One program object stands in the first slot for all its stages. The remaining slots of
        // the three arrays are null through aggregate initialisation.
        GpuProgram* programs[kShaderTypeCount] = {m_Programs[index].get()};
        const GpuProgramParameters* params[kShaderTypeCount] = {m_Outputs[index]->m_Params};
        // Emptied so that no values of an earlier Use remain. The buffer is a member, which keeps
        // the memory behind the pointer handed to the device alive after this method returns.
        m_Values.clear();
        const ShaderPropertySheet none;
        m_Outputs[index]->m_Params->PrepareValues(&none, nullptr, m_Values, 0, nullptr, nullptr);
        // The address is taken after PrepareValues, since filling the array can move its storage.
        const uint8_t* data[kShaderTypeCount] = {m_Values.data()};
        m_Device->SetShadersThreadable(programs, params, data);
    }

    // The buffer is entered in m_Buffers and deleted by TearDown, so callers must not delete it.
    // Without data its content is left for later, as for the output buffer a kernel fills.
    GfxBuffer* Buffer(size_t size, GfxBufferTarget target, const void* data = nullptr)
    {
        return CreateTestBufferGLES(*m_Device, m_Buffers, size, target, data);
    }

    // The whole target covered by one triangle of two-component positions, drawn as `topology`.
    void DrawCovering(GfxPrimitiveType topology, ShaderChannelMask channels = 1)
    {
        // The corners (-1, -1), (3, -1) and (-1, 3) enclose the whole clip square: the long edge
        // is the line x + y = 2, which just touches the corner (1, 1). No pixel of the target is
        // left out.
        const float triangle[] = {-1, -1, 3, -1, -1, 3};
        // Created by the first draw of a test and reused by later ones. m_Buffers holds the same
        // pointer and is what frees it.
        if (m_Triangle == nullptr)
            m_Triangle = Buffer(sizeof(triangle), kGfxBufferTargetVertex, triangle);
        VertexChannelsInfo info;
        // Both channels describe the same two floats, so a program that also reads a texture
        // coordinate gets the position again and needs no second buffer.
        info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
        info.channels[kShaderChannelTexCoord0] = {0, 0, kVertexFormatFloat, 2};
        VertexStreamSource stream;
        stream.buffer = m_Triangle;
        // Two floats of 4 bytes per vertex.
        stream.stride = 8;
        DrawBuffersRange range;
        range.topology = topology;
        // Three vertices whatever the topology: one triangle, or three separate points when the
        // caller asks for points.
        range.vertexCount = 3;
        m_Device->DrawBuffers(nullptr, 2, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(info), channels);
    }

    std::array<uint8_t, 4> Centre()
    {
        // Starts as zeros, so a failed capture returns alpha 0 and equals neither kGreenPixel nor
        // kBlackPixel.
        std::array<uint8_t, 4> rgba{};
        EXPECT_TRUE(m_Device->CaptureScreenshot(kSize / 2, kSize / 2, 1, 1, rgba.data()));
        return rgba;
    }

    // Runs parallel to m_Programs: Use takes the parameters from here and the program from there
    // under one index.
    std::vector<std::unique_ptr<CreateGpuProgramOutput>> m_Outputs;
    std::vector<std::unique_ptr<GpuProgram>> m_Programs;
    std::vector<ComputeProgramHandle> m_Kernels;
    std::vector<GfxBuffer*> m_Buffers;
    GfxBuffer* m_Triangle = nullptr;
    dynamic_array<uint8_t> m_Values;
};

// Each stage is wrapped in its own #ifdef and carries its own #version line, so stage texts can
// simply be joined into one program text.
const char* const kVertex = "#ifdef VERTEX\n#version 320 es\nin highp vec2 in_POSITION0;\n"
                            "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n";
// Writes a constant opaque green, so a green centre pixel shows that the stages before it
// delivered a primitive covering it.
const char* const kGreen = "#ifdef FRAGMENT\n#version 320 es\nprecision highp float;\n"
                           "layout(location = 0) out vec4 SV_Target0;\n"
                           "void main() { SV_Target0 = vec4(0.0, 1.0, 0.0, 1.0); }\n#endif\n";

// A geometry stage that passes `input` primitives through as points or triangles.
std::string GeometryProgram(const char* input, int vertices)
{
    // The output primitive follows from the vertex count: 3 gives a triangle strip, 2 a line
    // strip, anything else points. The generated loop reads gl_in[0] up to gl_in[vertices - 1], so
    // the count must not exceed what the input primitive supplies. "triangles_adjacency" supplies
    // six vertices, of which a count of 3 reads the first three.
    const char* output = vertices == 3 ? "triangle_strip" : vertices == 2 ? "line_strip" : "points";
    return std::string(kVertex) + "#ifdef GEOMETRY\n#version 320 es\nlayout(" + input + ") in;\nlayout(" + output +
           ", max_vertices = " + std::to_string(vertices) + ") out;\nvoid main() { for (int i = 0; i < " +
           std::to_string(vertices) +
           "; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } EndPrimitive(); }\n#endif\n" + kGreen;
}

const std::array<uint8_t, 4> kGreenPixel = {0, 255, 0, 255};
const std::array<uint8_t, 4> kBlackPixel = {0, 0, 0, 255};

// Runs each failure under its own log capture and looks for a line with the expected type,
// beginning, content and end. The first two cases use real driver errors through Build; the last
// two call the checks directly on a copy of the API.
TEST_F(GLESProgramStageTest, CompileAndLinkFailuresAreReportedWithTheDriversLogOrTheirOwnText)
{
    const ApiGLES& real = m_Device->GetApi();
    // The same wrapper with a driver that fails without a log.
    ApiGLES silent = real;
    // Answers 0 to whatever is asked. The compile status then reads as failed and the log length
    // as zero, which is how a driver without a log looks. A lambda without captures converts to
    // the plain function pointer the table holds, and the device's own table stays as it was.
    silent.glGetShaderiv = [](GLuint, GLenum, GLint* value) { *value = 0; };
    silent.glGetProgramiv = [](GLuint, GLenum, GLint* value) { *value = 0; };
    struct Case
    {
        const char* name;
        std::function<void()> run;
        LogType type;
        // The three texts must all fit the same log line. An empty string fits any line, which is
        // how a case leaves one of them open.
        const char* starts;
        const char* contains;
        const char* ends;
    };
    const Case cases[] = {
        {"a compile error prints the driver's log as it is",
         [&] { Build("#ifdef VERTEX\n#version 320 es\nvoid main() { gl_Position = undefined_thing; }\n#endif\n"); },
         kLogTypeConsole, "", "undefined_thing' undeclared", "\n"},
        {"a link error",
         [&]
         {
             Build(std::string(kVertex) + "#ifdef FRAGMENT\n#version 320 es\nprecision highp float;\nin vec4 never;\n"
                                          "layout(location = 0) out vec4 c;\nvoid main() { c = never; }\n#endif\n");
         },
         kLogTypeError, "-------- GLSL link error: ", "never", "\n\n"},
        {"a compile failure without a log",
         [&]
         {
             // A real shader object is needed, because the check is expected to delete it and to
             // overwrite the caller's name with kDeletedGLName.
             GLuint shader = real.glCreateShader(GL_VERTEX_SHADER);
             EXPECT_FALSE(silent.CheckShader(shader, false, 7));
             EXPECT_EQ(kDeletedGLName, shader);
         },
         kLogTypeError, "GLSL compilation failed, no infolog provided", "", ""},
        {"a link failure without a log",
         [&]
         {
             GLuint program = real.glCreateProgram();
             EXPECT_FALSE(silent.CheckProgram(program));
             EXPECT_EQ(kDeletedGLName, program);
         },
         kLogTypeError, "-------- GLSL link failed, no info log provided.", "", ""},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        c.run();
        bool found = false;
        for (const LogCapture::Line& line : log.Get())
        {
            const std::string& t = line.text;
            // rfind with position 0 compares the beginning alone. The size test has to come before
            // the comparison of the end: for a line shorter than the ending the unsigned
            // subtraction would wrap around and compare would throw.
            if (line.type != c.type || t.rfind(c.starts, 0) != 0 || t.find(c.contains) == std::string::npos ||
                t.size() < std::strlen(c.ends) ||
                t.compare(t.size() - std::strlen(c.ends), std::strlen(c.ends), c.ends) != 0)
                continue;
            found = true;
            EXPECT_EQ(std::string::npos, t.find("-------- GLSL error")) << c.name;
        }
        // On failure the first captured line is printed too, to show what was logged instead.
        EXPECT_TRUE(found) << c.name << (log.Get().empty() ? "" : ": " + log.Get()[0].text);
        // Deleting a shader or program name a second time raises GL_INVALID_VALUE, which would
        // still be pending here.
        EXPECT_EQ(GLenum(GL_NO_ERROR), real.glGetError()) << c.name << ": the object is deleted once";
    }
}

// The program reads two attributes while the limit is lowered to one for a single draw. The first
// still gets its data, so the triangle covers the centre, and the constant green does not depend
// on the missing second one.
TEST_F(GLESProgramStageTest, AttributesBeyondTheDriversMaximumAreNotBoundAndAreReported)
{
    Build(std::string("#ifdef VERTEX\n#version 320 es\nin highp vec2 in_POSITION0;\nin highp vec2 in_TEXCOORD0;\n"
                      "out highp vec2 uv;\n"
                      "void main() { uv = in_TEXCOORD0; gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n") +
          kGreen);
    ASSERT_TRUE(m_Programs[0]->IsSupported());
    Use(0);
    const int maximum = m_Device->GetApi().GetCaps().maxVertexAttributes;
    // Lowered after the program is built and made current, so the limit acts on the draw and not
    // on the build.
    m_Device->GetApi().GetCapsForTests().maxVertexAttributes = 1;
    LogCapture log;
    // The program's own channel mask is passed, because the default mask of 1 would not offer the
    // texture coordinate.
    DrawCovering(kPrimitiveTriangles, ShaderChannelMask(m_Outputs[0]->m_ShaderChannels));
    // Put back before the first ASSERT below, which could leave the test with the lowered limit in
    // place.
    m_Device->GetApi().GetCapsForTests().maxVertexAttributes = maximum;
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeConsole, log.Get()[0].type);
    // The program has two attributes, so the 1 after "got" fits the zero-based index of the
    // refused one and not a count.
    EXPECT_EQ("OpenGL warning: Trying to bind too many vertex attributes (got 1 max is 1).\n", log.Get()[0].text);
    EXPECT_EQ(kGreenPixel, Centre()) << "the position still draws";
}

TEST_F(GLESProgramStageTest, AGeometryStageKnowsItsInputPrimitiveAndADrawOfAnotherIsReportedOnce)
{
    struct Case
    {
        const char* input;
        int vertices;
        int topology;
    };
    const Case cases[] = {
        {"points", 1, kPrimitivePoints}, {"lines", 2, kPrimitiveLines}, {"triangles", 3, kPrimitiveTriangles}};
    for (const Case& c : cases)
    {
        LogCapture log;
        // Built in table order, which puts the triangle program at index 2 for the Use call after
        // the loop.
        GlslGpuProgramGLES* program = Build(GeometryProgram(c.input, c.vertices));
        ASSERT_TRUE(program->IsSupported()) << c.input << (log.Get().empty() ? "" : ": " + log.Get()[0].text);
        EXPECT_EQ(c.topology, program->GetGeometryInputTopology()) << c.input;
    }

    // The triangle program draws triangles; points reach GL (which draws nothing) after one report.
    Use(2);
    LogCapture log;
    DrawCovering(kPrimitiveTriangles);
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(kGreenPixel, Centre());
    // The triangle left the centre green. Without this clear, points that draw nothing could not
    // be told from points that draw.
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // Drawn twice with the same mismatch, so that the count of one below shows the report is not
    // repeated.
    DrawCovering(kPrimitivePoints);
    DrawCovering(kPrimitivePoints);
    EXPECT_EQ(1u, log.CountContaining(
                      "The given primitive topology does not match with the topology expected by the geometry shader"));
    EXPECT_EQ(kBlackPixel, Centre());
    // GL rejects a draw whose topology does not fit the geometry stage with an error. glGetError
    // hands back one flag per call, so it is called until none is left.
    while (m_Device->GetApi().glGetError() != GL_NO_ERROR)
    {
    }
}

// The shader is valid GLSL, so the refusal does not come from the compiler but from the program's
// own look at the input primitive, as the logged message shows.
TEST_F(GLESProgramStageTest, AGeometryStageTakingAdjacencyIsRefused)
{
    LogCapture log;
    GlslGpuProgramGLES* program = Build(GeometryProgram("triangles_adjacency", 3));
    EXPECT_FALSE(program->IsSupported());
    EXPECT_FALSE(program->HasVariants()) << "its GL program is deleted";
    EXPECT_TRUE(log.Contains("GLSL shader program has a geometry shader with unsupported primitive input type"));
}

TEST_F(GLESProgramStageTest, ATessellatedProgramDrawsPatchesOfItsControlStagesSize)
{
    // The hull stage passes three control points through and sets all levels to 1, so the patch is
    // not subdivided. The domain stage weights the corners by gl_TessCoord: (1, 0, 0) yields the
    // first corner unchanged. The outcome is the covering triangle itself.
    const std::string tessellated =
        std::string(kVertex) +
        "#ifdef HULL\n#version 320 es\nlayout(vertices = 3) out;\n"
        "void main() { gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
        "  gl_TessLevelInner[0] = 1.0; gl_TessLevelOuter[0] = gl_TessLevelOuter[1] = gl_TessLevelOuter[2] = 1.0; }\n"
        "#endif\n#ifdef DOMAIN\n#version 320 es\nlayout(triangles) in;\n"
        "void main() { gl_Position = gl_TessCoord.x * gl_in[0].gl_Position + gl_TessCoord.y * gl_in[1].gl_Position"
        " + gl_TessCoord.z * gl_in[2].gl_Position; }\n#endif\n" +
        kGreen;
    LogCapture log;
    GlslGpuProgramGLES* program = Build(tessellated);
    ASSERT_TRUE(program->IsSupported()) << (log.Get().empty() ? "" : log.Get()[0].text);
    EXPECT_TRUE(program->HasTessellation());
    EXPECT_EQ(3, program->GetPatchVertexCount());
    // Another patch size left in the context from elsewhere.
    m_Device->GetApi().glPatchParameteri(GL_PATCH_VERTICES, 4);
    Use(0);
    // The caller still asks for triangles; the program's tessellation turns them into patches. If
    // the size of 4 stayed in the context, three vertices would not complete a patch and the
    // centre would stay black.
    DrawCovering(kPrimitiveTriangles);
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "patch draw", __FILE__, __LINE__));
    GLint size = 0;
    m_Device->GetApi().glGetIntegerv(GL_PATCH_VERTICES, &size);
    EXPECT_EQ(3, size);
    EXPECT_EQ(kGreenPixel, Centre());
}

// One work group of two invocations samples a texture of two texels at u = 0.5 and u = 1.25, two
// places where filter and wrap mode change the colour. The cases run in sequence on one device, so
// each also checks that the sampler of the case before it does not linger.
TEST_F(GLESProgramStageTest, AKernelsInlineSamplerOverridesTheTexturesOwnFilterAndWrap)
{
    ASSERT_TRUE(m_Device->GetApi().GetCaps().hasCompute && m_Device->GetApi().GetCaps().hasSamplerObjects);
    // The bindings 0 and 1 written here must match textureBindPoints and outBindPoints in the loop
    // below.
    const std::string source = "#version 310 es\nlayout(local_size_x = 2) in;\n"
                               "layout(binding = 0) uniform highp sampler2D tex;\n"
                               "layout(std430, binding = 1) buffer Out { vec4 o[]; };\n"
                               "void main() { uint i = gl_GlobalInvocationID.x;\n"
                               "  o[i] = textureLod(tex, vec2(i == 0u ? 0.5 : 1.25, 0.5), 0.0); }\n";
    ComputeProgramHandle kernel =
        m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size());
    ASSERT_TRUE(kernel.IsValid());
    m_Kernels.push_back(kernel);
    // Red then blue; the texture itself samples the nearest texel and clamps.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 0, 255, 255};
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(texture, kTexDim2D, texels, sizeof(texels), 2, 1, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    GfxTextureSamplingParams sampling;
    sampling.filterMode = 0;
    sampling.wrapU = sampling.wrapV = sampling.wrapW = 1;
    m_Device->SetTextureSamplingParams(texture, sampling);
    // Two vec4 results of 16 bytes each.
    GfxBuffer* out = Buffer(32, kGfxBufferTargetStructured);

    using Texel = std::array<float, 4>;
    const Texel red = {1, 0, 0, 1}, blue = {0, 0, 1, 1}, mix = {0.5f, 0, 0.5f, 1};
    struct Case
    {
        const char* name;
        int32_t entry; // the sampler entry: the type in its high 16 bits
        Texel centre;  // at u = 0.5, between the texels
        Texel beyond;  // at u = 1.25
    };
    // At u = 0.5 the position is 0.5 * 2 = 1.0 texels: nearest takes texel 1, blue, while bilinear
    // mixes both halves. At u = 1.25 clamping stays on the last texel, blue, while repeating wraps
    // to 0.25 and finds red.
    const Case cases[] = {
        {"no inline sampler: the texture's own", -1, blue, blue},
        {"point, repeat", int32_t(0u << 16), blue, red},
        {"bilinear, clamp on every axis", int32_t(0x55u << 16), mix, blue},
        {"none again: the unit's sampler object is gone", -1, blue, blue},
        {"bilinear, clamp again: the same sampler object", int32_t(0x55u << 16), mix, blue},
    };
    for (const Case& c : cases)
    {
        ComputeResourceBindings bindings;
        bindings.textureCount = 1;
        bindings.textures[0] = texture;
        bindings.textureDimensions[0] = kTexDim2D;
        bindings.textureBindPoints[0] = 0;
        bindings.builtinSamplerCount = 1;
        bindings.builtinSamplers[0] = c.entry;
        bindings.outCount = 1;
        bindings.outBuffers[0] = out->GetDesc().computeBufferID;
        bindings.outBindPoints[0] = 1;
        m_Device->SetComputeProgram(kernel);
        m_Device->UpdateComputeResources(bindings);
        m_Device->DispatchComputeProgram(kernel, 1, 1, 1);
        // The first four floats come from invocation 0, the centre, and the last four from
        // invocation 1.
        float values[8] = {};
        m_Device->GetComputeBufferData(out, values, sizeof(values), 0);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(c.centre[k], values[k], 0.01f) << c.name << " centre " << k;
            EXPECT_NEAR(c.beyond[k], values[4 + k], 0.01f) << c.name << " beyond " << k;
        }
    }
    // Three cases carry an inline sampler but use two different types between them, so the
    // repeated type must find the object already made.
    EXPECT_EQ(2, m_Device->GetSamplerObjects().GetCreatedCount()) << "one object per type";
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "inline samplers", __FILE__, __LINE__));
    m_Device->DeleteTexture(texture);
}
// The colour tells which buffer a draw read: red is stored in the 32-byte one, green in the
// 64-byte one. Moving the binding changes the picture without any change to the program's text.
TEST_F(GLESProgramStageTest, InstancingBindingsMoveToTheBufferOfTheNewSizeAndTheDrawUsesThatSizesVariant)
{
    // The block holds one colour per instance; its size follows the array size.
    GlslGpuProgramGLES* program =
        Build("#ifdef VERTEX\n#version 320 es\n#ifndef ORRERY_RUNTIME_INSTANCING_ARRAY_SIZE\n"
              "#define ORRERY_RUNTIME_INSTANCING_ARRAY_SIZE 2\n#endif\nin highp vec2 in_POSITION0;\n"
              "layout(std140) uniform Props { vec4 _Colors[ORRERY_RUNTIME_INSTANCING_ARRAY_SIZE]; };\n"
              "out vec4 colour;\n"
              "void main() { colour = _Colors[0]; gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
              "#ifdef FRAGMENT\n#version 320 es\nprecision highp float;\nin vec4 colour;\n"
              "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = colour; }\n#endif\n");
    ASSERT_TRUE(program->IsSupported());
    const auto& blocks = m_Outputs[0]->m_Params->GetConstantBuffers();
    ASSERT_EQ(1u, blocks.size());
    // Two vec4 elements of 16 bytes, from the default array size of 2 in the shader.
    ASSERT_EQ(32, blocks[0].m_Size);
    ConstantBuffersGLES& cbs = m_Device->GetConstantBuffers();
    const CbKey small = blocks[0].GetKey();
    // Keeps the low 32 bits of the small key as the first argument and changes the size: 4
    // instances * 16 bytes = 64.
    const CbKey large = ConstantBuffersGLES::Key(uint32_t(small), 64);
    const float red[] = {1, 0, 0, 1}, green[] = {0, 1, 0, 1};
    Use(0);
    cbs.SetCBConstant(cbs.FindCB(small), 0, red, sizeof(red));
    DrawCovering(kPrimitiveTriangles);
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Centre());
    // The binding point the small buffer has after a real draw. Each step must leave its target
    // buffer at this same point.
    const int point = cbs.GetBindIndex(cbs.FindCB(small));
    ASSERT_GE(point, 0);

    struct Step
    {
        const char* name;
        CbKey from, to;
        uint32_t instances;
        std::array<uint8_t, 4> pixel;
        uint32_t arraySize;
    };
    // The order matters, because each step starts from the binding the step before it left: small
    // to large, back again, then no move at all.
    const Step steps[] = {
        {"four instances: the 64-byte buffer and the variant for 4", small, large, 4, {0, 255, 0, 255}, 4},
        {"back to the program as written", large, small, 0, {255, 0, 0, 255}, 0},
        {"the same keys move nothing; the count still applies", small, small, 4, {255, 0, 0, 255}, 4},
    };
    for (const Step& s : steps)
    {
        m_Device->AdjustInstancingConstantBufferBindings(&s.from, &s.to, 1, s.instances);
        // The large buffer is looked up after the adjustment and filled before the draw. FindCB
        // gives a negative index for a key it does not hold, which must not reach SetCBConstant.
        if (cbs.FindCB(large) >= 0)
            cbs.SetCBConstant(cbs.FindCB(large), 0, green, sizeof(green));
        DrawCovering(kPrimitiveTriangles);
        EXPECT_EQ(s.pixel, Centre()) << s.name;
        EXPECT_EQ(s.arraySize, program->GetCurrentVariant().m_InstancingArraySize) << s.name;
        EXPECT_EQ(point, cbs.GetBindIndex(cbs.FindCB(s.to))) << s.name;
        // When the keys are equal the buffer keeps its binding, so the check that the old one was
        // released applies to real moves alone.
        if (s.from != s.to)
        {
            EXPECT_EQ(-1, cbs.GetBindIndex(cbs.FindCB(s.from))) << s.name;
        }
    }
    // The program as written counts as one and the variant for 4 as the other. The third step asks
    // for 4 again and must reuse the variant from the first.
    EXPECT_EQ(2u, program->GetVariantCount()) << "the variant for 4 is compiled once";
    // An old key the device does not know moves nothing.
    const CbKey unknown = ConstantBuffersGLES::Key(12345u, 16);
    m_Device->AdjustInstancingConstantBufferBindings(&unknown, &large, 1, 0);
    // The last step left the small buffer bound, so the large one has no binding point. It must
    // not gain one from a move whose source is unknown.
    EXPECT_EQ(-1, cbs.GetBindIndex(cbs.FindCB(large)));
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "instancing", __FILE__, __LINE__));
}
} // namespace gles_program_stage_tests
