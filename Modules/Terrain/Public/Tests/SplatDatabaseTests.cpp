// The splat layers of terrain data: alpha maps made for layers that lack
// them, per-texel weights, and the base and metallic maps blended from them.
#include "Modules/Terrain/Public/SplatDatabase.h"
#include "Modules/Terrain/Public/Tests/TerrainTestSupport.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace splat_database_tests
{
using terrain_tests::TerrainScene;

// A height of zero everywhere keeps the terrain level, so what these tests see comes from the
// layers, the alpha maps and the resolutions they set.
int16_t Flat(int, int)
{
    return 0;
}

// Level 0 over scale 1: a 16 x 16 terrain.
struct SplatFixture : ::testing::Test
{
    // Members are initialised in the order they are declared: the scene makes the terrain data,
    // and the splat database is a reference into that data, so the three must stay in this order.
    TerrainScene scene;
    TerrainData* data = scene.Data(0, Flat, Vector3f(1.0f, 100.0f, 1.0f));
    SplatDatabase& splats = data->GetSplatDatabase();

    // Builds a readable texture with a single level and fills that level. The caller passes width
    // times height texels, row by row, and the texture is handed to the scene so that tests need
    // not track it.
    Texture2D* Texture(int width, int height, TextureFormat format, const std::vector<ColorRGBA32>& texels)
    {
        Texture2D* texture = ::Object::Produce<Texture2D>();
        texture->InitTexture(width, height, format, Texture2D::kNoMipmap, 1);
        texture->SetPixels32(0, texels.data(), int(texels.size()));
        scene.Keep(*texture);
        return texture;
    }
    Texture2D* Solid(int side, TextureFormat format, ColorRGBA32 colour)
    {
        // The cast comes before the multiplication so that the texel count is worked out in size_t
        // rather than int.
        return Texture(side, side, format, std::vector<ColorRGBA32>(size_t(side) * side, colour));
    }
    // Appends a layer and returns a reference to it inside the database's own list, so a test can
    // set further fields on the spot. Adding another layer may move the list's storage, so don't
    // hold the reference across a second call. The default tile of 16 units spans the whole
    // terrain once.
    SplatPrototype& AddLayer(Texture2D* texture, float tile = 16.0f)
    {
        splats.GetSplatPrototypes().emplace_back();
        SplatPrototype& layer = splats.GetSplatPrototypes().back();
        layer.texture = PPtr<Texture2D>(texture);
        layer.tileSize = Vector2f(tile, tile);
        return layer;
    }
    // Hands the scene the alpha maps that CheckConsistency made, since those did not come through
    // Texture. Call it after CheckConsistency. Null entries are skipped, and maps the scene
    // already holds may be passed again.
    void KeepAlphamaps()
    {
        for (PPtr<Texture2D>& map : splats.GetAlphaTextures())
            if (Texture2D* texture = map)
                scene.Keep(*texture);
    }
    std::vector<ColorRGBA32> Pixels(Texture2D* texture)
    {
        std::vector<ColorRGBA32> out(size_t(texture->GetDataWidth()) * texture->GetDataHeight());
        // This is EXPECT and not ASSERT because a fatal assertion returns without a value, which a
        // function returning a vector cannot do.
        EXPECT_TRUE(texture->GetPixels32(0, out.data(), int(out.size())));
        return out;
    }
    // Stores both resolutions and builds nothing itself; a later recalculation makes the maps. The
    // defaults give one base texel per world unit on the 16 x 16 terrain, which keeps the expected
    // texels easy to work out by hand.
    void SmallMaps(int alphamap = 8, int basemap = 16)
    {
        splats.SetAlphamapResolution(alphamap);
        splats.SetBaseMapResolution(basemap);
    }
};

// The first differing texel ends the comparison, so a wrong map gives one failure and not
// hundreds. The assertions return from this helper alone; the calling test carries on.
void ExpectAll(const std::vector<ColorRGBA32>& texels, ColorRGBA32 expected)
{
    // An empty vector would otherwise pass, because the loop would have nothing to compare.
    ASSERT_FALSE(texels.empty());
    for (const ColorRGBA32& c : texels)
    {
        ASSERT_EQ(expected.r, c.r);
        ASSERT_EQ(expected.g, c.g);
        ASSERT_EQ(expected.b, c.b);
        ASSERT_EQ(expected.a, c.a);
    }
}

// With no layer to blend, the two maps still have to exist and hold fixed values: 255 in all base
// channels and 0 in all metallic channels, alpha included.
TEST_F(SplatFixture, WithoutLayersTheBaseMapIsOpaqueWhiteAndTheMetallicMapZero)
{
    SmallMaps();
    splats.RecalculateBasemapIfDirty();
    ASSERT_NE(nullptr, splats.GetBaseMapTexture());
    EXPECT_FALSE(splats.IsBaseMapDirty());
    ExpectAll(Pixels(splats.GetBaseMapTexture()), ColorRGBA32(255, 255, 255, 255));
    ExpectAll(Pixels(splats.GetMetallicMapTexture()), ColorRGBA32(0, 0, 0, 0));
    // Main-thread built: registered, hidden and never saved.
    EXPECT_EQ(splats.GetBaseMapTexture(), splats.GetBasemap());
    EXPECT_EQ(::Object::kHideAndDontSave, splats.GetBaseMapTexture()->GetHideFlags());
}

// Calls the two load steps in order on one thread. The first builds the maps without an instance
// ID, and the second registers those same objects, which the pointer comparison confirms, instead
// of building new ones.
TEST_F(SplatFixture, LoadingThreadBuildsUnregisteredMapsThatTheMainThreadRegisters)
{
    SmallMaps();
    AddLayer(Solid(4, kTexFormatRGBA32, ColorRGBA32(10, 20, 30, 255)));
    // The layer has no alpha map yet. This makes one that gives it full weight, and it has to
    // happen before the maps are blended.
    splats.CheckConsistency();
    KeepAlphamaps();
    splats.AwakeFromLoadThreaded();
    Texture2D* base = splats.GetBaseMapTexture();
    ASSERT_NE(nullptr, base);
    // An instance ID of 0 marks an object that is not registered yet.
    EXPECT_EQ(0, base->GetInstanceID());
    EXPECT_FALSE(splats.IsBaseMapDirty());
    splats.AwakeFromLoad();
    EXPECT_EQ(base, splats.GetBaseMapTexture());
    EXPECT_NE(0, base->GetInstanceID());
    EXPECT_NE(0, splats.GetMetallicMapTexture()->GetInstanceID());
    EXPECT_EQ(::Object::kHideAndDontSave, splats.GetMetallicMapTexture()->GetHideFlags());
    // Full weight is (c * 255) >> 8, so 10 gives 2550 >> 8 = 9, 20 gives 19, 30 gives 29 and alpha
    // 255 gives 254.
    ExpectAll(Pixels(base), ColorRGBA32(9, 19, 29, 254));
}

TEST_F(SplatFixture, ABaseMapThatCannotBeMadeIsReportedAndStaysDirty)
{
    // The setter stores 0 as it is. CheckConsistency would replace it with 512, so this test does
    // not call it.
    SmallMaps(8, 0);
    LogCapture log;
    splats.RecalculateBasemapIfDirty();
    EXPECT_TRUE(log.Contains("Unable to create base map"));
    // Staying dirty lets a later call try again once the resolution is usable.
    EXPECT_TRUE(splats.IsBaseMapDirty());
    EXPECT_EQ(nullptr, splats.GetBasemap());
}

// The side is the smaller of a quarter of the base map and the alphamap's own side: 512 / 4 = 128
// is below 512, 512 / 4 = 128 is cut to the alphamap's 64, and 16 / 4 = 4 is below 8.
TEST_F(SplatFixture, MetallicMapIsAQuarterOfTheBaseMapUnlessTheAlphamapIsSmaller)
{
    struct Case
    {
        int alphamap, basemap, metallic;
    };
    for (const Case& c : {Case{512, 512, 128}, Case{64, 512, 64}, Case{8, 16, 4}})
    {
        SmallMaps(c.alphamap, c.basemap);
        splats.RecalculateBasemap(false);
        ASSERT_NE(nullptr, splats.GetMetallicMapTexture());
        EXPECT_EQ(c.basemap, splats.GetBaseMapTexture()->GetDataWidth());
        EXPECT_EQ(c.metallic, splats.GetMetallicMapTexture()->GetDataWidth()) << c.alphamap << " " << c.basemap;
        EXPECT_EQ(c.metallic, splats.GetMetallicMapTexture()->GetDataHeight());
    }
}

TEST_F(SplatFixture, OneLayerAtFullWeightLosesOneStepAndTakesSmoothnessIntoAlpha)
{
    SmallMaps();
    // RGB24 has no alpha channel, so the layer's smoothness takes the place of the texture's alpha
    // in the base map.
    AddLayer(Solid(4, kTexFormatRGB24, ColorRGBA32(200, 100, 50, 255))).smoothness = 0.5f;
    // Capture starts before the consistency check, so the final count of zero covers making the
    // alpha map, reading the weights and blending.
    LogCapture log;
    splats.CheckConsistency();
    KeepAlphamaps();
    ASSERT_EQ(1u, splats.GetAlphaTextures().size());
    Texture2D* alpha = splats.GetAlphaTextures()[0];
    ASSERT_NE(nullptr, alpha);
    // Named after the list's length once it has room for every group.
    EXPECT_STREQ("SplatAlpha 1", alpha->GetName());
    EXPECT_EQ(8, alpha->GetDataWidth());
    EXPECT_EQ(kTexFormatARGB32, alpha->GetDataFormat());
    EXPECT_TRUE(splats.IsBaseMapDirty());

    dynamic_array<uint8_t> weights(kMemTempAlloc);
    splats.GetAlphamaps(weights, true);
    // One byte per layer for each alphamap texel: 8 * 8 * 1 = 64. The generated first map gives
    // layer 0 the full weight of 255 everywhere.
    ASSERT_EQ(64u, weights.size());
    for (uint8_t w : weights)
        ASSERT_EQ(255, w);

    splats.RecalculateBasemap(false);
    // (c * 255) >> 8; smoothness 0.5 stores 127 in alpha.
    ExpectAll(Pixels(splats.GetBaseMapTexture()), ColorRGBA32(199, 99, 49, 126));
    // The alpha of 126 above comes from two truncations: 0.5 * 255 = 127.5 is stored as 127, then
    // (127 * 255) >> 8 = 126.
    EXPECT_EQ(0u, log.Count());
}

TEST_F(SplatFixture, LayersSampleTheirTextureAtTheTileRate)
{
    // A 2 x 2 checker tiled every 8 units over 16: four cells across, each 4 base texels wide.
    SmallMaps();
    const ColorRGBA32 dark(0, 0, 0, 255), light(255, 255, 255, 255);
    AddLayer(Texture(2, 2, kTexFormatRGBA32, {dark, light, light, dark}), 8.0f);
    splats.CheckConsistency();
    KeepAlphamaps();
    splats.RecalculateBasemap(false);
    const std::vector<ColorRGBA32> base = Pixels(splats.GetBaseMapTexture());
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 16; c++)
        {
            // Cells are light where the sum of the column and row cell is odd. Texel (0, 5) is in
            // cell 0 + 1 = 1 and light; texel (5, 5) is in cell 1 + 1 = 2 and dark. Light reads
            // 254 and not 255 because of the step lost at full weight.
            const bool isLight = ((c / 4) + (r / 4)) % 2 == 1;
            ASSERT_EQ(isLight ? 254 : 0, base[size_t(r) * 16 + c].r) << r << ", " << c;
        }
}

