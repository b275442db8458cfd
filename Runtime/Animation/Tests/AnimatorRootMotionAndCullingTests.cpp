// An Animator's root motion: the frame's motion of its clips turned into the
// component's deltas and velocities in world space, applied to its transform by
// the built-in step unless a script's "OnAnimatorMove" or a body's
// "OnAnimatorMoveBuiltin" takes it; the avatar data set it evaluates into; and
// its visibility culling by the renderers below it.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Interfaces/RendererVisibility.h"
#include "Runtime/Interfaces/RootMotionData.h"
#include "PlatformDependent/iPhonePlayer/System/Time.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/marionet/animation/Avatar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace animator_root_motion_tests
{
using namespace marionet;
using namespace marionet::animation;
using animator_test_support::MakeWalk;
using animator_test_support::OneStateController;

// What the handlers on the walker's game object saw.
struct Log
{
    int moves = 0;
    int builtins = 0;
    RootMotionData builtin;
    bool applyInBuiltin = false; // the stand-in body takes the motion
} g_Log;

void OnMove(Object*, int, MessageData&)
{
    ++g_Log.moves;
}

void OnMoveBuiltin(Object*, int, MessageData& data)
{
    ++g_Log.builtins;
    RootMotionData* motion = data.GetData<RootMotionData*>();
    ASSERT_NE(nullptr, motion);
    g_Log.builtin = *motion;
    if (g_Log.applyInBuiltin)
        motion->didApply = true;
}

// A "Walker" inside a "Room", moved by an Animator playing a walk of 2 m/s forwards.
class AnimatorRootMotionTest : public director_test::DirectorFixture
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(director_test::StartEngineOnce());
        MessageHandler::Get().ResolveCallbacks();
    }
    void SetUp() override
    {
        DirectorFixture::SetUp();
        g_Log = Log();
        m_Walk = MakeWalk(2.0f);
        dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
        clips.push_back(PPtr<AnimationClip>(m_Walk));
        m_Controller = Object::Produce<AnimatorController>(0, kMemAnimation);
        EXPECT_TRUE(m_Controller->SetAsset(OneStateController(m_Controller->GetAllocator()), 0, {}, clips));
        m_Controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Room = CreateGameObject("Room", "Transform", nullptr);
        m_Walker = CreateGameObject("Walker", "Transform", nullptr);
        Walker().SetParent(m_Room->QueryTransform());
        m_Body = CreateGameObject("Body", "Transform", "MeshRenderer", nullptr);
        m_Body->QueryTransform()->SetParent(&Walker());
        m_Tip = CreateGameObject("Tip", "Transform", "MeshRenderer", nullptr);
        m_Tip->QueryTransform()->SetParent(m_Body->QueryTransform());
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(m_Room);
        GetDirectorManager().ProcessPlayStateChanges();
        DirectorFixture::TearDown();
        DestroySingleObject(m_Walk);
        DestroySingleObject(m_Controller);
    }
    Animator& AddAnimator(bool applyRootMotion)
    {
        Animator* animator = static_cast<Animator*>(AddComponent(*m_Walker, TypeOf<Animator>()));
        EXPECT_NE(nullptr, animator);
        animator->SetApplyRootMotion(applyRootMotion);
        animator->SetRuntimeAnimatorController(m_Controller);
        return *animator;
    }
    static void Frame(float deltaTime) { animator_test_support::Frame(deltaTime); }
    // Handlers on the Animator type: the walker's own game object receives them.
    static void Handle(gameobject_tests::ScopedMessageHandler& handler, bool move, bool builtin)
    {
        if (move)
            handler->RegisterMessageCallback(TypeOf<Animator>(), kOnAnimatorMove, &OnMove, nullptr);
        if (builtin)
            handler->RegisterMessageCallback(TypeOf<Animator>(), kOnAnimatorMoveBuiltin, &OnMoveBuiltin,
                                             GetBuiltinType(kBuiltinType_RootMotionData));
        handler->ResolveCallbacks();
    }
    Transform& Walker() const { return *m_Walker->QueryTransform(); }

    AnimationClip* m_Walk = nullptr;
    AnimatorController* m_Controller = nullptr;
    GameObject* m_Room = nullptr;
    GameObject* m_Walker = nullptr;
    GameObject* m_Body = nullptr; // below the walker, with a renderer
    GameObject* m_Tip = nullptr;  // below the body, with a renderer; the clip moves it
};

