// Runs the engine lifecycle driver (Tests/EngineLifecycleDriver.cpp) in a process
// of its own on a data folder made by the data builder: the engine starts once
// per process, and this one already has its types. The driver checks the order
// of the lifecycle messages itself; here its status and console lines are read.
#include <gtest/gtest.h>

#include "Runtime/Testing/ProcessTestSupport.h"

#include "Runtime/Utilities/BuildPath.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/PlayerDataTestFixture.h"

#include <string>

ORRERY_DECLARE_BUILD_PATH(ORRERY_ENGINE_LIFECYCLE_DRIVER);

namespace engine_lifecycle_tests
{
class EngineLifecycleTest : public PlayerDataTest
{
protected:
    // The driver's exit status (-1 when it did not exit) and everything it printed.
    int RunDriver(std::string& output, const char* mode = "") const
    {
        const std::string command = "ORRERY_DATA_ROOT='" + m_AppFolder + "/root' '" + ORRERY_ENGINE_LIFECYCLE_DRIVER +
                                    "' -applicationDir '" + m_AppFolder + "' " + mode + " 2>&1";
        const testing_support::ProcessRun run = testing_support::RunCapturingOutput(command);
        output = run.output;
        return run.exitStatus;
    }
};

size_t CountOf(const std::string& output, const std::string& text)
{
    size_t n = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
        ++n;
    return n;
}

TEST_F(EngineLifecycleTest, StartFramesPauseResumeAndQuitOnTheFrameLimit)
{
    ASSERT_TRUE(BuildPlayerDataFolder(core::string((m_AppFolder + "/Data").c_str()), DataBuilderOptions()));
    std::string output;
    EXPECT_EQ(0, RunDriver(output)) << output;
    EXPECT_TRUE(testing_support::AppearsInOrder(output, {"Orrery player: first scene loaded (5 game objects)",
                                                         "Orrery player: 6 frames run, time manager frame count 6",
                                                         "Orrery player: shut down"}));
    EXPECT_EQ(1u, CountOf(output, "Orrery player: shut down")) << "clean-up ran more than once:\n" << output;
    EXPECT_EQ(std::string::npos, output.find("check failed")) << output;
}

TEST_F(EngineLifecycleTest, AStopRequestCleansUpAndStopsTheDisplayLink)
{
    ASSERT_TRUE(BuildPlayerDataFolder(core::string((m_AppFolder + "/Data").c_str()), DataBuilderOptions()));
    std::string output;
    EXPECT_EQ(0, RunDriver(output, "-stop")) << output;
    EXPECT_NE(std::string::npos, output.find("Orrery player: 2 frames run, time manager frame count 2")) << output;
    EXPECT_EQ(1u, CountOf(output, "Orrery player: shut down")) << output;
    EXPECT_EQ(std::string::npos, output.find("check failed")) << output;
}
} // namespace engine_lifecycle_tests
