#include "Runtime/ParticleSystem/Modules/ParticleNoise.h"

#include "Runtime/Math/PerlinNoise.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define PARTICLE_NOISE_WIDE 1
#define PARTICLE_NOISE_AVX2 __attribute__((target("avx2"), always_inline)) inline
#endif

namespace particle_noise
{
const int32_t* const kHashTable = PerlinNoise::kPermutation;

namespace
{
const float kR = 0.70710677f;
const float kGradients1D[2] = {1.0f, -1.0f};
const float kGradients2D[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {kR, kR}, {-kR, kR}, {kR, -kR}, {-kR, -kR}};
// The 3D gradients as rows of four (the last 0): the four-lane form fetches a lane's row in one load.
alignas(16) const float kGradients3D[16][4] = {{1, 1, 0, 0}, {-1, 1, 0, 0}, {1, -1, 0, 0}, {-1, -1, 0, 0},
                                               {1, 0, 1, 0}, {-1, 0, 1, 0}, {1, 0, -1, 0}, {-1, 0, -1, 0},
                                               {0, 1, 1, 0}, {0, -1, 1, 0}, {0, 1, -1, 0}, {0, -1, -1, 0},
                                               {1, 1, 0, 0}, {-1, 1, 0, 0}, {0, -1, 1, 0}, {0, -1, -1, 0}};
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
// The 3D hash chain folded into two tables, so that a lane's eight corner gradients take
// twelve loads in two dependent steps instead of fourteen in three:
//   Pair[x][y] = P[P[x] + y]                      for x, y in 0..256
//   Rows[c][s] = 16 (P[s + c] & 15)               for s in 0..510, c in 0..1
// where P is the permutation (indices stay inside its 512 entries); a row is the byte
// offset of its gradient in kGradients3D.
struct FoldedHash
{
    uint8_t pair[257][257];
    uint8_t rows[2][511];
    // Both hashes of s for the wide form, P[s] & 15 | (P[s + 1] & 15) << 8 (one entry of
    // padding for four-byte gathers).
    uint16_t hashes[511 + 1];
    // The top byte of half of each gradient component (0x3F: 0.5, 0xBF: -0.5, 0: 0), by hash.
    alignas(16) uint8_t halfGradients[3][16];
    FoldedHash()
    {
        for (int x = 0; x <= 256; ++x)
            for (int y = 0; y <= 256; ++y)
                pair[x][y] = uint8_t(kHashTable[kHashTable[x] + y]);
        for (int i = 0; i < 511; ++i)
            rows[0][i] = uint8_t(16 * (kHashTable[i] & 15)), rows[1][i] = uint8_t(16 * (kHashTable[i + 1] & 15));
        for (int i = 0; i < 511 + 1; ++i)
            hashes[i] = i < 511 ? uint16_t((kHashTable[i] & 15) | (kHashTable[i + 1] & 15) << 8) : 0;
        for (int h = 0; h < 16; ++h)
            for (int a = 0; a < 3; ++a)
                halfGradients[a][h] = kGradients3D[h][a] > 0.0f ? 0x3F : kGradients3D[h][a] < 0.0f ? 0xBF : 0;
    }
};
const FoldedHash& GetFoldedHash()
{
    static const FoldedHash s_Folded;
    return s_Folded;
}

// Point<3> on four lanes. The hash chains go lane by lane (there is no gather); each
// lane's eight gradients are one row load each, turned into per-axis vectors by a
// transpose. The corner loops are unrolled so that every corner's values stay in registers.
__attribute__((always_inline)) inline Derivatives Evaluate3(const Points& p, float frequency)
{
    const __m128 freq = _mm_set1_ps(frequency), one = _mm_set1_ps(1.0f);
    const float* const coordinates[3] = {p.x.v, p.y.v, p.z.v};
    __m128 f[3], u[3], du[3];
    alignas(16) int32_t idx[3][4];
#pragma GCC unroll 3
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
    }
    // rows[corner][lane]: that lane's gradient at the corner.
    const float* rows[8][4];
    const FoldedHash& folded = GetFoldedHash();
#pragma GCC unroll 4
    for (int lane = 0; lane < 4; ++lane)
    {
        const int32_t x = idx[0][lane], y = idx[1][lane], z = idx[2][lane];
        const uint8_t* const pair0 = folded.pair[x];
        const uint8_t* const pair1 = folded.pair[x + 1];
        // Corners a | b << 1 | c << 2.
        const int32_t second[4] = {pair0[y] + z, pair1[y] + z, pair0[y + 1] + z, pair1[y + 1] + z};
        const char* const base = reinterpret_cast<const char*>(kGradients3D);
#pragma GCC unroll 8
        for (int corner = 0; corner < 8; ++corner)
            rows[corner][lane] = reinterpret_cast<const float*>(base + folded.rows[corner >> 2][second[corner & 3]]);
    }
    // The trilinear blend of the gradients and of the edge differences as nested lerps: the
    // scalar form's weighted corner sums, regrouped (equal up to rounding, and fewer operations).
    // Corners go in pairs along x, each pair's gradients blended as soon as they are loaded.
    auto lerp = [](__m128 a, __m128 b, __m128 t) { return _mm_add_ps(a, _mm_mul_ps(t, _mm_sub_ps(b, a))); };
    const __m128 fm1[3] = {_mm_sub_ps(f[0], one), _mm_sub_ps(f[1], one), _mm_sub_ps(f[2], one)};
    __m128 n[8], bx[4], by[4], ex[4];
#pragma GCC unroll 4
    for (int pair = 0; pair < 4; ++pair)
    {
        const __m128 oy = (pair & 1) ? fm1[1] : f[1], oz = (pair & 2) ? fm1[2] : f[2];
        __m128 g[2][3];
#pragma GCC unroll 2
        for (int side = 0; side < 2; ++side)
        {
            const int corner = 2 * pair + side;
            __m128 r0 = _mm_load_ps(rows[corner][0]), r1 = _mm_load_ps(rows[corner][1]);
            __m128 r2 = _mm_load_ps(rows[corner][2]), r3 = _mm_load_ps(rows[corner][3]);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            g[side][0] = r0, g[side][1] = r1, g[side][2] = r2;
            n[corner] =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(r0, side ? fm1[0] : f[0]), _mm_mul_ps(r1, oy)), _mm_mul_ps(r2, oz));
        }
        bx[pair] = lerp(g[0][0], g[1][0], u[0]);
        by[pair] = lerp(g[0][1], g[1][1], u[0]);
        ex[pair] = _mm_sub_ps(n[2 * pair + 1], n[2 * pair]);
    }
    const __m128 ey[4] = {_mm_sub_ps(n[2], n[0]), _mm_sub_ps(n[3], n[1]), _mm_sub_ps(n[6], n[4]),
                          _mm_sub_ps(n[7], n[5])};
    auto bilinear = [&](const __m128(&v)[4], __m128 s, __m128 t)
    { return lerp(lerp(v[0], v[1], s), lerp(v[2], v[3], s), t); };
    const __m128 differenceX = bilinear(ex, u[1], u[2]);
    const __m128 differenceY = bilinear(ey, u[0], u[2]);
    const __m128 result[2] = {_mm_mul_ps(freq, _mm_add_ps(bilinear(bx, u[1], u[2]), _mm_mul_ps(du[0], differenceX))),
                              _mm_mul_ps(freq, _mm_add_ps(bilinear(by, u[1], u[2]), _mm_mul_ps(du[1], differenceY)))};
    Derivatives out;
    _mm_storeu_ps(out.x.v, result[0]);
    _mm_storeu_ps(out.y.v, result[1]);
    return out;
}
#endif

