// The trail module: points added by distance, rings that grow, points that age
// out, the ratio of particles with trails, and the record.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/Tests/AnimatedPropertyCheck.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace trail_module_tests
{
// A system in local space whose n particles are placed and stepped by hand.
struct Trailing
{
    explicit Trailing(size_t n = 1)
    {
        gameObject = CreateGameObject("trails", "Transform", "ParticleSystem", nullptr);
        system = gameObject->QueryComponent<ParticleSystem>();
        system->Stop(kParticleSystemStopEmittingAndClear);
        // Taken out of the manager so that the system advances only when a test steps it.
        system->RemoveFromManager();
        // Switched on before the arrays are allocated, because the tests use the store's trail
        // rings from the first step.
        trail().SetEnabled(true);
        system->AllocateParticleArrays();
        ParticleSystemParticles& s = store();
        // Capacity is rounded up to a multiple of 32, so one particle gets 32 slots and 200 get
        // 224.
        s.array_reserve(ParticleRoundUp(n, 32));
        s.array_resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            s.position.x[i] = s.position.y[i] = s.position.z[i] = 0.0f;
            s.size.x[i] = 1.0f;
            s.agePercent[i] = 10.0f;
            s.invStartLifetime[i] = 0.5f; // 2 s
            s.randomSeed[i] = uint32_t(i * 7919u);
        }
        data.Init(system, &system->GetReadOnlyState(), &system->GetState());
    }
    ~Trailing() { DestroyObjectHighLevel(gameObject); }
    TrailModule& trail() { return system->GetModules().trail; }
    ParticleSystemParticles& store() { return system->GetParticles(); }
    // Runs only the trail module, starting at particle 0. Moving and ageing the particles is left
    // to the test, so their positions must be set before the call.
    void Step(float dt) { trail().Update(data, store(), 0, dt); }
    GameObject* gameObject;
    ParticleSystem* system;
    ParticleSystemUpdateData data;
};

TEST(TrailModule, PointsAreAddedPastTheMinimumDistanceAndTheRingDoubles)
{
    struct Case
    {
        float minDistance;
        float move; // per step
        int steps;
        uint64_t points;
    };
    const Case cases[] = {
        {0.25f, 0.125f, 7, 3}, // a point at steps 0, 3 and 6: the distance must exceed the minimum
        {0.0f, 0.125f, 3, 3},
        {0.0f, 0.0f, 5, 1}, // at rest: only the first
        {0.25f, 0.5f, 5, 5},
    };
    // In the first case the particle is exactly 0.25 from its last point at step 2, which is not
    // enough; at step 3 it is 0.375 away and a point is added. These values are exact in binary,
    // so the boundary is really hit.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "distance " << c.minDistance << " move " << c.move);
        Trailing t;
        t.trail().minVertexDistance = c.minDistance;
        for (int k = 0; k < c.steps; ++k)
        {
            t.store().position.x[0] = float(k) * c.move;
            t.Step(0.1f);
        }
        EXPECT_EQ(c.points, t.store().trails.pointCount[0]);
    }

    // A fifth point doubles every ring from 4 to 8 and keeps the older points in order.
    Trailing t(2);
    // With a minimum of zero every movement adds a point, while a particle at rest still adds none
    // after its first.
    t.trail().minVertexDistance = 0.0f;
    for (int k = 0; k < 5; ++k)
    {
        t.store().position.x[0] = float(k);
        t.Step(0.5f);
    }
    const ParticleTrails& trails = t.store().trails;
    // All particles share one ring size, so growth for particle 0 must also move the single point
    // of particle 1 without losing it.
    EXPECT_EQ(8u, trails.maxPoints);
    ASSERT_EQ(5u, trails.pointCount[0]);
    for (uint64_t j = 0; j < 5; ++j)
    {
        EXPECT_EQ(float(j), trails.GetPoint(0, j).x);
        // The clock advances before the point is stamped: with steps of 0.5 the first point
        // carries 0.5 and not 0.
        EXPECT_EQ(0.5f * float(j + 1), trails.GetPoint(0, j).w) << "stamped with the trail clock";
    }
    // This particle never moved, so it has only its first point although its ring grew too.
    EXPECT_EQ(1u, trails.pointCount[1]);
}

