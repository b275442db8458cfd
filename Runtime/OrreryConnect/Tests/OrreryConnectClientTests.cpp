// The analytics client: its state table, its identity, the core-stats count,
// and whole sessions against a loopback collector through the real services
// manager, handler and worker thread: the configuration request, the first
// run's events and the second run's, remote settings, and a disabled
// configuration.
#include "Runtime/OrreryConnect/OrreryConnectClient.h"

#include "Modules/OrreryWebRequest/Tests/WebRequestTestEnvironment.h"
#include "Modules/OrreryWebRequest/Tests/WebServicesScriptRuntime.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/CloudWebServices/CloudWebServicesManager.h"
#include "Runtime/OrreryConnect/OrreryConnectService.h"
#include "Runtime/OrreryConnect/OrreryConnectSettings.h"
#include "Runtime/Testing/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace connect_client_tests
{
using namespace OrreryEngine::Connect;
typedef BaseOrreryConnectClient Base;

// A client whose state the test sets, without a service.
class TableClient : public BaseOrreryConnectClient
{
public:
    // m_Own is constructed after the base class, so the base constructor must do no more than bind
    // the reference.
    TableClient() : BaseOrreryConnectClient(m_Own) {}
    // Writes the state directly, past the transition rules, so that each table row can start from
    // any state.
    void Set(State state, bool newSession)
    {
        m_State.store(state);
        SetNewSession(newSession);
    }

protected:
    CloudServiceHandler* GetCloudService() override { return nullptr; }
    void SendAppRunningEvent() override {}
    bool IsServiceEnabled() override { return true; }

private:
    PersistentValues m_Own;
};

// Feeds every row to one client. The refused rows matter as much as the others: a client cannot
// start before it is ready, nor enter Ready twice in a row.
TEST(ConnectClientStates, TheNextStateFollowsTheTable)
{
    struct Case
    {
        Base::State current, requested;
        bool newSession;
        // Kept as an int so that -1 can stand beside the state values.
        int next; // -1: refused
    };
    // A start request does not always lead to Started. From Ready it leads to Prepared first, and
    // from Paused it does so again when the session is new.
    const Case cases[] = {
        {Base::kNone, Base::kReady, false, Base::kReady},
        {Base::kStopped, Base::kReady, false, Base::kReady},
        {Base::kNone, Base::kStarted, false, -1},
        {Base::kReady, Base::kReady, false, -1},
        {Base::kReady, Base::kPaused, false, -1},
        {Base::kReady, Base::kStarted, false, Base::kPrepared},
        {Base::kReady, Base::kStopped, false, Base::kStopped},
        {Base::kPrepared, Base::kStarted, false, Base::kStarted}, // the configuration is enabled
        {Base::kPrepared, Base::kPaused, false, Base::kPaused},
        {Base::kStarted, Base::kPaused, false, Base::kPaused},
        {Base::kStarted, Base::kReady, false, Base::kReady},
        {Base::kPaused, Base::kStarted, true, Base::kPrepared}, // not prepared: prepares again
        {Base::kPaused, Base::kStopped, false, Base::kStopped},
    };
    TableClient client;
    for (const Case& c : cases)
    {
        // Names the row in a failure message, since all rows share the same expectations.
        SCOPED_TRACE(testing::Message() << c.current << " -> " << c.requested);
        client.Set(c.current, c.newSession);
        Base::State next;
        const bool allowed = client.DetermineNextState(c.requested, next);
        EXPECT_EQ(c.next >= 0, allowed);
        // next has no initial value, so it is read only when the request was allowed.
        if (allowed)
        {
            EXPECT_EQ(c.next, next);
        }
    }
    // The last row leaves the client forced into Paused; it goes back to None before it is
    // destroyed.
    client.Set(Base::kNone, false);
}

TEST(ConnectClientStates, WithoutAProjectIdTheApplicationIdIsLocalGUID)
{
    TableClient client;
    EXPECT_TRUE(client.InitializeSession(core::string(), core::string("abc"), 0));
    EXPECT_STREQ("local.abc", client.GetApplicationId().c_str());
    EXPECT_EQ(Base::kReady, client.GetState());
    // Initializing again with a project id replaces the local identifier, and the id is used as it
    // is, without the "local." prefix.
    EXPECT_TRUE(client.InitializeSession(core::string("proj"), core::string("abc"), 0));
    EXPECT_STREQ("proj", client.GetApplicationId().c_str());
}

// Atomic, so the count stays correct whichever thread the notifier runs on.
std::atomic<int> g_RemoteSettingsUpdates{0};
void CountRemoteSettingsUpdate()
{
    ++g_RemoteSettingsUpdates;
}

// Runs a client with its real manager, settings and service against a collector in this process.
// Each test gets its own data folder and collector; within a test both survive from one run to the
// next, which lets a second run find what the first one stored.
class ConnectClientTest : public WebRequestTestEnvironment
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartWebServicesScriptRuntime()); }
    void SetUp() override
    {
        WebRequestTestEnvironment::SetUp();
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/orrery-client-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        const char* argv[] = {"player", "-dataRoot", m_Root.c_str()};
        // Comes before the manager, the service and the client are created, so that the paths they
        // derive lie under the temporary folder.
        OrreryInitDataRoot(3, argv);
        m_Manager = Object::Produce<CloudWebServicesManager>();
        SetManagerPtrInContext(ManagerContext::kCloudWebServicesManager, m_Manager);
        m_Settings = Object::Produce<OrreryConnectSettings>();
        m_Settings->m_Enabled = true;
        // In test mode the client uses the two URLs set below, which point at the collector,
        // instead of the shipped endpoints.
        m_Settings->m_TestMode = true;
        m_Settings->m_TestConfigUrl = m_Collector.Url("/config").c_str();
        m_Settings->m_TestEventUrl = m_Collector.Url("/v1/events").c_str();
        SetManagerPtrInContext(ManagerContext::kOrreryConnectSettings, m_Settings);
        OrreryConnectService::StaticInitialize();
        RemoteSettings::SetUpdateNotifier(&CountRemoteSettingsUpdate);
        g_RemoteSettingsUpdates = 0;
    }
    void TearDown() override
    {
        // The client goes first, while the service, the settings and the manager it works with
        // still exist.
        OrreryConnectClient::StaticDestroy();
        OrreryConnectService::StaticDestroy();
        RemoteSettings::SetUpdateNotifier(nullptr);
        // The condition is never true, so this simply runs the loop for 0.05 s.
        RunUntil([] { return false; }, 0.05); // main-thread jobs left for destroyed clients do nothing
        // The context pointers are cleared before the objects are destroyed, so a lookup cannot
        // return a destroyed manager.
        SetManagerPtrInContext(ManagerContext::kOrreryConnectSettings, nullptr);
        SetManagerPtrInContext(ManagerContext::kCloudWebServicesManager, nullptr);
        DestroySingleObject(m_Settings);
        DestroySingleObject(m_Manager);
        const char* argv[] = {"player"};
        // Sets the data root up again without the temporary folder before that folder is deleted.
        OrreryInitDataRoot(1, argv);
        std::filesystem::remove_all(m_Root);
        WebRequestTestEnvironment::TearDown();
    }
    // A new run of the player: a fresh client whose session starts.
    OrreryConnectClient& StartRun(uint64_t sessionId)
    {
        // Destroys the previous client, so a reference returned by an earlier call must not be
        // used after this one. The settings, the data folder and the collector stay as they are.
        OrreryConnectClient::StaticDestroy();
        OrreryConnectClient::StaticInitialize();
        OrreryConnectClient& client = *GetOrreryConnectClient();
        client.OnPlayerSessionStateChanged(OrreryConnectService::kSessionStarted, sessionId, 0);
        return client;
    }
    // Runs the manager's per-frame step before each check, because the transfers make progress
    // there. Returns whether the condition was met within the time limit.
    bool Frames(const std::function<bool()>& done, double seconds = 10.0)
    {
        return RunUntil(
            [&]
            {
                m_Manager->PlayerLoopHandler();
                return done();
            },
            seconds);
    }
    // The event types of the posts made with the session id.
    std::string SessionEvents(uint64_t sessionId)
    {
        // The comma belongs to the search text: without it session 4 would also match session 41.
        const std::string id = "\"sessionid\":" + std::to_string(sessionId) + ",";
        std::string types;
        for (const LoopbackHttpServer::Request& post : Posts("/v1/events"))
            if (post.body.find(id) != std::string::npos)
                types += EventTypes({post});
        return types;
    }
    std::vector<LoopbackHttpServer::Request> Posts(const char* path)
    {
        std::vector<LoopbackHttpServer::Request> found;
        // Keeps the collector's order, which the tests rely on to tell which event came first.
        for (const LoopbackHttpServer::Request& request : m_Collector.Requests())
            if (request.path == path)
                found.push_back(request);
        return found;
    }
    // Joins the types of all events in the given posts, each ended by a semicolon, as in
    // "analytics.appStart.v1;". One post may hold several events, so each body is searched to its
    // end.
    static std::string EventTypes(const std::vector<LoopbackHttpServer::Request>& posts)
    {
        // The key with its opening quote is 8 characters long, so the type starts at at + 8 and
        // runs to the next quote.
        std::string types;
        for (const LoopbackHttpServer::Request& post : posts)
            for (size_t at = post.body.find("\"type\":\""); at != std::string::npos;
                 at = post.body.find("\"type\":\"", at + 1))
                types += post.body.substr(at + 8, post.body.find('"', at + 8) - at - 8) + ";";
        return types;
    }

    // Read when a request arrives, so a test can change it before it starts a run. Being declared
    // before the collector, it is constructed earlier and destroyed later than the handler that
    // reads it.
    std::string m_Config = "{\"connect\":{\"enabled\":true},\"prefs\":{\"speed\":3,\"name\":\"pike\"}}";
    // Answers the configuration path with the current text and an entity tag, and every other path
    // with an empty success, so posted events count as delivered.
    LoopbackHttpServer m_Collector{[this](const LoopbackHttpServer::Request& r)
                                   {
                                       if (r.path == "/config")
                                           return Ok(m_Config, "ETag: \"c1\"\r\n");
                                       return Ok("");
                                   }};
    std::string m_Root;
    CloudWebServicesManager* m_Manager = nullptr;
    OrreryConnectSettings* m_Settings = nullptr;
};

