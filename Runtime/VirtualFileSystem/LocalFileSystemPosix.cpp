/*
 * Carries out file and folder operations with POSIX calls, reporting failure through the return
 * value and in part through the entry's m_LastError. Open hangs a small heap-allocated holder with
 * the descriptor on the entry; reading, writing, seeking and locking fetch the descriptor from it,
 * and Close frees it. Status, size, length and deletion go by the entry's path instead and need no
 * open file. Delete and IsLocked walk folders with Enumerate and hand the items back to the file
 * system, so that the handler serving an item does the work. The folder queries at the end build
 * one path from another through virtual calls, so a subclass can replace just the starting point.
 */
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

namespace localfs_posix
{
// The entry's handle while a local file is open.
struct DescriptorHolder
{
    // Is -1 when the open failed; the holder exists even then and still has to be freed by Close.
    int fd;
};

// Gives -1 both for an entry that was never opened and for one whose open failed, so callers need
// a single test.
int DescriptorOf(const FileEntryData& entry)
{
    const DescriptorHolder* holder = static_cast<const DescriptorHolder*>(entry.m_Handle);
    return holder == nullptr ? -1 : holder->fd;
}

// Reads errno, so it has to run directly after the failed call, before another library call can
// overwrite the value.
void KeepPlatformError(FileEntryData& entry)
{
    entry.m_LastError = FileErrorFromErrno(errno);
}

// Repeats the open while a signal interrupts it. The mode 0666 matters only when the flags hold
// O_CREAT, and the process umask is taken off it: with umask 022 a new file gets 0644. On failure
// errno is left as the last attempt set it, which Open relies on to recognise ENOENT.
int OpenRetrying(const char* path, int flags)
{
    int fd;
    do
        fd = ::open(path, flags, 0666);
    while (fd == -1 && errno == EINTR);
    return fd;
}

// With LOCK_NB in the operation a lock held elsewhere fails at once instead of waiting; only
// interruption by a signal is retried.
int FlockRetrying(int fd, int operation)
{
    int result;
    do
        result = ::flock(fd, operation);
    while (result == -1 && errno == EINTR);
    return result;
}

// Describes what a link points to, so it fails for a dangling link.
bool StatFollowing(const char* path, struct stat& status)
{
    return ::stat(path, &status) == 0;
}

// Describes the link itself, so it succeeds for a dangling link as well. This is the only way here
// to tell that an item is a link.
bool StatOwn(const char* path, struct stat& status)
{
    return ::lstat(path, &status) == 0;
}

// An item found while walking a folder goes to whichever handler serves it; without
// a file system (early start-up, tests) this handler serves it itself.
FileEntryData EntryForItem(FileSystemHandler* self, const char* path)
{
    if (GetFileSystem() != nullptr)
        return FileSystemEntry(path);
    // A path that SetPath refuses leaves the entry without a call to InitializeFileEntry, which is
    // why the callers test m_Handler before using the item.
    FileEntryData entry;
    if (entry.SetPath(path))
        self->InitializeFileEntry(entry);
    else
        entry.m_LastError = kFileErrorFailed;
    return entry;
}
} // namespace localfs_posix

// Leaves a holder on the entry whether or not the open succeeded, so a caller must call Close
// after a failure too, as IsLocked and Lock do. Only write permission empties an existing file;
// read-write and append keep its content, and reading never creates one.
bool LocalFileSystemPosix::Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior)
{
    int flags;
    switch (permission)
    {
    case kFilePermissionWrite:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case kFilePermissionReadWrite:
        flags = O_RDWR;
        break;
    case kFilePermissionAppend:
        flags = O_WRONLY | O_CREAT | O_APPEND;
        break;
    default:
        flags = O_RDONLY;
        break;
    }

    int fd = localfs_posix::OpenRetrying(entry.m_Path, flags);
    // Read-write creates a missing file only; any other failure (permissions, a
    // folder) must not be answered by truncating what is there.
    if (fd == -1 && permission == kFilePermissionReadWrite && errno == ENOENT)
        fd = localfs_posix::OpenRetrying(entry.m_Path, O_RDWR | O_CREAT);
    // Saved now because the seek and the Close below can both change errno before the result is
    // recorded.
    const int openError = errno;

    // O_APPEND moves the offset only when something is written. Seeking here makes Position report
    // the end of the file right after opening instead of 0.
    if (fd != -1 && permission == kFilePermissionAppend)
    {
        off_t end;
        do
            end = ::lseek(fd, 0, SEEK_END);
        while (end == -1 && errno == EINTR);
    }

    // Reopening an open entry must not leak the descriptor it holds.
    if (entry.m_Handle != nullptr)
        Close(entry);
    // Follows the Close above, which frees the former holder and may set m_LastError; the
    // assignments below then describe the new open alone.
    localfs_posix::DescriptorHolder* holder = ORRERY_NEW(localfs_posix::DescriptorHolder, kMemFile)();
    holder->fd = fd;
    entry.m_Handle = holder;
    entry.m_Handler = this;
    entry.m_FileHandler = this;
    entry.m_LastError = fd == -1 ? FileErrorFromErrno(openError) : kFileErrorNone;
    return entry.m_LastError == kFileErrorNone;
}

