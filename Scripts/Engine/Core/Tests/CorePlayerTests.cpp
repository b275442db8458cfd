// The player on a Data folder made by the data builder, on the virtual clock:
// a coroutine waits with WaitForSeconds, WaitForSecondsRealtime and
// WaitForEndOfFrame, and a script reads Time every frame. The player runs as
// main runs it, in a death-test child, and the child checks what the scripts
// recorded.
#include <gtest/gtest.h>

#include "Classes/OrreryAppController.h"
#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIControlInput.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/Core/Tests/CoreTestScripts.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace core_player_tests
{
const char* const kFolderVariable = "ORRERY_CORE_PLAYER_TEST_FOLDER";

DataBuilderOptions CoreScriptOptions()
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    options.assemblies.push_back(core::string(core_test_scripts::kAssembly));
    const char* classes[] = {"Clock", "Waits", "Mover"};
    std::vector<DataBuilderGameObject> objects;
    for (int i = 0; i < 3; ++i)
    {
        options.scripts.push_back({core::string(classes[i]), core::string(core_test_scripts::kNameSpace),
                                   core::string(core_test_scripts::kAssembly), 0});
        DataBuilderGameObject object;
        object.name = classes[i];
        object.behaviours.push_back({i, true});
        objects.push_back(object);
    }
    options.sceneObjects = {objects};
    return options;
}

std::vector<std::string>& Logged()
{
    static std::vector<std::string> s_Logged;
    return s_Logged;
}

void RecordLogEntry(const DebugStringToFileData& data, LogType, bool)
{
    Logged().push_back(data.message ? data.message : "");
}

// One "clock" line: frame, time, delta, unscaled time, unscaled delta, real
// time, scale, time since the level loaded.
struct ClockLine
{
    int frame = 0;
    double time = 0, delta = 0, unscaled = 0, unscaledDelta = 0, real = 0, scale = 0, sinceLoad = 0;
};

std::vector<ClockLine> ClockLines(const std::vector<std::string>& events)
{
    std::vector<ClockLine> lines;
    for (const std::string& event : events)
    {
        ClockLine line;
        if (std::sscanf(event.c_str(), "clock %d %lf %lf %lf %lf %lf %lf %lf", &line.frame, &line.time, &line.delta,
                        &line.unscaled, &line.unscaledDelta, &line.real, &line.scale, &line.sinceLoad) == 8)
            lines.push_back(line);
    }
    return lines;
}

// The frame and times of a stamp "<what> frame <n> time <t> real <r>"; frame -1 when missing.
struct Stamp
{
    int frame = -1;
    double time = 0, real = 0;
};
Stamp StampOf(const std::vector<std::string>& events, const std::string& what)
{
    Stamp stamp;
    for (const std::string& event : events)
        if (event.rfind(what + " frame ", 0) == 0)
            std::sscanf(event.c_str() + what.size(), " frame %d time %lf real %lf", &stamp.frame, &stamp.time,
                        &stamp.real);
    return stamp;
}

std::string ReadFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::string();
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

class CorePlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-core-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
        EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder->Path() + "/app/Data", CoreScriptOptions()),
                    testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_Folder.reset(); }

    [[noreturn]] void RunPlayerChild()
    {
        const std::string app = m_Folder->Path() + "/app";
        const std::string root = m_Folder->Path() + "/root";
        const std::string logFile = m_Folder->Path() + "/player.log";
        const std::string console = m_Folder->Path() + "/console.txt";
        const std::vector<std::string> switches{"-applicationDir", app,        "-dataRoot", root,
                                                "-virtualClock",   "-logFile", logFile};

        // Rendered frames, as on the device: the end-of-frame pass follows a rendered frame.
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                    EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        // The native hierarchy after the Mover script's moves.
        core_test_scripts::g_OnFrame = [](int frame)
        {
            if (frame != 6)
                return;
            Transform* child = FindActiveTransformWithPath("Mover/Waits");
            const Vector3f p = child ? child->GetPosition() : Vector3f(-99.0f, -99.0f, -99.0f);
            char line[128];
            std::snprintf(line, sizeof line, "native child %.4f %.4f %.4f", double(p.x), double(p.y), double(p.z));
            core_test_scripts::Record(line);
        };
        GlobalCallbacks::Get().logMessage.Register(&RecordLogEntry);
        // The console (the shell's system log writes to the error stream), kept
        // for the checks and given back before they report.
        std::fflush(stdout);
        std::fflush(stderr);
        const int savedOut = ::dup(1);
        const int savedErr = ::dup(2);
        const int consoleFd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool redirected = consoleFd >= 0 && ::dup2(consoleFd, 1) >= 0 && ::dup2(consoleFd, 2) >= 0;
        UIControlInput::postScript("wait 4\nterminate\n");
        const int status = test_player::Run(switches, [] { RegisterCoreTestScripts(); });

        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut, 1);
        ::dup2(savedErr, 2);
        const std::vector<std::string>& e = core_test_scripts::Events();
        std::string all;
        for (const std::string& line : e)
            all += line + "\n";
        testing_support::ChildChecks checks;
        checks.Expect(status == 0, "the player exits with 0");
        const std::vector<ClockLine> clock = ClockLines(e);
        checks.Expect(clock.size() >= 100, "four seconds of frames ran:\n" + all);
        if (clock.size() < 100)
            checks.Exit();

        // Frames count up by one; real time runs with the virtual clock; game
        // time follows it at the scale, which halves after frame 10 (refused
        // values leave it alone, with the message).
        bool counted = true, timed = true;
        // From the third frame: the first two after the reset take the engine's
        // start-up steps.
        for (size_t i = 3; i < clock.size(); ++i)
        {
            const ClockLine& a = clock[i - 1];
            const ClockLine& b = clock[i];
            counted = counted && b.frame == a.frame + 1;
            const double expectedScale = b.frame > 10 ? 0.5 : 1.0;
            timed = timed && std::abs(b.scale - expectedScale) < 1e-6 && std::abs((b.time - a.time) - b.delta) < 1e-4 &&
                    std::abs(b.delta - b.unscaledDelta * expectedScale) < 1e-4 &&
                    std::abs((b.unscaled - a.unscaled) - b.unscaledDelta) < 1e-4 &&
                    std::abs(b.real - a.real - b.unscaledDelta) < 2e-3 && std::abs(b.sinceLoad - b.time) < 1e-4;
        }
        checks.Expect(counted, "frameCount goes up by one a frame:\n" + all);
        checks.Expect(timed, "time, deltaTime, unscaled time and real time agree frame by frame:\n" + all);
        int refused = 0;
        for (const std::string& line : Logged())
            refused += line == "Time.timeScale is out of range. Needs to be between 0 and 100." ? 1 : 0;
        checks.Expect(refused == 2, "100.5 and -0.1 are refused with the message: " + std::to_string(refused));
        // The first scene's sprite of the ui atlas tag: no atlas is registered and
        // no script listens, so the next frame's request is logged once.
        int unheard = 0;
        for (const std::string& line : Logged())
            unheard += line == "SpriteAtlasManager.atlasRequested wasn't listened to while ui requested." ? 1 : 0;
        checks.Expect(unheard == 1, "the ui sprite's atlas request goes unheard once: " + std::to_string(unheard));

        // The waits: WaitForSeconds(1) in scaled time (the scale halves at
        // frame 10, so about 1.7 s of real time), then one real second, then
        // the end of that same frame.
        const Stamp start = StampOf(e, "waits start");
        const Stamp seconds = StampOf(e, "after seconds");
        const Stamp realtime = StampOf(e, "after realtime");
        const Stamp endOfFrame = StampOf(e, "after end of frame");
        checks.Expect(start.frame >= 0 && seconds.frame > start.frame, "the coroutine ran:\n" + all);
        checks.Expect(seconds.time - start.time >= 1.0 && seconds.time - start.time < 1.05,
                      "WaitForSeconds(1) waits one second of game time:\n" + all);
        checks.Expect(seconds.real - start.real > 1.55 && seconds.real - start.real < 1.8,
                      "a third of a second at scale 1, the rest at half speed:\n" + all);
        checks.Expect(realtime.real - seconds.real >= 1.0 && realtime.real - seconds.real < 1.05,
                      "WaitForSecondsRealtime(1) waits one real second whatever the scale:\n" + all);
        checks.Expect(endOfFrame.frame == realtime.frame, "WaitForEndOfFrame resumes in the same frame:\n" + all);

        // Moves and re-parenting from a script: the world position it reads is
        // the native hierarchy's.
        std::string scriptChild, nativeChild;
        for (const std::string& line : e)
        {
            if (line.rfind("mover child ", 0) == 0)
                scriptChild = line.substr(12);
            if (line.rfind("native child ", 0) == 0)
                nativeChild = line.substr(13);
        }
        float sx = 0, sy = 0, sz = 0, nx = 0, ny = 0, nz = 0;
        char parentName[16] = {};
        const bool parsed = std::sscanf(scriptChild.c_str(), "%f %f %f parent %15s", &sx, &sy, &sz, parentName) == 4 &&
                            std::sscanf(nativeChild.c_str(), "%f %f %f", &nx, &ny, &nz) == 3;
        checks.Expect(parsed && std::string(parentName) == "self" && std::abs(sx - 3.0f) < 1e-4f &&
                          std::abs(sy) < 1e-4f && std::abs(sz) < 1e-4f,
                      "the script re-parents and reads the child's world position: " + scriptChild);
        checks.Expect(parsed && std::abs(sx - nx) < 1e-4f && std::abs(sy - ny) < 1e-4f && std::abs(sz - nz) < 1e-4f,
                      "the native hierarchy agrees: " + nativeChild + " / " + scriptChild);

        // Debug.Log from the script: on the console and in the log file, with
        // the script's managed stack trace.
        const std::string consoleText = ReadFile(console);
        const std::string logText = ReadFile(logFile);
        checks.Expect(redirected && consoleText.find("the clock says hello") != std::string::npos,
                      "Debug.Log reaches the console:\n" + consoleText.substr(0, 2000));
        const size_t logged = logText.find("the clock says hello\n");
        checks.Expect(logged != std::string::npos &&
                          logText.find("CoreTests.Clock:Update ()", logged) != std::string::npos,
                      "Debug.Log reaches the log file with its managed stack trace:\n" + logText.substr(0, 2000));
        checks.Exit();
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

TEST_F(CorePlayerTest, CoroutineWaitsAndTheClockOnTheVirtualClock)
{
    EXPECT_EXIT(RunPlayerChild(), testing::ExitedWithCode(0), "");
}
} // namespace core_player_tests
