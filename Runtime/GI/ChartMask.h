#pragma once
// The chart ids of a realtime-GI system's double-size albedo image, one int32
// per texel, loaded from the system's ".ecm" file (little-endian int32 width,
// height, then the ids row after row).
#include "Platform/GIKit/Geo.h"

#include <cstdint>

// Chart ids of the double-size albedo image, one per texel.
struct ChartMask
{
    int32_t* values;
    int32_t width;
    int32_t height;

    static ChartMask* Create(int width, int height);
    // available: bytes the stream still holds; a header claiming more fails
    // before anything is allocated.
    bool Load(Geo::IGeoInputStream& stream, uint64_t available = ~0ull);
    void Release();
    int32_t Get(int x, int y) const { return values[(size_t)y * width + x]; }
};
