#include "Platform/QuartzCore/CADisplayLink.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace display_link_detail
{
constexpr int kDefaultScreenMaximum = 60;
// Set by the shell or a test, read by links on the main thread and by the screen stand-in.
std::atomic<int> s_ScreenMaximum{kDefaultScreenMaximum};
} // namespace display_link_detail

int CAScreenMaximumFramesPerSecond()
{
    // Relaxed: a plain setting with no data published alongside it.
    return display_link_detail::s_ScreenMaximum.load(std::memory_order_relaxed);
}

void CASetScreenMaximumFramesPerSecond(int framesPerSecond)
{
    // Relaxed: as above.
    display_link_detail::s_ScreenMaximum.store(
        framesPerSecond >= 1 ? framesPerSecond : display_link_detail::kDefaultScreenMaximum, std::memory_order_relaxed);
}

CADisplayLink::CADisplayLink(Target target) : m_Target(std::move(target)) {}

std::shared_ptr<CADisplayLink> CADisplayLink::displayLinkWithTarget(Target target)
{
    return std::make_shared<CADisplayLink>(std::move(target));
}

double CADisplayLink::duration() const
{
    const int64_t maximum = CAScreenMaximumFramesPerSecond();
    const int64_t rate =
        m_PreferredFramesPerSecond > 0 ? std::min<int64_t>(m_PreferredFramesPerSecond, maximum) : maximum;
    return 1.0 / static_cast<double>(rate);
}

void CADisplayLink::Reanchor(double origin)
{
    m_Period = duration();
    m_Origin = origin;
    m_NextIndex = 1;
}

void CADisplayLink::addToRunLoop(NSRunLoop* loop, NSRunLoopMode mode)
{
    if (loop == nullptr || !m_Valid || m_Loop != nullptr)
        return;
    m_Loop = loop;
    Reanchor(loop->clock().Now());
    m_Timestamp = m_Origin;
    loop->addSource(shared_from_this(), mode);
}

void CADisplayLink::invalidate()
{
    m_Valid = false;
    // Releases what the target captured, as invalidating releases the target object.
    if (!m_InTick)
        m_Target = nullptr;
}

void CADisplayLink::setPaused(bool paused)
{
    if (m_Paused == paused)
        return;
    m_Paused = paused;
    if (!paused && !m_InTick && m_Loop != nullptr)
    {
        // Resume on the grid: the next tick is the first grid point still ahead.
        const double now = m_Loop->clock().Now();
        const double steps = std::floor((now - m_Origin) / m_Period) + 1.0;
        if (steps > static_cast<double>(m_NextIndex))
            m_NextIndex = static_cast<uint64_t>(steps);
        while (m_Origin + static_cast<double>(m_NextIndex) * m_Period <= now)
            ++m_NextIndex;
    }
}

void CADisplayLink::setPreferredFramesPerSecond(int64_t framesPerSecond)
{
    m_PreferredFramesPerSecond = framesPerSecond > 0 ? framesPerSecond : 0;
    if (m_Loop != nullptr && duration() != m_Period && !m_InTick)
        Reanchor(m_Loop->clock().Now());
}

double CADisplayLink::nextFireDate() const
{
    if (!m_Valid || m_Paused || m_Loop == nullptr)
        return std::numeric_limits<double>::infinity();
    return m_Origin + static_cast<double>(m_NextIndex) * m_Period;
}

void CADisplayLink::fire(double now)
{
    // Ticks never nest: a turn run from inside a tick passes the link over.
    if (!m_Valid || m_Paused || m_InTick || m_Loop == nullptr)
        return;
    std::shared_ptr<CADisplayLink> self = shared_from_this();
    const double due = m_Origin + static_cast<double>(m_NextIndex) * m_Period;
    if (due > now)
        return;
    m_Timestamp = due;
    m_InTick = true;
    if (m_Target)
        m_Target(*this);
    m_InTick = false;
    if (!m_Valid)
    {
        m_Target = nullptr;
        return;
    }

    // A new rate (or screen maximum) starts a new grid at this tick.
    if (duration() != m_Period)
        Reanchor(m_Timestamp);
    else
        ++m_NextIndex;
    // A tick that ran past later grid points skips them.
    const double end = m_Loop->clock().Now();
    const uint64_t before = m_NextIndex;
    const double steps = std::floor((end - m_Origin) / m_Period) + 1.0;
    if (steps > static_cast<double>(m_NextIndex))
        m_NextIndex = static_cast<uint64_t>(steps);
    while (m_Origin + static_cast<double>(m_NextIndex) * m_Period <= end)
        ++m_NextIndex;
    m_SkippedTicks += m_NextIndex - before;
}
