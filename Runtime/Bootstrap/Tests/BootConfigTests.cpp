/*
 * Checks the boot configuration at two levels. The plain tests feed text, arguments and explicit
 * lengths to local Data objects and compare the resulting keys and values through ExpectKeys. The
 * fixture tests go through real files in a temporary folder and mostly use the global
 * configuration, with log output captured for inspection. Because that configuration and the
 * captured lines outlive a single test, the fixture resets both around each one.
 */
#include "Runtime/Bootstrap/BootConfig.h"

#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bootconfigtests
{
struct Expected
{
    const char* key;
    std::vector<const char*> values; // exactly these, in order
};

// Checks only the keys listed, so a surplus key goes unnoticed; tests that care add their own
// HasKey checks. The context text tells which case failed, since many cases share these lines.
void ExpectKeys(const BootConfig::Data& data, const std::vector<Expected>& expected, const std::string& context)
{
    for (const Expected& e : expected)
    {
        EXPECT_TRUE(data.HasKey(e.key)) << context << " key '" << e.key << "'";
        for (size_t i = 0; i < e.values.size(); ++i)
        {
            const char* value = data.GetValue(e.key, i);
            // ASSERT_NE leaves this function on a null value, so the string comparison below never
            // receives one. The calling test carries on.
            ASSERT_NE(value, nullptr) << context << " key '" << e.key << "' value " << i;
            EXPECT_STREQ(value, e.values[i]) << context << " key '" << e.key << "' value " << i;
        }
        // Asking one past the last expected value must give null, which shows there are no extra
        // values. For an empty list this asks for index 0.
        EXPECT_EQ(data.GetValue(e.key, e.values.size()), nullptr)
            << context << " key '" << e.key << "' has only " << e.values.size() << " values";
    }
}

TEST(BootConfig, TextParsingRules)
{
    struct Case
    {
        const char* text;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"wait-for-native-debugger=1\n", {{"wait-for-native-debugger", {"1"}}}},
        {"  key  =  value with spaces  \n", {{"key", {"value with spaces"}}}},
        {"\tkey\t=\tvalue\t\r\nnext=2", {{"key", {"value"}}, {"next", {"2"}}}},
        {"fish=trout\nfish=salmon\n", {{"fish", {"trout", "salmon"}}}},
        {"WAIT-FOR-NATIVE-DEBUGGER=1", {{"wait-for-native-debugger", {"1"}}}},
        {"inner  key = x", {{"inner  key", {"x"}}}},
        {"k=a=b\n", {{"k", {"a=b"}}}},
        {"empty=\nblank=   \r\n", {{"empty", {""}}, {"blank", {""}}}},
        {"# not a comment=1\n", {{"# not a comment", {"1"}}}},
        {"=orphan\n", {{"", {"orphan"}}}},
        {"a=1\nlast", {{"a", {"1"}}, {"last", {}}}},
        {"flag\nnext=1\n", {{"flag", {}}, {"next", {"1"}}}},
        {"\n\n  \t\v\f\r\n", {}},
    };
    for (const Case& c : cases)
    {
        // A new object for each case, because InitFromString adds to what is already stored.
        BootConfig::Data data;
        data.InitFromString(nullptr, 0, c.text);
        ExpectKeys(data, c.expected, std::string("text \"") + c.text + "\"");
    }

    BootConfig::Data data;
    data.InitFromString(nullptr, 0, "a=1\nlast");
    // Lookups need the full length: neither a prefix of "last" nor a longer name may match, and no
    // empty key may appear from parsing.
    EXPECT_FALSE(data.HasKey("las"));
    EXPECT_FALSE(data.HasKey("lastx"));
    EXPECT_FALSE(data.HasKey(""));
}

TEST(BootConfig, CommandLineStartsKeysAndCollectsValues)
{
    // "early" comes before any key and lands under the empty key. "-4" and "-" do not start keys,
    // so both become values of "y", and "-Flag" is found as "flag" whatever its case.
    const char* args[] = {"early", "-batchmode", "-x", "3", "-y", "-4", "-", "-Flag", "a", "b"};
    BootConfig::Data data;
    data.ApplyArguments(args, 10);
    ExpectKeys(data, {{"", {"early"}}, {"batchmode", {}}, {"x", {"3"}}, {"y", {"-4", "-"}}, {"flag", {"a", "b"}}},
               "arguments");
}

