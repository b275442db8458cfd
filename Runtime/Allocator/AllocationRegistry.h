#pragma once
// A set of block addresses at 16-byte granularity: answers "is this one of my
// blocks?" for any address without touching the memory at that address.
//
//   AllocationRegistry registry;                 // caller serialises every call
//   ptrdiff_t bookkeeping = registry.AllocationPage(p, AllocationRegistry::kRegister);
//   registry.AllocationPage(p, AllocationRegistry::kQuery);      // 1
//   registry.AllocationPage(p, AllocationRegistry::kUnregister); // frees emptied tables
//
// Each 4 GiB window of the address space (high 32 bits) has a four-level tree
// indexed by address bits 25-31, 18-24, 13-17 and 9-12; a leaf word holds one
// bit per granule for bits 4-8. Windows are kept in a growable array, so any
// 64-bit address layout can be recorded.
#include <cstddef>
#include <cstdint>

class AllocationRegistry
{
public:
    enum RequestType
    {
        kRegister,
        kUnregister,
        kQuery
    };

    AllocationRegistry();
    ~AllocationRegistry();
    AllocationRegistry(const AllocationRegistry&) = delete;
    AllocationRegistry& operator=(const AllocationRegistry&) = delete;

    // kQuery: 1 when registered, else 0.
    // kRegister: bookkeeping bytes gained (>= 0), or -1 when the bit was already
    //   set or a table could not be allocated (nothing changes then).
    // kUnregister: minus the bookkeeping bytes released (<= 0), or 1 when the
    //   address was not registered (nothing changes then).
    ptrdiff_t AllocationPage(const void* p, RequestType request);

    bool Contains(const void* p) const;
    size_t GetBookKeepingSize() const { return m_BookKeeping; }

    struct Leaf;
    struct Level3;
    struct Level2;
    struct Root;

private:
    struct Window
    {
        uint32_t highBits;
        Root* root;
    };

    Window* FindWindow(uint32_t highBits) const;
    Window* ClaimWindow(uint32_t highBits, ptrdiff_t* bookkeeping);
    void ReleaseWindowIfEmpty(Window* window, ptrdiff_t* bookkeeping);

    enum
    {
        kInlineWindows = 8
    };
    Window m_InlineWindows[kInlineWindows];
    Window* m_Windows;
    uint32_t m_WindowCount;
    uint32_t m_WindowCapacity;
    mutable uint32_t m_LastWindow;
    size_t m_BookKeeping;
};
