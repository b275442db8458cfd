/*
 * Builds the index strips that draw a 17 x 17 vertex terrain patch, one for each of the 16 edge
 * masks. BuildTriangleList lays out a mask's triangles in three parts that must tile the patch
 * without gaps or overlap: fans along the stitched sides, corner pieces, and plain quads for the
 * rest. BuildStrip turns that list into a strip and stores it in g_CachedStrips, from which
 * GetOptimizedIndexStrip answers later requests. The cache owns the arrays, so a returned pointer
 * is good only until DestroyCachedStrip frees them.
 */
#include "Modules/Terrain/Public/TerrainIndexGenerator.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/TriangleStrips.h"

namespace terrain_index_generator_detail
{
struct CachedStrip
{
    uint32_t count = 0;
    uint16_t* indices = nullptr;
    bool built = false;
};

// Plain values: the shutdown hook frees the arrays, not static destruction.
CachedStrip g_CachedStrips[16];

struct Vertex
{
    int x, z;
};

struct Triangle
{
    Vertex a, b, c;
};

void Add(std::vector<uint32_t>& out, const Triangle& t)
{
    for (const Vertex& v : {t.a, t.b, t.c})
        out.push_back(uint32_t(17 * v.x + v.z));
}

// Each of the six steps covers two cells of the side, from s to s + 2, with three triangles that
// meet at the inner vertex s + 1. The odd vertex on the border itself is never used, which is what
// closes the seam to a coarser neighbour. s runs from 2 to 12, so the fans span 2 to 14 and leave
// both ends to the corner pieces.
void AddSideFans(std::vector<uint32_t>& out, int side)
{
    for (int k = 0; k < 6; k++)
    {
        const int s = 2 + 2 * k;
        switch (side)
        {
        case 0: // left
            Add(out, {{1, s}, {0, s}, {1, s + 1}});
            Add(out, {{0, s}, {0, s + 2}, {1, s + 1}});
            Add(out, {{0, s + 2}, {1, s + 2}, {1, s + 1}});
            break;
        case 1: // right
            Add(out, {{15, s}, {15, s + 1}, {16, s}});
            Add(out, {{16, s}, {15, s + 1}, {16, s + 2}});
            Add(out, {{16, s + 2}, {15, s + 1}, {15, s + 2}});
            break;
        case 2: // top
            Add(out, {{s, 16}, {s + 1, 15}, {s, 15}});
            Add(out, {{s + 1, 15}, {s, 16}, {s + 2, 16}});
            Add(out, {{s + 2, 16}, {s + 2, 15}, {s + 1, 15}});
            break;
        default: // bottom
            Add(out, {{s, 0}, {s, 1}, {s + 1, 1}});
            Add(out, {{s + 1, 1}, {s + 2, 0}, {s, 0}});
            Add(out, {{s + 2, 0}, {s + 1, 1}, {s + 2, 1}});
            break;
        }
    }
}

// Per corner: both sides stitched, only the top/bottom side stitched, only the left/right side stitched.
struct CornerForms
{
    // Fills an L of three cells, the outermost two along each side, which the fans and the quads
    // both leave open.
    Triangle both[4];
    // Covers only two cells along the top or bottom: the left or right side is full here, so the
    // plain quads already reach it.
    Triangle verticalStitched[3];
    Triangle horizontalStitched[3];
};

const CornerForms kCorners[4] = {
    // top-left (0, 16)
    {{{{0, 14}, {1, 15}, {1, 14}},
      {{1, 15}, {2, 16}, {2, 15}},
      {{0, 16}, {1, 15}, {0, 14}},
      {{2, 16}, {1, 15}, {0, 16}}},
     {{{0, 16}, {1, 15}, {0, 15}}, {{1, 15}, {2, 16}, {2, 15}}, {{2, 16}, {1, 15}, {0, 16}}},
     {{{1, 15}, {1, 14}, {0, 14}}, {{0, 16}, {1, 15}, {0, 14}}, {{1, 15}, {0, 16}, {1, 16}}}},
    // top-right (16, 16)
    {{{{15, 15}, {16, 14}, {15, 14}},
      {{14, 16}, {15, 15}, {14, 15}},
      {{15, 15}, {16, 16}, {16, 14}},
      {{15, 15}, {14, 16}, {16, 16}}},
     {{{15, 15}, {16, 16}, {16, 15}}, {{14, 16}, {15, 15}, {14, 15}}, {{15, 15}, {14, 16}, {16, 16}}},
     {{{15, 14}, {15, 15}, {16, 14}}, {{15, 15}, {16, 16}, {16, 14}}, {{16, 16}, {15, 15}, {15, 16}}}},
    // bottom-left (0, 0)
    {{{{1, 1}, {0, 2}, {1, 2}}, {{2, 0}, {1, 1}, {2, 1}}, {{1, 1}, {0, 0}, {0, 2}}, {{1, 1}, {2, 0}, {0, 0}}},
     {{{1, 1}, {0, 0}, {0, 1}}, {{2, 0}, {1, 1}, {2, 1}}, {{1, 1}, {2, 0}, {0, 0}}},
     {{{1, 2}, {1, 1}, {0, 2}}, {{1, 1}, {0, 0}, {0, 2}}, {{0, 0}, {1, 1}, {1, 0}}}},
    // bottom-right (16, 0)
    {{{{16, 2}, {15, 1}, {15, 2}},
      {{15, 1}, {14, 0}, {14, 1}},
      {{16, 0}, {15, 1}, {16, 2}},
      {{14, 0}, {15, 1}, {16, 0}}},
     {{{16, 0}, {15, 1}, {16, 1}}, {{15, 1}, {14, 0}, {14, 1}}, {{14, 0}, {15, 1}, {16, 0}}},
     {{{15, 1}, {15, 2}, {16, 2}}, {{16, 0}, {15, 1}, {16, 2}}, {{15, 1}, {16, 0}, {15, 0}}}},
};

void BuildStrip(uint32_t mask, CachedStrip& cached)
{
    std::vector<uint32_t> list;
    // 17 * 17 * 6, above the longest list (1536 indices for mask 15), so filling it does not
    // reallocate.
    list.reserve(1734);
    TerrainIndexGenerator::BuildTriangleList(mask, list);
    std::vector<uint32_t> strip;
    // Set before the attempt so that a failure is remembered too: the mask then keeps null and
    // count 0 and is not tried again.
    cached.built = true;
    if (!Stripify(list.data(), uint32_t(list.size()), strip) || strip.empty())
        return;
    cached.indices = static_cast<uint16_t*>(ORRERY_MALLOC(kMemVertexData, strip.size() * sizeof(uint16_t)));
    // Narrowing loses nothing, since the largest index is 17 * 16 + 16 = 288.
    for (size_t i = 0; i < strip.size(); i++)
        cached.indices[i] = uint16_t(strip[i]);
    cached.count = uint32_t(strip.size());
}
} // namespace terrain_index_generator_detail