TEST(BootConfig, CommandLineReplacesTheFileValuesOfItsKeys)
{
    // "-fish" removes both trout and salmon before "pike" is added, while "keep" and "last" are
    // not named by an argument and stay as the text left them.
    const char* args[] = {"-fish", "pike", "-new"};
    BootConfig::Data data;
    data.InitFromString(args, 3, "fish=trout\nfish=salmon\nkeep=yes\nlast");
    ExpectKeys(data, {{"fish", {"pike"}}, {"keep", {"yes"}}, {"last", {}}, {"new", {}}}, "file then arguments");
}

TEST(BootConfig, SetAndAppendWithExplicitLengths)
{
    BootConfig::Data data;
    // The lengths cut the trailing letters off, giving "rod" and "reel". The next call reaches the
    // same key through "ROD", so "line" becomes its second value.
    data.Append("rodXX", 3, "reelYY", 4);
    data.Append("ROD", "line");
    ExpectKeys(data, {{"rod", {"reel", "line"}}}, "append");
    // A null value empties the key without removing it, so HasKey stays true.
    data.Set("rod", 3, nullptr, 0);
    ExpectKeys(data, {{"rod", {}}}, "set without value");
    data.Set("rod", "hook");
    ExpectKeys(data, {{"rod", {"hook"}}}, "set");
    EXPECT_EQ(data.GetValue(nullptr, 0), nullptr);
    EXPECT_FALSE(data.HasKey(nullptr));
}

TEST(BootConfig, BooleanParameters)
{
    BootConfig::Data data;
    // "present" has no value and reads as true even with a default of false. "maybe" is not a
    // recognised word, so it is tried with both defaults and must return each one.
    data.InitFromString(nullptr, 0, "present\nno=No\nmaybe=maybe\nyes=YES\nzero=0\n");
    struct Case
    {
        const char* key;
        bool defaultValue;
        bool expected;
    };
    const Case cases[] = {
        {"present", false, true}, {"no", true, false},   {"maybe", true, true},  {"maybe", false, false},
        {"yes", false, true},     {"zero", true, false}, {"absent", true, true}, {"absent", false, false},
    };
    for (const Case& c : cases)
    {
        BootConfig::ParameterData<bool> parameter(data, c.key, c.defaultValue);
        EXPECT_EQ(parameter.Get(), c.expected) << c.key << " default " << c.defaultValue;
        // The conversion operator must agree with Get.
        EXPECT_EQ(static_cast<bool>(parameter), c.expected);
    }
}

// Gives each test its own folder with an empty "Data" inside, so a test that writes no file
// exercises the missing-file path.
class BootConfigFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/bootconfigtestsXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
        ASSERT_EQ(mkdir((m_Dir + "/Data").c_str(), 0700), 0);
        // Lines from the previous test would otherwise still be here, because the list is static.
        s_Lines.clear();
        SetLogEntryHandler(Capture);
    }
    void TearDown() override
    {
        ReleaseLogHandlers();
        // The global configuration lives as long as the process, so keys left here would leak into
        // the next test.
        BootConfig::GetGlobalConfig().Clear();
        // rmdir removes only empty folders, so the order runs from the file outwards. In tests
        // that wrote no file the first call simply fails, and its result is ignored.
        remove((m_Dir + "/Data/boot.config").c_str());
        rmdir((m_Dir + "/Data").c_str());
        rmdir(m_Dir.c_str());
    }

    void WriteBootConfig(const std::string& text)
    {
        FILE* file = fopen((m_Dir + "/Data/boot.config").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }

    // Formats the message at once, since the argument list is usable only during the call. Text
    // beyond 4095 characters is cut off.
    static bool Capture(LogType type, const char* format, va_list args)
    {
        char text[4096];
        vsnprintf(text, sizeof(text), format, args);
        s_Lines.push_back({type, text});
        return false;
    }

    struct Line
    {
        LogType type;
        std::string text;
    };
    // Static because Capture is a static function and has no fixture object to write to.
    static std::vector<Line> s_Lines;
    std::string m_Dir;
};
std::vector<BootConfigFiles::Line> BootConfigFiles::s_Lines;

