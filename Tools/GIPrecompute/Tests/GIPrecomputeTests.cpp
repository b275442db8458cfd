// The GI precompute: what it writes loads whole through the runtime's loaders,
// its plane faces up and is lit by the runtime, and its arguments are checked.
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/GI/Enlighten/EnlightenLights.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/RadiosityDataFiles.h"
#include "Runtime/GI/Enlighten/RadiosityDataManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Tools/GIPrecompute/GIPrecompute.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace gi_precompute_tests
{
// Gives each test its own folder below the system's temporary directory and a running file system.
class GIPrecomputeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts the file system only if none is running, and remembers that, so TearDown leaves
        // alone one that was already up.
        if (GetFileSystem() == nullptr)
            m_Started = FileSystem::Start();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is part of the path, which keeps the tests of this fixture out of each
        // other's files.
        m_Folder =
            (std::filesystem::temp_directory_path() / (std::string("orrery-gi-") + info->name()) / "GI").string();
        // Clears leftovers of an earlier run that ended before TearDown, so that old files cannot
        // satisfy a check.
        std::filesystem::remove_all(m_Folder);
    }
    void TearDown() override
    {
        // m_Folder ends in "GI", so removing its parent also takes away the directory named after
        // the test.
        std::filesystem::remove_all(std::filesystem::path(m_Folder).parent_path());
        if (m_Started)
            FileSystem::Shutdown();
    }
    std::string m_Folder;
    bool m_Started = false;
};

// Round trip: writes a 4x2 plane and three probes, loads them through RadiosityDataManager and
// compares the values with numbers worked out by hand.
TEST_F(GIPrecomputeTest, WhatItWritesLoadsWholeWithThePlaneAndTheProbes)
{
    // The low byte of the plane's first word is 0x3f, which comes first in memory order, so its
    // files are expected in the subfolder "3f".
    const Hash128 plane(0x113f, 0x22), probes(0x7a, 0x33);
    GIPrecomputeScene scene;
    scene.systems.push_back(MakePlaneSystem(plane, 4, 2, Vector3f(-5, 0, -5), Vector3f(0, 0, 10), Vector3f(10, 0, 0),
                                            ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f)));
    scene.probeSets.push_back({probes, {Vector3f(0, 1, 0), Vector3f(2, 1, 0), Vector3f(4, 1, 0)}});
    std::string error;
    // The loads below depend on these files, so a failed write ends the test here with the
    // writer's message.
    ASSERT_TRUE(WriteGIData(m_Folder, scene, &error)) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(m_Folder) / "3f" /
                                                 (std::string(Hash128ToString(plane).c_str()) + ".rsc.neo")));

    const core::string folder = m_Folder.c_str();
    RadiosityDataManager data;
    // Each kind is added by its own call; the && chain stops at the first that does not load.
    ASSERT_TRUE(data.AddInputWorkspace(folder, plane) && data.AddVisibilityData(folder, plane) &&
                data.AddRadiosityData(folder, plane) && data.AddAlbedoData(folder, plane));
    ASSERT_TRUE(data.AddProbeSetData(folder, probes));
    const SystemCoreData* system = data.GetSystemData(plane);
    ASSERT_NE(system, nullptr);
    const Enlighten::RadSystemCore& core = *system->radiosityCore;
    // The GUID must carry the two hash words in the same order as WriteSystem put them in.
    EXPECT_EQ(core.guid.A, plane.u64[0]);
    EXPECT_EQ(core.guid.B, plane.u64[1]);
    ASSERT_EQ(core.width, 4);
    ASSERT_EQ(core.height, 2);
    // Texel (x, y) samples the centre of its cell: x along u (+z), y along v (+x).
    const Enlighten::SamplePoint& last = core.texels[1 * 4 + 3];
    // Row 1 of 2 has its centre at 1.5 / 2 = 0.75 along +x, which gives 2.5.
    EXPECT_FLOAT_EQ(last.position[0], -5.0f + 10.0f * 0.75f);
    // Column 3 of 4 has its centre at 3.5 / 4 = 0.875 along +z, which gives 3.75.
    EXPECT_FLOAT_EQ(last.position[2], -5.0f + 10.0f * 0.875f);
    EXPECT_FLOAT_EQ(last.normal[1], 1.0f);
    // Twice the 4x2 output on each side; the last texel (7, 3) is checked to show that the mask is
    // filled to its end.
    EXPECT_EQ(system->chartMask->width, 8);
    EXPECT_EQ(system->chartMask->height, 4);
    EXPECT_EQ(system->chartMask->Get(7, 3), 1);
    const uint8_t* albedo = system->albedoTexture->GetTexels();
    // The bytes follow from rounding to nearest: 0.5 * 255 = 127.5 gives 128, 0.25 * 255 = 63.75
    // gives 64, and 1.0 gives 255.
    EXPECT_EQ(albedo[0], 128);
    EXPECT_EQ(albedo[1], 64);
    EXPECT_EQ(albedo[2], 255);

    const ProbeSetData* set = data.GetProbeSetData(probes);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->positions->positions.size(), 3u);
    // The last probe is compared because it would be wrong if the stride of four floats per probe
    // did not match between writer and loader.
    EXPECT_EQ(set->positions->positions[2].x, 4.0f);
    EXPECT_EQ(set->positions->positions[2].w, 1.0f);
}

