/*
 * Runs a web request attempt over the shell's URL connection. DoRequest records the attempt's
 * handlers, starts and sends a connection through the shell callback table, and returns without
 * waiting. The C functions at the end turn the shell's udata back into the transport and pass
 * status, headers and body on to the response and the download handler. Errors gather in m_Error
 * along the way, and FinishOnce hands the outcome to the request, whether the attempt ends by
 * completion, redirect, abort or timeout.
 */
#include "PlatformDependent/iPhonePlayer/WebRequest/Transports/TransportiPhone.h"

#include "Modules/OrreryWebRequest/Public/OrreryWebRequest.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "PlatformDependent/iPhonePlayer/System/Time.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <cstring>
#include <limits>

namespace transport_iphone_detail
{
TransportProto* MakeTransport(const core::string&)
{
    return ORRERY_NEW(TransportiPhone, kMemWebRequest);
}

// The upper bound keeps the cast from wrapping: 2^32 + 5 would otherwise arrive as 5. So -1 gives
// 0, and 4294967295 passes unchanged.
uint32_t ExpectedLength(int64_t length)
{
    return length < 1 || length >= (int64_t(1) << 32) ? 0u : uint32_t(length);
}

TransportiPhone* T(void* udata)
{
    return static_cast<TransportiPhone*>(udata);
}
} // namespace transport_iphone_detail

void InstallTransportiPhone()
{
    SetWebRequestTransportFactory(transport_iphone_detail::MakeTransport);
}

namespace transport_iphone_detail
{
// The void* parameter is there to fit the registration object below, whose constructor takes both
// functions.
void InstallAtStartup(void*)
{
    InstallTransportiPhone();
}
void UninstallAtShutdown(void*)
{
    SetWebRequestTransportFactory(nullptr);
}
// A program that links the transport sends http(s) through it from start-up on.
RegisterRuntimeInitializeAndCleanup s_TransportRegistration(InstallAtStartup, UninstallAtShutdown);
} // namespace transport_iphone_detail

// The negative codes down to -3003 follow Foundation's NSURLError numbering. A code without a case
// becomes kWebErrorUnknown, so a reported network failure never turns into kWebErrorOK.
WebError OrreryGetWWWErrorFromStatus(int code)
{
    switch (code)
    {
    case -999:
        return kWebErrorAborted;
    case -1001:
        return kWebErrorTimeout;
    case -1003:
        return kWebErrorCannotResolveHost;
    case -1004:
        return kWebErrorCannotConnectToHost;
    case -1007:
        return kWebErrorTooManyRedirects;
    case -1009:
        return kWebErrorNoInternetConnection;
    case -1010:
        return kWebErrorInvalidRedirect;
    case -1015:
    case -1016:
        return kWebErrorUnrecognizedContentEncoding;
    case -1102:
        return kWebErrorReadError;
    case -1200:
        return kWebErrorSSLCannotConnect;
    case -1201:
    case -1202:
    case -1203:
    case -1204:
    case -1205:
    case -1206:
        return kWebErrorSSLCertificateError;
    case -3003:
        return kWebErrorWriteError;
    case -72007:
        return kWebErrorTimeout;
    case 122:
        return kWebErrorLoginFailed;
    case 300:
        return kWebErrorSSLNotSupported;
    case 303:
        return kWebErrorHeaderNameContainsInvalidCharacters;
    case 305:
        return kWebErrorMalformattedUrl;
    case 306:
        return kWebErrorCannotResolveProxy;
    default:
        return kWebErrorUnknown;
    }
}

core::string UnfoldHeaderValue(const core::string& value)
{
    core::string out(kMemWebRequest);
    for (size_t i = 0; i < value.size(); ++i)
    {
        // A fold is CR, LF and then a space or tab. The test on i + 2 comes before the look-ahead,
        // so a CR near the end of the value is copied as an ordinary character and nothing past
        // the end is read.
        if (value[i] == '\r' && i + 2 < value.size() && value[i + 1] == '\n' &&
            (value[i + 2] == ' ' || value[i + 2] == '\t'))
        {
            out += ' ';
            // Together with the loop's own increment this passes all three characters: "a\r\n b"
            // becomes "a b".
            i += 2;
            continue;
        }
        out += value[i];
    }
    return out;
}

TransportiPhone::~TransportiPhone()
{
    DestroyConnection();
}

