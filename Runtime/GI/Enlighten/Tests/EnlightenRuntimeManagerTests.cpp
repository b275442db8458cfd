// The realtime-GI runtime manager over the kit stand-in: data paths, loading
// within a budget, registration, the per-frame update until convergence, the
// re-preparation rules and the refused solution space.
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/GI/Enlighten/Tests/GIDataFixture.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/SceneManager/SceneLoadingHooks.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <climits>

namespace enlighten_runtime_manager_tests
{
using namespace gi_data_fixture;

// The GI folder is put in front of the file name and only the last extension is cut, so
// "River.level.scn" keeps "River.level" and two scenes that differ before the final dot get
// separate folders.
TEST(EnlightenRuntimeManager, SceneDataLivesInTheGIFolderBesideTheScene)
{
    const struct
    {
        const char* scene;
        const char* data;
    } table[] = {{"Levels/Lake.scn", "Levels/GI/Lake"},
                 {"Assets/Scenes/River.level.scn", "Assets/Scenes/GI/River.level"}};
    for (const auto& row : table)
    {
        core::string path;
        GetEnlightenDataPathFromScenePath(row.scene, path);
        EXPECT_STREQ(path.c_str(), row.data);
    }
    // The string is filled beforehand so that an untouched argument can be told from a cleared
    // one: for a handle that matches no scene the call must leave its output alone, and callers
    // have to set their own default first.
    core::string unchanged = "kept";
    EnlightenRuntimeManager::GetEnlightenLoadingPathForSceneHandle(-12345, unchanged);
    EXPECT_STREQ(unchanged.c_str(), "kept");
}

TEST(EnlightenRuntimeManager, IsPublishedAtStartUpWithItsPlayerLoopStep)
{
    ASSERT_TRUE(EnlightenRuntimeManager::IsAvailable());
    // The cast converts to the interface base, so both sides compare as IEnlighten pointers to the
    // same object.
    EXPECT_EQ(static_cast<IEnlighten*>(EnlightenRuntimeManager::Get()), GetIEnlighten());
    EXPECT_NE(gPlayerLoopCallbacks.PostLateUpdate.EnlightenRuntimeUpdate, nullptr);
}

// Fixture with two systems written to an in-memory archive, plus a mapping and a wanted list that
// name them by the same hashes. The manager is made on first use, so a test can still change the
// data, the mapping or the list before anything is loaded.
class RuntimeManagerTest : public ::testing::Test
{
protected:
    // Follows the scene-to-data rule checked above: Levels/Lake.scn has its data in
    // Levels/GI/Lake, here below the archive's mount point.
    const core::string kFolder = "archive:/Levels/GI/Lake";

