/*
 * Declares a handler that keeps its per-file state on the entries passed in, not in itself, so one
 * instance can serve many open files. Open puts a handle on the entry, the reading, writing and
 * seeking calls use it, and Close takes it off again. Calls that ask about or change a path work
 * without opening it first. The folder queries are virtual so that a platform class can supply its
 * own locations.
 */
#pragma once
// The local disk handler: serves every path on the device's own file system
// through the POSIX file interface.
//
//   FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)());
//   FileAccessor file;
//   if (file.Open("/tmp/save.dat", kFilePermissionReadWrite)) file.Write(size, bytes, &written);
//
// The handler keeps no locks; one entry must not be used by two threads at once.
#include "Runtime/VirtualFileSystem/LocalFileSystemHandler.h"

class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    // The behavior argument is ignored here. A failed open still leaves a handle on the entry that
    // Close has to free.
    bool Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior) override;
    // The overloads with a position seek first and leave the file offset behind the bytes
    // transferred; those without one continue from that offset.
    bool Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* read) override;
    bool Write(FileEntryData& entry, uint64_t position, uint64_t size, const void* source, uint64_t* written) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* source, uint64_t* written) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    uint64_t Position(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override;
    uint64_t Size(FileEntryData& entry) override;
    // Accepts whatever path is asked about, without looking at it.
    bool CanHandle(const char*) const override { return true; }
    core::string ToAbsolute(const char* path) const override;
    bool IsAbsoluteFilePath(const char* path) const override;
    void InitializeFileEntry(FileEntryData& entry) override;
    // Does not close anything: an open entry has to go through Close before it is dropped, or its
    // descriptor stays open.
    void DestroyFileEntry(FileEntryData&) override {}
    const char* Name() const override { return "Local"; }
    bool Parent(const FileEntryData& entry, core::string& parent) override;
    const char* Filename(const FileEntryData& entry) override;
    bool IsDir(FileEntryData& entry) override;
    bool IsHidden(FileEntryData&) override { return false; }
    bool IsSymLink(FileEntryData& entry) override;
    bool IsReadOnly(FileEntryData& entry) override;
    DateTime LastModified(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    // Reports success without changing anything; a platform with file flags overrides it.
    bool SetFlags(FileEntryData&, uint32_t, uint32_t) override { return true; }
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDir(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool Target(FileEntryData& entry, FileSystemEntry& target) override;
    bool Lock(FileEntryData& entry, FileLockMode mode) override;
    bool SetReadOnly(FileEntryData& entry, bool readOnly) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool AtomicMove(FileEntryData& from, FileEntryData& to) override;
    bool MakeLocal(FileEntryData& entry, bool flag) override;
    bool Enumerate(const char* path, FileEntryInfoList& list, bool recursive, void** context,
                   FileEnumerationFlag flags) override;
    bool Touch(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;
    // Holds for any path because ToAbsolute joins relative ones to the current directory.
    bool CanConvertToAbsolutePath(const char*) const override { return true; }

    // Empty unless a subclass overrides it; the next three answers are built on it.
    core::string GetApplicationPath() const override;
    core::string GetApplicationFolder() const override;
    core::string GetApplicationManagedPath() const override;
    core::string GetApplicationContentsPath() const override;
    // This query and the config folder query may create the folder they name.
    core::string GetUserAppCacheFolder() const override;
    core::string GetUserAppDataFolder() const override;
    core::string GetUserConfigFolder() const override;
    bool GetAvailableDiskSpace(const char* path, uint64_t& bytes) const override;

    // HOME, else the user database; empty when neither knows one.
    core::string GetHomeDirectoryPath() const;

private:
    // Filled on first use; written without synchronisation like the current directory.
    mutable core::string m_HomeDirectory;
};
