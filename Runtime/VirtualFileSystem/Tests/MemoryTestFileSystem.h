#pragma once
// Test helper: a local file system handler whose files and folders live in maps, with
// counters and switches for the faults tests need.
//
//   MemoryTestFileSystem* disk = ORRERY_NEW(MemoryTestFileSystem, kMemFile)();
//   ASSERT_TRUE(FileSystem::Start(disk));               // the file system owns it now
//   disk->files["/Data/level0"] = bytes;
//   disk->failCloses = true;                            // the next close reports failure
//   EXPECT_EQ(disk->opens.load(), 1);
//
//   MemoryTestFileSystem res("res:", "res");            // serves only paths with the prefix
//   GetFileSystem()->MountHandler(&res);
//
// Open files keep a position, as disk files do. Tests change the maps only while no read
// is in flight; the counters may be bumped from the read manager's thread.
#include "Runtime/VirtualFileSystem/LocalFileSystemHandler.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class MemoryTestFileSystem : public LocalFileSystemHandler
{
public:
    explicit MemoryTestFileSystem(const char* prefix = "", const char* name = "MemoryTest");
    MemoryTestFileSystem(const MemoryTestFileSystem&) = delete;
    MemoryTestFileSystem& operator=(const MemoryTestFileSystem&) = delete;

    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    // Every path Delete was asked for, in order.
    std::vector<std::string> deleted;

    // Opens tried, opens that succeeded, closes, and reads of either form.
    std::atomic<int> openAttempts{0};
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int> reads{0};

    // Faults: every open fails, every close reports failure, folders cannot be created,
    // and writes stop after this many bytes.
    bool failOpens = false;
    bool failCloses = false;
    bool failCreateDir = false;
    uint64_t writeLimit = UINT64_MAX;

    // A missing file is created for every permission but read; folders never open.
    bool Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior) override;
    // Positioned reads fail only beyond the end; both forms leave the position after the bytes.
    bool Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* read) override;
    bool Write(FileEntryData& entry, uint64_t position, uint64_t size, const void* source, uint64_t* written) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* source, uint64_t* written) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    uint64_t Position(FileEntryData& entry) override;
    bool SetLength(FileEntryData&, uint64_t) override { return false; }
    uint64_t Size(FileEntryData& entry) override;

    bool CanHandle(const char* path) const override;
    // Absolute paths as given; others below the current directory.
    core::string ToAbsolute(const char* path) const override;
    bool IsAbsoluteFilePath(const char* path) const override;
    bool CanConvertToAbsolutePath(const char*) const override { return m_Prefix.empty(); }
    void InitializeFileEntry(FileEntryData& entry) override { entry.m_Handler = entry.m_FileHandler = this; }
    void DestroyFileEntry(FileEntryData&) override {}
    const char* Name() const override { return m_Name.c_str(); }
    bool IsDir(FileEntryData& entry) override { return folders.count(entry.m_Path) != 0; }
    bool CreateAsFile(FileEntryData& entry) override { return files.emplace(entry.m_Path, std::string()).second; }
    bool CreateAsDir(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    // Locking opens the file for reading and writing; unlocking is refused.
    bool Lock(FileEntryData& entry, FileLockMode mode) override;
    // The files directly or indirectly below path that the flags keep; false when none.
    bool Enumerate(const char* path, FileEntryInfoList& list, bool recursive, void** context,
                   FileEnumerationFlag flags) override;
    bool Exists(FileEntryData& entry) override;
    core::string LastErrorMessage() const override { return core::string("disk full"); }

    core::string GetApplicationPath() const override { return core::string("/app/Player"); }
    core::string GetApplicationFolder() const override { return core::string("/app"); }
    core::string GetApplicationManagedPath() const override { return core::string("/app/Data/Managed"); }
    core::string GetApplicationContentsPath() const override { return core::string("/app/Data"); }
    core::string GetUserAppCacheFolder() const override { return core::string(); }
    core::string GetUserAppDataFolder() const override { return core::string(); }
    core::string GetUserConfigFolder() const override { return core::string(); }
    bool GetAvailableDiskSpace(const char*, uint64_t& bytes) const override
    {
        bytes = 4096;
        return true;
    }

private:
    struct OpenFile
    {
        std::string* data;
        uint64_t position;
    };
    bool WriteAt(OpenFile& file, uint64_t position, uint64_t size, const void* source, uint64_t* written);

    std::string m_Prefix;
    std::string m_Name;
};
