/*
 * Multiplies 4x4 matrices and transforms packed vertex streams with SSE. The vertex loops load the
 * matrix once into Columns, then for each vertex combine those columns with the position, normal
 * or tangent and write 12 bytes through Store3. Template flags choose the parts of a vertex at
 * compile time, and the tables and sprite functions at the end expose the instances. Matrix
 * products all go through Product, which reads both inputs before it writes. Loads and stores are
 * unaligned, so the SSE code needs no 16-byte alignment.
 */
#include "Runtime/Math/TransformKernels.h"

#include "Runtime/Math/Matrix4x4.h"

#include <cstring>
#include <xmmintrin.h>

namespace transform_kernels_detail
{
struct Columns
{
    __m128 c0, c1, c2, c3;
    explicit Columns(const Matrix4x4f* m)
    {
        const float* p = m->GetPtr();
        c0 = _mm_loadu_ps(p);
        c1 = _mm_loadu_ps(p + 4);
        c2 = _mm_loadu_ps(p + 8);
        c3 = _mm_loadu_ps(p + 12);
    }
    // Computes c0 x + c1 y + c2 z + c3, taking w as 1. Only v[0] to v[2] are read, and the fourth
    // lane is dropped later by Store3, so there is no perspective divide.
    __m128 Point(const float* v) const
    {
        __m128 r = _mm_add_ps(c3, _mm_mul_ps(c0, _mm_set1_ps(v[0])));
        r = _mm_add_ps(r, _mm_mul_ps(c1, _mm_set1_ps(v[1])));
        return _mm_add_ps(r, _mm_mul_ps(c2, _mm_set1_ps(v[2])));
    }
    // Leaves out c3, so translation does not move normals and tangents. The result is not
    // normalized: scale in the matrix stays in it.
    __m128 Vector(const float* v) const
    {
        __m128 r = _mm_mul_ps(c0, _mm_set1_ps(v[0]));
        r = _mm_add_ps(r, _mm_mul_ps(c1, _mm_set1_ps(v[1])));
        return _mm_add_ps(r, _mm_mul_ps(c2, _mm_set1_ps(v[2])));
    }
};

inline void Store3(uint8_t* out, __m128 v)
{
    // Lanes 0 and 1 go out as 8 bytes, then lane 2 is moved down and stored alone. A full 16-byte
    // store would run past the end of the last packed vertex.
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
    _mm_store_ss(reinterpret_cast<float*>(out + 8), _mm_movehl_ps(v, v));
}

inline void Product(const float* a, const float* b, float* out)
{
    const __m128 a0 = _mm_loadu_ps(a), a1 = _mm_loadu_ps(a + 4), a2 = _mm_loadu_ps(a + 8), a3 = _mm_loadu_ps(a + 12);
    __m128 r[4];
    for (int j = 0; j < 4; ++j)
    {
        // Column j of the product is a times column j of b, so out = a x b, with b applied first.
        const float* bj = b + 4 * j;
        __m128 c = _mm_mul_ps(a0, _mm_set1_ps(bj[0]));
        c = _mm_add_ps(c, _mm_mul_ps(a1, _mm_set1_ps(bj[1])));
        c = _mm_add_ps(c, _mm_mul_ps(a2, _mm_set1_ps(bj[2])));
        r[j] = _mm_add_ps(c, _mm_mul_ps(a3, _mm_set1_ps(bj[3])));
    }
    // Both inputs are read whole before the output is written: out may be a or b.
    for (int j = 0; j < 4; ++j)
        _mm_storeu_ps(out + 4 * j, r[j]);
}

// Walks the source, copy and tangent streams with one shared stride and writes packed vertices of
// 12 + 12 (normal) + 4 x kCopied + 16 (tangent) bytes; XYZNT with 2 copied words writes 48. A copy
// or tangent stream that is switched off is neither read nor advanced, so its pointer may be null.
template <int kCopied, bool kNormal, bool kTangent>
void TransformStrided(const void* source, const void* sourceEnd, const void* copySource, const Matrix4x4f* matrix,
                      void* destination, int stride, const void* tangentSource)
{
    const Columns m(matrix);
    const uint8_t* p = static_cast<const uint8_t*>(source);
    const uint8_t* end = static_cast<const uint8_t*>(sourceEnd);
    const uint8_t* copy = static_cast<const uint8_t*>(copySource);
    const uint8_t* tangent = static_cast<const uint8_t*>(tangentSource);
    uint8_t* out = static_cast<uint8_t*>(destination);
    // Stops only on equality: sourceEnd must lie a whole number of strides after source.
    while (p != end)
    {
        float v[4];
        std::memcpy(v, p, 12);
        Store3(out, m.Point(v));
        out += 12;
        if constexpr (kNormal)
        {
            std::memcpy(v, p + 12, 12);
            Store3(out, m.Vector(v));
            out += 12;
        }
        if constexpr (kCopied > 0)
        {
            std::memcpy(out, copy, 4 * kCopied);
            out += 4 * kCopied;
            copy += stride;
        }
        if constexpr (kTangent)
        {
            std::memcpy(v, tangent, 16);
            Store3(out, m.Vector(v));
            std::memcpy(out + 12, v + 3, 4);
            out += 16;
            tangent += stride;
        }
        p += stride;
    }
}

template <int kCopied> void XYZ(const void* s, const void* e, const void* c, const Matrix4x4f* m, void* d, int stride)
{
    TransformStrided<kCopied, false, false>(s, e, c, m, d, stride, nullptr);
}

template <int kCopied> void XYZN(const void* s, const void* e, const void* c, const Matrix4x4f* m, void* d, int stride)
{
    TransformStrided<kCopied, true, false>(s, e, c, m, d, stride, nullptr);
}

template <int kCopied>
void XYZNT(const void* s, const void* e, const void* c, const Matrix4x4f* m, void* d, int stride, const void* t)
{
    TransformStrided<kCopied, true, true>(s, e, c, m, d, stride, t);
}

template <bool kNormal, bool kTangent>
void TransformSprites(const void* source, const void* sourceEnd, const Matrix4x4f* matrix, void* destination,
                      uint32_t color)
{
    const Columns m(matrix);
    const float* c2 = matrix->GetPtr() + 8;
    // The normal is the matrix applied to (0, 0, -1) and the tangent below is it applied to (1, 0,
    // 0); both are the same for every sprite vertex and so computed once.
    const float normal[3] = {-c2[0], -c2[1], -c2[2]};
    const float* c0 = matrix->GetPtr();
    const float tangent[4] = {c0[0], c0[1], c0[2], -1.0f};
    const uint8_t* p = static_cast<const uint8_t*>(source);
    const uint8_t* end = static_cast<const uint8_t*>(sourceEnd);
    uint8_t* out = static_cast<uint8_t*>(destination);
    // Each 20-byte input gives 24 bytes out, 36 with the normal and 52 with the tangent too.
    for (; p < end; p += 20)
    {
        float v[3];
        std::memcpy(v, p, 12);
        Store3(out, m.Point(v));
        out += 12;
        if constexpr (kNormal)
        {
            std::memcpy(out, normal, 12);
            out += 12;
        }
        std::memcpy(out, &color, 4);
        std::memcpy(out + 4, p + 12, 8);
        out += 12;
        if constexpr (kTangent)
        {
            std::memcpy(out, tangent, 16);
            out += 16;
        }
    }
}
} // namespace transform_kernels_detail

