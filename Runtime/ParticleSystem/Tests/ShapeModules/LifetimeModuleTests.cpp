// Velocity, size and rotation over lifetime and by speed: the per-particle values,
// their random choices, the mode message, records and animated settings, and the
// calling order of the update step.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/Tests/AnimatedPropertyCheck.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectTestTypes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lifetime_module_tests
{
// n particles of start size 2 at half their life of 2 s, moving along x at speed 1.
struct Particles
{
    // The members all take the particle memory label and the store is filled by hand, with no
    // ParticleSystem behind it. A test can therefore call a module's Update directly and know each
    // input value.
    explicit Particles(size_t n = 8) : settings(kMemParticles), state(kMemParticles), store(kMemParticles)
    {
        store.array_reserve(64);
        store.array_resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            store.position.x[i] = store.position.y[i] = store.position.z[i] = 0.0f;
            store.velocity.x[i] = 1.0f, store.velocity.y[i] = store.velocity.z[i] = 0.0f;
            store.animatedVelocity.x[i] = store.animatedVelocity.y[i] = store.animatedVelocity.z[i] = 0.0f;
            store.size.x[i] = 2.0f;
            // Age is kept in percent and the inverse of the start lifetime in 1/s: 50 and 0.5
            // together mean 1 s into a life of 2 s.
            store.agePercent[i] = 50.0f;
            store.invStartLifetime[i] = 0.5f;
            // Each particle gets its own fixed seed (77, 104806, ...), so random choices differ
            // between particles but repeat from run to run.
            store.randomSeed[i] = uint32_t(77 + 104729 * i);
        }
        // The size tests read currentSize and the rotation tests rotationalSpeed, so both are
        // switched on for every store. Tests that need the speed modifier, 3D size or 3D rotation
        // switch those on themselves.
        store.SetUsesCurrentSize();
        store.SetUsesRotationalSpeed();
        state.localToWorld.SetIdentity();
        state.worldToLocal.SetIdentity();
        state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    }
    Vector3f Animated(size_t i) const
    {
        return Vector3f(store.animatedVelocity.x[i], store.animatedVelocity.y[i], store.animatedVelocity.z[i]);
    }
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    ParticleSystemParticles store;
};

// The same slope on both sides of the key makes the curve pass through it without a kink.
AnimationCurve::Keyframe Key(float time, float value, float slope)
{
    AnimationCurve::Keyframe key(time, value);
    key.inSlope = key.outSlope = slope;
    return key;
}

// A straight line from a at 0 to b at 1, times scale.
void Line(MinMaxCurve& curve, float a, float b, float scale = 1.0f)
{
    curve.Reset(kMinMaxStateCurve, scale);
    AnimationCurve& keys = curve.GetWritableCurve();
    // Whatever keys the curve holds after Reset must go, or they would bend the line set by the
    // two keys below.
    keys.RemoveKeys(keys.begin(), keys.end());
    // Over a span of 1 the slope b - a is that of the chord, so the cubic between the keys is
    // exactly straight: from 0 to 1 with slope 1 it gives 0.5 at 0.5.
    keys.AddKey(Key(0.0f, a, b - a));
    keys.AddKey(Key(1.0f, b, b - a));
    curve.BuildCurves();
}

