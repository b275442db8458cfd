#pragma once
// Four-lane float vectors of the animation core, with the approximations its
// evaluation uses (reciprocal square root and reciprocal refined by two Newton
// steps, polynomial sine, cosine and arc-tangent within about 1e-6).
//
//   math::float4 q = math::normalize(math::float4(0.0f, 1.0f, 0.0f, 1.0f));
//   math::float3 p = math::float3(1.0f, 2.0f, 3.0f) * 2.0f;   // fourth lane stays 0
//   float d = math::dot(p, p);
//
// float3 and float4 are both four lanes in memory (16 bytes, 16-byte aligned);
// a float3 keeps 0 in its fourth lane where its operations can. SSE2 on this
// machine; without it the same operations run lane by lane with equal results.
// Pure values: any thread.
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#define MARIONET_SSE2 1
#endif

namespace math
{
#if MARIONET_SSE2
typedef __m128 lanes;
#else
struct alignas(16) lanes
{
    float f[4];
};
#endif

namespace simd_detail
{
#if MARIONET_SSE2
inline lanes Set(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }
inline lanes Splat(float s) { return _mm_set1_ps(s); }
inline float Lane(lanes v, int i)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[i];
}
inline lanes Add(lanes a, lanes b) { return _mm_add_ps(a, b); }
inline lanes Sub(lanes a, lanes b) { return _mm_sub_ps(a, b); }
inline lanes Mul(lanes a, lanes b) { return _mm_mul_ps(a, b); }
inline lanes Div(lanes a, lanes b) { return _mm_div_ps(a, b); }
inline lanes Min(lanes a, lanes b) { return _mm_min_ps(a, b); }
inline lanes Max(lanes a, lanes b) { return _mm_max_ps(a, b); }
inline lanes Neg(lanes a) { return _mm_sub_ps(_mm_setzero_ps(), a); }
inline lanes RsqrtEstimate(lanes a) { return _mm_rsqrt_ps(a); }
inline lanes RcpEstimate(lanes a) { return _mm_rcp_ps(a); }
inline lanes Sqrt(lanes a) { return _mm_sqrt_ps(a); }
#else
template <class Op> inline lanes Map2(lanes a, lanes b, Op op)
{
    lanes r;
    for (int i = 0; i < 4; ++i)
        r.f[i] = op(a.f[i], b.f[i]);
    return r;
}
inline lanes Set(float x, float y, float z, float w) { return lanes{{x, y, z, w}}; }
inline lanes Splat(float s) { return lanes{{s, s, s, s}}; }
inline float Lane(lanes v, int i) { return v.f[i]; }
inline lanes Add(lanes a, lanes b) { return Map2(a, b, [](float x, float y) { return x + y; }); }
inline lanes Sub(lanes a, lanes b) { return Map2(a, b, [](float x, float y) { return x - y; }); }
inline lanes Mul(lanes a, lanes b) { return Map2(a, b, [](float x, float y) { return x * y; }); }
inline lanes Div(lanes a, lanes b) { return Map2(a, b, [](float x, float y) { return x / y; }); }
inline lanes Min(lanes a, lanes b) { return Map2(a, b, [](float x, float y) { return y < x ? y : x; }); }
inline lanes Max(lanes a, lanes b) { return Map2(a, b, [](float x, float y) { return y > x ? y : x; }); }
inline lanes Neg(lanes a) { return Sub(Splat(0.0f), a); }
inline lanes RsqrtEstimate(lanes a) { return Map2(a, a, [](float x, float) { return 1.0f / std::sqrt(x); }); }
inline lanes RcpEstimate(lanes a) { return Map2(a, a, [](float x, float) { return 1.0f / x; }); }
inline lanes Sqrt(lanes a) { return Map2(a, a, [](float x, float) { return std::sqrt(x); }); }
#endif
} // namespace simd_detail

// N is 3 or 4: the lanes a value means. Both are four lanes in memory.
template <int N> struct alignas(16) vec
{
    lanes v;

    vec() : v(simd_detail::Splat(0.0f)) {}
    explicit vec(lanes value) : v(value) {}
    explicit vec(float s) : v(N == 4 ? simd_detail::Splat(s) : simd_detail::Set(s, s, s, 0.0f)) {}
    vec(float x, float y, float z) : v(simd_detail::Set(x, y, z, 0.0f)) {}
    vec(float x, float y, float z, float w) : v(simd_detail::Set(x, y, z, w)) {}

    float x() const { return simd_detail::Lane(v, 0); }
    float y() const { return simd_detail::Lane(v, 1); }
    float z() const { return simd_detail::Lane(v, 2); }
    float w() const { return simd_detail::Lane(v, 3); }
    float operator[](int i) const { return simd_detail::Lane(v, i); }

    // Lane access for serialization: the four floats in memory order.
    float* Data() { return reinterpret_cast<float*>(&v); }
    const float* Data() const { return reinterpret_cast<const float*>(&v); }

    vec& operator+=(const vec& o) { return *this = vec(simd_detail::Add(v, o.v)); }
    vec& operator-=(const vec& o) { return *this = vec(simd_detail::Sub(v, o.v)); }
    vec& operator*=(const vec& o) { return *this = vec(simd_detail::Mul(v, o.v)); }
    vec& operator*=(float s) { return *this = vec(simd_detail::Mul(v, simd_detail::Splat(s))); }
};

