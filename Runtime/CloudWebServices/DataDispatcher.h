#pragma once
// Sends a cloud service's archived sessions: finds the session folders under
// the archive root, restores one at a time, cuts its events into data blocks,
// posts each block with the service's REST client, retries after failures with
// the configured back-off, and deletes each folder once its events are gone.
//
//   DataDispatcher dispatcher(&client);              // the service's REST client
//   dispatcher.Initialize(archiveRoot, buffer, 2048, &scheduler);
//   events.SetListener(&dispatcher);                  // containers closed by the event manager
//   dispatcher.Start(config);                         // searches the archive
//   dispatcher.PlayerLoopHandler();                   // main thread, each frame: the retry timer
//   dispatcher.Stop();
//   dispatcher.Close();
//
// Searching, restoring, block building, consumption and retries run as jobs on
// the scheduler's single worker thread. OnRestDownloaderDone comes on the
// client's reporting thread and only sets the atomic retry fields or schedules
// a job; PlayerLoopHandler (main thread) reads them.
#include "Runtime/CloudWebServices/CloudServiceConfig.h"
#include "Runtime/CloudWebServices/SessionEventManager.h"
#include "Runtime/CloudWebServices/WebRequest/WebRequestRestClient.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

namespace OrreryEngine
{
namespace CloudWebService
{
class DataDispatcher : public IDataProducerListener, public IRestDownloaderListener
{
public:
    enum State
    {
        kNotInitialized = 0,
        kStarted = 1,
        kInitialized = 3
    };
    // Seconds since the epoch (session expiry) and since start-up (retry waits); tests install theirs.
    typedef uint32_t (*SecondsClock)();
    static void SetClocks(SecondsClock epochSeconds, SecondsClock startupSeconds);

    explicit DataDispatcher(IRestClient* client) : m_Client(client) {}
    ~DataDispatcher() override = default;
    DataDispatcher(const DataDispatcher&) = delete;
    DataDispatcher& operator=(const DataDispatcher&) = delete;

    bool Initialize(const core::string& archiveRoot, char* buffer, size_t bufferSize, ICloudJobScheduler* scheduler);
    void Close();
    // The config must outlive the dispatcher's use of it (the service handler's own copy).
    bool Start(const CloudServiceConfig& config);
    void StartJobSetupSessionContainerToDispatch();
    bool Stop();
    void ResetNetworkRetryIndex();
    void PlayerLoopHandler();

    void OnSessionContainerArchived(SessionContainer& container) override;
    void OnSessionContainerArchivedAndReady(SessionContainer& container) override;
    void OnRestDownloaderDone(RestDownloader& downloader) override;

    // The leading number of the container's dispatch format text; the config's default when empty.
    int GetDispatchFormat(const SessionContainer& container) const;

    State GetState() const { return State(m_State.load(std::memory_order_acquire)); }
    bool IsIdle() const { return m_Idle.load(std::memory_order_acquire); }
    uint32_t GetRetryDelay() const { return m_RetryDelay.load(std::memory_order_acquire); }
    uint32_t GetContinuousCount() const { return m_ContinuousCount; }
    const core::string& GetBlock() const { return m_Block; }
    SessionContainer* GetCurrentContainer() const { return m_Current; }
    bool IsUndeletable(const core::string& folder) const { return m_Undeletable.count(folder.c_str()) != 0; }

    // The block bodies, with h the session header: {"common":h} and event lines, or
    // {"header":h,"events":[...]}. Invalid event texts are counted and left out.
    static core::string LineForm(const CloudServiceConfig& config, const core::string& header,
                                 SessionEventQueue& events, size_t count, uint64_t& invalid);
    static core::string ArrayForm(const CloudServiceConfig& config, const core::string& header,
                                  SessionEventQueue& events, size_t count, uint64_t& invalid);

private:
    static void SetupSessionContainerToDispatchJob(void* data);
    static void RetryJob(void* data);
    static void DataBlockConsumedJob(void* data);

    void SetupSessionContainerToDispatch();
    bool FindSessionContainerToDispatch();
    void DeleteFolder(const core::string& name);
    bool PrepareSessionContainerForDispatching(SessionContainer& container);
    uint64_t PrepareDataBlock(SessionContainer& container);
    void SetupWebRequest(const core::string& url);
    void PreformWebDispatch();
    void PreformRetryWebDispatch();
    void OnDataBlockConsumed();
    bool ReleaseDispatchSessionContainer(SessionContainer& container);
    void HandleDeleteFailure(SessionContainer& container);
    void DropCurrent(SessionContainer& container);
    bool Expired(uint32_t time, uint32_t now) const;
    void Schedule(JobFunc* job);

    std::atomic<int> m_State{kNotInitialized};
    const CloudServiceConfig* m_Config = nullptr;
    core::string m_ArchiveRoot{kMemCloudService};
    ICloudJobScheduler* m_Scheduler = nullptr;
    core::string m_OpenFolderName{kMemCloudService};
    std::atomic<bool> m_Idle{true};
    char* m_Buffer = nullptr;
    size_t m_BufferSize = 0;
    uint64_t m_BlockEventCount = 0;
    uint64_t m_InvalidCount = 0;
    uint64_t m_AttemptCount = 0;
    // Written on the client's reporting thread, read by the main thread's timer.
    std::atomic<uint32_t> m_RetryIndex{0};
    std::atomic<uint32_t> m_RetryStart{0};
    std::atomic<uint32_t> m_RetryDelay{0};
    uint32_t m_ContinuousCount = 0;
    uint32_t m_DroppedCount = 0;
    IRestClient* m_Client;
    RestDownloader m_Downloader;
    core::string m_Block{kMemCloudService};
    SessionContainer* m_Current = nullptr;
    SessionContainer m_OwnContainer;
    std::set<std::string> m_Undeletable;
};
} // namespace CloudWebService
} // namespace OrreryEngine
