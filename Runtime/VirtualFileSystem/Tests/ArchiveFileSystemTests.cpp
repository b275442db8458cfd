/*
 * Packs a fixed set of files into archives, mounts them over a data folder on an in-memory disk,
 * and checks that open, read, seek, size, existence and listing answer as the loose files would.
 * LooseFiles holds the expected bytes, PackLooseFiles makes an image, and PutArchive lays it on
 * the disk before a mount reads it. Queries go either through the handler chain, with FileAccessor
 * and FileSystemEntry, or straight to the archive handler. The global file system is shared state:
 * it has to be running before a mount, and a test that restarts it needs a new disk.
 */
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/Tests/MemoryTestFileSystem.h"
#include "Tools/ArchivePacker/ArchivePacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace archivefs_tests
{
const char* const kDataFolder = "/app/Data";
// The log messages expected further down spell this path out, so the strings there change with it.
const char* const kArchivePath = "/app/Data/data.orrery3d";

// The result depends on size and seed alone, so expected contents can be built again and compared
// byte for byte.
std::string Pattern(size_t size, unsigned seed)
{
    // Compressible but not uniform, so block boundaries and windows show in the bytes.
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1103515245u + 12345u;
        // Out of every 61 bytes, 40 are a letter that changes every 97 bytes and 21 come from the
        // generator. At i = 100 the remainder is 39 and the byte is 'a' + 1 = 'b'; at i = 101 the
        // remainder is 40 and the generator supplies it.
        bytes[i] = char((i % 61 < 40) ? 'a' + (i / 97) % 26 : (state >> 16) & 0xFF);
    }
    return bytes;
}

// The loose files every archive of these tests holds, in packing order.
const std::map<std::string, std::string>& LooseFiles()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold
    // references into it. The map iterates by key, which makes the packing order Managed.txt,
    // Managed/Assembly.dll, empty, globalgamemanagers, level0, sharedassets0.assets, not the order
    // written here.
    static const std::map<std::string, std::string> files = {
        {"globalgamemanagers", Pattern(3000, 1)},    {"level0", Pattern(70000, 2)}, // spans several 16 KiB blocks
        {"Managed/Assembly.dll", Pattern(20000, 3)}, {"Managed.txt", Pattern(10, 4)}, {"empty", std::string()},
        {"sharedassets0.assets", Pattern(40000, 5)},
    };
    return files;
}

// Checks with EXPECT because the fatal ASSERT forms need a function returning void. After a
// packing error it still returns the image, and the test is marked as failed.
dynamic_array<uint8_t> PackLooseFiles(const ArchivePacker::Options& options)
{
    ArchivePacker packer;
    EXPECT_TRUE(packer.SetOptions(options));
    for (const auto& file : LooseFiles())
        EXPECT_TRUE(packer.AddFile(file.first.c_str(), file.second.data(), file.second.size()));
    // Gives the folder an entry of its own beside the file inside it. The listing test expects
    // Managed to show up as a folder.
    EXPECT_TRUE(packer.AddFolder("Managed"));
    dynamic_array<uint8_t> image(kMemTempAlloc);
    EXPECT_TRUE(packer.WriteToMemory(image));
    return image;
}

