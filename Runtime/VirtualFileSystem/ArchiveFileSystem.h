#pragma once
// Serves the entries of mounted archives as read-only files.
//
//   ArchiveFileSystem archives(kMemFile, "/app/Data");
//   archives.MountArchive("/app/Data/data.orrery3d", nullptr);   // items keyed by their node paths
//   FileSystemEntry entry("/app/Data/level0");                   // or the bare "level0"
//   FileAccessor file;
//   file.Open(entry, kFilePermissionRead);                       // an ArchiveReadFile underneath
//
// Archives are mounted before other threads use the handler and are never
// unmounted; items may then be opened and read from any thread. Each open item
// holds a reference of its archive's reader and keeps the archive file open.
// Lock order: a reader's file mutex before this handler's mutex (a reader opens its
// archive file through the handlers, this one included, while holding it), so no
// reader is made used or unused under the handler's mutex.
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/ArchiveStorageHeader.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <cstring>
#include <map>

class ArchiveStorageReader;

// One open archive item; its position belongs to one thread at a time.
class ArchiveReadFile : public IFile
{
public:
    // Takes a reference of `reader` and makes its storage used; IsOpen is false when that failed.
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveStorageHeader::Node& node);
    ~ArchiveReadFile() override;
    ArchiveReadFile(const ArchiveReadFile&) = delete;
    ArchiveReadFile& operator=(const ArchiveReadFile&) = delete;

    bool IsOpen() const override { return m_Reader != nullptr; }
    bool Close() override;
    // Reads are clipped to the node; one that starts beyond it fails.
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(uint64_t size, void* buffer, uint64_t* read) override;
    bool Write(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    // A target at or beyond the node's size fails.
    bool Seek(int64_t offset, FileOrigin origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override { return m_Node.size; }
    bool Flush() override { return true; }

private:
    ArchiveStorageReader* m_Reader;
    ArchiveStorageHeader::Node m_Node;
    uint64_t m_Position;
};

class ArchiveFileSystem : public FileSystemHandler
{
public:
    ArchiveFileSystem(MemLabelId label, const char* mountPath);
    ~ArchiveFileSystem() override;
    ArchiveFileSystem(const ArchiveFileSystem&) = delete;
    ArchiveFileSystem& operator=(const ArchiveFileSystem&) = delete;

    // Adds one archive's entries under `prefix` (none when null). False, with
    // nothing mounted, when it cannot be read or the path is mounted already.
    bool MountArchive(const char* archivePath, const char* prefix);

    bool Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior) override;
    bool Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) override
    {
        return entry_ifile::Read(entry, position, size, buffer, read);
    }
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* read) override
    {
        return entry_ifile::Read(entry, size, buffer, read);
    }
    bool Write(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileEntryData&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override
    {
        return entry_ifile::Seek(entry, offset, origin);
    }
    uint64_t Position(FileEntryData& entry) override { return entry_ifile::Position(entry); }
    bool SetLength(FileEntryData&, uint64_t) override { return false; }
    uint64_t Size(FileEntryData& entry) override;
    bool CanHandle(const char* path) const override;
    core::string ToAbsolute(const char* path) const override;
    bool IsAbsoluteFilePath(const char* path) const override { return CanHandle(path); }
    void InitializeFileEntry(FileEntryData& entry) override { entry.m_Handler = entry.m_FileHandler = this; }
    void DestroyFileEntry(FileEntryData&) override {}
    const char* Name() const override { return "Archive"; }
    bool Parent(const FileEntryData& entry, core::string& parent) override;
    const char* Filename(const FileEntryData& entry) override { return entry.m_Path; }
    bool IsDir(FileEntryData& entry) override;
    bool IsHidden(FileEntryData&) override { return false; }
    bool IsSymLink(FileEntryData&) override { return false; }
    DateTime LastModified(FileEntryData&) override { return DateTime(); }
    bool IsLocked(FileEntryData&) override { return false; }
    bool HasFastHash(FileEntryData&, Hash128&) override { return false; }
    bool SetFlags(FileEntryData&, uint32_t, uint32_t) override { return false; }
    bool CreateAsFile(FileEntryData&) override { return false; }
    bool CreateAsDir(FileEntryData&) override { return false; }
    bool Delete(FileEntryData&, bool) override { return false; }
    bool MoveToTrash(FileEntryData&) override { return false; }
    bool Target(FileEntryData&, FileSystemEntry&) override { return false; }
    bool Lock(FileEntryData&, FileLockMode) override { return false; }
    bool Copy(FileEntryData&, FileEntryData&) override { return false; }
    OrreryGUID GetAssetGUID(FileEntryData&) override { return OrreryGUID(); }
    bool MakeLocal(FileEntryData&, bool) override { return false; }
    bool Enumerate(const char* path, FileEntryInfoList& list, bool recursive, void** context,
                   FileEnumerationFlag flags) override;
    bool Touch(FileEntryData&) override { return false; }
    bool Exists(FileEntryData& entry) override;

    const core::string& GetMountPath() const { return m_MountPath; }

private:
    struct ArchiveItem
    {
        ArchiveStorageReader* reader;
        ArchiveStorageHeader::Node node; // a copy: the reader's directory may still grow
    };
    struct ByteLess
    {
        bool operator()(const core::string& a, const core::string& b) const { return strcmp(a.c_str(), b.c_str()) < 0; }
    };
    typedef std::map<core::string, ArchiveItem, ByteLess,
                     stl_allocator<std::pair<const core::string, ArchiveItem>, kMemFile>>
        ItemMap;

    // The item key of a path: without the mount path or an archive folder, and one leading '/'.
    const char* LocalPath(const char* path) const;
    const ArchiveItem* FindItem(const char* path) const;

    MemLabelId m_Label;
    core::string m_MountPath;
    dynamic_array<ArchiveStorageReader*> m_Readers;
    core::hash_map<core::string, ArchiveStorageReader*> m_Archives;
    Mutex m_Mutex;
    ItemMap m_Items;
};
