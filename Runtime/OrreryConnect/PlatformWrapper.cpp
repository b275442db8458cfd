#include "Runtime/OrreryConnect/PlatformWrapper.h"

#include <chrono>
#include <ctime>

namespace OrreryEngine
{
namespace PlatformWrapper
{
namespace
{
double DefaultPlayerClock()
{
    static const auto s_Start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - s_Start).count();
}

bool DefaultWallClock(uint64_t& milliseconds)
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0)
        return false;
    milliseconds = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    return true;
}

PlayerClock g_PlayerClock = &DefaultPlayerClock;
WallClock g_WallClock = &DefaultWallClock;
bool g_HaveBase = false;
double g_BasePlayerSeconds = 0.0;
uint64_t g_BaseWallMilliseconds = 0;
} // namespace

void SetClocks(PlayerClock playerClock, WallClock wallClock)
{
    g_PlayerClock = playerClock ? playerClock : &DefaultPlayerClock;
    g_WallClock = wallClock ? wallClock : &DefaultWallClock;
    g_HaveBase = false;
}

uint64_t GetCurrentMillisecondsInUTC()
{
    const double now = g_PlayerClock();
    if (!g_HaveBase)
    {
        g_HaveBase = true;
        g_BasePlayerSeconds = now;
        if (!g_WallClock(g_BaseWallMilliseconds))
            g_BaseWallMilliseconds = 0;
    }
    const double since = (now - g_BasePlayerSeconds) * 1000.0;
    return g_BaseWallMilliseconds + (since > 0.0 ? uint64_t(since) : 0);
}

double GetTimeSinceStartupInMilliseconds()
{
    return g_PlayerClock() * 1000.0;
}

int32_t GetLocalTimeOffsetInMilliseconds()
{
    // The local UTC offset (daylight saving included), negated; the offset of
    // the UTC broken-down time read back as local time would miss the
    // daylight-saving hour, since mktime then takes it as standard time.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return int32_t(-local.tm_gmtoff * 1000);
}

uint64_t GenerateRandomId(uint32_t seed)
{
    const uint32_t x = seed;
    const uint32_t y = 1812433253u * x + 1u;
    const uint32_t z = 1812433253u * y + 1u;
    const uint32_t w = 1812433253u * z + 1u;
    (void)y;
    const uint32_t t = x ^ (x << 11);
    const uint32_t r = w ^ (w >> 19) ^ t ^ (t >> 8);
    return (uint64_t(r & 0x7FFFFFFFu) << 32) | r;
}

uint64_t GenerateRandomId()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return GenerateRandomId(uint32_t(uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count())));
}

const char* GameEngineVersion()
{
    return "1.0.0";
}
} // namespace PlatformWrapper
} // namespace OrreryEngine
