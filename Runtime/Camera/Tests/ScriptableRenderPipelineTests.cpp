// The scriptable pipeline hand-over: it needs both a managed runtime and a
// resolving pipeline asset, and default materials come from the asset's script.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ScriptableRenderPipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scriptable_render_pipeline_tests
{
std::vector<std::string> g_Methods;
Material* g_Answer = nullptr;

Material* InvokeMaterialMethod(Object&, const char* method)
{
    g_Methods.push_back(method);
    return g_Answer;
}

class ScriptableRenderPipelineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Methods.clear();
        m_Previous = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
        settings = Object::Produce<GraphicsSettings>();
        settings->Reset();
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, settings);
        // Any live object stands in for the pipeline asset.
        asset = Object::Produce<GraphicsSettings>();
    }
    void TearDown() override
    {
        GetRenderPipelineManagedCalls() = RenderPipelineManagedCalls();
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Previous);
        DestroySingleObject(settings);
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
        GetRenderPipelineManagedCalls().invokeMaterialMethod = c.runtime ? InvokeMaterialMethod : nullptr;
        settings->SetRenderPipeline(c.reference ? asset->GetInstanceID() : 0);
        EXPECT_EQ(c.expected, ScriptableRenderContext::ShouldUseRenderPipeline()) << c.runtime << c.reference;
    }
    // A reference to an object that is gone no longer hands over.
    DestroySingleObject(asset);
    asset = nullptr;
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
    for (int kind = 0; kind < ScriptableRenderPipeline::kDefaultMaterialKindCount; kind++)
        EXPECT_EQ(answer, ScriptableRenderPipeline::GetDefaultMaterial(kind)) << kind;
    g_Answer = nullptr;
    EXPECT_EQ(
        (std::vector<std::string>{"GetDefaultMaterial", "GetDefaultParticleMaterial", "GetDefaultLineMaterial",
                                  "GetDefaultTerrainMaterial", "GetDefaultUIMaterial", "GetDefaultUIOverdrawMaterial",
                                  "GetDefaultUIETC1SupportedMaterial", "GetDefault2DMaterial"}),
        g_Methods);
    g_Methods.clear();
    EXPECT_EQ(nullptr, ScriptableRenderPipeline::GetDefaultMaterial(8));
    EXPECT_EQ(nullptr, ScriptableRenderPipeline::GetDefaultMaterial(-1));
    EXPECT_TRUE(g_Methods.empty());
}
} // namespace scriptable_render_pipeline_tests
