// The engine's entry points for the shell: start-up, frames, pause and focus,
// orientation and view size, input forwarding and the graphics hand-over.
#include "PlatformDependent/iPhonePlayer/OrreryEntryPoints.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"
#include "PlatformDependent/iPhonePlayer/DisplayDeviceCache.h"
#include "PlatformDependent/iPhonePlayer/GLESPlayerDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/SensorInput.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "PlatformDependent/iPhonePlayer/System/Time.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Bootstrap/BootConfig.h"
#include "Runtime/GfxDevice/Setup/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Input/InputInjection.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerPause.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Misc/SplashScreenServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/TextRendering/DynamicFont.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "PlatformDependent/iPhonePlayer/SendMessageQueue.h"
#include "Runtime/Scripting/Bindings/PlayerCore/PlayerCoreScripting.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "PlatformDependent/iPhonePlayer/CrashReporter.h"
#include "PlatformDependent/iPhonePlayer/FontsAndURLs.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/Core/LogFile.h"
#include "Runtime/Scripting/Bindings/Physics/PhysicsBindings.h"
#include "Runtime/Scripting/Bindings/Camera/RenderingBindings.h"
#include "Runtime/Scripting/Bindings/IMGUI/IMGUIBindings.h"
#include "Runtime/Scripting/Bindings/Texture/TextureBindings.h"
#include "Runtime/Scripting/Bindings/Transform/TransformBindings.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orrery_entry_points_detail
{
// Owned here: made and mounted in OrreryInitApplicationNoGraphics, unmounted and deleted in
// OrreryCleanup. Null while nothing is mounted.
AssetCatalogFileSystemHandler* gAssetCatalogFS = nullptr;
// The first scene's load while the splash shows, held until its logos are done.
AsyncOperation* m_FirstSceneLoadingOperation = nullptr;
// The next OrreryPause sends no pause message: one is already scheduled.
bool s_SuppressPauseMessage = false;
// Latched by the first OrreryInputProcess that gets past the splash screen, so the input reset
// there happens once.
bool s_SplashScreenFinished = false;
// Set at the start of OrreryCleanup and never cleared; later start-up steps, frames and input
// processing test it and return at once.
bool s_CleanedUp = false;
// When true, a start without a selected rendering API ends the process instead of running
// headless.
bool s_RenderingAPIRequired = false;
// -1 means no limit. 0 is a real limit: the first RunFrame then plays nothing and goes straight to
// quitting.
long s_FrameLimit = -1;
// Counts the PlayerLoop calls made by RunFrame; compared with s_FrameLimit and reported at
// clean-up.
long s_FramesRun = 0;
// Read by whichever thread logs, while the shell may replace it on the main thread.
std::atomic<OrreryLogEntryHandler> s_ShellLogHandler{nullptr};

// Ends the process with status 1 without calling OrreryCleanup. Being noreturn, it lets callers go
// on without a failure path of their own.
[[noreturn]] void FailStartup(const char* reason)
{
    printf_console("   %s\n", reason);
    std::fflush(stdout);
    std::exit(1);
}

// Only warns; the caller carries on whatever the thread.
void WarnIfNotMainThread()
{
    if (!CurrentThreadIsMainThread())
        printf_console("Warning: Calling OrreryPause functions should be done on the main thread!");
}

// The flag travels with its type, so receivers of kPlayerPause must read the data as a bool.
void SendPauseMessage(bool paused)
{
    MessageData data(paused, TypeOf<bool>());
    iphone::SendMessageToEveryObject(kPlayerPause, data);
}

// The engine's handler answers "print to the console too"; the shell's answers
// "handled", so the result is inverted.
bool ForwardLogEntry(LogType type, const char* format, va_list args)
{
    // Acquire: pairs with the release store that published the handler.
    OrreryLogEntryHandler handler = s_ShellLogHandler.load(std::memory_order_acquire);
    // Without a shell handler, true keeps the message going to the console.
    if (handler == nullptr)
        return true;
    // For example, a shell that answers 1 (handled) gives false here, and one that answers 0 gives
    // true.
    return handler(int(type), format, args) == 0;
}

// Installed as the frame rate callback in OrreryInitApplicationNoGraphics and removed in
// OrreryCleanup.
void ForwardFramerateChange(int frameRate)
{
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    if (shell->FramerateChange != nullptr)
        shell->FramerateChange(frameRate);
}

void RequestQuitThroughShell()
{
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    // RunFrame calls this after OrreryCleanup, so the fallback exit happens with the engine
    // already shut down.
    if (shell->RequestQuit != nullptr)
        shell->RequestQuit();
    else
        std::exit(0);
}

// The platform services the core script bindings hand to scripts.
void InstallCoreScriptBindings()
{
    CoreBindingPlatform platform;
    platform.openURL = [](const char* url) { OpenURL(url); };
    platform.isGyroAvailable = []() { return IsGyroAvailable(); };
    platform.listCrashReports = [](CoreBindingPlatform::AddReport add, void* context)
    {
        // The names live only as long as the temporary list of this loop, so the add callback has
        // to take its copy during the call.
        for (const std::string& name : GetCrashReports())
            add(name.c_str(), context);
    };
    platform.getCrashReportData = [](const char* id, core::string& text, double* time)
    {
        std::string report;
        // The text is assigned only when the report was found; on failure the caller's string
        // stays as it was.
        if (!GetCrashReportData(id, report, time))
            return false;
        text = report.c_str();
        return true;
    };
    platform.removeCrashReport = [](const char* id) { return RemoveCrashReport(id); };
    platform.storeCrashDetails = &StoreCrashReportManagedExceptionDetails;
    // Writes the preferences out before a deliberate crash, which would never reach the Sync in
    // OrreryCleanup.
    platform.flushBeforeCrash = []() { PlayerPrefs::Sync(); };
    platform.endProcessNow = []() { CrashedCheckBelowForHintsWhy(); };
    SetCoreBindingPlatform(&platform);
    RegisterCoreBindings();
    RegisterTransformBindings();
    RegisterTextureBindings();
    RegisterPhysicsBindings();
    RegisterRenderingBindings();
    RegisterIMGUIBindings();
    // Dynamic fonts find device fonts and the fallback list through the platform.
    TextRenderingPrivate::SetPlatformFontServices(
        [](const core::string& family, bool bold, bool italic)
        {
            // The description is rebuilt field by field because the platform's strings and the
            // engine's are different types.
            const FontDescription found = PlatformResolveFontByFamilyName(family.c_str(), bold, italic);
            TextRenderingPrivate::PlatformFontDescription description;
            description.family = found.family.c_str();
            description.path = found.path.c_str();
            description.bold = found.bold;
            description.italic = found.italic;
            return description;
        },
        &iphone::GetFontFallbacks);
    // "-logFile <path>": the log writer's file.
    const core::string logFile = GetFirstValueForARGV("logFile");
    // Without the switch the value is empty and no log file is opened.
    if (!logFile.empty())
        OpenLogFile(logFile.c_str());
}

// The engine's script assemblies, then the runtime with its internal calls.
bool InitializeManagedRuntime(const core::string& configPath, const core::string& dataPath)
{
    // The first failing step returns false and nothing already registered is undone; the caller
    // answers by ending the process. The bindings are registered before the runtime starts, the
    // send-message and player-core scripting only once it is running.
    if (!RegisterEngineScriptAssemblies())
        return false;
    InstallCoreScriptBindings();
    const char* arguments[1] = {""};
    if (!InitializeCorvidFromMain(configPath, dataPath, 1, arguments))
        return false;
    InstallSendMessageScripting(true);
    InstallPlayerCoreScripting(true);
    return true;
}

bool IsSplashScreenFinished()
{
    return GetSplashScreenServices().IsSplashScreenFinished();
}

// The command line wins over the boot config's "frames" key. With neither, the result is true and
// frames stays -1, meaning no limit. "--frames 300" gives 300, while "--frames" as the last
// argument gives false, which stops the start-up.
bool FindFrameLimit(int argc, char** argv, long& frames)
{
    frames = -1;
    // Begins at 1 to pass over the program name. A null argv ends the loop before it is read.
    for (int i = 1; i < argc && argv != nullptr; ++i)
    {
        if (argv[i] != nullptr && std::strcmp(argv[i], "--frames") == 0)
            return i + 1 < argc && ParsePlayerFrameCount(argv[i + 1], frames);
    }
    // A "frames" key without a count is as malformed as a bad count.
    const BootConfig::Data& config = BootConfig::GetGlobalConfig();
    return !config.HasKey("frames") || ParsePlayerFrameCount(config.GetValue("frames", 0), frames);
}

// Matches a whole argument, case included. Index 0, the program name, is not looked at, and null
// entries are skipped.
bool HasArgument(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc && argv != nullptr; ++i)
    {
        if (argv[i] != nullptr && std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

int CountGameObjects()
{
    // The list is scratch memory for this one count, which only feeds a log line.
    dynamic_array<int> gameObjects(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<GameObject>(), gameObjects);
    return int(gameObjects.size());
}
} // namespace orrery_entry_points_detail

// Accepts plain decimal digits only and writes frames on success alone, so a caller's default
// survives bad input. "120" gives 120; "", "-1", "+5", " 7" and "12x" are refused.
bool ParsePlayerFrameCount(const char* text, long& frames)
{
    if (text == nullptr || *text == '\0')
        return false;
    // strtol by itself would take leading spaces and a sign, so those are ruled out here first.
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
    }
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // A run of digits too long for a long is refused here rather than clamped to the largest
    // value.
    if (errno == ERANGE || end == text || *end != '\0')
        return false;
    frames = value;
    return true;
}

long GetPlayerFrameLimit()
{
    return orrery_entry_points_detail::s_FrameLimit;
}

long GetPlayerFramesRun()
{
    return orrery_entry_points_detail::s_FramesRun;
}

bool IsOrreryCleanedUp()
{
    return orrery_entry_points_detail::s_CleanedUp;
}

// Maps the build's renderer numbers to the shell's API numbers, keeping their order and dropping
// unknown ones. {16, 11, 8} with a maximum of 2 gives Metal and OpenGL ES 3 and returns 2. Returns
// 0 only when there is no room to write.
int TranslateRenderingAPIs(const int32_t* renderers, int count, int maximum, int* apis)
{
    if (apis == nullptr || maximum < 1)
        return 0;
    // A null list or a negative count is read as empty. Each entry read writes at most one result,
    // so the output cannot pass maximum.
    const int taken = renderers == nullptr || count < 0 ? 0 : (count < maximum ? count : maximum);
    int written = 0;
    for (int i = 0; i < taken; ++i)
    {
        switch (renderers[i])
        {
        case 16:
            apis[written++] = apiMetal;
            break;
        case 11:
            apis[written++] = apiOpenGLES3;
            break;
        case 8:
            apis[written++] = apiOpenGLES2;
            break;
        default:
            break;
        }
    }
    // The caller gets at least one API to try. The slot exists because maximum was checked to be 1
    // or more.
    if (written == 0)
        apis[written++] = apiOpenGLES2;
    return written;
}

// Start-up.

void OrreryInitStartupTime(void)
{
    // The first reading fixes engine time 0.
    (void)GetTimeSinceStartup();
}

// The order matters. The application folder is settled first because the boot config is loaded
// from it, the boot config comes before the frame limit because it may hold a "frames" key, and
// the devices are registered once the command line is set up. RuntimeInitialize comes last.
void OrreryInitRuntime(int argc, char** argv)
{
    using namespace orrery_entry_points_detail;
    // A zero count makes the argument scans below find nothing, so a null argv is never indexed.
    if (argv == nullptr || argc < 0)
        argc = 0;
    if (HasArgument(argc, argv, "-applicationDir"))
        OrreryInitApplicationDir(argc, argv);
    // Without a file the defaults are used, with a warning.
    BootConfig::InitAtStartup(OrreryApplicationDir(), argc, argv);
    // A malformed count ends the start-up; otherwise the player would run on without the limit
    // that was asked for.
    if (!FindFrameLimit(argc, argv, s_FrameLimit))
        FailStartup("--frames needs a count of 0 or more");
    SetupArgv(argc, argv);
    ParseGfxDeviceArgs();
    RegisterGLESPlayerDevice();
    RegisterMetalGfxDevice();
    RuntimeInitialize();
}

// Brings up everything that needs no device: the script runtime, the "res:" file system, jobs, the
// engine, then events and orientation. For a bundle at "/app" the data folder is "/app/Data" and
// the assemblies are in "/app/Data/Managed". Apart from a failed mount, a failing step ends the
// process.
void OrreryInitApplicationNoGraphics(const char* bundlePath)
{
    using namespace orrery_entry_points_detail;
    if (bundlePath == nullptr)
        bundlePath = OrreryApplicationDir();
    // Reached with null only when neither the caller nor the application folder gave a path.
    if (bundlePath == nullptr)
        FailStartup("engine intialization failed");
    const core::string bundle(bundlePath);
    const core::string dataFolder = AppendPathName(bundle, "Data");
    const core::string managedFolder = AppendPathName(dataFolder, "Managed");
    // The same folder serves as configuration path and as data path.
    if (!InitializeManagedRuntime(managedFolder, managedFolder))
        FailStartup("CORVID intialization failed");

    // The test keeps a handler that is already mounted if this step runs again.
    if (gAssetCatalogFS == nullptr)
    {
        FileSystem* fileSystem = GetFileSystem();
        gAssetCatalogFS = ORRERY_NEW(AssetCatalogFileSystemHandler, kMemFile)("res:");
        if (fileSystem == nullptr || !fileSystem->MountHandler(gAssetCatalogFS))
        {
            // A failed mount is logged and start-up goes on. The pointer returns to null so that
            // OrreryCleanup does not unmount or delete it again.
            ErrorString("The \"res:\" file system could not be mounted");
            ORRERY_DELETE(gAssetCatalogFS, kMemFile);
            gAssetCatalogFS = nullptr;
        }
    }

    // The loading and batch-deletion work runs on the job system.
    if (GetJobQueue() == nullptr)
        JobSystem::CreateJobSystem();
    // The quality settings take the player's saved level when they load with the global managers.
    SetQualitySettingsPreferenceSource([](const char* key, int defaultValue)
                                       { return PlayerPrefs::GetInt(key, defaultValue); });
    // The job queue and the preference source above must be in place by now, because this call
    // loads the managers that use them.
    if (!PlayerInitEngineNoGraphics(dataFolder, bundle))
        FailStartup("engine intialization failed");
    iphone::InstallPlatformEvents();
    SetFramerateChangeCallback(&ForwardFramerateChange);

    InitScreenManager();
    // The allowed orientations are set before one is requested below.
    ViewInfo_EnableOrientationsFromPlayerSettings();
    // Without player settings no orientation is requested.
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
    {
        // 4 in the settings' numbering is auto-rotation, 5 in the engine's.
        if (settings->GetDefaultScreenOrientation() == 4)
            GetScreenManager().RequestOrientation(kScreenOrientationAutoRotation);
        else
            ViewInfo_RequestConcreteOrientationFromPlayerSettings(settings->GetDefaultScreenOrientation());
    }
}

void OrreryInitApplicationGraphics(void)
{
    using namespace orrery_entry_points_detail;
    // Start-up steps after a clean-up would run on a dead engine.
    if (s_CleanedUp)
        return;
    // Without a chosen API there is no device to make: the player ends, an
    // embedder that allows it runs the engine headless.
    const bool batchMode = OrreryGetSelectedRenderingAPI() == apiNone;
    // Three outcomes: an API was chosen and its device is made; none was chosen but one is
    // required, so the process ends; none was chosen or required, so the engine runs in batch
    // mode.
    if (batchMode && s_RenderingAPIRequired)
        FailStartup("gfx device intialization failed");
    if (batchMode)
        SetIsBatchmode(true);
    else if (InitializeGfxDevice() == nullptr)
        FailStartup("gfx device intialization failed");
    // Called in batch mode too, with the flag telling the engine that there is no device to set
    // up.
    if (!PlayerInitEngineGraphics(batchMode))
        FailStartup("gfx intialization failed");
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    if (shell->CoreMotionStart != nullptr)
        shell->CoreMotionStart();
    InputInit();
    ISplashScreenServices& splash = GetSplashScreenServices();
    // OrreryLoadApplication asks the same question to decide how the first scene is loaded.
    if (splash.GetShouldShowSplashScreen())
        splash.BeginSplashScreen();
}

// Takes effect only when called before OrreryInitApplicationGraphics, where the flag is read.
void OrreryRequireRenderingAPI(int required)
{
    orrery_entry_points_detail::s_RenderingAPIRequired = required != 0;
}

void OrreryLoadApplication(void)
{
    using namespace orrery_entry_points_detail;
    // Start-up steps after a clean-up would run on a dead engine.
    if (s_CleanedUp)
        return;
    OrreryUpdateScriptingDisplayListFromCache();
    // Without the splash the first scene loads at once; with it the scene loads
    // while the splash shows and activates once its logos are done.
    if (!GetSplashScreenServices().GetShouldShowSplashScreen())
    {
        // A failed load ends the process; there is no empty scene to fall back on.
        if (!PlayerStartFirstScene(false))
            FailStartup("the first scene could not be loaded");
        printf_console("Orrery player: first scene loaded (%d game objects)\n", CountGameObjects());
    }
    else
    {
        // The operation is kept in m_FirstSceneLoadingOperation. RunFrame passes it to
        // UpdateFirstSceneActivation after each frame, and OrreryCleanup releases it if it is
        // still held.
        if (!PlayerStartFirstSceneBehindSplash(m_FirstSceneLoadingOperation))
            FailStartup("the first scene could not be loaded");
        printf_console("Orrery player: first scene loading behind the splash screen\n");
    }
    GetGfxDevice().BeginFrameStats();
}

void OrreryCleanup(void)
{
    using namespace orrery_entry_points_detail;
    // A quit request cleans up after its frame and termination cleans up again:
    // the engine is shut down once.
    if (s_CleanedUp)
        return;
    // Set before the work starts, so a call that comes back in during the teardown returns at
    // once.
    s_CleanedUp = true;
    // The shell's threads stop first, while everything they might still use is alive.
    if (const auto stopThreads = OrreryGetShellCallbacks()->StopShellThreads)
        stopThreads();
    // Read before PlayerCleanup, while the manager may still exist; -1 is printed when there is
    // none.
    TimeManager* time = GetTimeManagerPtr();
    printf_console("Orrery player: %ld frames run, time manager frame count %d\n", s_FramesRun,
                   time != nullptr ? time->GetFrameCount() : -1);
    // A first scene still held behind the splash is dropped with the engine.
    ReleaseFirstSceneOperation(m_FirstSceneLoadingOperation);
    if (gAssetCatalogFS != nullptr)
    {
        // Unmounted before it is deleted, so the file system never holds a pointer to a dead
        // handler.
        if (FileSystem* fileSystem = GetFileSystem())
            fileSystem->UnmountHandler(gAssetCatalogFS);
        ORRERY_DELETE(gAssetCatalogFS, kMemFile);
        gAssetCatalogFS = nullptr;
    }
    PlayerCleanup(true);
    // After the engine's objects let go of their wrappers.
    InstallSendMessageScripting(false);
    InstallPlayerCoreScripting(false);
    // The runtime goes after both script hook-ups have been taken out, the reverse of their order
    // in InitializeManagedRuntime.
    CleanupCorvid();
    // The preferences are written on shut-down as on every pause.
    PlayerPrefs::Sync();
    // The callbacks into this layer are cleared so that nothing can call them during the rest of
    // the shut-down.
    SetFramerateChangeCallback(nullptr);
    gPlayerLoopCallbacks.EarlyUpdate.DeliverIosPlatformEvents = nullptr;
    iphone::ClearPlatformEvents();
    InputShutdown();
    ReleaseScreenManager();
    // The shell's render surfaces are released while the device they were made with still exists.
    if (const auto destroySurfaces = OrreryGetShellCallbacks()->DestroyRenderSurfaces)
        destroySurfaces();
    DestroyGfxDevice();
    RuntimeCleanup();
    printf_console("Orrery player: shut down\n");
    // Closed last, after the final message.
    CloseLogFile();
}

// Frames.

namespace orrery_entry_points_detail
{
// With a limit of 3, frames run while the count is 0, 1 and 2; at 3 this turns true. A negative
// limit never does.
bool FrameLimitReached()
{
    return s_FrameLimit >= 0 && s_FramesRun >= s_FrameLimit;
}

// One frame, drawn unless in batch mode, then what the input manager asks for.
void RunFrame(bool batchMode)
{
    // After a clean-up the shell's display link may still tick; those calls do nothing.
    if (s_CleanedUp)
        return;
    // At the limit no frame is played, but the quit handling below still runs. This is how a limit
    // of 0 ends the player.
    if (!FrameLimitReached())
    {
        SetNeedToPerformRendering(!batchMode);
        PlayerLoop(batchMode);
        ++s_FramesRun;
        // Follows the loop, so the splash state it looks at is the one this frame left behind.
        UpdateFirstSceneActivation(m_FirstSceneLoadingOperation, GetSplashScreenServices());
    }
    InputManager* input = GetInputManager();
    // Worked out again because the count has just grown: with a limit of 1 the first call plays
    // its frame and quits in the same call.
    const bool limitReached = s_FrameLimit >= 0 && s_FramesRun >= s_FrameLimit;
    if (limitReached && input != nullptr)
        input->SetShouldQuit(true);
    // The limit ends the run even when there is no input manager to carry the request.
    const bool quit = limitReached || (input != nullptr && input->GetShouldQuit());
    const bool stop = input != nullptr && input->GetShouldStop();
    // Quit wins when both are asked for. Quitting also ends the application through the shell;
    // stopping shuts the engine down and removes the display link but leaves the process running.
    // Clean-up comes first in both, since the quit request may exit at once.
    if (quit)
    {
        OrreryCleanup();
        RequestQuitThroughShell();
    }
    else if (stop)
    {
        OrreryCleanup();
        const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
        if (shell->DestroyDisplayLink != nullptr)
            shell->DestroyDisplayLink();
    }
}
} // namespace orrery_entry_points_detail

// The mode is stored only when RunFrame is going to play a frame, so a call after the clean-up or
// past the limit leaves it unchanged.
void OrreryPlayerLoopImpl(bool batchMode)
{
    using namespace orrery_entry_points_detail;
    // The embedder's mode holds for this frame's steps and the frames after it.
    if (!s_CleanedUp && !FrameLimitReached())
        SetIsBatchmode(batchMode);
    RunFrame(batchMode);
}

void OrreryPlayerLoop(void)
{
    // The mode the player started in (headless without a rendering API).
    orrery_entry_points_detail::RunFrame(IsBatchmode());
}

void OrreryInputProcess(void)
{
    using namespace orrery_entry_points_detail;
    // Input is left alone during any kind of pause, not just a full one.
    if (s_CleanedUp || GetPlayerPause() != kPlayerPauseNone || !IsSplashScreenFinished())
        return;
    if (!s_SplashScreenFinished)
    {
        // What was gathered while the splash screen showed is dropped.
        InputInit();
        s_SplashScreenFinished = true;
    }
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    // The gyro values are refreshed before InputProcess, so that they are in place when it runs.
    if (shell->UpdateGyroData != nullptr)
        shell->UpdateGyroData();
    InputProcess();
}

// Requests that were only scheduled, such as showing a new KeyboardOnScreen, are carried out here.
void OrreryDeliverUIEvents(void)
{
    iphone::DeliverOrreryUIEvents();
}

// Pause, focus, memory.

void OrrerySetPlayerFocus(int focus)
{
    SetPlayerFocus(focus != 0);
}

void OrreryLowMemory(void)
{
    NotifyPlayerLowMemory();
}

// The message goes out before the pause state changes, so objects still hear about the pause while
// the player is running. When OrreryWillPause or OrreryWillResume has already scheduled that
// message, it is skipped here.
void OrreryPause(int pause)
{
    using namespace orrery_entry_points_detail;
    WarnIfNotMainThread();
    if (!s_SuppressPauseMessage)
        SendPauseMessage(pause == 1);
    // Good for one call only; the next pause sends its own message unless it is announced again.
    s_SuppressPauseMessage = false;
    SetPlayerPause(pause != 0 ? kPlayerPauseFull : kPlayerPauseNone, true);
    // iOS may end a suspended application without further notice, so the preferences are written
    // now.
    PlayerPrefs::Sync();
}

int OrreryIsPaused(void)
{
    return GetPlayerPause() == kPlayerPauseFull ? 1 : 0;
}

void OrreryWillPause(void)
{
    using namespace orrery_entry_points_detail;
    WarnIfNotMainThread();
    // Nothing to announce when the player is already paused or a resume is still waiting for
    // delivery.
    if (OrreryIsPaused() || iphone::IsResumeScheduled())
        return;
    // The scheduled event delivers the message, so the OrreryPause that follows must not send it a
    // second time.
    s_SuppressPauseMessage = true;
    iphone::ShouldFireWillPause();
}

void OrreryWillResume(void)
{
    using namespace orrery_entry_points_detail;
    WarnIfNotMainThread();
    // The mirror of OrreryWillPause: skipped when the player is not paused or a pause is still
    // waiting.
    if (!OrreryIsPaused() || iphone::IsPauseScheduled())
        return;
    s_SuppressPauseMessage = true;
    iphone::ShouldFireWillResume();
}

void OrrerySendLocalNotification(const void* notification)
{
    if (notification == nullptr)
    {
        ErrorString("OrrerySendLocalNotification: no notification");
        return;
    }
    // The pointer must really be a UILocalNotification; the cast from void* checks nothing.
    iphone::AddReceivedLocalNotification(*static_cast<const UILocalNotification*>(notification));
}

// Graphics hand-over.

void* OrreryCreateExternalColorSurfaceMTL(void* surface, void* texture, void* resolveTexture,
                                          const OrreryRenderSurfaceDesc* desc, void* displaySurface)
{
    // The size comes from the description, so without one there is no surface and the result is
    // null.
    if (desc == nullptr)
        return nullptr;
    // The dynamic_cast gives null when the running device is not Metal. The other casts are
    // unchecked: surface and textures must be exactly these types.
    return CreateMetalExternalColorSurface(dynamic_cast<GfxDeviceMetal*>(&GetRealGfxDevice()),
                                           static_cast<RenderSurfaceBase*>(surface), static_cast<MTLTexture*>(texture),
                                           static_cast<MTLTexture*>(resolveTexture), desc->width, desc->height,
                                           displaySurface);
}

void* OrreryCreateExternalDepthSurfaceMTL(void* surface, void* depthTexture, void* stencilTexture,
                                          const OrreryRenderSurfaceDesc* desc)
{
    // As for the colour surface: no description, no surface.
    if (desc == nullptr)
        return nullptr;
    return CreateMetalExternalDepthSurface(
        dynamic_cast<GfxDeviceMetal*>(&GetRealGfxDevice()), static_cast<RenderSurfaceBase*>(surface),
        static_cast<MTLTexture*>(depthTexture), static_cast<MTLTexture*>(stencilTexture), desc->width, desc->height);
}

void OrreryDestroyExternalSurfaceMTL(void* surface)
{
    // Takes a surface that one of the two create functions above returned; here too the device is
    // null when it is not Metal.
    DestroyMetalExternalSurface(dynamic_cast<GfxDeviceMetal*>(&GetRealGfxDevice()),
                                static_cast<RenderSurfaceBase*>(surface));
}

int OrreryGetRenderingAPIs(int maximum, int* apis)
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    // Without build settings the empty list makes TranslateRenderingAPIs offer OpenGL ES 2 alone.
    if (settings == nullptr)
        return TranslateRenderingAPIs(nullptr, 0, maximum, apis);
    const dynamic_array<int32_t>& renderers = settings->GetGraphicsAPIs();
    return TranslateRenderingAPIs(renderers.data(), int(renderers.size()), maximum, apis);
}

