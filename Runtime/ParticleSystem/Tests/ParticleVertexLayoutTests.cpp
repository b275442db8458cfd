// The particle vertex layout: built-in and custom lists, strides, channels and the hash.
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleVertexLayout.h"
#include "Runtime/ParticleSystem/Tests/CustomStreamInput.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace particle_vertex_layout_tests
{
TEST(ParticleVertexLayout, DefaultBillboardLayout)
{
    ParticleVertexLayout layout;
    ComputeParticleVertexLayout(ParticleVertexLayoutInput(), layout);
    // The value 45 closes the list, and the byte after it is checked as well, so nothing may be
    // written past the end mark.
    const uint8_t expected[] = {0, 1, 3, 4, 45, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], layout.activeVertexStreams[i]) << i;
    // 12 + 12 + 4 + 8 bytes for streams 0, 1, 3 and 4.
    EXPECT_EQ(36u, layout.vertexStride);
    // A fixed literal, so a change in how the hash is computed fails here even when streams and
    // stride stay the same.
    EXPECT_EQ(0x9DBE552Au, layout.vertexLayoutHash);
    EXPECT_EQ(2, layout.channels[3].dimension);
    EXPECT_TRUE(layout.channels[2].bytes);
}

TEST(ParticleVertexLayout, CustomListsPackIntoTexCoordChannels)
{
    struct Case
    {
        ParticleVertexLayoutInput input;
        uint32_t stride;
        // Floats expected in the first two texture coordinate channels. They also explain the
        // strides: 12 + 4 + (4 + 2) x 4 = 40 and 12 + (4 + 1) x 4 = 32.
        uint8_t tc0, tc1;
    } cases[] = {{CustomStreamInput({0, 3, 12, 13, 14}), 40, 4, 2}, {CustomStreamInput({0, 26, 8}), 32, 4, 1}};
    for (const Case& c : cases)
    {
        ParticleVertexLayout layout;
        ComputeParticleVertexLayout(c.input, layout);
        EXPECT_EQ(c.stride, layout.vertexStride);
        EXPECT_EQ(c.tc0, layout.channels[3].dimension);
        EXPECT_EQ(c.tc1, layout.channels[4].dimension);
    }
    ParticleVertexLayout noise;
    ComputeParticleVertexLayout(CustomStreamInput({39}), noise);
    EXPECT_TRUE(noise.streamsUseNoiseSum);
    EXPECT_FALSE(noise.streamsUseNoiseImpulse);
}

TEST(ParticleVertexLayout, MeshListsFollowTheMeshChannels)
{
    ParticleVertexLayoutInput input;
    input.meshMode = true;
    input.meshLastTexCoord = 0;
    ParticleVertexLayout layout;
    ComputeParticleVertexLayout(input, layout);
    EXPECT_EQ(12u + 4u + 8u, layout.vertexStride); // u = 1: no extra 8 bytes
    input.meshLastTexCoord = 2;
    input.meshHasNormals = input.meshHasTangents = true;
    // Fills the same layout again, so the earlier, shorter result has to be overwritten.
    ComputeParticleVertexLayout(input, layout);
    const uint8_t expected[] = {0, 1, 3, 4, 5, 6, 2, 45};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], layout.activeVertexStreams[i]) << i;
    EXPECT_EQ(4, layout.channels[4].dimension); // set 1 is the wide one
}

TEST(ParticleVertexLayout, BadKindsAreLeftOutAndRepeatedSetsCountOnce)
{
    ParticleVertexLayout layout;
    // 47 adds neither a stream nor bytes. The five copies of 4 and the single 5 take 8 bytes each,
    // yet count as two distinct sets.
    ComputeParticleVertexLayout(CustomStreamInput({0, 47, 4, 4, 4, 4, 4, 5}), layout);
    EXPECT_EQ(2u, layout.uvStreamCount);
    EXPECT_EQ(12u + 6u * 8u, layout.vertexStride);
    // A stored list longer than 45 is read as its first 45.
    ParticleVertexLayoutInput longList;
    longList.useCustomVertexStreams = true;
    for (int i = 0; i < kParticleVertexStreamBytes; ++i)
        longList.customVertexStreams[i] = 21;
    ComputeParticleVertexLayout(longList, layout);
    // The end mark follows directly after the 45 streams that were kept; each copy of 21 packs
    // into 4 bytes, 180 in total.
    EXPECT_EQ(kParticleVertexStreamEnd, layout.activeVertexStreams[45]);
    EXPECT_EQ(45u * 4u, layout.packedStreamBytes);
}
} // namespace particle_vertex_layout_tests
