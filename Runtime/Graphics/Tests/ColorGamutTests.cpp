/*
 * Checks that the active colour gamut is chosen once per frame, by installing two fake queries,
 * Choice and Frame, which answer from file-level variables that SetUp resets, and by counting how
 * often Choice is asked.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/ColorGamut.h"

namespace color_gamut_tests
{
int gChoice = 0;
int gChoiceCalls = 0;
int gFrame = -1;

int Choice()
{
    ++gChoiceCalls;
    return gChoice;
}
int Frame()
{
    return gFrame;
}

class ColorGamutTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gChoice = kActiveColorGamutDisplayP3;
        gChoiceCalls = 0;
        gFrame = -1;
        SetColorGamutQueries(Choice, Frame);
    }
    void TearDown() override { SetColorGamutQueries(nullptr, nullptr); }
};

TEST_F(ColorGamutTest, BeforeAnyFrameTheInitialSRGBIsAnsweredWithoutAsking)
{
    EXPECT_EQ(kActiveColorGamutSRGB, GetActiveColorGamut());
    EXPECT_EQ(0, gChoiceCalls);
    // The non-cached call does reach Choice, so the fake was installed all along and the sRGB
    // answer above did not come from it.
    EXPECT_EQ(kActiveColorGamutDisplayP3, GetActiveColorGamutNonCached());
}

TEST_F(ColorGamutTest, TheChoiceIsMadeOncePerFrame)
{
    gFrame = 5;
    EXPECT_EQ(kActiveColorGamutDisplayP3, GetActiveColorGamut());
    // The choice changes while the frame stays 5, so a second P3 answer can only come from the
    // cache.
    gChoice = kActiveColorGamutSRGB;
    EXPECT_EQ(kActiveColorGamutDisplayP3, GetActiveColorGamut()) << "cached within frame 5";
    EXPECT_EQ(1, gChoiceCalls);
    gFrame = 6;
    EXPECT_EQ(kActiveColorGamutSRGB, GetActiveColorGamut());
    EXPECT_EQ(2, gChoiceCalls);
}

TEST_F(ColorGamutTest, WithoutQueriesEverythingIsSRGB)
{
    SetColorGamutQueries(nullptr, nullptr);
    EXPECT_EQ(kActiveColorGamutSRGB, GetActiveColorGamutNonCached());
    EXPECT_EQ(kActiveColorGamutSRGB, GetActiveColorGamut());
}
} // namespace color_gamut_tests