TEST_F(ConnectClientTest, AFirstRunRequestsTheConfigurationAndSendsAppStartAndAppInstall)
{
    OrreryConnectClient& client = StartRun(77);
    // The session start only prepares the client; it reaches Started after the configuration has
    // arrived.
    EXPECT_EQ(Base::kPrepared, client.GetState());
    ASSERT_TRUE(Frames([&] { return client.GetState() == Base::kStarted; }));
    const std::vector<LoopbackHttpServer::Request> config = Posts("/config");
    ASSERT_EQ(1u, config.size());
    EXPECT_EQ("POST", config[0].method);
    // The settings name no project, so the application id is the local form. Position 0 shows that
    // the body begins with the session header.
    EXPECT_EQ(0u, config[0].body.find("{\"common\":{\"appid\":\"local."));
    EXPECT_NE(std::string::npos, config[0].body.find("\"sessionid\":77"));
    EXPECT_EQ("*/*", *config[0].Header("Accept"));
    EXPECT_EQ("application/json", *config[0].Header("Content-Type"));
    // appStart closes its container and goes at once; the later containers may
    // wait behind the device facts' open one until the flush.
    ASSERT_TRUE(Frames([&] { return !Posts("/v1/events").empty(); }));
    const LoopbackHttpServer::Request start = Posts("/v1/events")[0];
    // The first post holds the appStart event and nothing else, matching its event_count of 1.
    EXPECT_EQ("analytics.appStart.v1;", EventTypes({start}));
    EXPECT_EQ(0u, start.body.find("{\"common\":{\"appid\":")) << "the line form";
    EXPECT_EQ("1", *start.Header("event_count"));
    EXPECT_EQ("1", *start.Header("data_retry_count"));
    // The "prefs" object of the configuration reaches the remote settings, and the notifier is
    // called once for the whole document.
    ASSERT_TRUE(Frames([] { return g_RemoteSettingsUpdates.load() == 1; }));
    const auto prefs = client.GetRemoteSettings().GetValues();
    ASSERT_EQ(2u, prefs.size());
    // The kind follows the JSON value: 3 is stored as an integer and "pike" as text.
    EXPECT_EQ(RemoteSettings::Value::kInteger, prefs.at("speed").kind);
    EXPECT_EQ(3, prefs.at("speed").integer);
    EXPECT_STREQ("pike", prefs.at("name").text.c_str());

    // The rest goes at the flush of the pause: appInstall, the device facts, appRunning.
    client.OnPlayerSessionStateChanged(OrreryConnectService::kSessionPaused, 77, 0);
    EXPECT_EQ(Base::kPaused, client.GetState());
    // Searches all posts so far, since the three events may arrive in separate containers and in
    // any order.
    const auto sent = [&](const char* type) { return EventTypes(Posts("/v1/events")).find(type) != std::string::npos; };
    ASSERT_TRUE(Frames([&] { return sent("appInstall") && sent("deviceInfo") && sent("appRunning"); }))
        << EventTypes(Posts("/v1/events"));
    EXPECT_EQ(0u, EventTypes(Posts("/v1/events")).find("analytics.appStart.v1;")) << "appStart first";
    std::string bodies;
    for (const LoopbackHttpServer::Request& post : Posts("/v1/events"))
        bodies += post.body;
    const size_t shader = bodies.find("\"gfx_shader\":");
    ASSERT_NE(std::string::npos, shader);
    // The compared piece is 14 characters long, the key with its colon and one digit. A shader
    // model of 50 gives "5" there and passes, while 0 would make the two texts equal.
    EXPECT_NE("\"gfx_shader\":0", bodies.substr(shader, 14)) << "the device info carries the graphics facts";
    EXPECT_NE(std::string::npos, bodies.find("\"gfx_tex\":")) << bodies;

    // Resumed in the same session: straight back to Started, no new download, no appStart.
    client.OnPlayerSessionStateChanged(OrreryConnectService::kSessionResumed, 77, 0);
    EXPECT_EQ(Base::kStarted, client.GetState());
    // The count is still 1, so resuming has not asked for the configuration a second time.
    EXPECT_EQ(1u, Posts("/config").size());
}

