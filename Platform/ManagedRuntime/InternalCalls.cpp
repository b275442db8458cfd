// The internal-call table: native functions that managed code binds by name.
#include "Platform/ManagedRuntime/RuntimeInternal.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "corvid/InternalCall.h"

namespace corvid
{
namespace
{
struct InternalCallTable
{
    // Registration happens before the runtime starts, binding on any thread.
    Mutex lock;
    std::unordered_map<std::string, const void*> functions;
};

// Allocated on first use and not deleted, so a call added or resolved during static destruction
// still finds a live table.
InternalCallTable& InternalCalls()
{
    static InternalCallTable* table = new InternalCallTable();
    return *table;
}

// Matches the name exactly as given. It uses find rather than operator[], so a failed lookup
// leaves no empty entry behind, and null means not registered.
const void* LookUpInternalCall(const std::string& name)
{
    InternalCallTable& table = InternalCalls();
    Mutex::AutoLock lock(table.lock);
    auto found = table.functions.find(name);
    return found == table.functions.end() ? nullptr : found->second;
}
} // namespace

// A null request takes the same path as an unknown name: it resolves to null and raises. A caller
// that gets a value back therefore need not test it.
const void* ResolveInternalCallOrRaise(const char* request)
{
    const void* function = corvid_resolve_internal_call(request);
    if (!function)
        RaiseException("System", "MissingMethodException", "No internal call is registered for %s",
                       request ? request : "(null)");
    return function;
}

namespace runtime
{
void ResetInternalCalls()
{
    InternalCallTable& table = InternalCalls();
    Mutex::AutoLock lock(table.lock);
    table.functions.clear();
}
} // namespace runtime
} // namespace corvid

extern "C"
{
    void corvid_add_internal_call(const char* name, const void* function)
    {
        if (!name || !*name || !function)
        {
            ErrorStringMsg("corvid_add_internal_call: a name and a function are needed (%s)", name ? name : "(null)");
            return;
        }
        corvid::InternalCallTable& table = corvid::InternalCalls();
        Mutex::AutoLock lock(table.lock);
        table.functions[name] = function; // the last registration wins
    }

    // The full text is tried first, so an overload registered with its parameter list beats the
    // bare name. Failing that, "Ship::Move(int)" is cut at its first parenthesis and looked up as
    // "Ship::Move". The reverse does not work: a request without a list cannot find an entry
    // registered with one.
    const void* corvid_resolve_internal_call(const char* request)
    {
        if (!request)
            return nullptr;
        const std::string text(request);
        if (const void* exact = corvid::LookUpInternalCall(text))
            return exact;
        const size_t parenthesis = text.find('(');
        if (parenthesis == std::string::npos)
            return nullptr;
        return corvid::LookUpInternalCall(text.substr(0, parenthesis));
    }
}
