/*
 * Answers the application, cache and data folder queries with the paths the application shell
 * reports and passes file flags on to the platform code, leaving the remaining file work to the
 * POSIX base class.
 */
#include "Runtime/VirtualFileSystem/LocalFileSystemiPhone.h"

#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "PlatformDependent/iPhonePlayer/System/FileFlags.h"

namespace local_file_system_iphone_detail
{
// The shell answers null when it knows no folder; callers get an empty text then.
core::string TextOrEmpty(const char* text)
{
    return text == nullptr ? core::string() : core::string(text);
}
} // namespace local_file_system_iphone_detail

// The base class builds the contents path and, from that, the managed path on this answer.
core::string LocalFileSystemiPhone::GetApplicationPath() const
{
    return local_file_system_iphone_detail::TextOrEmpty(OrreryApplicationDir());
}

core::string LocalFileSystemiPhone::GetUserAppCacheFolder() const
{
    return local_file_system_iphone_detail::TextOrEmpty(OrreryCachesDir());
}

core::string LocalFileSystemiPhone::GetUserAppDataFolder() const
{
    return local_file_system_iphone_detail::TextOrEmpty(OrreryLibraryDir());
}

bool LocalFileSystemiPhone::SetFlags(FileEntryData& entry, uint32_t mask, uint32_t flags)
{
    return iphone::SetFileFlags(entry.m_Path, mask, flags);
}
