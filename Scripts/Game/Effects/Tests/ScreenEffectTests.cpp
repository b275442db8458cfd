// Fisheye, the screen overlay, edge detection and tilt shift through the
// camera's filter callback: the aspect-scaled strengths, the overlay's
// settings and blend-mode pass, the edge modes' camera flags, the tilt
// shift's passes and reduced-size blur, and the copy without a shader.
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

// Adds nothing to the shared fixture and gives these tests a suite name of their own. Each test
// drives an effect through its filter and reads two results: the recorded calls, which show the
// pass and any temporaries, and the material, which shows the settings after the effect has scaled
// or limited them.
class ScreenEffectTest : public EffectFixture
{
};

// Both strengths are scaled by 0.15625 and the horizontal one also by width over height, so the
// distortion follows the shape of the picture.
TEST_F(ScreenEffectTest, FisheyeScalesItsHorizontalStrengthByTheAspect)
{
    // A wide, a square and a tall picture. For 300x600 the aspect is 0.5, so x is 0.2 × 0.5 ×
    // 0.15625 = 0.015625 and y is 0.4 × 0.15625 = 0.0625. The square case has a zero y strength,
    // which must stay zero.
    struct Case
    {
        int width, height;
        float x, y;
    } cases[] = {{1920, 1080, 0.05f, 0.05f}, {1000, 1000, 1.5f, 0.0f}, {300, 600, 0.2f, 0.4f}};
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("case " + std::to_string(index));
        // The suffix takes the old index and raises it, so from here to the end of the body the
        // index is one past the current case.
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
        // Both sides are converted first, as whole-number division would turn 1920 / 1080 into 1.
        const float aspect = float(c.width) / float(c.height);
        EXPECT_FLOAT_EQ(c.x * aspect * 0.15625f, v.x);
        EXPECT_FLOAT_EQ(c.y * 0.15625f, v.y);
        // The vector holds the pair twice: z repeats x and w repeats y.
        EXPECT_FLOAT_EQ(v.x, v.z);
        EXPECT_FLOAT_EQ(v.y, v.w);
        // The index was raised above, so 1 means the first case. Its y is also checked against a
        // written-out number, 0.05 × 0.15625 = 0.0078125, which does not depend on the formula
        // used in the checks above.
        if (index == 1)
        {
            EXPECT_FLOAT_EQ(0.0078125f, v.y);
        }
    }
}

// The blend mode's number is used directly as the pass, so the order of the shader's passes and
// the mode values must stay in step.
TEST_F(ScreenEffectTest, TheOverlayDrawsWithTheBlendModesPassOrIsCopiedWithoutItsShader)
{
    RenderTexture* source = MakeTexture(320, 200, "source");
    RenderTexture* destination = MakeTexture(320, 200, "destination");
    auto* overlay = AddEffect<oe::ScreenOverlay>(MakeCamera("Main", Vector3f()).GetGameObject());
    overlay->overlayShader = Managed<oe::Shader>(LoadShader("ScreenOverlay.shader"));
    overlay->texture = oe::Texture2D::New(8, 8);
    overlay->intensity = 0.25f;
    // One component runs with three modes in turn, out of numeric order, so a pass kept from the
    // previous frame would show up as a mismatch.
    for (int mode : {3, 0, 4})
    {
        overlay->blendMode = mode;
        ClearCalls();
        RunFilter(overlay, source, destination);
        EXPECT_EQ(std::vector<std::string>{"blit source>destination pass " + std::to_string(mode)}, Calls());
    }
    // Read after the loop, so these are the values set by the last frame.
    oe::Material* material = overlay->overlayMaterial;
    EXPECT_FLOAT_EQ(0.25f, material->GetFloat(corvid::NewString("_Intensity")));
    EXPECT_EQ(overlay->texture, material->GetTexture(corvid::NewString("_Overlay")));
    // The four parts are those of an identity 2×2 matrix, which leaves the overlay's coordinates
    // as they are.
    const oe::Vector4 transform = material->GetVector(corvid::NewString("_UV_Transform"));
    EXPECT_FLOAT_EQ(1.0f, transform.x);
    EXPECT_FLOAT_EQ(0.0f, transform.y);
    EXPECT_FLOAT_EQ(0.0f, transform.z);
    EXPECT_FLOAT_EQ(1.0f, transform.w);

    // No shader is assigned here. The frame must still reach the destination, so it is copied, and
    // the component is switched off.
    auto* missing = AddEffect<oe::ScreenOverlay>(MakeCamera("Other", Vector3f()).GetGameObject());
    ClearCalls();
    RunFilter(missing, source, destination);
    EXPECT_EQ(std::vector<std::string>{"copy source>destination"}, Calls());
    EXPECT_FALSE(NativeOf(missing)->GetEnabled());
}
TEST_F(ScreenEffectTest, EdgeModesDrawTheirPassAndOnlyEverAddCameraFlags)
{
    // The fake device does not fill in its format support, so format 1 is marked as supported
    // before the effects run their support check.
    GetGraphicsCaps().m_SupportsRenderTextureFormat[1] = true;
    RenderTexture* source = MakeTexture(320, 200, "source");
    RenderTexture* destination = MakeTexture(320, 200, "destination");
    Camera& camera = MakeCamera("Main", Vector3f());
    auto* edges = AddEffect<oe::EdgeDetection>(camera.GetGameObject());
    edges->edgeDetectShader = Managed<oe::Shader>(LoadShader("EdgeDetect.shader"));
    edges->sensitivityDepth = 2.0f;
    edges->sensitivityNormals = 3.0f;
    edges->edgesOnlyBgColor = oe::Color(0.0f, 0.5f, 1.0f, 1.0f);
    // The default mode 3 asks for depth when enabled.
    RunFilter(edges, source, destination);
    EXPECT_EQ(std::vector<std::string>{"blit source>destination pass 3"}, Calls());
    EXPECT_EQ(1u, camera.GetDepthTextureMode());
    // x is the depth sensitivity and y the normals sensitivity. z is a fixed 1, and w repeats the
    // normals value.
    const oe::Vector4 sensitivity = edges->edgeDetectMaterial->GetVector(corvid::NewString("_Sensitivity"));
    EXPECT_FLOAT_EQ(2.0f, sensitivity.x);
    EXPECT_FLOAT_EQ(3.0f, sensitivity.y);
    EXPECT_FLOAT_EQ(1.0f, sensitivity.z);
    EXPECT_FLOAT_EQ(3.0f, sensitivity.w);
    EXPECT_FLOAT_EQ(0.5f, edges->edgeDetectMaterial->GetVector(corvid::NewString("_BgColor")).y);

    // The steps share one camera, so the flags accumulate. Mode 0 adds bit 2 to the depth bit
    // already there, giving 3, and the later modes leave 3 in place because flags are added and
    // not taken away.
    struct Step
    {
        int mode;
        unsigned flags;
    } steps[] = {{0, 3u}, {3, 3u}, {4, 3u}, {7, 3u}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE("mode " + std::to_string(step.mode));
        edges->mode = step.mode;
        ClearCalls();
        RunFilter(edges, source, destination);
        // Modes outside 0 to 4 still select the pass of their number.
        EXPECT_EQ(std::vector<std::string>{"blit source>destination pass " + std::to_string(step.mode)}, Calls());
        EXPECT_EQ(step.flags, camera.GetDepthTextureMode());
        // oldMode follows the mode after each frame, including the out-of-range 7, so a later
        // change can be told from an unchanged setting.
        EXPECT_EQ(step.mode, edges->oldMode);
    }
    // A fresh camera in luminance mode is asked for nothing but the support check's depth.
    Camera& plain = MakeCamera("Plain", Vector3f());
    // The first camera already holds both flags and would hide what mode 4 asks for, so this check
    // needs a camera with no earlier effect.
    auto* luminance = AddEffect<oe::EdgeDetection>(plain.GetGameObject());
    luminance->edgeDetectShader = edges->edgeDetectShader;
    luminance->mode = 4;
    RunFilter(luminance, source, destination);
    EXPECT_EQ(1u, plain.GetDepthTextureMode());
}

