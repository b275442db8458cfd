/*
 * Runs an analytics client as a state machine: ready, prepared, started, then paused or stopped. A
 * start asked for in the ready state is turned into preparation, which restores the stored config,
 * asks the server for a newer one, restores again and then starts. Restore results arrive on a
 * worker thread, which passes work to the main thread as jobs that check the client is still
 * alive. Events that cannot go to the handler yet wait in a pending list until the start. Config
 * documents are spread by key through ConfigHandler, which serves both the client and
 * RemoteSettings.
 */
#include "Runtime/OrreryConnect/BaseOrreryConnectClient.h"

#include "Modules/JSONSerialize/JSONSerialize.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/ApplicationSpecificPaths.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/OrreryConnect/ConnectScripting.h"
#include "Runtime/OrreryConnect/OrreryConnectSettings.h"
#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "Runtime/OrreryConnect/PlatformFacts.h"
#include "Runtime/OrreryConnect/PlatformWrapper.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <set>
#include <sys/utsname.h>

namespace OrreryEngine
{
namespace Connect
{
namespace base_connect_client_detail
{
// Clients that main-thread jobs may still reach; a job for a destroyed client does nothing.
Mutex g_LiveLock;
std::set<BaseOrreryConnectClient*> g_Live;

// Carries a plain function pointer, so the lambdas given to ScheduleMainThread must not capture
// anything. RunMainThreadJob frees the job whether or not the client is still there.
struct MainThreadJob
{
    BaseOrreryConnectClient* client;
    void (*run)(BaseOrreryConnectClient&);
};

// The client pointer may dangle by now, so it is merely compared by address until the set confirms
// it. The lock covers the lookup alone and is not held while the job runs.
void RunMainThreadJob(void* data)
{
    MainThreadJob* job = static_cast<MainThreadJob*>(data);
    bool live;
    {
        Mutex::AutoLock lock(g_LiveLock);
        live = g_Live.count(job->client) != 0;
    }
    // Clients are destroyed on the main thread, where this runs: a live one stays so.
    if (live)
        job->run(*job->client);
    ORRERY_DELETE(job, kMemCloudService);
}

RemoteSettings::UpdateNotifier g_RemoteSettingsNotifier = &NotifyScriptsOfRemoteSettings;

// The notifier is read when the job runs, not when it is scheduled, so a replacement made in
// between takes effect.
void NotifyRemoteSettingsJob(void*)
{
    g_RemoteSettingsNotifier();
}

// Without build settings the build counts as a release build.
bool IsDebugBuild()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr && build->GetIsDebugBuild();
}

core::string ApplicationVersion()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return player != nullptr ? player->GetBundleVersion() : core::string();
}

core::string OperatingSystem()
{
    struct utsname name;
    if (uname(&name) != 0)
        return core::string();
    return Format("%s %s", name.sysname, name.release);
}
} // namespace base_connect_client_detail

using namespace base_connect_client_detail;

// ---- ConfigHandler ----------------------------------------------------------------------------------

void ConfigHandler::Release()
{
    // acq_rel: the last releaser sees every listener change before it frees.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        ConfigHandler* self = this;
        ORRERY_DELETE(self, kMemCloudService);
    }
}

void ConfigHandler::AddListener(const char* key, Listener listener, void* userData)
{
    // Duplicates are kept: a pair added twice is called twice per document, and one RemoveListener
    // call takes out both.
    m_Listeners[key].push_back({listener, userData});
}

void ConfigHandler::RemoveListener(const char* key, Listener listener, void* userData)
{
    const auto found = m_Listeners.find(key);
    if (found == m_Listeners.end())
        return;
    std::vector<Entry>& entries = found->second;
    // Both the function and the user data must match, so several objects can share one static
    // callback and be removed one by one. The key stays behind with an empty list, which does no
    // harm when a document is spread.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Entry& entry)
                                 { return entry.listener == listener && entry.userData == userData; }),
                  entries.end());
}

