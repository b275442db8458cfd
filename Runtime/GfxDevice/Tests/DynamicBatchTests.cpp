// The device's dynamic batch: meshes transformed into one dynamic-VBO chunk,
// their indices rebased (quads as triangles, strips joined), one draw at the
// end with the identity world matrix, and the batch statistics.
#include "Runtime/GfxDevice/DynamicBatching.h"

#include "Runtime/GfxDevice/Tests/RecordingDynamicVBO.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VertexTransform.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace dynamic_batch_tests
{
using KeepingDynamicVBO = gfx_test_support::RecordingDynamicVBO<float>; // every test vertex is made of floats

// Keeps hold of the dynamic VBO it creates and of the last world matrix set, so a test can read
// what the batch wrote and under which transform it was drawn. vbo stays null until the device
// first asks for a dynamic VBO, which is why the tests check it before reading through it.
class BatchDevice : public NullGfxDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return vbo = new KeepingDynamicVBO(this); }
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type) override
    {
        lastWorld = matrix;
        NullGfxDevice::SetWorldMatrixAndType(matrix, type);
    }
    KeepingDynamicVBO* vbo = nullptr;
    Matrix4x4f lastWorld;
};

// A mesh of float positions (and normals when asked) with 16-bit indices.
struct BatchMesh
{
    // The mesh data is created here and given back with Release() in the destructor. Copying is
    // deleted because a second BatchMesh on the same data would release it twice.
    SharedMeshData& data = *ORRERY_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
    BatchMesh(const BatchMesh&) = delete;
    ~BatchMesh() { data.Release(); }
    // Takes three floats per vertex, so nine floats make three vertices; the integer division
    // drops an incomplete vertex at the end. The normals, when asked for, are all (0, 0, 1).
    BatchMesh(const std::vector<float>& positions, bool normals)
    {
        const uint32_t count = uint32_t(positions.size() / 3);
        VertexChannelsLayout channels{};
        channels.channels[kShaderChannelVertex] = {kVertexFormatFloat, 3};
        // The normal format is described even for a mesh without normals. The mask of stream 0
        // decides whether the channel is really stored, so a position-only mesh differs in that
        // mask alone.
        channels.channels[kShaderChannelNormal] = {kVertexFormatFloat, 3};
        VertexStreamsLayout streams{};
        streams.channelMasks[0] = (1u << kShaderChannelVertex) | (normals ? 1u << kShaderChannelNormal : 0u);
        data.m_VertexData.Resize(count, streams.channelMasks[0], 0, streams, channels);
        StrideIterator<Vector3f> p = data.m_VertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
        for (uint32_t i = 0; i < count; ++i, ++p)
            *p = Vector3f(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
        if (normals)
        {
            StrideIterator<Vector3f> n = data.m_VertexData.MakeStrideIterator<Vector3f>(kShaderChannelNormal);
            for (uint32_t i = 0; i < count; ++i, ++n)
                *n = Vector3f(0, 0, 1);
        }
    }
    // Describes all the vertices of the mesh, so the ranges passed to DynamicBatchMesh can start
    // at 0 and run to the full count.
    VertexBufferData Vertices() const
    {
        VertexBufferData v;
        GetVertexBufferData(data, v, int(data.m_VertexData.GetVertexCount()));
        return v;
    }
};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

TEST(DynamicBatch, MeshesAreTransformedIntoOneChunkAndDrawnOnceWithTheIdentity)
{
    BatchDevice device;
    BatchMesh triangle({0, 0, 0, 1, 0, 0, 0, 1, 0}, true);
    const uint16_t indices[] = {0, 1, 2};
    const VertexBufferData vertices = triangle.Vertices();
    const ShaderChannelMask channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
    // A vertex is three position floats and three normal floats, 24 bytes. The two sixes announce
    // the vertices and indices of both meshes together, not of one mesh.
    device.BeginDynamicBatching(channels, channels, 24, nullptr, 6, 6, kPrimitiveTriangles);
    device.DynamicBatchMesh(Translation(10, 0, 0), vertices, 0, 3, indices, 3, 0, 0xFFFFFFFFu);
    device.DynamicBatchMesh(Translation(0, 20, 0), vertices, 0, 3, indices, 3, 0, 0xFFFFFFFFu);
    ASSERT_NE(nullptr, device.vbo);
    EXPECT_EQ(0, device.vbo->draws) << "nothing is drawn before the batch ends";
    device.EndDynamicBatching(kNoScaleTransform);

    // The first mesh is moved by 10 in x and the second by 20 in y. The normals stay (0, 0, 1),
    // since a translation does not change a direction.
    const std::vector<float> expected = {10, 0,  0, 0, 0, 1, 11, 0,  0, 0, 0, 1, 10, 1,  0, 0, 0, 1,
                                         0,  20, 0, 0, 0, 1, 1,  20, 0, 0, 0, 1, 0,  21, 0, 0, 0, 1};
    EXPECT_EQ(expected, device.vbo->vertices);
    // Both meshes pass 0, 1, 2. The second one's indices are raised by the three vertices already
    // in the chunk and become 3, 4, 5.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 5}), device.vbo->indices);
    EXPECT_EQ(1, device.vbo->draws);
    EXPECT_EQ(channels, device.vbo->drawnWith);
    // The vertices already carry their world transform, so a world matrix left over from a mesh
    // would move them a second time. The comparison is bitwise.
    EXPECT_EQ(0, std::memcmp(&device.lastWorld, &Matrix4x4f::identity, sizeof(Matrix4x4f)));
    const GfxDeviceStats::DrawStats& stats = device.GetFrameStats().GetDraw();
    EXPECT_EQ(1u, stats.dynamicBatches);
    EXPECT_EQ(2u, stats.dynamicBatchedCalls);
    EXPECT_EQ(6u, stats.dynamicBatchedVertices);
    EXPECT_EQ(2u, stats.dynamicBatchedTriangles);
}

TEST(DynamicBatch, IndicesAndPrimitivesByTopology)
{
    // The announced count covers the source indices of both meshes. For quads it stays at the quad
    // indices, 8, although 12 triangle indices are written; for strips it includes the joining
    // ones: 3 + 1 for the first mesh, 2 to join, 3 + 1 for the second, 10 in all.
    struct Case
    {
        const char* name;
        GfxPrimitiveType topology;
        std::vector<uint16_t> source; // per mesh, two meshes of 4 vertices each
        uint32_t announced;
        std::vector<uint16_t> written;
        // Compared with the triangle statistic, which counts primitives of the batch's topology: 8
        // line indices give 4, and a strip of 10 indices gives 10 - 2 = 8, the degenerate
        // triangles of the join included.
        uint64_t primitives;
    };
    const Case cases[] = {
        // 8 quad indices become 12 triangle indices: 4 primitives.
        {"quads", kPrimitiveQuads, {0, 1, 2, 3}, 8, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}, 4},
        // A trailing part of a quad is left out.
        {"partial quads", kPrimitiveQuads, {0, 1, 2, 3, 1, 2}, 12, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}, 4},
        // The second strip is joined by two indices; an odd strip repeats its last.
        {"strips", kPrimitiveTriangleStrip, {0, 1, 2}, 10, {0, 1, 2, 2, 2, 4, 4, 5, 6, 6}, 8},
        {"lines", kPrimitiveLines, {0, 1, 2, 3}, 8, {0, 1, 2, 3, 4, 5, 6, 7}, 4},
    };
    // Four positions without normals, 12 bytes a vertex. The strip case uses three of them, yet
    // the second mesh still starts at index 4, because the rebasing follows the vertices copied
    // and not the highest index used.
    BatchMesh square({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BatchDevice device;
        const VertexBufferData vertices = square.Vertices();
        device.BeginDynamicBatching(1, 1, 12, nullptr, 8, c.announced, c.topology);
        for (int mesh = 0; mesh < 2; ++mesh)
            device.DynamicBatchMesh(Matrix4x4f::identity, vertices, 0, 4, c.source.data(), uint32_t(c.source.size()), 0,
                                    0xFFFFFFFFu);
        device.EndDynamicBatching(kNoScaleTransform);
        ASSERT_NE(nullptr, device.vbo);
        EXPECT_EQ(c.written, device.vbo->indices);
        EXPECT_EQ(c.primitives, device.GetFrameStats().GetDraw().dynamicBatchedTriangles);
    }
}

