/*
 * Answers questions about paths, creates and deletes files and folders, reads whole or partial
 * files and lists folders, all through the running file system. Most helpers turn the path into an
 * absolute entry first and stop when that fails, so the entry calls after it can count on a file
 * system. Folder creation climbs to the missing parents and then works downwards, one directory at
 * a time. The copy buffer is unrelated to files: it is one shared string, built on first use.
 */
#include "Runtime/File/FileUtilities.h"

#include "Runtime/File/File.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstring>

namespace file_utilities_detail
{
// The absolute form of `path`, or false while no file system runs.
bool AbsoluteEntry(const core::string& path, FileSystemEntry& entry)
{
    // On failure the entry stays as the caller made it, so callers test the result before they use
    // the entry.
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return false;
    entry.Set(fileSystem->ToAbsolute(path.c_str()).c_str());
    return true;
}

// Creates one directory; an existing entry counts only when it is a directory.
bool CreateOneDirectory(FileSystemEntry& entry)
{
    if (entry.Exists())
        return entry.IsDir();
    if (entry.CreateAsDir())
        return true;
    // Used without a null check because both callers get here only after AbsoluteEntry has
    // succeeded.
    FileSystem* fileSystem = GetFileSystem();
    printf_console("CreateDirectory '%s' failed: %s (current dir: %s)\n", entry.Path(),
                   fileSystem->LastErrorMessage().c_str(), fileSystem->CurrentDirectory().c_str());
    return false;
}

// `path` without the folder `prefix` and the separators after it; a prefix that
// only matches part of a component ("/cwd" in "/cwdx/a") is not removed.
core::string RelativeTo(const char* path, const core::string& prefix)
{
    const size_t length = prefix.size();
    // Equal leading characters prove that path[length] can be read. With the prefix "/cwd",
    // "/cwd/a" has '/' there and is shortened, while "/cwdx/a" has 'x' and is returned whole. A
    // prefix that ends in a slash, such as "/", needs no separator after it.
    if (length == 0 || strncmp(path, prefix.c_str(), length) != 0 ||
        (path[length] != '/' && path[length] != 0 && prefix[length - 1] != '/'))
        return core::string(path);
    return core::string(SkipPathPrefix(path, prefix.c_str(), length, true));
}

// Built on first use rather than at load, so each access must call EnsureInitialized before it
// dereferences this.
static RuntimeStatic<core::string, true> s_CopyBuffer(kMemString, "", "", kInitializeOnFirstUse);
} // namespace file_utilities_detail

core::string PathToAbsolutePath(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->ToAbsolute(path.c_str()) : core::string();
}

bool IsAbsoluteFilePath(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->IsAbsoluteFilePath(path.c_str());
}

bool IsDirectoryCreated(const core::string& path)
{
    FileSystemEntry entry;
    return file_utilities_detail::AbsoluteEntry(path, entry) && entry.Exists() && entry.IsDir();
}

bool IsFileCreated(const core::string& path)
{
    FileSystemEntry entry;
    // Not the opposite of IsDirectoryCreated: for a path that does not exist both return false.
    return file_utilities_detail::AbsoluteEntry(path, entry) && entry.Exists() && !entry.IsDir();
}

bool IsPathCreated(const core::string& path)
{
    // Rejected before the conversion, so the answer does not depend on what ToAbsolute makes of an
    // empty path.
    if (path.empty())
        return false;
    FileSystemEntry entry;
    return file_utilities_detail::AbsoluteEntry(path, entry) && entry.Exists();
}

bool IsFileOrDirectoryInUse(const core::string& path)
{
    if (GetFileSystem() == nullptr)
        return false;
    // The path goes into the entry as given, without the absolute conversion the neighbouring
    // helpers make.
    FileSystemEntry entry(path.c_str());
    return entry.IsLocked();
}

uint64_t GetFileLength(const core::string& path)
{
    FileSystemEntry entry;
    // A result of 0 can mean an empty file or no running file system. Whatever Size reports is
    // passed on, including the uint64_t(-1) that ReadStringFromFile treats as an error.
    return file_utilities_detail::AbsoluteEntry(path, entry) ? entry.Size() : 0;
}

bool SetFileFlags(const core::string& path, uint32_t mask, uint32_t flags)
{
    FileSystemEntry entry;
    return file_utilities_detail::AbsoluteEntry(path, entry) && entry.SetFlags(mask, flags);
}

bool CreateDirectory(const core::string& path)
{
    FileSystemEntry entry;
    return file_utilities_detail::AbsoluteEntry(path, entry) && file_utilities_detail::CreateOneDirectory(entry);
}

