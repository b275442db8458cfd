/*
 * Allocates, loads and frees a grid of int32 chart ids. A mask comes from Create, may be refilled
 * by Load and ends with Release, which frees both the ids and the mask itself.
 */
#include "Runtime/GI/ChartMask.h"

#include "Runtime/Allocator/MemoryMacros.h"

#include <cstring>

// Ids start at zero. A side of zero or less still gives a mask, but with null values; only a
// failed allocation of the ids returns null.
ChartMask* ChartMask::Create(int width, int height)
{
    ChartMask* mask = ORRERY_NEW(ChartMask, kMemGI)();
    mask->values = nullptr;
    mask->width = width;
    mask->height = height;
    const int64_t count = (int64_t)width * height;
    if (width > 0 && height > 0)
    {
        mask->values = static_cast<int32_t*>(ORRERY_MALLOC_NULL(kMemGI, (size_t)count * sizeof(int32_t)));
        if (!mask->values)
        {
            ORRERY_DELETE(mask, kMemGI);
            return nullptr;
        }
        memset(mask->values, 0, (size_t)count * sizeof(int32_t));
    }
    return mask;
}

bool ChartMask::Load(Geo::IGeoInputStream& stream, uint64_t available)
{
    int32_t w, h;
    if (!Geo::ReadI32(stream, w) || !Geo::ReadI32(stream, h))
        return false;
    available = available >= 8 ? available - 8 : 0;
    // The product in 64 bits: two large sides must not wrap into a small buffer.
    if (w <= 0 || h <= 0)
        return true;
    const uint64_t count = (uint64_t)w * (uint64_t)h;
    if (count * sizeof(int32_t) > available)
        return false;
    // Read into a separate buffer, so a truncated stream leaves the old ids and size intact.
    int32_t* fresh = static_cast<int32_t*>(ORRERY_MALLOC_NULL(kMemGI, (size_t)count * sizeof(int32_t)));
    if (!fresh)
        return false;
    for (uint64_t i = 0; i < count; ++i)
        if (!Geo::ReadI32(stream, fresh[i]))
        {
            ORRERY_FREE(kMemGI, fresh);
            return false;
        }
    if (values)
        ORRERY_FREE(kMemGI, values);
    values = fresh;
    width = w;
    height = h;
    return true;
}

void ChartMask::Release()
{
    if (values)
        ORRERY_FREE(kMemGI, values);
    ChartMask* self = this;
    ORRERY_DELETE(self, kMemGI);
}