int OrreryGetSelectedRenderingAPI(void)
{
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    // A shell without this callback counts as having chosen nothing, which
    // OrreryInitApplicationGraphics treats as headless.
    return shell->SelectedRenderingAPI != nullptr ? shell->SelectedRenderingAPI() : apiNone;
}

int OrreryGetSelectedGLESVersion(void)
{
    return OrreryGetSelectedRenderingAPI();
}

void OrreryFinishRendering(void)
{
    GetGfxDevice().FinishRendering();
}

void OrrerySetLogEntryHandler(OrreryLogEntryHandler handler)
{
    using namespace orrery_entry_points_detail;
    // Release: the handler is published before the engine starts forwarding to it.
    s_ShellLogHandler.store(handler, std::memory_order_release);
    // Null takes the forwarder out again. A thread already inside ForwardLogEntry then reads
    // either the old handler or null, and both are handled there.
    SetLogEntryHandler(handler != nullptr ? &ForwardLogEntry : nullptr);
}

// Views, orientation, screens.

void OrreryGetRenderingResolution(unsigned* width, unsigned* height)
{
    const ViewInfo& info = g_ViewInfo;
    // Each axis falls back to the screen by itself: a request of 1280 by 0 on a 1920 by 1080
    // screen gives 1280 by 1080. Negative sizes are reported as 0, and either output pointer may
    // be null.
    const int32_t w = info.requestedWidth > 0 ? info.requestedWidth : info.screenWidth;
    const int32_t h = info.requestedHeight > 0 ? info.requestedHeight : info.screenHeight;
    if (width != nullptr)
        *width = w > 0 ? unsigned(w) : 0u;
    if (height != nullptr)
        *height = h > 0 ? unsigned(h) : 0u;
}

