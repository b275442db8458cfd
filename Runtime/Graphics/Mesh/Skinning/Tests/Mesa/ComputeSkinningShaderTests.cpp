// The built-in skinning compute shader on Mesa's OpenGL ES 3.1, read from the built-in
// resource file as the data builder writes it and taken by the device's compute skinning
// from the built-in resources, held to the CPU skinning loops.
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
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace compute_skinning_shader_tests
{
using skinning_mesa_support::kSkinningShaderName;

// Channel bits, combined below into the masks that tell the device which channels to skin.
constexpr ShaderChannelMask kPosition = 1u << kShaderChannelVertex;
constexpr ShaderChannelMask kNormal = 1u << kShaderChannelNormal;
constexpr ShaderChannelMask kTangent = 1u << kShaderChannelTangent;

// Gives a test a live GLES device, a built-in resource file to load the skinning shader from, and
// buffers that last until the test ends.
class ComputeSkinningShaderTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        GLESDeviceFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before m_Device is used.
        if (HasFatalFailure())
            return;
        SetMainGfxDevice(m_Device.get());
        ASSERT_TRUE(m_Device->GetApi().GetCaps().hasCompute);
        ASSERT_NO_FATAL_FAILURE(m_File.Start());
    }
    void TearDown() override
    {
        // Poses and buffers go first, while the device is still alive and current; the base class
        // takes the device down last.
        m_Poses.reset();
        m_Buffers.clear();
        m_File.Stop();
        SetMainGfxDevice(nullptr);
        GLESDeviceFixture::TearDown();
    }
    // Makes a buffer of 4-byte elements, which also serves for indices. Null data leaves the
    // contents unset. m_Buffers owns the result, and the pointer stays good as the vector grows,
    // until the vector is cleared.
    ComputeBuffer* Buffer(size_t floats, const void* data)
    {
        m_Buffers.push_back(std::make_unique<ComputeBuffer>(floats, 4, ComputeBufferFlags(0)));
        if (data != nullptr)
            m_Buffers.back()->SetData(data, floats * 4, 0);
        return m_Buffers.back().get();
    }
    // The built-in shader the table names, when it is loaded.
    ComputeShader* LoadedShader()
    {
        // Looks the shader up without loading it, so null means that nothing has used it yet.
        return ComputeShader::FindByInstanceID(
            m_File.Builtins().GetResourceInstanceID(TypeOf<ComputeShader>(), kSkinningShaderName));
    }
    // Three positions on one bone moved by (1, 2, 3): what the device wrote.
    std::vector<float> SkinThreePointsOnOneMovedBone()
    {
        const float positions[9] = {0, 0, 0, 1, 1, 1, -2, 0, 4};
        const uint32_t bones[3] = {0, 0, 0};
        // Uploaded as the output's starting contents, so a dispatch that does nothing reads back
        // as zeros and not as garbage.
        const float zeros[9] = {};
        SkinMeshInfo* info = SkinMeshInfo::Allocate(1, 0);
        info->boneCount = 1;
        Matrix4x4f moved = Matrix4x4f::identity;
        moved.SetTranslate(Vector3f(1, 2, 3));
        std::memcpy(static_cast<void*>(info->cachedPose), &moved, sizeof(moved));
        // The pose goes to the device through the pose buffer; the record is not touched after
        // this.
        m_Poses->Update(info);
        ComputeBuffer* out = Buffer(9, zeros);
        // The source is packed positions with a 12-byte stride; the 3 and 1 are the vertex count
        // and bones per vertex.
        m_Device->ComputeSkinning({Buffer(9, positions)->GetGfxBuffer(), 12u}, Buffer(3, bones)->GetGfxBuffer(),
                                  m_Poses.get(), out->GetGfxBuffer(), 3, 1, kPosition);
        std::vector<float> written(9);
        m_Device->GetComputeBufferData(out->GetGfxBuffer(), written.data(), written.size() * 4, 0);
        return written;
    }

    skinning_mesa_support::BuiltinSkinningFile m_File;
    std::unique_ptr<ComputeSkinPoseBuffer> m_Poses = std::make_unique<ComputeSkinPoseBuffer>();
    std::vector<std::unique_ptr<ComputeBuffer>> m_Buffers;
};

