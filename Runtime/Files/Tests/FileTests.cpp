/*
 * Tests File and the path helpers against InMemoryDisk, a file system handler that keeps file
 * contents in a map and folder names in a set. The fixture hands a new disk to FileSystem::Start,
 * so calls made through File or a helper end up in its overrides, which look entries up by
 * absolute path. Tests seed and inspect those containers directly and flip the disk's switches to
 * force failures. Where the disk reports plain facts, such as a short write or an entry that
 * already exists, the tests check how File and the helpers turn them into results.
 */
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace file_helper_tests
{
// Files and folders in maps; absolute paths begin with '/'.
class InMemoryDisk : public LocalFileSystemHandler
{
public:
    // State behind an entry's m_Handle, allocated by Open and freed by Close. data points into the
    // files map; std::map keeps its nodes in place when others are added, but erasing the entry
    // while it is open would leave the pointer dangling.
    struct OpenFile
    {
        std::string* data;
        uint64_t position;
    };

    // Contents by absolute path. Folders are kept apart, so a path is a file or a directory
    // depending on which container holds it.
    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    // Counts every call to Open, including those that fail.
    int openAttempts = 0;
    bool failOpens = false;
    bool failCloses = false;
    bool failCreateDir = false;
    // Largest number of bytes one Write call stores; the default leaves writes uncapped.
    uint64_t writeLimit = UINT64_MAX;

    // Folders cannot be opened. A missing file fails for reading but is created empty for any
    // other permission; an existing file keeps its contents, as nothing is truncated here.
    bool Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior) override
    {
        ++openAttempts;
        if (failOpens || folders.count(entry.m_Path))
            return false;
        auto it = files.find(entry.m_Path);
        if (it == files.end())
        {
            if (permission == kFilePermissionRead)
                return false;
            it = files.emplace(entry.m_Path, std::string()).first;
        }
        entry.m_Handle = new OpenFile{&it->second, 0};
        return true;
    }
    // Reads at most what is left after position. With "hello world", position 6 and size 16 give
    // min(16, 5) = 5 bytes. Position 11, the very end, succeeds with 0 bytes, while 12 fails.
    bool Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) override
    {
        OpenFile* file = static_cast<OpenFile*>(entry.m_Handle);
        if (!file || position > file->data->size())
            return false;
        const uint64_t count = std::min<uint64_t>(size, file->data->size() - position);
        memcpy(buffer, file->data->data() + position, count);
        *read = count;
        return true;
    }
    // Without a position the read starts at byte 0, not where the last one ended.
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* read) override
    {
        return Read(entry, 0, size, buffer, read);
    }
    // Returns true even when writeLimit cuts the size; only *written tells the caller about the
    // short write. Bytes beyond the written range are kept.
    bool Write(FileEntryData& entry, uint64_t position, uint64_t size, const void* source, uint64_t* written) override
    {
        OpenFile* file = static_cast<OpenFile*>(entry.m_Handle);
        if (!file)
            return false;
        size = std::min(size, writeLimit);
        // Grow first, so that the copy below has room. A position past the end leaves a
        // zero-filled gap.
        if (file->data->size() < position + size)
            file->data->resize(position + size);
        memcpy(&(*file->data)[position], source, size);
        *written = size;
        return true;
    }
    bool Write(FileEntryData& entry, uint64_t size, const void* source, uint64_t* written) override
    {
        return Write(entry, 0, size, source, written);
    }
    // The handle is freed and cleared even when failCloses makes the call report failure, so
    // nothing leaks and closing again just deletes null.
    bool Close(FileEntryData& entry) override
    {
        delete static_cast<OpenFile*>(entry.m_Handle);
        entry.m_Handle = nullptr;
        return !failCloses;
    }
    bool Seek(FileEntryData&, int64_t, FileOrigin) override { return false; }
    // Always 0, so the positions that the tests read from File::GetPosition must be tracked by
    // File itself.
    uint64_t Position(FileEntryData&) override { return 0; }
    bool SetLength(FileEntryData&, uint64_t) override { return false; }
    // Looks up by path and not by handle, so it also works for entries that were never opened; a
    // missing file has size 0.
    uint64_t Size(FileEntryData& entry) override
    {
        auto it = files.find(entry.m_Path);
        return it == files.end() ? 0 : it->second.size();
    }
    bool CanHandle(const char*) const override { return true; }
    // With /cwd as the current directory, "f" becomes "/cwd/f", "" becomes "/cwd" and "/x" stays
    // as it is. Dots and repeated slashes are not resolved.
    core::string ToAbsolute(const char* path) const override
    {
        if (path[0] == '/')
            return core::string(path);
        core::string result = CurrentDirectory();
        if (path[0] != 0)
        {
            result += "/";
            result += path;
        }
        return result;
    }
    bool IsAbsoluteFilePath(const char* path) const override { return path[0] == '/'; }
    // Makes this disk the handler for the entry, so operations on it come back to these overrides.
    void InitializeFileEntry(FileEntryData& entry) override { entry.m_Handler = entry.m_FileHandler = this; }
    void DestroyFileEntry(FileEntryData&) override {}
    const char* Name() const override { return "InMemoryDisk"; }
    bool IsDir(FileEntryData& entry) override { return folders.count(entry.m_Path) != 0; }
    // False when the file already exists, whose contents are then left alone.
    // CreateAsFileIfNotExists must therefore produce its success for an existing file itself.
    bool CreateAsFile(FileEntryData& entry) override { return files.emplace(entry.m_Path, std::string()).second; }
    // False for an existing folder too. Parents are not checked, so a missing level would go
    // unnoticed unless a test looks for it.
    bool CreateAsDir(FileEntryData& entry) override { return !failCreateDir && folders.insert(entry.m_Path).second; }
    // Both erases run and their counts are added, so the result is false only if neither held the
    // path. Children of a deleted folder stay.
    bool Delete(FileEntryData& entry, bool) override
    {
        return files.erase(entry.m_Path) + folders.erase(entry.m_Path) != 0;
    }
    bool Lock(FileEntryData&, FileLockMode) override { return false; }
    bool Enumerate(const char* path, FileEntryInfoList& list, bool, void**, FileEnumerationFlag) override
    {
        // The trailing slash limits matches to whole components: "/cwd/dir/" matches "/cwd/dir/a"
        // but not "/cwd/dirx/c". Files at any depth below are listed by absolute path, folders are
        // not.
        const std::string prefix = std::string(path) + "/";
        for (const auto& item : files)
            if (item.first.compare(0, prefix.size(), prefix) == 0)
                strcpy(list.emplace_back().path, item.first.c_str());
        return true;
    }
    bool Exists(FileEntryData& entry) override
    {
        return files.count(entry.m_Path) != 0 || folders.count(entry.m_Path) != 0;
    }
    // Fixed text that the CreateDirectory failure test expects to find in the log.
    core::string LastErrorMessage() const override { return core::string("disk full"); }

    core::string GetApplicationPath() const override { return core::string("/app/Player"); }
    core::string GetApplicationFolder() const override { return core::string("/app"); }
    core::string GetApplicationManagedPath() const override { return core::string(); }
    core::string GetApplicationContentsPath() const override { return core::string(); }
    core::string GetUserAppCacheFolder() const override { return core::string(); }
    core::string GetUserAppDataFolder() const override { return core::string(); }
    core::string GetUserConfigFolder() const override { return core::string(); }
    bool GetAvailableDiskSpace(const char*, uint64_t& bytes) const override
    {
        bytes = 0;
        return true;
    }
};

