// Procedural mode: which systems qualify, how emissions are recorded, the
// closed-form rebuild of their particles and the sub-emitter lifetime bound.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace procedural_mode_tests
{
// A system that qualifies: main, emission over time, a shape with fixed radius and arc.
struct Effect
{
    // The system is stopped, cleared and taken out of the manager, so that the tests drive it by
    // hand and start without particles. With the shape off, particles leave the origin along +z at
    // speed 2 and live 5 seconds; without other influences z is therefore twice the age.
    Effect()
    {
        gameObject = CreateGameObject("effect", "Transform", "ParticleSystem", nullptr);
        system = gameObject->QueryComponent<ParticleSystem>();
        ParticleSystemReadOnlyState& settings = system->GetReadOnlyState();
        // Keeps the seed from being drawn anew, so random values repeat between runs.
        settings.autoRandomSeed = false;
        // World simulation would rule out procedural mode, as the qualification test shows.
        settings.moveWithTransform = kSimulationSpaceLocal;
        system->Stop(kParticleSystemStopEmittingAndClear);
        system->RemoveFromManager();
        InitialModule& initial = system->GetModules().initial;
        initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 5.0f);
        initial.startSpeed.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
        initial.gravityModifier.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
        system->GetModules().shape.SetEnabled(false);
    }
    // Each Effect owns its game object, so hand an Effect around by reference; a copy would
    // destroy the same object again.
    ~Effect() { DestroyObjectHighLevel(gameObject); }
    ParticleSystemParticles& Store() { return system->GetParticles(); }
    // Rebuilds the store from the given records.
    void Rebuild(const std::vector<ParticleSystemEmitReplay>& records)
    {
        ParticleSystemState& state = system->GetState();
        // Drops records left by an earlier call; otherwise their particles would be rebuilt along
        // with the given ones.
        state.emitReplay.resize_buffer(0);
        for (const ParticleSystemEmitReplay& record : records)
            state.emitReplay.push_back(record);
        system->AllocateParticleArrays();
        ParticleSystemUpdateData data;
        data.Init(system, &system->GetReadOnlyState(), &state);
        // Works out the particles from the records and also prunes the records, so tests can
        // inspect both the store and emitReplay afterwards.
        ParticleSystem::UpdateProcedural(data, Store());
        data.Release();
    }
    GameObject* gameObject;
    ParticleSystem* system;
};

ParticleSystemEmitReplay Record(float aliveTime, int32_t count, uint64_t continuous = 0, float offset = 0.0f,
                                float gap = 0.0f)
{
    // The fields are filled by position, so their order must follow the struct. The emission time
    // stays 0 because the tests set ages through aliveTime. The count includes the continuous
    // particles: 4 with 2 continuous leaves 2 that share the record's own age.
    return ParticleSystemEmitReplay{0.0f, aliveTime, offset, gap, count, continuous};
}

