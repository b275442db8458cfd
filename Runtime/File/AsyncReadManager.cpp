/*
 * Serves file reads on a worker thread or on the caller's own, both through one small cache of
 * open files. An asynchronous request marks its command in progress, queues the pointer and wakes
 * the worker, which takes the queue as a batch, reads, stores each status and signals a waiting
 * caller. The request mutex guards the queue and the waiting handshake; the cache mutex guards the
 * open files. Commands are not copied, so a command and its buffer must live until its read has
 * ended.
 */
#include "Runtime/File/AsyncReadManager.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

OpenFileCache::OpenFileCache(MemLabelId label) : m_UseCounter(0)
{
    for (int i = 0; i < kCacheSize; i++)
    {
        m_Paths[i] = core::string(label);
        m_Stamps[i] = 0;
    }
}

OpenFileCache::~OpenFileCache()
{
    ForceCloseAll();
}

// Reuses the slot that holds the path, or else replaces the least recently used one. Stamps grow
// with each call and 0 marks an empty slot, so empty slots go first; of stamps 7, 3 and 5, the 3
// is replaced. The returned pointer belongs to the cache and is good only until its slot is closed
// or reused.
FileAccessor* OpenFileCache::OpenCached(const core::string& path)
{
    m_UseCounter++;
    for (int i = 0; i < kCacheSize; i++)
    {
        if (m_Stamps[i] != 0 && m_Paths[i] == path)
        {
            m_Stamps[i] = m_UseCounter;
            return &m_Files[i];
        }
    }
    int victim = 0;
    for (int i = 1; i < kCacheSize; i++)
    {
        if (m_Stamps[i] < m_Stamps[victim])
            victim = i;
    }
    m_Files[victim].Close();
    if (m_Files[victim].Open(path.c_str(), kFilePermissionRead))
    {
        m_Stamps[victim] = m_UseCounter;
        m_Paths[victim] = path;
        return &m_Files[victim];
    }
    ErrorStringMsg("Could not open file %s for read", path.c_str());
    // The victim's old file is already closed, so the slot must be emptied; otherwise a later
    // lookup would match the old path and return an accessor without its file.
    m_Stamps[victim] = 0;
    m_Paths[victim].clear();
    return nullptr;
}

void OpenFileCache::ForceClose(const core::string& path)
{
    for (int i = 0; i < kCacheSize; i++)
    {
        if (m_Stamps[i] != 0 && m_Paths[i] == path)
        {
            m_Files[i].Close();
            m_Stamps[i] = 0;
            m_Paths[i].clear();
        }
    }
}

void OpenFileCache::ForceCloseAll()
{
    for (int i = 0; i < kCacheSize; i++)
    {
        m_Files[i].Close();
        m_Stamps[i] = 0;
        m_Paths[i].clear();
    }
}

namespace async_read_detail
{
class AsyncReadManagerThreaded
{
public:
    AsyncReadManagerThreaded() : m_Pending(kMemFile), m_Cache(kMemFile)
    {
        m_Pending.reserve(16);
        m_Thread.SetName("AsyncReadManager");
        // Started in the body, when the members declared after m_Thread exist too; ThreadLoop uses
        // m_WakeUp and m_Cache.
        m_Thread.Run(ThreadEntry, this, 0, -1);
    }

    ~AsyncReadManagerThreaded()
    {
        // The flag is set before the wake-up. The other way round, the worker could wake, see no
        // flag and wait again with no signal to come.
        m_Thread.SignalQuit();
        m_WakeUp.Signal();
        m_Thread.WaitForExit(false);
        Mutex::AutoLock lock(m_CacheMutex);
        m_Cache.ForceCloseAll();
    }

    void Request(AsyncReadCommand* command)
    {
        {
            Mutex::AutoLock lock(m_RequestMutex);
            command->status = AsyncReadCommand::kInProgress;
            m_Pending.push_back(command);
        }
        m_WakeUp.Signal();
    }

    void WaitDone(AsyncReadCommand* command)
    {
        {
            Mutex::AutoLock lock(m_RequestMutex);
            if (command->status != AsyncReadCommand::kInProgress)
                return;
            // Set under the mutex the worker holds to store the status, so either the status is
            // seen here or the worker sees the flag; no wake-up is lost. One signal is sent per
            // command, so only one thread may wait on it.
            command->waiting = true;
        }
        command->doneSemaphore.WaitForSignal();
        // The worker signals while holding this mutex, so taking it again means the worker is done
        // with the command before the caller can free it.
        Mutex::AutoLock lock(m_RequestMutex);
        command->waiting = false;
    }

    // Reads under the cache mutex only; the caller sets the status.
    bool Read(AsyncReadCommand* command)
    {
        if (command->buffer == nullptr && command->size != 0)
        {
            ErrorStringMsg("Read of %s has no destination buffer", command->fileName.c_str());
            return false;
        }
        Mutex::AutoLock lock(m_CacheMutex);
        FileAccessor* file = m_Cache.OpenCached(command->fileName);
        if (file == nullptr)
            return false;
        uint64_t read = 0;
        // A short read is a failure: 100 bytes asked for and 60 delivered gives false.
        return file->Read(command->offset, command->size, command->buffer, &read) && read == command->size;
    }

