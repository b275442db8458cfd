/*
 * Checks the building blocks of a web request without opening a connection: error texts, platform
 * code mapping, header rules, redirect counting and targets, status classes, local-file URLs and
 * the two body handlers. Errors appear as bare integers, the same numbers GetWebErrorString turns
 * into text, with 0 for success. The table tests stream the input of a row into its failure
 * message, so a broken row names itself. Handlers are fed by direct calls in the order a transfer
 * would make them, announced length first, then data, then completion, and each test releases the
 * handlers it creates.
 */
#include "Modules/OrreryWebRequest/Implementations/TransportVFS.h"
#include "Modules/OrreryWebRequest/Public/WebRequestHandlers.h"
#include "Modules/OrreryWebRequest/Public/WebRequestHelpers.h"
#include "Platform/ManagedRuntime/ClassLibrary/Uri.h"
#include "PlatformDependent/iPhonePlayer/WebRequest/Transports/TransportiPhone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Both ends of the range are pinned: 2 and 38 have a text, while 1 and 39 give null, as do 0 and
// negative numbers. A caller has to expect null before it uses the text.
TEST(WebError, MessagesExistOnlyForTwoToThirtyEight)
{
    EXPECT_STREQ("Unknown Error", GetWebErrorString(2));
    EXPECT_STREQ("Generic/unknown HTTP error", GetWebErrorString(10));
    EXPECT_STREQ("Encountered invalid redirect (missing Location header?)", GetWebErrorString(30));
    EXPECT_STREQ("No Internet Connection", GetWebErrorString(38));
    EXPECT_EQ(nullptr, GetWebErrorString(0));
    EXPECT_EQ(nullptr, GetWebErrorString(1));
    EXPECT_EQ(nullptr, GetWebErrorString(39));
    EXPECT_EQ(nullptr, GetWebErrorString(-5));
}

