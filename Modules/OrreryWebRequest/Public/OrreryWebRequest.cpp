/*
 * Runs web requests as a stack of task functions that a background job pops from the back, under
 * the request's task mutex. Begin stacks the work, Job_Execute drains it, and a null task parks
 * the request until a transport report, a redirect job or a main-thread completion schedules the
 * job again. The first recorded error makes later steps skip their work, yet finalizing still runs
 * and sets the final state that pollers read. An in-flight reference taken by Begin keeps the
 * request alive across parks and is dropped when the stack is empty. The manager lists live
 * requests so that module cleanup can abort and await those in flight, and it runs script handlers
 * from the EarlyUpdate step.
 */
#include "Modules/OrreryWebRequest/Public/OrreryWebRequest.h"

#include "Modules/OrreryWebRequest/Implementations/TransportVFS.h"
#include "Modules/OrreryWebRequest/Public/WebRequestBindings.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/OrreryVersion.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace web_request_detail
{
// Acquire/release: a factory installed at start-up is seen whole by workers.
std::atomic<WebRequestTransportFactory*> s_TransportFactory{nullptr};

void SleepSeconds(double seconds)
{
    // The count is in seconds and may be fractional: 0.01 waits at least 10 ms, 0.001 at least 1
    // ms.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}
} // namespace web_request_detail

// Null uninstalls the factory. CreateTransport is where it is read, so a request that already has
// its transport keeps it.
void SetWebRequestTransportFactory(WebRequestTransportFactory* factory)
{
    // release: pairs with the acquire of the worker that creates a transport.
    web_request_detail::s_TransportFactory.store(factory, std::memory_order_release);
}

WebRequestTransportFactory* GetWebRequestTransportFactory()
{
    // acquire: see the factory's installation whole.
    return web_request_detail::s_TransportFactory.load(std::memory_order_acquire);
}

// The task functions and jobs of the pipeline.
struct OrreryWebRequestTasks
{
    // Runs tasks until the stack is empty or a null is popped. The mutex is held across the tasks,
    // so a report or continuation that arrives while a task is still running waits in
    // FinishDoRequest or ScheduleExecute until this job has consumed the null and let go.
    static void Job_Execute(void* userData)
    {
        OrreryWebRequest* request = static_cast<OrreryWebRequest*>(userData);
        request->m_TaskMutex.Lock();
        while (!request->m_Tasks.empty())
        {
            // The task is popped before it runs because a task may push its own successors.
            // Whatever it pushes runs ahead of the tasks already waiting below.
            OrreryWebRequest::TaskFunc* task = request->m_Tasks.back();
            request->m_Tasks.pop_back();
            if (task == nullptr)
            {
                // Someone else continues this request; the in-flight reference stays.
                request->m_TaskMutex.Unlock();
                return;
            }
            task(request);
        }
        request->m_TaskMutex.Unlock();
        // Must follow the unlock: this may be the last reference, and the mutex is a member of the
        // request it would destroy.
        request->Release(); // the in-flight reference
    }

    static void Task_Prepare(OrreryWebRequest* r)
    {
        // A failure here does not unwind the stack. Task_DoRequest sees the error and returns, and
        // Task_Finalize still brings the request to a final state.
        WebError result = r->PrepareSteps();
        r->RecordError(result);
    }

    // Makes one attempt and appends one response for it. It runs again after each followed
    // redirect, and returns without a new attempt when an error is recorded or the last response
    // counts as complete.
    static void Task_DoRequest(OrreryWebRequest* r)
    {
        if (r->GetError() != kWebErrorOK)
            return;
        ResponseHelper* current = r->CurrentResponse();
        if (current != nullptr && current->GetStatus().IsComplete())
            return;
        if (r->m_Transport == nullptr)
            return;
        if (r->m_UploadHandler != nullptr)
            r->m_UploadHandler->Reset();
        // The body goes out on the first attempt, when there is no response yet, and again after a
        // 307, which in HTTP keeps method and body. After a 303, for example, current holds 303
        // and the upload handler is withheld.
        const bool sendBody = current == nullptr || current->GetStatus().GetStatusCode() == 307;
        ResponseHelper* response = ORRERY_NEW(ResponseHelper, kMemWebRequest);
        {
            // Pollers such as GetResponseCode read the list from other threads, and push_back may
            // move its storage.
            Mutex::AutoLock lock(r->m_ResponsesMutex);
            r->m_Responses.push_back(response);
        }
        TransportDoRequestArgs args;
        args.url = r->m_Url;
        args.timeoutMs = r->m_TimeoutMs;
        args.method = r->m_Method;
        args.customMethod = r->m_CustomMethod;
        args.chunked = r->m_Chunked;
        args.headers = &r->m_Headers;
        args.uploadHandler = sendBody ? r->m_UploadHandler : nullptr;
        args.downloadHandler = r->m_DownloadHandler;
        args.response = response;
        args.request = r;
        const WebError result = r->RecordError(r->m_Transport->DoRequest(args));
        if (IsWebErrorOK(result))
        {
            // A synchronous transport has its whole answer by now, so the response is judged at
            // once. An asynchronous one has only started: the null parks the job, and
            // FinishDoRequest judges the response and schedules the job again.
            if (r->m_Transport->IsSynchronous())
                r->RecordError(r->PostRequest());
            else
                r->PushTask(nullptr);
        }
        else
            response->GetStatus().SetStatusCode(r->m_Transport->GetStatus());
    }

    // Moves the request to its next URL, then wakes the parked job. The in-flight reference keeps
    // the request alive here, as the parked Job_Execute did not release it.
    static void Job_RedirectTo(OrreryWebRequest* r)
    {
        ResponseHelper* current = r->CurrentResponse();
        const core::string* location = current != nullptr ? current->GetHeaders().Get("Location") : nullptr;
        core::string target = RedirectHelper::RedirectTo(r->m_Url, location != nullptr ? *location : core::string());
        {
            // Tasks read m_Url under this mutex. The new value has to be in place before
            // ScheduleExecute, since the woken job goes on to the next attempt.
            Mutex::AutoLock lock(r->m_TaskMutex);
            r->m_Url = target;
        }
        r->ScheduleExecute();
    }

    static void Job_RedirectTo_MainThread(void* userData) { Job_RedirectTo(static_cast<OrreryWebRequest*>(userData)); }

    static void Job_RedirectTo_BackgroundThread(void* userData)
    {
        OrreryWebRequest* r = static_cast<OrreryWebRequest*>(userData);
        // This path is taken when Begin found a scripting domain, and the worker is attached to
        // that domain for the length of the job.
        ScopedThreadAttach attach(r->m_Domain);
        Job_RedirectTo(r);
    }

    // Closes the redirected attempt before the next one starts. The transport's status is still
    // that of the redirect response here, so this has to run before Task_DoRequest.
    static void Task_FinishRedirect(OrreryWebRequest* r)
    {
        if (r->m_Transport == nullptr)
            return;
        if (RedirectHelper::RevertToGet(r->m_Transport->GetStatus()))
        {
            r->m_Method = kWebRequestMethodGet;
            if (r->m_DownloadHandler == nullptr)
                WarningStringMsg("Redirect to %s expects a GET, but DownloadHandler is not set", r->m_Url.c_str());
        }
        r->RecordError(r->m_Transport->PostRequest());
    }

    // Runs on success and on failure. The transport's Finalize is for error-free requests, its
    // Cleanup for both, and the download handler then gets either its completion calls or OnAbort.
    static void Task_Finalize(OrreryWebRequest* r)
    {
        if (r->m_Transport != nullptr)
        {
            if (IsWebErrorOK(r->GetError()))
                r->m_Transport->Finalize();
            r->m_Transport->Cleanup();
        }
        if (DownloadHandler* handler = r->m_DownloadHandler)
        {
            // Polls every 10 ms with the task mutex held, so the pending data must be drained by
            // something that needs neither this worker nor that mutex.
            while (handler->HasPendingData())
                web_request_detail::SleepSeconds(0.01);
            // The error is read afresh, as one may have been recorded during the wait above.
            if (IsWebErrorOK(r->GetError()))
            {
                handler->OnFinishReceiveData();
                if (handler->OnCompleteContentRequiresMain())
                {
                    // The continuation goes below the null: the loop pops the null and parks, and
                    // the main-thread job wakes it to run the continuation. Task_Finalize itself
                    // was already popped, so it does not run twice.
                    r->PushTask(Task_FinalizeAfterDHCompleteContent);
                    r->PushTask(nullptr);
                    GetBackgroundJobQueue()->ScheduleMainThreadJobInternal(Job_DownloadHandlerOnCompleteContent, r);
                    return;
                }
                handler->OnCompleteContent();
            }
            else
                handler->OnAbort();
        }
        Task_FinalizeAfterDHCompleteContent(r);
    }

    // Runs without the task mutex, while the request is parked. ScheduleExecute then lets a worker
    // set the final state.
    static void Job_DownloadHandlerOnCompleteContent(void* userData)
    {
        OrreryWebRequest* r = static_cast<OrreryWebRequest*>(userData);
        r->m_DownloadHandler->OnCompleteContent();
        r->ScheduleExecute();
    }

    static void Task_FinalizeAfterDHCompleteContent(OrreryWebRequest* r)
    {
        // The handler's error is taken before the final state is chosen, so content that failed to
        // complete turns an otherwise good request into a failed one.
        if (r->m_DownloadHandler != nullptr)
            r->RecordError(r->m_DownloadHandler->GetError());
        r->SetFinalState();
        if (OrreryWebRequestAsyncOperation* operation = r->m_AsyncOperation)
        {
            // The request's reference to the operation passes to the job, which releases it after
            // the coroutine step. Clearing the field keeps the destructor from releasing it a
            // second time. The final state is already set, so IsDone is true when the coroutine
            // step runs.
            r->m_AsyncOperation = nullptr;
            GetBackgroundJobQueue()->ScheduleMainThreadJobInternal(Job_InvokeCoroutine, operation);
        }
    }

    static void Job_InvokeCoroutine(void* userData)
    {
        OrreryWebRequestAsyncOperation* operation = static_cast<OrreryWebRequestAsyncOperation*>(userData);
        operation->InvokeCoroutine();
        operation->Release();
    }
};

// ---- The request -----------------------------------------------------------------------------

OrreryWebRequest::OrreryWebRequest() : m_Url(kMemWebRequest), m_CustomMethod(kMemWebRequest) {}

// The caller owns the initial reference. If the manager is not initialized the request is still
// returned, but unlisted, so the manager's Cleanup will not find it.
OrreryWebRequest* OrreryWebRequest::Create()
{
    OrreryWebRequest* request = ORRERY_NEW(OrreryWebRequest, kMemWebRequest);
    // release: a request handed to another thread is seen constructed.
    request->m_State.store(kWebRequestStateModifiable, std::memory_order_release);
    GetOrreryWebRequestManager().Register(request);
    return request;
}

OrreryWebRequest::~OrreryWebRequest()
{
    // Leaves the list first, so that a walk of it under the manager's mutex cannot meet a request
    // whose handlers are already released.
    GetOrreryWebRequestManager().Unregister(this);
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    if (m_Transport != nullptr)
        ORRERY_DELETE(m_Transport, kMemWebRequest);
    for (ResponseHelper* response : m_Responses)
        ORRERY_DELETE(response, kMemWebRequest);
    if (m_AsyncOperation != nullptr)
        m_AsyncOperation->Release();
}

void OrreryWebRequest::Retain()
{
    // acq_rel: a full barrier, as every count of the web objects.
    m_RefCount.fetch_add(1, std::memory_order_acq_rel);
}

void OrreryWebRequest::Release()
{
    // acq_rel: the last owner sees every other owner's writes before destroying.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Called before destruction begins, so an overriding Abort still runs. A request that was
        // never sent tells its download handler of the abort here; a finished one returns early.
        Abort();
        orrery_delete_internal(this, kMemWebRequest);
    }
}

