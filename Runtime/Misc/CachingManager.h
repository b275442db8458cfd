#pragma once
// The disk cache: folders of generated data below the application's Library
// folder ("OrreryCache"), each item folder with an "__info" file naming its
// last use. Items unused for 150 days are deleted when the cache is indexed,
// and the least recently used ones when a writer needs room.
//
//   Cache& cache = *GetCachingManager().GetDefaultCache();     // "Shared", indexed on a thread
//   core::string folder = cache.GetFullCacheFolder("material-42", true);   // empty: no folder
//   if (cache.FreeSpace(bytes)) { write files ...;
//       Cache::WriteInfoFileForCachedFile(folder, names);       // stamps the use now
//       cache.AddToCache(folder, int32_t(bytes)); }
//   cache.UpdateTimestamp(folder, GenerateCacheTimeStamp());    // used again
//
// Threads: each cache scans its folder once on the thread "ReadCacheIndex";
// its index and byte counters are guarded by its mutex, so the main thread's
// calls work on what has been indexed so far. The info-file readers and
// writers touch no cache state. The manager itself is main-thread only.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

extern const char* const kCacheLockFileName; // "__lock"

// <Library>/OrreryCache (the Library folder itself when its name is empty);
// with a name or the create flag, that folder below it, made when creating.
// Empty when a folder cannot be made.
core::string GetCachingManagerPath(const core::string& name, bool create);
// The path when the folder exists, else makes it with its parents (serialized
// process-wide); empty when that fails.
core::string CreateCachePath(const core::string& path);
// Seconds since 1970.
int64_t GenerateCacheTimeStamp();

class Cache
{
public:
    struct CachedFile
    {
        core::string path;
        uint64_t size;
        int64_t timeStamp; // 0: unknown
    };
    enum : int64_t
    {
        kExpirationDelay = 12960000 // 150 days
    };

    explicit Cache(MemLabelId label);
    // Stops a running scan and waits for it.
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    void Retain();
    // Destroys the cache when this was the last reference.
    void Release();

    void SetName(const core::string& name) { m_Name = name; }
    const core::string& GetName() const { return m_Name; }
    void SetPath(const core::string& path) { m_Path = path; }
    const core::string& GetPath() const { return m_Path; }
    void SetMaximumBytes(uint64_t bytes) { m_MaximumBytes = bytes; }
    int64_t GetExpiration() const { return m_Expiration; }

    core::string GetFullCacheFolder(const core::string& name, bool create) const;
    // Re-reads the expiration; threaded, starts the scan (always true).
    bool ReadCacheIndex(bool threaded);
    bool IsReady() const;
    // Indexes one item; an item unused for longer than the delay is deleted instead.
    void AddToCache(const core::string& path, int32_t size);
    void UpdateTimestamp(const core::string& path, int64_t timeStamp);
    // Evicts oldest first until `bytes` fit; false when they cannot.
    bool FreeSpace(uint64_t bytes);
    uint64_t GetCachingDiskSpaceFreeAndUsable() const;
    uint64_t GetBytesUsed() const;
    // The index, oldest first (a copy, for tests and diagnostics).
    std::vector<CachedFile> GetIndex() const;

    // The item's "__info": false when missing, not in the item form, short, or
    // damaged (a line that is not a 32-bit number, a count the file cannot hold).
    static bool ReadInfoFileForCachedFile(const core::string& folder, int64_t* timeStamp,
                                          std::vector<core::string>* names);
    // The number of characters written, 0 on failure.
    static size_t WriteInfoFileForCachedFile(const core::string& folder, const std::vector<core::string>& names,
                                             int64_t timeStamp);
    static size_t WriteInfoFileForCachedFile(const core::string& folder, const std::vector<core::string>& names);
    void WriteInfoFileForCache(bool refresh);
    static bool ReadInfoFileForCache(const core::string& path, int64_t* expiration, int64_t* oldestTimeStamp);

private:
    static void* ScanThread(void* userData);
    void Scan();
    // The index insertion; the caller holds the mutex.
    void InsertLocked(const core::string& path, uint64_t size, int64_t timeStamp);

    MemLabelId m_Label;
    std::atomic<int32_t> m_ReferenceCount;
    core::string m_Name;
    core::string m_Path;
    int64_t m_Expiration;
    uint64_t m_BytesUsed;
    uint64_t m_MaximumBytes;
    Thread m_IndexThread;
    mutable Mutex m_Mutex;
    std::atomic<bool> m_Ready;
    // Oldest first; a multimap keeps equal time stamps in insertion order.
    std::multimap<int64_t, CachedFile> m_Index;
};

class CachingManager
{
public:
    CachingManager();
    ~CachingManager();

    // Disposes, makes the default cache "Shared" without a limit, clears "Temp".
    void Reset();
    bool SetDefaultCache(const core::string& name, uint64_t maximumBytes);
    void Dispose();
    Cache* GetDefaultCache() const { return m_DefaultCache; }
    Cache* GetCurrentCache() const { return m_CurrentCache; }
    // Deletes everything in "OrreryCache/Temp" except entries holding "__lock" that are in use.
    void ClearTempFolder();

private:
    std::vector<Cache*> m_Caches;
    Cache* m_CurrentCache;
    Cache* m_DefaultCache;
};

// Created on first use; destroyed at shut-down.
CachingManager& GetCachingManager();
void CleanupCachingManagers(void* userData);