// The three positions plus (1, 2, 3): (-2, 0, 4), for instance, becomes (-1, 2, 7). Small whole
// numbers are exact in float, so the tests can compare with plain equality.
const std::vector<float> kMovedPoints = {1, 2, 3, 2, 3, 4, -1, 2, 7};

TEST_F(ComputeSkinningShaderTest, TheBuiltinShaderIsLoadedOnFirstUseAndKept)
{
    // Setting up the device and the file must not load the shader; the first skinning call does.
    EXPECT_EQ(nullptr, LoadedShader());
    EXPECT_EQ(kMovedPoints, SkinThreePointsOnOneMovedBone());
    ComputeShader* shader = LoadedShader();
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(12, shader->GetKernelCount());

    // With the table no longer able to answer, the kept shader still skins, unasked.
    SetGlobalManagerFiles(nullptr);
    // Rebuilt while no file manager is set, so the table comes back without the shader; the zero
    // instance ID below confirms it.
    m_File.Builtins().InitializeResources();
    // Put back straight away, so that the table alone is unable to answer.
    SetGlobalManagerFiles(&m_File.Files());
    ASSERT_EQ(0, m_File.Builtins().GetResourceInstanceID(TypeOf<ComputeShader>(), kSkinningShaderName));
    LogCapture log;
    m_Buffers.clear();
    EXPECT_EQ(kMovedPoints, SkinThreePointsOnOneMovedBone());
    // A new request to the table would have failed and been logged, so an empty log shows that
    // none was made.
    EXPECT_EQ(0u, log.Count());
    // The same object under the same ID: the shader was neither dropped nor loaded again.
    EXPECT_EQ(shader, ComputeShader::FindByInstanceID(shader->GetInstanceID()));
}

TEST_F(ComputeSkinningShaderTest, AShaderThatCannotBeLoadedSkinsNothingAndIsAskedForAgain)
{
    // An emptied table: the request fails (logged) and the output is left alone.
    m_File.Builtins().DestroyAllResources();
    LogCapture log;
    // The output keeps the zeros it was created with.
    EXPECT_EQ(std::vector<float>(9, 0.0f), SkinThreePointsOnOneMovedBone());
    EXPECT_EQ(1u,
              log.CountContaining("The resource internalskinning.compute could not be loaded from the resource file!"));
    EXPECT_EQ(std::vector<float>(9, 0.0f), SkinThreePointsOnOneMovedBone());
    // A second message shows that the failure is not remembered: the next use asks again, which is
    // what allows the recovery below.
    EXPECT_EQ(2u, log.CountContaining("could not be loaded"));

    // Once the table has it again, the next use loads it.
    m_File.Builtins().InitializeResources();
    EXPECT_EQ(kMovedPoints, SkinThreePointsOnOneMovedBone());
    EXPECT_NE(nullptr, LoadedShader());
}

