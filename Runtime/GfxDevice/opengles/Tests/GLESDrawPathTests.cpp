// The draw path through the device interface on Mesa: GLSL programs built from
// blobs, their parameters read from the driver, values prepared from property
// sheets, buffers, vertex layouts and textures, checked by exact pixels.
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <GLES3/gl32.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gles_draw_path_tests
{
// The size of the default target. Since it is twice as wide as it is high, pixel centres convert
// to clip space differently on each axis: x = (px + 0.5) / 16 - 1 and y = (py + 0.5) / 8 - 1.
// Pixel (2, 2) is therefore at about (-0.84, -0.69), and pixel (30, 14) at about (0.91, 0.81). The
// pixel checks below depend on these numbers, so a new size means checking them again.
constexpr int kWidth = 32;
constexpr int kHeight = 16;

// Turns a string into the id under which property sheets store values. The spelling has to match
// the uniform, sampler or block name in the GLSL text exactly, because the reflected parameters
// carry the names the driver reports.
Tintwork::FastPropertyName Name(const char* name)
{
    Tintwork::FastPropertyName id;
    id.Init(name);
    return id;
}

// Copies the characters without the terminating zero, so the blob's own size is what marks the end
// of the source.
GfxProgramBlob Blob(const std::string& text)
{
    GfxProgramBlob blob;
    blob.resize_initialized(text.size());
    std::memcpy(blob.data(), text.data(), text.size());
    return blob;
}

// A position-only program whose colour is a uniform, as the shader compiler writes one.
const char* const kColorProgram = "#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\n"
                                  "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
                                  "#ifdef FRAGMENT\n#version 300 es\nuniform vec4 _Color;\n"
                                  "layout(location = 0) out vec4 SV_Target0;\n"
                                  "void main() { SV_Target0 = _Color; }\n#endif\n";

// The fixture keeps one current program, and its helpers build on each other: Build replaces
// m_Program and m_Output, SetShaders prepares values for that pair, and Draw takes its channel
// mask from m_Output. The order is therefore Build, SetShaders, Draw, and another Build means
// calling SetShaders again before drawing. A test that needs several programs alive at once has to
// hold them itself.
class GLESDrawPathTest : public testing::Test
{
protected:
    // Starts each test on a fresh device with an opaque black target, which is why untouched
    // pixels are expected as {0, 0, 0, 255} later on. If the device does not start, the fatal
    // assertion leaves SetUp early and googletest skips the test body but still runs TearDown.
    void SetUp() override
    {
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, kWidth, kHeight));
        m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    }
    // Releases things in order of dependence. DeleteBuffer is a call on the device, so the buffers
    // go first; the program goes next, while the device still exists; the device itself is handed
    // over last. Anything a test creates outside m_Buffers and m_Program, such as textures and
    // render surfaces, is not handled here.
    void TearDown() override
    {
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        m_Program.reset();
        EndMesaGLESTest(m_Device);
    }

    // Compiles `text` as the fixture's current program. The new program is created before reset()
    // deletes the old one, so both exist for a moment. The returned pointer is owned by m_Program
    // and dangles after the next Build, and references into the previous m_Output end there too. A
    // source that fails to compile still gives an object, so callers test IsSupported.
    GlslGpuProgramGLES* Build(const std::string& text)
    {
        m_Output = std::make_unique<CreateGpuProgramOutput>();
        m_Program.reset(m_Device->CreateGpuProgram(kShaderGpuProgramGLES3, Blob(text), *m_Output));
        return static_cast<GlslGpuProgramGLES*>(m_Program.get());
    }

    // The values of `sheet` for the built program, as the device receives them.
    void SetShaders(const ShaderPropertySheet& sheet)
    {
        // Works on the result of the last Build, so it needs one first. The draw calls do not take
        // the sheet; a value changed in the sheet afterwards reaches the device through another
        // call of this method.
        SetTestShadersGLES(*m_Device, m_Program.get(), m_Output->m_Params, sheet, m_Values);
    }

    // The arguments come in a different order from those of the helper it calls, which takes the
    // size and target before the data. m_Buffers goes along with the request, and TearDown deletes
    // what that list holds.
    GfxBuffer* Buffer(const void* data, size_t size, GfxBufferTarget target)
    {
        return CreateTestBufferGLES(*m_Device, m_Buffers, size, target, data);
    }

    // Indirect-draw arguments, as a compute buffer the draws name by id.
    ComputeBufferID ArgumentsBuffer(const void* data, size_t size)
    {
        // The id is put into the description before the buffer is created, which ties the two
        // together: the indirect draws receive the id and not the GfxBuffer. The buffer itself
        // goes into m_Buffers for TearDown, so the caller keeps just the id.
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = kGfxBufferTargetStructured;
        desc.computeBufferID = m_Device->CreateComputeBufferID();
        m_Buffers.push_back(m_Device->CreateBuffer(desc, data, 0));
        return desc.computeBufferID;
    }

    GfxBuffer* IndexBuffer16(const uint16_t* indices, size_t size)
    {
        // `size` is in bytes, so four indices are passed as 8. The stride of 2 matters here: the
        // indexed null-geometry draws have no argument for the index width, unlike DrawBuffers,
        // which is told 2 on each call.
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = kGfxBufferTargetIndex;
        desc.stride = 2;
        m_Buffers.push_back(m_Device->CreateBuffer(desc, indices, 0));
        return m_Buffers.back();
    }

    // Two-component float positions in stream 0, and a second channel when asked.
    VertexDeclaration* Layout(int extraChannel = -1, int extraOffset = 0, int extraDimension = 0)
    {
        // A channel entry reads as stream, byte offset, format, component count.
        // Layout(kShaderChannelTexCoord0, 8, 2), for example, describes a float2 that follows the
        // 8 bytes of the position, to be drawn with a stride of 16. The offset and the count are
        // narrowed to 8 bits, so an offset above 255 would wrap.
        VertexChannelsInfo info;
        info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
        if (extraChannel >= 0)
            info.channels[extraChannel] = {0, uint8_t(extraOffset), kVertexFormatFloat, uint8_t(extraDimension)};
        return m_Device->GetVertexDeclaration(info);
    }

    void Draw(GfxBuffer* vertices, uint32_t stride, VertexDeclaration* layout, GfxPrimitiveType topology,
              uint32_t count, GfxBuffer* indices = nullptr)
    {
        // `count` is a vertex count without an index buffer and an index count with one; the other
        // field is set to zero. The index size passed on is fixed at 2, so index buffers given
        // here must hold 16-bit values. The remaining range fields, such as the base vertex, keep
        // their defaults, and tests that need them fill a range of their own.
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = stride;
        DrawBuffersRange range;
        range.topology = topology;
        range.vertexCount = indices == nullptr ? count : 0;
        range.indexCount = indices != nullptr ? count : 0;
        m_Device->DrawBuffers(indices, 2, &stream, 1, &range, 1, layout, ShaderChannelMask(m_Output->m_ShaderChannels));
    }

    // Reads from the render target that is bound at the moment, so tests that draw into a surface
    // bind it before asking. Rows count from the bottom: (2, 2) lies in the lower left corner.
    std::array<uint8_t, 4> Pixel(int x, int y) { return ScreenPixelGLES(*m_Device, x, y); }

    // The null-geometry program in green and the five draws that reach its lower-left
    // triangle, by name; their arguments and indices stay in the members below.
    std::vector<std::pair<const char*, std::function<void()>>> NullGeometryDraws();

    // Declared ahead of the other members, so it would be destroyed after them; TearDown has
    // normally released them all by then.
    std::unique_ptr<GfxDeviceGLES> m_Device;
    std::unique_ptr<CreateGpuProgramOutput> m_Output;
    std::unique_ptr<GpuProgram> m_Program;
    dynamic_array<uint8_t> m_Values;
    // The buffers TearDown has to delete. The entries are raw pointers, so a buffer listed here
    // must not be deleted by the test as well.
    std::vector<GfxBuffer*> m_Buffers;
    // These three are filled by NullGeometryDraws and have no use before it has run. The id and
    // the index buffer let a test build further draws, such as failing ones, on the same data.
    ComputeBufferID m_ArrayArgs;
    GfxBuffer* m_NullGeometryIndices = nullptr;
    // A member and not a local of NullGeometryDraws, because one of the returned draws passes its
    // address to the device long after that function has returned.
    VertexStreamSource m_NullGeometryStream;
};

TEST_F(GLESDrawPathTest, ATriangleIsDrawnWithItsUniformColour)
{
    GlslGpuProgramGLES* program = Build(kColorProgram);
    ASSERT_TRUE(program->IsSupported());
    // The value is a bit mask with one bit per vertex channel. Position is bit 0, so a shader
    // reading nothing else gives 1.
    EXPECT_EQ(1, m_Output->m_ShaderChannels) << "position only";
    ASSERT_EQ(1u, m_Output->m_Params->GetValueParams().size());
    EXPECT_STREQ("_Color", m_Output->m_Params->GetValueParams()[0].m_Name.GetName());
    EXPECT_EQ(4, m_Output->m_Params->GetValueParams()[0].m_ColCount);

    const float triangle[] = {-1, -1, 1, -1, -1, 1}; // the lower left half
    GfxBuffer* vertices = Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex);
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_Color"), Vector4f(1.0f, 0.5f, 0.0f, 1.0f));
    SetShaders(sheet);
    Draw(vertices, 8, Layout(), kPrimitiveTriangles, 3);
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "draw", __FILE__, __LINE__));
    // Green is 0.5 * 255 = 127.5, which is stored as 128. The triangle's slanted edge is the line
    // x + y = 0 in clip space: pixel (2, 2) has a sum of about -1.5 and is covered, while pixel
    // (30, 14) has about +1.7 and keeps the clear colour.
    EXPECT_EQ((std::array<uint8_t, 4>{255, 128, 0, 255}), Pixel(2, 2));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(kWidth - 2, kHeight - 2));
    EXPECT_EQ(1u, m_Device->GetDrawCallCount());

    // A new value reaches the next draw; the cache sends only what changed.
    sheet.SetVector(Name("_Color"), Vector4f(0.0f, 0.0f, 1.0f, 1.0f));
    SetShaders(sheet);
    Draw(vertices, 8, Layout(), kPrimitiveTriangles, 3);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(2, 2));
}

TEST_F(GLESDrawPathTest, AnIndexedQuadSamplesATwoByTwoTextureWithPointFiltering)
{
    GlslGpuProgramGLES* program =
        Build("#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\nin highp vec2 in_TEXCOORD0;\n"
              "out highp vec2 uv;\nvoid main() { uv = in_TEXCOORD0; gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n"
              "#endif\n#ifdef FRAGMENT\n#version 300 es\nuniform lowp sampler2D _MainTex;\nin highp vec2 uv;\n"
              "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = texture(_MainTex, uv); }\n"
              "#endif\n");
    ASSERT_TRUE(program->IsSupported());
    // Each attribute the vertex shader reads adds its own bit. Draw passes this mask on, and the
    // layout used below describes exactly these two channels.
    EXPECT_EQ((1 << kShaderChannelVertex) | (1 << kShaderChannelTexCoord0), m_Output->m_ShaderChannels);
    ASSERT_EQ(1u, m_Output->m_Params->GetTextureParams().size());
    EXPECT_EQ(0, m_Output->m_Params->GetTextureParams()[0].m_Index) << "the first texture unit";

    // Four RGBA texels in upload order: red, green, blue, white. The first row is the one at v =
    // 0, which the quad maps to the bottom of the target, so red and green are expected below blue
    // and white.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(texture, kTexDim2D, texels, sizeof(texels), 2, 2, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    GfxTextureSamplingParams sampling;
    sampling.filterMode = 0;
    // Both coordinates get the same wrap mode. The quad samples from 0 to 1 exactly, so nothing
    // outside the texture is asked for.
    sampling.wrapU = sampling.wrapV = 1;
    m_Device->SetTextureSamplingParams(texture, sampling);

    // Position then texture coordinate, interleaved.
    const float quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
    // The corners are shared between two triangles, 0-1-2 and 2-1-3. Both run the same way round,
    // so a cull mode would treat the halves alike.
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    GfxBuffer* vertices = Buffer(quad, sizeof(quad), kGfxBufferTargetVertex);
    GfxBuffer* indexBuffer = Buffer(indices, sizeof(indices), kGfxBufferTargetIndex);
    ShaderPropertySheet sheet;
    sheet.SetTextureWithNoAuxiliaryProperties(Name("_MainTex"), texture, kTexDim2D);
    SetShaders(sheet);
    Draw(vertices, 16, Layout(kShaderChannelTexCoord0, 8, 2), kPrimitiveTriangles, 6, indexBuffer);
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "draw", __FILE__, __LINE__));
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(1, 1));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(kWidth - 2, 1));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(1, kHeight - 2));
    EXPECT_EQ((std::array<uint8_t, 4>{255, 255, 255, 255}), Pixel(kWidth - 2, kHeight - 2));
    // Point filtering: no blend right at the texel border.
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(kWidth / 2 - 1, 1));
    // The border between the texels lies at u = 0.5. Pixel 15 samples at 15.5 / 32 = 0.484 and
    // pixel 16 at 16.5 / 32 = 0.516, so each is just on its own side. Linear filtering would give
    // nearly equal parts of red and green in both.
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(kWidth / 2, 1));
    m_Device->DeleteTexture(texture);
    EXPECT_EQ(nullptr, m_Device->FindTexture(texture));
}

TEST_F(GLESDrawPathTest, Mat3UniformsReachTheDraw)
{
    // The colour is a 3 x 3 matrix times a constant: only an uploaded matrix gives green.
    Build("#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\n"
          "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
          "#ifdef FRAGMENT\n#version 300 es\nuniform mat3 _Swizzle;\nlayout(location = 0) out vec4 SV_Target0;\n"
          "void main() { SV_Target0 = vec4(_Swizzle * vec3(1.0, 0.0, 0.0), 1.0); }\n#endif\n");
    ASSERT_EQ(1u, m_Output->m_Params->GetValueParams().size());
    // A mat3 is reflected with three rows, although the sheet holds only 4 x 4 matrices. The
    // upload has to take the upper left 3 x 3 part out of the larger matrix.
    EXPECT_EQ(3, m_Output->m_Params->GetValueParams()[0].m_RowCount);
    Matrix4x4f swizzle;
    swizzle.SetIdentity();
    // Get takes the row first and the column second. Multiplying by (1, 0, 0) picks out the first
    // column, which these two writes change from (1, 0, 0) to (0, 1, 0). An identity matrix would
    // give red, and a matrix that was not sent would give black, so green proves both the upload
    // and its column order.
    swizzle.Get(0, 0) = 0.0f; // the first column becomes (0, 1, 0)
    swizzle.Get(1, 0) = 1.0f;
    ShaderPropertySheet sheet;
    sheet.SetMatrix(Name("_Swizzle"), swizzle);
    SetShaders(sheet);
    // This oversized triangle covers the whole target, because its slanted edge x + y = 2 touches
    // clip space only in the corner (1, 1). The same three points are used in later tests wherever
    // one draw has to reach every pixel.
    const float triangle[] = {-1, -1, 3, -1, -1, 3};
    Draw(Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex), 8, Layout(), kPrimitiveTriangles, 3);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(kWidth / 2, kHeight / 2));
}

TEST_F(GLESDrawPathTest, IndicesPastTheBufferAreNotDrawn)
{
    Build(kColorProgram);
    const float triangle[] = {-1, -1, 1, -1, -1, 1};
    const uint16_t indices[] = {0, 1, 2};
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_Color"), Vector4f(1, 1, 1, 1));
    SetShaders(sheet);
    // The capture begins right before the draw, so what it finds comes from this call and not from
    // building the program.
    LogCapture log;
    // Four indices of two bytes need 8 bytes, but the buffer holds 6. The whole draw is dropped
    // rather than shortened to the three that exist, which is why the draw count stays at zero and
    // the target keeps its clear colour.
    Draw(Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex), 8, Layout(), kPrimitiveTriangles, 4,
         Buffer(indices, sizeof(indices), kGfxBufferTargetIndex));
    EXPECT_TRUE(log.Contains("runs past the index buffer"));
    EXPECT_EQ(0u, m_Device->GetDrawCallCount());
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(2, 2));
}

TEST_F(GLESDrawPathTest, ASubRangeWriteKeepsTheRestOfTheBuffer)
{
    const float initial[] = {1, 2, 3, 4, 5, 6};
    GfxBuffer* buffer = Buffer(initial, sizeof(initial), kGfxBufferTargetVertex);
    // The offset and the length are in bytes: 8 bytes from byte 8 on are the third and fourth
    // floats. The returned pointer addresses the start of that range and not the start of the
    // buffer, so written[0] replaces the 3.
    float* written = static_cast<float*>(m_Device->BeginBufferWrite(buffer, 8, 8));
    ASSERT_NE(nullptr, written);
    written[0] = 30;
    written[1] = 40;
    m_Device->EndBufferWrite(buffer, 8);
    // The buffer is 24 bytes long, so this range does not fit. The caller gets null, and since no
    // write was begun there is no EndBufferWrite to pair with it.
    EXPECT_EQ(nullptr, m_Device->BeginBufferWrite(buffer, 32, 8)) << "past the end";
    const ApiGLES& gl = m_Device->GetApi();
    // The copy target is used for reading back because it is independent of the vertex and index
    // bindings that the draws depend on.
    gl.glBindBuffer(GL_COPY_READ_BUFFER, static_cast<BufferGLES*>(buffer)->GetName());
    const float* mapped =
        static_cast<const float*>(gl.glMapBufferRange(GL_COPY_READ_BUFFER, 0, sizeof(initial), GL_MAP_READ_BIT));
    ASSERT_NE(nullptr, mapped);
    // The values are copied out before glUnmapBuffer, since the mapped pointer may not be read
    // after that call. The comparison can then run on plain memory.
    const std::array<float, 6> contents{mapped[0], mapped[1], mapped[2], mapped[3], mapped[4], mapped[5]};
    gl.glUnmapBuffer(GL_COPY_READ_BUFFER);
    EXPECT_EQ((std::array<float, 6>{1, 2, 30, 40, 5, 6}), contents);
}

TEST_F(GLESDrawPathTest, TrilinearFilteringWithoutMipLevelsFallsBackToBilinear)
{
    const uint8_t texel[] = {10, 20, 30, 255};
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(texture, kTexDim2D, texel, sizeof(texel), 1, 1, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    GfxTextureSamplingParams sampling;
    sampling.filterMode = 2;
    m_Device->SetTextureSamplingParams(texture, sampling);
    GLint minFilter = 0;
    // The query names no texture. It reads the one bound to GL_TEXTURE_2D on the active unit, so
    // it relies on SetTextureSamplingParams leaving the texture it has just changed bound there.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(GL_LINEAR, minFilter);
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "sampling", __FILE__, __LINE__));
    // Texture data shorter than its size says is refused, not read past.
    LogCapture log;
    // A 2 x 2 image in this format takes 2 * 2 * 4 = 16 bytes, and the call offers 4. The check
    // compares the two sizes before GL gets the pointer.
    m_Device->UploadTexture2D(texture, kTexDim2D, texel, sizeof(texel), 2, 2, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    EXPECT_TRUE(log.Contains("too short"));
}

