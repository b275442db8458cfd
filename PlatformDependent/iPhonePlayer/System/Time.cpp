#include "PlatformDependent/iPhonePlayer/System/Time.h"

#include "Platform/Darwin/Sysctl.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sys/time.h>

namespace ios_time_detail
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

// A source with the start of its count. Replacing the source installs a new
// one, so a reader that took the old source can only start the old count, never
// the new source's with a value of the old clock. Superseded ones stay
// allocated (and reachable through `previous`): a reader may still hold one.
// They are few: sources change at start-up and in tests.
struct StartupClock
{
    TimeSinceBootSource source;
    // NaN until the first query records the start (any clock value is a valid start).
    std::atomic<double> origin;
    StartupClock* previous;
};

constinit StartupClock s_BootStartupClock{GetTimeSinceBoot, std::numeric_limits<double>::quiet_NaN(), nullptr};
constinit std::atomic<StartupClock*> s_StartupClock{&s_BootStartupClock};
} // namespace ios_time_detail

double GetTimeSinceBoot()
{
    using namespace ios_time_detail;
    timeval now;
    gettimeofday(&now, nullptr);
    const int64_t nowMicroseconds = int64_t(now.tv_sec) * 1000000 + int64_t(now.tv_usec);
    // Measured from the last re-read, not the previous call: callers that ask
    // more often than every 33 ms still pick up a moved boot moment within
    // 33 ms. A wall clock set back re-reads at once, or the result would jump
    // back.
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
    using namespace ios_time_detail;
    // Acquire: pairs with the release in SetTimeSinceStartupSource, so the
    // clock's fields are complete when seen.
    StartupClock* clock = s_StartupClock.load(std::memory_order_acquire);
    const double now = clock->source();
    // Relaxed: the start is a lone value; the winner of the race below is
    // the only writer.
    double start = clock->origin.load(std::memory_order_relaxed);
    if (std::isnan(start))
    {
        double expected = start;
        // Relaxed: as above; a loser reads the winner's start into `expected`.
        if (clock->origin.compare_exchange_strong(expected, now, std::memory_order_relaxed))
            return 0.0;
        start = expected;
    }
    // A caller that read its clock just before the winner of the race did
    // would otherwise get a time before the start.
    return now > start ? now - start : 0.0;
}

void SetTimeSinceStartupSource(TimeSinceBootSource source)
{
    using namespace ios_time_detail;
    // The system heap: the clock is set before the memory manager exists.
    StartupClock* clock = new StartupClock{source != nullptr ? source : GetTimeSinceBoot,
                                           std::numeric_limits<double>::quiet_NaN(), nullptr};
    // acq_rel: publishes the new clock's fields (release) to readers.
    clock->previous = s_StartupClock.exchange(clock, std::memory_order_acq_rel);
}