int OrreryReportResizeView(unsigned width, unsigned height, int orientation)
{
    return ViewInfo_OnViewResized(width, height, orientation);
}

void OrreryReportSafeAreaChange(float x, float y, float width, float height)
{
    ViewInfo_OnSafeAreaChanged(x, y, width, height);
}

int OrreryRequestedScreenOrientation(void)
{
    return ViewInfo_RequestedScreenOrientation();
}

int OrreryHasOrientationRequest(void)
{
    return g_ViewInfo.hasOrientationRequest ? 1 : 0;
}

int OrreryShouldAutorotate(void)
{
    return g_ViewInfo.shouldAutorotate ? 1 : 0;
}

void OrreryOrientationRequestWasCommitted(void)
{
    // Called by the shell once it has applied the request; both fields are cleared together so
    // that the same request is not carried out twice.
    g_ViewInfo.hasOrientationRequest = false;
    g_ViewInfo.requestedOrientation = kOrientationUnknown;
}

int OrreryIsOrientationEnabled(int orientation)
{
    const ScreenManager* screen = GetScreenManagerPtr();
    // The range check also protects the shift below, which would be undefined for an orientation
    // of 0.
    if (screen == nullptr || orientation < kPortrait || orientation > kLandscapeRight)
        return 0;
    // Orientations count from 1 and the enabled flags are single bits, so orientation 3 is tested
    // with 1 << 2, which is 4.
    return screen->GetIsOrientationEnabled(EnabledOrientation(1 << (orientation - 1))) ? 1 : 0;
}

