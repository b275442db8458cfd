#pragma once
// Two-dimensional improved Perlin noise: the z = 0 slice of the 2002 reference
// noise, mirrored about both axes.
//
//   float n = PerlinNoise::Noise(x * spread, z * spread);   // roughly -1 to 1
//
// The noise is 0 at integer coordinates and repeats every 256 units.
#include <cstdint>

class PerlinNoise
{
public:
    // Not-a-number and infinite coordinates give 0.
    static float Noise(float x, float y);

    // The reference permutation of 0 to 255, stored twice in a row.
    static const int32_t kPermutation[512];
};