// Follows the whole path from arguments to a lit texture: parse, write, map, load, update, then
// compare one texel with the cosine law.
TEST_F(GIPrecomputeTest, ThePlaneFacesUpAndTheRuntimeLightsItByTheCosine)
{
    light_tests::LightWorld world;
    EnlightenRuntimeManager::SetDynamicOutputTextureFormats();
    const Hash128 hash(0x91, 0x92);
    // The folder goes last, as the parser requires, and the albedo precedes the plane it applies
    // to.
    std::vector<std::string> args = {"--albedo", "1,1,1", "--plane", Hash128ToString(hash).c_str(), "4x2", m_Folder};
    GIPrecomputeScene scene;
    std::string folder, error;
    ASSERT_TRUE(ParseGIPrecomputeArguments(args, folder, scene, &error)) << error;
    ASSERT_TRUE(WriteGIData(folder, scene, &error)) << error;
    EnlightenSceneMapping mapping;
    AddToSceneMapping(scene, mapping);
    // An empty string means that the mapping built from the scene breaks none of its invariants.
    EXPECT_EQ(mapping.CheckInvariants(), core::string());

    EnlightenRuntimeManager gi;
    SortedHashArray<Hash128> wanted;
    wanted.push_back(hash);
    ASSERT_GT(gi.LoadSystemsData(folder.c_str(), wanted, INT_MAX), 0);
    gi.Prepare();
    // Comes after loading and Prepare, and takes the mapping that names the same hash as the
    // loaded system.
    gi.RepairSystemState(wanted, false, mapping);

    Light& sun = world.MakeLight(kLightDirectional, Vector3f(0, 5, 0));
    light_tests::LightWorld::Aim(sun, Vector3f(1, -1, 0)); // 45° from the plane's normal
    sun.SetColor(ColorRGBAf(1, 1, 1, 1));
    sun.SetIntensity(0.5f);
    sun.GetWritableLightData().m_BounceIntensity = 1.0f;
    // The light is fully set up before this call, and the texture is fetched after it.
    gi.Update();
    Texture2D* irradiance = gi.GetSystemTexture(hash, 0);
    ASSERT_NE(irradiance, nullptr);
    float rgb[3] = {0, 0, 0};
    const uint8_t* bytes = irradiance->GetImageData();
    // The output may come in either format, so both are decoded. Only the first texel's red
    // channel is compared, which is why the second branch fills rgb[0] alone.
    if (irradiance->GetTextureFormat() == kTexFormatRGB9e5Float)
    {
        uint32_t packed;
        // Copying the four bytes avoids reading a uint32_t through a byte pointer that may not be
        // aligned for it.
        std::memcpy(&packed, bytes, 4);
        Enlighten::DecodeRGB9E5(packed, rgb);
    }
    else // RGBM with range 5
        rgb[0] = bytes[0] / 255.0f * bytes[3] / 255.0f * 5.0f;
    // The light direction (1, -1, 0) normalised, reversed and dotted with the normal (0, 1, 0)
    // gives 1 / √2, hence sqrt(0.5).
    const float expected = GetIndirectIntensity(sun.GetLightData()).r * GetGISettings().m_BounceScale * std::sqrt(0.5f);
    // The tolerance is relative, 1/64 of the expected value, to leave room for the texture's
    // limited precision.
    EXPECT_NEAR(rgb[0], expected, expected / 64.0f);
}

