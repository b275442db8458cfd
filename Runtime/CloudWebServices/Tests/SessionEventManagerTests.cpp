// The session event manager over a scheduler the test runs by hand: containers
// closed by count, format, flags, timer, flush and stop, the listener's calls,
// and a failed archive that loses nothing.
#include "Runtime/CloudWebServices/SessionEventManager.h"
#include "Runtime/CloudWebServices/Tests/ManualScheduler.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
using namespace OrreryEngine::CloudWebService;

using cloud_service_test_support::ManualScheduler;

// A copy of what a container held at the moment of a listener call. The tests read it later, when
// the manager may have released that container, so no reference to the container is kept.
struct Handed
{
    bool ready; // false: archived and still open
    size_t events;
    std::string format;
    std::string folder;
};

class RecordingListener : public IDataProducerListener
{
public:
    void OnSessionContainerArchived(SessionContainer& c) override { Record(c, false); }
    void OnSessionContainerArchivedAndReady(SessionContainer& c) override { Record(c, true); }
    // Filled in call order, which the tests rely on when they index it.
    std::vector<Handed> calls;

private:
    void Record(SessionContainer& c, bool ready)
    {
        calls.push_back({ready, c.GetEvents().Size(), c.GetDispatchFormat().c_str(), c.GetFolderName().c_str()});
    }
};

// The time the manager sees. Tests move it by assignment, and SetUp puts it back to 100.
uint32_t g_Now = 0;
uint32_t TestSeconds()
{
    return g_Now;
}

class SessionEventManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (GetFileSystem() == nullptr)
        {
            FileSystem::Start();
            m_OwnsFileSystem = true;
        }
        char pattern[] = "/tmp/orrery-events-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        g_Now = 100;
        // Installed before Initialize, so the manager does not start out on real time.
        SessionEventManager::SetClock(&TestSeconds);
        ASSERT_TRUE(m_Manager.Initialize(core::string(m_Root.c_str()), &m_Scheduler));
        m_Manager.SetListener(&m_Listener);
    }
    void TearDown() override
    {
        m_Scheduler.RunAll(); // queued jobs hold their events
        m_Manager.Close();
        SessionEventManager::SetClock(nullptr);
        // Runs after Close, when the manager is done with the folder, and before the file system
        // it needs is shut down.
        GetFileSystem()->Delete(m_Root.c_str(), true);
        if (m_OwnsFileSystem)
            FileSystem::Shutdown();
    }
    // Returns whether the manager accepted the event. Acceptance only schedules a job: the event
    // reaches a container when m_Scheduler.RunAll runs, so checks on containers or listener calls
    // must come after that.
    bool Queue(uint32_t flags = 0, uint32_t kind = CloudEventInfo::kDispatchDefault, const char* url = "")
    {
        CloudEventInfo* info = CloudEventInfo::Create(core::string("{\"type\":\"e\"}"), flags);
        info->dispatchKind = kind;
        info->url = url;
        const bool queued = m_Manager.QueueEvent(*info);
        info->Release(); // the job holds its own reference
        return queued;
    }
    size_t ActiveEvents()
    {
        const int index = m_Manager.GetActiveIndex();
        // With no container open the index is not one that GetContainer can take, so the count is
        // 0.
        return index < SessionEventManager::kContainerCount ? m_Manager.GetContainer(index).GetEvents().Size() : 0;
    }

    std::string m_Root;
    bool m_OwnsFileSystem = false;
    ManualScheduler m_Scheduler;
    RecordingListener m_Listener;
    // Declared last and so destroyed first, while the scheduler and listener it was given still
    // exist.
    SessionEventManager m_Manager;
};

TEST_F(SessionEventManagerTest, StatesGateTheCalls)
{
    SessionEventManager fresh;
    // Before Initialize, both Start and Close are refused.
    EXPECT_FALSE(fresh.Start(core::string("{}"), 1, 1));
    EXPECT_FALSE(fresh.Close());
    EXPECT_FALSE(m_Manager.Initialize(core::string(m_Root.c_str()), &m_Scheduler)); // once
    EXPECT_FALSE(m_Manager.Pause(false));
    EXPECT_FALSE(m_Manager.Stop());
    EXPECT_FALSE(Queue()); // stopped: nothing is scheduled
    EXPECT_EQ(0u, m_Scheduler.Queued());
    ASSERT_TRUE(m_Manager.Start(core::string("{}"), 10, 60));
    // Starting while already running succeeds too.
    EXPECT_TRUE(m_Manager.Start(core::string("{}"), 10, 60));
    EXPECT_TRUE(m_Manager.Pause(false));
    EXPECT_EQ(SessionEventManager::kPaused, m_Manager.GetState());
    EXPECT_TRUE(Queue()); // paused still takes events
    EXPECT_TRUE(m_Manager.Stop());
    EXPECT_EQ(SessionEventManager::kStopped, m_Manager.GetState());
}

