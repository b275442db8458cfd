/*
 * Runs the exported entry points from initialisation to vibration against a simulated rod and
 * checks the messages the scripts receive. Calls such as _onOrreryStartScan act through the shared
 * bridge and its BleWapper; rod frames come back through them and end as text such as
 * OnXDegreeEvent(16,32,48) in Messages(). _InitGSensor has to come first, since the other calls do
 * nothing before it. Messages().Take() empties the queue, so the order of RunFor waits and takes
 * decides which messages a check sees.
 */
#include "Libraries/Plugins/iOS/BLEAgent.h"
#include "Libraries/Plugins/iOS/BleWapper.h"
#include "Libraries/Plugins/iOS/libOrreryGSensor.h"
#include "Libraries/Plugins/iOS/Tests/RodLinkFixture.h"

#include <gtest/gtest.h>

namespace gsensorbridgetests
{
using namespace rodlinktests;

// Sent for the powered-on state, both shortly after initialisation and when power returns later.
const char* const kPowerOnText = "OnCONNECTNotificationEvent(5.蓝牙已经成功开启,请稍后再试)";

class GSensorBridgeTest : public RodLinkTest
{
protected:
    // Initialised, scanned, connected to the rod, messages so far taken.
    void Connect(const cbsim::RodConfig& config = cbsim::RodConfig())
    {
        // The rod must be advertising and the scan must have run a moment before index 0 names a
        // device. The final Take drops the power, name and connection messages, so that tests
        // start from a clear queue.
        cbsim::AdvertiseRod(config);
        _InitGSensor();
        _onOrreryStartScan();
        RunFor(0.2);
        _onChoseToConnectDevice(0);
        RunFor(0.15);
        Messages().Take();
    }
    // The messages of the next n frames of the rod.
    std::vector<std::string> NextFrames(int n)
    {
        // The extra millisecond puts the nth frame inside the window instead of on its edge.
        RunFor(n / cbsim::FrameRate() + 0.001);
        return Messages().Take();
    }
};

TEST_F(GSensorBridgeTest, EntryPointsBeforeInitialisationDoNothing)
{
    cbsim::AdvertiseRod(cbsim::RodConfig());
    _onOrreryStartScan();
    _onChoseToConnectDevice(0);
    _onOrreryColiderEngine(true);
    _onOrreryStopScan();
    RunFor(1.0);
    EXPECT_TRUE(Messages().Take().empty());
    EXPECT_FALSE(libOrreryGSensor::sharedManager()->isInitialised());
}

TEST_F(GSensorBridgeTest, ScanConnectAndFramesReachTheScriptsInOrder)
{
    cbsim::AdvertiseRod(cbsim::RodConfig());
    _InitGSensor();
    RunFor(0.1);
    EXPECT_EQ(Messages().Take(), (std::vector<std::string>{kPowerOnText}));
    _onOrreryStartScan();
    RunFor(0.2);
    EXPECT_EQ(Messages().Take(), (std::vector<std::string>{"OnRceiveDeviceNameEvent(OrreryRod)"}));
    _onChoseToConnectDevice(0);
    RunFor(0.04);
    std::vector<std::string> seen = Messages().Take();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 3),
              (std::vector<std::string>{"OnCONNECTNotificationEvent(Start Connect !)",
                                        "OnCONNECTNotificationEvent(Connecting !)",
                                        "OnCONNECTNotificationEvent(Connected !)"}));
    // Rest pose: pitched down 30 degrees, X = -128 counts in the upper 12 bits.
    std::vector<std::string> frames = NextFrames(3);
    ASSERT_FALSE(frames.empty());
    // X is -128 * 16 = -2048, which reads as 65536 - 2048 = 63488 in unsigned 16 bits. Z is 222 *
    // 16 = 3552, where 222 is 256 * cos 30 degrees, rounded.
    EXPECT_EQ(frames.back(), "OnXDegreeEvent(63488,0,3552)");
}

TEST_F(GSensorBridgeTest, KeyChangesSendAllFiveKeysBeforeTheAxes)
{
    Connect();
    cbsim::SetAxes(16, 32, 48);
    EXPECT_EQ(NextFrames(1), (std::vector<std::string>{"OnXDegreeEvent(16,32,48)"}));
    cbsim::SetKey(gsensor::kKeyMode1, true);
    // One change sends the full set of five. Key 3 carries mode 1, while keys 1 and 5 carry speed
    // and the fifth key.
    EXPECT_EQ(NextFrames(1),
              (std::vector<std::string>{"OnKey1ButtonEvent(0)", "OnKey2ButtonEvent(0)", "OnKey3ButtonEvent(1)",
                                        "OnKey4ButtonEvent(0)", "OnKey5ButtonEvent(0)", "OnXDegreeEvent(16,32,48)"}));
    EXPECT_EQ(NextFrames(1), (std::vector<std::string>{"OnXDegreeEvent(16,32,48)"}));
    cbsim::SetKey(gsensor::kKeySpeed, true);
    cbsim::SetKey(gsensor::kKeyMode1, false);
    // Two changes within one frame still give a single set: key 1 is pressed and key 3 released.
    EXPECT_EQ(NextFrames(1),
              (std::vector<std::string>{"OnKey1ButtonEvent(1)", "OnKey2ButtonEvent(0)", "OnKey3ButtonEvent(0)",
                                        "OnKey4ButtonEvent(0)", "OnKey5ButtonEvent(0)", "OnXDegreeEvent(16,32,48)"}));
}

