#include "Runtime/ParticleSystem/Modules/ShapeModule.h"

#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Skinning/BlendShapes.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinMeshInfo.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace shape_module_detail
{
constexpr float kTwoPi = 2.0f * kPI;
typedef std::array<float, 4> Lanes;

const char* const kShapeNames[] = {"radius.value",
                                   "radius.spread",
                                   "radius.speed.scalar",
                                   "radius.speed.minScalar",
                                   "radiusThickness",
                                   "angle",
                                   "length",
                                   "boxThickness.x",
                                   "boxThickness.y",
                                   "boxThickness.z",
                                   "arc.value",
                                   "arc.spread",
                                   "arc.speed.scalar",
                                   "arc.speed.minScalar",
                                   "m_MeshMaterialIndex",
                                   "m_MeshNormalOffset",
                                   "alignToDirection",
                                   "randomDirectionAmount",
                                   "sphericalDirectionAmount",
                                   "randomPositionAmount",
                                   "m_UseMeshMaterialIndex",
                                   "m_UseMeshColors",
                                   "m_Position.x",
                                   "m_Position.y",
                                   "m_Position.z",
                                   "m_Rotation.x",
                                   "m_Rotation.y",
                                   "m_Rotation.z",
                                   "m_Scale.x",
                                   "m_Scale.y",
                                   "m_Scale.z"};
constexpr int kShapePropertyCount = 32;

float ShapeLerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

float FloorFromTrunc(float x)
{
    const float t = std::trunc(x);
    return t > x ? t - 1.0f : t;
}

float CeilFromTrunc(float x)
{
    const float t = std::trunc(x);
    return x > t ? t + 1.0f : t;
}

bool IsRetired(int type)
{
    return type == ShapeModule::kSphereSurface || type == ShapeModule::kHemisphereSurface ||
           type == ShapeModule::kConeRim || type == ShapeModule::kConeVolumeSurface || type == ShapeModule::kCircleRim;
}

// One walk of a range parameter (the arc in radians, the edge in length units).
struct RangeWalk
{
    int mode;
    float L;    // range length
    float q;    // quantisation step
    float P0;   // spin position before the step
    float P1;   // spin position after it
    float f, o; // the emission state's share per particle and accumulator fraction
    float burstDivisor;

    // Position of particle k of the call; u is its lane's draw (random mode only).
    float At(size_t k, float u) const
    {
        switch (mode)
        {
        case ShapeModule::kRandom:
            return q > 0.0f ? q * FloorFromTrunc(u * CeilFromTrunc(L / q)) : L * u;
        case ShapeModule::kLoop:
        case ShapeModule::kPingPong:
        {
            // An empty range has one position: its start.
            if (L == 0.0f)
                return 0.0f;
            const float tau = std::clamp(f * (o + float(k)), 0.0f, 1.0f);
            float a = P1 + (P0 - P1) * tau;
            if (q > 0.0f)
                a = q * FloorFromTrunc(a / q);
            if (mode == ShapeModule::kLoop)
            {
                float theta = a - L * std::trunc(a / L);
                return theta < 0.0f ? theta + L : theta;
            }
            const float x = a / L;
            float n = std::fabs(x - 2.0f * std::trunc(x / 2.0f));
            if (n >= 1.0f)
                n = 2.0f - n - 0.000001f;
            return L * (n - FloorFromTrunc(n));
        }
        default:
        {
            float theta = L * float(k) / burstDivisor;
            if (q > 0.0f)
                theta = q * FloorFromTrunc(theta / q);
            return theta;
        }
        }
    }
};

template <class Policy>
RangeWalk MakeWalk(const ShapeModule::MultiModeParameter<Policy>& parameter, float L, float P0, float P1,
                   const ParticleSystemEmissionState& emission, size_t count, bool fullCircleRule)
{
    RangeWalk walk;
    walk.mode = parameter.mode.Get();
    walk.L = L;
    walk.q = parameter.spread.Get() * L;
    walk.P0 = P0, walk.P1 = P1;
    walk.f = emission.m_ParticleSpacing, walk.o = emission.toEmitAccumulator;
    if (count <= 1)
        walk.burstDivisor = 1.0f;
    else if (fullCircleRule && parameter.value.Get() == 360.0f)
        walk.burstDivisor = float(count);
    else
        walk.burstDivisor = float(count - 1);
    return walk;
}

Vector3f ApplyEmitter(const Matrix4x4f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}

// Lanes of a unit vector from two draws: z from the first, the angle from the second.
Vector3f UnitFromDraws(float e1, float e2)
{
    const float z = 1.0f - 2.0f * e1;
    const float s = std::sqrt(std::max(1.0f - z * z, 0.0f));
    const float phi = kTwoPi * e2;
    return Vector3f(s * std::cos(phi), s * std::sin(phi), z);
}

#if defined(__SSE2__)
// Four-lane forms of the sphere and cone placements for the common case: no random,
// spherical or positional direction amounts, no alignment and no rotation axis. The
// generator is stepped in place (the same draws as RandN::GetFloat), sine, cosine and
// cube root are polynomial and Newton forms accurate to a few units in the last place.
namespace lanes4
{
inline __m128i RandomStep(RandN& random)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(random.x));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(random.y));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(random.z));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(random.w));
    const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
    const __m128i next = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(random.x), y);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(random.y), z);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(random.z), w);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(random.w), next);
    return next;
}

// Rand::GetFloatFromInt on four lanes: the low 23 bits times the float of bits 0x34000001.
inline __m128 RandomFloat(RandN& random)
{
    const __m128i bits = _mm_and_si128(RandomStep(random), _mm_set1_epi32(0x7FFFFF));
    return _mm_mul_ps(_mm_cvtepi32_ps(bits), _mm_castsi128_ps(_mm_set1_epi32(0x34000001)));
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Sine and cosine by reduction to [-pi/4, pi/4] in three parts and the minimax polynomials there.
__attribute__((always_inline)) inline void SinCos(__m128 x, __m128& s, __m128& c)
{
    const __m128 signBit = _mm_castsi128_ps(_mm_set1_epi32(int(0x80000000u)));
    __m128 sinSign = _mm_and_ps(x, signBit);
    x = _mm_andnot_ps(signBit, x);
    __m128i j = _mm_cvttps_epi32(_mm_mul_ps(x, _mm_set1_ps(1.27323954473516f)));
    j = _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
    const __m128 y = _mm_cvtepi32_ps(j);
    const __m128i sinFlip = _mm_slli_epi32(_mm_and_si128(j, _mm_set1_epi32(4)), 29);
    const __m128i cosFlip =
        _mm_slli_epi32(_mm_andnot_si128(_mm_sub_epi32(j, _mm_set1_epi32(2)), _mm_set1_epi32(4)), 29);
    const __m128 swap = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(j, _mm_set1_epi32(2)), _mm_set1_epi32(2)));
    sinSign = _mm_xor_ps(sinSign, _mm_castsi128_ps(sinFlip));
    x = _mm_sub_ps(x, _mm_mul_ps(y, _mm_set1_ps(0.78515625f)));
    x = _mm_sub_ps(x, _mm_mul_ps(y, _mm_set1_ps(2.4187564849853515625e-4f)));
    x = _mm_sub_ps(x, _mm_mul_ps(y, _mm_set1_ps(3.77489497744594108e-8f)));
    const __m128 z = _mm_mul_ps(x, x);
    __m128 cosPoly = _mm_set1_ps(2.443315711809948e-5f);
    cosPoly = _mm_add_ps(_mm_mul_ps(cosPoly, z), _mm_set1_ps(-1.388731625493765e-3f));
    cosPoly = _mm_add_ps(_mm_mul_ps(cosPoly, z), _mm_set1_ps(4.166664568298827e-2f));
    cosPoly = _mm_mul_ps(_mm_mul_ps(cosPoly, z), z);
    cosPoly = _mm_add_ps(_mm_sub_ps(cosPoly, _mm_mul_ps(z, _mm_set1_ps(0.5f))), _mm_set1_ps(1.0f));
    __m128 sinPoly = _mm_set1_ps(-1.9515295891e-4f);
    sinPoly = _mm_add_ps(_mm_mul_ps(sinPoly, z), _mm_set1_ps(8.3321608736e-3f));
    sinPoly = _mm_add_ps(_mm_mul_ps(sinPoly, z), _mm_set1_ps(-1.6666654611e-1f));
    sinPoly = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(sinPoly, z), x), x);
    s = _mm_xor_ps(Select(swap, cosPoly, sinPoly), sinSign);
    c = _mm_xor_ps(Select(swap, sinPoly, cosPoly), _mm_castsi128_ps(cosFlip));
}

