#pragma once
// The order shadow casters are drawn in: one record per shadow-casting part,
// keyed so that one unsigned comparison puts one-sided casters first, then
// groups by material, mesh and sub-mesh, then front to back.
//
//   size_t count = 0;
//   for (uint32_t i = 0; i < casters.size(); i++)
//       GenerateShadowCasterPartsSortData(casters[i], i, queue, parts, cullingWorldToClip, count, records);
//   SortShadowCasterParts(records, count);
//
// Pure functions; any thread.
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowMapPreparation.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstddef>
#include <cstdint>

struct ShadowCasterSortData
{
    uint64_t key;
    uint32_t casterIndex;
    uint32_t partIndex;
};
static_assert(sizeof(ShadowCasterSortData) == 16, "two records a cache line quarter");

enum : uint64_t
{
    kShadowCasterKeyTwoSided = uint64_t(1) << 63
};

// The key of one part: depth (bits 0-15), sub-mesh (16-23), mesh (24-39), material (40-62),
// two-sided (63).
uint64_t CalculateShadowCasterSortKey(const RenderNode& node, const ShadowCasterPartData& part,
                                      const Matrix4x4f& sortMatrix);
// Appends one record per part of the caster at out[count], advancing count.
void GenerateShadowCasterPartsSortData(const ShadowCasterData& caster, uint32_t casterIndex,
                                       const RenderNodeQueue& queue, const dynamic_array<ShadowCasterPartData>& parts,
                                       const Matrix4x4f& sortMatrix, size_t& inOutCount, ShadowCasterSortData* out);
// Ascending by key: an introspective quick sort (median-of-three pivot, heap sort once its depth
// budget is spent, insertion sort below 32 records).
void SortShadowCasterParts(ShadowCasterSortData* records, size_t count);
