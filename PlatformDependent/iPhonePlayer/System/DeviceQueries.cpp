/*
 * Turns the preferred language tag into a number and the device model into a vibration answer,
 * each computed on first use and kept in an atomic. The language comes from the shell's entry if
 * it is set, otherwise from the systeminfo sources; the model comes through
 * systeminfo::GetDeviceModel, which makes the same choice. The idle timer calls keep nothing here
 * and go to the shell each time. Swapping the systeminfo sources clears both kept answers through
 * the reset function.
 */
#include "PlatformDependent/iPhonePlayer/System/DeviceQueries.h"

#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"

#include <atomic>
#include <cstring>

namespace iphone
{
struct LanguageEntry
{
    const char* name;
    int language;
};

// Searched before gLanguageMap, whose two-letter comparison would turn "zh-Hant" into the plain
// "zh" number 6.
const LanguageEntry gLanguageVariantMap[] = {{"zh-Hans", 40}, {"zh-Hant", 41}, {"zh-HK", 41}, {"zh-TW", 41}};

// The numbers are also indexes into kLanguageCultures in SystemInfo.cpp, so the tables must change
// together. Old and new codes may share a number, as "iw" and "he" do with 17.
const LanguageEntry gLanguageMap[] = {
    {"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"hr", 31}, {"cs", 7},
    {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16},
    {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23},
    {"lv", 24}, {"lt", 25}, {"no", 26}, {"nb", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31},
    {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39}};
static_assert(sizeof(gLanguageVariantMap) / sizeof(gLanguageVariantMap[0]) == 4);
static_assert(sizeof(gLanguageMap) / sizeof(gLanguageMap[0]) == 44);
} // namespace iphone

namespace device_queries_detail
{
// -1 until computed. Relaxed: each is a lone value that two racing
// computations agree on.
std::atomic<int> s_SystemLanguage{-1};
std::atomic<int> s_SupportsVibration{-1};
} // namespace device_queries_detail

namespace iphone
{
int GetLanguageIdByName(const char* name)
{
    if (name == nullptr)
        return systeminfo::kSystemLanguageUnknown;
    // A case-sensitive prefix test: "zh-Hans-CN" gives 40, while "zh-CN" matches no variant and
    // falls through to 6 below.
    for (const LanguageEntry& variant : gLanguageVariantMap)
        if (std::strncmp(name, variant.name, std::strlen(variant.name)) == 0)
            return variant.language;
    // Both letters must be there: reading two characters of "e" would pass its end.
    if (name[0] == '\0' || name[1] == '\0')
        return systeminfo::kSystemLanguageUnknown;
    // Text after the second letter is ignored, so "pt-BR" gives 28.
    for (const LanguageEntry& entry : gLanguageMap)
        if (name[0] == entry.name[0] && name[1] == entry.name[1])
            return entry.language;
    return systeminfo::kSystemLanguageUnknown;
}

int GetSystemLanguage()
{
    int cached = device_queries_detail::s_SystemLanguage.load(std::memory_order_relaxed);
    // The unknown number 42 passes this test too, so a failed lookup is kept and not repeated.
    if (cached >= 0)
        return cached;
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    // A shell entry that returns null is final: the sources are not tried after it, and the
    // language is unknown.
    const char* preferred =
        shell->SystemLanguage != nullptr ? shell->SystemLanguage() : systeminfo::GetSources().PreferredLanguage();
    cached = preferred != nullptr ? GetLanguageIdByName(preferred) : int(systeminfo::kSystemLanguageUnknown);
    device_queries_detail::s_SystemLanguage.store(cached, std::memory_order_relaxed);
    return cached;
}

bool SupportsVibration()
{
    int cached = device_queries_detail::s_SupportsVibration.load(std::memory_order_relaxed);
    if (cached < 0)
    {
        const char* model = systeminfo::GetDeviceModel();
        // A null model counts as no vibration, and that answer is kept as well.
        cached = model != nullptr && std::strncmp(model, "iPhone", 6) == 0 ? 1 : 0;
        device_queries_detail::s_SupportsVibration.store(cached, std::memory_order_relaxed);
    }
    return cached == 1;
}

void ResetDeviceQueriesForTesting()
{
    device_queries_detail::s_SystemLanguage.store(-1, std::memory_order_relaxed);
    device_queries_detail::s_SupportsVibration.store(-1, std::memory_order_relaxed);
}
} // namespace iphone

bool IsIdleTimerEnabled()
{
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    return shell->IsIdleTimerEnabled != nullptr ? shell->IsIdleTimerEnabled() != 0 : true;
}

void SetIdleTimerEnabled(bool enabled)
{
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    if (shell->SetIdleTimerEnabled != nullptr)
        shell->SetIdleTimerEnabled(enabled ? 1 : 0);
}