// Succeeds only when at least one byte arrived, so the end of the file gives false with a count of
// 0. A short read is a success: asking for 100 bytes with 30 left returns true and 30. Without a
// descriptor the count is not written at all.
bool LocalFileSystemPosix::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* read)
{
    const int fd = localfs_posix::DescriptorOf(entry);
    if (fd == -1)
        return false;
    ssize_t result;
    do
        result = ::read(fd, buffer, size);
    while (result == -1 && errno == EINTR);
    if (result > 0)
    {
        *read = static_cast<uint64_t>(result);
        return true;
    }
    *read = 0;
    localfs_posix::KeepPlatformError(entry);
    return false;
}

// Seeks and then reads, so the shared file offset ends up behind the bytes read and a following
// sequential Read continues from there.
bool LocalFileSystemPosix::Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    // A position above INT64_MAX would turn negative in the cast to the signed offset, so it is
    // refused before the seek.
    if (position > static_cast<uint64_t>(INT64_MAX) || !Seek(entry, static_cast<int64_t>(position), kFileOriginBegin))
        return false;
    return Read(entry, size, buffer, read);
}

// One call may store less than was asked for and still return true; the caller has to compare the
// count with the size, as Copy does.
bool LocalFileSystemPosix::Write(FileEntryData& entry, uint64_t size, const void* source, uint64_t* written)
{
    const int fd = localfs_posix::DescriptorOf(entry);
    if (fd == -1)
        return false;
    ssize_t result;
    do
        result = ::write(fd, source, size);
    while (result == -1 && errno == EINTR);
    if (result >= 0)
    {
        *written = static_cast<uint64_t>(result);
        return true;
    }
    *written = 0;
    localfs_posix::KeepPlatformError(entry);
    return false;
}

// On an entry opened for appending the position has no effect on where the bytes go, because
// O_APPEND makes the system move to the end of the file before each write.
bool LocalFileSystemPosix::Write(FileEntryData& entry, uint64_t position, uint64_t size, const void* source,
                                 uint64_t* written)
{
    if (position > static_cast<uint64_t>(INT64_MAX) || !Seek(entry, static_cast<int64_t>(position), kFileOriginBegin))
        return false;
    return Write(entry, size, source, written);
}

// Can be called repeatedly: an entry without a holder is already closed and answers true.
bool LocalFileSystemPosix::Close(FileEntryData& entry)
{
    localfs_posix::DescriptorHolder* holder = static_cast<localfs_posix::DescriptorHolder*>(entry.m_Handle);
    if (holder == nullptr)
        return true;
    // The descriptor is copied out first because the holder is freed on the next line.
    const int fd = holder->fd;
    ORRERY_DELETE(holder, kMemFile);
    entry.m_Handle = nullptr;
    // After a failed open there is nothing to close. Returning before m_LastError is reset keeps
    // the reason for that failure readable after the clean-up.
    if (fd == -1)
        return true;
    entry.m_LastError = kFileErrorNone;
    // close is not repeated after EINTR: on Linux the descriptor is already
    // released then, and a second close could hit a descriptor another thread
    // has just been given.
    if (::close(fd) != 0 && errno != EINTR)
        localfs_posix::KeepPlatformError(entry);
    return entry.m_LastError == kFileErrorNone;
}