TEST(ProceduralMode, SimpleSystemsQualifyAndStatefulModulesDisqualify)
{
    struct Case
    {
        const char* what;
        // Applied to a fresh Effect, so a false result can be traced to this one change.
        std::function<void(ParticleSystem&)> change;
        bool qualifies;
    };
    const Case cases[] = {
        {"main, emission, shape, colour and size",
         [](ParticleSystem& s)
         {
             s.GetModules().shape.SetEnabled(true);
             s.GetModules().color.SetEnabled(true);
             s.GetModules().size.SetEnabled(true);
         },
         true},
        {"noise", [](ParticleSystem& s) { s.GetModules().noise.SetEnabled(true); }, false},
        {"collision", [](ParticleSystem& s) { s.GetModules().collision.SetEnabled(true); }, false},
        {"sub-emitters", [](ParticleSystem& s) { s.GetModules().sub.SetEnabled(true); }, false},
        {"rate over distance",
         [](ParticleSystem& s)
         { s.GetModules().emission.data.rateOverDistance.GetWritable().Reset(kMinMaxStateScalar, 1.0f); },
         false},
        {"world simulation", [](ParticleSystem& s) { s.GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld; },
         false},
        {"stop action", [](ParticleSystem& s) { s.GetReadOnlyState().stopAction = 1; }, false},
        {"looping arc",
         [](ParticleSystem& s)
         {
             s.GetModules().shape.SetEnabled(true);
             // The shape itself qualifies in the first case; the arc mode is what rules this one
             // out.
             s.GetModules().shape.arc.mode = 1;
         },
         false},
        {"velocity curve of nine segments",
         [](ParticleSystem& s)
         {
             VelocityModule& velocity = s.GetModules().velocity;
             velocity.SetEnabled(true);
             MinMaxCurve& x = velocity.x.GetWritable();
             x.Reset(kMinMaxStateCurve, 1.0f);
             AnimationCurve& keys = x.GetWritableCurve();
             // The keys that came with Reset go first, so the curve has exactly the ten keys added
             // below, which bound nine segments. The single ramp in the velocity test further down
             // does qualify.
             keys.RemoveKeys(keys.begin(), keys.end());
             for (int k = 0; k <= 9; ++k)
                 keys.AddKey(AnimationCurve::Keyframe(float(k) / 9.0f, float(k % 2)));
             // The form used for evaluation is built from the keys, so this has to follow the last
             // key edit.
             x.BuildCurves();
         },
         false},
        {"constant velocity and rotation",
         [](ParticleSystem& s)
         {
             s.GetModules().velocity.SetEnabled(true);
             s.GetModules().rotation.SetEnabled(true);
         },
         true},
        {"force randomised per frame",
         [](ParticleSystem& s)
         {
             s.GetModules().force.SetEnabled(true);
             s.GetModules().force.randomizePerFrame = true;
         },
         false},
    };
    for (const Case& c : cases)
    {
        Effect effect;
        c.change(*effect.system);
        EXPECT_EQ(c.qualifies, effect.system->DetermineSupportsProcedural()) << c.what;
    }
}

TEST(ProceduralMode, EmissionsAreRecordedUpToTheParticleCap)
{
    Effect effect;
    effect.system->GetModules().initial.maxNumParticles = 100;
    ParticleSystemState& state = effect.system->GetState();
    // The spacing is a fraction of the time step and the accumulator becomes the offset: the
    // recorded gap is 0.25 x 0.02 = 0.005, the offset 0.5.
    state.emissionState.m_ParticleSpacing = 0.25f;
    state.emissionState.toEmitAccumulator = 0.5f;
    // The last two arguments are the continuous count and the total, so 60 of the 90 particles are
    // spread out and 30 share one moment.
    ParticleSystem::StartParticlesProcedural(*effect.system, 1.5f, 0.02f, 60, 90);
    ASSERT_EQ(1u, state.emitReplay.size());
    // Read this reference only before the next call, which may grow the array and move its
    // records.
    const ParticleSystemEmitReplay& first = state.emitReplay[0];
    EXPECT_FLOAT_EQ(1.5f, first.emissionTime);
    EXPECT_FLOAT_EQ(0.0f, first.aliveTime);
    EXPECT_FLOAT_EQ(0.5f, first.emissionOffset);
    EXPECT_FLOAT_EQ(0.005f, first.emissionGap);
    EXPECT_EQ(90, first.numParticles);
    EXPECT_EQ(60u, first.numContinuous);
    // 90 of the 100 places are taken, so 10 of the 20 requested particles are recorded. No
    // particle has been generated yet, so the places in use must be counted from the records.
    ParticleSystem::StartParticlesProcedural(*effect.system, 1.6f, 0.02f, 0, 20);
    ASSERT_EQ(2u, state.emitReplay.size());
    EXPECT_EQ(10, state.emitReplay[1].numParticles);
    // 90 + 10 = 100 reaches the cap, and no record with a count of zero is added.
    ParticleSystem::StartParticlesProcedural(*effect.system, 1.7f, 0.02f, 0, 5);
    EXPECT_EQ(2u, state.emitReplay.size());
}

