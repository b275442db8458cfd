// The legacy animation component and its states: time wrapping, weight fades,
// cross-fades and queues by layer, the legacy-clip rule and the serialized form.
#include "Runtime/Animation/Animation.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Interfaces/IAnimationStateNetworkProvider.h"
#include "Runtime/Interfaces/RendererVisibility.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace legacy_animation_tests
{
using namespace transfer_test_support;

// Traces for the range 1 to 3, which is 2 long. Looping 3.5 is 2.5 past the start, leaves 0.5 and
// gives 1.5; looping 0.5 wraps backward to 2.5. Ping-pong repeats every 4: 3.5 is 2.5 past the
// start, folds back to 1.5 and gives 2.5. Once and clamp hold the nearest end, while the default
// mode and the unlisted mode 3 return the time as it came.
TEST(LegacyWrapTime, EachModeMapsTimesOutsideTheRangeAndAZeroLengthRangeGivesItsStart)
{
    const std::pair<float, float> range(1.0f, 3.0f);
    struct Case
    {
        WrapMode mode;
        float time, wrapped;
    };
    const Case cases[] = {
        {kWrapDefault, 2.5f, 2.5f},  {kWrapDefault, 4.0f, 4.0f},      {kWrapOnce, 0.5f, 1.0f},
        {kWrapOnce, 3.0f, 3.0f},     {kWrapClampForever, 9.0f, 3.0f}, {kWrapLoop, 3.5f, 1.5f},
        {kWrapLoop, 0.5f, 2.5f},     {kWrapLoop, 7.25f, 1.25f},       {kWrapPingPong, 3.5f, 2.5f},
        {kWrapPingPong, 5.5f, 1.5f}, {kWrapPingPong, 0.5f, 1.5f},     {WrapMode(3), 7.0f, 7.0f},
    };
    for (const Case& test : cases)
        EXPECT_FLOAT_EQ(test.wrapped, WrapTime(test.time, range, test.mode)) << test.mode << " at " << test.time;

    // A one-key clip: looping and ping-pong over no length stay at the start.
    const std::pair<float, float> point(2.0f, 2.0f);
    for (WrapMode mode : {kWrapLoop, kWrapPingPong})
    {
        // Dividing by the zero length would give a NaN, which fails this comparison since it
        // equals nothing.
        EXPECT_EQ(2.0f, WrapTime(5.0f, point, mode));
        EXPECT_EQ(2.0f, WrapTime(-1.0f, point, mode));
    }
}

// Follows one state through its fades without a component. The speed is the distance to the target
// divided by the fade time, and UpdateBlendingWeight returns true only when a fade that was asked
// to stop the state has done so.
TEST(LegacyAnimationState, FadesTowardsTheCurrentWeightCompleteAtOnceAndASecondFadeKeepsTheFasterRate)
{
    AnimationState state;
    state.Init("s", nullptr, 0.0, kWrapLoop, false);
    state.SetWeight(0.5f);
    // The weight already equals the target, so distance over time would give a speed of 0. The
    // state takes a very high speed instead, so that such a fade still completes.
    state.SetWeightTarget(0.5f, 1.0f, false);
    EXPECT_EQ(100000.0f, state.GetFadeSpeed());

    // Setting the weight directly also has to end the earlier fade. Were it still running, its
    // speed of 100000 would win over the 4 per second expected below.
    state.SetWeight(0.0f);
    state.SetWeightTarget(1.0f, 0.25f, false); // 4 per second
    state.SetWeightTarget(1.0f, 1.0f, false);  // 1 per second: the running one is faster
    EXPECT_FLOAT_EQ(4.0f, state.GetFadeSpeed());
    state.SetEnabled(true);
    // 0.125 s at 4 per second adds 0.5. The 0.25 s after that would lead to 1.5, so the weight is
    // held at its target of 1 and the fade ends, with the state still enabled.
    EXPECT_FALSE(state.UpdateBlendingWeight(0.125f, false));
    EXPECT_FLOAT_EQ(0.5f, state.GetWeight());
    EXPECT_FALSE(state.UpdateBlendingWeight(0.25f, false));
    EXPECT_FLOAT_EQ(1.0f, state.GetWeight());
    EXPECT_FALSE(state.IsFading());

    // Fading out with stop: the state stops when the fade completes.
    state.SetWeightTarget(0.0f, 0.5f, true);
    // From 1 to 0 in 0.5 s is 2 per second, so 0.6 s overshoots. The weight is held at 0, and the
    // true result tells the caller that the state has just stopped.
    EXPECT_TRUE(state.UpdateBlendingWeight(0.6f, false));
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_EQ(0.0f, state.GetWeight());
}

// One game object with an Animation, plus the clips a test makes. Clips are objects of their own
// that the component only refers to, so NewClip records each one and TearDown destroys them.
class LegacyAnimationTest : public director_test::DirectorFixture
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartEngineOnce()); }
    void SetUp() override
    {
        DirectorFixture::SetUp();
        m_GameObject = CreateGameObject("Rod", "Transform", nullptr);
        m_Animation = static_cast<Animation*>(AddComponent(*m_GameObject, TypeOf<Animation>()));
        ASSERT_NE(nullptr, m_Animation);
    }
    // The game object goes before the clips, so no component is left that refers to a destroyed
    // clip. The base fixture was set up first and is therefore taken down last.
    void TearDown() override
    {
        DestroyObjectHighLevel(m_GameObject);
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
        DirectorFixture::TearDown();
    }
    AnimationClip* NewClip(const char* name, bool legacy, int32_t wrapMode = 0)
    {
        AnimationClip* clip = Object::Produce<AnimationClip>(0, kMemAnimation);
        clip->SetName(name);
        clip->SetLegacy(legacy);
        clip->SetWrapMode(wrapMode);
        // The clip is woken only after its name, legacy flag and wrap mode are set, so it wakes
        // with them in place.
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Clips.push_back(clip);
        return clip;
    }

    // A legacy clip that holds the root's local position at `value` for one second.
    AnimationClip* PositionClip(const char* name, const Vector3f& value, int32_t wrapMode = kWrapLoop)
    {
        AnimationClip* clip = NewClip(name, true, wrapMode);
        // The path is left empty, which binds the curve to the object that carries the Animation.
        // Two equal keys give the clip a length of one second; as the value is constant, the
        // position read back depends on the weights alone and not on the time sampled.
        AnimationClip::Vector3Curve curve;
        curve.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, value));
        curve.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, value));
        clip->GetPositionCurves().push_back(curve);
        return clip;
    }
    Vector3f RootPosition() const { return m_GameObject->QueryTransform()->GetLocalPosition(); }

    GameObject* m_GameObject = nullptr;
    Animation* m_Animation = nullptr;
    std::vector<AnimationClip*> m_Clips;
};

// A clip that is not legacy stays in the component's list but gets no state, so GetState returns
// null for it. Two clips give two messages, each naming its clip and the game object.
TEST_F(LegacyAnimationTest, NonLegacyClipsGetNoStateAndAreWarnedOnceEach)
{
    m_Animation->AddClip(NewClip("Walk", false));
    m_Animation->AddClip(NewClip("Run", false));
    LogCapture log;
    // The build is called directly so that its messages fall inside the capture. Other tests leave
    // this step out and let GetState find the state.
    m_Animation->BuildAnimationStates();
    EXPECT_EQ(0, m_Animation->GetAnimationStateCount());
    EXPECT_EQ(2u, log.Count());
    EXPECT_TRUE(
        log.Contains("The AnimationClip 'Walk' used by the Animation component 'Rod' must be marked as Legacy."));
    EXPECT_TRUE(
        log.Contains("The AnimationClip 'Run' used by the Animation component 'Rod' must be marked as Legacy."));
    EXPECT_EQ(nullptr, m_Animation->GetState(m_Clips[0]));
}

