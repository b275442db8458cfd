// Ambient obscurance and sun shafts through the camera's filter callback,
// against the record of script graphics calls: the obscurance's sizes, blur
// pairs and projection vector from the display's size, and the shafts'
// divider, radial blur pairs and radii, mask passes and the sun behind the
// camera.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/Game/Effects/ScreenSpaceAmbientObscurance.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace scene_effect_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::ClearCalls;
using effect_tests::EffectFixture;
using Lines = std::vector<std::string>;

// Fixture with helpers that put one effect on a camera and load its shaders. The tests share one
// course: make textures and a camera, build the effect, adjust its settings, run the filter, then
// compare the recorded calls, the material's values, the camera's depth flags and the count of
// unreleased temporaries.
class SceneEffectTest : public EffectFixture
{
protected:
    // Assigns the shader and nothing else. The remaining settings keep the component's defaults,
    // so a test that depends on a particular value sets it on the returned object before running
    // the filter.
    oe::ScreenSpaceAmbientObscurance* MakeObscurance(Camera& camera)
    {
        auto* ao = AddEffect<oe::ScreenSpaceAmbientObscurance>(camera.GetGameObject());
        ao->aoShader = Managed<oe::Shader>(LoadShader("ScreenSpaceAmbientObscurance.shader"));
        return ao;
    }
    // Both shaders are needed for a working effect. The last test leaves the clear shader out and
    // gets a plain copy and a disabled component instead of shafts.
    oe::SunShafts* MakeShafts(Camera& camera)
    {
        auto* shafts = AddEffect<oe::SunShafts>(camera.GetGameObject());
        shafts->sunShaftsShader = Managed<oe::Shader>(LoadShader("SunShafts.shader"));
        shafts->simpleClearShader = Managed<oe::Shader>(LoadShader("SimpleClear.shader"));
        return shafts;
    }
    // Reads through the material pointer without a null check, so call it after a filter run has
    // made the material and before the effect is disabled, which sets the pointer back to null.
    static oe::Vector4 Vector(oe::Material* material, const char* name)
    {
        return material->GetVector(corvid::NewString(name));
    }
};

// Compares the whole record in order, so an extra blit, a changed size or a late release fails the
// case as much as a wrong pass does.
TEST_F(SceneEffectTest, ObscuranceIsDownsampledBlurredInPairsAndComposed)
{
    // In the expected calls, T1, T2 and so on number the takes in order since the record was last
    // cleared. One blur iteration is two pass 1 blits, each into a newly taken texture before the
    // previous one is released, so the blit's source stays valid while it is read. With downsample
    // 1, 320x200 becomes 160x100, and pass 4 brings it back to full size before pass 2 composes.
    struct Case
    {
        int downsample, iterations;
        Lines calls;
    } cases[] = {
        {0,
         1,
         {"take T1 320x200 format 7", "blit source>T1 pass 0", "take T2 320x200 format 7", "blit T1>T2 pass 1",
          "release T1", "take T3 320x200 format 7", "blit T2>T3 pass 1", "release T2", "blit source>destination pass 2",
          "release T3"}},
        // No blur: the unblurred obscurance is composed.
        {0, 0, {"take T1 320x200 format 7", "blit source>T1 pass 0", "blit source>destination pass 2", "release T1"}},
        {1,
         0,
         {"take T1 160x100 format 7", "blit source>T1 pass 0", "take T2 320x200 format 7", "blit T1>T2 pass 4",
          "release T1", "blit source>destination pass 2", "release T2"}},
    };
    RenderTexture* source = MakeTexture(320, 200, "source");
    RenderTexture* destination = MakeTexture(320, 200, "destination");
    int index = 0;
    for (const Case& c : cases)
    {
        // The trace uses the index before it is raised two lines down, so its number matches the
        // case's position in the table and the camera's name.
        SCOPED_TRACE("case " + std::to_string(index));
        Camera& camera = MakeCamera(("Camera" + std::to_string(index++)).c_str(), Vector3f());
        oe::ScreenSpaceAmbientObscurance* ao = MakeObscurance(camera);
        ao->downsample = c.downsample;
        ao->blurIterations = c.iterations;
        ao->radius = 0.5f;
        // Clears what building the camera and the effect may have recorded, so that the list
        // starts with this frame's first take and the numbering starts at T1.
        ClearCalls();
        RunFilter(ao, source, destination);
        EXPECT_EQ(c.calls, Calls());
        // The shader is given the squared radius: 0.5 × 0.5 = 0.25.
        EXPECT_FLOAT_EQ(0.25f, ao->aoMaterial->GetFloat(corvid::NewString("_Radius2")));
        // Bit 0 is the camera's depth flag. The mask leaves other bits out of the check.
        EXPECT_EQ(1u, camera.GetDepthTextureMode() & 1u);
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
    }

    // The projection vector uses the display's size (64 x 32 here), not the source's.
    Camera& camera = MakeCamera("Projection", Vector3f());
    // A second effect on its own camera, left at its default settings, since the projection vector
    // is worked out from the camera and the display.
    oe::ScreenSpaceAmbientObscurance* ao = MakeObscurance(camera);
    RunFilter(ao, source, destination);
    const Matrix4x4f& p = camera.GetProjectionMatrix();
    const oe::Vector4 info = Vector(ao->aoMaterial, "_ProjInfo");
    // The two sizes are far enough apart to tell which was used: the source's 320 in place of 64
    // would make x five times too small, and 200 in place of 32 would make y 6.25 times too small.
    EXPECT_FLOAT_EQ(-2.0f / (64.0f * p.Get(0, 0)), info.x);
    EXPECT_FLOAT_EQ(-2.0f / (32.0f * p.Get(1, 1)), info.y);
    // These two carry the projection's off-centre terms. Where those terms are zero, z comes to 1
    // / p.Get(0, 0) and w to 1 / p.Get(1, 1).
    EXPECT_FLOAT_EQ((1.0f - p.Get(2, 0)) / p.Get(0, 0), info.z);
    EXPECT_FLOAT_EQ((1.0f + p.Get(2, 1)) / p.Get(1, 1), info.w);
    // Disabling destroys the material; the next check makes it again.
    NativeOf(ao)->SetEnabled(false);
    EXPECT_EQ(nullptr, ao->aoMaterial);
}

