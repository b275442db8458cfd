#pragma once
// Page-guarded allocator for hunting buffer overruns ("-debugallocator"):
// every block gets its own mapping and ends right before the mapping's last
// page, which is made inaccessible (mode 2), read-only (mode 1) or left as is
// (mode 0).
//
//   DebugAllocator debug("ALLOC_DEBUG");
//   debug.SetBufferOverrunProtectionMode(2);
//   char* p = static_cast<char*>(debug.Allocate(100, 16));
//   p[100] = 0;   // faults: the next page is protected
//   debug.Deallocate(p);   // unmaps the whole mapping
//
// Blocks are recorded by address, so Contains never reads foreign memory.
#include "Runtime/Allocator/AllocationRegistry.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include <atomic>
#include <mutex>

class DebugAllocator : public BaseAllocator
{
public:
    static const uint32_t kTag = 0x0D09F00D;

    explicit DebugAllocator(const char* name);

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    void SetBufferOverrunProtectionMode(int mode) { m_ProtectionMode = mode; }
    int GetBufferOverrunProtectionMode() const { return m_ProtectionMode; }
    size_t GetPageSize() const { return m_PageSize; }

    // A read-write mapping of size bytes (whole pages) whose last page is
    // protected as the mode asks; null when no mapping could be placed.
    void* VirtualPageAllocateAndProtect(size_t size);

private:
    struct Header
    {
        uint64_t size;
        uint16_t offsetFromMapping; // mapping start to user pointer
        uint16_t mappingSlack;      // mapping size minus requested size
        uint32_t tag;
    };
    static_assert(sizeof(Header) == 16, "the header is 16 bytes before the user pointer");

    static Header* GetHeader(const void* p)
    {
        return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header));
    }
    bool Unregister(void* p);

    size_t m_PageSize;
    std::atomic<uintptr_t> m_PlacementHint;
    int m_ProtectionMode;
    mutable std::mutex m_Mutex;
    AllocationRegistry m_Registry;
};