void ConfigHandler::ConfigChanged(const core::string& document)
{
    // A document that does not parse changes nothing. Otherwise the listeners of keys present in
    // it are called, and they receive the reader for the whole document rather than their own
    // node. Because the list is copied, an entry removed during the pass is still called in that
    // pass.
    JSONRead reader(document.c_str(), 0);
    if (!reader.IsParsed())
        return;
    for (auto& entry : m_Listeners)
    {
        if (reader.GetValueNodeForKey(entry.first.c_str()) == nullptr)
            continue;
        const std::vector<Entry> listeners = entry.second; // a listener may change the lists
        for (const Entry& listener : listeners)
            listener.listener(listener.userData, entry.first.c_str(), reader);
    }
}

// ---- RemoteSettings ---------------------------------------------------------------------------------

void RemoteSettings::SetUpdateNotifier(UpdateNotifier notifier)
{
    // Null restores the default, so the job can call the pointer without a check.
    g_RemoteSettingsNotifier = notifier != nullptr ? notifier : &NotifyScriptsOfRemoteSettings;
}

void RemoteSettings::Register(ConfigHandler* handler)
{
    // The flag makes a second registration a no-op, which prevents double calls. The handler keeps
    // this object's raw pointer, so Unregister must run before the object goes away.
    if (handler == nullptr || m_Registered)
        return;
    handler->AddListener("prefs", &ConfigChangedStatic, this);
    m_Registered = true;
}

void RemoteSettings::Unregister(ConfigHandler* handler)
{
    if (handler == nullptr || !m_Registered)
        return;
    handler->RemoveListener("prefs", &ConfigChangedStatic, this);
    m_Registered = false;
}

void RemoteSettings::ConfigChangedStatic(void* userData, const char* key, JSONRead& reader)
{
    if (std::strcmp(key, "prefs") == 0)
        static_cast<RemoteSettings*>(userData)->SetJSON(reader);
}

// Replaces the whole set: a key missing from the new prefs disappears. If prefs is absent or not
// an object, the old values stay and nobody is notified.
void RemoteSettings::SetJSON(JSONRead& reader)
{
    const JSONValue* prefs = reader.GetValueNodeForKey("prefs");
    if (prefs == nullptr || !prefs->IsObject())
        return;
    {
        Mutex::AutoLock lock(m_Lock);
        m_Values.clear();
        for (auto member = prefs->MemberBegin(); member != prefs->MemberEnd(); ++member)
        {
            Value value;
            const JSONValue& node = member->value;
            // The order of tests decides the kind. 5 passes IsInt and becomes an integer, 2.5
            // becomes a float, while 3000000000 fits 64 bits but not 32, fails both number tests
            // and ends as an empty text.
            if (node.IsInt())
            {
                value.kind = Value::kInteger;
                value.integer = node.GetInt();
            }
            else if (node.IsNumber() && !node.IsInt64() && !node.IsUint64())
            {
                value.kind = Value::kFloat;
                value.number = node.GetDouble();
            }
            else if (node.IsBool())
            {
                value.kind = Value::kBoolean;
                value.boolean = node.GetBool();
            }
            else if (node.IsString())
                value.text.assign(node.GetString(), node.GetStringLength());
            // Anything else (null, objects, arrays, integers beyond 32 bits): an empty text.
            m_Values.emplace(std::string(member->name.GetString(), member->name.GetStringLength()), value);
        }
    }
    // Scheduled after the lock is released. The notification goes out for every accepted document,
    // even if the values are the same as before; without a queue they are stored silently.
    if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
        queue->ScheduleMainThreadJobInternal(&NotifyRemoteSettingsJob, nullptr);
}

std::map<std::string, RemoteSettings::Value> RemoteSettings::GetValues()
{
    // The copy is made under the lock, so the caller can walk it while SetJSON replaces the
    // original.
    Mutex::AutoLock lock(m_Lock);
    return m_Values;
}

// ---- The client: life and states -------------------------------------------------------------------

BaseOrreryConnectClient::BaseOrreryConnectClient(BasePersistentValues& values)
    : m_Values(values), m_ConfigHandler(ORRERY_NEW(ConfigHandler, kMemCloudService))
{
    Mutex::AutoLock lock(g_LiveLock);
    g_Live.insert(this);
}

