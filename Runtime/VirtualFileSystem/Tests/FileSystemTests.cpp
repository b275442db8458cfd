/*
 * Exercises the virtual file system mostly through one shared FileSystem whose default handler
 * lives in memory, so contents, paths and open and close counts can be checked directly. The
 * fixture starts that instance before each test and shuts it down afterwards, while tests mount
 * further handlers from their own stack and unmount them before leaving. The remaining tests need
 * no fixture: they run a string-backed file through an adapter, check listing filters and element
 * storage, or drive Start and Shutdown themselves. Because GetFileSystem hands out one global
 * instance, a test that starts it must shut it down before the next begins.
 */
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemHandler.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemiPhone.h"
#include "Runtime/VirtualFileSystem/Tests/MemoryTestFileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vfs_tests
{

class FileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        local = ORRERY_NEW(MemoryTestFileSystem, kMemFile)();
        // A fatal failure here makes gtest skip the test body, so tests can use local and fs
        // without checking them for null.
        ASSERT_TRUE(FileSystem::Start(local));
        fs = GetFileSystem();
        ASSERT_NE(fs, nullptr);
    }
    void TearDown() override
    {
        // The global has to be cleared between tests, because Start refuses to run while an
        // instance exists.
        FileSystem::Shutdown();
        EXPECT_EQ(GetFileSystem(), nullptr);
    }

    // A raw pointer that the fixture hands to Start and doesn't delete itself. Use it only between
    // SetUp and TearDown.
    MemoryTestFileSystem* local = nullptr;
    FileSystem* fs = nullptr;
};

TEST_F(FileSystemTest, ResolutionAsksMountedHandlersNewestFirstThenTheDefault)
{
    EXPECT_EQ(fs->GetHandlerForPath("res:icon"), local);
    EXPECT_EQ(fs->GetHandlerForPath(nullptr), local);

    MemoryTestFileSystem first("res:", "first"), second("res:", "second"), other("mem:", "other");
    EXPECT_FALSE(fs->MountHandler(nullptr));
    EXPECT_TRUE(fs->MountHandler(&first));
    // A handler can sit in the table once, so a single unmount removes it and a repeated unmount
    // reports false.
    EXPECT_FALSE(fs->MountHandler(&first));
    EXPECT_EQ(fs->GetHandlerForPath("res:icon"), &first);
    EXPECT_EQ(fs->GetHandlerForPath("Data/level0"), local);

    EXPECT_TRUE(fs->MountHandler(&second));
    EXPECT_TRUE(fs->MountHandler(&other));
    // other was mounted last but claims "mem:", so recency decides only between handlers whose
    // prefix matches. Here that leaves second ahead of first.
    EXPECT_EQ(fs->GetHandlerForPath("res:icon"), &second);

    EXPECT_TRUE(fs->UnmountHandler(&second));
    EXPECT_FALSE(fs->UnmountHandler(&second));
    EXPECT_EQ(fs->GetHandlerForPath("res:icon"), &first);
    EXPECT_EQ(fs->GetHandlerForPath("mem:x"), &other);
    EXPECT_TRUE(fs->UnmountHandler(&first));
    EXPECT_TRUE(fs->UnmountHandler(&other));
    EXPECT_EQ(fs->GetHandlerForPath("res:icon"), local);
}