    void SetUp() override
    {
        // The file system may already be running for the whole test process. m_Started records
        // whether this fixture started it, and TearDown shuts it down only in that case.
        if (GetFileSystem() == nullptr)
            m_Started = FileSystem::Start();
        ASSERT_TRUE(GetFileSystem()->MountHandler(&m_Archive));
        // The CPU usage and the format flag are process-wide and some tests change them, so both
        // are kept here and put back in TearDown.
        m_SavedUsage = GetRealtimeGICPUUsage();
        m_SavedRGB9e5 = GetGraphicsCaps().m_SupportsTextureFormat[kTexFormatRGB9e5Float];
        // Two systems of one 8 × 8 atlas.
        for (int i = 0; i < 2; ++i)
        {
            m_Hashes[i] = Hash128(0x51 + i, 0x1000 + i);
            WriteSystem(kFolder.c_str(), m_Hashes[i]);
            EnlightenSystemInformation info;
            info.atlasIndex = 0;
            info.atlasOffsetX = 4 * i;
            info.inputSystemHash = m_Hashes[i]; // the core's GUID
            // One hash serves as input and radiosity hash, which lets the tests ask for a system,
            // its data and its texture with the same key.
            info.radiositySystemHash = m_Hashes[i];
            m_Mapping.m_Systems.push_back(info);
            m_Wanted.push_back(m_Hashes[i]);
        }
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 8;
        atlas.atlasHash = Hash128(3, 3);
        m_Mapping.m_SystemAtlases.push_back(atlas);
        // Comes after both lists are filled, because the tables are built from their contents.
        m_Mapping.BuildRemapTables();
    }
    void TearDown() override
    {
        // The manager goes first, while the archive is still mounted and the settings it was
        // prepared with are still in force.
        m_Manager.reset();
        GetRealtimeGICPUUsage() = m_SavedUsage;
        GetGraphicsCaps().m_SupportsTextureFormat[kTexFormatRGB9e5Float] = m_SavedRGB9e5;
        // Restoring the flag is not enough: the output format is chosen from the capabilities in
        // this call, so it has to follow the assignment.
        EnlightenRuntimeManager::SetDynamicOutputTextureFormats();
        GetFileSystem()->UnmountHandler(&m_Archive);
        if (m_Started)
            FileSystem::Shutdown();
    }
    // Creates the manager once and returns the same one afterwards. The input renderers are set
    // right at creation, so no update can run with ones that need a graphics device.
    EnlightenRuntimeManager& Manager()
    {
        if (!m_Manager)
        {
            m_Manager.reset(new EnlightenRuntimeManager());
            m_Manager->SetInputRenderers(&RenderWhiteAlbedo, &RenderNoEmission); // no device here
        }
        return *m_Manager;
    }
    // Takes the wanted systems through the separate steps: read the files, prepare the kit, take
    // over the pending data, then register. Registration only queues commands for the kit, so a
    // test that asks HasSystem() must flush them or run an update first.
    void LoadAndRegister()
    {
        EnlightenRuntimeManager& gi = Manager();
        // INT_MAX lifts the budget, so one call reads every wanted system. A failed assertion
        // returns from this helper only, not from the test that called it.
        ASSERT_GT(gi.LoadSystemsData(kFolder, m_Wanted, INT_MAX), 0);
        gi.Prepare();
        gi.GetRadiosityDataManager().AppendPending();
        gi.RepairSystemState(m_Wanted, true, m_Mapping);
    }

