// The particle store's channels, enabling operations, records and trails.
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <gtest/gtest.h>

namespace particle_store_tests
{
// Gives the first count particles known values in the channels it writes, most of them tied to the
// index: x position i, size 1 + i, seed 100 + i. An inverse lifetime of 0.5 means a lifetime of 2,
// and an age of 50 percent leaves 1 of it.
void Fill(ParticleSystemParticles& store, size_t count)
{
    store.array_reserve(32);
    store.array_resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        store.position.x[i] = float(i);
        store.position.y[i] = store.position.z[i] = 0.0f;
        store.velocity.x[i] = store.velocity.y[i] = store.velocity.z[i] = 0.0f;
        store.animatedVelocity.x[i] = store.animatedVelocity.y[i] = store.animatedVelocity.z[i] = 0.0f;
        store.rotation.z[i] = 0.0f;
        store.size.x[i] = 1.0f + float(i);
        store.color[i] = ColorRGBA32(1, 2, 3, 4);
        store.randomSeed[i] = uint32_t(100 + i);
        store.agePercent[i] = 50.0f;
        store.invStartLifetime[i] = 0.5f;
    }
}

TEST(ParticleStore, ReserveIsExactAndEnablingFillsTheCount)
{
    ParticleSystemParticles store(kMemParticles);
    EXPECT_EQ(1, store.refCount.load());
    store.SetUsesAxisOfRotation(); // empty store: capacity-sized storage, nothing filled
    EXPECT_EQ(0u, store.axisOfRotation.x.size());
    Fill(store, 6);
    EXPECT_EQ(32u, store.array_capacity());
    store.array_resize(6);
    EXPECT_EQ(6u, store.array_size());

    // Enabling the channel with particles present must copy the x size into y and z: particle 3
    // has size 1 + 3 = 4 on all axes.
    store.SetUses3DSize();
    EXPECT_FLOAT_EQ(4.0f, store.size.y[3]);
    EXPECT_FLOAT_EQ(4.0f, store.size.z[3]);

    store.SetUsesEmitAccumulator(2);
    store.emitAccumulator[1][0] = 7.0f;
    // Dropping to one accumulator and going back to two must zero the second again, so the 7
    // written above may not reappear.
    store.SetUsesEmitAccumulator(1);
    EXPECT_EQ(1, store.numEmitAccumulators);
    store.SetUsesEmitAccumulator(2);
    EXPECT_FLOAT_EQ(0.0f, store.emitAccumulator[1][0]);
}

TEST(ParticleStore, RecordsFillAbsentChannelsWithTheirDefaults)
{
    ParticleSystemParticles store(kMemParticles);
    Fill(store, 2);
    store.SetUsesEmitAccumulator(1);
    store.emitAccumulator[0][1] = 0.25f;
    ParticleSystemParticle record[2];
    // A marker value: if the copy wrote this field although the channel is off, the nines would be
    // gone.
    record[1].rotationalSpeed = Vector3f(9.0f, 9.0f, 9.0f);
    store.CopyToArrayAOS(record, 2, 0);
    // With 3D size off, the single size of particle 1, 1 + 1 = 2, is spread over the three axes.
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), record[1].size);
    EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.0f), record[1].axisOfRotation);
    EXPECT_EQ(Vector3f(9.0f, 9.0f, 9.0f), record[1].rotationalSpeed); // channel off: untouched
    EXPECT_FLOAT_EQ(0.25f, record[1].emitAccumulator[0]);
    EXPECT_FLOAT_EQ(0.0f, record[1].emitAccumulator[1]);
    // Lifetimes are derived, not stored: 1 / 0.5 = 2 at the start, and at 50 percent age 2 * (1 -
    // 0.5) = 1 remains.
    EXPECT_FLOAT_EQ(2.0f, record[1].startLifetime);
    EXPECT_FLOAT_EQ(1.0f, record[1].remainingLifetime);
    store.CopyToArrayAOS(record, 0, 0); // nothing written
}

TEST(ParticleStore, AssignLeavesTheTriggerBitAndResizeGivesNewTrailsEmptyRings)
{
    ParticleSystemParticles store(kMemParticles);
    Fill(store, 4);
    store.SetUsesTriggerEvents(true);
    store.insideTrigger.set(3, true);
    // Copies particle 3 over particle 0. The position follows, but the trigger bit set on 3 must
    // not.
    store.element_assign(0, 3);
    EXPECT_FLOAT_EQ(3.0f, store.position.x[0]);
    EXPECT_FALSE(store.insideTrigger.test(0));

    store.SetUsesTrails();
    EXPECT_EQ(4u, store.trails.maxPoints);
    // A marker in an existing ring, which a resize to the same count must leave alone.
    store.trails.pointCount[2] = 1;
    store.array_resize(4); // same count: nothing
    EXPECT_EQ(1u, store.trails.pointCount[2]);
    store.array_resize(6);
    EXPECT_EQ(0u, store.trails.pointCount[5]);
    // An empty ring has its head on the last of its four slots, so a step forward wraps to slot 0.
    EXPECT_EQ(3u, store.trails.headIndex[5]);
}

TEST(ParticleStore, ReallocatedTrailsKeepTheirPointsOldestFirst)
{
    ParticleSystemParticles store(kMemParticles);
    Fill(store, 1);
    store.SetUsesTrails();
    ParticleTrails& trails = store.trails;
    // A full ring whose oldest point sits in slot 2.
    for (uint64_t j = 0; j < 4; ++j)
        trails.points[j] = Vector4f(float(j), 0.0f, 0.0f, 0.0f);
    // Start 2 and head 1 with four points mean the order by age is slots 2, 3, 0, 1. Growing to
    // eight points must unroll that to slots 0 to 3, or the wrap would fall in the wrong place.
    trails.startIndex[0] = 2;
    trails.headIndex[0] = 1;
    trails.pointCount[0] = 4;
    trails.Reallocate(trails.particleCapacity, 8);
    EXPECT_EQ(8u, trails.maxPoints);
    EXPECT_EQ(0u, trails.startIndex[0]);
    EXPECT_EQ(3u, trails.headIndex[0]);
    const float expected[4] = {2.0f, 3.0f, 0.0f, 1.0f};
    for (uint64_t j = 0; j < 4; ++j)
        EXPECT_FLOAT_EQ(expected[j], trails.GetPoint(0, j).x) << j;
}
} // namespace particle_store_tests