// Both kWebErrorOK and kWebErrorOKCached count as no error and may be replaced. If
// kWebErrorAborted is stored and kWebErrorSDKError comes later, the stored value stays and
// kWebErrorAborted is returned, so callers should branch on the result and not on their argument.
WebError OrreryWebRequest::RecordError(WebError error)
{
    // A failed exchange reloads current, so the loop tries again after a spurious failure and ends
    // once another thread's error shows up.
    int64_t current = m_Error.load(std::memory_order_acquire);
    while (current == kWebErrorOK || current == kWebErrorOKCached)
    {
        // acq_rel: the winner publishes what led to the error; a loser sees the winner's.
        if (m_Error.compare_exchange_weak(current, error, std::memory_order_acq_rel, std::memory_order_acquire))
            return error;
    }
    return WebError(current);
}

// The URL decides: file URLs that TransportVFS accepts are served without the factory, others need
// an installed one. Null means that nothing can carry the request, and PrepareSteps turns that
// into kWebErrorSDKError.
TransportProto* OrreryWebRequest::CreateTransport()
{
    if (TransportVFS::CanHandleURI(m_Url.c_str()))
        return ORRERY_NEW(TransportVFS, kMemWebRequest);
    if (WebRequestTransportFactory* factory = GetWebRequestTransportFactory())
        return factory(m_Url);
    return nullptr;
}

