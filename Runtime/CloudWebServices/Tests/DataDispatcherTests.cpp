// The data dispatcher over a recording REST client and a scheduler the test
// runs by hand: blocks cut from archived folders, their headers, retries with
// back-off, refusals, expiry, "d" folders, the open folder, the continuous
// pause, and a container handed over by the event manager.
#include "Runtime/CloudWebServices/DataDispatcher.h"
#include "Runtime/CloudWebServices/Tests/ManualScheduler.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace data_dispatcher_tests
{
using namespace OrreryEngine::CloudWebService;

using cloud_service_test_support::ManualScheduler;

// A copy of one request as the dispatcher handed it over, independent of the client's members,
// which the next post changes.
struct Post
{
    std::string url;
    std::string body;
    std::map<std::string, std::string> headers;
};

// Records each post; the test ends it with a status.
class RecordingClient : public RestClient
{
public:
    void Cleanup() override {}
    bool PerformGet() override { return true; }
    // Copies URL, body and headers and leaves the post in flight until Finish, so a test can look
    // at the dispatcher's state between a request and its answer.
    bool PerformPost() override
    {
        Post post;
        post.url = m_Url.c_str();
        // The body is taken by its length, since it is raw data and need not end in a zero.
        post.body.assign(static_cast<const char*>(m_Data), m_DataLength);
        for (const HeaderHelper::Pair& pair : m_Headers)
            post.headers[pair.first.c_str()] = pair.second.c_str();
        posts.push_back(post);
        m_InFlight = true;
        return false;
    }
    bool IsDone() override { return !m_InFlight; }
    void Abort() override {}
    int GetResponseStatus() override { return m_Status; }
    WebRequestRestHeaderMap& GetEditableHeaders() override { return m_Headers; }
    const WebRequestRestHeaderMap& GetResponseHeaders() override { return m_Response; }

    // 200 completes; any other status (0: no answer) fails, as the web layer reports it.
    void Finish(int status)
    {
        // A test that finishes a post which was not sent fails here and returns before the
        // downloader is called.
        ASSERT_TRUE(m_InFlight);
        // Cleared before the downloader is told: if its callback sends the next post, PerformPost
        // sets the flag again, and clearing it afterwards would lose that post.
        m_InFlight = false;
        m_Status = status;
        // A refusal such as 404 takes the same path as no answer at all; the status set above is
        // what tells them apart.
        if (status == 200)
            m_Downloader->OnCompleteContent();
        else
            m_Downloader->OnAbort();
    }
    bool InFlight() const { return m_InFlight; }

    std::vector<Post> posts;

private:
    bool m_InFlight = false;
    int m_Status = 0;
    WebRequestRestHeaderMap m_Headers;
    WebRequestRestHeaderMap m_Response;
};

// The two test clocks. The epoch dates sessions and decides their expiry; the start-up seconds
// drive retry waits and pauses. They can be plain variables because the test runs the scheduler's
// jobs by hand.
uint32_t g_Epoch = 0;
uint32_t g_Startup = 0;
uint32_t TestEpoch()
{
    return g_Epoch;
}
uint32_t TestStartup()
{
    return g_Startup;
}

// The block id expected for a body. It depends on the text alone, so a repeated block keeps its id
// and two different blocks get different ones.
std::string Hash(const std::string& body)
{
    Hash128 hash;
    SpookyHash::Hash128(body.data(), body.size(), &hash.u64[0], &hash.u64[1]);
    return Hash128ToString(hash).c_str();
}

// Runs the dispatcher step by step on one thread: RunAll does the worker's jobs, Finish answers a
// post, and Wait moves the clock and the frames. Nothing happens between these calls, so the
// number of posts can be checked after each.
class DataDispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Another test may have left a file system running. It is started here only if there is
        // none, and TearDown shuts it down only in that case.
        if (GetFileSystem() == nullptr)
        {
            FileSystem::Start();
            m_OwnsFileSystem = true;
        }
        char pattern[] = "/tmp/orrery-dispatch-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        g_Epoch = 1700000000;
        g_Startup = 100;
        // The clocks are static and outlive the fixture, so TearDown has to take them out again.
        DataDispatcher::SetClocks(&TestEpoch, &TestStartup);
        SessionContainer::SetClock(&TestEpoch);
        m_Config.eventsUrl = "http://127.0.0.1/v1/events";
        m_Config.newEventsUrl = "http://127.0.0.1/v1/new";
        m_Config.eventsPerBlock = 30;
        for (int32_t delay : {1, 2, 30, 60, 120, 300})
            m_Config.retryDelays.push_back(delay);
        ASSERT_TRUE(m_Dispatcher.Initialize(Root(), m_Buffer, sizeof(m_Buffer), &m_Scheduler));
    }
    void TearDown() override
    {
        // Stop comes first so that the jobs still queued run against a stopped dispatcher, and
        // they are run before Close so that none is left behind for it.
        m_Dispatcher.Stop();
        m_Scheduler.RunAll();
        m_Dispatcher.Close();
        DataDispatcher::SetClocks(nullptr, nullptr);
        SessionContainer::SetClock(nullptr);
        GetFileSystem()->Delete(m_Root.c_str(), true);
        if (m_OwnsFileSystem)
            FileSystem::Shutdown();
    }
    core::string Root() const { return core::string(m_Root.c_str()); }

    // Archives a session of `count` events "{"n":i}" created at `time`; returns its folder.
    std::string Archive(int count, const char* format = "2", const char* header = "{\"appid\":\"a\"}",
                        uint32_t time = 1700000000)
    {
        // The global clock is set back to the session's time and restored after Archive, so
        // whichever step reads it dates the folder with `time`.
        const uint32_t now = g_Epoch;
        g_Epoch = time;
        // A local container: once it is gone just the folder on disk remains, as after a restart,
        // and the dispatcher has to find it by its search.
        SessionContainer container;
        container.SetRootPath(Root());
        container.SetSessionHeader(core::string(header));
        container.SetDispatchFormat(core::string(format));
        for (int i = 0; i < count; ++i)
        {
            CloudEventInfo* info =
                CloudEventInfo::Create(core::string(("{\"n\":" + std::to_string(i) + "}").c_str()), 0);
            container.AddEvent(info);
            // The container holds its own reference, so the event is still there when Archive
            // writes it.
            info->Release();
        }
        EXPECT_TRUE(container.Archive());
        g_Epoch = now;
        return container.GetFolderName().c_str();
    }
    bool FolderExists(const std::string& folder) const { return std::filesystem::exists(m_Root + "/" + folder); }
    // Lets the retry timer see `seconds` pass, one frame per second.
    void Wait(uint32_t seconds)
    {
        // The frames run second by second, but a job they schedule runs after the loop, so a post
        // that becomes due shows when Wait returns.
        for (uint32_t i = 0; i < seconds; ++i)
        {
            ++g_Startup;
            m_Dispatcher.PlayerLoopHandler();
        }
        m_Scheduler.RunAll();
    }

    std::string m_Root;
    bool m_OwnsFileSystem = false;
    char m_Buffer[2048];
    CloudServiceConfig m_Config;
    ManualScheduler m_Scheduler;
    // Declared before the dispatcher, which is given its address and is therefore destroyed first.
    RecordingClient m_Client;
    DataDispatcher m_Dispatcher{&m_Client};
};