TEST_F(LegacyAnimationTest, PlayingTheDefaultClipNeedsItInTheListAndTheFrameGoesOn)
{
    AnimationClip* swing = NewClip("Swing", true);
    EXPECT_FALSE(m_Animation->Play(Animation::kStopAll)); // no default clip: silent
    // This only names the default clip and does not add it to the list. Play therefore still
    // fails, now with a message, until AddClip has put the clip there as well.
    m_Animation->SetClip(swing);
    LogCapture log;
    EXPECT_FALSE(m_Animation->Play(Animation::kStopAll));
    EXPECT_TRUE(log.Contains("Default clip could not be found in attached animations list."));
    m_Animation->AddClip(swing);
    EXPECT_TRUE(m_Animation->Play(Animation::kStopAll));
    AnimationState* state = m_Animation->GetState(swing);
    ASSERT_NE(nullptr, state);
    EXPECT_TRUE(state->GetEnabled());
    EXPECT_EQ(1.0f, state->GetWeight());
}

// Both clips hold a constant position, so the result is a plain weighted mean. Halfway through the
// fade both weights are 0.5, which puts x at 0.5 * 0 + 0.5 * 2 = 1 and z at 0.5 * 4 = 2.
TEST_F(LegacyAnimationTest, ACrossFadeOverPointThreeSecondsWritesAnEqualMixHalfway)
{
    AnimationClip* idle = PositionClip("Idle", Vector3f(0.0f, 0.0f, 0.0f));
    AnimationClip* swing = PositionClip("Swing", Vector3f(2.0f, 0.0f, 4.0f));
    m_Animation->AddClip(idle);
    m_Animation->AddClip(swing);
    AnimationState* from = m_Animation->GetState(idle);
    AnimationState* to = m_Animation->GetState(swing);
    ASSERT_TRUE(from && to);
    m_Animation->Play(*from, Animation::kStopSameLayer);
    from->SetSpeed(1.0f);
    // The update at time 0 fixes the point from which the later steps are measured, so the next
    // update at 0.15 advances the fade by exactly 0.15 s. The other tests start the same way.
    m_Animation->UpdateAnimation(0.0);
    m_Animation->CrossFade(*to, 0.3f, Animation::kStopSameLayer, true);
    // The states' clocks start from the time manager's; step both by 0.15 s.
    const double start = 0.0;
    m_Animation->UpdateAnimation(start + 0.15);
    EXPECT_NEAR(0.5f, from->GetWeight(), 1e-5f);
    EXPECT_NEAR(0.5f, to->GetWeight(), 1e-5f);
    EXPECT_NEAR(1.0f, RootPosition().x, 1e-4f);
    EXPECT_NEAR(2.0f, RootPosition().z, 1e-4f);
    // The faded-out state is sampled once more, just active (weight 0.0001001).
    m_Animation->UpdateAnimation(start + 0.31);
    // The incoming state has weight 1 of a total of 1.0001001, so x comes to about 1.9998. The
    // tolerance of 1e-5 is tight enough to tell this from the full 2, which is reached only in the
    // next update.
    EXPECT_NEAR(2.0f * (1.0f - 0.0001001f / 1.0001001f), RootPosition().x, 1e-5f);
    m_Animation->UpdateAnimation(start + 0.4);
    EXPECT_FLOAT_EQ(2.0f, RootPosition().x);
    EXPECT_FALSE(from->GetEnabled());
    EXPECT_EQ(1.0f, to->GetWeight());
}

// Each bone's position and rotation curves share a target that is checked once a frame:
// destroying one bone rebinds, its curves go unbound and the others still play.
TEST_F(LegacyAnimationTest, ADestroyedTargetRebindsAndTheOtherTargetsStillPlay)
{
    const char* names[] = {"A", "B", "C"};
    GameObject* bones[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        bones[i] = CreateGameObject(names[i], "Transform", nullptr);
        bones[i]->QueryTransform()->SetParent(m_GameObject->QueryTransform());
    }
    AnimationClip* clip = NewClip("Bend", true, kWrapLoop);
    for (int i = 0; i < 3; ++i)
    {
        AnimationClip::Vector3Curve position;
        AnimationClip::QuaternionCurve rotation;
        // Bone i holds x = i + 1, so the bones are expected at 1, 2 and 3 and a curve written to
        // the wrong bone would show.
        const float offset = float(i + 1);
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(offset, 0.0f, 0.0f)));
        position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(offset, 0.0f, 0.0f)));
        rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
        rotation.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
        position.path = names[i];
        rotation.path = names[i];
        clip->GetPositionCurves().push_back(position);
        clip->GetRotationCurves().push_back(rotation);
    }
    m_Animation->AddClip(clip);
    AnimationState* state = m_Animation->GetState(clip);
    ASSERT_NE(nullptr, state);
    m_Animation->Play(*state, Animation::kStopAll);
    m_Animation->UpdateAnimation(0.0);
    m_Animation->UpdateAnimation(0.25);
    // Counts the bound entries that aim at the bone, which is 2 for an intact one: position and
    // rotation. It asks the bone for its transform, so it must not be called for a destroyed bone;
    // after the destruction the unbound entries are counted instead.
    auto boundTo = [&](const GameObject* bone)
    {
        int count = 0;
        for (const BoundCurveDeprecated& bound : m_Animation->GetBoundCurves())
            count +=
                bound.bindType != BoundCurveDeprecated::kUnbound && bound.targetTransform == bone->QueryTransform();
        return count;
    };
    EXPECT_EQ(2, boundTo(bones[1]));
    EXPECT_FLOAT_EQ(2.0f, bones[1]->QueryTransform()->GetLocalPosition().x);

    DestroyObjectHighLevel(bones[1]);
    // The surviving bones are moved to 0 by hand, so the 1 and 3 expected below can only come from
    // the next update.
    for (int i : {0, 2})
        bones[i]->QueryTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
    m_Animation->UpdateAnimation(0.5);
    size_t unbound = 0;
    for (const BoundCurveDeprecated& bound : m_Animation->GetBoundCurves())
        unbound += bound.bindType == BoundCurveDeprecated::kUnbound;
    EXPECT_EQ(2u, unbound);
    EXPECT_EQ(2, boundTo(bones[0]));
    EXPECT_EQ(2, boundTo(bones[2]));
    EXPECT_FLOAT_EQ(1.0f, bones[0]->QueryTransform()->GetLocalPosition().x);
    EXPECT_FLOAT_EQ(3.0f, bones[2]->QueryTransform()->GetLocalPosition().x);
}

