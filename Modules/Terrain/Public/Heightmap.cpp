/*
 * Sizes and repairs a square grid of 16-bit heights, keeps error and min/max tables for each
 * quadtree patch, and answers height, normal, vertex and bounds queries from them. The level count
 * drives it all: loading fills the arrays, then the consistency check derives the grid size and
 * patch counts from it and rebuilds tables whose size does not match. Table building runs from the
 * finest level up, because a coarse patch's min/max comes from its four children. For physics, the
 * samples are packed into a temporary description, unpacked to plain heights and given to the
 * physics interface, and linked colliders are re-created after load.
 */
#include "Modules/Terrain/Public/Heightmap.h"

#include "Modules/Terrain/Public/TerrainCollider.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Modules/Terrain/Public/TerrainRenderer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

namespace heightmap_detail
{
const char* const kInsufficientMemoryMessage = "Insufficient memory for allocating terrain physics data of %lld bytes";
const char* const kLevelsRepairedMessage =
    "Terrain heightmap levels %d are outside 0 to 8; the heightmap is reset to one patch";

// A zero vector stays zero instead of becoming NaN.
Vector3f NormalizeSafe(const Vector3f& v)
{
    // A sum of opposing normals can cancel to length zero, and dividing by that would spread NaN
    // into vertex data.
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

int Clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

// The Sobel filter over the nine heights around (x, z); 8 is twice the kernel's weight sum.
template <class HeightAt> Vector3f SobelNormal(const HeightAt& H, int x, int z, float scaleX, float scaleZ)
{
    // The weights on each side add up to 4 and the two sides lie two cells apart, so a slope of s
    // height units per cell gives 8 * s / scaleX. With 8 as the y component, the result is
    // proportional to (-s / scaleX, 1, ...), the true normal of a plane.
    const float dX = (H(x + 1, z - 1) + 2.0f * H(x + 1, z) + H(x + 1, z + 1) - H(x - 1, z - 1) - 2.0f * H(x - 1, z) -
                      H(x - 1, z + 1)) /
                     scaleX;
    const float dZ = (H(x - 1, z + 1) + 2.0f * H(x, z + 1) + H(x + 1, z + 1) - H(x - 1, z - 1) - 2.0f * H(x, z - 1) -
                      H(x + 1, z - 1)) /
                     scaleZ;
    return NormalizeSafe(Vector3f(-dX, 8.0f, -dZ));
}

// Walking one renderer step at a time, as the height lookups of both forms do.
const Heightmap* NeighborMap(const TerrainRenderer* renderer)
{
    // Null means there is no neighbour to step to, either because the renderer is missing or
    // because it has no terrain data. Callers then stay on their current map.
    if (renderer == nullptr)
        return nullptr;
    TerrainData* data = renderer->GetTerrainData();
    return data != nullptr ? &data->GetHeightmap() : nullptr;
}
} // namespace heightmap_detail

using namespace heightmap_detail;

Heightmap::Heightmap(TerrainData* owner)
    : m_Owner(owner), m_Heights(kMemTerrain), m_PrecomputedError(kMemTerrain), m_MinMaxPatchHeights(kMemTerrain),
      m_TerrainColliders(kMemTerrain), m_Scale(1.0f, 1.0f, 1.0f)
{
}

// Colliders are detached before the height field is released, so none is still linked to this map
// when its field goes.
Heightmap::~Heightmap()
{
    // The colliders outlive the map's list: they must not unlink from it later.
    for (TerrainCollider* collider : m_TerrainColliders)
        collider->DetachFromHeightmap();
    m_TerrainColliders.clear();
    ReleaseHeightField();
}

int Heightmap::OwnerInstanceID() const
{
    // Without an owner the error messages carry id 0, so a map built on its own can still report
    // problems.
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

template <class TransferFunction> void Heightmap::Transfer(TransferFunction& transfer)
{
    // The order of the calls below and the alignment after each array form the stored layout.
    // Changing either makes saved data unreadable unless the version is raised and the old form
    // still handled.
    transfer.SetVersion(2);
    transfer.Transfer(m_Heights, "m_Heights");
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Align();
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Align();
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_Levels, "m_Levels");
    transfer.Transfer(m_Scale, "m_Scale");
    // The version query is compiled for this reader alone, so other transfer types need not offer
    // it.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Both guards are needed before the rebuild: the level range keeps the shifts and patch
        // counts bounded, and the size tests keep GetSample inside m_Heights. For 1 level the grid
        // must be 33 x 33, which is 1089 samples.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Older data has no trustworthy tables: rebuild them over the whole map.
            if (m_Levels >= 0 && m_Levels <= kMaxLevels)
            {
                const size_t patches = GetTotalPatchCount(m_Levels);
                m_PrecomputedError.resize_initialized(patches);
                m_MinMaxPatchHeights.resize_initialized(patches * 2);
                if (m_Heights.size() == size_t(m_Width) * size_t(m_Height) && m_Width == m_Height &&
                    m_Width == (16 << m_Levels) + 1)
                    PrecomputeError(0, 0, m_Width, m_Height, false);
            }
        }
    }
}

