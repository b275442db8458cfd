// Debug textures of a realtime-GI system: their sizes by kind, the albedo and
// emission copied from the runtime's data (clamped to 8 bits or kept as floats),
// the irradiance read back from the output atlas and the input sample points lit
// by the kit's lights; what has no data gives no texture.
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeTextures.h"
#include "Runtime/GI/Enlighten/Tests/GIDataFixture.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace enlighten_runtime_textures_tests
{
// Every texel albedo (128, 64, 32) and emission 2 (past what 8 bits hold).
bool RenderAlbedo(int width, int height, const dynamic_array<AlbedoRendererObject>&, ColorRGBA32* output,
                  int downsampleSteps, int, uint32_t, bool, const ChartMask*)
{
    // Each downsampling step halves both sides, and the output holds just that many pixels: 16 × 8
    // with two steps is 4 × 2. Filling width × height instead would run past the buffer.
    std::fill(output, output + (width >> downsampleSteps) * (height >> downsampleSteps), ColorRGBA32(128, 64, 32, 255));
    return true;
}
// Writes half floats, so the value 2 survives here and any clamping seen later comes from the
// texture it is copied to. Alpha is 1.
bool RenderEmission(int width, int height, const dynamic_array<AlbedoRendererObject>&,
                    Geo::GeoFp16Texture::Pixel* output, int downsampleSteps, int, uint32_t, bool, const ChartMask*)
{
    const uint16_t two = Geo::ConvertFloatToHalf(2.0f), one = Geo::ConvertFloatToHalf(1.0f);
    std::fill(output, output + (width >> downsampleSteps) * (height >> downsampleSteps),
              Geo::GeoFp16Texture::Pixel{two, two, two, one});
    return true;
}

// One system of 10 × 1 texels (ten sample points facing +y) in a 16-texel atlas, at x offset 3.
class RuntimeTextureTest : public ::testing::Test
{
protected:
    // Leaves a loaded and registered system behind, but no material or lighting update has run.
    // Tests that need albedo, emission or irradiance have to produce them first.
    void SetUp() override
    {
        if (GetFileSystem() == nullptr)
            m_Started = FileSystem::Start();
        ASSERT_TRUE(GetFileSystem()->MountHandler(&m_Archive));
        m_SavedRGB9e5 = GetGraphicsCaps().m_SupportsTextureFormat[kTexFormatRGB9e5Float];
        m_SavedHalf = GetGraphicsCaps().m_SupportsTextureFormat[kTexFormatRGBAHalf];
        GetGraphicsCaps().m_SupportsTextureFormat[kTexFormatRGBAHalf] = true; // the emission view's format
        // Set before Prepare(), so the kit is prepared for the RGB9E5 output that the tests start
        // from.
        UseRGB9e5(true);
        gi_data_fixture::WriteSystem("archive:/GI", m_Hash, 20, 2, ~size_t(0), 10);
        EnlightenSystemInformation info;
        info.inputSystemHash = m_Hash;
        info.radiositySystemHash = m_Hash;
        // A non-zero offset makes a read from the wrong place visible: the system covers x 3 to 12
        // of the atlas, and x 0 lies outside it.
        info.atlasOffsetX = 3;
        m_Mapping.m_Systems.push_back(info);
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 16;
        m_Mapping.m_SystemAtlases.push_back(atlas);
        m_Mapping.BuildRemapTables();
        // The replacement renderers must be in place before the first material update, which calls
        // them to fill the albedo and emission data.
        m_GI.SetInputRenderers(&RenderAlbedo, &RenderEmission);
        SortedHashArray<Hash128> wanted;
        wanted.push_back(m_Hash);
        ASSERT_GT(m_GI.LoadSystemsData("archive:/GI", wanted, INT_MAX), 0);
        m_GI.Prepare();
        m_GI.RepairSystemState(wanted, false, m_Mapping);
    }
    void TearDown() override
    {
        // Textures are remembered by instance ID and not by pointer, so an ID that no longer
        // resolves to an object is skipped instead of being destroyed twice.
        for (int id : m_Textures)
            if (Object* texture = Object::IDToPointer(id))
                DestroySingleObject(texture);
        UseRGB9e5(m_SavedRGB9e5);
        GetGraphicsCaps().m_SupportsTextureFormat[kTexFormatRGBAHalf] = m_SavedHalf;
        GetFileSystem()->UnmountHandler(&m_Archive);
        if (m_Started)
            FileSystem::Shutdown();
    }
    // Keeps the capability flag and the format chosen from it in step. Both are process-wide, so
    // TearDown calls this again with the saved value.
    static void UseRGB9e5(bool on)
    {
        GetGraphicsCaps().m_SupportsTextureFormat[kTexFormatRGB9e5Float] = on;
        EnlightenRuntimeManager::SetDynamicOutputTextureFormats();
    }
    // A sun shining straight down on the points.
    void Light()
    {
        // The light travels along -y onto points that face +y, so it arrives at full strength and
        // a point receives the colour itself. The three channels differ, which would expose a
        // swapped order.
        Enlighten::DirectionalLight sun{};
        sun.m_Type = 2;
        sun.m_Direction[1] = -1.0f;
        sun.m_Colour[0] = 0.5f;
        sun.m_Colour[1] = 0.25f;
        sun.m_Colour[2] = 1.0f;
        sun.m_Guid = {42, 0};
        // The light is only queued; a test has to call Update() before it reads anything lit.
        m_GI.GetUpdateManager()->EnqueueUpdateLight(sun);
    }
    // Turns the returned ID into a pointer and notes it for TearDown. An ID of 0 means no texture
    // was made; it is not recorded and comes back as null.
    Texture2D* Create(int type)
    {
        const int id = m_GI.CreateRuntimeTexture(m_Hash, type, m_Mapping);
        if (id != 0)
            m_Textures.push_back(id);
        return static_cast<Texture2D*>(Object::IDToPointer(id));
    }
    ColorRGBA32 Texel(Texture2D* texture, int x, int y)
    {
        ColorRGBA32 texel;
        EXPECT_TRUE(texture->GetPixels(x, y, 1, 1, 0, &texel, 0));
        return texel;
    }

    MemoryFileSystem m_Archive{"archive:/"};
    bool m_Started = false;
    bool m_SavedRGB9e5 = false;
    bool m_SavedHalf = false;
    const Hash128 m_Hash{0xa1, 0xa2};
    EnlightenSceneMapping m_Mapping;
    EnlightenRuntimeManager m_GI;
    std::vector<int> m_Textures;
};

// Surface kinds follow the 10 × 1 texels of the system. The input view follows its sample points
// instead: ten points are laid out 3 wide and 4 high, 12 cells with two left over.
TEST_F(RuntimeTextureTest, EachKindHasTheSizeOfItsData)
{
    ASSERT_TRUE(m_GI.UpdateMaterialsScheduled(8, m_Mapping)); // albedo and emission data now exist
    const struct
    {
        int type;
        bool known;
        int width, height;
    } rows[] = {{kGITextureTypeCharting, true, 10, 1},       {kGITextureTypeAlbedo, true, 10, 1},
                {kGITextureTypeEmissive, true, 10, 1},       {kGITextureTypeIrradiance, true, 10, 1},
                {kGITextureTypeDirectionality, true, 10, 1}, {kGITextureTypeInputWorkspace, true, 3, 4},
                {kGITextureTypeBaked, false, 0, 0}};
    for (const auto& row : rows)
    {
        // Reset for each row, so a size from the previous kind cannot pass for this one. The baked
        // kind must report false together with 0 × 0.
        int width = 0, height = 0;
        EXPECT_EQ(m_GI.GetRuntimeTextureSize(m_Hash, row.type, width, height), row.known) << row.type;
        EXPECT_EQ(width, row.width) << row.type;
        EXPECT_EQ(height, row.height) << row.type;
    }
    // Left unset because only the return value counts for a hash that is not registered.
    int width, height;
    EXPECT_FALSE(m_GI.GetRuntimeTextureSize(Hash128(5, 5), kGITextureTypeIrradiance, width, height));
}

// Checks missing data at two levels: the job names the reason, while the manager's call just
// returns ID 0. Neither may log a warning or an error, since missing data is a normal state for
// these views.
TEST_F(RuntimeTextureTest, WhatHasNoDataGivesNoTexture)
{
    LogCapture log;
    // Charting has a size but no runtime data.
    CreateEnlightenRuntimeTextureJob charting(m_GI, m_Mapping, kGITextureTypeCharting,
                                              m_GI.GetRuntimeTextureHash(m_Hash, 0), m_Hash);
    // Prepare() succeeds because the size is known; the lack of data shows only in the next step.
    // By then the destination texture exists, and as the job is driven by hand here, the test has
    // to destroy it.
    EXPECT_TRUE(charting.Prepare());
    EXPECT_EQ(charting.CreateRuntimeTexture(), CreateEnlightenRuntimeTextureJob::kNoSystemData);
    DestroySingleObject(charting.GetDestination());
    EXPECT_EQ(Create(kGITextureTypeCharting), nullptr);
    EXPECT_EQ(m_GI.CreateRuntimeTexture(Hash128(5, 5), kGITextureTypeIrradiance, m_Mapping), 0); // not mapped
    // The system is still registered with the manager, so this shows that the mapping passed in
    // must know it as well.
    EnlightenSceneMapping empty;
    EXPECT_EQ(m_GI.CreateRuntimeTexture(m_Hash, kGITextureTypeIrradiance, empty), 0);
    for (const LogCapture::Line& line : log.Get()) // worker threads may log their start-up meanwhile
        EXPECT_TRUE(line.type != kLogTypeError && line.type != kLogTypeWarning) << line.text;
}

TEST_F(RuntimeTextureTest, AlbedoAndEmissionShowTheRenderedData)
{
    ASSERT_TRUE(m_GI.UpdateMaterialsScheduled(8, m_Mapping));
    Texture2D* albedo = Create(kGITextureTypeAlbedo);
    ASSERT_NE(albedo, nullptr);
    // The name carries the size and the kind, here 10 × 1 texels.
    EXPECT_STREQ(albedo->GetName(), "Orrery GI (10x1) Albedo");
    // Texel 9 is the last of the row, so the copy has to reach the end of the data.
    EXPECT_EQ(Texel(albedo, 9, 0), ColorRGBA32(128, 64, 32, 255));

    // RGB9E5 output: emission keeps its floats; RGBM output: clamped to 8 bits.
    Texture2D* floats = Create(kGITextureTypeEmissive);
    ASSERT_NE(floats, nullptr);
    ColorRGBAf unclamped;
    ASSERT_TRUE(floats->GetPixels(0, 0, 1, 1, 0, &unclamped, 0));
    EXPECT_FLOAT_EQ(unclamped.r, 2.0f);
    // No material update runs between the two textures, so both show the same emission data. The
    // format in force at creation decides: 2.0 stays 2.0 as a float, but is clamped to 1.0 and
    // stored as 255 in 8 bits.
    UseRGB9e5(false);
    Texture2D* bytes = Create(kGITextureTypeEmissive);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(Texel(bytes, 0, 0), ColorRGBA32(255, 255, 255, 255));
}

// The view starts at the system's own origin, so its texel 0 must equal atlas texel 3. Texel 0 of
// the atlas belongs to no system and stays black.
TEST_F(RuntimeTextureTest, IrradianceIsReadFromTheSystemsPlaceInTheAtlas)
{
    Light();
    m_GI.Update();
    Texture2D* atlas = m_GI.GetSystemTexture(m_Hash, 0);
    ASSERT_NE(atlas, nullptr);
    Texture2D* irradiance = Create(kGITextureTypeIrradiance);
    ASSERT_NE(irradiance, nullptr);
    ColorRGBAf shown, solved, outside;
    ASSERT_TRUE(irradiance->GetPixels(0, 0, 1, 1, 0, &shown, 0));
    ASSERT_TRUE(atlas->GetPixels(3, 0, 1, 1, 0, &solved, 0));
    ASSERT_TRUE(atlas->GetPixels(0, 0, 1, 1, 0, &outside, 0));
    // Needed for the last check to mean anything: if nothing had been lit, two black texels would
    // match as well.
    EXPECT_GT(solved.r, 0.0f);
    EXPECT_EQ(outside.r, 0.0f);
    // The tolerance is relative to the value; for 0.5 it allows a difference of about 0.008.
    EXPECT_NEAR(shown.r, solved.r, solved.r / 64.0f);
}

TEST_F(RuntimeTextureTest, InputPointsShowTheLightTheyReceive)
{
    Light();
    m_GI.Update();
    Texture2D* points = Create(kGITextureTypeInputWorkspace);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->GetDataWidth(), 3);
    EXPECT_EQ(points->GetDataHeight(), 4);
    // 0.5, 0.25 and 1.0 times 255 round to 128, 64 and 255. Blue is what tells this from the
    // albedo, whose blue is 32: the view shows the light that arrives, not what the surface
    // reflects.
    EXPECT_EQ(Texel(points, 0, 0), ColorRGBA32(128, 64, 255, 255));
    // Points fill the rows from the left: 9 / 3 gives row 3 and 9 % 3 gives column 0. Cells 10 and
    // 11 have no point and stay zero, alpha included.
    EXPECT_EQ(Texel(points, 0, 3), ColorRGBA32(128, 64, 255, 255)); // point 9
    EXPECT_EQ(Texel(points, 1, 3), ColorRGBA32(0, 0, 0, 0));        // past the ten points
    EXPECT_EQ(Texel(points, 2, 3), ColorRGBA32(0, 0, 0, 0));
}
// Each chunk's albedo: red for the terrain's first chunk, green for the one the meta pass is told lies
// half the terrain's width along.
bool RenderChunkAlbedo(int width, int height, const dynamic_array<AlbedoRendererObject>& objects, ColorRGBA32* output,
                       int downsampleSteps, int, uint32_t, bool, const ChartMask*)
{
    // The second of two chunks starts at 1 / 2 = 0.5, which a float holds exactly, so comparing
    // with == is sound. A system without renderers has no objects[0] and takes the red branch.
    const bool second = !objects.empty() && objects[0].chunkTextureOffset.x == 0.5f;
    std::fill(output, output + (width >> downsampleSteps) * (height >> downsampleSteps),
              second ? ColorRGBA32(0, 255, 0, 255) : ColorRGBA32(255, 0, 0, 255));
    return true;
}

