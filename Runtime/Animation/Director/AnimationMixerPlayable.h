#pragma once
// Blends the results of its inputs by their input-port weights into one result:
// a weighted average, completed with the defaults where the weights do not
// reach 1. In a controller graph it mixes the leaves of one state.
//
//   AnimationMixerPlayable* mixer = graph->ConstructPlayable<AnimationMixerPlayable>();
//   mixer->SetInputCount(2);
//   Playable::Connect(walk, mixer, 0, 0);  mixer->SetInputWeight(0, 0.25f);
//   Playable::Connect(run, mixer, 0, 1);   mixer->SetInputWeight(1, 0.75f);
//
// Weights change on the main thread; the passes run in the animator's job with
// temporaries from "TempJobAlloc".
#include "Runtime/Animation/Director/AnimationPlayable.h"

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    AnimationMixerPlayable() = default;
    ~AnimationMixerPlayable() override;

    ScriptingClassPtr GetType() const override;
    bool DerivesFrom(ScriptingClassPtr klass) const override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant* constant,
                           const AnimationPlayableEvaluationInput* input,
                           AnimationPlayableEvaluationOutput* output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                          const AnimationPlayableEvaluationInput* input,
                          AnimationPlayableEvaluationOutput* output) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant* constant) override;
    void DeallocateBindings() override;

    const marionet::ValueArrayMask* GetMask() const { return m_Mask; }

    // The pass functions of one walk over the active inputs.
    struct PassFunctions;

private:
    void MixerProcess(const PassFunctions& pass, const AnimationPlayableEvaluationConstant* constant,
                      const AnimationPlayableEvaluationInput* input, AnimationPlayableEvaluationOutput* output);
    // The blend of the active inputs, listed on the stack (in the heap past its room).
    void MixActiveInputs(const PassFunctions& pass, const AnimationPlayableEvaluationConstant* constant,
                         const AnimationPlayableEvaluationInput* input, AnimationPlayableEvaluationOutput* output);

    // A scratch copy of the float part of the output mask, for the animation pass.
    marionet::ValueArrayMask* m_Mask = nullptr;
};
