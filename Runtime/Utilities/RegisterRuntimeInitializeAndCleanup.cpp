#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstdlib>

namespace runtime_initialize_detail
{
// Both are constant-initialised: static constructors register before any
// dynamic initialisation of this file could run.
constinit RuntimeInitializeAndCleanupTable g_RuntimeInitializeTable;
// Shared by every table so that a token names one registration in the process.
constinit uint64_t g_NextRuntimeInitializeToken = 0;
} // namespace runtime_initialize_detail

uint64_t RuntimeInitializeAndCleanupTable::Register(RuntimeInitializeCallback* initialize,
                                                    RuntimeInitializeCallback* cleanup, int order, void* userData)
{
    if (m_Count >= kMaxEntries)
    {
        ErrorStringMsg("RegisterRuntimeInitializeAndCleanup::Register has reached the limit %d MaxLimit %d", m_Count,
                       static_cast<int>(kMaxEntries));
        exit(-1);
    }

    OrderedCallback& entry = m_Entries[m_Count++];
    entry.order = order;
    entry.userData = userData;
    entry.initialize = initialize;
    entry.cleanup = cleanup;
    entry.token = ++runtime_initialize_detail::g_NextRuntimeInitializeToken;
    entry.initialized = false;
    return entry.token;
}

void RuntimeInitializeAndCleanupTable::Unregister(uint64_t token)
{
    int index = FindToken(token, 0);
    if (index < 0)
        return;
    // Order is restored by the sort that starts every execution.
    m_Entries[index] = m_Entries[m_Count - 1];
    m_Entries[m_Count - 1] = OrderedCallback();
    --m_Count;
}

void RuntimeInitializeAndCleanupTable::SortByOrder()
{
    std::sort(m_Entries, m_Entries + m_Count,
              [](const OrderedCallback& a, const OrderedCallback& b) { return a.order < b.order; });
}

int RuntimeInitializeAndCleanupTable::FindToken(uint64_t token, int hint) const
{
    if (token == 0)
        return -1;
    if (hint >= 0 && hint < m_Count && m_Entries[hint].token == token)
        return hint;
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_Entries[i].token == token)
            return i;
    }
    return -1;
}

void RuntimeInitializeAndCleanupTable::ExecuteInitializations()
{
    SortByOrder();

    // An initialiser may register (appended, run later in this walk) or
    // unregister entries; unregistering moves the last entry into an earlier
    // slot, which the walk has passed, so walk again until nothing is left.
    bool ranAny = true;
    while (ranAny)
    {
        ranAny = false;
        for (int i = 0; i < m_Count; ++i)
        {
            OrderedCallback& entry = m_Entries[i];
            if (entry.initialize == nullptr || entry.initialized)
                continue;
            // Marked before the call: afterwards entry i may be another entry.
            entry.initialized = true;
            RuntimeInitializeCallback* initialize = entry.initialize;
            initialize(entry.userData);
            ranAny = true;
        }
    }
}

void RuntimeInitializeAndCleanupTable::ExecuteCleanup()
{
    SortByOrder();

    // Walk a copy of the sorted tokens: a cleanup that unregisters entries must
    // not make the walk skip an entry or run one twice.
    uint64_t tokens[kMaxEntries];
    int count = m_Count;
    for (int i = 0; i < count; ++i)
        tokens[i] = m_Entries[i].token;

    for (int k = count - 1; k >= 0; --k)
    {
        int index = FindToken(tokens[k], k);
        if (index < 0)
            continue;
        OrderedCallback& entry = m_Entries[index];
        entry.initialized = false;
        if (entry.cleanup != nullptr)
        {
            RuntimeInitializeCallback* cleanup = entry.cleanup;
            cleanup(entry.userData);
        }
    }
}

RegisterRuntimeInitializeAndCleanup::RegisterRuntimeInitializeAndCleanup(CallbackFunction* initialize,
                                                                         CallbackFunction* cleanup, int order,
                                                                         void* userData)
    : m_Token(Register(initialize, cleanup, order, userData))
{
}

RegisterRuntimeInitializeAndCleanup::~RegisterRuntimeInitializeAndCleanup()
{
    Unregister(m_Token);
}

uint64_t RegisterRuntimeInitializeAndCleanup::Register(CallbackFunction* initialize, CallbackFunction* cleanup,
                                                       int order, void* userData)
{
    return runtime_initialize_detail::g_RuntimeInitializeTable.Register(initialize, cleanup, order, userData);
}

void RegisterRuntimeInitializeAndCleanup::Unregister(uint64_t token)
{
    runtime_initialize_detail::g_RuntimeInitializeTable.Unregister(token);
}

void RegisterRuntimeInitializeAndCleanup::ExecuteInitializations()
{
    runtime_initialize_detail::g_RuntimeInitializeTable.ExecuteInitializations();
}

void RegisterRuntimeInitializeAndCleanup::ExecuteCleanup()
{
    runtime_initialize_detail::g_RuntimeInitializeTable.ExecuteCleanup();
}
