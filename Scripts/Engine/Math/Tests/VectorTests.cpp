/*
 * Checks the two-, three- and four-component vectors: equality, hashes, normalising, measures,
 * interpolation, conversions, indexers and text. Each test runs in a fresh managed runtime from
 * the fixture, which boxing, strings and managed exceptions need. Two kinds of equality run
 * through the tests: == accepts a small distance and rejects NaN, while Equals compares component
 * by component with no tolerance. The expected values therefore use Equals or EXPECT_EQ where the
 * arithmetic is exact, and a tolerance where roots or angles round.
 */
#include "Scripts/Engine/Math/Tests/ValueTypeTestSupport.h"

#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/Vectors.h"

#include <cmath>
#include <limits>

namespace OrreryEngine
{
namespace value_type_tests
{
namespace
{
class VectorTests : public ValueTypeFixture
{
};

TEST_F(VectorTests, EqualityIsWithinOneHundredThousandthAndNeverForNaN)
{
    struct Case
    {
        Vector3 a, b;
        bool equal;
    };
    // The bound applies to the squared distance over all components, not to each one. A NaN makes
    // that distance NaN, which is below nothing, so such a vector differs even from itself.
    const Case cases[] = {
        {Vector3(0, 0, 0), Vector3(0, 0, 9e-6f), true},    // squared distance 8.1e-11
        {Vector3(0, 0, 0), Vector3(0, 0, 1.1e-5f), false}, // 1.21e-10
        {Vector3(0, 0, 0), Vector3(0, 0, 1e-5f), false},   // 1e-10 is not below the bound
        {Vector3(1, 2, 3), Vector3(1, 2, 3), true},        {Vector3(kNaN, 0, 0), Vector3(kNaN, 0, 0), false},
        {Vector3(kNaN, 0, 0), Vector3(0, 0, 0), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.x << "," << c.a.z << " vs " << c.b.z;
        // The operator != must be the exact opposite of ==, also for NaN.
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
    EXPECT_TRUE(Vector2(0, 0) == Vector2(9e-6f, 0));
    EXPECT_FALSE(Vector2(0, 0) == Vector2(1.1e-5f, 0));
    EXPECT_TRUE(Vector4(0, 0, 0, 0) == Vector4(0, 0, 0, 9e-6f));
    EXPECT_FALSE(Vector4(0, 0, 0, 0) == Vector4(0, 0, 0, 1.1e-5f));
    EXPECT_TRUE(Vector4(kNaN, 0, 0, 0) != Vector4(kNaN, 0, 0, 0));
}

TEST_F(VectorTests, EqualsIsExactAndTakesOnlyABoxOfTheSameType)
{
    const Vector3 v(1, 2, kNaN);
    EXPECT_TRUE(v.Equals(corvid::Box(v))); // NaN equals NaN here
    // A difference of 1e-7 is far inside the tolerance of ==, yet Equals rejects it.
    EXPECT_FALSE(Vector3(0, 0, 0).Equals(corvid::Box(Vector3(0, 0, 1e-7f))));
    // Negative and positive zero count as equal here, although their bits differ.
    EXPECT_TRUE(Vector3(0, 0, 0).Equals(corvid::Box(Vector3(-0.0f, 0, 0))));
    // The components agree, but a box of another vector type is refused; nothing is converted.
    EXPECT_FALSE(Vector3(1, 2, 0).Equals(corvid::Box(Vector2(1, 2))));
    EXPECT_FALSE(Vector3(1, 2, 0).Equals(nullptr));
    EXPECT_TRUE(Vector4(1, 2, 3, 4).Equals(corvid::Box(Vector4(1, 2, 3, 4))));
    EXPECT_FALSE(Vector4(1, 2, 3, 4).Equals(corvid::Box(Vector4(1, 2, 3, 5))));
    EXPECT_TRUE(Vector2(1, 2).Equals(corvid::Box(Vector2(1, 2))));
}

TEST_F(VectorTests, HashesCombineTheFloatBitPatterns)
{
    // These are the bit patterns of the floats. The last has its top bit set and does not fit a
    // signed literal, hence the cast.
    const int32_t one = 0x3f800000, two = 0x40000000, three = 0x40400000, minusFour = int32_t(0xc0800000);
    EXPECT_EQ(Vector2(1, 2).GetHashCode(), one ^ ShiftLeft(two, 2));
    EXPECT_EQ(Vector3(1, 2, 3).GetHashCode(), one ^ ShiftLeft(two, 2) ^ (three >> 2));
    EXPECT_EQ(Vector4(1, 2, 3, -4).GetHashCode(), one ^ ShiftLeft(two, 2) ^ (three >> 2) ^ (minusFour >> 1));
    // The right shifts keep the sign.
    EXPECT_EQ(Vector3(0, 0, -4).GetHashCode(), minusFour >> 2);
    EXPECT_LT(Vector3(0, 0, -4).GetHashCode(), 0);
    // The sign bit of -0.0f enters the hash, so these two hash apart even though Equals holds
    // between them.
    EXPECT_NE(Vector3(0, 0, 0).GetHashCode(), Vector3(-0.0f, 0, 0).GetHashCode());
}

TEST_F(VectorTests, NormaliseGivesZeroAtOrBelowTheThreshold)
{
    struct Case
    {
        Vector3 in, out;
    };
    // The threshold applies to the magnitude: 1e-5 still gives zero, while 2e-5 gives a full unit
    // vector. A NaN magnitude is not above the threshold, so it gives zero as well and no NaN
    // spreads.
    const Case cases[] = {
        {Vector3(0, 0, 0), Vector3(0, 0, 0)},     {Vector3(1e-5f, 0, 0), Vector3(0, 0, 0)},
        {Vector3(2e-5f, 0, 0), Vector3(1, 0, 0)}, {Vector3(3, 4, 0), Vector3(0.6f, 0.8f, 0)},
        {Vector3(kNaN, 1, 0), Vector3(0, 0, 0)},  {Vector3(0, -5, 0), Vector3(0, -1, 0)},
    };
    for (const Case& c : cases)
    {
        const Vector3 n = Vector3::Normalize(c.in);
        EXPECT_EQ(n.x, c.out.x) << c.in.x;
        EXPECT_EQ(n.y, c.out.y) << c.in.x;
        EXPECT_EQ(n.z, c.out.z) << c.in.x;
        // The static, property and in-place forms must agree exactly; the in-place form works on a
        // copy because the cases are constant.
        EXPECT_TRUE(c.in.get_normalized().Equals(corvid::Box(n)));
        Vector3 inPlace = c.in;
        inPlace.NormalizeInPlace();
        EXPECT_TRUE(inPlace.Equals(corvid::Box(n)));
    }
    // Division by the magnitude, not multiplication by its reciprocal.
    const Vector3 v(1, 1, 1);
    const float m = std::sqrt(3.0f);
    EXPECT_EQ(Vector3::Normalize(v).x, 1.0f / m);
}

TEST_F(VectorTests, MeasuresAndAngles)
{
    // Small whole numbers with whole roots, such as 9 + 16 + 144 = 169 = 13 * 13, keep these
    // results exact, so no tolerance is needed.
    EXPECT_EQ(Vector3::Dot(Vector3(1, 2, 3), Vector3(4, 5, 6)), 32.0f);
    EXPECT_EQ(Vector2::Dot(Vector2(1, 2), Vector2(3, 4)), 11.0f);
    EXPECT_EQ(Vector4::Dot(Vector4(1, 2, 3, 4), Vector4(1, 1, 1, 1)), 10.0f);
    EXPECT_EQ(Vector3(3, 4, 12).get_magnitude(), 13.0f);
    EXPECT_EQ(Vector3::SqrMagnitude(Vector3(3, 4, 12)), 169.0f);
    EXPECT_EQ(Vector2(3, 4).get_magnitude(), 5.0f);
    EXPECT_EQ(Vector4(1, 2, 2, 4).get_sqrMagnitude(), 25.0f);
    EXPECT_EQ(Vector3::Distance(Vector3(1, 1, 1), Vector3(4, 5, 1)), 5.0f);

    struct Case
    {
        Vector3 from, to;
        float degrees;
    };
    // Both vectors are normalised first, so the length 2 in the third case has no effect. A zero
    // vector gives a dot product of 0, and the arc cosine of 0 is 90 degrees.
    const Case cases[] = {
        {Vector3(1, 0, 0), Vector3(0, 1, 0), 90.0f},
        {Vector3(0, 0, 0), Vector3(0, 1, 0), 90.0f}, // the zero vector normalises to zero
        {Vector3(1, 0, 0), Vector3(-2, 0, 0), 180.0f},
        {Vector3(0.6f, 0.8f, 0), Vector3(0.6f, 0.8f, 0), 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.degrees, 1e-4f) << c.from.x << "," << c.to.x;
    // Clamped where the normalised dot product rounds above 1.
    const Vector3 slant(0.30318594f, 0.577446699f, -0.812280834f);
    EXPECT_GT(Vector3::Dot(slant.get_normalized(), slant.get_normalized()), 1.0f);
    EXPECT_EQ(Vector3::Angle(slant, slant), 0.0f);
}

TEST_F(VectorTests, LerpClampsAndSlerpKeepsTheAverageLength)
{
    const Vector3 a(1, 2, 3), b(5, 6, 7);
    EXPECT_TRUE(Vector3::Lerp(a, b, -1.0f).Equals(corvid::Box(a)));
    EXPECT_TRUE(Vector3::Lerp(a, b, 2.0f).Equals(corvid::Box(b)));
    EXPECT_TRUE(Vector3::Lerp(a, b, 0.5f).Equals(corvid::Box(Vector3(3, 4, 5))));

    // Opposite vectors have no single plane to turn through, so the test leaves the direction
    // open. It asks only that the halfway point is perpendicular to both and has the average
    // length, (2 + 4) / 2 = 3.
    const Vector3 s = Vector3::Slerp(Vector3(2, 0, 0), Vector3(-4, 0, 0), 0.5f);
    EXPECT_NEAR(Vector3::Dot(s, Vector3(1, 0, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(s.get_magnitude(), 3.0f, 1e-5f);
    EXPECT_TRUE(Vector3::Slerp(Vector3(1, 0, 0), Vector3(0, 1, 0), 7.0f) == Vector3(0, 1, 0)); // t clamped
}

TEST_F(VectorTests, ArithmeticConversionsAndConstants)
{
    EXPECT_TRUE((Vector3(1, 2, 3) + Vector3(1, 1, 1)).Equals(corvid::Box(Vector3(2, 3, 4))));
    EXPECT_TRUE((2.0f * Vector3(1, 2, 3) - Vector3(1, 1, 1)).Equals(corvid::Box(Vector3(1, 3, 5))));
    EXPECT_TRUE((-Vector3(1, 2, 3) / 2.0f).Equals(corvid::Box(Vector3(-0.5f, -1, -1.5f))));
    // Division by zero raises nothing: 1 / 0 and -1 / 0 give infinities, and 0 / 0 gives NaN.
    const Vector3 byZero = Vector3(1, -1, 0) / 0.0f;
    EXPECT_TRUE(std::isinf(byZero.x) && byZero.x > 0 && std::isinf(byZero.y) && std::isnan(byZero.z));
    EXPECT_TRUE(Vector2::Scale(Vector2(2, 3), Vector2(4, 5)).Equals(corvid::Box(Vector2(8, 15))));
    EXPECT_TRUE(Vector3(1, 2).Equals(corvid::Box(Vector3(1, 2, 0))));

    // Conversion to fewer components drops the rest, and conversion to more fills them with 0.
    // That includes w, which becomes 0 and not 1.
    const Vector2 dropped = Vector2::op_Implicit(Vector3(1, 2, 3));
    EXPECT_EQ(dropped.x, 1.0f);
    EXPECT_EQ(dropped.y, 2.0f);
    EXPECT_TRUE(Vector2::op_ImplicitToVector3(Vector2(1, 2)).Equals(corvid::Box(Vector3(1, 2, 0))));
    EXPECT_TRUE(Vector4::op_ImplicitFromVector2(Vector2(1, 2)).Equals(corvid::Box(Vector4(1, 2, 0, 0))));
    EXPECT_TRUE(Vector4::op_Implicit(Vector3(1, 2, 3)).Equals(corvid::Box(Vector4(1, 2, 3, 0))));

    EXPECT_TRUE(Vector3::get_back().Equals(corvid::Box(Vector3(0, 0, -1))));
    EXPECT_TRUE(Vector3::get_left().Equals(corvid::Box(Vector3(-1, 0, 0))));
    EXPECT_TRUE(Vector2::get_up().Equals(corvid::Box(Vector2(0, 1))));
    EXPECT_TRUE(Vector4::get_one().Equals(corvid::Box(Vector4(1, 1, 1, 1))));

    // Min and Max follow Mathf: b unless a is strictly smaller (larger).
    const Vector3 lo = Vector3::Min(Vector3(kNaN, 1, 5), Vector3(2, kNaN, 3));
    EXPECT_EQ(lo.x, 2.0f);
    EXPECT_TRUE(std::isnan(lo.y));
    EXPECT_EQ(lo.z, 3.0f);
    EXPECT_EQ(Vector3::Max(Vector3(1, 7, 5), Vector3(2, 3, 3)).y, 7.0f);
}

TEST_F(VectorTests, IndexersRaiseOutsideTheComponents)
{
    Vector3 v(1, 2, 3);
    EXPECT_EQ(v.get_Item(2), 3.0f);
    v.set_Item(0, 9.0f);
    EXPECT_EQ(v.x, 9.0f);
    // The lambda captures by reference, so the test can look at the same vector after the
    // exception.
    EXPECT_EQ(RaisedClass([&] { v.get_Item(3); }), "IndexOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { v.set_Item(-1, 5.0f); }), "IndexOutOfRangeException");
    EXPECT_TRUE(v.Equals(corvid::Box(Vector3(9, 2, 3)))); // unchanged by the failed write
    Vector2 two(1, 2);
    EXPECT_EQ(RaisedClass([&] { two.get_Item(2); }), "IndexOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { two.get_Item(-1); }), "IndexOutOfRangeException");
    Vector4 four(1, 2, 3, 4);
    EXPECT_EQ(four.get_Item(3), 4.0f);
    EXPECT_EQ(RaisedClass([&] { four.set_Item(4, 0.0f); }), "IndexOutOfRangeException");
}

TEST_F(VectorTests, TextsAndFloatLimits)
{
    // One decimal is kept. 2.25 is exact in binary and lies halfway between 2.2 and 2.3, so it
    // shows that this tie goes to 2.2.
    EXPECT_EQ(corvid::ToUTF8(Vector3(1, 2.25f, -3).ToString()), "(1.0, 2.2, -3.0)");
    EXPECT_EQ(corvid::ToUTF8(Vector2(0.5f, 10).ToString()), "(0.5, 10.0)");
    EXPECT_EQ(corvid::ToUTF8(Vector4(1, 2, 3, 4).ToString()), "(1.0, 2.0, 3.0, 4.0)");

    // Given as bits because decimal text this small is easy to get wrong: the smallest normal
    // float has exponent field 1 and no fraction, and the smallest denormal has only the lowest
    // bit set.
    EXPECT_EQ(MathfInternal::minNormal, FloatFromBits(0x00800000u));
    EXPECT_EQ(MathfInternal::minDenormal, FloatFromBits(0x00000001u));
    EXPECT_TRUE(MathfInternal::flushToZero);
    // Epsilon is the smallest normal float, the same value as minNormal, and not the much smaller
    // denormal.
    EXPECT_EQ(Mathf::Epsilon, 1.17549435e-38f);
}
} // namespace
} // namespace value_type_tests
} // namespace OrreryEngine
