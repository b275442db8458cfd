// The values kept across runs, the server configuration's reading rules and the
// session header's members.
#include "Modules/JSONSerialize/JSONSerialize.h"
#include "Runtime/OrreryConnect/ConnectConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using OrreryEngine::Connect::ConnectConfig;
using OrreryEngine::Connect::ConnectSessionInfo;
using OrreryEngine::Connect::PersistentValues;

// Copies into a std::vector so that a table can be compared with a literal list and printed when
// they differ.
std::vector<int32_t> Table(const dynamic_array<int32_t>& table)
{
    return std::vector<int32_t>(table.begin(), table.end());
}

TEST(PersistentValues, RestoreSaveAndReset)
{
    PersistentValues values;
    // Empty text counts as nothing to restore and gives false. Text that is not JSON still gives
    // true, but leaves the members at their defaults.
    EXPECT_FALSE(values.Restore(core::string()));
    EXPECT_TRUE(values.Restore(core::string("not json")));
    EXPECT_FALSE(values.appInstalled);
    ASSERT_TRUE(values.Restore(core::string("{\"config_etag\":\"e1\",\"app_info_hash\":7,\"app_installed\":true,"
                                            "\"app_ver\":\"2\",\"custom_event_count\":3}")));
    EXPECT_STREQ("e1", values.configEtag.c_str());
    EXPECT_EQ(7u, values.appInfoHash);
    EXPECT_TRUE(values.appInstalled);
    core::string text;
    values.ToJsonString(text);
    // Every member is written, also those the restored document did not have: engine_ver comes out
    // empty and custom_event_time as 0.
    EXPECT_STREQ("{\"config_etag\":\"e1\",\"app_info_hash\":7,\"app_installed\":true,\"engine_ver\":\"\","
                 "\"app_ver\":\"2\",\"custom_event_time\":0,\"custom_event_count\":3}",
                 text.c_str());
    // Reset clears the configuration tag, the hash and the event count, but not the versions.
    values.Reset();
    EXPECT_EQ(0u, values.appInfoHash);
    EXPECT_TRUE(values.configEtag.empty());
    EXPECT_STREQ("2", values.applicationVersion.c_str()); // versions stay
    EXPECT_EQ(0u, values.customEventCount);
}

// Starts from a new ConnectConfig each time, so a member the document leaves out shows its default
// and nothing carries over between calls.
ConnectConfig Read(const char* document)
{
    ConnectConfig config;
    JSONRead reader(document, 0);
    config.ConfigChanged(reader);
    return config;
}

TEST(ConnectConfig, DefaultsAndWhatADocumentChanges)
{
    const ConnectConfig defaults = Read("{}");
    EXPECT_TRUE(defaults.value.enabled);
    EXPECT_EQ(-1, defaults.value.protocolVersion);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 30, 60, 120, 300}), Table(defaults.value.session.dispatchRetryInSec));
    EXPECT_EQ((std::vector<int32_t>{60, 120, 120, 300, 600, 900}), Table(defaults.value.appRunningTimeoutInSec));
    EXPECT_EQ(30u, defaults.value.session.grouping.maxNumInGroup);
    // No host is configured: the default endpoints are empty, never contacted.
    EXPECT_TRUE(defaults.value.eventsEndPoint.empty());
    // A "connect" that is a number instead of an object is passed over and the defaults remain.
    EXPECT_EQ(30u, Read("{\"connect\":5}").value.session.grouping.maxNumInGroup);

    // Mixes accepted values with zeros, which the reader treats as not given.
    const ConnectConfig changed = Read("{\"connect\":{\"enabled\":false,\"protocol_version\":1,\"session\":{"
                                       "\"resume_timeout_in_sec\":0,\"dispatch_retry_in_sec\":[0,5,0,7],"
                                       "\"grouping\":{\"max_num_in_group\":10}}}}");
    EXPECT_FALSE(changed.value.enabled);
    EXPECT_EQ(1, changed.value.protocolVersion);
    EXPECT_EQ(1800, changed.value.session.resumeTimeoutInSec); // 0 leaves the value
    // Zero entries are dropped and the others keep their order: [0,5,0,7] becomes [5,7].
    EXPECT_EQ((std::vector<int32_t>{5, 7}), Table(changed.value.session.dispatchRetryInSec));
    EXPECT_EQ(10u, changed.value.session.grouping.maxNumInGroup);
    // Changing one member of "grouping" leaves its neighbour at the default.
    EXPECT_EQ(300u, changed.value.session.grouping.maxNumInQueue);

    // With only zeros in the list no entry is left, so the six default delays stay in place
    // instead of an empty table.
    EXPECT_EQ(6u, Read("{\"connect\":{\"session\":{\"dispatch_retry_in_sec\":[0,0]}}}")
                      .value.session.dispatchRetryInSec.size());
    // Builds the list 1 to 25; the last entry also closes the four open brackets and braces.
    std::string many = "{\"connect\":{\"session\":{\"dispatch_retry_in_sec\":[";
    for (int i = 1; i <= 25; ++i)
        many += std::to_string(i) + (i < 25 ? "," : "]}}}");
    const ConnectConfig limited = Read(many.c_str());
    // Only the first 20 entries are kept, so the last index, 19, holds the value 20.
    ASSERT_EQ(20u, limited.value.session.dispatchRetryInSec.size());
    EXPECT_EQ(20, limited.value.session.dispatchRetryInSec[19]);
}

TEST(ConnectSessionInfo, HeaderMembers)
{
    ConnectSessionInfo header;
    header.appId = "app";
    header.sessionId = 12;
    core::string text;
    header.ToJsonString(text);
    // These six members are written even when empty or 0. The session count, debug flag, device id
    // and disabled flag are missing while they have their defaults.
    EXPECT_STREQ("{\"appid\":\"app\",\"userid\":\"\",\"sessionid\":12,\"platform\":\"\",\"platformid\":0,\"sdk_ver\":\"\"}",
                 text.c_str());
    core::string wrapped;
    header.ToJsonString("common", wrapped);
    // The named form is the plain object under one key, so both forms must list the same members.
    EXPECT_EQ("{\"common\":" + std::string(text.c_str()) + "}", wrapped.c_str());
    header.sessionCount = 42;
    header.debugDevice = true;
    header.deviceId = "d";
    header.serviceDisabled = true;
    header.ToJsonString(text);
    // Once set, the optional members follow sdk_ver in this fixed order and end the object.
    EXPECT_NE(nullptr, std::strstr(text.c_str(), "\"sdk_ver\":\"\",\"session_count\":42,\"debug_device\":true,"
                                                 "\"deviceid\":\"d\",\"service_disabled\":true}"));
}
} // namespace
