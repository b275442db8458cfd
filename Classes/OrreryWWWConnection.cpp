/*
 * Carries the engine's web requests over the platform's URL connections and reports progress back
 * through a table of callbacks. Starting creates a delegate that holds the request; sending
 * attaches the body, creates the connection and starts it on a shared operation queue. Responses,
 * data, errors and upload progress then arrive as delegate calls and are forwarded with the
 * engine's udata pointer. A mutex guards the request, the connection and the started and cancelled
 * flags, since the queue's threads and the caller both use the delegate. The order is start, send,
 * optionally cancel, then destroy, which cancels by itself and frees the request.
 */
#include "Classes/OrreryWWWConnection.h"

#include "Platform/Foundation/NSAssertionHandler.h"
#include "Platform/Foundation/NSLog.h"
#include "PlatformDependent/iPhonePlayer/WebRequest/Transports/TransportiPhone.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

// Both names are read each time a connection or request is created, so a new value affects later
// ones only.
const char* WWWDelegateClassName = "OrreryWWWConnectionDelegate";
const char* WWWRequestProviderClassName = "OrreryWWWRequestDefaultProvider";

namespace www_connection_detail
{
// Acquire/release: a table read on a queue thread was fully written.
std::atomic<const OrreryWWWCallbacks*> s_Callbacks{nullptr};

// Null until a table is installed.
const OrreryWWWCallbacks* Callbacks()
{
    return s_Callbacks.load(std::memory_order_acquire);
}

// Loads the table once, so the null tests and the call use the same table even if another is
// installed meanwhile. A missing table or entry drops the report silently. The do/while wrapper
// makes it one statement, as its use in an unbraced for loop needs.
#define ORRERY_WWW_CALL(name, ...)                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        const OrreryWWWCallbacks* table = www_connection_detail::Callbacks();                                          \
        if (table != nullptr && table->name != nullptr)                                                                \
            table->name(__VA_ARGS__);                                                                                  \
    } while (0)

NSURLOperationQueue& WebOperationQueue()
{
    // Created once, on the first send; lives for the process.
    static NSURLOperationQueue* s_Queue = []
    {
        // hardware_concurrency may return 0 when the count is unknown; max turns that into 1, so
        // the limit is at least 5. Six processors give 30.
        const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
        NSURLOperationQueue* queue = new NSURLOperationQueue(int(processors) * 5);
        queue->setName("com.orrery.WebOperationQueue");
        return queue;
    }();
    return *s_Queue;
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    // Equal lengths are required first, which also keeps b[i] inside the string in the loop below.
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The caller owns the returned request. A null header list is allowed and adds nothing.
NSMutableURLRequest* DefaultProviderRequest(const std::string& method, const NSURL& url, const NSHeaderList* headers)
{
    NSMutableURLRequest* request = new NSMutableURLRequest(url, method);
    if (headers != nullptr)
        for (const auto& header : *headers)
            request->setValueForHTTPHeaderField(header.second, header.first);
    request->cachePolicy = 1; // reload, ignoring local cache data
    return request;
}
} // namespace www_connection_detail

// Only the pointer is stored, so the table must stay alive for as long as a connection may report.
// Passing null stops the reports.
void OrreryInstallWWWCallbacks(const OrreryWWWCallbacks* callbacks)
{
    www_connection_detail::s_Callbacks.store(callbacks, std::memory_order_release);
}

// ---- Creation -------------------------------------------------------------------

OrreryWWWConnectionDelegate::OrreryWWWConnectionDelegate(const NSURL& url, void* udata) : m_Udata(udata)
{
    // User information is moved out of the URL into members, so the request built from url() does
    // not carry it. It is used later, to answer an authentication challenge.
    m_Url = url.hasUser ? extractUserPassFromUrl(url) : url;
    if (www_connection_detail::EqualsIgnoringCase(url.scheme, "http"))
        NSLog("You are using download over http. Currently Orrery adds NSAllowsArbitraryLoads to Info.plist to "
              "simplify transition, but it will be removed soon. Please consider updating to https.");
}

OrreryWWWConnectionDelegate::~OrreryWWWConnectionDelegate()
{
    cleanup();
}

