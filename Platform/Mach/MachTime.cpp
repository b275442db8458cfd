#include "Platform/Mach/MachTime.h"

#include <ctime>

namespace mach
{
// Ticks are nanoseconds here; the ratio is still reported so callers convert
// exactly as they must on devices whose ticks are coarser.
uint64_t AbsoluteTime()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

int GetTimebaseInfo(TimebaseInfo* info)
{
    if (info == nullptr)
        return 1;
    info->numer = 1;
    info->denom = 1;
    return 0;
}
} // namespace mach