TEST_F(DataDispatcherTest, SeventyEventsGoAsBlocksOfThirtyThirtyAndTenThenTheFolderIsDeleted)
{
    const std::string folder = Archive(70);
    // Starting schedules the search for archived folders; the first post appears when the job is
    // run.
    ASSERT_TRUE(m_Dispatcher.Start(m_Config));
    m_Scheduler.RunAll();
    const size_t sizes[] = {30, 30, 10};
    for (size_t block = 0; block < 3; ++block)
    {
        ASSERT_EQ(block + 1, m_Client.posts.size());
        const Post& post = m_Client.posts[block];
        EXPECT_EQ("http://127.0.0.1/v1/new", post.url);
        // Format "2" selects the line form: the session header under "common" on the first line,
        // then one event per line, the last one also ending in a line feed.
        std::string expected = "{\"common\":{\"appid\":\"a\"}}\n";
        // Numbers run on across blocks: the third block starts at 2 * 30 = 60 and ends at 69, so a
        // lost or repeated event shows.
        for (size_t i = 0; i < sizes[block]; ++i)
            expected += "{\"n\":" + std::to_string(block * 30 + i) + "}\n";
        EXPECT_EQ(expected, post.body);
        EXPECT_EQ(std::to_string(sizes[block]), post.headers.at("event_count"));
        EXPECT_EQ(Hash(post.body), post.headers.at("data_block_id"));
        EXPECT_EQ("1", post.headers.at("data_retry_count"));
        EXPECT_EQ(std::to_string(block + 1), post.headers.at("continuous_request"));
        EXPECT_EQ("0", post.headers.at("expired_session_dropped"));
        EXPECT_EQ("*/*", post.headers.at("Accept"));
        EXPECT_EQ("application/json", post.headers.at("Content-Type"));
        // The folder outlives the post in flight. It is deleted after the last block is accepted,
        // so events not yet sent would survive a crash.
        EXPECT_TRUE(FolderExists(folder));
        m_Client.Finish(200);
        m_Scheduler.RunAll();
    }
    EXPECT_EQ(3u, m_Client.posts.size());
    EXPECT_FALSE(FolderExists(folder));
    EXPECT_TRUE(m_Dispatcher.IsIdle());
    // The count went up to 3 with the blocks and returns to 0 once nothing is left to send.
    EXPECT_EQ(0u, m_Dispatcher.GetContinuousCount());
    EXPECT_NE(m_Client.posts[0].headers.at("data_block_id"), m_Client.posts[1].headers.at("data_block_id"));
}

