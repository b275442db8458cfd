#pragma once
// Stand-in for the platform's absolute clock: monotonic ticks since boot and
// the ratio that turns ticks into nanoseconds.
//
//   mach::TimebaseInfo info;
//   if (mach::GetTimebaseInfo(&info) == 0)
//       ns = mach::AbsoluteTime() * info.numer / info.denom;
//
// The clock does not advance while the system is suspended.
#include <cstdint>

namespace mach
{
struct TimebaseInfo
{
    uint32_t numer;
    uint32_t denom;
};

uint64_t AbsoluteTime();
// 0 on success; a null argument fails with a non-zero result.
int GetTimebaseInfo(TimebaseInfo* info);
} // namespace mach
