// The trigger module: actions for particles inside, outside, entering and
// leaving the trigger colliders, the previous-inside bits, world positions for
// the query, the record and the "OnParticleTrigger" message.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Interfaces/ModuleInterfaces.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/Tests/AnimatedPropertyCheck.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

namespace trigger_module_tests
{
// A trigger filling the half space x > 0, for any listed collider.
class HalfSpace : public IRaycast
{
public:
    // The collider array is left unnamed and unread, so only its count matters and callers may
    // pass pointers that lead to no real collider. The radius is added to x, so a particle left of
    // the plane still counts as inside once its sphere reaches past 0.
    void FindParticleOverlaps(dynamic_array<BatchedOverlaps, 16>& batches, Collider* const*,
                              int colliderCount) const override
    {
        for (BatchedOverlaps& b : batches)
            for (int lane = 0; lane < 4; ++lane)
            {
                // End positions are recorded for each lane of each batch, which lets a test check
                // both whether a query ran and which space its positions were in.
                lastEndX.push_back(b.endX[lane]);
                b.result[lane] = colliderCount > 0 && b.endX[lane] + b.radius[lane] > 0.0f ? 1 : 0;
            }
    }
    // Mutable because the interface's query method is const, yet the fake has to remember what it
    // was asked.
    mutable std::vector<float> lastEndX;
};

// Particles at x = -2, -1, 1, 2 (at rest), in a system with one listed collider.
struct Triggered
{
    Triggered()
    {
        // The fixture puts its own member into a global slot. Two of these alive together would
        // overwrite each other, and the destructor must empty the slot before physics goes away.
        SetRaycastInterface(&physics);
        gameObject = CreateGameObject("triggered", "Transform", "ParticleSystem", nullptr);
        system = gameObject->QueryComponent<ParticleSystem>();
        // World space keeps the stored x values equal to the queried ones, so the tests can reason
        // with -2, -1, 1 and 2 directly.
        system->GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
        module().SetEnabled(true);
        ParticleSystemParticles& s = store();
        s.array_reserve(32);
        s.array_resize(4);
        const float xs[4] = {-2.0f, -1.0f, 1.0f, 2.0f};
        for (size_t i = 0; i < 4; ++i)
        {
            s.position.x[i] = xs[i], s.position.y[i] = s.position.z[i] = 0.0f;
            s.velocity.x[i] = s.velocity.y[i] = s.velocity.z[i] = 0.0f;
            s.animatedVelocity.x[i] = s.animatedVelocity.y[i] = s.animatedVelocity.z[i] = 0.0f;
            s.size.x[i] = 0.2f;
            // An age of 10 percent marks a living particle; a kill shows up as 100, so the tests
            // can tell the two apart without the array shrinking.
            s.agePercent[i] = 10.0f;
        }
        data.Init(system, &system->GetReadOnlyState(), &system->GetState());
        // The collider list is filled by hand after Init, in place of the Cache call that the
        // message test uses.
        data.triggerColliders[0] = reinterpret_cast<Collider*>(&collider); // never read by the fake
        data.triggerColliderCount = 1;
    }
    ~Triggered()
    {
        DestroyObjectHighLevel(gameObject);
        SetRaycastInterface(nullptr);
    }
    TriggerModule& module() { return system->GetModules().trigger; }
    ParticleSystemParticles& store() { return system->GetParticles(); }
    void Step() { module().Update(data, store(), 0, 0.1f); }
    void MoveTo(size_t i, float x) { store().position.x[i] = x; }
    // Copies the channel into a vector so that EXPECT_EQ can compare and print whole lists, order
    // included.
    std::vector<uint32_t> List(const ParticleChannel<uint32_t>& list) const
    {
        return std::vector<uint32_t>(list.begin(), list.end());
    }
    HalfSpace physics;
    int collider = 0;
    GameObject* gameObject;
    ParticleSystem* system;
    ParticleSystemUpdateData data;
};

TEST(TriggerModule, ActionsKillOrRecordByWhereParticlesAre)
{
    struct Case
    {
        const char* what;
        // Action numbers as the expectations use them: 0 leaves the particle alone, 1 kills it, 2
        // records its index. With inside 1 and outside 0, particles 2 and 3 at x = 1 and 2 go to
        // age 100 while 0 and 1 stay at 10.
        int inside, outside;
        std::vector<float> wantAges;
        std::vector<uint32_t> wantInside, wantOutside;
    };
    const Case cases[] = {
        {"defaults kill inside", 1, 0, {10, 10, 100, 100}, {}, {}},
        {"outside killed", 0, 1, {100, 100, 10, 10}, {}, {}},
        {"both recorded", 2, 2, {10, 10, 10, 10}, {2, 3}, {0, 1}},
        {"nothing to do", 0, 0, {10, 10, 10, 10}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case needs a new fixture, because a kill changes the ages and a step changes the
        // previous-inside bits.
        Triggered t;
        t.module().inside = c.inside;
        t.module().outside = c.outside;
        t.Step();
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(c.wantAges[i], t.store().agePercent[i]) << i;
        EXPECT_EQ(c.wantInside, t.List(t.store().triggerEvents.inside));
        EXPECT_EQ(c.wantOutside, t.List(t.store().triggerEvents.outside));
        // The fake's record stays empty only if Update skipped the query, which it may do when
        // both actions are 0.
        EXPECT_EQ(c.inside == 0 && c.outside == 0, t.physics.lastEndX.empty()) << "no query without actions";
    }
}

TEST(TriggerModule, EnterAndExitFollowThePreviousInsideBits)
{
    Triggered t;
    t.module().inside = 2;
    t.module().enter = 2;
    t.module().exit = 2;
    // Three steps separate the two kinds of list. Particles 2 and 3 are new only in the first
    // step, so enter holds them once, while inside would hold six entries if it were not restarted
    // each step.
    for (int step = 0; step < 3; ++step)
        t.Step();
    EXPECT_EQ((std::vector<uint32_t>{2, 3}), t.List(t.store().triggerEvents.enter)) << "entered once";
    EXPECT_EQ((std::vector<uint32_t>{2, 3}), t.List(t.store().triggerEvents.inside)) << "the last step's only";
    // Particle 3 goes from 2 to -3 and leaves; particle 0 goes from -2 to 3 and enters. Both
    // changes fall in the same step.
    t.MoveTo(3, -3.0f);
    t.MoveTo(0, 3.0f);
    t.Step();
    EXPECT_EQ((std::vector<uint32_t>{3}), t.List(t.store().triggerEvents.exit));
    // Particle 0 is appended behind the entries of the first step, so the enter list gathers
    // across steps until the messages are sent.
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 0}), t.List(t.store().triggerEvents.enter));

    // Without colliders every particle inside before leaves; exit 1 kills them.
    t.module().exit = 1;
    // At this point the bits are set for particles 0 and 2 only, so those two are the ones that
    // exit 1 can kill.
    t.data.triggerColliderCount = 0;
    t.module().outside = 1;
    t.Step();
    EXPECT_EQ(100.0f, t.store().agePercent[0]);
    EXPECT_EQ(100.0f, t.store().agePercent[2]);
    EXPECT_EQ(10.0f, t.store().agePercent[1]) << "outside before: outside 1 does nothing without colliders";
    EXPECT_EQ(10.0f, t.store().agePercent[3]) << "left last step: outside before too";
    // The bit is cleared along with the kill, so the same particle would not count as leaving
    // again.
    EXPECT_FALSE(t.store().insideTrigger.test(0));
}

