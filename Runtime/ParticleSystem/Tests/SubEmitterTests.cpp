// Emission into sub-emitters: what a parent particle's death, birth and
// collision start in the child system, and the frame's job order for them.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/ObjectTestTypes.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace sub_emitter_tests
{
using object_tests::LogCapture;

// A system that stays silent until a test asks for something: no rate, no bursts, no shape and no
// speed. Whatever appears in its store was therefore caused by the test, and particles stay where
// they were born. It owns its game object and destroys it.
struct Effect
{
    explicit Effect(const Vector3f& position)
    {
        gameObject = CreateGameObject("effect", "Transform", "ParticleSystem", nullptr);
        gameObject->QueryComponent<Transform>()->SetPosition(position);
        system = gameObject->QueryComponent<ParticleSystem>();
        // Without automatic seeding, runs do not differ from each other.
        system->GetReadOnlyState().autoRandomSeed = false;
        system->GetReadOnlyState().looping = false; // bursts fire once
        system->Stop(kParticleSystemStopEmittingAndClear);
        // Taken off the manager's list, the system is not stepped by frame updates until Play or
        // an emission lists it again. Tests that call Simulate depend on no one else advancing it.
        system->RemoveFromManager();
        ParticleSystemModules& modules = system->GetModules();
        modules.shape.SetEnabled(false);
        modules.initial.startSpeed.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
        modules.emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
        modules.emission.data.burstCount = 0;
    }
    ~Effect() { DestroyObjectHighLevel(gameObject); }
    // Uses slot 0 at time 0, so a second call replaces the earlier burst and does not add another.
    void Burst(float count)
    {
        ParticleSystemEmissionData& emission = system->GetModules().emission.data;
        emission.burstCount = 1;
        emission.bursts[0].time = 0.0f;
        emission.bursts[0].countCurve.GetWritable().Reset(kMinMaxStateScalar, count);
    }
    // Each call appends an entry, so one child can be listed for several events. The entry only
    // refers to the child, which stays owned by its own Effect and must live as long as the parent
    // still runs.
    void SpawnInto(ParticleSystem& child, int type, int properties)
    {
        SubModule& sub = system->GetModules().sub;
        sub.SetEnabled(true);
        sub.subEmitters.push_back(SubModule::SubEmitterData{PPtr<ParticleSystem>(&child), type, properties});
    }
    ParticleSystemParticles& Store() { return system->GetParticles(); }
    GameObject* gameObject;
    ParticleSystem* system;
};

// A parent of four particles at (5, 0, 0) that live 0.5 s, coloured, sized and turned.
struct DyingParents
{
    // The two systems sit at different places on different axes, so that a mix-up between world,
    // parent and child space shows in the positions.
    DyingParents() : parent(Vector3f(5.0f, 0.0f, 0.0f)), child(Vector3f(0.0f, 10.0f, 0.0f))
    {
        InitialModule& initial = parent.system->GetModules().initial;
        initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 0.5f);
        initial.startSize.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
        initial.startRotation.GetWritable().Reset(kMinMaxStateScalar, 0.5f);
        initial.startColor.maxColor = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
        parent.Burst(4.0f);
        // Children live ten times as long as their parents, so none has died by the time a test
        // counts them.
        child.system->GetModules().initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 5.0f);
        child.Burst(3.0f);
    }
    Effect parent;
    Effect child;
};

