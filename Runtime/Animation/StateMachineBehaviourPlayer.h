#pragma once
// Calls the script methods of the state machine behaviours a controller attaches to its
// states and state machines ("OnStateEnter", "OnStateMachineExit", ...), when the state
// machine evaluation or the animator reports the matching message.
//
//   StateMachineBehaviourPlayer player(&controllerPlayable);   // the playable is the sender
//   player.SetAnimator(&animator);
//   player.SetControllerPlayable(&controllerPlayable);
//   player.FireStateBehaviour(info, layer, marionet::statemachine::kOnStateEnter);
//
// Main thread only: scripts run here.
#include "Runtime/Animation/Director/AnimationClipEventInfo.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/marionet/statemachine/StateMachine.h"

#include <cstdint>

class MonoBehaviour;
class Object;
class Playable;
class ScriptingArguments;
struct StateKey;
struct StateMachineBehaviourVectorDescription;

// What the player reaches of its controller playable.
class IStateMachineBehaviourSender
{
public:
    virtual ~IStateMachineBehaviourSender() = default;
    virtual bool IsInitialized() const = 0;
    virtual bool HasStateMachineBehaviour() const = 0;
    virtual const dynamic_array<PPtr<MonoBehaviour>>& GetStateMachineBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const = 0;
};

class StateMachineBehaviourPlayer : public marionet::statemachine::StateMachineBehaviourPlayer
{
public:
    explicit StateMachineBehaviourPlayer(IStateMachineBehaviourSender* sender) : m_Sender(sender) {}

    void SetAnimator(Object* animator) { m_Animator = animator; }
    Object* GetAnimator() const { return m_Animator; }
    void SetControllerPlayable(Playable* playable) { m_ControllerPlayable = playable; }

    // True when a behaviour method ran without an escaping exception.
    bool FireStateBehaviour(const AnimatorStateInfo& info, int32_t layerIndex, uint32_t message);
    bool FireBehaviour(const StateKey& key, const ScriptingArguments& arguments, uint32_t message, bool stateKind);

    // The evaluation's face: the state machines' enter and exit messages come through here.
    bool IsSenderEnabled() const override;
    bool HasStateMachineBehaviour() const override;
    bool IsMultithreadable() const override;
    void FireStateMachineBehaviour(uint32_t fullPathID, int32_t layerIndex, uint32_t message) override;

private:
    Object* m_Animator = nullptr;
    Playable* m_ControllerPlayable = nullptr;
    IStateMachineBehaviourSender* m_Sender;
};

// The script method cache slot of a behaviour message; -1 for an unknown id.
int StateMachineBehaviourMessageSlot(uint32_t message);