// The shaders use each declared uniform, because a driver does not report ones that have no effect
// on the result. The arrays are read up to their last element as well, [3] of four and [2] of
// three, so that the reported sizes are the declared ones.
TEST_F(GLESDrawPathTest, UniformsAreReflectedFromTheDriver)
{
    Build("#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\nin highp vec2 in_TEXCOORD1;\n"
          "uniform highp vec4 hlslcc_mtx4x4unity_ObjectToWorld[4];\nuniform highp vec4 _Offsets[3];\n"
          "out highp vec2 uv;\n"
          "void main() { uv = in_TEXCOORD1 + _Offsets[2].xy; gl_Position = hlslcc_mtx4x4unity_ObjectToWorld[0] * "
          "in_POSITION0.x + hlslcc_mtx4x4unity_ObjectToWorld[3]; }\n#endif\n"
          "#ifdef FRAGMENT\n#version 300 es\nuniform lowp sampler2D _A;\nuniform lowp sampler2D _B;\n"
          "uniform int _Mode;\nin highp vec2 uv;\nlayout(location = 0) out vec4 SV_Target0;\n"
          "void main() { SV_Target0 = texture(_A, uv) + texture(_B, uv) * float(_Mode); }\n#endif\n");
    ASSERT_NE(nullptr, m_Output->m_Params);
    // Attributes: position and the second texture coordinate, at locations 0 and 1.
    EXPECT_EQ((1 << kShaderChannelVertex) | (1 << kShaderChannelTexCoord1), m_Output->m_ShaderChannels);
    struct Expected
    {
        const char* name;
        int rows, cols, arraySize, flags;
        ShaderParamType type;
    };
    // Four vec4s with the hlslcc_mtx4x4 prefix come back as one 4 x 4 matrix: the prefix is gone
    // and the array size is 0. A plain vec4 array stays a one-row vector with its element count,
    // and an int keeps its own type.
    const Expected expected[] = {
        {"unity_ObjectToWorld", 4, 4, 0, 3, kShaderParamFloat},
        {"_Offsets", 1, 4, 3, 0, kShaderParamFloat},
        {"_Mode", 1, 1, 0, 0, kShaderParamInt},
    };
    const std::vector<GpuProgramParameters::ValueParameter>& values = m_Output->m_Params->GetValueParams();
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.name);
        const GpuProgramParameters::ValueParameter* found = nullptr;
        // Parameters are looked up by name, because the order in which a driver lists its uniforms
        // is not fixed.
        for (const auto& v : values)
            if (std::strcmp(v.m_Name.GetName(), e.name) == 0)
                found = &v;
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(e.rows, found->m_RowCount);
        EXPECT_EQ(e.cols, found->m_ColCount);
        EXPECT_EQ(e.arraySize, found->m_ArraySize);
        // Just the two lowest flag bits are compared; the rest of the field plays no part in this
        // test.
        EXPECT_EQ(e.flags, found->m_Flags & 3);
        EXPECT_EQ(e.type, found->m_Type);
    }
    const auto& textures = m_Output->m_Params->GetTextureParams();
    ASSERT_EQ(2u, textures.size());
    // Samplers are numbered in the order of the list, starting with unit 0, so two samplers in one
    // program do not share a unit.
    EXPECT_EQ(0, textures[0].m_Index);
    EXPECT_EQ(1, textures[1].m_Index);
}

TEST_F(GLESDrawPathTest, AFailedCompileLeavesAnUnsupportedProgram)
{
    LogCapture log;
    GlslGpuProgramGLES* program =
        Build("#ifdef VERTEX\n#version 300 es\nvoid main() { gl_Position = undefined_thing; }\n#endif\n"
              "#ifdef FRAGMENT\n#version 300 es\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n");
    // A failed compile is not reported by a null pointer. The caller receives an object that says
    // it is unsupported and has no variants, so code that checks only for null would go on to use
    // it.
    ASSERT_NE(nullptr, program);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_FALSE(program->HasVariants());
    EXPECT_TRUE(log.Contains("undefined_thing")) << "the driver's log";
    EXPECT_TRUE(log.Contains("Note: Creation of internal variant of shader"));
    // Drawing with it does nothing.
    GpuProgram* programs[kShaderTypeCount] = {program};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    m_Device->SetShadersThreadable(programs, params, nullptr);
    EXPECT_EQ(nullptr, m_Device->GetActiveProgram());
}

// The vertex source tests for a macro that gives the instancing array size, and a variant is the
// same source compiled with another value of it. Variants are cached by size, so the expected
// counts are 1 after the build, 2 after asking for 16, 3 after asking for 8, and still 3 when 16
// is asked for again.
TEST_F(GLESDrawPathTest, InstancingVariantsAreBuiltOncePerArraySize)
{
    GlslGpuProgramGLES* program =
        Build("#ifdef VERTEX\n#version 300 es\n#ifndef ORRERY_RUNTIME_INSTANCING_ARRAY_SIZE\n"
              "#define ORRERY_RUNTIME_INSTANCING_ARRAY_SIZE 2\n#endif\nin highp vec2 in_POSITION0;\n"
              "uniform highp vec4 _Scales[ORRERY_RUNTIME_INSTANCING_ARRAY_SIZE];\n"
              "void main() { gl_Position = vec4(in_POSITION0 * _Scales[0].x, 0.0, 1.0); }\n#endif\n"
              "#ifdef FRAGMENT\n#version 300 es\nuniform vec4 _Color;\nlayout(location = 0) out vec4 SV_Target0;\n"
              "void main() { SV_Target0 = _Color; }\n#endif\n");
    ASSERT_TRUE(program->IsSupported());
    // A size of 0 asks for no particular variant, so there is nothing to switch to and the answer
    // is false.
    EXPECT_FALSE(program->SwitchProgram(0));
    EXPECT_TRUE(program->SwitchProgram(16));
    EXPECT_EQ(2u, program->GetVariantCount());
    EXPECT_EQ(16u, program->GetCurrentVariant().m_InstancingArraySize);
    EXPECT_TRUE(program->SwitchProgram(8));
    EXPECT_TRUE(program->SwitchProgram(16));
    EXPECT_EQ(3u, program->GetVariantCount()) << "16 is found, not compiled again";
    // Without the marker no variant can be made.
    GlslGpuProgramGLES* plain = Build(kColorProgram);
    // `program` was deleted when `plain` was built, so only `plain` may be used from here on. Its
    // source does not mention the macro, and the request fails with the variant count still at 1.
    EXPECT_FALSE(plain->SwitchProgram(16));
    EXPECT_EQ(1u, plain->GetVariantCount());
}

TEST(GLSLSourceTest, FragmentPrecisionGoesAfterTheDirectives)
{
    struct Case
    {
        const char* source;
        const char* expected;
    };
    // GLSL requires #version to come first and #extension lines to precede ordinary code, so the
    // statement goes after the last directive. Comments are stepped over as well, and the
    // statement may land in the middle of a line, as in the second case. A source that already
    // sets a precision is returned as it is, and one with nothing but a directive gets the line at
    // its end.
    const Case cases[] = {
        {"#version 300 es\n#extension GL_EXT_shadow_samplers : enable\nvoid main() {}",
         "#version 300 es\n#extension GL_EXT_shadow_samplers : enable\nprecision highp float;\nvoid main() {}"},
        {"// note\n/* block */ void main() {}", "// note\n/* block */ precision highp float;\nvoid main() {}"},
        {"precision mediump float;\nvoid main() {}", "precision mediump float;\nvoid main() {}"},
        {"#version 100\n", "#version 100\nprecision highp float;\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, AddFragmentPrecision(c.source, true)) << c.source;
    // The flag selects between the two precisions. Without any directive the statement becomes the
    // first line.
    EXPECT_EQ("precision mediump float;\nx", AddFragmentPrecision("x", false));
}

// Exercises the cache without a device. A write carries a change id, and the cache stamps a
// uniform with that id only if the write counts as a change; the stamp is how a program later
// knows which uniforms to send. Values are handed over as raw 32-bit elements.
TEST(UniformCacheTest, OnlyChangedValuesAreStampedAndLongArraysAlwaysAre)
{
    GpuProgramParameters params;
    params.AddVectorParam("_V", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr);
    params.AddVectorParam("_Pair", 1, 0, kShaderParamFloat, 2, -1, -1, nullptr);
    params.AddVectorParam("_Long", 2, 17, kShaderParamFloat, 1, -1, -1, nullptr);
    params.UpdatePrepareValuesMaximumBufferSize();
    UniformLocations locations;
    UniformCacheGLES cache;
    cache.Create(params.GetValueParams(), locations);
    const auto& values = params.GetValueParams();
    // Finds a parameter's position by name, so the test does not rely on the list keeping the
    // order of insertion. An unknown name gives 0, the first parameter, so a misspelt name would
    // test the wrong entry without an error.
    auto indexOf = [&](const char* name)
    {
        for (size_t i = 0; i < values.size(); ++i)
            if (std::strcmp(values[i].m_Name.GetName(), name) == 0)
                return i;
        return size_t(0);
    };
    const uint32_t v[4] = {1, 2, 3, 4};
    // The first write of 1, 2, 3, 4 sets the stamp to 5. The second brings the same four values
    // under id 6, is found equal and leaves the stamp at 5.
    cache.Write(indexOf("_V"), v, 4, 5);
    cache.Write(indexOf("_V"), v, 4, 6);
    EXPECT_EQ(5u, cache.GetUniforms()[indexOf("_V")].m_ChangeID) << "an unchanged value keeps its stamp";
    EXPECT_EQ(2u, cache.GetElementCount(indexOf("_Pair"))) << "a float2 takes two elements";
    std::vector<uint32_t> longArray(17, 7);
    // Long arrays skip the comparison, so an equal second write still moves the stamp from 5 to 6.
    // The cost is a needless upload now and then, in exchange for not comparing many elements on
    // each write.
    cache.Write(indexOf("_Long"), longArray.data(), 17, 5);
    cache.Write(indexOf("_Long"), longArray.data(), 17, 6);
    EXPECT_EQ(6u, cache.GetUniforms()[indexOf("_Long")].m_ChangeID) << "17 elements are not compared";
    // Nothing was written to this parameter, so its storage still holds the marker for an unset
    // element.
    EXPECT_EQ(UniformCacheGLES::kUnsetElement, cache.GetData(indexOf("_Pair"))[0]);
}

// A global counter, because a GL entry point is a plain function pointer and cannot carry state of
// its own. The test sets it to zero before each case.
int g_BlendBarriers = 0;
void GL_APIENTRY CountBlendBarrier()
{
    ++g_BlendBarriers;
}

// The test first compares the loaded entry point with the driver's extension list, then replaces
// capabilities and entry point to walk through combinations the real driver cannot show. A barrier
// is expected only when advanced blending is there, is not coherent, and the entry point exists.
TEST_F(GLESDrawPathTest, RenderTargetBarriersAreIssuedOnlyWhereBlendingIsNotCoherent)
{
    ApiGLES& gl = m_Device->GetApi();
    // The driver's own entry is found exactly when it has one of the extensions.
    const bool hasExtension = gl.GetCaps().HasExtension("GL_KHR_blend_equation_advanced") ||
                              gl.GetCaps().HasExtension("GL_NV_blend_equation_advanced");
    EXPECT_EQ(hasExtension, gl.glBlendBarrier != nullptr);
    EXPECT_EQ(hasExtension, gl.GetCaps().hasAdvancedBlend);
    m_Device->RenderTargetBarrier();
    EXPECT_TRUE(CheckErrorGLES(&gl, "render target barrier", __FILE__, __LINE__));

    struct Case
    {
        bool advanced, coherent, entry;
        int barriers;
    };
    const Case cases[] = {
        {true, false, true, 1},                           // the only case the driver leaves to us
        {true, true, true, 0},                            // coherent blending orders itself
        {false, false, true, 0},                          // no advanced equations, nothing to order
        {false, true, true, 0},  {true, false, false, 0}, // an entry the driver did not give is never called
    };
    DriverCapsGLES& caps = gl.GetCapsForTests();
    // A copy, whereas `caps` refers to the live capabilities that the loop overwrites. Both the
    // copy and the saved entry point are put back at the end, since the fixture's teardown still
    // uses this device.
    const DriverCapsGLES saved = caps;
    const auto savedEntry = gl.glBlendBarrier;
    for (const Case& c : cases)
    {
        caps.hasAdvancedBlend = c.advanced;
        caps.hasAdvancedBlendCoherent = c.coherent;
        gl.glBlendBarrier = c.entry ? CountBlendBarrier : nullptr;
        g_BlendBarriers = 0;
        // Two calls in a row are expected to give two barriers: the device does not merge them or
        // remember that one was just issued.
        m_Device->RenderTargetBarrier();
        m_Device->RenderTargetBarrier();
        EXPECT_EQ(2 * c.barriers, g_BlendBarriers) << c.advanced << c.coherent << c.entry;
    }
    caps = saved;
    gl.glBlendBarrier = savedEntry;
}
TEST(GLESCapsTest, AdvancedBlendComesFromEitherExtensionAndAClampedContextKeepsItOnlyAtTheTopLevel)
{
    struct Case
    {
        GfxDeviceLevelGL level;
        bool clamped, khr, nv, khrCoherent, nvCoherent;
        bool advanced, coherent;
    };
    // The level matters only for a clamped context. Unclamped, either extension gives the feature,
    // and either coherent extension makes it coherent. Clamped below the top level, everything is
    // off even with all extensions present; clamped at the top level, the equations remain but
    // count as not coherent.
    const Case cases[] = {
        {kGfxLevelES3, false, true, false, false, false, true, false},
        {kGfxLevelES3, false, false, true, false, true, true, true},
        {kGfxLevelES31AEP, false, true, false, true, false, true, true},
        {kGfxLevelES3, false, false, false, false, false, false, false},
        {kGfxLevelES31, true, true, true, true, true, false, false},     // clamped below the top level
        {kGfxLevelES31AEP, true, true, false, true, false, true, false}, // clamped: never coherent
    };
    for (const Case& c : cases)
    {
        const AdvancedBlendSupportGLES support =
            DetectAdvancedBlendGLES(c.level, c.clamped, c.khr, c.nv, c.khrCoherent, c.nvCoherent);
        EXPECT_EQ(c.advanced, support.advanced) << int(c.level) << c.clamped << c.khr << c.nv;
        EXPECT_EQ(c.coherent, support.coherent) << int(c.level) << c.clamped << c.khrCoherent << c.nvCoherent;
    }
}

TEST_F(GLESDrawPathTest, AdvancedBlendCapsFollowTheDriverAndTheirEquationsReachThePixels)
{
    const DriverCapsGLES& driver = m_Device->GetApi().GetCaps();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool khr = driver.HasExtension("GL_KHR_blend_equation_advanced");
    const bool khrCoherent = driver.HasExtension("GL_KHR_blend_equation_advanced_coherent");
    // The engine-wide capabilities have to follow from the driver's extension list. Coherence is
    // tied to the base feature, so a driver that listed only a coherent extension would report
    // neither.
    EXPECT_EQ(khr || driver.HasExtension("GL_NV_blend_equation_advanced"), caps.m_HasAdvancedBlend);
    EXPECT_EQ(caps.m_HasAdvancedBlend && (khrCoherent || driver.HasExtension("GL_NV_blend_equation_advanced_coherent")),
              caps.m_HasAdvancedBlendCoherent);
    // llvmpipe offers both, the coherent form too.
    EXPECT_TRUE(khr);
    EXPECT_TRUE(khrCoherent);
    if (!caps.m_HasAdvancedBlend)
        GTEST_SKIP() << "no advanced blend equations on this driver";

    // Multiply: the target's colour times the fragment's, not their sum.
    GlslGpuProgramGLES* program =
        Build("#ifdef VERTEX\n#version 320 es\nin highp vec2 in_POSITION0;\n"
              "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
              "#ifdef FRAGMENT\n#version 320 es\nprecision highp float;\nuniform vec4 _Color;\n"
              "layout(blend_support_multiply) out;\nlayout(location = 0) out vec4 SV_Target0;\n"
              "void main() { SV_Target0 = _Color; }\n#endif\n");
    ASSERT_TRUE(program->IsSupported());
    GfxBlendState multiply;
    multiply.renderTarget[0].dstBlend = kBlendOne;
    // Colour and alpha get the same operation, because the advanced equations work on the whole
    // colour and cannot be set for alpha alone.
    multiply.renderTarget[0].blendOp = multiply.renderTarget[0].blendOpAlpha = 21;
    m_Device->SetBlendState(m_Device->CreateBlendState(multiply));
    m_Device->SetDepthState(m_Device->CreateDepthState(GfxDepthState{0, kFuncDisabled}));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.5f, 0.2f, 1.0f), 1.0f, 0);
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_Color"), Vector4f(0, 1, 1, 1));
    SetShaders(sheet);
    const float triangle[] = {-1, -1, 3, -1, -1, 3};
    Draw(Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex), 8, Layout(), kPrimitiveTriangles, 3);
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "advanced blend", __FILE__, __LINE__));
    // The target holds (1, 0.5, 0.2) and the fragment is (0, 1, 1). Their product is (0, 0.5,
    // 0.2), stored as 0, 128 and 51. Ordinary additive blending would give white instead.
    EXPECT_EQ((std::array<uint8_t, 4>{0, 128, 51, 255}), Pixel(4, 4));
    m_Device->SetBlendState(m_Device->CreateBlendState(GfxBlendState()));
}
} // namespace gles_draw_path_tests

namespace gles_draw_path_tests
{
// Builds on two counters of cost: GetStateCallCount tells how many state calls reached GL, so an
// unchanged number proves that the cache filtered a repeat. The pixels show that the blend state
// itself took effect.
TEST_F(GLESDrawPathTest, BlendStatesAreAppliedAndRepeatsCostNoGLCall)
{
    Build(kColorProgram);
    const float triangle[] = {-1, -1, 3, -1, -1, 3};
    GfxBuffer* vertices = Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex);
    GfxBlendState additive;
    additive.renderTarget[0].dstBlend = kBlendOne;
    additive.renderTarget[0].dstBlendAlpha = kBlendOne;
    const DeviceBlendState* add = m_Device->CreateBlendState(additive);
    const DeviceBlendState* opaque = m_Device->CreateBlendState(GfxBlendState());
    const DeviceDepthState* noDepth = m_Device->CreateDepthState(GfxDepthState{0, kFuncDisabled});
    m_Device->SetDepthState(noDepth);
    ShaderPropertySheet sheet;
    // The two passes add up on the black target: (1, 0, 0) and then (0, 0, 1) leave magenta. With
    // blending off, the second draw would replace the first and leave blue alone. Alpha adds up
    // beyond 1 and is clamped to 255.
    for (const Vector4f& color : {Vector4f(1, 0, 0, 1), Vector4f(0, 0, 1, 1)})
    {
        m_Device->SetBlendState(add);
        sheet.SetVector(Name("_Color"), color);
        SetShaders(sheet);
        Draw(vertices, 8, Layout(), kPrimitiveTriangles, 3);
    }
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 255, 255}), Pixel(4, 4)) << "red plus blue";
    const uint64_t calls = m_Device->GetStateCallCount();
    m_Device->SetBlendState(add);
    m_Device->SetDepthState(noDepth);
    EXPECT_EQ(calls, m_Device->GetStateCallCount()) << "the same objects again change nothing";
    m_Device->SetBlendState(opaque);
    EXPECT_LT(calls, m_Device->GetStateCallCount());
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_BLEND));
    // Once GL was touched behind the device, an invalidation makes the next set reach GL.
    glEnable(GL_BLEND);
    m_Device->InvalidateState();
    // The device already believes that this state is set. Without the invalidation just before,
    // the call would be filtered out as a repeat and blending would stay enabled in GL.
    m_Device->SetBlendState(opaque);
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_BLEND));
}

