/*
 * Exercises the generic dynamic VBO against a null device that records the buffers created, the
 * ranges mapped and the draws issued. A chunk goes through GetChunk, a fill through the mapped
 * pointers, ReleaseChunk with the counts really used, and then DrawChunk; SwapBuffers ends the
 * frame and makes its handles stale. The tests read the recorded offsets, sizes and draw ranges to
 * see where chunks were placed and how quads became triangles. Native quad support is a global
 * capability flag, so the fixture saves it and puts it back around each test.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace dynamic_vbo_tests
{
// Keeps every mapped range and draw, and can refuse index buffers.
class ChunkDevice : public NullGfxDevice
{
public:
    using NullGfxDevice::DrawBuffers;

    // One mapped range. Indices() reads through the pointer after the chunk has been released, so
    // the memory must stay readable until the checks are done.
    struct Write
    {
        GfxBuffer* buffer;
        size_t offset;
        size_t size;
        void* pointer;
    };
    // One draw as the device received it. The ranges are copied because the caller's array need
    // not outlive the call; of the vertex streams the first alone is kept.
    struct Draw
    {
        GfxBuffer* indexBuffer;
        int indexStride;
        VertexStreamSource stream;
        int streamCount;
        std::vector<DrawBuffersRange> ranges;
    };

    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, GfxUpdateBufferFlags flags) override
    {
        // A refused buffer returns before it is recorded, so created lists just the requests that
        // were passed on to the null device.
        if (refuseIndexBuffers && desc.target == kGfxBufferTargetIndex)
            return nullptr;
        created.push_back(desc);
        return NullGfxDevice::CreateBuffer(desc, data, flags);
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        void* pointer = NullGfxDevice::BeginBufferWrite(buffer, offset, size);
        writes.push_back({buffer, offset, size, pointer});
        return pointer;
    }
    // Records the draw without passing it to the null device. streams[0] is read unconditionally,
    // so the caller must supply at least one stream.
    void DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*, ShaderChannelMask) override
    {
        draws.push_back({indexBuffer, indexStride, streams[0], streamCount,
                         std::vector<DrawBuffersRange>(ranges, ranges + rangeCount)});
    }
    // The 16-bit indices mapped for the given index buffer, as written.
    std::vector<uint16_t> Indices(GfxBuffer* buffer) const
    {
        // Returns the first range mapped for the buffer, which is enough where a test maps its
        // index buffer once. A buffer that was never mapped, or is not an index buffer, gives an
        // empty list.
        for (const Write& w : writes)
            if (w.buffer == buffer && w.buffer->GetDesc().target == kGfxBufferTargetIndex)
            {
                const uint16_t* p = static_cast<const uint16_t*>(w.pointer);
                return std::vector<uint16_t>(p, p + w.size / 2);
            }
        return {};
    }

    // Vertex buffers are still created when this is set, so GetChunk can succeed for a chunk
    // without indices and the failure comes later, when the triangles need index memory.
    bool refuseIndexBuffers = false;
    std::vector<GfxBufferDesc> created;
    std::vector<Write> writes;
    std::vector<Draw> draws;
};

class DynamicVBOTest : public ::testing::Test
{
protected:
    void SetUp() override { m_NativeQuads = GetGraphicsCaps().m_HasNativeQuad; }
    // TearDown also runs after a failed ASSERT has left the test early, so a changed flag does not
    // reach the next test.
    void TearDown() override { GetGraphicsCaps().m_HasNativeQuad = m_NativeQuads; }
    bool m_NativeQuads = false;
};

// Fills the mapped vertex memory with a fixed byte, as the tests never look at vertex contents.
// The chunk must be mapped, with room for at least the given bytes.
void WriteVertices(DynamicVBOChunkHandle& chunk, uint32_t bytes)
{
    std::memset(chunk.vbPtr, 0x5A, bytes);
}
} // namespace dynamic_vbo_tests
using namespace dynamic_vbo_tests;

// Each quad a, b, c, d is drawn as a, b, c and a, c, d, whether its corners come from the vertex
// order or from an index list.
TEST_F(DynamicVBOTest, QuadsOnADeviceWithoutThemDrawAsTwoTrianglesEach)
{
    GetGraphicsCaps().m_HasNativeQuad = false;
    struct Case
    {
        const char* name;
        uint32_t vertices;
        std::vector<uint16_t> quadIndices; // empty: drawn in vertex order
        std::vector<uint16_t> triangles;
    };
    const Case cases[] = {
        {"one quad", 4, {}, {0, 1, 2, 0, 2, 3}},
        {"six vertices: the last two are ignored", 6, {}, {0, 1, 2, 0, 2, 3}},
        {"two quads", 8, {}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"indexed quad", 8, {4, 5, 6, 7}, {4, 5, 6, 4, 6, 7}},
        {"indexed, a partial quad dropped", 8, {0, 1, 2, 3, 7, 6}, {0, 1, 2, 0, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChunkDevice device;
        GenericDynamicVBO vbo(device, kGfxBufferModeStreamOut, 1024, 256);
        DynamicVBOChunkHandle chunk;
        const uint32_t indexCount = uint32_t(c.quadIndices.size());
        ASSERT_TRUE(vbo.GetChunk(12, c.vertices, 2, indexCount, kPrimitiveQuads, &chunk));
        WriteVertices(chunk, 12 * c.vertices);
        if (indexCount != 0)
            std::memcpy(chunk.ibPtr, c.quadIndices.data(), 2 * indexCount);
        // No index memory is taken until the triangles are known.
        EXPECT_TRUE(device.created.size() == 1 && device.created[0].target == kGfxBufferTargetVertex);
        // The counts are final from here on, so the number of whole quads is known: 6 vertices
        // hold 6 / 4 = 1 quad, which needs 6 triangle indices.
        vbo.ReleaseChunk(chunk, c.vertices, indexCount);
        vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
        ASSERT_EQ(1u, device.draws.size());
        const ChunkDevice::Draw& draw = device.draws[0];
        ASSERT_NE(nullptr, draw.indexBuffer);
        EXPECT_EQ(2, draw.indexStride);
        ASSERT_EQ(1u, draw.ranges.size());
        EXPECT_EQ(kPrimitiveTriangles, draw.ranges[0].topology);
        EXPECT_EQ(uint32_t(c.triangles.size()), draw.ranges[0].indexCount);
        // For an indexed chunk the source values are carried over, not their positions in the
        // list: 4, 5, 6, 7 becomes 4, 5, 6, 4, 6, 7.
        EXPECT_EQ(c.triangles, device.Indices(draw.indexBuffer));
    }
}

TEST_F(DynamicVBOTest, QuadChunksThatCannotBeTranslatedFailOrDrawNothing)
{
    GetGraphicsCaps().m_HasNativeQuad = false;
    {
        SCOPED_TRACE("32-bit quad indices");
        ChunkDevice device;
        GenericDynamicVBO vbo(device, kGfxBufferModeStreamOut, 1024, 256);
        DynamicVBOChunkHandle chunk;
        // An index stride of 4 is refused before anything is handed out. Both pointers are null,
        // and drawing the failed handle must still be harmless.
        EXPECT_FALSE(vbo.GetChunk(12, 4, 4, 4, kPrimitiveQuads, &chunk));
        EXPECT_EQ(nullptr, chunk.vbPtr);
        EXPECT_EQ(nullptr, chunk.ibPtr);
        vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
        EXPECT_TRUE(device.draws.empty());
    }
    {
        SCOPED_TRACE("no index memory for the triangles");
        ChunkDevice device;
        // The chunk itself is made, since it asks for vertices alone. Without index memory for the
        // translation the draw has to be dropped, not sent as quads the device cannot draw.
        device.refuseIndexBuffers = true;
        GenericDynamicVBO vbo(device, kGfxBufferModeDynamic, 0, 0);
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(12, 4, 0, 0, kPrimitiveQuads, &chunk));
        WriteVertices(chunk, 48);
        vbo.ReleaseChunk(chunk, 4, 0);
        vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
        EXPECT_TRUE(device.draws.empty());
    }
    {
        SCOPED_TRACE("a device with quads draws them as they are");
        // With native quads no index buffer is needed: the four vertices go out as one quad range.
        GetGraphicsCaps().m_HasNativeQuad = true;
        ChunkDevice device;
        GenericDynamicVBO vbo(device, kGfxBufferModeDynamic, 0, 0);
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(12, 4, 0, 0, kPrimitiveQuads, &chunk));
        vbo.ReleaseChunk(chunk, 4, 0);
        vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
        ASSERT_EQ(1u, device.draws.size());
        EXPECT_EQ(nullptr, device.draws[0].indexBuffer);
        EXPECT_EQ(kPrimitiveQuads, device.draws[0].ranges[0].topology);
        EXPECT_EQ(4u, device.draws[0].ranges[0].vertexCount);
    }
}

TEST_F(DynamicVBOTest, EmptyOversizedAndStaleChunksDrawNothing)
{
    ChunkDevice device;
    GenericDynamicVBO vbo(device, kGfxBufferModeStreamOut, 1024, 256);
    struct Case
    {
        const char* name;
        uint32_t stride, maxVertices, maxIndices, vertices, indices;
        bool made;
    };
    // The last case multiplies to 65536 * 65537 = 4295032832 bytes. In 32 bits that would wrap to
    // 65536 and look like a small valid request, so the size has to be worked out in a wider type
    // before it is checked.
    const Case cases[] = {
        {"released with no vertices", 12, 3, 0, 0, 0, true},
        {"indexed, released with no indices", 12, 3, 3, 3, 0, true},
        {"vertex bytes past 32 bits", 0x10000, 0x10001, 0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DynamicVBOChunkHandle chunk;
        EXPECT_EQ(c.made, vbo.GetChunk(c.stride, c.maxVertices, 2, c.maxIndices, kPrimitiveTriangles, &chunk));
        // A chunk that was not made has nothing mapped to release; its handle goes straight to the
        // draw.
        if (c.made)
            vbo.ReleaseChunk(chunk, c.vertices, c.indices);
        vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
        EXPECT_TRUE(device.draws.empty());
    }

    // A chunk of an earlier frame is gone with its frame.
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &chunk));
    vbo.ReleaseChunk(chunk, 3, 0);
    EXPECT_TRUE(vbo.IsHandleValid(chunk));
    // NextFrame() advances the shared frame index and returns the frame that has just ended, which
    // is what SwapBuffers takes. The handle keeps the index of its own frame and so no longer
    // matches.
    vbo.SwapBuffers(DynamicVBO::NextFrame());
    EXPECT_FALSE(vbo.IsHandleValid(chunk));
    vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(DynamicVBOTest, HandlesKeepTheirIdWithinAFrameAndTheFrameEndRestartsTheIds)
{
    ChunkDevice device;
    GenericDynamicVBO vbo(device, kGfxBufferModeStreamOut, 1024, 256);
    // The frame index is static and keeps counting across tests. The test therefore starts a frame
    // of its own and reads the index instead of expecting a fixed value.
    vbo.SwapBuffers(DynamicVBO::NextFrame());
    const uint32_t frame = DynamicVBO::s_FrameIndex.load();
    DynamicVBOChunkHandle first, second;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &first));
    vbo.ReleaseChunk(first, 3, 0);
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &second));
    vbo.ReleaseChunk(second, 3, 0);
    EXPECT_EQ(0u, first.chunkId);
    EXPECT_EQ(1u, second.chunkId);
    EXPECT_EQ(frame, first.frameIndex);

    // Filled again in the same frame: the same id.
    const uint32_t id = first.chunkId;
    // The handle still belongs to the current frame, so it keeps id 0 even though the new request
    // is larger and another chunk has taken id 1 in between.
    ASSERT_TRUE(vbo.GetChunk(12, 6, 0, kPrimitiveTriangles, &first));
    EXPECT_EQ(id, first.chunkId);
    vbo.ReleaseChunk(first, 6, 0);

    EXPECT_EQ(frame, DynamicVBO::NextFrame());
    EXPECT_EQ(frame + 1, DynamicVBO::s_FrameIndex.load());
    // After the swap the handle's frame is over, so the next GetChunk treats it as new: numbering
    // begins at 0 again and the handle takes the new frame index.
    vbo.SwapBuffers(frame);
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &first));
    vbo.ReleaseChunk(first, 3, 0);
    EXPECT_EQ(0u, first.chunkId);
    EXPECT_EQ(frame + 1, first.frameIndex);
}

TEST_F(DynamicVBOTest, CircularBuffersPackChunksAtWholeVerticesAndDrawRangesWhereTheyLie)
{
    ChunkDevice device;
    GenericDynamicVBO vbo(device, kGfxBufferModeStreamOut, 1000, 100);
    DynamicVBOChunkHandle a, b;
    // Reserves 8 * 20 = 160 vertex bytes and 6 * 2 = 12 index bytes but releases 100 and 6. The
    // next chunk is placed after the bytes used, not after those reserved.
    ASSERT_TRUE(vbo.GetChunk(20, 8, 2, 6, kPrimitiveTriangles, &a));
    WriteVertices(a, 100);
    vbo.ReleaseChunk(a, 5, 3);
    ASSERT_TRUE(vbo.GetChunk(24, 4, 2, 6, kPrimitiveTriangles, &b));
    WriteVertices(b, 96);
    vbo.ReleaseChunk(b, 4, 6);
    // One vertex buffer, sized up to a power of two from the minimum.
    ASSERT_EQ(2u, device.created.size());
    EXPECT_EQ(1024u, device.created[0].size);
    EXPECT_EQ(128u, device.created[1].size);
    EXPECT_EQ(1u, vbo.GetVertexBufferCount());
    // 100 bytes of stride 20, then stride 24 starts at byte 120; indices after a's 6 bytes.
    ASSERT_EQ(4u, device.writes.size());
    // The writes come in the order a's vertices, a's indices, b's vertices, b's indices. A chunk
    // must start at a multiple of its stride because a draw reaches it through a base vertex,
    // counted in whole vertices from the start of the buffer.
    EXPECT_EQ(120u, device.writes[2].offset);
    EXPECT_EQ(device.writes[0].buffer, device.writes[2].buffer);
    EXPECT_EQ(6u, device.writes[3].offset);

    // The positions in the parameters are relative to the chunk. The second range starts at vertex
    // 1 and index byte 6 of b, which in the buffers is base vertex 120 / 24 + 1 = 6 and index byte
    // 6 + 6 = 12.
    const DynamicVBO::DrawParams params[2] = {{24, 0, 3, 2, 0, 3}, {24, 1, 3, 2, 6, 3}};
    vbo.DrawChunk(b, 1, 1, nullptr, params, 2);
    ASSERT_EQ(1u, device.draws.size());
    const std::vector<DrawBuffersRange>& r = device.draws[0].ranges;
    ASSERT_EQ(2u, r.size());
    EXPECT_EQ(24u, device.draws[0].stream.stride);
    EXPECT_EQ(5u, r[0].baseVertex); // byte 120 of stride 24
    EXPECT_EQ(6u, r[0].firstIndexByte);
    EXPECT_EQ(6u, r[1].baseVertex);
    EXPECT_EQ(12u, r[1].firstIndexByte);

    // A chunk that does not fit goes to a new buffer; the next frame starts over in the first.
    DynamicVBOChunkHandle big;
    // Needs 900 bytes, while b ends at 120 + 96 = 216 and leaves 808 of the 1024.
    ASSERT_TRUE(vbo.GetChunk(100, 9, 0, kPrimitiveTriangles, &big));
    vbo.ReleaseChunk(big, 9, 0);
    EXPECT_EQ(2u, vbo.GetVertexBufferCount());
    EXPECT_NE(device.writes[0].buffer, device.writes.back().buffer);
    vbo.SwapBuffers(DynamicVBO::NextFrame());
    ASSERT_TRUE(vbo.GetChunk(20, 3, 0, kPrimitiveTriangles, &a));
    EXPECT_EQ(0u, device.writes.back().offset);
    EXPECT_EQ(device.writes[0].buffer, device.writes.back().buffer);
    vbo.ReleaseChunk(a, 3, 0);
    // The second buffer is kept for later use after the swap and not destroyed, so the count stays
    // at two although the new frame has used the first buffer alone.
    EXPECT_EQ(2u, vbo.GetVertexBufferCount());
}

// The sizes are exactly 5 * 20 = 100 and 3 * 24 = 72, with no rounding to a power of two. No chunk
// shares a buffer, so each one starts at offset 0 and its first vertex is 0.
TEST_F(DynamicVBOTest, DynamicModeGivesEachChunkABufferOfItsExactSize)
{
    ChunkDevice device;
    GenericDynamicVBO vbo(device, kGfxBufferModeDynamic, 0, 0);
    DynamicVBOChunkHandle a, b;
    ASSERT_TRUE(vbo.GetChunk(20, 5, 0, kPrimitiveTriangles, &a));
    vbo.ReleaseChunk(a, 5, 0);
    ASSERT_TRUE(vbo.GetChunk(24, 3, 0, kPrimitiveTriangles, &b));
    vbo.ReleaseChunk(b, 3, 0);
    ASSERT_EQ(2u, device.created.size());
    EXPECT_EQ(100u, device.created[0].size);
    EXPECT_EQ(72u, device.created[1].size);
    EXPECT_EQ(0u, device.writes[1].offset);
    vbo.DrawChunk(b, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(0u, device.draws[0].ranges[0].firstVertex);
    EXPECT_EQ(3u, device.draws[0].ranges[0].vertexCount);
    EXPECT_EQ(nullptr, device.draws[0].indexBuffer);
}