size_t Heightmap::GetTotalPatchCount(int levels)
{
    // Level k counted from the coarsest has 4^k patches. For 2 levels that is 1 + 4 + 16 = 21, and
    // for the maximum of 8 it is 87381.
    size_t total = 0;
    for (int k = 0; k <= levels; k++)
        total += size_t(1) << (2 * k);
    return total;
}

// Skips the patches of all finer levels, then indexes by row within the level. With m_Levels = 2,
// patch (1, 1) of level 1 is 16 + 1 + 1 * 2 = 19. The arguments are not range checked; px and pz
// must be below 1 << (m_Levels - level).
int Heightmap::GetPatchIndex(int px, int pz, int level) const
{
    int index = 0;
    for (int k = 0; k < level; k++)
    {
        const int side = 1 << (m_Levels - k);
        index += side * side;
    }
    return index + px + pz * (1 << (m_Levels - level));
}

void Heightmap::CheckConsistency()
{
    // The level count sizes every buffer below: a corrupt value would shift past 32 bits.
    if (m_Levels < 0 || m_Levels > kMaxLevels)
    {
        char message[160];
        std::snprintf(message, sizeof(message), kLevelsRepairedMessage, m_Levels);
        ErrorStringObject(message, OwnerInstanceID());
        m_Levels = 0;
    }
    // Neighbouring patches share their border samples, hence the extra 1: 2 levels give 4 patches
    // of 16 cells per side, so 65 samples. Any width or height set before is overwritten here.
    m_Width = m_Height = (16 << m_Levels) + 1;
    const size_t samples = size_t(m_Width) * size_t(m_Height);
    if (m_Heights.size() != samples)
    {
        // Samples of another size would be read with the wrong row stride, so they are dropped
        // rather than stretched or cropped.
        m_Heights.clear();
        m_Heights.resize_initialized(samples);
    }
    const size_t patches = GetTotalPatchCount(m_Levels);
    // Tables are judged by size alone. Code that edits heights in place must call PrecomputeError
    // for the changed area itself.
    if (m_PrecomputedError.size() == patches && m_MinMaxPatchHeights.size() == patches * 2)
        return;
    m_PrecomputedError.resize_initialized(patches);
    m_MinMaxPatchHeights.resize_initialized(patches * 2);
    PrecomputeError(0, 0, m_Width, m_Height, false);
}

