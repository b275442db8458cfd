#pragma once
// A real OpenGL ES device on Mesa for pixel tests: the context, the texture id
// map and the device made current as the real device; torn down in reverse.
//
//   class MyTest : public GLESDeviceFixture {};
//   TEST_F(MyTest, Draws) { m_Device->Clear(...); }
//
// Fixtures of their own (a device subclass, state saved in between) use the steps:
//
//   BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
//   m_Device = std::make_unique<GfxDeviceGLES>();
//   ASSERT_TRUE(StartMesaGLESDevice(*m_Device, 8, 8));
//   ...
//   EndMesaGLESTest(m_Device);
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Utilities/Argv.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The shader cache off (no result may depend on an earlier run), the OpenGL ES APIs of `apis`
// (EAGLContextAPIMask bits) creatable, and the texture id map.
inline void BeginMesaGLESTest(uint32_t apis)
{
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    EAGLContextSetCreatableAPIs(apis);
    TextureIdMap::Initialize();
}

// `device` initialised at `level` as the real device, with a default surface of width x height
// unless the width is 0.
inline testing::AssertionResult StartMesaGLESDevice(GfxDeviceGLES& device, int width, int height,
                                                    GfxDeviceLevelGL level = kGfxLevelES31AEP)
{
    if (!device.Init(level))
        return testing::AssertionFailure() << "no OpenGL ES device at level " << int(level);
    SetRealGfxDevice(&device);
    if (width != 0 && !ContextGLES::ResizeDefaultSurface(width, height))
        return testing::AssertionFailure() << "no default surface of " << width << " x " << height;
    return testing::AssertionSuccess();
}

// StartMesaGLESDevice with `argument` (a command-line switch, or null) on the command line
// while the device starts.
inline testing::AssertionResult StartMesaGLESDeviceWithArgument(GfxDeviceGLES& device, int width, int height,
                                                                GfxDeviceLevelGL level, const char* argument)
{
    const int savedArgc = GetArgc();
    const char* const* savedArgv = GetArgv();
    const char* argv[] = {"player", argument};
    SetupArgv(argument != nullptr ? 2 : 1, argv);
    testing::AssertionResult started = StartMesaGLESDevice(device, width, height, level);
    SetupArgv(savedArgc, savedArgv);
    return started;
}

// The device dropped, then what BeginMesaGLESTest started.
template <class Device> void EndMesaGLESTest(std::unique_ptr<Device>& device)
{
    SetRealGfxDevice(nullptr);
    device.reset();
    TextureIdMap::Cleanup();
    EAGLContextSetCreatableAPIs(0);
}

// A buffer of `target` (with a compute buffer id where a compute target needs one),
// appended to `owned` for the fixture to delete.
inline GfxBuffer* CreateTestBufferGLES(GfxDeviceGLES& device, std::vector<GfxBuffer*>& owned, size_t size,
                                       GfxBufferTarget target, const void* data = nullptr,
                                       GfxBufferMode mode = kGfxBufferModeImmutable)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.mode = mode;
    if (target & 0x7Cu)
        desc.computeBufferID = device.CreateComputeBufferID();
    GfxBuffer* buffer = device.CreateBuffer(desc, data, 0);
    owned.push_back(buffer);
    return buffer;
}

// A GLSL program built from `text` as an OpenGL ES 3.1 AEP blob; it and its output are
// appended to `programs` and `outputs`, which own them.
inline GlslGpuProgramGLES* BuildTestProgramGLES(GfxDeviceGLES& device, const std::string& text,
                                                std::vector<std::unique_ptr<CreateGpuProgramOutput>>& outputs,
                                                std::vector<std::unique_ptr<GpuProgram>>& programs)
{
    GfxProgramBlob blob;
    blob.resize_initialized(text.size());
    std::memcpy(blob.data(), text.data(), text.size());
    outputs.push_back(std::make_unique<CreateGpuProgramOutput>());
    programs.emplace_back(device.CreateGpuProgram(kShaderGpuProgramGLES31AEP, blob, *outputs.back()));
    return static_cast<GlslGpuProgramGLES*>(programs.back().get());
}

// Makes `program` the device's vertex program with the values `sheet` gives its
// parameters (prepared into `values`, which must outlive the draws).
// The RGBA8 pixel at (x, y) of the bound target, bottom-up.
inline std::array<uint8_t, 4> ScreenPixelGLES(GfxDeviceGLES& device, int x, int y)
{
    std::array<uint8_t, 4> rgba{};
    EXPECT_TRUE(device.CaptureScreenshot(x, y, 1, 1, rgba.data()));
    return rgba;
}

