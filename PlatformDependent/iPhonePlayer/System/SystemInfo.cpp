/*
 * Answers questions about the device, system, memory and processor. Where the shell's callback
 * table has an entry for a query it is asked first; several queries otherwise use the current
 * Sources table, whose defaults read uname, the environment, the boot configuration, sysconf and
 * /proc/meminfo. The numeric system version and the memory size are kept in atomics, which
 * SetSourcesForTesting clears together with the answers held in DeviceQueries.cpp. Language and
 * vibration are forwarded there, and that code calls back here for the preferred language and the
 * model.
 */
#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"

#include "PlatformDependent/iPhonePlayer/System/DeviceQueries.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/Bootstrap/BootConfig.h"
#include "Runtime/Utilities/Format.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <link.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace system_info_detail
{
using systeminfo::kSystemLanguageUnknown;
using systeminfo::Sources;

// 0 means no override; SetProcessorCountOverride stores negative counts as 0 too.
std::atomic<int> s_ProcessorCountOverride{0};

// Cached answers; 0 (or -1 for the language) means not computed yet. Relaxed
// throughout: each is a lone value that two racing computations agree on.
std::atomic<unsigned> s_OperatingSystemNumeric{0};
// Because 0 means "not computed", a result of 0 is not really kept: the next call asks the sources
// again.
std::atomic<unsigned> s_PhysicalMemoryMB{0};

// uname once; its fields live for the process.
struct KernelNames
{
    bool valid = false;
    struct utsname names;
};

const KernelNames& GetKernelNames()
{
    // A local static is initialised once even when threads race, and it keeps the name buffers
    // alive for the pointers returned below.
    static const KernelNames s_Names = []
    {
        KernelNames result;
        result.valid = uname(&result.names) == 0;
        return result;
    }();
    return s_Names;
}

// Folds empty text into null, so callers have a single "unknown" value to test for.
const char* NonEmpty(const char* text)
{
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

const char* UnameSystemName()
{
    return GetKernelNames().valid ? NonEmpty(GetKernelNames().names.sysname) : nullptr;
}

const char* UnameRelease()
{
    return GetKernelNames().valid ? NonEmpty(GetKernelNames().names.release) : nullptr;
}

const char* UnameMachine()
{
    return GetKernelNames().valid ? NonEmpty(GetKernelNames().names.machine) : nullptr;
}

// The first usable locale of the environment as a language tag: "pt_BR.UTF-8"
// becomes "pt-BR"; "C" and "POSIX" name no language.
const char* EnvironmentLanguage()
{
    // Computed once per process: later changes to the environment are not seen, even after
    // SetSourcesForTesting clears the other caches.
    static const struct Tag
    {
        char text[64] = {};
    } s_Tag = []
    {
        Tag tag;
        const char* variables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
        for (const char* variable : variables)
        {
            const char* value = getenv(variable);
            if (value == nullptr || value[0] == '\0')
                continue;
            size_t n = 0;
            // LANGUAGE is a ':' list; the encoding and modifier are not part of the tag.
            while (value[n] != '\0' && value[n] != ':' && value[n] != '.' && value[n] != '@' &&
                   n + 1 < sizeof(tag.text))
            {
                tag.text[n] = value[n] == '_' ? '-' : value[n];
                ++n;
            }
            // The loop stops with n at 63 at most, which leaves room for this terminator in the 64
            // bytes.
            tag.text[n] = '\0';
            // "C.UTF-8" was cut to "C" by now, so it is rejected as well and the next variable is
            // tried.
            if (n == 0 || std::strcmp(tag.text, "C") == 0 || std::strcmp(tag.text, "POSIX") == 0)
            {
                // Without this, a rejected last variable would leave "C" behind as the answer.
                tag.text[0] = '\0';
                continue;
            }
            break;
        }
        return tag;
    }();
    return NonEmpty(s_Tag.text);
}

const char* BootConfigDeviceModel()
{
    return NonEmpty(BootConfig::GetGlobalConfig().GetValue("device-model", 0));
}

bool SysconfPhysicalMemory(uint64_t* bytes)
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1; testing before the casts keeps that from becoming a huge
    // unsigned size.
    if (pages <= 0 || pageSize <= 0)
        return false;
    *bytes = uint64_t(pages) * uint64_t(pageSize);
    return true;
}

// "MemTotal:" of /proc/meminfo, in kB there.
bool MeminfoTotalMemory(uint64_t* bytes)
{
    FILE* file = fopen("/proc/meminfo", "r");
    if (file == nullptr)
        return false;
    char line[256];
    bool found = false;
    while (!found && fgets(line, sizeof(line), file) != nullptr)
    {
        if (std::strncmp(line, "MemTotal:", 9) != 0)
            continue;
        char* end = nullptr;
        const unsigned long long kilobytes = strtoull(line + 9, &end, 10);
        // An unmoved end means no digits were read. The upper limit keeps the shift from kB to
        // bytes within 64 bits; 2048 kB becomes 2097152.
        if (end != line + 9 && kilobytes > 0 && kilobytes < (UINT64_MAX >> 10))
        {
            *bytes = uint64_t(kilobytes) << 10;
            found = true;
        }
    }
    fclose(file);
    return found;
}

// Filled by position, so the order here must follow the fields of Sources.
const Sources s_DefaultSources = {UnameSystemName,       UnameRelease,          UnameMachine,      EnvironmentLanguage,
                                  BootConfigDeviceModel, SysconfPhysicalMemory, MeminfoTotalMemory};

// Replaced only by tests, before the queries run.
std::atomic<const Sources*> s_Sources{&s_DefaultSources};

const Sources& CurrentSources()
{
    // Acquire: pairs with the release in SetSourcesForTesting.
    return *s_Sources.load(std::memory_order_acquire);
}

// One decimal component, saturated, with the position after it.
unsigned ReadVersionPart(const char*& text, bool& ok)
{
    // The cast matters because isdigit is undefined for negative char values.
    ok = std::isdigit(static_cast<unsigned char>(*text)) != 0;
    unsigned value = 0;
    while (std::isdigit(static_cast<unsigned char>(*text)))
    {
        // From 100000 upwards further digits are consumed but not added, so "1234567" reads as
        // 123456 and no part exceeds 999999.
        value = value < 100000u ? value * 10 + unsigned(*text - '0') : value;
        ++text;
    }
    return value;
}

// Indexed by the language number, so the order is fixed: "hr" must stay at 31, between "ru" and
// "sk".
const char* const kLanguageCultures[] = {"af", "ar", "eu", "be", "bg", "ca", "zh", "cs",      "da",     "nl", "en",
                                         "et", "fo", "fi", "fr", "de", "el", "he", "hu",      "is",     "id", "it",
                                         "ja", "ko", "lv", "lt", "no", "pl", "pt", "ro",      "ru",     "hr", "sk",
                                         "sl", "es", "sv", "th", "tr", "uk", "vi", "zh-hans", "zh-hant"};
static_assert(sizeof(kLanguageCultures) / sizeof(kLanguageCultures[0]) == kSystemLanguageUnknown);

// dl_iterate_phdr calls this for each loaded object and stops at the first non-zero result, which
// it then returns.
int PhdrContainsARKit(struct dl_phdr_info* info, size_t, void*)
{
    return info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "ARKit") != nullptr ? 1 : 0;
}
} // namespace system_info_detail

