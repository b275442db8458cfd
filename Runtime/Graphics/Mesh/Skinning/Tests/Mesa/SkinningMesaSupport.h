#pragma once
// What the Mesa skinning tests share: the built-in skinning compute shader built from its
// source, the built-in resource file holding it, and a device buffer's floats read back.
//
//   ComputeShader* shader = skinning_mesa_support::BuildInternalSkinningShader();  // DestroySingleObject
//   skinning_mesa_support::BuiltinSkinningFile file;
//   ASSERT_NO_FATAL_FAILURE(file.Start());     // the program's built-in resources read it
//   file.Stop();                               // the previous files again
//   std::vector<float> floats = skinning_mesa_support::ReadBackFloats(*m_Device, buffer);
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Misc/Tests/BuiltinResourcesTestSupport.h"
#include "Runtime/Serialize/Tests/TemporaryFileFolder.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderBuilder/ComputeShaderBuilder.h"

#include <cstring>
#include <vector>

namespace skinning_mesa_support
{
constexpr int64_t kSkinningShaderFileID = 17000;
constexpr const char* kSkinningShaderName = "internalskinning.compute";

// Null (with a test failure) when the source does not build.
inline ComputeShader* BuildInternalSkinningShader()
{
    std::vector<uint8_t> record;
    if (!BuildBuiltinComputeShaderRecord(kSkinningShaderName, record))
    {
        ADD_FAILURE() << "the built-in skinning shader does not build";
        return nullptr;
    }
    ComputeShader* shader = Object::Produce<ComputeShader>();
    transfer_test_support::ReadValue(record, *shader);
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    return shader;
}

// "orrery default resources" with the skinning shader's record under its file id, as the
// data builder writes it; the program's built-in resources read it while it runs.
class BuiltinSkinningFile
{
public:
    ~BuiltinSkinningFile() { Stop(); }

    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(m_Folder.Start("orrery_skinning"));
        std::vector<uint8_t> record;
        ASSERT_TRUE(BuildBuiltinComputeShaderRecord(kSkinningShaderName, record));
        SerializedFileWriter writer;
        writer.SetEnableTypeTrees(false); // as player data is written
        ASSERT_TRUE(writer.AddRawObject(kSkinningShaderFileID, TypeOf<ComputeShader>()->GetPersistentTypeID(),
                                        record.data(), record.size()));
        const core::string path = m_Folder.Path("orrery default resources");
        ASSERT_TRUE(writer.WriteToFile(path.c_str()));
        ASSERT_NO_FATAL_FAILURE(m_Builtins.Start(path));
    }

    void Stop()
    {
        m_Builtins.Stop();
        m_Folder.Stop();
    }

    BuiltinResourceManager& Builtins() { return m_Builtins.Builtins(); }
    PersistentManager& Files() { return m_Builtins.Files(); }

private:
    file_folder_test_support::TemporaryFileFolder m_Folder;
    builtin_resources_test_support::BuiltinResourcesFromFile m_Builtins;
};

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