// Refreshes the table entries of every level whose patches touch the given sample rectangle. With
// forceInfinite the errors become infinite, which skips the costly error scan, while the min/max
// heights are still computed from the samples. Levels must go upwards, since
// RecalculateMinMaxHeight reads the entries of the level below.
void Heightmap::PrecomputeError(int x0, int z0, int width, int height, bool forceInfinite)
{
    for (int level = 0; level <= m_Levels; level++)
    {
        const int patches = 1 << (m_Levels - level);
        const int span = 16 << level;
        // One step more than the span, so a patch that merely shares its border with the rectangle
        // is refreshed too. At level 0, a change at x0 = 32 with width 1 refreshes px = 1 (samples
        // 16 to 32) and px = 2 (32 to 48), but not px = 0 or 3.
        const int reach = 17 << level;
        for (int pz = 0; pz < patches; pz++)
        {
            for (int px = 0; px < patches; px++)
            {
                if (pz * span > z0 + height || pz * span + reach < z0 || px * span > x0 + width ||
                    px * span + reach < x0)
                    continue;
                const int index = GetPatchIndex(px, pz, level);
                m_PrecomputedError[index] =
                    forceInfinite ? std::numeric_limits<float>::infinity() : ComputeMaximumHeightError(px, pz, level);
                RecalculateMinMaxHeight(px, pz, level);
            }
        }
    }
}

// Finds the largest vertical gap between the full-resolution samples of a patch and the coarse
// surface that replaces them, taken as bilinear between every step-th sample. The result is a
// fraction of the height range; GetMaximumHeightError turns it into local units. Level 0 draws
// every sample, so its error is zero.
float Heightmap::ComputeMaximumHeightError(int px, int pz, int level) const
{
    if (level == 0)
        return 0.0f;
    const int step = 1 << level;
    const int span = 16 * step;
    const float invStep = 1.0f / float(step);
    const float invStep2 = invStep * invStep;
    const int xStart = px * span, zStart = pz * span;
    // One coarse row's cell coefficients, reused for the samples inside the cell.
    struct Cell
    {
        float h00, dx, dz, dxz;
    };
    Cell cells[16];
    float largest = 0.0f;
    for (int x = xStart; x <= xStart + span; x++)
    {
        // The last sample row would fall into a seventeenth cell, so it is held in cell 15 with a
        // full step as offset. At level 1, x - xStart = 32 gives cellX = 15 and a = 2, and the
        // corners read stay within the patch.
        const int cellX = std::min((x - xStart) / step, 15);
        const int a = x - xStart - cellX * step;
        // The coefficients depend on x through the cell column alone, so they are recomputed when
        // a new column begins and reused for the other rows in it.
        if (a == 0 || x == xStart)
        {
            // Row of coarse corners: refresh the coefficients of cell column cellX.
            const int cx = xStart + cellX * step;
            for (int c = 0; c < 16; c++)
            {
                const int cz = zStart + c * step;
                const float h00 = GetSample(cx, cz);
                const float h10 = GetSample(cx + step, cz);
                const float h01 = GetSample(cx, cz + step);
                const float h11 = GetSample(cx + step, cz + step);
                cells[c] =
                    Cell{h00, (h10 - h00) * invStep, (h01 - h00) * invStep, (h11 - h01 - (h10 - h00)) * invStep2};
            }
        }
        for (int z = zStart; z <= zStart + span; z++)
        {
            const int cellZ = std::min((z - zStart) / step, 15);
            const int b = z - zStart - cellZ * step;
            const Cell& cell = cells[cellZ];
            // The cross term makes the surface pass through all four corners: at a = b = step it
            // adds up to h11.
            const float surface = cell.h00 + float(a) * cell.dx + float(b) * cell.dz + float(a) * float(b) * cell.dxz;
            largest = std::max(largest, std::fabs(float(GetSample(x, z)) - surface));
        }
    }
    return largest / kNormalizeHeightScale;
}

