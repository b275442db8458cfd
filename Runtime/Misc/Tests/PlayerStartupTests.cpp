// Runs the built player on Data folders made by the data builder: a clean run of
// three frames, and the start-up failures that must end with status 1 and a reason.
#include <gtest/gtest.h>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"
#include "Tools/DataBuilder/DataBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace player_startup_tests
{
struct PlayerRun
{
    int exitStatus = -1;
    std::string output;
};

class PlayerStartupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orrery-player-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_AppFolder = pattern;
        // The builder writes through the virtual file system.
        if (GetFileSystem() == nullptr)
        {
            ASSERT_TRUE(FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)()));
            m_StartedFileSystem = true;
        }
    }
    void TearDown() override
    {
        DeleteFileOrDirectoryIfExists(core::string(m_AppFolder.c_str()), true);
        if (m_StartedFileSystem)
            FileSystem::Shutdown();
    }

    std::string DataFolder() const { return m_AppFolder + "/Data"; }

    void Build(const DataBuilderOptions& options)
    {
        ASSERT_TRUE(BuildPlayerDataFolder(core::string(DataFolder().c_str()), options));
    }

    PlayerRun Run(const std::string& arguments) const
    {
        PlayerRun run;
        const std::string command = std::string("'") + ORRERY_PLAYER_EXECUTABLE + "' -applicationDir '" + m_AppFolder +
                                    "' " + arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return run;
        char buffer[4096];
        size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            run.output.append(buffer, count);
        const int status = pclose(pipe);
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    std::string m_AppFolder;
    bool m_StartedFileSystem = false;
};

// Each text must appear after the previous one.
testing::AssertionResult AppearsInOrder(const std::string& output, std::initializer_list<const char*> texts)
{
    size_t position = 0;
    for (const char* text : texts)
    {
        const size_t found = output.find(text, position);
        if (found == std::string::npos)
            return testing::AssertionFailure() << "\"" << text << "\" missing (in order) from:\n" << output;
        position = found + 1;
    }
    return testing::AssertionSuccess();
}

TEST_F(PlayerStartupTest, RunsThreeFramesOnBuiltDataAndExitsCleanly)
{
    Build(DataBuilderOptions());
    const PlayerRun run = Run("--frames 3");
    EXPECT_EQ(0, run.exitStatus) << run.output;
    EXPECT_TRUE(AppearsInOrder(
        run.output, {"Initialize engine version: ", "Orrery player: first scene loaded (4 game objects)",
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
     "   The first scene could not be loaded"},
    {"OldBuildSettingsVersion", false, "4.7.0f1", true, "--frames 3",
     "PlayerInitEngineNoGraphics settings: Incompatible build settings.",
     "   The engine could not start without graphics"},
    {"NoGlobalManagers", false, "", false, "--frames 3", "No GlobalGameManagers file was found at ",
     "   The engine could not start without graphics"},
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

INSTANTIATE_TEST_SUITE_P(Cases, PlayerStartupFailureTest, testing::ValuesIn(kStartupFailures),
                         [](const testing::TestParamInfo<StartupFailureCase>& info) { return info.param.name; });
} // namespace player_startup_tests
