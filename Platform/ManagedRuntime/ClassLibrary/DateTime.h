#pragma once
// Dates and times of the class library (System.DateTime): a count of
// 100-nanosecond ticks since 0001-01-01 00:00, in the proleptic Gregorian
// calendar, from 0001-01-01 to 9999-12-31 23:59:59.9999999.
//
//   corvid::DateTime start = corvid::NewDateTime(2001, 1, 1, 0, 0, 0);   // ticks 631139040000000000
//   corvid::DateTime now = corvid::DateTimeUtcNow();
//   int64_t elapsed = now.ticks - start.ticks;
//   corvid::DateTimeParts parts = corvid::DateTimePartsOf(now);          // year, month, day ...
//   corvid::String* stamp = corvid::FormatDateTime(now, corvid::NewString("yyyy-MM-dd HH:mm:ss"));
//
// Out-of-range parts or results raise ArgumentOutOfRangeException. The value
// holds no kind: Now is the local wall-clock time, UtcNow the universal one.
// Any thread.
#include "corvid/ClassLibrary.h"

#include <cstdint>
#include <string>

namespace corvid
{
constexpr int64_t kTicksPerMillisecond = 10000;
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerDay = 864000000000;
// 1970-01-01 00:00.
constexpr int64_t kUnixEpochTicks = 621355968000000000;
// 9999-12-31 23:59:59.9999999.
constexpr int64_t kMaxDateTimeTicks = 3155378975999999999;

struct DateTimeParts
{
    int32_t year = 1;
    int32_t month = 1;
    int32_t day = 1;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;
    int32_t dayOfWeek = 1; // 0 Sunday ... 6 Saturday
    int32_t dayOfYear = 1;
};

DateTime NewDateTime(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0, int32_t second = 0,
                     int32_t millisecond = 0);
DateTime NewDateTimeFromTicks(int64_t ticks);
DateTime DateTimeNow();
DateTime DateTimeUtcNow();
DateTimeParts DateTimePartsOf(DateTime value);
DateTime AddTicks(DateTime value, int64_t ticks);
DateTime AddSeconds(DateTime value, double seconds);
DateTime AddDays(DateTime value, double days);
bool IsLeapYear(int32_t year);
int32_t DaysInMonth(int32_t year, int32_t month);

// Custom patterns: yyyy yy MM M dd d HH H hh h mm m ss s fff ff f tt, ":" "/" "-"
// and quoted literals; "" or null is "MM/dd/yyyy HH:mm:ss" (invariant "G").
String* FormatDateTime(DateTime value, const String* format);
std::string FormatDateTimeText(DateTime value, const char* format);
} // namespace corvid
