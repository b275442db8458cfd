/*
 * Checks deformation on the CPU and the bounds kept per bone, using one small mesh with two
 * vertices and four bones. Every test builds that mesh anew, gives it poses or changes its
 * skinning data, and destroys it at the end. The expected numbers follow by hand from the mesh's
 * weights, its blend shape and the poses.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Skinning/MeshSkinning.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinnedBounds.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>

namespace mesh_skinning_tests
{
// Two vertices on bones 1 and 3; one blend-shape channel moving vertex 0.
Mesh* MakeSkinnedMesh()
{
    Mesh* mesh = Object::Produce<Mesh>();
    const Vector3f positions[2] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const Vector3f normals[2] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    // Vertex 0 follows bone 1 alone; vertex 1 is split evenly between bones 3 and 1. The other
    // entries name bone 0 with a weight of zero.
    const BoneWeights4 weights[2] = {{{1, 0, 0, 0}, {1, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {3, 1, 0, 0}}};
    mesh->SetVertices(positions, 2);
    mesh->SetNormals(normals, 2);
    mesh->SetBoneWeights(weights, 2);
    Matrix4x4f bind[4];
    for (Matrix4x4f& m : bind)
        m.SetIdentity();
    mesh->SetBindposes(bind, 4);
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    BlendShapeVertex v;
    v.index = 0;
    v.vertex = Vector3f(0, 0, 2);
    shapes.vertices.push_back(v);
    shapes.shapes.push_back(BlendShape{0, 1, false, false});
    // Full weight is 100, so a channel weight of 50 applies half of the delta.
    shapes.fullWeights.push_back(100);
    BlendShapeChannel channel;
    channel.frameIndex = 0;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    return mesh;
}

TEST(MeshSkinning, DeformsStreamZeroByBlendShapesThenBones)
{
    Mesh* mesh = MakeSkinnedMesh();
    Matrix4x4f poses[4];
    for (int b = 0; b < 4; ++b)
        poses[b].SetTranslate(Vector3f(float(10 * b), 0, 0));
    const float weight = 50;
    dynamic_array<uint8_t> out(kMemTempAlloc);
    ASSERT_TRUE(DeformMeshOnCPU(*mesh, 2, poses, 4, &weight, 1, out));
    // The output keeps stream zero's stride, so vertex 1 starts one stride in and not at byte 12.
    const int stride = mesh->GetVertexData().GetStream(0).stride;
    float v0[3], v1[3];
    std::memcpy(v0, out.data(), 12);
    std::memcpy(v1, out.data() + stride, 12);
    // The position's 1 plus bone 1's 10; vertex 1 below gets 0.5 * 30 + 0.5 * 10 = 20.
    EXPECT_FLOAT_EQ(11, v0[0]); // bone 1
    EXPECT_FLOAT_EQ(1, v0[2]);  // half the shape
    EXPECT_FLOAT_EQ(20, v1[0]); // half bone 3, half bone 1
    // Bone indices past the poses are refused.
    EXPECT_FALSE(DeformMeshOnCPU(*mesh, 4, poses, 3, &weight, 1, out));
    DestroySingleObject(mesh);
}
} // namespace mesh_skinning_tests

namespace mesh_skinning_tests
{
TEST(MeshSkinning, BoneBoundsCoverTheVerticesEachBoneMovesAndSkipUnusedBones)
{
    Mesh* mesh = MakeSkinnedMesh();
    const std::vector<MinMaxAABB>& boxes = mesh->GetCachedBonesBounds();
    ASSERT_EQ(4u, boxes.size());
    EXPECT_FALSE(boxes[0].IsValid()); // no vertex uses bone 0 or 2
    EXPECT_FALSE(boxes[2].IsValid());
    EXPECT_FLOAT_EQ(2.0f, boxes[1].m_Max.z); // vertex 0 with its blend-shape delta
    EXPECT_FLOAT_EQ(0.0f, boxes[1].m_Min.z);
    EXPECT_FLOAT_EQ(1.0f, boxes[3].m_Max.y);

    Matrix4x4f poses[4];
    for (int b = 0; b < 4; ++b)
        poses[b].SetTranslate(Vector3f(0, float(100 * b), 0));
    MinMaxAABB box;
    ASSERT_TRUE(CalculateBoneBasedBounds(*mesh, poses, 4, box));
    // Bone 1's box spans y from 0 to 1 and moves by 100; bone 3's lies at y = 1 and moves by 300,
    // giving 100 to 301.
    EXPECT_FLOAT_EQ(100.0f, box.m_Min.y); // bone 1's box moved; bones 0 and 2 add nothing
    EXPECT_FLOAT_EQ(301.0f, box.m_Max.y);
    EXPECT_FALSE(CalculateBoneBasedBounds(*mesh, poses, 3, box));

    // A mesh whose bones no vertex uses: true, with the empty box for the caller to check.
    const BoneWeights4 none[2] = {{{0, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 0, 0, 0}, {0, 0, 0, 0}}};
    // The bounds were cached above, so new weights also have to make the mesh compute them again.
    mesh->SetBoneWeights(none, 2);
    ASSERT_TRUE(CalculateBoneBasedBounds(*mesh, poses, 4, box));
    EXPECT_FALSE(box.IsValid());
    DestroySingleObject(mesh);
}

TEST(MeshSkinning, BoneBoundsOfInvalidIndicesAreEmptyWithAnError)
{
    Mesh* mesh = MakeSkinnedMesh();
    Matrix4x4f one;
    one.SetIdentity();
    // One bind pose remains, while the weights still name bones 1 and 3.
    mesh->SetBindposes(&one, 1);
    // Has to exist before the bounds are asked for, as that call logs the error. Both vertices are
    // out of range, yet one message is expected.
    LogCapture log;
    EXPECT_TRUE(mesh->GetCachedBonesBounds().empty());
    EXPECT_EQ(1u, log.CountContaining("Bone index is not within the number of bones."));
    DestroySingleObject(mesh);
}
} // namespace mesh_skinning_tests
