#include "Platform/Foundation/FoundationClock.h"

#include "Platform/Mach/MachTime.h"
#include "PlatformDependent/iPhonePlayer/System/Time.h"

namespace foundation
{
namespace clock_detail
{
// Read by the engine's time source on any thread; replaced on the main thread.
std::atomic<Clock*> s_EngineClock{nullptr};

double EngineTimeFromBoundClock()
{
    // Acquire: the clock object is fully built before its pointer is seen.
    Clock* clock = s_EngineClock.load(std::memory_order_acquire);
    return clock != nullptr ? clock->Now() : GetRealClock().Now();
}
} // namespace clock_detail

double RealClock::Now() const
{
    mach::TimebaseInfo info = {1, 1};
    mach::GetTimebaseInfo(&info);
    const long double ticks = static_cast<long double>(mach::AbsoluteTime());
    return static_cast<double>(ticks * info.numer / info.denom * 1e-9L);
}

VirtualClock::VirtualClock(double start) : m_Now(start) {}

double VirtualClock::Now() const
{
    // Acquire: a reader on another thread sees the time the main thread set.
    return m_Now.load(std::memory_order_acquire);
}

void VirtualClock::AdvanceTo(double time)
{
    // Relaxed load: only the advancing thread writes, so it reads its own value.
    if (time > m_Now.load(std::memory_order_relaxed))
        m_Now.store(time, std::memory_order_release); // Release: pairs with Now().
}

void VirtualClock::Advance(double seconds)
{
    if (seconds > 0.0)
        AdvanceTo(m_Now.load(std::memory_order_relaxed) + seconds); // Relaxed: single writer.
}

Clock& GetRealClock()
{
    static RealClock* clock = new RealClock();
    return *clock;
}

void BindEngineTime(Clock* clock)
{
    // Release: pairs with the acquire in EngineTimeFromBoundClock.
    clock_detail::s_EngineClock.store(clock, std::memory_order_release);
    SetTimeSinceStartupSource(clock != nullptr ? clock_detail::EngineTimeFromBoundClock : nullptr);
}
} // namespace foundation
