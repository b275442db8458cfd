// The data builder's lake terrain: its source reads (and bad statements are named
// by line), its heights form the shore, the lake and the ridge, sand lies low and
// on slopes, and only the option writes the terrain data and the terrain object;
// the player draws the ridge against the sky where it projects, the sand checker
// near and its base map past the distance, the meadow's grass tufts below its far
// edge and nowhere above, the same in two runs, and the trees where they stand,
// swaying only in the wind zone.
#include "Modules/Terrain/Public/Terrain.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/PlayerDataTestFixture.h"
#include "Tools/DataBuilder/TerrainFixture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_PLAYER_EXECUTABLE);

namespace terrain_fixture_tests
{
TEST(LakeTerrainSource, TheRepositorySourceReadsAndBadStatementsNameTheirLine)
{
    LakeTerrainSource lake;
    ASSERT_TRUE(LoadLakeTerrainSource(lake));
    EXPECT_EQ(3, lake.levels);
    const char* bad[] = {"levels 9",   "size 10 0 10", "lake 1 2", "ridge 1.5 3",   "checker 1 2 300 4 5 6",
                         "alphamap 0", "shore 1 2",    "colour 1", "meadow 9 0 1 5"};
    for (const char* statement : bad)
    {
        LakeTerrainSource parsed;
        core::string error;
        const std::string text = std::string("# comment\ntile 2\n") + statement + "\n";
        EXPECT_FALSE(ReadLakeTerrainSource(text.c_str(), parsed, error)) << statement;
        EXPECT_NE(std::string::npos, std::string(error.c_str()).find("line 3")) << error.c_str();
    }
}

TEST(LakeTerrainSource, HeightsFormShoreLakeAndRidgeAndSandLiesLowOrSteep)
{
    LakeTerrainSource lake;
    core::string error;
    ASSERT_TRUE(
        ReadLakeTerrainSource("size 100 30 100\nshore 3\nlake 50 30 10 2\nridge 0.8 10\nsand 4 0.5\n", lake, error))
        << error.c_str();
    EXPECT_FLOAT_EQ(3.0f, lake.Height(10.0f, 10.0f));      // the shore plain
    EXPECT_FLOAT_EQ(1.0f, lake.Height(50.0f, 30.0f));      // the lake's deepest point
    EXPECT_FLOAT_EQ(13.0f, lake.Height(10.0f, 100.0f));    // the ridge's top at the far edge
    EXPECT_FLOAT_EQ(1.0f, lake.SandWeight(50.0f, 30.0f));  // low
    EXPECT_FLOAT_EQ(1.0f, lake.SandWeight(10.0f, 90.0f));  // the ridge's slope
    EXPECT_FLOAT_EQ(0.0f, lake.SandWeight(10.0f, 100.0f)); // its flat top, high up
}

class TerrainFixtureTest : public PlayerDataTest
{
protected:
    // Calls `read` with every object of type T in the file (produced, read, then destroyed); their count.
    template <class T> int ReadObjects(const std::string& path, const std::function<void(T&)>& read)
    {
        InitializeAsyncReadManager();
        SerializedFile* file = ORRERY_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
        ResourceImageGroup group;
        EXPECT_EQ(0, file->InitializeRead(core::string(path.c_str()), group, 7168, false, 0, 0, -1));
        dynamic_array<int64_t> ids(kMemTempAlloc);
        file->GetAllFileIDs(ids);
        int found = 0;
        for (int64_t id : ids)
        {
            if (file->GetTypeIfExists(id) != TypeOf<T>())
                continue;
            T* object = Object::Produce<T>();
            file->ReadObject(id, kCreateObjectDefault, true, nullptr, nullptr, *object);
            read(*object);
            DestroySingleObject(object);
            ++found;
        }
        file->Release();
        CleanupAsyncReadManager();
        return found;
    }
};

TEST_F(TerrainFixtureTest, OnlyTheOptionWritesTheLakeDataAndItsTerrain)
{
    DataBuilderOptions options;
    ASSERT_TRUE(BuildPlayerDataFolder(core::string(DataFolder().c_str()), options));
    EXPECT_EQ(0, ReadObjects<TerrainData>(DataFolder() + "/sharedassets0.assets", [](TerrainData&) {}));
    EXPECT_EQ(0, ReadObjects<Terrain>(DataFolder() + "/level0", [](Terrain&) {}));

    options.lakeTerrain = true;
    ASSERT_TRUE(BuildPlayerDataFolder(core::string(DataFolder().c_str()), options));
    LakeTerrainSource lake;
    ASSERT_TRUE(LoadLakeTerrainSource(lake));
    const int data =
        ReadObjects<TerrainData>(DataFolder() + "/sharedassets0.assets",
                                 [&](TerrainData& read)
                                 {
                                     Heightmap& map = read.GetHeightmap();
                                     EXPECT_EQ(lake.levels, map.GetLevels());
                                     EXPECT_EQ((16 << lake.levels) + 1, map.GetWidth());
                                     EXPECT_FLOAT_EQ(lake.size.y, map.GetScale().y);
                                     EXPECT_NEAR(lake.size.x, map.GetScale().x * float(map.GetWidth() - 1), 1e-3f);
                                     SplatDatabase& splats = read.GetSplatDatabase();
                                     EXPECT_EQ(2u, splats.GetSplatPrototypes().size());
                                     EXPECT_EQ(1u, splats.GetAlphaTextures().size());
                                     EXPECT_EQ(lake.alphamap, splats.GetAlphamapResolution());
                                     TreeDatabase& trees = read.GetTreeDatabase();
                                     ASSERT_EQ(1u, trees.GetTreePrototypes().size());
                                     EXPECT_EQ(lake.trees.size(), trees.GetInstances().size());
                                     DetailDatabase& details = read.GetDetailDatabase();
                                     ASSERT_EQ(1u, details.GetDetailPrototypes().size());
                                     EXPECT_EQ(16, details.GetPatchCount());
                                     ASSERT_EQ(256u, details.GetPatches().size());
                                     // The patch under the camera (x 64 to 72, z 8 to 16): grass on
                                     // its rows inside the meadow, none on its first row, z 8.5.
                                     const DetailPatch& under = details.GetPatches()[8 + 1 * 16];
                                     ASSERT_EQ(1u, under.layerIndices.size());
                                     ASSERT_EQ(64u, under.numberOfObjects.size());
                                     EXPECT_EQ(2, under.numberOfObjects[size_t(7 * 8)]);
                                     EXPECT_EQ(0, under.numberOfObjects[0]);
                                 });
    EXPECT_EQ(1, data);
    const int terrains =
        ReadObjects<Terrain>(DataFolder() + "/level0", [](Terrain& read) { EXPECT_EQ(1, read.m_MaterialType); });
    EXPECT_EQ(1, terrains);
}

// Runs the player over the lake scene for three frames into `frames` and decodes the
// two it writes to RGBA (top row first); false when the run or a read fails.
struct LakeFrames
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba[2];
};