// A null or unparsable URL does not fail here: the delegate is created with a default NSURL, so
// the caller still gets an object it must destroy.
OrreryWWWConnectionDelegate* OrreryWWWConnectionDelegate::newDelegateWithCStringURL(const char* url, void* udata)
{
    NSURL parsed;
    if (url == nullptr || !NSURL::URLWithString(url, parsed))
        parsed = NSURL();
    return newDelegateWithURL(parsed, udata);
}

// Picks the class by comparing WWWDelegateClassName with the names known here. Another name raises
// an assertion, and if the handler returns, the base delegate is used. The caller owns the result.
OrreryWWWConnectionDelegate* OrreryWWWConnectionDelegate::newDelegateWithURL(const NSURL& url, void* udata)
{
    const std::string name = WWWDelegateClassName != nullptr ? WWWDelegateClassName : "";
    if (name == "OrreryWWWConnectionSelfSignedCertDelegate")
        return new OrreryWWWConnectionSelfSignedCertDelegate(url, udata);
    if (name != "OrreryWWWConnectionDelegate")
        NSAssertionHandler::currentHandler()->handleFailureInMethod(
            "+[OrreryWWWConnectionDelegate newDelegateWithURL:udata:]", __FILE__, __LINE__,
            "You MUST subclass OrreryWWWConnectionDelegate");
    return new OrreryWWWConnectionDelegate(url, udata);
}

// An unexpected provider name raises an assertion, but the default provider builds the request in
// either case. The caller owns it until setRequest takes it over.
NSMutableURLRequest* OrreryWWWConnectionDelegate::newRequestForHTTPMethod(const std::string& method, const NSURL& url,
                                                                          const NSHeaderList* headers)
{
    const std::string name = WWWRequestProviderClassName != nullptr ? WWWRequestProviderClassName : "";
    if (name != "OrreryWWWRequestDefaultProvider")
        NSAssertionHandler::currentHandler()->handleFailureInMethod(
            "+[OrreryWWWConnectionDelegate newRequestForHTTPMethod:url:headers:]", __FILE__, __LINE__,
            "You MUST implement OrreryWWWRequestProvider protocol");
    return www_connection_detail::DefaultProviderRequest(method, url, headers);
}

NSURL OrreryWWWConnectionDelegate::extractUserPassFromUrl(const NSURL& url)
{
    m_HasUser = url.hasUser;
    m_User = url.user;
    m_HasPassword = url.hasPassword;
    m_Password = url.password;
    // Only the user information goes: the query stays with the request.
    NSURL stripped = url;
    // The flags are cleared along with the strings, since hasUser and hasPassword are tested on
    // their own.
    stripped.hasUser = stripped.hasPassword = false;
    stripped.user.clear();
    stripped.password.clear();
    return stripped;
}

// Takes ownership of the request and frees the previous one. The comparison keeps a second call
// with the same pointer from deleting the request it is about to store.
void OrreryWWWConnectionDelegate::setRequest(NSMutableURLRequest* request)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Request != request)
        delete m_Request;
    m_Request = request;
}

bool OrreryWWWConnectionDelegate::connectionStarted() const
{
    // The flag is written under the same lock in startConnection, possibly while another thread
    // asks.
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_ConnectionStarted;
}

// ---- Sending ----------------------------------------------------------------------

