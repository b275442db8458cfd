// Entry point shared by every test executable: brings the core runtime up the
// way the player does before any test runs, and takes it down afterwards.
#include <gtest/gtest.h>

// [includes]
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/SanitizerDefaults.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Threads/Thread.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    // [startup: main thread]
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    // [startup: memory manager]
    SetupArgv(argc, argv); // the allocators read "-debugallocator" and "-systemallocator"
    MemoryManager::StaticInitialize();
    // [startup: runtime initializers]
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();

    int result = RUN_ALL_TESTS();

    // [shutdown: runtime cleanups]
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    // [shutdown: memory manager]
    MemoryManager::StaticDestroy();
    return result;
}
