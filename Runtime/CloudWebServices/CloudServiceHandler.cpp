/*
 * Ties together the parts of one cloud service: an event manager and a dispatcher that share a job
 * scheduler, a folder on disk, and a queue of file downloads. Initialize builds them in order of
 * dependence and CloseService takes them down again. PlayerLoopHandler moves the downloads, the
 * event manager and the dispatcher forward on the player loop. Only the front download runs at a
 * time, and the next one starts when it is done.
 */
#include "Runtime/CloudWebServices/CloudServiceHandler.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/CloudWebServices/CloudWebServicesManager.h"
#include "Runtime/File/ApplicationSpecificPaths.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstring>

namespace OrreryEngine
{
namespace CloudWebService
{
// Indexed by the service type; entry 0 also serves types outside the range.
const char* const CloudServiceHandler::kCloudServiceTypeName[3] = {"UnknownType", "Analytics", "Editor"};

namespace cloud_service_handler_detail
{
core::string Join(const core::string& folder, const core::string& name)
{
    return Format("%s%c%s", folder.c_str(), '/', name.c_str());
}

// A request that cannot even start is reported like one that failed, so its
// waiter is never left waiting for a completion that never comes.
void Perform(RestClient& client, RestDownloader& downloader, bool post)
{
    // Cleared before the request and not after it, because the request may complete inside the
    // call and that completion would be lost.
    downloader.ClearDone();
    const bool failed = post ? client.PerformPost() : client.PerformGet();
    // Both calls return true on failure. The abort is skipped if the failure has already completed
    // the downloader, so completion is not signalled twice.
    if (failed && !downloader.IsDone())
        downloader.OnAbort();
}
} // namespace cloud_service_handler_detail

using namespace cloud_service_handler_detail;

// ---- WebFileDownloader ------------------------------------------------------------------------------

bool WebFileDownloader::Initialize(const core::string& folder, const core::string& name, const core::string& url)
{
    m_Client.SetUrl(url);
    m_Client.SetDownloader(this);
    m_FileName = name;
    return RestFileDownloader::Initialize(Join(folder, name));
}

bool WebFileDownloader::Initialize(const core::string& path)
{
    // This form leaves the client without a URL or a downloader, and the name it keeps is the
    // whole path.
    m_FileName = path;
    return RestFileDownloader::Initialize(path);
}

void WebFileDownloader::Start()
{
    // The body decides the method: any content makes the request a POST, and an empty body makes
    // it a GET.
    const bool post = !m_Body.empty();
    if (post)
        m_Client.SetData(m_Body.c_str(), m_Body.size());
    Perform(m_Client, *this, post);
}

void WebFileDownloader::ExtractResponseEtagValue()
{
    // Assumed modified until proven otherwise: a response without a tag, or a request that sent
    // none, counts as new content. Only a sent tag that equals the returned one, character for
    // character, clears the flag.
    m_Modified = true;
    const core::string* tag = m_Client.GetResponseHeader("ETag");
    if (tag == nullptr)
        return;
    m_EntityTag = *tag;
    if (const core::string* sent = m_Client.GetRequestHeader("If-None-Match"))
        m_Modified = *sent != *tag;
}

// ---- CloudServiceHandler ----------------------------------------------------------------------------

CloudServiceHandler::CloudServiceHandler(CloudWebServicesManager* manager, ServiceType type)
    : m_Manager(manager), m_ServiceType(type)
{
    m_ServiceTypeName = kCloudServiceTypeName[type >= kUnknownType && type <= kEditor ? type : kUnknownType];
}

CloudServiceHandler::~CloudServiceHandler()
{
    // The service is closed while the manager still knows the handler, since closing also takes it
    // out of the player loop. If it was closed before, this does nothing.
    CloseService();
    if (m_Manager != nullptr)
        m_Manager->RemoveCloudServiceHandler(this);
}

void CloudServiceHandler::Release()
{
    // acq_rel: the last releaser sees every other holder's writes before it frees.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        CloudServiceHandler* self = this;
        ORRERY_DELETE(self, kMemCloudService);
    }
}

bool CloudServiceHandler::Initialize(const core::string& serviceId, uint32_t initModeFlags)
{
    if (m_Initialized)
        return false;
    m_ServiceId = serviceId;
    InitServiceFolder(initModeFlags);
    // The scheduler and the scratch buffer come first because the event manager and the dispatcher
    // are handed pointers to them. The dispatcher becomes the listener only after it has been
    // initialised.
    m_Scheduler.Initialize();
    m_ScratchBuffer = static_cast<char*>(ORRERY_MALLOC(kMemCloudService, kScratchBufferSize));
    m_EventManager.Initialize(m_ArchiveFolder, &m_Scheduler);
    m_Dispatcher.Initialize(m_ArchiveFolder, m_ScratchBuffer, kScratchBufferSize, &m_Scheduler);
    m_EventManager.SetListener(&m_Dispatcher);
    if (m_Manager != nullptr)
        m_Manager->AddToPlayerLoop(this);
    m_Initialized = true;
    return true;
}

void CloudServiceHandler::InitServiceFolder(uint32_t flags)
{
    // Without a persistent data path the temporary cache path is used, so the folder still gets a
    // base.
    core::string base = GetPersistentDataPathApplicationSpecific();
    if (base.empty())
        base = GetTemporaryCachePathApplicationSpecific();
    // For service id "abc" of the analytics type this gives "<base>/Orrery/abc/Analytics".
    m_ServiceFolder =
        Format("%s%c%s%c%s%c%s", base.c_str(), '/', "Orrery", '/', m_ServiceId.c_str(), '/', m_ServiceTypeName.c_str());
    // The archive folder lies inside this one, so deleting the service folder removes the archived
    // events as well.
    if (flags & kDeleteServiceFolder)
        DeleteFileOrDirectoryIfExists(m_ServiceFolder, true);
    m_ArchiveFolder = Join(m_ServiceFolder, core::string("ArchivedEvents"));
    if (flags & kDeleteArchiveFolder)
        DeleteFileOrDirectoryIfExists(m_ArchiveFolder, true);
    // Runs after both deletions, so the archive folder and its parents are created again whichever
    // flags were set.
    if (!IsDirectoryCreated(m_ArchiveFolder))
        CreateDirectoryRecursive(m_ArchiveFolder);
}

bool CloudServiceHandler::CloseService()
{
    if (!m_Initialized)
        return false;
    // Cleared before anything is torn down: restore jobs that still run while the scheduler drains
    // see it and skip the file and the listener.
    m_Initialized = false;
    if (m_Manager != nullptr)
        m_Manager->RemoveFromPlayerLoop(this);
    m_EventManager.Close();
    m_Dispatcher.Close();
    m_Scheduler.Close(); // the queued jobs run first, against the closed parts
    // A post still in flight is aborted and detached, so its late completion
    // never reaches the dispatcher once the handler is gone.
    m_RestClient.Abort();
    // Freed only after the dispatcher is closed and the worker has run its last job, since the
    // dispatcher was given this buffer.
    ORRERY_FREE(kMemCloudService, m_ScratchBuffer);
    m_ScratchBuffer = nullptr;
    // Downloads still in the queue are aborted and deleted without a call to the listener.
    for (WebFileDownloader* download : m_Downloads)
    {
        download->GetClient().Abort();
        ORRERY_DELETE(download, kMemCloudService);
    }
    m_Downloads.clear();
    return true;
}

bool CloudServiceHandler::StartEventHandler(const core::string& sessionHeader, int32_t containerLimit,
                                            int32_t archiveTimeout)
{
    return m_EventManager.Start(sessionHeader, containerLimit, archiveTimeout);
}

bool CloudServiceHandler::PauseEventHandler(bool flush)
{
    return m_EventManager.Pause(flush);
}

bool CloudServiceHandler::StopEventHandler()
{
    return m_EventManager.Stop();
}

bool CloudServiceHandler::QueueEvent(CloudEventInfo& info)
{
    return m_EventManager.QueueEvent(info);
}

bool CloudServiceHandler::StartEventDispatcher(const CloudServiceConfig& config, const WebRequestRestHeaderMap& headers)
{
    // The dispatcher is started with the handler's own copy and not with the caller's object.
    m_DispatcherConfig = config;
    for (const HeaderHelper::Pair& pair : headers)
        m_RestClient.SetRequestHeader(pair.first, pair.second);
    return m_Dispatcher.Start(m_DispatcherConfig);
}

bool CloudServiceHandler::StopEventDispatcher()
{
    return m_Dispatcher.Stop();
}

void CloudServiceHandler::ResetNetworkRetryIndex()
{
    m_Dispatcher.ResetNetworkRetryIndex();
}

bool CloudServiceHandler::FlushEvents()
{
    if (!m_Initialized)
        return false;
    m_Dispatcher.StartJobSetupSessionContainerToDispatch();
    // The result speaks for the event manager only; the dispatch job scheduled above reports
    // nothing here.
    return m_EventManager.FlushEvents();
}

bool CloudServiceHandler::PlayerLoopHandler()
{
    // True means that nothing was driven: the service is not initialised or is of the editor type.
    if (!m_Initialized || m_ServiceType == kEditor)
        return true;
    HandleSaveFileWebRequestPlayerLoop();
    m_EventManager.PlayerLoopHandler();
    m_Dispatcher.PlayerLoopHandler();
    return false;
}

void CloudServiceHandler::HandleSaveFileWebRequestPlayerLoop()
{
    if (m_Downloads.empty())
        return;
    // Only the front entry has been started; those behind it wait and need no polling.
    WebFileDownloader* first = m_Downloads[0];
    if (first->GetClient().NeedsPolling())
        first->GetClient().PlayerLoopHandler();
    // Checked after polling, so a download that completes during this very call is handled at
    // once.
    if (!first->IsDone())
        return;
    // The tag comes from the response headers, so it is read before the client is cleaned up.
    first->ExtractResponseEtagValue();
    if (m_Listener != nullptr)
        m_Listener->OnSaveFileFromServerDone(first->GetFileName(), first->GetEntityTag(), first->IsModified(),
                                             first->GetClient().GetResponseStatus());
    // Erased only after the callback. If the listener queues another file, the list is not yet
    // empty, so SaveFileFromServer leaves it waiting and the start below picks it up.
    m_Downloads.erase(m_Downloads.begin());
    first->GetClient().Cleanup();
    ORRERY_DELETE(first, kMemCloudService);
    if (!m_Downloads.empty())
        m_Downloads[0]->Start();
}

// ---- Files ------------------------------------------------------------------------------------------

bool CloudServiceHandler::SaveFile(const core::string& name, const void* data, size_t size)
{
    if (!m_Initialized)
        return false;
    RestFileDownloader file;
    if (!file.Initialize(Join(m_ServiceFolder, name)))
        return false;
    // The file is closed (and its close checked) when the downloader completes.
    const uint32_t length = uint32_t(size);
    // Empty data skips the write and counts as written; otherwise the downloader must accept the
    // full length.
    const bool written = size == 0 || file.OnReceiveData(data, length) == length;
    file.OnCompleteContent();
    return written && !file.OpenFailed();
}

bool CloudServiceHandler::SaveFile(const core::string& name, const core::string& text)
{
    return SaveFile(name, text.c_str(), text.size());
}

bool CloudServiceHandler::RestoreDataFile(const core::string& name, core::string& out)
{
    if (!m_Initialized)
        return false;
    FileAccessor file;
    if (!file.Open(Join(m_ServiceFolder, name).c_str(), kFilePermissionRead))
        return false;
    const uint64_t size = file.Size();
    // Empty files and those above 1 GiB (1073741824 bytes) are refused before the output is
    // touched.
    if (size == 0 || size > (uint64_t(1) << 30))
        return false;
    out.resize(size_t(size));
    uint64_t read = 0;
    // A short read fails too, but by then the output has been resized, so its content counts only
    // when this returns true.
    return file.Read(size, &out[0], &read) && read == size;
}

void CloudServiceHandler::RestoreFileJob(void* data)
{
    // Runs on the scheduler's worker thread, and so does the listener's callback. After a close
    // the listener hears nothing, but the request's reference is still dropped.
    FileRestore* request = static_cast<FileRestore*>(data);
    CloudServiceHandler& handler = *request->handler;
    if (handler.m_Initialized)
    {
        core::string content(kMemCloudService);
        const bool restored = handler.RestoreDataFile(request->fileName, content);
        if (handler.m_Listener != nullptr)
            handler.m_Listener->OnRestoreFileAsyncDone(request->fileName, content, restored);
    }
    // acq_rel: the last holder frees the request after every other use.
    if (request->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ORRERY_DELETE(request, kMemCloudService);
}

bool CloudServiceHandler::RestoreDataFileAsync(const core::string& name)
{
    if (!m_Initialized)
        return false;
    FileRestore* request = ORRERY_NEW(FileRestore, kMemCloudService);
    request->fileName = name;
    request->handler = this;
    m_Scheduler.ScheduleJob(&RestoreFileJob, request);
    return true;
}

bool CloudServiceHandler::SaveFileFromServer(const core::string& name, const core::string& url,
                                             const WebRequestRestHeaderMap* headers, const core::string& body)
{
    if (!m_Initialized)
        return false;
    WebFileDownloader* download = ORRERY_NEW(WebFileDownloader, kMemCloudService);
    if (!download->Initialize(m_ServiceFolder, name, url))
    {
        ORRERY_DELETE(download, kMemCloudService);
        return false;
    }
    // Headers and body are set before the download joins the queue, because it may start right
    // below.
    if (headers != nullptr)
        for (const HeaderHelper::Pair& pair : *headers)
            download->GetClient().SetRequestHeader(pair.first, pair.second);
    download->SetBody(body);
    m_Downloads.push_back(download);
    // A longer queue means another download is in progress, and its completion starts the next. A
    // start that fails at once is marked done and is reported and removed by a later player loop
    // pass.
    if (m_Downloads.size() == 1)
        download->Start();
    return true;
}
} // namespace CloudWebService
} // namespace OrreryEngine
