#pragma once
// Holds one captured animation result (values, root motion, human poses) and
// plays it back unchanged until the next capture. Controller graphs put one at
// the end of every state mixer (a state that holds the last pose) and one in
// every state machine mixer (the frozen blend of an interrupted transition).
//
//   pose->m_CaptureRequested = true;              // by the state machine
//   pose->PreProcessAnimation(&constant, layer);  // copies the layer's last result
//   pose->ProcessAnimation(&constant, &input, &output);   // replays it
#include "Runtime/Animation/Director/AnimationPlayable.h"

class AnimationPosePlayable : public AnimationPlayable
{
public:
    AnimationPosePlayable() = default;
    ~AnimationPosePlayable() override;

    void ProcessRootMotion(const AnimationPlayableEvaluationConstant* constant,
                           const AnimationPlayableEvaluationInput* input,
                           AnimationPlayableEvaluationOutput* output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                          const AnimationPlayableEvaluationInput* input,
                          AnimationPlayableEvaluationOutput* output) override;
    void PreProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                             const marionet::animation::AnimationNodeState* state) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant* constant) override;
    void DeallocateBindings() override;

    const marionet::animation::AnimationNodeState* GetNodeState() const { return m_NodeState; }

    bool m_CaptureRequested = false;
    bool m_FootIK = false; // foot IK of the captured pose

private:
    marionet::animation::AnimationNodeState* m_NodeState = nullptr;
};
