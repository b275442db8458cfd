/*
 * Drives AnimationClipPlayable through the steps an animator would take, using small clips whose
 * sampled value is easy to work out from the time. Bind builds the bindings, evaluation constant
 * and value arrays for one clip; a leaf then takes its memory from that constant, gets its time
 * set and runs a root-motion or animation pass into the shared node state. The order matters:
 * bind, allocate the leaf, set the time, run the pass. Cleanup goes the other way, with the leaf's
 * memory and the bindings released before the clip they refer to.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/marionet/Tests/ClipTestSupport.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/marionet/animation/ClipMuscle.h"
#include "Runtime/marionet/animation/MotionOutput.h"

#include <gtest/gtest.h>

namespace animation_clip_playable_tests
{
using namespace marionet;
using namespace marionet::animation;

// A 1 s clip of one float property rising from 0 to 1, with an event at 0.5 s;
// the bindings, evaluation constant and node state an animator would make for it.
class AnimationClipPlayableTest : public director_test::DirectorFixture
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartEngineOnce()); }
    void SetUp() override
    {
        DirectorFixture::SetUp();
        // m_Clip loops and is the one that gets bound. m_Other stays out of the bindings, which
        // lets tests try a leaf whose clip the animator does not know.
        m_Clip = MakeClip(true);
        m_Other = MakeClip(false);
        Bind(m_Clip);
    }
    void TearDown() override
    {
        // The clips are destroyed last, after Release has dropped the bindings that point into
        // them.
        DirectorFixture::TearDown();
        Release();
        DestroySingleObject(m_Other);
        DestroySingleObject(m_Clip);
    }
    // The animator's records for one bound clip.
    void Bind(AnimationClip* clip)
    {
        // Drops the records of the clip bound before, so a test may call Bind again at any point.
        Release();
        dynamic_array<AnimationClip*> clips(kMemTempAlloc);
        clips.push_back(clip);
        m_Bindings = OrreryEngine::Animation::CreateAnimationSetBindings(clips, m_Heap);
        const AnimationSet& set = *m_Bindings->animationSet;
        // Clears the whole constant, so m_HasRootMotion and m_IsHuman have to be set after Bind,
        // not before it. m_Input is not cleared in the same way and keeps its additive flag and
        // avatar input.
        m_Constant = AnimationPlayableEvaluationConstant();
        m_Constant.m_ClipEntries = set.m_ClipEntries;
        m_Constant.m_ClipEntryCount = set.m_ClipCount;
        m_Constant.m_ValuesConstant = set.m_ValuesConstant;
        // This array and the ones below are all made from the set's one value layout, so an index
        // means the same property in each of them.
        m_Defaults = CreateValueArray(set.m_ValuesConstant, m_Heap);
        m_Constant.m_DefaultValues = m_Defaults;
        m_Lower = CreateValueArray(set.m_ValuesConstant, m_Heap);
        m_State.m_Values = CreateValueArray(set.m_ValuesConstant, m_Heap);
        m_State.m_ValueMask = CreateValueArrayMask(set.m_ValuesConstant, m_Heap);
        m_InputMask = CreateValueArrayMask(set.m_ValuesConstant, m_Heap);
        // Switches every value on in the input mask, so that nothing is held back by masking.
        SetValueMask<false>(m_InputMask, true);
        m_State.m_MotionOutput = &m_Motion;
        m_Input.m_ValuesMask = m_InputMask;
        m_Output.m_NodeState = &m_State;
    }
    void Release()
    {
        // The arrays and masks go before the bindings whose layout they were created from. The
        // first call comes from SetUp's Bind, when nothing has been created yet.
        DestroyValueArrayMask(m_InputMask, m_Heap);
        DestroyValueArrayMask(m_State.m_ValueMask, m_Heap);
        DestroyValueArray(m_State.m_Values, m_Heap);
        DestroyValueArray(m_Lower, m_Heap);
        DestroyValueArray(m_Defaults, m_Heap);
        OrreryEngine::Animation::DestroyAnimationSetBindings(m_Bindings, m_Heap);
        // Clearing the pointers lets TearDown call Release again after a test has already done so.
        // m_Constant still holds the old addresses, so no pass may run until the next Bind.
        m_InputMask = nullptr;
        m_State = AnimationNodeState();
        m_Lower = m_Defaults = nullptr;
        m_Bindings = nullptr;
    }
    // The float runs from `start` to start + 1, which are also its start and stop values.
    static AnimationClip* MakeClip(bool loop, float start = 0.0f, bool loopBlend = false)
    {
        AnimationClip* clip = Object::Produce<AnimationClip>(0, kMemAnimation);
        clip_test_support::StreamBuilder stream;
        // One frame at 0 s with slope 1 and constant `start`, so the sampled value is start +
        // time; with a start of 0.5, 0.25 s gives 0.75.
        stream.Frame(0.0f, {{0, 0.0f, 0.0f, 1.0f, start}});
        stream.Close();
        ClipMuscleConstant* muscle = memory::New<ClipMuscleConstant>(clip->GetClipAllocator());
        muscle->m_Clip.Reset(clip_test_support::MakeClip(clip->GetClipAllocator(), stream.Words(), 1, {}, {}));
        ValueDelta* deltas = memory::AllocateArray<ValueDelta>(clip->GetClipAllocator(), 1);
        // The start and stop values have to match the curve's ends, because additive and
        // loop-blend corrections are computed from them and not from the curve.
        deltas[0] = {start, start + 1.0f};
        muscle->m_ValueArrayDeltaCount = 1;
        muscle->m_ValueArrayDelta.Reset(deltas);
        muscle->m_LoopTime = loop;
        muscle->m_LoopBlend = loopBlend;
        clip->SetMuscleClip(muscle, 512);
        OrreryEngine::Animation::GenericBinding alpha;
        alpha.typeID = 225; // a plain float property of a component
        alpha.attribute = 0xA1FA;
        // One binding for the one curve: this is what gives the clip its single float in the value
        // layout.
        clip->GetBindingConstant().genericBindings.push_back(alpha);
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = "OnLineReleased";
        clip->GetEvents().push_back(event);
        // Comes after the curves, bindings and events have been filled in, so that the clip wakes
        // up complete.
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        return clip;
    }
    // A 1 s walk: MotionT.z from 0 to 1, MotionQ the identity, as muscle curves. With
    // `human`, also the body (RootT) one unit above the motion and the left foot goal
    // 0.2 to the body's side.
    static AnimationClip* MakeWalk(bool human = false)
    {
        AnimationClip* walk = Object::Produce<AnimationClip>(0, kMemAnimation);
        clip_test_support::StreamBuilder stream;
        // Each transform takes seven curves, three for position and four for the quaternion. Slots
        // 0 to 6 are the motion, 7 to 13 the body and 14 to 20 the left foot goal. The 1 in slots
        // 6, 13 and 20 is the quaternion's w, slot 8 lifts the body by 1, slot 14 is the goal's
        // 0.2, and slots 2 and 9 move motion and body forward together.
        const int32_t slots = human ? 21 : 7;
        if (human)
            stream.Frame(0.0f,
                         {{0, 0, 0, 0, 0},  {1, 0, 0, 0, 0},  {2, 0, 0, 1, 0},  {3, 0, 0, 0, 0},  {4, 0, 0, 0, 0},
                          {5, 0, 0, 0, 0},  {6, 0, 0, 0, 1},  {7, 0, 0, 0, 0},  {8, 0, 0, 0, 1},  {9, 0, 0, 1, 0},
                          {10, 0, 0, 0, 0}, {11, 0, 0, 0, 0}, {12, 0, 0, 0, 0}, {13, 0, 0, 0, 1}, {14, 0, 0, 0, 0.2f},
                          {15, 0, 0, 0, 0}, {16, 0, 0, 0, 0}, {17, 0, 0, 0, 0}, {18, 0, 0, 0, 0}, {19, 0, 0, 0, 0},
                          {20, 0, 0, 0, 1}});
        else
            stream.Frame(0.0f, {{0, 0, 0, 0, 0},
                                {1, 0, 0, 0, 0},
                                {2, 0, 0, 1, 0},
                                {3, 0, 0, 0, 0},
                                {4, 0, 0, 0, 0},
                                {5, 0, 0, 0, 0},
                                {6, 0, 0, 0, 1}});
        stream.Close();
        ClipMuscleConstant* muscle = memory::New<ClipMuscleConstant>(walk->GetClipAllocator());
        muscle->m_Clip.Reset(clip_test_support::MakeClip(walk->GetClipAllocator(), stream.Words(), slots, {}, {}));
        ValueDelta* deltas = memory::AllocateArray<ValueDelta>(walk->GetClipAllocator(), size_t(slots));
        // Curve 2 is the motion's z, running from 0 to 1, and curve 6 is the w of its rotation,
        // which stays 1.
        deltas[2] = {0.0f, 1.0f};
        deltas[6] = {1.0f, 1.0f};
        muscle->m_ValueArrayDeltaCount = uint32_t(slots);
        muscle->m_ValueArrayDelta.Reset(deltas);
        for (int32_t slot = 0; slot < slots; ++slot)
        {
            // Slot and curve numbers are the same here, and the binding's attribute repeats the
            // slot, so the three ways of naming a curve agree.
            muscle->m_IndexArray[slot] = slot;
            OrreryEngine::Animation::GenericBinding binding;
            binding.typeID = GetRuntimeTypeStorage(kRuntimeTypeDecl_Animator)->GetPersistentTypeID();
            binding.customType = 8;
            binding.attribute = uint32_t(slot);
            walk->GetBindingConstant().genericBindings.push_back(binding);
        }
        walk->SetMuscleClip(muscle, 1024);
        walk->AwakeFromLoad(kDefaultAwakeFromLoad);
        return walk;
    }
    AnimationClipPlayable* NewLeaf(AnimationClip* clip)
    {
        // Each leaf gets a graph of its own, so leaves in one test do not share a graph's state.
        AnimationClipPlayable* leaf = NewGraph()->ConstructPlayable<AnimationClipPlayable>();
        leaf->SetClip(clip);
        return leaf;
    }

    memory::MemLabelAllocator m_Heap{kMemAnimation};
    AnimationClip* m_Clip = nullptr;
    AnimationClip* m_Other = nullptr;
    OrreryEngine::Animation::AnimationSetBindings* m_Bindings = nullptr;
    AnimationPlayableEvaluationConstant m_Constant;
    AnimationPlayableEvaluationInput m_Input;
    AnimationPlayableEvaluationOutput m_Output;
    AnimationNodeState m_State;
    MotionOutput m_Motion;
    ValueArray* m_Defaults = nullptr;
    ValueArray* m_Lower = nullptr;
    ValueArrayMask* m_InputMask = nullptr;
};

// Being marked allocated and having clip memory are separate things. A leaf with an unbound clip
// is marked but has an empty memory, so the flag alone does not show that there is something to
// sample.
TEST_F(AnimationClipPlayableTest, OnlyAClipAmongTheBoundClipsGetsItsMemoryButEitherIsMarkedAllocated)
{
    AnimationClipPlayable* bound = NewLeaf(m_Clip);
    AnimationClipPlayable* stranger = NewLeaf(m_Other);
    AnimationClipPlayable* empty = NewLeaf(nullptr);
    for (AnimationClipPlayable* leaf : {bound, stranger})
        EXPECT_TRUE(leaf->IsAllocationRequested());
    bound->AllocateBindings(&m_Constant);
    stranger->AllocateBindings(&m_Constant);
    empty->AllocateBindings(&m_Constant);
    EXPECT_TRUE(bound->AreBindingsAllocated());
    EXPECT_NE(nullptr, bound->GetMemory().m_ClipOutput);
    EXPECT_FALSE(bound->IsAllocationRequested());
    EXPECT_TRUE(stranger->AreBindingsAllocated());
    EXPECT_EQ(nullptr, stranger->GetMemory().m_Constant);
    EXPECT_FALSE(empty->AreBindingsAllocated()); // no clip: stays unallocated

    bound->SetClip(m_Clip); // unchanged: nothing to do
    EXPECT_FALSE(bound->IsAllocationRequested());
    // A different clip makes the existing memory out of date, so allocation is requested again;
    // setting the same clip above did not do that.
    bound->SetClip(m_Other);
    EXPECT_TRUE(bound->IsAllocationRequested());
    bound->DeallocateBindings();
    EXPECT_EQ(nullptr, bound->GetMemory().m_ClipOutput);
    EXPECT_FALSE(bound->AreBindingsAllocated());
}

// The clip's value equals its time in seconds, so each expected number can be read as the point in
// the cycle that was sampled.
TEST_F(AnimationClipPlayableTest, TheAnimationPassWritesTheClipsValuesAtThePlayablesTime)
{
    AnimationClipPlayable* leaf = NewLeaf(m_Clip);
    leaf->AllocateBindings(&m_Constant);
    leaf->SetTime(0.25);
    leaf->ProcessAnimation(&m_Constant, &m_Input, &m_Output);
    ASSERT_EQ(1u, m_State.m_Values->m_FloatCount);
    EXPECT_FLOAT_EQ(0.25f, m_State.m_Values->m_FloatValues[0]);
    EXPECT_TRUE(m_State.m_ValueMask->m_FloatValues[0]);
    EXPECT_FLOAT_EQ(0.25f, leaf->GetNormalizedCycleTime());

    // Past the end the looping clip wraps; the previous time is the time before the set.
    leaf->SetTime(1.75);
    EXPECT_EQ(0.25f, leaf->m_PreviousTime);
    // 1.75 s is one full cycle and 0.75 of the next.
    leaf->ProcessAnimation(&m_Constant, &m_Input, &m_Output);
    EXPECT_FLOAT_EQ(0.75f, m_State.m_Values->m_FloatValues[0]);

    // Backwards: the cycle is mirrored.
    leaf->m_Speed = -1.0f;
    // The time is still 1.75, so cycle 0.75 is read as 1 - 0.75 = 0.25.
    leaf->ProcessAnimation(&m_Constant, &m_Input, &m_Output);
    EXPECT_FLOAT_EQ(0.25f, m_State.m_Values->m_FloatValues[0]);

    ClipMuscleInput input;
    // The prepared input carries the plain playable time: 1.75 has been neither wrapped into the
    // cycle nor mirrored for the negative speed.
    leaf->ProcessAnimationClipInputPrepare(&m_Constant, &input);
    EXPECT_FLOAT_EQ(1.75f, input.m_Time);
    EXPECT_FLOAT_EQ(0.25f, input.m_PreviousTime);
    EXPECT_EQ(-1.0f, input.m_Speed);
    EXPECT_FALSE(input.m_RelativeToStart);
}

// With no clip memory to sample, m_WriteDefaultValues picks the outcome. When false, the leaf
// copies the lower layer's values and marks them written; when true, it leaves the value alone
// with its mask off.
TEST_F(AnimationClipPlayableTest, WithoutAClipThePoseHoldsUnlessDefaultsAreWritten)
{
    AnimationClipPlayable* leaf = NewLeaf(m_Other); // not among the bound clips
    leaf->AllocateBindings(&m_Constant);
    // Differs from both the defaults and the clip's values, so finding 0.6 in the result proves
    // that it came from the lower layer.
    m_Lower->m_FloatValues[0] = 0.6f;
    m_Input.m_LowerLayerValues = m_Lower;
    leaf->m_WriteDefaultValues = false;
    leaf->ProcessAnimation(&m_Constant, &m_Input, &m_Output);
    EXPECT_EQ(0.6f, m_State.m_Values->m_FloatValues[0]);
    EXPECT_TRUE(m_State.m_ValueMask->m_FloatValues[0]);

    leaf->m_WriteDefaultValues = true;
    // Removes the 0.6 of the first pass, so that a second copy from the lower layer would show.
    m_State.m_Values->m_FloatValues[0] = 0.0f;
    leaf->ProcessAnimation(&m_Constant, &m_Input, &m_Output);
    EXPECT_FALSE(m_State.m_ValueMask->m_FloatValues[0]);
    EXPECT_EQ(0.0f, m_State.m_Values->m_FloatValues[0]);
}

// The leaf reports the span of time that a frame covered, together with the clip and its weight.
// The crossing case shows that a span is reported even though the event at 0.5 does not fall
// inside 0.9 to 1.1, so matching single events is left to whoever reads the list.
TEST_F(AnimationClipPlayableTest, EventWindowsCoverTheFramesIntervalUnwrappedAcrossTheLoop)
{
    AnimationClipPlayable* leaf = NewLeaf(m_Clip);
    leaf->AllocateBindings(&m_Constant);
    dynamic_array<AnimationClipEventInfo> events(kMemTempAlloc);

    // Unweighted from the start: nothing.
    leaf->PrepareAnimationEvents(0.0f, events);
    EXPECT_TRUE(events.empty());

    // Just weighted at 0.5: the window reaches back just past the event there.
    leaf->SetTime(0.5);
    // Setting the same time twice makes the previous time equal to the current one, so the frame's
    // own interval is empty. The event at 0.5 is covered only because the leaf was unweighted at
    // the last call.
    leaf->SetTime(0.5);
    leaf->PrepareAnimationEvents(1.0f, events);
    ASSERT_EQ(1u, events.size());
    EXPECT_FLOAT_EQ(0.5f, events[0].m_Time);
    EXPECT_LT(events[0].m_PreviousTime, 0.5f);
    EXPECT_EQ(m_Clip->GetInstanceID(), events[0].m_ClipInfo.m_ClipInstanceID);
    EXPECT_EQ(1.0f, events[0].m_ClipInfo.m_Weight);

    // Crossing the end forwards: the end is unwrapped by one clip length.
    leaf->SetTime(0.9);
    leaf->SetTime(1.1);
    // PrepareAnimationEvents adds to the list, so the old entry has to go before the count is
    // checked.
    events.clear();
    leaf->PrepareAnimationEvents(0.5f, events);
    ASSERT_EQ(1u, events.size());
    EXPECT_NEAR(0.9f, events[0].m_PreviousTime, 1e-5f);
    EXPECT_NEAR(1.1f, events[0].m_Time, 1e-5f);
    EXPECT_EQ(1.0f, events[0].m_Speed);

    // A clip without events adds nothing.
    m_Clip->GetEvents().clear();
    events.clear();
    leaf->PrepareAnimationEvents(1.0f, events);
    EXPECT_TRUE(events.empty());
}

// The motion's z equals the time in seconds, so a frame from 0.25 to 0.5 moves by 0.25. The
// root-motion pass must run first, because the animation pass reads back what that pass saved in
// the leaf's memory.
TEST_F(AnimationClipPlayableTest, TheRootMotionPassGivesTheFramesDisplacementAndKeepsItForTheAnimationPass)
{
    AnimationClip* walk = MakeWalk();
    Bind(walk);
    m_Constant.m_HasRootMotion = true;

    AnimationClipPlayable* leaf = NewLeaf(walk);
    leaf->AllocateBindings(&m_Constant);
    ASSERT_NE(nullptr, leaf->GetMemory().m_MotionOutput);
    EXPECT_TRUE(leaf->HasMotionCurves());
    leaf->SetTime(0.25);
    // Two calls are needed: the first one's 0.25 becomes the previous time of the second, giving
    // the frame a length of 0.25 s.
    leaf->SetTime(0.5);
    leaf->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
    EXPECT_EQ(1, m_State.m_MotionFlags);
    EXPECT_NEAR(0.25f, m_Motion.m_DeltaTime, 1e-6f);
    EXPECT_NEAR(0.25f, m_Motion.m_Velocity.z(), 1e-5f); // a displacement: blending mixes those
    EXPECT_EQ(1.0f, m_Motion.m_GravityWeight);          // no avatar, not human

    // The animation pass restores the saved motion over whatever the node state held.
    MotionOutputClear(&m_Motion);
    // m_Motion was just cleared, so the 0.25 checked next can only come from the leaf's memory.
    leaf->ProcessAnimation(&m_Constant, &m_Input, &m_Output);
    EXPECT_NEAR(0.25f, m_Motion.m_Velocity.z(), 1e-5f);

    // Blending velocities: left per second.
    AvatarInput avatarInput;
    avatarInput.m_LinearVelocityBlending = true;
    m_Input.m_AvatarInput = &avatarInput;
    leaf->SetTime(0.75);
    leaf->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
    // The frame from 0.5 to 0.75 again moves 0.25 in 0.25 s, which is 1 per second. With linear
    // velocity blending on, the result stays a rate and is not scaled back to a displacement.
    EXPECT_NEAR(1.0f, m_Motion.m_Velocity.z(), 1e-4f);
    // avatarInput is a local, so the fixture's input must not keep its address beyond this test.
    m_Input.m_AvatarInput = nullptr;
    leaf->DeallocateBindings();
    Release(); // the bindings point into the clip
    DestroySingleObject(walk);
}
// The target is sampled at its own normalised time and then expressed relative to where the motion
// is on this frame, so a target earlier than the current time comes out negative.
TEST_F(AnimationClipPlayableTest, AMatchTargetIsTheMotionAtItsTimeRelativeToThisFramesMotion)
{
    AnimationClip* walk = MakeWalk();
    Bind(walk);
    m_Constant.m_HasRootMotion = true;
    AnimationClipPlayable* leaf = NewLeaf(walk);
    leaf->AllocateBindings(&m_Constant);
    AvatarInput avatarInput;
    m_Input.m_AvatarInput = &avatarInput;

    leaf->SetTime(0.25);
    leaf->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
    ASSERT_NEAR(0.25f, m_Motion.m_MotionX.t.z(), 1e-5f);

    // The walk is at z = 0.25 this frame; the target's z is that of its time, less 0.25.
    const struct
    {
        float targetTime;
        float z;
    } cases[] = {{1.0f, 0.75f}, {0.25f, 0.0f}, {0.0f, -0.25f}, {0.5f, 0.25f}};
    // Index 0 asks for the motion itself, with no body or goal on top.
    avatarInput.m_TargetIndex = 0;
    for (const auto& c : cases)
    {
        avatarInput.m_TargetNormalizedTime = c.targetTime;
        // The pass is repeated without moving the time, so only the target may change from row to
        // row.
        leaf->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
        EXPECT_NEAR(c.z, m_Motion.m_TargetX.t.z(), 1e-5f) << c.targetTime;
        EXPECT_NEAR(0.0f, m_Motion.m_TargetX.t.x(), 1e-6f) << c.targetTime;
        EXPECT_NEAR(1.0f, m_Motion.m_TargetX.q.w(), 1e-6f) << c.targetTime;
        EXPECT_NEAR(1.0f, m_Motion.m_TargetX.s.y(), 1e-6f) << c.targetTime;
        // Matching samples a copy: the frame's own motion is untouched.
        EXPECT_NEAR(0.25f, m_Motion.m_MotionX.t.z(), 1e-5f) << c.targetTime;
    }

    // A cancelled request leaves no stale target behind.
    avatarInput.m_TargetIndex = -1;
    leaf->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
    EXPECT_NEAR(0.0f, m_Motion.m_TargetX.t.z(), 1e-6f);

    m_Input.m_AvatarInput = nullptr;
    // The leaf gives up its memory first, then the bindings go, and the clip that they point into
    // is destroyed last.
    leaf->DeallocateBindings();
    Release();
    DestroySingleObject(walk);
}
// For a human clip the target is built up in steps: the body at the target time, then the goal
// relative to that body, and finally the whole taken relative to this frame's motion.
TEST_F(AnimationClipPlayableTest, AHumanMatchTargetComposesTheRootOrTheGoalOfItsTimeOverTheMotion)
{
    AnimationClip* walk = MakeWalk(true);
    Bind(walk);
    // Only the human flag is set, and the motion checked below is produced all the same.
    m_Constant.m_IsHuman = true;
    AnimationClipPlayable* leaf = NewLeaf(walk);
    leaf->AllocateBindings(&m_Constant);
    AvatarInput avatarInput;
    m_Input.m_AvatarInput = &avatarInput;
    leaf->SetTime(0.25);
    leaf->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
    ASSERT_NEAR(0.25f, m_Motion.m_MotionX.t.z(), 1e-5f);

    // Target 0 is the motion itself; 1 the body, a unit above it; 2 the left foot goal,
    // beside the body.
    const struct
    {
        int32_t index;
        float targetTime;
        // In the third row the body at 0.75 is at (0, 1, 0.75), the goal adds 0.2 sideways, and
        // taking off this frame's motion of 0.25 gives (0.2, 1, 0.5). In the last row the target
        // time is the current one, so z is 0.
        float x, y, z;
    } cases[] = {
        {0, 0.75f, 0.0f, 0.0f, 0.5f},
        {1, 0.75f, 0.0f, 1.0f, 0.5f},
        {2, 0.75f, 0.2f, 1.0f, 0.5f},
        {2, 0.25f, 0.2f, 1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        avatarInput.m_TargetIndex = c.index;
        avatarInput.m_TargetNormalizedTime = c.targetTime;
        leaf->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
        EXPECT_NEAR(c.x, m_Motion.m_TargetX.t.x(), 1e-5f) << c.index << " at " << c.targetTime;
        EXPECT_NEAR(c.y, m_Motion.m_TargetX.t.y(), 1e-5f) << c.index << " at " << c.targetTime;
        EXPECT_NEAR(c.z, m_Motion.m_TargetX.t.z(), 1e-5f) << c.index << " at " << c.targetTime;
        EXPECT_NEAR(1.0f, m_Motion.m_TargetX.q.w(), 1e-6f) << c.index;
    }

    // Without the human flag the same request is the motion only.
    m_Constant.m_IsHuman = false;
    // Turned on in place of the human flag so that the pass still handles motion. Index 2 then has
    // no goal to use, and the result is 0.75 - 0.25 = 0.5 along z.
    m_Constant.m_HasRootMotion = true;
    avatarInput.m_TargetIndex = 2;
    avatarInput.m_TargetNormalizedTime = 0.75f;
    leaf->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
    EXPECT_NEAR(0.0f, m_Motion.m_TargetX.t.x(), 1e-6f);
    EXPECT_NEAR(0.0f, m_Motion.m_TargetX.t.y(), 1e-6f);
    EXPECT_NEAR(0.5f, m_Motion.m_TargetX.t.z(), 1e-5f);

    m_Input.m_AvatarInput = nullptr;
    leaf->DeallocateBindings();
    Release();
    DestroySingleObject(walk);
}
// Both passes can write clip values, so each row runs through both and must give the same number.
TEST_F(AnimationClipPlayableTest, AdditiveAndLoopBlendedClipsAreCorrectedInEitherPass)
{
    // The float runs from 0.5 to 1.5: at 0.25 s the clip samples 0.75. An additive clip takes off its start (0.5); a
    // loop-blended one adds (start - stop)·cycle = -0.25 so its ends meet.
    const struct
    {
        const char* name;
        bool loopBlend;
        bool additive;
        // Loop blending adds (0.5 - 1.5) * 0.25 = -0.25, so the row with both corrections is 0.75
        // - 0.5 - 0.25 = 0.
        float expected;
    } cases[] = {
        {"plain", false, false, 0.75f},
        {"additive", false, true, 0.25f},
        {"loop-blended", true, false, 0.5f},
        {"additive and loop-blended", true, true, 0.0f},
    };
    for (const auto& c : cases)
    {
        for (const bool rootMotionPass : {true, false})
        {
            SCOPED_TRACE(testing::Message() << c.name << (rootMotionPass ? ", root-motion pass" : ", animation pass"));
            AnimationClip* clip = MakeClip(c.loopBlend, 0.5f, c.loopBlend);
            Bind(clip);
            AnimationClipPlayable* leaf = NewLeaf(clip);
            leaf->AllocateBindings(&m_Constant);
            leaf->SetTime(0.25);
            m_Input.m_Additive = c.additive;
            m_Input.m_ProcessValues = rootMotionPass; // as a controller with parameters asks
            // No row expects -1, so a pass that writes nothing is caught and does not pass on a
            // value left by the row before.
            m_State.m_Values->m_FloatValues[0] = -1.0f;
            if (rootMotionPass)
                leaf->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
            else
                leaf->ProcessAnimation(&m_Constant, &m_Input, &m_Output);
            EXPECT_NEAR(c.expected, m_State.m_Values->m_FloatValues[0], 1e-5f);
            EXPECT_TRUE(m_State.m_ValueMask->m_FloatValues[0]);
            leaf->DeallocateBindings();
            // Binding m_Clip again releases the records that point into `clip`, which must happen
            // before `clip` is destroyed on the next line.
            Bind(m_Clip);
            DestroySingleObject(clip);
        }
    }
}
} // namespace animation_clip_playable_tests
