// Both depths of field through the camera's filter callback, against the
// record of script graphics calls: the disc path's sizes and passes, the
// corrected settings and the focus vector, the dilated foreground, the
// compute scatter path, and the older effect's dividers, blur iterations,
// bokeh passes and foreground.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/Game/Effects/DepthOfField.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace depth_of_field_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::ClearCalls;
using effect_tests::EffectFixture;
using Lines = std::vector<std::string>;

// Drives the current and the older depth of field a frame at a time and compares the recorded
// calls with lists built for each case. ClippedCamera gives a camera with round clip planes, and
// MakeDof or MakeOld adds an effect with its shaders. RunFilter then fills the record that Calls
// returns. Vector reads what the effect last set on a material, while Format and Blits help to
// build and thin the lists. The compute test also changes the device's capabilities and restores
// them at its end.
class DepthOfFieldTest : public EffectFixture
{
protected:
    // Near 1 and far 101 leave a clip range of exactly 100, so a distance d becomes (d - 1) / 100
    // and expected focus values are easy to work out.
    Camera& ClippedCamera(const std::string& name)
    {
        Camera& camera = MakeCamera(name.c_str(), Vector3f());
        camera.SetNear(1.0f);
        camera.SetFar(101.0f);
        return camera;
    }
    oe::DepthOfField* MakeDof(Camera& camera)
    {
        auto* dof = AddEffect<oe::DepthOfField>(camera.GetGameObject());
        dof->dofHdrShader = Managed<oe::Shader>(LoadShader("DepthOfFieldScatter.shader"));
        dof->bokehShader = Managed<oe::Shader>(LoadShader("DepthOfFieldBokehScatter.shader"));
        return dof;
    }
    // Passing false leaves the bokeh shader unassigned, which the effect treats like an
    // unsupported one.
    oe::DepthOfFieldDeprecated* MakeOld(Camera& camera, bool withBokehShader)
    {
        auto* dof = AddEffect<oe::DepthOfFieldDeprecated>(camera.GetGameObject());
        dof->dofShader = Managed<oe::Shader>(LoadShader("DepthOfFieldDeprecated.shader"));
        dof->dofBlurShader = Managed<oe::Shader>(LoadShader("DepthOfFieldBlur.shader"));
        if (withBokehShader)
            dof->bokehShader = Managed<oe::Shader>(LoadShader("DepthOfFieldBokeh.shader"));
        return dof;
    }
    static oe::Vector4 Vector(oe::Material* material, const char* name)
    {
        return material->GetVector(corvid::NewString(name));
    }
    // The newer effect's temporaries take the source's format, so the expected text asks the
    // source instead of fixing a number. The leading space lets it follow the size directly.
    static std::string Format(RenderTexture* texture)
    {
        return " format " + std::to_string(Managed<oe::RenderTexture>(texture)->get_format());
    }
    // Keeps the blits in their order and drops takes, releases, copies and draws, for checks where
    // only the passes matter.
    static Lines Blits(const Lines& calls)
    {
        Lines blits;
        // Searching backwards from position 0 can match only at the very start of the line.
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(blits),
                     [](const std::string& call) { return call.rfind("blit ", 0) == 0; });
        return blits;
    }
};

