/*
 * Checks clip evaluation with hand-computed numbers, from time mapping to pose and root-motion
 * correction. RampClip goes through EvaluateClip, to see which point of the clip a normalised time
 * reaches. FloatState skips sampling and puts a known value in the node state, so that additive
 * and loop-blend corrections can be seen alone. The human case needs both steps in order, since
 * EvaluateHuman reads the output that EvaluateClip filled. The last case does the same for a
 * generic rig, whose motion is subtracted from the root-motion bone.
 */
#include "Runtime/Animation/Director/AnimationClipEvaluation.h"
#include "Runtime/marionet/Tests/AvatarTestSupport.h"
#include "Runtime/marionet/Tests/ClipTestSupport.h"
#include "Runtime/marionet/animation/MotionOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace animation_clip_evaluation_tests
{
using namespace marionet;
using namespace marionet::animation;

// One streamed curve rising linearly from 0 at 1 s to 1 at 3 s; the clip runs 1 s to 3 s.
struct RampClip
{
    RampClip()
    {
        clip_test_support::StreamBuilder stream;
        // Curve 0 has slope 0.5 and value 0 at the frame's own time of 1 s, so it gives 0.5 at 2 s
        // and 1 at 3 s.
        stream.Frame(1.0f, {{0, 0.0f, 0.0f, 0.5f, 0.0f}});
        stream.Close();
        m_Muscle.m_Clip.Reset(clip_test_support::MakeClip(m_Allocator, stream.Words(), 1, {}, {}));
        // Start and stop define the normalised range: 0 is 1 s, 0.5 is 2 s and 1 is 3 s. A start
        // other than zero exposes code that forgets to add it.
        m_Muscle.m_StartTime = 1.0f;
        m_Muscle.m_StopTime = 3.0f;
        m_Memory = CreateClipMemory(*m_Muscle.m_Clip, 1, m_Allocator);
        m_Output = CreateClipOutput(*m_Muscle.m_Clip, m_Allocator);
    }
    // The sampled value and the answered cycle time.
    std::pair<float, float> At(float normalized, ClipMuscleInput input = ClipMuscleInput())
    {
        // The same normalised time is passed in the input and as the last argument, so the two
        // cannot disagree.
        input.m_Time = normalized;
        const float cycle = EvaluateClip(&m_Muscle, &input, m_Memory, m_Output, normalized);
        return {m_Output->m_Values[0], cycle};
    }
    memory::ChainedAllocator m_Allocator{4096, kMemAnimation};
    ClipMuscleConstant m_Muscle;
    ClipMemory* m_Memory = nullptr;
    ClipOutput* m_Output = nullptr;
};

TEST(ClipEvaluation, NormalisedTimesClampLoopOffsetAndMirrorOntoTheClip)
{
    struct Case
    {
        const char* name;
        bool loop;
        float clipOffset, inputOffset, speed, normalized;
        // Value and cycle agree in each row because the ramp climbs from 0 to 1 over exactly one
        // cycle. With offsets, 1.25 + 0.25 + 0.25 = 1.75 wraps to 0.75; backwards, 0.25 becomes 1
        // - 0.25 = 0.75; at -0.25 the wrap adds one cycle and also gives 0.75.
        float value, cycle;
    } cases[] = {
        {"past the end of a clip that does not loop", false, 0.0f, 0.0f, 1.0f, 1.3f, 1.0f, 1.0f},
        {"before its start", false, 0.0f, 0.0f, 1.0f, -0.2f, 0.0f, 0.0f},
        {"looping with the clip's and the input's offsets", true, 0.25f, 0.25f, 1.0f, 1.25f, 0.75f, 0.75f},
        {"backwards: the cycle mirrored", true, 0.0f, 0.0f, -1.0f, 0.25f, 0.75f, 0.75f},
        {"a looping clip at a negative time", true, 0.0f, 0.0f, 1.0f, -0.25f, 0.75f, 0.75f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new clip for each row, so that no clip memory carries over from the previous sample.
        RampClip ramp;
        ramp.m_Muscle.m_LoopTime = c.loop;
        ramp.m_Muscle.m_CycleOffset = c.clipOffset;
        ClipMuscleInput input;
        input.m_CycleOffset = c.inputOffset;
        input.m_Speed = c.speed;
        const std::pair<float, float> sampled = ramp.At(c.normalized, input);
        EXPECT_NEAR(c.value, sampled.first, 1e-6f);
        EXPECT_NEAR(c.cycle, sampled.second, 1e-6f);
    }
}

// A value layout of one float driven by curve 0, the node state over it.
struct FloatState
{
    FloatState()
    {
        m_Constant = CreateValueArrayConstant(kFloatType, 1, m_Allocator);
        m_State.m_Values = CreateValueArray(m_Constant, m_Allocator);
        m_State.m_ValueMask = CreateValueArrayMask(m_Constant, m_Allocator);
        // Corrections apply only where the mask is on; the end of the next test switches it off to
        // show that.
        m_State.m_ValueMask->m_FloatValues[0] = true;
        // Points into the same object, as the float index pointer below does, so a FloatState must
        // stay where it was built. A copy would still refer to the members of the original.
        m_State.m_MotionOutput = &m_Motion;
        m_Bindings.m_FloatIndex = m_FloatIndex;
        // Start value 2 and stop value 5: additive evaluation subtracts the 2, and loop blending
        // works from the difference of -3.
        m_Deltas[0] = {2.0f, 5.0f};
        m_Muscle.m_ValueArrayDeltaCount = 1;
        m_Muscle.m_ValueArrayDelta.Reset(m_Deltas);
    }
    memory::ChainedAllocator m_Allocator{4096, kMemAnimation};
    ValueArrayConstant* m_Constant = nullptr;
    AnimationNodeState m_State;
    MotionOutput m_Motion;
    ClipBindings m_Bindings;
    int16_t m_FloatIndex[1] = {0};
    ValueDelta m_Deltas[1];
    ClipMuscleConstant m_Muscle;
};

TEST(ClipEvaluation, AdditiveClipsSubtractTheirReferenceAndLoopBlendingClosesTheCycle)
{
    struct Case
    {
        const char* name;
        bool additive, loopBlend, floatOnly, rootMotion;
        // Every row starts from 7 at cycle 0.5. Additive gives 7 - 2 = 5, loop blend gives 7 + (2
        // - 5) * 0.5 = 5.5, and both together give 7 - 2 - 1.5 = 3.5.
        float expected;
    } cases[] = {
        {"additive: minus the start value", true, false, false, true, 5.0f},
        {"loop blend at half the cycle: half the start-to-stop difference", false, true, false, false, 5.5f},
        {"both", true, true, false, false, 3.5f},
        {"float-only form", true, false, true, false, 5.0f},
        {"neither: root motion without a root-motion bone changes nothing", false, false, false, true, 7.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FloatState s;
        // No clip is sampled here; the 7 already in the node state is what gets corrected. It has
        // to be written for each row, because evaluation changes it in place.
        s.m_State.m_Values->m_FloatValues[0] = 7.0f;
        if (c.floatOnly)
            EvaluateFloatValues(&s.m_Muscle, s.m_Constant, &s.m_Bindings, nullptr, &s.m_State, 0.5f, c.additive,
                                c.loopBlend);
        else
        {
            AvatarConstant avatar; // no root-motion bone
            SkeletonTQSMap map;
            EvaluateValues(&s.m_Muscle, s.m_Constant, &s.m_Bindings, &avatar, &map, nullptr, &s.m_State, 0.5f,
                           c.rootMotion, c.additive, c.loopBlend);
        }
        EXPECT_FLOAT_EQ(c.expected, s.m_State.m_Values->m_FloatValues[0]);
    }
    // A masked-out value is left alone.
    FloatState s;
    s.m_State.m_Values->m_FloatValues[0] = 7.0f;
    s.m_State.m_ValueMask->m_FloatValues[0] = false;
    // With the mask on, these flags would turn 7 into 3.5, as in the row with both corrections.
    // Root motion is off, so no avatar or skeleton map is passed.
    EvaluateValues(&s.m_Muscle, s.m_Constant, &s.m_Bindings, nullptr, nullptr, nullptr, &s.m_State, 0.5f, false, true,
                   true);
    EXPECT_EQ(7.0f, s.m_State.m_Values->m_FloatValues[0]);
}

// An additive human clip sampled at its own reference must leave no muscle offset and no root
// movement, whatever the clip's absolute values are. The second evaluation, without the additive
// flag, shows that those values were not zero to begin with.
TEST(ClipEvaluation, AnAdditiveHumanClipAtItsReferenceFrameGivesTheIdentityPose)
{
    // The body root at rest and muscles 0 to 6 moving, one streamed curve each;
    // the first frame is also the clip's start values (the reference).
    constexpr int32_t kRootSlot = 7, kMuscleSlot = 42, kCurves = 14;
    std::vector<AnimationCurve> curves(kCurves);
    std::vector<ValueDelta> deltas(kCurves);
    for (int32_t k = 0; k < kCurves; ++k)
    {
        // Curves 0 to 6 hold the root's position and rotation, and curve 6 is the quaternion's w,
        // hence 1. The others are muscles that start at 0.05 * k and rise by 0.2, so curve 10 runs
        // from 0.5 to 0.7.
        const float first = k == 6 ? 1.0f : (k < 7 ? 0.0f : 0.05f * float(k));
        const float last = k < 7 ? first : first + 0.2f;
        curves[size_t(k)].AddKey(KeyframeTpl<float>(0.0f, first));
        curves[size_t(k)].AddKey(KeyframeTpl<float>(1.0f, last));
        deltas[size_t(k)] = {first, last};
    }
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    ClipMuscleConstant muscle;
    muscle.m_Clip.Reset(
        clip_test_support::MakeClip(allocator, clip_test_support::StreamFromCurves(curves), kCurves, {}, {}));
    // Maps clip slots to curves: root curve k sits in slot 7 + k, and muscle curve 10 sits in slot
    // 42 + 10 - 7 = 45, which is muscle 3.
    for (int32_t k = 0; k < 7; ++k)
        muscle.m_IndexArray[kRootSlot + k] = k;
    for (int32_t k = 7; k < kCurves; ++k)
        muscle.m_IndexArray[kMuscleSlot + k - 7] = k;
    muscle.m_ValueArrayDeltaCount = kCurves;
    muscle.m_ValueArrayDelta.Reset(deltas.data());
    ClipMemory* memory = CreateClipMemory(*muscle.m_Clip, kCurves, allocator);
    ClipOutput* output = CreateClipOutput(*muscle.m_Clip, allocator);
    ClipMuscleInput input;
    // Has to come before EvaluateHuman, which reads its pose from this output.
    EvaluateClip(&muscle, &input, memory, output, 0.0f);

    MotionOutput motion;
    human::HumanPose pose, base;
    AnimationNodeState state;
    state.m_MotionOutput = &motion;
    state.m_HumanPose = &pose;
    state.m_HumanPoseBase = &base;
    // A goal position other than zero is planted so that the reset by the evaluation can be seen.
    pose.m_GoalArray[0].m_X.t = math::float3(1.0f, 2.0f, 3.0f);
    EvaluateHuman(&muscle, &input, output, &state, true);
    for (int32_t m = 0; m < 7; ++m)
        EXPECT_NEAR(0.0f, pose.m_DoFArray[m], 1e-6f) << m;
    EXPECT_NEAR(0.0f, math::length(pose.m_RootX.t), 1e-5f);
    // A quaternion and its negation are the same rotation, so w may be 1 or -1 for the identity.
    EXPECT_NEAR(1.0f, std::fabs(pose.m_RootX.q.w()), 1e-5f);
    EXPECT_EQ(0.0f, pose.m_GoalArray[0].m_X.t.x()); // goals reset
    EXPECT_EQ(pose.m_DoFArray[3], base.m_DoFArray[3]);

    // Not additive: the clip's own values.
    EvaluateHuman(&muscle, &input, output, &state, false);
    // Muscle 3 is curve 10, whose first key is 0.05 * 10 = 0.5.
    EXPECT_NEAR(0.05f * 10.0f, pose.m_DoFArray[3], 1e-6f);
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
}
} // namespace animation_clip_evaluation_tests

namespace animation_clip_evaluation_tests
{
// When root motion moves the whole rig, the handle's animated position must lose that same motion,
// or the movement would be applied twice. The rows show when the correction applies, and the last
// part applies it to the start and stop values.
TEST(ClipEvaluation, GenericRootMotionIsTakenOutOfTheRootMotionBonesAnimatedTransform)
{
    // The rod: root motion on the handle (node 1); the values hold the root's and the handle's positions.
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    AvatarConstant* rod = avatar_test_support::RodChain(allocator);
    ValueArrayConstant* layout = CreateValueArrayConstant(kPositionType, 2, allocator);
    std::vector<SkeletonTQSMap> map(rod->AvatarNodeCount());
    // Ties each avatar node to its entry in the position values: node 0, the root, to entry 0 and
    // node 1, the handle, to entry 1.
    map[0].m_PositionValueIndex = 0;
    map[1].m_PositionValueIndex = 1;
    AnimationNodeState state;
    state.m_Values = CreateValueArray(layout, allocator);
    state.m_ValueMask = CreateValueArrayMask(layout, allocator);
    MotionOutput motion;
    motion.m_MotionX.t = math::float3(0.0f, 0.0f, 1.5f);
    state.m_MotionOutput = &motion;
    state.m_Values->m_PositionValues[1] = math::float4(0.0f, 0.5f, 2.0f, 0.0f);
    ClipMuscleConstant muscle;
    ClipBindings bindings;

    struct Case
    {
        const char* name;
        bool additive;
        AvatarConstant* avatar;
        // The handle is animated to z = 2 and the motion is at z = 1.5, so the corrected row
        // expects 2 - 1.5 = 0.5 and the other two keep 2.
        float handleZ;
    } cases[] = {{"the handle keeps where it is in the world, less the motion", false, rod, 0.5f},
                 {"an additive clip is not corrected", true, rod, 2.0f},
                 {"nor is a rig without a root-motion bone", false, nullptr, 2.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        state.m_Values->m_PositionValues[0] = math::float4(0.0f, 0.0f, 0.0f, 0.0f);
        // Evaluation writes in place, so without this the second row would start from the first
        // row's 0.5.
        state.m_Values->m_PositionValues[1] = math::float4(0.0f, 0.5f, 2.0f, 0.0f);
        std::vector<ValueDelta> none(1);
        // The vector ends with the loop body, so the pointer set here is good for this turn only
        // and is renewed on the next.
        muscle.m_ValueArrayDelta.Reset(none.data());
        EvaluateValues(&muscle, layout, &bindings, c.avatar, map.data(), nullptr, &state, 0.0f, true, c.additive,
                       false);
        EXPECT_NEAR(c.handleZ, state.m_Values->m_PositionValues[1].z(), 1e-6f);
        EXPECT_NEAR(0.5f, state.m_Values->m_PositionValues[1].y(), 1e-6f);
        EXPECT_EQ(0.0f, state.m_Values->m_PositionValues[0].z()); // the root written as the identity
    }

    // Loop blending moves the start and stop values by the motion's start and stop transforms.
    ValueArray* start = CreateValueArray(layout, allocator);
    ValueArray* stop = CreateValueArray(layout, allocator);
    start->m_PositionValues[1] = math::float4(0.0f, 0.5f, 0.25f, 0.0f);
    stop->m_PositionValues[1] = math::float4(0.0f, 0.5f, 3.0f, 0.0f);
    motion.m_MotionStartX.t = math::float3(0.0f, 0.0f, 0.25f);
    motion.m_MotionStopX.t = math::float3(0.0f, 0.0f, 2.0f);
    ComputeRootMotionValues(*rod, map[0], motion, *state.m_Values, *start, *stop, true);
    // The start value loses the start motion, 0.25 - 0.25 = 0, and the stop value loses the stop
    // motion, 3 - 2 = 1.
    EXPECT_NEAR(0.0f, start->m_PositionValues[1].z(), 1e-6f);
    EXPECT_NEAR(1.0f, stop->m_PositionValues[1].z(), 1e-6f);
    // Relies on the last row above having left the handle at z = 2: this call takes off the 1.5 of
    // motion and leaves 0.5.
    EXPECT_NEAR(0.5f, state.m_Values->m_PositionValues[1].z(), 1e-6f);
}
} // namespace animation_clip_evaluation_tests