// Completes the headers, prepares the download handler and obtains the transport, in that order.
// The error is read again between steps because other threads can record one meanwhile.
WebError OrreryWebRequest::PrepareSteps()
{
    if (!IsWebErrorOK(GetError()))
        return GetError();
    if (m_UploadHandler != nullptr)
    {
        m_UploadHandler->Reset();
        // A Content-Type set by the caller wins, then the handler's own type, then
        // application/octet-stream.
        if (m_Headers.Get("Content-Type") == nullptr)
        {
            const core::string& type = m_UploadHandler->GetContentType();
            m_Headers.SetUnvalidated("Content-Type", type.empty() ? core::string("application/octet-stream") : type,
                                     true);
        }
    }
    m_Headers.SetUnvalidated("X-Orrery-Version", GetOrreryBuildFullVersion(), true);
    if (!IsWebErrorOK(GetError()))
        return GetError();
    if (m_DownloadHandler != nullptr)
    {
        const WebError r = m_DownloadHandler->Prepare();
        if (!IsWebErrorOK(GetError()))
            return GetError();
        if (r != kWebErrorOK)
            return RecordError(r);
    }
    if (m_Transport == nullptr)
    {
        m_Transport = CreateTransport();
        if (m_Transport == nullptr)
            return RecordError(kWebErrorSDKError); // no network transport in this player
    }
    // An error recorded while the transport was being made is passed on as an abort, so that its
    // Prepare can refuse: TransportVFS then answers kWebErrorAborted.
    if (!IsWebErrorOK(GetError()))
        m_Transport->Abort();
    return m_Transport->Prepare();
}

