/*
 * Routes file operations to the handler that serves a path. An entry asks the process-wide
 * FileSystem for a handler when its path is set; its own calls, and those of an accessor opened on
 * it, then go straight to that handler without another lookup. FileSystem keeps the mounted
 * handlers, a default handler for paths no mount claims, and a local handler for queries tied to
 * the disk. A read-write lock guards the mount list and the switch of the default handler. Start
 * must run before a path can be resolved, and Shutdown destroys the handlers FileSystem owns but
 * not the mounted ones.
 */
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemHandler.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemiPhone.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

#include <atomic>
#include <cstring>

namespace vfs_detail
{
// The owning pointer to the one file system: Start stores it, and Shutdown takes it out and
// deletes what it pointed to.
std::atomic<FileSystem*> g_FileSystem{nullptr};
} // namespace vfs_detail

FileSystem* GetFileSystem()
{
    return vfs_detail::g_FileSystem.load(std::memory_order_acquire); // acquire: see the fully built file system
}

// ---------------------------------------------------------------------------
// LocalFileSystemHandler

char LocalFileSystemHandler::s_CurrentDirectory[kFileEntryPathCapacity];

// Returns the directory that was current before the call, so a caller can restore it later. Null
// counts as the empty path. A refused path leaves the directory as it was and returns that same
// value, so the result alone does not reveal the refusal.
core::string LocalFileSystemHandler::SetCurrentDirectory(const char* path)
{
    core::string previous(s_CurrentDirectory);
    if (path == nullptr)
        path = "";
    const size_t length = strlen(path);
    if (length > kFileEntryMaxPathLength)
    {
        ErrorStringMsg("Current directory refused: %zu characters is longer than the %d allowed", length,
                       int(kFileEntryMaxPathLength));
        return previous;
    }
    // The extra byte copies the terminator along with the text.
    memcpy(s_CurrentDirectory, path, length + 1);
    return previous;
}

core::string LocalFileSystemHandler::CurrentDirectory()
{
    return core::string(s_CurrentDirectory);
}

// ---------------------------------------------------------------------------
// FileSystemEntry

void FileSystemEntry::Set(const char* path)
{
    *this = FileSystemEntry();
    // SetPath runs first because everything below works on the stored copy. On failure the entry
    // keeps no handler, which makes the operations below answer false or 0.
    if (!SetPath(path))
    {
        m_LastError = kFileErrorFailed;
        return;
    }
    // Separators are converted before the handler sees the entry, so InitializeFileEntry works on
    // the converted form.
    ConvertSeparatorsToOrrery(m_Path);
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
    {
        ErrorStringMsg("No file system to resolve \"%s\"", m_Path);
        m_LastError = kFileErrorFailed;
        return;
    }
    FileSystemHandler* handler = fileSystem->GetHandlerForPath(path);
    handler->InitializeFileEntry(*this);
}

// This and the forwarders below answer false for an entry without a handler, so false can mean
// "not resolved" as well as "no".
bool FileSystemEntry::Exists()
{
    return m_Handler != nullptr && m_Handler->Exists(*this);
}
bool FileSystemEntry::IsDir()
{
    return m_Handler != nullptr && m_Handler->IsDir(*this);
}
bool FileSystemEntry::CreateAsFile()
{
    return m_Handler != nullptr && m_Handler->CreateAsFile(*this);
}
bool FileSystemEntry::CreateAsDir()
{
    return m_Handler != nullptr && m_Handler->CreateAsDir(*this);
}
bool FileSystemEntry::Delete(bool recursive)
{
    return m_Handler != nullptr && m_Handler->Delete(*this, recursive);
}
bool FileSystemEntry::SetFlags(uint32_t mask, uint32_t flags)
{
    return m_Handler != nullptr && m_Handler->SetFlags(*this, mask, flags);
}
bool FileSystemEntry::IsLocked()
{
    return m_Handler != nullptr && m_Handler->IsLocked(*this);
}
// Goes through the file handler, not the path handler the calls above use. A result of 0 stands
// for an empty file and for an entry without a file handler alike.
uint64_t FileSystemEntry::Size()
{
    return m_FileHandler != nullptr ? m_FileHandler->Size(*this) : 0;
}

