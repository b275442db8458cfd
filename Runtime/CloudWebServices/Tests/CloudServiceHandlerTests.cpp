// The services manager and a service handler: handlers by type, the per-frame
// list, the service folder and its init flags, files saved and restored,
// downloads from the server one after another with their entity tags, events
// posted to a loopback collector through the real worker thread, and a close
// while a post is still in flight.
#include "Runtime/CloudWebServices/CloudWebServicesManager.h"

#include "Modules/OrreryWebRequest/Tests/WebRequestTestEnvironment.h"
#include "Modules/OrreryWebRequest/Tests/WebServicesScriptRuntime.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "Runtime/Testing/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace cloud_service_handler_tests
{
using namespace OrreryEngine::CloudWebService;

// One finished download as the listener was told of it, copied so that the test can check it after
// the call has returned.
struct SavedFile
{
    std::string name, tag;
    bool modified;
    int status;
};

// Keeps the handler's reports for the tests. Download reports arrive in the manager's frames on
// the main thread and need no lock; restore reports come from the scheduler's worker while the
// test polls, so that list is locked.
class RecordingListener : public ICloudServiceHandlerListener
{
public:
    void OnSaveFileFromServerDone(const core::string& name, const core::string& tag, bool modified, int status) override
    {
        saved.push_back({name.c_str(), tag.c_str(), modified, status});
    }
    void OnRestoreFileAsyncDone(const core::string& name, const core::string& content, bool success) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Joins name, content and result into one text to compare: a restored file gives
        // "values={}", a missing one "missing= failed".
        restored.push_back(std::string(name.c_str()) + "=" + content.c_str() + (success ? "" : " failed"));
    }
    // Returns a copy made under the lock, so the caller can compare it while the worker adds
    // further reports.
    std::vector<std::string> Restored()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return restored;
    }
    std::vector<SavedFile> saved; // main thread
    std::vector<std::string> restored;

private:
    std::mutex m_Lock;
};

// Gives each test a new temporary folder as data root and a new services manager, so that no saved
// file or archived session passes from one test to the next.
class CloudServiceHandlerTest : public WebRequestTestEnvironment
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartWebServicesScriptRuntime()); }
    void SetUp() override
    {
        WebRequestTestEnvironment::SetUp();
        char pattern[] = "/tmp/orrery-service-XXXXXX";
        // mkdtemp writes the final name over the X's, which is why the pattern is a writable array
        // and is copied to m_Root only afterwards.
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        const char* argv[] = {"player", "-dataRoot", m_Root.c_str()};
        // Must come before the persistent path is read and the manager is made, or both could
        // still work with the previous data root.
        OrreryInitDataRoot(3, argv);
        m_Data = std::string(systeminfo::GetPersistentDataPath().c_str());
        m_Manager = Object::Produce<CloudWebServicesManager>();
        ASSERT_NE(nullptr, m_Manager);
    }
    void TearDown() override
    {
        // The manager goes first, while the folders that its handlers may still use exist.
        DestroySingleObject(m_Manager);
        // Initialised again without -dataRoot, so that later tests do not inherit a root that is
        // about to be removed.
        const char* argv[] = {"player"};
        OrreryInitDataRoot(1, argv);
        std::filesystem::remove_all(m_Root);
        WebRequestTestEnvironment::TearDown();
    }
    CloudServiceHandler* Analytics() { return m_Manager->GetCloudService(CloudServiceHandler::kAnalytics); }
    // Runs frames of the services manager until done (bounded).
    bool Frames(const std::function<bool()>& done)
    {
        // Each round runs one manager frame and then checks the condition, so the main thread's
        // share of downloads and timers moves on while the test waits.
        return RunUntil(
            [&]
            {
                m_Manager->PlayerLoopHandler();
                return done();
            });
    }

    std::string m_Root, m_Data;
    CloudWebServicesManager* m_Manager = nullptr;
    RecordingListener m_Listener;
};

