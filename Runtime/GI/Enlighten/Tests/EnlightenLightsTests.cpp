// Lights for the GI kit: bounce colour, cones, falloff, change hashes, which
// lights are sent, and a light switched off darkening the solved output.
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GI/Enlighten/EnlightenLights.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Tests/GIDataFixture.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GIEnvironment.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace enlighten_lights_tests
{
using light_tests::LightWorld;

// The table's first two entries are zero and the samples start at index 2, so index 8 is looked up
// with the same index in g_TableSampleIndices.
TEST(EnlightenLights, TheDefaultFalloffTableSamplesTheBuiltInAttenuation)
{
    const Enlighten::InputLightFalloffTable& falloff = GetDefaultFalloffTable();
    EXPECT_EQ(falloff.m_Values[0], 0.0f);
    EXPECT_EQ(falloff.m_Values[1], 0.0f);
    EXPECT_FLOAT_EQ(falloff.m_Values[2], 1.0f); // sample position 0
    const float s = Enlighten::InputLightFalloffTable::g_TableSampleIndices[8];
    // The attenuation function takes the squared normalised distance, hence s * s and not s.
    EXPECT_FLOAT_EQ(falloff.m_Values[8], LightAttenuateNormalized(s * s));
    // Each call returns the same object, so code may keep a pointer into the table and compare it
    // by address, as the next test does.
    EXPECT_EQ(&falloff, &GetDefaultFalloffTable());
}

TEST(EnlightenLights, LightsTakeTheDefaultTableWhileTheRuntimeExists)
{
    ASSERT_TRUE(EnlightenRuntimeManager::IsAvailable()); // registered at start-up
    LightWorld world;
    Light& light = world.MakeLight(kLightPoint, Vector3f());
    // This compares addresses, not contents: the light has to refer to the shared table itself,
    // and a copy with equal values would fail.
    EXPECT_EQ(light.GetLightData().m_FalloffTable.GetInputLightFalloffTable(), GetDefaultFalloffTable().m_Values);
}

TEST(EnlightenLights, IndirectColourConeAndWhatIsSent)
{
    LightWorld world;
    Light& spot = world.MakeLight(kLightSpot, Vector3f(0, 0, 0));
    spot.SetSpotAngle(90.0f);
    // The result is in radians: 1.2464 is about 71.4 degrees, so the inner cone is narrower than
    // the 90 degrees set on the light.
    EXPECT_NEAR(GetInnerConeAngle(spot.GetLightData()), 1.2464f, 1e-4f);
    EXPECT_EQ(GetInnerConeAngle(world.MakeLight(kLightPoint, Vector3f()).GetLightData()), 0.0f);

    Light& sun = world.MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    sun.SetColor(ColorRGBAf(1.0f, 0.5f, 1.0f, 1.0f));
    sun.SetIntensity(2.0f);
    sun.GetWritableLightData().m_BounceIntensity = 1.0f;
    // The expected numbers hold only when intensities are not linear. Colour times intensity gives
    // red 1 × 2 = 2, which becomes 2^2.2, about 4.59; green 0.5 × 2 = 1, which the power leaves
    // alone; alpha 1 × 2 = 2.
    if (!GetLightsUseLinearIntensity())
    {
        const ColorRGBAf c = GetIndirectIntensity(sun.GetLightData());
        EXPECT_NEAR(c.r, std::pow(2.0f, 2.2f), 1e-4f); // above 1: the 2.2 power
        EXPECT_EQ(c.g, 1.0f);                          // exactly 1 stays 1
        EXPECT_EQ(c.a, 2.0f);                          // alpha not converted
    }

    Enlighten::UpdateManagerProperties properties{Enlighten::kOutputFormatRGB9E5, 1, 0, 4, nullptr, ~0ull};
    Enlighten::MultithreadCpuUpdateManager kit(properties);
    // The return value tells whether the light was handed to the kit. The refusals below each
    // change one thing: no kit, an area light, then a bounce intensity of zero on the very sun
    // accepted here.
    EXPECT_TRUE(SetEnlightenLight(Hash128(1, 1), sun.GetLightData(), &kit));
    EXPECT_FALSE(SetEnlightenLight(Hash128(1, 1), sun.GetLightData(), nullptr));
    Light& area = world.MakeLight(kLightArea, Vector3f());
    EXPECT_FALSE(SetEnlightenLight(Hash128(2, 2), area.GetLightData(), &kit));
    sun.GetWritableLightData().m_BounceIntensity = 0.0f;
    // A fresh hash is used for each refused light, so the result cannot depend on the entry made
    // for {1, 1}.
    EXPECT_FALSE(SetEnlightenLight(Hash128(3, 3), sun.GetLightData(), &kit));
}

TEST(EnlightenLights, HashesChangeWithWhatTheKitSees)
{
    LightWorld world;
    Light& light = world.MakeLight(kLightPoint, Vector3f(1, 2, 3));
    const Hash128 base = ComputeLightHash(light);
    // Hashing an unchanged light twice must agree, or the light would look modified on every
    // comparison.
    EXPECT_EQ(ComputeLightHash(light), base);
    light.SetRange(20.0f);
    const Hash128 ranged = ComputeLightHash(light);
    EXPECT_NE(ranged, base);
    light.SetColor(ColorRGBAf(1, 0, 0, 1));
    // Compared with the hash taken after the range change, not with base, so that the colour alone
    // has to account for the difference.
    EXPECT_NE(ComputeLightHash(light), ranged);
    LightmapBakeMode a, b;
    // The two modes differ in this one field, so the check also relies on the default mixed
    // lighting mode not being 0.
    b.mixedLightingMode = 0;
    EXPECT_NE(GetLightmapBakeModeHash(a), GetLightmapBakeModeHash(b));
}

// Gives each test an in-memory archive, so that system data can be written and loaded back without
// touching the disk. Paths that begin with "archive:/" resolve to it.
class LitSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file system is global and may already be running. Only a fixture that started it
        // shuts it down again, otherwise later tests would lose it.
        if (GetFileSystem() == nullptr)
            m_Started = FileSystem::Start();
        ASSERT_TRUE(GetFileSystem()->MountHandler(&m_Archive));
    }
    void TearDown() override
    {
        // The mounted handler is a member of the fixture, so it has to be unmounted here, before
        // the fixture and the archive with it are destroyed.
        GetFileSystem()->UnmountHandler(&m_Archive);
        if (m_Started)
            FileSystem::Shutdown();
    }
    MemoryFileSystem m_Archive{"archive:/"};
    bool m_Started = false;
};

