// The scripts' web classes over their internal calls, on the managed runtime,
// against a loopback server: the request's URL and method rules, headers and
// their refusals, sending and completion, the decoded text, forms through WWW,
// and the errors after disposal.
#include "Modules/OrreryWebRequest/Public/WebRequestBindings.h"
#include "Modules/OrreryWebRequest/Tests/WebRequestTestEnvironment.h"
#include "Modules/OrreryWebRequest/Tests/WebServicesScriptRuntime.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Testing/LoopbackHttpServer.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Engine/WebRequest/WebRequestClasses.h"
#include "corvid/ClassLibrary.h"
#include "corvid/Heap.h"
#include "corvid/ManagedException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace script_net = OrreryEngine::Networking;

namespace
{
// The managed runtime is started once for the whole suite, while the web environment is built and
// taken down around each test. Script objects are wrappers around native ones with lifetimes of
// their own, so tests that wait for native completion or release look through the wrapper.
class WebRequestScriptTest : public WebRequestTestEnvironment
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartWebServicesScriptRuntime()); }

    void TearDown() override
    {
        // Wrappers the test let go of release their native objects, as at a frame's finalizer point.
        corvid::heap::Collect();
        corvid::heap::RunFinalizers();
        // Comes after the finalizers, because it cleans up the request manager and may shut down
        // the file system, which native objects released by the wrappers may still need.
        WebRequestTestEnvironment::TearDown();
    }

    // Turns a managed exception into "Class: message" and gives an empty string when nothing was
    // raised, so one comparison checks both type and text. Other C++ exceptions pass through to
    // the test framework.
    static std::string Raised(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const corvid::ManagedException& e)
        {
            const corvid::Exception* exception = e.Get();
            return std::string(exception->klass->name) + ": " + corvid::ToUTF8(exception->message).c_str();
        }
        return std::string();
    }

    // A null script string becomes "(null)", which keeps it apart from an empty one in
    // comparisons.
    static std::string Text(const corvid::String* text)
    {
        return text != nullptr ? corvid::ToUTF8(text).c_str() : "(null)";
    }

    static corvid::String* S(const std::string& text) { return corvid::NewString(text.c_str()); }

    // The leading :: selects the engine's class, since the script class has the same name. The
    // wrapper stores its native object as an untyped pointer, hence the cast.
    static ::OrreryWebRequestAsyncOperation* NativeOperation(script_net::OrreryWebRequestAsyncOperation* operation)
    {
        return static_cast<::OrreryWebRequestAsyncOperation*>(operation->m_Ptr.value);
    }
    // What the wrapper's finalizer does once the collector finds it unreachable.
    static void ReleaseOperation(script_net::OrreryWebRequestAsyncOperation* operation)
    {
        ::OrreryWebRequestAsyncOperation* native = NativeOperation(operation);
        // The wrapper's pointer is cleared before the reference is given up, so the wrapper is
        // never left pointing at a freed object. The native side likewise forgets its wrapper
        // before Release, as it could live on under another reference.
        operation->m_Ptr.value = nullptr;
        native->ClearCachedScriptingObject();
        native->Release();
    }
};

// Follows one request from construction to disposal. Headers are set before sending, results are
// read after both waits, and the calls that must fail are placed at the stage where they become
// wrong.
TEST_F(WebRequestScriptTest, SendReceiveAndDecode)
{
    LoopbackHttpServer server(
        [](const LoopbackHttpServer::Request& r)
        {
            const std::string* fish = r.Header("X-Fish");
            // The byte e9 is an accented e in ISO-8859-1 but not valid UTF-8 on its own. The text
            // arrives as c3 a9 further down only if the quoted charset in the header is honoured.
            return Ok(r.method + " " + r.target + " " + (fish ? *fish : "-") + " caf\xe9",
                      "Content-Type: text/plain; charset=\"ISO-8859-1\"\r\n");
        });
    // The constructor normalizes what it is given: "/a/../fish" becomes "/fish", and "get" goes
    // out as "GET", as the server's echo confirms.
    script_net::OrreryWebRequest* request = script_net::OrreryWebRequest::New(S(server.Url("/a/../fish")), S("get"));
    EXPECT_EQ(server.Url("/fish"), Text(request->get_url()));
    request->set_downloadHandler(script_net::DownloadHandlerBuffer::New());
    request->SetRequestHeader(S("X-Fish"), S("trout"));
    // An empty value is accepted, whereas a null one raises ArgumentException below.
    request->SetRequestHeader(S("X-Empty"), S(""));
    EXPECT_EQ("InvalidOperationException: Cannot override system-specified headers",
              Raised([&] { request->SetRequestHeader(S("Host"), S("elsewhere")); }));
    EXPECT_EQ("InvalidOperationException: Header value contains invalid characters",
              Raised([&] { request->SetRequestHeader(S("X-Bad"), S("a\nb")); }));
    EXPECT_EQ("ArgumentException: Cannot set a Request header with a null",
              Raised([&] { request->SetRequestHeader(S("X-Null"), nullptr); }));
    // Until a response has arrived the code is 0.
    EXPECT_EQ(0, request->get_responseCode());
    script_net::OrreryWebRequestAsyncOperation* operation = request->SendWebRequest();
    ASSERT_NE(nullptr, operation);
    EXPECT_EQ(request, operation->get_webRequest());
    EXPECT_EQ(
        "InvalidOperationException: OrreryWebRequest has already been sent; cannot begin sending the request again",
        Raised([&] { request->SendWebRequest(); }));
    EXPECT_NE("", Raised([&] { request->set_url(S("http://elsewhere/")); }));
    ASSERT_TRUE(RunUntil([&]() -> bool { return request->get_isDone(); }));
    // The completion reaches the script in a main-thread job after the request is done.
    ASSERT_TRUE(RunUntil([&]() -> bool { return NativeOperation(operation)->GetRequest() == nullptr; }));
    EXPECT_EQ(200, request->get_responseCode());
    // Success is reported as a null error, not as an empty string.
    EXPECT_EQ(nullptr, request->get_error());
    EXPECT_EQ("GET /fish trout caf\xc3\xa9", Text(request->get_downloadHandler()->get_text()));
    request->Dispose();
    request->Dispose(); // twice is harmless
    // Once disposed, the request refuses even a plain query. Only the field name within the
    // message is compared, not its full wording.
    EXPECT_NE(std::string::npos, Raised([&] { request->get_isDone(); }).find("_orrery_self"));
    ReleaseOperation(operation);
}

