// Particle collision and trigger queries through the raycast interface, fed
// with batches of four particle paths as the particle modules lay them out.
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace particle_query_tests
{
using physics_tests::PhysicsWorld;

// A batch whose lanes all move from start to end; lanes at or past real are filler.
template <class Batch>
Batch MakeBatch(const Vector3f& start, const Vector3f& end, float radius, int firstIndex, int real = 4)
{
    Batch b = {};
    for (int lane = 0; lane < 4; ++lane)
    {
        // The index is written for BatchedRaycasts only; for another batch type the branch is
        // discarded at compile time, so that type needs no index member. With firstIndex 0 and
        // real 1 the lanes get 0, 1000000, 1000000, 1000000, and the filler values lie far past
        // the particle counts the tests pass to Run.
        if constexpr (std::is_same_v<Batch, BatchedRaycasts>)
            b.index[lane] = lane < real ? firstIndex + lane : 1000000;
        // Start and end shift by the same 0.01 per lane, so the four paths are distinct but
        // parallel; lane 3 runs 0.03 to the side of lane 0.
        b.startX[lane] = start.x + float(lane) * 0.01f;
        b.startY[lane] = start.y;
        b.startZ[lane] = start.z;
        b.endX[lane] = end.x + float(lane) * 0.01f;
        b.endY[lane] = end.y;
        b.endZ[lane] = end.z;
        b.radius[lane] = radius;
    }
    return b;
}

BatchedRaycastParameters Parameters(float force = 0.0f)
{
    BatchedRaycastParameters p = {};
    // -1 has every bit set, so the mask leaves out no layer.
    p.collidesWith = -1;
    p.maxCollisionShapes = 16;
    p.colliderForce = force;
    p.collidesWithDynamic = true;
    return p;
}

// Run clears neither results nor forces, so a test that reuses one object has to empty them itself
// before it checks a second query.
struct Queries
{
    dynamic_array<BatchedRaycasts, 16> batches{kMemTempAlloc};
    dynamic_array<BatchedRaycastResult> results{kMemTempAlloc};
    dynamic_array<BatchedColliderResult> forces{kMemTempAlloc};
    void Run(int particleCount, const BatchedRaycastParameters& p, float dt = 0.02f)
    {
        GetRaycastInterface()->FindParticleIntersections(dt, batches, particleCount, p, results, forces);
    }
};

TEST(ParticleIntersections, OnlyRealLanesHitAndTheHitLiesOnTheSurface)
{
    PhysicsWorld world;
    ASSERT_NE(nullptr, GetRaycastInterface());
    GameObject* ground = world.Box("Ground", Vector3f(0, 0, 0), Vector3f(10, 1, 10), false);
    Queries q;
    // All four lanes cross the top of the ground at y 0.5, but three of them are filler. The
    // single result expected below shows that lanes are dropped by their index, not by their
    // geometry.
    q.batches.push_back(MakeBatch<BatchedRaycasts>(Vector3f(0, 1, 0), Vector3f(0, 0, 0), 0.1f, 0, 1));
    q.Run(1, Parameters());
    ASSERT_EQ(1u, q.results.size());
    const BatchedRaycastResult& r = q.results[0];
    EXPECT_EQ(0, r.particleIndex);
    EXPECT_EQ(ground->QueryComponent<Collider>()->GetInstanceID(), r.colliderInstanceID);
    // The ground has no Rigidbody, so the body ID is expected to repeat the collider's ID.
    EXPECT_EQ(r.colliderInstanceID, r.bodyInstanceID);
    EXPECT_NEAR(1.0f, r.normal.y, 1e-3f);
    EXPECT_NEAR(-1.0f, r.direction.y, 1e-6f);
    // The sphere is swept smaller and further: its centre stops about a radius above the top.
    EXPECT_NEAR(0.5f + 0.1f, r.point.y, 0.03f);

    // A path that ends above the surface, and no shapes allowed, hit nothing.
    Queries miss;
    // The sphere reaches down to 2 - 0.1 = 1.9 at most, well above the top at 0.5. All four lanes
    // are real here, so none is left out for its index.
    miss.batches.push_back(MakeBatch<BatchedRaycasts>(Vector3f(0, 3, 0), Vector3f(0, 2, 0), 0.1f, 0));
    miss.Run(4, Parameters());
    EXPECT_TRUE(miss.results.empty());
    BatchedRaycastParameters none = Parameters();
    none.maxCollisionShapes = 0;
    // The hit of the first run is still in the array and would make the check for no results fail.
    q.results.clear();
    q.Run(1, none);
    EXPECT_TRUE(q.results.empty());
}

TEST(ParticleIntersections, AParticleStartingInsideLeavesAlongAnOutwardNormal)
{
    PhysicsWorld world;
    world.Box("Block", Vector3f(0, 0, 0), Vector3f(2, 2, 2), false);
    world.Box("Behind", Vector3f(0, -3, 0), Vector3f(2, 2, 2), false);
    Queries q;
    // Block spans y -1 to 1, so the path from 0.8 to -0.2 lies wholly inside it. The top of Behind
    // is at -2, so a hit point above 1 cannot be on it: the particle has to leave through the face
    // above, against its own downward motion.
    q.batches.push_back(MakeBatch<BatchedRaycasts>(Vector3f(0, 0.8f, 0), Vector3f(0, -0.2f, 0), 0.05f, 0, 1));
    q.Run(1, Parameters());
    ASSERT_EQ(1u, q.results.size());
    const BatchedRaycastResult& r = q.results[0];
    EXPECT_NEAR(1.0f, r.normal.y, 1e-3f);
    EXPECT_GT(r.point.y, 1.0f);
}

TEST(ParticleIntersections, TriggersAreNeverHit)
{
    PhysicsWorld world;
    world.Box("Trigger", Vector3f(0, 0, 0), Vector3f(4, 1, 4), false, true);
    Queries q;
    // The path runs right through the box, which spans y -0.5 to 0.5, so the trigger flag is what
    // must keep the results empty.
    q.batches.push_back(MakeBatch<BatchedRaycasts>(Vector3f(0, 1, 0), Vector3f(0, -1, 0), 0.1f, 0));
    q.Run(4, Parameters());
    EXPECT_TRUE(q.results.empty());
}

TEST(ParticleIntersections, ForcesGoOnlyToMovingBodiesAndFollowTheOptions)
{
    PhysicsWorld world;
    GameObject* crate = world.Box("Crate", Vector3f(0, 0, 0), Vector3f(2, 2, 2), true);
    Rigidbody* body = crate->QueryComponent<Rigidbody>();
    // Without gravity, a downward velocity at the end of the test can only come from the particle
    // push.
    body->SetUseGravity(false);
    struct Case
    {
        float force;
        bool kinematic, byAngle, alongSurface;
        size_t forces;
        float magnitude;
    };
    const Case cases[] = {
        {0.0f, false, false, false, 0, 0.0f}, // no force asked
        {5.0f, true, false, false, 0, 0.0f},  // kinematic bodies are not pushed
        {5.0f, false, false, false, 1, 5.0f}, // straight down onto the top
        {5.0f, false, true, false, 1, 5.0f},  // head-on: the full force
        {5.0f, false, true, true, 1, 0.0f},   // grazing the top: none
    };
    for (const Case& c : cases)
    {
        // Set for every case, because the crate is shared and the second case would otherwise
        // leave it kinematic for the later ones.
        body->SetIsKinematic(c.kinematic);
        Queries q;
        // The crate's top is at y 1. The grazing sphere, at 1.05 with radius 0.1, reaches 0.05
        // below it while moving along x, at right angles to the normal, so scaling by the angle
        // leaves no force. The other path meets the top head-on.
        Vector3f start = c.alongSurface ? Vector3f(-0.5f, 1.05f, 0) : Vector3f(0, 2, 0);
        Vector3f end = c.alongSurface ? Vector3f(0.5f, 1.05f, 0) : Vector3f(0, 0.5f, 0);
        q.batches.push_back(MakeBatch<BatchedRaycasts>(start, end, 0.1f, 0, 1));
        BatchedRaycastParameters p = Parameters(c.force);
        p.multiplyColliderForceByCollisionAngle = c.byAngle;
        q.Run(1, p);
        // The hit itself is expected in every case; what varies is the list of forces.
        ASSERT_EQ(1u, q.results.size()) << c.force << c.kinematic << c.alongSurface;
        EXPECT_EQ(body->GetInstanceID(), q.results[0].bodyInstanceID);
        // The grazing case still expects an entry, with magnitude 0, while a zero force setting or
        // a kinematic body gives no entry at all.
        ASSERT_EQ(c.forces, q.forces.size()) << c.force << c.kinematic;
        if (c.forces == 1)
        {
            EXPECT_EQ(body, q.forces[0].body);
            EXPECT_NEAR(c.magnitude, Magnitude(q.forces[0].force), 1e-3f) << c.byAngle << c.alongSurface;
        }
    }
    // Applying the head-on push moves the body down.
    body->SetIsKinematic(false);
    Queries q;
    q.batches.push_back(MakeBatch<BatchedRaycasts>(Vector3f(0, 2, 0), Vector3f(0, 0.5f, 0), 0.1f, 0, 1));
    q.Run(1, Parameters(50.0f));
    ASSERT_EQ(1u, q.forces.size());
    // The query only hands the forces back in an array. They are applied by this separate call,
    // and the step after it lets the push show up as velocity.
    GetRaycastInterface()->ApplyParticleForces(q.forces);
    world.Step(1);
    EXPECT_LT(body->GetVelocity().y, 0.0f);
}

TEST(ParticleOverlaps, LanesTouchingAListedColliderAreMarked)
{
    PhysicsWorld world;
    Collider* trigger = world.Box("Zone", Vector3f(0, 0, 0), Vector3f(2, 2, 2), false, true)->QueryComponent<Collider>();
    Collider* unlisted = world.Box("Other", Vector3f(10, 0, 0), Vector3f(2, 2, 2), false)->QueryComponent<Collider>();
    (void)unlisted;
    dynamic_array<BatchedOverlaps, 16> batches(kMemTempAlloc);
    batches.push_back(MakeBatch<BatchedOverlaps>(Vector3f(0, 3, 0), Vector3f(0, 0.5f, 0), 0.1f, 0)); // enters
    batches.push_back(MakeBatch<BatchedOverlaps>(Vector3f(0, 5, 0), Vector3f(0, 4, 0), 0.1f, 0));    // stays out
    // This path does enter Other, whose top is at y 1, so its lanes must stay 0 because that
    // collider is not in the list.
    batches.push_back(MakeBatch<BatchedOverlaps>(Vector3f(10, 5, 0), Vector3f(10, 0, 0), 0.1f, 0));  // unlisted
    // The marks start at 0, so each 1 found below was written by the query.
    for (BatchedOverlaps& b : batches)
        for (int lane = 0; lane < 4; ++lane)
            b.result[lane] = 0;
    Collider* listed[] = {trigger};
    // A trigger counts here, unlike in FindParticleIntersections.
    GetRaycastInterface()->FindParticleOverlaps(batches, listed, 1);
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(1, batches[0].result[lane]);
        EXPECT_EQ(0, batches[1].result[lane]);
        EXPECT_EQ(0, batches[2].result[lane]);
    }
}

