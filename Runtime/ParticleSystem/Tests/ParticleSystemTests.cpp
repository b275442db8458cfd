// The component: its record, settings clamps and conversions, play controls,
// the update step and the frame of all systems.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace particle_system_tests
{
using transfer_test_support::GenerateTree;
using transfer_test_support::SafeReadObject;
using transfer_test_support::WriteValue;

// Owns a game object with a particle system for the length of a test. The constructor brings the
// system to a fixed starting point: automatic seeds off, stopped, empty and not in the manager's
// list, so a test that needs it listed must play it or add it. The system belongs to the object,
// so its pointer is good only while the Effect lives.
struct Effect
{
    explicit Effect(const char* name = "effect")
    {
        gameObject = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
        system = gameObject->QueryComponent<ParticleSystem>();
        // Without this, starting the system would draw a new seed and overwrite one that a test
        // has set.
        system->GetReadOnlyState().autoRandomSeed = false;
        system->Stop(kParticleSystemStopEmittingAndClear);
        system->RemoveFromManager();
    }
    ~Effect() { DestroyObjectHighLevel(gameObject); }
    GameObject* gameObject;
    ParticleSystem* system;
};

// Settings of older versions, written by name for the tolerant reader.
struct OldParticleSystem
{
    // Declared under the component's name, not the struct's own, since the record stands in for a
    // stored component.
    DECLARE_SERIALIZE(ParticleSystem)
    int version = 5;
    // The defaults here lie outside the accepted ranges on purpose, so that a plain read would
    // fail the test: length 0 must become 0.0001, speed -1 must become 0, stop action 7 must
    // become 3 and scaling mode -5 must become 0.
    float lengthInSec = 0.0f;
    float simulationSpeed = -1.0f;
    int stopAction = 7;
    // The same stored name has two forms, a bool up to version 4 and an int from version 5. Two
    // members are needed because the type differs; version decides which one is written.
    bool moveWithTransformBool = true;
    int moveWithTransform = 1;
    int scalingMode = -5;
    bool writeSeed = true;
    int randomSeed = 1234;
};
// Writes the fields in the layout of the chosen version. The version has to be set first, because
// the reader picks its conversions by it.
template <class TransferFunction> void OldParticleSystem::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    transfer.Transfer(lengthInSec, "lengthInSec");
    transfer.Transfer(simulationSpeed, "simulationSpeed");
    transfer.Transfer(stopAction, "stopAction");
    if (version <= 4)
    {
        transfer.Transfer(moveWithTransformBool, "moveWithTransform");
        // Pads after the one-byte bool so that the int fields behind it start on an aligned
        // offset.
        transfer.Align();
    }
    else
        transfer.Transfer(moveWithTransform, "moveWithTransform");
    transfer.Transfer(scalingMode, "scalingMode");
    // Leaving the seed out gives a record in which the reader finds no such field at all.
    if (writeSeed)
        transfer.Transfer(randomSeed, "randomSeed");
}

// Each case is written with its own type tree and read into the component by name. Stored space 1
// stays 1 in version 5, while the bool true of versions 3 and 4 must turn into 0, so the old flag
// has the opposite sense. The cases share one component, so settings carry over from one to the
// next.
TEST(ParticleSystemRecord, ClampsAndConvertsOlderVersions)
{
    Effect effect;
    struct Case
    {
        int version;
        bool writeSeed;
        int seed;
        int expectedSpace;
        bool expectedAutoSeed;
    } cases[] = {{5, true, 1234, 1, false},
                 {4, true, 1234, 0, false},
                 {3, true, 1234, 0, false},
                 {3, true, 0, 0, true},
                 {3, false, 0, 0, true}};
    for (const Case& c : cases)
    {
        OldParticleSystem stored;
        stored.version = c.version;
        stored.writeSeed = c.writeSeed;
        stored.randomSeed = c.seed;
        // Starts from the opposite of the expected flag, so a read that leaves it untouched cannot
        // pass.
        effect.system->GetReadOnlyState().autoRandomSeed = !c.expectedAutoSeed;
        TypeTree tree(kMemTypeTree);
        GenerateTree(stored, tree);
        SafeReadObject(*effect.system, tree, WriteValue(stored));
        const ParticleSystemReadOnlyState& settings = effect.system->GetReadOnlyState();
        EXPECT_FLOAT_EQ(0.0001f, settings.lengthInSec) << c.version;
        EXPECT_EQ(0.0f, settings.simulationSpeed.Get()) << c.version;
        EXPECT_EQ(3, settings.stopAction.Get()) << c.version;
        EXPECT_EQ(0, settings.scalingMode.Get()) << c.version;
        EXPECT_EQ(c.expectedSpace, settings.moveWithTransform.Get()) << c.version;
        // Up to version 3 the automatic seed flag follows from the seed: 1234 means a fixed seed,
        // while 0 or a missing field means an automatic one.
        if (c.version <= 3)
        {
            EXPECT_EQ(c.expectedAutoSeed, settings.autoRandomSeed) << c.version << c.writeSeed << c.seed;
        }
    }
}

