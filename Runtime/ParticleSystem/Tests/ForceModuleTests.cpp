// Force over lifetime, inherit velocity and external forces: spaces, random modes, the closed
// form from birth, procedural bounds, records and animated settings.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/Tests/AnimatedPropertyCheck.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

#include <gtest/gtest.h>

namespace force_module_tests
{
// n particles at rest at the origin, lifetime 2, half way through it.
struct Particles
{
    // Sets only the channels these tests read and leaves the other per-particle arrays unfilled,
    // so a test that needs colour, size or birth velocity has to prepare them itself. The capacity
    // is 32 even for a single particle, and the live count n stays below it throughout these
    // tests.
    explicit Particles(size_t n) : settings(kMemParticles), state(kMemParticles), store(kMemParticles)
    {
        store.array_reserve(32);
        store.array_resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            store.position.x[i] = store.position.y[i] = store.position.z[i] = 0.0f;
            store.velocity.x[i] = store.velocity.y[i] = store.velocity.z[i] = 0.0f;
            store.animatedVelocity.x[i] = store.animatedVelocity.y[i] = store.animatedVelocity.z[i] = 0.0f;
            // Age is a percentage from 0 to 100 and lifetime is stored as its reciprocal. 50
            // percent of 1 / 0.5 = 2 seconds puts every particle 1 second after birth, which is
            // the s = 1 that the closed-form expectations rely on.
            store.agePercent[i] = 50.0f;
            store.invStartLifetime[i] = 0.5f;
            // The seeds are fixed and differ per index (1000, 8919, 16838 and so on), so random
            // modes give different values across particles but the same value for the same index
            // in two separate instances.
            store.randomSeed[i] = uint32_t(1000 + 7919 * i);
        }
        // With both matrices at identity, local and world space coincide, so a test sees a space
        // conversion only if it overwrites them.
        state.localToWorld.SetIdentity();
        state.worldToLocal.SetIdentity();
        state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    }
    Vector3f Velocity(size_t i) const
    {
        return Vector3f(store.velocity.x[i], store.velocity.y[i], store.velocity.z[i]);
    }
    Vector3f Position(size_t i) const
    {
        return Vector3f(store.position.x[i], store.position.y[i], store.position.z[i]);
    }
    // This channel is kept apart from Velocity so that tests can tell what a module adds
    // permanently from what it supplies for the current step.
    Vector3f Animated(size_t i) const
    {
        return Vector3f(store.animatedVelocity.x[i], store.animatedVelocity.y[i], store.animatedVelocity.z[i]);
    }
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    ParticleSystemParticles store;
};

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// A straight line from a at t = 0 to b at t = 1.
AnimationCurve::Keyframe Key(float time, float value, float slope)
{
    AnimationCurve::Keyframe key(time, value);
    // Equal in and out slopes matter: a cubic Hermite segment whose two end tangents equal the
    // slope of its chord is exactly a straight line.
    key.inSlope = key.outSlope = slope;
    return key;
}
// The two keys are one unit of time apart, so b - a is already the slope. BuildCurves comes last
// because the keys are edited in place and whatever is derived from them has to be built from the
// final pair.
void Line(MinMaxCurve& curve, float a, float b)
{
    AnimationCurve& keys = curve.GetWritableCurve();
    keys.RemoveKeys(keys.begin(), keys.end());
    keys.AddKey(Key(0.0f, a, b - a));
    keys.AddKey(Key(1.0f, b, b - a));
    curve.BuildCurves();
}
// A curve from 0 at t = 0 to 1 at t = 1, times scale.
void Ramp(MinMaxCurve& curve, float scale)
{
    // Reset sets the mode and the scale first, then Line replaces the keys. With scale 2 the curve
    // evaluates to 2 x 0.5 = 1 at half life.
    curve.Reset(kMinMaxStateCurve, scale);
    Line(curve, 0.0f, 1.0f);
}

