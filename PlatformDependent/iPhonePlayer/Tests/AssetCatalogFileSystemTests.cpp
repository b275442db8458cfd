/*
 * Exercises the read-only "res:" handler over a temporary application folder, and the functions
 * that name the application, documents, library and caches folders. The first fixture writes one
 * asset of known bytes, mounts the handler in the engine's file system, and lets the tests reach
 * it through file accessors and entries or by calling the handler directly. The second fixture
 * sets an application folder and a data root, then compares the folder functions with the
 * platform's queries and with what the engine reports. Mounts, folders and log handlers are
 * process-wide, so each TearDown has to put them back.
 */
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"

#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/NSDataAsset.h"
#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "PlatformDependent/iPhonePlayer/System/FileFlags.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemiPhone.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

namespace AssetCatalogTestSupport
{
// The seek table relies on this value: from position 40, an offset of 60 lands exactly on the end
// and 61 goes past it.
const uint64_t kAssetSize = 100;

// A failed ASSERT leaves this helper only; the calling test or SetUp carries on.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), file));
    fclose(file);
}

// Byte 0 is 3, byte 1 is 10, byte 36 is 255, and byte 37 wraps to 6. No value repeats within 256
// bytes, so data read from a wrong offset cannot match by chance.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// An application folder with Assets/levels/a (100 bytes), the "res:" handler
// mounted over it, and the engine's file system started when no test did.
class AssetCatalogFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orrery-assetcatalog-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_AppFolder = pattern;
        ASSERT_EQ(0, mkdir((m_AppFolder + "/Assets").c_str(), 0755));
        ASSERT_EQ(0, mkdir((m_AppFolder + "/Assets/levels").c_str(), 0755));
        WriteFile(m_AppFolder + "/Assets/levels/a", Pattern(kAssetSize));
        // The first entry stands in the place of the program name, and the count passed below must
        // match the array.
        const char* argv[] = {"player", "-applicationDir", m_AppFolder.c_str()};
        OrreryInitApplicationDir(3, argv);

        // There is one file system per process and another test may have started it. The flag
        // makes sure that only the fixture that started it shuts it down.
        if (GetFileSystem() == nullptr)
        {
            ASSERT_TRUE(FileSystem::Start(ORRERY_NEW(LocalFileSystemiPhone, kMemFile)()));
            m_StartedFileSystem = true;
        }
        ASSERT_TRUE(GetFileSystem()->MountHandler(&m_Handler));
    }
    void TearDown() override
    {
        // The null check covers a SetUp that failed early, since TearDown runs even then. The
        // handler is a member of the fixture, so it must be unmounted before it is destroyed, and
        // before any shutdown.
        if (GetFileSystem() != nullptr)
            GetFileSystem()->UnmountHandler(&m_Handler);
        if (m_StartedFileSystem)
            FileSystem::Shutdown();
        // A process-wide switch; it is restored here so that a test that turned it off cannot
        // affect the next one, however it ended.
        NSDataAsset::setClassAvailable(true);
        SetLogEntryHandler(nullptr);
        OrreryInitApplicationDir(0, nullptr);
        const std::string command = "rm -rf '" + m_AppFolder + "'";
        EXPECT_EQ(0, system(command.c_str()));
    }

    // Gives an empty vector when the file does not open, which a comparison with the 100 expected
    // bytes reports as a failure.
    std::vector<uint8_t> ReadAll(const char* path)
    {
        FileAccessor file;
        std::vector<uint8_t> bytes;
        if (!file.Open(path, kFilePermissionRead))
            return bytes;
        bytes.resize(file.Size());
        uint64_t read = 0;
        EXPECT_TRUE(file.Read(bytes.size(), bytes.data(), &read));
        // Cut to what was really read, so a short read shows as a wrong size and not as trailing
        // zeros.
        bytes.resize(read);
        return bytes;
    }

    AssetCatalogFileSystemHandler m_Handler{"res:"};
    std::string m_AppFolder;
    bool m_StartedFileSystem = false;
};

// Points at a string owned by the running test, or is null when nothing is collected. The log
// handler has no context argument to carry it.
std::string* s_ConsoleLines = nullptr;

// Collects console lines only and ignores other log types. A line is cut at 511 characters.
bool CaptureConsole(LogType type, const char* format, va_list args)
{
    if (type == kLogTypeConsole && s_ConsoleLines != nullptr)
    {
        char line[512];
        vsnprintf(line, sizeof(line), format, args);
        s_ConsoleLines->append(line);
    }
    return false;
}
} // namespace AssetCatalogTestSupport

