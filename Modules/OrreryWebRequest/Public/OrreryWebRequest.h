#pragma once
// One HTTP request (or one read of a "file://" URL) and its pipeline: settings,
// headers, handlers, the responses of each attempt and the result. Once begun
// it runs as a short stack of tasks (Prepare, DoRequest, Finalize) on the
// background job queue; a transport does the network work; redirects start new
// attempts. The async operation completes on the main thread in the next
// frame's ExecuteMainThreadJobs.
//
//   OrreryWebRequest* request = OrreryWebRequest::Create();       // count 1, state 1
//   request->SetUrl("http://127.0.0.1:8080/fish");
//   request->SetDownloadHandler(body);                           // retained
//   if (request->Begin() == kWebErrorOK) ...                     // state 2
//   ...                                                          // request->IsDone(): state 3, 4 or 5
//   request->Release();                                          // the creator's reference
//
// Threads: the creating thread sets up, begins, aborts and releases; tasks run
// on background workers under the task mutex, which FinishDoRequest (from the
// transport's report threads) takes too. Errors change by compare-exchange
// (first error wins), the state and the counts atomically.
#include "Modules/OrreryWebRequest/Public/WebRequestHandlers.h"
#include "Modules/OrreryWebRequest/Public/WebRequestHelpers.h"
#include "Modules/OrreryWebRequest/Public/WebRequestTransport.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

class OrreryWebRequestAsyncOperation;

enum WebRequestMethod : int32_t
{
    kWebRequestMethodGet = 0,
    kWebRequestMethodPost = 1,
    kWebRequestMethodPut = 2,
    kWebRequestMethodHead = 3,
    kWebRequestMethodCustom = 4
};

enum WebRequestState : int32_t
{
    kWebRequestStateConstructing = 0,
    kWebRequestStateModifiable = 1,
    kWebRequestStateInFlight = 2,
    kWebRequestStateDone = 3,
    kWebRequestStateNetworkError = 4,
    kWebRequestStateHttpError = 5
};

class OrreryWebRequest
{
public:
    typedef void TaskFunc(OrreryWebRequest* request);

    static OrreryWebRequest* Create();

    virtual TransportProto* CreateTransport();
    virtual ~OrreryWebRequest();
    virtual WebError Begin();
    virtual void Abort();
    virtual float GetDownloadProgress();
    virtual uint64_t GetDownloadedBytes();
    virtual float GetUploadProgress();
    virtual uint64_t GetUploadedBytes();

    void Retain();
    void Release();
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Setters answer 31 unless the request is modifiable (state 1).
    WebError SetUrl(const core::string& url);
    WebError SetMethod(int32_t method);
    WebError SetCustomMethod(const core::string& method);
    WebError SetChunked(bool chunked);
    WebError SetRequestHeader(const core::string& name, const core::string& value, bool replace = true);
    WebError SetUploadHandler(UploadHandler* handler);
    WebError SetDownloadHandler(DownloadHandler* handler);
    WebError SetRedirectLimit(int32_t limit);
    // Native callers only: no script setting exists. 0 is none.
    void SetTimeoutMs(uint64_t timeout) { m_TimeoutMs = timeout; }

    const core::string& GetUrl() const { return m_Url; }
    int32_t GetMethod() const { return m_Method; }
    const core::string& GetCustomMethod() const { return m_CustomMethod; }
    bool IsChunked() const { return m_Chunked; }
    const HeaderHelper& GetRequestHeaders() const { return m_Headers; }
    UploadHandler* GetUploadHandler() const { return m_UploadHandler; }
    DownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }
    WebError GetError() const { return WebError(m_Error.load(std::memory_order_acquire)); }
    WebRequestState GetState() const { return WebRequestState(m_State.load(std::memory_order_acquire)); }
    bool IsModifiable() const { return GetState() == kWebRequestStateModifiable; }
    bool IsDone() const { return GetState() >= kWebRequestStateDone; }
    // The status of the last response; 0 before any.
    int64_t GetResponseCode();
    // A copy of one response's headers (0 the first); empty when there is none.
    bool CopyResponseHeaders(size_t index, HeaderHelper& out);
    size_t GetResponseCount();
    const RedirectHelper& GetRedirects() const { return m_Redirect; }

    // Attaches the operation scripts wait on (the request takes a reference).
    void SetAsyncOperation(OrreryWebRequestAsyncOperation* operation);
    // Records the error under the first-error-wins rule; the effective value.
    WebError RecordError(WebError error);
    // The end of an asynchronous attempt, from the thread that reports it.
    void FinishDoRequest(WebError error);

