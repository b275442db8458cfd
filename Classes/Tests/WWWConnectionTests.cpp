// The shell's URL connection layer against a loopback server started by each test.
#include <gtest/gtest.h>

#include "Classes/OrreryWWWConnection.h"
#include "Runtime/Testing/LoopbackHttpServer.h"
#include "Platform/Foundation/NSAssertionHandler.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace www_connection_tests
{
// What the engine's transport would see, recorded.
struct Transport
{
    std::mutex lock;
    std::condition_variable changed;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    int64_t expected = -2;
    std::string data;
    int error = 0;
    bool finished = false;
    int64_t sent = 0;
    std::string upload; // pending streamed upload
    size_t uploadTaken = 0;
    int uploadParts = 0;

    bool WaitFinished()
    {
        std::unique_lock<std::mutex> l(lock);
        // A redirect ends as cancelled once its response is reported.
        return changed.wait_for(l, std::chrono::seconds(20),
                                [this] { return finished || (expected != -2 && status >= 300 && status < 400); });
    }
    std::string Header(const char* name)
    {
        for (const auto& h : headers)
            if (LoopbackHttpServer::Lower(h.first) == LoopbackHttpServer::Lower(name))
                return h.second;
        return "";
    }
};

Transport& T(void* udata)
{
    return *static_cast<Transport*>(udata);
}

const OrreryWWWCallbacks kCallbacks = {
    [](void* u, int status)
    {
        std::lock_guard<std::mutex> l(T(u).lock);
        T(u).status = status;
    },
    [](void* u, const char* name, const char* value)
    {
        std::lock_guard<std::mutex> l(T(u).lock);
        T(u).headers.emplace_back(name, value);
    },
    [](void* u, int64_t expected)
    {
        std::lock_guard<std::mutex> l(T(u).lock);
        T(u).expected = expected;
        T(u).changed.notify_all();
    },
    [](void* u, const void* bytes, size_t length, int64_t)
    {
        std::lock_guard<std::mutex> l(T(u).lock);
        T(u).data.append(static_cast<const char*>(bytes), length);
    },
    [](void* u, int code)
    {
        std::lock_guard<std::mutex> l(T(u).lock);
        T(u).error = code;
    },
    [](void* u)
    {
        std::lock_guard<std::mutex> l(T(u).lock);
        T(u).finished = true;
        T(u).changed.notify_all();
    },
    [](void* u, int64_t written, int64_t)
    {
        std::lock_guard<std::mutex> l(T(u).lock);
        T(u).sent = written;
    },
    [](void* u, size_t* length) -> const void*
    {
        Transport& t = T(u);
        *length = t.upload.size() - t.uploadTaken;
        return *length != 0 ? t.upload.data() + t.uploadTaken : nullptr;
    },
    [](void* u, size_t length)
    {
        T(u).uploadTaken += length;
        T(u).uploadParts += length != 0 ? 1 : 0;
    },
};

class WWWConnectionTest : public testing::Test
{
protected:
    void SetUp() override { OrreryInstallWWWCallbacks(&kCallbacks); }
    void TearDown() override { OrreryInstallWWWCallbacks(nullptr); }

    // Sends and waits for the end; the connection is destroyed afterwards.
    void Run(Transport& transport, const std::string& url, const char* method = "GET", const char* body = nullptr,
             uint32_t length = 0)
    {
        void* connection = OrreryStartWWWConnectionCustom(&transport, method, nullptr, url.c_str());
        OrrerySendWWWConnection(connection, body, length, false, 10);
        EXPECT_TRUE(transport.WaitFinished()) << url;
        OrreryDestroyWWWConnection(connection);
    }
};

std::string Ok(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nX-Fish: trout\r\n\r\n" + body;
}

TEST_F(WWWConnectionTest, ARedirectComesBackAsItsResponseWithTheAbsoluteLocation)
{
    LoopbackHttpServer server(
        [](const LoopbackHttpServer::Request& r)
        {
            return r.path == "/start" ? "HTTP/1.1 302 Found\r\nLocation: /target?x=1\r\n"
                                        "Content-Length: 3\r\n\r\nabc"
                                      : Ok("target");
        });
    Transport transport;
    Run(transport, server.Url("/start"));
    EXPECT_EQ(302, transport.status);
    EXPECT_EQ(server.Url("/target?x=1"), transport.Header("Location"));
    EXPECT_EQ(0, transport.expected);
    EXPECT_TRUE(transport.data.empty());
    EXPECT_EQ(0, transport.error);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(1u, server.Requests().size()) << "the platform must not follow the redirect";
}

TEST_F(WWWConnectionTest, CredentialsInTheUrlAnswerTheFirstChallengeOnlyAndTheQueryIsKept)
{
    // "fish:trout" in base64.
    LoopbackHttpServer server(
        [](const LoopbackHttpServer::Request& r)
        {
            const std::string* auth = r.Header("Authorization");
            if (r.path == "/secret" && auth != nullptr && *auth == "Basic ZmlzaDp0cm91dA==")
                return Ok("caught " + r.query);
            return std::string("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"lake\"\r\n"
                               "Content-Length: 4\r\n\r\nnope");
        });
    const std::string base = "http://fish:trout@127.0.0.1:" + std::to_string(server.Port());
    Transport caught;
    Run(caught, base + "/secret?size=3#scales");
    EXPECT_EQ(200, caught.status);
    EXPECT_EQ("caught size=3", caught.data);
    EXPECT_EQ(13, caught.expected);
    EXPECT_EQ("trout", caught.Header("X-Fish"));
    std::vector<LoopbackHttpServer::Request> seen = server.Requests();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(nullptr, seen[0].Header("Authorization"));
    EXPECT_EQ("/secret?size=3", seen[0].target);

    // The wrong place: the second challenge is cancelled, which fails the request.
    Transport refused;
    Run(refused, base + "/other");
    EXPECT_EQ(NSURLErrorUserCancelledAuthentication, refused.error);
    EXPECT_EQ(4u, server.Requests().size());

    // A user without a password answers nothing.
    Transport noPassword;
    Run(noPassword, "http://fish:@127.0.0.1:" + std::to_string(server.Port()) + "/secret");
    EXPECT_EQ(NSURLErrorUserCancelledAuthentication, noPassword.error);
    EXPECT_EQ(5u, server.Requests().size());
}

TEST_F(WWWConnectionTest, BodiesCarryTheirLengthAndAnEmptyOneNone)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& r) { return Ok(r.body); });
    Transport five;
    Run(five, server.Url("/up"), "POST", "trout", 5);
    EXPECT_EQ("trout", five.data);
    Transport none;
    Run(none, server.Url("/up"), "PUT", nullptr, 0);
    std::vector<LoopbackHttpServer::Request> seen = server.Requests();
    ASSERT_EQ(2u, seen.size());
    ASSERT_NE(nullptr, seen[0].Header("Content-Length"));
    EXPECT_EQ("5", *seen[0].Header("Content-Length"));
    EXPECT_EQ("PUT", seen[1].method);
    EXPECT_TRUE(seen[1].Header("Content-Length") == nullptr || *seen[1].Header("Content-Length") == "0");
}

