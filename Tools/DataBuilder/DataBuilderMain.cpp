// orrery-databuilder <output folder>: writes the small player Data folder there.
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Tools/DataBuilder/DataBuilder.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: orrery-databuilder <output folder>\n");
        return 2;
    }
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    InitializeEngineGraphics(true);
    const bool ok = BuildPlayerDataFolder(core::string(argv[1]), DataBuilderOptions());
    CleanupEngine();
    RuntimeCleanup();
    if (!ok)
    {
        std::fprintf(stderr, "orrery-databuilder: could not write %s\n", argv[1]);
        return 1;
    }
    std::printf("orrery-databuilder: wrote %s\n", argv[1]);
    return 0;
}