void TwoConstants(MinMaxCurve& curve, float lo, float hi)
{
    // The upper constant is the scalar given to Reset and the lower one goes to minScalar. A
    // particle's value lies between them, at lo + f * (hi - lo) for its random fraction f.
    curve.Reset(kMinMaxStateTwoScalars, hi);
    curve.minScalar = lo;
    curve.BuildCurves();
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST(VelocityModule, AxesAddToTheAnimatedVelocityInTheirSpace)
{
    // Defaults add nothing and need no speed modifier.
    VelocityModule defaults(kMemParticles);
    EXPECT_FALSE(defaults.GetEnabled());
    // Enabled before the question is put, so the answer rests on the default modifier curve and
    // not on the module being off.
    defaults.SetEnabled(true);
    EXPECT_FALSE(defaults.NeedsSpeedModifier());

    // World axes on a local system turned by 90 degrees about z: world up is local +x.
    Particles p(4);
    // The turn takes local +x to world +y. A world velocity (0, 1, 0) is scaled by the emitter's y
    // scale 3 to (0, 3, 0) and then turned into local space, which gives (3, 0, 0). The offset of
    // 5 must not show, as a velocity is a direction.
    const Quaternionf turn = EulerToQuaternion(Vector3f(0.0f, 0.0f, Deg2Rad(90.0f)), math::kOrderZXY);
    p.state.localToWorld.SetTRS(Vector3f(5.0f, 0.0f, 0.0f), turn, Vector3f(1.0f, 1.0f, 1.0f));
    // Nothing in this fixture keeps the two matrices in step, so the inverse has to be computed
    // again after localToWorld changes.
    InvertMatrix4x4_General3D(p.state.localToWorld.GetPtr(), p.state.worldToLocal.GetPtr());
    p.state.emitterScale = Vector3f(1.0f, 3.0f, 1.0f);
    VelocityModule module(kMemParticles);
    module.SetEnabled(true);
    module.y.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    module.inWorldSpace = true;
    module.Update(p.settings, p.state, p.store, 0, 4);
    ExpectNear(Vector3f(3.0f, 0.0f, 0.0f), p.Animated(0));
    EXPECT_EQ(1.0f, p.store.velocity.x[0]) << "the particle's own velocity is left alone";

    // Two equal constants give that constant; random constants stay per particle.
    Particles q(8);
    VelocityModule random(kMemParticles);
    // All three axes must share one mode or the module refuses them, so x and y also take two
    // constants. Equal ones leave no room for the draw: 2 + f * 0 is exactly 2.
    for (VelocityModule::Curve* axis : {&random.x, &random.y, &random.z})
        TwoConstants(axis->GetWritable(), 2.0f, 2.0f);
    TwoConstants(random.z.GetWritable(), -1.0f, 1.0f);
    random.Update(q.settings, q.state, q.store, 0, 8);
    std::vector<float> first;
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(2.0f, q.store.animatedVelocity.x[i]);
        first.push_back(q.store.animatedVelocity.z[i]);
        // Update adds to the animated velocity, so z is cleared before the second call. Otherwise
        // the new draw would land on top of the old one. x and y are not cleared, as they are not
        // read again.
        q.store.animatedVelocity.z[i] = 0.0f;
    }
    EXPECT_NE(first[0], first[1]);
    // The copy carries the random seed along with the other values, so slot 0 must now draw what
    // slot 7 drew before. A draw tied to the slot index would give first[0] instead.
    q.store.element_assign(0, 7); // compaction moves particle 7 into slot 0
    random.Update(q.settings, q.state, q.store, 0, 8);
    EXPECT_EQ(first[7], q.store.animatedVelocity.z[0]) << "the same particle draws the same velocity";
}

TEST(VelocityModule, MixedCurveModesLogEveryStepAndAddNothing)
{
    Particles p(4);
    p.store.SetUsesSpeedModifier();
    // 7 is a marker: a step that went on despite the mixed modes would replace it with the
    // modifier 3 set below.
    p.store.speedModifier[0] = 7.0f;
    VelocityModule module(kMemParticles);
    module.SetEnabled(true);
    module.x.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    Line(module.y.GetWritable(), 0.0f, 1.0f);
    module.speedModifier.GetWritable().Reset(kMinMaxStateScalar, 3.0f);
    object_tests::LogCapture log;
    module.Update(p.settings, p.state, p.store, 0, 4);
    // The second step shows that the message is repeated for each update and not held back after
    // the first.
    module.Update(p.settings, p.state, p.store, 0, 4);
    EXPECT_EQ(2, log.CountContaining("Particle Velocity curves must all be in the same mode"));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), p.Animated(0));
    EXPECT_EQ(7.0f, p.store.speedModifier[0]);
}

