/*
 * Checks the system facts against a fake device, against the real sources of the machine, and
 * against a shell table that goes before the sources. The fixture hands systeminfo a Sources table
 * whose functions read FakeDevice's statics, so a test changes an answer by assigning a static.
 * Some answers, such as the numeric version and the memory size, are cached; for those a changed
 * static shows only after Reload, which installs the table again and so clears the caches. The
 * launch-screen name is computed once per process, so its cases run in child processes.
 */
#include <gtest/gtest.h>

#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"

#include "Platform/Foundation/NSBundle.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/System/DeviceQueries.h"
#include "Runtime/Bootstrap/BootConfig.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace system_info_tests
{
// Answers the fixture sets; a null text or a false memory source is "missing".
struct FakeDevice
{
    // Static because Sources holds plain function pointers, which cannot carry an object with
    // them.
    static inline const char* s_Name = nullptr;
    static inline const char* s_Version = nullptr;
    static inline const char* s_Architecture = nullptr;
    static inline const char* s_Language = nullptr;
    static inline const char* s_Model = nullptr;
    static inline uint64_t s_PhysicalBytes = 0;
    static inline uint64_t s_VirtualBytes = 0;
    // Counts the calls to the physical-memory source, which shows whether an answer was computed
    // or came from the cache.
    static inline int s_MemoryQueries = 0;

    static systeminfo::Sources Make()
    {
        // Not initialised, so each entry has to be assigned below. An entry added to Sources needs
        // a line here, or it holds an undefined pointer.
        systeminfo::Sources sources;
        sources.SystemName = [] { return s_Name; };
        sources.SystemVersion = [] { return s_Version; };
        sources.ProcessorArchitecture = [] { return s_Architecture; };
        sources.PreferredLanguage = [] { return s_Language; };
        sources.DeviceModel = [] { return s_Model; };
        sources.PhysicalMemoryBytes = [](uint64_t* bytes)
        {
            ++s_MemoryQueries;
            *bytes = s_PhysicalBytes;
            // A size of 0 doubles as "the kernel does not say", so no separate flag is needed.
            return s_PhysicalBytes != 0;
        };
        sources.VirtualMemoryBytes = [](uint64_t* bytes)
        {
            *bytes = s_VirtualBytes;
            return s_VirtualBytes != 0;
        };
        return sources;
    }
};

class SystemInfoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The statics outlive a test, so whatever the previous one set is cleared before the
        // sources are installed.
        FakeDevice::s_Name = FakeDevice::s_Version = FakeDevice::s_Architecture = nullptr;
        FakeDevice::s_Language = FakeDevice::s_Model = nullptr;
        FakeDevice::s_PhysicalBytes = FakeDevice::s_VirtualBytes = 0;
        FakeDevice::s_MemoryQueries = 0;
        m_Sources = FakeDevice::Make();
        systeminfo::SetSourcesForTesting(&m_Sources);
    }
    void TearDown() override
    {
        // Only one test installs a shell, but removing it here also covers a test that ends early.
        OrreryInstallShellCallbacks(nullptr);
        systeminfo::SetSourcesForTesting(nullptr);
    }

    // Clears the caches so the next queries read the fake again.
    void Reload() { systeminfo::SetSourcesForTesting(&m_Sources); }

    systeminfo::Sources m_Sources;
};

// Each part has its weight: "10.3.1" is 10 * 10000 + 3 * 100 + 1 = 100301. Reading ends after the
// third part, so "6.1.0-13-amd64" gives 60100 and the 13 is not used. A number too large for the
// result gives the largest unsigned value instead of wrapping round.
TEST_F(SystemInfoTest, NumericVersionFromTheVersionText)
{
    struct Case
    {
        const char* version;
        unsigned expected;
    } cases[] = {
        {"10.3.1", 100301}, {"9.0", 90000}, {"11.2", 110200}, {"6.1.0-13-amd64", 60100},
        {"12", 120000},     {"abc", 0},     {"", 0},          {"99999999999999.1", 4294967295u},
    };
    for (const Case& c : cases)
    {
        FakeDevice::s_Version = c.version;
        Reload();
        EXPECT_EQ(c.expected, systeminfo::GetOperatingSystemNumeric()) << c.version;
    }
    // Null, where the source has no answer, is a separate case from the empty text and gives 0
    // too.
    FakeDevice::s_Version = nullptr;
    Reload();
    EXPECT_EQ(0u, systeminfo::GetOperatingSystemNumeric());
}