// Decodes the first texel from the texture's CPU-side image, in whichever of the two output
// formats is active. For RGBM, red is r × a × 5 with both bytes scaled to 0..1: r = 255 and a = 51
// give 1 × 0.2 × 5 = 1.
float FirstTexelRed(Texture2D* irradiance)
{
    float rgb[3] = {0, 0, 0};
    const uint8_t* b = irradiance->GetImageData();
    if (irradiance->GetTextureFormat() == kTexFormatRGB9e5Float)
    {
        uint32_t packed;
        // Copied rather than read through a cast pointer, because the image is a byte array with
        // no promise of alignment for a 32-bit value.
        memcpy(&packed, b, 4);
        Enlighten::DecodeRGB9E5(packed, rgb);
    }
    else // RGBM, range 5
        rgb[0] = b[0] / 255.0f * b[3] / 255.0f * 5.0f;
    return rgb[0];
}

// One fixture system (material {1, 1} on every texel) drawn by renderer 4242, registered and unlit.
class EmissiveSystemTest : public LitSystemTest
{
protected:
    void SetUp() override
    {
        // The base class goes first: WriteSystem below needs the archive mounted.
        LitSystemTest::SetUp();
        EnlightenRuntimeManager::SetDynamicOutputTextureFormats();
        gi_data_fixture::WriteSystem("archive:/GI", m_Hash);
        EnlightenSystemInformation info;
        info.inputSystemHash = m_Hash;
        info.radiositySystemHash = m_Hash;
        m_Mapping.m_Systems.push_back(info);
        EnlightenRendererInformation renderer;
        renderer.renderer = PPtr<Object>(4242);
        renderer.systemId = 0;
        renderer.instanceHash = Hash128(1, 1); // the material
        m_Mapping.m_Renderers.push_back(renderer);
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 4;
        m_Mapping.m_SystemAtlases.push_back(atlas);
        // The tables are built from the arrays filled above, so this comes after the last
        // push_back.
        m_Mapping.BuildRemapTables();
        SortedHashArray<Hash128> wanted;
        wanted.push_back(m_Hash);
        // The limit is the largest int so that a single call is enough. The order matters from
        // here on: data is loaded, prepared, registered by RepairSystemState, and only then solved
        // by Update.
        ASSERT_GT(m_GI.LoadSystemsData("archive:/GI", wanted, INT_MAX), 0);
        m_GI.Prepare();
        m_GI.RepairSystemState(wanted, false, m_Mapping);
        m_GI.Update();
    }
    const Hash128 m_Hash{0x71, 0x72};
    EnlightenSceneMapping m_Mapping;
    EnlightenRuntimeManager m_GI;
};