TEST_F(GLESDrawPathTest, StencilAndRasterStatesReachGL)
{
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncEqual;
    stencil.stencilPassOpFront = 2; // replace
    // The reference value is an argument next to the state object, not a part of it, so one
    // stencil state can be used with several references.
    m_Device->SetStencilState(m_Device->CreateStencilState(stencil), 7);
    // These queries return the values for front faces, which is why setting the pass operation for
    // the front alone is enough here.
    GLint func = 0, ref = 0, pass = 0;
    glGetIntegerv(GL_STENCIL_FUNC, &func);
    glGetIntegerv(GL_STENCIL_REF, &ref);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &pass);
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(GL_EQUAL, func);
    EXPECT_EQ(7, ref);
    EXPECT_EQ(GL_REPLACE, pass);
    GfxRasterState raster;
    raster.cullMode = kCullFront;
    // A depth bias other than zero is what turns the polygon offset on. Setting it back to zero,
    // together with no culling, has to switch both GL features off again.
    raster.depthBias = 2;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    GLint face = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &face);
    EXPECT_EQ(GL_FRONT, face);
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_POLYGON_OFFSET_FILL));
    raster.cullMode = kCullOff;
    raster.depthBias = 0;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_POLYGON_OFFSET_FILL));
}

TEST(TranslateGLESTest, StateNumbersAndFormats)
{
    // Numbers outside the known range do not fail but map to a harmless default: 200 as a
    // comparison passes every fragment, and 99 as a blend factor counts as one.
    const std::pair<uint8_t, GLenum> compare[] = {{kFuncNever, GL_NEVER},       {kFuncLess, GL_LESS},
                                                  {kFuncLEqual, GL_LEQUAL},     {kFuncAlways, GL_ALWAYS},
                                                  {kFuncNotEqual, GL_NOTEQUAL}, {200, GL_ALWAYS}};
    for (auto [engine, gl] : compare)
        EXPECT_EQ(gl, TranslateGLES::CompareFunction(engine)) << int(engine);
    EXPECT_EQ(GLenum(GL_ONE_MINUS_SRC_ALPHA), TranslateGLES::BlendFactor(kBlendOneMinusSrcAlpha));
    EXPECT_EQ(GLenum(GL_ONE), TranslateGLES::BlendFactor(99));
    EXPECT_EQ(GLenum(GL_MAX), TranslateGLES::BlendEquation(4));
    EXPECT_EQ(GLenum(GL_DECR_WRAP), TranslateGLES::StencilOperation(7));
    EXPECT_EQ(GLenum(GL_LINE_STRIP), TranslateGLES::Topology(kPrimitiveLineStrip));
    struct Format
    {
        GraphicsFormat format;
        GLenum internalFormat;
        uint32_t bytes;
    };
    const Format formats[] = {{kFormatR8G8B8A8_UNorm, GL_RGBA8, 4},
                              {kFormatR8G8B8A8_SRGB, GL_SRGB8_ALPHA8, 4},
                              {kFormatR5G6B5_UNormPack16, GL_RGB565, 2},
                              {kFormatR16G16B16A16_SFloat, GL_RGBA16F, 8},
                              {kFormatNone, 0, 0}};
    for (const Format& f : formats)
    {
        EXPECT_EQ(f.internalFormat, GetFormatDescGLES(f.format).internalFormat) << int(f.format);
        EXPECT_EQ(f.bytes, GetFormatDescGLES(f.format).bytesPerPixel) << int(f.format);
    }
}
} // namespace gles_draw_path_tests

namespace gles_draw_path_tests
{
TEST_F(GLESDrawPathTest, AMultisampledRenderTextureIsResolvedAndReadBack)
{
    constexpr int kSize = 16;
    // The two multisampled surfaces are created without a texture id, while the resolve target
    // gets one and can therefore be found as a texture afterwards.
    RenderSurfaceHandle msaa =
        m_Device->CreateRenderColorSurface(TextureID(), kSize, kSize, 4, 1, kTexDim2D, kRTFormatDefault, 0);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(TextureID(), kSize, kSize, 4, 1, kTexDim2D,
                                                                   kDepthFormatMin24bits_Stencil, 0);
    const TextureID resolvedID = m_Device->CreateTextureID();
    RenderSurfaceHandle resolved =
        m_Device->CreateRenderColorSurface(resolvedID, kSize, kSize, 1, 1, kTexDim2D, kRTFormatDefault, 0);
    ASSERT_NE(nullptr, msaa.object);
    EXPECT_EQ(0u, msaa.object->flags & kSurfaceCreateNotCreated);
    EXPECT_EQ(4, msaa.object->samples);
    ASSERT_NE(nullptr, m_Device->FindTexture(resolvedID)) << "a single-sample target is a texture";

    GfxRenderTargetSetup setup;
    setup.color[0] = msaa;
    setup.colorCount = 1;
    setup.depth = depth;
    m_Device->SetRenderTargets(setup);
    m_Device->SetViewport(RectT<int>(0, 0, kSize, kSize));
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    Build(kColorProgram);
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_Color"), Vector4f(0, 1, 0, 1));
    SetShaders(sheet);
    const float triangle[] = {-1, -1, 1, -1, -1, 1};
    Draw(Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex), 8, Layout(), kPrimitiveTriangles, 3);
    // A multisampled surface cannot be read directly, so the samples are averaged into the
    // single-sample target first.
    m_Device->ResolveColorSurface(msaa, resolved);
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "resolve", __FILE__, __LINE__));

    setup.color[0] = resolved;
    // The depth surface has to be removed along with the change of colour target: GL does not
    // accept a framebuffer whose attachments differ in their number of samples, and this one has
    // four.
    setup.depth = RenderSurfaceHandle();
    m_Device->SetRenderTargets(setup);
    // Away from the diagonal every sample agrees: exact colours.
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(2, 2));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(kSize - 2, kSize - 2));
    // A readback over the edge keeps the pixels outside the target as they were.
    std::vector<uint8_t> rgba(4 * 4 * 4, 9);
    // The 4 x 4 request starts at (14, 14) in a 16 x 16 target, so only its lower left 2 x 2
    // pixels exist. Rows in the buffer keep the requested width of 4: the pixel in column 2 of row
    // 2 stands for (16, 16), outside the target, and keeps its 9.
    EXPECT_TRUE(m_Device->CaptureScreenshot(kSize - 2, kSize - 2, 4, 4, rgba.data()));
    EXPECT_EQ(0, rgba[0]);
    EXPECT_EQ(255, rgba[2]);
    EXPECT_EQ(9, rgba[(2 * 4 + 2) * 4]) << "outside the target: untouched";

    m_Device->DestroyRenderSurface(msaa);
    m_Device->DestroyRenderSurface(depth);
    m_Device->DestroyRenderSurface(resolved);
    // The texture belongs to the surface that was created with its id, so destroying the surface
    // also removes it from the device's table. The test does not delete it a second time.
    EXPECT_EQ(nullptr, m_Device->FindTexture(resolvedID));
}

TEST_F(GLESDrawPathTest, RenderTexturesBeyondTheLimitsAreNotCreated)
{
    LogCapture log;
    // One more than the driver's limit. The failure is reported by a flag on a surface object that
    // exists all the same, so callers check the flags rather than the pointer, and the handle
    // still has to be destroyed.
    const int tooBig = m_Device->GetApi().GetCaps().maxRenderbufferSize + 1;
    RenderSurfaceHandle surface =
        m_Device->CreateRenderColorSurface(TextureID(), tooBig, 4, 1, 1, kTexDim2D, kRTFormatDefault, 0);
    ASSERT_NE(nullptr, surface.object);
    EXPECT_NE(0u, surface.object->flags & kSurfaceCreateNotCreated);
    EXPECT_TRUE(log.Contains("render texture of"));
    m_Device->DestroyRenderSurface(surface);
}
} // namespace gles_draw_path_tests

namespace gles_draw_path_tests
{
TEST_F(GLESDrawPathTest, TheDriverFillsTheGraphicsCaps)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_STREQ(m_Device->GetApi().GetCaps().renderer.c_str(), caps.m_RendererString);
    EXPECT_GE(caps.m_MaxTexUnits, 16);
    EXPECT_TRUE(caps.m_IsGLESLevel);
    // llvmpipe renders, blends and samples 8-bit colour and writes it from compute shaders.
    EXPECT_EQ(30, caps.m_FormatUsageFlags[kFormatR8G8B8A8_UNorm]);
    EXPECT_NE(0, caps.m_FormatUsageFlags[kFormatR32G32B32A32_SFloat] & 16) << "GL_EXT_color_buffer_float";
    // CheckGpuProgramUsable takes no device and consults the main one, so the fixture's device is
    // registered for the two questions. It is taken out again before the test ends, because the
    // registration would otherwise outlive the device.
    SetMainGfxDevice(m_Device.get());
    EXPECT_EQ(kGpuProgramUsable, CheckGpuProgramUsable(kShaderGpuProgramGLES3));
    EXPECT_EQ(kGpuProgramNotOnThisDevice, CheckGpuProgramUsable(kShaderGpuProgramMetalVS));
    SetMainGfxDevice(nullptr);
}
} // namespace gles_draw_path_tests

namespace gles_draw_path_tests
{
TEST_F(GLESDrawPathTest, UniformBlockValuesReachTheDrawThroughConstantBuffers)
{
    GlslGpuProgramGLES* program =
        Build("#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\n"
              "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
              "#ifdef FRAGMENT\n#version 300 es\nlayout(std140) uniform Globals { vec4 _Tint; float _Gain; };\n"
              "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = vec4(_Tint.rgb * _Gain, 1.0); }\n"
              "#endif\n");
    ASSERT_TRUE(program->IsSupported());
    const auto& buffers = m_Output->m_Params->GetConstantBuffers();
    ASSERT_EQ(1u, buffers.size());
    // In std140 the vec4 takes bytes 0 to 15 and the float bytes 16 to 19. The block is then
    // rounded up to a multiple of 16, which makes 32 and not 20.
    EXPECT_EQ(32, buffers[0].m_Size);
    ASSERT_EQ(2u, buffers[0].m_ValueParams.size());
    ConstantBuffersGLES& cbs = m_Device->GetConstantBuffers();
    // Buffers are looked up by a key made of name and size. Finding one here, before any draw,
    // shows that building the program already created it.
    const int cb = cbs.FindCB(buffers[0].GetKey());
    ASSERT_GE(cb, 0) << "made with the program";

    const float triangle[] = {-1, -1, 3, -1, -1, 3};
    GfxBuffer* vertices = Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex);
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_Tint"), Vector4f(1.0f, 0.5f, 0.0f, 1.0f));
    sheet.SetFloat(Name("_Gain"), 1.0f);
    SetShaders(sheet);
    Draw(vertices, 8, Layout(), kPrimitiveTriangles, 3);
    EXPECT_EQ((std::array<uint8_t, 4>{255, 128, 0, 255}), Pixel(4, 4));
    // The cycle behind these checks: setting values marks the buffer dirty if any byte differs,
    // and the draw uploads it and leaves it clean. Setting the same values again must not start
    // another cycle, whereas the gain of 0 does, and turns the next draw black.
    EXPECT_FALSE(cbs.IsDirty(cb));
    SetShaders(sheet);
    EXPECT_FALSE(cbs.IsDirty(cb)) << "the same values change nothing";
    sheet.SetFloat(Name("_Gain"), 0.0f);
    SetShaders(sheet);
    EXPECT_TRUE(cbs.IsDirty(cb));
    Draw(vertices, 8, Layout(), kPrimitiveTriangles, 3);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(4, 4));
}

TEST_F(GLESDrawPathTest, ConstantBufferWritesSkipUnchangedBytesAndBadIndices)
{
    ConstantBuffersGLES& cbs = m_Device->GetConstantBuffers();
    // The key carries the buffer's size in its upper half and its id in the lower one: 32 bytes,
    // id 7. Two blocks with the same id but different sizes would have different keys.
    const uint64_t key = (uint64_t(32) << 32) | 7;
    // Without data the call just finds or makes the buffer and returns its index. The second call
    // with the same key has to give the same index and must not mark the buffer as changed.
    const int cb = cbs.UpdateCB(key, nullptr, 0);
    cbs.UpdateBuffers();
    EXPECT_FALSE(cbs.IsDirty(cb));
    EXPECT_EQ(cb, cbs.UpdateCB(key, nullptr, 0));
    EXPECT_FALSE(cbs.IsDirty(cb)) << "no data: stays clean";
    const float one = 1.0f;
    // Writes 4 bytes at offset 4. The first write differs from the stored contents and makes the
    // buffer dirty; after the upload the same bytes arrive again, are found equal and leave it
    // clean.
    cbs.SetCBConstant(cb, 4, &one, 4);
    EXPECT_TRUE(cbs.IsDirty(cb));
    cbs.UpdateBuffers();
    cbs.SetCBConstant(cb, 4, &one, 4);
    EXPECT_FALSE(cbs.IsDirty(cb));
    const size_t count = cbs.GetCount();
    // The two nearest indices outside the valid range, one on either side. Both writes have to be
    // ignored without touching any buffer.
    for (int bad : {-1, int(count)})
        cbs.SetCBConstant(bad, 0, &one, 4);
    // Bytes 30 to 33 would be needed, but the last valid one is 31. The write is dropped as a
    // whole, so not even the two bytes that fit are changed.
    cbs.SetCBConstant(cb, 30, &one, 4); // would run past the 32 bytes
    EXPECT_FALSE(cbs.IsDirty(cb));
    cbs.BindCB(cb, 3);
    EXPECT_EQ(3, cbs.GetBindIndex(cb));
    // Resetting clears the recorded binding slots and not the buffers: the index stays valid and
    // merely reports -1 for not bound.
    cbs.ResetBinds();
    EXPECT_EQ(-1, cbs.GetBindIndex(cb));
}
} // namespace gles_draw_path_tests

namespace gles_draw_path_tests
{
// Follows data from the CPU through a kernel and back. The slot given to
// SetRandomWriteTargetBuffer has to be the binding in the GLSL source, 1 in both places, or the
// kernel would write elsewhere.
TEST_F(GLESDrawPathTest, AComputeProgramWritesABufferThatIsReadBack)
{
    const std::string source = "#version 310 es\nlayout(local_size_x = 4) in;\n"
                               "layout(std430, binding = 1) buffer Values { uint v[]; };\n"
                               "void main() { v[gl_GlobalInvocationID.x] = v[gl_GlobalInvocationID.x] * 2u + 1u; }\n";
    ComputeProgramHandle program =
        m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size());
    ASSERT_TRUE(program.IsValid());
    GfxBufferDesc desc;
    desc.size = 8 * 4;
    desc.target = kGfxBufferTargetStructured;
    desc.computeBufferID = m_Device->CreateComputeBufferID();
    GfxBuffer* buffer = m_Device->CreateBuffer(desc, nullptr, 0);
    m_Buffers.push_back(buffer);
    const uint32_t input[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    m_Device->SetComputeBufferData(buffer, input, sizeof(input), 0);
    m_Device->SetRandomWriteTargetBuffer(1, desc.computeBufferID);
    // Two groups of four invocations make eight, one per element of the buffer. Each computes 2 *
    // v + 1, so the input i comes back as 2 * i + 1.
    m_Device->DispatchComputeProgram(program, 2, 1, 1);
    uint32_t output[8] = {};
    m_Device->GetComputeBufferData(buffer, output, sizeof(output), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(uint32_t(i * 2 + 1), output[i]) << i;
    // Out-of-range data is refused, not written past the buffer.
    LogCapture log;
    // The data is as large as the buffer, 32 bytes, so starting at byte 4 would end at byte 36.
    m_Device->SetComputeBufferData(buffer, input, sizeof(input), 4);
    EXPECT_TRUE(log.Contains("out of range"));
    m_Device->DestroyComputeProgram(program);
    // Destroying a program also clears the caller's handle, so the same variable cannot be used by
    // mistake to dispatch it later.
    EXPECT_FALSE(program.IsValid());
    // A compute source that does not compile gives no program.
    const std::string broken = "#version 310 es\nvoid main() { nope; }\n";
    EXPECT_FALSE(
        m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(broken.data()), broken.size()).IsValid());
}
} // namespace gles_draw_path_tests

