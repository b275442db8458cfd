/*
 * Brings the runtime up and down in opposite orders behind a single flag, so a second call of
 * either function returns at once and a clean-up can be followed by a new start.
 */
#include "Runtime/Misc/RuntimeInitialize.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/File/File.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace runtime_initialize_detail
{
bool g_RuntimeInitialized = false;
}

bool IsRuntimeInitialized()
{
    return runtime_initialize_detail::g_RuntimeInitialized;
}

void RuntimeInitialize()
{
    using namespace runtime_initialize_detail;
    if (g_RuntimeInitialized)
        return;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    g_RuntimeInitialized = true;
    MemoryManager::StaticInitialize();
    FileSystem::Start();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
}

void RuntimeCleanup()
{
    using namespace runtime_initialize_detail;
    if (!g_RuntimeInitialized)
        return;
    // Cleared first, so registered clean-ups already see IsRuntimeInitialized() as false. The
    // memory manager goes last because the steps before it still use it.
    g_RuntimeInitialized = false;
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    FileSystem::Shutdown();
    File::CleanupClass();
    GetMemoryManager().FrameMaintenance(true);
    ReleaseLogHandlers();
    MemoryManager::StaticDestroy();
}
