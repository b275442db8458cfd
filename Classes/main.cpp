// The player executable: starts the engine on the application folder's "Data"
// folder without a graphics device (batch mode), runs frames and shuts down.
//
//   OrreryPlayer [-applicationDir <folder>] [--frames N]
//
// --frames N (or the boot-configuration key "frames") stops after N frames;
// otherwise the player runs until it is asked to quit (SIGINT, SIGTERM).
// Exit status 0 after a clean run, 1 with the reason printed when start-up fails.
#include "PlatformDependent/iPhonePlayer/ApplicationPaths.h"
#include "PlatformDependent/iPhonePlayer/OrreryInitRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Bootstrap/BootConfig.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace orrery_player_main
{
volatile std::sig_atomic_t s_QuitRequested = 0;

void RequestQuit(int)
{
    s_QuitRequested = 1;
}

// -1 when absent; 0 and up otherwise. A malformed count is reported and refused.
bool ParseFrameCount(const char* text, long& frames)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0)
        return false;
    frames = value;
    return true;
}

bool FindFrameCount(int argc, char** argv, long& frames)
{
    frames = -1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--frames") == 0)
        {
            if (i + 1 >= argc || !ParseFrameCount(argv[i + 1], frames))
                return false;
            return true;
        }
    }
    if (const char* value = BootConfig::GetGlobalConfig().GetValue("frames", 0))
        return ParseFrameCount(value, frames);
    return true;
}

int FailStartup(const char* reason)
{
    std::printf("   %s\n", reason);
    std::fflush(stdout);
    return 1;
}
} // namespace orrery_player_main

int main(int argc, char** argv)
{
    using namespace orrery_player_main;
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, RequestQuit);
    signal(SIGTERM, RequestQuit);
    OrreryInitApplicationDir(argc, argv);
    OrreryInitRuntime(argc, argv);

    long frames = -1;
    if (!FindFrameCount(argc, argv, frames))
        return FailStartup("--frames needs a count of 0 or more");
    const char* applicationDir = OrreryApplicationDir();
    if (applicationDir == nullptr)
        return FailStartup("The application folder could not be found");
    const core::string appFolder(applicationDir);
    const core::string dataFolder = AppendPathName(appFolder, "Data");

    JobSystem::CreateJobSystem();
    if (!PlayerInitEngineNoGraphics(dataFolder, appFolder))
        return FailStartup("The engine could not start without graphics");
    // No graphics device here: the batch-mode path.
    if (!PlayerInitEngineGraphics(true))
        return FailStartup("The engine could not start its graphics");
    if (!PlayerStartFirstScene(false))
        return FailStartup("The first scene could not be loaded");
    dynamic_array<int> gameObjects(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<GameObject>(), gameObjects);
    printf_console("Orrery player: first scene loaded (%d game objects)\n", int(gameObjects.size()));

    long frame = 0;
    while ((frames < 0 || frame < frames) && s_QuitRequested == 0)
    {
        SetNeedToPerformRendering(true);
        PlayerLoop();
        ++frame;
        InputManager* input = GetInputManager();
        if (input != nullptr && (input->GetShouldQuit() || input->GetShouldStop()))
            break;
        // Unbounded runs keep to about the target rate instead of spinning.
        if (frames < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(13));
    }
    TimeManager* time = GetTimeManagerPtr();
    printf_console("Orrery player: %ld frames run, time manager frame count %d\n", frame,
                   time != nullptr ? time->GetFrameCount() : -1);

    PlayerCleanup(true);
    RuntimeCleanup();
    printf_console("Orrery player: shut down\n");
    return 0;
}
