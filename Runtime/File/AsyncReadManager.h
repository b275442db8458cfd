#pragma once
// File reads served by one reader thread, "AsyncReadManager", in submission order,
// through a cache of at most 10 open files that synchronous reads share.
//
//   AsyncReadCommand command;
//   command.fileName = "Data/level0";
//   command.buffer = block; command.size = 7168; command.offset = 0;
//   AsyncReadRequest(&command);             // status 1 until the reader is done
//   AsyncReadWaitDone(&command);            // then 0 (completed) or 2 (failed)
//
// The command and its buffer must stay alive until the status leaves 1.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstdint>

struct AsyncReadCommand
{
    enum Status : int32_t
    {
        kCompleted = 0,
        kInProgress = 1,
        kFailed = 2,
        kNotRequested = 3
    };

    AsyncReadCommand() : fileName(kMemString) {}
    AsyncReadCommand(const AsyncReadCommand&) = delete;
    AsyncReadCommand& operator=(const AsyncReadCommand&) = delete;

    core::string fileName;
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    // Written under the manager's request mutex; read it only after AsyncReadWaitDone.
    Status status = kNotRequested;
    void* userData = nullptr;
    bool waiting = false;
    Semaphore doneSemaphore;
};

// Up to ten open files, reused by path and evicted least recently used first.
// Not thread-safe: the manager guards it with its cache mutex.
class OpenFileCache
{
public:
    enum
    {
        kCacheSize = 10
    };
    explicit OpenFileCache(MemLabelId label);
    ~OpenFileCache();
    OpenFileCache(const OpenFileCache&) = delete;
    OpenFileCache& operator=(const OpenFileCache&) = delete;

    // The open file for the path, or null (logged) when it cannot be opened.
    FileAccessor* OpenCached(const core::string& path);
    void ForceClose(const core::string& path);
    void ForceCloseAll();

    // For tests: the path held by a slot, empty when free.
    const core::string& GetSlotPath(int slot) const { return m_Paths[slot]; }

private:
    FileAccessor m_Files[kCacheSize];
    core::string m_Paths[kCacheSize];
    uint32_t m_Stamps[kCacheSize];
    uint32_t m_UseCounter;
};

void InitializeAsyncReadManager();
// Stops and joins the reader thread and closes the cached files. The runtime's clean-up
// (RegisterRuntimeInitializeAndCleanup::ExecuteCleanup) also calls it, so a manager left
// running is stopped before the memory manager takes its allocators down.
void CleanupAsyncReadManager();

// Without a manager (before start-up or after clean-up) these fail the command
// with a logged error instead of touching a destroyed object.
void AsyncReadRequest(AsyncReadCommand* command);
void AsyncReadWaitDone(AsyncReadCommand* command);
void SyncReadRequest(AsyncReadCommand* command);
void AsyncReadForceCloseFile(const core::string& path);

// For tests: the slot of the manager's cache holding the path, or -1.
int AsyncReadCachedSlotOf(const core::string& path);