TEST_F(AnimatorRootMotionTest, AWalkMovesItsTransformInWorldSpaceByTheFramesMotion)
{
    // The room turned a quarter about y and scaled by 2: forwards is world +x, twice as far.
    Transform& room = *m_Room->QueryTransform();
    room.SetLocalPosition(Vector3f(10, 0, 0));
    room.SetLocalRotation(Quaternionf(0, 0.70710678f, 0, 0.70710678f));
    room.SetLocalScale(Vector3f(2, 2, 2));
    Animator& animator = AddAnimator(true);
    ASSERT_TRUE(animator.IsAvatarDataSetReady());
    Frame(0.25f);
    ASSERT_TRUE(animator.GetBindingsReady());
    ASSERT_NE(nullptr, animator.GetAvatarOutput()->m_MotionOutput);
    EXPECT_TRUE(animator.GetEvaluationConstant().m_HasRootMotion);
    Frame(0.25f);
    // Half a metre of clip motion a frame, twice as far in the scaled room, along world +x.
    EXPECT_NEAR(1.0f, animator.GetDeltaPosition().x, 1e-4f);
    EXPECT_NEAR(0.0f, animator.GetDeltaPosition().z, 1e-4f);
    EXPECT_NEAR(4.0f, animator.GetVelocity().x, 1e-3f);
    EXPECT_NEAR(0.0f, animator.GetAngularVelocity().y, 1e-5f);
    const Vector3f before = Walker().GetPosition();
    Frame(0.25f);
    const Vector3f after = Walker().GetPosition();
    EXPECT_NEAR(1.0f, after.x - before.x, 1e-3f);
    EXPECT_NEAR(0.0f, after.z - before.z, 1e-3f);
    // The animation pass places the tip at the clip's time.
    EXPECT_NEAR(0.75f, m_Tip->QueryTransform()->GetLocalPosition().x, 1e-4f);
    // Stored in the room's space: half a metre along the room's own z.
    EXPECT_NEAR(0.5f, Walker().GetLocalPosition().z - room.InverseTransformPoint(before).z, 1e-3f);
}

TEST_F(AnimatorRootMotionTest, AScriptsOnAnimatorMoveOrABodyTakesTheMotionAndTheTransformStays)
{
    struct Case
    {
        const char* name;
        bool scriptMove;
        bool bodyApplies;
        int expectedBuiltins;
    };
    const Case cases[] = {
        {"a script's OnAnimatorMove", true, false, 0},
        {"a body that applies it", false, true, 2},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        gameobject_tests::ScopedMessageHandler handler;
        Handle(handler, test.scriptMove, true);
        g_Log = Log();
        g_Log.applyInBuiltin = test.bodyApplies;
        Animator& animator = AddAnimator(true);
        Frame(0.25f);
        Frame(0.25f);
        EXPECT_EQ(test.scriptMove ? 2 : 0, g_Log.moves);
        EXPECT_EQ(test.expectedBuiltins, g_Log.builtins);
        // The motion is still measured for whoever applies it.
        EXPECT_NEAR(0.5f, animator.GetDeltaPosition().z, 1e-4f);
        if (test.bodyApplies)
        {
            EXPECT_NEAR(0.5f, g_Log.builtin.deltaPosition.z, 1e-4f);
            EXPECT_FLOAT_EQ(1.0f, g_Log.builtin.targetRotation.w);
            EXPECT_FALSE(g_Log.builtin.didApply);
        }
        EXPECT_EQ(Vector3f(0, 0, 0), Walker().GetLocalPosition());
        DestroyObjectHighLevel(&animator);
        GetDirectorManager().ProcessPlayStateChanges();
    }
}