TEST_F(ConnectClientTest, ASecondRunWithTheSameVersionsSendsAppStartOnly)
{
    OrreryConnectClient& first = StartRun(1);
    // Waits for a delivered event as well as for the state, so that the first run has got its
    // start across before it is stopped.
    ASSERT_TRUE(Frames([&] { return first.GetState() == Base::kStarted && !Posts("/v1/events").empty(); }))
        << "state " << first.GetState() << ", " << m_Collector.Requests().size() << " requests";
    first.OnPlayerSessionStateChanged(OrreryConnectService::kSessionStopped, 1, 0);
    EXPECT_EQ(Base::kStopped, first.GetState());
    // Taken after the stop, to show later that the second run really made requests of its own.
    const size_t before = m_Collector.Requests().size();

    // From here on the reference to the first client is dangling; only its session id is still
    // used.
    OrreryConnectClient& second = StartRun(2);
    ASSERT_TRUE(Frames([&] { return second.GetState() == Base::kStarted; }));
    // Filters by session id because the collector still holds the posts of the first run.
    ASSERT_TRUE(Frames([&] { return SessionEvents(2).find("appStart") != std::string::npos; }));
    // An absence can only be checked after some time has passed. The condition is never true, so
    // the full 0.3 s are spent and the result is ignored.
    Frames([] { return false; }, 0.3); // anything else the second run sends
    const std::string secondRun = SessionEvents(2);
    // The first run stored its versions and device facts, and the second finds them unchanged, so
    // neither event is due.
    EXPECT_EQ(std::string::npos, secondRun.find("appInstall")) << secondRun;
    EXPECT_EQ(std::string::npos, secondRun.find("deviceInfo")) << secondRun;
    // The first run's appStop waited on disk and goes now.
    ASSERT_TRUE(Frames([&] { return SessionEvents(1).find("appStop") != std::string::npos; }));
    EXPECT_GT(m_Collector.Requests().size(), before);
}

