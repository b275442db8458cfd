#pragma once
// The vector skinning kernels: a packed stream of vertices (position; position
// and normal; or position, normal and tangent, 12, 24 or 40 bytes) skinned by
// one, two or four bones per vertex into a packed output of the same layout.
//
//   s_SkinVertices4Bones_Tangents_NEON(poses, source, source + count * 40, weights4, out);
//
// The range must hold at least one whole vertex. Nothing is written after the
// last output vertex and nothing is read past the last source vertex, influence
// record or used bone matrix. Bone indices are trusted (the mesh verifies them
// against the bone count before any kernel runs). Pure functions: ranges may be
// skinned on several threads at once; the output must not overlap the inputs.
#include "Runtime/Math/Matrix4x4.h"

typedef void SkinVerticesKernel(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd,
                                const void* influences, void* output);

// One bone: influences are 32-bit bone indices.
SkinVerticesKernel s_SkinVertices_NoNormals_NEON;
SkinVerticesKernel s_SkinVertices_NEON;
SkinVerticesKernel s_SkinVertices_Tangents_NEON;
// Two bones: BoneWeights2 records.
SkinVerticesKernel s_SkinVertices2Bones_NoNormals_NEON;
SkinVerticesKernel s_SkinVertices2Bones_NEON;
SkinVerticesKernel s_SkinVertices2Bones_Tangents_NEON;
// Four bones: BoneWeights4 records.
SkinVerticesKernel s_SkinVertices4Bones_NoNormals_NEON;
SkinVerticesKernel s_SkinVertices4Bones_NEON;
SkinVerticesKernel s_SkinVertices4Bones_Tangents_NEON;
