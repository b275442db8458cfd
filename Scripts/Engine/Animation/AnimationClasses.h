#pragma once
// The managed faces of the animation components: the Animator's triggers,
// playback and state queries, the AnimatorStateInfo snapshot, the legacy
// Animation with its enumeration of states, the AnimationEvent handed to event
// methods, and the base classes scripts attach to controller states.
//
//   OrreryEngine::Animator* rod = component->As<Animator>();
//   rod->SetTrigger(corvid::NewString("Swing"));
//   if (rod->GetCurrentAnimatorStateInfo(0).IsName(corvid::NewString("Idle"))) ...
//   rod->Play(corvid::NewString("Cast"));   // layer -1, time kept
//
// Members reach the animation module only through the internal calls of
// AnimationInternalCalls.def. Registered by RegisterEngineAnimationClasses. Main thread.
#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Playables/AnimationPlayableClasses.h"
#include "corvid/ClassLibrary.h"

#include <cstdint>

namespace OrreryEngine
{
// Nine 32-bit fields, in the order the animator fills them.
struct AnimatorStateInfo
{
    int32_t m_Name;
    int32_t m_Path;
    int32_t m_FullPath;
    float m_NormalizedTime;
    float m_Length;
    float m_Speed;
    float m_SpeedMultiplier;
    int32_t m_Tag;
    int32_t m_Loop;

    // The name's hash against the full path, the short name, then the path.
    bool IsName(corvid::String* name) const;
};
static_assert(sizeof(AnimatorStateInfo) == 36, "nine 32-bit fields");

struct AnimatorClipInfo
{
    int32_t m_ClipInstanceID;
    float m_Weight;
};

class Animator : public Behaviour
{
public:
    void SetTrigger(corvid::String* name);
    void ResetTrigger(corvid::String* name);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int32_t layerIndex);
    float get_speed();
    void set_speed(float speed);
    static int32_t StringToHash(corvid::String* name);
    void Play(int32_t stateNameHash, int32_t layer, float normalizedTime);
    // Layer -1 and the normalized time negative infinity: the first layer with the state, time kept.
    void PlayByName(corvid::String* stateName);
    void PlayByNameAt(corvid::String* stateName, int32_t layer, float normalizedTime);
    void StopPlayback();
    bool get_hasBoundPlayables();
};

// A native animation state, by pointer.
class AnimationState : public TrackedReference
{
};

class Animation : public Behaviour
{
public:
    int32_t GetStateCount();
    AnimationState* GetStateAtIndex(int32_t index);
    corvid::IEnumerator* GetEnumerator();
};

// Walks the component's states by index, reading the count at every step.
class AnimationEnumerator : public corvid::Object
{
public:
    Animation* m_Outer = nullptr;
    int32_t m_CurrentIndex = -1;

    bool MoveNext();
    corvid::Object* get_Current();
    void Reset() { m_CurrentIndex = -1; }
};

// The record an event method taking an AnimationEvent receives; the module fills it in one copy.
class AnimationEvent : public corvid::Object
{
public:
    enum Source : int32_t
    {
        kSourceNone = 0,
        kSourceLegacy = 1,
        kSourceAnimator = 2
    };

    float m_Time;
    corvid::String* m_FunctionName;
    corvid::String* m_StringParameter;
    Object* m_ObjectReferenceParameter;
    float m_FloatParameter;
    int32_t m_IntParameter;
    int32_t m_MessageOptions;
    int32_t m_Source;
    AnimationState* m_StateSender;
    AnimatorStateInfo m_AnimatorStateInfo;
    AnimatorClipInfo m_AnimatorClipInfo;

    void Construct();
};

// The base of scripts attached to controller states; the animator calls their state methods.
class StateMachineBehaviour : public ScriptableObject
{
public:
    using ControllerPlayable = Animations::AnimatorControllerPlayable;
    virtual void OnStateEnter(Animator*, AnimatorStateInfo, int32_t) {}
    virtual void OnStateUpdate(Animator*, AnimatorStateInfo, int32_t) {}
    virtual void OnStateExit(Animator*, AnimatorStateInfo, int32_t) {}
    virtual void OnStateMove(Animator*, AnimatorStateInfo, int32_t) {}
    virtual void OnStateIK(Animator*, AnimatorStateInfo, int32_t) {}
    virtual void OnStateMachineEnter(Animator*, int32_t) {}
    virtual void OnStateMachineExit(Animator*, int32_t) {}
    virtual void OnStateEnterPlayable(Animator*, AnimatorStateInfo, int32_t, ControllerPlayable) {}
    virtual void OnStateUpdatePlayable(Animator*, AnimatorStateInfo, int32_t, ControllerPlayable) {}
    virtual void OnStateExitPlayable(Animator*, AnimatorStateInfo, int32_t, ControllerPlayable) {}
    virtual void OnStateMovePlayable(Animator*, AnimatorStateInfo, int32_t, ControllerPlayable) {}
    virtual void OnStateIKPlayable(Animator*, AnimatorStateInfo, int32_t, ControllerPlayable) {}
    virtual void OnStateMachineEnterPlayable(Animator*, int32_t, ControllerPlayable) {}
    virtual void OnStateMachineExitPlayable(Animator*, int32_t, ControllerPlayable) {}
};

// A state machine behaviour with one instance for every animator of the controller.
class SharedBetweenAnimatorsAttribute : public corvid::Attribute
{
};

// Registers the classes in the image. False when one is refused.
bool RegisterEngineAnimationClasses(corvid::Image* image);
} // namespace OrreryEngine