// A and C share layer 0 while B sits on layer 1. Stopping by layer therefore lets A and B play
// together, C then ends only A, and kStopAll ends B too. The second half queues C behind the
// looping A, and the last part offers a state the component does not own.
TEST_F(LegacyAnimationTest, PlayingWithoutAFadeStopsTheLayerOrEveryLayerAndAQueuedCloneWaitsOnALoop)
{
    AnimationClip* clips[] = {NewClip("A", true, kWrapLoop), NewClip("B", true, kWrapLoop), NewClip("C", true)};
    for (AnimationClip* clip : clips)
        m_Animation->AddClip(clip);
    AnimationState* a = m_Animation->GetState(clips[0]);
    AnimationState* b = m_Animation->GetState(clips[1]);
    AnimationState* c = m_Animation->GetState(clips[2]);
    b->SetLayer(1);
    m_Animation->Play(*a, Animation::kStopSameLayer);
    m_Animation->Play(*b, Animation::kStopSameLayer);
    EXPECT_TRUE(a->GetEnabled() && b->GetEnabled()); // different layers
    m_Animation->Play(*c, Animation::kStopSameLayer);
    EXPECT_FALSE(a->GetEnabled());
    EXPECT_EQ(0.0f, a->GetWeight());
    EXPECT_TRUE(b->GetEnabled());
    m_Animation->Play(*c, Animation::kStopAll);
    EXPECT_FALSE(b->GetEnabled());

    // A queued clone of C on layer 0 waits while a looping state of its layer plays.
    m_Animation->Play(*a, Animation::kStopAll);
    // The clone is a fourth state beside A, B and C, with a name of its own and C as its parent
    // name. Queuing therefore leaves C itself as it was.
    AnimationState* clone = m_Animation->QueueCrossFade(*c, 0.1f, 0, Animation::kStopSameLayer);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ("C - Queued Clone", clone->GetName());
    EXPECT_EQ("C", clone->GetParentName());
    EXPECT_EQ(4, m_Animation->GetAnimationStateCount());
    // A loops and never ends by itself, so even after 5 seconds the queue still holds its one
    // entry and the clone stays disabled.
    for (double t : {0.5, 1.0, 5.0})
        m_Animation->UpdateAnimation(t);
    EXPECT_EQ(1u, m_Animation->GetQueue().size());
    EXPECT_FALSE(clone->GetEnabled());
    // Once the loop stops, the clone starts.
    a->Stop();
    m_Animation->UpdateAnimation(5.5);
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    EXPECT_TRUE(clone->GetEnabled());

    // A state of another component is refused with the error.
    AnimationState stranger;
    // The state uses the same clip as A, so the refusal goes by whether the component owns the
    // state and not by its clip. CrossFade logs the error, and QueueCrossFade returns null.
    stranger.Init("Elsewhere", clips[0], 0.0, kWrapOnce, false);
    LogCapture log;
    m_Animation->CrossFade(stranger, 0.0f, Animation::kStopSameLayer, true);
    EXPECT_TRUE(log.Contains("The animation state Elsewhere could not be played because it is not attached to the "
                             "animation component!"));
    EXPECT_EQ(nullptr, m_Animation->QueueCrossFade(stranger, 0.0f, 0, Animation::kStopSameLayer));
}

// The fade time counts at both ends. The clip spans 0 to 1 and was faded in over 0.3 s, so its
// fade-out begins at 1.0 - 0.3 = 0.7 s. At 0.85 s half of it is done and the weight is 0.5.
TEST_F(LegacyAnimationTest, AOnceStateCrossFadedInFadesOutBeforeItsEndAndIsSampledAtItLast)
{
    AnimationClip* cast = NewClip("Cast", true, kWrapOnce); // an empty clip spans (0, 1)
    m_Animation->AddClip(cast);
    AnimationState* state = m_Animation->GetState(cast);
    ASSERT_NE(nullptr, state);
    ASSERT_EQ(1.0f, state->GetRange().second);
    m_Animation->UpdateAnimation(0.0);
    m_Animation->CrossFade(*state, 0.3f, Animation::kStopSameLayer, true);
    m_Animation->UpdateAnimation(0.3);
    EXPECT_NEAR(1.0f, state->GetWeight(), 1e-5f);
    // This one step goes from 0.3 to 0.85 and crosses the start of the fade-out. Only the part
    // after 0.7 may count: fading over the whole 0.55 s would already have brought the weight to
    // 0.
    m_Animation->UpdateAnimation(0.85); // 0.15 s into the fade-out
    EXPECT_NEAR(0.5f, state->GetWeight(), 1e-4f);
    EXPECT_TRUE(state->GetEnabled());
    // The clock passes the end at 1.0, so the state is disabled with weight 0, and its time is set
    // back to 0 so that a later play begins at the start.
    m_Animation->UpdateAnimation(1.05);
    EXPECT_FALSE(state->GetEnabled());
    EXPECT_EQ(0.0f, state->GetWeight());
    EXPECT_EQ(0.0, state->GetTime());
}

// First two states on two layers, then more states than the masks can hold. With an upper weight
// of 0.3 the lower layer gets the remaining 0.7, so x = 0.3 * 10 + 0.7 * 0 = 3; with an upper
// weight of 1 nothing is left for the lower one.
TEST_F(LegacyAnimationTest, LayersTakeTheirWeightFromTheTopAndManyActiveStatesTakeTheGeneralPath)
{
    struct Case
    {
        float upperWeight, lowerWeight, x;
    };
    // Upper layer at x = 10, lower at x = 0: the upper takes its weight, the lower the rest.
    const Case cases[] = {{0.3f, 1.0f, 3.0f}, {1.0f, 1.0f, 10.0f}, {0.5f, 0.0f, 10.0f}};
    AnimationClip* upperClip = PositionClip("Upper", Vector3f(10.0f, 0.0f, 0.0f));
    AnimationClip* lowerClip = PositionClip("Lower", Vector3f(0.0f, 0.0f, 0.0f));
    m_Animation->AddClip(upperClip);
    m_Animation->AddClip(lowerClip);
    AnimationState* upper = m_Animation->GetState(upperClip);
    AnimationState* lower = m_Animation->GetState(lowerClip);
    upper->SetLayer(1);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.upperWeight);
        for (AnimationState* state : {upper, lower})
            state->SetEnabled(true);
        upper->SetWeight(test.upperWeight);
        // In the last row the lower weight is 0, so the upper state's 0.5 is the only weight there
        // is. The sum is divided by the total weight, which gives 10 and not 5.
        lower->SetWeight(test.lowerWeight);
        // Poses the object from the weights just set, without moving any clock, so no fade can
        // change them in between.
        m_Animation->SampleInternal();
        EXPECT_NEAR(test.x, RootPosition().x, 1e-4f);
    }

    // Thirty-five active states on one layer: the masks cannot hold them, the result is the plain mean.
    for (int i = 0; i < 33; ++i)
        m_Animation->AddClip(PositionClip("Many", Vector3f(float(i % 2) * 2.0f, 0.0f, 0.0f)));
    m_Animation->BuildAnimationStates();
    ASSERT_EQ(35, m_Animation->GetAnimationStateCount());
    for (int i = 0; i < 35; ++i)
    {
        // The states are reached by index because 33 of the clips share the name Many.
        m_Animation->GetAnimationStateAtIndex(i)->SetEnabled(true);
        m_Animation->GetAnimationStateAtIndex(i)->SetWeight(1.0f);
    }
    m_Animation->SampleInternal();
    EXPECT_FALSE(m_Animation->RebuildBoundStateMask());
    // Of the 33 added clips those with odd i, 16 in all, hold x at 2, and the rest hold it at 0.
    // With the upper clip's 10 the sum is 42, and 42 / 35 is 1.2.
    EXPECT_NEAR((10.0f + 16 * 2.0f) / 35.0f, RootPosition().x, 1e-4f);
    for (int i = 0; i < 3; ++i)
        m_Animation->GetAnimationStateAtIndex(i)->SetEnabled(false);
    m_Animation->GetAnimationStateAtIndex(0)->SetEnabled(false);
    // With three of the 35 states switched off, 32 remain active. The masks can hold that many, so
    // the rebuild succeeds again.
    EXPECT_TRUE(m_Animation->RebuildBoundStateMask());
}