// Checks the order of the module fields first, then that changed settings survive a write and a
// read. The order matters because the plain binary form is read by position: swapping two modules
// would put the bytes of one into the other.
TEST(ParticleSystemRecord, ModulesAreWrittenInRecordOrderAndRoundTrip)
{
    Effect effect;
    TypeTree tree(kMemTypeTree);
    GenerateTree(*effect.system, tree);
    std::vector<std::string> names;
    // Walks the direct children of the root, so the names are the component's own top-level fields
    // and not those inside a module.
    for (TypeTreeIterator c = tree.Root().Children(); !c.IsNull(); c = c.Next())
        names.push_back(c.Name().c_str());
    // Just the last 22 names are compared, so fields ahead of the modules can change without
    // touching this list.
    const std::vector<std::string> tail = {"InitialModule",      "ShapeModule",          "EmissionModule",
                                           "SizeModule",         "RotationModule",       "ColorModule",
                                           "UVModule",           "VelocityModule",       "InheritVelocityModule",
                                           "ForceModule",        "ExternalForcesModule", "ClampVelocityModule",
                                           "NoiseModule",        "SizeBySpeedModule",    "RotationBySpeedModule",
                                           "ColorBySpeedModule", "CollisionModule",      "TriggerModule",
                                           "SubModule",          "LightsModule",         "TrailModule",
                                           "CustomDataModule"};
    // Must hold before the next line, which steps back tail.size() entries from the end and would
    // otherwise start before the first name.
    ASSERT_GE(names.size(), tail.size());
    EXPECT_EQ(tail, std::vector<std::string>(names.end() - tail.size(), names.end()));

    ParticleSystemModules& modules = effect.system->GetModules();
    modules.initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
    modules.emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 25.0f);
    // Two bursts are counted so that the entry at index 1, changed next, is part of the list in
    // use.
    modules.emission.data.burstCount = 2;
    modules.emission.data.bursts[1].time = 0.5f;
    modules.size.SetEnabled(true);
    modules.lights.SetEnabled(true);
    modules.lights.ratio = 0.25f;
    modules.lights.maxLights = 7;
    effect.system->GetReadOnlyState().lengthInSec = 3.0f;
    const std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*effect.system);

    Effect copy("copy");
    // The reader must use up exactly the bytes that were written. A smaller or larger number would
    // mean that the two directions disagree on the layout, even if the values checked below
    // happened to match.
    EXPECT_EQ(bytes.size(), transfer_test_support::ReadObject(*copy.system, bytes));
    ParticleSystemModules& read = copy.system->GetModules();
    EXPECT_FLOAT_EQ(3.0f, copy.system->GetLengthInSec());
    EXPECT_FLOAT_EQ(2.0f, read.initial.startLifetime.Get().scalar);
    EXPECT_FLOAT_EQ(25.0f, read.emission.data.rateOverTime.Get().scalar);
    EXPECT_EQ(2, read.emission.data.burstCount.Get());
    EXPECT_FLOAT_EQ(0.5f, read.emission.data.bursts[1].time);
    EXPECT_TRUE(read.size.GetEnabled());
    EXPECT_TRUE(read.lights.GetEnabled());
    EXPECT_FLOAT_EQ(0.25f, read.lights.ratio.Get());
    EXPECT_EQ(7, read.lights.maxLights.Get());
    EXPECT_TRUE(read.initial.GetEnabled());
}

TEST(ParticleSystemState, TickLoopsOnceAndClampsWithoutLooping)
{
    ParticleSystemReadOnlyState settings(kMemParticles);
    ParticleSystemState state(kMemParticles);
    EXPECT_EQ(1900727103u, state.emissionState.random.w);
    state.playbackTime = 4.5f;
    state.Tick(settings, 7.0f);
    EXPECT_FLOAT_EQ(6.5f, state.playbackTime);
    EXPECT_EQ(1, state.numLoops);
    settings.looping = false;
    state.Tick(settings, 7.0f);
    EXPECT_FLOAT_EQ(5.0f, state.playbackTime);

    settings.prewarm = true;
    settings.startDelay.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
    // With looping off and a start delay set, the check has to drop prewarm and keep the delay of
    // 2.
    settings.CheckConsistency();
    EXPECT_FALSE(settings.prewarm);
    EXPECT_EQ(2.0f, settings.startDelay.Get().scalar);
    // The upper limit of 100 is applied by the assignment itself; no consistency check runs before
    // the value is read back.
    settings.simulationSpeed = 500.0f;
    EXPECT_EQ(100.0f, settings.simulationSpeed.Get());
}

