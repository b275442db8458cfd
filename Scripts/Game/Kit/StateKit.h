#pragma once
// A kit for sequencing behaviours on one game object: a queue-driven machine
// that runs one state behaviour at a time by enabling it, states that find
// their owner, two movement states that ease the object to a target and then
// queue their successor, and the set-up behaviour that starts the cycle.
//
//   // One object with a StateMachine, a TriStates, an InitState and a DownState;
//   // the scene sets TriStates.states = {init, down} and each state's target:
//   //   enable TriStates -> the DownState runs: ease in to its target, pause 0.5 s,
//   //   queue the InitState -> ease out to its target, pause, queue the DownState, ...
//   machine->Enqueue(state);    // first in, first out
//   machine->Next();            // the head becomes pending; false when the queue is empty
//
// A state runs while it is enabled and starts its work in OnEnable. Main thread.
#include "Scripts/Engine/EngineClasses.h"
#include "corvid/Toolkit/Collections.h"

#include <cstdint>

class State;
class TriStates;

class StateMachine : public OrreryEngine::MonoBehaviour
{
public:
    corvid::List<State*>* stateQueue = nullptr; // made by the constructor
    State* nextState = nullptr;                 // the pending state

    void Construct();
    void Enqueue(State* state);
    bool Next();
    void OnEnable();
    corvid::IEnumerator* Process();
};

class State : public OrreryEngine::MonoBehaviour
{
public:
    TriStates* parent = nullptr;

    // The TriStates of the state's own object, looked up while unset or destroyed.
    TriStates* get_Parent();
};

// Eases out (quadratically) to its target, then queues the second state of its set.
class InitState : public State
{
public:
    OrreryEngine::Transform* target = nullptr;
    float duration = 1.0f;

    void OnEnable();
    corvid::IEnumerator* Play();
};

// Eases in (quadratically) to its target, then queues the first state of its set.
class DownState : public State
{
public:
    OrreryEngine::Transform* target = nullptr;
    float duration = 1.0f;

    void OnEnable();
    corvid::IEnumerator* Play();
};

// The two states of a TriStates, set in the scene.
class States : public corvid::Object
{
public:
    State* firstState = nullptr;
    State* secondState = nullptr;
};

// Starts the cycle: queues the second state on the object's machine.
class TriStates : public OrreryEngine::MonoBehaviour
{
public:
    States* states = nullptr;
    StateMachine* machine = nullptr;

    void OnEnable();
};

void RegisterStateKit(corvid::Image* image);