class FileHelpersTest : public ::testing::Test
{
protected:
    // A fatal failure here skips the test body, so no test runs on a disk that did not start.
    void SetUp() override
    {
        disk = ORRERY_NEW(InMemoryDisk, kMemFile)();
        ASSERT_TRUE(FileSystem::Start(disk));
        File::SetCurrentDirectory("/cwd");
        disk->folders.insert("/cwd");
    }
    // Ends the file system started in SetUp, so that the suite without a fixture finds
    // GetFileSystem() null.
    void TearDown() override
    {
        File::CleanupClass();
        FileSystem::Shutdown();
    }

    InMemoryDisk* disk = nullptr;
};

// Writes land at offsets 0 and 5, giving "hello world". The reads then show that an explicit
// offset also moves the position, and that a read at 11 returns nothing.
TEST_F(FileHelpersTest, FileReadsAndWritesAdvanceThePosition)
{
    File file;
    ASSERT_TRUE(file.Open("data.bin", File::kWritePermission));
    EXPECT_TRUE(file.IsValid());
    EXPECT_TRUE(file.Write("hello", 5));
    EXPECT_TRUE(file.Write(" world", 6));
    EXPECT_EQ(file.GetPosition(), 11u);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsValid());
    EXPECT_EQ(disk->files["/cwd/data.bin"], "hello world");

    ASSERT_TRUE(file.Open("/cwd/data.bin", File::kReadPermission));
    EXPECT_EQ(file.GetFileLength(), 11u);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(6, buffer, 5), 5u);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(file.GetPosition(), 11u);
    EXPECT_EQ(file.Read(buffer, 4), 0u); // at the end
    EXPECT_EQ(file.Read(0, buffer, 16), 11u);
    EXPECT_EQ(file.GetPosition(), 11u);
}