// Checks the start and the end of the record exactly and counts the radial blits between them, so
// one body serves every iteration count.
TEST_F(SceneEffectTest, SunShaftsBlurTheMaskInRadialPairsAtTheChosenDivider)
{
    // From a 400x200 source, resolution 1 divides by 2, resolution 2 keeps full size, and both 0
    // and the out-of-range 5 divide by 4. Iterations are held to 1 to 4, so 9 is stored as 4 and 0
    // as 1. Blend mode 0 composes with pass 0, while 1 and 3 both give pass 4.
    struct Case
    {
        int resolution, iterations, storedIterations, blend;
        const char* size;
        int finalPass;
    } cases[] = {
        {1, 2, 2, 0, "200x100", 0},
        {2, 1, 1, 0, "400x200", 0},
        {0, 9, 4, 1, "100x50", 4},
        {5, 0, 1, 3, "100x50", 4},
    };
    RenderTexture* source = MakeTexture(400, 200, "source");
    RenderTexture* destination = MakeTexture(400, 200, "destination");
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("case " + std::to_string(index));
        Camera& camera = MakeCamera(("Camera" + std::to_string(index++)).c_str(), Vector3f());
        oe::SunShafts* shafts = MakeShafts(camera);
        shafts->resolution = c.resolution;
        shafts->radialBlurIterations = c.iterations;
        shafts->screenBlendMode = c.blend;
        ClearCalls();
        RunFilter(shafts, source, destination);
        const std::string take = std::string(c.size) + " format 7";
        // The next checks index the first three calls, so the test must stop here if the record is
        // shorter.
        ASSERT_GE(Calls().size(), 3u);
        EXPECT_EQ("take T1 " + take, Calls()[0]);
        EXPECT_EQ("blit source>T1 pass 2", Calls()[1]);
        EXPECT_EQ("target T1", Calls()[2]); // the border clear
        // The corrected count is written back to the component, so later frames and the
        // inspector-facing field see the value that was used.
        EXPECT_EQ(c.storedIterations, shafts->radialBlurIterations);
        // Counts the pass 1 blits wherever they stand in the record. Each iteration makes two, so
        // a stored count of 4 must give 8.
        const int radialBlits =
            int(std::count_if(Calls().begin(), Calls().end(),
                              [](const std::string& call)
                              { return call.rfind("blit ", 0) == 0 && call.find(" pass 1") != std::string::npos; }));
        EXPECT_EQ(2 * c.storedIterations, radialBlits);
        // The mask is T1 and each radial blit takes one more texture, so the last result is T1
        // plus two per iteration: T5 for 2 iterations, T9 for 4. That is the texture still held
        // when the frame is composed.
        const std::string last = "T" + std::to_string(1 + 2 * c.storedIterations);
        EXPECT_EQ((Lines{"blit source>destination pass " + std::to_string(c.finalPass), "release " + last}),
                  Lines(Calls().end() - 2, Calls().end()));
        EXPECT_EQ(1u, camera.GetDepthTextureMode() & 1u);
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
    }
}

