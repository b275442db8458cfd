#pragma once
// File helpers over the virtual file system. Paths are made absolute with
// FileSystem::ToAbsolute first unless a function says otherwise; every helper
// fails (false or an empty result) while no file system is running.
//
//   if (!IsDirectoryCreated("Cache"))
//       CreateDirectoryRecursive("Cache/levels");
//   core::string text;
//   if (ReadStringFromFile(&text, "Cache/levels/index.txt")) Parse(text);
//
//   SetCopyBuffer("copied");   // the immediate-mode GUI's clipboard
#include "Runtime/Core/Containers/String.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <cstddef>
#include <cstdint>
#include <set>

typedef std::set<core::string> FileSet;

enum FolderContentsMode
{
    kFolderContentsRelativeToCurrentDirectory = 0,
    kFolderContentsRelativeToBase = 1,
    kFolderContentsAbsolute = 2
};

core::string PathToAbsolutePath(const core::string& path);
bool IsAbsoluteFilePath(const core::string& path);
bool IsDirectoryCreated(const core::string& path);
bool IsFileCreated(const core::string& path);
bool IsPathCreated(const core::string& path);
bool IsFileOrDirectoryInUse(const core::string& path);
uint64_t GetFileLength(const core::string& path);
bool SetFileFlags(const core::string& path, uint32_t mask, uint32_t flags);

bool CreateDirectory(const core::string& path);
bool CreateDirectoryRecursive(const core::string& path);
bool CreateAsDirectoryIfNotExists(const core::string& path, bool recursive);
bool CreateAsFileIfNotExists(const core::string& path);
bool DeleteFileOrDirectoryIfExists(const core::string& path, bool recursive);
bool DeleteFileOrDirectory(const core::string& path);

// False, and `string` unchanged, when the file cannot be opened; cleared on a short read.
bool ReadStringFromFile(core::string* string, const core::string& path);
// The path is used as given (no absolute conversion).
bool ReadFromFile(const core::string& path, void* buffer, uint64_t position, size_t count);

bool GetFolderContentsAtPath(const core::string& path, FileEnumerationFlag flags, FileSet& files,
                             FolderContentsMode mode = kFolderContentsRelativeToCurrentDirectory,
                             const core::string& base = core::string());
bool GetFolderContentsAtPath(const core::string& path, FileSet& files,
                             FolderContentsMode mode = kFolderContentsRelativeToCurrentDirectory,
                             const core::string& base = core::string());

core::string GetApplicationFolder();

core::string GetCopyBuffer();
void SetCopyBuffer(const core::string& text);
