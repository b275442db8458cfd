// A whole session through the application shell: the control input plays
// rod-session.txt on the virtual clock while a stand-in for the game's
// receiver script reacts to the send-messages the way the game does: scan
// when Bluetooth comes on, connect to the controller by its exact name,
// vibrate while key 1 is held, scan again when the link is lost.
#include "Libraries/Plugins/iOS/libOrreryGSensor.h"
#include "Libraries/Plugins/iOS/Tests/RodLinkFixture.h"
#include "Platform/Foundation/NSTimer.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Utilities/BuildPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

ORRERY_DECLARE_BUILD_PATH(ORRERY_ROD_SESSION_SCRIPT);

namespace rodendtoendtests
{
using namespace rodlinktests;

const char* const kRodName = "OrreryRod";

struct Session
{
    MessageRecorder messages;
    std::vector<std::string> deviceNames; // the receiver's list, by scan
    std::shared_ptr<NSTimer> frames;
    int scans = 0;
    bool key1 = false;
    std::vector<cbsim::RecordedWrite> writes;
};

Session*& Current()
{
    static Session* s_Session = nullptr;
    return s_Session;
}

void React(const std::string& method, const std::string& text)
{
    Session& s = *Current();
    if (method == "OnCONNECTNotificationEvent" && (text == "5.蓝牙已经成功开启,请稍后再试" || text == "Disconnect !"))
    {
        s.deviceNames.clear();
        ++s.scans;
        _onOrreryStartScan();
    }
    else if (method == "OnRceiveDeviceNameEvent")
    {
        s.deviceNames.push_back(text);
        if (text == kRodName)
            _onChoseToConnectDevice(static_cast<int32_t>(s.deviceNames.size() - 1));
    }
    else if (method == "OnKey1ButtonEvent" && (text == "1") != s.key1)
    {
        // All five keys come again whenever one changes: act on the edge.
        s.key1 = text == "1";
        _onOrreryColiderEngine(s.key1);
    }
}

class RodSessionDelegate : public NSObject, public UIApplicationDelegate
{
public:
    void applicationDidBecomeActive(UIApplication*) override
    {
        _InitGSensor();
        // The player's frames deliver the queue at 30 per second.
        Current()->frames = NSTimer::scheduledTimerWithTimeInterval(
            1.0 / 30.0, true, [](NSTimer&) { WebScripting::Get().ProcessSendMessages(); });
    }
    void applicationWillTerminate(UIApplication*) override
    {
        WebScripting::Get().ProcessSendMessages();
        Current()->frames->invalidate();
        Current()->writes = cbsim::RecordedWrites();
        libOrreryGSensor::ReleaseSharedManager();
        cbsim::Reset();
    }
};
UIKIT_REGISTER_APPLICATION_DELEGATE(RodSessionDelegate);

// The first message at or after `from` that starts with `prefix`; seen.size() when none.
size_t IndexOf(const std::vector<std::string>& seen, const std::string& prefix, size_t from = 0)
{
    for (size_t i = from; i < seen.size(); ++i)
        if (seen[i].rfind(prefix, 0) == 0)
            return i;
    return seen.size();
}

TEST(RodEndToEnd, SessionFromTheControlInput)
{
    Session session;
    Current() = &session;
    session.messages.onMessage = React;
    UIControlInput::discardPending();
    cbsim::Reset();
    cbsim::SetPowerState(CBManagerStatePoweredOff);
    SetSendMessageScripting(&session.messages);
    GameObject* receiver = CreateGameObject("GSensorPlugin#", "Transform", nullptr);

    const char* argv[] = {"player", "-virtualClock", "-controlInput", ORRERY_ROD_SESSION_SCRIPT, nullptr};
    int status;
    {
        LogCapture log;
        status = UIApplicationMain(4, const_cast<char**>(argv), nullptr, "RodSessionDelegate");
    }
    SetSendMessageScripting(nullptr);
    DestroyObjectHighLevel(receiver);
    Current() = nullptr;
    ASSERT_EQ(status, 0);

    const std::vector<std::string>& seen = session.messages.seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "OnCONNECTNotificationEvent(No)");
    // Power on, the scan lists the rod (the nameless device is not listed), connect.
    size_t on = IndexOf(seen, "OnCONNECTNotificationEvent(5.蓝牙已经成功开启,请稍后再试)");
    size_t named = IndexOf(seen, "OnRceiveDeviceNameEvent(OrreryRod)", on);
    size_t start = IndexOf(seen, "OnCONNECTNotificationEvent(Start Connect !)", named);
    size_t connecting = IndexOf(seen, "OnCONNECTNotificationEvent(Connecting !)", start);
    size_t connected = IndexOf(seen, "OnCONNECTNotificationEvent(Connected !)", connecting);
    ASSERT_LT(connected, seen.size());
    EXPECT_LT(on, named);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "OnRceiveDeviceNameEvent(Speaker)"), 2); // once per scan

    // Poses: tipped down 45 degrees gives X -181, Z 181 counts; the second pose rolls it.
    size_t pose = IndexOf(seen, "OnXDegreeEvent(62640,0,2896)", connected);
    EXPECT_LT(pose, seen.size());
    // Key 1 down and up, each with all five keys.
    size_t down = IndexOf(seen, "OnKey1ButtonEvent(1)", connected);
    ASSERT_LT(down, seen.size());
    EXPECT_EQ(seen[down + 4], "OnKey5ButtonEvent(0)");
    EXPECT_EQ(seen[down + 5].rfind("OnXDegreeEvent(", 0), 0u);
    size_t up = IndexOf(seen, "OnKey1ButtonEvent(0)", down);
    ASSERT_LT(up, seen.size());
    // Reel sensors fire 3, 4, 5 in turn.
    size_t reel3 = IndexOf(seen, "OnKey3ButtonEvent(1)", up);
    size_t reel4 = IndexOf(seen, "OnKey4ButtonEvent(1)", reel3);
    size_t reel5 = IndexOf(seen, "OnKey5ButtonEvent(1)", reel4);
    EXPECT_LT(reel5, seen.size());
    // The cast reaches 2000 counts along X (32000 as a 16-bit sample).
    size_t cast = IndexOf(seen, "OnXDegreeEvent(32000,", reel5);
    EXPECT_LT(cast, seen.size());
    // Lost link, a new scan and the automatic reconnection.
    size_t lost = IndexOf(seen, "OnCONNECTNotificationEvent(Disconnect !)", cast);
    size_t again = IndexOf(seen, "OnCONNECTNotificationEvent(Connected !)", lost);
    EXPECT_LT(again, seen.size());
    EXPECT_EQ(session.scans, 2);

    // Vibration on while key 1 was held, then off, written with response as
    // the rod's "FFF2" (properties 8) asks.
    ASSERT_EQ(session.writes.size(), 2u);
    EXPECT_EQ(Hex(session.writes[0].bytes), "5AFF");
    EXPECT_EQ(Hex(session.writes[1].bytes), "5A00");
    for (const cbsim::RecordedWrite& w : session.writes)
        EXPECT_EQ(w.type, CBCharacteristicWriteWithResponse);
    // The key was held for 0.3 s of the session.
    EXPECT_NEAR(session.writes[1].time - session.writes[0].time, 0.3, 0.05);
}
} // namespace rodendtoendtests