// The disk stores "abc" and returns true with 3 written; File has to compare that with the 6
// requested and report failure, while still advancing by 3.
TEST_F(FileHelpersTest, ShortWriteIsReportedAsFailure)
{
    File file;
    ASSERT_TRUE(file.Open("short", File::kWritePermission));
    disk->writeLimit = 3;
    EXPECT_FALSE(file.Write("abcdef", 6));
    EXPECT_EQ(file.GetPosition(), 3u);
}

// The disk refuses to create a missing file for reading, so File never gets a handle.
TEST_F(FileHelpersTest, FailedOpenLeavesAnInvalidFileAndOperationsFailCleanly)
{
    File file;
    EXPECT_FALSE(file.Open("missing", File::kReadPermission));
    EXPECT_EQ(disk->openAttempts, 1);
    EXPECT_FALSE(file.IsValid());
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_EQ(file.GetFileLength(), 0u);
    EXPECT_TRUE(file.Close()); // closing a closed file is harmless
}

// failOpens refuses before the path is looked up, so the attempts are counted without "locked"
// having to exist.
TEST_F(FileHelpersTest, RetryBitMakesFiveOpenAttempts)
{
    disk->failOpens = true;
    File file;
    EXPECT_FALSE(file.Open("locked", File::kReadPermission, File::kRetryOnOpenFail));
    EXPECT_EQ(disk->openAttempts, File::kOpenAttempts);
    EXPECT_FALSE(file.IsValid());
}

// The position is 4 after reading "a"; it must be back at 0 once "b" is open.
TEST_F(FileHelpersTest, ReopeningReleasesThePreviousFile)
{
    disk->files["/cwd/a"] = "aaaa";
    disk->files["/cwd/b"] = "bb";
    File file;
    ASSERT_TRUE(file.Open("a", File::kReadPermission));
    char buffer[4];
    file.Read(buffer, 4);
    ASSERT_TRUE(file.Open("b", File::kReadPermission));
    EXPECT_EQ(file.GetPosition(), 0u);
    EXPECT_EQ(file.GetFileLength(), 2u);
}

TEST_F(FileHelpersTest, FailedCloseIsLoggedWithThePath)
{
    File file;
    ASSERT_TRUE(file.Open("c", File::kWritePermission));
    // Set after Open, and the log capture begins before Close so that its message is caught.
    disk->failCloses = true;
    LogCapture log;
    EXPECT_FALSE(file.Close());
    EXPECT_TRUE(log.Contains("Closing file /cwd/c"));
    EXPECT_FALSE(file.IsValid());
}

