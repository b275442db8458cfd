/*
 * Implements the script-facing animation classes, mostly as thin wrappers that forward to native
 * functions through internal calls. The table of calls is generated from a .def list, and each
 * wrapper fetches its function from there and passes its own object first. Playing by name and
 * comparing names both go through StringToHash, so they agree on the hash. A small enumerator
 * walks an Animation's states by index, and RegisterEngineAnimationClasses describes all these
 * types to the runtime.
 */
#include "Scripts/Engine/Animation/AnimationClasses.h"

#include "corvid/ClassBuilder.h"
#include "corvid/InternalCall.h"
#include "corvid/Toolkit/Ptr.h"

#include <limits>

// The managed half of every animation internal call.
namespace animation_icalls
{
// Short type names for the entries of the .def list, which must be declared before it is included.
// Bool is one byte, so wrappers convert such results themselves.
typedef corvid::Object* Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef OrreryEngine::AnimatorStateInfo StateInfo;
typedef void Void;
// Turns each list entry into one InternalCall object named NativeName. Parameters arrives with its
// parentheses, so a Void return and (Obj, R4) give the function pointer type Void(*)(Obj, R4).
// Class and Member are not used in this expansion.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/Animation/AnimationInternalCalls.def"
#undef ORRERY_ICALL
} // namespace animation_icalls

// Yields the function to call, so the arguments follow the macro in a second pair of parentheses.
#define ANIMATION_ICALL(NativeName) animation_icalls::NativeName.Get()

namespace OrreryEngine
{
// Hashes the name once and accepts a match with any of the three stored hashes, so a short name
// works as well as a path. The tag is not compared.
bool AnimatorStateInfo::IsName(corvid::String* name) const
{
    const int32_t hash = Animator::StringToHash(name);
    return hash == m_FullPath || hash == m_Name || hash == m_Path;
}

// Hands over the string itself; unlike the Play variants by name, it computes no hash here.
void Animator::SetTrigger(corvid::String* name)
{
    ANIMATION_ICALL(Animator_CUSTOM_SetTriggerString)(this, name);
}

void Animator::ResetTrigger(corvid::String* name)
{
    ANIMATION_ICALL(Animator_CUSTOM_ResetTriggerString)(this, name);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int32_t layerIndex)
{
    return ANIMATION_ICALL(Animator_CUSTOM_GetCurrentAnimatorStateInfo)(this, layerIndex);
}

float Animator::get_speed()
{
    return ANIMATION_ICALL(Animator_Get_Custom_PropSpeed)(this);
}

void Animator::set_speed(float speed)
{
    ANIMATION_ICALL(Animator_Set_Custom_PropSpeed)(this, speed);
}

// Static, so no object is passed to the native function. Hashes compared with or passed beside its
// results must come from the same function.
int32_t Animator::StringToHash(corvid::String* name)
{
    return ANIMATION_ICALL(Animator_CUSTOM_StringToHash)(name);
}

// The one Play that reaches native code; both variants by name compute the hash and end here.
void Animator::Play(int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    ANIMATION_ICALL(Animator_CUSTOM_Play)(this, stateNameHash, layer, normalizedTime);
}

// Supplies the layer and time that the caller left out. Negative infinity lies outside every
// finite start time, so it cannot be confused with one that PlayByNameAt was given.
void Animator::PlayByName(corvid::String* stateName)
{
    Play(StringToHash(stateName), -1, -std::numeric_limits<float>::infinity());
}

void Animator::PlayByNameAt(corvid::String* stateName, int32_t layer, float normalizedTime)
{
    Play(StringToHash(stateName), layer, normalizedTime);
}

void Animator::StopPlayback()
{
    ANIMATION_ICALL(Animator_CUSTOM_StopPlayback)(this);
}

// The native function answers with a byte, and any value other than zero counts as true.
bool Animator::get_hasBoundPlayables()
{
    return ANIMATION_ICALL(Animator_Get_Custom_PropHasBoundPlayables)(this) != 0;
}

int32_t Animation::GetStateCount()
{
    return ANIMATION_ICALL(Animation_CUSTOM_GetStateCount)(this);
}

// The cast is not checked at run time; it relies on the native function returning an
// AnimationState object for the index.
AnimationState* Animation::GetStateAtIndex(int32_t index)
{
    return static_cast<AnimationState*>(ANIMATION_ICALL(Animation_CUSTOM_GetStateAtIndex)(this, index));
}

// Creates a new enumerator for each call, so several loops over the same Animation do not disturb
// one another. Returns null if the object cannot be created.
corvid::IEnumerator* Animation::GetEnumerator()
{
    // ClassOf hands out a const class while corvid_object_new wants a mutable pointer, hence the
    // const_cast.
    AnimationEnumerator* enumerator = static_cast<AnimationEnumerator*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<AnimationEnumerator>::Get())));
    if (!enumerator)
        return nullptr;
    enumerator->m_Outer = this;
    // One before the first state, because MoveNext advances before it tests.
    enumerator->m_CurrentIndex = -1;
    return corvid::FromObject<corvid::IEnumerator>(enumerator);
}