using AssetCatalogTestSupport::AssetCatalogFileSystemTest;
using AssetCatalogTestSupport::kAssetSize;

// No slash, one slash and two slashes after the prefix all lead to the same asset.
TEST_F(AssetCatalogFileSystemTest, PathsWithAndWithoutSlashNameTheSameAsset)
{
    const std::vector<uint8_t> expected = AssetCatalogTestSupport::Pattern(kAssetSize);
    EXPECT_EQ(expected, ReadAll("res:levels/a"));
    EXPECT_EQ(expected, ReadAll("res:/levels/a"));
    EXPECT_EQ(expected, ReadAll("res://levels/a"));
    EXPECT_EQ(&m_Handler, GetFileSystem()->GetHandlerForPath("res:levels/a"));
    // The prefix is matched with its case: "Res:" does not reach this handler.
    EXPECT_NE(&m_Handler, GetFileSystem()->GetHandlerForPath("Res:levels/a"));
}

TEST_F(AssetCatalogFileSystemTest, SeekStaysInsideTheAsset)
{
    struct SeekCase
    {
        int64_t offset;
        FileOrigin origin;
        bool ok;
        uint64_t position; // after the call; every case starts at 40
    };
    // A signed copy, because the offsets in the table are signed and some are negative.
    const int64_t size = static_cast<int64_t>(kAssetSize);
    // The end itself is a valid position: 40 + 60 = 100 succeeds and 101 is refused, leaving 40.
    // From the end, 10 gives 100 - 10 = 90. The extreme values check the arithmetic: 40 +
    // INT64_MAX overflows and INT64_MIN has no positive counterpart, so both must be refused
    // without computing a wrapped position.
    const SeekCase cases[] = {
        {size, kFileOriginBegin, true, kAssetSize},
        {size + 1, kFileOriginBegin, false, 40},
        {-1, kFileOriginBegin, false, 40},
        {60, kFileOriginCurrent, true, kAssetSize},
        {61, kFileOriginCurrent, false, 40},
        {-40, kFileOriginCurrent, true, 0},
        {-41, kFileOriginCurrent, false, 40},
        // From the end the offset counts backwards.
        {0, kFileOriginEnd, true, kAssetSize},
        {10, kFileOriginEnd, true, kAssetSize - 10},
        {size, kFileOriginEnd, true, 0},
        {size + 1, kFileOriginEnd, false, 40},
        {-1, kFileOriginEnd, false, 40},
        {INT64_MIN, kFileOriginEnd, false, 40},
        {INT64_MAX, kFileOriginCurrent, false, 40},
        // An unknown origin rewinds.
        {25, static_cast<FileOrigin>(0), true, 0},
    };
    FileAccessor file;
    ASSERT_TRUE(file.Open("res:levels/a", kFilePermissionRead));
    for (const SeekCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " origin " << c.origin);
        // All cases share one open file, so each first returns to 40; otherwise a successful case
        // would shift the start of the next.
        ASSERT_TRUE(file.Seek(40, kFileOriginBegin));
        EXPECT_EQ(c.ok, file.Seek(c.offset, c.origin));
        EXPECT_EQ(c.position, file.Position());
    }
}

TEST_F(AssetCatalogFileSystemTest, ReadsStopAtTheEnd)
{
    const std::vector<uint8_t> expected = AssetCatalogTestSupport::Pattern(kAssetSize);
    FileAccessor file;
    ASSERT_TRUE(file.Open("res:levels/a", kFilePermissionRead));
    // Position 90 leaves 10 bytes, so the request for 100 returns 10 and stops at 100.
    ASSERT_TRUE(file.Seek(kAssetSize - 10, kFileOriginBegin));
    std::vector<uint8_t> buffer(100, 0);
    uint64_t read = 0;
    ASSERT_TRUE(file.Read(100, buffer.data(), &read));
    EXPECT_EQ(10u, read);
    EXPECT_EQ(kAssetSize, file.Position());
    EXPECT_TRUE(std::equal(expected.end() - 10, expected.end(), buffer.begin()));

    // At and past the end: success with nothing read.
    read = 99;
    // `read` holds 99 beforehand, so the zero checked next has to be written by the call.
    EXPECT_TRUE(file.Read(100, buffer.data(), &read));
    EXPECT_EQ(0u, read);
    read = 99;
    // A positioned read at 105 succeeds with nothing read, whereas Seek refuses any position
    // beyond 100.
    EXPECT_TRUE(file.Read(kAssetSize + 5, 100, buffer.data(), &read));
    EXPECT_EQ(0u, read);

    // A positioned read moves the position after the bytes it read.
    ASSERT_TRUE(file.Read(20, 5, buffer.data(), &read));
    EXPECT_EQ(5u, read);
    EXPECT_EQ(25u, file.Position());
    EXPECT_TRUE(std::equal(expected.begin() + 20, expected.begin() + 25, buffer.begin()));
    // The count pointer may be null. The read still advances the position, from 25 to 28.
    EXPECT_TRUE(file.Read(3, buffer.data(), nullptr));
    EXPECT_EQ(28u, file.Position());
}

