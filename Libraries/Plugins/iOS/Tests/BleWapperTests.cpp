/*
 * Checks how BleWapper turns link events and rod frames into notifications and state. Tests either
 * post the central's notifications by hand, or advertise a simulated rod and advance the clock
 * with RunFor. The wapper posts its results to the notification centre, where recorders turn them
 * into strings that Take() hands to the assertions. The fixture creates the recorders before the
 * wapper and destroys them after it, so they are listening for its whole life. The last test
 * stands apart and checks the text formats of the shared log helper.
 */
#include "Libraries/Plugins/iOS/BLEAgent.h"
#include "Libraries/Plugins/iOS/BleWapper.h"
#include "Libraries/Plugins/iOS/LogDataHelper.h"
#include "Libraries/Plugins/iOS/Tests/RodLinkFixture.h"

#include <gtest/gtest.h>

namespace blewappertests
{
using namespace rodlinktests;

class BleWapperTest : public RodLinkTest
{
protected:
    void SetUp() override
    {
        RodLinkTest::SetUp();
        m_States = std::make_unique<NotificationRecorder>(kBLEStateChangeNotification, [](const NSNotification& n)
                                                          { return std::to_string(BleWapper::Number(n)); });
        m_Timer = std::make_unique<NotificationRecorder>(kBLEGSensorScanTimerNotification, [](const NSNotification& n)
                                                         { return std::to_string(BleWapper::Number(n)); });
        m_Names = std::make_unique<NotificationRecorder>(kBLEGSensorScanDeviceNotification,
                                                         [](const NSNotification& n)
                                                         {
                                                             const std::string* name = BleWapper::DeviceName(n);
                                                             return name != nullptr ? *name : std::string("nil");
                                                         });
        // Only _axis_x1 is kept from an info, enough to tell the frames here apart; a payload that
        // SensorInfo refuses shows up as "bad" instead of vanishing.
        m_Infos = std::make_unique<NotificationRecorder>(kBLEGSensorInfoNotification,
                                                         [](const NSNotification& n)
                                                         {
                                                             GSensor_info info;
                                                             return BleWapper::SensorInfo(n, &info)
                                                                        ? std::to_string(info._axis_x1)
                                                                        : std::string("bad");
                                                         });
        m_Wapper = std::make_unique<BleWapper>();
    }
    void TearDown() override
    {
        m_Wapper.reset();
        m_States.reset();
        m_Timer.reset();
        m_Names.reset();
        m_Infos.reset();
        RodLinkTest::TearDown();
    }

    static void PostCentralState(const char* text)
    {
        NSNotificationCenter::defaultCenter().postNotificationName(kBLEConnectNotification, text);
    }
    static void PostFrame(const NSData& frame)
    {
        // The payload is the address of the caller's frame, so the frame has to live until the
        // post returns. Delivery is synchronous, which the assertions right after a post rely on.
        NSNotificationCenter::defaultCenter().postNotificationName(kBLEReadDataNotification, &frame);
    }

