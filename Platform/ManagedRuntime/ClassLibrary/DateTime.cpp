/*
 * Does calendar arithmetic on a date stored as one count of ticks since 0001-01-01. Constructors
 * turn year, month and day into a day count and then into ticks, and DateTimePartsOf reverses this
 * for formatting. The current time comes from the system's Unix clock, shifted to that starting
 * point. Results outside 0 to kMaxDateTimeTicks raise ArgumentOutOfRangeException, so creation and
 * arithmetic share one valid range.
 */
#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"

#include <cmath>
#include <ctime>
#include <sys/time.h>

namespace corvid
{
namespace
{
// Days before each month, for common years in row 0 and leap years in row 1. The thirteenth entry
// is the whole year, so a month's length is the difference of two neighbours even for December.
const int32_t kDaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// Whole days from 0001-01-01 to 1 January of the year, counting leap days of the finished years
// only. Year 1 gives 0, and year 5 gives 4 * 365 + 1 = 1461.
int64_t DaysBeforeYear(int64_t year)
{
    const int64_t y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

[[noreturn]] void RaiseRange(const char* what)
{
    RaiseException("System", "ArgumentOutOfRangeException", "%s", what);
}

DateTime Checked(int64_t ticks)
{
    if (ticks < 0 || ticks > kMaxDateTimeTicks)
        RaiseRange("The added or subtracted value results in an un-representable DateTime.");
    DateTime value;
    value.ticks = ticks;
    return value;
}

// The offset is in seconds and is 0 for UTC. A microsecond is 10 ticks, hence the last factor.
DateTime FromTimeval(const timeval& now, long offsetSeconds)
{
    return Checked(kUnixEpochTicks + (int64_t(now.tv_sec) + offsetSeconds) * kTicksPerSecond +
                   int64_t(now.tv_usec) * 10);
}

std::string Padded(int64_t value, size_t width)
{
    std::string text = std::to_string(value);
    while (text.size() < width)
        text.insert(text.begin(), '0');
    return text;
}
} // namespace

bool IsLeapYear(int32_t year)
{
    // DaysInMonth and NewDateTime reach the table through this function, so a year outside 1 to
    // 9999 raises here as well.
    if (year < 1 || year > 9999)
        RaiseRange("Year must be between 1 and 9999.");
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32_t DaysInMonth(int32_t year, int32_t month)
{
    if (month < 1 || month > 12)
        RaiseRange("Month must be between one and twelve.");
    // February of a leap year is entry 2 minus entry 1, 60 - 31 = 29.
    const int32_t* days = kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0];
    return days[month] - days[month - 1];
}

DateTime NewDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     int32_t millisecond)
{
    // The order matters: year and month are tested before DaysInMonth runs, since it would
    // otherwise raise its own message instead of this one.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        RaiseRange("Year, Month, and Day parameters describe an un-representable DateTime.");
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        RaiseRange("Hour, Minute, and Second parameters describe an un-representable DateTime.");
    if (millisecond < 0 || millisecond > 999)
        RaiseRange("Millisecond must be between 0 and 999.");
    // Days are counted from 0, so the day of the month loses 1. For 2024-03-01 this is 738885 + 60
    // + 1 - 1 = 738945.
    const int64_t days = DaysBeforeYear(year) + kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0][month - 1] + day - 1;
    const int64_t seconds = int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
    return Checked(days * kTicksPerDay + seconds * kTicksPerSecond + int64_t(millisecond) * kTicksPerMillisecond);
}

DateTime NewDateTimeFromTicks(int64_t ticks)
{
    if (ticks < 0 || ticks > kMaxDateTimeTicks)
        RaiseRange("Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.");
    DateTime value;
    value.ticks = ticks;
    return value;
}

DateTime DateTimeUtcNow()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return FromTimeval(now, 0);
}

DateTime DateTimeNow()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    const time_t seconds = now.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    // tm_gmtoff is the local offset east of UTC in seconds, with daylight saving included for that
    // moment. Using the same `now` for both keeps the offset and the time consistent.
    return FromTimeval(now, local.tm_gmtoff);
}

DateTimeParts DateTimePartsOf(DateTime value)
{
    DateTimeParts parts;
    // Out-of-range ticks are clamped rather than refused, so the year computed below stays within
    // what IsLeapYear accepts.
    const int64_t ticks = value.ticks < 0 ? 0 : value.ticks > kMaxDateTimeTicks ? kMaxDateTimeTicks : value.ticks;
    int64_t days = ticks / kTicksPerDay;
    const int64_t inDay = ticks % kTicksPerDay;
    parts.dayOfWeek = int32_t((days + 1) % 7); // 0001-01-01 was a Monday
    // 400, 100, 4 and 1 year periods.
    const int64_t periods400 = days / 146097;
    days -= periods400 * 146097;
    int64_t periods100 = days / 36524;
    // The last day of a 400-year period would count as a fifth century, because that period has
    // one day more than four centuries of 36524. Day 146096, 31 December of year 400, gives 4 here
    // and must stay in century 3.
    if (periods100 == 4)
        periods100 = 3;
    days -= periods100 * 36524;
    const int64_t periods4 = days / 1461;
    days -= periods4 * 1461;
    int64_t years = days / 365;
    // The same correction for the 366th day of a leap year, where 1460 / 365 gives 4.
    if (years == 4)
        years = 3;
    days -= years * 365;
    // Adds up the finished periods, plus 1 because years start at 1. Day 738945 splits into 5, 0,
    // 5 and 3 periods with 60 days left: 2000 + 0 + 20 + 3 + 1 = 2024.
    parts.year = int32_t(periods400 * 400 + periods100 * 100 + periods4 * 4 + years + 1);
    parts.dayOfYear = int32_t(days + 1);
    const int32_t* before = kDaysBeforeMonth[IsLeapYear(parts.year) ? 1 : 0];
    int32_t month = 1;
    // Moves on while the day lies past the end of the month. With 60 days left in a leap year it
    // passes 31 and 60 and stops at March, day 60 - 60 + 1 = 1.
    while (month < 12 && days >= before[month])
        ++month;
    parts.month = month;
    parts.day = int32_t(days - before[month - 1] + 1);
    parts.hour = int32_t(inDay / (3600 * kTicksPerSecond));
    parts.minute = int32_t(inDay / (60 * kTicksPerSecond) % 60);
    parts.second = int32_t(inDay / kTicksPerSecond % 60);
    parts.millisecond = int32_t(inDay / kTicksPerMillisecond % 1000);
    return parts;
}

