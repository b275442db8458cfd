// The scripts' analytics events: both entry points are found in the engine
// assembly, a session's changes reach AnalyticsSessionInfo's listeners with
// the values the session service announced, and remote settings reach
// RemoteSettings' listeners; without listeners nothing happens.
#include "Runtime/OrreryConnect/ConnectScripting.h"

#include "Modules/OrreryWebRequest/Tests/WebServicesScriptRuntime.h"
#include "Runtime/OrreryConnect/OrreryConnectService.h"
#include "Runtime/OrreryConnect/PlatformWrapper.h"
#include "Scripts/Engine/Analytics/AnalyticsClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace connect_scripting_tests
{
using OrreryEngine::Analytics::AnalyticsSessionState;
// One call as the listener received it: state, session id, elapsed milliseconds and the changed
// flag. A tuple gives whole lists an equality test.
typedef std::tuple<int32_t, int64_t, int64_t, bool> Heard;

// The handlers are static because the delegates are created without a target object. What they
// record is therefore shared by all tests and is cleared in SetUp.
class AnalyticsListener : public corvid::Object
{
public:
    static void OnSession(AnalyticsSessionState state, int64_t id, int64_t elapsed, bool changed)
    {
        s_Heard.emplace_back(int32_t(state), id, elapsed, changed);
    }
    static void OnUpdated() { ++s_Updates; }
    static inline std::vector<Heard> s_Heard;
    static inline int s_Updates = 0;
};

// Registers the listener under the names by which the script runtime looks up its methods; the
// handler names here must match those passed to Listener.
void PopulateAnalyticsTestScripts(corvid::Image* image)
{
    CORVID_CLASS(image, AnalyticsListener, "AnalyticsTests", "AnalyticsListener")
        .Method<&AnalyticsListener::OnSession>("OnSession")
        .Method<&AnalyticsListener::OnUpdated>("OnUpdated")
        .Register();
}

// Advanced by hand, so elapsed times come out exact and an hour-long pause costs no waiting.
double g_PlayerSeconds = 0.0;
double TestPlayerSeconds()
{
    return g_PlayerSeconds;
}

// Gives each test an empty listener record and a player clock at 10 s, and detaches the
// process-wide script events and the service afterwards.
class ConnectScriptingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(StartWebServicesScriptRuntime());
        // The static initializer adds the assembly once per process, even when the suite is set up
        // again in a repeated run.
        static bool s_Added = corvid::AddAssembly("AnalyticsTestScripts.dll", &PopulateAnalyticsTestScripts);
        ASSERT_TRUE(s_Added);
    }
    void SetUp() override
    {
        AnalyticsListener::s_Heard.clear();
        AnalyticsListener::s_Updates = 0;
        // Only the player clock is replaced; null keeps the system clock as wall clock.
        OrreryEngine::PlatformWrapper::SetClocks(&TestPlayerSeconds, nullptr);
        g_PlayerSeconds = 10.0;
    }
    void TearDown() override
    {
        // The event fields are static and would otherwise carry this test's delegate into the next
        // one.
        OrreryEngine::Analytics::AnalyticsSessionInfo::sessionStateChanged = nullptr;
        OrreryEngine::RemoteSettings::Updated = nullptr;
        OrreryConnectService::StaticDestroy();
        OrreryEngine::PlatformWrapper::SetClocks(nullptr, nullptr);
    }
    // Looks the handler up by name and parameter count and binds it without a target. The result
    // is null when no such method exists, so callers assert on it before adding the delegate.
    template <class D> static D* Listener(const char* name, int parameters)
    {
        CorvidMethod* method = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<AnalyticsListener>::Get()), name, parameters);
        return method != nullptr ? corvid::Delegate::Create<D>(nullptr, method) : nullptr;
    }
};

TEST_F(ConnectScriptingTest, BothEntryPointsAreFoundAndDoNothingWithoutListeners)
{
    OrreryConnectScriptingClasses classes;
    ASSERT_TRUE(GetOrreryConnectScriptingClasses(classes));
    EXPECT_NE(nullptr, classes.callSessionStateChanged);
    EXPECT_NE(nullptr, classes.callOnUpdate);
    // Both notifications run with no delegate attached; they must return normally and leave the
    // record empty.
    NotifyScriptsOfSessionState(1, 5, 0, true);
    NotifyScriptsOfRemoteSettings();
    EXPECT_TRUE(AnalyticsListener::s_Heard.empty());
}

TEST_F(ConnectScriptingTest, SessionChangesReachTheScriptsWithTheirValues)
{
    auto* listener = Listener<OrreryEngine::Analytics::SessionStateChanged>("OnSession", 4);
    ASSERT_NE(nullptr, listener);
    OrreryEngine::Analytics::AnalyticsSessionInfo::add_sessionStateChanged(listener);
    OrreryConnectService::StaticInitialize();
    OrreryConnectService& service = GetOrreryConnectService();
    service.OnPlayerStateChanged(OrreryConnectService::kSessionStarted);
    const int64_t first = int64_t(service.GetPlayerSessionId());
    g_PlayerSeconds += 2.0;
    service.OnPlayerStateChanged(OrreryConnectService::kSessionPaused);
    g_PlayerSeconds += 1.0;
    service.OnPlayerStateChanged(OrreryConnectService::kSessionResumed); // soon: the same session
    g_PlayerSeconds += 1.0;
    service.OnPlayerStateChanged(OrreryConnectService::kSessionPaused);
    // 1801 s is one second more than the default resume timeout of 1800 s, so the next resume
    // opens a new session.
    g_PlayerSeconds += 1801.0;
    service.OnPlayerStateChanged(OrreryConnectService::kSessionResumed); // later: a new one
    const int64_t second = int64_t(service.GetPlayerSessionId());
    EXPECT_NE(first, second);
    // Elapsed time leaves out the pauses. The start gives 0 and the pause two seconds later 2000.
    // The resume after a one-second pause still gives 2000, and one more active second makes 3000.
    // The new session begins again at 0 with the changed flag set.
    const std::vector<Heard> expected = {Heard{1, first, 0, true}, Heard{2, first, 2000, false},
                                         Heard{3, first, 2000, false}, Heard{2, first, 3000, false},
                                         Heard{3, second, 0, true}};
    EXPECT_EQ(expected, AnalyticsListener::s_Heard);
}

TEST_F(ConnectScriptingTest, RemoteSettingsReachTheScripts)
{
    auto* listener = Listener<OrreryEngine::UpdatedEventHandler>("OnUpdated", 0);
    ASSERT_NE(nullptr, listener);
    OrreryEngine::RemoteSettings::add_Updated(listener);
    NotifyScriptsOfRemoteSettings();
    EXPECT_EQ(1, AnalyticsListener::s_Updates);
    // After removal a second notification must not arrive, so the count stays at 1.
    OrreryEngine::RemoteSettings::remove_Updated(listener);
    NotifyScriptsOfRemoteSettings();
    EXPECT_EQ(1, AnalyticsListener::s_Updates);
}
} // namespace connect_scripting_tests
