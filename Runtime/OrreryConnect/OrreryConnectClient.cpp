/*
 * Drives the analytics client from player session changes. A start or resume records the session
 * in the shared header, initializes the client if it has not run or was stopped, then requests the
 * started state; a pause requests the paused state and a stop closes the service. Entering the
 * ready and started states fills in identity and may ask for an advertising identifier, whose
 * answer comes back as a queued event. QueueCoreEvent accepts events only while a named service is
 * counted as wanting statistics and the configuration is enabled. The static callbacks reach one
 * global instance and do nothing while it is null.
 */
#include "Runtime/OrreryConnect/OrreryConnectClient.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/CloudWebServices/CloudWebServicesManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/OrreryConnect/OrreryConnectService.h"
#include "Runtime/OrreryConnect/OrreryConnectSettings.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/OrreryGUID.h"

#include <algorithm>

namespace OrreryEngine
{
namespace Connect
{
namespace orrery_connect_client_detail
{
OrreryConnectClient* g_Client = nullptr;
OrreryConnectClient::HumanCheck g_HumanCheck = &IsHumanControllingUs;

core::string NoDeviceIdentifier()
{
    return core::string();
}
OrreryConnectClient::DeviceIdentifierSource g_DeviceIdentifier = &NoDeviceIdentifier;
} // namespace orrery_connect_client_detail

using namespace orrery_connect_client_detail;

void OrreryConnectClient::SetHumanCheck(HumanCheck check)
{
    // Null restores the default, so the pointer can be called without a check.
    g_HumanCheck = check != nullptr ? check : &IsHumanControllingUs;
}

void OrreryConnectClient::SetDeviceIdentifierSource(DeviceIdentifierSource source)
{
    g_DeviceIdentifier = source != nullptr ? source : &NoDeviceIdentifier;
}

void OrreryConnectClient::StaticInitialize()
{
    if (g_Client != nullptr)
        return;
    g_Client = ORRERY_NEW(OrreryConnectClient, kMemCloudService);
    // Registered after g_Client is set, because the static callbacks reach the instance through
    // it.
    g_Client->RegisterGlobalCallbacks();
}

void OrreryConnectClient::StaticDestroy()
{
    if (g_Client == nullptr)
        return;
    g_Client->UnregisterGlobalCallbacks();
    ORRERY_DELETE(g_Client, kMemCloudService);
}

// The base constructor runs before m_PersistentValues is constructed, so it must not read or write
// the values yet.
OrreryConnectClient::OrreryConnectClient() : BaseOrreryConnectClient(m_PersistentValues)
{
    m_EventPrefix = "analytics";
    m_EventVersion = 1;
    UpdateCoreStatsCountForDeviceStats();
}

// After StaticDestroy the callbacks are already gone and the flag makes the second call a no-op.
// CloseService runs here, not in a base destructor, so that virtual calls it makes still reach
// this class's overrides.
OrreryConnectClient::~OrreryConnectClient()
{
    UnregisterGlobalCallbacks();
    CloseService();
}

void OrreryConnectClient::RegisterGlobalCallbacks()
{
    if (m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = true;
    GlobalCallbacks::Get().playerSessionStateChanged.Register(&OnPlayerSessionStateChangedStatic);
    GetRemoteSettings().Register(GetConfigHandler());
    gPlayerLoopCallbacks.EarlyUpdate.OrreryConnectClientUpdate = &PlayerLoopStep;
}

void OrreryConnectClient::UnregisterGlobalCallbacks()
{
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    gPlayerLoopCallbacks.EarlyUpdate.OrreryConnectClientUpdate = nullptr;
    GlobalCallbacks::Get().playerSessionStateChanged.Unregister(&OnPlayerSessionStateChangedStatic);
    GetRemoteSettings().Unregister(GetConfigHandler());
}

void OrreryConnectClient::PlayerLoopStep()
{
    if (g_Client != nullptr)
        g_Client->PlayerLoopHandler();
}

void OrreryConnectClient::OnPlayerSessionStateChangedStatic(unsigned int state, uint64_t sessionId, uint64_t elapsed)
{
    if (g_Client != nullptr)
        g_Client->OnPlayerSessionStateChanged(state, sessionId, elapsed);
}

// ---- Session and identity ---------------------------------------------------------------------------

void OrreryConnectClient::OnPlayerSessionStateChanged(uint32_t state, uint64_t sessionId, uint64_t)
{
    switch (state)
    {
    case OrreryConnectService::kSessionPaused:
        RequestStateChange(kPaused);
        return;
    case OrreryConnectService::kSessionStopped:
        CloseService();
        return;
    case OrreryConnectService::kSessionStarted:
    case OrreryConnectService::kSessionResumed:
        break;
    default:
        return;
    }
    ConnectSessionInfo& header = GetSessionHeader();
    // Compare before the next line overwrites the old id. With 0 in the header, a start with id 41
    // is a new session; a later resume with 41 is not.
    SetNewSession(sessionId != header.sessionId);
    header.sessionId = sessionId;
    if (OrreryConnectService* service = GetOrreryConnectServicePtr())
        header.sessionCount = service->GetPlayerSessionCount();
    const State current = GetState();
    // A resume from pause skips initialization; a first start or one after a stop needs it, and a
    // failure there leaves the started state unrequested.
    if ((current == kNone || current == kStopped) && !InitConnectClient())
        return;
    RequestStateChange(kStarted);
}

bool OrreryConnectClient::InitConnectClient()
{
    OrreryConnectSettings* settings = GetOrreryConnectSettingsPtr();
    if (settings == nullptr)
        return false;
    core::string configUrl, eventsUrl;
    int32_t initMode = -1;
    // Test mode takes its endpoints and mode from the settings and skips the human check;
    // otherwise a process without a person ends here and no session is initialized.
    if (settings->m_TestMode)
    {
        configUrl = settings->m_TestConfigUrl;
        eventsUrl = settings->m_TestEventUrl;
        initMode = settings->m_TestInitMode;
    }
    else if (!g_HumanCheck())
        return false;
    // Modes outside 0 to 2 become 0: the untouched -1 and a test value of 3 both do, while 2
    // stays.
    if (initMode < 0 || initMode > 2)
        initMode = 0;
    if (!configUrl.empty())
        SetConfigUrlOverride(configUrl);
    if (!eventsUrl.empty())
        SetEventsUrlOverride(eventsUrl);
    const PlayerSettings* player = GetPlayerSettingsPtr();
    const core::string projectId = player != nullptr ? player->GetCloudProjectId() : core::string();
    const core::string productGUID = player != nullptr ? GUIDToString(player->GetProductGUID()) : core::string();
    return InitializeSession(projectId, productGUID, initMode);
}

core::string OrreryConnectClient::GetDeviceUniqueIdentifier()
{
    // While tracking is limited the identifier source is not even called; the header gets this
    // fixed word instead.
    if (GetConnectConfig().value.limitUserTracking)
        return core::string("unknown");
    return g_DeviceIdentifier();
}

CloudServiceHandler* OrreryConnectClient::GetCloudService()
{
    CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr();
    return manager != nullptr ? manager->GetCloudService(CloudServiceHandler::kAnalytics) : nullptr;
}

// ---- Core statistics --------------------------------------------------------------------------------

bool OrreryConnectClient::AnyServiceRequestingCoreStats() const
{
    const OrreryConnectSettings* settings = GetOrreryConnectSettingsPtr();
    return settings != nullptr && settings->AnyServiceRequestingCoreStats();
}

void OrreryConnectClient::UpdateCoreStatsCountForDeviceStats()
{
    const bool wanted = m_DeviceStatsWanted && GetConnectConfig().value.enabled && AnyServiceRequestingCoreStats();
    UpdateCoreStatsEnabledCount(core::string("deviceStats"), wanted);
}

// Keeps the name list and the counter in step, so repeated calls count a service once:
// "deviceStats" enabled twice gives 1, disabled once gives 0. IsServiceEnabled reads that counter,
// so removing the last name turns event queueing off.
void OrreryConnectClient::UpdateCoreStatsEnabledCount(const core::string& serviceName, bool enabled)
{
    const auto found = std::find(m_CoreStatsServiceNames.begin(), m_CoreStatsServiceNames.end(), serviceName);
    const bool listed = found != m_CoreStatsServiceNames.end();
    if (!listed && enabled)
    {
        m_CoreStatsServiceNames.push_back(serviceName);
        ++m_CoreStatsServices;
    }
    else if (listed && !enabled)
    {
        m_CoreStatsServiceNames.erase(found);
        if (m_CoreStatsServices != 0)
            --m_CoreStatsServices;
    }
}

bool OrreryConnectClient::QueueCoreEvent(CloudWebService::CloudServiceEvent& event, bool force)
{
    if (!IsServiceEnabled() || !GetConnectConfig().value.enabled)
        return false;
    return BaseOrreryConnectClient::QueueEvent(event, m_EventPrefix.c_str(), m_EventVersion, force);
}

void OrreryConnectClient::SendAppRunningEvent()
{
    OrreryConnectService* service = GetOrreryConnectServicePtr();
    // Milliseconds, cut down to whole seconds below: 59900 becomes 59. The other three durations
    // go as 0, which AppRunningEvent leaves out of its JSON.
    const uint64_t elapsed = service != nullptr ? service->GetPlayerSessionElapsedTime() : 0;
    QueueAppRunningEvent(uint32_t(elapsed / 1000), 0, 0, 0);
}

void OrreryConnectClient::OnEnterStateReady()
{
    // Counted again because the configuration may have changed since the constructor's count.
    UpdateCoreStatsCountForDeviceStats();
    ConnectSessionInfo& header = GetSessionHeader();
    header.deviceId = GetDeviceUniqueIdentifier();
    const BuildSettings* build = GetBuildSettingsPtr();
    header.buildGUID = build != nullptr ? GUIDToString(build->GetBuildGUID()) : core::string();
    BaseOrreryConnectClient::OnEnterStateReady();
}

void OrreryConnectClient::OnEnterStateStarted()
{
    if (!GetConnectConfig().value.limitUserTracking)
        HandleAdsId();
    BaseOrreryConnectClient::OnEnterStateStarted();
}

void OrreryConnectClient::HandleAdsId()
{
    const OrreryConnectSettings* settings = GetOrreryConnectSettingsPtr();
    // IsNewSession keeps a resume of the same session from asking again; the session callback sets
    // that flag before it requests the started state.
    if (settings == nullptr || !settings->m_OrreryAdsSettings.m_Enabled || !g_HumanCheck() || !IsNewSession())
        return;
    GetAdsIdHandler().RequestAdsIdAsync(this);
}

void OrreryConnectClient::OnAdsIdRequestDone(const core::string& advertisingId, bool trackingEnabled,
                                             const core::string& error)
{
    // An empty identifier must stop here: DeviceInfoEvent would otherwise write its full form with
    // blank facts and a zero hash.
    if (!error.empty() || advertisingId.empty())
        return;
    DeviceInfoEvent event(advertisingId, trackingEnabled);
    QueueCoreEvent(event, false);
}
} // namespace Connect
} // namespace OrreryEngine

// Null until StaticInitialize has run, so callers must check.
OrreryEngine::Connect::OrreryConnectClient* GetOrreryConnectClient()
{
    return OrreryEngine::Connect::orrery_connect_client_detail::g_Client;
}
