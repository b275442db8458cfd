// The core events' members and the platform facts they are stamped with.
#include "Runtime/OrreryConnect/CoreEvents.h"
#include "Runtime/OrreryConnect/PlatformWrapper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace
{
namespace PlatformWrapper = OrreryEngine::PlatformWrapper;
using OrreryEngine::Connect::AppInstallEvent;
using OrreryEngine::Connect::AppRunningEvent;
using OrreryEngine::Connect::AppStopEvent;
using OrreryEngine::Connect::AppUpdateEvent;
using OrreryEngine::Connect::CloudServiceEvent;
using OrreryEngine::Connect::DeviceInfoEvent;
using OrreryEngine::Connect::XRDeviceInfoEvent;

// Serializes with version 1 and the prefix "analytics", which is how an event's type becomes
// "analytics.<name>.v1".
std::string Msg(CloudServiceEvent& event)
{
    core::string text;
    event.ToJsonString(text, 1, "analytics");
    return text.c_str();
}

TEST(CoreEvents, InstallUpdateAndRunningMembers)
{
    AppInstallEvent install("1.0.0", "");
    // An empty version string is left out of the message. Here the application version is missing,
    // and in the update event below the engine version.
    EXPECT_EQ("{\"type\":\"analytics.appInstall.v1\",\"msg\":{\"ts\":0,\"orrery_ver\":\"1.0.0\"}}", Msg(install));
    AppUpdateEvent update("", "2.1");
    EXPECT_EQ("{\"type\":\"analytics.appUpdate.v1\",\"msg\":{\"ts\":0,\"app_ver\":\"2.1\"}}", Msg(update));
    EXPECT_EQ(1u, update.GetFlags());

    // Integer division cuts 59.999 seconds down to a duration of 59.
    AppRunningEvent running(59999 / 1000);
    running.ts = 7;
    EXPECT_EQ("{\"type\":\"analytics.appRunning.v1\",\"msg\":{\"ts\":7,\"duration\":59,\"local_time_offset\":0}}",
              Msg(running));
    EXPECT_EQ(0u, running.GetFlags());
    AppStopEvent stop;
    EXPECT_EQ("{\"type\":\"analytics.appStop.v1\",\"msg\":{\"ts\":0}}", Msg(stop));
}

TEST(CoreEvents, DeviceInfoForms)
{
    // Built from an advertising identifier, the event carries only the two advertising members and
    // different flags. Built from the basic facts, it carries the device members and no adsid.
    DeviceInfoEvent ads("ad-1", false);
    EXPECT_EQ(2u, ads.GetFlags());
    EXPECT_EQ("{\"type\":\"analytics.deviceInfo.v1\",\"msg\":{\"ts\":0,\"adsid\":\"ad-1\",\"ads_tracking\":false}}",
              Msg(ads));

    DeviceInfoEvent::BasicFacts facts;
    facts.operatingSystem = "iOS 17";
    facts.applicationVersion = "1.2";
    facts.engineVersion = "1.0.0";
    DeviceInfoEvent full(facts);
    const std::string text = Msg(full);
    // A find result of 0 means the text begins this way, which fixes the order of the leading
    // members.
    EXPECT_EQ(0u, text.find("{\"type\":\"analytics.deviceInfo.v1\",\"msg\":{\"ts\":0,\"os_ver\":\"iOS 17\",\"app_ver\":"
                            "\"1.2\",\"rooted_jailbroken\":false,\"debug_build\":false,\"device_info_hash\":"));
    // Members that were not filled in must be missing altogether, not written as empty values.
    for (const char* absent : {"vr_devices", "build_tags", "vr_device_name", "ar_plugin_loaded", "ui_scale", "adsid"})
        EXPECT_EQ(std::string::npos, text.find(absent)) << absent;
    // The two closing braces show that this is the last member, and that it is written even at
    // zero.
    EXPECT_NE(std::string::npos, text.find("\"render_target_count\":0}}"));

    // The hash follows the seven basic facts only.
    DeviceInfoEvent same(facts);
    EXPECT_EQ(full.GetDeviceInfoHash(), same.GetDeviceInfoHash());
    // Changing one basic fact must change the hash. The static function computes it without
    // building an event.
    facts.debugBuild = true;
    EXPECT_NE(full.GetDeviceInfoHash(), DeviceInfoEvent::ComputeDeviceInfoHash(facts));
    facts.arApp = true;
    DeviceInfoEvent ar(facts);
    // The AR member appears only when the flag is set, just before the hash.
    EXPECT_NE(std::string::npos, Msg(ar).find("\"ar_plugin_loaded\":true,\"device_info_hash\""));
}

TEST(CoreEvents, XRDeviceInfoWithoutADeviceHasOnlyTheBaseFields)
{
    XRDeviceInfoEvent none;
    EXPECT_EQ("{\"type\":\"analytics.xrDeviceInfo.v1\",\"msg\":{\"ts\":0}}", Msg(none));
    XRDeviceInfoEvent device;
    device.deviceName = "Rod";
    // A vector is written with all three components once one of them is set. The aspect ratio of
    // 0.0 is written too, so zero does not mean unset for it.
    device.playAreaDimension = Vector3f(0, 0, 2);
    device.aspectRatio = 0.0f;
    device.mirrorMode = 1;
    EXPECT_EQ("{\"type\":\"analytics.xrDeviceInfo.v1\",\"msg\":{\"ts\":0,\"xr_device_name\":\"Rod\","
              "\"vr_play_area_dimension\":{\"x\":0.0,\"y\":0.0,\"z\":2.0},\"vr_aspectratio\":0.0,"
              "\"vr_device_mirror_mode\":1}}",
              Msg(device));
}

TEST(PlatformWrapper, RandomIdsFromTheirSeeds)
{
    // Fixed results for fixed seeds. The draw for seed 0 has a clear top bit, so both halves are
    // equal; for seed 1 the top bit is set and is missing from the upper half.
    EXPECT_EQ(0x714AC516714AC516ull, PlatformWrapper::GenerateRandomId(0));
    EXPECT_EQ(0x5BFFF5AADBFFF5AAull, PlatformWrapper::GenerateRandomId(1));
    EXPECT_GE(int64_t(PlatformWrapper::GenerateRandomId()), 0);
}

// Runs the body under a POSIX TZ and puts the zone back.
template <class F> void WithZone(const char* zone, F&& body)
{
    // The value is copied at once because setenv may invalidate the pointer getenv returned.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", zone, 1);
    // localtime_r need not read TZ again by itself, so the change is applied explicitly, here and
    // after restoring.
    tzset();
    body();
    // A TZ that was unset is removed again; an empty value would not be the same thing.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// POSIX zone offsets count westward, so CST-8 lies eight hours east of UTC and gives -28800000.
// AAA5BBB lies five hours west, and its daylight time is one hour ahead of that, which leaves four
// hours.
TEST(PlatformWrapper, LocalTimeOffsetIncludesDaylightSaving)
{
    WithZone("UTC0", [] { EXPECT_EQ(0, PlatformWrapper::GetLocalTimeOffsetInMilliseconds()); });
    WithZone("CST-8", [] { EXPECT_EQ(-28800000, PlatformWrapper::GetLocalTimeOffsetInMilliseconds()); });
    // Daylight saving all year round: the offset is the summer one.
    WithZone("AAA5BBB,J1/0,J365/25", [] { EXPECT_EQ(4 * 3600000, PlatformWrapper::GetLocalTimeOffsetInMilliseconds()); });
}

double g_PlayerSeconds = 0.0;
double TestPlayerClock()
{
    return g_PlayerSeconds;
}
bool TestWallClock(uint64_t& milliseconds)
{
    milliseconds = 1700000000000ull;
    return true;
}
// Leaves its argument alone and reports failure, which takes the path with a base of 0.
bool BrokenWallClock(uint64_t&)
{
    return false;
}

TEST(PlatformWrapper, UTCClockMovesWithThePlayerClockOnly)
{
    g_PlayerSeconds = 10.0;
    PlatformWrapper::SetClocks(&TestPlayerClock, &TestWallClock);
    EXPECT_EQ(1700000000000ull, PlatformWrapper::GetCurrentMillisecondsInUTC());
    g_PlayerSeconds = 12.5;
    // The wall clock still returns the same number; the extra 2500 ms come from the player clock
    // alone.
    EXPECT_EQ(1700000002500ull, PlatformWrapper::GetCurrentMillisecondsInUTC());
    EXPECT_EQ(12500.0, PlatformWrapper::GetTimeSinceStartupInMilliseconds());
    // Installing clocks forgets the base, so the next call asks the failing wall clock. Base and
    // elapsed time are both 0.
    PlatformWrapper::SetClocks(&TestPlayerClock, &BrokenWallClock);
    EXPECT_EQ(0u, PlatformWrapper::GetCurrentMillisecondsInUTC());
    // The clocks are global, so the defaults go back in for the tests that follow.
    PlatformWrapper::SetClocks(nullptr, nullptr);
}
} // namespace
