/*
 * Runs whole requests through the request manager, the background queue and the iPhone transport,
 * against a loopback server, local files or a shell table that only records calls. A test sets
 * URL, handlers and options, calls Begin, and lets RunUntilDone run main-thread jobs until the
 * request has ended or ten seconds have passed. Begin itself refuses only what it can tell at
 * once; later failures show in GetError and GetState. Requests and handlers are released
 * separately, so a body can still be read after its request is gone. Changes to the shell table
 * are undone by the environment's TearDown.
 */
#include "Modules/OrreryWebRequest/Tests/WebRequestTestEnvironment.h"
#include "Modules/OrreryWebRequest/Public/OrreryWebRequest.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "PlatformDependent/iPhonePlayer/WebRequest/Transports/TransportiPhone.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Testing/LoopbackHttpServer.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
class WebRequestTest : public WebRequestTestEnvironment
{
protected:
    // Leaves the caller with two things to release: the returned request and the handler passed
    // back through body. The handler has its own reference, so it outlives the request for as long
    // as the test keeps it.
    static OrreryWebRequest* NewRequest(const std::string& url, DownloadHandlerBuffer*& body)
    {
        OrreryWebRequest* request = OrreryWebRequest::Create();
        request->SetUrl(url.c_str());
        body = DownloadHandlerBuffer::Create(nullptr);
        request->SetDownloadHandler(body);
        return request;
    }

    // Copies by length rather than up to a zero byte, since received data carries no terminator
    // the test could count on.
    static std::string Body(DownloadHandlerBuffer* body)
    {
        return std::string(reinterpret_cast<const char*>(body->GetBytes()), size_t(body->GetLength()));
    }
};

TEST_F(WebRequestTest, GetReceivesTheBodyAndSendsTheVersionHeader)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&)
                              { return Ok("fish", "Content-Type: text/plain; charset=utf-8\r\n"); });
    DownloadHandlerBuffer* body;
    OrreryWebRequest* request = NewRequest(server.Url("/a"), body);
    ASSERT_EQ(0, request->Begin());
    // A request can begin only once: the second call gives 35, and changing the URL by now gives
    // 31. Neither disturbs the transfer under way, which still ends with 200.
    EXPECT_EQ(35, request->Begin());
    EXPECT_EQ(31, request->SetUrl("http://elsewhere/"));
    ASSERT_TRUE(RunUntilDone(request));
    EXPECT_EQ(kWebRequestStateDone, request->GetState());
    EXPECT_EQ(0, request->GetError());
    EXPECT_EQ(200, request->GetResponseCode());
    EXPECT_EQ("fish", Body(body));
    EXPECT_STREQ("text/plain; charset=utf-8", body->GetContentType().c_str());
    EXPECT_EQ(1.0f, request->GetDownloadProgress());
    const auto seen = server.Requests();
    // A single entry also proves that the refused second Begin sent nothing.
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("GET", seen[0].method);
    ASSERT_NE(nullptr, seen[0].Header("X-Orrery-Version"));
    EXPECT_EQ(nullptr, seen[0].Header("Content-Type")); // no upload handler, no default type
    request->Release();
    body->Release();
}