using namespace terrain_index_generator_detail;

void TerrainIndexGenerator::BuildTriangleList(uint32_t edgeMask, std::vector<uint32_t>& out)
{
    out.clear();
    const uint32_t mask = edgeMask & 15u;
    const bool stitched[4] = {(mask & 1u) == 0, (mask & 2u) == 0, (mask & 4u) == 0, (mask & 8u) == 0};
    for (int side = 0; side < 4; side++)
        if (stitched[side])
            AddSideFans(out, side);
    // Corner sides: (left or right, top or bottom).
    const int cornerSides[4][2] = {{0, 2}, {1, 2}, {0, 3}, {1, 3}};
    for (int corner = 0; corner < 4; corner++)
    {
        const bool vertical = stitched[cornerSides[corner][0]];
        const bool horizontal = stitched[cornerSides[corner][1]];
        const CornerForms& forms = kCorners[corner];
        if (vertical && horizontal)
            for (const Triangle& t : forms.both)
                Add(out, t);
        else if (horizontal)
            for (const Triangle& t : forms.verticalStitched)
                Add(out, t);
        else if (vertical)
            for (const Triangle& t : forms.horizontalStitched)
                Add(out, t);
    }
    // A stitched side gives up its outermost row of cells to the fans and corners. Mask 0 leaves
    // 14 x 14 quads, mask 15 all 16 x 16.
    const int xBegin = stitched[0] ? 1 : 0, xEnd = stitched[1] ? 15 : 16;
    const int zBegin = stitched[3] ? 1 : 0, zEnd = stitched[2] ? 15 : 16;
    for (int z = zBegin; z < zEnd; z++)
        for (int x = xBegin; x < xEnd; x++)
        {
            const uint32_t v = uint32_t(17 * x + z);
            // Adding 17 steps one vertex in x, adding 1 steps one in z; both triangles share the
            // diagonal from v to v + 18.
            const uint32_t quad[6] = {v, v + 1, v + 18, v, v + 18, v + 17};
            out.insert(out.end(), quad, quad + 6);
        }
}

const uint16_t* TerrainIndexGenerator::GetOptimizedIndexStrip(uint32_t edgeMask, uint32_t& count)
{
    count = 0;
    CachedStrip& cached = g_CachedStrips[edgeMask & 15u];
    if (!cached.built)
        BuildStrip(edgeMask & 15u, cached);
    count = cached.count;
    return cached.indices;
}

// Resets the entries without freeing, so it has to run before any strip is built.
void InitializeCachedStrip(void*)
{
    for (CachedStrip& cached : g_CachedStrips)
        cached = CachedStrip();
}

void DestroyCachedStrip(void*)
{
    for (CachedStrip& cached : g_CachedStrips)
    {
        if (cached.indices != nullptr)
            ORRERY_FREE(kMemVertexData, cached.indices);
        // Clears the built flag as well, so a later request builds the strip again instead of
        // returning the freed array.
        cached = CachedStrip();
    }
}