TEST_F(FileSystemTest, ResolutionRunsWhileOtherThreadsMountAndUnmount)
{
    // Mounting grows the table under the exclusive lock; readers must never see it move.
    std::deque<MemoryTestFileSystem> handlers;
    // All 64 handlers claim the same prefix, so each mount changes which one answers "res:a". The
    // deque builds them in place, and their addresses are what gets mounted.
    for (int i = 0; i < 64; ++i)
        handlers.emplace_back("res:");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back(
            [&]
            {
                while (!stop.load(std::memory_order_relaxed)) // relaxed: only ends the loop
                {
                    // The winner depends on how far the mounting thread has got, so the check
                    // accepts the default or any handler with the expected name. Calling Name() is
                    // valid even after an unmount, since the deque outlives the readers.
                    FileSystemHandler* handler = fs->GetHandlerForPath("res:a");
                    if (handler != local && strcmp(handler->Name(), "MemoryTest") != 0)
                        wrong.fetch_add(1, std::memory_order_relaxed); // relaxed: a count read after join
                    // No mounted handler claims this path, so the answer must be local at every
                    // moment, however the table is changing.
                    if (fs->GetHandlerForPath("other") != local)
                        wrong.fetch_add(1, std::memory_order_relaxed); // relaxed: a count read after join
                }
            });
    // Each round mounts 64 handlers and unmounts them oldest first, so entries are taken out from
    // beneath newer ones. After 20 rounds the table is empty again, and no handler stays
    // registered once the deque is destroyed.
    for (int round = 0; round < 20; ++round)
    {
        for (MemoryTestFileSystem& handler : handlers)
            EXPECT_TRUE(fs->MountHandler(&handler));
        for (MemoryTestFileSystem& handler : handlers)
            EXPECT_TRUE(fs->UnmountHandler(&handler));
    }
    stop.store(true, std::memory_order_relaxed); // relaxed: the joins order everything after
    // The readers capture this function's locals by reference, so they must be joined before wrong
    // is read and before any local goes away.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(FileSystemTest, AbsolutePathsAskMountedHandlersThenTheLocalHandler)
{
    MemoryTestFileSystem res("res:");
    ASSERT_TRUE(fs->MountHandler(&res));
    fs->SetCurrentDirectory("/work/Data");

    // The mounted handler claims "res:" and returns the path unchanged. "levels/a" is claimed by
    // nobody mounted, so it is joined to the current directory set above.
    EXPECT_EQ(fs->ToAbsolute("res:icon"), core::string("res:icon"));
    EXPECT_EQ(fs->ToAbsolute("levels/a"), core::string("/work/Data/levels/a"));
    EXPECT_TRUE(fs->IsAbsoluteFilePath("res:icon"));
    EXPECT_TRUE(fs->IsAbsoluteFilePath("/x"));
    EXPECT_FALSE(fs->IsAbsoluteFilePath("x"));
    // res is a stack object whose address the file system holds, so it has to be unmounted before
    // the scope ends.
    EXPECT_TRUE(fs->UnmountHandler(&res));
}

TEST_F(FileSystemTest, ForwardedQueriesReachTheLocalHandler)
{
    EXPECT_EQ(fs->GetApplicationFolder(), core::string("/app"));
    uint64_t bytes = 0;
    EXPECT_TRUE(fs->GetAvailableDiskSpace("/", bytes));
    EXPECT_EQ(bytes, 4096u);
    fs->SetCurrentDirectory("/a");
    // The setter returns the directory it replaces: after "/a", setting "/b" yields "/a".
    EXPECT_EQ(fs->SetCurrentDirectory("/b"), core::string("/a"));
    EXPECT_EQ(fs->CurrentDirectory(), core::string("/b"));

    LogCapture log;
    // A path as long as the whole capacity leaves no room for the terminating null. An accepted
    // change would also return "/b", the previous directory, so it is the CurrentDirectory check
    // below that proves the refusal.
    const std::string tooLong(kFileEntryPathCapacity, 'c');
    EXPECT_EQ(fs->SetCurrentDirectory(tooLong.c_str()), core::string("/b"));
    EXPECT_EQ(fs->CurrentDirectory(), core::string("/b"));
    EXPECT_EQ(log.Count(), 1u);
}

TEST_F(FileSystemTest, EntryResolvesConvertsSeparatorsAndNeverCopiesTheOpenFile)
{
    local->files["/d/f.txt"] = "abc";
    // The constructor both turns backslashes into slashes and looks up the handler, so the entry
    // can be queried straight away.
    FileSystemEntry entry("\\d\\f.txt");
    EXPECT_STREQ(entry.Path(), "/d/f.txt");
    EXPECT_EQ(entry.m_Handler, local);
    EXPECT_TRUE(entry.Exists());
    EXPECT_EQ(entry.Size(), 3u);
    EXPECT_FALSE(entry.FolderExists());

    // Opening ties a handle to this entry. A copy takes the path and handler but starts with a
    // null handle, so only the original has a file to close.
    ASSERT_TRUE(local->Open(entry, kFilePermissionRead, kFileAutoBehaviorNone));
    FileSystemEntry copy(entry);
    EXPECT_EQ(copy.m_Handle, nullptr);
    EXPECT_EQ(copy.m_Handler, local);
    FileSystemEntry& alias = copy;
    copy = alias; // self-assignment keeps the entry
    EXPECT_STREQ(copy.Path(), "/d/f.txt");
    EXPECT_TRUE(local->Close(entry));
}

TEST_F(FileSystemTest, OverlongPathsAreRefusedNotCut)
{
    // A cut path would name its own prefix: deleting it must not delete "/d".
    local->folders.insert("/d");
    // "/d/" takes three characters, so adding the maximum minus three gives a path of exactly the
    // maximum length, the longest that is accepted.
    std::string longest = "/d/" + std::string(kFileEntryMaxPathLength - 3, 'x');
    ASSERT_EQ(longest.size(), size_t(kFileEntryMaxPathLength));
    FileSystemEntry kept(longest.c_str());
    EXPECT_EQ(std::string(kept.Path()), longest);
    EXPECT_EQ(kept.m_Handler, local);

    LogCapture log;
    const std::string overlong = longest + "y";
    // One character more and the entry is left with an empty path, no handler and a failure code,
    // so the recursive Delete below has nothing to act on.
    FileSystemEntry refused(overlong.c_str());
    EXPECT_STREQ(refused.Path(), "");
    EXPECT_EQ(refused.m_Handler, nullptr);
    EXPECT_EQ(refused.m_LastError, kFileErrorFailed);
    EXPECT_FALSE(refused.Delete(true));
    EXPECT_FALSE(fs->Delete(overlong.c_str(), true));
    FileEntryInfoList list;
    EXPECT_FALSE(fs->Enumerate(overlong.c_str(), list, true, kEnumSkipNothing));
    FileAccessor accessor;
    EXPECT_FALSE(accessor.Open(overlong.c_str(), kFilePermissionWrite));
    EXPECT_TRUE(local->deleted.empty());
    EXPECT_TRUE(local->folders.count("/d"));
    EXPECT_EQ(local->files.size(), 0u);
    // The overlong path is handed over four times: to the entry, Delete, Enumerate and the
    // accessor's Open. The lower bound leaves room for extra messages.
    EXPECT_GE(log.Count(), 4u);
}

TEST_F(FileSystemTest, AccessorReadsWritesSeeksAndClosesHarmlessly)
{
    FileAccessor never;
    // Closing an accessor that was never opened counts as success, while reading from it fails and
    // its size is zero.
    EXPECT_TRUE(never.Close());
    EXPECT_FALSE(never.Read(1, nullptr, nullptr));
    EXPECT_EQ(never.Size(), 0u);

    {
        FileAccessor writer;
        ASSERT_TRUE(writer.Open("/out.bin", kFilePermissionWrite));
        uint64_t written = 0;
        EXPECT_TRUE(writer.Write(5, "hello", &written));
        // With four arguments the first is a position, so this overwrites byte 0 and turns "hello"
        // into "jello". The three-argument form above writes at the current position.
        EXPECT_TRUE(writer.Write(0, 1, "j", &written));
        const int closesBefore = local->closes.load();
        EXPECT_TRUE(writer.Close());
        EXPECT_TRUE(writer.Close()); // the second close never reaches the handler
        EXPECT_EQ(local->closes.load(), closesBefore + 1);
    }
    EXPECT_EQ(local->files["/out.bin"], "jello");

    FileAccessor reader;
    ASSERT_TRUE(reader.Open("/out.bin", kFilePermissionRead));
    char buffer[8] = {};
    uint64_t read = 0;
    // In the five-byte file, two back from the end is position 3. Asking for 8 bytes then yields
    // just "lo", which still counts as success, and leaves the position at 5.
    EXPECT_TRUE(reader.Seek(-2, kFileOriginEnd));
    EXPECT_TRUE(reader.Read(8, buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "lo");
    EXPECT_EQ(reader.Position(), 5u);
    EXPECT_TRUE(reader.Read(1, 1, buffer, &read));
    EXPECT_EQ(buffer[0], 'e');
    EXPECT_EQ(reader.Size(), 5u);

    // Reopening closes the file that was open.
    ASSERT_TRUE(reader.Open("/out.bin", kFilePermissionRead));
    FileAccessor missing;
    // Opening for reading doesn't create a missing file, and the reason for the failure stays
    // readable in the accessor's entry.
    EXPECT_FALSE(missing.Open("/none", kFilePermissionRead));
    EXPECT_EQ(missing.GetEntry().m_LastError, kFileErrorNotFound);
}

TEST_F(FileSystemTest, LockHandsTheOpenFileToTheAccessor)
{
    local->files["/lock"] = "xy";
    FileSystemEntry entry("/lock");
    FileAccessor accessor;
    // Locking with an accessor opens the file and moves the handle there, so the entry's own
    // handle is null afterwards. That is why the later unlock through the entry fails.
    ASSERT_TRUE(entry.Lock(kFileLockExclusive, &accessor));
    EXPECT_EQ(entry.m_Handle, nullptr);
    char c = 0;
    uint64_t read = 0;
    EXPECT_TRUE(accessor.Read(1, &c, &read));
    EXPECT_EQ(c, 'x');
    EXPECT_FALSE(entry.Lock(kFileLockUnlock));
    FileSystemEntry none;
    EXPECT_FALSE(none.Lock(kFileLockShared, &accessor));
}

// ---------------------------------------------------------------------------

class StringFile : public IFile
{
public:
    // The counter behind destroyed belongs to the test and must outlive this object, because the
    // destructor increments it. Tests use it to see whether the adapter deleted the file.
    StringFile(std::string text, int* destroyed) : m_Text(std::move(text)), m_Destroyed(destroyed) {}
    ~StringFile() override { ++*m_Destroyed; }
    bool IsOpen() const override { return true; }
    bool Close() override { return true; }
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* read) override
    {
        // Positioned reads and writes set the shared cursor and then use the sequential overload,
        // so a later sequential call continues where they ended.
        m_Position = position;
        return Read(size, buffer, read);
    }
    bool Read(uint64_t size, void* buffer, uint64_t* read) override
    {
        // The inner minimum keeps the unsigned subtraction from wrapping. With six characters,
        // position 5 and size 4, one byte remains, so count is min(4, 1) = 1.
        const uint64_t count = std::min<uint64_t>(size, m_Text.size() - std::min<uint64_t>(m_Position, m_Text.size()));
        memcpy(buffer, m_Text.data() + m_Position, count);
        m_Position += count;
        *read = count;
        // A read that delivers no bytes reports false, which is how the end of the text shows.
        return count > 0;
    }
    bool Write(uint64_t position, uint64_t size, const void* source, uint64_t* written) override
    {
        m_Position = position;
        return Write(size, source, written);
    }
    bool Write(uint64_t size, const void* source, uint64_t* written) override
    {
        // The text grows only when the write ends beyond it. Writing one byte at position 1 of
        // "xyz" needs length 2, so the tail is kept.
        if (m_Text.size() < m_Position + size)
            m_Text.resize(m_Position + size);
        memcpy(&m_Text[m_Position], source, size);
        m_Position += size;
        *written = size;
        return true;
    }
    bool Seek(int64_t offset, FileOrigin) override
    {
        m_Position = uint64_t(offset);
        return true;
    }
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t length) override
    {
        m_Text.resize(length);
        return true;
    }
    uint64_t Size() override { return m_Text.size(); }
    bool Flush() override { return true; }

    std::string m_Text;

private:
    uint64_t m_Position = 0;
    int* m_Destroyed;
};