TEST_F(CloudServiceHandlerTest, OneHandlerPerKnownTypeAndTheEditorTypeLeavesTheFrameList)
{
    CloudServiceHandler* analytics = Analytics();
    ASSERT_NE(nullptr, analytics);
    EXPECT_EQ(analytics, Analytics());
    // 0 and 3 are not known types and give null, not a new handler.
    EXPECT_EQ(nullptr, m_Manager->GetCloudService(CloudServiceHandler::ServiceType(0)));
    EXPECT_EQ(nullptr, m_Manager->GetCloudService(CloudServiceHandler::ServiceType(3)));
    CloudServiceHandler* editor = m_Manager->GetCloudService(CloudServiceHandler::kEditor);
    ASSERT_NE(nullptr, editor);
    ASSERT_TRUE(analytics->Initialize(core::string("abc"), 0));
    EXPECT_FALSE(analytics->Initialize(core::string("abc"), 0));
    ASSERT_TRUE(editor->Initialize(core::string("abc"), 0));
    // Initialising puts a handler of either type on the frame list. The next frame drops the
    // editor's, so the count goes from 2 to 1, and closing the analytics handler brings it to 0.
    EXPECT_EQ(2u, m_Manager->GetPlayerLoopHandlerCount());
    m_Manager->PlayerLoopHandler();
    EXPECT_EQ(1u, m_Manager->GetPlayerLoopHandlerCount());
    EXPECT_TRUE(analytics->CloseService());
    EXPECT_FALSE(analytics->CloseService());
    EXPECT_EQ(0u, m_Manager->GetPlayerLoopHandlerCount());

    // A handler held past the manager's end closes and frees itself at its last release.
    analytics->Retain();
    // The reference taken above keeps the handler alive when the manager lets go of its own; the
    // count of 1 below is the test's.
    DestroySingleObject(m_Manager);
    m_Manager = Object::Produce<CloudWebServicesManager>();
    EXPECT_EQ(1, analytics->GetReferenceCount());
    // The handler must still initialise although the manager that made it is gone, and must not
    // turn to that manager when its last release closes it.
    EXPECT_TRUE(analytics->Initialize(core::string("abc"), 0));
    analytics->Release(); // the sanitizer reports a leak or a use of the old manager
}

TEST_F(CloudServiceHandlerTest, TheServiceFolderAndTheInitFlags)
{
    CloudServiceHandler* analytics = Analytics();
    ASSERT_TRUE(analytics->Initialize(core::string("abc"), 0));
    EXPECT_EQ(m_Data + "/Orrery/abc/Analytics", analytics->GetServiceFolder().c_str());
    EXPECT_EQ(m_Data + "/Orrery/abc/Analytics/ArchivedEvents", analytics->GetArchiveFolder().c_str());
    EXPECT_TRUE(std::filesystem::is_directory(analytics->GetArchiveFolder().c_str()));
    const std::string service = analytics->GetServiceFolder().c_str();
    // Two things to tell the flags apart: a file directly in the service folder and a session
    // folder inside ArchivedEvents.
    std::ofstream(service + "/values") << "kept";
    std::filesystem::create_directory(service + "/ArchivedEvents/170000000000003.02004faf");
    analytics->CloseService();

    // This flag empties ArchivedEvents and leaves the service folder's own files alone.
    ASSERT_TRUE(analytics->Initialize(core::string("abc"), CloudServiceHandler::kDeleteArchiveFolder));
    EXPECT_TRUE(std::filesystem::exists(service + "/values"));
    EXPECT_TRUE(std::filesystem::is_empty(service + "/ArchivedEvents"));
    analytics->CloseService();

    std::filesystem::create_directory(service + "/ArchivedEvents/170000000000004.02004faf");
    // With 3 the saved file goes as well. ArchivedEvents must exist again afterwards, empty,
    // because sessions are archived into it.
    ASSERT_TRUE(analytics->Initialize(core::string("abc"), 3));
    EXPECT_FALSE(std::filesystem::exists(service + "/values"));
    EXPECT_TRUE(std::filesystem::is_directory(service + "/ArchivedEvents"));
    EXPECT_TRUE(std::filesystem::is_empty(service + "/ArchivedEvents"));
}

TEST_F(CloudServiceHandlerTest, FilesAreSavedAndRestoredInTheServiceFolder)
{
    CloudServiceHandler* analytics = Analytics();
    core::string text("before");
    // Before Initialize there is no service folder, so saving and both ways of restoring refuse.
    EXPECT_FALSE(analytics->SaveFile(core::string("values"), core::string("{}")));
    EXPECT_FALSE(analytics->RestoreDataFile(core::string("values"), text));
    EXPECT_FALSE(analytics->RestoreDataFileAsync(core::string("values")));
    ASSERT_TRUE(analytics->Initialize(core::string("abc"), 0));
    analytics->SetICloudServiceHandlerListener(&m_Listener);
    EXPECT_TRUE(analytics->SaveFile(core::string("values"), core::string("{\"userid\":\"u\"}")));
    EXPECT_TRUE(analytics->SaveFile(core::string("values"), core::string("{}"))); // replaced whole
    ASSERT_TRUE(analytics->RestoreDataFile(core::string("values"), text));
    EXPECT_STREQ("{}", text.c_str());
    // An empty file can be saved, but restoring it counts as a failure. A failed restore leaves
    // the caller's text as it was, hence "kept" after both calls.
    EXPECT_TRUE(analytics->SaveFile(core::string("empty"), core::string()));
    text = "kept";
    EXPECT_FALSE(analytics->RestoreDataFile(core::string("empty"), text));
    EXPECT_FALSE(analytics->RestoreDataFile(core::string("missing"), text));
    EXPECT_STREQ("kept", text.c_str());

    EXPECT_TRUE(analytics->RestoreDataFileAsync(core::string("values")));
    // True here means just that the job was accepted. That the file is missing is reported later,
    // through the listener.
    EXPECT_TRUE(analytics->RestoreDataFileAsync(core::string("missing")));
    ASSERT_TRUE(RunUntil([&] { return m_Listener.Restored().size() == 2; }));
    // The order can be checked because the one worker runs its jobs in the order they were
    // scheduled.
    EXPECT_EQ((std::vector<std::string>{"values={}", "missing= failed"}), m_Listener.Restored());
}