TEST_F(ConnectClientTest, ADisabledConfigurationEndsInPausedAndDropsWhatWaited)
{
    // Must be set before the run starts, because the start triggers the request that reads it.
    m_Config = "{\"connect\":{\"enabled\":false}}";
    OrreryConnectClient& client = StartRun(5);
    AppRunningEvent waiting(3);
    // Named through the base class, so this is the base's own queueing and not that of the derived
    // client.
    EXPECT_TRUE(client.BaseOrreryConnectClient::QueueCoreEvent(waiting, false));
    // The configuration has not arrived yet, so the event waits in the client.
    EXPECT_EQ(1u, client.GetPendingEventCount());
    ASSERT_TRUE(Frames([&] { return client.GetState() == Base::kPaused; }));
    EXPECT_EQ(0u, client.GetPendingEventCount());
    // Prepared means that the configuration was obtained, not that it allows sending, so this
    // holds although the service is disabled.
    EXPECT_TRUE(client.IsPrepared());
    // Ends early if a post does turn up; otherwise it gives one 0.3 s to appear before the check
    // for none.
    Frames([&] { return !Posts("/v1/events").empty(); }, 0.3);
    EXPECT_TRUE(Posts("/v1/events").empty()) << "nothing is sent while the configuration is disabled";
}

