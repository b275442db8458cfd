// The player on a Data folder made by the content tools, with scripts that use
// the script API: preferences that survive a restart, resources by path,
// scene 1 loaded by name and by index (single and additive) with the
// scene-loaded event, and keys and a joystick reported by the shell's input
// entry points between frames reaching Input in the frames after. Each run of
// the player is a death-test child that checks what the scripts recorded.
#include <gtest/gtest.h>

#include "Classes/OrreryAppController.h"
#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIControlInput.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Services/Services.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace api_player_test
{
namespace oe = OrreryEngine;
using oe::SceneManagement::LoadSceneMode;
using oe::SceneManagement::Scene;
using oe::SceneManagement::SceneManager;

// The log lives in one process. Each player run is its own child and starts with an empty list,
// and the checks must run in that same child to see it.
std::vector<std::string>& Events()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}

void Record(const std::string& event)
{
    Events().push_back(event);
}

corvid::String* T(const char* text)
{
    return corvid::NewString(text);
}

int g_Frame = 0; // Updates of the level 0 driver so far
// Moves from 0 to 1 in the driver and from 1 to 2 in LevelOneProbe, and does not go back. This
// keeps level 1 from reloading itself without end.
int g_Stage = 0; // 1 once the driver asked for the single load by index

// The same script serves both runs of the player: what it finds in the preferences decides whether
// it writes or reads.
class PrefsProbe : public oe::MonoBehaviour
{
public:
    void Start()
    {
        // One key stands for all three. The first run finds none, stores them and returns, so it
        // cannot record a "read" line from values that were not stored by an earlier process.
        if (!oe::PlayerPrefs::HasKey(T("api.coins")))
        {
            oe::PlayerPrefs::SetInt(T("api.coins"), 300);
            oe::PlayerPrefs::SetFloat(T("api.weight"), 2.5f);
            oe::PlayerPrefs::SetString(T("api.language"), T("de"));
            Record("prefs wrote");
            return;
        }
        // The second run gives "prefs read 300 2.50 de". The weight 2.5 is exact in binary, so two
        // decimals print without rounding trouble.
        char line[128];
        std::snprintf(line, sizeof(line), "prefs read %d %.2f %s", oe::PlayerPrefs::GetInt(T("api.coins")),
                      double(oe::PlayerPrefs::GetFloat(T("api.weight"))),
                      corvid::ToUTF8(oe::PlayerPrefs::GetString(T("api.language"))).c_str());
        Record(line);
    }
};

// Lives in level 0 and drives the whole run: it subscribes to the scene event, tries the resource
// calls once, then polls input each frame and starts three loads at fixed frames.
class SceneDriver : public oe::MonoBehaviour
{
public:
    // Static, so the subscription outlives the driver, which goes away with level 0 at the first
    // single load. The active scene is read during the event itself: it is still build 0 after an
    // additive load and already build 1 after a single one.
    static void OnLoaded(Scene scene, LoadSceneMode mode)
    {
        Record("loaded build " + std::to_string(scene.get_buildIndex()) + " mode " + std::to_string(int(mode)) +
               " active build " + std::to_string(SceneManager::GetActiveScene().get_buildIndex()));
    }

    void Start()
    {
        // Subscribes before any load is requested, so no scene-loaded event of level 1 can be
        // missed. The 2 is OnLoaded's parameter count.
        SceneManager::add_sceneLoaded(corvid::Delegate::Create<oe::SceneManagement::SceneLoadedAction>(
            nullptr, corvid_class_get_method_from_name(const_cast<corvid::Class*>(corvid::ClassOf<SceneDriver>::Get()),
                                                       "OnLoaded", 2)));
        // The path differs from the stored one in letter case and slash direction, so this load
        // passes only if both are evened out.
        oe::Object* rod =
            static_cast<oe::Object*>(oe::Resources::Load(T("PREFABS\\Rod"), oe::TypeOf<oe::GameObject>()));
        // Asks the same prefab for a component type. The result must be the Transform itself,
        // which the exact class comparison below confirms, and not the game object that carries
        // it.
        oe::Object* rodTransform =
            static_cast<oe::Object*>(oe::Resources::Load(T("Prefabs/Rod"), oe::TypeOf<oe::Transform>()));
        Record(std::string("resources rod ") + (rod ? corvid::ToUTF8(rod->get_name()).c_str() : "null") +
               " transform " +
               (rodTransform && rodTransform->klass == corvid::ClassOf<oe::Transform>::Get() ? "yes" : "no") +
               " missing " + (oe::Resources::LoadObject(T("No/Such/Thing")) ? "found" : "null"));
        Record("build scenes " + std::to_string(SceneManager::get_sceneCountInBuildSettings()));
    }

