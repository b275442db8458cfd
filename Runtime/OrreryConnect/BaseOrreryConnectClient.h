#pragma once
// The engine side of the analytics service: the session's identity, a small
// state machine (Ready, Prepared, Started, Paused, Stopped), the preparation of
// each session (the stored configuration, then a fresh one from the server),
// the values kept across runs, install and version detection, and the events
// handed to the analytics service handler.
//
//   client.InitializeSession(projectId, productGUIDText, 0);   // Ready
//   client.RequestStateChange(BaseOrreryConnectClient::kStarted);  // Prepared, then Started once prepared
//   client.QueueCoreEvent(event, false);                     // waits until Started
//   client.CloseService();                                   // appRunning, appStop, flush, stop
//
// The main thread requests states and runs the state entries, the configuration
// request and the end of preparation; the handler's worker thread reports the
// restored configuration file. Configuration documents read there are applied
// on the main thread. The pending events are guarded by their lock.
#include "Runtime/CloudWebServices/CloudServiceHandler.h"
#include "Runtime/OrreryConnect/ConnectConfig.h"
#include "Runtime/OrreryConnect/CoreEvents.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

class JSONRead;

namespace OrreryEngine
{
namespace Connect
{
using CloudWebService::CloudEventInfo;
using CloudWebService::CloudServiceConfig;
using CloudWebService::CloudServiceHandler;

// Hands each configuration document to the listeners of the keys it holds.
class ConfigHandler
{
public:
    typedef void (*Listener)(void* userData, const char* key, JSONRead& reader);

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    void AddListener(const char* key, Listener listener, void* userData);
    void RemoveListener(const char* key, Listener listener, void* userData);
    // Listeners of each key the root object has, in key order, then registration order.
    void ConfigChanged(const core::string& document);

private:
    struct Entry
    {
        Listener listener;
        void* userData;
    };
    std::map<std::string, std::vector<Entry>> m_Listeners;
    std::atomic<int32_t> m_References{1};
};

// The game's remote settings ("prefs" of the configuration); scripts hear of each change.
class RemoteSettings
{
public:
    struct Value
    {
        enum Kind
        {
            kInteger = 0,
            kFloat = 1,
            kBoolean = 2,
            kString = 3
        };
        int32_t kind = kString;
        int32_t integer = 0;
        double number = 0.0;
        bool boolean = false;
        core::string text;
    };
    // Runs on the main thread after a change; the scripts' RemoteSettings.CallOnUpdate
    // by default (null puts it back).
    typedef void (*UpdateNotifier)();
    static void SetUpdateNotifier(UpdateNotifier notifier);

    void Register(ConfigHandler* handler);
    void Unregister(ConfigHandler* handler);
    void SetJSON(JSONRead& reader);
    std::map<std::string, Value> GetValues();

private:
    static void ConfigChangedStatic(void* userData, const char* key, JSONRead& reader);
    Mutex m_Lock;
    std::map<std::string, Value> m_Values;
    bool m_Registered = false;
};

class BaseOrreryConnectClient : public CloudWebService::ICloudServiceHandlerListener
{
public:
    enum State
    {
        kNone = 0,
        kReady = 1,
        kPrepared = 2,
        kStarted = 3,
        kPaused = 4,
        kStopped = 5
    };

    explicit BaseOrreryConnectClient(BasePersistentValues& values);
    ~BaseOrreryConnectClient() override;
    BaseOrreryConnectClient(const BaseOrreryConnectClient&) = delete;
    BaseOrreryConnectClient& operator=(const BaseOrreryConnectClient&) = delete;

    bool InitializeSession(const core::string& cloudProjectId, const core::string& productGUID, int32_t initMode);
    bool RequestStateChange(State requested);
    bool DetermineNextState(State requested, State& next) const;
    virtual bool CloseService();
    State GetState() const { return State(m_State.load(std::memory_order_acquire)); }

    virtual bool QueueEvent(CloudEventInfo& info, bool force);
    virtual bool QueueCoreEvent(CloudWebService::CloudServiceEvent& event, bool force);
    bool QueueEvent(CloudWebService::CloudServiceEvent& event, const char* prefix, uint32_t version, bool force);
    void QueueAppRunningEvent(uint32_t duration, uint32_t focus, uint32_t play, uint32_t user);

