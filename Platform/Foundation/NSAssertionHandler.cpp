/*
 * Counts failed assertions, keeps the text of the last one and logs each, then lets the caller go
 * on. The handler object itself is stateless: count and text are file-level variables behind one
 * lock, so any thread may report a failure or read them.
 */
#include "Platform/Foundation/NSAssertionHandler.h"

#include "Platform/Foundation/NSLog.h"

#include <mutex>

namespace foundation_assertions
{
std::mutex s_Lock;
uint64_t s_FailureCount = 0;
std::string s_LastDescription;
} // namespace foundation_assertions

NSAssertionHandler* NSAssertionHandler::currentHandler()
{
    static NSAssertionHandler s_Handler;
    return &s_Handler;
}

void NSAssertionHandler::handleFailureInMethod(const char* method, const char* file, int line, const char* description)
{
    const char* text = description != nullptr ? description : "";
    {
        std::lock_guard<std::mutex> lock(foundation_assertions::s_Lock);
        ++foundation_assertions::s_FailureCount;
        foundation_assertions::s_LastDescription = text;
    }
    // Logged after the lock is released, so slow output does not hold up threads that report or
    // read failures.
    NSLog("*** Assertion failure in %s: %s (%s:%d)", method != nullptr ? method : "?", text,
          file != nullptr ? file : "?", line);
}

uint64_t NSAssertionHandler::failureCount() const
{
    std::lock_guard<std::mutex> lock(foundation_assertions::s_Lock);
    return foundation_assertions::s_FailureCount;
}

std::string NSAssertionHandler::lastFailureDescription() const
{
    std::lock_guard<std::mutex> lock(foundation_assertions::s_Lock);
    return foundation_assertions::s_LastDescription;
}
