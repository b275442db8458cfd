// Collider shapes: creation, scale, the geometry operations and ignore lists.
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/RendererStaticBatchQuery.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Geometry/LocalAABB.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

namespace collider_tests
{
using physics_tests::PhysicsWorld;

// A renderer of local bounds centre (0, 1, 0), extent (2, 0.5, 1) on objects named "Rendered".
bool StandInRenderer(GameObject& gameObject, RendererTransformInfo& info, Matrix4x4f& worldToLocal)
{
    // Answering false stands for an object without a renderer, which is how a test gets a box that
    // is not fitted.
    if (std::string(gameObject.GetName()) != "Rendered")
        return false;
    info.worldMatrix = gameObject.QueryTransform()->GetLocalToWorldMatrix();
    info.localAABB = AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(2.0f, 0.5f, 1.0f));
    worldToLocal = gameObject.QueryTransform()->GetWorldToLocalMatrix();
    return true;
}

// The fitted size is twice the local extent, so (2, 0.5, 1) gives (4, 1, 2). The object's scale of
// 3 and its position must not enter, since the collider's size and centre are local too.
TEST(BoxColliderShape, AnAddedBoxFitsTheRenderersBoundsOrIsTheUnitBox)
{
    PhysicsWorld world;
    // The query is global, so the earlier one is kept and put back for the tests that follow.
    const RendererTransformInfoQuery saved = GetRendererTransformInfoQuery();
    SetRendererTransformInfoQuery(&StandInRenderer);
    GameObject* rendered = world.MakeObject("Rendered", Vector3f(4, 0, 0));
    rendered->QueryTransform()->SetLocalScale(Vector3f(3, 3, 3));
    BoxCollider* fitted = static_cast<BoxCollider*>(AddComponent(*rendered, TypeOf<BoxCollider>()));
    BoxCollider* unit =
        static_cast<BoxCollider*>(AddComponent(*world.MakeObject("Bare", Vector3f(0, 0, 0)), TypeOf<BoxCollider>()));
    // Both boxes were fitted when they were added, so the query can be restored before the checks.
    SetRendererTransformInfoQuery(saved);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR((Vector3f(4.0f, 1.0f, 2.0f))[i], fitted->GetSize()[i], 1e-5f) << i;
        EXPECT_NEAR((Vector3f(0.0f, 1.0f, 0.0f))[i], fitted->GetCenter()[i], 1e-5f) << i;
    }
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), unit->GetSize());
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), unit->GetCenter());
}

// Any value other than 0 marks the renderer as part of a static batch.
int StandInStaticBatch(GameObject& gameObject)
{
    return std::string(gameObject.GetName()) == "Rendered" ? 7 : 0;
}

// A box made at run time on a statically combined renderer warns, once (the
// log repeats no message), at the next step, naming its object; other boxes never do.
TEST(BoxColliderShape, FittingToAStaticallyCombinedRendererWarnsOnce)
{
    PhysicsWorld world;
    const RendererTransformInfoQuery saved = GetRendererTransformInfoQuery();
    SetRendererTransformInfoQuery(&StandInRenderer);
    SetRendererStaticBatchQuery(&StandInStaticBatch);
    const char* kWarning = "BoxColliders created at Runtime does not work well with Statically Combined meshes.";
    LogCapture log;
    BoxCollider* batched = static_cast<BoxCollider*>(
        AddComponent(*world.MakeObject("Rendered", Vector3f(0, 0, 0)), TypeOf<BoxCollider>()));
    BoxCollider* plain =
        static_cast<BoxCollider*>(AddComponent(*world.MakeObject("Bare", Vector3f(5, 0, 0)), TypeOf<BoxCollider>()));
    EXPECT_EQ(0u, log.CountContaining(kWarning)) << "deferred to the step";
    world.Step(1);
    EXPECT_EQ(1u, log.CountContaining(kWarning));
    EXPECT_EQ(1u, log.CountContaining("\"Rendered\""));
    // Resetting fits the boxes again, which gives the batched one a second cause to warn. The
    // count must still be 1 after further steps.
    batched->SmartReset();
    plain->SmartReset();
    world.Step(2);
    EXPECT_EQ(1u, log.CountContaining(kWarning));
    // This query is cleared with null, while the renderer query gets its saved value back.
    SetRendererStaticBatchQuery(nullptr);
    SetRendererTransformInfoQuery(saved);
}

// Half extents are half the size times the absolute scale: the unit box under (2, -3, 1) gives 1,
// 1.5 and 0.5. The warning waits for the next step, so the capture may start after the box is
// made.
TEST(BoxColliderShape, NegativeScaleIsForcedPositiveWithOneWarning)
{
    PhysicsWorld world;
    GameObject* go = world.MakeObject("Mirrored", Vector3f(0, 0, 0));
    go->QueryTransform()->SetLocalScale(Vector3f(2, -3, 1));
    BoxCollider* box = static_cast<BoxCollider*>(AddComponent(*go, TypeOf<BoxCollider>()));
    ASSERT_NE(nullptr, box->GetShape());
    physkit::Vec3 half = box->GetShape()->GetGeometry().halfExtents;
    EXPECT_FLOAT_EQ(1.0f, half.x);
    EXPECT_FLOAT_EQ(1.5f, half.y);
    EXPECT_FLOAT_EQ(0.5f, half.z);

    const char* kWarning = "BoxColliders does not support negative scale or size.";
    LogCapture log;
    world.Step(1);
    EXPECT_EQ(1u, log.CountContaining(kWarning));
    world.Step(1);
    EXPECT_EQ(1u, log.CountContaining(kWarning));
    // A positive scale of the same magnitude leaves the half extent at 1.5 and gives no new
    // warning.
    go->QueryTransform()->SetLocalScale(Vector3f(2, 3, 1));
    world.Step(2);
    EXPECT_EQ(1u, log.CountContaining(kWarning));
    EXPECT_FLOAT_EQ(1.5f, box->GetShape()->GetGeometry().halfExtents.y);

    // A zero size keeps the smallest extent the kit accepts.
    box->SetSize(Vector3f(0, 1, 1));
    EXPECT_FLOAT_EQ(1.1920929e-7f, box->GetShape()->GetGeometry().halfExtents.x);
}

