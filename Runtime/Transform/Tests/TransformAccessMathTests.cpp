/*
 * Checks the math that turns local transforms into world values and back by walking from a slot up
 * through its parents, and the setters that store local values and mark what changed. Most tests
 * share a fixture with a chain of four slots, overwrite some of them through SetTRS and compare
 * results with hand-worked numbers or with a second route to the same value. The last two tests
 * need no hierarchy and compare the fast sine, cosine and Euler conversions with the ordinary
 * ones.
 */
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformAccessMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace TransformAccessMathTestsNS
{
using TransformTestSupport::BuildHierarchy;

// Builds a unit quaternion from half the angle. The axis may have any length except zero, as it is
// normalized first. For example, 90 degrees about z gives (0, 0, 0.7071, 0.7071).
Quaternionf AxisAngle(const Vector3f& axis, float degrees)
{
    const Vector3f a = Normalize(axis);
    const float half = Deg2Rad(degrees) * 0.5f;
    return Quaternionf(a.x * std::sin(half), a.y * std::sin(half), a.z * std::sin(half), std::cos(half));
}

// Writes straight into the local array, bypassing the setters, so nothing is compared, normalized
// or marked as changed. The rotation passed in should therefore already have unit length.
void SetTRS(TransformHierarchy* h, int slot, const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    h->localTransforms[slot].t = Vector4f(t, 0.0f);
    h->localTransforms[slot].q = q;
    h->localTransforms[slot].s = Vector4f(s, 0.0f);
    // The slot's transform type is derived from its scale. As the scale was written by hand, the
    // type must be recalculated here or it would still describe the previous scale.
    TransformInternal::OnScaleChangedCalculateTransformType(TransformAccess{h, static_cast<uint32_t>(slot)});
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// The same rotation: q or -q.
void ExpectSameRotation(const Quaternionf& expected, const Quaternionf& actual, float tolerance = 1e-4f)
{
    // For unit quaternions the absolute dot product is the cosine of half the angle between them,
    // which is flat near 1. A tolerance of 1e-4 therefore still accepts about 1.6 degrees of
    // difference, so stricter tests pass a smaller one.
    EXPECT_NEAR(1.0f, std::fabs(Dot(expected, actual)), tolerance)
        << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
}

// Each test gets a newly built chain and may overwrite its slots freely, because the hierarchy is
// destroyed after every test.
class TransformAccessMath : public ::testing::Test
{
protected:
    // A chain root -> a -> b -> c with rotations and non-uniform, partly mirrored scales.
    void SetUp() override
    {
        // The list gives each slot's parent, with -1 for the root, so a slot's number is also its
        // depth in the chain.
        h = BuildHierarchy({-1, 0, 1, 2}, 4);
        SetTRS(h, 0, Vector3f(1, 2, 3), AxisAngle(Vector3f(0, 1, 0), 30), Vector3f(2, 2, 2));
        // One negative factor here mirrors slot 1. The one in slot 2 mirrors again, so the
        // handedness is restored for slots 2 and 3 and the chain covers both cases.
        SetTRS(h, 1, Vector3f(-1, 0.5f, 2), AxisAngle(Vector3f(1, 1, 0), 45), Vector3f(1, -2, 0.5f));
        SetTRS(h, 2, Vector3f(0.25f, 3, -1), AxisAngle(Vector3f(0, 0, 1), 120), Vector3f(-1, 1, 3));
        SetTRS(h, 3, Vector3f(2, -1, 0.5f), AxisAngle(Vector3f(1, 0, 2), -70), Vector3f(0.5f, 0.5f, 0.5f));
    }
    void TearDown() override { TransformInternal::DestroyTransformHierarchy(h); }

    TransformAccess At(int slot) const { return TransformAccess{h, static_cast<uint32_t>(slot)}; }

    TransformHierarchy* h = nullptr;
};

TEST_F(TransformAccessMath, RootWorldValuesAreItsLocalValues)
{
    // A root has no parent to combine with, so its position must come back exactly, with no
    // tolerance.
    ExpectNear(Vector3f(1, 2, 3), CalculateGlobalPosition(At(0)), 0.0f);
    EXPECT_EQ(h->localTransforms[0].q, CalculateGlobalRotation(At(0)));
    Matrix4x4f local;
    local.SetTRS(Vector3f(1, 2, 3), h->localTransforms[0].q, Vector3f(2, 2, 2));
    EXPECT_TRUE(CompareApproximately(local, CalculateGlobalMatrix(At(0)), 1e-6f));

    EXPECT_TRUE(TransformInternal::SetGlobalPosition(At(0), Vector3f(4, 5, 6)));
    EXPECT_EQ(Vector3f(4, 5, 6), TransformInternal::GetLocalPosition(At(0)));
    const Quaternionf q = AxisAngle(Vector3f(1, 0, 0), 10);
    EXPECT_TRUE(TransformInternal::SetGlobalRotation(At(0), q));
    ExpectSameRotation(q, TransformInternal::GetLocalRotation(At(0)), 1e-6f);
}

TEST_F(TransformAccessMath, ScaledRotatedParentMovesChildAlongItsScaledAxis)
{
    SetTRS(h, 0, Vector3f(5, 0, 0), AxisAngle(Vector3f(0, 0, 1), 90), Vector3f(2, 1, 1));
    SetTRS(h, 1, Vector3f(1, 0, 0), Quaternionf::identity(), Vector3f(1, 1, 1));
    // The child's offset (1, 0, 0) is scaled by the parent to (2, 0, 0), turned by 90 degrees to
    // (0, 2, 0) and then moved by (5, 0, 0), which gives (5, 2, 0).
    ExpectNear(Vector3f(5, 2, 0), CalculateGlobalPosition(At(1)));
}

// Points are taken to world space both by walking up the chain and by the matrix, so an error in
// either route shows as a disagreement. No scale in the chain is zero, so a true inverse exists.
TEST_F(TransformAccessMath, MatricesAgreeWithThePointWalkAndInvertEachOther)
{
    const Vector3f points[] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0.3f, -2, 5), Vector3f(-4, 1, 1)};
    for (int slot = 0; slot < 4; ++slot)
    {
        const Matrix4x4f m = CalculateGlobalMatrix(At(slot));
        const Matrix4x4f inverse = CalculateGlobalMatrixInverse(At(slot));
        ExpectNear(CalculateGlobalPosition(At(slot)), m.GetPosition(), 1e-4f);
        for (const Vector3f& p : points)
        {
            const Vector3f world = TransformPointToWorld(At(slot), p);
            ExpectNear(world, m.MultiplyPoint3(p), 1e-3f);
            ExpectNear(p, inverse.MultiplyPoint3(world), 1e-3f);
            Vector3f back = world;
            // Works in place: the world point passed in is replaced by the local one, hence the
            // copy.
            InverseTransformPosition(At(slot), back);
            ExpectNear(p, back, 1e-3f);
        }
        Matrix4x4f product;
        MultiplyMatrices4x4(inverse, m, product);
        EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, product, 1e-4f)) << "slot " << slot;
    }
}