BaseOrreryConnectClient::~BaseOrreryConnectClient()
{
    {
        // Leaving the live set comes first: jobs still queued for this client then find nothing
        // and just free themselves.
        Mutex::AutoLock lock(g_LiveLock);
        g_Live.erase(this);
    }
    if (m_Handler != nullptr)
    {
        // The handler is reference counted and may outlive the client, so it must lose its pointer
        // to the client before the reference is given up.
        m_Handler->SetICloudServiceHandlerListener(nullptr);
        m_Handler->Release();
    }
    m_ConfigHandler->Release();
    DropPendingEvents();
}

void BaseOrreryConnectClient::ScheduleMainThread(void (*run)(BaseOrreryConnectClient&))
{
    // Without a queue the request is dropped before a job is allocated, so nothing leaks.
    BackgroundJobQueue* queue = GetBackgroundJobQueue();
    if (queue == nullptr)
        return;
    MainThreadJob* job = ORRERY_NEW(MainThreadJob, kMemCloudService);
    job->client = this;
    job->run = run;
    queue->ScheduleMainThreadJobInternal(&RunMainThreadJob, job);
}

bool BaseOrreryConnectClient::InitializeSession(const core::string& cloudProjectId, const core::string& productGUID,
                                                int32_t initMode)
{
    // An empty project id gives a local one made from the product: a GUID of "abc" yields
    // "local.abc". The handler is initialised with this id, while m_CloudProjectId keeps the empty
    // original. The return value says nothing about whether the move to ready was accepted.
    m_ApplicationId = cloudProjectId.empty() ? Format("local.%s", productGUID.c_str()) : cloudProjectId;
    m_CloudProjectId = cloudProjectId;
    m_ProductGUID = productGUID;
    m_InitMode = uint32_t(initMode);
    RequestStateChange(kReady);
    return true;
}

bool BaseOrreryConnectClient::RequestStateChange(State requested)
{
    // State entries can call back into this method, and such a nested request is refused rather
    // than run halfway through a transition. Code that wants a follow-up state must ask for it
    // after the current entry has returned, as the scheduled jobs do.
    if (m_Busy)
        return false;
    m_Busy = true;
    State next;
    bool result = false;
    if (DetermineNextState(requested, next))
        result = ProcessState(next);
    m_Busy = false;
    return result;
}

bool BaseOrreryConnectClient::DetermineNextState(State requested, State& next) const
{
    // Turns a requested state into the one that is entered, or refuses. Asking for the current
    // state is refused, which keeps entry actions from running twice. A first start goes from
    // ready to prepared, and the request repeated by OnDonePreparing goes from prepared to
    // started.
    next = requested;
    const State current = GetState();
    if (requested == current)
        return false;
    switch (current)
    {
    case kNone:
    case kStopped:
        return requested == kReady;
    case kReady:
        if (requested == kPaused)
            return false;
        if (requested == kStarted)
            next = kPrepared;
        return true;
    case kPrepared:
        // The downloaded config has the last word: when it disables the service, a start request
        // ends in paused.
        if (requested == kStarted)
            next = m_ConfigEnabled ? kStarted : kPaused;
        return true;
    case kStarted:
        return true;
    case kPaused:
        // Resuming goes straight to started if preparation is complete and the session is the
        // same. Otherwise it passes through prepared again.
        if (requested == kStarted && (!IsPrepared() || m_NewSession))
            next = kPrepared;
        return true;
    }
    return false;
}

bool BaseOrreryConnectClient::ProcessState(State state)
{
    switch (state)
    {
    case kReady:
        OnEnterStateReady();
        return true;
    case kPrepared:
        OnEnterStatePrepared();
        return true;
    case kStarted:
        OnEnterStateStarted();
        return true;
    case kPaused:
        OnEnterStatePaused();
        return true;
    case kStopped:
        OnEnterStateStopped();
        return true;
    default:
        return false;
    }
}

bool BaseOrreryConnectClient::CloseService()
{
    // Clearing m_Handler at the end makes a second call return false. A call from inside a state
    // entry is refused too, since the handler would vanish under the running entry.
    if (GetState() == kNone || m_Handler == nullptr || m_Busy)
        return false;
    // The stop comes first because entering that state queues the stop event and flushes through
    // the handler, which must still be attached.
    RequestStateChange(kStopped);
    if (m_ConnectConfig.registered)
    {
        m_ConfigHandler->RemoveListener("connect", &ConnectConfigChanged, this);
        m_ConnectConfig.registered = false;
    }
    m_Handler->SetICloudServiceHandlerListener(nullptr);
    m_Handler->Release();
    m_Handler = nullptr;
    return true;
}

