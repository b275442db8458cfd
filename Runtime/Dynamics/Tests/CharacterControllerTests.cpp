/*
 * Walks capsule controllers through a small box scene and checks where they stop, which collision
 * flags they report and which hits they send. A ControllerScene owns the physics world and hooks
 * RecordHit into the message system; a test then places a controller, moves it and reads its
 * transform. Hits travel from Move through the message handler into a static list, so a test sees
 * them only after it has made the controller's object listen. That list and the optional action
 * run on each hit are shared by the whole program and reset by the scene's constructor, so scenes
 * must not overlap in time.
 */
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace character_controller_tests
{
using namespace physics_tests;

// Built on first use and kept for the life of the program, because the message callback is a plain
// function with no test object to write to.
std::vector<ControllerColliderHitData>& Hits()
{
    static std::vector<ControllerColliderHitData> hits;
    return hits;
}
// Runs inside the hit message, while the Move that caused it is still under way. Empty means that
// hits are only recorded.
std::function<void()>& OnHit()
{
    static std::function<void()> action;
    return action;
}

// Stores a copy of the hit, so the list stays usable after the message's own data is gone. The
// copy is made before the action runs, so a hit counts even when the action removes the
// controller.
void RecordHit(Object*, int, MessageData& data)
{
    Hits().push_back(*data.GetData<ControllerColliderHitData*>());
    // Calling an empty std::function throws, so the usual case of no action has to be skipped.
    if (OnHit())
        OnHit()();
}

// A ground whose top is y = 0, and controllers standing on it.
class ControllerScene
{
public:
    ControllerScene()
    {
        // Results of an earlier test would otherwise be counted in this one.
        Hits().clear();
        OnHit() = nullptr;
        MessageHandler& handler = MessageHandler::Get();
        CharacterController::InitializeClass();
        // The receiver is bound to the mesh filter type, not to the controller, so hits are
        // recorded only for objects that a test passes to world.Listen.
        handler.RegisterMessageCallback(GetRuntimeTypeStorage(kRuntimeTypeDecl_MeshFilter), kControllerColliderHit,
                                        &RecordHit, nullptr);
        handler.ResolveCallbacks();
        // The centre at -0.5 plus half the height of 1 puts the top at 0. The sides lie 20 units
        // from the origin, beyond the end of each walk.
        world.Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(40, 1, 40), false);
    }
    // The action may hold a pointer to a controller of this scene. This body runs before the world
    // member is destroyed, so no hit during teardown can reach the action.
    ~ControllerScene() { OnHit() = nullptr; }

    // Default controller (height 2, radius 0.3, skin 0.08) resting on the ground at x, z.
    CharacterController* Controller(float x = 0.0f, float y = 1.08f, float z = 0.0f)
    {
        // The default y of 1.08 is half the height, 1, plus the skin of 0.08 that is kept above
        // the ground.
        GameObject* go = world.MakeObject("Player", Vector3f(x, y, z));
        auto* controller = static_cast<CharacterController*>(AddComponent(*go, TypeOf<CharacterController>()));
        controller->SetRadius(0.3f); // adding fits the radius to the (empty) bounds
        return controller;
    }
    // Reads the transform and not the kit controller, so the tests check what a move wrote back to
    // the scene.
    Vector3f Position(CharacterController* controller) const
    {
        return controller->QueryComponent<Transform>()->GetPosition();
    }
    // Walks by step per move, with a little gravity, and answers the last flags.
    uint32_t Walk(CharacterController* controller, const Vector3f& step, int moves)
    {
        // Flags are replaced by each move and not gathered, so a contact seen only midway through
        // a walk is lost. With no moves the answer is 0.
        uint32_t flags = 0;
        for (int i = 0; i < moves; ++i)
            flags = controller->Move(step + Vector3f(0, -0.05f, 0));
        return flags;
    }

    // As a member it is built before the constructor body runs, so the ground can be added there.
    PhysicsWorld world;
};

TEST(CharacterControllerShape, ExtentsFollowTheLossyScale)
{
    ControllerScene scene;
    struct Case
    {
        Vector3f scale;
        float height, radius, kitRadius, kitLength;
    } cases[] = {
        {Vector3f(1, 1, 1), 2.0f, 0.3f, 0.3f, 1.4f},
        {Vector3f(2, 1, 3), 2.0f, 0.3f, 0.9f, 0.2f},
        {Vector3f(1, 1, 1), 0.5f, 0.3f, 0.3f, 1e-5f}, // shorter than both caps
    };
    for (const Case& c : cases)
    {
        CharacterController* controller = scene.Controller(0, 5, 0);
        controller->QueryComponent<Transform>()->SetLocalScale(c.scale);
        controller->SetRadius(c.radius);
        controller->SetHeight(c.height);
        float r = 0, length = 0;
        controller->GetGlobalExtents(r, length);
        EXPECT_NEAR(c.kitRadius, r, 1e-6f);
        EXPECT_NEAR(c.kitLength, length, 1e-6f);
        // The kit's own controller must agree with the computed extents, which shows that the
        // setters reached the live object.
        ASSERT_NE(nullptr, controller->GetKitController());
        EXPECT_NEAR(c.kitRadius, controller->GetKitController()->GetRadius(), 1e-6f);
        EXPECT_NEAR(c.kitLength, controller->GetKitController()->GetHeight(), 1e-6f);
        // Each case places its controller at the same spot, so the last one has to go first.
        DestroyObjectHighLevel(&controller->GetGameObject());
    }
}

