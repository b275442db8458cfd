/*
 * Runs the disk cache against real files below a temporary folder. Each fixture test gets a fresh
 * data root and a Shared cache folder, fills it with item folders and lets a Cache index them, by
 * a scan or through AddToCache. It then compares the index order, the byte counter and what is
 * left on disk. Other tests feed hand-written info files straight to the static readers, and one
 * goes through the manager, which makes its own cache over the same folder. The data root has to
 * be set before a cache path is asked for.
 */
#include <gtest/gtest.h>

#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace caching_manager_tests
{
// In seconds, the unit of the cache time stamps, so that an age can be subtracted from
// GenerateCacheTimeStamp().
const int64_t kDay = 24 * 60 * 60;

// Gives each test an empty Shared folder and undoes the process-wide state it needed: the data
// root, the file system if it had to start one, and the locks.
class CacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp puts the name it chose in place of the X's.
        char pattern[] = "/tmp/orrery-cache-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        // The test program may be running a file system already. The flag is set only once Start
        // has succeeded, so TearDown shuts down this fixture's own and leaves another's alone.
        if (GetFileSystem() == nullptr)
        {
            ASSERT_TRUE(FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)()));
            m_StartedFileSystem = true;
        }
        const char* argv[] = {"player", "-dataRoot", m_Root.c_str()};
        // Has to come before GetCachingManagerPath, whose result lies below the data root.
        OrreryInitDataRoot(3, argv);
        // With true the folder itself is made as well; some tests write into it straight away.
        m_Shared = GetCachingManagerPath(core::string("Shared"), true);
        ASSERT_FALSE(m_Shared.empty());
    }
    // googletest calls this even when an ASSERT in SetUp has failed, which is why the members
    // start out in a state that can be torn down.
    void TearDown() override
    {
        // Closing the descriptor gives up its flock.
        for (int fd : m_Locks)
            close(fd);
        // Later tests must not inherit a data root that is about to be removed.
        OrreryInitDataRoot(0, nullptr);
        if (m_StartedFileSystem)
            FileSystem::Shutdown();
        EXPECT_EQ(0, std::system(("rm -rf '" + m_Root + "'").c_str()));
    }

    // The bytes are all 'x', since only the size matters to the cache; 0 makes an empty file. A
    // failed ASSERT leaves this helper only, and the test goes on with the failure recorded.
    static void WriteFile(const core::string& path, size_t bytes)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        const std::string text(bytes, 'x');
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    // For info files with exact contents: the text is written as it is, with no line end added.
    static void WriteText(const core::string& path, const std::string& text)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    // An item folder with one data file and an info file stamped `age` seconds ago.
    core::string Item(const char* name, size_t bytes, int64_t age)
    {
        const core::string folder = AppendPathName(m_Shared, name);
        EXPECT_TRUE(CreateDirectoryRecursive(folder));
        WriteFile(AppendPathName(folder, "data.bin"), bytes);
        // Written after the data file it names. The writer returns the bytes written, and 0 means
        // failure. The checks here are EXPECTs because ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_GT(Cache::WriteInfoFileForCachedFile(folder, {core::string("data.bin")}, GenerateCacheTimeStamp() - age),
                  0u);
        return folder;
    }
    // Holds an exclusive lock on a file inside the folder: the folder is in use.
    void Lock(const core::string& folder)
    {
        // flock belongs to the open file, not to the process, so another open of data.bin finds it
        // locked even from within this same process.
        const int fd = open(AppendPathName(folder, "data.bin").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, flock(fd, LOCK_EX | LOCK_NB));
        // Kept open until TearDown, since closing it would release the lock.
        m_Locks.push_back(fd);
    }
    // Polls for up to 500 x 10 ms, about five seconds, and returns the last state, so a scan that
    // hangs fails the test instead of blocking it.
    static bool WaitReady(Cache& cache)
    {
        for (int i = 0; i < 500 && !cache.IsReady(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return cache.IsReady();
    }
    // The last path component of each entry in index order, which lets a test check contents and
    // order in one comparison.
    static std::vector<std::string> IndexedNames(const Cache& cache)
    {
        std::vector<std::string> names;
        for (const Cache::CachedFile& file : cache.GetIndex())
            names.push_back(GetLastPathNameComponent(file.path).c_str());
        return names;
    }

    std::string m_Root;
    core::string m_Shared;
    bool m_StartedFileSystem = false;
    // Open descriptors, each holding one exclusive lock.
    std::vector<int> m_Locks;
};

// Covers each fate of a folder in a scan: indexed with its stamp, indexed with stamp 0 for want of
// an info file, or deleted because it is expired or damaged.
TEST_F(CacheTest, ScanIndexesItemsOldestFirstAndDropsExpiredAndDamagedOnes)
{
    // 151 and 149 days lie on either side of the default expiration, so this item has to go while
    // "older" stays.
    const core::string expired = Item("expired", 10, 151 * kDay);
    Item("recent", 20, 1 * kDay);
    Item("older", 30, 149 * kDay);
    const core::string unstamped = AppendPathName(m_Shared, "unstamped");
    ASSERT_TRUE(CreateDirectoryRecursive(unstamped));
    WriteFile(AppendPathName(unstamped, "a.bin"), 5);
    // A nested folder is an item of its own; its files do not count for the parent.
    const core::string nested = AppendPathName(Item("parent", 7, 2 * kDay), "child");
    ASSERT_TRUE(CreateDirectoryRecursive(nested));
    WriteFile(AppendPathName(nested, "b.bin"), 3);
    // A damaged info file drops its item and nothing else.
    const core::string damaged = Item("damaged", 40, kDay);
    // Replaces the good info file that Item wrote. The second line is the stamp, and 12x4 is not a
    // number.
    WriteText(AppendPathName(damaged, "__info"), "-1\n12x4\n1\ndata.bin\n");
    WriteFile(AppendPathName(m_Shared, "loose.bin"), 50); // top-level files are never items

    Cache* cache = ORRERY_NEW(Cache, kMemDefault)(kMemDefault);
    cache->SetPath(m_Shared);
    // Made before the scan starts, so that it catches the message about the damaged item.
    LogCapture log;
    // The scan may still be running when this returns; the index is read only after the cache
    // reports ready.
    ASSERT_TRUE(cache->ReadCacheIndex(true));
    ASSERT_TRUE(WaitReady(*cache));

    // "child" and "unstamped" have no info file and count as stamp 0, so they precede the items
    // aged 149, 2 and 1 days.
    EXPECT_EQ((std::vector<std::string>{"child", "unstamped", "older", "parent", "recent"}), IndexedNames(*cache));
    // Every file of an item counts, its info file too; the counter is their sum.
    uint64_t total = 0;
    for (const Cache::CachedFile& file : cache->GetIndex())
        total += file.size;
    EXPECT_EQ(total, cache->GetBytesUsed());
    EXPECT_EQ(3u, cache->GetIndex()[0].size); // "child": its own file only
    EXPECT_EQ(5u, cache->GetIndex()[1].size); // "unstamped": no info file
    EXPECT_EQ(0, cache->GetIndex()[1].timeStamp);
    EXPECT_FALSE(IsDirectoryCreated(expired));
    EXPECT_FALSE(IsDirectoryCreated(damaged));
    EXPECT_TRUE(IsFileCreated(AppendPathName(m_Shared, "loose.bin")));
    EXPECT_TRUE(log.Contains("damaged"));

    // The scan wrote the cache's info file: the expiration and the oldest stamp (0, unstamped).
    int64_t expiration = 0, oldest = -1;
    // The start values 0 and -1 differ from what is expected, so the checks below cannot pass on
    // variables that were left alone.
    ASSERT_TRUE(Cache::ReadInfoFileForCache(m_Shared, &expiration, &oldest));
    EXPECT_EQ(0, oldest);
    EXPECT_GT(expiration, GenerateCacheTimeStamp() + 149 * kDay);
    cache->Release();
}

// Eviction walks the index from the oldest entry, passes over what it may not delete and stops as
// soon as the request fits.
TEST_F(CacheTest, FreeSpaceEvictsOldestUsableFoldersUntilTheBytesFit)
{
    Cache* cache = ORRERY_NEW(Cache, kMemDefault)(kMemDefault);
    cache->SetPath(m_Shared);
    // The folder is still empty here, so the index holds just what AddToCache puts in, with the
    // sizes given there.
    cache->ReadCacheIndex(false);
    const core::string loose = AppendPathName(m_Shared, "loose.bin");
    WriteFile(loose, 10);
    const core::string busy = Item("busy", 10, 0);
    const core::string first = Item("first", 10, 0);
    const core::string second = Item("second", 10, 0);
    const core::string third = Item("third", 10, 0);
    cache->AddToCache(loose, 10); // not a folder: never evicted
    cache->AddToCache(busy, 10);  // in use: skipped
    cache->AddToCache(first, 10); // equal stamps: evicted in indexing order
    cache->AddToCache(second, 10);
    cache->AddToCache(third, 10);
    // One stamp for all five, so that age cannot decide and the indexing order has to.
    for (const char* name : {"loose.bin", "busy", "first", "second", "third"})
        cache->UpdateTimestamp(AppendPathName(m_Shared, name), 1000);
    Lock(busy);
    // Five entries of 10 bytes are 50 used, which leaves 5 of the 55.
    cache->SetMaximumBytes(55);
    EXPECT_EQ(5u, cache->GetCachingDiskSpaceFreeAndUsable());

    EXPECT_TRUE(cache->FreeSpace(5)); // fits already: nothing goes
    EXPECT_EQ(5u, cache->GetIndex().size());
    // 25 bytes are wanted and 5 are free. loose.bin and busy are passed over, first brings the
    // free bytes to 15 and second to 25, so third is left alone.
    EXPECT_TRUE(cache->FreeSpace(25));
    EXPECT_EQ((std::vector<std::string>{"loose.bin", "busy", "third"}), IndexedNames(*cache));
    EXPECT_FALSE(IsDirectoryCreated(first));
    EXPECT_FALSE(IsDirectoryCreated(second));
    EXPECT_TRUE(IsDirectoryCreated(busy));
    EXPECT_TRUE(IsFileCreated(loose));
    EXPECT_EQ(30u, cache->GetBytesUsed());

    // 100 is more than the whole budget of 55, so the call has to fail, yet it still evicts what
    // it can.
    EXPECT_FALSE(cache->FreeSpace(100)); // third goes, the rest cannot
    EXPECT_EQ((std::vector<std::string>{"loose.bin", "busy"}), IndexedNames(*cache));
    cache->Release();
}

// A new stamp moves an indexed entry to its place in the order; a path that is not indexed gains
// no entry by it.
TEST_F(CacheTest, TimestampUpdatesReorderOnlyIndexedPaths)
{
    Cache* cache = ORRERY_NEW(Cache, kMemDefault)(kMemDefault);
    cache->SetPath(m_Shared);
    cache->ReadCacheIndex(false);
    cache->AddToCache(Item("a", 1, 3 * kDay), 1);
    cache->AddToCache(Item("b", 1, 2 * kDay), 1);
    cache->UpdateTimestamp(AppendPathName(m_Shared, "missing"), GenerateCacheTimeStamp());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), IndexedNames(*cache));
    cache->UpdateTimestamp(AppendPathName(m_Shared, "a"), GenerateCacheTimeStamp());
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), IndexedNames(*cache));
    // Restamping leaves the byte counter alone: still two entries of 1 byte.
    EXPECT_EQ(2u, cache->GetBytesUsed());
    cache->Release();
}

