/*
 * Brings up the engine's base in a fixed order: boot configuration, then the stored command line,
 * then the runtime layer.
 */
#include "PlatformDependent/iPhonePlayer/OrreryInitRuntime.h"

#include "PlatformDependent/iPhonePlayer/ApplicationPaths.h"
#include "Runtime/Bootstrap/BootConfig.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Utilities/Argv.h"

void OrreryInitRuntime(int argc, char** argv)
{
    const char* applicationDir = OrreryApplicationDir();
    // Without an application directory, paths start from the current directory.
    BootConfig::InitAtStartup(applicationDir != nullptr ? applicationDir : ".", argc, argv);
    SetupArgv(argc, argv);
    RuntimeInitialize();
}
