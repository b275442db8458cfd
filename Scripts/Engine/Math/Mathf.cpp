/*
 * Holds the longer scalar maths, the boxed equality and text of the colour types, and the
 * registration that shows them to scripts. Rounding to nearest goes in two stages: a whole number
 * is found in double, then saturated to 32 bits when an integer is wanted. The damping step keeps
 * no state of its own, so the caller must pass the same velocity back each time. Registration
 * reads the shared annotations, which must be set first.
 */
#include "Scripts/Engine/Math/Mathf.h"

#include "Scripts/Engine/Math/MathSupport.h"
#include "corvid/ClassBuilder.h"

#include <cmath>

namespace OrreryEngine
{
using namespace math_support;

void Mathf::StaticConstructor()
{
    // Under flush-to-zero a denormal threshold would count as 0, and Approximately(0, 0) would
    // test 0 < 0 and fail; the smallest normal float avoids that.
    Epsilon = MathfInternal::flushToZero ? MathfInternal::minNormal : MathfInternal::minDenormal;
}

float Mathf::Log(float f, float p)
{
    // Log(1, 0.5) divides 0 by about -0.69 and gets -0, which compares equal to 0.0 and so is
    // replaced below.
    double result = std::log(double(f)) / std::log(double(p));
    if (result == 0.0)
        result = 0.0; // -0 becomes +0
    return float(result);
}

double Mathf::RoundHalfToEven(double value)
{
    double integer;
    // Both parts keep the sign: -3.5 gives -3 and -0.5. fmod of a negative odd number is -1, hence
    // the parity test against 0 and not 1.
    const double fraction = std::modf(value, &integer);
    const bool odd = std::fmod(integer, 2.0) != 0.0;
    if (value >= 0.0)
    {
        // Only exact halves need the parity: 2.5 stays at 2, 3.5 goes to 4.
        if (fraction == 0.5)
            return odd ? integer + 1.0 : integer;
        return std::floor(value + 0.5);
    }
    // Mirrors the positive side: -2.5 gives -2, -3.5 gives -4. NaN also lands here, having failed
    // the >= test, and leaves through ceil as NaN.
    if (fraction == -0.5)
        return odd ? integer - 1.0 : integer;
    return std::ceil(value - 0.5);
}

int32_t Mathf::ToInt32(double value)
{
    // The range tests must precede the cast, since converting NaN or an out-of-range double to
    // int32_t is undefined in C++.
    if (value != value)
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return int32_t(value);
}

// One step of a critically damped spring. From 0 toward 10 with velocity 0, smoothTime 1, no speed
// limit and deltaTime 0.5, omega is 2, the output about 2.63 and the new velocity about 7.37.
float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                        float deltaTime)
{
    smoothTime = Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // Approximates e^-x: at x = 1 it gives 1 / 2.715, about 0.3683, against 0.3679.
    const float exponential = 1.0f / (((x + 1.0f) + x * (x * 0.48f)) + x * (x * (x * 0.235f)));
    float change = current - target;
    const float targetBefore = target;
    const float maxChange = maxSpeed * smoothTime;
    // With maxSpeed 2 and smoothTime 1, a change of -10 becomes -2 and the spring aims only 2
    // ahead; targetBefore keeps the real target for the overshoot test.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    const float temp = (omega * change + currentVelocity) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * exponential;
    float output = target + (change + temp) * exponential;
    // Overshot the original target: stop on it.
    if ((targetBefore - current > 0.0f) == (output > targetBefore))
    {
        output = targetBefore;
        currentVelocity = (output - targetBefore) / deltaTime;
    }
    return output;
}

bool Color::Equals(corvid::Object* other) const
{
    // Unboxed reinterprets memory without a check, so this test, which also rejects null, has to
    // come first.
    if (!IsBoxOf<Color>(other))
        return false;
    const Color& c = Unboxed<Color>(other);
    return FloatEquals(r, c.r) && FloatEquals(g, c.g) && FloatEquals(b, c.b) && FloatEquals(a, c.a);
}

corvid::String* Color::ToString() const
{
    return Format("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", {r, g, b, a});
}

corvid::String* Color32::ToString() const
{
    return Format("RGBA({0}, {1}, {2}, {3})", {int32_t(r), int32_t(g), int32_t(b), int32_t(a)});
}