#if defined(PARTICLE_NOISE_WIDE)
// Evaluate3 on eight lanes with the same operations in the same order (no fused
// multiply-adds), so every lane's result is bit for bit that of the four-lane form. The hash
// chains are gathers over the folded tables, and a corner's gradient components come from
// its hash through byte shuffles instead of row loads and a transpose.
struct WideTables
{
    // FoldedHash::halfGradients in both 16-byte halves: a shuffle by hash gives half a
    // gradient component, an addition the component.
    __m256i component[3];
};

PARTICLE_NOISE_AVX2 __m256 Lerp8(__m256 a, __m256 b, __m256 t)
{
    return _mm256_add_ps(a, _mm256_mul_ps(t, _mm256_sub_ps(b, a)));
}
PARTICLE_NOISE_AVX2 __m256 Bilinear8(__m256 v0, __m256 v1, __m256 v2, __m256 v3, __m256 s, __m256 t)
{
    return Lerp8(Lerp8(v0, v1, s), Lerp8(v2, v3, s), t);
}

struct WideResult
{
    __m256 x, y;
};

PARTICLE_NOISE_AVX2 WideResult Evaluate3Wide(const __m256 (&c)[3], float frequency, const WideTables& tables)
{
    const __m256 freq = _mm256_set1_ps(frequency), one = _mm256_set1_ps(1.0f);
    __m256 f[3], u[3], du[3], fm1[3];
    __m256i idx[3];
#pragma GCC unroll 3
    for (int a = 0; a < 3; ++a)
    {
        const __m256 t = _mm256_mul_ps(c[a], freq);
        __m256 cell = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(t));
        cell = _mm256_sub_ps(cell, _mm256_and_ps(_mm256_cmp_ps(cell, t, _CMP_GT_OS), one));
        const __m256 x = _mm256_sub_ps(t, cell);
        f[a] = x;
        idx[a] = _mm256_and_si256(_mm256_cvttps_epi32(cell), _mm256_set1_epi32(255));
        u[a] = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(x, x), x),
                             _mm256_add_ps(_mm256_mul_ps(x, _mm256_sub_ps(_mm256_mul_ps(x, _mm256_set1_ps(6.0f)),
                                                                          _mm256_set1_ps(15.0f))),
                                           _mm256_set1_ps(10.0f)));
        fm1[a] = _mm256_sub_ps(x, one);
        du[a] = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(30.0f), x), x), fm1[a]), fm1[a]);
    }
    // Pair[x][y] as a byte at offset 257 x + y: one four-byte gather gives Pair[x][y] and
    // Pair[x][y + 1] (reading at most three bytes past the last entry, inside the tables that
    // follow), and one more the same for x + 1. Then one gather of both hashes of each.
    const FoldedHash& folded = GetFoldedHash();
    const int* const pairBase = reinterpret_cast<const int*>(&folded.pair[0][0]);
    const int* const hashBase = reinterpret_cast<const int*>(folded.hashes);
    const __m256i byteMask = _mm256_set1_epi32(255);
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(idx[0], _mm256_set1_epi32(257)), idx[1]);
    const __m256i pairs[2] = {_mm256_i32gather_epi32(pairBase, at, 1),
                              _mm256_i32gather_epi32(pairBase, _mm256_add_epi32(at, _mm256_set1_epi32(257)), 1)};
    // hashes[corner a | b << 1] holds corner c = 0 in its low byte, c = 1 in the next.
    __m256i hashes[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
    {
        const __m256i second =
            _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(pairs[k & 1], 8 * (k >> 1)), byteMask), idx[2]);
        hashes[k] = _mm256_i32gather_epi32(hashBase, second, 2);
    }
    // A hash shifted into a lane's top byte; the other three bytes get their top bit set, so
    // that the shuffle zeroes them.
    const __m256i lowBytes = _mm256_set1_epi32(int32_t(0x00808080u));
    __m256 n[8], bx[4], by[4], ex[4];
#pragma GCC unroll 4
    for (int pair = 0; pair < 4; ++pair)
    {
        const __m256 oy = (pair & 1) ? fm1[1] : f[1], oz = (pair & 2) ? fm1[2] : f[2];
        __m256 g[2][3];
#pragma GCC unroll 2
        for (int side = 0; side < 2; ++side)
        {
            const int corner = 2 * pair + side;
            const __m256i h = _mm256_or_si256(_mm256_slli_epi32(hashes[corner & 3], (corner >> 2) ? 16 : 24), lowBytes);
#pragma GCC unroll 3
            for (int a = 0; a < 3; ++a)
            {
                const __m256 half = _mm256_castsi256_ps(_mm256_shuffle_epi8(tables.component[a], h));
                g[side][a] = _mm256_add_ps(half, half);
            }
            n[corner] = _mm256_add_ps(
                _mm256_add_ps(_mm256_mul_ps(g[side][0], side ? fm1[0] : f[0]), _mm256_mul_ps(g[side][1], oy)),
                _mm256_mul_ps(g[side][2], oz));
        }
        bx[pair] = Lerp8(g[0][0], g[1][0], u[0]);
        by[pair] = Lerp8(g[0][1], g[1][1], u[0]);
        ex[pair] = _mm256_sub_ps(n[2 * pair + 1], n[2 * pair]);
    }
    const __m256 differenceX = Bilinear8(ex[0], ex[1], ex[2], ex[3], u[1], u[2]);
    const __m256 differenceY = Bilinear8(_mm256_sub_ps(n[2], n[0]), _mm256_sub_ps(n[3], n[1]),
                                         _mm256_sub_ps(n[6], n[4]), _mm256_sub_ps(n[7], n[5]), u[0], u[2]);
    WideResult r;
    r.x = _mm256_mul_ps(
        freq, _mm256_add_ps(Bilinear8(bx[0], bx[1], bx[2], bx[3], u[1], u[2]), _mm256_mul_ps(du[0], differenceX)));
    r.y = _mm256_mul_ps(
        freq, _mm256_add_ps(Bilinear8(by[0], by[1], by[2], by[3], u[1], u[2]), _mm256_mul_ps(du[1], differenceY)));
    return r;
}