TEST_F(DataDispatcherTest, FailuresWaitTwoThirtyAndSixtySecondsAndARefusalDropsTheBlock)
{
    m_Config.eventsPerBlock = 2;
    const std::string folder = Archive(3);
    ASSERT_TRUE(m_Dispatcher.Start(m_Config));
    m_Scheduler.RunAll();
    ASSERT_EQ(1u, m_Client.posts.size());
    // The delays are 1, 2, 30, 60, 120 and 300. A failure moves on to the next entry before it
    // waits, so the first failure waits 2, not 1.
    const uint32_t waits[] = {2, 30, 60};
    for (size_t failure = 0; failure < 3; ++failure)
    {
        m_Client.Finish(503);
        EXPECT_EQ(waits[failure], m_Dispatcher.GetRetryDelay());
        // Stops one second short of the delay; after a first failure that is 1 second without a
        // post, and the next second brings it.
        Wait(waits[failure] - 1);
        EXPECT_EQ(failure + 1, m_Client.posts.size()) << "posted before its wait ended";
        Wait(1);
        ASSERT_EQ(failure + 2, m_Client.posts.size());
        const Post& retry = m_Client.posts.back();
        EXPECT_EQ(std::to_string(failure + 2), retry.headers.at("data_retry_count"));
        // A retry sends the same text under the same id; what changes is data_retry_count, which
        // goes 2, 3, 4.
        EXPECT_EQ(m_Client.posts[0].body, retry.body);
        EXPECT_EQ(m_Client.posts[0].headers.at("data_block_id"), retry.headers.at("data_block_id"));
    }
    m_Client.Finish(404); // refused: dropped as if accepted, the next block follows at once
    m_Scheduler.RunAll();
    // One first attempt, three retries and the next block make five. The three events were cut
    // into blocks of two and one, hence the event count of 1.
    ASSERT_EQ(5u, m_Client.posts.size());
    EXPECT_EQ("1", m_Client.posts.back().headers.at("event_count"));
    EXPECT_EQ("1", m_Client.posts.back().headers.at("data_retry_count"));
    // The refusal also ends the back-off, so the next block starts without a wait and with a retry
    // count of 1.
    EXPECT_EQ(0u, m_Dispatcher.GetRetryDelay());
    m_Client.Finish(200);
    m_Scheduler.RunAll();
    EXPECT_FALSE(FolderExists(folder));
}