void OrreryWWWConnectionDelegate::send(const void* bytes, uint32_t length, uint64_t timeoutSeconds)
{
    std::shared_ptr<NSURLConnection> connection;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Request == nullptr)
            return;
        // Three cases follow. Bytes with a length become a complete body with Content-Length; a
        // length without bytes means the engine supplies the data piece by piece through a stream,
        // sent chunked; a length of 0 sends no body.
        if (length != 0 && bytes != nullptr)
        {
            m_Request->HTTPBody.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
            m_Request->hasBody = true;
            m_Request->setValueForHTTPHeaderField(std::to_string(int(length)), "Content-Length");
        }
        else if (length != 0)
        {
            m_Request->HTTPBodyStream = std::make_shared<NSBoundStreamPair>(1024);
            m_Request->setValueForHTTPHeaderField("chunked", "Transfer-Encoding");
            // The request and the delegate share one stream: what WriteUploadData puts in is what
            // the connection reads as the body.
            m_OutputStream = m_Request->HTTPBodyStream;
        }
        // The largest uint64_t value is a marker rather than a duration and becomes 0.0; 30
        // becomes 30.0 seconds.
        m_Request->timeoutInterval =
            timeoutSeconds == std::numeric_limits<uint64_t>::max() ? 0.0 : double(timeoutSeconds);
    }
    // Puts the first data into the stream before the connection starts reading. It runs outside
    // the lock because it calls into the engine: the mutex is not recursive, so a callback that
    // asked connectionStarted would deadlock.
    if (m_OutputStream)
        WriteUploadData();
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Connection = std::make_shared<NSURLConnection>(*m_Request, this);
        // Set before the connection starts, so that willSendRequest already intercepts the first
        // redirect.
        m_ManuallyHandleRedirect = true;
        m_Connection->setDelegateQueue(&www_connection_detail::WebOperationQueue());
    }
    // Takes the lock itself, which is why the block above has to end first.
    startConnection();
}

// Moves what the engine offers into the stream and tells it how much was taken. If 3000 bytes are
// offered and 1024 fit, 1024 are consumed, the stream stays open and didSendBodyData calls again
// for the rest.
void OrreryWWWConnectionDelegate::WriteUploadData()
{
    std::shared_ptr<NSBoundStreamPair> stream = m_OutputStream;
    if (!stream)
        return;
    const OrreryWWWCallbacks* table = www_connection_detail::Callbacks();
    size_t pending = 0;
    const void* data =
        table != nullptr && table->GetUploadData != nullptr ? table->GetUploadData(m_Udata, &pending) : nullptr;
    size_t written = 0;
    if (data != nullptr && pending != 0)
        written = stream->write(static_cast<const uint8_t*>(data), pending);
    ORRERY_WWW_CALL(ConsumeUploadData, m_Udata, written);
    // A complete write ends the body, so the engine has to offer all its remaining data at once.
    // An offer of 0 bytes also ends it, as 0 == 0, and so does a missing callback table.
    if (written == pending)
    {
        stream->close();
        m_OutputStream.reset();
    }
}

void OrreryWWWConnectionDelegate::startConnection()
{
    std::shared_ptr<NSURLConnection> connection;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // A cancel that came before the start wins: the connection is never started.
        if (m_ConnectionCancelled || m_Connection == nullptr)
            return;
        connection = m_Connection;
        // Set under the lock and before start(), so a cancelConnection that gets the lock next
        // finds a connection to cancel.
        m_ConnectionStarted = true;
    }
    // Called after unlocking, on a local reference that keeps the connection alive even if cleanup
    // resets the member meanwhile.
    connection->start();
}

void OrreryWWWConnectionDelegate::cancelConnection()
{
    std::shared_ptr<NSURLConnection> connection;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // A connection that has not started needs no cancel of its own; the flag below is enough
        // to stop startConnection. The flag is not reset, so a cancelled delegate cannot be used
        // to send again.
        if (m_ConnectionStarted)
            connection = m_Connection;
        m_ConnectionCancelled = true;
    }
    if (connection)
        connection->cancel();
    // Closing the stream ends a streamed upload that is still waiting for data.
    if (std::shared_ptr<NSBoundStreamPair> stream = m_OutputStream)
        stream->close();
}

void OrreryWWWConnectionDelegate::cleanup()
{
    // Comes before the lock because cancelConnection takes the same non-recursive mutex. Running
    // cleanup again is harmless: the connection and request are null by then.
    cancelConnection();
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Connection.reset();
    delete m_Request;
    m_Request = nullptr;
}

// ---- Callbacks ----------------------------------------------------------------------

void OrreryWWWConnectionDelegate::handleResponse(const NSHTTPURLResponse& response)
{
    // The engine hears the status first, then each header, and ReportReceivedResponse last, which
    // marks the headers as complete.
    ORRERY_WWW_CALL(ReportStatus, m_Udata, response.statusCode);
    for (const auto& header : response.allHeaderFields)
        ORRERY_WWW_CALL(ReportResponseHeader, m_Udata, header.first.c_str(), header.second.c_str());
    const bool redirect = response.statusCode >= 300 && response.statusCode <= 399;
    // An unknown length (below 1) and the body of a redirect both count as 0: status 200 with 5000
    // bytes gives 5000, status 302 with 120 bytes gives 0. The value is kept because each data
    // report passes it along.
    m_EstimatedLength = response.expectedContentLength >= 1 && !redirect ? response.expectedContentLength : 0;
    ORRERY_WWW_CALL(ReportReceivedResponse, m_Udata, m_EstimatedLength);
}

