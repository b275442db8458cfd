#pragma once
// Everything one cloud service needs on the device: its folder under the
// persistent data path ("<data>/Orrery/<service id>/<type name>"), its worker
// thread, the session event manager, the data dispatcher with its REST client,
// file downloads from the server and plain saving and reading of files in the
// folder. Handlers are made by the services manager (GetCloudService) and
// counted: the manager's map holds one reference, each user retains its own.
//
//   CloudServiceHandler* analytics = GetCloudWebServicesManager().GetCloudService(CloudServiceHandler::kAnalytics);
//   analytics->Retain();
//   analytics->Initialize(projectId, 0);
//   analytics->StartEventHandler(header, 300, 300);
//   analytics->StartEventDispatcher(config, headers);
//   analytics->QueueEvent(*info);
//   ...
//   analytics->CloseService();
//   analytics->Release();
//
// The main thread calls every operation and runs PlayerLoopHandler each frame
// (file downloads, the archive timer, the retry timer); event, archive,
// dispatch and file-read jobs run on the service's worker thread.
#include "Runtime/CloudWebServices/CloudJobScheduler.h"
#include "Runtime/CloudWebServices/CloudServiceConfig.h"
#include "Runtime/CloudWebServices/DataDispatcher.h"
#include "Runtime/CloudWebServices/SessionEventManager.h"
#include "Runtime/CloudWebServices/WebRequest/WebRequestRestClient.h"

#include <atomic>
#include <cstdint>

class CloudWebServicesManager;

namespace OrreryEngine
{
namespace CloudWebService
{
class ICloudServiceHandlerListener
{
public:
    virtual void OnSaveFileFromServerDone(const core::string& fileName, const core::string& entityTag, bool modified,
                                          int status) = 0;
    virtual void OnRestoreFileAsyncDone(const core::string& fileName, const core::string& content, bool success) = 0;
    virtual ~ICloudServiceHandlerListener() = default;
};

// A file downloader that brings its own request: GET, or POST of a body, with
// the answer's entity tag compared against the request's "If-None-Match".
class WebFileDownloader : public RestFileDownloader
{
public:
    bool Initialize(const core::string& folder, const core::string& name, const core::string& url);
    bool Initialize(const core::string& path) override;
    void Start();
    void ExtractResponseEtagValue();

    WebRequestRestClient& GetClient() { return m_Client; }
    const core::string& GetEntityTag() const { return m_EntityTag; }
    bool IsModified() const { return m_Modified; }
    const core::string& GetFileName() const { return m_FileName; }
    void SetBody(const core::string& body) { m_Body = body; }

private:
    WebRequestRestClient m_Client;
    core::string m_EntityTag{kMemCloudService};
    bool m_Modified = false;
    core::string m_FileName{kMemCloudService};
    core::string m_Body{kMemCloudService};
};

class CloudServiceHandler
{
public:
    enum ServiceType
    {
        kUnknownType = 0,
        kAnalytics = 1,
        kEditor = 2
    };
    enum InitModeFlags
    {
        kDeleteArchiveFolder = 1,
        kDeleteServiceFolder = 2
    };
    enum
    {
        kScratchBufferSize = 2048
    };
    static const char* const kCloudServiceTypeName[3];

    CloudServiceHandler(CloudWebServicesManager* manager, ServiceType type);
    ~CloudServiceHandler();
    CloudServiceHandler(const CloudServiceHandler&) = delete;
    CloudServiceHandler& operator=(const CloudServiceHandler&) = delete;

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // The last release closes the service and frees the handler.
    void Release();
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }

    void SetICloudServiceHandlerListener(ICloudServiceHandlerListener* listener) { m_Listener = listener; }
    bool Initialize(const core::string& serviceId, uint32_t initModeFlags);
    bool CloseService();
    bool IsInitialized() const { return m_Initialized; }

    bool StartEventHandler(const core::string& sessionHeader, int32_t containerLimit, int32_t archiveTimeout);
    bool PauseEventHandler(bool flush);
    bool StopEventHandler();
    bool QueueEvent(CloudEventInfo& info);
    bool StartEventDispatcher(const CloudServiceConfig& config, const WebRequestRestHeaderMap& headers);
    bool StopEventDispatcher();
    void ResetNetworkRetryIndex();
    bool FlushEvents();

    // True asks the manager to drop the handler from its per-frame list.
    bool PlayerLoopHandler();

    bool SaveFile(const core::string& name, const void* data, size_t size);
    bool SaveFile(const core::string& name, const core::string& text);
    bool RestoreDataFile(const core::string& name, core::string& out);
    bool RestoreDataFileAsync(const core::string& name);
    bool SaveFileFromServer(const core::string& name, const core::string& url, const WebRequestRestHeaderMap* headers,
                            const core::string& body);

    // The manager is being destroyed: a handler still held elsewhere no longer reaches it.
    void ForgetManager() { m_Manager = nullptr; }
    ServiceType GetServiceType() const { return m_ServiceType; }
    const core::string& GetServiceFolder() const { return m_ServiceFolder; }
    const core::string& GetArchiveFolder() const { return m_ArchiveFolder; }
    SessionEventManager& GetEventManager() { return m_EventManager; }
    DataDispatcher& GetDispatcher() { return m_Dispatcher; }
    WebRequestRestClient& GetRestClient() { return m_RestClient; }
    size_t GetPendingDownloads() const { return m_Downloads.size(); }

private:
    struct FileRestore
    {
        core::string fileName;
        CloudServiceHandler* handler;
        std::atomic<int32_t> references{1};
    };
    static void RestoreFileJob(void* data);
    void InitServiceFolder(uint32_t flags);
    void HandleSaveFileWebRequestPlayerLoop();

    CloudWebServicesManager* m_Manager;
    ServiceType m_ServiceType;
    core::string m_ServiceId{kMemCloudService};
    core::string m_ServiceTypeName{kMemCloudService};
    core::string m_ServiceFolder{kMemCloudService};
    core::string m_ArchiveFolder{kMemCloudService};
    CloudServiceConfig m_DispatcherConfig;
    CloudJobScheduler m_Scheduler;
    SessionEventManager m_EventManager;
    WebRequestRestClient m_RestClient;
    DataDispatcher m_Dispatcher{&m_RestClient};
    char* m_ScratchBuffer = nullptr;
    bool m_Initialized = false;
    std::atomic<int32_t> m_References{1};
    dynamic_array<WebFileDownloader*> m_Downloads{kMemCloudService};
    ICloudServiceHandlerListener* m_Listener = nullptr;
};
} // namespace CloudWebService
} // namespace OrreryEngine
