#pragma once
// Labelled allocation: every native allocation names a memory label, which picks
// the allocator that serves it.
//
//   void* p = ORRERY_MALLOC(kMemString, 64);
//   p = ORRERY_REALLOC(kMemString, p, 128);
//   ORRERY_FREE(kMemString, p);
//
//   Foo* foo = ORRERY_NEW(Foo, kMemManager)(arg);
//   ORRERY_DELETE(foo, kMemManager);   // runs ~Foo and nulls the pointer
#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Allocator/TempAllocFastPath.h"

// Signed 32-bit label: 0..143 index the label-name table; 144 + k names custom slot k.
typedef int32_t MemLabelId;

enum MemLabelIdentifier : int32_t
{
#define ORRERY_MEM_LABEL(Name) kMem##Name,
#include "Runtime/Allocator/MemLabels.def"
#undef ORRERY_MEM_LABEL
    kMemLabelCount,
    kMemFirstCustomLabel = kMemLabelCount,
    kMemCustomLabelSlots = 512
};

// Label-name table; "Custom" for labels of 144 and above.
const char* GetMemLabelName(MemLabelId label);

enum AllocateOptions : uint32_t
{
    kAllocateOptionNone = 0,
    // A failed allocation returns null instead of producing the out-of-memory report.
    kAllocateOptionReturnNullIfOutOfMemory = 1 << 0
};

// Through the memory manager; malloc_internal and free_alloc_internal below take
// the calling thread's "TempAlloc" stack inline first.
void* malloc_internal_routed(size_t size, size_t align, MemLabelId label, uint32_t options, const char* file, int line);
void* realloc_internal(void* ptr, size_t size, size_t align, MemLabelId label, uint32_t options, const char* file,
                       int line);
void free_alloc_internal_routed(void* ptr, MemLabelId label);

inline void* malloc_internal(size_t size, size_t align, MemLabelId label, uint32_t options, const char* file, int line)
{
    if (label == kMemTempAlloc && align <= 16 && size != 0 && tempalloc_fast::IsBound())
        if (void* p = tempalloc_fast::TryAllocate(tempalloc_fast::BoundStack(), size))
            return p;
    return malloc_internal_routed(size, align, label, options, file, line);
}
inline void free_alloc_internal(void* ptr, MemLabelId label)
{
    if (label == kMemTempAlloc && tempalloc_fast::IsBound())
        if (tempalloc_fast::TryReleaseTop(tempalloc_fast::BoundStack(), ptr))
            return;
    free_alloc_internal_routed(ptr, label);
}

#define ORRERY_DEFAULT_ALIGN 16
#define ORRERY_MALLOC(label, size)                                                                                     \
    malloc_internal((size), ORRERY_DEFAULT_ALIGN, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ORRERY_MALLOC_ALIGNED(label, size, align)                                                                      \
    malloc_internal((size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ORRERY_MALLOC_NULL(label, size)                                                                                \
    malloc_internal((size), ORRERY_DEFAULT_ALIGN, (label), kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__)
#define ORRERY_REALLOC(label, ptr, size)                                                                               \
    realloc_internal((ptr), (size), ORRERY_DEFAULT_ALIGN, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ORRERY_REALLOC_ALIGNED(label, ptr, size, align)                                                                \
    realloc_internal((ptr), (size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ORRERY_FREE(label, ptr) free_alloc_internal((ptr), (label))

// Labelled placement forms of new and delete.
void* operator new(size_t size, MemLabelId label, size_t align, const char* file, int line);
void operator delete(void* ptr, MemLabelId label, size_t align, const char* file, int line) noexcept;

#define ORRERY_NEW(type, label)                                                                                        \
    new ((label), alignof(type) > ORRERY_DEFAULT_ALIGN ? alignof(type) : ORRERY_DEFAULT_ALIGN, __FILE__, __LINE__) type
#define ORRERY_NEW_ALIGNED(type, label, align) new ((label), (align), __FILE__, __LINE__) type

template <class T> inline void orrery_delete_internal(T* ptr, MemLabelId label)
{
    if (ptr == nullptr)
        return;
    ptr->~T();
    free_alloc_internal(const_cast<void*>(static_cast<const void*>(ptr)), label);
}

#define ORRERY_DELETE(ptr, label)                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        orrery_delete_internal((ptr), (label));                                                                        \
        (ptr) = nullptr;                                                                                               \
    } while (0)