    std::unique_ptr<NotificationRecorder> m_States;
    std::unique_ptr<NotificationRecorder> m_Timer;
    std::unique_ptr<NotificationRecorder> m_Names;
    std::unique_ptr<NotificationRecorder> m_Infos;
    std::unique_ptr<BleWapper> m_Wapper;
};

TEST_F(BleWapperTest, MapsCentralTextsToLinkStates)
{
    // StartConnect gives 0, Connecting 1, Connected 2, ConnectFailed -1 and Disconnect -2. The
    // failure also re-arms the duplicate check, which is why the later Connected posts 2 again.
    for (const char* text :
         {"StartConnect", "Connecting", "Connected", "Connected", "Bogus", "ConnectFailed", "Connected", "Disconnect"})
        PostCentralState(text);
    // The second "Connected" of one connection and unknown texts post nothing.
    EXPECT_EQ(m_States->Take(), (std::vector<std::string>{"0", "1", "2", "-1", "2", "-2"}));
    EXPECT_FALSE(m_Wapper->isConnected());
    EXPECT_EQ(m_Wapper->dataMode(), -1);
    EXPECT_TRUE(m_Wapper->setTimes(20));
    PostCentralState("Connected");
    EXPECT_FALSE(m_Wapper->setTimes(30)); // guarded while connected
}

TEST_F(BleWapperTest, ConnectionClearsTheLatchesSoHeldKeysReportAgain)
{
    const NSData plain = FromHex("53020000000000001100000000000000000000"); // speed key held
    PostCentralState("Connected");
    PostFrame(plain);
    ASSERT_EQ(m_Wapper->gSensorInfo()._key_speed, 1);
    PostFrame(plain);
    // -1 means no change since the last frame: the key is still held, so its latch yields no
    // second press.
    EXPECT_EQ(m_Wapper->gSensorInfo()._key_speed, -1);
    PostCentralState("Disconnect");
    PostCentralState("Connected");
    PostFrame(plain);
    EXPECT_EQ(m_Wapper->gSensorInfo()._key_speed, 1);
    EXPECT_EQ(m_Infos->Take().size(), 3u);
}

TEST_F(BleWapperTest, FramesWithoutAConnectionAreDroppedAndCounted)
{
    // Offsets 13 and 14 hold F0 10, big-endian for _axis_x1: 0xF0 * 256 + 0x10 = 61456.
    const NSData plain = FromHex("53020000000000000000000000F01000000000");
    PostFrame(plain);
    EXPECT_TRUE(m_Infos->Take().empty());
    EXPECT_EQ(m_Wapper->rejectedFrames(), 1u);
    EXPECT_TRUE(Log().Contains("no controller connected"));
    PostCentralState("Connected");
    PostFrame(plain);
    EXPECT_EQ(m_Infos->Take(), (std::vector<std::string>{"61456"}));
    // A flood of bad frames logs a handful of lines, not one per frame.
    size_t before = Log().Count();
    // Three bytes carry the plain header but not the 19-byte length, so each such frame is
    // rejected. The earlier drop still counts after connecting: 1 + 1000 = 1001.
    for (int i = 0; i < 1000; ++i)
        PostFrame(NSData{0x53, 0x02, 0x00});
    EXPECT_EQ(m_Wapper->rejectedFrames(), 1001u);
    EXPECT_LE(Log().Count() - before, 4u);
    PostFrame(NSData()); // an empty value is not counted
    EXPECT_EQ(m_Wapper->rejectedFrames(), 1001u);
}

TEST_F(BleWapperTest, ScanCountdownTicksEverySecondThenStopsTheScan)
{
    cbsim::AdvertiseRod(cbsim::RodConfig());
    m_Wapper->StartScan(10);
    // The first tick comes after one second with 9, the tenth with 0; the extra half second keeps
    // the check clear of the last tick.
    RunFor(10.5);
    EXPECT_EQ(m_Timer->Take(), (std::vector<std::string>{"9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}));
    EXPECT_FALSE(BLEAgent::GetShareAgent()->isScanning());
    EXPECT_EQ(m_Names->Take(), (std::vector<std::string>{"OrreryRod"}));
    EXPECT_EQ(m_Wapper->deviceNames(), (std::vector<std::string>{"OrreryRod"}));
}

TEST_F(BleWapperTest, ZeroSecondsScansWithoutCountdownAndARestartStartsOver)
{
    // Zero seconds means no time limit, not an immediate stop.
    m_Wapper->StartScan(0);
    RunFor(3.0);
    EXPECT_TRUE(m_Timer->Take().empty());
    EXPECT_TRUE(BLEAgent::GetShareAgent()->isScanning());

    m_Wapper->StartScan(5);
    RunFor(2.5);
    // The first countdown has posted 4 and 3 by now. The restart has to drop its timer, or
    // leftover ticks would mix with the new 2, 1, 0.
    m_Wapper->StartScan(3);
    RunFor(4.0);
    EXPECT_EQ(m_Timer->Take(), (std::vector<std::string>{"4", "3", "2", "1", "0"}));
}

TEST_F(BleWapperTest, ConnectEndsTheCountdownWithZero)
{
    cbsim::AdvertiseRod(cbsim::RodConfig());
    m_Wapper->StartScan(10);
    RunFor(1.5);
    EXPECT_FALSE(m_Wapper->ConnectDevice(3)); // refused: the countdown goes on
    EXPECT_TRUE(m_Wapper->isCountingDown());
    EXPECT_TRUE(m_Wapper->ConnectDevice(0));
    EXPECT_FALSE(m_Wapper->isCountingDown());
    RunFor(3.0);
    // After 1.5 seconds only 9 has been posted; the 0 comes from the accepted connect at once, and
    // the three further seconds add no tick.
    EXPECT_EQ(m_Timer->Take(), (std::vector<std::string>{"9", "0"}));
    EXPECT_EQ(m_States->Take(), (std::vector<std::string>{"0", "1", "2"}));
    std::string name;
    EXPECT_TRUE(m_Wapper->getCurDevice(&name));
    EXPECT_EQ(name, "OrreryRod");
}

TEST_F(BleWapperTest, VibrationIsRefusedWithoutAController)
{
    EXPECT_FALSE(m_Wapper->setVibrates(true));
    EXPECT_TRUE(cbsim::RecordedWrites().empty());
    cbsim::AdvertiseRod(cbsim::RodConfig());
    m_Wapper->StartScan(10);
    RunFor(0.1);
    ASSERT_TRUE(m_Wapper->ConnectDevice(0));
    RunFor(0.2);
    EXPECT_TRUE(m_Wapper->setVibrates(true));
    // True means the command was accepted, not that the rod vibrates: switching off returns true
    // as well.
    EXPECT_TRUE(m_Wapper->setVibrates(false));
    EXPECT_TRUE(m_Wapper->setVibratesEx(0x42));
    // Each command is two bytes, 5A and a value: FF for on, 00 for off, or the number given to
    // setVibratesEx.
    ASSERT_EQ(cbsim::RecordedWrites().size(), 3u);
    EXPECT_EQ(Hex(cbsim::RecordedWrites()[0].bytes), "5AFF");
    EXPECT_EQ(Hex(cbsim::RecordedWrites()[1].bytes), "5A00");
    EXPECT_EQ(Hex(cbsim::RecordedWrites()[2].bytes), "5A42");
}

TEST(LogDataHelper, StaysEmptyWhileOffAndFormatsWhenOn)
{
    LogDataHelper* log = LogDataHelper::GetShareHelper();
    // The helper is one shared object, so text or a switch setting left by other code has to be
    // cleared first.
    log->ResetLog();
    log->ShowLog(false);
    log->LogMessage("Start Scan");
    EXPECT_TRUE(log->logString().empty());
    EXPECT_TRUE(log->lastLogString().empty());

    log->ShowLog(true);
    log->LogMessage("Start Scan");
    // Values are logged by their low byte: 0x1FF and -1 both print as FF.
    const int32_t values[] = {0x5A, 0x1FF, -1};
    log->LogMessage("Write", values, 3);
    log->LogMessage("Read", NSData{0x0A, 0xB0});
    log->ShowLog(false);
    const std::string& text = log->logString();
    // The Write and Read lines with data do not replace the last string, and switching the log off
    // keeps the text already collected.
    EXPECT_EQ(log->lastLogString(), "Start Scan");
    // "[hh:mm:ss SSS]" before each line.
    ASSERT_GE(text.size(), 14u);
    EXPECT_EQ(text[0], '[');
    EXPECT_EQ(text[13], ']');
    EXPECT_NE(text.find("]Start Scan\n"), std::string::npos);
    EXPECT_NE(text.find("]Write:5A FF FF \n"), std::string::npos);
    EXPECT_NE(text.find("]Read:0A B0 \n"), std::string::npos);
    log->ResetLog();
    EXPECT_TRUE(log->logString().empty());
    EXPECT_EQ(dataToHexString(NSData{0x00, 0xAB, 0x7F}), "00ab7f");
}
} // namespace blewappertests