bool RunLakeFrames(const std::string& app, const std::string& frames, LakeFrames& out)
{
    const std::string command = "mkdir -p '" + frames + "' && '" + std::string(ORRERY_PLAYER_EXECUTABLE) +
                                "' -applicationDir '" + app + "' -dataRoot '" + app +
                                "/root' -virtualClock --frames 3" + " -write-frames '" + frames + "' >/dev/null 2>&1";
    if (testing_support::RunCapturingOutput(command).exitStatus != 0)
        return false;
    for (int i = 0; i < 2; i++)
    {
        png_image png = {};
        png.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&png, (frames + "/frame-0000" + std::to_string(i) + ".png").c_str()))
            return false;
        png.format = PNG_FORMAT_RGBA;
        if (i > 0 && (out.width != int(png.width) || out.height != int(png.height)))
            return false;
        out.width = int(png.width);
        out.height = int(png.height);
        out.rgba[i].resize(PNG_IMAGE_SIZE(png));
        const bool ok = png_image_finish_read(&png, nullptr, out.rgba[i].data(), 0, nullptr) != 0;
        png_image_free(&png);
        if (!ok)
            return false;
    }
    return true;
}

// Where the scene camera (no yaw, 60 degrees high) sees a world point: column and row
// (top row 0); false behind the camera.
bool ProjectToFrame(const Vector3f& world, int width, int height, float& column, float& row)
{
    const float pitch = kSceneCameraPitchDegrees * 3.14159265f / 180.0f;
    const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
    const float dx = world.x - kSceneCameraPosition[0], dy = world.y - kSceneCameraPosition[1],
                dz = world.z - kSceneCameraPosition[2];
    const float forward = -dy * std::sin(pitch) + dz * std::cos(pitch);
    const float up = dy * std::cos(pitch) + dz * std::sin(pitch);
    if (forward < 1.0f)
        return false;
    row = float(height) * (0.5f - 0.5f * up / (forward * tanHalf));
    column = float(width) * (0.5f + 0.5f * dx / (forward * tanHalf * float(width) / float(height)));
    return true;
}