bool OrreryWWWConnectionDelegate::willSendRequest(NSURLConnection& connection, NSMutableURLRequest& proposed,
                                                  const NSHTTPURLResponse* redirectResponse)
{
    // No redirect response means this is not a redirect, so the request goes ahead as proposed.
    if (redirectResponse == nullptr || !m_ManuallyHandleRedirect)
        return true;
    // A copy is edited because the original is const. Location may be relative in the server's
    // answer; it is replaced by the full address the platform resolved, or added if absent, so the
    // engine need not resolve it.
    NSHTTPURLResponse copy = *redirectResponse;
    bool replaced = false;
    for (auto& header : copy.allHeaderFields)
        if (www_connection_detail::EqualsIgnoringCase(header.first, "Location"))
        {
            header.second = proposed.URL.absoluteString();
            replaced = true;
        }
    if (!replaced)
        copy.allHeaderFields.emplace_back("Location", proposed.URL.absoluteString());
    // The redirect is reported as this connection's response, then the connection stops. Following
    // it is left to the engine, which would start a new connection for the target.
    handleResponse(copy);
    connection.cancel();
    return false;
}

void OrreryWWWConnectionDelegate::didReceiveResponse(NSURLConnection&, const NSHTTPURLResponse& response)
{
    handleResponse(response);
}

void OrreryWWWConnectionDelegate::didReceiveData(NSURLConnection&, const uint8_t* bytes, size_t length)
{
    // length covers this piece only, while the estimate is for the whole body, or 0 when unknown.
    ORRERY_WWW_CALL(ReportReceivedData, m_Udata, bytes, length, m_EstimatedLength);
}

void OrreryWWWConnectionDelegate::didFailWithError(NSURLConnection&, int code)
{
    ORRERY_WWW_CALL(ReportNetworkError, m_Udata, code);
}

void OrreryWWWConnectionDelegate::didFinishLoading(NSURLConnection&)
{
    ORRERY_WWW_CALL(ReportFinishedLoadingData, m_Udata);
}

void OrreryWWWConnectionDelegate::didSendBodyData(NSURLConnection&, int64_t, int64_t totalBytesWritten,
                                                  int64_t totalBytesExpected)
{
    ORRERY_WWW_CALL(ReportSentData, m_Udata, totalBytesWritten, totalBytesExpected);
    // Progress shows that the stream has been read from, so the next part of a streamed upload can
    // be written. The stream is null for other bodies and after the last part.
    if (m_OutputStream)
        WriteUploadData();
}

// False means the challenge was not handled and the caller goes on to its own answer. An override
// that returns true must have answered the sender itself.
bool OrreryWWWConnectionDelegate::handleAuthenticationChallenge(NSURLConnection&, const NSURLAuthenticationChallenge&,
                                                                NSURLAuthenticationChallengeSender&)
{
    return false;
}

void OrreryWWWConnectionDelegate::willSendRequestForAuthenticationChallenge(
    NSURLConnection& connection, const NSURLAuthenticationChallenge& challenge,
    NSURLAuthenticationChallengeSender& sender)
{
    // Certificate checks go to the platform before the hook is asked, so overriding the hook does
    // not change them.
    if (challenge.authenticationMethod == NSURLAuthenticationMethodServerTrust)
    {
        sender.performDefaultHandlingForAuthenticationChallenge();
        return;
    }
    if (handleAuthenticationChallenge(connection, challenge, sender))
        return;
    // Counts only challenges the hook declined. A second one means the credentials were refused,
    // so it is cancelled instead of offering them again without end. A URL with a user but no
    // password is cancelled at the first.
    ++m_RetryCount;
    // The credentials are used once and never logged.
    if (m_RetryCount == 1 && m_HasUser && m_HasPassword && !m_User.empty() && !m_Password.empty())
        sender.useCredential(m_User, m_Password, NSURLCredentialPersistenceNone);
    else
        sender.cancelAuthenticationChallenge();
}

