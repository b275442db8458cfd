#pragma once
// Blend shapes applied on the CPU, and the queries of a mesh's blend shape data.
//
//   ApplyBlendShapes(info, scratch);     // scratch = stream 0 of the mesh plus the active shapes
//   int smile = GetChannelIndex(mesh->GetBlendShapeData(), CRC32("Smile"));
//
// Stored records are not trusted: channels, frames and vertices that reach
// outside their arrays or past the vertex count are skipped.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

struct BlendShape;
struct BlendShapeData;
struct BlendShapeVertex;
struct SkinMeshInfo;

// Below this a weight applies nothing.
constexpr float kBlendShapeEpsilon = 0.0001f;

// Four lanes of 3-vectors, as the batched samplers keep them.
namespace math
{
struct floatNx3
{
    float x[4];
    float y[4];
    float z[4];
};
} // namespace math

void ApplyBlendShapes(const SkinMeshInfo& info, uint8_t* destination);
void ApplyBlendShape(const BlendShape& frame, const BlendShapeVertex* vertices, float weight, const SkinMeshInfo& info,
                     uint8_t* destination);
// The active shapes at four vertex indices, added to positions (and normals
// when the record skins them); tangents are not touched.
void ApplyBlendShapesToVertices(const SkinMeshInfo& info, const uint32_t indices[4], math::floatNx3& positions,
                                math::floatNx3& normals);

// One more than the highest channel below min(weights, channels) whose weight
// exceeds the epsilon; 0 when none does.
int CalculateActiveBlendShapeCount(const float* weights, int weightCount, int channelCount);

const core::string& GetChannelName(const BlendShapeData& data, int index);
int GetChannelIndex(const BlendShapeData& data, uint32_t nameHash);
void ClearBlendShapes(BlendShapeData& data);
