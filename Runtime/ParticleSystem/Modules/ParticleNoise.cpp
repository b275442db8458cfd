#include "Runtime/ParticleSystem/Modules/ParticleNoise.h"

#include "Runtime/Math/PerlinNoise.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace particle_noise
{
const int32_t* const kHashTable = PerlinNoise::kPermutation;

namespace
{
const float kR = 0.70710677f;
const float kGradients1D[2] = {1.0f, -1.0f};
const float kGradients2D[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {kR, kR}, {-kR, kR}, {kR, -kR}, {-kR, -kR}};
const float kGradients3D[16][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                   {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1},
                                   {1, 1, 0},  {-1, 1, 0},  {0, -1, 1}, {0, -1, -1}};
const float kSqrt2 = 1.4142135f;

// Lattice index (masked) and fraction of one coordinate.
inline void Lattice(float c, float frequency, int32_t& index, float& f)
{
    const float t = c * frequency;
    float cell = float(int32_t(t)); // truncation towards zero, then down where it rounded up
    if (cell > t)
        cell -= 1.0f;
    f = t - cell;
    index = int32_t(cell) & 255;
}

inline float Fade(float f)
{
    return f * f * f * (f * (f * 6.0f - 15.0f) + 10.0f);
}
inline float FadeDerivative(float f)
{
    return 30.0f * f * f * (f - 1.0f) * (f - 1.0f);
}

// The derivatives of one point in D dimensions along its first two coordinates.
template <int D> void Point(const float (&c)[3], float frequency, float& outX, float& outY)
{
    int32_t idx[3] = {0, 0, 0};
    float f[3] = {0, 0, 0}, u[3] = {0, 0, 0}, du[3] = {0, 0, 0};
    for (int a = 0; a < D; ++a)
    {
        Lattice(c[a], frequency, idx[a], f[a]);
        u[a] = Fade(f[a]);
        du[a] = FadeDerivative(f[a]);
    }
    constexpr int kCorners = 1 << D;
    float g[kCorners][3] = {};
    for (int corner = 0; corner < kCorners; ++corner)
    {
        const int a = corner & 1, b = (corner >> 1) & 1, cc = (corner >> 2) & 1;
        if constexpr (D == 1)
            g[corner][0] = kGradients1D[kHashTable[idx[0] + a] & 1];
        else if constexpr (D == 2)
        {
            const int32_t h = kHashTable[kHashTable[idx[0] + a] + idx[1] + b] & 7;
            g[corner][0] = kGradients2D[h][0], g[corner][1] = kGradients2D[h][1];
        }
        else
        {
            const int32_t x = kHashTable[kHashTable[idx[0] + a] + idx[1] + b] + idx[2];
            const int32_t h = kHashTable[x + cc] & 15;
            g[corner][0] = kGradients3D[h][0], g[corner][1] = kGradients3D[h][1], g[corner][2] = kGradients3D[h][2];
        }
    }
    float n[kCorners];
    for (int corner = 0; corner < kCorners; ++corner)
    {
        n[corner] = 0.0f;
        for (int a = 0; a < D; ++a)
            n[corner] += g[corner][a] * (f[a] - float((corner >> a) & 1));
    }
    float result[2] = {0.0f, 0.0f};
    for (int m = 0; m < D && m < 2; ++m)
    {
        float blend = 0.0f, difference = 0.0f;
        for (int corner = 0; corner < kCorners; ++corner)
        {
            float w = 1.0f, wOthers = 1.0f;
            for (int a = 0; a < D; ++a)
            {
                const float wa = ((corner >> a) & 1) ? u[a] : 1.0f - u[a];
                w *= wa;
                if (a != m)
                    wOthers *= wa;
            }
            blend += w * g[corner][m];
            if ((corner >> m) & 1)
                difference += wOthers * (n[corner] - n[corner ^ (1 << m)]);
        }
        result[m] = blend + du[m] * difference;
    }
    const float scale = (D == 1 ? 2.0f : D == 2 ? kSqrt2 : 1.0f) * frequency;
    outX = scale * result[0];
    outY = scale * result[1];
}

#if defined(__SSE2__)
// kGradients3D[h] for four hashes h in 0..15 from their bits: every component is 0 or +-1.
inline void GradientsFromHashes(__m128i h, __m128 (&g)[3])
{
    auto is = [&](int value) { return _mm_cmpeq_epi32(h, _mm_set1_epi32(value)); };
    auto bit = [&](int mask) { return _mm_cmpeq_epi32(_mm_and_si128(h, _mm_set1_epi32(mask)), _mm_set1_epi32(mask)); };
    auto select = [](__m128i mask, __m128i a, __m128i b)
    { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); };
    const __m128i below4 = _mm_cmplt_epi32(h, _mm_set1_epi32(4)), below8 = _mm_cmplt_epi32(h, _mm_set1_epi32(8));
    const __m128i below12 = _mm_cmplt_epi32(h, _mm_set1_epi32(12)), from14 = _mm_cmpgt_epi32(h, _mm_set1_epi32(13));
    const __m128i odd = bit(1), second = bit(2);
    const __m128i eightToEleven = _mm_andnot_si128(below8, below12);
    const __m128i fourToSeven = _mm_andnot_si128(below4, below8);
    // x: +-1 (by bit 0) below 8 and at 12, 13; y: all but 4..7, by bit 0 in 8..11, else bit 1;
    // z: 4..11 by bit 1 and 14, 15 by bit 0.
    const __m128i used[3] = {_mm_or_si128(below8, _mm_or_si128(is(12), is(13))),
                             _mm_xor_si128(fourToSeven, _mm_set1_epi32(-1)),
                             _mm_or_si128(_mm_andnot_si128(below4, below12), from14)};
    const __m128i negative[3] = {odd, select(eightToEleven, odd, second), select(from14, odd, second)};
    const __m128 oneValue = _mm_set1_ps(1.0f), signBit = _mm_castsi128_ps(_mm_set1_epi32(int(0x80000000u)));
    for (int a = 0; a < 3; ++a)
        g[a] = _mm_and_ps(_mm_castsi128_ps(used[a]),
                          _mm_xor_ps(oneValue, _mm_and_ps(_mm_castsi128_ps(negative[a]), signBit)));
}

// Point<3> on four lanes: the same operations in the same order, so the same results;
// only the table look-ups go lane by lane.
Derivatives Evaluate3(const Points& p, float frequency)
{
    const __m128 freq = _mm_set1_ps(frequency), one = _mm_set1_ps(1.0f);
    const float* const coordinates[3] = {p.x.v, p.y.v, p.z.v};
    __m128 f[3], u[3], du[3], uc[3];
    alignas(16) int32_t idx[3][4];
    for (int a = 0; a < 3; ++a)
    {
        const __m128 t = _mm_mul_ps(_mm_loadu_ps(coordinates[a]), freq);
        __m128 cell = _mm_cvtepi32_ps(_mm_cvttps_epi32(t));
        cell = _mm_sub_ps(cell, _mm_and_ps(_mm_cmpgt_ps(cell, t), one));
        f[a] = _mm_sub_ps(t, cell);
        _mm_store_si128(reinterpret_cast<__m128i*>(idx[a]), _mm_and_si128(_mm_cvttps_epi32(cell), _mm_set1_epi32(255)));
        const __m128 x = f[a];
        u[a] = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(x, x), x),
                          _mm_add_ps(_mm_mul_ps(x, _mm_sub_ps(_mm_mul_ps(x, _mm_set1_ps(6.0f)), _mm_set1_ps(15.0f))),
                                     _mm_set1_ps(10.0f)));
        const __m128 xm1 = _mm_sub_ps(x, one);
        du[a] = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(30.0f), x), x), xm1), xm1);
        uc[a] = _mm_sub_ps(one, u[a]);
    }
    alignas(16) int32_t hashes[8][4];
    for (int lane = 0; lane < 4; ++lane)
        for (int a = 0; a < 2; ++a)
        {
            const int32_t first = kHashTable[idx[0][lane] + a];
            for (int b = 0; b < 2; ++b)
            {
                const int32_t second = kHashTable[first + idx[1][lane] + b] + idx[2][lane];
                for (int c = 0; c < 2; ++c)
                    hashes[a | (b << 1) | (c << 2)][lane] = kHashTable[second + c] & 15;
            }
        }
    __m128 G[8][3], n[8];
    for (int corner = 0; corner < 8; ++corner)
    {
        GradientsFromHashes(_mm_load_si128(reinterpret_cast<const __m128i*>(hashes[corner])), G[corner]);
        n[corner] = _mm_setzero_ps();
        for (int a = 0; a < 3; ++a)
        {
            const __m128 offset = ((corner >> a) & 1) ? _mm_sub_ps(f[a], one) : f[a];
            n[corner] = _mm_add_ps(n[corner], _mm_mul_ps(G[corner][a], offset));
        }
    }
    __m128 result[2];
    for (int m = 0; m < 2; ++m)
    {
        __m128 blend = _mm_setzero_ps(), difference = _mm_setzero_ps();
        for (int corner = 0; corner < 8; ++corner)
        {
            __m128 w = one, wOthers = one;
            for (int a = 0; a < 3; ++a)
            {
                const __m128 wa = ((corner >> a) & 1) ? u[a] : uc[a];
                w = _mm_mul_ps(w, wa);
                if (a != m)
                    wOthers = _mm_mul_ps(wOthers, wa);
            }
            blend = _mm_add_ps(blend, _mm_mul_ps(w, G[corner][m]));
            if ((corner >> m) & 1)
                difference = _mm_add_ps(difference, _mm_mul_ps(wOthers, _mm_sub_ps(n[corner], n[corner ^ (1 << m)])));
        }
        result[m] = _mm_mul_ps(freq, _mm_add_ps(blend, _mm_mul_ps(du[m], difference)));
    }
    Derivatives out;
    _mm_storeu_ps(out.x.v, result[0]);
    _mm_storeu_ps(out.y.v, result[1]);
    return out;
}
#endif

