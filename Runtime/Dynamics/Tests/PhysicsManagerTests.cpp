// Settings, the layer matrix, the filter shader and the scene's life cycle.
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

namespace physics_manager_tests
{
using physics_tests::PhysicsWorld;

// Word 0 carries the layer in its low bits, and word 2 the flags that the table below varies.
physkit::FilterData Words(uint32_t word0, uint32_t word2)
{
    physkit::FilterData data;
    data.word0 = word0;
    data.word2 = word2;
    return data;
}

TEST(PhysicsFilterShader, PairFlagsFollowTheShapesWords)
{
    PhysicsWorld world;
    struct Case
    {
        const char* name;
        uint32_t attributes0, word2a, attributes1, word2b;
        uint32_t filterFlags, pairFlags;
    };
    const uint32_t kTrigger = physkit::kAttributeTrigger;
    // The rows are best read against the plain pair's 0x401. A dynamic shape in mode 1 adds 0x800
    // against a static one, giving 0xC01, but not against another dynamic one. The mesh row
    // differs from the plain pair only by 0x20 in both second words, and is suppressed.
    const Case cases[] = {
        {"plain pair", 0, 0x01, 1, 0x02, physkit::kFilterDefault, 0x401},
        {"with a trigger", kTrigger, 0x01, 1, 0x02, physkit::kFilterDefault, 0x414},
        {"dynamic in mode 1 against static", 1, 0x06, 0, 0x01, physkit::kFilterDefault, 0xC01},
        {"two dynamic in mode 1", 1, 0x06, 1, 0x06, physkit::kFilterDefault, 0x401},
        {"collisions disabled", 1, 0x12, 0, 0x01, physkit::kFilterSuppress, 0},
        {"two triangle meshes", 0, 0x21, 1, 0x22, physkit::kFilterSuppress, 0},
    };
    for (const Case& c : cases)
    {
        uint32_t pairFlags = 0;
        // Word 0 is 0 on both sides, so both shapes are on layer 0 and the layer matrix, still at
        // its defaults, does not affect the table.
        uint32_t result =
            SimulationFilterShader(c.attributes0, Words(0, c.word2a), c.attributes1, Words(0, c.word2b), pairFlags);
        EXPECT_EQ(c.filterFlags, result) << c.name;
        EXPECT_EQ(c.pairFlags, pairFlags) << c.name;
    }
    // Contact-report requests ride above the layer in word 0.
    uint32_t pairFlags = 0;
    // 0x21C00 is 0x21C shifted up by 8 bits, which leaves the low byte free for layer 5. The
    // shader is expected to shift it back and merge it with the plain pair's flags: 0x21C | 0x401
    // = 0x61D.
    SimulationFilterShader(0, Words(0x21C00 | 5, 0x01), 1, Words(3, 0x02), pairFlags);
    EXPECT_EQ(0x21Cu | 0x401u, pairFlags);
    // Layers the matrix keeps apart never pair.
    world.manager->IgnoreCollision(5, 3, true);
    // Layers 5 and 3 paired in the call before, so the matrix entry is what now suppresses them.
    // The pair flags still hold the earlier value and are not checked here.
    EXPECT_EQ(uint32_t(physkit::kFilterSuppress), SimulationFilterShader(0, Words(5, 1), 1, Words(3, 2), pairFlags));
}

TEST(PhysicsManagerSettings, ResetMatrixAndLayerRules)
{
    PhysicsWorld world;
    PhysicsManager& manager = *world.manager;
    // One call is expected to hold for both orders of the two layers.
    manager.IgnoreCollision(8, 9, true);
    EXPECT_TRUE(manager.GetIgnoreCollision(8, 9));
    EXPECT_TRUE(manager.GetIgnoreCollision(9, 8));
    manager.Reset();
    // One word for each of the 32 layers; a set bit means that the two layers collide.
    ASSERT_EQ(32u, manager.GetLayerCollisionMatrix().size());
    for (uint32_t word : manager.GetLayerCollisionMatrix())
        EXPECT_EQ(0xFFFFFFFFu, word);
    EXPECT_FALSE(manager.GetIgnoreCollision(8, 9));

    LogCapture log;
    // An out-of-range layer answers false and logs one error per call, whether it is too large or
    // negative and in whichever argument it stands.
    EXPECT_FALSE(manager.GetIgnoreCollision(32, 0));
    EXPECT_FALSE(manager.GetIgnoreCollision(0, -1));
    EXPECT_EQ(2u, log.CountContaining("layer numbers must be between 0 and 31"));

    // Zero is refused, so the offset stays at the 0.01 it had after Reset.
    manager.SetDefaultContactOffset(0.0f);
    EXPECT_TRUE(log.Contains("The default contact offset must be greater than zero"));
    EXPECT_FLOAT_EQ(0.01f, manager.GetDefaultContactOffset());
}

TEST(PhysicsManagerSettings, GravityChangesWakeBodiesOnlyWhenDifferent)
{
    PhysicsWorld world;
    world.Box("Ground", Vector3f(0, 0, 0), Vector3f(10, 1, 10), false);
    // The ground's top is at 0.5 and the box's half height is 0.5, so at y 1 the body starts at
    // rest on the ground instead of falling.
    GameObject* go = world.Box("Body", Vector3f(0, 1, 0), Vector3f(1, 1, 1), true);
    Rigidbody* body = go->QueryComponent<Rigidbody>();
    world.Step(5);
    // Put to sleep by hand, so the test does not depend on how long a resting body takes to fall
    // asleep.
    body->Sleep();
    // This equals the gravity already in force, so it must not wake the body.
    world.manager->SetGravity(Vector3f(0, -9.81f, 0));
    EXPECT_TRUE(body->IsSleeping());
    // Gravity now points up, so an awake body leaves the ground and ends above its resting height
    // of 1.
    world.manager->SetGravity(Vector3f(0, 9.81f, 0));
    EXPECT_FALSE(body->IsSleeping());
    world.Step(10);
    EXPECT_GT(go->QueryTransform()->GetPosition().y, 1.0f);
}

TEST(PhysicsManagerScene, AnEmptiedWorldIsRebuiltWithTheSettingsBroadphase)
{
    PhysicsWorld world;
    world.manager->SetBroadphase(1, AABB(Vector3f(0, 0, 0), Vector3f(250, 250, 250)), 8);
    GameObject* go = world.Box("Box", Vector3f(0, 0, 0), Vector3f(1, 1, 1), false);
    // A world that still holds actors keeps its scene.
    world.manager->RecreateScene();
    // The new settings ask for regions, so a count of 0 shows that the old scene is still in use
    // while the box is in it.
    EXPECT_EQ(0u, GetDynamicsScene()->GetNbBroadPhaseRegions());
    // The box is the only actor; once it is gone the scene may be replaced.
    DestroyObjectHighLevel(go);
    world.manager->RecreateScene();
    EXPECT_EQ(physkit::BroadPhase::kMultiBoxPruning, GetDynamicsScene()->GetBroadPhaseType());
    // 64 is 8 x 8, from the subdivision count of 8 given to SetBroadphase.
    EXPECT_EQ(64u, GetDynamicsScene()->GetNbBroadPhaseRegions());
}

TEST(PhysicsManagerInterest, CollidersOfOneObjectShareOneInterest)
{
    PhysicsWorld world;
    GameObject* go = world.MakeObject("Two", Vector3f(0, 0, 0));
    Collider* first = static_cast<Collider*>(AddComponent(*go, TypeOf<BoxCollider>()));
    Collider* second = static_cast<Collider*>(AddComponent(*go, TypeOf<BoxCollider>()));
    int id = go->GetInstanceID();
    EXPECT_EQ(2, PhysicsManager::GetColliderInterestCount(id));
    // The entry count covers all objects, so the test compares it with this earlier value instead
    // of a fixed number.
    size_t entries = PhysicsManager::GetColliderInterestEntryCount();
    first->SetEnabled(false);
    EXPECT_EQ(1, PhysicsManager::GetColliderInterestCount(id));
    second->SetEnabled(false);
    EXPECT_EQ(0, PhysicsManager::GetColliderInterestCount(id));
    // The object's entry goes away with its last enabled collider, not with the first one
    // disabled.
    EXPECT_EQ(entries - 1, PhysicsManager::GetColliderInterestEntryCount());
    // An unpaired off changes nothing.
    PhysicsManager::SetColliderTransformChangeInterest(*first, false);
    EXPECT_EQ(entries - 1, PhysicsManager::GetColliderInterestEntryCount());
}
} // namespace physics_manager_tests

