// The vignette and chromatic aberration through the camera's filter callback:
// the aberration straight from the source without a vignette, the vignetted
// copy, the half-size border blur, and the settings sent.
#include <gtest/gtest.h>

#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"
#include "Scripts/Game/Effects/Vignette.h"

#include <limits>
#include <string>
#include <vector>

namespace vignette_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::ClearCalls;
using effect_tests::EffectFixture;

// Fixture for the filter test. MakeVignette puts a ready component on a camera of its own; the
// test then sets the numbers, runs the filter through EffectFixture and compares the recorded
// calls as text.
class VignetteTest : public EffectFixture
{
protected:
    oe::VignetteAndChromaticAberration* MakeVignette(const std::string& camera)
    {
        auto* vignette =
            AddEffect<oe::VignetteAndChromaticAberration>(MakeCamera(camera.c_str(), Vector3f()).GetGameObject());
        // The filter draws with materials for these three shaders, so they have to be in place
        // before RunFilter.
        vignette->vignetteShader = Managed<oe::Shader>(LoadShader("Vignette.shader"));
        vignette->separableBlurShader = Managed<oe::Shader>(LoadShader("BloomSeparableBlur.shader"));
        vignette->chromAberrationShader = Managed<oe::Shader>(LoadShader("ChromaticAberration.shader"));
        return vignette;
    }
};

TEST_F(VignetteTest, ThePrepassRunsOnlyForAVignetteOrABlur)
{
    // The second row expects a NaN intensity to count as no vignette: the frame goes straight from
    // source to destination.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float intensity, blur;
        int mode;
        // The expected calls, in order. Mode 0 ends with pass 1 and mode 1 with pass 2. In the
        // blur row T2 is half of 320x200, four blits carry it on to T6, and each input is released
        // once it has been read. T6 is held until the last blit is done.
        std::vector<std::string> calls;
    } cases[] = {
        {0.0f, 0.0f, 0, {"blit source>destination pass 1"}},
        {nan, 0.0f, 1, {"blit source>destination pass 2"}},
        {0.5f,
         0.0f,
         0,
         {"take T1 320x200 format 0", "blit source>T1 pass 0", "blit T1>destination pass 1", "release T1"}},
        {0.0f,
         0.5f,
         1,
         {"take T1 320x200 format 0", "take T2 160x100 format 0", "blit source>T2 pass 0", "take T3 160x100 format 0",
          "blit T2>T3 pass -1", "release T2", "take T4 160x100 format 0", "blit T3>T4 pass -1", "release T3",
          "take T5 160x100 format 0", "blit T4>T5 pass -1", "release T4", "take T6 160x100 format 0",
          "blit T5>T6 pass -1", "release T5", "blit source>T1 pass 0", "blit T1>destination pass 2", "release T1",
          "release T6"}},
    };
    RenderTexture* source = MakeTexture(320, 200, "source");
    RenderTexture* destination = MakeTexture(320, 200, "destination");
    int index = 0;
    for (const Case& c : cases)
    {
        // The trace reads index before the next line increments it, so "case 2" and "Camera2"
        // belong together.
        SCOPED_TRACE("case " + std::to_string(index));
        oe::VignetteAndChromaticAberration* vignette = MakeVignette("Camera" + std::to_string(index++));
        vignette->intensity = c.intensity;
        vignette->blur = c.blur;
        vignette->mode = c.mode;
        vignette->luminanceDependency = 0.0f;
        // Drops whatever the set-up recorded, so the comparison covers the filter's own calls.
        ClearCalls();
        RunFilter(vignette, source, destination);
        EXPECT_EQ(c.calls, Calls());
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
        oe::Material* aberration = vignette->chromAberrationMaterial;
        // The test assigns neither this amount nor the blur distance below, so both checks also
        // pin the component's defaults.
        EXPECT_FLOAT_EQ(0.2f, aberration->GetFloat(corvid::NewString("_ChromaticAberration")));
        EXPECT_FLOAT_EQ(-2.5f, aberration->GetVector(corvid::NewString("_BlurDistance")).x);
        // A zero dependency divides by the smallest float instead of zero.
        EXPECT_FLOAT_EQ(1.0f / 1.17549435e-38f, aberration->GetFloat(corvid::NewString("_Luminance")));
        // Comparing floats exactly is fine here: the value is the same 0.5f literal as in the
        // table.
        if (c.intensity == 0.5f)
        {
            EXPECT_FLOAT_EQ(1.0f, vignette->vignetteMaterial->GetFloat(corvid::NewString("_Intensity")));
        }
        if (c.blur == 0.5f)
        {
            EXPECT_FLOAT_EQ(1.0f, vignette->vignetteMaterial->GetFloat(corvid::NewString("_Blur")));
            // The last offsets are horizontal: 0.75 / 512, over the aspect.
            const oe::Vector4 offsets = vignette->separableBlurMaterial->GetVector(corvid::NewString("_BlurOffsets"));
            // 1.6 is 320 / 200, the aspect of the source, so x comes to about 0.000916.
            EXPECT_FLOAT_EQ(0.75f / 512.0f / 1.6f, offsets.x);
            EXPECT_FLOAT_EQ(0.0f, offsets.y);
        }
    }
}
} // namespace vignette_tests