TEST_F(WebRequestTest, RedirectsAreFollowedAndTheMethodRevertsAfter302)
{
    LoopbackHttpServer server(
        [](const LoopbackHttpServer::Request& r)
        {
            if (r.path == "/one")
                return std::string("HTTP/1.1 302 Found\r\nLocation: /two\r\nContent-Length: 3\r\n\r\nabc");
            // The relative target resolves against the URL of this hop, not of the first:
            // "three?x=1" against /two gives /three?x=1. The 302 before it uses an absolute path
            // and carries a body of its own to show that such a body is dropped.
            if (r.path == "/two")
                return std::string("HTTP/1.1 307 Temporary\r\nLocation: three?x=1\r\nContent-Length: 0\r\n\r\n");
            return Ok(r.method + " " + r.target + " " + r.body);
        });
    DownloadHandlerBuffer* body;
    OrreryWebRequest* request = NewRequest(server.Url("/one"), body);
    request->SetMethod(kWebRequestMethodPost);
    UploadHandlerRaw* upload = UploadHandlerRaw::Create("bait", 4);
    request->SetUploadHandler(upload);
    ASSERT_EQ(0, request->Begin());
    ASSERT_TRUE(RunUntilDone(request));
    EXPECT_EQ(kWebRequestStateDone, request->GetState());
    EXPECT_EQ(200, request->GetResponseCode());
    // Three responses arrived, 302, 307 and 200, and two of them were redirects.
    EXPECT_EQ(3u, request->GetResponseCount());
    EXPECT_EQ(2u, request->GetRedirects().GetRedirectCount());
    // 302 turned POST into GET without the body; 307 keeps the method and sends the body again.
    EXPECT_EQ("GET /three?x=1 bait", Body(body)); // a redirect's own body never reaches the handler
    const auto seen = server.Requests();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ("POST", seen[0].method);
    EXPECT_EQ("bait", seen[0].body);
    EXPECT_EQ("GET", seen[1].method);
    // The second request has lost both the POST method and the four bytes of its body.
    EXPECT_EQ("", seen[1].body);
    request->Release();
    body->Release();
    upload->Release();
}

// Shows which redirect failures end a request, and that they count as network errors although the
// server answered properly each time.
TEST_F(WebRequestTest, RedirectErrors)
{
    LoopbackHttpServer server(
        [&](const LoopbackHttpServer::Request& r)
        {
            if (r.path == "/nolocation")
                return std::string("HTTP/1.1 301 Moved\r\nContent-Length: 0\r\n\r\n");
            if (r.path == "/choice")
                return std::string("HTTP/1.1 300 Multiple\r\nContent-Length: 2\r\n\r\nok");
            if (r.path == "/tofile")
                return std::string("HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n\r\n");
            // Any other path, /loop included, redirects to /loop, so the chain ends only when the
            // client gives up.
            return std::string("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n");
        });
    // Limit 0 fails at the first redirect and limit 32 at the thirty-third, both with 18. A 301
    // without a target is an error, 30, because it promises one.
    const struct
    {
        const char* path;
        int limit;
        int error;
        int state;
    } cases[] = {
        {"/loop", 0, 18, kWebRequestStateNetworkError},
        {"/loop", 32, 18, kWebRequestStateNetworkError},
        {"/nolocation", 32, 30, kWebRequestStateNetworkError},
        {"/choice", 32, 0, kWebRequestStateDone},         // 300 without "Location" is final
        {"/tofile", 32, 2, kWebRequestStateNetworkError}, // the URL layer refuses the scheme; nothing is read
    };
    for (const auto& c : cases)
    {
        DownloadHandlerBuffer* body;
        OrreryWebRequest* request = NewRequest(server.Url(c.path), body);
        // The limit goes in before Begin, while no redirect has been counted that could make it
        // too low.
        ASSERT_EQ(0, request->SetRedirectLimit(c.limit));
        ASSERT_EQ(0, request->Begin());
        ASSERT_TRUE(RunUntilDone(request)) << c.path;
        EXPECT_EQ(c.error, request->GetError()) << c.path << " " << c.limit;
        EXPECT_EQ(c.state, request->GetState()) << c.path;
        if (c.limit == 32 && c.error == 18)
        {
            // The count includes the redirect that broke the limit: 32 were followed and one more
            // was refused, which makes 33.
            EXPECT_EQ(33u, request->GetRedirects().GetRedirectCount());
        }
        if (std::string(c.path) == "/tofile")
        {
            // A redirect from a server must not turn into a read of a local file, so no byte may
            // have reached the handler.
            EXPECT_EQ(0u, body->GetLength());
        }
        request->Release();
        body->Release();
    }
}

// The exchange itself worked, so the state is HttpError rather than NetworkError, and status and
// body stay readable. The request is done, yet its handler is not, so a reader of the handler
// alone can tell a failed reply from a complete one.
TEST_F(WebRequestTest, AnHttpErrorKeepsTheBody)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&)
                              { return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"); });
    DownloadHandlerBuffer* body;
    OrreryWebRequest* request = NewRequest(server.Url("/x"), body);
    ASSERT_EQ(0, request->Begin());
    ASSERT_TRUE(RunUntilDone(request));
    EXPECT_EQ(kWebRequestStateHttpError, request->GetState());
    EXPECT_EQ(10, request->GetError());
    EXPECT_EQ(404, request->GetResponseCode());
    EXPECT_EQ("gone", Body(body));
    EXPECT_FALSE(body->IsDone()); // OnAbort, not OnCompleteContent
    request->Release();
    body->Release();
}

