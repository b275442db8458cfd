// Fisheye and the screen overlay through the camera's filter callback: the
// aspect-scaled strengths, the overlay's settings and blend-mode pass, and
// the copy without a shader.
#include <gtest/gtest.h>

#include "Scripts/Engine/Texture/TextureClasses.h"
#include "Scripts/Game/Effects/ScreenEffects.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <string>
#include <vector>

namespace screen_effect_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::ClearCalls;
using effect_tests::EffectFixture;

class ScreenEffectTest : public EffectFixture
{
};

TEST_F(ScreenEffectTest, FisheyeScalesItsHorizontalStrengthByTheAspect)
{
    struct Case
    {
        int width, height;
        float x, y;
    } cases[] = {{1920, 1080, 0.05f, 0.05f}, {1000, 1000, 1.5f, 0.0f}, {300, 600, 0.2f, 0.4f}};
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("case " + std::to_string(index));
        const std::string suffix = std::to_string(index++);
        RenderTexture* source = MakeTexture(c.width, c.height, "source");
        RenderTexture* destination = MakeTexture(c.width, c.height, "destination");
        auto* fisheye = AddEffect<oe::Fisheye>(MakeCamera(("Camera" + suffix).c_str(), Vector3f()).GetGameObject());
        fisheye->fishEyeShader = Managed<oe::Shader>(LoadShader("Fisheye.shader"));
        fisheye->strengthX = c.x;
        fisheye->strengthY = c.y;
        ClearCalls();
        RunFilter(fisheye, source, destination);
        EXPECT_EQ(std::vector<std::string>{"blit source>destination pass -1"}, Calls());
        const oe::Vector4 v = fisheye->fisheyeMaterial->GetVector(corvid::NewString("_Intensity"));
        const float aspect = float(c.width) / float(c.height);
        EXPECT_FLOAT_EQ(c.x * aspect * 0.15625f, v.x);
        EXPECT_FLOAT_EQ(c.y * 0.15625f, v.y);
        EXPECT_FLOAT_EQ(v.x, v.z);
        EXPECT_FLOAT_EQ(v.y, v.w);
        if (index == 1)
            EXPECT_FLOAT_EQ(0.0078125f, v.y);
    }
}

TEST_F(ScreenEffectTest, TheOverlayDrawsWithTheBlendModesPassOrIsCopiedWithoutItsShader)
{
    RenderTexture* source = MakeTexture(320, 200, "source");
    RenderTexture* destination = MakeTexture(320, 200, "destination");
    auto* overlay = AddEffect<oe::ScreenOverlay>(MakeCamera("Main", Vector3f()).GetGameObject());
    overlay->overlayShader = Managed<oe::Shader>(LoadShader("ScreenOverlay.shader"));
    overlay->texture = oe::Texture2D::New(8, 8);
    overlay->intensity = 0.25f;
    for (int mode : {3, 0, 4})
    {
        overlay->blendMode = mode;
        ClearCalls();
        RunFilter(overlay, source, destination);
        EXPECT_EQ(std::vector<std::string>{"blit source>destination pass " + std::to_string(mode)}, Calls());
    }
    oe::Material* material = overlay->overlayMaterial;
    EXPECT_FLOAT_EQ(0.25f, material->GetFloat(corvid::NewString("_Intensity")));
    EXPECT_EQ(overlay->texture, material->GetTexture(corvid::NewString("_Overlay")));
    const oe::Vector4 transform = material->GetVector(corvid::NewString("_UV_Transform"));
    EXPECT_FLOAT_EQ(1.0f, transform.x);
    EXPECT_FLOAT_EQ(0.0f, transform.y);
    EXPECT_FLOAT_EQ(0.0f, transform.z);
    EXPECT_FLOAT_EQ(1.0f, transform.w);

    auto* missing = AddEffect<oe::ScreenOverlay>(MakeCamera("Other", Vector3f()).GetGameObject());
    ClearCalls();
    RunFilter(missing, source, destination);
    EXPECT_EQ(std::vector<std::string>{"copy source>destination"}, Calls());
    EXPECT_FALSE(NativeOf(missing)->GetEnabled());
}
} // namespace screen_effect_tests
