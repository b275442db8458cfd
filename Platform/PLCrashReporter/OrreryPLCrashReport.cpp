/*
 * Parses a text crash report into a timestamp, a process name and a body, and lays these out as a
 * crash log. InitWithData must have returned true before the formatter's output means anything.
 */
#include "Platform/PLCrashReporter/OrreryPLCrashReport.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace plcrashreport_detail
{
const char kMagic[] = "OrreryPLCrashReport 1";

// Accepts only text that is a finite number to its end: "12x" fails because parsing stops at the
// x, and "inf" fails the last test. The output may be written even on failure.
bool ParseSeconds(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && end != nullptr && *end == '\0' && std::isfinite(out);
}
} // namespace plcrashreport_detail

bool OrreryPLCrashReport::InitWithData(const std::string& bytes)
{
    using namespace plcrashreport_detail;
    size_t lineEnd = bytes.find('\n');
    // The whole first line must equal the marker, so a longer line starting with it is refused.
    // This comes before the resets below, so data that is no report leaves the object unchanged.
    if (bytes.compare(0, lineEnd == std::string::npos ? bytes.size() : lineEnd, kMagic) != 0)
        return false;
    m_HasTimestamp = false;
    m_Timestamp = 0.0;
    m_Process.clear();
    m_Body.clear();
    size_t at = lineEnd == std::string::npos ? bytes.size() : lineEnd + 1;
    // Header lines, then the body.
    while (at < bytes.size())
    {
        lineEnd = bytes.find('\n', at);
        const std::string line = bytes.substr(at, lineEnd == std::string::npos ? std::string::npos : lineEnd - at);
        // 10 and 8 are the lengths of the two prefixes including their space. The headers may come
        // in either order, and a repeated one replaces the earlier value.
        if (line.compare(0, 10, "timestamp ") == 0)
        {
            if (!ParseSeconds(line.substr(10), m_Timestamp))
                return false;
            m_HasTimestamp = true;
        }
        else if (line.compare(0, 8, "process ") == 0)
            m_Process = line.substr(8);
        else
            break;
        at = lineEnd == std::string::npos ? bytes.size() : lineEnd + 1;
    }
    // The loop stops at the first line that is no header without stepping over it, so the body
    // begins with that line. Later lines that look like headers stay in the body.
    m_Body = at < bytes.size() ? bytes.substr(at) : std::string();
    return true;
}

std::string OrreryPLCrashReportTextFormatter::StringValueForCrashReport(const OrreryPLCrashReport& report, int)
{
    std::string text = "Process:         " + (report.ProcessName().empty() ? std::string("???") : report.ProcessName());
    text += "\nDate/Time:       ";
    if (report.HasTimestamp())
    {
        // Drops the fraction: 1500000000.75 is shown as second 1500000000.
        const time_t seconds = time_t(report.Timestamp());
        struct tm utc;
        char date[64];
        gmtime_r(&seconds, &utc);
        strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S +0000", &utc);
        text += date;
    }
    else
        text += "unknown";
    text += "\n\n";
    text += report.Body();
    return text;
}
