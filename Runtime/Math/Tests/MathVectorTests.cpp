/*
 * Pins the behaviour of the vector, colour and rectangle types with hand-computed values, and
 * asserts at compile time that the value types can be copied as bytes. Tests with many inputs run
 * a table of cases through one loop and stream the input into the failure text. The cases lean on
 * the edges: overflow, underflow, NaN, ties, opposite or zero vectors, and borders that belong to
 * a rectangle or not. The tests share no state and can run in any order.
 */
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Tests/MathTestUtilities.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <type_traits>

// Containers move their elements as bytes, and scripts share these layouts.
static_assert(std::is_trivially_copyable_v<Vector2f> && std::is_trivially_copyable_v<Vector3f> &&
                  std::is_trivially_copyable_v<Vector4f> && std::is_trivially_copyable_v<Quaternionf> &&
                  std::is_trivially_copyable_v<Matrix3x3f> && std::is_trivially_copyable_v<Matrix4x4f> &&
                  std::is_trivially_copyable_v<ColorRGBAf> && std::is_trivially_copyable_v<ColorRGBA32> &&
                  std::is_trivially_copyable_v<Rectf>,
              "math value types must stay trivially copyable");

TEST(MathVector3, CrossIsRightHandedAndDotIsPerpendicularZero)
{
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), Cross(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)));
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), Cross(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)));
    // The cross product is (2.5, -14, 8.5); each term is exact in binary, so both dot products
    // cancel to zero: 2.5 - 28 + 25.5 and -10 - 7 + 17.
    const Vector3f a(1.0f, 2.0f, 3.0f), b(-4.0f, 0.5f, 2.0f);
    EXPECT_FLOAT_EQ(0.0f, Dot(Cross(a, b), a));
    EXPECT_FLOAT_EQ(0.0f, Dot(Cross(a, b), b));
    EXPECT_FLOAT_EQ(3.0f, Magnitude(Vector3f(1.0f, 2.0f, 2.0f)));
}

TEST(MathVector3, OrthoNormalVectorFastIsUnitAndPerpendicular)
{
    const Vector3f normals[] = {
        {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f},   {1.0f, 0.0f, 0.0f},       {0.0f, 1.0f, 0.0f},  {0.0f, -1.0f, 0.0f},
        {1.0f, 1.0f, 1.0f}, {0.2f, 0.1f, 0.7072f}, {0.7071f, 0.0f, 0.7071f}, {3.0f, -4.0f, 0.5f}, {-0.1f, 0.2f, -9.0f},
    };
    for (const Vector3f& n : normals)
    {
        const Vector3f o = OrthoNormalVectorFast(n);
        EXPECT_NEAR(1.0f, Magnitude(o), 1e-6f) << n.x << " " << n.y << " " << n.z;
        // The rounding error of the dot product grows with the length of n, so the tolerance is
        // scaled by it.
        EXPECT_NEAR(0.0f, Dot(o, n), 1e-5f * Magnitude(n)) << n.x << " " << n.y << " " << n.z;
    }
}

TEST(MathVector3, NormalizeRobust)
{
    struct Case
    {
        Vector3f input;
        float epsilon;
        Vector3f expected;
        float expectedReciprocal;
    };
    // Squared, these give 1e60 and 1e-60, while a float ends near 3.4e38 and 1.4e-45.
    const float kHuge = 1e30f;
    const float kTiny = 1e-30f;
    const Case cases[] = {
        {{3.0f, 0.0f, 4.0f}, 0.0f, {0.6f, 0.0f, 0.8f}, 0.2f},
        {{0.0f, -2.0f, 0.0f}, 0.0f, {0.0f, -1.0f, 0.0f}, 0.5f},
        {{-4.0f, 3.0f, 0.0f}, 0.0f, {-0.8f, 0.6f, 0.0f}, 0.2f},
        // Squares overflow or underflow in single precision; dividing by the largest first does not.
        {{kHuge, kHuge, 0.0f}, 0.0f, {0.70710678f, 0.70710678f, 0.0f}, 0.70710678f / kHuge},
        {{0.0f, 3.0f * kTiny, -4.0f * kTiny}, 0.0f, {0.0f, 0.6f, -0.8f}, 0.2f / kTiny},
        // Components within epsilon count as zero.
        {{1e-4f, 2.0f, -1e-4f}, 1e-3f, {0.0f, 1.0f, 0.0f}, 0.5f},
        // All within epsilon: (0, 1, 0) and 0.
        {{1e-4f, -1e-4f, 1e-4f}, 1e-3f, {0.0f, 1.0f, 0.0f}, 0.0f},
        {{0.0f, 0.0f, 0.0f}, 0.0f, {0.0f, 1.0f, 0.0f}, 0.0f},
        // Equal magnitudes: x is taken as the largest, the sign still follows the component.
        {{-1.0f, 1.0f, 1.0f}, 0.0f, {-0.57735027f, 0.57735027f, 0.57735027f}, 0.57735027f},
    };
    for (const Case& c : cases)
    {
        // No case expects -1, so a call that leaves the output unwritten fails.
        float reciprocal = -1.0f;
        const Vector3f result = NormalizeRobust(c.input, reciprocal, c.epsilon);
        EXPECT_TRUE(mathtests::Near(c.expected, result, 1e-6f)) << c.input.x << " " << c.input.y << " " << c.input.z;
        // Expected reciprocals run from about 7e-31 to 2e29, so the tolerance is relative; where 0
        // is expected it becomes zero and the match must be exact.
        EXPECT_NEAR(c.expectedReciprocal, reciprocal, std::fabs(c.expectedReciprocal) * 1e-6f)
            << c.input.x << " " << c.input.y << " " << c.input.z;
    }
}

