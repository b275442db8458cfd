/*
 * Drives a BLEAgent against the simulated Bluetooth stack and checks what it posts, returns and
 * writes. Tests put devices on the air through cbsim, call the agent and let time pass with
 * RunFor, because discovery, connection and timeouts need it to progress. Recorders turn the
 * agent's connect, scan and read notifications into strings, and Take hands over what has gathered
 * since the previous Take, so a bare Take discards the set-up's notices before the part under
 * test. The namesake fixture builds on the plain one and begins after a lost connection.
 */
#include "Libraries/Plugins/iOS/BLEAgent.h"
#include "Libraries/Plugins/iOS/RodFrame/GSensorFrame.h"
#include "Libraries/Plugins/iOS/Tests/RodLinkFixture.h"

#include <gtest/gtest.h>

namespace bleagenttests
{
using namespace rodlinktests;

// Base of the agent tests. The recorders are made before the agent, so that a notice posted from
// its first moment on would be caught. ConnectRod is the common way to a finished connection; it
// takes whatever is listed at index 0, so a test that adds other devices must see to it that the
// rod is listed first.
class BLEAgentTest : public RodLinkTest
{
protected:
    void SetUp() override
    {
        RodLinkTest::SetUp();
        m_States = std::make_unique<NotificationRecorder>(kBLEConnectNotification, [](const NSNotification& n)
                                                          { return std::string(BLEAgent::StateText(n)); });
        m_Scans = std::make_unique<NotificationRecorder>(kBLEScanNotification, [](const NSNotification& n)
                                                         { return BLEAgent::NotifiedPeripheral(n)->name(); });
        m_Reads = std::make_unique<NotificationRecorder>(kBLEReadDataNotification, [](const NSNotification& n)
                                                         { return Hex(*BLEAgent::NotifiedData(n)); });
        m_Agent = std::make_unique<BLEAgent>();
    }
    void TearDown() override
    {
        // The agent goes first, while the recorders it posts to and the simulated stack under the
        // base fixture still exist.
        m_Agent.reset();
        m_States.reset();
        m_Scans.reset();
        m_Reads.reset();
        RodLinkTest::TearDown();
    }

    // Scans until the rod is listed, then connects to it.
    void ConnectRod(const cbsim::RodConfig& config = cbsim::RodConfig())
    {
        cbsim::AdvertiseRod(config);
        m_Agent->StartScan();
        RunFor(0.1);
        // A failed assertion here leaves ConnectRod but not the calling test, which then runs on
        // without a connection.
        ASSERT_GE(m_Agent->peripheralCount(), 1u);
        ASSERT_TRUE(m_Agent->connectbyIndex(0));
        // Long enough for the connection and its discovery to finish, but shorter than the agent's
        // connect timeout, which the failure tests rely on.
        RunFor(0.2);
    }

