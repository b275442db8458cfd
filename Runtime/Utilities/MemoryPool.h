#pragma once
// Fixed-size blocks carved from large "bubbles"; blocks go back to the pool's free
// list, never to the memory manager, until DeallocateAll or destruction.
//
//   MemoryPool pool(kMemPoolAlloc, false, "Nodes", sizeof(Node), 64 * 1024);
//   Node* node = new (pool.Allocate()) Node();
//   node->~Node();
//   pool.Deallocate(node);
//
// The fixed-size pool allocator of standard containers shares one locked pool
// per node size:
//
//   std::list<Item, memory_pool<Item>> items;
//
// A MemoryPool itself is not synchronised: one owner uses it.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

class MemoryPool
{
public:
    // threadSafe and name are accepted for the callers' sake and not used. The
    // block size is at least 8 bytes; the bubble size is rounded up to a multiple
    // of 4096 (and holds at least one block).
    MemoryPool(MemLabelId label, bool threadSafe, const char* name, int blockSize, int bubbleSize,
               size_t alignment = 16);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // One block, or null (with an error) when size exceeds the block size or no
    // bubble can be had.
    void* Allocate(size_t size);
    void* Allocate() { return Allocate(static_cast<size_t>(m_BlockSize)); }
    // Null is ignored.
    void Deallocate(void* block);
    // Frees every bubble; every block handed out becomes invalid.
    void DeallocateAll();

    int GetBlockSize() const { return m_BlockSize; }
    int GetBubbleSize() const { return m_BubbleSize; }
    int GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }
    MemLabelId GetMemLabel() const { return m_Label; }

    // The global list of long-lived pools (statistics); StaticInitialize and
    // StaticDestroy are start-up registry entries of order 0.
    static void RegisterStaticMemoryPool(MemoryPool* pool);
    static void UnregisterStaticMemoryPool(MemoryPool* pool);
    static size_t GetStaticMemoryPoolCount();
    static void StaticInitialize(void* userData);
    static void StaticDestroy(void* userData);

private:
    bool AllocNewBubble();
    void WriteLinkAndPoison(void* block, void* next);

    int m_BlockSize;
    int m_BubbleSize;
    int m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    void* m_FreeHead;
    size_t m_Alignment;
    MemLabelId m_Label;
    bool m_RegisteredAsStatic;
};

namespace memory_pool_detail
{
enum
{
    kSharedPoolBubbleSize = 32 * 1024
};

void RegisterSharedPoolCleanup(void (*cleanup)(void*));

// The shared pool of BlockSize-byte blocks ("mempoolalloc"), created on first use.
// The start-up registry's clean-up (order 1) releases its bubbles once no block is
// in use any more, so containers that outlive the clean-up stay valid.
template <size_t BlockSize> class SharedPool
{
public:
    static void* Allocate()
    {
        SharedPool& shared = Get();
        std::lock_guard<std::mutex> lock(shared.m_Mutex);
        void* block = shared.m_Pool.Allocate();
        if (block != nullptr)
            ++shared.m_LiveBlocks;
        return block;
    }
    static void Deallocate(void* block)
    {
        if (block == nullptr)
            return;
        SharedPool& shared = Get();
        std::lock_guard<std::mutex> lock(shared.m_Mutex);
        shared.m_Pool.Deallocate(block);
        if (--shared.m_LiveBlocks == 0 && shared.m_ReleaseWhenUnused)
            shared.m_Pool.DeallocateAll();
    }

private:
    SharedPool()
        : m_Pool(kMemPoolAlloc, true, "mempoolalloc", static_cast<int>(BlockSize), kSharedPoolBubbleSize),
          m_LiveBlocks(0), m_ReleaseWhenUnused(false)
    {
        MemoryPool::RegisterStaticMemoryPool(&m_Pool);
        RegisterSharedPoolCleanup(&Cleanup);
    }

    static SharedPool& Get()
    {
        static SharedPool s_Shared; // thread-safe construction on first use
        return s_Shared;
    }

    static void Cleanup(void*)
    {
        SharedPool& shared = Get();
        std::lock_guard<std::mutex> lock(shared.m_Mutex);
        shared.m_ReleaseWhenUnused = true;
        if (shared.m_LiveBlocks == 0)
            shared.m_Pool.DeallocateAll();
    }

    std::mutex m_Mutex;
    MemoryPool m_Pool;
    size_t m_LiveBlocks;
    bool m_ReleaseWhenUnused;
};
} // namespace memory_pool_detail

// Standard-library allocator for node containers (list, set, map): single
// elements come from the shared pool of their size, arrays from the "PoolAlloc"
// heap. Stateless; safe from any thread.
template <typename T> class memory_pool
{
public:
    typedef T value_type;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;

    template <typename U> struct rebind
    {
        typedef memory_pool<U> other;
    };

    memory_pool() noexcept = default;
    template <typename U> memory_pool(const memory_pool<U>&) noexcept {}

    T* allocate(size_t n)
    {
        if (n == 1 && alignof(T) <= 16)
            return static_cast<T*>(memory_pool_detail::SharedPool<BlockSize()>::Allocate());
        return static_cast<T*>(ORRERY_MALLOC_ALIGNED(kMemPoolAlloc, n * sizeof(T), alignof(T) > 16 ? alignof(T) : 16));
    }
    void deallocate(T* p, size_t n)
    {
        if (n == 1 && alignof(T) <= 16)
            memory_pool_detail::SharedPool<BlockSize()>::Deallocate(p);
        else
            ORRERY_FREE(kMemPoolAlloc, p);
    }

    template <typename U> bool operator==(const memory_pool<U>&) const noexcept { return true; }
    template <typename U> bool operator!=(const memory_pool<U>&) const noexcept { return false; }

private:
    // A multiple of the element's alignment, so every block of a bubble is aligned.
    static constexpr size_t BlockSize() { return sizeof(T) < 8 ? 8 : sizeof(T); }
};
