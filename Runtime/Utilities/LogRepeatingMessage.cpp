#include "Runtime/Utilities/LogRepeatingMessage.h"

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <functional>
#include <mutex>
#include <set>

namespace logrepeating_detail
{
typedef std::set<RepeatingLogMessage, std::less<RepeatingLogMessage>, stl_allocator<RepeatingLogMessage, kMemUtility>>
    MessageSet;

// Every logging thread reads and inserts while the main thread clears, creates
// and destroys the set, so all of that happens under this lock. A std::mutex is
// constant-initialised and so usable from static constructors as well.
std::mutex g_Mutex;
MessageSet* g_Messages = nullptr;

// The "LogMessages" runtime static (label "Utility", order 0), created and
// destroyed under the lock.
void CreateLogMessages(void*)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_Messages == nullptr)
        g_Messages = ORRERY_NEW(MessageSet, kMemUtility)();
}

void DestroyLogMessages(void*)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    ORRERY_DELETE(g_Messages, kMemUtility);
}

RegisterRuntimeInitializeAndCleanup s_LogMessagesRegistration(CreateLogMessages, DestroyLogMessages,
                                                              kRuntimeInitializeOrderDefault);
} // namespace logrepeating_detail

void LogRepeatingStringWithFlags(const core::string& text, int32_t flags, int32_t instanceID)
{
    {
        std::lock_guard<std::mutex> lock(logrepeating_detail::g_Mutex);
        if (logrepeating_detail::g_Messages != nullptr)
        {
            RepeatingLogMessage entry = {core::string(text.c_str(), text.size(), kMemUtility), flags, instanceID};
            if (!logrepeating_detail::g_Messages->insert(std::move(entry)).second)
                return;
        }
    }
    // Logged outside the lock: a log callback may itself log a repeating message.
    DebugStringToFile(text.c_str(), 0, "", 0, flags, instanceID);
}

void ClearRepeatingLogMessageState()
{
    std::lock_guard<std::mutex> lock(logrepeating_detail::g_Mutex);
    if (logrepeating_detail::g_Messages != nullptr)
        logrepeating_detail::g_Messages->clear();
}

size_t GetRepeatingLogMessageCount()
{
    std::lock_guard<std::mutex> lock(logrepeating_detail::g_Mutex);
    return logrepeating_detail::g_Messages != nullptr ? logrepeating_detail::g_Messages->size() : 0;
}