TEST(SubEmitterEmission, DeathsEmitTheChildsFirstBurstWithWhatTheEntryInherits)
{
    // Color, size and rotation are what a child particle should start with under the given flags.
    // A property that is not inherited keeps the child's own default: white, size 1, no rotation.
    struct Case
    {
        int properties;
        ColorRGBA32 color;
        float size;
        float rotation;
    };
    const Case cases[] = {
        {0, ColorRGBA32(255, 255, 255, 255), 1.0f, 0.0f},
        {kParticleSubInheritColor, ColorRGBA32(255, 0, 0, 255), 1.0f, 0.0f},
        {kParticleSubInheritSize, ColorRGBA32(255, 255, 255, 255), 2.0f, 0.0f},
        {kParticleSubInheritRotation | kParticleSubInheritColor | kParticleSubInheritSize, ColorRGBA32(255, 0, 0, 255),
         2.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.properties);
        DyingParents effects;
        effects.parent.SpawnInto(*effects.child.system, kParticleSubEmitterDeath, c.properties);
        effects.parent.system->Play(true);
        // The parents live 0.5 s. The first run stops at 0.4, before they die, and the second goes
        // on from there to 0.6, so the deaths happen inside it.
        effects.parent.system->Simulate(0.4f, ParticleSystem::kSimulateUseFixedTimeStep);
        ASSERT_EQ(4u, effects.parent.Store().array_size());
        EXPECT_EQ(0u, effects.child.Store().array_size()) << "nothing before the parents die";
        effects.parent.system->Simulate(0.2f, ParticleSystem::kSimulateUseFixedTimeStep);
        EXPECT_EQ(0u, effects.parent.Store().array_size());
        const ParticleSystemParticles& store = effects.child.Store();
        ASSERT_EQ(12u, store.array_size()) << "three per parent";
        // Being emitted into marks the child as a sub-emitter and stops its own emission, so its
        // burst does not also fire by itself.
        EXPECT_TRUE(effects.child.system->GetState().isSubEmitter);
        EXPECT_TRUE(effects.child.system->GetState().stopEmitting);
        for (size_t i = 0; i < store.array_size(); ++i)
        {
            // The parent's world place, in the child's local space.
            EXPECT_NEAR(5.0f, store.position.x[i], 1e-4f);
            // World y is 0 and the child's origin is at y = 10, so the local value is 0 - 10 =
            // -10. A child left in world space would show 0.
            EXPECT_NEAR(-10.0f, store.position.y[i], 1e-4f);
            EXPECT_NEAR(0.0f, store.position.z[i], 1e-4f);
            EXPECT_EQ(c.color.r, store.color[i].r);
            // Green is what separates the colours, as red is 255 in both white and inherited red.
            EXPECT_EQ(c.color.g, store.color[i].g);
            EXPECT_FLOAT_EQ(c.size, store.size.x[i]);
            EXPECT_NEAR(c.rotation, store.rotation.z[i], 1e-6f);
            EXPECT_GT(store.agePercent[i], 0.0f) << "advanced by the parent's time left in the update";
            EXPECT_LT(store.agePercent[i], 100.0f);
        }
    }
}

TEST(SubEmitterEmission, DeathsEmitOnlyTheChildsBurstsNotItsRate)
{
    DyingParents effects;
    effects.child.system->GetModules().emission.data.burstCount = 0;
    // With 100 per second over a one second run, a rate applied to deaths by mistake would leave
    // plenty of particles in the child.
    effects.child.system->GetModules().emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 100.0f);
    effects.parent.SpawnInto(*effects.child.system, kParticleSubEmitterDeath, 0);
    effects.parent.system->Play(true);
    effects.parent.system->Simulate(1.0f, ParticleSystem::kSimulateUseFixedTimeStep);
    EXPECT_EQ(0u, effects.parent.Store().array_size());
    EXPECT_EQ(0u, effects.child.Store().array_size()) << "a rate gives deaths nothing";
}

TEST(SubEmitterEmission, CollisionsEmitTheChildsBurstWhereParticlesHit)
{
    Effect parent(Vector3f(0.0f, 0.0f, 0.0f));
    Effect child(Vector3f(0.0f, 0.0f, 0.0f));
    child.system->GetModules().initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 5.0f);
    child.Burst(2.0f);
    // World space makes the stored positions directly comparable with the collision plane.
    parent.system->GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
    parent.system->GetModules().collision.SetEnabled(true);
    parent.SpawnInto(*child.system, kParticleSubEmitterCollision, kParticleSubInheritColor);
    // Particles 0 and 1 cross the plane y = 0 in this step; particle 2 is far above it.
    ParticleSystemParticles& store = parent.Store();
    // The store is filled by hand instead of by playing the parent, so position, speed and age at
    // the moment of the collision step are known exactly.
    store.array_reserve(32);
    store.array_resize(3);
    for (size_t i = 0; i < 3; ++i)
    {
        // Positions are those after the move. At speed -2 over 0.1 s, particles 0 and 1 came from
        // y = 0.1 and now stand at -0.1, so they crossed the plane; particle 2 came from 5.2.
        store.position.x[i] = float(i), store.position.y[i] = i == 2 ? 5.0f : -0.1f, store.position.z[i] = 0.0f;
        store.velocity.x[i] = 0.0f, store.velocity.y[i] = -2.0f, store.velocity.z[i] = 0.0f;
        store.animatedVelocity.x[i] = store.animatedVelocity.y[i] = store.animatedVelocity.z[i] = 0.0f;
        // With no size the contact lies on the plane itself and not one radius above it.
        store.size.x[i] = 0.0f;
        store.agePercent[i] = 10.0f;
        store.invStartLifetime[i] = 1.0f;
        store.randomSeed[i] = uint32_t(i);
        store.color[i] = ColorRGBA32(0, 0, 255, 255);
    }
    ParticleSystemUpdateData data;
    data.Init(parent.system, &parent.system->GetReadOnlyState(), &parent.system->GetState());
    // CacheSubEmitters must run before the collision update, as it is what makes the child known
    // to this update data. The check after it confirms that the one collision entry was counted.
    data.CacheSubEmitters(*parent.system);
    ASSERT_EQ(1u, data.collisionCount);
    // The plane is written straight into the update data, with its normal up and passing through
    // the origin, so no scene object is needed to describe it.
    data.collisionPlanes[0] = ParticleCollisionPlane{Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 77};
    data.collisionPlaneCount = 1;
    parent.system->GetModules().collision.Update(data, store, 0, 0.1f);
    data.Release();
    const ParticleSystemParticles& children = child.Store();
    ASSERT_EQ(4u, children.array_size()) << "two per hit";
    for (size_t i = 0; i < children.array_size(); ++i)
    {
        EXPECT_GE(children.position.y[i], -1e-4f) << "at the contact, not below the plane";
        // The hits are at x = 0 and x = 1, so the bound of 1.5 shuts out particle 2, which waits
        // at x = 2.
        EXPECT_LT(children.position.x[i], 1.5f);
        EXPECT_EQ(255, children.color[i].b);
        // Red tells the inherited blue from the child's default white, since both have full blue.
        EXPECT_EQ(0, children.color[i].r);
    }
}

