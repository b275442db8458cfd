/*
 * Checks gradient evaluation at four times per call and the flattened lookup table built from the
 * same keys. Colour and alpha share the key slots but have their own times and counts. Times are
 * stored as 16-bit integers, with 65535 standing for 1, and the tests write them through the
 * references that the getters return.
 */
#include "Runtime/Math/Gradient.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gradient_tests
{
const ColorRGBA32 kWhite32(255, 255, 255, 255);

// Colour keys red at 0 and blue at 65535; alpha 1 at 0 and 0 at 65535.
Gradient RedToBlue()
{
    // The key times are left at their defaults. Each slot's r, g and b feed the colour key and its
    // alpha feeds the alpha key.
    Gradient gradient;
    gradient.GetKey(0) = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    gradient.GetKey(1) = ColorRGBAf(0.0f, 0.0f, 1.0f, 0.0f);
    return gradient;
}

TEST(Gradient, NewGradientIsOpaqueWhiteEverywhere)
{
    Gradient gradient;
    EXPECT_EQ(2, gradient.GetNumColorKeys());
    EXPECT_EQ(2, gradient.GetNumAlphaKeys());
    EXPECT_EQ(kGradientModeBlend, gradient.GetMode());
    EXPECT_EQ(65535, gradient.GetColorTime(1));
    // A slot past the two keys in use starts cleared.
    EXPECT_EQ(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), gradient.GetKey(2));
    ColorRGBA32 colors[4];
    // The last two lanes sit on and outside the ends of the range, where white must still come
    // out.
    gradient.Evaluate(Vector4f(0.0f, 0.3f, 1.0f, -2.0f), colors);
    for (const ColorRGBA32& c : colors)
        EXPECT_EQ(kWhite32, c);
}