    void Update()
    {
        // Counted before anything is recorded, so the first Update is frame 1 and every line below
        // carries the current frame.
        ++g_Frame;
        const std::string frame = " frame " + std::to_string(g_Frame);
        // The three key states are tested independently, because the frame of a press reports both
        // down and held.
        if (oe::Input::GetKeyDown(oe::KeyCode::Space))
            Record("space down" + frame);
        if (oe::Input::GetKey(oe::KeyCode::Space))
            Record("space held" + frame);
        if (oe::Input::GetKeyUp(oe::KeyCode::Space))
            Record("space up" + frame);
        // One line for each frame with a nonzero axis, so the number of lines is the number of
        // frames the stick was held. A full deflection prints as "1.000000".
        const float axis = oe::Input::GetAxisRaw(T("Horizontal"));
        if (axis != 0.0f)
            Record("axis " + std::to_string(axis) + frame);
        // The loads are spaced three frames apart so that each can finish and raise its event
        // before the next begins. Frame counting ends when the single load after frame 46 removes
        // this driver, so injected input has to be over by then.
        if (g_Frame == 40)
            SceneManager::LoadSceneByNameWithMode(T("level1"), LoadSceneMode::Additive);
        if (g_Frame == 43)
            SceneManager::LoadSceneByIndexWithMode(1, LoadSceneMode(1));
        if (g_Frame == 46)
        {
            // Set before the load is requested, since the probe in the loaded scene reads it as
            // soon as it starts.
            g_Stage = 1;
            SceneManager::LoadSceneByIndexWithMode(1, LoadSceneMode(2)); // only 1 is additive
        }
    }
};

// Sits in level 1 and starts once for each load. The two additive loads find stage 0 and only
// record, the single load by index finds 1 and asks for the last load, and that one finds 2 and
// stops.
class LevelOneProbe : public oe::MonoBehaviour
{
public:
    void Start()
    {
        Record("level1 start");
        if (g_Stage == 1)
        {
            // Advanced before the load, otherwise the next instance would find stage 1 again and
            // load the scene once more.
            g_Stage = 2;
            SceneManager::LoadSceneByName(T("level1"));
        }
    }
};

// The class names, the namespace and the assembly must agree with the script entries in
// ApiOptions, because the scene data refers to the behaviours through those.
void PopulateApiTests(corvid::Image* image)
{
    CORVID_CLASS(image, PrefsProbe, "ApiTests", "PrefsProbe")
        .Parent<oe::MonoBehaviour>()
        .Method<&PrefsProbe::Start>("Start")
        .Register();
    CORVID_CLASS(image, SceneDriver, "ApiTests", "SceneDriver")
        .Parent<oe::MonoBehaviour>()
        .Method<&SceneDriver::Start>("Start")
        .Method<&SceneDriver::Update>("Update")
        .Method<&SceneDriver::OnLoaded>("OnLoaded")
        .Register();
    CORVID_CLASS(image, LevelOneProbe, "ApiTests", "LevelOneProbe")
        .Parent<oe::MonoBehaviour>()
        .Method<&LevelOneProbe::Start>("Start")
        .Register();
}

// "apitest key NAME 0|1" and "apitest joystick J AXIS VALUE": the shell's input
// entry points, run on the main run loop between frames.
bool ParseInput(const std::vector<std::string>& words, std::string* error)
{
    // Checks the first word and the word count, which is what ApplyInput relies on when it indexes
    // the words. The numbers themselves are not examined, and the error pointer may be null.
    const bool ok = (words.size() == 3 && words[0] == "key") || (words.size() == 4 && words[0] == "joystick");
    if (!ok && error)
        *error = "apitest key NAME 0|1, or apitest joystick J AXIS VALUE";
    return ok;
}

