// The collision module: the plane list, the response (bounce, dampen, lifetime
// loss, kill speeds), events, world sweeps through the raycast interface with
// the ray window and plane cache, records and animated settings.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Interfaces/ModuleInterfaces.h"
#include "Runtime/Math/PlaneColliderCache.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/Tests/AnimatedPropertyCheck.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <vector>

namespace collision_module_tests
{
// A system whose particles fall onto the plane y = 0 (id 77).
struct Falling
{
    explicit Falling(size_t n = 1)
    {
        gameObject = CreateGameObject("colliding", "Transform", "ParticleSystem", nullptr);
        system = gameObject->QueryComponent<ParticleSystem>();
        // World space keeps the hand-written positions and the plane in one space, with no
        // transform between them.
        system->GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
        module().SetEnabled(true);
        ParticleSystemParticles& s = store();
        s.array_reserve(32);
        s.array_resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            // With the default step of 0.1 s each particle came from y = 0.1 and is now at y =
            // -0.1, so it crossed the plane halfway, 0.05 s ago, at x = i - 0.05. The expected
            // values in these tests follow from that.
            s.position.x[i] = float(i), s.position.y[i] = -0.1f, s.position.z[i] = 0.0f;
            s.velocity.x[i] = 1.0f, s.velocity.y[i] = -2.0f, s.velocity.z[i] = 0.0f;
            s.animatedVelocity.x[i] = s.animatedVelocity.y[i] = s.animatedVelocity.z[i] = 0.0f;
            // Size 0 leaves the particle without a radius, so contact happens exactly on the
            // plane.
            s.size.x[i] = 0.0f;
            s.agePercent[i] = 10.0f;
            s.randomSeed[i] = uint32_t(i);
        }
        data.Init(system, &system->GetReadOnlyState(), &system->GetState());
        // The plane is put straight into the update data, so these tests do not need a plane
        // object or a call to Allocate.
        data.collisionPlanes[0] = ParticleCollisionPlane{Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 77};
        data.collisionPlaneCount = 1;
    }
    ~Falling() { DestroyObjectHighLevel(gameObject); }
    CollisionModule& module() { return system->GetModules().collision; }
    ParticleSystemParticles& store() { return system->GetParticles(); }
    void Step(float dt = 0.1f) { module().Update(data, store(), 0, dt); }
    Vector3f Position(size_t i = 0)
    {
        return Vector3f(store().position.x[i], store().position.y[i], store().position.z[i]);
    }
    Vector3f Velocity(size_t i = 0)
    {
        return Vector3f(store().velocity.x[i], store().velocity.y[i], store().velocity.z[i]);
    }
    GameObject* gameObject;
    ParticleSystem* system;
    ParticleSystemUpdateData data;
};

void ExpectNear(const Vector3f& expected, const Vector3f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

TEST(CollisionModule, PlaneResponseBouncesDampensAndSlides)
{
    struct Case
    {
        float bounce, dampen;
        Vector3f position, velocity;
    };
    // Contact is at (-0.05, 0, 0) with half the step left. Bounce 0.5 turns the speed of -2 into
    // 1, and 0.05 s of that gives y = 0.05, while x moves on by 0.05 to 0. Full dampen removes all
    // velocity, so the particle stays at the contact.
    const Case cases[] = {
        {1.0f, 0.0f, Vector3f(0.0f, 0.1f, 0.0f), Vector3f(1.0f, 2.0f, 0.0f)}, // mirrored, normal reversed
        {0.0f, 0.0f, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)}, // slides along the plane
        {0.5f, 0.0f, Vector3f(0.0f, 0.05f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f)},
        {1.0f, 1.0f, Vector3f(-0.05f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)}, // stops at the contact
    };
    for (const Case& c : cases)
    {
        Falling f;
        f.module().bounce.GetWritable().Reset(kMinMaxStateScalar, c.bounce);
        f.module().dampen.GetWritable().Reset(kMinMaxStateScalar, c.dampen);
        f.Step();
        SCOPED_TRACE(testing::Message() << "bounce " << c.bounce << " dampen " << c.dampen);
        ExpectNear(c.position, f.Position());
        ExpectNear(c.velocity, f.Velocity());
        EXPECT_EQ(10.0f, f.store().agePercent[0]);
    }
}