// 1 / a from the estimate and one Newton step (about 23 bits).
inline __m128 Reciprocal(__m128 a)
{
    const __m128 r = _mm_rcp_ps(a);
    return _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(a, r)));
}

// 1 / sqrt(a) from the estimate and two Newton steps.
inline __m128 ReciprocalSqrt(__m128 a)
{
    const __m128 half = _mm_set1_ps(0.5f), threeHalves = _mm_set1_ps(1.5f);
    __m128 r = _mm_rsqrt_ps(a);
    for (int step = 0; step < 2; ++step)
        r = _mm_mul_ps(r, _mm_sub_ps(threeHalves, _mm_mul_ps(_mm_mul_ps(half, a), _mm_mul_ps(r, r))));
    return r;
}

// Cube root of positive lanes: a third of the exponent bits, then three Newton steps.
inline __m128 Cbrt(__m128 x)
{
    const __m128i bits = _mm_castps_si128(x);
    // Integer division by 3 through the high half of a multiply by 0xAAAAAAAB (bits are positive).
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(bits, _mm_set1_epi32(int(0xAAAAAAABu))), 33);
    const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(bits, 32), _mm_set1_epi32(int(0xAAAAAAABu))), 33);
    const __m128i third = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    __m128 y = _mm_castsi128_ps(_mm_add_epi32(third, _mm_set1_epi32(709921077)));
    const __m128 oneThird = _mm_set1_ps(1.0f / 3.0f), two = _mm_set1_ps(2.0f);
    for (int step = 0; step < 3; ++step)
        y = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(two, y), _mm_mul_ps(x, Reciprocal(_mm_mul_ps(y, y)))), oneThird);
    return y;
}

inline __m128 Dot3(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
}

// Unit lanes, (0, 0, 1) where the length is too small (as the scalar finishing step).
inline void Normalize(__m128& x, __m128& y, __m128& z)
{
    const __m128 l2 = Dot3(x, y, z, x, y, z);
    const __m128 ok = _mm_cmpgt_ps(l2, _mm_set1_ps(1e-30f));
    const __m128 inverse = ReciprocalSqrt(_mm_max_ps(l2, _mm_set1_ps(1e-30f)));
    x = _mm_and_ps(ok, _mm_mul_ps(x, inverse));
    y = _mm_and_ps(ok, _mm_mul_ps(y, inverse));
    z = Select(ok, _mm_mul_ps(z, inverse), _mm_set1_ps(1.0f));
}

// out = m * (x, y, z, w) for w 1 (point) or 0 (vector), lane by lane.
inline void TransformLanes(const Matrix4x4f& m, bool point, __m128& x, __m128& y, __m128& z)
{
    __m128 r[3];
    for (int row = 0; row < 3; ++row)
    {
        r[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[row]), x), _mm_mul_ps(_mm_set1_ps(m[row + 4]), y)),
                            _mm_mul_ps(_mm_set1_ps(m[row + 8]), z));
        if (point)
            r[row] = _mm_add_ps(r[row], _mm_set1_ps(m[row + 12]));
    }
    x = r[0], y = r[1], z = r[2];
}

// Whether m's 3x4 part is the identity: its transform may be skipped.
inline bool IsIdentity3x4(const Matrix4x4f& m)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            if (m[row + 4 * column] != (row == column ? 1.0f : 0.0f))
                return false;
    return true;
}

// (0, 0, 1) in lanes too short to normalise; normalising later removes any positive length.
inline void KeepDirection(__m128& x, __m128& y, __m128& z)
{
    const __m128 ok = _mm_cmpgt_ps(Dot3(x, y, z, x, y, z), _mm_set1_ps(1e-30f));
    x = _mm_and_ps(ok, x);
    y = _mm_and_ps(ok, y);
    z = Select(ok, z, _mm_set1_ps(1.0f));
}

void Store(ParticleSystemParticles& store, size_t block, size_t end, __m128 px, __m128 py, __m128 pz, __m128 vx,
           __m128 vy, __m128 vz)
{
    float* const positions[3] = {store.position.x.data(), store.position.y.data(), store.position.z.data()};
    float* const velocities[3] = {store.velocity.x.data(), store.velocity.y.data(), store.velocity.z.data()};
    const __m128 added[3] = {px, py, pz}, set[3] = {vx, vy, vz};
    if (block + 4 <= end)
    {
        for (int a = 0; a < 3; ++a)
        {
            _mm_storeu_ps(positions[a] + block, _mm_add_ps(_mm_loadu_ps(positions[a] + block), added[a]));
            _mm_storeu_ps(velocities[a] + block, set[a]);
        }
        return;
    }
    alignas(16) float lanes[6][4];
    for (int a = 0; a < 3; ++a)
        _mm_store_ps(lanes[a], added[a]), _mm_store_ps(lanes[3 + a], set[a]);
    for (size_t i = block; i < end; ++i)
        for (int a = 0; a < 3; ++a)
            positions[a][i] += lanes[a][i - block], velocities[a][i] = lanes[3 + a][i - block];
}
} // namespace lanes4
#endif

struct StoreContext
{
    const Matrix4x4f* R; // emitter matrix (its 3x3 part is used)
    const Matrix4x4f* S; // shape matrix
    ParticleSystemParticles* store;
    RandN* random;
    float randomDirection, sphericalDirection, randomPosition;
    bool align, wantAxis;
};