namespace gles_draw_path_tests
{
// Loads a separate function table for each level while the fixture's device stays alive, and
// checks which features each level switches on.
TEST_F(GLESDrawPathTest, EachLevelDetectsWhatItsEntryPointsAllow)
{
    struct Case
    {
        GfxDeviceLevelGL level;
        bool vertexArrays, uniformBuffers, instancing, compute, multisample;
    };
    const Case cases[] = {
        // Vertex arrays are used from OpenGL ES 3.1, though OpenGL ES 2.0 and 3.0 load their entries.
        {kGfxLevelES2, false, false, false, false, false},
        {kGfxLevelES3, false, true, true, false, true},
        {kGfxLevelES31, true, true, true, true, true},
        {kGfxLevelES31AEP, true, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(GetGfxDeviceLevelString(c.level));
        ApiGLES api;
        GfxDeviceLevelGL level = c.level;
        // Init takes the level by reference and may lower it to what the driver offers, hence the
        // copy of the case's level and the comparison right after.
        ASSERT_TRUE(api.Init(level));
        EXPECT_EQ(c.level, level) << "Mesa offers every ES level";
        const DriverCapsGLES& caps = api.GetCaps();
        EXPECT_EQ(c.vertexArrays, caps.hasVertexArrayObject);
        EXPECT_EQ(c.uniformBuffers, caps.hasUniformBuffer);
        EXPECT_EQ(c.instancing, caps.hasInstancing);
        EXPECT_EQ(c.compute, caps.hasCompute);
        EXPECT_EQ(c.multisample, caps.maxSamples > 1);
        EXPECT_GE(caps.maxVertexAttributes, 8);
        // The engine uses fewer attributes and texture units than a driver may offer, so an upper
        // bound is checked along with the lower one.
        EXPECT_LE(caps.maxVertexAttributes, 15);
        EXPECT_LE(caps.maxTextureUnits, 32);
    }
    // The device lists the GLSL kinds of its level and the OpenGL ES 3.x ones below it.
    const GraphicsCaps& caps = GetGraphicsCaps();
    // These capabilities were filled by the fixture's device, not by the tables loaded in the
    // loop. Three kinds are expected, from plain OpenGL ES 3 up to the highest level in the last
    // place.
    ASSERT_EQ(3, caps.gles.m_SupportedShaderTypeCount);
    EXPECT_EQ(kShaderGpuProgramGLES3, caps.gles.m_SupportedShaderTypes[0]);
    EXPECT_EQ(kShaderGpuProgramGLES31AEP, caps.gles.m_SupportedShaderTypes[2]);
}
} // namespace gles_draw_path_tests

namespace gles_draw_path_tests
{
TEST_F(GLESDrawPathTest, SubDataUploadsReplaceOnlyTheirRectangle)
{
    const std::vector<uint8_t> black(4 * 4 * 4, 0);
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(texture, kTexDim2D, black.data(), int(black.size()), 4, 4, kFormatR8G8B8A8_UNorm, 1, 0,
                              0);
    const uint8_t white[2 * 2 * 4] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    // After the mip level come x, y, width and height: a 2 x 2 block whose lower left corner is at
    // (2, 2), the upper right quarter of the 4 x 4 texture.
    m_Device->UploadTextureSubData2D(texture, white, sizeof(white), 0, 2, 2, 2, 2, kFormatR8G8B8A8_UNorm);
    // Read it back through a framebuffer on the texture.
    const ApiGLES& gl = m_Device->GetApi();
    GLuint fbo = 0;
    gl.glGenFramebuffers(1, &fbo);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // Goes around the device's render targets with a framebuffer of its own, attached to the read
    // side alone. The read binding is set back to 0 afterwards, before the object is deleted.
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              m_Device->FindTexture(texture)->texture, 0);
    uint8_t pixels[4 * 4 * 4] = {};
    gl.glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // A pixel at (x, y) begins at byte (y * 4 + x) * 4. Texel (1, 1) is just outside the replaced
    // block and still black, while (2, 2) and (3, 3) are its opposite corners and white.
    EXPECT_EQ(0, pixels[(1 * 4 + 1) * 4]);
    EXPECT_EQ(255, pixels[(2 * 4 + 2) * 4]);
    EXPECT_EQ(255, pixels[(3 * 4 + 3) * 4]);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &fbo);
    // A rectangle or data size beyond what was given is refused.
    LogCapture log;
    // Two refusals, each with its own log entry: the first is one byte short of the 16 that a 2 x
    // 2 block needs, the second names mip level 1 of a texture that was made with a single level.
    m_Device->UploadTextureSubData2D(texture, white, sizeof(white) - 1, 0, 2, 2, 2, 2, kFormatR8G8B8A8_UNorm);
    m_Device->UploadTextureSubData2D(texture, white, sizeof(white), 1, 0, 0, 2, 2, kFormatR8G8B8A8_UNorm);
    EXPECT_EQ(2u, log.Count());
    EXPECT_TRUE(CheckErrorGLES(&gl, "sub-data", __FILE__, __LINE__));
}
} // namespace gles_draw_path_tests

namespace gles_draw_path_tests
{
// Programs that place their triangle with the built-in matrices, as the built-in
// shaders do; `declaration` names the object-to-world matrix, `use` reads it.
std::string TransformedProgram(const char* declaration, const char* use, const char* colour)
{
    return std::string("#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\n") + declaration +
           "\nuniform highp mat4 orrery_MatrixVP;\nvoid main() { gl_Position = orrery_MatrixVP * (" + use +
           "); }\n#endif\n#ifdef FRAGMENT\n#version 300 es\nlayout(location = 0) out vec4 SV_Target0;\n" +
           "void main() { SV_Target0 = " + colour + "; }\n#endif\n";
}

// Holds a program together with its reflected parameters. The fixture can keep just one such pair,
// and the test below switches between three programs that must all stay alive. The program is
// declared second and is therefore destroyed first.
struct BuiltProgram
{
    std::unique_ptr<CreateGpuProgramOutput> output = std::make_unique<CreateGpuProgramOutput>();
    std::unique_ptr<GpuProgram> program;
};

// Each program remembers which world matrix it was last sent, and the upload counter shows when
// the device decides to send one. The steps switch between programs with and without a new matrix,
// so an upload that is missed shows in the pixels and a needless one in the count.
TEST_F(GLESDrawPathTest, BuiltInMatricesReachEveryProgramBoundAfterThemAndAreSentOnlyWhenNew)
{
    SetMainGfxDevice(m_Device.get()); // prepared values read the device's built-ins
    const char* const kMatrix = "uniform highp mat4 orrery_ObjectToWorld;";
    const char* const kMatrixUse = "orrery_ObjectToWorld * in_POSITION0";
    const char* const kVectors = "uniform highp vec4 hlslcc_mtx4x4orrery_ObjectToWorld[4];";
    const char* const kVectorsUse =
        "hlslcc_mtx4x4orrery_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4orrery_ObjectToWorld[1] * "
        "in_POSITION0.y + hlslcc_mtx4x4orrery_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4orrery_ObjectToWorld[3]";
    // The inverse's scale (2 for a world scale of 0.5) shows in the red channel.
    const char* const kInverse = "uniform highp mat4 orrery_ObjectToWorld;\nuniform highp mat4 orrery_WorldToObject;";
    const std::string sources[] = {
        TransformedProgram(kMatrix, kMatrixUse, "vec4(1.0, 0.0, 0.0, 1.0)"),
        TransformedProgram(kVectors, kVectorsUse, "vec4(0.0, 1.0, 0.0, 1.0)"),
        "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\n" + std::string(kInverse) +
            "\nuniform highp mat4 orrery_MatrixVP;\nout highp float s;\nvoid main() { s = orrery_WorldToObject[0][0]; "
            "gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0); }\n#endif\n#ifdef FRAGMENT\n"
            "#version 300 es\nin highp float s;\nlayout(location = 0) out vec4 SV_Target0;\n"
            "void main() { SV_Target0 = vec4(s * 0.25, 0.0, 1.0, 1.0); }\n#endif\n",
    };
    BuiltProgram programs[3];
    for (int i = 0; i < 3; ++i)
    {
        programs[i].program.reset(
            m_Device->CreateGpuProgram(kShaderGpuProgramGLES3, Blob(sources[i]), *programs[i].output));
        ASSERT_TRUE(programs[i].program != nullptr && programs[i].program->IsSupported()) << i;
    }
    // Object space twice the size of the lower left half; the view moves it right by half the target.
    const float triangle[] = {-2, -2, 2, -2, -2, 2};
    GfxBuffer* vertices = Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex);
    Matrix4x4f view, world;
    view.SetTranslate(Vector3f(1.0f, 0.0f, 0.0f));
    world.SetScale(Vector3f(0.5f, 0.5f, 1.0f));
    m_Device->SetProjectionMatrix(Matrix4x4f::identity);
    m_Device->SetViewMatrix(view);
    m_Device->SetWorldMatrix(world);

    // Draws with one of the three programs. The sheet is empty on purpose: the matrices are not
    // material values but are supplied by the device. m_Values is emptied first, since the
    // previous program's prepared values would otherwise still be in it.
    auto drawWith = [&](int index)
    {
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        const BuiltProgram& p = programs[index];
        m_Values.clear();
        ShaderPropertySheet sheet;
        p.output->m_Params->PrepareValues(&sheet, nullptr, m_Values, 0, nullptr, nullptr);
        GpuProgram* all[kShaderTypeCount] = {p.program.get()};
        const GpuProgramParameters* params[kShaderTypeCount] = {p.output->m_Params};
        const uint8_t* data[kShaderTypeCount] = {m_Values.data()};
        m_Device->SetShadersThreadable(all, params, data);
        m_Device->ClearBuiltinMatrixDirty(); // as the client does after every shader change
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = 8;
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        m_Device->DrawBuffers(nullptr, 2, &stream, 1, &range, 1, Layout(),
                              ShaderChannelMask(p.output->m_ShaderChannels));
    };
    struct Step
    {
        int program;
        bool newWorld;
        std::array<uint8_t, 4> inside;
        uint64_t uploads; // matrix uniforms sent by this draw
    };
    // The counter follows each program separately. Program 1 needs its own upload although program
    // 0 already has the matrix; going back to program 0 costs nothing. Program 2 declares the
    // inverse too and gets two. Its red is the inverse scale 2 * 0.25 = 0.5, stored as 128.
    const Step steps[] = {
        {0, false, {255, 0, 0, 255}, 1},   // first program: the world matrix
        {0, false, {255, 0, 0, 255}, 0},   // same program, same matrix: nothing sent
        {1, false, {0, 255, 0, 255}, 1},   // bound later, as four vectors: sent to it too
        {0, false, {255, 0, 0, 255}, 0},   // back to the first, which still holds it
        {2, false, {128, 0, 255, 255}, 2}, // the matrix and its inverse
        {0, true, {255, 0, 0, 255}, 1},    // a new world matrix reaches each program once
        {1, false, {0, 255, 0, 255}, 1},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
    {
        SCOPED_TRACE(i);
        const Step& s = steps[i];
        if (s.newWorld)
        {
            // Only the vertical scale changes. On screen the triangle first has its corners at (0,
            // -1), (2, -1) and (0, 1), and afterwards at (0, -0.5), (2, -0.5) and (0, 0.5).
            world.SetScale(Vector3f(0.5f, 0.25f, 1.0f)); // a lower, flatter triangle
            m_Device->SetWorldMatrix(world);
        }
        const uint64_t before = m_Device->GetWorldMatrixUploadCount();
        drawWith(s.program);
        EXPECT_EQ(s.uploads, m_Device->GetWorldMatrixUploadCount() - before);
        // Pixel (18, 5) is at about (0.16, -0.31), inside both shapes, so it shows the colour of
        // the current program in each step.
        EXPECT_EQ(s.inside, Pixel(18, 5));
        EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(2, 5)) << "the view moved it right";
        EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(28, 12)) << "outside both shapes";
        // Below the flatter shape: drawn only while the first world matrix holds.
        const bool flat = i >= 5;
        // Pixel (18, 2) is at y = -0.69. The first triangle reaches down to -1 and covers it; the
        // flatter one ends at -0.5 and does not. This is what proves that the new matrix was used
        // and not just counted.
        EXPECT_EQ(flat ? (std::array<uint8_t, 4>{0, 0, 0, 255}) : s.inside, Pixel(18, 2))
            << "the new world matrix took effect";
    }
    SetMainGfxDevice(nullptr);
}
} // namespace gles_draw_path_tests

namespace gles_draw_path_tests
{
// Positions from the vertex id alone: a triangle over the lower left half.
const char* const kNullGeometryProgram =
    "#ifdef VERTEX\n#version 300 es\nvoid main() { vec2 p = vec2(gl_VertexID == 1 ? 1.0 : -1.0, gl_VertexID == 2 ? "
    "1.0 : -1.0); gl_Position = vec4(p, 0.0, 1.0); }\n#endif\n#ifdef FRAGMENT\n#version 300 es\nuniform vec4 _Color;\n"
    "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = _Color; }\n#endif\n";

// Builds and activates the program as a side effect, so the returned draws work as long as no
// other program is set. They capture the fixture pointer and copies of the ids and buffers, and
// must therefore not outlive the test.
std::vector<std::pair<const char*, std::function<void()>>> GLESDrawPathTest::NullGeometryDraws()
{
    Build(kNullGeometryProgram);
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_Color"), Vector4f(0, 1, 0, 1));
    SetShaders(sheet);
    // Arguments: count, instances, first, base instance (and base vertex for indices).
    const uint32_t arrays[] = {3, 1, 0, 0};
    const uint32_t elements[] = {3, 1, 1, 0, 0}; // from the second index on
    // The leading 7 is a trap. A draw that ignored the first index would use vertices 7, 0 and 1;
    // the shader places both 7 and 0 at (-1, -1), so that triangle has no area and the expected
    // pixel stays black.
    const uint16_t indices[] = {7, 0, 1, 2};
    // Kept in a member as well as in the returned draws, because the test of failing draws needs a
    // valid arguments buffer to misuse.
    m_ArrayArgs = ArgumentsBuffer(arrays, sizeof(arrays));
    const ComputeBufferID elementArgs = ArgumentsBuffer(elements, sizeof(elements));
    m_NullGeometryIndices = IndexBuffer16(indices, sizeof(indices));
    const float positions[] = {-1, -1, 1, -1, -1, 1};
    m_NullGeometryStream.buffer = Buffer(positions, sizeof(positions), kGfxBufferTargetVertex);
    m_NullGeometryStream.stride = 8;
    GfxBuffer* const indexBuffer = m_NullGeometryIndices;
    const ComputeBufferID arrayArgs = m_ArrayArgs;
    return {
        {"null geometry", [this] { m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1); }},
        {"null geometry, indirect",
         [this, arrayArgs] { m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, arrayArgs, 0); }},
        {"indexed null geometry from index 1",
         [this, indexBuffer] { m_Device->DrawIndexedNullGeometry(kPrimitiveTriangles, indexBuffer, 3, 1, 1); }},
        {"indexed null geometry, indirect", [this, indexBuffer, elementArgs]
         { m_Device->DrawIndexedNullGeometryIndirect(kPrimitiveTriangles, indexBuffer, elementArgs, 0); }},
        {"buffers, indirect",
         [this, arrayArgs]
         {
             // This draw supplies real vertex positions, but the program has no attributes and
             // still computes its corners from the vertex id. What is tested is the path through
             // the vertex buffers and the arguments, with the same pixels as the other four.
             m_Device->DrawBuffersIndirect(nullptr, &m_NullGeometryStream, 1, Layout(), ShaderChannelMask(1),
                                           kPrimitiveTriangles, arrayArgs, 0);
         }},
    };
}

TEST_F(GLESDrawPathTest, NullGeometryAndIndirectDrawsReachThePixels)
{
    ASSERT_TRUE(m_Device->GetApi().GetCaps().hasDrawIndirect);
    struct Case
    {
        const char* name;
        std::function<void()> draw;
        bool drawn;
        const char* message;
    };
    std::vector<Case> cases;
    // This call has to come before the two members below it are read, because it is what fills
    // them.
    for (const auto& draw : NullGeometryDraws())
        cases.push_back({draw.first, draw.second, true, nullptr});
    const ComputeBufferID arrayArgs = m_ArrayArgs;
    GfxBuffer* const indexBuffer = m_NullGeometryIndices;
    // The arguments for an array draw take 16 bytes, so at offset 4 the last one would lie past
    // the end of the 16-byte buffer. In the third case three indices from index 2 on need five
    // entries, and there are four. An unknown id and a vertex count of zero are expected to do
    // nothing, and no message is checked for them.
    const Case failing[] = {
        {"unknown arguments buffer",
         [&] { m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, ComputeBufferID(999999), 0); }, false, nullptr},
        {"arguments past the buffer", [&] { m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, arrayArgs, 4); },
         false, "do not fit"},
        {"indices past the buffer",
         [&] { m_Device->DrawIndexedNullGeometry(kPrimitiveTriangles, indexBuffer, 3, 1, 2); }, false,
         "runs past the index buffer"},
        {"no vertices", [&] { m_Device->DrawNullGeometry(kPrimitiveTriangles, 0, 1); }, false, nullptr},
    };
    cases.insert(cases.end(), std::begin(failing), std::end(failing));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        LogCapture log;
        // The counter runs on through the whole loop, so each case compares the difference. A
        // refused draw must leave it unchanged as well as leaving the target black.
        const uint64_t before = m_Device->GetDrawCallCount();
        c.draw();
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), c.name, __FILE__, __LINE__));
        EXPECT_EQ(c.drawn ? 1u : 0u, m_Device->GetDrawCallCount() - before);
        EXPECT_EQ(c.drawn ? (std::array<uint8_t, 4>{0, 255, 0, 255}) : (std::array<uint8_t, 4>{0, 0, 0, 255}),
                  Pixel(2, 2));
        EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(kWidth - 2, kHeight - 2));
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message));
        }
    }
}

TEST_F(GLESDrawPathTest, ClipDistancesTheVertexStageWritesCutTheTriangle)
{
    if (m_Device->GetApi().GetCaps().maxClipDistances < 2)
        GTEST_SKIP() << "no GL_EXT_clip_cull_distance";
    // Distance 0 keeps x < 0, distance 1 (when written) keeps y < 0.
    auto source = [](bool second)
    {
        return std::string("#ifdef VERTEX\n#version 300 es\n#extension GL_EXT_clip_cull_distance : require\n"
                           "in highp vec2 in_POSITION0;\nvoid main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); "
                           "gl_ClipDistance[0] = -in_POSITION0.x; ") +
               (second ? "gl_ClipDistance[1] = -in_POSITION0.y; " : "") +
               "}\n#endif\n#ifdef FRAGMENT\n#version 300 es\nuniform vec4 _Color;\n"
               "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = _Color; }\n#endif\n";
    };
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    GfxBuffer* vertices = Buffer(quad, sizeof(quad), kGfxBufferTargetVertex);
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_Color"), Vector4f(1, 1, 1, 1));
    const std::array<uint8_t, 4> white{255, 255, 255, 255}, black{0, 0, 0, 255};
    struct Case
    {
        bool second;
        uint32_t mask;
        std::array<uint8_t, 4> lowerLeft, lowerRight, upperLeft;
    };
    // The mask has one bit per distance the program writes, so 1 stands for distance 0 and 3 for
    // both. The last case repeats the first after the second: if distance 1 stayed enabled, GL
    // would clip by a value this shader does not write.
    const Case cases[] = {
        {false, 1, white, black, white}, // the right half is cut
        {true, 3, white, black, black},  // only the lower left quarter is left
        {false, 1, white, black, white}, // distance 1 is switched off again
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        GlslGpuProgramGLES* program = Build(source(c.second));
        ASSERT_TRUE(program->IsSupported());
        EXPECT_EQ(c.mask, program->GetClipPlaneMask());
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        SetShaders(sheet);
        Draw(vertices, 8, Layout(), kPrimitiveTriangleStrip, 4);
        EXPECT_EQ(c.mask, m_Device->GetEnabledClipPlanes());
        EXPECT_EQ(c.lowerLeft, Pixel(2, 2));
        EXPECT_EQ(c.lowerRight, Pixel(kWidth - 2, 2));
        EXPECT_EQ(c.upperLeft, Pixel(2, kHeight - 2));
    }
    // Only the distances that change reach GL.
    m_Device->EnableClipPlanes(0);
    const uint64_t before = m_Device->GetStateCallCount();
    // Starting from 0, the mask 0b101 differs in two bits and costs two calls. Going on to 0b100
    // changes one more bit, which brings the total to three.
    m_Device->EnableClipPlanes(0b101);
    EXPECT_EQ(2u, m_Device->GetStateCallCount() - before) << "distances 0 and 2 go on";
    m_Device->EnableClipPlanes(0b100);
    EXPECT_EQ(3u, m_Device->GetStateCallCount() - before) << "distance 0 goes off";
    // After the mask 0b100 GL has to report distance 2 enabled and distance 0 disabled, which
    // confirms that the bits reach the matching enables.
    EXPECT_TRUE(glIsEnabled(0x3002) && !glIsEnabled(0x3000));
    m_Device->EnableClipPlanes(0);
}

