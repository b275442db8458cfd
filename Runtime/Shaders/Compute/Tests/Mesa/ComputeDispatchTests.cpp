// Compute shaders dispatched on Mesa's OpenGL ES 3.1: a shader built by the
// compute builder writes a compute buffer through the device, and the values
// read back are the kernel's; a kernel whose GLSL does not compile is refused
// with messages and dispatches nothing.
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/ShaderBuilder/ComputeShaderBuilder.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace compute_dispatch_tests
{
// An ES 3.1 variant: the device (level 4) takes it as the highest ES level below its own.
const char* const kSource = R"(ComputeShader "Test/FillAndDouble"
Target 11 3
Kernel Fill
  Output Result 0
EndKernel
Kernel Double
  Output Result 0
EndKernel
GLSL
#version 310 es
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Result { uint values[]; };
void main()
{
#ifdef KERNEL_Fill
    values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x + 100u;
#else
    values[gl_GlobalInvocationID.x] *= 2u;
#endif
}
ENDGLSL
)";

Tintwork::FastPropertyName Name(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

class ComputeDispatchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        TextureIdMap::Initialize();
        m_SavedCaps = GetGraphicsCaps();
        m_Device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(m_Device->Init(kGfxLevelES31AEP));
        SetRealGfxDevice(m_Device.get());
        SetMainGfxDevice(m_Device.get());
        ASSERT_TRUE(ContextGLES::ResizeDefaultSurface(8, 8));
        ASSERT_TRUE(m_Device->GetApi().GetCaps().hasCompute);
        // The capability bit follows what the driver offers.
        GetGraphicsCaps().m_ShaderCaps |= kShaderCapsCompute;
    }
    void TearDown() override
    {
        m_Shader.reset();
        m_Buffer.reset();
        SetMainGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        m_Device.reset();
        GetGraphicsCaps() = m_SavedCaps;
        TextureIdMap::Cleanup();
        EAGLContextSetCreatableAPIs(0);
    }

    void Load(const std::string& source)
    {
        std::vector<uint8_t> record;
        core::string error;
        ASSERT_TRUE(BuildComputeShaderRecord(source.c_str(), record, error)) << error.c_str();
        m_Shader = std::make_unique<ComputeShader>();
        transfer_test_support::ReadValue(record, *m_Shader);
        m_Shader->AwakeFromLoad();
    }

    // Binds the buffer to the kernel's output and dispatches; the buffer also
    // goes to random-write slot 0, where this device binds storage buffers
    // until it binds a kernel's outputs from their resource bindings itself.
    bool Dispatch(int kernel, uint32_t groups)
    {
        EXPECT_TRUE(m_Shader->SetBufferParam(unsigned(kernel), Name("Result"), m_Buffer->GetBufferHandle()));
        m_Device->SetRandomWriteTargetBuffer(0, m_Buffer->GetBufferHandle());
        return m_Shader->DispatchComputeShader(unsigned(kernel), groups, 1, 1);
    }

    std::vector<uint32_t> ReadBack()
    {
        std::vector<uint32_t> values(size_t(m_Buffer->GetCount()));
        m_Device->GetComputeBufferData(m_Buffer->GetGfxBuffer(), values.data(), values.size() * 4, 0);
        return values;
    }

    GraphicsCaps m_SavedCaps;
    std::unique_ptr<GfxDeviceGLES> m_Device;
    std::unique_ptr<ComputeBuffer> m_Buffer;
    std::unique_ptr<ComputeShader> m_Shader;
};

TEST_F(ComputeDispatchTest, KernelsWriteAComputeBufferThatReadsBack)
{
    Load(kSource);
    ASSERT_EQ(m_Shader->GetKernelCount(), 2);
    const int fill = m_Shader->FindKernel(Name("Fill"));
    const int twice = m_Shader->FindKernel(Name("Double"));
    ASSERT_EQ(fill, 0);
    ASSERT_EQ(twice, 1);
    m_Buffer = std::make_unique<ComputeBuffer>(8, 4, kComputeBufferDefault);
    ASSERT_NE(m_Buffer->GetGfxBuffer(), nullptr);

    ASSERT_TRUE(Dispatch(fill, 2));
    std::vector<uint32_t> values = ReadBack();
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(values[i], 100u + i) << i;

    // Values uploaded through the buffer are what the next kernel reads.
    const uint32_t upload[4] = {1, 2, 3, 4};
    m_Buffer->SetData(upload, sizeof(upload), 16);
    ASSERT_TRUE(Dispatch(twice, 2));
    values = ReadBack();
    const uint32_t expected[8] = {200, 202, 204, 206, 2, 4, 6, 8};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(values[i], expected[i]) << i;
}

TEST_F(ComputeDispatchTest, AKernelThatDoesNotCompileIsRefusedWithMessages)
{
    std::string broken = kSource;
    broken.replace(broken.find("*= 2u;"), 6, "*= undefinedName;");
    LogCapture log;
    Load(broken);
    EXPECT_TRUE(log.Contains("GLSL compute error"));
    m_Buffer = std::make_unique<ComputeBuffer>(8, 4, kComputeBufferDefault);
    EXPECT_FALSE(Dispatch(1, 2));
    EXPECT_TRUE(log.Contains("Kernel at index (1) is invalid"));
    // The other kernel still runs.
    ASSERT_TRUE(Dispatch(0, 2));
    EXPECT_EQ(ReadBack()[7], 107u);
}
} // namespace compute_dispatch_tests
