// Sphere and capsule colliders over the physics kit: scaled sizes, the
// capsule's axis, SetHeight and the shape descriptions others read.
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace primitive_collider_tests
{
using physics_tests::PhysicsWorld;

// The height where a ray straight down from (x, 50, z) first meets a shape, or -1000.
float HitBelow(float x, float z)
{
    physkit::QueryResult hit;
    GetDynamicsScene()->Raycast(physkit::Vec3{x, 50.0f, z}, physkit::Vec3{0.0f, -1.0f, 0.0f}, 100.0f,
                                physkit::FilterData(), nullptr, false, hit);
    return hit.hasBlock ? hit.block.position.y : -1000.0f;
}

TEST(SphereColliderShape, TheRadiusFollowsTheLargestScaleAndTheCentreIsScaledToo)
{
    PhysicsWorld world;
    GameObject* go = world.MakeObject("Ball", Vector3f(3.0f, 0.0f, 0.0f));
    go->QueryTransform()->SetLocalScale(Vector3f(1.0f, 4.0f, 2.0f));
    SphereCollider* sphere = static_cast<SphereCollider*>(AddComponent(*go, TypeOf<SphereCollider>()));
    ASSERT_NE(nullptr, sphere->GetShape());
    EXPECT_EQ(physkit::GeometryType::kSphere, sphere->GetShape()->GetGeometry().type);
    EXPECT_FLOAT_EQ(2.0f, sphere->GetShape()->GetGeometry().radius);
    sphere->SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(Vector3f(3.0f, 4.0f, 0.0f), sphere->GetGlobalCenter());
    EXPECT_NEAR(6.0f, HitBelow(3.0f, 0.0f), 1e-3f);
    sphere->SetRadius(0.25f);
    EXPECT_FLOAT_EQ(1.0f, sphere->GetShape()->GetGeometry().radius);
    EXPECT_NEAR(5.0f, HitBelow(3.0f, 0.0f), 1e-3f);
    // A scale factor multiplies the lossy scale; a zero radius keeps the smallest size.
    EXPECT_FLOAT_EQ(0.75f, sphere->GetScaledRadius(Vector3f(3.0f, 0.5f, 1.0f)));
    sphere->SetRadius(0.0f);
    EXPECT_FLOAT_EQ(1e-5f, sphere->GetShape()->GetGeometry().radius);
}

// A capsule 4 high of radius 0.5 at the origin: a ray 1.8 along its axis meets its cap at
// 0.4, one 1.8 across it meets nothing, for each of the three axes.
TEST(CapsuleColliderShape, TheKitsCapsuleLiesAlongTheChosenAxis)
{
    struct Case
    {
        int direction;
        float x, z, expected;
    };
    const Case cases[] = {
        {0, 1.8f, 0.0f, 0.4f},     {0, 0.0f, 1.8f, -1000.0f}, {2, 0.0f, 1.8f, 0.4f},
        {2, 1.8f, 0.0f, -1000.0f}, {1, 0.0f, 0.0f, 2.0f},     {1, 0.6f, 0.0f, -1000.0f},
    };
    for (const Case& c : cases)
    {
        PhysicsWorld world;
        GameObject* go = world.MakeObject("Capsule", Vector3f(0.0f, 0.0f, 0.0f));
        CapsuleCollider* capsule = static_cast<CapsuleCollider*>(AddComponent(*go, TypeOf<CapsuleCollider>()));
        capsule->SetHeight(4.0f);
        capsule->SetDirection(c.direction);
        ASSERT_NE(nullptr, capsule->GetShape());
        EXPECT_EQ(physkit::GeometryType::kCapsule, capsule->GetShape()->GetGeometry().type);
        EXPECT_NEAR(c.expected, HitBelow(c.x, c.z), 1e-3f) << c.direction << " at " << c.x << "," << c.z;
    }
}

// SetHeight changes only the cylinder's length; the body's mass follows.
TEST(CapsuleColliderShape, SetHeightResizesTheCylinderAndKeepsTheRadius)
{
    PhysicsWorld world;
    GameObject* go = world.MakeObject("Body", Vector3f(0.0f, 10.0f, 0.0f));
    go->QueryTransform()->SetLocalScale(Vector3f(2.0f, 3.0f, 1.0f));
    AddComponent(*go, TypeOf<Rigidbody>());
    CapsuleCollider* capsule = static_cast<CapsuleCollider*>(AddComponent(*go, TypeOf<CapsuleCollider>()));
    ASSERT_NE(nullptr, capsule->GetShape());
    // Height 2 x 3 = 6, radius 0.5 x max(2, 1) = 1: a cylinder of 4.
    float radius = 0.0f, length = 0.0f;
    capsule->GetGlobalExtents(Vector3f(1.0f, 1.0f, 1.0f), radius, length);
    EXPECT_FLOAT_EQ(1.0f, radius);
    EXPECT_FLOAT_EQ(4.0f, length);
    EXPECT_FLOAT_EQ(1.0f, capsule->GetShape()->GetGeometry().radius);
    EXPECT_FLOAT_EQ(2.0f, capsule->GetShape()->GetGeometry().halfHeight);
    capsule->SetHeight(3.0f); // 9 high: a cylinder of 7
    EXPECT_FLOAT_EQ(3.0f, capsule->GetHeight());
    EXPECT_FLOAT_EQ(3.5f, capsule->GetShape()->GetGeometry().halfHeight);
    EXPECT_FLOAT_EQ(1.0f, capsule->GetShape()->GetGeometry().radius);
    // Too short for its caps: the smallest cylinder.
    capsule->SetHeight(0.1f);
    EXPECT_FLOAT_EQ(0.5e-5f, capsule->GetShape()->GetGeometry().halfHeight);
}

struct StoredSphere
{
    DECLARE_SERIALIZE(SphereCollider)
    float radius = 2.0f;
    Vector3f center = Vector3f(0.0f, 1.0f, 0.0f);
};
template <class TransferFunction> void StoredSphere::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(radius, "m_Radius");
    transfer.Transfer(center, "m_Center");
}

