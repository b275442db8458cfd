/*
 * Calls script methods for the events that a clip passes. FireAnimationEvents takes one clip's
 * record of a frame, lets SelectAnimationEvents pick the events and hands each to FireEvent, which
 * walks the game object's script components and invokes the method the event names on those that
 * have it with a usable parameter. AddEventArgument picks the argument by the type of the method's
 * parameter, and AnimationEventToMono fills a script-side event when the method asks for the whole
 * record. The code keeps no state of its own between calls, and the script methods run before
 * FireEvent returns.
 */
#include "Runtime/Animation/AnimationEvents.h"

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingBridge.h"

#include <cstring>

namespace animation_events_detail
{
// The script-side event's body after the object header: 100 bytes, 8-byte references.
struct ScriptAnimationEventBody
{
    // These fields are written straight over the script object's memory, so their order and sizes
    // must match the script class. time takes 4 bytes and 4 of padding, which puts functionName at
    // 8, stateSender at 48, stateInfo at 56 and clipInfo at 56 + 36 = 92, ending at 100.
    float time;
    ScriptingStringPtr functionName;
    ScriptingStringPtr stringParameter;
    ScriptingObjectPtr objectReferenceParameter;
    float floatParameter;
    int32_t intParameter;
    int32_t messageOptions;
    int32_t source;
    ScriptingObjectPtr stateSender;
    AnimatorStateInfo stateInfo;
    AnimatorClipInfo clipInfo;
};
static_assert(sizeof(AnimatorStateInfo) == 36 && sizeof(AnimatorClipInfo) == 8, "the script records' sizes");
constexpr size_t kHeaderSize = 16;

ScriptingClassPtr ScriptClass(const char* name)
{
    return scripting_class_from_fullname("OrreryEngine.dll", "OrreryEngine", name);
}

void AnimationEventToMono(const AnimationEvent& event, AnimationState* sender, const AnimatorStateInfo* stateInfo,
                          const AnimatorClipInfo* clipInfo, ScriptAnimationEventBody& body)
{
    body.time = event.time;
    body.functionName = scripting_string_new(event.functionName.c_str());
    body.stringParameter = scripting_string_new(event.stringParameter.c_str());
    Object* object = event.objectReferenceParameter;
    body.objectReferenceParameter = object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
    body.floatParameter = event.floatParameter;
    body.intParameter = event.intParameter;
    body.messageOptions = event.messageOptions;
    // 1 stands for an event sent by a legacy state, 2 for one from an animator's clip and 0 for
    // neither; the sender wins if both are given.
    body.source = sender != nullptr ? 1 : clipInfo != nullptr ? 2 : 0;
    body.stateSender = sender != nullptr
                           ? Scripting::TrackedReferenceBaseToScriptingObjectImpl(sender, ScriptClass("AnimationState"))
                           : nullptr;
    // Both records are copied by value, so the script event does not depend on the caller's
    // records afterwards; an absent one becomes a default record.
    body.stateInfo = stateInfo != nullptr ? *stateInfo : AnimatorStateInfo();
    body.clipInfo = clipInfo != nullptr ? *clipInfo : AnimatorClipInfo();
}

// The argument for the method's one parameter; false when its type takes no event parameter.
bool AddEventArgument(ScriptingInvocation& invocation, ScriptingMethodPtr method, const AnimationEvent& event,
                      AnimationState* sender, const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingClassPtr parameter =
        scripting_type_get_class_or_element_class(scripting_method_get_nth_argumenttype(method, 0));
    if (parameter == common.floatSingle)
        invocation.AddFloat(event.floatParameter);
    else if (parameter == common.int32)
        invocation.AddInt(event.intParameter);
    else if (parameter == common.string)
        invocation.AddString(event.stringParameter.c_str());
    else if (parameter != nullptr && parameter == ScriptClass("AnimationEvent"))
    {
        ScriptingObjectPtr script = scripting_object_new(parameter);
        // A failed allocation is reported like an unsupported type, so the method is not called
        // with a half-made argument.
        if (script == nullptr)
            return false;
        AnimationEventToMono(
            event, sender, stateInfo, clipInfo,
            *reinterpret_cast<ScriptAnimationEventBody*>(reinterpret_cast<char*>(script) + kHeaderSize));
        invocation.AddObject(script);
    }
    else if (parameter != nullptr && scripting_class_is_subclass_of(parameter, GetCoreScriptingClasses().object))
    {
        Object* object = event.objectReferenceParameter;
        ScriptingObjectPtr wrapper = object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
        // A missing object still lets the method run, with null as its argument. An existing one
        // has to pass the subclass test against the parameter's type before it is handed over.
        if (wrapper == nullptr)
            invocation.AddObject(nullptr);
        else if (scripting_class_is_subclass_of(scripting_object_get_class(wrapper), parameter))
            invocation.AddObject(wrapper);
        else if (scripting_class_is_enum(parameter))
            invocation.AddEnum(event.intParameter);
        else
            return false;
    }
    else if (parameter != nullptr && scripting_class_is_enum(parameter))
        invocation.AddEnum(event.intParameter);
    else
        return false;
    return true;
}
} // namespace animation_events_detail