TEST_F(WWWConnectionTest, AStreamedUploadIsWrittenInPartsAsProgressIsReported)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& r) { return Ok(std::to_string(r.body.size())); });
    Transport transport;
    for (int i = 0; i < 3000; ++i)
        transport.upload.push_back(char('a' + i % 26));
    void* connection = OrreryStartWWWConnectionCustom(&transport, "POST", nullptr, server.Url("/stream").c_str());
    OrrerySendWWWConnection(connection, nullptr, 3000, false, 10);
    ASSERT_TRUE(transport.WaitFinished());
    OrreryDestroyWWWConnection(connection);
    EXPECT_EQ("3000", transport.data);
    EXPECT_EQ(3000u, transport.uploadTaken);
    EXPECT_GE(transport.uploadParts, 3);
    EXPECT_EQ(transport.upload, server.Requests().at(0).body);
    EXPECT_EQ("chunked", LoopbackHttpServer::Lower(*server.Requests().at(0).Header("Transfer-Encoding")));
}

TEST_F(WWWConnectionTest, CancellingBeforeSendingLeavesItUnstartedAndBrokenResponsesFail)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& r)
                              { return r.path == "/broken" ? std::string() : Ok("x"); });
    Transport cancelled;
    void* connection = OrreryStartWWWConnectionCustom(&cancelled, "GET", nullptr, server.Url("/x").c_str());
    OrreryShouldCancelWWW(connection);
    OrrerySendWWWConnection(connection, nullptr, 0, false, 10);
    EXPECT_FALSE(static_cast<OrreryWWWConnectionDelegate*>(connection)->connectionStarted());
    OrreryDestroyWWWConnection(connection);
    EXPECT_TRUE(server.Requests().empty());

    Transport broken;
    Run(broken, server.Url("/broken"));
    EXPECT_NE(0, broken.error);
    EXPECT_TRUE(broken.finished);
}

TEST_F(WWWConnectionTest, PlainHttpIsWarnedAboutInAnyCaseAndUnknownClassesAreAssertionFailures)
{
    testing::internal::CaptureStderr();
    delete OrreryWWWConnectionDelegate::newDelegateWithCStringURL("HTTP://127.0.0.1/", nullptr);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, logged.find("You are using download over http.")) << logged;

    const uint64_t failures = NSAssertionHandler::currentHandler()->failureCount();
    const char* previous = WWWDelegateClassName;
    WWWDelegateClassName = "NotADelegate";
    delete OrreryWWWConnectionDelegate::newDelegateWithCStringURL("https://127.0.0.1/", nullptr);
    WWWDelegateClassName = previous;
    EXPECT_EQ(failures + 1, NSAssertionHandler::currentHandler()->failureCount());
    EXPECT_EQ("You MUST subclass OrreryWWWConnectionDelegate",
              NSAssertionHandler::currentHandler()->lastFailureDescription());
}
} // namespace www_connection_tests
