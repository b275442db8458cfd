// Noise and grain through the camera's filter callback: the grid of quads in
// immediate mode (its cell counts at two frame sizes), the soft path's small
// grain texture with the clamped softness, and the copy without noise.
#include <gtest/gtest.h>

#include "Scripts/Engine/Texture/TextureClasses.h"
#include "Scripts/Game/Effects/NoiseAndGrain.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <set>
#include <string>
#include <vector>

namespace grain_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::ClearCalls;
using effect_tests::EffectFixture;
using effect_tests::Immediate;

// Runs the noise effect through RunFilter and checks two separate records: Calls() for targets,
// blits and copies, and Immediate() for the vertices drawn. One test counts the quads of the
// full-size grid. The other follows the soft path into a temporary, then takes the noise texture
// away and expects a plain copy. MakeGrain must come before RunFilter, because Start runs on the
// first filter call.
class GrainTest : public EffectFixture
{
protected:
    oe::NoiseAndGrain* MakeGrain(const std::string& camera)
    {
        // The effect is already awake when its shader and texture are set; both are in place
        // before the first filter call runs Start.
        auto* grain = AddEffect<oe::NoiseAndGrain>(MakeCamera(camera.c_str(), Vector3f()).GetGameObject());
        grain->noiseShader = Managed<oe::Shader>(LoadShader("NoiseAndGrain.shader"));
        grain->noiseTexture = oe::Texture2D::New(64, 64);
        return grain;
    }
};

TEST_F(GrainTest, TheGridHasACellPerSixtyFourPixelsAcrossAndAspectRows)
{
    struct Case
    {
        int width, height;
        // Columns are width / 64: 1024 gives 16 and 1920 gives 30. 1080 / 64 = 16.875 needs a 17th
        // row. 768 / 64 is exactly 12, yet 13 rows are expected, so plain rounding up does not
        // give this column.
        size_t columns, rows;
    } cases[] = {{1024, 768, 16, 13}, {1920, 1080, 30, 17}};
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        RenderTexture* source = MakeTexture(c.width, c.height, "source");
        RenderTexture* destination = MakeTexture(c.width, c.height, "destination");
        oe::NoiseAndGrain* grain = MakeGrain("Camera" + std::to_string(index++));
        ClearCalls();
        Immediate().clear();
        RunFilter(grain, source, destination);
        EXPECT_EQ(std::vector<std::string>{"target destination"}, Calls());
        ASSERT_FALSE(Immediate().empty());
        EXPECT_EQ("begin quads", Immediate().front());
        std::set<float> xs, ys;
        size_t vertices = 0;
        for (const std::string& line : Immediate())
        {
            float x = 0, y = 0, z = 0;
            if (sscanf(line.c_str(), "v %f %f %f", &x, &y, &z) != 3)
                continue;
            ++vertices;
            EXPECT_FLOAT_EQ(0.1f, z);
            // The count is raised first, so vertices 1, 5, 9 and so on start a quad.
            if (vertices % 4 == 1) // the first corner of each quad
            {
                xs.insert(x);
                ys.insert(y);
            }
        }
        EXPECT_EQ(c.columns, xs.size());
        EXPECT_EQ(c.rows, ys.size());
        // The sets hide repeated cells; the total does not: 16 x 13 x 4 = 832.
        EXPECT_EQ(c.columns * c.rows * 4, vertices);
    }
}

TEST_F(GrainTest, SoftGrainIsDrawnSmallAndComposedAndMissingNoiseCopiesTheFrame)
{
    RenderTexture* source = MakeTexture(1024, 768, "source");
    RenderTexture* destination = MakeTexture(1024, 768, "destination");
    oe::NoiseAndGrain* grain = MakeGrain("Main");
    grain->softness = 1.5f;
    grain->midGrey = 0.25f;
    RunFilter(grain, source, destination);
    // Softness 0.99 leaves 1 % of the frame, truncated.
    EXPECT_FLOAT_EQ(0.99f, grain->softness);
    // 1024 x 0.01 = 10.24 and 768 x 0.01 = 7.68, so rounding would give 10x8 instead.
    EXPECT_EQ((std::vector<std::string>{"take T1 10x7 format 7", "target T1", "blit source>destination pass 1",
                                        "release T1"}),
              Calls());
    // For a mid grey g the vector holds g, 1 / (1 - g) and -1 / g.
    const oe::Vector4 grey = grain->noiseMaterial->GetVector(corvid::NewString("_MidGrey"));
    EXPECT_FLOAT_EQ(0.25f, grey.x);
    EXPECT_FLOAT_EQ(1.0f / 0.75f, grey.y);
    EXPECT_FLOAT_EQ(-4.0f, grey.z);
    const oe::Vector4 amount = grain->noiseMaterial->GetVector(corvid::NewString("_NoiseAmount"));
    EXPECT_FLOAT_EQ(0.125f, amount.x);
    EXPECT_FLOAT_EQ(0.25f, amount.y);
    EXPECT_EQ(int32_t(oe::TextureWrapMode::Repeat), grain->noiseTexture->get_wrapMode());

    grain->noiseTexture = nullptr;
    ClearCalls();
    RunFilter(grain, source, destination);
    EXPECT_EQ(std::vector<std::string>{"copy source>destination"}, Calls());
    // Missing noise is only logged; the effect stays enabled, so a texture set later can still be
    // used.
    EXPECT_TRUE(effect_tests::WasLogged("no noise texture"));
    EXPECT_TRUE(NativeOf(grain)->GetEnabled());
}
} // namespace grain_tests