// The events sit at index 0 (0.2 s) and index 1 (0.4 s). Going forward, the cursor is the first
// event at or after the time, so 0.3 gives 1 and 0.5 gives 2, one past the end. Going backward, it
// is the last event at or before the time, so 0.3 gives 0 and 0.1 gives -1.
TEST_F(LegacyAnimationTest, ASeekThatFindsNoEventPutsTheCursorPastTheLastEventInThePlayDirection)
{
    AnimationClip* clip = NewClip("Reel", true, kWrapLoop);
    for (float time : {0.2f, 0.4f})
    {
        AnimationEvent event;
        // The events are added in rising time order, and the expected cursors count on that order.
        event.time = time;
        event.functionName = "OnReel";
        clip->GetEvents().push_back(event);
    }
    m_Animation->AddClip(clip);
    AnimationState* state = m_Animation->GetState(clip);
    ASSERT_NE(nullptr, state);
    struct Case
    {
        float time;
        bool forward;
        int32_t cursor;
    };
    // No event at or after 0.5 going forward, none at or before 0.1 going backward.
    for (const Case& test : {Case{0.5f, true, 2}, Case{0.1f, false, -1}, Case{0.3f, true, 1}, Case{0.3f, false, 0}})
    {
        SCOPED_TRACE(testing::Message() << test.time << " " << test.forward);
        // Setting the time makes FireEvents look up its place again instead of going on from the
        // cursor the row before left behind.
        state->SetTime(test.time);
        // The window ends before the next event, so nothing fires and the cursor shows the seek.
        EXPECT_TRUE(state->FireEvents(test.time, test.forward, *m_Animation));
        EXPECT_EQ(test.cursor, state->GetEventIndex());
    }
}

// What version 2 stored: a visibility flag instead of the culling type.
struct StoredAnimationV2
{
    // A default and not a constant: the version 3 rows reuse this type with the number raised and
    // withCullingType set.
    int version = 2;
    bool m_AnimateOnlyIfVisible = true;
    int32_t m_CullingType = 0;
    bool withCullingType = false;
    // Carries the component's own type name, so the generated tree reads as the stored form of an
    // Animation.
    static const char* GetTypeString() { return "Animation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        // Exactly one of the two fields is transferred, so the tree describes either the layout
        // with the flag or the one with the culling type, never a mixture.
        if (withCullingType)
            transfer.Transfer(m_CullingType, "m_CullingType");
        else
            transfer.Transfer(m_AnimateOnlyIfVisible, "m_AnimateOnlyIfVisible");
        transfer.Align();
    }
};

// Version 2 rows turn the flag into a culling type, true into 1 and false into 0. Version 3 rows
// store the culling type itself: 2 and 3 are both read as 1, while 0 stays 0.
TEST_F(LegacyAnimationTest, OlderDataReadsItsVisibilityFlagAndCullingTypesTwoAndThreeAsOne)
{
    struct Case
    {
        int version;
        bool withCullingType, onlyIfVisible;
        int32_t stored, expected;
    };
    const Case cases[] = {{2, false, true, 0, 1},
                          {2, false, false, 0, 0},
                          {3, true, false, 2, 1},
                          {3, true, false, 3, 1},
                          {3, true, false, 0, 0}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.version << " " << test.stored);
        StoredAnimationV2 stored;
        stored.version = test.version;
        stored.withCullingType = test.withCullingType;
        stored.m_AnimateOnlyIfVisible = test.onlyIfVisible;
        stored.m_CullingType = test.stored;
        TypeTree tree(kMemTypeTree);
        GenerateTree(stored, tree);
        // No row expects 5, so a read that leaves the field untouched fails in each of them.
        m_Animation->SetCullingType(5);
        // The tree and the bytes come from the same stored value, and the real component is then
        // read from them. The differences between the stored fields and the component's own are
        // thus settled by the reader.
        SafeReadObject(*m_Animation, tree, WriteValue(stored));
        EXPECT_EQ(test.expected, m_Animation->GetCullingType());
    }
}

// Describes the component's own tree as text and checks its version and fields. A change to the
// version, or to the order, name or type of a listed field, makes it fail.
TEST_F(LegacyAnimationTest, ANewComponentSerializesVersionThree)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, m_Animation, sizeof(Animation));
    m_Animation->VirtualRedirectTransfer(generate);
    const std::string text = DescribeTree(tree);
    EXPECT_NE(std::string::npos, text.find("Base (Animation) -1 0x8000 v3")) << text;
    size_t at = 0;
    for (const char* field : {"m_Animation (PPtr<AnimationClip>)", "m_Animations (vector)", "m_WrapMode (int)",
                              "m_PlayAutomatically (bool)", "m_AnimatePhysics (bool)", "m_CullingType (int)"})
    {
        // Each search starts where the previous field was found, so the fields must appear in the
        // listed order and not merely be present.
        at = text.find(field, at);
        ASSERT_NE(std::string::npos, at) << field << "\n" << text;
    }
}
// Two states are offered three entries. Writing stops at the last state, and reading fills only as
// many entries as there are states.
TEST_F(LegacyAnimationTest, NetworkViewsReadAndWriteTheStatesInOrderAndALongerListStopsAtTheLast)
{
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    ASSERT_NE(nullptr, provider);
    m_Animation->AddClip(PositionClip("Idle", Vector3f(0.0f, 0.0f, 0.0f)));
    m_Animation->AddClip(PositionClip("Swing", Vector3f(1.0f, 0.0f, 0.0f)));
    ASSERT_EQ(2, provider->GetNetworkAnimationStateCount(*m_Animation));

    // The second time, 1.5, lies beyond the one-second clip. It has to come back as 1.5, while the
    // wrapped time checked at the end becomes 0.5.
    const AnimationStateForNetwork sent[3] = {{true, 0.25f, 0.5f}, {false, 0.75f, 1.5f}, {true, 1.0f, 9.0f}};
    provider->SetNetworkAnimationState(*m_Animation, sent, 3);
    // Each enabled flag starts as the opposite of the one sent, and the numbers start at -1, so an
    // entry that was never filled cannot pass for a correct one.
    AnimationStateForNetwork read[3] = {{false, -1.0f, -1.0f}, {true, -1.0f, -1.0f}, {false, -1.0f, -1.0f}};
    provider->GetNetworkAnimationState(*m_Animation, read, 3);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(sent[i].enabled, read[i].enabled) << i;
        EXPECT_EQ(sent[i].weight, read[i].weight) << i;
        EXPECT_EQ(sent[i].time, read[i].time) << i;
    }
    EXPECT_EQ(-1.0f, read[2].weight) << "past the states nothing is written";
    // The time also moves the wrapped time (the clips loop over one second).
    EXPECT_FLOAT_EQ(0.5f, m_Animation->GetAnimationStateAtIndex(1)->GetWrappedTime());
}

// An optional [n]. in front picks the material, and a single letter behind the last dot picks the
// component. So [1]._Color.b gives material 1, property _Color and component 2. Scale takes
// components 0 and 1, offset 2 and 3. Refused are rgb, which has more than one letter, the unknown
// letter q, and an index without the dot after its bracket.
TEST(LegacyMaterialCurve, AttributesNameTheirMaterialBindTypeComponentAndProperty)
{
    const struct
    {
        const char* attribute;
        bool binds;
        int32_t index, bindType, component;
        const char* property;
    } cases[] = {
        {"_Glow", true, 0, 14, 0, "_Glow"},         {"_Color.r", true, 0, 15, 0, "_Color"},
        {"_Color.g", true, 0, 15, 1, "_Color"},     {"_Color.a", true, 0, 15, 3, "_Color"},
        {"_Dir.z", true, 0, 15, 2, "_Dir"},         {"_Dir.w", true, 0, 15, 3, "_Dir"},
        {"name.offset.x", true, 0, 16, 2, "name"},  {"name.offset.y", true, 0, 16, 3, "name"},
        {"name.scale.x", true, 0, 16, 0, "name"},   {"name.scale.y", true, 0, 16, 1, "name"},
        {"[1]._Color.b", true, 1, 15, 2, "_Color"}, {"[2]._Glow", true, 2, 14, 0, "_Glow"},
        {"name.rgb", false, 0, 0, 0, ""},           {"name.q", false, 0, 0, 0, ""},
        {"[1]_Glow", false, 0, 0, 0, ""},
    };
    for (const auto& row : cases)
    {
        MaterialCurveTarget target;
        ASSERT_EQ(row.binds, ParseMaterialCurveAttribute(row.attribute, target)) << row.attribute;
        // For a refused attribute the target is not read at all; the other columns of such a row
        // are never compared.
        if (!row.binds)
            continue;
        EXPECT_EQ(row.index, target.materialIndex) << row.attribute;
        EXPECT_EQ(row.bindType, target.bindType) << row.attribute;
        EXPECT_EQ(row.component, target.component) << row.attribute;
        EXPECT_STREQ(row.property, target.propertyName.c_str()) << row.attribute;
    }
}

