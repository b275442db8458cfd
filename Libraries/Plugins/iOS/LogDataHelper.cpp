/*
 * Builds the log as one growing string: a message is a time stamp and the text, plus a colon and
 * hex pairs in the byte overloads, closed by a newline. While logging is off the appending methods
 * return before touching either string, so earlier text stays until ResetLog.
 */
#include "Libraries/Plugins/iOS/LogDataHelper.h"

#include <cstdio>
#include <ctime>
#include <sys/time.h>

LogDataHelper* LogDataHelper::GetShareHelper()
{
    static LogDataHelper s_Helper;
    return &s_Helper;
}

void LogDataHelper::ResetLog()
{
    m_pLogString.clear();
    m_pLastLogString.clear();
}

void LogDataHelper::AppendTime()
{
    if (!m_bLog)
        return;
    timeval now;
    gettimeofday(&now, nullptr);
    tm local;
    localtime_r(&now.tv_sec, &local);
    // Twelve-hour clock with no AM or PM mark: hours 0 and 12 both print as 12, and 15 prints as
    // 03.
    int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[32];
    snprintf(text, sizeof(text), "[%02d:%02d:%02d %03d]", hour12, local.tm_min, local.tm_sec,
             static_cast<int>(now.tv_usec / 1000));
    m_pLogString += text;
}

void LogDataHelper::LogMessage(const char* text)
{
    if (!m_bLog)
        return;
    AppendTime();
    m_pLogString += text != nullptr ? text : "";
    m_pLogString += "\n";
    // The byte overloads do not set this, so after them it still holds the last plain message.
    m_pLastLogString = text != nullptr ? text : "";
}

void LogDataHelper::LogMessage(const char* text, const int32_t* values, size_t count)
{
    if (!m_bLog)
        return;
    AppendTime();
    m_pLogString += text != nullptr ? text : "";
    m_pLogString += ":";
    for (size_t i = 0; values != nullptr && i < count; ++i)
    {
        char hex[4];
        // Two digits, a space and the terminator fill hex exactly; the mask keeps it so, and -1
        // prints as FF.
        snprintf(hex, sizeof(hex), "%02X ", static_cast<unsigned>(values[i] & 0xFF));
        m_pLogString += hex;
    }
    m_pLogString += "\n";
}

void LogDataHelper::LogMessage(const char* text, const NSData& data)
{
    if (!m_bLog)
        return;
    AppendTime();
    m_pLogString += text != nullptr ? text : "";
    m_pLogString += ":";
    for (uint8_t byte : data)
    {
        char hex[4];
        snprintf(hex, sizeof(hex), "%02X ", byte);
        m_pLogString += hex;
    }
    m_pLogString += "\n";
}

std::string dataToHexString(const NSData& data)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(data.size() * 2);
    for (uint8_t byte : data)
    {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0xF]);
    }
    return text;
}
