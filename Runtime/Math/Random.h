#pragma once
// xorshift128 random numbers: one generator (Rand) and four lanes side by side
// (RandN) for batch work.
//
//   Rand rand(seed);
//   uint32_t bits = rand.Get();
//   float f = RangedRandom(rand, 0.0f, 10.0f);     // in [0, 10]
//   int i = RangedRandom(rand, 0, 6);              // in [0, 6)
//
//   RandN lanes;                                   // every lane in the seed-0 state
//   lanes.SetSeed(particleSeed);                   // lane i from seed + 367 i
//   std::array<uint32_t, 4> draws = lanes.Get();
//
// GetScriptingRand is the generator behind the script random functions; it has
// no lock and belongs to the main thread.
#include <array>
#include <cstdint>

namespace random_detail
{
// x, y, z, w of a seed: x = seed, then each word 1812433253 times the previous plus 1.
constexpr uint32_t NextSeedWord(uint32_t previous)
{
    return previous * 1812433253u + 1u;
}
} // namespace random_detail

class Rand
{
public:
    constexpr explicit Rand(uint32_t seed = 0) { SetSeed(seed); }

    constexpr void SetSeed(uint32_t seed)
    {
        x = seed;
        y = random_detail::NextSeedWord(x);
        z = random_detail::NextSeedWord(y);
        w = random_detail::NextSeedWord(z);
    }

    // One xorshift128 step; the draw is the new w.
    constexpr uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // In [0, 1], both ends included.
    float GetFloat() { return GetFloatFromInt(Get()); }
    // The low 23 bits times the float with bits 0x34000001 (about 1 / 8388607).
    static float GetFloatFromInt(uint32_t value);

    // The state, for callers that step it themselves.
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
    uint32_t w = 0;
};

// f * min + (1 - f) * max with f = rand.GetFloat().
float RangedRandom(Rand& rand, float min, float max);
// min + (draw mod (max - min)) when min < max, so in [min, max); min - (draw mod
// (min - max)) when min > max, so in (max, min]; min itself, without a draw, when
// they are equal. The difference is unsigned, so the full int range works.
int RangedRandom(Rand& rand, int min, int max);

// The generator of the script random functions, seeded from the calendar time
// when the module's statics are initialised.
Rand& GetScriptingRand();

class RandN
{
public:
    // Every lane in the seed-0 state (0, 1, 0x6C078966, 0x714ACB3F).
    RandN();
    // Lane i from seed + 367 i (wrapping).
    void SetSeed(uint32_t seed);
    // One step of every lane; lane i's draw is its new w.
    std::array<uint32_t, 4> Get();
    // Each lane's draw as Rand::GetFloatFromInt.
    std::array<float, 4> GetFloat();

    // Component-wise: the four x words, then the four y, z and w words.
    uint32_t x[4];
    uint32_t y[4];
    uint32_t z[4];
    uint32_t w[4];
};
