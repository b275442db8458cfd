#pragma once
// Stand-in for the platform's media times: a rational time (value over time
// scale) with validity, infinity and indefinite flags, and the arithmetic the
// video loader uses.
//
//   CMTime half = CMTimeMake(1, 2);
//   double seconds = CMTimeGetSeconds(CMTimeMultiplyByFloat64(half, 3.0));   // 1.5
//   if (CMTIME_IS_VALID(CMTimeMake(5, 0))) ...                               // false: scale 0
//
// Plain values; safe on any thread.
#include <cstdint>

typedef int64_t CMTimeValue;
typedef int32_t CMTimeScale;
typedef int64_t CMTimeEpoch;

enum : uint32_t
{
    kCMTimeFlags_Valid = 1u << 0,
    kCMTimeFlags_HasBeenRounded = 1u << 1,
    kCMTimeFlags_PositiveInfinity = 1u << 2,
    kCMTimeFlags_NegativeInfinity = 1u << 3,
    kCMTimeFlags_Indefinite = 1u << 4,
    kCMTimeFlags_ImpliedValueFlagsMask =
        kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity | kCMTimeFlags_Indefinite
};

struct CMTime
{
    CMTimeValue value;
    CMTimeScale timescale;
    uint32_t flags;
    CMTimeEpoch epoch;
};

extern const CMTime kCMTimeZero;
extern const CMTime kCMTimeInvalid;
extern const CMTime kCMTimePositiveInfinity;
extern const CMTime kCMTimeNegativeInfinity;

// Valid only with a positive time scale.
CMTime CMTimeMake(CMTimeValue value, CMTimeScale timescale);
CMTime CMTimeMakeWithSeconds(double seconds, CMTimeScale preferredTimescale);
double CMTimeGetSeconds(CMTime time);
CMTime CMTimeMultiply(CMTime time, int32_t multiplier);
CMTime CMTimeMultiplyByFloat64(CMTime time, double multiplier);
// -1, 0 or 1; invalid times sort below every valid one.
int32_t CMTimeCompare(CMTime a, CMTime b);

inline bool CMTIME_IS_VALID(CMTime t)
{
    return (t.flags & kCMTimeFlags_Valid) != 0;
}
inline bool CMTIME_IS_POSITIVE_INFINITY(CMTime t)
{
    return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_PositiveInfinity) != 0;
}
inline bool CMTIME_IS_NEGATIVE_INFINITY(CMTime t)
{
    return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_NegativeInfinity) != 0;
}
inline bool CMTIME_IS_INDEFINITE(CMTime t)
{
    return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_Indefinite) != 0;
}
inline bool CMTIME_IS_NUMERIC(CMTime t)
{
    return (t.flags & (kCMTimeFlags_Valid | kCMTimeFlags_ImpliedValueFlagsMask)) == kCMTimeFlags_Valid;
}
