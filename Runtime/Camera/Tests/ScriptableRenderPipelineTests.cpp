// The scriptable pipeline hand-over: it needs both a managed runtime and a
// resolving pipeline asset, and default materials come from the asset's script.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ScriptableRenderPipeline.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scriptable_render_pipeline_tests
{
// The managed calls are free functions that never see the fixture, so they record into globals.
// SetUp empties this list and g_Loops before each test.
std::vector<std::string> g_Methods;
// SetUp does not reset this one, so a test that sets it must put it back to null before it ends.
Material* g_Answer = nullptr;

// Logs the method name before answering, so a test can check both which methods were asked and in
// what order. A null answer plays a pipeline that has no material of that kind.
Material* InvokeMaterialMethod(Object&, const char* method)
{
    g_Methods.push_back(method);
    return g_Answer;
}

struct LoopCall
{
    Object* asset;
    // Names are copied instead of camera pointers, so the record stays readable whatever happens
    // to the cameras later.
    std::vector<std::string> cameras;
    bool rendering; // a camera was marked as rendering while the pipeline ran
};
std::vector<LoopCall> g_Loops;

void RecordRenderLoop(Object* asset, Camera* const* cameras, size_t count, ScriptableRenderContext& context)
{
    LoopCall call{asset, {}, false};
    for (size_t i = 0; i < count; i++)
    {
        call.cameras.push_back(cameras[i]->GetGameObject().GetName());
        // Has to be sampled during the call, because the mark is gone once the render returns. One
        // marked camera is enough to set the flag.
        call.rendering = call.rendering || cameras[i]->IsCurrentlyRendering();
    }
    EXPECT_EQ(nullptr, context.GetCullCallback());
    // Gives the context cull results, which the check on GetLastCullResults further down expects
    // to find.
    context.CreateCullResults();
    g_Loops.push_back(call);
}

class ScriptableRenderPipelineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Methods.clear();
        g_Loops.clear();
        // Saved before the test's own settings replace it, so that TearDown can put it back.
        m_Previous = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
        settings = Object::Produce<GraphicsSettings>();
        settings->Reset();
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, settings);
        // Any live object stands in for the pipeline asset.
        asset = Object::Produce<GraphicsSettings>();
    }
    void TearDown() override
    {
        // Default-constructed calls drop this file's functions, which would otherwise stay hooked
        // up for later tests.
        GetRenderPipelineManagedCalls() = RenderPipelineManagedCalls();
        // Has to come before the settings are destroyed, or the context would be left pointing at
        // a dead object.
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Previous);
        DestroySingleObject(settings);
        // Null when a test has already destroyed the asset itself; destroying it again here would
        // be a double delete.
        if (asset != nullptr)
            DestroySingleObject(asset);
    }

    GraphicsSettings* settings = nullptr;
    Object* asset = nullptr;

private:
    Object* m_Previous = nullptr;
};

TEST_F(ScriptableRenderPipelineTest, CamerasAreHandedOverOnlyWithARuntimeAndAResolvingAsset)
{
    struct Case
    {
        bool runtime;
        bool reference;
        bool expected;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const Case& c : cases)
    {
        // The material call alone stands for the managed runtime here; doRenderLoop is not set in
        // this test.
        GetRenderPipelineManagedCalls().invokeMaterialMethod = c.runtime ? InvokeMaterialMethod : nullptr;
        // Instance ID 0 means that no pipeline is referenced.
        settings->SetRenderPipeline(c.reference ? asset->GetInstanceID() : 0);
        EXPECT_EQ(c.expected, ScriptableRenderContext::ShouldUseRenderPipeline()) << c.runtime << c.reference;
    }
    // A reference to an object that is gone no longer hands over.
    DestroySingleObject(asset);
    // Tells TearDown that there is nothing left to destroy.
    asset = nullptr;
    // The last row of the table left both the call and the reference in place, so only the asset's
    // destruction can change the result from true to false.
    EXPECT_FALSE(ScriptableRenderContext::ShouldUseRenderPipeline());
    EXPECT_EQ(nullptr, ScriptableRenderPipeline::GetDefaultMaterial(ScriptableRenderPipeline::kDefaultMaterial));
    EXPECT_TRUE(g_Methods.empty()) << "nothing is asked without an asset";
}

