// Global fog through the camera's filter callback: the heights sent, the
// pushed-back start, the pass by which fogs are on, the quad whose vertex z
// names its corner ray, and the copy with both fogs off.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Game/Effects/GlobalFog.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <string>
#include <vector>

namespace fog_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::ClearCalls;
using effect_tests::EffectFixture;
using effect_tests::Immediate;

// The scene's render settings, which the fog reads, for the test's duration.
class FogTest : public EffectFixture
{
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        m_Settings = Object::Produce<RenderSettings>();
        m_Previous = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
        SetManagerPtrInContext(ManagerContext::kRenderSettings, m_Settings);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kRenderSettings, m_Previous);
        DestroySingleObject(m_Settings);
        EffectFixture::TearDown();
    }
    RenderSettings* m_Settings = nullptr;
    Object* m_Previous = nullptr;
};

TEST_F(FogTest, TheHeightAndDistanceVectorsAndThePassFollowTheSettings)
{
    GetGraphicsCaps().m_SupportsRenderTextureFormat[1] = true;
    RenderTexture* source = MakeTexture(320, 200, "source");
    RenderTexture* destination = MakeTexture(320, 200, "destination");
    Camera& camera = MakeCamera("Main", Vector3f(0, 2, 0));
    auto* fog = AddEffect<oe::GlobalFog>(camera.GetGameObject());
    fog->fogShader = Managed<oe::Shader>(LoadShader("GlobalFog.shader"));
    fog->height = 5.0f;
    fog->startDistance = -4.0f;
    Immediate().clear();
    RunFilter(fog, source, destination);
    EXPECT_EQ(std::vector<std::string>{"target destination"}, Calls());
    // Three units below the fog top: inside it.
    const oe::Vector4 heights = fog->fogMaterial->GetVector(corvid::NewString("_HeightParams"));
    EXPECT_FLOAT_EQ(5.0f, heights.x);
    EXPECT_FLOAT_EQ(-3.0f, heights.y);
    EXPECT_FLOAT_EQ(1.0f, heights.z);
    EXPECT_FLOAT_EQ(1.0f, heights.w);
    const oe::Vector4 distance = fog->fogMaterial->GetVector(corvid::NewString("_DistanceParams"));
    EXPECT_FLOAT_EQ(0.0f, distance.x);
    EXPECT_FLOAT_EQ(1.0f, distance.y);
    EXPECT_FLOAT_EQ(2.0f, fog->fogMaterial->GetVector(corvid::NewString("_CameraWS")).y);
    // One quad, its corners' z naming the rows bottom-left 3 to top-left 0.
    EXPECT_EQ((std::vector<std::string>{"begin quads", "v 0 0 3", "v 1 0 2", "v 1 1 1", "v 0 1 0"}), Immediate());

    // Above the fog top it is outside; the passes follow which fogs are on.
    camera.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(0, 7, 0));
    fog->startDistance = 3.0f;
    fog->excludeFarPixels = false;
    fog->heightFog = false;
    RunFilter(fog, source, destination);
    EXPECT_FLOAT_EQ(2.0f, fog->fogMaterial->GetVector(corvid::NewString("_HeightParams")).y);
    EXPECT_FLOAT_EQ(0.0f, fog->fogMaterial->GetVector(corvid::NewString("_HeightParams")).z);
    EXPECT_FLOAT_EQ(-3.0f, fog->fogMaterial->GetVector(corvid::NewString("_DistanceParams")).x);
    EXPECT_FLOAT_EQ(2.0f, fog->fogMaterial->GetVector(corvid::NewString("_DistanceParams")).y);

    fog->distanceFog = false;
    ClearCalls();
    RunFilter(fog, source, destination);
    EXPECT_EQ(std::vector<std::string>{"copy source>destination"}, Calls());
}
} // namespace fog_tests
