#include "Runtime/CloudWebServices/DataDispatcher.h"

#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace OrreryEngine
{
namespace CloudWebService
{
namespace data_dispatcher_detail
{
uint32_t EpochSeconds()
{
    return uint32_t(std::time(nullptr));
}

uint32_t StartupSeconds()
{
    static const auto s_Start = std::chrono::steady_clock::now();
    return uint32_t(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - s_Start).count());
}

DataDispatcher::SecondsClock g_EpochClock = &EpochSeconds;
DataDispatcher::SecondsClock g_StartupClock = &StartupSeconds;

const uint32_t kDefaultRetryDelaySeconds = 60;

bool IsValidEventText(const core::string& text)
{
    return !text.empty() && text[0] == '{' && text[text.size() - 1] == '}';
}

core::string LastComponent(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return core::string(slash != nullptr ? slash + 1 : path);
}

core::string Decimal(uint64_t value)
{
    return Format("%llu", static_cast<unsigned long long>(value));
}
} // namespace data_dispatcher_detail

using namespace data_dispatcher_detail;

void DataDispatcher::SetClocks(SecondsClock epochSeconds, SecondsClock startupSeconds)
{
    g_EpochClock = epochSeconds != nullptr ? epochSeconds : &EpochSeconds;
    g_StartupClock = startupSeconds != nullptr ? startupSeconds : &StartupSeconds;
}

// ---- Life cycle -------------------------------------------------------------------------------------

bool DataDispatcher::Initialize(const core::string& archiveRoot, char* buffer, size_t bufferSize,
                                ICloudJobScheduler* scheduler)
{
    if (GetState() != kNotInitialized)
        return false;
    m_Buffer = buffer;
    m_BufferSize = bufferSize;
    m_Scheduler = scheduler;
    m_Current = nullptr;
    m_ArchiveRoot = archiveRoot;
    m_OwnContainer.ResetData();
    m_OwnContainer.SetRootPath(archiveRoot);
    m_OpenFolderName.clear();
    m_Downloader.SetListener(this);
    m_Client->SetDownloader(&m_Downloader);
    m_State.store(kInitialized, std::memory_order_release);
    return true;
}

void DataDispatcher::Close()
{
    if (GetState() == kNotInitialized)
        return;
    m_State.store(kNotInitialized, std::memory_order_release);
    m_Scheduler = nullptr;
}

bool DataDispatcher::Start(const CloudServiceConfig& config)
{
    const State state = GetState();
    if (state == kNotInitialized)
        return false;
    if (state == kStarted)
        return true;
    m_Config = &config;
    m_State.store(kStarted, std::memory_order_release);
    if (m_Current == nullptr)
        Schedule(&SetupSessionContainerToDispatchJob);
    return true;
}

void DataDispatcher::StartJobSetupSessionContainerToDispatch()
{
    Schedule(&SetupSessionContainerToDispatchJob);
}

bool DataDispatcher::Stop()
{
    int started = kStarted;
    return m_State.compare_exchange_strong(started, kInitialized, std::memory_order_acq_rel);
}

void DataDispatcher::ResetNetworkRetryIndex()
{
    m_RetryIndex.store(0, std::memory_order_release);
    if (m_RetryDelay.load(std::memory_order_acquire) != 0 && m_Config != nullptr && !m_Config->retryDelays.empty())
        m_RetryDelay.store(uint32_t(m_Config->retryDelays[0]), std::memory_order_release);
}

void DataDispatcher::Schedule(JobFunc* job)
{
    if (GetState() != kNotInitialized && m_Scheduler != nullptr)
        m_Scheduler->ScheduleJob(job, this);
}

int DataDispatcher::GetDispatchFormat(const SessionContainer& container) const
{
    const core::string& text = container.GetDispatchFormat();
    if (text.empty())
        return m_Config != nullptr ? m_Config->defaultDispatchFormat : 1;
    return int(std::strtol(text.c_str(), nullptr, 10));
}

// ---- The event manager's calls (its worker) ----------------------------------------------------------

void DataDispatcher::OnSessionContainerArchived(SessionContainer& container)
{
    m_OpenFolderName = container.GetFolderName();
}

void DataDispatcher::OnSessionContainerArchivedAndReady(SessionContainer& container)
{
    m_OpenFolderName.clear();
    if (IsIdle())
        PrepareSessionContainerForDispatching(container);
}

// ---- Searching (worker) ------------------------------------------------------------------------------

void DataDispatcher::SetupSessionContainerToDispatchJob(void* data)
{
    static_cast<DataDispatcher*>(data)->SetupSessionContainerToDispatch();
}

void DataDispatcher::SetupSessionContainerToDispatch()
{
    while (m_Current == nullptr && GetState() == kStarted)
    {
        if (!FindSessionContainerToDispatch())
            break;
        PrepareSessionContainerForDispatching(m_OwnContainer);
    }
    if (m_Current == nullptr || GetState() != kStarted)
    {
        m_Idle.store(true, std::memory_order_release);
        m_ContinuousCount = 0;
    }
}

bool DataDispatcher::Expired(uint32_t time, uint32_t now) const
{
    const uint32_t expiry = m_Config != nullptr ? m_Config->sessionExpirySeconds : 0;
    return time >= 1 && time <= now && expiry != 0 && now - time >= expiry;
}

void DataDispatcher::DeleteFolder(const core::string& name)
{
    if (m_OwnContainer.DeleteArchive(name))
        m_Undeletable.erase(name.c_str());
    else
        m_Undeletable.insert(name.c_str());
}

bool DataDispatcher::FindSessionContainerToDispatch()
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return false;
    FileEntryInfoList entries;
    if (!fileSystem->Enumerate(m_ArchiveRoot.c_str(), entries, false, kEnumSkipFiles) || entries.size() == 0)
        return false;
    // Folders written while the first pass ran are reached by a second pass
    // over the first listing with a fresh one appended; folders already gone
    // count as deleted.
    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 1)
            fileSystem->Enumerate(m_ArchiveRoot.c_str(), entries, false, kEnumSkipFiles);
        for (size_t i = 0; i < entries.size() && GetState() == kStarted; ++i)
        {
            const core::string name = LastComponent(entries[i].path);
            if (name == m_OpenFolderName)
                return false;
            if (!FileSystemEntry(entries[i].path).Exists())
            {
                m_Undeletable.erase(name.c_str());
                continue;
            }
            uint32_t time = 0, counter = 0;
            SessionContainer::ConvertFromFolderTime(name, time, counter);
            if (m_Undeletable.count(name.c_str()) != 0)
                DeleteFolder(name);
            else if (Expired(time, g_EpochClock()))
            {
                ++m_DroppedCount;
                DeleteFolder(name);
            }
            else if (m_OwnContainer.IsDispatched(name))
                DeleteFolder(name);
            else
            {
                m_OwnContainer.ResetData();
                if (m_OwnContainer.Restore(name, m_Buffer, m_BufferSize))
                    return true;
                m_OwnContainer.ResetData();
                DeleteFolder(name);
            }
        }
    }
    return false;
}

