// Dynamic geometry on the Metal device (the generic dynamic VBO over the
// device's buffers): each chunk draws its own bytes, quads as indexed triangles.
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

    const float triangle[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    DynamicVBOChunkHandle first;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, 0, kPrimitiveTriangles, &first));
    std::memcpy(first.vbPtr, triangle, sizeof(triangle));
    vbo.ReleaseChunk(first, 3, 0);
    vbo.DrawChunk(first, 1, 1, decl, nullptr, 0);

    DynamicVBOChunkHandle quad;
    ASSERT_TRUE(vbo.GetChunk(12, 4, 0, 0, kPrimitiveQuads, &quad));
    const float corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    std::memcpy(quad.vbPtr, corners, sizeof(corners));
    vbo.ReleaseChunk(quad, 4, 0);
    vbo.DrawChunk(quad, 1, 1, decl, nullptr, 0);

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
    std::memcpy(written, static_cast<const uint8_t*>(a.buffer->contents()) + a.offset, sizeof(written));
    EXPECT_EQ(0, std::memcmp(written, triangle, sizeof(triangle)));
    float quadWritten[12] = {};
    std::memcpy(quadWritten, static_cast<const uint8_t*>(b.buffer->contents()) + b.offset, sizeof(quadWritten));
    EXPECT_EQ(0, std::memcmp(quadWritten, corners, sizeof(corners)));
    EXPECT_EQ(indexed[0].indexCount, 6u);
    EXPECT_EQ(indexed[0].indexType, MTLIndexTypeUInt16);
    ASSERT_TRUE(indexed[0].indexBuffer.buffer);
    uint16_t indices[6] = {};
    std::memcpy(indices,
                static_cast<const uint8_t*>(indexed[0].indexBuffer.buffer->contents()) + indexed[0].indexBuffer.offset,
                sizeof(indices));
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}
} // namespace metal_test
