// Billboard render nodes drawn through the recording dynamic VBO: a lone node as one chunk,
// lists batched by shape and written by geometry jobs, and the nodes' shape references.
#include "Runtime/Graphics/Mesh/Renderer/BillboardRenderer.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/RecordingDynamicVBO.h"
#include "Runtime/Graphics/Mesh/Billboard/BillboardBatchManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace billboard_renderer_tests
{
struct BillboardVertex
{
    float position[3];
    float corner[2];
    float values[4];
};
static_assert(sizeof(BillboardVertex) == 36, "the billboard vertex");

void MakeQuad(SharedBillboardData& d)
{
    for (Vector2f v : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)})
        d.vertices.push_back(v);
    for (uint16_t i : {0, 1, 2, 0, 2, 3})
        d.indices.push_back(i);
}

// Nodes over two shapes (the second a triangle), each holding a reference on its shape.
struct BillboardNodes
{
    BillboardNodes() : queue(kMemTempAlloc)
    {
        MakeQuad(quad.GetData());
        for (Vector2f v : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)})
            triangle.GetData().vertices.push_back(v);
        for (uint16_t i : {0, 1, 2})
            triangle.GetData().indices.push_back(i);
    }
    ~BillboardNodes()
    {
        for (uint32_t i = 0; i < uint32_t(queue.GetNodeCount()); ++i)
            BillboardRenderer_Cleanup(queue, i);
    }
    uint32_t Add(BillboardAsset& asset, float x, float width)
    {
        data.reserve(16); // the nodes point into it
        data.push_back({asset.AcquireBillboardData(), {width, 3.0f, 0.5f, 0.25f}});
        const uint32_t index = queue.AddClearedNodes(1);
        RenderNode& node = queue.GetNode(index);
        node.worldMatrix = Matrix4x4f::identity;
        node.worldMatrix.SetTranslate(Vector3f(x, 2.0f, 3.0f));
        node.rendererData = &data.back();
        instances.push_back({index, 0});
        return index;
    }
    void RenderAll(ShaderChannelMask channels)
    {
        RenderMultipleData list = {instances.data(), uint32_t(instances.size()), nullptr};
        BillboardRenderer_RenderMultiple(queue, &list, channels);
    }

    BillboardAsset quad, triangle;
    std::vector<BillboardNodeData> data;
    std::vector<BatchInstanceData> instances;
    RenderNodeQueue queue;
};

constexpr ShaderChannelMask kChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);

TEST(BillboardRenderer, ALoneNodeIsOneChunkOfItsShapeAtItsPositionWithItsValues)
{
    camera_tests::RecordingDevice<BillboardVertex> device;
    BillboardNodes nodes;
    const uint32_t node = nodes.Add(nodes.quad, 7.0f, 2.0f);
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(9, 9, 9));
    device.SetWorldMatrix(moved);
    BillboardRenderer_Render(nodes.queue, node, kChannels, 0);
    ASSERT_NE(nullptr, device.vbo);
    EXPECT_EQ(1, device.vbo->draws);
    EXPECT_EQ(kChannels, device.vbo->drawnWith);
    EXPECT_EQ(0, std::memcmp(Matrix4x4f::identity.GetPtr(), device.GetWorldMatrix().GetPtr(), 64));
    ASSERT_EQ(4u, device.vbo->vertices.size());
    const BillboardVertex& corner = device.vbo->vertices[2];
    EXPECT_EQ(7.0f, corner.position[0]);
    EXPECT_EQ(3.0f, corner.position[2]);
    EXPECT_EQ(1.0f, corner.corner[0]);
    EXPECT_EQ(1.0f, corner.corner[1]);
    EXPECT_EQ(2.0f, corner.values[0]);
    EXPECT_EQ(0.25f, corner.values[3]);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3}), device.vbo->indices);

    // A node of no width draws nothing, alone or as the only one of a list.
    BillboardNodes empty;
    empty.Add(empty.quad, 1.0f, 0.0f);
    empty.RenderAll(kChannels);
    EXPECT_EQ(1, device.vbo->draws);
}

TEST(BillboardRenderer, ListsDrawOneBatchPerShapeWrittenByTheirJobs)
{
    camera_tests::RecordingDevice<BillboardVertex> device;
    {
        // Two quads around a node of no width: one batch of two instances.
        BillboardNodes nodes;
        nodes.Add(nodes.quad, 1.0f, 2.0f);
        nodes.Add(nodes.quad, 2.0f, 0.0f);
        nodes.Add(nodes.quad, 3.0f, 2.0f);
        nodes.RenderAll(kChannels);
        ASSERT_NE(nullptr, device.vbo);
        EXPECT_EQ(1, device.vbo->draws);
        ASSERT_EQ(8u, device.vbo->vertices.size());
        EXPECT_EQ(1.0f, device.vbo->vertices[0].position[0]);
        EXPECT_EQ(3.0f, device.vbo->vertices[4].position[0]);
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), device.vbo->indices);
    }
    {
        // Quad, triangle, quad: the quads batch together, the triangle alone.
        BillboardNodes nodes;
        nodes.Add(nodes.quad, 1.0f, 2.0f);
        nodes.Add(nodes.triangle, 2.0f, 2.0f);
        nodes.Add(nodes.quad, 3.0f, 2.0f);
        nodes.RenderAll(kChannels);
        EXPECT_EQ(3, device.vbo->draws);
        ASSERT_EQ(3u, device.vbo->vertices.size()) << "the triangle's batch is the last";
        EXPECT_EQ(2.0f, device.vbo->vertices[0].position[0]);
        // The jobs gave back their references: only the asset's and the nodes' remain.
        EXPECT_EQ(3, nodes.quad.GetData().refCount.load());
        EXPECT_EQ(2, nodes.triangle.GetData().refCount.load());
        BillboardRenderer_Cleanup(nodes.queue, 0);
        BillboardRenderer_Cleanup(nodes.queue, 0); // a second cleanup of a node does nothing
        EXPECT_EQ(2, nodes.quad.GetData().refCount.load());
    }
}
} // namespace billboard_renderer_tests
