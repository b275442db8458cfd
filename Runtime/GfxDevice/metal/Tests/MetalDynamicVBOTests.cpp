// Dynamic geometry on the Metal device (chunks in the device's scratch
// buffer): each chunk draws its own bytes, quads as indexed triangles.
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceFixture.h"

#include <cstring>

namespace metal_test
{
TEST_F(MetalDeviceTest, DynamicChunksDrawTheirOwnBytesAndQuadsDrawAsIndexedTriangles)
{
    GfxDeviceMetal& device = CreateDevice();
    SetTarget(Color(4, 4), Depth(4, 4));
    BindPrograms();
    DynamicVBO& vbo = device.GetDynamicVBO();
    VertexDeclaration* decl = PositionDecl();
    MTLStandIn::ClearCallLog();

    // Nine different values, so bytes from the wrong place or another chunk would fail the
    // comparison.
    const float triangle[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    DynamicVBOChunkHandle first;
    // The order of use is get, write through the pointers, release with the counts really written,
    // then draw. No indices are asked for here.
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, 0, kPrimitiveTriangles, &first));
    std::memcpy(first.vbPtr, triangle, sizeof(triangle));
    vbo.ReleaseChunk(first, 3, 0);
    vbo.DrawChunk(first, 1, 1, decl, nullptr, 0);

    DynamicVBOChunkHandle quad;
    // Four vertices and no indices are requested; the device has to supply the indices for quads
    // itself.
    ASSERT_TRUE(vbo.GetChunk(12, 4, 0, 0, kPrimitiveQuads, &quad));
    const float corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    std::memcpy(quad.vbPtr, corners, sizeof(corners));
    vbo.ReleaseChunk(quad, 4, 0);
    vbo.DrawChunk(quad, 1, 1, decl, nullptr, 0);

