/*
 * Holds the installed clock and the frame's playing flag as plain globals, which the free
 * functions read and write without locking. Readers test the pointer on each call, so they work
 * before a clock is installed and after it is removed. The clock is borrowed, not deleted here.
 */
#include "Runtime/GameCode/FrameClock.h"

namespace frame_clock_detail
{
ITimeManagerClock* g_TimeManagerClock = nullptr;
bool g_IsWorldPlayingThisFrame = true;
} // namespace frame_clock_detail

void SetTimeManagerClock(ITimeManagerClock* clock)
{
    frame_clock_detail::g_TimeManagerClock = clock;
}

ITimeManagerClock* GetTimeManagerClock()
{
    return frame_clock_detail::g_TimeManagerClock;
}

TimeManagerClock ReadTimeManagerClock()
{
    if (ITimeManagerClock* clock = frame_clock_detail::g_TimeManagerClock)
        return clock->ReadClock();
    return TimeManagerClock{0.0, 0.0, 0.0, 0};
}

float ReadTimeManagerDeltaTime()
{
    if (ITimeManagerClock* clock = frame_clock_detail::g_TimeManagerClock)
        return clock->ReadDeltaTime();
    return 0.0f;
}

bool IsWorldPlayingThisFrame()
{
    return frame_clock_detail::g_IsWorldPlayingThisFrame;
}

void SetWorldPlayingThisFrame(bool playing)
{
    frame_clock_detail::g_IsWorldPlayingThisFrame = playing;
}
