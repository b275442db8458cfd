/*
 * Skins packed vertices with SSE2 intrinsics: a vertex's bone matrices are blended by weight into
 * one matrix, which then transforms its position, normal and tangent. A single template,
 * SkinVertices, takes the bone count and channels as parameters, and the exported functions are
 * its instantiations. Blend decodes the influence record, Rotate applies the first three columns,
 * and positions alone add the fourth. No state survives a call.
 */
#include "Runtime/Graphics/Mesh/Skinning/SkinningKernels.h"

#include "Runtime/GfxDevice/SharedMeshData.h"

#include <cstdint>
#include <emmintrin.h>

namespace
{
// The weighted sum of a vertex's bone matrices, held by column; c3 is the translation.
struct BlendedMatrix
{
    __m128 c0, c1, c2, c3;
};

inline BlendedMatrix LoadMatrix(const Matrix4x4f& m)
{
    const float* p = m.GetPtr();
    return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_loadu_ps(p + 8), _mm_loadu_ps(p + 12)};
}

// Weights are used as given, not normalised: if they sum to 0.5, the skinned position lands
// halfway to the origin.
inline void Accumulate(BlendedMatrix& out, const Matrix4x4f& m, float weight)
{
    const float* p = m.GetPtr();
    const __m128 w = _mm_set1_ps(weight);
    out.c0 = _mm_add_ps(out.c0, _mm_mul_ps(_mm_loadu_ps(p), w));
    out.c1 = _mm_add_ps(out.c1, _mm_mul_ps(_mm_loadu_ps(p + 4), w));
    out.c2 = _mm_add_ps(out.c2, _mm_mul_ps(_mm_loadu_ps(p + 8), w));
    out.c3 = _mm_add_ps(out.c3, _mm_mul_ps(_mm_loadu_ps(p + 12), w));
}

// Starts the sum with the first bone, so Accumulate needs no zeroed matrix.
inline BlendedMatrix Scaled(const Matrix4x4f& m, float weight)
{
    const float* p = m.GetPtr();
    const __m128 w = _mm_set1_ps(weight);
    return {_mm_mul_ps(_mm_loadu_ps(p), w), _mm_mul_ps(_mm_loadu_ps(p + 4), w), _mm_mul_ps(_mm_loadu_ps(p + 8), w),
            _mm_mul_ps(_mm_loadu_ps(p + 12), w)};
}

// Exactly 12 bytes: the lanes beyond the vertex are never read.
inline __m128 Load3(const float* p)
{
    // Loads 8 bytes, then 4, and leaves the fourth lane zero.
    const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return _mm_movelh_ps(xy, _mm_load_ss(p + 2));
}

// Writes 12 bytes: x and y together, then z after moving it to the lowest lane.
inline void Store3Exact(float* p, __m128 v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
    _mm_store_ss(p + 2, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)));
}

// Sums the columns scaled by x, y and z. The fourth lane of v is ignored, so a tangent can be
// passed with its w, and leaving out c3 makes this fit for directions. Lengths are not restored.
inline __m128 Rotate(const BlendedMatrix& m, __m128 v)
{
    const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c0, x), _mm_mul_ps(m.c1, y)), _mm_mul_ps(m.c2, z));
}

template <int kBones> inline BlendedMatrix Blend(const Matrix4x4f* bones, const uint8_t* influence)
{
    if constexpr (kBones == 1)
    {
        // A single bone has no weight, just an index, so its matrix is used unscaled. The copy
        // makes no demand on alignment.
        int32_t index;
        __builtin_memcpy(&index, influence, 4);
        return LoadMatrix(bones[index]);
    }
    else if constexpr (kBones == 2)
    {
        const BoneWeights2& w = *reinterpret_cast<const BoneWeights2*>(influence);
        BlendedMatrix m = Scaled(bones[w.boneIndex[0]], w.weight[0]);
        Accumulate(m, bones[w.boneIndex[1]], w.weight[1]);
        return m;
    }
    else
    {
        const BoneWeights4& w = *reinterpret_cast<const BoneWeights4*>(influence);
        // A bone of zero weight is still read, so its index must be valid too.
        BlendedMatrix m = Scaled(bones[w.boneIndex[0]], w.weight[0]);
        Accumulate(m, bones[w.boneIndex[1]], w.weight[1]);
        Accumulate(m, bones[w.boneIndex[2]], w.weight[2]);
        Accumulate(m, bones[w.boneIndex[3]], w.weight[3]);
        return m;
    }
}