DateTime AddTicks(DateTime value, int64_t ticks)
{
    // Compares against the limit minus the amount instead of adding first, so a large positive
    // amount is refused before the sum could overflow.
    if ((ticks > 0 && value.ticks > kMaxDateTimeTicks - ticks) || (ticks < 0 && value.ticks < -ticks))
        RaiseRange("The added or subtracted value results in an un-representable DateTime.");
    return Checked(value.ticks + ticks);
}

DateTime AddSeconds(DateTime value, double seconds)
{
    // Rounded to whole milliseconds, as the class library does.
    const double milliseconds = seconds * 1000.0 + (seconds >= 0 ? 0.5 : -0.5);
    // Written as a negated "less than" so that NaN, for which comparisons are false, is refused
    // too. The limit also keeps the cast to int64_t below in range.
    if (!(std::fabs(milliseconds) < double(kMaxDateTimeTicks / kTicksPerMillisecond)))
        RaiseRange("Value to add was out of range.");
    // The cast cuts toward zero, which together with the half added above rounds to nearest:
    // 1.0006 seconds becomes 1001.1 and then 1001 milliseconds.
    return AddTicks(value, int64_t(milliseconds) * kTicksPerMillisecond);
}

DateTime AddDays(DateTime value, double days)
{
    // Goes through seconds, so fractions of a day work and share the millisecond rounding: 1.5
    // days is 129600 seconds.
    return AddSeconds(value, days * 86400.0);
}

std::string FormatDateTimeText(DateTime value, const char* format)
{
    // A null or empty format selects the default pattern.
    const std::string pattern = format && *format ? format : "MM/dd/yyyy HH:mm:ss";
    const DateTimeParts parts = DateTimePartsOf(value);
    const int64_t fraction = value.ticks % kTicksPerSecond;
    std::string text;
    for (size_t i = 0; i < pattern.size();)
    {
        const char c = pattern[i];
        size_t run = 1;
        // Measures the run of equal characters, because its length selects the form: "M" prints 3
        // and "MM" prints 03.
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        switch (c)
        {
        case 'y':
            // One or two letters show the year within its century, so 2005 is "5" or "05"; longer
            // runs show the full year, padded to the run's length.
            text += run <= 2 ? Padded(parts.year % 100, run) : Padded(parts.year, run);
            break;
        case 'M':
            text += Padded(parts.month, run >= 2 ? 2 : 1);
            break;
        case 'd':
            text += Padded(parts.day, run >= 2 ? 2 : 1);
            break;
        case 'H':
            text += Padded(parts.hour, run >= 2 ? 2 : 1);
            break;
        case 'h':
            // Twelve-hour clock: 0 and 12 both show as 12, and 13 shows as 1.
            text += Padded(parts.hour % 12 == 0 ? 12 : parts.hour % 12, run >= 2 ? 2 : 1);
            break;
        case 'm':
            text += Padded(parts.minute, run >= 2 ? 2 : 1);
            break;
        case 's':
            text += Padded(parts.second, run >= 2 ? 2 : 1);
            break;
        case 'f':
        {
            // The fraction of a second has seven digits, so longer runs are capped. Surplus digits
            // are cut, not rounded: 1234567 with "fff" loses four digits and prints 123.
            const size_t digits = run > 7 ? 7 : run;
            int64_t shown = fraction;
            for (size_t k = digits; k < 7; ++k)
                shown /= 10;
            text += Padded(shown, digits);
            break;
        }
        case 't':
            text += run >= 2 ? (parts.hour < 12 ? "AM" : "PM") : (parts.hour < 12 ? "A" : "P");
            break;
        case '\'':
        case '"':
        {
            // Quoted text is copied as it stands up to the matching quote, or to the end of the
            // pattern if there is none. `run` is then replaced so the loop skips the text and its
            // quotes.
            const size_t close = pattern.find(c, i + 1);
            const size_t stop = close == std::string::npos ? pattern.size() : close;
            text += pattern.substr(i + 1, stop - i - 1);
            run = stop - i + (close == std::string::npos ? 0 : 1);
            break;
        }
        case '\\':
            if (i + 1 < pattern.size())
                text += pattern[i + 1];
            // The run length is overridden because a backslash covers just the next character, so
            // two backslashes print one. At the end of the pattern this steps past the size, and
            // the loop stops.
            run = 2;
            break;
        default:
            text.append(run, c);
            break;
        }
        i += run;
    }
    return text;
}

String* FormatDateTime(DateTime value, const String* format)
{
    // The temporary UTF-8 text lives until the end of this full expression, so the pointer stays
    // valid during the call.
    const std::string text = FormatDateTimeText(value, format ? ToUTF8(format).c_str() : nullptr);
    String* result = NewString(text.c_str(), int32_t(text.size()));
    if (!result)
        RaiseException("System", "OutOfMemoryException", "no memory for a date text");
    return result;
}
} // namespace corvid
