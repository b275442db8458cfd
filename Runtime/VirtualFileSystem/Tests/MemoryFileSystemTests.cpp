/*
 * Exercises the in-memory file system: case-insensitive lookup, locking by writers, copies, moves,
 * deletes, listings and parallel reads. The fixture mounts its own instance at mem:/ in a running
 * global file system, so calls through FileSystemEntry and FileAccessor also pass through path
 * routing, while some operations are called on the instance directly. A last test without the
 * fixture looks at the instance that the global file system keeps for itself. Mounting needs a
 * started file system, and unmounting has to come before its shutdown.
 */
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "Runtime/VirtualFileSystem/Tests/MemoryTestFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace memoryfs_tests
{
class MemoryFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileSystem::Start(ORRERY_NEW(MemoryTestFileSystem, kMemFile)()));
        ASSERT_TRUE(GetFileSystem()->MountHandler(&m_Memory));
    }
    // The reverse of SetUp. The file system must let go of m_Memory while both still exist.
    void TearDown() override
    {
        GetFileSystem()->UnmountHandler(&m_Memory);
        FileSystem::Shutdown();
    }

    // The chain stops at the first step that fails. Folders in the path need not have been
    // created, as "mem:/a/sub/y" in a later test shows.
    bool WriteFile(const char* path, const std::string& bytes, FilePermission permission = kFilePermissionWrite)
    {
        FileAccessor file;
        uint64_t written = 0;
        return file.Open(path, permission) && file.Write(bytes.size(), bytes.data(), &written) &&
               written == bytes.size() && file.Close();
    }
    // Failures come back as marker texts, so an empty result means a file that opened and has no
    // bytes.
    std::string ReadFile(const char* path)
    {
        FileAccessor file;
        if (!file.Open(path, kFilePermissionRead))
            return "<not opened>";
        std::string bytes(size_t(file.Size()), '\0');
        uint64_t read = 0;
        // An empty file skips Read, so the result does not depend on how a request for zero bytes
        // is answered.
        if (!bytes.empty() && (!file.Read(bytes.size(), bytes.data(), &read) || read != bytes.size()))
            return "<short read>";
        return bytes;
    }
    // Folders get a trailing slash, and the names are sorted so that tests do not depend on the
    // listing order. A failed call is told apart from an empty folder by its marker.
    std::vector<std::string> List(const char* path, bool recursive, FileEnumerationFlag flags = kEnumSkipNothing)
    {
        FileEntryInfoList list;
        std::vector<std::string> names;
        if (!GetFileSystem()->Enumerate(path, list, recursive, flags))
            names.push_back("<failed>");
        for (size_t i = 0; i < list.size(); ++i)
            names.push_back(std::string(list[i].path) + (list[i].isDirectory ? "/" : ""));
        std::sort(names.begin(), names.end());
        return names;
    }

    // Owned by the fixture and not by the file system, and destroyed only after TearDown has
    // unmounted it.
    MemoryFileSystem m_Memory{"mem:/"};
};

TEST_F(MemoryFileSystemTest, FilesAreCreatedWrittenReadAndSizedCaseInsensitively)
{
    EXPECT_EQ(GetFileSystem()->GetHandlerForPath("mem:/a"), &m_Memory);
    FileSystemEntry folder("mem:/Levels");
    EXPECT_TRUE(folder.CreateAsDir());
    EXPECT_FALSE(folder.CreateAsDir());
    ASSERT_TRUE(WriteFile("mem:/Levels/Level0.bytes", "scene bytes"));

    // The same file as above in other letter case; lookups must find it all the same.
    FileSystemEntry file("mem:/levels/LEVEL0.BYTES");
    EXPECT_TRUE(file.Exists());
    EXPECT_FALSE(file.IsDir());
    EXPECT_TRUE(folder.IsDir());
    EXPECT_EQ(file.Size(), 11u); // without opening
    EXPECT_EQ(ReadFile("mem:/LEVELS/level0.bytes"), "scene bytes");
    // Listings show the spelling used at creation, whatever case the caller asked with. Parent,
    // further down, keeps the caller's spelling.
    EXPECT_EQ(List("mem:/levels", false), (std::vector<std::string>{"mem:/Levels/Level0.bytes"}));
    EXPECT_FALSE(FileSystemEntry("mem:/nothing").Exists());
    EXPECT_EQ(ReadFile("mem:/nothing"), "<not opened>");

    core::string parent;
    EXPECT_TRUE(m_Memory.Parent(file, parent));
    EXPECT_EQ(std::string(parent.c_str()), "mem:/levels");
    EXPECT_STREQ(m_Memory.Filename(file), "LEVEL0.BYTES");
    EXPECT_TRUE(file.SetFlags(0x4, 0x4));
    EXPECT_TRUE(m_Memory.IsHidden(file));
}

