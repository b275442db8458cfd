#pragma once
// Converts platform clock ticks into nanoseconds with the system time base,
// which is read once at load.
//
//   uint64_t begin = mach::AbsoluteTime();
//   ...
//   uint64_t ns = TimeToNanoseconds(mach::AbsoluteTime() - begin);
//
// The two-ratio form converts with a given time base (tests, recorded captures).
#include <cstdint>

uint64_t TimeToNanoseconds(uint64_t ticks);
// ticks x numerator / denominator; 0 when the denominator is 0.
uint64_t TimeToNanoseconds(uint64_t ticks, uint32_t numerator, uint32_t denominator);