// The cases vary the sample count, an odd source size and the full-size switch, which skips the
// temporaries altogether.
TEST_F(DepthOfFieldTest, TheDiscPathBlursAtHalfSizeWithThePassesOfTheSampleCount)
{
    struct Case
    {
        int width, height, samples;
        bool highResolution;
        const char* half;
        // Sample count 0 picks blur pass 11 and the others 17. Only count 2 composes with pass 18,
        // the others with 12. At full size there is no compose pass, and the 0 there is unused.
        int blur, compose;
        // At half size each component is the blur size times source width over half width: 2 x
        // 1920 / 960 is 4, and 2 x 1001 / 500 is 4.004. The height ratio 701 / 350 would give
        // about 4.006, outside the tolerance, so the width alone decides.
        oe::Vector4 offsets; // the last offsets vector; maxBlurSize 2
    } cases[] = {
        {1920, 1080, 2, false, "960x540", 17, 18, oe::Vector4(4, 4, 4, 4)},
        {1920, 1080, 1, false, "960x540", 17, 12, oe::Vector4(4, 4, 4, 4)},
        {1920, 1080, 0, false, "960x540", 11, 12, oe::Vector4(4, 4, 4, 4)},
        {1001, 701, 2, false, "500x350", 17, 18, oe::Vector4(4.004f, 4.004f, 4.004f, 4.004f)},
        // Full size doubles the width and blurs the source straight into the destination.
        {1920, 1080, 0, true, "", 11, 0, oe::Vector4(0, 4, 0.025f, 4)},
        {1920, 1080, 2, true, "", 17, 0, oe::Vector4(0, 4, 0.025f, 4)},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("case " + std::to_string(index));
        RenderTexture* source = MakeTexture(c.width, c.height, "source");
        RenderTexture* destination = MakeTexture(c.width, c.height, "destination");
        Camera& camera = ClippedCamera("Camera" + std::to_string(index++));
        oe::DepthOfField* dof = MakeDof(camera);
        dof->blurSampleCount = c.samples;
        dof->highResolution = c.highResolution;
        ClearCalls();
        RunFilter(dof, source, destination);
        // Both resolutions first draw the source onto itself with pass 0, so the caller's source
        // texture is changed by the effect.
        Lines expected = {"restore source", "blit source>source pass 0"};
        if (c.highResolution)
            expected.push_back("blit source>destination pass " + std::to_string(c.blur));
        else
        {
            // The half size is rounded down, 1001 x 701 giving 500 x 350. T1 takes the reduced
            // frame and T2 its blur, and both are held until the compose blit is done.
            const std::string take = std::string(c.half) + Format(source);
            expected.insert(expected.end(),
                            {"take T1 " + take, "take T2 " + take, "blit source>T1 pass 6",
                             "blit T1>T2 pass " + std::to_string(c.blur),
                             "blit source>destination pass " + std::to_string(c.compose), "release T1", "release T2"});
        }
        EXPECT_EQ(expected, Calls());
        // The material keeps only the last vector set, so these are the offsets of the final blur.
        const oe::Vector4 offsets = Vector(dof->dofHdrMaterial, "_Offsets");
        EXPECT_NEAR(c.offsets.x, offsets.x, 1e-3f);
        EXPECT_NEAR(c.offsets.y, offsets.y, 1e-3f);
        EXPECT_NEAR(c.offsets.z, offsets.z, 1e-3f);
        EXPECT_NEAR(c.offsets.w, offsets.w, 1e-3f);
        EXPECT_EQ(1u, camera.GetDepthTextureMode() & 1u);
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
    }

    // Without its main shader the frame is copied and the effect turns itself off.
    oe::DepthOfField* missing = AddEffect<oe::DepthOfField>(ClippedCamera("Missing").GetGameObject());
    RenderTexture* source = MakeTexture(64, 32, "source");
    RenderTexture* destination = MakeTexture(64, 32, "destination");
    ClearCalls();
    RunFilter(missing, source, destination);
    EXPECT_EQ(Lines{"copy source>destination"}, Calls());
    EXPECT_FALSE(NativeOf(missing)->GetEnabled());
}

