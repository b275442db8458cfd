/*
 * Runs the per-frame evaluation of an avatar on two synthetic rigs, a humanoid and a generic rod,
 * and compares root motion, foot goals and poses with values worked out by hand. A test typically
 * builds an Animator, writes velocities, foot deltas or goals into its records, then runs the root
 * motion stage and, where poses matter, the animation stage. The stages share one memory record,
 * so the number and order of calls decide the result: the first evaluation acts differently from
 * later ones. Tests that call a single pass directly must first fill in the inputs a stage would
 * have set.
 */
#include "Runtime/marionet/Tests/AvatarTestSupport.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/Serialize/BlobWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace avatar_evaluation_tests
{
using namespace avatar_test_support;
using namespace marionet::animation;
using marionet::human::HumanPose;

// Default arguments are lost through a function pointer, so whoever calls through these must pass
// the seed, as Animator does.
constexpr auto Humanoid = &SyntheticHumanoid;
constexpr auto Rod = &RodChain;

bool Finite(const trsX& x)
{
    // One NaN or infinity in a lane is enough to fail, even where a test compares just one
    // component with a number.
    for (int c = 0; c < 4; ++c)
        if (!std::isfinite(x.t[c]) || !std::isfinite(x.q[c]) || !std::isfinite(x.s[c]))
            return false;
    return true;
}

TEST(AvatarRecords, AreSizedFromTheConstantAndStartAsSpecified)
{
    Animator humanoid(Humanoid);
    EXPECT_EQ(-1, humanoid.m_Input->m_TargetIndex);
    EXPECT_EQ(1.0f, humanoid.m_Input->m_FeetPivotActive);
    EXPECT_EQ(0.5f, humanoid.m_Memory->m_PivotWeight);
    EXPECT_TRUE(humanoid.m_Memory->m_FirstEval);
    ASSERT_NE(nullptr, humanoid.m_Workspace->m_SkeletonPoseScratch);
    // The workspace pose covers the human skeleton, a root plus 25 bones, hence 26. The output
    // pose below covers the avatar's own skeleton, which has the prop as well, hence 27.
    EXPECT_EQ(26u, humanoid.m_Workspace->m_SkeletonPoseLocal->m_Count);
    ASSERT_NE(nullptr, humanoid.m_Output->m_SkeletonPoseAffine);
    EXPECT_EQ(27u, humanoid.m_Output->m_SkeletonPose->m_Count);
    EXPECT_NE(nullptr, humanoid.m_Output->m_HumanPoseBase);
    EXPECT_NE(nullptr, humanoid.m_Output->m_MotionOutput);

    Animator rod(Rod, true);
    EXPECT_EQ(nullptr, rod.m_Workspace->m_SkeletonPoseLocal);
    EXPECT_EQ(nullptr, rod.m_Output->m_SkeletonPose); // keeps its hierarchy, generic
    EXPECT_EQ(nullptr, rod.m_Output->m_HumanPoseOutput);
    // This frees the motion output and nulls its pointer while the rest of the output lives on.
    // The Animator destructor still passes the same output to DestroyAvatarOutput, so a stale
    // pointer here would be freed twice.
    DeallocateAvatarOuputForBindings(rod.m_Output, rod.m_Allocator);
    EXPECT_EQ(nullptr, rod.m_Output->m_MotionOutput);
    // A null output has to be accepted and ignored.
    DeallocateAvatarOuputForBindings(nullptr, rod.m_Allocator);

    memory::ChainedAllocator allocator(4096, kMemAnimation);
    AnimationNodeState* human = CreateAnimationNodeState(nullptr, false, true, true, allocator);
    AnimationNodeState* generic = CreateAnimationNodeState(nullptr, true, false, false, allocator);
    EXPECT_NE(nullptr, human->m_HumanPose);
    EXPECT_EQ(nullptr, human->m_HumanPoseBase);
    EXPECT_EQ(nullptr, generic->m_HumanPose);
    generic->m_MotionOutput->m_Velocity = float4(0.5f, 0.0f, 0.0f, 0.0f);
    generic->m_MotionFlags = 3;
    // The source comes first. It has no human pose while the destination has one, so the copy must
    // cope with the mismatch and still carry the motion output across.
    CopyAnimationNodeState(generic, human, true, false, marionet::human::FullBodyMask());
    EXPECT_EQ(0.5f, human->m_MotionOutput->m_Velocity.x());
    ClearMotionOutput(generic);
    EXPECT_EQ(0.0f, generic->m_MotionOutput->m_Velocity.x());
    // Clearing the motion output also resets the flags, which live on the node state rather than
    // in the motion output.
    EXPECT_EQ(0u, generic->m_MotionFlags);
    DestroyAnimationNodeState(human, allocator);
    DestroyAnimationNodeState(generic, allocator);
}

TEST(AvatarPasses, ThePivotWeightFollowsTheFasterFoot)
{
    struct Case
    {
        // The expected weight is left / (left + right), blended from 0.5 by the pivot factor.
        // Deltas 0.1 and 0.3 give 0.25; with factor 0.5 that becomes 0.5 + 0.5 * (0.25 - 0.5) =
        // 0.375. A zero time step, or two resting feet whose sum would be a zero divisor, keeps
        // the starting 0.5.
        float dt, left, right, pivotFactor, weight;
    } cases[] = {{0.1f, 0.1f, 0.3f, 1.0f, 0.25f}, {0.1f, 0.3f, 0.1f, 1.0f, 0.75f}, {0.1f, 0.1f, 0.3f, 0.5f, 0.375f},
                 {0.1f, 0.1f, 0.3f, 0.0f, 0.5f},  {0.0f, 0.1f, 0.3f, 1.0f, 0.5f},  {0.1f, 0.0f, 0.0f, 1.0f, 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dt << " " << c.left << " " << c.right << " " << c.pivotFactor);
        // A fresh animator per case restarts the weight at 0.5, so a case that must leave it alone
        // is not reading the result of the one before.
        Animator animator(Humanoid);
        MotionOutput& motion = animator.Motion();
        // The two deltas lie on different axes, so the weight has to come from their lengths and
        // not from one shared component.
        motion.m_LeftFootDeltaX.t = float3(c.left, 0.0f, 0.0f);
        motion.m_RightFootDeltaX.t = float3(0.0f, 0.0f, c.right);
        motion.m_LeftFootGoalX.t = float3(-1.0f, 0.0f, 2.0f);
        motion.m_RightFootGoalX.t = float3(1.0f, 0.4f, 2.0f);
        motion.m_PivotFactor = c.pivotFactor;
        animator.RootMotionStage(c.dt);
        EXPECT_FLOAT_EQ(c.weight, animator.m_Memory->m_PivotWeight);
        // The pivot lies between the foot goals: weight 0 is the left goal at x = -1, weight 1 the
        // right one at x = 1. It therefore sits nearer the slower foot. For 0.25 the expected
        // point is x = -0.5, y = 0.1. The case with a zero time step expects y = 0.2, so the pivot
        // is placed even when the weight is held.
        EXPECT_FLOAT_EQ(-1.0f + 2.0f * c.weight, animator.m_Memory->m_Pivot.x());
        EXPECT_FLOAT_EQ(0.4f * c.weight, animator.m_Memory->m_Pivot.y());
    }
}

TEST(AvatarPasses, ThePivotCorrectionWaitsForTheFirstEvaluationAndStaysHorizontal)
{
    Animator animator(Humanoid);
    // This refers to the live record. The stage corrects the velocity in place, which is why it is
    // written again before the last call.
    MotionOutput& motion = animator.Motion();
    motion.m_PivotFactor = 1.0f;
    motion.m_Velocity = float4(0.0f, 0.5f, 1.0f, 0.0f);
    motion.m_LeftFootGoalX.t = float3(-0.2f, 0.0f, 0.0f);
    motion.m_RightFootGoalX.t = float3(0.2f, 0.0f, 0.0f);
    motion.m_LeftFootDeltaX.t = float3(0.0f, 0.0f, 0.05f);
    // This call also clears the first evaluation flag at its end, which lets the second call apply
    // the correction.
    animator.RootMotionStage(0.1f);
    EXPECT_FLOAT_EQ(1.0f, motion.m_Velocity.z()); // first evaluation: unchanged
    // Only the left foot steps: the pivot is the planted right foot.
    EXPECT_FLOAT_EQ(1.0f, animator.m_Memory->m_PivotWeight);
    EXPECT_FLOAT_EQ(0.2f, animator.m_Memory->m_Pivot.x());

    // The delta would carry the planted foot by (0, 0.05, 0.1): its horizontal part is
    // taken back so the foot stays put; the vertical part is kept.
    animator.RootMotionStage(0.1f);
    EXPECT_NEAR(0.5f, motion.m_Velocity.y(), 1e-6f);
    EXPECT_NEAR(0.0f, motion.m_Velocity.z(), 1e-4f);
    EXPECT_NEAR(0.0f, motion.m_Velocity.x(), 1e-4f);
    // Each call climbs 0.5 * 0.1 = 0.05, so the height after two calls is 0.1. Taking off the
    // first call's share leaves 0.05 and shows that the vertical motion survived the correction.
    EXPECT_NEAR(0.05f, animator.m_Memory->m_AvatarX.t.y() - 0.05f, 1e-6f);

    // A pivot factor of 0 corrects nothing.
    motion.m_PivotFactor = 0.0f;
    motion.m_Velocity = float4(0.0f, 0.5f, 1.0f, 0.0f);
    animator.RootMotionStage(0.1f);
    EXPECT_FLOAT_EQ(1.0f, motion.m_Velocity.z());
}

TEST(AvatarPasses, TheRootTransformAccumulatesScaledByTheHuman)
{
    struct Case
    {
        // Both rig builders share this signature, so a case can name its rig directly.
        AvatarConstant* (*make)(memory::Allocator&, uint32_t);
        float scale;
        float expected;
    } cases[] = {{Rod, 1.0f, 0.5f}, {Humanoid, 1.0f, 0.5f}, {Humanoid, 2.0f, 1.0f}};
    for (const Case& c : cases)
    {
        Animator animator(c.make);
        // The rod has no human to scale, so the check must come before m_Human is used. For the
        // humanoid, 1 m/s over 0.5 s gives 0.5, and a scale of 2 doubles it to 1.
        if (animator.m_Avatar->isHuman())
            animator.m_Avatar->m_Human->m_Scale = c.scale;
        animator.Motion().m_Velocity = float4(1.0f, 0.0f, 0.0f, 0.0f);
        animator.RootMotionStage(0.5f);
        EXPECT_FLOAT_EQ(c.expected, animator.m_Memory->m_AvatarX.t.x());
    }

    // A rod moving one metre per 1 s cycle, 150 frames of 1/75 s, turning a quarter per cycle.
    Animator rod(Rod);
    rod.Motion().m_Velocity = float4(0.0f, 0.0f, 1.0f, 0.0f);
    // With no angular velocity the path stays straight: 150 steps of 1/75 s make 2 s, so z ends at
    // 2 and x at 0. The tolerance on z leaves room for the rounding of 150 additions.
    rod.Motion().m_AngularVelocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
    for (int frame = 0; frame < 150; ++frame)
        rod.RootMotionStage(1.0f / 75.0f);
    EXPECT_NEAR(2.0f, rod.m_Memory->m_AvatarX.t.z(), 1e-4f);
    EXPECT_NEAR(0.0f, rod.m_Memory->m_AvatarX.t.x(), 1e-6f);
    EXPECT_FALSE(rod.m_Memory->m_FirstEval);
}

TEST(AvatarPasses, FootStabilisationLimitsTheGoalsMotionAndAZeroStepLeavesItAlone)
{
    struct Case
    {
        // The moves field decides between frozen and limited. The cases with stabilisation off or
        // a zero time step are caught by an earlier branch that expects an untouched goal.
        const char* name;
        bool stabilise;
        float dt;
        float footSpeed;
        bool moves;
    } cases[] = {{"off", false, 0.1f, 0.0f, true},
                 {"slow: frozen", true, 0.1f, 0.05f, false},
                 {"fast: limited", true, 0.1f, 2.0f, true},
                 {"time step 0", true, 0.0f, 2.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Animator animator(Humanoid);
        // Spacing would shift the goal sideways and blur the expected x, so it is switched off
        // here and tested by itself below.
        animator.m_Avatar->m_Human->m_FeetSpacing = 0.0f;
        // The state is set up as a later frame: the remembered foot is at the origin and the new
        // goal 1 m away, so a pull towards the old position shows up in x.
        animator.m_Memory->m_FirstEval = false;
        animator.m_Memory->m_LeftFootX.t = float3(0.0f, 0.0f, 0.0f);
        animator.m_Input->m_StabilizeFeet = c.stabilise;
        // SetIKOnFeet is called without a stage, so nobody else fills in the time step.
        animator.m_Input->m_DeltaTime = c.dt;
        animator.Motion().m_LeftFootSpeedT = c.footSpeed;
        marionet::human::HumanGoal& goal = animator.m_Output->m_HumanPoseOutput->m_GoalArray[0];
        goal.m_X.t = float3(1.0f, 0.0f, 0.0f);
        SetIKOnFeet(true, animator.m_Avatar, animator.m_Input, animator.m_Memory, animator.m_Workspace,
                    animator.m_Output);
        // The goal gets full weight in all four cases, whether or not its position was stabilised.
        EXPECT_EQ(1.0f, goal.m_WeightT);
        EXPECT_EQ(1.0f, goal.m_WeightR);
        EXPECT_TRUE(Finite(goal.m_X));
        EXPECT_TRUE(Finite(animator.m_Memory->m_LeftFootX));
        if (!c.stabilise || c.dt == 0.0f)
        {
            // Neither the goal nor the remembered foot may change here. With a zero step the
            // allowed distance would be 0 and the goal would wrongly snap back to the old foot.
            EXPECT_EQ(1.0f, goal.m_X.t.x());
            EXPECT_EQ(0.0f, animator.m_Memory->m_LeftFootX.t.x());
        }
        else if (!c.moves)
            EXPECT_EQ(0.0f, goal.m_X.t.x());
        else
            EXPECT_NEAR(2.0f * 2.0f * c.dt, goal.m_X.t.x(), 1e-5f); // twice the speed over the step
    }

    // Feet spacing moves the goals sideways in their own frame, never vertically.
    Animator animator(Humanoid);
    animator.m_Avatar->m_Human->m_FeetSpacing = 0.1f;
    animator.m_Avatar->m_Human->m_Scale = 2.0f;
    SetIKOnFeet(false, animator.m_Avatar, animator.m_Input, animator.m_Memory, animator.m_Workspace, animator.m_Output);
    // The spacing is scaled by the human: 0.1 * 2 = 0.2. Sideways in the goal's own frame shows up
    // as z here.
    EXPECT_FLOAT_EQ(0.2f, animator.m_Output->m_HumanPoseOutput->m_GoalArray[1].m_X.t.z());
}

TEST(AvatarPasses, IKWithoutWeightsOnlyPlacesTheRootStoresTheFeetAndClearsTheWeights)
{
    Animator animator(Humanoid);
    HumanPose& pose = *animator.m_Output->m_HumanPoseOutput;
    pose.m_RootX.t = float3(0.0f, 0.9f, 0.0f);
    pose.m_GoalArray[0].m_X.t = float3(-0.1f, 0.0f, 0.3f);
    pose.m_GoalArray[1].m_X.t = float3(0.1f, 0.0f, -0.3f);
    skeleton::SkeletonPose& local = *animator.m_Workspace->m_SkeletonPoseLocal;
    // The 7s and the 5s below are markers at a node the solver would overwrite. Finding them
    // afterwards proves that zero weights skip the solve.
    local.m_X[3].t = float3(7.0f, 7.0f, 7.0f);
    animator.m_Workspace->m_SkeletonPoseWork->m_X[3].t = float3(5.0f, 5.0f, 5.0f);
    EvaluateAvatarIK(animator.m_Avatar, animator.m_Input, animator.m_Output, animator.m_Memory, animator.m_Workspace,
                     false);
    EXPECT_EQ(0.9f, local.m_X[0].t.y());
    EXPECT_EQ(7.0f, local.m_X[3].t.x());
    EXPECT_EQ(5.0f, animator.m_Workspace->m_SkeletonPoseWork->m_X[3].t.x());
    // The goals are remembered even though nothing was solved, so a later frame has foot positions
    // to start from.
    EXPECT_EQ(0.3f, animator.m_Memory->m_LeftFootX.t.z());
    EXPECT_EQ(-0.3f, animator.m_Memory->m_RightFootX.t.z());

    // With a weight the goal is met and the weights are cleared afterwards.
    EvaluateAvatarRetarget(animator.m_Avatar, animator.m_Input, animator.m_Output, animator.m_Memory,
                           animator.m_Workspace, true);
    // The retargeted local pose is turned into a global one to find where the foot is now. The
    // goal is that point plus about 0.11 m, mostly upwards, which the leg can reach by bending.
    skeleton::SkeletonPoseComputeGlobal(animator.m_Avatar->m_Human->m_Skeleton.Get(), &local,
                                        animator.m_Workspace->m_SkeletonPoseWork);
    const int32_t foot = animator.m_Avatar->m_Human->m_HumanBoneIndex[marionet::human::kLeftFoot];
    const float3 goal = animator.m_Workspace->m_SkeletonPoseWork->m_X[foot].t + float3(0.02f, 0.1f, 0.05f);
    pose.m_GoalArray[0].m_X.t = goal;
    pose.m_GoalArray[0].m_WeightT = 1.0f;
    EvaluateAvatarIK(animator.m_Avatar, animator.m_Input, animator.m_Output, animator.m_Memory, animator.m_Workspace,
                     false);
    // The solver leaves its result in the local pose, so the global pose must be rebuilt before
    // the distance is measured.
    skeleton::SkeletonPoseComputeGlobal(animator.m_Avatar->m_Human->m_Skeleton.Get(), &local,
                                        animator.m_Workspace->m_SkeletonPoseWork);
    EXPECT_LT(math::length(goal - animator.m_Workspace->m_SkeletonPoseWork->m_X[foot].t), 1e-4f);
    // Weights last for one solve. A caller that wants the goal held must set them again each
    // frame.
    EXPECT_EQ(0.0f, pose.m_GoalArray[0].m_WeightT);
}

TEST(AvatarPasses, ARetargetedMusclePoseReadsBackFromTheCharactersPose)
{
    Animator animator(Humanoid);
    marionet::human::Human& human = *animator.m_Avatar->m_Human;
    // The check below expects each bone to read back its own muscles, so all four twist factors
    // are pinned to 1 instead of relying on the defaults.
    human.m_ArmTwist = human.m_ForeArmTwist = human.m_UpperLegTwist = human.m_LegTwist = 1.0f;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-0.8f, 0.8f);
    HumanPose& pose = *animator.m_Output->m_HumanPoseOutput;
    for (float& muscle : pose.m_DoFArray)
        muscle = unit(random);
    // The stages work on the live pose, so the inputs are copied first for the comparison.
    HumanPose muscles = pose;
    animator.Motion().m_Velocity = float4(0.0f, 0.0f, 2.0f, 0.0f);
    animator.RootMotionStage(0.25f);
    animator.m_Workspace->m_IKActive = true;
    animator.AnimationStage();

    const skeleton::SkeletonPose& character = *animator.m_Output->m_SkeletonPose;
    EXPECT_FLOAT_EQ(0.5f, character.m_X[0].t.z()); // the avatar's root transform
    EXPECT_EQ(0.2f, character.m_X[26].t.y());      // the prop keeps its pose
    const skeleton::Skeleton* humanSkeleton = human.m_Skeleton.Get();
    // Bone 0 is left out; the loop starts with the bone after it.
    for (int32_t bone = 1; bone < marionet::human::kLastBone; ++bone)
    {
        const int32_t node = human.m_HumanBoneIndex[bone];
        // Two mappings are needed: bone to human skeleton node, then that node to the avatar's
        // node. The output is indexed by avatar nodes, while SkeletonGetDoF works on the human
        // skeleton, so the transform is moved into a human-sized scratch pose.
        const int32_t avatarNode = animator.m_Avatar->m_HumanSkeletonIndexArray[node];
        skeleton::SkeletonPose* single = animator.m_Workspace->m_SkeletonPoseScratch;
        single->m_X[node] = character.m_X[avatarNode];
        const float4 dof = skeleton::SkeletonGetDoF(humanSkeleton, single, node);
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            // A negative index means that the bone has no muscle on this axis, and such an axis
            // must read back as 0.
            const int32_t muscle = marionet::human::HumanBoneMuscle(bone, axis);
            EXPECT_NEAR(muscle >= 0 ? muscles.m_DoFArray[muscle] : 0.0f, dof[axis], 1e-4f)
                << marionet::human::BoneName(uint32_t(bone)) << " axis " << axis;
        }
    }
    for (uint32_t i = 0; i < character.m_Count; ++i)
        EXPECT_TRUE(Finite(character.m_X[i])) << i;
}

TEST(AvatarPasses, GenericAndHumanoidAvatarsGiveFiniteOutputsOverManyFrames)
{
    for (AvatarConstant* (*make)(memory::Allocator&, uint32_t) : {Rod, Humanoid})
    {
        Animator animator(make);
        // The foot switches are set on the rod as well, which has no feet, so the passes must cope
        // with them on a generic avatar.
        animator.m_Input->m_IKOnFeet = true;
        animator.m_Input->m_StabilizeFeet = true;
        animator.m_Workspace->m_IKHintsFromPose = true;
        animator.Motion().m_PivotFactor = 1.0f;
        for (int frame = 0; frame < 8; ++frame)
        {
            const float dt = frame == 4 ? 0.0f : 1.0f / 60.0f; // a paused frame on the way
            // The inputs are written anew each frame because the pivot correction may have changed
            // the velocity in the frame before.
            animator.Motion().m_Velocity = float4(0.0f, 0.0f, 1.0f, 0.0f);
            animator.Motion().m_AngularVelocity = float4(0.0f, 0.5f, 0.0f, 0.0f);
            // The left step cycles through 0, 0.01 and 0.02, so frames 0, 3 and 6 have no left
            // step to weigh, and frame 4 pairs a step with a zero time step.
            animator.Motion().m_LeftFootDeltaX.t = float3(0.0f, 0.0f, 0.01f * float(frame % 3));
            animator.RootMotionStage(dt);
            // Even frames take the single source path and odd frames the other one.
            animator.AnimationStage(frame % 2 == 0);
            EXPECT_TRUE(Finite(animator.m_Memory->m_AvatarX));
            EXPECT_TRUE(Finite(animator.m_Memory->m_LeftFootX));
            EXPECT_TRUE(std::isfinite(animator.m_Memory->m_PivotWeight));
            if (animator.m_Output->m_SkeletonPose != nullptr)
            {
                for (uint32_t i = 0; i < animator.m_Output->m_SkeletonPose->m_Count; ++i)
                    EXPECT_TRUE(Finite(animator.m_Output->m_SkeletonPose->m_X[i])) << frame << " " << i;
            }
        }
    }
}