TEST(RaycastInterface, RaysAndTheHitsGameObject)
{
    PhysicsWorld world;
    GameObject* parent = world.MakeObject("Body", Vector3f(0, 0, 0));
    // The body sits on the parent and the collider on the child, so the two candidates for the
    // hit's game object differ.
    Rigidbody* body = static_cast<Rigidbody*>(AddComponent(*parent, TypeOf<Rigidbody>()));
    body->SetIsKinematic(true);
    GameObject* child = gameobject_tests::NewChildGameObject(*parent, "Part");
    child->Activate();
    AddComponent(*child, TypeOf<BoxCollider>());
    IRaycast* raycast = GetRaycastInterface();
    RaycastHit hit;
    ASSERT_TRUE(raycast->Raycast(Ray(Vector3f(0, 5, 0), Vector3f(0, -1, 0)), 10.0f, -1, 0, hit));
    // From y 5 down to the top of the default box at 0.5 is 4.5.
    EXPECT_NEAR(4.5f, hit.distance, 1e-4f);
    // The object holding the body is returned, not the child that holds the collider.
    EXPECT_EQ(parent, raycast->GetGameObjectForRaycastHit(hit));
    hit.collider = nullptr;
    EXPECT_EQ(nullptr, raycast->GetGameObjectForRaycastHit(hit));
    dynamic_array<RaycastHit> all(kMemTempAlloc);
    raycast->RaycastAll(Ray(Vector3f(0, 5, 0), Vector3f(0, -1, 0)), 10.0f, -1, 0, all);
    raycast->RaycastAll(Ray(Vector3f(0, 5, 0), Vector3f(0, -1, 0)), 10.0f, -1, 0, all);
    EXPECT_EQ(2u, all.size()); // appended
}
} // namespace particle_query_tests
