/*
 * Exercises the POSIX local file handler against a real temporary folder, and the iPhone handler's
 * folder getters against the shell functions they must agree with. For the POSIX tests a fixture
 * starts the global file system around a new handler, then drives that handler directly through
 * FileEntryData records, which carry the path, the open handle and the last error from call to
 * call. An entry has to be given its path and be initialized by the handler before use. Plain
 * mkdir, symlink and stat calls prepare or check the disk independently of the handler.
 */
#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemiPhone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace localfs_tests
{
class LocalFileSystemTest : public ::testing::Test
{
protected:
    // A failed ASSERT leaves SetUp early with m_Handler still null. gtest then skips the test body
    // but still runs TearDown.
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/orrery_localfs_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        ASSERT_TRUE(FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)()));
        // The cast holds only because the line above started the file system with exactly this
        // type.
        m_Handler = static_cast<LocalFileSystemPosix*>(GetFileSystem()->GetLocalHandler());
    }
    void TearDown() override
    {
        // Null means that SetUp stopped before the file system was running, so there is nothing to
        // shut down.
        if (m_Handler != nullptr)
        {
            {
                FileSystemEntry root(m_Root.c_str());
                m_Handler->Delete(root, true);
            } // the entry goes before its handler
            FileSystem::Shutdown();
        }
    }

    std::string PathOf(const char* name) const { return m_Root + "/" + name; }

    // Uses EXPECT because gtest's fatal ASSERT macros only compile in functions that return void.
    // The path need not exist on disk.
    FileEntryData Entry(const std::string& path)
    {
        FileEntryData entry;
        EXPECT_TRUE(entry.SetPath(path.c_str()));
        m_Handler->InitializeFileEntry(entry);
        return entry;
    }

    // A failed ASSERT returns from this helper only. The calling test carries on, so one failure
    // here can cause more further down.
    void WriteFile(const char* name, const std::string& content)
    {
        FileEntryData entry = Entry(PathOf(name));
        ASSERT_TRUE(m_Handler->Open(entry, kFilePermissionWrite, kFileAutoBehaviorNone));
        uint64_t written = 0;
        ASSERT_TRUE(m_Handler->Write(entry, content.size(), content.data(), &written));
        ASSERT_EQ(written, content.size());
        ASSERT_TRUE(m_Handler->Close(entry));
    }

    // A file that does not open gives a marker text, so that callers can tell it from an empty
    // file.
    std::string ReadFile(const std::string& path)
    {
        FileEntryData entry = Entry(path);
        std::string result;
        if (!m_Handler->Open(entry, kFilePermissionRead, kFileAutoBehaviorNone))
        {
            // A failed open still leaves a holder in the entry, so it is closed on this path too.
            m_Handler->Close(entry);
            return "<missing>";
        }
        char buffer[4096];
        uint64_t read = 0;
        // Read returns false once no bytes are left, which ends the loop. A file of 200000 bytes
        // takes 48 full buffers and a last one of 3392 bytes.
        while (m_Handler->Read(entry, sizeof(buffer), buffer, &read))
            result.append(buffer, read);
        m_Handler->Close(entry);
        return result;
    }

    // Has no trailing slash, since PathOf adds the separator.
    std::string m_Root;
    // Borrowed from the running file system and not to be used after Shutdown.
    LocalFileSystemPosix* m_Handler = nullptr;
};

// The same situation, no file at the path, is tried with three permissions: reading fails with a
// not-found error, while read-write and append create the file.
TEST_F(LocalFileSystemTest, OpenMissingFileByPermission)
{
    FileEntryData reading = Entry(PathOf("missing"));
    EXPECT_FALSE(m_Handler->Open(reading, kFilePermissionRead, kFileAutoBehaviorNone));
    EXPECT_EQ(reading.m_LastError, kFileErrorNotFound);
    EXPECT_NE(reading.m_Handle, nullptr); // a failed open still leaves a holder
    EXPECT_TRUE(m_Handler->Close(reading));
    EXPECT_EQ(reading.m_Handle, nullptr);

    FileEntryData readWrite = Entry(PathOf("created"));
    ASSERT_TRUE(m_Handler->Open(readWrite, kFilePermissionReadWrite, kFileAutoBehaviorNone));
    EXPECT_TRUE(m_Handler->Close(readWrite));
    EXPECT_TRUE(m_Handler->Exists(readWrite));
    EXPECT_EQ(m_Handler->Size(readWrite), 0u);

    // One entry is opened twice. The first round creates the file with "abc" and the second must
    // add to it; an append that truncated or started at offset 0 would leave just "def".
    FileEntryData append = Entry(PathOf("log"));
    for (const char* text : {"abc", "def"})
    {
        ASSERT_TRUE(m_Handler->Open(append, kFilePermissionAppend, kFileAutoBehaviorNone));
        uint64_t written = 0;
        ASSERT_TRUE(m_Handler->Write(append, 3, text, &written));
        EXPECT_TRUE(m_Handler->Close(append));
    }
    EXPECT_EQ(ReadFile(PathOf("log")), "abcdef");
}