TEST(VelocityModule, CurvesFollowTheAgeAndTheSpeedModifierScalesTheMove)
{
    GameObject* go = CreateGameObject("velocity", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    // With a fixed seed the outcome does not change between runs. The system is then stopped,
    // cleared and taken out of its manager, so that the steps it takes are those of the Simulate
    // call below.
    system.GetReadOnlyState().autoRandomSeed = false;
    system.Stop(kParticleSystemStopEmittingAndClear);
    system.RemoveFromManager();
    ParticleSystemModules& modules = system.GetModules();
    // Without a shape, and with start speed 0, the particle's x position comes from the velocity
    // module alone.
    modules.shape.SetEnabled(false);
    modules.initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
    modules.initial.startSpeed.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    // Rate 0 and a single burst make the particle in slot 0 one that was born at the start, so its
    // age is close to the simulated second.
    modules.emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    modules.emission.data.burstCount = 1;
    modules.velocity.SetEnabled(true);
    Line(modules.velocity.x.GetWritable(), 0.0f, 1.0f, 2.0f); // 2 t units per second
    // Flat zero curves instead of the default constants, because y and z must be in the same mode
    // as x. The speed modifier is not bound by this and stays a constant beside the curves.
    Line(modules.velocity.y.GetWritable(), 0.0f, 0.0f);
    Line(modules.velocity.z.GetWritable(), 0.0f, 0.0f);
    modules.velocity.speedModifier.GetWritable().Reset(kMinMaxStateScalar, 0.5f);
    system.Play(true);
    system.Simulate(1.0f, ParticleSystem::kSimulateUseFixedTimeStep);
    const ParticleSystemParticles& store = system.GetParticles();
    ASSERT_GT(store.array_size(), 0u);
    ASSERT_TRUE(store.usesSpeedModifier);
    EXPECT_EQ(0.5f, store.speedModifier[0]);
    // x(t) = integral of 0.5 * 2 * (s / 2) ds over one second = 0.25, stepped.
    EXPECT_NEAR(0.25f, store.position.x[0], 0.02f);
    // The curve gives 2 * age / 100, so at 50 percent the velocity is 1. The modifier of 0.5 is
    // not part of the stored value: it acts only on the move. Sums carried over from earlier steps
    // would end far above 1.
    EXPECT_NEAR(store.agePercent[0] * 0.02f, store.animatedVelocity.x[0], 0.05f) << "recomputed, not accumulated";
    DestroyObjectHighLevel(go);
}

TEST(VelocityModule, RecordBoundsAndAnimatedSettings)
{
    VelocityModule module(kMemParticles);
    module.SetEnabled(true);
    // Both ends differ from a default curve, so mode and minScalar can only match if they went
    // through the record.
    TwoConstants(module.z.GetWritable(), -1.0f, 4.0f);
    module.inWorldSpace = true;
    VelocityModule read(kMemParticles);
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(module), read);
    EXPECT_TRUE(read.GetEnabled());
    EXPECT_TRUE(read.inWorldSpace);
    EXPECT_EQ(kMinMaxStateTwoScalars, read.z.Get().GetMode());
    EXPECT_EQ(-1.0f, read.z.Get().minScalar);

    VelocityModule bounded(kMemParticles);
    bounded.x.GetWritable().Reset(kMinMaxStateScalar, -2.0f);
    MinMaxAABB box;
    Matrix4x4f identity;
    identity.SetIdentity();
    // -2 units per second over 5 s reach -10, which becomes the minimum on x. A particle starts at
    // offset 0, so the other end of the box stays there.
    bounded.CalculateProceduralBounds(box, identity, 5.0f);
    EXPECT_FLOAT_EQ(-10.0f, box.m_Min.x);
    EXPECT_FLOAT_EQ(0.0f, box.m_Max.x) << "the integral starts at 0: the maximum stays";

    GameObject* go = CreateGameObject("velocity bindings", "Transform", "ParticleSystem", nullptr);
    // Each case holds a property path, the float written and the value expected back. For a flag,
    // 0.0005 still counts as zero and gives off, while -0.5 gives on: the distance from zero
    // decides, not the sign.
    const AnimatedPropertyCase cases[] = {{"VelocityModule.enabled", 0.0005f, 0.0f},
                                          {"VelocityModule.enabled", -0.5f, 1.0f},
                                          {"VelocityModule.y.minScalar", -3.0f, -3.0f},
                                          {"VelocityModule.speedModifier.scalar", 4.0f, 4.0f}};
    ExpectAnimatedProperties(*go->QueryComponent<ParticleSystem>(), cases);
    DestroyObjectHighLevel(go);
}

