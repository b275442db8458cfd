// The worker count rule, the "EnlightenWorker" thread group driving the kit's
// solve, the atlased output textures and the GI system textures.
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/OrreryGPUTexture.h"
#include "Runtime/GI/Enlighten/RadiosityDataManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace hlrt_tests
{
TEST(HLRTManager, WorkerCountFollowsTheTiersCPUShare)
{
    // The count is the given percentage of the processors, rounded down and kept between one and
    // the processor count. Six processors at 40 percent make 2.4, so 2 workers; 150 percent of
    // four stays at 4; 0 and -20 percent still leave 1, so there is a worker to run the solve.
    const struct
    {
        unsigned processors;
        int percent;
        int workers;
    } table[] = {{4, 25, 1}, {4, 50, 2}, {4, 0, 1}, {1, 100, 1}, {8, 100, 8}, {4, 150, 4}, {6, 40, 2}, {4, -20, 1}};
    for (const auto& row : table)
        EXPECT_EQ(ComputeThreadCount(row.processors, row.percent), row.workers)
            << row.processors << " at " << row.percent;
}

// Systems of width × 1 texels facing +y at y = 0, lit by one directional light.
struct KitSystem
{
    // Shared by the core and the workspace, so the kit can match the two; the atlas tests also
    // build the system's hash from it.
    Geo::GeoGuid guid;
    std::vector<Enlighten::SamplePoint> texels;
    Enlighten::RadSystemCore core{};
    Enlighten::InputWorkspace workspace{};
    // The core keeps a bare pointer into texels. Moving a KitSystem keeps that buffer and so the
    // pointer, but a copy's core would still point at the texels of the one it was copied from.
    KitSystem(uint64_t id, int width)
        : guid{id, id}, texels((size_t)width, Enlighten::SamplePoint{{0, 0, 0}, {0, 1, 0}})
    {
        core = {guid, width, 1, texels.data()};
        workspace = {guid, width, 1, 0, nullptr};
    }
};

// Seven systems go to three workers, so at least one worker has to take more than one. The pixels
// are read straight after Update with no other wait, which holds only if every solve has finished
// by the time it returns.
TEST(HLRTManager, WorkerThreadsSolveEverySystemInsideUpdate)
{
    LogCapture log;
    Enlighten::UpdateManagerProperties properties{Enlighten::kOutputFormatRGB9E5, 1,    0, 4,
                                                  HLRTThreadGroup::Create(3),     ~0ull};
    HLRTManager* manager = HLRTManager::Create(properties);
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(log.Contains("Setting up 3 worker threads for Enlighten.\n"));
    // All seven are built before the next loop takes the address of any core or workspace, since
    // growth of the vector moves its elements.
    std::vector<KitSystem> systems;
    for (int i = 0; i < 7; ++i)
        systems.emplace_back(100 + i, 4);
    // One row of four packed pixels per system: system i owns the elements from i * 4, and its row
    // pitch is 4 × 4 = 16 bytes. A solve writing to the wrong place leaves some other pixel at
    // zero.
    std::vector<uint32_t> pixels(7 * 4, 0);
    for (int i = 0; i < 7; ++i)
    {
        Enlighten::BaseSystem* system = manager->AllocateSystem(&systems[i].core, &systems[i].workspace, nullptr);
        ASSERT_NE(dynamic_cast<AtlasedSystem*>(system), nullptr);
        // Only the first output slot gets a texture; the rest of the array is null, so the
        // solution space has to accept missing outputs.
        Enlighten::IGpuTexture* textures[Enlighten::kOutputTypeCount] = {OrreryGPUTexture::Create(
            OrreryGPUTextureUpdater::Create(Enlighten::kGpuTextureRGB9E5, 16, &pixels[i * 4], 4, 1, 1, 0))};
        system->SetSystemSolutionSpace(
            manager->AllocateSystemSolutionSpace(&systems[i].core, textures, Enlighten::kOutputFormatRGB9E5));
        // The add is only queued here. Nothing flushes the queue before Update, so Update has to
        // take in the systems and the light before it solves.
        ASSERT_TRUE(manager->EnqueueAddSystem(system));
    }
    Enlighten::DirectionalLight light{};
    light.m_Type = 2;
    // Straight down onto texels that face up, so every texel of every system receives the same
    // light and one expected value serves them all.
    light.m_Direction[1] = -1.0f;
    light.m_Colour[0] = light.m_Colour[1] = light.m_Colour[2] = 1.0f;
    light.m_Guid = {1, 2};
    manager->EnqueueUpdateLight(light);
    manager->Update();
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        float rgb[3];
        Enlighten::DecodeRGB9E5(pixels[i], rgb);
        // Near 0.9 the shared-exponent format steps by 1/512, about 0.002, so the tolerance covers
        // two steps.
        EXPECT_NEAR(rgb[1], 0.9f, 0.004f) << i;
    }
    // One line per worker: every thread of the group has started, and none has announced itself
    // twice.
    EXPECT_EQ(log.CountContaining("Thread -> id: "), 3u);
    manager->Release(); // stops and joins the workers
}

