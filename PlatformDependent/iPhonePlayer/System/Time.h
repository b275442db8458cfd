#pragma once
// The engine's clocks: seconds since the device booted, and seconds since the
// process started (engine time 0 is the first query, made at process start).
//
//   double start = GetTimeSinceStartup();   // the very first call returns 0
//   ...
//   double elapsed = GetTimeSinceStartup() - start;
//   double uptime = GetTimeSinceBoot();      // the wall clock less the boot moment
//
// Both are safe from any thread. Tests replace the clock with a time source of
// their own; replacing it (or restoring the boot clock with null) restarts the
// count, so the next query returns 0 again:
//
//   static double s_Now; static double FakeClock() { return s_Now; }
//   SetTimeSinceStartupSource(FakeClock);
//   s_Now = 5.0;  GetTimeSinceStartup();     // 0
//   s_Now = 7.5;  GetTimeSinceStartup();     // 2.5
//   SetTimeSinceStartupSource(nullptr);

// Seconds since boot, as the platform clock gives them.
typedef double (*TimeSinceBootSource)();

// The wall clock less the kernel's boot moment, which is read again when more
// than 33 ms have passed since it was last read (or the wall clock went back),
// so that setting the wall clock does not move the result for long.
double GetTimeSinceBoot();
double GetTimeSinceStartup();
void SetTimeSinceStartupSource(TimeSinceBootSource source);