// Expects words that ParseInput accepted, so whatever is not a key command is taken as a joystick
// command with four words.
void ApplyInput(const std::vector<std::string>& words)
{
    if (words[0] == "key")
    {
        OrrerySetKeyState(OrreryStringToKey(words[1].c_str()), std::atoi(words[2].c_str()));
        // The current frame goes last in the line, where FrameAfter looks for it. It names the
        // last frame that ran before the input was reported.
        Record("injected key " + words[1] + " " + words[2] + " after frame " + std::to_string(g_Frame));
    }
    else
    {
        OrrerySetJoystickPosition(std::atoi(words[1].c_str()), std::atoi(words[2].c_str()),
                                  float(std::atof(words[3].c_str())));
        // Records the value as it was written in the control script, so "injected joystick 1 "
        // means the value 1 and not the joystick's number.
        Record("injected joystick " + words[3] + " after frame " + std::to_string(g_Frame));
    }
}

// RunPlayer hands over this object's address, so it has static lifetime.
const UIControlCommandFamily kInputFamily = {"apitest", &ParseInput, &ApplyInput};

DataBuilderOptions ApiOptions()
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery"), core::string("Assets/Scenes/level1.orrery")};
    options.assemblies.push_back(core::string("ApiTests.dll"));
    // The order of these names sets the script indices 0, 1 and 2 that the behaviours below use.
    // Changing it without changing them would attach the wrong scripts.
    for (const char* name : {"PrefsProbe", "SceneDriver", "LevelOneProbe"})
        options.scripts.push_back({core::string(name), core::string("ApiTests"), core::string("ApiTests.dll"), 0});
    DataBuilderGameObject prefs;
    prefs.name = "Prefs";
    prefs.behaviours.push_back({0, true});
    DataBuilderGameObject driver;
    driver.name = "Driver";
    driver.behaviours.push_back({1, true});
    DataBuilderGameObject marker;
    marker.name = "Marker";
    marker.behaviours.push_back({2, true});
    // One group of objects per scene, in the order of the scene list: level 0 gets the preferences
    // probe and the driver, level 1 gets the marker.
    options.sceneObjects = {{prefs, driver}, {marker}};
    return options;
}

// Takes the first event with the prefix and reads the number after its last space, so "space down
// frame 12" gives 12. Without a match it gives -1, which the checks on real frames reject.
int FrameAfter(const std::string& prefix)
{
    for (const std::string& event : Events())
        if (event.rfind(prefix, 0) == 0)
            return std::atoi(event.c_str() + event.rfind(' ') + 1);
    return -1;
}

// Matches by prefix, so the varying frame number at the end of a line does not matter and "space
// held" counts every held frame.
int Count(const std::string& prefix)
{
    return int(std::count_if(Events().begin(), Events().end(),
                             [&](const std::string& event) { return event.rfind(prefix, 0) == 0; }));
}

