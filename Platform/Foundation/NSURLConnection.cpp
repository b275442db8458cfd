/*
 * Runs HTTP and HTTPS requests on libcurl and reports them to a delegate. A started connection
 * works on its operation queue or, without one, on a thread of its own; there a loop performs one
 * transfer per round, and a redirect the delegate accepts or a credential it supplies leads to
 * another round. Within a round, libcurl's callbacks parse headers, hand over body bytes and pull
 * upload data from a bound stream. Delegate calls happen on that worker thread under one recursive
 * callback lock, and the cancelled flag is tested again under it, which is how cancelling from
 * another thread can wait out a call in progress.
 */
#include "Platform/Foundation/NSURLConnection.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

const char NSURLAuthenticationMethodServerTrust[] = "NSURLAuthenticationMethodServerTrust";
const char NSURLAuthenticationMethodHTTPBasic[] = "NSURLAuthenticationMethodHTTPBasic";

namespace nsurl_detail
{
bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    // Lengths are compared first, so the loop can index both strings up to n.
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    // The casts matter: tolower is undefined for a negative char, which a byte above 127 can be.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Also strips the CR LF that ends each header line, so the blank line closing a header block
// becomes an empty string.
std::string Trim(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Returns the first match, or null when there is none. The pointer leads into the list, so it is
// good only until the list changes.
const std::string* FindHeader(const NSHeaderList& headers, const char* name)
{
    for (const auto& header : headers)
        if (EqualsIgnoringCase(header.first, name))
            return &header.second;
    return nullptr;
}

// The scheme of a Location that names one (RFC 3986: a letter, then letters,
// digits, "+", "-" or "." up to the colon), lower case; empty for a relative one.
std::string LocationScheme(const std::string& location)
{
    const size_t colon = location.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(location[0])))
        return std::string();
    std::string scheme;
    for (size_t i = 0; i < colon; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(location[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return std::string();
        scheme += char(std::tolower(c));
    }
    return scheme;
}

// A Location value, made absolute against the request's URL.
std::string ResolveLocation(const NSURL& base, const std::string& location)
{
    NSURL absolute;
    // A value with a scheme but no "://", such as "mailto:x", is returned as it stands, so that
    // RunOnce sees its scheme and refuses it instead of joining it to the origin.
    if (NSURL::URLWithString(location, absolute) || !LocationScheme(location).empty())
        return location;
    std::string origin = base.scheme + "://" + base.host + (base.port >= 0 ? ":" + std::to_string(base.port) : "");
    if (!location.empty() && location[0] == '/')
        return origin + location;
    // A relative path replaces what follows the last slash: base path "/a/b" with "c" gives
    // "/a/c". An empty base path counts as "/".
    const size_t slash = base.path.rfind('/');
    return origin + (slash == std::string::npos ? std::string("/") : base.path.substr(0, slash + 1)) + location;
}

// Maps the libcurl result to the error code passed to didFailWithError. A code without a case of
// its own counts as a lost connection.
int ErrorCodeFor(CURLcode code)
{
    switch (code)
    {
    case CURLE_OPERATION_TIMEDOUT:
        return NSURLErrorTimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
        return NSURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return NSURLErrorCannotConnectToHost;
    case CURLE_URL_MALFORMAT:
        return NSURLErrorBadURL;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return NSURLErrorUnsupportedURL;
    case CURLE_PEER_FAILED_VERIFICATION:
        return NSURLErrorServerCertificateUntrusted;
    case CURLE_ABORTED_BY_CALLBACK:
        return NSURLErrorCancelled;
    default:
        return NSURLErrorNetworkConnectionLost;
    }
}

struct CurlInit
{
    CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};
void EnsureCurl()
{
    // A function-local static is initialized once even when several worker threads arrive
    // together, so the global setup is complete before any of them creates a handle.
    static CurlInit s_Init;
}
} // namespace nsurl_detail

// ---- NSURL ----------------------------------------------------------------------

bool NSURL::URLWithString(const std::string& text, NSURL& out)
{
    // Starts from a blank URL so nothing of an earlier value survives. When the parse fails later
    // on, some fields may already be filled; use the result only after true.
    out = NSURL();
    const size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0)
        return false;
    for (size_t i = 0; i < schemeEnd; ++i)
        if (!std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != '+' && text[i] != '-' && text[i] != '.')
            return false;
    out.scheme = text.substr(0, schemeEnd);
    size_t at = schemeEnd + 3;
    // The authority ends at the first slash, question mark or hash, so an "@" or ":" in the path
    // or query is not taken for user info or a port.
    const size_t authorityEnd = std::min(text.find_first_of("/?#", at), text.size());
    std::string authority = text.substr(at, authorityEnd - at);
    // The last "@" ends the user info and the first colon splits it: "u:p@q@h" gives user "u",
    // password "p@q" and host "h".
    const size_t userEnd = authority.rfind('@');
    if (userEnd != std::string::npos)
    {
        const std::string userInfo = authority.substr(0, userEnd);
        const size_t colon = userInfo.find(':');
        out.hasUser = true;
        out.user = userInfo.substr(0, colon);
        if (colon != std::string::npos)
        {
            out.hasPassword = true;
            out.password = userInfo.substr(colon + 1);
        }
        authority = authority.substr(userEnd + 1);
    }
    // A "]" after the last colon means the colon lies inside a bracketed IPv6 address: "[::1]" has
    // no port, "[::1]:80" has port 80. The host keeps its brackets.
    const size_t portStart = authority.rfind(':');
    if (portStart != std::string::npos && authority.find(']', portStart) == std::string::npos)
    {
        const std::string port = authority.substr(portStart + 1);
        // At most five digits get through, so stoi can neither throw nor overflow.
        if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit))
            return false;
        out.port = std::stoi(port);
        authority = authority.substr(0, portStart);
    }
    if (authority.empty())
        return false;
    out.host = authority;
    at = authorityEnd;
    // Either search may yield npos, the largest size_t, so the minimum picks whichever delimiter
    // comes first, or the end of the text.
    const size_t fragmentStart = text.find('#', at);
    const size_t queryStart = text.find('?', at);
    const size_t pathEnd = std::min(std::min(queryStart, fragmentStart), text.size());
    out.path = text.substr(at, pathEnd - at);
    // A question mark after the hash belongs to the fragment: "/p#f?x" has path "/p", fragment
    // "f?x" and no query.
    if (queryStart != std::string::npos && queryStart < fragmentStart)
    {
        out.hasQuery = true;
        out.query = text.substr(queryStart + 1, std::min(fragmentStart, text.size()) - queryStart - 1);
    }
    if (fragmentStart != std::string::npos)
    {
        out.hasFragment = true;
        out.fragment = text.substr(fragmentStart + 1);
    }
    return true;
}