// ---- Events -----------------------------------------------------------------------------------------

bool BaseOrreryConnectClient::QueueCoreEvent(CloudWebService::CloudServiceEvent& event, bool force)
{
    return QueueEvent(event, m_EventPrefix.c_str(), m_EventVersion, force);
}

bool BaseOrreryConnectClient::QueueEvent(CloudWebService::CloudServiceEvent& event, const char* prefix,
                                         uint32_t version, bool force)
{
    // The timestamp is in milliseconds, but the time since startup is turned into microseconds:
    // 1.5 ms becomes 1500. Both are set before serialising, so an event that waits in the pending
    // list keeps the time at which it was queued.
    event.ts = PlatformWrapper::GetCurrentMillisecondsInUTC();
    event.t_since_start = uint64_t(PlatformWrapper::GetTimeSinceStartupInMilliseconds() * 1000.0);
    core::string text(kMemCloudService);
    event.ToJsonString(text, version, prefix);
    CloudEventInfo* info = CloudEventInfo::Create(text, event.GetFlags());
    // A nonzero version selects the second dispatch format; version 0 keeps the default one.
    info->dispatchKind = version != 0 ? CloudEventInfo::kDispatchFormat2 : CloudEventInfo::kDispatchDefault;
    return QueueEvent(*info, force);
}

bool BaseOrreryConnectClient::QueueEvent(CloudEventInfo& info, bool force)
{
    // Takes over the caller's reference in both branches: it is released after the handler got the
    // event, or kept by the pending list until the start or a drop releases it. Force skips the
    // state check but not the need for a handler, so a forced event without one waits as well. In
    // that case true means stored, not sent.
    if (m_Handler != nullptr && (force || GetState() == kStarted))
    {
        const bool queued = m_Handler->QueueEvent(info);
        info.Release();
        return queued;
    }
    Mutex::AutoLock lock(m_PendingLock);
    m_PendingEvents.push_back(&info);
    return true;
}

void BaseOrreryConnectClient::QueueAppRunningEvent(uint32_t duration, uint32_t focus, uint32_t play, uint32_t user)
{
    // Not forced: outside the started state this event goes to the pending list.
    AppRunningEvent running(duration, focus, play, user);
    running.localTimeOffset = PlatformWrapper::GetLocalTimeOffsetInMilliseconds();
    QueueCoreEvent(running, false);
}

size_t BaseOrreryConnectClient::GetPendingEventCount()
{
    Mutex::AutoLock lock(m_PendingLock);
    return m_PendingEvents.size();
}

void BaseOrreryConnectClient::DropPendingEvents()
{
    Mutex::AutoLock lock(m_PendingLock);
    for (CloudEventInfo* info : m_PendingEvents)
        info->Release();
    m_PendingEvents.clear();
}

// ---- State entries (main thread) -------------------------------------------------------------------

void BaseOrreryConnectClient::ConnectConfigChanged(void* userData, const char*, JSONRead& reader)
{
    static_cast<BaseOrreryConnectClient*>(userData)->m_ConnectConfig.ConfigChanged(reader);
}

void BaseOrreryConnectClient::OnEnterStateReady()
{
    m_State.store(kReady, std::memory_order_release);
    m_Prepared.store(false, std::memory_order_release);
    m_SessionHeader.appId = m_ApplicationId;
    m_SessionHeader.sdkVersion = Format("o%s", PlatformWrapper::GameEngineVersion());
    m_SessionHeader.platform = "iPhonePlayer";
    m_SessionHeader.platformId = 8;
    m_SessionHeader.localProjectId = m_ProductGUID;
    m_SessionHeader.debugDevice = IsDebugBuild();
    OrreryConnectSettings* settings = GetOrreryConnectSettingsPtr();
    m_SessionHeader.userId = settings != nullptr ? settings->GetCloudUserId() : core::string();
    m_SessionHeader.serviceDisabled = !IsServiceEnabled();
    // Decides where persistent values live: with a data path the service's files are used,
    // otherwise the player preferences. SaveSessionValues and RestoreValuesFile both follow this
    // flag.
    m_UseServiceFiles = !GetPersistentDataPathApplicationSpecific().empty();
    if (m_Handler == nullptr)
    {
        // The service is obtained once and retained; CloseService or the destructor gives the
        // reference back. It can be null, which is why later steps test it.
        m_Handler = GetCloudService();
        if (m_Handler != nullptr)
            m_Handler->Retain();
    }
    // The flag keeps a later return to ready from adding the listener twice. CloseService clears
    // it when it removes the listener.
    if (!m_ConnectConfig.registered)
    {
        m_ConfigHandler->AddListener("connect", &ConnectConfigChanged, this);
        m_ConnectConfig.registered = true;
    }
    if (m_Handler != nullptr)
    {
        m_Handler->Initialize(m_ApplicationId, m_InitMode);
        m_Handler->SetICloudServiceHandlerListener(this);
    }
}