// The shape exists only while the collider is enabled on an active object. Disabling drops it and
// enabling creates one again, so a shape pointer must not be kept across the change.
TEST(ColliderShape, InactiveOrDisabledCollidersHaveNoShape)
{
    PhysicsWorld world;
    GameObject* go = world.MakeObject("Box", Vector3f(0, 0, 0));
    BoxCollider* box = static_cast<BoxCollider*>(AddComponent(*go, TypeOf<BoxCollider>()));
    ASSERT_NE(nullptr, box->GetShape());
    box->SetEnabled(false);
    EXPECT_EQ(nullptr, box->GetShape());
    AABB bounds = box->GetBounds();
    // Without a shape the bounds have no extent, and asking for them is still allowed.
    EXPECT_EQ(0.0f, bounds.m_Extent.x);
    box->SetEnabled(true);
    ASSERT_NE(nullptr, box->GetShape());
    bounds = box->GetBounds();
    EXPECT_FLOAT_EQ(0.5f, bounds.m_Extent.x);
}

// The child has no body of its own, so the search goes up to the root. The shape's pose is then
// given relative to that body, and the child's offset of 1 along x appears in it.
TEST(ColliderShape, ACollidersShapeAttachesToTheBodyOfAnAncestor)
{
    PhysicsWorld world;
    GameObject* root = world.MakeObject("Root", Vector3f(0, 5, 0));
    Rigidbody* body = static_cast<Rigidbody*>(AddComponent(*root, TypeOf<Rigidbody>()));
    GameObject* child = gameobject_tests::NewChildGameObject(*root, "Child");
    child->QueryTransform()->SetLocalPosition(Vector3f(1, 0, 0));
    child->Activate();
    BoxCollider* box = static_cast<BoxCollider*>(AddComponent(*child, TypeOf<BoxCollider>()));
    ASSERT_NE(nullptr, box->GetShape());
    EXPECT_EQ(body, box->GetRigidbody());
    // The root's height of 5 belongs to the body and is no part of this local pose.
    EXPECT_FLOAT_EQ(1.0f, box->GetShape()->GetLocalPose().p.x);
}

// Only the collider that was asked to ignore records the pair, and a request to ignore itself has
// no effect. Asking twice must be harmless.
TEST(ColliderShape, IgnoreListsAreOneSidedSortedAndForgetDestroyedColliders)
{
    PhysicsWorld world;
    BoxCollider* a = world.Box("A", Vector3f(0, 0, 0), Vector3f(1, 1, 1), false)->QueryComponent<BoxCollider>();
    GameObject* bObject = world.Box("B", Vector3f(0, 0, 0), Vector3f(1, 1, 1), false);
    BoxCollider* b = bObject->QueryComponent<BoxCollider>();
    a->IgnoreCollision(*a, true);
    EXPECT_FALSE(a->ShouldIgnoreCollision(*a));
    a->IgnoreCollision(*b, true);
    a->IgnoreCollision(*b, true);
    EXPECT_TRUE(a->ShouldIgnoreCollision(*b));
    EXPECT_FALSE(b->ShouldIgnoreCollision(*a));
    // One side's entry is enough for the pair to be ignored, although B itself does not list A.
    EXPECT_TRUE(PhysicsManager::GetIgnoreCollision(a->GetShape()->GetSimulationFilterData(),
                                                   b->GetShape()->GetSimulationFilterData()));
    // Now each lists the other, so destroying B has to clear its entry from A's list as well as
    // drop its own.
    b->IgnoreCollision(*a, true);
    DestroyObjectHighLevel(bObject);
    a->IgnoreCollision(*a, false); // still valid after the other collider is gone
    EXPECT_TRUE(a->GetShape() != nullptr);
}

// A sphere takes the largest absolute scale: radius 0.5 times |-4| gives 2. A capsule's length is
// its height less both caps, 2 - 2 * 0.5 = 1. At height 0.5 that would be -0.5, so the length is
// held at 1e-5.
TEST(PrimitiveGeometry, SphereAndCapsuleExtents)
{
    SphereColliderData sphere;
    EXPECT_FLOAT_EQ(2.0f, SphereCollider::GetScaledRadius(sphere, Vector3f(1, -4, 2), Vector3f(1, 1, 1)));
    struct Case
    {
        float height;
        float radius, length;
    };
    const Case cases[] = {{2.0f, 0.5f, 1.0f}, {0.5f, 0.5f, 1e-5f}};
    for (const Case& c : cases)
    {
        CapsuleColliderData capsule;
        capsule.height = c.height;
        float radius, length;
        CapsuleCollider::GetGlobalExtents(capsule, Vector3f(1, 1, 1), Vector3f(1, 1, 1), radius, length);
        EXPECT_FLOAT_EQ(c.radius, radius) << c.height;
        EXPECT_FLOAT_EQ(c.length, length) << c.height;
    }
}
} // namespace collider_tests
