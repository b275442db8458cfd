// Dilation, downsampling and byte reordering of GI input images.
#include "Runtime/GI/GIImagePostProcessing.h"
#include "Runtime/Graphics/Image/ImageReference.h"

#include <gtest/gtest.h>

#include <vector>

namespace gi_image_tests
{
bool Same(const ColorRGBA32& a, const ColorRGBA32& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST(GIImagePostProcessing, AnIsolatedTexelSpreadsToItsNeighbourhoodInOnePass)
{
    // The covered texel at each position class: interior, edge, corner.
    const struct
    {
        // The spread is the number of texels in the 3 x 3 block around the covered one that lie
        // inside the image, less that one. For {4, 2} the block is cut to columns 3 and 4 and rows
        // 1 to 3, so 6 - 1 = 5.
        int x, y, spread;
    } table[] = {{2, 2, 8}, {2, 0, 5}, {0, 2, 5}, {0, 0, 3}, {4, 4, 3}, {4, 2, 5}};
    const ColorRGBA32 colour(200, 100, 50, 128);
    for (const auto& row : table)
    {
        std::vector<ColorRGBA32> a(25), b(25);
        a[row.y * 5 + row.x] = colour;
        ColorRGBA32* src = a.data();
        ColorRGBA32* dst = b.data();
        Dilate(src, dst, 5, 5, 5, nullptr);
        EXPECT_EQ(src, b.data()); // swapped: the first names the result
        int filled = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
            {
                const ColorRGBA32& p = src[y * 5 + x];
                const bool near = std::abs(x - row.x) <= 1 && std::abs(y - row.y) <= 1;
                if (x == row.x && y == row.y)
                    EXPECT_TRUE(Same(p, colour));
                else if (near)
                {
                    // Σ(c·a)/Σa · 255 truncated: each channel exactly, alpha as Σa / 1.
                    EXPECT_TRUE(Same(p, ColorRGBA32(200, 100, 50, 128)))
                        << row.x << "," << row.y << " -> " << x << "," << y;
                    ++filled;
                }
                else
                    EXPECT_EQ(p.a, 0);
            }
        EXPECT_EQ(filled, row.spread);
    }
}

TEST(GIImagePostProcessing, NeighboursOfAnotherChartDoNotFillATexel)
{
    std::vector<ColorRGBA32> a(9), b(9);
    a[0] = ColorRGBA32(255, 0, 0, 255); // chart 1
    // The rows read 1 1 2, 2 2 2 and 2 2 2: texels 0 and 1 share chart 1, while texels 3 and 4
    // touch texel 0 but belong to chart 2.
    int32_t ids[9] = {1, 1, 2, 2, 2, 2, 2, 2, 2};
    ChartMask mask{ids, 3, 3};
    ColorRGBA32* src = a.data();
    ColorRGBA32* dst = b.data();
    Dilate(src, dst, 3, 3, 3, &mask);
    EXPECT_EQ(src[1].r, 255); // same chart
    EXPECT_EQ(src[3].a, 0);   // chart 2: only chart-1 neighbours are covered
    EXPECT_EQ(src[4].a, 0);
    // A mask of another size is not indexed at all.
    ChartMask small{ids, 2, 2};
    std::vector<ColorRGBA32> c(9), d(9);
    c[0] = a[0];
    src = c.data();
    dst = d.data();
    Dilate(src, dst, 3, 3, 3, &small);
    // Texel 4 is in chart 2 by the ids and its one covered neighbour is in chart 1, so red can
    // reach it only when the mask is left out of account.
    EXPECT_EQ(src[4].r, 255);
}

// Every interior gutter texel of a busy image equals the per-texel quotient, with
// and without charts: mixed alphas, several covered neighbours, neighbours of other charts.
TEST(GIImagePostProcessing, APassOverABusyImageGivesEachGutterTexelItsNeighbourhoodsQuotient)
{
    const int w = 23, h = 17;
    std::vector<ColorRGBA32> image((size_t)w * h);
    std::vector<int32_t> ids(image.size());
    uint32_t seed = 12345u;
    // A linear congruential generator on wrapping 32-bit arithmetic; the fixed seed makes a
    // failure repeatable. The shift drops the low eight bits, which have short periods in such a
    // generator.
    auto next = [&seed]() { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (size_t i = 0; i < image.size(); ++i)
    {
        ids[i] = (int32_t)(next() % 3);
        if (next() % 3 == 0) // a third covered, so most gutter texels have several neighbours
            image[i] = ColorRGBA32((uint8_t)next(), (uint8_t)next(), (uint8_t)next(), (uint8_t)(1 + next() % 255));
    }
    // Index steps to the 3 x 3 block around a texel, row by row; for w = 23 they run from -24 to
    // 24. Step 0 is the texel itself, which adds no weight because only texels with alpha 0 are
    // extrapolated.
    const int offsets[9] = {-w - 1, -w, -w + 1, -1, 0, 1, w - 1, w, w + 1};
    for (bool charts : {false, true})
    {
        ChartMask mask{ids.data(), w, h};
        std::vector<ColorRGBA32> a = image, b(image.size());
        ColorRGBA32* src = a.data();
        ColorRGBA32* dst = b.data();
        Dilate(src, dst, w, h, w, charts ? &mask : nullptr);
        int extrapolated = 0;
        // The outermost rows and columns are left out: there the fixed steps would leave the array
        // or wrap into a neighbouring row.
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
            {
                const size_t i = (size_t)y * w + x;
                ColorRGBA32 expected = image[i];
                if (image[i].a == 0)
                    Extrapolate(&image[i], &expected, offsets, 9, charts ? &ids[i] : nullptr);
                extrapolated += image[i].a == 0 && expected.a != 0;
                EXPECT_TRUE(Same(src[i], expected)) << x << "," << y << (charts ? " with charts" : "");
            }
        // Keeps the comparison from passing on an image where nothing was filled; there are 21 *
        // 15 = 315 interior texels to draw from.
        EXPECT_GT(extrapolated, 50);
    }
}

TEST(GIImagePostProcessing, HalfFloatExtrapolationKeepsTheColourOfASingleNeighbour)
{
    HalfPixel pixels[2] = {};
    // These values have exact half-float forms, so equality can be tested, and 2.0 shows that
    // colour above 1 is not clamped. With one neighbour of alpha 1 the weighted quotient is the
    // neighbour itself.
    pixels[1] = {Geo::ConvertFloatToHalf(0.5f), Geo::ConvertFloatToHalf(0.25f), Geo::ConvertFloatToHalf(2.0f),
                 Geo::ConvertFloatToHalf(1.0f)};
    HalfPixel out = {};
    const int offsets[2] = {0, 1};
    Extrapolate(&pixels[0], &out, offsets, 2);
    EXPECT_EQ(Geo::ConvertHalfToFloat(out.r), 0.5f);
    EXPECT_EQ(Geo::ConvertHalfToFloat(out.g), 0.25f);
    EXPECT_EQ(Geo::ConvertHalfToFloat(out.b), 2.0f);
    EXPECT_EQ(Geo::ConvertHalfToFloat(out.a), 1.0f);
}

TEST(GIImagePostProcessing, DownsampleAveragesEachBlockInPlace)
{
    std::vector<ColorRGBA32> p = {ColorRGBA32(1, 10, 0, 255), ColorRGBA32(2, 20, 0, 255), ColorRGBA32(9, 9, 9, 9),
                                  ColorRGBA32(9, 9, 9, 9),    ColorRGBA32(3, 30, 0, 255), ColorRGBA32(4, 41, 0, 255),
                                  ColorRGBA32(9, 9, 9, 9),    ColorRGBA32(9, 9, 9, 9)};
    Downsample(p.data(), 4, 2, 4);
    EXPECT_TRUE(Same(p[0], ColorRGBA32(2, 25, 0, 255))); // (1 + 2 + 3 + 4) >> 2, (10 + 20 + 30 + 41) >> 2
    // The second block's average lands at index 1, where 2, 20 stood before, so the half-size
    // result is packed at the front of the same buffer.
    EXPECT_TRUE(Same(p[1], ColorRGBA32(9, 9, 9, 9)));
}

TEST(GIImagePostProcessing, SwizzleMovesTheLeadingAlphaToTheEnd)
{
    ColorRGBA32 p[1] = {ColorRGBA32(255, 10, 20, 30)};
    Swizzle(p, 1, 1);
    EXPECT_TRUE(Same(p[0], ColorRGBA32(10, 20, 30, 255)));
}

TEST(GIImagePostProcessing, DilateAndDownsampleCopiesWithNoStepsAndHalvesWithOne)
{
    // A 4 × 4 RGBA32 image with row padding; the left half covered.
    std::vector<uint8_t> bytes(4 * 20, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
        {
            uint8_t* p = &bytes[y * 20 + x * 4];
            p[0] = 100;
            p[3] = 255;
        }
    ImageReference image(4, 4, 20, kTexFormatRGBA32, bytes.data());
    std::vector<ColorRGBA32> copy(16);
    DilateAndDownsample(image, 0, 0, copy.data(), nullptr);
    EXPECT_EQ(copy[1].r, 100);
    EXPECT_EQ(copy[2].a, 0);
    std::vector<ColorRGBA32> half(4);
    DilateAndDownsample(image, 1, 1, half.data(), nullptr);
    // Column 2 was filled by the pass, column 3 not: the right block averages one filled column.
    EXPECT_TRUE(Same(half[0], ColorRGBA32(100, 0, 0, 255)));
    // Each row of the right block holds one filled and one empty texel: (100 + 0 + 100 + 0) >> 2 =
    // 50 and (255 + 0 + 255 + 0) >> 2 = 127. Halving first and dilating afterwards would give 100
    // and 255 instead.
    EXPECT_EQ(half[1].r, 50);
    EXPECT_EQ(half[1].a, 127);

    // Half floats take the same path.
    std::vector<HalfPixel> fp(4);
    // The one covered texel fills the other three before the average, so 1.5 comes through;
    // averaging alone would give 1.5 / 4 = 0.375.
    fp[0] = {Geo::ConvertFloatToHalf(1.5f), 0, 0, Geo::ConvertFloatToHalf(1.0f)};
    ImageReference fpImage(2, 2, 16, kTexFormatRGBAHalf, fp.data());
    HalfPixel out[1];
    DilateAndDownsampleFP16(fpImage, 1, 1, out, nullptr);
    EXPECT_EQ(Geo::ConvertHalfToFloat(out[0].r), 1.5f);
}
// The eight-texel form against the four-lane and single forms over whole busy
// images: texels kept from the destination included, block tails on the right,
// sparse and dense coverage.
TEST(GIImagePostProcessing, TheEightTexelFormGivesTheSameBytesAsTheNarrowForms)
{
    if (!SetWideDilation(true))
        GTEST_SKIP() << "no eight-lane form on this processor";
    const struct
    {
        // The last number is the share of covered texels in sixths, from sparse 1 to dense 5. The
        // widths leave 7, 5, 0 and 5 texels over after whole groups of eight.
        int w, h, coveredInSix;
    } table[] = {{23, 17, 2}, {45, 13, 1}, {64, 9, 4}, {37, 21, 5}};
    for (const auto& row : table)
    {
        uint32_t seed = 777u + (uint32_t)row.w;
        auto next = [&seed]() { return (seed = seed * 1664525u + 1013904223u) >> 8; };
        const size_t count = (size_t)row.w * row.h;
        std::vector<ColorRGBA32> image(count), stale(count);
        std::vector<int32_t> ids(count);
        for (size_t i = 0; i < count; ++i)
        {
            ids[i] = (int32_t)(next() % 3);
            // The destination starts with arbitrary texels, so a form that writes where the other
            // leaves the old value shows up as a difference; over a zeroed destination, stray
            // zeros would go unnoticed.
            stale[i] = ColorRGBA32((uint8_t)next(), (uint8_t)next(), (uint8_t)next(), (uint8_t)next());
            if ((int)(next() % 6) < row.coveredInSix)
                image[i] = ColorRGBA32((uint8_t)next(), (uint8_t)next(), (uint8_t)next(), (uint8_t)(1 + next() % 255));
        }
        for (bool charts : {false, true})
        {
            ChartMask mask{ids.data(), row.w, row.h};
            std::vector<ColorRGBA32> results[2];
            for (bool wide : {false, true})
            {
                SetWideDilation(wide);
                std::vector<ColorRGBA32> a = image, b = stale;
                ColorRGBA32* src = a.data();
                ColorRGBA32* dst = b.data();
                Dilate(src, dst, row.w, row.h, row.w, charts ? &mask : nullptr);
                // Dilate swaps the two pointers, but b is still the vector that was written to.
                // The bool serves as index: 0 for the narrow forms, 1 for the wide one.
                results[wide] = b;
            }
            SetWideDilation(true);
            int differing = 0;
            for (size_t i = 0; i < count; ++i)
                differing += !Same(results[0][i], results[1][i]);
            EXPECT_EQ(differing, 0) << row.w << " x " << row.h << (charts ? " with charts" : "");
        }
    }
}
} // namespace gi_image_tests
