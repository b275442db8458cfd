/*
 * Logs through the public entry points and compares what reaches an installed console handler with
 * the expected text and type. The fixture saves the stack-trace settings, clears the capture list
 * and installs the handler before a test, then drops the hooks and restores the settings. A
 * derived fixture also registers a global log callback, so the order of callbacks and printing can
 * be observed. The hooks are plain function pointers and can carry no state, so they share
 * namespace-level lists and counters, which tests set before they rely on them.
 */
#include "Runtime/Logging/LogAssert.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace logasserttests
{
// The raw format is kept beside the finished text because it shows which print form was chosen,
// even where its arguments are empty.
struct CapturedLine
{
    LogType type;
    std::string format;
    std::string text;
};

std::vector<CapturedLine> g_Captured;
bool g_CaptureAlsoPrints = false;

// Returning false by default keeps test output off the console file; g_CaptureAlsoPrints switches
// that per test.
bool CaptureHandler(LogType type, const char* format, va_list args)
{
    char buffer[16384];
    // Text beyond 16383 characters would be cut here, which leaves ample room for the
    // 5000-character message test. The argument list is spent after this call and must not be read
    // again.
    vsnprintf(buffer, sizeof(buffer), format, args);
    g_Captured.push_back({type, format, buffer});
    return g_CaptureAlsoPrints;
}

class LogAssert : public testing::Test
{
protected:
    void SetUp() override
    {
        // Read before the test body can change anything, so TearDown can put the process-wide
        // settings back. InitialStackTraceTypesAreScriptOnlyExceptLog also uses these values as
        // the initial ones.
        for (int i = 0; i < kLogTypeCount; ++i)
            m_SavedTypes[i] = GetStackTraceLogType(static_cast<LogType>(i));
        g_Captured.clear();
        g_CaptureAlsoPrints = false;
        SetLogEntryHandler(CaptureHandler);
    }
    void TearDown() override
    {
        // Drops the preprocessor along with the handler, so a test that registers one needs no
        // clean-up of its own.
        ReleaseLogHandlers();
        for (int i = 0; i < kLogTypeCount; ++i)
            SetStackTraceLogType(static_cast<LogType>(i), m_SavedTypes[i]);
    }

    StackTraceLogType m_SavedTypes[kLogTypeCount];
};

TEST_F(LogAssert, InitialStackTraceTypesAreScriptOnlyExceptLog)
{
    for (int i = 0; i < kLogTypeCount; ++i)
        EXPECT_EQ(m_SavedTypes[i], i == kLogTypeLog ? kStackTraceLogNone : kStackTraceLogScriptOnly) << i;
}

// An entry's log type and the type it prints as come from different masks, so they can differ.
// 0x1000 lies in kLogMaskWarning (0x1280) but not in kLogMaskWarningPrinter (0x280): it is
// classified as a warning and printed as an error. With 0x11 | 0x200 the error mask wins the
// classification while the warning printer wins the output. Mode 0 matches no mask and gives a log
// entry printed as an error.
TEST_F(LogAssert, ModesAreClassifiedAndPrintedByTheirPrinters)
{
    struct Case
    {
        int mode;
        LogType logType;
        LogType printer;
    };
    const Case cases[] = {
        {0x11, kLogTypeError, kLogTypeError},
        {0x8011, kLogTypeError, kLogTypeError},
        {0x1, kLogTypeError, kLogTypeError},
        {0x100000, kLogTypeError, kLogTypeError},
        {0x2, kLogTypeAssert, kLogTypeAssert},
        {0x200000, kLogTypeAssert, kLogTypeAssert},
        {0x200, kLogTypeWarning, kLogTypeWarning},
        {0x1000, kLogTypeWarning, kLogTypeError},
        {0x404, kLogTypeLog, kLogTypeLog},
        {0x0, kLogTypeLog, kLogTypeError},
        {0x20000 | 0x11, kLogTypeException, kLogTypeError},
        {0x20000 | 0x404, kLogTypeException, kLogTypeLog},
        {0x11 | 0x200, kLogTypeError, kLogTypeWarning},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LogTypeForMode(c.mode), c.logType) << std::hex << c.mode;
        g_Captured.clear();
        DebugStringToFile("m", 0, "f.cpp", 1, c.mode);
        // A fatal check, because the next line indexes the list and an empty one would be read out
        // of bounds.
        ASSERT_EQ(g_Captured.size(), 1u) << std::hex << c.mode;
        EXPECT_EQ(g_Captured[0].type, c.printer) << std::hex << c.mode;
    }
}

