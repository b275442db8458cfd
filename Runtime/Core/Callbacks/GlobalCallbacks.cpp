#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

#include <new>

namespace global_callbacks_detail
{
// The lines of the list must give every index once, in order from 0.
constexpr int kListedIndices[] = {
#define ORRERY_GLOBAL_CALLBACK(Index, Name, ...) Index,
#include "Runtime/Core/Callbacks/GlobalCallbacks.def"
#undef ORRERY_GLOBAL_CALLBACK
};

constexpr bool IndicesAreConsecutive()
{
    for (int i = 0; i < static_cast<int>(sizeof(kListedIndices) / sizeof(kListedIndices[0])); ++i)
    {
        if (kListedIndices[i] != i)
            return false;
    }
    return true;
}
static_assert(IndicesAreConsecutive(), "GlobalCallbacks.def: indices must run from 0 in line order");
static_assert(GlobalCallbacks::kCount == sizeof(kListedIndices) / sizeof(kListedIndices[0]));
} // namespace global_callbacks_detail

GlobalCallbacks& GlobalCallbacks::Get()
{
    // Placement into static storage: the record outlives every static destructor
    // that might still log or unregister.
    alignas(GlobalCallbacks) static unsigned char s_GlobalCallbacksStorage[sizeof(GlobalCallbacks)];
    static GlobalCallbacks* s_GlobalCallbacks = new (s_GlobalCallbacksStorage) GlobalCallbacks();
    return *s_GlobalCallbacks;
}

// Create the record during static construction, before any thread can log.
[[maybe_unused]] static const GlobalCallbacks& s_GlobalCallbacksAtStartup = GlobalCallbacks::Get();
