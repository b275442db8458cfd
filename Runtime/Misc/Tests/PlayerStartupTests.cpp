// Runs the built player on Data folders made by the data builder: a clean run of
// three frames, and the start-up failures that must end with status 1 and a reason.
#include <gtest/gtest.h>

#include "Runtime/Testing/ProcessTestSupport.h"

#include "Runtime/File/FileUtilities.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/CloudWebServices/CloudWebServicesManager.h"
#include "Runtime/OrreryConnect/OrreryConnectSettings.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/PlayerDataTestFixture.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

ORRERY_DECLARE_BUILD_PATH(ORRERY_PLAYER_EXECUTABLE);

namespace player_startup_tests
{
typedef testing_support::ProcessRun PlayerRun;

class PlayerStartupTest : public PlayerDataTest
{
protected:
    void Build(const DataBuilderOptions& options)
    {
        ASSERT_TRUE(BuildPlayerDataFolder(core::string(DataFolder().c_str()), options));
    }

    PlayerRun Run(const std::string& arguments) const
    {
        const std::string command = std::string("'") + ORRERY_PLAYER_EXECUTABLE + "' -applicationDir '" + m_AppFolder +
                                    "' " + arguments + " 2>&1";
        return testing_support::RunCapturingOutput(command);
    }
};

using testing_support::AppearsInOrder;

TEST_F(PlayerStartupTest, RunsThreeFramesOnBuiltDataAndExitsCleanly)
{
    Build(DataBuilderOptions());
    const PlayerRun run = Run("--frames 3");
    EXPECT_EQ(0, run.exitStatus) << run.output;
    EXPECT_TRUE(AppearsInOrder(
        run.output, {"Initialize engine version: ", "Orrery player: first scene loaded (5 game objects)",
                     "Orrery player: 3 frames run, time manager frame count 3", "Orrery player: shut down"}));
}

TEST_F(PlayerStartupTest, FrameCountFromBootConfig)
{
    Build(DataBuilderOptions());
    FILE* config = fopen((DataFolder() + "/boot.config").c_str(), "w");
    ASSERT_NE(config, nullptr);
    fputs("frames=2\n", config);
    fclose(config);
    const PlayerRun run = Run("");
    EXPECT_EQ(0, run.exitStatus) << run.output;
    EXPECT_TRUE(AppearsInOrder(run.output, {"Orrery player: 2 frames run"}));
}

struct StartupFailureCase
{
    const char* name;
    bool emptySceneList;
    const char* buildSettingsVersion;
    bool writeGlobalManagers;
    const char* arguments;
    const char* expectedReason;
    const char* expectedExitLine;
};

const StartupFailureCase kStartupFailures[] = {
    {"EmptySceneList", true, "", true, "--frames 3", "the build settings list no scene",
     "   the first scene could not be loaded"},
    {"OldBuildSettingsVersion", false, "4.7.0f1", true, "--frames 3",
     "PlayerInitEngineNoGraphics settings: Incompatible build settings.", "   engine intialization failed"},
    {"NoGlobalManagers", false, "", false, "--frames 3", "No GlobalGameManagers file was found at ",
     "   engine intialization failed"},
    {"MalformedFrameCount", false, "", true, "--frames x", "", "   --frames needs a count of 0 or more"},
};

void PrintTo(const StartupFailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

class PlayerStartupFailureTest : public PlayerStartupTest, public testing::WithParamInterface<StartupFailureCase>
{
};

TEST_P(PlayerStartupFailureTest, ExitsWithStatusOneAndTheReason)
{
    const StartupFailureCase& failure = GetParam();
    DataBuilderOptions options;
    if (failure.emptySceneList)
        options.scenes.clear();
    options.buildSettingsVersion = failure.buildSettingsVersion;
    options.writeGlobalManagers = failure.writeGlobalManagers;
    Build(options);
    const PlayerRun run = Run(failure.arguments);
    EXPECT_EQ(1, run.exitStatus) << run.output;
    EXPECT_TRUE(AppearsInOrder(run.output, {failure.expectedReason, failure.expectedExitLine}));
    EXPECT_EQ(std::string::npos, run.output.find("first scene loaded")) << run.output;
}

TEST_F(PlayerStartupTest, MissingGlobalManagersNamesTheDataFolder)
{
    DataBuilderOptions options;
    options.writeGlobalManagers = false;
    Build(options);
    const PlayerRun run = Run("--frames 1");
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_NE(std::string::npos,
              run.output.find("No GlobalGameManagers file was found at " + DataFolder() + ", quitting player!"))
        << run.output;
}

// The global managers hold the multiplayer managers and the connect settings in
// their slots, with their defaults: a send rate of 15, no debug output; analytics
// off and no test mode, so the shipped data collects nothing.
TEST_F(PlayerStartupTest, GlobalManagersHoldTheServiceManagersWithTheirDefaults)
{
    Build(DataBuilderOptions());
    InitializeAsyncReadManager();
    SerializedFile* file = ORRERY_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
    ResourceImageGroup group;
    ASSERT_EQ(0, file->InitializeRead(core::string((DataFolder() + "/globalgamemanagers").c_str()), group, 7168, false,
                                      0, 0, -1));
    EXPECT_EQ(TypeOf<NetworkManager>(), file->GetTypeIfExists(ManagerContext::kNetworkManager + 1));
    EXPECT_EQ(TypeOf<MasterServerInterface>(), file->GetTypeIfExists(ManagerContext::kMasterServerInterface + 1));
    NetworkManager* network = Object::Produce<NetworkManager>();
    file->ReadObject(ManagerContext::kNetworkManager + 1, kCreateObjectDefault, true, nullptr, nullptr, *network);
    EXPECT_EQ(15.0f, network->GetSendRate());
    EXPECT_EQ(0, network->GetDebugLevel());
    DestroySingleObject(network);
    ASSERT_EQ(TypeOf<OrreryConnectSettings>(), file->GetTypeIfExists(ManagerContext::kOrreryConnectSettings + 1));
    OrreryConnectSettings* connect = Object::Produce<OrreryConnectSettings>();
    connect->m_Enabled = connect->m_TestMode = true; // the record must set them back
    file->ReadObject(ManagerContext::kOrreryConnectSettings + 1, kCreateObjectDefault, true, nullptr, nullptr,
                     *connect);
    EXPECT_FALSE(connect->m_Enabled);
    EXPECT_FALSE(connect->m_TestMode);
    EXPECT_TRUE(connect->m_TestConfigUrl.empty());
    DestroySingleObject(connect);
    EXPECT_EQ(TypeOf<CloudWebServicesManager>(), file->GetTypeIfExists(ManagerContext::kCloudWebServicesManager + 1));
    file->Release();
    CleanupAsyncReadManager(); // its cached files close while the fixture's file system lives
}

// Both built-in resource files are found where the player keeps them.
TEST(PlayerStartupPathRemaps, BuiltinResourcesPointIntoTheApplication)
{
    const bool started = GetPersistentManager() == nullptr;
    if (started)
        InitPathNamePersistentManager();
    PersistentManager& manager = *GetPersistentManager();
    AddPathRemapsForBuiltinResources(core::string("/Apps/Game.app"));
    EXPECT_EQ(core::string("/Apps/Game.app/Data/orrery default resources"),
              manager.RemapToAbsolutePath(core::string("library/orrery default resources")));
    EXPECT_EQ(core::string("Resources/orrery_builtin_extra"),
              manager.RemapToAbsolutePath(core::string("resources/orrery_builtin_extra")));
    manager.SetPathRemap(core::string("library/orrery default resources"), core::string());
    manager.SetPathRemap(core::string("resources/orrery_builtin_extra"), core::string());
    if (started)
        CleanupPersistentManager();
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerStartupFailureTest, testing::ValuesIn(kStartupFailures),
                         [](const testing::TestParamInfo<StartupFailureCase>& info) { return info.param.name; });
} // namespace player_startup_tests