TEST_F(ScriptableRenderPipelineTest, EachMaterialKindAsksItsOwnMethodAndOtherKindsGetNull)
{
    GetRenderPipelineManagedCalls().invokeMaterialMethod = InvokeMaterialMethod;
    settings->SetRenderPipeline(asset->GetInstanceID());
    Material* answer = reinterpret_cast<Material*>(asset); // only passed through
    g_Answer = answer;
    // Kinds are asked in ascending order, so the list below also pins which number belongs to
    // which method. A new kind needs its name added at the matching position.
    for (int kind = 0; kind < ScriptableRenderPipeline::kDefaultMaterialKindCount; kind++)
        EXPECT_EQ(answer, ScriptableRenderPipeline::GetDefaultMaterial(kind)) << kind;
    g_Answer = nullptr;
    EXPECT_EQ(
        (std::vector<std::string>{"GetDefaultMaterial", "GetDefaultParticleMaterial", "GetDefaultLineMaterial",
                                  "GetDefaultTerrainMaterial", "GetDefaultUIMaterial", "GetDefaultUIOverdrawMaterial",
                                  "GetDefaultUIETC1SupportedMaterial", "GetDefault2DMaterial"}),
        g_Methods);
    g_Methods.clear();
    // Eight kinds run from 0 to 7, so 8 and -1 are the nearest values outside the range on either
    // side.
    EXPECT_EQ(nullptr, ScriptableRenderPipeline::GetDefaultMaterial(8));
    EXPECT_EQ(nullptr, ScriptableRenderPipeline::GetDefaultMaterial(-1));
    EXPECT_TRUE(g_Methods.empty());
}

TEST_F(ScriptableRenderPipelineTest, WithAPipelineEveryCameraGoesToItInOneCallInsteadOfTheBuiltInLoops)
{
    camera_tests::CameraWorld world;
    // Far is created first but gets 1 where Near gets 0. The expected order Near, Far therefore
    // cannot come from creation order.
    Camera& far = world.MakeCamera(Vector3f(0, 0, -10), 1.0f);
    far.GetGameObject().SetName("Far");
    Camera& near = world.MakeCamera(Vector3f(0, 0, -5), 0.0f);
    near.GetGameObject().SetName("Near");
    camera_tests::Listener& listener = world.Listen(near.GetGameObject());
    GetRenderPipelineManagedCalls().doRenderLoop = RecordRenderLoop;
    settings->SetRenderPipeline(asset->GetInstanceID());

    world.RenderFrame();
    // Fatal on purpose: the lines below read g_Loops[0].
    ASSERT_EQ(1u, g_Loops.size()) << "the off-screen step leaves its cameras to the pipeline";
    EXPECT_EQ(asset, g_Loops[0].asset);
    EXPECT_EQ((std::vector<std::string>{"Near", "Far"}), g_Loops[0].cameras);
    EXPECT_EQ(0u, listener.Count("OnPreCull")) << "the built-in loop did not cull";

    // A script's render of one camera hands over that camera, marked as rendering.
    g_Loops.clear();
    far.StandaloneRender(Camera::kRenderFlagSetRenderTarget);
    ASSERT_EQ(1u, g_Loops.size());
    EXPECT_EQ((std::vector<std::string>{"Far"}), g_Loops[0].cameras);
    EXPECT_TRUE(g_Loops[0].rendering);
    EXPECT_FALSE(far.IsCurrentlyRendering());

    // The pipeline's last cull results come back from a context the caller keeps.
    {
        ScriptableRenderContext context;
        Camera* cameras[] = {&near};
        EXPECT_EQ(context.GetLastCullResults(), ScriptableRenderContext::ExtractAndExecuteRenderPipelineNoCleanup(
                                                    cameras, 1, context, nullptr, nullptr));
        EXPECT_NE(nullptr, context.GetLastCullResults());
    }

    // Without the asset the built-in loops render again.
    g_Loops.clear();
    // Clears only the reference. doRenderLoop is still set, so an empty g_Loops shows that the
    // missing asset is what stops the hand-over.
    settings->SetRenderPipeline(0);
    world.RenderFrame();
    EXPECT_TRUE(g_Loops.empty());
    // The listener has been counting since the test began, so exactly 1 means that only this last
    // frame culled Near through the built-in loop.
    EXPECT_EQ(1u, listener.Count("OnPreCull"));
}

TEST_F(ScriptableRenderPipelineTest, TheDefaultMaterialIsThePipelinesWhenItGivesOne)
{
    // Material::GetDefaultMaterial asks the pipeline only between this call and its Remove
    // counterpart. The call and the asset alone are not enough, as the end of the test shows.
    InstallScriptableRenderPipelineDefaults();
    GetRenderPipelineManagedCalls().invokeMaterialMethod = InvokeMaterialMethod;
    settings->SetRenderPipeline(asset->GetInstanceID());
    Material* own = Object::Produce<Material>();
    g_Answer = own;
    EXPECT_EQ(own, Material::GetDefaultMaterial());
    EXPECT_EQ((std::vector<std::string>{"GetDefaultMaterial"}), g_Methods);
    g_Answer = nullptr;
    EXPECT_EQ(Material::GetDefaultDiffuseMaterial(), Material::GetDefaultMaterial()) << "no answer: the built-in one";
    RemoveScriptableRenderPipelineDefaults();
    // The pipeline could answer again, yet the built-in material is expected: removal has cut the
    // route, not a null answer.
    g_Answer = own;
    EXPECT_EQ(Material::GetDefaultDiffuseMaterial(), Material::GetDefaultMaterial());
    // Cleared before the material is destroyed, so the global never holds a dangling pointer.
    g_Answer = nullptr;
    DestroySingleObject(own);
}
} // namespace scriptable_render_pipeline_tests