TEST_F(GSensorBridgeTest, ScrambledFramesReachTheScriptsLikePlainOnes)
{
    cbsim::RodConfig config;
    config.form = cbsim::FrameForm::Scrambled;
    Connect(config);
    cbsim::SetAxes(65535, 0, 4096);
    cbsim::SetKey(gsensor::kKeyFifth, true);
    // The extremes 65535 and 0 pass unchanged and the fifth key arrives as key 5, so scripts need
    // not know the frame form. It can be read from the wapper's encode mode.
    EXPECT_EQ(NextFrames(1), (std::vector<std::string>{"OnKey1ButtonEvent(0)", "OnKey2ButtonEvent(0)",
                                                       "OnKey3ButtonEvent(0)", "OnKey4ButtonEvent(0)",
                                                       "OnKey5ButtonEvent(1)", "OnXDegreeEvent(65535,0,4096)"}));
    EXPECT_TRUE(libOrreryGSensor::sharedManager()->bleWapper()->isEncodeMode());
}

TEST_F(GSensorBridgeTest, PowerStatesAreReportedWithTheirTexts)
{
    _InitGSensor();
    RunFor(0.1);
    Messages().Take();
    // Three unusable states share the text No, resetting has its own, and unknown stays silent.
    // Each entry differs from the state before it, so each step is a real change.
    const std::pair<CBManagerState, const char*> cases[] = {
        {CBManagerStatePoweredOff, "OnCONNECTNotificationEvent(No)"},
        {CBManagerStateUnauthorized, "OnCONNECTNotificationEvent(No)"},
        {CBManagerStateUnsupported, "OnCONNECTNotificationEvent(No)"},
        {CBManagerStateResetting, "OnCONNECTNotificationEvent(1.该设备不支持蓝牙功能,请检查系统设置)"},
        {CBManagerStateUnknown, nullptr},
        {CBManagerStatePoweredOn, kPowerOnText},
    };
    for (const auto& c : cases)
    {
        cbsim::SetPowerState(c.first);
        RunFor(0.1);
        std::vector<std::string> seen = Messages().Take();
        if (c.second == nullptr)
            EXPECT_TRUE(seen.empty());
        else
            EXPECT_EQ(seen, (std::vector<std::string>{c.second})) << c.first;
    }
}

TEST_F(GSensorBridgeTest, StopScanDisconnectsButLeavesTheScanRunning)
{
    cbsim::AdvertiseRod(cbsim::RodConfig());
    _InitGSensor();
    _onOrreryStartScan();
    RunFor(2.0);
    _onOrreryStopScan();
    EXPECT_TRUE(BLEAgent::GetShareAgent()->isScanning());
    EXPECT_EQ(libOrreryGSensor::sharedManager()->deviceArray(), (std::vector<std::string>{"OrreryRod"}));
    RunFor(9.0);
    EXPECT_FALSE(BLEAgent::GetShareAgent()->isScanning());
    // The countdown's end empties the bridge's list and tells the scripts nothing.
    EXPECT_TRUE(libOrreryGSensor::sharedManager()->deviceArray().empty());
    // Messages have not been taken since the start, so this list covers the whole run and shows
    // that neither the stop nor the expiry was reported.
    EXPECT_EQ(Messages().Take(), (std::vector<std::string>{kPowerOnText, "OnRceiveDeviceNameEvent(OrreryRod)"}));
}

TEST_F(GSensorBridgeTest, VibrationCommandsAreWrittenWithTheirType)
{
    Connect();
    _onOrreryColiderEngine(true);
    _onOrreryColiderEngine(false);
    ASSERT_EQ(cbsim::RecordedWrites().size(), 2u);
    EXPECT_EQ(Hex(cbsim::RecordedWrites()[0].bytes), "5AFF");
    EXPECT_EQ(Hex(cbsim::RecordedWrites()[1].bytes), "5A00");
    EXPECT_EQ(cbsim::RecordedWrites()[0].type, CBCharacteristicWriteWithoutResponse);
    // The time equals Now() because the command is written within the call and nothing advances
    // the clock after it.
    EXPECT_DOUBLE_EQ(cbsim::RecordedWrites()[0].time, Now());
}

TEST_F(GSensorBridgeTest, HostileFramesAreDroppedAndTheLinkRecovers)
{
    Connect();
    const char* const hostile[] = {
        "53",                                       // one byte
        "5302",                                     // header only
        "530200000000000011",                       // short 'S': would over-read
        "53020000000000001100000000000000000000FF", // long 'S'
        "6302FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", // long 'c': would index past the table
        "6302000000000000000000000000",             // 'c' with a wrong sum
        "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",   // no known form
    };
    for (const char* frame : hostile)
        ASSERT_TRUE(cbsim::SendRawFrame(FromHex(frame)));
    cbsim::TruncateFrames(5);
    // Ten frame periods: five truncated frames, then whole ones again.
    std::vector<std::string> seen = NextFrames(10);
    // Seven hostile frames and five truncated ones make 12.
    EXPECT_EQ(libOrreryGSensor::sharedManager()->bleWapper()->rejectedFrames(), 12u);
    // About five of the ten periods deliver whole frames; one more or less is allowed for where
    // the window starts and ends.
    EXPECT_GE(seen.size(), 4u);
    EXPECT_LE(seen.size(), 6u);
    // rfind limited to position 0 tests the prefix. A key message here would mean that a rejected
    // frame had touched the key state.
    for (const std::string& message : seen)
        EXPECT_EQ(message.rfind("OnXDegreeEvent(", 0), 0u);
    EXPECT_TRUE(libOrreryGSensor::sharedManager()->bleWapper()->isConnected());
}
} // namespace gsensorbridgetests
