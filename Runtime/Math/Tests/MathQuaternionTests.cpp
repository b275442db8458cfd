/*
 * Checks quaternion algebra and its conversions to and from matrices, Euler angles, axis pairs and
 * vector pairs. The tests mostly judge a result by how it rotates vectors or by a round trip,
 * since q and -q stand for the same rotation. ApplyEulerInOrder provides the expected Euler result
 * from matrices alone, and kOrders drives the Euler tests through the six axis orders. The
 * constants are read-only and each test creates its own random source, so the tests do not depend
 * on each other.
 */
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestUtilities.h"

#include <gtest/gtest.h>

namespace mathtests
{
const Vector3f kAxisX(1.0f, 0.0f, 0.0f);
const Vector3f kAxisY(0.0f, 1.0f, 0.0f);
const Vector3f kAxisZ(0.0f, 0.0f, 1.0f);

// The axis must have unit length, or the result is not a unit quaternion. The half angle is needed
// because q v q* applies the quaternion twice: a quarter turn about Y is (0, 0.7071, 0, 0.7071).
inline Quaternionf AxisAngle(const Vector3f& unitAxis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(angle * 0.5f));
}

// Pairs an order with the axis indices it stands for. The indices also select components of the
// Euler vector, so axes[1] names the middle angle in the range and gimbal lock tests.
struct OrderInfo
{
    math::RotationOrder order;
    int axes[3]; // in order of application
};
const OrderInfo kOrders[] = {
    {math::kOrderXYZ, {0, 1, 2}}, {math::kOrderXZY, {0, 2, 1}}, {math::kOrderYZX, {1, 2, 0}},
    {math::kOrderYXZ, {1, 0, 2}}, {math::kOrderZXY, {2, 0, 1}}, {math::kOrderZYX, {2, 1, 0}},
};

// Rotates v by the three axis rotations one after the other, with matrices only.
inline Vector3f ApplyEulerInOrder(const Vector3f& euler, const OrderInfo& info, Vector3f v)
{
    const Vector3f axes[3] = {kAxisX, kAxisY, kAxisZ};
    // Each step turns about a fixed axis and takes the previous result as its input, so the first
    // index acts on v first. No quaternion code is used, which keeps the expected value
    // independent.
    for (int axis : info.axes)
        v = AxisRotation(axes[axis], euler[axis]).MultiplyVector3(v);
    return v;
}
} // namespace mathtests

// Rotating by b and then by a must equal one rotation by a * b. This fixes the operand order for
// all code that chains rotations.
TEST(MathQuaternion, ProductIsHamiltonAndAppliesTheRightOperandFirst)
{
    mathtests::Random random(10);
    for (int i = 0; i < 30; ++i)
    {
        const Quaternionf a = random.Rotation(), b = random.Rotation();
        const Vector3f v = random.Vector(-2.0f, 2.0f);
        EXPECT_TRUE(
            mathtests::Near(RotateVectorByQuat(a, RotateVectorByQuat(b, v)), RotateVectorByQuat(a * b, v), 1e-5f));
    }
    // i * j = k.
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 1.0f, 0.0f),
              Quaternionf(1.0f, 0.0f, 0.0f, 0.0f) * Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    // Rotating by q is q v q*.
    const Quaternionf q = random.Rotation();
    const Vector3f v(0.3f, -1.0f, 2.0f);
    // The conjugate serves as the inverse only because q has unit length; the vector travels as a
    // quaternion with w = 0.
    const Quaternionf rotated = q * Quaternionf(v.x, v.y, v.z, 0.0f) * Conjugate(q);
    EXPECT_TRUE(mathtests::Near(Vector3f(rotated.x, rotated.y, rotated.z), RotateVectorByQuat(q, v)));
}

TEST(MathQuaternion, MatrixConversionsRoundTrip)
{
    mathtests::Random random(11);
    std::vector<Quaternionf> rotations;
    for (int i = 0; i < 50; ++i)
        rotations.push_back(random.Rotation());
    // Half turns (trace -1) reach every branch of the largest-diagonal path.
    for (const Vector3f& axis : {mathtests::kAxisX, mathtests::kAxisY, mathtests::kAxisZ, Normalize(Vector3f(1, 1, 0)),
                                 Normalize(Vector3f(0.1f, -0.2f, 1.0f))})
    {
        rotations.push_back(mathtests::AxisAngle(axis, kPI));
        // A turn of 0.9 pi has trace 1 + 2cos(162 degrees), about -0.90, so it stays near the half
        // turn without being exactly on it.
        rotations.push_back(mathtests::AxisAngle(axis, 0.9f * kPI));
    }

    for (const Quaternionf& q : rotations)
    {
        Matrix3x3f m3;
        QuaternionToMatrix(q, m3);
        const Vector3f v(0.5f, -2.0f, 1.5f);
        // Checks the matrix against direct rotation first, so that two conversions with matching
        // errors cannot pass as a good round trip.
        EXPECT_TRUE(mathtests::Near(RotateVectorByQuat(q, v), m3.MultiplyVector3(v), 1e-5f));

        Quaternionf back;
        MatrixToQuaternion(m3, back);
        // q and -q give the same matrix, so the sign cannot be recovered and the comparison is by
        // rotation.
        EXPECT_TRUE(mathtests::SameRotation(q, back, 1e-5f));
        EXPECT_NEAR(1.0f, Magnitude(back), 1e-6f);

        Matrix4x4f m4;
        // Elements 12 and 3 lie outside the 3x3 part, in the translation and the bottom row.
        // Filling them beforehand shows that the conversion writes the whole matrix.
        m4.m_Data[12] = 7.0f; // must be cleared
        m4.m_Data[3] = 7.0f;
        QuaternionToMatrix(q, m4);
        EXPECT_EQ(Vector3f(), m4.GetPosition());
        EXPECT_EQ(0.0f, m4[3]);
        EXPECT_EQ(1.0f, m4[15]);
        Quaternionf back4;
        MatrixToQuaternion(m4, back4);
        EXPECT_TRUE(mathtests::SameRotation(q, back4, 1e-5f));
    }
}