    std::unique_ptr<NotificationRecorder> m_States;
    std::unique_ptr<NotificationRecorder> m_Scans;
    std::unique_ptr<NotificationRecorder> m_Reads;
    std::unique_ptr<BLEAgent> m_Agent;
};

TEST_F(BLEAgentTest, ListsNamedPeripheralsOnceInDiscoveryOrder)
{
    cbsim::AddBystander("Heart", true);
    // A device without a name stays off the list: the notices and the count of 2 below leave it
    // out.
    cbsim::AddBystander("", false);
    cbsim::AdvertiseRod(cbsim::RodConfig());
    m_Agent->StartScan();
    RunFor(2.0); // several advertisements of each
    EXPECT_EQ(m_Scans->Take(), (std::vector<std::string>{"Heart", "OrreryRod"}));
    EXPECT_EQ(m_Agent->peripheralCount(), 2u);
    EXPECT_EQ(m_Agent->getBlePeripheral(1)->name(), "OrreryRod");
    EXPECT_EQ(m_Agent->getBlePeripheral(2), nullptr);
    EXPECT_EQ(m_Agent->getBlePeripheral(-1), nullptr);

    // A new scan empties the list and lists them again.
    m_Agent->StartScan();
    // No time has run since StartScan, so the emptying happens in the call itself and not with the
    // first new discovery.
    EXPECT_EQ(m_Agent->peripheralCount(), 0u);
    RunFor(0.1);
    EXPECT_EQ(m_Scans->Take().size(), 2u);
}

TEST_F(BLEAgentTest, ConnectReportsEachStateAndSubscribes)
{
    ConnectRod();
    // A complete connection reports "Connected" twice, which is why other tests count four states
    // or look at the last one.
    EXPECT_EQ(m_States->Take(), (std::vector<std::string>{"StartConnect", "Connecting", "Connected", "Connected"}));
    EXPECT_FALSE(m_Agent->isConnecting());
    EXPECT_FALSE(m_Agent->isScanning()); // a successful connect stops the scan
    // Drops the frames that arrived while connecting, so that the count covers just the next
    // second.
    m_Reads->Take();
    RunFor(1.0);
    // 50 notified frames a second.
    std::vector<std::string> frames = m_Reads->Take();
    // One frame of slack either way, as a frame may fall on an edge of the window.
    EXPECT_GE(frames.size(), 49u);
    EXPECT_LE(frames.size(), 51u);
    // 53 is the plain form's tag 'S' and 02 the form version.
    EXPECT_EQ(frames.front().substr(0, 4), "5302");
}

TEST_F(BLEAgentTest, RefusesBadIndicesAndASecondAttempt)
{
    cbsim::AdvertiseRod(cbsim::RodConfig());
    m_Agent->StartScan();
    RunFor(0.1);
    // With the rod alone on the list, 1 is the first index past its end. Without a connection,
    // refusing it has no side effect and posts no state.
    EXPECT_FALSE(m_Agent->connectbyIndex(1));
    EXPECT_FALSE(m_Agent->connectbyIndex(-1));
    EXPECT_TRUE(m_States->Take().empty());
    EXPECT_TRUE(m_Agent->connectbyIndex(0));
    EXPECT_FALSE(m_Agent->connectbyIndex(0)); // attempt under way
    RunFor(0.2);
    // Still the four states of one connection, so the refused second call added none.
    EXPECT_EQ(m_States->Take().size(), 4u);

    // With a connection, a bad index still ends it.
    EXPECT_FALSE(m_Agent->connectbyIndex(5));
    // The end of the link is reported through a callback, so time must run before the state is
    // there.
    RunFor(0.1);
    EXPECT_EQ(m_States->Take(), (std::vector<std::string>{"Disconnect"}));
    EXPECT_EQ(m_Agent->GetPeripheral(), nullptr);
}

TEST_F(BLEAgentTest, WriteTypeFollowsTheWriteCharacteristicsProperties)
{
    struct Case
    {
        uint32_t properties;
        CBCharacteristicWriteType type;
    };
    // Property 4 permits writes without response and 8 writes with response. 12 is both together,
    // and WriteData then prefers the one with response.
    const Case cases[] = {{4, CBCharacteristicWriteWithoutResponse},
                          {8, CBCharacteristicWriteWithResponse},
                          {12, CBCharacteristicWriteWithResponse}};
    for (const Case& c : cases)
    {
        cbsim::RodConfig config;
        config.writeProperties = c.properties;
        ConnectRod(config);
        // Empties the record so that the single write expected below belongs to this round.
        cbsim::ClearRecordedWrites();
        EXPECT_TRUE(m_Agent->WriteData(NSData{0x5A, 0xFF}));
        RunFor(0.05);
        ASSERT_EQ(cbsim::RecordedWrites().size(), 1u) << c.properties;
        EXPECT_EQ(cbsim::RecordedWrites()[0].type, c.type) << c.properties;
        EXPECT_EQ(Hex(cbsim::RecordedWrites()[0].bytes), "5AFF");
        // Ends the link so that the next round's ConnectRod starts a new connection, with the next
        // properties in force.
        m_Agent->disconnect();
        RunFor(0.1);
    }
}

TEST_F(BLEAgentTest, WriteWithoutResponseNoticeFollowsTheIntervalSetting)
{
    // The two kinds of notice differ in their data: null after a write without response, the
    // characteristic's value after an answered one. The recorder reduces them to "nil" and "data".
    NotificationRecorder notices(kBLEWriteDataNotification, [](const NSNotification& n)
                                 { return BLEAgent::NotifiedData(n) == nullptr ? std::string("nil") : "data"; });
    cbsim::RodConfig config;
    config.writeProperties = 12; // both write types
    ConnectRod(config);
    // Default: 80 ms; a setting v: v x 6 ms. Always without response, whatever the write type.
    const std::pair<int32_t, double> cases[] = {{-1, 0.080}, {5, 0.030}};
    for (const auto& c : cases)
    {
        m_Agent->setIntervalTime(c.first);
        cbsim::ClearRecordedWrites();
        ASSERT_TRUE(m_Agent->WriteDataWithoutRespones(NSData{0x5A, 0x01}));
        // Brackets the due time by 4 ms on both sides. With setting 5 the notice is due at 5 x 6 =
        // 30 ms, so nothing may have come at 26 ms and it must be there at 34 ms.
        RunFor(c.second - 0.004);
        EXPECT_TRUE(notices.seen().empty()) << c.first;
        RunFor(0.008);
        EXPECT_EQ(notices.Take(), (std::vector<std::string>{"nil"})) << c.first;
        ASSERT_EQ(cbsim::RecordedWrites().size(), 1u);
        EXPECT_EQ(cbsim::RecordedWrites()[0].type, CBCharacteristicWriteWithoutResponse);
    }
    // A write with response is answered by the rod with the characteristic's value.
    EXPECT_TRUE(m_Agent->WriteData(NSData{0x5A, 0xFF}));
    RunFor(0.05);
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"data"}));
}