TEST(DynamicBatch, DefaultChannelsAreWrittenForWhatTheMeshLacks)
{
    BatchDevice device;
    BatchMesh point({1, 2, 3}, false);
    const uint16_t index = 0;
    // The batch asks for three channels but the mesh supplies the position alone. These flags say
    // what to write for the other two.
    const uint32_t flags = kGfxTransformVerticesDefaultNormal | kGfxTransformVerticesZeroTexCoord;
    // position, normal, texture coordinate 0: 32 bytes
    device.BeginDynamicBatching(0x0B, 0x01, 32, nullptr, 1, 1, kPrimitivePoints);
    device.DynamicBatchMesh(Translation(1, 0, 0), point.Vertices(), 0, 1, &index, 1, flags, 0xFFFFFFFFu);
    device.EndDynamicBatching(kNoScaleTransform);
    ASSERT_NE(nullptr, device.vbo);
    // The position (1, 2, 3) moves by 1 in x; then come the default normal (0, 0, 1) and a zero
    // texture coordinate, 3 + 3 + 2 floats.
    EXPECT_EQ((std::vector<float>{2, 2, 3, 0, 0, 1, 0, 0}), device.vbo->vertices);
}

TEST(DynamicBatch, AMeshBeyondTheAnnouncedCountsIsRefusedAndTheRestIsDrawn)
{
    BatchDevice device;
    BatchMesh triangle({0, 0, 0, 1, 0, 0, 0, 1, 0}, false);
    const uint16_t indices[] = {0, 1, 2};
    LogCapture log;
    // Room for 4 vertices and 6 indices. The first mesh takes 3 vertices and leaves 1, so the
    // second fails on its vertices although its indices would fit.
    device.BeginDynamicBatching(1, 1, 12, nullptr, 4, 6, kPrimitiveTriangles);
    device.DynamicBatchMesh(Matrix4x4f::identity, triangle.Vertices(), 0, 3, indices, 3, 0, 0xFFFFFFFFu);
    device.DynamicBatchMesh(Matrix4x4f::identity, triangle.Vertices(), 0, 3, indices, 3, 0, 0xFFFFFFFFu);
    device.EndDynamicBatching(kNoScaleTransform);
    EXPECT_EQ(1u, log.CountContaining("does not fit the batch"));
    ASSERT_NE(nullptr, device.vbo);
    EXPECT_EQ(9u, device.vbo->vertices.size()) << "the first mesh alone";
    // The refused mesh is left out of the statistics as well as of the buffers, and it does not
    // spoil the batch: the first mesh is still drawn at the end.
    EXPECT_EQ(1u, device.GetFrameStats().GetDraw().dynamicBatchedCalls);
}

