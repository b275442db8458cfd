#include "Platform/Darwin/Sysctl.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace darwin_sysctl_detail
{
// Copies `size` bytes of `value` the way the kernel does: a null buffer asks
// for the size only.
int Answer(const void* value, size_t size, void* oldValue, size_t* oldLength)
{
    if (oldLength == nullptr)
    {
        errno = EINVAL;
        return -1;
    }
    if (oldValue == nullptr)
    {
        *oldLength = size;
        return 0;
    }
    if (*oldLength < size)
    {
        std::memcpy(oldValue, value, *oldLength);
        errno = ENOMEM;
        return -1;
    }
    std::memcpy(oldValue, value, size);
    *oldLength = size;
    return 0;
}

int ProcessorCount(void* oldValue, size_t* oldLength)
{
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online <= 0)
    {
        errno = ENOENT;
        return -1;
    }
    const int32_t count = online > INT32_MAX ? INT32_MAX : int32_t(online);
    return Answer(&count, sizeof(count), oldValue, oldLength);
}

int64_t Microseconds(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The kernel keeps one boot moment and moves it only when the wall clock is
// set. Here it is the wall clock less the time since boot, which wobbles by the
// microseconds between the two readings; it is kept until it differs by more
// than a millisecond, so that readers see a steady value as on the device.
std::atomic<int64_t> s_BootMicroseconds{0};

int BootTime(void* oldValue, size_t* oldLength)
{
    const int64_t wallBefore = Microseconds(CLOCK_REALTIME);
    const int64_t sinceBoot = Microseconds(CLOCK_BOOTTIME);
    const int64_t wallAfter = Microseconds(CLOCK_REALTIME);
    const int64_t measured = wallBefore + (wallAfter - wallBefore) / 2 - sinceBoot;
    // Relaxed: a lone value; racing readers store equally good measurements.
    int64_t boot = s_BootMicroseconds.load(std::memory_order_relaxed);
    if (boot == 0 || measured - boot > 1000 || boot - measured > 1000)
    {
        boot = measured;
        s_BootMicroseconds.store(boot, std::memory_order_relaxed);
    }
    timeval value;
    value.tv_sec = time_t(boot / 1000000);
    value.tv_usec = suseconds_t(boot % 1000000);
    return Answer(&value, sizeof(value), oldValue, oldLength);
}

int Machine(void* oldValue, size_t* oldLength)
{
    const char* model = getenv("ORRERY_DEVICE_MODEL");
    if (model == nullptr || model[0] == '\0')
    {
        errno = ENOENT;
        return -1;
    }
    return Answer(model, std::strlen(model) + 1, oldValue, oldLength);
}
} // namespace darwin_sysctl_detail

namespace darwin
{
int sysctl(const int* name, unsigned nameLength, void* oldValue, size_t* oldLength, const void* newValue,
           size_t newLength)
{
    if (newValue != nullptr || newLength != 0)
    {
        errno = EPERM;
        return -1;
    }
    if (name == nullptr || nameLength != 2)
    {
        errno = name == nullptr ? EINVAL : ENOENT;
        return -1;
    }
    if (name[0] == CTL_HW && name[1] == HW_NCPU)
        return darwin_sysctl_detail::ProcessorCount(oldValue, oldLength);
    if (name[0] == CTL_KERN && name[1] == KERN_BOOTTIME)
        return darwin_sysctl_detail::BootTime(oldValue, oldLength);
    errno = ENOENT;
    return -1;
}

int sysctlbyname(const char* name, void* oldValue, size_t* oldLength, const void* newValue, size_t newLength)
{
    if (name == nullptr)
    {
        errno = EINVAL;
        return -1;
    }
    if (newValue != nullptr || newLength != 0)
    {
        errno = EPERM;
        return -1;
    }
    if (std::strcmp(name, "hw.machine") == 0)
        return darwin_sysctl_detail::Machine(oldValue, oldLength);
    if (std::strcmp(name, "hw.ncpu") == 0)
        return darwin_sysctl_detail::ProcessorCount(oldValue, oldLength);
    if (std::strcmp(name, "kern.boottime") == 0)
        return darwin_sysctl_detail::BootTime(oldValue, oldLength);
    errno = ENOENT;
    return -1;
}
} // namespace darwin
