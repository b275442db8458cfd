/*
 * Checks the limits and index arithmetic behind dynamic batching, static batching and instanced
 * drawing by calling the rule functions directly, with no device created. The dynamic batching
 * limits run against small meshes from one helper, which varies the vertex count and the texture
 * coordinate format. The remaining tests pass plain arrays of indices, sub-meshes or draw keys and
 * compare the rewritten indices, ranges or calls with values worked out by hand. No test leaves
 * state for another.
 */
#include "Runtime/GfxDevice/DynamicBatching.h"

#include "Runtime/GfxDevice/InstancingRules.h"
#include "Runtime/GfxDevice/SharedMeshData.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A mesh of float positions (and texture coordinates of the given bytes) with 16-bit indices.
struct TestMesh
{
    // Created with one reference, which the destructor releases.
    SharedMeshData& data = *ORRERY_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);

    // A copy would hold the same data and release that one reference a second time.
    TestMesh(const TestMesh&) = delete;
    ~TestMesh() { data.Release(); }
    explicit TestMesh(uint32_t vertexCount, VertexFormatAndDimension uv = {kVertexFormatFloat, 2})
    {
        VertexChannelsLayout channels{};
        channels.channels[kShaderChannelVertex] = {kVertexFormatFloat, 3};
        channels.channels[kShaderChannelTexCoord0] = uv;
        VertexStreamsLayout streams{};
        // Both channels are interleaved in stream 0; the streams left at zero hold nothing.
        streams.channelMasks[0] = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);
        data.m_VertexData.Resize(vertexCount, streams.channelMasks[0], 0, streams, channels);
        data.m_IndexBuffer.resize_initialized(6);
    }
};

TEST(DynamicBatchingRules, MeshesAreBatchedOnlyUnderTheVertexAndAttributeLimits)
{
    struct Case
    {
        // The attribute count is vertices times the bits set in the mask passed, not the channels
        // the mesh stores: the mesh has two, yet 300 x 4 is refused. The last case is 10 x 8 = 80.
        uint32_t vertices;
        ShaderChannelMask channels;
        bool batched;
    } cases[] = {
        {301, 0x1, false}, // too many vertices whatever the channels
        {300, 0xF, false}, // 4 channels: 1200 attributes
        {300, 0x7, true},  // 3 channels: 900
        {10, 0xFF, true},
    };
    for (const Case& c : cases)
    {
        TestMesh mesh(c.vertices);
        EXPECT_EQ(c.batched, CanUseDynamicBatching(mesh.data, c.channels, int(c.vertices), 0))
            << c.vertices << " vertices, channels " << c.channels;
    }
    // Ten vertices are far below both limits, so each refusal from here on comes from the one
    // property that was changed.
    TestMesh mesh(10);
    EXPECT_FALSE(CanUseDynamicBatching(mesh.data, 0x1, 10, 4)); // a base vertex
    mesh.data.m_IndexFormat = kMeshIndexFormat32;
    EXPECT_FALSE(CanUseDynamicBatching(mesh.data, 0x1, 10, 0));
    // Three 16-bit floats take 6 bytes. The mesh is refused for this format although the mask
    // passed names a single channel.
    TestMesh sixByteUVs(10, {kVertexFormatFloat16, 3});
    EXPECT_FALSE(CanUseDynamicBatching(sixByteUVs.data, 0x1, 10, 0));
    TestMesh noIndices(10);
    noIndices.data.m_IndexBuffer.clear();
    EXPECT_FALSE(CanUseDynamicBatching(noIndices.data, 0x1, 10, 0));
}

TEST(DynamicBatchingRules, QuadsBecomeTrianglesAndCountAsThem)
{
    // Two whole quads and one index over. Quad a, b, c, d becomes a, b, c and a, c, d, so 8
    // indices give 12.
    const uint16_t quads[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    uint16_t triangles[18] = {};
    EXPECT_EQ(12, ConvertQuadIndicesToTriangles(quads, 8, triangles));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}),
              std::vector<uint16_t>(triangles, triangles + 12));
    // A partial quad at the end is left out, not read past.
    EXPECT_EQ(12, ConvertQuadIndicesToTriangles(quads, 9, triangles));
    EXPECT_EQ(12, GetBatchIndexCount(kPrimitiveQuads, 9));
    // Takes the count after conversion: 12 / 3 = 4 triangles. A strip of n indices has n - 2
    // triangles, a line strip n - 1 lines.
    EXPECT_EQ(4u, GetBatchPrimitiveCount(kPrimitiveQuads, 12));
    EXPECT_EQ(4u, GetBatchPrimitiveCount(kPrimitiveTriangleStrip, 6));
    EXPECT_EQ(3u, GetBatchPrimitiveCount(kPrimitiveLines, 6));
    EXPECT_EQ(5u, GetBatchPrimitiveCount(kPrimitiveLineStrip, 6));
    EXPECT_EQ(6u, GetBatchPrimitiveCount(kPrimitivePoints, 6));
}

TEST(DynamicBatchingRules, StripsAreJoinedAndKeepTheirWinding)
{
    const uint16_t first[4] = {0, 1, 2, 3};
    const uint16_t second[3] = {5, 6, 7};
    uint16_t out[16] = {};
    int written = TransformIndices(out, first, 0, 4, 0, 0, true);
    ASSERT_EQ(4, written);
    // The second strip's vertices start at 4 in the batch; its own start at 5.
    written += TransformIndices(out + written, second, 0, 3, 5, 4, true);
    // The join repeats the last index (3) and the next strip's first (4), which adds only
    // degenerate triangles. The second strip then starts at position 6, an even one, so its
    // winding holds; its odd length is padded with another 6, leaving an even total of 10 for
    // whatever follows.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 3, 4, 4, 5, 6, 6}), std::vector<uint16_t>(out, out + written));
    // Triangle lists are only rebased, from the byte offset given.
    const uint16_t list[4] = {9, 10, 11, 12};
    // Byte offset 2 skips the first 16-bit index, 9; the others become index - 10 + 100.
    EXPECT_EQ(3, TransformIndices(out, list, 2, 3, 10, 100, false));
    EXPECT_EQ((std::vector<uint16_t>{100, 101, 102}), std::vector<uint16_t>(out, out + 3));
    EXPECT_EQ(0, TransformIndices(out, nullptr, 0, 3, 0, 0, false));
}