// A stand-in for the renderer module: the game object's transform plays the
// renderer, with the materials the test gives it.
std::vector<Material*> g_RendererMaterials;
// The entries in order find the renderer of a game object, count its materials and return one by
// index. The table is a constant outside any fixture, so the materials it serves live in a global.
// The last entry does not check the index, so a caller must compare it with the count first.
const LegacyRendererAccess kStandInRenderer = {
    [](GameObject& gameObject) -> Orrery::Component* { return gameObject.QueryTransform(); },
    [](Orrery::Component&) { return int(g_RendererMaterials.size()); },
    [](Orrery::Component&, int index) { return g_RendererMaterials[size_t(index)]; },
};

// Replaces the process-wide renderer access with the table above, so material curves on the
// animated object reach m_Material without a real renderer. Tests that need a real one put
// m_PreviousAccess back themselves.
class LegacyMaterialCurveTest : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        m_Material = Material::CreateMaterial(static_cast<Shader*>(nullptr), Object::kHideAndDontSave);
        g_RendererMaterials = {m_Material};
        m_PreviousAccess = gLegacyRendererAccess;
        SetLegacyRendererAccess(&kStandInRenderer);
    }
    // The previous access returns first, so nothing can reach the material through the table any
    // more when the list is cleared and the material destroyed.
    void TearDown() override
    {
        SetLegacyRendererAccess(m_PreviousAccess);
        g_RendererMaterials.clear();
        DestroySingleObject(m_Material);
        LegacyAnimationTest::TearDown();
    }
    // A legacy clip whose material curves hold their values for one second.
    AnimationClip* MaterialClip(std::initializer_list<std::pair<const char*, float>> curves)
    {
        AnimationClip* clip = NewClip("Glow", true, kWrapLoop);
        for (const auto& entry : curves)
        {
            AnimationClip::FloatCurve curve;
            curve.curve.AddKey(KeyframeTpl<float>(0.0f, entry.second));
            curve.curve.AddKey(KeyframeTpl<float>(1.0f, entry.second));
            curve.attribute = entry.first;
            // The class marks the curve as one for a material property. The path stays empty, so
            // the renderer is looked for on the animated object itself.
            curve.classID = TypeOf<Material>();
            clip->GetFloatCurves().push_back(curve);
        }
        return clip;
    }
    // The update at 0 starts the clock, and the one at 0.25 samples well inside the second for
    // which the keys hold their value. A failed assertion leaves only this helper, not the test
    // that called it.
    void PlayOneFrame(AnimationClip* clip)
    {
        m_Animation->AddClip(clip);
        AnimationState* state = m_Animation->GetState(clip);
        ASSERT_NE(nullptr, state);
        m_Animation->Play(*state, Animation::kStopSameLayer);
        m_Animation->UpdateAnimation(0.0);
        m_Animation->UpdateAnimation(0.25);
    }
    static Tintwork::FastPropertyName Name(const char* text)
    {
        Tintwork::FastPropertyName name;
        name.Init(text);
        return name;
    }

    Material* m_Material = nullptr;
    const LegacyRendererAccess* m_PreviousAccess = nullptr;
};

// The renderer has a single material at index 0. The curve for index 1 still binds and keeps its
// index; the limit is applied when values are written, so _Other stays at 0.
TEST_F(LegacyMaterialCurveTest, CurvesWriteTheRenderersMaterialAndAnIndexPastItsMaterialsWritesNothing)
{
    PlayOneFrame(MaterialClip({{"_Glow", 2.0f}, {"_Tint.b", 0.5f}, {"[1]._Other", 3.0f}}));
    EXPECT_FLOAT_EQ(2.0f, m_Material->GetFloat(Name("_Glow")));
    EXPECT_FLOAT_EQ(0.5f, m_Material->GetColor(Name("_Tint")).b);
    EXPECT_FLOAT_EQ(0.0f, m_Material->GetFloat(Name("_Other")));
    const dynamic_array<BoundCurveDeprecated>& bound = m_Animation->GetBoundCurves();
    ASSERT_EQ(3u, bound.size());
    EXPECT_EQ(BoundCurveDeprecated::kMaterialColor, bound[1].bindType);
    EXPECT_EQ(2, bound[1].component);
    EXPECT_EQ(BoundCurveDeprecated::kMaterialFloat, bound[2].bindType) << "bound, though it writes nothing";
    EXPECT_EQ(1, bound[2].materialIndex);
}

// The property is first confirmed to be built-in, since an ordinary one would not show the
// difference. Suffix y is component 1, which is the color's g.
TEST_F(LegacyMaterialCurveTest, ABuiltInPropertyKeepsItsWholeIdAndIsTheOneWritten)
{
    const Tintwork::FastPropertyName time = Name("_Time");
    ASSERT_TRUE(time.IsBuiltin());
    PlayOneFrame(MaterialClip({{"_Time.y", 0.75f}}));
    ASSERT_EQ(1u, m_Animation->GetBoundCurves().size());
    // The id is compared as a whole, so a binding that stored only part of it would fail.
    EXPECT_EQ(time.index, m_Animation->GetBoundCurves()[0].propertyID);
    EXPECT_FLOAT_EQ(0.75f, m_Material->GetColor(time).g);
}

