// The mesh renderers' render-multiple function over real cube nodes: small
// meshes become one dynamic batch in world space, static-batch runs one
// multi-range draw, and what may not be batched is drawn node by node.
#include "Runtime/Graphics/Mesh/Renderer/RenderMultipleMeshes.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/RecordingDynamicVBO.h"
#include "Runtime/GfxDevice/InstancingBatcher.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace render_multiple_meshes_tests
{
using camera_tests::CameraWorld;

// Mirrors one vertex of the dynamic batch as the device's chunk is read back: position, then
// normal, without padding. It has to agree with the channels in kPositionNormal.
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
    // Logs one entry per call in drawRanges and one per range in instanced, then passes the draw
    // on. The base instance value is the one last seen by SetShaderPropertiesCopied, so the
    // properties must be set before the draw they belong to.
    void DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* decl,
                     ShaderChannelMask channels) override
    {
        drawRanges.push_back(rangeCount);
        for (int i = 0; i < rangeCount; ++i)
            instanced.push_back({ranges[i].instanceCount, ranges[i].firstInstance, baseInstanceValue});
        FakeGLESDevice::DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, decl, channels);
    }
    // Lends the caller plain memory in place of GPU buffers. Each mapping resizes and zeroes the
    // same vectors, so after several fills only the last one can be inspected, and the pointers
    // handed out hold until the next mapping.
    void MapConstantBuffers(void** data, const CbKey*, const size_t* sizes, size_t count) override
    {
        memory.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            memory[i].assign(sizes[i], 0);
            data[i] = memory[i].data();
        }
    }
    void UnmapConstantBuffers(JobFence& fence, void**, const CbKey*, const size_t*, size_t) override
    {
        CompleteFenceInternal(fence); // the fill job is done before the buffers are read
        // Counted on unmap, so fills is the number of completed map and unmap pairs.
        fills++;
    }
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override
    {
        Tintwork::FastPropertyName base;
        base.Init("orrery_BaseInstanceID");
        const int index = properties.FindFloatPropertyIndex(base);
        // A sheet without the property resets the value to -1, so a draw cannot inherit the base
        // value of an earlier instanced one.
        baseInstanceValue = index >= 0 ? *properties.GetValuePtr(index) : -1.0f;
        FakeGLESDevice::SetShaderPropertiesCopied(properties);
    }
    // The instancing variant's program declares the world matrices of up to
    // kReflectedInstances instances, as a device's reflection reports them.
    GpuProgram* CreateGpuProgram(ShaderGpuProgramType type, const GfxProgramBlob& blob,
                                 CreateGpuProgramOutput& output) override
    {
        // The blob is treated as shader source text, and the variant is recognised by the define
        // written into it. Plain variants get no instancing parameters.
        const std::string code(blob.begin(), blob.end());
        if (code.find("#define INSTANCING_ON") != std::string::npos)
        {
            output.m_Params = new GpuProgramParameters(output.m_InputParams);
            // 64 bytes per instance is one 4 by 4 float matrix, so sixteen instances take 1024
            // bytes. This array size is what sets the limit on instances per draw.
            const int cb = output.m_Params->AddConstantBuffer("OrreryInstancing_World", 64 * kReflectedInstances, 0, 1);
            output.m_Params->AddMatrixParam("orrery_ObjectToWorldArray", 0, kReflectedInstances, kShaderParamFloat, 4,
                                            4, cb, -1, nullptr);
        }
        return FakeGLESDevice::CreateGpuProgram(type, blob, output);
    }
    // The frame test counts on this limit: its twenty cubes split into sixteen and four.
    static constexpr int kReflectedInstances = 16;
    struct Instanced
    {
        // 0 for a plain draw, which is how the tests tell it from an instanced draw of one.
        uint32_t count;
        uint32_t base;
        float baseValue; // "orrery_BaseInstanceID" when drawn
    };
    // One entry per DrawBuffers call, holding its number of ranges; empty if everything went
    // through the dynamic vertex buffer.
    std::vector<int> drawRanges;
    std::vector<Instanced> instanced;
    // The constant buffers of the latest mapping, one vector per buffer.
    std::vector<std::vector<uint8_t>> memory;
    int fills = 0;
    float baseInstanceValue = -1.0f;
};

const ShaderChannelMask kPositionNormal = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);

