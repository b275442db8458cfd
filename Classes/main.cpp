// The player executable. For now it brings the runtime and the object model up,
// reports them and takes them down again; the application shell grows around this.
#include "PlatformDependent/iPhonePlayer/ApplicationPaths.h"
#include "PlatformDependent/iPhonePlayer/OrreryInitRuntime.h"
#include "PlatformDependent/iPhonePlayer/SystemInfo.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"

#include <csignal>

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    OrreryInitApplicationDir(argc, argv);
    OrreryInitRuntime(argc, argv);
    printf_console("Orrery player: runtime started in %s (%d processors)\n",
        OrreryApplicationDir() != nullptr ? OrreryApplicationDir() : "(unknown folder)", systeminfo::GetProcessorCount());

    JobSystem::CreateJobSystem();
    InitializeEngineNoGraphics();
    InitializeEngineGraphics();
    printf_console("Orrery player: %u runtime types registered\n", Orrery::Type::GetRuntimeTypeCount());

    CleanupEngine();
    JobSystem::DestroyJobSystem();
    RuntimeCleanup();
    printf_console("Orrery player: shut down\n");
    return 0;
}