// ---- Blocks (worker) ---------------------------------------------------------------------------------

bool DataDispatcher::PrepareSessionContainerForDispatching(SessionContainer& container)
{
    if (GetState() != kStarted)
        return false;
    m_Idle.store(false, std::memory_order_release);
    container.SetInUse(true);
    container.SetHeldByDispatcher(true);
    m_Current = &container;
    if (PrepareDataBlock(container) != 0)
        return true;
    container.DeleteArchive(container.GetFolderName());
    container.ResetData();
    m_Current = nullptr;
    m_Idle.store(true, std::memory_order_release);
    return false;
}

core::string DataDispatcher::LineForm(const CloudServiceConfig& config, const core::string& header,
                                      SessionEventQueue& events, size_t count, uint64_t& invalid)
{
    core::string body(kMemCloudService);
    if (!header.empty())
    {
        body += "{\"";
        body += config.commonKey;
        body += "\":";
        body += header;
        body += "}\n";
    }
    invalid = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (!IsValidEventText(events[i]->text))
        {
            ++invalid;
            continue;
        }
        body += events[i]->text;
        body += "\n";
    }
    return body;
}

core::string DataDispatcher::ArrayForm(const CloudServiceConfig& config, const core::string& header,
                                       SessionEventQueue& events, size_t count, uint64_t& invalid)
{
    core::string body("{", kMemCloudService);
    if (!header.empty())
    {
        body += "\"";
        body += config.headerKey;
        body += "\":";
        body += header;
        body += ",";
    }
    body += "\"";
    body += config.eventsKey;
    body += "\":[";
    invalid = 0;
    bool first = true;
    for (size_t i = 0; i < count; ++i)
    {
        if (!IsValidEventText(events[i]->text))
        {
            ++invalid;
            continue;
        }
        if (!first)
            body += ",";
        first = false;
        body += events[i]->text;
    }
    body += "]}";
    return body;
}