// Can be called repeatedly: the handle is cleared after the first call, so Cleanup, the destructor
// and a new DoRequest can each call it without destroying a connection twice.
void TransportiPhone::DestroyConnection()
{
    if (m_Connection == nullptr)
        return;
    if (const OrreryShellCallbacks* shell = OrreryGetShellCallbacks(); shell->WWWDestroyConnection != nullptr)
        shell->WWWDestroyConnection(m_Connection);
    m_Connection = nullptr;
}

void TransportiPhone::Cleanup()
{
    DestroyConnection();
}

// Only asks the shell to cancel. The handle stays set, and Cleanup or the destructor destroys it
// later.
void TransportiPhone::Finalize()
{
    if (m_Connection != nullptr)
        if (const OrreryShellCallbacks* shell = OrreryGetShellCallbacks(); shell->WWWShouldCancel != nullptr)
            shell->WWWShouldCancel(m_Connection);
}

// A status of 400 or more wins over whatever m_Error holds: a 404 followed by a network error
// still returns kWebErrorGenericHttpError.
WebError TransportiPhone::PostRequest()
{
    if (GetStatus() >= 400)
        return kWebErrorGenericHttpError;
    return WebError(m_Error.load(std::memory_order_acquire));
}

// Gives 0 until DoRequest has set the response.
int64_t TransportiPhone::GetStatus()
{
    return m_Response != nullptr ? m_Response->GetStatus().GetStatusCode() : 0;
}

// kWebErrorOK means only that the connection was handed to the shell; the real outcome arrives
// later through FinishOnce. Failures found before m_Pending is set are told by the return value
// alone.
WebError TransportiPhone::DoRequest(const TransportDoRequestArgs& args)
{
    if (m_Aborted.load(std::memory_order_acquire))
        return kWebErrorAborted;
    m_Request = args.request;
    const char* method = "unknown";
    switch (args.method)
    {
    case 0:
        method = "GET";
        break;
    case 1:
        method = "POST";
        break;
    case 2:
        method = "PUT";
        break;
    case 3:
        method = "HEAD";
        break;
    case 4:
        method = args.customMethod.c_str();
        break;
    default:
        break;
    }
    // A custom method goes on the request line: only token characters, so no
    // caller can add lines of its own to the request.
    if (args.method == 4 && !HttpHelper::IsMethodValid(method))
        return kWebErrorInvalidMethod;
    m_StartTime = GetTimeSinceStartup();
    // 0 gives no deadline, because TimedOut asks for a value above zero. The largest uint64_t
    // value becomes about 1.8e16 seconds, which is never reached in practice.
    m_Timeout = double(args.timeoutMs) / 1000.0;

    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    // Both callbacks are checked before any handler is stored or any connection replaced, so a
    // shell lacking one leaves the transport's earlier connection as it was.
    if (shell->WWWStartConnection == nullptr || shell->WWWSendConnection == nullptr)
        return kWebErrorNoInternetConnection;

    // values owns the unfolded text, while headers only points into it and into args.headers. Both
    // must live until WWWStartConnection has returned.
    dynamic_array<core::string> values(kMemWebRequest);
    dynamic_array<const char*> headers(kMemWebRequest);
    if (args.headers != nullptr)
    {
        values.reserve(args.headers->Size());
        for (const HeaderHelper::Pair& pair : *args.headers)
            values.push_back(UnfoldHeaderValue(pair.second));
        // This is a second pass because the pointers may be taken only when values has stopped
        // growing. Both passes walk the same container, so values[i] belongs to the current pair.
        // Names and values alternate: three headers give six pointers, hence the division by two
        // in the call below.
        size_t i = 0;
        for (const HeaderHelper::Pair& pair : *args.headers)
        {
            headers.push_back(pair.first.c_str());
            headers.push_back(values[i++].c_str());
        }
    }

    m_UploadHandler = args.uploadHandler;
    m_Response = args.response;
    // release: the reports that follow see the handler and the response.
    m_DownloadHandler.store(args.downloadHandler, std::memory_order_release);
    // Set before the connection starts, since reports come on other threads and may follow at
    // once. A finishing report that found the flag still false would be dropped and the request
    // would never hear of its end.
    m_Pending.store(true, std::memory_order_release);

    // The handle of an earlier attempt must be destroyed before the next line overwrites it, or it
    // could no longer be released.
    DestroyConnection();
    m_Connection = shell->WWWStartConnection(this, method, headers.data(), int(headers.size() / 2), args.url.c_str());

    // An upload that is not chunked is collected here in full. A chunked one leaves the buffer
    // empty, and its bytes are available through GetUploadData and ConsumeUploadData instead.
    dynamic_array<uint8_t> body(kMemWebRequest);
    uint64_t length = 0;
    if (m_UploadHandler != nullptr)
    {
        length = m_UploadHandler->GetNumBytesLeft();
        if (!args.chunked)
        {
            body.resize_initialized(size_t(length));
            uint64_t filled = 0;
            // TransmitBytes may deliver less than was asked for, so the loop goes on from filled
            // until the body is complete or the handler gives 0.
            while (filled < length)
            {
                const uint64_t n = m_UploadHandler->TransmitBytes(body.data() + filled, 1, size_t(length - filled));
                // SIGNAL_ABORT is a marker and not a count, so it is tested before n is added to
                // filled. Clearing m_Pending leaves the return value as the only report of this
                // end.
                if (n == UploadHandler::SIGNAL_ABORT)
                {
                    m_Pending.store(false, std::memory_order_release);
                    return kWebErrorAborted;
                }
                if (n == 0)
                    break;
                filled += n;
            }
        }
    }
    // The shell gets whole seconds, so 2500 ms becomes 2 here while m_Timeout keeps 2.5. The
    // maximum is passed undivided so that it stays recognizable as the maximum.
    const uint64_t timeoutSeconds =
        args.timeoutMs == std::numeric_limits<uint64_t>::max() ? args.timeoutMs : args.timeoutMs / 1000;
    // body is freed when DoRequest returns, so the pointer is good only during this call.
    shell->WWWSendConnection(m_Connection, args.chunked || length == 0 ? nullptr : body.data(), uint32_t(length), 0,
                             timeoutSeconds);
    return kWebErrorOK;
}