private:
    friend struct OrreryWebRequestTasks;
    OrreryWebRequest();

    ResponseHelper* CurrentResponse() { return m_Responses.empty() ? nullptr : m_Responses.back(); }
    void PushTask(TaskFunc* task) { m_Tasks.push_back(task); }
    void ScheduleExecute();
    void SetFinalState();
    WebError PrepareSteps();
    WebError PostRequest();
    void StartRedirect();

    std::atomic<int32_t> m_RefCount{1};
    TransportProto* m_Transport = nullptr;
    RedirectHelper m_Redirect;
    HeaderHelper m_Headers;
    dynamic_array<ResponseHelper*> m_Responses{kMemWebRequest};
    Mutex m_ResponsesMutex; // the list: appended by workers, read by pollers
    DownloadHandler* m_DownloadHandler = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    core::string m_Url;
    int32_t m_Method = kWebRequestMethodGet;
    core::string m_CustomMethod;
    // Acq/rel: the first error, with what led to it, is seen by every later reader.
    std::atomic<int64_t> m_Error{kWebErrorOK};
    // Acq/rel: a done state publishes the handlers' final data to its poller.
    std::atomic<int32_t> m_State{kWebRequestStateConstructing};
    dynamic_array<TaskFunc*> m_Tasks{kMemWebRequest};
    Mutex m_TaskMutex;
    ScriptingDomainPtr m_Domain = nullptr;
    OrreryWebRequestAsyncOperation* m_AsyncOperation = nullptr;
    JobFence m_Fence;
    uint64_t m_TimeoutMs = 0;
    bool m_Chunked = false;
    bool m_Listed = false;
};

class OrreryWebRequestAsyncOperation : public AsyncOperation
{
public:
    explicit OrreryWebRequestAsyncOperation(OrreryWebRequest* request);
    ~OrreryWebRequestAsyncOperation() override;
    bool IsDone() override;
    float GetProgress() override;
    void InvokeCoroutine() override;
    OrreryWebRequest* GetRequest() const { return m_Request.load(std::memory_order_acquire); }

private:
    // Acq/rel: cleared on the main thread at completion, polled by any thread.
    std::atomic<OrreryWebRequest*> m_Request;
};

// A script-driven handler whose deliveries the EarlyUpdate step runs; true when finished.
class IWebRequestScriptHandler
{
public:
    virtual ~IWebRequestScriptHandler() {}
    virtual bool InvokeScript() = 0;
};

class OrreryWebRequestManager
{
public:
    enum
    {
        kCleanupWaitMs = 5000
    };

    virtual ~OrreryWebRequestManager() {}
    virtual void BackendRetain() {}
    virtual void BackendRelease() {}

    void Register(OrreryWebRequest* request);
    // Removes the request only when it is listed.
    void Unregister(OrreryWebRequest* request);
    void Initialize();
    // Aborts the requests in flight and waits (bounded) for them to end.
    void Cleanup();
    bool IsInitialized() const { return m_Initialized; }
    size_t GetRequestCount();
    void AddScriptHandler(IWebRequestScriptHandler* handler);
    void InvokeScriptHandlers();

private:
    dynamic_array<IWebRequestScriptHandler*> m_ScriptHandlers{kMemWebRequest};
    Mutex m_ScriptHandlersMutex;
    bool m_Initialized = false;
    dynamic_array<OrreryWebRequest*> m_Requests{kMemWebRequest};
    Mutex m_RequestsMutex;
};

OrreryWebRequestManager& GetOrreryWebRequestManager();

void RegisterModule_OrreryWebRequest();
