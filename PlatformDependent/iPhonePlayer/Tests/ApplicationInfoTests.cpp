#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"

#include "PlatformDependent/iPhonePlayer/ApplicationPaths.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace application_info_tests
{
std::vector<std::string> g_Logged;
bool CaptureLog(LogType, const char* format, va_list args)
{
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, args);
    g_Logged.push_back(buffer);
    return false;
}

class ApplicationInfoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Logged.clear();
        SetLogEntryHandler(CaptureLog);
        char pattern[] = "/tmp/appinfoXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Directory = pattern;
        setenv("ORRERY_APPLICATION_DIR", m_Directory.c_str(), 1);
        OrreryInitApplicationDir(0, nullptr);
    }
    void TearDown() override
    {
        std::remove((m_Directory + "/" + ApplicationInfo::kFileName).c_str());
        rmdir(m_Directory.c_str());
        unsetenv("ORRERY_APPLICATION_DIR");
        OrreryInitApplicationDir(0, nullptr);
        SetLogEntryHandler(nullptr);
    }
    void WriteInfoFile(const std::string& text)
    {
        FILE* file = std::fopen((m_Directory + "/" + ApplicationInfo::kFileName).c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

    std::string m_Directory;
};

TEST_F(ApplicationInfoTest, FieldsComeFromTheFileBesideThePlayer)
{
    WriteInfoFile("applicationIdentifier = com.orrery.fishing\nversion=1.4.2\r\n\n"
                  "\tinstallerName=com.apple.AppStore \ninstallMode=2\nsandboxType=1");
    ApplicationInfo info;
    EXPECT_EQ(core::string("com.orrery.fishing"), info.GetApplicationIdentifier());
    EXPECT_EQ(core::string("1.4.2"), info.GetVersion());
    EXPECT_EQ(core::string("com.apple.AppStore"), info.GetInstallerName());
    EXPECT_EQ(2, info.GetInstallMode());
    EXPECT_EQ(1, info.GetSandboxType());
    EXPECT_TRUE(g_Logged.empty());

    // Read once: later changes to the file are not seen.
    WriteInfoFile("version=9\n");
    EXPECT_EQ(core::string("1.4.2"), info.GetVersion());
}

TEST_F(ApplicationInfoTest, MissingFileLeavesFieldsEmpty)
{
    ApplicationInfo info;
    EXPECT_TRUE(info.GetApplicationIdentifier().empty());
    EXPECT_TRUE(info.GetVersion().empty());
    EXPECT_EQ(0, info.GetInstallMode());
    EXPECT_EQ(0, info.GetSandboxType());
}

TEST_F(ApplicationInfoTest, BadLinesAreLoggedAndSkipped)
{
    struct Case
    {
        const char* text;
        bool ok;
        int installMode;
    };
    const Case cases[] = {
        {"installMode=3", true, 3},
        {"installMode=three", false, 0},
        {"installMode=", false, 0},
        {"installMode=99999999999", false, 0},
        {"no equals sign\ninstallMode=4", false, 4},
        {"colour=blue\ninstallMode=5", true, 5}, // unknown keys warn only
    };
    for (const Case& c : cases)
    {
        g_Logged.clear();
        ApplicationInfo info;
        const std::string text(c.text);
        EXPECT_EQ(c.ok, info.ParseApplicationInfo(text.data(), text.size())) << c.text;
        EXPECT_EQ(c.installMode, info.GetInstallMode()) << c.text;
        EXPECT_EQ(c.ok && text.find("colour") == std::string::npos, g_Logged.empty()) << c.text;
    }
}

TEST_F(ApplicationInfoTest, OversizedFileIsRefused)
{
    WriteInfoFile("version=1\n" + std::string(ApplicationInfo::kMaxFileSize, '#'));
    ApplicationInfo info;
    EXPECT_TRUE(info.GetVersion().empty());
    ASSERT_EQ(1u, g_Logged.size());
    EXPECT_NE(std::string::npos, g_Logged[0].find("was not read"));
}
} // namespace application_info_tests