std::string NSURL::absoluteString() const
{
    std::string text = scheme + "://";
    if (hasUser)
        text += user + (hasPassword ? ":" + password : std::string()) + "@";
    text += host;
    if (port >= 0)
        text += ":" + std::to_string(port);
    text += path;
    if (hasQuery)
        text += "?" + query;
    if (hasFragment)
        text += "#" + fragment;
    return text;
}

// ---- Requests and streams ---------------------------------------------------------

void NSMutableURLRequest::setValueForHTTPHeaderField(const std::string& value, const std::string& field)
{
    // Replaces the value in place, so setting a field twice sends one header. The spelling first
    // used for the name stays.
    for (auto& header : allHTTPHeaderFields)
        if (nsurl_detail::EqualsIgnoringCase(header.first, field.c_str()))
        {
            header.second = value;
            return;
        }
    allHTTPHeaderFields.emplace_back(field, value);
}

const std::string* NSMutableURLRequest::valueForHTTPHeaderField(const std::string& field) const
{
    return nsurl_detail::FindHeader(allHTTPHeaderFields, field.c_str());
}

NSBoundStreamPair::NSBoundStreamPair(size_t bufferSize) : m_Capacity(bufferSize) {}

// Never blocks: it takes what fits and returns that count, so the caller must keep the rest and
// offer it again. With 10 bytes free, a write of 25 returns 10. Zero means full or closed.
size_t NSBoundStreamPair::write(const uint8_t* bytes, size_t length)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Closed)
        return 0;
    // The buffer never grows beyond m_Capacity, so this subtraction cannot wrap.
    const size_t n = std::min(length, m_Capacity - m_Buffer.size());
    m_Buffer.insert(m_Buffer.end(), bytes, bytes + n);
    m_Changed.notify_all();
    return n;
}

