/*
 * Runs ApplicationInfo, and the property list parser under it, against real files in a temporary
 * folder. The fixture creates the folder, makes it the application directory and routes log output
 * into g_Logged; a test then writes an info file or a provisioning profile and asks a new
 * ApplicationInfo for its answers. The object keeps what it has read, so each case needs its own
 * instance, made after the files are in place. The number of logged lines is part of most
 * expectations, because a refused file and an absent one can give the same field values.
 */
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"

#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace application_info_tests
{
// A global, since the log handler is a plain function with no context argument. SetUp empties it,
// and a test that loops over cases empties it again for each one, so that the counts do not add
// up.
std::vector<std::string> g_Logged;
// The log type is ignored, so warnings and errors count alike in g_Logged.
bool CaptureLog(LogType, const char* format, va_list args)
{
    // Longer messages are cut to 1023 characters and a terminator; the tests only search for short
    // fragments.
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, args);
    g_Logged.push_back(buffer);
    return false;
}

class ApplicationInfoTest : public testing::Test
{
protected:
    // A failed ASSERT in here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        g_Logged.clear();
        SetLogEntryHandler(CaptureLog);
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/appinfoXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Directory = pattern;
        // The variable has to be set before the call below, which gets no arguments and so cannot
        // learn the folder from a command line.
        setenv("ORRERY_APPLICATION_DIR", m_Directory.c_str(), 1);
        OrreryInitApplicationDir(0, nullptr);
    }
    void TearDown() override
    {
        // Whatever a failed test left behind goes too.
        EXPECT_EQ(0, std::system(("rm -rf '" + m_Directory + "'").c_str()));
        // Unset first and then initialised again, so that later tests in this process do not
        // inherit a directory that was just deleted.
        unsetenv("ORRERY_APPLICATION_DIR");
        OrreryInitApplicationDir(0, nullptr);
        SetLogEntryHandler(nullptr);
    }
    void WriteFile(const std::string& name, const std::string& bytes)
    {
        // Binary mode keeps "\r\n" and zero bytes exactly as the test spelled them. A failed
        // ASSERT leaves this helper only, not the test that called it.
        FILE* file = std::fopen((m_Directory + "/" + name).c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    void WriteInfoFile(const std::string& text) { WriteFile(ApplicationInfo::kFileName, text); }
    // A profile as the signing tools wrap it: binary before and after the list.
    void WriteProfile(const std::string& dictionaryBody)
    {
        // The explicit length is needed because the 17th byte is zero: built from the bare
        // literal, the string would end after 16 bytes.
        const std::string wrapperStart("0\x82\x1f\x10\x06\x09*\x86H\x86\xf7\r\x01\x07\x02\xa0\0\xff", 18);
        // The tail holds a "</plist" without its closing bracket, so code that looks for the end
        // of the list must match the whole tag, not just its beginning.
        const std::string wrapperEnd("\xa0\x82\x0c\0</plist\x01\x02", 12);
        WriteFile("embedded.mobileprovision", wrapperStart +
                                                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                  "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                                  "<plist version=\"1.0\">\n<dict>\n" +
                                                  dictionaryBody + "</dict>\n</plist>" + wrapperEnd);
    }

    // Has no trailing slash; users add "/" and the name.
    std::string m_Directory;
};

TEST_F(ApplicationInfoTest, FieldsComeFromTheFileBesideThePlayer)
{
    // The two lines differ on purpose: spaces around the equals sign and a plain newline, then no
    // spaces and "\r\n". Neither the spaces nor the carriage return may end up in a value, and the
    // blank last line must not be logged.
    WriteInfoFile("applicationIdentifier = com.orrery.fishing\nversion=1.4.2\r\n\n");
    ApplicationInfo info;
    EXPECT_EQ(core::string("com.orrery.fishing"), info.GetApplicationIdentifier());
    EXPECT_EQ(core::string("1.4.2"), info.GetVersion());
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
    // No profile: a store installation.
    EXPECT_EQ(1, info.GetInstallMode());
    EXPECT_EQ(core::string("Apple Store"), info.GetInstallerName());
    // Absent files are a normal state and stay silent, unlike files that are present but cannot be
    // read, which log one line each.
    EXPECT_TRUE(g_Logged.empty());
}

TEST_F(ApplicationInfoTest, BadLinesAreLoggedAndSkipped)
{
    // `ok` is the parser's return value and `logged` the number of lines it reports. The two are
    // independent: an unknown key logs a line yet still returns true.
    struct Case
    {
        const char* text;
        bool ok;
        const char* version;
        size_t logged;
    };
    // In the second case the line without an equals sign makes the result false, but parsing goes
    // on and "version=4" is still taken.
    const Case cases[] = {
        {"version=3", true, "3", 0},
        {"no equals sign\nversion=4", false, "4", 1},
        {"colour=blue\nversion=5", true, "5", 1},   // unknown keys warn only
        {"installMode=2\nversion=6", true, "6", 1}, // the profile decides the mode
    };
    for (const Case& c : cases)
    {
        g_Logged.clear();
        // A new object per case, so a version left from the case before cannot satisfy the check.
        // The folder has no info file, which leaves the parsed text as the only source.
        ApplicationInfo info;
        const std::string text(c.text);
        EXPECT_EQ(c.ok, info.ParseApplicationInfo(text.data(), text.size())) << c.text;
        EXPECT_EQ(core::string(c.version), info.GetVersion()) << c.text;
        EXPECT_EQ(c.logged, g_Logged.size()) << c.text;
    }
}

TEST_F(ApplicationInfoTest, InstallModeFromTheProvisioningProfile)
{
    // One entry is enough: what matters is that the list is not empty, as the empty list case
    // below gives mode 1.
    const std::string devices = "<key>ProvisionedDevices</key>\n<array>\n<string>00008020-001</string>\n</array>\n";
    // The expected order of decision: ProvisionsAllDevices set to true gives 4, whatever else is
    // there. Otherwise a non-empty device list gives 2 when get-task-allow is true and 3 when it
    // is false or absent. With neither, the mode is 1, the only one here with an installer name.
    struct Case
    {
        const char* what;
        std::string body;
        int mode;
        const char* installer;
    } cases[] = {
        {"no devices", "<key>Name</key><string>Store</string>\n", 1, "Apple Store"},
        {"empty device list", "<key>ProvisionedDevices</key><array/>\n", 1, "Apple Store"},
        {"development", devices + "<key>Entitlements</key><dict><key>get-task-allow</key><true/></dict>\n", 2, ""},
        {"ad hoc", devices + "<key>Entitlements</key><dict><key>get-task-allow</key><false/></dict>\n", 3, ""},
        {"ad hoc without entitlements", devices, 3, ""},
        {"every device",
         devices + "<key>ProvisionsAllDevices</key><true/>\n<key>Entitlements</key><dict>"
                   "<key>get-task-allow</key><true/></dict>\n",
         4, ""},
        {"every device, no list", "<key>ProvisionsAllDevices</key>\n\t<true/>\n", 4, ""},
        {"all devices false", "<key>ProvisionsAllDevices</key><false/>\n" + devices, 3, ""},
        {"a full profile",
         "<key>AppIDName</key><string>Fishing &amp; more</string>\n"
         "<key>CreationDate</key><date>2026-01-02T03:04:05Z</date>\n"
         "<key>DeveloperCertificates</key><array><data>\n  MIIFmz\n  CCBIOg==\n</data></array>\n"
         "<!-- a comment -->\n<key>TimeToLive</key><integer>365</integer>\n<key>Version</key><integer>1</integer>\n" +
             devices +
             "<key>Entitlements</key><dict><key>get-task-allow</key><true/><key>keychain</key><array/></dict>\n",
         2, ""},
    };
    for (const Case& c : cases)
    {
        g_Logged.clear();
        // Each case replaces the same file. Opening it for writing truncates it, so nothing of a
        // longer earlier profile remains.
        WriteProfile(c.body);
        ApplicationInfo info;
        EXPECT_EQ(c.mode, info.GetInstallMode()) << c.what;
        EXPECT_EQ(core::string(c.installer), info.GetInstallerName()) << c.what;
        EXPECT_TRUE(g_Logged.empty()) << c.what << ": " << (g_Logged.empty() ? "" : g_Logged[0]);
    }
}

TEST_F(ApplicationInfoTest, DamagedOrHostileProfilesGiveTheStoreMode)
{
    // A hundred nested levels, none closed. A parser that recurses once per level has to give up
    // with an error here instead of using up its stack.
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "<array>";
    // These bytes go to the file without the wrapper of WriteProfile. The entity declaration and
    // oversized cases contain a complete ProvisionsAllDevices set to true, so accepting them in
    // part would show up as mode 4 instead of 1.
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no property list", std::string("\x30\x82\0\0garbage", 10)},
        {"cut short", "<plist version=\"1.0\"><dict><key>ProvisionsAllDevices</key><tr"},
        {"no root value", "<plist></plist>"},
        {"unknown element", "<plist><dict><key>ProvisionsAllDevices</key><real>1</real></dict></plist>"},
        {"value without key", "<plist><dict><true/></dict></plist>"},
        {"mismatched close", "<plist><dict><key>a</key><string>x</data></dict></plist>"},
        {"deep nesting", "<plist>" + deep + "</plist>"},
        {"entity declarations", "<plist><!DOCTYPE x [<!ENTITY a \"b\">]><dict><key>ProvisionsAllDevices</key><true/>"
                                "</dict></plist>"},
        {"unknown entity", "<plist><dict><key>&a;</key><true/></dict></plist>"},
        {"bad character reference", "<plist><dict><key>&#0;</key><true/></dict></plist>"},
        {"huge character reference", "<plist><dict><key>&#99999999999;</key><true/></dict></plist>"},
        {"bad data", "<plist><dict><key>d</key><data>@@@@</data></dict></plist>"},
        {"integer overflow", "<plist><dict><key>n</key><integer>99999999999999999999</integer></dict></plist>"},
        {"no dictionary", "<plist><array><true/></array></plist>"},
        {"unterminated comment", "<plist><dict><!-- </dict></plist>"},
        {"oversized", "<plist><dict><key>ProvisionsAllDevices</key><true/><key>pad</key><string>" +
                          std::string(iPhoneMobileProvisionUtil::kMaxProfileSize, 'x') + "</string></dict></plist>"},
    };
    for (const Case& c : cases)
    {
        g_Logged.clear();
        WriteFile("embedded.mobileprovision", c.bytes);
        ApplicationInfo info;
        EXPECT_EQ(1, info.GetInstallMode()) << c.what;
        EXPECT_EQ(core::string("Apple Store"), info.GetInstallerName()) << c.what;
        // Mode 1 is also the answer when no profile exists, so this line is what proves the damage
        // was noticed. It must be exactly one, although both the mode and the installer name were
        // asked for.
        EXPECT_EQ(1u, g_Logged.size()) << c.what;
    }
}

