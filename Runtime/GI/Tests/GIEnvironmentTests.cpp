// The GI environment cube, its face processor and the change hashes.
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GI/GIEnvironment.h"
#include "Runtime/Graphics/Image/ImageReference.h"

#include <gtest/gtest.h>

#include <vector>

namespace gi_environment_tests
{
TEST(GIEnvironment, FlatAmbientFillsEveryTexelWithItsLinearColour)
{
    // The buffer holds six faces of 8 × 8 texels with four floats each. It starts at -1, which no
    // valid result has, so a texel that was skipped fails the checks.
    std::vector<float> cube(6 * 8 * 8 * 4, -1.0f);
    EXPECT_TRUE(GenerateEnvironmentDataFromColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), 8, cube.data()));
    for (size_t i = 0; i < cube.size(); i += 4)
    {
        ASSERT_NEAR(cube[i], 0.2140411f, 1e-6f) << i;
        ASSERT_EQ(cube[i + 1], cube[i]);
        ASSERT_EQ(cube[i + 3], 1.0f);
    }
}

TEST(GIEnvironment, ConversionsFollowTheirPiecewiseRules)
{
    const struct
    {
        // 0.04045 is the upper end of the straight segment, where the value is divided by 12.92.
        // Above 1 the curve is a plain 2.2 power: 2 gives 4.5948, where the sRGB formula would
        // give about 4.95.
        float gamma, linear;
    } table[] = {{0.0f, 0.0f}, {0.04045f, 0.04045f / 12.92f}, {0.5f, 0.2140411f}, {1.0f, 1.0f}, {2.0f, 4.5947938f}};
    for (const auto& row : table)
        EXPECT_NEAR(Tintwork::GammaToLinearSpace(row.gamma), row.linear, 1e-6f) << row.gamma;
    // Negative input is clamped to 0, so it does not convert back to itself.
    EXPECT_EQ(Tintwork::LinearToGammaSpace(-1.0f), 0.0f);
    EXPECT_NEAR(Tintwork::LinearToGammaSpace(0.2140411f), 0.5f, 1e-5f);
    EXPECT_NEAR(Tintwork::LinearToGammaSpace(4.5947938f), 2.0f, 1e-5f);
}

TEST(GIEnvironment, TrilightPutsEquatorSkyAndGroundOnTheirFaces)
{
    std::vector<float> cube(6 * 2 * 2 * 4);
    ASSERT_TRUE(GenerateTrilightEnvironmentData(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1),
                                                2, cube.data()));
    // Each entry is the colour channel that should be 1: sky is red, equator green and ground
    // blue. A 2 × 2 face takes 16 floats, so face * 16 is the first texel of a face.
    const int expectedChannel[6] = {1, 1, 0, 2, 1, 1}; // +X, −X, +Y (sky), −Y (ground), +Z, −Z
    for (int face = 0; face < 6; ++face)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(cube[face * 16 + c], c == expectedChannel[face] ? 1.0f : 0.0f) << face << " " << c;
    EXPECT_FALSE(GenerateTrilightEnvironmentData(ColorRGBAf(), ColorRGBAf(), ColorRGBAf(), 2, nullptr));
}

TEST(GIEnvironment, TheFaceProcessorScalesGammaValuesAndSkipsOtherFormats)
{
    std::vector<float> out(6 * 4, -1.0f);
    CalculateEnlightenEnvironmentFaceProcessor processor{out.data(), 2.0f};
    // A float ARGB face read as linear: the multiplier applies in gamma space.
    float argb[4] = {1.0f, 0.2140411f, 0.0f, 1.0f};
    processor(ImageReference(1, 1, 16, kTexFormatARGBFloat, argb), 1, Vector3f(), Vector3f(), Vector3f(), false);
    EXPECT_NEAR(out[4], 1.0f, 1e-5f); // gamma 0.5 × 2 = 1
    EXPECT_EQ(out[5], 0.0f);
    // Blue is 1 in gamma space too, and doubling gives 2, which is converted back without being
    // clamped to 1. Alpha is not multiplied.
    EXPECT_NEAR(out[6], Tintwork::GammaToLinearSpace(2.0f), 1e-4f);
    EXPECT_EQ(out[7], 1.0f);
    uint8_t rgba[4] = {255, 255, 255, 255};
    processor(ImageReference(1, 1, 4, kTexFormatRGBA32, rgba), 2, Vector3f(), Vector3f(), Vector3f(), true);
    EXPECT_EQ(out[8], -1.0f); // not an ARGB face: untouched
}

