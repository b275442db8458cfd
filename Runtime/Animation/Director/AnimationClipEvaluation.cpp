/*
 * Samples a clip and then corrects the result in place in the node state. EvaluateClip turns a
 * normalised time into a clip time and returns the cycle time, which the value functions need for
 * loop blending. The full and float-only value functions share one template, while a single
 * transform has its own path without allocated arrays. Generic root motion is taken out of the
 * values before they are loop-blended. EvaluateHuman works on the human pose instead and reads the
 * motion output of the same state.
 */
#include "Runtime/Animation/Director/AnimationClipEvaluation.h"

#include "Runtime/marionet/math/Transform.h"

namespace marionet
{
namespace animation
{
namespace
{
// The three delta arrays of one correction, from "TempJobAlloc".
struct DeltaArrays
{
    // When not needed, the arrays stay null and nothing is allocated. Otherwise any one of them
    // may still fail, so Made() has to be asked before an accessor dereferences it.
    DeltaArrays(const ValueArrayConstant* constant, bool floatOnly, bool needed) : m_Allocator(kMemTempJobAlloc)
    {
        if (!needed)
            return;
        for (ValueArray*& array : m_Arrays)
            array = floatOnly ? CreateFloatValueArray(constant, m_Allocator) : CreateValueArray(constant, m_Allocator);
    }
    ~DeltaArrays()
    {
        for (ValueArray* array : m_Arrays)
            DestroyValueArray(array, m_Allocator);
    }
    bool Made() const { return m_Arrays[0] != nullptr && m_Arrays[1] != nullptr && m_Arrays[2] != nullptr; }
    ValueArray& Start() { return *m_Arrays[0]; }
    ValueArray& Stop() { return *m_Arrays[1]; }
    ValueArray& Reference() { return *m_Arrays[2]; }