// Asks for the count at every step, so a change in the number of states during the loop moves its
// end. With two states the index goes from -1 to 0 and 1, both true, then to 2, which returns
// false.
bool AnimationEnumerator::MoveNext()
{
    const int32_t count = corvid::Ptr<Animation>(m_Outer)->GetStateCount();
    return ++m_CurrentIndex < count;
}

// Meaningful only after MoveNext has returned true; before the first step it would ask for index
// -1. Each call fetches the state anew.
corvid::Object* AnimationEnumerator::get_Current()
{
    return corvid::Ptr<Animation>(m_Outer)->GetStateAtIndex(m_CurrentIndex);
}

// Runs as the script constructor. Both text fields receive string objects, while the object
// reference and the state sender start as null. The source is kSourceNone until something sets it.
void AnimationEvent::Construct()
{
    m_Time = 0.0f;
    // The same default text as a missing player preference.
    m_FunctionName = corvid::NewString("");
    m_StringParameter = corvid::NewString("");
    m_ObjectReferenceParameter = nullptr;
    m_FloatParameter = 0.0f;
    m_IntParameter = 0;
    m_MessageOptions = 0;
    m_Source = kSourceNone;
    m_StateSender = nullptr;
}

// Registers every class even if an earlier one failed, and reports success only if all succeeded.
// The order matters where a class is looked up by a later one: Animation has to exist before its
// nested enumerator.
bool RegisterEngineAnimationClasses(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    // The fields are listed one by one under the names scripts see and are private there. This
    // struct comes before Animator, which returns it, and AnimationEvent, which contains it.
    bool ok = CORVID_CLASS(image, AnimatorStateInfo, ns, "AnimatorStateInfo")
                  .Field("m_Name", &AnimatorStateInfo::m_Name, kFieldPrivate)
                  .Field("m_Path", &AnimatorStateInfo::m_Path, kFieldPrivate)
                  .Field("m_FullPath", &AnimatorStateInfo::m_FullPath, kFieldPrivate)
                  .Field("m_NormalizedTime", &AnimatorStateInfo::m_NormalizedTime, kFieldPrivate)
                  .Field("m_Length", &AnimatorStateInfo::m_Length, kFieldPrivate)
                  .Field("m_Speed", &AnimatorStateInfo::m_Speed, kFieldPrivate)
                  .Field("m_SpeedMultiplier", &AnimatorStateInfo::m_SpeedMultiplier, kFieldPrivate)
                  .Field("m_Tag", &AnimatorStateInfo::m_Tag, kFieldPrivate)
                  .Field("m_Loop", &AnimatorStateInfo::m_Loop, kFieldPrivate)
                  .Method<&AnimatorStateInfo::IsName>("IsName")
                  .Register() != nullptr;
    ok &= CORVID_CLASS(image, AnimatorClipInfo, ns, "AnimatorClipInfo")
              .Field("m_ClipInstanceID", &AnimatorClipInfo::m_ClipInstanceID, kFieldPrivate)
              .Field("m_Weight", &AnimatorClipInfo::m_Weight, kFieldPrivate)
              .Register() != nullptr;
    // Three C++ methods share the script name Play and are told apart by their parameters. The
    // separate C++ names let each be named unambiguously as a template argument.
    ok &= CORVID_CLASS(image, Animator, ns, "Animator")
              .Parent<Behaviour>()
              .Sealed()
              .Method<&Animator::SetTrigger>("SetTrigger")
              .Method<&Animator::ResetTrigger>("ResetTrigger")
              .Method<&Animator::GetCurrentAnimatorStateInfo>("GetCurrentAnimatorStateInfo")
              .Method<&Animator::get_speed>("get_speed")
              .Method<&Animator::set_speed>("set_speed")
              .Method<&Animator::StringToHash>("StringToHash")
              .Method<&Animator::Play>("Play")
              .Method<&Animator::PlayByName>("Play")
              .Method<&Animator::PlayByNameAt>("Play")
              .Method<&Animator::StopPlayback>("StopPlayback")
              .Method<&Animator::get_hasBoundPlayables>("get_hasBoundPlayables")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, AnimationState, ns, "AnimationState").Parent<TrackedReference>().Sealed().Register() !=
          nullptr;
    ok &= CORVID_CLASS(image, Animation, ns, "Animation")
              .Parent<Behaviour>()
              .Sealed()
              .Method<&Animation::GetStateCount>("GetStateCount")
              .Method<&Animation::GetStateAtIndex>("GetStateAtIndex")
              .Method<&Animation::GetEnumerator>("GetEnumerator", kMethodVirtual)
              .Register() != nullptr;
    // Scripts know this class as Enumerator inside Animation. Its methods are virtual so that
    // calls through IEnumerator reach them.
    ok &= CORVID_CLASS(image, AnimationEnumerator, ns, "Enumerator")
              .NestedIn(ClassOf<Animation>::Get())
              .Sealed()
              .Implements(ClassOf<IEnumerator>::Get())
              .Field("m_Outer", &AnimationEnumerator::m_Outer, kFieldPrivate)
              .Field("m_CurrentIndex", &AnimationEnumerator::m_CurrentIndex, kFieldPrivate)
              .Method<&AnimationEnumerator::MoveNext>("MoveNext", kMethodVirtual)
              .Method<&AnimationEnumerator::get_Current>("get_Current", kMethodVirtual)
              .Method<&AnimationEnumerator::Reset>("Reset", kMethodVirtual)
              .Register() != nullptr;
    // Registering Construct as .ctor is what makes a script's new AnimationEvent start with the
    // defaults set there.
    ok &= CORVID_CLASS(image, AnimationEvent, ns, "AnimationEvent")
              .Sealed()
              .Field("m_Time", &AnimationEvent::m_Time, kFieldPrivate)
              .Field("m_FunctionName", &AnimationEvent::m_FunctionName, kFieldPrivate)
              .Field("m_StringParameter", &AnimationEvent::m_StringParameter, kFieldPrivate)
              .Field("m_ObjectReferenceParameter", &AnimationEvent::m_ObjectReferenceParameter, kFieldPrivate)
              .Field("m_FloatParameter", &AnimationEvent::m_FloatParameter, kFieldPrivate)
              .Field("m_IntParameter", &AnimationEvent::m_IntParameter, kFieldPrivate)
              .Field("m_MessageOptions", &AnimationEvent::m_MessageOptions, kFieldPrivate)
              .Field("m_Source", &AnimationEvent::m_Source, kFieldPrivate)
              .Field("m_StateSender", &AnimationEvent::m_StateSender, kFieldPrivate)
              .Field("m_AnimatorStateInfo", &AnimationEvent::m_AnimatorStateInfo, kFieldPrivate)
              .Field("m_AnimatorClipInfo", &AnimationEvent::m_AnimatorClipInfo, kFieldPrivate)
              .Method<&AnimationEvent::Construct>(".ctor", kMethodConstructor)
              .Register() != nullptr;
    // Each of the seven callbacks is registered twice under one name, the second time with the
    // Playable variant. A new callback needs both entries to stay in line with the rest. The class
    // is abstract, so scripts derive from it and override what they need.
    ok &= CORVID_CLASS(image, StateMachineBehaviour, ns, "StateMachineBehaviour")
              .Parent<ScriptableObject>()
              .Abstract()
              .Method<&StateMachineBehaviour::OnStateEnter>("OnStateEnter", kMethodVirtual)
              .Method<&StateMachineBehaviour::OnStateUpdate>("OnStateUpdate", kMethodVirtual)
              .Method<&StateMachineBehaviour::OnStateExit>("OnStateExit", kMethodVirtual)
              .Method<&StateMachineBehaviour::OnStateMove>("OnStateMove", kMethodVirtual)
              .Method<&StateMachineBehaviour::OnStateIK>("OnStateIK", kMethodVirtual)
              .Method<&StateMachineBehaviour::OnStateMachineEnter>("OnStateMachineEnter", kMethodVirtual)
              .Method<&StateMachineBehaviour::OnStateMachineExit>("OnStateMachineExit", kMethodVirtual)
              .Method<&StateMachineBehaviour::OnStateEnterPlayable>("OnStateEnter", kMethodVirtual)
              .Method<&StateMachineBehaviour::OnStateUpdatePlayable>("OnStateUpdate", kMethodVirtual)
              .Method<&StateMachineBehaviour::OnStateExitPlayable>("OnStateExit", kMethodVirtual)
              .Method<&StateMachineBehaviour::OnStateMovePlayable>("OnStateMove", kMethodVirtual)
              .Method<&StateMachineBehaviour::OnStateIKPlayable>("OnStateIK", kMethodVirtual)
              .Method<&StateMachineBehaviour::OnStateMachineEnterPlayable>("OnStateMachineEnter", kMethodVirtual)
              .Method<&StateMachineBehaviour::OnStateMachineExitPlayable>("OnStateMachineExit", kMethodVirtual)
              .Register() != nullptr;
    // Has no fields or methods: its presence on a class is the whole information.
    ok &= CORVID_CLASS(image, SharedBetweenAnimatorsAttribute, ns, "SharedBetweenAnimatorsAttribute")
              .Parent<Attribute>()
              .Sealed()
              .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine
