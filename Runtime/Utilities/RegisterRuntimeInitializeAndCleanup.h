#pragma once
// Ordered creation and destruction of module state, independent of the order in
// which static objects are constructed. A module registers an initialiser and a
// cleanup with an order key from a static registrar:
//
//   static void InitializeFoo(void* userData) { ... }
//   static void CleanupFoo(void* userData) { ... }
//   static RegisterRuntimeInitializeAndCleanup s_FooInitialization(InitializeFoo, CleanupFoo,
//                                                                  kRuntimeInitializeOrderDefault);
//
// and the runtime, on the main thread:
//
//   RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();   // ascending order keys
//   ...
//   RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();           // descending order keys
//
// The table is not locked: registration happens during static construction and
// execution on the main thread.
#include <cstdint>

enum RuntimeInitializeOrder : int32_t
{
#define ORRERY_RUNTIME_INITIALIZE_ORDER(Name, Value) Name = Value,
#include "Runtime/Utilities/RuntimeInitializeOrders.def"
#undef ORRERY_RUNTIME_INITIALIZE_ORDER
};

typedef void RuntimeInitializeCallback(void* userData);

struct OrderedCallback
{
    int32_t order = 0;
    void* userData = nullptr;
    RuntimeInitializeCallback* initialize = nullptr;
    RuntimeInitializeCallback* cleanup = nullptr;
    uint64_t token = 0;
    bool initialized = false;
};

// The table behind RegisterRuntimeInitializeAndCleanup. The program has one,
// constant-initialised so that it works before any static constructor runs;
// tests make their own.
class RuntimeInitializeAndCleanupTable
{
public:
    enum
    {
        kMaxEntries = 700
    };

    constexpr RuntimeInitializeAndCleanupTable() = default;

    // Appends an entry and returns its token. A full table logs the limit and
    // ends the process with exit(-1).
    uint64_t Register(RuntimeInitializeCallback* initialize, RuntimeInitializeCallback* cleanup, int order,
                      void* userData);
    // Moves the last entry into the removed one's place; an unknown token does nothing.
    void Unregister(uint64_t token);

    // Sorts by order key, then runs every initialiser not yet run. Entries that
    // an initialiser registers run in the same pass, in the order appended.
    void ExecuteInitializations();
    // Sorts by order key, then runs every cleanup from the last entry to the
    // first, whether or not its initialiser ran.
    void ExecuteCleanup();

    int GetCount() const { return m_Count; }
    const OrderedCallback& GetEntry(int index) const { return m_Entries[index]; }

private:
    void SortByOrder();
    int FindToken(uint64_t token, int hint) const;

    int m_Count = 0;
    OrderedCallback m_Entries[kMaxEntries] = {};
};

class RegisterRuntimeInitializeAndCleanup
{
public:
    typedef RuntimeInitializeCallback CallbackFunction;
    enum
    {
        kMaxEntries = RuntimeInitializeAndCleanupTable::kMaxEntries
    };

    RegisterRuntimeInitializeAndCleanup(CallbackFunction* initialize, CallbackFunction* cleanup,
                                        int order = kRuntimeInitializeOrderDefault, void* userData = nullptr);
    // Runs at process exit: withdraws the entry.
    ~RegisterRuntimeInitializeAndCleanup();
    RegisterRuntimeInitializeAndCleanup(const RegisterRuntimeInitializeAndCleanup&) = delete;
    RegisterRuntimeInitializeAndCleanup& operator=(const RegisterRuntimeInitializeAndCleanup&) = delete;

    uint64_t GetToken() const { return m_Token; }

    // The global table.
    static uint64_t Register(CallbackFunction* initialize, CallbackFunction* cleanup, int order, void* userData);
    static void Unregister(uint64_t token);
    static void ExecuteInitializations();
    static void ExecuteCleanup();

private:
    uint64_t m_Token;
};