TEST(ForceModule, ForcesCrossIntoTheSimulationSpace)
{
    // Rotated 90 degrees about z: local x is world y, local y is world -x.
    Matrix4x4f rotated;
    rotated.SetIdentity();
    // Elements are stored column by column: 0 and 1 are the x and y of the first column, 4 and 5
    // those of the second. Local x therefore maps to (0, 1, 0) and local y to (-1, 0, 0).
    rotated[0] = 0.0f, rotated[1] = 1.0f, rotated[4] = -1.0f, rotated[5] = 0.0f;
    Matrix4x4f inverse = rotated;
    // The inverse of a pure rotation is its transpose, so swapping the signs of the two
    // off-diagonal elements is enough.
    inverse[1] = -1.0f, inverse[4] = 1.0f;
    struct Case
    {
        int simulation;
        bool inWorldSpace;
        Vector3f force, expected; // expected velocity after dt 0.5
    };
    // In the first case the local force (0, -9.81, 0) becomes -9.81 x (-1, 0, 0) = (9.81, 0, 0) in
    // the world, and half a second of it gives 4.905. In the second, world x is local -y, so 4 x
    // 0.5 turns up as -2 on y. The next two have force and simulation in the same space and must
    // not be rotated.
    const Case cases[] = {
        {kSimulationSpaceWorld, false, Vector3f(0.0f, -9.81f, 0.0f), Vector3f(4.905f, 0.0f, 0.0f)},
        {kSimulationSpaceLocal, true, Vector3f(4.0f, 0.0f, 0.0f), Vector3f(0.0f, -2.0f, 0.0f)},
        {kSimulationSpaceLocal, false, Vector3f(4.0f, 0.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.0f)},
        {kSimulationSpaceWorld, true, Vector3f(0.0f, 0.0f, 2.0f), Vector3f(0.0f, 0.0f, 1.0f)},
        {kSimulationSpaceWorld, false, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        Particles p(1);
        p.settings.moveWithTransform = c.simulation;
        p.state.localToWorld = rotated;
        p.state.worldToLocal = inverse;
        ForceModule module(kMemParticles);
        module.inWorldSpace = c.inWorldSpace;
        module.x.GetWritable().Reset(kMinMaxStateScalar, c.force.x);
        module.y.GetWritable().Reset(kMinMaxStateScalar, c.force.y);
        module.z.GetWritable().Reset(kMinMaxStateScalar, c.force.z);
        // The 0 and 1 are the first particle and the one past the last, followed by the time step.
        module.Update(p.settings, p.state, p.store, 0, 1, 0.5f);
        ExpectNear(c.expected, p.Velocity(0));
        ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), p.Position(0)); // only velocity changes
    }
}

