/*
 * Drives the simulated Bluetooth radio with text commands and checks what a central receives back
 * through its delegate callbacks. Each fixture test sets the rod up with a command, starts a
 * manager, and lets a recording delegate carry the link from discovery through connection and
 * service discovery to subscription. Delegate callbacks arrive only while the run loop runs, so a
 * test issues a command or call, runs the loop for some virtual time, then examines the recorded
 * lists. The command grammar is checked separately by parsing alone.
 */
#include "Libraries/Plugins/iOS/RodFrame/GSensorFrame.h"
#include "Platform/CoreBluetooth/CBSimulator.h"
#include "Platform/Foundation/FoundationClock.h"
#include "Platform/UIKit/UIControlInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace cbsimulatortests
{
// A central that connects to whatever it discovers first and subscribes to
// every notifying characteristic, recording what it hears.
class GreedyCentral : public CBCentralManagerDelegate, public CBPeripheralDelegate
{
public:
    void centralManagerDidUpdateState(CBCentralManager* central) override { states.push_back(central->state()); }
    void centralManagerDidDiscoverPeripheral(CBCentralManager* central, const std::shared_ptr<CBPeripheral>& p,
                                             const NSDictionary&, int) override
    {
        discovered.push_back(p->hasName() ? p->name() : "(nil)");
        if (peripheral == nullptr && p->hasName() && p->name() == "OrreryRod")
        {
            // Set before connecting, and not cleared on disconnect, so a repeated discovery starts
            // no second attempt and a lost link is not reopened.
            peripheral = p;
            central->connectPeripheral(p, nullptr);
        }
    }
    void centralManagerDidConnectPeripheral(CBCentralManager*, const std::shared_ptr<CBPeripheral>& p) override
    {
        // The delegate has to be in place before the reply to discoverServices is delivered, or
        // the chain stops here.
        p->setDelegate(this);
        p->discoverServices(nullptr);
    }
    void centralManagerDidDisconnectPeripheral(CBCentralManager*, const std::shared_ptr<CBPeripheral>&,
                                               const NSError* error) override
    {
        // A disconnect without an error is recorded as an empty string, so the list still gains
        // one entry per callback.
        disconnects.push_back(error != nullptr ? error->localizedDescription : "");
    }
    void peripheralDidDiscoverServices(CBPeripheral* p, const NSError*) override
    {
        // Callbacks are not delivered inside the call, so no reply can change the service list
        // while it is being walked.
        for (const auto& service : p->services())
            p->discoverCharacteristicsForService(nullptr, service.get());
    }
    void peripheralDidDiscoverCharacteristicsForService(CBPeripheral* p, CBService* service, const NSError*) override
    {
        for (const auto& ch : service->characteristics())
        {
            // Properties are a bit mask, so a characteristic that offers notification among other
            // things still passes.
            if (ch->properties() & CBCharacteristicPropertyNotify)
                p->setNotifyValue(true, ch.get());
            if (ch->UUID() == CBUUID::UUIDWithString("FFF2"))
                write = ch.get();
        }
    }
    void peripheralDidUpdateValueForCharacteristic(CBPeripheral*, CBCharacteristic* ch, const NSError*) override
    {
        // Values from other characteristics are dropped, which keeps frames to a single stream the
        // tests can index by byte.
        if (ch->UUID() == CBUUID::UUIDWithString("FFF1"))
            frames.push_back(ch->value());
    }
    void peripheralDidWriteValueForCharacteristic(CBPeripheral*, CBCharacteristic*, const NSError* error) override
    {
        // True means the write was accepted, false that it came back with an error.
        writeAnswers.push_back(error == nullptr);
    }

    std::vector<CBManagerState> states;
    std::vector<std::string> discovered;
    std::vector<std::string> disconnects;
    std::vector<NSData> frames;
    std::vector<bool> writeAnswers;
    std::shared_ptr<CBPeripheral> peripheral;
    // Not owning: the service's characteristic list holds the object. Null until FFF2 has been
    // discovered.
    CBCharacteristic* write = nullptr;
};

class CBSimulatorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Loop = std::make_unique<NSRunLoop>(&m_Clock);
        NSRunLoop::setMainRunLoop(m_Loop.get());
        cbsim::Reset();
    }
    void TearDown() override
    {
        // The manager goes first, while its delegate and the main run loop still exist. The loop
        // is unregistered before it is destroyed, so the main run loop pointer does not dangle.
        m_Manager.reset();
        cbsim::Reset();
        NSRunLoop::setMainRunLoop(nullptr);
        m_Loop.reset();
    }
    // The deadline is absolute, on the virtual clock: with the clock at 10.0, Run(0.2) runs until
    // 10.2.
    void Run(double seconds) { m_Loop->runUntilDate(m_Clock.Now() + seconds); }
    // Runs a control-input line at once.
    static void Command(const char* line)
    {
        UIControlCommand command;
        std::string error;
        // A fatal assertion here leaves only this helper. The calling test is marked as failed but
        // carries on with its next line.
        ASSERT_EQ(UIControlInput::parseLine(line, &command, &error), UIControlInput::kParsedCommand) << error;
        ASSERT_EQ(command.type, UIControlCommandType::Family);
        command.family->apply(command.arguments);
    }
    void StartCentral()
    {
        m_Manager = std::make_unique<CBCentralManager>(&m_Central, dispatch_get_main_queue());
        // Delivers the first state report. Until then the state is unknown, and a scan request
        // would be ignored.
        Run(0.01);
        m_Manager->scanForPeripheralsWithServices(nullptr, nullptr);
        // Gives discovery, connection and the service and characteristic replies time to follow
        // one another, each step being started by the callback before it.
        Run(0.2);
    }

    // Declared before the loop that points to it. Members are destroyed in reverse order, so the
    // clock outlives the loop, and the manager goes before its delegate.
    foundation::VirtualClock m_Clock{10.0};
    std::unique_ptr<NSRunLoop> m_Loop;
    GreedyCentral m_Central;
    std::unique_ptr<CBCentralManager> m_Manager;
};

TEST(CBSimulatorCommands, AreCheckedWhenRead)
{
    const char* const good[] = {
        "rod power off",
        "rod power on",
        "rod power resetting",
        "rod advertise OrreryRod",
        "rod advertise - c 4",
        "rod advertise Rod2 S 12",
        "rod advertise off",
        "rod bystander -",
        "rod rate 75",
        "rod pose 0 -30 10",
        "rod axes 0 65535 16",
        "rod press speed",
        "rod release 5",
        "rod reel -3",
        "rod reel 2 0.05",
        "rod swing cast",
        "rod swing pull",
        "rod frame 5302FF",
        "rod fail connect",
        "rod fail discovery",
        "rod fail disconnect",
        "rod fail frames 3",
        "rod power on # comment",
    };
    // Lines are parsed but not applied, so this test needs neither the fixture nor a run loop.
    for (const char* line : good)
        EXPECT_EQ(UIControlInput::parseLine(line, nullptr, nullptr), UIControlInput::kParsedCommand) << line;
    // Several of these sit just past an accepted value: 65536 against 65535 for an axis, or zero
    // reel steps where -3 is fine.
    const char* const bad[] = {
        "rod",
        "rod power",
        "rod power dim",
        "rod advertise",
        "rod advertise R x",
        "rod advertise R S 256",
        "rod rate 0",
        "rod rate fast",
        "rod pose 0 95 0",
        "rod pose 1 2",
        "rod axes 0 0 65536",
        "rod axes -1 0 0",
        "rod press trigger",
        "rod reel 0",
        "rod reel 2 0",
        "rod swing hook",
        "rod frame",
        "rod frame 5",
        "rod frame zz",
        "rod fail",
        "rod fail frames 0",
        "rod fly",
    };
    for (const char* line : bad)
    {
        std::string error;
        EXPECT_EQ(UIControlInput::parseLine(line, nullptr, &error), UIControlInput::kParseError) << line;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // the prefix.
        EXPECT_EQ(error.rfind("rod: ", 0), 0u) << error;
    }
    // 1026 valid digits make 513 whole bytes, so neither a bad digit nor an odd count can explain
    // the refusal, only the length.
    std::string longFrame = "rod frame " + std::string(1026, 'A');
    EXPECT_EQ(UIControlInput::parseLine(longFrame.c_str(), nullptr, nullptr), UIControlInput::kParseError);
}

TEST_F(CBSimulatorTest, PoseKeysAndReelShapeTheFrames)
{
    // The name must be the one GreedyCentral looks for, otherwise it never connects and no frames
    // arrive.
    Command("rod advertise OrreryRod S 4");
    StartCentral();
    ASSERT_EQ(m_Central.discovered, (std::vector<std::string>{"OrreryRod"}));
    Run(0.2);
    ASSERT_FALSE(m_Central.frames.empty());

    Command("rod pose 90 0 -90");
    Command("rod press back");
    // Drops frames built from the earlier pose, so the one examined below was received after both
    // commands.
    m_Central.frames.clear();
    Run(0.021);
    ASSERT_FALSE(m_Central.frames.empty());
    NSData f = m_Central.frames.back();
    ASSERT_EQ(f.size(), 19u);
    EXPECT_EQ(f[9], 0x22);
    // Rolled -90: gravity along +Y, 256 counts (0x100 << 4).
    EXPECT_EQ(gsensor::ReadBigEndian16(&f[13]), 0);
    EXPECT_EQ(gsensor::ReadBigEndian16(&f[15]), 0x1000);
    EXPECT_EQ(gsensor::ReadBigEndian16(&f[17]), 0);
    EXPECT_EQ(gsensor::FromSignMagnitude(f[10]), 64); // yaw 90 degrees in the first triple
    // The third pose angle uses the same scale, 64 counts for 90 degrees, so -90 gives -64.
    EXPECT_EQ(gsensor::FromSignMagnitude(f[12]), -64);

    // Three reel steps forward press the sensor keys 3, 4, 5 in turn, one at a time.
    Command("rod release back");
    Command("rod reel 3 0.1");
    m_Central.frames.clear();
    Run(0.35);
    std::vector<int> order;
    for (const NSData& frame : m_Central.frames)
    {
        int held = 0, which = -1;
        // A key counts as held when the byte at its own offset equals its marker. A frame with no
        // key held leaves which at -1 and is skipped below.
        for (int k = gsensor::kKeyMode1; k <= gsensor::kKeyFifth; ++k)
            if (frame[gsensor::kPlainKeyOffset[k]] == gsensor::kPlainKeyMarker[k])
            {
                ++held;
                which = k;
            }
        EXPECT_LE(held, 1);
        // Successive frames showing the same key collapse into one entry: 3, 3, none, 4, 4, 5
        // becomes 3, 4, 5.
        if (which >= 0 && (order.empty() || order.back() != which))
            order.push_back(which);
    }
    EXPECT_EQ(order, (std::vector<int>{gsensor::kKeyMode1, gsensor::kKeyMode2, gsensor::kKeyFifth}));
}

TEST_F(CBSimulatorTest, ScrambledFramesCheckAndSwingsPeakAlongX)
{
    Command("rod advertise OrreryRod c");
    StartCentral();
    Command("rod swing strike");
    m_Central.frames.clear();
    Run(0.2);
    int peak = 0;
    for (const NSData& frame : m_Central.frames)
    {
        ASSERT_EQ(frame.size(), 14u);
        uint8_t data[13];
        // The 14 received bytes unpack to 13. A failed check ends the test before data is read.
        ASSERT_TRUE(gsensor::Descramble(frame.data(), frame.size(), data));
        int x = gsensor::ReadBigEndian16(&data[6]) >> 4; // a signed 12-bit sample
        // The shifted sample runs from 0 to 4095, and 2048 upwards stands for negatives: 3840
        // becomes -256. As peak starts at 0, only positive X can raise it.
        peak = std::max(peak, x >= 2048 ? x - 4096 : x);
        EXPECT_EQ(data[12], 25); // temperature
    }
    EXPECT_EQ(peak, 1900);
    // Afterwards the pose is back: pitched down, X negative.
    Run(0.1);
    uint8_t data[13];
    ASSERT_TRUE(gsensor::Descramble(m_Central.frames.back().data(), 14, data));
    // Read as unsigned, a value above 0x8000 has its top bit set, which makes the sample negative.
    EXPECT_GT(gsensor::ReadBigEndian16(&data[6]), 0x8000);
}

TEST_F(CBSimulatorTest, WritesAreRecordedWithTypeAndRefusedWhenNotOffered)
{
    Command("rod advertise OrreryRod S 4");
    StartCentral();
    ASSERT_NE(m_Central.write, nullptr);
    m_Central.peripheral->writeValue(NSData{0x5A, 0xFF}, m_Central.write, CBCharacteristicWriteWithoutResponse);
    m_Central.peripheral->writeValue(NSData{0x5A, 0x00}, m_Central.write, CBCharacteristicWriteWithResponse);
    Run(0.05);
    // Only the write without response is recorded. The other is refused, and as the only one to
    // ask for a response it yields the single false answer below.
    ASSERT_EQ(cbsim::RecordedWrites().size(), 1u);
    EXPECT_EQ(cbsim::RecordedWrites()[0].bytes, (NSData{0x5A, 0xFF}));
    // The write is stamped when it is called, before the loop runs, so taking the 0.05 seconds
    // back off the clock gives its time.
    EXPECT_EQ(cbsim::RecordedWrites()[0].time, m_Clock.Now() - 0.05);
    EXPECT_EQ(m_Central.writeAnswers, (std::vector<bool>{false}));

    // Power off ends the link with an error; writes then go nowhere.
    Command("rod power off");
    Run(0.05);
    EXPECT_EQ(m_Central.disconnects, (std::vector<std::string>{"Bluetooth is powered off."}));
    m_Central.peripheral->writeValue(NSData{0x5A, 0xFF}, m_Central.write, CBCharacteristicWriteWithoutResponse);
    // The count stays at one, the entry made before the power went off.
    EXPECT_EQ(cbsim::RecordedWrites().size(), 1u);
    EXPECT_EQ(m_Central.states.back(), CBManagerStatePoweredOff);
}
} // namespace cbsimulatortests