// There is no timer behind this: the deadline is tested only when a report of received or sent
// data comes in.
bool TransportiPhone::TimedOut()
{
    return m_Timeout > 0.0 && GetTimeSinceStartup() - m_StartTime >= m_Timeout;
}

// Whoever comes second finds m_Pending false and does nothing. After an abort, for example, the
// shell's finished report no longer reaches the request.
void TransportiPhone::FinishOnce(WebError error)
{
    // acq_rel: exactly one of the finishing report, a redirect and an abort ends the attempt.
    if (m_Pending.exchange(false, std::memory_order_acq_rel) && m_Request != nullptr)
        m_Request->FinishDoRequest(error);
}

void TransportiPhone::AbortWithError(WebError error)
{
    int32_t expected = kWebErrorOK;
    // acq_rel: the first error of the attempt is the one reported.
    m_Error.compare_exchange_strong(expected, error, std::memory_order_acq_rel);
    // A second abort stops here, so the shell is asked to cancel only once. The flag is never
    // cleared again, and later DoRequest calls on this transport return kWebErrorAborted.
    if (m_Aborted.exchange(true, std::memory_order_acq_rel))
        return;
    if (m_Connection != nullptr)
        if (const OrreryShellCallbacks* shell = OrreryGetShellCallbacks(); shell->WWWShouldCancel != nullptr)
            shell->WWWShouldCancel(m_Connection);
    FinishOnce(error);
}

void TransportiPhone::ReportStatus(int status)
{
    if (m_Response == nullptr)
        return;
    m_Response->GetStatus().SetStatusCode(status);
    if (status >= 400)
    {
        int32_t expected = kWebErrorOK;
        // Takes effect only while no error is recorded, so an earlier, more specific error is
        // kept.
        m_Error.compare_exchange_strong(expected, kWebErrorGenericHttpError, std::memory_order_acq_rel);
    }
}

// A plain store: unlike the exchange in ReportStatus, it replaces an error that is already
// recorded.
void TransportiPhone::ReportNetworkError(int code)
{
    // release: FinishDoRequest after the finished report reads it.
    m_Error.store(OrreryGetWWWErrorFromStatus(code), std::memory_order_release);
}

void TransportiPhone::ReportResponseHeader(const char* name, const char* value)
{
    // A header without a name is dropped, while a missing value is stored as an empty string.
    if (m_Response != nullptr && name != nullptr)
        m_Response->GetHeaders().SetUnvalidated(name, value != nullptr ? value : "", false);
}