TEST(DynamicBatch, WithoutAChunkOrAnOpenBatchNothingIsDrawn)
{
    BatchDevice device;
    BatchMesh triangle({0, 0, 0, 1, 0, 0, 0, 1, 0}, false);
    const uint16_t indices[] = {0, 1, 2};
    // No batch has been opened yet, so both the mesh and the end of the batch have to pass without
    // effect.
    device.DynamicBatchMesh(Matrix4x4f::identity, triangle.Vertices(), 0, 3, indices, 3, 0, 0xFFFFFFFFu);
    device.EndDynamicBatching(kNoScaleTransform);
    // No vertices: the dynamic VBO hands out no chunk.
    device.BeginDynamicBatching(1, 1, 12, nullptr, 0, 0, kPrimitiveTriangles);
    device.DynamicBatchMesh(Matrix4x4f::identity, triangle.Vertices(), 0, 3, indices, 3, 0, 0xFFFFFFFFu);
    device.EndDynamicBatching(kNoScaleTransform);
    // Either outcome will do: the device may not have created its dynamic VBO at all, or it has
    // one that never drew.
    EXPECT_TRUE(device.vbo == nullptr || device.vbo->draws == 0);
    EXPECT_EQ(0u, device.GetFrameStats().GetDraw().dynamicBatches);
}

TEST(DynamicBatch, TheMaximumStaticBatchIndexCount)
{
    NullGfxDevice device;
    EXPECT_EQ(393216, device.GetMaxStaticBatchIndices());
}
} // namespace dynamic_batch_tests