TEST_F(BLEAgentTest, WritesAfterTheLinkEndsAreRefused)
{
    ConnectRod();
    ASSERT_TRUE(cbsim::DropLink());
    RunFor(0.1);
    // Just the last state matters here, since those of the connection were not taken.
    EXPECT_EQ(m_States->Take().back(), "Disconnect");
    EXPECT_FALSE(m_Agent->WriteData(NSData{0x5A, 0x00}));
    EXPECT_TRUE(Log().Contains("not written"));
    EXPECT_TRUE(cbsim::RecordedWrites().empty());

    // Until the next connection reaches "Connected".
    m_Agent->StartScan();
    RunFor(0.1);
    ASSERT_TRUE(m_Agent->connectbyIndex(0));
    // No time has run since connectbyIndex, so the attempt is accepted but has not reached
    // "Connected"; having a peripheral under way is not enough to write.
    EXPECT_FALSE(m_Agent->WriteData(NSData{0x5A, 0x00}));
    RunFor(0.2);
    EXPECT_TRUE(m_Agent->WriteData(NSData{0x5A, 0x00}));
}

TEST_F(BLEAgentTest, DiscoveryThatNeverCompletesTimesOutAndFreesTheLink)
{
    // The link itself comes up, hence "Connecting", but the discovery after it gives no result, so
    // the attempt stays open.
    cbsim::FailNext(cbsim::Failure::Discovery);
    ConnectRod();
    EXPECT_EQ(m_States->Take(), (std::vector<std::string>{"StartConnect", "Connecting"}));
    EXPECT_TRUE(m_Agent->isConnecting());
    EXPECT_FALSE(m_Agent->connectbyIndex(0));

    // ConnectRod has already used 0.2 s of the timeout, so waiting its full length again passes
    // the deadline.
    RunFor(BLEAgent::kConnectTimeout);
    EXPECT_EQ(m_States->Take(), (std::vector<std::string>{"Disconnect"}));
    EXPECT_FALSE(m_Agent->isConnecting());
    EXPECT_EQ(m_Agent->GetPeripheral(), nullptr);
    EXPECT_TRUE(Log().Contains("disconnecting"));

    // The link is free: the next attempt connects.
    m_Agent->StartScan();
    RunFor(0.1);
    ASSERT_TRUE(m_Agent->connectbyIndex(0));
    RunFor(0.2);
    EXPECT_EQ(m_States->Take().back(), "Connected");
}

// The link was not up when the time ran out, so the end is reported as "ConnectFailed"; an attempt
// that got as far as "Connecting" ends in "Disconnect" instead.
TEST_F(BLEAgentTest, AttemptToADeviceOutOfRangeTimesOutAsAFailure)
{
    cbsim::AdvertiseRod(cbsim::RodConfig());
    m_Agent->StartScan();
    RunFor(0.1);
    cbsim::StopAdvertising(); // walked away: the attempt stays pending
    ASSERT_TRUE(m_Agent->connectbyIndex(0));
    // The attempt began just now, so the wait needs a margin beyond the timeout.
    RunFor(BLEAgent::kConnectTimeout + 0.5);
    EXPECT_EQ(m_States->Take(), (std::vector<std::string>{"StartConnect", "ConnectFailed"}));
    EXPECT_FALSE(m_Agent->isConnecting());
}