TEST(FileSystemAdapterTest, AdapterServesTheFileAndFreesOwnedFilesOnClose)
{
    int destroyed = 0;
    {
        // The final true hands the file to the adapter. The entry refers to the adapter through
        // m_FileHandler and leaves m_Handler null, so the accessor has to work with the former
        // alone.
        FileEntryData entry =
            IFileAdapter::CreateFileSystemEntry(kMemFile, ORRERY_NEW(StringFile, kMemFile)("abcdef", &destroyed), true);
        EXPECT_EQ(entry.m_Handler, nullptr);
        ASSERT_NE(entry.m_FileHandler, nullptr);
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(entry, kFilePermissionRead));
        char buffer[4] = {};
        uint64_t read = 0;
        EXPECT_TRUE(accessor.Read(2, 3, buffer, &read));
        EXPECT_EQ(std::string(buffer, read), "cde");
        EXPECT_EQ(accessor.Position(), 5u);
        EXPECT_EQ(accessor.Size(), 6u);
        EXPECT_TRUE(accessor.Close());
        // Close deletes the owned file and clears m_FileHandler, so the next Read fails instead of
        // reaching freed memory. The count is still 1 after the scope ends, which shows there was
        // no second delete.
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(accessor.GetEntry().m_FileHandler, nullptr);
        EXPECT_FALSE(accessor.Read(1, buffer, &read));
    }
    EXPECT_EQ(destroyed, 1);

    // Not owned: the file outlives the adapter.
    StringFile kept("", &destroyed);
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(IFileAdapter::CreateFileSystemEntry(kMemFile, &kept, false), kFilePermissionWrite));
        uint64_t written = 0;
        EXPECT_TRUE(accessor.Write(3, "xyz", &written));
        EXPECT_TRUE(accessor.Write(1, 1, "Y", &written));
    }
    EXPECT_EQ(kept.m_Text, "xYz");
    // The count stays at 1 because kept is a stack object the adapter must not delete. Its own
    // destructor runs when the test returns, after this check.
    EXPECT_EQ(destroyed, 1);
}

