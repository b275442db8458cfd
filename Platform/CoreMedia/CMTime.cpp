/*
 * Builds, scales and orders rational media times, with flags rather than values marking the
 * invalid and infinite cases. Making a time from seconds, scaling by a double and comparing go
 * through seconds held in a double, while integer multiplication stays in 64-bit integers. Times
 * that are not numeric pass through both multiplications unchanged.
 */
#include "Platform/CoreMedia/CMTime.h"

#include <cmath>
#include <limits>

const CMTime kCMTimeZero = {0, 1, kCMTimeFlags_Valid, 0};
const CMTime kCMTimeInvalid = {0, 0, 0, 0};
const CMTime kCMTimePositiveInfinity = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};
const CMTime kCMTimeNegativeInfinity = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0};

CMTime CMTimeMake(CMTimeValue value, CMTimeScale timescale)
{
    if (timescale <= 0)
        return kCMTimeInvalid;
    return {value, timescale, kCMTimeFlags_Valid, 0};
}

CMTime CMTimeMakeWithSeconds(double seconds, CMTimeScale preferredTimescale)
{
    if (std::isnan(seconds) || preferredTimescale <= 0)
        return kCMTimeInvalid;
    const double value = std::round(seconds * preferredTimescale);
    // The limits sit just inside the 64-bit range (about 9.22e18), because casting a larger double
    // to an integer is undefined.
    if (value >= 9.2e18)
        return kCMTimePositiveInfinity;
    if (value <= -9.2e18)
        return kCMTimeNegativeInfinity;
    return CMTimeMake(CMTimeValue(value), preferredTimescale);
}

double CMTimeGetSeconds(CMTime time)
{
    if (CMTIME_IS_POSITIVE_INFINITY(time))
        return std::numeric_limits<double>::infinity();
    if (CMTIME_IS_NEGATIVE_INFINITY(time))
        return -std::numeric_limits<double>::infinity();
    if (!CMTIME_IS_NUMERIC(time))
        return std::numeric_limits<double>::quiet_NaN();
    return double(time.value) / double(time.timescale);
}

CMTime CMTimeMultiply(CMTime time, int32_t multiplier)
{
    if (!CMTIME_IS_NUMERIC(time))
        return time;
    CMTimeValue product = 0;
    // On overflow the factors' signs pick the infinity: unlike signs give the negative one.
    if (__builtin_mul_overflow(time.value, CMTimeValue(multiplier), &product))
        return (time.value < 0) != (multiplier < 0) ? kCMTimeNegativeInfinity : kCMTimePositiveInfinity;
    return CMTimeMake(product, time.timescale);
}

CMTime CMTimeMultiplyByFloat64(CMTime time, double multiplier)
{
    if (!CMTIME_IS_NUMERIC(time))
        return time;
    // The result keeps the time's scale and rounds to it: 1/2 times 3.0 is 1.5 seconds, stored as
    // 3/2.
    return CMTimeMakeWithSeconds(CMTimeGetSeconds(time) * multiplier, time.timescale);
}

int32_t CMTimeCompare(CMTime a, CMTime b)
{
    const bool validA = CMTIME_IS_VALID(a), validB = CMTIME_IS_VALID(b);
    if (!validA || !validB)
        return validA == validB ? 0 : (validA ? 1 : -1);
    const double secondsA = CMTimeGetSeconds(a), secondsB = CMTimeGetSeconds(b);
    // A valid time yields NaN when it is indefinite; it sorts above everything else, positive
    // infinity included.
    if (std::isnan(secondsA) || std::isnan(secondsB))
        return std::isnan(secondsA) == std::isnan(secondsB) ? 0 : (std::isnan(secondsA) ? 1 : -1);
    return secondsA < secondsB ? -1 : (secondsA > secondsB ? 1 : 0);
}
