#include "PlatformDependent/iPhonePlayer/Time.h"

#include "Platform/Mach/MachTime.h"
#include "Runtime/Profiler/TimeHelper.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace
{
double SystemTimeSinceBoot()
{
    return static_cast<double>(TimeToNanoseconds(mach::AbsoluteTime())) * 1e-9;
}

std::atomic<TimeSinceBootSource> s_TimeSinceBootSource{SystemTimeSinceBoot};
// NaN until the first query records the start (any clock value is a valid start).
std::atomic<double> s_TimeSinceStartupOrigin{std::numeric_limits<double>::quiet_NaN()};
} // namespace

double GetTimeSinceStartup()
{
    // Acquire: pairs with the release in SetTimeSinceStartupSource, so the
    // start is reset for a source that this thread now sees.
    double now = s_TimeSinceBootSource.load(std::memory_order_acquire)();
    // Acquire: a start recorded by another thread is complete when seen.
    double start = s_TimeSinceStartupOrigin.load(std::memory_order_acquire);
    if (std::isnan(start))
    {
        double expected = start;
        // acq_rel: publish our start, or read the one that won the race.
        if (s_TimeSinceStartupOrigin.compare_exchange_strong(expected, now, std::memory_order_acq_rel))
            return 0.0;
        start = expected;
    }
    return now - start;
}

void SetTimeSinceStartupSource(TimeSinceBootSource source)
{
    // Release: the reset start is visible before the new source is.
    s_TimeSinceStartupOrigin.store(std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
    s_TimeSinceBootSource.store(source != nullptr ? source : SystemTimeSinceBoot, std::memory_order_release);
}
