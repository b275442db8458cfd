#pragma once
// The network transport of web requests: hands each attempt to the shell's URL
// connection through the shell callback table and is driven afterwards by the
// shell's reports on its connection threads (asynchronous). The reports are
// the C functions below, which the shell installs as its report table.
//
//   InstallTransportiPhone();               // platform start-up: requests for http(s) use it
//   // the shell, once: OrreryWWWCallbacks t = { OrreryReportWWWStatus, ... }; OrreryInstallWWWCallbacks(&t);
//
// Threads: DoRequest and the other pipeline calls on a background worker under
// the request's task mutex; reports on the shell's threads; Abort from the
// aborting thread. The end of an attempt reaches the request exactly once (the
// pending flag is taken by one atomic exchange).
#include "Modules/OrreryWebRequest/Public/WebRequestTransport.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class TransportiPhone : public TransportProto
{
public:
    ~TransportiPhone() override;
    void Abort() override { AbortWithError(kWebErrorAborted); }
    void Cleanup() override;
    void Finalize() override;
    WebError Prepare() override { return WebError(m_Error.load(std::memory_order_acquire)); }
    WebError DoRequest(const TransportDoRequestArgs& args) override;
    WebError PostRequest() override;
    int64_t GetStatus() override;
    bool IsSynchronous() override { return false; }

    void AbortWithError(WebError error);

    // The shell's reports.
    void ReportStatus(int status);
    void ReportNetworkError(int code);
    void ReportResponseHeader(const char* name, const char* value);
    void ReportReceivedResponse(uint32_t expectedLength);
    void ReportReceivedData(const void* bytes, size_t length, uint32_t expectedLength);
    void ReportFinishedLoadingData();
    void ReportSentData(uint64_t total);
    const void* GetUploadData(size_t* length);
    void ConsumeUploadData(size_t length);

private:
    bool TimedOut();
    void FinishOnce(WebError error);
    void DestroyConnection();

    OrreryWebRequest* m_Request = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    // Acq/rel: cleared at the end of an attempt; a report that sees null feeds nothing.
    std::atomic<DownloadHandler*> m_DownloadHandler{nullptr};
    ResponseHelper* m_Response = nullptr;
    void* m_Connection = nullptr;
    // Acq/rel: set by whichever thread aborts; the reports check it.
    std::atomic<bool> m_Aborted{false};
    // Acq/rel: exchanged once per attempt by the thread that ends it.
    std::atomic<bool> m_Pending{false};
    std::atomic<int32_t> m_Error{kWebErrorOK};
    double m_StartTime = 0.0;
    double m_Timeout = 0.0;
};

// The platform's error code of a failed connection as a web error.
WebError OrreryGetWWWErrorFromStatus(int code);
// Makes http(s) requests use this transport.
void InstallTransportiPhone();
// A header value with its CR LF folds sent as one space each.
core::string UnfoldHeaderValue(const core::string& value);

extern "C"
{
    void OrreryReportWWWStatus(void* udata, int status);
    void OrreryReportWWWResponseHeader(void* udata, const char* name, const char* value);
    // A length of 2^32 or more, or below 1, passes as 0 (unknown).
    void OrreryReportWWWReceivedResponse(void* udata, int64_t expectedLength);
    void OrreryReportWWWReceivedData(void* udata, const void* bytes, size_t length, int64_t expectedLength);
    void OrreryReportWWWNetworkError(void* udata, int errorCode);
    void OrreryReportWWWFinishedLoadingData(void* udata);
    void OrreryReportWWWSentData(void* udata, int64_t totalBytesWritten, int64_t totalBytesExpected);
    const void* OrreryWWWGetUploadData(void* udata, size_t* length);
    void OrreryWWWConsumeUploadData(void* udata, size_t length);
}
