#pragma once
// Vector routines for the two hot loops of CPU geometry work: 4x4 matrix
// products (general and per-bone skinning) and the transform of interleaved
// vertex streams by one matrix. Four-wide SSE here; the names are those the
// rest of the engine calls them by on every processor.
//
//   MultiplyMatrices4x4_NEON(&a, &b, &out);                       // out may be a or b
//   TransformNEON::TransformXYZN[k](src, src + n * stride, copy, &m, dst, stride);
//   s_TransformSpriteVertices_XYZ_NEON(src, src + n * 20, &m, dst, color);
//
// Matrices are column-major (Matrix4x4f). Output vertices are tightly packed:
// position, normal (XYZN, XYZNT), k copied words, tangent (XYZNT). Nothing is
// written past the last output vertex or matrix. No state: any thread.
#include <cstdint>

class Matrix4x4f;

void CopyMatrix4x4_NEON(const Matrix4x4f* source, Matrix4x4f* destination);
void TransposeMatrix4x4_NEON(const Matrix4x4f* source, Matrix4x4f* destination);
void MultiplyMatrices4x4_NEON(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out);
void MultiplyMatrixArray4x4_NEON(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count);
// out[i] = base x a[i] x b[i]; out may be a (skinning calls it in place).
void MultiplyMatrixArrayWithBase4x4_NEON(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                         Matrix4x4f* out, int count);

// Position (and normal at offset 12), k copied words, tangent for XYZNT.
typedef void (*TransformVerticesStridedFunc)(const void* source, const void* sourceEnd, const void* copySource,
                                             const Matrix4x4f* matrix, void* destination, int stride);
typedef void (*TransformVerticesStridedTangentFunc)(const void* source, const void* sourceEnd, const void* copySource,
                                                    const Matrix4x4f* matrix, void* destination, int stride,
                                                    const void* tangentSource);
namespace TransformNEON
{
extern const TransformVerticesStridedFunc TransformXYZ[6];
extern const TransformVerticesStridedFunc TransformXYZN[6];
extern const TransformVerticesStridedTangentFunc TransformXYZNT[6];
} // namespace TransformNEON

// Sprite vertices: position and one texture coordinate, 20 bytes each.
void s_TransformSpriteVertices_XYZ_NEON(const void* source, const void* sourceEnd, const Matrix4x4f* matrix,
                                        void* destination, uint32_t color);
void s_TransformSpriteVertices_XYZN_NEON(const void* source, const void* sourceEnd, const Matrix4x4f* matrix,
                                         void* destination, uint32_t color);
void s_TransformSpriteVertices_XYZNT_NEON(const void* source, const void* sourceEnd, const Matrix4x4f* matrix,
                                          void* destination, uint32_t color);