void Heightmap::RecalculateMinMaxHeight(int px, int pz, int level)
{
    const int index = GetPatchIndex(px, pz, level);
    float low, high;
    if (level == 0)
    {
        // Starting at the opposite extremes lets the first sample set both bounds.
        int16_t lowSample = 32767, highSample = -32768;
        if (m_Height >= 1)
        {
            // Both ends are included, 17 samples each way, because the patch mesh also has
            // vertices on the border it shares with the next patch.
            for (int x = 16 * px; x <= 16 * px + 16; x++)
                for (int z = 16 * pz; z <= 16 * pz + 16; z++)
                {
                    const int16_t s = GetSample(x, z);
                    lowSample = std::min(lowSample, s);
                    highSample = std::max(highSample, s);
                }
        }
        low = float(lowSample) / kNormalizeHeightScale;
        high = float(highSample) / kNormalizeHeightScale;
    }
    else
    {
        low = std::numeric_limits<float>::infinity();
        high = -std::numeric_limits<float>::infinity();
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 2; i++)
            {
                // The four children cover the same area at full resolution, so the bounds also
                // hold peaks that the coarser mesh skips. A child entry that is out of date would
                // carry its error into every level above.
                const int child = GetPatchIndex(2 * px + i, 2 * pz + j, level - 1);
                low = std::min(low, m_MinMaxPatchHeights[2 * child]);
                high = std::max(high, m_MinMaxPatchHeights[2 * child + 1]);
            }
    }
    m_MinMaxPatchHeights[2 * index] = low;
    m_MinMaxPatchHeights[2 * index + 1] = high;
}

float Heightmap::GetMaximumHeightError(int px, int pz, int level) const
{
    return m_PrecomputedError[GetPatchIndex(px, pz, level)] * m_Scale.y;
}

Vector3f Heightmap::GetSize() const
{
    // Distances count the cells between samples, not the samples: 33 samples at scale 2 span 64
    // units. The y part is the local height that a sample of 32766 stands for.
    return Vector3f(m_Scale.x * float(m_Width - 1), m_Scale.y, m_Scale.z * float(m_Height - 1));
}

float Heightmap::GetInterpolatedHeight(float u, float v) const
{
    if (m_Width <= 0 || m_Height <= 0 || m_Heights.empty())
        return 0.0f;
    const float fx = float(m_Width - 1) * u;
    const float fz = float(m_Height - 1) * v;
    const int ix = int(fx), iz = int(fz);
    const float a = fx - float(ix), b = fz - float(iz);
    // At u = 1 the index is the last sample and the next one would be outside; clamping makes both
    // corners equal, so the edge height is returned.
    const int x0 = Clamp(ix, 0, m_Width - 1), x1 = Clamp(ix + 1, 0, m_Width - 1);
    const int z0 = Clamp(iz, 0, m_Height - 1), z1 = Clamp(iz + 1, 0, m_Height - 1);
    const float scale = m_Scale.y / kNormalizeHeightScale;
    const float h00 = GetSample(x0, z0) * scale, h10 = GetSample(x1, z0) * scale;
    const float h01 = GetSample(x0, z1) * scale, h11 = GetSample(x1, z1) * scale;
    // Picks the triangle of the cell that holds the point. With a = 0.75, b = 0.25, h00 = 0, h10 =
    // 4 and h11 = 8, the height is 0 + 3 + 1 = 4. On the diagonal both formulas give the same
    // value, so there is no step between the triangles.
    if (a > b)
        return h00 + a * (h10 - h00) + b * (h11 - h10);
    return h00 + a * (h11 - h01) + b * (h01 - h00);
}

Vector3f Heightmap::CalculateNormalSobel(int x, int z, int width, int height, const int16_t* samples,
                                         const Vector3f& scale)
{
    // Coordinates past the border repeat the edge sample, so x and z may themselves lie outside
    // the grid. scale.y must already include the division by 32766, as GetInterpolatedNormal
    // passes it.
    auto H = [&](int sx, int sz)
    { return float(samples[size_t(Clamp(sx, 0, width - 1)) * height + Clamp(sz, 0, height - 1)]) * scale.y; };
    return SobelNormal(H, x, z, scale.x, scale.z);
}

