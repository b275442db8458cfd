#pragma once
// The exclude-from-backup mark on files the engine writes into the sandbox, and
// the local file system's file-flag hook built on it.
//
//   OrreryUpdateNoBackupFlag("/sandbox/Library/tex.bin", true);   // never backed up
//   iphone::SetFileFlags(path, 10, 10);                            // the same through the flag bits
//
// The mark is the extended attribute "com.apple.MobileBackup" holding the one
// byte 1. Linux keeps unprivileged attributes in the "user." namespace, so the
// name written here is "user.com.apple.MobileBackup".
#include <cstdint>

// The attribute's name on this system.
extern const char* const kOrreryNoBackupAttributeName;

// Sets (set true) or removes the mark; true when the system call succeeded.
bool OrreryUpdateNoBackupFlag(const char* path, bool set);

namespace iphone
{
// File flag bits that stand for the backup mark.
enum
{
    kFileFlagNoBackupLegacy = 1,
    kFileFlagNoBackup = 8
};

// Changes the mark only when `mask` holds 8, or holds 1 while `flags` hold 1 or 8:
// then it is set when `flags` hold 1 or 8 and removed otherwise, and the result is
// the system call's. Every other combination leaves the file alone and returns true.
bool SetFileFlags(const char* path, uint32_t mask, uint32_t flags);
} // namespace iphone