// Skins the same vertices, pose and influences on the GPU and with SkinMeshCPU, for the three bone
// counts and three channel sets, and compares the results float by float.
TEST_F(ComputeSkinningShaderTest, EveryKernelMatchesTheCPULoops)
{
    constexpr int kVertices = 100; // two groups, the second one partly empty
    constexpr int kBones = 6;
    for (int bones : {1, 2, 4})
        for (ShaderChannelMask channels : {kPosition, kPosition | kNormal, kPosition | kNormal | kTangent})
        {
            SCOPED_TRACE(testing::Message() << bones << " bones, channels 0x" << std::hex << channels);
            const bool normals = (channels & kNormal) != 0, tangents = (channels & kTangent) != 0;
            // 12, 24 or 40 bytes, the packed layouts of position, normal and tangent.
            const int stride = 12 + (normals ? 12 : 0) + (tangents ? 16 : 0);
            std::vector<float> vertices(size_t(kVertices) * size_t(stride / 4));
            // Sines give repeatable values that vary from float to float, so a channel read from
            // the wrong offset shows up.
            for (size_t i = 0; i < vertices.size(); ++i)
                vertices[i] = std::sin(float(i) * 0.37f + float(bones));
            std::vector<Matrix4x4f> pose(kBones);
            // Elements 3, 7, 11 and 15 are the bottom row of a column-major matrix and stay (0, 0,
            // 0, 1). The other twelve are cosines, so the matrices are general affine ones and not
            // pure rotations.
            for (int b = 0; b < kBones; ++b)
                for (int e = 0; e < 16; ++e)
                    pose[size_t(b)].m_Data[e] = (e % 4 == 3) ? (e == 15 ? 1.0f : 0.0f) : std::cos(float(b * 16 + e));
            // One stream serves both sides, so it must follow the CPU record layout: a bare index
            // for one bone, otherwise all weights and then all indices.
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
                    // The weights sum to 1. Odd vertices leave the fourth slot at zero and even
                    // ones the third, so both slots get used.
                    w[0] = 0.4f, w[1] = 0.3f, w[2] = v % 2 ? 0.3f : 0.0f, w[3] = v % 2 ? 0.0f : 0.3f;
                }
                for (int k = 0; k < bones; ++k)
                {
                    uint32_t bits;
                    // Keeps the float's bit pattern; a plain conversion to uint32_t would turn 0.5
                    // into 0.
                    std::memcpy(&bits, &w[k], 4);
                    skin.push_back(bits);
                }
                // Vertex 5 with four bones gets 5, 1, 3 and 5 again, so a bone that appears twice
                // in one record is covered as well.
                for (int k = 0; k < bones; ++k)
                    skin.push_back(uint32_t((v + 2 * k) % kBones));
            }

            SkinMeshInfo* info = SkinMeshInfo::Allocate(kBones, 0);
            info->boneCount = kBones;
            std::memcpy(static_cast<void*>(info->cachedPose), pose.data(), sizeof(Matrix4x4f) * kBones);
            m_Poses->Update(info);
            ComputeBuffer* source = Buffer(vertices.size(), vertices.data());
            ComputeBuffer* weights = Buffer(skin.size(), skin.data());
            // Starts without data, as the kernel is expected to write every float that is
            // compared.
            ComputeBuffer* out = Buffer(vertices.size(), nullptr);
            m_Device->ComputeSkinning({source->GetGfxBuffer(), uint32_t(stride)}, weights->GetGfxBuffer(),
                                      m_Poses.get(), out->GetGfxBuffer(), kVertices, bones, channels);
            std::vector<float> gpu(vertices.size());
            m_Device->GetComputeBufferData(out->GetGfxBuffer(), gpu.data(), gpu.size() * 4, 0);

            std::vector<float> cpu(vertices.size());
            // A second record with the same pose, used by the CPU side alone and freed here once
            // it is done.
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
            // Set for every channel set; the skinNormals and skinTangents flags decide whether the
            // offsets are used.
            reference->normalOffset = 12;
            reference->skinTangents = tangents;
            reference->tangentOffset = 24;
            // Calls the portable loops directly, so the vector kernels play no part in the
            // reference.
            SkinMeshCPU(*reference);
            SkinMeshInfo::Deallocate(reference);

            int mismatches = 0;
            // Stops after five reports to keep a broken kernel from flooding the log. The negated
            // comparison also counts NaN as a mismatch, which a plain greater-than test would let
            // through.
            for (size_t i = 0; i < cpu.size() && mismatches < 5; ++i)
                if (!(std::fabs(cpu[i] - gpu[i]) <= 1e-5f))
                {
                    ++mismatches;
                    ADD_FAILURE() << "float " << i << ": CPU " << cpu[i] << ", GPU " << gpu[i];
                }
        }
}
} // namespace compute_skinning_shader_tests