using namespace transform_kernels_detail;

void CopyMatrix4x4_NEON(const Matrix4x4f* source, Matrix4x4f* destination)
{
    std::memmove(destination->GetPtr(), source->GetPtr(), 64);
}

void TransposeMatrix4x4_NEON(const Matrix4x4f* source, Matrix4x4f* destination)
{
    // All four columns are in registers before the first store, so a matrix can be transposed in
    // place.
    __m128 c0 = _mm_loadu_ps(source->GetPtr()), c1 = _mm_loadu_ps(source->GetPtr() + 4),
           c2 = _mm_loadu_ps(source->GetPtr() + 8), c3 = _mm_loadu_ps(source->GetPtr() + 12);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    float* out = destination->GetPtr();
    _mm_storeu_ps(out, c0);
    _mm_storeu_ps(out + 4, c1);
    _mm_storeu_ps(out + 8, c2);
    _mm_storeu_ps(out + 12, c3);
}

void MultiplyMatrices4x4_NEON(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
    Product(a->GetPtr(), b->GetPtr(), out->GetPtr());
}

void MultiplyMatrixArray4x4_NEON(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
    for (int i = 0; i < count; ++i)
        Product(a[i].GetPtr(), b[i].GetPtr(), out[i].GetPtr());
}

void MultiplyMatrixArrayWithBase4x4_NEON(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                         Matrix4x4f* out, int count)
{
    // base is read again on each pass, so writing an out matrix over it would change the later
    // products.
    for (int i = 0; i < count; ++i)
    {
        float t[16];
        Product(base->GetPtr(), a[i].GetPtr(), t); // a[i] is read before out[i] is written
        Product(t, b[i].GetPtr(), out[i].GetPtr());
    }
}

namespace TransformNEON
{
// The index is the number of 4-byte words copied per vertex, 0 to 5, so the entries must stay in
// this order.
const TransformVerticesStridedFunc TransformXYZ[6] = {XYZ<0>, XYZ<1>, XYZ<2>, XYZ<3>, XYZ<4>, XYZ<5>};
const TransformVerticesStridedFunc TransformXYZN[6] = {XYZN<0>, XYZN<1>, XYZN<2>, XYZN<3>, XYZN<4>, XYZN<5>};
const TransformVerticesStridedTangentFunc TransformXYZNT[6] = {XYZNT<0>, XYZNT<1>, XYZNT<2>,
                                                               XYZNT<3>, XYZNT<4>, XYZNT<5>};
} // namespace TransformNEON

void s_TransformSpriteVertices_XYZ_NEON(const void* source, const void* sourceEnd, const Matrix4x4f* matrix,
                                        void* destination, uint32_t color)
{
    TransformSprites<false, false>(source, sourceEnd, matrix, destination, color);
}

void s_TransformSpriteVertices_XYZN_NEON(const void* source, const void* sourceEnd, const Matrix4x4f* matrix,
                                         void* destination, uint32_t color)
{
    TransformSprites<true, false>(source, sourceEnd, matrix, destination, color);
}

void s_TransformSpriteVertices_XYZNT_NEON(const void* source, const void* sourceEnd, const Matrix4x4f* matrix,
                                          void* destination, uint32_t color)
{
    TransformSprites<true, true>(source, sourceEnd, matrix, destination, color);
}