// Cubes along x, one node each, drawn as one run of the batch renderer.
struct CubeRun
{
    // Takes the cubes down the real path, from scene to culling to node queue, so the nodes are
    // those a frame would give. An empty list of scales leaves no instances; Render must not be
    // called then, but the world and device can still be used.
    explicit CubeRun(const std::vector<Vector3f>& scales, bool staticBatch = false) : queue(kMemTempJobAlloc)
    {
        // Far enough back for the longest run here, ten cubes from x = 0 to 27, to be in view.
        Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -60.0f));
        for (size_t i = 0; i < scales.size(); ++i)
        {
            // Three units apart, so cube k stands at x = 3k. Tests work out expected positions
            // from this.
            GameObject& cube = world.MakeCube(Vector3f(3.0f * float(i), 0.0f, 0.0f));
            cube.QueryTransform()->SetLocalScale(scales[i]);
            if (staticBatch)
                cube.QueryComponent<MeshRenderer>()->SetStaticBatchInfo(0, 1);
        }
        // Culling uses the bounds computed here; without the update it would not see the positions
        // and scales just set.
        RenderManager::UpdateAllRenderers();
        camera.Cull(results);
        ExtractRenderNodeQueue(results, kExtractionFlagsAll, queue);
        // Instances in the cubes' order along x.
        for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
            instances.push_back(BatchInstanceData{n, 0});
        // The sort moves the instances and leaves the nodes where they are, so each nodeIndex
        // stays valid.
        std::sort(instances.begin(), instances.end(),
                  [&](const BatchInstanceData& a, const BatchInstanceData& b)
                  {
                      return queue.GetNode(a.nodeIndex).worldMatrix.GetPosition().x <
                             queue.GetNode(b.nodeIndex).worldMatrix.GetPosition().x;
                  });
    }
    // The body runs before the members are destroyed, so the nodes are cleaned up while the world
    // they came from still exists.
    ~CubeRun() { queue.Cleanup(); }
    // Calls the render-multiple function directly on all instances as one run, with no batch
    // renderer to split it first. A batcher selects instancing; without one, the first option byte
    // allows or forbids dynamic batching.
    void Render(bool dynamicBatching, InstancingBatcher* batcher = nullptr)
    {
        const uint8_t options[3] = {uint8_t(dynamicBatching ? 1 : 0), 0, 1};
        const RenderMultipleData data{instances.data(), uint32_t(instances.size()), options, batcher};
        ASSERT_FALSE(instances.empty());
        // Makes sure the function called below is the one the nodes themselves carry.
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
    // The recording device logs each DrawBuffers call here, so an empty list means all three cubes
    // went through the dynamic vertex buffer.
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
            // With a scale of 1 and no rotation, the world position is the local one moved by 3k
            // along x. Vertex v of cube k lies at k * perCube + v, as the batch appends the cubes
            // in order.
            const Vector3f expected = local[v] + Vector3f(3.0f * float(k), 0.0f, 0.0f);
            const Vector3f& actual = written[size_t(k) * perCube + v].position;
            EXPECT_NEAR(expected.x, actual.x, 1e-5f) << k << " " << v;
            EXPECT_NEAR(expected.y, actual.y, 1e-5f) << k << " " << v;
        }
    // The indices of the second cube follow its vertices.
    const std::vector<uint16_t>& indices = run.device.vbo->indices;
    ASSERT_EQ(3u * cube.GetSubMesh(0).indexCount, indices.size());
    // The first index of the second cube must be rebased by the vertices written before it. Left
    // as it was in the mesh, it would point into the first cube.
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
    // The last two columns are the dynamic batches and the single draws. With the mirrored cube
    // third of four, the first two form one batch, the mirrored one is drawn alone, and the last,
    // now a run of one, is drawn alone too: 1 and 2.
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
        // A new run for each case, so the device's counters start from nothing.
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
    // Dynamic batching is allowed here as well, so the counts below also show that the static path
    // is preferred.
    run.Render(true);
    // One draw of a range per instance (the same sub-mesh three times is not contiguous).
    EXPECT_EQ((std::vector<int>{3}), run.device.drawRanges);
    EXPECT_EQ(0u, run.device.GetFrameStats().GetDraw().dynamicBatches);
    EXPECT_EQ(1u, run.device.GetFrameStats().GetDraw().staticBatches);
}
// A batcher whose programs take up to maxInstances world matrices per draw.
struct WorldMatrixBatcher
{
    // Describes a program by hand, with the same buffer and array names that BatchCountingDevice
    // reports. The batcher derives its limit from the array size, so maxInstances comes back from
    // GetMaxInstances.
    explicit WorldMatrixBatcher(int maxInstances)
    {
        const int cb = params.AddConstantBuffer("OrreryInstancing_World", 64 * maxInstances, 0, 1);
        params.AddMatrixParam("orrery_ObjectToWorldArray", 0, maxInstances, kShaderParamFloat, 4, 4, cb, -1, nullptr);
        const GpuProgramParameters* stages[] = {&params};
        batcher.BuildFrom(stages, 1);
    }
    GpuProgramParameters params;
    InstancingBatcher batcher;
};