TEST_F(LocalFileSystemTest, ReadWriteOpenNeverTruncatesExistingFile)
{
    WriteFile("kept", "precious");
    FileEntryData entry = Entry(PathOf("kept"));
    ASSERT_TRUE(m_Handler->Open(entry, kFilePermissionReadWrite, kFileAutoBehaviorNone));
    uint64_t written = 0;
    // This form of Write takes an offset before the byte count: one byte at offset 0. The seven
    // letters after it survive only if the open did not truncate.
    ASSERT_TRUE(m_Handler->Write(entry, 0, 1, "P", &written));
    EXPECT_TRUE(m_Handler->Close(entry));
    EXPECT_EQ(ReadFile(PathOf("kept")), "Precious");

    // A failure other than a missing file (here: a folder) is not answered by creating.
    ASSERT_EQ(mkdir(PathOf("folder").c_str(), 0755), 0);
    FileEntryData folder = Entry(PathOf("folder"));
    EXPECT_FALSE(m_Handler->Open(folder, kFilePermissionReadWrite, kFileAutoBehaviorNone));
    // This differs from the not-found error of a missing file, the case in which a read-write open
    // creates one.
    EXPECT_EQ(folder.m_LastError, kFileErrorFailed);
    EXPECT_TRUE(m_Handler->Close(folder));
    EXPECT_TRUE(m_Handler->IsDir(folder));
}

