#include "Platform/Dispatch/DispatchTimer.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace dispatch
{
struct Timer
{
    TimerHandler handler = nullptr;
    void* context = nullptr;
    long priority = 0;
    uint64_t intervalNs = 0;
    uint64_t nextDeadlineNs = 0; // simulated timers: on the simulated axis
    bool simulated = false;
    bool resumed = false;
    bool cancelled = false;
    bool selfCancelled = false; // cancelled by its own handler: its thread frees it
    std::thread thread;         // real timers
};

namespace
{
std::mutex s_Lock; // guards everything below and every timer's flags
std::condition_variable s_Wake;
std::vector<Timer*> s_Timers;
bool s_Simulated = false;
uint64_t s_SimulatedNowNs = 0;

void RunRealTimer(Timer* timer)
{
    // The timer's thread is one of its queue's: the handler runs on that queue.
    QueueThreadScope onQueue(timer->priority);
    std::unique_lock<std::mutex> lock(s_Lock);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(timer->nextDeadlineNs);
    for (;;)
    {
        s_Wake.wait_until(lock, deadline, [&] { return timer->cancelled; });
        if (timer->cancelled)
            return;
        if (std::chrono::steady_clock::now() < deadline)
            continue;
        lock.unlock();
        timer->handler(timer->context);
        lock.lock();
        if (timer->selfCancelled)
        {
            lock.unlock();
            delete timer;
            return;
        }
        deadline += std::chrono::nanoseconds(timer->intervalNs);
    }
}
} // namespace

Timer* TimerCreate(long priority, uint64_t startDelayNs, uint64_t intervalNs, uint64_t, TimerHandler handler,
                   void* context)
{
    if (handler == nullptr || intervalNs == 0)
        return nullptr;
    Timer* timer = new Timer();
    timer->handler = handler;
    timer->context = context;
    timer->priority = priority;
    timer->intervalNs = intervalNs;
    std::lock_guard<std::mutex> lock(s_Lock);
    timer->simulated = s_Simulated;
    timer->nextDeadlineNs = timer->simulated ? s_SimulatedNowNs + startDelayNs : startDelayNs;
    s_Timers.push_back(timer);
    return timer;
}

void TimerResume(Timer* timer)
{
    if (timer == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_Lock);
    if (timer->resumed)
        return;
    timer->resumed = true;
    if (!timer->simulated)
        timer->thread = std::thread(&RunRealTimer, timer);
}

void TimerCancel(Timer* timer)
{
    if (timer == nullptr)
        return;
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(s_Lock);
        timer->cancelled = true;
        s_Timers.erase(std::remove(s_Timers.begin(), s_Timers.end(), timer), s_Timers.end());
        thread = std::move(timer->thread);
    }
    s_Wake.notify_all();
    if (thread.joinable())
    {
        if (thread.get_id() == std::this_thread::get_id())
        {
            // Cancelled from its own handler: the thread frees the record when the handler returns.
            std::lock_guard<std::mutex> lock(s_Lock);
            timer->selfCancelled = true;
            thread.detach();
            return;
        }
        thread.join();
    }
    delete timer;
}

void SetSimulatedTimers(bool simulated)
{
    std::lock_guard<std::mutex> lock(s_Lock);
    s_Simulated = simulated;
}

void AdvanceSimulatedTimers(uint64_t nanoseconds)
{
    std::unique_lock<std::mutex> lock(s_Lock);
    const uint64_t target = s_SimulatedNowNs + nanoseconds;
    for (;;)
    {
        // The earliest due timer fires next, so handlers run in deadline order.
        Timer* due = nullptr;
        for (Timer* timer : s_Timers)
            if (timer->simulated && timer->resumed && timer->nextDeadlineNs <= target &&
                (due == nullptr || timer->nextDeadlineNs < due->nextDeadlineNs))
                due = timer;
        if (due == nullptr)
            break;
        s_SimulatedNowNs = std::max(s_SimulatedNowNs, due->nextDeadlineNs);
        due->nextDeadlineNs += due->intervalNs;
        TimerHandler handler = due->handler;
        void* context = due->context;
        const long priority = due->priority;
        lock.unlock();
        // On the timer's queue, waited for: simulated time moves on only after it ran.
        QueueSync(priority, [&] { handler(context); }); // may cancel `due` or create timers
        lock.lock();
    }
    s_SimulatedNowNs = target;
}

int GetLiveTimerCount()
{
    std::lock_guard<std::mutex> lock(s_Lock);
    return int(s_Timers.size());
}
} // namespace dispatch