// The first frame focuses by distance, the second by an object. Both use the same effect, so the
// second also shows that new settings reach the existing material.
TEST_F(DepthOfFieldTest, SettingsAreCorrectedInPlaceAndTheFocusFollowsTheDistanceOrTheObject)
{
    RenderTexture* source = MakeTexture(200, 100, "source");
    RenderTexture* destination = MakeTexture(200, 100, "destination");
    oe::DepthOfField* dof = MakeDof(ClippedCamera("Main"));
    // Each of these three values lies outside its range. The frame must write the nearest limit
    // back into the fields themselves, not just use it for drawing.
    dof->aperture = -1.0f;
    dof->focalSize = 3.0f;
    dof->maxBlurSize = 0.05f;
    dof->focalDistance = 21.0f;
    RunFilter(dof, source, destination);
    EXPECT_FLOAT_EQ(0.0f, dof->aperture);
    EXPECT_FLOAT_EQ(2.0f, dof->focalSize);
    EXPECT_FLOAT_EQ(0.1f, dof->maxBlurSize);
    // 21 ahead, less the near plane, over the clip range of 100.
    oe::Vector4 curve = Vector(dof->dofHdrMaterial, "_CurveParams");
    EXPECT_FLOAT_EQ(1.0f, curve.x);
    EXPECT_FLOAT_EQ(2.0f, curve.y);
    EXPECT_FLOAT_EQ(0.0f, curve.z);
    // The focus is (21 - 1) / 100, which is 0.2.
    EXPECT_NEAR(0.2f, curve.w, 1e-5f);

    // The aperture is not handed on as it stands: 0 gave a z of 0 above, while 0.75 gives 3 below.
    dof->aperture = 0.75f;
    dof->focalSize = -1.0f;
    // The camera sits at the origin, so the view depth is 50.5 and the focus 50.5 / 101, or 0.5.
    // The sideways offsets do not count. Subtracting the near plane, as the distance path does,
    // would give 0.495.
    Camera& target = MakeCamera("Target", Vector3f(3.0f, 1.0f, 50.5f));
    // The object takes precedence over focalDistance, which is still 21 and would give 0.2 again.
    dof->focalTransform = Managed<oe::Transform>(&target.GetGameObject().GetComponent<Transform>());
    RunFilter(dof, source, destination);
    curve = Vector(dof->dofHdrMaterial, "_CurveParams");
    EXPECT_FLOAT_EQ(0.0f, curve.y);
    EXPECT_FLOAT_EQ(3.0f, curve.z);
    // The object's view depth over the far plane.
    EXPECT_NEAR(0.5f, curve.w, 1e-5f);
}

// Near blur brings in the foreground passes, and showing the focus ends the frame with pass 16 in
// place of any disc blur.
TEST_F(DepthOfFieldTest, TheForegroundBlurAmountIsDilatedAtHalfSizeBeforeTheFocusIsShown)
{
    // The odd width shows the rounding: half of 101 is taken as 50.
    RenderTexture* source = MakeTexture(101, 60, "source");
    RenderTexture* destination = MakeTexture(101, 60, "destination");
    oe::DepthOfField* dof = MakeDof(ClippedCamera("Main"));
    dof->nearBlur = true;
    dof->visualizeFocus = true;
    dof->foregroundOverlap = 1.5f;
    ClearCalls();
    RunFilter(dof, source, destination);
    const std::string half = "50x30" + Format(source);
    // Pass 4 fills T1 from the source, and two draws with pass 2 then spread it, first into T2 and
    // last into T3. All this comes before the source is drawn onto itself. T3 stays alive through
    // pass 13 and is released before the final blit.
    EXPECT_EQ((Lines{"take T1 " + half, "blit source>T1 pass 4", "take T2 " + half, "blit T1>T2 pass 2", "release T1",
                     "take T3 " + half, "blit T2>T3 pass 2", "release T2", "restore source",
                     "blit source>source pass 13", "release T3", "blit source>destination pass 16"}),
              Calls());
    // The horizontal spread was the last: width 2 times the overlap.
    const oe::Vector4 offsets = Vector(dof->dofHdrMaterial, "_Offsets");
    EXPECT_FLOAT_EQ(3.0f, offsets.x);
    EXPECT_FLOAT_EQ(0.0f, offsets.y);
    EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
}

