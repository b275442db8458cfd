// The data builder's lake terrain: its source reads (and bad statements are named
// by line), its heights form the shore, the lake and the ridge, sand lies low and
// on slopes, and only the option writes the terrain data and the terrain object;
// the player draws the ridge against the sky where it projects, the sand checker
// near and its base map past the distance, the same in two runs.
#include "Modules/Terrain/Public/Terrain.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Runtime/File/AsyncReadManager.h"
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
    const char* bad[] = {"levels 9",   "size 10 0 10", "lake 1 2", "ridge 1.5 3", "checker 1 2 300 4 5 6",
                         "alphamap 0", "shore 1 2",    "colour 1"};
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
                                 });
    EXPECT_EQ(1, data);
    const int terrains =
        ReadObjects<Terrain>(DataFolder() + "/level0", [](Terrain& read) { EXPECT_EQ(1, read.m_MaterialType); });
    EXPECT_EQ(1, terrains);
}

// The frame the player writes last into `frames` after three frames of the lake
// scene, decoded to RGBA (top row first); false when the run or the read fails.
bool RunLakeFrames(const std::string& app, const std::string& frames, int& width, int& height,
                   std::vector<uint8_t>& rgba)
{
    const std::string command = "mkdir -p '" + frames + "' && '" + std::string(ORRERY_PLAYER_EXECUTABLE) +
                                "' -applicationDir '" + app + "' -dataRoot '" + app +
                                "/root' -virtualClock --frames 3" + " -write-frames '" + frames + "' >/dev/null 2>&1";
    if (testing_support::RunCapturingOutput(command).exitStatus != 0)
        return false;
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, (frames + "/frame-00001.png").c_str()))
        return false;
    png.format = PNG_FORMAT_RGBA;
    width = int(png.width);
    height = int(png.height);
    rgba.resize(PNG_IMAGE_SIZE(png));
    const bool ok = png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

TEST_F(TerrainFixtureTest, ThePlayerDrawsTheRidgeWhereItProjectsTheCheckerNearItsBaseMapFarAndTheSameFramesTwice)
{
    DataBuilderOptions options;
    options.lakeTerrain = true;
    ASSERT_TRUE(BuildPlayerDataFolder(core::string(DataFolder().c_str()), options));
    int width = 0, height = 0, width2 = 0, height2 = 0;
    std::vector<uint8_t> first, second;
    ASSERT_TRUE(RunLakeFrames(m_AppFolder, m_AppFolder + "/frames-a", width, height, first));
    ASSERT_TRUE(RunLakeFrames(m_AppFolder, m_AppFolder + "/frames-b", width2, height2, second));
    EXPECT_TRUE(width == width2 && height == height2 && first == second) << "two runs write different frames";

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
}
} // namespace terrain_fixture_tests