uint64_t DataDispatcher::PrepareDataBlock(SessionContainer& container)
{
    core::string url(kMemCloudService);
    for (;;)
    {
        SessionEventQueue& events = container.GetEvents();
        size_t count = events.Size();
        if (m_Config->eventsPerBlock != 0 && count > m_Config->eventsPerBlock)
            count = m_Config->eventsPerBlock;
        if (count == 0)
        {
            m_BlockEventCount = 0;
            return 0;
        }
        const int format = GetDispatchFormat(container);
        if (format == 3)
        {
            const core::string& text = container.GetDispatchFormat();
            const size_t bar = text.find('|');
            url = bar != core::string::npos && bar + 1 < text.size() ? text.substr(bar + 1) : text;
            m_Block = events[0]->text;
            m_BlockEventCount = 1;
            m_InvalidCount = 0;
        }
        else
        {
            const bool array = format == 1;
            url = array ? m_Config->eventsUrl : m_Config->newEventsUrl;
            m_Block = array ? ArrayForm(*m_Config, container.GetSessionHeader(), events, count, m_InvalidCount)
                            : LineForm(*m_Config, container.GetSessionHeader(), events, count, m_InvalidCount);
            m_BlockEventCount = count - m_InvalidCount;
        }
        if (m_InvalidCount != count)
            break;
        container.PurgeEvents(count); // nothing valid to send
    }
    SetupWebRequest(url);
    ++m_ContinuousCount;
    if (m_Config->maxContinuousRequests != 0 && m_ContinuousCount > m_Config->maxContinuousRequests &&
        m_Config->continuousPauseSeconds != 0)
    {
        m_ContinuousCount = 1;
        m_RetryStart.store(g_StartupClock(), std::memory_order_release);
        m_RetryDelay.store(m_Config->continuousPauseSeconds, std::memory_order_release);
    }
    else
        PreformWebDispatch();
    return m_BlockEventCount;
}

void DataDispatcher::SetupWebRequest(const core::string& url)
{
    m_AttemptCount = 0;
    m_Client->SetUrl(url);
    m_Client->SetRequestHeader(core::string("Accept"), core::string("*/*"));
    m_Client->SetRequestHeader(core::string("Content-Type"), core::string("application/json"));
    m_Client->SetRequestHeader(core::string("event_count"), Format("%u", unsigned(m_BlockEventCount)));
    m_Client->SetData(m_Block.c_str(), m_Block.size());
    Hash128 hash;
    SpookyHash::Hash128(m_Block.c_str(), m_Block.size(), &hash.u64[0], &hash.u64[1]);
    m_Client->SetRequestHeader(core::string("data_block_id"), Hash128ToString(hash));
    m_Client->SetRequestHeader(core::string("expired_session_dropped"), Decimal(m_DroppedCount));
    m_DroppedCount = 0;
}

void DataDispatcher::PreformWebDispatch()
{
    ++m_AttemptCount;
    m_Client->SetRequestHeader(core::string("data_retry_count"), Decimal(m_AttemptCount));
    m_Client->SetRequestHeader(core::string("continuous_request"), Decimal(m_ContinuousCount));
    m_Downloader.ClearDone();
    // A post that cannot even start is a failed attempt: without this the block
    // would wait forever for a completion that never comes.
    if (m_Client->PerformPost() && !m_Downloader.IsDone())
        m_Downloader.OnAbort();
}

// ---- The end of a post (the client's reporting thread) ----------------------------------------------

void DataDispatcher::OnRestDownloaderDone(RestDownloader& downloader)
{
    if (GetState() != kStarted)
        return;
    const int status = m_Client->GetResponseStatus();
    const bool refused = status >= 400 && status <= 499;
    if (downloader.IsAborted() && !refused)
    {
        if (m_Config == nullptr)
            return;
        const size_t delays = m_Config->retryDelays.size();
        uint32_t index = m_RetryIndex.load(std::memory_order_acquire);
        if (index + 1 < delays)
            m_RetryIndex.store(++index, std::memory_order_release);
        m_RetryStart.store(g_StartupClock(), std::memory_order_release);
        // release: the start is seen by the timer that sees the delay.
        m_RetryDelay.store(delays != 0 ? uint32_t(m_Config->retryDelays[index]) : kDefaultRetryDelaySeconds,
                           std::memory_order_release);
        return;
    }
    m_RetryDelay.store(0, std::memory_order_release);
    m_RetryIndex.store(0, std::memory_order_release);
    Schedule(&DataBlockConsumedJob);
}

// ---- The retry timer (main thread) -------------------------------------------------------------------