// Starts a request once: it has to be modifiable, so a second call gets kWebErrorAlreadySent. When
// there is no job queue the request stays modifiable and nothing has been pushed.
WebError OrreryWebRequest::Begin()
{
    if (GetState() != kWebRequestStateModifiable)
        return kWebErrorAlreadySent;
    const WebError error = GetError();
    if (!IsWebErrorOK(error))
    {
        // No job will run for this request, so nothing later would complete the operation.
        // Dropping it here also ends the mutual references between request and operation.
        if (m_AsyncOperation != nullptr)
        {
            m_AsyncOperation->Release();
            m_AsyncOperation = nullptr;
        }
        // release: the final state publishes the request's result.
        m_State.store(error == kWebErrorGenericHttpError ? kWebRequestStateHttpError : kWebRequestStateNetworkError,
                      std::memory_order_release);
        return error;
    }
    BackgroundJobQueue* queue = GetBackgroundJobQueue();
    if (queue == nullptr)
        return kWebErrorSDKError;
    m_Domain = scripting_domain_get();
    // Pushed in reverse, as tasks are taken from the back: Prepare runs first, then DoRequest,
    // then Finalize. No lock is needed, since no job knows the request yet.
    PushTask(OrreryWebRequestTasks::Task_Finalize);
    PushTask(OrreryWebRequestTasks::Task_DoRequest);
    PushTask(OrreryWebRequestTasks::Task_Prepare);
    // release: the worker that picks the job up sees the request set up.
    m_State.store(kWebRequestStateInFlight, std::memory_order_release);
    // Must precede ScheduleExecute: a fast worker could otherwise drain the stack and drop a
    // reference that was not yet taken. The in-flight state is set earlier for the same reason, or
    // it could overwrite a final one.
    Retain(); // the in-flight reference
    ScheduleExecute();
    return kWebErrorOK;
}