// Red adds 199 + 199 = 398 and must stop at 255. If the sum wrapped, red would read 142 and the
// extra 256 could spill into a neighbouring channel, which is why green is 0 in both layers. Blue
// stays in range: (10 * 255) >> 8 = 9, twice, is 18.
TEST_F(SplatFixture, WeightsAddingPastFullSaturateEachChannelWithoutCarrying)
{
    SmallMaps();
    AddLayer(Solid(4, kTexFormatRGBA32, ColorRGBA32(200, 0, 10, 255)));
    AddLayer(Solid(4, kTexFormatRGBA32, ColorRGBA32(200, 0, 10, 255)));
    // The red channel weighs layer 0 and the green channel layer 1, so both layers are at full
    // weight on the same texels.
    Texture2D* alpha = Solid(8, kTexFormatARGB32, ColorRGBA32(255, 255, 0, 0));
    splats.GetAlphaTextures().push_back(PPtr<Texture2D>(alpha));
    splats.RecalculateBasemap(false);
    ExpectAll(Pixels(splats.GetBaseMapTexture()), ColorRGBA32(255, 0, 18, 255));
}

TEST_F(SplatFixture, MetallicMapBlendsMetallicOrSpecularColours)
{
    SmallMaps();
    // The first three components are the specular colour and the fourth is the metallic value. Red
    // 1.0 and metallic 0.5 differ, so the test can tell which of the two was blended.
    AddLayer(Solid(4, kTexFormatRGBA32, ColorRGBA32(0, 0, 0, 255))).specularMetallic = Vector4f(1.0f, 0.0f, 0.0f, 0.5f);
    splats.CheckConsistency();
    KeepAlphamaps();
    splats.RecalculateBasemapIfDirty();
    // Metallic 0.5 is byte 128, then (128 * 255) >> 8.
    ExpectAll(Pixels(splats.GetMetallicMapTexture()), ColorRGBA32(127, 127, 127, 254));

    // The setting already holds true, so nothing changes and the maps stay clean. Only a real
    // change, as in the next call, asks for a rebuild.
    splats.SetMaterialRequiresMetallic(true);
    EXPECT_FALSE(splats.IsBaseMapDirty());
    splats.SetMaterialRequiresMetallic(false);
    EXPECT_TRUE(splats.IsBaseMapDirty());
    splats.RecalculateBasemapIfDirty();
    // Now the specular colour is used: red 1.0 is byte 255, then (255 * 255) >> 8 = 254, while
    // green and blue stay 0.
    ExpectAll(Pixels(splats.GetMetallicMapTexture()), ColorRGBA32(254, 0, 0, 254));
}