TEST_F(BLEAgentTest, FailedConnectFreesTheLink)
{
    cbsim::FailNext(cbsim::Failure::Connect);
    ConnectRod();
    // The failure is reported within ConnectRod's 0.2 s, without waiting for the timeout.
    EXPECT_EQ(m_States->Take(), (std::vector<std::string>{"StartConnect", "ConnectFailed"}));
    EXPECT_FALSE(m_Agent->isConnecting());
    EXPECT_EQ(m_Agent->GetPeripheral(), nullptr);
}

TEST_F(BLEAgentTest, ReplacedAttemptsEndDoesNotFreeTheRunningOne)
{
    cbsim::AdvertiseRod(cbsim::RodConfig());
    cbsim::AddBystander("Other", true);
    ConnectRod();
    m_States->Take();
    // Connecting to the second device cancels the first; its disconnect
    // callback must not clear the new attempt.
    ASSERT_TRUE(m_Agent->connectbyIndex(1));
    // Gives the first device's disconnect time to arrive while the second attempt is still
    // unfinished.
    RunFor(0.01);
    EXPECT_TRUE(m_Agent->isConnecting());
    // The refusal shows that the running attempt still holds the link, which a wrongly cleared
    // state would have given away.
    EXPECT_FALSE(m_Agent->connectbyIndex(0));
}

TEST_F(BLEAgentTest, PowerOffCancelsTheConnectionAndPowerOnScans)
{
    ConnectRod();
    m_States->Take();
    cbsim::SetPowerState(CBManagerStatePoweredOff);
    RunFor(0.1);
    EXPECT_EQ(m_States->Take(), (std::vector<std::string>{"Disconnect"}));
    // Empties the recorder so that a rod listed again after power returns would show up.
    m_Scans->Take();
    cbsim::SetPowerState(CBManagerStatePoweredOn);
    RunFor(0.1);
    // The powered-on report scans without emptying the list: the rod is known already.
    EXPECT_TRUE(m_Scans->Take().empty());
    EXPECT_EQ(m_Agent->peripheralCount(), 1u);
}

// The rod link dropped, and a neighbour's device advertising the same name is
// in range: reconnecting goes back to the controller that was connected.
class BLEAgentNamesakeTest : public BLEAgentTest
{
protected:
    void SetUp() override
    {
        BLEAgentTest::SetUp();
        ConnectRod();
        m_Rod = m_Agent->GetPeripheral()->identifier();
        // The agent keeps the identifier of the controller it connected, and the redirecting
        // tested below depends on it.
        ASSERT_EQ(m_Agent->rememberedIdentifier(), m_Rod);
        ASSERT_TRUE(cbsim::DropLink());
        RunFor(0.1);
        // Takes the rod off the air before the namesake appears, so that the new scan can list the
        // namesake alone.
        cbsim::StopAdvertising();
        cbsim::AddBystander("OrreryRod", true);
        m_States->Take();
        m_Agent->StartScan();
        RunFor(0.3);
        ASSERT_EQ(m_Agent->peripheralCount(), 1u);
        // The names are equal, so the identifier is what tells the two devices apart.
        ASSERT_NE(m_Agent->getBlePeripheral(0)->identifier(), m_Rod);
    }
    const std::vector<std::string> kConnected{"StartConnect", "Connecting", "Connected", "Connected"};
    std::string m_Rod;
};

TEST_F(BLEAgentNamesakeTest, ANamesakeListedFirstWaitsForTheControllerLastConnected)
{
    EXPECT_TRUE(m_Agent->connectbyIndex(0)); // taken, but nothing starts yet
    RunFor(0.5);
    EXPECT_TRUE(m_States->Take().empty());
    EXPECT_EQ(m_Agent->GetPeripheral(), nullptr);
    cbsim::AdvertiseRod(cbsim::RodConfig());
    RunFor(0.5);
    // The rod's return completes the earlier request without another connectbyIndex call.
    EXPECT_EQ(m_States->Take(), kConnected);
    ASSERT_NE(m_Agent->GetPeripheral(), nullptr);
    EXPECT_EQ(m_Agent->GetPeripheral()->identifier(), m_Rod);

    // Both listed: the namesake's index connects the remembered controller at once.
    ASSERT_TRUE(cbsim::DropLink());
    RunFor(0.1);
    m_Agent->StartScan();
    RunFor(0.3);
    ASSERT_EQ(m_Agent->peripheralCount(), 2u);
    // The order of the two is not relied on: with the rod at 0 the namesake is 1, otherwise 0.
    const int32_t namesake = m_Agent->getBlePeripheral(0)->identifier() == m_Rod ? 1 : 0;
    m_States->Take();
    EXPECT_TRUE(m_Agent->connectbyIndex(namesake));
    RunFor(0.3);
    EXPECT_EQ(m_States->Take(), kConnected);
    EXPECT_EQ(m_Agent->GetPeripheral()->identifier(), m_Rod);
}

