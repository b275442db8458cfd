// The player on the virtual clock with a control-input script: a tap, a
// device rotation, a controller's button and typed text reach a script through
// the script API in the frames after they happen, and the engine's own tables
// agree. The player runs in a death-test child that checks what it recorded.
#include <gtest/gtest.h>

#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/UIKit/UIControlInput.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "PlatformDependent/iPhonePlayer/SensorInput.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Input/Input.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace input_player_test
{
namespace oe = OrreryEngine;

// The log shared by the script and the checks. Both run in the death-test child, so the parent
// process never sees these entries. The static inside the function is built on first use, whatever
// the order in which globals are initialised.
std::vector<std::string>& Events()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}

// Counts the probe's updates. It is still 0 during Start, so the keyboard event recorded there
// carries frame 0 and events from Update start at 1.
int g_Frame = 0;
oe::TouchScreenKeyboard* g_Keyboard = nullptr;
// Starts at 0 so that the first Update with a real width records the initial screen size.
int g_LastWidth = 0;
bool g_KeyboardDone = false;

// The frame number goes last, after a space, because FrameOf reads whatever follows the last space
// of an entry.
void Record(const std::string& event)
{
    Events().push_back(event + " frame " + std::to_string(g_Frame));
}

// Start makes the requests whose effects are awaited, and Update polls the script API and logs
// what it sees. The probe checks nothing itself: the test compares the order of the logged frames
// after the player has ended.
class InputProbe : public oe::MonoBehaviour
{
public:
    void Start()
    {
        // Auto-rotation over every orientation, committed by the shell at the next frame.
        oe::Screen::set_autorotateToPortrait(true);
        oe::Screen::set_autorotateToPortraitUpsideDown(true);
        oe::Screen::set_autorotateToLandscapeLeft(true);
        oe::Screen::set_autorotateToLandscapeRight(true);
        oe::Screen::set_orientation(oe::ScreenOrientation::AutoRotation);
        // "Big" is the text the keyboard starts with. Typing Pike later must add to it, so the
        // finished text is "BigPike", and "Fish" must not show up in it.
        g_Keyboard = oe::TouchScreenKeyboard::Open(corvid::NewString("Big"), 0, true, false, false, false,
                                                   corvid::NewString("Fish"));
        // The active state is read straight after Open, in the same call of Start, so the keyboard
        // has to report itself active without waiting for a frame.
        Record(std::string("keyboard opened active ") + (g_Keyboard->get_active() ? "yes" : "no"));
    }

    void Update()
    {
        // Incremented before anything is recorded, which keeps 0 reserved for Start.
        ++g_Frame;
        // A touch is logged in each frame it is visible, with its phase in the text. The first
        // entry for a phase therefore marks the frame in which the script first saw that phase.
        for (int32_t i = 0; i < oe::Input::get_touchCount(); ++i)
        {
            const oe::Touch t = oe::Input::GetTouch(i);
            char line[96];
            // Positions are rounded to whole pixels, giving entries such as "touch 0 phase 0 at
            // 300 1836". The test searches for that text, so the format and the test must change
            // together.
            std::snprintf(line, sizeof(line), "touch %d phase %d at %.0f %.0f", t.m_FingerId, t.m_Phase,
                          double(t.m_Position.x), double(t.m_Position.y));
            Record(line);
        }
        if (oe::Input::GetMouseButtonDown(0))
            Record("mouse down");
        if (oe::Input::GetMouseButtonUp(0))
            Record("mouse up");
        // What the engine's screen manager says, beside what the script API says.
        static int s_Orientation = -1;
        // Logged only when it differs from the last value. The start value of -1 makes the first
        // Update log whatever orientation the player begins with.
        const int orientation = int(GetScreenManager().GetScreenOrientation());
        if (orientation != s_Orientation)
        {
            s_Orientation = orientation;
            Record("orientation " + std::to_string(orientation));
        }
        // Only the width is watched. A turn from 1125 x 2436 to 2436 x 1125 changes both sides at
        // once, so one entry with the height read in the same frame is enough.
        const int width = oe::Screen::get_width();
        if (width != g_LastWidth)
        {
            g_LastWidth = width;
            Record("screen " + std::to_string(width) + "x" + std::to_string(oe::Screen::get_height()));
        }
        // The button is addressed as an offset from JoystickButton0, and the test expects the
        // pad's A at offset 14.
        if (oe::Input::GetKeyDown(oe::KeyCode(int32_t(oe::KeyCode::JoystickButton0) + 14)))
            Record("joystick button 14 down");
        if (oe::Input::GetKeyUp(oe::KeyCode(int32_t(oe::KeyCode::JoystickButton0) + 14)))
            Record("joystick button 14 up");
        // The flag makes this a single entry. Without it every later Update that still finds the
        // keyboard done would log the text again.
        if (!g_KeyboardDone && g_Keyboard != nullptr && g_Keyboard->get_done())
        {
            g_KeyboardDone = true;
            Record("keyboard done \"" + std::string(corvid::ToUTF8(g_Keyboard->get_text()).c_str()) + "\" canceled " +
                   (g_Keyboard->get_wasCanceled() ? "yes" : "no"));
        }
    }
};

