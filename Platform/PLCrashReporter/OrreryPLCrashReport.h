#pragma once
// The crash-report reader's stand-in: parses a report file and formats it as a
// crash log. Reports here are text files of this layout:
//
//   OrreryPLCrashReport 1
//   timestamp 1500000000.75          (optional; seconds since 1970)
//   process OrreryPlayer             (optional)
//   <the report's own lines, kept as they are>
//
//   OrreryPLCrashReport report;
//   if (report.InitWithData(bytes)) {                     // false: not a report
//       std::string text = OrreryPLCrashReportTextFormatter::StringValueForCrashReport(report, 0);
//       if (report.HasTimestamp()) use(report.Timestamp());
//   }
//
// Nothing here writes reports. Any thread; no shared state.
#include <string>

class OrreryPLCrashReport
{
public:
    bool InitWithData(const std::string& bytes);

    bool HasTimestamp() const { return m_HasTimestamp; }
    double Timestamp() const { return m_Timestamp; }
    const std::string& ProcessName() const { return m_Process; }
    const std::string& Body() const { return m_Body; }

private:
    bool m_HasTimestamp = false;
    double m_Timestamp = 0.0;
    std::string m_Process;
    std::string m_Body;
};

struct OrreryPLCrashReportTextFormatter
{
    // Format 0: the crash-log text.
    static std::string StringValueForCrashReport(const OrreryPLCrashReport& report, int format);
};
