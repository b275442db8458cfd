// Compute skinning's device side: the pose buffer, its upload and the dispatch it asks of
// the compute-shader module, on a recording device.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GPUSkinning.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/VertexData.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace compute_skinning_tests
{
constexpr ShaderChannelMask kPosition = 1u << kShaderChannelVertex;
constexpr ShaderChannelMask kNormal = 1u << kShaderChannelNormal;
constexpr ShaderChannelMask kTangent = 1u << kShaderChannelTangent;

// Buffers that keep what is written into them.
class BufferKeepingDevice : public RecordingGfxDevice
{
public:
    // Creates the buffer as the base does and adds a zero-filled copy of the same size, which
    // SetComputeBufferData then fills.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, GfxUpdateBufferFlags flags) override
    {
        GfxBuffer* buffer = RecordingGfxDevice::CreateBuffer(desc, data, flags);
        m_Contents[buffer].resize(size_t(desc.size));
        return buffer;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // Erased before the buffer is freed, because a later buffer may get the same address and
        // would inherit the old bytes.
        m_Contents.erase(buffer);
        RecordingGfxDevice::DeleteBuffer(buffer); // the null device frees it
    }
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override
    {
        RecordingGfxDevice::SetComputeBufferData(buffer, data, size, offset);
        std::vector<uint8_t>& bytes = m_Contents[buffer];
        // A failed ASSERT returns at once, so an upload past the end is reported and never copied.
        ASSERT_LE(offset + size, bytes.size());
        std::memcpy(bytes.data() + offset, data, size);
    }
    std::map<GfxBuffer*, std::vector<uint8_t>> m_Contents;
};

class ComputeSkinningTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // One device plays both roles, so a call through either pointer reaches the same log.
        SetMainGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        SetComputeSkinningDispatcher(&Record);
        s_Dispatches.clear();
    }
    void TearDown() override
    {
        // The pose buffer goes while the device pointers are still set. Left to the member
        // destructors, it would be destroyed after TearDown, when both are null.
        m_Poses.reset();
        SetComputeSkinningDispatcher(nullptr);
        SetRealGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    // Stands in for the compute-shader module: keeps each request and reports it as dispatched. It
    // is static because the dispatcher is a plain function pointer, and so the list it fills has
    // to be static too.
    static bool Record(const ComputeSkinningDispatch& dispatch)
    {
        s_Dispatches.push_back(dispatch);
        return true;
    }
    SkinMeshInfo* Pose(int boneCount, float firstValue)
    {
        SkinMeshInfo* info = SkinMeshInfo::Allocate(boneCount, 0);
        info->boneCount = boneCount;
        // Numbers all floats of the pose in sequence: float i goes to matrix i / 16, element i %
        // 16. Three bones starting at 1 give 1 to 48, so a missing or shifted part shows.
        for (int i = 0; i < boneCount * 16; ++i)
            info->cachedPose[i / 16].m_Data[i % 16] = firstValue + float(i);
        return info;
    }

    BufferKeepingDevice m_Device;
    std::unique_ptr<ComputeSkinPoseBuffer> m_Poses = std::make_unique<ComputeSkinPoseBuffer>();
    static std::vector<ComputeSkinningDispatch> s_Dispatches;
};
std::vector<ComputeSkinningDispatch> ComputeSkinningTest::s_Dispatches;

TEST_F(ComputeSkinningTest, APoseIsUploadedWholeAndANewBoneCountReplacesTheBuffer)
{
    m_Poses->Update(Pose(3, 1.0f));
    GfxBuffer* first = m_Poses->GetBuffer();
    ASSERT_NE(nullptr, first);
    // Three matrices of 16 floats: 3 x 64 bytes, with one matrix as the stride.
    EXPECT_EQ(192u, first->GetDesc().size);
    EXPECT_EQ(64u, first->GetDesc().stride);
    EXPECT_EQ(GfxBufferTarget(kGfxBufferTargetRaw), first->GetDesc().target);
    EXPECT_TRUE(first->GetDesc().computeBufferID.IsValid());
    float stored[48];
    std::memcpy(stored, m_Device.m_Contents[first].data(), sizeof(stored));
    EXPECT_EQ(1.0f, stored[0]);
    // The last of the 48 floats, which shows that the upload covers all three matrices.
    EXPECT_EQ(48.0f, stored[47]);

    // The same count reuses the buffer; another count makes a new one of its size.
    m_Poses->Update(Pose(3, 100.0f));
    EXPECT_EQ(first, m_Poses->GetBuffer());
    EXPECT_EQ(100.0f, reinterpret_cast<const float*>(m_Device.m_Contents[first].data())[0]);
    m_Poses->Update(Pose(5, 0.0f));
    // Five bones: 5 x 64.
    EXPECT_EQ(320u, m_Poses->GetBuffer()->GetDesc().size);
    EXPECT_EQ(3u, m_Device.CallNames({"CreateBuffer", "DeleteBuffer"}).size()) << "create, delete, create";
    // Each Update uploads once, whether or not the buffer was reused.
    EXPECT_EQ(3u, m_Device.CallNames({"UpdateComputeSkinPoseBuffer"}).size());
}