// Several platform codes share one error, such as -1201, -1203 and -1206, which all become 23,
// while the nearby -1200 becomes 16. The last five rows expect the generic 2, and 0 is among them,
// so a code of 0 does not mean success in this mapping.
TEST(WebError, PlatformCodesMapToWebErrors)
{
    const struct
    {
        int code;
        int error;
    } cases[] = {{-999, 17},  {-1001, 14},  {-1003, 7},  {-1004, 8},  {-1007, 18}, {-1009, 38}, {-1010, 30},
                 {-1015, 26}, {-1016, 26},  {-1102, 12}, {-1200, 16}, {-1201, 23}, {-1203, 23}, {-1206, 23},
                 {-3003, 11}, {-72007, 14}, {122, 27},   {300, 20},   {303, 32},   {305, 5},    {306, 6},
                 {-1000, 2},  {-1002, 2},   {-1005, 2},  {301, 2},    {0, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(c.error, OrreryGetWWWErrorFromStatus(c.code)) << c.code;
}

// Set answers 0, or 32 for a bad name, 33 for a bad value and 34 for a name the system keeps for
// itself. Reserved names match in any letter case, as "CONNECTION" shows.
TEST(HeaderHelper, SetValidatesNameThenValueThenSystemNames)
{
    // Parentheses are refused in From but pass in User-Agent when they balance, so "a (b)" is
    // accepted there and "a (b" and "a) b" are not. A backslash passes inside a quoted string and
    // fails outside one. A line break passes when a space follows it, as a folded value, and fails
    // before a letter or at the end.
    const struct
    {
        const char* name;
        const char* value;
        int expected;
    } cases[] = {
        {"Accept", "text/plain", 0},
        {"", "x", 32},
        {"X Y", "x", 32},
        {"X:Y", "x", 32},
        {"Caf\xc3\xa9", "x", 32},
        {"content-length", "5", 34},
        {"CONNECTION", "close", 34},
        {"x-orrery-version", "1", 34},
        {"Host", "a", 34},
        {"Sec-Fetch", "a", 34},
        {"PROXY-Authorization", "a", 34},
        {"From", "a (b)", 33},
        {"User-Agent", "a (b)", 0},
        {"User-Agent", "a (b", 33},
        {"User-Agent", "a) b", 33},
        {"X-Quoted", "\"a \\\" b\"", 0},
        {"X-Slash", "a \\ b", 33},
        {"X-Fold", "a\r\n b", 0},
        {"X-Fold", "a\r\nb", 33},
        {"X-Fold", "a\r\n", 33},
        {"X-Tab", "a\tb", 33},
        {"X-Empty", "", 0},
        {"Content-Length", "a\nb", 33}, // the value is checked before the system name
    };
    for (const auto& c : cases)
    {
        // A fresh helper for each row makes Size show whether this very call stored its header: 1
        // after success, 0 after a refusal.
        HeaderHelper headers;
        EXPECT_EQ(c.expected, headers.Set(c.name, c.value, true)) << c.name << " = " << c.value;
        EXPECT_EQ(c.expected == 0 ? 1u : 0u, headers.Size()) << c.name;
    }
}

// The third argument decides what a repeated name does: false appends the new value after a comma,
// true replaces the old one. Both find the earlier entry whatever its letter case.
TEST(HeaderHelper, RepeatedNamesJoinOrReplaceCaseInsensitively)
{
    HeaderHelper headers;
    EXPECT_EQ(0, headers.Set("Accept", "a", false));
    EXPECT_EQ(0, headers.Set("accept", "b", false));
    ASSERT_EQ(1u, headers.Size());
    EXPECT_STREQ("a,b", headers.Get("ACCEPT")->c_str());
    headers.SetUnvalidated("Content-Type", "text/plain", true);
    headers.SetUnvalidated("content-type", "application/json", true);
    EXPECT_STREQ("application/json", headers.Get("content-type")->c_str());
    // Index 1 is the second distinct header. Its name keeps the spelling of the first call,
    // although the call that replaced the value wrote it in lower case.
    EXPECT_STREQ("Content-Type", headers[1].first.c_str());
    EXPECT_EQ(nullptr, headers.Get("Missing"));
}

// The method goes into the request line as it is, so a space or line break in it would end that
// line early and let the rest pass for headers or a second request. Hence only token characters
// are accepted, and at least one.
TEST(HttpHelper, MethodsAreTokens)
{
    EXPECT_TRUE(HttpHelper::IsMethodValid("PATCH"));
    EXPECT_TRUE(HttpHelper::IsMethodValid("M-SEARCH"));
    EXPECT_FALSE(HttpHelper::IsMethodValid(""));
    EXPECT_FALSE(HttpHelper::IsMethodValid("GET /x HTTP/1.1\r\nHost: evil\r\n\r\nGET"));
    EXPECT_FALSE(HttpHelper::IsMethodValid("GET X"));
    // Each line break together with the white space after it shrinks to one space, so a folded
    // value can go out on a single line.
    EXPECT_STREQ("a b c", UnfoldHeaderValue("a\r\n b\r\n\tc").c_str());
}

// A limit above 128 is refused with 29 and leaves the old limit in force. A negative limit means
// no limit and reads back as -1, whatever number was given.
TEST(RedirectHelper, LimitAndCounting)
{
    RedirectHelper redirects;
    EXPECT_EQ(32, redirects.GetRedirectLimit());
    EXPECT_EQ(29, redirects.SetRedirectLimit(129));
    EXPECT_EQ(32, redirects.GetRedirectLimit());
    EXPECT_EQ(0, redirects.SetRedirectLimit(-7));
    EXPECT_EQ(-1, redirects.GetRedirectLimit());
    // Redirects are counted even while there is no limit. The 200 counted here are why 128, itself
    // within the range, is refused afterwards.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(0, redirects.OnRedirect(301));    // no limit
    EXPECT_EQ(29, redirects.SetRedirectLimit(128)); // below what was followed

    // With a limit of 0 the first real redirect already fails with 18. The statuses 304, 306 and
    // 200 before it return 0 because they are not redirects and use up nothing.
    RedirectHelper zero;
    EXPECT_EQ(0, zero.SetRedirectLimit(0));
    EXPECT_EQ(0, zero.OnRedirect(304));
    EXPECT_EQ(0, zero.OnRedirect(306));
    EXPECT_EQ(0, zero.OnRedirect(200));
    EXPECT_EQ(18, zero.OnRedirect(302));

    // The error comes when the count passes the limit, not when it reaches it: redirects one and
    // two are accepted and the third gives 18.
    RedirectHelper two;
    two.SetRedirectLimit(2);
    EXPECT_EQ(0, two.OnRedirect(307));
    EXPECT_EQ(0, two.OnRedirect(308));
    EXPECT_EQ(18, two.OnRedirect(300));
    EXPECT_TRUE(RedirectHelper::RevertToGet(302));
    EXPECT_TRUE(RedirectHelper::RevertToGet(303));
    EXPECT_FALSE(RedirectHelper::RevertToGet(307));
}

TEST(RedirectHelper, TargetsResolveAgainstTheCurrentUrl)
{
    const struct
    {
        const char* base;
        const char* location;
        const char* expected;
    } cases[] = {
        {"http://a.com/b/c?q", "/d", "http://a.com/d"},
        {"http://a.com/b/c", "d/e", "http://a.com/b/d/e"},
        {"http://a.com/b/c", "../x", "http://a.com/x"},
        {"http://a.com/b/c", "?z", "http://a.com/b/c?z"},
        {"http://a.com:8080/b", "//other.org/p", "http://other.org/p"},
        {"http://a.com/b", "HTTPS://B.Example.COM", "https://b.example.com/"},
        {"http://a.com/b", "http://c.com:80/./x/../y#f", "http://c.com/y#f"},
        {"http://a.com/b", "file:///etc/passwd", "file:///etc/passwd"},
        {"http://a.com/b", "", "http://a.com/b"},
        {"http://a.com/b", "a b", ""}, // not a URI: logged, empty
        // A colon outside brackets is the port's: a host holding one is refused,
        // since the target would name another host once written and read again.
        {"J::", "//.::", ""},
        {"http://a.com/b", "//h:x:80/p", ""},
        {"http://a.com/b", "http://h::/p", ""},
        {"http://a.com/b", "//[::1]:8080/p", "http://[::1]:8080/p"},
        {"http://a.com/b", "//b.com:/p", "http://b.com/p"},
    };
    for (const auto& c : cases)
    {
        const core::string target = RedirectHelper::RedirectTo(c.base, c.location);
        EXPECT_STREQ(c.expected, target.c_str()) << c.location;
        // An accepted target must survive a round trip: parsed and written again, it has to give
        // the same text, because the next redirect takes it as its base. Refused rows are empty
        // and skip the check.
        corvid::Uri again;
        std::string error;
        if (!target.empty())
        {
            EXPECT_TRUE(corvid::Uri::Parse(target.c_str(), again, error) &&
                        again.ToNormalizedString() == target.c_str())
                << target.c_str();
        }
    }
}

// The 1xx statuses are neither redirect nor complete, since a final status is still to follow. A
// status of 0 counts as complete without being an error, and errors begin at 400.
TEST(StatusHelper, RedirectAndCompleteStatuses)
{
    const struct
    {
        int64_t status;
        bool redirect, complete, error;
    } cases[] = {{0, false, true, false},   {100, false, false, false}, {101, false, false, false},
                 {200, false, true, false}, {300, true, false, false},  {301, true, false, false},
                 {304, false, true, false}, {306, false, true, false},  {308, true, false, false},
                 {309, false, true, false}, {399, false, true, false},  {400, false, true, true}};
    for (const auto& c : cases)
    {
        StatusHelper status;
        status.SetStatusCode(c.status);
        EXPECT_EQ(c.redirect, status.IsRedirect()) << c.status;
        EXPECT_EQ(c.complete, status.IsComplete()) << c.status;
        EXPECT_EQ(c.error, status.IsError()) << c.status;
    }
    // The status alone calls 300 a redirect, but the response does so only when it also has a
    // Location header. Without one, a 300 is a final answer.
    ResponseHelper response;
    response.GetStatus().SetStatusCode(300);
    EXPECT_FALSE(response.IsRedirect());
    response.GetHeaders().SetUnvalidated("location", "/x", true);
    EXPECT_TRUE(response.IsRedirect());
}

TEST(TransportVFS, WhichUrlsAreLocalFiles)
{
    const struct
    {
        const char* uri;
        bool local;
        const char* path;
    } cases[] = {
        {"file:///var/mobile/x", true, "/var/mobile/x"},
        {"file://localhost/var/mobile/x", true, "/var/mobile/x"},
        {"FILE://127.0.0.1/x", true, "/x"},
        {"file://LOCALHOST/var/x", true, "/var/x"},
        {"file:////x", false, "//x"},
        {"file://host/x", false, "host/x"},
        {"http://localhost/x", false, "http://localhost/x"},
        {"file:///a%20b", true, "/a%20b"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.local, TransportVFS::CanHandleURI(c.uri)) << c.uri;
        EXPECT_STREQ(c.path, TransportVFS::UriToPath(c.uri).c_str()) << c.uri;
    }
}

// Progress is received bytes over the announced length, here 500 / 1000 = 0.5. Completion sets it
// to 1 even though half of the announced bytes never came.
TEST(DownloadHandlerBuffer, ProgressFollowsTheAnnouncedLength)
{
    DownloadHandlerBuffer* handler = DownloadHandlerBuffer::Create(nullptr);
    EXPECT_EQ(0.0f, handler->GetProgress());
    handler->OnReceiveContentLength(1000);
    std::vector<uint8_t> half(500, 'x');
    EXPECT_EQ(500u, handler->OnReceiveData(half.data(), 500));
    EXPECT_FLOAT_EQ(0.5f, handler->GetProgress());
    EXPECT_EQ(500u, handler->GetLength());
    EXPECT_EQ(500u, handler->GetReceivedBytes());
    handler->OnCompleteContent();
    EXPECT_EQ(1.0f, handler->GetProgress());
    EXPECT_TRUE(handler->IsDone());
    handler->Release();
}

// The announced length is the server's word, so it must not decide how much memory is taken before
// data arrives. The cap applies to that first reservation only: three times as many bytes still
// have to fit and stay intact.
TEST(DownloadHandlerBuffer, AnHugeAnnouncedLengthIsNotReservedUpFront)
{
    DownloadHandlerBuffer* handler = DownloadHandlerBuffer::Create(nullptr);
    // The cast comes before the shift because 4 << 30 is 2^32, which does not fit in a 32-bit int.
    handler->OnReceiveContentLength(uint64_t(4) << 30);
    EXPECT_LE(handler->GetMemorySize(), uint64_t(DownloadHandlerBuffer::kMaxReservation));
    std::vector<uint8_t> bytes(3 * DownloadHandlerBuffer::kMaxReservation, 'y');
    EXPECT_EQ(bytes.size(), handler->OnReceiveData(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(bytes.size(), handler->GetLength());
    EXPECT_LT(handler->GetProgress(), 0.01f); // still measured against the announced 4 GiB
    EXPECT_EQ(0, std::memcmp(bytes.data(), handler->GetBytes(), bytes.size()));
    handler->Release();
}

TEST(UploadHandlerRaw, TransmitsTheRestThenNothing)
{
    const char body[] = "0123456789";
    UploadHandlerRaw* handler = UploadHandlerRaw::Create(body, 10);
    char out[32] = {};
    EXPECT_EQ(4u, handler->TransmitBytes(out, 1, 4));
    EXPECT_EQ(6u, handler->GetNumBytesLeft());
    EXPECT_FLOAT_EQ(0.4f, handler->GetProgress());
    size_t pending = 0;
    // GetUploadData shows the unsent rest without consuming it, so the TransmitBytes call after it
    // still delivers the same 6 bytes.
    const void* rest = handler->GetUploadData(&pending);
    ASSERT_EQ(6u, pending);
    EXPECT_EQ(0, std::memcmp("456789", rest, 6));
    // Asking for 20 with 6 left copies 6. The buffer was zeroed and is longer than the body, so
    // the joined pieces end in a zero and compare as a string.
    EXPECT_EQ(6u, handler->TransmitBytes(out + 4, 1, 20));
    EXPECT_STREQ(body, out);
    EXPECT_EQ(0u, handler->TransmitBytes(out, 1, 20));
    // Reset rewinds to the first byte, which lets the same handler send its body again.
    handler->Reset();
    EXPECT_EQ(10u, handler->GetNumBytesLeft());
    handler->Release();

    // An empty body counts as fully sent from the start, with progress 1 rather than 0 / 0.
    // Transmitting from it gives SIGNAL_ABORT, unlike a used-up body, which gives 0.
    UploadHandlerRaw* empty = UploadHandlerRaw::Create(nullptr, 0);
    EXPECT_EQ(1.0f, empty->GetProgress());
    EXPECT_EQ(0u, empty->GetNumBytesLeft());
    EXPECT_EQ(nullptr, empty->GetBytes());
    EXPECT_EQ(UploadHandler::SIGNAL_ABORT, empty->TransmitBytes(out, 1, 1));
    empty->Release();
}
