/*
 * Checks muscle clip evaluation on hand-made curve values. m_IndexArray maps slots to positions in
 * a flat float array: slots 0 to 6 hold the motion transform and 7 to 13 the body root, each as
 * position, then quaternion. EvaluateRootMotion takes such arrays for the previous and current
 * time, adds the per-cycle movement given by the value deltas when a loop is crossed, and fills a
 * MotionOutput that the tests read.
 */
#include "Runtime/marionet/animation/ClipMuscle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace marionet::animation;
using math::float3;
using math::float4;
using math::trsX;

TEST(MarionetClipMuscle, ClipTimesLoopClampAndReverse)
{
    struct Case
    {
        float time, start, stop, offset;
        bool loop;
        float speed;
        bool negative;
        float clipTime, normalized, loops;
    } cases[] = {
        {0.25f, 1, 3, 0, false, 1, false, 1.5f, 0.25f, 0},
        {2.25f, 0, 2, 0, true, 1, false, 0.5f, 0.25f, 2},
        {-0.25f, 0, 1, 0, true, 1, true, 0.75f, 0.75f, 0},
        {-0.25f, 0, 1, 0, true, -1, true, 0.25f, 0.25f, 0},
        {1.7f, 0, 1, 0, false, 1, false, 1.0f, 1.0f, 0},
        {-0.3f, 0, 1, 0, false, 1, true, 0.0f, 0.0f, 0},
        {0.75f, 0, 1, 0.5f, true, 1, false, 0.25f, 0.25f, 1},
        {0.75f, 0, 1, 0.5f, false, 1, false, 0.75f, 0.75f, 0}, // no shift without looping
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.time << " loop " << c.loop << " speed " << c.speed);
        // No case expects -1, so an output left unset fails.
        float normalized = -1.0f, loops = -1.0f;
        EXPECT_NEAR(c.clipTime,
                    ComputeClipTime(c.time, c.start, c.stop, c.offset, c.loop, c.speed, normalized, loops, c.negative),
                    1e-6);
        EXPECT_NEAR(c.normalized, normalized, 1e-6);
        EXPECT_EQ(c.loops, loops);
    }
}

TEST(MarionetClipMuscle, OffsetsPowersAndCycles)
{
    // 307.4 degrees is taken as -52.6, half of which is -26.3. The opposite signs, a positive y
    // and a negative w, would describe the same rotation but fail here.
    const float4 offset = OrientationOffsetY(307.4f);
    EXPECT_NEAR(0.0f, offset.x(), 1e-6);
    EXPECT_NEAR(-0.4429f, offset.y(), 5e-4); // sin(-26.3°)
    EXPECT_NEAR(0.8966f, offset.w(), 5e-4);

    const trsX x(float3(1, 2, 3), math::normalize(float4(0, 1, 0, 3)), float3(2, 2, 2));
    // Both counts give the identity; -3 does not yield an inverse.
    for (int32_t count : {0, -3})
    {
        const trsX power = xformPrePow(x, count);
        EXPECT_EQ(0.0f, power.t.x());
        EXPECT_EQ(1.0f, power.q.w());
    }
    const trsX same = GetCycleX(x, trsX(), trsX(), 0, 1.0f);
    EXPECT_EQ(2.0f, same.s.y());
    EXPECT_EQ(1.0f, same.t.x());
}

// A clip with motion curves 0..6 (curve i carries slot i) moving 1 along x per cycle.
struct MotionClip
{
    MotionClip()
    {
        for (int32_t slot = 0; slot < 7; ++slot)
            constant.m_IndexArray[slot] = slot;
        deltas.resize(7);
        deltas[3].m_Start = deltas[3].m_Stop = 0.0f;
        deltas[6].m_Start = deltas[6].m_Stop = 1.0f;
        deltas[0].m_Stop = 1.0f;
        constant.m_ValueArrayDeltaCount = 7;
        // The constant points into the vector without owning it, so deltas must not be resized
        // after this.
        constant.m_ValueArrayDelta.Reset(deltas.data());
        constant.m_LoopTime = true;
    }
    std::vector<float> At(float x) { return {x, 0, 0, 0, 0, 0, 1}; }

    ClipMuscleConstant constant;
    std::vector<ValueDelta> deltas;
};

TEST(MarionetClipMuscle, LoopingAcrossTheEndAddsExactlyOneCycle)
{
    MotionClip clip;
    ClipMuscleInput input;
    input.m_PreviousTime = 0.9f;
    input.m_Time = 1.2f;
    std::vector<float> previous = clip.At(0.9f), current = clip.At(0.2f);
    MotionOutput output;
    EvaluateRootMotion(clip.constant, input, previous.data(), current.data(), output, false);
    EXPECT_NEAR(0.3f, output.m_DeltaTime, 1e-6);
    EXPECT_NEAR(0.3f, MotionOutputGetDeltaPosition(&output).x(), 1e-5); // -0.9 + 1 + 0.2
    EXPECT_EQ(0.0f, output.m_PivotFactor);                              // motion curves

    // Backwards across the start: the cycle runs the other way.
    input.m_PreviousTime = 1.2f;
    input.m_Time = 0.9f;
    // The arrays swap along with the times: 0.9 - 0.2 - 1 = -0.3.
    EvaluateRootMotion(clip.constant, input, current.data(), previous.data(), output, false);
    EXPECT_NEAR(-0.3f, MotionOutputGetDeltaPosition(&output).x(), 1e-5);

    // Speed 0: no time step, no velocity.
    input.m_Speed = 0.0f;
    EvaluateRootMotion(clip.constant, input, previous.data(), current.data(), output, true);
    EXPECT_EQ(0.0f, output.m_DeltaTime);
    EXPECT_EQ(0.0f, output.m_Velocity.x());
    EXPECT_EQ(0.0f, output.m_LeftFootSpeedT);
    EXPECT_EQ(1.0f, output.m_LeftFootDeltaX.q.w());
}