// SetUp builds the mapping first and then the manager; tests call Attach to bring systems in one
// by one. The outputs, the kit systems and their data are members, so they outlive the manager
// that TearDown releases.
class OutputAtlasTest : public ::testing::Test
{
protected:
    // Two systems in atlas 0 (8 × 8; at (0, 0) and (4, 2)), a third whose atlas index is past the table.
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
        {
            EnlightenSystemInformation info;
            info.atlasIndex = i < 2 ? 0 : 5;
            info.atlasOffsetX = i == 1 ? 4 : 0;
            info.atlasOffsetY = i == 1 ? 2 : 0;
            // Equal to the guid of kits[i], which is how Attach's hash finds this entry. The
            // radiosity hashes start at 300, so a lookup by the wrong hash cannot match by chance.
            info.inputSystemHash = Hash128(200 + i, 200 + i);
            info.radiositySystemHash = Hash128(300 + i, 300 + i);
            mapping.m_Systems.push_back(info);
        }
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 8;
        atlas.atlasHash = Hash128(77, 77);
        mapping.m_SystemAtlases.push_back(atlas);
        // Comes after the pushes, so that the tables can take in all the systems and the atlas.
        mapping.BuildRemapTables();
        // One answer sets both the atlas textures and the manager's output format. If the two
        // differed, the solve would write one encoding into textures read as the other.
        rgb9e5 = GetGraphicsCaps().m_SupportsTextureFormat[kTexFormatRGB9e5Float];
        outputs.SetIrradianceIsRGB9e5(rgb9e5);
        Enlighten::UpdateManagerProperties properties{
            rgb9e5 ? Enlighten::kOutputFormatRGB9E5 : Enlighten::kOutputFormatRGBM, 1, 0, 4, nullptr, ~0ull};
        manager = HLRTManager::Create(properties);
    }
    void TearDown() override
    {
        // The manager goes first, with the systems it holds, and only then the data those systems
        // were attached with.
        manager->Release();
        for (SystemCoreData& d : data)
            d.ReleaseData();
    }
    // Lends the kit core to the data entry, attaches the outputs, then adds the system and
    // flushes, so that it is in the manager on return and a later removal by guid finds it.
    AtlasedSystem* Attach(int i)
    {
        KitSystem& kit = kits[i];
        SystemCoreData& d = data[i];
        d.radiosityCore = &kit.core;
        d.albedoTexture = Geo::GeoRGBXTexture::Create();
        d.albedoTexture->Resize(2, 1);
        // Two RGBX texels are 8 bytes. The fill is 10 for system 0 and 20 for system 1, which
        // tells the two images apart in the shared atlas.
        memset(d.albedoTexture->GetTexels(), 10 * (i + 1), 8);
        AtlasedSystem* system =
            static_cast<AtlasedSystem*>(manager->AllocateSystem(&kit.core, &kit.workspace, nullptr));
        const bool attached =
            outputs.AttachSystemOutputs(*manager, *system, Hash128(kit.guid.A, kit.guid.B), d, mapping, 1);
        EXPECT_TRUE(attached);
        manager->EnqueueAddSystem(system);
        manager->FlushCommands();
        // Left set, it would make TearDown's ReleaseData deal with a core that is a member of
        // kits.
        d.radiosityCore = nullptr; // the kit system's core is the test's
        return system;
    }

    EnlightenSceneMapping mapping;
    EnlightenOutputAtlases outputs;
    HLRTManager* manager = nullptr;
    bool rgb9e5 = false;
    KitSystem kits[3] = {KitSystem(200, 2), KitSystem(201, 2), KitSystem(202, 2)};
    SystemCoreData data[3];
};

