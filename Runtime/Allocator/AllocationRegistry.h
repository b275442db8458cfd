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
#include <atomic>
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

// The same address set for many threads at once: look-ups, registering and
// unregistering take no lock (a missing table is installed by compare-and-swap).
// Tables are kept until the registry is destroyed, since a reader may be walking
// any of them; the tree's memory therefore follows the address range ever used,
// not the churn. Any number of 4 GiB windows can be recorded: the first
// kInlineWindows in the registry itself, further ones in linked chunks.
//
//   ConcurrentAllocationRegistry registry;      // any thread, any time
//   registry.Register(p);                       // true: newly recorded
//   registry.Contains(p);                       // true
//   registry.Unregister(p);                     // true: it was recorded
class ConcurrentAllocationRegistry
{
public:
    enum
    {
        kInlineWindows = 8,
        kChunkWindows = 32
    };

    ConcurrentAllocationRegistry();
    // Only once no other thread uses the registry.
    ~ConcurrentAllocationRegistry();
    ConcurrentAllocationRegistry(const ConcurrentAllocationRegistry&) = delete;
    ConcurrentAllocationRegistry& operator=(const ConcurrentAllocationRegistry&) = delete;

    // False when the address was recorded already, or a table or window could not be had.
    bool Register(const void* p);
    // False when the address was not recorded.
    bool Unregister(const void* p);
    bool Contains(const void* p) const;
    // Relaxed: a statistics snapshot.
    size_t GetBookKeepingSize() const { return m_BookKeeping.load(std::memory_order_relaxed); }

    // One bit per 16-byte granule of an 8 KiB range. Leaves live as long as the
    // registry, so a caller may keep one to skip the walk next time.
    struct Leaf
    {
        std::atomic<uint32_t> words[16];
    };
    static uintptr_t LeafKey(const void* p) { return reinterpret_cast<uintptr_t>(p) >> 13; }
    // The leaf covering p, or null when nothing near p was ever recorded.
    Leaf* FindLeaf(const void* p) const;
    static bool LeafContains(const Leaf* leaf, const void* p)
    {
        uintptr_t a = reinterpret_cast<uintptr_t>(p);
        // Relaxed: see Register.
        return ((leaf->words[(a >> 9) & 15].load(std::memory_order_relaxed) >> ((a >> 4) & 31)) & 1) != 0;
    }

    struct Level3;
    struct Level2;
    struct Root;

private:
    struct WindowChunk
    {
        std::atomic<Root*> windows[kChunkWindows];
        std::atomic<WindowChunk*> next;
    };

    Leaf* FindLeafOrCreate(const void* p, bool create);
    Root* FindRoot(uint32_t highBits, bool create);
    Root* FindRootIn(std::atomic<Root*>* windows, int count, uint32_t highBits, bool create, bool* full);

    std::atomic<Root*> m_Windows[kInlineWindows];
    std::atomic<WindowChunk*> m_MoreWindows;
    std::atomic<size_t> m_BookKeeping;
};