// Positions past the end are accepted, as lseek allows them; a target before the start fails. An
// origin that is neither current nor end counts as the beginning.
bool LocalFileSystemPosix::Seek(FileEntryData& entry, int64_t offset, FileOrigin origin)
{
    const int fd = localfs_posix::DescriptorOf(entry);
    if (fd == -1)
        return false;
    const int whence = origin == kFileOriginCurrent ? SEEK_CUR : origin == kFileOriginEnd ? SEEK_END : SEEK_SET;
    off_t result;
    do
        result = ::lseek(fd, static_cast<off_t>(offset), whence);
    while (result == -1 && errno == EINTR);
    return result >= 0;
}

// Answers 0 without a descriptor but the largest 64-bit value when the offset cannot be told, as
// for a pipe, so the two cases can be told apart.
uint64_t LocalFileSystemPosix::Position(FileEntryData& entry)
{
    const int fd = localfs_posix::DescriptorOf(entry);
    if (fd == -1)
        return 0;
    off_t result;
    do
        result = ::lseek(fd, 0, SEEK_CUR);
    while (result == -1 && errno == EINTR);
    return result < 0 ? ~uint64_t(0) : static_cast<uint64_t>(result);
}

// Works by path, so the entry need not be open. Growing a file fills the new part with zeros, and
// a missing file is not created.
bool LocalFileSystemPosix::SetLength(FileEntryData& entry, uint64_t length)
{
    if (length > static_cast<uint64_t>(INT64_MAX))
        return false;
    return ::truncate(entry.m_Path, static_cast<off_t>(length)) == 0;
}

// A missing file and an empty one both give 0; use Exists to tell them apart.
uint64_t LocalFileSystemPosix::Size(FileEntryData& entry)
{
    struct stat status;
    return localfs_posix::StatFollowing(entry.m_Path, status) ? static_cast<uint64_t>(status.st_size) : 0;
}

// Only joins text: "..", doubled slashes and links stay as they are, and the path need not exist.
// With the current directory "/data", "a.txt" becomes "/data/a.txt"; with the home folder
// "/home/u", "~/a.txt" becomes "/home/u/a.txt".
core::string LocalFileSystemPosix::ToAbsolute(const char* path) const
{
    if (path == nullptr)
        return core::string();
    if (path[0] == '/')
        return core::string(path);
    if (path[0] == '~')
    {
        core::string result = GetHomeDirectoryPath();
        result.append(path + 1, strlen(path + 1));
        return result;
    }
    return AppendPathName(CurrentDirectory(), core::string(path));
}

bool LocalFileSystemPosix::IsAbsoluteFilePath(const char* path) const
{
    return path != nullptr && path[0] == '/';
}

void LocalFileSystemPosix::InitializeFileEntry(FileEntryData& entry)
{
    entry.m_Handler = this;
    entry.m_FileHandler = this;
}

// Works on a copy of the path, so the entry keeps its own spelling. Backslashes count as
// separators, and trailing ones are dropped first: "/data/saves/" gives "/data", not
// "/data/saves". A path without a separator left, such as "a.txt" or "/", has no parent and
// returns false.
bool LocalFileSystemPosix::Parent(const FileEntryData& entry, core::string& parent)
{
    char path[kFileEntryPathCapacity];
    memcpy(path, entry.m_Path, sizeof(path));
    // Ends the copy at the last place of the buffer, so strlen stops inside it whatever the entry
    // held.
    path[kFileEntryMaxPathLength] = '\0';
    size_t length = strlen(path);
    for (size_t i = 0; i < length; ++i)
        if (path[i] == '\\')
            path[i] = '/';
    while (length > 0 && path[length - 1] == '/')
        --length;
    path[length] = '\0';
    const char* slash = strrchr(path, '/');
    if (slash == nullptr)
        return false;
    parent = core::string(path, static_cast<size_t>(slash - path));
    return true;
}