// Three particles separate the cases: one that dies from the collision, one already dead and one
// at rest above the plane that does not collide.
TEST(CollisionModule, LifetimeLossKillSpeedsAndEvents)
{
    Falling f(3);
    f.module().collisionMessages = true;
    // A loss of 0.5 costs 50 percent of the lifetime, so an age of 60 would become 110. The age is
    // then set just past 100, the mark of a dead particle.
    f.module().energyLossOnCollision.GetWritable().Reset(kMinMaxStateScalar, 0.5f);
    f.store().agePercent[0] = 60.0f;
    f.store().agePercent[1] = 101.0f; // already past its end
    f.store().velocity.y[2] = 0.0f, f.store().velocity.x[2] = 0.0f, f.store().position.y[2] = 0.5f;
    f.Step();
    EXPECT_EQ(100.00001f, f.store().agePercent[0]) << "lost past the end: killed";
    ExpectNear(Vector3f(0.0f, 0.1f, 0.0f), f.Position(0)); // the response still runs
    EXPECT_GT(f.store().agePercent[1], 100.0f);
    ASSERT_EQ(1u, f.store().collisionEvents.size()) << "a particle past its end records nothing";
    const ParticleCollisionEvent& event = f.store().collisionEvents[0];
    ExpectNear(Vector3f(-0.05f, 0.0f, 0.0f), event.intersection); // traced back along the velocity
    ExpectNear(Vector3f(0.0f, 1.0f, 0.0f), event.normal);
    // The event carries the velocity from before the bounce, not the reflected one.
    ExpectNear(Vector3f(1.0f, -2.0f, 0.0f), event.velocity);
    EXPECT_EQ(77, event.colliderInstanceID);

    struct Case
    {
        float minKill, maxKill;
        bool killed;
    };
    // The speed is the length of (1, 2, 0), about 2.236, which bounce 1 and dampen 0 leave
    // unchanged. It exceeds a maximum of -1 and falls short of a minimum of 3, so those two kill;
    // the range 2 to 2.5 contains it.
    const Case cases[] = {{0.0f, 10000.0f, false}, {0.0f, -1.0f, true}, {3.0f, 10000.0f, true}, {2.0f, 2.5f, false}};
    for (const Case& c : cases)
    {
        Falling k;
        k.module().minKillSpeed = c.minKill;
        k.module().maxKillSpeed = c.maxKill;
        k.Step();
        EXPECT_EQ(c.killed, k.store().agePercent[0] > 100.0f) << c.minKill << " " << c.maxKill;
    }

    // Parallel to the plane never collides; deep behind it collides every step.
    Falling parallel;
    // Without speed towards the plane there is no time of contact to solve for, so even a particle
    // behind it stays where it is.
    parallel.store().velocity.y[0] = 0.0f;
    parallel.Step();
    ExpectNear(Vector3f(0.0f, -0.1f, 0.0f), parallel.Position());
    Falling deep;
    // Traced back at speed 2, the contact lies 25 s in the past, far beyond the step. Mirroring
    // the motion since then puts the particle at y = +50.
    deep.store().position.y[0] = -50.0f;
    deep.Step();
    EXPECT_NEAR(50.0f, deep.Position().y, 1e-4f);
    EXPECT_NEAR(2.0f, deep.Velocity().y, 1e-5f);
    deep.module().collisionMessages = false;
    deep.Step();
    EXPECT_FALSE(deep.store().usesCollisionEvents);
}

