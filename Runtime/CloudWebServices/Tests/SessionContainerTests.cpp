// Session containers and their archive folders on the local disk.
#include "Runtime/CloudWebServices/SessionContainer.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

namespace
{
using OrreryEngine::CloudWebService::CloudEventInfo;
using OrreryEngine::CloudWebService::SessionContainer;

// Gives the same second on each call, so folder names and data ids built from the time can be
// checked against literals.
uint32_t FixedSeconds()
{
    return 1700000000u;
}

class SessionContainerTest : public ::testing::Test
{
protected:
    // Starts the file system only when none is running and notes that it did, so that TearDown
    // shuts down only what this fixture started.
    void SetUp() override
    {
        if (GetFileSystem() == nullptr)
        {
            FileSystem::Start();
            m_OwnsFileSystem = true;
        }
        // mkdtemp writes the chosen name over the X characters in place, so this must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/orrery-archive-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        SessionContainer::SetClock(&FixedSeconds);
    }
    void TearDown() override
    {
        // The clock is set through a static call and outlives the test's containers, so
        // FixedSeconds must not stay installed for later tests.
        SessionContainer::SetClock(nullptr);
        // Deletes through the file system, so it has to come before the shutdown below.
        GetFileSystem()->Delete(m_Root.c_str(), true);
        if (m_OwnsFileSystem)
            FileSystem::Shutdown();
    }
    // Opens in binary so that line feeds compare byte for byte. A missing file reads as an empty
    // string, which then fails the caller's comparison.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void WriteFile(const std::string& path, const std::string& text)
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the test goes on to restore it.
        std::ofstream(path, std::ios::binary) << text;
    }
    static void Add(SessionContainer& container, const char* text, uint32_t flags)
    {
        CloudEventInfo* info = CloudEventInfo::Create(core::string(text), flags);
        container.AddEvent(info);
        info->Release(); // the container keeps its own reference
    }
    std::string m_Root;
    bool m_OwnsFileSystem = false;
};

TEST_F(SessionContainerTest, FolderNamesAndDataIds)
{
    EXPECT_EQ(0x2a9a86b7u, XXH32("", 0, 0x8f37154bu));
    // The number before the dot is seconds times 100000 plus a counter: 1700000000 and 3 give
    // 170000000000003. The ull suffix keeps the product in 64 bits.
    EXPECT_STREQ("170000000000003.02004faf",
                 SessionContainer::FolderNameFor(1700000000ull * 100000 + 3, core::string("{}")).c_str());
    uint32_t time = 0, counter = 0;
    // Reverses the same sum: 170000000000042 divided by 100000 is 1700000000, with 42 left over.
    SessionContainer::ConvertFromFolderTime(core::string("170000000000042.00000000"), time, counter);
    EXPECT_EQ(1700000000u, time);
    EXPECT_EQ(42u, counter);

    SessionContainer container;
    Add(container, "{}", 0);
    EXPECT_EQ(1700000000u, container.GetCreationTime());
    // The counter is read back instead of spelled out, so the check holds whatever number this
    // container was given.
    EXPECT_EQ(1700000000ull * 100000 + container.GetFolderCounter(), container.GetDataId());
}

TEST_F(SessionContainerTest, ArchiveAndRestoreTheLineForms)
{
    SessionContainer container;
    container.SetRootPath(core::string(m_Root.c_str()));
    container.SetSessionHeader(core::string("{\"appid\":\"a\"}"));
    container.SetDispatchFormat(core::string("2"));
    Add(container, "{\"type\":\"a\"}", 0);
    // Nonzero flags are written as a number in parentheses before the text, while the event above,
    // with flags 0, gets no prefix.
    Add(container, "{\"type\":\"b\"}", 2);
    ASSERT_TRUE(container.Archive());
    EXPECT_FALSE(container.IsEventsDirty());
    const std::string folder = m_Root + "/" + container.GetFolderName().c_str();
    EXPECT_EQ("{\"type\":\"a\"}\n(2){\"type\":\"b\"}\n", ReadFile(folder + "/e"));
    EXPECT_EQ("{\"appid\":\"a\"}", ReadFile(folder + "/s"));
    EXPECT_EQ("2", ReadFile(folder + "/g"));

    // Fewer events rewrite the whole file.
    container.PurgeEvents(1);
    ASSERT_TRUE(container.Archive());
    // Purging one event dropped the oldest, so only the line with flags 2 is left.
    EXPECT_EQ("(2){\"type\":\"b\"}\n", ReadFile(folder + "/e"));

    SessionContainer restored;
    restored.SetRootPath(core::string(m_Root.c_str()));
    char buffer[2048];
    // Restores into a separate container from the folder name alone, so what is checked below must
    // have come from disk.
    ASSERT_TRUE(restored.Restore(container.GetFolderName(), buffer, sizeof(buffer)));
    ASSERT_EQ(1u, restored.GetEvents().Size());
    EXPECT_EQ(2u, restored.GetEvents()[0]->flags);
    EXPECT_STREQ("{\"type\":\"b\"}", restored.GetEvents()[0]->text.c_str());
    EXPECT_STREQ("{\"appid\":\"a\"}", restored.GetSessionHeader().c_str());
    EXPECT_STREQ("2", restored.GetDispatchFormat().c_str());
    EXPECT_EQ(container.GetDataId(), restored.GetDataId());
}