// The third %s is the slot for the error number. It is empty here because errorNum is 0; the next
// test fills it with "Error: 5 ".
TEST_F(LogAssert, ErrorPrintsFileAndLineForm)
{
    DebugStringToFile("x", 0, "a", 7, kLogModeError);
    ASSERT_EQ(g_Captured.size(), 1u);
    EXPECT_EQ(g_Captured[0].format, "%s %s(%sFilename: %s Line: %i)%s");
    EXPECT_EQ(g_Captured[0].text, "x\n \n(Filename: a Line: 7)\n\n");
}

TEST_F(LogAssert, ErrorNumberAddsPrefix)
{
    DebugStringToFile("x", 5, "a", 7, kLogModeError);
    ASSERT_EQ(g_Captured.size(), 1u);
    EXPECT_EQ(g_Captured[0].text, "x\n \n(Error: 5 Filename: a Line: 7)\n\n");
}

TEST_F(LogAssert, PlainLogPrintsMessageOnly)
{
    DebugStringToFile("hello", 0, "a", 7, kLogModeLog);
    ASSERT_EQ(g_Captured.size(), 1u);
    EXPECT_EQ(g_Captured[0].type, kLogTypeLog);
    EXPECT_EQ(g_Captured[0].text, "hello\n");
}

// With traces off, file and line survive only if the mode has a bit of kLogMaskFileAndLine
// (0x300). kLogModeError is 0x11 and has none, so just the message is left; kLogModeWarning is
// 0x200 and keeps them.
TEST_F(LogAssert, StackTraceTypeNoneDropsFileAndLineUnlessModeAsksForIt)
{
    SetStackTraceLogType(kStackTraceLogNone);
    DebugStringToFile("e", 0, "a", 1, kLogModeError);
    DebugStringToFile("w", 0, "b", 2, kLogModeWarning);
    ASSERT_EQ(g_Captured.size(), 2u);
    EXPECT_EQ(g_Captured[0].text, "e\n");
    EXPECT_EQ(g_Captured[1].text, "w\n \n(Filename: b Line: 2)\n\n");
}

// kLogModeNoStackTrace removes the trace text but not the file and line, which still follow from
// the type's stack-trace setting.
TEST_F(LogAssert, FullStackTraceUsesPlaceholderTextUnlessSuppressed)
{
    SetStackTraceLogType(kStackTraceLogFull);
    DebugStringToFile("x", 0, "a", 7, kLogModeError);
    DebugStringToFile("y", 0, "a", 8, kLogModeError | kLogModeNoStackTrace);
    ASSERT_EQ(g_Captured.size(), 2u);
    EXPECT_EQ(g_Captured[0].text, "x\nStacktrace is not supported on this platform. \n(Filename: a Line: 7)\n\n");
    EXPECT_EQ(g_Captured[1].text, "y\n \n(Filename: a Line: 8)\n\n");
}

int g_PreprocessorCalls = 0;
// Checks that the entry arrives unchanged, then overwrites each output, so the printed text shows
// which values the entry took back.
void TestPreprocessor(const char* message, core::string& stripped, core::string& stacktrace, int errorNum,
                      core::string& file, int& line, int mode, int instanceID)
{
    ++g_PreprocessorCalls;
    EXPECT_STREQ(message, "x");
    EXPECT_EQ(errorNum, 3);
    EXPECT_EQ(file, "orig.cpp");
    EXPECT_EQ(mode, kLogModeError);
    EXPECT_EQ(instanceID, 42);
    stripped = "stripped";
    stacktrace = "at Script.Update()";
    file = "Script.cs";
    line = 99;
}

