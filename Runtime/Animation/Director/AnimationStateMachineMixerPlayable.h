#pragma once
// The mixer of one layer of a controller graph: input 0 shows the current
// state's mixer, input 1 the next state's, and the input at the interrupted-pose
// index holds the pose playable. Ordinary wiring keeps the pose on input 2; an
// interrupted transition moves the frozen pose to input 0 and parks the old
// current mixer on input 2 until the transition ends.
//
//   X inputs: 0 = state mixer A, 1 = state mixer B, 2 = pose P
//   A, B inputs: n clip playables, then one pose playable
//
// The state machine drives it through `StateMachineMixer` on the main thread
// (the controller playable's prepare-frame step); the passes are the mixer's.
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/marionet/statemachine/StateMachine.h"

class AnimationClipPlayable;
class AnimationPosePlayable;

class AnimationStateMachineMixerPlayable : public AnimationMixerPlayable,
                                           public marionet::statemachine::StateMachineMixer
{
public:
    AnimationStateMachineMixerPlayable() = default;
    ~AnimationStateMachineMixerPlayable() override;

    // The current (input 0) or next (input 1) state's mixer, or the frozen pose that
    // stands for the current state while interrupted; null when that input is empty.
    AnimationPlayable* GetStateMixerPlayable(bool current) const;
    AnimationPosePlayable* GetInterruptedPosePlayable() const;
    int GetInterruptedPoseIndex() const { return m_InterruptedPoseIndex; }

    // The clips that animation-set indices name; the list must outlive the mixer's use.
    void SetAnimationClips(AnimationClip* const* clips, uint32_t count);

    // The next state's mixer becomes the current one.
    void EndTransition() override;
    void StartInterruptedTransition(bool poseFootIK, bool interruptionFlag) override;
    // Restores the wiring that a replaced controller memory describes.
    void ArrangePlayables(bool interrupted, bool footIK);
    bool GetInterruptionFlag() const override { return m_InterruptionFlag; }

    uint32_t GetStateInputCount(bool current) const override;
    float GetStateInputWeight(bool current, uint32_t input) const override;
    uint32_t GetActiveStateInputCount(bool current) const override;
    bool HasActiveStateInput(bool current) const override;
    void SetStateInputWeight(bool current, uint32_t input, float weight) override;
    void ClearStateInputWeights(bool current) override;
    void SetStateInputClip(bool current, uint32_t input, int32_t clip) override;
    float GetStateInputClipLength(bool current, uint32_t input) const override;
    void SetLeafPlayback(bool current, uint32_t input, const marionet::statemachine::LeafPlayback& playback) override;
    void SetLeafTime(bool current, uint32_t input, const marionet::statemachine::LeafTime& time) override;
    void RequestStatePoseCapture(bool current) override;
    void SetStateLeaves(bool current, const marionet::animation::BlendTreeNodeOutput* leaves, uint32_t count,
                        const marionet::statemachine::StateConstant& state, bool mirror, float poseOffset,
                        float cycle) override;
    uint32_t SetStateLeafTimes(bool current, const marionet::statemachine::LeafTime& time, bool& held) override;
    uint32_t SetStateLeafTimesAndCount(bool current, const marionet::statemachine::LeafTime& time, bool& held,
                                       uint32_t& active) override;
    uint32_t SetStateSoleLeaf(bool current, const marionet::animation::BlendTreeNodeOutput& leaf,
                              const marionet::statemachine::StateConstant& state, bool mirror, float poseOffset,
                              float cycle, const marionet::statemachine::LeafTime& time, bool& held,
                              uint32_t* active) override;
    void SetInputWeights(float current, float next) override;
    void RequestInterruptedPoseCapture() override;

    // Rewiring of this mixer's own inputs drops the cached state mixers.
    void SetInputCount(int count) override;
    bool SetInputConnection(Playable* source, int inputPort, int sourceOutputPort) override;
    void ClearInputConnection(int port) override;

private:
    AnimationClipPlayable* Leaf(bool current, uint32_t input) const;
    AnimationPlayable* InputPlayable(int port) const;
    // Inputs 0 and 1 as the state machine sees them; the state machine asks for them
    // several times per state and frame, and they only move when the inputs are rewired.
    AnimationPlayable* CachedStateMixer(bool current) const
    {
        if (!m_StateMixersValid)
            CacheStateMixers();
        return m_StateMixers[current ? 0 : 1];
    }
    void CacheStateMixers() const;
    uint32_t SetLeafTimes(bool current, const marionet::statemachine::LeafTime& time, bool& held, uint32_t* active);
    // A weight write on a state mixer, or on this mixer (null): a direct call where the
    // playable is of the class the controller builds, whose setter is Playable's own, else
    // through the override a derived class may have.
    void SetStateMixerWeight(bool current, AnimationPlayable* mixer, int port, float weight) const
    {
        if (m_StateMixerPlain[current ? 0 : 1])
            mixer->Playable::SetInputWeight(port, weight);
        else
            mixer->SetInputWeight(port, weight);
    }
    void SetOwnWeight(int port, float weight)
    {
        if (!m_StateMixersValid)
            CacheStateMixers();
        if (m_SelfPlain)
            Playable::SetInputWeight(port, weight);
        else
            SetInputWeight(port, weight);
    }
    // Moves the playables now on `ports` to the same ports in the order of `order`.
    void Rewire(const int* ports, const int* order, int count);

    int m_InterruptedPoseIndex = 2;
    bool m_InterruptionFlag = false;
    AnimationClip* const* m_Clips = nullptr;
    uint32_t m_ClipCount = 0;
    mutable AnimationPlayable* m_StateMixers[2] = {nullptr, nullptr};
    mutable bool m_StateMixersValid = false;
    mutable bool m_StateMixerPlain[2] = {false, false};
    mutable bool m_SelfPlain = false;
};
