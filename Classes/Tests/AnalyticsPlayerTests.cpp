// The analytics client in the built player on the virtual clock, against a
// loopback collector started here: the first run's configuration request and
// uploads, retries while the collector answers 503, the events kept on disk
// across a restart and sent by the next run, a refused block dropped, and
// nothing written or sent on the shipped data.
#include <gtest/gtest.h>

#include "Classes/Tests/ShellTestData.h"
#include "Runtime/Testing/LoopbackHttpServer.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/Hash128.h"
#include "Tools/DataBuilder/DataBuilder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_PLAYER_EXECUTABLE);

namespace analytics_player_tests
{
typedef LoopbackHttpServer::Request Request;

// The built player with its control input on a pipe and its output in a file.
class Player
{
public:
    ~Player()
    {
        if (m_Pid > 0 && !m_Exited)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
        if (m_Input >= 0)
            close(m_Input);
    }
    bool Start(const std::vector<std::string>& args, const std::string& logPath)
    {
        m_LogPath = logPath;
        // Made before the fork: the collector's threads run, so the child only execs.
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int fds[2];
        if (log < 0 || pipe2(fds, O_CLOEXEC) != 0)
            return false;
        m_Pid = fork();
        if (m_Pid == 0)
        {
            dup2(fds[0], STDIN_FILENO);
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(log);
        close(fds[0]);
        close(fds[0]);
        m_Input = fds[1];
        return m_Pid > 0;
    }
    void Send(const std::string& lines)
    {
        if (m_Input >= 0)
            (void)!write(m_Input, lines.data(), lines.size());
    }
    bool Running()
    {
        if (m_Exited)
            return false;
        int status = 0;
        if (waitpid(m_Pid, &status, WNOHANG) != m_Pid)
            return true;
        m_Exited = true;
        m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    // Polls `done` while the player runs, for at most `seconds` of real time.
    bool WaitFor(const std::function<bool()>& done, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (!Running() || std::chrono::steady_clock::now() > end)
                return done();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // Terminates through the control input; the exit status, -2 when it had to be killed.
    int Quit(int seconds)
    {
        Send("terminate\n");
        WaitFor([] { return false; }, seconds);
        if (Running())
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
            m_Exited = true;
            return -2;
        }
        return m_Status;
    }
    std::string Log() const
    {
        std::string text;
        testing_support::ReadWholeFile(m_LogPath, text);
        return text;
    }

private:
    pid_t m_Pid = -1;
    int m_Input = -1;
    bool m_Exited = false;
    int m_Status = -1;
    std::string m_LogPath;
};

std::string Header(const Request& request, const char* name)
{
    const std::string* value = request.Header(name);
    return value != nullptr ? *value : std::string("(none)");
}

// The event types of a body, in order, each followed by ";".
std::string EventTypes(const std::string& body)
{
    std::string types;
    for (size_t at = body.find("\"type\":\""); at != std::string::npos; at = body.find("\"type\":\"", at + 1))
        types += body.substr(at + 8, body.find('"', at + 8) - at - 8) + ";";
    return types;
}

// A whole-number member of a body's header ("sessionid", "session_count").
std::string NumberOf(const std::string& body, const std::string& name)
{
    const size_t at = body.find("\"" + name + "\":");
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + name.size() + 3;
    return body.substr(start, body.find_first_not_of("0123456789", start) - start);
}

// The session a configuration request or an upload names in its header.
std::string SessionOf(const Request& request)
{
    return NumberOf(request.body, "sessionid");
}

std::string SpookyHex(const std::string& body)
{
    Hash128 hash;
    SpookyHash::Hash128(body.data(), body.size(), &hash.u64[0], &hash.u64[1]);
    return Hash128ToString(hash).c_str();
}

const char* const kFolderVariable = "ORRERY_ANALYTICS_PLAYER_TEST_FOLDER";
const char* const kPortVariable = "ORRERY_ANALYTICS_PLAYER_TEST_PORT";

class AnalyticsPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The data is built in a child that re-runs the test up to the build: it
        // finds the parent's folder and collector through the variables.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_SharedFolder.reset(
            new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-analytics-player-XXXXXX"));
        ASSERT_FALSE(m_SharedFolder->Path().empty());
        m_AppFolder = m_SharedFolder->Path() + "/app";
        m_Root = m_SharedFolder->Path() + "/root";
        if (const char* port = std::getenv(kPortVariable))
            m_Port = port;
        else
        {
            m_Port = std::to_string(m_Collector.Port());
            setenv(kPortVariable, m_Port.c_str(), 1);
            m_OwnsPort = true;
            ASSERT_EQ(0, mkdir(m_AppFolder.c_str(), 0755));
            ASSERT_EQ(0, mkdir(m_Root.c_str(), 0755));
        }
    }
    void TearDown() override
    {
        if (m_OwnsPort)
            unsetenv(kPortVariable);
        m_SharedFolder.reset();
    }

    // The parent's collector, also in the child that builds the data.
    std::string CollectorUrl(const char* path) const { return "http://127.0.0.1:" + m_Port + path; }