    // The cache mutex is released before the request mutex is taken (lock order).
    void SyncRead(AsyncReadCommand* command)
    {
        const bool ok = Read(command);
        Mutex::AutoLock lock(m_RequestMutex);
        command->status = ok ? AsyncReadCommand::kCompleted : AsyncReadCommand::kFailed;
    }

    // Waits for a read in progress, since Read holds the same mutex. A request still queued for
    // this path opens the file again.
    void ForceClose(const core::string& path)
    {
        Mutex::AutoLock lock(m_CacheMutex);
        m_Cache.ForceClose(path);
    }

    int CachedSlotOf(const core::string& path)
    {
        Mutex::AutoLock lock(m_CacheMutex);
        for (int i = 0; i < OpenFileCache::kCacheSize; i++)
        {
            if (!m_Cache.GetSlotPath(i).empty() && m_Cache.GetSlotPath(i) == path)
                return i;
        }
        return -1;
    }

private:
    static void* ThreadEntry(void* userData)
    {
        static_cast<AsyncReadManagerThreaded*>(userData)->ThreadLoop();
        return nullptr;
    }

    void ThreadLoop()
    {
        dynamic_array<AsyncReadCommand*> working(kMemFile);
        working.reserve(16);
        for (;;)
        {
            // One batch may take several requests, so later wake-ups can find the list empty and
            // do nothing.
            m_WakeUp.WaitForSignal();
            {
                Mutex::AutoLock lock(m_RequestMutex);
                // swap keeps both lists' storage, so batches do not allocate.
                working.swap(m_Pending);
            }
            for (size_t i = 0; i < working.size(); i++)
            {
                AsyncReadCommand* command = working[i];
                const bool ok = Read(command);
                Mutex::AutoLock lock(m_RequestMutex);
                command->status = ok ? AsyncReadCommand::kCompleted : AsyncReadCommand::kFailed;
                if (command->waiting)
                    command->doneSemaphore.Signal();
            }
            // Must be empty before the next swap, or served commands would return to m_Pending and
            // be read again.
            working.clear();
            // Requests queued before the quit signal are served before leaving.
            if (m_Thread.IsQuitSignaled())
            {
                Mutex::AutoLock lock(m_RequestMutex);
                if (m_Pending.empty())
                    break;
            }
        }
    }

    Mutex m_RequestMutex;
    dynamic_array<AsyncReadCommand*> m_Pending;
    Thread m_Thread;
    Semaphore m_WakeUp;
    Mutex m_CacheMutex;
    OpenFileCache m_Cache;
};

AsyncReadManagerThreaded* g_AsyncReadManager = nullptr;

// Without a manager the command is marked failed, so a caller checking its status does not see a
// read in progress.
bool CheckManager(AsyncReadCommand* command)
{
    if (command == nullptr)
    {
        ErrorString("Read requested without a command");
        return false;
    }
    if (g_AsyncReadManager != nullptr)
        return true;
    ErrorStringMsg("Async read of %s requested without a read manager", command->fileName.c_str());
    command->status = AsyncReadCommand::kFailed;
    return false;
}

// A manager still running when the runtime cleans up is stopped there, so its thread is
// joined before the memory manager destroys the allocators that thread uses. Order
// "early": it cleans up after the modules that read through it, while the file system
// that opened its cached files still exists.
void StopAtRuntimeCleanup(void*)
{
    CleanupAsyncReadManager();
}
RegisterRuntimeInitializeAndCleanup s_StopAtRuntimeCleanup(nullptr, StopAtRuntimeCleanup, kRuntimeInitializeOrderEarly);
} // namespace async_read_detail

void InitializeAsyncReadManager()
{
    if (async_read_detail::g_AsyncReadManager == nullptr)
        async_read_detail::g_AsyncReadManager = ORRERY_NEW(async_read_detail::AsyncReadManagerThreaded, kMemFile)();
}

void CleanupAsyncReadManager()
{
    ORRERY_DELETE(async_read_detail::g_AsyncReadManager, kMemFile);
    async_read_detail::g_AsyncReadManager = nullptr;
}

void AsyncReadRequest(AsyncReadCommand* command)
{
    if (async_read_detail::CheckManager(command))
        async_read_detail::g_AsyncReadManager->Request(command);
}

void AsyncReadWaitDone(AsyncReadCommand* command)
{
    if (command != nullptr && async_read_detail::g_AsyncReadManager != nullptr)
        async_read_detail::g_AsyncReadManager->WaitDone(command);
}

void SyncReadRequest(AsyncReadCommand* command)
{
    if (!async_read_detail::CheckManager(command))
        return;
    async_read_detail::g_AsyncReadManager->SyncRead(command);
}

void AsyncReadForceCloseFile(const core::string& path)
{
    if (async_read_detail::g_AsyncReadManager != nullptr)
        async_read_detail::g_AsyncReadManager->ForceClose(path);
}

int AsyncReadCachedSlotOf(const core::string& path)
{
    return async_read_detail::g_AsyncReadManager != nullptr ? async_read_detail::g_AsyncReadManager->CachedSlotOf(path)
                                                            : -1;
}