TEST(ParticleUpdate, TimeStepsAndStartDelay)
{
    // The default "Maximum Particle Timestep" is 0.03.
    EXPECT_FLOAT_EQ(0.025f, ParticleSystem::GetTimeStep(0.1f, false, false));
    // A frame of 0.1 is above the maximum, so it is cut into four equal steps of 0.025 rather than
    // three of 0.03 and a rest. A frame of 0.02 fits and stays whole.
    EXPECT_FLOAT_EQ(0.02f, ParticleSystem::GetTimeStep(0.02f, false, false));
    // The delay uses up frame time first: 0.5 - 0.2 leaves 0.3 of delay and no time to simulate.
    // The next frame of 0.5 pays off the 0.3 and passes on the remaining 0.2.
    float delay = 0.5f, dt = 0.2f;
    ParticleSystem::ApplyStartDelay(delay, dt);
    EXPECT_FLOAT_EQ(0.3f, delay);
    EXPECT_EQ(0.0f, dt);
    dt = 0.5f;
    ParticleSystem::ApplyStartDelay(delay, dt);
    EXPECT_EQ(0.0f, delay);
    EXPECT_FLOAT_EQ(0.2f, dt);
}

// New particles are first placed from an aligned index, which leaves a gap behind the old ones,
// and the gap is closed afterwards. AddNewParticles reports both places: start is where the new
// particles are written, dst is where they have to end up. It also lowers amount to what the
// particle cap allows.
TEST(ParticleUpdate, NewParticlesStartAlignedAndCloseUp)
{
    Effect effect;
    ParticleSystemParticles& store = effect.system->GetParticles();
    store.array_reserve(32);
    store.array_resize(5);
    for (size_t i = 0; i < 5; ++i)
        store.position.x[i] = float(i);
    uint64_t amount = 5;
    size_t dst = 0;
    const size_t start = ParticleSystem::AddNewParticles(*effect.system, store, amount, dst);
    EXPECT_EQ(8u, start);
    EXPECT_EQ(5u, dst);
    EXPECT_EQ(5u, amount);
    // The five new particles sit at 8 to 12, with the gap at 5 to 7. The values 108 to 112 name
    // the slot each one came from.
    for (size_t i = 8; i < 13; ++i)
        store.position.x[i] = float(100 + i);
    ParticleSystem::CopyParticlesToUnalignedDst(store, start, dst, amount);
    ASSERT_EQ(10u, store.array_size());
    // The gap is closed by moving the last three, 110 to 112, into slots 5 to 7, while 108 and 109
    // stay where they are. That takes three copies instead of five, but the new particles are no
    // longer in the order they were added.
    const float expected[10] = {0, 1, 2, 3, 4, 110, 111, 112, 108, 109};
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(expected[i], store.position.x[i]) << i;

    // The cap: 9 of 10 leave room for one; at 12 (the cap lowered) none.
    effect.system->GetModules().initial.maxNumParticles = 10;
    store.array_resize(9);
    amount = 5;
    ParticleSystem::AddNewParticles(*effect.system, store, amount, dst);
    EXPECT_EQ(1u, amount);
    // Here the store already holds more than the cap. The counts are unsigned, so 10 - 12 without
    // a check would wrap to a huge room instead of none.
    store.array_resize(12);
    amount = 5;
    ParticleSystem::AddNewParticles(*effect.system, store, amount, dst);
    EXPECT_EQ(0u, amount);
}

// Dead particles are replaced from the end, so survivors can change places and an index does not
// stay with its particle. The result 2, 3 matches a pass from the back: killing 1 brings in 3,
// then killing 0 brings in 2. A pass from the front would leave 3, 2.
TEST(ParticleUpdate, KillingMovesTheLastParticlesIn)
{
    ParticleSystemParticles store(kMemParticles);
    store.array_reserve(32);
    store.array_resize(4);
    for (size_t i = 0; i < 4; ++i)
    {
        store.position.x[i] = float(i);
        // As a float, 100.00001 is the next value above 100, so the first two particles are barely
        // past the end of their life.
        store.agePercent[i] = i < 2 ? 100.00001f : 10.0f;
    }
    ParticleSystem::KillParticles(store, 0);
    ASSERT_EQ(2u, store.array_size());
    EXPECT_EQ(2.0f, store.position.x[0]);
    EXPECT_EQ(3.0f, store.position.x[1]);
}