    MemoryFileSystem m_Archive{"archive:/"};
    bool m_Started = false;
    int m_SavedUsage = 0;
    bool m_SavedRGB9e5 = false;
    Hash128 m_Hashes[2];
    EnlightenSceneMapping m_Mapping;
    SortedHashArray<Hash128> m_Wanted;
    std::unique_ptr<EnlightenRuntimeManager> m_Manager;
};

// Follows both systems from registration to convergence. The checks depend on the exact number of
// updates, so an extra Update() or flush in between changes what they see.
TEST_F(RuntimeManagerTest, RegisteredSystemsSolveUploadAndConverge)
{
    LogCapture log;
    EXPECT_TRUE(Manager().IsConverged()); // nothing registered
    LoadAndRegister();
    EnlightenRuntimeManager& gi = Manager();
    EXPECT_EQ(gi.GetRegisteredSystemCount(), 2u);
    EXPECT_FALSE(gi.HasSystem(m_Hashes[0])); // queued: the kit has it once the commands ran
    gi.GetUpdateManager()->FlushCommands();
    EXPECT_TRUE(gi.HasSystem(m_Hashes[0]));
    EXPECT_FALSE(gi.IsConverged());
    EXPECT_EQ(gi.GetWorkerProperties().m_Mode, 2);
    EXPECT_FLOAT_EQ(gi.GetWorkerProperties().m_Fifth, 0.2f);

    // Both hashes are taken before the first update. Solving changes the irradiance, so its hash
    // must move, while charting is not touched by an update and must keep its hash.
    const Hash128 irradianceBefore = gi.GetRuntimeTextureHash(m_Hashes[0], 3);
    const Hash128 chartingBefore = gi.GetRuntimeTextureHash(m_Hashes[0], 0);
    gi.Update();
    EXPECT_EQ(gi.GetOutputGeneration(), 1);
    EXPECT_NE(gi.GetRuntimeTextureHash(m_Hashes[0], 3), irradianceBefore);
    EXPECT_EQ(gi.GetRuntimeTextureHash(m_Hashes[0], 0), chartingBefore);
    // Both systems have atlas index 0, so asking for either must give the same texture object. A
    // hash that was never registered gives null.
    Texture2D* irradiance = gi.GetSystemTexture(m_Hashes[1], 0);
    ASSERT_NE(irradiance, nullptr);
    EXPECT_EQ(irradiance, gi.GetSystemTexture(m_Hashes[0], 0)); // one atlas
    EXPECT_EQ(gi.GetSystemTexture(Hash128(77, 77), 0), nullptr);
    EXPECT_FALSE(gi.IsConverged()); // inputs not yet static
    // The first update solved and uploaded; these two let the inputs settle. The update count
    // therefore reaches 3 while the output generation stays at 1, since it advances with uploads
    // and not with updates.
    gi.Update();
    gi.Update();
    EXPECT_TRUE(gi.IsConverged());
    EXPECT_EQ(gi.GetOutputGeneration(), 1); // unchanged updates upload nothing
    EXPECT_EQ(gi.GetUpdateCount(), 3u);
    EXPECT_EQ(log.CountContaining("Error"), 0u);

    // Unregistering with purge removes the data as well.
    gi.RemoveRuntimeSystemAndProbeState(true);
    EXPECT_EQ(gi.GetRegisteredSystemCount(), 0u);
    EXPECT_EQ(gi.GetRadiosityDataManager().GetSystemData(m_Hashes[0]), nullptr);
}

// With nothing to read, the budget alone decides: 0 returns false and keeps the loading state, 5
// returns true and ends it.
TEST_F(RuntimeManagerTest, LoadingWaitsAndABudgetOfExactlyZeroIsNotDone)
{
    EnlightenRuntimeManager& gi = Manager();
    gi.BeginLoading();
    EXPECT_TRUE(gi.IsLoading());
    EXPECT_FALSE(gi.LoadDataTimeSliced(0, -1, nullptr, 0));
    EXPECT_TRUE(gi.IsLoading());
    EXPECT_TRUE(gi.LoadDataTimeSliced(5, -1, nullptr, 0));
    EXPECT_FALSE(gi.IsLoading());

    LoadAndRegister();
    // Loading starts again with systems registered and not yet converged, so there is work that
    // Update() has to hold back.
    gi.BeginLoading();
    gi.Update();
    EXPECT_EQ(gi.GetUpdateCount(), 0u); // paused after the convergence check
}

// One bad system must not cost the others their light. The load still returns a positive result,
// the broken hash ends up without data, and the repair registers the two good systems out of three
// wanted.
TEST_F(RuntimeManagerTest, DamagedDataIsReportedAndTheOtherSystemsLight)
{
    const Hash128 broken(0x99, 0x99);
    WriteSystem(kFolder.c_str(), broken, 4, 2, 30);
    m_Wanted.push_back(broken);
    LogCapture log;
    EnlightenRuntimeManager& gi = Manager();
    EXPECT_GT(gi.LoadSystemsData(kFolder, m_Wanted, INT_MAX), 0);
    // The relative path begins with a folder taken from the start of the hash, "99" for 0x99.
    EXPECT_TRUE(log.Contains("Failed reading from: '99/"));
    EXPECT_TRUE(log.Contains(
        ("Failed loading Enlighten system data for hash: 0x" + std::string(Hash128ToString(broken).c_str())).c_str()));
    EXPECT_EQ(gi.GetRadiosityDataManager().GetSystemData(broken), nullptr);
    gi.Prepare();
    gi.RepairSystemState(m_Wanted, true, m_Mapping);
    EXPECT_EQ(gi.GetRegisteredSystemCount(), 2u);
    EXPECT_TRUE(log.Contains("RadiosityData is missing."));
    gi.Update();
    EXPECT_NE(gi.GetSystemTexture(m_Hashes[0], 0), nullptr);
}

// Adding to the kit and getting a solution space are separate steps. When the second fails the
// first has to be undone, or the GUID would stay in the kit and block the next attempt.
TEST_F(RuntimeManagerTest, ASystemRefusedItsSolutionSpaceLeavesTheKit)
{
    const Hash128 empty(0x77, 0x77);
    WriteSystem(kFolder.c_str(), empty, 0, 0, ~size_t(0), 0); // a core of no texels
    SortedHashArray<Hash128> wanted;
    wanted.push_back(empty);
    EnlightenRuntimeManager& gi = Manager();
    ASSERT_GT(gi.LoadSystemsData(kFolder, wanted, INT_MAX), 0);
    gi.Prepare();
    // Capturing starts after the load, so the counts below cover the repairs alone: one message
    // for each attempt, 1 and then 2.
    LogCapture log;
    gi.RepairSystemState(wanted, false, m_Mapping);
    EXPECT_EQ(log.CountContaining("Failed to allocate system solution space."), 1u);
    // Kit commands are queued, so they must run before the kit can be asked whether the system is
    // gone.
    gi.GetUpdateManager()->FlushCommands();
    EXPECT_FALSE(gi.GetUpdateManager()->HasSystem(Geo::GeoGuid{0x77, 0x77}));
    // The next repair tries again from a clean kit: no duplicate GUID.
    gi.RepairSystemState(wanted, false, m_Mapping);
    EXPECT_EQ(log.CountContaining("Failed to allocate system solution space."), 2u);
    // A leftover entry would make the second add fail with this message; a count of zero shows the
    // GUID was free again.
    EXPECT_EQ(log.CountContaining("Failed to add system to manager."), 0u);
}

// Update() notices both changes by itself: a new CPU share and a new irradiance format each lead
// to a fresh preparation, after which the two systems are registered again.
TEST_F(RuntimeManagerTest, ChangedWorkerShareOrIrradianceFormatPreparesAgain)
{
    LoadAndRegister();
    EnlightenRuntimeManager& gi = Manager();
    gi.Update();
    // Kept for its address only. The update after the change puts another object in its place, so
    // nothing may be read through this pointer from then on.
    HLRTManager* first = gi.GetUpdateManager();
    GetRealtimeGICPUUsage() = 100;
    LogCapture log;
    gi.Update();
    EXPECT_NE(gi.GetUpdateManager(), first);
    // The expected count comes from the same function and the real processor count, so the test
    // holds on machines with any number of cores.
    EXPECT_EQ(gi.GetWorkerCount(), ComputeThreadCount((unsigned)systeminfo::GetProcessorCount(), 100));
    EXPECT_TRUE(log.Contains("worker threads for Enlighten."));
    EXPECT_EQ(gi.GetRegisteredSystemCount(), 2u); // the same systems again

    // Without RGB9e5Float the irradiance is RGBM: output code 6.
    GetGraphicsCaps().m_SupportsTextureFormat[kTexFormatRGB9e5Float] = false;
    EnlightenRuntimeManager::SetDynamicOutputTextureFormats();
    EXPECT_FALSE(EnlightenRuntimeManager::IsUsingRGB9e5Irradiance());
    gi.Update();
    EXPECT_EQ(gi.GetUpdateManager()->GetProperties().m_OutputFormatCode, 6);
    EXPECT_EQ(gi.GetRegisteredSystemCount(), 2u);
    // Re-registered against the active lightmap settings' mapping (none here): no atlas.
    EXPECT_EQ(gi.GetSystemTexture(m_Hashes[0], 0), nullptr);
}
} // namespace enlighten_runtime_manager_tests