TEST(SizeModules, LifetimeAndSpeedScaleTheStartSize)
{
    struct Case
    {
        const char* what;
        bool lifetime, bySpeed;
        float age, speed;
        float want;
    };
    // Lifetime: the default ramp 0..1 over the age; by speed: a ramp over range (0, 10).
    const Case cases[] = {
        {"half way through its life", true, false, 50.0f, 1.0f, 1.0f},
        {"at birth", true, false, 0.0f, 1.0f, 0.0f},
        {"speed 5 of 10", false, true, 50.0f, 5.0f, 1.0f},
        {"speed 20 clamps to the end", false, true, 50.0f, 20.0f, 2.0f},
        {"both multiply", true, true, 50.0f, 5.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Particles p(4);
        // The y and z velocities and the animated velocity are 0, so the x velocity alone is the
        // particle's speed.
        for (size_t i = 0; i < 4; ++i)
            p.store.agePercent[i] = c.age, p.store.velocity.x[i] = c.speed;
        SizeModule size(kMemParticles);
        SizeBySpeedModule bySpeed(kMemParticles);
        bySpeed.range = Vector2f(0.0f, 10.0f);
        if (c.lifetime)
            size.Update(p.store, 0, 4);
        // The last argument says whether currentSize already holds this step's lifetime result. If
        // so, the factor multiplies that, and if not, it starts from the particle's start size.
        // This is why the lifetime module has to run first.
        if (c.bySpeed)
            bySpeed.Update(p.store, 0, 4, c.lifetime);
        EXPECT_NEAR(c.want, p.store.currentSize.x[3], 1e-4f);
    }
}

TEST(SizeModules, NegativeFactorsGiveZeroAndAxesShareOneDraw)
{
    Particles p(8);
    p.store.SetUses3DSize();
    for (size_t i = 0; i < 8; ++i)
        p.store.size.y[i] = 4.0f, p.store.size.z[i] = 8.0f;
    SizeModule size(kMemParticles);
    // A factor of -2 would give -4 on x and -16 on z. Sizes stop at 0 instead.
    size.curve.GetWritable().Reset(kMinMaxStateScalar, -2.0f);
    size.Update(p.store, 0, 8);
    EXPECT_EQ(0.0f, p.store.currentSize.x[0]);
    EXPECT_EQ(0.0f, p.store.currentSize.z[0]) << "one curve serves every axis without separate axes";

    TwoConstants(size.curve.GetWritable(), 0.0f, 1.0f);
    TwoConstants(size.y.GetWritable(), 0.0f, 10.0f);
    TwoConstants(size.z.GetWritable(), 1.0f, 2.0f);
    size.separateAxes = true;
    // The sizes come out of this call although the call before left them at 0, so the factor
    // applies to the start size and not to the previous currentSize.
    size.Update(p.store, 0, 8);
    for (size_t i = 0; i < 8; ++i)
    {
        // Dividing by the start size 2 recovers the random fraction, which must also explain the
        // other axes. For 0.25, x is 0.5, y is 2.5 * 4 = 10 and z is 1.25 * 8 = 10.
        const float fraction = p.store.currentSize.x[i] / 2.0f;
        EXPECT_NEAR(fraction * 10.0f * 4.0f, p.store.currentSize.y[i], 1e-4f);
        EXPECT_NEAR((1.0f + fraction) * 8.0f, p.store.currentSize.z[i], 1e-4f);
    }
}

TEST(SizeModules, RecordsClampTheRangeAndSettingsAnimate)
{
    SizeBySpeedModule module(kMemParticles);
    module.SetEnabled(true);
    module.range = Vector2f(-3.0f, 4.0f); // written as is, read back clamped
    module.separateAxes = true;
    SizeBySpeedModule read(kMemParticles);
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(module), read);
    EXPECT_EQ(Vector2f(0.0f, 4.0f), read.range);
    EXPECT_TRUE(read.separateAxes);
    EXPECT_EQ(kMinMaxStateCurve, read.curve.Get().GetMode());

    GameObject* go = CreateGameObject("size bindings", "Transform", "ParticleSystem", nullptr);
    // The lower end of the range is clamped on this path too: an animated -3 is stored as 0, just
    // as when a record is read.
    const AnimatedPropertyCase cases[] = {{"SizeModule.enabled", 1.0f, 1.0f},
                                          {"SizeModule.z.scalar", 3.0f, 3.0f},
                                          {"SizeBySpeedModule.range.x", -3.0f, 0.0f},
                                          {"SizeBySpeedModule.range.y", 6.0f, 6.0f},
                                          {"SizeBySpeedModule.curve.minScalar", 0.25f, 0.25f}};
    ExpectAnimatedProperties(*go->QueryComponent<ParticleSystem>(), cases);
    DestroyObjectHighLevel(go);
}