// Interior vertices are stored with 16-byte writes that spill into the next
// field, which the following write overwrites; the last vertex takes exact
// widths so nothing lands after the output.
template <int kBones, bool kNormals, bool kTangents>
void SkinVertices(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const void* influences,
                  void* output)
{
    // 3, 6 or 10 floats, that is 12, 24 or 40 bytes; both source and output advance by this.
    constexpr int kFloats = 3 + (kNormals ? 3 : 0) + (kTangents ? 4 : 0);
    constexpr int kInfluenceBytes = kBones == 1   ? 4
                                    : kBones == 2 ? int(sizeof(BoneWeights2))
                                                  : int(sizeof(BoneWeights4));
    const float* src = static_cast<const float*>(sourceBegin);
    const float* end = static_cast<const float*>(sourceEnd);
    const uint8_t* influence = static_cast<const uint8_t*>(influences);
    float* dst = static_cast<float*>(output);
    // The first vertex is skinned before the range is tested, so callers must not pass an empty
    // range.
    do
    {
        const BlendedMatrix m = Blend<kBones>(bones, influence);
        // With two vertices of 6 floats, the first gives 6 >= 12, false, and the second 12 >= 12,
        // true.
        const bool last = src + kFloats >= end;
        const __m128 p = _mm_add_ps(Rotate(m, Load3(src)), m.c3);
        __m128 n = _mm_setzero_ps(), t = _mm_setzero_ps();
        if constexpr (kNormals)
            n = Rotate(m, Load3(src + 3));
        if constexpr (kTangents)
        {
            // Floats 6 to 9 are the tangent itself, so a 16-byte load stays inside even the last
            // vertex.
            const __m128 source = _mm_loadu_ps(src + 6);
            const __m128 rotated = Rotate(m, source);
            // w passes through: (x', y', z', w) from lanes of rotated and source.
            const __m128 zw = _mm_shuffle_ps(rotated, source, _MM_SHUFFLE(3, 3, 2, 2));
            // zw holds (z', z', w, w); lanes 0 and 1 of rotated and lanes 0 and 2 of zw give the
            // result.
            t = _mm_shuffle_ps(rotated, zw, _MM_SHUFFLE(2, 0, 1, 0));
        }
        if (!last)
        {
            // The order matters: this covers floats 0 to 3, the normal 3 to 6 and the tangent 6 to
            // 9. With positions alone the spill lands on the next vertex's x, which is why output
            // must not overlap the source.
            _mm_storeu_ps(dst, p);
            if constexpr (kNormals)
                _mm_storeu_ps(dst + 3, n);
            if constexpr (kTangents)
                _mm_storeu_ps(dst + 6, t);
        }
        else
        {
            Store3Exact(dst, p);
            if constexpr (kNormals)
                Store3Exact(dst + 3, n);
            // The tangent's four floats end the vertex exactly, so the full-width write is right
            // here too.
            if constexpr (kTangents)
                _mm_storeu_ps(dst + 6, t);
        }
        src += kFloats;
        dst += kFloats;
        influence += kInfluenceBytes;
    } while (src < end);
}
} // namespace

// The wrappers from here on share one signature, which lets SkinMeshOptimizedMobile pick them from
// a table.
void s_SkinVertices_NoNormals_NEON(const Matrix4x4f* b, const void* s, const void* e, const void* i, void* o)
{
    SkinVertices<1, false, false>(b, s, e, i, o);
}
void s_SkinVertices_NEON(const Matrix4x4f* b, const void* s, const void* e, const void* i, void* o)
{
    SkinVertices<1, true, false>(b, s, e, i, o);
}
void s_SkinVertices_Tangents_NEON(const Matrix4x4f* b, const void* s, const void* e, const void* i, void* o)
{
    SkinVertices<1, true, true>(b, s, e, i, o);
}
void s_SkinVertices2Bones_NoNormals_NEON(const Matrix4x4f* b, const void* s, const void* e, const void* i, void* o)
{
    SkinVertices<2, false, false>(b, s, e, i, o);
}
void s_SkinVertices2Bones_NEON(const Matrix4x4f* b, const void* s, const void* e, const void* i, void* o)
{
    SkinVertices<2, true, false>(b, s, e, i, o);
}
void s_SkinVertices2Bones_Tangents_NEON(const Matrix4x4f* b, const void* s, const void* e, const void* i, void* o)
{
    SkinVertices<2, true, true>(b, s, e, i, o);
}
void s_SkinVertices4Bones_NoNormals_NEON(const Matrix4x4f* b, const void* s, const void* e, const void* i, void* o)
{
    SkinVertices<4, false, false>(b, s, e, i, o);
}
void s_SkinVertices4Bones_NEON(const Matrix4x4f* b, const void* s, const void* e, const void* i, void* o)
{
    SkinVertices<4, true, false>(b, s, e, i, o);
}
void s_SkinVertices4Bones_Tangents_NEON(const Matrix4x4f* b, const void* s, const void* e, const void* i, void* o)
{
    SkinVertices<4, true, true>(b, s, e, i, o);
}