TEST_F(DataDispatcherTest, ExpiredAndSentFoldersAreDeletedUnsentAndTheSearchStopsAtTheOpenFolder)
{
    m_Config.sessionExpirySeconds = 1000;
    // Exactly as old as the limit: an age of 1000 with an expiry of 1000 already counts as
    // expired.
    const std::string expired = Archive(1, "2", "{}", g_Epoch - 1000);
    // Far too young to expire, so it is the file "d" alone that gets this folder deleted unsent.
    const std::string sent = Archive(1, "2", "{}", g_Epoch - 10);
    std::ofstream(m_Root + "/" + sent + "/d").put('\n');
    ASSERT_TRUE(m_Dispatcher.Start(m_Config));
    m_Scheduler.RunAll();
    EXPECT_FALSE(FolderExists(expired));
    EXPECT_FALSE(FolderExists(sent));
    EXPECT_TRUE(m_Client.posts.empty());
    EXPECT_TRUE(m_Dispatcher.IsIdle());
    // The drop is reported with the next block.
    const std::string fresh = Archive(2, "2", "{}", g_Epoch - 5);
    // The dispatcher is idle and no event manager announces the new folder, so the search is
    // started by hand.
    m_Dispatcher.StartJobSetupSessionContainerToDispatch();
    m_Scheduler.RunAll();
    ASSERT_EQ(1u, m_Client.posts.size());
    EXPECT_EQ("{\"common\":{}}\n{\"n\":0}\n{\"n\":1}\n", m_Client.posts[0].body);
    // Two folders were deleted unsent but one is counted: the folder marked with "d" had been sent
    // already and is no lost session.
    EXPECT_EQ("1", m_Client.posts[0].headers.at("expired_session_dropped"));
    m_Client.Finish(200);
    m_Scheduler.RunAll();
    EXPECT_FALSE(FolderExists(fresh));

    // A folder still open in the event manager ends the search, whatever follows it.
    const std::string open = Archive(1);
    SessionContainer openContainer;
    openContainer.Restore(core::string(open.c_str()), m_Buffer, sizeof(m_Buffer));
    // This call tells the dispatcher that the folder belongs to a container still in use. Sending
    // it from disk as well would deliver its events twice.
    m_Dispatcher.OnSessionContainerArchived(openContainer);
    m_Dispatcher.StartJobSetupSessionContainerToDispatch();
    m_Scheduler.RunAll();
    EXPECT_EQ(1u, m_Client.posts.size());
    EXPECT_TRUE(FolderExists(open));
    EXPECT_TRUE(m_Dispatcher.IsIdle());
}

TEST_F(DataDispatcherTest, AfterMaxContinuousRequestsTheNextBlockWaitsThePause)
{
    // Three events make three blocks, one more than may follow each other without a pause.
    m_Config.eventsPerBlock = 1;
    m_Config.maxContinuousRequests = 2;
    m_Config.continuousPauseSeconds = 60;
    Archive(3);
    ASSERT_TRUE(m_Dispatcher.Start(m_Config));
    m_Scheduler.RunAll();
    m_Client.Finish(200);
    m_Scheduler.RunAll();
    m_Client.Finish(200);
    m_Scheduler.RunAll();
    EXPECT_EQ(2u, m_Client.posts.size());
    // The pause runs on the same timer as a retry, although nothing has failed.
    EXPECT_EQ(60u, m_Dispatcher.GetRetryDelay());
    Wait(59);
    EXPECT_EQ(2u, m_Client.posts.size());
    Wait(1);
    ASSERT_EQ(3u, m_Client.posts.size());
    // The count of continuous requests starts again after the pause. The retry count stays at 1,
    // since this is the block's first attempt.
    EXPECT_EQ("1", m_Client.posts[2].headers.at("continuous_request"));
    EXPECT_EQ("1", m_Client.posts[2].headers.at("data_retry_count"));
}