// Finishes one block of four: amounts, transforms, velocity, alignment, axis.
void EmitterStoreData(const StoreContext& c, size_t block, Vector3f (&p)[4], Vector3f (&d)[4])
{
    ParticleSystemParticles& store = *c.store;
    const size_t end = store.array_size();
    for (Vector3f& v : d)
    {
        const float l2 = SqrMagnitude(v);
        v = l2 > 1e-30f ? v / std::sqrt(l2) : Vector3f(0.0f, 0.0f, 1.0f);
    }
    if (c.randomDirection > 0.0f)
    {
        const Lanes e1 = c.random->GetFloat(), e2 = c.random->GetFloat();
        for (int j = 0; j < 4; ++j)
            d[j] = d[j] + (UnitFromDraws(e1[j], e2[j]) - d[j]) * c.randomDirection;
    }
    if (c.sphericalDirection > 0.0f)
        for (int j = 0; j < 4; ++j)
        {
            const float l2 = SqrMagnitude(p[j]);
            const Vector3f n = l2 > 1e-30f ? p[j] / std::sqrt(l2) : Vector3f(0.0f, 0.0f, 1.0f);
            d[j] = d[j] + (n - d[j]) * c.sphericalDirection;
        }
    if (c.randomPosition > 0.0f)
    {
        const Lanes e3 = c.random->GetFloat(), e4 = c.random->GetFloat();
        for (int j = 0; j < 4; ++j)
            p[j] = p[j] + UnitFromDraws(e3[j], e4[j]) * c.randomPosition;
    }
    for (int j = 0; j < 4; ++j)
    {
        const size_t i = block + size_t(j);
        if (i >= end)
            break;
        const Vector3f p2 = ApplyEmitter(*c.R, c.S->MultiplyPoint3(p[j]));
        store.position.x[i] += p2.x, store.position.y[i] += p2.y, store.position.z[i] += p2.z;
        Vector3f e = c.S->MultiplyVector3(d[j]);
        const float l2 = SqrMagnitude(e);
        e = l2 > 1e-30f ? e / std::sqrt(l2) : Vector3f(0.0f, 0.0f, 1.0f);
        const Vector3f v = ApplyEmitter(*c.R, e);
        store.velocity.x[i] = v.x, store.velocity.y[i] = v.y, store.velocity.z[i] = v.z;
        const Vector3f& dir = d[j];
        if (store.uses3DRotation && c.align)
        {
            const float h2 = dir.x * dir.x + dir.z * dir.z;
            float cs, sn;
            if (h2 > 1e-30f)
            {
                const float h = std::sqrt(h2);
                cs = dir.z / h, sn = -dir.x / h;
            }
            else
                cs = 0.0f, sn = dir.y;
            store.rotation.x[i] += std::atan2(-dir.y, dir.z * cs - dir.x * sn);
            store.rotation.y[i] += std::atan2(-sn, -cs);
        }
        if (store.usesAxisOfRotation && c.wantAxis)
        {
            Vector3f axis(-dir.y, dir.x, 0.0f);
            if (SqrMagnitude(axis) <= 0.01f)
                axis = Vector3f(-p2.y, p2.x, 0.0f);
            const float l = SqrMagnitude(axis);
            axis = l <= 0.01f ? Vector3f(0.0f, 1.0f, 0.0f) : axis / std::sqrt(l);
            store.axisOfRotation.x[i] = axis.x, store.axisOfRotation.y[i] = axis.y, store.axisOfRotation.z[i] = axis.z;
        }
    }
}

// Box shell and box edge: a face (or edge) picked by a raw draw, thickened inwards.
void BoxSurface(RandN& random, const Vector3f& thickness, bool edge, Vector3f (&p)[4])
{
    const Lanes u1 = random.GetFloat(), u2 = random.GetFloat(), u3 = random.GetFloat();
    const std::array<uint32_t, 4> r4 = random.Get();
    const Lanes u5 = random.GetFloat(), u6 = random.GetFloat(), u7 = random.GetFloat();
    for (int j = 0; j < 4; ++j)
    {
        float c[3] = {0.5f - u1[j], 0.5f - u2[j], 0.5f - u3[j]};
        const uint32_t k = r4[j] % 3u;
        for (uint32_t a = 0; a < 3; ++a)
            if ((a == k) != edge)
                c[a] = std::copysign(0.5f, c[a]);
        c[0] *= ShapeLerp(1.0f, 1.0f - thickness.x, u5[j]);
        c[1] *= ShapeLerp(1.0f, 1.0f - thickness.y, u6[j]);
        c[2] *= ShapeLerp(1.0f, 1.0f - thickness.z, u7[j]);
        p[j] = Vector3f(c[0], c[1], c[2]);
    }
}

Vector3f Clamp01(const Vector3f& v)
{
    return Vector3f(std::clamp(v.x, 0.0f, 1.0f), std::clamp(v.y, 0.0f, 1.0f), std::clamp(v.z, 0.0f, 1.0f));
}

Vector3f NotNegative(const Vector3f& v)
{
    return Vector3f(std::max(v.x, 0.0f), std::max(v.y, 0.0f), std::max(v.z, 0.0f));
}

Quaternionf ShapeRotation(const Vector3f& degrees)
{
    return EulerToQuaternion(degrees * (kPI / 180.0f), math::kOrderZXY);
}

// Mesh placement: a vertex, a point on a primitive's perimeter or inside it, for four particles at a time.
inline uint8_t ScaleByte(uint8_t c, uint8_t s)
{
    const uint32_t x = uint32_t(c) * uint32_t(s) + 128u;
    return uint8_t((x + (x >> 8)) >> 8);
}

struct MeshSource
{
    const ShapeModule* shape;
    const uint8_t* positions;
    int positionStride;
    const uint8_t* normals;
    int normalStride;
    const uint8_t* colours;
    int colourStride; // 0: the mesh gives no vertex colours
    bool floatColours;
    uint32_t vertexCount;
    const SkinMeshInfo* skin; // null: the corners as stored

    Vector3f Position(uint32_t v) const
    {
        return v < vertexCount ? *reinterpret_cast<const Vector3f*>(positions + size_t(v) * positionStride)
                               : Vector3f(0.0f, 0.0f, 0.0f);
    }
    Vector3f Normal(uint32_t v) const
    {
        return normals != nullptr && v < vertexCount
                   ? *reinterpret_cast<const Vector3f*>(normals + size_t(v) * normalStride)
                   : Vector3f(0.0f, 0.0f, 0.0f);
    }
    ColorRGBA32 Colour(uint32_t v) const
    {
        if (colourStride == 0 || v >= vertexCount)
            return ColorRGBA32(255, 255, 255, 255);
        if (!floatColours)
            return *reinterpret_cast<const ColorRGBA32*>(colours + size_t(v) * colourStride);
        ColorRGBA32 c;
        c.Set(*reinterpret_cast<const ColorRGBAf*>(colours + size_t(v) * colourStride));
        return c;
    }
};

