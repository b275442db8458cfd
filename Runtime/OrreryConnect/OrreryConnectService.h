#pragma once
// The player's analytics session: running, paused or stopped, a random 64-bit
// id, the number of sessions started on the device, the running time and the
// device's cloud user id. The engine's pause, quit, domain-reload and
// scene-load notifications drive it; every accepted change is announced on the
// global session-state list as (state, session id, elapsed milliseconds).
//
//   OrreryConnectService::StaticInitialize();        // the connect module's start-up
//   GetOrreryConnectService().GetPlayerSessionId();  // 0 until the first scene load
//   OrreryConnectService::StaticDestroy();
//
// A session resumed within 30 minutes continues; a later resume starts a new
// one. Id and count are kept in the player preferences. Main thread.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class AwakeFromLoadQueue;

class OrreryConnectService
{
public:
    enum SessionState : uint32_t
    {
        kSessionStopped = 0,
        kSessionStarted = 1,
        kSessionPaused = 2,
        kSessionResumed = 3
    };
    static constexpr uint64_t kNewSessionAfterMilliseconds = 1800000;

    static void StaticInitialize();
    static void StaticDestroy();

    virtual ~OrreryConnectService();

    void OnPlayerStateChanged(SessionState state);
    SessionState GetPlayerSessionState() const { return m_State; }
    uint64_t GetPlayerSessionId() const { return m_SessionId; }
    uint64_t GetPlayerSessionCount() const { return m_SessionCount; }
    uint64_t GetPlayerSessionElapsedTime() const;
    // The device's 32-character id: stored, else the old installation's, else a new GUID.
    const core::string& GetPlayerUserId();

private:
    OrreryConnectService() = default;
    void RegisterGlobalCallbacks();
    void UnregisterGlobalCallbacks();
    void OnPlayerSessionStateChanged(bool changed);

    static void OnPaused(bool paused);
    static void OnStopped();
    static void OnSceneLoadedBeforeAwake(int scene, AwakeFromLoadQueue& queue, int loadingMode);

    bool m_CallbacksRegistered = false;
    SessionState m_State = kSessionStopped;
    uint64_t m_SessionId = 0;
    uint64_t m_SessionCount = 0;
    uint64_t m_Elapsed = 0;
    uint64_t m_ResumedAt = 0;
    uint64_t m_PausedAt = 0;
    core::string m_UserId;
};

OrreryConnectService& GetOrreryConnectService();
OrreryConnectService* GetOrreryConnectServicePtr();
