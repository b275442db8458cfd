// Vertex welding: merged positions and skinning, compaction, index rewriting.
#include <gtest/gtest.h>

#include "Runtime/Geometry/WeldVertexArray.h"

#include <cmath>
#include <limits>
#include <vector>

namespace weld_vertex_tests
{
// Copies a brace-list of points into the engine's array type, since the weld changes its arguments
// in place and needs a fresh array for each case.
dynamic_array<Vector3f> Positions(const std::vector<Vector3f>& values)
{
    dynamic_array<Vector3f> out(kMemTempAlloc);
    for (const Vector3f& v : values)
        out.push_back(v);
    return out;
}

std::vector<uint32_t> ToVector(const dynamic_array<uint32_t>& values)
{
    return std::vector<uint32_t>(values.begin(), values.end());
}

// Two triangles share the diagonal a-c, so inputs 3 and 4 repeat 0 and 2, and d moves from slot 5
// to slot 3. The index list starts as 0..5, so after rewriting it equals the remap.
TEST(WeldVertexArrayTest, AQuadOfSixVerticesWeldsToFourInOrder)
{
    const Vector3f a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
    dynamic_array<Vector3f> positions = Positions({a, b, c, a, c, d});
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    for (uint32_t i = 0; i < 6; ++i)
        indices.push_back(i);
    dynamic_array<uint32_t> remap(kMemTempAlloc);
    EXPECT_TRUE(WeldVertexArray(positions, indices, remap));
    ASSERT_EQ(4u, positions.size());
    EXPECT_EQ(1.0f, positions[2].y);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3}), ToVector(indices));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3}), ToVector(remap));
}

TEST(WeldVertexArrayTest, UniqueEmptyAndNaNVerticesAreKept)
{
    dynamic_array<Vector3f> positions = Positions({{0, 0, 0}, {1, 2, 3}});
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.push_back(1);
    dynamic_array<uint32_t> remap(kMemTempAlloc);
    // False means nothing was merged, but the remap is still filled, here with the identity.
    EXPECT_FALSE(WeldVertexArray(positions, indices, remap));
    EXPECT_EQ(2u, positions.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), ToVector(remap));
    EXPECT_EQ(1u, indices[0]);

    dynamic_array<Vector3f> none(kMemTempAlloc);
    // The remap still holds two entries from the call above, so this also checks that an empty
    // input clears it.
    EXPECT_FALSE(WeldVertexArray(none, indices, remap));
    EXPECT_TRUE(remap.empty());

    // NaN compares unequal to itself, so even two bitwise identical vertices stay apart.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    dynamic_array<Vector3f> nans = Positions({{nan, 0, 0}, {nan, 0, 0}});
    EXPECT_FALSE(WeldVertexArray(nans, indices, remap));
    EXPECT_EQ(2u, nans.size());
}

TEST(WeldVertexArrayTest, SkinningDecidesBetweenVerticesAtOnePlace)
{
    // The weight tolerance is 1e-6: 0.5000005 is about 5e-7 from 0.5 and merges, while 0.50001 is
    // about 1e-5 away and does not. The last case has equal weights but bone 4 instead of 3, and
    // bones must match exactly.
    struct Case
    {
        float second;
        int32_t secondBone;
        bool merged;
    } const cases[] = {{0.5000005f, 3, true}, {0.50001f, 3, false}, {0.5f, 4, false}};
    for (const Case& c : cases)
    {
        dynamic_array<Vector3f> positions = Positions({{1, 1, 1}, {1, 1, 1}});
        dynamic_array<BoneWeights4> weights(kMemTempAlloc);
        weights.push_back(BoneWeights4{{0.5f, 0.5f, 0, 0}, {3, 1, 0, 0}});
        weights.push_back(BoneWeights4{{c.second, 0.5f, 0, 0}, {c.secondBone, 1, 0, 0}});
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        // The only index names the second vertex, so it becomes 0 after a merge and stays 1
        // otherwise.
        indices.push_back(1);
        dynamic_array<uint32_t> remap(kMemTempAlloc);
        EXPECT_EQ(c.merged, WeldVertexArray(positions, weights, indices, remap)) << c.second << " " << c.secondBone;
        EXPECT_EQ(c.merged ? 1u : 2u, positions.size());
        EXPECT_EQ(positions.size(), weights.size());
        EXPECT_EQ(c.merged ? 0u : 1u, indices[0]);
    }
}

TEST(WeldVertexArrayTest, MismatchedWeightsAndStrayIndicesAreReportedNotRead)
{
    dynamic_array<Vector3f> positions = Positions({{0, 0, 0}, {0, 0, 0}});
    dynamic_array<BoneWeights4> weights(kMemTempAlloc);
    // One weight entry for two positions is a mismatch; an empty array would instead mean no
    // skinning.
    weights.push_back(BoneWeights4{});
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.push_back(1);
    indices.push_back(7);
    dynamic_array<uint32_t> remap(kMemTempAlloc);
    EXPECT_FALSE(WeldVertexArray(positions, weights, indices, remap));
    EXPECT_EQ(2u, positions.size());

    // The rejected call changed neither array, so the same data now welds without weights. Index 1
    // follows the merge to 0, while 7 lies past the two input vertices and is kept.
    EXPECT_TRUE(WeldVertexArray(positions, indices, remap));
    EXPECT_EQ(0u, indices[0]);
    EXPECT_EQ(7u, indices[1]);
}
} // namespace weld_vertex_tests
