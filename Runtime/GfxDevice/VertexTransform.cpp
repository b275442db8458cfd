/*
 * Turns strided source vertices into one tightly packed output run, transforming positions,
 * normals and tangents by a matrix and passing other floats through unchanged. Both entry points
 * take the same arguments. The REF one handles each combination in portable code by choosing an
 * instantiation of the inner loop. The ARM one tries a sprite kernel first, then the general NEON
 * kernels, and hands the REF one what neither can take. The destination needs room for vertexCount
 * times the packed vertex size.
 */
#include "Runtime/GfxDevice/VertexTransform.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TransformKernels.h"

#include <cstring>

namespace vertex_transform_detail
{
// Takes the cursor by reference, so successive calls pack fields without gaps. The byte copy means
// no field needs an aligned address.
inline void Put(uint8_t*& out, const void* data, size_t bytes)
{
    std::memcpy(out, data, bytes);
    out += bytes;
}

inline Vector3f Read3(const uint8_t* p)
{
    Vector3f v;
    std::memcpy(&v, p, 12);
    return v;
}

// Writes each vertex as position, normal, colour, copied floats, zero texture coordinate, tangent,
// leaving out what is absent. For example, position, normal, colour, two copied floats and a
// tangent take 12 + 12 + 4 + 8 + 16 = 52 bytes. A normal or tangent read from the source takes
// precedence over its default flag.
template <bool kNormals, bool kTangents, bool kExtras>
void TransformVerticesInnerLoop(uint8_t* out, const Matrix4x4f& matrix, const Matrix3x3f& normalMatrix, int count,
                                const uint8_t* source, int normalOffset, int tangentOffset, int stride,
                                const uint8_t* copy, int copyStride, int copyFloats, uint32_t flags, uint32_t color)
{
    Matrix4x4f position = matrix;
    const float mx = (flags & kGfxTransformVerticesMirrorX) ? -1.0f : 1.0f;
    const float my = (flags & kGfxTransformVerticesMirrorY) ? -1.0f : 1.0f;
    // Scaling whole rows, translation included, negates the final coordinate: an x that would come
    // out as 7 becomes -7. Only positions are mirrored; normals and tangents use the unmirrored
    // matrices.
    if (mx != 1.0f || my != 1.0f)
        for (int c = 0; c < 4; ++c)
        {
            position.Get(0, c) *= mx;
            position.Get(1, c) *= my;
        }
    const float s = (flags & kGfxTransformVerticesSprite) ? -1.0f : 1.0f;
    // The third column is where the matrix sends (0, 0, 1), so an identity gives that normal, or
    // (0, 0, -1) with the sprite flag. The default tangent is likewise the image of (1, 0, 0),
    // with the same sign in w.
    const Vector3f defaultNormal = Vector3f(normalMatrix.Get(0, 2), normalMatrix.Get(1, 2), normalMatrix.Get(2, 2)) * s;
    const float defaultTangent[4] = {matrix.Get(0, 0), matrix.Get(1, 0), matrix.Get(2, 0), s};
    const float zero[2] = {0, 0};
    for (int v = 0; v < count; ++v, source += stride)
    {
        const Vector3f p = position.MultiplyPoint3(Read3(source));
        Put(out, &p, 12);
        if constexpr (kNormals)
        {
            const Vector3f n = normalMatrix.MultiplyVector3(Read3(source + normalOffset));
            Put(out, &n, 12);
        }
        else if constexpr (kExtras)
        {
            if (flags & kGfxTransformVerticesDefaultNormal)
                Put(out, &defaultNormal, 12);
        }
        if constexpr (kExtras)
        {
            if (flags & kGfxTransformVerticesColor)
                Put(out, &color, 4);
        }
        // The copied floats advance by their own stride, so they may come from a different array
        // than the positions.
        if (copyFloats > 0)
        {
            Put(out, copy, size_t(copyFloats) * 4);
            copy += copyStride;
        }
        if constexpr (kExtras)
        {
            if (flags & kGfxTransformVerticesZeroTexCoord)
                Put(out, zero, 8);
        }
        if constexpr (kTangents)
        {
            float t[4];
            std::memcpy(t, source + tangentOffset, 16);
            // Tangents use the plain matrix even when normals use the inverse transpose; w is
            // carried over unchanged.
            const Vector3f r = matrix.MultiplyVector3(Vector3f(t[0], t[1], t[2]));
            Put(out, &r, 12);
            Put(out, &t[3], 4);
        }
        else if constexpr (kExtras)
        {
            if (flags & kGfxTransformVerticesDefaultTangent)
                Put(out, defaultTangent, 16);
        }
    }
}
} // namespace vertex_transform_detail