// Blur type 1 only asks for the scatter path. The device's capabilities decide whether it runs, so
// the test first shows the fallback and then raises them.
TEST_F(DepthOfFieldTest, TheScatterPathSpawnsAndDrawsSpritesOnlyWhereTheDeviceRunsCompute)
{
    RenderTexture* source = MakeTexture(400, 200, "source");
    RenderTexture* destination = MakeTexture(400, 200, "destination");
    const std::string f = Format(source);

    // No compute: the disc path, and no compute material or buffers.
    oe::DepthOfField* plain = MakeDof(ClippedCamera("Plain"));
    plain->blurType = 1;
    ClearCalls();
    RunFilter(plain, source, destination);
    EXPECT_EQ(nullptr, plain->bokehMaterial);
    EXPECT_EQ(nullptr, plain->pointsBuffer);
    // Pass 18 is the disc path's compose pass for sample count 2, whereas the half-size scatter
    // path ends with pass 9.
    EXPECT_EQ("blit source>destination pass 18", Blits(Calls()).back());

    // The capabilities outlive this test's effects, so the old values are kept and put back at the
    // end.
    const uint32_t savedShaderCaps = GetGraphicsCaps().m_ShaderCaps;
    GetGraphicsCaps().m_ShaderCaps = ~0u;
    const int savedTargets = GetGraphicsCaps().m_MaxRandomWriteTargets;
    // The scatter path binds a random write target while it draws with pass 0, as the records
    // below show.
    GetGraphicsCaps().m_MaxRandomWriteTargets = 8;
    // Both half-size cases: colour and blur amount at half size, the blurred colour at a quarter.
    const Lines halfStart = {"take T1 200x100" + f,       "take T2 200x100" + f,   "restore source",
                             "blit source>source pass 0", "blit source>T1 pass 6", "take T3 100x50" + f,
                             "take T4 100x50" + f,        "blit T1>T3 pass 15",    "blit T3>T4 pass 19",
                             "blit T4>T3 pass 19"};
    // The head is taken by value, so halfStart is still whole when the second case uses it.
    const auto Join = [](Lines head, const Lines& tail)
    {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case
    {
        bool highResolution, nearBlur;
        // The threshold is held between 0.005 and 4 on its way to the material: 10 becomes 4 and 0
        // becomes 0.005. The field keeps what was set, unlike the settings that are corrected in
        // place.
        float threshold, storedThreshold;
        // Near blur adds a foreground amount made with pass 4, spread twice with pass 2 and merged
        // with pass 3. High resolution scatters into a full-size T2 and copies it to the
        // destination, where the half-size cases compose with pass 9.
        Lines calls;
    } cases[] = {
        {false, false, 10.0f, 4.0f,
         Join(halfStart, {"random write 1", "blit T1>T2 pass 0", "clear random writes", "release T3", "release T4",
                          "blit T2>T1 pass 5", "blit T1>T2 pass 5", "draw indirect topology 5",
                          "blit source>destination pass 9", "release T1", "release T2"})},
        {false, true, 0.0f, 0.005f,
         Join(halfStart, {"take T5 200x100" + f, "blit source>T5 pass 4", "random write 1", "blit T1>T2 pass 0",
                          "clear random writes", "release T3", "release T4", "blit T5>T1 pass 2", "blit T1>T5 pass 2",
                          "blit T5>T2 pass 3", "blit T2>T1 pass 5", "blit T1>T2 pass 5", "draw indirect topology 5",
                          "blit source>destination pass 9", "release T5", "release T1", "release T2"})},
        {true,
         true,
         0.5f,
         0.5f,
         {"take T1 400x200" + f,
          "take T2 400x200" + f,
          "restore source",
          "blit source>source pass 0",
          "take T3 200x100" + f,
          "take T4 200x100" + f,
          "blit source>T3 pass 15",
          "blit T3>T4 pass 19",
          "blit T4>T3 pass 19",
          "blit source>T4 pass 4",
          "random write 1",
          "blit source>T1 pass 0",
          "clear random writes",
          "blit T4>T3 pass 2",
          "blit T3>T4 pass 2",
          "blit T4>T1 pass 3",
          "blit T1>T2 pass 20",
          "blit T1>source pass 5",
          "blit source>T2 pass 21",
          "draw indirect topology 5",
          "copy T2>destination",
          "release T2",
          "release T3",
          "release T4",
          "release T1"}},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("case " + std::to_string(index));
        oe::DepthOfField* dof = MakeDof(ClippedCamera("Compute" + std::to_string(index++)));
        dof->blurType = 1;
        dof->highResolution = c.highResolution;
        dof->nearBlur = c.nearBlur;
        dof->bokehThreshold = c.threshold;
        ClearCalls();
        RunFilter(dof, source, destination);
        EXPECT_EQ(c.calls, Calls());
        ASSERT_NE(nullptr, dof->bokehMaterial);
        EXPECT_FLOAT_EQ(c.storedThreshold, Vector(dof->bokehMaterial, "_BokehParams").z);
        EXPECT_FLOAT_EQ(c.threshold, dof->bokehThreshold);
        EXPECT_NE(nullptr, dof->pointsBuffer);
        // Both buffers must exist after the frame, or the null checks after disabling would prove
        // nothing.
        EXPECT_NE(nullptr, dof->drawArgsBuffer);
        // Disabling releases the buffers and destroys both materials.
        NativeOf(dof)->SetEnabled(false);
        EXPECT_EQ(nullptr, dof->pointsBuffer);
        EXPECT_EQ(nullptr, dof->drawArgsBuffer);
        EXPECT_EQ(nullptr, dof->bokehMaterial);
        EXPECT_EQ(nullptr, dof->dofHdrMaterial);
    }
    GetGraphicsCaps().m_ShaderCaps = savedShaderCaps;
    GetGraphicsCaps().m_MaxRandomWriteTargets = savedTargets;
}

// The resolution setting fixes the sizes of the medium and low textures, and the bluriness fixes
// how often the low one is blurred. The last part checks the focus curve.
TEST_F(DepthOfFieldTest, TheOlderEffectDividesByResolutionAndBlursByIterations)
{
    struct Case
    {
        int resolution, bluriness;
        const char *medium, *low;
        // The source size is divided by these. With resolution 4, 512 / 2 gives the medium width
        // of 256 and 512 / 4 the low width of 128. Resolution 3 makes both textures the same size.
        int divider, lowDivider;
        // The blur goes back and forth between T3 and T5, so the result always ends in T3. The
        // trips do not follow the setting one for one: bluriness 1 gives one, 2 gives two and 4
        // gives three.
        Lines lowBlur; // the background blur of the low texture
    } cases[] = {
        {4,
         2,
         "256x192",
         "128x96",
         2,
         4,
         {"blit T3>T5 pass 0", "blit T5>T3 pass 0", "blit T3>T5 pass 0", "blit T5>T3 pass 0"}},
        {3, 1, "256x192", "256x192", 2, 2, {"blit T3>T5 pass 0", "blit T5>T3 pass 0"}},
        {2,
         4,
         "512x384",
         "256x192",
         1,
         2,
         {"blit T3>T5 pass 0", "blit T5>T3 pass 0", "blit T3>T5 pass 0", "blit T5>T3 pass 0", "blit T3>T5 pass 0",
          "blit T5>T3 pass 0"}},
    };
    RenderTexture* source = MakeTexture(512, 384, "source");
    RenderTexture* destination = MakeTexture(512, 384, "destination");
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("case " + std::to_string(index));
        oe::DepthOfFieldDeprecated* dof = MakeOld(ClippedCamera("Old" + std::to_string(index++)), false);
        dof->resolution = c.resolution;
        dof->bluriness = c.bluriness;
        // Zero would leave the curve dividing by zero, since its slope is 1 / (focus x
        // smoothness). The frame raises the field to 0.1.
        dof->smoothness = 0.0f;
        EXPECT_EQ(c.divider, dof->GetDividerBasedOnQuality());
        // The low divider is worked out from the medium one, so the first result is passed in.
        EXPECT_EQ(c.lowDivider, dof->GetLowResolutionDividerBasedOnQuality(c.divider));
        ClearCalls();
        RunFilter(dof, source, destination);
        const std::string m = std::string(c.medium) + " format 7";
        const std::string l = std::string(c.low) + " format 7";
        // The medium texture gets one blur trip through T4 whatever the bluriness. The low texture
        // is made from the blurred medium one, so its own blur has to come after.
        Lines expected = {"take T1 " + m,
                          "take T2 " + m,
                          "take T3 " + l,
                          "blit source>source pass 3",
                          "blit source>T1 pass 6",
                          "take T4 " + m,
                          "blit T1>T4 pass 4",
                          "blit T4>T1 pass 4",
                          "release T4",
                          "blit T1>T3 pass 6",
                          "take T5 " + l};
        expected.insert(expected.end(), c.lowBlur.begin(), c.lowBlur.end());
        expected.insert(expected.end(), {"release T5", "blit null>T2 pass 3", "blit source>destination pass 0",
                                         "release T2", "release T1", "release T3"});
        EXPECT_EQ(expected, Calls());
        EXPECT_FLOAT_EQ(0.1f, dof->smoothness);
        // The field is cleared once the temporary is released, so the effect keeps no pointer to a
        // returned texture.
        EXPECT_EQ(nullptr, dof->mediumTexture);
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
    }
    // 512 / 384 and the simple curve: 1 / (focus × smoothness) for both slopes; focus 11 is (11 − 1) / 100.
    oe::DepthOfFieldDeprecated* dof = MakeOld(ClippedCamera("Curve"), false);
    dof->focalPoint = 11.0f;
    RunFilter(dof, source, destination);
    EXPECT_FLOAT_EQ(512.0f / 384.0f, dof->widthOverHeight);
    const oe::Vector4 curve = Vector(dof->dofMaterial, "_CurveParams");
    // The smoothness is left at its starting value of 0.5, so the slope is 1 / (0.1 x 0.5), or 20.
    EXPECT_NEAR(1.0f / (0.1f * 0.5f), curve.x, 1e-3f);
    EXPECT_NEAR(curve.x, curve.y, 1e-6f);
    EXPECT_NEAR(0.1f, curve.w, 1e-6f);
}