// One alpha map holds four layers, so five layers need two maps and nine need three. Entries
// already present must be kept, and null or absent ones filled in.
TEST_F(SplatFixture, MissingAlphamapsAreCreatedAndAShortListGrowsFirst)
{
    SmallMaps();
    for (int i = 0; i < 5; i++)
        AddLayer(Solid(4, kTexFormatRGBA32, ColorRGBA32(10, 20, 30, 255)));
    Texture2D* first = Solid(8, kTexFormatARGB32, ColorRGBA32(0, 0, 0, 0));
    splats.GetAlphaTextures().push_back(PPtr<Texture2D>(first));
    splats.GetAlphaTextures().push_back(PPtr<Texture2D>());
    splats.CheckConsistency();
    KeepAlphamaps();
    ASSERT_EQ(2u, splats.GetAlphaTextures().size());
    // The same pointer shows that the existing map was left in place. The cast turns the PPtr into
    // a plain pointer for the comparison.
    EXPECT_EQ(first, (Texture2D*)splats.GetAlphaTextures()[0]);
    Texture2D* second = splats.GetAlphaTextures()[1];
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("SplatAlpha 2", second->GetName());
    // A map made for a later group starts at zero weight, unlike a generated first map, so the new
    // layers do not show until they are painted.
    ExpectAll(Pixels(second), ColorRGBA32(0, 0, 0, 0));

    // Nine layers but one entry: the list makes room before storing.
    for (int i = 0; i < 4; i++)
        AddLayer(Solid(4, kTexFormatRGBA32, ColorRGBA32(10, 20, 30, 255)));
    splats.CheckConsistency();
    KeepAlphamaps();
    ASSERT_EQ(3u, splats.GetAlphaTextures().size());
    EXPECT_NE(nullptr, (Texture2D*)splats.GetAlphaTextures()[2]);
    EXPECT_TRUE(splats.CheckAlphamaps(true));
}

