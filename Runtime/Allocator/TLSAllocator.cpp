/*
 * Forwards each request to the temporary allocator bound to the calling thread, so allocation and
 * release need no lock. ThreadInitialize binds an allocator and enters it in a shared table, and
 * ThreadCleanup undoes both and destroys it. The table, guarded by one mutex, lets the statistics
 * add up all registered threads and lets the destructor release what is still registered. On a
 * thread without a bound allocator, requests yield null, false or zero.
 */
#include "Runtime/Allocator/TLSAllocator.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

#include <new>

namespace tlsallocator
{
// The allocator table lock. Never destroyed: threads may clean up while the
// process exits.
Mutex& GetAllocatorTableLock()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    // Placement new into static storage registers no destructor, and a local static is initialised
    // once even if two threads arrive together.
    static Mutex* lock = new (storage) Mutex();
    return *lock;
}
} // namespace tlsallocator

constinit thread_local tlsallocator::ThreadBinding tlsallocator::t_Binding = {nullptr, 0, nullptr};
uint32_t tempalloc_fast::g_EnabledInstance = tempalloc_fast::kNoEnabledInstance;

template <class UnderlyingAllocator> int TLSAllocator<UnderlyingAllocator>::s_NumberOfInstances = 0;

template <class UnderlyingAllocator>
TLSAllocator<UnderlyingAllocator>::TLSAllocator(const char* name) : BaseAllocator(name), m_ThreadTempAllocators()
{
    Mutex::AutoLock lock(tlsallocator::GetAllocatorTableLock());
    // A second instance is reported but still constructed and counted. The thread binding is a
    // single variable, which all instances would share.
    if (s_NumberOfInstances != 0)
        ErrorString("Only one instance of the TLS allocator is allowed because of TLS implementation");
    ++s_NumberOfInstances;
}

// Other threads' bindings cannot be cleared from here, so those threads must have stopped using
// temporary memory before this runs.
template <class UnderlyingAllocator> TLSAllocator<UnderlyingAllocator>::~TLSAllocator()
{
    UnderlyingAllocator* current = GetCurrentAllocator();
    Mutex::AutoLock lock(tlsallocator::GetAllocatorTableLock());
    for (UnderlyingAllocator*& allocator : m_ThreadTempAllocators)
    {
        if (allocator == nullptr)
            continue;
        // The calling thread must not keep a pointer to what is destroyed here.
        if (allocator == current)
            SetCurrentAllocator(nullptr);
        // Destroyed in place and then freed under kMemManager, so whoever creates a thread
        // allocator must construct it in memory from that label.
        allocator->~UnderlyingAllocator();
        free_alloc_internal(allocator, kMemManager);
        allocator = nullptr;
    }
    --s_NumberOfInstances;
}

template <class UnderlyingAllocator> void TLSAllocator<UnderlyingAllocator>::SetCurrentAllocator(UnderlyingAllocator* a)
{
    tempalloc_fast::StackState* stack = nullptr;
    // The inline path needs a stack state. For an underlying type without GetFastState the pointer
    // stays null and the rest of the binding still works.
    if constexpr (requires { a->GetFastState(); })
        stack = a ? a->GetFastState() : nullptr;
    // The three fields change together, and a null allocator gets identifier 0, so no part of an
    // old binding survives.
    tlsallocator::t_Binding = tlsallocator::ThreadBinding{a, a ? m_AllocatorIdentifier : 0, stack};
}

// Takes ownership in either case: the allocator is adopted, or destroyed if the thread already has
// one. The cast is unchecked, so the argument must really be an UnderlyingAllocator.
template <class UnderlyingAllocator>
void TLSAllocator<UnderlyingAllocator>::ThreadInitialize(BaseAllocator* threadAllocator)
{
    if (threadAllocator == nullptr)
        return;
    UnderlyingAllocator* allocator = static_cast<UnderlyingAllocator*>(threadAllocator);
    if (GetCurrentAllocator() != nullptr)
    {
        // Replacing it would strand whatever the thread still has allocated.
        ErrorString("TLSAllocator: this thread already has a temporary allocator; the new one is released");
        allocator->~UnderlyingAllocator();
        free_alloc_internal(allocator, kMemManager);
        return;
    }
    SetCurrentAllocator(allocator);

    Mutex::AutoLock lock(tlsallocator::GetAllocatorTableLock());
    // Takes the first empty entry, so those vacated by ThreadCleanup are used again. An allocator
    // that finds no entry is still destroyed by ThreadCleanup, which goes by the binding and not
    // by the table.
    for (UnderlyingAllocator*& entry : m_ThreadTempAllocators)
    {
        if (entry == nullptr)
        {
            entry = allocator;
            return;
        }
    }
    // A full table only leaves this thread out of the statistics.
}