TEST_F(BLEAgentNamesakeTest, WhenTheScanEndsWithoutItTheNamesakeIsConnected)
{
    // A scan restarted at once drops the waiting connect.
    EXPECT_TRUE(m_Agent->connectbyIndex(0));
    // No time runs between the two calls, so the new scan begins before the end of the old one can
    // set off the fallback to the namesake.
    m_Agent->StopScan();
    m_Agent->StartScan();
    RunFor(0.3);
    EXPECT_TRUE(m_States->Take().empty());
    // Nor after a disconnect or a power loss.
    EXPECT_TRUE(m_Agent->connectbyIndex(0));
    // Nothing is connected yet, but the call also withdraws the waiting request, so the end of the
    // scan has nothing to fall back on.
    m_Agent->disconnect();
    m_Agent->StopScan();
    RunFor(0.3);
    EXPECT_TRUE(m_States->Take().empty());
    m_Agent->StartScan();
    RunFor(0.3);
    EXPECT_TRUE(m_Agent->connectbyIndex(0));
    cbsim::SetPowerState(CBManagerStatePoweredOff);
    m_Agent->StopScan();
    RunFor(0.3);
    cbsim::SetPowerState(CBManagerStatePoweredOn);
    RunFor(0.3);
    // The scan that starts with the returning power does not revive the request made before the
    // loss.
    EXPECT_TRUE(m_States->Take().empty());
    EXPECT_EQ(m_Agent->GetPeripheral(), nullptr);
    m_Agent->StartScan();
    RunFor(0.3);
    // A scan that ends: the rod did not come back, the device asked for is tried.
    EXPECT_TRUE(m_Agent->connectbyIndex(0));
    // The same call as in the opening case, but now time passes with no new scan, so the fallback
    // takes place.
    m_Agent->StopScan();
    RunFor(0.1);
    const std::vector<std::string> states = m_States->Take();
    // Must hold before states[0] is read, as indexing an empty vector is undefined.
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states[0], "StartConnect");
    ASSERT_NE(m_Agent->GetPeripheral(), nullptr);
    EXPECT_NE(m_Agent->GetPeripheral()->identifier(), m_Rod);
}

TEST_F(BLEAgentNamesakeTest, OtherNamesAreNeverRedirected)
{
    // Added while the set-up's scan is still running and the namesake is already listed, which
    // puts it at index 1.
    cbsim::AddBystander("Speaker", true);
    RunFor(0.5);
    ASSERT_EQ(m_Agent->peripheralCount(), 2u);
    EXPECT_TRUE(m_Agent->connectbyIndex(1));
    RunFor(0.1);
    const std::vector<std::string> states = m_States->Take();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states[0], "StartConnect");
    // The rod is still remembered and absent, but a device with a different name is connected at
    // once instead of waiting.
    EXPECT_EQ(m_Agent->GetPeripheral()->name(), "Speaker");
}

TEST_F(BLEAgentTest, ALostLinkEndsTheRunningScanBeforeItIsReported)
{
    ConnectRod();
    m_Agent->StartScan(); // scanning while connected
    RunFor(0.5);
    ASSERT_TRUE(m_Agent->isScanning());
    m_Scans->Take();
    m_States->Take();
    // Starts as true so that the test also fails if the notice does not come.
    bool scanningAtNotice = true;
    // Samples the scan state from inside the notice, which proves the order: by the time observers
    // hear of the lost link, the scan has already been stopped. Looking after RunFor could not
    // tell which came first.
    NSObserverToken token = NSNotificationCenter::defaultCenter().addObserverForName(
        kBLEConnectNotification, nullptr, [&](const NSNotification&) { scanningAtNotice = m_Agent->isScanning(); });
    ASSERT_TRUE(cbsim::DropLink());
    RunFor(1.0); // the rod advertises again at once
    // The handler refers to a local variable, so it has to be removed before that goes out of
    // scope.
    NSNotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(m_States->Take(), (std::vector<std::string>{"Disconnect"}));
    EXPECT_FALSE(scanningAtNotice);
    // Nothing the old scan found reaches a list the scripts have emptied on the notice.
    EXPECT_TRUE(m_Scans->Take().empty());
    EXPECT_FALSE(m_Agent->isScanning());
}

} // namespace bleagenttests