// The limit is the whole scaled height, 1.4 + 0.3 * 2 = 2.0, and 2.5 exceeds it. The controller is
// then left without a kit object or shape, and Move must cope with that.
TEST(CharacterControllerShape, TooHighStepOffsetFailsCreation)
{
    ControllerScene scene;
    CharacterController* controller = scene.Controller(0, 5, 0);
    LogCapture log;
    controller->SetStepOffset(2.5f);
    controller->Create(nullptr);
    EXPECT_EQ(nullptr, controller->GetKitController());
    EXPECT_EQ(nullptr, controller->GetShape());
    EXPECT_EQ(1u, log.CountContaining("Step Offset must be less or equal to 1.4 + 0.3 * 2"));
    EXPECT_EQ(0u, log.CountContaining("Uncaught error"));
    Vector3f before = scene.Position(controller);
    // With no kit controller a move reports no contact and leaves the transform where it was.
    EXPECT_EQ(0u, controller->Move(Vector3f(1, 0, 0)));
    EXPECT_EQ(before.x, scene.Position(controller).x);
}

TEST(CharacterControllerShape, CannotBeATrigger)
{
    ControllerScene scene;
    CharacterController* controller = scene.Controller();
    LogCapture log;
    controller->SetIsTrigger(true);
    EXPECT_FALSE(controller->GetIsTrigger());
    EXPECT_EQ(1u, log.CountContaining("A Character Controller cannot be a trigger."));
}

// Forty moves of 0.1 would reach x = 4 on open ground, so the controller spends the later ones
// pressed against the wall and the last flags still show the side contact.
TEST(CharacterControllerMove, StopsAtAWallAndSlidesAlongIt)
{
    ControllerScene scene;
    BoxCollider* wall =
        scene.world.Box("Wall", Vector3f(3, 2, 0), Vector3f(1, 4, 40), false)->QueryComponent<BoxCollider>();
    CharacterController* controller = scene.Controller();
    uint32_t flags = scene.Walk(controller, Vector3f(0.1f, 0, 0), 40);
    EXPECT_TRUE(flags & physkit::kControllerCollisionSides);
    EXPECT_TRUE(controller->IsGrounded());
    // The face is at x = 2.5: the capsule keeps its radius and skin away.
    EXPECT_NEAR(2.5f - 0.3f - 0.08f, scene.Position(controller).x, 0.02f);
    EXPECT_NEAR(1.08f, scene.Position(controller).y, 0.02f);

    // Pushing diagonally into the wall keeps the along-wall part.
    float z = scene.Position(controller).z;
    scene.Walk(controller, Vector3f(0.1f, 0, 0.1f), 10);
    EXPECT_NEAR(z + 1.0f, scene.Position(controller).z, 0.05f);
    EXPECT_NEAR(2.5f - 0.3f - 0.08f, scene.Position(controller).x, 0.02f);
    EXPECT_TRUE(Hits().empty()); // nobody listens: nothing recorded
    (void)wall;
}

// The two heights lie on either side of the default step offset. Thirty moves of 0.1 cover 3
// units, enough to get well onto the low step, where the centre rests at 0.2 + 1.08 = 1.28.
TEST(CharacterControllerMove, ClimbsStepsUpToTheStepOffset)
{
    struct Case
    {
        float stepHeight;
        bool climbs;
    } cases[] = {{0.2f, true}, {0.5f, false}};
    for (const Case& c : cases)
    {
        // A new scene for each case removes the previous step along with its controller.
        ControllerScene scene;
        // The step's near face is at x = 1.5.
        scene.world.Box("Step", Vector3f(3, c.stepHeight * 0.5f, 0), Vector3f(3, c.stepHeight, 40), false);
        CharacterController* controller = scene.Controller();
        uint32_t flags = scene.Walk(controller, Vector3f(0.1f, 0, 0), 30);
        Vector3f p = scene.Position(controller);
        if (c.climbs)
        {
            EXPECT_GT(p.x, 2.5f) << c.stepHeight;
            EXPECT_NEAR(c.stepHeight + 1.08f, p.y, 0.03f) << c.stepHeight;
            EXPECT_FALSE(flags & physkit::kControllerCollisionSides);
        }
        else
        {
            // The capsule's centre must stay at least its radius of 0.3 short of the face, so
            // below 1.2.
            EXPECT_LT(p.x, 1.5f - 0.3f) << c.stepHeight;
            EXPECT_GT(p.x, 1.0f) << c.stepHeight;
            EXPECT_NEAR(1.08f, p.y, 0.02f) << c.stepHeight;
            EXPECT_TRUE(flags & physkit::kControllerCollisionSides);
        }
        EXPECT_TRUE(flags & physkit::kControllerCollisionDown);
    }
}