TEST_F(TransformAccessMath, MirroredParentFlipsChildRotationAndInverseRestoresIt)
{
    const Quaternionf parentRotation = AxisAngle(Vector3f(0, 1, 0), 40);
    const Quaternionf childRotation = AxisAngle(Vector3f(1, 2, 3), 50);
    SetTRS(h, 0, Vector3f(0, 0, 0), parentRotation, Vector3f(-1, 1, 1));
    SetTRS(h, 1, Vector3f(0, 0, 0), childRotation, Vector3f(1, 1, 1));

    // Mirroring along x keeps the x part of a rotation and reverses its turn about y and z. The
    // expected world rotation therefore uses (x, -y, -z, w) of the child's rotation.
    const Quaternionf adjusted(childRotation.x, -childRotation.y, -childRotation.z, childRotation.w);
    ExpectSameRotation(parentRotation * adjusted, CalculateGlobalRotation(At(1)), 1e-6f);

    Quaternionf world = CalculateGlobalRotation(At(1));
    // The slot passed is the parent, so the world rotation is turned back into the child's local
    // one, with the mirroring undone as well.
    InverseTransformRotation(At(0), world);
    ExpectSameRotation(childRotation, world, 1e-5f);
}

// Dividing by a zero scale would give infinity, so the inverse is expected to use zero for that
// axis instead.
TEST_F(TransformAccessMath, ZeroScaleGivesZeroInThatAxisNotInfinity)
{
    SetTRS(h, 0, Vector3f(1, 1, 1), Quaternionf::identity(), Vector3f(2, 0, 1));
    SetTRS(h, 1, Vector3f(0, 0, 0), Quaternionf::identity(), Vector3f(1, 1, 1));
    const Matrix4x4f inverse = CalculateGlobalMatrixInverse(At(1));
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(inverse[i])) << i;
    Vector3f p(5, 7, 3);
    InverseTransformPosition(At(1), p);
    // Subtracting the position from (5, 7, 3) leaves (4, 6, 2). Dividing by the scale gives 4 / 2
    // = 2 for x and 2 / 1 = 2 for z, while y becomes 0.
    ExpectNear(Vector3f(2, 0, 2), p, 1e-6f);
    ExpectNear(Vector3f(2, 0, 2), inverse.MultiplyPoint3(Vector3f(5, 7, 3)), 1e-6f);
}