TEST(MathVector3, SlerpInterpolatesDirectionAndLength)
{
    const Vector3f x(1.0f, 0.0f, 0.0f);
    const Vector3f y3(0.0f, 3.0f, 0.0f);
    EXPECT_TRUE(mathtests::Near(x, Slerp(x, y3, 0.0f)));
    EXPECT_TRUE(mathtests::Near(y3, Slerp(x, y3, 1.0f)));
    // Halfway: 45 degrees, length halfway between 1 and 3.
    EXPECT_TRUE(mathtests::Near(Vector3f(1.41421356f, 1.41421356f, 0.0f), Slerp(x, y3, 0.5f)));
    // A third of the way stays on the arc in the plane of a and b.
    const Vector3f third = Slerp(x, y3, 1.0f / 3.0f);
    // The length grows linearly from 1 to 3, giving 1 + 2/3, while a third of the 90 degrees is
    // 30, or pi/6.
    EXPECT_NEAR(1.0f + 2.0f / 3.0f, Magnitude(third), 1e-5f);
    EXPECT_NEAR(std::cos(kPI / 6.0f), third.x / Magnitude(third), 1e-5f);
    EXPECT_FLOAT_EQ(0.0f, third.z);
}

TEST(MathVector3, SlerpDegenerateInputs)
{
    // Opposite vectors: the path turns about a perpendicular axis and never passes through zero.
    const Vector3f a(0.0f, 0.0f, 2.0f), b(0.0f, 0.0f, -2.0f);
    const Vector3f half = Slerp(a, b, 0.5f);
    // The turn axis is a free choice for opposite vectors, so only the length and the right angle
    // to a are checked, not the direction.
    EXPECT_NEAR(2.0f, Magnitude(half), 1e-5f);
    EXPECT_NEAR(0.0f, Dot(half, a), 1e-5f);
    EXPECT_TRUE(mathtests::Near(b, Slerp(a, b, 1.0f), 1e-5f));

    // Zero or parallel vectors fall back to the linear mix.
    EXPECT_TRUE(mathtests::Near(Vector3f(0.5f, 0.0f, 0.0f), Slerp(Vector3f(), Vector3f(1.0f, 0.0f, 0.0f), 0.5f)));
    EXPECT_TRUE(mathtests::Near(Vector3f(2.0f, 0.0f, 0.0f),
                                Slerp(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(3.0f, 0.0f, 0.0f), 0.5f)));
}

TEST(MathColor, ColorRGBA32SetRoundsAndClamps)
{
    struct Case
    {
        float value;
        uint8_t expected;
    };
    // Rounding is to the nearest byte: 0.5 x 255 = 127.5 gives 128, 0.998 gives 254.49 and so 254,
    // 0.999 gives 254.745 and so 255. NaN must land on 0.
    const Case cases[] = {
        {0.0f, 0},
        {1.0f, 255},
        {0.5f, 128},
        {0.2f, 51},
        {-1.0f, 0},
        {2.0f, 255},
        {0.998f, 254},
        {0.999f, 255},
        {1e-3f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 255},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases)
    {
        ColorRGBA32 packed;
        packed.Set(ColorRGBAf(c.value, 0.0f, 1.0f, c.value));
        EXPECT_EQ(c.expected, packed.r) << c.value;
        EXPECT_EQ(c.expected, packed.a) << c.value;
        EXPECT_EQ(0, packed.g);
        EXPECT_EQ(255, packed.b);
    }
}

TEST(MathColor, ColorRGBA32WordHasRedInTheLowestByte)
{
    const ColorRGBA32 c(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(0x44332211u, c.GetUInt32());
    EXPECT_EQ(c, ColorRGBA32(0x44332211u));
    // Looks at the stored bytes apart from GetUInt32; red comes first in memory where the
    // processor is little-endian.
    uint8_t bytes[4];
    std::memcpy(bytes, &c, 4);
    EXPECT_EQ(0x11, bytes[0]);
    EXPECT_EQ(0x44, bytes[3]);

    // Every byte value survives the trip through float.
    for (int v = 0; v < 256; ++v)
    {
        // v and 255 - v are never equal, so exchanging red and green would be noticed at every
        // step.
        const ColorRGBA32 original(static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), 0, 255);
        ASSERT_EQ(original, ColorRGBA32(ColorRGBAf(original))) << v;
    }
}

TEST(MathRect, EdgesAndHalfOpenContains)
{
    // Position (1, 2) and size 3 x 4 put the far edges at 4 and 6; the near edges belong to the
    // rectangle, the far ones do not.
    const Rectf r(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_FLOAT_EQ(4.0f, r.GetXMax());
    EXPECT_FLOAT_EQ(6.0f, r.GetYMax());
    EXPECT_TRUE(r.Contains(1.0f, 2.0f));
    EXPECT_TRUE(r.Contains(3.99f, 5.99f));
    EXPECT_FALSE(r.Contains(4.0f, 3.0f));
    EXPECT_FALSE(r.Contains(2.0f, 6.0f));
    EXPECT_FALSE(r.Contains(0.99f, 3.0f));
    EXPECT_TRUE(Rectf().IsEmpty());
    EXPECT_FALSE(r.IsEmpty());
}