bool CreateDirectoryRecursive(const core::string& path)
{
    if (path.empty())
        return CreateDirectory(path);
    if (IsDirectoryCreated(path))
        return true;
    // The parent is strictly shorter, so the recursion ends; after it the path is
    // created directly instead of recursing on it again, which would never end when
    // the parent could not be made a directory.
    const core::string parent = DeleteLastPathNameComponent(path);
    // For "Cache/levels" with neither folder present, the inner call creates "Cache" and this call
    // then creates "levels" inside it. When the parent fails, nothing is attempted below it.
    if (!parent.empty() && parent.size() < path.size() && !IsDirectoryCreated(parent) &&
        !CreateDirectoryRecursive(parent))
        return false;
    // A lone component is created too: reporting success without a directory would
    // leave the caller writing into a folder that is not there.
    if (IsFileCreated(path))
        return false;
    return CreateDirectory(path);
}

bool CreateAsDirectoryIfNotExists(const core::string& path, bool recursive)
{
    FileSystemEntry entry;
    if (!file_utilities_detail::AbsoluteEntry(path, entry))
        return false;
    // An existing entry settles the answer without any creation: true for a folder, false for a
    // file that occupies the name.
    if (entry.Exists())
        return entry.IsDir();
    return recursive ? CreateDirectoryRecursive(path) : file_utilities_detail::CreateOneDirectory(entry);
}

bool CreateAsFileIfNotExists(const core::string& path)
{
    FileSystemEntry entry;
    if (!file_utilities_detail::AbsoluteEntry(path, entry))
        return false;
    if (entry.Exists())
        return !entry.IsDir();
    return entry.CreateAsFile();
}

bool DeleteFileOrDirectoryIfExists(const core::string& path, bool recursive)
{
    FileSystemEntry entry;
    // A missing path gives false, so the result tells whether something was deleted, not whether
    // the path is now free.
    if (!file_utilities_detail::AbsoluteEntry(path, entry) || !entry.Exists())
        return false;
    return entry.Delete(recursive);
}

bool DeleteFileOrDirectory(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->Delete(fileSystem->ToAbsolute(path.c_str()).c_str(), true);
}

bool ReadStringFromFile(core::string* string, const core::string& path)
{
    if (string == nullptr)
        return false;
    FileSystemEntry entry;
    if (!file_utilities_detail::AbsoluteEntry(path, entry))
        return false;
    // The size is taken before the file is opened, and the string is not touched until the open
    // and both size checks have passed.
    const uint64_t size = entry.Size();
    File file;
    if (size == uint64_t(-1) || !file.OpenFileSystemEntry(entry, File::kReadPermission))
        return false;
    // A size that does not fit in memory cannot be read whole.
    if (size > uint64_t(SIZE_MAX / 2))
    {
        file.Close();
        return false;
    }
    string->resize(size_t(size));
    // An empty file skips the read and succeeds with an empty string.
    const size_t read = size != 0 ? file.Read(0, string->begin(), size_t(size)) : 0;
    file.Close();
    // Fewer bytes than the size promised, for example because the file shrank in between, count as
    // failure, and the partial text is dropped.
    if (read != size)
    {
        string->clear();
        return false;
    }
    return true;
}

bool ReadFromFile(const core::string& path, void* buffer, uint64_t position, size_t count)
{
    if (GetFileSystem() == nullptr)
        return false;
    FileAccessor accessor;
    if (!accessor.Open(path.c_str(), kFilePermissionRead))
        return false;
    uint64_t read = 0;
    const bool ok = accessor.Read(position, count, buffer, &read);
    accessor.Close();
    return ok;
}

bool GetFolderContentsAtPath(const core::string& path, FileEnumerationFlag flags, FileSet& files,
                             FolderContentsMode mode, const core::string& base)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return true;
    FileEntryInfoList list(kMemFile);
    fileSystem->Enumerate(fileSystem->ToAbsolute(path.c_str()).c_str(), list, false, flags);
    const core::string current = fileSystem->CurrentDirectory();
    // Results are added to what the set already holds; being a set, it keeps equal paths once and
    // in sorted order. The base matters only in the relative-to-base mode, where a zero-length
    // base leaves each path whole.
    for (size_t i = 0; i < list.size(); ++i)
    {
        const char* found = list[i].path;
        if (mode == kFolderContentsRelativeToCurrentDirectory)
            files.insert(file_utilities_detail::RelativeTo(found, current));
        else if (mode == kFolderContentsRelativeToBase)
            files.insert(file_utilities_detail::RelativeTo(found, base));
        else
            files.insert(fileSystem->ToAbsolute(found));
    }
    return true;
}

bool GetFolderContentsAtPath(const core::string& path, FileSet& files, FolderContentsMode mode,
                             const core::string& base)
{
    return GetFolderContentsAtPath(path, kEnumSkipNothing, files, mode, base);
}

core::string GetApplicationFolder()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->GetApplicationFolder() : core::string();
}

core::string GetCopyBuffer()
{
    // Needed here too, since a read may come before the first SetCopyBuffer. The caller gets a
    // copy, so later changes to the buffer do not reach it.
    file_utilities_detail::s_CopyBuffer.EnsureInitialized();
    return *file_utilities_detail::s_CopyBuffer;
}

void SetCopyBuffer(const core::string& text)
{
    file_utilities_detail::s_CopyBuffer.EnsureInitialized();
    *file_utilities_detail::s_CopyBuffer = text;
}
