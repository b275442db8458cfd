#pragma once
// HTTP connections over libcurl, shaped as the platform's URL loading: a request,
// a connection that reports to its delegate on a shared operation queue, bound
// stream pairs for streamed uploads. Redirects and authentication challenges go
// to the delegate; libcurl never follows a redirect or answers a challenge itself.
//
//   NSURL url;
//   NSURL::URLWithString("http://127.0.0.1:8080/fish?size=3", url);
//   NSMutableURLRequest request(url, "POST");
//   request.setValueForHTTPHeaderField("5", "Content-Length");
//   request.body = {'t', 'r', 'o', 'u', 't'};
//   auto connection = std::make_shared<NSURLConnection>(request, &delegate);
//   connection->setDelegateQueue(&queue);     // NSURLOperationQueue, shared by connections
//   connection->start();                      // callbacks run on the queue's threads
//   connection->cancel();                     // no callback follows once it returns
//
// The delegate must outlive the connection's work (the caller cancels and waits).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

enum NSURLErrorCode : int
{
    NSURLErrorUnknown = -1,
    NSURLErrorCancelled = -999,
    NSURLErrorBadURL = -1000,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorUserCancelledAuthentication = -1012,
    NSURLErrorServerCertificateUntrusted = -1202
};

struct NSURL
{
    // False for text that is not an absolute URL with a scheme and a host.
    static bool URLWithString(const std::string& text, NSURL& out);
    std::string absoluteString() const;

    std::string scheme, user, password, host, path, query, fragment;
    bool hasUser = false, hasPassword = false, hasQuery = false, hasFragment = false;
    int port = -1;
};

typedef std::vector<std::pair<std::string, std::string>> NSHeaderList;

struct NSHTTPURLResponse
{
    std::string url;
    int statusCode = 0;
    NSHeaderList allHeaderFields;
    // -1 when unknown.
    int64_t expectedContentLength = -1;
};

// A pipe with a fixed buffer: the write end takes what fits at once, the read
// end (the connection) blocks until data or the close.
class NSBoundStreamPair
{
public:
    explicit NSBoundStreamPair(size_t bufferSize);
    size_t write(const uint8_t* bytes, size_t length);
    void close();
    // Blocks; 0 at the end. wait: called while empty to let the writer refill.
    size_t read(uint8_t* bytes, size_t length, const std::function<void()>& whenEmpty);
    size_t capacity() const { return m_Capacity; }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::deque<uint8_t> m_Buffer;
    size_t m_Capacity;
    bool m_Closed = false;
};

struct NSMutableURLRequest
{
    NSMutableURLRequest() = default;
    NSMutableURLRequest(const NSURL& url, const std::string& method) : URL(url), HTTPMethod(method) {}
    void setValueForHTTPHeaderField(const std::string& value, const std::string& field);
    const std::string* valueForHTTPHeaderField(const std::string& field) const;

    NSURL URL;
    std::string HTTPMethod = "GET";
    NSHeaderList allHTTPHeaderFields;
    std::vector<uint8_t> HTTPBody;
    bool hasBody = false;
    std::shared_ptr<NSBoundStreamPair> HTTPBodyStream;
    double timeoutInterval = 60.0;
    int cachePolicy = 0;
};

extern const char NSURLAuthenticationMethodServerTrust[];
extern const char NSURLAuthenticationMethodHTTPBasic[];

struct NSURLAuthenticationChallenge
{
    std::string authenticationMethod;
    std::string realm;
    int previousFailureCount = 0;
};

enum NSURLCredentialPersistence
{
    NSURLCredentialPersistenceNone = 0
};

// How the delegate answers a challenge; the first answer counts.
class NSURLAuthenticationChallengeSender
{
public:
    virtual ~NSURLAuthenticationChallengeSender() = default;
    virtual void useCredential(const std::string& user, const std::string& password,
                               NSURLCredentialPersistence persistence) = 0;
    virtual void cancelAuthenticationChallenge() = 0;
    virtual void performDefaultHandlingForAuthenticationChallenge() = 0;
};

class NSURLConnection;

class NSURLConnectionDelegate
{
public:
    virtual ~NSURLConnectionDelegate() = default;
    // Redirects: false refuses the proposed request (the connection is then cancelled by the delegate).
    virtual bool willSendRequest(NSURLConnection& connection, NSMutableURLRequest& proposed,
                                 const NSHTTPURLResponse* redirectResponse) = 0;
    virtual void didReceiveResponse(NSURLConnection& connection, const NSHTTPURLResponse& response) = 0;
    virtual void didReceiveData(NSURLConnection& connection, const uint8_t* bytes, size_t length) = 0;
    virtual void didFailWithError(NSURLConnection& connection, int code) = 0;
    virtual void didFinishLoading(NSURLConnection& connection) = 0;
    virtual void didSendBodyData(NSURLConnection& connection, int64_t bytesWritten, int64_t totalBytesWritten,
                                 int64_t totalBytesExpected) = 0;
    virtual void willSendRequestForAuthenticationChallenge(NSURLConnection& connection,
                                                           const NSURLAuthenticationChallenge& challenge,
                                                           NSURLAuthenticationChallengeSender& sender) = 0;
};

// Runs blocks on up to maxConcurrentOperationCount threads.
class NSURLOperationQueue
{
public:
    explicit NSURLOperationQueue(int maxConcurrentOperationCount);
    ~NSURLOperationQueue(); // runs what is queued, then joins
    void addOperationWithBlock(std::function<void()> block);
    void waitUntilAllOperationsAreFinished();
    void setName(const std::string& name) { m_Name = name; }

private:
    void Work();
    std::mutex m_Lock;
    std::condition_variable m_Wake, m_Idle;
    std::deque<std::function<void()>> m_Blocks;
    std::vector<std::thread> m_Threads;
    int m_Max, m_Busy = 0;
    bool m_Quit = false;
    std::string m_Name;
};

class NSURLConnection : public std::enable_shared_from_this<NSURLConnection>
{
public:
    NSURLConnection(const NSMutableURLRequest& request, NSURLConnectionDelegate* delegate);
    ~NSURLConnection();
    void setDelegateQueue(NSURLOperationQueue* queue) { m_Queue = queue; }
    void start();
    // After it returns, no delegate call starts; one that runs finishes.
    void cancel();
    bool isCancelled() const { return m_Cancelled.load(std::memory_order_acquire); }

private:
    void Run();
    bool RunOnce(const NSMutableURLRequest& request, const std::string* user, const std::string* password,
                 NSMutableURLRequest& next, bool& follow, bool& retryWithCredential, std::string& outUser,
                 std::string& outPassword, int failureCount);

    NSMutableURLRequest m_Request;
    NSURLConnectionDelegate* m_Delegate;
    NSURLOperationQueue* m_Queue = nullptr;
    // Acquire/release: a cancel seen by the worker also shows what preceded it.
    std::atomic<bool> m_Cancelled{false};
    // Held around every delegate call, so cancel can wait one out; recursive for a
    // delegate that cancels from its own callback.
    std::recursive_mutex m_CallbackLock;
};