void DataDispatcher::PlayerLoopHandler()
{
    if (GetState() != kStarted)
        return;
    if (m_Client->NeedsPolling())
        m_Client->PlayerLoopHandler();
    const uint32_t delay = m_RetryDelay.load(std::memory_order_acquire);
    if (delay == 0)
        return;
    const uint32_t start = m_RetryStart.load(std::memory_order_acquire);
    if (int32_t(g_StartupClock() - start) < int32_t(delay))
        return;
    m_RetryDelay.store(0, std::memory_order_release);
    Schedule(&RetryJob);
}

void DataDispatcher::RetryJob(void* data)
{
    static_cast<DataDispatcher*>(data)->PreformRetryWebDispatch();
}

void DataDispatcher::PreformRetryWebDispatch()
{
    if (m_Current == nullptr || GetState() != kStarted)
        return;
    if (Expired(m_Current->GetCreationTime(), g_EpochClock()))
    {
        ++m_DroppedCount;
        if (ReleaseDispatchSessionContainer(*m_Current))
            SetupSessionContainerToDispatch();
        return;
    }
    PreformWebDispatch();
}

// ---- Consumption (worker) ----------------------------------------------------------------------------

void DataDispatcher::DataBlockConsumedJob(void* data)
{
    static_cast<DataDispatcher*>(data)->OnDataBlockConsumed();
}

void DataDispatcher::DropCurrent(SessionContainer& container)
{
    container.ResetData();
    m_Current = nullptr;
    m_Idle.store(true, std::memory_order_release);
}

void DataDispatcher::OnDataBlockConsumed()
{
    if (m_Current == nullptr)
    {
        SetupSessionContainerToDispatch();
        return;
    }
    SessionContainer& container = *m_Current;
    container.PurgeEvents(size_t(m_BlockEventCount + m_InvalidCount));
    if (GetState() != kStarted)
    {
        // Stopped meanwhile: what is left stays on disk for a later run.
        if (container.IsEventsDirty())
        {
            if (container.GetEvents().Size() == 0)
                container.DeleteArchive(container.GetFolderName());
            else
                container.ArchiveDirtyEventQueue();
            DropCurrent(container);
        }
        return;
    }
    if (PrepareDataBlock(container) != 0)
        return;
    if (ReleaseDispatchSessionContainer(container))
        SetupSessionContainerToDispatch();
}

bool DataDispatcher::ReleaseDispatchSessionContainer(SessionContainer& container)
{
    if (container.DeleteArchive(container.GetFolderName()))
    {
        DropCurrent(container);
        return true;
    }
    container.MarkAsDispatched(container.GetFolderName());
    HandleDeleteFailure(container);
    return false;
}

void DataDispatcher::HandleDeleteFailure(SessionContainer& container)
{
    const int format = GetDispatchFormat(container);
    m_Undeletable.insert(container.GetFolderName().c_str());
    m_InvalidCount = 0;
    if (format == 3)
    {
        // A single-send container has no error block form: nothing is posted
        // (the previous block must not go out again). The folder stays marked
        // and undeletable; later searches delete it.
        m_BlockEventCount = 0;
        DropCurrent(container);
        return;
    }
    DataErrorEvent error;
    error.detail.path = m_ArchiveRoot;
    error.detail.folder = container.GetFolderName();
    const SessionContainer::DeletionDetails& details = container.GetDeletionDetails();
    error.detail.files[0].result = details.eventsDeleted ? 1 : 0;
    error.detail.files[0].locked = details.eventsLocked ? 1 : 0;
    error.detail.files[1].result = details.headerDeleted ? 1 : 0;
    error.detail.files[1].locked = details.headerLocked ? 1 : 0;
    core::string text(kMemCloudService);
    error.ToJsonString(text, 0);
    const core::string& header = container.GetSessionHeader();
    core::string body(kMemCloudService);
    const bool array = format == 1;
    if (array)
    {
        body = "{";
        if (!header.empty())
            body += "\"" + m_Config->headerKey + "\":" + header + ",";
        body += "\"" + m_Config->eventsKey + "\":[" + text + "]}";
    }
    else
    {
        if (!header.empty())
            body += "{\"" + m_Config->commonKey + "\":" + header + "}\n";
        body += text;
    }
    m_Block = body;
    m_BlockEventCount = 1;
    DropCurrent(container);
    SetupWebRequest(array ? m_Config->eventsUrl : m_Config->newEventsUrl);
    PreformWebDispatch();
}
} // namespace CloudWebService
} // namespace OrreryEngine