// The order matters: unbind, leave the table under the lock, then destroy. SumOverThreads holds
// the same lock, so it cannot be reading an allocator that is being destroyed. A second call finds
// no binding and returns.
template <class UnderlyingAllocator> void TLSAllocator<UnderlyingAllocator>::ThreadCleanup()
{
    UnderlyingAllocator* allocator = GetCurrentAllocator();
    if (allocator == nullptr)
        return;
    SetCurrentAllocator(nullptr);
    {
        Mutex::AutoLock lock(tlsallocator::GetAllocatorTableLock());
        for (UnderlyingAllocator*& entry : m_ThreadTempAllocators)
        {
            if (entry == allocator)
            {
                entry = nullptr;
                break;
            }
        }
    }
    allocator->~UnderlyingAllocator();
    free_alloc_internal(allocator, kMemManager);
}

template <class UnderlyingAllocator> void* TLSAllocator<UnderlyingAllocator>::Allocate(size_t size, size_t align)
{
    UnderlyingAllocator* allocator = GetCurrentAllocator();
    return allocator ? allocator->Allocate(size, align) : nullptr;
}

template <class UnderlyingAllocator>
void* TLSAllocator<UnderlyingAllocator>::Reallocate(void* p, size_t size, size_t align)
{
    UnderlyingAllocator* allocator = GetCurrentAllocator();
    return allocator ? allocator->Reallocate(p, size, align) : nullptr;
}

// Memory must be released by the thread that allocated it: another thread's StackAllocator would
// not find the address in its own block and would pass it to its overflow label.
template <class UnderlyingAllocator> void TLSAllocator<UnderlyingAllocator>::Deallocate(void* p)
{
    UnderlyingAllocator* allocator = GetCurrentAllocator();
    if (allocator == nullptr)
    {
        if (p != nullptr)
            ErrorString("TLSAllocator: a thread without a temporary allocator cannot release temporary memory");
        return;
    }
    allocator->Deallocate(p);
}

template <class UnderlyingAllocator> bool TLSAllocator<UnderlyingAllocator>::TryDeallocate(void* p)
{
    UnderlyingAllocator* allocator = GetCurrentAllocator();
    if (allocator == nullptr)
        return false;
    // The result is dropped, so true means that the thread has an allocator to decide about p.
    // Without one the answer is false, even for null.
    allocator->TryDeallocate(p);
    return true;
}

template <class UnderlyingAllocator> bool TLSAllocator<UnderlyingAllocator>::Contains(const void* p) const
{
    UnderlyingAllocator* allocator = GetCurrentAllocator();
    return allocator != nullptr && allocator->Contains(p);
}

template <class UnderlyingAllocator> size_t TLSAllocator<UnderlyingAllocator>::GetPtrSize(const void* p) const
{
    UnderlyingAllocator* allocator = GetCurrentAllocator();
    return allocator ? allocator->GetPtrSize(p) : 0;
}

template <class UnderlyingAllocator> bool TLSAllocator<UnderlyingAllocator>::IsAssigned() const
{
    return GetCurrentAllocator() != nullptr;
}

// Reaches only the calling thread's allocator, so each thread has to call this itself for its own
// stack to be maintained.
template <class UnderlyingAllocator> void TLSAllocator<UnderlyingAllocator>::FrameMaintenance(bool cleanup)
{
    UnderlyingAllocator* allocator = GetCurrentAllocator();
    if (allocator != nullptr)
        allocator->FrameMaintenance(cleanup);
}

template <class UnderlyingAllocator>
template <class Getter>
size_t TLSAllocator<UnderlyingAllocator>::SumOverThreads(Getter getter) const
{
    size_t total = 0;
    // The lock keeps the registered allocators alive during the sum but does not stop their owners
    // from allocating, so the total is a snapshot that may mix slightly different moments.
    Mutex::AutoLock lock(tlsallocator::GetAllocatorTableLock());
    for (UnderlyingAllocator* allocator : m_ThreadTempAllocators)
    {
        if (allocator != nullptr)
            total += getter(allocator);
    }
    return total;
}

template <class UnderlyingAllocator> size_t TLSAllocator<UnderlyingAllocator>::GetAllocatedMemorySize() const
{
    return SumOverThreads([](const UnderlyingAllocator* a) { return a->GetAllocatedMemorySize(); });
}

// Two threads with 3 and 5 live stack allocations give 8 headers of 16 bytes, 128 in all.
template <class UnderlyingAllocator> size_t TLSAllocator<UnderlyingAllocator>::GetBookKeepingMemorySize() const
{
    return SumOverThreads([](const UnderlyingAllocator* a) { return a->GetBookKeepingMemorySize(); });
}

template <class UnderlyingAllocator> size_t TLSAllocator<UnderlyingAllocator>::GetReservedMemorySize() const
{
    return SumOverThreads([](const UnderlyingAllocator* a) { return a->GetReservedMemorySize(); });
}

// Thread peaks of 100 and 300 bytes give 400, even if the two were never reached together.
template <class UnderlyingAllocator> size_t TLSAllocator<UnderlyingAllocator>::GetPeakAllocatedMemorySize() const
{
    // The threads' peaks need not coincide: an upper bound of the combined peak.
    return SumOverThreads([](const UnderlyingAllocator* a) { return a->GetPeakAllocatedMemorySize(); });
}

// The member definitions are in a .cpp, so another underlying type needs its own instantiation
// here, or its users fail to link.
template class TLSAllocator<StackAllocator>;