TEST_F(SessionEventManagerTest, TheLimitsEventClosesItsContainerAndTheNextOpensAnother)
{
    ASSERT_TRUE(m_Manager.Start(core::string("{\"h\":1}"), 300, 60));
    // With a limit of 300, the 300th event closes the first container and the 301st opens the
    // next, leaving one handed on and one event active.
    for (int i = 0; i < 301; ++i)
        ASSERT_TRUE(Queue());
    m_Scheduler.RunAll();
    ASSERT_EQ(1u, m_Listener.calls.size());
    EXPECT_TRUE(m_Listener.calls[0].ready);
    EXPECT_EQ(300u, m_Listener.calls[0].events);
    EXPECT_EQ(0, access((m_Root + "/" + m_Listener.calls[0].folder + "/e").c_str(), F_OK));
    EXPECT_EQ(1u, ActiveEvents());
    // The pending count must be back to 0 once each queued job has run.
    EXPECT_EQ(0, m_Manager.GetPendingEventJobs());
}

TEST_F(SessionEventManagerTest, EachContainerHoldsOneDispatchFormat)
{
    CloudEventInfo* single = CloudEventInfo::Create(core::string("{}"), 0);
    single->dispatchKind = CloudEventInfo::kDispatchSingle;
    single->url = "https://x/y";
    // A single-send event carries its url in the format text, after a bar, so events for different
    // urls differ in format.
    EXPECT_STREQ("3|https://x/y", SessionEventManager::DispatchFormatText(*single).c_str());
    single->Release();
    ASSERT_TRUE(m_Manager.Start(core::string("{}"), 100, 60));
    Queue();
    Queue();
    Queue(0, CloudEventInfo::kDispatchFormat2); // closes the default-format container
    Queue(0, CloudEventInfo::kDispatchSingle, "https://a/1");
    // The format equals that of the event before it, yet this one still closes that container. The
    // five events thus end as three closed containers, holding 2, 1 and 1, and one open.
    Queue(0, CloudEventInfo::kDispatchSingle, "https://a/1"); // a single-send event sits alone
    m_Scheduler.RunAll();
    ASSERT_EQ(3u, m_Listener.calls.size());
    EXPECT_EQ(2u, m_Listener.calls[0].events);
    EXPECT_EQ("", m_Listener.calls[0].format);
    EXPECT_EQ(1u, m_Listener.calls[1].events);
    EXPECT_EQ("2", m_Listener.calls[1].format);
    EXPECT_EQ("3|https://a/1", m_Listener.calls[2].format);
    EXPECT_EQ(1u, ActiveEvents()); // the second single-send event, still open
}

TEST_F(SessionEventManagerTest, FlagsWriteThroughOrDispatchAtOnce)
{
    ASSERT_TRUE(m_Manager.Start(core::string("{}"), 100, 60));
    // Write-through saves the container at once but leaves it open for more events.
    Queue(kCloudEventWriteThrough);
    m_Scheduler.RunAll();
    ASSERT_EQ(1u, m_Listener.calls.size());
    EXPECT_FALSE(m_Listener.calls[0].ready); // archived, still open
    EXPECT_EQ(0, access((m_Root + "/" + m_Listener.calls[0].folder + "/e").c_str(), F_OK));
    EXPECT_EQ(1u, ActiveEvents());
    Queue(kCloudEventDispatchAtOnce);
    m_Scheduler.RunAll();
    ASSERT_EQ(2u, m_Listener.calls.size());
    EXPECT_TRUE(m_Listener.calls[1].ready);
    // The event already archived stayed in the container, so the hand-over counts both.
    EXPECT_EQ(2u, m_Listener.calls[1].events);
    EXPECT_EQ(SessionEventManager::kNoContainer, m_Manager.GetActiveIndex());
}

