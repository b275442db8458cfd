/*
 * Starts the runtime for a fuzzing process and offers a way to write seed files instead of
 * fuzzing. StartFuzzEngineWithSeeds starts the engine before it looks for the switch, so the seed
 * writer can use engine objects, and then leaves the process; without the switch it returns and
 * fuzzing follows.
 */
#include "Fuzz/FuzzEngine.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz_engine_detail
{
// Damaged inputs log on every run; keep the fuzzer's output readable.
bool SilenceLog(LogType, const char*, va_list)
{
    return false;
}
} // namespace fuzz_engine_detail

void StartFuzzEngine(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    SetupArgv(argc, argv);
    MemoryManager::StaticInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    InitializeEngineNoGraphics();
    InitializeEngineGraphics();
    SetLogEntryHandler(&fuzz_engine_detail::SilenceLog);
}

void StartFuzzEngineWithSeeds(int argc, char** argv, const char* flag, bool (*writeSeeds)(const std::string& folder))
{
    StartFuzzEngine(argc, argv);
    std::string folder;
    if (FindSeedFolder(argc, argv, flag, folder))
        exit(writeSeeds(folder) ? 0 : 1);
}

bool FindSeedFolder(int argc, char** argv, const char* flag, std::string& folder)
{
    const size_t length = strlen(flag);
    for (int i = 1; i < argc; ++i)
    {
        if (strncmp(argv[i], flag, length) == 0)
        {
            // The first match wins; an argument that ends at the flag gives an empty folder and
            // still counts as found.
            folder = argv[i] + length;
            return true;
        }
    }
    return false;
}

bool WriteFuzzSeed(const std::string& folder, const char* name, const void* bytes, size_t size)
{
    const std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // With size 0 fwrite is skipped, so an empty file is a success; fclose is checked as well
    // because buffered bytes may fail to reach the disk only then.
    const bool written = size == 0 || fwrite(bytes, 1, size, file) == size;
    return fclose(file) == 0 && written;
}
