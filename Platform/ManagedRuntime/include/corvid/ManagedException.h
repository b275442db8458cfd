#pragma once
// The one C++ exception type of the runtime: a managed exception unwinding
// through native frames. The C++ object lives on the malloc heap, which the
// collector does not scan, so it keeps its managed exception through a strong
// GC handle.
//
//   try { method->invoker(method, target, args); }
//   catch (const corvid::ManagedException& e) { *exceptionOut = e.Get(); }
//
// Native code raises with corvid::Raise or corvid_raise_exception; every managed
// entry point (invoke, object init) catches it into its out slot.
#include "corvid/CorvidTypes.h"

#include <cstdint>

namespace corvid
{
class ManagedException
{
public:
    explicit ManagedException(Exception* exception);
    ManagedException(const ManagedException& other);
    ManagedException& operator=(const ManagedException& other) = delete;
    ~ManagedException();

    Exception* Get() const;

private:
    uint32_t m_Handle;
    // Kept only when no handle could be made, so the exception is not lost
    // outright (it is then unrooted while it unwinds).
    Exception* m_Unrooted;
};
} // namespace corvid
