// The player executable. For now it brings the core runtime up, reports it and
// takes it down again; the application shell grows around this.
#include "PlatformDependent/iPhonePlayer/SystemInfo.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    SetupArgv(argc, argv); // the allocators read "-debugallocator" and "-systemallocator"
    MemoryManager::StaticInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();

    printf_console("Orrery player: core runtime started (%d processors)\n", systeminfo::GetProcessorCount());

    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    GetMemoryManager().FrameMaintenance(true);
    ReleaseLogHandlers();
    MemoryManager::StaticDestroy();
    printf_console("Orrery player: shut down\n");
    return 0;
}
