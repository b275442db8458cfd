#pragma once
// The index strips of a terrain patch (17 x 17 vertices, vertex (x, z) =
// 17 x + z), one per 4-bit edge mask: bit 0 left (x = 0), 1 right (x = 16),
// 2 top (z = 16), 3 bottom (z = 0). A set bit is a full side; a clear bit
// stitches the side to a coarser neighbour by using only its even vertices.
//
//   uint32_t count = 0;
//   const uint16_t* strip = TerrainIndexGenerator::GetOptimizedIndexStrip(15, count);
//   std::vector<uint16_t> list;
//   Destripify(strip, count, list);                  // 1536 indices for mask 15
//
// Each mask's strip is built on first request and shared until shutdown. Main
// thread only: the lazy fill is not locked.
#include <cstdint>
#include <vector>

namespace TerrainIndexGenerator
{
// Only the low 4 bits of the mask count; null with count 0 when stripification failed.
const uint16_t* GetOptimizedIndexStrip(uint32_t edgeMask, uint32_t& count);
// The triangle list before stripification, clockwise seen from above.
void BuildTriangleList(uint32_t edgeMask, std::vector<uint32_t>& out);
} // namespace TerrainIndexGenerator

void InitializeCachedStrip(void*);
void DestroyCachedStrip(void*);