TEST_F(AssetCatalogFileSystemTest, SizeWithoutAnOpenFileOpensTheAssetForTheQuery)
{
    // The entry is never opened by the test. A size of 0 does not tell a missing asset from a
    // folder, as both give it.
    FileSystemEntry present("res:levels/a");
    EXPECT_EQ(kAssetSize, present.Size());
    FileSystemEntry missing("res:levels/none");
    EXPECT_EQ(0u, missing.Size());
    FileSystemEntry folder("res:levels");
    EXPECT_EQ(0u, folder.Size());
}

TEST_F(AssetCatalogFileSystemTest, TheHandlerIsReadOnly)
{
    FileAccessor writer;
    EXPECT_FALSE(writer.Open("res:levels/a", kFilePermissionWrite));
    FileAccessor appender;
    // The asset "b" does not exist, so this also covers append as a way to create a file.
    EXPECT_FALSE(appender.Open("res:levels/b", kFilePermissionAppend));

    FileAccessor reader;
    ASSERT_TRUE(reader.Open("res:levels/a", kFilePermissionRead));
    uint64_t written = 7;
    EXPECT_FALSE(reader.Write(1, "x", &written));
    EXPECT_FALSE(reader.Write(0, 1, "x", &written));

    FileSystemEntry entry("res:levels/a");
    EXPECT_FALSE(entry.Delete(false));
    EXPECT_FALSE(entry.CreateAsDir());
    EXPECT_FALSE(entry.IsDir());
    // The same flag values are accepted by the local file system in the last test of this file;
    // here they are refused.
    EXPECT_FALSE(entry.SetFlags(10, 10));
    FileEntryInfoList list;
    EXPECT_FALSE(GetFileSystem()->Enumerate("res:levels", list, true, kEnumSkipNothing));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(entry.Exists()) << "the asset is still there";
}

TEST_F(AssetCatalogFileSystemTest, ExistsOnlyForAssetsWithData)
{
    // Placed beside Assets, so that "res:../outside" would find a real file if the dots were
    // followed.
    AssetCatalogTestSupport::WriteFile(m_AppFolder + "/outside", {1, 2, 3});
    const struct
    {
        // Paths with "." or ".." parts are refused even where they would resolve to an existing
        // asset, as "levels/../levels/a" would. A folder does not count as existing, nor does the
        // bare prefix.
        const char* path;
        bool exists;
    } cases[] = {
        {"res:levels/a", true}, {"res:/levels/a", true},   {"res:levels/none", false},        {"res:levels", false},
        {"res:", false},        {"res:../outside", false}, {"res:levels/../levels/a", false}, {"res:levels/./a", false},
    };
    for (const auto& c : cases)
    {
        FileSystemEntry entry(c.path);
        EXPECT_EQ(c.exists, entry.Exists()) << c.path;
    }
}

TEST_F(AssetCatalogFileSystemTest, AMissingAssetDoesNotOpen)
{
    FileAccessor file;
    EXPECT_FALSE(file.Open("res:levels/none", kFilePermissionRead));
    // After the failed open, reading and seeking fail as well instead of touching a file that is
    // not there.
    uint64_t read = 5;
    char byte;
    EXPECT_FALSE(file.Read(1, &byte, &read));
    EXPECT_FALSE(file.Seek(0, kFileOriginBegin));
    EXPECT_EQ(0u, file.Position());
    // Checked last on purpose: the failed Read and Seek must not replace the reason why the open
    // failed.
    EXPECT_EQ(kFileErrorNotFound, file.GetEntry().m_LastError);
}