// The controller starts 1.92 above its resting height. The first move of 0.1 touches nothing, and
// the 30 that follow offer 3 units of fall, more than the 1.82 left.
TEST(CharacterControllerMove, GroundedOnlyOnceItLands)
{
    ControllerScene scene;
    CharacterController* controller = scene.Controller(0, 3, 0);
    EXPECT_EQ(0u, controller->Move(Vector3f(0, -0.1f, 0)));
    EXPECT_FALSE(controller->IsGrounded());
    for (int i = 0; i < 30; ++i)
        controller->Move(Vector3f(0, -0.1f, 0));
    EXPECT_TRUE(controller->IsGrounded());
    // Equality, not a bit test: standing on open ground must not report a side contact as well.
    EXPECT_EQ(uint32_t(physkit::kControllerCollisionDown), controller->GetCollisionFlags());
    EXPECT_NEAR(1.08f, scene.Position(controller).y, 0.02f);
    // Moving up into the air clears the flag; a ceiling sets "above".
    scene.world.Box("Ceiling", Vector3f(0, 3.5f, 0), Vector3f(4, 1, 4), false);
    // The centre rises from 1.08 to 1.58, so the top with its skin is at 2.66, still under the
    // ceiling's lower face at 3.
    EXPECT_EQ(0u, controller->Move(Vector3f(0, 0.5f, 0)));
    EXPECT_FALSE(controller->IsGrounded());
    EXPECT_EQ(uint32_t(physkit::kControllerCollisionUp), controller->Move(Vector3f(0, 1.0f, 0)));
    EXPECT_NEAR(3.0f - 1.0f - 0.08f, scene.Position(controller).y, 0.02f);
    // Shorter than the minimum move distance: not performed.
    Vector3f before = scene.Position(controller);
    EXPECT_EQ(0u, controller->Move(Vector3f(0.0005f, 0, 0)));
    EXPECT_EQ(before.x, scene.Position(controller).x);
}

// The held box spans x = 0.35 to 0.85, directly in the capsule's path, so it would stop the walk
// at once if children counted as obstacles.
TEST(CharacterControllerMove, OwnChildrenAndIgnoredLayersDoNotBlock)
{
    ControllerScene scene;
    CharacterController* controller = scene.Controller();
    GameObject* child = scene.world.Box("Held", Vector3f(0.6f, 1.08f, 0), Vector3f(0.5f, 0.5f, 0.5f), false);
    child->QueryComponent<Transform>()->SetParent(controller->QueryComponent<Transform>());
    GameObject* wall = scene.world.Box("Glass", Vector3f(3, 2, 0), Vector3f(1, 4, 40), false);
    wall->SetLayer(8);
    controller->GetGameObject().SetLayer(9);
    scene.world.manager->IgnoreCollision(8, 9, true);
    scene.Walk(controller, Vector3f(0.1f, 0, 0), 50);
    // Fifty moves of 0.1 make the full 5 units, through a wall that spans 2.5 to 3.5.
    EXPECT_NEAR(5.0f, scene.Position(controller).x, 0.02f);
    scene.world.manager->IgnoreCollision(8, 9, false);
    // With the layers colliding again, the way back ends at the wall's far face, 3.5, plus radius
    // and skin.
    scene.Walk(controller, Vector3f(-0.1f, 0, 0), 40);
    EXPECT_NEAR(3.5f + 0.38f, scene.Position(controller).x, 0.02f);
}

// The gap between the centres is both radii, 0.6, and a single skin of 0.08, so the walker stops
// at 1.32.
TEST(CharacterControllerMove, OtherControllersBlock)
{
    ControllerScene scene;
    CharacterController* a = scene.Controller(0, 1.08f, 0);
    scene.Controller(2, 1.08f, 0);
    scene.Walk(a, Vector3f(0.1f, 0, 0), 30);
    EXPECT_NEAR(2.0f - 0.6f - 0.08f, scene.Position(a).x, 0.02f);
}