// The result points into the entry's own path and lasts only as long as that is unchanged. A
// backslash separates only when the path holds no slash: "/data/a.txt" and "data\a.txt" both give
// "a.txt".
const char* LocalFileSystemPosix::Filename(const FileEntryData& entry)
{
    const char* slash = strrchr(entry.m_Path, '/');
    if (slash == nullptr)
        slash = strrchr(entry.m_Path, '\\');
    return slash == nullptr ? entry.m_Path : slash + 1;
}

// Follows links, so a link to a folder counts as a folder; Delete has to ask IsSymLink as well for
// that reason.
bool LocalFileSystemPosix::IsDir(FileEntryData& entry)
{
    struct stat status;
    return localfs_posix::StatFollowing(entry.m_Path, status) && S_ISDIR(status.st_mode);
}

bool LocalFileSystemPosix::IsSymLink(FileEntryData& entry)
{
    struct stat status;
    return localfs_posix::StatOwn(entry.m_Path, status) && S_ISLNK(status.st_mode);
}

// Looks at the owner's write bit alone, not at whether the current user may write.
bool LocalFileSystemPosix::IsReadOnly(FileEntryData& entry)
{
    struct stat status;
    return localfs_posix::StatOwn(entry.m_Path, status) && (status.st_mode & S_IWUSR) == 0;
}

// Stays at the default DateTime when the path has no status.
DateTime LocalFileSystemPosix::LastModified(FileEntryData& entry)
{
    DateTime result;
    struct stat status;
    if (localfs_posix::StatFollowing(entry.m_Path, status))
        UnixTimeToOrreryTime(static_cast<int64_t>(status.st_mtime), result);
    return result;
}

// A folder is locked as soon as one item in it is; subfolders are covered because each item is
// asked through IsLocked again. A regular file is tested by trying to take the lock, and other
// kinds, such as sockets and devices, count as unlocked.
bool LocalFileSystemPosix::IsLocked(FileEntryData& entry)
{
    struct stat status;
    if (!localfs_posix::StatFollowing(entry.m_Path, status))
        return false;
    if (S_ISDIR(status.st_mode))
    {
        FileEntryInfoList items(kMemFile);
        if (!Enumerate(entry.m_Path, items, false, nullptr, kEnumSkipNothing))
            return false;
        for (size_t i = 0; i < items.size(); ++i)
        {
            FileEntryData item = localfs_posix::EntryForItem(this, items[i].path);
            if (item.m_Handler != nullptr && item.m_Handler->IsLocked(item))
                return true;
        }
        return false;
    }
    if (!S_ISREG(status.st_mode))
        return false;

    FileEntryData probe(entry);
    // A file that cannot be opened for reading is reported as locked. Close is still needed to
    // free the holder the failed open left behind.
    if (!Open(probe, kFilePermissionRead, kFileAutoBehaviorNone))
    {
        Close(probe);
        return true;
    }
    const int fd = localfs_posix::DescriptorOf(probe);
    // Asks for the exclusive lock, which a shared lock held elsewhere refuses too. flock ties a
    // lock to the open file, so one taken through another open in this same process is also
    // noticed.
    const bool lockFailed = localfs_posix::FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0;
    localfs_posix::FlockRetrying(fd, LOCK_UN | LOCK_NB);
    Close(probe);
    return lockFailed;
}

// Returns false for a path that already exists and leaves its content alone. The new file is empty
// and closed again; the entry receives no handle.
bool LocalFileSystemPosix::CreateAsFile(FileEntryData& entry)
{
    if (Exists(entry))
        return false;
    // O_EXCL: a file that appears meanwhile is not truncated.
    const int fd = localfs_posix::OpenRetrying(entry.m_Path, O_WRONLY | O_CREAT | O_EXCL);
    if (fd == -1)
    {
        localfs_posix::KeepPlatformError(entry);
        return false;
    }
    return ::close(fd) == 0;
}

// Makes the last folder of the path only; a missing parent makes it fail.
bool LocalFileSystemPosix::CreateAsDir(FileEntryData& entry)
{
    return ::mkdir(entry.m_Path, 0755) == 0;
}

