#pragma once
// What the analytics client keeps across runs, the server's configuration
// ("connect" of the downloaded document) and the session header that heads
// every archived session and upload, with their JSON forms.
//
//   PersistentValues values;
//   values.Restore(storedText);                  // false for an empty text
//   values.ToJsonString(text);                   // {"config_etag":"",...}
//
//   ConnectConfig config;                        // the defaults
//   JSONRead document(downloaded, 0);
//   config.ConfigChanged(document);              // reads "connect" when it is an object
//
//   ConnectSessionInfo header;                   // filled by the client
//   header.ToJsonString("common", body);         // {"common":{"appid":..,...}}
//
// The default endpoints take their hosts from the boot configuration
// ("analytics-config-host", "analytics-events-host", "analytics-data-host"); an
// empty host gives an empty endpoint, which is never contacted. Main thread.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class JSONRead;
class JSONWrite;

namespace OrreryEngine
{
namespace Connect
{
class BasePersistentValues
{
public:
    virtual ~BasePersistentValues() = default;
    virtual void Reset();
    virtual void RestoreValues(JSONRead& reader);
    virtual void SaveValues(JSONWrite& writer);

    // False for an empty text; a text that does not parse changes nothing.
    bool Restore(const core::string& text);
    void ToJsonString(core::string& out);

    core::string configEtag;
    uint32_t appInfoHash = 0;
    bool appInstalled = false;
    core::string engineVersion;
    core::string applicationVersion;

protected:
    template <class TransferFunction> void TransferBaseValues(TransferFunction& transfer);
};

class PersistentValues : public BasePersistentValues
{
public:
    void Reset() override;
    void RestoreValues(JSONRead& reader) override;
    void SaveValues(JSONWrite& writer) override;

    uint64_t customEventTime = 0;
    uint32_t customEventCount = 0;
};

struct GroupingConfig
{
    uint32_t maxNumInQueue = 300;
    uint32_t maxNumInGroup = 30;
    uint32_t minWaitNumInGroup = 1;
    uint32_t maxTimeoutInSec = 300;
    uint32_t archivedSessionExpiryTimeInSec = 2592000;
    uint32_t maxContinuousRequest = 20;
    uint32_t maxContinuousRequestTimeoutInSec = 60;

    static const char* GetTypeString() { return "GroupingConfig"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SessionConfig
{
    SessionConfig() { ResetValues(); }
    void ResetValues();

    int32_t resumeTimeoutInSec = 1800;
    dynamic_array<int32_t> dispatchRetryInSec{kMemCloudService};
    GroupingConfig grouping;

    static const char* GetTypeString() { return "SessionConfig"; }
    void Transfer(JSONRead& reader);
};

struct ConfigValue
{
    ConfigValue() { ResetValues(); }
    void ResetValues();

    bool enabled = true;
    bool limitUserTracking = false;
    core::string configEndPoint;
    core::string eventsEndPoint;
    core::string eventsNewEndPoint;
    int32_t protocolVersion = -1;
    dynamic_array<int32_t> appRunningTimeoutInSec{kMemCloudService};
    SessionConfig session;

    static const char* GetTypeString() { return "ConfigValue"; }
    void Transfer(JSONRead& reader);
};

extern const int32_t kDefaultAppRunningTimeout[6];
extern const int32_t kDefaultNetworkTimeout[6];

class ConnectConfig
{
public:
    // Reads "connect" of the document's root object; a missing key or object leaves the values.
    void ConfigChanged(JSONRead& document);
    // A timeout table from "key" of the current node: at most limit non-zero
    // entries; an empty or all-zero array keeps the table. True when one was taken.
    static bool RestoreTimeoutConfig(JSONRead& reader, const char* key, size_t limit, dynamic_array<int32_t>& table);

    bool registered = false;
    ConfigValue value;
};

// The default endpoints: empty when their host is not configured.
core::string DefaultConfigEndPoint();
core::string DefaultEventsEndPoint();
core::string DefaultEventsNewEndPoint();

struct ConnectSessionInfo
{
    core::string appId;
    core::string userId;
    uint64_t sessionId = 0;
    core::string platform;
    uint32_t platformId = 0;
    core::string sdkVersion;
    uint64_t sessionCount = 0;
    bool debugDevice = false;
    core::string cloudUserId;
    core::string cloudProjectId;
    core::string organizationId;
    core::string localProjectId;
    core::string buildGUID;
    core::string machineId;
    core::string deviceId;
    core::string hubSessionGUID;
    bool serviceDisabled = false;

    void ToJsonString(core::string& out) const;
    // Wrapped as the only member of an outer object.
    void ToJsonString(const char* key, core::string& out) const;
    void Write(JSONWrite& writer) const;
};
} // namespace Connect
} // namespace OrreryEngine