TEST_F(FileHelpersTest, ExistenceQueriesDistinguishFilesAndDirectories)
{
    disk->files["/cwd/f"] = "123";
    disk->folders.insert("/cwd/d");
    EXPECT_TRUE(IsFileCreated("f"));
    EXPECT_FALSE(IsDirectoryCreated("f"));
    EXPECT_TRUE(IsDirectoryCreated("d"));
    EXPECT_FALSE(IsFileCreated("d"));
    EXPECT_TRUE(IsPathCreated("d"));
    // The disk would turn "" into /cwd, which exists, so this false has to come from the helper.
    EXPECT_FALSE(IsPathCreated(""));
    EXPECT_FALSE(IsPathCreated("nothing"));
    EXPECT_EQ(GetFileLength("f"), 3u);
    EXPECT_EQ(PathToAbsolutePath("f"), "/cwd/f");
    EXPECT_TRUE(IsAbsoluteFilePath("/x"));
    EXPECT_FALSE(IsAbsoluteFilePath("x"));
    EXPECT_EQ(GetApplicationFolder(), "/app");
    EXPECT_EQ(File::GetCurrentDirectory(), "/cwd");
}

TEST_F(FileHelpersTest, CreateDirectoryAndItsFailureMessage)
{
    disk->files["/cwd/file"] = "";
    EXPECT_TRUE(CreateDirectory("new"));
    EXPECT_TRUE(disk->folders.count("/cwd/new"));
    // The disk returns false for a folder it already has; the helper must still treat that as
    // success.
    EXPECT_TRUE(CreateDirectory("new")); // exists as a directory
    EXPECT_FALSE(CreateDirectory("file"));

    disk->failCreateDir = true;
    LogCapture log;
    EXPECT_FALSE(CreateDirectory("other"));
    EXPECT_TRUE(log.Contains("CreateDirectory '/cwd/other' failed: disk full (current dir: /cwd)"));
}

// Each level is checked by itself, because the disk would accept /cwd/a/b/c without its parents.
TEST_F(FileHelpersTest, CreateDirectoryRecursiveBuildsEveryLevel)
{
    EXPECT_TRUE(CreateDirectoryRecursive("/cwd/a/b/c"));
    EXPECT_TRUE(disk->folders.count("/cwd/a"));
    EXPECT_TRUE(disk->folders.count("/cwd/a/b"));
    EXPECT_TRUE(disk->folders.count("/cwd/a/b/c"));

    disk->files["/cwd/a/f"] = "";
    EXPECT_FALSE(CreateDirectoryRecursive("/cwd/a/f"));   // an existing file
    EXPECT_FALSE(CreateDirectoryRecursive("/cwd/a/f/g")); // under a file
    EXPECT_TRUE(CreateDirectoryRecursive(""));            // the current directory exists
    EXPECT_TRUE(CreateDirectoryRecursive("lone"));        // one relative component is created
    EXPECT_TRUE(disk->folders.count("/cwd/lone"));
    EXPECT_TRUE(CreateDirectoryRecursive("/top/sub")); // up to the root
    EXPECT_TRUE(disk->folders.count("/top/sub"));
}

TEST_F(FileHelpersTest, CreateIfNotExistsAndDelete)
{
    disk->files["/cwd/f"] = "";
    EXPECT_FALSE(CreateAsDirectoryIfNotExists("f", false));
    EXPECT_TRUE(CreateAsDirectoryIfNotExists("x/y", true));
    EXPECT_TRUE(IsDirectoryCreated("x/y"));
    EXPECT_TRUE(CreateAsFileIfNotExists("f"));
    // "x" became a folder when "x/y" was created, so no file may take its name.
    EXPECT_FALSE(CreateAsFileIfNotExists("x"));
    EXPECT_TRUE(CreateAsFileIfNotExists("g"));
    EXPECT_TRUE(IsFileCreated("g"));

    EXPECT_FALSE(DeleteFileOrDirectoryIfExists("missing", false));
    EXPECT_TRUE(DeleteFileOrDirectoryIfExists("g", false));
    EXPECT_FALSE(IsPathCreated("g"));
    EXPECT_TRUE(DeleteFileOrDirectory("f"));
    EXPECT_FALSE(IsPathCreated("f"));
}