// False means only that the game object is missing or inactive. True comes back even when no
// script has the method or a call was refused, so it does not prove delivery.
bool FireEvent(AnimationEvent& event, Orrery::Component& component, AnimationState* sender,
               const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    using namespace animation_events_detail;
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // The count is read again on each step, so the bound follows components that a called method
    // adds or removes.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Orrery::Component& candidate = gameObject->GetComponentAtIndex(i);
        if (!candidate.Is<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(candidate);
        ScriptingClassPtr klass = behaviour.GetClass();
        ScriptingObjectPtr instance = behaviour.GetInstance();
        ScriptingMethodPtr method =
            klass != nullptr ? Scripting::FindMethodCached(klass, event.functionName.c_str()) : nullptr;
        // A script without the method is skipped silently, and the loop does not stop at the first
        // match: several scripts on one object can each receive the event.
        if (method == nullptr || instance == nullptr)
            continue;
        ScriptingInvocation invocation(instance, method);
        const int parameters = scripting_method_get_argument_count(method);
        // The order of the tests matters: AddEventArgument asks for the type of argument 0, so it
        // may run only when there is exactly one parameter.
        if (parameters > 1 ||
            (parameters == 1 && !AddEventArgument(invocation, method, event, sender, stateInfo, clipInfo)))
        {
            ErrorStringObject(Format("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 "
                                     "or 1 parameters and the parameter can only be: string, float, int, enum, Object "
                                     "and AnimationEvent.",
                                     scripting_method_get_name(method), behaviour.GetScriptClassName().c_str())
                                  .c_str(),
                              behaviour.GetInstanceID());
            continue;
        }
        ScriptingObjectPtr returned = nullptr;
        {
            // The restriction covers the invocation alone: immediate destruction is disabled while
            // the method runs, as the loop still uses the behaviour and its game object, and
            // allowed again before the returned value is handled.
            AutoExecutionRestriction restriction(kDisableImmediateDestruction);
            ScriptingExceptionPtr exception = nullptr;
            returned = invocation.Invoke(&exception);
        }
        if (returned != nullptr)
            behaviour.HandleCoroutineReturnValue(method, returned);
    }
    return true;
}

void FireAnimationEvents(const AnimationClipEventInfo& info, Orrery::Component& animator)
{
    if (info.m_Clip == nullptr)
        return;
    // Local copies keep the state and clip data the same for all events of this window, even if a
    // called method leads to the record being changed.
    AnimatorStateInfo stateInfo = info.m_StateInfo;
    AnimatorClipInfo clipInfo = info.m_ClipInfo;
    SelectAnimationEvents(*info.m_Clip, info,
                          [&](AnimationEvent& event) { FireEvent(event, animator, nullptr, &stateInfo, &clipInfo); });
}
