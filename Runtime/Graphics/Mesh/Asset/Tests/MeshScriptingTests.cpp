/*
 * Checks the calls through which scripts write and read a mesh's channels, indices, bone weights
 * and bind poses. Each test starts from a fresh mesh of three vertices, so arrays of three
 * elements fit it. One test follows values in and out through their conversions; the other passes
 * null arrays and compares both the result and the logged message.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/Asset/MeshScripting.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <vector>

namespace mesh_scripting_tests
{
class MeshScriptingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Mesh = MeshScripting::CreateMesh();
        const Vector3f points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        ASSERT_TRUE(SetMeshComponentFromArrayFromScript(*m_Mesh, kShaderChannelVertex, 1, 3, points, 3));
    }
    void TearDown() override { DestroySingleObject(m_Mesh); }
    Mesh* m_Mesh = nullptr;
};

TEST_F(MeshScriptingTest, ChannelsGoInAndComeBackAsTheScriptsElementTypes)
{
    EXPECT_TRUE(MeshScripting::HasChannel(*m_Mesh, kShaderChannelVertex));
    // A channel number below the range reads as absent.
    EXPECT_FALSE(MeshScripting::HasChannel(*m_Mesh, -1));
    const float uv[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(SetMeshComponentFromArrayFromScript(*m_Mesh, kShaderChannelTexCoord2, 1, 3, uv, 3));
    std::vector<uint8_t> out;
    // Read back as Vector2: the third component is dropped by the conversion.
    ASSERT_TRUE(AllocExtractMeshComponentFromScript(*m_Mesh, kShaderChannelTexCoord2, 1, 2, out));
    // Three vertices of two 4-byte floats each.
    ASSERT_EQ(3u * 8u, out.size());
    float second[2];
    // Byte 8 is where the second vertex starts. It was written as 4, 5, 6, so 4 and 5 come back.
    std::memcpy(second, out.data() + 8, 8);
    EXPECT_EQ(4.0f, second[0]);
    EXPECT_EQ(5.0f, second[1]);
    // Five components are more than a channel can be read as, so the call fails.
    EXPECT_FALSE(AllocExtractMeshComponentFromScript(*m_Mesh, kShaderChannelTexCoord2, 1, 5, out));

    const ColorRGBA32 colors[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 51}};
    ASSERT_TRUE(SetMeshComponentFromArrayFromScript(*m_Mesh, kShaderChannelColor, 1, 4, colors, 3));
    ASSERT_TRUE(AllocExtractMeshComponentFromScript(*m_Mesh, kShaderChannelColor, 0, 4, out));
    ColorRGBAf third;
    // At four floats per colour the third starts at byte 32. Its alpha was stored as 51, and 51 /
    // 255 = 0.2.
    std::memcpy(&third, out.data() + 32, 16);
    EXPECT_FLOAT_EQ(0.2f, third.a);

    std::vector<int32_t> indices;
    const int32_t triangle[3] = {0, 1, 2};
    // Setting with sub-mesh -1 is accepted, and the indices are then found in sub-mesh 0.
    ASSERT_TRUE(SetMeshIndicesFromScript(*m_Mesh, -1, kPrimitiveTriangles, triangle, 3, true, 0));
    AllocExtractMeshIndicesFromScript(*m_Mesh, 0, true, indices);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), indices);
}

TEST_F(MeshScriptingTest, ANullArrayWithACountIsRefusedUnread)
{
    struct Case
    {
        const char* name;
        bool (*call)(Mesh&);
    };
    const Case cases[] = {
        {"vertices", [](Mesh& m) { return SetMeshComponentFromArrayFromScript(m, 0, 1, 3, nullptr, 3); }},
        {"uv", [](Mesh& m) { return SetMeshComponentFromArrayFromScript(m, 3, 1, 2, nullptr, 5); }},
        {"triangles", [](Mesh& m) { return SetMeshIndicesFromScript(m, 0, kPrimitiveTriangles, nullptr, 3, true, 0); }},
        {"boneWeights", [](Mesh& m) { return MeshScripting::SetBoneWeights(m, nullptr, 3); }},
        {"bindposes", [](Mesh& m) { return MeshScripting::SetBindPoses(m, nullptr, 2); }},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so the count of 1 below belongs to that case alone.
        LogCapture log;
        EXPECT_FALSE(c.call(*m_Mesh)) << c.name;
        EXPECT_EQ(1u, log.CountContaining("the supplied array is null")) << c.name;
        // The refused call must leave the three vertices from SetUp in place.
        EXPECT_EQ(3u, m_Mesh->GetVertexCount()) << c.name;
    }
    // A null array without a count removes the channel, as an empty array does.
    const Vector3f normals[3] = {};
    // The channel is filled first so that the next call has something to remove.
    ASSERT_TRUE(SetMeshComponentFromArrayFromScript(*m_Mesh, kShaderChannelNormal, 1, 3, normals, 3));
    ASSERT_TRUE(SetMeshComponentFromArrayFromScript(*m_Mesh, kShaderChannelNormal, 1, 3, nullptr, 0));
    EXPECT_FALSE(MeshScripting::HasChannel(*m_Mesh, kShaderChannelNormal));

    LogCapture log;
    m_Mesh->SetName("Rock");
    // The message numbers the channels from one: kShaderChannelTexCoord1 is reported as uv2. The
    // call prints its text even though this mesh is readable.
    MeshScripting::PrintErrorCantAccessChannel(*m_Mesh, kShaderChannelTexCoord1);
    EXPECT_EQ(1u, log.CountContaining("Not allowed to access uv2 on mesh 'Rock' (isReadable is false; Read/Write must "
                                      "be enabled in import settings)"));
}
} // namespace mesh_scripting_tests
