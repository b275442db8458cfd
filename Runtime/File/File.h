#pragma once
// A positioned file handle over the virtual file system.
//
//   File file;
//   if (file.Open("Data/level0", File::kReadPermission, File::kRetryOnOpenFail))
//   {
//       char header[20];
//       file.Read(0, header, sizeof(header));   // position is now 20
//       file.Close();
//   }
//
// Not synchronised: one thread uses a File at a time.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstddef>
#include <cstdint>

class File
{
public:
    typedef FilePermission Permission;
    static constexpr Permission kReadPermission = kFilePermissionRead;
    static constexpr Permission kWritePermission = kFilePermissionWrite;
    static constexpr Permission kReadWritePermission = kFilePermissionReadWrite;
    static constexpr Permission kAppendPermission = kFilePermissionAppend;

    // Bit 1 is the file system's own auto behaviour and is passed through; bit 2 is ours.
    enum AutoBehavior
    {
        kNormalBehavior = 0,
        kAutoBehavior = kFileAutoBehaviorAuto,
        kRetryOnOpenFail = 2
    };

    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const core::string& path, Permission permission, uint32_t behavior = kNormalBehavior);
    bool OpenFileSystemEntry(const FileSystemEntry& entry, Permission permission, uint32_t behavior = kNormalBehavior);
    bool Close();

    size_t Read(uint64_t position, void* buffer, size_t count);
    size_t Read(void* buffer, size_t count);
    bool Write(const void* buffer, size_t count);

    uint64_t GetFileLength();
    uint64_t GetPosition() const { return m_Position; }
    bool IsValid() const { return m_Entry != nullptr && m_Accessor != nullptr; }

    static core::string GetCurrentDirectory();
    static void SetCurrentDirectory(const core::string& path);
    static void CleanupClass();

    // Open attempts and the pause between them when kRetryOnOpenFail is set.
    static constexpr int kOpenAttempts = 5;
    static constexpr double kOpenRetryDelaySeconds = 0.2;

private:
    void Release();

    FileSystemEntry* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
};