TEST(FileSystemEnumerationTest, FlagsLeaveOutTheRightNames)
{
    struct Case
    {
        const char* path;
        bool folder;
        bool hidden;
        int flags;
        bool skipped;
    };
    // Rows are mostly paired to show each flag's limits. The temporary-file flag matches "x.TMP"
    // despite its case but spares a folder named "x.tmp". Skipping files or folders leaves hidden
    // ones listed, since those have flags of their own. "plain" covers a path without a slash.
    const Case cases[] = {
        {"/a/CVS", true, false, kEnumSkipNothing, false},
        {"/a/CVS", true, false, kEnumSkipIgnoredNames, true},
        {"/a/.git", true, true, kEnumSkipIgnoredNames, true},
        {"/a/a~", false, false, kEnumSkipIgnoredNames, true},
        {"/a/cvsx", false, false, kEnumSkipIgnoredNames, false},
        {"/a/x.TMP", false, false, kEnumSkipTempFiles, true},
        {"/a/x.tmp", true, false, kEnumSkipTempFiles, false},
        {"/a/.h", false, true, kEnumSkipHiddenFiles, true},
        {"/a/.h", false, true, kEnumSkipFiles, false},
        {"/a/f", false, false, kEnumSkipFiles, true},
        {"/a/d", true, false, kEnumSkipFiles, false},
        {"/a/d", true, false, kEnumSkipFolders, true},
        {"/a/.d", true, true, kEnumSkipFolders, false},
        {"/a/.d", true, true, kEnumSkipHiddenFolders, true},
        {"plain", false, false, kEnumSkipIgnoredNames, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSkippedByEnumerationFlags(c.path, c.folder, c.hidden, FileEnumerationFlag(c.flags)), c.skipped)
            << c.path << " flags " << c.flags;
}

TEST(FileSystemListing, AppendedEntriesAreSkippedByFlagsOrLeftOutWhenTooLong)
{
    LogCapture log;
    FileEntryInfoList list;
    const DateTime stamp(42);
    AppendFileEntryInfo(list, core::string("/a/d"), true, stamp, kEnumSkipNothing, "Test");
    AppendFileEntryInfo(list, core::string("/a/d"), true, stamp, kEnumSkipFolders, "Test");
    // The slash plus the maximum minus one gives exactly the maximum length, so this entry is
    // listed whole, while the next, one character longer, is left out.
    const core::string longest = core::string("/") + core::string(kFileEntryMaxPathLength - 1, 'x');
    AppendFileEntryInfo(list, longest, false, DateTime(), kEnumSkipNothing, "Test");
    AppendFileEntryInfo(list, longest + "y", false, DateTime(), kEnumSkipNothing, "Test");

    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].path, "/a/d");
    EXPECT_TRUE(list[0].isDirectory);
    EXPECT_EQ(list[0].lastModified.ticks, 42);
    EXPECT_FALSE(list[0].isHidden || list[0].isSymLink);
    EXPECT_EQ(strlen(list[1].path), size_t(kFileEntryMaxPathLength)); // whole, not cut
    // An entry dropped by a flag is silent. The single message comes from the path that was too
    // long.
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("Test file system: "));
    EXPECT_TRUE(log.Contains("is too long to list"));
}