TEST(Gradient, BlendAveragesAtTheMiddleAndClampsOutside)
{
    Gradient gradient = RedToBlue();
    ColorRGBA32 colors[4];
    gradient.Evaluate(Vector4f(0.5f, 0.0f, 1.0f, 7.0f), colors);
    // Half of 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(ColorRGBA32(128, 0, 128, 128), colors[0]);
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), colors[1]);
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 0), colors[2]);
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 0), colors[3]);

    // HDR keys are not clamped by EvaluateHDR, only by the 8-bit form.
    gradient.GetKey(1) = ColorRGBAf(0.0f, 0.0f, 3.0f, 0.0f);
    const GradientColorLanes lanes = gradient.EvaluateHDR(Vector4f(1.0f, 0.5f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(3.0f, lanes.b[0]);
    EXPECT_NEAR(1.5f, lanes.b[1], 1e-4f);
}

TEST(Gradient, FixedModeTakesTheFirstKeyAtOrAfterTheTime)
{
    Gradient gradient = RedToBlue();
    gradient.SetMode(kGradientModeFixed);
    gradient.GetColorTime(0) = 32768; // red from 0.5, blue at 1
    ColorRGBA32 colors[4];
    gradient.Evaluate(Vector4f(0.25f, 0.75f, 0.5f, 1.0f), colors);
    // For 0.25 the first key at or after the time is red; 0.75 is past the red key, so blue is
    // next.
    EXPECT_EQ(255, colors[0].r);
    EXPECT_EQ(0, colors[0].b);
    EXPECT_EQ(255, colors[1].b);
    EXPECT_EQ(0, colors[1].r);
    EXPECT_EQ(255, colors[3].b);

    // The explicit-mode forms ignore the gradient's own mode.
    gradient.Evaluate<kGradientModeBlend>(Vector4f(0.75f, 0.75f, 0.75f, 0.75f), colors);
    EXPECT_EQ(128, colors[0].r);
}

TEST(Gradient, ValidateKeysRepairsASingleKey)
{
    Gradient gradient;
    gradient.GetKey(0) = ColorRGBAf(0.2f, 0.4f, 0.6f, 0.5f);
    gradient.GetKey(1) = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    gradient.GetColorTime(0) = 1000;
    gradient.SetNumColorKeys(1);
    gradient.SetNumAlphaKeys(1);
    // The surviving key moves from time 1000 to 0 and a copy goes to 65535. The copy overwrites
    // the red left in slot 1, which would otherwise tint the gradient.
    gradient.ValidateColorKeys();
    gradient.ValidateAlphaKeys();
    EXPECT_EQ(2, gradient.GetNumColorKeys());
    EXPECT_EQ(2, gradient.GetNumAlphaKeys());
    EXPECT_EQ(0, gradient.GetColorTime(0));
    EXPECT_EQ(65535, gradient.GetColorTime(1));
    const ColorRGBA32 expected(ColorRGBAf(0.2f, 0.4f, 0.6f, 0.5f));
    for (float t : {0.0f, 0.37f, 1.0f})
    {
        ColorRGBA32 colors[4];
        gradient.Evaluate(Vector4f(t, t, t, t), colors);
        EXPECT_EQ(expected, colors[0]) << t;
    }
}

TEST(Gradient, KeyCountsAreCutToTheSlots)
{
    Gradient gradient;
    // 200 is cut to the 8 slots and -3 to 0, so loops over the counts stay inside the arrays.
    gradient.SetNumColorKeys(200);
    gradient.SetNumAlphaKeys(-3);
    EXPECT_EQ(8, gradient.GetNumColorKeys());
    EXPECT_EQ(0, gradient.GetNumAlphaKeys());
    OptimizedGradient table;
    gradient.InitializeOptimized(table); // reads no slot past the eighth
    EXPECT_LE(table.count, static_cast<int>(OptimizedGradient::kMaxKeys));
}

TEST(Gradient, OptimizedTableHasSortedUniqueBreakpointsAndTheirColours)
{
    Gradient gradient = RedToBlue();
    gradient.SetNumColorKeys(3);
    gradient.GetKey(2) = ColorRGBAf(0.0f, 1.0f, 0.0f, 0.5f);
    gradient.GetColorTime(1) = 65535;
    // Slot 2 is earlier in time than slot 1, so the table has to sort the breakpoints rather than
    // copy them in slot order.
    gradient.GetColorTime(2) = 16384;
    gradient.GetAlphaTime(1) = 65535; // the same time as a colour key: kept once
    OptimizedGradient table;
    gradient.InitializeOptimized(table);

    // 0, 16384/65535, 1 and the appended 1.0.
    ASSERT_EQ(4, table.count);
    EXPECT_EQ(0.0f, table.times[0]);
    EXPECT_FLOAT_EQ(16384.0f / 65535.0f, table.times[1]);
    EXPECT_EQ(1.0f, table.times[2]);
    EXPECT_EQ(1.0f, table.times[3]);
    for (int i = 0; i < 4; ++i)
    {
        ColorRGBA32 colors[4];
        // The table must hold the colour that direct evaluation gives at the same breakpoint.
        gradient.Evaluate(Vector4f(table.times[i], 0.0f, 0.0f, 0.0f), colors);
        EXPECT_EQ(colors[0], table.colors[i]) << i;
    }
    // Entry i belongs to the segment that ends at breakpoint i: entry 1 is 1 / (times[1] - 0),
    // about 4. The last segment runs from 1 to 1, so its reciprocal is infinite.
    EXPECT_FLOAT_EQ(1.0f / table.times[1], table.rcpSegmentLengths[1]);
    EXPECT_TRUE(std::isinf(table.rcpSegmentLengths[3]));
    // Unused entries are padded with 1.
    for (int i = 4; i < OptimizedGradient::kMaxKeys; ++i)
        EXPECT_EQ(1.0f, table.times[i]);
}

TEST(Gradient, OptimizedTableFixedModeAndFullTable)
{
    Gradient gradient;
    gradient.SetMode(kGradientModeFixed);
    OptimizedGradient table;
    gradient.InitializeOptimized(table);
    // 0 and 1 moved one key step earlier, then 1.0 appended.
    ASSERT_EQ(3, table.count);
    EXPECT_FLOAT_EQ(-1.0f / 65535.0f, table.times[0]);
    EXPECT_FLOAT_EQ(1.0f - 1.0f / 65535.0f, table.times[1]);
    EXPECT_EQ(1.0f, table.times[2]);

    // Sixteen distinct times: the last is replaced by 1.0 instead of appending.
    gradient.SetMode(kGradientModeBlend);
    gradient.SetNumColorKeys(8);
    gradient.SetNumAlphaKeys(8);
    for (int i = 0; i < 8; ++i)
    {
        // Colour keys at 0, 1000 up to 7000 interleave with alpha keys at 500 up to 7500, so no
        // two times coincide and the table is full.
        gradient.GetColorTime(i) = static_cast<uint16_t>(1000 * i);
        gradient.GetAlphaTime(i) = static_cast<uint16_t>(500 + 1000 * i);
    }
    gradient.InitializeOptimized(table);
    ASSERT_EQ(16, table.count);
    EXPECT_EQ(1.0f, table.times[15]);
    // Replacing the last time, 7500 / 65535, by 1 keeps the order strictly increasing.
    for (int i = 1; i < 16; ++i)
        EXPECT_LT(table.times[i - 1], table.times[i]) << i;
}
} // namespace gradient_tests
