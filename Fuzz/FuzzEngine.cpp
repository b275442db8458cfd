#include "Fuzz/FuzzEngine.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <cstdarg>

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
