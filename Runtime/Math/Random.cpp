/*
 * Turns xorshift128 draws into floats and bounded ints, holds the global generator for scripts,
 * and steps four generators side by side. The ranged functions advance the Rand they are given, so
 * results depend on the order of calls that share it. RandN takes each lane's start state from a
 * Rand and then repeats that generator's step on its own arrays.
 */
#include "Runtime/Math/Random.h"

#include <bit>
#include <ctime>

float Rand::GetFloatFromInt(uint32_t value)
{
    // Slightly above 2^-23, so that the largest 23-bit value reaches 1.
    constexpr float kScale = std::bit_cast<float>(0x34000001u);
    // A 23-bit integer converts to float exactly. For 8388607 the product is 1 - 2^-46, which
    // rounds to 1.
    return static_cast<float>(value & 0x7FFFFFu) * kScale;
}

float RangedRandom(Rand& rand, float min, float max)
{
    const float f = rand.GetFloat();
    // The weight runs downwards: a draw of 0 gives max and a draw of 1 gives min.
    return f * min + (1.0f - f) * max;
}

int RangedRandom(Rand& rand, int min, int max)
{
    if (min == max)
        return min;
    const uint32_t umin = static_cast<uint32_t>(min);
    const uint32_t umax = static_cast<uint32_t>(max);
    // Unsigned throughout: the difference and the result wrap instead of overflowing.
    if (min < max)
        return static_cast<int>(umin + rand.Get() % (umax - umin));
    // With min 5 and max 2 the remainder is 0 to 2, so the result is 5, 4 or 3.
    return static_cast<int>(umin - rand.Get() % (umin - umax));
}

// Constant-initialised, so that a use from another static constructor never sees
// the all-zero state (which xorshift never leaves).
constinit Rand gScriptingRand(0);

namespace random_detail
{
struct ScriptingRandSeeding
{
    ScriptingRandSeeding() { gScriptingRand.SetSeed(static_cast<uint32_t>(std::time(nullptr))); }
};
// Until this dynamic initialiser runs, the generator is in its seed-0 state.
ScriptingRandSeeding s_ScriptingRandSeeding;
} // namespace random_detail

Rand& GetScriptingRand()
{
    return gScriptingRand;
}

RandN::RandN()
{
    const Rand seedZero(0);
    for (int i = 0; i < 4; ++i)
    {
        x[i] = seedZero.x;
        y[i] = seedZero.y;
        z[i] = seedZero.z;
        w[i] = seedZero.w;
    }
}

void RandN::SetSeed(uint32_t seed)
{
    for (uint32_t i = 0; i < 4; ++i)
    {
        const Rand lane(seed + 367u * i);
        x[i] = lane.x;
        y[i] = lane.y;
        z[i] = lane.z;
        w[i] = lane.w;
    }
}

std::array<uint32_t, 4> RandN::Get()
{
    std::array<uint32_t, 4> draws;
    for (int i = 0; i < 4; ++i)
    {
        // Same step as Rand::Get, so lane i yields the sequence of a Rand seeded with seed + 367
        // i.
        const uint32_t t = x[i] ^ (x[i] << 11);
        x[i] = y[i];
        y[i] = z[i];
        z[i] = w[i];
        w[i] = w[i] ^ (w[i] >> 19) ^ t ^ (t >> 8);
        draws[i] = w[i];
    }
    return draws;
}

std::array<float, 4> RandN::GetFloat()
{
    const std::array<uint32_t, 4> draws = Get();
    std::array<float, 4> result;
    for (int i = 0; i < 4; ++i)
        result[i] = Rand::GetFloatFromInt(draws[i]);
    return result;
}