TEST_F(SessionContainerTest, RestoringLinesPrefixesAndLongLines)
{
    const std::string folder = m_Root + "/170000000000001.00000000";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    const std::string longLine(5000, 'x');
    // Five lines, of which four become events: the last has no line feed and is dropped. The
    // 5000-character line is longer than the 2048-byte buffer, so it has to be pieced together
    // from several reads.
    WriteFile(folder + "/e", "(7)\n(x)text\n(99999999999)big\n" + longLine + "\nlast without line feed");
    SessionContainer restored;
    restored.SetRootPath(core::string(m_Root.c_str()));
    char buffer[2048];
    ASSERT_TRUE(restored.Restore(core::string("170000000000001.00000000"), buffer, sizeof(buffer)));
    ASSERT_EQ(4u, restored.GetEvents().Size());
    // A prefix with nothing after it still makes an event, with empty text.
    EXPECT_EQ(7u, restored.GetEvents()[0]->flags);
    EXPECT_STREQ("", restored.GetEvents()[0]->text.c_str());
    // Parentheses around something other than a number are part of the text, and the flags stay 0.
    EXPECT_EQ(0u, restored.GetEvents()[1]->flags);
    EXPECT_STREQ("(x)text", restored.GetEvents()[1]->text.c_str());
    EXPECT_EQ(0u, restored.GetEvents()[2]->flags); // beyond 32 bits: no prefix
    EXPECT_STREQ("(99999999999)big", restored.GetEvents()[2]->text.c_str());
    EXPECT_EQ(5000u, restored.GetEvents()[3]->text.size());

    // A header without events restores with an empty queue.
    const std::string headerOnly = m_Root + "/170000000000002.00000000";
    ASSERT_EQ(0, mkdir(headerOnly.c_str(), 0700));
    WriteFile(headerOnly + "/s", "{}");
    SessionContainer other;
    other.SetRootPath(core::string(m_Root.c_str()));
    EXPECT_TRUE(other.Restore(core::string("170000000000002.00000000"), buffer, sizeof(buffer)));
    EXPECT_EQ(0u, other.GetEvents().Size());
    // No folder of this name was made, so the restore fails, unlike the folder above that merely
    // lacks events.
    EXPECT_FALSE(other.Restore(core::string("170000000000009.00000000"), buffer, sizeof(buffer)));
}

TEST_F(SessionContainerTest, AFailedArchiveKeepsTheEventsDirtyAndRetries)
{
    SessionContainer container;
    const std::string root = m_Root + "/ArchivedEvents";
    container.SetRootPath(core::string(root.c_str())); // not there yet: the folder cannot be made
    container.SetSessionHeader(core::string("{}"));
    Add(container, "{\"type\":\"a\"}", 1);
    EXPECT_FALSE(container.Archive());
    // Both parts stay marked as unsaved, which is what lets the later Archive call write them
    // without anything being added again.
    EXPECT_TRUE(container.IsEventsDirty());
    EXPECT_TRUE(container.IsHeaderDirty());
    ASSERT_EQ(0, mkdir(root.c_str(), 0700));
    // The same container succeeds once its root exists, and the event from before the failure is
    // in the file.
    ASSERT_TRUE(container.Archive());
    EXPECT_EQ("(1){\"type\":\"a\"}\n", ReadFile(root + "/" + container.GetFolderName().c_str() + "/e"));

    EXPECT_FALSE(container.IsDispatched(container.GetFolderName()));
    ASSERT_TRUE(container.MarkAsDispatched(container.GetFolderName()));
    EXPECT_TRUE(container.IsDispatched(container.GetFolderName()));
    ASSERT_TRUE(container.DeleteArchive(container.GetFolderName()));
    // access returns nonzero once the folder is gone.
    EXPECT_NE(0, access((root + "/" + container.GetFolderName().c_str()).c_str(), F_OK));
}
} // namespace
