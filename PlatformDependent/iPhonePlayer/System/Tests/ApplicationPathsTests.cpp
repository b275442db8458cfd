/*
 * Checks how the application folder is chosen: the command-line switch first, then
 * ORRERY_APPLICATION_DIR, then the folder of the running executable. Each test prepares the
 * environment or an argument list, calls OrreryInitApplicationDir and reads the result back
 * through OrreryApplicationDir. Folder and environment belong to the whole process, so the fixture
 * resets both after each test.
 */
#include <gtest/gtest.h>

#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// Restores the process's own application folder after each test.
class ApplicationPathsTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The variable goes first, because OrreryInitApplicationDir reads it when no switch is
        // given.
        unsetenv("ORRERY_APPLICATION_DIR");
        OrreryInitApplicationDir(0, nullptr);
    }
};

TEST_F(ApplicationPathsTest, DefaultsToTheExecutablesFolder)
{
    unsetenv("ORRERY_APPLICATION_DIR");
    OrreryInitApplicationDir(0, nullptr);
    char exe[4096];
    // readlink writes no terminator, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    std::string expected(exe);
    // Cuts at the last slash: "/opt/app/player" becomes "/opt/app".
    expected.resize(expected.rfind('/'));
    ASSERT_NE(OrreryApplicationDir(), nullptr);
    EXPECT_EQ(expected, OrreryApplicationDir());
}

TEST_F(ApplicationPathsTest, SwitchWinsOverEnvironmentAndTrailingSlashesGo)
{
    setenv("ORRERY_APPLICATION_DIR", "/from/env", 1);
    // The capitals show that the switch is matched without regard to case.
    const char* args[] = {"player", "-APPLICATIONDIR", "/from/switch//"};
    OrreryInitApplicationDir(3, args);
    EXPECT_STREQ("/from/switch", OrreryApplicationDir());

    // A switch with nothing after it is ignored, so the variable set above decides.
    const char* noValue[] = {"player", "-applicationDir"};
    OrreryInitApplicationDir(2, noValue);
    EXPECT_STREQ("/from/env", OrreryApplicationDir());
}

// The engine later moves its current folder, so a relative folder must not stay relative.
TEST_F(ApplicationPathsTest, RelativeFolderIsTakenFromTheWorkingFolder)
{
    char working[4096];
    ASSERT_NE(getcwd(working, sizeof(working)), nullptr);
    const char* args[] = {"player", "-applicationDir", "build/app/"};
    OrreryInitApplicationDir(3, args);
    EXPECT_EQ(std::string(working) + "/build/app", OrreryApplicationDir());
}
} // namespace