TEST_F(CloudServiceHandlerTest, DownloadsRunOneAfterAnotherAndReportTheirEntityTags)
{
    // Answers with the path in the body, so a saved file shows which request it came from, and
    // with the same entity tag for both existing paths.
    LoopbackHttpServer server(
        [](const LoopbackHttpServer::Request& r)
        {
            if (r.path == "/missing")
                return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return Ok("{\"body\":\"" + r.path + "\"}", "ETag: \"v1\"\r\n");
        });
    CloudServiceHandler* analytics = Analytics();
    ASSERT_TRUE(analytics->Initialize(core::string("abc"), 0));
    analytics->SetICloudServiceHandlerListener(&m_Listener);
    // The first request carries the tag the server will answer with, the second a different one;
    // the third sends no tag. The modified result below rests on this comparison.
    WebRequestRestHeaderMap sameTag;
    sameTag.SetUnvalidated(core::string("If-None-Match"), core::string("\"v1\""), true);
    WebRequestRestHeaderMap oldTag;
    oldTag.SetUnvalidated(core::string("If-None-Match"), core::string("\"v0\""), true);
    // The last argument is the request body: with a text the file is fetched by POST, with an
    // empty one by GET.
    ASSERT_TRUE(analytics->SaveFileFromServer(core::string("config"), core::string(server.Url("/a").c_str()), &sameTag,
                                              core::string("{\"common\":{}}")));
    ASSERT_TRUE(analytics->SaveFileFromServer(core::string("other"), core::string(server.Url("/b").c_str()), &oldTag,
                                              core::string()));
    ASSERT_TRUE(analytics->SaveFileFromServer(core::string("gone"), core::string(server.Url("/missing").c_str()),
                                              nullptr, core::string()));
    // The count includes the download already under way, not just those waiting behind it.
    EXPECT_EQ(3u, analytics->GetPendingDownloads());
    ASSERT_TRUE(Frames([&] { return m_Listener.saved.size() == 3; }));
    // One at a time: each request reached the server after the previous one was reported.
    const std::vector<LoopbackHttpServer::Request> seen = server.Requests();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ("POST", seen[0].method);
    EXPECT_EQ("{\"common\":{}}", seen[0].body);
    EXPECT_EQ("GET", seen[1].method);
    EXPECT_EQ("/missing", seen[2].path);
    EXPECT_EQ("config", m_Listener.saved[0].name);
    EXPECT_EQ("\"v1\"", m_Listener.saved[0].tag);
    // The server answered 200 with a full body, so "not modified" comes from the equal tags "v1"
    // and "v1", not from the status.
    EXPECT_FALSE(m_Listener.saved[0].modified);
    EXPECT_EQ(200, m_Listener.saved[0].status);
    EXPECT_TRUE(m_Listener.saved[1].modified);
    EXPECT_EQ(404, m_Listener.saved[2].status);
    // A failed download without a tag is reported as modified, so a listener has to look at the
    // status before it uses the file.
    EXPECT_TRUE(m_Listener.saved[2].modified);
    EXPECT_TRUE(m_Listener.saved[2].tag.empty());
    core::string config;
    // The file was written although its tag had not changed.
    ASSERT_TRUE(analytics->RestoreDataFile(core::string("config"), config));
    EXPECT_STREQ("{\"body\":\"/a\"}", config.c_str());
    EXPECT_EQ(0u, analytics->GetPendingDownloads());
}