TEST_F(AnimatorRootMotionTest, WithoutApplyingRootMotionOrWithAZeroStepNothingMoves)
{
    {
        gameobject_tests::ScopedMessageHandler handler;
        Handle(handler, false, true);
        Animator& animator = AddAnimator(false);
        Frame(0.25f);
        Frame(0.25f);
        EXPECT_EQ(0, g_Log.builtins); // the built-in step runs only when root motion is applied
        EXPECT_NEAR(0.5f, animator.GetDeltaPosition().z, 1e-4f);
        EXPECT_EQ(Vector3f(0, 0, 0), Walker().GetLocalPosition());
        DestroyObjectHighLevel(&animator);
        GetDirectorManager().ProcessPlayStateChanges();
    }
    Animator& animator = AddAnimator(true);
    Frame(0.0f);
    Frame(0.0f);
    EXPECT_EQ(Vector3f(0, 0, 0), animator.GetVelocity());
    EXPECT_EQ(Vector3f(0, 0, 0), animator.GetDeltaPosition());
    EXPECT_EQ(Vector3f(0, 0, 0), Walker().GetLocalPosition());
    // A zero step keeps the first evaluation pending; a real one ends it.
    EXPECT_TRUE(animator.GetAvatarMemory()->m_FirstEval);
    Frame(0.25f);
    EXPECT_FALSE(animator.GetAvatarMemory()->m_FirstEval);
}
// Which renderers the stand-in culling saw in its last pass.
std::set<const Orrery::Component*> g_Seen;

// A time manager in the context whose frames follow a clock that never moves:
// a frame at time scale 0 has a zero step, one at scale 1 the minimum step.
class ScopedTimeManager
{
public:
    ScopedTimeManager()
    {
        m_Previous = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        m_Time = Object::Produce<TimeManager>();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        SetTimeSinceStartupSource([]() { return 0.0; });
        GetTimeSinceStartup();
        m_Time->ResetTime(true);
        m_Time->Update(); // the first frame after a reset only starts the clock
    }
    ~ScopedTimeManager()
    {
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Previous);
        SetTimeSinceStartupSource(nullptr);
        DestroySingleObject(m_Time);
    }
    ScopedTimeManager(const ScopedTimeManager&) = delete;
    ScopedTimeManager& operator=(const ScopedTimeManager&) = delete;
    TimeManager& Time() { return *m_Time; }
    void Frame(float scale)
    {
        m_Time->SetTimeScale(scale);
        m_Time->Update();
    }

private:
    Object* m_Previous = nullptr;
    TimeManager* m_Time = nullptr;
};

class AnimatorCullingTest : public AnimatorRootMotionTest
{
protected:
    void SetUp() override
    {
        AnimatorRootMotionTest::SetUp();
        g_Seen.clear();
        m_PreviousVisibility = gRendererVisibleInScene;
        gRendererVisibleInScene = [](const Orrery::Component& renderer) { return g_Seen.count(&renderer) != 0; };
    }
    void TearDown() override
    {
        gRendererVisibleInScene = m_PreviousVisibility;
        AnimatorRootMotionTest::TearDown();
    }
    static Orrery::Component& RendererOf(GameObject& gameObject)
    {
        return *gameObject.QueryComponentByType(Orrery::Type::FindTypeByName("Renderer"));
    }
    // The culling saw exactly `seen` and told `changed` about its change.
    static void Cull(std::set<const Orrery::Component*> seen, Orrery::Component& changed, int event)
    {
        g_Seen = std::move(seen);
        changed.InvokeEvent(event);
    }
    float TipX() const { return m_Tip->QueryTransform()->GetLocalPosition().x; }
    Animator& AddCulledAnimator(int32_t mode)
    {
        Animator& animator = AddAnimator(true);
        animator.SetCullingMode(mode);
        animator.Rebind(false);
        return animator;
    }

    RendererVisibleInSceneFunc m_PreviousVisibility = nullptr;
};

