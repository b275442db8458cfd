// The connect settings object: defaults, reset, its stored form, and the user
// id an older installation left behind.
#include "Modules/OrreryWebRequest/Tests/WebServicesScriptRuntime.h"
#include "Runtime/OrreryConnect/OrreryConnectSettings.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace
{
class ConnectSettingsTest : public ::testing::Test
{
protected:
    // Object::Produce needs the runtime's registered types, so the runtime is started once, before
    // the first test of the suite.
    static void SetUpTestSuite() { ASSERT_TRUE(StartWebServicesScriptRuntime()); }
    void TearDown() override
    {
        for (OrreryConnectSettings* settings : m_Made)
            DestroySingleObject(settings);
    }
    OrreryConnectSettings* Make()
    {
        m_Made.push_back(Object::Produce<OrreryConnectSettings>());
        return m_Made.back();
    }
    // Owns what Make returns. Tests must not destroy these objects themselves, because TearDown
    // destroys each one, also when an ASSERT has ended the test early.
    std::vector<OrreryConnectSettings*> m_Made;
};

TEST_F(ConnectSettingsTest, DefaultsResetAndStoredForm)
{
    OrreryConnectSettings* settings = Make();
    EXPECT_FALSE(settings->AnyServiceRequestingCoreStats());
    EXPECT_TRUE(settings->m_OrreryAnalyticsSettings.m_InitializeOnStartup);
    EXPECT_TRUE(settings->m_OrreryAdsSettings.m_InitializeOnStartup);

    // These values differ from what Reset leaves behind, so both the copy through the stored form
    // and the reset below have something visible to change.
    settings->m_Enabled = true;
    settings->m_TestMode = true;
    settings->m_TestInitMode = 3;
    settings->m_TestEventUrl = "http://127.0.0.1:1/events";
    settings->m_OrreryAnalyticsSettings.m_TestConfigUrl = "http://127.0.0.1:1/config";
    settings->m_OrreryAdsSettings.m_GameId = "g";
    settings->m_OrreryAdsSettings.m_Enabled = true;

    // The copy starts as a fresh object, so the values checked on it can only have come from the
    // stored form.
    OrreryConnectSettings* copy = Make();
    transfer_test_support::ReadObject(*copy, transfer_test_support::WriteObject(*settings));
    EXPECT_TRUE(copy->m_Enabled);
    EXPECT_EQ(3, copy->m_TestInitMode);
    EXPECT_STREQ("http://127.0.0.1:1/events", copy->m_TestEventUrl.c_str());
    EXPECT_STREQ("g", copy->m_OrreryAdsSettings.m_GameId.c_str());

    // Reset treats the fields differently: the flags, the init mode and the nested game id are
    // cleared, while the test URLs keep their values.
    settings->Reset();
    EXPECT_FALSE(settings->m_Enabled);
    EXPECT_EQ(0, settings->m_TestInitMode);
    EXPECT_STREQ("http://127.0.0.1:1/events", settings->m_TestEventUrl.c_str()); // test URLs stay
    EXPECT_STREQ("http://127.0.0.1:1/config", settings->m_OrreryAnalyticsSettings.m_TestConfigUrl.c_str());
    EXPECT_TRUE(settings->m_OrreryAdsSettings.m_GameId.empty());
    EXPECT_FALSE(settings->m_OrreryAdsSettings.m_Enabled);
}

TEST_F(ConnectSettingsTest, OldUserIdFromEitherFolder)
{
    // mkdtemp replaces the trailing X characters in place, so this must be a writable array, and
    // root may be taken from it only after the call.
    char pattern[] = "/tmp/orrery-old-id-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    const core::string data(root.c_str());
    // Nothing exists below the root yet: a missing file yields an empty id, not a failure.
    EXPECT_TRUE(OrreryAnalyticsSettings::GetOldUserId(data, core::string("p")).empty());
    // mkdir makes one level at a time, so each parent is listed before its child.
    for (const char* folder : {"/Orrery", "/Orrery/p", "/Orrery/p/Cloud", "/Orrery/p/Cloud/Analytics"})
        mkdir((root + folder).c_str(), 0700);
    const std::string b = root + "/Orrery/p/Cloud/Analytics/values";
    struct Case
    {
        const char* text;
        const char* id;
    };
    // The key is matched as literal text, with no space allowed after the colon, and the value
    // needs its closing quote. The first case gives abc; a space, an unterminated value or an
    // empty file gives an empty id.
    const Case cases[] = {{"{\"a\":1,\"userid\":\"abc\"}", "abc"},
                          {"{\"userid\": \"abc\"}", ""},
                          {"{\"userid\":\"abc", ""},
                          {"", ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // it is read. Opening it also truncates what the previous case wrote.
        std::ofstream(b, std::ios::binary) << c.text;
        EXPECT_STREQ(c.id, OrreryAnalyticsSettings::GetOldUserId(data, core::string("p")).c_str());
    }
    // Folder A comes first.
    mkdir((root + "/Orrery/p/Analytics").c_str(), 0700);
    std::ofstream(root + "/Orrery/p/Analytics/values", std::ios::binary) << "{\"userid\":\"first\"}";
    // The last case left this file empty, so it gets a valid id again. With two different ids on
    // disk, the answer shows which folder won.
    std::ofstream(b, std::ios::binary) << "{\"userid\":\"second\"}";
    EXPECT_STREQ("first", OrreryAnalyticsSettings::GetOldUserId(data, core::string("p")).c_str());
    std::filesystem::remove_all(root);
}
} // namespace