TEST(ForceModule, RandomValuesStayPerParticleOrChangePerFrame)
{
    ForceModule module(kMemParticles);
    MinMaxCurve& x = module.x.GetWritable();
    // In the two-constant mode the reset value 3 is the upper end and minScalar the lower, so each
    // force lies in 1 to 3.
    x.Reset(kMinMaxStateTwoScalars, 3.0f);
    x.minScalar = 1.0f;
    module.x.Clamp();
    Particles p(6);
    std::vector<float> first;
    for (int step = 0; step < 3; ++step)
    {
        std::vector<float> before(6), added(6);
        for (size_t i = 0; i < 6; ++i)
            before[i] = p.store.velocity.x[i];
        // A time step of 1 makes the velocity gained equal to the force itself, so the range and
        // equality checks below apply directly to the random value.
        module.Update(p.settings, p.state, p.store, 0, 6, 1.0f);
        for (size_t i = 0; i < 6; ++i)
        {
            added[i] = p.store.velocity.x[i] - before[i];
            EXPECT_GE(added[i], 1.0f);
            EXPECT_LE(added[i], 3.0f);
        }
        if (step == 0)
            first = added;
        else
            EXPECT_EQ(first, added) << "a particle keeps its force for life";
    }
    // Without this, a module that gave all particles one common value would pass the checks above.
    EXPECT_NE(first[0], first[1]);

    module.randomizePerFrame = true;
    // Restarts the module's generator from the system's seed before the first per-frame draw, so
    // the sequence checked below does not depend on earlier use.
    module.ResetSeed(p.settings);
    std::vector<float> previous;
    int changed = 0;
    for (int step = 0; step < 3; ++step)
    {
        std::vector<float> added(6);
        for (size_t i = 0; i < 6; ++i)
        {
            const float before = p.store.velocity.x[i];
            // Each particle gets a call of its own with a range of one, so the force is evaluated
            // anew between particles as well as between steps.
            module.Update(p.settings, p.state, p.store, i, i + 1, 1.0f);
            added[i] = p.store.velocity.x[i] - before;
            // Velocities carry on from the first half of the test, so the gain is a difference of
            // larger floats and needs a little slack for rounding.
            EXPECT_GE(added[i], 1.0f - 1e-4f);
            EXPECT_LE(added[i], 3.0f + 1e-4f);
        }
        if (!previous.empty())
            for (size_t i = 0; i < 6; ++i)
                changed += added[i] != previous[i];
        previous = added;
    }
    // Three steps of six particles give 2 x 6 = 12 comparisons with the step before. Asking for 10
    // leaves room for two draws that happen to repeat.
    EXPECT_GE(changed, 10);

    // The generator restarts from the system's seed.
    ForceModule reseeded(kMemParticles);
    reseeded.ResetSeed(p.settings);
    RandN expected;
    expected.SetSeed(p.settings.randomSeed);
    // Comparing the whole generator state is stronger than comparing one draw: equal states yield
    // equal sequences from here on.
    EXPECT_EQ(0, std::memcmp(&expected, &reseeded.random, sizeof(RandN)));
}

TEST(ForceModule, AxesInOtherModesEvaluateTheirOwnCurves)
{
    // "x" constant, "y" a ramp of 2, "z" between two ramps: each in its own mode.
    ForceModule module(kMemParticles);
    module.x.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    Ramp(module.y.GetWritable(), 2.0f);
    Ramp(module.z.GetWritable(), 4.0f);
    module.z.GetWritable().SetMode(kMinMaxStateTwoCurves);
    // With the lower curve a copy of the upper one, both are 4 x 0.5 = 2 at half life. Any random
    // blend between them is also 2, so the expected value is exact although the mode is random.
    module.z.GetWritable().GetWritableMinCurve() = *module.z.Get().GetCurve();
    module.z.Clamp();
    Particles p(1);
    module.Update(p.settings, p.state, p.store, 0, 1, 1.0f);
    // At 50 percent of life x is the constant 1, y is 2 x 0.5 = 1 and z is 2, each over a time
    // step of 1.
    ExpectNear(Vector3f(1.0f, 1.0f, 2.0f), p.Velocity(0), 1e-4f);
}

