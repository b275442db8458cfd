// The data builder's lake terrain: its source reads (and bad statements are named
// by line), its heights form the shore, the lake and the ridge, sand lies low and
// on slopes, and only the option writes the terrain data and the terrain object.
#include "Modules/Terrain/Public/Terrain.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/PlayerDataTestFixture.h"
#include "Tools/DataBuilder/TerrainFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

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
} // namespace terrain_fixture_tests
