#pragma once
// CPU batching's vertex transform: each source vertex into world space, densely
// packed, with copied per-vertex data behind it and defaults for the channels
// the destination asks but the source lacks.
//
//   TransformVerticesStridedARM(dst, matrix, count, src, 12, -1, 24, src + 24, 24, 8, kGfxTransformVerticesNone, 0);
//
// Destination order: position, normal, colour (flag 2), copied floats, (0, 0)
// texture coordinate (flag 4), tangent. The common layouts go to the vector
// kernels; the rest to the portable loop. No state: any thread.
#include <cstdint>

class Matrix4x4f;

enum GfxTransformVerticesFlags : uint32_t
{
    kGfxTransformVerticesNone = 0,
    kGfxTransformVerticesDefaultNormal = 0x01,
    kGfxTransformVerticesColor = 0x02,
    kGfxTransformVerticesZeroTexCoord = 0x04,
    kGfxTransformVerticesDefaultTangent = 0x08,
    kGfxTransformVerticesInverseTranspose = 0x10,
    kGfxTransformVerticesSprite = 0x20,
    kGfxTransformVerticesMirrorX = 0x40,
    kGfxTransformVerticesMirrorY = 0x80
};

void TransformVerticesStridedREF(uint8_t* destination, const Matrix4x4f& matrix, int vertexCount, const uint8_t* source,
                                 int normalOffset, int tangentOffset, int stride, const uint8_t* copySource,
                                 int copyStride, int copySize, uint32_t flags, uint32_t color);
void TransformVerticesStridedARM(uint8_t* destination, const Matrix4x4f& matrix, int vertexCount, const uint8_t* source,
                                 int normalOffset, int tangentOffset, int stride, const uint8_t* copySource,
                                 int copyStride, int copySize, uint32_t flags, uint32_t color);
