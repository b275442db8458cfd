// orrery-databuilder [--rod] <output folder>: writes the small player Data
// folder there (--rod: the rod controller's scene with the game's scripts).
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Tools/DataBuilder/DataBuilder.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool rod = argc == 3 && std::strcmp(argv[1], "--rod") == 0;
    if (argc != 2 && !rod)
    {
        std::fprintf(stderr, "usage: orrery-databuilder [--rod] <output folder>\n");
        return 2;
    }
    const char* folder = argv[argc - 1];
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    InitializeEngineGraphics(true);
    const bool ok =
        BuildPlayerDataFolder(core::string(folder), rod ? RodControllerDataOptions() : DataBuilderOptions());
    CleanupEngine();
    RuntimeCleanup();
    if (!ok)
    {
        std::fprintf(stderr, "orrery-databuilder: could not write %s\n", folder);
        return 1;
    }
    std::printf("orrery-databuilder: wrote %s\n", folder);
    return 0;
}
