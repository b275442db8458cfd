// The data builder's realtime-GI fixture: its data lies where the runtime looks
// for the scene's, the scene's lightmap settings map it, and through that
// mapping the sun lights the plane's realtime lightmap and the sphere's probes.
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/GIFixture.h"
#include "Tools/DataBuilder/PlayerDataTestFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace gi_fixture_tests
{
using light_tests::LightWorld;

// Adds two things to the player data fixture: light probes built directly from the GI scene's
// probe set, and a reader that takes objects of one type straight out of a built level file,
// without a persistent manager.
class GIFixtureTest : public PlayerDataTest
{
protected:
    void TearDown() override
    {
        // The pointer is null in tests that made no probes. The probes are destroyed before the
        // base fixture tears down.
        if (m_Probes != nullptr)
            DestroySingleObject(m_Probes);
        PlayerDataTest::TearDown();
    }
    // The light probes of the fixture's one set, as the scene's light probes hold them.
    LightProbes* MakeProbes(const GIPrecomputeProbeSet& set)
    {
        LightProbes::LightProbeData data;
        // One set that starts at offset 0 and covers every position. The positions are copied in
        // the set's own order, so probe i means the same point here and in the GI data.
        data.probeSets.push_back(ProbeSetIndex{set.hash, 0, (int32_t)set.positions.size()});
        for (const Vector3f& position : set.positions)
            data.positions.push_back(position);
        m_Probes = Object::Produce<LightProbes>();
        // The coefficient and occlusion arrays are empty: the asset accepts probes with positions
        // alone, and the light is to come from the realtime GI.
        EXPECT_TRUE(m_Probes->SetData(data, dynamic_array<SphericalHarmonicsL2>(kMemTempAlloc),
                                      dynamic_array<ProbeOcclusionRecord>(kMemTempAlloc)));
        // The fixture keeps ownership and destroys the probes in TearDown. It holds a single
        // pointer, so a test should call this once.
        return m_Probes;
    }
    // Calls `read` with every object of type T in the level (produced, read, then destroyed); their count.
    template <class T> int ReadLevelObjects(const std::string& level, const std::function<void(T&)>& read)
    {
        // The read manager has to run for as long as the file is in use, so it is started before
        // the file is opened and cleaned up only after the file is released.
        InitializeAsyncReadManager();
        SerializedFile* file = ORRERY_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
        ResourceImageGroup group;
        // InitializeRead returns 0 on success.
        EXPECT_EQ(0, file->InitializeRead(core::string(level.c_str()), group, 7168, false, 0, 0, -1));
        dynamic_array<int64_t> ids(kMemTempAlloc);
        file->GetAllFileIDs(ids);
        int found = 0;
        for (int64_t id : ids)
        {
            // Objects of other types are skipped by their recorded type, before anything is
            // produced for them.
            if (file->GetTypeIfExists(id) != TypeOf<T>())
                continue;
            T* object = Object::Produce<T>();
            file->ReadObject(id, kCreateObjectDefault, true, nullptr, nullptr, *object);
            // The object is destroyed right after this call, so a callback has to copy what it
            // needs and must not keep the reference.
            read(*object);
            DestroySingleObject(object);
            ++found;
        }
        file->Release();
        CleanupAsyncReadManager();
        return found;
    }
    // The mapping the scene's lightmap settings carry, read back from the level.
    EnlightenSceneMapping ReadSceneMapping(const std::string& level)
    {
        EnlightenSceneMapping mapping;
        // The mapping is copied out while the settings object still exists. With no settings in
        // the level the default mapping is returned and the count check fails.
        const int found = ReadLevelObjects<LightmapSettings>(level, [&](LightmapSettings& settings)
                                                             { mapping = settings.GetEnlightenSceneMapping(); });
        EXPECT_EQ(found, 1) << "lightmap settings in " << level;
        return mapping;
    }
    // True when at least one of the texel's first three bytes is not zero. The caller passes the
    // address of the texel's first byte.
    static bool Lit(const uint8_t* texel) { return texel[0] != 0 || texel[1] != 0 || texel[2] != 0; }
    LightProbes* m_Probes = nullptr;
};

TEST_F(GIFixtureTest, OnlyTheFixtureOptionWritesGIData)
{
    // The plain build has to come first: both builds write to the same folder, so GI data from the
    // fixture build would make the check for an absent folder fail.
    DataBuilderOptions options;
    ASSERT_TRUE(BuildPlayerDataFolder(core::string(DataFolder().c_str()), options));
    const core::string plain = GIFixtureDataFolder(core::string(DataFolder().c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(plain.c_str()));

    options.giFixture = true;
    ASSERT_TRUE(BuildPlayerDataFolder(core::string(DataFolder().c_str()), options));
    // A system's file lies in a subfolder named by the first two digits of its hash, and its own
    // name is the full hash: a hash that begins with 3f would be looked up under 3f/.
    const std::string file = std::string(plain.c_str()) + "/" +
                             std::string(Hash128ToString(kGIFixturePlaneSystem).c_str()).substr(0, 2) + "/" +
                             Hash128ToString(kGIFixturePlaneSystem).c_str() + ".rsc.neo";
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    // Where the player looks: below the Data folder by the scene's level file name.
    EXPECT_EQ(std::string(plain.c_str()), DataFolder() + "/GI/level0");
}

TEST_F(GIFixtureTest, TheSunLightsThePlanesRealtimeLightmapAndTheSpheresProbes)
{
    DataBuilderOptions options;
    options.giFixture = true;
    ASSERT_TRUE(BuildPlayerDataFolder(core::string(DataFolder().c_str()), options));
    const core::string folder = GIFixtureDataFolder(core::string(DataFolder().c_str()), 0);
    // The expected scene is generated afresh and not read from the build. It supplies the probe
    // positions, while the mapping comes from the written level, so the two have to agree on the
    // ids.
    const GIPrecomputeScene scene = MakeGIFixtureScene();
    EnlightenSceneMapping mapping = ReadSceneMapping(DataFolder() + "/level0");
    // CheckInvariants answers with a message that is empty when the mapping holds. It is asserted
    // first, because the checks below index system 0 and probe set 0.
    ASSERT_EQ(mapping.CheckInvariants(), core::string());
    ASSERT_EQ(mapping.m_Systems.size(), 1u);
    // The plane is the system's renderer: the realtime GI renders its albedo from it, black without one.
    EXPECT_EQ(mapping.GetRenderersSize(0), 1);
    ASSERT_EQ(mapping.m_Probesets.size(), 1u);
    EXPECT_EQ(mapping.m_Probesets[0], kGIFixtureProbeSet);
    // The remap tables are built from the loaded lists before the mapping is handed to
    // SyncRuntimeData.
    mapping.BuildRemapTables();

    LightWorld world;
    Light& sun = world.MakeLight(kLightDirectional, Vector3f(0, 5, 0));
    // The direction has a negative y, so the sun shines down on the plane from above.
    LightWorld::Aim(sun, Vector3f(0.5f, -1.0f, 0.3f));
    sun.SetColor(ColorRGBAf(1, 1, 1, 1));
    sun.GetWritableLightData().m_BounceIntensity = 1.0f;
    // The output formats are chosen before the manager exists, and so before it creates any output
    // texture.
    EnlightenRuntimeManager::SetDynamicOutputTextureFormats();
    EnlightenRuntimeManager gi;
    gi.Prepare();
    LightProbes* probes = MakeProbes(scene.probeSets[0]);
    gi.SyncRuntimeData(0, false, folder, mapping, probes);
    // Registration is asserted before the updates, so a probe set that was not found fails here
    // and not later as dark probes.
    ASSERT_EQ(gi.GetRegisteredProbeSetCount(), 1u);
    gi.Update();
    gi.Update();

    Texture2D* lightmap = gi.GetSystemTexture(kGIFixturePlaneSystem, 0);
    ASSERT_NE(lightmap, nullptr);
    EXPECT_EQ(lightmap->GetDataWidth(), kGIFixtureSystemSide);
    // The texel size is worked out from the data size, so the test does not depend on the chosen
    // output format. This holds as long as the image data is exactly side * side texels.
    const int pixelBytes = int(lightmap->GetImageDataSize() / (kGIFixtureSystemSide * kGIFixtureSystemSide));
    const uint8_t* texels = lightmap->GetImageData();
    // The first, the middle and the last texel stand for the whole map: with a side of 4 these
    // would be 0, 8 and 15.
    for (int i : {0, kGIFixtureSystemSide * kGIFixtureSystemSide / 2, kGIFixtureSystemSide * kGIFixtureSystemSide - 1})
        EXPECT_TRUE(Lit(texels + i * pixelBytes)) << "texel " << i;
    // The count is asserted first, since an empty list would let the loop below pass without
    // checking a single probe.
    ASSERT_EQ(gi.GetPendingCoefficients().size(), scene.probeSets[0].positions.size());
    for (size_t i = 0; i < gi.GetPendingCoefficients().size(); ++i)
        EXPECT_GT(gi.GetPendingCoefficients()[i].sh[0], 0.0f) << "probe " << i;
    // The addresses are compared, not the values: the probes refer to the manager's own array
    // instead of holding a copy.
    EXPECT_EQ(probes->GetRealtimeCoefficients(), &gi.GetPendingCoefficients());
}
TEST_F(GIFixtureTest, TheScenesLightProbesHoldTheProbeSetAroundTheSphere)
{
    DataBuilderOptions options;
    options.giFixture = true;
    ASSERT_TRUE(BuildPlayerDataFolder(core::string(DataFolder().c_str()), options));
    const GIPrecomputeScene scene = MakeGIFixtureScene();
    const GIPrecomputeProbeSet& set = scene.probeSets[0];
    // A failed ASSERT inside the callback returns only from the callback, not from the test. This
    // flag is set on its last line, so it shows that every step was reached.
    bool named = false;
    const int found = ReadLevelObjects<LightProbes>(
        DataFolder() + "/level0",
        [&](LightProbes& probes)
        {
            const LightProbes::LightProbeData& data = probes.GetData();
            ASSERT_EQ(data.GetNumProbes(), (int)set.positions.size());
            ASSERT_EQ(data.probeSets.size(), 1u);
            EXPECT_EQ(data.probeSets[0].hash, kGIFixtureProbeSet);
            EXPECT_EQ(data.probeSets[0].offset, 0);
            EXPECT_EQ(data.probeSets[0].size, (int)set.positions.size());
            // The sphere's centre weighs the probes with weights that interpolate, not extrapolate.
            int cell = 0;
            float t = 0.0f;
            Vector4f weights;
            data.GetLightProbeInterpolationWeights(
                Vector3f(kGIFixtureSpherePosition[0], kGIFixtureSpherePosition[1], kGIFixtureSpherePosition[2]), cell,
                weights, t);
            float sum = 0.0f;
            for (int i = 0; i < 4; ++i)
            {
                // Inside a tetrahedron all four weights are at least 0 and sum to 1, while a point
                // outside gives a negative one. The small margin allows for rounding when the
                // point lies on a face.
                EXPECT_GE(weights[i], -1e-5f) << "weight " << i;
                sum += weights[i];
            }
            EXPECT_NEAR(sum, 1.0f, 1e-4f);
            named = true;
        });
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(named);
}
} // namespace gi_fixture_tests