TEST_F(SceneEffectTest, TheRadiiGrowPerIterationAndASunBehindTheCameraCastsNoShafts)
{
    RenderTexture* source = MakeTexture(400, 200, "source");
    RenderTexture* destination = MakeTexture(400, 200, "destination");
    Camera& camera = MakeCamera("Main", Vector3f());
    // Another camera stands in for the sun, as a ready game object with a position. It lies 10
    // units straight ahead of the main camera at the origin.
    Camera& sun = MakeCamera("Sun", Vector3f(0.0f, 0.0f, 10.0f));
    oe::SunShafts* shafts = MakeShafts(camera);
    // With a single iteration, the radius left on the material after the frame is the one set
    // after the first pair: 24 / 768 = 0.03125.
    shafts->radialBlurIterations = 1;
    shafts->sunShaftBlurRadius = 2.0f;
    shafts->sunColor = oe::Color(1.0f, 0.5f, 0.0f, 1.0f);
    shafts->sunShaftIntensity = 2.0f;
    shafts->sunTransform = Managed<oe::Transform>(&sun.GetGameObject().GetComponent<Transform>());
    RunFilter(shafts, source, destination);
    // After the first pair the radius is 2 × 12 / 768.
    EXPECT_FLOAT_EQ(2.0f * 12.0f / 768.0f, Vector(shafts->sunShaftsMaterial, "_BlurRadius4").x);
    // A sun straight ahead projects to the middle of the view, hence 0.5 and 0.5, and z is its
    // distance of 10 in front of the camera.
    oe::Vector4 position = Vector(shafts->sunShaftsMaterial, "_SunPosition");
    EXPECT_FLOAT_EQ(0.5f, position.x);
    EXPECT_FLOAT_EQ(0.5f, position.y);
    EXPECT_FLOAT_EQ(10.0f, position.z);
    EXPECT_FLOAT_EQ(0.75f, position.w);
    // The colour is multiplied by the intensity of 2, so red 1 becomes 2 and green 0.5 becomes 1.
    oe::Vector4 colour = Vector(shafts->sunShaftsMaterial, "_SunColor");
    EXPECT_FLOAT_EQ(2.0f, colour.x);
    EXPECT_FLOAT_EQ(1.0f, colour.y);

    // Moves the same sun to the far side of the camera. The shafts are then put out through a zero
    // colour, which is why the colour is read again after the second run.
    sun.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    RunFilter(shafts, source, destination);
    colour = Vector(shafts->sunShaftsMaterial, "_SunColor");
    EXPECT_FLOAT_EQ(0.0f, colour.x);
    EXPECT_FLOAT_EQ(0.0f, colour.y);
    EXPECT_FLOAT_EQ(0.0f, colour.w);

    // Without depth the mask comes from a full-size sky-box clear, in the camera's default or HDR format.
    for (const bool hdr : {false, true})
    {
        Camera& skyCamera = MakeCamera(hdr ? "SkyHdr" : "Sky", Vector3f());
        skyCamera.SetHDR(hdr);
        oe::SunShafts* sky = MakeShafts(skyCamera);
        sky->useDepthTexture = false;
        ClearCalls();
        RunFilter(sky, source, destination);
        ASSERT_GE(Calls().size(), 5u);
        // Pass 3 builds the mask from T2, where the depth path used pass 2 on the source directly.
        // T2 is full size, unlike the 200x100 mask, and is released as soon as the mask is drawn,
        // before the radial blur.
        EXPECT_EQ((Lines{"take T1 200x100 format 7", std::string("take T2 400x200 format ") + (hdr ? "9" : "7"),
                         "target T2", "blit source>T1 pass 3", "release T2"}),
                  Lines(Calls().begin(), Calls().begin() + 5));
        // Turning the depth texture off must also keep the effect from requesting it, so the depth
        // bit stays clear on this new camera.
        EXPECT_EQ(0u, skyCamera.GetDepthTextureMode() & 1u);
    }

    // Without the clear shader the frame is copied and the effect turns itself off.
    auto* missing = AddEffect<oe::SunShafts>(MakeCamera("Missing", Vector3f()).GetGameObject());
    // Sets one of the two shaders and leaves simpleClearShader null, which is enough to fail the
    // effect's resource check.
    missing->sunShaftsShader = Managed<oe::Shader>(LoadShader("SunShafts.shader"));
    ClearCalls();
    RunFilter(missing, source, destination);
    EXPECT_EQ(Lines{"copy source>destination"}, Calls());
    EXPECT_FALSE(NativeOf(missing)->GetEnabled());
}
} // namespace scene_effect_tests