    // The kinds tell the chunks apart: the triangle is the plain draw and the quad the indexed
    // one.
    const std::vector<MTLCall> draws = Calls(MTLCall::kDraw);
    const std::vector<MTLCall> indexed = Calls(MTLCall::kDrawIndexed);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(indexed.size(), 1u);
    EXPECT_EQ(draws[0].vertexCount, 3u);
    const MTLBufferBinding& a = draws[0].render.vertexBuffers[16];
    const MTLBufferBinding& b = indexed[0].render.vertexBuffers[16];
    ASSERT_TRUE(a.buffer);
    ASSERT_TRUE(b.buffer);
    float written[9] = {};
    // The data may begin past the binding offset, so the first vertex, at 12 bytes each, is added
    // to find it.
    std::memcpy(written, static_cast<const uint8_t*>(a.buffer->contents()) + a.offset + draws[0].vertexStart * 12,
                sizeof(written));
    EXPECT_EQ(0, std::memcmp(written, triangle, sizeof(triangle)));
    float quadWritten[12] = {};
    std::memcpy(quadWritten, static_cast<const uint8_t*>(b.buffer->contents()) + b.offset, sizeof(quadWritten));
    EXPECT_EQ(0, std::memcmp(quadWritten, corners, sizeof(corners)));
    // One quad is two triangles, so four corners give six indices.
    EXPECT_EQ(indexed[0].indexCount, 6u);
    EXPECT_EQ(indexed[0].indexType, MTLIndexTypeUInt16);
    ASSERT_TRUE(indexed[0].indexBuffer.buffer);
    uint16_t indices[6] = {};
    std::memcpy(indices,
                static_cast<const uint8_t*>(indexed[0].indexBuffer.buffer->contents()) + indexed[0].indexBuffer.offset,
                sizeof(indices));
    // Both triangles share the diagonal from corner 0 to corner 2 and keep the winding of the
    // corners.
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(MetalDeviceTest, DynamicChunksLieInTheScratchBufferAtWholeVerticesAndAreDroppedAtTheSwap)
{
    GfxDeviceMetal& device = CreateDevice();
    SetTarget(Color(4, 4), Depth(4, 4));
    BindPrograms();
    DynamicVBO& vbo = device.GetDynamicVBO();
    VertexDeclaration* decl = PositionDecl();
    MetalScratchBuffer& scratch = device.GetScratchBuffer();
    // Taken by value before the chunks, as the checks below compare differences and not totals.
    const GfxDeviceStats::UploadStats uploadsBefore = device.GetFrameStats().GetUpload();
    MTLStandIn::ClearCallLog();

    // 100 bytes of other data first: the chunk starts at the next whole vertex.
    MetalScratchBufferArea other;
    ASSERT_NE(scratch.Reserve(100, &other, 1), nullptr);
    // Rounds up to a multiple of the stride. With the other data at offset 0 this is (0 + 100 +
    // 11) / 12 * 12 = 108, eight bytes after its end.
    const uint32_t expectedOffset = (other.offset + 100 + 11) / 12 * 12;
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, 0, kPrimitiveTriangles, &chunk));
    EXPECT_NE(chunk.chunkId, 0xFFFFFFFFu);
    EXPECT_NE(chunk.frameIndex & 0x80000000u, 0u); // render-thread numbering whatever the thread
    // The chunk's pointer leads straight into the scratch buffer's memory, so the vertices are
    // written in place.
    EXPECT_EQ(static_cast<uint8_t*>(chunk.vbPtr), other.contents + expectedOffset);
    const float triangle[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::memcpy(chunk.vbPtr, triangle, sizeof(triangle));
    vbo.ReleaseChunk(chunk, 3, 0);
    vbo.DrawChunk(chunk, 1, 1, decl, nullptr, 0);

    // An indexed chunk: its vertices become the base vertex, its indices' place the index offset.
    DynamicVBOChunkHandle indexed;
    // The third and fourth arguments now ask for three indices of two bytes, so ibPtr can be
    // written as well.
    ASSERT_TRUE(vbo.GetChunk(12, 3, 2, 3, kPrimitiveTriangles, &indexed));
    std::memcpy(indexed.vbPtr, triangle, sizeof(triangle));
    const uint16_t order[3] = {2, 1, 0};
    std::memcpy(indexed.ibPtr, order, sizeof(order));
    vbo.ReleaseChunk(indexed, 3, 3);
    vbo.DrawChunk(indexed, 1, 1, decl, nullptr, 0);

    const std::vector<MTLCall> draws = Calls(MTLCall::kDraw);
    const std::vector<MTLCall> indexedDraws = Calls(MTLCall::kDrawIndexed);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(indexedDraws.size(), 1u);
    const MTLBufferBinding& plain = draws[0].render.vertexBuffers[16];
    EXPECT_EQ(plain.buffer.get(), other.buffer.get()); // the scratch buffer itself
    // The buffer is bound from its start and the chunk's place is given by the first vertex. That
    // works only because the chunk begins at a multiple of the stride.
    EXPECT_EQ(plain.offset, 0u);
    EXPECT_EQ(draws[0].vertexStart, expectedOffset / 12);
    // The plain number holds only if the reservation began at the start of the buffer: 108 / 12 =
    // 9.
    if (other.offset == 0)
    {
        EXPECT_EQ(draws[0].vertexStart, 9u);
    }
    EXPECT_EQ(draws[0].vertexCount, 3u);

    const MTLBufferBinding& base = indexedDraws[0].render.vertexBuffers[16];
    const uint8_t* contents = static_cast<const uint8_t*>(other.contents);
    EXPECT_EQ(base.buffer.get(), other.buffer.get());
    EXPECT_EQ(base.offset % 12, 0u);
    // For the indexed draw the binding offset itself points at the chunk's vertices, so index 0
    // means its first vertex.
    EXPECT_EQ(contents + base.offset, static_cast<uint8_t*>(indexed.vbPtr));
    EXPECT_EQ(indexedDraws[0].indexBuffer.buffer.get(), other.buffer.get());
    EXPECT_EQ(contents + indexedDraws[0].indexBuffer.offset, static_cast<uint8_t*>(indexed.ibPtr));
    // 16-bit indices must start at an even offset.
    EXPECT_EQ(indexedDraws[0].indexBuffer.offset % 2, 0u);
    EXPECT_EQ(indexedDraws[0].indexCount, 3u);
    // Two chunks wrote vertices but only the second wrote indices, hence 2 and 1.
    EXPECT_EQ(device.GetFrameStats().GetUpload().vertexUploads - uploadsBefore.vertexUploads, 2u);
    EXPECT_EQ(device.GetFrameStats().GetUpload().indexUploads - uploadsBefore.indexUploads, 1u);

    // After the swap the chunk is gone: drawing it again draws nothing.
    device.SwapDynamicVBOBuffers(chunk.frameIndex & 0x7FFFFFFFu);
    MTLStandIn::ClearCallLog();
    // The handle still carries its old pointers and ID, so the device must notice by itself that
    // the chunk has been dropped.
    vbo.DrawChunk(chunk, 1, 1, decl, nullptr, 0);
    EXPECT_TRUE(Calls(MTLCall::kDraw).empty());
    EXPECT_TRUE(Calls(MTLCall::kDrawIndexed).empty());
}
} // namespace metal_test