// Corner `corner` of four records: stored positions and normals, then the skinning
// record's active blend shapes and its bones (in the space the record was prepared for).
void FetchCorners(const MeshSource& source, const MeshTriangleData* const (&records)[4], int corner,
                  Vector3f (&positions)[4], Vector3f (&normals)[4])
{
    uint32_t indices[4];
    math::floatNx3 p, n;
    for (int j = 0; j < 4; ++j)
    {
        indices[j] = records[j]->indices[corner];
        const Vector3f a = source.Position(indices[j]), b = source.Normal(indices[j]);
        p.x[j] = a.x, p.y[j] = a.y, p.z[j] = a.z;
        n.x[j] = b.x, n.y[j] = b.y, n.z[j] = b.z;
    }
    const SkinMeshInfo* skin = source.skin;
    if (skin != nullptr && skin->blendshapeCount > 0)
        ApplyBlendShapesToVertices(*skin, indices, p, n);
    for (int j = 0; j < 4; ++j)
    {
        positions[j] = Vector3f(p.x[j], p.y[j], p.z[j]);
        normals[j] = Vector3f(n.x[j], n.y[j], n.z[j]);
    }
    if (skin == nullptr || skin->boneCount <= 0 || skin->compactSkin == nullptr)
        return;
    for (int j = 0; j < 4; ++j)
    {
        const uint32_t v = indices[j];
        if (v >= uint32_t(skin->vertexCount))
            continue;
        int bones[4] = {0, 0, 0, 0};
        float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        int used = 1;
        if (skin->bonesPerVertex == 1)
            bones[0] = static_cast<const int32_t*>(skin->compactSkin)[v];
        else if (skin->bonesPerVertex == 2)
        {
            const BoneWeights2& w = static_cast<const BoneWeights2*>(skin->compactSkin)[v];
            used = 2;
            for (int b = 0; b < 2; ++b)
                bones[b] = w.boneIndex[b], weights[b] = w.weight[b];
        }
        else if (skin->bonesPerVertex == 4)
        {
            const BoneWeights4& w = static_cast<const BoneWeights4*>(skin->compactSkin)[v];
            used = 4;
            for (int b = 0; b < 4; ++b)
                bones[b] = w.boneIndex[b], weights[b] = w.weight[b];
        }
        else
            continue;
        Matrix4x4f m;
        for (int e = 0; e < 16; ++e)
            m[e] = 0.0f;
        for (int b = 0; b < used; ++b)
        {
            if (bones[b] < 0 || bones[b] >= skin->boneCount)
                continue;
            const Matrix4x4f& pose = skin->cachedPose[bones[b]];
            for (int e = 0; e < 16; ++e)
                m[e] += weights[b] * pose[e];
        }
        positions[j] = m.MultiplyPoint3(positions[j]);
        normals[j] = m.MultiplyVector3(normals[j]);
    }
}

// The weighted walk from the lookup entry nearest the target; past either end, record 0.
uint32_t ChooseWeighted(const ShapeModule& shape, float u)
{
    const dynamic_array<MeshTriangleData>& table = shape.m_MeshTriangleData;
    const float target = shape.m_MeshTotalArea * u;
    const size_t n = shape.m_MeshAreaLUT.size();
    float s = 0.0f;
    int64_t k = 0;
    if (n > 0)
    {
        const size_t j = std::min(size_t(std::nearbyint(u * float(n))), n - 1);
        s = shape.m_MeshAreaLUT[j].cumulativeWeight;
        k = shape.m_MeshAreaLUT[j].recordIndex;
    }
    if (s > target)
    {
        do
        {
            if (--k < 0)
                return 0;
            s -= table[size_t(k)].weight;
        } while (s >= target);
        return uint32_t(k);
    }
    for (; k < int64_t(table.size()); ++k)
    {
        s += table[size_t(k)].weight;
        if (s >= target)
            return uint32_t(k);
    }
    return 0;
}

void PlaceOnMesh(ShapeModule& shape, const MeshSource& source, const StoreContext& context, size_t from)
{
    ParticleSystemParticles& store = *context.store;
    const dynamic_array<MeshTriangleData>& table = shape.m_MeshTriangleData;
    const int mode = shape.placementMode.Get();
    const uint32_t records = uint32_t(table.size());
    const uint32_t corners = uint32_t(std::max(shape.m_MeshVertsPerPrimitive, 1));
    const size_t end = store.array_size();
    for (size_t block = from; block < end; block += 4)
    {
        Vector3f p[4], d[4];
        ColorRGBA32 c[4];
        uint32_t chosen[4] = {0, 0, 0, 0};
        float w[4][3] = {};
        if (mode == 0)
        {
            const std::array<uint32_t, 4> a = shape.m_Random.Get(), b = shape.m_Random.Get();
            for (int j = 0; j < 4; ++j)
            {
                chosen[j] = a[j] % records;
                w[j][b[j] % corners] = 1.0f;
            }
        }
        else if (mode == 1 || mode == 2)
        {
            const Lanes a = shape.m_Random.GetFloat();
            for (int j = 0; j < 4; ++j)
                chosen[j] = ChooseWeighted(shape, a[j]);
            if (mode == 1)
            {
                const Lanes b = shape.m_Random.GetFloat();
                for (int j = 0; j < 4; ++j)
                {
                    const float h = 3.0f * b[j];
                    auto clamp01 = [](float x) { return std::min(std::max(x, 0.0f), 1.0f); };
                    w[j][0] = clamp01(1.0f - h) + clamp01(h - 2.0f);
                    w[j][1] = clamp01(h) - clamp01(h - 1.0f);
                    w[j][2] = clamp01(h - 1.0f) - clamp01(h - 2.0f);
                }
            }
            else
            {
                const Lanes b = shape.m_Random.GetFloat(), e = shape.m_Random.GetFloat();
                for (int j = 0; j < 4; ++j)
                {
                    const bool fold = b[j] + e[j] > 1.0f;
                    w[j][0] = fold ? 1.0f - b[j] : b[j];
                    w[j][1] = fold ? 1.0f - e[j] : e[j];
                    w[j][2] = 1.0f - w[j][0] - w[j][1];
                }
            }
        }
        else
            return;
        const MeshTriangleData* const records[4] = {&table[chosen[0]], &table[chosen[1]], &table[chosen[2]],
                                                    &table[chosen[3]]};
        Vector3f cornerPositions[3][4], cornerNormals[3][4];
        for (int k = 0; k < 3; ++k)
            if (w[0][k] != 0.0f || w[1][k] != 0.0f || w[2][k] != 0.0f || w[3][k] != 0.0f)
                FetchCorners(source, records, k, cornerPositions[k], cornerNormals[k]);
        for (int j = 0; j < 4; ++j)
        {
            const MeshTriangleData& record = *records[j];
            p[j] = d[j] = Vector3f(0.0f, 0.0f, 0.0f);
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int k = 0; k < 3; ++k)
            {
                if (w[j][k] == 0.0f)
                    continue;
                const uint32_t v = record.indices[k];
                p[j] = p[j] + cornerPositions[k][j] * w[j][k];
                d[j] = d[j] + cornerNormals[k][j] * w[j][k];
                const uint8_t weight = uint8_t(w[j][k] * 255.0f);
                const ColorRGBA32 vc = source.Colour(v);
                sum[0] += ScaleByte(vc.r, weight), sum[1] += ScaleByte(vc.g, weight);
                sum[2] += ScaleByte(vc.b, weight), sum[3] += ScaleByte(vc.a, weight);
            }
            if (source.colourStride != 0)
                c[j] = ColorRGBA32(uint8_t(std::min(sum[0], 255u)), uint8_t(std::min(sum[1], 255u)),
                                   uint8_t(std::min(sum[2], 255u)), uint8_t(std::min(sum[3], 255u)));
            else
                c[j] = record.materialColorIndex < shape.m_MeshMaterialColors.size()
                           ? shape.m_MeshMaterialColors[record.materialColorIndex]
                           : ColorRGBA32(255, 255, 255, 255);
            p[j] = p[j] + d[j] * shape.meshNormalOffset;
        }
        Vector3f directions[4] = {d[0], d[1], d[2], d[3]};
        EmitterStoreData(context, block, p, directions);
        for (int j = 0; j < 4; ++j)
        {
            const size_t i = block + size_t(j);
            if (i >= end)
                break;
            ColorRGBA32& colour = store.color[i];
            colour = ColorRGBA32(ScaleByte(colour.r, c[j].r), ScaleByte(colour.g, c[j].g), ScaleByte(colour.b, c[j].b),
                                 ScaleByte(colour.a, c[j].a));
        }
    }
}
} // namespace shape_module_detail

