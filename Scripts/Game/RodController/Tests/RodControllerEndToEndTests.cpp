// The game's rod scripts through the player, headless: a Data folder made by
// the data builder with "GSensorPlugin#" carrying the receiver and
// "PluginButton" the reel buttons, the simulated rod played from
// rod-controller-session.txt on the virtual clock, and a probe behaviour that
// plays the game's part (vibrate while key 1 is down) and records what the
// scripts publish. The player runs in a death-test child, which checks.
#include "Classes/OrreryAppController.h"
#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/CoreBluetooth/CBSimulator.h"
#include "Platform/UIKit/UIApplication.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Scripts/Game/RodController/BleShootingPlugin.h"
#include "Scripts/Game/RodController/PluginButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_ROD_CONTROLLER_SESSION);

namespace rodcontrollerendtoend
{
const char* const kFolderVariable = "ORRERY_ROD_CONTROLLER_TEST_FOLDER";

struct Record
{
    std::vector<std::string> events; // in order, with what the handlers saw
    int swings = 0;
    int32_t largestSwing = -1;
    std::vector<std::string> axes; // "x y z" whenever the stored values changed
};

Record& Recorded()
{
    static Record s_Record;
    return s_Record;
}

// The game's part: subscribes to the scripts' events, follows their flags
// every frame, and vibrates the rod while key 1 is held.
class RodSessionProbe : public OrreryEngine::MonoBehaviour
{
public:
    bool enabled = false;
    bool bluetooth = true;
    bool key1 = false;
    int32_t names = 0;

    static void OnName(corvid::String* name)
    {
        Recorded().events.push_back("name " + std::string(corvid::ToUTF8(name).c_str()));
    }
    static void OnSwing()
    {
        ++Recorded().swings;
        Recorded().largestSwing = std::max(Recorded().largestSwing, BleShootingPlugin::swingX);
    }
    static void OnReel(int32_t sensor) { Recorded().events.push_back("reel " + std::to_string(sensor)); }
    static void OnDirection(int32_t direction)
    {
        Recorded().events.push_back("direction " + std::to_string(direction));
    }

    void Start()
    {
        const corvid::Class* mine = corvid::ClassOf<RodSessionProbe>::Get();
        auto method = [mine](const char* name, int32_t count)
        { return corvid_class_get_method_from_name(const_cast<corvid::Class*>(mine), name, count); };
        using corvid::Delegate;
        typedef BleShootingPlugin P;
        P::add_onDeviceRceiveEvent(Delegate::Create<P::EventType_String>(nullptr, method("OnName", 1)));
        P::add_onXDegreeEvent(Delegate::Create<P::EventType_void>(nullptr, method("OnSwing", 0)));
        P::add_onKeyButtonEvent(Delegate::Create<P::EventType_int>(nullptr, method("OnReel", 1)));
        PluginButton::add_onDeviceRceiveDirecitonEvent(
            Delegate::Create<PluginButton::EventType_int>(nullptr, method("OnDirection", 1)));
    }

