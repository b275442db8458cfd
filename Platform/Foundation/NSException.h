#pragma once
// The object runtime's exceptions and the process-wide hook that sees an
// uncaught one before the process ends:
//
//   NSUncaughtExceptionHandler* previous = NSGetUncaughtExceptionHandler();
//   NSSetUncaughtExceptionHandler(MyHandler);
//
// Nothing here raises exceptions; whoever would end the process on an uncaught
// one calls the installed hook first. The hook is published atomically.
#include <string>
#include <vector>

struct NSException
{
    std::string name;
    std::string reason;
    std::vector<std::string> callStackSymbols;
};

typedef void NSUncaughtExceptionHandler(NSException* exception);

NSUncaughtExceptionHandler* NSGetUncaughtExceptionHandler();
void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler* handler);