TEST(ProceduralMode, AParticleFliesAndFallsInClosedForm)
{
    Effect effect;
    effect.system->GetModules().initial.gravityModifier.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    // One particle of age 0.5 under a gravity of 9.81: y is -0.5 x 9.81 x 0.25 = -1.22625, the y
    // speed -9.81 x 0.5 = -4.905 and z is 2 x 0.5 = 1.
    effect.Rebuild({Record(0.5f, 1)});
    ParticleSystemParticles& store = effect.Store();
    ASSERT_EQ(1u, store.array_size());
    EXPECT_NEAR(0.0f, store.position.x[0], 1e-5f);
    EXPECT_NEAR(-1.22625f, store.position.y[0], 1e-4f);
    EXPECT_NEAR(1.0f, store.position.z[0], 1e-5f);
    EXPECT_NEAR(-4.905f, store.velocity.y[0], 1e-4f);
    EXPECT_NEAR(2.0f, store.velocity.z[0], 1e-5f);
    // Age is kept as a percentage of the lifetime: 0.5 / 5 is 10.
    EXPECT_NEAR(10.0f, store.agePercent[0], 1e-3f);
}

TEST(ProceduralMode, GenerationWritesOnlyGroupsWithLivingParticles)
{
    // Particles are generated in groups of four, and a group without a living member takes no room
    // in the output. With the gap of -0.3 the ages begin 6, 5.7, 5.4 and 5.1, which all exceed the
    // lifetime of 5, so that group is skipped. The other eight, aged 4.8 down to 2.7, are written.
    struct Case
    {
        const char* what;
        float lifetime;
        ParticleSystemEmitReplay record;
        std::vector<uint64_t> outputs; // the output position after each call
        size_t alive;
    };
    // Continuous particles k are older by (offset + k) x gap.
    const Case cases[] = {
        {"all outlived", 5.0f, Record(6.0f, 8), {0}, 0},
        {"six alive", 5.0f, Record(1.0f, 6), {6}, 6},
        {"first four dead of twelve", 5.0f, Record(6.0f, 12, 12, 0.0f, -0.3f), {8}, 8},
        {"a lifetime of zero", 0.0f, Record(0.001f, 3), {0}, 0},
    };
    for (const Case& c : cases)
    {
        Effect effect;
        InitialModule& initial = effect.system->GetModules().initial;
        initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, c.lifetime);
        effect.system->AllocateParticleArrays();
        ParticleSystemParticles& store = effect.Store();
        // GenerateProcedural is called directly here, without Rebuild, so the store has to be
        // sized first. The reserve of 32 lies well above the largest record, which holds twelve.
        store.array_reserve(32);
        store.array_resize(size_t(c.record.numParticles));
        Matrix4x4f identity;
        identity.SetIdentity();
        // The call moves this position forward, to one past the last particle written. A partly
        // filled last group counts just its real particles, so six give 6 and not 8.
        uint64_t output = 0;
        initial.GenerateProcedural(effect.system->GetReadOnlyState(), store, identity, Vector3f(0, 0, 0), c.record,
                                   output);
        EXPECT_EQ(c.outputs.back(), output) << c.what;
        // Counts the living among the written slots; above 100 percent a particle has outlived its
        // lifetime.
        size_t alive = 0;
        for (size_t i = 0; i < size_t(output); ++i)
            alive += store.agePercent[i] <= 100.0f ? 1 : 0;
        EXPECT_EQ(c.alive, alive) << c.what;
    }
}

