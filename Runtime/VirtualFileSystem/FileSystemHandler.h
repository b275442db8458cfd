#pragma once
// The handler interface of the virtual file system, the per-path entry data and
// the open-file object interface.
//
//   class MyHandler : public FileSystemHandler { ... };   // implements the pure slots
//   GetFileSystem()->MountHandler(&myHandler);
//   FileEntryData entry = IFileAdapter::CreateFileSystemEntry(kMemFile, file, true);
//   FileAccessor accessor;
//   accessor.Open(entry, kFilePermissionRead);           // reads go to the IFile
//
// An entry's handle is null while it is not open; everything else about it is
// the file handler's business. Failures set the entry's last error.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/DateTime.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/OrreryGUID.h"

#include <cstdint>

enum FilePermission
{
    kFilePermissionRead = 0,
    kFilePermissionWrite = 1,
    kFilePermissionReadWrite = 2,
    kFilePermissionAppend = 3
};

enum FileOrigin
{
    kFileOriginBegin = 1,
    kFileOriginCurrent = 2,
    kFileOriginEnd = 3
};

enum FileLockMode
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockUnlock = 8
};

enum FileAutoBehavior
{
    kFileAutoBehaviorNone = 0,
    kFileAutoBehaviorAuto = 1
};

enum FileEnumerationFlag
{
    kEnumSkipNothing = 0,
    kEnumSkipHiddenFiles = 0x02,
    kEnumSkipHiddenFolders = 0x04,
    kEnumSkipFiles = 0x08,
    kEnumSkipFolders = 0x10,
    kEnumSkipIgnoredNames = 0x20,
    kEnumSkipTempFiles = 0x40
};

enum FileErrorCode : int32_t
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 1,
    kFileErrorAccessDenied = 9,
    kFileErrorCrossDevice = 10,
    kFileErrorFailed = 14,
    kFileErrorNotSupported = 15
};

enum
{
    kFileEntryPathCapacity = 1040,
    kFileEntryMaxPathLength = kFileEntryPathCapacity - 1
};

// ENOENT, EPERM/EACCES, EXDEV and 0 map to their codes, anything else to kFileErrorFailed.
FileErrorCode FileErrorFromErrno(int error);

// Whether a listing with these flags leaves out the entry at `path` (the tests
// look at its last component only).
bool IsSkippedByEnumerationFlags(const char* path, bool isFolder, bool isHidden, FileEnumerationFlag flags);

// The position a seek of `offset` from `origin` names in a file of `length` bytes
// read at `position`; false when it lies before the start or past 64 bits. Bounds
// at the end are the caller's.
bool ResolveSeekTarget(uint64_t position, uint64_t length, int64_t offset, FileOrigin origin, uint64_t& target);

class FileSystemHandler;
class FileSystemEntry;

struct FileEntryData
{
    char m_Path[kFileEntryPathCapacity];
    FileSystemHandler* m_Handler;
    FileSystemHandler* m_FileHandler;
    void* m_Handle;
    FileErrorCode m_LastError;

    FileEntryData();
    // Copies path and handlers, never the open file.
    FileEntryData(const FileEntryData& other);
    FileEntryData& operator=(const FileEntryData& other);
    ~FileEntryData();

    // Copies `path` into the entry; a path longer than the buffer is refused (the
    // path is left empty and false returned) instead of being cut, since a cut path
    // names another file or folder.
    bool SetPath(const char* path);

private:
    void CopyFrom(const FileEntryData& other);
};

struct FileEntryInfo
{
    char path[kFileEntryPathCapacity];
    DateTime lastModified;
    bool isDirectory;
    bool isSymLink;
    bool isHidden;
};

// Element i lives in block i / BlockSize at index i % BlockSize; elements never move.
template <typename T, size_t BlockSize> class dynamic_block_array
{
public:
    explicit dynamic_block_array(MemLabelId label = kMemDynamicArray) : m_Count(0), m_Label(label), m_Blocks(label) {}
    ~dynamic_block_array()
    {
        for (size_t i = 0; i < m_Blocks.size(); ++i)
            ORRERY_DELETE(m_Blocks[i], m_Label);
    }
    dynamic_block_array(const dynamic_block_array&) = delete;
    dynamic_block_array& operator=(const dynamic_block_array&) = delete;

    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    MemLabelId get_memory_label() const { return m_Label; }
    T& operator[](size_t i) { return (*m_Blocks[i / BlockSize])[i % BlockSize]; }
    const T& operator[](size_t i) const { return (*m_Blocks[i / BlockSize])[i % BlockSize]; }

    T& emplace_back()
    {
        const size_t index = m_Count;
        resize(m_Count + 1);
        return (*this)[index];
    }
    void push_back(const T& value) { emplace_back() = value; }

    void resize(size_t count)
    {
        while (count > m_Blocks.size() * BlockSize)
        {
            dynamic_array<T>* block = ORRERY_NEW(dynamic_array<T>, m_Label)(m_Label);
            block->reserve(BlockSize);
            m_Blocks.push_back(block);
        }
        for (size_t i = 0; i < m_Blocks.size(); ++i)
        {
            const size_t begin = i * BlockSize;
            const size_t wanted = count <= begin ? 0 : (count - begin < BlockSize ? count - begin : BlockSize);
            m_Blocks[i]->resize_initialized(wanted, kExactResize);
        }
        m_Count = count;
    }
    void clear() { resize(0); }

private:
    size_t m_Count;
    MemLabelId m_Label;
    dynamic_array<dynamic_array<T>*> m_Blocks;
};