TEST_F(GLESDrawPathTest, TextureUnitsBindOnlyWhatChangesAndForgetDeletedTextures)
{
    const uint8_t red[] = {255, 0, 0, 255}, blue[] = {0, 0, 255, 255};
    const TextureID first = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(first, kTexDim2D, red, sizeof(red), 1, 1, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    GfxTextureParam param;
    param.textureIndex = 3;
    param.texture = first;
    // Asks GL directly which texture a unit holds. The query itself disturbs the device's cache,
    // so each use costs the test the cached bindings, and the next SetTextures binds again. The
    // bind counts expected below include this.
    auto boundOn = [&](int unit)
    {
        GLint name = 0;
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        m_Device->InvalidateState(); // the query moved the active unit behind the cache
        return GLuint(name);
    };
    const uint64_t start = m_Device->GetTextureBindCount();
    m_Device->SetTextures(kShaderFragment, 1, &param);
    m_Device->SetTextures(kShaderFragment, 1, &param);
    EXPECT_EQ(1u, m_Device->GetTextureBindCount() - start) << "the second bind changes nothing";
    const GLuint firstName = m_Device->FindTexture(first)->texture;
    EXPECT_EQ(firstName, boundOn(3));
    m_Device->SetTextures(kShaderFragment, 1, &param);
    EXPECT_EQ(2u, m_Device->GetTextureBindCount() - start) << "the query made the cache forget";

    // A deleted texture's name comes back for the next one (the shell's, here): the unit
    // must be bound again, since GL unbound the old texture from it.
    m_Device->DeleteTexture(first);
    glActiveTexture(GL_TEXTURE5); // out of the cache's way, then back where it was
    // Binding the deleted name creates a new texture under it, which stands in for a driver
    // handing out the same name again. It is done on unit 5 so that unit 3 stays as the deletion
    // left it, with nothing bound.
    glBindTexture(GL_TEXTURE_2D, firstName);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, blue);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Unit 3 is the one the device's cache takes to be active, so it is made active again before
    // the device is used.
    glActiveTexture(GL_TEXTURE3);
    const TextureID second = m_Device->CreateTextureID();
    // Registers the externally made texture under a new id. Its GL name equals the deleted one's,
    // so a cache that still listed that name on unit 3 would skip the bind, and the query would
    // return 0 in place of the name.
    m_Device->SetTexture(second, GL_TEXTURE_2D, firstName);
    param.texture = second;
    m_Device->SetTextures(kShaderFragment, 1, &param);
    EXPECT_EQ(firstName, boundOn(3));

    // Units past the limit are ignored; an unknown id binds nothing.
    param.textureIndex = m_Device->GetApi().GetCaps().maxTextureUnits;
    m_Device->SetTextures(kShaderFragment, 1, &param);
    param.textureIndex = 3;
    param.texture = TextureID(987654);
    m_Device->SetTextures(kShaderFragment, 1, &param);
    // The unknown id does not leave the earlier texture in place: the unit is emptied, so a wrong
    // id cannot sample whatever was used before.
    EXPECT_EQ(0u, boundOn(3));
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "units", __FILE__, __LINE__));
    m_Device->DeleteTexture(second);
}

TEST_F(GLESDrawPathTest, DebugLabelsNameTheGLObjects)
{
    ASSERT_TRUE(m_Device->GetApi().GetCaps().hasDebugLabel);
    const float data[] = {0, 0};
    GfxBuffer* buffer = Buffer(data, sizeof(data), kGfxBufferTargetVertex);
    const TextureID texture = m_Device->CreateTextureID();
    const uint8_t texel[] = {1, 2, 3, 4};
    // The upload comes before the naming because a label is attached to a GL object, and here that
    // object is looked up through the device's texture table.
    m_Device->UploadTexture2D(texture, kTexDim2D, texel, sizeof(texel), 1, 1, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    GlslGpuProgramGLES* program = Build(kColorProgram);
    m_Device->SetBufferName(buffer, "Sea vertices");
    m_Device->SetTextureName(texture, "Float texture");
    m_Device->SetGpuProgramName(program, "Rod shader");
    struct Case
    {
        GLObjectType type;
        GLuint name;
        const char* label;
    };
    const Case cases[] = {
        {GLObjectType::kBuffer, static_cast<BufferGLES*>(buffer)->GetName(), "Sea vertices"},
        {GLObjectType::kTexture, m_Device->FindTexture(texture)->texture, "Float texture"},
        {GLObjectType::kProgram, program->GetGLProgram(), "Rod shader"},
    };
    for (const Case& c : cases)
    {
        char label[64] = {};
        GLsizei length = 0;
        ASSERT_TRUE(m_Device->GetApi().GetDebugLabel(c.type, c.name, sizeof(label), &length, label));
        EXPECT_STREQ(c.label, label);
        // The length GL reports does not count the terminating zero, so it has to equal strlen of
        // the label.
        EXPECT_EQ(GLsizei(std::strlen(c.label)), length);
    }
    m_Device->GetApi().DebugLog("frame 1");
    // A null buffer is accepted and ignored, and it must not leave a GL error behind either.
    m_Device->SetBufferName(nullptr, "ignored");
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "labels", __FILE__, __LINE__));
    m_Device->DeleteTexture(texture);
}
} // namespace gles_draw_path_tests

namespace gles_buggy_bind_tests
{
// Collects the binds in the order in which they reach the entry point. It is a global for the same
// reason as the barrier counter: a GL function pointer has no place for state.
std::vector<std::pair<GLenum, GLuint>> g_Binds;
void GL_APIENTRY RecordBind(GLenum target, GLuint buffer)
{
    g_Binds.emplace_back(target, buffer);
}

// Needs no GL context, because the recording function takes the place of the driver's entry point
// before the workaround wraps it. The wrapper remembers the last array buffer and binds it once
// more after each element-array bind.
TEST(BuggyBindElementArrayBufferTest, TheArrayBufferIsBoundAgainAfterEveryElementArrayBind)
{
    ApiGLES api;
    api.glBindBuffer = &RecordBind;
    api.InstallBuggyBindElementArrayBufferWorkaround();
    api.InstallBuggyBindElementArrayBufferWorkaround(); // a second install must not wrap the wrapper
    api.glBindBuffer(GL_ARRAY_BUFFER, 5);
    api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 9);
    api.glBindBuffer(GL_COPY_WRITE_BUFFER, 3);
    // Called without an object: the remembered binding is shared by every function table and not
    // stored in `api`. After it the wrapper no longer knows of buffer 5, so the next element-array
    // bind is followed by a bind of 0.
    ApiGLES::InvalidateBuggyBindElementArrayBufferWorkaround();
    api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 10);
    // The first two calls produce three records, as buffer 5 is bound again after 9. The copy
    // target passes through with no extra bind. A wrapper wrapped twice would show here as
    // additional array-buffer entries.
    const std::vector<std::pair<GLenum, GLuint>> expected = {
        {GL_ARRAY_BUFFER, 5},      {GL_ELEMENT_ARRAY_BUFFER, 9},  {GL_ARRAY_BUFFER, 5},
        {GL_COPY_WRITE_BUFFER, 3}, {GL_ELEMENT_ARRAY_BUFFER, 10}, {GL_ARRAY_BUFFER, 0}, // forgotten
    };
    EXPECT_EQ(expected, g_Binds);
}
} // namespace gles_buggy_bind_tests

namespace gles_draw_path_tests
{
// A full-target triangle whose colour is `_Tex` sampled at `_Coord`.
std::string SampleProgram(const char* sampler, const char* coordinate)
{
    // The coordinate is passed as an expression because each sampler type takes a different one:
    // two components for 2D, three for cubes, volumes and arrays, and four for cube arrays, where
    // the last selects the cube. Version 320 es has samplerCubeArray built in.
    return std::string("#ifdef VERTEX\n#version 320 es\nin highp vec2 in_POSITION0;\n"
                       "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
                       "#ifdef FRAGMENT\n#version 320 es\nuniform highp ") +
           sampler + " _Tex;\nuniform highp vec4 _Coord;\nlayout(location = 0) out vec4 SV_Target0;\n" +
           "void main() { SV_Target0 = texture(_Tex, " + coordinate + "); }\n#endif\n";
}

TEST_F(GLESDrawPathTest, CubeVolumeArrayAndCompressedTexturesAreSampledAsUploaded)
{
    using Rgba = std::array<uint8_t, 4>;
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, yellow{255, 255, 0, 255},
        cyan{0, 255, 255, 255}, magenta{255, 0, 255, 255}, white{255, 255, 255, 255}, black{0, 0, 0, 255};
    // Six 1x1 faces: +X, -X, +Y, -Y, +Z, -Z; then the faces of a second cube, all white.
    std::vector<uint8_t> texels;
    for (const Rgba& c : {red, green, blue, yellow, cyan, magenta, white, white, white, white, white, white})
        texels.insert(texels.end(), c.begin(), c.end());
    // A 4x4 block in one colour: DXT1 with both end points red, and an ASTC void-extent block in green.
    const uint8_t dxt1Red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    const uint8_t astcGreen[16] = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF};
    const uint8_t pvrtc[8] = {};

    struct Case
    {
        const char* name;
        const char* sampler;
        const char* coordinate;
        TextureDimension dim;
        std::function<void(TextureID)> upload;
        Vector4f at;
        Rgba expected;
        const char* message;
    };
    // Each case pairs an upload with one coordinate that identifies a single image. In the volume
    // of two slices, z = 0.75 is the centre of the second. The array takes its layer as a whole
    // number, so 2 is the third. The direction (0, 0, 1) hits face +Z, which is cyan in the first
    // cube and white in the second.
    const Case cases[] = {
        {"cube +X", "samplerCube", "_Coord.xyz", kTexDimCUBE,
         [&](TextureID t) { m_Device->UploadTextureCube(t, texels.data(), 24, 4, 1, kFormatR8G8B8A8_UNorm, 1, 0); },
         Vector4f(1, 0, 0, 0), red, nullptr},
        {"cube -Y", "samplerCube", "_Coord.xyz", kTexDimCUBE,
         [&](TextureID t) { m_Device->UploadTextureCube(t, texels.data(), 24, 4, 1, kFormatR8G8B8A8_UNorm, 1, 0); },
         Vector4f(0, -1, 0, 0), yellow, nullptr},
        {"cube -Z", "samplerCube", "_Coord.xyz", kTexDimCUBE,
         [&](TextureID t) { m_Device->UploadTextureCube(t, texels.data(), 24, 4, 1, kFormatR8G8B8A8_UNorm, 1, 0); },
         Vector4f(0, 0, -1, 0), magenta, nullptr},
        {"volume, second slice", "sampler3D", "_Coord.xyz", kTexDim3D,
         [&](TextureID t) { m_Device->UploadTexture3D(t, texels.data(), 8, 1, 1, 2, kFormatR8G8B8A8_UNorm, 1, 0); },
         Vector4f(0.5f, 0.5f, 0.75f, 0), green, nullptr},
        {"array, third layer", "sampler2DArray", "_Coord.xyz", kTexDim2DArray,
         [&](TextureID t)
         { m_Device->UploadTexture2DArray(t, texels.data(), 4, 1, 1, 3, kFormatR8G8B8A8_UNorm, 1, 0); },
         Vector4f(0.5f, 0.5f, 2, 0), blue, nullptr},
        {"cube array, second cube", "samplerCubeArray", "_Coord", kTexDimCubeArray,
         [&](TextureID t) { m_Device->UploadTextureCubeArray(t, texels.data(), 4, 1, 2, kFormatR8G8B8A8_UNorm, 1, 0); },
         Vector4f(0, 0, 1, 1), white, nullptr},
        {"cube array, first cube", "samplerCubeArray", "_Coord", kTexDimCubeArray,
         [&](TextureID t) { m_Device->UploadTextureCubeArray(t, texels.data(), 4, 1, 2, kFormatR8G8B8A8_UNorm, 1, 0); },
         Vector4f(0, 0, 1, 0), cyan, nullptr},
        {"DXT1", "sampler2D", "_Coord.xy", kTexDim2D,
         [&](TextureID t)
         { m_Device->UploadTexture2D(t, kTexDim2D, dxt1Red, sizeof(dxt1Red), 4, 4, kFormatRGBA_DXT1_UNorm, 1, 0, 0); },
         Vector4f(0.5f, 0.5f, 0, 0), red, nullptr},
        {"ASTC 4x4", "sampler2D", "_Coord.xy", kTexDim2D,
         [&](TextureID t) {
             m_Device->UploadTexture2D(t, kTexDim2D, astcGreen, sizeof(astcGreen), 4, 4, kFormatRGBA_ASTC4X4_UNorm, 1,
                                       0, 0);
         },
         Vector4f(0.5f, 0.5f, 0, 0), green, nullptr},
        // What the driver cannot sample and the CPU cannot decode is refused, not handed to GL:
        // the texture stays empty.
        {"ATC, not on this driver", "sampler2D", "_Coord.xy", kTexDim2D,
         [&](TextureID t)
         { m_Device->UploadTexture2D(t, kTexDim2D, pvrtc, sizeof(pvrtc), 4, 4, kFormatRGB_ATC_UNorm, 1, 0, 0); },
         Vector4f(0.5f, 0.5f, 0, 0), black, "refused"},
        {"cube data shorter than six faces", "samplerCube", "_Coord.xyz", kTexDimCUBE,
         [&](TextureID t) { m_Device->UploadTextureCube(t, texels.data(), 20, 4, 1, kFormatR8G8B8A8_UNorm, 1, 0); },
         Vector4f(1, 0, 0, 0), black, "too short"},
        {"cube faces that are not square", "samplerCube", "_Coord.xyz", kTexDimCUBE,
         [&](TextureID t)
         { m_Device->UploadTextureImages(t, kTexDimCUBE, texels.data(), 48, 8, 6, 2, 1, 1, kFormatR8G8B8A8_UNorm, 1); },
         Vector4f(1, 0, 0, 0), black, "refused"},
    };
    const float triangle[] = {-1, -1, 3, -1, -1, 3};
    GfxBuffer* vertices = Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Build(SampleProgram(c.sampler, c.coordinate))->IsSupported());
        const TextureID texture = m_Device->CreateTextureID();
        // Opened after the program is built and before the upload, so a message found later was
        // caused by the upload.
        LogCapture log;
        c.upload(texture);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message));
        }
        GfxTextureSamplingParams sampling;
        // The sampling parameters are set per texture target, so the dimension has to agree with
        // the one the texture was uploaded with.
        sampling.dimension = c.dim;
        sampling.filterMode = 0;
        sampling.wrapU = sampling.wrapV = sampling.wrapW = 1;
        m_Device->SetTextureSamplingParams(texture, sampling);
        ShaderPropertySheet sheet;
        sheet.SetTextureWithNoAuxiliaryProperties(Name("_Tex"), texture, c.dim);
        sheet.SetVector(Name("_Coord"), c.at);
        // The clear is grey so that a refused upload can be told from a draw that did not happen.
        // Sampling a texture without an image gives (0, 0, 0, 1), so black means that the draw ran
        // and found the texture empty.
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 1.0f, 0);
        SetShaders(sheet);
        Draw(vertices, 8, Layout(), kPrimitiveTriangles, 3);
        EXPECT_EQ(c.expected, Pixel(kWidth / 2, kHeight / 2));
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), c.name, __FILE__, __LINE__));
        m_Device->DeleteTexture(texture);
    }
}
} // namespace gles_draw_path_tests

namespace gles_draw_path_tests
{
TEST_F(GLESDrawPathTest, SeveralColourTargetsFacesAndSlicesAreDrawnInto)
{
    using Rgba = std::array<uint8_t, 4>;
    constexpr int kSize = 8;
    const float triangle[] = {-1, -1, 3, -1, -1, 3};
    GfxBuffer* vertices = Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex);
    // Makes a texture-backed colour target of the given shape. `depth` is the number of slices or
    // layers and stays 1 for a cube, whose six faces follow from its dimension.
    auto target = [&](TextureDimension dim, int depth)
    {
        return m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), kSize, kSize, 1, depth, dim,
                                                  kRTFormatDefault, 0);
    };
    auto bind = [&](RenderSurfaceHandle surface, int face, int slice)
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = surface;
        setup.colorCount = 1;
        setup.cubemapFace = face;
        setup.depthSlice = slice;
        m_Device->SetRenderTargets(setup);
    };
    // Reading a surface means binding it, so this changes the current render target. Whoever draws
    // afterwards has to bind its own target again.
    auto readBack = [&](RenderSurfaceHandle surface, int face, int slice)
    {
        bind(surface, face, slice);
        return Pixel(kSize / 2, kSize / 2);
    };
    // Passes the loop index as face and as slice at once, so the same loop serves cubes and
    // layered textures. It leaves the last image bound.
    auto clearAll = [&](RenderSurfaceHandle surface, int faces)
    {
        for (int f = 0; f < faces; ++f)
        {
            bind(surface, f, f);
            m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        }
    };

    // Two colour targets from one draw: each output reaches its own target.
    Build("#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\n"
          "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
          "#ifdef FRAGMENT\n#version 300 es\nlayout(location = 0) out vec4 SV_Target0;\n"
          "layout(location = 1) out vec4 SV_Target1;\n"
          "void main() { SV_Target0 = vec4(1.0, 0.0, 0.0, 1.0); SV_Target1 = vec4(0.0, 0.0, 1.0, 1.0); }\n#endif\n");
    // The two targets are kept until the end of the test, since the part about load and store
    // actions uses them again.
    RenderSurfaceHandle first = target(kTexDim2D, 1), second = target(kTexDim2D, 1);
    GfxRenderTargetSetup both;
    both.color[0] = first;
    both.color[1] = second;
    both.colorCount = 2;
    m_Device->SetRenderTargets(both);
    m_Device->SetViewport(RectT<int>(0, 0, kSize, kSize));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    ShaderPropertySheet sheet;
    SetShaders(sheet);
    Draw(vertices, 8, Layout(), kPrimitiveTriangles, 3);
    // Colour targets that are not cubes are bound with face -1.
    EXPECT_EQ((Rgba{255, 0, 0, 255}), readBack(first, -1, 0));
    EXPECT_EQ((Rgba{0, 0, 255, 255}), readBack(second, -1, 0));

    // One face of a cube, one slice of an array: the others keep their clear.
    Build(kColorProgram);
    sheet.SetVector(Name("_Color"), Vector4f(0, 1, 0, 1));
    struct Case
    {
        const char* name;
        TextureDimension dim;
        int depth, faces, face, slice;
    };
    const Case cases[] = {
        {"cube, -Y face", kTexDimCUBE, 1, 6, 3, 0},
        {"array, third layer", kTexDim2DArray, 3, 3, -1, 2},
        {"volume, second slice", kTexDim3D, 2, 2, -1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceHandle surface = target(c.dim, c.depth);
        ASSERT_NE(nullptr, surface.object);
        ASSERT_EQ(0u, surface.object->flags & kSurfaceCreateNotCreated);
        clearAll(surface, c.faces);
        // Needed after clearAll, which ended on the last face or slice. Without it the draw would
        // go to that one rather than to the one under test.
        bind(surface, c.face, c.slice);
        SetShaders(sheet);
        Draw(vertices, 8, Layout(), kPrimitiveTriangles, 3);
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), c.name, __FILE__, __LINE__));
        for (int f = 0; f < c.faces; ++f)
        {
            // For a cube the loop counts faces, for the other shapes slices. Exactly one image
            // must be green; a draw that reached them all or the first one would fail on the
            // others.
            const bool drawn = c.dim == kTexDimCUBE ? f == c.face : f == c.slice;
            EXPECT_EQ(drawn ? (Rgba{0, 255, 0, 255}) : (Rgba{0, 0, 0, 255}),
                      readBack(surface, c.dim == kTexDimCUBE ? f : -1, f))
                << f;
        }
        m_Device->DestroyRenderSurface(surface);
    }

    // Contents nobody needs: not loaded on entry, not stored on leaving.
    GfxRenderTargetSetup discard;
    discard.color[0] = first;
    discard.color[1] = second;
    discard.colorCount = 2;
    // One action on each target, so the two moments can be told apart: the second target's
    // contents are dropped when the setup is bound, and the first one's when it is left.
    discard.colorLoadAction[1] = kGfxRTLoadActionDontCare;
    discard.colorStoreAction[0] = kGfxRTStoreActionDontCare;
    uint64_t before = m_Device->GetInvalidatedAttachmentCount();
    m_Device->SetRenderTargets(discard);
    m_Device->Prepare(); // bound, as the next draw would bind it
    EXPECT_EQ(1u, m_Device->GetInvalidatedAttachmentCount() - before) << "the second target's load";
    before = m_Device->GetInvalidatedAttachmentCount();
    // The read-back serves here to bind another setup. Leaving the old one is what drops the first
    // target's contents, and the counter grows by that one.
    readBack(second, -1, 0);
    EXPECT_EQ(1u, m_Device->GetInvalidatedAttachmentCount() - before) << "the first target's store";
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "discards", __FILE__, __LINE__));

    // More targets than the driver draws into are refused.
    GfxRenderTargetSetup tooMany;
    tooMany.colorCount = m_Device->GetApi().GetCaps().maxDrawBuffers + 1;
    for (int i = 0; i < tooMany.colorCount && i < 8; ++i)
        tooMany.color[i] = first;
    // The setup has room for eight colour targets. On a driver that draws into eight or more, one
    // beyond its limit cannot be expressed, and the check is left out.
    if (tooMany.colorCount <= 8)
    {
        LogCapture log;
        EXPECT_EQ(0u, m_Device->FramebufferFor(tooMany));
        EXPECT_TRUE(log.Contains("colour targets"));
    }
    // The surfaces are unbound first, since destroying one that is still an active target makes
    // the device log a warning and switch targets by itself.
    m_Device->SetRenderTargets(GfxRenderTargetSetup());
    m_Device->DestroyRenderSurface(first);
    m_Device->DestroyRenderSurface(second);
}
} // namespace gles_draw_path_tests