TEST(ProceduralMode, ContinuousParticlesAreSpacedBackFromTheRecord)
{
    Effect effect;
    // Two of the four are continuous and are older by (0.5 + 0) x 0.1 = 0.05 and (0.5 + 1) x 0.1 =
    // 0.15; the other two take the record's age unchanged.
    effect.Rebuild({Record(1.0f, 4, 2, 0.5f, 0.1f)});
    ParticleSystemParticles& store = effect.Store();
    ASSERT_EQ(4u, store.array_size());
    std::vector<float> z;
    for (size_t i = 0; i < 4; ++i)
        z.push_back(store.position.z[i]);
    // The test is about the set of positions, not the order in which the store holds them.
    std::sort(z.begin(), z.end());
    // Ages 1, 1, 1 + 0.05 and 1 + 0.15 at speed 2.
    const float expected[] = {2.0f, 2.0f, 2.1f, 2.3f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], z[i], 1e-4f) << i;
}

TEST(ProceduralMode, VelocityAndRotationOverLifetimeAddTheirIntegrals)
{
    // Age 0.5 of a lifetime of 5: normalised age 0.1.
    Effect effect;
    ParticleSystemModules& modules = effect.system->GetModules();
    // Without a start speed, the positions below come from the velocity module alone.
    modules.initial.startSpeed.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    modules.velocity.SetEnabled(true);
    modules.velocity.x.GetWritable().Reset(kMinMaxStateScalar, 3.0f);
    // y ramps from 0 to 2 over the lifetime: its integral to 0.1 is 0.01, times the lifetime.
    MinMaxCurve& y = modules.velocity.y.GetWritable();
    // The scalar 2 multiplies the curve, whose keys run from 0 to 1, so the velocity is 2 x the
    // normalised age.
    y.Reset(kMinMaxStateCurve, 2.0f);
    AnimationCurve& keys = y.GetWritableCurve();
    keys.RemoveKeys(keys.begin(), keys.end());
    AnimationCurve::Keyframe first(0.0f, 0.0f), last(1.0f, 1.0f);
    // Slopes of 1 at both ends make the segment a straight line, which keeps the integral easy to
    // work out by hand.
    first.inSlope = first.outSlope = last.inSlope = last.outSlope = 1.0f;
    keys.AddKey(first), keys.AddKey(last);
    y.BuildCurves();
    modules.velocity.z.GetWritable().Reset(kMinMaxStateTwoScalars, 1.0f); // between 1 and 1
    // With equal ends the result is 1 whatever random value is drawn, so the two-scalar state can
    // be tested exactly.
    modules.velocity.z.GetWritable().minScalar = 1.0f;
    modules.rotation.SetEnabled(true);
    modules.rotation.curve.GetWritable().Reset(kMinMaxStateScalar, 1.5f);
    // Rebuild does not ask whether the system qualifies, so that is settled here first.
    ASSERT_TRUE(effect.system->DetermineSupportsProcedural());
    effect.Rebuild({Record(0.5f, 1)});
    ParticleSystemParticles& store = effect.Store();
    ASSERT_EQ(1u, store.array_size());
    EXPECT_NEAR(1.5f, store.position.x[0], 1e-4f);
    EXPECT_NEAR(0.05f, store.position.y[0], 1e-4f);
    EXPECT_NEAR(0.5f, store.position.z[0], 1e-4f);
    EXPECT_NEAR(3.0f, store.animatedVelocity.x[0], 1e-4f);
    // This is the velocity at the present age, not an average over the flight: 2 x 0.1 = 0.2.
    EXPECT_NEAR(0.2f, store.animatedVelocity.y[0], 1e-4f);
    EXPECT_NEAR(1.0f, store.animatedVelocity.z[0], 1e-4f);
    // A rate of 1.5 over 0.5 seconds.
    EXPECT_NEAR(0.75f, store.rotation.z[0], 1e-4f);
}

