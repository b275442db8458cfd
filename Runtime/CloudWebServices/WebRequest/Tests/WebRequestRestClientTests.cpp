#include "Runtime/CloudWebServices/WebRequest/WebRequestRestClient.h"

#include "Modules/OrreryWebRequest/Tests/WebRequestTestEnvironment.h"
#include "Runtime/Testing/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace OrreryEngine::CloudWebService;

namespace
{
class RestClientTest : public WebRequestTestEnvironment
{
protected:
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string TempFolder()
    {
        char folder[] = "/tmp/orrery-rest-XXXXXX";
        return mkdtemp(folder);
    }
};

struct CountingListener : IRestDownloaderListener
{
    std::atomic<int> calls{0};
    void OnRestDownloaderDone(RestDownloader&) override { ++calls; }
};

TEST_F(RestClientTest, TwoRedirectsEndInTheFileWritten)
{
    LoopbackHttpServer server(
        [](const LoopbackHttpServer::Request& r)
        {
            if (r.path == "/a")
                return std::string(
                    "HTTP/1.1 301 Moved\r\nETag: \"first\"\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n");
            if (r.path == "/b")
                return std::string("HTTP/1.1 302 Found\r\nLocation: /c\r\nContent-Length: 0\r\n\r\n");
            return Ok("{\"config\":1}", "ETag: \"last\"\r\n");
        });
    const std::string folder = TempFolder();
    const std::string path = folder + "/deeper/still/config";
    // An older, longer file at the path is replaced, not overwritten in part.
    RestFileDownloader file;
    CountingListener listener;
    file.SetListener(&listener);
    ASSERT_TRUE(file.Initialize(path.c_str()));
    {
        std::ofstream old(path);
        old << "an older and much longer configuration";
    }
    WebRequestRestClient client;
    client.SetUrl(server.Url("/a").c_str());
    client.SetDownloader(&file);
    ASSERT_FALSE(client.PerformGet());
    ASSERT_TRUE(RunUntil([&] { return client.IsDone(); }));
    EXPECT_TRUE(file.IsDone());
    EXPECT_FALSE(file.IsAborted());
    EXPECT_EQ(1, listener.calls.load());
    EXPECT_EQ(200, client.GetResponseStatus());
    ASSERT_NE(nullptr, client.GetResponseHeader("etag"));
    EXPECT_STREQ("\"first\"", client.GetResponseHeader("ETag")->c_str()); // the first answer's headers
    EXPECT_EQ("{\"config\":1}", ReadFile(path));
    EXPECT_EQ(12u, file.GetBytesWritten());
    client.Cleanup();
    std::remove(path.c_str());
}

TEST_F(RestClientTest, BodiesAndContentTypes)
{
    LoopbackHttpServer server(
        [](const LoopbackHttpServer::Request& r)
        {
            const std::string* type = r.Header("Content-Type");
            return Ok(r.method + "|" + (type ? *type : "-") + "|" + r.body);
        });
    struct Body : RestDownloader
    {
        std::string text;
        uint32_t OnReceiveData(const void* bytes, uint32_t length) override
        {
            text.append(static_cast<const char*>(bytes), length);
            return length;
        }
    };
    const struct
    {
        const char* header;
        size_t length;
        const char* expected;
    } cases[] = {
        {nullptr, 0, "POST|-|"}, // no body: no default type either
        {nullptr, 4, "POST|application/octet-stream|fish"},
        {"Content-Type", 4, "POST|application/json|fish"},
        {"content-type", 4, "POST|application/json|fish"}, // sent as a header, not the upload's type
    };
    for (const auto& c : cases)
    {
        Body body;
        WebRequestRestClient client;
        client.SetUrl(server.Url("/post").c_str());
        client.SetDownloader(&body);
        client.SetData("fish", c.length);
        if (c.header != nullptr)
            client.SetRequestHeader(c.header, "application/json");
        client.SetRequestHeader("Host", "refused.example"); // dropped by validation
        ASSERT_FALSE(client.PerformPost());
        ASSERT_TRUE(RunUntil([&] { return client.IsDone(); }));
        EXPECT_EQ(c.expected, body.text);
        EXPECT_TRUE(body.IsDone());
    }
    for (const auto& seen : server.Requests())
        EXPECT_NE("refused.example", *seen.Header("Host"));
}

TEST_F(RestClientTest, FailuresEndInAnAbortedDownloader)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&)
                              { return std::string("HTTP/1.1 503 Busy\r\nContent-Length: 4\r\n\r\nbusy"); });
    RestDownloader discard;
    WebRequestRestClient client;
    EXPECT_EQ(0, client.GetResponseStatus()); // no request: 0, read again next time
    client.SetUrl(server.Url("/x").c_str());
    client.SetDownloader(&discard);
    ASSERT_FALSE(client.PerformGet());
    ASSERT_TRUE(RunUntil([&] { return client.IsDone(); }));
    EXPECT_TRUE(discard.IsDone());
    EXPECT_TRUE(discard.IsAborted());
    EXPECT_EQ(503, client.GetResponseStatus());

    // A file that cannot be opened: nothing is consumed, and the listener still hears of the end.
    const std::string folder = TempFolder();
    RestFileDownloader file;
    CountingListener listener;
    file.SetListener(&listener);
    ASSERT_TRUE(file.Initialize((folder + "/f").c_str()));
    std::remove((folder + "/f").c_str());
    ASSERT_EQ(0, ::mkdir((folder + "/f").c_str(), 0700)); // a folder where the file should be
    LoopbackHttpServer ok([](const LoopbackHttpServer::Request&) { return Ok("data"); });
    client.SetUrl(ok.Url("/y").c_str());
    client.SetDownloader(&file);
    ASSERT_FALSE(client.PerformGet());
    ASSERT_TRUE(RunUntil([&] { return client.IsDone(); }));
    EXPECT_TRUE(file.OpenFailed());
    EXPECT_EQ(0u, file.GetBytesWritten());
    EXPECT_EQ(1, listener.calls.load());
    client.Cleanup();
    ::rmdir((folder + "/f").c_str());
}
} // namespace