bool LocalFileSystemPosix::Delete(FileEntryData& entry, bool recursive)
{
    if (IsDir(entry))
    {
        const bool isLink = IsSymLink(entry);
        // Only the link is removed; walking into it would delete the content of the folder it
        // points to.
        if (isLink)
            return ::unlink(entry.m_Path) == 0;
        if (recursive)
        {
            FileEntryInfoList items(kMemFile);
            if (Enumerate(entry.m_Path, items, false, nullptr, kEnumSkipNothing))
            {
                for (size_t i = 0; i < items.size(); ++i)
                {
                    FileEntryData item = localfs_posix::EntryForItem(this, items[i].path);
                    if (item.m_Handler != nullptr)
                        item.m_Handler->Delete(item, true);
                }
            }
        }
        // Results of the single deletions are not collected. rmdir refuses a folder that still
        // holds something, so whatever was left behind shows up here as a failure.
        return ::rmdir(entry.m_Path) == 0;
    }
    return ::unlink(entry.m_Path) == 0;
}

// Resolves all links, "." and ".." in the path, not just the last link, and fails when the path
// does not exist.
bool LocalFileSystemPosix::Target(FileEntryData& entry, FileSystemEntry& target)
{
    // realpath writes up to PATH_MAX bytes without being told the buffer's size, so the array must
    // not be smaller than that.
    char resolved[PATH_MAX > 1024 ? PATH_MAX : 1024];
    if (::realpath(entry.m_Path, resolved) == nullptr)
        return false;
    target.Set(resolved);
    return true;
}

// Takes the lock without waiting and keeps it for as long as the entry stays open. Unlocking
// closes the entry as well, so reading or writing afterwards needs a new Open.
bool LocalFileSystemPosix::Lock(FileEntryData& entry, FileLockMode mode)
{
    if (mode == kFileLockUnlock)
    {
        const int fd = localfs_posix::DescriptorOf(entry);
        if (fd == -1)
            return false;
        if (localfs_posix::FlockRetrying(fd, LOCK_UN) != 0)
            return false;
        return Close(entry);
    }

    if (localfs_posix::DescriptorOf(entry) == -1)
    {
        // Read-write opening creates a missing file, so locking a path that does not exist leaves
        // an empty file there.
        if (!Open(entry, kFilePermissionReadWrite, kFileAutoBehaviorNone))
        {
            Close(entry);
            return false;
        }
    }
    // The mode values are the advisory lock operations themselves (1 shared, 2 exclusive).
    if (localfs_posix::FlockRetrying(localfs_posix::DescriptorOf(entry), static_cast<int>(mode) | LOCK_NB) == 0)
        return true;
    // A refused lock closes the entry, including one that was already open when Lock was called.
    Close(entry);
    return false;
}

bool LocalFileSystemPosix::SetReadOnly(FileEntryData& entry, bool readOnly)
{
    struct stat status;
    if (!localfs_posix::StatOwn(entry.m_Path, status))
        return false;
    // Read-only takes the write bit from owner, group and others, while writable gives it back to
    // the owner alone. A mode of 0664 therefore becomes 0444 and then 0644, not 0664 again.
    const mode_t permissions = readOnly ? (status.st_mode & ~mode_t(0222)) : (status.st_mode | S_IWUSR);
    // The mask removes the file-type bits that st_mode carries beside the permissions.
    return ::chmod(entry.m_Path, permissions & 07777) == 0;
}

bool LocalFileSystemPosix::Copy(FileEntryData& from, FileEntryData& to)
{
    // Opening the destination for writing truncates it: were it the source itself,
    // the file would be emptied and the copy still reported as done.
    struct stat fromStatus, toStatus;
    if (localfs_posix::StatFollowing(from.m_Path, fromStatus) && localfs_posix::StatFollowing(to.m_Path, toStatus) &&
        fromStatus.st_dev == toStatus.st_dev && fromStatus.st_ino == toStatus.st_ino)
    {
        ErrorStringMsg("Cannot copy %s onto itself", from.m_Path);
        return false;
    }
    FileAccessor source;
    FileAccessor destination;
    // By path, so either side may belong to any handler.
    if (!source.Open(from.m_Path, kFilePermissionRead) || !destination.Open(to.m_Path, kFilePermissionWrite))
        return false;

    // The size is taken once, before copying, and bounds the loop. A file of 100000 bytes normally
    // takes two rounds, 65536 and then 34464 bytes.
    const uint64_t size = source.Size();
    const uint64_t chunk = size < 65536 ? size : 65536;
    // Opening the destination has already created or emptied it, so an empty source needs no
    // further work or buffer.
    if (size == 0)
        return true;

    void* buffer = ORRERY_MALLOC(kMemTempAlloc, chunk);
    bool ok = true;
    uint64_t copied = 0;
    while (ok && copied < size)
    {
        uint64_t read = 0;
        uint64_t written = 0;
        // A file that shrinks while copied reads short; stopping then keeps the
        // copy from spinning, and reports the copy as failed.
        ok = source.Read(chunk, buffer, &read) && read > 0 && destination.Write(read, buffer, &written) &&
             written == read;
        copied += written;
    }
    ORRERY_FREE(kMemTempAlloc, buffer);
    if (!ok)
        return false;
    // Closing is part of the result because some file systems report a failed write only then.
    return destination.Close();
}

