#include "Platform/Foundation/NSTimer.h"

#include <cmath>
#include <limits>

namespace timer_detail
{
// Repeating timers fire at most this often, so a zero interval cannot spin the loop.
constexpr double kShortestRepeatInterval = 0.0001;
} // namespace timer_detail

NSTimer::NSTimer(double interval, bool repeats, Block block)
    : m_Interval(std::isfinite(interval) && interval > 0.0 ? interval : 0.0), m_Repeats(repeats),
      m_FireDate(std::numeric_limits<double>::infinity()),
      m_Block(block ? std::make_shared<Block>(std::move(block)) : nullptr)
{
    if (m_Repeats && m_Interval < timer_detail::kShortestRepeatInterval)
        m_Interval = timer_detail::kShortestRepeatInterval;
}

std::shared_ptr<NSTimer> NSTimer::timerWithTimeInterval(double interval, bool repeats, Block block)
{
    return std::make_shared<NSTimer>(interval, repeats, std::move(block));
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double interval, bool repeats, Block block)
{
    std::shared_ptr<NSTimer> timer = timerWithTimeInterval(interval, repeats, std::move(block));
    NSRunLoopAddTimer(*NSRunLoop::currentRunLoop(), timer);
    return timer;
}

void NSRunLoopAddTimer(NSRunLoop& loop, const std::shared_ptr<NSTimer>& timer)
{
    if (timer == nullptr || !timer->m_Valid || timer->m_Loop != nullptr)
        return;
    timer->m_Loop = &loop;
    timer->m_FireDate = loop.clock().Now() + timer->m_Interval;
    loop.addSource(timer);
}

void NSTimer::invalidate()
{
    m_Valid = false;
    // Dropping the block releases what it captured, as invalidating releases the target.
    m_Block.reset();
}

double NSTimer::nextFireDate() const
{
    return m_Valid ? m_FireDate : std::numeric_limits<double>::infinity();
}

void NSTimer::fire(double now)
{
    if (!m_Valid)
        return;
    // Keep the timer alive through its block, which may drop the last other reference.
    std::shared_ptr<NSTimer> self = shared_from_this();
    if (m_Repeats)
    {
        // Next grid point after this turn's time: late fires skip, they do not queue.
        double steps = std::floor((now - m_FireDate) / m_Interval) + 1.0;
        if (!(steps >= 1.0))
            steps = 1.0;
        double next = m_FireDate + steps * m_Interval;
        while (next <= now)
            next += m_Interval;
        m_FireDate = next;
    }
    else
    {
        m_Valid = false;
    }
    std::shared_ptr<Block> block = m_Repeats ? m_Block : std::move(m_Block);
    if (block != nullptr)
        (*block)(*this);
}