TEST(ProceduralMode, StartedAndRebuiltParticlesTurnTheSameWay)
{
    // "randomizeRotationDirection" 1 turns every particle the other way, stepped or rebuilt.
    for (float flip : {0.0f, 1.0f})
    {
        Effect effect;
        InitialModule& initial = effect.system->GetModules().initial;
        initial.startRotation.GetWritable().Reset(kMinMaxStateScalar, 0.5f);
        // 0 and 1 are the two certain outcomes, so the expected sign does not depend on a random
        // draw.
        initial.randomizeRotationDirection = flip;
        effect.Rebuild({Record(0.1f, 4)});
        ParticleSystemParticles& store = effect.Store();
        ASSERT_EQ(4u, store.array_size());
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(flip > 0.0f ? -0.5f : 0.5f, store.rotation.z[i]) << i;
        Matrix4x4f identity;
        identity.SetIdentity();
        // Initialises the same four particles again by the route of stepped systems, so both
        // routes are held against the same expected angle.
        initial.Start(store, identity, 0, 0.0f);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(flip > 0.0f ? -0.5f : 0.5f, store.rotation.z[i]) << i;
    }
}

TEST(ProceduralMode, RecordsOfDeadParticlesAreDroppedAndEmptyTailsRemoved)
{
    Effect effect;
    // The first holds only particles dead long ago, the last outlived its particles just now.
    effect.Rebuild({Record(9.0f, 4), Record(2.0f, 3), Record(5.5f, 2)});
    // With a lifetime of 5, ages 9 and 5.5 are past the end; the three particles of age 2 remain.
    EXPECT_EQ(3u, effect.Store().array_size());
    // The update shortens emitReplay itself, so spent records do not pile up.
    ASSERT_EQ(1u, effect.system->GetState().emitReplay.size());
    EXPECT_EQ(3, effect.system->GetState().emitReplay[0].numParticles);
}

TEST(ProceduralMode, PrewarmedSystemMatchesTheSteppedOne)
{
    // The same system stepped (a stop action makes it non-procedural) and rebuilt.
    std::vector<float> z[2];
    // Index 0 collects the stepped run, index 1 the rebuilt one.
    for (int procedural = 0; procedural < 2; ++procedural)
    {
        Effect effect;
        ParticleSystem& system = *effect.system;
        system.GetReadOnlyState().looping = false;
        system.GetReadOnlyState().stopAction = procedural ? 0 : 1;
        // Longer than the one second simulated, so no particle dies and about 30 should exist at
        // the end.
        system.GetModules().initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
        system.GetModules().emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 30.0f);
        // Leaves the rate over time as the source of particles, so the count follows from 30 per
        // second.
        system.GetModules().emission.data.burstCount = 0;
        system.Simulate(1.0f, ParticleSystem::kSimulateUseFixedTimeStep | ParticleSystem::kSimulateRestart);
        EXPECT_EQ(procedural != 0, system.GetState().supportsProcedural);
        // The stepped run must leave no records, the rebuilt one at least one.
        EXPECT_EQ(size_t(procedural), system.GetState().emitReplay.empty() ? 0u : 1u);
        ParticleSystemParticles& store = system.GetParticles();
        for (size_t i = 0; i < store.array_size(); ++i)
            z[procedural].push_back(store.position.z[i]);
        // z is twice the age here, so the sorted values compare when particles were emitted,
        // whatever their order in the store.
        std::sort(z[procedural].begin(), z[procedural].end());
        // Every particle lies inside the system's bounds.
        const float* b = system.GetState().bounds;
        // The bounds hold the minimum x, y, z and then the maximum, so entries 2 and 5 are the
        // limits in z.
        for (float value : z[procedural])
            EXPECT_TRUE(value >= b[2] && value <= b[5]) << value;
    }
    // A mismatch has to end the test here, since the last loop indexes both lists with the same i.
    ASSERT_EQ(z[0].size(), z[1].size());
    // Keeps two empty or nearly empty lists from passing as equal.
    EXPECT_GT(z[0].size(), 25u);
    for (size_t i = 0; i < z[0].size(); ++i)
        EXPECT_NEAR(z[0][i], z[1][i], 1e-3f) << i;
}

