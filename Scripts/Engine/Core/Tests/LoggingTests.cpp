// The script log: Debug and Logger filtering, the log event, crash reports,
// stack-trace text, the unhandled-exception report and the log writer's file.
#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/Core/LogFile.h"
#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Core/Tests/CoreTestScripts.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace logging_tests
{
using OrreryEngine::Application;
using OrreryEngine::CrashReport;
using OrreryEngine::Debug;
using OrreryEngine::Logger;
using OrreryEngine::LogType;
using OrreryEngine::StackTraceFrame;
using OrreryEngine::StackTraceUtility;

// One captured log entry. The texts are copied, so they can be read after the log callback has
// returned.
struct Entry
{
    std::string message;
    std::string trace;
    int mode;
};
// A function static, because CaptureEntry is a plain static callback with no fixture at hand.
// SetUp empties it before each test.
std::vector<Entry>& Entries()
{
    static std::vector<Entry> s_Entries;
    return s_Entries;
}

std::string Text(corvid::String* text)
{
    return std::string(corvid::ToUTF8(text).c_str());
}

// Listens to the engine log during each test and puts back the global settings the tests touch, so
// that no test sees the logger, trace type or platform of the one before.
class LoggingTest : public ScriptingFixture
{
protected:
    static void SetUpTestSuite()
    {
        ScriptingFixture::SetUpTestSuite();
        RegisterCoreBindings();
        ASSERT_TRUE(RegisterCoreTestScripts());
    }
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        Entries().clear();
        GlobalCallbacks::Get().logMessage.Register(&CaptureEntry);
        // The filter test leaves the logger disabled and set to exceptions only, so both settings
        // are put back here before every test.
        Logger* logger = Debug::get_orreryLogger();
        logger->m_LogEnabled = true;
        logger->m_FilterLogType = LogType::Log;
        // Plain log entries carry the script's stack trace, as the player's settings ask.
        m_SavedTraceType = GetStackTraceLogType(kLogTypeLog);
        SetStackTraceLogType(kLogTypeLog, kStackTraceLogScriptOnly);
    }
    // Undoes SetUp. The platform is cleared too, because a test points it at a local variable that
    // ends with the test body; clearing it here also covers a test that an ASSERT ends early.
    void TearDown() override
    {
        GlobalCallbacks::Get().logMessage.Unregister(&CaptureEntry);
        SetStackTraceLogType(kLogTypeLog, m_SavedTraceType);
        SetCoreBindingPlatform(nullptr);
        ScriptingFixture::TearDown();
    }
    // Null texts become empty ones, since a std::string must not be built from a null pointer.
    static void CaptureEntry(const DebugStringToFileData& data, ::LogType, bool)
    {
        Entries().push_back({data.message ? data.message : "", data.stacktrace ? data.stacktrace : "", data.mode});
    }
    // The plain-log trace type found by SetUp, written back by TearDown.
    StackTraceLogType m_SavedTraceType = kStackTraceLogNone;
    // The process id keeps test runs at the same time apart: process 42 asking for "fifo" gets
    // /tmp/orrery-logging-42-fifo.
    static std::string Temporary(const char* name)
    {
        return std::string("/tmp/orrery-logging-") + std::to_string(getpid()) + "-" + name;
    }
};