// Relies on errors being script-only by default, which is what makes an entry ask the preprocessor
// for its trace.
TEST_F(LogAssert, PreprocessorFillsTraceAndRewritesFileForScriptOnlyTypes)
{
    g_PreprocessorCalls = 0;
    RegisterLogPreprocessor(TestPreprocessor);
    DebugStringToFile("x", 3, "orig.cpp", 7, kLogModeError, 42);
    EXPECT_EQ(g_PreprocessorCalls, 1);
    ASSERT_EQ(g_Captured.size(), 1u);
    EXPECT_EQ(g_Captured[0].text, "x\nat Script.Update() \n(Error: 3 Filename: Script.cs Line: 99)\n\n");

    // Not asked for: suppressed by the mode, or a log type without traces.
    DebugStringToFile("x", 3, "orig.cpp", 7, kLogModeError | kLogModeNoStackTrace, 42);
    DebugStringToFile("x", 3, "orig.cpp", 7, kLogModeLog, 42);
    EXPECT_EQ(g_PreprocessorCalls, 1);

    // This also removes the capture handler, so it is installed again before the last entry. The
    // call count staying at 1 shows that the preprocessor is gone.
    ReleaseLogHandlers();
    SetLogEntryHandler(CaptureHandler);
    DebugStringToFile("x", 3, "orig.cpp", 7, kLogModeError, 42);
    EXPECT_EQ(g_PreprocessorCalls, 1);
}

int g_LoggingPreprocessorCalls = 0;
void LoggingPreprocessor(const char*, core::string&, core::string& stacktrace, int, core::string&, int&, int, int)
{
    ++g_LoggingPreprocessorCalls;
    DebugStringToFile("from preprocessor", 0, "p", 1, kLogModeError);
    stacktrace = "trace";
}

// The outer entry makes call 1, which logs; that nested entry makes call 2, which logs again, and
// this third entry is dropped. The nested entry prints first because the outer one still waits for
// its trace.
TEST_F(LogAssert, PreprocessorThatLogsIsBounded)
{
    g_LoggingPreprocessorCalls = 0;
    RegisterLogPreprocessor(LoggingPreprocessor);
    DebugStringToFile("outer", 0, "o", 1, kLogModeError);
    EXPECT_EQ(g_LoggingPreprocessorCalls, 2);
    ASSERT_EQ(g_Captured.size(), 2u);
    EXPECT_EQ(g_Captured[0].text, "from preprocessor\ntrace \n(Filename: p Line: 1)\n\n");
    EXPECT_EQ(g_Captured[1].text, "outer\ntrace \n(Filename: o Line: 1)\n\n");
}

TEST_F(LogAssert, LongMessageIsPrintedWhole)
{
    std::string message(5000, 'm');
    DebugStringToFile(message.c_str(), 0, "a", 2, kLogModeError);
    ASSERT_EQ(g_Captured.size(), 1u);
    EXPECT_EQ(g_Captured[0].text, message + "\n \n(Filename: a Line: 2)\n\n");
}

// Each entry's console handler logs again, like a log callback that reports.
int g_NestedLogsLeft = 0;
// Captures before logging again, so the list shows entries from the outside in. The counter is
// lowered even when it is already 0, so later calls do not log either.
bool RelogHandler(LogType type, const char* format, va_list args)
{
    CaptureHandler(type, format, args);
    if (g_NestedLogsLeft-- > 0)
        DebugStringToFile("nested", 0, "n", 1, kLogModeLog);
    return false;
}

// The counter would allow five nested entries, but the third level is dropped before it reaches
// the handler, leaving the counter at 3.
TEST_F(LogAssert, EntryNestedTwiceIsDropped)
{
    SetLogEntryHandler(RelogHandler);
    g_NestedLogsLeft = 5;
    DebugStringToFile("outer", 0, "o", 1, kLogModeLog);
    ASSERT_EQ(g_Captured.size(), 2u);
    EXPECT_EQ(g_Captured[0].text, "outer\n");
    EXPECT_EQ(g_Captured[1].text, "nested\n");

    // The depth unwound: a fresh entry is handled again.
    g_Captured.clear();
    // Clears the 3 left over, so the fresh entry prints once without nesting.
    g_NestedLogsLeft = 0;
    DebugStringToFile("again", 0, "o", 1, kLogModeLog);
    ASSERT_EQ(g_Captured.size(), 1u);
}