// Lets a lookup run past the border into the adjoining terrain. It steps along x first and then
// along z from the map reached, so a corner such as (-1, -1) goes to the left neighbour and then
// to that one's bottom neighbour. Where a neighbour is missing, the final clamp repeats the edge
// sample.
float Heightmap::GetHeightRespectingNeighbors(int x, int z, const TerrainRenderer* renderer) const
{
    const Heightmap* map = this;
    if (x < 0 && renderer != nullptr)
        if (const Heightmap* left = NeighborMap(renderer->GetLeftNeighbor()))
        {
            // Adjoining maps share their border samples: with a width of 33, x = -1 becomes 31,
            // because sample 32 over there is our sample 0. In the other direction, x = 33 becomes
            // 1.
            x += left->m_Width - 1;
            renderer = renderer->GetLeftNeighbor();
            map = left;
        }
    if (x >= map->m_Width && renderer != nullptr)
        if (const Heightmap* right = NeighborMap(renderer->GetRightNeighbor()))
        {
            x += 1 - map->m_Width;
            renderer = renderer->GetRightNeighbor();
            map = right;
        }
    if (z < 0 && renderer != nullptr)
        if (const Heightmap* bottom = NeighborMap(renderer->GetBottomNeighbor()))
        {
            z += bottom->m_Height - 1;
            renderer = renderer->GetBottomNeighbor();
            map = bottom;
        }
    if (z >= map->m_Height && renderer != nullptr)
        if (const Heightmap* top = NeighborMap(renderer->GetTopNeighbor()))
        {
            z += 1 - map->m_Height;
            map = top;
        }
    if (map->m_Width <= 0 || map->m_Height <= 0 || map->m_Heights.empty())
        return 0.0f;
    x = Clamp(x, 0, map->m_Width - 1);
    z = Clamp(z, 0, map->m_Height - 1);
    // The height uses the scale of the map that was reached, as neighbours may have different
    // height ranges.
    return float(map->GetSample(x, z)) * map->m_Scale.y / kNormalizeHeightScale;
}

Vector3f Heightmap::CalculateNormalSobelRespectingNeighbors(int x, int z, const TerrainRenderer* renderer) const
{
    auto H = [&](int sx, int sz) { return GetHeightRespectingNeighbors(sx, sz, renderer); };
    // Horizontal spacing is taken from this map even for samples read next door, so the result
    // fits neighbours with the same sample spacing.
    return SobelNormal(H, x, z, m_Scale.x, m_Scale.z);
}

Vector3f Heightmap::GetInterpolatedNormal(float u, float v) const
{
    if (m_Width <= 0 || m_Height <= 0 || m_Heights.empty())
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float fx = float(m_Width - 1) * u;
    const float fz = float(m_Height - 1) * v;
    const int ix = int(fx), iz = int(fz);
    const float a = fx - float(ix), b = fz - float(iz);
    const Vector3f scale(m_Scale.x, m_Scale.y / kNormalizeHeightScale, m_Scale.z);
    // These normals clamp at the map's border and ignore neighbours, unlike those written by
    // FillPatchVertices.
    auto S = [&](int x, int z) { return CalculateNormalSobel(x, z, m_Width, m_Height, m_Heights.data(), scale); };
    const Vector3f blended = (1.0f - b) * (a * S(ix + 1, iz) + (1.0f - a) * S(ix, iz)) +
                             b * (a * S(ix + 1, iz + 1) + (1.0f - a) * S(ix, iz + 1));
    // A blend of unit vectors that differ is shorter than 1, so it has to be normalized again.
    return NormalizeSafe(blended);
}

