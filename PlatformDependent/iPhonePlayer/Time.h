#pragma once
// Seconds since the first query, from the platform's monotonic clock.
//
//   double start = GetTimeSinceStartup();   // the very first call returns 0
//   ...
//   double elapsed = GetTimeSinceStartup() - start;
//
// Tests replace the clock with a time source of their own; replacing it (or
// restoring the system clock with null) restarts the count, so the next
// query returns 0 again:
//
//   static double s_Now; static double FakeClock() { return s_Now; }
//   SetTimeSinceStartupSource(FakeClock);
//   s_Now = 5.0;  GetTimeSinceStartup();     // 0
//   s_Now = 7.5;  GetTimeSinceStartup();     // 2.5
//   SetTimeSinceStartupSource(nullptr);

// Seconds since boot, as the platform clock gives them.
typedef double (*TimeSinceBootSource)();

double GetTimeSinceStartup();
void SetTimeSinceStartupSource(TimeSinceBootSource source);