TEST(SubEmitterEmission, TheSameChildForBirthAndDeathGetsBoth)
{
    DyingParents effects;
    effects.child.system->GetModules().emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 10.0f);
    // Looping keeps the child's rate open for the parents' whole life, whatever the child's own
    // duration.
    effects.child.system->GetReadOnlyState().looping = true;
    effects.parent.SpawnInto(*effects.child.system, kParticleSubEmitterDeath, 0);
    effects.parent.SpawnInto(*effects.child.system, kParticleSubEmitterBirth, 0);
    effects.parent.system->Play(true);
    effects.parent.system->Simulate(1.0f, ParticleSystem::kSimulateUseFixedTimeStep);
    // Births: 4 parents x 10 per second x 0.5 s (the child's burst at time 0 adds 3 each); deaths: 4 x 3.
    EXPECT_NEAR(4 * 5 + 4 * 3 + 12, double(effects.child.Store().array_size()), 4.0);
}

TEST(SubEmitterEmission, BirthsFollowTheChildsRateWithinItsDelayAndDuration)
{
    struct Case
    {
        const char* name;
        bool looping;
        float duration;
        float delay;
        float parentLifetime;
        float expected; // per parent
    };
    // At 10 per second, the expected count is the rate times the part of the parent's life that
    // lies after the delay and inside the window. A delay of 0.5 in a life of 1 leaves 0.5 s and 5
    // particles. A child that does not loop and lasts 1 s gives 10, even though the parent lives 5
    // s.
    const Case cases[] = {
        {"looping, the whole life", true, 5.0f, 0.0f, 1.0f, 10.0f},
        {"a delay longer than the life", true, 5.0f, 2.0f, 1.0f, 0.0f},
        {"a delay of half the life", true, 5.0f, 0.5f, 1.0f, 5.0f},
        {"a window shorter than the life", false, 1.0f, 0.0f, 5.0f, 10.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Effect parent(Vector3f(0.0f, 0.0f, 0.0f));
        Effect child(Vector3f(0.0f, 0.0f, 0.0f));
        parent.system->GetModules().initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, c.parentLifetime);
        parent.Burst(2.0f);
        ParticleSystemReadOnlyState& settings = child.system->GetReadOnlyState();
        settings.looping = c.looping;
        settings.lengthInSec = c.duration;
        settings.startDelay.GetWritable().Reset(kMinMaxStateScalar, c.delay);
        // The longest run is 5.5 s, so no child particle can expire and the count equals the
        // number emitted.
        child.system->GetModules().initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 100.0f);
        child.system->GetModules().emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 10.0f);
        parent.SpawnInto(*child.system, kParticleSubEmitterBirth, 0);
        parent.system->Play(true);
        // Half a second beyond the parent's life, so the whole life is covered and births after
        // the death would be noticed.
        parent.system->Simulate(c.parentLifetime + 0.5f, ParticleSystem::kSimulateUseFixedTimeStep);
        // Two parents, each allowed to be off by one particle.
        EXPECT_NEAR(2.0f * c.expected, float(child.Store().array_size()), 2.0f);
    }
}