TEST_F(FileSystemTest, ChainAsksTheLastPushedFirstAndListsFromAll)
{
    MemoryTestFileSystem archive("", "archive");
    // Both handlers hold this path with contents of different length, "archived" with 8 bytes and
    // "disk" with 4, so the size alone shows which one answered.
    archive.files["/Data/level0"] = "archived";
    local->files["/Data/level0"] = "disk";
    local->files["/Data/extra"] = "e";
    local->folders.insert("/Data/sub");

    HandlerChain chain;
    chain.PushHandler(local);
    chain.PushHandler(&archive);
    {
        LogCapture log;
        chain.PushHandler(nullptr);
        EXPECT_EQ(log.Count(), 1u);
    }
    EXPECT_STREQ(chain.Name(), "Chain");

    FileEntryData entry;
    entry.SetPath("/Data/level0");
    chain.InitializeFileEntry(entry);
    EXPECT_EQ(entry.m_Handler, &chain);
    EXPECT_EQ(chain.Size(entry), 8u);
    ASSERT_TRUE(chain.Open(entry, kFilePermissionRead, kFileAutoBehaviorNone));
    // Initialising points the entry at the chain, but Open stores the handler that really opened
    // the file, so the Close below goes straight to the archive.
    EXPECT_EQ(entry.m_FileHandler, &archive);
    EXPECT_EQ(archive.opens.load(), 1);
    EXPECT_EQ(local->opens.load(), 0);
    EXPECT_TRUE(entry.m_FileHandler->Close(entry));

    FileEntryData sub;
    sub.SetPath("/Data/sub");
    // The archive lacks this folder, so the answer has to come from the handler pushed before it.
    EXPECT_TRUE(chain.IsDir(sub));
    EXPECT_TRUE(chain.Exists(sub));
    FileEntryData nothing;
    nothing.SetPath("/none");
    EXPECT_FALSE(chain.IsDir(nothing));
    EXPECT_EQ(chain.LastModified(nothing), DateTime());
    EXPECT_FALSE(chain.Read(nothing, 1, nullptr, nullptr));
    EXPECT_TRUE(chain.Close(nothing));
    EXPECT_FALSE(chain.Touch(nothing));

    FileEntryInfoList list;
    void* context = nullptr;
    EXPECT_TRUE(chain.Enumerate("/Data", list, false, &context, kEnumSkipNothing));
    // The archive has one name and the local handler three, but "/Data/level0" is in both and is
    // listed once: 1 + 3 - 1 = 3.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_STREQ(list[0].path, "/Data/level0"); // the archive's, listed first
    EXPECT_STREQ(list[1].path, "/Data/extra");

    fs->SetCurrentDirectory("/cwd");
    EXPECT_EQ(chain.ToAbsolute("a"), core::string("/cwd/a"));
    EXPECT_EQ(chain.ToAbsolute("/a"), core::string("/a"));
    EXPECT_TRUE(chain.MoveToTrash(sub));
    EXPECT_FALSE(local->folders.count("/Data/sub"));
}

