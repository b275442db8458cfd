// The player: the application shell around the engine, run headless on the
// platform stand-ins.
//
//   OrreryPlayer [-applicationDir <folder>] [-dataRoot <folder>] [--frames N]
//                [-controlInput <file>|-] [-virtualClock] [-no-gles] [-no-metal] [-write-frames <folder>]
//                [-metal-call-trace <file>]
//
// The application folder holds "Data". --frames N (or the boot setting
// "frames") quits after N frames; -controlInput scripts the system's side of
// the lifecycle ("wait 1", "terminate", ...); -virtualClock (or the environment
// variable ORRERY_VIRTUAL_CLOCK=1) makes UIApplicationMain run the main run loop
// and engine time on a simulated clock, so ticks and waits take no real time.
// Exit status 0 after a clean run, 1 with the reason printed when start-up fails
// (or UIApplicationMain refuses the delegate class, or a SIGTERM is not acted on
// within 5 seconds). The machine's Metal is the platform's stand-in, which
// records what the back end asks of it; "-no-metal" makes it report no device,
// so data that list Metal first fall back to OpenGL ES; "-metal-call-trace" writes a
// line per recorded call to the file (runs in different threading modes compare equal).
#include "Classes/OrreryAppController.h"
#include "Platform/Metal/Metal.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/Foundation/NSLog.h"
#include "Runtime/Utilities/SanitizerDefaults.h"
#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace orrery_player_main
{
// Its address is what the module-registration line shows.
const int kRegisteredModulesMarker = 0;
} // namespace orrery_player_main

int main(int argc, char** argv)
{
    // Line by line, so the shell's lines and the engine's keep their order in a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The machine offers OpenGL ES 2 and 3 through EGL; without a context the
    // player ends at start-up, as on a device without them. "-no-gles" runs the
    // engine headless instead, in batch mode on the null device.
    bool noGLES = false;
    for (int i = 1; i < argc; ++i)
    {
        noGLES = noGLES || std::strcmp(argv[i], "-no-gles") == 0;
        if (std::strcmp(argv[i], "-no-metal") == 0)
            MTLStandIn::SetDeviceAvailable(false);
        if (std::strcmp(argv[i], "-metal-call-trace") == 0 && i + 1 < argc &&
            !MTLStandIn::SetCallTraceFile(argv[i + 1]))
            std::fprintf(stderr, "Cannot write the Metal call trace to %s\n", argv[i + 1]);
    }
    if (!noGLES)
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                    EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
    OrreryRequireRenderingAPI(noGLES ? 0 : 1);
    OrreryInitApplicationDir(argc, argv);
    OrreryInitDataRoot(argc, argv);

    OrreryInitStartupTime();
    // No autorelease pool: the shell's objects are reference counted by their owners.
    OrreryInitTrampoline();
    OrreryInitRuntime(argc, argv);
    RegisterMonoModules();
    NSLog("-> registered mono modules %p\n", static_cast<const void*>(&orrery_player_main::kRegisteredModulesMarker));
    RegisterFeatures();
    // A write to a closed socket then fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Not 0 regardless: an unknown delegate class must not pass for a clean run.
    return UIApplicationMain(argc, argv, nullptr, AppControllerClassName);
}
