#pragma once
// The player's analytics client: created by the connect module, it turns the
// player session's changes into state requests, takes its identity and test
// settings from the connect settings, decides whether core statistics are
// collected at all, and sends appRunning when it pauses or stops.
//
//   OrreryConnectClient::StaticInitialize();     // the connect module's start-up, after the session service
//   GetOrreryConnectClient()->GetDeviceUniqueIdentifier();
//   OrreryConnectClient::StaticDestroy();
//
// Main thread.
#include "Runtime/OrreryConnect/BaseOrreryConnectClient.h"
#include "Runtime/Utilities/AdsIdHandler.h"

#include <vector>

namespace OrreryEngine
{
namespace Connect
{
class OrreryConnectClient : public BaseOrreryConnectClient, public IAdsIdListener
{
public:
    static void StaticInitialize();
    static void StaticDestroy();

    OrreryConnectClient();
    ~OrreryConnectClient() override;

    void OnPlayerSessionStateChanged(uint32_t state, uint64_t sessionId, uint64_t elapsed);
    bool InitConnectClient();
    core::string GetDeviceUniqueIdentifier();
    void PlayerLoopHandler() {}

    void UpdateCoreStatsCountForDeviceStats();
    bool AnyServiceRequestingCoreStats() const;
    void UpdateCoreStatsEnabledCount(const core::string& serviceName, bool enabled);
    uint32_t GetCoreStatsCount() const { return m_CoreStatsServices; }

    bool QueueCoreEvent(CloudWebService::CloudServiceEvent& event, bool force) override;
    using BaseOrreryConnectClient::QueueEvent;

    // Queues the advertising form of deviceInfo for a non-empty identifier without an error.
    void OnAdsIdRequestDone(const core::string& advertisingId, bool trackingEnabled,
                            const core::string& error) override;

    // The process is run by a person (not batch mode); tests install theirs.
    typedef bool (*HumanCheck)();
    static void SetHumanCheck(HumanCheck check);
    // The device's identifier (the platform's vendor identifier); none here by default.
    typedef core::string (*DeviceIdentifierSource)();
    static void SetDeviceIdentifierSource(DeviceIdentifierSource source);

protected:
    CloudServiceHandler* GetCloudService() override;
    void OnEnterStateReady() override;
    void OnEnterStateStarted() override;
    void SendAppRunningEvent() override;
    bool IsServiceEnabled() override { return m_CoreStatsServices != 0; }

private:
    void RegisterGlobalCallbacks();
    // Asks for the advertising identifier once per new session, when advertising
    // is enabled and a person runs the player.
    void HandleAdsId();
    void UnregisterGlobalCallbacks();
    static void OnPlayerSessionStateChangedStatic(unsigned int state, uint64_t sessionId, uint64_t elapsed);
    static void PlayerLoopStep();

    PersistentValues m_PersistentValues;
    bool m_CallbacksRegistered = false;
    bool m_DeviceStatsWanted = true;
    uint32_t m_CoreStatsServices = 0;
    std::vector<core::string> m_CoreStatsServiceNames;
};
} // namespace Connect
} // namespace OrreryEngine

OrreryEngine::Connect::OrreryConnectClient* GetOrreryConnectClient();