TEST(RenderMultipleMeshes, InstancedRunsFillOnceAFillIsFullAndDrawAtTheirBaseInstance)
{
    const Vector3f one(1.0f, 1.0f, 1.0f);
    // One run serves all the cases, so sub-mesh indices, draw log and fill count have to be set
    // afresh in the loop.
    CubeRun run(std::vector<Vector3f>(10, one));
    ASSERT_EQ(10u, run.instances.size());
    struct Case
    {
        const char* name;
        int maxInstances;
        bool alternate; // sub-meshes 0, 1, 0, 1, ...
        int fills;
        std::vector<uint32_t> counts, bases;
    };
    // With a limit of five, instances 0 to 4 go into the first fill and 5 to 9 into the second,
    // each drawn from slot 0. Alternating sub-meshes break the draw at each instance but not the
    // fill, so the base climbs from 0 to 9.
    const Case cases[] = {
        // Ten instances with a limit of five: two fills and two draws at base instance 0.
        {"limit", 5, false, 2, {5, 5}, {0, 0}},
        {"all fit", 16, false, 1, {10}, {0}},
        // A new sub-mesh starts a new draw inside the same fill, at the next slot.
        {"alternating sub-meshes", 16, true, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < run.instances.size(); ++i)
            run.instances[i].subsetIndex = c.alternate ? int32_t(i % 2) : 0;
        WorldMatrixBatcher instancing(c.maxInstances);
        ASSERT_EQ(uint32_t(c.maxInstances), instancing.batcher.GetMaxInstances());
        run.device.instanced.clear();
        run.device.fills = 0;
        run.Render(true, &instancing.batcher);
        EXPECT_EQ(c.fills, run.device.fills);
        std::vector<uint32_t> counts, bases;
        for (const BatchCountingDevice::Instanced& draw : run.device.instanced)
        {
            counts.push_back(draw.count);
            bases.push_back(draw.base);
            // The shader property is the base slot plus one half: 3.5 for slot 3, which still
            // gives 3 when truncated.
            EXPECT_EQ(float(draw.base) + 0.5f, draw.baseValue) << "orrery_BaseInstanceID";
        }
        EXPECT_EQ(c.counts, counts);
        EXPECT_EQ(c.bases, bases);
        EXPECT_EQ(0u, run.device.GetFrameStats().GetDraw().dynamicBatches) << "instanced, not batched";
    }
    // The last fill holds the world matrices in instance order: the tenth cube's x is 27.
    ASSERT_FALSE(run.device.memory.empty());
    float x = 0.0f;
    // Matrices are 64 bytes each and stored by columns, so the translation starts 48 bytes in,
    // after three columns of 16. The tenth matrix's x is at 9 * 64 + 48 = 624, and cube 9 stands
    // at 3 * 9 = 27.
    std::memcpy(&x, run.device.memory[0].data() + 9 * 64 + 48, 4);
    EXPECT_EQ(27.0f, x);
}

