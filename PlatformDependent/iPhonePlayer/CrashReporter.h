#pragma once
// Crash reports and the uncaught-exception hook. Reports are files in
// "<Caches>/CrashReports", named by their file names; scripts list, read and
// remove them. This system writes none.
//
//   InitCrashHandling();                                  // once, at start-up
//   std::vector<std::string> names = GetCrashReports();   // empty without the folder
//   double time = 0;
//   std::string text;
//   if (GetCrashReportData(names[0], text, &time)) ...    // false: unreadable or not a report
//   RemoveCrashReport(names[0]);                          // false when it was not there
//
// A report name is one file name: names with "/", "." or ".." are refused, so a
// name from outside never leaves the folder. Any thread; only the file system
// is touched.
#include <string>
#include <vector>

struct NSException;

void InitCrashHandling();
void UncaughtExceptionHandler(NSException* exception);

// "<last user caches folder>/CrashReports".
std::string GetCrashReportsPath();
std::vector<std::string> GetCrashReports();
// The report as text, and its time in whole seconds since 1970 (0 without one;
// time is left alone on failure).
bool GetCrashReportData(const std::string& name, std::string& outText, double* time);
bool RemoveCrashReport(const std::string& name);

// The managed runtime's unhandled exception: its texts kept for the process, then
// the process ends at once without clean-up.
void StoreCrashReportManagedExceptionDetails(const char* typeName, const char* message, const char* stackTrace);
bool GetCrashReportManagedExceptionDetails(std::string& typeName, std::string& message, std::string& stackTrace);
[[noreturn]] void CrashedCheckBelowForHintsWhy();