TEST_F(LoggingTest, LoggerFiltersByTypeAndEnabledFlag)
{
    Logger* logger = Debug::get_orreryLogger();
    // Rows: filter; columns: types 0 to 4 (error, assert, warning, log, exception).
    const std::map<int, std::vector<bool>> allowed = {{0, {true, false, false, false, true}},
                                                      {2, {true, true, true, false, true}},
                                                      {3, {true, true, true, true, true}},
                                                      {4, {false, false, false, false, true}}};
    // Reads as a rule: a type passes when its number is at most the filter's, and type 4,
    // exceptions, passes always. Filter 2 thus lets 0, 1, 2 and 4 through and stops 3. Each pair
    // is checked twice, on the predicate and on a real Log call.
    for (const auto& row : allowed)
    {
        logger->m_FilterLogType = LogType(row.first);
        for (int type = 0; type < 5; ++type)
        {
            EXPECT_EQ(row.second[size_t(type)], logger->IsLogTypeAllowed(LogType(type)))
                << "filter " << row.first << " type " << type;
            // Emptied before every call, so the count after it is exactly 1 or 0.
            Entries().clear();
            logger->Log(LogType(type), corvid::NewString("entry"));
            EXPECT_EQ(row.second[size_t(type)] ? 1u : 0u, Entries().size())
                << "filter " << row.first << " type " << type;
        }
    }
    logger->m_FilterLogType = LogType::Exception;
    corvid::Exception* exception = corvid::CreateException("System", "InvalidOperationException", "line snapped");
    Entries().clear();
    Debug::LogException(exception);
    EXPECT_FALSE(Entries().empty()) << "exceptions pass every filter";
    // The enabled flag works apart from the filter: the exception that passed a moment ago must
    // now be dropped.
    logger->m_LogEnabled = false;
    Entries().clear();
    Debug::LogException(exception);
    Debug::LogError(corvid::NewString("dropped"));
    EXPECT_TRUE(Entries().empty()) << "a disabled logger drops everything, exceptions included";
}

// Covers three message sources, in the order they are checked below: a null object, a format
// string with an argument array, and a boxed value turned into text.
TEST_F(LoggingTest, DebugFormatsItsMessages)
{
    Debug::Log(nullptr);
    // The format call takes its arguments as an object array, so the number is boxed and stored in
    // slot 0, the one that {0} refers to.
    corvid::Array* args = corvid::NewArray(corvid::ClassOf<corvid::Object>::Get(), 1);
    static_cast<corvid::Object**>(args->RawData())[0] = corvid::Box(int32_t(3));
    Debug::LogFormat(corvid::NewString("{0} fish"), args);
    Debug::LogWarning(corvid::Box(2.5f));
    ASSERT_EQ(3u, Entries().size());
    EXPECT_EQ("Null", Entries()[0].message);
    EXPECT_EQ("3 fish", Entries()[1].message);
    EXPECT_EQ("2.5", Entries()[2].message);
    EXPECT_EQ(0x4200, Entries()[2].mode) << "a warning";
}

