#pragma once
// What the Mesa skinning tests share: the built-in skinning compute shader built from its
// source, and a device buffer's floats read back.
//
//   std::unique_ptr<ComputeShader> shader = skinning_mesa_support::BuildInternalSkinningShader();
//   std::vector<float> floats = skinning_mesa_support::ReadBackFloats(*m_Device, buffer);
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Tools/ShaderBuilder/ComputeShaderBuilder.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

namespace skinning_mesa_support
{
// Null (with a test failure) when the source does not build.
inline std::unique_ptr<ComputeShader> BuildInternalSkinningShader()
{
    std::ifstream in(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/internalskinning.compute", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> record;
    core::string error;
    if (!BuildComputeShaderRecord(text.str().c_str(), record, error))
    {
        ADD_FAILURE() << error.c_str();
        return nullptr;
    }
    std::unique_ptr<ComputeShader> shader = std::make_unique<ComputeShader>();
    transfer_test_support::ReadValue(record, *shader);
    shader->AwakeFromLoad();
    return shader;
}

// Compute buffers through the device, others mapped for reading.
inline std::vector<float> ReadBackFloats(GfxDeviceGLES& device, GfxBuffer* buffer)
{
    std::vector<float> floats;
    if (buffer == nullptr)
        return floats;
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    const size_t size = size_t(buffer->GetDesc().size);
    floats.resize(size / 4);
    if (gles->m_IsCompute)
    {
        device.GetComputeBufferData(buffer, floats.data(), size, 0);
        return floats;
    }
    const void* mapped = gles->m_DataBuffer->Map(0, size, GL_MAP_READ_BIT);
    EXPECT_NE(nullptr, mapped);
    if (mapped != nullptr)
        std::memcpy(floats.data(), mapped, size);
    gles->m_DataBuffer->Unmap(device.GetBufferPool());
    return floats;
}
} // namespace skinning_mesa_support
