/*
 * Construction empties a list of lines and installs a handler that formats each log entry and
 * appends it under a mutex; destruction calls ReleaseLogHandlers. The list and the handler belong
 * to the whole process, not to the object, so captures must not overlap: a second one would empty
 * the lines of the first, and ending either would release the handlers.
 */
#pragma once
// Test helper: collects the console text of every log entry made while it lives,
// instead of printing it.
//
//   LogCapture log;
//   ErrorString("boom");
//   EXPECT_EQ(log.Count(), 1u);
//   EXPECT_TRUE(log.Contains("boom"));
#include "Runtime/Logging/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

class LogCapture
{
public:
    struct Line
    {
        LogType type;
        std::string text;
    };

    LogCapture()
    {
        Lines().clear();
        SetLogEntryHandler(Handler);
    }
    ~LogCapture() { ReleaseLogHandlers(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Returns a copy made under the lock, so a caller can walk it while other threads go on
    // logging.
    std::vector<Line> Get() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Lines();
    }
    size_t Count() const { return Get().size(); }
    size_t CountContaining(const char* text) const
    {
        size_t n = 0;
        for (const Line& line : Get())
            n += line.text.find(text) != std::string::npos;
        return n;
    }
    bool Contains(const char* text) const { return CountContaining(text) != 0; }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().clear();
    }

private:
    static std::vector<Line>& Lines()
    {
        static std::vector<Line> s_Lines;
        return s_Lines;
    }
    static std::mutex& Mutex()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }
    static bool Handler(LogType type, const char* format, va_list args)
    {
        char text[4096];
        // Text beyond 4095 characters is cut off. Formatting uses the calling thread's own buffer,
        // so the lock is needed only for the append.
        vsnprintf(text, sizeof(text), format, args);
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().push_back({type, text});
        return false; // handled: nothing reaches the console file
    }
};
