#pragma once
// "TempAlloc": routes every request to the calling thread's own allocator, so
// temporary memory never takes a lock. Exactly one instance exists (the
// thread-specific slot is class-wide); the memory manager owns it.
//
//   TLSAllocator<StackAllocator> temp("ALLOC_TEMP_THREAD");
//   temp.ThreadInitialize(stack);       // on each thread's entry: binds its StackAllocator
//   void* p = temp.Allocate(256, 16);   // null on a thread without one
//   temp.Deallocate(p);
//   temp.ThreadCleanup();               // on exit: destroys the thread's StackAllocator
//
// A thread's allocator is created under "Manager" by the memory manager and
// freed under "Manager" here.
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/TempAllocFastPath.h"

class StackAllocator;

// tlsallocator::t_Binding: see TempAllocFastPath.h.

template <class UnderlyingAllocator> class TLSAllocator : public BaseAllocator
{
public:
    enum
    {
        kMaxThreadTempAllocators = 128
    };

    explicit TLSAllocator(const char* name);
    // Destroys every thread allocator still in the table.
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    // False when the calling thread has no allocator.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // True when the calling thread has an allocator.
    bool IsAssigned() const override;
    bool CheckIntegrity() override { return true; }

    // Sums over every thread's allocator.
    size_t GetAllocatedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;

    void ThreadInitialize(BaseAllocator* threadAllocator) override;
    void ThreadCleanup() override;
    // The calling thread's allocator only.
    void FrameMaintenance(bool cleanup) override;

    UnderlyingAllocator* GetCurrentAllocator() const
    {
        return tlsallocator::t_Binding.instance == m_AllocatorIdentifier
                   ? static_cast<UnderlyingAllocator*>(tlsallocator::t_Binding.allocator)
                   : nullptr;
    }

private:
    template <class Getter> size_t SumOverThreads(Getter getter) const;
    void SetCurrentAllocator(UnderlyingAllocator* allocator);

    UnderlyingAllocator* m_ThreadTempAllocators[kMaxThreadTempAllocators];
    static int s_NumberOfInstances;
};

extern template class TLSAllocator<StackAllocator>;