TEST(SubEmitterEmission, InheritedLifetimeIsWhatIsLeftOfTheParents)
{
    Effect parent(Vector3f(0.0f, 0.0f, 0.0f));
    Effect child(Vector3f(0.0f, 0.0f, 0.0f));
    parent.system->GetModules().initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
    parent.Burst(1.0f);
    child.system->GetReadOnlyState().looping = true;
    child.system->GetModules().initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    child.system->GetModules().emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 10.0f);
    parent.SpawnInto(*child.system, kParticleSubEmitterBirth, kParticleSubInheritLifetime);
    parent.system->Play(true);
    // Stops halfway through the parent's 2 s, so the parent is still alive and the early children
    // have not yet run out.
    parent.system->Simulate(1.0f, ParticleSystem::kSimulateUseFixedTimeStep);
    const ParticleSystemParticles& store = child.Store();
    // About 10 births are expected in one second; 8 leaves room for the step edges and also keeps
    // the loop below from passing on an empty store.
    ASSERT_GE(store.array_size(), 8u);
    // Born while the parent had between 2 and 1 s left: lifetimes of 1..2 s.
    for (size_t i = 0; i < store.array_size(); ++i)
    {
        // The store keeps the inverse of the lifetime. A child born when the parent is 0.5 s old
        // has 1.5 s left to inherit, so its stored value is about 0.667.
        const float lifetime = 1.0f / store.invStartLifetime[i];
        EXPECT_GE(lifetime, 0.95f);
        EXPECT_LE(lifetime, 2.0f);
    }
}

TEST(SubEmitterFrame, ChainsAreDepthFirstAndASystemReachedTwiceRunsOnceAfterItsLastSpawner)
{
    const Vector3f origin(0.0f, 0.0f, 0.0f);
    Effect r(origin), first(origin), second(origin), c(origin);
    // Sorted by instance id within a type: a before b.
    const bool inOrder = first.system->GetInstanceID() < second.system->GetInstanceID();
    Effect& a = inOrder ? first : second;
    Effect& b = inOrder ? second : first;
    r.SpawnInto(*a.system, kParticleSubEmitterDeath, 0);
    r.SpawnInto(*b.system, kParticleSubEmitterDeath, 0);
    a.SpawnInto(*c.system, kParticleSubEmitterBirth, 0);
    auto order = [&]()
    {
        // The chain starts with the root already in it, and the collector appends what the root
        // reaches. Entries without a system are passed over, so only the running order and the
        // levels are compared.
        std::vector<ParticleSystem::ChainEntry> chain{{r.system, 0}};
        ParticleSystem::CollectSubEmittersRecursive(*r.system, chain, 0);
        std::vector<std::pair<ParticleSystem*, int>> out;
        for (const ParticleSystem::ChainEntry& entry : chain)
            if (entry.system != nullptr)
                out.emplace_back(entry.system, entry.level);
        return out;
    };
    using Order = std::vector<std::pair<ParticleSystem*, int>>;
    // Depth first means that c follows its spawner a before b gets its turn. Systems spawned by
    // the root share its level 0, and c one step further down has level 1.
    EXPECT_EQ((Order{{r.system, 0}, {a.system, 0}, {c.system, 1}, {b.system, 0}}), order());
    b.SpawnInto(*c.system, kParticleSubEmitterDeath, 0);
    // Now both a and b emit into c. It must wait for the later of the two, so it moves behind b,
    // and it appears once, since running it twice would advance its particles twice.
    EXPECT_EQ((Order{{r.system, 0}, {a.system, 0}, {b.system, 0}, {c.system, 1}}), order());
}

