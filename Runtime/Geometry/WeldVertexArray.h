#pragma once
// Merges vertices that share a position (and, with bone weights, the same
// skinning), compacts the arrays in place and rewrites the index list:
//
//   dynamic_array<uint32_t> remap(kMemTempAlloc);
//   if (WeldVertexArray(positions, indices, remap))   // false: every vertex was unique
//       ...                                            // positions shrunk, indices rewritten
//   // remap[old] is the new number of each input vertex in both cases
//
// The first occurrence of a position survives and survivors keep their order.
// Any thread, on arrays nobody else touches meanwhile.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

struct BoneWeights4
{
    float weight[4];
    int32_t boneIndex[4];
};

bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<BoneWeights4>& boneWeights,
                     dynamic_array<uint32_t>& indices, dynamic_array<uint32_t>& remap);
bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices,
                     dynamic_array<uint32_t>& remap);