void BaseOrreryConnectClient::OnEnterStatePrepared()
{
    // Must be read before the store below, which overwrites it. It tells a resume during
    // preparation from a fresh preparation.
    const State previous = GetState();
    m_State.store(kPrepared, std::memory_order_release);
    if (previous == kPaused && !IsPrepared())
        return; // a preparation is under way
    // Clearing these flags puts OnRestoreFileAsyncDone back to its first pass; with
    // m_ConfigRequested still set, the next restore would be taken for the final one and no
    // request would be made.
    m_Prepared.store(false, std::memory_order_release);
    m_ConfigRequested.store(false, std::memory_order_release);
    m_ConfigDownloaded.store(false, std::memory_order_release);
    RestoreAsyncConfigFile();
}

void BaseOrreryConnectClient::OnEnterStateStarted()
{
    // Stored first, so that events queued from here on go to the handler without force. If there
    // is no handler, the pending events simply stay where they are.
    m_State.store(kStarted, std::memory_order_release);
    if (m_Handler == nullptr)
        return;
    if (m_NewSession)
        m_Handler->ResetNetworkRetryIndex();
    StartEventHandler();
    StartEventDispatcher();
    // Read before the flag is set below. LookForVersionChange needs to know whether the
    // application was installed before this launch, or a first install would also be reported as
    // an update.
    const bool installed = m_Values.appInstalled;
    if (m_NewSession)
    {
        AppStartEvent start;
        QueueCoreEvent(start, true);
        if (!installed)
        {
            AppInstallEvent install(core::string(PlatformWrapper::GameEngineVersion()), ApplicationVersion());
            QueueCoreEvent(install, true);
            m_Values.appInstalled = true;
        }
    }
    LookForVersionChange(installed);
    // Comes after the install flag, the hash and the version strings have been updated, so one
    // save covers them.
    SaveSessionValues();
    // Pending events go last and so follow the session's start, install and device events. Each
    // one's reference, held since QueueEvent, is released once the handler has it.
    Mutex::AutoLock lock(m_PendingLock);
    for (CloudEventInfo* info : m_PendingEvents)
    {
        m_Handler->QueueEvent(*info);
        info->Release();
    }
    m_PendingEvents.clear();
    // A later resume can now go directly to started, and it repeats neither the start event nor
    // the reset of the retry index.
    m_NewSession = false;
}

void BaseOrreryConnectClient::OnEnteringStatePausedOrStopped()
{
    SendAppRunningEvent();
    SaveSessionValues();
}

void BaseOrreryConnectClient::OnEnterStatePaused()
{
    // Runs while the state is still the old one. Coming from started, an unforced event queued
    // here reaches the handler and is included in the flush below; after the store it would land
    // in the pending list.
    OnEnteringStatePausedOrStopped();
    m_State.store(kPaused, std::memory_order_release);
    if (m_Handler != nullptr)
    {
        m_Handler->FlushEvents();
        m_Handler->PauseEventHandler(true);
    }
}

void BaseOrreryConnectClient::OnEnterStateStopped()
{
    // A paused client already did this when it paused, so the running time is not reported a
    // second time.
    if (GetState() == kStarted)
        OnEnteringStatePausedOrStopped();
    AppStopEvent stop;
    // Forced, because a client that is paused or still preparing would otherwise put its last
    // event in the pending list and miss the flush.
    QueueCoreEvent(stop, true);
    if (m_Handler != nullptr)
        m_Handler->FlushEvents();
    // Stored before the handler is shut down: restore and download callbacks that arrive late see
    // the stopped state and return.
    m_State.store(kStopped, std::memory_order_release);
    if (m_Handler != nullptr)
    {
        m_Handler->StopEventHandler();
        m_Handler->StopEventDispatcher();
    }
}