TEST(CollisionModule, PlanesComeFromTheResolvedTransformsIntoLocalSpace)
{
    Falling f;
    GameObject* plane = CreateGameObject("plane", "Transform", nullptr);
    Transform& t = *plane->QueryComponent<Transform>();
    // The turned plane faces -x and contains x = 0, so its distance is 0 although it sits at y =
    // 2: the offset lies within the plane.
    t.SetPosition(Vector3f(0.0f, 2.0f, 0.0f));
    t.SetRotation(EulerToQuaternion(Vector3f(0.0f, 0.0f, float(M_PI) * 0.5f), math::kOrderZXY)); // +y turns to -x
    // Slot 1 is filled and slot 0 left empty, to show that the resolved planes are packed from
    // index 0.
    f.module().planes[1] = &t;
    // Replaces the plane the fixture wrote by hand, so the id below is the transform's and no
    // longer 77.
    CollisionModule::Allocate(f.data);
    ASSERT_EQ(1u, f.data.collisionPlaneCount) << "empty slots are skipped";
    ExpectNear(Vector3f(-1.0f, 0.0f, 0.0f), f.data.collisionPlanes[0].normal);
    EXPECT_NEAR(0.0f, f.data.collisionPlanes[0].distance, 1e-5f);
    EXPECT_EQ(t.GetInstanceID(), f.data.collisionPlanes[0].transformInstanceID);

    // A system at x = 3 simulating locally sees the plane x = 0 at local x = -3.
    f.system->GetReadOnlyState().moveWithTransform = kSimulationSpaceLocal;
    // The plane's point (0, 2, 0) becomes (-3, 2, 0) locally. With the normal (-1, 0, 0) the
    // distance is -(n . p) = -3.
    f.system->GetState().worldToLocal.SetTranslate(Vector3f(-3.0f, 0.0f, 0.0f));
    CollisionModule::Cache(f.data);
    ExpectNear(Vector3f(-1.0f, 0.0f, 0.0f), f.data.collisionPlanes[0].normal);
    EXPECT_NEAR(-3.0f, f.data.collisionPlanes[0].distance, 1e-5f);
    f.data.Release();
    EXPECT_EQ(0u, f.data.collisionPlaneCount);
    // With the slot empty again, Allocate has to leave a count of 0 and not the plane resolved
    // before.
    f.module().planes[1] = PPtr<Transform>();
    CollisionModule::Allocate(f.data);
    EXPECT_EQ(0u, f.data.collisionPlaneCount);
    DestroyObjectHighLevel(plane);
}

// Physics that answers with the floor y = 0 and remembers the swept particles.
class FloorPhysics : public IRaycast
{
public:
    // The interface method is const, so what the test wants to look at is kept in mutable members.
    void FindParticleIntersections(float, const dynamic_array<BatchedRaycasts, 16>& batches, int particleCount,
                                   const BatchedRaycastParameters& parameters,
                                   dynamic_array<BatchedRaycastResult>& results,
                                   dynamic_array<BatchedColliderResult>&) const override
    {
        for (const BatchedRaycasts& b : batches)
            for (int lane = 0; lane < 4; ++lane)
            {
                // Rays come in groups of four; lanes with an index at or past the particle count
                // are filler and must not count as swept.
                if (b.index[lane] >= particleCount)
                    continue;
                // Recorded before the hit test, so swept lists each particle that was cast and not
                // just those that hit.
                swept.push_back(b.index[lane]);
                lastDynamic = parameters.collidesWithDynamic;
                // No hit if the particle's lower edge ends above the floor, if it started below
                // the floor, or if no shapes may be collided with.
                if (b.endY[lane] - b.radius[lane] > 0.0f || b.startY[lane] < 0.0f || parameters.maxCollisionShapes == 0)
                    continue;
                const Vector3f start(b.startX[lane], b.startY[lane], b.startZ[lane]);
                const Vector3f end(b.endX[lane], b.endY[lane], b.endZ[lane]);
                // The fraction of the path at which the lower edge reaches y = 0: from 0.1 to -0.1
                // with radius 0 it is 0.5.
                const float t = (b.startY[lane] - b.radius[lane]) / (b.startY[lane] - b.endY[lane]);
                // The last two values, 5 and 6, are the collider and rigidbody ids that the events
                // must report.
                results.push_back(BatchedRaycastResult{b.index[lane], start, Normalize(end - start),
                                                       Vector3f(0.0f, 1.0f, 0.0f),
                                                       start + (end - start) * t + Vector3f(0.0f, 0.0f, 0.0f), 5, 6});
            }
    }
    mutable std::vector<int32_t> swept;
    mutable bool lastDynamic = false;
};