// Marks the end of the data. Bytes already buffered can still be read; waiting readers are woken
// so they notice the end.
void NSBoundStreamPair::close()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Closed = true;
    m_Changed.notify_all();
}

// Blocks until there are bytes or the stream is closed. For a nonzero length, a return of 0 means
// closed and fully drained, which OnRead passes on as the end of the upload.
size_t NSBoundStreamPair::read(uint8_t* bytes, size_t length, const std::function<void()>& whenEmpty)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    if (m_Buffer.empty() && !m_Closed && whenEmpty)
    {
        // The callback usually refills through write(), which takes this same non-recursive mutex;
        // calling it with the lock held would deadlock.
        lock.unlock();
        whenEmpty();
        lock.lock();
    }
    // The predicate is tested before sleeping, so data added or a close made by whenEmpty is not
    // missed.
    m_Changed.wait(lock, [this] { return !m_Buffer.empty() || m_Closed; });
    const size_t n = std::min(length, m_Buffer.size());
    std::copy(m_Buffer.begin(), m_Buffer.begin() + n, bytes);
    m_Buffer.erase(m_Buffer.begin(), m_Buffer.begin() + n);
    return n;
}

// ---- The operation queue ----------------------------------------------------------

NSURLOperationQueue::NSURLOperationQueue(int maxConcurrentOperationCount)
    : m_Max(std::max(1, maxConcurrentOperationCount))
{
}

// Blocks still queued run before the destructor returns, since a worker leaves only when the queue
// is empty.
NSURLOperationQueue::~NSURLOperationQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Quit = true;
        m_Wake.notify_all();
    }
    // Joined without the lock, because the workers need it to finish.
    for (std::thread& thread : m_Threads)
        thread.join();
}

void NSURLOperationQueue::addOperationWithBlock(std::function<void()> block)
{
    // Threads are made on demand and kept. With a limit of 2 and one idle thread, a first block
    // gives 0 + 1 > 1, false, so that thread is reused; if it is busy, 1 + 1 > 1 adds a second.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Blocks.push_back(std::move(block));
    // A new thread when every one is busy and the limit allows.
    if (int(m_Threads.size()) < m_Max && m_Busy + int(m_Blocks.size()) > int(m_Threads.size()))
        m_Threads.emplace_back([this] { Work(); });
    m_Wake.notify_one();
}

// Must not be called from a block of this queue: that block counts as busy, so the wait could not
// end.
void NSURLOperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Idle.wait(lock, [this] { return m_Blocks.empty() && m_Busy == 0; });
}

void NSURLOperationQueue::Work()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;)
    {
        m_Wake.wait(lock, [this] { return m_Quit || !m_Blocks.empty(); });
        // Reached with an empty queue only when m_Quit is set.
        if (m_Blocks.empty())
            return;
        std::function<void()> block = std::move(m_Blocks.front());
        m_Blocks.pop_front();
        ++m_Busy;
        // The block runs unlocked so that other workers can proceed and the block itself can add
        // operations.
        lock.unlock();
        block();
        lock.lock();
        --m_Busy;
        if (m_Blocks.empty() && m_Busy == 0)
            m_Idle.notify_all();
    }
}