TEST_F(AssetCatalogFileSystemTest, CloseReleasesTheFileOnce)
{
    FileSystemEntry entry("res:levels/a");
    // Calls the handler directly, so that the handle and the error field of the entry can be
    // inspected between the steps.
    ASSERT_TRUE(m_Handler.Open(entry, kFilePermissionRead, kFileAutoBehaviorNone));
    ASSERT_NE(nullptr, entry.m_Handle);
    // An error is planted so that the check below proves that a successful Close clears it.
    entry.m_LastError = kFileErrorFailed;
    EXPECT_TRUE(m_Handler.Close(entry));
    EXPECT_EQ(nullptr, entry.m_Handle);
    EXPECT_EQ(kFileErrorNone, entry.m_LastError);
    // The handle is null by now, so a second Close reports false and has nothing left to release.
    EXPECT_FALSE(m_Handler.Close(entry));
    EXPECT_EQ(0u, m_Handler.Position(entry));
}

TEST_F(AssetCatalogFileSystemTest, PathQueriesUseThePrefix)
{
    EXPECT_TRUE(GetFileSystem()->IsAbsoluteFilePath("res:levels/a"));
    EXPECT_EQ(core::string("res:levels/a"), GetFileSystem()->ToAbsolute("res:levels/a"));
    // A bare path gets the prefix and a slash; one that already has the prefix comes back
    // unchanged, without an added slash.
    EXPECT_EQ(core::string("res:/levels/a"), m_Handler.ToAbsolute("levels/a"));
    EXPECT_EQ(core::string("res:levels/a"), m_Handler.ToAbsolute("res:levels/a"));
    EXPECT_STREQ("AssetCatalog", m_Handler.Name());
    FileSystemEntry entry("res:levels/a");
    EXPECT_TRUE(m_Handler.Lock(entry, kFileLockShared));

    // An empty prefix claims nothing instead of every path.
    SetLogEntryHandler([](LogType, const char*, va_list) { return false; });
    // Every string starts with the empty string, so a plain prefix comparison would accept both
    // paths below.
    AssetCatalogFileSystemHandler unnamed("");
    EXPECT_FALSE(unnamed.CanHandle("levels/a"));
    EXPECT_FALSE(unnamed.CanHandle(""));
}

TEST_F(AssetCatalogFileSystemTest, WithoutTheAssetClassTheAssetIsMissingAndThePathPrinted)
{
    std::string console;
    AssetCatalogTestSupport::s_ConsoleLines = &console;
    SetLogEntryHandler(AssetCatalogTestSupport::CaptureConsole);
    // The asset is still on disk; only the class that loads it is reported as absent, so Exists
    // has to turn false for that reason alone.
    NSDataAsset::setClassAvailable(false);
    FileSystemEntry entry("res:/levels/a");
    EXPECT_FALSE(entry.Exists());
    // The handler goes first and the pointer after it, both before `console` leaves scope, so no
    // later message can be appended to a dead string.
    SetLogEntryHandler(nullptr);
    AssetCatalogTestSupport::s_ConsoleLines = nullptr;
    // The printed path has lost both the prefix and the leading slash of "res:/levels/a".
    EXPECT_NE(std::string::npos, console.find("Asset catalog file system is since iOS9 (path: \"levels/a\")"))
        << console;
}

// The folder answers agree with the platform's own queries and the engine uses them.
namespace ApplicationFoldersTestSupport
{
// Creates the App folder but only names the Sandbox folder, whose path is passed on as the data
// root. Both initialisers get the same five arguments and TearDown resets both before deleting the
// tree.
class ApplicationFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orrery-folders-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        const std::string app = m_Root + "/App";
        ASSERT_EQ(0, mkdir(app.c_str(), 0755));
        const std::string sandbox = m_Root + "/Sandbox";
        const char* argv[] = {"player", "-applicationDir", app.c_str(), "-dataRoot", sandbox.c_str()};
        OrreryInitApplicationDir(5, argv);
        OrreryInitDataRoot(5, argv);
    }
    void TearDown() override
    {
        OrreryInitDataRoot(0, nullptr);
        OrreryInitApplicationDir(0, nullptr);
        const std::string command = "rm -rf '" + m_Root + "'";
        EXPECT_EQ(0, system(command.c_str()));
    }

    std::string m_Root;
};

