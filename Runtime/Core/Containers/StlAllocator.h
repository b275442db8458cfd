#pragma once
// Standard-library allocator bound to a memory label and an alignment.
//
//   std::vector<int, stl_allocator<int, kMemRenderer>> items;
//   std::vector<Vertex, stl_allocator<Vertex, kMemGeometry, 16>> vertices;
//
// Stateless: every allocator of one label and alignment is interchangeable.
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstddef>

template <typename T, MemLabelId Label = kMemSTL, size_t Align = 16> class stl_allocator
{
public:
    typedef T value_type;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;

    template <typename U> struct rebind
    {
        typedef stl_allocator<U, Label, Align> other;
    };

    stl_allocator() noexcept = default;
    template <typename U> stl_allocator(const stl_allocator<U, Label, Align>&) noexcept {}

    T* allocate(size_t n)
    {
        return static_cast<T*>(ORRERY_MALLOC_ALIGNED(Label, n * sizeof(T), Align > alignof(T) ? Align : alignof(T)));
    }
    void deallocate(T* p, size_t) { ORRERY_FREE(Label, p); }

    template <typename U> bool operator==(const stl_allocator<U, Label, Align>&) const noexcept { return true; }
    template <typename U> bool operator!=(const stl_allocator<U, Label, Align>&) const noexcept { return false; }
};