// From x = 2.0 the capsule can go only 0.12 before the wall stops it, so a move of 0.5 is sure to
// hit.
TEST(CharacterControllerHits, EveryHitReachesTheListeningObject)
{
    ControllerScene scene;
    BoxCollider* wall =
        scene.world.Box("Wall", Vector3f(3, 2, 0), Vector3f(1, 4, 40), false)->QueryComponent<BoxCollider>();
    CharacterController* controller = scene.Controller(2.0f, 1.08f, 0);
    scene.world.Listen(controller->GetGameObject(), 0);
    controller->Move(Vector3f(0.5f, -0.05f, 0));
    // The wall, then the ground the step lift comes back down to.
    ASSERT_EQ(2u, Hits().size());
    EXPECT_NEAR(1.0f, Hits()[1].normal.y, 1e-3f);
    const ControllerColliderHitData& hit = Hits()[0];
    EXPECT_EQ(controller, hit.controller);
    EXPECT_EQ(wall, hit.collider);
    // The normal points from the wall back towards the controller.
    EXPECT_NEAR(-1.0f, hit.normal.x, 1e-3f);
    EXPECT_NEAR(2.5f, hit.point.x, 0.01f);
    // The whole requested move, as one direction and length.
    float length = std::sqrt(0.5f * 0.5f + 0.05f * 0.05f);
    EXPECT_NEAR(0.5f / length, hit.moveDirection.x, 1e-5f);
    EXPECT_NEAR(length, hit.moveLength, 1e-5f);
    EXPECT_FALSE(hit.push);

    // Landing on the ground is a hit too.
    Hits().clear();
    controller->Move(Vector3f(0, -0.2f, 0));
    ASSERT_EQ(1u, Hits().size());
    EXPECT_NEAR(1.0f, Hits()[0].normal.y, 1e-3f);
}

// The wall's hit disables the controller in the middle of the move. The rest of the move is
// dropped: the transform keeps its starting x of 1 and no flags are stored.
TEST(CharacterControllerHits, AHandlerThatRemovesTheControllerEndsTheMove)
{
    ControllerScene scene;
    scene.world.Box("Wall", Vector3f(3, 2, 0), Vector3f(1, 4, 40), false);
    CharacterController* controller = scene.Controller(1.0f, 1.08f, 0);
    scene.world.Listen(controller->GetGameObject(), 0);
    OnHit() = [controller] { controller->SetEnabled(false); };
    controller->Move(Vector3f(1.5f, -0.05f, 0));
    EXPECT_EQ(1u, Hits().size()); // the ground's hit is never sent
    EXPECT_EQ(nullptr, controller->GetKitController());
    EXPECT_NEAR(1.0f, scene.Position(controller).x, 1e-6f);
    EXPECT_EQ(0u, controller->GetCollisionFlags());
}

// The quaternion is a quarter turn about y. A gravity weight of 0 leaves the given delta as the
// only motion.
TEST(CharacterControllerRootMotion, MovesByTheDeltaAndTakesTheRotation)
{
    ControllerScene scene;
    CharacterController* controller = scene.Controller();
    RootMotionData motion;
    motion.deltaPosition = Vector3f(0.5f, 0, 0);
    motion.targetRotation = Quaternionf(0, 0.70710678f, 0, 0.70710678f);
    motion.gravityWeight = 0.0f;
    controller->ApplyRootMotionBuiltin(motion);
    EXPECT_TRUE(motion.didApply);
    EXPECT_NEAR(0.5f, scene.Position(controller).x, 1e-4f);
    EXPECT_NEAR(0.70710678f, controller->QueryComponent<Transform>()->GetRotation().y, 1e-5f);

    // A disabled controller leaves root motion to the animator.
    controller->SetEnabled(false);
    RootMotionData ignored;
    ignored.deltaPosition = Vector3f(0.5f, 0, 0);
    controller->ApplyRootMotionBuiltin(ignored);
    EXPECT_FALSE(ignored.didApply);
}

// Writing the transform must also move the kit controller. Otherwise the next step would start
// from the old place and end near 0.1 instead of 10.1.
TEST(CharacterControllerPose, TeleportsWithItsTransform)
{
    ControllerScene scene;
    CharacterController* controller = scene.Controller();
    controller->QueryComponent<Transform>()->SetPosition(Vector3f(10, 1.08f, 0));
    scene.Walk(controller, Vector3f(0.1f, 0, 0), 1);
    EXPECT_NEAR(10.1f, scene.Position(controller).x, 1e-4f);
    AABB bounds = controller->GetBounds();
    // The bounds are half the height of 2 and the plain radius, without the skin.
    EXPECT_NEAR(1.0f, bounds.m_Extent.y, 1e-5f);
    EXPECT_NEAR(0.3f, bounds.m_Extent.x, 1e-5f);
}
} // namespace character_controller_tests
