// The height map: patch layout, repair of stored sizes, error and min/max
// tables, height and normal queries, patch vertices, bounds and the physics
// description.
#include "Modules/Terrain/Public/Tests/TerrainTestSupport.h"
#include "Modules/Terrain/Public/TerrainRenderer.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace heightmap_tests
{
using terrain_tests::FillHeightmap;
using terrain_tests::TerrainScene;

// Builds height maps in memory and compares what they derive with numbers worked out by hand.
// FillHeightmap mostly supplies the samples from a function of the grid coordinates, while the
// repair test stores mismatched sizes itself and lets CheckConsistency sort them out. The derived
// tables, height queries, patch vertices and physics samples are then read from the same map. With
// the scale FillHeightmap sets by default, a stored sample s stands for a height of s * 100 /
// 32766.
int16_t Flat(int, int)
{
    return 1000;
}

TEST(Heightmap, PatchIndicesFollowLevelsThenRowsThenColumns)
{
    Heightmap map(nullptr);
    // Level 2 gives (16 << 2) + 1 = 65 samples a side and 16 + 4 + 1 = 21 patches.
    FillHeightmap(map, 2, Flat);
    EXPECT_EQ(65, map.GetWidth());
    EXPECT_EQ(21u, Heightmap::GetTotalPatchCount(2));
    EXPECT_EQ(0, map.GetPatchIndex(0, 0, 0));
    EXPECT_EQ(15, map.GetPatchIndex(3, 3, 0));
    EXPECT_EQ(16, map.GetPatchIndex(0, 0, 1));
    // Level 1 starts after the 16 patches of level 0 and is 2 wide, so (1, 1) is 16 + 2 + 1 = 19.
    EXPECT_EQ(19, map.GetPatchIndex(1, 1, 1));
    EXPECT_EQ(20, map.GetPatchIndex(0, 0, 2));
    EXPECT_EQ(85u, Heightmap::GetTotalPatchCount(3));
    EXPECT_EQ(1u, Heightmap::GetTotalPatchCount(0));
}

TEST(Heightmap, ConsistencyRepairsSizesSamplesAndCorruptLevels)
{
    struct Case
    {
        int levels;
        int storedWidth;
        size_t storedSamples;
        int expectedLevels;
        bool zeroed;
        bool logs;
    };
    const Case cases[] = {
        {3, 129, 129 * 129, 3, false, false}, // consistent: heights kept
        {3, 100, 129 * 129, 3, false, false}, // a stored width that disagrees is overwritten
        {3, 129, 10, 3, true, false},         // a wrong sample count zeroes everything
        {0, 17, 17 * 17, 0, false, false},    {27, 129, 129 * 129, 0, true, true}, // would shift past 32 bits
        {-1, 17, 17 * 17, 0, false, true},
    };
    for (const Case& c : cases)
    {
        Heightmap map(nullptr);
        map.SetLevels(c.levels);
        map.SetResolution(c.storedWidth, c.storedWidth);
        map.GetHeightsForEditing().resize_initialized(c.storedSamples);
        // A non-zero fill tells kept heights from zeroed ones.
        for (int16_t& h : map.GetHeightsForEditing())
            h = 7;
        LogCapture log;
        map.CheckConsistency();
        EXPECT_EQ(c.expectedLevels, map.GetLevels()) << c.levels;
        // The size follows from the repaired level count, not the stored one. The row with 27
        // levels falls back to 0, so 17 samples a side are wanted. Its 129 * 129 samples no longer
        // fit and are zeroed, while the row with -1 already holds 17 * 17 and keeps its 7s.
        const int size = (16 << c.expectedLevels) + 1;
        EXPECT_EQ(size, map.GetWidth()) << c.levels;
        EXPECT_EQ(size, map.GetHeight()) << c.levels;
        ASSERT_EQ(size_t(size) * size, map.GetHeights().size()) << c.levels;
        EXPECT_EQ(c.zeroed ? 0 : 7, map.GetHeights()[0]) << c.levels;
        EXPECT_EQ(Heightmap::GetTotalPatchCount(map.GetLevels()), map.GetPrecomputedError().size());
        // Each patch has a minimum and a maximum, so 3 levels need 85 errors but 170 extremes.
        EXPECT_EQ(2 * Heightmap::GetTotalPatchCount(map.GetLevels()), map.GetMinMaxPatchHeights().size());
        EXPECT_EQ(c.logs, log.Count() != 0) << c.levels;
    }
}

TEST(Heightmap, ErrorAndMinMaxOfASingleRaisedSample)
{
    Heightmap map(nullptr);
    // Patches of level 1 use every second sample, so an odd coordinate such as (1, 1) is skipped
    // there but not at level 0.
    FillHeightmap(map, 1, [](int x, int z) { return int16_t(x == 1 && z == 1 ? 32766 : 0); });
    // The sample sits inside a coarse cell whose corners are all 0.
    EXPECT_FLOAT_EQ(1.0f, map.ComputeMaximumHeightError(0, 0, 1));
    // The computed error is a fraction of 32766, and this getter returns it in height units: 1 *
    // 100.
    EXPECT_FLOAT_EQ(100.0f, map.GetMaximumHeightError(0, 0, 1));
    // Level 0 draws every sample, so nothing can be lost.
    EXPECT_FLOAT_EQ(0.0f, map.GetMaximumHeightError(0, 0, 0));
    const dynamic_array<float>& minMax = map.GetMinMaxPatchHeights();
    // The table is interleaved: entry 2 * patch is the minimum, the one after it the maximum.
    EXPECT_FLOAT_EQ(0.0f, minMax[0]);
    EXPECT_FLOAT_EQ(1.0f, minMax[1]);
    // Patch (1, 0) of level 0 starts at x = 16 and never sees the sample.
    EXPECT_FLOAT_EQ(0.0f, minMax[2 * map.GetPatchIndex(1, 0, 0) + 1]);
    // The root takes the children's extremes.
    EXPECT_FLOAT_EQ(1.0f, minMax[2 * map.GetPatchIndex(0, 0, 1) + 1]);
}

TEST(Heightmap, LinearSlopesHaveNoErrorAndFlatMapsHaveThinBounds)
{
    Heightmap slope(nullptr);
    // A plane is reproduced exactly by interpolating between coarser samples, so leaving samples
    // out costs nothing at any level.
    FillHeightmap(slope, 2, [](int x, int z) { return int16_t(x * 10 + z * 3); });
    for (float error : slope.GetPrecomputedError())
        EXPECT_NEAR(0.0f, error, 1e-6f);

    Heightmap flat(nullptr);
    FillHeightmap(flat, 2, Flat);
    for (int level = 0; level <= 2; level++)
    {
        const AABB bounds = flat.CalculateBounds(0, 0, level);
        // A flat patch still gets a small vertical extent, so its box never collapses to zero
        // thickness.
        EXPECT_FLOAT_EQ(0.0001f, bounds.m_Extent.y) << level;
        // A level-0 patch spans 16 samples one unit apart, so the half width is 8, then 16 and 32
        // for the next levels.
        EXPECT_FLOAT_EQ(8.0f * float(1 << level), bounds.m_Extent.x) << level;
        EXPECT_NEAR(1000.0f * 100.0f / 32766.0f, bounds.m_Center.y, 1e-4f) << level;
    }
    // Patch (3, 2) covers x from 48 to 64 and z from 32 to 48, which puts its centre at 56 and 40.
    const AABB corner = flat.CalculateBounds(3, 2, 0);
    EXPECT_FLOAT_EQ(56.0f, corner.m_Center.x);
    EXPECT_FLOAT_EQ(40.0f, corner.m_Center.z);
}

TEST(Heightmap, InterpolatedHeightSplitsCellsAlongTheRisingDiagonal)
{
    Heightmap map(nullptr);
    // Only the corner (1, 0) of the first cell is raised: the two triangles differ there.
    FillHeightmap(map, 0, [](int x, int z) { return int16_t(x == 1 && z == 0 ? 32766 : 0); });
    // Queries take coordinates from 0 to 1 over the whole map. Level 0 has 16 cells a side, so one
    // step is one cell and the factors below are the position inside the first cell.
    const float step = 1.0f / 16.0f;
    // a > b: h00 + a (h10 - h00) + b (h11 - h10) = 0.75 * 100 - 0.25 * 100.
    EXPECT_NEAR(50.0f, map.GetInterpolatedHeight(0.75f * step, 0.25f * step), 1e-3f);
    // a = b lies on the second triangle, which does not touch the raised corner.
    EXPECT_NEAR(0.0f, map.GetInterpolatedHeight(0.5f * step, 0.5f * step), 1e-3f);
    EXPECT_NEAR(0.0f, map.GetInterpolatedHeight(0.25f * step, 0.75f * step), 1e-3f);

    Heightmap slope(nullptr);
    FillHeightmap(slope, 0, [](int x, int) { return int16_t(x * 1000); });
    // (1, 1) clamps to the last sample.
    EXPECT_NEAR(16000.0f * 100.0f / 32766.0f, slope.GetInterpolatedHeight(1.0f, 1.0f), 1e-3f);
    // 0.5 of 16 cells is sample 8, stored as 8000. The second coordinate doesn't matter because
    // the heights vary only along x.
    EXPECT_NEAR(8000.0f * 100.0f / 32766.0f, slope.GetInterpolatedHeight(0.5f, 0.3f), 1e-3f);
}

TEST(Heightmap, NormalsTiltAgainstTheSlopeAndSeeNeighbours)
{
    TerrainScene scene;
    // Height rises along x with 1 local unit per sample step.
    const Vector3f scale(1.0f, 32766.0f, 1.0f);
    TerrainData* left = scene.Data(
        0, [](int x, int) { return int16_t(x); }, scale);
    // The two maps share their edge: column 16 of the left one and column 0 of this one both hold
    // 16.
    TerrainData* right = scene.Data(
        0, [](int x, int) { return int16_t(16 + x); }, scale);
    const Heightmap& map = right->GetHeightmap();

    const Vector3f inside = map.CalculateNormalSobelRespectingNeighbors(8, 8, nullptr);
    // A rise of 1 per unit along x gives the normal (-1, 1, 0) before normalising.
    const float expected = 1.0f / std::sqrt(2.0f);
    EXPECT_NEAR(-expected, inside.x, 1e-5f);
    EXPECT_NEAR(expected, inside.y, 1e-5f);
    EXPECT_NEAR(0.0f, inside.z, 1e-5f);

    // At x = 0 without a neighbour column 0 stands in for -1: half the slope.
    const Vector3f clamped = map.CalculateNormalSobelRespectingNeighbors(0, 8, nullptr);
    EXPECT_LT(std::fabs(clamped.x), std::fabs(inside.x));
    // With the left terrain linked, its column 15 continues the slope.
    TerrainRenderer leftRenderer(left, Vector3f(-16.0f, 0.0f, 0.0f));
    TerrainRenderer rightRenderer(right, Vector3f(0.0f, 0.0f, 0.0f));
    // Only the neighbour on the low x side is linked; the other three stay null.
    rightRenderer.SetNeighbors(&leftRenderer, nullptr, nullptr, nullptr);
    // Column -1 must skip the shared edge column and read 15. Reading column 16 would repeat the
    // height at x = 0 and flatten the slope.
    EXPECT_FLOAT_EQ(15.0f, map.GetHeightRespectingNeighbors(-1, 8, &rightRenderer));
    const Vector3f border = map.CalculateNormalSobelRespectingNeighbors(0, 8, &rightRenderer);
    EXPECT_NEAR(inside.x, border.x, 1e-5f);

    // The middle of the map is sample 8, well inside, so no neighbour is needed to get the full
    // slope.
    const Vector3f blended = map.GetInterpolatedNormal(0.5f, 0.5f);
    EXPECT_NEAR(inside.x, blended.x, 1e-5f);
    EXPECT_NEAR(1.0f, Magnitude(blended), 1e-5f);
}

TEST(Heightmap, PatchVerticesStepByLevelWithStridesAndUVs)
{
    Heightmap map(nullptr);
    FillHeightmap(
        map, 1, [](int x, int z) { return int16_t(x * 100 + z); }, Vector3f(2.0f, 32766.0f, 3.0f));
    // Position, normal and UV are interleaved. The fill takes a pointer and a stride for each
    // stream, so it can write them here 32 bytes apart and, further down, positions alone packed
    // at 12.
    struct Vertex
    {
        Vector3f position;
        Vector3f normal;
        float uv[2];
    };
    static_assert(sizeof(Vertex) == 32, "the patch layout is 32 bytes a vertex");
    // A patch has 17 * 17 = 289 vertices at any level.
    std::vector<Vertex> vertices(289);
    map.FillPatchVertices(&vertices[0].position, sizeof(Vertex), &vertices[0].normal, sizeof(Vertex), vertices[0].uv,
                          sizeof(Vertex), 0, 0, 1, nullptr);
    // Vertex i * 17 + j reads grid point (2i, 2j) of the level-1 patch.
    const Vertex& v = vertices[3 * 17 + 5];
    // Scale 2, grid step 2 and index 3 give x = 12. Likewise z is 3 * 2 * 5 = 30.
    EXPECT_FLOAT_EQ(2.0f * 2.0f * 3.0f, v.position.x);
    EXPECT_FLOAT_EQ(2.0f * 3.0f * 5.0f, v.position.z);
    // Grid point (6, 10) stores 6 * 100 + 10, and the vertical scale of 32766 turns a stored unit
    // into one height unit.
    EXPECT_FLOAT_EQ(600.0f + 10.0f, v.position.y);
    EXPECT_FLOAT_EQ(6.0f / 32.0f, v.uv[0]);
    EXPECT_FLOAT_EQ(10.0f / 32.0f, v.uv[1]);
    EXPECT_NEAR(1.0f, Magnitude(v.normal), 1e-5f);
    // Vertex 288 is the last one, 16 * 17 + 16, at the far corner of the map.
    EXPECT_FLOAT_EQ(1.0f, vertices[288].uv[0]);

    std::vector<Vector3f> positions(289);
    map.FillPatchVertices(positions.data(), sizeof(Vector3f), 1, 1, 0);
    // Patch (1, 1) of level 0 starts at sample 16 and ends at 32, each times the scale.
    EXPECT_FLOAT_EQ(2.0f * 16.0f, positions[0].x);
    EXPECT_FLOAT_EQ(3.0f * 16.0f, positions[0].z);
    EXPECT_FLOAT_EQ(2.0f * 32.0f, positions[288].x);
}

TEST(Heightmap, PhysicsSamplesKeepTheSignOutOfTheMaterialBytes)
{
    Heightmap map(nullptr);
    // The second coordinate varies fastest in the samples, so (0, 1) is sample 1 and starts at
    // byte 4.
    FillHeightmap(map, 0, [](int x, int z) { return int16_t(x == 0 && z == 1 ? -1 : 5); });
    map.SetThickness(2.5f);
    TerrainHeightFieldDesc desc;
    ASSERT_TRUE(map.BuildDesc(desc));
    EXPECT_EQ(17u, desc.nbRows);
    EXPECT_EQ(17u, desc.nbColumns);
    EXPECT_EQ(4u, desc.sampleStride);
    // The description carries the thickness with its sign turned.
    EXPECT_FLOAT_EQ(-2.5f, desc.thickness);
    EXPECT_FLOAT_EQ(4.0f, desc.convexEdgeThreshold);
    const uint8_t* bytes = static_cast<const uint8_t*>(desc.samples);
    // A sample is a 16-bit height followed by two material bytes. A height of -1 fills the first
    // two with 0xFF, and sign extension past them would turn the 0x80 and 0x00 that follow into
    // 0xFF as well.
    EXPECT_EQ(0xFF, bytes[4]);
    EXPECT_EQ(0xFF, bytes[5]);
    EXPECT_EQ(0x80, bytes[6]);
    EXPECT_EQ(0x00, bytes[7]);
    EXPECT_EQ(5, bytes[0]);
    EXPECT_EQ(0x80, bytes[2]);
    // bytes points into this buffer, so the reads have to come first. The call also clears the
    // pointer in the description.
    Heightmap::FreeDescSamples(desc);
    EXPECT_EQ(nullptr, desc.samples);
}

TEST(Heightmap, TransferRoundTripsEveryField)
{
    Heightmap original(nullptr);
    FillHeightmap(original, 1, [](int x, int z) { return int16_t(x * z); });
    std::vector<uint8_t> bytes = transfer_test_support::WriteValue(original);
    Heightmap copy(nullptr);
    transfer_test_support::ReadValue(bytes, copy);
    EXPECT_EQ(original.GetLevels(), copy.GetLevels());
    EXPECT_EQ(original.GetWidth(), copy.GetWidth());
    ASSERT_EQ(original.GetHeights().size(), copy.GetHeights().size());
    // Two bytes a sample. The sizes are asserted equal first, because the comparison reads the
    // same length from both arrays.
    EXPECT_EQ(0, std::memcmp(original.GetHeights().data(), copy.GetHeights().data(), copy.GetHeights().size() * 2));
    ASSERT_EQ(original.GetPrecomputedError().size(), copy.GetPrecomputedError().size());
    // Entry 4 is the root patch, after the four of level 0. It is the only one here that skips
    // samples.
    EXPECT_FLOAT_EQ(original.GetPrecomputedError()[4], copy.GetPrecomputedError()[4]);
}
} // namespace heightmap_tests
