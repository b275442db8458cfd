/*
 * Holds the fast skinning kernels to the portable loops of SkinMeshCPU and to a few results worked
 * out by hand. The helpers make fixed poses, influences and vertex layouts, and MakeInfo ties them
 * into one SkinMeshInfo that both paths can run. The remaining tests call two kernels directly and
 * check which input the dispatch refuses.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinMeshInfo.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinningKernels.h"
#include "Runtime/Math/Quaternion.h"

#include <cstring>
#include <memory>
#include <vector>

namespace skinning_kernel_tests
{
constexpr int kBoneCount = 5;

// Rotation, uneven scale and translation differ from bone to bone, so a mixed-up bone or matrix
// element changes the result.
std::vector<Matrix4x4f> SomePoses()
{
    std::vector<Matrix4x4f> poses(kBoneCount);
    for (int b = 0; b < kBoneCount; ++b)
        poses[b].SetTRS(Vector3f(float(b), -0.5f * b, 2.0f), Quaternionf(0.1f * b, 0.2f, 0.3f, 0.9f),
                        Vector3f(1.0f + 0.25f * b, 1.0f, 0.5f + b));
    return poses;
}

// Packs the influences as the kernels read them: a bare index for one bone, otherwise BoneWeights2
// or BoneWeights4. Indices stay below kBoneCount.
std::vector<uint8_t> SomeInfluences(int bones, int count)
{
    std::vector<uint8_t> out;
    for (int v = 0; v < count; ++v)
    {
        if (bones == 1)
        {
            // Vertices 0 to 4 get bones 1, 4, 2, 0 and 3, so five vertices reach every bone.
            const int32_t index = (v * 3 + 1) % kBoneCount;
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(&index),
                       reinterpret_cast<const uint8_t*>(&index) + 4);
        }
        else if (bones == 2)
        {
            const BoneWeights2 w = {{0.25f, 0.75f}, {v % kBoneCount, (v + 2) % kBoneCount}};
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(&w),
                       reinterpret_cast<const uint8_t*>(&w) + sizeof(w));
        }
        else
        {
            const BoneWeights4 w = {{0.4f, 0.3f, 0.2f, 0.1f},
                                    {v % kBoneCount, (v + 1) % kBoneCount, (v + 3) % kBoneCount, (v + 4) % kBoneCount}};
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(&w),
                       reinterpret_cast<const uint8_t*>(&w) + sizeof(w));
        }
    }
    return out;
}

// The channels of a vertex and its size in floats: 3 for the position, 6 with a normal, 10 with a
// four-float tangent.
struct Layout
{
    bool normals, tangents;
    int floats;
};
const Layout kLayouts[] = {{false, false, 3}, {true, false, 6}, {true, true, 10}};

// Only pointers are stored, so the source, output, influences and poses must outlive every use of
// the record.
void MakeInfo(SkinMeshInfo& info, int bones, const Layout& layout, int count, const float* source, float* out,
              const std::vector<uint8_t>& influences, std::vector<Matrix4x4f>& poses)
{
    info.bonesPerVertex = bones;
    info.boneCount = kBoneCount;
    info.compactSkin = influences.data();
    info.inVertices = reinterpret_cast<const uint8_t*>(source);
    info.outVertices = reinterpret_cast<uint8_t*>(out);
    info.inStride = info.outStride = layout.floats * 4;
    info.normalOffset = 12;
    info.tangentOffset = 24;
    info.skinNormals = layout.normals;
    info.skinTangents = layout.tangents;
    info.vertexCount = count;
    info.cachedPose = poses.data();
}

TEST(SkinningKernels, AgreeWithThePortableLoopsAndWriteNothingPastTheLastVertex)
{
    std::vector<Matrix4x4f> poses = SomePoses();
    for (int bones : {1, 2, 4})
        for (const Layout& layout : kLayouts)
            for (int count : {1, 2, 7})
            {
                SCOPED_TRACE(testing::Message()
                             << bones << " bones, " << layout.floats << " floats, " << count << " vertices");
                // Exact-size heap blocks: the sanitizer sees any read past the source or influences.
                std::unique_ptr<float[]> source(new float[size_t(count) * layout.floats]);
                // Gives 13 different values from -3 to 3 in steps of 0.5; index 1 gives 7 * 0.5 -
                // 3 = 0.5.
                for (int i = 0; i < count * layout.floats; ++i)
                    source[i] = float((i * 7) % 13) * 0.5f - 3.0f;
                const std::vector<uint8_t> influences = SomeInfluences(bones, count);
                const size_t floats = size_t(count) * layout.floats;
                // Four extra floats follow the last vertex, enough to catch a 16-byte vector store
                // that runs past the end.
                std::vector<float> fast(floats + 4, 12345.0f), reference(floats + 4, 12345.0f);
                SkinMeshInfo info;
                MakeInfo(info, bones, layout, count, source.get(), fast.data(), influences, poses);
                // False would mean that no kernel took the input, which would leave nothing to
                // compare.
                ASSERT_TRUE(SkinMeshOptimizedMobile(info));
                // Only the destination changes, so both paths run on the same input.
                info.outVertices = reinterpret_cast<uint8_t*>(reference.data());
                SkinMeshCPU(info);
                // The tolerance grows with the value: 1e-5 near zero, 1e-4 for a reference of 9.
                for (size_t i = 0; i < floats; ++i)
                    ASSERT_NEAR(fast[i], reference[i], 1e-5f * (1.0f + std::fabs(reference[i]))) << "float " << i;
                for (size_t i = floats; i < floats + 4; ++i)
                {
                    EXPECT_EQ(12345.0f, fast[i]);
                    EXPECT_EQ(12345.0f, reference[i]);
                }
            }
}

TEST(SkinningKernels, UseTheWeightsAsStoredAndKeepTheTangentSign)
{
    std::vector<Matrix4x4f> poses = SomePoses();
    // Position, normal, then a tangent whose fourth float, the sign, is -1 and has to arrive
    // unchanged at out[9].
    const float vertex[10] = {1, 2, 3, 0, 1, 0, 1, 0, 0, -1};
    float out[10];
    // (1, 0, 0, 0) applies exactly bone 2; the zero-weight bones are still valid indices.
    const BoneWeights4 only = {{1, 0, 0, 0}, {2, 0, 4, 1}};
    // The second and third arguments are the start and end of the source, here one vertex of ten
    // floats.
    s_SkinVertices4Bones_Tangents_NEON(poses.data(), vertex, vertex + 10, &only, out);
    const Vector3f p = poses[2].MultiplyPoint3(Vector3f(1, 2, 3));
    EXPECT_FLOAT_EQ(p.x, out[0]);
    EXPECT_FLOAT_EQ(p.y, out[1]);
    EXPECT_FLOAT_EQ(p.z, out[2]);
    EXPECT_EQ(-1.0f, out[9]);
    // Weights summing to 0.5 halve the blended matrix, translation included.
    Matrix4x4f translate;
    translate.SetTranslate(Vector3f(4, 6, 8));
    // With equal matrices only the sum of the weights matters: 0.5 * (4, 6, 8) is (2, 3, 4), where
    // normalised weights would give (4, 6, 8).
    const Matrix4x4f bones[2] = {translate, translate};
    const BoneWeights2 half = {{0.25f, 0.25f}, {0, 1}};
    const float origin[3] = {0, 0, 0};
    s_SkinVertices2Bones_NoNormals_NEON(bones, origin, origin + 3, &half, out);
    EXPECT_FLOAT_EQ(2.0f, out[0]);
    EXPECT_FLOAT_EQ(3.0f, out[1]);
    EXPECT_FLOAT_EQ(4.0f, out[2]);
}

TEST(SkinningKernels, DispatchDeclinesTangentsWithoutNormals)
{
    std::vector<Matrix4x4f> poses = SomePoses();
    const float source[10] = {};
    float out[10];
    const std::vector<uint8_t> influences = SomeInfluences(1, 1);
    SkinMeshInfo info;
    MakeInfo(info, 1, kLayouts[2], 1, source, out, influences, poses);
    // The layout has both channels; clearing this flag alone leaves tangents without normals,
    // which the dispatch has to answer with false.
    info.skinNormals = false;
    EXPECT_FALSE(SkinMeshOptimizedMobile(info));
}
} // namespace skinning_kernel_tests
