// The mesh renderers' render-multiple function over real cube nodes: small
// meshes become one dynamic batch in world space, static-batch runs one
// multi-range draw, and what may not be batched is drawn node by node.
#include "Runtime/Graphics/Mesh/Renderer/RenderMultipleMeshes.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/RecordingDynamicVBO.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace render_multiple_meshes_tests
{
using camera_tests::CameraWorld;

struct PositionNormal
{
    Vector3f position;
    Vector3f normal;
};

// Counts the single draws and the ranges of each, and keeps the dynamic batch's chunk.
class BatchCountingDevice : public camera_tests::RecordingDevice<PositionNormal>
{
public:
    using NullGfxDevice::DrawBuffers;
    void DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* decl,
                     ShaderChannelMask channels) override
    {
        drawRanges.push_back(rangeCount);
        FakeGLESDevice::DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, decl, channels);
    }
    std::vector<int> drawRanges;
};

const ShaderChannelMask kPositionNormal = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);

// Cubes along x, one node each, drawn as one run of the batch renderer.
struct CubeRun
{
    explicit CubeRun(const std::vector<Vector3f>& scales, bool staticBatch = false) : queue(kMemTempJobAlloc)
    {
        Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -20.0f));
        for (size_t i = 0; i < scales.size(); ++i)
        {
            GameObject& cube = world.MakeCube(Vector3f(3.0f * float(i), 0.0f, 0.0f));
            cube.QueryTransform()->SetLocalScale(scales[i]);
            if (staticBatch)
                cube.QueryComponent<MeshRenderer>()->SetStaticBatchInfo(0, 1);
        }
        RenderManager::UpdateAllRenderers();
        camera.Cull(results);
        ExtractRenderNodeQueue(results, kExtractionFlagsAll, queue);
        // Instances in the cubes' order along x.
        for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
            instances.push_back(BatchInstanceData{n, 0});
        std::sort(instances.begin(), instances.end(),
                  [&](const BatchInstanceData& a, const BatchInstanceData& b)
                  {
                      return queue.GetNode(a.nodeIndex).worldMatrix.GetPosition().x <
                             queue.GetNode(b.nodeIndex).worldMatrix.GetPosition().x;
                  });
    }
    ~CubeRun() { queue.Cleanup(); }
    void Render(bool dynamicBatching)
    {
        const uint8_t options[3] = {uint8_t(dynamicBatching ? 1 : 0), 0, 1};
        const RenderMultipleData data{instances.data(), uint32_t(instances.size()), options};
        ASSERT_FALSE(instances.empty());
        ASSERT_EQ(&RenderMultipleMeshes, queue.GetNode(instances[0].nodeIndex).renderMultipleFunction);
        RenderMultipleMeshes(queue, &data, kPositionNormal);
    }

    BatchCountingDevice device; // before the world: the cube uploads to it
    CameraWorld world;
    CullResults results;
    RenderNodeQueue queue;
    std::vector<BatchInstanceData> instances;
};

TEST(RenderMultipleMeshes, SmallMeshesBecomeOneDynamicBatchInWorldSpace)
{
    const Vector3f one(1.0f, 1.0f, 1.0f);
    CubeRun run({one, one, one});
    ASSERT_EQ(3u, run.instances.size());
    run.Render(true);
    EXPECT_TRUE(run.device.drawRanges.empty()) << "no single draw";
    const GfxDeviceStats::DrawStats& stats = run.device.GetFrameStats().GetDraw();
    EXPECT_EQ(1u, stats.dynamicBatches);
    EXPECT_EQ(3u, stats.dynamicBatchedCalls);

    const Mesh& cube = *run.world.cube;
    const uint32_t perCube = cube.GetVertexCount();
    const std::vector<PositionNormal>& written = run.device.vbo->vertices;
    ASSERT_EQ(3u * perCube, written.size());
    StrideIterator<Vector3f> local =
        cube.GetSharedMeshData().m_VertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    for (uint32_t v = 0; v < perCube; ++v)
        for (int k = 0; k < 3; ++k)
        {
            const Vector3f expected = local[v] + Vector3f(3.0f * float(k), 0.0f, 0.0f);
            const Vector3f& actual = written[size_t(k) * perCube + v].position;
            EXPECT_NEAR(expected.x, actual.x, 1e-5f) << k << " " << v;
            EXPECT_NEAR(expected.y, actual.y, 1e-5f) << k << " " << v;
        }
    // The indices of the second cube follow its vertices.
    const std::vector<uint16_t>& indices = run.device.vbo->indices;
    ASSERT_EQ(3u * cube.GetSubMesh(0).indexCount, indices.size());
    EXPECT_GE(indices[cube.GetSubMesh(0).indexCount], perCube);
}

TEST(RenderMultipleMeshes, WhatMayNotBeBatchedIsDrawnNodeByNode)
{
    const Vector3f one(1.0f, 1.0f, 1.0f);
    const Vector3f mirrored(-1.0f, 1.0f, 1.0f);
    struct Case
    {
        const char* name;
        bool dynamicBatching;
        std::vector<Vector3f> scales;
        uint32_t batches;
        size_t singleDraws;
    };
    const Case cases[] = {
        {"batching off", false, {one, one, one}, 0, 3},
        // A mirrored cube ends the run before it and cannot start one: each stands alone.
        {"mirrored in the middle", true, {one, mirrored, one}, 0, 3},
        {"mirrored third of four", true, {one, one, mirrored, one}, 1, 2},
        {"a run of one", true, {one}, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CubeRun run(c.scales);
        ASSERT_EQ(c.scales.size(), run.instances.size());
        run.Render(c.dynamicBatching);
        EXPECT_EQ(c.batches, run.device.GetFrameStats().GetDraw().dynamicBatches);
        EXPECT_EQ(c.singleDraws, run.device.drawRanges.size());
    }
}

TEST(RenderMultipleMeshes, StaticBatchInstancesOfOneCombinedMeshDrawOnce)
{
    const Vector3f one(1.0f, 1.0f, 1.0f);
    CubeRun run({one, one, one}, true);
    ASSERT_EQ(3u, run.instances.size());
    run.Render(true);
    // One draw of a range per instance (the same sub-mesh three times is not contiguous).
    EXPECT_EQ((std::vector<int>{3}), run.device.drawRanges);
    EXPECT_EQ(0u, run.device.GetFrameStats().GetDraw().dynamicBatches);
    EXPECT_EQ(1u, run.device.GetFrameStats().GetDraw().staticBatches);
}
} // namespace render_multiple_meshes_tests
