#pragma once
// Mathf, the scripts' scalar maths, and the colour value types Color (four
// floats) and Color32 (four bytes), laid out like the engine's ColorRGBAf and
// ColorRGBA32 so they cross internal calls as plain memory.
//
//   float v = Mathf::SmoothDamp(current, target, velocity, 0.3f, Mathf::Infinity, dt);
//   if (Mathf::Approximately(a, b)) ...            // relative 1e-6, absolute 8 * Epsilon
//   int32_t n = Mathf::RoundToInt(2.5f);           // 2: halves go to the even neighbour
//   Color32 c = Color32::op_Implicit(Color(1.2f, -0.1f, 0.5f, 1.0f));   // (255, 0, 127, 255)
//
// Trigonometry, powers and logarithms are computed in double precision and
// rounded to float; everything else is single precision in the order
// written. Comparisons are strict, so NaN passes through Clamp and Lerp.
// Pure functions: any thread.
#include "Scripts/Engine/Math/Vectors.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace OrreryEngine
{
class Mathf : public corvid::Object
{
public:
    // The smallest float Approximately works with: MathfInternal's smallest
    // normal float under flush-to-zero (always, here), else its smallest denormal.
    static inline float Epsilon = 1.17549435e-38f;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    static constexpr float Deg2Rad = 0.0174532924f; // the float nearest pi / 180
    static constexpr float Rad2Deg = 57.29578f;     // the float nearest 180 / pi

    // The class initialiser: reads MathfInternal (run after its initialiser).
    static void StaticConstructor();

    static float Sin(float f) { return float(std::sin(double(f))); }
    static float Cos(float f) { return float(std::cos(double(f))); }
    static float Tan(float f) { return float(std::tan(double(f))); }
    static float Asin(float f) { return float(std::asin(double(f))); }
    static float Acos(float f) { return float(std::acos(double(f))); }
    static float Atan2(float y, float x) { return float(std::atan2(double(y), double(x))); }
    static float Pow(float f, float p) { return float(std::pow(double(f), double(p))); }
    static float Log(float f, float p);
    static float Sqrt(float f) { return std::sqrt(f); }
    static float Abs(float f) { return std::fabs(f); }
    static float Floor(float f) { return std::floor(f); }

    static constexpr float Min(float a, float b) { return a < b ? a : b; }
    static constexpr float Max(float a, float b) { return a > b ? a : b; }
    static constexpr int32_t MinInt(int32_t a, int32_t b) { return a < b ? a : b; }
    static constexpr int32_t MaxInt(int32_t a, int32_t b) { return a > b ? a : b; }

    static float Round(float f) { return float(RoundHalfToEven(double(f))); }
    static int32_t RoundToInt(float f) { return ToInt32(RoundHalfToEven(double(f))); }
    static int32_t CeilToInt(float f) { return ToInt32(double(std::ceil(f))); }
    static int32_t FloorToInt(float f) { return ToInt32(double(std::floor(f))); }
    static constexpr float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }

    static constexpr float Clamp(float value, float min, float max)
    {
        return value < min ? min : (value > max ? max : value);
    }
    static constexpr int32_t ClampInt(int32_t value, int32_t min, int32_t max)
    {
        return value < min ? min : (value > max ? max : value);
    }
    static constexpr float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }
    static constexpr float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    static constexpr float InverseLerp(float a, float b, float value)
    {
        return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
    }
    static bool Approximately(float a, float b)
    {
        return Abs(b - a) < Max(1e-6f * Max(Abs(a), Abs(b)), Epsilon * 8.0f);
    }
    static float Repeat(float t, float length) { return Clamp(t - Floor(t / length) * length, 0.0f, length); }
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                            float deltaTime);

    // Rounding of Round and RoundToInt: to the nearest integer, halves to the even one.
    static double RoundHalfToEven(double value);
    // Float-to-integer conversion as the device does it: saturating, NaN gives 0.
    static int32_t ToInt32(double value);
};

struct Color
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color() = default;
    constexpr Color(float inR, float inG, float inB, float inA) : r(inR), g(inG), b(inB), a(inA) {}
    constexpr Color(float inR, float inG, float inB) : r(inR), g(inG), b(inB), a(1.0f) {}
    void Construct(float inR, float inG, float inB, float inA) { *this = Color(inR, inG, inB, inA); }
    void Construct3(float inR, float inG, float inB) { *this = Color(inR, inG, inB); }

    static constexpr Color get_red() { return Color(1.0f, 0.0f, 0.0f, 1.0f); }
    static constexpr Color get_green() { return Color(0.0f, 1.0f, 0.0f, 1.0f); }
    static constexpr Color get_blue() { return Color(0.0f, 0.0f, 1.0f, 1.0f); }
    static constexpr Color get_white() { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
    static constexpr Color get_black() { return Color(0.0f, 0.0f, 0.0f, 1.0f); }
    static constexpr Color get_yellow() { return Color(1.0f, 0.921568632f, 0.0156862754f, 1.0f); }
    static constexpr Color get_grey() { return Color(0.5f, 0.5f, 0.5f, 1.0f); }
    static constexpr Color get_clear() { return Color(0.0f, 0.0f, 0.0f, 0.0f); }

    static constexpr Color Lerp(Color from, Color to, float t)
    {
        t = Mathf::Clamp01(t);
        return Color(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
                     from.a + (to.a - from.a) * t);
    }
    static constexpr Color op_Multiply(Color c, float f) { return Color(c.r * f, c.g * f, c.b * f, c.a * f); }
    static constexpr Color op_MultiplyScalarFirst(float f, Color c) { return op_Multiply(c, f); }
    static constexpr Vector4 op_Implicit(Color c) { return Vector4(c.r, c.g, c.b, c.a); }
    static bool op_Equality(Color lhs, Color rhs) { return Vector4::op_Equality(op_Implicit(lhs), op_Implicit(rhs)); }
    static bool op_Inequality(Color lhs, Color rhs) { return !op_Equality(lhs, rhs); }
    bool Equals(corvid::Object* other) const;
    int32_t GetHashCode() const { return op_Implicit(*this).GetHashCode(); }
    corvid::String* ToString() const;
};
static_assert(sizeof(Color) == 16, "Color matches ColorRGBAf");

struct Color32
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr Color32() = default;
    constexpr Color32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    void Construct(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) { *this = Color32(inR, inG, inB, inA); }

    // 0 below 0 (and for NaN), else truncate(min(c, 1) * 255).
    static constexpr uint8_t ChannelFromFloat(float c)
    {
        return c >= 0.0f ? uint8_t(Mathf::Min(c, 1.0f) * 255.0f) : uint8_t(0);
    }
    static constexpr Color32 op_Implicit(Color c)
    {
        return Color32(ChannelFromFloat(c.r), ChannelFromFloat(c.g), ChannelFromFloat(c.b), ChannelFromFloat(c.a));
    }
    static constexpr Color op_ImplicitToColor(Color32 c)
    {
        return Color(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    }
    corvid::String* ToString() const;
};
static_assert(sizeof(Color32) == 4, "Color32 matches ColorRGBA32");

constexpr Color operator*(Color c, float f)
{
    return Color::op_Multiply(c, f);
}
constexpr Color operator*(float f, Color c)
{
    return Color::op_MultiplyScalarFirst(f, c);
}
inline bool operator==(Color a, Color b)
{
    return Color::op_Equality(a, b);
}
inline bool operator!=(Color a, Color b)
{
    return Color::op_Inequality(a, b);
}

// Registers Mathf, Color and Color32.
bool RegisterMathfAndColours(corvid::Image* image);
} // namespace OrreryEngine