// Installs the fake floor for the length of a scope, so a test that ends early on a failed
// assertion does not leave a dangling interface pointer behind.
struct InstalledPhysics
{
    InstalledPhysics() { SetRaycastInterface(&physics); }
    ~InstalledPhysics() { SetRaycastInterface(nullptr); }
    FloorPhysics physics;
};

// Five particles need two groups of four, so the sweep also covers a group that is only partly
// filled.
TEST(CollisionModule, WorldSweepsEveryParticleAtQualityZero)
{
    InstalledPhysics installed;
    Falling f(5);
    f.module().type = 1;
    f.module().collisionMessages = true;
    // Particle 4 ends its step at y = 3, well above the floor. It is swept but does not collide,
    // which leaves four events.
    for (size_t i = 0; i < 5; ++i)
        f.store().position.y[i] = i == 4 ? 3.0f : -0.1f;
    f.system->GetState().alignedRayBudget = 0;
    f.Step();
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4}), installed.physics.swept) << "the budget does not limit quality 0";
    EXPECT_TRUE(installed.physics.lastDynamic);
    ExpectNear(Vector3f(0.0f, 0.1f, 0.0f), f.Position(0));
    ExpectNear(Vector3f(1.0f, 2.0f, 0.0f), f.Velocity(0));
    EXPECT_NEAR(3.0f, f.Position(4).y, 1e-6f);
    ASSERT_EQ(4u, f.store().collisionEvents.size());
    EXPECT_EQ(5, f.store().collisionEvents[0].colliderInstanceID);
    EXPECT_EQ(6, f.store().collisionEvents[0].rigidbodyInstanceID);
    // At quality 0 each particle gets its own ray, and no plane cache is created.
    EXPECT_EQ(nullptr, f.module().GetPlaneCache());

    // Without a physics interface world collision finds nothing.
    SetRaycastInterface(nullptr);
    Falling none(1);
    none.module().type = 1;
    none.Step();
    ExpectNear(Vector3f(0.0f, -0.1f, 0.0f), none.Position());
    SetRaycastInterface(&installed.physics);
}

// A budget of 8 for 20 particles gives one window of rays per step, and the next step goes on
// where the last one stopped.
TEST(CollisionModule, BudgetWindowsWalkTheParticlesAndTheRestReadTheCache)
{
    InstalledPhysics installed;
    Falling f(20);
    f.module().type = 1;
    f.module().quality = 1;
    // Allocate creates the plane cache for this quality, so it must exist before the first step.
    CollisionModule::Allocate(f.data);
    ASSERT_NE(nullptr, f.module().GetPlaneCache());
    std::vector<std::pair<int32_t, int32_t>> windows;
    for (int step = 0; step < 4; ++step)
    {
        installed.physics.swept.clear();
        // Positions and velocities are put back before each step, since a collision response would
        // change them and with them the next step's rays.
        for (size_t i = 0; i < 20; ++i)
            f.store().position.y[i] = 0.05f, f.store().velocity.y[i] = -2.0f, f.store().velocity.x[i] = 1.0f;
        f.system->GetState().alignedRayBudget = 8;
        f.Step();
        ASSERT_FALSE(installed.physics.swept.empty());
        windows.emplace_back(installed.physics.swept.front(), installed.physics.swept.back());
        EXPECT_FALSE(installed.physics.lastDynamic) << "cached qualities query static colliders only";
    }
    // The third window stops at the last particle with 4 rays instead of 8; the fourth starts
    // again at 0 and does not fill up across the end.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 7}, {8, 15}, {16, 19}, {0, 7}};
    EXPECT_EQ(expected, windows);
    EXPECT_GT(f.module().GetPlaneCache()->Size(), 0u);
}

