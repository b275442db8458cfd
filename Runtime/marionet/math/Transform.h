#pragma once
// Transforms of the animation core: trsX (translation, rotation quaternion,
// scale) and affineX (a 3x3 rotation-scale matrix and a translation).
//
//   math::trsX parent = ..., local = ...;
//   math::trsX global = math::mul(parent, local);      // local applied first
//   math::trsX back = math::mul(math::inverse(parent), global);
//   math::float3 p = math::mul(global, math::float3(0, 1, 0));
//
// Composition: a ∘ b = (a.t + rotate(a.q, a.s ⊙ b.t), a.q ⊗ b.q, a.s ⊙ b.s);
// inverses use reciprocal scales that are 0 where |s| < 1e-9.
// Pure values: any thread.
#include "Runtime/marionet/math/Simd.h"

namespace math
{
struct alignas(16) trsX
{
    float3 t;
    float4 q;
    float3 s;

    trsX() : t(0.0f, 0.0f, 0.0f), q(quatIdentity()), s(1.0f, 1.0f, 1.0f) {}
    trsX(const float3& translation, const float4& rotation, const float3& scale) : t(translation), q(rotation), s(scale)
    {
    }
    static trsX identity() { return trsX(); }

    // Serialized as "xform" with "t", "q" and "s".
    static const char* GetTypeString() { return "xform"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t");
        transfer.Transfer(q, "q");
        transfer.Transfer(s, "s");
    }
};

inline trsX mul(const trsX& a, const trsX& b)
{
    return trsX(a.t + quatMulVec(a.q, a.s * b.t), quatMul(a.q, b.q), a.s * b.s);
}
inline float3 mul(const trsX& x, const float3& p) { return x.t + quatMulVec(x.q, x.s * p); }

inline trsX inverse(const trsX& x)
{
    const float4 invQ = quatConj(x.q);
    const float3 invS = rcpsafe(x.s);
    return trsX(-(invS * quatMulVec(invQ, x.t)), invQ, invS);
}
// inverse(a) ∘ b without forming the inverse.
inline trsX invMul(const trsX& a, const trsX& b)
{
    const float4 invQ = quatConj(a.q);
    const float3 invS = rcpsafe(a.s);
    return trsX(invS * quatMulVec(invQ, b.t - a.t), quatMul(invQ, b.q), invS * b.s);
}

// Blends towards b by weight w: translation and scale linearly, rotation as a
// normalised linear interpolation in a's hemisphere.
inline trsX lerp(const trsX& a, const trsX& b, float w)
{
    return trsX(a.t + (b.t - a.t) * w, quatLerp(a.q, b.q, w), a.s + (b.s - a.s) * w);
}

struct alignas(16) affineX
{
    float3 rs[3]; // columns of the rotation-scale matrix
    float3 t;

    affineX() : rs{float3(1, 0, 0), float3(0, 1, 0), float3(0, 0, 1)}, t(0.0f, 0.0f, 0.0f) {}
};

inline affineX toAffine(const trsX& x)
{
    affineX a;
    a.rs[0] = quatMulVec(x.q, float3(1, 0, 0)) * x.s.x();
    a.rs[1] = quatMulVec(x.q, float3(0, 1, 0)) * x.s.y();
    a.rs[2] = quatMulVec(x.q, float3(0, 0, 1)) * x.s.z();
    a.t = x.t;
    return a;
}
inline float3 mul(const affineX& a, const float3& p) { return a.t + a.rs[0] * p.x() + a.rs[1] * p.y() + a.rs[2] * p.z(); }
inline affineX mul(const affineX& a, const affineX& b)
{
    affineX r;
    for (int c = 0; c < 3; ++c)
        r.rs[c] = a.rs[0] * b.rs[c].x() + a.rs[1] * b.rs[c].y() + a.rs[2] * b.rs[c].z();
    r.t = mul(a, b.t);
    return r;
}
} // namespace math