TEST_F(CacheTest, DefaultBudgetIsTheFreeDiskSpace)
{
    Cache* cache = ORRERY_NEW(Cache, kMemDefault)(kMemDefault);
    cache->SetPath(m_Shared);
    // Far more than a disk has free, so the free space is what limits the result.
    cache->SetMaximumBytes(0x7FFFFFFFFFFFFFFFull);
    uint64_t disk = 0;
    ASSERT_TRUE(GetFileSystem()->GetAvailableDiskSpace(m_Shared.c_str(), disk));
    // Both values are unsigned, so the check subtracts the smaller from the larger; 64 << 20
    // allows a difference of just under 64 MiB.
    const uint64_t budget = cache->GetCachingDiskSpaceFreeAndUsable();
    // The disk may change a little between the two questions.
    EXPECT_LT(budget > disk ? budget - disk : disk - budget, uint64_t(64) << 20);
    cache->Release();
}

// An item's info file has a negative number on its first line, then the stamp, the count of names
// and one name per line. The reader fills its outputs as it goes, so a failure further down leaves
// the earlier ones set.
TEST_F(CacheTest, ItemInfoFilesReadTheirStampAndNamesOrFail)
{
    const core::string folder = AppendPathName(m_Shared, "item");
    ASSERT_TRUE(CreateDirectoryRecursive(folder));
    // The stamp and names are expected on failure too: -2 and "untouched" mean that the reader
    // gave up before it wrote that output. In the case that announces 2 names and holds one, the
    // list already has its full size, hence the empty second name.
    struct Case
    {
        const char* text;
        bool result;
        int64_t stamp;
        std::vector<std::string> names;
    } cases[] = {
        {"-1\n1700000000\n2\nmain.tex\nmip.tex\n", true, 1700000000, {"main.tex", "mip.tex"}},
        {"-7\n\n1700000000\n\n1\nx\nextra\n", true, 1700000000, {"x"}}, // empty lines skipped, extras ignored
        {"-1\n5\n2\nonly\n", false, 5, {"only", ""}},                   // fewer names than announced
        {"-1\n5\n0\n", false, 5, {}},                                   // a count of 0 with no line after it
        {"3\n5\n1\nx\n", false, -2, {"untouched"}},                     // not the item form
        {"-1\n5\n", false, 5, {"untouched"}},                           // no count
        {"-1\nsoon\n1\nx\n", false, -2, {"untouched"}},                 // damaged stamp
        {"-1\n5\n2000000000\nx\n", false, 5, {"untouched"}},            // a count the file cannot hold
        {"-1\n5\n-3\nx\n", false, 5, {"untouched"}},                    // a negative count
        {"-1\n5\n99999999999\nx\n", false, 5, {"untouched"}},           // past 32 bits
    };
    for (const Case& c : cases)
    {
        WriteText(AppendPathName(folder, "__info"), c.text);
        int64_t stamp = -2;
        std::vector<core::string> names = {core::string("untouched")};
        EXPECT_EQ(c.result, Cache::ReadInfoFileForCachedFile(folder, &stamp, &names)) << c.text;
        EXPECT_EQ(c.stamp, stamp) << c.text;
        std::vector<std::string> read;
        for (const core::string& name : names)
            read.push_back(name.c_str());
        EXPECT_EQ(c.names, read) << c.text;
    }
    EXPECT_FALSE(Cache::ReadInfoFileForCachedFile(AppendPathName(m_Shared, "none"), nullptr, nullptr));

    // What the writer makes reads back.
    const size_t written = Cache::WriteInfoFileForCachedFile(folder, {core::string("a"), core::string("b")}, 42);
    // 3 + 3 + 2 + 2 + 2 = 12 bytes, line ends included.
    EXPECT_EQ(std::string("-1\n42\n2\na\nb\n").size(), written);
    int64_t stamp = 0;
    std::vector<core::string> names;
    EXPECT_TRUE(Cache::ReadInfoFileForCachedFile(folder, &stamp, &names));
    EXPECT_EQ(42, stamp);
    EXPECT_EQ(2u, names.size());
    // The writer does not make missing folders; it returns 0.
    EXPECT_EQ(0u, Cache::WriteInfoFileForCachedFile(AppendPathName(m_Shared, "no/such"), {}, 1));
}