using namespace shape_module_detail;

template <class ValuePolicy> void ShapeModule::MultiModeParameter<ValuePolicy>::Reset(float v)
{
    value = v;
    mode = int32_t(kRandom);
    spread = 0.0f;
    speed.Reset(kMinMaxStateScalar, 1.0f);
    speed.BuildCurves();
}

template <class ValuePolicy>
template <class TransferFunction>
void ShapeModule::MultiModeParameter<ValuePolicy>::Transfer(TransferFunction& transfer)
{
    value.Transfer(transfer, "value");
    mode.Transfer(transfer, "mode");
    spread.Transfer(transfer, "spread");
    transfer.Transfer(speed, "speed");
    speed.BuildCurves();
}

ShapeModule::ShapeModule(MemLabelId label)
    : radius(label), arc(label), m_MeshTriangleData(label), m_MeshAreaLUT(label), m_MeshMaterialColors(label)
{
    m_RadiusSpinPosition = m_RadiusSpinPositionPrev = m_ArcSpinPosition = m_ArcSpinPositionPrev = 0.0f;
    Reset();
}

void ShapeModule::Reset()
{
    enabled = true;
    type = int32_t(kCone);
    radius.Reset(1.0f);
    angle = 25.0f;
    length = 5.0f;
    radiusThickness = 1.0f;
    donutRadius = 0.2f;
    boxThickness = Vector3f(0.0f, 0.0f, 0.0f);
    arc.Reset(360.0f);
    position = rotation = Vector3f(0.0f, 0.0f, 0.0f);
    scale = Vector3f(1.0f, 1.0f, 1.0f);
    placementMode = 0;
    meshMaterialIndex = 0;
    meshNormalOffset = 0.0f;
    useMeshMaterialIndex = false;
    useMeshColors = true;
    mesh = PPtr<Mesh>();
    meshRenderer = PPtr<MeshRenderer>();
    skinnedMeshRenderer = PPtr<SkinnedMeshRenderer>();
    randomDirectionAmount = 0.0f;
    sphericalDirectionAmount = 0.0f;
    randomPositionAmount = 0.0f;
    alignToDirection = false;
    m_RadiusSpinPosition = m_RadiusSpinPositionPrev = m_ArcSpinPosition = m_ArcSpinPositionPrev = 0.0f;
}

void ShapeModule::ClampVectors()
{
    boxThickness = Clamp01(boxThickness);
    scale = NotNegative(scale);
}

void ShapeModule::CheckConsistency()
{
    // The upper clamp needs the mesh: UpdateCachedMesh applies it.
    meshMaterialIndex.Clamp();
}

void ShapeModule::AwakeFromLoad(ParticleSystem* system, const ParticleSystemReadOnlyState& settings)
{
    ResetSeed(settings);
    m_MeshUserNode.SetData(system);
    if (IsMeshType())
    {
        m_CachedUseMeshMaterialIndex = useMeshMaterialIndex;
        m_CachedMeshMaterialIndex = meshMaterialIndex.Get();
        m_CachedUseMeshColors = useMeshColors;
        UpdateCachedMesh();
    }
}

void ShapeModule::ResetSeed(const ParticleSystemReadOnlyState& settings)
{
    m_Random.SetSeed(settings.randomSeed);
    m_RadiusSpinPosition = m_RadiusSpinPositionPrev = m_ArcSpinPosition = m_ArcSpinPositionPrev = 0.0f;
}

template <class TransferFunction> void ShapeModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(5);
    ParticleSystemModule::Transfer(transfer);
    type.Transfer(transfer, "type");
    angle.Transfer(transfer, "angle");
    length.Transfer(transfer, "length");
    transfer.Transfer(boxThickness, "boxThickness", kTransferSmallValueTypeMask);
    radiusThickness.Transfer(transfer, "radiusThickness");
    donutRadius.Transfer(transfer, "donutRadius");
    transfer.Transfer(position, "m_Position", kTransferSmallValueTypeMask);
    transfer.Transfer(rotation, "m_Rotation", kTransferSmallValueTypeMask);
    transfer.Transfer(scale, "m_Scale", kTransferSmallValueTypeMask);
    placementMode.Transfer(transfer, "placementMode");
    meshMaterialIndex.Transfer(transfer, "m_MeshMaterialIndex");
    transfer.Transfer(meshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(mesh, "m_Mesh");
    transfer.Transfer(meshRenderer, "m_MeshRenderer");
    transfer.Transfer(skinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(useMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(useMeshColors, "m_UseMeshColors");
    transfer.Transfer(alignToDirection, "alignToDirection");
    transfer.Align();
    randomDirectionAmount.Transfer(transfer, "randomDirectionAmount");
    sphericalDirectionAmount.Transfer(transfer, "sphericalDirectionAmount");
    randomPositionAmount.Transfer(transfer, "randomPositionAmount");
    transfer.Transfer(radius, "radius");
    transfer.Transfer(arc, "arc");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        const int stored = type.Get();
        if (transfer.IsVersionSmallerOrEqual(4))
        {
            if (stored == kBox || stored == kBoxShell || stored == kBoxEdge)
            {
                Vector3f box(1.0f, 1.0f, 1.0f);
                transfer.Transfer(box.x, "boxX");
                transfer.Transfer(box.y, "boxY");
                transfer.Transfer(box.z, "boxZ");
                scale = box;
            }
            else if (stored == kMesh || stored == kMeshRenderer || stored == kSkinnedMeshRenderer)
            {
                float meshScale = 1.0f;
                transfer.Transfer(meshScale, "m_MeshScale");
                scale = Vector3f(meshScale, meshScale, meshScale);
            }
            if (IsRetired(stored))
            {
                type = stored - 1;
                radiusThickness = 0.0f;
            }
        }
        if (transfer.IsVersionSmallerOrEqual(3))
        {
            float plainRadius = 1.0f, plainArc = 360.0f;
            transfer.Transfer(plainRadius, "radius");
            transfer.Transfer(plainArc, "arc");
            radius.Reset(plainRadius);
            arc.Reset(plainArc);
        }
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            bool randomDirection = false;
            transfer.Transfer(randomDirection, "randomDirection");
            randomDirectionAmount = randomDirection ? 1.0f : 0.0f;
        }
    }
    ClampVectors();
}

