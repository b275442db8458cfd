/*
 * Exercises queued and synchronous reads against an in-memory file system that counts opens and
 * closes, which makes the shared file cache observable. The fixture starts the file system, then
 * the read manager, and stops them in the opposite order. Log lines are captured in a global list
 * so that tests can count expected messages. The last test stands outside the fixture and runs a
 * whole shut-down in a child process, reporting through its exit code.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemHandler.h"
#include "Runtime/VirtualFileSystem/Tests/MemoryTestFileSystem.h"

namespace AsyncReadManagerTestSupport
{
// Guards the captured lines, because messages can come from the reader thread as well as from the
// test's own thread.
Mutex g_AsyncReadLinesMutex;
std::vector<std::string> g_AsyncReadLines;

bool CaptureAsyncReadLine(LogType, const char* format, va_list args)
{
    char buffer[2048];
    vsnprintf(buffer, sizeof(buffer), format, args);
    Mutex::AutoLock lock(g_AsyncReadLinesMutex);
    g_AsyncReadLines.push_back(buffer);
    return false;
}

// Counts lines that contain the text, so a line with two occurrences still counts once.
int CountAsyncReadLines(const std::string& text)
{
    Mutex::AutoLock lock(g_AsyncReadLinesMutex);
    int count = 0;
    for (const std::string& line : g_AsyncReadLines)
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

class AsyncReadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_AsyncReadLines.clear();
        SetLogEntryHandler(CaptureAsyncReadLine);
        handler = ORRERY_NEW(MemoryTestFileSystem, kMemFile)();
        ASSERT_TRUE(FileSystem::Start(handler));
        // Eleven files are one more than the cache's ten slots, just enough to force an eviction.
        // Each is 100 bytes of its own letter, from 'a' for file 0 to 'k' for file 10.
        for (int i = 0; i < 11; i++)
            handler->files[Path(i)] = std::string(100, static_cast<char>('a' + i));
        std::string pattern(5000, '\0');
        // The bytes repeat every 256 positions. Blocks that start 600 bytes apart begin 88 further
        // into that cycle, giving 0, 88, 176, 8, 96, 184, 16 and 104 for eight blocks, so data
        // from a wrong block would be noticed.
        for (size_t i = 0; i < pattern.size(); i++)
            pattern[i] = static_cast<char>(i * 31 + 7);
        handler->files["/big"] = pattern;
        InitializeAsyncReadManager();
    }
    void TearDown() override
    {
        // The manager goes first because its cached files belong to the file system shut down
        // next. One test has already stopped it by this point, so a second clean-up must be
        // harmless.
        CleanupAsyncReadManager();
        FileSystem::Shutdown();
        SetLogEntryHandler(nullptr);
    }
    static std::string Path(int i) { return "/file" + std::to_string(i); }
    static void Setup(AsyncReadCommand& command, const std::string& path, void* buffer, uint64_t offset, uint64_t size)
    {
        command.fileName = core::string(path.c_str());
        command.buffer = buffer;
        command.offset = offset;
        command.size = size;
    }
    // Reads one small file whole through the shared cache. The command and buffer can live on the
    // stack because the request has finished when the call returns.
    AsyncReadCommand::Status SyncRead(int file)
    {
        char buffer[100];
        AsyncReadCommand command;
        Setup(command, Path(file), buffer, 0, sizeof(buffer));
        SyncReadRequest(&command);
        return command.status;
    }

    MemoryTestFileSystem* handler = nullptr;
};
} // namespace AsyncReadManagerTestSupport

using AsyncReadManagerTestSupport::AsyncReadManagerTest;

TEST_F(AsyncReadManagerTest, QueuedReadsCompleteWithTheRightBytesAndShareOneOpenFile)
{
    const int kCount = 8;
    std::vector<std::vector<uint8_t>> buffers(kCount, std::vector<uint8_t>(600));
    AsyncReadCommand commands[kCount];
    for (int i = 0; i < kCount; i++)
    {
        // The last block covers bytes 4200 to 4799, so all eight lie inside the 5000-byte file.
        Setup(commands[i], "/big", buffers[i].data(), i * 600, 600);
        AsyncReadRequest(&commands[i]);
    }
    for (int i = 0; i < kCount; i++)
    {
        AsyncReadWaitDone(&commands[i]);
        ASSERT_EQ(AsyncReadCommand::kCompleted, commands[i].status);
        EXPECT_FALSE(commands[i].waiting);
        for (size_t j = 0; j < 600; j++)
            ASSERT_EQ(static_cast<uint8_t>((i * 600 + j) * 31 + 7), buffers[i][j]);
    }
    // Eight commands for the same path cost a single open, which shows that the cached accessor
    // was reused.
    EXPECT_EQ(1, handler->opens.load());
}

TEST_F(AsyncReadManagerTest, FailedReadsEndWithStatusFailedAndReleaseTheWaiter)
{
    struct Case
    {
        const char* path;
        uint64_t offset;
        uint64_t size;
        int openErrors;
    };
    // The file holds 5000 bytes, so 11 bytes from 4990 would end at 5001, one byte too far. A
    // partial result counts as a failure, not as a shorter success.
    const Case cases[] = {
        {"/missing", 0, 10, 1}, // cannot be opened: logged
        {"/big", 4990, 11, 0},  // reaches past the end: short read, no message
        {"/big", 6000, 1, 0},   // starts past the end
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        AsyncReadManagerTestSupport::g_AsyncReadLines.clear();
        std::vector<uint8_t> buffer(c.size);
        AsyncReadCommand command;
        Setup(command, c.path, buffer.data(), c.offset, c.size);
        AsyncReadRequest(&command);
        AsyncReadWaitDone(&command);
        EXPECT_EQ(AsyncReadCommand::kFailed, command.status);
        // Counted before the synchronous read below, which goes through the same failure and could
        // add a message of its own.
        EXPECT_EQ(c.openErrors, AsyncReadManagerTestSupport::CountAsyncReadLines(std::string("Could not open file ") +
                                                                                 c.path + " for read"));

        AsyncReadCommand sync;
        Setup(sync, c.path, buffer.data(), c.offset, c.size);
        SyncReadRequest(&sync);
        EXPECT_EQ(AsyncReadCommand::kFailed, sync.status);
    }
}

TEST_F(AsyncReadManagerTest, WaitDoneReturnsAtOnceUnlessInProgress)
{
    const AsyncReadCommand::Status statuses[] = {AsyncReadCommand::kCompleted, AsyncReadCommand::kFailed,
                                                 AsyncReadCommand::kNotRequested};
    for (AsyncReadCommand::Status status : statuses)
    {
        // The status is set by hand and the command never queued, so nothing would ever signal its
        // semaphore.
        AsyncReadCommand command;
        command.status = status;
        AsyncReadWaitDone(&command); // would block forever if it waited
        EXPECT_EQ(status, command.status);
        EXPECT_FALSE(command.waiting);
    }
}

TEST_F(AsyncReadManagerTest, EleventhFileEvictsTheLeastRecentlyUsed)
{
    // Reading files 0 to 9 in order fills slots 0 to 9, and leaves file 0 as the one unused for
    // longest.
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(AsyncReadCommand::kCompleted, SyncRead(i));
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(i, AsyncReadCachedSlotOf(core::string(Path(i).c_str())));

    // File 10 takes slot 0 from file 0. Reading file 0 again then evicts file 1, by now the
    // oldest, and lands in slot 1.
    ASSERT_EQ(AsyncReadCommand::kCompleted, SyncRead(10));
    EXPECT_EQ(-1, AsyncReadCachedSlotOf(core::string(Path(0).c_str())));
    EXPECT_EQ(0, AsyncReadCachedSlotOf(core::string(Path(10).c_str())));

    ASSERT_EQ(AsyncReadCommand::kCompleted, SyncRead(0));
    EXPECT_EQ(-1, AsyncReadCachedSlotOf(core::string(Path(1).c_str())));
    EXPECT_EQ(1, AsyncReadCachedSlotOf(core::string(Path(0).c_str())));

    // A cached file is read again without reopening it.
    const int opens = handler->opens.load();
    // File 5 has kept its slot through both evictions, so the open count must not move.
    ASSERT_EQ(AsyncReadCommand::kCompleted, SyncRead(5));
    EXPECT_EQ(opens, handler->opens.load());
}

TEST_F(AsyncReadManagerTest, ForceCloseFreesOnlyTheNamedSlot)
{
    ASSERT_EQ(AsyncReadCommand::kCompleted, SyncRead(0));
    ASSERT_EQ(AsyncReadCommand::kCompleted, SyncRead(1));
    const int closes = handler->closes.load();

    // Closing a path that is not cached must be a no-op: no close is counted and both files keep
    // their slots.
    AsyncReadForceCloseFile(core::string("/not-cached"));
    EXPECT_EQ(closes, handler->closes.load());
    EXPECT_EQ(0, AsyncReadCachedSlotOf(core::string(Path(0).c_str())));
    EXPECT_EQ(1, AsyncReadCachedSlotOf(core::string(Path(1).c_str())));

    AsyncReadForceCloseFile(core::string(Path(0).c_str()));
    EXPECT_EQ(closes + 1, handler->closes.load());
    EXPECT_EQ(-1, AsyncReadCachedSlotOf(core::string(Path(0).c_str())));
    EXPECT_EQ(1, AsyncReadCachedSlotOf(core::string(Path(1).c_str())));

    // The freed slot is the next victim.
    ASSERT_EQ(AsyncReadCommand::kCompleted, SyncRead(2));
    // Slots 2 to 9 are free as well, so this also pins down that the lowest free slot is taken.
    EXPECT_EQ(0, AsyncReadCachedSlotOf(core::string(Path(2).c_str())));
}

TEST_F(AsyncReadManagerTest, CommandWithoutABufferFailsWithAMessage)
{
    AsyncReadCommand command;
    Setup(command, "/big", nullptr, 0, 10);
    AsyncReadRequest(&command);
    // Returns only because the rejected command has left the in-progress state; otherwise the test
    // would hang here.
    AsyncReadWaitDone(&command);
    EXPECT_EQ(AsyncReadCommand::kFailed, command.status);
    EXPECT_EQ(1, AsyncReadManagerTestSupport::CountAsyncReadLines("has no destination buffer"));
    AsyncReadRequest(nullptr); // logged, not a crash
    AsyncReadWaitDone(nullptr);
    // One line for the two null calls: the request logs it, and the wait returns without adding
    // another.
    EXPECT_EQ(1, AsyncReadManagerTestSupport::CountAsyncReadLines("without a command"));
}

TEST_F(AsyncReadManagerTest, RequestsWithoutAManagerFailWithAMessage)
{
    CleanupAsyncReadManager();
    char buffer[10];
    AsyncReadCommand command;
    Setup(command, "/big", buffer, 0, sizeof(buffer));
    AsyncReadRequest(&command);
    // The request has already set the failed status, so the wait ends at once although no reader
    // thread exists.
    AsyncReadWaitDone(&command);
    EXPECT_EQ(AsyncReadCommand::kFailed, command.status);
    EXPECT_EQ(1, AsyncReadManagerTestSupport::CountAsyncReadLines("without a read manager"));
}

// The whole shut-down of a program that never stops the manager itself: the runtime's
// clean-up must stop and join its thread before the memory manager goes. Run in a child
// process, which may take the runtime down; it leaves with exit so that a sanitizer's
// report at exit turns into a failing code.
TEST(AsyncReadManagerShutdownTest, RuntimeCleanupStopsAManagerLeftRunningBeforeTheAllocatorsGo)
{
    // This style runs the test binary afresh for the child instead of only forking, which matters
    // in a process that may have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code names the stage that failed: 2 for starting the file system, 3 for the first
    // read, 4 for the checks after clean-up. Those need the late request to fail, though its path,
    // buffer and size are valid, and exactly one close, that of the single cached file. The close
    // count is read while the file system is still running, and the memory manager is destroyed
    // last.
    EXPECT_EXIT(
        {
            FileSystem::Shutdown();
            MemoryTestFileSystem* disk = ORRERY_NEW(MemoryTestFileSystem, kMemFile)();
            disk->files["/big"] = std::string(4096, 'x');
            if (!FileSystem::Start(disk))
                _exit(2);
            InitializeAsyncReadManager();
            char buffer[4096];
            AsyncReadCommand command;
            command.fileName = core::string("/big");
            command.buffer = buffer;
            command.size = sizeof(buffer);
            AsyncReadRequest(&command);
            AsyncReadWaitDone(&command);
            if (command.status != AsyncReadCommand::kCompleted)
                _exit(3);

            RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
            AsyncReadCommand late;
            late.fileName = command.fileName;
            late.buffer = buffer;
            late.size = 1;
            AsyncReadRequest(&late); // no manager any more: fails at once
            if (late.status != AsyncReadCommand::kFailed || disk->closes.load() != 1)
                _exit(4);
            FileSystem::Shutdown();
            MemoryManager::StaticDestroy();
            exit(0);
        },
        testing::ExitedWithCode(0), "");
}