// ---- The connection -----------------------------------------------------------------

namespace nsurl_detail
{
// State of one round, shared by the libcurl callbacks through their user pointer. It lives on
// RunOnce's stack and points at the request and the connection's lock and flag, so it must not
// outlive that call.
struct Transfer
{
    NSURLConnection* connection;
    NSURLConnectionDelegate* delegate;
    const NSMutableURLRequest* request;
    std::recursive_mutex* callbackLock;
    const std::atomic<bool>* cancelled;
    NSHTTPURLResponse response;
    bool headersDone = false;
    bool discardBody = false; // a redirect or a challenge answered here
    bool stop = false;        // refused redirect: end the transfer quietly
    int64_t uploaded = 0;
    int64_t uploadTotal = -1;
    std::string statusLine;
};

// Records the delegate's answer to a challenge; the first one counts and later ones are ignored.
// RunOnce reads it as soon as the delegate returns, so the answer has to be given within the
// callback.
class ChallengeSender : public NSURLAuthenticationChallengeSender
{
public:
    enum Answer
    {
        kNone,
        kCredential,
        kCancel,
        kDefault
    };
    void useCredential(const std::string& u, const std::string& p, NSURLCredentialPersistence) override
    {
        if (answer == kNone)
        {
            answer = kCredential;
            user = u;
            password = p;
        }
    }
    void cancelAuthenticationChallenge() override
    {
        if (answer == kNone)
            answer = kCancel;
    }
    void performDefaultHandlingForAuthenticationChallenge() override
    {
        if (answer == kNone)
            answer = kDefault;
    }
    Answer answer = kNone;
    std::string user, password;
};

// Called by libcurl once per header line, with data that is not null-terminated. Returning
// anything but the full size would abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* userData)
{
    Transfer& t = *static_cast<Transfer*>(userData);
    const std::string line = Trim(std::string(data, size * count));
    if (line.compare(0, 5, "HTTP/") == 0)
    {
        // A new response (after a 100 Continue, say) starts over.
        t.response.allHeaderFields.clear();
        // The code follows the first space: "HTTP/1.1 404 Not Found" gives 404. Without a space it
        // is 0.
        const size_t space = line.find(' ');
        t.response.statusCode = space != std::string::npos ? std::atoi(line.c_str() + space + 1) : 0;
        t.headersDone = false;
        return size * count;
    }
    if (line.empty())
    {
        // The blank line after a 100 ends only the interim response; leaving headersDone false
        // keeps it from being announced to the delegate.
        if (t.response.statusCode == 100)
            return size * count;
        t.headersDone = true;
        return size * count;
    }
    const size_t colon = line.find(':');
    if (colon != std::string::npos)
        t.response.allHeaderFields.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    return size * count;
}

size_t OnData(char* data, size_t size, size_t count, void* userData)
{
    Transfer& t = *static_cast<Transfer*>(userData);
    // Returning fewer bytes than were offered makes libcurl end the transfer with a write error.
    if (t.cancelled->load(std::memory_order_acquire) || t.stop)
        return 0;
    if (t.discardBody)
        return size * count;
    std::lock_guard<std::recursive_mutex> lock(*t.callbackLock);
    // Tested again because cancel() may have set the flag while this thread waited for the lock.
    if (t.cancelled->load(std::memory_order_acquire))
        return 0;
    t.delegate->didReceiveData(*t.connection, reinterpret_cast<const uint8_t*>(data), size * count);
    return size * count;
}

// Feeds the upload from the body stream. An empty stream first triggers a progress call with 0 new
// bytes, the delegate's cue to write more; bytes read are then reported with the running total.
size_t OnRead(char* buffer, size_t size, size_t count, void* userData)
{
    Transfer& t = *static_cast<Transfer*>(userData);
    if (t.cancelled->load(std::memory_order_acquire))
        return CURL_READFUNC_ABORT;
    const size_t n = t.request->HTTPBodyStream->read(reinterpret_cast<uint8_t*>(buffer), size * count,
                                                     [&t]
                                                     {
                                                         // The writer refills from its progress callback.
                                                         std::lock_guard<std::recursive_mutex> lock(*t.callbackLock);
                                                         if (!t.cancelled->load(std::memory_order_acquire))
                                                             t.delegate->didSendBodyData(*t.connection, 0, t.uploaded,
                                                                                         t.uploadTotal);
                                                     });
    if (n > 0)
    {
        t.uploaded += int64_t(n);
        std::lock_guard<std::recursive_mutex> lock(*t.callbackLock);
        if (!t.cancelled->load(std::memory_order_acquire))
            t.delegate->didSendBodyData(*t.connection, int64_t(n), t.uploaded, t.uploadTotal);
    }
    return n;
}

// A nonzero result aborts the transfer. libcurl calls this even while no data moves, so a cancel
// is noticed on a stalled connection too.
int OnProgress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const Transfer& t = *static_cast<Transfer*>(userData);
    return t.cancelled->load(std::memory_order_acquire) || t.stop ? 1 : 0;
}
} // namespace nsurl_detail