// Collision records of older versions, written by name.
struct OldCollision
{
    // Takes the module's name so that its records are read as those of a CollisionModule.
    DECLARE_SERIALIZE(CollisionModule)
    int version = 2;
    int type = 1;
    int collisionMode = 0;
    float radiusScale = 0.7f;
    float bounce = 0.25f;
    // Out of range on purpose: each record below must read back as quality 2.
    int quality = 9;
};
template <class TransferFunction> void OldCollision::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    bool enabled = true;
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(collisionMode, "collisionMode");
    // Only version 1 stores bounce, as a plain float. The module reads it into the scalar of its
    // curve.
    if (version <= 1)
        transfer.Transfer(bounce, "bounce");
    transfer.Transfer(radiusScale, "radiusScale");
    transfer.Transfer(quality, "quality");
}

TEST(CollisionModule, OldRecordsConvertAndSettingsAreAnimated)
{
    struct Case
    {
        int version, type, collisionMode;
        float radiusScale, bounce;
    };
    // Only version 2 in world mode with collisionMode 0 has its radius scale replaced by 0.01;
    // changing any one of these three keeps the stored 0.7. Bounce is 0.25 from the version 1
    // record and the default 1 where the record has none.
    const Case cases[] = {{2, 1, 0, 0.01f, 1.0f},
                          {2, 1, 1, 0.7f, 1.0f},
                          {2, 0, 0, 0.7f, 1.0f},
                          {3, 1, 0, 0.7f, 1.0f},
                          {1, 0, 0, 0.7f, 0.25f}};
    for (const Case& c : cases)
    {
        OldCollision old;
        old.version = c.version, old.type = c.type, old.collisionMode = c.collisionMode;
        TypeTree tree(kMemTypeTree);
        // The tree is made after the version is set, because the version decides which fields the
        // record contains. The reader needs it to match the old layout by name.
        transfer_test_support::GenerateTree(old, tree);
        CollisionModule module(kMemParticles);
        transfer_test_support::ReadValue(transfer_test_support::WriteValue(old), module, 0, &tree);
        SCOPED_TRACE(testing::Message() << "version " << c.version << " type " << c.type);
        EXPECT_TRUE(module.GetEnabled());
        EXPECT_FLOAT_EQ(c.radiusScale, module.radiusScale.Get());
        EXPECT_FLOAT_EQ(c.bounce, module.bounce.Get().scalar);
        EXPECT_EQ(2, module.quality.Get());
    }

    Falling f;
    // Writing by name goes through the module's limits: bounce stops at 2, dampen at 0, the kill
    // speed at 0 and the radius scale at 0.0001. A flag written as 0.0005 reads back as off, and
    // the collider force passes unchanged.
    const AnimatedPropertyCase cases2[] = {
        {"CollisionModule.m_Bounce.scalar", 5.0f, 2.0f},        {"CollisionModule.m_Dampen.minScalar", -1.0f, 0.0f},
        {"CollisionModule.maxKillSpeed", -3.0f, 0.0f},          {"CollisionModule.radiusScale", 0.0f, 0.0001f},
        {"CollisionModule.collidesWithDynamic", 0.0005f, 0.0f}, {"CollisionModule.colliderForce", 4.0f, 4.0f}};
    ExpectAnimatedProperties(*f.system, cases2);
}
} // namespace collision_module_tests

#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"