// Sends the same 5000 bytes with a known length and then in chunks. The server echoes content
// type, transfer encoding and body in one string, so a single comparison covers all three.
TEST_F(WebRequestTest, RawAndChunkedUploadsAreEchoed)
{
    LoopbackHttpServer server(
        [](const LoopbackHttpServer::Request& r)
        {
            const std::string* type = r.Header("Content-Type");
            const std::string* encoding = r.Header("Transfer-Encoding");
            return Ok((type ? *type : "-") + "|" + (encoding ? *encoding : "-") + "|" + r.body);
        });
    std::string big(5000, 'z');
    for (bool chunked : {false, true})
    {
        DownloadHandlerBuffer* body;
        OrreryWebRequest* request = NewRequest(server.Url("/echo"), body);
        request->SetMethod(kWebRequestMethodPut);
        request->SetChunked(chunked);
        UploadHandlerRaw* upload = UploadHandlerRaw::Create(big.data(), big.size());
        request->SetUploadHandler(upload);
        ASSERT_EQ(0, request->Begin());
        ASSERT_TRUE(RunUntilDone(request));
        EXPECT_EQ(0, request->GetError());
        // The content type was never set by the test: application/octet-stream is the default
        // added when a request has an upload handler and names no type.
        EXPECT_EQ(std::string("application/octet-stream|") + (chunked ? "chunked" : "-") + "|" + big, Body(body));
        // Progress counts body bytes only, so chunk framing adds nothing and both runs report
        // 5000.
        EXPECT_EQ(big.size(), request->GetUploadedBytes());
        request->Release();
        body->Release();
        upload->Release();
    }
}

TEST_F(WebRequestTest, HostileRequestPartsGetClearErrors)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& r)
                              { return Ok(r.method + "|" + (r.Header("X-Fold") ? *r.Header("X-Fold") : "-")); });
    {
        DownloadHandlerBuffer* body;
        OrreryWebRequest* request = NewRequest(server.Url("/m"), body);
        // Written out unchecked, this text would end the request line and bring in a header and a
        // second request of its own. Begin still returns 0, because the method is checked once the
        // request runs, and the refusal arrives as error 36.
        request->SetCustomMethod("GET /other HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET");
        ASSERT_EQ(0, request->Begin());
        ASSERT_TRUE(RunUntilDone(request));
        EXPECT_EQ(36, request->GetError());
        EXPECT_EQ(kWebRequestStateNetworkError, request->GetState());
        request->Release();
        body->Release();
    }
    {
        DownloadHandlerBuffer* body;
        OrreryWebRequest* request = NewRequest(server.Url("/m"), body);
        request->SetCustomMethod("PATCH");
        // The folded value is accepted here and reaches the server unfolded, as "a b" on one line.
        ASSERT_EQ(0, request->SetRequestHeader("X-Fold", "a\r\n b"));
        ASSERT_EQ(0, request->Begin());
        ASSERT_TRUE(RunUntilDone(request));
        EXPECT_EQ(0, request->GetError());
        EXPECT_EQ("PATCH|a b", Body(body));
        request->Release();
        body->Release();
    }
    EXPECT_TRUE(server.Requests().size() == 1u); // the injected request never went out
}

