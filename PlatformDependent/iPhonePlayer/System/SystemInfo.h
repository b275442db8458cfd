#pragma once
// Facts about the device, the operating system and this player build.
//
//   int workers = systeminfo::GetProcessorCount() - 1;
//   core::string os = systeminfo::GetOperatingSystem();        // "Linux 6.1.0-13-amd64"
//   unsigned version = systeminfo::GetOperatingSystemNumeric(); // 60100
//   int memoryMB = systeminfo::GetPhysicalMemoryMB();
//   const char* culture = systeminfo::GetSystemLanguageCulture(systeminfo::GetSystemLanguage());
//
// The device's own answers (processor count, model, names, system name and
// version, language, vibration) come from the shell's callback table
// (System/OrreryShellCallbacks.h) when the shell fills the entry; otherwise, and for the
// rest, from uname, sysconf and /proc. Without a shell the device model, which
// only an iPhone has, comes from the boot setting "device-model" (for example
// "-device-model iPhone10,3" on the command line) and is absent without it.
// Tests replace the sources and make the processor count deterministic:
//
//   systeminfo::Sources fake = systeminfo::GetDefaultSources();
//   fake.SystemVersion = [] { return "10.3.1"; };
//   systeminfo::SetSourcesForTesting(&fake);      // caches cleared
//   systeminfo::SetSourcesForTesting(nullptr);    // the real sources again
//   systeminfo::SetProcessorCountOverride(1);     // every later query returns 1
//   systeminfo::SetProcessorCountOverride(0);     // back to the real count
//
// Cached answers are computed on first use without a lock; two threads that
// compute one at once store the same value.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

namespace systeminfo
{
enum
{
    kRuntimePlatformIPhonePlayer = 8,
    kSystemLanguageUnknown = 42
};

// Where the device-dependent answers come from. Texts live for the process;
// null means the source has no answer.
struct Sources
{
    const char* (*SystemName)();
    const char* (*SystemVersion)();
    const char* (*ProcessorArchitecture)();
    const char* (*PreferredLanguage)(); // e.g. "zh-Hans-CN", "pt-BR"
    const char* (*DeviceModel)();       // e.g. "iPhone10,3"
    // Physical memory in bytes; false when the kernel does not say.
    bool (*PhysicalMemoryBytes)(uint64_t* bytes);
    // The fallback: memory the virtual-memory statistics account for, in bytes.
    bool (*VirtualMemoryBytes)(uint64_t* bytes);
};

const Sources& GetDefaultSources();
// The sources in use (the defaults unless a test replaced them).
const Sources& GetSources();
// Null restores the defaults. Clears every cached answer. Tests only.
void SetSourcesForTesting(const Sources* sources);

// The number of processors online, at least 1: the override, else the
// shell's count when it knows one, else the system's.
int GetProcessorCount();
// A count above 0 replaces the real one; 0 or less removes the override.
void SetProcessorCountOverride(int count);

// Fixed answers of this player build.
int GetRuntimePlatform();               // 8
const char* GetRuntimePlatformString(); // "iPhonePlayer"
int GetOperatingSystemFamily();         // 0
bool SupportsAccelerometer();
bool SupportsLocationService();
bool SupportsAudio();
int GetProcessorFrequencyMHz(); // 0: not known on this platform
// Lower-case culture code of a system-language number; "" for 42 and anything
// outside 0..41.
const char* GetSystemLanguageCulture(int language);

// Texts of the device, the shell's when it fills the entry, else this
// machine's; they live for the process, null when unknown. Neither the device
// name nor the unique identifier is known without the shell.
const char* GetDeviceModel();
const char* GetDeviceUniqueIdentifier();
const char* GetDeviceName();
const char* GetDeviceSystemName();
const char* GetDeviceSystemVersion();

// "<system name> <system version>".
core::string GetOperatingSystem();
// major * 10000 + minor * 100 + patch of the system version; missing parts are
// 0, and so is a version without digits.
unsigned GetOperatingSystemNumeric();
// "UNKNOWN" when the system names no architecture.
core::string GetProcessorType();
// Physical memory in MiB, the virtual-memory statistics when the kernel gives no
// size, 0 when neither answers (then computed again on the next call).
int GetPhysicalMemoryMB();
// The physical memory in MiB raised to a power of two, divided by 4.
int GetVideoMemoryMBApple(const char* rendererName);
// Whether a loaded image's path contains "ARKit".
bool IsARKitLoaded();
// iphone::GetSystemLanguage and iphone::SupportsVibration (DeviceQueries.h).
int GetSystemLanguage();
bool SupportsVibration();
} // namespace systeminfo