TEST_F(MemoryFileSystemTest, AWriterLocksTheNodeTruncatesAndAppendKeepsTheBytes)
{
    ASSERT_TRUE(WriteFile("mem:/log.txt", "first"));
    FileAccessor writer;
    ASSERT_TRUE(writer.Open("mem:/log.txt", kFilePermissionAppend));
    EXPECT_EQ(writer.Position(), 5u);
    FileSystemEntry entry("mem:/log.txt");
    EXPECT_TRUE(entry.IsLocked());
    FileAccessor other;
    // An open writer keeps out readers as well as other writers.
    EXPECT_FALSE(other.Open("mem:/log.txt", kFilePermissionWrite));
    EXPECT_FALSE(other.Open("mem:/log.txt", kFilePermissionRead));
    uint64_t written = 0;
    // Passes 6 of the 7 characters, so the stored text ends in "secon": the count decides, not the
    // end of the string.
    ASSERT_TRUE(writer.Write(6, " second", &written));
    EXPECT_TRUE(writer.Close());
    EXPECT_FALSE(entry.IsLocked());
    EXPECT_EQ(ReadFile("mem:/log.txt"), "first secon");

    // A plain write starts from an empty file. Without truncation the result would be "newst
    // secon".
    ASSERT_TRUE(WriteFile("mem:/log.txt", "new"));
    EXPECT_EQ(ReadFile("mem:/log.txt"), "new");

    // Folders do not open for writing; opening one for reading gives an empty file.
    EXPECT_TRUE(FileSystemEntry("mem:/dir").CreateAsDir());
    EXPECT_FALSE(other.Open("mem:/dir", kFilePermissionWrite));
    EXPECT_EQ(ReadFile("mem:/dir"), "");
}

TEST_F(MemoryFileSystemTest, CopiesAreIndependentInBothDirections)
{
    ASSERT_TRUE(WriteFile("mem:/a", "original"));
    FileSystemEntry from("mem:/a");
    FileSystemEntry to("mem:/b");
    ASSERT_TRUE(m_Memory.Copy(from, to));
    EXPECT_EQ(ReadFile("mem:/b"), "original");

    // First the copy is changed, then, after copying again onto the existing file, the source. If
    // both nodes shared their bytes, one of the two changes would show through.
    ASSERT_TRUE(WriteFile("mem:/b", "changed copy"));
    EXPECT_EQ(ReadFile("mem:/a"), "original");
    ASSERT_TRUE(m_Memory.Copy(from, to));
    ASSERT_TRUE(WriteFile("mem:/a", "changed source"));
    EXPECT_EQ(ReadFile("mem:/b"), "original");

    FileSystemEntry folder("mem:/dir");
    ASSERT_TRUE(folder.CreateAsDir());
    EXPECT_FALSE(m_Memory.Copy(folder, to));

    // Neither end may be open for writing, or that writer's close could not unlock it.
    FileAccessor writer;
    ASSERT_TRUE(writer.Open("mem:/b", kFilePermissionWrite));
    EXPECT_FALSE(m_Memory.Copy(from, to));
    EXPECT_FALSE(m_Memory.Copy(to, from));
    EXPECT_TRUE(writer.Close());
    EXPECT_FALSE(to.IsLocked());
}

TEST_F(MemoryFileSystemTest, DeletingAFolderNeedsRecursionAndSparesSiblings)
{
    ASSERT_TRUE(FileSystemEntry("mem:/a").CreateAsDir());
    ASSERT_TRUE(WriteFile("mem:/a/x", "1"));
    ASSERT_TRUE(WriteFile("mem:/a/sub/y", "2"));
    // This file and "mem:/ab" begin with the same text as the folder "mem:/a", so matching by
    // prefix without the separator would delete them too.
    ASSERT_TRUE(WriteFile("mem:/a.txt", "3"));
    ASSERT_TRUE(WriteFile("mem:/ab", "4"));

    EXPECT_FALSE(GetFileSystem()->Delete("mem:/a", false));
    EXPECT_TRUE(FileSystemEntry("mem:/a/x").Exists());
    EXPECT_TRUE(GetFileSystem()->Delete("mem:/a", true));
    EXPECT_EQ(List("mem:/", true), (std::vector<std::string>{"mem:/a.txt", "mem:/ab"}));
    EXPECT_FALSE(GetFileSystem()->Delete("mem:/", true)); // the root stays
    EXPECT_FALSE(GetFileSystem()->Delete("mem:/a", true));
    EXPECT_TRUE(GetFileSystem()->Delete("mem:/ab", false));
}