TEST(DynamicBatchingRules, ColdChannelsBetweenTheFirstAndLastAreAdded)
{
    // 0x25 has bits 0, 2 and 5 and gains bits 3 and 4. Bit 1 lies inside the span too but stays
    // out.
    EXPECT_EQ(0x3Du, GetBatchingChannels(0x25u)); // colour and texture coordinate 2: 0 and 1 join
    EXPECT_EQ(0x3u, GetBatchingChannels(0x3u));
}

TEST(StaticBatchRules, ContiguousTriangleListsMergeIntoOneRange)
{
    SubMesh subMeshes[3];
    subMeshes[0].firstByte = 0;
    subMeshes[0].indexCount = 6;
    subMeshes[0].firstVertex = 0;
    subMeshes[0].vertexCount = 4;
    // Six 16-bit indices from byte 0 end at byte 12, exactly where this sub-mesh starts, so the
    // two can merge.
    subMeshes[1].firstByte = 12;
    subMeshes[1].indexCount = 3;
    subMeshes[1].firstVertex = 4;
    subMeshes[1].vertexCount = 3;
    subMeshes[2].topology = kPrimitiveQuads;
    subMeshes[2].firstByte = 100;
    subMeshes[2].indexCount = 4;
    subMeshes[2].convertedFirstByte = 200;
    subMeshes[2].convertedIndexCount = 6;
    const BatchInstanceData instances[] = {{0, 0}, {1, 1}, {2, 2}, {3, 7}};
    std::vector<DrawBuffersRange> ranges;
    BuildStaticBatchRanges(subMeshes, 3, instances, 4, false, ranges);
    // The merged range has 6 + 3 indices and 4 + 3 vertices. The last two instances draw the same
    // converted indices, but the repeat does not start where the first ends (200 + 12), so they
    // stay two ranges.
    ASSERT_EQ(3u, ranges.size());
    EXPECT_EQ(9u, ranges[0].indexCount);
    EXPECT_EQ(0u, ranges[0].firstVertex);
    EXPECT_EQ(7u, ranges[0].vertexCount);
    // Quads draw through their triangle-list copy; an out-of-range sub-mesh takes the last.
    EXPECT_EQ(kPrimitiveTriangles, ranges[1].topology);
    EXPECT_EQ(200u, ranges[1].firstIndexByte);
    EXPECT_EQ(6u, ranges[2].indexCount);
}

TEST(InstancingRules, FillsHoldAtMostTheLimitAndEachStartsAtBaseInstanceZero)
{
    std::vector<InstancedDrawKey> keys(500, InstancedDrawKey{7, 0});
    std::vector<InstancedDrawCall> calls;
    SplitInstancedDrawCalls(keys.data(), 500, 250, calls);
    ASSERT_EQ(2u, calls.size());
    for (const InstancedDrawCall& call : calls)
    {
        EXPECT_EQ(250, call.instanceCount);
        EXPECT_EQ(0, call.baseInstance);
    }
    EXPECT_TRUE(calls[0].newMesh);
    EXPECT_FALSE(calls[1].newMesh);
    // Another mesh inside a fill draws from the same fill at its base.
    keys[100].geometryKey = 8;
    // The output list is replaced, not appended to: four calls, not six. They cover keys 0-99,
    // 100, 101-249 and 250-499, and the last opens a new fill, so its base is 0 again.
    SplitInstancedDrawCalls(keys.data(), 500, 250, calls);
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ(100, calls[1].baseInstance);
    EXPECT_EQ(1, calls[1].instanceCount);
    EXPECT_EQ(101, calls[2].baseInstance);
    EXPECT_EQ(0, calls[3].baseInstance);
    EXPECT_EQ(100.5f, InstancingBaseInstanceValue(100));
}

TEST(InstancingRules, BufferSizesAndLimits)
{
    // The flag rounds 33 up to a power of two, but no higher than the limit given: 64 under 500,
    // and 40 under 40.
    EXPECT_EQ(64u, InstancingBoundCount(33, 500, true));
    EXPECT_EQ(40u, InstancingBoundCount(33, 40, true));
    EXPECT_EQ(33u, InstancingBoundCount(33, 500, false));
    EXPECT_EQ(2048u, InstancingBufferSize(3, 64, 0, 64, false));
    EXPECT_EQ(192u, InstancingBufferSize(3, 64, 0, 64, true));
    EXPECT_EQ(1024, InstancingMaxInstances(65536, 0, 64));
    EXPECT_EQ(-1, InstancingMaxInstances(65536, 0, 0)); // no division by 0
    // Fades snap down to sixteenths: 0.7 x 16 = 11.2 gives 11/16. Full fade stops at 15/16, and a
    // negative fade loses its sign.
    EXPECT_EQ(0.6875f, InstancingLODFade(0.7f));
    EXPECT_EQ(0.25f, InstancingLODFade(-0.25f));
    EXPECT_EQ(0.9375f, InstancingLODFade(1.0f));
    EXPECT_EQ(0x3C00u, InstancingHalf(1.0f));
    EXPECT_EQ(0x7C00u, InstancingHalf(1e6f)); // out of range: infinity, not a wrapped exponent
}
} // namespace