TEST_F(SplatFixture, StoredResolutionsBelowOneOrPast4096AreRepaired)
{
    // The setters accept any value, here 1 << 20 = 1048576 and -4. The range is enforced later, in
    // CheckConsistency, which logs and repairs the two settings separately.
    splats.SetAlphamapResolution(1 << 20);
    splats.SetBaseMapResolution(-4);
    LogCapture log;
    splats.CheckConsistency();
    EXPECT_EQ(1u, log.CountContaining("Terrain texture resolution 1048576 is out of range; using 512"));
    EXPECT_EQ(1u, log.CountContaining("Terrain texture resolution -4 is out of range; using 512"));
    EXPECT_EQ(512, splats.GetAlphamapResolution());
    EXPECT_EQ(512, splats.GetBaseMapResolution());
    // The largest side kept is 4096.
    splats.SetAlphamapResolution(4097);
    // 4096 is the largest value that passes, and 4097 just above is the smallest that does not, so
    // the pair pins down the limit.
    splats.SetBaseMapResolution(4096);
    splats.CheckConsistency();
    EXPECT_EQ(1u, log.CountContaining("Terrain texture resolution 4097 is out of range; using 512"));
    EXPECT_EQ(512, splats.GetAlphamapResolution());
    EXPECT_EQ(4096, splats.GetBaseMapResolution());
}