namespace physics_module_tests
{
TEST(PhysicsModuleInterface, IsPublishedAndAnswersWithoutAManager)
{
    IPhysics* physics = GetIPhysics();
    ASSERT_NE(nullptr, physics);
    // The slot is emptied for the first half of the test. It has to be restored before
    // PhysicsWorld is made, since that saves whatever the slot holds and puts it back when
    // destroyed.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
    SetManagerPtrInContext(ManagerContext::kPhysicsManager, nullptr);
    // Without a manager: the default gravity, and no sync to run.
    Vector3f gravity(1, 2, 3);
    // The vector starts as (1, 2, 3), so -9.81 shows that the call wrote it.
    physics->GetGravity(gravity);
    EXPECT_FLOAT_EQ(-9.81f, gravity.y);
    EXPECT_FALSE(physics->GetAutoSyncTransforms());
    physics->AutoSyncTransforms();
    SetManagerPtrInContext(ManagerContext::kPhysicsManager, previous);

    physics_tests::PhysicsWorld world;
    GameObject* go = world.Box("Box", Vector3f(0, 1, 0), Vector3f(1, 1, 1), false);
    // The box size is 1 on each axis, so doubling the x scale makes the reported size 2, 1, 1; the
    // shape's size includes the transform's scale.
    go->QueryTransform()->SetLocalScale(Vector3f(2, 1, 1));
    IPhysics::ColliderShape shape;
    ASSERT_TRUE(physics->GetCollisionShapeForCollider(go->QueryComponent<Collider>(), shape));
    EXPECT_EQ(1, shape.type);
    EXPECT_FLOAT_EQ(2.0f, shape.size[0]);
    EXPECT_FLOAT_EQ(1.0f, shape.size[1]);
    EXPECT_FLOAT_EQ(1.0f, shape.position[1]);
    // A component that is not a collider is answered with false.
    EXPECT_FALSE(physics->GetCollisionShapeForCollider(go->QueryTransform(), shape));
    // Damaged cooked bytes give no kit mesh.
    const uint8_t damaged[24] = {1, 2, 3};
    EXPECT_EQ(nullptr, physics->CreateNxMeshFromNxStream(false, damaged, sizeof(damaged)));
}
} // namespace physics_module_tests
