#pragma once
// The process-wide virtual file system: resolves a path to the handler that
// serves it (mounted handlers first, newest first, then the default handler).
//
//   FileSystem::Start();                          // the player's local disk handler
//   FileSystem::Start(localHandler);              // or one of the caller's (owned from here on)
//   GetFileSystem()->MountHandler(&resHandler);   // "res:" paths now go to it
//   FileAccessor file;
//   if (file.Open("res:levels", kFilePermissionRead)) file.Read(size, buffer, &read);
//   GetFileSystem()->UnmountHandler(&resHandler);
//   GetFileSystem()->MountDataFolderFileSystem("Data", "Data/data.orrery3d");  // archive over the folder
//   FileSystem::Shutdown();
//
// Mounted handlers stay their mounters' property and must outlive every use.
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class ArchiveFileSystem;
class LocalFileSystemHandler;
class MemoryFileSystem;

// One path resolved to its handler.
class FileSystemEntry : public FileEntryData
{
public:
    FileSystemEntry() {}
    explicit FileSystemEntry(const char* path) { Set(path); }

    // A path longer than the entry holds leaves the entry empty (no handler, last
    // error kFileErrorFailed), so no operation acts on a cut path.
    void Set(const char* path);
    const char* Path() const { return m_Path; }

    bool Exists();
    bool IsDir();
    bool FolderExists() { return IsDir() && Exists(); }
    bool CreateAsFile();
    bool CreateAsDir();
    bool Delete(bool recursive);
    bool SetFlags(uint32_t mask, uint32_t flags);
    bool IsLocked();
    uint64_t Size();
    // On success an accessor given here takes over the locked open file.
    bool Lock(FileLockMode mode, class FileAccessor* accessor = nullptr);
};

// One open file.
class FileAccessor
{
public:
    FileAccessor() : m_Opened(false) {}
    virtual ~FileAccessor() { Close(); }
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    bool Open(const char* path, FilePermission permission, FileAutoBehavior behavior = kFileAutoBehaviorNone);
    bool Open(const FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior = kFileAutoBehaviorNone);
    bool Close();

    bool Read(uint64_t size, void* buffer, uint64_t* read);
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* read);
    bool Write(uint64_t size, const void* source, uint64_t* written);
    bool Write(uint64_t position, uint64_t size, const void* source, uint64_t* written);
    bool Seek(int64_t offset, FileOrigin origin);
    uint64_t Position();
    uint64_t Size();

    FileEntryData& GetEntry() { return m_Entry; }

private:
    friend class FileSystemEntry;

    FileEntryData m_Entry;
    bool m_Opened;
};

class FileSystem
{
public:
    // Creates the file system with `localHandler` (owned from here on) as the
    // default and local handler. False, and the handler deleted, when one exists.
    static bool Start(LocalFileSystemHandler* localHandler);
    // The runtime's start: the player's local disk handler (LocalFileSystemiPhone) as default
    // and local handler. False when the file system exists already.
    static bool Start();
    static void Shutdown();

    bool MountHandler(FileSystemHandler* handler);
    bool UnmountHandler(FileSystemHandler* handler);

    // Mounts the archive over the data folder: from then on the default handler is a
    // chain that asks the archive first and the local handler second. False, with
    // nothing printed, when the archive does not exist.
    bool MountDataFolderFileSystem(const core::string& dataFolder, const core::string& archivePath);
    // Null until MountDataFolderFileSystem created it.
    ArchiveFileSystem* GetDataFolderArchiveHandler() const { return m_DataFolderArchiveHandler; }
    // Owned at "mem:/" but not mounted: no path resolves to it.
    MemoryFileSystem* GetMemoryFileSystem() const { return m_MemoryFileSystem; }

    // Never null: a path nothing claims goes to the default handler.
    FileSystemHandler* GetHandlerForPath(const char* path);
    FileSystemHandler* GetDefaultHandler() const { return m_DefaultHandler; }
    LocalFileSystemHandler* GetLocalHandler() const { return m_LocalHandler; }

    core::string ToAbsolute(const char* path);
    bool IsAbsoluteFilePath(const char* path);
    bool Enumerate(const char* path, FileEntryInfoList& list, bool recursive, FileEnumerationFlag flags);
    bool Delete(const char* path, bool recursive);

    core::string GetApplicationFolder() const;
    core::string LastErrorMessage() const;
    bool GetAvailableDiskSpace(const char* path, uint64_t& bytes) const;
    core::string SetCurrentDirectory(const char* path);
    core::string CurrentDirectory() const;

    // Use Start and Shutdown; these are public only for the labelled new and delete.
    explicit FileSystem(LocalFileSystemHandler* localHandler);
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

private:
    FileSystemHandler* m_DefaultHandler;
    LocalFileSystemHandler* m_LocalHandler;
    ArchiveFileSystem* m_DataFolderArchiveHandler;
    HandlerChain* m_HandlerChain;
    MemoryFileSystem* m_MemoryFileSystem;
    dynamic_array<FileSystemHandler*> m_Mounts;
    ReadWriteLock m_MountLock;
};

// Null before FileSystem::Start and after FileSystem::Shutdown.
FileSystem* GetFileSystem();