// Returns the content scale that brings the view down to the target density, or -1 when the
// setting does not apply and no scaling is wanted.
float OrreryCalculateScalingFactorFromTargetDPI(void* screen)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (screen == nullptr || settings == nullptr || settings->GetResolutionScalingMode() != 1 ||
        settings->GetTargetPixelDensity() < 1)
        return -1.0f;
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    // An unknown density becomes 0, which is never above the target, so the result is then -1.
    const float dpi = shell->DeviceDPI != nullptr ? shell->DeviceDPI() : 0.0f;
    // No quality settings exist yet: the fixed-DPI factor is 1.
    const float fixedDPIFactor = 1.0f;
    const float target = float(settings->GetTargetPixelDensity()) * fixedDPIFactor;
    // Only scales down. With a target of 200, a screen of 400 and a native scale of 3 the result
    // is 200 / 400 * 3 = 1.5.
    if (dpi > target)
        return (target / dpi) * float(static_cast<UIScreen*>(screen)->nativeScale());
    return -1.0f;
}

// OrreryGetLaunchScreenXib is defined beside the device queries (ApplicationQueries.cpp).

// Input forwarding.

void OrrerySetJoystickPosition(int joystick, int axis, float value)
{
    InputInjectJoystickPosition(joystick, axis, value);
}