TEST_F(TerrainFixtureTest, ThePlayerDrawsTheRidgeWhereItProjectsTheCheckerNearItsBaseMapFarAndTheSameFramesTwice)
{
    DataBuilderOptions options;
    options.lakeTerrain = true;
    ASSERT_TRUE(BuildPlayerDataFolder(core::string(DataFolder().c_str()), options));
    LakeFrames a, b;
    ASSERT_TRUE(RunLakeFrames(m_AppFolder, m_AppFolder + "/frames-a", a));
    ASSERT_TRUE(RunLakeFrames(m_AppFolder, m_AppFolder + "/frames-b", b));
    EXPECT_TRUE(a.width == b.width && a.height == b.height && a.rgba[0] == b.rgba[0] && a.rgba[1] == b.rgba[1])
        << "two runs write different frames";
    const int width = a.width, height = a.height;
    const std::vector<uint8_t>& first = a.rgba[1];

    // The highest row (top row 0) at which the scene camera (no yaw, 60 degrees high)
    // sees the terrain's surface along the centre column's plane, x = 0.
    LakeTerrainSource lake;
    ASSERT_TRUE(LoadLakeTerrainSource(lake));
    const float pitch = kSceneCameraPitchDegrees * 3.14159265f / 180.0f;
    const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
    // The row of the terrain's surface at z (from its corner) on the centre column's
    // plane, x = 0; a huge value behind the camera.
    auto rowOf = [&](float z)
    {
        const float dy = lake.position.y + lake.Height(-lake.position.x, z) - kSceneCameraPosition[1];
        const float dz = lake.position.z + z - kSceneCameraPosition[2];
        const float forward = -dy * std::sin(pitch) + dz * std::cos(pitch);
        const float up = dy * std::cos(pitch) + dz * std::sin(pitch);
        return forward > 1.0f ? float(height) * (0.5f - 0.5f * up / (forward * tanHalf)) : 1e9f;
    };
    float top = float(height);
    for (float z = 0.0f; z <= lake.size.z; z += 0.25f)
        top = std::min(top, rowOf(z));
    ASSERT_GT(top, 4.0f) << "the ridge must stand below the frame's top";

    // The first row of the centre column that is no longer the sky of the top row.
    const int x = width / 2;
    auto pixel = [&](int column, int row, int channel)
    { return int(first[(size_t(row) * size_t(width) + size_t(column)) * 4 + channel]); };
    auto at = [&](int row, int channel) { return pixel(x, row, channel); };
    int edge = 0;
    while (edge < height &&
           std::abs(at(edge, 0) - at(0, 0)) + std::abs(at(edge, 1) - at(0, 1)) + std::abs(at(edge, 2) - at(0, 2)) < 30)
        ++edge;
    EXPECT_NEAR(top, float(edge), 2.0f);
    // The ridge is grass, the sky is not.
    EXPECT_GT(at(edge + 3, 1), at(edge + 3, 0));
    EXPECT_GT(at(edge + 3, 1), at(edge + 3, 2));
    EXPECT_GT(at(0, 2), at(0, 1));

    // The sand in the lake: the checker's two colours near the camera, and past the
    // base-map distance their mean (brightness over the middle of a row).
    struct Spread
    {
        int low = 765, high = 0, sum = 0, count = 0;
    };
    auto spread = [&](float z)
    {
        Spread s;
        const int row = int(rowOf(z));
        for (int column = x - 150; column <= x + 150; ++column)
        {
            const int b = pixel(column, row, 0) + pixel(column, row, 1) + pixel(column, row, 2);
            s = {std::min(s.low, b), std::max(s.high, b), s.sum + b, s.count + 1};
        }
        return s;
    };
    // Rows through the middles of checker cells (2 units wide, from the corner).
    // The base map is chosen per patch (16 units here) by the nearest point of its
    // bounds: the near row's patch starts within the distance, the far row's past it.
    const float nearZ = 41.0f, farZ = 53.0f, patch = lake.size.z / float(1 << lake.levels);
    const float cameraZ = kSceneCameraPosition[2] - lake.position.z;
    ASSERT_LT(lake.Height(-lake.position.x, nearZ), lake.sandHeight - 0.5f);
    ASSERT_LT(lake.Height(-lake.position.x, farZ), lake.sandHeight - 0.5f);
    ASSERT_LT(std::floor(nearZ / patch) * patch - cameraZ, lake.basemapDistance - 4.0f);
    ASSERT_GT(std::floor(farZ / patch) * patch - cameraZ, lake.basemapDistance + 4.0f);
    const Spread nearRow = spread(nearZ), farRow = spread(farZ);
    EXPECT_GT(nearRow.high - nearRow.low, 60) << "both checker colours near";
    EXPECT_LT(farRow.high - farRow.low, 20) << "one colour far";
    const int farMean = farRow.sum / farRow.count;
    EXPECT_TRUE(farMean > nearRow.low && farMean < nearRow.high)
        << nearRow.low << " < " << farMean << " < " << nearRow.high;

    // The meadow's tufts: the detail shader's deep green, darker than the lit grass layer
    // under them and without its blue, unlike anything else in the scene. Rows depend
    // only on height and depth (no yaw), so the meadow fills the frame below its far
    // edge, and nothing above its tallest far tuft (a detail sample further, half a unit
    // up; 16 patches of 8 samples span the terrain) is one.
    ASSERT_GT(lake.meadow[3], lake.meadow[1]);
    const float groundY = lake.position.y + lake.Height(-lake.position.x, lake.meadow[3]);
    const float sample = lake.size.z / 128.0f;
    float meadowTop = 0.0f, tuftsTop = 0.0f, across = 0.0f;
    ASSERT_TRUE(
        ProjectToFrame(Vector3f(0.0f, groundY, lake.position.z + lake.meadow[3]), width, height, across, meadowTop));
    ASSERT_TRUE(ProjectToFrame(Vector3f(0.0f, groundY + 0.5f, lake.position.z + lake.meadow[3] + sample), width, height,
                               across, tuftsTop));
    ASSERT_TRUE(tuftsTop > float(edge) && meadowTop > tuftsTop && meadowTop < float(height) - 200.0f)
        << tuftsTop << ", " << meadowTop;
    float nearEdge = float(height);
    if (ProjectToFrame(Vector3f(0.0f, groundY, lake.position.z + lake.meadow[1]), width, height, across, nearEdge))
    {
        ASSERT_GT(nearEdge, float(height)) << "the meadow's near edge lies behind the frame's bottom";
    }
    for (const std::vector<uint8_t>& frame : a.rgba)
    {
        auto tuft = [&](int column, int row)
        {
            const uint8_t* p = &frame[(size_t(row) * size_t(width) + size_t(column)) * 4];
            return p[1] >= 40 && p[0] <= 40 && p[2] <= 12 && p[1] > 2 * p[0];
        };
        auto count = [&](int row0, int row1, int column0, int column1)
        {
            int n = 0;
            for (int row = row0; row < row1; ++row)
                for (int column = column0; column < column1; ++column)
                    n += tuft(column, row) ? 1 : 0;
            return n;
        };
        EXPECT_EQ(0, count(0, edge, 0, width)) << "no grass in the sky";
        EXPECT_EQ(0, count(edge, int(tuftsTop), 0, width)) << "no grass beyond the meadow";
        // Tufts across the meadow, on both halves of the frame (the cube covers part).
        const int band = (height - int(meadowTop)) * (width / 2);
        for (int half = 0; half < 2; ++half)
            EXPECT_GT(count(int(meadowTop), height, half * (width / 2), (half + 1) * (width / 2)), band / 50)
                << "grass tufts in the meadow's half " << half;
    }
}