TEST(MarionetClipMuscle, MotionFromTheBodyRootHonoursTheBakeOptions)
{
    ClipMuscleConstant constant;
    // Slots 0 to 6 stay unmapped, so the root motion has to come from the body root.
    for (int32_t k = 0; k < 7; ++k)
        constant.m_IndexArray[7 + k] = k;
    std::vector<ValueDelta> deltas(7);
    deltas[6].m_Start = deltas[6].m_Stop = 1.0f;
    constant.m_ValueArrayDelta.Reset(deltas.data());
    // A quaternion holds the sine and cosine of half the angle, so this is a turn of 0.2 radians
    // about y.
    const float turn = std::sin(0.1f);
    const std::vector<float> previous = {0, 0, 0, 0, 0, 0, 1};
    const std::vector<float> current = {0.5f, 0.1f, 0.25f, 0, turn, 0, std::cos(0.1f)};
    ClipMuscleInput input;
    input.m_PreviousTime = 0.0f;
    input.m_Time = 0.5f;
    MotionOutput output;
    EvaluateRootMotion(constant, input, previous.data(), current.data(), output, false);
    EXPECT_EQ(1.0f, output.m_PivotFactor);
    EXPECT_NE(0.0f, output.m_AngularVelocity.y());
    EXPECT_NE(0.0f, output.m_Velocity.x());

    constant.m_LoopBlendOrientation = true;
    constant.m_LoopBlendPositionXZ = true;
    EvaluateRootMotion(constant, input, previous.data(), current.data(), output, false);
    EXPECT_EQ(0.0f, output.m_PivotFactor);
    EXPECT_EQ(0.0f, output.m_AngularVelocity.y());
    EXPECT_EQ(0.0f, output.m_Velocity.x());
    EXPECT_EQ(0.0f, output.m_Velocity.z());

    // Mirroring changes root motion only for humanoids.
    constant.m_LoopBlendOrientation = false;
    constant.m_LoopBlendPositionXZ = false;
    input.m_Mirror = true;
    EvaluateRootMotion(constant, input, previous.data(), current.data(), output, false);
    // Mirroring is already on, but the last argument is false, so this is the plain value that the
    // humanoid call must negate.
    const float unmirrored = output.m_Velocity.x();
    EvaluateRootMotion(constant, input, previous.data(), current.data(), output, true);
    EXPECT_NEAR(-unmirrored, output.m_Velocity.x(), 1e-5);
}

TEST(MarionetClipMuscle, CurveKindsAndEmptyClips)
{
    ClipMuscleConstant constant;
    MotionOutput output, cleared;
    // The fives, like the 9 below, stand for leftovers of an earlier evaluation. A clip without
    // mapped curves must clear them, and null value arrays are accepted.
    output.m_Velocity = float4(5, 5, 5, 5);
    ClipMuscleInput input;
    EvaluateRootMotion(constant, input, nullptr, nullptr, output, false);
    EXPECT_EQ(0.0f, output.m_Velocity.x());
    EXPECT_EQ(cleared.m_RootX.q.w(), output.m_RootX.q.w());

    marionet::human::HumanPose pose;
    pose.m_DoFArray[3] = 9.0f;
    GetHumanPose(constant, static_cast<const float*>(nullptr), pose);
    EXPECT_EQ(0.0f, pose.m_DoFArray[3]);
    EXPECT_EQ(1.0f, pose.m_RootX.q.w());
    EXPECT_EQ(1.0f, pose.m_GoalArray[2].m_X.q.w());

    constant.m_IndexArray[6] = 0;
    EXPECT_TRUE(HasMotionCurves(constant));
    EXPECT_FALSE(HasHumanCurves(constant));
    // Slot 13 ends the body root group and does not count as a human curve; slot 199 does.
    constant.m_IndexArray[13] = 1;
    EXPECT_FALSE(HasHumanCurves(constant));
    constant.m_IndexArray[199] = 2;
    EXPECT_TRUE(HasHumanCurves(constant));
    // A slot group of four zero rotation values reads as the identity.
    const float zeros[3] = {0, 0, 0};
    const trsX motion = GetClipX(constant, zeros, 0);
    EXPECT_EQ(1.0f, motion.q.w());
    const float values[3] = {0.0f, 0.0f, 0.75f};
    // Slot 199 maps to curve 2, so 0.75 lands in z of entry 20.
    GetHumanPose(constant, values, pose);
    EXPECT_EQ(0.75f, pose.m_TDoFArray[20].z());
}
} // namespace