Matrix4x4f ShapeModule::GetShapeMatrix(const Vector3f& emitterScale) const
{
    Matrix4x4f s;
    s.SetTRS(position, ShapeRotation(rotation), Scale(scale, emitterScale));
    return s;
}

void ShapeModule::Start(const ParticleSystemReadOnlyState&, const ParticleSystemState& state,
                        ParticleSystemParticles& store, const ParticleSystemEmissionState& emission,
                        const Matrix4x4f& emitMatrix, size_t from, bool wantAxis, size_t count)
{
    const int shape = type.Get();
    if (shape > kDonut || IsRetired(shape))
        return;
    // Mesh sources place only while their sampling data and a hold on the mesh's data exist.
    const bool meshSource = IsMeshType();
    if (meshSource && (m_CachedMesh == nullptr || m_SharedMeshData == nullptr || m_MeshTriangleData.empty()))
        return;
    const Matrix4x4f S = GetShapeMatrix(state.emitterScale);
    Matrix4x4f R = emitMatrix;
    R[12] = R[13] = R[14] = 0.0f;
    const bool isCone = shape == kCone;
    StoreContext context{&R,
                         &S,
                         &store,
                         &m_Random,
                         isCone ? 0.0f : randomDirectionAmount.Get(),
                         sphericalDirectionAmount.Get(),
                         randomPositionAmount.Get(),
                         alignToDirection,
                         wantAxis};
    const float r = radius.value.Get();
    const float m = std::max(1.0f - radiusThickness.Get(), 0.01f);
    const float alpha = angle.Get() * kTwoPi / 360.0f;
    const float sinA = std::sin(alpha), cosA = std::cos(alpha);
    const RangeWalk arcWalk = MakeWalk(arc, arc.value.Get() * kTwoPi / 360.0f, m_ArcSpinPositionPrev * kTwoPi,
                                       m_ArcSpinPosition * kTwoPi, emission, count, true);
    const RangeWalk edgeWalk =
        MakeWalk(radius, r, m_RadiusSpinPositionPrev, m_RadiusSpinPosition, emission, count, false);
    if (meshSource)
    {
        const VertexData& vertices = m_SharedMeshData->m_VertexData;
        MeshSource source{this, nullptr, 0, nullptr, 0, nullptr, 0, false, vertices.GetVertexCount(), m_SkinMeshInfo};
        StrideIterator<Vector3f> positions = vertices.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
        if (positions.GetPointer() == nullptr)
            return;
        source.positions = static_cast<const uint8_t*>(positions.GetPointer());
        source.positionStride = positions.GetStride();
        if (vertices.GetChannel(kShaderChannelNormal).IsValid())
        {
            StrideIterator<Vector3f> normals = vertices.MakeStrideIterator<Vector3f>(kShaderChannelNormal);
            source.normals = static_cast<const uint8_t*>(normals.GetPointer());
            source.normalStride = normals.GetStride();
        }
        const ChannelInfo& colours = vertices.GetChannel(kShaderChannelColor);
        if (useMeshColors && colours.IsValid())
        {
            StrideIterator<ColorRGBA32> it = vertices.MakeStrideIterator<ColorRGBA32>(kShaderChannelColor);
            source.colours = static_cast<const uint8_t*>(it.GetPointer());
            source.colourStride = source.colours != nullptr ? it.GetStride() : 0;
            source.floatColours = colours.format == kVertexFormatFloat;
        }
        PlaceOnMesh(*this, source, context, from);
        return;
    }
    const size_t end = store.array_size();
#if defined(__SSE2__)
    const bool plainFinish = context.randomDirection <= 0.0f && context.sphericalDirection <= 0.0f &&
                             context.randomPosition <= 0.0f && !(store.uses3DRotation && alignToDirection) &&
                             !(store.usesAxisOfRotation && wantAxis);
    if (plainFinish && (shape == kSphere || shape == kHemisphere || (isCone && randomDirectionAmount.Get() <= 0.0f)))
    {
        using namespace lanes4;
        const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
        const bool shapeIdentity = IsIdentity3x4(S), emitterIdentity = IsIdentity3x4(R);
        // The random arc on four lanes (the other modes walk particle by particle).
        const bool randomArc = arcWalk.mode == kRandom;
        const float arcSteps = arcWalk.q > 0.0f ? CeilFromTrunc(arcWalk.L / arcWalk.q) : 0.0f;
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        for (size_t block = from; block < end; block += 4)
        {
            __m128 px, py, pz, dx, dy, dz;
            if (isCone)
            {
                __m128 theta;
                if (randomArc && arcWalk.q > 0.0f && arcSteps < 1.0e9f)
                {
                    // q floor(u ceil(L / q)): the products are small and not negative, so truncation floors.
                    const __m128 steps = _mm_mul_ps(RandomFloat(m_Random), _mm_set1_ps(arcSteps));
                    theta = _mm_mul_ps(_mm_set1_ps(arcWalk.q), _mm_cvtepi32_ps(_mm_cvttps_epi32(steps)));
                }
                else if (randomArc && arcWalk.q <= 0.0f)
                    theta = _mm_mul_ps(_mm_set1_ps(arcWalk.L), RandomFloat(m_Random));
                else
                {
                    alignas(16) float walked[4];
                    for (int j = 0; j < 4; ++j)
                        walked[j] = arcWalk.At(block - from + size_t(j), 0.0f);
                    theta = _mm_load_ps(walked);
                }
                const __m128 t = RandomFloat(m_Random);
                const __m128 rho = _mm_sqrt_ps(_mm_add_ps(one, _mm_mul_ps(_mm_set1_ps(m - 1.0f), t)));
                __m128 sn, cs;
                SinCos(theta, sn, cs);
                const __m128 cx = _mm_mul_ps(rho, cs), cy = _mm_mul_ps(rho, sn);
                px = _mm_mul_ps(_mm_set1_ps(r), cx), py = _mm_mul_ps(_mm_set1_ps(r), cy), pz = zero;
                dx = _mm_mul_ps(_mm_set1_ps(sinA), cx), dy = _mm_mul_ps(_mm_set1_ps(sinA), cy);
                dz = _mm_set1_ps(cosA);
            }
            else
            {
                const __m128 u1 = RandomFloat(m_Random), u2 = RandomFloat(m_Random), u3 = RandomFloat(m_Random);
                const __m128 z = _mm_sub_ps(one, _mm_mul_ps(_mm_set1_ps(2.0f), u1));
                const __m128 sxy = _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(one, _mm_mul_ps(z, z)), zero));
                const __m128 k =
                    _mm_mul_ps(_mm_set1_ps(r), Cbrt(_mm_add_ps(one, _mm_mul_ps(_mm_set1_ps(m - 1.0f), u3))));
                __m128 sn, cs;
                SinCos(_mm_mul_ps(_mm_set1_ps(kTwoPi), u2), sn, cs);
                px = _mm_mul_ps(_mm_mul_ps(sxy, cs), k);
                py = _mm_mul_ps(_mm_mul_ps(sxy, sn), k);
                pz = _mm_mul_ps(z, k);
                if (shape == kHemisphere)
                    pz = _mm_and_ps(pz, absMask);
                dx = px, dy = py, dz = pz;
            }
            KeepDirection(dx, dy, dz);
            if (!shapeIdentity)
            {
                TransformLanes(S, true, px, py, pz);
                TransformLanes(S, false, dx, dy, dz);
            }
            Normalize(dx, dy, dz);
            if (!emitterIdentity)
            {
                TransformLanes(R, false, px, py, pz);
                TransformLanes(R, false, dx, dy, dz);
            }
            lanes4::Store(store, block, end, px, py, pz, dx, dy, dz);
        }
        return;
    }
