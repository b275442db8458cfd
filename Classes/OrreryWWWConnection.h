#pragma once
// The shell's HTTP layer under the engine's web transport: one connection
// delegate per request, reporting status, headers, data, progress and completion
// to the engine through the callbacks it installed. Redirects come back to the
// engine as 3xx responses with an absolute "Location"; a user and password in the
// URL answer the first authentication challenge, once.
//
//   OrreryInstallWWWCallbacks(&callbacks);                    // the engine's transport, once
//   void* connection = OrreryStartWWWConnectionCustom(transport, "POST", &headers, url);
//   OrrerySendWWWConnection(connection, body, length, false, 30);
//   OrreryShouldCancelWWW(connection);                        // any time
//   OrreryDestroyWWWConnection(connection);                   // cancels; no callback follows
//
// The C functions may be called from any thread; the callbacks run on the shared
// web operation queue (5 concurrent operations per processor).
#include "Platform/Foundation/NSURLConnection.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"

#include <cstdint>
#include <string>

// The engine's side (its transport object comes first in each call).
struct OrreryWWWCallbacks
{
    void (*ReportStatus)(void* udata, int status);
    void (*ReportResponseHeader)(void* udata, const char* name, const char* value);
    void (*ReportReceivedResponse)(void* udata, int64_t expectedLength);
    void (*ReportReceivedData)(void* udata, const void* bytes, size_t length, int64_t expectedLength);
    void (*ReportNetworkError)(void* udata, int errorCode);
    void (*ReportFinishedLoadingData)(void* udata);
    void (*ReportSentData)(void* udata, int64_t totalBytesWritten, int64_t totalBytesExpected);
    // Pending bytes of a streamed upload (null and 0 when none), then how many were taken.
    const void* (*GetUploadData)(void* udata, size_t* length);
    void (*ConsumeUploadData)(void* udata, size_t length);
};
// Null uninstalls; calls without a table do nothing.
void OrreryInstallWWWCallbacks(const OrreryWWWCallbacks* callbacks);
// The engine's web transport over this layer: fills the shell table's
// connection entries and installs the engine's reports as the report table.
void OrreryFillWWWCallbacks(OrreryShellCallbacks* callbacks);

// The classes by name; nothing in this system changes them.
extern const char* WWWDelegateClassName;
extern const char* WWWRequestProviderClassName;

class OrreryWWWConnectionDelegate : public NSURLConnectionDelegate
{
public:
    OrreryWWWConnectionDelegate(const NSURL& url, void* udata);
    ~OrreryWWWConnectionDelegate() override;

    static OrreryWWWConnectionDelegate* newDelegateWithCStringURL(const char* url, void* udata);
    static OrreryWWWConnectionDelegate* newDelegateWithURL(const NSURL& url, void* udata);
    static NSMutableURLRequest* newRequestForHTTPMethod(const std::string& method, const NSURL& url,
                                                        const NSHeaderList* headers);

    // The URL without its user information (query and fragment kept).
    NSURL extractUserPassFromUrl(const NSURL& url);
    void send(const void* bytes, uint32_t length, uint64_t timeoutSeconds);
    void startConnection();
    void cancelConnection();
    void abort() { cancelConnection(); }
    void cleanup();
    void handleResponse(const NSHTTPURLResponse& response);
    // True when it answered the challenge itself.
    virtual bool handleAuthenticationChallenge(NSURLConnection& connection,
                                               const NSURLAuthenticationChallenge& challenge,
                                               NSURLAuthenticationChallengeSender& sender);

    const NSURL& url() const { return m_Url; }
    const std::string* user() const { return m_HasUser ? &m_User : nullptr; }
    const std::string* password() const { return m_HasPassword ? &m_Password : nullptr; }
    void* udata() const { return m_Udata; }
    NSMutableURLRequest* request() const { return m_Request; }
    void setRequest(NSMutableURLRequest* request);
    bool manuallyHandleRedirect() const { return m_ManuallyHandleRedirect; }
    int retryCount() const { return m_RetryCount; }
    bool connectionStarted() const;

    // NSURLConnectionDelegate
    bool willSendRequest(NSURLConnection& connection, NSMutableURLRequest& proposed,
                         const NSHTTPURLResponse* redirectResponse) override;
    void didReceiveResponse(NSURLConnection& connection, const NSHTTPURLResponse& response) override;
    void didReceiveData(NSURLConnection& connection, const uint8_t* bytes, size_t length) override;
    void didFailWithError(NSURLConnection& connection, int code) override;
    void didFinishLoading(NSURLConnection& connection) override;
    void didSendBodyData(NSURLConnection& connection, int64_t bytesWritten, int64_t totalBytesWritten,
                         int64_t totalBytesExpected) override;
    void willSendRequestForAuthenticationChallenge(NSURLConnection& connection,
                                                   const NSURLAuthenticationChallenge& challenge,
                                                   NSURLAuthenticationChallengeSender& sender) override;

private:
    void WriteUploadData();

    NSURL m_Url;
    std::string m_User, m_Password;
    bool m_HasUser = false, m_HasPassword = false;
    void* m_Udata;
    NSMutableURLRequest* m_Request = nullptr;
    std::shared_ptr<NSURLConnection> m_Connection;
    std::shared_ptr<NSBoundStreamPair> m_OutputStream;
    int64_t m_EstimatedLength = 0;
    int m_RetryCount = 0;
    bool m_ConnectionStarted = false, m_ConnectionCancelled = false, m_ManuallyHandleRedirect = false;
    mutable std::mutex m_Lock; // the connection, the request and the start/cancel flags
};

// For servers with a self-signed certificate; selected only through WWWDelegateClassName.
class OrreryWWWConnectionSelfSignedCertDelegate : public OrreryWWWConnectionDelegate
{
public:
    using OrreryWWWConnectionDelegate::OrreryWWWConnectionDelegate;
    bool handleAuthenticationChallenge(NSURLConnection& connection, const NSURLAuthenticationChallenge& challenge,
                                       NSURLAuthenticationChallengeSender& sender) override;
};

// The C interface of the engine's transport.
void* OrreryStartWWWConnectionCustom(void* udata, const char* method, const NSHeaderList* headers, const char* url);
void OrrerySendWWWConnection(void* connection, const void* data, uint32_t length, bool blockImmediately,
                             uint64_t timeoutSeconds);
void OrreryShouldCancelWWW(void* connection);
void OrreryDestroyWWWConnection(void* connection);