template <int D> Derivatives Evaluate(const Points& p, float frequency)
{
#if defined(__SSE2__)
    if constexpr (D == 3)
        return Evaluate3(p, frequency);
#endif
    Derivatives out;
    for (int lane = 0; lane < 4; ++lane)
    {
        const float c[3] = {p.x.v[lane], p.y.v[lane], p.z.v[lane]};
        Point<D>(c, frequency, out.x.v[lane], out.y.v[lane]);
    }
    return out;
}
} // namespace

Derivatives Perlin1D(const Points& p, float frequency)
{
    return Evaluate<1>(p, frequency);
}
Derivatives Perlin2D(const Points& p, float frequency)
{
    return Evaluate<2>(p, frequency);
}
Derivatives Perlin3D(const Points& p, float frequency)
{
    return Evaluate<3>(p, frequency);
}

template <int D> Derivatives Perlin(const Points& p, float frequency)
{
    return Evaluate<D>(p, frequency);
}

template <int D>
Derivatives AccumulateNoise(const Points& p, float frequency, int octaves, float octaveScale, float octaveMultiplier)
{
    Derivatives r = Evaluate<D>(p, frequency);
    float freq = frequency, amplitude = 1.0f, total = 1.0f;
    for (int octave = 2; octave <= octaves; ++octave)
    {
        freq *= octaveScale;
        amplitude *= octaveMultiplier;
        total += amplitude;
        const Derivatives next = Evaluate<D>(p, freq);
        for (int lane = 0; lane < 4; ++lane)
        {
            r.x.v[lane] += amplitude * next.x.v[lane];
            r.y.v[lane] += amplitude * next.y.v[lane];
        }
    }
    for (int lane = 0; lane < 4; ++lane)
        r.x.v[lane] /= total, r.y.v[lane] /= total;
    return r;
}

template Derivatives Perlin<1>(const Points&, float);
template Derivatives Perlin<2>(const Points&, float);
template Derivatives Perlin<3>(const Points&, float);
template Derivatives AccumulateNoise<1>(const Points&, float, int, float, float);
template Derivatives AccumulateNoise<2>(const Points&, float, int, float, float);
template Derivatives AccumulateNoise<3>(const Points&, float, int, float, float);
} // namespace particle_noise