TEST_F(ApplicationInfoTest, PropertyListValues)
{
    // The key "s" appears first and last, so that lookup by index and lookup by key give different
    // entries.
    const std::string text = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>"
                             "<key>s</key><string>a&lt;b&#x263A;&#65;</string>"
                             "<key>empty</key><string/>"
                             "<key>n</key><integer> -9223372036854775808 </integer>"
                             "<key>d</key><data>aGk=</data>"
                             "<key>when</key><date>2026-12-16T00:00:00Z</date>"
                             "<key>list</key><array><true/><false></false><dict/></array>"
                             "<key>s</key><string>last</string>"
                             "</dict></plist>\n";
    plist::Value root;
    core::string error;
    ASSERT_TRUE(plist::ParseXmlPropertyList(text.data(), text.size(), root, error)) << error.c_str();
    ASSERT_EQ(plist::Value::kDictionary, root.GetKind());
    EXPECT_EQ(core::string("last"), root.ObjectForKey("s")->GetText()); // the last of a repeated key
    // "&lt;" becomes "<", "&#x263A;" the three UTF-8 bytes E2 98 BA, and "&#65;" the letter A. The
    // literal is split because A is a hex digit and would otherwise join the \xBA escape.
    EXPECT_EQ(core::string("a<b\xE2\x98\xBA"
                           "A"),
              root.GetItem(0).GetText());
    EXPECT_TRUE(root.ObjectForKey("empty")->GetText().empty());
    // The lowest 64-bit value, with blanks around it. Its magnitude is one more than INT64_MAX, so
    // reading the digits as a positive signed number and negating it would overflow.
    EXPECT_EQ(INT64_MIN, root.ObjectForKey("n")->GetInteger());
    // "aGk=" is base64 for the two bytes of "hi"; GetText returns the decoded bytes, not the
    // encoded text.
    EXPECT_EQ(core::string("hi"), root.ObjectForKey("d")->GetText());
    EXPECT_EQ(plist::Value::kDate, root.ObjectForKey("when")->GetKind());
    // All uses of this pointer come before root is handed to the parser again below.
    const plist::Value* list = root.ObjectForKey("list");
    ASSERT_EQ(3u, list->GetCount());
    EXPECT_TRUE(list->GetItem(0).IsTrue());
    EXPECT_FALSE(list->GetItem(1).IsTrue());
    EXPECT_EQ(plist::Value::kBoolean, list->GetItem(1).GetKind());
    EXPECT_EQ(plist::Value::kDictionary, list->GetItem(2).GetKind());
    EXPECT_EQ(nullptr, root.ObjectForKey("missing"));
    // Asking an array for a key gives null, the same as a missing key in a dictionary.
    EXPECT_EQ(nullptr, list->ObjectForKey("s"));

    // Declarations are never read, so no entity can expand.
    const std::string declared = "<!DOCTYPE plist [<!ENTITY a \"aaaa\">]><plist><string>&a;</string></plist>";
    EXPECT_FALSE(plist::ParseXmlPropertyList(declared.data(), declared.size(), root, error));
    // The message is checked because "&a;" would be refused as an unknown entity anyway; this
    // shows that the declaration itself stopped the parse.
    EXPECT_NE(core::string::npos, error.find("document type")) << error.c_str();
}

