#include "Runtime/Profiler/TimeHelper.h"

#include "Platform/Mach/MachTime.h"

namespace
{
mach::TimebaseInfo ReadSystemTimebase()
{
    mach::TimebaseInfo info = {0, 0};
    if (mach::GetTimebaseInfo(&info) != 0)
        info.denom = 0;
    return info;
}
} // namespace

uint64_t TimeToNanoseconds(uint64_t ticks, uint32_t numerator, uint32_t denominator)
{
    if (denominator == 0)
        return 0;
    // The product needs more than 64 bits long before the result does.
    unsigned __int128 product = static_cast<unsigned __int128>(ticks) * numerator;
    return static_cast<uint64_t>(product / denominator);
}

uint64_t TimeToNanoseconds(uint64_t ticks)
{
    // A function-local constant, so static initialisers of other files can convert too.
    static const mach::TimebaseInfo s_SystemTimebase = ReadSystemTimebase();
    return TimeToNanoseconds(ticks, s_SystemTimebase.numer, s_SystemTimebase.denom);
}
