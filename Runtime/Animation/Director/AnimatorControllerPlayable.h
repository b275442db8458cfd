#pragma once
// Runs one animator controller inside a playable graph: owns the controller's
// runtime records, builds beneath itself the sub-graph of its layers (a layer
// mixer over one state machine mixer per layer, each over a current and a next
// state mixer of clip playables and a pose), advances the state machines in the
// director's prepare-frame walk, and answers parameter and state queries.
//
//   AnimatorControllerPlayable* playable = graph->ConstructPlayable<AnimatorControllerPlayable>();
//   playable->SetAnimatorController(controller);   // memory, sub-graph, initial states
//   playable->SetTrigger(castID);                   // consumed by the next frame's transition
//
// Parameter access and queries run on the main thread; the prepare-frame walk
// too, as the controller's state machines may call back into scripts.
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/StateMachineBehaviourPlayer.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/marionet/statemachine/StateMachine.h"

#include <vector>

class AnimationLayerMixerPlayable;
class AnimationStateMachineMixerPlayable;
class RuntimeAnimatorController;
struct FrameData;
namespace marionet
{
namespace animation
{
struct ControllerConstant;
struct ControllerInput;
struct ControllerMemory;
struct ControllerWorkspace;
} // namespace animation
namespace statemachine
{
struct StateMachineConstant;
struct StateMachineInput;
struct StateMachineMemory;
class StateMachineMixer;
} // namespace statemachine
} // namespace marionet

// Bit values: what a parameter access did.
enum GetSetValueResult : int32_t
{
    kGetSetSuccess = 1,
    kGetSetTypeMismatch = 2,
    kGetSetParameterNotFound = 4,
    kGetSetAnimatorNotInitialized = 8,
    kGetSetParameterControlledByCurve = 16
};

enum StateInfoIndex : int32_t
{
    kCurrentState = 0,
    kNextState = 1,
    kExitState = 2,
    kInterruptedState = 3
};

class AnimatorControllerPlayable : public AnimationPlayable, public IStateMachineBehaviourSender
{
public:
    struct Memory
    {
        const marionet::animation::ControllerConstant* m_ControllerConstant = nullptr;
        marionet::animation::ControllerInput* m_ControllerInput = nullptr;
        marionet::animation::ControllerMemory* m_ControllerMemory = nullptr;
        marionet::animation::ControllerWorkspace* m_ControllerWorkspace = nullptr;
        size_t m_BlobSize = 0;
        void Reset(marionet::memory::Allocator& allocator);
    };

    AnimatorControllerPlayable() = default;
    ~AnimatorControllerPlayable() override;

