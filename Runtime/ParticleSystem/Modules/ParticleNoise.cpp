#include "Runtime/ParticleSystem/Modules/ParticleNoise.h"

#include "Runtime/Math/PerlinNoise.h"

#include <cmath>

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

template <int D> Derivatives Evaluate(const Points& p, float frequency)
{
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