namespace enlighten_runtime_manager_tests
{
// An additive sync is limited to the range of the scene it names and leaves other scenes' systems
// in place; a non-additive one makes the registered set match the mapping.
TEST_F(RuntimeManagerTest, AnAdditiveSyncAddsOnlyItsScenesSystemsAndRemovesNone)
{
    // System 0 came with scene 7, system 1 with scene 9.
    m_Mapping.m_SceneRanges.push_back(SceneRange{7, 0, 1, 0, 0});
    // The first three values are the scene, its first system and the number of systems, so {9, 1,
    // 1} covers m_Systems[1] alone.
    m_Mapping.m_SceneRanges.push_back(SceneRange{9, 1, 1, 0, 0});
    EnlightenRuntimeManager& gi = Manager();
    // SyncRuntimeData loads, prepares and registers by itself, which is why LoadAndRegister() is
    // not called before it.
    gi.SyncRuntimeData(9, true, kFolder, m_Mapping, nullptr);
    gi.GetUpdateManager()->FlushCommands(); // the kit adds what was queued
    EXPECT_EQ(gi.GetRegisteredSystemCount(), 1u);
    EXPECT_TRUE(gi.HasSystem(m_Hashes[1]));
    EXPECT_EQ(gi.GetRadiosityDataManager().GetSystemData(m_Hashes[0]), nullptr); // not even loaded

    gi.SyncRuntimeData(7, true, kFolder, m_Mapping, nullptr);
    gi.GetUpdateManager()->FlushCommands();
    EXPECT_TRUE(gi.HasSystem(m_Hashes[0]));
    EXPECT_TRUE(gi.HasSystem(m_Hashes[1]));                    // kept
    gi.SyncRuntimeData(12, true, kFolder, m_Mapping, nullptr); // a scene without a range adds nothing
    EXPECT_EQ(gi.GetRegisteredSystemCount(), 2u);

    // A non-additive sync of a mapping that lost system 1 removes it with its data.
    m_Mapping.m_Systems.pop_back();
    // Scene 7 is named, yet system 1 of scene 9 goes too: without the additive flag, a system
    // absent from the mapping loses its registration and its data.
    gi.SyncRuntimeData(7, false, kFolder, m_Mapping, nullptr);
    gi.GetUpdateManager()->FlushCommands();
    EXPECT_EQ(gi.GetRegisteredSystemCount(), 1u);
    EXPECT_FALSE(gi.HasSystem(m_Hashes[1]));
    EXPECT_EQ(gi.GetRadiosityDataManager().GetSystemData(m_Hashes[1]), nullptr);
}
} // namespace enlighten_runtime_manager_tests

