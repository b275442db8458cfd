// Crease shading through the camera's filter callback, checked against the
// record of script graphics calls: the linear depth at full and half size,
// the half-size blur iterations and the comparison with the frame.
#include <gtest/gtest.h>

#include "Scripts/Game/Effects/CreaseShading.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <string>
#include <vector>

namespace crease_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::EffectFixture;

// Runs crease shading with and without blur passes and compares the full list of calls, the
// settings on the apply material and the camera's depth request. MakeCrease assigns the three
// shaders, and the test may still clear one afterwards, because they are checked when the frame is
// filtered. The expected list is put together from a fixed start, the blur calls of the case and a
// fixed end.
class CreaseTest : public EffectFixture
{
protected:
    oe::CreaseShading* MakeCrease(Camera& camera)
    {
        oe::CreaseShading* crease = AddEffect<oe::CreaseShading>(camera.GetGameObject());
        crease->blurShader = Managed<oe::Shader>(LoadShader("BloomSeparableBlur.shader"));
        crease->depthFetchShader = Managed<oe::Shader>(LoadShader("CreaseDepthFetch.shader"));
        crease->creaseApplyShader = Managed<oe::Shader>(LoadShader("CreaseApply.shader"));
        return crease;
    }
};

// The pass count changes only the middle of the sequence and which temporary holds the
// low-resolution depth at the end.
TEST_F(CreaseTest, BlursTheHalfSizeDepthPerIterationAndShadesTheFrameAgainstIt)
{
    RenderTexture* source = MakeTexture(1000, 700, "source");
    RenderTexture* destination = MakeTexture(1000, 700, "destination");
    struct Case
    {
        int32_t passes;
        // Just the calls between the half-size copy and the final blit. Each pass makes two blits,
        // each into a new temporary that replaces the one before, so two passes use T3 to T6.
        std::vector<std::string> blurs;
    } cases[] = {
        {0, {}},
        {2,
         {"take T3 500x350 format 7", "blit T2>T3 pass -1", "release T2", "take T4 500x350 format 7",
          "blit T3>T4 pass -1", "release T3", "take T5 500x350 format 7", "blit T4>T5 pass -1", "release T4",
          "take T6 500x350 format 7", "blit T5>T6 pass -1", "release T5"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.passes);
        // A new camera for each case keeps the depth request of one from showing up in the other.
        Camera& camera = MakeCamera(c.passes == 0 ? "Plain" : "Blurred", Vector3f());
        oe::CreaseShading* crease = MakeCrease(camera);
        crease->blurPasses = c.passes;
        crease->blurReach = 2.0f;
        crease->creaseStrength = 0.75f;
        effect_tests::ClearCalls();
        RunFilter(crease, source, destination);
        // Without passes the half-size copy T2 is compared directly. Two passes of two blits each
        // move the result on four temporaries, to T6.
        const std::string last = c.passes == 0 ? "T2" : "T6";
        std::vector<std::string> expected{"take T1 1000x700 format 7", "take T2 500x350 format 7",
                                          "blit source>T1 pass -1", "copy T1>T2"};
        expected.insert(expected.end(), c.blurs.begin(), c.blurs.end());
        // The full-size depth T1 is needed by the final blit as well, so both temporaries are
        // released only after it.
        for (const std::string& line :
             {std::string("blit source>destination pass -1"), std::string("release T1"), "release " + last})
            expected.push_back(line);
        EXPECT_EQ(expected, Calls());
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
        // The resource check asked the camera for its depth texture.
        EXPECT_EQ(1u, camera.GetDepthTextureMode() & 1u);
        oe::Material* apply = crease->creaseApplyMaterial;
        EXPECT_FLOAT_EQ(0.75f, apply->GetFloat(corvid::NewString("_Intensity")));
        EXPECT_NE(nullptr, apply->GetTexture(corvid::NewString("_HrDepthTex")));
        EXPECT_NE(nullptr, apply->GetTexture(corvid::NewString("_LrDepthTex")));
        // With no passes nothing is drawn with the blur material, so there are no offsets to
        // check.
        if (c.passes > 0)
        {
            // The last offsets are horizontal, corrected for the aspect.
            const oe::Vector4 offsets = crease->blurMaterial->GetVector(corvid::NewString("_BlurOffsets"));
            // The reach of 2 is divided by 512 and then by the aspect of 1000 / 700, about 1.43,
            // which gives about 0.0027.
            EXPECT_FLOAT_EQ(2.0f / 512.0f / (1000.0f / 700.0f), offsets.x);
            EXPECT_FLOAT_EQ(0.0f, offsets.y);
        }
    }

    // Without its depth-fetch shader the frame is copied.
    oe::CreaseShading* missing = MakeCrease(MakeCamera("Other", Vector3f()));
    // Clearing the shader here works because no frame has run yet. The copy is then the only call
    // recorded.
    missing->depthFetchShader = nullptr;
    effect_tests::ClearCalls();
    RunFilter(missing, source, destination);
    EXPECT_EQ(std::vector<std::string>{"copy source>destination"}, Calls());
}
} // namespace crease_tests