void TransportiPhone::ReportReceivedResponse(uint32_t expectedLength)
{
    DownloadHandler* handler = m_DownloadHandler.load(std::memory_order_acquire);
    if (handler != nullptr && m_Response != nullptr)
        handler->ProcessHeaders(m_Response->GetHeaders());
    // A redirect ends the attempt here, without waiting for its body. The handler has seen the
    // headers by then, and the later finished report finds m_Pending already taken.
    if (m_Response != nullptr && m_Response->IsRedirect())
    {
        FinishOnce(WebError(m_Error.load(std::memory_order_acquire)));
        return;
    }
    if (expectedLength != 0 && handler != nullptr)
        handler->OnReceiveContentLength(expectedLength);
}

void TransportiPhone::ReportReceivedData(const void* bytes, size_t length, uint32_t expectedLength)
{
    if (m_Aborted.load(std::memory_order_acquire))
        return;
    if (TimedOut())
    {
        AbortWithError(kWebErrorTimeout);
        return;
    }
    // The body of a redirect response is not the content the handler is waiting for, so it is
    // dropped.
    if (m_Response != nullptr && m_Response->IsRedirect())
        return;
    if (DownloadHandler* handler = m_DownloadHandler.load(std::memory_order_acquire))
    {
        handler->OnReceiveContentLength(expectedLength);
        handler->OnReceiveData(bytes, uint32_t(length));
    }
}

// The handler is cleared before FinishOnce, so by the time the request learns of the end, a new
// data report finds no handler to feed.
void TransportiPhone::ReportFinishedLoadingData()
{
    m_DownloadHandler.store(nullptr, std::memory_order_release);
    FinishOnce(WebError(m_Error.load(std::memory_order_acquire)));
}

void TransportiPhone::ReportSentData(uint64_t total)
{
    if (TimedOut())
    {
        AbortWithError(kWebErrorTimeout);
        return;
    }
    if (m_UploadHandler != nullptr)
        m_UploadHandler->OnSentData(total);
}

// Null with a length of 0 tells the shell that there is nothing to send. length itself must not be
// null.
const void* TransportiPhone::GetUploadData(size_t* length)
{
    if (m_UploadHandler == nullptr)
    {
        *length = 0;
        return nullptr;
    }
    return m_UploadHandler->GetUploadData(length);
}

void TransportiPhone::ConsumeUploadData(size_t length)
{
    if (m_UploadHandler != nullptr)
        m_UploadHandler->ConsumeUploadData(length);
}

// ---- The shell's report functions -------------------------------------------------------------

using transport_iphone_detail::T;

// For this and the functions below, udata must be the pointer DoRequest gave to
// WWWStartConnection, and the transport must still exist.
void OrreryReportWWWStatus(void* udata, int status)
{
    T(udata)->ReportStatus(status);
}

void OrreryReportWWWResponseHeader(void* udata, const char* name, const char* value)
{
    T(udata)->ReportResponseHeader(name, value);
}

void OrreryReportWWWReceivedResponse(void* udata, int64_t expectedLength)
{
    T(udata)->ReportReceivedResponse(transport_iphone_detail::ExpectedLength(expectedLength));
}

void OrreryReportWWWReceivedData(void* udata, const void* bytes, size_t length, int64_t expectedLength)
{
    T(udata)->ReportReceivedData(bytes, length, transport_iphone_detail::ExpectedLength(expectedLength));
}

void OrreryReportWWWNetworkError(void* udata, int errorCode)
{
    T(udata)->ReportNetworkError(errorCode);
}

void OrreryReportWWWFinishedLoadingData(void* udata)
{
    T(udata)->ReportFinishedLoadingData();
}

void OrreryReportWWWSentData(void* udata, int64_t totalBytesWritten, int64_t)
{
    // A negative total is raised to 0 first; cast directly, -1 would become 18446744073709551615.
    T(udata)->ReportSentData(totalBytesWritten < 0 ? 0 : uint64_t(totalBytesWritten));
}

const void* OrreryWWWGetUploadData(void* udata, size_t* length)
{
    return T(udata)->GetUploadData(length);
}

void OrreryWWWConsumeUploadData(void* udata, size_t length)
{
    T(udata)->ConsumeUploadData(length);
}
