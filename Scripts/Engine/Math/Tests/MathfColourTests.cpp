/*
 * Pins down the scalar math functions and the two colour types with tables of inputs and expected
 * results. Nearly all comparisons are exact, so reordering a calculation or changing its precision
 * can make a test fail. NaN needs isnan or a comparison with itself, because it equals nothing,
 * and the sign of a zero needs signbit, because EXPECT_EQ treats both zeros as equal. SmoothDamp
 * also changes its velocity argument, so its tests check that as a second result.
 */
#include "Scripts/Engine/Math/Tests/ValueTypeTestSupport.h"

#include "Scripts/Engine/Math/Mathf.h"

#include <cmath>
#include <limits>

namespace OrreryEngine
{
namespace value_type_tests
{
namespace
{
class MathfTests : public ValueTypeFixture
{
};
class ColourTests : public ValueTypeFixture
{
};

TEST_F(MathfTests, ApproximatelyIsRelativeWithATinyAbsoluteFloor)
{
    struct Case
    {
        float a, b;
        bool close;
    };
    // The tolerance grows with the larger magnitude, at about a millionth of it: 0.0009 is close
    // at 1000, while 0.000002 is too far at 1. Near zero the absolute floor of about 9.4e-38 takes
    // over, so 9e-38 passes and 1e-37 does not.
    const Case cases[] = {
        {1.0f, 1.0000009f, true},    {1.0f, 1.000002f, false}, {0.0f, 1e-37f, false},
        {0.0f, 0.0f, true},          {0.0f, 9e-38f, true}, // below 8 * 1.17549435e-38
        {1000.0f, 1000.0009f, true}, {-1.0f, 1.0f, false},     {kNaN, kNaN, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Mathf::Approximately(c.a, c.b), c.close) << c.a << " " << c.b;
        // The swapped order must give the same answer.
        EXPECT_EQ(Mathf::Approximately(c.b, c.a), c.close) << c.b << " " << c.a;
    }
}

TEST_F(MathfTests, ClampingPassesNaNThrough)
{
    struct Case
    {
        float value, clamp01;
    };
    const Case cases[] = {{-0.5f, 0.0f}, {1.5f, 1.0f}, {0.25f, 0.25f}, {-kInfinity, 0.0f}, {kInfinity, 1.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(Mathf::Clamp01(c.value), c.clamp01) << c.value;
    // NaN is neither below the minimum nor above the maximum, so it comes out unchanged. Lerp
    // clamps its factor the same way, and the NaN then spreads through the arithmetic.
    EXPECT_TRUE(std::isnan(Mathf::Clamp01(kNaN)));
    EXPECT_TRUE(std::isnan(Mathf::Clamp(kNaN, 0.0f, 1.0f)));
    EXPECT_TRUE(std::isnan(Mathf::Lerp(0.0f, 1.0f, kNaN)));
    EXPECT_EQ(Mathf::Clamp(5.0f, 0.0f, 3.0f), 3.0f);
    EXPECT_EQ(Mathf::Clamp(-1.0f, 0.0f, 3.0f), 0.0f);
    EXPECT_EQ(Mathf::ClampInt(-7, -5, 5), -5);
    EXPECT_EQ(Mathf::ClampInt(9, -5, 5), 5);
    // An inverted range: below min gives min, checked first.
    EXPECT_EQ(Mathf::Clamp(0.5f, 1.0f, 0.0f), 1.0f);
    // The factor is clamped to 0 to 1 first, so 7 and -7 give the two ends and never extrapolate.
    EXPECT_EQ(Mathf::Lerp(2.0f, 4.0f, 7.0f), 4.0f);
    EXPECT_EQ(Mathf::Lerp(2.0f, 4.0f, -7.0f), 2.0f);
    EXPECT_EQ(Mathf::Lerp(2.0f, 4.0f, 0.25f), 2.5f);
}

TEST_F(MathfTests, MinMaxAndSignFollowTheirComparison)
{
    // Any comparison with NaN is false, and both functions then return the second argument. NaN is
    // therefore dropped when it comes first and kept when it comes second.
    EXPECT_EQ(Mathf::Min(kNaN, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(Mathf::Min(1.0f, kNaN)));
    EXPECT_EQ(Mathf::Max(kNaN, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(Mathf::Max(1.0f, kNaN)));
    EXPECT_EQ(Mathf::MinInt(-3, 2), -3);
    EXPECT_EQ(Mathf::MaxInt(-3, 2), 2);
    // The test is "at least zero": -0 passes and gives 1, while NaN fails and gives -1.
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-2.0f), -1.0f);
    EXPECT_EQ(Mathf::Sign(kNaN), -1.0f);
}

TEST_F(MathfTests, RoundingGoesToTheEvenNeighbourAndConversionsSaturate)
{
    struct Case
    {
        float value;
        int32_t rounded;
    };
    // Exact halves go to the even neighbour: 0.5 to 0, 1.5 and 2.5 both to 2, 3.5 to 4. 0.49999997
    // guards against rounding by adding 0.5, since that sum becomes 1 in single precision and
    // would give 1 instead of 0.
    const Case cases[] = {{-1.5f, -2}, {0.5f, 0},        {1.5f, 2},       {2.5f, 2},   {3.5f, 4},         {-2.5f, -2},
                          {-0.5f, 0},  {0.49999997f, 0}, {2.5000002f, 3}, {-3.7f, -4}, {1e9f, 1000000000}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(Mathf::RoundToInt(c.value), c.rounded) << c.value;
        // The integer 0 stands for either zero here, because -0 and +0 compare equal.
        EXPECT_EQ(Mathf::Round(c.value), float(c.rounded)) << c.value;
    }
    EXPECT_EQ(Mathf::CeilToInt(1.2f), 2);
    EXPECT_EQ(Mathf::CeilToInt(-1.2f), -1);
    EXPECT_EQ(Mathf::FloorToInt(-1.2f), -2);
    EXPECT_EQ(Mathf::FloorToInt(1.9f), 1);
    // Out of range and NaN convert as the device does, without undefined behaviour.
    EXPECT_EQ(Mathf::RoundToInt(3e9f), INT32_MAX);
    // -3e9 lies below the smallest int32_t, -2147483648, so the conversion stops at that limit. A
    // plain C++ cast of such a value is undefined.
    EXPECT_EQ(Mathf::FloorToInt(-3e9f), INT32_MIN);
    EXPECT_EQ(Mathf::CeilToInt(kInfinity), INT32_MAX);
    EXPECT_EQ(Mathf::RoundToInt(kNaN), 0);
}

TEST_F(MathfTests, RepeatAndInverseLerp)
{
    struct RepeatCase
    {
        float t, length, result;
    };
    // The result is t minus length times the floor of t / length. For -1 and 3 the floor is -1,
    // giving -1 + 3 = 2, so negative input wraps upwards. At t = length the result is 0, never
    // length itself.
    const RepeatCase repeats[] = {
        {-1.0f, 3.0f, 2.0f}, {3.0f, 3.0f, 0.0f}, {7.5f, 2.5f, 0.0f}, {5.5f, 2.0f, 1.5f}, {-0.5f, 2.0f, 1.5f}};
    for (const RepeatCase& c : repeats)
        EXPECT_EQ(Mathf::Repeat(c.t, c.length), c.result) << c.t << " " << c.length;

    struct InverseCase
    {
        float a, b, value, result;
    };
    // Equal ends give 0 whatever the value, which avoids dividing by zero. A reversed range works
    // as well: (2.5 - 10) / (0 - 10) = 0.75. Results outside 0 to 1 are clamped, so 15 in 0 to 10
    // gives 1.
    const InverseCase inverses[] = {{5.0f, 5.0f, 1.0f, 0.0f},  {5.0f, 5.0f, 99.0f, 0.0f},  {0.0f, 10.0f, 15.0f, 1.0f},
                                    {0.0f, 10.0f, 5.0f, 0.5f}, {10.0f, 0.0f, 2.5f, 0.75f}, {0.0f, 10.0f, -1.0f, 0.0f}};
    for (const InverseCase& c : inverses)
        EXPECT_EQ(Mathf::InverseLerp(c.a, c.b, c.value), c.result) << c.a << " " << c.b << " " << c.value;
}

TEST_F(MathfTests, DoublePrecisionFunctionsRoundOnce)
{
    // The logarithms are divided in double and rounded to float once, which removes a last-bit
    // error and leaves exact powers exact.
    EXPECT_EQ(Mathf::Log(8.0f, 2.0f), 3.0f);
    EXPECT_EQ(Mathf::Log(1024.0f, 2.0f), 10.0f);
    const float zero = Mathf::Log(1.0f, 10.0f);
    EXPECT_EQ(zero, 0.0f);
    EXPECT_FALSE(std::signbit(zero));
    // The logarithm of 1 is 0 and that of 0.5 is negative, so the plain quotient would be -0.
    EXPECT_EQ(Mathf::Log(1.0f, 0.5f), 0.0f);
    EXPECT_FALSE(std::signbit(Mathf::Log(1.0f, 0.5f))); // -0 made +0
    EXPECT_EQ(Mathf::Sin(0.5f), float(std::sin(0.5)));
    EXPECT_EQ(Mathf::Atan2(1.0f, -1.0f), float(std::atan2(1.0, -1.0)));
    EXPECT_EQ(Mathf::Pow(2.0f, 0.5f), float(std::pow(2.0, 0.5)));
    // Only NaN differs from itself, so this is true exactly when the result is NaN.
    EXPECT_EQ(Mathf::Acos(2.0f) != Mathf::Acos(2.0f), true); // NaN outside the domain
    EXPECT_EQ(Mathf::Sqrt(2.0f), std::sqrt(2.0f));
    EXPECT_EQ(Mathf::Floor(-0.5f), -1.0f);
    EXPECT_EQ(Mathf::Abs(-3.0f), 3.0f);
}

TEST_F(MathfTests, SmoothDampStepsAndStopsOnTheTarget)
{
    struct Case
    {
        float current, target, velocity, smoothTime, maxSpeed, deltaTime;
        float output, newVelocity;
    };
    // Expected values worked out step by step in single precision.
    const Case cases[] = {
        {0.0f, 10.0f, 0.0f, 0.3f, kInfinity, 0.02f, 0.0795717239f, 7.78072786f},
        {0.0f, 10.0f, 0.0f, 1.0f, 1.0f, 0.1f, 0.0172634125f, 0.327578872f}, // the speed limit clamps the change
        {5.0f, 0.0f, -2.0f, 0.5f, kInfinity, 1.0f / 60.0f, 4.95850897f, -2.99381685f},
    };
    for (const Case& c : cases)
    {
        // SmoothDamp overwrites the velocity it is given and the table is const, so each case
        // works on its own copy.
        float velocity = c.velocity;
        EXPECT_EQ(Mathf::SmoothDamp(c.current, c.target, velocity, c.smoothTime, c.maxSpeed, c.deltaTime), c.output);
        EXPECT_EQ(velocity, c.newVelocity);
    }

    // A smooth time of 0 is 0.0001.
    float zeroTime = 3.0f, tinyTime = 3.0f;
    // Despite their names, zeroTime and tinyTime hold velocities. Each call needs its own,
    // starting at the same 3, so that both outputs of the two calls can be compared.
    const float fromZero = Mathf::SmoothDamp(0.0f, 10.0f, zeroTime, 0.0f, kInfinity, 0.02f);
    EXPECT_EQ(fromZero, Mathf::SmoothDamp(0.0f, 10.0f, tinyTime, 0.0001f, kInfinity, 0.02f));
    EXPECT_EQ(zeroTime, tinyTime);
    EXPECT_EQ(fromZero, 9.99973488f);
    // A step that would pass the target stops exactly on it, at rest.
    float velocity = 1e6f;
    EXPECT_EQ(Mathf::SmoothDamp(0.0f, 10.0f, velocity, 0.0f, kInfinity, 0.02f), 10.0f);
    EXPECT_EQ(velocity, 0.0f);
}

TEST_F(ColourTests, Colour32ConversionTruncatesAndDivides)
{
    // Channels are clamped to 0 to 1, multiplied by 255 and cut off: 1.2 gives 255, -0.1 gives 0,
    // and 0.5 gives 127.5 and so 127, not 128.
    const Color32 c = Color32::op_Implicit(Color(1.2f, -0.1f, 0.5f, 1.0f));
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 127);
    EXPECT_EQ(c.a, 255);
    // Converting back does not restore the original: 127 / 255 is slightly less than 0.5.
    const Color back = Color32::op_ImplicitToColor(c);
    EXPECT_EQ(back.r, 1.0f);
    EXPECT_EQ(back.g, 0.0f);
    EXPECT_EQ(back.b, 127.0f / 255.0f);
    EXPECT_EQ(back.a, 1.0f);

    struct Case
    {
        float channel;
        uint8_t byte;
    };
    // NaN gives 0 and the infinities go to the nearer end. 0.999 * 255 is 254.745, which is cut
    // off to 254, so 255 needs a channel that is practically 1.
    const Case cases[] = {{kNaN, 0},   {-kInfinity, 0}, {kInfinity, 255}, {0.999f, 254},
                          {1.0f, 255}, {0.0f, 0},       {-0.0f, 0},       {0.5f, 127}};
    for (const Case& k : cases)
        EXPECT_EQ(Color32::ChannelFromFloat(k.channel), k.byte) << k.channel;
    // Division by 255 is not multiplication by 1/255.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(Color32::op_ImplicitToColor(Color32(uint8_t(i), 0, 0, 0)).r, float(i) / 255.0f);
}

TEST_F(ColourTests, ComparisonsHashesAndConstants)
{
    // The green channels differ by about a millionth: == accepts that, Equals does not.
    const Color a(0.25f, 0.5f, 0.75f, 1.0f), near(0.25f, 0.5f + 1e-6f, 0.75f, 1.0f);
    EXPECT_TRUE(a == near);
    EXPECT_FALSE(a.Equals(corvid::Box(near)));
    EXPECT_TRUE(a.Equals(corvid::Box(a)));
    // Equals also checks the type of the box, so a Vector4 with the same four numbers is not
    // equal.
    EXPECT_FALSE(a.Equals(corvid::Box(Vector4(0.25f, 0.5f, 0.75f, 1.0f))));
    // Equal by value, but the hash uses the bits and so sees the sign of the zero.
    const Color zero(0, 0, 0, 0), negativeZero(-0.0f, 0, 0, 0);
    EXPECT_TRUE(zero.Equals(corvid::Box(negativeZero)));
    EXPECT_NE(zero.GetHashCode(), negativeZero.GetHashCode());
    EXPECT_EQ(a.GetHashCode(), Vector4(0.25f, 0.5f, 0.75f, 1.0f).GetHashCode());

    // This yellow is not pure (1, 1, 0): green is 235 / 255 and blue is 4 / 255.
    const Color yellow = Color::get_yellow();
    EXPECT_EQ(yellow.g, 235.0f / 255.0f);
    EXPECT_EQ(yellow.b, 4.0f / 255.0f);
    // The three-argument constructor makes the colour opaque.
    EXPECT_EQ(Color(0.1f, 0.2f, 0.3f).a, 1.0f);
    EXPECT_EQ(Color::get_clear().a, 0.0f);
    EXPECT_EQ(Color::get_grey().r, 0.5f);

    const Color scaled = 2.0f * Color(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(scaled.a, 0.8f); // alpha too
    // The factor is clamped, so 3 and -3 return the end colours.
    EXPECT_TRUE(Color::Lerp(Color::get_black(), Color::get_white(), 3.0f) == Color::get_white());
    EXPECT_TRUE(Color::Lerp(Color::get_black(), Color::get_white(), -3.0f) == Color::get_black());
    // The conversion to Vector4 does not clamp; an alpha of 4 stays 4.
    const Vector4 v = Color::op_Implicit(Color(1, 2, 3, 4));
    EXPECT_EQ(v.w, 4.0f);

    // Color prints its channels with three decimals, Color32 as whole bytes, both under the same
    // RGBA label.
    EXPECT_EQ(corvid::ToUTF8(Color(1, 0, 0.5f, 1).ToString()), "RGBA(1.000, 0.000, 0.500, 1.000)");
    EXPECT_EQ(corvid::ToUTF8(Color32(255, 0, 127, 9).ToString()), "RGBA(255, 0, 127, 9)");
}
} // namespace
} // namespace value_type_tests
} // namespace OrreryEngine