TEST_F(SplatFixture, AlphamapProblemsAreReportedAndTheFirstMapsSizeWins)
{
    // The setting of 16 disagrees with the 8 x 8 first map on purpose. The map's size is adopted,
    // and the later maps are then measured against 8.
    SmallMaps(16);
    AddLayer(Solid(4, kTexFormatRGBA32, ColorRGBA32(10, 20, 30, 255)));
    AddLayer(Solid(4, kTexFormatRGBA32, ColorRGBA32(10, 20, 30, 255)));
    AddLayer(Solid(4, kTexFormatRGBA32, ColorRGBA32(10, 20, 30, 255)));
    AddLayer(Solid(4, kTexFormatRGBA32, ColorRGBA32(10, 20, 30, 255)));
    AddLayer(Solid(4, kTexFormatRGBA32, ColorRGBA32(10, 20, 30, 255)));
    // Four different bytes show which channel feeds which layer: red, green, blue and alpha go to
    // layers 0 to 3.
    splats.GetAlphaTextures().push_back(PPtr<Texture2D>(Solid(8, kTexFormatARGB32, ColorRGBA32(1, 2, 3, 4))));
    // This map has the wrong size. Its nines would turn up in layer 4's weights if it were read
    // anyway.
    splats.GetAlphaTextures().push_back(PPtr<Texture2D>(Solid(4, kTexFormatARGB32, ColorRGBA32(9, 9, 9, 9))));
    splats.GetAlphaTextures().push_back(PPtr<Texture2D>());
    LogCapture log;
    dynamic_array<uint8_t> weights(kMemTempAlloc);
    splats.GetAlphamaps(weights, true);
    EXPECT_TRUE(log.Contains("splatdatabase alphamap 0 texture size doesn't match alphamap resolution setting: "
                             "please resave the terrain asset."));
    EXPECT_TRUE(log.Contains("splatdatabase alphamap 1 texture size doesn't match to other alphamap textures."));
    EXPECT_TRUE(log.Contains("splatdatabase alphamap 1 is invalid"));
    EXPECT_TRUE(log.Contains("splatdatabase alphamap 2 is null"));
    EXPECT_EQ(8, splats.GetAlphamapResolution());
    // Weights are grouped by texel, with the five layers side by side, so layer l of texel t is at
    // t * 5 + l.
    ASSERT_EQ(8u * 8u * 5u, weights.size());
    // Layers 0..3 from map 0; layer 4's map is invalid and weighs 0.
    const uint8_t expected[5] = {1, 2, 3, 4, 0};
    for (size_t t = 0; t < 64; t++)
        for (size_t l = 0; l < 5; l++)
            ASSERT_EQ(expected[l], weights[t * 5 + l]) << t << " " << l;
    // Reading the weights corrected the resolution but did not mend the maps, so the check still
    // fails on maps 1 and 2.
    EXPECT_FALSE(splats.CheckAlphamaps(true));
}