void OrreryWebRequest::ScheduleExecute()
{
    // FinishDoRequest calls this with the mutex already held, so the mutex has to admit a second
    // lock by the same thread.
    Mutex::AutoLock lock(m_TaskMutex);
    m_Fence = GetBackgroundJobQueue()->ScheduleJobInternal(OrreryWebRequestTasks::Job_Execute, this, JobFence());
}

// What it does depends on the state. A modifiable request records the error and Begin later
// refuses it, one in flight is stopped through its transport, and a finished one is left as it is.
void OrreryWebRequest::Abort()
{
    const WebError before = GetError();
    const WebRequestState state = GetState();
    if (state == kWebRequestStateInFlight)
    {
        // The transport is cancelled outside the task mutex: cancelling waits for
        // a report in progress, which may itself be waiting for that mutex.
        TransportProto* transport;
        {
            Mutex::AutoLock lock(m_TaskMutex);
            transport = m_Transport;
            // With no transport yet there is nothing to cancel, so the error itself makes the
            // remaining tasks skip their work. With one, the error comes back as the transport's
            // own result.
            if (transport == nullptr)
                RecordError(kWebErrorAborted);
        }
        if (transport != nullptr)
            transport->Abort();
    }
    else if (state == kWebRequestStateModifiable)
        RecordError(kWebErrorAborted);
    else
        return;
    if (before != kWebErrorAborted && m_DownloadHandler != nullptr)
        m_DownloadHandler->OnAbort();
}

// Expects the request to be parked by Task_DoRequest. The job is scheduled after failure too,
// because Task_Finalize is still on the stack and has to run.
void OrreryWebRequest::FinishDoRequest(WebError error)
{
    Mutex::AutoLock lock(m_TaskMutex);
    const WebError result = RecordError(error);
    if (IsWebErrorOK(result))
        RecordError(PostRequest());
    else if (ResponseHelper* current = CurrentResponse())
        current->GetStatus().SetStatusCode(m_Transport->GetStatus());
    ScheduleExecute();
}

// Judges the finished attempt: either it sets up another one for a redirect or it lets the
// transport finish. Errors are only returned; the callers record them.
WebError OrreryWebRequest::PostRequest()
{
    const int64_t status = m_Transport->GetStatus();
    ResponseHelper* current = CurrentResponse();
    if (current == nullptr)
        return m_Transport->PostRequest();
    current->GetStatus().SetStatusCode(status);
    if (current->IsRedirect())
    {
        const WebError r = m_Redirect.OnRedirect(status);
        if (r != kWebErrorOK)
            return r;
        if (current->GetHeaders().Get("Location") == nullptr)
            return kWebErrorInvalidRedirect;
        // With Finalize waiting, the stack becomes Finalize, DoRequest, FinishRedirect, null. The
        // null parks the job until Job_RedirectTo has stored the new URL, then FinishRedirect and
        // DoRequest run in turn. After an asynchronous attempt FinishDoRequest also schedules a
        // job, and the null uses up that extra run.
        PushTask(OrreryWebRequestTasks::Task_DoRequest);
        PushTask(OrreryWebRequestTasks::Task_FinishRedirect);
        PushTask(nullptr);
        StartRedirect();
        return kWebErrorOK;
    }
    return m_Transport->PostRequest();
}

// Without a scripting domain the redirect is worked out on the main thread, so it waits until
// main-thread jobs are executed.
void OrreryWebRequest::StartRedirect()
{
    if (m_Domain == nullptr)
        GetBackgroundJobQueue()->ScheduleMainThreadJobInternal(OrreryWebRequestTasks::Job_RedirectTo_MainThread, this);
    else
        GetBackgroundJobQueue()->ScheduleJobInternal(OrreryWebRequestTasks::Job_RedirectTo_BackgroundThread, this,
                                                     JobFence());
}