// Announces 4294967000 bytes, just under 4 GiB, but sends ten. Memory has to follow what has
// arrived, not what was promised.
TEST_F(WebRequestTest, AHugeAnnouncedLengthReservesLittle)
{
    LoopbackHttpServer server(
        LoopbackHttpServer::Streamer([](const LoopbackHttpServer::Request&, const LoopbackHttpServer::Send& send)
                                     { send("HTTP/1.1 200 OK\r\nContent-Length: 4294967000\r\n\r\n0123456789"); }));
    DownloadHandlerBuffer* body;
    OrreryWebRequest* request = NewRequest(server.Url("/huge"), body);
    ASSERT_EQ(0, request->Begin());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits on the handler itself and runs no main-thread jobs, since received bytes are delivered
    // from the background. The deadline keeps a stalled transfer from hanging the test.
    while (body->GetLength() < 10 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(10u, body->GetLength());
    EXPECT_LE(body->GetMemorySize(), uint64_t(DownloadHandlerBuffer::kMaxReservation));
    request->Abort();
    ASSERT_TRUE(RunUntilDone(request));
    EXPECT_EQ(17, request->GetError());
    EXPECT_EQ("0123456789", Body(body)); // nothing received is lost
    request->Release();
    body->Release();
}

// The server sends one byte every 25 ms, at most 400 of the 1000 it announced, so the transfer
// cannot complete. With gaps that short, a timeout that measured only silence would not fire at
// 300 ms; it has to cover the attempt as a whole.
TEST_F(WebRequestTest, TimeoutAndAbortEndATricklingTransfer)
{
    LoopbackHttpServer server(LoopbackHttpServer::Streamer(
        [](const LoopbackHttpServer::Request&, const LoopbackHttpServer::Send& send)
        {
            // Send returns false once the client has gone, which ends the streamer early instead
            // of letting it run its full ten seconds.
            if (!send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"))
                return;
            for (int i = 0; i < 400 && send("x"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }));
    for (bool abort : {false, true})
    {
        DownloadHandlerBuffer* body;
        OrreryWebRequest* request = NewRequest(server.Url("/slow"), body);
        // The abort run sets no timeout, so the two causes cannot be confused.
        if (!abort)
            request->SetTimeoutMs(300);
        ASSERT_EQ(0, request->Begin());
        if (abort)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Two received bytes show that the abort hits a transfer under way rather than one
            // still connecting.
            while (body->GetLength() < 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            request->Abort();
        }
        ASSERT_TRUE(RunUntilDone(request));
        // Each cause keeps its own error, 17 for an abort and 14 for a timeout, though both end in
        // the same state.
        EXPECT_EQ(abort ? 17 : 14, request->GetError());
        EXPECT_EQ(kWebRequestStateNetworkError, request->GetState());
        request->Release();
        body->Release();
    }
    // Released transports get no later report (the sanitizer would see one).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TEST_F(WebRequestTest, ReleasingARedirectedRequestInFlightStopsEveryReport)
{
    // The redirected attempt still receives when the request is aborted and released.
    LoopbackHttpServer server(LoopbackHttpServer::Streamer(
        [](const LoopbackHttpServer::Request& r, const LoopbackHttpServer::Send& send)
        {
            if (r.path == "/first")
            {
                // The two bodies use different letters, "r" and "s", so a stray byte from the
                // redirect can be recognised in what the handler received.
                send("HTTP/1.1 302 Found\r\nLocation: /second\r\nContent-Length: 3\r\n\r\nrrr");
                return;
            }
            if (send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"))
                for (int i = 0; i < 400 && send("s"); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }));
    DownloadHandlerBuffer* body;
    OrreryWebRequest* request = NewRequest(server.Url("/first"), body);
    ASSERT_EQ(0, request->Begin());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Three bytes in the handler mean that the second attempt is receiving, because the redirect's
    // own three are kept from it.
    while (body->GetLength() < 3 && std::chrono::steady_clock::now() < deadline)
    {
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The 302 and the unfinished 200 both count: a response is counted when it starts, not when
    // its body is complete.
    EXPECT_EQ(2u, request->GetResponseCount());
    request->Abort();
    ASSERT_TRUE(RunUntilDone(request));
    EXPECT_EQ(17, request->GetError());
    // The length is noted before the request is released and compared 100 ms later. At one byte
    // every 5 ms, a report still getting through would have added some twenty bytes by then. The
    // test's own reference keeps the handler readable meanwhile.
    const uint64_t received = body->GetLength();
    request->Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(received, body->GetLength());
    EXPECT_EQ(std::string::npos, Body(body).find('r')); // the redirect's body never arrived
    body->Release();
}

TEST_F(WebRequestTest, FileUrlsAreReadLocally)
{
    // A writable array, because mkstemp replaces the six X characters in place.
    char path[] = "/tmp/orrery-web-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // With 70003 bytes the file is larger than 64 KiB, and the distinct ending shows that the last
    // piece arrives and in its place.
    std::string content(70000, 'f');
    content += "end";
    ASSERT_EQ(ssize_t(content.size()), write(fd, content.data(), content.size()));
    close(fd);

    const struct
    {
        std::string url;
        int method;
        int error;
        int state;
    } cases[] = {
        {std::string("file://") + path, 0, 0, kWebRequestStateDone},
        {std::string("file://localhost") + path, 0, 0, kWebRequestStateDone},
        {std::string("file://") + path, 1, 36, kWebRequestStateNetworkError},
        {std::string("file://") + path + ".missing", 0, 10, kWebRequestStateHttpError},
    };
    for (const auto& c : cases)
    {
        DownloadHandlerBuffer* body;
        OrreryWebRequest* request = NewRequest(c.url, body);
        request->SetMethod(c.method);
        ASSERT_EQ(0, request->Begin());
        ASSERT_TRUE(RunUntilDone(request)) << c.url;
        EXPECT_EQ(c.error, request->GetError()) << c.url;
        EXPECT_EQ(c.state, request->GetState()) << c.url;
        if (c.error == 0)
        {
            // Compared only on success, as the failing rows have no file content to deliver.
            EXPECT_EQ(content, Body(body));
        }
        if (c.error == 10)
        {
            EXPECT_EQ(404, request->GetResponseCode());
        }
        request->Release();
        body->Release();
    }
    std::remove(path);
}

TEST_F(WebRequestTest, AbortBeforeBeginAndTheAsyncOperation)
{
    OrreryWebRequest* aborted = OrreryWebRequest::Create();
    aborted->Abort();
    EXPECT_EQ(17, aborted->GetError());
    // Begin returns the abort's own error and not 35, and the request is already in its final
    // state without any job having run.
    EXPECT_EQ(17, aborted->Begin());
    EXPECT_EQ(kWebRequestStateNetworkError, aborted->GetState());
    aborted->Release();

    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return Ok("done"); });
    OrreryWebRequest* request = OrreryWebRequest::Create();
    request->SetUrl(server.Url("/op").c_str());
    // The operation is attached before Begin, so that even a request that ends at once finds it
    // and can complete it.
    OrreryWebRequestAsyncOperation* operation = ORRERY_NEW(OrreryWebRequestAsyncOperation, kMemWebRequest)(request);
    request->SetAsyncOperation(operation);
    EXPECT_EQ(0.0f, operation->GetProgress()); // no handlers: 0 until done
    ASSERT_EQ(0, request->Begin());
    // RunUntilDone runs the main-thread jobs once more after the request reports done. That round
    // gives the completion job its chance to run, which the checks below rely on.
    ASSERT_TRUE(RunUntilDone(request));
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1.0f, operation->GetProgress());
    EXPECT_EQ(nullptr, operation->GetRequest()); // completed on the main thread, request let go
    operation->Release();
    request->Release();
}

TEST_F(WebRequestTest, ManagerListsRequestsAndAbortsThemAtCleanup)
{
    OrreryWebRequestManager& manager = GetOrreryWebRequestManager();
    // The manager is shared by the whole process, so counts are compared with the number found
    // here instead of with zero.
    const size_t before = manager.GetRequestCount();
    LoopbackHttpServer server(LoopbackHttpServer::Streamer(
        [](const LoopbackHttpServer::Request&, const LoopbackHttpServer::Send& send)
        {
            if (send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"))
                for (int i = 0; i < 400 && send("x"); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }));
    DownloadHandlerBuffer* body;
    OrreryWebRequest* request = NewRequest(server.Url("/slow"), body);
    // Creating a request is enough to list it; it has not begun yet.
    EXPECT_EQ(before + 1, manager.GetRequestCount());
    ASSERT_EQ(0, request->Begin());
    // Cleanup returns only after the requests it aborted have ended, which is why IsDone holds
    // right away without a call to RunUntilDone.
    manager.Cleanup();
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(17, request->GetError());

    // Made while the manager is down: not listed, and its release removes no other request.
    OrreryWebRequest* unlisted = OrreryWebRequest::Create();
    manager.Initialize();
    // The aborted request stayed on the list through Cleanup and Initialize. It leaves only when
    // it is released, at the end of the test.
    EXPECT_EQ(before + 1, manager.GetRequestCount());
    unlisted->Release();
    EXPECT_EQ(before + 1, manager.GetRequestCount());
    request->Release();
    body->Release();
    EXPECT_EQ(before, manager.GetRequestCount());
}

// A shell table that records what the transport asks, without a network.
struct RecordedShell
{
    // The shell table holds plain function pointers, so what the calls receive is kept in statics
    // that the test can read.
    static std::string s_Method, s_Url;
    static const void* s_Data;
    static uint32_t s_Length;
    static int s_Headers;
    static void* Start(void*, const char* method, const char* const*, int count, const char* url)
    {
        s_Method = method;
        s_Url = url;
        s_Headers = count;
        // The transport gets a non-null handle for its connection. The address merely serves as a
        // token, and the other functions of this table ignore it.
        return &s_Headers;
    }
    static void Send(void*, const void* data, uint32_t length, int, uint64_t)
    {
        s_Data = data;
        s_Length = length;
    }
    // Serves for both cancelling and destroying. It reports nothing back, so an abort gets no help
    // from this shell.
    static void Nothing(void*) {}
};
std::string RecordedShell::s_Method, RecordedShell::s_Url;
const void* RecordedShell::s_Data;
uint32_t RecordedShell::s_Length;
int RecordedShell::s_Headers;

TEST_F(WebRequestTest, TheTransportAsksTheShellForOneConnectionPerAttempt)
{
    // Starts from a copy of the installed table and replaces just the four connection entries,
    // leaving the rest of the shell as it was.
    OrreryShellCallbacks shell = *OrreryGetShellCallbacks();
    shell.WWWStartConnection = RecordedShell::Start;
    shell.WWWSendConnection = RecordedShell::Send;
    shell.WWWShouldCancel = RecordedShell::Nothing;
    shell.WWWDestroyConnection = RecordedShell::Nothing;
    OrreryInstallShellCallbacks(&shell);

    OrreryWebRequest* request = OrreryWebRequest::Create();
    request->SetUrl("http://example.invalid/x");
    // Method 7 has no name of its own and is passed to the shell as "unknown".
    request->SetMethod(7);
    request->SetChunked(true);
    UploadHandlerRaw* upload = UploadHandlerRaw::Create("0123456789", 10);
    request->SetUploadHandler(upload);
    ASSERT_EQ(0, request->Begin());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A length other than 0 is the sign that Send was called, so the body in this test must not be
    // empty.
    while (RecordedShell::s_Length == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ("unknown", RecordedShell::s_Method);
    EXPECT_EQ("http://example.invalid/x", RecordedShell::s_Url);
    EXPECT_EQ(nullptr, RecordedShell::s_Data); // chunked: the shell pulls the body
    // The full length is passed along even though the data pointer is null, so the shell knows how
    // much there is to pull.
    EXPECT_EQ(10u, RecordedShell::s_Length);
    EXPECT_EQ(2, RecordedShell::s_Headers); // Content-Type and X-Orrery-Version
    // Since this shell never answers, the request can end only through the abort itself.
    request->Abort();
    ASSERT_TRUE(RunUntilDone(request));
    EXPECT_EQ(17, request->GetError());
    request->Release();
    upload->Release();
}

// A shell without a start function stands for a device with no network. Begin still succeeds, and
// the missing entry turns into error 38, "No Internet Connection", once the request runs.
TEST_F(WebRequestTest, WithoutANetworkARequestReportsNoConnection)
{
    OrreryShellCallbacks shell = *OrreryGetShellCallbacks();
    shell.WWWStartConnection = nullptr;
    OrreryInstallShellCallbacks(&shell);
    OrreryWebRequest* request = OrreryWebRequest::Create();
    request->SetUrl("http://example.invalid/");
    ASSERT_EQ(0, request->Begin());
    ASSERT_TRUE(RunUntilDone(request));
    EXPECT_EQ(38, request->GetError());
    request->Release();
}
} // namespace