// Without an accessor, the handle of a successful lock stays in this entry. With one, whatever the
// accessor had open is closed first, and then the handle moves over to it.
bool FileSystemEntry::Lock(FileLockMode mode, FileAccessor* accessor)
{
    if (m_Handler == nullptr)
        return false;
    const bool locked = m_Handler->Lock(*this, mode);
    if (locked && accessor != nullptr)
    {
        // The accessor becomes the one owner of the open file, and closes it.
        accessor->Close();
        accessor->m_Entry = *this;
        accessor->m_Entry.m_Handle = m_Handle;
        accessor->m_Opened = true;
        // Cleared so that the handle has a single holder; otherwise both this entry and the
        // accessor would refer to a file the accessor closes.
        m_Handle = nullptr;
    }
    return locked;
}

// ---------------------------------------------------------------------------
// FileAccessor

bool FileAccessor::Open(const char* path, FilePermission permission, FileAutoBehavior behavior)
{
    FileSystemEntry entry(path);
    return Open(entry, permission, behavior);
}

bool FileAccessor::Open(const FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior)
{
    // Reopening must not strand the file that is open now.
    if (m_Opened && m_Entry.m_Handle != nullptr)
        Close();
    // The entry is copied, so the caller's entry may go away while the file is open. The copied
    // handle is dropped because this accessor must get its own from the handler's Open.
    m_Entry = entry;
    m_Entry.m_Handle = nullptr;
    // Set before the result of the open is known, so a failed open is also followed by one Close
    // call to the handler.
    m_Opened = true;
    return m_Entry.m_FileHandler != nullptr && m_Entry.m_FileHandler->Open(m_Entry, permission, behavior);
}

// Returns the handler's result the first time and true from then on: after a close that failed, a
// second call reports true without reaching the handler.
bool FileAccessor::Close()
{
    if (!m_Opened)
        return true;
    // Closed once even when the handler reports a failure: a second close would
    // reach a handler that may be gone by then.
    m_Opened = false;
    return m_Entry.m_FileHandler != nullptr && m_Entry.m_FileHandler->Close(m_Entry);
}

// With no handler, this and the transfers below return false without touching the count, so
// callers should not rely on it after a failure.
bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* read)
{
    return m_Entry.m_FileHandler != nullptr && m_Entry.m_FileHandler->Read(m_Entry, size, buffer, read);
}
bool FileAccessor::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    return m_Entry.m_FileHandler != nullptr && m_Entry.m_FileHandler->Read(m_Entry, position, size, buffer, read);
}
bool FileAccessor::Write(uint64_t size, const void* source, uint64_t* written)
{
    return m_Entry.m_FileHandler != nullptr && m_Entry.m_FileHandler->Write(m_Entry, size, source, written);
}
bool FileAccessor::Write(uint64_t position, uint64_t size, const void* source, uint64_t* written)
{
    return m_Entry.m_FileHandler != nullptr && m_Entry.m_FileHandler->Write(m_Entry, position, size, source, written);
}
bool FileAccessor::Seek(int64_t offset, FileOrigin origin)
{
    return m_Entry.m_FileHandler != nullptr && m_Entry.m_FileHandler->Seek(m_Entry, offset, origin);
}
uint64_t FileAccessor::Position()
{
    return m_Entry.m_FileHandler != nullptr ? m_Entry.m_FileHandler->Position(m_Entry) : 0;
}
uint64_t FileAccessor::Size()
{
    return m_Entry.m_FileHandler != nullptr ? m_Entry.m_FileHandler->Size(m_Entry) : 0;
}

// ---------------------------------------------------------------------------
// FileSystem

