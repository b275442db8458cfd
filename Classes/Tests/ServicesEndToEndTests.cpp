// The platform services through the player's entry points, in a driver process
// (Tests/ServicesDriver.cpp) on a data folder made by the data builder,
// against a loopback server started here and a crash report placed here.
#include <gtest/gtest.h>

#include "Runtime/Testing/LoopbackHttpServer.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/PlayerDataTestFixture.h"

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

ORRERY_DECLARE_BUILD_PATH(ORRERY_SERVICES_DRIVER);

namespace services_end_to_end_tests
{
class ServicesEndToEndTest : public PlayerDataTest
{
protected:
    // The builder needs the engine's types, which this process does not start: a
    // child brings them up.
    bool BuildData()
    {
        const pid_t child = fork();
        if (child == 0)
        {
            InitializeEngineNoGraphics();
            InitializeEngineGraphics(true);
            _exit(BuildPlayerDataFolder(core::string(DataFolder().c_str()), DataBuilderOptions()) ? 0 : 1);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

TEST_F(ServicesEndToEndTest, ResourcesUnusedAssetsAWebRequestCrashReportsAndGameCenter)
{
    ASSERT_TRUE(BuildData()) << "the data builder failed";
    const std::string root = m_AppFolder + "/root";
    for (const char* folder : {"", "/Library", "/Library/Caches", "/Library/Caches/CrashReports"})
        mkdir((root + folder).c_str(), 0755);
    std::ofstream(root + "/Library/Caches/CrashReports/rod.plcrash")
        << "OrreryPLCrashReport 1\ntimestamp 1500000000.5\nThread 0 Crashed\n";

    LoopbackHttpServer server(
        [](const LoopbackHttpServer::Request& r)
        {
            if (r.path == "/cast")
                return std::string("HTTP/1.1 302 Found\r\nLocation: /landing\r\nContent-Length: 0\r\n\r\n");
            const std::string* auth = r.Header("Authorization");
            // "angler:reel" in base64.
            if (auth == nullptr || *auth != "Basic YW5nbGVyOnJlZWw=")
                return std::string("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"pier\"\r\n"
                                   "Content-Length: 0\r\n\r\n");
            const std::string body = "landed " + r.body;
            return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        });
    const std::string command = "ORRERY_DATA_ROOT='" + root + "' '" + ORRERY_SERVICES_DRIVER + "' -applicationDir '" +
                                m_AppFolder + "' -serverURL '" + server.Url("") + "' 2>&1";
    const testing_support::ProcessRun run = testing_support::RunCapturingOutput(command);
    EXPECT_EQ(0, run.exitStatus) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("check failed")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Unloading ")) << run.output;
    // No credential is ever written to the log.
    EXPECT_EQ(std::string::npos, run.output.find("reel")) << run.output;
    const std::vector<LoopbackHttpServer::Request> seen = server.Requests();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ("/cast", seen[0].path);
    EXPECT_EQ("/landing", seen[1].path);
    EXPECT_EQ(nullptr, seen[1].Header("Authorization"));
    EXPECT_EQ("trout", seen[2].body);
}
} // namespace services_end_to_end_tests