TEST_F(SessionEventManagerTest, TheArchiveTimerClosesAnOpenContainerButNotWhilePaused)
{
    ASSERT_TRUE(m_Manager.Start(core::string("{}"), 100, 30));
    Queue();
    m_Scheduler.RunAll();
    ASSERT_TRUE(m_Manager.IsTimerArmed());
    // Arming alone does not fix a start time: the first handler call after it does, so the 30
    // seconds count from 100.
    m_Manager.PlayerLoopHandler(); // first seen at 100
    // 29 seconds have passed, one short of the limit, so no job is queued.
    g_Now = 129;
    m_Manager.PlayerLoopHandler();
    EXPECT_EQ(0u, m_Scheduler.Queued());
    // Paused, the timer does not run out; resuming starts it afresh.
    ASSERT_TRUE(m_Manager.Pause(false));
    // 400 seconds after the first sighting, far past the limit, but the manager is paused.
    g_Now = 500;
    m_Manager.PlayerLoopHandler();
    EXPECT_EQ(0u, m_Scheduler.Queued());
    ASSERT_TRUE(m_Manager.Start(core::string("{}"), 100, 30));
    // The container with its event is still open here, but resuming leaves the timer unarmed.
    EXPECT_FALSE(m_Manager.IsTimerArmed());
    // The next container's first event arms the timer again.
    ASSERT_TRUE(m_Manager.FlushEvents());
    Queue();
    m_Scheduler.RunAll();
    // This call is for the container closed by the flush. The event queued after it sits in a new
    // one.
    ASSERT_EQ(1u, m_Listener.calls.size());
    ASSERT_TRUE(m_Manager.IsTimerArmed());
    m_Manager.PlayerLoopHandler(); // seen at 500
    // 530 less 500 is exactly 30, which is enough to run out.
    g_Now = 530;
    m_Manager.PlayerLoopHandler();
    // The handler does not close the container itself. It queues a job, and the close and the
    // listener call happen when that job runs.
    ASSERT_EQ(1u, m_Scheduler.Queued());
    m_Scheduler.RunAll();
    ASSERT_EQ(2u, m_Listener.calls.size());
    EXPECT_EQ(1u, m_Listener.calls[1].events);
    EXPECT_FALSE(m_Manager.IsTimerArmed());
    EXPECT_EQ(SessionEventManager::kNoContainer, m_Manager.GetActiveIndex());
}

TEST_F(SessionEventManagerTest, StopWithEventsPendingArchivesOnceTheLastIsAdded)
{
    ASSERT_TRUE(m_Manager.Start(core::string("{}"), 100, 60));
    Queue();
    Queue();
    Queue();
    ASSERT_TRUE(m_Manager.Stop());
    // At this point the three events exist only as queued jobs, so Stop has nothing to archive
    // yet.
    EXPECT_TRUE(m_Listener.calls.empty());
    m_Scheduler.RunAll();
    // Closed by the last job while stopped: archived, not handed on (the service is stopping).
    EXPECT_TRUE(m_Listener.calls.empty());
    EXPECT_EQ(SessionEventManager::kNoContainer, m_Manager.GetActiveIndex());
    // The listener is not called on this path, so the result is read from disk. Each event text is
    // free of line feeds, so one line stands for one event: one folder with three lines means
    // nothing was lost or split.
    size_t folders = 0, lines = 0;
    for (const auto& folder : std::filesystem::directory_iterator(m_Root))
    {
        ++folders;
        std::ifstream events(folder.path() / "e");
        for (std::string line; std::getline(events, line);)
            ++lines;
    }
    EXPECT_EQ(1u, folders);
    EXPECT_EQ(3u, lines);
}

TEST_F(SessionEventManagerTest, AFailedArchiveKeepsTheContainerAndWritesItAtTheNextClose)
{
    const std::string root = m_Root + "/ArchivedEvents"; // missing: every write fails
    // A second manager with its own root, sharing the fixture's scheduler and listener. The
    // fixture's manager is never started in this test, so the recorded calls come from this one.
    SessionEventManager manager;
    ASSERT_TRUE(manager.Initialize(core::string(root.c_str()), &m_Scheduler));
    manager.SetListener(&m_Listener);
    // The limit of 2 makes the second event close the container, and that close attempts the
    // archive that fails.
    ASSERT_TRUE(manager.Start(core::string("{}"), 2, 60));
    for (int i = 0; i < 2; ++i)
    {
        CloudEventInfo* info = CloudEventInfo::Create(core::string("{}"), 0);
        manager.QueueEvent(*info);
        info->Release();
    }
    m_Scheduler.RunAll();
    EXPECT_TRUE(m_Listener.calls.empty()) << "nothing handed on before it is on disk";
    int kept = -1;
    for (int i = 0; i < SessionEventManager::kContainerCount; ++i)
        if (manager.GetContainer(i).IsInUse())
            kept = i;
    ASSERT_NE(-1, kept);
    EXPECT_EQ(2u, manager.GetContainer(kept).GetEvents().Size());
    EXPECT_TRUE(manager.GetContainer(kept).IsEventsDirty());

    ASSERT_EQ(0, mkdir(root.c_str(), 0700));
    // Goes into a new container and closes it at once. That close also retries the archive that
    // failed, now that the root exists.
    CloudEventInfo* info = CloudEventInfo::Create(core::string("{}"), kCloudEventDispatchAtOnce);
    manager.QueueEvent(*info);
    info->Release();
    m_Scheduler.RunAll();
    ASSERT_EQ(2u, m_Listener.calls.size());
    EXPECT_EQ(1u, m_Listener.calls[0].events); // the new container
    EXPECT_EQ(2u, m_Listener.calls[1].events); // then the one that had failed
    // Only after it was written and handed on is the kept container released for use again.
    EXPECT_FALSE(manager.GetContainer(kept).IsInUse());
    // The queue is empty after RunAll, so no job still refers to this local manager when it goes
    // out of scope.
    manager.Close();
}
} // namespace