TEST_F(LegacyMaterialCurveTest, AnUnreadableAttributeOrNoRendererLeavesTheCurveUnbound)
{
    AnimationClip* clip = MaterialClip({{"_Glow", 2.0f}, {"_Tint.rgb", 1.0f}});
    PlayOneFrame(clip);
    ASSERT_EQ(2u, m_Animation->GetBoundCurves().size());
    EXPECT_EQ(BoundCurveDeprecated::kMaterialFloat, m_Animation->GetBoundCurves()[0].bindType);
    EXPECT_EQ(BoundCurveDeprecated::kUnbound, m_Animation->GetBoundCurves()[1].bindType);

    // Set back to 0, so the last check shows whether the next update still wrote 2 to it.
    m_Material->SetFloat(Name("_Glow"), 0.0f);
    SetLegacyRendererAccess(nullptr);
    // Bindings are kept from frame to frame, so they have to be rebuilt before the missing
    // renderer access can show in them.
    m_Animation->RebuildStateForEverything();
    m_Animation->UpdateAnimation(0.5);
    EXPECT_EQ(BoundCurveDeprecated::kUnbound, m_Animation->GetBoundCurves()[0].bindType);
    EXPECT_FLOAT_EQ(0.0f, m_Material->GetFloat(Name("_Glow")));
}
// Float curves on game objects, transforms and other components, bound by the legacy
// binder through the objects' type trees and the generic binding cache.
class LegacyCurveBindingTest : public LegacyAnimationTest
{
protected:
    // Builds a chain of the animated object, Float and Hook. Paths begin below the animated
    // object, so the hook is Float/Hook and the animated object itself is the empty path.
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        m_Float = CreateGameObject("Float", "Transform", nullptr);
        m_Float->QueryTransform()->SetParent(m_GameObject->QueryTransform());
        m_Hook = CreateGameObject("Hook", "Transform", nullptr);
        m_Hook->QueryTransform()->SetParent(m_Float->QueryTransform());
    }
    struct Curve
    {
        const char* path;
        const Orrery::Type* type;
        const char* attribute;
        float value;
    };
    // A legacy clip whose float curves hold their values for one second.
    AnimationClip* FloatClip(const char* name, std::initializer_list<Curve> curves)
    {
        AnimationClip* clip = NewClip(name, true, kWrapLoop);
        for (const Curve& entry : curves)
        {
            AnimationClip::FloatCurve curve;
            curve.curve.AddKey(KeyframeTpl<float>(0.0f, entry.value));
            curve.curve.AddKey(KeyframeTpl<float>(1.0f, entry.value));
            curve.path = entry.path;
            curve.classID = entry.type;
            curve.attribute = entry.attribute;
            clip->GetFloatCurves().push_back(curve);
        }
        return clip;
    }
    AnimationClip* PositionCurveClip(const char* name, std::initializer_list<const char*> paths)
    {
        AnimationClip* clip = NewClip(name, true, kWrapLoop);
        for (const char* path : paths)
        {
            AnimationClip::Vector3Curve curve;
            curve.path = path;
            curve.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1.0f, 2.0f, 3.0f)));
            curve.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1.0f, 2.0f, 3.0f)));
            clip->GetPositionCurves().push_back(curve);
        }
        return clip;
    }
    AnimationState* Play(AnimationClip* clip)
    {
        m_Animation->AddClip(clip);
        AnimationState* state = m_Animation->GetState(clip);
        // A fatal assertion is possible only in functions that return void, so a missing state is
        // merely recorded here before it is used.
        EXPECT_NE(nullptr, state);
        m_Animation->Play(*state, Animation::kStopSameLayer);
        m_Animation->UpdateAnimation(0.0);
        m_Animation->UpdateAnimation(0.25);
        return state;
    }
    int32_t BindTypeOf(size_t index) const { return m_Animation->GetBoundCurves()[index].bindType; }

    GameObject* m_Float = nullptr;
    GameObject* m_Hook = nullptr;
    Orrery::Component* m_Camera = nullptr;
};

// Only Cast is played, but Reel is in the list as well, so both clips are bound together. Cast has
// eight curves, and Reel's one curve has the same path, type and attribute as one of them, so
// there are eight entries and not nine.
TEST_F(LegacyCurveBindingTest, ObjectFieldsBindThroughTheirTypeTreesAndClipsOfOneCurveShareItsEntry)
{
    const Orrery::Type* gameObject = TypeOf<GameObject>();
    const Orrery::Type* transform = TypeOf<Transform>();
    const Orrery::Type* camera = Orrery::Type::FindTypeByName("Camera");
    m_Camera = AddComponent(*m_Float, camera);
    ASSERT_NE(nullptr, m_Camera);
    AnimationClip* cast = FloatClip("Cast", {
                                                {"Float/Hook", gameObject, "m_IsActive", 0.0f},
                                                {"", TypeOf<Animation>(), "m_AnimatePhysics", 1.0f},
                                                {"", TypeOf<Animation>(), "m_WrapMode", 2.4f},
                                                {"Float", camera, "m_Depth", 2.5f},
                                                {"Float", transform, "m_LocalPosition.y", 2.5f},
                                                {"", TypeOf<Animator>(), "m_Speed", 1.0f},
                                                {"Gone", transform, "m_LocalPosition.y", 1.0f},
                                                {"", TypeOf<Animation>(), "m_NoSuchField", 1.0f},
                                            });
    AnimationClip* reel = FloatClip("Reel", {{"Float", camera, "m_Depth", 4.0f}});
    m_Animation->AddClip(cast);
    m_Animation->AddClip(reel);
    AnimationState* castState = m_Animation->GetState(cast);
    ASSERT_NE(nullptr, castState);
    m_Animation->Play(*castState, Animation::kStopSameLayer);
    m_Animation->UpdateAnimation(0.0);

    // The transform's serialized copy of its position is no live value: unbound.
    ASSERT_EQ(8u, m_Animation->GetBoundCurves().size()) << "the shared curve has one entry";
    // In the order of Cast's curves: the active flag, a bool, an int and a float. The four zeros
    // are unbound: the transform's position, an Animator the object does not have, a path that
    // leads nowhere and an unknown field.
    const int32_t expected[] = {7, 6, 10, 5, 0, 0, 0, 0};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], BindTypeOf(i)) << i;
    EXPECT_FALSE(m_Hook->IsSelfActive());
    EXPECT_TRUE(m_Float->IsActive());
    EXPECT_TRUE(m_Animation->GetAnimatePhysics());
    // The curve holds 2.4, which an int field stores as the nearest whole number, 2.
    EXPECT_EQ(2, m_Animation->GetWrapMode());
    EXPECT_EQ(static_cast<Object*>(m_Camera), m_Animation->GetBoundCurves()[3].targetObject);
    EXPECT_FLOAT_EQ(2.5f, *static_cast<const float*>(m_Animation->GetBoundCurves()[3].targetPtr)) << "m_Depth";
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), m_Float->QueryTransform()->GetLocalPosition());
    // Each state points at its own clip's curve for the shared entry.
    AnimationState* reelState = m_Animation->GetState(reel);
    ASSERT_NE(nullptr, reelState->GetCurves());
    EXPECT_EQ(&reel->GetFloatCurves()[0].curve, reelState->GetCurves()[3]);
    EXPECT_EQ(&cast->GetFloatCurves()[3].curve, castState->GetCurves()[3]);
    // A state has one pointer for each shared entry, and null where its clip has no such curve.
    // Reel fills only entry 3.
    EXPECT_EQ(nullptr, reelState->GetCurves()[0]);

    // A destroyed target unbinds its curve at the next sample; the others play on.
    DestroyObjectHighLevel(m_Camera);
    m_Camera = nullptr;
    m_Animation->UpdateAnimation(0.25);
    EXPECT_EQ(0, BindTypeOf(3));
    EXPECT_EQ(6, BindTypeOf(1));
}

// The clip moves a child and also switches off the object that carries the Animation. If the flag
// were applied as soon as its curve was sampled, the component could stop before the other values
// were written, so the switch has to come last.
TEST_F(LegacyCurveBindingTest, AnActiveCurveOnItsOwnObjectSwitchesItOffOnlyOnceEveryValueIsWritten)
{
    AnimationClip* sink = PositionCurveClip("Sink", {"Float"});
    // The second clip serves only to build the float curve, which is copied into Sink. NewClip has
    // recorded both clips, so TearDown destroys them.
    sink->GetFloatCurves() = FloatClip("Off", {{"", TypeOf<GameObject>(), "m_IsActive", 0.0f}})->GetFloatCurves();
    Play(sink);
    EXPECT_EQ(BoundCurveDeprecated::kGameObjectActive, BindTypeOf(1));
    EXPECT_FALSE(m_GameObject->IsSelfActive());
    // The position arrived in the same update that switched the object off. The float curve is
    // entry 1 because the position curve was bound before it.
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), m_Float->QueryTransform()->GetLocalPosition());
    // The deactivation stopped its states: switched on again, it stays on.
    m_GameObject->Activate();
    m_Animation->UpdateAnimation(0.5);
    EXPECT_TRUE(m_GameObject->IsSelfActive());
}

