#pragma once
// The read-only "res:" file system: named data assets of the application's asset
// catalogue served as files, so any engine code that reads by path can read them.
//
//   AssetCatalogFileSystemHandler* res = ORRERY_NEW(AssetCatalogFileSystemHandler, kMemFile)("res:");
//   GetFileSystem()->MountHandler(res);           // lives to the end of the process
//   FileAccessor file;
//   if (file.Open("res:levels/a", kFilePermissionRead)) file.Read(size, buffer, &read);
//
// "res:levels/a" and "res:/levels/a" both name the asset "levels/a". Writing,
// deleting, creating folders and listing are refused. The handler keeps no state
// besides each entry's open file, so entries on different threads are independent.
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    explicit AssetCatalogFileSystemHandler(const char* prefix);
    ~AssetCatalogFileSystemHandler() override;

    bool Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior) override;
    bool Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* read) override;
    bool Write(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileEntryData&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    uint64_t Position(FileEntryData& entry) override;
    bool SetLength(FileEntryData&, uint64_t) override { return false; }
    uint64_t Size(FileEntryData& entry) override;
    bool CanHandle(const char* path) const override;
    core::string ToAbsolute(const char* path) const override;
    bool IsAbsoluteFilePath(const char* path) const override;
    void InitializeFileEntry(FileEntryData& entry) override;
    void DestroyFileEntry(FileEntryData&) override {}
    const char* Name() const override { return "AssetCatalog"; }
    bool IsDir(FileEntryData&) override { return false; }
    bool CreateAsDir(FileEntryData&) override { return false; }
    bool Delete(FileEntryData&, bool) override { return false; }
    bool Lock(FileEntryData&, FileLockMode) override { return true; }
    bool Enumerate(const char*, FileEntryInfoList&, bool, void**, FileEnumerationFlag) override { return false; }
    bool Exists(FileEntryData& entry) override;

private:
    // The asset name of a path: the prefix and every '/' after it removed.
    core::string AssetNameForPath(const char* path) const;

    core::string m_Prefix;
};