TEST(ForceModule, ProceduralFormMatchesTheIntegralFromBirth)
{
    // After s = 1 s of a 2 s life: F s and F s^2 / 2 for a constant; for a ramp of
    // 2 over the life, 2 L t^2 / 2 and 2 L^2 t^3 / 6.
    ForceModule module(kMemParticles);
    module.x.GetWritable().Reset(kMinMaxStateScalar, 3.0f);
    // Both ends are -4, so the two-constant path is exercised while its result stays predictable
    // for any random value.
    module.y.GetWritable().Reset(kMinMaxStateTwoScalars, -4.0f);
    module.y.GetWritable().minScalar = -4.0f;
    Ramp(module.z.GetWritable(), 2.0f);
    EXPECT_TRUE(module.SupportsProcedural());
    Particles p(2);
    // The second particle starts with a velocity, to separate adding to it from overwriting it: 1
    // + 3 x 1 = 4.
    p.store.velocity.x[1] = 1.0f;
    module.UpdateProcedural(p.settings, p.state, p.store);
    // For the ramp, L = 2 and t = 0.5 give a velocity of 2 x 2 x 0.25 / 2 = 0.5. The position is 2
    // x 4 x 0.125 / 6, about 0.1667, the same number that the next line writes as 4 x 0.125 / 3.
    ExpectNear(Vector3f(3.0f, -4.0f, 0.5f), p.Velocity(0), 1e-4f);
    ExpectNear(Vector3f(1.5f, -2.0f, 4.0f * 0.125f / 3.0f), p.Position(0), 1e-4f);
    EXPECT_NEAR(4.0f, p.store.velocity.x[1], 1e-4f) << "added to what the particle had";

    // Stepping the incremental form finely comes to the same place.
    Particles q(1);
    // The stepped particle has to start at birth, because the closed form covers the whole life up
    // to the present age and not just one step.
    q.store.agePercent[0] = 0.0f;
    for (int step = 0; step < 1000; ++step)
    {
        // 1000 steps of 0.001 make up the same 1 second. Update changes only the velocity, so the
        // loop has to move the position itself.
        module.Update(q.settings, q.state, q.store, 0, 1, 0.001f);
        for (int axis = 0; axis < 3; ++axis)
        {
            ParticleChannel3& pos = q.store.position;
            const ParticleChannel3& vel = q.store.velocity;
            (axis == 0   ? pos.x
             : axis == 1 ? pos.y
                         : pos.z)[0] += 0.001f * (axis == 0   ? vel.x
                                                  : axis == 1 ? vel.y
                                                              : vel.z)[0];
        }
        // 0.001 of a 2 second life is 0.05 percent, so the age ends at 50 like that of p. It
        // advances after the force is evaluated, so each step samples the ramp at its beginning.
        q.store.agePercent[0] += 0.05f;
    }
    ExpectNear(p.Velocity(0), q.Velocity(0), 5e-3f);
    // Using the already updated velocity overshoots slightly: for a force of 3 the sum is 1.5 x
    // 1.001 = 1.5015 instead of 1.5. The tolerance must stay above this stepping error.
    ExpectNear(p.Position(0), q.Position(0), 5e-3f);

    // A force redrawn every frame depends on the frames that were run, so it cannot be written as
    // a function of age alone, and the procedural path has to be refused.
    module.randomizePerFrame = true;
    EXPECT_FALSE(module.SupportsProcedural());
}

TEST(ForceModule, ProceduralBounds)
{
    ForceModule module(kMemParticles);
    module.y.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
    module.x.GetWritable().Reset(kMinMaxStateScalar, -2.0f);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix[0] = 0.0f, matrix[1] = 1.0f, matrix[4] = -1.0f, matrix[5] = 0.0f; // 90 degrees about z
    matrix[12] = 50.0f;                                                      // translation is ignored
    MinMaxAABB bounds;
    // The last argument is the longest life, so a force of 2 moves a particle by at most 2 x 3 x 3
    // / 2 = 9 along its axis.
    module.CalculateProceduralBounds(bounds, matrix, 3.0f);
    // A local force ignores the matrix: x reaches -9 and y reaches 9. Zero stays inside the box on
    // every axis because a particle starts with no displacement.
    ExpectNear(Vector3f(-9.0f, 0.0f, 0.0f), bounds.GetMin());
    ExpectNear(Vector3f(0.0f, 9.0f, 0.0f), bounds.GetMax());
    module.inWorldSpace = true;
    module.CalculateProceduralBounds(bounds, matrix, 3.0f);
    // Now the matrix turns the force. The local x displacement of -9 lands on y as -9 and the y
    // displacement of 9 lands on x as -9, so both axes extend downwards only. The 50 of the
    // translation must not show, as a force is a direction.
    ExpectNear(Vector3f(-9.0f, -9.0f, 0.0f), bounds.GetMin());
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), bounds.GetMax());
}

