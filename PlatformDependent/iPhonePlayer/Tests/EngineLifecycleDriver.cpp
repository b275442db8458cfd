// Drives the engine through the shell's entry points without the shell, in a
// process of its own (the engine starts once per process): start-up on the
// application folder given with -applicationDir, frames on the batch-mode path,
// resign and become active, low memory, and the quit at the frame limit; or,
// with -stop, a frame that ends with a stop request. Prints every failed check
// to standard error; exit status 0 when all held.
//
//   OrreryEngineLifecycleDriver -applicationDir <folder with Data> [-stop]
#include "PlatformDependent/iPhonePlayer/OrreryEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Utilities/SanitizerDefaults.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerPause.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/Argv.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace engine_lifecycle_driver
{
// Messages to every object and the shell calls, in order.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

void RecordMessage(const MessageIdentifier& message, MessageData& data)
{
    std::string line = message.messageName;
    if (data.type != nullptr)
        line += data.GetData<bool>() ? " true" : " false";
    Events().push_back(line);
}

void OnRequestQuit()
{
    Events().push_back(IsOrreryCleanedUp() ? "quit after clean-up" : "quit before clean-up");
}

void OnDestroyDisplayLink()
{
    Events().push_back(IsOrreryCleanedUp() ? "link destroyed after clean-up" : "link destroyed before clean-up");
}

int s_LastFramerate = 0;
void OnFramerateChange(int framesPerSecond)
{
    s_LastFramerate = framesPerSecond;
}

int s_LowMemoryCount = 0;
void OnLowMemory()
{
    ++s_LowMemoryCount;
}

int s_PlayerQuitCount = 0;
void OnPlayerQuit()
{
    ++s_PlayerQuitCount;
}

int Count(const std::string& event)
{
    int n = 0;
    for (const std::string& e : Events())
        n += e == event ? 1 : 0;
    return n;
}

struct ChildChecks
{
    int failures = 0;
    void Expect(bool condition, const char* what)
    {
        if (!condition)
        {
            std::fprintf(stderr, "check failed: %s\n", what);
            ++failures;
        }
    }
};

void Frame()
{
    OrreryInputProcess();
    OrreryPlayerLoop();
}

int RunLifecycle(const std::string& app)
{
    ChildChecks checks;

    OrreryShellCallbacks shell = {};
    shell.RequestQuit = OnRequestQuit;
    shell.FramerateChange = OnFramerateChange;
    OrreryInstallShellCallbacks(&shell);
    gPlayerPauseServices.SendMessageToEveryone = RecordMessage;
    GlobalCallbacks::Get().playerLowMemory.Register(OnLowMemory);
    GlobalCallbacks::Get().playerQuit.Register(OnPlayerQuit);

    std::string appArgument = app;
    char* argv[] = {const_cast<char*>("OrreryPlayer"),
                    const_cast<char*>("-applicationDir"),
                    appArgument.data(),
                    const_cast<char*>("--frames"),
                    const_cast<char*>("6"),
                    nullptr};
    OrreryInitStartupTime();
    OrreryInitRuntime(5, argv);
    checks.Expect(GetPlayerFrameLimit() == 6, "--frames 6 read from the arguments");

    OrreryInitApplicationNoGraphics(app.c_str());
    SetTargetFrameRate(75);
    checks.Expect(s_LastFramerate == 75, "a target frame rate reaches the shell's FramerateChange");
    OrreryInitApplicationGraphics();
    checks.Expect(IsBatchmode(), "no rendering API chosen: the batch-mode path");
    OrreryLoadApplication();
    OrrerySetPlayerFocus(1);
    Frame();
    Frame();

    // Resign active: focus first, one more frame with the pause message, then the pause.
    OrrerySetPlayerFocus(0);
    OrreryWillPause();
    Frame();
    OrreryPause(1);
    checks.Expect(OrreryIsPaused() == 1, "paused after OrreryPause(1)");
    Frame(); // the shell runs none while paused; the engine's frame still must not resend

    // Become active: resume, focus at once, the resume message at the next frame.
    OrreryWillResume();
    OrreryPause(0);
    OrrerySetPlayerFocus(1);
    checks.Expect(OrreryIsPaused() == 0, "running after OrreryPause(0)");
    Frame();

    OrreryLowMemory();
    checks.Expect(s_LowMemoryCount == 1, "OrreryLowMemory reaches the low-memory callbacks");

    const std::vector<std::string> expected = {"OnApplicationFocus true", "OnApplicationFocus false",
                                               "OnApplicationPause true", "OnApplicationFocus true",
                                               "OnApplicationPause false"};
    checks.Expect(Events() == expected, "focus and pause messages in order, each once");

    // Six frames in all (the one while paused counts): the sixth ends with the quit path.
    checks.Expect(GetPlayerFramesRun() == 5 && !IsOrreryCleanedUp(), "five frames run, still running");
    checks.Expect(Count("OnApplicationQuit") == 0, "no quit before the limit");
    Frame();
    checks.Expect(GetPlayerFramesRun() == 6, "six frames run");
    checks.Expect(IsOrreryCleanedUp(), "the frame limit cleaned the engine up");
    checks.Expect(Count("quit after clean-up") == 1 && Count("quit before clean-up") == 0,
                  "RequestQuit called once, after OrreryCleanup");
    checks.Expect(Count("OnApplicationQuit") == 1, "OnApplicationQuit sent by the clean-up");

    // A quit handler that returns, then termination: nothing runs twice.
    Frame();
    OrreryCleanup();
    OrreryCleanup();
    checks.Expect(GetPlayerFramesRun() == 6, "no frame after the clean-up");
    checks.Expect(Count("OnApplicationQuit") == 1, "OnApplicationQuit sent once");
    checks.Expect(s_PlayerQuitCount == 1, "the player shut down once");
    checks.Expect(Count("quit after clean-up") == 1, "RequestQuit not called again");

    gPlayerPauseServices.SendMessageToEveryone = nullptr;
    OrreryInstallShellCallbacks(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    return checks.failures == 0 ? 0 : 1;
}

// A stop request ends the engine and the display link, not the process.
int RunStop(const std::string& app)
{
    ChildChecks checks;

    OrreryShellCallbacks shell = {};
    shell.RequestQuit = OnRequestQuit;
    shell.DestroyDisplayLink = OnDestroyDisplayLink;
    OrreryInstallShellCallbacks(&shell);
    gPlayerPauseServices.SendMessageToEveryone = RecordMessage;

    std::string appArgument = app;
    char* argv[] = {const_cast<char*>("OrreryPlayer"), const_cast<char*>("-applicationDir"), appArgument.data(),
                    nullptr};
    OrreryInitStartupTime();
    OrreryInitRuntime(3, argv);
    checks.Expect(GetPlayerFrameLimit() == -1, "no frame limit without --frames");
    OrreryInitApplicationNoGraphics(app.c_str());
    OrreryInitApplicationGraphics();
    OrreryLoadApplication();
    Frame();
    checks.Expect(!IsOrreryCleanedUp() && Events().empty(), "a frame without a request goes on");

    InputManager* input = GetInputManager();
    checks.Expect(input != nullptr, "the input manager is loaded");
    if (input != nullptr)
        input->SetShouldStop(true);
    Frame();
    checks.Expect(IsOrreryCleanedUp(), "the stop request cleaned the engine up");
    checks.Expect(Count("OnApplicationQuit") == 1, "OnApplicationQuit sent by the clean-up");
    checks.Expect(Count("link destroyed after clean-up") == 1 && Count("link destroyed before clean-up") == 0,
                  "the display link destroyed once, after OrreryCleanup");
    checks.Expect(Count("quit after clean-up") == 0 && Count("quit before clean-up") == 0,
                  "a stop request does not quit");

    Frame();
    checks.Expect(GetPlayerFramesRun() == 2, "no frame after the stop");
    checks.Expect(Count("link destroyed after clean-up") == 1, "the display link is not destroyed again");

    gPlayerPauseServices.SendMessageToEveryone = nullptr;
    OrreryInstallShellCallbacks(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    return checks.failures == 0 ? 0 : 1;
}
} // namespace engine_lifecycle_driver

int main(int argc, char** argv)
{
    const bool stop = argc == 4 && std::strcmp(argv[3], "-stop") == 0;
    if ((argc != 3 && !stop) || std::strcmp(argv[1], "-applicationDir") != 0)
    {
        std::fprintf(stderr, "usage: %s -applicationDir <folder> [-stop]\n", argv[0]);
        return 2;
    }
    return stop ? engine_lifecycle_driver::RunStop(argv[2]) : engine_lifecycle_driver::RunLifecycle(argv[2]);
}