typedef vec<4> float4;
typedef vec<3> float3;

template <int N> inline vec<N> operator+(const vec<N>& a, const vec<N>& b) { return vec<N>(simd_detail::Add(a.v, b.v)); }
template <int N> inline vec<N> operator-(const vec<N>& a, const vec<N>& b) { return vec<N>(simd_detail::Sub(a.v, b.v)); }
template <int N> inline vec<N> operator-(const vec<N>& a) { return vec<N>(simd_detail::Neg(a.v)); }
template <int N> inline vec<N> operator*(const vec<N>& a, const vec<N>& b) { return vec<N>(simd_detail::Mul(a.v, b.v)); }
template <int N> inline vec<N> operator*(const vec<N>& a, float s)
{
    return vec<N>(simd_detail::Mul(a.v, simd_detail::Splat(s)));
}
template <int N> inline vec<N> operator*(float s, const vec<N>& a) { return a * s; }
template <int N> inline vec<N> operator/(const vec<N>& a, const vec<N>& b) { return vec<N>(simd_detail::Div(a.v, b.v)); }
template <int N> inline vec<N> min(const vec<N>& a, const vec<N>& b) { return vec<N>(simd_detail::Min(a.v, b.v)); }
template <int N> inline vec<N> max(const vec<N>& a, const vec<N>& b) { return vec<N>(simd_detail::Max(a.v, b.v)); }

inline float dot(const float4& a, const float4& b)
{
    const lanes m = simd_detail::Mul(a.v, b.v);
    return (simd_detail::Lane(m, 0) + simd_detail::Lane(m, 1)) + (simd_detail::Lane(m, 2) + simd_detail::Lane(m, 3));
}
inline float dot(const float3& a, const float3& b)
{
    const lanes m = simd_detail::Mul(a.v, b.v);
    return (simd_detail::Lane(m, 0) + simd_detail::Lane(m, 1)) + simd_detail::Lane(m, 2);
}
inline float3 cross(const float3& a, const float3& b)
{
#if MARIONET_SSE2
    // a.yzx * b.zxy - a.zxy * b.yzx, the fourth lane 0 - 0.
    const lanes ayzx = _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 0, 2, 1));
    const lanes bzxy = _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(3, 1, 0, 2));
    const lanes azxy = _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 1, 0, 2));
    const lanes byzx = _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(3, 0, 2, 1));
    return float3(_mm_sub_ps(_mm_mul_ps(ayzx, bzxy), _mm_mul_ps(azxy, byzx)));
#else
    return float3(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x());
#endif
}
template <int N> inline float length(const vec<N>& a) { return std::sqrt(dot(a, a)); }

// The hardware estimate refined by two Newton steps; a zero input keeps the
// unrefined estimate (infinity), as the refinement would turn it into NaN.
inline float rsqrt(float x)
{
    const float estimate = simd_detail::Lane(simd_detail::RsqrtEstimate(simd_detail::Splat(x)), 0);
    if (x == 0.0f)
        return estimate;
    float r = estimate;
    r = r * (1.5f - 0.5f * x * r * r);
    r = r * (1.5f - 0.5f * x * r * r);
    return r;
}
inline float rcp(float x)
{
    float r = simd_detail::Lane(simd_detail::RcpEstimate(simd_detail::Splat(x)), 0);
    if (x == 0.0f)
        return r;
    r = r * (2.0f - x * r);
    r = r * (2.0f - x * r);
    return r;
}
// 0 where |x| < 1e-9.
inline float rcpsafe(float x) { return std::fabs(x) < 1e-9f ? 0.0f : rcp(x); }
template <int N> inline vec<N> rcpsafe(const vec<N>& a)
{
    return N == 4 ? vec<N>(rcpsafe(a.x()), rcpsafe(a.y()), rcpsafe(a.z()), rcpsafe(a.w()))
                  : vec<N>(rcpsafe(a.x()), rcpsafe(a.y()), rcpsafe(a.z()));
}

