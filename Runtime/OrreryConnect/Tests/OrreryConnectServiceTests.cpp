// The player session over the engine's notifications, on a test player clock
// and an in-memory preference store.
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/OrreryConnect/OrreryConnectService.h"
#include "Runtime/OrreryConnect/PlatformWrapper.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace PlatformWrapper = OrreryEngine::PlatformWrapper;

// Test time in seconds. The service takes its clock as a plain function pointer, so the value has
// to live at file scope, where SetUp puts it back to 100.0. Tests move time by adding to it, and
// the service reports milliseconds: adding 10.0 shows up as 10000.
double g_Seconds = 0.0;
double Clock()
{
    return g_Seconds;
}

struct Announcement
{
    uint32_t state;
    uint64_t id;
    uint64_t elapsed;
};
// Hear is registered as a plain function with no user data, so what it receives is kept here.
// SetUp empties the list, which lets a test index notifications from 0.
std::vector<Announcement> g_Heard;
void Hear(unsigned int state, uint64_t id, uint64_t elapsed)
{
    g_Heard.push_back({state, id, elapsed});
}

class ConnectServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Seconds = 100.0;
        g_Heard.clear();
        // The clock, the store and the listener are in place before the service starts, so none of
        // its session times come from a real clock and no notification is missed. TearDown undoes
        // the steps in reverse order.
        PlatformWrapper::SetClocks(&Clock, nullptr);
        PlatformWrapper::SetPreferenceStore(nullptr);
        GlobalCallbacks::Get().playerSessionStateChanged.Register(&Hear);
        OrreryConnectService::StaticInitialize();
    }
    void TearDown() override
    {
        OrreryConnectService::StaticDestroy();
        GlobalCallbacks::Get().playerSessionStateChanged.Unregister(&Hear);
        PlatformWrapper::SetPreferenceStore(nullptr);
        PlatformWrapper::SetClocks(nullptr, nullptr);
    }
    static void LoadScene(int mode)
    {
        AwakeFromLoadQueue queue(kMemTempAlloc);
        // The 1 and the queue only satisfy the callback's signature. The mode decides: 2 and 4
        // start a session in these tests, 1 does not.
        GlobalCallbacks::Get().sceneLoadedBeforeAwake.Invoke(1, queue, mode);
    }
    static void Pause(bool paused) { GlobalCallbacks::Get().playerPaused.Invoke(paused); }
    static OrreryConnectService& Service() { return GetOrreryConnectService(); }
};

TEST_F(ConnectServiceTest, StartPauseResumeWithinTheLimitKeepsTheSession)
{
    // The count is stored as text. Starting a session reads "41", adds one and writes "42" back.
    PlatformWrapper::SetPlayerPrefsString("orrery.player_session_count", "41");
    Pause(true); // ignored while stopped
    LoadScene(1); // ignored: not a game scene load
    EXPECT_TRUE(g_Heard.empty());
    LoadScene(2);
    ASSERT_EQ(1u, g_Heard.size());
    EXPECT_EQ(1u, g_Heard[0].state);
    EXPECT_EQ(0u, g_Heard[0].elapsed);
    const uint64_t id = Service().GetPlayerSessionId();
    EXPECT_NE(0u, id);
    EXPECT_EQ(id, g_Heard[0].id);
    EXPECT_EQ(42u, Service().GetPlayerSessionCount());
    EXPECT_STREQ("42", PlatformWrapper::GetPlayerPrefsString("orrery.player_session_count").c_str());
    EXPECT_EQ(id, PlatformWrapper::GetPlayerPrefsUInt64("orrery.player_sessionid", 0));

    g_Seconds += 10.0;
    Pause(true);
    Pause(true); // a second pause is ignored
    ASSERT_EQ(2u, g_Heard.size());
    EXPECT_EQ(10000u, g_Heard[1].elapsed);
    // The limit itself still counts as within it. Paused time is left out of the elapsed time: 10
    // s before the pause plus 2.5 s after it gives 12500, not 1812500.
    g_Seconds += 1800.0; // exactly 30 minutes
    Pause(false);
    ASSERT_EQ(3u, g_Heard.size());
    EXPECT_EQ(3u, g_Heard[2].state);
    EXPECT_EQ(id, Service().GetPlayerSessionId());
    EXPECT_EQ(42u, Service().GetPlayerSessionCount());
    g_Seconds += 2.5;
    EXPECT_EQ(12500u, Service().GetPlayerSessionElapsedTime());
}

TEST_F(ConnectServiceTest, ResumeAfterTheLimitStartsANewSession)
{
    LoadScene(4);
    const uint64_t first = Service().GetPlayerSessionId();
    g_Seconds += 5.0;
    Pause(true);
    // One millisecond over the limit is enough: the resume makes a new id, raises the count from 1
    // to 2 and restarts the elapsed time at 0.
    g_Seconds += 1800.001;
    Pause(false);
    EXPECT_NE(first, Service().GetPlayerSessionId());
    EXPECT_EQ(2u, Service().GetPlayerSessionCount());
    EXPECT_EQ(0u, Service().GetPlayerSessionElapsedTime());
    GlobalCallbacks::Get().playerQuit.Invoke();
    EXPECT_EQ(OrreryConnectService::kSessionStopped, Service().GetPlayerSessionState());
    Pause(false); // only a start leaves the stopped state
    EXPECT_EQ(OrreryConnectService::kSessionStopped, Service().GetPlayerSessionState());
}

TEST_F(ConnectServiceTest, UserIdIsStoredOnceAndAllZerosIsReplaced)
{
    PlatformWrapper::SetPlayerPrefsString("orrery.cloud_userid", "00000000000000000000000000000000");
    const core::string first = Service().GetPlayerUserId();
    EXPECT_EQ(32u, first.size());
    EXPECT_NE("00000000000000000000000000000000", first);
    // The replacement is written back at once, so the store and the service agree until the test
    // changes the store on purpose.
    EXPECT_EQ(first, PlatformWrapper::GetPlayerPrefsString("orrery.cloud_userid"));
    PlatformWrapper::SetPlayerPrefsString("orrery.cloud_userid", "elsewhere");
    EXPECT_EQ(first, Service().GetPlayerUserId()); // the second call reads the cache only
}
} // namespace