// The cache's own info file starts with the expiration, which may stand alone. If a second line
// follows, it has to announce a stamp and the stamp has to be there: "0" fails, and so does "1"
// with nothing after it. An output still at -2 was not written.
TEST_F(CacheTest, CacheInfoFilesReadTheirExpirationAndOldestStamp)
{
    struct Case
    {
        const char* text;
        bool result;
        int64_t expiration;
        int64_t oldest;
    } cases[] = {
        {"1800000000\n1\n1700000000\n", true, 1800000000, 1700000000},
        {"1800000000\n", true, 1800000000, -2},
        {"1800000000\n0\n1700000000\n", false, 1800000000, -2},
        {"1800000000\n1\n", false, 1800000000, -2},
        {"", false, -2, -2},
        {"later\n1\n5\n", false, -2, -2},
    };
    for (const Case& c : cases)
    {
        WriteText(AppendPathName(m_Shared, "__info"), c.text);
        int64_t expiration = -2, oldest = -2;
        EXPECT_EQ(c.result, Cache::ReadInfoFileForCache(m_Shared, &expiration, &oldest)) << c.text;
        EXPECT_EQ(c.expiration, expiration) << c.text;
        EXPECT_EQ(c.oldest, oldest) << c.text;
    }
}

// A Temp entry survives the manager's start only if it has a lock file and one of its files is
// locked. The three entries cover both conditions together and each one alone.
TEST_F(CacheTest, TheManagerMakesTheSharedCacheAndClearsTempButLockedEntriesInUse)
{
    const core::string temp = GetCachingManagerPath(core::string("Temp"), true);
    ASSERT_FALSE(temp.empty());
    auto entry = [&](const char* name, bool lockFile)
    {
        const core::string folder = AppendPathName(temp, name);
        EXPECT_TRUE(CreateDirectoryRecursive(folder));
        WriteFile(AppendPathName(folder, "data.bin"), 4);
        // Empty, since its presence is what counts; Lock takes its flock on data.bin.
        if (lockFile)
            WriteFile(AppendPathName(folder, kCacheLockFileName), 0);
        return folder;
    };
    const core::string kept = entry("kept", true);
    const core::string lockedIdle = entry("lockedIdle", true);
    const core::string busyUnlocked = entry("busyUnlocked", false);
    Lock(kept);
    Lock(busyUnlocked);
    WriteFile(AppendPathName(temp, ".hidden"), 1);
    Item("cached", 8, kDay);

    // Drops any manager made earlier, so that GetCachingManager below makes one that starts from
    // this test's data root and clears its Temp folder.
    CleanupCachingManagers(nullptr);
    CachingManager& manager = GetCachingManager();
    Cache* cache = manager.GetDefaultCache();
    ASSERT_NE(nullptr, cache);
    EXPECT_EQ(cache, manager.GetCurrentCache());
    EXPECT_EQ(core::string("Shared"), cache->GetName());
    EXPECT_EQ(m_Shared, cache->GetPath());
    ASSERT_TRUE(WaitReady(*cache));
    EXPECT_EQ(std::vector<std::string>{"cached"}, IndexedNames(*cache));

    EXPECT_TRUE(IsDirectoryCreated(kept));
    EXPECT_FALSE(IsDirectoryCreated(lockedIdle));
    // flock is advisory and does not stop a delete, so the lock on data.bin alone does not save
    // this folder.
    EXPECT_FALSE(IsDirectoryCreated(busyUnlocked));
    EXPECT_FALSE(IsFileCreated(AppendPathName(temp, ".hidden")));
    // The manager's cache refers to the Shared folder, which TearDown removes next.
    CleanupCachingManagers(nullptr);
}

// Without the fixture: passing false asks for the path alone, so only the text is compared. An
// empty name gives the cache root with no trailing slash.
TEST(CachePaths, TheRootIsBelowTheLibraryFolder)
{
    const char* argv[] = {"player", "-dataRoot", "/tmp/orrery-cache-paths"};
    OrreryInitDataRoot(3, argv);
    EXPECT_EQ(core::string("/tmp/orrery-cache-paths/Library/OrreryCache"),
              GetCachingManagerPath(core::string(), false));
    EXPECT_EQ(core::string("/tmp/orrery-cache-paths/Library/OrreryCache/Shared"),
              GetCachingManagerPath(core::string("Shared"), false));
    OrreryInitDataRoot(0, nullptr);
}
} // namespace caching_manager_tests