// The length is passed explicitly, so zero bytes inside an archive image do not end the string.
std::string ToString(const dynamic_array<uint8_t>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class ArchiveFileSystemTest : public ::testing::Test
{
protected:
    // The fixture never deletes the disk it hands to Start. Code that shuts the file system down
    // in the middle of a test allocates a new disk and updates m_Disk before starting again.
    void SetUp() override
    {
        m_Disk = ORRERY_NEW(MemoryTestFileSystem, kMemFile)();
        ASSERT_TRUE(FileSystem::Start(m_Disk));
    }
    void TearDown() override { FileSystem::Shutdown(); }

    // Writes straight into the disk's file table, replacing whatever lay at that path. Call it
    // before mounting, since the mount reads the image.
    void PutArchive(const dynamic_array<uint8_t>& image, const char* path = kArchivePath)
    {
        m_Disk->files[path] = ToString(image);
    }

    // Every byte through open, size, whole and partial reads, seeks and exists.
    void ExpectServedLikeLooseFiles(const char* label)
    {
        for (const auto& file : LooseFiles())
        {
            // Adds the block form and the file name to each failure inside the loop, which would
            // otherwise not tell which item went wrong.
            SCOPED_TRACE(std::string(label) + ": " + file.first);
            const std::string path = std::string(kDataFolder) + "/" + file.first;
            FileSystemEntry entry(path.c_str());
            EXPECT_TRUE(entry.Exists());
            EXPECT_FALSE(entry.IsDir());
            EXPECT_EQ(entry.Size(), file.second.size());

            FileAccessor accessor;
            // ASSERT leaves this helper only; the calling test goes on with its next statement.
            ASSERT_TRUE(accessor.Open(path.c_str(), kFilePermissionRead));
            EXPECT_EQ(accessor.Size(), file.second.size());
            // Asks for 16 bytes more than the item has, so the read must stop at the item's end
            // and report the true count. The empty item gets a real buffer this way too.
            std::string bytes(file.second.size() + 16, '\0');
            uint64_t read = 0;
            ASSERT_TRUE(accessor.Read(bytes.size(), bytes.data(), &read));
            EXPECT_EQ(read, file.second.size());
            EXPECT_TRUE(bytes.compare(0, file.second.size(), file.second) == 0);
            if (file.second.size() > 2)
            {
                // For the 70000 bytes of level0 this seeks to 35000, reads two bytes and expects
                // position 35002. The size check above keeps the two-byte read inside the item.
                const uint64_t middle = file.second.size() / 2;
                ASSERT_TRUE(accessor.Seek(int64_t(middle), kFileOriginBegin));
                ASSERT_TRUE(accessor.Read(2, bytes.data(), &read));
                EXPECT_EQ(bytes.substr(0, 2), file.second.substr(size_t(middle), 2));
                EXPECT_EQ(accessor.Position(), middle + 2);
                // Backwards, the way a reader of a streamed block must restart.
                ASSERT_TRUE(accessor.Read(1, 1, bytes.data(), &read));
                // The four-argument Read takes the position first, so this was one byte from
                // offset 1, stored at the front of the buffer.
                EXPECT_EQ(bytes[0], file.second[1]);
            }
            EXPECT_TRUE(accessor.Close());
        }
    }

    // Lets tests add, replace or remove files behind the running file system's back.
    MemoryTestFileSystem* m_Disk = nullptr;
};

// Packs the same files in six forms and expects identical answers from each. Every case ends by
// restarting the file system, so neither the mount nor the image of one case can serve the next.
TEST_F(ArchiveFileSystemTest, EveryBlockFormServesTheEntriesExactlyAsLooseFiles)
{
    // The field blocks is the compression of the data blocks and info that of the table describing
    // them; infoAtEnd places that table behind the data.
    struct Case
    {
        const char* name;
        int blocks;
        bool streamed;
        int info;
        bool infoAtEnd;
    };
    // Streaming is paired with LZMA and stored blocks because the packer refuses it for LZ4, as
    // ArchivePackerTest shows.
    const Case cases[] = {
        {"stored", kCompressionNone, false, kCompressionNone, false},
        {"lz4", kCompressionLz4, false, kCompressionLz4, false},
        {"lz4hc, info at end", kCompressionLz4HC, false, kCompressionLzma, true},
        {"lzma chunks", kCompressionLzma, false, kCompressionNone, true},
        {"lzma streamed", kCompressionLzma, true, kCompressionLz4, false},
        {"stored streamed", kCompressionNone, true, kCompressionLzma, false},
    };
    for (const Case& c : cases)
    {
        ArchivePacker::Options options;
        options.blockCompression = c.blocks;
        options.streamed = c.streamed;
        options.blocksInfoCompression = c.info;
        options.blocksInfoAtEnd = c.infoAtEnd;
        // With 16 KiB blocks the 70000 bytes of level0 need at least five of them in the forms
        // that are not streamed, so reads have to cross block edges.
        options.blockSize = 16 * 1024;
        PutArchive(PackLooseFiles(options));
        ASSERT_TRUE(GetFileSystem()->MountDataFolderFileSystem(kDataFolder, kArchivePath)) << c.name;

        // The blocks are of the kind asked for (compressible ones at least).
        ArchiveFileSystem* handler = GetFileSystem()->GetDataFolderArchiveHandler();
        ASSERT_NE(handler, nullptr);
        // A second reader, independent of the mounted handler, opens the same file just to look at
        // its header and block flags.
        ArchiveStorageReader* reader = ORRERY_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
        ASSERT_EQ(reader->Initialize(kArchivePath, 0), 0) << c.name;
        const ArchiveStorageHeader::StorageBlock& first = reader->GetBlocksInfo().blocks[0];
        EXPECT_EQ(first.flags & ArchiveStorageHeader::kStorageBlockCompressionMask, c.blocks) << c.name;
        EXPECT_EQ((first.flags & ArchiveStorageHeader::kStorageBlockStreamed) != 0, c.streamed) << c.name;
        EXPECT_EQ((reader->GetHeader().flags & ArchiveStorageHeader::kArchiveBlocksInfoAtEnd) != 0, c.infoAtEnd);
        // A successful Initialize leaves the archive file open. Close it and drop the reference
        // while the disk below still exists.
        reader->MakeStorageUnused();
        reader->Release();

        ExpectServedLikeLooseFiles(c.name);
        FileSystem::Shutdown();
        // Also runs after the last case, so that TearDown finds a running file system to shut
        // down.
        m_Disk = ORRERY_NEW(MemoryTestFileSystem, kMemFile)();
        ASSERT_TRUE(FileSystem::Start(m_Disk));
    }
}

TEST_F(ArchiveFileSystemTest, TheMountedArchiveHidesDiskFilesAndTheDiskServesTheRest)
{
    PutArchive(PackLooseFiles(ArchivePacker::Options()));
    // This copy is 15 bytes long while the archived level0 has 70000, so the size below tells
    // which source answered.
    m_Disk->files["/app/Data/level0"] = "stale disk copy";
    m_Disk->files["/app/Data/boot.config"] = "disk only";
    ASSERT_TRUE(GetFileSystem()->MountDataFolderFileSystem(kDataFolder, kArchivePath));

    FileAccessor level;
    ASSERT_TRUE(level.Open("/app/Data/level0", kFilePermissionRead));
    EXPECT_EQ(level.Size(), LooseFiles().at("level0").size());
    FileAccessor boot;
    ASSERT_TRUE(boot.Open("/app/Data/boot.config", kFilePermissionRead));
    // Nine is the length of "disk only": the archive has no such item and the open went on to the
    // disk.
    EXPECT_EQ(boot.Size(), 9u);
    // The bare name finds the item as well.
    ArchiveFileSystem* handler = GetFileSystem()->GetDataFolderArchiveHandler();
    FileEntryData bare;
    ASSERT_TRUE(bare.SetPath("level0"));
    // Binds the entry to the archive handler directly, so the chain has no part in the answers
    // below.
    handler->InitializeFileEntry(bare);
    EXPECT_TRUE(handler->Exists(bare));
    EXPECT_EQ(handler->Size(bare), LooseFiles().at("level0").size());
}

TEST_F(ArchiveFileSystemTest, ItemsSeekWithinTheirSizeAndRefuseWriting)
{
    PutArchive(PackLooseFiles(ArchivePacker::Options()));
    ASSERT_TRUE(GetFileSystem()->MountDataFolderFileSystem(kDataFolder, kArchivePath));
    const std::string& expected = LooseFiles().at("globalgamemanagers");
    // The archive refuses writers (through the chain they reach the disk instead).
    ArchiveFileSystem* handler = GetFileSystem()->GetDataFolderArchiveHandler();
    const FilePermission writers[] = {kFilePermissionWrite, kFilePermissionReadWrite, kFilePermissionAppend};
    for (FilePermission permission : writers)
    {
        FileEntryData entry;
        ASSERT_TRUE(entry.SetPath("/app/Data/globalgamemanagers"));
        handler->InitializeFileEntry(entry);
        EXPECT_FALSE(handler->Open(entry, permission, kFileAutoBehaviorNone));
        // A refused open must not leave a handle behind in the entry.
        EXPECT_EQ(entry.m_Handle, nullptr);
    }
    FileAccessor file;
    ASSERT_TRUE(file.Open("/app/Data/globalgamemanagers", kFilePermissionRead));
    // Seeking accepts offsets inside the item only: with 3000 bytes, 3000 is refused and 2999 is
    // accepted.
    EXPECT_FALSE(file.Seek(int64_t(expected.size()), kFileOriginBegin));
    EXPECT_TRUE(file.Seek(int64_t(expected.size()) - 1, kFileOriginBegin));
    // Offsets from the end count backwards, so 1 lands on byte 2999 and the read below returns the
    // last byte.
    EXPECT_TRUE(file.Seek(1, kFileOriginEnd));
    char byte = 0;
    uint64_t read = 0;
    ASSERT_TRUE(file.Read(1, &byte, &read));
    EXPECT_EQ(byte, expected.back());
    // At the end nothing is read; beyond it the read fails.
    EXPECT_TRUE(file.Read(expected.size(), 4, &byte, &read));
    // A successful read with a count of zero marks the end. Position 3000 is therefore valid for a
    // read although Seek refuses it, and 3001 is an error.
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(file.Read(expected.size() + 1, 4, &byte, &read));
    uint64_t written = 0;
    EXPECT_FALSE(file.Write(1, "x", &written));
}

TEST_F(ArchiveFileSystemTest, ListingsShowTopLevelItemsOrAFolderAndNotItsSiblings)
{
    PutArchive(PackLooseFiles(ArchivePacker::Options()));
    ASSERT_TRUE(GetFileSystem()->MountDataFolderFileSystem(kDataFolder, kArchivePath));
    ArchiveFileSystem* handler = GetFileSystem()->GetDataFolderArchiveHandler();
    // Turns a listing into sorted names, with '/' appended to folders. A failed enumeration adds
    // "<failed>", which keeps it apart from a listing that is merely empty.
    auto list = [&](const char* path, bool recursive)
    {
        FileEntryInfoList entries;
        void* context = nullptr;
        std::vector<std::string> names;
        if (!handler->Enumerate(path, entries, recursive, &context, kEnumSkipNothing))
            names.push_back("<failed>");
        for (size_t i = 0; i < entries.size(); ++i)
            names.push_back(std::string(entries[i].path) + (entries[i].isDirectory ? "/" : ""));
        // Sorting frees the expectations from the handler's order. Comparison is by byte value:
        // '.' sorts before '/', which puts Managed.txt ahead of Managed/, and capitals come before
        // small letters.
        std::sort(names.begin(), names.end());
        return names;
    };
    // The file inside Managed is absent because the listing is not recursive; the folder itself
    // stands in for it.
    EXPECT_EQ(list("/app/Data", false),
              (std::vector<std::string>{"/app/Data/Managed.txt", "/app/Data/Managed/", "/app/Data/empty",
                                        "/app/Data/globalgamemanagers", "/app/Data/level0",
                                        "/app/Data/sharedassets0.assets"}));
    // Managed.txt begins with the same letters but is not inside the folder, so the match has to
    // end at a separator.
    EXPECT_EQ(list("/app/Data/Managed/", false), (std::vector<std::string>{"/app/Data/Managed/Assembly.dll"}));
    // A path given without the data folder comes back without it as well.
    EXPECT_EQ(list("Managed", true), (std::vector<std::string>{"Managed/Assembly.dll"}));
    // A folder the archive does not know is a failure, not an empty listing.
    EXPECT_EQ(list("/app/Data/Textures", true), (std::vector<std::string>{"<failed>"}));
    FileSystemEntry folder("/app/Data/Managed");
    EXPECT_TRUE(folder.IsDir());
}

TEST_F(ArchiveFileSystemTest, MountingTwiceFailsAndALaterArchiveWinsAnEqualPath)
{
    ArchivePacker first;
    ASSERT_TRUE(first.AddFile("shared", "first", 5));
    ASSERT_TRUE(first.AddFile("only-first", "1", 1));
    ArchivePacker second;
    ASSERT_TRUE(second.AddFile("shared", "second!", 7));
    dynamic_array<uint8_t> image(kMemTempAlloc);
    ASSERT_TRUE(first.WriteToMemory(image));
    PutArchive(image, "/mods/a.orrery3d");
    ASSERT_TRUE(second.WriteToMemory(image));
    PutArchive(image, "/mods/b.orrery3d");

    // Lives on the test's stack and is destroyed before TearDown stops the file system, so it has
    // to be unmounted before the test ends.
    ArchiveFileSystem mods(kMemFile, "/mods");
    // The prefix is put between the handler's root and the item name: "shared" becomes
    // /mods/pack/shared.
    ASSERT_TRUE(mods.MountArchive("/mods/a.orrery3d", "pack/"));
    EXPECT_FALSE(mods.MountArchive("/mods/a.orrery3d", "pack/"));
    ASSERT_TRUE(mods.MountArchive("/mods/b.orrery3d", "pack/"));
    ASSERT_TRUE(GetFileSystem()->MountHandler(&mods));

    FileAccessor file;
    ASSERT_TRUE(file.Open("/mods/pack/shared", kFilePermissionRead));
    // Seven is the length of "second!"; the earlier archive's "first" would give five.
    EXPECT_EQ(file.Size(), 7u);
    // The later archive replaces equal paths only. Items found just in the earlier one stay
    // reachable.
    EXPECT_TRUE(FileSystemEntry("/mods/pack/only-first").Exists());
    EXPECT_TRUE(file.Close());

    // Unmounted, the paths go back to the disk, where nothing lies.
    ASSERT_TRUE(GetFileSystem()->UnmountHandler(&mods));
    EXPECT_FALSE(FileSystemEntry("/mods/pack/shared").Exists());
    EXPECT_FALSE(file.Open("/mods/pack/shared", kFilePermissionRead));
}

TEST_F(ArchiveFileSystemTest, MissingOrUnreadableArchivesMountNothing)
{
    {
        // A missing archive is an ordinary situation: the mount fails without a log line and
        // leaves no handler behind.
        LogCapture log;
        EXPECT_FALSE(GetFileSystem()->MountDataFolderFileSystem(kDataFolder, kArchivePath));
        EXPECT_EQ(log.Count(), 0u);
        EXPECT_EQ(GetFileSystem()->GetDataFolderArchiveHandler(), nullptr);
    }
    const dynamic_array<uint8_t> image = PackLooseFiles(ArchivePacker::Options());
    const std::string whole = ToString(image);
    // Cut inside the header, inside the blocks info, and a garbage signature.
    const std::string broken[] = {whole.substr(0, 20), whole.substr(0, 60), "NotAnArchive\0\0\0\0" + whole.substr(16)};
    for (const std::string& bytes : broken)
    {
        // A new capture for each damaged image, so a message from the previous one cannot satisfy
        // the checks.
        LogCapture log;
        m_Disk->files[kArchivePath] = bytes;
        EXPECT_FALSE(GetFileSystem()->MountDataFolderFileSystem(kDataFolder, kArchivePath));
        EXPECT_TRUE(log.Contains("Loading player data from /app/Data/data.orrery3d"));
        EXPECT_TRUE(log.Contains("Failed to install Player data archive: /app/Data/data.orrery3d!"));
        // The disk holds no loose level0, so finding one would mean that part of the damaged
        // archive had been mounted.
        EXPECT_FALSE(FileSystemEntry("/app/Data/level0").Exists());
    }
}

TEST_F(ArchiveFileSystemTest, AnItemWhoseArchiveFileVanishedFailsToOpen)
{
    PutArchive(PackLooseFiles(ArchivePacker::Options()));
    ASSERT_TRUE(GetFileSystem()->MountDataFolderFileSystem(kDataFolder, kArchivePath));
    const std::string image = m_Disk->files[kArchivePath];
    // The mount released the archive file once it had read the tables, so the open below has to
    // reopen a file that is gone.
    m_Disk->files.erase(kArchivePath);

    LogCapture log;
    ArchiveFileSystem* handler = GetFileSystem()->GetDataFolderArchiveHandler();
    FileEntryData entry;
    ASSERT_TRUE(entry.SetPath("/app/Data/level0"));
    handler->InitializeFileEntry(entry);
    EXPECT_FALSE(handler->Open(entry, kFilePermissionRead, kFileAutoBehaviorNone));
    EXPECT_EQ(entry.m_LastError, kFileErrorFailed);
    EXPECT_TRUE(log.Contains("Unable to open archive file"));
    EXPECT_EQ(handler->Size(entry), LooseFiles().at("level0").size()); // the directory is still known

    // Back again, the next open reopens it.
    m_Disk->files[kArchivePath] = image;
    // The same entry is used again: an earlier failure must not spoil it for a later open.
    ASSERT_TRUE(handler->Open(entry, kFilePermissionRead, kFileAutoBehaviorNone));
    EXPECT_TRUE(handler->Close(entry));
    // The first Close gave up the handle, so a second one has nothing to close and reports
    // failure.
    EXPECT_FALSE(handler->Close(entry));
}

TEST_F(ArchiveFileSystemTest, ThreadsReadItemsOfOneArchiveAtOnce)
{
    ArchivePacker::Options options;
    // Smaller blocks mean more of them: level0 now takes at least nine, which gives the threads
    // more block reads to overlap.
    options.blockSize = 8 * 1024;
    PutArchive(PackLooseFiles(options));
    ASSERT_TRUE(GetFileSystem()->MountDataFolderFileSystem(kDataFolder, kArchivePath));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    // level0 appears twice so that two threads read the same item while the others read its
    // neighbours.
    const char* names[] = {"level0", "sharedassets0.assets", "Managed/Assembly.dll", "level0"};
    for (const char* name : names)
    {
        // The name is captured by value because the loop variable changes while the threads run.
        // Threads count mismatches instead of using expectations, and the count is checked once
        // after the join.
        threads.emplace_back(
            [&, name]
            {
                const std::string path = std::string(kDataFolder) + "/" + name;
                const std::string& expected = LooseFiles().at(name);
                for (int round = 0; round < 10; ++round)
                {
                    // A new accessor in every round makes opening and closing overlap between
                    // threads, not just reading.
                    FileAccessor file;
                    std::string bytes(expected.size(), '\0');
                    uint64_t read = 0;
                    if (!file.Open(path.c_str(), kFilePermissionRead) ||
                        !file.Read(bytes.size(), bytes.data(), &read) || bytes != expected)
                        ++mismatches;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// A disk that, whenever one path is closed, asks the archive handler from another thread
// whether an item exists, and counts the answers that did not come within a few seconds:
// a reader closes its archive file under its file mutex, so the handler's own mutex must
// not be held around that close (the opposite order is taken by every reopen).
class ProbingDisk : public MemoryTestFileSystem
{
public:
    // Null switches probing off. Set it after the disk is prepared and clear it before the handler
    // is destroyed.
    ArchiveFileSystem* probed = nullptr;
    std::string probedPath;
    std::vector<std::thread> probes;
    std::atomic<int> stalledProbes{0};

    // The test may have joined the probes already, hence the check. Destroying a thread that is
    // still joinable would terminate the program.
    ~ProbingDisk() override
    {
        for (std::thread& probe : probes)
            if (probe.joinable())
                probe.join();
    }

    // Probes before passing the close on, while the caller still holds whatever locks it took
    // around it. A handler mutex held there blocks the probe until the deadline.
    bool Close(FileEntryData& entry) override
    {
        if (probed != nullptr && probedPath == entry.m_Path)
        {
            // Shared with the probe thread, because after a timeout this call returns while the
            // probe may still be waiting to store its answer.
            std::shared_ptr<std::atomic<bool>> answered = std::make_shared<std::atomic<bool>>(false);
            // Copied so that the thread does not read the member, which the test clears later.
            ArchiveFileSystem* handler = probed;
            probes.emplace_back(
                [handler, answered]
                {
                    FileEntryData item;
                    if (item.SetPath("/mods/pack/shared"))
                    {
                        handler->InitializeFileEntry(item);
                        // The answer itself does not matter, only that the call returns.
                        handler->Exists(item);
                    }
                    answered->store(true);
                });
            // The time limit turns a lock held too long into a counted stall, so the test fails
            // with a message instead of hanging.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!answered->load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!answered->load())
                ++stalledProbes;
        }
        return MemoryTestFileSystem::Close(entry);
    }
};

TEST_F(ArchiveFileSystemTest, TheArchiveFileIsClosedWithoutTheHandlersMutexHeld)
{
    // SetUp has already started a plain disk; it has to go before the probing one can take its
    // place.
    FileSystem::Shutdown();
    ProbingDisk* disk = ORRERY_NEW(ProbingDisk, kMemFile)();
    // PutArchive writes through m_Disk, so it must point to the new disk.
    m_Disk = disk;
    ASSERT_TRUE(FileSystem::Start(disk));
    ArchivePacker packer;
    ASSERT_TRUE(packer.AddFile("shared", "first", 5));
    dynamic_array<uint8_t> image(kMemTempAlloc);
    ASSERT_TRUE(packer.WriteToMemory(image));
    PutArchive(image, "/mods/a.orrery3d");

    ArchiveFileSystem mods(kMemFile, "/mods");
    disk->probed = &mods;
    disk->probedPath = "/mods/a.orrery3d";
    // The mount lets the archive file go at its end; a second mount of the path is
    // refused and closes its own reader's file.
    // Expectations only from here on: the probes are joined before the handler goes.
    EXPECT_TRUE(mods.MountArchive("/mods/a.orrery3d", "pack/"));
    EXPECT_FALSE(mods.MountArchive("/mods/a.orrery3d", "pack/"));
    EXPECT_TRUE(GetFileSystem()->MountHandler(&mods));
    {
        FileAccessor item; // reopens the archive file and closes it again
        EXPECT_TRUE(item.Open("/mods/pack/shared", kFilePermissionRead));
        EXPECT_TRUE(item.Close());
    }
    EXPECT_TRUE(GetFileSystem()->UnmountHandler(&mods));
    // A probe still using the handler must finish before mods leaves scope. The joins in the
    // disk's destructor would come too late for that.
    for (std::thread& probe : disk->probes)
        probe.join();
    // One probe each for the end of the mount, the refused second mount and the item's reopen and
    // close.
    EXPECT_EQ(disk->probes.size(), 3u);
    EXPECT_EQ(disk->stalledProbes.load(), 0);
    // The handler is destroyed before the disk is, so closes after this point must not probe it.
    disk->probed = nullptr;
}

// Covers options and entries the packer turns down. Each refusal has to leave the packer as it
// was, which the last options check and the entry count confirm.
TEST(ArchivePackerTest, RefusesWhatTheReaderCouldNotReadBack)
{
    LogCapture log;
    ArchivePacker packer;
    ArchivePacker::Options options;
    options.streamed = true; // with LZ4 blocks
    EXPECT_FALSE(packer.SetOptions(options));
    options = ArchivePacker::Options();
    options.blockSize = 0;
    EXPECT_FALSE(packer.SetOptions(options));
    options = ArchivePacker::Options();
    options.blockCompression = 4;
    EXPECT_FALSE(packer.SetOptions(options));
    // The compression is still the default, so none of the three refused option sets was taken
    // over, not even in part.
    EXPECT_EQ(packer.GetOptions().blockCompression, kCompressionLz4);

    EXPECT_TRUE(packer.AddFile("a", "1", 1));
    EXPECT_FALSE(packer.AddFile("a", "2", 1));
    EXPECT_FALSE(packer.AddFolder(""));
    EXPECT_FALSE(packer.AddFileFromDisk("b", "/nonexistent/orrery/file"));
    // The duplicate, the empty folder name and the missing disk file added nothing; the one entry
    // is the first "a".
    EXPECT_EQ(packer.GetEntryCount(), 1u);
}
} // namespace archivefs_tests