TEST_F(SystemInfoTest, NumericVersionIsCachedOnceKnown)
{
    FakeDevice::s_Version = "10.3.1";
    EXPECT_EQ(100301u, systeminfo::GetOperatingSystemNumeric());
    // There is no Reload after this change, so the number computed from "10.3.1" must stay.
    FakeDevice::s_Version = "12.0";
    EXPECT_EQ(100301u, systeminfo::GetOperatingSystemNumeric());
}

TEST_F(SystemInfoTest, OperatingSystemAndProcessorTexts)
{
    FakeDevice::s_Name = "iOS";
    FakeDevice::s_Version = "10.3.1";
    FakeDevice::s_Architecture = "arm64";
    EXPECT_EQ(core::string("iOS 10.3.1"), systeminfo::GetOperatingSystem());
    EXPECT_EQ(core::string("arm64"), systeminfo::GetProcessorType());

    // Unlike the numeric version, these two texts follow the change without a Reload.
    FakeDevice::s_Name = FakeDevice::s_Version = FakeDevice::s_Architecture = nullptr;
    // Both parts are missing, and the space that joins them is what remains.
    EXPECT_EQ(core::string(" "), systeminfo::GetOperatingSystem());
    EXPECT_EQ(core::string("UNKNOWN"), systeminfo::GetProcessorType());
}

TEST_F(SystemInfoTest, PhysicalMemoryFallsBackToTheVirtualMemoryStatisticsThenZero)
{
    // Shifting by 20 turns MiB into bytes. The two sizes differ, so the result shows which source
    // answered.
    FakeDevice::s_PhysicalBytes = 2000ull << 20;
    FakeDevice::s_VirtualBytes = 999ull << 20;
    EXPECT_EQ(2000, systeminfo::GetPhysicalMemoryMB());

    // Clearing before the assignment is enough, because the size is computed only at the next
    // query.
    Reload();
    FakeDevice::s_PhysicalBytes = 0;
    EXPECT_EQ(999, systeminfo::GetPhysicalMemoryMB());

    Reload();
    FakeDevice::s_VirtualBytes = 0;
    EXPECT_EQ(0, systeminfo::GetPhysicalMemoryMB());
    // 0 is not kept: the next call asks again.
    const int queries = FakeDevice::s_MemoryQueries;
    FakeDevice::s_PhysicalBytes = (512ull << 20) + 12345; // truncates
    EXPECT_EQ(512, systeminfo::GetPhysicalMemoryMB());
    // One more call to the source for the retry. The 512 it gave is then kept, so the count does
    // not move again below.
    EXPECT_EQ(queries + 1, FakeDevice::s_MemoryQueries);
    EXPECT_EQ(512, systeminfo::GetPhysicalMemoryMB());
    EXPECT_EQ(queries + 1, FakeDevice::s_MemoryQueries);
}

TEST_F(SystemInfoTest, VideoMemoryIsAQuarterOfThePhysicalMemoryRaisedToAPowerOfTwo)
{
    struct Case
    {
        // 2000 and 1025 are raised to 2048, a quarter of which is 512; 1024 is a power of two
        // already and gives 256. For 1 the whole-number division leaves 0. The last size, 2^40
        // MiB, does not fit an int: the expected 536870912 is 2^31 / 4, the result for the largest
        // int raised to a power of two.
        uint64_t megabytes;
        int expected;
    } cases[] = {{2000, 512}, {1024, 256}, {1025, 512}, {1, 0}, {0, 0}, {1ull << 40, 536870912}};
    for (const Case& c : cases)
    {
        FakeDevice::s_PhysicalBytes = c.megabytes << 20;
        Reload();
        EXPECT_EQ(c.expected, systeminfo::GetVideoMemoryMBApple("renderer")) << c.megabytes;
    }
}

