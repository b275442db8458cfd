// Compute shaders dispatched on Mesa's OpenGL ES 3.1: a shader built by the
// compute builder writes a compute buffer through the device, with a value set
// by name in its constant buffer, and the values read back are the kernel's; a
// kernel whose GLSL does not compile is refused with messages and dispatches
// nothing.
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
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
CBuffer Params 16
  Param _Scale UInt 0 1 1
EndCBuffer
Kernel Fill
  Output Result 0
EndKernel
Kernel Scale
  CBuffer Params 1
  Output Result 2
EndKernel
GLSL
#version 310 es
layout(local_size_x = 4) in;
#ifdef KERNEL_Fill
layout(std430, binding = 0) buffer Result { uint values[]; };
#else
layout(std430, binding = 2) buffer Result { uint values[]; };
layout(std140, binding = 1) uniform Params { uint scale; };
#endif
void main()
{
#ifdef KERNEL_Fill
    values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x + 100u;
#else
    values[gl_GlobalInvocationID.x] *= scale;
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
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_SavedCaps = GetGraphicsCaps();
        m_Device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, 8, 8));
        SetMainGfxDevice(m_Device.get());
        ASSERT_TRUE(m_Device->GetApi().GetCaps().hasCompute);
        ASSERT_NE(0u, GetGraphicsCaps().m_ShaderCaps & kShaderCapsCompute) << "detected from the driver";
    }
    void TearDown() override
    {
        DestroySingleObject(m_Shader);
        m_Shader = nullptr;
        m_Buffer.reset();
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Device);
        GetGraphicsCaps() = m_SavedCaps;
    }

    void Load(const std::string& source)
    {
        std::vector<uint8_t> record;
        core::string error;
        ASSERT_TRUE(BuildComputeShaderRecord(source.c_str(), record, error)) << error.c_str();
        m_Shader = Object::Produce<ComputeShader>();
        transfer_test_support::ReadValue(record, *m_Shader);
        m_Shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    }

    // Binds the buffer to the kernel's output (at the kernel's own bind point) and dispatches.
    bool Dispatch(int kernel, uint32_t groups)
    {
        EXPECT_TRUE(m_Shader->SetBufferParam(unsigned(kernel), Name("Result"), m_Buffer->GetBufferHandle()));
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
    ComputeShader* m_Shader = nullptr;
};

TEST_F(ComputeDispatchTest, KernelsWriteAComputeBufferThatReadsBack)
{
    Load(kSource);
    ASSERT_EQ(m_Shader->GetKernelCount(), 2);
    const int fill = m_Shader->FindKernel(Name("Fill"));
    const int scale = m_Shader->FindKernel(Name("Scale"));
    ASSERT_EQ(fill, 0);
    ASSERT_EQ(scale, 1);
    m_Buffer = std::make_unique<ComputeBuffer>(8, 4, kComputeBufferDefault);
    ASSERT_NE(m_Buffer->GetGfxBuffer(), nullptr);

    ASSERT_TRUE(Dispatch(fill, 2));
    std::vector<uint32_t> values = ReadBack();
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(values[i], 100u + i) << i;

    // Values uploaded through the buffer are what the next kernel reads, scaled
    // by the value set by name in its constant buffer.
    const uint32_t upload[4] = {1, 2, 3, 4};
    m_Buffer->SetData(upload, sizeof(upload), 16);
    const uint32_t three = 3;
    ASSERT_TRUE(m_Shader->SetValueParam(Name("_Scale"), sizeof(three), &three));
    ASSERT_TRUE(Dispatch(scale, 2));
    values = ReadBack();
    const uint32_t expected[8] = {300, 303, 306, 309, 3, 6, 9, 12};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(values[i], expected[i]) << i;
    // A changed value is uploaded again before the next dispatch.
    const uint32_t two = 2;
    m_Shader->SetValueParam(Name("_Scale"), sizeof(two), &two);
    ASSERT_TRUE(Dispatch(scale, 2));
    EXPECT_EQ(ReadBack()[7], 24u);
}

TEST_F(ComputeDispatchTest, AKernelThatDoesNotCompileIsRefusedWithMessages)
{
    std::string broken = kSource;
    broken.replace(broken.find("*= scale;"), 9, "*= undefinedName;");
    LogCapture log;
    Load(broken);
    // The driver's compile log reaches the console and names the culprit.
    EXPECT_TRUE(log.Contains("undefinedName"));
    m_Buffer = std::make_unique<ComputeBuffer>(8, 4, kComputeBufferDefault);
    EXPECT_FALSE(Dispatch(1, 2));
    EXPECT_TRUE(log.Contains("Kernel at index (1) is invalid"));
    // The other kernel still runs.
    ASSERT_TRUE(Dispatch(0, 2));
    EXPECT_EQ(ReadBack()[7], 107u);
}
} // namespace compute_dispatch_tests