// rename replaces an existing destination file in one step, so others see either the old file or
// the new one. It cannot cross file systems and then fails rather than copying. The outcome is
// recorded on the source entry only.
bool LocalFileSystemPosix::AtomicMove(FileEntryData& from, FileEntryData& to)
{
    const core::string source = ToAbsolute(from.m_Path);
    const core::string destination = ToAbsolute(to.m_Path);
    const int result = ::rename(source.c_str(), destination.c_str());
    from.m_LastError = result == 0 ? kFileErrorNone : FileErrorFromErrno(errno);
    return from.m_LastError == kFileErrorNone;
}

// With the flag set the answer is false without a look at the disk; otherwise it tells whether the
// path exists.
bool LocalFileSystemPosix::MakeLocal(FileEntryData& entry, bool flag)
{
    return flag ? false : Exists(entry);
}

// Appends to the list and does not clear it first. On false the list keeps what was found so far;
// a subfolder that cannot be opened ends the whole walk that way. The order is that of readdir,
// which is not sorted, and the context is only passed down.
bool LocalFileSystemPosix::Enumerate(const char* path, FileEntryInfoList& list, bool recursive, void** context,
                                     FileEnumerationFlag flags)
{
    if (path == nullptr)
        return false;
    DIR* folder = ::opendir(path);
    if (folder == nullptr)
        return false;

    core::string prefix(path);
    if (prefix.empty() || prefix.c_str()[prefix.size() - 1] != '/')
        prefix.append("/", 1);

    bool ok = true;
    while (ok)
    {
        errno = 0;
        const dirent* item = ::readdir(folder);
        if (item == nullptr)
            break;
        const char* name = item->d_name;
        // Listing these two would make a recursive walk or a recursive Delete go round in the same
        // folder or climb out of it.
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;

        core::string itemPath(prefix);
        itemPath.append(name, strlen(name));
        if (itemPath.size() > kFileEntryMaxPathLength)
        {
            // A cut path would name another file; leave the item out instead.
            ErrorStringMsg("Path too long to list: %s", itemPath.c_str());
            continue;
        }

        // An item without status (a dangling link) is listed as a plain file.
        struct stat status;
        const bool hasStatus = localfs_posix::StatFollowing(itemPath.c_str(), status);
        const bool isFolder = hasStatus && S_ISDIR(status.st_mode);
        const bool isHidden = name[0] == '.';
        // A folder left out here is not entered either, so nothing beneath it is listed.
        if (IsSkippedByEnumerationFlags(itemPath.c_str(), isFolder, isHidden, flags))
            continue;

        FileEntryInfo& info = list.emplace_back();
        // The extra byte copies the terminator. The length check above comes first because memcpy
        // has no limit of its own.
        memcpy(info.path, itemPath.c_str(), itemPath.size() + 1);
        info.isDirectory = isFolder;
        // A status that follows links never says link, so the link flag comes
        // from the item's own status.
        struct stat own;
        info.isSymLink = localfs_posix::StatOwn(itemPath.c_str(), own) && S_ISLNK(own.st_mode);
        info.isHidden = isHidden;
        info.lastModified = DateTime();
        if (hasStatus)
            UnixTimeToOrreryTime(static_cast<int64_t>(status.st_mtime), info.lastModified);

        // Links to folders are listed but not entered, so a link back to a parent cannot make the
        // walk endless. The nested call appends to the same list, which may move its elements;
        // info must not be used after it.
        if (isFolder && recursive && !info.isSymLink)
            ok = Enumerate(itemPath.c_str(), list, true, context, flags);
    }
    ::closedir(folder);
    return ok;
}