TEST_F(BootConfigFiles, StartupReadsTheDataFolderFileThenTheArguments)
{
    WriteBootConfig("wait-for-native-debugger=1\nfish=trout\n");
    const char* argv[] = {"/app/player", "-fish", "carp"};
    EXPECT_TRUE(BootConfig::InitAtStartup(m_Dir.c_str(), 3, argv));
    ExpectKeys(BootConfig::GetGlobalConfig(), {{"wait-for-native-debugger", {"1"}}, {"fish", {"carp"}}}, "startup");
    EXPECT_FALSE(BootConfig::GetGlobalConfig().HasKey("/app/player")) << "the program name is not an argument";
    EXPECT_FALSE(BootConfig::GetGlobalConfig().HasKey(""));
    EXPECT_TRUE(BootConfig::ParameterData<bool>("wait-for-native-debugger", false));
    // A file that was read must not trigger the warning about default values.
    EXPECT_TRUE(s_Lines.empty());
}

TEST_F(BootConfigFiles, MissingFileWarnsAndAppliesTheArgumentsAlone)
{
    const char* argv[] = {"player", "-batchmode", "-x", "3"};
    EXPECT_FALSE(BootConfig::InitAtStartup(m_Dir.c_str(), 4, argv));
    ExpectKeys(BootConfig::GetGlobalConfig(), {{"batchmode", {}}, {"x", {"3"}}}, "no file");
    // Exactly one message is expected, counted before the second start-up below can log another.
    ASSERT_EQ(s_Lines.size(), 1u);
    EXPECT_EQ(s_Lines[0].type, kLogTypeWarning);
    EXPECT_NE(s_Lines[0].text.find("no boot config - using default values"), std::string::npos) << s_Lines[0].text;

    // Without this the keys from the first start-up would still be present and could satisfy the
    // check below.
    BootConfig::GetGlobalConfig().Clear();
    // A count of 2 passes only "-batchmode" from the same array, because the program name is
    // included in the count.
    EXPECT_FALSE(BootConfig::InitAtStartup(nullptr, 2, argv)) << "no application folder";
    ExpectKeys(BootConfig::GetGlobalConfig(), {{"batchmode", {}}}, "no folder");
}

TEST_F(BootConfigFiles, UnreadablePathsApplyNothing)
{
    const char* args[] = {"-x"};
    BootConfig::Data data;
    EXPECT_FALSE(data.InitFromFile(args, 1, (m_Dir + "/Data/boot.config").c_str()));
    // The folder exists, so this reaches the regular-file check instead of failing on a missing
    // name.
    EXPECT_FALSE(data.InitFromFile(args, 1, (m_Dir + "/Data").c_str())) << "a directory is not a file";
    EXPECT_FALSE(data.InitFromFile(args, 1, nullptr));
    // One check covers the three failed reads above: had any of them applied its arguments, "x"
    // would exist.
    EXPECT_FALSE(data.HasKey("x"));
    EXPECT_FALSE(BootConfig::InitFromFileFormatted(args, 1, "%s/%s", m_Dir.c_str(), "nothing"));
    EXPECT_FALSE(BootConfig::GetGlobalConfig().HasKey("x"));
}

TEST_F(BootConfigFiles, FilesLargerThanTheStackBufferAndLongPaths)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "key" + std::to_string(i) + " = value" + std::to_string(i) + "\n";
    // No line end after the last key, so its end is found only through the terminator added to the
    // heap buffer.
    text += "last";
    // Guards the test itself: a shorter text would fit the stack buffer and leave the heap branch
    // untested.
    ASSERT_GT(text.size(), 1999u);
    WriteBootConfig(text);

    // A path longer than the formatting buffer: the same folder reached through many "./".
    std::string longDir = m_Dir;
    // 600 repetitions of two characters add 1200, more than the 1024-byte path buffer, so the path
    // must be formatted a second time on the heap.
    for (int i = 0; i < 600; ++i)
        longDir += "/.";
    const char* args[] = {"-key7", "seven"};
    EXPECT_TRUE(BootConfig::InitFromFileFormatted(args, 2, "%s/Data/%s", longDir.c_str(), "boot.config"));
    const BootConfig::Data& config = BootConfig::GetGlobalConfig();
    // The first and last numbered keys show that the whole text was parsed, and "key7" shows that
    // the argument replaced "value7".
    ExpectKeys(config, {{"key0", {"value0"}}, {"key299", {"value299"}}, {"key7", {"seven"}}, {"last", {}}}, "large");
}
} // namespace bootconfigtests
