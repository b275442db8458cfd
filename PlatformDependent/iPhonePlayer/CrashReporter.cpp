/*
 * Chains a hook onto the process's uncaught-exception handler, and lists, parses and removes the
 * report files of one folder. A name from a caller passes through ReportPath before a file is
 * opened or unlinked, so reading and removal obey the same rule. The managed exception's texts
 * take a separate path: they are stored in one process-wide record under its mutex and copied out
 * again, with no file involved.
 */
#include "PlatformDependent/iPhonePlayer/CrashReporter.h"

#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/PLCrashReporter/OrreryPLCrashReport.h"
#include "Runtime/Logging/LogAssert.h"

#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace crash_reporter_detail
{
// The handler found at installation, called after our own logging; null when there was none.
NSUncaughtExceptionHandler* gsCrashReporterUEHandler = nullptr;

struct ManagedExceptionDetails
{
    // Guards all the fields below, so a reader never gets the type of one exception with the
    // message of another.
    std::mutex mutex;
    bool present = false;
    std::string typeName;
    std::string message;
    std::string stackTrace;
};
// The record is built on first use, so its mutex exists even for a caller that runs during static
// initialisation.
ManagedExceptionDetails& Details()
{
    static ManagedExceptionDetails details;
    return details;
}

// A bare file name, nothing that could name a place outside the folder.
bool IsReportName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// With the folder "/c/CrashReports", the name "a" gives "/c/CrashReports/a"; "../a" is logged and
// refused, and path keeps its old value.
bool ReportPath(const std::string& name, std::string& path)
{
    if (!IsReportName(name))
    {
        ErrorString("CrashReporter: a report name is a file name in the reports folder");
        return false;
    }
    path = GetCrashReportsPath() + "/" + name;
    return true;
}
} // namespace crash_reporter_detail

void InitCrashHandling()
{
    using namespace crash_reporter_detail;
    NSUncaughtExceptionHandler* current = NSGetUncaughtExceptionHandler();
    // A second call must not make the hook its own predecessor.
    if (current != UncaughtExceptionHandler)
        gsCrashReporterUEHandler = current;
    NSSetUncaughtExceptionHandler(UncaughtExceptionHandler);
}

void UncaughtExceptionHandler(NSException* exception)
{
    if (exception != nullptr)
    {
        std::string symbols = "(\n";
        for (const std::string& symbol : exception->callStackSymbols)
            symbols += "    " + symbol + "\n";
        symbols += ")";
        NSLog("Uncaught exception: %s: %s\n%s", exception->name.c_str(), exception->reason.c_str(), symbols.c_str());
    }
    // The earlier handler runs last and also gets a null exception, which only the logging above
    // skips.
    if (crash_reporter_detail::gsCrashReporterUEHandler != nullptr)
        crash_reporter_detail::gsCrashReporterUEHandler(exception);
}

std::string GetCrashReportsPath()
{
    const std::vector<std::string> caches =
        NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    return (caches.empty() ? std::string() : caches.back()) + "/CrashReports";
}

std::vector<std::string> GetCrashReports()
{
    std::vector<std::string> names;
    DIR* folder = opendir(GetCrashReportsPath().c_str());
    if (folder == nullptr)
        return names;
    while (const dirent* entry = readdir(folder))
    {
        // Copied at once, because the next readdir may overwrite the entry. Names keep the
        // folder's own order, unsorted.
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(folder);
    return names;
}

bool GetCrashReportData(const std::string& name, std::string& outText, double* time)
{
    std::string path;
    if (!crash_reporter_detail::ReportPath(name, path))
        return false;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    OrreryPLCrashReport report;
    // The order matters: open, then copy, then parse. Copying an empty file inserts no characters,
    // which sets the stream's fail bit, so it fails here before the parser is tried.
    if (!file || !(bytes << file.rdbuf()) || !report.InitWithData(bytes.str()))
    {
        printf_console("CrashReporter: failed to init crash report\n");
        return false;
    }
    outText = OrreryPLCrashReportTextFormatter::StringValueForCrashReport(report, 0);
    // Written only after everything that can fail. The fraction is dropped: 12.9 becomes 12.
    if (time != nullptr)
        *time = report.HasTimestamp() ? std::trunc(report.Timestamp()) : 0.0;
    return true;
}

bool RemoveCrashReport(const std::string& name)
{
    std::string path;
    return crash_reporter_detail::ReportPath(name, path) && unlink(path.c_str()) == 0;
}

void StoreCrashReportManagedExceptionDetails(const char* typeName, const char* message, const char* stackTrace)
{
    crash_reporter_detail::ManagedExceptionDetails& details = crash_reporter_detail::Details();
    std::lock_guard<std::mutex> lock(details.mutex);
    details.typeName = typeName != nullptr ? typeName : "";
    details.message = message != nullptr ? message : "";
    details.stackTrace = stackTrace != nullptr ? stackTrace : "";
    details.present = true;
}

bool GetCrashReportManagedExceptionDetails(std::string& typeName, std::string& message, std::string& stackTrace)
{
    crash_reporter_detail::ManagedExceptionDetails& details = crash_reporter_detail::Details();
    std::lock_guard<std::mutex> lock(details.mutex);
    // The texts are copied out even when nothing was stored; they are then empty, and only the
    // result tells this from an exception without texts.
    typeName = details.typeName;
    message = details.message;
    stackTrace = details.stackTrace;
    return details.present;
}

void CrashedCheckBelowForHintsWhy()
{
    // abort skips static destructors and atexit handlers.
    std::abort();
}