// Runs the managed method Speak through the runtime, so that a script frame is on the stack when
// it logs. The trace is there to check because SetUp asks for script traces on plain log entries.
TEST_F(LoggingTest, ALogFromAScriptCarriesItsManagedStackTrace)
{
    CorvidImage* image =
        corvid_assembly_get_image(corvid_domain_assembly_open(corvid_domain_get(), core_test_scripts::kAssembly));
    CorvidClass* logs = corvid_class_from_name(image, core_test_scripts::kNameSpace, "Logs");
    ASSERT_NE(nullptr, logs);
    CorvidException* exception = nullptr;
    corvid_runtime_invoke(corvid_class_get_method_from_name(logs, "Speak", 0), nullptr, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    // Stops the test before back() is called on an empty vector.
    ASSERT_FALSE(Entries().empty());
    EXPECT_EQ("the rod speaks", Entries().back().message);
    EXPECT_NE(std::string::npos, Entries().back().trace.find("CoreTests.Logs:Speak ()")) << Entries().back().trace;
}

TEST_F(LoggingTest, LogEventRunsHandlersOnlyForMainThreadMessages)
{
    // Static, so that the handler, which captures nothing, can reach it. It is cleared at once
    // because it outlives a single run of the test.
    static std::vector<std::string> s_Heard;
    s_Heard.clear();
    OrreryEngine::LogCallback* handler =
        core_test_scripts::NewLogHandler([](corvid::String* message, corvid::String*, LogType type)
                                         { s_Heard.push_back(Text(message) + " " + std::to_string(int(type))); });
    Application::add_logMessageReceived(handler);
    // The last argument tells whether the message comes from the main thread. Only the first call
    // says so, and the handler writes the type as a number, hence "direct 2" for the warning.
    Application::CallLogCallback(corvid::NewString("direct"), corvid::NewString(""), LogType::Warning, true);
    Application::CallLogCallback(corvid::NewString("other thread"), corvid::NewString(""), LogType::Log, false);
    EXPECT_EQ((std::vector<std::string>{"direct 2"}), s_Heard);

    // Through the engine log: the subscription turned routing on.
    s_Heard.clear();
    Debug::LogError(corvid::NewString("from the main thread"));
    std::thread worker([] { DebugStringToFile("from a worker", 0, __FILE__, __LINE__, kLogModeLog); });
    // Joined before the check, so the worker's message has certainly been logged when its absence
    // is tested.
    worker.join();
    EXPECT_EQ((std::vector<std::string>{"from the main thread 0"}), s_Heard);

    // Removing the handler leaves routing on, with no one to hear it.
    Application::remove_logMessageReceived(handler);
    s_Heard.clear();
    Debug::Log(corvid::NewString("unheard"));
    EXPECT_TRUE(s_Heard.empty());
    // Turns off the routing that removing the handler leaves on, so later tests don't inherit it.
    Application::SetLogCallbackDefined(false);
}

TEST_F(LoggingTest, CrashReportsComeOldestFirstAndStayWhenRemovalFails)
{
    // Stands in for the platform's report store, by id: text and time in seconds. Static, because
    // the platform callbacks below capture nothing.
    static std::map<std::string, std::pair<std::string, double>> s_Stored;
    static bool s_RemoveWorks = false;
    s_Stored = {{"b", {"second", 10.0}}, {"a", {"first", 5.5}}};
    CoreBindingPlatform platform;
    platform.listCrashReports = [](CoreBindingPlatform::AddReport add, void* context)
    {
        for (const auto& report : s_Stored)
            add(report.first.c_str(), context);
    };
    platform.getCrashReportData = [](const char* id, core::string& text, double* time)
    {
        text = s_Stored[id].first.c_str();
        *time = s_Stored[id].second;
        return true;
    };
    // While s_RemoveWorks is false the erase isn't even tried, so a failed removal leaves the
    // store as it was. Otherwise it succeeds only when the id was there.
    platform.removeCrashReport = [](const char* id) { return s_RemoveWorks && s_Stored.erase(id) == 1; };
    SetCoreBindingPlatform(&platform);
    // Drops reports cached earlier, so that get_reports has to ask the platform just set.
    CrashReport::ClearCache();

    corvid::Array* reports = CrashReport::get_reports();
    ASSERT_EQ(2u, reports->length);
    CrashReport** items = static_cast<CrashReport**>(reports->RawData());
    EXPECT_EQ("first", Text(items[0]->m_Text)) << "5.5 s before 10 s";
    EXPECT_EQ("second", Text(items[1]->m_Text));
    // Ticks are 100 ns long and count from the year 1. The first number is 1 January 1970, and 5.5
    // s add 55,000,000 ticks.
    EXPECT_EQ(621355968000000000LL + 55000000LL, items[0]->m_Time.ticks) << "fractional seconds are kept";

    s_RemoveWorks = false;
    items[0]->Remove();
    EXPECT_EQ(2u, CrashReport::get_reports()->length) << "a failed removal keeps the report";
    s_RemoveWorks = true;
    items[0]->Remove();
    // The list is fetched again after the removal, because the earlier array is not the one to
    // judge by.
    corvid::Array* left = CrashReport::get_reports();
    ASSERT_EQ(1u, left->length);
    EXPECT_EQ("second", Text(static_cast<CrashReport**>(left->RawData())[0]->m_Text));

    SetCoreBindingPlatform(nullptr);
    // Without this the cached reports could still answer although the platform is gone. The last
    // call of the test clears once more, so the empty list isn't handed to later tests.
    CrashReport::ClearCache();
    EXPECT_EQ(0u, CrashReport::get_reports()->length) << "no reports: an empty array";
    CrashReport::ClearCache();
}

TEST_F(LoggingTest, StackTraceFramesAndPostprocessing)
{
    const corvid::Class* debug = corvid::ClassOf<Debug>::Get();
    const corvid::Class* logs = corvid_class_from_name(
        corvid_assembly_get_image(corvid_domain_assembly_open(corvid_domain_get(), core_test_scripts::kAssembly)),
        core_test_scripts::kNameSpace, "Logs");
    // Names the prefix to cut, trailing slash included: "/work/project/Assets/Logs.cs" is shown as
    // "Assets/Logs.cs".
    StackTraceUtility::SetProjectFolder(corvid::NewString("/work/project/"));
    const StackTraceFrame frames[] = {
        {logs, "Speak", "/work/project/Assets/Logs.cs", 12}, // inside the project: the prefix goes
        {logs, "Speak", "/elsewhere/Logs.cs", 3},            // elsewhere: the path stays whole
        {nullptr, "Orphan", "/work/project/x.cs", 1},        // no declaring type: no line
        {debug, "Log", "/work/project/Debug.cs", 40},        // the log's own frame: no location
        {logs, "Speak", nullptr, 0},                         // no file: the method line only
    };
    // Five frames give four lines, as the frame without a declaring type is left out.
    EXPECT_EQ("CoreTests.Logs:Speak () (at Assets/Logs.cs:12)\n"
              "CoreTests.Logs:Speak () (at /elsewhere/Logs.cs:3)\n"
              "OrreryEngine.Debug:Log (Object)\n"
              "CoreTests.Logs:Speak ()\n",
              std::string(OrreryEngine::FormatStackTraceFrames(frames, 5).c_str()));
    // The folder is shared state, so it is emptied again before the next checks.
    StackTraceUtility::SetProjectFolder(corvid::NewString(""));

    // One input text, whether system lines are to be stripped, and the exact text expected back.
    struct PostCase
    {
        const char* text; // null: a null text
        bool strip;
        const char* expected;
    };
    // Every line that is kept ends in a line break, even if the input's last line had none, and
    // blank lines vanish. With stripping on, the coroutine entry line ends the text, so the Game.Z
    // line after it is lost. A location written with "@at" is put in brackets and its backslashes
    // become slashes.
    const PostCase cases[] = {
        {nullptr, false, ""},
        {"\n  \n\n", true, ""},
        {"Game.A:B ()\n(wrapper managed-to-native) X\nGame.C:D ()", false, "Game.A:B ()\nGame.C:D ()\n"},
        // A run of system lines keeps its last, cut at the marker.
        {"System.X:A () [0x1]\nSystem.Y:B () [0x2]\nGame.C:D ()", true, "System.Y:B ()\nGame.C:D ()\n"},
        // A system line that ends the text stays uncut.
        {"Game.C:D ()\nSystem.Y:B () [0x2]", true, "Game.C:D ()\nSystem.Y:B () [0x2]\n"},
        {"Game.A:B ()\nOrreryEngine.SetupCoroutine:InvokeMoveNext ()\nGame.Z:Z ()", true, "Game.A:B ()\n"},
        {"at Game.A:B () @at C:\\proj\\A.cs:3", false, "Game.A:B () (at C:/proj/A.cs:3)\n"},
        {"OrreryEngine.StackTraceUtility:ExtractStackTrace ()\nGame.A:B ()", false, "Game.A:B ()\n"},
    };
    for (const PostCase& c : cases)
        EXPECT_EQ(c.expected,
                  Text(StackTraceUtility::PostprocessStacktrace(c.text ? corvid::NewString(c.text) : nullptr, c.strip)))
            << (c.text ? c.text : "(null)");
    EXPECT_TRUE(StackTraceUtility::IsSystemStacktraceType(corvid::NewString("System.String:Concat ()")));
    EXPECT_FALSE(StackTraceUtility::IsSystemStacktraceType(corvid::NewString("Game.A:B ()")));
}

// Builds a chain of three, outer to middle to inner, with traces set by hand because nothing is
// thrown. The message comes from the innermost exception, and the trace starts there and works
// outwards.
TEST_F(LoggingTest, ExceptionTextNamesTheInnermostAndListsEveryTrace)
{
    corvid::Exception* inner = corvid::CreateException("System", "ArgumentException", "bad bait");
    inner->stackTrace = corvid::NewString("Game.Bait:Check ()");
    // A blank message: its rethrow line must end after the class name, with no colon, while the
    // outer one reads "NullReferenceException: no line".
    corvid::Exception* middle = corvid::CreateException("System", "InvalidOperationException", "  ");
    middle->stackTrace = corvid::NewString("Game.Rod:Cast ()");
    middle->innerException = inner;
    corvid::Exception* outer = corvid::CreateException("System", "NullReferenceException", "no line");
    outer->stackTrace = corvid::NewString("Game.Reel:Turn ()");
    outer->innerException = middle;
    corvid::String* message = nullptr;
    corvid::String* trace = nullptr;
    StackTraceUtility::ExtractStringFromExceptionInternal(outer, message, trace);
    EXPECT_EQ("ArgumentException: bad bait", Text(message));
    const std::string text = Text(trace);
    const size_t bait = text.find("Game.Bait:Check ()");
    const size_t rod = text.find("Rethrow as InvalidOperationException\nGame.Rod:Cast ()");
    const size_t reel = text.find("Rethrow as NullReferenceException: no line\nGame.Reel:Turn ()");
    EXPECT_TRUE(bait != std::string::npos && rod != std::string::npos && reel != std::string::npos) << text;
    EXPECT_TRUE(bait < rod && rod < reel) << "innermost first:\n" << text;

    // Stays empty if the call returns, which then fails the comparison below. The argument is a
    // string, not an exception, and has to be refused.
    std::string raised;
    try
    {
        StackTraceUtility::ExtractStringFromExceptionInternal(corvid::NewString("not one"), message, trace);
    }
    catch (const corvid::ManagedException& e)
    {
        raised = e.Get()->klass->name;
    }
    EXPECT_EQ("ArgumentException", raised);
}

TEST_F(LoggingTest, UnhandledExceptionIsLoggedThenReportedAndFlushed)
{
    // The handler ends the process, so it runs in a child. In this style the child starts the test
    // program afresh instead of only forking, which suits a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 9 can only come from endProcessNow; if the handler returned, the child would leave
    // with 0 and the test would fail. The callbacks write to stderr, so the pattern also fixes the
    // order: two log entries, then the stored report, then the flush. Both entries name the inner
    // cause, but the stored report names the outer exception.
    EXPECT_EXIT(
        {
            CoreBindingPlatform platform;
            platform.storeCrashDetails = [](const char* type, const char* message, const char*)
            { std::fprintf(stderr, "stored %s / %s\n", type, message); };
            platform.flushBeforeCrash = []() { std::fprintf(stderr, "preferences flushed\n"); };
            platform.endProcessNow = []() { _exit(9); };
            SetCoreBindingPlatform(&platform);
            GlobalCallbacks::Get().logMessage.Register([](const DebugStringToFileData& data, ::LogType, bool)
                                                       { std::fprintf(stderr, "logged %s\n", data.message); });
            corvid::Exception* inner = corvid::CreateException("System", "ArgumentException", "inner cause");
            corvid::Exception* outer = corvid::CreateException("System", "InvalidOperationException", "outer");
            outer->innerException = inner;
            OrreryEngine::UnhandledExceptionHandler::HandleUnhandledException(nullptr, outer);
            _exit(0);
        },
        testing::ExitedWithCode(9),
        // Each exception of the chain is logged (its text names the innermost
        // cause), then the report is stored and what must not be lost is flushed.
        "logged ArgumentException: inner cause\n(.|\n)*logged ArgumentException: inner cause\n(.|\n)*"
        "stored System.InvalidOperationException / outer\npreferences flushed");
}

// A refused path must leave no log file open, and logging has to go on without one.
TEST_F(LoggingTest, LogFileRefusesFoldersPipesAndReadOnlyFiles)
{
    const std::string folder = Temporary("folder");
    // Opening a pipe for writing normally waits for a reader, and none comes here, so a plain open
    // would hang the test.
    const std::string fifo = Temporary("fifo");
    ::mkdir(folder.c_str(), 0755);
    ::mkfifo(fifo.c_str(), 0644);
    for (const std::string& path : {folder, fifo, std::string("/sys/kernel/notes"), std::string("")})
    {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(OpenLogFile(path.c_str())) << path;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(IsLogFileOpen());
        // The message is only required for a path that names something; for the empty path just
        // the refusal is checked.
        if (!path.empty())
        {
            EXPECT_NE(std::string::npos, said.find("Log file: ")) << path;
        }
        Debug::Log(corvid::NewString("no file takes this"));
    }
    ::rmdir(folder.c_str());
    ::unlink(fifo.c_str());
}

TEST_F(LoggingTest, LogFileTakesEntriesWithTracesUpToItsBound)
{
    const std::string path = Temporary("player.log");
    ::unlink(path.c_str());
    // Bounds the file to 400 bytes. The filler text has 31 characters, so 20 of them come to 620
    // even without line breaks and traces, and the limit is sure to be met.
    ASSERT_TRUE(OpenLogFile(path.c_str(), 400));
    CorvidImage* image =
        corvid_assembly_get_image(corvid_domain_assembly_open(corvid_domain_get(), core_test_scripts::kAssembly));
    CorvidException* exception = nullptr;
    // Speak goes first, while there is still room for its message and its trace.
    corvid_runtime_invoke(corvid_class_get_method_from_name(
                              corvid_class_from_name(image, core_test_scripts::kNameSpace, "Logs"), "Speak", 0),
                          nullptr, nullptr, &exception);
    for (int i = 0; i < 20; ++i)
        Debug::Log(corvid::NewString("filler line that fills the file"));
    // Closed before reading, so that the content on disk is complete.
    CloseLogFile();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    EXPECT_NE(std::string::npos, content.find("the rod speaks\n")) << content;
    EXPECT_NE(std::string::npos, content.find("CoreTests.Logs:Speak ()")) << content;
    // The bound covers the notice about the limit as well, since that is part of the content
    // measured.
    EXPECT_LE(content.size(), 400u);
    EXPECT_NE(std::string::npos, content.find("[log file size limit reached")) << content;
    ::unlink(path.c_str());
}

TEST_F(LoggingTest, AFailedLogFileWriteIsReportedOnce)
{
    // Opened as a regular file, refused at the first write.
    if (!OpenLogFile("/proc/version"))
        GTEST_SKIP() << "the refusing file cannot be opened for writing here";
    // Captured only after the file has been opened, so the text holds what the writes report and
    // nothing from opening.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i)
        Debug::Log(corvid::NewString("refused"));
    const std::string said = testing::internal::GetCapturedStderr();
    CloseLogFile();
    size_t reports = 0;
    // Counts the reports by searching on from one character past each hit; five refused entries
    // must yield one.
    for (size_t at = said.find("Log file: writing failed"); at != std::string::npos;
         at = said.find("Log file: writing failed", at + 1))
        ++reports;
    EXPECT_EQ(1u, reports) << said;
    // The expected text stops after the colon, so the reason that follows is left open.
    EXPECT_NE(std::string::npos, said.find("Log file: writing failed, later entries are dropped '/proc/version': "))
        << said;
}
} // namespace logging_tests