NSURLConnection::NSURLConnection(const NSMutableURLRequest& request, NSURLConnectionDelegate* delegate)
    : m_Request(request), m_Delegate(delegate)
{
}

NSURLConnection::~NSURLConnection() = default;

void NSURLConnection::start()
{
    // The captured reference keeps the connection alive until Run returns, even if the caller
    // drops its own. The object must therefore already be owned by a shared_ptr.
    std::shared_ptr<NSURLConnection> self = shared_from_this();
    if (m_Queue != nullptr)
        m_Queue->addOperationWithBlock([self] { self->Run(); });
    else
        std::thread([self] { self->Run(); }).detach();
}

void NSURLConnection::cancel()
{
    // The flag is set before taking the lock. Whoever gets the lock next sees it, so once this
    // returns on another thread no further delegate call begins. The lock is recursive, so a
    // delegate may cancel from inside a callback.
    m_Cancelled.store(true, std::memory_order_release);
    // Waits for a delegate call in progress on another thread.
    std::lock_guard<std::recursive_mutex> lock(m_CallbackLock);
}

// Repeats RunOnce until it reports the end. The 32 rounds are shared by redirects and credential
// retries.
void NSURLConnection::Run()
{
    NSMutableURLRequest current = m_Request;
    std::string user, password;
    bool haveCredential = false;
    int failures = 0;
    // Redirects the delegate accepts and credential retries, bounded.
    for (int round = 0; round < 32 && !isCancelled(); ++round)
    {
        NSMutableURLRequest next;
        bool follow = false, retry = false;
        std::string newUser, newPassword;
        if (!RunOnce(current, haveCredential ? &user : nullptr, haveCredential ? &password : nullptr, next, follow,
                     retry, newUser, newPassword, failures))
            return;
        if (retry)
        {
            user = newUser;
            password = newPassword;
            haveCredential = true;
            // Passed on as previousFailureCount: the first 401 shows 0, and a 401 after one
            // supplied credential shows 1, which lets a delegate stop offering a wrong password.
            ++failures;
            continue;
        }
        if (!follow)
            return;
        current = next;
        // A credential given for one request is not applied to the redirect's target; a 401 there
        // raises a new challenge, counted from 0.
        haveCredential = false;
        failures = 0;
    }
}