TEST_F(OutputAtlasTest, SystemsOfOneAtlasShareItsTexturesByUseCount)
{
    AtlasedSystem* a = Attach(0);
    AtlasedSystem* b = Attach(1);
    DynamicOutputTextures* atlas = outputs.Find(Hash128(77, 77));
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(a->m_Outputs, atlas);
    EXPECT_EQ(b->m_Outputs, atlas);
    // Each attached system holds two references, so two systems make 4.
    EXPECT_EQ(atlas->useCount.load(), 4);
    EXPECT_EQ(outputs.GetSystemTexturePitch(Hash128(201, 201), 1, mapping), 8 * 4);

    // Texture 2 holds each system's precomputed image at its atlas place, written at once.
    Texture2D* albedo = atlas->textures[2];
    ASSERT_NE(albedo, nullptr);
    EXPECT_EQ(atlas->written[2], 1);
    EXPECT_EQ(atlas->dirty[2], 1);
    const uint8_t* texels = albedo->GetImageData();
    EXPECT_EQ(texels[0], 10);
    // Row 2, column 4 of an 8-wide atlas is texel 20, byte 80. The image is two texels wide, so
    // column 6 is the first one beyond it and must still be zero.
    EXPECT_EQ(texels[(2 * 8 + 4) * 4], 20);
    EXPECT_EQ(texels[(2 * 8 + 6) * 4], 0);
    EXPECT_EQ(outputs.UploadDirtyTextures(), 3);
    EXPECT_EQ(atlas->dirty[2], 0);

    // A solve marks the irradiance and directionality textures dirty and written.
    Enlighten::DirectionalLight light{};
    light.m_Type = 2;
    light.m_Direction[1] = -1.0f;
    light.m_Colour[0] = 1.0f;
    light.m_Guid = {9, 9};
    manager->EnqueueUpdateLight(light);
    manager->Update();
    EXPECT_EQ(atlas->written[0], 1);
    EXPECT_EQ(atlas->dirty[1], 1);
    Texture2D* irradiance = atlas->textures[0];
    ASSERT_NE(irradiance, nullptr);
    const uint8_t* out = irradiance->GetImageData() + (2 * 8 + 4) * 4; // system b's first texel
    uint32_t packed;
    // Copied out as a word because the format may be RGB9E5 or RGBM; in both, a lit texel is not
    // zero and an untouched one is.
    memcpy(&packed, out, 4);
    EXPECT_NE(packed, 0u);
    memcpy(&packed, irradiance->GetImageData() + (2 * 8 + 6) * 4, 4); // beside it: not b's
    EXPECT_EQ(packed, 0u);

    // Destroying one system drops its two references; the textures stay.
    manager->EnqueueRemoveSystem(kits[0].guid);
    manager->FlushCommands();
    EXPECT_EQ(atlas->useCount.load(), 2);
    outputs.DestroyUnused();
    EXPECT_EQ(outputs.size(), 1u);
    manager->EnqueueRemoveSystem(kits[1].guid);
    manager->FlushCommands();
    // Taken while the atlas entry still exists. DestroyUnused removes the entry, so afterwards
    // only the id can show that the texture object is gone too.
    const int textureId = atlas->textures[0].GetInstanceID();
    outputs.DestroyUnused();
    EXPECT_EQ(outputs.size(), 0u);
    EXPECT_EQ(PPtr<Texture2D>(textureId).operator Texture2D*(), nullptr);
}