// Runs a table of command lines through the parser and checks the result, the error text and what
// ended up in the scene.
TEST(GIPrecomputeArguments, WhatIsRefused)
{
    const std::string h = "000102030405060708090a0b0c0d0e0f";
    // The two counts are checked for refused lines too: the parser keeps what it added before the
    // failure, so the line with the bad probe "1,2" still expects one system. In the first line
    // two probes share a hash and form one set.
    struct Case
    {
        std::vector<std::string> args;
        bool ok;
        size_t systems, probeSets;
    } cases[] = {
        {{"--plane", h, "8x8", "--probe", h, "0,1,0", "--probe", h, "1,1,0", "out/GI"}, true, 1, 1},
        {{"out/GI"}, true, 0, 0},
        {{}, false, 0, 0},
        {{"--plane", h, "8x8"}, false, 0, 0},                        // no folder
        {{"--plane", h.substr(1), "8x8", "out"}, false, 0, 0},       // 31 digits
        {{"--plane", "g" + h.substr(1), "8x8", "out"}, false, 0, 0}, // not hex
        {{"--plane", h, "0x8", "out"}, false, 0, 0},
        {{"--plane", h, "8x8x", "out"}, false, 0, 0},
        {{"--plane", h, "8x8", "--probe", h, "1,2", "out"}, false, 1, 0},
        {{"--albedo", "1,1", "out"}, false, 0, 0},
        {{"--sky", "out"}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The scene must be new for each case, because the parser appends to it.
        GIPrecomputeScene scene;
        std::string folder, error;
        const bool ok = ParseGIPrecomputeArguments(c.args, folder, scene, &error);
        EXPECT_EQ(ok, c.ok) << ::testing::PrintToString(c.args) << " " << error;
        // Error text must be present exactly when the line is refused.
        EXPECT_EQ(ok, error.empty()) << ::testing::PrintToString(c.args);
        EXPECT_EQ(scene.systems.size(), c.systems) << ::testing::PrintToString(c.args);
        EXPECT_EQ(scene.probeSets.size(), c.probeSets) << ::testing::PrintToString(c.args);
    }
    Hash128 parsed;
    ASSERT_TRUE(ParseHash128(h, parsed));
    // Parsing and printing must be inverses; comparing with h works because its digits are lower
    // case, as the printed ones are.
    EXPECT_EQ(Hash128ToString(parsed), core::string(h.c_str()));
}

TEST_F(GIPrecomputeTest, ASystemWithoutItsTexelsIsRefused)
{
    GIPrecomputeScene scene;
    scene.systems.push_back(
        MakePlaneSystem(Hash128(1, 2), 2, 2, Vector3f(), Vector3f(1, 0, 0), Vector3f(0, 0, 1), ColorRGBAf(1, 1, 1, 1)));
    // A 2x2 plane has four texels; dropping one leaves three, which no longer matches width times
    // height.
    scene.systems.back().texels.pop_back();
    std::string error;
    EXPECT_FALSE(WriteGIData(m_Folder, scene, &error));
    // The message has to name the system by its hash, so that a user can tell which one was
    // refused.
    EXPECT_NE(error.find(Hash128ToString(Hash128(1, 2)).c_str()), std::string::npos);
}
} // namespace gi_precompute_tests