TEST(MathQuaternion, EulerToQuaternionAppliesAxesInTheNamedOrder)
{
    mathtests::Random random(12);
    for (const mathtests::OrderInfo& info : mathtests::kOrders)
    {
        for (int i = 0; i < 20; ++i)
        {
            // The angles stay just inside plus or minus pi, and the middle one may exceed a
            // quarter turn, which this direction of the conversion has to accept.
            const Vector3f euler = random.Vector(-3.1f, 3.1f);
            const Vector3f v = random.Vector(-1.0f, 1.0f);
            const Quaternionf q = EulerToQuaternion(euler, info.order);
            EXPECT_TRUE(mathtests::Near(mathtests::ApplyEulerInOrder(euler, info, v), RotateVectorByQuat(q, v), 1e-5f))
                << "order " << info.order;
        }
    }
}

TEST(MathQuaternion, QuaternionToEulerRoundTripsInEveryOrder)
{
    mathtests::Random random(13);
    for (const mathtests::OrderInfo& info : mathtests::kOrders)
    {
        for (int i = 0; i < 50; ++i)
        {
            const Quaternionf q = random.Rotation();
            const Vector3f euler = QuaternionToEuler(q, info.order);
            // Compares rotations and not angles, because different triples can describe the same
            // rotation: (x, y, z) equals (x + pi, pi - y, z + pi).
            EXPECT_TRUE(mathtests::SameRotation(q, EulerToQuaternion(euler, info.order), 1e-4f))
                << "order " << info.order;
            // The middle axis stays within a quarter turn.
            EXPECT_LE(std::fabs(euler[info.axes[1]]), kPI / 2.0f + 1e-5f);
        }
    }
}

// With the middle angle at a quarter turn, the first and last axes line up and only the sum or
// difference of their angles is determined. The conversion settles this by setting the first
// applied angle to zero and giving the whole turn to the last.
TEST(MathQuaternion, QuaternionToEulerAtGimbalLock)
{
    mathtests::Random random(14);
    for (const mathtests::OrderInfo& info : mathtests::kOrders)
    {
        for (float middle : {kPI / 2.0f, -kPI / 2.0f})
        {
            for (int i = 0; i < 10; ++i)
            {
                Vector3f euler = random.Vector(-3.0f, 3.0f);
                // Only the middle angle is forced; the outer two stay random, so the returned
                // angles usually differ from the input while the rotation must match.
                euler[info.axes[1]] = middle;
                const Quaternionf q = EulerToQuaternion(euler, info.order);
                const Vector3f back = QuaternionToEuler(q, info.order);
                EXPECT_EQ(0.0f, back[info.axes[0]]) << "order " << info.order;
                EXPECT_NEAR(middle, back[info.axes[1]], 2e-3f) << "order " << info.order;
                // asin near +-1 turns the rounding of its argument (~6e-8) into ~3e-4 of angle.
                EXPECT_TRUE(mathtests::SameRotation(q, EulerToQuaternion(back, info.order), 1e-3f))
                    << "order " << info.order << " middle " << middle;
            }
        }
    }
}

TEST(MathQuaternion, InvalidRotationOrderIsReported)
{
    // The values 6 and -1 lie on either side of the six orders. Neither may index a table; the
    // results are the identity and the zero vector. The first two inputs would give something else
    // under a valid order.
    const math::RotationOrder invalid = static_cast<math::RotationOrder>(6);
    EXPECT_EQ(Quaternionf::identity(), EulerToQuaternion(Vector3f(1.0f, 2.0f, 3.0f), invalid));
    EXPECT_EQ(Vector3f(), QuaternionToEuler(Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), invalid));
    EXPECT_EQ(Vector3f(), QuaternionToEuler(Quaternionf::identity(), static_cast<math::RotationOrder>(-1)));
}