// The entries are the root, Float and Hook positions, followed by one curve on a component field.
// Mixing Float recursively keeps Float and Hook, and without recursion Float alone. The component
// field is no transform, so it keeps its curve both times.
TEST_F(LegacyCurveBindingTest, AStateWithMixingTransformsGetsNoTransformCurvesOutsideThemButItsOtherCurves)
{
    AnimationClip* clip = PositionCurveClip("Lift", {"", "Float", "Float/Hook"});
    clip->GetFloatCurves() =
        FloatClip("Spare", {{"", TypeOf<Animation>(), "m_AnimatePhysics", 1.0f}})->GetFloatCurves();
    m_Animation->AddClip(clip);
    AnimationState* state = m_Animation->GetState(clip);
    ASSERT_NE(nullptr, state);
    const struct
    {
        bool recursive;
        // Here floatCurve means the position curve on the object named Float, not a curve of float
        // values.
        bool root, floatCurve, hook;
    } cases[] = {{true, false, true, true}, {false, false, true, false}};
    for (const auto& row : cases)
    {
        // The second row adds the same transform again without recursion. That has to replace the
        // earlier setting, because Hook must lose its curve.
        state->AddMixingTransform(*m_Float->QueryTransform(), row.recursive);
        m_Animation->Play(*state, Animation::kStopSameLayer);
        m_Animation->UpdateAnimation(0.0);
        ASSERT_EQ(4u, m_Animation->GetBoundCurves().size());
        EXPECT_EQ(row.root, state->GetCurves()[0] != nullptr) << row.recursive;
        EXPECT_EQ(row.floatCurve, state->GetCurves()[1] != nullptr) << row.recursive;
        EXPECT_EQ(row.hook, state->GetCurves()[2] != nullptr) << row.recursive;
        EXPECT_NE(nullptr, state->GetCurves()[3]) << "other curves stay";
    }
    // One removal is enough although the transform was added twice. With no mixing transform left
    // the state is unrestricted, and the root gets its curve back.
    state->RemoveMixingTransform(*m_Float->QueryTransform());
    m_Animation->UpdateAnimation(0.25);
    EXPECT_NE(nullptr, state->GetCurves()[0]);
}

// Uses a real MeshRenderer. Writing a material through it gives the renderer its own instance, so
// other users of the shared material do not see the animated value.
TEST_F(LegacyMaterialCurveTest, WithTheRenderersOwnAccessACurveWritesItsCopyOfTheMaterialAndLeavesTheShared)
{
    ASSERT_NE(nullptr, m_PreviousAccess) << "the renderer class installs its access";
    SetLegacyRendererAccess(m_PreviousAccess);
    GameObject* body = CreateGameObject("Body", "Transform", "MeshRenderer", nullptr);
    body->QueryTransform()->SetParent(m_GameObject->QueryTransform());
    MeshRenderer* renderer = body->QueryComponent<MeshRenderer>();
    ASSERT_NE(nullptr, renderer);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(m_Material), 0);
    AnimationClip* clip = MaterialClip({{"_Glow", 2.0f}, {"[1]._Glow", 5.0f}});
    // MaterialClip leaves the paths empty, so the curves are pointed here at the child that
    // carries the renderer.
    for (AnimationClip::FloatCurve& curve : clip->GetFloatCurves())
        curve.path = "Body";
    PlayOneFrame(clip);

    ASSERT_EQ(2u, m_Animation->GetBoundCurves().size());
    EXPECT_EQ(static_cast<Orrery::Component*>(renderer), m_Animation->GetBoundCurves()[0].targetRenderer);
    // After the frame the slot no longer holds m_Material but the instance made for this renderer.
    // The curve's 2 is there, while the shared material still reads 0.
    Material* copy = static_cast<Material*>(renderer->GetMaterial(0));
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(m_Material, copy);
    EXPECT_FLOAT_EQ(2.0f, copy->GetFloat(Name("_Glow")));
    EXPECT_FLOAT_EQ(0.0f, m_Material->GetFloat(Name("_Glow")));
    EXPECT_EQ(1, renderer->GetMaterialCount()) << "the index past the slots wrote nothing";
    m_Animation->UpdateAnimation(0.5);
    EXPECT_EQ(copy, static_cast<Material*>(renderer->GetMaterial(0))) << "one copy, kept";
    DestroyObjectHighLevel(body);
    DestroySingleObject(copy); // instances outlive their renderer until unused assets are unloaded
}

// The keys are at 0.5, 1 and 2 s. A time of 0.99 still gives the first key's id 11, while exactly
// 1.0 gives 12. Before the first key 11 is used as well, and without keys the result is 0.
TEST(LegacyObjectReferenceCurve, TheKeyInEffectIsTheLastAtOrBeforeTheTimeAndTheFirstBeforeThemAll)
{
    AnimationClip::PPtrCurve curve;
    EXPECT_EQ(0, curve.InstanceIDAt(1.0f)) << "no keys";
    for (const auto& [time, id] : {std::pair<float, int>(0.5f, 11), {1.0f, 12}, {2.0f, 13}})
    {
        AnimationClip::PPtrKeyframe key;
        key.time = time;
        key.value = PPtr<Object>(id);
        curve.curve.push_back(key);
    }
    const std::pair<float, int> cases[] = {{0.0f, 11}, {0.5f, 11}, {0.99f, 11}, {1.0f, 12},
                                           {1.5f, 12}, {2.0f, 13}, {9.0f, 13}};
    for (const auto& [time, expected] : cases)
        EXPECT_EQ(expected, curve.InstanceIDAt(time)) << time;
}

// Object-reference curves on a renderer's material slots: stepped, the heaviest state's key.
TEST_F(LegacyMaterialCurveTest, AnObjectReferenceCurveOnAMaterialSlotPutsTheKeysMaterialInTheSlot)
{
    SetLegacyRendererAccess(m_PreviousAccess);
    GameObject* body = CreateGameObject("Body", "Transform", "MeshRenderer", nullptr);
    body->QueryTransform()->SetParent(m_GameObject->QueryTransform());
    MeshRenderer* renderer = body->QueryComponent<MeshRenderer>();
    ASSERT_NE(nullptr, renderer);
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(PPtr<Material>(m_Material), 0);
    Material* wet = Material::CreateMaterial(static_cast<Shader*>(nullptr), Object::kHideAndDontSave);
    Material* dry = Material::CreateMaterial(static_cast<Shader*>(nullptr), Object::kHideAndDontSave);
    // Wet from 0 s, dry from 0.5 s; the other clip holds the slot dry.
    auto slotClip = [&](const char* name, std::initializer_list<std::pair<float, Material*>> keys)
    {
        // Clamping keeps the last key in effect however far the clock runs; a looping clip could
        // bring the first material back.
        AnimationClip* clip = NewClip(name, true, kWrapClampForever);
        AnimationClip::PPtrCurve curve;
        curve.path = "Body";
        curve.classID = TypeOf<MeshRenderer>();
        // The index in the attribute counts from 0, so this is the second of the renderer's two
        // slots. Slot 0 holds m_Material and must not change.
        curve.attribute = "m_Materials.Array.data[1]";
        for (const auto& [time, material] : keys)
        {
            AnimationClip::PPtrKeyframe key;
            key.time = time;
            key.value = PPtr<Object>(material);
            curve.curve.push_back(key);
        }
        clip->GetPPtrCurves().push_back(curve);
        return clip;
    };
    AnimationClip* soak = slotClip("Soak", {{0.0f, wet}, {0.5f, dry}});
    AnimationClip* hold = slotClip("Hold", {{0.0f, dry}});
    m_Animation->AddClip(soak);
    m_Animation->AddClip(hold);
    AnimationState* soaking = m_Animation->GetState(soak);
    ASSERT_NE(nullptr, soaking);
    m_Animation->Play(*soaking, Animation::kStopSameLayer);
    m_Animation->UpdateAnimation(0.0);
    m_Animation->UpdateAnimation(0.25);

    ASSERT_EQ(1u, m_Animation->GetBoundCurves().size()) << "both clips share the slot's entry";
    EXPECT_EQ(BoundCurveDeprecated::kMaterialReference, m_Animation->GetBoundCurves()[0].bindType);
    EXPECT_EQ(PPtr<Material>(wet), renderer->GetMaterial(1));
    EXPECT_EQ(PPtr<Material>(m_Material), renderer->GetMaterial(0)) << "the other slot is left alone";
    m_Animation->UpdateAnimation(0.49);
    EXPECT_EQ(PPtr<Material>(wet), renderer->GetMaterial(1)) << "stepped: no change before the next key";
    m_Animation->UpdateAnimation(0.75);
    EXPECT_EQ(PPtr<Material>(dry), renderer->GetMaterial(1));

    // Blended with a lighter state, the heavier state's key is written.
    soaking->SetTime(0.0f);
    AnimationState* holding = m_Animation->GetState(hold);
    holding->SetEnabled(true);
    // The soaking state has weight 1 and was just set back to time 0, so its key is wet. At 0.25
    // the holding state is the lighter one, and its dry material is ignored instead of being mixed
    // in.
    holding->SetWeight(0.25f);
    m_Animation->UpdateAnimation(0.8);
    EXPECT_EQ(PPtr<Material>(wet), renderer->GetMaterial(1));
    // Now 4 stands against 1. The soaking state is still before its key at 0.5 s, so the dry
    // material can only come from the holding state.
    holding->SetWeight(4.0f);
    m_Animation->UpdateAnimation(0.85);
    EXPECT_EQ(PPtr<Material>(dry), renderer->GetMaterial(1));

    DestroyObjectHighLevel(body);
    DestroySingleObject(wet);
    DestroySingleObject(dry);
}