// Passed to corvid::AddAssembly to fill the image of InputTests.dll. The namespace and class name
// given here must match the script entry in InputOptions, or the scene's behaviour would not find
// its class.
void PopulateInputTests(corvid::Image* image)
{
    CORVID_CLASS(image, InputProbe, "InputTests", "InputProbe")
        .Parent<oe::MonoBehaviour>()
        .Method<&InputProbe::Start>("Start")
        .Method<&InputProbe::Update>("Update")
        .Register();
}

// Describes the smallest data that runs the probe: one scene, one assembly, one script entry and
// one object carrying the script.
DataBuilderOptions InputOptions()
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    options.assemblies.push_back(core::string("InputTests.dll"));
    options.scripts.push_back(
        {core::string("InputProbe"), core::string("InputTests"), core::string("InputTests.dll"), 0});
    DataBuilderGameObject probe;
    probe.name = "Probe";
    probe.behaviours.push_back({0, true});
    options.sceneObjects = {{probe}};
    return options;
}

// Finds the first entry that starts with the prefix and answers the number after its last space:
// "mouse down frame 12" gives 12. The answer is -1 when nothing matches. Two missing events would
// compare equal, so the test also requires the first frame of a chain to be above 0.
int FrameOf(const std::string& prefix)
{
    // Calling rfind with position 0 can match only at the start of the entry, so a prefix found
    // further inside does not count.
    for (const std::string& event : Events())
        if (event.rfind(prefix, 0) == 0)
            return std::atoi(event.c_str() + event.rfind(' ') + 1);
    return -1;
}

// The whole log as one text, used both for searching and as the failure message, where it shows
// what happened instead.
std::string All()
{
    std::string all;
    for (const std::string& line : Events())
        all += line + "\n";
    return all;
}

class InputPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // In this style the child starts the test program anew and runs this setup again before it
        // reaches its own statement. Nothing held in memory passes from parent to child, only what
        // is on disk.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(
            new testing_support::InheritedTestFolder("ORRERY_INPUT_PLAYER_TEST_FOLDER", "/tmp/orrery-input-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
        // Building the data ends its process, so it gets a child of its own. The result lands in
        // app/Data below the folder, and the test passes that same app directory to the player.
        EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder->Path() + "/app/Data", InputOptions()),
                    testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_Folder.reset(); }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