TEST_F(EmissiveSystemTest, AFastEmissionChangeIsAppliedByTheNextUpdate)
{
    Texture2D* irradiance = m_GI.GetSystemTexture(m_Hash, 0);
    ASSERT_NE(irradiance, nullptr);
    // The Update in SetUp has already solved once, so this zero is a real result and the baseline
    // for the change below.
    EXPECT_EQ(FirstTexelRed(irradiance), 0.0f); // no light, no environment

    EXPECT_FALSE(m_GI.FastUpdateEmissive(m_Mapping, 999, ColorRGBAf(1, 1, 1, 1))); // not in the mapping
    ASSERT_TRUE(m_GI.FastUpdateEmissive(m_Mapping, 4242, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f)));
    // One entry, not two: the refused call for renderer 999 queued nothing.
    EXPECT_EQ(m_GI.GetPendingAlbedoCount(), 1u);
    // These values are taken after the change was queued and before Update, so the differences
    // checked below come from applying it and not from queuing it.
    const int albedoGeneration = m_GI.GetAlbedoGeneration();
    const Hash128 albedoTexture = m_GI.GetRuntimeTextureHash(m_Hash, 1);
    const int outputs = m_GI.GetOutputGeneration();
    m_GI.Update();
    EXPECT_EQ(m_GI.GetPendingAlbedoCount(), 0u);
    EXPECT_EQ(m_GI.GetAlbedoGeneration(), albedoGeneration + 1);
    EXPECT_NE(m_GI.GetRuntimeTextureHash(m_Hash, 1), albedoTexture);
    EXPECT_GT(m_GI.GetOutputGeneration(), outputs);
    // The emission in linear space is the whole output.
    const float expected = Tintwork::GammaToLinearSpace(0.5f);
    // Gamma 0.5 is roughly 0.21 in linear space. The tolerance is relative, one part in 64, which
    // leaves room for the rounding of the packed output format.
    EXPECT_NEAR(FirstTexelRed(irradiance), expected, expected / 64.0f);
}

TEST_F(EmissiveSystemTest, EachAtlasHandsItsOutputsToTheLightmapSettings)
{
    // A second atlas whose system has no data: black stand-ins and a warning.
    EnlightenSystemInformation missing;
    missing.inputSystemHash = Hash128(0x81, 1);
    missing.radiositySystemHash = Hash128(0x81, 2);
    // The system and its atlas refer to each other by index: this names the second entry of
    // m_SystemAtlases, and firstSystemId = 1 below names the second entry of m_Systems.
    missing.atlasIndex = 1;
    m_Mapping.m_Systems.push_back(missing);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 4;
    atlas.firstSystemId = 1;
    m_Mapping.m_SystemAtlases.push_back(atlas);
    LightmapSettings* settings = Object::Produce<LightmapSettings>();
    LogCapture log;
    m_GI.PatchLightmapsOnLightmapSettings(m_Mapping, *settings);
    // Hashes print with the lowest byte of each 64-bit half first, so {0x81, 1} reads 81 followed
    // by zeros, then 01 followed by zeros. The warning names the input system hash, then the
    // radiosity hash in brackets, and appears once.
    EXPECT_EQ(log.CountContaining("GI output for inputsystem: 81000000000000000100000000000000 "
                                  "(81000000000000000200000000000000) is missing."),
              1u);
    const SharedLightmapSettingsData& shared = settings->GetSharedData();
    const RealtimeLightmapIDData* first = shared.GetRealtimeLightmapIDs(0);
    const RealtimeLightmapIDData* second = shared.GetRealtimeLightmapIDs(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(shared.GetRealtimeLightmapIDs(2), nullptr);
    EXPECT_EQ(first->ids[0], m_GI.GetSystemTexture(m_Hash, 0)->GetTextureID());
    // The slot of the missing system still gets a valid texture ID, the one the fallback helper
    // gives for a null texture, so the atlas indices stay aligned.
    EXPECT_EQ(second->ids[0], GetTextureIDOrBlackFallback(nullptr));
    DestroySingleObject(settings);
}

TEST_F(EmissiveSystemTest, AFailingApplicationIsTriedOncePerFrame)
{
    ASSERT_TRUE(m_GI.FastUpdateEmissive(m_Mapping, 4242, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f)));
    // Queues a change first and takes its buffers away afterwards, so the entry is still pending
    // when Update finds nothing to hand to the kit.
    m_GI.GetRadiosityDataManager().GetSystemData(m_Hash)->ReleaseTextureData(); // the buffers are gone
    LogCapture log;
    const int albedoGeneration = m_GI.GetAlbedoGeneration();
    m_GI.Update();
    EXPECT_EQ(log.CountContaining("Failed to issue albedo update."), 1u);
    EXPECT_EQ(log.CountContaining("ApplyAlbedo: missing buffer"), 1u);
    EXPECT_EQ(m_GI.GetPendingAlbedoCount(), 1u); // kept for the next frame
    // The generation goes up although the application failed, so it cannot be read as a count of
    // successful updates.
    EXPECT_EQ(m_GI.GetAlbedoGeneration(), albedoGeneration + 1);
    m_GI.Update();
    // The count covers both frames: one more message for the second Update means one attempt per
    // frame, with no retry loop inside a frame.
    EXPECT_EQ(log.CountContaining("Failed to issue albedo update."), 2u);
}