// Each step starts the animated velocity (and, when asked, the rotational speed)
// from zero for the particles of its range only.
TEST(ParticleUpdate, TheInitialStepClearsItsRangesAnimatedVelocityAndRotationalSpeed)
{
    Effect effect;
    ParticleSystemModules& modules = effect.system->GetModules();
    // Without gravity the step has no reason to change the velocity, which must therefore keep its
    // 7.
    modules.initial.gravityModifier.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    for (const bool reset : {false, true})
    {
        ParticleSystemParticles store(kMemParticles);
        // Both channels are switched on before the storage is reserved, because the loop below
        // writes all three axes of the rotational speed.
        store.SetUsesRotationalSpeed();
        store.SetUses3DRotation();
        store.array_reserve(8);
        store.array_resize(6);
        for (ParticleChannel3* column : {&store.animatedVelocity, &store.rotationalSpeed, &store.velocity})
            for (size_t i = 0; i < 6; ++i)
                column->x[i] = column->y[i] = column->z[i] = 7.0f;
        // The range is half open: 2 to 5 covers particles 2, 3 and 4, and the neighbours 1 and 5
        // must keep their 7. The store is a local one; the component lends its settings and state.
        modules.initial.Update(effect.system->GetReadOnlyState(), effect.system->GetState(), store, 2, 5, 0.1f, reset);
        for (size_t i = 0; i < 6; ++i)
        {
            const float cleared = (i >= 2 && i < 5) ? 0.0f : 7.0f;
            const float turned = reset ? cleared : 7.0f;
            EXPECT_EQ((Vector3f(cleared, cleared, cleared)),
                      (Vector3f(store.animatedVelocity.x[i], store.animatedVelocity.y[i], store.animatedVelocity.z[i])))
                << reset << " " << i;
            EXPECT_EQ((Vector3f(turned, turned, turned)),
                      (Vector3f(store.rotationalSpeed.x[i], store.rotationalSpeed.y[i], store.rotationalSpeed.z[i])))
                << reset << " " << i;
            EXPECT_EQ(7.0f, store.velocity.y[i]) << "no gravity at modifier 0";
        }
    }
}

// Follows one burst through its life. A zero rate leaves the burst as the single source, so the
// count is exactly 30, and with a lifetime of 2 and a speed of 1 the expected age and position can
// be worked out by hand.
TEST(ParticleUpdate, ParticlesAgeMoveAndDie)
{
    Effect effect;
    ParticleSystemModules& modules = effect.system->GetModules();
    modules.initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
    modules.initial.startSpeed.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    modules.emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    modules.emission.data.burstCount = 1; // 30 at time 0
    modules.shape.SetEnabled(false);      // straight along the emitter's +z
    effect.system->Play(true);
    effect.system->Simulate(1.0f, ParticleSystem::kSimulateUseFixedTimeStep);
    ParticleSystemParticles& store = effect.system->GetParticles();
    ASSERT_EQ(30u, store.array_size());
    // One second of a two second life is 50 percent. The tolerance of 1.5 percent is 0.03 seconds,
    // the length of one maximum time step.
    EXPECT_NEAR(50.0f, store.agePercent[0], 1.5f);
    EXPECT_NEAR(1.0f, store.position.z[0], 0.03f);     // along +z at start speed 1
    EXPECT_EQ(2, effect.system->GetState().playState); // paused by Simulate
    // Simulate also leaves the system out of the manager's list, so the frame update would not
    // move it further.
    EXPECT_EQ(-1, effect.system->GetManagerIndex());
    // Continues from the first call instead of starting over: 1 + 1.5 = 2.5 seconds is past the
    // lifetime of 2, so all 30 are gone.
    effect.system->Simulate(1.5f, ParticleSystem::kSimulateUseFixedTimeStep);
    EXPECT_EQ(0u, store.array_size());
    for (size_t i = 0; i < store.agePercent.size(); ++i)
        EXPECT_LE(store.agePercent[i], 100.00001f);
}

// Walks through the play states in order, each step building on the one before. Play on a paused
// system resumes it and keeps its particles; after a stop that clears, Play starts afresh, and
// that is where an automatic seed is drawn.
TEST(ParticleSystemControls, PlayStopClearAndRestartSeeds)
{
    Effect effect;
    ParticleSystem& system = *effect.system;
    system.GetReadOnlyState().randomSeed = 77;
    // Much longer than the half second simulated, so no particle dies and the counts can be
    // compared exactly.
    system.GetModules().initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 10.0f);
    system.Play(true);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_GE(system.GetManagerIndex(), 0);
    system.Simulate(0.5f, ParticleSystem::kSimulateUseFixedTimeStep);
    const size_t emitted = system.GetParticleCount();
    EXPECT_GT(emitted, 3u);
    // Paused by Simulate: Play resumes with the particles.
    system.Play(true);
    EXPECT_EQ(emitted, system.GetParticleCount());
    // Stopping the emission keeps the particles already there; the second kind of stop below also
    // removes them and ends the playing state.
    system.Stop(kParticleSystemStopEmitting);
    EXPECT_TRUE(system.GetState().stopEmitting);
    EXPECT_EQ(emitted, system.GetParticleCount());
    system.Stop(kParticleSystemStopEmittingAndClear);
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_TRUE(system.IsStopped());
    system.Play(true);
    EXPECT_EQ(77u, system.GetReadOnlyState().randomSeed); // automatic seeds off

    system.GetReadOnlyState().autoRandomSeed = true;
    // The generator is shared by all systems. It is seeded, read once to learn the next value,
    // then seeded again with the same number so that the restart draws that very value.
    ParticleSystem::SetSeedGeneratorSeed(5);
    const uint32_t first = ParticleSystem::NextAutomaticSeed();
    ParticleSystem::SetSeedGeneratorSeed(5);
    // The system is still playing here, and Play on a running system would be no fresh start, so
    // it is stopped and cleared first.
    system.Stop(kParticleSystemStopEmittingAndClear);
    system.Play(true);
    EXPECT_EQ(first, system.GetReadOnlyState().randomSeed);
}