inline void SetTestShadersGLES(GfxDeviceGLES& device, GpuProgram* program, const GpuProgramParameters* params,
                               const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& values)
{
    values.clear();
    params->PrepareValues(&sheet, nullptr, values, 0, nullptr, nullptr);
    GpuProgram* programs[kShaderTypeCount] = {program};
    const GpuProgramParameters* allParams[kShaderTypeCount] = {params};
    const uint8_t* data[kShaderTypeCount] = {values.data()};
    device.SetShadersThreadable(programs, allParams, data);
}

// Two dynamic-VBO chunks drawn in one frame with the program set for `channels`, both
// indexed from 0: a red triangle over the lower left corner, then a green one over the
// upper right (vertices of a position xy and an RGBA8 colour).
inline void DrawCornerChunksGLES(GfxDeviceGLES& device, ShaderChannelMask channels)
{
    struct VertexPC
    {
        float x, y;
        uint8_t rgba[4];
    };
    VertexChannelsInfo info;
    info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
    info.channels[kShaderChannelColor] = {0, 8, kVertexFormatColor, 4};
    VertexDeclaration* layout = device.GetVertexDeclaration(info);
    const VertexPC chunks[2][3] = {{{-1, -1, {255, 0, 0, 255}}, {0, -1, {255, 0, 0, 255}}, {-1, 0, {255, 0, 0, 255}}},
                                   {{1, 1, {0, 255, 0, 255}}, {0, 1, {0, 255, 0, 255}}, {1, 0, {0, 255, 0, 255}}}};
    const uint16_t indices[3] = {0, 1, 2};
    DynamicVBO& vbo = device.GetDynamicVBO();
    for (const auto& vertices : chunks)
    {
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(sizeof(VertexPC), 3, 3, kPrimitiveTriangles, &chunk));
        std::memcpy(chunk.vbPtr, vertices, sizeof(vertices));
        std::memcpy(chunk.ibPtr, indices, sizeof(indices));
        vbo.ReleaseChunk(chunk, 3, 3);
        vbo.DrawChunk(chunk, channels, channels, layout, nullptr, 0);
    }
}

// A texture parameter of the device's texture `texture`, asked of GL (the device's
// binding cache is told the bind went past it).
inline GLint TextureParameterGLES(GfxDeviceGLES& device, TextureID texture, GLenum name)
{
    const ApiGLES& gl = device.GetApi();
    const TextureGLES* record = device.FindTexture(texture);
    GLint value = -1;
    gl.glBindTexture(record->target, record->texture);
    gl.glGetTexParameteriv(record->target, name, &value);
    device.OnContextChanged();
    return value;
}

// An RGBA8 texture of immutable storage (what image binding needs) under a new texture id.
inline TextureID MakeImageTextureGLES(GfxDeviceGLES& device, int width, int height)
{
    const ApiGLES& gl = device.GetApi();
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    gl.glBindTexture(GL_TEXTURE_2D, name);
    gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    device.InvalidateState(); // the bind went past the device's cache
    const TextureID id = device.CreateTextureID();
    device.SetTexture(id, GL_TEXTURE_2D, name);
    return id;
}

class GLESDeviceFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                          EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, 0, 0, m_Level));
    }
    void TearDown() override { EndMesaGLESTest(m_Device); }

    GfxDeviceLevelGL m_Level = kGfxLevelES31AEP; // set before SetUp for another level
    std::unique_ptr<GfxDeviceGLES> m_Device;
};

// Records every glMemoryBarrier the device issues while it lives (and still issues it):
// what a test expects of the device's barrier bookkeeping.
class GLESBarrierRecorder
{
public:
    explicit GLESBarrierRecorder(ApiGLES& api) : m_Api(api), m_Real(api.glMemoryBarrier)
    {
        s_Recorder = this;
        api.glMemoryBarrier = &Record;
    }
    ~GLESBarrierRecorder()
    {
        m_Api.glMemoryBarrier = m_Real;
        s_Recorder = nullptr;
    }
    // The barriers issued since the last call, oldest first.
    std::vector<GLbitfield> Take()
    {
        std::vector<GLbitfield> issued;
        issued.swap(m_Issued);
        return issued;
    }

private:
    static void GL_APIENTRY Record(GLbitfield bits)
    {
        s_Recorder->m_Issued.push_back(bits);
        s_Recorder->m_Real(bits);
    }
    static inline GLESBarrierRecorder* s_Recorder = nullptr;
    ApiGLES& m_Api;
    void(GL_APIENTRY* m_Real)(GLbitfield);
    std::vector<GLbitfield> m_Issued;
};
