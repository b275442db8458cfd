#pragma once
// The rod link's in-memory text log. It starts switched off and the link
// never switches it on, so it normally stays empty; nothing writes it out.
//
//   LogDataHelper* log = LogDataHelper::GetShareHelper();
//   log->ShowLog(true);
//   log->LogMessage("Start Scan");
//   log->LogMessage("Write", bytes, length);   // "[hh:mm:ss SSS]Write:5A FF \n"
//
// Main thread only (the shared instance is made without locking).
#include "Platform/Foundation/NSData.h"

#include <cstddef>
#include <cstdint>
#include <string>

class LogDataHelper
{
public:
    static LogDataHelper* GetShareHelper();

    void ShowLog(bool on) { m_bLog = on; }
    bool isLogging() const { return m_bLog; }
    void ResetLog();
    void AppendTime();
    void LogMessage(const char* text);
    void LogMessage(const char* text, const int32_t* values, size_t count);
    void LogMessage(const char* text, const NSData& data);

    const std::string& logString() const { return m_pLogString; }
    const std::string& lastLogString() const { return m_pLastLogString; }

private:
    bool m_bLog = false;
    std::string m_pLogString;
    std::string m_pLastLogString;
};

// Every byte as two lower-case hex digits, no separators.
std::string dataToHexString(const NSData& data);