TEST(SubEmitterFrame, ChildrenRunBehindTheirSpawnerAndCyclesAreCut)
{
    DyingParents effects;
    effects.parent.SpawnInto(*effects.child.system, kParticleSubEmitterDeath, 0);
    effects.parent.system->Play(true);
    // How much time a frame covers is not fixed here, so the loop waits for the first children and
    // gives up after 60 frames instead of hanging.
    for (int frame = 0; frame < 60 && effects.child.Store().array_size() == 0; ++frame)
    {
        // Begin and End form a pair. The child's store is read only after End, when the frame's
        // work on it is finished.
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }
    // The four parents come from one burst with the same lifetime, so they die in the same update
    // and all 12 children arrive together.
    EXPECT_EQ(12u, effects.child.Store().array_size());
    // The fixture had taken the child off the manager's list, so a valid index shows that being
    // emitted into put it back.
    EXPECT_GE(effects.child.system->GetManagerIndex(), 0) << "listed while its particles live";
    EXPECT_TRUE(effects.child.system->GetState().isSubEmitter);

    // A child that spawns into its spawner: the cycle's edges are dropped with an error.
    LogCapture log;
    effects.child.SpawnInto(*effects.parent.system, kParticleSubEmitterDeath, 0);
    ParticleSystem::BeginUpdateAll();
    ParticleSystem::EndUpdateAll();
    EXPECT_GE(log.CountContaining("sub-emitters form a cycle"), 1);
    // Both systems are emptied and unlisted before their objects go, so that a later test's frame
    // updates do not find them.
    effects.parent.system->Stop(kParticleSystemStopEmittingAndClear);
    effects.child.system->Stop(kParticleSystemStopEmittingAndClear);
    effects.parent.system->RemoveFromManager();
    effects.child.system->RemoveFromManager();
}
TEST(SubEmitterFrame, AChildOfTwoRootsIsReportedAndRunsAgainBehindTheSecond)
{
    DyingParents effects;
    Effect second(Vector3f(-5.0f, 0.0f, 0.0f));
    // The same lifetime as the other parents, so both roots lose their particles around the same
    // time.
    second.system->GetModules().initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 0.5f);
    second.Burst(1.0f);
    effects.parent.SpawnInto(*effects.child.system, kParticleSubEmitterDeath, 0);
    second.SpawnInto(*effects.child.system, kParticleSubEmitterDeath, 0);
    effects.parent.system->Play(true);
    second.system->Play(true);
    LogCapture log;
    // Waits for the full 15, that is 4 x 3 from the first root and 1 x 3 from the second, because
    // the two roots' deaths need not fall in the same frame.
    for (int frame = 0; frame < 60 && effects.child.Store().array_size() < 15; ++frame)
    {
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }
    EXPECT_EQ(15u, effects.child.Store().array_size()) << "three for each of five deaths";
    EXPECT_GE(log.CountContaining("Sub-emitters must be children of the system that spawns them"), 1);
    // The child is cleared as well, since its particles live 5 s and it would otherwise still be
    // listed.
    for (ParticleSystem* system : {effects.parent.system, second.system, effects.child.system})
    {
        system->Stop(kParticleSystemStopEmittingAndClear);
        system->RemoveFromManager();
    }
}
} // namespace sub_emitter_tests

#include "Runtime/Graphics/Mesh/Asset/Mesh.h"

namespace sub_emitter_tests
{
// A child whose shape is a mesh places the particles its spawner's job emits on that mesh.
TEST(SubEmitterEmission, AChildOnAMeshShapePlacesItsInheritedParticlesOnTheMesh)
{
    Mesh* mesh = Object::Produce<Mesh>();
    // A right triangle in the plane z = 0 with legs of length 1, chosen because membership is easy
    // to test: both coordinates at least 0 and their sum at most 1.
    const Vector3f corners[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(corners, 3);
    const uint16_t triangle[3] = {0, 1, 2};
    mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles);
    {
        // The inner block destroys both systems, and with them the shape that refers to the mesh,
        // before the mesh itself is destroyed below.
        DyingParents effects;
        ShapeModule& shape = effects.child.system->GetModules().shape;
        shape.SetEnabled(true);
        shape.type = ShapeModule::kMesh;
        shape.placementMode = 2;
        shape.mesh = PPtr<Mesh>(mesh);
        effects.parent.SpawnInto(*effects.child.system, kParticleSubEmitterDeath, 0);
        effects.parent.system->Play(true);
        // One run of 0.6 s covers both the birth and the death of the parents, who live 0.5 s.
        effects.parent.system->Simulate(0.6f, ParticleSystem::kSimulateUseFixedTimeStep);
        const ParticleSystemParticles& store = effects.child.Store();
        ASSERT_EQ(12u, store.array_size());
        for (size_t i = 0; i < store.array_size(); ++i)
        {
            // The parent's place in the child's space, plus a point of the triangle.
            const float u = store.position.x[i] - 5.0f, v = store.position.y[i] + 10.0f;
            EXPECT_GE(u, -1e-4f) << i;
            EXPECT_GE(v, -1e-4f) << i;
            EXPECT_LE(u + v, 1.0f + 1e-4f) << i;
            EXPECT_NEAR(0.0f, store.position.z[i], 1e-4f) << i;
        }
        // Without this, placing all the particles on a single corner would satisfy the bounds
        // checked in the loop.
        EXPECT_NE(store.position.x[0], store.position.x[1]) << "spread over the triangle";
    }
    DestroySingleObject(mesh);
}
} // namespace sub_emitter_tests
