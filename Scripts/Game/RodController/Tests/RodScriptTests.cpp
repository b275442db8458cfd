// The receiver and the reel buttons as scripts on the managed runtime, without
// the player: the plug-in's entry points and the game clock are bound to
// recorders, and a probe class subscribes to the scripts' events.
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/RodController/BleShootingPlugin.h"
#include "Scripts/Game/RodController/PluginButton.h"
#include "corvid/ManagedException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace rodscripttests
{
// Drives the receiver with texts and the buttons with sensor numbers, then compares static fields,
// getters and one ordered list of strings with what is expected. Native recorders and the probe's
// managed handlers append to that same list, so a test can check how plug-in calls and events
// interleave. Take hands over the list and empties it, which makes each expectation cover only
// what happened since the last one. The runtime starts once for the suite while the scripts' state
// is static, so SetUp resets that state and subscribes the probe again before each test.
std::vector<std::string>& Seen()
{
    static std::vector<std::string> s_Seen;
    return s_Seen;
}
// The scripts' clock in seconds. It moves only when a test assigns it, so time windows are tested
// without waiting.
float g_Now = 0.0f;
// Log lines are kept apart from Seen so that logging does not disturb the ordered expectations on
// calls and events.
std::vector<std::string>& Logged()
{
    static std::vector<std::string> s_Logged;
    return s_Logged;
}

void Init()
{
    // Each recorder writes the name of the entry point it stands in for, followed by its argument
    // if there is one, and the tests compare these strings exactly.
    Seen().push_back("_InitGSensor");
}
void StartScan()
{
    Seen().push_back("_onOrreryStartScan");
}
void StopScan()
{
    Seen().push_back("_onOrreryStopScan");
}
void Vibrate(uint8_t on)
{
    // to_string promotes the byte to int, so 1 is recorded as the digit "1" and not as a control
    // character.
    Seen().push_back("_onOrreryColiderEngine " + std::to_string(on));
}
void Connect(int32_t index)
{
    Seen().push_back("_onChoseToConnectDevice " + std::to_string(index));
}
float Now()
{
    return g_Now;
}
// The cast is unchecked: the second argument has to be a managed string. The text is copied out as
// UTF-8, so the list holds no reference to a managed object.
void LogLine(int32_t, corvid::Object* message, corvid::Object*)
{
    Logged().push_back(corvid::ToUTF8(static_cast<corvid::String*>(message)).c_str());
}

// Subscribes to the scripts' events and records what their handlers see.
class RodProbe : public corvid::Object
{
public:
    static void OnName(corvid::String* name) { Seen().push_back("name " + std::string(corvid::ToUTF8(name).c_str())); }
    // Reads the values while the event is being raised, which can differ from what the getters
    // give afterwards. For a raw Y of 65535 the handler is expected to see 4095, and the getter
    // later gives -1.
    static void OnSwing()
    {
        Seen().push_back("swing " + std::to_string(BleShootingPlugin::swingX) + " x " +
                         std::to_string(BleShootingPlugin::GetXDegree()) + " y " +
                         std::to_string(BleShootingPlugin::GetYDegree()));
    }
    static void OnReel(int32_t sensor) { Seen().push_back("reel " + std::to_string(sensor)); }
    static void OnDirection(int32_t direction) { Seen().push_back("direction " + std::to_string(direction)); }
};

// The names registered here are the ones ProbeHandler looks up as strings, so a renamed handler
// must be changed in both places and in SetUp.
void PopulateProbe(corvid::Image* image)
{
    CORVID_CLASS(image, RodProbe, "RodTests", "RodProbe")
        .Method<&RodProbe::OnName>("OnName")
        .Method<&RodProbe::OnSwing>("OnSwing")
        .Method<&RodProbe::OnReel>("OnReel")
        .Method<&RodProbe::OnDirection>("OnDirection")
        .Register();
}

// Finds a probe method by name and parameter count and wraps it in a delegate of type D. The
// target is null because the probe's handlers are static. The compiler cannot check that D fits
// the method, so the caller must pick the matching event type.
template <class D> D* ProbeHandler(const char* method, int32_t parameters)
{
    CorvidMethod* found = corvid_class_get_method_from_name(
        const_cast<corvid::Class*>(corvid::ClassOf<RodProbe>::Get()), method, parameters);
    return corvid::Delegate::Create<D>(nullptr, found);
}

class RodScriptTest : public testing::Test
{
protected:
    // A failed ASSERT returns from this function at once, so the steps after it do not run. The
    // assemblies, the probe's among them, are registered before the domain is started.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(RegisterEngineScriptAssemblies());
        ASSERT_TRUE(RegisterGameScriptAssembly());
        ASSERT_TRUE(corvid::AddAssembly("RodScriptTests.dll", &PopulateProbe));
        ASSERT_NE(corvid_init("CORVID Root Domain"), nullptr);
        // The cast to const void* drops the signature, so each recorder's parameters must be kept
        // in step with the script's declaration by hand.
        corvid_add_internal_call("BleShootingPlugin::_InitGSensor", reinterpret_cast<const void*>(&Init));
        corvid_add_internal_call("BleShootingPlugin::_onOrreryStartScan", reinterpret_cast<const void*>(&StartScan));
        corvid_add_internal_call("BleShootingPlugin::_onOrreryStopScan", reinterpret_cast<const void*>(&StopScan));
        corvid_add_internal_call("BleShootingPlugin::_onOrreryColiderEngine", reinterpret_cast<const void*>(&Vibrate));
        corvid_add_internal_call("BleShootingPlugin::_onChoseToConnectDevice", reinterpret_cast<const void*>(&Connect));
        corvid_add_internal_call("OrreryEngine.Time::get_time", reinterpret_cast<const void*>(&Now));
        corvid_add_internal_call("OrreryEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&LogLine));
    }
    static void TearDownTestSuite() { corvid_shutdown(); }

    void SetUp() override
    {
        // The scripts' class-wide state as a new process has it.
        typedef BleShootingPlugin P;
        // The events are emptied before the probe is added below. Otherwise handlers from the
        // previous test would remain and every event would be recorded more than once.
        P::onDeviceRceiveEvent = nullptr;
        P::onXDegreeEvent = nullptr;
        P::onKeyButtonEvent = nullptr;
        P::swingX = 0;
        P::key1Down = P::key2Down = P::key3Down = P::key4Down = P::key5Down = false;
        P::xDegree = P::yDegree = P::zDegree = 0;
        // Differs from the 1 that CommandsReachThePlugInEntryPoints expects, so that test can see
        // the value being set.
        P::gSensorData = -1;
        P::isBluetooth = true;
        P::isEnabled = false;
        P::userEnable = true;
        P::bluetoothMessage = nullptr;
        P::deviceNames = nullptr;
        PluginButton::direction = 0;
        PluginButton::onDeviceRceiveDirecitonEvent = nullptr;
        P::add_onDeviceRceiveEvent(ProbeHandler<P::EventType_String>("OnName", 1));
        P::add_onXDegreeEvent(ProbeHandler<P::EventType_void>("OnSwing", 0));
        P::add_onKeyButtonEvent(ProbeHandler<P::EventType_int>("OnReel", 1));
        PluginButton::add_onDeviceRceiveDirecitonEvent(ProbeHandler<PluginButton::EventType_int>("OnDirection", 1));
        m_Receiver = New<BleShootingPlugin>();
        m_Buttons = New<PluginButton>();
        // The fixture lives on the malloc heap, which the collector does not see.
        m_Handles[0] = corvid_gchandle_new(m_Receiver, 1);
        m_Handles[1] = corvid_gchandle_new(m_Buttons, 1);
        // Cleared last, so nothing recorded while the objects were being set up counts towards a
        // test.
        Seen().clear();
        Logged().clear();
        g_Now = 0.0f;
    }

    void TearDown() override
    {
        // SetUp makes two new handles for every test, so both are released here to let the objects
        // be collected.
        for (uint32_t handle : m_Handles)
            corvid_gchandle_free(handle);
    }

    template <class T> static T* New()
    {
        return static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
    }
    // Keeps a null text apart from an empty one: null stays a null reference, while "" becomes a
    // managed string of length 0.
    static corvid::String* Text(const char* utf8) { return utf8 ? corvid::NewString(utf8) : nullptr; }
    // Returns a copy and empties the shared list. Calling it without using the result discards the
    // events of a preparatory step.
    std::vector<std::string> Take()
    {
        std::vector<std::string> seen = Seen();
        Seen().clear();
        return seen;
    }

    BleShootingPlugin* m_Receiver = nullptr;
    PluginButton* m_Buttons = nullptr;
    uint32_t m_Handles[2] = {};
};

// Each part is expected to come out divided by 16, as a 12-bit count that turns negative above
// 2048. For X, 32752 / 16 = 2047 stays as it is, while 32784 / 16 = 2049 becomes 2049 - 4096 =
// -2047.
TEST_F(RodScriptTest, AxisTextsGiveSignedValuesSwingsAndAHeldZ)
{
    struct Case
    {
        const char* text;
        // What the getters return after the text was handled, which need not equal the numbers in
        // the swing string.
        int32_t x, y, z;
        const char* swing; // what the swing handler saw, or null
    } cases[] = {
        // 110 counts of Z is the first accepted value; then 0 is held at it.
        {"0,0,1760", 0, 0, 110, "swing 0 x 0 y 0"},
        {"0,0,0", 0, 0, 110, "swing 0 x 0 y 0"},
        // X 2047 swings; 2048 neither swings nor turns negative; 2049 is -2047.
        {"32752,16,1760", 2047, 1, 110, "swing 2047 x 2047 y 1"},
        {"32768,16,1760", 2048, 1, 110, nullptr},
        {"32784,16,1760", -2047, 1, 110, nullptr},
        // Y turns negative after the swing handlers ran: they see it unsigned.
        {"16,65535,1760", 1, -1, 110, "swing 1 x 1 y 4095"},
        {"16,32768,1760", 1, 2048, 110, "swing 1 x 1 y 2048"},
        // The Z window: 109 and 3941 are held at the last accepted value, 3940 is -156.
        {"16,16,63040", 1, 1, -156, "swing 1 x 1 y 1"},
        {"16,16,1744", 1, 1, -156, "swing 1 x 1 y 1"},
        {"16,16,63056", 1, 1, -156, "swing 1 x 1 y 1"},
        {"16,16,32768", 1, 1, 2048, "swing 1 x 1 y 1"},
        {"16,16,32784", 1, 1, -2047, "swing 1 x 1 y 1"},
        // Parts after the third are not read.
        {"32,32,1760,junk", 2, 2, 110, "swing 2 x 2 y 2"},
    };
    // The cases share static state and depend on their order. "16,16,1744" gives Z = 109, outside
    // the window, and expects -156 only because an earlier case left 3940 - 4096 there.
    for (const Case& c : cases)
    {
        m_Receiver->OnXDegreeEvent(Text(c.text));
        EXPECT_EQ(BleShootingPlugin::GetXDegree(), c.x) << c.text;
        EXPECT_EQ(BleShootingPlugin::GetYDegree(), c.y) << c.text;
        EXPECT_EQ(BleShootingPlugin::GetZDegree(), c.z) << c.text;
        EXPECT_EQ(Take(), c.swing ? std::vector<std::string>{c.swing} : std::vector<std::string>{}) << c.text;
    }
}

TEST_F(RodScriptTest, AxisTextsThatAreNotThreeIntegersChangeNothing)
{
    // Sets a known starting point: 160 / 16 = 10, 320 / 16 = 20 and 1760 / 16 = 110. Take then
    // drops the swing this raises.
    m_Receiver->OnXDegreeEvent(Text("160,320,1760"));
    Take();
    // Covers null, empty, missing and blank parts, letters before and after a digit, a fraction
    // and a number too large for 32 bits. One bad part must reject the whole text: in "1,2,3x" the
    // first two parts are valid, yet X and Y must stay at 10 and 20.
    const char* bad[] = {nullptr, "", "1,2", "1,,3", "a,2,3", "1,2,3x", "1.5,2,3", "99999999999,1,1", ",,", " "};
    for (const char* text : bad)
    {
        m_Receiver->OnXDegreeEvent(Text(text));
        EXPECT_EQ(BleShootingPlugin::GetXDegree(), 10) << (text ? text : "(null)");
        EXPECT_EQ(BleShootingPlugin::GetYDegree(), 20);
        EXPECT_EQ(BleShootingPlugin::GetZDegree(), 110);
        EXPECT_TRUE(Take().empty());
    }
    // Data mode 3 keeps the raw text instead.
    BleShootingPlugin::OnOrrerySetGSensorData(3);
    m_Receiver->OnXDegreeEvent(Text("1,2,3"));
    EXPECT_EQ(corvid::ToUTF8(BleShootingPlugin::GetBluetoothMesaage()), "1,2,3");
    // In this mode the text goes to the message only, so X still holds the 10 from the start of
    // the test.
    EXPECT_EQ(BleShootingPlugin::GetXDegree(), 10);
}

TEST_F(RodScriptTest, ConnectionTextsSetTheFlagsAndALostLinkScansAgain)
{
    struct Case
    {
        const char* text;
        // Both flags are set before each text, so a case can show that a flag changes as well as
        // that it is left alone.
        bool enabledBefore, bluetoothBefore;
        bool enabled, bluetooth;
        std::vector<std::string> calls;
        // Null means that no message was stored. "Connected!" without the space and "no" in lower
        // case are kept as messages, which shows that the known texts must match exactly.
        const char* message; // bluetoothMessage afterwards
    } cases[] = {
        {"Connected !", false, true, true, true, {}, nullptr},
        {"5.蓝牙已经成功开启,请稍后再试", false, false, false, true, {}, nullptr},
        {"No", true, true, true, false, {}, nullptr},
        {"1.该设备不支持蓝牙功能,请检查系统设置", false, true, false, false, {}, nullptr},
        {"Disconnect !", true, true, false, true, {"_onOrreryStartScan"}, nullptr},
        // With Bluetooth off the new scan does not start.
        {"Disconnect !", true, false, false, false, {}, nullptr},
        {"Connect Fail !", true, true, false, true, {}, nullptr},
        {"Start Connect !", true, true, true, true, {}, nullptr},
        {"Connecting !", false, true, false, true, {}, nullptr},
        {"Connected!", false, true, false, true, {}, "Connected!"},
        {"no", true, true, true, true, {}, "no"},
    };
    for (const Case& c : cases)
    {
        BleShootingPlugin::isEnabled = c.enabledBefore;
        BleShootingPlugin::isBluetooth = c.bluetoothBefore;
        // Cleared for each case, or a message stored by one case would still be there in the next.
        BleShootingPlugin::bluetoothMessage = nullptr;
        m_Receiver->OnCONNECTNotificationEvent(Text(c.text));
        EXPECT_EQ(BleShootingPlugin::GetIsEnabled(), c.enabled) << c.text;
        EXPECT_EQ(BleShootingPlugin::GetisBluetooth(), c.bluetooth) << c.text;
        EXPECT_EQ(Take(), c.calls) << c.text;
        // With the field null the getter is expected to return kInitialBluetoothMessage, so that
        // text stands for "nothing stored".
        EXPECT_EQ(corvid::ToUTF8(BleShootingPlugin::GetBluetoothMesaage()),
                  c.message ? c.message : rod_scripts::kInitialBluetoothMessage)
            << c.text;
    }
    // No text at all is kept as well.
    BleShootingPlugin::bluetoothMessage = Text("before");
    m_Receiver->OnCONNECTNotificationEvent(nullptr);
    // Looks at the field itself, because the getter would give the initial message in place of
    // null.
    EXPECT_EQ(BleShootingPlugin::bluetoothMessage, nullptr);
}

TEST_F(RodScriptTest, KeyTextsSetFlagsAndReelSensorsRaiseTheirNumber)
{
    m_Receiver->OnKey1ButtonEvent(Text("1"));
    m_Receiver->OnKey2ButtonEvent(Text("1"));
    EXPECT_TRUE(BleShootingPlugin::GetKey1ButtonEvent());
    EXPECT_TRUE(BleShootingPlugin::GetKey2ButtonEvent());
    m_Receiver->OnKey1ButtonEvent(Text("0"));
    m_Receiver->OnKey2ButtonEvent(Text("junk")); // not a number: unchanged
    EXPECT_FALSE(BleShootingPlugin::GetKey1ButtonEvent());
    EXPECT_TRUE(BleShootingPlugin::GetKey2ButtonEvent());

    // Key 3 fires every time it arrives as 1 (the bridge resends all keys).
    m_Receiver->OnKey3ButtonEvent(Text("1"));
    m_Receiver->OnKey3ButtonEvent(Text("1"));
    // Key 3 raises its event but leaves its flag false, unlike keys 4 and 5, which do both.
    EXPECT_FALSE(BleShootingPlugin::GetKey3ButtonEvent());
    m_Receiver->OnKey4ButtonEvent(Text("1"));
    EXPECT_TRUE(BleShootingPlugin::GetKey4ButtonEvent());
    // Spaces around the number are accepted, so this counts as 1.
    m_Receiver->OnKey5ButtonEvent(Text(" 1 "));
    EXPECT_TRUE(BleShootingPlugin::GetKey5ButtonEvent());
    m_Receiver->OnKey4ButtonEvent(Text("0"));
    // Only 1 counts as pressed: a 2 clears the flag and raises no event.
    m_Receiver->OnKey5ButtonEvent(Text("2"));
    m_Receiver->OnKey3ButtonEvent(Text("x"));
    m_Receiver->OnKey4ButtonEvent(nullptr);
    EXPECT_FALSE(BleShootingPlugin::GetKey4ButtonEvent());
    EXPECT_FALSE(BleShootingPlugin::GetKey5ButtonEvent());
    // Keys 3, 4 and 5 report as sensors 1, 2 and 3. The later texts "0", "2", "x" and null add
    // nothing to the list.
    EXPECT_EQ(Take(), (std::vector<std::string>{"reel 1", "reel 1", "reel 2", "reel 3"}));
}

TEST_F(RodScriptTest, ScanListsNamesAndConnectsOnlyToTheExactControllerName)
{
    BleShootingPlugin::isBluetooth = false;
    m_Receiver->OnRceiveDeviceNameEvent(Text("Old"));
    BleShootingPlugin::OnOrreryStartScan(); // Bluetooth off: nothing starts, the list stays
    EXPECT_EQ(BleShootingPlugin::DeviceNames()->Count(), 1);
    BleShootingPlugin::isBluetooth = true;
    BleShootingPlugin::OnOrreryStartScan();
    // A scan that does start empties the list, so "Old" is gone and the indices below count from
    // the names that follow.
    EXPECT_EQ(BleShootingPlugin::DeviceNames()->Count(), 0);

    for (const char* name : {"Speaker", "OrreryRod2", "MyOrreryRod", "OrreryRod", "OrreryRod"})
        m_Receiver->OnRceiveDeviceNameEvent(Text(name));
    // "name Old" comes first because the list of events was not taken since the name arrived, even
    // though the scan has removed it from the device list.
    EXPECT_EQ(Take(), (std::vector<std::string>{"name Old", "_onOrreryStartScan", "name Speaker", "name OrreryRod2",
                                                "name MyOrreryRod", "name OrreryRod", "name OrreryRod"}));
    // Names that merely contain the controller's are other devices; an unlisted name does nothing.
    for (const char* name : {"OrreryRod2", "MyOrreryRod", "Speaker", "Absent", "orreryrod"})
        BleShootingPlugin::onChoseToConnectDevice(Text(name));
    BleShootingPlugin::onChoseToConnectDevice(nullptr);
    EXPECT_TRUE(Take().empty());
    BleShootingPlugin::onChoseToConnectDevice(Text("OrreryRod"));
    // The index is the place in the device list: Speaker 0, OrreryRod2 1, MyOrreryRod 2, OrreryRod
    // 3. The name was reported twice, at 3 and 4, and one call with the first place is expected.
    EXPECT_EQ(Take(), (std::vector<std::string>{"_onChoseToConnectDevice 3"}));
    // Each name found and each choice is logged.
    EXPECT_EQ(std::count_if(Logged().begin(), Logged().end(),
                            [](const std::string& line) { return line.find("OrreryRod2") != std::string::npos; }),
              2);
    // The buttons' path: every reported name is tried.
    PluginButton::ConnectDevice(Text("OrreryRod"));
    EXPECT_EQ(Take(), (std::vector<std::string>{"_onChoseToConnectDevice 3"}));
}

TEST_F(RodScriptTest, CommandsReachThePlugInEntryPoints)
{
    BleShootingPlugin::isEnabled = true;
    PluginButton::Vibrates();
    PluginButton::closeVibrates();
    PluginButton::Scan();
    PluginButton::Disconnect();
    EXPECT_FALSE(BleShootingPlugin::GetIsEnabled());
    PluginButton::SetGSensorData();
    EXPECT_EQ(BleShootingPlugin::gSensorData, 1);
    // Disconnect shows up as the stop-scan call besides clearing the enabled flag, and
    // SetGSensorData adds no entry of its own.
    EXPECT_EQ(Take(), (std::vector<std::string>{"_onOrreryColiderEngine 1", "_onOrreryColiderEngine 0",
                                                "_onOrreryStartScan", "_onOrreryStopScan"}));
}

// For hand 1 the order 1, 2, 3, 1 means direction 2 and the reverse order means 1, while hand 2
// swaps them. A step must follow the previous one in under 5 s for hand 1 and under 1.5 s for hand
// 2. With hand 2 and times 0, 1.5 and 2, the first gap of 1.5 s is ignored, but the second is
// measured from 1.5 and its 0.5 s counts.
TEST_F(RodScriptTest, ReelSensorOrderGivesDirectionsByHandWithinTheWindow)
{
    struct Step
    {
        int32_t sensor;
        float time;
    };
    struct Case
    {
        const char* what;
        int32_t hand;
        std::vector<Step> steps;
        // One entry for each step that reports. The first sensor has no predecessor and adds none,
        // so a case has at most one report fewer than steps.
        std::vector<std::string> reports;
        int32_t direction;
    } cases[] = {
        {"hand 1: 1, 2 reports 2, and each further step again",
         1,
         {{1, 0}, {2, 1}, {3, 2}, {1, 3}, {2, 4.9f}},
         {"direction 2", "direction 2", "direction 2", "direction 2"},
         2},
        {"hand 1 the other way round", 1, {{3, 0}, {2, 1}, {1, 2}}, {"direction 1", "direction 1"}, 1},
        {"a stray step against the direction is swallowed, the next one reports",
         1,
         {{1, 0}, {2, 1}, {3, 2}, {1, 3}, {2, 4}, {1, 5}, {2, 6}},
         {"direction 2", "direction 2", "direction 2", "direction 2", "direction 2"},
         2},
        {"hand 2 reverses the direction",
         2,
         {{1, 0}, {2, 0.5f}, {3, 1}, {1, 1.5f}},
         {"direction 1", "direction 1", "direction 1"},
         1},
        {"hand 2: a step 1.5 s after the previous one is ignored", 2, {{1, 0}, {2, 0.5f}, {3, 2}}, {"direction 1"}, 1},
        {"the next step is judged against the time of the ignored one",
         2,
         {{1, 0}, {2, 1.5f}, {3, 2}},
         {"direction 1"},
         1},
        {"the same sensor again only refreshes the time", 2, {{1, 0}, {1, 0.8f}, {2, 1.6f}}, {"direction 1"}, 1},
        {"hand 1: slower than 5 s is nothing", 1, {{1, 0}, {2, 5.5f}}, {}, 0},
        {"the first report is never judged", 1, {{2, 0}}, {}, 0},
    };
    for (const Case& c : cases)
    {
        // The direction is static and would carry over from the previous case, and the cases that
        // report nothing expect to find 0.
        PluginButton::SetDirection(0);
        // A new object for each case, so the last sensor, its time and the hand do not come from
        // the case before.
        PluginButton* buttons = New<PluginButton>();
        buttons->CheckFishHand(c.hand);
        for (const Step& step : c.steps)
        {
            // The clock is moved before the call because the step is judged by the time at which
            // it arrives.
            g_Now = step.time;
            buttons->DirectionKeyButton(step.sensor);
        }
        EXPECT_EQ(Take(), c.reports) << c.what;
        EXPECT_EQ(PluginButton::GetDirection(), c.direction) << c.what;
    }
}

TEST_F(RodScriptTest, AChangeOfDirectionReportsOnlyOnceTheCandidateAgrees)
{
    // Steady 2, then the reel turns the other way for good.
    const int32_t sensors[] = {1, 2, 3, 1, 3, 2, 1, 3};
    std::vector<std::string> reports;
    for (size_t i = 0; i < sizeof(sensors) / sizeof(sensors[0]); ++i)
    {
        // Steps 0.2 s apart stay well inside the window, so only the order of the sensors decides
        // the outcome.
        g_Now = float(i) * 0.2f;
        m_Buttons->DirectionKeyButton(sensors[i]);
        std::vector<std::string> seen = Take();
        // Drops the 10 characters of "direction " and keeps the digit. A step without a report
        // becomes "-", so the list has one entry per sensor and positions can be compared.
        reports.push_back(seen.empty() ? "-" : seen[0].substr(10));
    }
    // 1→2→3→1: 2, 2, 2 (confidence 2); 1→3 is swallowed (confidence 1) but
    // makes 1 the reported direction, so 3→2 and what follows report 1.
    EXPECT_EQ(reports, (std::vector<std::string>{"-", "2", "2", "2", "-", "1", "1", "1"}));
    EXPECT_EQ(PluginButton::GetDirection(), 1);
    // The reel sensors reach the buttons through the receiver's event.
    m_Buttons->DirectionKeyButton(1); // 3→1: direction 2 against candidate 1: swallowed
    // This delegate has m_Buttons as its target because DirectionKeyButton is an instance method.
    // It is added after the probe's handler, which is why "reel 2" is expected before "direction
    // 2".
    BleShootingPlugin::add_onKeyButtonEvent(corvid::Delegate::Create<BleShootingPlugin::EventType_int>(
        m_Buttons, corvid_class_get_method_from_name(const_cast<corvid::Class*>(corvid::ClassOf<PluginButton>::Get()),
                                                     "DirectionKeyButton", 1)));
    Take();
    // The clock still stands at 7 * 0.2 = 1.4 s, so this step falls inside the window and follows
    // sensor 1 from the direct call above.
    m_Receiver->OnKey4ButtonEvent(Text("1")); // sensor 2 after 1: direction 2
    EXPECT_EQ(Take(), (std::vector<std::string>{"reel 2", "direction 2"}));
}
} // namespace rodscripttests