TEST(MathQuaternion, Slerp)
{
    const Quaternionf a = Quaternionf::identity();
    // A quarter turn makes the expected results easy to follow: t = 0.5 is 45 degrees and t = 0.25
    // is 22.5 degrees.
    const Quaternionf b = mathtests::AxisAngle(mathtests::kAxisY, kPI / 2.0f);
    EXPECT_TRUE(mathtests::SameRotation(a, Slerp(a, b, 0.0f)));
    EXPECT_TRUE(mathtests::SameRotation(b, Slerp(a, b, 1.0f)));
    EXPECT_TRUE(mathtests::SameRotation(mathtests::AxisAngle(mathtests::kAxisY, kPI / 4.0f), Slerp(a, b, 0.5f)));
    EXPECT_TRUE(mathtests::SameRotation(mathtests::AxisAngle(mathtests::kAxisY, kPI / 8.0f), Slerp(a, b, 0.25f)));

    // -b is the same rotation: the shorter path still goes through 45 degrees, not 135.
    EXPECT_TRUE(mathtests::SameRotation(mathtests::AxisAngle(mathtests::kAxisY, kPI / 4.0f), Slerp(a, -b, 0.5f)));
    // Dot of -1: the same rotation throughout, and no NaN.
    const Quaternionf c = mathtests::AxisAngle(Normalize(Vector3f(1.0f, 2.0f, 3.0f)), 1.0f);
    for (float t : {0.0f, 0.3f, 1.0f})
        EXPECT_TRUE(mathtests::SameRotation(c, Slerp(c, -c, t))) << t;

    // Nearly equal: the normalised linear mix.
    const Quaternionf d = mathtests::AxisAngle(mathtests::kAxisX, 0.01f);
    // At t = 0.5 the normalised mix lies on the true arc by symmetry, so a tight tolerance is
    // possible. Without the normalisation the length would fall slightly below 1.
    const Quaternionf mid = Slerp(a, d, 0.5f);
    EXPECT_NEAR(1.0f, Magnitude(mid), 1e-6f);
    EXPECT_TRUE(mathtests::SameRotation(mathtests::AxisAngle(mathtests::kAxisX, 0.005f), mid, 1e-6f));
}

// The product is q1 * q2 * q3, so q3 acts on a vector first. Three different axes with unequal
// angles make any other order give a different result.
TEST(MathQuaternion, CreateFromAxisQuaternionsMultipliesLeftToRight)
{
    const Quaternionf q1 = mathtests::AxisAngle(mathtests::kAxisX, 0.4f);
    const Quaternionf q2 = mathtests::AxisAngle(mathtests::kAxisY, -1.1f);
    const Quaternionf q3 = mathtests::AxisAngle(mathtests::kAxisZ, 2.0f);
    Quaternionf out;
    CreateQuaternionFromAxisQuaternions(q1, q2, q3, out);
    EXPECT_TRUE(CompareApproximately((q1 * q2) * q3, out, 1e-6f));
}

TEST(MathQuaternion, LookRotationToQuaternion)
{
    Quaternionf q;
    // The view vector has length 3, so it need not be normalised. The rotation takes Z to the view
    // direction and Y to the up direction.
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), q));
    EXPECT_TRUE(mathtests::Near(Vector3f(1.0f, 0.0f, 0.0f), RotateVectorByQuat(q, mathtests::kAxisZ)));
    EXPECT_TRUE(mathtests::Near(Vector3f(0.0f, 1.0f, 0.0f), RotateVectorByQuat(q, mathtests::kAxisY)));

    // View and up are parallel here and leave no sideways axis to build from. The call must return
    // false and keep the caller's quaternion, hence the recognisable start value.
    const Quaternionf untouched(0.1f, 0.2f, 0.3f, 0.4f);
    q = untouched;
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), q));
    EXPECT_EQ(untouched, q);
}

TEST(MathQuaternion, FromToQuaternion)
{
    mathtests::Random random(15);
    for (int i = 0; i < 30; ++i)
    {
        const Vector3f from = Normalize(random.Vector(-1.0f, 1.0f));
        const Vector3f to = Normalize(random.Vector(-1.0f, 1.0f));
        EXPECT_TRUE(mathtests::Near(to, RotateVectorByQuat(FromToQuaternion(from, to), from), 1e-5f));
        // Any length works through the safe form.
        EXPECT_TRUE(
            mathtests::Near(to, RotateVectorByQuat(FromToQuaternionSafe(from * 7.0f, to * 0.01f), from), 1e-5f));
    }
    // Opposite vectors have a zero cross product, so the axis must come from elsewhere. Any
    // perpendicular axis is correct, so only the rotated vector is checked.
    EXPECT_TRUE(
        mathtests::Near(-mathtests::kAxisY, RotateVectorByQuat(FromToQuaternion(mathtests::kAxisY, -mathtests::kAxisY),
                                                               mathtests::kAxisY)));
    // A vector this short has no usable direction and gives the identity, as does the zero vector.
    // The length 0.01 used in the loop is still accepted, so the cut-off lies between the two.
    EXPECT_EQ(Quaternionf::identity(), FromToQuaternionSafe(Vector3f(1e-6f, 0.0f, 0.0f), mathtests::kAxisY));
    EXPECT_EQ(Quaternionf::identity(), FromToQuaternionSafe(mathtests::kAxisY, Vector3f()));
}