void OrrerySetKeyState(int keyCode, int state)
{
    // Any non-zero state counts as pressed.
    InputInjectKeyState(keyCode, state != 0);
}

int OrreryStringToKey(const char* name)
{
    // A null name gives 0 here, as a string cannot be built from it.
    if (name == nullptr)
        return 0;
    return StringToKey(core::string(name));
}

void OrrerySensorsSetGyroRotationRate(int gyro, float x, float y, float z)
{
    // The three components are packed into one vector and stored for the gyro with this index; the
    // setters below work the same way.
    iphone::SetGyroRotationRate(gyro, Vector3f(x, y, z));
}

void OrrerySensorsSetGyroRotationRateUnbiased(int gyro, float x, float y, float z)
{
    iphone::SetGyroRotationRateUnbiased(gyro, Vector3f(x, y, z));
}

void OrrerySensorsSetGravity(int gyro, float x, float y, float z)
{
    iphone::SetGravity(gyro, Vector3f(x, y, z));
}

void OrrerySensorsSetUserAcceleration(int gyro, float x, float y, float z)
{
    iphone::SetUserAcceleration(gyro, Vector3f(x, y, z));
}

void OrrerySensorsSetAttitude(int gyro, float x, float y, float z, float w)
{
    // The attitude is a quaternion with w passed last.
    iphone::SetAttitude(gyro, Quaternionf(x, y, z, w));
}