void BaseOrreryConnectClient::StartEventHandler()
{
    core::string header(kMemCloudService);
    m_SessionHeader.ToJsonString(header);
    const GroupingConfig& grouping = m_ConnectConfig.value.session.grouping;
    m_Handler->StartEventHandler(header, int32_t(grouping.maxNumInQueue), int32_t(grouping.maxTimeoutInSec));
}

void BaseOrreryConnectClient::StartEventDispatcher()
{
    CloudWebService::WebRequestRestHeaderMap headers;
    if (IsDebugBuild())
        headers.SetUnvalidated(core::string("debug_device"), core::string("true"), true);
    // Filled anew at each start, so a config downloaded during preparation is what the dispatcher
    // gets.
    PrepareCloudServiceConfig();
    // Without an endpoint nothing is contacted: the events wait on disk.
    if (m_DispatcherConfig.eventsUrl.empty() && m_DispatcherConfig.newEventsUrl.empty())
        return;
    m_Handler->StartEventDispatcher(m_DispatcherConfig, headers);
}

void BaseOrreryConnectClient::PrepareCloudServiceConfig()
{
    const ConfigValue& value = m_ConnectConfig.value;
    const GroupingConfig& grouping = value.session.grouping;
    m_DispatcherConfig.defaultDispatchFormat = 1;
    m_DispatcherConfig.eventsPerBlock = grouping.maxNumInGroup;
    m_DispatcherConfig.sessionExpirySeconds = grouping.archivedSessionExpiryTimeInSec;
    m_DispatcherConfig.maxContinuousRequests = grouping.maxContinuousRequest;
    m_DispatcherConfig.continuousPauseSeconds = grouping.maxContinuousRequestTimeoutInSec;
    // An override wins whenever it is not empty; otherwise the address comes from the config. If
    // both event addresses end up empty, StartEventDispatcher does not start the dispatcher.
    m_DispatcherConfig.eventsUrl = !m_EventsUrlOverride.empty() ? m_EventsUrlOverride : value.eventsEndPoint;
    m_DispatcherConfig.newEventsUrl =
        !m_NewEventsUrlOverride.empty() ? m_NewEventsUrlOverride : value.eventsNewEndPoint;
    m_DispatcherConfig.retryDelays = value.session.dispatchRetryInSec;
}

// ---- Preparation ------------------------------------------------------------------------------------

void BaseOrreryConnectClient::RestoreAsyncConfigFile()
{
    // Returns at once; the answer comes through OnRestoreFileAsyncDone. Preparation uses this
    // twice, before and after the download.
    if (m_Handler != nullptr)
        m_Handler->RestoreDataFileAsync(core::string("config"));
}

void BaseOrreryConnectClient::OnRestoreFileAsyncDone(const core::string&, const core::string& content, bool success)
{
    // The worker thread: the document is kept for the main thread, which applies it.
    if (GetState() == kStopped)
        return;
    // A failed restore keeps the config already in use and does not stop preparation, since the
    // steps below run either way.
    if (success)
    {
        Mutex::AutoLock lock(m_ConfigTextLock);
        m_RestoredConfig = content;
        m_RestoredConfigPending = true;
    }
    // The exchange lets one callback through, so values changed during a session are not
    // overwritten by a later restore. It happens in the first pass, before the start reads the
    // install flag and versions.
    if (!m_ValuesRestored.exchange(true, std::memory_order_acq_rel))
        RestoreValuesFile();
    // The first callback finds the flag false, sets it and has the main thread request the config.
    // The second, set off by OnSaveFileFromServerDone, finds it true and moves on to
    // OnDonePreparing.
    if (!m_ConfigRequested.exchange(true, std::memory_order_acq_rel))
    {
        ScheduleMainThread([](BaseOrreryConnectClient& client) { client.PrepareConfigRequest(); });
        return;
    }
    m_ConfigDownloaded.store(true, std::memory_order_release);
    if (GetState() == kPrepared)
        ScheduleMainThread([](BaseOrreryConnectClient& client) { client.OnDonePreparing(); });
}

