// The built-in skinning compute shader on Mesa's OpenGL ES 3.1, built from its source and
// driven through the device's compute skinning, held to the CPU skinning loops.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GPUSkinning.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinMeshInfo.h"
#include "Runtime/Graphics/Mesh/Skinning/Tests/Mesa/SkinningMesaSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"
#include "Runtime/Shaders/Compute/ComputeSkinningShader.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace compute_skinning_shader_tests
{
constexpr ShaderChannelMask kPosition = 1u << kShaderChannelVertex;
constexpr ShaderChannelMask kNormal = 1u << kShaderChannelNormal;
constexpr ShaderChannelMask kTangent = 1u << kShaderChannelTangent;

class ComputeSkinningShaderTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        GLESDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        SetMainGfxDevice(m_Device.get());
        ASSERT_TRUE(m_Device->GetApi().GetCaps().hasCompute);
        m_Shader = skinning_mesa_support::BuildInternalSkinningShader();
        ASSERT_NE(nullptr, m_Shader);
        ASSERT_EQ(12, m_Shader->GetKernelCount());
        SetComputeSkinningShader(m_Shader.get());
    }
    void TearDown() override
    {
        SetComputeSkinningShader(nullptr);
        m_Poses.reset();
        m_Buffers.clear();
        m_Shader.reset();
        SetMainGfxDevice(nullptr);
        GLESDeviceFixture::TearDown();
    }
    ComputeBuffer* Buffer(size_t floats, const void* data)
    {
        m_Buffers.push_back(std::make_unique<ComputeBuffer>(floats, 4, ComputeBufferFlags(0)));
        if (data != nullptr)
            m_Buffers.back()->SetData(data, floats * 4, 0);
        return m_Buffers.back().get();
    }

    std::unique_ptr<ComputeShader> m_Shader;
    std::unique_ptr<ComputeSkinPoseBuffer> m_Poses = std::make_unique<ComputeSkinPoseBuffer>();
    std::vector<std::unique_ptr<ComputeBuffer>> m_Buffers;
};

TEST_F(ComputeSkinningShaderTest, EveryKernelMatchesTheCPULoops)
{
    constexpr int kVertices = 100; // two groups, the second one partly empty
    constexpr int kBones = 6;
    for (int bones : {1, 2, 4})
        for (ShaderChannelMask channels : {kPosition, kPosition | kNormal, kPosition | kNormal | kTangent})
        {
            SCOPED_TRACE(testing::Message() << bones << " bones, channels 0x" << std::hex << channels);
            const bool normals = (channels & kNormal) != 0, tangents = (channels & kTangent) != 0;
            const int stride = 12 + (normals ? 12 : 0) + (tangents ? 16 : 0);
            std::vector<float> vertices(size_t(kVertices) * size_t(stride / 4));
            for (size_t i = 0; i < vertices.size(); ++i)
                vertices[i] = std::sin(float(i) * 0.37f + float(bones));
            std::vector<Matrix4x4f> pose(kBones);
            for (int b = 0; b < kBones; ++b)
                for (int e = 0; e < 16; ++e)
                    pose[size_t(b)].m_Data[e] = (e % 4 == 3) ? (e == 15 ? 1.0f : 0.0f) : std::cos(float(b * 16 + e));
            std::vector<uint32_t> skin;
            for (int v = 0; v < kVertices; ++v)
            {
                if (bones == 1)
                {
                    skin.push_back(uint32_t(v % kBones));
                    continue;
                }
                float w[4] = {0.5f, 0.5f, 0, 0};
                if (bones == 4)
                {
                    w[0] = 0.4f, w[1] = 0.3f, w[2] = v % 2 ? 0.3f : 0.0f, w[3] = v % 2 ? 0.0f : 0.3f;
                }
                for (int k = 0; k < bones; ++k)
                {
                    uint32_t bits;
                    std::memcpy(&bits, &w[k], 4);
                    skin.push_back(bits);
                }
                for (int k = 0; k < bones; ++k)
                    skin.push_back(uint32_t((v + 2 * k) % kBones));
            }

            SkinMeshInfo* info = SkinMeshInfo::Allocate(kBones, 0);
            info->boneCount = kBones;
            std::memcpy(static_cast<void*>(info->cachedPose), pose.data(), sizeof(Matrix4x4f) * kBones);
            m_Poses->Update(info);
            ComputeBuffer* source = Buffer(vertices.size(), vertices.data());
            ComputeBuffer* weights = Buffer(skin.size(), skin.data());
            ComputeBuffer* out = Buffer(vertices.size(), nullptr);
            m_Device->ComputeSkinning({source->GetGfxBuffer(), uint32_t(stride)}, weights->GetGfxBuffer(),
                                      m_Poses.get(), out->GetGfxBuffer(), kVertices, bones, channels);
            std::vector<float> gpu(vertices.size());
            m_Device->GetComputeBufferData(out->GetGfxBuffer(), gpu.data(), gpu.size() * 4, 0);

            std::vector<float> cpu(vertices.size());
            SkinMeshInfo* reference = SkinMeshInfo::Allocate(kBones, 0);
            std::memcpy(static_cast<void*>(reference->cachedPose), pose.data(), sizeof(Matrix4x4f) * kBones);
            reference->boneCount = kBones;
            reference->bonesPerVertex = bones;
            reference->compactSkin = skin.data();
            reference->inVertices = reinterpret_cast<const uint8_t*>(vertices.data());
            reference->outVertices = reinterpret_cast<uint8_t*>(cpu.data());
            reference->inStride = reference->outStride = stride;
            reference->vertexCount = kVertices;
            reference->skinNormals = normals;
            reference->normalOffset = 12;
            reference->skinTangents = tangents;
            reference->tangentOffset = 24;
            SkinMeshCPU(*reference);
            SkinMeshInfo::Deallocate(reference);

            int mismatches = 0;
            for (size_t i = 0; i < cpu.size() && mismatches < 5; ++i)
                if (!(std::fabs(cpu[i] - gpu[i]) <= 1e-5f))
                {
                    ++mismatches;
                    ADD_FAILURE() << "float " << i << ": CPU " << cpu[i] << ", GPU " << gpu[i];
                }
        }
}
} // namespace compute_skinning_shader_tests