TEST(ForceModule, RecordsAndAnimatedSettings)
{
    ForceModule module(kMemParticles);
    module.SetEnabled(true);
    module.inWorldSpace = true;
    module.randomizePerFrame = true;
    Ramp(module.z.GetWritable(), 5.0f);
    module.z.Clamp();
    ForceModule read(kMemParticles);
    // Reads into a freshly built module, so each value checked below must have come through the
    // record.
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(module), read);
    EXPECT_TRUE(read.GetEnabled());
    EXPECT_TRUE(read.inWorldSpace);
    EXPECT_TRUE(read.randomizePerFrame);
    EXPECT_EQ(kMinMaxStateCurve, read.z.Get().GetMode());
    EXPECT_TRUE(read.z.Get().IsOptimized()) << "the polynomial form is rebuilt on read";
    // The ramp is 0.5 at its middle and the scale 5 has to survive as well, giving 2.5.
    EXPECT_NEAR(2.5f, read.z.Get().Evaluate(0.5f), 1e-4f);

    GameObject* go = CreateGameObject("forced", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    // Each row holds a property path, the value written and the value expected back. Force values
    // come back unclamped, while the inherit-velocity curve is held to 1e5 on either side.
    // Switches come back as 1 for both 0.5 and -0.5.
    const AnimatedPropertyCase cases[] = {{"ForceModule.y.minScalar", -3.0f, -3.0f},
                                          {"ForceModule.z.scalar", 1e6f, 1e6f}, // unclamped
                                          {"ForceModule.randomizePerFrame", 0.5f, 1.0f},
                                          {"ForceModule.enabled", 1.0f, 1.0f},
                                          {"InheritVelocityModule.m_Curve.scalar", 2e5f, 1e5f},
                                          {"InheritVelocityModule.m_Curve.minScalar", -2e5f, -1e5f},
                                          {"InheritVelocityModule.enabled", -0.5f, 1.0f}};
    ExpectAnimatedProperties(system, cases);
    // The animated values are still in the module after the check, so the module itself can be
    // inspected and not only the binding's read-back.
    EXPECT_EQ(-3.0f, system.GetModules().force.y.Get().minScalar);
    EXPECT_TRUE(system.GetModules().force.randomizePerFrame);
    GenericBinding generic;
    // The mode is part of the stored record but is not offered as an animatable property, so no
    // binding may be made for it.
    EXPECT_FALSE(ParticleSystemPropertyBinding().GenerateBinding("InheritVelocityModule.m_Mode", false, generic));
    DestroyObjectHighLevel(go);
}

// The inherit-velocity record as stored.
struct StoredInherit
{
    DECLARE_SERIALIZE(InheritVelocityModule)
    StoredInherit() { curve.Reset(kMinMaxStateScalar, 200000.0f); }
    bool enabled = true;
    // A plain integer, unlike the module's own field, so the out-of-range 7 reaches the record
    // unchanged and the clamping has to happen on reading.
    int32_t mode = 7;
    MinMaxCurve curve;
};
// Names and order have to match what the module reads, since the written record is read straight
// into an InheritVelocityModule.
template <class TransferFunction> void StoredInherit::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    // The bool takes one byte, so the stream is padded before the four-byte integer that follows.
    transfer.Align();
    transfer.Transfer(mode, "m_Mode");
    transfer.Transfer(curve, "m_Curve");
}