// A terrain of 2 × 1 chunks, each a system of 5 × 1 texels; in the atlas side by side, sharing
// their edge texel (offsets 0 and 4). Its debug views show the whole terrain from its first chunk.
TEST_F(RuntimeTextureTest, ATerrainsViewsShowEveryChunkInItsPlace)
{
    const Hash128 chunks[2] = {Hash128(0xb1, 0xb2), Hash128(0xc1, 0xc2)};
    // Only the system list is emptied. The 16-texel atlas from SetUp stays and takes both chunks.
    m_Mapping.m_Systems.clear();
    for (int i = 0; i < 2; ++i)
    {
        gi_data_fixture::WriteSystem("archive:/GI", chunks[i], 10, 2, ~size_t(0), 5);
        EnlightenSystemInformation info;
        info.inputSystemHash = chunks[i];
        info.radiositySystemHash = chunks[i];
        // With 5 texels each, the chunks cover x 0 to 4 and x 4 to 8, so texel 4 belongs to both.
        info.atlasOffsetX = 4 * i;
        m_Mapping.m_Systems.push_back(info);
    }
    Texture2D* terrainObject = Object::Produce<Texture2D>(); // any object: the mapping names the renderer by id
    // Listed with the textures so that TearDown destroys it too.
    m_Textures.push_back(terrainObject->GetInstanceID());
    for (int system = 0; system < 2; ++system)
    {
        EnlightenRendererInformation renderer;
        renderer.renderer = PPtr<Object>(terrainObject);
        renderer.systemId = system;
        // The link runs both ways: the renderer names its system, and the system points to one
        // entry in m_Renderers. That list starts empty, so the entry pushed below gets the index
        // stored here.
        m_Mapping.m_Systems[size_t(system)].rendererIndex = uint32_t(system);
        m_Mapping.m_Systems[size_t(system)].rendererSize = 1;
        m_Mapping.m_Renderers.push_back(renderer);
    }
    EnlightenTerrainChunksInformation terrain;
    // Chunks are found by counting on from the first system, so they must lie one after the other
    // in m_Systems: here 0 and 1 for 2 × 1 chunks.
    terrain.firstSystemId = 0;
    terrain.numChunksInX = 2;
    terrain.numChunksInY = 1;
    m_Mapping.m_TerrainChunks.push_back(terrain);
    // The tables from SetUp describe the old system list, so they have to be rebuilt before the
    // mapping is used again.
    m_Mapping.BuildRemapTables();
    SortedHashArray<Hash128> wanted;
    wanted.push_back(chunks[0]);
    wanted.push_back(chunks[1]);
    ASSERT_GT(m_GI.LoadSystemsData("archive:/GI", wanted, INT_MAX), 0);
    m_GI.RepairSystemState(wanted, true, m_Mapping);
    // Must come before the material update, which is what calls the renderers; otherwise the
    // chunks would not get the red and green that tell them apart.
    m_GI.SetInputRenderers(&RenderChunkAlbedo, &RenderEmission);
    ASSERT_TRUE(m_GI.UpdateMaterialsScheduled(8, m_Mapping));

    const int id = m_GI.CreateRuntimeTexture(chunks[0], kGITextureTypeAlbedo, m_Mapping);
    m_Textures.push_back(id);
    Texture2D* albedo = static_cast<Texture2D*>(Object::IDToPointer(id));
    ASSERT_NE(albedo, nullptr);
    // Albedo is put together from each chunk's own data, with no shared edge: 2 × 5 = 10 texels,
    // one more than the irradiance view below.
    ASSERT_EQ(albedo->GetDataWidth(), 10);
    ASSERT_EQ(albedo->GetDataHeight(), 1);
    // Checks the first and last texel of each chunk. The seam lies between 4 and 5, so a chunk
    // placed one texel off would show the wrong colour there.
    for (const auto& [x, colour] : {std::pair<int, ColorRGBA32>{0, ColorRGBA32(255, 0, 0, 255)},
                                    {4, ColorRGBA32(255, 0, 0, 255)},
                                    {5, ColorRGBA32(0, 255, 0, 255)},
                                    {9, ColorRGBA32(0, 255, 0, 255)}})
        EXPECT_EQ(Texel(albedo, x, 0), colour) << "texel " << x;
    // The emission view keeps its floats (RGB9E5 output), every chunk's.
    const int emissionID = m_GI.CreateRuntimeTexture(chunks[0], kGITextureTypeEmissive, m_Mapping);
    m_Textures.push_back(emissionID);
    Texture2D* emission = static_cast<Texture2D*>(Object::IDToPointer(emissionID));
    ASSERT_NE(emission, nullptr);
    ASSERT_EQ(emission->GetDataWidth(), 10);
    // One texel from each chunk, at the two ends of the view.
    for (int x : {0, 9})
    {
        ColorRGBAf texel;
        ASSERT_TRUE(emission->GetPixels(x, 0, 1, 1, 0, &texel, 0));
        EXPECT_FLOAT_EQ(texel.r, 2.0f) << "texel " << x;
    }

    // Irradiance exists only once a light has been solved, so the light is queued and an update
    // run before the atlas or its view is read.
    Light();
    m_GI.Update();
    Texture2D* atlas = m_GI.GetSystemTexture(chunks[0], 0);
    ASSERT_NE(atlas, nullptr);
    const int irradianceID = m_GI.CreateRuntimeTexture(chunks[0], kGITextureTypeIrradiance, m_Mapping);
    m_Textures.push_back(irradianceID);
    Texture2D* irradiance = static_cast<Texture2D*>(Object::IDToPointer(irradianceID));
    ASSERT_NE(irradiance, nullptr);
    EXPECT_EQ(irradiance->GetDataWidth(), 9); // two chunks of 5 with one edge texel shared
    EXPECT_EQ(irradiance->GetDataHeight(), 1);
    ColorRGBAf shown, solved;
    // The first chunk sits at atlas offset 0, so view and atlas share the same x. Texel 8 is the
    // last one of the second chunk, which shows that the view reaches beyond the first.
    ASSERT_TRUE(irradiance->GetPixels(8, 0, 1, 1, 0, &shown, 0));
    ASSERT_TRUE(atlas->GetPixels(8, 0, 1, 1, 0, &solved, 0));
    EXPECT_GT(solved.g, 0.0f);
    EXPECT_NEAR(shown.g, solved.g, solved.g / 64.0f);
}
} // namespace enlighten_runtime_textures_tests