// v × rsqrt(dot(v, v)); non-finite for a zero vector (callers that may see one
// use normalizeSafe).
template <int N> inline vec<N> normalize(const vec<N>& a) { return a * rsqrt(dot(a, a)); }
// The zero vector gives the fallback instead of non-finite lanes.
template <int N> inline vec<N> normalizeSafe(const vec<N>& a, const vec<N>& fallback)
{
    const float d = dot(a, a);
    if (!(d > 1e-30f) || !std::isfinite(d))
        return fallback;
    return a * rsqrt(d);
}

namespace simd_detail
{
// P(r) of the cosine and sine approximations.
inline float SinePolynomial(float r)
{
    const float r2 = r * r;
    return r * (6.283185f + r2 * (-41.34166f + r2 * (81.60182f + r2 * (-76.56862f + r2 * 39.657032f))));
}
} // namespace simd_detail

inline float cos(float x)
{
    const float u = x * 0.15915494309189535f;
    return simd_detail::SinePolynomial(0.25f - std::fabs(u - std::nearbyint(u)));
}
inline float sin(float x)
{
    const float u = x * 0.15915494309189535f - 0.25f;
    return simd_detail::SinePolynomial(0.25f - std::fabs(u - std::nearbyint(u)));
}
inline float atan(float x)
{
    const float ax = std::fabs(x);
    if (ax <= 1.0f)
    {
        const float z = x * x;
        return x * (0.99999946f +
                    z * (-0.3332646f +
                         z * (0.19881524f + z * (-0.13487266f + z * (0.08387136f + z * (-0.037013143f + z * 0.007862508f))))));
    }
    const float inv = 1.0f / ax;
    const float z = inv * inv;
    const float inner =
        inv * (0.99999946f +
               z * (-0.3332646f +
                    z * (0.19881524f + z * (-0.13487266f + z * (0.08387136f + z * (-0.037013143f + z * 0.007862508f))))));
    return std::copysign(1.5707964f - inner, x);
}
inline float atan2(float y, float x)
{
    if (x == 0.0f)
        return y > 0.0f ? 1.5707964f : (y < 0.0f ? -1.5707964f : 0.0f);
    const float a = atan(y / x);
    if (x > 0.0f)
        return a;
    return y >= 0.0f ? a + 3.14159265f : a - 3.14159265f;
}

// Quaternions as float4 (x, y, z, w).
inline float4 quatIdentity() { return float4(0.0f, 0.0f, 0.0f, 1.0f); }
inline float4 quatConj(const float4& q) { return float4(-q.x(), -q.y(), -q.z(), q.w()); }
// a ⊗ b, the Hamilton product: b applied first.
inline float4 quatMul(const float4& a, const float4& b)
{
#if MARIONET_SSE2
    // aw·b + (a.xyzx·b.wwwx)(+,+,+,−) + (a.yzxy·b.zxyy)(+,+,+,−) − a.zxyz·b.yzxz
    const lanes negateW = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, int(0x80000000u)));
    const lanes aw = _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 3, 3, 3));
    const lanes term1 = _mm_mul_ps(aw, b.v);
    const lanes term2 = _mm_mul_ps(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(0, 2, 1, 0)), _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(0, 3, 3, 3)));
    const lanes term3 = _mm_mul_ps(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(1, 0, 2, 1)), _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(1, 1, 0, 2)));
    const lanes term4 = _mm_mul_ps(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(2, 1, 0, 2)), _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(2, 0, 2, 1)));
    return float4(_mm_sub_ps(_mm_add_ps(_mm_add_ps(term1, _mm_xor_ps(term2, negateW)), _mm_xor_ps(term3, negateW)), term4));
#else
    const float ax = a.x(), ay = a.y(), az = a.z(), aw = a.w();
    const float bx = b.x(), by = b.y(), bz = b.z(), bw = b.w();
    return float4(aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                  aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz);
#endif
}
inline float3 quatMulVec(const float4& q, const float3& v)
{
#if MARIONET_SSE2
    const float3 u(_mm_and_ps(q.v, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))));
    const float3 t = cross(u, v) * 2.0f;
    return v + float3(_mm_mul_ps(t.v, _mm_shuffle_ps(q.v, q.v, _MM_SHUFFLE(3, 3, 3, 3)))) + cross(u, t);
#else
    const float3 u(q.x(), q.y(), q.z());
    const float3 t = cross(u, v) * 2.0f;
    return v + t * q.w() + cross(u, t);
#endif
}
// A zero quaternion normalises to the identity.
inline float4 normalizeQuat(const float4& q) { return normalizeSafe(q, quatIdentity()); }
// The quaternion with the sign that puts it into q's hemisphere.
inline float4 alignHemisphere(const float4& reference, const float4& q) { return dot(reference, q) < 0.0f ? -q : q; }
inline float4 quatLerp(const float4& a, const float4& b, float t)
{
    const float4 aligned = alignHemisphere(a, b);
    return normalizeQuat(a + (aligned - a) * t);
}
} // namespace math
