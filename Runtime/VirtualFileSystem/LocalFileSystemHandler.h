#pragma once
// The local disk handler's platform-neutral base: the folder queries and the
// process-wide current directory that the file system forwards to it.
//
//   class LocalFileSystemPosix : public LocalFileSystemHandler { ... };
//   FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)());
//   core::string previous = GetFileSystem()->SetCurrentDirectory("/data");
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class LocalFileSystemHandler : public FileSystemHandler
{
public:
    virtual core::string GetApplicationPath() const = 0;
    virtual core::string GetApplicationFolder() const = 0;
    virtual core::string GetApplicationManagedPath() const = 0;
    virtual core::string GetApplicationContentsPath() const = 0;
    virtual core::string GetExecutablePath() const { return GetApplicationPath(); }
    virtual core::string GetUserAppCacheFolder() const = 0;
    virtual core::string GetUserAppDataFolder() const = 0;
    virtual core::string GetUserConfigFolder() const = 0;
    virtual core::string LastErrorMessage() const { return core::string(); }
    virtual int LastError() const { return 0; }
    virtual bool GetAvailableDiskSpace(const char* path, uint64_t& bytes) const = 0;

    // Returns the previous current directory. A path longer than the buffer is
    // refused (logged, the directory kept), so relative paths never resolve
    // against a cut folder name.
    static core::string SetCurrentDirectory(const char* path);
    static core::string CurrentDirectory();

private:
    // Written without synchronisation: the start-up sets it before other threads
    // use relative paths.
    static char s_CurrentDirectory[kFileEntryPathCapacity];
};
