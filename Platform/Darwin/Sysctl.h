#pragma once
// Stand-in for the kernel's sysctl queries that the player makes on the device.
//
//   size_t size = 0;
//   if (darwin::sysctlbyname("hw.machine", nullptr, &size, nullptr, 0) == 0) { ... }  // size with the zero
//   int name[2] = {darwin::CTL_HW, darwin::HW_NCPU};
//   int count = 0; size_t length = sizeof(count);
//   darwin::sysctl(name, 2, &count, &length, nullptr, 0);
//
// Answered here: "hw.machine" (the environment variable ORRERY_DEVICE_MODEL;
// there is no phone, so the name is unknown without it), "hw.ncpu" and
// {CTL_HW, HW_NCPU} (processors online), {CTL_KERN, KERN_BOOTTIME} (the boot
// moment on the wall clock, a 16-byte timeval). Values are read only; any
// thread. Results as on the device: 0, or -1 with errno ENOENT (unknown name or
// no value), ENOMEM (buffer too small; as much as fits is copied), EINVAL (bad
// arguments) or EPERM (a new value was given).
#include <cstddef>
#include <sys/time.h>

namespace darwin
{
enum
{
    CTL_KERN = 1,
    CTL_HW = 6,
    HW_NCPU = 3,
    KERN_BOOTTIME = 21
};

int sysctl(const int* name, unsigned nameLength, void* oldValue, size_t* oldLength, const void* newValue,
           size_t newLength);
int sysctlbyname(const char* name, void* oldValue, size_t* oldLength, const void* newValue, size_t newLength);
} // namespace darwin
