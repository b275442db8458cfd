/*
 * Turns the engine's file-flag bits into an extended attribute whose presence marks the file.
 * SetFileFlags decides whether the bits ask for a change, and OrreryUpdateNoBackupFlag carries it
 * out.
 */
#include "PlatformDependent/iPhonePlayer/System/FileFlags.h"

#include <sys/xattr.h>

const char* const kOrreryNoBackupAttributeName = "user.com.apple.MobileBackup";

bool OrreryUpdateNoBackupFlag(const char* path, bool set)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    if (set)
    {
        const unsigned char value = 1;
        return setxattr(path, kOrreryNoBackupAttributeName, &value, sizeof(value), 0) == 0;
    }
    // Removing an attribute the file does not have fails, so clearing an unmarked file returns
    // false.
    return removexattr(path, kOrreryNoBackupAttributeName) == 0;
}

namespace iphone
{
bool SetFileFlags(const char* path, uint32_t mask, uint32_t flags)
{
    const uint32_t backupBits = kFileFlagNoBackupLegacy | kFileFlagNoBackup;
    const bool wantsMark = (flags & backupBits) != 0;
    // Bit 1 can only set the mark: mask 1 with flags 0 changes nothing, while mask 8 with flags 0
    // removes it.
    const bool changes = (mask & kFileFlagNoBackup) != 0 || ((mask & kFileFlagNoBackupLegacy) != 0 && wantsMark);
    if (!changes)
        return true;
    return OrreryUpdateNoBackupFlag(path, wantsMark);
}
} // namespace iphone