// The waits add up to this timeline: touch at 0.5 s, its end at 0.6, rotation at 0.9, controller
// button down at 1.2 and up at 1.4, typing at 1.6, exit at 1.9. The checks follow that order by
// comparing frame numbers with each other, not with fixed values. The tap at (100, 200) points
// becomes x = 100 * 3 = 300 and y = (812 - 200) * 3 = 1836.
TEST_F(InputPlayerTest, ControlInputTouchesRotationControllerAndTypingReachAScript)
{
    // The player and the checks both run inside the child, because the log exists only there. The
    // parent learns the result through the exit code alone. The script is posted before Run, which
    // returns after the final terminate command.
    EXPECT_EXIT(
        {
            const std::string app = m_Folder->Path() + "/app";
            const std::string root = m_Folder->Path() + "/root";
            UIControlInput::postScript("wait 0.5\ntouch began 7 100 200\nwait 0.1\ntouch ended 7\nwait 0.3\n"
                                       "orientation landscape-right\nwait 0.3\n"
                                       "controller connect pad extended\ncontroller button pad a 1\nwait 0.2\n"
                                       "controller button pad a 0\nwait 0.2\n"
                                       "keyboard type Pike\nkeyboard done\nwait 0.3\nterminate\n");
            const int status = test_player::Run({"-applicationDir", app, "-dataRoot", root, "-virtualClock"},
                                                [] { corvid::AddAssembly("InputTests.dll", &PopulateInputTests); });
            const std::string all = All();
            testing_support::ChildChecks checks;
            checks.Expect(status == 0, "the player exits with 0");
            checks.Expect(FrameOf("keyboard opened active yes") == 0, "the script opened the keyboard:\n" + all);
            // The tap: began in one frame, ended in a later one, and the simulated mouse follows it.
            const int began = FrameOf("touch 0 phase 0");
            const int ended = FrameOf("touch 0 phase 3");
            checks.Expect(began > 0 && ended > began, "the tap reaches Input.GetTouch:\n" + all);
            checks.Expect(FrameOf("mouse down") == began && FrameOf("mouse up") == ended,
                          "the simulated mouse presses with the touch and releases with its end:\n" + all);
            // 100 points across the 375-point screen at 3 pixels a point; 200 down from the top of 812.
            checks.Expect(all.find("touch 0 phase 0 at 300 1836") != std::string::npos,
                          "touch positions are pixels from the bottom left:\n" + all);
            // The rotation: the screen turns landscape for the script and the screen manager.
            checks.Expect(FrameOf("screen 2436x1125") > ended, "the rotation reaches Screen.width/height:\n" + all);
            checks.Expect(FrameOf("orientation 4") >= FrameOf("screen 2436x1125") && FrameOf("orientation 4") > 0,
                          "the screen manager's orientation turns landscape right:\n" + all);
            checks.Expect(FrameOf("joystick button 14 down") > FrameOf("screen 2436x1125") &&
                              FrameOf("joystick button 14 up") > FrameOf("joystick button 14 down"),
                          "the controller's A is joystick button 14:\n" + all);
            checks.Expect(FrameOf("keyboard done \"BigPike\" canceled no") > FrameOf("joystick button 14 up"),
                          "typed text reaches the script keyboard:\n" + all);
            checks.Exit();
        },
        testing::ExitedWithCode(0), "");
}
} // namespace input_player_test

// The gyroscope end to end: attitude samples of the control input reach the
// engine's gyroscope in the screen's frame of reference, and a script reads the
// same value in the same frame.
namespace gyro_player_test
{
namespace oe = OrreryEngine;

// The attitudes the script saw, one entry per change, filled and read in the same child process.
std::vector<std::string>& Frames()
{
    static std::vector<std::string> s_Frames;
    return s_Frames;
}

// File-level: a managed class holds only registered fields.
int g_GyroFrame = 0;
// The last formatted line. It starts empty, so the first Update is always recorded.
std::string g_LastAttitude;

class GyroProbe : public oe::MonoBehaviour
{
public:
    void Start() { oe::Input::get_gyro()->set_enabled(true); }

    void Update()
    {
        ++g_GyroFrame;
        // The script's value and the engine's are read back to back in one Update, so any
        // difference would come from the binding and not from a newer sample.
        const oe::Quaternion script = oe::Input::get_gyro()->get_attitude();
        const Quaternionf native = iphone::GetGyroState().attitude;
        char line[160];
        // The verdict is part of the text that is compared with the last line. A mismatch is
        // therefore recorded even when the four rounded numbers have not changed. The comparison
        // itself uses the unrounded floats.
        std::snprintf(line, sizeof(line), "%.4f %.4f %.4f %.4f %s", double(script.x), double(script.y),
                      double(script.z), double(script.w),
                      script.x == native.x && script.y == native.y && script.z == native.z && script.w == native.w
                          ? "same"
                          : "differs");
        // Only changes are stored, so a steady attitude gives one entry with the frame in which it
        // first appeared.
        if (g_LastAttitude != line)
            Frames().push_back(std::string(line) + " frame " + std::to_string(g_GyroFrame));
        g_LastAttitude = line;
    }
};

// Fills the image of GyroTests.dll. The names must match the script entry in GyroOptions.
void PopulateGyroTests(corvid::Image* image)
{
    CORVID_CLASS(image, GyroProbe, "GyroTests", "GyroProbe")
        .Parent<oe::MonoBehaviour>()
        .Method<&GyroProbe::Start>("Start")
        .Method<&GyroProbe::Update>("Update")
        .Register();
}

DataBuilderOptions GyroOptions()
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    options.assemblies.push_back(core::string("GyroTests.dll"));
    options.scripts.push_back({core::string("GyroProbe"), core::string("GyroTests"), core::string("GyroTests.dll"), 0});
    DataBuilderGameObject probe;
    probe.name = "Gyro";
    probe.behaviours.push_back({0, true});
    options.sceneObjects = {{probe}};
    return options;
}