// An engine component's own reference field, found through its type tree; an
// object-reference curve on a field of another kind stays unbound.
TEST_F(LegacyMaterialCurveTest, AnObjectReferenceCurveOnAComponentsMaterialFieldWritesItAndNotOtherFields)
{
    GameObject* sky = CreateGameObject("Sky", "Transform", "Skybox", nullptr);
    sky->QueryTransform()->SetParent(m_GameObject->QueryTransform());
    const Orrery::Type* skyboxType = Orrery::Type::FindTypeByName("Skybox");
    ASSERT_NE(nullptr, skyboxType);
    Orrery::Component* skybox = sky->QueryComponentByType(skyboxType);
    ASSERT_NE(nullptr, skybox);
    Material* dusk = Material::CreateMaterial(static_cast<Shader*>(nullptr), Object::kHideAndDontSave);
    AnimationClip* clip = NewClip("Dusk", true, kWrapClampForever);
    // One curve for each outcome: a material reference that binds, a field of another kind, and a
    // name the component does not have. Each carries the same two keys, so only the attribute
    // decides.
    for (const char* attribute : {"m_CustomSkybox", "m_Enabled", "m_Missing"})
    {
        AnimationClip::PPtrCurve curve;
        curve.path = "Sky";
        curve.classID = skyboxType;
        curve.attribute = attribute;
        for (const auto& [time, material] : {std::pair<float, Material*>(0.0f, m_Material), {0.5f, dusk}})
        {
            AnimationClip::PPtrKeyframe key;
            key.time = time;
            key.value = PPtr<Object>(material);
            curve.curve.push_back(key);
        }
        clip->GetPPtrCurves().push_back(curve);
    }
    PlayOneFrame(clip);
    const dynamic_array<BoundCurveDeprecated>& bound = m_Animation->GetBoundCurves();
    ASSERT_EQ(3u, bound.size());
    EXPECT_EQ(BoundCurveDeprecated::kMaterialReference, bound[0].bindType);
    EXPECT_EQ(BoundCurveDeprecated::kUnbound, bound[1].bindType) << "a bool field takes no object";
    EXPECT_EQ(BoundCurveDeprecated::kUnbound, bound[2].bindType);
    // The bound field lies in the component and holds the key's reference.
    const uint8_t* field = static_cast<const uint8_t*>(bound[0].targetPtr);
    ASSERT_EQ(static_cast<Object*>(skybox), bound[0].targetObject);
    ASSERT_TRUE(field >= reinterpret_cast<const uint8_t*>(skybox) &&
                field + sizeof(PPtr<Material>) <= reinterpret_cast<const uint8_t*>(skybox) + skyboxType->GetSize());
    // Reads the field anew at each call, so the same pointer shows the first material at 0.25 s
    // and dusk once the key at 0.5 s has passed.
    auto stored = [&]() { return reinterpret_cast<const PPtr<Material>*>(field)->GetInstanceID(); };
    EXPECT_EQ(m_Material->GetInstanceID(), stored());
    m_Animation->UpdateAnimation(0.75);
    EXPECT_EQ(dusk->GetInstanceID(), stored());
    DestroyObjectHighLevel(sky);
    DestroySingleObject(dusk);
}

// Which renderers the stand-in culling saw.
std::set<const Orrery::Component*> g_SeenRenderers;

// Visibility comes from a function that tests can replace, here one that looks in g_SeenRenderers.
// The component is in the manager's frame list only while one of the renderers below it is seen.
TEST_F(LegacyAnimationTest, CulledByRenderersItPlaysOnlyWhileOneIsSeenAndIsPosedTheFrameOneIs)
{
    // The hook is shared by the whole process, so the earlier one is kept here and put back at the
    // end. The checks in this test are not fatal, so a failed one does not skip that.
    const RendererVisibleInSceneFunc previous = gRendererVisibleInScene;
    gRendererVisibleInScene = [](const Orrery::Component& renderer) { return g_SeenRenderers.count(&renderer) != 0; };
    g_SeenRenderers.clear();
    GameObject* mesh = CreateGameObject("Mesh", "Transform", "MeshRenderer", nullptr);
    mesh->QueryTransform()->SetParent(m_GameObject->QueryTransform());
    // Looked up by the base type, which finds the MeshRenderer and gives the same component
    // address that the hook will be asked about.
    Orrery::Component& renderer = *mesh->QueryComponentByType(Orrery::Type::FindTypeByName("Renderer"));
    m_Animation->SetCullingType(Animation::kCullBasedOnRenderers);
    m_Animation->AddClip(PositionClip("Hold", Vector3f(1, 2, 3)));
    m_Animation->BuildAnimationStates();
    AnimationState& state = *m_Animation->GetAnimationStateAtIndex(0);
    state.SetEnabled(true);
    state.SetWeight(1.0f);
    // A reference to the manager's own list and not a copy, so listed() sees the component come
    // and go.
    const std::vector<Animation*>& playing = AnimationManager::Get().GetList(AnimationManager::kFrameList);
    auto listed = [&]() { return std::find(playing.begin(), playing.end(), m_Animation) != playing.end(); };
    EXPECT_EQ(1u, m_Animation->GetContainedRendererCount());
    EXPECT_FALSE(m_Animation->IsVisible());
    EXPECT_FALSE(listed());

    // Seen: listed again and posed at once.
    g_SeenRenderers = {&renderer};
    // The set was filled before the event is sent, so whatever asks the hook while handling the
    // event already gets the new answer.
    renderer.InvokeEvent(kBecameVisibleEvent);
    EXPECT_TRUE(m_Animation->IsVisible());
    EXPECT_TRUE(listed());
    // No UpdateAnimation was called in this test, so the event itself must have sampled the pose.
    // Otherwise the object would appear for one frame in its old position.
    EXPECT_EQ(Vector3f(1, 2, 3), RootPosition());

    g_SeenRenderers.clear();
    renderer.InvokeEvent(kBecameInvisibleEvent);
    EXPECT_FALSE(m_Animation->IsVisible());
    EXPECT_FALSE(listed());
    DestroyObjectHighLevel(mesh);
    EXPECT_EQ(0u, m_Animation->GetContainedRendererCount());
    gRendererVisibleInScene = previous;
}
} // namespace legacy_animation_tests
