// The velocity limit module: dampened limits in magnitude and per axis, drag,
// the curve clamps and the animated settings.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/Tests/AnimatedPropertyCheck.h"

#include <gtest/gtest.h>

#include <cmath>

namespace clamp_velocity_tests
{
struct Limited
{
    Limited() : module(kMemParticles), settings(kMemParticles), state(kMemParticles), store(kMemParticles)
    {
        store.array_reserve(32);
        module.SetEnabled(true);
    }
    // One particle of total velocity v (animated part a), size 1, at half its life.
    void Set(const Vector3f& v, const Vector3f& a = Vector3f(0.0f, 0.0f, 0.0f))
    {
        store.array_resize(1);
        store.velocity.x[0] = v.x - a.x, store.velocity.y[0] = v.y - a.y, store.velocity.z[0] = v.z - a.z;
        store.animatedVelocity.x[0] = a.x, store.animatedVelocity.y[0] = a.y, store.animatedVelocity.z[0] = a.z;
        store.size.x[0] = 1.0f;
        store.agePercent[0] = 50.0f;
        store.randomSeed[0] = 12345;
    }
    Vector3f Step(float dt = 0.1f)
    {
        module.Update(settings, state, store, 0, 1, dt);
        return Vector3f(store.velocity.x[0] + store.animatedVelocity.x[0],
                        store.velocity.y[0] + store.animatedVelocity.y[0],
                        store.velocity.z[0] + store.animatedVelocity.z[0]);
    }
    ClampVelocityModule module;
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    ParticleSystemParticles store;
};

void ExpectNear(const Vector3f& expected, const Vector3f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

TEST(ClampVelocityModule, DampenedLimitsInMagnitudeAndPerAxis)
{
    Limited l;
    l.Set(Vector3f(30.0f, 40.0f, 0.0f));
    ExpectNear(Vector3f(30.0f, 40.0f, 0.0f), l.Step()); // dampen 0: no effect

    l.module.magnitude.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
    l.module.dampen = 1.0f;
    l.Set(Vector3f(3.0f, 4.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    ExpectNear(Vector3f(1.2f, 1.6f, 0.0f), l.Step());
    EXPECT_NEAR(0.2f, l.store.velocity.x[0], 1e-5f) << "the animated part is kept";
    l.Set(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 3.0f));
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), l.Step());
    EXPECT_EQ(-2.0f, l.store.velocity.y[0]);

    // Half the excess a step at dampen 0.5 over 1/30 s.
    l.module.dampen = 0.5f;
    l.Set(Vector3f(4.0f, 0.0f, 0.0f));
    ExpectNear(Vector3f(3.0f, 0.0f, 0.0f), l.Step(1.0f / 30.0f));

    l.module.dampen = 1.0f;
    l.module.separateAxis = true;
    l.Set(Vector3f(-3.0f, 0.5f, 2.0f));
    ExpectNear(Vector3f(-1.0f, 0.5f, 1.0f), l.Step());

    // Axes in different modes each evaluate their own: y between its two constants.
    l.module.y.GetWritable().Reset(kMinMaxStateTwoScalars, 3.0f);
    l.module.y.GetWritable().minScalar = 2.0f;
    l.module.y.Clamp();
    l.Set(Vector3f(0.0f, 10.0f, 0.0f));
    const Vector3f v = l.Step();
    EXPECT_GE(v.y, 2.0f);
    EXPECT_LE(v.y, 3.0f);
}

// Under one constant limit whole groups of four are limited together and the rest one by
// one: a particle gets the same velocity in either, to the bit.
TEST(ClampVelocityModule, GroupsOfFourAndTheRemainderLimitAlike)
{
    struct Case
    {
        Vector3f velocity, animated;
    };
    const Case cases[] = {{{3.0f, 4.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
                          {{0.5f, -0.5f, 0.25f}, {0.0f, 0.0f, 0.0f}},
                          {{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}},
                          {{-20.0f, 7.0f, 1e-3f}, {0.0f, -1.0f, 0.5f}}};
    Limited l;
    l.module.magnitude.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
    l.module.dampen = 0.7f;
    for (int tail = 0; tail < 4; ++tail)
    {
        l.store.array_resize(5);
        for (size_t i = 0; i < 5; ++i)
        {
            const Case& c = cases[i < 4 ? i : size_t(tail)];
            l.store.velocity.x[i] = c.velocity.x - c.animated.x;
            l.store.velocity.y[i] = c.velocity.y - c.animated.y;
            l.store.velocity.z[i] = c.velocity.z - c.animated.z;
            l.store.animatedVelocity.x[i] = c.animated.x;
            l.store.animatedVelocity.y[i] = c.animated.y;
            l.store.animatedVelocity.z[i] = c.animated.z;
            l.store.agePercent[i] = 50.0f;
        }
        l.module.Update(l.settings, l.state, l.store, 0, 5, 0.1f);
        EXPECT_EQ(l.store.velocity.x[size_t(tail)], l.store.velocity.x[4]) << "case " << tail;
        EXPECT_EQ(l.store.velocity.y[size_t(tail)], l.store.velocity.y[4]) << "case " << tail;
        EXPECT_EQ(l.store.velocity.z[size_t(tail)], l.store.velocity.z[4]) << "case " << tail;
    }
    // 5 over a limit of 2 keeps 2 + 0.3^3 of the excess after 0.1 s at dampen 0.7; the slow one is untouched.
    const float kept = 2.0f + 3.0f * std::pow(0.3f, 3.0f);
    EXPECT_NEAR(kept * 0.6f - 1.0f, l.store.velocity.x[0], 1e-5f);
    EXPECT_EQ(0.5f, l.store.velocity.x[1]);
    EXPECT_EQ(-2.0f, l.store.velocity.y[2]) << "no velocity: only the animated part is taken away";
}

TEST(ClampVelocityModule, DragSlowsWithoutReversing)
{
    Limited l;
    l.module.drag.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    l.module.multiplyDragByParticleSize = l.module.multiplyDragByParticleVelocity = false;
    l.Set(Vector3f(0.0f, 3.0f, 0.0f));
    ExpectNear(Vector3f(0.0f, 2.5f, 0.0f), l.Step(0.5f));
    l.Set(Vector3f(0.0f, 0.2f, 0.0f));
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), l.Step(0.5f));
    // By size (pi r^2 of size 1) and squared speed: 1 x 0.785 x 4 x 0.1 off a speed of 2.
    l.module.multiplyDragByParticleSize = l.module.multiplyDragByParticleVelocity = true;
    l.Set(Vector3f(2.0f, 0.0f, 0.0f));
    ExpectNear(Vector3f(2.0f - 0.1f * 4.0f * float(M_PI) * 0.25f, 0.0f, 0.0f), l.Step(0.1f));
    // A drag scalar of 0 turns the stage off even in curve mode.
    l.module.drag.GetWritable().Reset(kMinMaxStateCurve, 0.0f);
    l.Set(Vector3f(2.0f, 0.0f, 0.0f));
    ExpectNear(Vector3f(2.0f, 0.0f, 0.0f), l.Step(0.1f));
}

TEST(ClampVelocityModule, AnimatedSettingsAreClamped)
{
    GameObject* go = CreateGameObject("limited", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    const AnimatedPropertyCase cases[] = {{"ClampVelocityModule.drag.scalar", 5e5f, 100000.0f},
                                          {"ClampVelocityModule.x.scalar", -1.0f, 0.0f},
                                          {"ClampVelocityModule.magnitude.minScalar", 3.0f, 3.0f},
                                          {"ClampVelocityModule.dampen", 2.0f, 1.0f},
                                          {"ClampVelocityModule.enabled", 0.0005f, 0.0f}};
    ExpectAnimatedProperties(system, cases);
    EXPECT_EQ(100000.0f, system.GetModules().clampVelocity.drag.Get().scalar);
    DestroyObjectHighLevel(go);
}
} // namespace clamp_velocity_tests
