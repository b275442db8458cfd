// The player on a Data folder with scripted scenes: lifecycle order, disabled
// behaviours, coroutines and invokes on the virtual clock, exceptions, native
// send-messages, destroyed wrappers, and the UI system's assemblies the data
// name by default. The player runs as main runs it, in a death-test child,
// and the child checks what the scripts recorded.
#include <gtest/gtest.h>

#include "Classes/OrreryAppController.h"
#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIControlInput.h"
#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/TestScripts.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Scripts/Engine/EngineAssemblies.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
const char* const kFolderVariable = "ORRERY_SCRIPTED_PLAYER_TEST_FOLDER";

DataBuilderOptions ScriptedOptions()
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    options.assemblies.push_back(core::string("Game.dll"));
    const char* classes[] = {"Director", "Alpha",   "Early",    "Dormant", "Waiter",
                             "Invoker",  "Thrower", "Receiver", "Missing"};
    for (const char* name : classes)
        options.scripts.push_back({core::string(name), core::string("Game"), core::string("Game.dll"), 0});
    std::vector<DataBuilderGameObject> objects;
    for (int i = 0; i < 8; ++i)
    {
        DataBuilderGameObject object;
        object.name = classes[i];
        object.behaviours.push_back({i, i != 3}); // Dormant starts disabled
        objects.push_back(object);
    }
    DataBuilderGameObject missing;
    missing.name = "Broken";
    missing.behaviours.push_back({8, true});
    objects.push_back(missing);
    options.sceneObjects = {objects};
    return options;
}

// Every log entry's message and stack trace, as the log callbacks see them.
std::vector<std::string>& LoggedEntries()
{
    static std::vector<std::string> s_Entries;
    return s_Entries;
}

void RecordLogEntry(const DebugStringToFileData& data, LogType, bool)
{
    LoggedEntries().push_back(std::string(data.message) + "\n" + data.stacktrace);
}

bool Logged(const char* text, const char* also = "")
{
    for (const std::string& entry : LoggedEntries())
        if (entry.find(text) != std::string::npos && entry.find(also) != std::string::npos)
            return true;
    return false;
}

int IndexOf(const std::vector<std::string>& events, const std::string& event, size_t from = 0)
{
    auto it = std::find(events.begin() + std::min(from, events.size()), events.end(), event);
    return it == events.end() ? -1 : int(it - events.begin());
}

// The frame number during which the event was recorded (0 before the first frame).
int FrameOf(const std::vector<std::string>& events, const std::string& event)
{
    const int at = IndexOf(events, event);
    int frame = 0;
    for (int i = 0; i < at; ++i)
        if (events[size_t(i)].rfind("frame ", 0) == 0)
            frame = std::atoi(events[size_t(i)].c_str() + 6);
    return at < 0 ? -1 : frame;
}

int CountOf(const std::vector<std::string>& events, const std::string& event)
{
    return int(std::count(events.begin(), events.end(), event));
}

// The UI system's classes, looked up as native code does in the assemblies the
// built data list; the ones not found, or "" when every one is.
std::string MissingUIClasses()
{
    struct Lookup
    {
        const char* assembly;
        const char* nameSpace;
        const char* name;
    };
    const Lookup lookups[] = {
        {"OrreryEngine.UIModule.dll", "OrreryEngine", "Canvas"},
        {"OrreryEngine.TextRenderingModule.dll", "OrreryEngine", "Font"},
        {"OrreryEngine.UI.dll", "OrreryEngine.UI", "Image"},
        {"OrreryEngine.UI.dll", "OrreryEngine.UI", "Text"},
        // Engine classes named under the engine assembly are found in its modules.
        {"OrreryEngine.dll", "OrreryEngine", "Canvas"},
        {"OrreryEngine.dll", "OrreryEngine", "Font"},
    };
    std::string missing;
    for (const Lookup& lookup : lookups)
        if (GetMonoManager().GetScriptingClass(lookup.assembly, lookup.nameSpace, lookup.name) == nullptr)
            missing += std::string(" ") + lookup.assembly + ":" + lookup.nameSpace + "." + lookup.name;
    return missing;
}

std::string& MissingUIClassesAtFirstFrame()
{
    static std::string s_Missing = "not looked up";
    return s_Missing;
}

MonoBehaviour* FindBehaviour(const char* objectName)
{
    Transform* transform = FindActiveTransformWithPath(objectName);
    return transform ? transform->GetGameObject().QueryComponent<MonoBehaviour>() : nullptr;
}

class ScriptedPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-scripted-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
        EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder->Path() + "/app/Data", ScriptedOptions()),
                    testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_Folder.reset(); }

    [[noreturn]] void RunScenesChild()
    {
        const std::string app = m_Folder->Path() + "/app";
        const std::string root = m_Folder->Path() + "/root";
        const std::vector<std::string> switches{"-applicationDir", app, "-dataRoot", root, "-virtualClock"};

        test_scripts::g_OnFrame = [](int frame)
        {
            if (frame == 1)
                MissingUIClassesAtFirstFrame() = MissingUIClasses();
            if (frame == 3)
                OrrerySendMessage("Receiver", "OnPing", "hello");
            if (frame == 4)
                if (MonoBehaviour* dormant = FindBehaviour("Dormant"))
                    dormant->SetEnabled(true);
            if (frame == 6)
                OrrerySendMessage("Receiver", "Keep", "");
            if (frame == 8)
                OrrerySendMessage("Receiver", "DestroyKept", "");
            if (frame == 10)
                OrrerySendMessage("Receiver", "CheckKept", "");
            if (frame == 70)
                for (const char* name : {"Waiter after null", "Waiter after seconds", "Invoker once", "Invoker tick 1",
                                         "Invoker tick 2", "Receiver ping hello"})
                    std::fprintf(stderr, "%s: frame %d\n", name, FrameOf(test_scripts::Events(), name));
        };
        GlobalCallbacks::Get().logMessage.Register(&RecordLogEntry);
        UIControlInput::postScript("wait 3\nterminate\n");
        const int status = test_player::Run(switches, [] { RegisterTestScriptAssembly(); });

        const std::vector<std::string> e = test_scripts::Events();
        std::string all;
        for (const std::string& line : e)
            all += line + "\n";
        testing_support::ChildChecks checks;
        checks.Expect(status == 0, "the player exits with 0");
        checks.Expect(FrameOf(e, "frame 60") > 0, "three seconds of frames ran:\n" + all);
        // Awake and OnEnable at load, Start before the first Update, phases in order.
        checks.Expect(FrameOf(e, "Awake Alpha") == 0 && FrameOf(e, "OnEnable Alpha") == 0 &&
                          IndexOf(e, "Awake Alpha") < IndexOf(e, "OnEnable Alpha"),
                      "Awake then OnEnable at load:\n" + all);
        checks.Expect(IndexOf(e, "Start Alpha") >= 0 && IndexOf(e, "Start Alpha") < IndexOf(e, "Update Alpha"),
                      "Start before the first Update");
        checks.Expect(CountOf(e, "Start Alpha") == 1 && CountOf(e, "Awake Alpha") == 1, "Awake and Start once");
        const int secondFrame = IndexOf(e, "frame 2");
        // The markers come from the first Update of each frame: a frame's FixedUpdate
        // steps come before its marker, its LateUpdate after it.
        const int update = IndexOf(e, "Update Alpha", size_t(secondFrame));
        const int late = IndexOf(e, "LateUpdate Alpha", size_t(secondFrame));
        const int fixed = IndexOf(e, "FixedUpdate Alpha", size_t(late));
        checks.Expect(update >= 0 && update < late && late < fixed && fixed < IndexOf(e, "frame 3"),
                      "FixedUpdate, Update and LateUpdate in their phases:\n" + all);
        checks.Expect(CountOf(e, "Update Alpha") >= 60 && CountOf(e, "LateUpdate Alpha") == CountOf(e, "Update Alpha"),
                      "one Update and LateUpdate per frame");
        // Execution order: Early (-100), Thrower (-50), Alpha (0).
        const int early = IndexOf(e, "Update Early", size_t(secondFrame));
        const int thrower = IndexOf(e, "Thrower update", size_t(secondFrame));
        checks.Expect(early >= 0 && early < thrower && thrower < update, "Update in execution order:\n" + all);
        // A behaviour that throws is logged with its managed stack trace; the next one still runs.
        checks.Expect(Logged("InvalidOperationException: the thrower failed", "Game.Thrower:Update ()"),
                      "the exception is logged with its managed stack trace");
        // Disabled: Awake only until enabled at frame 4.
        checks.Expect(FrameOf(e, "Awake Dormant") == 0 && FrameOf(e, "OnEnable Dormant") == 4 &&
                          FrameOf(e, "Start Dormant") >= 4 &&
                          IndexOf(e, "Start Dormant") < IndexOf(e, "Update Dormant"),
                      "a disabled behaviour gets Awake only until enabled:\n" + all);
        checks.Expect(CountOf(e, "Awake Dormant") == 1, "Awake once for the disabled behaviour");
        // Coroutine: Start runs in the first frame's start pass (before its marker),
        // null resumes in the next frame's Update pass, then one second of engine time.
        checks.Expect(FrameOf(e, "Waiter start") == 0 && FrameOf(e, "Waiter after null") == 2,
                      "yield return null:\n" + all);
        const int waited = FrameOf(e, "Waiter after seconds") - FrameOf(e, "Waiter after null");
        checks.Expect(waited >= 29 && waited <= 31,
                      "WaitForSeconds(1) on the virtual clock: " + std::to_string(waited));
        // Invokes: once at 0.5 s, three ticks at 0.25 s steps, then cancelled.
        const int once = FrameOf(e, "Invoker once");
        checks.Expect(once >= 14 && once <= 17, "Invoke after 0.5 s: frame " + std::to_string(once));
        checks.Expect(CountOf(e, "Invoker tick 1") == 1 && CountOf(e, "Invoker tick 3") == 1 &&
                          CountOf(e, "Invoker tick 4") == 0,
                      "InvokeRepeating until CancelInvoke:\n" + all);
        const int tick1 = FrameOf(e, "Invoker tick 1");
        const int tick2 = FrameOf(e, "Invoker tick 2");
        checks.Expect(tick1 >= 7 && tick1 <= 9 && tick2 - tick1 >= 7 && tick2 - tick1 <= 8, "ticks every 0.25 s");
        // Native send-message by object path, and a destroyed object's wrapper.
        checks.Expect(FrameOf(e, "Receiver ping hello") >= 3, "OrrerySendMessage reaches the script:\n" + all);
        checks.Expect(IndexOf(e, "Receiver kept is null yes ref set op yes") >= 0,
                      "a destroyed object's wrapper compares equal to null:\n" + all);
        checks.Expect(CountOf(e, "OnDisable Dormant") == 1 && CountOf(e, "OnDestroy Dormant") == 1,
                      "destroying the object disables and destroys its behaviour");
        checks.Expect(Logged("The referenced script on this Behaviour is missing!"),
                      "a script whose class is missing is reported");
        checks.Expect(MissingUIClassesAtFirstFrame().empty(),
                      "the UI system's assemblies are open, missing:" + MissingUIClassesAtFirstFrame());
        checks.Exit();
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

TEST_F(ScriptedPlayerTest, ScriptedSceneRunsLifecycleCoroutinesInvokesMessagesAndExceptions)
{
    EXPECT_EXIT(RunScenesChild(), testing::ExitedWithCode(0), "");
}
} // namespace

namespace
{
// Without the engine's core assemblies the runtime does not start, and start-up hears of it.
TEST(ManagedRuntimeStartupDeathTest, StartWithoutTheCoreAssembliesFails)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const char* arguments[1] = {""};
            const bool started = InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments);
            std::fflush(stdout);
            _exit(started ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}
} // namespace
