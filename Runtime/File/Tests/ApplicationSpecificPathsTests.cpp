/*
 * Checks that the persistent data and cache folders are created on demand beneath a data root, and
 * that a root which cannot hold folders yields empty paths. The fixture makes a fresh temporary
 * directory, starts a real local file system and removes both afterwards. A test points the data
 * root at a path by passing a made-up command line, then compares the returned paths with what is
 * on disk.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "Runtime/File/ApplicationSpecificPaths.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"

namespace ApplicationSpecificPathsTestSupport
{
bool IsFolder(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IgnoreAppPathLog(LogType, const char*, va_list)
{
    return true;
}

class ApplicationSpecificPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array is required because mkdtemp replaces the X characters in place with the
        // name it picked.
        char pattern[] = "/tmp/orrery-datapaths-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
        ASSERT_TRUE(FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)()));
    }
    void TearDown() override
    {
        FileSystem::Shutdown();
        // Initialising again without arguments keeps the root of this test from carrying over into
        // the next one.
        OrreryInitDataRoot(0, nullptr);
        SetLogEntryHandler(nullptr);
        std::string command = "rm -rf '" + root + "'";
        EXPECT_EQ(0, system(command.c_str()));
    }
    void UseRoot(const std::string& path)
    {
        const char* argv[] = {"player", "-dataRoot", path.c_str()};
        OrreryInitDataRoot(3, argv);
    }

    std::string root;
};
} // namespace ApplicationSpecificPathsTestSupport

using ApplicationSpecificPathsTestSupport::ApplicationSpecificPathsTest;

TEST_F(ApplicationSpecificPathsTest, MissingFoldersAreCreatedAndExistingOnesKept)
{
    UseRoot(root);
    // The call under test comes first, because asking for the path is what creates the folder
    // checked on the following line.
    EXPECT_EQ(core::string((root + "/Documents").c_str()), GetPersistentDataPathApplicationSpecific());
    EXPECT_TRUE(ApplicationSpecificPathsTestSupport::IsFolder(root + "/Documents"));
    EXPECT_EQ(core::string((root + "/Library/Caches").c_str()), GetTemporaryCachePathApplicationSpecific());
    EXPECT_TRUE(ApplicationSpecificPathsTestSupport::IsFolder(root + "/Library/Caches"));

    // Asking again finds them and keeps what they hold.
    FILE* file = fopen((root + "/Documents/save").c_str(), "w");
    // The marker file would vanish if the second request recreated the folder instead of finding
    // it.
    ASSERT_NE(nullptr, file);
    fclose(file);
    EXPECT_EQ(core::string((root + "/Documents").c_str()), GetPersistentDataPathApplicationSpecific());
    EXPECT_EQ(0, access((root + "/Documents/save").c_str(), F_OK));
}

TEST_F(ApplicationSpecificPathsTest, FolderThatCannotBeCreatedGivesAnEmptyPath)
{
    // The data root is a regular file, so nothing can be created beneath it.
    const std::string blocker = root + "/blocker";
    // A regular file blocks folder creation whatever the user's permissions, so the failure does
    // not depend on who runs the test.
    FILE* file = fopen(blocker.c_str(), "w");
    ASSERT_NE(nullptr, file);
    fclose(file);
    UseRoot(blocker);
    // Installed only for the calls that are expected to fail; TearDown takes it out again.
    SetLogEntryHandler(ApplicationSpecificPathsTestSupport::IgnoreAppPathLog);
    EXPECT_TRUE(GetPersistentDataPathApplicationSpecific().empty());
    EXPECT_TRUE(GetTemporaryCachePathApplicationSpecific().empty());
}

TEST_F(ApplicationSpecificPathsTest, AppDataPathAndCacheIdentifier)
{
    EXPECT_EQ(AppendPathName(GetFileSystem()->GetApplicationFolder(), core::string("Data")), GetAppDataPath());
    EXPECT_EQ(core::string("Shared"), GetDefaultApplicationIdentifierForCache());
}