TEST(GIEnvironment, HashesQuantiseToThousandthsAndFollowTheAmbient)
{
    // The results fit scaling by 1000, adding a half and truncating: 1.0004 gives 1000.9 and so
    // 1000, the same as 1.0, while 1.0006 gives 1001.1 and so 1001.
    EXPECT_EQ(QuantisedVectorHash(Vector3f(1.0f, 2.0f, 3.0f)), QuantisedVectorHash(Vector3f(1.0004f, 2.0f, 3.0f)));
    EXPECT_NE(QuantisedVectorHash(Vector3f(1.0f, 2.0f, 3.0f)), QuantisedVectorHash(Vector3f(1.0006f, 2.0f, 3.0f)));
    // Truncation toward zero: -0.0006 and 0 both give 0, 0.0006 gives 1.
    EXPECT_EQ(QuantisedVectorHash(Vector3f(-0.0006f, 0, 0)), QuantisedVectorHash(Vector3f(0, 0, 0)));
    Matrix4x4f a, b;
    for (int i = 0; i < 16; ++i)
        a.m_Data[i] = b.m_Data[i] = (float)i;
    b.m_Data[12] += 0.0001f;
    EXPECT_EQ(QuantisedMatrixHash(a), QuantisedMatrixHash(b));
    const Hash128 x(1, 2), y(3, 4), z(5, 6);
    // The order of the hashes counts, so swapping two inputs is seen as a change.
    EXPECT_NE(CombineHashes(x, y, z), CombineHashes(x, z, y));

    EnvironmentLightingInputs flat;
    flat.ambientMode = 3;
    flat.skyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    EnvironmentLightingInputs black = flat;
    black.skyColor = ColorRGBAf(0, 0, 0, 1);
    EnvironmentLightingInputs black2 = black;
    black2.skyColor.a = 0.25f; // ignored when r, g, b are 0
    EXPECT_EQ(ComputeEnvironmentLightingHash(black), ComputeEnvironmentLightingHash(black2));
    EXPECT_NE(ComputeEnvironmentLightingHash(flat), ComputeEnvironmentLightingHash(black));
    // Sky colour is the same in both, so the difference must come from the ground colour, which
    // counts in mode 1.
    EnvironmentLightingInputs tri = flat;
    tri.ambientMode = 1;
    EnvironmentLightingInputs tri2 = tri;
    tri2.groundColor = ColorRGBAf(0.1f, 0, 0, 1);
    EXPECT_NE(ComputeEnvironmentLightingHash(tri), ComputeEnvironmentLightingHash(tri2));
    EnvironmentLightingInputs sky;
    sky.hasSkyboxMaterial = true;
    sky.skyboxHash = Hash128(9, 9);
    EnvironmentLightingInputs brighter = sky;
    brighter.ambientIntensity = 1.5f;
    EXPECT_NE(ComputeEnvironmentLightingHash(sky), ComputeEnvironmentLightingHash(brighter));
}

TEST(GIEnvironment, RefcountedDataDeallocatesWhenTheLastReferenceGoes)
{
    struct Counted : RefcountedData
    {
        int* deallocations;
        explicit Counted(int* d) : deallocations(d) {}
        // The object lives on the stack, so this only counts the call and frees nothing.
        void Deallocate() override { ++*deallocations; }
    };
    int deallocations = 0;
    Counted data(&deallocations);
    // A new object already holds one reference. Retain makes it two, so the first Release leaves
    // one and the second reaches zero.
    data.Retain();
    data.Release();
    EXPECT_EQ(deallocations, 0);
    data.Release();
    EXPECT_EQ(deallocations, 1);
    // Bit 1 is realtime, bit 2 is baked, and bit 4 overrides both: 5 is 4 + 1 and 6 is 4 + 2, so
    // each is refused.
    EXPECT_TRUE(gi::HasRealtimeEmissive(1));
    EXPECT_FALSE(gi::HasRealtimeEmissive(5)); // emission black
    EXPECT_TRUE(gi::HasBakedEmissive(2));
    EXPECT_FALSE(gi::HasBakedEmissive(6));
}
} // namespace gi_environment_tests
