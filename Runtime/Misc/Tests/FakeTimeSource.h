#pragma once
// Test helper: while it lives, GetTimeSinceStartup() reads the value last Set
// (starting at 0) instead of the platform clock.
//
//   FakeTimeSource clock;
//   clock.Set(2.5);
//   GetTimeSinceStartup();   // 2.5
#include "PlatformDependent/iPhonePlayer/System/Time.h"

namespace player_test_support
{
class FakeTimeSource
{
public:
    FakeTimeSource()
    {
        Now() = 0.0;
        SetTimeSinceStartupSource(Read);
        GetTimeSinceStartup(); // the count starts at the fake clock's 0
    }
    ~FakeTimeSource() { SetTimeSinceStartupSource(nullptr); }
    FakeTimeSource(const FakeTimeSource&) = delete;
    FakeTimeSource& operator=(const FakeTimeSource&) = delete;

    void Set(double seconds) { Now() = seconds; }

private:
    static double& Now()
    {
        static double s_Now = 0.0;
        return s_Now;
    }
    static double Read() { return Now(); }
};
} // namespace player_test_support