bool OrreryWWWConnectionSelfSignedCertDelegate::handleAuthenticationChallenge(
    NSURLConnection& connection, const NSURLAuthenticationChallenge& challenge,
    NSURLAuthenticationChallengeSender& sender)
{
    // Server trust is handled by the platform's own evaluation before this hook
    // is asked, so nothing weaker than the system's check is ever accepted here.
    return OrreryWWWConnectionDelegate::handleAuthenticationChallenge(connection, challenge, sender);
}

// ---- The C interface ----------------------------------------------------------------

void* OrreryStartWWWConnectionCustom(void* udata, const char* method, const NSHeaderList* headers, const char* url)
{
    OrreryWWWConnectionDelegate* delegate = OrreryWWWConnectionDelegate::newDelegateWithCStringURL(url, udata);
    // Uses the delegate's url(), from which the user information has been removed, rather than the
    // raw string. A null method means GET.
    delegate->setRequest(OrreryWWWConnectionDelegate::newRequestForHTTPMethod(method != nullptr ? method : "GET",
                                                                              delegate->url(), headers));
    return delegate;
}

void OrrerySendWWWConnection(void* connection, const void* data, uint32_t length, bool, uint64_t timeoutSeconds)
{
    if (connection != nullptr)
        static_cast<OrreryWWWConnectionDelegate*>(connection)->send(data, length, timeoutSeconds);
}

void OrreryShouldCancelWWW(void* connection)
{
    // Only stops the transfer; the delegate stays valid and must still be destroyed.
    if (connection != nullptr)
        static_cast<OrreryWWWConnectionDelegate*>(connection)->cancelConnection();
}

// The pointer must come from OrreryStartWWWConnectionCustom, and must not be used afterwards. Null
// is allowed, as deleting null does nothing.
void OrreryDestroyWWWConnection(void* connection)
{
    delete static_cast<OrreryWWWConnectionDelegate*>(connection);
}

// ---- The engine's transport -----------------------------------------------------------

namespace www_connection_detail
{
// headers is a flat array of name, value, name, value, and headerCount counts pairs: a count of 2
// reads entries 0 to 3. No entry may be null, since each becomes a string.
void* StartFromTable(void* udata, const char* method, const char* const* headers, int headerCount, const char* url)
{
    NSHeaderList list;
    for (int i = 0; i < headerCount; ++i)
        list.emplace_back(headers[2 * i], headers[2 * i + 1]);
    return OrreryStartWWWConnectionCustom(udata, method, &list, url);
}

void SendFromTable(void* connection, const void* data, uint32_t length, int blockImmediately, uint64_t timeoutSeconds)
{
    OrrerySendWWWConnection(connection, data, length, blockImmediately != 0, timeoutSeconds);
}

// Filled by position, so the order must match the fields of OrreryWWWCallbacks; a field inserted
// there shifts those after it.
const OrreryWWWCallbacks kEngineReports = {
    OrreryReportWWWStatus,       OrreryReportWWWResponseHeader, OrreryReportWWWReceivedResponse,
    OrreryReportWWWReceivedData, OrreryReportWWWNetworkError,   OrreryReportWWWFinishedLoadingData,
    OrreryReportWWWSentData,     OrreryWWWGetUploadData,        OrreryWWWConsumeUploadData,
};
} // namespace www_connection_detail

// Connects both directions: the engine gets the functions that drive a connection, and the
// connections get the engine's report functions. It has to run before the first send, or the early
// reports are dropped.
void OrreryFillWWWCallbacks(OrreryShellCallbacks* callbacks)
{
    callbacks->WWWStartConnection = www_connection_detail::StartFromTable;
    callbacks->WWWSendConnection = www_connection_detail::SendFromTable;
    callbacks->WWWShouldCancel = OrreryShouldCancelWWW;
    callbacks->WWWDestroyConnection = OrreryDestroyWWWConnection;
    OrreryInstallWWWCallbacks(&www_connection_detail::kEngineReports);
}