void Heightmap::FillPatchVertices(Vector3f* positions, size_t positionStride, Vector3f* normals, size_t normalStride,
                                  float* uvs, size_t uvStride, int px, int pz, int level,
                                  const TerrainRenderer* renderer) const
{
    const int step = 1 << level;
    const float heightScale = m_Scale.y / kNormalizeHeightScale;
    const float invWidth = 1.0f / float(m_Width - 1), invHeight = 1.0f / float(m_Height - 1);
    // With a width of 65, patch px = 1 at level 1 starts at 32 / 64 = 0.5 and its last vertex
    // reaches 1, so texture coordinates run from 0 to 1 over the whole terrain, not per patch.
    const float uBase = float(px * 16 * step) * invWidth, vBase = float(pz * 16 * step) * invHeight;
    char* position = reinterpret_cast<char*>(positions);
    char* normal = reinterpret_cast<char*>(normals);
    char* uv = reinterpret_cast<char*>(uvs);
    for (int i = 0; i < kPatchSize; i++)
    {
        // X counts in coarse steps over the whole map, so i = 16 of one patch and i = 0 of the
        // next give the same position and close the seam.
        const int X = 16 * px + i;
        for (int j = 0; j < kPatchSize; j++)
        {
            const int Z = 16 * pz + j;
            *reinterpret_cast<Vector3f*>(position) =
                Vector3f(float(step) * m_Scale.x * float(X), float(GetSample(X * step, Z * step)) * heightScale,
                         float(step) * m_Scale.z * float(Z));
            float* texcoord = reinterpret_cast<float*>(uv);
            texcoord[0] = uBase + float(i * step) * invWidth;
            texcoord[1] = vBase + float(j * step) * invHeight;
            *reinterpret_cast<Vector3f*>(normal) =
                CalculateNormalSobelRespectingNeighbors(X * step, Z * step, renderer);
            // Strides are in bytes, so the three attributes may be interleaved in one vertex
            // buffer or lie in separate arrays. The normal above is taken from full-resolution
            // samples at every level, so a grid point keeps its normal when the level changes.
            position += positionStride;
            normal += normalStride;
            uv += uvStride;
        }
    }
}

void Heightmap::FillPatchVertices(Vector3f* positions, size_t positionStride, int px, int pz, int level) const
{
    const int step = 1 << level;
    const float heightScale = m_Scale.y / kNormalizeHeightScale;
    char* position = reinterpret_cast<char*>(positions);
    for (int i = 0; i < kPatchSize; i++)
    {
        const int X = 16 * px + i;
        for (int j = 0; j < kPatchSize; j++)
        {
            const int Z = 16 * pz + j;
            *reinterpret_cast<Vector3f*>(position) =
                Vector3f(float(step) * m_Scale.x * float(X), float(GetSample(X * step, Z * step)) * heightScale,
                         float(step) * m_Scale.z * float(Z));
            position += positionStride;
        }
    }
}

AABB Heightmap::CalculateBounds(int px, int pz, int level) const
{
    const int index = GetPatchIndex(px, pz, level);
    // The table must be current for this patch, since the samples are not read here. Its values
    // are fractions of the height range, which m_Scale.y below turns into local units.
    const float low = m_MinMaxPatchHeights[2 * index], high = m_MinMaxPatchHeights[2 * index + 1];
    const float span = float((1 << level) * 16);
    const float x0 = float(px) * span * m_Scale.x, x1 = float(px + 1) * span * m_Scale.x;
    const float z0 = float(pz) * span * m_Scale.z, z1 = float(pz + 1) * span * m_Scale.z;
    const Vector3f center((x0 + x1) * 0.5f, (low + high) * m_Scale.y * 0.5f, (z0 + z1) * 0.5f);
    // A flat patch would give a box of zero height, so a small minimum is kept. The owner's scale
    // then widens the box about its unchanged centre.
    Vector3f extent((x1 - x0) * 0.5f, std::max((high - low) * m_Scale.y * 0.5f, 0.0001f), (z1 - z0) * 0.5f);
    if (m_Owner != nullptr)
        extent = Scale(extent, m_Owner->GetBoundsScale());
    return AABB(center, extent);
}

