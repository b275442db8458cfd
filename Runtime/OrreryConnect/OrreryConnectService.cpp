/*
 * Tracks one play session through start, pause, resume and stop, and gives the device a lasting
 * user id. Static handlers on the engine's global callbacks forward to a single instance, which
 * filters each transition, moves its clock marks, opens a new session where needed and then
 * announces the result. StaticInitialize must run before GetOrreryConnectService is used, because
 * that accessor dereferences the instance pointer without a test.
 */
#include "Runtime/OrreryConnect/OrreryConnectService.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/OrreryConnect/ConnectScripting.h"
#include "Runtime/OrreryConnect/OrreryConnectSettings.h"
#include "Runtime/OrreryConnect/PlatformWrapper.h"
#include "Runtime/Utilities/OrreryGUID.h"

namespace PlatformWrapper = OrreryEngine::PlatformWrapper;

namespace
{
OrreryConnectService* g_Service = nullptr;

const char kSessionIdKey[] = "orrery.player_sessionid";
const char kSessionCountKey[] = "orrery.player_session_count";
const char kUserIdKey[] = "orrery.cloud_userid";
const char kNoUserId[] = "00000000000000000000000000000000";

// Fractions are cut off, so 1234.9 gives 1234. A zero or negative reading gives 0, since
// converting a negative double to an unsigned type is undefined.
uint64_t Now()
{
    const double now = PlatformWrapper::GetTimeSinceStartupInMilliseconds();
    return now > 0.0 ? uint64_t(now) : 0;
}
} // namespace

void OrreryConnectService::StaticInitialize()
{
    if (g_Service != nullptr)
        return;
    g_Service = ORRERY_NEW(OrreryConnectService, kMemCloudService);
    g_Service->RegisterGlobalCallbacks();
}

void OrreryConnectService::StaticDestroy()
{
    if (g_Service == nullptr)
        return;
    // Unregistering comes first, so that no engine callback can reach the instance while it is
    // being deleted.
    g_Service->UnregisterGlobalCallbacks();
    ORRERY_DELETE(g_Service, kMemCloudService);
}

OrreryConnectService::~OrreryConnectService() = default;

OrreryConnectService& GetOrreryConnectService()
{
    return *g_Service;
}

OrreryConnectService* GetOrreryConnectServicePtr()
{
    return g_Service;
}

void OrreryConnectService::RegisterGlobalCallbacks()
{
    if (m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = true;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.playerPaused.Register(&OnPaused);
    callbacks.playerQuit.Register(&OnStopped);
    callbacks.exitPlayModeBeforeAwakeInEditMode.Register(&OnStopped);
    callbacks.didReloadMonoDomain.Register(&OnStopped);
    callbacks.sceneLoadedBeforeAwake.Register(&OnSceneLoadedBeforeAwake);
}

void OrreryConnectService::UnregisterGlobalCallbacks()
{
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.playerPaused.Unregister(&OnPaused);
    callbacks.playerQuit.Unregister(&OnStopped);
    callbacks.exitPlayModeBeforeAwakeInEditMode.Unregister(&OnStopped);
    callbacks.didReloadMonoDomain.Unregister(&OnStopped);
    callbacks.sceneLoadedBeforeAwake.Unregister(&OnSceneLoadedBeforeAwake);
}

void OrreryConnectService::OnPaused(bool paused)
{
    if (g_Service)
        g_Service->OnPlayerStateChanged(paused ? kSessionPaused : kSessionResumed);
}

void OrreryConnectService::OnStopped()
{
    if (g_Service)
        g_Service->OnPlayerStateChanged(kSessionStopped);
}

void OrreryConnectService::OnSceneLoadedBeforeAwake(int, AwakeFromLoadQueue&, int loadingMode)
{
    // Only the loads that start the game's scenes begin a session.
    if (g_Service && (loadingMode == 2 || loadingMode == 4))
        g_Service->OnPlayerStateChanged(kSessionStarted);
}

void OrreryConnectService::OnPlayerStateChanged(SessionState state)
{
    // Repeated states are dropped, and a stopped session accepts only a start: a pause or resume
    // before the first scene load is neither recorded nor announced.
    if (state == m_State || (m_State == kSessionStopped && state != kSessionStarted))
        return;
    const uint64_t now = Now();
    m_State = state;
    bool changed = false;
    if (state == kSessionStarted || state == kSessionResumed)
    {
        // Signed, so that a clock reading before the pause mark gives a negative gap and not a
        // huge one. After a pause at 60000, a resume at 1860000 has a gap of exactly 1800000 and
        // continues the session; at 1860001 it opens a new one.
        const int64_t gap = int64_t(now) - int64_t(m_PausedAt);
        m_ResumedAt = now;
        if (gap > int64_t(kNewSessionAfterMilliseconds) || state == kSessionStarted || m_SessionId == 0)
        {
            m_Elapsed = 0;
            m_SessionId = PlatformWrapper::GenerateRandomId();
            // The count goes on from the stored value, so a stored 4 becomes 5. The sync follows
            // once both count and id are written.
            m_SessionCount = PlatformWrapper::GetPlayerPrefsUInt64(kSessionCountKey, m_SessionCount) + 1;
            PlatformWrapper::SetPlayerPrefsUInt64(kSessionCountKey, m_SessionCount);
            PlatformWrapper::SetPlayerPrefsUInt64(kSessionIdKey, m_SessionId);
            PlatformWrapper::SyncPlayerPrefs();
            changed = true;
        }
    }
    else
    {
        if (m_ResumedAt != 0)
            m_Elapsed += now - m_ResumedAt;
        m_PausedAt = now;
    }
    OnPlayerSessionStateChanged(changed);
}

void OrreryConnectService::OnPlayerSessionStateChanged(bool changed)
{
    GlobalCallbacks::Get().playerSessionStateChanged.Invoke(uint32_t(m_State), m_SessionId, m_Elapsed);
    // The scripts hear of it after the native listeners.
    NotifyScriptsOfSessionState(uint32_t(m_State), m_SessionId, m_Elapsed, changed);
}

uint64_t OrreryConnectService::GetPlayerSessionElapsedTime() const
{
    const bool running = m_State == kSessionStarted || m_State == kSessionResumed;
    if (!running || m_ResumedAt == 0)
        return m_Elapsed;
    // Adds the stretch still running to the stored total: 5000 stored, resumed at 20000 and read
    // at 23000 gives 8000.
    return m_Elapsed + (Now() - m_ResumedAt);
}

// The first source that yields an id wins and is cached in m_UserId, so later calls skip the
// preferences. The returned reference points at that member and ends with the service.
const core::string& OrreryConnectService::GetPlayerUserId()
{
    if (!m_UserId.empty())
        return m_UserId;
    m_UserId = PlatformWrapper::GetPlayerPrefsString(kUserIdKey);
    // A stored kNoUserId counts as missing, and the next step overwrites it in m_UserId.
    if (!m_UserId.empty() && m_UserId != kNoUserId)
        return m_UserId;
    m_UserId = OrreryAnalyticsSettings::GetOldUserId();
    if (!m_UserId.empty())
    {
        PlatformWrapper::SetPlayerPrefsString(kUserIdKey, m_UserId);
        return m_UserId;
    }
    OrreryGUID guid;
    guid.Init();
    m_UserId = GUIDToString(guid);
    PlatformWrapper::SetPlayerPrefsString(kUserIdKey, m_UserId);
    PlatformWrapper::SyncPlayerPrefs();
    return m_UserId;
}
