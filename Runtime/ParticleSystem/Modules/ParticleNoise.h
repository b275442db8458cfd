#pragma once
// Gradient noise for the particle noise field: four points at a time, giving
// the analytic derivatives of the noise along each point's first two
// coordinates (never the value), and the octave sum of such evaluations.
//
//   particle_noise::Points p = {{x0, x1, x2, x3}, {y...}, {z...}};
//   particle_noise::Derivatives d = particle_noise::Perlin3D(p, 0.5f);
//   d = particle_noise::AccumulateNoise<3>(p, 0.5f, 3, 2.0f, 0.5f);
//
// Pure functions over constant tables; any thread.
#include <cstdint>

namespace particle_noise
{
struct Lanes
{
    float v[4];
};
struct Points
{
    Lanes x, y, z;
};
struct Derivatives
{
    Lanes x, y; // along the point's first and second coordinate
};

Derivatives Perlin1D(const Points& p, float frequency);
Derivatives Perlin2D(const Points& p, float frequency);
Derivatives Perlin3D(const Points& p, float frequency);

template <int D> Derivatives Perlin(const Points& p, float frequency);

// The octave sum normalised by its total amplitude; octaves <= 1 is one call.
template <int D>
Derivatives AccumulateNoise(const Points& p, float frequency, int octaves, float octaveScale, float octaveMultiplier);

// AccumulateNoise<3> of two groups of four points, bit for bit the same as two calls; on
// eight lanes at once where the processor has them (WideNoise3D()).
void AccumulateNoise3Pair(const Points (&p)[2], float frequency, int octaves, float octaveScale, float octaveMultiplier,
                          Derivatives (&out)[2]);
bool WideNoise3D();
} // namespace particle_noise