TEST(AvatarPasses, TheMemoryImageHoldsTheStateCarriedBetweenFrames)
{
    memory::MemLabelAllocator heap(kMemAnimation);
    // Memory can be created without an avatar.
    AvatarMemory* memory = CreateAvatarMemory(nullptr, heap);
    memory->m_AvatarX.t = float3(1.0f, 2.0f, 3.0f);
    memory->m_RightFootX.q = math::normalize(float4(0.0f, 0.6f, 0.0f, 0.8f));
    memory->m_Pivot = float3(0.5f, 0.0f, -0.5f);
    memory->m_PivotWeight = 0.25f;
    memory->m_FirstEval = false;
    memory->m_SkeletonPoseOutputReady = true;
    // The image is exactly the size of the struct, so nothing hangs off it through a pointer.
    EXPECT_EQ(sizeof(AvatarMemory), BlobSize::CalculateSize(*memory, true));
    size_t size = 0;
    AvatarMemory* image = CopyBlob(*memory, kMemAnimation, size);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(sizeof(AvatarMemory), size);
    // The byte comparison stops at the first flag, since padding may follow the flags and its
    // bytes have no defined value. The flags are checked by value instead.
    EXPECT_EQ(0, std::memcmp(memory, image, offsetof(AvatarMemory, m_FirstEval)));
    EXPECT_FALSE(image->m_FirstEval);
    EXPECT_TRUE(image->m_SkeletonPoseOutputReady);
    DestroyAvatarMemory(memory, heap);
    // The image was allocated by CopyBlob under this label and is released under the same one; the
    // original goes back to the heap allocator that made it.
    ORRERY_FREE(kMemAnimation, image);
}
} // namespace avatar_evaluation_tests