TEST_F(LitSystemTest, SwitchingTheLightOffRemovesItAndDarkensTheOutput)
{
    LightWorld world;
    EnlightenRuntimeManager::SetDynamicOutputTextureFormats(); // as the device's start does
    const Hash128 hash(0x61, 0x62);
    gi_data_fixture::WriteSystem("archive:/GI", hash);
    EnlightenSceneMapping mapping;
    EnlightenSystemInformation info;
    info.inputSystemHash = hash;
    info.radiositySystemHash = hash;
    mapping.m_Systems.push_back(info);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 4;
    atlas.atlasHash = Hash128(5, 5);
    mapping.m_SystemAtlases.push_back(atlas);
    mapping.BuildRemapTables();

    EnlightenRuntimeManager gi;
    SortedHashArray<Hash128> wanted;
    wanted.push_back(hash);
    ASSERT_GT(gi.LoadSystemsData("archive:/GI", wanted, INT_MAX), 0);
    gi.Prepare();
    gi.RepairSystemState(wanted, false, mapping);

    // Created after the system is registered and never passed to the manager: Update has to find
    // the light in the scene by itself.
    Light& sun = world.MakeLight(kLightDirectional, Vector3f(0, 5, 0));
    LightWorld::Aim(sun, Vector3f(0, -1, 0));
    sun.SetColor(ColorRGBAf(1, 1, 1, 1));
    sun.SetIntensity(0.5f);
    sun.GetWritableLightData().m_BounceIntensity = 1.0f;
    gi.Update();
    ASSERT_EQ(gi.GetRegisteredLightCount(), 1u);
    const int lit = gi.GetOutputGeneration();
    Texture2D* irradiance = gi.GetSystemTexture(hash, 0);
    ASSERT_NE(irradiance, nullptr);
    // Reads the image afresh on every call. The same texture pointer is used before and after the
    // light goes off, so the second solve must write into the existing texture.
    auto texel = [&]
    {
        float rgb[3] = {0, 0, 0};
        uint32_t packed;
        memcpy(&packed, irradiance->GetImageData(), 4);
        if (irradiance->GetTextureFormat() == kTexFormatRGB9e5Float)
            Enlighten::DecodeRGB9E5(packed, rgb);
        else
        {
            const uint8_t* b = irradiance->GetImageData();
            rgb[0] = b[0] / 255.0f * b[3] / 255.0f * 5.0f;
        }
        return rgb[0];
    };
    // Lambert with the normal along the light: the bounced colour times the bounce scale (1, no albedo yet).
    const float expected = GetIndirectIntensity(sun.GetLightData()).r * GetGISettings().m_BounceScale;
    EXPECT_NEAR(texel(), expected, expected / 64.0f);

    // Nothing tells the manager about this either. The next Update has to notice that the light is
    // gone, unregister it and solve again, which the higher output generation shows.
    sun.GetGameObject().Deactivate();
    gi.Update();
    EXPECT_EQ(gi.GetRegisteredLightCount(), 0u);
    EXPECT_GT(gi.GetOutputGeneration(), lit);
    // An exact comparison is fine here because zero survives both output encodings without
    // rounding.
    EXPECT_EQ(texel(), 0.0f); // no environment here: dark
}
} // namespace enlighten_lights_tests