// The frame in which the script first read about (x, y, z, w), -1 when never.
int FrameOf(float x, float y, float z, float w)
{
    for (const std::string& line : Frames())
    {
        float a[4];
        int frame = 0;
        // %*s skips the word "same" or "differs" without counting it, so a full match is five
        // values: four floats and the frame. The tolerance of 0.001 covers the rounding to four
        // decimals. Components are compared with their signs, so q and -q count as different
        // although they are the same rotation.
        if (std::sscanf(line.c_str(), "%f %f %f %f %*s frame %d", &a[0], &a[1], &a[2], &a[3], &frame) == 5 &&
            std::fabs(a[0] - x) < 1e-3f && std::fabs(a[1] - y) < 1e-3f && std::fabs(a[2] - z) < 1e-3f &&
            std::fabs(a[3] - w) < 1e-3f)
            return frame;
    }
    return -1;
}

// The first sample, z 0.6 and w 0.8, times the screen's turn gives z = -(0.8 + 0.6) / sqrt2 =
// -0.98995 and w = (0.6 - 0.8) / sqrt2 = -0.14142. The second, x 0.6 and w 0.8, gives x = -0.6 /
// sqrt2 = -0.42426, y = 0.42426 and z = w = -0.8 / sqrt2 = -0.56569. An attitude passed through
// without the turn would match neither.
TEST(GyroPlayerTest, AttitudeSamplesReachTheGyroscopeAndAScriptInTheScreensFrameInOneFrame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The path must come out the same in the parent and in both children, because the second child
    // runs the player on the data the first one wrote.
    testing_support::InheritedTestFolder folder("ORRERY_GYRO_PLAYER_TEST_FOLDER", "/tmp/orrery-gyro-XXXXXX");
    ASSERT_FALSE(folder.Path().empty());
    EXPECT_EXIT(shell_test_data::BuildDataAndExit(folder.Path() + "/app/Data", GyroOptions()),
                testing::ExitedWithCode(0), "");
    // Frames() is filled by the player in this child, so it has to be searched here before the
    // child exits.
    EXPECT_EXIT(
        {
            UIControlInput::postScript("wait 0.3\nattitude 0 0 0.6 0.8\nwait 0.3\nattitude 0.6 0 0 0.8\nwait 0.3\n"
                                       "terminate\n");
            const int status = test_player::Run(
                {"-applicationDir", folder.Path() + "/app", "-dataRoot", folder.Path() + "/root", "-virtualClock"},
                [] { corvid::AddAssembly("GyroTests.dll", &PopulateGyroTests); });
            std::string all;
            for (const std::string& line : Frames())
                all += line + "\n";
            testing_support::ChildChecks checks;
            checks.Expect(status == 0, "the player exits with 0");
            checks.Expect(all.find("differs") == std::string::npos,
                          "the script reads the engine's gyroscope of the same frame:\n" + all);
            // The player's view shows landscape right: q * (0, 0, -1/sqrt2, -1/sqrt2).
            const int first = FrameOf(0, 0, -0.98995f, -0.14142f);
            const int second = FrameOf(-0.42426f, 0.42426f, -0.56569f, -0.56569f);
            checks.Expect(first > 0 && second > first,
                          "both samples arrive, turned into the landscape screen's frame, in order:\n" + all);
            checks.Exit();
        },
        testing::ExitedWithCode(0), "");
}
} // namespace gyro_player_test
