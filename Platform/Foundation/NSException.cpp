#include "Platform/Foundation/NSException.h"

#include <atomic>

namespace nsexception_detail
{
// Acquire/release: a hook read on the raising thread was fully published.
std::atomic<NSUncaughtExceptionHandler*> s_Handler{nullptr};
} // namespace nsexception_detail

NSUncaughtExceptionHandler* NSGetUncaughtExceptionHandler()
{
    return nsexception_detail::s_Handler.load(std::memory_order_acquire);
}

void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler* handler)
{
    nsexception_detail::s_Handler.store(handler, std::memory_order_release);
}