#endif
    for (size_t block = from; block < end; block += 4)
    {
        Vector3f p[4], d[4];
        // Range positions first: the random mode draws once per block before the shape's draws.
        float theta[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const bool usesArc = shape == kCone || shape == kConeVolume || shape == kCircle || shape == kDonut;
        if (usesArc || shape == kSingleSidedEdge)
        {
            const RangeWalk& walk = usesArc ? arcWalk : edgeWalk;
            Lanes u = {0.0f, 0.0f, 0.0f, 0.0f};
            if (walk.mode == kRandom)
                u = m_Random.GetFloat();
            for (int j = 0; j < 4; ++j)
                theta[j] = walk.At(block - from + size_t(j), u[j]);
        }
        switch (shape)
        {
        case kSphere:
        case kHemisphere:
        {
            const Lanes u1 = m_Random.GetFloat(), u2 = m_Random.GetFloat(), u3 = m_Random.GetFloat();
            for (int j = 0; j < 4; ++j)
            {
                const float z = 1.0f - 2.0f * u1[j];
                const float phi = kTwoPi * u2[j];
                const float s = std::sqrt(std::max(1.0f - z * z, 0.0f));
                const float k = r * std::cbrt(ShapeLerp(1.0f, m, u3[j]));
                p[j] = Vector3f(s * std::cos(phi), s * std::sin(phi), z) * k;
                if (shape == kHemisphere)
                    p[j].z = std::fabs(p[j].z);
                d[j] = p[j];
            }
            break;
        }
        case kCone:
        case kConeVolume:
        {
            const Lanes u = m_Random.GetFloat();
            Lanes e1 = {}, e2 = {};
            const float a = randomDirectionAmount.Get();
            if (isCone && a > 0.0f)
                e1 = m_Random.GetFloat(), e2 = m_Random.GetFloat();
            Lanes v = {};
            if (!isCone)
                v = m_Random.GetFloat();
            for (int j = 0; j < 4; ++j)
            {
                const float rho = std::sqrt(ShapeLerp(1.0f, m, u[j]));
                float cx = rho * std::cos(theta[j]), cy = rho * std::sin(theta[j]);
                p[j] = Vector3f(r * cx, r * cy, 0.0f);
                if (isCone && a > 0.0f)
                {
                    const float psi = kTwoPi * e1[j];
                    const float rho2 = std::sqrt(ShapeLerp(1.0f, 0.01f, e2[j]));
                    cx += a * (rho2 * std::cos(psi) - cx);
                    cy += a * (rho2 * std::sin(psi) - cy);
                }
                d[j] = Vector3f(sinA * cx, sinA * cy, cosA);
                if (!isCone)
                {
                    const float l2 = SqrMagnitude(d[j]);
                    if (l2 > 1e-30f)
                        p[j] = p[j] + d[j] * (length.Get() * v[j] / std::sqrt(l2));
                }
            }
            break;
        }
        case kBox:
        {
            const Lanes u1 = m_Random.GetFloat(), u2 = m_Random.GetFloat(), u3 = m_Random.GetFloat();
            for (int j = 0; j < 4; ++j)
            {
                p[j] = Vector3f(0.5f - u1[j], 0.5f - u2[j], 0.5f - u3[j]);
                d[j] = Vector3f(0.0f, 0.0f, 1.0f);
            }
            break;
        }
        case kCircle:
        {
            const Lanes u = m_Random.GetFloat();
            const float inner = std::max(r * (1.0f - radiusThickness.Get()), 0.01f);
            for (int j = 0; j < 4; ++j)
            {
                const float rho = ShapeLerp(r, inner, u[j]);
                p[j] = d[j] = Vector3f(std::cos(theta[j]), std::sin(theta[j]), 0.0f) * rho;
            }
            break;
        }
        case kSingleSidedEdge:
            for (int j = 0; j < 4; ++j)
            {
                p[j] = Vector3f(2.0f * theta[j] - r, 0.0f, 0.0f);
                d[j] = Vector3f(0.0f, 1.0f, 0.0f);
            }
            break;
        case kBoxShell:
        case kBoxEdge:
            BoxSurface(m_Random, boxThickness, shape == kBoxEdge, p);
            for (Vector3f& v : d)
                v = Vector3f(0.0f, 0.0f, 1.0f);
            break;
        case kDonut:
        {
            const Lanes u1 = m_Random.GetFloat(), u2 = m_Random.GetFloat();
            const float dr = donutRadius.Get();
            const float inner = std::max(dr * (1.0f - radiusThickness.Get()), 0.01f);
            for (int j = 0; j < 4; ++j)
            {
                const float phi = kTwoPi * u1[j];
                const float t = ShapeLerp(dr, inner, u2[j]);
                const float ct = std::cos(theta[j]), st = std::sin(theta[j]);
                const float cp = std::cos(phi), sp = std::sin(phi);
                d[j] = Vector3f(ct * cp, st * cp, sp);
                p[j] = Vector3f((r + t * cp) * ct, (r + t * cp) * st, t * sp);
            }
            break;
        }
        default:
            return;
        }
        EmitterStoreData(context, block, p, d);
    }
}

void ShapeModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, float dt)
{
    const float t = state.playbackTime / settings.lengthInSec.Get();
    m_RadiusSpinPositionPrev = m_RadiusSpinPosition;
    m_RadiusSpinPosition += dt * radius.speed.Evaluate(t, 1.0f);
    m_ArcSpinPositionPrev = m_ArcSpinPosition;
    m_ArcSpinPosition += dt * arc.speed.Evaluate(t, 1.0f);
}