namespace collision_module_tests
{
// Global because the message callback is a plain function and cannot carry the test's state; the
// test clears it before use.
std::vector<std::pair<GameObject*, GameObject*>> s_Received; // receiver, argument

// The callback is registered for Transform, so the receiver is a component and its game object is
// what gets recorded.
void RecordCollisionMessage(Object* receiver, int, MessageData& data)
{
    s_Received.emplace_back(&static_cast<Component*>(receiver)->GetGameObject(), data.GetData<GameObject*>());
}

// Ten collisions with two partners must give four messages: for each partner, one to the system's
// object and one to the partner, each naming the other.
TEST(CollisionModule, EventsBecomeOneMessagePairPerPartner)
{
    gameobject_tests::ScopedMessageHandler handler;
    handler->RegisterMessageCallback(TypeOf<Transform>(), kOnParticleCollision, &RecordCollisionMessage,
                                     TypeOf<GameObject>());
    handler->ResolveCallbacks();
    s_Received.clear();
    Falling f;
    GameObject* a = CreateGameObject("a", "Transform", nullptr);
    GameObject* b = CreateGameObject("b", "Transform", nullptr);
    const int ids[2] = {a->QueryComponent<Transform>()->GetInstanceID(),
                        b->QueryComponent<Transform>()->GetInstanceID()};
    f.module().collisionMessages = true;
    f.store().SetUsesCollisionEvents(true);
    // k / 6 assigns events 0 to 5 to a and 6 to 9 to b, so both partners have several events that
    // must merge into one pair.
    for (int k = 0; k < 10; ++k)
        f.store().collisionEvents.push_back(ParticleCollisionEvent{Vector3f(), Vector3f(), Vector3f(), 1, ids[k / 6]});
    f.system->SendCollisionMessages();
    ASSERT_EQ(4u, s_Received.size());
    EXPECT_EQ(std::make_pair(f.gameObject, a), s_Received[0]);
    EXPECT_EQ(std::make_pair(a, f.gameObject), s_Received[1]);
    EXPECT_EQ(std::make_pair(f.gameObject, b), s_Received[2]);
    EXPECT_EQ(std::make_pair(b, f.gameObject), s_Received[3]);
    f.module().collisionMessages = false;
    s_Received.clear();
    f.system->SendCollisionMessages();
    EXPECT_TRUE(s_Received.empty());
    DestroyObjectHighLevel(a);
    DestroyObjectHighLevel(b);
}

TEST(CollisionModule, RayBudgetsAreSharedAmongWorldCollisionSystems)
{
    Falling s1(3), s2(3), s3(3);
    ParticleSystem* systems[3] = {s1.system, s2.system, s3.system};
    const size_t counts[3] = {50, 10, 80};
    for (int k = 0; k < 3; ++k)
    {
        // The fixture reserves room for 32 particles only, so the store is enlarged before up to
        // 80 are set.
        systems[k]->GetParticles().array_reserve(96);
        systems[k]->GetParticles().array_resize(counts[k]);
        systems[k]->GetModules().collision.type = 1;
        systems[k]->GetModules().collision.quality = 1;
    }
    // The systems want 50 + 10 + 80 = 140 rays out of 100. The first two get all they ask for and
    // the third the remaining 40.
    ParticleSystem::AssignRayBudgets(systems, 3, 100);
    EXPECT_EQ(50, s1.system->GetRayBudget());
    EXPECT_EQ(10, s2.system->GetRayBudget());
    EXPECT_EQ(40, s3.system->GetRayBudget());

    // Quality 0 takes every particle; quality 2 casts on one frame in five; planes cast nothing.
    s1.module().quality = 0;
    // The same 100 rays now meet three different rules, and the loop runs ten frames to cover two
    // rounds of the one-in-five schedule.
    s2.module().quality = 2;
    s3.module().type = 0;
    std::vector<int> low;
    for (int frame = 0; frame < 10; ++frame)
    {
        ParticleSystem::AssignRayBudgets(systems, 3, 100);
        EXPECT_EQ(50, s1.system->GetRayBudget());
        EXPECT_EQ(0, s3.system->GetRayBudget());
        low.push_back(s2.system->GetRayBudget());
    }
    // The particles of the quality 2 system are cast on the fifth and tenth call, all 10 at once,
    // and get nothing in between.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 10, 0, 0, 0, 0, 10}), low);
}
} // namespace collision_module_tests