TEST_F(LocalFileSystemTest, ReadSeekAndPosition)
{
    WriteFile("data", "0123456789abcdefghij");
    FileEntryData entry = Entry(PathOf("data"));
    ASSERT_TRUE(m_Handler->Open(entry, kFilePermissionRead, kFileAutoBehaviorNone));
    char buffer[32] = {};
    // A value no call here would return, so that the zero below proves that Read stored its count
    // even though it failed.
    uint64_t read = 99;
    EXPECT_FALSE(m_Handler->Read(entry, 0, buffer, &read)); // zero bytes is not a read
    EXPECT_EQ(read, 0u);

    // The file has 20 bytes, so 10 back from the end is position 10. The read then asks for 32
    // bytes and gets 10, which counts as success.
    ASSERT_TRUE(m_Handler->Seek(entry, -10, kFileOriginEnd));
    EXPECT_EQ(m_Handler->Position(entry), 10u);
    ASSERT_TRUE(m_Handler->Read(entry, sizeof(buffer), buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "abcdefghij");

    read = 99;
    EXPECT_FALSE(m_Handler->Read(entry, sizeof(buffer), buffer, &read)); // end of file
    EXPECT_EQ(read, 0u);

    // The form with an offset reads from byte 3 although the position was at the end of the file.
    ASSERT_TRUE(m_Handler->Read(entry, 3, 4, buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "3456");
    // The position can be at most 20 here, so going back 100 would land before the start and is
    // refused.
    EXPECT_FALSE(m_Handler->Seek(entry, -100, kFileOriginCurrent));
    EXPECT_TRUE(m_Handler->Close(entry));

    // Nothing open: every file operation fails quietly.
    EXPECT_FALSE(m_Handler->Read(entry, 4, buffer, &read));
    EXPECT_FALSE(m_Handler->Seek(entry, 0, kFileOriginBegin));
    // Zero is also the position at the start of an open file, so it does not by itself tell that
    // nothing is open.
    EXPECT_EQ(m_Handler->Position(entry), 0u);
}

TEST_F(LocalFileSystemTest, ToAbsoluteParentAndFilename)
{
    const core::string home = m_Handler->GetHomeDirectoryPath();
    // The current directory is set through a static call and outlives this test's handler, so the
    // previous value is kept and put back below.
    const core::string previous = LocalFileSystemHandler::SetCurrentDirectory("/work/here");
    EXPECT_EQ(std::string(m_Handler->ToAbsolute("/a").c_str()), "/a");
    EXPECT_EQ(std::string(m_Handler->ToAbsolute("~/a").c_str()), std::string(home.c_str()) + "/a");
    EXPECT_EQ(std::string(m_Handler->ToAbsolute("a/b").c_str()), "/work/here/a/b");
    LocalFileSystemHandler::SetCurrentDirectory(previous.c_str());

    struct ParentCase
    {
        const char* path;
        bool found;
        const char* parent;
    };
    // A trailing slash does not count as a level, a bare name has no parent, an item directly
    // below the root has an empty one, and backslashes come back as forward slashes.
    for (const ParentCase& c : {ParentCase{"/a/b/", true, "/a"}, ParentCase{"a", false, ""}, ParentCase{"/a", true, ""},
                                ParentCase{"x\\y\\z", true, "x/y"}})
    {
        FileEntryData entry = Entry(c.path);
        // Starts with a text that no case expects, so a successful call must really store its
        // result, even the empty parent of "/a".
        core::string parent("unchanged");
        EXPECT_EQ(m_Handler->Parent(entry, parent), c.found) << c.path;
        if (c.found)
        {
            EXPECT_EQ(std::string(parent.c_str()), c.parent) << c.path;
        }
    }

    struct NameCase
    {
        const char* path;
        const char* name;
    };
    // Both kinds of slash separate names, and a path without one is its own file name.
    for (const NameCase& c : {NameCase{"a\\b", "b"}, NameCase{"ab", "ab"}, NameCase{"/x/y.txt", "y.txt"}})
    {
        FileEntryData entry = Entry(c.path);
        EXPECT_STREQ(m_Handler->Filename(entry), c.name);
    }
}

TEST_F(LocalFileSystemTest, DeleteFoldersAndLinks)
{
    ASSERT_EQ(mkdir(PathOf("tree").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(PathOf("tree/sub").c_str(), 0755), 0);
    WriteFile("tree/sub/leaf", "x");
    WriteFile("tree/top", "y");
    ASSERT_EQ(mkdir(PathOf("target").c_str(), 0755), 0);
    WriteFile("target/kept", "z");
    // The link sits inside the tree but points to a folder beside it, so deleting through the link
    // would show up as a lost target/kept.
    ASSERT_EQ(symlink(PathOf("target").c_str(), PathOf("tree/link").c_str()), 0);

    FileEntryData tree = Entry(PathOf("tree"));
    EXPECT_FALSE(m_Handler->Delete(tree, false));
    EXPECT_TRUE(m_Handler->Exists(tree));

    FileEntryData link = Entry(PathOf("tree/link"));
    EXPECT_TRUE(m_Handler->IsSymLink(link));
    // IsDir looks through the link while IsSymLink looks at the link itself. A recursive delete
    // that asked only IsDir would descend into the target.
    EXPECT_TRUE(m_Handler->IsDir(link));

    EXPECT_TRUE(m_Handler->Delete(tree, true));
    EXPECT_FALSE(m_Handler->Exists(tree));
    EXPECT_EQ(ReadFile(PathOf("target/kept")), "z"); // a link is removed, never followed
}

TEST_F(LocalFileSystemTest, EnumerateOrderAndSkippedFolders)
{
    ASSERT_EQ(mkdir(PathOf("d").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(PathOf("d/e").c_str(), 0755), 0);
    WriteFile("d/e/f", "1");
    WriteFile("g", "2");
    WriteFile(".hidden", "3");

    FileEntryInfoList all(kMemFile);
    // The root is passed with a trailing slash, yet the listed paths must equal those of PathOf,
    // without a doubled slash.
    ASSERT_TRUE(m_Handler->Enumerate((m_Root + "/").c_str(), all, true, nullptr, kEnumSkipNothing));
    std::vector<std::string> paths;
    for (size_t i = 0; i < all.size(); ++i)
        paths.push_back(all[i].path);
    // These are d, d/e, d/e/f, g and .hidden; the listed root is not among them.
    ASSERT_EQ(paths.size(), 5u);
    auto indexOf = [&](const std::string& path)
    {
        for (size_t i = 0; i < paths.size(); ++i)
            if (paths[i] == path)
                return static_cast<int>(i);
        return -1;
    };
    // The order of items within a folder is up to the system, so only the positions of d, e and f
    // relative to each other are checked. Each is the sole item of the one before.
    const int d = indexOf(PathOf("d")), e = indexOf(PathOf("d/e")), f = indexOf(PathOf("d/e/f"));
    ASSERT_GE(d, 0);
    EXPECT_EQ(e, d + 1); // a folder's own entry comes right before its contents
    EXPECT_EQ(f, e + 1);
    const int hidden = indexOf(PathOf(".hidden"));
    ASSERT_GE(hidden, 0);
    EXPECT_TRUE(all[hidden].isHidden);
    EXPECT_TRUE(all[d].isDirectory);
    EXPECT_NE(all[d].lastModified, DateTime());

    FileEntryInfoList noFolders(kMemFile);
    // Skipping folders also keeps a recursive listing from going into them: g and .hidden remain,
    // and d/e/f is not reached.
    ASSERT_TRUE(m_Handler->Enumerate(m_Root.c_str(), noFolders, true, nullptr, kEnumSkipFolders));
    for (size_t i = 0; i < noFolders.size(); ++i)
        EXPECT_EQ(std::string(noFolders[i].path).find("/d/"), std::string::npos) << noFolders[i].path;
    EXPECT_EQ(noFolders.size(), 2u);

    FileEntryInfoList none(kMemFile);
    EXPECT_FALSE(m_Handler->Enumerate(PathOf("nope").c_str(), none, true, nullptr, kEnumSkipNothing));
}

TEST_F(LocalFileSystemTest, ExclusiveLockFailsAtOnceAndLeavesEntryClosed)
{
    WriteFile("locked", "x");
    FileEntryData owner = Entry(PathOf("locked"));
    ASSERT_TRUE(m_Handler->Lock(owner, kFileLockExclusive));
    EXPECT_TRUE(m_Handler->IsLocked(owner));

    // A second open file description conflicts like another process would.
    FileEntryData other = Entry(PathOf("locked"));
    // A lock that waited would hang here, because the owner is held by this same thread.
    EXPECT_FALSE(m_Handler->Lock(other, kFileLockExclusive));
    // Unlike a failed Open, a failed Lock leaves no holder behind, so no Close is needed.
    EXPECT_EQ(other.m_Handle, nullptr);

    FileEntryData folder = Entry(m_Root);
    EXPECT_TRUE(m_Handler->IsLocked(folder)); // a folder is in use when an item is

    // Unlocking also closes the file that Lock opened, which is why a second unlock has nothing to
    // work on.
    EXPECT_TRUE(m_Handler->Lock(owner, kFileLockUnlock));
    EXPECT_EQ(owner.m_Handle, nullptr);
    EXPECT_FALSE(m_Handler->IsLocked(owner));
    EXPECT_FALSE(m_Handler->Lock(owner, kFileLockUnlock)); // not open
    EXPECT_EQ(ReadFile(PathOf("locked")), "x");
}

TEST_F(LocalFileSystemTest, CopyEmptyAndMultiChunkFiles)
{
    WriteFile("empty", "");
    FileEntryData from = Entry(PathOf("empty"));
    FileEntryData to = Entry(PathOf("empty-copy"));
    // Read reports false when there are no bytes, and Copy must not take that for a failure.
    EXPECT_TRUE(m_Handler->Copy(from, to));
    EXPECT_EQ(ReadFile(PathOf("empty-copy")), "");

    std::string big(200000, '\0');
    // i * 7 alone repeats every 256 bytes. The second term shifts each block of 65536 by one, so
    // byte 0 is 0 but byte 65536 is 1, and a lost, repeated or swapped block is noticed.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 65536);
    WriteFile("big", big);
    FileEntryData bigFrom = Entry(PathOf("big"));
    FileEntryData bigTo = Entry(PathOf("big-copy"));
    EXPECT_TRUE(m_Handler->Copy(bigFrom, bigTo));
    // Compared inside EXPECT_TRUE so that a failure does not print 200000 bytes twice.
    EXPECT_TRUE(ReadFile(PathOf("big-copy")) == big);

    FileEntryData missing = Entry(PathOf("missing"));
    EXPECT_FALSE(m_Handler->Copy(missing, to));

    // Onto itself (here through a link) must fail and keep the contents.
    ASSERT_EQ(symlink(PathOf("big").c_str(), PathOf("alias").c_str()), 0);
    FileEntryData alias = Entry(PathOf("alias"));
    EXPECT_FALSE(m_Handler->Copy(bigFrom, alias));
    EXPECT_TRUE(ReadFile(PathOf("big")) == big);
}

TEST_F(LocalFileSystemTest, CreateMoveLengthAndReadOnly)
{
    FileEntryData file = Entry(PathOf("new"));
    EXPECT_TRUE(m_Handler->CreateAsFile(file));
    EXPECT_FALSE(m_Handler->CreateAsFile(file)); // exists already
    WriteFile("new", "hello world");
    // Cuts the 11 bytes of "hello world" to "hello", which the read after the move confirms.
    EXPECT_TRUE(m_Handler->SetLength(file, 5));
    EXPECT_EQ(m_Handler->Size(file), 5u);

    EXPECT_TRUE(m_Handler->SetReadOnly(file, true));
    EXPECT_TRUE(m_Handler->IsReadOnly(file));
    EXPECT_TRUE(m_Handler->SetReadOnly(file, false));
    EXPECT_FALSE(m_Handler->IsReadOnly(file));

    FileEntryData moved = Entry(PathOf("moved"));
    EXPECT_TRUE(m_Handler->AtomicMove(file, moved));
    EXPECT_EQ(ReadFile(PathOf("moved")), "hello");
    // The entry still names the old path after the move, so a second move finds no source and must
    // leave the moved file alone.
    EXPECT_FALSE(m_Handler->AtomicMove(file, moved));
    EXPECT_EQ(file.m_LastError, kFileErrorNotFound);

    FileEntryData dir = Entry(PathOf("dir"));
    EXPECT_TRUE(m_Handler->CreateAsDir(dir));
    EXPECT_FALSE(m_Handler->CreateAsDir(dir));
    EXPECT_TRUE(m_Handler->IsDir(dir));
    EXPECT_TRUE(m_Handler->Touch(dir));
    uint64_t bytes = 0;
    EXPECT_TRUE(m_Handler->GetAvailableDiskSpace(m_Root.c_str(), bytes));
    EXPECT_FALSE(m_Handler->GetAvailableDiskSpace(PathOf("nope").c_str(), bytes));
}
TEST_F(LocalFileSystemTest, UserFoldersFollowHome)
{
    const char* savedHome = getenv("HOME");
    // Copied because setenv may invalidate the text getenv returned. Afterwards savedHome is only
    // compared with null.
    const std::string previousHome = savedHome != nullptr ? savedHome : "";
    ASSERT_EQ(setenv("HOME", m_Root.c_str(), 1), 0);
    // A separate handler made while HOME points to the test folder. All its answers are copied
    // before HOME is restored, as the variable belongs to the whole process.
    LocalFileSystemPosix fresh;
    const std::string config = fresh.GetUserConfigFolder().c_str();
    const std::string caches = fresh.GetUserAppCacheFolder().c_str();
    const std::string home = fresh.GetHomeDirectoryPath().c_str();
    if (savedHome != nullptr)
        setenv("HOME", previousHome.c_str(), 1);
    else
        unsetenv("HOME");

    EXPECT_EQ(config, PathOf(".config/orrery3d"));
    EXPECT_EQ(caches, PathOf(".config/orrery3d/Caches"));
    EXPECT_EQ(home, m_Root);
    struct stat status;
    // The test folder started empty, so asking for the cache folder must also have created it with
    // its parents.
    ASSERT_EQ(stat(caches.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(std::string(fresh.GetApplicationContentsPath().c_str()), "Data");
}
TEST(LocalFileSystemiPhoneTest, FoldersComeFromTheShell)
{
    LocalFileSystemiPhone handler;
    // Either shell function may return null, which is mapped to an empty text here because a
    // std::string cannot be built from null.
    const char* bundle = OrreryApplicationDir();
    const std::string expectedBundle = bundle != nullptr ? bundle : "";
    EXPECT_EQ(std::string(handler.GetApplicationFolder().c_str()), expectedBundle);
    EXPECT_EQ(std::string(handler.GetExecutablePath().c_str()), expectedBundle);
    const core::string data = AppendPathName(core::string(expectedBundle.c_str()), core::string("Data"));
    EXPECT_EQ(std::string(handler.GetApplicationContentsPath().c_str()), std::string(data.c_str()));
    EXPECT_EQ(std::string(handler.GetApplicationManagedPath().c_str()),
              std::string(AppendPathName(data, core::string("Managed")).c_str()));
    const char* caches = OrreryCachesDir();
    EXPECT_EQ(std::string(handler.GetUserAppCacheFolder().c_str()), std::string(caches != nullptr ? caches : ""));
}
} // namespace localfs_tests