// The three states chosen here are the ones IsDone accepts, so handler data and errors must be
// complete before this call.
void OrreryWebRequest::SetFinalState()
{
    const WebError error = GetError();
    const WebRequestState state = IsWebErrorOK(error)                  ? kWebRequestStateDone
                                  : error == kWebErrorGenericHttpError ? kWebRequestStateHttpError
                                                                       : kWebRequestStateNetworkError;
    // release: publishes the handlers' final data to whoever polls the state.
    m_State.store(state, std::memory_order_release);
}

WebError OrreryWebRequest::SetUrl(const core::string& url)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_Url = url;
    return kWebErrorOK;
}

WebError OrreryWebRequest::SetMethod(int32_t method)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    // Cleared so that a name left by an earlier SetCustomMethod does not go out with a standard
    // method.
    m_CustomMethod.clear();
    m_Method = method;
    return kWebErrorOK;
}

WebError OrreryWebRequest::SetCustomMethod(const core::string& method)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_CustomMethod = method;
    m_Method = kWebRequestMethodCustom;
    return kWebErrorOK;
}

WebError OrreryWebRequest::SetChunked(bool chunked)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_Chunked = chunked;
    return kWebErrorOK;
}

WebError OrreryWebRequest::SetRequestHeader(const core::string& name, const core::string& value, bool replace)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    return m_Headers.Set(name, value, replace);
}

WebError OrreryWebRequest::SetRedirectLimit(int32_t limit)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    return m_Redirect.SetRedirectLimit(limit);
}

WebError OrreryWebRequest::SetUploadHandler(UploadHandler* handler)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    // Setting the same handler again must stop here: the release below could drop its last
    // reference before the new one is taken. Null detaches the current handler.
    if (handler == m_UploadHandler)
        return kWebErrorOK;
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    m_UploadHandler = handler;
    if (handler != nullptr)
        handler->Retain();
    return kWebErrorOK;
}

WebError OrreryWebRequest::SetDownloadHandler(DownloadHandler* handler)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    if (handler == m_DownloadHandler)
        return kWebErrorOK;
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    m_DownloadHandler = handler;
    if (handler != nullptr)
        handler->Retain();
    return kWebErrorOK;
}

// Retains before it releases, so passing the operation already attached cannot destroy it in
// between. Unlike the setters above, it does not check the state.
void OrreryWebRequest::SetAsyncOperation(OrreryWebRequestAsyncOperation* operation)
{
    if (operation != nullptr)
        operation->Retain();
    if (m_AsyncOperation != nullptr)
        m_AsyncOperation->Release();
    m_AsyncOperation = operation;
}

float OrreryWebRequest::GetDownloadProgress()
{
    // A finished request reports 1 even if it failed or has no handler; before that, a missing
    // handler reports 0.
    if (IsDone())
        return 1.0f;
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetProgress() : 0.0f;
}

uint64_t OrreryWebRequest::GetDownloadedBytes()
{
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetReceivedBytes() : 0;
}

float OrreryWebRequest::GetUploadProgress()
{
    if (IsDone())
        return 1.0f;
    return m_UploadHandler != nullptr ? m_UploadHandler->GetProgress() : 0.0f;
}

uint64_t OrreryWebRequest::GetUploadedBytes()
{
    return m_UploadHandler != nullptr ? m_UploadHandler->GetBytesSent() : 0;
}

int64_t OrreryWebRequest::GetResponseCode()
{
    Mutex::AutoLock lock(m_ResponsesMutex);
    return m_Responses.empty() ? 0 : m_Responses.back()->GetStatus().GetStatusCode();
}

size_t OrreryWebRequest::GetResponseCount()
{
    Mutex::AutoLock lock(m_ResponsesMutex);
    return m_Responses.size();
}

// Adds to what out already holds, without clearing it. An index past the last response returns
// false and leaves out untouched.
bool OrreryWebRequest::CopyResponseHeaders(size_t index, HeaderHelper& out)
{
    Mutex::AutoLock lock(m_ResponsesMutex);
    if (index >= m_Responses.size())
        return false;
    for (const HeaderHelper::Pair& pair : m_Responses[index]->GetHeaders())
        out.SetUnvalidated(pair.first, pair.second, true);
    return true;
}