TEST_F(ApplicationInfoTest, SandboxTypeFromTheSignsOfAModifiedSystem)
{
    {
        ApplicationInfo info;
        // Must come before the first GetSandboxType, whose answer is cached. It also keeps the
        // machine's own /var from deciding the result.
        info.SetSystemRootForTesting(core::string(m_Directory.c_str()));
        EXPECT_EQ(2, info.GetSandboxType());
    }
    // mkdir creates one level at a time, so the parent comes first.
    ASSERT_EQ(0, mkdir((m_Directory + "/var").c_str(), 0700));
    ASSERT_EQ(0, mkdir((m_Directory + "/var/jb").c_str(), 0700));
    {
        ApplicationInfo info;
        info.SetSystemRootForTesting(core::string(m_Directory.c_str()));
        EXPECT_EQ(1, info.GetSandboxType());
        // Removing the folder proves the cache and also leaves the environment variable as the
        // only sign for the next block.
        rmdir((m_Directory + "/var/jb").c_str());
        EXPECT_EQ(1, info.GetSandboxType()); // cached
    }
    {
        // This loads nothing, as the loader reads the variable when a process starts; only its
        // presence matters here. It is unset again below so that later tests do not see it.
        setenv("DYLD_INSERT_LIBRARIES", "/tmp/inject.dylib", 1);
        ApplicationInfo info;
        info.SetSystemRootForTesting(core::string(m_Directory.c_str()));
        EXPECT_EQ(1, info.GetSandboxType());
        unsetenv("DYLD_INSERT_LIBRARIES");
    }
}