TEST(InheritVelocityModule, BirthAndStepsFollowTheMode)
{
    const Vector3f emitter(2.0f, 0.0f, 0.0f);
    // Initial mode with a constant: once at birth, nothing per step.
    {
        InheritVelocityModule module(kMemParticles);
        module.SetEnabled(true);
        module.curve.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
        Particles p(2);
        p.settings.moveWithTransform = kSimulationSpaceWorld;
        module.Start(p.store, 0, 2, emitter);
        ExpectNear(emitter, p.Velocity(1));
        // The emitter changes its velocity after the birth. If the initial mode looked at the
        // present velocity, the 5 on y would show up in one of the two checks after Update.
        p.state.emitterVelocity = Vector3f(0.0f, 5.0f, 0.0f);
        module.Update(p.settings, p.state, p.store, 0, 2);
        ExpectNear(emitter, p.Velocity(1));
        ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), p.Animated(1));
    }
    // Initial mode with a curve falling from 1 to 0: the birth velocity fades over the life.
    {
        InheritVelocityModule module(kMemParticles);
        module.SetEnabled(true);
        MinMaxCurve& curve = module.curve.GetWritable();
        curve.Reset(kMinMaxStateCurve, 1.0f);
        Line(curve, 1.0f, 0.0f);
        module.curve.Clamp();
        EXPECT_TRUE(module.NeedsInitialVelocity());
        Particles p(1);
        p.settings.moveWithTransform = kSimulationSpaceWorld;
        // The birth velocity needs per-particle storage, which has to exist before Start so that
        // the value is there to be scaled later in life.
        p.store.SetUsesInitialVelocity();
        module.Start(p.store, 0, 1, emitter);
        // With a curve nothing goes into the lasting velocity at birth. The inherited part is
        // supplied anew each step through the animated velocity, otherwise it could not fade.
        ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), p.Velocity(0));
        p.state.emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f); // the emitter stopped
        p.store.agePercent[0] = 25.0f;
        module.Update(p.settings, p.state, p.store, 0, 1);
        // At 25 percent of life the falling line is 0.75, and 0.75 x the birth velocity 2 = 1.5.
        // The emitter now stands still, so the 2 can only come from what was kept at birth.
        ExpectNear(Vector3f(1.5f, 0.0f, 0.0f), p.Animated(0), 1e-4f);
    }
    // Current mode, half the emitter's present velocity every step; nothing in local simulation.
    {
        InheritVelocityModule module(kMemParticles);
        module.SetEnabled(true);
        // Mode 0 is the initial mode and 1 the current one.
        module.mode = 1;
        module.curve.GetWritable().Reset(kMinMaxStateScalar, 0.5f);
        Particles p(3);
        p.settings.moveWithTransform = kSimulationSpaceWorld;
        module.Start(p.store, 0, 3, emitter);
        ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), p.Velocity(0)); // no birth part in current mode
        p.state.emitterVelocity = Vector3f(4.0f, 0.0f, -2.0f);
        module.Update(p.settings, p.state, p.store, 0, 3);
        ExpectNear(Vector3f(2.0f, 0.0f, -1.0f), p.Animated(2));
        p.settings.moveWithTransform = kSimulationSpaceLocal;
        module.Update(p.settings, p.state, p.store, 0, 3);
        // The second Update, now in local simulation, must leave the animated velocity as the
        // first one left it.
        ExpectNear(Vector3f(2.0f, 0.0f, -1.0f), p.Animated(2));
    }
    // Two constants 0 and 1: the fraction of birth is the fraction of every step.
    {
        InheritVelocityModule module(kMemParticles);
        module.SetEnabled(true);
        module.curve.GetWritable().Reset(kMinMaxStateTwoScalars, 1.0f);
        module.curve.GetWritable().minScalar = 0.0f;
        // Both sets are built with the same seeds per index, so equal velocities mean that Start
        // and Update derive the same random fraction from a particle's seed.
        Particles born(4);
        module.Start(born.store, 0, 4, emitter);
        // Switched only after Start, because in current mode the birth would add nothing.
        module.mode = 1;
        Particles stepped(4);
        stepped.settings.moveWithTransform = kSimulationSpaceWorld;
        stepped.state.emitterVelocity = emitter;
        module.Update(stepped.settings, stepped.state, stepped.store, 0, 4);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(born.store.velocity.x[i], stepped.store.animatedVelocity.x[i]);
        EXPECT_NE(born.store.velocity.x[0], born.store.velocity.x[1]);
    }
}

