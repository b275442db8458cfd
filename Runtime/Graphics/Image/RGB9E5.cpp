/*
 * Clamps the three channels, takes one shared exponent from the largest of them, and rounds each
 * channel to a 9-bit mantissa at that scale.
 */
#include "Runtime/Graphics/Image/RGB9E5.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rgb9e5_detail
{
constexpr float kMax = 65408.0f; // (511 / 512) x 2^16

float ClampChannel(float v)
{
    if (!(v > 0.0f)) // also catches not-a-number
        return 0.0f;
    return std::min(v, kMax);
}

// floor(log2(v)) from the float's exponent field; -127 for zero.
int FloorLog2(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return int((bits >> 23) & 0xFFu) - 127;
}
} // namespace rgb9e5_detail

void float3_to_rgb9e5(const ColorRGBAf& color, uint32_t& out)
{
    using namespace rgb9e5_detail;
    const float r = ClampChannel(color.r), g = ClampChannel(color.g), b = ClampChannel(color.b);
    const float m = std::max(std::max(r, g), b);
    // The lower limit of -16 keeps the stored exponent, e + 16, from going below 0, also when all
    // channels are 0.
    int e = std::max(-16, FloorLog2(m));
    double d = std::ldexp(1.0, e - 8);
    // Rounding can push the largest mantissa to 512, one more than 9 bits hold: 511.7 gives e = 8,
    // d = 1 and 512, so d doubles, e becomes 9 and the mantissa is 256.
    if (std::floor(double(m) / d + 0.5) == 512.0)
    {
        d *= 2.0;
        e += 1;
    }
    const uint32_t mr = uint32_t(std::floor(double(r) / d + 0.5));
    const uint32_t mg = uint32_t(std::floor(double(g) / d + 0.5));
    const uint32_t mb = uint32_t(std::floor(double(b) / d + 0.5));
    out = mr | (mg << 9) | (mb << 18) | (uint32_t(e + 16) << 27);
}