// A negative normal or tangent offset means the source has no such channel.
void TransformVerticesStridedREF(uint8_t* destination, const Matrix4x4f& matrix, int vertexCount, const uint8_t* source,
                                 int normalOffset, int tangentOffset, int stride, const uint8_t* copySource,
                                 int copyStride, int copySize, uint32_t flags, uint32_t color)
{
    using namespace vertex_transform_detail;
    Matrix3x3f normalMatrix(matrix);
    if (flags & kGfxTransformVerticesInverseTranspose)
        normalMatrix.InvertTranspose();
    const bool normals = normalOffset >= 0, tangents = tangentOffset >= 0;
    const bool extras = (flags & 0x0F) != 0;
    // Only whole floats are copied: a copySize of 11 gives 2, and the last 3 bytes are dropped.
    const int copyFloats = copySource != nullptr ? copySize / 4 : 0;
#define ORRERY_TRANSFORM_LOOP(n, t, e)                                                                                 \
    TransformVerticesInnerLoop<n, t, e>(destination, matrix, normalMatrix, vertexCount, source, normalOffset,          \
                                        tangentOffset, stride, copySource, copyStride, copyFloats, flags, color)
    // Template arguments must be constants, so the three run-time choices are spelled out as eight
    // calls; the per-vertex loop then carries no test for channels it lacks.
    if (normals && tangents)
        extras ? ORRERY_TRANSFORM_LOOP(true, true, true) : ORRERY_TRANSFORM_LOOP(true, true, false);
    else if (normals)
        extras ? ORRERY_TRANSFORM_LOOP(true, false, true) : ORRERY_TRANSFORM_LOOP(true, false, false);
    else if (tangents)
        extras ? ORRERY_TRANSFORM_LOOP(false, true, true) : ORRERY_TRANSFORM_LOOP(false, true, false);
    else
        extras ? ORRERY_TRANSFORM_LOOP(false, false, true) : ORRERY_TRANSFORM_LOOP(false, false, false);
#undef ORRERY_TRANSFORM_LOOP
}

void TransformVerticesStridedARM(uint8_t* destination, const Matrix4x4f& matrix, int vertexCount, const uint8_t* source,
                                 int normalOffset, int tangentOffset, int stride, const uint8_t* copySource,
                                 int copyStride, int copySize, uint32_t flags, uint32_t color)
{
    const bool normals = normalOffset >= 0, tangents = tangentOffset >= 0;
    const bool sharedStride = copySource == nullptr || copyStride == stride;
    // This must precede the general test below, which sends any nonzero flags to the REF version.
    // A default tangent without a default normal is refused because none of the three branches
    // writes that pair; the last would lose the tangent.
    if ((flags & kGfxTransformVerticesSprite) && !normals && !tangents && stride == 20 && copySize >= 8 &&
        copySize <= 11 && (flags & kGfxTransformVerticesColor) && sharedStride &&
        !((flags & kGfxTransformVerticesDefaultTangent) && !(flags & kGfxTransformVerticesDefaultNormal)))
    {
        // The kernels receive no flags, so mirroring has to be built into a copy of the matrix.
        Matrix4x4f m = matrix;
        const float mx = (flags & kGfxTransformVerticesMirrorX) ? -1.0f : 1.0f;
        const float my = (flags & kGfxTransformVerticesMirrorY) ? -1.0f : 1.0f;
        for (int c = 0; c < 4; ++c)
        {
            m.Get(0, c) *= mx;
            m.Get(1, c) *= my;
        }
        const uint8_t* end = source + 20 * vertexCount;
        if ((flags & kGfxTransformVerticesDefaultTangent) && (flags & kGfxTransformVerticesDefaultNormal))
            s_TransformSpriteVertices_XYZNT_NEON(source, end, &m, destination, color);
        else if (flags & kGfxTransformVerticesDefaultNormal)
            s_TransformSpriteVertices_XYZN_NEON(source, end, &m, destination, color);
        else
            s_TransformSpriteVertices_XYZ_NEON(source, end, &m, destination, color);
        return;
    }
    // The kernels read the normal right after the position.
    const bool kernelNormal = !normals || normalOffset == 12;
    // The general kernels get a single stride and neither flags nor colour, so anything depending
    // on those goes to the REF version, as do tangents without normals. The size limit keeps the
    // table index at 5 or less, since 23 / 4 = 5. A count of zero or less ends there too, where
    // the loop writes nothing.
    if (!sharedStride || copySize >= 24 || flags != 0 || !kernelNormal || vertexCount <= 0 || (tangents && !normals))
    {
        TransformVerticesStridedREF(destination, matrix, vertexCount, source, normalOffset, tangentOffset, stride,
                                    copySource, copyStride, copySize, flags, color);
        return;
    }
    const int k = copySource != nullptr ? copySize / 4 : 0;
    const uint8_t* end = source + size_t(stride) * size_t(vertexCount);
    // The tangent has its own pointer and may lie anywhere in the vertex, whereas the normal's
    // place is implied. The index k is the number of copied floats.
    if (tangents)
        TransformNEON::TransformXYZNT[k](source, end, copySource, &matrix, destination, stride, source + tangentOffset);
    else if (normals)
        TransformNEON::TransformXYZN[k](source, end, copySource, &matrix, destination, stride);
    else
        TransformNEON::TransformXYZ[k](source, end, copySource, &matrix, destination, stride);
}