// Each case builds a new effect on a new camera, so a texture or value set on one case's material
// cannot satisfy the checks of the next.
TEST_F(ScreenEffectTest, TiltShiftPicksItsPassAndBlursAtReducedSizeWhenAsked)
{
    GetGraphicsCaps().m_SupportsRenderTextureFormat[1] = true;
    // The blur pass is twice the quality plus the mode: quality 2 in mode 1 gives 5, and quality 1
    // in mode 0 gives 2. With downsample 1 the same blur, here 2 × 1 + 1 = 3, goes to a half-size
    // temporary, and pass 6 then combines it with the source. A negative blur size, such as -3,
    // reaches the shader as 0, while 7 passes unchanged.
    struct Case
    {
        int mode, quality, downsample;
        float maxBlur, blurSize;
        std::vector<std::string> calls;
    } cases[] = {
        {0, 0, 0, 5.0f, 5.0f, {"blit source>destination pass 0"}},
        {1, 2, 0, 5.0f, 5.0f, {"blit source>destination pass 5"}},
        {0, 1, 0, -3.0f, 0.0f, {"blit source>destination pass 2"}},
        {1,
         1,
         1,
         7.0f,
         7.0f,
         {"take T1 160x100 format 0", "blit source>T1 pass 3", "blit source>destination pass 6", "release T1"}},
    };
    RenderTexture* source = MakeTexture(320, 200, "source");
    RenderTexture* destination = MakeTexture(320, 200, "destination");
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("case " + std::to_string(index));
        auto* tilt = AddEffect<oe::TiltShift>(
            MakeCamera(("Camera" + std::to_string(index++)).c_str(), Vector3f()).GetGameObject());
        tilt->tiltShiftShader = Managed<oe::Shader>(LoadShader("TiltShift.shader"));
        tilt->mode = c.mode;
        tilt->quality = c.quality;
        tilt->downsample = c.downsample;
        tilt->maxBlurSize = c.maxBlur;
        tilt->blurArea = 2.5f;
        ClearCalls();
        RunFilter(tilt, source, destination);
        EXPECT_EQ(c.calls, Calls());
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
        EXPECT_FLOAT_EQ(c.blurSize, tilt->tiltShiftMaterial->GetFloat(corvid::NewString("_BlurSize")));
        EXPECT_FLOAT_EQ(2.5f, tilt->tiltShiftMaterial->GetFloat(corvid::NewString("_BlurArea")));
        // The blurred texture is bound just for the downsampled case; the direct cases draw
        // straight to the destination. The texture has been released by now, so the check compares
        // the pointer with null and does not read from it.
        EXPECT_EQ(c.downsample > 0, tilt->tiltShiftMaterial->GetTexture(corvid::NewString("_Blurred")) != nullptr);
    }
}
} // namespace screen_effect_tests