// An empty answer becomes "(none)", so a comparison fails with a readable text instead of indexing
// an empty vector.
std::string FirstSearchPath(int directory)
{
    std::vector<std::string> paths = NSSearchPathForDirectoriesInDomains(directory, NSUserDomainMask, true);
    return paths.empty() ? std::string("(none)") : paths[0];
}
} // namespace ApplicationFoldersTestSupport

using ApplicationFoldersTestSupport::ApplicationFoldersTest;

TEST_F(ApplicationFoldersTest, FolderAnswersAgreeWithThePlatform)
{
    using ApplicationFoldersTestSupport::FirstSearchPath;
    // These must be ASSERTs: comparing a std::string with a null character pointer, as the next
    // checks would, is undefined.
    ASSERT_NE(nullptr, OrreryApplicationDir());
    ASSERT_NE(nullptr, OrreryDocumentsDir());
    ASSERT_NE(nullptr, OrreryLibraryDir());
    ASSERT_NE(nullptr, OrreryCachesDir());
    EXPECT_EQ(m_Root + "/App", OrreryApplicationDir());
    EXPECT_EQ(m_Root + "/Sandbox/Documents", OrreryDocumentsDir());
    EXPECT_EQ(m_Root + "/Sandbox/Library", OrreryLibraryDir());
    EXPECT_EQ(m_Root + "/Sandbox/Library/Caches", OrreryCachesDir());

    EXPECT_EQ(OrreryApplicationDir(), NSBundle::mainBundle()->bundlePath());
    EXPECT_EQ(OrreryDocumentsDir(), FirstSearchPath(NSDocumentDirectory));
    EXPECT_EQ(OrreryLibraryDir(), FirstSearchPath(NSLibraryDirectory));
    EXPECT_EQ(OrreryCachesDir(), FirstSearchPath(NSCachesDirectory));
}

TEST_F(ApplicationFoldersTest, TheEngineUsesTheFolders)
{
    // Compared with STREQ because both sides are C strings; EXPECT_EQ would compare the addresses.
    EXPECT_STREQ(OrreryDocumentsDir(), systeminfo::GetPersistentDataPath().c_str());
    EXPECT_STREQ(OrreryCachesDir(), systeminfo::GetTemporaryCachePath().c_str());
    LocalFileSystemiPhone local;
    EXPECT_STREQ(OrreryApplicationDir(), local.GetApplicationPath().c_str());
    EXPECT_STREQ(OrreryLibraryDir(), local.GetUserAppDataFolder().c_str());
    EXPECT_STREQ(OrreryCachesDir(), local.GetUserAppCacheFolder().c_str());
}

TEST_F(ApplicationFoldersTest, TheLocalFileSystemMarksFilesThroughTheFlagHook)
{
    const std::string path = m_Root + "/cached.bin";
    AssetCatalogTestSupport::WriteFile(path, {1});
    const unsigned char probe = 0;
    // Tries a harmless attribute first, because some file systems store none and the test could
    // then say nothing about the flags. errno is only looked at after a failed call, and other
    // errors do not skip the test.
    if (setxattr(path.c_str(), "user.orrery.probe", &probe, 1, 0) != 0 && errno == ENOTSUP)
        GTEST_SKIP() << "this file system keeps no user attributes";

    LocalFileSystemiPhone local;
    FileEntryData entry;
    ASSERT_TRUE(entry.SetPath(path.c_str()));
    local.InitializeFileEntry(entry);
    // The second argument is the mask and the third the values. 10 is 8 + 2: setting both writes
    // the attribute, a mask of 2 leaves it alone, and a mask of 8 with value 0 removes it.
    EXPECT_TRUE(local.SetFlags(entry, 10, 10));
    // With a null buffer and size 0, getxattr returns the length of the value, here one byte. For
    // a missing attribute it returns -1, which the last check of this test relies on.
    EXPECT_EQ(1, getxattr(path.c_str(), kOrreryNoBackupAttributeName, nullptr, 0));
    EXPECT_TRUE(local.SetFlags(entry, 2, 0)) << "a mask without the backup bits leaves the file alone";
    EXPECT_EQ(1, getxattr(path.c_str(), kOrreryNoBackupAttributeName, nullptr, 0));
    EXPECT_TRUE(local.SetFlags(entry, 8, 0));
    EXPECT_GT(0, getxattr(path.c_str(), kOrreryNoBackupAttributeName, nullptr, 0));
}