TEST(InheritVelocityModule, OrdinaryEmissionInheritsOnlyInWorldSimulation)
{
    for (const int space : {kSimulationSpaceLocal, kSimulationSpaceWorld})
    {
        GameObject* go = CreateGameObject("inheriting", "Transform", "ParticleSystem", nullptr);
        ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
        // A fixed seed, a cleared system and its removal from the manager leave the explicit
        // StartParticles call below as the source of the particles that are checked.
        system.GetReadOnlyState().autoRandomSeed = false;
        system.Stop(kParticleSystemStopEmittingAndClear);
        system.RemoveFromManager();
        system.GetReadOnlyState().moveWithTransform = space;
        ParticleSystemModules& modules = system.GetModules();
        // With no start speed, whatever velocity a new particle has was inherited.
        modules.initial.startSpeed.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
        modules.emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
        modules.emission.data.burstCount = 1;
        modules.inheritVelocity.SetEnabled(true);
        modules.inheritVelocity.curve.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
        // Written straight into the state, as the object never moves in this test and so has no
        // velocity of its own to measure.
        system.GetState().emitterVelocity = Vector3f(0.0f, 3.0f, 0.0f);
        ParticleSystemUpdateData data;
        data.Init(&system, &system.GetReadOnlyState(), &system.GetState());
        ParticleSystem::StartParticles(data, system.GetParticles(), 0.0f, 0.0f, 0, 4, 0.0f);
        ASSERT_EQ(4u, system.GetParticles().array_size());
        // Checks the last of the four, so the module must have covered the whole emitted range and
        // not just its start.
        EXPECT_EQ(space == kSimulationSpaceWorld ? 3.0f : 0.0f, system.GetParticles().velocity.y[3]);
        DestroyObjectHighLevel(go);
    }
}

TEST(InheritVelocityModule, StoredRecordsAreClamped)
{
    StoredInherit stored;
    InheritVelocityModule module(kMemParticles);
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(stored), module);
    EXPECT_TRUE(module.GetEnabled());
    // Mode 7 falls back to the highest valid mode, 1, and the -3 further down to the lowest, 0.
    // The curve's 200000 is cut to the same limit that applies to animated values.
    EXPECT_EQ(1, module.mode.Get());
    EXPECT_EQ(100000.0f, module.curve.Get().scalar);
    stored.mode = -3;
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(stored), module);
    EXPECT_EQ(0, module.mode.Get());
}
} // namespace force_module_tests