// A cube run drawn through the batch renderer with a material of a shader
// whose one pass has a plain variant and, when asked, an instancing variant.
struct InstancedPassRun : CubeRun
{
    explicit InstancedPassRun(size_t cubes, bool instancingVariant = true, bool enableVariants = true)
        : CubeRun(std::vector<Vector3f>(cubes, Vector3f(1.0f, 1.0f, 1.0f)))
    {
        // The instancing caps are global, so the old value is kept for the destructor to put back.
        savedCaps = Instancing::gCaps;
        Instancing::gCaps = Instancing::kCapsSupported;
        shader = shader_test_support::LoadBuiltShader(
            std::string("Shader \"Instanced\"\nSubShader\n  Pass\n    Tag LightMode ForwardBase\n    Variant\n") +
            (instancingVariant ? "    Variant INSTANCING_ON\n" : "") +
            "    GLSL\n#version 300 es\nvoid main() {}\n    ENDGLSL\n  EndPass\nEndSubShader\n");
        material = Object::Produce<Material>();
        material->SetShader(shader);
        // This takes a reference that the destructor has to release. Tests change
        // enableInstancingVariants on this shared data directly, and the next Apply sees the
        // change.
        data = material->AcquireSharedMaterialData();
        data->enableInstancingVariants = enableVariants;
        pass = shader->GetTintworkShader()->GetActiveSubShader().GetPass(0);
    }
    // Goes from user to used: the data reference, the material, then the shader the material
    // points to. The base class then cleans up the queue and the world.
    ~InstancedPassRun()
    {
        data->Release();
        DestroySingleObject(material);
        DestroySingleObject(shader);
        Instancing::gCaps = savedCaps;
    }
    void Apply(BatchRenderer& batcher, uint32_t flags = kBatchingInstanced)
    {
        batcher.ApplyShaderPass(context, *data, shader, pass, 0, flags, false);
    }
    // The run's instances added in order, each after the loop's batching test.
    void AddAll(BatchRenderer& batcher, uint32_t flags = kBatchingInstanced)
    {
        // The order of the three steps matters: the node is tested against the pending batch, that
        // batch is drawn if the node does not fit, and only then is the node added. Adding first
        // would put it in a batch it cannot share.
        for (const BatchInstanceData& instance : instances)
        {
            const BatchBreakCause cause = batcher.CanBatch(queue.GetNode(instance.nodeIndex), flags);
            if (cause != kBatchBreakNone)
                batcher.Flush(cause);
            batcher.Add(instance);
        }
    }
    // Instance counts in draw order since the log was last cleared. Plain draws appear as 0, so
    // the list shows both how many draws there were and of which kind.
    std::vector<uint32_t> InstancedCounts() const
    {
        std::vector<uint32_t> counts;
        for (const BatchCountingDevice::Instanced& draw : device.instanced)
            counts.push_back(draw.count);
        return counts;
    }

    uint32_t savedCaps = 0;
    Shader* shader = nullptr;
    Material* material = nullptr;
    SharedMaterialData* data = nullptr;
    Tintwork::Pass* pass = nullptr;
    Tintwork::ShaderPassContext context;
};

TEST(BatchRendererInstancing, APassDrawsInstancedOnlyWhenTheLoopTheMaterialThePassAndTheFlagsAllAllowIt)
{
    struct Case
    {
        const char* name;
        bool loopInstancing, variant, materialEnables;
        uint32_t flags;
        bool instanced;
    };
    // The first row allows everything and each other row takes away one condition, so a failure
    // names the condition that was ignored.
    const Case cases[] = {
        {"all allow it", true, true, true, kBatchingInstanced, true},
        {"the loop does not instance", false, true, true, kBatchingInstanced, false},
        {"the pass has no instancing variant", true, false, true, kBatchingInstanced, false},
        {"the material does not enable its variants", true, true, false, kBatchingInstanced, false},
        {"the draws are not flagged instanced", true, true, true, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InstancedPassRun run(4, c.variant, c.materialEnables);
        EXPECT_EQ(c.variant, run.pass->HasInstancingVariant()) << "set by the builder from the variant list";
        RenderLoopStats stats;
        BatchRenderer batcher(stats, run.queue, false, c.loopInstancing);
        run.Apply(batcher, c.flags);
        // The pass must be applied in every case; refusing to instance means falling back to plain
        // draws, not dropping the pass.
        ASSERT_TRUE(batcher.IsPassApplied());
        EXPECT_EQ(c.instanced, batcher.IsInstancingActive());
        run.AddAll(batcher, c.flags);
        // The instances are still pending until this flush, so the counters can be read only after
        // it.
        batcher.EndLoopFlush();
        // The loop's statistics do not depend on how the batch is drawn: four equal cubes are one
        // batch of four either way.
        EXPECT_EQ(1, stats.batches);
        EXPECT_EQ(4, stats.instances);
        if (c.instanced)
        {
            // One fill and one draw of all four instances.
            EXPECT_EQ(1, run.device.fills);
            EXPECT_EQ(std::vector<uint32_t>{4}, run.InstancedCounts());
        }
        else
        {
            EXPECT_EQ(0, run.device.fills);
            // A plain draw per cube (instance count 0: not an instanced draw).
            EXPECT_EQ(std::vector<uint32_t>(4, 0u), run.InstancedCounts());
        }
    }
}

TEST(BatchRendererInstancing, PropertyBlocksAndBatchingFlagsDecideWhatJoinsAnInstancedBatch)
{
    // Node 1 takes a value the programs do not read (instanceable), node 2 an array (not instanceable).
    ShaderPropertySheet unread, array;
    // The nodes only point to these sheets, so they are declared outside the loop and outlive each
    // run.
    unread.SetFloat(shader_test_support::PropertyName("_Unread"), 1.0f);
    const float values[2] = {1.0f, 2.0f};
    array.SetFloatArray(shader_test_support::PropertyName("_Weights"), values, 2);
    struct Case
    {
        const char* name;
        bool loopInstancing, variant;
        uint32_t flags;
        BatchBreakCause expected[3];
    };
    // Expected causes are for nodes 0, 1 and 2 in turn. Instanced, node 1's block is no obstacle
    // because no program reads its value; drawn plainly, the same block breaks the batch, since
    // the whole batch shares one set of properties.
    const Case cases[] = {
        {"instanced", true, true, kBatchingInstanced, {kBatchBreakNone, kBatchBreakNone, kBatchBreakNotInstanceable}},
        {"the loop does not instance",
         false,
         true,
         kBatchingInstanced,
         {kBatchBreakNone, kBatchBreakPropertyBlock, kBatchBreakPropertyBlock}},
        {"instanced, other flags",
         true,
         true,
         kBatchingInstanced | kBatchingProcedural,
         {kBatchBreakInstancingFlags, kBatchBreakInstancingFlags, kBatchBreakInstancingFlags}},
        // Flags matter only to a pass drawn instanced.
        {"no instancing variant, other flags",
         true,
         false,
         kBatchingInstanced | kBatchingProcedural,
         {kBatchBreakNone, kBatchBreakPropertyBlock, kBatchBreakPropertyBlock}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InstancedPassRun run(3, c.variant);
        RenderNode* nodes[3];
        for (int i = 0; i < 3; ++i)
            nodes[i] = &run.queue.GetNode(run.instances[size_t(i)].nodeIndex);
        nodes[1]->customProperties = &unread;
        // The two hash parts differ between the blocks and from node 0, so no two nodes seem to
        // have equal properties.
        nodes[1]->customPropertiesHash[0] = 11;
        nodes[1]->customPropertiesHash[1] = 21;
        nodes[2]->customProperties = &array;
        nodes[2]->customPropertiesHash[0] = 12;
        nodes[2]->customPropertiesHash[1] = 22;
        RenderLoopStats stats;
        BatchRenderer batcher(stats, run.queue, false, c.loopInstancing);
        // Applied with the default flags while CanBatch gets the case's own, which is how the rows
        // with other flags create a difference.
        run.Apply(batcher);
        // Gives CanBatch a pending batch to compare with. Nothing else is added, so all three
        // nodes are judged against the same one.
        batcher.Add(run.instances[0]);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.expected[i], batcher.CanBatch(*nodes[i], c.flags)) << "node " << i;
        // The sheets belong to this test, so the nodes drop them before the flush and before the
        // run's queue is cleaned up.
        for (RenderNode* node : nodes)
            node->customProperties = nullptr;
        batcher.EndLoopFlush();
    }
}

TEST(BatchRendererInstancing, AStateChangeDrawsThePendingInstancesAndTheNextPassDecidesAgain)
{
    InstancedPassRun run(6);
    RenderLoopStats stats;
    BatchRenderer batcher(stats, run.queue, false, true);
    run.Apply(batcher);
    for (size_t i = 0; i < 3; ++i)
        batcher.Add(run.instances[i]);
    EXPECT_EQ(3u, batcher.GetPendingCount());
    EXPECT_EQ(0, run.device.fills) << "nothing is drawn before the state changes";

    // The loop flushes before it applies another material's pass.
    batcher.Flush(kBatchBreakMaterial);
    EXPECT_EQ(1, stats.breaks[kBatchBreakMaterial]);
    EXPECT_EQ(std::vector<uint32_t>{3}, run.InstancedCounts());
    // Changed after the flush, since the three pending instances belonged to the pass as it was
    // applied before.
    run.data->enableInstancingVariants = false;
    run.Apply(batcher);
    EXPECT_FALSE(batcher.IsInstancingActive());
    batcher.Add(run.instances[3]);
    batcher.Add(run.instances[4]);
    batcher.Flush(kBatchBreakMaterial);
    // The log runs on through the whole test: the earlier draw of three stays in front and two
    // plain draws follow it.
    EXPECT_EQ((std::vector<uint32_t>{3, 0, 0}), run.InstancedCounts()) << "plain draws, one by one";
    EXPECT_EQ(1, run.device.fills);

    // Instancing again: the batcher is built anew for the pass.
    run.data->enableInstancingVariants = true;
    run.Apply(batcher);
    ASSERT_TRUE(batcher.IsInstancingActive());
    batcher.Add(run.instances[5]);
    batcher.EndLoopFlush();
    EXPECT_EQ((std::vector<uint32_t>{3, 0, 0, 1}), run.InstancedCounts());
    EXPECT_EQ(2, run.device.fills) << "a single instance of an instanced pass is drawn instanced";
    // Three instanced, two plain and one instanced again: the statistics count them all alike.
    EXPECT_EQ(6, stats.instances);
}

// The whole frame: the camera culls, the forward loop sorts and applies the
// instanced pass, and the batch renderer hands the run to the mesh renderers'
// instancing. Twenty cubes with a limit of sixteen give two fills and two draws
// at base instance 0; the fills hold the cubes' world matrices.
TEST(BatchRendererInstancing, ACamerasFrameDrawsCubesOfOneInstancedMaterialInstanced)
{
    struct Case
    {
        const char* name;
        bool enableVariants;
        std::vector<uint32_t> counts;
        int fills;
        uint32_t dynamicBatchedCalls;
    };
    const Case cases[] = {
        {"instanced", true, {16, 4}, 2, 0},
        // Small cubes of a plain pass: one dynamic batch instead.
        {"variants not enabled", false, {}, 0, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built with no cubes, for its device, world, shader and material; the loop below adds
        // cubes that use that material.
        InstancedPassRun run(0, true, c.enableVariants);
        std::vector<float> xs;
        for (int i = 0; i < 20; ++i)
        {
            // All in view of the camera 60 units back.
            GameObject& cube = run.world.MakeCube(Vector3f(1.5f * float(i), 0.0f, 0.0f));
            cube.QueryComponent<MeshRenderer>()->SetMaterial(PPtr<Material>(run.material), 0);
            // Multiples of 1.5 up to 28.5 are exact in a float, so the positions read back can be
            // looked up by equality.
            xs.push_back(1.5f * float(i));
        }
        // Drops anything logged during setup, so the counts below are those of the one frame.
        run.device.instanced.clear();
        run.world.RenderFrame();
        EXPECT_EQ(c.counts, run.InstancedCounts());
        EXPECT_EQ(c.fills, run.device.fills);
        EXPECT_EQ(c.dynamicBatchedCalls, run.device.GetFrameStats().GetDraw().dynamicBatchedCalls);
        // The plain case maps no constant buffers, so there are no matrices to look at.
        if (c.fills == 0)
            continue;
        // The second draw starts at slot 0 as well, because it reads a fill of its own.
        for (const BatchCountingDevice::Instanced& draw : run.device.instanced)
            EXPECT_EQ(0u, draw.base);
        // The last fill: four cubes' matrices, each a cube's position.
        ASSERT_EQ(1u, run.device.memory.size());
        ASSERT_GE(run.device.memory[0].size(), size_t(4 * 64));
        std::vector<float> filled;
        for (int k = 0; k < 4; ++k)
        {
            float x = 0.0f;
            // The x of the translation in matrix k, 48 bytes into its 64.
            std::memcpy(&x, run.device.memory[0].data() + k * 64 + 48, 4);
            filled.push_back(x);
        }
        // Keeps the positions that belong to a cube; if this equals the full list, none was
        // foreign. The loop decides the order of the cubes, so the test does not say which four
        // come last.
        std::vector<float> rest;
        for (float x : filled)
            if (std::find(xs.begin(), xs.end(), x) != xs.end())
                rest.push_back(x);
        EXPECT_EQ(filled, rest) << "every filled matrix is a cube's";
        // Sorting brings equal values together, so adjacent_find reaches the end only if no cube
        // was filled twice.
        std::sort(filled.begin(), filled.end());
        EXPECT_EQ(filled.end(), std::adjacent_find(filled.begin(), filled.end())) << "four different cubes";
    }
}
} // namespace render_multiple_meshes_tests