TEST(FileSystemBlockArrayTest, ElementsNeverMoveAndBlocksHold32)
{
    FileEntryInfoList list;
    EXPECT_EQ(list.get_memory_label(), kMemDynamicArray);
    FileEntryInfo& first = list.emplace_back();
    strcpy(first.path, "first");
    // With the first element this makes 33, one more than a block of 32 holds, so a second block
    // is needed. The reference taken earlier must still point at element 0.
    for (int i = 1; i < 33; ++i)
        snprintf(list.emplace_back().path, kFileEntryPathCapacity, "%d", i);
    EXPECT_EQ(&list[0], &first);
    EXPECT_EQ(list.size(), 33u);
    EXPECT_STREQ(list[32].path, "32");
    list.clear();
    EXPECT_TRUE(list.empty());
}

TEST(FileSystemLifecycleTest, StartTwiceAndEntriesWithoutAFileSystemFailCleanly)
{
    LogCapture log;
    EXPECT_FALSE(FileSystem::Start(nullptr));
    // With no file system running, the entry gets a null handler, and queries on it answer false.
    FileSystemEntry orphan("/x");
    EXPECT_EQ(orphan.m_Handler, nullptr);
    EXPECT_FALSE(orphan.Exists());

    ASSERT_TRUE(FileSystem::Start(ORRERY_NEW(MemoryTestFileSystem, kMemFile)()));
    EXPECT_FALSE(FileSystem::Start(ORRERY_NEW(MemoryTestFileSystem, kMemFile)()));
    FileSystem::Shutdown();
    // Shutting down again when nothing is running is allowed and leaves the global null.
    FileSystem::Shutdown();
    EXPECT_EQ(GetFileSystem(), nullptr);
    EXPECT_EQ(log.Count(), 3u);
}

TEST(FileSystemLifecycleTest, DefaultStartUsesThePlayersLocalHandler)
{
    LogCapture log;
    ASSERT_TRUE(FileSystem::Start());
    FileSystem* fileSystem = GetFileSystem();
    ASSERT_NE(fileSystem, nullptr);
    // Start without an argument picks the handler itself, so the cast checks its concrete type.
    EXPECT_NE(dynamic_cast<LocalFileSystemiPhone*>(fileSystem->GetLocalHandler()), nullptr);
    EXPECT_EQ(fileSystem->GetDefaultHandler(), fileSystem->GetLocalHandler());
    EXPECT_FALSE(FileSystem::Start());
    // The refused second Start must leave the running instance in place, so pointers obtained
    // earlier stay usable.
    EXPECT_EQ(GetFileSystem(), fileSystem);
    EXPECT_EQ(log.CountContaining("already started"), 1u);
    FileSystem::Shutdown();
    EXPECT_EQ(GetFileSystem(), nullptr);
}
} // namespace vfs_tests