void BaseOrreryConnectClient::ApplyRestoredConfig()
{
    core::string document;
    {
        Mutex::AutoLock lock(m_ConfigTextLock);
        if (!m_RestoredConfigPending)
            return;
        // Copied and marked as taken under the lock, then applied outside it, so the worker is not
        // blocked while listeners run. Clearing the mark keeps one document from being applied by
        // both callers.
        document = m_RestoredConfig;
        m_RestoredConfigPending = false;
    }
    m_ConfigHandler->ConfigChanged(document);
}

void BaseOrreryConnectClient::PrepareConfigRequest()
{
    // Applied before the address is chosen, because the stored config may itself supply the
    // endpoint to ask.
    ApplyRestoredConfig();
    if (m_Handler == nullptr || GetState() == kStopped)
        return;
    m_SessionHeader.ToJsonString(m_DispatcherConfig.commonKey.c_str(), m_ConfigRequestBody);
    const core::string url = !m_ConfigUrlOverride.empty() ? m_ConfigUrlOverride : m_ConnectConfig.value.configEndPoint;
    // No endpoint: nothing is contacted, and preparation goes on with the stored file.
    if (url.empty())
    {
        // Calls the completion step directly, with an empty tag that leaves the stored one alone.
        // That sets off the second restore, on which the rest of preparation depends.
        OnSaveFileFromServerDone(core::string("config"), core::string(), true, 0);
        return;
    }
    // On the main thread, which also runs the handler's download step.
    CloudWebService::WebRequestRestHeaderMap headers;
    headers.SetUnvalidated(core::string("Accept"), core::string("*/*"), true);
    headers.SetUnvalidated(core::string("Content-Type"), core::string("application/json"), true);
    // A request that cannot be started takes the same way out as a missing endpoint, so
    // preparation does not hang on it.
    if (!m_Handler->SaveFileFromServer(core::string("config"), url, &headers, m_ConfigRequestBody))
        OnSaveFileFromServerDone(core::string("config"), core::string(), true, 0);
}

void BaseOrreryConnectClient::OnSaveFileFromServerDone(const core::string&, const core::string& entityTag, bool, int)
{
    if (GetState() == kStopped)
        return;
    // The success flag is ignored: after a failed download the second restore reads whatever file
    // is stored, and preparation goes on with that.
    if (!entityTag.empty())
        m_Values.configEtag = entityTag;
    RestoreAsyncConfigFile();
}

void BaseOrreryConnectClient::OnDonePreparing()
{
    ApplyRestoredConfig();
    // Must be set before the start is requested below, since DetermineNextState uses it to choose
    // between started and paused. With the service disabled, events gathered so far are released
    // unsent.
    m_ConfigEnabled = m_ConnectConfig.value.enabled;
    if (!m_ConfigEnabled)
        DropPendingEvents();
    // A negative version means the config gives none, and the current one stays in use.
    if (m_ConnectConfig.value.protocolVersion >= 0)
        m_EventVersion = uint32_t(m_ConnectConfig.value.protocolVersion);
    // Set even if the client was paused in the meantime. It then stays paused, and the next start
    // request finds preparation complete.
    m_Prepared.store(true, std::memory_order_release);
    if (GetState() == kPrepared)
        RequestStateChange(kStarted);
}

// ---- Persistent values and versions -----------------------------------------------------------------

void BaseOrreryConnectClient::SaveSessionValues()
{
    core::string text(kMemCloudService);
    m_Values.ToJsonString(text);
    if (m_UseServiceFiles && m_Handler != nullptr)
        m_Handler->SaveFile(core::string("values"), text);
    else
        PlatformWrapper::SetPlayerPrefsString(core::string("orrery.analytics_values"), text);
}

void BaseOrreryConnectClient::RestoreValuesFile()
{
    core::string text(kMemCloudService);
    // A failed or empty read leaves the values as they were, and the file branch does not fall
    // back to the preferences.
    if (m_UseServiceFiles)
    {
        if (m_Handler != nullptr && m_Handler->RestoreDataFile(core::string("values"), text))
            m_Values.Restore(text);
        return;
    }
    text = PlatformWrapper::GetPlayerPrefsString(core::string("orrery.analytics_values"));
    if (!text.empty())
        m_Values.Restore(text);
}