TEST(ParticleSystemManager, RemovalMovesTheLastSystemIntoTheGap)
{
    Effect a("a"), b("b"), c("c");
    // Other systems may already be listed, so positions are counted from here: a gets base, b base
    // + 1 and c base + 2.
    const int base = ParticleSystem::GetActiveSystemCount();
    a.system->AddToManager();
    b.system->AddToManager();
    c.system->AddToManager();
    a.system->RemoveFromManager();
    // The last system, c, takes over the slot of a, while b keeps its own. Slots stay without gaps
    // but not in the order of adding, so an index must be read again after a removal.
    EXPECT_EQ(base, c.system->GetManagerIndex());
    EXPECT_EQ(c.system, ParticleSystem::GetActiveSystem(base));
    EXPECT_EQ(base + 1, b.system->GetManagerIndex());
    EXPECT_EQ(-1, a.system->GetManagerIndex());
}

// BeginUpdateAll and EndUpdateAll together make one frame, and results are read after the second
// call. The high rate makes the first frame emit something, and the short lifetime lets the system
// run empty within the few frames of the loop below.
TEST(ParticleSystemFrame, JobsUpdateListedSystemsAndFinishedOnesRunTheirStopAction)
{
    Effect effect;
    ParticleSystem& system = *effect.system;
    system.GetModules().emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 100.0f);
    system.GetModules().initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 0.05f);
    system.Play(true);
    ParticleSystem::BeginUpdateAll();
    ParticleSystem::EndUpdateAll();
    EXPECT_GT(system.GetParticleCount(), 0u);
    EXPECT_GE(system.GetManagerIndex(), 0);

    // Stop emitting: listed until empty, then stopped and its object deactivated.
    system.GetReadOnlyState().stopAction = kParticleSystemStopActionDisable;
    system.Stop(kParticleSystemStopEmitting);
    // The limit of 20 frames keeps the test from hanging if the system is never taken off the
    // list; the check after the loop then fails.
    for (int frame = 0; frame < 20 && system.GetManagerIndex() >= 0; ++frame)
    {
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }
    EXPECT_EQ(-1, system.GetManagerIndex());
    EXPECT_TRUE(system.IsStopped());
    EXPECT_FALSE(effect.gameObject->IsActive());
}
} // namespace particle_system_tests

