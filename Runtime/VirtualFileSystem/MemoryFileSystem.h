#pragma once
// A file-system handler that keeps a tree of memory files under a mount point.
//
//   MemoryFileSystem memory("mem:/");
//   GetFileSystem()->MountHandler(&memory);          // the file system's own one stays unmounted
//   FileAccessor out;
//   out.Open("mem:/cache/a.bin", kFilePermissionWrite);
//   out.Write(size, bytes, &written);
//   out.Close();
//   FileEntryInfoList list;
//   GetFileSystem()->Enumerate("mem:/cache", list, false, kEnumSkipNothing);
//
// Paths are keyed without the mount point, in lower case, so names that differ
// only in letter case are one node; listings show the case first given. Parent
// folders are neither created nor required. One writer or any number of readers
// may have a node open at a time.
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <cstring>
#include <map>

class MemoryFileData;

class MemoryFileSystem : public FileSystemHandler
{
public:
    explicit MemoryFileSystem(const char* mountPoint);
    ~MemoryFileSystem() override;
    MemoryFileSystem(const MemoryFileSystem&) = delete;
    MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

    bool Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior) override;
    bool Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) override
    {
        return entry_ifile::Read(entry, position, size, buffer, read);
    }
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* read) override
    {
        return entry_ifile::Read(entry, size, buffer, read);
    }
    bool Write(FileEntryData& entry, uint64_t position, uint64_t size, const void* source, uint64_t* written) override
    {
        return entry_ifile::Write(entry, position, size, source, written);
    }
    bool Write(FileEntryData& entry, uint64_t size, const void* source, uint64_t* written) override
    {
        return entry_ifile::Write(entry, size, source, written);
    }
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override
    {
        return entry_ifile::Seek(entry, offset, origin);
    }
    uint64_t Position(FileEntryData& entry) override { return entry_ifile::Position(entry); }
    bool SetLength(FileEntryData& entry, uint64_t length) override { return entry_ifile::SetLength(entry, length); }
    uint64_t Size(FileEntryData& entry) override;
    bool CanHandle(const char* path) const override;
    core::string ToAbsolute(const char* path) const override;
    bool IsAbsoluteFilePath(const char* path) const override;
    void InitializeFileEntry(FileEntryData& entry) override { entry.m_Handler = entry.m_FileHandler = this; }
    void DestroyFileEntry(FileEntryData&) override {}
    const char* Name() const override { return "Memory"; }
    bool Parent(const FileEntryData& entry, core::string& parent) override;
    const char* Filename(const FileEntryData& entry) override;
    bool IsDir(FileEntryData& entry) override;
    bool IsHidden(FileEntryData& entry) override;
    bool IsSymLink(FileEntryData&) override { return false; }
    DateTime LastModified(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool HasFastHash(FileEntryData&, Hash128&) override { return false; }
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) override;
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDir(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool MoveToTrash(FileEntryData&) override { return false; }
    bool Target(FileEntryData&, FileSystemEntry&) override { return false; }
    bool Lock(FileEntryData& entry, FileLockMode mode) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool AtomicMove(FileEntryData& from, FileEntryData& to) override;
    OrreryGUID GetAssetGUID(FileEntryData&) override { return OrreryGUID(); }
    bool MakeLocal(FileEntryData&, bool) override { return false; }
    bool Enumerate(const char* path, FileEntryInfoList& list, bool recursive, void** context,
                   FileEnumerationFlag flags) override;
    bool Touch(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;

    const core::string& GetMountPoint() const { return m_MountPoint; }

private:
    enum
    {
        kNodeFlagHidden = 0x4
    };

    struct Node
    {
        MemoryFileData* data; // null for a folder
        DateTime lastModified;
        FileLockMode lockState;
        uint32_t flags;
        bool shared; // data shared by Copy: cloned before the next write
        core::string givenName;
    };

    struct ByteLess
    {
        bool operator()(const core::string& a, const core::string& b) const { return strcmp(a.c_str(), b.c_str()) < 0; }
    };
    typedef std::map<core::string, Node*, ByteLess, stl_allocator<std::pair<const core::string, Node*>, kMemFile>>
        NodeMap;

    core::string NodeKey(const char* path) const;
    // The path as given below the mount point, without a trailing '/'.
    core::string RelativeName(const char* path) const;
    Node* FindNode(const core::string& key);
    Node* FindNodeOrCreate(const char* path, bool asFolder);
    void DestroyNode(NodeMap::iterator it);
    const char* ListedName(const NodeMap::value_type& item) const;

    NodeMap m_Nodes;
    Mutex m_Mutex;
    core::string m_MountPoint;
};
