// The unsharp mask through the camera's filter callback, checked against the
// record of script graphics calls: the quarter-size copy, its separable blur
// and the composite with the effect's settings.
#include <gtest/gtest.h>

#include "Scripts/Game/Effects/ContrastEnhance.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <string>
#include <vector>

namespace contrast_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::EffectFixture;

// Plays one frame of the unsharp mask and compares every recorded call, in order, with the
// expected list, then reads the settings that reached its two materials. A second effect without
// its composite shader shows the fallback. The fixture adds nothing to its base.
class ContrastTest : public EffectFixture
{
};

TEST_F(ContrastTest, BlursAQuarterSizeCopyAndCompositesTheFrameAgainstIt)
{
    // Both dimensions divide evenly by four, so the sizes go from 500 x 350 to 250 x 175 without
    // rounding.
    RenderTexture* source = MakeTexture(1000, 700, "source");
    RenderTexture* destination = MakeTexture(1000, 700, "destination");
    oe::ContrastEnhance* contrast = AddEffect<oe::ContrastEnhance>(MakeCamera("Main", Vector3f()).GetGameObject());
    contrast->separableBlurShader = Managed<oe::Shader>(LoadShader("BloomSeparableBlur.shader"));
    contrast->contrastCompositeShader = Managed<oe::Shader>(LoadShader("ContrastComposite.shader"));
    contrast->blurSpread = 0.5f;
    contrast->threshold = 0.1f;
    RunFilter(contrast, source, destination);
    // Temporaries are numbered in the order they are taken. Each is released as soon as its
    // successor is filled, except T4, which must live until the composite has read it.
    EXPECT_EQ((std::vector<std::string>{"take T1 500x350 format 7", "copy source>T1", "take T2 250x175 format 7",
                                        "copy T1>T2", "release T1", "take T3 250x175 format 7", "blit T2>T3 pass -1",
                                        "release T2", "take T4 250x175 format 7", "blit T3>T4 pass -1", "release T3",
                                        "blit source>destination pass -1", "release T4"}),
              Calls());
    EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
    // The last offsets are horizontal, in quarter-size texels.
    const oe::Vector4 offsets = contrast->separableBlurMaterial->GetVector(corvid::NewString("_BlurOffsets"));
    // The spread of 0.5 is divided by the quarter width of 250. The material keeps only the last
    // vector set, so the vertical pass that ran before cannot be seen here.
    EXPECT_FLOAT_EQ(0.5f / 250.0f, offsets.x);
    EXPECT_FLOAT_EQ(0.0f, offsets.y);
    oe::Material* composite = contrast->contrastCompositeMaterial;
    // The test sets no intensity, so 0.5 is the value the effect starts with.
    EXPECT_FLOAT_EQ(0.5f, composite->GetFloat(corvid::NewString("_Intensity")));
    EXPECT_FLOAT_EQ(0.1f, composite->GetFloat(corvid::NewString("_Threshold")));
    EXPECT_NE(nullptr, composite->GetTexture(corvid::NewString("_MainTexBlurred")));

    // Without its composite shader the frame is copied.
    oe::ContrastEnhance* missing = AddEffect<oe::ContrastEnhance>(MakeCamera("Other", Vector3f()).GetGameObject());
    // Only the composite shader is left out. The record below is a single copy, so no temporary is
    // taken before the missing shader is noticed.
    missing->separableBlurShader = contrast->separableBlurShader;
    effect_tests::ClearCalls();
    RunFilter(missing, source, destination);
    EXPECT_EQ(std::vector<std::string>{"copy source>destination"}, Calls());
}
} // namespace contrast_tests