namespace enlighten_runtime_manager_tests
{
// Works on the manager published for the whole process, not on one of its own, so the loading
// state begun here has to be ended before the test returns.
TEST(EnlightenRuntimeManager, SceneLoadingReachesItThroughTheLightingHooks)
{
    ASSERT_TRUE(EnlightenRuntimeManager::IsAvailable());
    EnlightenRuntimeManager& gi = *EnlightenRuntimeManager::Get();
    ISceneLightingHooks& hooks = GetSceneLightingHooks();
    EXPECT_TRUE(hooks.HasRealtimeGI());
    hooks.BeginLoading();
    EXPECT_TRUE(gi.IsLoading());
    LightmapSettings* settings = Object::Produce<LightmapSettings>(); // an empty mapping: nothing to read
    EXPECT_FALSE(hooks.LoadDataTimeSliced(0, -1, *settings, 0));      // no time left
    EXPECT_TRUE(gi.IsLoading());
    EXPECT_TRUE(hooks.LoadDataTimeSliced(100, -1, *settings, 0));
    EXPECT_FALSE(gi.IsLoading());
    DestroySingleObject(settings);
}
} // namespace enlighten_runtime_manager_tests

namespace enlighten_runtime_manager_tests
{
// The decode range must match how the irradiance is encoded: 1 for RGB9e5Float, whose values are
// stored as they are, and 5 for RGBM, which scales them into its range.
TEST(EnlightenRuntimeManager, RealtimeLightmapDecodeFollowsTheIrradianceFormat)
{
    ASSERT_TRUE(EnlightenRuntimeManager::IsAvailable());
    // A reference into the capabilities, so assigning to it switches the format support itself;
    // the value to restore is copied separately.
    bool& supported = GetGraphicsCaps().m_SupportsTextureFormat[kTexFormatRGB9e5Float];
    const bool saved = supported;
    LightmapSettings* settings = Object::Produce<LightmapSettings>();
    const struct
    {
        bool rgb9e5;
        float range;
    } table[] = {{true, 1.0f}, {false, 5.0f}};
    for (const auto& row : table)
    {
        supported = row.rgb9e5;
        // Needed after each change of the flag. The same settings object then reports the new
        // range, so it takes the value from the current format and not from the time it was
        // created.
        EnlightenRuntimeManager::SetDynamicOutputTextureFormats();
        EXPECT_EQ(settings->GetRealtimeLightmapDecodeValues().x, row.range) << row.rgb9e5;
    }
    supported = saved;
    EnlightenRuntimeManager::SetDynamicOutputTextureFormats();
    DestroySingleObject(settings);
}
} // namespace enlighten_runtime_manager_tests