__attribute__((target("avx2"))) void AccumulateWide(const Points (&p)[2], float frequency, int octaves,
                                                    float octaveScale, float octaveMultiplier, Derivatives (&out)[2])
{
    WideTables tables;
    const FoldedHash& folded = GetFoldedHash();
    for (int a = 0; a < 3; ++a)
        tables.component[a] =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(folded.halfGradients[a])));
    const __m256 c[3] = {_mm256_setr_m128(_mm_loadu_ps(p[0].x.v), _mm_loadu_ps(p[1].x.v)),
                         _mm256_setr_m128(_mm_loadu_ps(p[0].y.v), _mm_loadu_ps(p[1].y.v)),
                         _mm256_setr_m128(_mm_loadu_ps(p[0].z.v), _mm_loadu_ps(p[1].z.v))};
    WideResult sum = Evaluate3Wide(c, frequency, tables);
    float freq = frequency, amplitude = 1.0f, total = 1.0f;
    for (int octave = 2; octave <= octaves; ++octave)
    {
        freq *= octaveScale;
        amplitude *= octaveMultiplier;
        total += amplitude;
        const WideResult next = Evaluate3Wide(c, freq, tables);
        const __m256 a = _mm256_set1_ps(amplitude);
        sum.x = _mm256_add_ps(sum.x, _mm256_mul_ps(a, next.x));
        sum.y = _mm256_add_ps(sum.y, _mm256_mul_ps(a, next.y));
    }
    const __m256 x = _mm256_div_ps(sum.x, _mm256_set1_ps(total)), y = _mm256_div_ps(sum.y, _mm256_set1_ps(total));
    _mm_storeu_ps(out[0].x.v, _mm256_castps256_ps128(x));
    _mm_storeu_ps(out[1].x.v, _mm256_extractf128_ps(x, 1));
    _mm_storeu_ps(out[0].y.v, _mm256_castps256_ps128(y));
    _mm_storeu_ps(out[1].y.v, _mm256_extractf128_ps(y, 1));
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
#if defined(__SSE2__)
    // The same sums on four lanes at once.
    if constexpr (D == 3)
    {
        const Derivatives first = Evaluate3(p, frequency);
        __m128 x = _mm_loadu_ps(first.x.v), y = _mm_loadu_ps(first.y.v);
        float freq = frequency, amplitude = 1.0f, total = 1.0f;
        for (int octave = 2; octave <= octaves; ++octave)
        {
            freq *= octaveScale;
            amplitude *= octaveMultiplier;
            total += amplitude;
            const Derivatives next = Evaluate3(p, freq);
            const __m128 a = _mm_set1_ps(amplitude);
            x = _mm_add_ps(x, _mm_mul_ps(a, _mm_loadu_ps(next.x.v)));
            y = _mm_add_ps(y, _mm_mul_ps(a, _mm_loadu_ps(next.y.v)));
        }
        Derivatives r;
        _mm_storeu_ps(r.x.v, _mm_div_ps(x, _mm_set1_ps(total)));
        _mm_storeu_ps(r.y.v, _mm_div_ps(y, _mm_set1_ps(total)));
        return r;
    }
#endif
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

bool WideNoise3D()
{
#if defined(PARTICLE_NOISE_WIDE)
    static const bool s_Wide = __builtin_cpu_supports("avx2");
    return s_Wide;
#else
    return false;
#endif
}

void AccumulateNoise3Pair(const Points (&p)[2], float frequency, int octaves, float octaveScale, float octaveMultiplier,
                          Derivatives (&out)[2])
{
#if defined(PARTICLE_NOISE_WIDE)
    if (WideNoise3D())
    {
        AccumulateWide(p, frequency, octaves, octaveScale, octaveMultiplier, out);
        return;
    }
#endif
    for (int half = 0; half < 2; ++half)
        out[half] = AccumulateNoise<3>(p[half], frequency, octaves, octaveScale, octaveMultiplier);
}

template Derivatives Perlin<1>(const Points&, float);
template Derivatives Perlin<2>(const Points&, float);
template Derivatives Perlin<3>(const Points&, float);
template Derivatives AccumulateNoise<1>(const Points&, float, int, float, float);
template Derivatives AccumulateNoise<2>(const Points&, float, int, float, float);
template Derivatives AccumulateNoise<3>(const Points&, float, int, float, float);
} // namespace particle_noise