    void OnSaveFileFromServerDone(const core::string& fileName, const core::string& entityTag, bool modified,
                                  int status) override;
    void OnRestoreFileAsyncDone(const core::string& fileName, const core::string& content, bool success) override;

    void SetConfigUrlOverride(const core::string& url) { m_ConfigUrlOverride = url; }
    void SetEventsUrlOverride(const core::string& url) { m_EventsUrlOverride = m_NewEventsUrlOverride = url; }
    const core::string& GetApplicationId() const { return m_ApplicationId; }
    ConnectSessionInfo& GetSessionHeader() { return m_SessionHeader; }
    ConnectConfig& GetConnectConfig() { return m_ConnectConfig; }
    RemoteSettings& GetRemoteSettings() { return m_RemoteSettings; }
    ConfigHandler* GetConfigHandler() const { return m_ConfigHandler; }
    const CloudServiceConfig& GetDispatcherConfig() const { return m_DispatcherConfig; }
    CloudServiceHandler* GetServiceHandler() const { return m_Handler; }
    bool IsPrepared() const { return m_Prepared.load(std::memory_order_acquire); }
    size_t GetPendingEventCount();
    void SetNewSession(bool pending) { m_NewSession = pending; }
    bool IsNewSession() const { return m_NewSession; }

protected:
    virtual CloudServiceHandler* GetCloudService() = 0;
    virtual void OnEnterStateReady();
    virtual void OnEnterStatePrepared();
    virtual void OnEnterStateStarted();
    virtual void OnEnteringStatePausedOrStopped();
    virtual void OnEnterStatePaused();
    virtual void OnEnterStateStopped();
    virtual void SendAppRunningEvent() = 0;
    virtual bool IsServiceEnabled() = 0;

    void SaveSessionValues();
    void RestoreValuesFile();

    std::atomic<int> m_State{kNone};
    uint32_t m_EventVersion = 1;
    core::string m_EventPrefix{"analytics"};
    BasePersistentValues& m_Values;

private:
    bool ProcessState(State state);
    void RestoreAsyncConfigFile();
    void StartEventHandler();
    void StartEventDispatcher();
    void PrepareCloudServiceConfig();
    void LookForVersionChange(bool wasInstalled);
    void DropPendingEvents();
    // Main thread: a configuration document read on the worker becomes the current one.
    void ApplyRestoredConfig();
    void PrepareConfigRequest();
    void OnDonePreparing();
    static void PrepareConfigRequestJob(void* data);
    static void OnDonePreparingJob(void* data);
    static void ConnectConfigChanged(void* userData, const char* key, JSONRead& reader);
    void ScheduleMainThread(void (*job)(BaseOrreryConnectClient&));

    core::string m_ApplicationId;
    core::string m_CloudProjectId;
    core::string m_ProductGUID;
    std::atomic<bool> m_ValuesRestored{false};
    bool m_NewSession = false;
    std::atomic<bool> m_ConfigDownloaded{false};
    bool m_UseServiceFiles = false;
    std::atomic<bool> m_Prepared{false};
    std::atomic<bool> m_ConfigRequested{false};
    bool m_ConfigEnabled = true;
    bool m_Busy = false;
    core::string m_ConfigUrlOverride;
    core::string m_EventsUrlOverride;
    core::string m_NewEventsUrlOverride;
    core::string m_ConfigRequestBody;
    CloudServiceConfig m_DispatcherConfig;
    CloudServiceHandler* m_Handler = nullptr;
    Mutex m_PendingLock;
    uint32_t m_InitMode = 0;
    struct DeviceInfoUpdater
    {
        core::string operatingSystem, applicationVersion, engineVersion;
        bool rooted = false, debugBuild = false;
        uint32_t LookForAppChanges(DeviceInfoEvent& event, uint32_t stored);
    } m_DeviceInfoUpdater;
    ConnectSessionInfo m_SessionHeader;
    ConfigHandler* m_ConfigHandler;
    ConnectConfig m_ConnectConfig;
    RemoteSettings m_RemoteSettings;
    dynamic_array<CloudEventInfo*> m_PendingEvents{kMemCloudService};
    // The document restored on the worker, waiting for the main thread.
    Mutex m_ConfigTextLock;
    core::string m_RestoredConfig;
    bool m_RestoredConfigPending = false;
};

// The facts the device info event compares; the concrete client fills them from the build.
DeviceInfoEvent::BasicFacts GatherBasicFacts();
} // namespace Connect
} // namespace OrreryEngine