FileSystem::FileSystem(LocalFileSystemHandler* localHandler)
    : m_DefaultHandler(localHandler), m_LocalHandler(localHandler), m_DataFolderArchiveHandler(nullptr),
      m_HandlerChain(nullptr), m_MemoryFileSystem(ORRERY_NEW(MemoryFileSystem, kMemFile)("mem:/")), m_Mounts(kMemFile)
{
}

// The default handler is not deleted here because it is an alias, either of the local handler or
// of the chain; deleting it too would free one of them twice.
FileSystem::~FileSystem()
{
    ORRERY_DELETE(m_MemoryFileSystem, kMemFile);
    ORRERY_DELETE(m_DataFolderArchiveHandler, kMemFile);
    ORRERY_DELETE(m_HandlerChain, kMemFile);
    ORRERY_DELETE(m_LocalHandler, kMemFile);
}

// The handler and chain are created once, on the first call that finds its archive. Later calls
// mount into the same handler, so their dataFolder has no effect. If mounting fails, the chain
// still remains the default handler.
bool FileSystem::MountDataFolderFileSystem(const core::string& dataFolder, const core::string& archivePath)
{
    FileSystemEntry archive(archivePath.c_str());
    if (archive.m_Handler == nullptr || !archive.m_Handler->Exists(archive))
        return false;
    printf_console("Loading player data from %s\n", archivePath.c_str());
    ArchiveFileSystem* handler;
    {
        // The write lock keeps GetHandlerForPath from reading the default handler while it is
        // being replaced, and keeps two callers from each building a chain.
        AutoWriteLock lock(m_MountLock);
        if (m_DataFolderArchiveHandler == nullptr)
        {
            m_DataFolderArchiveHandler = ORRERY_NEW(ArchiveFileSystem, kMemFile)(kMemFile, dataFolder.c_str());
            m_HandlerChain = ORRERY_NEW(HandlerChain, kMemFile)(kMemFile);
            m_HandlerChain->PushHandler(m_LocalHandler);
            m_HandlerChain->PushHandler(m_DataFolderArchiveHandler);
            m_DefaultHandler = m_HandlerChain;
        }
        handler = m_DataFolderArchiveHandler;
    }
    // Runs after the lock is released, since a path lookup made during the mount would need the
    // same lock.
    if (!handler->MountArchive(archivePath.c_str(), nullptr))
    {
        printf_console("Failed to install Player data archive: %s!\n", archivePath.c_str());
        return false;
    }
    return true;
}

// Takes ownership even when it fails because a file system exists, which is why the handler is
// deleted on that path.
bool FileSystem::Start(LocalFileSystemHandler* localHandler)
{
    if (localHandler == nullptr)
    {
        ErrorString("FileSystem::Start needs a local file system handler");
        return false;
    }
    if (GetFileSystem() != nullptr)
    {
        ErrorString("FileSystem::Start: the file system is already started");
        ORRERY_DELETE(localHandler, kMemFile);
        return false;
    }
    FileSystem* fileSystem = ORRERY_NEW(FileSystem, kMemFile)(localHandler);
    vfs_detail::g_FileSystem.store(fileSystem, std::memory_order_release); // release: publish the built fields
    return true;
}

bool FileSystem::Start()
{
    // Checked here as well as in the overload, so no local handler is constructed just to be
    // deleted again.
    if (GetFileSystem() != nullptr)
    {
        ErrorString("FileSystem::Start: the file system is already started");
        return false;
    }
    return Start(ORRERY_NEW(LocalFileSystemiPhone, kMemFile)());
}

// The pointer is cleared before the delete, so GetFileSystem already returns null while the
// destructors run. A second call finds null and does nothing, and Start may be used again
// afterwards.
void FileSystem::Shutdown()
{
    // acq_rel: take the fields published by Start, and clear the pointer for later readers.
    FileSystem* fileSystem = vfs_detail::g_FileSystem.exchange(nullptr, std::memory_order_acq_rel);
    if (fileSystem != nullptr)
        ORRERY_DELETE(fileSystem, kMemFile);
}