bool Heightmap::BuildDesc(TerrainHeightFieldDesc& desc) const
{
    desc.nbRows = uint32_t(m_Width);
    desc.nbColumns = uint32_t(m_Height);
    desc.format = TerrainHeightFieldDesc::kFormatS16TM;
    desc.sampleStride = 4;
    desc.thickness = -m_Thickness;
    desc.convexEdgeThreshold = 4.0f;
    desc.flags = 0;
    // 64-bit sizes: the sample count of a large map times 4 passes 32 bits.
    const uint64_t count = uint64_t(m_Width > 0 ? m_Width : 0) * uint64_t(m_Height > 0 ? m_Height : 0);
    const uint64_t bytes = count * 4;
    uint32_t* samples = nullptr;
    // An empty map, a size beyond half the address range and a height array shorter than the grid
    // all leave the pointer null, and so end in the same error as a failed allocation. The last
    // test keeps the packing loop inside m_Heights.
    if (bytes != 0 && bytes <= std::numeric_limits<size_t>::max() / 2 && count <= m_Heights.size())
        samples = static_cast<uint32_t*>(ORRERY_MALLOC_ALIGNED(kMemTempAlloc, size_t(bytes), 16));
    if (samples == nullptr)
    {
        char message[160];
        std::snprintf(message, sizeof(message), kInsufficientMemoryMessage, static_cast<long long>(bytes));
        ErrorStringObject(message, OwnerInstanceID());
        desc.samples = nullptr;
        return false;
    }
    // Going through uint16_t stops a negative height from filling the upper bytes with its sign:
    // -1 packs to 0x0080FFFF.
    for (uint64_t i = 0; i < count; i++)
        samples[i] = uint32_t(uint16_t(m_Heights[size_t(i)])) | (0x80u << 16);
    desc.samples = samples;
    return true;
}

void Heightmap::FreeDescSamples(TerrainHeightFieldDesc& desc)
{
    if (desc.samples != nullptr)
        ORRERY_FREE(kMemTempAlloc, desc.samples);
    // Clearing the pointer makes a second call harmless.
    desc.samples = nullptr;
}

void Heightmap::ReleaseHeightField()
{
    if (m_HeightField == nullptr)
        return;
    if (IPhysics* physics = GetIPhysics())
        physics->ReleaseHeightField(m_HeightField);
    m_HeightField = nullptr;
}

void Heightmap::CreatePhysics()
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return;
    // The old field is released before the new one is built. If the description then fails,
    // m_HeightField stays null and the next GetPxHeightField call tries again.
    ReleaseHeightField();
    TerrainHeightFieldDesc desc;
    if (!BuildDesc(desc))
        return;
    // The kit takes the heights alone; the material bytes stay with the description.
    dynamic_array<int16_t> heights(kMemTempAlloc);
    heights.resize_buffer(size_t(desc.nbRows) * desc.nbColumns);
    const uint32_t* packed = static_cast<const uint32_t*>(desc.samples);
    // Takes back the low 16 bits as a signed height, undoing the packing of BuildDesc.
    for (size_t i = 0; i < heights.size(); i++)
        heights[i] = int16_t(uint16_t(packed[i] & 0xFFFFu));
    m_HeightField = physics->CreateNxHeightField(
        IPhysics::HeightFieldDesc{desc.nbRows, desc.nbColumns, heights.data(), m_Scale.y / kNormalizeHeightScale});
    FreeDescSamples(desc);
}

void* Heightmap::GetPxHeightField()
{
    if (m_HeightField == nullptr)
        CreatePhysics();
    return m_HeightField;
}

void Heightmap::AwakeFromLoad()
{
    CreatePhysics();
    // Copy: a collider's Create relinks itself at the front.
    dynamic_array<TerrainCollider*> colliders(m_TerrainColliders);
    for (TerrainCollider* collider : colliders)
        collider->Create(nullptr);
}

void Heightmap::LinkCollider(TerrainCollider& collider)
{
    auto found = std::find(m_TerrainColliders.begin(), m_TerrainColliders.end(), &collider);
    // In an empty list begin and end are equal, so the second test is what lets the first collider
    // be added.
    if (found == m_TerrainColliders.begin() && found != m_TerrainColliders.end())
        return;
    if (found != m_TerrainColliders.end())
        m_TerrainColliders.erase(found);
    // A collider already in the list was removed above, so linking it again moves it to the front
    // without a duplicate.
    m_TerrainColliders.insert(m_TerrainColliders.begin(), 1, &collider);
}

// Unlinking a collider that is not in the list does nothing, and the order of the others is kept.
void Heightmap::UnlinkCollider(TerrainCollider& collider)
{
    auto found = std::find(m_TerrainColliders.begin(), m_TerrainColliders.end(), &collider);
    if (found != m_TerrainColliders.end())
        m_TerrainColliders.erase(found);
}

INSTANTIATE_TEMPLATE_TRANSFER(Heightmap)