namespace gles_draw_path_tests
{
TEST_F(GLESDrawPathTest, ResolvedDepthHoldsBackWhatLiesBehindIt)
{
    constexpr int kSize = 8;
    Build("#ifdef VERTEX\n#version 300 es\nin highp vec3 in_POSITION0;\n"
          "void main() { gl_Position = vec4(in_POSITION0, 1.0); }\n#endif\n"
          "#ifdef FRAGMENT\n#version 300 es\nuniform vec4 _Color;\nlayout(location = 0) out vec4 SV_Target0;\n"
          "void main() { SV_Target0 = _Color; }\n#endif\n");
    VertexChannelsInfo info;
    info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    VertexDeclaration* layout = m_Device->GetVertexDeclaration(info);
    // Near (z 0) over the lower left half; far (z 0.5) over everything.
    const float nearTriangle[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0};
    const float farTriangle[] = {-1, -1, 0.5f, 3, -1, 0.5f, -1, 3, 0.5f};
    GfxBuffer* nearVertices = Buffer(nearTriangle, sizeof(nearTriangle), kGfxBufferTargetVertex);
    GfxBuffer* farVertices = Buffer(farTriangle, sizeof(farTriangle), kGfxBufferTargetVertex);
    // The two states differ in the first field alone, which turns depth writes on or off. The
    // second one tests against the resolved depth without changing it.
    const DeviceDepthState* write = m_Device->CreateDepthState(GfxDepthState{1, kFuncLess});
    const DeviceDepthState* test = m_Device->CreateDepthState(GfxDepthState{0, kFuncLess});
    auto drawIn = [&](GfxBuffer* vertices, const Vector4f& colour)
    {
        ShaderPropertySheet sheet;
        sheet.SetVector(Name("_Color"), colour);
        SetShaders(sheet);
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = 12;
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        m_Device->DrawBuffers(nullptr, 2, &stream, 1, &range, 1, layout, ShaderChannelMask(1));
    };
    // Runs with one sample and with four, because copying a single-sample depth surface and
    // resolving a multisampled one must lead to the same picture.
    for (int samples : {1, 4})
    {
        SCOPED_TRACE(samples);
        RenderSurfaceHandle color =
            m_Device->CreateRenderColorSurface(TextureID(), kSize, kSize, samples, 1, kTexDim2D, kRTFormatDefault, 0);
        RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(TextureID(), kSize, kSize, samples, 1, kTexDim2D,
                                                                       kDepthFormatMin24bits_Stencil, 0);
        RenderSurfaceHandle resolved = m_Device->CreateRenderDepthSurface(
            m_Device->CreateTextureID(), kSize, kSize, 1, 1, kTexDim2D, kDepthFormatMin24bits_Stencil, 0);
        RenderSurfaceHandle output =
            m_Device->CreateRenderColorSurface(TextureID(), kSize, kSize, 1, 1, kTexDim2D, kRTFormatDefault, 0);
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        m_Device->SetRenderTargets(setup);
        m_Device->SetViewport(RectT<int>(0, 0, kSize, kSize));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        m_Device->SetDepthState(write);
        drawIn(nearVertices, Vector4f(1, 0, 0, 1));
        // Clip-space z of 0 is stored as depth 0.5. After the resolve the texture has to hold 0.5
        // under the near triangle and the cleared 1.0 everywhere else.
        m_Device->ResolveDepthIntoTexture(depth, resolved);
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "depth resolve", __FILE__, __LINE__));

        // The far triangle over the resolved depth: hidden where the near one was.
        setup.color[0] = output;
        setup.depth = resolved;
        m_Device->SetRenderTargets(setup);
        // Clears colour alone. Clearing depth too would erase the values that were just resolved,
        // and the far triangle would show everywhere.
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        m_Device->SetDepthState(test);
        drawIn(farVertices, Vector4f(0, 0, 1, 1));
        // The far triangle has a depth of 0.75. At (1, 1) it meets 0.5 and fails the less-than
        // test; at (7, 7) it meets the cleared 1.0 and is drawn.
        EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(1, 1)) << "behind the near triangle";
        EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(kSize - 1, kSize - 1)) << "in front of the clear";

        LogCapture log;
        // Hands a depth surface to the colour resolve, which is expected to answer with a message.
        m_Device->ResolveColorSurface(depth, resolved);
        EXPECT_TRUE(log.Contains("RenderTexture: Resolving non-color surfaces."));
        m_Device->SetRenderTargets(GfxRenderTargetSetup());
        for (RenderSurfaceHandle s : {color, depth, resolved, output})
            m_Device->DestroyRenderSurface(s);
        // Back to no depth test and no depth writes, so the next round starts from the same state;
        // it sets the writing state itself before its first draw.
        m_Device->SetDepthState(m_Device->CreateDepthState(GfxDepthState{0, kFuncDisabled}));
    }
}
} // namespace gles_draw_path_tests

namespace gles_draw_path_tests
{
TEST_F(GLESDrawPathTest, StereoConstantBuffersDrawEachEyeFromItsCopy)
{
    // The colour lives in a uniform block; each eye has its own copy of the block.
    Build("#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\n"
          "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
          "#ifdef FRAGMENT\n#version 300 es\nlayout(std140) uniform EyeGlobals { vec4 _EyeColor; };\n"
          "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = _EyeColor; }\n#endif\n");
    ASSERT_EQ(1u, m_Output->m_Params->GetConstantBuffers().size());
    const GpuProgramParameters::ConstantBuffer& block = m_Output->m_Params->GetConstantBuffers()[0];
    // The block's name index serves as the buffer's id. Together with the size it forms the key,
    // so the copies for the two eyes need the same size as the main block under names of their
    // own.
    const uint32_t mainId = uint32_t(block.m_Name.index);
    const size_t size = size_t(block.m_Size);
    const uint32_t leftId = uint32_t(Name("EyeGlobalsLeft").index), rightId = uint32_t(Name("EyeGlobalsRight").index);
    const float left[4] = {1, 0, 0, 1}, right[4] = {0, 0, 1, 1}, mono[4] = {0, 1, 0, 1};
    LogCapture log;
    m_Device->SetStereoConstantBuffers(int(leftId), int(rightId), int(mainId), size);
    EXPECT_TRUE(log.Contains("must exist")) << "the eye copies are not there yet";
    // The first update with a new key creates the buffer. After both of these, the same
    // SetStereoConstantBuffers call that was refused above can find what it needs.
    m_Device->UpdateConstantBuffer(ConstantBuffersGLES::Key(leftId, size), left, sizeof(left));
    m_Device->UpdateConstantBuffer(ConstantBuffersGLES::Key(rightId, size), right, sizeof(right));
    m_Device->SetStereoConstantBuffers(int(leftId), int(rightId), int(mainId), size);

    const float triangle[] = {-1, -1, 3, -1, -1, 3};
    GfxBuffer* vertices = Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex);
    // The main buffer's contents come from the material, as prepared values.
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_EyeColor"), Vector4f(mono[0], mono[1], mono[2], mono[3]));
    SetShaders(sheet);
    Draw(vertices, 8, Layout(), kPrimitiveTriangles, 3); // mono: the buffer's own contents
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(4, 4));
    struct Case
    {
        MonoOrStereoscopicEye eye;
        std::array<uint8_t, 4> expected;
    };
    // Mono comes last on purpose of order: it has to show green again after two draws from the eye
    // copies, so binding those must not have changed the main buffer. No clear is needed in
    // between, as each draw covers the whole target.
    const Case cases[] = {{kMonoOrStereoscopicEyeLeft, {255, 0, 0, 255}},
                          {kMonoOrStereoscopicEyeRight, {0, 0, 255, 255}},
                          {kMonoOrStereoscopicEyeMono, {0, 255, 0, 255}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.eye));
        // As the stereo draw does per eye: the eye's copies bound after the commit.
        m_Device->BeforeDrawCall();
        // The order matters: committing the state binds the ordinary buffers, so the eye's copies
        // have to be bound after it, or they would be replaced.
        m_Device->UpdateActiveConstantBuffers(c.eye, c.eye != kMonoOrStereoscopicEyeMono);
        // A direct GL call that relies on the program, the vertex buffer and the layout left bound
        // by the mono draw above. Only the constant buffer differs between the cases.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(c.expected, Pixel(4, 4));
    }
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "stereo", __FILE__, __LINE__));
}
} // namespace gles_draw_path_tests

namespace gles_draw_path_tests
{
TEST_F(GLESDrawPathTest, StorageBlocksAndTheirCountersAreReflectedAndBoundForTheDraw)
{
    ASSERT_TRUE(m_Device->GetApi().GetCaps().hasCompute);
    // Blocks at bindings 0 and 2, and a counter for the one at 2 in counter buffer 1, at byte 4.
    GlslGpuProgramGLES* program =
        Build("#ifdef VERTEX\n#version 310 es\nin highp vec2 in_POSITION0;\n"
              "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
              "#ifdef FRAGMENT\n#version 310 es\nprecision highp float;\n"
              "layout(std430, binding = 0) buffer Unused { uint unused[]; };\n"
              "layout(std430, binding = 2) buffer Hits { uint hits; };\n"
              "layout(binding = 1, offset = 4) uniform atomic_uint Hits_counter;\n"
              "layout(location = 0) out vec4 SV_Target0;\n"
              "void main() { atomicAdd(hits, 1u); atomicCounterIncrement(Hits_counter); unused[0] = 0u; "
              "SV_Target0 = vec4(1.0); }\n#endif\n");
    ASSERT_TRUE(program->IsSupported());
    const auto& buffers = m_Output->m_Params->GetBufferParams();
    ASSERT_EQ(3u, buffers.size());
    struct Expected
    {
        const char* name;
        int binding, counterBinding, counterOffset;
    };
    // The list is indexed by binding slot. Slots 0 and 2 are used, so a filler entry stands at
    // slot 1 to keep Hits at index 2; its name is not compared. Unused has a counter binding of
    // -1, meaning that it has no counter.
    const Expected expected[] = {{"Unused", 0, -1, 0}, {"<noninit>", 0, -1, -1}, {"Hits", 2, 1, 4}};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        if (i != 1)
        {
            EXPECT_STREQ(expected[i].name, buffers[i].m_Name.GetName());
        }
        EXPECT_EQ(expected[i].binding, buffers[i].m_Index);
        EXPECT_EQ(expected[i].counterBinding, buffers[i].m_CounterIndex);
        EXPECT_EQ(expected[i].counterOffset, buffers[i].m_CounterOffset);
    }

    // Every fragment of the full target adds one to the storage buffer at slot 2.
    auto storageBuffer = [&](size_t size)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = kGfxBufferTargetStructured;
        desc.computeBufferID = m_Device->CreateComputeBufferID();
        const std::vector<uint8_t> zeros(size, 0);
        m_Buffers.push_back(m_Device->CreateBuffer(desc, zeros.data(), 0));
        return std::make_pair(m_Buffers.back(), desc.computeBufferID);
    };
    auto hits = storageBuffer(4), unused = storageBuffer(16), counters = storageBuffer(16);
    m_Device->SetRandomWriteTargetBuffer(0, unused.second);
    m_Device->SetRandomWriteTargetBuffer(2, hits.second);
    // The counter buffer is bound by the engine's counter path, not as a storage buffer.
    m_Device->GetApi().glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 1,
                                        static_cast<BufferGLES*>(counters.first)->GetName());
    ShaderPropertySheet sheet;
    SetShaders(sheet);
    const float triangle[] = {-1, -1, 3, -1, -1, 3};
    Draw(Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex), 8, Layout(), kPrimitiveTriangles, 3);
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "storage draw", __FILE__, __LINE__));
    uint32_t count = 0;
    m_Device->GetComputeBufferData(hits.first, &count, 4, 0);
    // The triangle covers the target exactly once, so each of the 32 * 16 = 512 pixels adds one. A
    // smaller number would mean lost increments, a larger one fragments shaded twice.
    EXPECT_EQ(uint32_t(kWidth * kHeight), count);
    uint32_t counted[2] = {};
    m_Device->GetApi().glMemoryBarrier(GL_ATOMIC_COUNTER_BARRIER_BIT);
    m_Device->GetComputeBufferData(counters.first, counted, 8, 0);
    // Two integers are read back, and the counter is the second because its offset is 4 bytes.
    EXPECT_EQ(uint32_t(kWidth * kHeight), counted[1]) << "the counter at byte 4";
    m_Device->ClearRandomWriteTargets();
}
} // namespace gles_draw_path_tests

namespace gles_draw_path_tests
{
// A kernel's writes become visible to later reads only after a memory barrier, and each kind of
// read has its own barrier bit. The device delays the barrier until something reads the result and
// then issues just the bit for that read. Vertices, a texture and indirect arguments each go
// through the same sequence: nothing at the dispatch, one barrier at the first draw, none at the
// second.
TEST_F(GLESDrawPathTest, DrawsReadingWhatAKernelWroteIssueTheBarrierOfTheirReadOnce)
{
    ASSERT_TRUE(m_Device->GetApi().GetCaps().hasCompute && m_Device->GetApi().GetCaps().hasDrawIndirect);
    const ApiGLES& gl = m_Device->GetApi();
    std::vector<ComputeProgramHandle> kernels;
    // Puts the version and group size in front of the body and keeps the handle, so that the
    // programs can be destroyed together at the end.
    auto kernel = [&](const std::string& body)
    {
        const std::string source = "#version 310 es\nlayout(local_size_x = 4) in;\n" + body;
        kernels.push_back(
            m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size()));
        EXPECT_TRUE(kernels.back().IsValid());
        return kernels.back();
    };
    auto computeBuffer = [&](size_t size, GfxBufferTarget target)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = target;
        desc.computeBufferID = m_Device->CreateComputeBufferID();
        m_Buffers.push_back(m_Device->CreateBuffer(desc, nullptr, 0));
        return m_Buffers.back();
    };
    // Runs one group of four invocations with a single output, either a buffer or an image. The
    // bind point tells which: 1 for the storage buffers, matching the binding in the kernels, or
    // the image marker.
    auto dispatch = [&](ComputeProgramHandle program, GfxBuffer* out, TextureID image)
    {
        ComputeResourceBindings bindings;
        bindings.outCount = 1;
        bindings.outBuffers[0] = out != nullptr ? out->GetDesc().computeBufferID : ComputeBufferID();
        bindings.outTextures[0] = image;
        bindings.outBindPoints[0] = out != nullptr ? 1u : ComputeResourceBindings::kComputeBindingImage;
        m_Device->UpdateComputeResources(bindings);
        m_Device->DispatchComputeProgram(program, 1, 1, 1);
    };
    const std::vector<GLbitfield> none;
    // Records the barrier bits the device issues from here on. Take returns those collected since
    // the last call and empties the list, so each check stands for one step.
    GLESBarrierRecorder recorder(m_Device->GetApi());
    ShaderPropertySheet sheet;

    // Positions a kernel wrote, drawn as vertices.
    GfxBuffer* positions = computeBuffer(24, kGfxBufferTargetStructured | kGfxBufferTargetVertex);
    dispatch(kernel("layout(std430, binding = 1) buffer Out { vec2 p[]; };\n"
                    "void main() { uint i = gl_GlobalInvocationID.x;\n"
                    "  if (i < 3u) p[i] = vec2(i == 1u ? 1.0 : -1.0, i == 2u ? 1.0 : -1.0); }\n"),
             positions, TextureID());
    EXPECT_EQ(none, recorder.Take());
    Build(kColorProgram);
    sheet.SetVector(Name("_Color"), Vector4f(1, 0, 0, 1));
    SetShaders(sheet);
    // The first round expects the barrier and the second none: once it has been issued, the
    // written data is visible and a repeat would only cost time.
    for (const std::vector<GLbitfield>& expected : {std::vector<GLbitfield>{GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT}, none})
    {
        Draw(positions, 8, Layout(), kPrimitiveTriangles, 3);
        EXPECT_EQ(expected, recorder.Take()) << "vertices";
    }
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(2, 2));

    // A texture a kernel wrote as an image, sampled by the draw.
    const TextureID image = MakeImageTextureGLES(*m_Device, 4, 1);
    dispatch(kernel("layout(rgba8, binding = 0) writeonly uniform highp image2D img;\n"
                    "void main() { imageStore(img, ivec2(gl_GlobalInvocationID.xy), vec4(0.0, 0.0, 1.0, 1.0)); }\n"),
             nullptr, image);
    EXPECT_EQ(none, recorder.Take());
    GfxTextureSamplingParams sampling;
    sampling.filterMode = 0;
    m_Device->SetTextureSamplingParams(image, sampling);
    Build("#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\n"
          "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
          "#ifdef FRAGMENT\n#version 300 es\nuniform lowp sampler2D _MainTex;\n"
          "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = texture(_MainTex, vec2(0.5)); }\n"
          "#endif\n");
    sheet.SetTextureWithNoAuxiliaryProperties(Name("_MainTex"), image, kTexDim2D);
    const float triangle[] = {-1, -1, 1, -1, -1, 1};
    GfxBuffer* vertices = Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex);
    for (const std::vector<GLbitfield>& expected : {std::vector<GLbitfield>{GL_TEXTURE_FETCH_BARRIER_BIT}, none})
    {
        // Set in each round, since it is the program's texture parameter that leads the device to
        // the image the kernel wrote.
        SetShaders(sheet);
        Draw(vertices, 8, Layout(), kPrimitiveTriangles, 3);
        EXPECT_EQ(expected, recorder.Take()) << "texture";
    }
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(2, 2));

    // Arguments of an indirect draw a kernel wrote: three vertices, one instance.
    GfxBuffer* args = computeBuffer(16, kGfxBufferTargetStructured | kGfxBufferTargetIndirectArgs);
    dispatch(kernel("layout(std430, binding = 1) buffer Out { uint b[]; };\n"
                    "void main() { uint i = gl_GlobalInvocationID.x; b[i] = i == 0u ? 3u : (i == 1u ? 1u : 0u); }\n"),
             args, TextureID());
    EXPECT_EQ(none, recorder.Take());
    Build(kNullGeometryProgram);
    sheet.SetVector(Name("_Color"), Vector4f(0, 1, 0, 1));
    SetShaders(sheet);
    for (const std::vector<GLbitfield>& expected : {std::vector<GLbitfield>{GL_COMMAND_BARRIER_BIT}, none})
    {
        m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, args->GetDesc().computeBufferID, 0);
        EXPECT_EQ(expected, recorder.Take()) << "arguments";
    }
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(2, 2));
    EXPECT_TRUE(CheckErrorGLES(&gl, "barriers", __FILE__, __LINE__));
    for (ComputeProgramHandle& program : kernels)
        m_Device->DestroyComputeProgram(program);
    m_Device->DeleteTexture(image);
}