TEST_F(DataDispatcherTest, FormatsChooseTheUrlAndTheBody)
{
    // Both folders are dated with the same second, so the test does not rely on which is sent
    // first and looks the bodies up by URL.
    Archive(2, "1");
    Archive(1, "3|http://127.0.0.1/single", "{}");
    ASSERT_TRUE(m_Dispatcher.Start(m_Config));
    m_Scheduler.RunAll();
    // Finish must not be called without a post in flight; the check leaves it to the count below
    // to report a missing one.
    for (int i = 0; i < 2 && m_Client.InFlight(); ++i)
    {
        m_Client.Finish(200);
        m_Scheduler.RunAll();
    }
    ASSERT_EQ(2u, m_Client.posts.size());
    std::map<std::string, std::string> bodies;
    for (const Post& post : m_Client.posts)
        bodies[post.url] = post.body;
    EXPECT_EQ("{\"header\":{\"appid\":\"a\"},\"events\":[{\"n\":0},{\"n\":1}]}", bodies["http://127.0.0.1/v1/events"]);
    // Format 3 names its own URL and sends the event's text alone, without a session header or an
    // array around it.
    EXPECT_EQ("{\"n\":0}", bodies["http://127.0.0.1/single"]);
}

TEST(DataDispatcherBodies, EmptyHeadersAndInvalidEventTexts)
{
    CloudServiceConfig config;
    SessionEventQueue events;
    // Two valid events with an empty text and one that is not JSON between them: the bad ones must
    // be skipped without leaving an empty line or a stray comma.
    for (const char* text : {"{\"a\":1}", "", "not json", "{\"b\":2}"})
    {
        CloudEventInfo* info = CloudEventInfo::Create(core::string(text), 0);
        events.AddEvent(info);
        info->Release();
    }
    uint64_t invalid = 0;
    EXPECT_EQ("{\"a\":1}\n{\"b\":2}\n",
              std::string(DataDispatcher::LineForm(config, core::string(), events, 4, invalid).c_str()));
    EXPECT_EQ(2u, invalid);
    // The same queue is used again, so building a body does not remove events from it. An empty
    // header leaves out the whole "header" member.
    EXPECT_EQ("{\"events\":[{\"a\":1},{\"b\":2}]}",
              std::string(DataDispatcher::ArrayForm(config, core::string(), events, 4, invalid).c_str()));
    // The count of 3 covers skipped events too: it reaches "a", the empty text and "not json", and
    // stops before "b".
    EXPECT_EQ("{\"header\":{\"h\":0},\"events\":[{\"a\":1}]}",
              std::string(DataDispatcher::ArrayForm(config, core::string("{\"h\":0}"), events, 3, invalid).c_str()));
    // Still 2 after three calls that each met two bad texts, so the count is set anew by each call
    // and not added up.
    EXPECT_EQ(2u, invalid);
}

