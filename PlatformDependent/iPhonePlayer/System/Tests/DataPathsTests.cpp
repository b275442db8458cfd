/*
 * Checks where the Documents, Library and Library/Caches folders lie: under one root, taken from
 * the -dataRoot switch, else from ORRERY_DATA_ROOT, else from the application folder. Each test
 * calls OrreryInitDataRoot with its own arguments and then compares the folder texts. Since that
 * call computes the root afresh, a test can call it again to see the next source in line take
 * over.
 */
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"

namespace DataPathsTestSupport
{
// Restores the environment and the kept root, so other tests see the defaults.
class DataPathsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        unsetenv("ORRERY_DATA_ROOT");
        OrreryInitDataRoot(0, nullptr);
    }
};
} // namespace DataPathsTestSupport

using DataPathsTestSupport::DataPathsTest;

TEST_F(DataPathsTest, SwitchWinsOverEnvironmentAndFoldersLieUnderTheRoot)
{
    setenv("ORRERY_DATA_ROOT", "/from/env", 1);
    const char* argv[] = {"player", "-DATAROOT", "/from/switch/"};
    OrreryInitDataRoot(3, argv);
    EXPECT_STREQ("/from/switch/Documents", OrreryDocumentsDir());
    EXPECT_STREQ("/from/switch/Library", OrreryLibraryDir());
    EXPECT_STREQ("/from/switch/Library/Caches", OrreryCachesDir());
    EXPECT_EQ(core::string("/from/switch/Documents"), systeminfo::GetPersistentDataPath());
    EXPECT_EQ(core::string("/from/switch/Library/Caches"), systeminfo::GetTemporaryCachePath());

    // Without arguments the variable, still set from above, decides the root.
    OrreryInitDataRoot(0, nullptr);
    EXPECT_STREQ("/from/env/Documents", OrreryDocumentsDir());
}

TEST_F(DataPathsTest, RelativeRootIsTakenFromTheWorkingFolder)
{
    char working[4096];
    ASSERT_NE(getcwd(working, sizeof(working)), nullptr);
    // A relative root must come back joined to the working folder: "/work" and "saves" give
    // "/work/saves/Documents".
    const char* argv[] = {"player", "-dataRoot", "saves"};
    OrreryInitDataRoot(3, argv);
    EXPECT_EQ(std::string(working) + "/saves/Documents", OrreryDocumentsDir());
}

TEST_F(DataPathsTest, DefaultRootIsTheApplicationFolder)
{
    unsetenv("ORRERY_DATA_ROOT");
    const char* dangling[] = {"player", "-dataRoot"}; // switch without a value is ignored
    OrreryInitDataRoot(2, dangling);
    ASSERT_NE(nullptr, OrreryApplicationDir());
    const std::string app = OrreryApplicationDir();
    // An application folder of "/" adds nothing of its own, so the result is "/Documents" and not
    // "//Documents"; "/opt/app" gives "/opt/app/Documents".
    EXPECT_EQ((app == "/" ? std::string() : app) + "/Documents", OrreryDocumentsDir());
}

TEST_F(DataPathsTest, RootFolderDoesNotDoubleTheSlash)
{
    const char* argv[] = {"player", "-dataRoot", "/"};
    OrreryInitDataRoot(3, argv);
    EXPECT_STREQ("/Documents", OrreryDocumentsDir());
}