TEST_F(ComputeSkinningTest, KernelsAndGroupCountsFollowTheBonesChannelsAndVertexCount)
{
    m_Poses->Update(Pose(2, 0.0f));
    GfxBufferDesc desc;
    desc.size = 64;
    // The source, skin and output buffers all carry this ID, so the bones ID checked below must
    // come from the pose buffer.
    desc.computeBufferID = ComputeBufferID(41);
    GfxBuffer source(desc), skin(desc), out(desc);
    struct Case
    {
        int vertices;
        int bones;
        ShaderChannelMask channels;
        int kernel;
        uint32_t groups;
    };
    // A group covers 64 vertices, rounded up: 64 needs one and 65 needs two. The kernel is a base
    // of 0, 4 or 8 for 1, 2 or 4 bones, plus 1 for normals and 2 for tangents. The first case is 4
    // + 1 + 2 = 7, the last 8 + 2 = 10.
    const Case cases[] = {
        {100, 2, kPosition | kNormal | kTangent, 7, 2},
        {64, 1, kPosition, 0, 1},
        {65, 4, kPosition, 8, 2},
        {1, 4, kPosition | kNormal, 9, 1},
        {63, 4, kPosition | kTangent, 10, 1},
    };
    for (const Case& c : cases)
    {
        // Emptied for each case, so that entry 0 is this case's dispatch.
        s_Dispatches.clear();
        m_Device.ComputeSkinning({&source, 12}, &skin, m_Poses.get(), &out, c.vertices, c.bones, c.channels);
        // ASSERT, not EXPECT: the lines below read entry 0, which must exist.
        ASSERT_EQ(1u, s_Dispatches.size()) << c.vertices;
        EXPECT_EQ(c.kernel, s_Dispatches[0].kernel) << c.vertices;
        EXPECT_EQ(c.groups, s_Dispatches[0].groupsX) << c.vertices;
        EXPECT_EQ(c.vertices, s_Dispatches[0].vertexCount);
        EXPECT_EQ(m_Poses->GetBuffer()->GetDesc().computeBufferID, s_Dispatches[0].bones);
        EXPECT_EQ(ComputeBufferID(41), s_Dispatches[0].vertsOut);
    }

    // Channels beyond position, normal and tangent, or no position, dispatch nothing.
    s_Dispatches.clear();
    m_Device.ComputeSkinning({&source, 20}, &skin, m_Poses.get(), &out, 10, 1,
                             kPosition | (1u << kShaderChannelTexCoord0));
    // Normals alone are refused, since the position bit is missing.
    m_Device.ComputeSkinning({&source, 12}, &skin, m_Poses.get(), &out, 10, 1, kNormal);
    EXPECT_TRUE(s_Dispatches.empty());
}

TEST_F(ComputeSkinningTest, WithoutTheComputeShaderModuleNothingIsDispatched)
{
    SetComputeSkinningDispatcher(nullptr);
    // Setting null installs a fallback instead of leaving a null pointer, so the getter's result
    // can be called without a check; it answers false.
    EXPECT_FALSE(GetComputeSkinningDispatcher()(ComputeSkinningDispatch()));
    m_Poses->Update(Pose(1, 0.0f));
    GfxBufferDesc desc;
    desc.size = 64;
    GfxBuffer source(desc), skin(desc), out(desc);
    // The pose and the channels are valid here, so the absent module is the one thing that stops
    // the dispatch.
    m_Device.ComputeSkinning({&source, 12}, &skin, m_Poses.get(), &out, 10, 1, kPosition);
    EXPECT_TRUE(s_Dispatches.empty());
}
} // namespace compute_skinning_tests
