#include "Runtime/OrreryConnect/ConnectConfig.h"

#include "Modules/JSONSerialize/JSONSerialize.h"
#include "Runtime/OrreryConnect/EventWriting.h"
#include "Runtime/Bootstrap/BootConfig.h"

#include <algorithm>
#include <iterator>

namespace OrreryEngine
{
namespace Connect
{
using namespace event_writing;

const int32_t kDefaultAppRunningTimeout[6] = {60, 120, 120, 300, 600, 900};
const int32_t kDefaultNetworkTimeout[6] = {1, 2, 30, 60, 120, 300};

namespace
{
const size_t kTimeoutTableLimit = 20;

core::string EndPoint(const char* hostKey, const char* path)
{
    const char* host = BootConfig::GetGlobalConfig().GetValue(hostKey);
    if (host == nullptr || *host == '\0')
        return core::string();
    core::string url("https://");
    url += host;
    url += path;
    return url;
}

template <size_t N> void Assign(dynamic_array<int32_t>& table, const int32_t (&values)[N])
{
    table.clear();
    table.insert(table.end(), std::begin(values), std::end(values));
}

} // namespace

core::string DefaultConfigEndPoint()
{
    return EndPoint("analytics-config-host", "");
}
core::string DefaultEventsEndPoint()
{
    return EndPoint("analytics-events-host", "/v1/events");
}
core::string DefaultEventsNewEndPoint()
{
    return EndPoint("analytics-data-host", "/v1/events");
}

// ---- Persistent values ----------------------------------------------------------------------------

template <class TransferFunction> void BasePersistentValues::TransferBaseValues(TransferFunction& transfer)
{
    transfer.Transfer(configEtag, "config_etag");
    transfer.Transfer(appInfoHash, "app_info_hash");
    transfer.Transfer(appInstalled, "app_installed");
    transfer.Transfer(engineVersion, "engine_ver");
    transfer.Transfer(applicationVersion, "app_ver");
}

void BasePersistentValues::Reset()
{
    appInfoHash = 0;
    appInstalled = false;
    configEtag.clear();
}

void BasePersistentValues::RestoreValues(JSONRead& reader)
{
    TransferBaseValues(reader);
}

void BasePersistentValues::SaveValues(JSONWrite& writer)
{
    TransferBaseValues(writer);
}

bool BasePersistentValues::Restore(const core::string& text)
{
    if (text.empty())
        return false;
    JSONRead reader(text.c_str(), 0);
    RestoreValues(reader);
    return true;
}

void BasePersistentValues::ToJsonString(core::string& out)
{
    JSONWrite writer(0);
    SaveValues(writer);
    writer.OutputToString(out);
}

void PersistentValues::Reset()
{
    BasePersistentValues::Reset();
    customEventTime = 0;
    customEventCount = 0;
}

void PersistentValues::RestoreValues(JSONRead& reader)
{
    TransferBaseValues(reader);
    reader.Transfer(customEventTime, "custom_event_time");
    reader.Transfer(customEventCount, "custom_event_count");
}

void PersistentValues::SaveValues(JSONWrite& writer)
{
    TransferBaseValues(writer);
    writer.Transfer(customEventTime, "custom_event_time");
    writer.Transfer(customEventCount, "custom_event_count");
}

// ---- Server configuration ---------------------------------------------------------------------------

template <class TransferFunction> void GroupingConfig::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(maxNumInQueue, "max_num_in_queue");
    transfer.Transfer(maxNumInGroup, "max_num_in_group");
    transfer.Transfer(minWaitNumInGroup, "min_wait_num_in_group");
    transfer.Transfer(maxTimeoutInSec, "max_timeout_in_sec");
    transfer.Transfer(archivedSessionExpiryTimeInSec, "archived_session_expiry_time_in_sec");
    transfer.Transfer(maxContinuousRequest, "max_continuous_request");
    transfer.Transfer(maxContinuousRequestTimeoutInSec, "max_continuous_request_timeout_in_sec");
}

void SessionConfig::ResetValues()
{
    resumeTimeoutInSec = 1800;
    Assign(dispatchRetryInSec, kDefaultNetworkTimeout);
    grouping = GroupingConfig();
}

void SessionConfig::Transfer(JSONRead& reader)
{
    int32_t resume = 0;
    reader.Transfer(resume, "resume_timeout_in_sec");
    if (resume != 0)
        resumeTimeoutInSec = resume;
    ConnectConfig::RestoreTimeoutConfig(reader, "dispatch_retry_in_sec", kTimeoutTableLimit, dispatchRetryInSec);
    reader.Transfer(grouping, "grouping");
}

void ConfigValue::ResetValues()
{
    enabled = true;
    limitUserTracking = false;
    configEndPoint = DefaultConfigEndPoint();
    eventsEndPoint = DefaultEventsEndPoint();
    eventsNewEndPoint = DefaultEventsNewEndPoint();
    protocolVersion = -1;
    Assign(appRunningTimeoutInSec, kDefaultAppRunningTimeout);
    session.ResetValues();
}

void ConfigValue::Transfer(JSONRead& reader)
{
    reader.Transfer(enabled, "enabled");
    reader.Transfer(limitUserTracking, "limit_user_tracking");
    reader.Transfer(configEndPoint, "config_end_point");
    reader.Transfer(eventsEndPoint, "events_end_point");
    reader.Transfer(eventsNewEndPoint, "events_new_end_point");
    reader.Transfer(protocolVersion, "protocol_version");
    ConnectConfig::RestoreTimeoutConfig(reader, "app_running_timeout_in_sec", kTimeoutTableLimit,
                                        appRunningTimeoutInSec);
    reader.Transfer(session, "session");
}

void ConnectConfig::ConfigChanged(JSONRead& document)
{
    document.Transfer(value, "connect");
}

bool ConnectConfig::RestoreTimeoutConfig(JSONRead& reader, const char* key, size_t limit,
                                         dynamic_array<int32_t>& table)
{
    dynamic_array<int32_t> read(kMemTempAlloc);
    reader.Transfer(read, key);
    bool taken = false;
    for (size_t i = 0; i < std::min(read.size(), limit); ++i)
    {
        if (read[i] == 0)
            continue;
        if (!taken)
            table.clear();
        taken = true;
        table.push_back(read[i]);
    }
    return taken;
}

// ---- Session header ----------------------------------------------------------------------------------

void ConnectSessionInfo::Write(JSONWrite& writer) const
{
    PutText(writer, "appid", appId);
    PutText(writer, "userid", userId);
    Put(writer, "sessionid", sessionId);
    PutText(writer, "platform", platform);
    Put(writer, "platformid", platformId);
    PutText(writer, "sdk_ver", sdkVersion);
    if (sessionCount != 0)
        Put(writer, "session_count", sessionCount);
    if (debugDevice)
        Put(writer, "debug_device", true);
    PutTextIfAny(writer, "clouduserid", cloudUserId);
    PutTextIfAny(writer, "cloudprojectid", cloudProjectId);
    PutTextIfAny(writer, "organizationid", organizationId);
    PutTextIfAny(writer, "localprojectid", localProjectId);
    PutTextIfAny(writer, "build_guid", buildGUID);
    PutTextIfAny(writer, "machineid", machineId);
    PutTextIfAny(writer, "deviceid", deviceId);
    PutTextIfAny(writer, "hub_session_guid", hubSessionGUID);
    if (serviceDisabled)
        Put(writer, "service_disabled", true);
}

namespace
{
struct HeaderValue
{
    const ConnectSessionInfo* info;
    const char* JSONTypeName() const { return "ConnectSessionInfo"; }
    void WriteJSON(JSONWrite& writer) { info->Write(writer); }
};
} // namespace

void ConnectSessionInfo::ToJsonString(core::string& out) const
{
    JSONWrite writer(0);
    Write(writer);
    writer.OutputToString(out);
}

void ConnectSessionInfo::ToJsonString(const char* key, core::string& out) const
{
    JSONWrite writer(0);
    HeaderValue header{this};
    writer.Transfer(header, key);
    writer.OutputToString(out);
}
} // namespace Connect
} // namespace OrreryEngine