// A missing file or a null target gives false and leaves the text alone; an empty file is a
// success that clears it.
TEST_F(FileHelpersTest, ReadStringFromFile)
{
    disk->files["/cwd/text"] = "line one\nline two";
    disk->files["/cwd/empty"] = "";
    core::string text("kept");
    EXPECT_FALSE(ReadStringFromFile(&text, "missing"));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(ReadStringFromFile(nullptr, "text"));
    EXPECT_TRUE(ReadStringFromFile(&text, "text"));
    EXPECT_EQ(text, "line one\nline two");
    EXPECT_TRUE(ReadStringFromFile(&text, "empty"));
    EXPECT_TRUE(text.empty());
}

// The arguments after the buffer are offset and length: 3 and 3 pick "345" out of the ten digits.
TEST_F(FileHelpersTest, ReadFromFileUsesThePathAsGiven)
{
    disk->files["/cwd/bytes"] = "0123456789";
    char buffer[4] = {};
    EXPECT_TRUE(ReadFromFile("/cwd/bytes", buffer, 3, 3));
    EXPECT_STREQ(buffer, "345");
    EXPECT_FALSE(ReadFromFile("/cwd/none", buffer, 0, 3));
}

// Each case lists the same two files and differs only in how paths are written. A base shortens a
// path only if it ends at a component boundary, so "/cwd/di" leaves it absolute.
TEST_F(FileHelpersTest, FolderContentsInEachMode)
{
    disk->files["/cwd/dir/a"] = "";
    disk->files["/cwd/dir/b"] = "";
    disk->files["/cwd/dirx/c"] = "";
    const struct
    {
        FolderContentsMode mode;
        const char* base;
        const char* first;
    } cases[] = {
        {kFolderContentsRelativeToCurrentDirectory, "", "dir/a"},
        {kFolderContentsRelativeToBase, "/cwd/dir", "a"},
        {kFolderContentsRelativeToBase, "/cwd/di", "/cwd/dir/a"}, // not a whole component
        {kFolderContentsAbsolute, "", "/cwd/dir/a"},
    };
    for (const auto& c : cases)
    {
        FileSet files;
        EXPECT_TRUE(GetFolderContentsAtPath("dir", files, c.mode, core::string(c.base)));
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(*files.begin(), c.first) << int(c.mode);
    }
}

// Runs without the fixture; each helper has to notice the null file system itself.
TEST(FileHelpersNoFileSystemTest, HelpersFailWithoutAFileSystem)
{
    ASSERT_EQ(GetFileSystem(), nullptr);
    LogCapture log;
    File file;
    EXPECT_FALSE(file.Open("x", File::kReadPermission));
    EXPECT_FALSE(IsFileCreated("x"));
    EXPECT_FALSE(CreateDirectoryRecursive("a/b"));
    core::string text;
    EXPECT_FALSE(ReadStringFromFile(&text, "x"));
    EXPECT_FALSE(DeleteFileOrDirectory("x"));
    EXPECT_TRUE(log.Contains("the file system is not running"));
}

// Needs no file system, as the copy buffer is plain shared text.
TEST(FileHelpersCopyBufferTest, SetAndGet)
{
    SetCopyBuffer(core::string("copied text"));
    EXPECT_EQ(GetCopyBuffer(), "copied text");
    SetCopyBuffer(core::string());
    EXPECT_EQ(GetCopyBuffer(), "");
}
} // namespace file_helper_tests