TEST_F(SplatFixture, LayersWithoutReadableTexturesAreReportedAndDrawWhite)
{
    SmallMaps();
    Texture2D* normal = Solid(4, kTexFormatRGBA32, ColorRGBA32(128, 128, 255, 255));
    // The name is set because the message for a layer without a texture quotes its normal map by
    // name.
    normal->SetName("Bumps");
    AddLayer(nullptr);
    AddLayer(nullptr).normalMap = PPtr<Texture2D>(normal);
    // Weights of 100 keep the sum of the two white layers at 198, below the point where channels
    // saturate, so each layer's share can be seen.
    splats.GetAlphaTextures().push_back(PPtr<Texture2D>(Solid(8, kTexFormatARGB32, ColorRGBA32(100, 100, 0, 0))));
    LogCapture log;
    splats.RecalculateBasemap(false);
    EXPECT_TRUE(log.Contains("TerrainData is missing splat texture 0."));
    EXPECT_TRUE(log.Contains("TerrainData is missing splat texture 1(but has normal map Bumps)"));
    // Each white layer adds (255 * 100) >> 8 = 99.
    ExpectAll(Pixels(splats.GetBaseMapTexture()), ColorRGBA32(198, 198, 198, 198));
}

TEST_F(SplatFixture, TransferKeepsLayersMapsAndSettings)
{
    SmallMaps(32, 64);
    // The reference stays usable through the test because no further layer is added.
    SplatPrototype& layer = AddLayer(Solid(4, kTexFormatRGBA32, ColorRGBA32(1, 2, 3, 4)), 7.0f);
    layer.tileOffset = Vector2f(1.5f, 2.5f);
    layer.specularMetallic = Vector4f(0.1f, 0.2f, 0.3f, 0.4f);
    layer.smoothness = 0.75f;
    splats.GetAlphaTextures().push_back(PPtr<Texture2D>(Solid(4, kTexFormatARGB32, ColorRGBA32(1, 0, 0, 0))));
    splats.SetMaterialRequiresSmoothness(false);

    std::vector<uint8_t> bytes = transfer_test_support::WriteValue(splats);
    // The copy has no terrain data behind it; reading fills in its layers, maps and settings.
    SplatDatabase copy(nullptr);
    transfer_test_support::ReadValue(bytes, copy);
    ASSERT_EQ(1u, copy.GetSplatPrototypes().size());
    const SplatPrototype& read = copy.GetSplatPrototypes()[0];
    // References are compared by instance ID, since what is stored is which texture is meant and
    // not its pixels.
    EXPECT_EQ(layer.texture.GetInstanceID(), read.texture.GetInstanceID());
    EXPECT_EQ(7.0f, read.tileSize.x);
    EXPECT_EQ(2.5f, read.tileOffset.y);
    EXPECT_EQ(0.4f, read.specularMetallic.w);
    EXPECT_EQ(0.75f, read.smoothness);
    ASSERT_EQ(1u, copy.GetAlphaTextures().size());
    EXPECT_EQ(splats.GetAlphaTextures()[0].GetInstanceID(), copy.GetAlphaTextures()[0].GetInstanceID());
    EXPECT_EQ(32, copy.GetAlphamapResolution());
    EXPECT_EQ(64, copy.GetBaseMapResolution());
    // The flag is stored: changing it back marks the copy dirty.
    copy.RecalculateBasemapIfDirty();
    // The rebuild above has to leave the copy clean, or the last check would pass whatever flag
    // was read. Setting true then marks it dirty because the copy holds the stored false.
    copy.SetMaterialRequiresSmoothness(true);
    EXPECT_TRUE(copy.IsBaseMapDirty());
}
} // namespace splat_database_tests