// Directions follow the signs of the scales but not their sizes, so the length must stay the same.
// The last set of signs includes a zero, which must not wipe out that component, or the way back
// would fail.
TEST_F(TransformAccessMath, DirectionRoundTripsThroughAnyScaleSigns)
{
    const Vector3f signs[] = {Vector3f(1, 1, 1), Vector3f(-1, 1, 1), Vector3f(1, -1, -1), Vector3f(-1, -1, -1),
                              Vector3f(0, 1, -1)};
    const Vector3f d(0.3f, -0.5f, 0.8f);
    for (const Vector3f& sa : signs)
        for (const Vector3f& sb : signs)
        {
            // Scale multiplies component by component, so the signs (0, 1, -1) give slot 1 the
            // scale (0, 2, -3).
            SetTRS(h, 1, Vector3f(0, 0, 0), AxisAngle(Vector3f(1, 1, 0), 45), Scale(sa, Vector3f(1, 2, 3)));
            SetTRS(h, 2, Vector3f(0, 0, 0), AxisAngle(Vector3f(0, 0, 1), 120), Scale(sb, Vector3f(2, 1, 1)));
            for (int slot = 0; slot < 4; ++slot)
            {
                const Vector3f world = TransformDirectionToWorld(At(slot), d);
                EXPECT_NEAR(Magnitude(d), Magnitude(world), 1e-5f);
                ExpectNear(d, InverseTransformDirection(At(slot), world, false), 1e-5f);
            }
        }
}

TEST_F(TransformAccessMath, DirectionToWorldIgnoresOwnScale)
{
    SetTRS(h, 0, Vector3f(0, 0, 0), Quaternionf::identity(), Vector3f(3, 3, 3));
    SetTRS(h, 1, Vector3f(0, 0, 0), Quaternionf::identity(), Vector3f(-5, 2, 2));
    // The slot's own factor of -5 does not flip the direction, and the parent's factor of 3 does
    // not lengthen it.
    ExpectNear(Vector3f(1, 0, 0), TransformDirectionToWorld(At(1), Vector3f(1, 0, 0)), 1e-6f);
    // Passing true brings in the slot's own scale sign, so its negative x factor turns the result
    // round. The round trip above passes false to match TransformDirectionToWorld.
    ExpectNear(Vector3f(-1, 0, 0), InverseTransformDirection(At(1), Vector3f(1, 0, 0), true), 1e-6f);
}

// A zero quaternion has no direction to normalize. Identity is expected as the local rotation
// itself, so the slot ends up with its parent's orientation and not with identity in world space.
TEST_F(TransformAccessMath, ZeroRotationIsStoredAsIdentity)
{
    EXPECT_TRUE(TransformInternal::SetGlobalRotation(At(2), Quaternionf(0, 0, 0, 0)));
    EXPECT_EQ(Quaternionf::identity(), TransformInternal::GetLocalRotation(At(2)));
}

TEST_F(TransformAccessMath, RotateAround)
{
    const Quaternionf before = TransformInternal::GetLocalRotation(At(2));
    // A zero axis defines no rotation, so the call must report no change and leave the slot as it
    // was.
    EXPECT_FALSE(RotateAround(At(2), Vector3f(0, 0, 0), 1.0f));
    EXPECT_EQ(before, TransformInternal::GetLocalRotation(At(2)));

    const Vector3f position = CalculateGlobalPosition(At(2));
    const Quaternionf world = CalculateGlobalRotation(At(2));
    const Vector3f axis(0, 3, 0);
    // The axis has length 3, so this also covers an axis that is not normalized. The angle is in
    // radians, unlike that of AxisAngle.
    EXPECT_TRUE(RotateAround(At(2), axis, Deg2Rad(90)));
    // The axis is in world space, so the new turn is multiplied on the left of the old world
    // rotation. The slot turns on the spot and its position stays put.
    ExpectSameRotation(AxisAngle(axis, 90) * world, CalculateGlobalRotation(At(2)), 1e-4f);
    ExpectNear(position, CalculateGlobalPosition(At(2)), 1e-5f);
}