// Goes from the preferred language to the number and on to the culture code. The code need not
// repeat the input: "sr" shares number 31 and comes back as "hr", the older "iw" comes back as
// "he", and "nb-NO" as "no".
TEST_F(SystemInfoTest, LanguageNumbersFromPreferredLanguages)
{
    struct Case
    {
        const char* language;
        int id;
        const char* culture;
    } cases[] = {
        {"zh-Hans-CN", 40, "zh-hans"},
        {"zh-Hans", 40, "zh-hans"},
        {"zh-Hant", 41, "zh-hant"},
        {"zh-HK", 41, "zh-hant"},
        {"zh-TW", 41, "zh-hant"},
        {"zh", 6, "zh"},
        {"pt-BR", 28, "pt"},
        {"sr", 31, "hr"},
        {"iw", 17, "he"},
        {"nb-NO", 26, "no"},
        {"xx", 42, ""},
        {"e", 42, ""},
        {"", 42, ""},
        {nullptr, 42, ""},
    };
    for (const Case& c : cases)
    {
        FakeDevice::s_Language = c.language;
        Reload();
        const int id = systeminfo::GetSystemLanguage();
        EXPECT_EQ(c.id, id) << (c.language ? c.language : "(none)");
        EXPECT_STREQ(c.culture, systeminfo::GetSystemLanguageCulture(id));
    }
}

TEST_F(SystemInfoTest, CultureCodesOutsideTheTableAreEmpty)
{
    // 0 and 41 are the two ends of the table; the loop below takes the numbers just outside it and
    // one far away.
    EXPECT_STREQ("af", systeminfo::GetSystemLanguageCulture(0));
    EXPECT_STREQ("en", systeminfo::GetSystemLanguageCulture(10));
    EXPECT_STREQ("zh-hant", systeminfo::GetSystemLanguageCulture(41));
    for (int language : {42, -1, 43, 1000000})
        EXPECT_STREQ("", systeminfo::GetSystemLanguageCulture(language)) << language;
}

// "iPhon" is shorter than the prefix looked for, and a match on only part of the prefix must not
// count.
TEST_F(SystemInfoTest, VibrationOnlyOnIPhoneModels)
{
    struct Case
    {
        const char* model;
        bool vibrates;
    } cases[] = {{"iPhone10,3", true}, {"iPad6,5", false}, {"iPhon", false}, {nullptr, false}};
    for (const Case& c : cases)
    {
        FakeDevice::s_Model = c.model;
        Reload();
        EXPECT_EQ(c.vibrates, systeminfo::SupportsVibration()) << (c.model ? c.model : "(none)");
    }
}

TEST_F(SystemInfoTest, FixedAnswersOfThisPlayer)
{
    // Asked twice, so an answer that changed after the first call would show.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(8, systeminfo::GetRuntimePlatform());
        EXPECT_STREQ("iPhonePlayer", systeminfo::GetRuntimePlatformString());
        EXPECT_EQ(0, systeminfo::GetOperatingSystemFamily());
        EXPECT_TRUE(systeminfo::SupportsAccelerometer());
        EXPECT_TRUE(systeminfo::SupportsLocationService());
        EXPECT_TRUE(systeminfo::SupportsAudio());
        EXPECT_EQ(0, systeminfo::GetProcessorFrequencyMHz());
    }
}

