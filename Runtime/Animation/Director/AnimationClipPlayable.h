#pragma once
// The leaf of every animation tree: samples one AnimationClip at its playable
// time into its output node state (values, root motion, human pose), and
// produces the clip's event window for the frame.
//
//   AnimationClipPlayable* leaf = graph->ConstructPlayable<AnimationClipPlayable>();
//   leaf->SetClip(clip);                        // bound on the next pass
//   leaf->m_Speed = -1.0f;                      // the state machine drives the settings
//   root->ProcessRootMotion(&constant, &input, &output);  then ProcessAnimation
//
// Clip and settings change on the main thread (and from the state machine in the
// animator's job); the passes run in the animator's job with temporaries from
// "TempJobAlloc".
#include "Runtime/Animation/Director/AnimationPlayable.h"

namespace marionet
{
namespace statemachine
{
struct StateMachineMemory;
}
namespace animation
{
struct ClipBindings;
struct ClipMemory;
struct ClipMuscleConstant;
struct ClipMuscleInput;
struct ClipOutput;
struct MotionOutput;
} // namespace animation
} // namespace marionet

class AnimationClipPlayable : public AnimationPlayable
{
public:
    // What the bindings hold; all null while unallocated.
    struct Memory
    {
        const marionet::animation::ClipMuscleConstant* m_Constant = nullptr;
        const marionet::animation::ClipBindings* m_Bindings = nullptr;
        marionet::animation::ClipMemory* m_ClipMemory = nullptr;
        marionet::animation::ClipOutput* m_ClipOutput = nullptr;
        marionet::animation::MotionOutput* m_MotionOutput = nullptr;
    };

    AnimationClipPlayable() = default;
    ~AnimationClipPlayable() override;

    void SetClip(AnimationClip* clip);
    AnimationClip* GetClip() const { return m_Clip; }

    void SetTime(double time) override;
    void OnAdvanceTime(double deltaTime) override;
    ScriptingClassPtr GetType() const override;
    bool DerivesFrom(ScriptingClassPtr klass) const override;

    void ProcessRootMotion(const AnimationPlayableEvaluationConstant* constant,
                           const AnimationPlayableEvaluationInput* input,
                           AnimationPlayableEvaluationOutput* output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                          const AnimationPlayableEvaluationInput* input,
                          AnimationPlayableEvaluationOutput* output) override;
    void GetAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void PrepareAnimationEvents(float weight, dynamic_array<AnimationClipEventInfo>& events) override;
    void CollectAnimationClipPlayables(dynamic_array<AnimationClipPlayable*>& playables) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant* constant) override;
    void DeallocateBindings() override;
    void* GetAsset() override { return m_Clip; }
    void SetInternalWeight(float weight) override { m_InternalWeight = weight; }
    AnimationClipPlayable* AsClipPlayable() override { return this; }

    // The clip input of a pass from a neutral one: normalised times, speed, mirror, offset.
    void ProcessAnimationClipInputPrepare(const AnimationPlayableEvaluationConstant* constant,
                                          marionet::animation::ClipMuscleInput* input) const;
    const Memory& GetMemory() const { return m_Memory; }
    float GetNormalizedCycleTime() const { return m_NormalizedCycleTime; }
    bool HasHumanCurves() const { return m_HasHumanCurves; }
    bool HasMotionCurves() const { return m_HasMotionCurves; }

    // Driven by the owning state machine every frame.
    float m_PreviousTime = 0.0f;
    float m_InternalWeight = 0.0f;
    float m_Speed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    bool m_WriteDefaultValues = true;
    float m_ParameterPreviousTime = -1.0f;
    float m_ParameterTime = -1.0f;
    marionet::statemachine::StateMachineMemory* m_StateMachineMemory = nullptr;
    AnimatorStateInfo m_StateInfo;
    bool m_FootIK = true;

private:
    void RootMotionStep(const AnimationPlayableEvaluationConstant* constant,
                        const AnimationPlayableEvaluationInput* input, AnimationPlayableEvaluationOutput* output);
    // The avatar input's match target, sampled at its time and re-expressed
    // relative to this frame's motion transform.
    void TargetMatchingStep(const AnimationPlayableEvaluationConstant* constant,
                            const AnimationPlayableEvaluationInput* input, AnimationPlayableEvaluationOutput* output);
    void AnimationStep(const AnimationPlayableEvaluationConstant* constant,
                       const AnimationPlayableEvaluationInput* input, AnimationPlayableEvaluationOutput* output);
    void HumanStep(const AnimationPlayableEvaluationConstant* constant, const AnimationPlayableEvaluationInput* input,
                   AnimationPlayableEvaluationOutput* output);

    Memory m_Memory;
    float m_NormalizedCycleTime = 0.0f;
    bool m_RootMotionPassDone = false;
    AnimationClip* m_Clip = nullptr;
    bool m_HasHumanCurves = false;
    bool m_HasMotionCurves = false;
};
