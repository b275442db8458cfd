/*
 * Supplies the clocks, random identifiers and stored preferences of the analytics client through
 * function pointers that a caller can replace. The UTC time is built from two clocks: the wall
 * clock is read once, when no base is recorded, and the player clock supplies the progress from
 * there. Numeric preferences are turned into decimal text and pass through the string functions,
 * so an installed store handles text only. The clock pointers, the time base and the store pointer
 * are plain globals without locking, which ties their use to one thread.
 */
#include "Runtime/OrreryConnect/PlatformWrapper.h"

#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace OrreryEngine
{
namespace PlatformWrapper
{
namespace
{
double DefaultPlayerClock()
{
    // The origin is fixed by the first call, so the first reading is close to zero.
    static const auto s_Start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - s_Start).count();
}

bool DefaultWallClock(uint64_t& milliseconds)
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before the epoch would wrap to a huge unsigned value, so it counts as
    // unreadable.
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
    // The recorded seconds belong to the old player clock and cannot be compared with the new
    // one's.
    g_HaveBase = false;
}

uint64_t GetCurrentMillisecondsInUTC()
{
    const double now = g_PlayerClock();
    if (!g_HaveBase)
    {
        g_HaveBase = true;
        g_BasePlayerSeconds = now;
        // An unreadable wall clock gives a base of 0, and the result is then just the player time
        // since this call.
        if (!g_WallClock(g_BaseWallMilliseconds))
            g_BaseWallMilliseconds = 0;
    }
    // With a base of 10.0 s and a reading of 12.5 s, 2500 ms are added. A player clock that went
    // backwards adds 0, because converting a negative double to an unsigned integer is undefined.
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
    // tm_gmtoff counts seconds east of UTC: 28800 at UTC+8 becomes -28800000.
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
    // Both halves hold the same draw, but the upper one loses its top bit, so the value stays
    // non-negative as int64_t. A draw of 0xDBFFF5AA gives 0x5BFFF5AADBFFF5AA.
    return (uint64_t(r & 0x7FFFFFFFu) << 32) | r;
}

uint64_t GenerateRandomId()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return GenerateRandomId(uint32_t(uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count())));
}

namespace
{
std::map<std::string, std::string>& MemoryStore()
{
    static std::map<std::string, std::string> s_Store;
    return s_Store;
}
core::string MemoryGet(const core::string& key, const core::string& defaultValue)
{
    auto found = MemoryStore().find(key.c_str());
    return found == MemoryStore().end() ? defaultValue : core::string(found->second.c_str());
}
void MemorySet(const core::string& key, const core::string& value)
{
    MemoryStore()[key.c_str()] = value.c_str();
}
void MemorySync() {}
const PreferenceStore kMemoryStore = {&MemoryGet, &MemorySet, &MemorySync};
const PreferenceStore* g_Store = &kMemoryStore;
} // namespace

void SetPreferenceStore(const PreferenceStore* store)
{
    // Null also empties the in-memory store, so nothing written to it earlier shows up again.
    if (store == nullptr)
        MemoryStore().clear();
    g_Store = store ? store : &kMemoryStore;
}

void SetPlayerPrefsString(const core::string& key, const core::string& value)
{
    g_Store->setString(key, value);
}

core::string GetPlayerPrefsString(const core::string& key, const core::string& defaultValue)
{
    return g_Store->getString(key, defaultValue);
}

void SyncPlayerPrefs()
{
    g_Store->sync();
}

void SetPlayerPrefsUInt64(const core::string& key, uint64_t value)
{
    // The largest value has 20 digits, which fit with the terminator.
    char text[24];
    std::snprintf(text, sizeof(text), "%" PRIu64, value);
    SetPlayerPrefsString(key, core::string(text));
}

uint64_t GetPlayerPrefsUInt64(const core::string& key, uint64_t defaultValue)
{
    // The default takes the same route as a stored value, as text and back. Stored text that does
    // not start with a number reads as 0, not as the default.
    char text[24];
    std::snprintf(text, sizeof(text), "%" PRIu64, defaultValue);
    const core::string stored = GetPlayerPrefsString(key, core::string(text));
    return std::strtoull(stored.c_str(), nullptr, 10);
}

const char* GameEngineVersion()
{
    return "1.0.0";
}
} // namespace PlatformWrapper
} // namespace OrreryEngine