// The real sources of this machine.
TEST(SystemInfoRealSourcesTest, AnswersArePlausibleAndStable)
{
    // Null selects the real sources and also clears whatever earlier tests left in the caches.
    systeminfo::SetSourcesForTesting(nullptr);
    const core::string os = systeminfo::GetOperatingSystem();
    // find returns 0 only when the text begins with "Linux ".
    EXPECT_EQ(0u, os.find("Linux ")) << os.c_str();
    EXPECT_GT(systeminfo::GetOperatingSystemNumeric(), 20000u); // kernel 2 or later
    EXPECT_NE(core::string("UNKNOWN"), systeminfo::GetProcessorType());
    const int memory = systeminfo::GetPhysicalMemoryMB();
    EXPECT_GT(memory, 256);
    const int video = systeminfo::GetVideoMemoryMBApple(nullptr);
    // The power of two, four times the video size, is at least the memory and less than twice the
    // memory. With 2000 MiB it is 2048 and video is 512: 2048 >= 2000 and 1024 < 2000.
    EXPECT_GE(video * 4, memory);
    EXPECT_LT(video * 2, memory);
    EXPECT_FALSE(systeminfo::IsARKitLoaded());
    const int language = systeminfo::GetSystemLanguage();
    EXPECT_GE(language, 0);
    EXPECT_LE(language, 42);

    uint64_t fallbackBytes = 0;
    ASSERT_TRUE(systeminfo::GetDefaultSources().VirtualMemoryBytes(&fallbackBytes));
    // The fallback adds up statistics and need not match the reported size exactly, so a tenth of
    // the memory is allowed either way.
    EXPECT_NEAR(double(fallbackBytes >> 20), double(memory), memory * 0.1);

    // Kept and freshly built answers alike must repeat the first ones.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(os, systeminfo::GetOperatingSystem());
        EXPECT_EQ(memory, systeminfo::GetPhysicalMemoryMB());
        EXPECT_EQ(language, systeminfo::GetSystemLanguage());
    }
}
// There is no iPhone here: the model is the boot setting, absent by default.
TEST(SystemInfoRealSourcesTest, DeviceModelComesFromTheBootSetting)
{
    BootConfig::Data& config = BootConfig::GetGlobalConfig();
    const char* previous = config.GetValue("device-model", 0);
    // The text is copied before the setting changes. After that, previous only tells whether there
    // was a value to put back.
    const std::string saved = previous != nullptr ? previous : "";

    config.Set("device-model", nullptr);
    // Clears the cached vibration answer, which could still belong to another model.
    systeminfo::SetSourcesForTesting(nullptr);
    EXPECT_EQ(nullptr, systeminfo::GetDefaultSources().DeviceModel());
    EXPECT_FALSE(systeminfo::SupportsVibration());

    config.Set("device-model", "iPhone10,3");
    systeminfo::SetSourcesForTesting(nullptr);
    EXPECT_STREQ("iPhone10,3", systeminfo::GetDefaultSources().DeviceModel());
    EXPECT_TRUE(systeminfo::SupportsVibration());

    // Null takes the setting away again if there was none, which is not the same as setting an
    // empty text.
    config.Set("device-model", previous != nullptr ? saved.c_str() : nullptr);
    systeminfo::SetSourcesForTesting(nullptr);
}
// The device's own answers come from the shell's table when it fills an entry.
TEST_F(SystemInfoTest, DeviceAnswersForwardToTheShell)
{
    // Static, so that the lambda below can read it without a capture and still convert to a
    // function pointer.
    static int s_ShellProcessors;
    s_ShellProcessors = 3;
    OrreryShellCallbacks shell = {};
    shell.DeviceCPUCount = [] { return s_ShellProcessors; };
    shell.DeviceModel = [] { return "iPad7,3"; };
    shell.DeviceUniqueIdentifier = [] { return "5F3A-UUID"; };
    shell.DeviceName = [] { return "Ada's phone"; };
    shell.SystemName = [] { return "iOS"; };
    shell.SystemVersion = [] { return "11.2.5"; };
    shell.SystemLanguage = [] { return "de-AT"; };
    OrreryInstallShellCallbacks(&shell);
    Reload();
    // These can be set after Reload because nothing has been queried since. Each differs from the
    // shell's text, so an answer taken from the wrong place shows.
    FakeDevice::s_Name = "Linux";
    FakeDevice::s_Version = "6.1.0";
    FakeDevice::s_Model = "iPhone10,3";
    FakeDevice::s_Language = "en";

    EXPECT_EQ(3, systeminfo::GetProcessorCount());
    EXPECT_STREQ("iPad7,3", systeminfo::GetDeviceModel());
    EXPECT_STREQ("5F3A-UUID", systeminfo::GetDeviceUniqueIdentifier());
    EXPECT_STREQ("Ada's phone", systeminfo::GetDeviceName());
    EXPECT_STREQ("iOS", systeminfo::GetDeviceSystemName());
    EXPECT_STREQ("11.2.5", systeminfo::GetDeviceSystemVersion());
    EXPECT_EQ(core::string("iOS 11.2.5"), systeminfo::GetOperatingSystem());
    // 11 * 10000 + 2 * 100 + 5.
    EXPECT_EQ(110205u, systeminfo::GetOperatingSystemNumeric());
    EXPECT_EQ(15, systeminfo::GetSystemLanguage());
    EXPECT_FALSE(systeminfo::SupportsVibration()); // an iPad

    // An override still wins; a shell that knows no count leaves the system's.
    systeminfo::SetProcessorCountOverride(1);
    EXPECT_EQ(1, systeminfo::GetProcessorCount());
    systeminfo::SetProcessorCountOverride(0);
    // Takes effect without a Reload, so the count of 3 returned earlier must not have been kept.
    s_ShellProcessors = -1;
    EXPECT_EQ(int(sysconf(_SC_NPROCESSORS_ONLN)), systeminfo::GetProcessorCount());

    // Null entries: the engine's own sources answer, as without a shell.
    OrreryInstallShellCallbacks(nullptr);
    // Needed because the numeric version, the language and the vibration answer are still cached
    // from the shell.
    Reload();
    EXPECT_STREQ("iPhone10,3", systeminfo::GetDeviceModel());
    // Sources has no entry for the identifier or the device name, so without a shell both are
    // null.
    EXPECT_EQ(nullptr, systeminfo::GetDeviceUniqueIdentifier());
    EXPECT_EQ(nullptr, systeminfo::GetDeviceName());
    EXPECT_EQ(core::string("Linux 6.1.0"), systeminfo::GetOperatingSystem());
    EXPECT_EQ(10, systeminfo::GetSystemLanguage());
    EXPECT_TRUE(systeminfo::SupportsVibration());
}

