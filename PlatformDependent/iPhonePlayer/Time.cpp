#include "PlatformDependent/iPhonePlayer/Time.h"

#include "Platform/Darwin/Sysctl.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sys/time.h>

namespace iphone_time_detail
{
// Microseconds on the wall clock; 0 until the first call. Relaxed throughout:
// each is a lone value, and a racing caller that re-reads the boot moment
// stores one that is as good as any other's.
std::atomic<int64_t> s_BootReadMicroseconds{0};
std::atomic<int64_t> s_BootMicroseconds{0};

constexpr int64_t kBootTimeRereadMicroseconds = 33000;

bool ReadBootMicroseconds(int64_t& outBoot)
{
    int name[2] = {darwin::CTL_KERN, darwin::KERN_BOOTTIME};
    timeval boot;
    size_t length = sizeof(boot);
    if (darwin::sysctl(name, 2, &boot, &length, nullptr, 0) != 0 || length != sizeof(boot))
        return false;
    outBoot = int64_t(boot.tv_sec) * 1000000 + int64_t(boot.tv_usec);
    return true;
}

std::atomic<TimeSinceBootSource> s_TimeSinceBootSource{GetTimeSinceBoot};
// NaN until the first query records the start (any clock value is a valid start).
std::atomic<double> s_TimeSinceStartupOrigin{std::numeric_limits<double>::quiet_NaN()};
} // namespace iphone_time_detail

double GetTimeSinceBoot()
{
    using namespace iphone_time_detail;
    timeval now;
    gettimeofday(&now, nullptr);
    const int64_t nowMicroseconds = int64_t(now.tv_sec) * 1000000 + int64_t(now.tv_usec);
    // Measured from the last re-read, not the previous call: callers that ask
    // more often than every 33 ms would otherwise never see the wall clock set.
    // A wall clock set back re-reads at once, or the result would jump back.
    const int64_t readAt = s_BootReadMicroseconds.load(std::memory_order_relaxed);
    int64_t boot = s_BootMicroseconds.load(std::memory_order_relaxed);
    if (readAt == 0 || boot == 0 || nowMicroseconds - readAt > kBootTimeRereadMicroseconds || nowMicroseconds < readAt)
    {
        s_BootReadMicroseconds.store(nowMicroseconds, std::memory_order_relaxed);
        int64_t reread = 0;
        if (ReadBootMicroseconds(reread))
        {
            boot = reread;
            s_BootMicroseconds.store(boot, std::memory_order_relaxed);
        }
    }
    return double(nowMicroseconds - boot) * 1e-6;
}

double GetTimeSinceStartup()
{
    using namespace iphone_time_detail;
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
    // A caller that read its clock just before the winner of the race did
    // would otherwise get a time before the start.
    return now > start ? now - start : 0.0;
}

void SetTimeSinceStartupSource(TimeSinceBootSource source)
{
    using namespace iphone_time_detail;
    // Release: the reset start is visible before the new source is.
    s_TimeSinceStartupOrigin.store(std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
    s_TimeSinceBootSource.store(source != nullptr ? source : GetTimeSinceBoot, std::memory_order_release);
}