namespace particle_system_tests
{
// Prewarming needs to cover just the last lifetime before the loop end, since older particles
// would be dead by then. With a length of 5 and a lifetime of 2 the playback time is set to 5 - 2
// = 3 and 2 seconds are left to simulate.
TEST(ParticleUpdate, PrewarmOfALoopingSystemStartsOneLifetimeBeforeTheLoopEnd)
{
    Effect effect;
    ParticleSystem& system = *effect.system;
    system.GetReadOnlyState().prewarm = true;
    system.GetModules().initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
    system.Play(true);
    ParticleSystem::SetSeedGeneratorSeed(1);
    float prewarmTime = 0.0f;
    ASSERT_TRUE(system.ComputePrewarmStartParameters(prewarmTime, 0.0f));
    EXPECT_FLOAT_EQ(2.0f, prewarmTime);
    EXPECT_FLOAT_EQ(3.0f, system.GetState().playbackTime);

    // Not looping and already over.
    system.GetReadOnlyState().looping = false;
    system.GetReadOnlyState().prewarm = false;
    // Emission ends at 5 and the last particle dies by 5 + 2 = 7, so at 10 seconds there is
    // nothing left to simulate.
    EXPECT_FALSE(system.ComputePrewarmStartParameters(prewarmTime, 10.0f));
}

// Goes through the answer as settings change: enabled lights ask for the sizes only while size
// affects their range, and a clamp module with drag asks for them on its own. The lights stay
// enabled to the end, so the last answer comes from the drag.
TEST(ParticleUpdate, IncrementalSizesFollowTheModulesThatNeedThem)
{
    Effect effect;
    ParticleSystemModules& modules = effect.system->GetModules();
    EXPECT_FALSE(effect.system->RequiresIncrementalSize());
    modules.lights.SetEnabled(true);
    EXPECT_TRUE(effect.system->RequiresIncrementalSize());
    modules.lights.sizeAffectsRange = false;
    EXPECT_FALSE(effect.system->RequiresIncrementalSize());
    modules.clampVelocity.SetEnabled(true);
    modules.clampVelocity.drag.GetWritable().Reset(kMinMaxStateScalar, 0.5f);
    EXPECT_TRUE(effect.system->RequiresIncrementalSize());
}

// AllocateParticleArrays works out the channels from the modules on each call and can also switch
// them off again. A module change therefore shows in the store after the next call, not at once.
TEST(ParticleUpdate, ChannelsFollowTheModules)
{
    Effect effect;
    ParticleSystem& system = *effect.system;
    ParticleSystemModules& modules = system.GetModules();
    ParticleSystemParticles& store = system.GetParticles();
    modules.size.SetEnabled(true);
    modules.size.separateAxes = true;
    modules.rotation.SetEnabled(true);
    system.AllocateParticleArrays();
    EXPECT_TRUE(store.uses3DSize);
    EXPECT_TRUE(store.usesCurrentSize);
    EXPECT_TRUE(store.usesRotationalSpeed);
    // Rotation is enabled without separate axes, so it needs a rotational speed but not the 3D
    // channel. Size differs because its separate axes were turned on.
    EXPECT_FALSE(store.uses3DRotation);
    modules.size.SetEnabled(false);
    system.AllocateParticleArrays();
    EXPECT_FALSE(store.uses3DSize); // nothing asks for it and it is not kept
    modules.velocity.SetEnabled(true);
    modules.velocity.speedModifier.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
    system.AllocateParticleArrays();
    EXPECT_TRUE(store.usesSpeedModifier);
}

TEST(ParticleSystemFrame, StopActionsRunOnceWhenTheLastParticleIsGone)
{
    struct Case
    {
        int action;
        bool activeAfter;
    } cases[] = {{kParticleSystemStopActionNone, true}, {kParticleSystemStopActionCallback, true}};
    for (const Case& c : cases)
    {
        Effect effect;
        ParticleSystem& system = *effect.system;
        system.GetReadOnlyState().stopAction = c.action;
        system.Play(true);
        system.Stop(kParticleSystemStopEmitting); // empty store: cleared and stopped at once
        // Listed by hand, because the frame has to meet a system that is already stopped and
        // empty. It must take such a system off the list, whatever its stop action.
        system.AddToManager();
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
        EXPECT_EQ(-1, system.GetManagerIndex()) << c.action;
        EXPECT_EQ(c.activeAfter, effect.gameObject->IsActive()) << c.action;
        // A further frame, now with the system off the list.
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }
}

TEST(ParticleSystemControls, DeactivationStopsClearsAndUnlists)
{
    Effect effect;
    ParticleSystem& system = *effect.system;
    system.Play(true);
    system.Simulate(0.5f, ParticleSystem::kSimulateUseFixedTimeStep);
    // Simulate has paused and unlisted the system. Playing again lists it with its particles, so
    // that the deactivation has something to clear and to remove.
    system.Play(true);
    ASSERT_GT(system.GetParticleCount(), 0u);
    effect.gameObject->Deactivate();
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_EQ(-1, system.GetManagerIndex());
    EXPECT_TRUE(system.IsStopped());
    // The object has to be active for Play to take effect; otherwise the system would run although
    // its object is switched off.
    system.Play(true); // inactive object: nothing
    EXPECT_TRUE(system.IsStopped());
}
} // namespace particle_system_tests

namespace particle_system_tests
{
// The bounds are six floats, the minimum in 0 to 2 and the maximum in 3 to 5. An empty system gets
// a tiny box around the origin, not an inverted or infinite one.
TEST(ParticleBounds, EmptySystemsAndTheSizeMargin)
{
    Effect effect;
    ParticleSystem& system = *effect.system;
    system.GetState().supportsProcedural = false; // the particles' bounds, not the analytic ones
    system.UpdateBounds();
    // Points into the state itself, so it shows the result of the second UpdateBounds without
    // being fetched again.
    const float* b = system.GetState().bounds;
    EXPECT_FLOAT_EQ(-0.00001f, b[0]);
    EXPECT_FLOAT_EQ(0.00001f, b[5]);

    ParticleSystemParticles& store = system.GetParticles();
    store.array_reserve(32);
    store.array_resize(1);
    // A single particle at the origin leaves nothing but the margin in the box: 0.71 on each side,
    // slightly more than half the diagonal of a unit square, about 0.707.
    store.position.x[0] = store.position.y[0] = store.position.z[0] = 0.0f;
    system.UpdateBounds();
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_FLOAT_EQ(-0.71f, b[axis]);
        EXPECT_FLOAT_EQ(0.71f, b[axis + 3]);
    }
}