TEST_F(ApplicationInfoTest, PipesAndFoldersInPlaceOfTheFilesAreRefusedWithoutWaiting)
{
    const std::string info = m_Directory + "/" + ApplicationInfo::kFileName;
    const std::string profile = m_Directory + "/embedded.mobileprovision";
    for (bool pipes : {true, false})
    {
        SCOPED_TRACE(pipes ? "pipes" : "folders");
        g_Logged.clear();
        if (pipes)
        {
            // Opening a pipe for reading waits for a writer, which never comes.
            ASSERT_EQ(0, mkfifo(info.c_str(), 0600));
            ASSERT_EQ(0, mkfifo(profile.c_str(), 0600));
        }
        else
        {
            // Opening a folder for reading can succeed on POSIX systems and fail only at the read,
            // so this takes a different path from the pipes.
            ASSERT_EQ(0, mkdir(info.c_str(), 0700));
            ASSERT_EQ(0, mkdir(profile.c_str(), 0700));
        }
        ApplicationInfo application;
        EXPECT_TRUE(application.GetVersion().empty());
        EXPECT_EQ(1, application.GetInstallMode());
        // One line for each refused file. ASSERT, because the next checks index both entries.
        ASSERT_EQ(2u, g_Logged.size());
        EXPECT_NE(std::string::npos, g_Logged[0].find("Could not read")) << g_Logged[0];
        EXPECT_NE(std::string::npos, g_Logged[1].find("Could not read")) << g_Logged[1];
        // remove() deletes a pipe and an empty folder alike. Without it the second round's mkdir
        // would fail, since both rounds use the same two names.
        std::remove(info.c_str());
        std::remove(profile.c_str());
    }
}

TEST_F(ApplicationInfoTest, OversizedFileIsRefused)
{
    // Ten bytes over the limit, with a valid version in front: a file read up to the limit would
    // give "1", so the empty version shows that it was refused as a whole.
    WriteInfoFile("version=1\n" + std::string(ApplicationInfo::kMaxFileSize, '#'));
    ApplicationInfo info;
    EXPECT_TRUE(info.GetVersion().empty());
    ASSERT_EQ(1u, g_Logged.size());
    EXPECT_NE(std::string::npos, g_Logged[0].find("was not read"));
}
} // namespace application_info_tests
