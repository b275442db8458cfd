/*
 * Serves blocks straight from the system heap and keeps each address in a registry, so ownership
 * questions are answered without asking the heap. Allocation takes the system block first and
 * records it second. Release goes the other way: the registry entry is cleared, the size is read
 * while the block still exists, and the block is freed last. Sizes are not stored; the statistics
 * and GetPtrSize use the heap's usable size, which can exceed the size requested.
 */
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace iphone_new_label_allocator_detail
{
inline size_t SystemBlockSize(const void* p)
{
    return malloc_usable_size(const_cast<void*>(p));
}

inline void* SystemAllocate(size_t size, size_t align)
{
    // Only alignments above 8 need posix_memalign, which takes powers of two that are multiples of
    // sizeof(void*). Its blocks are released with free, like those of malloc.
    if (align > 8)
    {
        void* p = nullptr;
        if (posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, size) != 0)
            return nullptr;
        return p;
    }
    return malloc(size);
}
} // namespace iphone_new_label_allocator_detail

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name) : BaseAllocator(name) {}

bool IphoneNewLabelAllocator::Register(void* p)
{
    if (!m_Registry.Register(p))
        return false;
    RegisterAllocationDataConcurrently(iphone_new_label_allocator_detail::SystemBlockSize(p));
    return true;
}

bool IphoneNewLabelAllocator::Unregister(void* p, size_t* size)
{
    // Whoever clears the bit owns the release: a racing second release of the same
    // block finds it gone and never touches the system block.
    if (!m_Registry.Unregister(p))
        return false;
    *size = iphone_new_label_allocator_detail::SystemBlockSize(p);
    RegisterDeallocationDataConcurrently(*size);
    return true;
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t align)
{
    void* p = iphone_new_label_allocator_detail::SystemAllocate(size, align);
    if (p && !Register(p))
    {
        free(p);
        return nullptr;
    }
    return p;
}

void* IphoneNewLabelAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (!p)
        return Allocate(size, align);
    size_t oldSize = 0;
    // The old address must leave the registry before realloc can free it, or another thread could
    // be handed the same address while it still counts as recorded.
    if (!Unregister(p, &oldSize))
    {
        ErrorString("IphoneNewLabelAllocator::Reallocate: the pointer was not allocated by this allocator");
        return nullptr;
    }
    if (size == 0)
    {
        free(p);
        return nullptr;
    }
    void* q;
    // realloc does not promise to keep a stricter alignment, so such blocks are moved by hand.
    if (align > 8)
    {
        q = iphone_new_label_allocator_detail::SystemAllocate(size, align);
        if (q)
        {
            // Growing from 32 usable bytes to 100 copies 32; shrinking to 10 copies 10.
            memcpy(q, p, size < oldSize ? size : oldSize);
            free(p);
        }
    }
    else
    {
        q = realloc(p, size);
    }
    if (!q)
    {
        Register(p); // the old block is still valid
        return nullptr;
    }
    if (!Register(q))
    {
        // The data now lives only in q: hand it out even though it cannot be recorded.
        ErrorString("IphoneNewLabelAllocator::Reallocate: out of memory for the address registry; the block cannot "
                    "be freed");
    }
    return q;
}

void IphoneNewLabelAllocator::Deallocate(void* p)
{
    if (p && !TryDeallocate(p))
        ErrorString("IphoneNewLabelAllocator::Deallocate: the pointer was not allocated by this allocator");
}

bool IphoneNewLabelAllocator::TryDeallocate(void* p)
{
    if (!p)
        return true;
    size_t size;
    if (!Unregister(p, &size))
        return false;
    free(p);
    return true;
}

bool IphoneNewLabelAllocator::Contains(const void* p) const
{
    if (!p)
        return false;
    return m_Registry.Contains(p);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* p) const
{
    return Contains(p) ? iphone_new_label_allocator_detail::SystemBlockSize(p) : 0;
}