// ---- The async operation -----------------------------------------------------------------------

OrreryWebRequestAsyncOperation::OrreryWebRequestAsyncOperation(OrreryWebRequest* request)
    : AsyncOperation(kMemWebRequest), m_Request(request)
{
    // Once SetAsyncOperation is called, request and operation hold each other. InvokeCoroutine
    // breaks that cycle, or Begin does when it refuses the request because of an earlier error.
    request->Retain();
}

OrreryWebRequestAsyncOperation::~OrreryWebRequestAsyncOperation()
{
    // acq_rel: take the request exactly once, against InvokeCoroutine.
    if (OrreryWebRequest* request = m_Request.exchange(nullptr, std::memory_order_acq_rel))
        request->Release();
}

bool OrreryWebRequestAsyncOperation::IsDone()
{
    OrreryWebRequest* request = GetRequest();
    // A null request means that the operation has completed and let go of it, which counts as
    // done.
    return request == nullptr || request->IsDone();
}

float OrreryWebRequestAsyncOperation::GetProgress()
{
    if (IsDone())
        return 1.0f;
    OrreryWebRequest* request = GetRequest();
    // Averages over the handlers present, a missing one adding 0 to the sum. With both, upload at
    // 1.0 and download at 0.5 give 0.75; with a download alone at 0.4 the result is 0.4.
    const int n = (request->GetDownloadHandler() != nullptr ? 1 : 0) + (request->GetUploadHandler() != nullptr ? 1 : 0);
    if (n == 0)
        return 0.0f;
    return std::clamp((request->GetUploadProgress() + request->GetDownloadProgress()) / float(n), 0.0f, 1.0f);
}

void OrreryWebRequestAsyncOperation::InvokeCoroutine()
{
    // The base step runs first, while GetRequest still answers the request. Its reference is
    // dropped afterwards, which may destroy the request.
    AsyncOperation::InvokeCoroutine();
    // acq_rel: take the request exactly once, against the destructor.
    if (OrreryWebRequest* request = m_Request.exchange(nullptr, std::memory_order_acq_rel))
        request->Release();
}

// ---- The manager ---------------------------------------------------------------------------------

namespace web_request_detail
{
RuntimeStatic<OrreryWebRequestManager> s_Manager(kMemWebRequest, "WebRequest", "OrreryWebRequestManager",
                                                 kInitializeOnFirstUse);
} // namespace web_request_detail

OrreryWebRequestManager& GetOrreryWebRequestManager()
{
    web_request_detail::s_Manager.EnsureInitialized();
    return *web_request_detail::s_Manager;
}

// Each listed request holds one backend reference, given back by Unregister. An unlisted one takes
// none.
void OrreryWebRequestManager::Register(OrreryWebRequest* request)
{
    if (!m_Initialized)
    {
        ErrorString("Cannot create web request without initializing the system");
        return;
    }
    BackendRetain();
    Mutex::AutoLock lock(m_RequestsMutex);
    m_Requests.push_back(request);
}

void OrreryWebRequestManager::Unregister(OrreryWebRequest* request)
{
    Mutex::AutoLock lock(m_RequestsMutex);
    // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
    OrreryWebRequest** found = std::find(m_Requests.begin(), m_Requests.end(), request);
    if (found == m_Requests.end())
        return; // never listed (made before initialisation): nothing of another request goes
    *found = m_Requests.back();
    m_Requests.pop_back();
    BackendRelease();
}

// Takes one backend reference for the manager itself, apart from those of the requests. A repeated
// call does nothing, so a single Cleanup balances it.
void OrreryWebRequestManager::Initialize()
{
    if (m_Initialized)
        return;
    BackendRetain();
    m_Initialized = true;
}

