/*
 * Checks how a device model string becomes a generation, a density and a stylus answer, and how
 * long the shell keeps such answers. The fixture supplies the model through the
 * ORRERY_DEVICE_MODEL environment variable, and device texts and languages through UIDevice and
 * NSUserDefaults. Answers are cached between calls, so a changed source shows only after
 * ResetForTesting, or where nothing had been kept yet. The last case fills a callback table from
 * the shell and asks through the engine's queries, which have a reset of their own.
 */
#include "Classes/DeviceSettings.h"

#include "Platform/Foundation/NSUserDefaults.h"
#include "Platform/UIKit/UIDevice.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/System/DeviceQueries.h"
#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace device_settings_tests
{
// Gives each case an unset model and empty caches, then undoes changes to the environment, the
// language setting, the device and the callback table.
class DeviceSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* previous = getenv("ORRERY_DEVICE_MODEL");
        // Tells an unset variable from an empty one; both leave m_PreviousModel empty, but
        // TearDown must restore them differently.
        m_HadModel = previous != nullptr;
        // Copied into a string, because later setenv and unsetenv calls may invalidate the pointer
        // getenv returned.
        m_PreviousModel = previous != nullptr ? previous : "";
        unsetenv("ORRERY_DEVICE_MODEL");
        device_settings::ResetForTesting();
    }
    void TearDown() override
    {
        if (m_HadModel)
            setenv("ORRERY_DEVICE_MODEL", m_PreviousModel.c_str(), 1);
        else
            unsetenv("ORRERY_DEVICE_MODEL");
        NSUserDefaults::standardUserDefaults().removeObjectForKey("AppleLanguages");
        UIDevice::currentDevice()->resetToDefaults();
        OrreryInstallShellCallbacks(nullptr);
        iphone::ResetDeviceQueriesForTesting();
        device_settings::ResetForTesting();
    }
    // Sets the variable before dropping the caches. Without the reset, a model that is already
    // known would go on answering.
    static void PoseAs(const char* model)
    {
        setenv("ORRERY_DEVICE_MODEL", model, 1);
        device_settings::ResetForTesting();
    }

    bool m_HadModel = false;
    std::string m_PreviousModel;
};