// Follows the count from 1 (device statistics) to 2 when "ads" is enabled twice, then down to 0 as
// both are disabled. Disabling "ads" once more must not take the count below 0.
TEST_F(ConnectClientTest, CoreStatsCountNamesEachServiceOnce)
{
    OrreryConnectClient::StaticInitialize();
    OrreryConnectClient& client = *GetOrreryConnectClient();
    EXPECT_EQ(1u, client.GetCoreStatsCount()); // device stats, with the settings enabled
    client.UpdateCoreStatsEnabledCount(core::string("ads"), true);
    client.UpdateCoreStatsEnabledCount(core::string("ads"), true);
    EXPECT_EQ(2u, client.GetCoreStatsCount());
    client.UpdateCoreStatsEnabledCount(core::string("ads"), false);
    client.UpdateCoreStatsEnabledCount(core::string("deviceStats"), false);
    EXPECT_EQ(0u, client.GetCoreStatsCount());
    client.UpdateCoreStatsEnabledCount(core::string("ads"), false);
    EXPECT_EQ(0u, client.GetCoreStatsCount());
    AppStartEvent start;
    // No session is started here; the refusal comes with the count at 0.
    EXPECT_FALSE(client.QueueCoreEvent(start, true)) << "core statistics off: nothing is queued";
}
// Answers the client's human check with yes, so that a client outside test mode starts as it would
// for a player.
bool RunByAPerson()
{
    return true;
}
bool InBatchMode()
{
    return false;
}

TEST_F(ConnectClientTest, WithoutEndpointsNothingIsContactedAndTheEventsWaitOnDisk)
{
    m_Settings->m_TestMode = false; // the shipped endpoints: no host configured here
    // Outside test mode the check decides whether the client starts at all, and an automated test
    // run might fail it.
    OrreryConnectClient::SetHumanCheck(&RunByAPerson);
    OrreryConnectClient& client = StartRun(9);
    ASSERT_TRUE(Frames([&] { return client.GetState() == Base::kStarted; }));
    // The pause closes the containers still open, so that they are written to the archive folder.
    client.OnPlayerSessionStateChanged(OrreryConnectService::kSessionPaused, 9, 0); // flushes
    CloudServiceHandler* handler = client.GetServiceHandler();
    ASSERT_NE(nullptr, handler);
    const std::filesystem::path archive(handler->GetArchiveFolder().c_str());
    EXPECT_TRUE(Frames(
        [&] {
            // Counts the folder's entries. At least three must pile up, since without an address
            // nothing can be delivered and removed.
            return std::distance(std::filesystem::directory_iterator(archive), std::filesystem::directory_iterator()) >=
                   3;
        }));
    // Leaves time for a stray request to reach the collector before the list is checked for being
    // empty.
    Frames([] { return false; }, 0.2);
    EXPECT_TRUE(m_Collector.Requests().empty());
    // The check is set for the whole process, so the default goes back in for other tests.
    OrreryConnectClient::SetHumanCheck(nullptr);
}

TEST_F(ConnectClientTest, BatchModeOutsideTestModeStartsNothing)
{
    m_Settings->m_TestMode = false;
    OrreryConnectClient::SetHumanCheck(&InBatchMode);
    OrreryConnectClient& client = StartRun(3);
    // The session start is ignored completely: the state never leaves None and no service handler
    // is created, so nothing is written to disk either.
    EXPECT_EQ(Base::kNone, client.GetState());
    EXPECT_EQ(nullptr, client.GetServiceHandler());
    OrreryConnectClient::SetHumanCheck(nullptr);
}
} // namespace connect_client_tests