namespace systeminfo
{

const Sources& GetDefaultSources()
{
    return system_info_detail::s_DefaultSources;
}

const Sources& GetSources()
{
    return system_info_detail::CurrentSources();
}

void SetSourcesForTesting(const Sources* sources)
{
    // Release: a thread that sees the new sources also sees the caches cleared.
    system_info_detail::s_OperatingSystemNumeric.store(0, std::memory_order_relaxed);
    system_info_detail::s_PhysicalMemoryMB.store(0, std::memory_order_relaxed);
    // These answers can derive from the sources as well, so they must be forgotten with the
    // others.
    iphone::ResetDeviceQueriesForTesting();
    system_info_detail::s_Sources.store(sources != nullptr ? sources : &system_info_detail::s_DefaultSources,
                                        std::memory_order_release);
}

int GetProcessorCount()
{
    // Relaxed: the override is a lone value, it orders nothing else.
    int forced = system_info_detail::s_ProcessorCountOverride.load(std::memory_order_relaxed);
    // The override comes before the shell and the system count.
    if (forced > 0)
        return forced;
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    if (shell->DeviceCPUCount != nullptr)
    {
        const int shellCount = shell->DeviceCPUCount();
        // A zero or negative count from the shell is treated as no answer, and the online
        // processors are counted instead.
        if (shellCount > 0)
            return shellCount;
    }
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    // Falls back to 1 when sysconf fails, so the result is at least 1 on this path too.
    return count > 0 ? static_cast<int>(count) : 1;
}

void SetProcessorCountOverride(int count)
{
    // Relaxed: see GetProcessorCount.
    system_info_detail::s_ProcessorCountOverride.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

int GetRuntimePlatform()
{
    return kRuntimePlatformIPhonePlayer;
}

const char* GetRuntimePlatformString()
{
    return "iPhonePlayer";
}

int GetOperatingSystemFamily()
{
    return 0;
}

bool SupportsAccelerometer()
{
    return true;
}

bool SupportsLocationService()
{
    return true;
}

bool SupportsAudio()
{
    return true;
}

int GetProcessorFrequencyMHz()
{
    return 0;
}

const char* GetSystemLanguageCulture(int language)
{
    // The unknown number 42 is one past the last table entry; it and anything else out of range
    // give empty text.
    if (language < 0 || language >= kSystemLanguageUnknown)
        return "";
    return system_info_detail::kLanguageCultures[language];
}

const char* GetDeviceModel()
{
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    // The sources stand in only for an unset entry. A null returned by the shell's own entry is
    // passed on, so callers must test for it.
    return shell->DeviceModel != nullptr ? shell->DeviceModel() : system_info_detail::CurrentSources().DeviceModel();
}

const char* GetDeviceUniqueIdentifier()
{
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    // There is no fallback to the sources here: without a shell entry the identifier is null.
    return shell->DeviceUniqueIdentifier != nullptr ? shell->DeviceUniqueIdentifier() : nullptr;
}

const char* GetDeviceName()
{
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    return shell->DeviceName != nullptr ? shell->DeviceName() : nullptr;
}

const char* GetDeviceSystemName()
{
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    return shell->SystemName != nullptr ? shell->SystemName() : system_info_detail::CurrentSources().SystemName();
}

const char* GetDeviceSystemVersion()
{
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    return shell->SystemVersion != nullptr ? shell->SystemVersion()
                                           : system_info_detail::CurrentSources().SystemVersion();
}

core::string GetOperatingSystem()
{
    const char* name = GetDeviceSystemName();
    const char* version = GetDeviceSystemVersion();
    // A null name or version becomes empty text but the space stays, so the result is " " when
    // both are unknown.
    return Format("%s %s", name != nullptr ? name : "", version != nullptr ? version : "");
}

unsigned GetOperatingSystemNumeric()
{
    unsigned cached = system_info_detail::s_OperatingSystemNumeric.load(std::memory_order_relaxed);
    if (cached != 0)
        return cached;
    const char* text = GetDeviceSystemVersion();
    // Nothing is stored here, so a later call asks for the version again.
    if (text == nullptr)
        return 0;
    // "major.minor.patch"; reading stops at the first part that is missing.
    unsigned parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
    {
        bool ok = false;
        parts[i] = system_info_detail::ReadVersionPart(text, ok);
        // "6.1.0-13" gives 6, 1 and 0, and the rest is ignored. In "17" the first part ends
        // without a dot, leaving the others at 0.
        if (!ok || *text != '.')
            break;
        ++text;
    }
    // "17.4.1" becomes 170401. The sum needs 64 bits because a saturated major part of 999999
    // times 10000 exceeds 32 bits; the next line then caps it at UINT32_MAX.
    const uint64_t numeric = uint64_t(parts[0]) * 10000 + uint64_t(parts[1]) * 100 + parts[2];
    cached = numeric > UINT32_MAX ? UINT32_MAX : unsigned(numeric);
    system_info_detail::s_OperatingSystemNumeric.store(cached, std::memory_order_relaxed);
    return cached;
}

core::string GetProcessorType()
{
    const char* architecture = system_info_detail::CurrentSources().ProcessorArchitecture();
    return core::string(architecture != nullptr ? architecture : "UNKNOWN");
}

int GetPhysicalMemoryMB()
{
    unsigned cached = system_info_detail::s_PhysicalMemoryMB.load(std::memory_order_relaxed);
    if (cached != 0)
        return int(cached);
    const Sources& sources = system_info_detail::CurrentSources();
    uint64_t bytes = 0;
    // The second source is asked only when the first one fails; if both fail, 0 is returned and
    // nothing is kept.
    if (!sources.PhysicalMemoryBytes(&bytes) && !sources.VirtualMemoryBytes(&bytes))
        return 0;
    const uint64_t megabytes = bytes >> 20;
    // The answer is an int.
    cached = megabytes > uint64_t(INT32_MAX) ? unsigned(INT32_MAX) : unsigned(megabytes);
    system_info_detail::s_PhysicalMemoryMB.store(cached, std::memory_order_relaxed);
    return int(cached);
}

int GetVideoMemoryMBApple(const char*)
{
    const uint64_t physical = uint64_t(GetPhysicalMemoryMB());
    if (physical == 0)
        return 0;
    // Rounds the memory up to a power of two and returns a quarter of it: 3900 MB goes to 4096 and
    // gives 1024, while exactly 4096 stays as it is. The input fits an int, so power reaches at
    // most 2^31 and the quarter fits an int as well.
    uint64_t power = 1;
    while (power < physical)
        power <<= 1;
    return int(power / 4);
}

bool IsARKitLoaded()
{
    // Looks through the loaded objects on every call, so a library loaded later is noticed.
    return dl_iterate_phdr(system_info_detail::PhdrContainsARKit, nullptr) != 0;
}

int GetSystemLanguage()
{
    return iphone::GetSystemLanguage();
}

bool SupportsVibration()
{
    return iphone::SupportsVibration();
}
} // namespace systeminfo
