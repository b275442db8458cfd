/*
 * Checks the quaternion and matrix value types while the managed runtime is running, because
 * Equals takes boxed objects and bad indexes come back as managed exceptions. Euler conversion,
 * Slerp, Inverse, FromToRotation and TRS reach their maths through internal calls that the fixture
 * binds before each test, so those tests cover the value type and its binding together. Results
 * that pass through trigonometry are compared with a tolerance or with the quaternion ==, while
 * stored or copied values are compared exactly.
 */
#include "Scripts/Engine/Math/Tests/ValueTypeTestSupport.h"

#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"

#include <cmath>
#include <limits>

namespace OrreryEngine
{
namespace value_type_tests
{
namespace
{
class QuaternionTests : public ValueTypeFixture
{
};
class MatrixTests : public ValueTypeFixture
{
};

// The same angle, up to whole turns.
float AngleDifference(float a, float b)
{
    // The remainder lies in [0, 360), and anything above 180 is measured the other way round: 359
    // and 1 differ by 358, which becomes 2.
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180.0f ? 360.0f - d : d;
}

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(QuaternionTests, ProductsAndRotatedPoints)
{
    // The squared length is 0.95, so these checks use Equals, which compares components, and not
    // ==, which needs a dot product close to 1.
    const Quaternion q(0.1f, 0.2f, 0.3f, 0.9f);
    EXPECT_TRUE((Quaternion::get_identity() * q).Equals(corvid::Box(q)));
    EXPECT_TRUE((q * Quaternion::get_identity()).Equals(corvid::Box(q)));
    // The Hamilton product: i * j = k, j * i = -k.
    const Quaternion i(1, 0, 0, 0), j(0, 1, 0, 0);
    EXPECT_TRUE((i * j).Equals(corvid::Box(Quaternion(0, 0, 1, 0))));
    EXPECT_TRUE((j * i).Equals(corvid::Box(Quaternion(0, 0, -1, 0))));

    const Quaternion quarterTurnY = Quaternion::Euler(0.0f, 90.0f, 0.0f);
    // A positive turn about y takes x to -z and z to x; the two together fix the sign of the
    // rotation.
    ExpectNear(quarterTurnY * Vector3(1, 0, 0), Vector3(0, 0, -1), 1e-6f);
    ExpectNear(quarterTurnY * Vector3(0, 0, 1), Vector3(1, 0, 0), 1e-6f);
    // Both sides come to about (0, 1, 0, 0) with the same sign; the opposite sign would be the
    // same rotation but would fail ==.
    EXPECT_TRUE(quarterTurnY * quarterTurnY == Quaternion::Euler(0.0f, 180.0f, 0.0f));
    // The right operand applies first.
    const Quaternion x = Quaternion::Euler(90.0f, 0.0f, 0.0f);
    // x takes (0, 1, 0) to (0, 0, 1), and the turn about y takes that on to (1, 0, 0). In the
    // other order the result would stay at (0, 0, 1), so a swapped product is caught.
    ExpectNear((quarterTurnY * x) * Vector3(0, 1, 0), quarterTurnY * (x * Vector3(0, 1, 0)), 1e-6f);
}

TEST_F(QuaternionTests, EqualityComparesTheDotProduct)
{
    const Quaternion q = Quaternion::Euler(10.0f, 20.0f, 30.0f);
    const Quaternion negated(-q.x, -q.y, -q.z, -q.w);
    EXPECT_FALSE(q == negated); // the same rotation, dot product -1
    EXPECT_TRUE(q != negated);
    EXPECT_TRUE(q == q);
    // Equality is not reflexive for a quaternion that is far from unit length.
    const Quaternion shortOne(0.5f, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(shortOne == shortOne); // squared length 0.25
    EXPECT_EQ(Quaternion::Dot(Quaternion(1, 2, 3, 4), Quaternion(5, 6, 7, 8)), 70.0f);

    EXPECT_TRUE(q.Equals(corvid::Box(q)));
    // Floats just below 1 are about 6e-8 apart, so adding 1e-7 really changes w, and Equals must
    // notice it.
    EXPECT_FALSE(q.Equals(corvid::Box(Quaternion(q.x, q.y, q.z, q.w + 1e-7f))));
    EXPECT_FALSE(q.Equals(corvid::Box(Vector4(q.x, q.y, q.z, q.w))));
    // The bit patterns of 1, 2, 3 and 4. Shifting two left by 2 wraps to 0, three >> 2 is
    // 0x10100000 and four >> 1 is 0x20400000, so the expected hash is 0x0fd00000.
    const int32_t one = 0x3f800000, two = 0x40000000, three = 0x40400000, four = 0x40800000;
    EXPECT_EQ(Quaternion(1, 2, 3, 4).GetHashCode(), one ^ ShiftLeft(two, 2) ^ (three >> 2) ^ (four >> 1));
    EXPECT_EQ(corvid::ToUTF8(Quaternion::get_identity().ToString()), "(0.0, 0.0, 0.0, 1.0)");
}

TEST_F(QuaternionTests, EulerAnglesComeBackInDegreesMadePositive)
{
    // The x angles stay between -90 and 90, because beyond that the same rotation comes back as a
    // different triple of angles.
    const Vector3 angles[] = {Vector3(10, 20, 30),   Vector3(0, 0, 0),  Vector3(-30, 45, -60),
                              Vector3(80, 200, 350), Vector3(0, 90, 0), Vector3(45, -135, 10)};
    for (const Vector3& e : angles)
    {
        const Vector3 back = Quaternion::Euler(e.x, e.y, e.z).get_eulerAngles();
        EXPECT_LT(AngleDifference(back.x, e.x), 1e-3f) << e.x << " " << e.y << " " << e.z;
        EXPECT_LT(AngleDifference(back.y, e.y), 1e-3f) << e.x << " " << e.y << " " << e.z;
        EXPECT_LT(AngleDifference(back.z, e.z), 1e-3f) << e.x << " " << e.y << " " << e.z;
        for (float angle : {back.x, back.y, back.z})
        {
            // The range starts slightly below zero: a tiny negative angle from rounding is left
            // alone, and only one below this bound has 360 added.
            EXPECT_GE(angle, -0.0057296f);
            EXPECT_LE(angle, 359.99427f);
        }
        EXPECT_TRUE(Quaternion::EulerVector(e) == Quaternion::Euler(e.x, e.y, e.z));
    }
    // The engine's angles of a non-normalised or zero quaternion.
    const Vector3 identity = Quaternion(0, 0, 0, 0).get_eulerAngles();
    EXPECT_TRUE(identity.Equals(corvid::Box(Vector3(0, 0, 0))));

    struct Case
    {
        float in, out;
    };
    // The values sit on both sides of each bound: -0.001 stays but -0.0058 gains 360, and 359.99
    // stays but 359.999 loses 360. The expected results are written as float sums so that they
    // round as the code does and can be compared exactly.
    const Case cases[] = {{-90.0f, 270.0f}, {-0.001f, -0.001f}, {359.999f, 359.999f - 360.0f},
                          {0.0f, 0.0f},     {359.99f, 359.99f}, {-0.0058f, -0.0058f + 360.0f},
                          {360.0f, 0.0f},   {180.0f, 180.0f}};
    for (const Case& c : cases)
    {
        const Vector3 positive = Quaternion::MakePositive(Vector3(c.in, c.in, c.in));
        EXPECT_EQ(positive.x, c.out) << c.in;
        EXPECT_EQ(positive.z, c.out) << c.in;
    }
}

TEST_F(QuaternionTests, EngineCallsSlerpInvertAndTurnDirections)
{
    const Quaternion from = Quaternion::get_identity(), to = Quaternion::Euler(0.0f, 90.0f, 0.0f);
    EXPECT_TRUE(Quaternion::Slerp(from, to, 0.5f) == Quaternion::Euler(0.0f, 45.0f, 0.0f));
    // The bound QuaternionSlerp clamps t to [0, 1], so values outside it give the end points and
    // do not turn further.
    EXPECT_TRUE(Quaternion::Slerp(from, to, 2.0f) == to);
    EXPECT_TRUE(Quaternion::Slerp(from, to, -1.0f) == from);
    // The conjugate, without normalising.
    EXPECT_TRUE(Quaternion::Inverse(Quaternion(1, 2, 3, 4)).Equals(corvid::Box(Quaternion(-1, -2, -3, 4))));
    const Quaternion turn = Quaternion::FromToRotation(Vector3(1, 0, 0), Vector3(0, 1, 0));
    ExpectNear(turn * Vector3(1, 0, 0), Vector3(0, 1, 0), 1e-6f);
    // Many rotations take x to y; leaving z in place shows that this is the direct turn about the
    // z axis.
    ExpectNear(turn * Vector3(0, 0, 1), Vector3(0, 0, 1), 1e-6f);
}

// Sixteen different quarters from -1.75 to 9.5. Quarters are exact in binary, so products with the
// identity can be compared by Equals, and a misplaced element shows up.
Matrix4x4 Sample()
{
    Matrix4x4 m;
    for (int i = 0; i < 16; ++i)
        m.set_Item(i, float(i * 3 - 7) * 0.25f);
    return m;
}

TEST_F(MatrixTests, ElementsAreColumnMajorAndChecked)
{
    const Matrix4x4 m = Matrix4x4::FromColumns(Vector4(1, 2, 3, 4), Vector4(5, 6, 7, 8), Vector4(9, 10, 11, 12),
                                               Vector4(13, 14, 15, 16));
    EXPECT_EQ(m.get_Item(1), 2.0f);
    EXPECT_EQ(m.m10, 2.0f);  // row 1, column 0
    EXPECT_EQ(m.m03, 13.0f); // the translation column
    EXPECT_TRUE(m.GetColumn(2).Equals(corvid::Box(Vector4(9, 10, 11, 12))));

    Matrix4x4 e = Sample();
    EXPECT_EQ(RaisedClass([&] { e.get_Item(16); }), "IndexOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { e.get_Item(-1); }), "IndexOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { e.set_Item(16, 0.0f); }), "IndexOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { e.GetColumn(4); }), "IndexOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { e.GetColumn(-1); }), "IndexOutOfRangeException");
    // Row and column are not checked by themselves, only the flat index.
    e.set_ItemRowColumn(5, 0, 42.0f);
    // The flat index is row + 4 * column: row 5, column 0 gives 5, which is m11, while row 0,
    // column 4 gives 16 and raises.
    EXPECT_EQ(e.m11, 42.0f);
    EXPECT_EQ(RaisedClass([&] { e.set_ItemRowColumn(0, 4, 1.0f); }), "IndexOutOfRangeException");

