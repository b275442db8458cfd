/*
 * Checks that canvas batches registered with the scene turn into render nodes with the right clip
 * keyword, property sheets and draw calls. The fixture owns a shader, a material and canvas
 * buffers; AddBatch registers a renderer that uses them, and Extract culls for a camera and fills
 * a queue with nodes. Drawing a node ends in the counting device. Reference counts taken between
 * the steps show who still holds the buffers and sheets.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

namespace canvas_batch_tests
{
using camera_tests::CameraWorld;

// Both overrides record the call instead of drawing, so a test can compare the calls with its
// sub-batches. Overriding one DrawBuffers overload would hide the base class's others, hence the
// using declaration.
class DrawCountingDevice : public shader_test_support::FakeGLESDevice
{
public:
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override { sheets++; }
    using GfxDevice::DrawBuffers;
    void DrawBuffers(GfxBuffer*, int, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int,
                     VertexDeclaration*, ShaderChannelMask) override
    {
        counts.push_back(ranges[0].indexCount);
    }
    int sheets = 0;
    std::vector<uint32_t> counts;
};

class CanvasBatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Shader = shader_test_support::LoadBuiltShader(R"(Shader "Test/UI"
SubShader
  Pass
    GLSL
#version 300 es
void main() {}
    ENDGLSL
  EndPass
EndSubShader
)");
        material = Material::CreateMaterial(m_Shader, Object::kHideAndDontSave);
        buffers = new UI::CanvasBuffers();
    }
    // The renderers go first because a registered batch holds a reference to the buffers; Release
    // then gives up the one from new. The material goes before the shader it was made from.
    void TearDown() override
    {
        GetRendererScene().ClearIntermediateRenderers();
        buffers->Release();
        DestroySingleObject(material);
        DestroySingleObject(m_Shader);
    }
    CanvasBatchIntermediateRenderer* AddBatch(bool clip)
    {
        return AddCanvasIntermediateRenderer(nullptr, buffers, nullptr, 24, Matrix4x4f::identity, 7,
                                             AABB(Vector3f(), Vector3f(1, 1, 1)), PPtr<Material>(material), 5, 0, false,
                                             nullptr, clip);
    }
    // The node of the scene list's renderers, as a camera's extraction makes them.
    size_t Extract(Camera& camera, RenderNodeQueue& queue)
    {
        CullResults results;
        camera.Cull(results);
        ExtractRenderNodeQueue(results, kExtractionFlagsAll, queue);
        return queue.GetNodeCount();
    }

    shader_test_support::FreshTables tables;
    DrawCountingDevice device;
    CameraWorld world;
    Shader* m_Shader = nullptr;
    Material* material = nullptr;
    UI::CanvasBuffers* buffers = nullptr;
};

TEST_F(CanvasBatchTest, TheClipKeywordFollowsTheBatchWhileFlatteningAndIsPutBackAfter)
{
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
    const int keyword = keywords::Create("ORRERY_UI_CLIP_RECT");
    ShaderPropertySheet* sheet = new ShaderPropertySheet();
    // Batch and material disagree in both rounds: clip on with the keyword off, then clip off with
    // the keyword on. A node that took the material's own state would fail either way.
    for (bool materialHasIt : {false, true})
    {
        if (materialHasIt)
            material->EnableKeyword("ORRERY_UI_CLIP_RECT");
        CanvasBatchIntermediateRenderer* batch = AddBatch(!materialHasIt);
        batch->AddSubBatch(DrawBuffersRange(), sheet);
        RenderNodeQueue queue(kMemTempJobAlloc);
        ASSERT_EQ(1u, Extract(camera, queue));
        const RenderNode& node = queue.GetNode(0);
        ASSERT_NE(nullptr, node.materials[0].sharedMaterialData);
        EXPECT_EQ(!materialHasIt, node.materials[0].sharedMaterialData->shaderKeywords.test(size_t(keyword)))
            << "the node draws with the batch's clip state";
        EXPECT_EQ(materialHasIt, material->IsKeywordEnabled("ORRERY_UI_CLIP_RECT")) << "the material is as it was";
        EXPECT_EQ(7, node.canvasSortValue);
        // Otherwise the first round's batch would still be in the scene and the second extraction
        // would find two nodes instead of one.
        GetRendererScene().ClearIntermediateRenderers();
    }
    sheet->Release();
}

// The sheet's count runs 1 from new, 2 with the sub-batch, 3 with the extracted node, 2 once the
// renderer is gone and 1 after the queue is destroyed.
TEST_F(CanvasBatchTest, TheNodeKeepsItsSheetsAndDrawsEverySubBatch)
{
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
    ShaderPropertySheet* sheet = new ShaderPropertySheet();
    CanvasBatchIntermediateRenderer* batch = AddBatch(false);
    EXPECT_EQ(2, buffers->GetRefCount());
    DrawBuffersRange first;
    first.indexCount = 6;
    DrawBuffersRange second;
    second.indexCount = 12;
    batch->AddSubBatch(first, sheet);
    batch->AddSubBatch(second, nullptr);
    EXPECT_EQ(2, sheet->GetRefCount());
    {
        // The queue has a block of its own so that its destructor runs before the last count is
        // checked.
        RenderNodeQueue queue(kMemTempJobAlloc);
        ASSERT_EQ(1u, Extract(camera, queue));
        EXPECT_EQ(3, sheet->GetRefCount());
        // The renderer may go before the node is drawn.
        GetRendererScene().ClearIntermediateRenderers();
        EXPECT_EQ(1, buffers->GetRefCount());
        EXPECT_EQ(2, sheet->GetRefCount());
        const RenderNode& node = queue.GetNode(0);
        node.drawFunction(queue, 0, 9, 0);
        EXPECT_EQ((std::vector<uint32_t>{6, 12}), device.counts);
        EXPECT_EQ(1, device.sheets);
    }
    EXPECT_EQ(1, sheet->GetRefCount()) << "the node's cleanup let its copies go";
    sheet->Release();
}

TEST_F(CanvasBatchTest, ABatchWithoutSubBatchesOrCanvasGivesNoNode)
{
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
    AddBatch(false);
    RenderNodeQueue empty(kMemTempJobAlloc);
    EXPECT_EQ(0u, Extract(camera, empty));
    ShaderPropertySheet* sheet = new ShaderPropertySheet();
    CanvasBatchIntermediateRenderer* batch = AddBatch(false);
    batch->AddSubBatch(DrawBuffersRange(), sheet);
    // Losing the asset empties the batch: its sub-batch goes and the sheet falls from 2 references
    // to 1.
    batch->OnAssetDeleted();
    EXPECT_EQ(0u, batch->GetSubBatchCount());
    EXPECT_EQ(1, sheet->GetRefCount());
    RenderNodeQueue queue(kMemTempJobAlloc);
    EXPECT_EQ(0u, Extract(camera, queue));
    sheet->Release();
}
} // namespace canvas_batch_tests