namespace force_module_tests
{
// The installed source is a plain function whose only argument is the output array, so the zones
// of the current case have to live at namespace scope for ListZones to find them.
std::vector<ParticleWindZoneSource> s_Zones;
void ListZones(dynamic_array<ParticleWindZoneSource>& out)
{
    for (const ParticleWindZoneSource& zone : s_Zones)
        out.push_back(zone);
}

TEST(ExternalForcesModule, WindZonesPushTowardsTheirCentreOrAlongTheirAxis)
{
    GameObject* go = CreateGameObject("windy", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    system.GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
    ParticleSystemState& state = system.GetState();
    // The first three entries are the lower corner and the last three the upper one, giving a box
    // of 20 either way around the origin.
    for (int a = 0; a < 3; ++a)
        state.bounds[a] = -20.0f, state.bounds[3 + a] = 20.0f;
    ParticleSystemUpdateData data;
    data.Init(&system, &system.GetReadOnlyState(), &state);
    SetParticleWindZoneSource(&ListZones);
    const ParticleWindZoneSource sphere = {
        Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), 1, 10.0f, 1.0f, 0.0f, 0.0f};
    // Type 0 acts along its direction and type 1 towards its centre. This zone sits at x = 50,
    // well outside the system's box, and still pushes at full strength. Its direction has length
    // 2, which is not normalised away.
    const ParticleWindZoneSource axis = {
        Vector3f(50.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 2.0f), 0, 1.0f, 1.0f, 0.0f, 0.0f};
    struct Case
    {
        std::vector<ParticleWindZoneSource> zones;
        float multiplier;
        Vector3f position, pushed;
    };
    ParticleWindZoneSource flat = sphere;
    flat.radius = 0.0f;
    // The sphere's pull falls off with the square of distance over radius: at 5 of 10 it is 1 -
    // 0.25 = 0.75. At the centre there is no direction to push in, and a radius of 0 must not lead
    // to a division by zero. In the last case both zones add up and the multiplier -2 reverses
    // them: -0.75 becomes 1.5 and 2 becomes -4.
    const Case cases[] = {
        {{}, 1.0f, Vector3f(5.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
        {{sphere}, 1.0f, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},   // at the centre
        {{sphere}, 1.0f, Vector3f(5.0f, 0.0f, 0.0f), Vector3f(-0.75f, 0.0f, 0.0f)}, // half the radius
        {{sphere}, 1.0f, Vector3f(0.0f, -12.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)}, // past it
        {{flat}, 1.0f, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
        {{axis}, 1.0f, Vector3f(3.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 2.0f)}, // scale kept
        {{axis, sphere}, -2.0f, Vector3f(5.0f, 0.0f, 0.0f), Vector3f(1.5f, 0.0f, -4.0f)},
    };
    ExternalForcesModule& module = system.GetModules().externalForces;
    Particles p(1);
    for (const Case& c : cases)
    {
        s_Zones = c.zones;
        module.multiplier = c.multiplier;
        // Allocate has to come before Cache, and Release at the end of the loop empties the list
        // so the next case does not see these zones.
        ExternalForcesModule::Allocate(data);
        ExternalForcesModule::Cache(data);
        // Zones that will push nothing, such as the one with radius 0, are still listed; whether a
        // zone reaches a particle is decided in Update.
        EXPECT_EQ(c.zones.size(), data.windZones.size());
        p.store.position.x[0] = c.position.x, p.store.position.y[0] = c.position.y,
        p.store.position.z[0] = c.position.z;
        p.store.velocity.x[0] = p.store.velocity.y[0] = p.store.velocity.z[0] = 0.0f;
        module.Update(data, p.store, 0, 1, 1.0f);
        ExpectNear(c.pushed, p.Velocity(0), 1e-5f);
        // Wind accumulates in the lasting velocity like a force and leaves the animated velocity
        // alone.
        ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), p.Animated(0));
        data.Release();
        EXPECT_TRUE(data.windZones.empty());
    }

    // A pulse of magnitude 1 at time 0 nearly doubles the strength (0.333 per cosine).
    ParticleWindZoneSource pulsing = axis;
    pulsing.pulseMagnitude = 1.0f, pulsing.pulseFrequency = 1.0f;
    s_Zones = {pulsing};
    module.multiplier = 1.0f;
    ExternalForcesModule::Allocate(data);
    // Set between the two calls because Cache is what turns the time into the pulsed strength.
    data.windTime = 0.0f;
    ExternalForcesModule::Cache(data);
    // At time 0 each of the three cosines is 1, so the base strength 1 grows by 3 x 0.333 to
    // 1.999.
    EXPECT_FLOAT_EQ(1.0f + 3.0f * 0.333f, data.windZones[0].windMain);

    // Local simulation: zones come into the system's space, the radius unscaled.
    system.GetReadOnlyState().moveWithTransform = kSimulationSpaceLocal;
    // Moves the world origin to local x = -5. A particle at the local origin is then 5 from the
    // centre, the same half radius as before, and is drawn towards negative x with 0.75.
    state.worldToLocal.SetTranslate(Vector3f(-5.0f, 0.0f, 0.0f));
    s_Zones = {sphere};
    ExternalForcesModule::Allocate(data);
    ExternalForcesModule::Cache(data);
    p.store.position.x[0] = 0.0f, p.store.position.y[0] = 0.0f, p.store.position.z[0] = 0.0f;
    p.store.velocity.x[0] = 0.0f;
    module.Update(data, p.store, 0, 1, 1.0f);
    EXPECT_NEAR(-0.75f, p.store.velocity.x[0], 1e-5f) << "the centre is at local x = -5";
    // The source is global, so it is removed here to keep later tests from picking up these zones.
    SetParticleWindZoneSource(nullptr);
    s_Zones.clear();
    DestroyObjectHighLevel(go);
}
} // namespace force_module_tests