// Computed once per process, so each case runs in a fresh child.
TEST(LaunchScreenTest, StoryboardNameFromTheInfoDictionaryOnce)
{
    // In this style the child starts the test program anew and runs only this test, so it does not
    // inherit a name already computed in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code carries the result out of the child: 0 for success, 3 for failure. After the
    // key changes, the second call must return the very same pointer, not merely an equal text.
    EXPECT_EXIT(
        {
            NSBundle::mainBundle()->setObjectForInfoDictionaryKey("UILaunchStoryboardName",
                                                                  NSPropertyList::String("LaunchScreen-iPhone"));
            const char* first = OrreryGetLaunchScreenXib();
            NSBundle::mainBundle()->setObjectForInfoDictionaryKey("UILaunchStoryboardName",
                                                                  NSPropertyList::String("Other"));
            const bool ok = first != nullptr && std::strcmp(first, "LaunchScreen-iPhone") == 0 &&
                            iphone::GetLaunchScreenXib() == first;
            exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
    // A missing name has to be remembered as well. Code that took a null name to mean "not
    // computed yet" would pick up "LaunchScreen" on the second call and exit with 3.
    EXPECT_EXIT(
        {
            // Missing (or not a string): null, and still null once the key is set.
            NSBundle::mainBundle()->setObjectForInfoDictionaryKey("UILaunchStoryboardName", NSPropertyList::Integer(4));
            const bool missing = OrreryGetLaunchScreenXib() == nullptr;
            NSBundle::mainBundle()->setObjectForInfoDictionaryKey("UILaunchStoryboardName",
                                                                  NSPropertyList::String("LaunchScreen"));
            exit(missing && OrreryGetLaunchScreenXib() == nullptr ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
} // namespace system_info_tests
