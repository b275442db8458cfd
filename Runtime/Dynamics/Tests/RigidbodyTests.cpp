// Body settings, forces and poses.
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

namespace rigidbody_tests
{
using physics_tests::PhysicsWorld;

// Zero, negative and oversized masses are clamped into 1e-7 to 1e9. Both the component's value and
// the kit actor's are checked, since the two must stay equal after SetMass.
TEST(RigidbodySettings, MassIsKeptInRange)
{
    PhysicsWorld world;
    Rigidbody* body = world.Box("Body", Vector3f(0, 0, 0), Vector3f(1, 1, 1), true)->QueryComponent<Rigidbody>();
    const float cases[][2] = {{0.0f, 1e-7f}, {2e9f, 1e9f}, {4.0f, 4.0f}, {-3.0f, 1e-7f}};
    for (const auto& c : cases)
    {
        body->SetMass(c[0]);
        EXPECT_FLOAT_EQ(c[1], body->GetMass()) << c[0];
        EXPECT_FLOAT_EQ(c[1], body->GetActor()->GetMass()) << c[0];
    }
}

// With mass 4, the y of 2 stays 2 in modes 0 and 1. Mode 2 becomes an impulse and mode 5 a force,
// both multiplied by mass, giving 8. The other modes tried, 3 and 9, fall back to a plain force.
TEST(RigidbodyForces, ModesConvertByMass)
{
    struct Case
    {
        int mode;
        physkit::ForceMode kitMode;
        float scale;
    };
    const Case cases[] = {{0, physkit::ForceMode::kForce, 1.0f},   {1, physkit::ForceMode::kImpulse, 1.0f},
                          {2, physkit::ForceMode::kImpulse, 4.0f}, {5, physkit::ForceMode::kForce, 4.0f},
                          {3, physkit::ForceMode::kForce, 1.0f},   {9, physkit::ForceMode::kForce, 1.0f}};
    for (const Case& c : cases)
    {
        Vector3f out;
        physkit::ForceMode kitMode;
        Rigidbody::ModeToForceOrImpulse(Vector3f(1, 2, 3), c.mode, 4.0f, out, kitMode);
        EXPECT_EQ(c.kitMode, kitMode) << c.mode;
        EXPECT_FLOAT_EQ(2.0f * c.scale, out.y) << c.mode;
    }
}

TEST(RigidbodyForces, AVelocityChangeMovesAHeavyBodyAsMuchAsALightOne)
{
    PhysicsWorld world;
    Rigidbody* body = world.Box("Body", Vector3f(0, 0, 0), Vector3f(1, 1, 1), true)->QueryComponent<Rigidbody>();
    body->SetUseGravity(false);
    body->SetMass(4.0f);
    body->AddForce(Vector3f(0, 0, 0), 2);
    body->Sleep();
    body->AddForce(Vector3f(0, 0, 0), 2);
    EXPECT_TRUE(body->IsSleeping()); // a zero vector neither pushes nor wakes
    // Velocity change 3 at mass 4 is an impulse of 12, and 12 / 4 gives 3 again. Gravity is off,
    // and the push also has to wake the sleeping body.
    body->AddForce(Vector3f(3, 0, 0), 2);
    world.Step(1);
    EXPECT_NEAR(3.0f, body->GetVelocity().x, 1e-4f);
    body->SetIsKinematic(true);
    body->AddForce(Vector3f(3, 0, 0), 2);
    EXPECT_NEAR(0.0f, body->GetActor()->GetLinearVelocity().y, 1e-5f);
}

TEST(RigidbodyPoses, RotationsMustBeUnitLength)
{
    PhysicsWorld world;
    Rigidbody* body = world.Box("Body", Vector3f(0, 0, 0), Vector3f(1, 1, 1), true)->QueryComponent<Rigidbody>();
    LogCapture log;
    body->SetRotation(Quaternionf(0, 0, 0, 1.02f));
    EXPECT_EQ(1u, log.CountContaining("Rotation quaternions must be unit length."));
    // A length of 1.02 is refused and the actor keeps its identity rotation. The 1.005 below is
    // within tolerance and is stored as given, without being normalised.
    EXPECT_FLOAT_EQ(1.0f, body->GetActor()->GetGlobalPose().q.w);
    body->SetRotation(Quaternionf(0, 0, 0, 1.005f));
    EXPECT_EQ(1u, log.CountContaining("Rotation quaternions must be unit length."));
    EXPECT_FLOAT_EQ(1.005f, body->GetActor()->GetGlobalPose().q.w);
    body->MoveRotation(Quaternionf(0, 0, NAN, 1));
    EXPECT_EQ(2u, log.CountContaining("Rotation quaternions must be unit length."));
}

// A difference of about 1e-6 counts as equal and one of 1e-3 does not. A quaternion and its
// negation are the same rotation, so w = -1 matches. NaN must compare as different, or a broken
// pose would pass for an unchanged one.
TEST(RigidbodyPoses, PosesCompareWithinTheirTolerance)
{
    physkit::Pose pose;
    pose.p = physkit::Vec3{1, 2, 3};
    Quaternionf identity(0, 0, 0, 1);
    EXPECT_TRUE(ComparePosesApproximately(Vector3f(1, 2, 3.000001f), identity, pose));
    EXPECT_FALSE(ComparePosesApproximately(Vector3f(1, 2, 3.001f), identity, pose));
    EXPECT_TRUE(ComparePosesApproximately(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, -1), pose));
    EXPECT_FALSE(ComparePosesApproximately(Vector3f(NAN, 2, 3), identity, pose));
}

TEST(RigidbodyPoses, AKinematicBodyFollowsItsTransform)
{
    PhysicsWorld world;
    GameObject* go = world.Box("Mover", Vector3f(0, 0, 0), Vector3f(1, 1, 1), true);
    Rigidbody* body = go->QueryComponent<Rigidbody>();
    body->SetIsKinematic(true);
    // The pose is set on the transform, not the body. The step must carry it to the actor and must
    // not write the actor's old pose back over the transform.
    go->QueryTransform()->SetPosition(Vector3f(2, 0, 0));
    world.Step(1);
    EXPECT_NEAR(2.0f, body->GetActor()->GetGlobalPose().p.x, 1e-5f);
    EXPECT_NEAR(2.0f, go->QueryTransform()->GetPosition().x, 1e-5f);
}
} // namespace rigidbody_tests