// The parent's scale is uniform, so it commutes with the child's rotation and causes no shear. The
// factors simply multiply: 2 * (1, 3, 1) = (2, 6, 2).
TEST_F(TransformAccessMath, WorldRotationAndScaleOfAShearFreeChainIsItsLossyScale)
{
    SetTRS(h, 0, Vector3f(0, 0, 0), AxisAngle(Vector3f(0, 1, 0), 30), Vector3f(2, 2, 2));
    SetTRS(h, 1, Vector3f(1, 0, 0), AxisAngle(Vector3f(1, 0, 0), 60), Vector3f(1, 3, 1));
    const Matrix3x3f m = CalculateGlobalRotationAndScale(At(1));
    // Both slots are rotated, yet the expected matrix is diagonal, since without shear nothing is
    // left outside the diagonal.
    const float expected[3][3] = {{2, 0, 0}, {0, 6, 0}, {0, 0, 2}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(expected[r][c], m.Get(r, c), 1e-4f) << r << "," << c;
    ExpectNear(Vector3f(2, 6, 2), CalculateGlobalScaleLossy(At(1)));
}

TEST_F(TransformAccessMath, SetGlobalMatrixLossyRestoresWorldPlacementUnderAnotherParent)
{
    // Take slot 3's world placement, then make it a direct child of an unscaled root and
    // restore the placement: position and rotation are exact, the scale as near as it goes.
    SetTRS(h, 2, Vector3f(0.25f, 3, -1), AxisAngle(Vector3f(0, 0, 1), 120), Vector3f(2, 2, 2));
    // Slots 1 and 2 get uniform scales in place of the mirrored ones from SetUp. With shear in the
    // chain, no local scale could reproduce the placement exactly.
    SetTRS(h, 1, Vector3f(-1, 0.5f, 2), AxisAngle(Vector3f(1, 1, 0), 45), Vector3f(1, 1, 1));
    Vector3f position;
    Quaternionf rotation;
    CalculateGlobalPositionAndRotation(At(3), position, rotation);
    const Matrix3x3f rotationAndScale = CalculateGlobalRotationAndScale(At(3));

    TransformHierarchy* other = BuildHierarchy({-1, 0}, 2);
    // This root is moved and turned, so copying the world values unchanged into the local ones
    // would fail the checks below.
    SetTRS(other, 0, Vector3f(10, 0, 0), AxisAngle(Vector3f(0, 1, 0), -20), Vector3f(1, 1, 1));
    const TransformAccess moved{other, 1};
    EXPECT_TRUE(SetGlobalMatrixLossy(moved, position, rotation, rotationAndScale));
    ExpectNear(position, CalculateGlobalPosition(moved), 1e-4f);
    ExpectSameRotation(rotation, CalculateGlobalRotation(moved), 1e-5f);
    // The chain's scales 2, 1, 2 and 0.5 fold into the local scale under an unscaled parent.
    ExpectNear(Vector3f(2, 2, 2), TransformInternal::GetLocalScale(moved), 1e-4f);
    // The type must follow the scale stored by the call, since the test itself does not
    // recalculate it for this slot.
    EXPECT_EQ(1, other->transformType[1]);
    // The fixture destroys only its own hierarchy, so this one has to be released here.
    TransformInternal::DestroyTransformHierarchy(other);
}

TEST_F(TransformAccessMath, LocalWritersMarkOnlyOnChangeAndOnlyTheirSystems)
{
    // Gives each kind of change its own bit, so the marks show which kinds a setter reported.
    // Every slot is interested in the low eight bits, so the kind alone decides what gets through.
    h->systemInterestedPosition = 0x1;
    h->systemInterestedRotation = 0x2;
    h->systemInterestedScale = 0x4;
    for (int i = 0; i < 4; ++i)
        h->systemInterested[i] = 0xFF;

    struct Case
    {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures anything.
        bool (*write)(TransformAccess);
        bool changed;
        uint64_t marked;
    };
    // The cases run in order on one slot, and some depend on the value left by an earlier one. The
    // rotation (0, 0, 0, 2) is stored normalized, which is why writing (0, 0, 0, 1) next counts as
    // no change. A rotation also marks position, 0x1 | 0x2 = 0x3, and a scale marks all three,
    // 0x7. An extra mask is added to the marks, 0x1 | 0x40 = 0x41, while an ignored one is
    // removed, though the write still returns true.
    const Case cases[] = {
        {"same position",
         [](TransformAccess a)
         { return TransformInternal::SetLocalPosition(a, TransformInternal::GetLocalPosition(a)); },
         false, 0},
        {"position", [](TransformAccess a) { return TransformInternal::SetLocalPosition(a, Vector3f(9, 9, 9)); }, true,
         0x1},
        {"position extra",
         [](TransformAccess a) { return TransformInternal::SetLocalPosition(a, Vector3f(8, 9, 9), 0x40); }, true, 0x41},
        {"rotation", [](TransformAccess a) { return TransformInternal::SetLocalRotation(a, Quaternionf(0, 0, 0, 2)); },
         true, 0x3},
        {"same rotation",
         [](TransformAccess a) { return TransformInternal::SetLocalRotation(a, Quaternionf(0, 0, 0, 1)); }, false, 0},
        {"scale", [](TransformAccess a) { return TransformInternal::SetLocalScale(a, Vector3f(3, 3, 3)); }, true, 0x7},
        {"ignoring",
         [](TransformAccess a)
         { return TransformInternal::SetLocalPositionIgnoringSpecificSystems(a, Vector3f(1, 9, 9), 0x1); },
         true, 0},
        {"trs rotation only",
         [](TransformAccess a)
         {
             // Position and scale are written back unchanged, so the marks must be those of a
             // rotation alone, 0x3, and not the 0x7 of a scale change.
             return TransformInternal::SetLocalTRS(a, TransformInternal::GetLocalPosition(a), Quaternionf(1, 0, 0, 0),
                                                   TransformInternal::GetLocalScale(a));
         },
         true, 0x3},
    };
    for (const Case& c : cases)
    {
        // Marks stay set until they are cleared, so each case starts from zero to show only its
        // own.
        for (int i = 0; i < 4; ++i)
            h->systemChanged[i] = 0;
        h->combinedSystemChanged = 0;
        EXPECT_EQ(c.changed, c.write(At(2))) << c.name;
        EXPECT_EQ(0u, h->systemChanged[1]) << c.name << ": the parent is not marked";
        EXPECT_EQ(c.marked, h->systemChanged[2]) << c.name;
        EXPECT_EQ(c.marked, h->systemChanged[3]) << c.name << ": the child is marked";
        EXPECT_EQ(c.marked, h->combinedSystemChanged) << c.name;
    }
    // The scale case left (3, 3, 3) in slot 2 in place of the unequal scale from SetUp, and the
    // setter must have updated the type along with it.
    EXPECT_EQ(1, h->transformType[2]);
}

TEST(TransformFastSinCos, AccurateToAboutOneMillionth)
{
    float worst = 0.0f;
    // Covers -20 to 20 radians in steps of 0.01, more than three full turns each way, so angles
    // far outside a single turn are tested too.
    for (int i = -2000; i <= 2000; ++i)
    {
        const float angle = static_cast<float>(i) * 0.01f;
        float s, c;
        TransformInternal::FastSinCos(angle, s, c);
        worst = std::fmax(worst, std::fabs(s - std::sin(angle)));
        worst = std::fmax(worst, std::fabs(c - std::cos(angle)));
    }
    EXPECT_LT(worst, 3e-6f);
}

TEST(TransformFastSinCos, EulerConversionMatchesTheMathLibraryForEveryOrder)
{
    // Three different angles, none of them zero, make the result depend on the order of the axes,
    // so mixing up two orders would be noticed.
    const Vector3f angles(Deg2Rad(30), Deg2Rad(-70), Deg2Rad(110));
    for (int order = 0; order < math::kRotationOrderCount; ++order)
    {
        const Quaternionf expected = EulerToQuaternion(angles, static_cast<math::RotationOrder>(order));
        const Quaternionf actual =
            TransformInternal::EulerToQuaternionFast(angles, static_cast<math::RotationOrder>(order));
        ExpectSameRotation(expected, actual, 1e-5f);
    }
}
} // namespace TransformAccessMathTestsNS