typedef dynamic_block_array<FileEntryInfo, 32> FileEntryInfoList;

// Lists `path` (not hidden, not a link) unless `flags` skip it. A path too long
// for an entry is left out with a warning naming `handlerName`, since a cut path
// names another item.
void AppendFileEntryInfo(FileEntryInfoList& list, const core::string& path, bool isFolder, DateTime lastModified,
                         FileEnumerationFlag flags, const char* handlerName);

class FileSystemHandler
{
public:
    virtual ~FileSystemHandler() {}

    virtual bool Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior) = 0;
    virtual bool Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool Write(FileEntryData& entry, uint64_t position, uint64_t size, const void* source,
                       uint64_t* written) = 0;
    virtual bool Write(FileEntryData& entry, uint64_t size, const void* source, uint64_t* written) = 0;
    virtual bool Close(FileEntryData& entry) = 0;
    virtual bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) = 0;
    virtual uint64_t Position(FileEntryData& entry) = 0;
    virtual bool SetLength(FileEntryData& entry, uint64_t length) = 0;
    virtual uint64_t Size(FileEntryData& entry) = 0;
    virtual bool CanHandle(const char* path) const = 0;
    virtual core::string ToAbsolute(const char* path) const = 0;
    virtual bool IsAbsoluteFilePath(const char* path) const = 0;
    virtual void InitializeFileEntry(FileEntryData& entry) = 0;
    virtual void DestroyFileEntry(FileEntryData& entry) = 0;
    virtual const char* Name() const = 0;
    virtual bool Parent(const FileEntryData& entry, core::string& parent);
    virtual const char* Filename(const FileEntryData& entry);
    virtual bool IsDir(FileEntryData& entry) = 0;
    virtual bool IsHidden(FileEntryData& entry);
    virtual bool IsSymLink(FileEntryData& entry);
    virtual bool IsReadOnly(FileEntryData& entry);
    virtual DateTime LastModified(FileEntryData& entry);
    virtual bool IsLocked(FileEntryData& entry);
    virtual bool HasFastHash(FileEntryData& entry, Hash128& hash);
    virtual bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t flags);
    virtual bool CreateAsFile(FileEntryData& entry);
    virtual bool CreateAsDir(FileEntryData& entry) = 0;
    virtual bool Delete(FileEntryData& entry, bool recursive) = 0;
    virtual bool MoveToTrash(FileEntryData& entry);
    virtual bool Target(FileEntryData& entry, FileSystemEntry& target);
    virtual bool Lock(FileEntryData& entry, FileLockMode mode) = 0;
    virtual bool SetReadOnly(FileEntryData& entry, bool readOnly);
    virtual bool Copy(FileEntryData& from, FileEntryData& to);
    virtual bool AtomicMove(FileEntryData& from, FileEntryData& to);
    virtual OrreryGUID GetAssetGUID(FileEntryData& entry);
    virtual bool MakeLocal(FileEntryData& entry, bool flag);
    virtual bool Enumerate(const char* path, FileEntryInfoList& list, bool recursive, void** context,
                           FileEnumerationFlag flags) = 0;
    virtual bool Touch(FileEntryData& entry);
    virtual bool Exists(FileEntryData& entry) = 0;
    virtual bool CreateFileWithContentAtomically(FileEntryData& entry, const void* bytes, uint64_t length);
    virtual bool CanConvertToAbsolutePath(const char* path) const;
};

// An open file object; positions, sizes and counts are bytes.
class IFile
{
public:
    virtual ~IFile() {}
    virtual bool IsOpen() const = 0;
    virtual bool Close() = 0;
    virtual bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool Write(uint64_t position, uint64_t size, const void* source, uint64_t* written) = 0;
    virtual bool Write(uint64_t size, const void* source, uint64_t* written) = 0;
    virtual bool Seek(int64_t offset, FileOrigin origin) = 0;
    virtual uint64_t Position() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    virtual bool Flush() = 0;
};