// Owns copies of the texts, since the entry carries raw pointers and the records are read after
// the logging call has returned.
struct CallbackRecord
{
    std::string message;
    std::string stacktrace;
    int mode;
    int instanceID;
    int identifier;
    LogType type;
    bool isMainThread;
};
std::vector<CallbackRecord> g_CallbackRecords;
int g_CallbackRelogs = 0;

void RecordingLogCallback(const DebugStringToFileData& data, LogType type, bool isMainThread)
{
    // Recorded before logging again, so the outer entry comes first here although it prints last.
    g_CallbackRecords.push_back(
        {data.message, data.stacktrace, data.mode, data.instanceID, data.identifier, type, isMainThread});
    if (g_CallbackRelogs-- > 0)
        DebugStringToFile("from callback", 0, "c", 1, kLogModeWarning);
}

class LogAssertCallbacks : public LogAssert
{
protected:
    void SetUp() override
    {
        LogAssert::SetUp();
        g_CallbackRecords.clear();
        g_CallbackRelogs = 0;
        GlobalCallbacks::Get().logMessage.Register(RecordingLogCallback);
    }
    void TearDown() override
    {
        // The registration is process-wide, so leaving it in place would make later tests record
        // entries too.
        GlobalCallbacks::Get().logMessage.Unregister(RecordingLogCallback);
        LogAssert::TearDown();
    }
};

// The exception bit takes precedence over the error bits set with it. The worker is joined before
// the records are read because the list has no lock.
TEST_F(LogAssertCallbacks, ReceiveEntryTypeAndThread)
{
    SetStackTraceLogType(kStackTraceLogFull);
    DebugStringToFile("x", 0, "a", 7, kLogModeException | kLogModeError, 12, 34);
    std::thread worker([] { DebugStringToFile("w", 0, "a", 8, kLogModeLog); });
    worker.join();

    ASSERT_EQ(g_CallbackRecords.size(), 2u);
    EXPECT_EQ(g_CallbackRecords[0].message, "x");
    EXPECT_EQ(g_CallbackRecords[0].stacktrace, "Stacktrace is not supported on this platform.");
    EXPECT_EQ(g_CallbackRecords[0].type, kLogTypeException);
    EXPECT_EQ(g_CallbackRecords[0].instanceID, 12);
    EXPECT_EQ(g_CallbackRecords[0].identifier, 34);
    EXPECT_TRUE(g_CallbackRecords[0].isMainThread);
    EXPECT_EQ(g_CallbackRecords[1].type, kLogTypeLog);
    EXPECT_FALSE(g_CallbackRecords[1].isMainThread);
}

// Skipping the global callbacks does not skip printing: the entry still reaches the console
// handler.
TEST_F(LogAssertCallbacks, NotifyFlagSkipsCallbacks)
{
    DebugStringToFileData data;
    data.message = "prepared";
    data.mode = kLogModeLog;
    data.notifyGlobalCallbacks = false;
    DebugStringToFile(data);
    EXPECT_TRUE(g_CallbackRecords.empty());
    ASSERT_EQ(g_Captured.size(), 1u);
    EXPECT_EQ(g_Captured[0].text, "prepared\n");
}

TEST_F(LogAssertCallbacks, CallbackThatLogsIsHandledOnceDeeperIsDropped)
{
    g_CallbackRelogs = 10;
    DebugStringToFile("outer", 0, "o", 1, kLogModeLog);
    ASSERT_EQ(g_CallbackRecords.size(), 2u);
    EXPECT_EQ(g_CallbackRecords[1].message, "from callback");
    // The nested entry prints first: the outer one prints after its callbacks.
    ASSERT_EQ(g_Captured.size(), 2u);
    EXPECT_EQ(g_Captured[0].type, kLogTypeWarning);
    EXPECT_EQ(g_Captured[1].text, "outer\n");
}

// The capture list gets both lines, but stdout gets only the one for which the handler returned
// true. With no handler installed, text goes straight to the console.
TEST_F(LogAssert, ConsoleFileGetsTextOnlyWhenHandlerReturnsTrue)
{
    testing::internal::CaptureStdout();
    printf_console("quiet %d\n", 1);
    g_CaptureAlsoPrints = true;
    printf_console("loud %d\n", 2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "loud 2\n");
    ASSERT_EQ(g_Captured.size(), 2u);
    EXPECT_EQ(g_Captured[0].type, kLogTypeConsole);
    EXPECT_EQ(g_Captured[0].text, "quiet 1\n");

    SetLogEntryHandler(nullptr);
    testing::internal::CaptureStdout();
    printf_console("plain\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "plain\n");
}

// Null message and file print as empty strings, hence the two spaces after "Filename:". A null
// text prints no line.
TEST_F(LogAssert, NullTextsDoNotCrash)
{
    DebugStringToFile(nullptr, 0, nullptr, 0, kLogModeError);
    ASSERT_EQ(g_Captured.size(), 1u);
    EXPECT_EQ(g_Captured[0].text, "\n \n(Filename:  Line: 0)\n\n");
    DebugTextLineByLine(nullptr);
    EXPECT_EQ(g_Captured.size(), 1u);
}

// The rejected value leaves the old setting in place and something is logged about it.
TEST_F(LogAssert, InvalidStackTraceTypeIsRejected)
{
    SetStackTraceLogType(kLogTypeError, static_cast<StackTraceLogType>(7));
    EXPECT_EQ(GetStackTraceLogType(kLogTypeError), kStackTraceLogScriptOnly);
    EXPECT_FALSE(g_Captured.empty());
}

TEST_F(LogAssert, DebugTextLineByLineSplitsAtBreaksAndMaximum)
{
    // 2500 characters split into 1023, 1023 and 454; the line feed adds one to each.
    std::string longLine(2500, 'a');
    DebugTextLineByLine(longLine.c_str());
    ASSERT_EQ(g_Captured.size(), 3u);
    EXPECT_EQ(g_Captured[0].text.size(), 1024u); // 1023 and the line feed
    EXPECT_EQ(g_Captured[1].text.size(), 1024u);
    EXPECT_EQ(g_Captured[2].text.size(), 455u);
    EXPECT_EQ(g_Captured[0].format, "%s\n");
    EXPECT_EQ(g_Captured[0].type, kLogTypeConsole);

    g_Captured.clear();
    // Empty lines are skipped and a carriage return does not become part of the text. With a
    // maximum of 3, "cdefg" is cut into "cde" and "fg".
    DebugTextLineByLine("\r\n\nab\r\n\r\ncdefg\n\n", 3);
    ASSERT_EQ(g_Captured.size(), 3u);
    EXPECT_EQ(g_Captured[0].text, "ab\n");
    EXPECT_EQ(g_Captured[1].text, "cde\n");
    EXPECT_EQ(g_Captured[2].text, "fg\n");

    g_Captured.clear();
    DebugTextLineByLine("\n\r\n");
    EXPECT_TRUE(g_Captured.empty());
}

TEST_F(LogAssert, MacrosReportThroughDebugStringToFile)
{
    ErrorStringMsg("bad %d", 3);
    WarningString("careful");
    int count = 20;
    AssertMsg(count < 16, "count is %d", count);
    Assert(count < 16);
    // The condition holds, since count is 20, so this adds no entry and the total stays at 4.
    Assert(count > 16);
    ASSERT_EQ(g_Captured.size(), 4u);
    // Searching backwards from position 0 makes this a prefix test, which leaves out the file path
    // and line number that follow.
    EXPECT_EQ(g_Captured[0].text.rfind("bad 3\n", 0), 0u);
    EXPECT_EQ(g_Captured[1].type, kLogTypeWarning);
    EXPECT_EQ(g_Captured[2].text.rfind("count is 20\n", 0), 0u);
    EXPECT_EQ(g_Captured[2].type, kLogTypeAssert);
    EXPECT_EQ(g_Captured[3].text.rfind("Assertion failed on expression: 'count < 16'\n", 0), 0u);
}
} // namespace logasserttests