    bool IsMultithreadable() const override { return m_Multithreadable; }
    void PrepareFrame(const DirectorVisitorInfo& info) override;
    ScriptingClassPtr GetType() const override;
    bool DerivesFrom(ScriptingClassPtr klass) const override;
    void DeallocateResources() override;
    void GetAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void PreProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                             const marionet::animation::AnimationNodeState* state) override;
    void CollectAnimatorControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables) override;
    // The animator's list joins the controller's users, so it hears of the controller's changes.
    void AddObjectUser(UserList& users) override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant* constant,
                           const AnimationPlayableEvaluationInput* input,
                           AnimationPlayableEvaluationOutput* output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                          const AnimationPlayableEvaluationInput* input,
                          AnimationPlayableEvaluationOutput* output) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant* constant) override;
    void DeallocateBindings() override;
    void PrepareAnimationEvents(float weight, dynamic_array<AnimationClipEventInfo>& events) override;
    void* GetAsset() override { return m_Controller; }

    // The sender of the behaviour player: the controller's behaviours, cloned per playable
    // unless their class is shared between animators.
    bool IsInitialized() const override { return m_Memory.m_ControllerMemory != nullptr; }
    bool HasStateMachineBehaviour() const override { return !m_StateMachineBehaviours.empty(); }
    const dynamic_array<PPtr<MonoBehaviour>>& GetStateMachineBehaviours() const override
    {
        return m_StateMachineBehaviours;
    }
    const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const override;
    bool SetupStateMachineBehaviours();
    void CleanupStateMachineBehaviours();
    ::StateMachineBehaviourPlayer& GetBehaviourPlayer() { return m_Player; }

    void SetAnimatorController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetAnimatorController() const { return m_Controller; }
    void RebuildMemory();
    void ClearFirstEvaluationFlag();
    // Turns the controller memory into one contiguous block, as recordings store it.
    void PrepareForPlayback();
    // Replaces the memory by a recorded one, holds the state machines on it and
    // rewires the layers' mixers to the transitions it describes.
    void SetRecorderData(const marionet::animation::ControllerMemory* recorded);
    // Re-reads the controller's clips into the leaves of the current and next states
    // (after an override controller's clips changed).
    void OverrideClipPlayables();
    void PrepareFrame(const FrameData& frameData, Playable* visited, bool force);
    void UpdateGraph(float deltaTime);
    const Memory& GetMemory() const { return m_Memory; }
    // Per controller parameter, the animated value that drives it or -1; empty while unbound.
    const dynamic_array<int>& GetAdditionalCurveMap() const { return m_AdditionalCurveMap; }
    const marionet::ValueArray* GetControllerDefaultValues() const { return m_ControllerDefaultValues; }
    AnimationLayerMixerPlayable* GetLayerMixer() const { return m_LayerMixer; }
    // The state machine mixer of motion set `motionSet` of state machine `machine`; null when none.
    AnimationStateMachineMixerPlayable* GetStateMachineMixer(uint32_t machine, uint32_t motionSet) const;

    GetSetValueResult SetFloat(int id, const float& value);
    GetSetValueResult SetInteger(int id, const int& value);
    GetSetValueResult SetBool(int id, const bool& value);
    GetSetValueResult SetTrigger(int id);
    GetSetValueResult ResetTrigger(int id);
    GetSetValueResult GetFloat(int id, float& value) const;
    GetSetValueResult GetInteger(int id, int& value) const;
    GetSetValueResult GetBool(int id, bool& value) const;

    int GetLayerCount() const;
    bool ValidateLayerIndex(int layer) const;
    bool IsInTransitionInternal(int layer) const;
    const marionet::statemachine::StateMachineConstant* GetStateMachineConstant(int layer) const;
    marionet::statemachine::StateMachineMemory* GetStateMachineMemory(int layer) const;
    bool GetAnimatorStateInfo(int layer, StateInfoIndex which, AnimatorStateInfo& info) const;
    void GotoState(int layer, int stateId, float normalizedTime, float transitionDuration, float transitionTime);
    void GotoStateInternal(int layer, int stateId, float normalizedTime, float transitionDuration, float transitionTime,
                           bool fixedTime);
    bool ValidateGoToState(int& layer, int& stateId) const;

private:
    template <class T> GetSetValueResult SetValue(int id, T value);
    template <class T> GetSetValueResult GetValue(int id, T& value) const;
    void AllocateMemory();
    void GenerateGraph();
    void ClearPlayable();
    void SetLayerAutoWeight();
    void BindAdditionalCurves(const AnimationPlayableEvaluationConstant& constant);
    // Builds state machine s's input for this frame and points its workspace and
    // output at the controller's records and this playable's mixers.
    void PrepareStateMachine(uint32_t s, float deltaTime, marionet::statemachine::StateMachineInput& input);
    int InstanceIDForLog() const;

    RuntimeAnimatorController* m_Controller = nullptr;
    Memory m_Memory;
    dynamic_array<PPtr<MonoBehaviour>> m_StateMachineBehaviours{kMemAnimation};
    ::StateMachineBehaviourPlayer m_Player{this};
    dynamic_array<AnimationClip*> m_Clips{kMemAnimation}; // the controller's, by animation-set index
    dynamic_array<int> m_AdditionalCurveMap{kMemAnimation};
    bool m_AnyCurveMapped = false; // an entry of the map names a curve: the masks and copies have work
    marionet::ValueArray* m_ControllerDefaultValues = nullptr; // the animator's defaults, parameters mapped in
    AnimationLayerMixerPlayable* m_LayerMixer = nullptr;
    HPlayable m_LayerMixerHandle; // valid while the sub-graph exists, even during a graph's destroy
    // Per state machine, one mixer per motion set, and the same as the state machine sees them.
    std::vector<std::vector<AnimationStateMachineMixerPlayable*>> m_StateMachineMixers;
    std::vector<std::vector<marionet::statemachine::StateMachineMixer*>> m_StateMachineViews;
    int m_StateMachineCount = 0;
    bool m_Multithreadable = true;
};

// The layer (skipping synced ones) and state index of a state id; false when no layer has it.
bool GetLayerAndStateIndex(const marionet::animation::ControllerConstant* constant, unsigned stateId, int* layer,
                           int* state);