TEST(TrailModule, PointsExpireAfterTheirShareOfTheLifetime)
{
    struct Case
    {
        bool sizeAffectsLifetime;
        float size;
        // How long a point should last: the module's share of 0.5 times the particle's 2 s, times
        // the size where that counts.
        float lastsSeconds;
    };
    // lifetime 0.5 of a 2 s particle: 1 s, or 2 s when the size of 2 scales it.
    const Case cases[] = {{false, 2.0f, 1.0f}, {true, 2.0f, 2.0f}, {true, 1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " scales " << c.sizeAffectsLifetime);
        Trailing t;
        t.trail().lifetime.GetWritable().Reset(kMinMaxStateScalar, 0.5f);
        t.trail().sizeAffectsLifetime = c.sizeAffectsLifetime;
        t.store().size.x[0] = c.size;
        t.Step(0.25f); // the point, at clock 0.25
        // A point that lasts 1 s is still kept at clock 1.25 and dropped at 1.5, which is the
        // fifth step of 0.25 after it was added. One that lasts 2 s goes at 2.5, the ninth.
        int steps = 0;
        // A particle at rest adds a fresh point only once its ring is empty.
        while (t.store().trails.GetPoint(0, 0).w == 0.25f && steps < 100)
        {
            t.Step(0.25f);
            ++steps;
            // The old point's removal and the fresh point fall in the same step, so the count
            // never shows 0. The change is visible only in the time stamp.
            ASSERT_EQ(1u, t.store().trails.pointCount[0]);
        }
        // Dropped at the first clock past 0.25 + lastsSeconds.
        EXPECT_EQ(int(c.lastsSeconds / 0.25f) + 1, steps);
    }
}

TEST(TrailModule, TheRatioPicksTheSameParticlesEveryStepAndDeadOnesAddNothing)
{
    Trailing t(200);
    t.trail().ratio = 0.5f;
    t.trail().minVertexDistance = 0.0f;
    t.Step(0.1f);
    // One entry per particle, 1 if the ratio gave it a trail and 0 if not, kept to compare with
    // the next step.
    std::vector<uint64_t> first(t.store().trails.pointCount.begin(), t.store().trails.pointCount.end());
    for (size_t i = 0; i < 200; ++i)
        t.store().position.x[i] = 1.0f;
    t.Step(0.1f);
    size_t withTrails = 0;
    for (size_t i = 0; i < 200; ++i)
    {
        // A chosen particle goes from 1 point to 2 and the others stay at 0. If the choice were
        // made anew each step, some particle would break the doubling.
        EXPECT_EQ(first[i] * 2, t.store().trails.pointCount[i]) << i;
        withTrails += first[i];
    }
    // Half of 200 is 100; the wide bounds allow for an uneven spread among the seeds.
    EXPECT_GT(withTrails, 70u);
    EXPECT_LT(withTrails, 130u);

    Trailing dead;
    // Exactly 100 already counts as dead.
    dead.store().agePercent[0] = 100.0f;
    dead.Step(0.1f);
    EXPECT_EQ(0u, dead.store().trails.pointCount[0]);
    dead.trail().ratio = 0.0f;
    // The particle is alive again, so the missing point can only be due to the ratio.
    dead.store().agePercent[0] = 50.0f;
    dead.Step(0.1f);
    EXPECT_EQ(0u, dead.store().trails.pointCount[0]) << "ratio 0";
}

TEST(TrailModule, TheRecordClampsAndALoadedModeChangeEmptiesTheRings)
{
    TrailModule module(kMemParticles);
    // GetWritable reaches the stored value directly, so numbers outside the ranges get in and the
    // clamping shows after the round trip.
    module.textureMode.GetWritable() = 7;
    module.ribbonCount.GetWritable() = 0;
    module.ratio.GetWritable() = 2.0f;
    module.minVertexDistance.GetWritable() = -1.0f;
    module.lifetime.GetWritable().scalar = 3.0f;
    module.widthOverTrail.GetWritable().minScalar = -2.0f;
    module.dieWithParticles = false;
    module.splitSubEmitterRibbons = true;
    TrailModule read(kMemParticles);
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(module), read);
    // The round trip brings each value to the nearest end of its range: mode 7 to 3, ribbon count
    // 0 to 1, ratio 2 to 1, a distance of -1 to 0.
    EXPECT_EQ(3, read.textureMode.Get());
    EXPECT_EQ(1, read.ribbonCount.Get());
    EXPECT_EQ(1.0f, read.ratio.Get());
    EXPECT_EQ(0.0f, read.minVertexDistance.Get());
    EXPECT_EQ(1.0f, read.lifetime.Get().scalar);
    EXPECT_EQ(0.0f, read.widthOverTrail.Get().minScalar);
    EXPECT_FALSE(read.dieWithParticles);
    EXPECT_TRUE(read.splitSubEmitterRibbons);
    EXPECT_TRUE(read.sizeAffectsWidth);

    Trailing t;
    // Each row holds a property path, the value set and the value expected back. Flags go by
    // magnitude: 0.0005 reads as off, while -0.5 reads as on despite its sign.
    const AnimatedPropertyCase cases[] = {{"TrailModule.ratio", 1.5f, 1.0f},
                                          {"TrailModule.lifetime.scalar", -1.0f, 0.0f},
                                          {"TrailModule.lifetime.minScalar", 0.25f, 0.25f},
                                          {"TrailModule.minVertexDistance", -3.0f, 0.0f},
                                          {"TrailModule.dieWithParticles", 0.0005f, 0.0f},
                                          {"TrailModule.inheritParticleColor", -0.5f, 1.0f},
                                          {"TrailModule.colorOverLifetime.maxColor.g", 0.25f, 0.25f},
                                          {"TrailModule.widthOverTrail.minScalar", -1.0f, 0.0f},
                                          {"TrailModule.colorOverTrail.minColor.a", 0.5f, 0.5f}};
    ExpectAnimatedProperties(*t.system, cases);
    // The cases above leave values such as a lifetime of 0 behind, which would upset the ring
    // checks, so the defaults are restored and the module switched on again.
    t.trail().Reset();
    t.trail().SetEnabled(true);
    t.Step(0.1f);
    ASSERT_EQ(1u, t.store().trails.pointCount[0]);
    // The same mode read again keeps the rings; a switch from ribbons empties them.
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(t.trail()), t.trail());
    t.store().position.x[0] = 1.0f;
    t.Step(0.1f);
    // The point from before the read is still there and the move to x = 1 adds the second; emptied
    // rings would show 1.
    EXPECT_EQ(2u, t.store().trails.pointCount[0]);
    TrailModule ribbons(kMemParticles);
    ribbons.mode = 1;
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(ribbons), t.trail());
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(module), t.trail());
    // The particle has not moved since its last point. Rings that were kept would stay at 2, so a
    // count of 1 proves they were emptied.
    t.Step(0.1f);
    EXPECT_EQ(1u, t.store().trails.pointCount[0]) << "emptied, then the step's own point";
}