TEST_F(AnimatorCullingTest, TheRenderersBelowDecideTheVisibleFlagAndADestroyedOneLeavesTheList)
{
    Animator& animator = AddAnimator(false);
    EXPECT_TRUE(animator.IsVisible()); // no culling: always visible, nothing watched
    EXPECT_EQ(0u, animator.GetContainedRendererCount());

    animator.SetCullingMode(Animator::kCullUpdateTransforms);
    animator.Rebind(false);
    ASSERT_EQ(2u, animator.GetContainedRendererCount());
    EXPECT_FALSE(animator.IsVisible());
    Orrery::Component& body = RendererOf(*m_Body);
    Orrery::Component& tip = RendererOf(*m_Tip);
    Cull({&body}, body, kBecameVisibleEvent);
    EXPECT_TRUE(animator.IsVisible());
    Cull({&body, &tip}, tip, kBecameVisibleEvent);
    Cull({&tip}, body, kBecameInvisibleEvent);
    EXPECT_TRUE(animator.IsVisible()); // the tip is still seen

    // The only visible renderer goes: its entry with it, and the flag.
    DestroyObjectHighLevel(m_Tip);
    m_Tip = nullptr;
    EXPECT_EQ(1u, animator.GetContainedRendererCount());
    EXPECT_FALSE(animator.IsVisible());

    // A renderer added to the animator's own game object is watched at once.
    ASSERT_NE(nullptr, AddComponent(*m_Walker, Orrery::Type::FindTypeByName("MeshRenderer")));
    EXPECT_EQ(2u, animator.GetContainedRendererCount());
    Cull({&RendererOf(*m_Walker)}, RendererOf(*m_Walker), kBecameVisibleEvent);
    EXPECT_TRUE(animator.IsVisible());
    // Deactivation lets go of every renderer.
    m_Walker->SetSelfActive(false);
    EXPECT_EQ(0u, animator.GetContainedRendererCount());
    EXPECT_FALSE(RendererOf(*m_Body).HasEvent(&Animator::AnimatorVisibilityCallback, &animator));
}

TEST_F(AnimatorCullingTest, UnseenAnimatorsRunRootMotionOnlyOrPauseUntilTheirFirstEvaluationIsDone)
{
    for (int32_t mode : {int32_t(Animator::kCullUpdateTransforms), int32_t(Animator::kCullCompletely)})
    {
        SCOPED_TRACE(mode);
        Walker().SetLocalPosition(Vector3f(0, 0, 0));
        Animator& animator = AddCulledAnimator(mode);
        Frame(0.25f);
        const float afterFirst = Walker().GetLocalPosition().z;
        Frame(0.25f);
        Frame(0.25f);
        EXPECT_EQ(0.0f, TipX()); // the animation pass never ran
        if (mode == Animator::kCullUpdateTransforms)
            EXPECT_NEAR(1.5f, Walker().GetLocalPosition().z, 1e-3f); // three frames at 2 m/s
        else
            EXPECT_EQ(afterFirst, Walker().GetLocalPosition().z); // only the first evaluation moved it
        // A change of visibility syncs the play state: only complete culling pauses.
        Playable* source = animator.GetBoundPlayables()[0].m_Source.GetObject();
        ASSERT_NE(nullptr, source);
        Cull({}, RendererOf(*m_Body), kBecameInvisibleEvent);
        EXPECT_EQ(mode == Animator::kCullCompletely ? kPlayStatePaused : kPlayStatePlaying, source->GetPlayState());
        DestroyObjectHighLevel(&animator);
        GetDirectorManager().ProcessPlayStateChanges();
    }
}

TEST_F(AnimatorCullingTest, ACompletelyCulledAnimatorSeenAgainCatchesUpAtOnceUnlessTheFrameHasNoStep)
{
    ScopedTimeManager time;
    Animator& animator = AddCulledAnimator(Animator::kCullCompletely);
    Frame(0.25f);
    Frame(0.25f);
    Orrery::Component& body = RendererOf(*m_Body);
    Cull({}, body, kBecameInvisibleEvent);
    Playable* source = animator.GetBoundPlayables()[0].m_Source.GetObject();
    ASSERT_EQ(kPlayStatePaused, source->GetPlayState());
    Frame(0.25f); // paused: the clip stays at 0.5 s
    ASSERT_EQ(0.0f, TipX());

    // Seen in a frame without a step: the flag only.
    time.Frame(0.0f);
    ASSERT_EQ(0.0f, time.Time().GetDeltaTime());
    Cull({&body}, body, kBecameVisibleEvent);
    EXPECT_TRUE(animator.IsVisible());
    EXPECT_EQ(0.0f, TipX());
    EXPECT_EQ(kPlayStatePaused, source->GetPlayState());

    Cull({}, body, kBecameInvisibleEvent);
    time.Frame(1.0f);
    ASSERT_GT(time.Time().GetDeltaTime(), 0.0f);
    Cull({&body}, body, kBecameVisibleEvent);
    // Both passes ran there and then: the tip shows the clip where it was paused.
    EXPECT_NEAR(0.5f, TipX(), 1e-4f);
    EXPECT_EQ(kPlayStatePlaying, source->GetPlayState());
    Frame(0.25f);
    EXPECT_NEAR(0.75f, TipX(), 1e-4f);
}
} // namespace animator_root_motion_tests