    void Update()
    {
        std::vector<std::string>& events = Recorded().events;
        if (BleShootingPlugin::GetIsEnabled() != enabled)
        {
            enabled = !enabled;
            events.push_back(enabled ? "enabled" : "disabled");
        }
        if (BleShootingPlugin::GetisBluetooth() != bluetooth)
        {
            bluetooth = !bluetooth;
            events.push_back(bluetooth ? "bluetooth on" : "bluetooth off");
            // No controller yet: the command has no effect.
            if (bluetooth && !enabled)
                PluginButton::Vibrates();
        }
        if (BleShootingPlugin::GetKey1ButtonEvent() != key1)
        {
            key1 = !key1;
            events.push_back(key1 ? "key1 down" : "key1 up");
            if (key1)
                PluginButton::Vibrates();
            else
                PluginButton::closeVibrates();
        }
        const int32_t listed = BleShootingPlugin::DeviceNames()->Count();
        if (listed < names)
            events.push_back("list emptied");
        names = listed;
        const std::string axes = std::to_string(BleShootingPlugin::GetXDegree()) + " " +
                                 std::to_string(BleShootingPlugin::GetYDegree()) + " " +
                                 std::to_string(BleShootingPlugin::GetZDegree());
        if (Recorded().axes.empty() || Recorded().axes.back() != axes)
            Recorded().axes.push_back(axes);
    }
};

void PopulateProbe(corvid::Image* image)
{
    CORVID_CLASS(image, RodSessionProbe, "RodTests", "RodSessionProbe")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("enabled", &RodSessionProbe::enabled, corvid::kFieldPrivate)
        .Field("bluetooth", &RodSessionProbe::bluetooth, corvid::kFieldPrivate)
        .Field("key1", &RodSessionProbe::key1, corvid::kFieldPrivate)
        .Field("names", &RodSessionProbe::names, corvid::kFieldPrivate)
        .Method<&RodSessionProbe::OnName>("OnName")
        .Method<&RodSessionProbe::OnSwing>("OnSwing")
        .Method<&RodSessionProbe::OnReel>("OnReel")
        .Method<&RodSessionProbe::OnDirection>("OnDirection")
        .Method<&RodSessionProbe::Start>("Start")
        .Method<&RodSessionProbe::Update>("Update")
        .Register();
}

DataBuilderOptions SessionOptions()
{
    DataBuilderOptions options = RodControllerDataOptions();
    options.assemblies.push_back(core::string("RodSessionTests.dll"));
    options.scripts.push_back(
        {core::string("RodSessionProbe"), core::string("RodTests"), core::string("RodSessionTests.dll"), 0});
    DataBuilderGameObject probe;
    probe.name = "RodSessionProbe";
    probe.behaviours.push_back({int(options.scripts.size() - 1), true});
    options.sceneObjects[0].push_back(probe);
    return options;
}

size_t Find(const std::vector<std::string>& events, const std::string& event, size_t from = 0)
{
    auto it = std::find(events.begin() + std::min(from, events.size()), events.end(), event);
    return size_t(it - events.begin());
}

std::string Hex(const NSData& bytes)
{
    std::string text;
    char digits[3];
    for (uint8_t byte : bytes)
    {
        std::snprintf(digits, sizeof(digits), "%02X", byte);
        text += digits;
    }
    return text;
}

class RodControllerEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-rod-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
        EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder->Path() + "/app/Data", SessionOptions()),
                    testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_Folder.reset(); }

    [[noreturn]] void RunSessionChild()
    {
        const std::string app = m_Folder->Path() + "/app";
        const std::string root = m_Folder->Path() + "/root";
        const std::vector<std::string> switches{
            "-applicationDir", app, "-dataRoot", root, "-virtualClock", "-controlInput", ORRERY_ROD_CONTROLLER_SESSION};

        cbsim::SetPowerState(CBManagerStatePoweredOff);
        const int status =
            test_player::Run(switches, [] { corvid::AddAssembly("RodSessionTests.dll", &PopulateProbe); });

        const Record& r = Recorded();
        const std::vector<std::string>& e = r.events;
        std::string all;
        for (const std::string& line : e)
            all += line + "\n";
        std::string axes;
        for (const std::string& line : r.axes)
            axes += line + "; ";
        testing_support::ChildChecks checks;
        checks.Expect(status == 0, "the player exits with 0");
        // Bluetooth off at start, then on; the first scan lists the look-alike
        // (tried first, refused: its name only contains the controller's), the
        // speaker and the rod, and only the rod is connected.
        const size_t on = Find(e, "bluetooth on");
        checks.Expect(Find(e, "bluetooth off") < on && on < e.size(), "Bluetooth off, then on:\n" + all);
        const size_t named = Find(e, "name OrreryRod", on);
        const size_t enabled = Find(e, "enabled", named);
        checks.Expect(Find(e, "name OrreryRod2", on) < named && Find(e, "name Speaker", on) < enabled &&
                          enabled < e.size(),
                      "the scan reaches the scripts, then the link is up:\n" + all);
        // Key 1 down and up.
        const size_t down = Find(e, "key1 down", enabled);
        const size_t up = Find(e, "key1 up", down);
        checks.Expect(up < e.size(), "key 1 down and up:\n" + all);
        // Three reel steps: the sensors in turn; the buttons judge the second
        // and third and report direction 2 (hand 1) for each.
        const size_t reel1 = Find(e, "reel 1", up);
        const size_t reel2 = Find(e, "reel 2", reel1);
        const size_t reel3 = Find(e, "reel 3", reel2);
        const size_t reelEnd = Find(e, "disabled", reel3);
        checks.Expect(reel3 < e.size() &&
                          std::count(e.begin() + long(reel1), e.begin() + long(reelEnd), "direction 2") == 2 &&
                          Find(e, "direction 2", reel1) > reel1 && Find(e, "direction 1", up) == e.size(),
                      "the reel steps and their direction:\n" + all);
        // Tipped down 45 degrees: X -181, Z 181 as signed samples.
        checks.Expect(std::find(r.axes.begin(), r.axes.end(), "-181 0 181") != r.axes.end(),
                      "the pose's signed axis values: " + axes);
        // The cast reaches 2000 along X, raised as a swing.
        checks.Expect(r.largestSwing == 2000 && r.swings > 0,
                      "the cast's swing: largest " + std::to_string(r.largestSwing));
        // Lost link: flag down, the list emptied by the new scan, the rod listed again and reconnected.
        const size_t lost = Find(e, "disabled", up);
        const size_t emptied = Find(e, "list emptied", lost);
        const size_t again = Find(e, "enabled", lost);
        checks.Expect(lost < emptied && emptied < again && again < e.size() && Find(e, "name OrreryRod", lost) < again,
                      "disconnect and automatic reconnection:\n" + all);
        // The vibration: on while key 1 was held, then off, with response as
        // "FFF2" asks; the command before the link was up wrote nothing.
        const std::vector<cbsim::RecordedWrite>& writes = cbsim::RecordedWrites();
        checks.Expect(writes.size() == 2, "two writes to FFF2: " + std::to_string(writes.size()));
        if (writes.size() == 2)
        {
            checks.Expect(Hex(writes[0].bytes) == "5AFF" && Hex(writes[1].bytes) == "5A00",
                          "vibration on then off: " + Hex(writes[0].bytes) + " " + Hex(writes[1].bytes));
            checks.Expect(writes[0].type == CBCharacteristicWriteWithResponse &&
                              writes[1].type == CBCharacteristicWriteWithResponse,
                          "written with response");
            const double held = writes[1].time - writes[0].time;
            checks.Expect(held > 0.25 && held < 0.4, "vibrated while key 1 was held: " + std::to_string(held));
        }
        checks.Exit();
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

TEST_F(RodControllerEndToEnd, SessionThroughThePlayer)
{
    EXPECT_EXIT(RunSessionChild(), testing::ExitedWithCode(0), "");
}
} // namespace rodcontrollerendtoend
