/*
 * Runs MotionOutput values through blending, gated copying, override layers and delta motion, and
 * checks the fields that come out. A blend is a sequence on one accumulator:
 * MotionOutputBlendBegin resets it, MotionOutputBlendNode adds each input with its weight, and
 * MotionOutputBlendEnd finishes it with the weight sum that the caller passes in. Two flags and a
 * body mask go through the calls and decide which fields take part.
 */
#include "Runtime/marionet/animation/MotionOutput.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace marionet::animation;
using marionet::human::FullBodyMask;
using marionet::human::HumanPoseMask;
using math::float3;
using math::float4;

TEST(MarionetMotionOutput, BlendAlignsRotationsAndFillsMissingWeight)
{
    const HumanPoseMask mask = FullBodyMask();
    MotionOutput a, b, mix;
    a.m_MotionX.q = math::normalize(float4(0, 0.3f, 0, 1));
    // A negated quaternion is the same rotation. Adding the two halves lane by lane would cancel
    // to zero, so the blend has to bring them to one sign first.
    b.m_MotionX.q = -a.m_MotionX.q;
    a.m_LeftFootSpeedT = 2.0f;
    b.m_LeftFootSpeedT = 3.0f;
    a.m_GravityWeight = 0.7f;
    b.m_GravityWeight = 0.7f;
    MotionOutputBlendBegin(&mix, true, true);
    MotionOutputBlendNode(&mix, &a, 0.5f, true, true, mask);
    MotionOutputBlendNode(&mix, &b, 0.5f, true, true, mask);
    const float sum = 1.0f;
    MotionOutputBlendEnd(&mix, true, true, mask, sum);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(a.m_MotionX.q[c], mix.m_MotionX.q[c], 1e-5);
    EXPECT_EQ(3.0f, mix.m_LeftFootSpeedT); // the larger speed, whatever the weights
    EXPECT_NEAR(0.7f, mix.m_GravityWeight, 1e-6);

    // A weight sum of 1.4 divides the gravity weight and leaves translations.
    a.m_RootX.t = float3(1, 0, 0);
    // Begin must clear what the first blend left in mix, or the old sums would add to the new
    // ones.
    MotionOutputBlendBegin(&mix, true, true);
    MotionOutputBlendNode(&mix, &a, 0.7f, true, true, mask);
    MotionOutputBlendNode(&mix, &b, 0.7f, true, true, mask);
    const float over = 1.4f;
    MotionOutputBlendEnd(&mix, true, true, mask, over);
    // Two inputs of 0.7 at weight 0.7 add up to 0.98, and dividing by 1.4 gives 0.7 again. The
    // root translation is 1 * 0.7 from a alone and stays 0.7; a division would have made it 0.5.
    EXPECT_NEAR(0.98f / 1.4f, mix.m_GravityWeight, 1e-6);
    EXPECT_NEAR(0.7f, mix.m_RootX.t.x(), 1e-6);

    // Nothing accumulated and W = 0: identities, nothing divided.
    MotionOutputBlendBegin(&mix, true, true);
    const float none = 0.0f;
    // With a zero sum, a division would give NaN. The whole weight is missing, so the rotation is
    // filled up to identity, with w = 1.
    MotionOutputBlendEnd(&mix, true, true, mask, none);
    EXPECT_EQ(1.0f, mix.m_TargetX.q.w());
    EXPECT_EQ(0.0f, mix.m_GravityWeight);
}

TEST(MarionetMotionOutput, GatesChooseTheParts)
{
    MotionOutput layer, output;
    layer.m_Velocity = float4(1, 2, 3, 0);
    layer.m_LeftFootSpeedT = 5.0f;
    layer.m_RightFootSpeedT = 6.0f;
    layer.m_PivotFactor = 1.0f;
    HumanPoseMask leftOnly;
    leftOnly.set(marionet::human::kMaskGoalStartIndex + marionet::human::kLeftFootGoal);
    MotionOutputCopy(&output, &layer, false, false, FullBodyMask());
    EXPECT_EQ(0.0f, output.m_Velocity.x());
    // The second flag opens the foot speeds, each behind its own goal bit: the left one passes and
    // the right one stays 0. The pivot factor passes although no bit was set for it, and the
    // velocity stays closed with the first flag.
    MotionOutputCopy(&output, &layer, false, true, leftOnly);
    EXPECT_EQ(0.0f, output.m_Velocity.x());
    EXPECT_EQ(5.0f, output.m_LeftFootSpeedT);
    EXPECT_EQ(0.0f, output.m_RightFootSpeedT);
    EXPECT_EQ(1.0f, output.m_PivotFactor);

    // Override: weight 1.5 copies exactly, 0.25 moves a quarter of the way.
    MotionOutput base;
    layer.m_MotionX.t = float3(4, 0, 0);
    layer.m_MotionX.q = float4(0, 0, 0, 2); // not renormalised by a copy
    MotionAddOverrideLayer(&base, &layer, 1.5f, true, false, FullBodyMask());
    EXPECT_EQ(2.0f, base.m_MotionX.q.w());
    MotionOutput quarter;
    // A quarter of the way from 0 to 4 is 1.
    MotionAddOverrideLayer(&quarter, &layer, 0.25f, true, false, FullBodyMask());
    EXPECT_FLOAT_EQ(1.0f, quarter.m_MotionX.t.x());
}

TEST(MarionetMotionOutput, DeltaRotationRoundTripsAndZeroStepsAreSafe)
{
    MotionOutput output;
    output.m_DeltaTime = 0.5f;
    // A quaternion holds half the angle, so a quarter of π here is a turn of π / 2 about Y. Over
    // 0.5 seconds that is an angular velocity of π.
    const float4 quarterTurn(0, std::sin(0.25f * 3.14159265f), 0, std::cos(0.25f * 3.14159265f));
    MotionOutputSetDeltaRotation(&output, quarterTurn);
    EXPECT_NEAR(3.14159265f, output.m_AngularVelocity.y(), 1e-5);
    const float4 back = MotionOutputGetDeltaRotation(&output);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(quarterTurn[c], back[c], 1e-5);

    output.m_DeltaTime = 0.0f;
    // A step of no time has no velocity; dividing by it would give infinity, so 0 is expected.
    MotionOutputSetDeltaPosition(&output, float3(1, 1, 1));
    EXPECT_EQ(0.0f, output.m_Velocity.x());
    output.m_AngularVelocity = float4(0, 0, 0, 0);
    EXPECT_EQ(1.0f, MotionOutputGetDeltaRotation(&output).w());

    output.m_RootX.t = float3(1, 2, 3);
    output.m_GravityWeight = 0.5f;
    output.m_TargetX.t = float3(9, 9, 9);
    // Only some parts are cleared: the target goes back to zero, while the root transform and the
    // gravity weight keep their values.
    MotionOutputClearAdditiveLayer(&output);
    EXPECT_EQ(2.0f, output.m_RootX.t.y());
    EXPECT_EQ(0.5f, output.m_GravityWeight);
    EXPECT_EQ(0.0f, output.m_TargetX.t.x());
}
} // namespace