// The same object scale of 2 is used in two ways. Mode 1 scales the particles with it, while mode
// 2 keeps them at 1 and applies it to the emitter alone.
TEST(ParticleBounds, ScalingModesAndWorldBounds)
{
    Effect effect;
    ParticleSystem& system = *effect.system;
    Transform* transform = effect.gameObject->QueryComponent<Transform>();
    transform->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    transform->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    system.GetReadOnlyState().scalingMode = 1;
    // A changed mode or transform has no effect on the stored scales until this call, so it is
    // repeated after each change.
    system.UpdateLocalToWorldMatrixAndScales(transform, false);
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), system.GetState().particleScale);
    system.GetReadOnlyState().scalingMode = 2;
    system.UpdateLocalToWorldMatrixAndScales(transform, false);
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), system.GetState().particleScale);
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), system.GetState().emitterScale);
    // The world box is built from the local one and the matrix, so both must be up to date. The
    // local box is centred on the origin, and the position moves its centre to x = 5.
    system.UpdateBounds();
    const AABB world = system.CalculateWorldBounds();
    EXPECT_NEAR(5.0f, world.m_Center.x, 1e-5f);
}
} // namespace particle_system_tests

namespace particle_system_tests
{
// Cuts a good record at many lengths, damages one byte in the middle and feeds it to both the
// plain and the tolerant reader. There are no expectations on values: the test passes by getting
// through each round of reading and playing. The target is reused, so what one round leaves behind
// goes into the next.
TEST(ParticleSystemRecord, DamagedRecordsReadWithoutHarmAndStillPlay)
{
    Effect source("source");
    source.system->GetModules().emission.data.burstCount = 3;
    const std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*source.system);
    TypeTree tree(kMemTypeTree);
    GenerateTree(*source.system, tree);
    Effect target("target");
    // Steps of 37 bytes spread the cuts over the record without trying each length. The first
    // round reads an empty buffer.
    for (size_t cut = 0; cut < bytes.size(); cut += 37)
    {
        std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + cut);
        // Flip a byte that a short read may still reach.
        if (!damaged.empty())
            damaged[damaged.size() / 2] ^= 0xA5;
        transfer_test_support::ReadObject(*target.system, damaged);
        SafeReadObject(*target.system, tree, damaged);
        // A damaged count could be enormous, so the cap is held at 2000 to keep memory and run
        // time small.
        target.system->GetModules().initial.maxNumParticles =
            std::min(target.system->GetModules().initial.maxNumParticles.Get(), 2000);
        // Has to come before Play, which would otherwise work with the settings just as they were
        // read.
        target.system->CheckConsistency();
        target.system->Play(true);
        target.system->Simulate(0.1f, ParticleSystem::kSimulateUseFixedTimeStep);
        target.system->Stop(kParticleSystemStopEmittingAndClear);
    }
}
} // namespace particle_system_tests

namespace particle_system_tests
{
// The store is counted, and the component holds the first reference. Destroying the component
// gives up that one and leaves 2 - 1 = 1, so the store and the modules live on until
// ReleaseParticleStore.
TEST(ParticleSystemControls, TheStoreOutlivesItsComponentWhileAReaderHoldsIt)
{
    ParticleSystemParticles* store = nullptr;
    ParticleSystemModules* modules = nullptr;
    {
        ParticleSystem* system = Object::Produce<ParticleSystem>();
        // Both pointers are taken while the component exists; after its destruction they cannot be
        // asked for any more.
        store = &system->GetParticles();
        modules = &system->GetModules();
        store->array_reserve(32);
        store->array_resize(3);
        EXPECT_EQ(2, store->AddRef(1)); // a geometry job's reference
        DestroySingleObject(system);
    }
    // The component is gone; the store is still readable (ASan would report otherwise).
    EXPECT_EQ(3u, store->array_size());
    EXPECT_EQ(1, store->refCount.load());
    EXPECT_TRUE(modules->initial.GetEnabled());
    // The last holder frees both.
    ReleaseParticleStore(store, modules);
}

TEST(ParticleSystemControls, PlayOnAwakeReachesDirectChildSystemsOnly)
{
    // The tree is parent with child and plain below it, grandchild below child, and below under
    // plain. The call reaches grandchild too, because it goes on through objects that have a
    // particle system.
    Effect parent("parent"), child("child"), grandchild("grandchild");
    GameObject* plain = CreateGameObject("plain", "Transform", nullptr);
    Effect below("below");
    child.gameObject->QueryComponent<Transform>()->SetParent(parent.gameObject->QueryComponent<Transform>());
    grandchild.gameObject->QueryComponent<Transform>()->SetParent(child.gameObject->QueryComponent<Transform>());
    plain->QueryComponent<Transform>()->SetParent(parent.gameObject->QueryComponent<Transform>());
    below.gameObject->QueryComponent<Transform>()->SetParent(plain->QueryComponent<Transform>());
    ParticleSystem::SetPlayOnAwakeDirectChildren(*parent.system, false);
    EXPECT_FALSE(parent.system->GetReadOnlyState().playOnAwake);
    EXPECT_FALSE(child.system->GetReadOnlyState().playOnAwake);
    EXPECT_FALSE(grandchild.system->GetReadOnlyState().playOnAwake);
    EXPECT_TRUE(below.system->GetReadOnlyState().playOnAwake); // a plain object ends the descent
    int x = 0, y = 0;
    parent.system->GetNumTiles(x, y);
    EXPECT_EQ(1, x);
    // Has to leave plain before plain is destroyed: destroying an object takes its children along,
    // and the Effect of below still destroys that object itself.
    below.gameObject->QueryComponent<Transform>()->SetParent(nullptr);
    grandchild.gameObject->QueryComponent<Transform>()->SetParent(nullptr);
    child.gameObject->QueryComponent<Transform>()->SetParent(nullptr);
    // No Effect owns this object, so the test has to destroy it.
    DestroyObjectHighLevel(plain);
}
} // namespace particle_system_tests

