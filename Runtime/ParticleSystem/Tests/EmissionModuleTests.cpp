// Emission counting over time, over distance and in bursts.
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

#include <gtest/gtest.h>

namespace emission_module_tests
{
TEST(EmissionModule, RateCarriesTheFractionAndSetsTheSpacing)
{
    EmissionModule module(kMemParticles);
    ParticleSystemEmissionState state;
    state.Clear(0);
    uint64_t continuous = 0;
    uint64_t total = 0;
    // Each window of 0.02 s is worth 10 x 0.02 = 0.2 particles, less than one. Particles appear
    // only because the state carries the fraction from call to call, so the same state must be
    // passed each time.
    for (int step = 0; step < 50; ++step)
        total += EmissionModule::EmitOverTime(state, continuous, module.data, step * 0.02f, (step + 1) * 0.02f, 5.0f);
    EXPECT_GE(total, 9u); // 10 per second for one second
    // Float rounding may leave the tenth particle just short in the accumulator, so 9 is accepted
    // as well.
    EXPECT_LE(total, 10u);
    // The spacing is the reciprocal of the amount per step: 1 / 0.2 = 5 steps between particles.
    EXPECT_NEAR(1.0f / 0.2f, state.m_ParticleSpacing, 1e-3f);
    // What is left over is always a fraction of one particle; whole ones have been emitted.
    EXPECT_GE(state.toEmitAccumulator, 0.0f);
    EXPECT_LT(state.toEmitAccumulator, 1.0f);
}

TEST(EmissionModule, BurstsFireOnceAndRepeatUntilTheirCyclesAreUsed)
{
    EmissionModule module(kMemParticles);
    module.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    module.data.burstCount = 1;
    module.data.bursts[0].time = 0.5f;
    // Three cycles one second apart fire at 0.5, 1.5 and 2.5, so the window around 3.5 must give
    // nothing. The 30 is the burst's default count, which this test leaves alone.
    module.data.bursts[0].cycleCount = 3;
    module.data.bursts[0].repeatInterval = 1.0f;
    ParticleSystemEmissionState state;
    state.Clear(0);
    uint64_t continuous = 0;
    struct Case
    {
        float from, to;
        uint64_t expected;
    } cases[] = {{0.0f, 0.4f, 0},  {0.4f, 0.6f, 30}, {0.6f, 1.4f, 0},
                 {1.4f, 1.6f, 30}, {2.4f, 2.6f, 30}, {3.4f, 3.6f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, EmissionModule::EmitOverTime(state, continuous, module.data, c.from, c.to, 5.0f))
            << c.from;
    // A wrap of the cycle: the burst at 0.5 of the new cycle.
    EXPECT_EQ(30u, EmissionModule::EmitOverTime(state, continuous, module.data, 4.9f, 0.6f, 5.0f));
}

TEST(EmissionModule, TwoConstantBurstsDrawEveryCountAlikeAndDistanceNeedsARate)
{
    ParticleSystemEmissionState state;
    state.Clear(3);
    MinMaxCurve count(kMemParticles);
    count.Reset(kMinMaxStateTwoScalars, 3.0f);
    count.minScalar = 1.0f;
    bool seen[4] = {false, false, false, false};
    for (int i = 0; i < 200; ++i)
    {
        const uint32_t n = EmissionModule::AccumulateBurst(state, count, 0.0f);
        // These are asserts because n indexes the array below, which has room for 0 to 3.
        ASSERT_GE(n, 1u);
        ASSERT_LE(n, 3u);
        seen[n] = true;
    }
    EXPECT_TRUE(seen[1] && seen[2] && seen[3]);

    EmissionModule module(kMemParticles);
    const ParticleRandomWords before = state.random;
    EXPECT_EQ(0u, EmissionModule::EmitOverDistance(state, module.data, Vector3f(10.0f, 0.0f, 0.0f), 0.0f, 1.0f, 5.0f));
    EXPECT_EQ(before.w, state.random.w); // no draw without a rate
    module.data.rateOverDistance.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
    // 10 units at 2 particles per unit give 20.
    EXPECT_EQ(20u, EmissionModule::EmitOverDistance(state, module.data, Vector3f(10.0f, 0.0f, 0.0f), 0.0f, 1.0f, 5.0f));
}
} // namespace emission_module_tests

namespace emission_module_tests
{
TEST(EmissionModule, HugeRatesSaturateInsteadOfOverflowing)
{
    EmissionModule module(kMemParticles);
    module.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 3.0e38f);
    ParticleSystemEmissionState state;
    state.Clear(0);
    uint64_t continuous = 0;
    // 3.0e38 x 100 is beyond the float range and becomes infinite. Converting that to an integer
    // is undefined in C++, so the count has to be capped first.
    EXPECT_EQ(UINT64_MAX, EmissionModule::EmitOverTime(state, continuous, module.data, 0.0f, 100.0f, 5.0f));
    // The carried fraction is reset, because an infinite or NaN remainder would spoil every later
    // call.
    EXPECT_EQ(0.0f, state.toEmitAccumulator);
    MinMaxCurve count(kMemParticles);
    // This value fits in a float but is far above the 32-bit limit of about 4.29e9, so it tests
    // the cap without any infinity.
    count.Reset(kMinMaxStateScalar, 1.0e20f);
    EXPECT_EQ(UINT32_MAX, EmissionModule::AccumulateBurst(state, count, 0.0f));
}
} // namespace emission_module_tests
