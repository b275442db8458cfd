// Temporary stand-in: the system heap behind the labelled entry points.
#include "Runtime/Allocator/MemoryMacros.h"
#include <cstdlib>
#include <cstring>

namespace
{
const char* const kMemLabelNames[] = {
#define ORRERY_MEM_LABEL(Name) #Name,
#include "Runtime/Allocator/MemLabels.def"
#undef ORRERY_MEM_LABEL
};
}

const char* GetMemLabelName(MemLabelId label)
{
    if (label >= 0 && label < kMemLabelCount)
        return kMemLabelNames[label];
    return "Custom";
}

void* malloc_internal(size_t size, size_t align, MemLabelId, uint32_t, const char*, int)
{
    if (align < 16)
        align = 16;
    align = (align + 15) & ~size_t(15);
    void* p = nullptr;
    if (posix_memalign(&p, align, size ? size : 1) != 0)
        return nullptr;
    return p;
}

void* realloc_internal(void* ptr, size_t size, size_t align, MemLabelId label, uint32_t options, const char* file, int line)
{
    if (align <= 16)
        return realloc(ptr, size);
    void* p = malloc_internal(size, align, label, options, file, line);
    if (p && ptr)
    {
        memcpy(p, ptr, size); // stand-in only
        free(ptr);
    }
    return p;
}

void free_alloc_internal(void* ptr, MemLabelId)
{
    free(ptr);
}

void* operator new(size_t size, MemLabelId label, size_t align, const char* file, int line)
{
    return malloc_internal(size, align, label, kAllocateOptionNone, file, line);
}

void operator delete(void* ptr, MemLabelId label, size_t, const char*, int) noexcept
{
    free_alloc_internal(ptr, label);
}