void OrreryDidAccelerate(float x, float y, float z, double timestamp)
{
    // The timestamp is handed on with the sample as the shell gave it.
    iphone::OnDidAccelerate(Vector3f(x, y, z), timestamp);
}

void OrrerySetViewTouchProcessing(void* view, int policy)
{
    // The pointer must be a UIView; the cast does not check it.
    iphone::SetTouchPolicy(static_cast<const UIView*>(view), policy);
}

namespace orrery_entry_points_detail
{
// `touches` is the callback's UITouchSet, `event` its UIEvent.
void SendTouches(const char* callback, void* touches, void* event)
{
    // Either pointer missing drops the whole event with an error that names the entry point,
    // before anything is dereferenced.
    if (touches == nullptr || event == nullptr)
    {
        ErrorString(Format("%s without touches or event: ignored", callback).c_str());
        return;
    }
    // Both the touches that changed and the event's full set are passed on.
    iphone::OnProcessTouchEvents(*static_cast<const UITouchSet*>(touches),
                                 static_cast<const UIEvent*>(event)->allTouches());
}
} // namespace orrery_entry_points_detail

// The four touch entry points differ only in the name used for the error. The phase is not passed
// along, so begin, move and end have to be told apart from the touches themselves.
void OrrerySendTouchesBegin(void* touches, void* event)
{
    orrery_entry_points_detail::SendTouches("OrrerySendTouchesBegin", touches, event);
}

void OrrerySendTouchesEnded(void* touches, void* event)
{
    orrery_entry_points_detail::SendTouches("OrrerySendTouchesEnded", touches, event);
}

void OrrerySendTouchesCancelled(void* touches, void* event)
{
    orrery_entry_points_detail::SendTouches("OrrerySendTouchesCancelled", touches, event);
}

void OrrerySendTouchesMoved(void* touches, void* event)
{
    orrery_entry_points_detail::SendTouches("OrrerySendTouchesMoved", touches, event);
}
