#pragma once
// Time stamps as 100-nanosecond ticks since 0001-01-01 00:00.
//
//   DateTime stamp;                              // 0 ticks
//   UnixTimeToOrreryTime(fileTimeSeconds, stamp);
//   if (stamp < other) ...
#include <cstdint>

struct DateTime
{
    static constexpr int64_t kTicksPerSecond = 10000000;
    // Ticks from 0001-01-01 to 1970-01-01.
    static constexpr int64_t kUnixEpochTicks = 621355968000000000;

    int64_t ticks = 0;

    constexpr DateTime() = default;
    constexpr explicit DateTime(int64_t inTicks) : ticks(inTicks) {}

    constexpr bool operator==(const DateTime& other) const { return ticks == other.ticks; }
    constexpr bool operator!=(const DateTime& other) const { return ticks != other.ticks; }
    constexpr bool operator<(const DateTime& other) const { return ticks < other.ticks; }
};

// ticks = seconds * 10,000,000 + 621,355,968,000,000,000. Times beyond the 64-bit
// range (some 29,000 years away) saturate instead of wrapping.
inline void UnixTimeToOrreryTime(int64_t secondsSince1970, DateTime& out)
{
    int64_t ticks;
    if (__builtin_mul_overflow(secondsSince1970, DateTime::kTicksPerSecond, &ticks) ||
        __builtin_add_overflow(ticks, DateTime::kUnixEpochTicks, &ticks))
        ticks = secondsSince1970 < 0 ? INT64_MIN : INT64_MAX;
    out.ticks = ticks;
}