struct StoredCapsule
{
    DECLARE_SERIALIZE(CapsuleCollider)
    float radius = 1.0f;
    float height = 6.0f;
    int direction = 0;
    Vector3f center = Vector3f(0.0f, 0.0f, 0.0f);
};
template <class TransferFunction> void StoredCapsule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(radius, "m_Radius");
    transfer.Transfer(height, "m_Height");
    transfer.Transfer(direction, "m_Direction");
    transfer.Transfer(center, "m_Center");
}

// Reads a stored record into the collider and wakes it as a load would.
template <class Stored> void Load(Collider& collider, Stored stored)
{
    TypeTree tree(kMemTypeTree);
    transfer_test_support::GenerateTree(stored, tree);
    transfer_test_support::SafeReadObject(collider, tree, transfer_test_support::WriteValue(stored));
    collider.AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Loaded records reshape live colliders; a non-finite size is refused by the kit with its
// error and the shape keeps its last good size.
TEST(PrimitiveColliderTransfer, LoadedRecordsReshapeTheCollidersAndNonFiniteSizesAreRefused)
{
    {
        PhysicsWorld world;
        SphereCollider* sphere = static_cast<SphereCollider*>(
            AddComponent(*world.MakeObject("Ball", Vector3f(0.0f, 0.0f, 0.0f)), TypeOf<SphereCollider>()));
        StoredSphere stored;
        Load(*sphere, stored);
        EXPECT_FLOAT_EQ(2.0f, sphere->GetShape()->GetGeometry().radius);
        EXPECT_NEAR(3.0f, HitBelow(0.0f, 0.0f), 1e-3f);
        stored.radius = NAN;
        LogCapture log;
        Load(*sphere, stored);
        EXPECT_TRUE(log.Contains("invalid geometry for a shape"));
        EXPECT_FLOAT_EQ(2.0f, sphere->GetShape()->GetGeometry().radius);
    }
    {
        PhysicsWorld world;
        CapsuleCollider* capsule = static_cast<CapsuleCollider*>(
            AddComponent(*world.MakeObject("Log", Vector3f(0.0f, 0.0f, 0.0f)), TypeOf<CapsuleCollider>()));
        Load(*capsule, StoredCapsule());
        EXPECT_EQ(0, capsule->GetDirection());
        EXPECT_FLOAT_EQ(1.0f, capsule->GetShape()->GetGeometry().radius);
        EXPECT_FLOAT_EQ(2.0f, capsule->GetShape()->GetGeometry().halfHeight);
        EXPECT_NEAR(1.0f, HitBelow(2.0f, 0.0f), 1e-3f) << "along x: the top over the cap's centre";
        EXPECT_EQ(-1000.0f, HitBelow(0.0f, 1.5f)) << "across it: nothing";
    }
}
} // namespace primitive_collider_tests