    void BuildData(const DataBuilderOptions& options)
    {
        EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_AppFolder + "/Data", options), testing::ExitedWithCode(0), "");
    }

    bool StartPlayer(Player& player, const char* logName)
    {
        return player.Start({ORRERY_PLAYER_EXECUTABLE, "-applicationDir", m_AppFolder, "-dataRoot", m_Root,
                             "-virtualClock", "-controlInput", "-"},
                            m_SharedFolder->Path() + "/" + logName);
    }

    // Every folder below the data root named "ArchivedEvents": the analytics archive.
    std::vector<std::filesystem::path> ArchiveFolders() const
    {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(m_Root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_directory() && it->path().filename() == "ArchivedEvents")
                found.push_back(it->path());
        return found;
    }
    // The archived session folders (by name) and what their event files hold.
    std::set<std::string> Archived(std::string* events = nullptr) const
    {
        std::set<std::string> names;
        std::error_code error;
        for (const std::filesystem::path& archive : ArchiveFolders())
            for (auto it = std::filesystem::directory_iterator(archive, error);
                 !error && it != std::filesystem::directory_iterator(); it.increment(error))
            {
                names.insert(it->path().filename().string());
                std::string text;
                if (events != nullptr && testing_support::ReadWholeFile((it->path() / "e").string(), text))
                    *events += text;
            }
        return names;
    }

    std::vector<Request> Posts(const char* path) const
    {
        std::vector<Request> found;
        for (const Request& request : m_Collector.Requests())
            if (request.path == path)
                found.push_back(request);
        return found;
    }
    // The event types uploaded under a session, in order.
    std::string SessionEvents(const std::string& session) const
    {
        std::string types;
        for (const Request& post : Posts("/v1/events"))
            if (SessionOf(post) == session)
                types += EventTypes(post.body);
        return types;
    }
    static bool Has(const std::string& types, const char* type) { return types.find(type) != std::string::npos; }

    enum Answer
    {
        kUnavailable,
        kAcceptRefusingTheInstall
    };
    std::atomic<int> m_Answer{kUnavailable};
    std::atomic<int> m_InstallPosts{0};
    LoopbackHttpServer m_Collector{[this](const Request& r)
                                   {
                                       if (r.path == "/config")
                                       {
                                           const std::string body = "{\"connect\":{\"enabled\":true}}";
                                           return "HTTP/1.1 200 OK\r\nETag: \"c1\"\r\nContent-Length: " +
                                                  std::to_string(body.size()) + "\r\n\r\n" + body;
                                       }
                                       if (m_Answer.load() == kUnavailable)
                                           return std::string("HTTP/1.1 503 Service Unavailable\r\n"
                                                              "Content-Length: 0\r\n\r\n");
                                       if (Has(EventTypes(r.body), "appInstall") && m_InstallPosts++ == 0)
                                           return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                                       return std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                                   }};
    std::unique_ptr<testing_support::InheritedTestFolder> m_SharedFolder;
    std::string m_AppFolder, m_Root, m_Port;
    bool m_OwnsPort = false;
};

