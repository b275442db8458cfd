#include "Runtime/Animation/ScriptBindings/AnimationBindings.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Scripting/Bridge/Marshalling.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingBridge.h"

#include <cstdint>

namespace animation_bindings
{
typedef ScriptingObjectPtr Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef AnimatorStateInfo StateInfo;
typedef void Void;

#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/Animation/AnimationInternalCalls.def"
#undef ORRERY_ICALL

template <class T> T& Receiver(Obj self)
{
    Object* object = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (object == nullptr || !object->Is<T>())
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<T*>(object);
}

int32_t HashOf(Obj name)
{
    if (name == nullptr)
        return 0;
    const core::string text = ICallString(reinterpret_cast<ScriptingStringPtr>(name)).ToUTF8();
    return Animator::StringToHash(text.c_str());
}

Obj Animation_CUSTOM_GetStateAtIndex(Obj self, I4 index)
{
    Animation& animation = Receiver<Animation>(self);
    if (index >= 0)
    {
        animation.BuildAnimationStates();
        if (index < animation.GetAnimationStateCount())
            return Scripting::TrackedReferenceBaseToScriptingObjectImpl(
                animation.GetAnimationStateAtIndex(index),
                scripting_class_from_fullname("OrreryEngine.dll", "OrreryEngine", "AnimationState"));
    }
    Scripting::RaiseMonoException("Animation State out of bounds!");
}

I4 Animation_CUSTOM_GetStateCount(Obj self)
{
    Animation& animation = Receiver<Animation>(self);
    animation.BuildAnimationStates();
    return animation.GetAnimationStateCount();
}

StateInfo Animator_CUSTOM_GetCurrentAnimatorStateInfo(Obj self, I4 layerIndex)
{
    Animator& animator = Receiver<Animator>(self);
    AnimatorStateInfo info;
    animator.GetAnimatorStateInfo(layerIndex, kCurrentState, info);
    return info;
}

R4 Animator_Get_Custom_PropSpeed(Obj self)
{
    return Receiver<Animator>(self).GetSpeed();
}

Void Animator_Set_Custom_PropSpeed(Obj self, R4 speed)
{
    Receiver<Animator>(self).SetSpeed(speed);
}

Void Animator_CUSTOM_Play(Obj self, I4 stateNameHash, I4 layer, R4 normalizedTime)
{
    Receiver<Animator>(self).GotoState(layer, stateNameHash, normalizedTime, 0.0f, 0.0f);
}

Void Animator_CUSTOM_StopPlayback(Obj self)
{
    Receiver<Animator>(self).StopPlayback();
}

Bool Animator_Get_Custom_PropHasBoundPlayables(Obj self)
{
    return Receiver<Animator>(self).HasBoundPlayables() ? 1 : 0;
}

I4 Animator_CUSTOM_StringToHash(Obj name)
{
    return HashOf(name);
}

// A failed trigger is not reported: the result codes stay with the animator.
Void Animator_CUSTOM_SetTriggerString(Obj self, Obj name)
{
    Animator& animator = Receiver<Animator>(self);
    animator.SetTrigger(HashOf(name));
}

Void Animator_CUSTOM_ResetTriggerString(Obj self, Obj name)
{
    Animator& animator = Receiver<Animator>(self);
    animator.ResetTrigger(HashOf(name));
}
} // namespace animation_bindings

void RegisterAnimationInternalCalls()
{
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    scripting_add_internal_call("OrreryEngine." #Class "::" #Member,                                                   \
                                reinterpret_cast<const void*>(&animation_bindings::NativeName));
#include "Scripts/Engine/Animation/AnimationInternalCalls.def"
#undef ORRERY_ICALL
}
