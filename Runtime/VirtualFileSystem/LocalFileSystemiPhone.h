#pragma once
// The local disk handler the player creates: the POSIX handler with its folders
// taken from the application shell (bundle, sandbox library and caches).
//
//   OrreryInitApplicationDir(argc, argv);
//   OrreryInitDataRoot(argc, argv);
//   FileSystem::Start(ORRERY_NEW(LocalFileSystemiPhone, kMemFile)());
//   core::string data = GetFileSystem()->GetLocalHandler()->GetApplicationContentsPath();   // <bundle>/Data
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"

class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    core::string GetApplicationPath() const override;
    core::string GetApplicationFolder() const override { return GetApplicationPath(); }
    core::string GetUserAppCacheFolder() const override;
    core::string GetUserAppDataFolder() const override;
    // The backup mark of the sandbox (iphone::SetFileFlags).
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) override;
};