TEST_F(GLESDrawPathTest, ARandomWriteImageADrawWritesIsSampledByTheNextAfterItsBarrier)
{
    const ApiGLES& gl = m_Device->GetApi();
    GLint fragmentImages = 0;
    gl.glGetIntegerv(GL_MAX_FRAGMENT_IMAGE_UNIFORMS, &fragmentImages);
    // OpenGL ES 3.1 allows a driver to offer no image uniforms in fragment shaders, so the test
    // can run only where there is at least one.
    if (fragmentImages < 1)
        GTEST_SKIP() << "no images in fragment shaders";
    // As large as the target, so that each fragment writes the texel at its own position and the
    // second draw can fetch it with the same coordinates.
    const TextureID image = MakeImageTextureGLES(*m_Device, kWidth, kHeight);
    GfxTextureSamplingParams sampling;
    sampling.filterMode = 0;
    m_Device->SetTextureSamplingParams(image, sampling);
    const float triangle[] = {-1, -1, 3, -1, -1, 3};
    GfxBuffer* vertices = Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex);
    GLESBarrierRecorder recorder(m_Device->GetApi());

    // The first draw writes green into the image at slot 1 (and nothing into the target).
    Build("#ifdef VERTEX\n#version 310 es\nin highp vec2 in_POSITION0;\n"
          "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
          "#ifdef FRAGMENT\n#version 310 es\nprecision highp float;\n"
          "layout(rgba8, binding = 1) writeonly uniform highp image2D img;\n"
          "layout(location = 0) out vec4 SV_Target0;\n"
          "void main() { imageStore(img, ivec2(gl_FragCoord.xy), vec4(0.0, 1.0, 0.0, 1.0));"
          " SV_Target0 = vec4(1.0, 0.0, 0.0, 1.0); }\n#endif\n");
    ShaderPropertySheet sheet;
    SetShaders(sheet);
    // Slot 1 is the image binding in the shader above. The targets are cleared right after the
    // draw, so that the image is no longer bound for writing when the next draw samples it.
    m_Device->SetRandomWriteTargetTexture(1, image);
    Draw(vertices, 8, Layout(), kPrimitiveTriangles, 3);
    m_Device->ClearRandomWriteTargets();
    EXPECT_TRUE(recorder.Take().empty()) << "nothing written before";
    // The colour output received red, and green exists only in the image so far. Green on the
    // screen later can therefore come from nothing but the sampled image.
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(2, 2));

    // The next draw samples it: its texture-fetch barrier comes first.
    Build("#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\n"
          "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
          "#ifdef FRAGMENT\n#version 300 es\nuniform lowp sampler2D _MainTex;\n"
          "layout(location = 0) out vec4 SV_Target0;\n"
          "void main() { SV_Target0 = texelFetch(_MainTex, ivec2(gl_FragCoord.xy), 0); }\n#endif\n");
    sheet.SetTextureWithNoAuxiliaryProperties(Name("_MainTex"), image, kTexDim2D);
    SetShaders(sheet);
    Draw(vertices, 8, Layout(), kPrimitiveTriangles, 3);
    EXPECT_EQ((std::vector<GLbitfield>{GL_TEXTURE_FETCH_BARRIER_BIT}), recorder.Take());
    EXPECT_TRUE(CheckErrorGLES(&gl, "random-write image", __FILE__, __LINE__));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(2, 2));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(kWidth - 2, kHeight - 2));
    m_Device->DeleteTexture(image);
}

TEST_F(GLESDrawPathTest, IndicesCountFromTheRangesBaseVertexWithOrWithoutBaseVertexDraws)
{
    Build(kColorProgram);
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_Color"), Vector4f(0, 0, 1, 1));
    SetShaders(sheet);
    // Two triangles in one buffer: a sliver at the upper right, then the lower left half.
    const float positions[] = {0.5f, 1, 1, 0.5f, 1, 1, -1, -1, 1, -1, -1, 1};
    const uint16_t indices[] = {0, 1, 2};
    GfxBuffer* vertices = Buffer(positions, sizeof(positions), kGfxBufferTargetVertex);
    GfxBuffer* indexBuffer = Buffer(indices, sizeof(indices), kGfxBufferTargetIndex);
    DriverCapsGLES& caps = m_Device->GetApi().GetCapsForTests();
    ASSERT_TRUE(caps.hasDrawElementsBaseVertex) << "core in OpenGL ES 3.2";
    for (bool baseVertexDraws : {true, false})
    {
        caps.hasDrawElementsBaseVertex = baseVertexDraws;
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = 8;
        DrawBuffersRange ranges[2];
        // Both ranges use the same three indices. The second adds a base vertex of 3, so indices
        // 0, 1, 2 fetch vertices 3, 4, 5, which begin at byte 24 of the buffer.
        ranges[0].indexCount = ranges[1].indexCount = 3;
        ranges[1].baseVertex = 3;
        m_Device->DrawBuffers(indexBuffer, 2, &stream, 1, ranges, 2, Layout(), ShaderChannelMask(1));
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "base vertex", __FILE__, __LINE__));
        // Three pixels separate the cases: (2, 2) belongs to the large triangle alone, (31, 15) to
        // the sliver alone, and (28, 4) to neither. If the base vertex were ignored, the sliver
        // would be drawn twice and (2, 2) would stay black.
        EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(2, 2)) << baseVertexDraws;
        EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(kWidth - 1, kHeight - 1)) << baseVertexDraws;
        EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(kWidth - 4, 4)) << baseVertexDraws;
        // The next draw from base vertex 0 reads the first triangle again.
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        m_Device->DrawBuffers(indexBuffer, 2, &stream, 1, ranges, 1, Layout(), ShaderChannelMask(1));
        // An offset left over from the second range would draw the large triangle again and turn
        // this pixel blue.
        EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(2, 2)) << baseVertexDraws;
    }
    // Puts the driver's real capability back, which the assertion before the loop established as
    // true.
    caps.hasDrawElementsBaseVertex = true;
}

TEST_F(GLESDrawPathTest, DestroyingTheActiveRenderTextureSwitchesToTheBackBuffer)
{
    for (bool depthToo : {false, true})
    {
        RenderSurfaceHandle color =
            m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 8, 8, 1, 1, kTexDim2D, kRTFormatDefault, 0);
        RenderSurfaceHandle depth =
            m_Device->CreateRenderDepthSurface(TextureID(), 8, 8, 1, 1, kTexDim2D, kDepthFormatMin24bits_Stencil, 0);
        ASSERT_NE(nullptr, color.object);
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        m_Device->SetRenderTargets(setup);
        LogCapture log;
        // Either surface of the active setup may go first.
        m_Device->DestroyRenderSurface(depthToo ? depth : color);
        EXPECT_TRUE(log.Contains("RenderTexture warning: Destroying active render texture. Switching to main context."))
            << depthToo;
        EXPECT_EQ(nullptr, m_Device->GetActiveRenderColorSurface(0).object) << "the default surface";
        // Rendering goes on in the back buffer.
        m_Device->Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(2, 2)) << depthToo;
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "destroyed target", __FILE__, __LINE__));
        LogCapture quiet;
        m_Device->DestroyRenderSurface(depthToo ? color : depth);
        EXPECT_FALSE(quiet.Contains("Destroying active render texture")) << "no longer active";
    }
}

TEST_F(GLESDrawPathTest, PooledBuffersAreReusedOnlyWhenTheGPUIsDoneWithThem)
{
    BufferPoolGLES pool(m_Device->GetApi());
    // Sizes: at least 64 bytes; a free buffer serves requests it exceeds by half at most.
    DataBufferGLES* small = pool.AcquireBuffer(10, DataBufferGLES::kUniform);
    EXPECT_EQ(BufferPoolGLES::kMinBufferSize, small->GetSize());
    // The buffer the cases below try to get back. Its GL name is noted before the release, because
    // the name is what identifies it if the pool hands it out again.
    DataBufferGLES* buffer = pool.AcquireBuffer(200, DataBufferGLES::kUniform);
    const uint32_t name = buffer->GetName();
    pool.ReleaseBuffer(buffer);
    struct Case
    {
        size_t size;
        DataBufferGLES::Usage usage;
        bool reused;
    };
    // A free buffer fits if it is large enough but not more than half as large again as the
    // request. For 150 bytes the limit is 225, so 200 will do; for 120 it is 180, and 200 would
    // waste too much.
    const Case cases[] = {
        {150, DataBufferGLES::kUniform, true},        // 200 <= 225
        {120, DataBufferGLES::kUniform, false},       // 200 > 180
        {201, DataBufferGLES::kUniform, false},       // too small
        {150, DataBufferGLES::kDynamicVertex, false}, // another usage
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        DataBufferGLES* got = pool.AcquireBuffer(c.size, c.usage);
        EXPECT_EQ(c.reused, got->GetName() == name);
        // Giving the buffer back in each round keeps the 200-byte one available for the next case,
        // whichever buffer was handed out.
        pool.ReleaseBuffer(got);
    }
    // A compute buffer comes back only at its exact size.
    DataBufferGLES* compute = pool.AcquireBuffer(100, DataBufferGLES::kCompute);
    EXPECT_EQ(100u, compute->GetSize());
    const uint32_t computeName = compute->GetName();
    pool.ReleaseBuffer(compute);
    DataBufferGLES* bigger = pool.AcquireBuffer(90, DataBufferGLES::kCompute);
    EXPECT_NE(computeName, bigger->GetName());
    pool.ReleaseBuffer(bigger);

    // Drawn with this frame: in flight, so a release waits for the frame's fence.
    const uint8_t bytes[64] = {1};
    // The upload fills the 64 bytes of the smallest buffer, and RecordRender then marks it as used
    // by a draw of the current frame, without a real draw.
    small->Upload(pool, 0, sizeof(bytes), bytes);
    small->RecordRender(pool);
    EXPECT_TRUE(pool.IsInFlight(*small));
    const size_t freeBefore = pool.GetFreeCount();
    pool.ReleaseBuffer(small);
    EXPECT_EQ(1u, pool.GetPendingCount());
    // The first advance closes the frame with a fence, glFinish waits until the GPU has passed it,
    // and the second advance looks at the fence and moves the buffer from pending to free. Without
    // the wait the outcome would depend on timing.
    pool.AdvanceFrame(); // the fence of the frame that drew with it
    glFinish();
    pool.AdvanceFrame(); // now known to be done
    EXPECT_EQ(0u, pool.GetPendingCount());
    EXPECT_EQ(freeBefore + 1, pool.GetFreeCount());
    // Free buffers nobody uses are deleted after 59 frames at most.
    for (int frame = 0; frame < 70; ++frame)
        pool.AdvanceFrame();
    EXPECT_EQ(0u, pool.GetFreeCount());
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "pool", __FILE__, __LINE__));
}

TEST_F(GLESDrawPathTest, AConstantBufferChangedWithinAFrameMovesToAnotherGLBuffer)
{
    Build("#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\n"
          "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
          "#ifdef FRAGMENT\n#version 300 es\nlayout(std140) uniform Globals { vec4 _Tint; };\n"
          "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = _Tint; }\n#endif\n");
    // Two triangles that do not overlap, one in each half of the target. Both results can then be
    // read at the end, after the constant buffer has changed.
    const float left[] = {-1, -1, 0, -1, -1, 1}, right[] = {0, -1, 1, -1, 0, 1};
    GfxBuffer* leftVertices = Buffer(left, sizeof(left), kGfxBufferTargetVertex);
    GfxBuffer* rightVertices = Buffer(right, sizeof(right), kGfxBufferTargetVertex);
    ConstantBuffersGLES& buffers = m_Device->GetConstantBuffers();
    const int index = buffers.FindCB(m_Output->m_Params->GetConstantBuffers()[0].GetKey());
    ASSERT_GE(index, 0);
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_Tint"), Vector4f(1, 0, 0, 1));
    SetShaders(sheet);
    Draw(leftVertices, 8, Layout(), kPrimitiveTriangles, 3);
    const uint32_t first = buffers.GetGLBuffer(index);
    sheet.SetVector(Name("_Tint"), Vector4f(0, 0, 1, 1));
    SetShaders(sheet);
    Draw(rightVertices, 8, Layout(), kPrimitiveTriangles, 3);
    // No frame has ended between the two draws, so the GPU may not have read the first contents
    // yet. Overwriting them in place could colour the first triangle blue or stall; a different GL
    // buffer keeps red for the first draw and blue for the second.
    EXPECT_NE(first, buffers.GetGLBuffer(index)) << "the first draw may still read the old contents";
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(2, 2));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(kWidth / 2 + 2, 2));
    // Unchanged values upload nothing and keep the buffer.
    const uint32_t second = buffers.GetGLBuffer(index);
    SetShaders(sheet);
    Draw(rightVertices, 8, Layout(), kPrimitiveTriangles, 3);
    EXPECT_EQ(second, buffers.GetGLBuffer(index));
}
} // namespace gles_draw_path_tests

namespace gles_draw_path_tests
{
TEST_F(GLESDrawPathTest, FramebuffersOfAnotherContextAreDeletedWhenItIsCurrentAgain)
{
    const std::shared_ptr<EAGLContext> main = EAGLContext::currentContextShared();
    // The new context joins the share group of the first one. Textures are shared within such a
    // group, but framebuffer objects are not, so the same surface needs one framebuffer in each
    // context.
    const std::shared_ptr<EAGLContext> other = EAGLContext::initWithAPI(3, main->sharegroup());
    ASSERT_NE(nullptr, other);
    RenderSurfaceHandle surface =
        m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 4, 4, 1, 1, kTexDim2D, kRTFormatDefault, 0);
    GfxRenderTargetSetup setup;
    setup.color[0] = surface;
    setup.colorCount = 1;
    m_Device->SetRenderTargets(setup); // a framebuffer in the main context
    GfxContextGLES& mainRecord = m_Device->GetCurrentContextGLES();
    EXPECT_EQ(1u, mainRecord.GetFramebufferCount());
    ASSERT_TRUE(EAGLContext::setCurrentContext(other));
    // Has to follow each change of the current context: the device keeps a record per context and
    // switches to the right one here.
    m_Device->OnContextChanged();
    m_Device->SetRenderTargets(setup); // and one in the other
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(1, 1));
    EXPECT_NE(&mainRecord, &m_Device->GetCurrentContextGLES());

    // Destroyed while the other context is current: the main context's framebuffer waits.
    m_Device->SetRenderTargets(GfxRenderTargetSetup());
    m_Device->DestroyRenderSurface(surface);
    EXPECT_EQ(0u, m_Device->GetCurrentContextGLES().GetFramebufferCount());
    EXPECT_EQ(0u, mainRecord.GetFramebufferCount());
    // A framebuffer name has meaning only in its own context. Deleting it now would hit an
    // unrelated object of the other context or nothing, so the record forgets the framebuffer and
    // keeps the name until its context is current again.
    EXPECT_EQ(1u, mainRecord.GetDeferredCount());
    ASSERT_TRUE(EAGLContext::setCurrentContext(main));
    m_Device->OnContextChanged();
    // Coming back is enough: the switch itself deletes the waiting names, without a further draw.
    EXPECT_EQ(0u, mainRecord.GetDeferredCount());
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "contexts", __FILE__, __LINE__));
}