// The lake's trees stand where they project, in the crown's colour; with the wind zone
// their pixels change from one frame time to the next, and on a calm lake they do not.
TEST_F(TerrainFixtureTest, TreesStandWhereTheyProjectAndSwayOnlyInTheWindZone)
{
    LakeTerrainSource lake;
    ASSERT_TRUE(LoadLakeTerrainSource(lake));
    ASSERT_GE(lake.trees.size(), 2u);
    DataBuilderOptions options;
    options.lakeTerrain = true;
    LakeFrames windy, calm;
    ASSERT_TRUE(BuildPlayerDataFolder(core::string(DataFolder().c_str()), options));
    ASSERT_TRUE(RunLakeFrames(m_AppFolder, m_AppFolder + "/frames-windy", windy));
    options.lakeTerrainCalm = true;
    ASSERT_TRUE(BuildPlayerDataFolder(core::string(DataFolder().c_str()), options));
    ASSERT_TRUE(RunLakeFrames(m_AppFolder, m_AppFolder + "/frames-calm", calm));
    ASSERT_TRUE(windy.width == calm.width && windy.height == calm.height);
    const int width = calm.width, height = calm.height;
    auto crownColoured = [&](const std::vector<uint8_t>& rgba, int column, int row)
    {
        const uint8_t* p = &rgba[(size_t(row) * size_t(width) + size_t(column)) * 4];
        return p[0] > p[1] + 40 && p[0] > p[2] + 40;
    };

    int left = width, right = 0, top = height, bottom = 0;
    for (const Vector2f& at : lake.trees)
    {
        const Vector3f foot(lake.position.x + at.x, lake.position.y + lake.Height(at.x, at.y), lake.position.z + at.y);
        // Low in the crown (it starts a quarter up), where the bend moves it least.
        float column = 0.0f, row = 0.0f;
        ASSERT_TRUE(ProjectToFrame(foot + Vector3f(0.0f, lake.treeHeight * 0.4f, 0.0f), width, height, column, row));
        ASSERT_TRUE(column >= 0.0f && column < float(width) && row >= 0.0f && row < float(height));
        EXPECT_TRUE(crownColoured(calm.rgba[1], int(column), int(row))) << at.x << ", " << at.y;
        EXPECT_TRUE(crownColoured(windy.rgba[1], int(column), int(row))) << at.x << ", " << at.y;
        // The box around every crown, a crown's width either side (the scene's cube,
        // which changes from frame to frame, stands below it).
        for (float y : {lake.treeHeight * 0.3f, lake.treeHeight * 1.2f})
            for (float x : {-lake.treeHeight * 0.6f, lake.treeHeight * 0.6f})
            {
                ASSERT_TRUE(ProjectToFrame(foot + Vector3f(x, y, 0.0f), width, height, column, row));
                left = std::min(left, std::max(0, int(column)));
                right = std::max(right, std::min(width - 1, int(column)));
                top = std::min(top, std::max(0, int(row)));
                bottom = std::max(bottom, std::min(height - 1, int(row)));
            }
    }
    // The sand between the two near trees is not the crown's colour.
    const Vector2f between = (lake.trees[0] + lake.trees[1]) * 0.5f;
    float column = 0.0f, row = 0.0f;
    ASSERT_TRUE(
        ProjectToFrame(Vector3f(lake.position.x + between.x, lake.position.y + lake.Height(between.x, between.y),
                                lake.position.z + between.y),
                       width, height, column, row));
    EXPECT_FALSE(crownColoured(calm.rgba[1], int(column), int(row)));

    auto changed = [&](const LakeFrames& frames)
    {
        int count = 0;
        for (int y = top; y <= bottom; y++)
            for (int x = left; x <= right; x++)
                for (int c = 0; c < 3; c++)
                {
                    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c);
                    if (frames.rgba[0][at] != frames.rgba[1][at])
                    {
                        ++count;
                        break;
                    }
                }
        return count;
    };
    EXPECT_GT(changed(windy), 100) << "the trees sway between the two frame times";
    EXPECT_EQ(0, changed(calm)) << "without a wind zone they stand still";
}
} // namespace terrain_fixture_tests