TEST_F(MemoryFileSystemTest, ListingsWalkDirectChildrenOrEverythingBelow)
{
    ASSERT_TRUE(FileSystemEntry("mem:/Data").CreateAsDir());
    ASSERT_TRUE(WriteFile("mem:/Data/level0", "l"));
    // The folder "deep" is never created itself, so a recursive listing shows the file in it but
    // no entry for the folder.
    ASSERT_TRUE(WriteFile("mem:/Data/deep/Shared.tmp", "t"));
    ASSERT_TRUE(WriteFile("mem:/Data.bak", "b"));
    ASSERT_TRUE(WriteFile("mem:/top", "t"));

    EXPECT_EQ(List("mem:/", false), (std::vector<std::string>{"mem:/Data.bak", "mem:/Data/", "mem:/top"}));
    EXPECT_EQ(List("mem:/data", true), (std::vector<std::string>{"mem:/Data/deep/Shared.tmp", "mem:/Data/level0"}));
    EXPECT_EQ(List("mem:/data", true, kEnumSkipTempFiles), (std::vector<std::string>{"mem:/Data/level0"}));
    EXPECT_EQ(List("mem:/", false, kEnumSkipFiles), (std::vector<std::string>{"mem:/Data/"}));
    EXPECT_EQ(List("mem:/missing", true), (std::vector<std::string>{"<failed>"}));

    // Paths without the mount point are listed relative.
    FileEntryInfoList list;
    void* context = nullptr;
    ASSERT_TRUE(m_Memory.Enumerate("Data", list, false, &context, kEnumSkipNothing));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].path, "Data/level0");
}

TEST_F(MemoryFileSystemTest, MovingAFolderCarriesEverythingBelowIt)
{
    ASSERT_TRUE(FileSystemEntry("mem:/old").CreateAsDir());
    ASSERT_TRUE(WriteFile("mem:/old/One", "1"));
    ASSERT_TRUE(WriteFile("mem:/old/sub/two", "2"));
    // Shares its first letters with the moved folder but is not below it, so it must keep its
    // path.
    ASSERT_TRUE(WriteFile("mem:/older", "keep"));
    FileSystemEntry from("mem:/old");
    FileSystemEntry to("mem:/New");
    ASSERT_TRUE(m_Memory.AtomicMove(from, to));
    EXPECT_EQ(List("mem:/", true),
              (std::vector<std::string>{"mem:/New/", "mem:/New/One", "mem:/New/sub/two", "mem:/older"}));
    EXPECT_EQ(ReadFile("mem:/new/sub/two"), "2");

    FileSystemEntry into("mem:/New/sub/inner");
    FileSystemEntry folder("mem:/New");
    // Moving a folder into its own subtree would leave it without a place outside itself.
    EXPECT_FALSE(m_Memory.AtomicMove(folder, into)); // not below itself
    FileSystemEntry missing("mem:/gone");
    EXPECT_FALSE(m_Memory.AtomicMove(missing, to));
    FileSystemEntry file("mem:/older");
    EXPECT_FALSE(m_Memory.AtomicMove(file, folder)); // onto a folder
}

TEST_F(MemoryFileSystemTest, ConcurrentReadersAllSeeTheWholeFile)
{
    std::string content(100000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 8192);
    ASSERT_TRUE(WriteFile("mem:/shared.bin", content));

    // The threads only count failures here; the check is made on the main thread after all have
    // been joined.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 20; ++round)
                {
                    FileAccessor file;
                    if (!file.Open("mem:/shared.bin", kFilePermissionRead))
                    {
                        ++mismatches;
                        continue;
                    }
                    std::string bytes(content.size(), '\0');
                    uint64_t done = 0;
                    // Gives steps of 997, 5093, 9189 and 13285 bytes, so the threads read at
                    // different offsets and need about 101 down to 8 reads per round.
                    const uint64_t step = 997 + uint64_t(t) * 4096;
                    while (done < bytes.size())
                    {
                        uint64_t read = 0;
                        // The last request is cut to what remains. A failed or empty read leaves
                        // the loop, and the unfilled rest then fails the comparison instead of
                        // looping forever.
                        if (!file.Read(std::min<uint64_t>(step, bytes.size() - done), bytes.data() + done, &read) ||
                            read == 0)
                            break;
                        done += read;
                    }
                    if (bytes != content)
                        ++mismatches;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_FALSE(FileSystemEntry("mem:/shared.bin").IsLocked());
    // Succeeds only if every reader has released the file.
    ASSERT_TRUE(WriteFile("mem:/shared.bin", "writable again"));
}

TEST(MemoryFileSystemOwnedTest, TheFileSystemKeepsAnUnmountedMemoryFileSystem)
{
    ASSERT_TRUE(FileSystem::Start(ORRERY_NEW(MemoryTestFileSystem, kMemFile)()));
    MemoryFileSystem* memory = GetFileSystem()->GetMemoryFileSystem();
    ASSERT_NE(memory, nullptr);
    EXPECT_STREQ(memory->GetMountPoint().c_str(), "mem:");
    // The instance exists but is not mounted, so its paths go to another handler.
    EXPECT_NE(GetFileSystem()->GetHandlerForPath("mem:/x"), memory);
    FileSystem::Shutdown();
}
} // namespace memoryfs_tests