DeviceInfoEvent::BasicFacts GatherBasicFacts()
{
    DeviceInfoEvent::BasicFacts facts;
    facts.operatingSystem = OperatingSystem();
    facts.applicationVersion = ApplicationVersion();
    facts.engineVersion = PlatformWrapper::GameEngineVersion();
    facts.debugBuild = IsDebugBuild();
    facts.vrDeviceName = PlatformWrapper::GetVRDeviceName();
    facts.vrDeviceModel = PlatformWrapper::GetVRDeviceModel();
    facts.arApp = systeminfo::IsARKitLoaded();
    facts.rootedOrJailbroken = PlatformWrapper::IsRootedOrJailbroken();
    return facts;
}

uint32_t BaseOrreryConnectClient::DeviceInfoUpdater::LookForAppChanges(DeviceInfoEvent& event, uint32_t stored)
{
    const DeviceInfoEvent::BasicFacts& facts = event.facts;
    // The VR and AR facts are not part of this comparison, so a change in them alone reports
    // nothing.
    const bool changed = operatingSystem != facts.operatingSystem || applicationVersion != facts.applicationVersion ||
                         engineVersion != facts.engineVersion || rooted != facts.rootedOrJailbroken ||
                         debugBuild != facts.debugBuild;
    // The remembered facts are refreshed before the hash is checked, so the next call compares
    // against the current ones even if nothing is reported now.
    operatingSystem = facts.operatingSystem;
    applicationVersion = facts.applicationVersion;
    engineVersion = facts.engineVersion;
    rooted = facts.rootedOrJailbroken;
    debugBuild = facts.debugBuild;
    // Both tests must see a change: a fact differs from the remembered one, and the hash differs
    // from the saved one. On a relaunch with the same facts the hash equals the stored value, and
    // returning that value tells the caller to send nothing.
    if (!changed || event.GetDeviceInfoHash() == stored)
        return stored;
    return event.GetDeviceInfoHash();
}

void BaseOrreryConnectClient::LookForVersionChange(bool wasInstalled)
{
    DeviceInfoEvent device(GatherBasicFacts());
    const uint32_t stored = m_Values.appInfoHash;
    const uint32_t found = m_DeviceInfoUpdater.LookForAppChanges(device, stored);
    if (found == stored)
        return;
    m_Values.appInfoHash = found;
    const core::string engineVersion(PlatformWrapper::GameEngineVersion());
    const core::string applicationVersion = ApplicationVersion();
    bool updated = false;
    if (wasInstalled)
    {
        // Carries just the versions that changed. If the application moves from 1.0 to 1.1 on the
        // same engine, the engine field stays empty; if both changed, a single event holds both.
        AppUpdateEvent update{core::string(), core::string()};
        const bool engineChanged = m_Values.engineVersion != engineVersion;
        if (engineChanged)
            update.engineVersion = engineVersion;
        if (m_Values.applicationVersion != applicationVersion)
        {
            update.applicationVersion = applicationVersion;
            QueueCoreEvent(update, true);
            updated = true;
        }
        else if (engineChanged)
        {
            QueueCoreEvent(update, true);
            updated = true;
        }
    }
    // Filled after the early return, so an unchanged launch skips this work. The hash was taken
    // before this, so these details have no influence on it.
    PlatformWrapper::FillDeviceInfo(device.info);
    QueueCoreEvent(device, true);
    // A first install records the versions without an update event, which gives later launches
    // something to compare with. The caller saves them to storage afterwards.
    if (updated || !wasInstalled)
    {
        m_Values.engineVersion = engineVersion;
        m_Values.applicationVersion = applicationVersion;
    }
    BuildSettings* build = GetBuildSettingsPtr();
    // The headset event accompanies the device event, and is sent if the build enables at least
    // one VR device.
    if (build != nullptr && !build->GetEnabledVRDevices().empty())
    {
        XRDeviceInfoEvent xr;
        PlatformWrapper::FillXRDeviceInfo(xr);
        QueueCoreEvent(xr, true);
    }
}
} // namespace Connect
} // namespace OrreryEngine