// Numbers that no rule covers fall back to a value for their family: 10001 for iPhone, 10002 for
// iPad and 10003 for iPod. Names outside these families, and the empty one, give 0. A minor number
// of 0 is not treated alike everywhere: iPhone5 takes it as 13, while iPad5,0 and iPad8,0 give
// 10002.
TEST_F(DeviceSettingsTest, GenerationOfEveryModelRule)
{
    struct Case
    {
        const char* model;
        int generation;
    } cases[] = {
        {"iPhone2,1", 3},   {"iPhone2,2", 10001}, {"iPhone3,1", 8},   {"iPhone4,1", 11},     {"iPhone5,1", 13},
        {"iPhone5,2", 13},  {"iPhone5,3", 17},    {"iPhone6,2", 18},  {"iPhone7,2", 21},     {"iPhone7,1", 22},
        {"iPhone8,1", 25},  {"iPhone8,2", 26},    {"iPhone8,4", 29},  {"iPhone8,3", 10001},  {"iPhone9,1", 31},
        {"iPhone9,3", 31},  {"iPhone9,2", 32},    {"iPhone9,4", 32},  {"iPhone10,1", 37},    {"iPhone10,4", 37},
        {"iPhone10,2", 38}, {"iPhone10,5", 38},   {"iPhone10,3", 39}, {"iPhone10,6", 39},    {"iPhone11,8", 42},
        {"iPhone11,2", 40}, {"iPhone11,4", 41},   {"iPhone11,6", 41}, {"iPhone12,1", 10001}, {"iPod4,1", 9},
        {"iPod4,2", 10003}, {"iPod5,1", 14},      {"iPod7,1", 33},    {"iPod9,1", 10003},    {"iPad2,4", 10},
        {"iPad2,5", 15},    {"iPad3,3", 12},      {"iPad3,4", 16},    {"iPad4,3", 19},       {"iPad4,4", 20},
        {"iPad4,6", 20},    {"iPad4,7", 23},      {"iPad5,1", 28},    {"iPad5,2", 28},       {"iPad5,3", 24},
        {"iPad5,0", 10002}, {"iPad6,7", 27},      {"iPad6,8", 27},    {"iPad6,3", 30},       {"iPad6,4", 30},
        {"iPad6,11", 34},   {"iPad6,12", 34},     {"iPad6,5", 10002}, {"iPad7,1", 35},       {"iPad7,2", 35},
        {"iPad7,3", 36},    {"iPad7,4", 36},      {"iPad7,5", 10002}, {"iPad8,1", 43},       {"iPad8,4", 43},
        {"iPad8,5", 44},    {"iPad8,0", 10002},   {"iPad9,1", 10002}, {"AppleTV5,3", 0},     {"", 0},
        {"iPhone", 10001},  {"iPad", 10002},      {"iPhone5,x", 13}, // atoi reads nothing: 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.generation, device_settings::GenerationOfModel(c.model)) << c.model;
    // A null model is accepted and answers like an empty one.
    EXPECT_EQ(0, device_settings::GenerationOfModel(nullptr));
}

// The fallback generations have densities too: 326 for 10001 and 10003, 264 for 10002. Values
// without a rule, such as 4, 10004 and -1, give 0.
TEST_F(DeviceSettingsTest, DensityOfEachGeneration)
{
    struct Case
    {
        int generation;
        float dpi;
    } cases[] = {{3, 163},  {15, 163}, {10, 132}, {8, 326},     {42, 326},  {10001, 326}, {10003, 326},
                 {12, 264}, {44, 264}, {27, 264}, {10002, 264}, {22, 401},  {38, 401},    {39, 458},
                 {40, 458}, {41, 458}, {4, 0},    {0, 0},       {10004, 0}, {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.dpi, device_settings::DPIOfGeneration(c.generation)) << c.generation;
}

// The major number alone does not decide: iPad6,3 has a stylus and iPad6,11 has none, matching
// their different generations, 30 and 34.
TEST_F(DeviceSettingsTest, StylusOnlyOnItsGenerations)
{
    struct Case
    {
        const char* model;
        bool stylus;
    } cases[] = {{"iPad6,7", true},   {"iPad6,3", true},     {"iPad7,1", true}, {"iPad7,4", true},
                 {"iPad6,11", false}, {"iPhone10,3", false}, {"iPad8,1", false}};
    for (const Case& c : cases)
    {
        PoseAs(c.model);
        EXPECT_EQ(c.stylus, OrreryDeviceIsStylusTouchSupported()) << c.model;
    }
}

TEST_F(DeviceSettingsTest, UnknownGenerationIsAskedAgainAndAKnownOneKept)
{
    EXPECT_EQ(nullptr, OrreryDeviceModel());
    EXPECT_EQ(0, OrreryDeviceGeneration());
    // Set without a reset on purpose: generation 0 and the null model were not kept, so the new
    // model is picked up.
    setenv("ORRERY_DEVICE_MODEL", "iPhone10,3", 1);
    EXPECT_EQ(39, OrreryDeviceGeneration());
    EXPECT_STREQ("iPhone10,3", OrreryDeviceModel());
    setenv("ORRERY_DEVICE_MODEL", "iPad2,1", 1);
    // Once 39 is known it stays, although the variable now names another model; the density of 458
    // follows the kept generation.
    EXPECT_EQ(39, OrreryDeviceGeneration());
    EXPECT_STREQ("iPhone10,3", OrreryDeviceModel());
    EXPECT_EQ(458.0f, OrreryDeviceDPI());
}

TEST_F(DeviceSettingsTest, DensityIsKeptOnceComputed)
{
    // Computed while the generation is unknown: 0, and kept.
    EXPECT_EQ(0.0f, OrreryDeviceDPI());
    setenv("ORRERY_DEVICE_MODEL", "iPad6,5", 1);
    EXPECT_EQ(10002, OrreryDeviceGeneration());
    // The generation was asked again and is now 10002, but the density keeps the 0 computed
    // earlier. Only the reset inside PoseAs lets it become 264.
    EXPECT_EQ(0.0f, OrreryDeviceDPI());
    PoseAs("iPad6,5");
    EXPECT_EQ(264.0f, OrreryDeviceDPI());
}

TEST_F(DeviceSettingsTest, TextsFromTheDeviceAreCached)
{
    UIDevice* device = UIDevice::currentDevice();
    device->setName("Ada's phone");
    device->setSystemName("iOS");
    device->setSystemVersion("11.2.5");
    device->setIdentifierForVendor("6F1C2B3A-0000-4000-8000-0123456789AB");
    EXPECT_STREQ("Ada's phone", OrreryDeviceName());
    EXPECT_STREQ("iOS", OrrerySystemName());
    EXPECT_STREQ("11.2.5", OrrerySystemVersion());
    EXPECT_STREQ("6F1C2B3A-0000-4000-8000-0123456789AB", OrreryVendorIdentifier());
    // Compares addresses, not text: both calls must return the same stored string.
    EXPECT_EQ(OrreryVendorIdentifier(), OrreryDeviceUniqueIdentifier());

    // Changed after the first read, so the old texts must still come back.
    device->setName("Another");
    device->setSystemVersion("12.0");
    EXPECT_STREQ("Ada's phone", OrreryDeviceName());
    EXPECT_STREQ("11.2.5", OrrerySystemVersion());

    device_settings::ResetForTesting();
    device->setIdentifierForVendor("");
    // An empty identifier is reported as null, not as an empty string.
    EXPECT_EQ(nullptr, OrreryVendorIdentifier());
}

TEST_F(DeviceSettingsTest, LanguageIsTheFirstPreferredOne)
{
    NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
    // An explicitly set value hides a registered one, so it is removed for the registered empty
    // list to be seen.
    defaults.removeObjectForKey("AppleLanguages");
    // The standard store registers the environment's locale; this case wants none.
    defaults.registerDefaults({{"AppleLanguages", NSPropertyList::Array({})}});
    EXPECT_EQ(nullptr, OrrerySystemLanguage());
    defaults.setObject(NSPropertyList::Array({}), "AppleLanguages");
    EXPECT_EQ(nullptr, OrrerySystemLanguage());
    // Not kept while empty: a list that appears later is seen.
    defaults.setObject(NSPropertyList::Array({NSPropertyList::String("pt-BR"), NSPropertyList::String("en")}),
                       "AppleLanguages");
    EXPECT_STREQ("pt-BR", OrrerySystemLanguage());
    // A language has now been found and kept, so replacing the list no longer matters.
    defaults.setObject(NSPropertyList::Array({NSPropertyList::String("fr")}), "AppleLanguages");
    EXPECT_STREQ("pt-BR", OrrerySystemLanguage());
}

TEST_F(DeviceSettingsTest, AnswersWithoutTheirPlatformSource)
{
    EXPECT_EQ(int(sysconf(_SC_NPROCESSORS_ONLN)), OrreryDeviceCPUCount());
    // No advertising framework, no wide-colour screen here.
    EXPECT_EQ(nullptr, OrreryAdvertisingIdentifier());
    EXPECT_FALSE(OrreryAdvertisingTrackingEnabled());
    EXPECT_FALSE(OrreryDeviceIsWideColorSupported());
}

TEST_F(DeviceSettingsTest, TheEngineAsksThroughTheFilledTable)
{
    // Starts zeroed, so the table holds only what OrreryFillDeviceCallbacks puts in it.
    OrreryShellCallbacks shell = {};
    OrreryFillDeviceCallbacks(&shell);
    OrreryInstallShellCallbacks(&shell);
    // The engine's queries are reset once the new table is in place, so answers from an earlier
    // table cannot linger.
    iphone::ResetDeviceQueriesForTesting();
    PoseAs("iPhone9,1");
    NSUserDefaults::standardUserDefaults().setObject(NSPropertyList::Array({NSPropertyList::String("ja-JP")}),
                                                     "AppleLanguages");
    UIDevice::currentDevice()->setSystemName("iOS");
    UIDevice::currentDevice()->setSystemVersion("10.3.1");

    EXPECT_STREQ("iPhone9,1", systeminfo::GetDeviceModel());
    EXPECT_TRUE(iphone::SupportsVibration());
    EXPECT_EQ(22, iphone::GetSystemLanguage());
    EXPECT_STREQ("iOS", systeminfo::GetDeviceSystemName());
    // The system name and version are joined with a space.
    EXPECT_EQ(core::string("iOS 10.3.1"), systeminfo::GetOperatingSystem());
    EXPECT_EQ(int(sysconf(_SC_NPROCESSORS_ONLN)), systeminfo::GetProcessorCount());
    // Calls the table's entries directly: iPhone9,1 is generation 31, whose density is 326.
    EXPECT_EQ(31, shell.DeviceGeneration());
    EXPECT_EQ(326.0f, shell.DeviceDPI());
    // No running application: the idle timer is on and cannot be changed.
    EXPECT_TRUE(IsIdleTimerEnabled());
    SetIdleTimerEnabled(false);
    EXPECT_TRUE(IsIdleTimerEnabled());
}
} // namespace device_settings_tests