TEST_F(AnalyticsPlayerTest, EventsWaitOnDiskThrough503sAndTheNextRunSendsThemAndAppStartOnly)
{
    DataBuilderOptions options;
    options.connectTestConfigUrl = CollectorUrl("/config").c_str();
    options.connectTestEventUrl = CollectorUrl("/v1/events").c_str();
    BuildData(options);
    ASSERT_FALSE(HasFailure()) << "the data builder failed";

    // The first run: the configuration, then appStart refused with 503 and retried.
    std::set<std::string> firstRunFolders;
    std::string firstSession;
    {
        Player player;
        ASSERT_TRUE(StartPlayer(player, "first.log"));
        const auto retried = [&]
        {
            const std::vector<Request> posts = Posts("/v1/events");
            return posts.size() >= 2 && Header(posts.back(), "data_retry_count") == "2";
        };
        const bool sawRetry = player.WaitFor(retried, 240);
        // The pause flushes the open containers to disk.
        player.Send("resign\n");
        const bool archived = player.WaitFor(
            [&]
            {
                std::string events;
                Archived(&events);
                return Has(events, "appInstall") && Has(events, "deviceInfo");
            },
            120);
        EXPECT_EQ(0, player.Quit(120)) << player.Log();
        ASSERT_TRUE(sawRetry) << m_Collector.Requests().size() << " requests\n" << player.Log();
        EXPECT_TRUE(archived) << player.Log();

        const std::vector<Request> config = Posts("/config");
        ASSERT_EQ(1u, config.size());
        EXPECT_EQ("POST", config[0].method);
        EXPECT_EQ(0u, config[0].body.find("{\"common\":{\"appid\":")) << config[0].body;
        EXPECT_EQ("*/*", Header(config[0], "Accept"));
        EXPECT_EQ("application/json", Header(config[0], "Content-Type"));
        EXPECT_EQ("1", NumberOf(config[0].body, "session_count")) << config[0].body;
        firstSession = SessionOf(config[0]);
        ASSERT_FALSE(firstSession.empty()) << config[0].body;

        // Only appStart's block goes while it is refused: the rest waits behind it.
        const std::vector<Request> posts = Posts("/v1/events");
        for (size_t i = 0; i < posts.size(); ++i)
        {
            SCOPED_TRACE("upload " + std::to_string(i));
            EXPECT_EQ("analytics.appStart.v1;", EventTypes(posts[i].body));
            EXPECT_EQ(firstSession, SessionOf(posts[i]));
            EXPECT_EQ(0u, posts[i].body.find("{\"common\":{\"appid\":")) << "the line form";
            EXPECT_EQ("1", Header(posts[i], "event_count"));
            EXPECT_EQ(SpookyHex(posts[i].body), Header(posts[i], "data_block_id"));
            EXPECT_EQ(Header(posts[0], "data_block_id"), Header(posts[i], "data_block_id")) << "the same block";
            EXPECT_EQ(std::to_string(i + 1), Header(posts[i], "data_retry_count"));
            EXPECT_EQ("0", Header(posts[i], "expired_session_dropped"));
            EXPECT_NE("(none)", Header(posts[i], "continuous_request"));
        }
        std::string events;
        firstRunFolders = Archived(&events);
        EXPECT_GE(firstRunFolders.size(), 3u);
        EXPECT_TRUE(Has(events, "appStart") && Has(events, "appInstall") && Has(events, "deviceInfo")) << events;
    }

    // The second run over the same data root: the kept blocks go (the install's
    // refused once with 404 and dropped), then leave the disk.
    m_Answer = kAcceptRefusingTheInstall;
    const size_t firstRunPosts = Posts("/v1/events").size();
    Player player;
    ASSERT_TRUE(StartPlayer(player, "second.log"));
    const auto secondSession = [&]
    { return Posts("/config").size() < 2 ? std::string() : SessionOf(Posts("/config")[1]); };
    const auto delivered = [&]
    {
        const std::set<std::string> left = Archived();
        for (const std::string& folder : firstRunFolders)
            if (left.count(folder) != 0)
                return false;
        const std::string first = SessionEvents(firstSession);
        return !secondSession().empty() && Has(SessionEvents(secondSession()), "appStart") &&
               Has(first, "appInstall") && Has(first, "deviceInfo");
    };
    const bool done = player.WaitFor(delivered, 240);
    EXPECT_EQ(0, player.Quit(120)) << player.Log();
    ASSERT_TRUE(done) << "first run: " << SessionEvents(firstSession)
                      << "\nsecond run: " << SessionEvents(secondSession()) << "\n"
                      << player.Log();
    EXPECT_NE(firstSession, secondSession());
    // The session count outlives the process, in the player's preferences.
    EXPECT_EQ("2", NumberOf(Posts("/config")[1].body, "session_count")) << Posts("/config")[1].body;
    const std::string second = SessionEvents(secondSession());
    EXPECT_EQ(0u, second.find("analytics.appStart.v1;")) << second;
    EXPECT_FALSE(Has(second, "appInstall")) << second;
    EXPECT_FALSE(Has(second, "deviceInfo")) << second;
    EXPECT_EQ(1, m_InstallPosts.load()) << "a refused block is not sent again";
    const std::vector<Request> posts = Posts("/v1/events");
    for (size_t i = firstRunPosts; i < posts.size(); ++i)
    {
        SCOPED_TRACE("upload " + std::to_string(i) + ": " + EventTypes(posts[i].body));
        EXPECT_EQ(SpookyHex(posts[i].body), Header(posts[i], "data_block_id"));
        const std::string types = EventTypes(posts[i].body);
        EXPECT_EQ(std::to_string(std::count(types.begin(), types.end(), ';')), Header(posts[i], "event_count"));
        // The install went in a block of its own, as appStart did.
        if (Has(types, "appInstall"))
        {
            EXPECT_EQ("analytics.appInstall.v1;", types);
        }
    }
}

TEST_F(AnalyticsPlayerTest, OnTheShippedDataNothingIsArchivedThroughPauseAndQuit)
{
    BuildData(DataBuilderOptions());
    ASSERT_FALSE(HasFailure()) << "the data builder failed";
    Player player;
    ASSERT_TRUE(StartPlayer(player, "shipped.log"));
    player.Send("wait 0.5\nresign\nbackground\nwait 0.5\nforeground\nactivate\nwait 0.5\n");
    EXPECT_EQ(0, player.Quit(120)) << player.Log();
    // The player session still ran: its count is kept in the preferences.
    std::string preferences;
    EXPECT_TRUE(
        testing_support::ReadWholeFile(m_Root + "/Library/Preferences/StandardUserDefaults.defaults", preferences));
    EXPECT_NE(std::string::npos, preferences.find("orrery.player_session_count")) << preferences;
    EXPECT_TRUE(Archived().empty());
}
} // namespace analytics_player_tests