// Refuses null and a handler already in the list. Mounting again therefore does not raise a
// handler's priority, and one UnmountHandler removes it completely.
bool FileSystem::MountHandler(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    AutoWriteLock lock(m_MountLock);
    for (size_t i = 0; i < m_Mounts.size(); ++i)
    {
        if (m_Mounts[i] == handler)
            return false;
    }
    m_Mounts.push_back(handler);
    return true;
}

bool FileSystem::UnmountHandler(FileSystemHandler* handler)
{
    AutoWriteLock lock(m_MountLock);
    for (size_t i = 0; i < m_Mounts.size(); ++i)
    {
        if (m_Mounts[i] == handler)
        {
            m_Mounts.erase(m_Mounts.begin() + i);
            return true;
        }
    }
    return false;
}

FileSystemHandler* FileSystem::GetHandlerForPath(const char* path)
{
    if (path == nullptr)
        path = "";
    AutoReadLock lock(m_MountLock);
    // Counts down so the newest mount wins: with three mounts it tests 2, 1, 0. The comparison
    // comes before the decrement takes effect, so an empty list ends the loop at once despite the
    // unsigned index.
    for (size_t i = m_Mounts.size(); i-- > 0;)
    {
        if (m_Mounts[i]->CanHandle(path))
            return m_Mounts[i];
    }
    // The lock ends on return, so it does not protect the handler while the caller uses it.
    return m_DefaultHandler;
}

// Asks each mount, newest first, whether the path is already absolute in its terms and then
// whether it can convert it. The fallback is the local handler, not the default one, so the
// archive chain is not consulted.
core::string FileSystem::ToAbsolute(const char* path)
{
    if (path == nullptr)
        path = "";
    {
        AutoReadLock lock(m_MountLock);
        for (size_t i = m_Mounts.size(); i-- > 0;)
        {
            if (m_Mounts[i]->IsAbsoluteFilePath(path))
                return core::string(path);
            if (m_Mounts[i]->CanConvertToAbsolutePath(path))
                return m_Mounts[i]->ToAbsolute(path);
        }
    }
    return m_LocalHandler->ToAbsolute(path);
}

bool FileSystem::IsAbsoluteFilePath(const char* path)
{
    if (path == nullptr)
        path = "";
    {
        AutoReadLock lock(m_MountLock);
        for (size_t i = m_Mounts.size(); i-- > 0;)
        {
            if (m_Mounts[i]->IsAbsoluteFilePath(path))
                return true;
        }
    }
    return m_LocalHandler->IsAbsoluteFilePath(path);
}

bool FileSystem::Enumerate(const char* path, FileEntryInfoList& list, bool recursive, FileEnumerationFlag flags)
{
    FileEntryData entry;
    if (!entry.SetPath(path))
        return false;
    FileSystemHandler* handler = GetHandlerForPath(path);
    handler->InitializeFileEntry(entry);
    void* contextValue = nullptr;
    // Passes the entry's copy of the path, as InitializeFileEntry left it, rather than the
    // caller's string. The context starts at null and lasts for this call only.
    return handler->Enumerate(entry.m_Path, list, recursive, &contextValue, flags);
}

bool FileSystem::Delete(const char* path, bool recursive)
{
    FileSystemEntry entry(path);
    return entry.Delete(recursive);
}

core::string FileSystem::GetApplicationFolder() const
{
    return m_LocalHandler->GetApplicationFolder();
}
core::string FileSystem::LastErrorMessage() const
{
    return m_LocalHandler->LastErrorMessage();
}
bool FileSystem::GetAvailableDiskSpace(const char* path, uint64_t& bytes) const
{
    return m_LocalHandler->GetAvailableDiskSpace(path, bytes);
}
// The current directory is static state of LocalFileSystemHandler, so it does not belong to this
// object and outlives a Shutdown.
core::string FileSystem::SetCurrentDirectory(const char* path)
{
    return LocalFileSystemHandler::SetCurrentDirectory(path);
}
core::string FileSystem::CurrentDirectory() const
{
    return LocalFileSystemHandler::CurrentDirectory();
}
