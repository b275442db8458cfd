/*
 * Writes preferences and reads them back to check their types, the spelling of their keys and
 * their survival once synced. The fixture gives each test a fresh temporary folder as data root
 * and then resets the shared NSUserDefaults, so that values held from an earlier root are not
 * used. The order matters: the root has to be set before the defaults are next read.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/NSUserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace player_prefs_tests
{
// Each test keeps its preferences under a data root of its own.
class PlayerPrefsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/orrery-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        const char* argv[] = {"player", "-dataRoot", m_Root.c_str()};
        OrreryInitDataRoot(3, argv);
        NSUserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override
    {
        // The defaults are reset and the data root is taken back before the folder is deleted, so
        // that later code does not work on a folder that is gone.
        NSUserDefaults::resetStandardUserDefaults();
        const char* noRoot[] = {"player"};
        OrreryInitDataRoot(1, noRoot);
        std::string command = "rm -rf '" + m_Root + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }

    std::string m_Root;
};

TEST_F(PlayerPrefsTest, ValuesKeepTheirTypeAndOtherTypesGiveTheDefault)
{
    EXPECT_TRUE(PlayerPrefs::SetInt("coins", 7));
    EXPECT_EQ(PlayerPrefs::GetInt("coins", -1), 7);
    // No conversion takes place: the stored int 7 is not read as 7.0, and the caller's default
    // comes back.
    EXPECT_EQ(PlayerPrefs::GetFloat("coins", -1.0f), -1.0f);

    EXPECT_TRUE(PlayerPrefs::SetFloat("volume", 1.5f));
    EXPECT_EQ(PlayerPrefs::GetFloat("volume", 0.0f), 1.5f);
    EXPECT_EQ(PlayerPrefs::GetInt("volume", -2), -2);

    EXPECT_TRUE(PlayerPrefs::SetString("name", "Angler"));
    EXPECT_STREQ(PlayerPrefs::GetString("name", "none").c_str(), "Angler");
    EXPECT_EQ(PlayerPrefs::GetInt("name", -3), -3);
    EXPECT_TRUE(PlayerPrefs::HasKey("name"));

    // A key takes the type of its last value.
    EXPECT_TRUE(PlayerPrefs::SetInt("name", 4));
    EXPECT_STREQ(PlayerPrefs::GetString("name", "none").c_str(), "none");
    EXPECT_EQ(PlayerPrefs::GetInt("name", 0), 4);

    EXPECT_FALSE(PlayerPrefs::HasKey("missing"));
    EXPECT_STREQ(PlayerPrefs::GetString("missing", "fallback").c_str(), "fallback");
}

TEST_F(PlayerPrefsTest, AtAndUnderscoreNameOnePreference)
{
    PlayerPrefs::SetInt("best@lake", 12);
    EXPECT_EQ(PlayerPrefs::GetInt("best_lake", 0), 12);
    PlayerPrefs::SetInt("best_lake", 13);
    EXPECT_EQ(PlayerPrefs::GetInt("best@lake", 0), 13);
    EXPECT_FALSE(PlayerPrefs::HasKey("Best_lake")); // otherwise case-sensitive
}

TEST_F(PlayerPrefsTest, SyncedValuesSurviveARestart)
{
    PlayerPrefs::SetInt("level", 3);
    PlayerPrefs::SetString("rod", "carbon");
    PlayerPrefs::Sync();
    // Dropping the shared object discards the values held in memory, so what is read next must
    // come from what Sync wrote.
    NSUserDefaults::resetStandardUserDefaults(); // as a new process would read it
    EXPECT_EQ(PlayerPrefs::GetInt("level", 0), 3);
    EXPECT_STREQ(PlayerPrefs::GetString("rod", "").c_str(), "carbon");
}
} // namespace player_prefs_tests