TEST_F(GLESDrawPathTest, AfterALostContextTheDeviceMakesItsObjectsAgain)
{
    Build(kColorProgram);
    const float triangle[] = {-1, -1, 1, -1, -1, 1};
    GfxBuffer* vertices = Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex);
    RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), kWidth, kHeight, 1, 1,
                                                                     kTexDim2D, kRTFormatDefault, 0);
    GfxRenderTargetSetup setup;
    setup.color[0] = surface;
    setup.colorCount = 1;
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_Color"), Vector4f(1, 0, 1, 1));
    // Sets up everything a frame needs, target, values and draw, so that calling it again after
    // the reset shows whether the device restores what it lost.
    auto drawOnce = [&]
    {
        m_Device->SetRenderTargets(setup);
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        SetShaders(sheet);
        Draw(vertices, 8, Layout(), kPrimitiveTriangles, 3);
        return Pixel(2, 2);
    };
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 255, 255}), drawOnce());
    BufferPoolGLES& pool = m_Device->GetBufferPool();
    // Leaves one unused buffer in the pool. It was not drawn with, so it is free at once and does
    // not wait for a fence.
    pool.ReleaseBuffer(pool.AcquireBuffer(128, DataBufferGLES::kDynamicVertex));
    ASSERT_EQ(1u, pool.GetFreeCount());

    // What a lost context leaves: names that mean nothing. They are forgotten, not deleted.
    LogCapture log;
    // The context here is in fact still alive; the call only makes the device act as if it were
    // gone. Its pool, its framebuffers and its vertex array must all be reset to nothing.
    m_Device->ReloadResources();
    EXPECT_EQ(0u, pool.GetFreeCount());
    EXPECT_EQ(0u, m_Device->GetCurrentContextGLES().GetFramebufferCount());
    EXPECT_EQ(0u, m_Device->GetCurrentContextGLES().m_VertexArray);
    // The next draw makes a framebuffer and a vertex array again and draws as before.
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 255, 255}), drawOnce());
    EXPECT_EQ(1u, m_Device->GetCurrentContextGLES().GetFramebufferCount());
    EXPECT_NE(0u, m_Device->GetCurrentContextGLES().m_VertexArray);
    EXPECT_TRUE(m_Device->HandleInvalidState()) << "a context that is still there only resets the cache";
    m_Device->SetRenderTargets(GfxRenderTargetSetup());
    m_Device->DestroyRenderSurface(surface);
}
TEST_F(GLESDrawPathTest, StateObjectsAreInternedAndRasterStatesVariedByBiasAndForcedCulling)
{
    GfxBlendState blend;
    // Equal descriptions give the same object, so the device can compare states by pointer alone.
    EXPECT_EQ(m_Device->CreateBlendState(blend), m_Device->CreateBlendState(blend));
    blend.renderTarget[3].writeMask = 7; // a target the device never applies still tells states apart
    EXPECT_NE(m_Device->CreateBlendState(GfxBlendState()), m_Device->CreateBlendState(blend));
    GfxStencilState stencil;
    stencil.readMask = 1;
    EXPECT_EQ(m_Device->CreateStencilState(stencil), m_Device->CreateStencilState(stencil));
    EXPECT_NE(m_Device->CreateStencilState(GfxStencilState()), m_Device->CreateStencilState(stencil));

    GfxRasterState raster;
    raster.cullMode = kCullOff;
    raster.depthBias = 2;
    const DeviceRasterState* requested = m_Device->CreateRasterState(raster);
    m_Device->SetGlobalDepthBias(1.5f, 0.25f);
    m_Device->SetRasterState(requested);
    GLfloat units = 0, factor = 0;
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    // The state's bias of 2 and the global 1.5 add up to 3.5, of which the whole number 3 is used.
    // The factor comes from the global setting alone, 0 + 0.25.
    EXPECT_EQ(3.0f, units) << "integer part of 2 + 1.5";
    EXPECT_EQ(0.25f, factor);

    // A forced cull mode re-applies the requested state once, biased once.
    const uint64_t calls = m_Device->GetStateCallCount();
    m_Device->SetForceCullMode(kCullUnknown);
    EXPECT_EQ(calls, m_Device->GetStateCallCount()) << "the mode already set changes nothing";
    // The requested state has culling off, and the forced mode overrides it. The bias is computed
    // from the requested state again; starting from the already biased one would give 3 + 1.5 =
    // 4.5 and therefore 4.
    m_Device->SetForceCullMode(kCullFront);
    GLint face = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &face);
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GL_FRONT, face);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    EXPECT_EQ(3.0f, units);
    m_Device->SetForceCullMode(kCullUnknown);
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_CULL_FACE)) << "the requested state's own cull mode again";
    m_Device->SetGlobalDepthBias(0.0f, 0.0f);
    // The global bias is back to zero, so applying the last requested state again leaves its own
    // bias of 2. This also shows that the stored state was not altered by the earlier variations.
    m_Device->SetRasterState(nullptr);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    EXPECT_EQ(2.0f, units) << "null means the state asked for last";
}

TEST_F(GLESDrawPathTest, FrontFaceFollowsTheDeviceAndUserBackfaceModes)
{
    struct Case
    {
        bool device, user;
        GLint front;
    };
    // The two switches cancel each other: one alone turns the front face to counter-clockwise,
    // both together give clockwise again. Neither may simply overwrite the other.
    const Case cases[] = {{false, false, GL_CW}, {false, true, GL_CCW}, {true, false, GL_CCW}, {true, true, GL_CW}};
    for (const Case& c : cases)
    {
        m_Device->SetBackfaceMode(c.device);
        m_Device->SetUserBackfaceMode(c.user);
        GLint front = 0;
        glGetIntegerv(GL_FRONT_FACE, &front);
        EXPECT_EQ(c.front, front) << c.device << " " << c.user;
        EXPECT_EQ(c.user, m_Device->GetUserBackfaceMode());
    }
    // An invalidation sends the front face again.
    glFrontFace(GL_CCW);
    m_Device->InvalidateState();
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(GL_CW, front);
}

TEST_F(GLESDrawPathTest, ZeroColorMaskOnTheFirstTargetWritesNoColor)
{
    ASSERT_NE(nullptr, Build(kColorProgram));
    const float triangle[] = {-1, -1, 3, -1, -1, 3};
    GfxBuffer* vertices = Buffer(triangle, sizeof(triangle), kGfxBufferTargetVertex);
    GfxBlendState blend;
    blend.renderTarget[0].writeMask = 0;
    // The second target asks for full writes and still gets none, because the mask of the first
    // target decides.
    blend.renderTarget[1].writeMask = 15; // other targets' masks follow the first one's
    const DeviceBlendState* noColor = m_Device->CreateBlendState(blend);
    m_Device->SetBlendState(noColor);
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ((std::array<GLboolean, 4>{GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE}),
              (std::array<GLboolean, 4>{mask[0], mask[1], mask[2], mask[3]}));
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_Color"), Vector4f(1, 0, 0, 1));
    SetShaders(sheet);
    Draw(vertices, 8, Layout(), kPrimitiveTriangles, 3);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(4, 4));
    // Any zero-mask description lands on the one shared state: nothing more reaches GL.
    const uint64_t calls = m_Device->GetStateCallCount();
    // Differs from the first description in a blend factor, which has no effect when no colour is
    // written. The device recognises this and avoids a state change.
    GfxBlendState other = blend;
    other.renderTarget[0].srcBlend = kBlendSrcAlpha;
    m_Device->SetBlendState(m_Device->CreateBlendState(other));
    EXPECT_EQ(calls, m_Device->GetStateCallCount());
}

TEST_F(GLESDrawPathTest, PluginBracketsReportGLErrorsAndForgetTheCachedState)
{
    const DeviceBlendState* opaque = m_Device->CreateBlendState(GfxBlendState());
    m_Device->SetBlendState(opaque);
    LogCapture log;
    // Checks for errors the engine itself has left, so that a later one can be attributed to the
    // plug-in. A clean start gives no message.
    m_Device->BeforePluginRender();
    EXPECT_EQ(0u, log.Count()) << "no error before the plug-in";
    // The plug-in: changes state behind the device and leaves an error.
    glEnable(GL_BLEND);
    // Not a valid capability, so GL records an error for the closing bracket to find and report.
    glEnable(0xFFFF);
    m_Device->AfterPluginRender();
    EXPECT_TRUE(log.Contains("OPENGL NATIVE PLUG-IN ERROR"));
    // The same object was set before the plug-in ran, so a cache that had not been emptied would
    // skip this call and leave blending on.
    m_Device->SetBlendState(opaque);
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_BLEND)) << "the same state object reaches GL again";
}

TEST_F(GLESDrawPathTest, StereoInstancingDrawsEveryInstanceForBothEyes)
{
    // Instance 0 covers the left half, instance 1 the right half.
    ASSERT_NE(nullptr, Build("#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\n"
                             "void main() { gl_Position = vec4(in_POSITION0.x * 0.5 + (gl_InstanceID == 0 ? -0.5 : "
                             "0.5), in_POSITION0.y, 0.0, 1.0); }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 300 es\nuniform vec4 _Color;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = _Color; }\n#endif\n"));
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // The range asks for no instance count of its own; whether one or two instances are drawn
    // depends on the last argument of the hook.
    VertexStreamSource stream;
    stream.buffer = Buffer(quad, sizeof(quad), kGfxBufferTargetVertex);
    stream.stride = 8;
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangleStrip;
    range.vertexCount = 4;
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_Color"), Vector4f(0, 1, 0, 1));
    SetShaders(sheet);
    const ShaderChannelMask channels = ShaderChannelMask(m_Output->m_ShaderChannels);
    for (bool stereoInstancing : {false, true})
    {
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // The hook is called directly and does not commit pending state, so this has to come
        // first, or the draw would run with whatever was bound before.
        m_Device->BeforeDrawCall();
        ISinglePassStereoImpl& hooks = *m_Device;
        hooks.DrawBufferRangesPlatform(nullptr, 2, &stream, 1, &range, 1, Layout(), channels, 4, stereoInstancing);
        EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(4, 8));
        // Each instance fills one half of the target. The right half is therefore green exactly
        // when the draw was issued for a second instance.
        EXPECT_EQ(stereoInstancing ? (std::array<uint8_t, 4>{0, 255, 0, 255}) : (std::array<uint8_t, 4>{0, 0, 0, 255}),
                  Pixel(28, 8))
            << stereoInstancing;
    }
}

// Side by side, a draw goes to each eye the mask holds, in that eye's viewport: a quad
// over the left half of clip space covers the left half of each eye's half.
TEST_F(GLESDrawPathTest, SideBySideStereoDrawsEachMaskedEyeIntoItsOwnViewport)
{
    ASSERT_NE(nullptr, Build("#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\n"
                             "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 300 es\nuniform vec4 _Color;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = _Color; }\n#endif\n"));
    const float leftHalf[] = {-1, -1, 0, -1, -1, 1, 0, 1};
    GfxBuffer* quad = Buffer(leftHalf, sizeof(leftHalf), kGfxBufferTargetVertex);
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_Color"), Vector4f(0, 1, 0, 1));
    SetShaders(sheet);
    // Each eye gets one half of the target, 16 pixels wide. The quad covers the left half of clip
    // space, so it lands on pixels 0 to 7 for the left eye and 16 to 23 for the right.
    m_Device->SetStereoViewport(kStereoscopicEyeLeft, RectT<int>(0, 0, kWidth / 2, kHeight));
    m_Device->SetStereoViewport(kStereoscopicEyeRight, RectT<int>(kWidth / 2, 0, kWidth / 2, kHeight));
    const std::array<uint8_t, 4> green{0, 255, 0, 255}, black{0, 0, 0, 255};
    const int y = kHeight / 2, quarter = kWidth / 4;
    for (TargetEyeMask mask : {kTargetEyeMaskBoth, kTargetEyeMaskLeft, kTargetEyeMaskRight})
    {
        SCOPED_TRACE(int(mask));
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        m_Device->SetSinglePassStereoEyeMask(mask);
        m_Device->SetSinglePassStereo(kSinglePassStereoSideBySide);
        Draw(quad, 8, Layout(), kPrimitiveTriangleStrip, 4);
        m_Device->SetSinglePassStereo(kSinglePassStereoNone);
        // The four samples lie in the middle of the four quarters, at x = 4, 12, 20 and 28. The
        // second and the fourth stay black under every mask; green there would mean that the quad
        // was stretched over the whole target or over the wrong half.
        EXPECT_EQ((mask & kTargetEyeMaskLeft) != 0 ? green : black, Pixel(quarter / 2, y)) << "the left eye's left";
        EXPECT_EQ(black, Pixel(quarter + quarter / 2, y));
        EXPECT_EQ((mask & kTargetEyeMaskRight) != 0 ? green : black, Pixel(2 * quarter + quarter / 2, y))
            << "the right eye's left";
        EXPECT_EQ(black, Pixel(3 * quarter + quarter / 2, y));
    }
    // In mono the same quad covers the left half of the whole viewport.
    m_Device->SetSinglePassStereoEyeMask(kTargetEyeMaskBoth);
    m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    Draw(quad, 8, Layout(), kPrimitiveTriangleStrip, 4);
    // In mono the quad reaches from pixel 0 to 15, so x = 12 turns green, which was black in
    // stereo, and x = 20 becomes black.
    EXPECT_EQ(green, Pixel(quarter + quarter / 2, y));
    EXPECT_EQ(black, Pixel(2 * quarter + quarter / 2, y));
}

// The draws without vertex ranges take the same stereo wrappers: side by side, each
// eye the mask holds gets the lower-left triangle of its own half of the target.
TEST_F(GLESDrawPathTest, SideBySideStereoDrawsNullGeometryAndIndirectDrawsIntoEachMaskedEye)
{
    ASSERT_TRUE(m_Device->GetApi().GetCaps().hasDrawIndirect);
    // Called once in front of the loops: the program, the values and the buffers it sets up serve
    // every draw under each mask.
    const auto draws = NullGeometryDraws();
    m_Device->SetStereoViewport(kStereoscopicEyeLeft, RectT<int>(0, 0, kWidth / 2, kHeight));
    m_Device->SetStereoViewport(kStereoscopicEyeRight, RectT<int>(kWidth / 2, 0, kWidth / 2, kHeight));
    const std::array<uint8_t, 4> green{0, 255, 0, 255}, black{0, 0, 0, 255};
    for (const auto& draw : draws)
        for (TargetEyeMask mask : {kTargetEyeMaskBoth, kTargetEyeMaskLeft, kTargetEyeMaskRight})
        {
            SCOPED_TRACE(std::string(draw.first) + ", mask " + std::to_string(int(mask)));
            m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            m_Device->SetSinglePassStereoEyeMask(mask);
            m_Device->SetSinglePassStereo(kSinglePassStereoSideBySide);
            const uint64_t before = m_Device->GetDrawCallCount();
            draw.second();
            m_Device->SetSinglePassStereo(kSinglePassStereoNone);
            const bool left = (mask & kTargetEyeMaskLeft) != 0, right = (mask & kTargetEyeMaskRight) != 0;
            // Side by side means one GL draw per eye, so the count has to equal the number of eyes
            // in the mask: two, one and one.
            EXPECT_EQ(uint64_t(left) + uint64_t(right), m_Device->GetDrawCallCount() - before);
            EXPECT_EQ(left ? green : black, Pixel(2, 2)) << "the left eye's corner";
            EXPECT_EQ(right ? green : black, Pixel(kWidth / 2 + 2, 2)) << "the right eye's corner";
            // Outside the mono triangle, inside the right eye's.
            EXPECT_EQ(right ? green : black, Pixel(kWidth - 5, 2));
            EXPECT_EQ(black, Pixel(kWidth / 2 - 2, kHeight - 2));
        }
}

// Stereo instancing doubles the instances a null-geometry draw names (instance 1 is the
// right eye's, in the right half here), unless the mask leaves the right eye out.
TEST_F(GLESDrawPathTest, StereoInstancingDrawsNullGeometryOnceForEachEyeTheMaskHolds)
{
    Build("#ifdef VERTEX\n#version 300 es\nvoid main() { vec2 p = vec2(gl_VertexID == 1 ? 1.0 : -1.0, "
          "gl_VertexID == 2 ? 1.0 : -1.0); gl_Position = vec4(p.x * 0.5 + (gl_InstanceID == 0 ? -0.5 : 0.5), p.y, "
          "0.0, 1.0); }\n#endif\n#ifdef FRAGMENT\n#version 300 es\nuniform vec4 _Color;\n"
          "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = _Color; }\n#endif\n");
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_Color"), Vector4f(0, 1, 0, 1));
    SetShaders(sheet);
    const uint16_t indices[] = {0, 1, 2};
    GfxBuffer* indexBuffer = IndexBuffer16(indices, sizeof(indices));
    const std::array<uint8_t, 4> green{0, 255, 0, 255}, black{0, 0, 0, 255};
    struct Case
    {
        SinglePassStereo mode;
        TargetEyeMask mask;
        bool rightDrawn;
    };
    // Without stereo the draw has one instance and fills the left half alone. Instancing with both
    // eyes adds the second instance, and leaving the right eye out of the mask takes it away
    // again.
    for (const Case& c : {Case{kSinglePassStereoNone, kTargetEyeMaskBoth, false},
                          Case{kSinglePassStereoInstancing, kTargetEyeMaskBoth, true},
                          Case{kSinglePassStereoInstancing, kTargetEyeMaskLeft, false}})
        for (bool indexed : {false, true})
        {
            SCOPED_TRACE(std::to_string(int(c.mode)) + ", mask " + std::to_string(int(c.mask)) +
                         (indexed ? ", indexed" : ""));
            m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            m_Device->SetSinglePassStereoEyeMask(c.mask);
            m_Device->SetSinglePassStereo(c.mode);
            const uint64_t before = m_Device->GetDrawCallCount();
            if (indexed)
                m_Device->DrawIndexedNullGeometry(kPrimitiveTriangles, indexBuffer, 3, 1, 0);
            else
                m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
            m_Device->SetSinglePassStereo(kSinglePassStereoNone);
            // Unlike side-by-side drawing, this takes a single GL call whatever the number of
            // eyes, because the second eye is another instance of it.
            EXPECT_EQ(1u, m_Device->GetDrawCallCount() - before);
            EXPECT_EQ(green, Pixel(2, 2));
            EXPECT_EQ(c.rightDrawn ? green : black, Pixel(kWidth / 2 + 2, 2));
        }
}

TEST_F(GLESDrawPathTest, SmallAnswersOfTheDeviceCore)
{
    EXPECT_EQ(kPresentAfterDraw, m_Device->GetPresentMode());
    m_Device->SetWireframe(true);
    EXPECT_FALSE(m_Device->GetWireframe()) << "OpenGL ES draws no wireframes";
    EXPECT_TRUE(m_Device->IsThreadable());
    EXPECT_TRUE(m_Device->IsValidState());
    EXPECT_EQ(m_Device->GetApi().GetCaps().hasColorBufferFloat ? kRTFormatDefaultHDR : kRTFormatDefault,
              m_Device->GetDefaultHDRRTFormat());
    // The viewport and scissor read back as set, whatever GL clamps.
    m_Device->SetScissorRect(RectT<int>(1, 2, 3, 4));
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_EQ(RectT<int>(1, 2, 3, 4), m_Device->GetScissorRect());
    m_Device->DisableScissor();
    EXPECT_FALSE(m_Device->IsScissorEnabled());
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_SCISSOR_TEST));
    // sRGB writes switch only where the driver can.
    const DriverCapsGLES& caps = m_Device->GetApi().GetCaps();
    m_Device->SetSRGBWrite(true);
    // Asking for sRGB writes is not enough to get them: the device reports them as on only if the
    // driver has both sRGB and a way to switch it.
    EXPECT_EQ(caps.hasSRGB && caps.hasSRGBWriteControl, m_Device->GetSRGBWrite());
    if (caps.hasSRGBWriteControl)
    {
        EXPECT_EQ(GL_TRUE, glIsEnabled(0x8DB9));
        m_Device->SetSRGBWrite(false);
        EXPECT_EQ(GL_FALSE, glIsEnabled(0x8DB9));
    }
    // A frame starts on the back buffer, whatever was bound before.
    m_Device->ReleaseThreadOwnership();
    m_Device->AcquireThreadOwnership();
    // Starting a frame has to select the default surface, which is recognised by its null object,
    // and to mark the frame as open until EndFrame.
    m_Device->BeginFrame();
    EXPECT_TRUE(m_Device->IsInsideFrame());
    EXPECT_EQ(nullptr, m_Device->GetActiveRenderColorSurface(0).object);
    m_Device->EndFrame();
    EXPECT_FALSE(m_Device->IsInsideFrame());
}
} // namespace gles_draw_path_tests