TEST_F(CloudServiceHandlerTest, EventsReachTheCollectorAndTheirFolderIsDeleted)
{
    LoopbackHttpServer collector([](const LoopbackHttpServer::Request&) { return Ok(""); });
    CloudServiceHandler* analytics = Analytics();
    ASSERT_TRUE(analytics->Initialize(core::string("abc"), 0));
    CloudServiceConfig config;
    config.eventsUrl = collector.Url("/v1/events").c_str();
    WebRequestRestHeaderMap headers;
    headers.SetUnvalidated(core::string("X-Service"), core::string("analytics"), true);
    // One event neither fills a container of 10 nor waits out 300 seconds. It is the event's
    // dispatch-at-once flag that closes the container and gets it posted.
    ASSERT_TRUE(analytics->StartEventHandler(core::string("{\"appid\":\"a\"}"), 10, 300));
    ASSERT_TRUE(analytics->StartEventDispatcher(config, headers));
    CloudEventInfo* info = CloudEventInfo::Create(
        core::string("{\"type\":\"analytics.appStart.v1\",\"msg\":{\"ts\":5}}"), kCloudEventDispatchAtOnce);
    EXPECT_TRUE(analytics->QueueEvent(*info));
    // The test's reference can go at once; the worker handles the event later and relies on the
    // reference the queue holds.
    info->Release();
    const std::filesystem::path archive(analytics->GetArchiveFolder().c_str());
    // Waits for the folder as well as the post: the archived session is deleted after the
    // collector's answer, some frames after the request was seen.
    ASSERT_TRUE(Frames([&] { return collector.Requests().size() == 1 && std::filesystem::is_empty(archive); }));
    const LoopbackHttpServer::Request post = collector.Requests()[0];
    EXPECT_EQ("/v1/events", post.path);
    // The session header given to StartEventHandler appears as an object under "header", and the
    // event's text is inserted unchanged.
    EXPECT_EQ("{\"header\":{\"appid\":\"a\"},\"events\":[{\"type\":\"analytics.appStart.v1\",\"msg\":{\"ts\":5}}]}",
              post.body);
    ASSERT_NE(nullptr, post.Header("X-Service"));
    EXPECT_EQ("1", *post.Header("event_count"));
    // The count includes the first attempt, so a block that was never retried carries 1.
    EXPECT_EQ("1", *post.Header("data_retry_count"));
    EXPECT_TRUE(analytics->StopEventHandler());
    EXPECT_TRUE(analytics->StopEventDispatcher());
}

TEST_F(CloudServiceHandlerTest, ClosingWithAPostInFlightLeavesNoLateCompletion)
{
    // Declared before the server, so it is destroyed after it; the server's thread reads this flag
    // until the server has stopped.
    std::atomic<bool> release{false};
    LoopbackHttpServer stalling(LoopbackHttpServer::Streamer(
        [&](const LoopbackHttpServer::Request&, const LoopbackHttpServer::Send& send)
        {
            // Holds the answer back, for about 2 seconds at most, so that a test ended early by an
            // assertion does not leave the server waiting for good.
            for (int i = 0; i < 2000 && !release.load(); ++i)
                usleep(1000);
            send("HTTP/1.1 503 Unavailable\r\nContent-Length: 0\r\n\r\n");
        }));
    CloudServiceHandler* analytics = Analytics();
    ASSERT_TRUE(analytics->Initialize(core::string("abc"), 0));
    CloudServiceConfig config;
    config.eventsUrl = stalling.Url("/v1/events").c_str();
    ASSERT_TRUE(analytics->StartEventHandler(core::string("{}"), 10, 300));
    ASSERT_TRUE(analytics->StartEventDispatcher(config, WebRequestRestHeaderMap()));
    CloudEventInfo* info = CloudEventInfo::Create(core::string("{\"e\":1}"), kCloudEventDispatchAtOnce);
    analytics->QueueEvent(*info);
    info->Release();
    // Once the server has seen the request the post is certainly in flight, and its answer is
    // still held back.
    ASSERT_TRUE(RunUntil([&] { return stalling.Requests().size() == 1; }));
    ASSERT_NE(nullptr, analytics->GetRestClient().GetRequest());
    EXPECT_TRUE(analytics->CloseService());
    EXPECT_EQ(nullptr, analytics->GetRestClient().GetRequest()) << "the post was left in flight";
    DestroySingleObject(m_Manager); // frees the handler
    // TearDown destroys m_Manager, so the member must point to a living manager again.
    m_Manager = Object::Produce<CloudWebServicesManager>();
    // Released only now, after the handler is freed, so that the answer comes too late for it. The
    // wait below gives a late completion 0.2 seconds to show itself.
    release.store(true);
    // The late answer must reach nothing that was freed (the sanitizer reports it).
    RunUntil([] { return false; }, 0.2);
}
} // namespace cloud_service_handler_tests
