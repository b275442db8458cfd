#include "PlatformDependent/iPhonePlayer/SystemInfo.h"

#include <atomic>
#include <unistd.h>

namespace systeminfo
{
namespace
{
std::atomic<int> s_ProcessorCountOverride{0};
}

int GetProcessorCount()
{
    // Relaxed: the override is a lone value, it orders nothing else.
    int forced = s_ProcessorCountOverride.load(std::memory_order_relaxed);
    if (forced > 0)
        return forced;
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

void SetProcessorCountOverride(int count)
{
    // Relaxed: see GetProcessorCount.
    s_ProcessorCountOverride.store(count > 0 ? count : 0, std::memory_order_relaxed);
}
} // namespace systeminfo
