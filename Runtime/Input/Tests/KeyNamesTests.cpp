/*
 * Checks the two-way mapping between key names and integer key codes, and the lifetime of the map
 * behind the name lookup. Fixed samples pin individual codes, then a sweep over the whole code
 * range proves that both directions agree. The map is shared state that InputManager's class
 * set-up and clean-up control, so the last test, which tears it down, has to restore it.
 */
#include <gtest/gtest.h>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"

#include <climits>
#include <set>

namespace key_names_tests
{
int Key(const char* name)
{
    return StringToKey(core::string(name));
}

TEST(KeyNames, StringToKey_KnownAndUnknownNames)
{
    struct Case
    {
        const char* name;
        int code;
    };
    // Per-joystick codes run in blocks of 20 from 350: joystick 2 button 5 is 350 + 1 * 20 + 5 =
    // 375. An unknown name yields 0, which no key uses as its code.
    const Case cases[] = {
        {"space", 32},
        {"a", 97},
        {"z", 122},
        {"left shift", 304},
        {"mouse 1", 324},
        {"joystick button 3", 333},
        {"joystick 1 button 0", 350},
        {"joystick 2 button 5", 375},
        {"joystick 16 button 19", 669},
        {"[+]", 270},
        {"f15", 296},
        {"return", 13},
        {"!", 33},
        {"@", 64},
        {"\\", 92},
        {"`", 96},
        {"world 0", 160},
        {"world 95", 255},
        {"[0]", 256},
        {"equals", 272},
        {"page down", 281},
        {"numlock", 300},
        {"undo", 322},
        {"mouse 6", 329},
        {"joystick button 19", 349},
        // Unknown: case matters, no uppercase letters, no "%", ranges end.
        {"", 0},
        {"A", 0},
        {"Space", 0},
        {"left Shift", 0},
        {"joystick 17 button 0", 0},
        {"joystick 1 button 20", 0},
        {"%", 0},
        {"f16", 0},
        {"mouse 7", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, Key(c.name)) << '"' << c.name << '"';
}

TEST(KeyNames, KeyToString_OutsideTheTableAndUnnamedCodesAreEmpty)
{
    for (int code : {0, 37, 65, 90, 297, 299, 670, -1, INT_MIN, INT_MAX})
        EXPECT_TRUE(KeyToString(code).empty()) << code;
    EXPECT_STREQ("return", KeyToString(13).c_str());
    EXPECT_STREQ("joystick 16 button 19", KeyToString(669).c_str());
}

TEST(KeyNames, EveryNamedCodeRoundTrips_AndExactlyTheListedCodesAreUnnamed)
{
    // Codes without a name; the loops below add the contiguous gaps.
    std::set<int> unnamed = {10, 11, 37, 297, 298, 299};
    for (int code = 0; code <= 7; ++code)
        unnamed.insert(code);
    for (int code = 14; code <= 18; ++code)
        unnamed.insert(code);
    for (int code = 20; code <= 26; ++code)
        unnamed.insert(code);
    for (int code = 28; code <= 31; ++code)
        unnamed.insert(code);
    for (int code = 65; code <= 90; ++code)
        unnamed.insert(code);
    for (int code = 123; code <= 126; ++code)
        unnamed.insert(code);
    for (int code = 128; code <= 159; ++code)
        unnamed.insert(code);

    int named = 0;
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        const core::string name = KeyToString(code);
        EXPECT_EQ(unnamed.count(code) != 0, name.empty()) << code;
        if (name.empty())
            continue;
        ++named;
        // Also proves names unique: if two codes shared one, the lookup could return only one of
        // them.
        EXPECT_EQ(code, StringToKey(name)) << name.c_str();
    }
    // 92 is the size of the unnamed set: 6 + 8 + 5 + 7 + 4 + 26 + 4 + 32.
    EXPECT_EQ(kKeyCodeCount - 92, named);
}

TEST(KeyNames, TheMapIsRebuiltWhenTheTypeIsInitialisedAgain)
{
    InputManager::CleanupClass();
    EXPECT_EQ(0, Key("space"));
    // Asking for a mapping while there is no map does nothing.
    SetupKeyNameMapping();
    EXPECT_EQ(0, Key("space"));

    // Must run even after a failed check above, which the non-fatal EXPECT macros allow; otherwise
    // later name lookups in this process would find no map.
    InputManager::InitializeClass();
    EXPECT_EQ(32, Key("space"));
    // Later calls keep the map as it is.
    SetupKeyNameMapping();
    EXPECT_EQ(669, Key("joystick 16 button 19"));
}
} // namespace key_names_tests
