/*
 * Tests how blend shapes are weighted, validated and queried, and how a whole CPU deformation
 * combines them with bones. Fixture builds channels whose frames move one vertex of a small zeroed
 * mesh, so an expected result can be read from a few floats. Its Apply points a SkinMeshInfo at
 * the fixture's own arrays and runs ApplyBlendShapes; other tests fill the record by hand to reach
 * the batched query and DeformSkinnedMeshJob.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Skinning/BlendShapes.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinMeshInfo.h"

#include <vector>

namespace blend_shape_tests
{
// Three vertices of position and normal; each frame moves vertex 1 by its delta.
struct Fixture
{
    BlendShapeData data;
    // Three vertices of 6 floats. The source is all zeros, so the output is the blended offset
    // itself.
    std::vector<float> source = std::vector<float>(18, 0.0f);
    std::vector<float> out = std::vector<float>(18, 0.0f);
    // A member because info keeps a pointer to its data after Apply returns.
    std::vector<float> weights;
    SkinMeshInfo info;

    // Adds one frame per full weight, so deltas needs at least as many entries and any surplus is
    // ignored. Shapes and full weights grow in step, and a frame is found at the same index in
    // both.
    void AddChannel(std::vector<float> fullWeights, std::vector<float> deltas)
    {
        BlendShapeChannel channel;
        // Taken before the loop appends, so it is the index of this channel's first frame.
        channel.frameIndex = int32_t(data.shapes.size());
        channel.frameCount = int32_t(fullWeights.size());
        for (size_t k = 0; k < fullWeights.size(); ++k)
        {
            BlendShape frame;
            frame.firstVertex = uint32_t(data.vertices.size());
            frame.vertexCount = 1;
            frame.hasNormals = true;
            BlendShapeVertex v;
            v.index = 1;
            v.vertex = Vector3f(deltas[k], 0, 0);
            // The normal gets the same amount as the position but along y, which lets Apply check
            // the two against each other.
            v.normal = Vector3f(0, deltas[k], 0);
            data.vertices.push_back(v);
            data.shapes.push_back(frame);
            data.fullWeights.push_back(fullWeights[k]);
        }
        data.channels.push_back(channel);
    }

    // The x offset of vertex 1 after applying the weights.
    float Apply(std::vector<float> w)
    {
        weights = w;
        info.inVertices = reinterpret_cast<const uint8_t*>(source.data());
        info.inStride = info.outStride = 24;
        info.normalOffset = 12;
        info.skinNormals = true;
        info.vertexCount = 3;
        info.blendshapes = &data;
        info.blendshapeWeights = weights.data();
        // Counts the weights passed in, not the channels, so a test can pass more weights than
        // there are channels.
        info.blendshapeCount = int32_t(weights.size());
        ApplyBlendShapes(info, reinterpret_cast<uint8_t*>(out.data()));
        // Vertex 1 starts at float 6, its position x; its normal starts at 9, so the normal's y is
        // float 10.
        EXPECT_EQ(out[7 + 3], out[6]) << "the normal follows the position";
        return out[6];
    }
};

TEST(BlendShapes, FramesAreChosenAndInterpolatedByFullWeight)
{
    // A weight of 25 is below the first frame at 50 and scales it: 25 / 50 * 10 = 5. A weight of
    // 75 lies halfway between 50 and 100 and gives 20, while 120 stays at the last frame's 30. A
    // weight of 0.0001 counts as off. Equal full weights must give the later frame, not a division
    // by zero.
    struct Case
    {
        std::vector<float> fullWeights;
        float weight;
        float expected;
    };
    // One frame (delta 10) of full weight 100; frames (10, 30) at 50 and 100; equal full weights.
    const Case cases[] = {
        {{100}, 50, 5},       {{100}, 150, 10},   {{100}, 0.0001f, 0}, {{50, 100}, 75, 0.5f * 10 + 0.5f * 30},
        {{50, 100}, 120, 30}, {{50, 100}, 25, 5}, {{50, 50}, 50, 30},  {{50, 100}, 100, 30},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fullWeights.size() << " frames, weight " << c.weight);
        Fixture f;
        // With a single full weight just the delta 10 is used.
        f.AddChannel(c.fullWeights, {10, 30});
        EXPECT_FLOAT_EQ(c.expected, f.Apply({c.weight}));
    }
}

TEST(BlendShapes, RecordsReachingOutsideTheirArraysAreSkipped)
{
    Fixture f;
    f.AddChannel({100}, {10});   // channel 0: valid
    f.AddChannel({100}, {1000}); // channel 1: its vertex index is past the vertex count
    // Three vertices make 2 the highest valid index, so 3 is the first one past the end.
    f.data.vertices[1].index = 3;
    f.AddChannel({100}, {1000}); // channel 2: its frame's vertices run past the array
    // The array holds three vertices, and 2 + 5 reaches past it although the start is valid.
    f.data.shapes[2].firstVertex = 2;
    f.data.shapes[2].vertexCount = 5;
    BlendShapeChannel past; // channel 3: frames past the frame array
    // Three frames exist, so frame 2 is valid but 2 + 4 runs past the end.
    past.frameIndex = 2;
    past.frameCount = 4;
    f.data.channels.push_back(past);
    BlendShapeChannel negative;
    negative.frameIndex = -1;
    negative.frameCount = 1;
    f.data.channels.push_back(negative);
    // Five weights but a sixth count: the count is cut at the channels.
    EXPECT_FLOAT_EQ(10.0f, f.Apply({100, 100, 100, 100, 100, 100}));
    // Floats 6 and 10 are the offsets from channel 0; a nonzero value elsewhere would mean a bad
    // record was applied.
    for (int i = 0; i < 18; ++i)
    {
        if (i != 6 && i != 10)
        {
            EXPECT_EQ(0.0f, f.out[i]) << i;
        }
    }
}

TEST(BlendShapes, ActiveCountAndChannelQueries)
{
    const float weights[] = {0.5f, 0, 0};
    // The result is one past the last active channel, not how many are active.
    EXPECT_EQ(1, CalculateActiveBlendShapeCount(weights, 3, 3));
    const float later[] = {0, 0.0001f, 0.2f, 7};
    // Index 2 is the last active one, giving 3 although index 0 is zero; the 7 lies beyond the
    // three channels.
    EXPECT_EQ(3, CalculateActiveBlendShapeCount(later, 4, 3));
    // Just the first two weights are looked at, and 0.0001 is too small to count.
    EXPECT_EQ(0, CalculateActiveBlendShapeCount(later, 2, 3));

    BlendShapeData data;
    BlendShapeChannel frown, smile;
    frown.name = "Frown";
    frown.nameHash = 11;
    smile.name = "Smile";
    smile.nameHash = 22;
    data.channels = {frown, smile};
    EXPECT_EQ("Smile", GetChannelName(data, 1));
    // An index out of range gives an empty name, and an unknown hash gives -1.
    EXPECT_EQ("", GetChannelName(data, -1));
    EXPECT_EQ("", GetChannelName(data, 2));
    EXPECT_EQ(1, GetChannelIndex(data, 22));
    EXPECT_EQ(-1, GetChannelIndex(data, 33));
    ClearBlendShapes(data);
    EXPECT_TRUE(data.channels.empty());
}

TEST(BlendShapes, BatchedQueryAddsTheFrameVerticesItFinds)
{
    Fixture f;
    f.AddChannel({50, 100}, {10, 30});
    f.weights = {75};
    f.info.skinNormals = true;
    f.info.vertexCount = 3;
    f.info.blendshapes = &f.data;
    f.info.blendshapeWeights = f.weights.data();
    f.info.blendshapeCount = 1;
    // Vertex 1 is asked for twice, so lanes 1 and 3 must both get its offset: halfway between 10
    // and 30, so 20.
    const uint32_t indices[4] = {0, 1, 2, 1};
    math::floatNx3 positions = {}, normals = {};
    ApplyBlendShapesToVertices(f.info, indices, positions, normals);
    EXPECT_FLOAT_EQ(0, positions.x[0]);
    EXPECT_FLOAT_EQ(20, positions.x[1]);
    EXPECT_FLOAT_EQ(20, positions.x[3]);
    EXPECT_FLOAT_EQ(20, normals.y[3]);
    EXPECT_FLOAT_EQ(0, normals.y[2]);
}

TEST(SkinMeshInfo, DeformsBlendShapesThenBonesInOneAlignedBlock)
{
    SkinMeshInfo* info = SkinMeshInfo::Allocate(3, 1);
    // The pose must start on a 64-byte boundary inside the record's allocation.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(info->cachedPose) % 64);
    ASSERT_NE(nullptr, info->blendshapeWeights);
    Fixture f;
    f.AddChannel({100}, {10});
    // Bone b moves by b + 1 along z and vertex v uses bone v, so z tells which bone was applied
    // and x shows the blend shape.
    for (int b = 0; b < 3; ++b)
        info->cachedPose[b].SetTranslate(Vector3f(0, 0, float(b + 1)));
    const int32_t bones[3] = {0, 1, 2};
    info->bonesPerVertex = 1;
    info->compactSkin = bones;
    info->boneCount = 3;
    info->inVertices = reinterpret_cast<const uint8_t*>(f.source.data());
    info->outVertices = reinterpret_cast<uint8_t*>(f.out.data());
    info->inStride = info->outStride = 24;
    info->normalOffset = 12;
    info->skinNormals = true;
    info->vertexCount = 3;
    info->blendshapes = &f.data;
    info->blendshapeWeights[0] = 100;
    info->blendshapeCount = 1;
    // info must not be used after this call.
    DeformSkinnedMeshJob(info); // releases the record
    EXPECT_FLOAT_EQ(1, f.out[2]);
    EXPECT_FLOAT_EQ(10, f.out[6]);
    EXPECT_FLOAT_EQ(2, f.out[8]);
    EXPECT_FLOAT_EQ(3, f.out[14]);
    // The normal keeps the shape's offset and takes nothing from the bone, since translation does
    // not apply to directions.
    EXPECT_FLOAT_EQ(10, f.out[10]);

    // Neither bones nor blend shapes, no pose: a plain copy.
    SkinMeshInfo copy;
    const float source[3] = {1, 2, 3};
    float out[3] = {};
    copy.inVertices = reinterpret_cast<const uint8_t*>(source);
    copy.outVertices = reinterpret_cast<uint8_t*>(out);
    copy.inStride = copy.outStride = 12;
    copy.vertexCount = 1;
    DeformSkinnedMesh(copy);
    EXPECT_EQ(3.0f, out[2]);
}
} // namespace blend_shape_tests