// Each test gets its own folder with freshly built data. The folder is kept across the player runs
// within one test, which is what lets the second run find the first run's preferences.
class ScriptApiPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // In this style the child is started by running the test binary again up to the same death
        // test. SetUp therefore runs in the child too and has to arrive at the same folder.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(
            new testing_support::InheritedTestFolder("ORRERY_SCRIPT_API_TEST_FOLDER", "/tmp/orrery-script-api-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
        // The data is built in a child of its own, so whatever the content tools set up in memory
        // is gone before a player starts.
        EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder->Path() + "/app/Data", ApiOptions()),
                    testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_Folder.reset(); }

    // Runs the player with the control script; returns its exit status.
    int RunPlayer(const char* controlScript)
    {
        // Application and data root are separate folders with the same paths on every call, so
        // what a run stores under the root is there for the next.
        const std::string app = m_Folder->Path() + "/app";
        const std::string root = m_Folder->Path() + "/root";
        const std::vector<std::string> switches{"-applicationDir", app, "-dataRoot", root, "-virtualClock"};
        // The command family has to be known before the script that uses its words is posted, and
        // both come before the player takes over in Run.
        UIControlInput::addCommandFamily(&kInputFamily);
        UIControlInput::postScript(controlScript);
        return test_player::Run(switches, [] { corvid::AddAssembly("ApiTests.dll", &PopulateApiTests); });
    }

    static std::string All()
    {
        std::string all;
        for (const std::string& line : Events())
            all += line + "\n";
        return all;
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

// Two runs on one folder. The first covers writing preferences, resources, input and four scene
// loads, and the second does nothing but read the preferences back from a new process.
TEST_F(ScriptApiPlayerTest, FirstRunStoresPreferencesLoadsScenesAndReadsInjectedInput)
{
    // All checks run inside the child, where the events are, and the parent sees just the exit
    // status. If the press is reported after frame 12 and the release after frame 20, down is
    // expected in 13, held in 13 to 20, which is 20 - 12 = 8 lines, and up in 21. The joystick
    // lines are counted the same way.
    EXPECT_EXIT(
        {
            const int status = RunPlayer("wait 0.3\napitest key space 1\nwait 0.2\napitest key space 0\nwait 0.2\n"
                                         "apitest joystick 1 0 1\nwait 0.2\napitest joystick 1 0 0\nwait 2\n"
                                         "terminate\n");
            const std::string all = All();
            testing_support::ChildChecks checks;
            checks.Expect(status == 0, "the player exits with 0");
            checks.Expect(Count("prefs wrote") == 1, "the first run stores its preferences:\n" + all);
            checks.Expect(Count("resources rod Rod transform yes missing null") == 1,
                          "resources load by any-case path with back slashes, as the component, or null:\n" + all);
            checks.Expect(Count("build scenes 2") == 1, "two scenes in the build");
            // Keys: reported after frame N, down and held in frame N + 1, up in the frame after the release.
            const int pressedAfter = FrameAfter("injected key space 1");
            const int releasedAfter = FrameAfter("injected key space 0");
            checks.Expect(pressedAfter > 0 && releasedAfter > pressedAfter, "the key was reported:\n" + all);
            checks.Expect(FrameAfter("space down") == pressedAfter + 1 && Count("space down") == 1,
                          "GetKeyDown in the frame after the press only:\n" + all);
            checks.Expect(FrameAfter("space held") == pressedAfter + 1 &&
                              Count("space held") == releasedAfter - pressedAfter,
                          "GetKey from the press until the release:\n" + all);
            checks.Expect(FrameAfter("space up") == releasedAfter + 1 && Count("space up") == 1,
                          "GetKeyUp in the frame after the release:\n" + all);
            const int stickAfter = FrameAfter("injected joystick 1 ");
            const int centredAfter = FrameAfter("injected joystick 0 ");
            checks.Expect(FrameAfter("axis 1.000000") == stickAfter + 1 &&
                              Count("axis 1.000000") == centredAfter - stickAfter,
                          "the joystick reaches GetAxisRaw(\"Horizontal\") in its frames:\n" + all);
            // Scene 1: additive by name, additive by index, single by index (mode 2), single by name.
            std::vector<std::string> loaded;
            for (const std::string& event : Events())
                if (event.rfind("loaded ", 0) == 0)
                    loaded.push_back(event);
            checks.Expect(loaded == std::vector<std::string>{"loaded build 1 mode 1 active build 0",
                                                             "loaded build 1 mode 1 active build 0",
                                                             "loaded build 1 mode 0 active build 1",
                                                             "loaded build 1 mode 0 active build 1"},
                          "sceneLoaded for each load with its mode:\n" + all);
            checks.Expect(Count("level1 start") == 4, "level 1's probe starts once per load:\n" + all);
            checks.Exit();
        },
        testing::ExitedWithCode(0), "");
    // The second run of the player reads what the first stored.
    EXPECT_EXIT(
        {
            const int status = RunPlayer("wait 0.3\nterminate\n");
            testing_support::ChildChecks checks;
            checks.Expect(status == 0, "the second player exits with 0");
            checks.Expect(Count("prefs read 300 2.50 de") == 1, "the preferences survive a restart:\n" + All());
            checks.Exit();
        },
        testing::ExitedWithCode(0), "");
}
} // namespace api_player_test