TEST(RotationModules, RatesFollowTheirCurvesAndTheFlipProbability)
{
    struct Case
    {
        const char* what;
        float flip;
        int wantSign; // 0: both signs occur
    };
    const Case cases[] = {{"never flipped", 0.0f, 1}, {"always flipped", 1.0f, -1}, {"half flipped", 0.5f, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Particles p(64);
        RotationModule module(kMemParticles);
        module.Update(p.settings, p.state, p.store, c.flip, 0, 64);
        int negative = 0;
        for (size_t i = 0; i < 64; ++i)
        {
            // The curve is left at its default constant, a quarter of pi, which is 45 degrees in
            // radians. A flip changes the sign only, so the magnitude is the same for each
            // particle.
            EXPECT_NEAR(0.7853982f, std::fabs(p.store.rotationalSpeed.z[i]), 1e-6f);
            negative += p.store.rotationalSpeed.z[i] < 0.0f ? 1 : 0;
        }
        // With probability one half, 32 of 64 are expected to be negative with a standard
        // deviation of 4, so the bounds of 16 and 48 lie four deviations out.
        if (c.wantSign == 1)
            EXPECT_EQ(0, negative);
        else if (c.wantSign == -1)
            EXPECT_EQ(64, negative);
        else
            EXPECT_TRUE(negative > 16 && negative < 48) << negative;
    }
}

TEST(RotationModules, SeparateAxesShareTheDrawAndSpeedMapsThroughTheRange)
{
    Particles p(8);
    p.store.SetUses3DRotation();
    RotationModule module(kMemParticles);
    module.separateAxes = true;
    // With one fraction f per particle, x turns at f and y at 10 f, so y must be ten times x.
    // Separate draws per axis would break that ratio.
    TwoConstants(module.x.GetWritable(), 0.0f, 1.0f);
    TwoConstants(module.y.GetWritable(), 0.0f, 10.0f);
    module.Update(p.settings, p.state, p.store, 0.0f, 0, 8);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(p.store.rotationalSpeed.x[i] * 10.0f, p.store.rotationalSpeed.y[i], 1e-5f);

    struct Case
    {
        // The range is (2, 6): speed 4 maps to (4 - 2) / 4 = 0.5, while 1 and 9 fall outside and
        // are held at 0 and 1.
        float speed, want;
    } cases[] = {{4.0f, 0.5f}, {1.0f, 0.0f}, {9.0f, 1.0f}};
    for (const Case& c : cases)
    {
        Particles q(4);
        // Half of the speed is the particle's own velocity and half is animated, so the module
        // must measure their sum. The own half alone would be 2 for the first case and give a rate
        // of 0.
        for (size_t i = 0; i < 4; ++i)
            q.store.velocity.x[i] = c.speed * 0.5f, q.store.animatedVelocity.x[i] = c.speed * 0.5f;
        RotationBySpeedModule bySpeed(kMemParticles);
        bySpeed.range = Vector2f(2.0f, 6.0f);
        Line(bySpeed.curve.GetWritable(), 0.0f, 1.0f);
        bySpeed.Update(q.settings, q.state, q.store, 0.0f, 0, 4);
        EXPECT_NEAR(c.want, q.store.rotationalSpeed.z[0], 1e-4f) << "speed " << c.speed;
        bySpeed.curve.GetWritable().Reset(kMinMaxStateScalar, 3.0f);
        // Cleared so that the exact comparison with 3 cannot include the rate left by the curve
        // pass.
        q.store.rotationalSpeed.z[0] = 0.0f;
        bySpeed.Update(q.settings, q.state, q.store, 0.0f, 0, 4);
        EXPECT_EQ(3.0f, q.store.rotationalSpeed.z[0]) << "a constant ignores the speed";
    }
}

TEST(RotationModules, TheStepTurnsParticlesWithoutPilingUpRatesAndRecordsClamp)
{
    GameObject* go = CreateGameObject("turning", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    system.GetReadOnlyState().autoRandomSeed = false;
    system.Stop(kParticleSystemStopEmittingAndClear);
    system.RemoveFromManager();
    ParticleSystemModules& modules = system.GetModules();
    // A life of 5 s keeps the burst's particles alive through the simulated second.
    modules.initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 5.0f);
    modules.initial.startRotation.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    modules.emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    modules.emission.data.burstCount = 1;
    modules.rotation.SetEnabled(true);
    modules.rotation.curve.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
    system.Play(true);
    system.Simulate(1.0f, ParticleSystem::kSimulateUseFixedTimeStep);
    const ParticleSystemParticles& store = system.GetParticles();
    ASSERT_GT(store.array_size(), 0u);
    // The rate is still exactly 2 after many steps, so each step starts it afresh. One second at
    // that rate turns the particle by about 2 from its start rotation of 0.
    EXPECT_EQ(2.0f, store.rotationalSpeed.z[0]);
    EXPECT_NEAR(2.0f, store.rotation.z[0], 0.05f);

    RotationBySpeedModule record(kMemParticles);
    record.range = Vector2f(-1.0f, 3.0f);
    RotationBySpeedModule read(kMemParticles);
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(record), read);
    EXPECT_EQ(Vector2f(0.0f, 3.0f), read.range);
    EXPECT_FLOAT_EQ(0.7853982f, read.curve.Get().scalar);

    const AnimatedPropertyCase cases[] = {{"RotationModule.curve.scalar", 1.5f, 1.5f},
                                          {"RotationModule.x.minScalar", -1.0f, -1.0f},
                                          {"RotationBySpeedModule.range.x", -3.0f, 0.0f},
                                          {"RotationBySpeedModule.enabled", 0.0005f, 0.0f}};
    ExpectAnimatedProperties(system, cases);
    DestroyObjectHighLevel(go);
}
} // namespace lifetime_module_tests
