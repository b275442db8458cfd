#pragma once
// A double-precision scalar reference of the animation core's transform rules,
// the oracle of the math and skeleton tests.
//
//   marionet_test_reference::RefX global = RefCompose(parent, ToRef(localTrs));
#include "Runtime/marionet/math/Transform.h"

#include <array>

namespace marionet_test_reference
{
struct RefX
{
    double t[3], q[4], s[3];
};

inline RefX ToRef(const math::trsX& x)
{
    RefX r;
    for (int c = 0; c < 3; ++c)
    {
        r.t[c] = x.t[c];
        r.s[c] = x.s[c];
    }
    for (int c = 0; c < 4; ++c)
        r.q[c] = x.q[c];
    return r;
}

inline void RefRotate(const double q[4], const double v[3], double out[3])
{
    const double ux = q[0], uy = q[1], uz = q[2], w = q[3];
    const double tx = 2 * (uy * v[2] - uz * v[1]), ty = 2 * (uz * v[0] - ux * v[2]), tz = 2 * (ux * v[1] - uy * v[0]);
    out[0] = v[0] + w * tx + (uy * tz - uz * ty);
    out[1] = v[1] + w * ty + (uz * tx - ux * tz);
    out[2] = v[2] + w * tz + (ux * ty - uy * tx);
}

// a ∘ b: b's translation scaled by a's scale and rotated by a's rotation.
inline RefX RefCompose(const RefX& a, const RefX& b)
{
    RefX r;
    const double scaled[3] = {a.s[0] * b.t[0], a.s[1] * b.t[1], a.s[2] * b.t[2]};
    double rotated[3];
    RefRotate(a.q, scaled, rotated);
    for (int c = 0; c < 3; ++c)
    {
        r.t[c] = a.t[c] + rotated[c];
        r.s[c] = a.s[c] * b.s[c];
    }
    r.q[0] = a.q[3] * b.q[0] + a.q[0] * b.q[3] + a.q[1] * b.q[2] - a.q[2] * b.q[1];
    r.q[1] = a.q[3] * b.q[1] - a.q[0] * b.q[2] + a.q[1] * b.q[3] + a.q[2] * b.q[0];
    r.q[2] = a.q[3] * b.q[2] + a.q[0] * b.q[1] - a.q[1] * b.q[0] + a.q[2] * b.q[3];
    r.q[3] = a.q[3] * b.q[3] - a.q[0] * b.q[0] - a.q[1] * b.q[1] - a.q[2] * b.q[2];
    return r;
}
// A 3x3 matrix by columns (element row + 3 * column).
typedef std::array<double, 9> RefMatrix;

// The rotation-scale matrix of a transform: column k is its rotated axis k times scale k.
inline RefMatrix RefLinear(const RefX& x)
{
    RefMatrix m;
    for (int k = 0; k < 3; ++k)
    {
        const double axis[3] = {k == 0 ? 1.0 : 0.0, k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0};
        double column[3];
        RefRotate(x.q, axis, column);
        for (int r = 0; r < 3; ++r)
            m[size_t(r + 3 * k)] = column[r] * x.s[k];
    }
    return m;
}

inline void RefMulVector(const RefMatrix& m, const double v[3], double out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[size_t(r)] * v[0] + m[size_t(r + 3)] * v[1] + m[size_t(r + 6)] * v[2];
}

inline RefMatrix RefMul(const RefMatrix& a, const RefMatrix& b)
{
    RefMatrix m;
    for (int k = 0; k < 3; ++k)
        RefMulVector(a, &b[size_t(3 * k)], &m[size_t(3 * k)]);
    return m;
}
} // namespace marionet_test_reference
