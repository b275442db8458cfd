/*
 * Arithmetic happens in floats and compact storage in bytes. The float operators work channel by
 * channel, alpha included, and clamp nothing, so values above 1 or below 0 survive until the
 * colour is packed. Packing goes through Set and ToByte, which bring each channel into byte range,
 * and the explicit conversion back yields floats between 0 and 1.
 */
#pragma once
// Colours: ColorRGBAf (four floats) and ColorRGBA32 (four bytes, r first in memory).
//
//   ColorRGBAf tint(1.0f, 0.5f, 0.0f, 1.0f);
//   ColorRGBA32 packed(tint);                // each channel clamped, *255, +0.5, truncated
//   uint32_t word = packed.GetUInt32();      // r in the lowest byte
//   ColorRGBAf back(packed);                 // channel / 255
#include "Runtime/Math/FloatConversion.h"

#include <cstdint>

// A default colour is transparent black, while the constructor given three channels makes an
// opaque one.
struct ColorRGBAf
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    // Indexing the result from 0 to 3 relies on r, g, b, a being declared in that order without
    // padding.
    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }

    constexpr ColorRGBAf& operator+=(const ColorRGBAf& c)
    {
        r += c.r;
        g += c.g;
        b += c.b;
        a += c.a;
        return *this;
    }
    constexpr ColorRGBAf& operator*=(float s)
    {
        r *= s;
        g *= s;
        b *= s;
        a *= s;
        return *this;
    }
    // Exact comparison: a NaN channel makes a colour unequal even to itself.
    constexpr bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }
};
static_assert(sizeof(ColorRGBAf) == 16, "ColorRGBAf must match the script-side layout");

constexpr ColorRGBAf operator+(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a);
}
constexpr ColorRGBAf operator-(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
}
constexpr ColorRGBAf operator*(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a);
}
constexpr ColorRGBAf operator*(const ColorRGBAf& x, float s)
{
    return ColorRGBAf(x.r * s, x.g * s, x.b * s, x.a * s);
}
constexpr ColorRGBAf operator*(float s, const ColorRGBAf& x)
{
    return x * s;
}
// t is not clamped: a channel going from 0 to 1 gives 1.5 at t = 1.5.
constexpr ColorRGBAf Lerp(const ColorRGBAf& from, const ColorRGBAf& to, float t)
{
    return ColorRGBAf(Lerp(from.r, to.r, t), Lerp(from.g, to.g, t), Lerp(from.b, to.b, t), Lerp(from.a, to.a, t));
}

struct ColorRGBA32
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    // From the little-endian word form: r is the lowest byte.
    constexpr explicit ColorRGBA32(uint32_t word)
        : r(static_cast<uint8_t>(word)), g(static_cast<uint8_t>(word >> 8)), b(static_cast<uint8_t>(word >> 16)),
          a(static_cast<uint8_t>(word >> 24))
    {
    }
    constexpr explicit ColorRGBA32(const ColorRGBAf& c) { Set(c); }

    // Each channel clamped to [0, 1] (NaN counts as 0), times 255, plus 0.5, truncated.
    constexpr void Set(const ColorRGBAf& c)
    {
        r = ToByte(c.r);
        g = ToByte(c.g);
        b = ToByte(c.b);
        a = ToByte(c.a);
    }

    // Each byte is widened before its shift, since it would otherwise promote to signed int and an
    // alpha of 128 or more would reach the sign bit. Opaque red gives 0xFF0000FF.
    constexpr uint32_t GetUInt32() const
    {
        return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) |
               (static_cast<uint32_t>(a) << 24);
    }

    // Packing the result again restores the same bytes, because the 0.5 added there absorbs the
    // rounding of the division.
    constexpr explicit operator ColorRGBAf() const
    {
        return ColorRGBAf(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
    }

    constexpr bool operator==(const ColorRGBA32& c) const { return GetUInt32() == c.GetUInt32(); }
    constexpr bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }

private:
    // The clamp must come first, as converting a float outside the byte range is undefined. 0.5
    // gives 127.5 + 0.5 = 128, and 1 gives 255.5, cut to 255.
    static constexpr uint8_t ToByte(float f) { return static_cast<uint8_t>(Clamp01(f) * 255.0f + 0.5f); }
};
static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 must match the script-side layout");