TEST_F(DataDispatcherTest, AContainerClosedByTheEventManagerIsTakenOverWhenIdle)
{
    SessionEventManager events;
    ASSERT_TRUE(events.Initialize(Root(), &m_Scheduler));
    // From here on a closed container is handed over in memory; the dispatcher does not have to
    // find its folder by a search.
    events.SetListener(&m_Dispatcher);
    ASSERT_TRUE(m_Dispatcher.Start(m_Config));
    m_Scheduler.RunAll(); // nothing archived yet: idle
    // With two events per container, the second event below fills it and closes it, long before
    // the 300 second timer.
    ASSERT_TRUE(events.Start(core::string("{\"appid\":\"a\"}"), 2, 300));
    for (int i = 0; i < 2; ++i)
    {
        CloudEventInfo* info = CloudEventInfo::Create(core::string("{\"e\":1}"), 0);
        events.QueueEvent(*info);
        info->Release();
    }
    m_Scheduler.RunAll();
    ASSERT_EQ(1u, m_Client.posts.size());
    EXPECT_EQ("{\"header\":{\"appid\":\"a\"},\"events\":[{\"e\":1},{\"e\":1}]}", m_Client.posts[0].body);
    SessionContainer* held = m_Dispatcher.GetCurrentContainer();
    ASSERT_NE(nullptr, held);
    EXPECT_TRUE(held->IsHeldByDispatcher());
    // The name is copied now because the container is given back and reset once the post is
    // accepted.
    const std::string folder = held->GetFolderName().c_str();
    EXPECT_TRUE(FolderExists(folder));
    m_Client.Finish(200);
    m_Scheduler.RunAll();
    EXPECT_FALSE(FolderExists(folder));
    EXPECT_EQ(nullptr, m_Dispatcher.GetCurrentContainer());
    // The dispatcher has to release the container after sending it. The manager has just four, so
    // one kept for good would reduce what it can collect.
    for (int i = 0; i < SessionEventManager::kContainerCount; ++i)
        EXPECT_FALSE(events.GetContainer(i).IsInUse()) << "container " << i << " was not given back";
    events.Stop();
    events.Close();
}
// Sets or clears the immutable flag, which even the superuser cannot delete through.
bool SetImmutable(const std::string& path, bool immutable)
{
    // The flags are changed through ioctl, for which a read-only descriptor is enough. Setting
    // this one takes a privilege and a file system that knows it; otherwise the function returns
    // false and the test is skipped.
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Starts from the flags just read, so the file's other flags are kept.
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

TEST_F(DataDispatcherTest, AFolderThatCannotBeDeletedIsReportedOnceAndNeverSentAgain)
{
    const std::string folder = Archive(1, "2", "{\"appid\":\"a\"}");
    // The event file is locked, not the folder, so deleting the folder fails while the mark "d"
    // can still be written into it.
    const std::string events = m_Root + "/" + folder + "/e";
    if (!SetImmutable(events, true))
        GTEST_SKIP() << "the file system here has no immutable flag";
    // TearDown removes the temporary folder after the test body has ended, so the flag must be
    // gone by then, also when an ASSERT leaves early.
    struct Clear
    {
        std::string path;
        ~Clear() { SetImmutable(path, false); } // even when an assertion ends the test
    } clear{events};
    ASSERT_TRUE(m_Dispatcher.Start(m_Config));
    m_Scheduler.RunAll();
    ASSERT_EQ(1u, m_Client.posts.size());
    m_Client.Finish(200); // sent: the folder's deletion fails
    m_Scheduler.RunAll();
    // The second post is the report of the failed deletion, not the session's event sent again.
    ASSERT_EQ(2u, m_Client.posts.size());
    const Post& error = m_Client.posts[1];
    EXPECT_EQ("http://127.0.0.1/v1/new", error.url);
    const std::string header = "{\"common\":{\"appid\":\"a\"}}\n";
    EXPECT_EQ(header, error.body.substr(0, header.size()));
    // The error event follows the header line directly. Just the start of its text is compared
    // here, as the file results after it depend on the system.
    EXPECT_EQ(header.size(), error.body.find("{\"type\":\"error\",\"ts\":0,\"name\":\"delete_failed\""));
    EXPECT_NE(std::string::npos, error.body.find("\"folder\":\"" + folder + "\""));
    EXPECT_EQ('}', error.body.back()) << "no line feed after the error event";
    EXPECT_EQ("1", error.headers.at("event_count"));
    // The folder is remembered twice: by name in the dispatcher, and by the file "d" on disk,
    // which still says it was sent when that memory is gone.
    EXPECT_TRUE(m_Dispatcher.IsUndeletable(core::string(folder.c_str())));
    EXPECT_TRUE(std::filesystem::exists(m_Root + "/" + folder + "/d"));
    m_Client.Finish(200);
    m_Scheduler.RunAll();
    // Accepting the report starts another search. It finds the folder again and fails to delete it
    // again, but must not report it a second time, or the two would repeat without end.
    EXPECT_EQ(2u, m_Client.posts.size()) << "a marked folder is only deleted, never sent";
    EXPECT_TRUE(FolderExists(folder));

    // With the flag cleared the next search can delete the folder. It then also leaves the list of
    // undeletable ones, and no further post is sent.
    SetImmutable(events, false);
    m_Dispatcher.StartJobSetupSessionContainerToDispatch();
    m_Scheduler.RunAll();
    EXPECT_FALSE(FolderExists(folder));
    EXPECT_FALSE(m_Dispatcher.IsUndeletable(core::string(folder.c_str())));
    EXPECT_EQ(2u, m_Client.posts.size());
}
} // namespace data_dispatcher_tests