// Bokeh needs both the bit of value 2 in the destination and a bokeh shader. Either one missing
// leaves no extraction and no accumulation.
TEST_F(DepthOfFieldTest, TheOlderBokehRunsOnlyWithItsDestinationBitAndASupportedShader)
{
    struct Case
    {
        int destination;
        bool shader;
        int extracts;  // bokeh extractions (main pass 11), background and foreground
        int additions; // accumulations added on (main pass 8)
    } cases[] = {
        {1, true, 0, 0},
        {2, true, 2, 2},
        {3, true, 2, 2},
        // An unassigned bokeh shader counts as unsupported: no bokeh at all.
        {3, false, 0, 0},
    };
    RenderTexture* source = MakeTexture(512, 256, "source");
    RenderTexture* destination = MakeTexture(512, 256, "destination");
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("case " + std::to_string(index));
        oe::DepthOfFieldDeprecated* dof = MakeOld(ClippedCamera("Bokeh" + std::to_string(index++)), c.shader);
        // With this quality the foreground is worked on too, which is why the first temporary is
        // full size and the bokeh counts are two and not one.
        dof->quality = 2;
        dof->focalPoint = 11.0f; // the foreground needs the focus beyond the near plane
        dof->bokeh = true;
        dof->bokehDestination = c.destination;
        ClearCalls();
        RunFilter(dof, source, destination);
        const Lines blits = Blits(Calls());
        // The suffix starts with a space, so " pass 8" does not also count a line ending in "pass
        // 18".
        const auto count = [&](const std::string& suffix)
        {
            return std::count_if(blits.begin(), blits.end(),
                                 [&](const std::string& blit) {
                                     // The length is compared first because the unsigned
                                     // subtraction after it would wrap around for a blit line
                                     // shorter than the suffix.
                                     return blit.size() >= suffix.size() &&
                                            blit.compare(blit.size() - suffix.size(), suffix.size(), suffix) == 0;
                                 });
        };
        EXPECT_EQ(c.extracts, count(" pass 11"));
        EXPECT_EQ(c.additions, count(" pass 8"));
        // The flag was set to true above. The effect itself clears it when the shader is missing.
        EXPECT_EQ(c.shader, dof->bokeh);
        // The foreground: its full-size texture first, the foreground composite last.
        EXPECT_EQ("take T1 512x256 format 7", Calls()[0]);
        // The bokeh textures depend on the shader alone. Destination 1 still takes and clears
        // them, although it extracts nothing.
        if (c.shader)
        {
            // The accumulation texture is a quarter of the source each way, 512 x 256 giving 128 x
            // 64.
            EXPECT_NE(Calls().end(), std::find(Calls().begin(), Calls().end(), "take T5 128x64 format 2"));
            EXPECT_NE(Calls().end(), std::find(Calls().begin(), Calls().end(), "clear colour 0 0 0 0"));
        }
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
    }
    // The bokeh quads are cached per accumulation size and dropped when the effect is disabled.
    EXPECT_TRUE(oe::Quads::HasMeshes());
    // This effect never draws a frame, yet disabling it empties the meshes made for the others.
    // The cache is shared by all the effects, not owned by one.
    oe::DepthOfFieldDeprecated* dof = MakeOld(ClippedCamera("Drop"), true);
    NativeOf(dof)->SetEnabled(false);
    EXPECT_FALSE(oe::Quads::HasMeshes());
}
} // namespace depth_of_field_tests