void ShapeModule::CalculateProceduralBounds(MinMaxAABB& bounds, const Vector3f& emitterScale,
                                            const Vector2f& distances) const
{
    const int shape = type.Get();
    // Retired types emit nothing: the caller's box stands (an empty direction box would make it infinite).
    if (IsRetired(shape))
        return;
    const float r = radius.value.Get();
    const float alpha = angle.Get() * kTwoPi / 360.0f;
    const float sinA = std::sin(alpha);
    const float l = length.Get();
    const float dr = donutRadius.Get();
    MinMaxAABB B;
    switch (shape)
    {
    case kSphere:
        B = MinMaxAABB(Vector3f(-r, -r, -r), Vector3f(r, r, r));
        break;
    case kHemisphere:
        B = MinMaxAABB(Vector3f(-r, -r, 0.0f), Vector3f(r, r, r));
        break;
    case kCone:
        B = MinMaxAABB(Vector3f(-r, -r, 0.0f), Vector3f(r, r, 0.0f));
        break;
    case kConeVolume:
    {
        const float w = r + l * sinA;
        B = MinMaxAABB(Vector3f(-w, -w, 0.0f), Vector3f(w, w, l * std::cos(alpha)));
        break;
    }
    case kCircle:
        B = MinMaxAABB(Vector3f(-r, -r, -0.1f), Vector3f(r, r, 0.1f));
        break;
    case kSingleSidedEdge:
        B = MinMaxAABB(Vector3f(-r, -0.1f, -0.1f), Vector3f(r, 0.1f, 0.1f));
        break;
    case kDonut:
        B = MinMaxAABB(Vector3f(-(r + dr), -(r + dr), -dr), Vector3f(r + dr, r + dr, dr));
        break;
    case kMesh:
    case kMeshRenderer:
    case kSkinnedMeshRenderer:
        B = MinMaxAABB(m_CachedMeshLocalAABB.GetMin(), m_CachedMeshLocalAABB.GetMax());
        break;
    default: // boxes
        B = MinMaxAABB(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f));
        break;
    }
    Quaternionf q = ShapeRotation(rotation);
    const float q2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    q = q2 <= 1e-30f ? Quaternionf::identity() : Quaternionf(q.x, q.y, q.z, q.w) * (1.0f / std::sqrt(q2));
    Matrix4x4f trs;
    trs.SetTRS(position, q, scale);
    MinMaxAABB placed;
    TransformAABBSlow(B, trs, placed);
    Vector3f lo = Scale(placed.m_Min, emitterScale), hi = Scale(placed.m_Max, emitterScale);
    // A mirrored emitter swaps an axis's corners: re-sorted.
    B = MinMaxAABB(Min(lo, hi), Max(lo, hi));

    float nearDistance = distances.x, farDistance = distances.y;
    MinMaxAABB E;
    const MinMaxAABB unit(Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f));
    const MinMaxAABB cone(Vector3f(-sinA, -sinA, 0.0f), Vector3f(sinA, sinA, 1.0f));
    if (randomDirectionAmount.Get() > 0.0f)
    {
        E = shape == kCone ? cone : unit;
        if (shape != kCone)
            nearDistance = std::fabs(nearDistance), farDistance = std::fabs(farDistance);
    }
    else if (shape == kHemisphere)
        E = MinMaxAABB(Vector3f(-1.0f, -1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    else if (shape == kCone || shape == kConeVolume)
        E = cone;
    else if (shape == kBox || shape == kBoxShell || shape == kBoxEdge)
        E = MinMaxAABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
    else if (shape == kSingleSidedEdge)
        E = MinMaxAABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f));
    else
        E = unit;
    Matrix4x4f turn;
    turn.SetTR(Vector3f(0.0f, 0.0f, 0.0f), q);
    MinMaxAABB turned;
    TransformAABBSlow(E, turn, turned);
    Vector3f mn = B.m_Min, mx = B.m_Max;
    for (int k = 0; k < 3; ++k)
    {
        mn[k] = std::min(mn[k], mn[k] + farDistance * turned.m_Min[k]);
        mx[k] = std::max(mx[k], mx[k] + farDistance * turned.m_Max[k]);
        const float a = nearDistance * turned.m_Min[k], b = nearDistance * turned.m_Max[k];
        mn[k] = std::min(mn[k], std::min(a, b));
        mx[k] = std::max(mx[k], std::max(a, b));
    }
    bounds = MinMaxAABB(mn, mx);
}

int ShapeModulePropertyBindings::GetPropertyCount()
{
    return kShapePropertyCount;
}

const char* ShapeModulePropertyBindings::GetPropertyName(int index)
{
    return index >= 1 && index < kShapePropertyCount ? kShapeNames[index - 1] : nullptr;
}

float ShapeModulePropertyBindings::GetFloatValue(const ShapeModule& module, int index)
{
    switch (index)
    {
    case 0:
        return module.GetEnabled() ? 1.0f : 0.0f;
    case 1:
        return module.radius.value.Get();
    case 2:
        return module.radius.spread.Get();
    case 3:
        return module.radius.speed.scalar;
    case 4:
        return module.radius.speed.minScalar;
    case 5:
        return module.radiusThickness.Get();
    case 6:
        return module.angle.Get();
    case 7:
        return module.length.Get();
    case 8:
        return module.boxThickness.x;
    case 9:
        return module.boxThickness.y;
    case 10:
        return module.boxThickness.z;
    case 11:
        return module.arc.value.Get();
    case 12:
        return module.arc.spread.Get();
    case 13:
        return module.arc.speed.scalar;
    case 14:
        return module.arc.speed.minScalar;
    case 15:
        return float(module.meshMaterialIndex.Get());
    case 16:
        return module.meshNormalOffset;
    case 17:
        return module.alignToDirection ? 1.0f : 0.0f;
    case 18:
        return module.randomDirectionAmount.Get();
    case 19:
        return module.sphericalDirectionAmount.Get();
    case 20:
        return module.randomPositionAmount.Get();
    case 21:
        return module.useMeshMaterialIndex ? 1.0f : 0.0f;
    case 22:
        return module.useMeshColors ? 1.0f : 0.0f;
    default:
        break;
    }
    if (index >= 23 && index <= 31)
    {
        const Vector3f* vectors[3] = {&module.position, &module.rotation, &module.scale};
        return (*vectors[(index - 23) / 3])[(index - 23) % 3];
    }
    return 0.0f;
}

void ShapeModulePropertyBindings::SetFloatValue(ShapeModule& module, int index, float value)
{
    const bool on = value > 0.001f || value < -0.001f;
    switch (index)
    {
    case 0:
        module.SetEnabled(on);
        return;
    case 1:
        module.radius.value = value;
        return;
    case 2:
        module.radius.spread = value;
        return;
    case 3:
        module.radius.speed.scalar = value, module.radius.speed.BuildCurves();
        return;
    case 4:
        module.radius.speed.minScalar = value, module.radius.speed.BuildCurves();
        return;
    case 5:
        module.radiusThickness = value;
        return;
    case 6:
        module.angle = value;
        return;
    case 7:
        module.length = value;
        return;
    case 8:
    case 9:
    case 10:
        module.boxThickness[index - 8] = value, module.ClampVectors();
        return;
    case 11:
        module.arc.value = value;
        return;
    case 12:
        module.arc.spread = value;
        return;
    case 13:
        module.arc.speed.scalar = value, module.arc.speed.BuildCurves();
        return;
    case 14:
        module.arc.speed.minScalar = value, module.arc.speed.BuildCurves();
        return;
    case 15:
        module.meshMaterialIndex = std::isfinite(value) ? int32_t(std::clamp(value, -1.0f, 2.0e9f)) : 0;
        return;
    case 16:
        module.meshNormalOffset = value;
        return;
    case 17:
        module.alignToDirection = on;
        return;
    case 18:
        module.randomDirectionAmount = value;
        return;
    case 19:
        module.sphericalDirectionAmount = value;
        return;
    case 20:
        module.randomPositionAmount = value;
        return;
    case 21:
        module.useMeshMaterialIndex = on;
        return;
    case 22:
        module.useMeshColors = on;
        return;
    default:
        break;
    }
    if (index >= 23 && index <= 31)
    {
        Vector3f* vectors[3] = {&module.position, &module.rotation, &module.scale};
        (*vectors[(index - 23) / 3])[(index - 23) % 3] = value;
        module.ClampVectors();
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(ShapeModule)