#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/GameCode/DelayedCallManager.h"

namespace particle_system_tests
{
// Kept outside the test because the callback is a plain function registered without user data. It
// is set back to 0 for each action.
int s_StoppedMessages = 0;

void CountStoppedMessage(Object*, int, MessageData&)
{
    ++s_StoppedMessages;
}

// The callback reaches the object once, destroy removes it at the next frame pass, disable deactivates it.
TEST(ParticleSystemFrame, StopActionsCallBackOnceDestroyAndDisable)
{
    gameobject_tests::ScopedMessageHandler handler;
    // Registered for Transform, a component that the test object has, so a message sent to the
    // object reaches the counter.
    handler->RegisterMessageCallback(TypeOf<Transform>(), kOnParticleSystemStopped, &CountStoppedMessage, nullptr);
    handler->ResolveCallbacks();
    // The destroy action is carried out by this manager's update, so the test needs one in the
    // context. It is created here and must be taken out again at the end.
    DelayedCallManager* delayed = Object::Produce<DelayedCallManager>();
    SetManagerPtrInContext(ManagerContext::kDelayedCallManager, delayed);
    for (int action :
         {kParticleSystemStopActionCallback, kParticleSystemStopActionDestroy, kParticleSystemStopActionDisable})
    {
        s_StoppedMessages = 0;
        // Made without an Effect, whose destructor would destroy the object a second time after
        // the destroy action.
        GameObject* gameObject = CreateGameObject("stopping", "Transform", "ParticleSystem", nullptr);
        ParticleSystem& system = *gameObject->QueryComponent<ParticleSystem>();
        system.GetReadOnlyState().stopAction = action;
        system.Play(true);
        system.Simulate(0.2f, ParticleSystem::kSimulateUseFixedTimeStep);
        // Simulate leaves the system paused; it has to be playing with particles before the stop,
        // so that the stop is a real end.
        system.Play(true);
        ASSERT_GT(system.GetParticleCount(), 0u) << action;
        system.Stop(kParticleSystemStopEmittingAndClear);
        // Puts the stopped system back on the list, since the frame runs stop actions for the
        // systems it finds there.
        system.AddToManager();
        // Three frames, though the first is enough: a callback that ran on each of them would
        // count 3 instead of 1.
        for (int frame = 0; frame < 3; ++frame)
        {
            ParticleSystem::BeginUpdateAll();
            ParticleSystem::EndUpdateAll();
        }
        // The ID is taken while the object still exists. After the delayed update the pointer may
        // be dead, and only a lookup by ID can tell.
        const int id = gameObject->GetInstanceID();
        EXPECT_EQ(action == kParticleSystemStopActionCallback ? 1 : 0, s_StoppedMessages) << action;
        // At this point the destroy action still shows an active object, because the removal waits
        // for the delayed update below.
        EXPECT_EQ(action != kParticleSystemStopActionDisable, gameObject->IsActive()) << action;
        ASSERT_NE(nullptr, GetDelayedCallManager());
        GetDelayedCallManager()->Update(DelayedCallManager::kDelayedFrameStep);
        const bool destroyed = Object::IDToPointer(id) == nullptr;
        EXPECT_EQ(action == kParticleSystemStopActionDestroy, destroyed) << action;
        if (!destroyed)
            DestroyObjectHighLevel(gameObject);
    }
    // The context pointer is cleared before the manager is destroyed, so that no later lookup gets
    // a dead one.
    SetManagerPtrInContext(ManagerContext::kDelayedCallManager, nullptr);
    DestroySingleObject(delayed);
}
} // namespace particle_system_tests