TEST_F(WebRequestScriptTest, MethodsErrorsAndUtilities)
{
    // A URL without a scheme is taken as http.
    script_net::OrreryWebRequest* request = script_net::OrreryWebRequest::New(S("example.com/x"), S("Patch"));
    EXPECT_EQ("http://example.com/x", Text(request->get_url()));
    EXPECT_EQ("ArgumentException: Cannot set a null or empty method for the request",
              Raised([&] { request->set_method(S("")); }));
    request->Abort();
    EXPECT_EQ(nullptr, request->SendWebRequest()); // aborted before sending: null, no exception
    // An abort counts as a network error, so a script that checks only this flag also notices its
    // own abort.
    EXPECT_TRUE(request->get_isNetworkError());
    EXPECT_EQ("Request aborted", Text(request->get_error()));
    request->Dispose();

    EXPECT_EQ("No Internet Connection", Text(script_net::OrreryWebRequest::GetWebErrorString(38)));
    EXPECT_EQ(nullptr, script_net::OrreryWebRequest::GetWebErrorString(1));
    EXPECT_EQ(nullptr, script_net::OrreryWebRequest::GetWebErrorString(39));
    // Decoding handles both forms: "+" becomes a space and "%41" becomes "A".
    EXPECT_EQ("a bA", Text(OrreryEngineInternal::WebRequestUtils::URLDecode(S("a+b%41"))));
    EXPECT_EQ("http://h.com/c",
              Text(OrreryEngineInternal::WebRequestUtils::RedirectTo(S("http://h.com/a/b"), S("/c"))));
    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object",
              Raised([&] { OrreryEngineInternal::WebRequestUtils::RedirectTo(S("http://h.com/"), nullptr); }));
    // An empty array is refused, while the null array after it is accepted, so the two are not
    // interchangeable for a script.
    EXPECT_EQ("ArgumentException: Cannot create a data handler without payload data",
              Raised([&] { script_net::UploadHandlerRaw::New(corvid::NewArray<uint8_t>(0)); }));
    script_net::UploadHandlerRaw* empty = script_net::UploadHandlerRaw::New(nullptr); // a null array: an empty body
    empty->Dispose();
    script_net::DownloadHandlerBuffer* gone = script_net::DownloadHandlerBuffer::New();
    gone->Dispose();
    EXPECT_EQ("NullReferenceException: DownloadHandler has already been destroyed", Raised([&] { gone->GetData(); }));
}

TEST_F(WebRequestScriptTest, WWWPostsAForm)
{
    LoopbackHttpServer server(
        [](const LoopbackHttpServer::Request& r)
        {
            // An empty body with an explicit length lets the client finish the reply at once.
            if (r.path == "/missing")
                return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            const std::string* type = r.Header("Content-Type");
            return Ok(r.method + "|" + (type ? *type : "-") + "|" + r.body);
        });
    OrreryEngine::WWWForm* form = OrreryEngine::WWWForm::New();
    form->AddField(S("name"), S("big trout"));
    // The "&" has to be escaped or the server would read a second field: "3&4" travels as "3%264",
    // that is "%26" followed by "4". The space in the first field travels as "+".
    form->AddField(S("weight"), S("3&4"));
    OrreryEngine::WWW* www = OrreryEngine::WWW::New(S(server.Url("/catch")), form);
    ASSERT_TRUE(RunUntil([&]() -> bool { return !www->get_keepWaiting(); }));
    EXPECT_EQ("POST|application/x-www-form-urlencoded|name=big+trout&weight=3%264", Text(www->get_text()));
    EXPECT_EQ(nullptr, www->get_error());
    www->Dispose();

    OrreryEngine::WWW* missing = OrreryEngine::WWW::New(S(server.Url("/missing")), nullptr);
    ASSERT_TRUE(RunUntil([&]() -> bool { return !missing->get_keepWaiting(); }));
    // The two layers describe the same failure differently: WWW gives the server's status and
    // reason, while the request inside it gives the fixed text of web error 10.
    EXPECT_EQ("404 Not Found", Text(missing->get_error()));
    EXPECT_EQ("Generic/unknown HTTP error", Text(missing->m_Request->get_error()));
    // Requests are listed in order of arrival, so index 0 is the form and index 1 the request for
    // the missing page.
    const auto seen = server.Requests();
    ASSERT_EQ(2u, seen.size());
    ASSERT_NE(nullptr, seen[1].Header("Content-Type")); // no form: no body, and only the default type
    EXPECT_EQ("application/octet-stream", *seen[1].Header("Content-Type"));
    EXPECT_EQ("", seen[1].body);
    missing->Dispose();
}
} // namespace