namespace connect_client_tests
{
// Counts the calls to the source, which shows whether the identifier was asked for, separately
// from whether it was sent.
int g_AdsIdRequests = 0;
const char* g_AdsIdentifier = "";
// Always reports tracking as enabled, so a missing event cannot be put down to the platform's own
// answer.
void CountingAdsSource(core::string& outAdvertisingId, bool& outTrackingEnabled)
{
    ++g_AdsIdRequests;
    outAdvertisingId = g_AdsIdentifier;
    outTrackingEnabled = true;
}

TEST_F(ConnectClientTest, ANewSessionWithAdvertisingEnabledSendsTheAdvertisingIdentifierOnce)
{
    struct Case
    {
        bool adsEnabled;
        bool limitTracking;
        const char* identifier;
        int requests;
        bool sent;
    };
    // The order matters. The last row's configuration is stored and would also suppress the
    // request in runs after it, so no row may follow it.
    const Case cases[] = {
        {true, false, "ad-123", 1, true},
        {false, false, "ad-123", 0, false}, // advertising off
        {true, false, "", 1, false},        // the platform has no identifier
        {true, true, "ad-123", 0, false},   // the configuration limits tracking (kept by later runs)
    };
    OrreryConnectClient::SetHumanCheck(&RunByAPerson);
    SetAdsIdPlatformSource(&CountingAdsSource);
    // Each row gets its own id, 41 to 44, so that its posts can be told apart from those of
    // earlier rows in the same collector.
    uint64_t sessionId = 40;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ads " << c.adsEnabled << ", limited " << c.limitTracking << ", id '"
                                        << c.identifier << "'");
        // Set before StartRun, as is the configuration, because the new session decides about the
        // identifier while it starts.
        m_Settings->m_OrreryAdsSettings.m_Enabled = c.adsEnabled;
        m_Config = c.limitTracking ? "{\"connect\":{\"enabled\":true,\"limit_user_tracking\":true}}"
                                   : "{\"connect\":{\"enabled\":true}}";
        g_AdsIdentifier = c.identifier;
        // Reset for each row, so the expected number covers one run only.
        g_AdsIdRequests = 0;
        OrreryConnectClient& client = StartRun(++sessionId);
        // The request for the identifier is expected by the time the client has started, so the
        // count can be checked right after this.
        ASSERT_TRUE(Frames([&] { return client.GetState() == Base::kStarted; }));
        EXPECT_EQ(c.requests, g_AdsIdRequests);
        // Resumed in the same session: no new request.
        client.OnPlayerSessionStateChanged(OrreryConnectService::kSessionPaused, sessionId, 0);
        client.OnPlayerSessionStateChanged(OrreryConnectService::kSessionResumed, sessionId, 0);
        EXPECT_EQ(c.requests, g_AdsIdRequests);
        // A second pause flushes whatever the resume might have queued; without it a repeated
        // identifier could go unseen.
        client.OnPlayerSessionStateChanged(OrreryConnectService::kSessionPaused, sessionId, 0);
        ASSERT_TRUE(Frames(
            [&]
            {
                const std::string types = SessionEvents(sessionId);
                size_t runs = 0;
                for (size_t at = types.find("appRunning"); at != std::string::npos;
                     at = types.find("appRunning", at + 1))
                    ++runs;
                // Each of the two pauses sends one appRunning. Seeing both means that the flushes
                // have arrived, so an identifier missing from the posts was really not sent.
                return runs == 2;
            }))
            << SessionEvents(sessionId);
        std::string bodies;
        const std::string id = "\"sessionid\":" + std::to_string(sessionId) + ",";
        // Joins only the bodies of this row's session; an earlier row's identifier would otherwise
        // be found here.
        for (const LoopbackHttpServer::Request& post : Posts("/v1/events"))
            if (post.body.find(id) != std::string::npos)
                bodies += post.body;
        const size_t found = bodies.find("\"adsid\":\"ad-123\"");
        EXPECT_EQ(c.sent, found != std::string::npos) << bodies;
        if (c.sent)
        {
            // The first match and the last "adsid" are at the same place, so the member occurs
            // exactly once.
            EXPECT_EQ(found, bodies.rfind("\"adsid\":")) << "once";
            // The tracking flag from the source travels in the same event as the identifier.
            EXPECT_NE(std::string::npos, bodies.find("\"adsid\":\"ad-123\",\"ads_tracking\":true")) << bodies;
        }
    }
    // Both hooks are global, so the defaults are restored after the last row.
    SetAdsIdPlatformSource(nullptr);
    OrreryConnectClient::SetHumanCheck(nullptr);
}
} // namespace connect_client_tests