    memory::MemLabelAllocator m_Allocator;
    ValueArray* m_Arrays[3] = {nullptr, nullptr, nullptr};
};

// An additive clip is excluded, so the root-motion step and the reference subtraction never run on
// the same values. The motion output is required because the motion to remove is read from it.
template <bool FloatOnly>
bool CorrectsRootMotionValues(const AvatarConstant* avatar, const SkeletonTQSMap* tqsMap,
                              const AnimationNodeState* state, bool rootMotion, bool additive)
{
    return !FloatOnly && rootMotion && !additive && avatar != nullptr && avatar->m_RootMotionBoneIndex != -1 &&
           tqsMap != nullptr && state->m_MotionOutput != nullptr;
}

// Out of line: the clips that need no correction then skip its frame setup too.
template <bool FloatOnly>
[[gnu::noinline]] void CorrectValuesWith(const ClipMuscleConstant* muscle, const ValueArrayConstant* valuesConstant,
                                         const ClipBindings* bindings, const AvatarConstant* avatar,
                                         const SkeletonTQSMap* tqsMap, AnimationNodeState* state, float cycleTime,
                                         bool rootMotionValues, bool additive, bool loopBlend)
{
    ValueArray& values = *state->m_Values;
    const ValueArrayMask& mask = *state->m_ValueMask;
    DeltaArrays deltas(valuesConstant, FloatOnly, additive || loopBlend);
    // Without all three arrays the values stay as sampled.
    if ((additive || loopBlend) && !deltas.Made())
        return;
    if (additive || loopBlend)
        DeltasFromClip<FloatOnly>(*muscle, *bindings, mask, deltas.Start(), deltas.Stop(), deltas.Reference());
    if constexpr (!FloatOnly)
    {
        // Start and stop deltas get the same treatment as the values, so the loop blend below
        // works on three sets that have all had their motion removed. Without loop blending,
        // values is passed in their place merely to fill the references, which are then not
        // adjusted separately.
        if (rootMotionValues)
            ComputeRootMotionValues(*avatar, *tqsMap, *state->m_MotionOutput, values,
                                    loopBlend ? deltas.Start() : values, loopBlend ? deltas.Stop() : values, loopBlend);
    }
    if (additive)
        ValueArraySub<FloatOnly>(deltas.Reference(), &mask, values);
    if (loopBlend)
        ValueArrayLoop<FloatOnly>(deltas.Start(), deltas.Stop(), mask, values, cycleTime);
}

template <bool FloatOnly>
void CorrectValues(const ClipMuscleConstant* muscle, const ValueArrayConstant* valuesConstant,
                   const ClipBindings* bindings, const AvatarConstant* avatar, const SkeletonTQSMap* tqsMap,
                   AnimationNodeState* state, float cycleTime, bool rootMotion, bool additive, bool loopBlend)
{
    const bool rootMotionValues = CorrectsRootMotionValues<FloatOnly>(avatar, tqsMap, state, rootMotion, additive);
    // Most clips neither loop-blend nor add: no temporaries for them.
    if (!additive && !loopBlend && !rootMotionValues)
        return;
    CorrectValuesWith<FloatOnly>(muscle, valuesConstant, bindings, avatar, tqsMap, state, cycleTime, rootMotionValues,
                                 additive, loopBlend);
}
} // namespace

float EvaluateClip(const ClipMuscleConstant* muscle, const ClipMuscleInput* input, ClipMemory* memory,
                   ClipOutput* output, float normalizedTime)
{
    float cycle = 0.0f, loops = 0.0f;
    ClipInput at;
    // The clip's offset and the input's add up: 0.25 and 0.5 shift the cycle by 0.75. The loop
    // count is computed but not passed on.
    at.m_Time = ComputeClipTime(normalizedTime, muscle->m_StartTime, muscle->m_StopTime,
                                muscle->m_CycleOffset + input->m_CycleOffset, muscle->m_LoopTime, input->m_Speed, cycle,
                                loops, input->m_Time < 0.0f);
    // This is the overload that samples the raw clip, not a recursion.
    EvaluateClip(*muscle->m_Clip, at, *memory, *output);
    return cycle;
}

// Writes the state's human pose from the sampled output. For an additive clip the pose becomes its
// difference from a reference pose, subtracted in place.
void EvaluateHuman(const ClipMuscleConstant* muscle, const ClipMuscleInput* input, const ClipOutput* output,
                   AnimationNodeState* state, bool additive)
{
    human::HumanPose& pose = *state->m_HumanPose;
    EvaluateHumanPose(*muscle, *input, output->m_Values, *state->m_MotionOutput, pose);
    if (additive)
    {
        human::HumanPose reference;
        // The dedicated reference pose is used only if it has entries; otherwise the reference is
        // read from the clip's delta array.
        if (muscle->m_ValueArrayReferencePoseCount != 0 && !muscle->m_ValueArrayReferencePose.IsNull())
            GetHumanPose(*muscle, muscle->m_ValueArrayReferencePose.Get(), reference);
        else
            GetHumanPose(*muscle, muscle->m_ValueArrayDelta.Get(), reference);
        if (muscle->m_Mirror)
        {
            // Mirroring reads from a copy, so that no side is overwritten before the opposite one
            // has been read.
            const human::HumanPose unmirrored = reference;
            human::HumanPoseMirror(reference, unmirrored);
        }
        // The motion is multiplied back in front of the root before the subtraction, so the
        // difference is taken from the root with its motion included.
        pose.m_RootX = math::mul(state->m_MotionOutput->m_MotionX, pose.m_RootX);
        human::HumanPoseSub(pose, pose, reference);
        // Goals carry no difference: each transform is set to the default one.
        for (human::HumanGoal& goal : pose.m_GoalArray)
            goal.m_X = math::trsX();
    }
    // Copied last, so the base pose receives the finished result, after any subtraction.
    if (state->m_HumanPoseBase != nullptr)
        human::HumanPoseCopy(*state->m_HumanPoseBase, pose);
}

// The clip output is not read here: state->m_Values must already hold the sampled values, which
// are corrected in place.
void EvaluateValues(const ClipMuscleConstant* muscle, const ValueArrayConstant* valuesConstant,
                    const ClipBindings* bindings, const AvatarConstant* avatar, const SkeletonTQSMap* tqsMap,
                    const ClipOutput*, AnimationNodeState* state, float cycleTime, bool rootMotion, bool additive,
                    bool loopBlend)
{
    CorrectValues<false>(muscle, valuesConstant, bindings, avatar, tqsMap, state, cycleTime, rootMotion, additive,
                         loopBlend);
}

void EvaluateFloatValues(const ClipMuscleConstant* muscle, const ValueArrayConstant* valuesConstant,
                         const ClipBindings* bindings, const ClipOutput*, AnimationNodeState* state, float cycleTime,
                         bool additive, bool loopBlend)
{
    // The null avatar and map and the false root-motion flag go with the float-only variant, which
    // compiles the root-motion step out.
    CorrectValues<true>(muscle, valuesConstant, bindings, nullptr, nullptr, state, cycleTime, false, additive,
                        loopBlend);
}

// The three indices pick one transform's position, rotation and scale, so its deltas fit in locals
// and cannot fail to allocate.
void EvaluateTransformValues(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                             const ClipMuscleConstant* muscle, const ValueArrayConstant*, const ClipBindings* bindings,
                             const ClipOutput*, AnimationNodeState* state, float cycleTime, bool additive,
                             bool loopBlend)
{
    if (!additive && !loopBlend)
        return;
    math::trsX start, stop, reference;
    TransformDeltasFromClip(positionIndex, rotationIndex, scaleIndex, *muscle, *bindings, *state->m_ValueMask, start,
                            stop, reference);
    if (additive)
        TransformValueArraySub(positionIndex, rotationIndex, scaleIndex, reference, *state->m_Values);
    if (loopBlend)
        TransformValueArrayLoop(positionIndex, rotationIndex, scaleIndex, start, stop, *state->m_Values, cycleTime);
}

// Each set of values is adjusted with the motion of its own moment: start, stop and current. The
// two poses are scratch, refilled by each call. If either cannot be made, all the values are left
// alone. Without loop blending, startValues and stopValues may refer to values itself.
void ComputeRootMotionValues(const AvatarConstant& avatar, const SkeletonTQSMap& tqsMap, const MotionOutput& motion,
                             ValueArray& values, ValueArray& startValues, ValueArray& stopValues, bool loopBlend)
{
    if (avatar.m_RootMotionSkeleton.IsNull())
        return;
    memory::MemLabelAllocator allocator(kMemTempJobAlloc);
    skeleton::SkeletonPose* local =
        skeleton::CreateSkeletonPose<math::trsX>(avatar.m_RootMotionSkeleton.Get(), allocator);
    skeleton::SkeletonPose* global =
        skeleton::CreateSkeletonPose<math::trsX>(avatar.m_RootMotionSkeleton.Get(), allocator);
    if (local != nullptr && global != nullptr)
    {
        if (loopBlend)
        {
            AdjustPoseForMotion(avatar, tqsMap, motion.m_MotionStartX, startValues, *local, *global);
            AdjustPoseForMotion(avatar, tqsMap, motion.m_MotionStopX, stopValues, *local, *global);
        }
        AdjustPoseForMotion(avatar, tqsMap, motion.m_MotionX, values, *local, *global);
    }
    skeleton::DestroySkeletonPose(global, allocator);
    skeleton::DestroySkeletonPose(local, allocator);
}

// The chain runs from the root at 0 to the root-motion bone at n - 1, and nodes maps its entries
// to avatar nodes. The bone's animated global transform is computed first, the motion then
// replaces the root, and the bone is expressed again relative to its moved parent. What the motion
// does not explain thus stays on the bone.
void AdjustPoseForMotion(const AvatarConstant& avatar, const SkeletonTQSMap& tqsMap, const math::trsX& motionX,
                         ValueArray& values, skeleton::SkeletonPoseT<math::trsX>& localPose,
                         skeleton::SkeletonPoseT<math::trsX>& globalPose)
{
    const skeleton::Skeleton& chain = *avatar.m_RootMotionSkeleton;
    const int32_t n = int32_t(chain.m_Count);
    if (n == 0)
        return;
    const int32_t* nodes = avatar.m_RootMotionSkeletonIndexArray.Get();
    math::trsX* local = localPose.m_X.Get();
    math::trsX* global = globalPose.m_X.Get();
    SkeletonPoseFromValueRecursive(chain, *avatar.m_AvatarSkeletonPose, values, &tqsMap, nodes, localPose, n - 1, -1);
    skeleton::SkeletonPoseComputeGlobal(&chain, &localPose, &globalPose);
    // The motion takes the root's place; the nodes between keep their defaults.
    local[0] = motionX;
    for (int32_t i = 1; i <= n - 2; ++i)
        local[i] = avatar.m_DefaultPose->m_X[nodes[i]];
    if (avatar.m_RootMotionBoneIndex >= 1)
    {
        global[0] = local[0];
        // Parents come before children in the chain, so each parent is already moved when it is
        // read. The loop stops short of n - 1 because global[n - 1] must keep the animated
        // transform.
        for (int32_t i = 1; i <= n - 2; ++i)
            global[i] = math::mul(global[chain.m_Node[i].m_ParentId], local[i]);
    }
    // The bone keeps its animated global transform under the moved parents.
    const int32_t parent = chain.m_Node[n - 1].m_ParentId;
    // With translations only, n = 2, a bone at x = 5 and a motion of x = 3, the parent sits at 3
    // and the bone is left with a local x of 2.
    local[n - 1] = parent < 0 ? global[n - 1] : math::invMul(global[parent], global[n - 1]);
    // The motion has served its purpose in the parents' globals; writing it back as the root's
    // value too would apply it twice.
    local[0] = math::trsX();
    ValueFromSkeletonPoseRecursive(chain, localPose, &tqsMap, nodes, values, n - 1, -1);
}
} // namespace animation
} // namespace marionet