// The per-entry calls of a handler whose open entries hold an IFile* in
// m_Handle; a closed entry fails or answers 0.
namespace entry_ifile
{
inline IFile* OpenFileOf(const FileEntryData& entry)
{
    return static_cast<IFile*>(entry.m_Handle);
}
bool Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read);
bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* read);
bool Write(FileEntryData& entry, uint64_t position, uint64_t size, const void* source, uint64_t* written);
bool Write(FileEntryData& entry, uint64_t size, const void* source, uint64_t* written);
bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin);
uint64_t Position(FileEntryData& entry);
bool SetLength(FileEntryData& entry, uint64_t length);
} // namespace entry_ifile

// Presents one IFile as the file handler of an entry that has no path handler.
// The adapter frees itself when the entry is closed; an owned file goes with it.
class IFileAdapter : public FileSystemHandler
{
public:
    static FileEntryData CreateFileSystemEntry(MemLabelId label, IFile* file, bool ownsFile);

    IFileAdapter(MemLabelId label, IFile* file, bool ownsFile) : m_File(file), m_Label(label), m_OwnsFile(ownsFile) {}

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

    // An adapter answers no path queries.
    bool CanHandle(const char*) const override { return false; }
    core::string ToAbsolute(const char* path) const override { return core::string(path); }
    bool IsAbsoluteFilePath(const char*) const override { return false; }
    void InitializeFileEntry(FileEntryData&) override {}
    void DestroyFileEntry(FileEntryData&) override {}
    const char* Name() const override { return "IFileAdapter"; }
    bool IsDir(FileEntryData&) override { return false; }
    bool CreateAsDir(FileEntryData&) override { return false; }
    bool Delete(FileEntryData&, bool) override { return false; }
    bool Lock(FileEntryData&, FileLockMode) override { return false; }
    bool Enumerate(const char*, FileEntryInfoList&, bool, void**, FileEnumerationFlag) override { return false; }
    bool Exists(FileEntryData&) override { return false; }

private:
    IFile* m_File;
    MemLabelId m_Label;
    bool m_OwnsFile;
};

// Asks its handlers from the last pushed to the first; it owns none of them.
class HandlerChain : public FileSystemHandler
{
public:
    explicit HandlerChain(MemLabelId label = kMemFile) : m_Handlers(label) {}
    void PushHandler(FileSystemHandler* handler);

    bool Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior) override;
    bool Read(FileEntryData&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(FileEntryData&, uint64_t, void*, uint64_t*) override { return false; }
    bool Write(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileEntryData&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntryData&) override { return true; }
    bool Seek(FileEntryData&, int64_t, FileOrigin) override { return false; }
    uint64_t Position(FileEntryData&) override { return 0; }
    bool SetLength(FileEntryData&, uint64_t) override { return false; }
    uint64_t Size(FileEntryData& entry) override;
    bool CanHandle(const char* path) const override;
    core::string ToAbsolute(const char* path) const override;
    bool IsAbsoluteFilePath(const char* path) const override;
    void InitializeFileEntry(FileEntryData& entry) override;
    void DestroyFileEntry(FileEntryData&) override {}
    const char* Name() const override { return "Chain"; }
    bool Parent(const FileEntryData& entry, core::string& parent) override;
    const char* Filename(const FileEntryData& entry) override;
    bool IsDir(FileEntryData& entry) override;
    bool IsHidden(FileEntryData& entry) override;
    bool IsSymLink(FileEntryData& entry) override;
    DateTime LastModified(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool HasFastHash(FileEntryData& entry, Hash128& hash) override;
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) override;
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDir(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool MoveToTrash(FileEntryData& entry) override { return Delete(entry, true); }
    bool Target(FileEntryData& entry, FileSystemEntry& target) override;
    bool Lock(FileEntryData& entry, FileLockMode mode) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool AtomicMove(FileEntryData& from, FileEntryData& to) override;
    OrreryGUID GetAssetGUID(FileEntryData& entry) override;
    bool MakeLocal(FileEntryData& entry, bool flag) override;
    bool Enumerate(const char* path, FileEntryInfoList& list, bool recursive, void** context,
                   FileEnumerationFlag flags) override;
    bool Touch(FileEntryData&) override { return false; }
    bool Exists(FileEntryData& entry) override;

private:
    FileSystemHandler* FirstExisting(FileEntryData& entry);

    dynamic_array<FileSystemHandler*> m_Handlers;
};
