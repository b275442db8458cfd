#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"

#include <atomic>

namespace orrery_shell_callbacks
{
OrreryShellCallbacks s_Table = {};
} // namespace orrery_shell_callbacks

void OrreryInstallShellCallbacks(const OrreryShellCallbacks* callbacks)
{
    using orrery_shell_callbacks::s_Table;
    s_Table = callbacks != nullptr ? *callbacks : OrreryShellCallbacks{};
    // Installed on the main thread before any engine thread starts; the fence
    // publishes the table to threads that start afterwards reading it.
    std::atomic_thread_fence(std::memory_order_release);
}

const OrreryShellCallbacks* OrreryGetShellCallbacks(void)
{
    return &orrery_shell_callbacks::s_Table;
}
