#pragma once
// An STL allocator over the managed heap, for native containers that hold
// managed references.
//
//   std::vector<corvid::Object*, corvid::gc_allocator<corvid::Object*>> listeners;
//   listeners.push_back(object);   // the buffer is scanned: object stays alive
//
// The collector finds the buffer only through the container itself, so the
// container must live where the collector looks: on an attached thread's
// stack, in static data, or inside a managed object. A container on the
// malloc heap (a member of a native record) would lose its buffer.
// Like std::allocator it throws std::bad_alloc when memory runs out, since a
// container has no other way to report it.
#include "corvid/Heap.h"

#include <cstddef>
#include <limits>
#include <new>

namespace corvid
{
template <class T> class gc_allocator
{
public:
    using value_type = T;

    gc_allocator() noexcept = default;
    template <class U> gc_allocator(const gc_allocator<U>&) noexcept {}

    T* allocate(size_t count)
    {
        if (count > std::numeric_limits<size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        void* memory = heap::AllocateScanned(count * sizeof(T));
        if (memory == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }

    void deallocate(T* memory, size_t) noexcept { heap::FreeScanned(memory); }

    template <class U> bool operator==(const gc_allocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const gc_allocator<U>&) const noexcept { return false; }
};
} // namespace corvid