TEST(ProceduralMode, BoundsFollowFromSpeedLifetimeAndGravityWithoutParticles)
{
    Effect effect;
    ParticleSystem& system = *effect.system;
    InitialModule& initial = system.GetModules().initial;
    initial.gravityModifier.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    initial.startSize.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    // Nothing has played or simulated this system, so the flag is set by hand before the bounds
    // are computed.
    system.GetState().supportsProcedural = system.DetermineSupportsProcedural();
    ASSERT_TRUE(system.GetState().supportsProcedural);
    system.UpdateBounds();
    const float* b = system.GetState().bounds;
    // The lowest y is the fall over the whole lifetime, 0.5 x 25 x 9.81 = 122.625, and the
    // farthest z is 2 x 5 = 10. The 0.71 is the margin around the path for a start size of 1.
    const float expected[6] = {-0.71f, -0.5f * 25.0f * 9.81f - 0.71f, -0.71f, 0.71f, 0.71f, 10.71f};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(expected[k], b[k], 1e-3f) << k;
}

TEST(ProceduralMode, OnlyProceduralSystemsAreCulledWhileInvisible)
{
    for (bool noise : {false, true})
    {
        GameObject* go = CreateGameObject("drawn", "Transform", "ParticleSystem", "ParticleSystemRenderer", nullptr);
        ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
        const ParticleSystemRenderer* renderer = go->QueryComponent<ParticleSystemRenderer>();
        // Set to local so that the noise module alone decides whether the system qualifies.
        system.GetReadOnlyState().moveWithTransform = kSimulationSpaceLocal;
        system.GetModules().noise.SetEnabled(noise);
        system.Stop(kParticleSystemStopEmittingAndClear);
        system.Play(false);
        ASSERT_NE(-1, renderer->GetSceneHandle());
        EXPECT_EQ(!noise, system.GetState().supportsProcedural);
        // Called directly, so the test needs no camera to change the visibility.
        system.RendererBecameInvisible();
        // A procedural system can be rebuilt from its records once it is seen again. With noise
        // the particles depend on earlier steps, so that system must not be culled.
        EXPECT_EQ(!noise, system.GetState().culled) << noise;
        EXPECT_TRUE(system.IsPlaying()) << "a culled looping system still plays";
        system.RendererBecameVisible();
        EXPECT_FALSE(system.GetState().culled);
        // No Effect owns this object, so each pass destroys its own.
        DestroyObjectHighLevel(go);
    }
}

TEST(ProceduralMode, SubEmitterChainsGiveTheLongestLifeAndCyclesEnd)
{
    Effect a, b, c;
    const float lifetimes[] = {1.0f, 2.0f, 3.0f};
    Effect* effects[] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k)
        effects[k]->system->GetModules().initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, lifetimes[k]);
    // Registers the second system as a sub-emitter of the first; calling it repeatedly builds
    // chains and cycles.
    const auto spawn = [](Effect& from, Effect& to)
    {
        SubModule& sub = from.system->GetModules().sub;
        sub.SetEnabled(true);
        sub.subEmitters.push_back(SubModule::SubEmitterData{PPtr<ParticleSystem>(to.system), 0, 0});
    };
    spawn(a, b);
    spawn(b, c);
    // The lifetimes along a, b and c add up: 1 + 2 + 3 = 6.
    EXPECT_FLOAT_EQ(6.0f, a.system->CalculateSubEmitterMaximumLifeTime(1.0f));
    // A walk that did not stop at a system already on its chain would never end here.
    spawn(c, a); // a cycle: each system counts once along a chain
    EXPECT_FLOAT_EQ(6.0f, a.system->CalculateSubEmitterMaximumLifeTime(1.0f));
    // Without sub-emitters the result is 0, not the system's own lifetime of 5. The temporary
    // Effect lives until the call has returned, so its system pointer stays valid.
    EXPECT_FLOAT_EQ(0.0f, Effect().system->CalculateSubEmitterMaximumLifeTime(1.0f));
}
} // namespace procedural_mode_tests
