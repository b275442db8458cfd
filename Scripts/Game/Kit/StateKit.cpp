/*
 * Runs one state behaviour at a time by polling for a pending state once a frame. TriStates queues
 * the state to begin with and calls Next, which moves the queue's head to nextState; the machine's
 * Process coroutine picks that up, enables the state and waits for another. Enabling a movement
 * state starts its own coroutine, which moves the object, queues a successor and calls Next, upon
 * which Process disables the finished state. The machine, TriStates and states must share one game
 * object, since they are found by component lookup.
 */
#include "Scripts/Game/Kit/StateKit.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "corvid/ClassBuilder.h"

#include <type_traits>

namespace
{
using OrreryEngine::Object;

// The pause at the target before the successor is queued, in game seconds.
constexpr float kPauseAtTarget = 0.5f;

// A reference a script dereferences: NullReferenceException when it is null or its object is gone.
template <class T> T* Checked(T* reference)
{
    bool missing = reference == nullptr;
    // For engine objects a non-null reference is not enough: op_Implicit also tells whether the
    // object is still alive.
    if constexpr (std::is_base_of_v<Object, T>)
        missing = missing || !Object::op_Implicit(reference);
    if (missing)
        corvid::RaiseException("System", "NullReferenceException", "%s", "");
    return reference;
}

enum class Ease
{
    kQuadraticOut,
    kQuadraticIn
};

// The movement both states share: one frame's wait, the eased approach to the
// target (followed while it moves), the pause, then the successor queued.
corvid::IEnumerator* MoveThenHandOver(State* state, OrreryEngine::Transform* target, float duration, Ease ease,
                                      bool queueSecond)
{
    co_yield nullptr;
    OrreryEngine::Transform* self = Checked(state)->get_transform();
    const OrreryEngine::Vector3 start = Checked(self)->get_position();
    const float startTime = OrreryEngine::Time::get_time();
    float elapsed = 0.0f;
    while (elapsed < duration)
    {
        const float x = elapsed / duration;
        // At half time the Out form has covered -0.5 * -1.5 = 0.75 of the way, the In form 0.25.
        const float s = ease == Ease::kQuadraticOut ? -x * (x - 2.0f) : x * x;
        self->set_position(OrreryEngine::Vector3::Lerp(start, Checked(target)->get_position(), s));
        co_yield nullptr;
        elapsed = OrreryEngine::Time::get_time() - startTime;
    }
    // The last eased step ran with elapsed below duration, short of the end, so the object is now
    // placed on the target exactly. With a duration of 0 this is the whole move.
    self->set_position(Checked(target)->get_position());
    co_yield OrreryEngine::NewWaitForSeconds(kPauseAtTarget);
    TriStates* parent = Checked(state->get_Parent());
    States* set = Checked(parent->states);
    StateMachine* machine = Checked(parent->machine);
    machine->Enqueue(queueSecond ? set->secondState : set->firstState);
    // Next takes the queue's head, so a state queued earlier from elsewhere would run before this
    // successor.
    machine->Next();
}
} // namespace

void StateMachine::Construct()
{
    stateQueue = corvid::List<State*>::New();
}

void StateMachine::Enqueue(State* state)
{
    if (!stateQueue)
        Construct();
    stateQueue->Add(state);
}

bool StateMachine::Next()
{
    if (!stateQueue || stateQueue->Count() == 0)
        return false;
    // Replaces a pending state that Process has not picked up yet, so call Next once per handover.
    nextState = stateQueue->Get(0);
    stateQueue->RemoveAt(0);
    return true;
}

void StateMachine::OnEnable()
{
    StartCoroutine(Process());
}

corvid::IEnumerator* StateMachine::Process()
{
    if (!get_enabled())
        co_return;
    while (!Object::op_Implicit(nextState))
        co_yield nullptr;
    for (;;)
    {
        State* current = nextState;
        // Cleared before the state is enabled: its OnEnable may run code that calls Next, and
        // clearing afterwards would wipe the state just made pending.
        nextState = nullptr;
        current->set_enabled(true);
        while (!Object::op_Implicit(nextState))
            co_yield nullptr;
        Checked(current)->set_enabled(false);
        // The switch is read between states, so a machine disabled meanwhile lets the current
        // state run to its handover. nextState stays set, and the Process started by the next
        // OnEnable begins with it.
        if (!get_enabled())
            co_return;
    }
}

TriStates* State::get_Parent()
{
    if (!Object::op_Implicit(parent))
        parent = GetComponentOfType<TriStates>();
    return parent;
}

void InitState::OnEnable()
{
    StartCoroutine(Play());
}

corvid::IEnumerator* InitState::Play()
{
    return MoveThenHandOver(this, target, duration, Ease::kQuadraticOut, true);
}

void DownState::OnEnable()
{
    StartCoroutine(Play());
}

corvid::IEnumerator* DownState::Play()
{
    return MoveThenHandOver(this, target, duration, Ease::kQuadraticIn, false);
}

void TriStates::OnEnable()
{
    // TriStates and the machine may be enabled in either order: Enqueue makes a missing queue, and
    // Process waits until a state is pending.
    machine = GetComponentOfType<StateMachine>();
    Checked(machine)->Enqueue(Checked(states)->secondState);
    machine->Next();
}

void RegisterStateKit(corvid::Image* image)
{
    using namespace corvid;
    using OrreryEngine::MonoBehaviour;
    CORVID_CLASS(image, StateMachine, "", "StateMachine")
        .Parent<MonoBehaviour>()
        .Field("stateQueue", &StateMachine::stateQueue, kFieldPrivate)
        .Field("nextState", &StateMachine::nextState, kFieldPrivate)
        .Constructor<&StateMachine::Construct>()
        .Method<&StateMachine::Enqueue>("Enqueue")
        .Method<&StateMachine::Next>("Next")
        .Method<&StateMachine::OnEnable>("OnEnable")
        .Method<&StateMachine::Process>("Process")
        .Register();
    // Registered ahead of InitState and DownState, which name it as their parent.
    CORVID_CLASS(image, State, "", "State")
        .Parent<MonoBehaviour>()
        .Field("parent", &State::parent, kFieldPrivate)
        .Method<&State::get_Parent>("get_Parent")
        .Register();
    CORVID_CLASS(image, InitState, "", "InitState")
        .Parent<State>()
        .Field("target", &InitState::target)
        .Field("duration", &InitState::duration)
        .Method<&InitState::OnEnable>("OnEnable")
        .Method<&InitState::Play>("Play")
        .Register();
    CORVID_CLASS(image, DownState, "", "DownState")
        .Parent<State>()
        .Field("target", &DownState::target)
        .Field("duration", &DownState::duration)
        .Method<&DownState::OnEnable>("OnEnable")
        .Method<&DownState::Play>("Play")
        .Register();
    CORVID_CLASS(image, States, "", "States")
        .Flags(kTypeAttrSerializable)
        .Field("firstState", &States::firstState)
        .Field("secondState", &States::secondState)
        .Register();
    CORVID_CLASS(image, TriStates, "", "TriStates")
        .Parent<MonoBehaviour>()
        .Field("states", &TriStates::states)
        .Field("machine", &TriStates::machine, kFieldPrivate)
        .Method<&TriStates::OnEnable>("OnEnable")
        .Register();
}