    // SetRow writes through the indexer in order: row 4 writes 4, 8 and 12, then raises at 16.
    Matrix4x4 r;
    EXPECT_EQ(RaisedClass([&] { r.SetRow(4, Vector4(1, 2, 3, 4)); }), "IndexOutOfRangeException");
    EXPECT_EQ(r.get_Item(4), 1.0f);
    EXPECT_EQ(r.get_Item(8), 2.0f);
    EXPECT_EQ(r.get_Item(12), 3.0f);
    // The failed SetRow left three elements written, so the matrix starts again from zero.
    r = Matrix4x4();
    r.SetRow(1, Vector4(1, 2, 3, 4));
    EXPECT_EQ(r.m11, 2.0f);
    EXPECT_EQ(r.m13, 4.0f);
}

TEST_F(MatrixTests, ProductsAndTransforms)
{
    const Matrix4x4 m = Sample();
    EXPECT_TRUE((Matrix4x4::get_identity() * m).Equals(corvid::Box(m)));
    EXPECT_TRUE((m * Matrix4x4::get_identity()).Equals(corvid::Box(m)));
    EXPECT_TRUE((Matrix4x4::get_zero() * m).Equals(corvid::Box(Matrix4x4())));
    const Vector4 v = Matrix4x4::op_MultiplyVector4(m, Vector4(1, 0, 0, 0));
    EXPECT_TRUE(v.Equals(corvid::Box(m.GetColumn(0))));

    // Translation (1, 2, 3) and a projective last row that makes w = 2.
    Matrix4x4 p = Matrix4x4::get_identity();
    p.set_Item(12, 1.0f);
    p.set_Item(13, 2.0f);
    p.set_Item(14, 3.0f);
    p.set_Item(15, 2.0f);
    // The sums are (2, 3, 4) and w is 2, hence (1, 1.5, 2). MultiplyPoint3x4 skips the division by
    // w, and MultiplyVector skips the translation as well.
    EXPECT_TRUE(p.MultiplyPoint(Vector3(1, 1, 1)).Equals(corvid::Box(Vector3(1, 1.5f, 2))));
    EXPECT_TRUE(p.MultiplyPoint3x4(Vector3(1, 1, 1)).Equals(corvid::Box(Vector3(2, 3, 4))));
    EXPECT_TRUE(p.MultiplyVector(Vector3(1, 1, 1)).Equals(corvid::Box(Vector3(1, 1, 1))));
    p.set_Item(15, 0.0f);
    // With w = 0 the division gives infinities and raises nothing. The sums 2, 3 and 4 are not
    // zero; a zero one would give NaN.
    const Vector3 atInfinity = p.MultiplyPoint(Vector3(1, 1, 1));
    EXPECT_TRUE(std::isinf(atInfinity.x) && std::isinf(atInfinity.y) && std::isinf(atInfinity.z));
}

TEST_F(MatrixTests, TrsAndInverseThroughTheEngine)
{
    const Vector3 position(1, -2, 3), scale(2, 3, 4);
    const Quaternion rotation = Quaternion::Euler(30.0f, 60.0f, -20.0f);
    const Matrix4x4 trs = Matrix4x4::TRS(position, rotation, scale);
    const Vector3 local(0.5f, -1.0f, 2.0f);
    // Scale applies first, giving (1, -3, 8), then the rotation, then the translation.
    ExpectNear(trs.MultiplyPoint3x4(local), position + rotation * Vector3(1.0f, -3.0f, 8.0f), 1e-5f);
    Matrix4x4 set;
    set.SetTRS(position, rotation, scale);
    EXPECT_TRUE(set.Equals(corvid::Box(trs)));

    // The order is inverse times original, and rounding in the inversion calls for a tolerance.
    // The two ways to ask for the inverse must still agree exactly.
    const Matrix4x4 product = trs.get_inverse() * trs;
    const Matrix4x4 identity = Matrix4x4::get_identity();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.get_Item(i), identity.get_Item(i), 1e-5f) << i;
    EXPECT_TRUE(Matrix4x4::Inverse(trs).Equals(corvid::Box(trs.get_inverse())));
}

TEST_F(MatrixTests, EqualsHashAndText)
{
    const Matrix4x4 m = Sample();
    Matrix4x4 other = m;
    EXPECT_TRUE(m.Equals(corvid::Box(other)));
    // Only the last element changes, from 9.5 to 10.5, so Equals has to compare as far as the
    // fourth column.
    other.set_Item(15, other.get_Item(15) + 1.0f);
    EXPECT_FALSE(m.Equals(corvid::Box(other)));
    EXPECT_FALSE(m.Equals(nullptr));
    // Whole column hashes are combined with the same shifts as the components of one vector.
    EXPECT_EQ(m.GetHashCode(), m.GetColumn(0).GetHashCode() ^ (m.GetColumn(1).GetHashCode() << 2) ^
                                   (m.GetColumn(2).GetHashCode() >> 2) ^ (m.GetColumn(3).GetHashCode() >> 1));
    // Row by row.
    const std::string text = corvid::ToUTF8(Matrix4x4::get_identity().ToString()).c_str();
    // One row takes 32 characters: four numbers of seven, three tabs and the newline.
    EXPECT_EQ(text.substr(0, 32), "1.00000\t0.00000\t0.00000\t0.00000\n");
}
} // namespace
} // namespace value_type_tests
} // namespace OrreryEngine