TEST_F(OutputAtlasTest, ASystemWithoutAnAtlasGetsNoPointerAndNoTextures)
{
    KitSystem& kit = kits[2];
    // Attach is no use here, as it expects the attachment to succeed.
    AtlasedSystem* system = static_cast<AtlasedSystem*>(manager->AllocateSystem(&kit.core, &kit.workspace, nullptr));
    EXPECT_EQ(outputs.GetSystemTexturePointer(Hash128(202, 202), *system, 0, mapping, nullptr), nullptr);
    EXPECT_EQ(system->m_Outputs, nullptr);
    EXPECT_EQ(outputs.GetSystemTexturePitch(Hash128(202, 202), 0, mapping), 0);
    EXPECT_EQ(outputs.size(), 0u);
    manager->EnqueueAddSystem(system); // the manager frees it
    manager->FlushCommands();
}

// A new DynamicOutputTextures already counts as in use, so the first release only logs and keeps
// the texture; it goes once the count is zero.
TEST(DynamicOutputTextures, TexturesInUseAreNotReleased)
{
    LogCapture log;
    DynamicOutputTextures outputs;
    Texture2D* texture = BuildSystemTexture(4, 4, kGITextureTypeDirectionality);
    outputs.textures[0] = texture;
    outputs.ReleaseTextures();
    EXPECT_TRUE(log.Contains("Attempting to release atlas texture that is in use. Cannot release texture."));
    EXPECT_EQ(outputs.textures[0].operator Texture2D*(), texture);
    outputs.useCount = 0;
    outputs.ReleaseTextures();
    EXPECT_TRUE(outputs.textures[0].IsNull());
}

TEST(GISystemTextures, TypesNameFormatAndFilterTheirTextures)
{
    Texture2D* albedo = BuildSystemTexture(64, 32, kGITextureTypeAlbedo);
    ASSERT_NE(albedo, nullptr);
    EXPECT_STREQ(albedo->GetName(), "Orrery GI (64x32) Albedo");
    EXPECT_EQ(albedo->GetDataWidth(), 64);
    EXPECT_EQ(albedo->GetDataHeight(), 32);
    EXPECT_EQ(albedo->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_EQ(albedo->GetFilterMode(), 0);
    EXPECT_EQ(albedo->CountDataMipmaps(), 1);
    const uint8_t* texels = albedo->GetImageData();
    bool zero = true;
    for (int i = 0; i < 64 * 32 * 4; ++i)
        zero = zero && texels[i] == 0;
    // The 64 × 32 × 4 = 8192 bytes are folded into one flag, so a bad texture gives one failure
    // and not thousands.
    EXPECT_TRUE(zero);
    DestroySingleObject(albedo);

    Texture2D* directional = BuildSystemTexture(8, 8, kGITextureTypeDirectionality);
    EXPECT_STREQ(directional->GetName(), "Orrery GI (8x8) Realtime Directionality");
    EXPECT_NE(directional->GetFilterMode(), 0);
    DestroySingleObject(directional);

    LogCapture log;
    // An unhandled type still yields a texture, with no type in its name, and the caller has to
    // destroy it like the others. Only a bad size gives null.
    Texture2D* unsupported = BuildSystemTexture(8, 8, kGITextureTypeUnsupported);
    EXPECT_TRUE(log.Contains("Explicitly handle all the GI texture types in BuildSystemTexture."));
    EXPECT_STREQ(unsupported->GetName(), "Orrery GI (8x8)");
    DestroySingleObject(unsupported);
    EXPECT_EQ(BuildSystemTexture(-1, 8, kGITextureTypeAlbedo), nullptr);
}
} // namespace hlrt_tests