// Performs one transfer. True means another round is wanted, with either follow and next set, or
// retryWithCredential and the two credential outputs. False means the connection is over and any
// delegate calls due have been made.
bool NSURLConnection::RunOnce(const NSMutableURLRequest& request, const std::string* user, const std::string* password,
                              NSMutableURLRequest& next, bool& follow, bool& retryWithCredential, std::string& outUser,
                              std::string& outPassword, int failureCount)
{
    using namespace nsurl_detail;
    EnsureCurl();
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
    {
        std::lock_guard<std::recursive_mutex> lock(m_CallbackLock);
        if (!isCancelled())
        {
            m_Delegate->didFailWithError(*this, NSURLErrorUnknown);
            m_Delegate->didFinishLoading(*this);
        }
        return false;
    }
    Transfer t{this, m_Delegate, &request, &m_CallbackLock, &m_Cancelled, {}, false, false, false, 0, -1, {}};
    const std::string url = request.URL.absoluteString();
    t.response.url = url;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Redirects are not followed by libcurl, so that each can be checked and offered to the
    // delegate below.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which does not work with transfers on several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // Progress callbacks are off by default; OnProgress would not be called without this.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // Seconds become milliseconds, 60 giving 60000. The upper bound keeps the product within long;
    // beyond it, or at zero or less, no limit is set.
    if (request.timeoutInterval > 0 && request.timeoutInterval < double(std::numeric_limits<long>::max() / 1000))
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(request.timeoutInterval * 1000.0));
    if (user != nullptr)
    {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, user->c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password->c_str());
    }

    struct curl_slist* headers = nullptr;
    // No "Expect: 100-continue" pause: the body goes at once.
    headers = curl_slist_append(headers, "Expect:");
    for (const auto& header : request.allHTTPHeaderFields)
        headers = curl_slist_append(headers, (header.first + ": " + header.second).c_str());
    // libcurl keeps the list by pointer, so it is freed only after the transfer.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    const std::string& method = request.HTTPMethod;
    if (request.HTTPBodyStream)
    {
        // No size is given for a streamed body; it ends when OnRead returns 0.
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, OnRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, &t);
    }
    else if (request.hasBody)
    {
        // libcurl does not copy these bytes, so the request must stay unchanged during the
        // transfer. An empty body passes "" because a null pointer would make libcurl ask the read
        // callback for data.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                         request.HTTPBody.empty() ? "" : (const char*)request.HTTPBody.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.HTTPBody.size()));
        t.uploadTotal = int64_t(request.HTTPBody.size());
    }
    // HEAD needs NOBODY, or libcurl would wait for a body that never comes. For other methods only
    // the verb is replaced when it differs from the one libcurl would use: a PUT with a body is
    // set up as a POST and sent as "PUT".
    if (method == "HEAD")
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else if (method != (request.HTTPBodyStream || request.hasBody ? "POST" : "GET"))
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());

    // The response is examined once its headers are in, before any body byte.
    t.stop = false;
    // Replaces the header callback set above with one that calls OnHeader and then acts on the
    // finished headers. The plus sign turns the lambda into a plain function pointer, which a
    // variadic call needs.
    curl_easy_setopt(
        curl, CURLOPT_HEADERFUNCTION,
        +[](char* data, size_t size, size_t count, void* userData) -> size_t
        {
            Transfer& tr = *static_cast<Transfer*>(userData);
            const size_t taken = OnHeader(data, size, count, userData);
            if (!tr.headersDone)
                return taken;
            const int status = tr.response.statusCode;
            // A 3xx without a Location, such as 304, is an ordinary response and goes to the
            // delegate.
            if ((status >= 300 && status < 400 && FindHeader(tr.response.allHeaderFields, "Location")) || status == 401)
            {
                tr.discardBody = true; // decided after the transfer
                return taken;
            }
            const std::string* length = FindHeader(tr.response.allHeaderFields, "Content-Length");
            // -1 stands for a length the server did not state.
            tr.response.expectedContentLength = length != nullptr ? std::atoll(length->c_str()) : -1;
            std::lock_guard<std::recursive_mutex> lock(*tr.callbackLock);
            if (tr.cancelled->load(std::memory_order_acquire))
                return 0;
            tr.delegate->didReceiveResponse(*tr.connection, tr.response);
            return taken;
        });
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    // Held to the end of the function, so the closing delegate calls cannot overlap a cancel()
    // from another thread. A cancelled connection gets neither an error nor a finish.
    std::lock_guard<std::recursive_mutex> lock(m_CallbackLock);
    if (isCancelled())
        return false;
    // A write error does not matter when the body is being discarded: the status and headers that
    // the redirect or challenge needs are already in.
    if (result != CURLE_OK && !(t.discardBody && result == CURLE_WRITE_ERROR))
    {
        // A failure is reported as two calls, the error and then didFinishLoading, so a delegate
        // must not take the latter for success.
        m_Delegate->didFailWithError(*this, ErrorCodeFor(result));
        m_Delegate->didFinishLoading(*this);
        return false;
    }
    const int status = t.response.statusCode;
    if (t.discardBody && status == 401)
    {
        const std::string* method401 = FindHeader(t.response.allHeaderFields, "WWW-Authenticate");
        NSURLAuthenticationChallenge challenge;
        challenge.authenticationMethod = NSURLAuthenticationMethodHTTPBasic;
        challenge.realm = method401 != nullptr ? *method401 : std::string();
        challenge.previousFailureCount = failureCount;
        ChallengeSender sender;
        m_Delegate->willSendRequestForAuthenticationChallenge(*this, challenge, sender);
        if (isCancelled())
            return false;
        if (sender.answer == ChallengeSender::kCredential)
        {
            retryWithCredential = true;
            outUser = sender.user;
            outPassword = sender.password;
            return true;
        }
        // A delegate that returns without answering is treated as having cancelled.
        if (sender.answer == ChallengeSender::kCancel || sender.answer == ChallengeSender::kNone)
        {
            m_Delegate->didFailWithError(*this, NSURLErrorUserCancelledAuthentication);
            m_Delegate->didFinishLoading(*this);
            return false;
        }
        // Default handling: the 401 is the response. Its body was not kept, as
        // for a challenge the platform answers itself.
        t.response.expectedContentLength = 0;
        m_Delegate->didReceiveResponse(*this, t.response);
        if (!isCancelled())
            m_Delegate->didFinishLoading(*this);
        return false;
    }
    if (t.discardBody)
    {
        // Headers, timeout and, for codes such as 307, method and body carry over from the current
        // request.
        NSMutableURLRequest proposed = request;
        // The header is sure to be present: apart from a 401, handled above, discardBody is set
        // only when a Location was found.
        const std::string target = ResolveLocation(request.URL, *FindHeader(t.response.allHeaderFields, "Location"));
        const std::string scheme = LocationScheme(target);
        if (scheme != "http" && scheme != "https")
        {
            // A redirect may lead only where a request may go: never to a local file.
            m_Delegate->didFailWithError(*this, NSURLErrorUnsupportedURL);
            m_Delegate->didFinishLoading(*this);
            return false;
        }
        if (!NSURL::URLWithString(target, proposed.URL))
        {
            m_Delegate->didFailWithError(*this, NSURLErrorBadURL);
            m_Delegate->didFinishLoading(*this);
            return false;
        }
        // A 303, and a 301 or 302 after a POST, continue as GET without the body.
        if (status == 303 || ((status == 301 || status == 302) && request.HTTPMethod == "POST"))
        {
            proposed.HTTPMethod = "GET";
            proposed.hasBody = false;
            proposed.HTTPBody.clear();
            proposed.HTTPBodyStream.reset();
        }
        t.response.expectedContentLength = 0;
        // When the delegate refuses, the connection ends here without a further call to it.
        if (!m_Delegate->willSendRequest(*this, proposed, &t.response) || isCancelled())
            return false;
        next = proposed;
        follow = true;
        return true;
    }
    m_Delegate->didFinishLoading(*this);
    return false;
}