TEST(TrailModule, TheUpdateStepKeepsRingsOnlyInParticleMode)
{
    Trailing t;
    t.trail().minVertexDistance = 0.0f;
    // Goes through the system's whole update step and not through Step(), because the decision by
    // mode is made there.
    ParticleSystem::UpdateModulesIncremental(t.data, t.store(), 0, 0.1f);
    ASSERT_EQ(1u, t.store().trails.pointCount[0]);
    t.trail().mode = 1;
    ParticleSystem::UpdateModulesIncremental(t.data, t.store(), 0, 0.1f);
    EXPECT_EQ(0u, t.store().trails.pointCount[0]);
}
TEST(TrailModule, ParticlesPastTheirLifeLingerAtRestUntilTheirTrailsFade)
{
    for (const bool die : {true, false})
    {
        SCOPED_TRACE(testing::Message() << "dieWithParticles " << die);
        Trailing t;
        t.trail().dieWithParticles = die;
        t.trail().lifetime.GetWritable().Reset(kMinMaxStateScalar, 0.25f); // 0.5 s of a 2 s particle
        t.system->GetModules().shape.SetEnabled(false);
        t.Step(0.125f); // a point at clock 0.125
        ParticleSystemParticles& store = t.store();
        // A step of 0.125 s is 6.25 percent of a 2 s life, so the next update carries the particle
        // past 100.
        store.agePercent[0] = 99.0f;
        store.velocity.x[0] = 1.0f;
        store.velocity.y[0] = store.velocity.z[0] = 0.0f;
        ParticleSystem::UpdateModulesIncremental(t.data, store, 0, 0.125f); // age 105.25
        if (die)
        {
            // The particle is removed in the very step in which its life ends, although its trail
            // point has not yet faded.
            EXPECT_EQ(0u, store.array_size());
            continue;
        }
        ASSERT_EQ(1u, store.array_size());
        // Taken after the update in which the life ended, since the particle still had its
        // velocity going into it. From here on it must not move.
        const float x = store.position.x[0];
        // The update above counts as the first step and leaves the clock at 0.25. Step n ends at
        // 0.125 * (n + 1), so the point fades in step 5 at 0.75 and the particle goes in step 6.
        int steps = 1;
        while (store.array_size() == 1 && steps < 50)
        {
            EXPECT_EQ(0.0f, store.velocity.x[0]);
            EXPECT_EQ(x, store.position.x[0]) << "at rest";
            // The count is 1 while the point lasts and 0 in the one step between its fading and
            // the kill.
            EXPECT_LE(store.trails.pointCount[0], 1u) << "no new points";
            ParticleSystem::UpdateModulesIncremental(t.data, store, 0, 0.125f);
            ++steps;
        }
        // The point of clock 0.125 fades at clock 0.75, the first past 0.625; the kill is the step after.
        EXPECT_EQ(6, steps);
    }
}
} // namespace trail_module_tests