TEST(TriggerModule, LocalSystemsAreTestedAtWorldPositions)
{
    Triggered t;
    t.system->GetReadOnlyState().moveWithTransform = kSimulationSpaceLocal;
    t.system->GetState().localToWorld.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    t.Step();
    ASSERT_EQ(4u, t.physics.lastEndX.size());
    // The first particle is at -2 locally and the matrix adds 10, giving 8. Without the conversion
    // the fake would see -2 and spare it.
    EXPECT_EQ(8.0f, t.physics.lastEndX[0]);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(100.0f, t.store().agePercent[i]) << "all inside once moved: killed";
}

int s_TriggerMessages = 0;
void CountTriggerMessage(Object*, int, MessageData&)
{
    ++s_TriggerMessages;
}

TEST(TriggerModule, TheMessageReachesTheSystemAndTheListsEmpty)
{
    gameobject_tests::ScopedMessageHandler handler;
    // Registered for Transform because the fixture's object carries one, so a message sent to that
    // object has a receiver. Registration comes before ResolveCallbacks, and both before the
    // fixture is built.
    handler->RegisterMessageCallback(TypeOf<Transform>(), kOnParticleTrigger, &CountTriggerMessage, nullptr);
    handler->ResolveCallbacks();
    // The counter outlives a test, so a repeated run in the same process must start it from zero.
    s_TriggerMessages = 0;
    Triggered t;
    t.module().inside = 2;
    // An age far past the end comes back just above 100 after the step and the sending, so the
    // particle still counts as dead but its overshoot is gone.
    t.store().agePercent[0] = 250.0f;
    t.Step();
    t.system->SendCollisionMessages();
    EXPECT_EQ(1, s_TriggerMessages);
    EXPECT_TRUE(t.store().triggerEvents.inside.empty());
    EXPECT_FLOAT_EQ(100.00001f, t.store().agePercent[0]);
    // Without colliders resolved nothing is found: the main thread's pass leaves an empty list.
    TriggerModule::Cache(t.data);
    EXPECT_EQ(0, t.data.triggerColliderCount);
}

TEST(TriggerModule, TheRecordClampsItsActionsAndRadius)
{
    TriggerModule module(kMemParticles);
    // GetWritable takes the raw values here, and the round trip brings them into range: 5 becomes
    // 2, -1 becomes 0, and a radius scale of 0 becomes 0.0001.
    module.inside.GetWritable() = 5;
    module.exit.GetWritable() = -1;
    module.radiusScale.GetWritable() = 0.0f;
    TriggerModule read(kMemParticles);
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(module), read);
    EXPECT_EQ(2, read.inside.Get());
    EXPECT_EQ(0, read.exit.Get());
    EXPECT_FLOAT_EQ(0.0001f, read.radiusScale.Get());
    Triggered t;
    // Each case gives a property path, the value animated in and the value expected back. An
    // animated switch is a float, and 0.0005 is close enough to zero to read as off.
    const AnimatedPropertyCase cases[] = {{"TriggerModule.radiusScale", -1.0f, 0.0001f},
                                          {"TriggerModule.radiusScale", 2.0f, 2.0f},
                                          {"TriggerModule.enabled", 0.0005f, 0.0f}};
    ExpectAnimatedProperties(*t.system, cases);
}
} // namespace trigger_module_tests
