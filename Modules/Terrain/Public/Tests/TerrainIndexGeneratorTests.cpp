// The patch strips of every edge mask: their counts, their coverage of the
// 16 x 16 cells and the stitched sides' unused odd vertices.
#include "Modules/Terrain/Public/TerrainIndexGenerator.h"
#include "Runtime/Graphics/Mesh/TriangleStrips.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace terrain_index_generator_tests
{
// Twice the signed area seen from above with x right and z forward: clockwise is negative.
double TwiceSignedArea(uint32_t a, uint32_t b, uint32_t c)
{
    const double ax = a / 17, az = a % 17, bx = b / 17, bz = b % 17, cx = c / 17, cz = c % 17;
    return (bx - ax) * (cz - az) - (cx - ax) * (bz - az);
}

bool IsOddSideVertex(uint32_t v, uint32_t mask)
{
    const uint32_t x = v / 17, z = v % 17;
    return ((mask & 1u) == 0 && x == 0 && z % 2 == 1) || ((mask & 2u) == 0 && x == 16 && z % 2 == 1) ||
           ((mask & 4u) == 0 && z == 16 && x % 2 == 1) || ((mask & 8u) == 0 && z == 0 && x % 2 == 1);
}

TEST(TerrainIndexGenerator, EveryMaskCoversThePatchOnceWithOneWinding)
{
    for (uint32_t mask = 0; mask < 16; mask++)
    {
        std::vector<uint32_t> list;
        TerrainIndexGenerator::BuildTriangleList(mask, list);
        const int stitched = 4 - __builtin_popcount(mask);
        EXPECT_EQ(size_t(1536 - 24 * stitched), list.size()) << mask;
        ASSERT_EQ(0u, list.size() % 3);
        double area = 0.0;
        std::set<std::vector<uint32_t>> seen;
        for (size_t i = 0; i < list.size(); i += 3)
        {
            const double twice = TwiceSignedArea(list[i], list[i + 1], list[i + 2]);
            // One winding: a triangle turned the other way would cancel area and hide an overlap.
            EXPECT_LT(twice, 0.0) << "mask " << mask << " triangle " << i / 3;
            area -= twice * 0.5;
            std::vector<uint32_t> key{list[i], list[i + 1], list[i + 2]};
            std::sort(key.begin(), key.end());
            EXPECT_TRUE(seen.insert(key).second) << "mask " << mask << " repeats triangle " << i / 3;
            for (int k = 0; k < 3; k++)
                EXPECT_FALSE(IsOddSideVertex(list[i + k], mask)) << "mask " << mask << " vertex " << list[i + k];
        }
        EXPECT_DOUBLE_EQ(256.0, area) << mask;
    }
}

TEST(TerrainIndexGenerator, StripsAreCachedPerMaskAndGiveTheListBack)
{
    uint32_t count = 0;
    const uint16_t* full = TerrainIndexGenerator::GetOptimizedIndexStrip(15, count);
    ASSERT_NE(nullptr, full);
    ASSERT_GT(count, 0u);
    std::vector<uint16_t> triangles;
    Destripify(full, count, triangles);
    EXPECT_EQ(1536u, triangles.size());
    uint32_t again = 0;
    EXPECT_EQ(full, TerrainIndexGenerator::GetOptimizedIndexStrip(15, again));
    EXPECT_EQ(count, again);
    // Only the low four bits select the strip.
    EXPECT_EQ(full, TerrainIndexGenerator::GetOptimizedIndexStrip(31, again));
    const uint16_t* none = TerrainIndexGenerator::GetOptimizedIndexStrip(0, count);
    ASSERT_NE(nullptr, none);
    triangles.clear();
    Destripify(none, count, triangles);
    EXPECT_EQ(1440u, triangles.size());
}
} // namespace terrain_index_generator_tests