// Handles the requests in flight; others stay listed and give back their backend references when
// destroyed. It runs main-thread jobs itself, so it belongs on the main thread.
void OrreryWebRequestManager::Cleanup()
{
    if (!m_Initialized)
        return;
    dynamic_array<OrreryWebRequest*> inFlight(kMemWebRequest);
    {
        Mutex::AutoLock lock(m_RequestsMutex);
        for (OrreryWebRequest* request : m_Requests)
            if (request->GetState() == kWebRequestStateInFlight)
            {
                request->Retain(); // kept alive while we wait for it
                inFlight.push_back(request);
            }
    }
    // Done after the list's mutex is released, as Abort can wait for the request's task mutex and
    // should not keep Register and Unregister waiting too.
    for (OrreryWebRequest* request : inFlight)
        request->Abort();
    // Their jobs end the requests; redirects and completions that wait for the
    // main thread run here, so the wait cannot hang on them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCleanupWaitMs);
    // The deadline is shared: all requests together get 5000 ms, so a slow one leaves less for
    // those after it. One that overruns is reported, and only the reference taken above is
    // dropped.
    for (OrreryWebRequest* request : inFlight)
    {
        while (request->GetState() == kWebRequestStateInFlight && std::chrono::steady_clock::now() < deadline)
        {
            if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
                queue->ExecuteMainThreadJobs();
            web_request_detail::SleepSeconds(0.001);
        }
        if (request->GetState() == kWebRequestStateInFlight)
            ErrorStringMsg("Web request to %s did not end after it was aborted", request->GetUrl().c_str());
        request->Release();
    }
    BackendRelease();
    m_Initialized = false;
}

size_t OrreryWebRequestManager::GetRequestCount()
{
    Mutex::AutoLock lock(m_RequestsMutex);
    return m_Requests.size();
}

// Stores the bare pointer, so the handler must stay alive until its InvokeScript has returned
// true.
void OrreryWebRequestManager::AddScriptHandler(IWebRequestScriptHandler* handler)
{
    Mutex::AutoLock lock(m_ScriptHandlersMutex);
    m_ScriptHandlers.push_back(handler);
}

// Gives each handler one turn per call and drops those that report they are finished. The mutex is
// held during the turns, so AddScriptHandler on another thread waits for the round to end.
void OrreryWebRequestManager::InvokeScriptHandlers()
{
    Mutex::AutoLock lock(m_ScriptHandlersMutex);
    for (size_t i = 0; i < m_ScriptHandlers.size();)
    {
        if (m_ScriptHandlers[i]->InvokeScript())
        {
            // The last handler moves into the freed slot and i stays put, so the moved one still
            // gets its turn in this round.
            m_ScriptHandlers[i] = m_ScriptHandlers.back();
            m_ScriptHandlers.pop_back();
        }
        else
            ++i;
    }
}

// ---- The module ------------------------------------------------------------------------------------

namespace web_request_detail
{
void OrreryWebRequestUpdate()
{
    GetOrreryWebRequestManager().InvokeScriptHandlers();
}

// The update hook is installed last, when the manager it uses is initialized.
void InitializeModule_OrreryWebRequest()
{
    // Internal calls resolve on first use, so registering them here still
    // precedes every script's call.
    RegisterWebRequestBindings();
    GetOrreryWebRequestManager().Initialize();
    gPlayerLoopCallbacks.EarlyUpdate.OrreryWebRequestUpdate = OrreryWebRequestUpdate;
}

void CleanupModule_OrreryWebRequest()
{
    // Ends the requests before the update hook is removed; the wait inside may last up to
    // kCleanupWaitMs.
    GetOrreryWebRequestManager().Cleanup();
    gPlayerLoopCallbacks.EarlyUpdate.OrreryWebRequestUpdate = nullptr;
}

void RegisterInternalCalls_OrreryWebRequest()
{
    // InitializeModule_OrreryWebRequest makes the same call, so the registration has to bear being
    // repeated when both callbacks run.
    RegisterWebRequestBindings();
}
} // namespace web_request_detail

// Only registers the three callbacks. The manager is initialized when the module manager runs the
// initialize callback.
void RegisterModule_OrreryWebRequest()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.GetRegisterInternalCallsCallbacks().Register(web_request_detail::RegisterInternalCalls_OrreryWebRequest);
    manager.GetModuleInitializeCallbacks().Register(web_request_detail::InitializeModule_OrreryWebRequest);
    manager.GetModuleCleanupCallbacks().Register(web_request_detail::CleanupModule_OrreryWebRequest);
}
ORRERY_REGISTER_STATIC_MODULE(OrreryWebRequest)