bool RegisterMathfAndColours(corvid::Image* image)
{
    const char* ns = "OrreryEngine";
    // Constants are literal fields: their values are copied into the callers.
    static float s_Infinity = Mathf::Infinity;
    // Registration takes addresses, so the constants are copied into static locals that outlive
    // this call.
    static float s_Deg2Rad = Mathf::Deg2Rad, s_Rad2Deg = Mathf::Rad2Deg;
    const uint32_t literal = corvid::kFieldPublic | corvid::kFieldLiteral;
    // Epsilon is init-only and not literal because the static constructor sets it at run time.
    // Float and integer versions share a script name such as Min and differ by parameter types.
    bool ok = CORVID_CLASS(image, Mathf, ns, "Mathf")
                  .Abstract()
                  .Sealed()
                  .StaticField("Epsilon", &Mathf::Epsilon, corvid::kFieldPublic | corvid::kFieldInitOnly)
                  .StaticField("Infinity", &s_Infinity, literal)
                  .StaticField("Deg2Rad", &s_Deg2Rad, literal)
                  .StaticField("Rad2Deg", &s_Rad2Deg, literal)
                  .Method<&Mathf::StaticConstructor>(".cctor")
                  .Method<&Mathf::Sin>("Sin")
                  .Method<&Mathf::Cos>("Cos")
                  .Method<&Mathf::Tan>("Tan")
                  .Method<&Mathf::Asin>("Asin")
                  .Method<&Mathf::Acos>("Acos")
                  .Method<&Mathf::Atan2>("Atan2")
                  .Method<&Mathf::Pow>("Pow")
                  .Method<&Mathf::Log>("Log")
                  .Method<&Mathf::Sqrt>("Sqrt")
                  .Method<&Mathf::Abs>("Abs")
                  .Method<&Mathf::Floor>("Floor")
                  .Method<&Mathf::Min>("Min")
                  .Method<&Mathf::MinInt>("Min")
                  .Method<&Mathf::Max>("Max")
                  .Method<&Mathf::MaxInt>("Max")
                  .Method<&Mathf::Round>("Round")
                  .Method<&Mathf::RoundToInt>("RoundToInt")
                  .Method<&Mathf::CeilToInt>("CeilToInt")
                  .Method<&Mathf::FloorToInt>("FloorToInt")
                  .Method<&Mathf::Sign>("Sign")
                  .Method<&Mathf::Clamp>("Clamp")
                  .Method<&Mathf::ClampInt>("Clamp")
                  .Method<&Mathf::Clamp01>("Clamp01")
                  .Method<&Mathf::Lerp>("Lerp")
                  .Method<&Mathf::InverseLerp>("InverseLerp")
                  .Method<&Mathf::Approximately>("Approximately")
                  .Method<&Mathf::Repeat>("Repeat")
                  .Method<&Mathf::SmoothDamp>("SmoothDamp")
                  .Register() != nullptr;

    // &= does not short-circuit, so the colours still register after an earlier failure, and the
    // result is true only if all three succeed.
    ok &= CORVID_CLASS(image, Color, ns, "Color")
              .Attribute(g_Annotations.usedByNativeCode)
              .Attribute(g_Annotations.defaultMember, 0, nullptr, "Item")
              .Field("r", &Color::r)
              .Field("g", &Color::g)
              .Field("b", &Color::b)
              .Field("a", &Color::a)
              .Method<&Color::Construct>(".ctor", corvid::kMethodConstructor)
              .Method<&Color::Construct3>(".ctor", corvid::kMethodConstructor)
              .Method<&Color::get_red>("get_red")
              .Method<&Color::get_green>("get_green")
              .Method<&Color::get_blue>("get_blue")
              .Method<&Color::get_white>("get_white")
              .Method<&Color::get_black>("get_black")
              .Method<&Color::get_yellow>("get_yellow")
              .Method<&Color::get_grey>("get_grey")
              .Method<&Color::get_clear>("get_clear")
              .Method<&Color::Lerp>("Lerp")
              .Method<&Color::op_Multiply>("op_Multiply")
              .Method<&Color::op_MultiplyScalarFirst>("op_Multiply")
              .Method<&Color::op_Implicit>("op_Implicit")
              .Method<&Color::op_Equality>("op_Equality")
              .Method<&Color::op_Inequality>("op_Inequality")
              .Method<&Color::Equals>("Equals", corvid::kMethodVirtual)
              .Method<&Color::GetHashCode>("GetHashCode", corvid::kMethodVirtual)
              .Method<&Color::ToString>("ToString", corvid::kMethodVirtual)
              .Register() != nullptr;

    ok &= CORVID_CLASS(image, Color32, ns, "Color32")
              .Field("r", &Color32::r)
              .Field("g", &Color32::g)
              .Field("b", &Color32::b)
              .Field("a", &Color32::a)
              .Method<&Color32::Construct>(".ctor", corvid::kMethodConstructor)
              .Method<&Color32::op_Implicit>("op_Implicit")
              .Method<&Color32::op_ImplicitToColor>("op_Implicit")
              .Method<&Color32::ToString>("ToString", corvid::kMethodVirtual)
              .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine
