/*
 * Exercises a typed preference store in memory and on disk, then the bundle paths and the locale
 * conversion. The saving tests share one path: make a temporary folder, fill a store and
 * synchronize it, then open a second store on the same file, so that the answers come from disk
 * and not from memory. Damage, parallel writers and a killed process are put between the save and
 * the reread. The bundle test changes process-wide state, the data root and the shared store, so
 * it resets both before it goes on to bundles.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xxhash.h>

namespace user_defaults_tests
{
// Owns one folder for the length of a test. Declare it before the stores that use it: locals are
// destroyed in reverse order, so the folder is then removed last.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/orrery-defaults-XXXXXX";
        const char* made = mkdtemp(pattern);
        // A failed mkdtemp leaves the path empty, and the destructor then runs no rm at all.
        m_Path = made != nullptr ? made : "";
    }
    ~TempFolder()
    {
        if (!m_Path.empty())
            system(("rm -rf '" + m_Path + "'").c_str());
    }
    const std::string& path() const { return m_Path; }

private:
    std::string m_Path;
};

// A file that can't be opened gives an empty string, the same answer as an empty file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncation matters where one path is reused: a short text must leave no tail of a longer one.
// The stream closes on return, so the bytes are written before a store opens the file.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Values picked to break a careless text encoding. They are compared with == after a reload, so
// the NaN entry passes only if that comparison treats two NaNs as equal, which plain float
// comparison does not.
std::map<std::string, NSPropertyList> SampleValues()
{
    std::map<std::string, NSPropertyList> values;
    values["int"] = NSPropertyList::Integer(-7);
    // The one 64-bit value whose magnitude has no positive counterpart, so a reader that parses
    // the digits first and negates afterwards would overflow.
    values["big"] = NSPropertyList::Integer(INT64_MIN);
    values["float"] = NSPropertyList::Float(0.1f);
    values["double"] = NSPropertyList::Double(-2.5e300);
    values["nan"] = NSPropertyList::Float(std::nanf(""));
    // The explicit length carries the text past its embedded zero, where a plain C string would
    // end. The newline and the "12:34" imitate the length prefixes and line ends of the format
    // itself.
    values["text"] = NSPropertyList::String(std::string("line\nbreak \0 and 12:34 s 3:", 26));
    values["empty"] = NSPropertyList::String("");
    values["AppleLanguages"] =
        NSPropertyList::Array({NSPropertyList::String("zh-Hans-CN"), NSPropertyList::String("en")});
    // An empty array inside an array, beside one that mixes an integer and a float, so both the
    // nesting and the element types have to survive.
    values["nested"] = NSPropertyList::Array(
        {NSPropertyList::Array({}), NSPropertyList::Array({NSPropertyList::Integer(1), NSPropertyList::Float(2.0f)})});
    // Keys are written with a length prefix as well, so a key must be able to hold a newline and
    // something that looks like a prefix.
    values[std::string("key with\nnewline and 9:")] = NSPropertyList::Integer(9);
    return values;
}

TEST(FoundationUserDefaults, ValuesKeepTheirType)
{
    // The braces keep this an object; with parentheses the line would declare a function.
    NSUserDefaults defaults{std::string()};
    defaults.setInteger(7, "i");
    defaults.setFloat(1.5f, "f");
    defaults.setDouble(2.25, "d");
    defaults.setObject(NSPropertyList::String("7"), "s");
    struct Case
    {
        const char* key;
        const char* objCType; // null: not a number
        // The codes are the Objective-C type encodings: q for a 64-bit integer, f for float, d for
        // double.
        bool isString;
    } const cases[] = {{"i", "q", false}, {"f", "f", false}, {"d", "d", false}, {"s", nullptr, true}};
    for (const Case& c : cases)
    {
        std::optional<NSPropertyList> value = defaults.objectForKey(c.key);
        // Stops the test here, since the lines below dereference the optional.
        ASSERT_TRUE(value.has_value()) << c.key;
        if (c.objCType != nullptr)
            EXPECT_STREQ(value->objCType(), c.objCType) << c.key;
        else
            EXPECT_EQ(value->objCType(), nullptr) << c.key;
        EXPECT_EQ(value->isString(), c.isString) << c.key;
    }
    EXPECT_EQ(defaults.integerForKey("i"), 7);
    EXPECT_EQ(defaults.stringForKey("i"), ""); // a number is no string
    EXPECT_EQ(defaults.integerForKey("s"), 0); // nor a string a number
    // Replacing a value replaces its type too.
    defaults.setFloat(3.0f, "i");
    EXPECT_STREQ(defaults.objectForKey("i")->objCType(), "f");
    defaults.removeObjectForKey("i");
    EXPECT_FALSE(defaults.objectForKey("i").has_value());
    // The low 32 bits, as the platform's intValue.
    EXPECT_EQ(NSPropertyList::Integer(0x1FFFFFFFFll).intValue(), -1);
}

TEST(FoundationUserDefaults, SynchronizeRoundTripsEveryTypeExactly)
{
    TempFolder folder;
    const std::string path = folder.path() + "/Library/Preferences/test.defaults"; // folders made on save
    const std::map<std::string, NSPropertyList> values = SampleValues();
    {
        NSUserDefaults defaults(path);
        // A path with no file yet must report kNoFile, a state kept apart from kCorrupt.
        EXPECT_EQ(defaults.loadState(), NSUserDefaults::kNoFile);
        for (const auto& entry : values)
            defaults.setObject(entry.second, entry.first);
        EXPECT_TRUE(defaults.synchronize());
    }
    // The writing store went out of scope above, so nothing but the file can supply these values.
    NSUserDefaults reread(path);
    EXPECT_EQ(reread.loadState(), NSUserDefaults::kLoaded);
    EXPECT_EQ(reread.allKeys().size(), values.size());
    for (const auto& entry : values)
    {
        std::optional<NSPropertyList> value = reread.objectForKey(entry.first);
        ASSERT_TRUE(value.has_value()) << entry.first;
        EXPECT_TRUE(*value == entry.second) << entry.first;
    }
    EXPECT_EQ(access((path + ".new").c_str(), F_OK), -1); // no temporary left behind
}

TEST(FoundationUserDefaults, DamagedFileIsReadAsEmptyAndKeptUntilTheNextSave)
{
    TempFolder folder;
    const std::string path = folder.path() + "/prefs.defaults";
    const std::string good = user_defaults_format::Encode(SampleValues());
    // Same length as the good file with a single bit changed in the middle, so a length check
    // alone can't notice it.
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x20;
    // Hostile files with a valid checksum: a huge count, an endless nesting, a huge string length.
    auto sealed = [](const std::string& body)
    {
        char trailer[32];
        snprintf(trailer, sizeof(trailer), "checksum %08x\n", XXH32(body.data(), body.size(), 0));
        return body + trailer;
    };
    // One key whose value is 200 arrays deep, each holding one element, with an integer at the
    // bottom. A reader that recurses without a limit would use stack for each level.
    std::string deep = "OrreryUserDefaults 1\ncount 1\n1:k ";
    for (int i = 0; i < 200; ++i)
        deep += "a 1 ";
    deep += "i 0\n";
    // An existing but empty file counts as corrupt too, not as missing. Among the sealed bodies,
    // the counts and lengths promise far more data than follows, the 20-digit integer doesn't fit
    // in 64 bits, and the last has extra text after its zero entries.
    const std::string cases[] = {
        good.substr(0, good.size() - 1),
        good.substr(0, good.size() / 2),
        std::string(),
        flipped,
        "garbage that is long enough to hold a trailer",
        sealed("OrreryUserDefaults 1\ncount 999999999999\n"),
        sealed("OrreryUserDefaults 1\ncount 1\n1:k a 99999999999 i 0\n"),
        sealed("OrreryUserDefaults 1\ncount 1\n1:k s 99999999999:abc\n"),
        sealed("OrreryUserDefaults 1\ncount 1\n1:k i 99999999999999999999\n"),
        sealed(deep),
        sealed("OrreryUserDefaults 1\ncount 0\ntrailing"),
    };
    for (const std::string& damaged : cases)
    {
        WriteFile(path, damaged);
        {
            NSUserDefaults defaults(path);
            EXPECT_EQ(defaults.loadState(), NSUserDefaults::kCorrupt) << damaged.size();
            EXPECT_TRUE(defaults.allKeys().empty());
            EXPECT_TRUE(defaults.synchronize()); // nothing to save: the file stays for inspection
            // Byte-for-byte comparison: a synchronize with no changes must not rewrite the damaged
            // file. Only the save after setInteger replaces it.
            EXPECT_EQ(ReadFile(path), damaged);
            defaults.setInteger(1, "fresh");
            EXPECT_TRUE(defaults.synchronize());
        }
        NSUserDefaults reread(path);
        EXPECT_EQ(reread.loadState(), NSUserDefaults::kLoaded);
        EXPECT_EQ(reread.integerForKey("fresh"), 1);
    }
}

// Four threads write 200 distinct keys each, 800 in total, and each also saves at i = 0, 50, 100
// and 150, so saves overlap with writes from the other threads.
TEST(FoundationUserDefaults, ConcurrentWritersAndSavesLoseNothing)
{
    TempFolder folder;
    const std::string path = folder.path() + "/prefs.defaults";
    NSUserDefaults defaults(path);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
    {
        writers.emplace_back(
            [&defaults, t]
            {
                for (int i = 0; i < 200; ++i)
                {
                    defaults.setInteger(i, "k" + std::to_string(t) + "_" + std::to_string(i));
                    if (i % 50 == 0)
                        defaults.synchronize();
                }
            });
    }
    for (std::thread& w : writers)
        w.join();
    // Runs after the joins, because the last save inside a thread is at i = 150 and later keys may
    // not be on disk yet.
    EXPECT_TRUE(defaults.synchronize());
    NSUserDefaults reread(path);
    EXPECT_EQ(reread.allKeys().size(), 800u);
}

// The child saves a counter and a payload derived from it, over and over; the
// parent kills it at random moments. Every surviving file must be whole.
TEST(FoundationUserDefaults, KillDuringSaveLeavesTheOldOrTheNewFile)
{
    TempFolder folder;
    const std::string path = folder.path() + "/prefs.defaults";
    // The fixed seed repeats the same delays on each run, though the point in the save that a kill
    // hits still varies with scheduling.
    std::mt19937 random(12345);
    int64_t lastSeen = 0;
    for (int round = 0; round < 30; ++round)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            NSUserDefaults defaults(path);
            // Each child goes on from the saved counter, so the counter can only grow from round
            // to round, which the lastSeen check relies on.
            int64_t counter = defaults.integerForKey("counter");
            for (;;)
            {
                ++counter;
                defaults.setInteger(counter, "counter");
                // Length and letter both follow from the counter: 1000 gives 50023 times 'm'.
                // Neighbouring counters differ in both, so a file mixing two saves shows up as a
                // mismatch.
                defaults.setObject(NSPropertyList::String(std::string(50000 + counter % 977, char('a' + counter % 26))),
                                   "payload");
                defaults.synchronize();
            }
        }
        // Random moments, some before the first save of this child is done. The
        // last rounds first wait (bounded) for a saved file, so a slow machine
        // still checks a kill after real progress.
        if (round >= 25)
            for (int waited = 0; waited < 1000 && access(path.c_str(), F_OK) != 0; ++waited)
                usleep(10000);
        usleep(std::uniform_int_distribution<int>(0, 20000)(random));
        // SIGKILL can't be caught, so the child gets no chance to finish a save or to clean up.
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is gone, so the file can no longer change while it is read, and no
        // zombie is left.
        waitpid(child, &status, 0);
        NSUserDefaults survivor(path);
        if (survivor.loadState() == NSUserDefaults::kNoFile)
            continue; // killed before anything was ever saved
        ASSERT_EQ(survivor.loadState(), NSUserDefaults::kLoaded) << "round " << round;
        const int64_t counter = survivor.integerForKey("counter");
        const std::string payload = survivor.stringForKey("payload");
        ASSERT_EQ(payload, std::string(50000 + counter % 977, char('a' + counter % 26))) << "round " << round;
        EXPECT_GE(counter, lastSeen); // saved progress never goes back
        lastSeen = counter;
    }
    EXPECT_GT(lastSeen, 0);
}

// The shared store is reset after the data root changes so that it is built again under the new
// folder. The second reset forces the value 3 to come back from the file.
TEST(FoundationBundle, FoldersFollowTheDataRootAndMissingBundlesAreNull)
{
    TempFolder folder;
    const char* argv[] = {"player", "-dataRoot", folder.path().c_str()};
    OrreryInitDataRoot(3, argv);
    struct Case
    {
        int directory;
        std::string expected;
    } const cases[] = {{NSDocumentDirectory, folder.path() + "/Documents"},
                       {NSLibraryDirectory, folder.path() + "/Library"},
                       {NSCachesDirectory, folder.path() + "/Library/Caches"}};
    for (const Case& c : cases)
    {
        std::vector<std::string> found = NSSearchPathForDirectoriesInDomains(c.directory, NSUserDomainMask, true);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], c.expected);
    }
    // 2 is not the user domain, and an unsupported domain must give an empty list and not a guess.
    EXPECT_TRUE(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, 2, true).empty());

    NSUserDefaults::resetStandardUserDefaults();
    NSUserDefaults::standardUserDefaults().setInteger(3, "x");
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().synchronize());
    // rfind with position 0 matches only at the start, so this is a prefix test; the file name is
    // left open.
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().path().rfind(folder.path() + "/Library/Preferences/", 0), 0u);
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().integerForKey("x"), 3);
    // Drops the store that points into the temporary folder before the root is initialised without
    // it, so later tests don't inherit a deleted path.
    NSUserDefaults::resetStandardUserDefaults();
    const char* noRoot[] = {"player"};
    OrreryInitDataRoot(1, noRoot);

    EXPECT_EQ(NSBundle::bundleWithPath("/System/Library/Frameworks/Missing.framework"), nullptr);
    // The Metal stand-in registers its framework; it has no folder of its own.
    EXPECT_NE(NSBundle::bundleWithPath("/System/Library/Frameworks/Metal.framework"), nullptr);
    NSBundle* bundle = NSBundle::bundleWithPath(folder.path() + "/");
    ASSERT_NE(bundle, nullptr);
    // The bundle was opened with a trailing slash, which must not show up in its path or be
    // doubled in resource paths.
    EXPECT_EQ(bundle->bundlePath(), folder.path());
    WriteFile(folder.path() + "/embedded.mobileprovision", "x");
    EXPECT_EQ(bundle->pathForResource("embedded", "mobileprovision"), folder.path() + "/embedded.mobileprovision");
    EXPECT_EQ(bundle->pathForResource("missing", "txt"), "");
    bundle->setObjectForInfoDictionaryKey("CFBundleIdentifier", NSPropertyList::String("com.example.game"));
    EXPECT_EQ(bundle->bundleIdentifier(), "com.example.game");
}
// The underscore becomes a hyphen, and everything from a dot, colon or at sign on is dropped. C,
// POSIX, null and a text with no language before the underscore all give an empty string.
TEST(FoundationUserDefaults, LanguageFromLocaleTexts)
{
    struct Case
    {
        const char* locale;
        const char* language;
    };
    const Case cases[] = {{"en_US.UTF-8", "en-US"},
                          {"pt_BR", "pt-BR"},
                          {"fr", "fr"},
                          {"de_DE:en", "de-DE"},
                          {"sr_RS@latin", "sr-RS"},
                          {"C", ""},
                          {"C.UTF-8", ""},
                          {"POSIX", ""},
                          {"", ""},
                          {nullptr, ""},
                          {"_x", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(NSLanguageFromLocale(c.locale), c.language) << (c.locale != nullptr ? c.locale : "null");
}

// Registered values answer only for missing keys and are never written.
TEST(FoundationUserDefaults, RegisteredDefaultsAreAnsweredButNotSaved)
{
    TempFolder folder;
    const std::string path = folder.path() + "/store.defaults";
    {
        NSUserDefaults store(path);
        store.registerDefaults({{"AppleLanguages", NSPropertyList::Array({NSPropertyList::String("pt-BR")})},
                                {"volume", NSPropertyList::Integer(5)}});
        ASSERT_EQ(store.arrayForKey("AppleLanguages").size(), 1u);
        EXPECT_EQ(store.arrayForKey("AppleLanguages")[0].stringValue(), "pt-BR");
        store.setInteger(7, "volume");
        EXPECT_EQ(store.integerForKey("volume"), 7);
        store.removeObjectForKey("volume");
        // Removing the stored 7 uncovers the registered 5 again, so the two layers must be held
        // apart.
        EXPECT_EQ(store.integerForKey("volume"), 5);
        store.setInteger(1, "saved");
        EXPECT_TRUE(store.synchronize());
    }
    NSUserDefaults reread(path);
    // The new store has had nothing registered, so a value found here could only have been written
    // to the file by mistake.
    EXPECT_FALSE(reread.objectForKey("AppleLanguages").has_value());
    EXPECT_FALSE(reread.objectForKey("volume").has_value());
    EXPECT_EQ(reread.integerForKey("saved"), 1);
}
} // namespace user_defaults_tests
