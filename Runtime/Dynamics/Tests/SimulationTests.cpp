// The step end to end over the kit: landing, resting, collision and trigger
// messages, and scene queries on the result.
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace simulation_tests
{
using physics_tests::Bit;
using physics_tests::Listener;
using physics_tests::PhysicsWorld;

// Runs 150 steps, about 100 of them after the landing, so that the settled state is tested as well
// as the first contact.
TEST(PhysicsSimulation, ABoxLandsRestsAndReportsItsCollision)
{
    PhysicsWorld world;
    // Static box top at y = 0.5; the body's bottom 5 m above it.
    GameObject* ground = world.Box("Ground", Vector3f(0, 0, 0), Vector3f(10, 1, 10), false);
    GameObject* body = world.Box("Body", Vector3f(0, 6, 0), Vector3f(1, 1, 1), true);
    uint32_t contacts = Bit(kEnterContact) | Bit(kStayContact) | Bit(kExitContact);
    Listener* bodyListener = world.Listen(*body, contacts);
    Listener* groundListener = world.Listen(*ground, contacts);
    Rigidbody* rigidbody = body->QueryComponent<Rigidbody>();

    // Steps count from 1, which leaves 0 free to mean "not landed yet".
    int landedAt = 0;
    for (int step = 1; step <= 150; ++step)
    {
        world.Step(1);
        if (landedAt == 0 && !bodyListener->received.empty())
            landedAt = step;
    }
    // Free fall of 5 m at 9.81 takes 1.01 s: fifty steps of 0.02 s.
    EXPECT_NEAR(50, landedAt, 1);
    ASSERT_GE(bodyListener->received.size(), 2u);
    EXPECT_EQ("OnCollisionEnter", bodyListener->received[0].message);
    EXPECT_EQ("OnCollisionStay", bodyListener->received[1].message);
    // The box stays on the ground through the remaining steps, so a single exit would mean the
    // contact broke while resting.
    EXPECT_EQ(0u, bodyListener->Count("OnCollisionExit"));

    // The static side sees the body; the body side sees no body on the other side.
    ASSERT_FALSE(groundListener->received.empty());
    const Collision& atGround = groundListener->received[0].collision;
    // receivingSide is the listener's own index, so the other index picks the opposite party. The
    // ground has no Rigidbody, hence the null seen from the body's side.
    EXPECT_EQ(rigidbody, atGround.body[atGround.receivingSide == 0 ? 1 : 0]);
    const Collision& atBody = bodyListener->received[0].collision;
    EXPECT_EQ(nullptr, atBody.body[atBody.receivingSide == 0 ? 1 : 0]);
    EXPECT_FALSE(atBody.contacts.empty());

    Transform* transform = body->QueryTransform();
    // The ground's top at 0.5 plus half the box's height gives 1. The 0.01 leaves room for the
    // small overlap or gap of a resting contact.
    EXPECT_NEAR(1.0f, transform->GetPosition().y, 0.01f);
    Vector3f position = rigidbody->GetPosition();
    EXPECT_FLOAT_EQ(transform->GetPosition().x, position.x);
    EXPECT_FLOAT_EQ(transform->GetPosition().y, position.y);
    EXPECT_FLOAT_EQ(transform->GetPosition().z, position.z);
}

// The trigger spans y 2.75 to 3.25. The body is 0.5 high, so it enters when its centre falls below
// 3.5 and leaves below 2.5, well within the 60 steps.
TEST(PhysicsSimulation, ABodyFallingThroughATriggerEntersStaysAndLeaves)
{
    PhysicsWorld world;
    GameObject* trigger = world.Box("Trigger", Vector3f(0, 3, 0), Vector3f(4, 0.5f, 4), false, true);
    GameObject* body = world.Box("Body", Vector3f(0, 5, 0), Vector3f(0.5f, 0.5f, 0.5f), true);
    uint32_t triggers = Bit(kEnterTrigger) | Bit(kStayTrigger) | Bit(kExitTrigger);
    Listener* listener = world.Listen(*body, triggers);
    world.Listen(*trigger, triggers);

    // Messages are grouped by step and silent steps are dropped, so front() is the step of entry
    // and back() the step of exit.
    std::vector<std::vector<std::string>> perStep;
    for (int step = 0; step < 60; ++step)
    {
        size_t before = listener->received.size();
        world.Step(1);
        std::vector<std::string> now;
        for (size_t i = before; i < listener->received.size(); ++i)
            now.push_back(listener->received[i].message);
        if (!now.empty())
            perStep.push_back(now);
    }
    ASSERT_GE(perStep.size(), 2u);
    // Enter and the first stay arrive in the same step, in that order, while the step of the exit
    // sends no stay.
    EXPECT_EQ((std::vector<std::string>{"OnTriggerEnter", "OnTriggerStay"}), perStep.front());
    EXPECT_EQ((std::vector<std::string>{"OnTriggerExit"}), perStep.back());
    EXPECT_EQ(1u, listener->Count("OnTriggerEnter"));
    EXPECT_EQ(1u, listener->Count("OnTriggerExit"));
    EXPECT_EQ(trigger->QueryComponent<Collider>(), listener->received[0].collider);
    EXPECT_LT(body->QueryTransform()->GetPosition().y, 2.0f);
    // The pair must leave the manager's stay list on exit, or stay messages would go on after the
    // body has left.
    EXPECT_EQ(0u, world.manager->GetTriggerStayCount());
}

TEST(PhysicsSimulation, RaysHitTopsPassThroughAllAndSkipTheIgnoreRaycastLayer)
{
    PhysicsWorld world;
    world.Box("Low", Vector3f(0, 0, 0), Vector3f(2, 1, 2), false);
    GameObject* high = world.Box("High", Vector3f(0, 3, 0), Vector3f(2, 1, 2), false);
    Orrery::PhysicsQuery& query = world.manager->GetPhysicsQuery();
    Ray down(Vector3f(0, 10, 0), Vector3f(0, -1, 0));

    RaycastHit hit;
    // An infinite distance is accepted. High spans y 2.5 to 3.5 and Low -0.5 to 0.5, so the
    // nearest hit is High's top at 3.5.
    ASSERT_TRUE(query.Raycast(down, INFINITY, hit, kDefaultRaycastLayers, 0));
    EXPECT_NEAR(3.5f, hit.point.y, 1e-4f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-5f);
    EXPECT_EQ(-1, hit.faceID);
    EXPECT_EQ(high->QueryComponent<Collider>(), hit.collider);
    EXPECT_EQ(2u, query.RaycastAll(down, 100.0f, kDefaultRaycastLayers, 0).size());

    // Layer 2 is skipped by the default mask and found by its own bit; the
    // layer change reaches the shape through the layer message.
    high->SetLayer(2);
    ASSERT_TRUE(query.Raycast(down, 100.0f, hit, kDefaultRaycastLayers, 0));
    EXPECT_NEAR(0.5f, hit.point.y, 1e-4f);
    ASSERT_TRUE(query.Raycast(down, 100.0f, hit, 1 << 2, 0));
    EXPECT_NEAR(3.5f, hit.point.y, 1e-4f);

    // A ray starting inside a box does not report it.
    Ray inside(Vector3f(0, 3, 0), Vector3f(0, -1, 0));
    // The ray starts at High's centre. The mask ~0 includes layer 2, so High is passed over
    // because the ray begins inside it, not because of its layer.
    ASSERT_TRUE(query.Raycast(inside, 100.0f, hit, ~0, 0));
    EXPECT_NEAR(0.5f, hit.point.y, 1e-4f);
}

// Interaction 1 ignores triggers and 2 hits them whatever the setting; 0 follows the setting. The
// trigger is the only shape in the ray's path, so the result depends on the rule alone.
TEST(PhysicsSimulation, TriggersAreHitByTheQueryRule)
{
    PhysicsWorld world;
    world.Box("Trigger", Vector3f(0, 0, 0), Vector3f(2, 1, 2), false, true);
    Orrery::PhysicsQuery& query = world.manager->GetPhysicsQuery();
    Ray down(Vector3f(0, 10, 0), Vector3f(0, -1, 0));
    struct Case
    {
        bool setting;
        int interaction;
        bool hit;
    };
    // Values outside 0 to 2 leave the rule to the setting.
    const Case cases[] = {{true, 0, true},   {true, 1, false}, {false, 2, true},
                          {false, 0, false}, {true, 7, true},  {false, -3, false}};
    for (const Case& c : cases)
    {
        world.manager->SetQueriesHitTriggers(c.setting);
        RaycastHit hit;
        EXPECT_EQ(c.hit, query.Raycast(down, 100.0f, hit, ~0, c.interaction)) << c.setting << " " << c.interaction;
    }
}

// Asks for times far after and far before the steps to show that the factor is held between 0 and
// 1.
TEST(PhysicsSimulation, InterpolationFollowsTheStepsAndNeverRunsAhead)
{
    PhysicsWorld world;
    // Before any step there is no step length: the factor is 1, not a division by 0.
    EXPECT_EQ(1.0f, world.manager->GetInterpolationFactor(0.0));
    GameObject* body = world.Box("Body", Vector3f(0, 10, 0), Vector3f(1, 1, 1), true);
    body->QueryComponent<Rigidbody>()->SetInterpolation(1);
    world.Step(2);
    // Together the two checks pin the factor to exactly 1: a time far past the last step must not
    // extrapolate the pose.
    EXPECT_GE(world.manager->GetInterpolationFactor(1e9), 1.0f);
    EXPECT_LE(world.manager->GetInterpolationFactor(1e9), 1.0f);
    EXPECT_EQ(0.0f, world.manager->GetInterpolationFactor(-1e9));
}

// Zero is refused with the same message as a negative time, hence two log entries. The body hangs
// under gravity, so any step that ran would have moved it from 10.
TEST(PhysicsSimulation, SimulateRefusesStepsOfZeroOrLess)
{
    PhysicsWorld world;
    GameObject* body = world.Box("Body", Vector3f(0, 10, 0), Vector3f(1, 1, 1), true);
    LogCapture log;
    world.manager->Simulate(0.0f);
    world.manager->Simulate(-1.0f);
    EXPECT_EQ(2u, log.CountContaining("Physics.Simulate(...) was called with a negative time. This is not supported "
                                      "therefore the simulation was not run."));
    EXPECT_FLOAT_EQ(10.0f, body->QueryTransform()->GetPosition().y);
}
} // namespace simulation_tests