// Sets both the access and the modification time to now. A missing file is not created.
bool LocalFileSystemPosix::Touch(FileEntryData& entry)
{
    return ::utimes(entry.m_Path, nullptr) == 0;
}

// Follows links, so a dangling link counts as missing.
bool LocalFileSystemPosix::Exists(FileEntryData& entry)
{
    return ::access(entry.m_Path, F_OK) == 0;
}

// Empty at this level. The folder, contents and managed paths below are derived from it through
// virtual calls, so overriding this one moves them as well.
core::string LocalFileSystemPosix::GetApplicationPath() const
{
    return core::string();
}

core::string LocalFileSystemPosix::GetApplicationFolder() const
{
    return DeleteLastPathNameComponent(GetApplicationPath());
}

core::string LocalFileSystemPosix::GetApplicationManagedPath() const
{
    return AppendPathName(GetApplicationContentsPath(), core::string("Managed"));
}

core::string LocalFileSystemPosix::GetApplicationContentsPath() const
{
    return AppendPathName(GetApplicationFolder(), core::string("Data"));
}

// Creates the folder on first use, one level deep. The path is returned whether or not that
// worked, so callers still have to handle a failing write.
core::string LocalFileSystemPosix::GetUserAppCacheFolder() const
{
    const core::string dataFolder = GetUserAppDataFolder();
    if (dataFolder.empty())
        return core::string();
    const core::string caches = AppendPathName(dataFolder, core::string("Caches"));
    struct stat status;
    if (!localfs_posix::StatFollowing(caches.c_str(), status))
        ::mkdir(caches.c_str(), 0755);
    return caches;
}

core::string LocalFileSystemPosix::GetUserAppDataFolder() const
{
    return GetUserConfigFolder();
}

// Besides answering, it creates the folder when it is missing, readable by the user only. HOME is
// read on each call, without the fallback to the user database that GetHomeDirectoryPath has.
core::string LocalFileSystemPosix::GetUserConfigFolder() const
{
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return core::string();
    const core::string folder = AppendPathName(core::string(home), core::string(".config/orrery3d"));
    struct stat status;
    if (!localfs_posix::StatFollowing(folder.c_str(), status) || !S_ISDIR(status.st_mode))
    {
        printf_console("Creating user config folder: %s\n", folder.c_str());
        // ".config" itself may be missing on a fresh account; without it the
        // folder could not be made at all.
        const core::string parent = AppendPathName(core::string(home), core::string(".config"));
        ::mkdir(parent.c_str(), 0700);
        // EEXIST is no error: another process may have made the folder since the check above.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            ErrorStringMsg("Could not create user config folder %s (errno=%d)", folder.c_str(), errno);
    }
    return folder;
}

bool LocalFileSystemPosix::GetAvailableDiskSpace(const char* path, uint64_t& bytes) const
{
    struct statvfs info;
    if (path == nullptr || ::statvfs(path, &info) != 0)
    {
        printf_console("statvfs failed with errno=%d; path was %s\n", errno, path == nullptr ? "(null)" : path);
        return false;
    }
    // f_bavail counts the blocks open to ordinary users, without the reserve kept for root. Both
    // factors are widened first, because 2000000 blocks of 4096 bytes give 8192000000, more than
    // 32 bits hold.
    bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
    return true;
}

// The first folder found is kept, so a later change of HOME goes unnoticed. An empty result is not
// kept and is looked up again next time.
core::string LocalFileSystemPosix::GetHomeDirectoryPath() const
{
    if (m_HomeDirectory.empty())
    {
        const char* home = getenv("HOME");
        if (home == nullptr || home[0] == '\0')
        {
            const passwd* user = ::getpwuid(::getuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        // Copies the text at once, because getenv and getpwuid return storage that later calls may
        // overwrite.
        if (home != nullptr && home[0] != '\0')
            m_HomeDirectory = core::string(home);
    }
    return m_HomeDirectory;
}
