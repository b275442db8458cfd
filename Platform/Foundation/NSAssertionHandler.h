#pragma once
// The platform's assertion handler: a failed assertion is logged to the system
// log as "*** Assertion failure in <method>: <description>" and the program
// goes on (as the release shell does), so call-order errors are reported, not
// fatal.
//
//   if (_renderingAPI != 0)
//       NSAssertionHandler::currentHandler()->handleFailureInMethod(
//           "-[OrreryAppController selectRenderingAPI]", __FILE__, __LINE__,
//           "[OrreryAppController selectRenderingApi] called twice");
//   NSAssertInMethod(view != nullptr, "-[OrreryAppController createUI]", "_window should be inited at this point");
//
// Tests read the number of failures and the last description.
#include <cstdint>
#include <string>

class NSAssertionHandler
{
public:
    static NSAssertionHandler* currentHandler();

    void handleFailureInMethod(const char* method, const char* file, int line, const char* description);

    // Any thread.
    uint64_t failureCount() const;
    std::string lastFailureDescription() const;
};

#define NSAssertInMethod(condition, method, description)                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
            NSAssertionHandler::currentHandler()->handleFailureInMethod(method, __FILE__, __LINE__, description);      \
    } while (0)
