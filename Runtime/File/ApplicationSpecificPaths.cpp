/*
 * Builds the engine's folder paths from the platform's own; the persistent and cache folders share
 * a helper that creates them when needed.
 */
#include "Runtime/File/ApplicationSpecificPaths.h"

#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace application_specific_paths_detail
{
// An empty path passes straight through, so a folder the platform lacks and one that can't be
// created look the same to callers.
core::string EnsureDirectory(const core::string& path)
{
    if (path.empty() || IsDirectoryCreated(path))
        return path;
    return CreateDirectoryRecursive(path) ? path : core::string();
}
} // namespace application_specific_paths_detail

core::string GetAppDataPath()
{
    return AppendPathName(GetApplicationFolder(), core::string("Data"));
}

core::string GetPersistentDataPathApplicationSpecific()
{
    return application_specific_paths_detail::EnsureDirectory(systeminfo::GetPersistentDataPath());
}

core::string GetTemporaryCachePathApplicationSpecific()
{
    return application_specific_paths_detail::EnsureDirectory(systeminfo::GetTemporaryCachePath());
}

core::string GetDefaultApplicationIdentifierForCache()
{
    return core::string("Shared");
}
