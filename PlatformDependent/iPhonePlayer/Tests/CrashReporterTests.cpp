// Crash reports in the caches folder's "CrashReports", and the uncaught-exception hook.
#include <gtest/gtest.h>

#include "Platform/Foundation/NSException.h"
#include "PlatformDependent/iPhonePlayer/CrashReporter.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace crash_reporter_tests
{
// Exercises the crash report functions against real files, then the uncaught-exception hook and
// the stored managed exception details. Each fixture test resolves the reports folder in SetUp,
// places files with Write, queries them through the reporter's own functions, and has TearDown
// unlink what it wrote. The tests for the hook and the exception details use no fixture because
// they work on state of the process instead of files.
class CrashReporterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = GetCrashReportsPath();
        struct stat info;
        // Taken before the test writes anything, so it tells a folder that was already there from
        // one made by Write. TearDown and the empty-list check both depend on that difference.
        m_Existed = stat(m_Folder.c_str(), &info) == 0;
    }
    void TearDown() override
    {
        // The result of unlink is ignored, because a test may already have removed its own report.
        for (const std::string& name : m_Written)
            unlink((m_Folder + "/" + name).c_str());
        // rmdir deletes only an empty directory, so this has to follow the unlink loop.
        if (!m_Existed)
            rmdir(m_Folder.c_str());
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        // The search starts at 1 to skip the leading slash. For "/a/b/c" the loop makes "/a" and
        // "/a/b", and the call after it makes "/a/b/c". Folders that already exist just make mkdir
        // fail, which is harmless here.
        for (size_t slash = m_Folder.find('/', 1); slash != std::string::npos; slash = m_Folder.find('/', slash + 1))
            mkdir(m_Folder.substr(0, slash).c_str(), 0755);
        mkdir(m_Folder.c_str(), 0755);
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the test reads it.
        std::ofstream(m_Folder + "/" + name, std::ios::binary) << bytes;
        m_Written.push_back(name);
    }
    bool Listed(const std::string& name)
    {
        const std::vector<std::string> names = GetCrashReports();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    std::string m_Folder;
    bool m_Existed = false;
    std::vector<std::string> m_Written;
};

TEST_F(CrashReporterTest, ReportsAreListedReadWithTheirWholeSecondsAndRemoved)
{
    if (!m_Existed)
    {
        EXPECT_TRUE(GetCrashReports().empty());
    }
    Write("timed.plcrash", "OrreryPLCrashReport 1\ntimestamp 1500000000.75\nprocess OrreryPlayer\nThread 0 Crashed\n");
    Write("untimed.plcrash", "OrreryPLCrashReport 1\nThread 1 Crashed\n");
    Write("notes.txt", "not a report");
    EXPECT_TRUE(Listed("timed.plcrash"));
    EXPECT_TRUE(Listed("notes.txt"));

    std::string text;
    double time = -1;
    ASSERT_TRUE(GetCrashReportData("timed.plcrash", text, &time));
    // The fraction .75 of the written timestamp is dropped, not rounded up to the next second.
    EXPECT_EQ(1500000000.0, time);
    EXPECT_NE(std::string::npos, text.find("Process:         OrreryPlayer")) << text;
    EXPECT_NE(std::string::npos, text.find("2017-07-14 02:40:00 +0000")) << text;
    EXPECT_NE(std::string::npos, text.find("Thread 0 Crashed")) << text;
    ASSERT_TRUE(GetCrashReportData("untimed.plcrash", text, &time));
    // time still held 1500000000 from the earlier read, so 0 shows that a report without a
    // timestamp overwrites it.
    EXPECT_EQ(0.0, time);

    {
        LogCapture log;
        // An arbitrary marker: finding 7 again after both failures proves that a failed read
        // leaves the caller's time alone.
        time = 7;
        EXPECT_FALSE(GetCrashReportData("notes.txt", text, &time));
        EXPECT_FALSE(GetCrashReportData("missing.plcrash", text, &time));
        EXPECT_EQ(7.0, time);
        // One message for the file that is no report and one for the file that does not exist.
        EXPECT_EQ(2u, log.CountContaining("CrashReporter: failed to init crash report"));
    }

    EXPECT_TRUE(RemoveCrashReport("timed.plcrash"));
    EXPECT_FALSE(Listed("timed.plcrash"));
    EXPECT_FALSE(RemoveCrashReport("timed.plcrash"));
}

TEST_F(CrashReporterTest, NamesThatWouldLeaveTheFolderAreRefused)
{
    // A file beside the folder that a crafted name would reach.
    const std::string outside = m_Folder.substr(0, m_Folder.rfind('/')) + "/outside.plcrash";
    Write("inside.plcrash", "OrreryPLCrashReport 1\n");
    ASSERT_TRUE(Listed("inside.plcrash")) << m_Folder;
    std::ofstream(outside) << "OrreryPLCrashReport 1\n";
    LogCapture log;
    std::string text;
    for (const char* name : {"../outside.plcrash", "/etc/passwd", "..", ".", "", "sub/inside.plcrash"})
    {
        EXPECT_FALSE(GetCrashReportData(name, text, nullptr)) << name;
        EXPECT_FALSE(RemoveCrashReport(name)) << name;
    }
    struct stat info;
    // The file beside the folder must still exist after "../outside.plcrash" was passed to
    // RemoveCrashReport.
    EXPECT_EQ(0, stat(outside.c_str(), &info));
    EXPECT_TRUE(Listed("inside.plcrash"));
    unlink(outside.c_str());
}

int s_PreviousCalls = 0;
void PreviousHook(NSException*)
{
    ++s_PreviousCalls;
}

TEST(UncaughtExceptionHookTest, LogsAndHandsOnToTheEarlierHookOnce)
{
    NSUncaughtExceptionHandler* original = NSGetUncaughtExceptionHandler();
    NSSetUncaughtExceptionHandler(PreviousHook);
    InitCrashHandling();
    // If the second call stored the installed handler as its own predecessor, invoking it would
    // call itself instead of reaching PreviousHook.
    InitCrashHandling(); // not its own predecessor
    EXPECT_EQ(&UncaughtExceptionHandler, NSGetUncaughtExceptionHandler());
    NSException exception{"NSRangeException", "index 3 beyond bounds", {"0 OrreryPlayer main"}};
    testing::internal::CaptureStderr();
    NSGetUncaughtExceptionHandler()(&exception);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, logged.find("Uncaught exception: NSRangeException: index 3 beyond bounds")) << logged;
    EXPECT_NE(std::string::npos, logged.find("0 OrreryPlayer main")) << logged;
    EXPECT_EQ(1, s_PreviousCalls);
    // The handler is global to the process, so the earlier one is put back for whatever runs next.
    NSSetUncaughtExceptionHandler(original);
}

TEST(ManagedExceptionDetailsTest, KeptForTheProcessAndTheProcessEndsAbnormally)
{
    StoreCrashReportManagedExceptionDetails("System.NullReferenceException", "Object reference not set",
                                            "at Rod.Cast()");
    std::string type, message, trace;
    ASSERT_TRUE(GetCrashReportManagedExceptionDetails(type, message, trace));
    EXPECT_EQ("System.NullReferenceException", type);
    EXPECT_EQ("at Rod.Cast()", trace);
    // In this style the child process runs the test from its start, so the details are stored
    // again there before the crash.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(CrashedCheckBelowForHintsWhy(), "");
}
} // namespace crash_reporter_tests
