/*
 * Implements script events: an event keeps a list of calls and runs them in order when it is
 * invoked. Calls come from two sources: serialized PersistentCall records, resolved to methods by
 * name and mode, and listeners added at run time. Invoke goes through PrepareInvoke, which first
 * turns the records into call objects if m_CallsDirty is set, then merges both sources into one
 * executing list if m_NeedsUpdate is set. Each call wraps a delegate and is skipped while its
 * target is a destroyed engine object. RegisterEngineEvents must have run before an object here is
 * created, because the factories look their class up through ClassOf, and an event must be
 * constructed before it is used.
 */
#include "Scripts/Engine/Events/Events.h"

#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <cstring>
#include <string>
#include <vector>

namespace OrreryEngine
{
namespace Events
{
namespace
{
using corvid::Class;

// Appended to a type name that has no assembly part. The lookup in FindTypeByAssemblyQualifiedName
// reads only the text between the first and second comma, here OrreryEngine.CoreModule; the
// version, culture and token are ignored.
const char kCoreModuleQualifier[] = ", OrreryEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// GetValidMethodInfo compares this answer for the parameter and the argument, and both must agree.
// Strings, classes and structs are outside the listed codes and count as not primitive, and so
// does a null type.
bool IsPrimitive(const corvid::Type* type)
{
    if (!type)
        return false;
    switch (type->code)
    {
    case corvid::kTypeBoolean:
    case corvid::kTypeChar:
    case corvid::kTypeI1:
    case corvid::kTypeU1:
    case corvid::kTypeI2:
    case corvid::kTypeU2:
    case corvid::kTypeI4:
    case corvid::kTypeU4:
    case corvid::kTypeI8:
    case corvid::kTypeU8:
    case corvid::kTypeR4:
    case corvid::kTypeR8:
    case corvid::kTypeI:
    case corvid::kTypeU:
        return true;
    default:
        return false;
    }
}

// Accepts null on either side and answers false, so a class that is not registered yet simply
// matches nothing.
bool DerivesFrom(const Class* klass, const Class* parent)
{
    return klass && parent && corvid_class_has_parent(const_cast<Class*>(klass), const_cast<Class*>(parent));
}

// The argument type binds to the parameter: the same class, or a reference
// argument whose class the parameter's class accepts.
bool Binds(const corvid::Type* parameter, const Class* argument)
{
    // A by-reference parameter never binds, even when its class is the same, since the calls here
    // pass no writable slot for it.
    if (!parameter || !argument || parameter->byRef)
        return false;
    if (parameter->klass == argument)
        return true;
    // Value types get past this point only by the exact match above: an int32_t argument binds
    // neither to a float parameter nor to an Object parameter, because no conversion or boxing is
    // done for a method found by name.
    return !argument->IsValueType() && !parameter->klass->IsValueType() &&
           corvid_class_is_subclass_of(const_cast<Class*>(argument), const_cast<Class*>(parameter->klass), 1);
}

// The fallback parameter type for Object mode, and the class AllowInvoke uses to tell engine
// objects from plain managed ones.
const Class* EngineObjectClass()
{
    return corvid::ClassOf<OrreryEngine::Object>::Get();
}

// Builds one entry of the argument array for Delegate::Invoke: a reference is passed as the
// pointer itself, a value as its address. The parameter is taken by reference so that the address
// is that of the caller's variable, which must stay alive until the invocation returns.
template <class T> void* ArgumentPointer(T& value)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<void*>(value);
    else
        return static_cast<void*>(&value);
}

// Lock-free combine or removal, retried when another writer came first.
template <class D> void ExchangeDelegate(D*& slot, D* change, bool add)
{
    // Loaded once only. When the exchange below fails it stores the value it found into current,
    // so the next pass combines with the newest chain and the other writer's change is kept.
    D* current = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
    for (;;)
    {
        D* next = add ? corvid::Delegate::Combine(current, change) : corvid::Delegate::Remove(current, change);
        // Acquire-release: the chain's contents are visible to the next reader.
        if (__atomic_compare_exchange_n(&slot, &current, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return;
    }
}

// The way back from an object argument to T. The caller checks the type first with
// ThrowOnInvalidArg, since sizeof(T) bytes are copied out of the box without another check.
template <class T> T Unboxed(corvid::Object* argument)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<T>(argument);
    else
    {
        // ThrowOnInvalidArg lets null through, because null is a valid reference argument, so a
        // value parameter has to reject it here before the box is read.
        if (!argument)
            corvid::RaiseException("System", "NullReferenceException", "a null argument for a value parameter");
        T value;
        std::memcpy(&value, corvid::Unbox(argument), sizeof(T));
        return value;
    }
}

// Pointer types all map to corvid::Object, so the one reference form of the generic classes serves
// strings, engine objects and other references alike.
template <class T> const Class* ArgumentClass()
{
    if constexpr (std::is_pointer_v<T>)
        return corvid::ClassOf<corvid::Object>::Get();
    else
        return corvid::ClassOf<T>::Get();
}

// The counterpart of Unboxed, for calls that take their arguments as an object array: references
// pass unchanged, values are boxed.
template <class T> corvid::Object* Boxed(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return value;
    else
        return corvid::Box(value);
}
// "Namespace.Class, Assembly": the event object's own runtime type.
corvid::String* AssemblyQualifiedNameOf(const Class* klass)
{
    // The returned name belongs to the caller, so it is copied into text before it is freed.
    char* name = corvid_type_get_name(const_cast<corvid::Type*>(&klass->byValType));
    std::string text = name ? name : "";
    corvid_free(name);
    // A class without an image keeps its bare name, with no comma. FindTypeByAssemblyQualifiedName
    // treats such a name as one from the core module or the core library.
    if (klass->image)
        text += std::string(", ") + corvid_image_get_name(const_cast<corvid::Image*>(klass->image));
    return corvid::NewString(text.c_str());
}
} // namespace

// Makes a new wrapper on every call, so two MethodInfo objects for the same method are different
// objects. Compare their m_Method, as the Find methods do, and not the wrappers themselves. A null
// method gives null, which callers read as not found.
MethodInfo* MethodInfo::For(const corvid::Method* method)
{
    if (!method)
        return nullptr;
    MethodInfo* info =
        static_cast<MethodInfo*>(corvid_object_new(const_cast<Class*>(corvid::ClassOf<MethodInfo>::Get())));
    if (info)
        info->m_Method = method;
    return info;
}

// BaseInvokableCall.

void BaseInvokableCall::Invoke(corvid::ArrayOf<corvid::Object*>*) {}

// The base holds no delegate to compare, so it matches nothing and RemoveListener leaves such a
// call in place.
bool BaseInvokableCall::Find(corvid::Object*, MethodInfo*)
{
    return false;
}

// Guards the factories that bind a target and a method. It is a plain null test: a handle whose
// native object is gone passes here and is only stopped later, by AllowInvoke.
void BaseInvokableCall::CheckTargetAndMethod(corvid::Object* target, MethodInfo* method)
{
    if (!target)
        corvid::Raise(corvid_get_exception_argument_null("target"));
    // The inner pointer is tested as well, since the factories read method->m_Method right after
    // this returns.
    if (!method || !method->m_Method)
        corvid::Raise(corvid_get_exception_argument_null("function"));
}

// Decides at each invocation whether the delegate may run, because a target can be destroyed long
// after the call was built. A refused call is skipped without an exception and stays in its list.
bool BaseInvokableCall::AllowInvoke(corvid::Delegate* delegate)
{
    if (!delegate)
        return false;
    corvid::Object* target = delegate->m_Target;
    // A delegate without a target has no object whose lifetime could matter, so it may run.
    if (!target)
        return true;
    // The equality with null is also true for a handle whose native object is gone, so a destroyed
    // component no longer receives the event. Targets that are not engine objects have no native
    // side and pass by the return below.
    if (DerivesFrom(target->klass, EngineObjectClass()))
        return !OrreryEngine::Object::CompareBaseObjects(static_cast<OrreryEngine::Object*>(target), nullptr);
    return true;
}

// Null is accepted for any expected class, and an expected class that is not registered turns the
// check off. Otherwise the argument's runtime class must be accepted by the expected one, or an
// ArgumentException is raised.
void BaseInvokableCall::ThrowOnInvalidArg(corvid::Object* argument, const Class* expected)
{
    if (!argument || !expected ||
        corvid_class_is_subclass_of(const_cast<Class*>(argument->klass), const_cast<Class*>(expected), 1))
        return;
    corvid::RaiseException("System", "ArgumentException",
                           "Passed argument 'args[0]' is of the wrong type. Type:%s Expected:%s", argument->klass->name,
                           expected->name);
}

// InvokableCall.

InvokableCall* InvokableCall::New(corvid::Object* target, MethodInfo* method)
{
    // Checked before the allocation and before m_Method is read, so a null target or method raises
    // its exception with no half-built call left behind.
    CheckTargetAndMethod(target, method);
    InvokableCall* call =
        static_cast<InvokableCall*>(corvid_object_new(const_cast<Class*>(corvid::ClassOf<InvokableCall>::Get())));
    call->add_Delegate(corvid::Delegate::Create<OrreryAction>(target, method->m_Method));
    return call;
}

// Takes the delegate as it is, without CheckTargetAndMethod. Unlike New, this allows an action
// that has no target, which AllowInvoke then lets run.
InvokableCall* InvokableCall::FromAction(OrreryAction* action)
{
    InvokableCall* call =
        static_cast<InvokableCall*>(corvid_object_new(const_cast<Class*>(corvid::ClassOf<InvokableCall>::Get())));
    call->add_Delegate(action);
    return call;
}

// Adds to the chain already in the slot and does not replace it, so a call can run several
// actions. The slot is only changed through ExchangeDelegate, which keeps concurrent additions
// from losing each other.
void InvokableCall::add_Delegate(OrreryAction* action)
{
    ExchangeDelegate(Delegate, action, true);
}

void InvokableCall::remove_Delegate(OrreryAction* action)
{
    ExchangeDelegate(Delegate, action, false);
}

// The argument array is ignored, not checked for length, so a call without parameters can also be
// run by code that passes arguments.
void InvokableCall::Invoke(corvid::ArrayOf<corvid::Object*>*)
{
    InvokeNoArguments();
}

// The direct route for the events' Invoke loops, which need no argument array for this class.
void InvokableCall::InvokeNoArguments()
{
    if (AllowInvoke(Delegate))
        Delegate->Invoke(nullptr);
}

// Matches on target identity and on the underlying method, never on the delegate object. A
// listener can therefore be found through a different delegate made for the same pair.
bool InvokableCall::Find(corvid::Object* target, MethodInfo* method)
{
    return Delegate && method && Delegate->m_Target == target && Delegate->m_Method == method->m_Method;
}

template <class T> InvokableCall1<T>* InvokableCall1<T>::New(corvid::Object* target, MethodInfo* method)
{
    CheckTargetAndMethod(target, method);
    auto* call =
        static_cast<InvokableCall1*>(corvid_object_new(const_cast<Class*>(corvid::ClassOf<InvokableCall1>::Get())));
    ExchangeDelegate(call->Delegate, corvid::Delegate::Create<OrreryAction1<T>>(target, method->m_Method), true);
    return call;
}

template <class T> InvokableCall1<T>* InvokableCall1<T>::FromAction(OrreryAction1<T>* action)
{
    auto* call =
        static_cast<InvokableCall1*>(corvid_object_new(const_cast<Class*>(corvid::ClassOf<InvokableCall1>::Get())));
    ExchangeDelegate(call->Delegate, action, true);
    return call;
}

// The general route, taken when the caller has only an object array. The array length and the
// argument type are checked before AllowInvoke, so a wrong argument raises an exception even when
// the target is destroyed.
template <class T> void InvokableCall1<T>::Invoke(corvid::ArrayOf<corvid::Object*>* args)
{
    if (!args || args->Length() != 1)
        corvid::RaiseException("System", "ArgumentException",
                               "Passed argument 'args' is invalid size. Expected size is 1");
    corvid::Object* argument = args->Data()[0];
    ThrowOnInvalidArg(argument, ArgumentClass<T>());
    if (!AllowInvoke(Delegate))
        return;
    // Comes after AllowInvoke, so a null argument for a value type raises only if the call would
    // really run. For InvokableCall1<float>, null passes the type check above and then raises
    // NullReferenceException here.
    T value = Unboxed<T>(argument);
    void* pass[] = {ArgumentPointer(value)};
    Delegate->Invoke(pass);
}

// Needs no length check, type check or unboxing, since the C++ type of value already fixes the
// argument.
template <class T> void InvokableCall1<T>::InvokeTyped(T value)
{
    if (!AllowInvoke(Delegate))
        return;
    // For a value type the entry points at the parameter of this method, which lives until Invoke
    // returns.
    void* pass[] = {ArgumentPointer(value)};
    Delegate->Invoke(pass);
}

template <class T> bool InvokableCall1<T>::Find(corvid::Object* target, MethodInfo* method)
{
    return Delegate && method && Delegate->m_Target == target && Delegate->m_Method == method->m_Method;
}

// Binds a method together with the argument from a persistent record. The argument is copied into
// m_Arg when the call is built, so a later change in the record shows only after the persistent
// calls are rebuilt.
template <class T>
CachedInvokableCall<T>* CachedInvokableCall<T>::New(corvid::Object* target, MethodInfo* method, T argument)
{
    BaseInvokableCall::CheckTargetAndMethod(target, method);
    auto* call = static_cast<CachedInvokableCall*>(
        corvid_object_new(const_cast<Class*>(corvid::ClassOf<CachedInvokableCall>::Get())));
    ExchangeDelegate(call->Delegate, corvid::Delegate::Create<OrreryAction1<T>>(target, method->m_Method), true);
    call->m_Arg = argument;
    return call;
}

// InvokableCallList.

InvokableCallList* InvokableCallList::New()
{
    auto* list = static_cast<InvokableCallList*>(
        corvid_object_new(const_cast<Class*>(corvid::ClassOf<InvokableCallList>::Get())));
    list->m_PersistentCalls = corvid::List<BaseInvokableCall*>::New();
    list->m_RuntimeCalls = corvid::List<BaseInvokableCall*>::New();
    list->m_ExecutingCalls = corvid::List<BaseInvokableCall*>::New();
    // Starts out set, so the first PrepareInvoke builds the executing list.
    list->m_NeedsUpdate = true;
    return list;
}

// Kept apart from the run-time listeners so that ClearPersistent can drop these calls and leave
// the listeners alone.
void InvokableCallList::AddPersistentInvokableCall(BaseInvokableCall* call)
{
    m_PersistentCalls->Add(call);
    m_NeedsUpdate = true;
}

// Duplicates are not filtered: a listener added twice runs twice per invocation, and a single
// RemoveListener takes both away. The change reaches the executing list only at the next
// PrepareInvoke.
void InvokableCallList::AddListener(BaseInvokableCall* call)
{
    m_RuntimeCalls->Add(call);
    m_NeedsUpdate = true;
}

void InvokableCallList::RemoveListener(corvid::Object* target, MethodInfo* method)
{
    // Collected first, then removed: every match goes, in list order.
    corvid::List<BaseInvokableCall*>* matches = corvid::List<BaseInvokableCall*>::New();
    for (int32_t i = 0; i < m_RuntimeCalls->Count(); ++i)
        if ((*m_RuntimeCalls)[i]->Find(target, method))
            matches->Add((*m_RuntimeCalls)[i]);
    // Goes backwards because RemoveAt shifts the later entries down. With matches at 1 and 2,
    // removing 2 first leaves 1 where it was; going forwards, the second match would move to 1 and
    // be stepped over.
    for (int32_t i = m_RuntimeCalls->Count() - 1; i >= 0; --i)
        if (matches->Contains((*m_RuntimeCalls)[i]))
            m_RuntimeCalls->RemoveAt(i);
    m_NeedsUpdate = true;
}

// Only empties the list. To have the calls built again the event must also set its own
// m_CallsDirty, as DirtyPersistentCalls does.
void InvokableCallList::ClearPersistent()
{
    m_PersistentCalls->Clear();
    m_NeedsUpdate = true;
}

// Returns the shared m_ExecutingCalls and not a copy, so the caller must not change it. Listeners
// added or removed while an event runs touch only m_RuntimeCalls; the running pass sees them only
// if a nested invocation rebuilds this list.
corvid::List<BaseInvokableCall*>* InvokableCallList::PrepareInvoke()
{
    if (m_NeedsUpdate)
    {
        // Rebuilt in place: an outer pass over the same list continues at its own index.
        m_ExecutingCalls->Clear();
        // Persistent calls go first, then run-time listeners, each in the order they were added;
        // this is the order of invocation.
        for (int32_t i = 0; i < m_PersistentCalls->Count(); ++i)
            m_ExecutingCalls->Add((*m_PersistentCalls)[i]);
        for (int32_t i = 0; i < m_RuntimeCalls->Count(); ++i)
            m_ExecutingCalls->Add((*m_RuntimeCalls)[i]);
        m_NeedsUpdate = false;
    }
    return m_ExecutingCalls;
}

// ArgumentCache.

void ArgumentCache::TidyAssemblyTypeName()
{
    if (!m_ObjectArgumentAssemblyTypeName || corvid_string_length(m_ObjectArgumentAssemblyTypeName) == 0)
        return;
    std::string name = corvid::ToUTF8(m_ObjectArgumentAssemblyTypeName).c_str();
    size_t cut = std::string::npos;
    // The earliest marker wins, whatever order they appear in. A marker that is absent gives npos,
    // the largest size_t, which never lowers the minimum.
    for (const char* marker : {", Version=", ", Culture=", ", PublicKeyToken="})
        cut = std::min(cut, name.find(marker));
    if (cut != std::string::npos)
        name.resize(cut);
    // Classes of an engine module's assembly are named by the engine's.
    const size_t module = name.find(", OrreryEngine.");
    // The size test keeps size() - 6 from wrapping around; 6 is the length of "Module". A second
    // pass changes nothing, since ", OrreryEngine" at the end has no dot after it and is not found
    // again.
    if (module != std::string::npos && name.size() >= 6 && name.compare(name.size() - 6, 6, "Module") == 0)
        name = name.substr(0, module) + ", OrreryEngine";
    m_ObjectArgumentAssemblyTypeName = corvid::NewString(name.c_str());
}

// PersistentCall and its group.

void PersistentCall::Construct()
{
    // Gives a new record its own argument cache. Code that reads m_Arguments still tests it for
    // null.
    m_Arguments =
        static_cast<ArgumentCache*>(corvid_object_new(const_cast<Class*>(corvid::ClassOf<ArgumentCache>::Get())));
    m_CallState = OrreryEventCallState::RuntimeOnly;
}

// Checks only that the target is alive and a method name is set. Whether that method exists on the
// target is found out in GetRuntimeCall.
bool PersistentCall::IsValid()
{
    return !OrreryEngine::Object::CompareBaseObjects(m_Target, nullptr) && m_MethodName &&
           corvid_string_length(m_MethodName) > 0;
}

// Turns a record into a call object. Null means there is nothing to run, and
// PersistentCallGroup::Initialize then leaves the record out.
BaseInvokableCall* PersistentCall::GetRuntimeCall(OrreryEventBase* event)
{
    // Off is the only state tested here; a record in another state gets its call.
    if (!event || m_CallState == OrreryEventCallState::Off)
        return nullptr;
    // The method is searched by name with the parameter that the mode asks for, so a renamed
    // method or a changed signature gives null and the listener is dropped without an exception.
    MethodInfo* method = event->FindMethod(this);
    if (!method)
        return nullptr;
    ArgumentCache* arguments = m_Arguments;
    // The mode decides where the argument comes from: EventDefined hands on what the event is
    // invoked with, Void passes nothing, and the others bind the constant stored in the record.
    // FindMethodForMode must search for the same parameter type that is bound here.
    switch (m_Mode)
    {
    case PersistentListenerMode::EventDefined:
        return event->GetDelegate(m_Target, method);
    case PersistentListenerMode::Void:
        return InvokableCall::New(m_Target, method);
    case PersistentListenerMode::Object:
        return GetObjectCall(m_Target, method, arguments);
    case PersistentListenerMode::Int:
        return CachedInvokableCall<int32_t>::New(m_Target, method, arguments ? arguments->m_IntArgument : 0);
    case PersistentListenerMode::Float:
        return CachedInvokableCall<float>::New(m_Target, method, arguments ? arguments->m_FloatArgument : 0.0f);
    case PersistentListenerMode::String:
        // A string uses the Object form, because reference arguments share one instance of the
        // cached call.
        return CachedInvokableCall<corvid::Object*>::New(m_Target, method,
                                                         arguments ? arguments->m_StringArgument : nullptr);
    case PersistentListenerMode::Bool:
        return CachedInvokableCall<bool>::New(m_Target, method, arguments ? arguments->m_BoolArgument : false);
    }
    // FindMethodForMode gives no method for a mode it does not know, so such a record has already
    // left at the null test above.
    return nullptr;
}

BaseInvokableCall* PersistentCall::GetObjectCall(OrreryEngine::Object* target, MethodInfo* method,
                                                 ArgumentCache* arguments)
{
    // Resolved in the same way as in FindMethod, so the value is checked against the type the
    // method was searched with. A missing, empty or unknown type name leaves the engine's Object
    // class.
    const Class* type = EngineObjectClass();
    if (arguments && arguments->m_ObjectArgumentAssemblyTypeName &&
        corvid_string_length(arguments->m_ObjectArgumentAssemblyTypeName) > 0)
        if (const Class* found = FindTypeByAssemblyQualifiedName(arguments->m_ObjectArgumentAssemblyTypeName))
            type = found;
    OrreryEngine::Object* value = arguments ? arguments->m_ObjectArgument : nullptr;
    // A live object of a type the parameter cannot take is passed as null.
    if (!OrreryEngine::Object::CompareBaseObjects(value, nullptr) &&
        !corvid_class_is_subclass_of(const_cast<Class*>(value->klass), const_cast<Class*>(type), 1))
        value = nullptr;
    // A null value skips the class test above, since its klass must not be read. A handle whose
    // native object is gone skips it too and is passed on as it is.
    return CachedInvokableCall<corvid::Object*>::New(target, method, value);
}

void PersistentCallGroup::Construct()
{
    m_Calls = corvid::List<PersistentCall*>::New();
}

// Only appends, so the caller must have emptied the list's persistent calls first, or they would
// run twice. Null and invalid records and those without a matching method are left out; the others
// keep their order.
void PersistentCallGroup::Initialize(InvokableCallList* calls, OrreryEventBase* event)
{
    if (!m_Calls)
        return;
    for (int32_t i = 0; i < m_Calls->Count(); ++i)
    {
        PersistentCall* call = (*m_Calls)[i];
        if (!call || !call->IsValid())
            continue;
        if (BaseInvokableCall* runtime = call->GetRuntimeCall(event))
            calls->AddPersistentInvokableCall(runtime);
    }
}

// OrreryEventBase.

void OrreryEventBase::ConstructBase()
{
    // Set at construction so that the records are resolved at the first invocation. By then
    // deserialization may have filled m_PersistentCalls, which is still empty here.
    m_CallsDirty = true;
    m_Calls = InvokableCallList::New();
    m_PersistentCalls = static_cast<PersistentCallGroup*>(
        corvid_object_new(const_cast<Class*>(corvid::ClassOf<PersistentCallGroup>::Get())));
    m_PersistentCalls->Construct();
    // klass is the object's runtime class, so an event type derived by a script records its own
    // name.
    m_TypeName = AssemblyQualifiedNameOf(klass);
}

// The base has no parameter list of its own. Until a derived event overrides this, records in
// EventDefined mode find no method and are left out.
MethodInfo* OrreryEventBase::FindMethod_Impl(corvid::String*, corvid::Object*)
{
    return nullptr;
}

// Paired with FindMethod_Impl: one finds the method that fits the event's parameters, the other
// wraps it in the matching call class. A derived event has to provide both.
BaseInvokableCall* OrreryEventBase::GetDelegate(corvid::Object*, MethodInfo*)
{
    return nullptr;
}

MethodInfo* OrreryEventBase::FindMethod(PersistentCall* call)
{
    // Only Object mode uses this type; FindMethodForMode ignores it for the others.
    const Class* type = EngineObjectClass();
    ArgumentCache* arguments = call->m_Arguments;
    if (arguments && arguments->m_ObjectArgumentAssemblyTypeName &&
        corvid_string_length(arguments->m_ObjectArgumentAssemblyTypeName) > 0)
        if (const Class* found = FindTypeByAssemblyQualifiedName(arguments->m_ObjectArgumentAssemblyTypeName))
            type = found;
    return FindMethodForMode(call->m_MethodName, call->m_Target, call->m_Mode, type);
}

MethodInfo* OrreryEventBase::FindMethodForMode(corvid::String* name, corvid::Object* target,
                                               PersistentListenerMode mode, const Class* argumentType)
{
    // Holds the one parameter class, and its address is passed as an array of length one. It is a
    // local that outlives the search.
    const Class* single = nullptr;
    switch (mode)
    {
    case PersistentListenerMode::EventDefined:
        return FindMethod_Impl(name, target);
    // With a count of zero the types pointer is never read, so null is enough.
    case PersistentListenerMode::Void:
        return GetValidMethodInfo(target, name, nullptr, 0);
    case PersistentListenerMode::Object:
        single = argumentType ? argumentType : EngineObjectClass();
        break;
    case PersistentListenerMode::Int:
        single = corvid::ClassOf<int32_t>::Get();
        break;
    case PersistentListenerMode::Float:
        single = corvid::ClassOf<float>::Get();
        break;
    case PersistentListenerMode::String:
        single = corvid::ClassOf<corvid::String>::Get();
        break;
    case PersistentListenerMode::Bool:
        single = corvid::ClassOf<bool>::Get();
        break;
    default:
        return nullptr;
    }
    return GetValidMethodInfo(target, name, &single, 1);
}

// Finds an instance method by name and parameter classes, walking from the target's class up
// through its parents. If a class declares Open(int32_t) and its base declares Open(), a search
// for "Open" with no parameters passes over the first because of its count and returns the base's.
// Null means no method fits.
MethodInfo* OrreryEventBase::GetValidMethodInfo(corvid::Object* target, corvid::String* name, const Class* const* types,
                                                int32_t typeCount)
{
    if (!target || !name)
        return nullptr;
    const core::string text = corvid::ToUTF8(name);
    // The walk stops before corvid::Object, so methods declared there cannot be used as listeners.
    const Class* root = corvid::ClassOf<corvid::Object>::Get();
    // The most derived class first; a base's method is found past an unsuitable one of the same name.
    for (const Class* c = target->klass; c && c != root; c = c->parent)
        for (uint32_t m = 0; m < c->methodCount; ++m)
        {
            const corvid::Method& method = c->methods[m];
            // The cheap tests run first and the exact, case-sensitive name comparison last. Static
            // methods and constructors are excluded because the delegate is bound to a target
            // object.
            if (method.IsStatic() || (method.kind & corvid::kMethodConstructor) || method.parameterCount != typeCount ||
                std::strcmp(method.name, text.c_str()) != 0)
                continue;
            bool suitable = true;
            for (int32_t i = 0; i < typeCount && suitable; ++i)
            {
                // The parameter's type comes from a function pointer that can be unset; Binds then
                // sees null and refuses it.
                const corvid::Type* parameter = method.parameters[i].type ? method.parameters[i].type() : nullptr;
                // The order matters: Binds refuses a null argument class, for example one that is
                // not registered, before its byValType is used on the right.
                suitable = Binds(parameter, types[i]) && IsPrimitive(parameter) == IsPrimitive(&types[i]->byValType);
            }
            // The first fit wins, so among overloads of one class the order of its method table
            // decides.
            if (suitable)
                return MethodInfo::For(&method);
        }
    return nullptr;
}

void OrreryEventBase::AddCall(BaseInvokableCall* call)
{
    m_Calls->AddListener(call);
}

// Reaches only the run-time listeners; calls built from persistent records stay.
void OrreryEventBase::RemoveListener(corvid::Object* target, MethodInfo* method)
{
    m_Calls->RemoveListener(target, method);
}

void OrreryEventBase::DirtyPersistentCalls()
{
    // The old calls must go before the records are resolved again, because Initialize appends. The
    // list's own flag is set by this call and the event's flag by the next line.
    m_Calls->ClearPersistent();
    m_CallsDirty = true;
}

void OrreryEventBase::RebuildPersistentCallsIfNeeded()
{
    if (!m_CallsDirty)
        return;
    m_PersistentCalls->Initialize(m_Calls, this);
    // A record left out during this pass, for example because its target was gone, is not tried
    // again until DirtyPersistentCalls sets the flag.
    m_CallsDirty = false;
}

corvid::List<BaseInvokableCall*>* OrreryEventBase::PrepareInvoke()
{
    // Must come before the list's PrepareInvoke: calls added here set m_NeedsUpdate, which makes
    // the merge below include them in this same invocation.
    RebuildPersistentCallsIfNeeded();
    return m_Calls->PrepareInvoke();
}

void OrreryEventBase::OnAfterDeserialize()
{
    // Loading may have replaced the records, so calls built from the earlier ones are dropped and
    // built again at the next invocation. Run-time listeners are kept.
    DirtyPersistentCalls();
    // Replaces whatever name was loaded with that of the actual class, so a renamed or moved event
    // type does not keep a stale one.
    m_TypeName = AssemblyQualifiedNameOf(klass);
}

corvid::String* OrreryEventBase::ToString()
{
    char* name = corvid_type_get_name(const_cast<corvid::Type*>(&klass->byValType));
    // The text is copied into a managed string first, and only then is the name freed. A missing
    // name leaves just the prefix.
    corvid::String* text = corvid::NewString((std::string("OrreryEvent Type: ") + (name ? name : "")).c_str());
    corvid_free(name);
    return text;
}

// OrreryEvent.

OrreryEvent* OrreryEvent::New()
{
    auto* event = static_cast<OrreryEvent*>(corvid_object_new(const_cast<Class*>(corvid::ClassOf<OrreryEvent>::Get())));
    // C++ callers get a constructed event from New; managed code reaches the same Construct
    // through the registered ".ctor".
    event->Construct();
    return event;
}

void OrreryEvent::Construct()
{
    // Created at the first call that needs an array, so events whose calls are all plain never
    // allocate one.
    m_InvokeArray = nullptr;
    ConstructBase();
}

void OrreryEvent::AddListener(OrreryAction* call)
{
    AddCall(InvokableCall::FromAction(call));
}

// An event without arguments accepts only methods without parameters, as Void mode does.
MethodInfo* OrreryEvent::FindMethod_Impl(corvid::String* name, corvid::Object* target)
{
    return GetValidMethodInfo(target, name, nullptr, 0);
}

BaseInvokableCall* OrreryEvent::GetDelegate(corvid::Object* target, MethodInfo* method)
{
    return InvokableCall::New(target, method);
}

// Runs persistent calls and then listeners. An exception raised by one of them is not caught here,
// so it ends the pass and the remaining calls do not run.
void OrreryEvent::Invoke()
{
    corvid::List<BaseInvokableCall*>* calls = PrepareInvoke();
    // The count is read again before every step: a nested invocation may rebuild the list.
    for (int32_t i = 0; i < calls->Count(); ++i)
    {
        BaseInvokableCall* call = (*calls)[i];
        // An exact class test, so only plain calls take the short route. Calls with a stored
        // argument, such as those from an Int or String record, go through the general Invoke with
        // an empty array.
        if (corvid_object_get_class(call) == corvid::ClassOf<InvokableCall>::Get())
            static_cast<InvokableCall*>(call)->InvokeNoArguments();
        else
        {
            if (!m_InvokeArray)
                m_InvokeArray = corvid::NewArray<corvid::Object*>(0);
            call->Invoke(m_InvokeArray);
        }
    }
}

// OrreryEvent`1.

template <class T> OrreryEvent1<T>* OrreryEvent1<T>::New()
{
    auto* event =
        static_cast<OrreryEvent1*>(corvid_object_new(const_cast<Class*>(corvid::ClassOf<OrreryEvent1>::Get())));
    event->Construct();
    return event;
}

template <class T> void OrreryEvent1<T>::Construct()
{
    m_InvokeArray = nullptr;
    ConstructBase();
}

// Wraps the action in a new call each time, so adding the same action twice gives two entries.
template <class T> void OrreryEvent1<T>::AddListener(OrreryAction1<T>* call)
{
    AddCall(InvokableCall1<T>::FromAction(call));
}

template <class T> void OrreryEvent1<T>::RemoveListener(OrreryAction1<T>* call)
{
    // The listener is identified by target and method, so the caller may pass a new delegate for
    // the same pair instead of the one it added. A null delegate is ignored.
    if (call)
        OrreryEventBase::RemoveListener(call->m_Target, MethodInfo::For(call->m_Method));
}

template <class T> MethodInfo* OrreryEvent1<T>::FindMethod_Impl(corvid::String* name, corvid::Object* target)
{
    // For a reference event this is corvid::Object, so a method whose parameter is a narrower
    // class, such as String, does not match.
    const Class* types[] = {ArgumentClass<T>()};
    return GetValidMethodInfo(target, name, types, 1);
}

// Builds the call for an EventDefined record, of the same class AddListener uses, so both take the
// typed route in Invoke.
template <class T> BaseInvokableCall* OrreryEvent1<T>::GetDelegate(corvid::Object* target, MethodInfo* method)
{
    return InvokableCall1<T>::New(target, method);
}

template <class T> void OrreryEvent1<T>::Invoke(T value)
{
    corvid::List<BaseInvokableCall*>* calls = PrepareInvoke();
    // Looked up once before the loop, as neither class changes while the calls run.
    const Class* typed = corvid::ClassOf<InvokableCall1<T>>::Get();
    const Class* cached = corvid::ClassOf<CachedInvokableCall<T>>::Get();
    for (int32_t i = 0; i < calls->Count(); ++i)
    {
        BaseInvokableCall* call = (*calls)[i];
        const Class* klass = corvid_object_get_class(call);
        // Exact class tests pick the route without boxing. A Void record gives a plain
        // InvokableCall, which drops the value. A stored argument of another type, such as a
        // String record on an OrreryEvent1<float>, gives a call class that matches neither and
        // takes the array route.
        if (klass == typed || klass == cached)
            static_cast<InvokableCall1<T>*>(call)->InvokeTyped(value);
        else if (klass == corvid::ClassOf<InvokableCall>::Get())
            static_cast<InvokableCall*>(call)->InvokeNoArguments();
        else
        {
            // One array, reused by every call and every invocation.
            if (!m_InvokeArray)
                m_InvokeArray = corvid::NewArray<corvid::Object*>(1);
            // Written again right before each call, because a listener may invoke this event again
            // and leave another value in the shared slot.
            m_InvokeArray->Data()[0] = Boxed(value);
            call->Invoke(m_InvokeArray);
        }
    }
}

// N reference arguments.

template <int N> InvokableCallN<N>* InvokableCallN<N>::New(corvid::Object* target, MethodInfo* method)
{
    CheckTargetAndMethod(target, method);
    auto* call =
        static_cast<InvokableCallN*>(corvid_object_new(const_cast<Class*>(corvid::ClassOf<InvokableCallN>::Get())));
    // Stored, not combined: these calls hold exactly one delegate.
    call->Delegate = corvid::Delegate::Create<OrreryActionN<N>>(target, method->m_Method);
    return call;
}

// N arguments at once, all references, so each pointer goes into pass as it is, with no unboxing.
// The array must hold exactly N entries, and this is checked before AllowInvoke.
template <int N> void InvokableCallN<N>::Invoke(corvid::ArrayOf<corvid::Object*>* args)
{
    if (!args || args->Length() != uintptr_t(N))
        corvid::RaiseException("System", "ArgumentException",
                               "Passed argument 'args' is invalid size. Expected size is %d", N);
    void* pass[N];
    for (int i = 0; i < N; ++i)
    {
        ThrowOnInvalidArg(args->Data()[i], corvid::ClassOf<corvid::Object>::Get());
        pass[i] = args->Data()[i];
    }
    if (AllowInvoke(Delegate))
        Delegate->Invoke(pass);
}

template <int N> bool InvokableCallN<N>::Find(corvid::Object* target, MethodInfo* method)
{
    return Delegate && method && Delegate->m_Target == target && Delegate->m_Method == method->m_Method;
}

template <int N> OrreryEventN<N>* OrreryEventN<N>::New()
{
    auto* event =
        static_cast<OrreryEventN*>(corvid_object_new(const_cast<Class*>(corvid::ClassOf<OrreryEventN>::Get())));
    event->Construct();
    return event;
}

template <int N> void OrreryEventN<N>::Construct()
{
    m_InvokeArray = nullptr;
    ConstructBase();
}

template <int N> MethodInfo* OrreryEventN<N>::FindMethod_Impl(corvid::String* name, corvid::Object* target)
{
    // The method must have exactly N parameters, and each of them must accept corvid::Object;
    // narrower classes do not match.
    const Class* types[N];
    for (int i = 0; i < N; ++i)
        types[i] = corvid::ClassOf<corvid::Object>::Get();
    return GetValidMethodInfo(target, name, types, N);
}

template <int N> BaseInvokableCall* OrreryEventN<N>::GetDelegate(corvid::Object* target, MethodInfo* method)
{
    return InvokableCallN<N>::New(target, method);
}

// The template bodies are in this source file, so other files can link only to the forms
// instantiated here. A new argument type needs a line each for InvokableCall1, CachedInvokableCall
// and OrreryEvent1, and a RegisterGenericForms call in RegisterEngineEvents; without the latter
// ClassOf has no class to create objects from. A new arity likewise needs its two lines and a
// RegisterArity call.
template class InvokableCallN<2>;
template class InvokableCallN<3>;
template class InvokableCallN<4>;
template class OrreryEventN<2>;
template class OrreryEventN<3>;
template class OrreryEventN<4>;
template class InvokableCall1<OrreryEngine::Color>;
template class InvokableCall1<OrreryEngine::Vector2>;
template class CachedInvokableCall<OrreryEngine::Color>;
template class CachedInvokableCall<OrreryEngine::Vector2>;
template class OrreryEvent1<OrreryEngine::Color>;
template class OrreryEvent1<OrreryEngine::Vector2>;
template class InvokableCall1<float>;
template class InvokableCall1<int32_t>;
template class InvokableCall1<bool>;
template class InvokableCall1<corvid::Object*>;
template class CachedInvokableCall<float>;
template class CachedInvokableCall<int32_t>;
template class CachedInvokableCall<bool>;
template class CachedInvokableCall<corvid::Object*>;
template class OrreryEvent1<float>;
template class OrreryEvent1<int32_t>;
template class OrreryEvent1<bool>;
template class OrreryEvent1<corvid::Object*>;

// Resolves names such as those TidyAssemblyTypeName and AssemblyQualifiedNameOf produce. Null
// means the assembly or the class was not found, and callers then fall back to the engine's Object
// class.
const Class* FindTypeByAssemblyQualifiedName(corvid::String* qualified)
{
    const std::string text = corvid::ToUTF8(qualified).c_str();
    auto lookup = [](const std::string& name) -> const Class*
    {
        const size_t comma = name.find(',');
        // Without a comma this is substr(0, npos), the whole name, and assembly stays empty.
        std::string typeName = name.substr(0, comma);
        std::string assembly;
        if (comma != std::string::npos)
        {
            size_t start = name.find_first_not_of(' ', comma + 1);
            size_t end = name.find(',', start);
            assembly = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        // The last dot separates class and namespace, so "A.B.C" is class C in namespace "A.B". A
        // name without a dot has an empty namespace.
        const size_t dot = typeName.rfind('.');
        const std::string nameSpace = dot == std::string::npos ? "" : typeName.substr(0, dot);
        const std::string className = dot == std::string::npos ? typeName : typeName.substr(dot + 1);
        CorvidImage* image = nullptr;
        if (!assembly.empty())
        {
            // Tried with the .dll ending first, since saved names carry the assembly name without
            // it, then exactly as written.
            CorvidAssembly* opened = corvid_domain_assembly_open(corvid_domain_get(), (assembly + ".dll").c_str());
            if (!opened)
                opened = corvid_domain_assembly_open(corvid_domain_get(), assembly.c_str());
            image = opened ? corvid_assembly_get_image(opened) : nullptr;
        }
        else
            image = corvid_get_corlib();
        return image ? corvid_class_from_name(image, nameSpace.c_str(), className.c_str()) : nullptr;
    };
    // A name without an assembly is tried in the core module first. "System.String" is not found
    // there and falls through to the last lookup, which searches the core library because the
    // assembly is empty.
    if (text.find(',') == std::string::npos)
        if (const Class* found = lookup(text + kCoreModuleQualifier))
            return found;
    return lookup(text);
}
} // namespace Events

namespace
{
using namespace Events;
using corvid::Class;

// Empty stand-alone types for the open generic definitions. ClassOf finds a class by its C++ type,
// so each definition needs a type of its own, distinct from the instances made from it.
class OrreryEventDefinition : public OrreryEventBase
{
};
class InvokableCallDefinition : public BaseInvokableCall
{
};
class CachedInvokableCallDefinition : public BaseInvokableCall
{
};
class OrreryActionDefinition : public corvid::MulticastDelegate
{
};

// Registers the four closed forms for one argument type. T's own class must be registered
// beforehand, because ArgumentClass looks it up here and it becomes the generic argument. The
// results are combined with &=, so a failure does not stop the later registrations but still makes
// the whole return false.
template <class T>
bool RegisterGenericForms(corvid::Image* image, const Class* eventDefinition, const Class* callDefinition,
                          const Class* cachedDefinition, const Class* actionDefinition)
{
    const char* ns = "OrreryEngine.Events";
    const Class* argument = ArgumentClass<T>();
    bool ok = corvid::ClassBuilder<OrreryAction1<T>>(image, ns, "OrreryAction`1")
                  .template Parent<corvid::MulticastDelegate>()
                  .Sealed()
                  .GenericInstanceOf(actionDefinition, {argument})
                  .Register() != nullptr;
    ok &= corvid::ClassBuilder<InvokableCall1<T>>(image, ns, "InvokableCall`1")
              .template Parent<BaseInvokableCall>()
              .GenericInstanceOf(callDefinition, {argument})
              .Field("Delegate", &InvokableCall1<T>::Delegate, corvid::kFieldPrivate)
              .Register() != nullptr;
    // Has to follow InvokableCall1<T>, which is its parent.
    ok &= corvid::ClassBuilder<CachedInvokableCall<T>>(image, ns, "CachedInvokableCall`1")
              .template Parent<InvokableCall1<T>>()
              .GenericInstanceOf(cachedDefinition, {argument})
              .Field("m_Arg", &CachedInvokableCall<T>::m_Arg, corvid::kFieldPrivate)
              .Register() != nullptr;
    ok &= corvid::ClassBuilder<OrreryEvent1<T>>(image, ns, "OrreryEvent`1")
              .template Parent<OrreryEventBase>()
              .Flags(corvid::kTypeAttrSerializable)
              .GenericInstanceOf(eventDefinition, {argument})
              .Field("m_InvokeArray", &OrreryEvent1<T>::m_InvokeArray, corvid::kFieldPrivate)
              .template Method<&OrreryEvent1<T>::Construct>(".ctor", corvid::kMethodConstructor)
              .template Method<&OrreryEvent1<T>::Invoke>("Invoke")
              .template Method<&OrreryEvent1<T>::AddListener>("AddListener")
              .template Method<&OrreryEvent1<T>::RemoveListener>("RemoveListener")
              .Register() != nullptr;
    return ok;
}
// One type per arity and kind, for the same reason as the definitions above: RegisterArity<2> and
// RegisterArity<3> must not share a class slot.
class ActionDefinition2 : public corvid::MulticastDelegate
{
};
class ActionDefinition3 : public corvid::MulticastDelegate
{
};
class ActionDefinition4 : public corvid::MulticastDelegate
{
};
class CallDefinition2 : public BaseInvokableCall
{
};
class CallDefinition3 : public BaseInvokableCall
{
};
class CallDefinition4 : public BaseInvokableCall
{
};
class EventDefinition2 : public OrreryEventBase
{
};
class EventDefinition3 : public OrreryEventBase
{
};
class EventDefinition4 : public OrreryEventBase
{
};

// Registers the open definitions for N arguments and one closed instance of each, with
// corvid::Object in all N places.
template <int N, class ActionDef, class CallDef, class EventDef> bool RegisterArity(corvid::Image* image)
{
    const char* ns = "OrreryEngine.Events";
    // The backquote and count form the usual metadata name of a generic type: for N = 2 the names
    // are OrreryAction`2, InvokableCall`2 and OrreryEvent`2.
    const std::string suffix = "`" + std::to_string(N);
    // Static, so the character pointers given to the builders stay valid after this function
    // returns. Each template instantiation has its own set, so the names of different arities do
    // not mix.
    static const std::string actionName = "OrreryAction" + suffix, callName = "InvokableCall" + suffix,
                             eventName = "OrreryEvent" + suffix;
    const Class* actionDefinition = corvid::ClassBuilder<ActionDef>(image, ns, actionName.c_str())
                                        .template Parent<corvid::MulticastDelegate>()
                                        .Abstract()
                                        .GenericDefinition()
                                        .Register();
    const Class* callDefinition = corvid::ClassBuilder<CallDef>(image, ns, callName.c_str())
                                      .template Parent<BaseInvokableCall>()
                                      .Abstract()
                                      .GenericDefinition()
                                      .Register();
    const Class* eventDefinition = corvid::ClassBuilder<EventDef>(image, ns, eventName.c_str())
                                       .template Parent<OrreryEventBase>()
                                       .Abstract()
                                       .GenericDefinition()
                                       .Register();
    const std::vector<const Class*> arguments(static_cast<size_t>(N), corvid::ClassOf<corvid::Object>::Get());
    // The instances refer to the definitions, so none is registered unless all three exist. From
    // here on && stops at the first failure.
    bool ok = actionDefinition && callDefinition && eventDefinition;
    ok = ok && corvid::ClassBuilder<OrreryActionN<N>>(image, ns, actionName.c_str())
                       .template Parent<corvid::MulticastDelegate>()
                       .Sealed()
                       .GenericInstanceOf(actionDefinition, arguments)
                       .Register() != nullptr;
    ok = ok && corvid::ClassBuilder<InvokableCallN<N>>(image, ns, callName.c_str())
                       .template Parent<BaseInvokableCall>()
                       .GenericInstanceOf(callDefinition, arguments)
                       .Field("Delegate", &InvokableCallN<N>::Delegate, corvid::kFieldPrivate)
                       .Register() != nullptr;
    ok = ok && corvid::ClassBuilder<OrreryEventN<N>>(image, ns, eventName.c_str())
                       .template Parent<OrreryEventBase>()
                       .Flags(corvid::kTypeAttrSerializable)
                       .GenericInstanceOf(eventDefinition, arguments)
                       .Field("m_InvokeArray", &OrreryEventN<N>::m_InvokeArray, corvid::kFieldPrivate)
                       .template Method<&OrreryEventN<N>::Construct>(".ctor", corvid::kMethodConstructor)
                       .Register() != nullptr;
    return ok;
}
} // namespace

// Registers the classes in dependency order: parents before derived classes and open definitions
// before their instances. False means at least one of the checked registrations failed.
bool RegisterEngineEvents(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    bool ok = true;
    // The interface may already be in the image, so it is looked up first and created only when
    // missing.
    const Class* receiver = corvid_class_from_name(image, "OrreryEngine", "ISerializationCallbackReceiver");
    if (!receiver)
        receiver = CORVID_CLASS(image, ISerializationCallbackReceiver, "OrreryEngine", "ISerializationCallbackReceiver")
                       .Interface()
                       .AbstractMethod<void()>("OnBeforeSerialize")
                       .AbstractMethod<void()>("OnAfterDeserialize")
                       .Register();
    // Both attribute classes must be registered earlier, because the fields below are tagged with
    // them.
    const Class* serializeField = ClassOf<OrreryEngine::SerializeField>::Get();
    const Class* former = ClassOf<OrreryEngine::FormerlySerializedAsAttribute>::Get();
    ok &= former != nullptr;
    const char* ns = "OrreryEngine.Events";
    // m_Method is declared as native data, since it points to a runtime method record and not to a
    // managed object.
    ok &= CORVID_CLASS(image, MethodInfo, "System.Reflection", "MethodInfo")
              .NativeData(&MethodInfo::m_Method)
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, PersistentListenerMode, ns, "PersistentListenerMode").Register() != nullptr;
    ok &= CORVID_CLASS(image, OrreryEventCallState, ns, "OrreryEventCallState").Register() != nullptr;
    ok &=
        CORVID_CLASS(image, OrreryAction, ns, "OrreryAction").Parent<corvid::MulticastDelegate>().Sealed().Register() !=
        nullptr;
    ok &= CORVID_CLASS(image, BaseInvokableCall, ns, "BaseInvokableCall").Abstract().Register() != nullptr;
    ok &= CORVID_CLASS(image, InvokableCall, ns, "InvokableCall")
              .Parent<BaseInvokableCall>()
              .Field("Delegate", &InvokableCall::Delegate, kFieldPrivate)
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, InvokableCallList, ns, "InvokableCallList")
              .Field("m_PersistentCalls", &InvokableCallList::m_PersistentCalls, kFieldPrivate)
              .Field("m_RuntimeCalls", &InvokableCallList::m_RuntimeCalls, kFieldPrivate)
              .Field("m_ExecutingCalls", &InvokableCallList::m_ExecutingCalls, kFieldPrivate)
              .Field("m_NeedsUpdate", &InvokableCallList::m_NeedsUpdate, kFieldPrivate)
              .Register() != nullptr;
    // A FieldAttribute belongs to the Field before it. SerializeField marks private fields that
    // are saved, and the second attribute gives the name under which older data may hold the
    // field, such as "objectArgument" for m_ObjectArgument. Someone renaming a field here has to
    // keep such a name for existing data.
    ok &=
        CORVID_CLASS(image, ArgumentCache, ns, "ArgumentCache")
            .Flags(corvid::kTypeAttrSerializable)
            .Implements(receiver)
            .Field("m_ObjectArgument", &ArgumentCache::m_ObjectArgument, kFieldPrivate)
            .FieldAttribute(serializeField)
            .FieldAttribute(former, 0, nullptr, "objectArgument")
            .Field("m_ObjectArgumentAssemblyTypeName", &ArgumentCache::m_ObjectArgumentAssemblyTypeName, kFieldPrivate)
            .FieldAttribute(serializeField)
            .FieldAttribute(former, 0, nullptr, "objectArgumentAssemblyTypeName")
            .Field("m_IntArgument", &ArgumentCache::m_IntArgument, kFieldPrivate)
            .FieldAttribute(serializeField)
            .FieldAttribute(former, 0, nullptr, "intArgument")
            .Field("m_FloatArgument", &ArgumentCache::m_FloatArgument, kFieldPrivate)
            .FieldAttribute(serializeField)
            .FieldAttribute(former, 0, nullptr, "floatArgument")
            .Field("m_StringArgument", &ArgumentCache::m_StringArgument, kFieldPrivate)
            .FieldAttribute(serializeField)
            .FieldAttribute(former, 0, nullptr, "stringArgument")
            .Field("m_BoolArgument", &ArgumentCache::m_BoolArgument, kFieldPrivate)
            .FieldAttribute(serializeField)
            .Method<&ArgumentCache::OnBeforeSerialize>("OnBeforeSerialize")
            .Method<&ArgumentCache::OnAfterDeserialize>("OnAfterDeserialize")
            .Register() != nullptr;
    ok &= CORVID_CLASS(image, PersistentCall, ns, "PersistentCall")
              .Flags(corvid::kTypeAttrSerializable)
              .Field("m_Target", &PersistentCall::m_Target, kFieldPrivate)
              .FieldAttribute(serializeField)
              .FieldAttribute(former, 0, nullptr, "instance")
              .Field("m_MethodName", &PersistentCall::m_MethodName, kFieldPrivate)
              .FieldAttribute(serializeField)
              .FieldAttribute(former, 0, nullptr, "methodName")
              .Field("m_Mode", &PersistentCall::m_Mode, kFieldPrivate)
              .FieldAttribute(serializeField)
              .FieldAttribute(former, 0, nullptr, "mode")
              .Field("m_Arguments", &PersistentCall::m_Arguments, kFieldPrivate)
              .FieldAttribute(serializeField)
              .FieldAttribute(former, 0, nullptr, "arguments")
              .Field("m_CallState", &PersistentCall::m_CallState, kFieldPrivate)
              .FieldAttribute(serializeField)
              .FieldAttribute(former, 0, nullptr, "m_Enabled")
              .Method<&PersistentCall::Construct>(".ctor", corvid::kMethodConstructor)
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, PersistentCallGroup, ns, "PersistentCallGroup")
              .Flags(corvid::kTypeAttrSerializable)
              .Field("m_Calls", &PersistentCallGroup::m_Calls, kFieldPrivate)
              .FieldAttribute(serializeField)
              .FieldAttribute(former, 0, nullptr, "m_Listeners")
              .Method<&PersistentCallGroup::Construct>(".ctor", corvid::kMethodConstructor)
              .Register() != nullptr;
    // m_Calls and m_CallsDirty carry no SerializeField: they are run-time state, rebuilt from
    // m_PersistentCalls after loading.
    ok &= CORVID_CLASS(image, OrreryEventBase, ns, "OrreryEventBase")
              .Abstract()
              .Flags(corvid::kTypeAttrSerializable)
              .Implements(receiver)
              .Field("m_Calls", &OrreryEventBase::m_Calls, kFieldPrivate)
              .Field("m_PersistentCalls", &OrreryEventBase::m_PersistentCalls, kFieldPrivate)
              .FieldAttribute(serializeField)
              .FieldAttribute(former, 0, nullptr, "m_PersistentListeners")
              .Field("m_TypeName", &OrreryEventBase::m_TypeName, kFieldPrivate)
              .FieldAttribute(serializeField)
              .Field("m_CallsDirty", &OrreryEventBase::m_CallsDirty, kFieldPrivate)
              .Method<&OrreryEventBase::OnBeforeSerialize>("OnBeforeSerialize")
              .Method<&OrreryEventBase::OnAfterDeserialize>("OnAfterDeserialize")
              .Method<&OrreryEventBase::ToString>("ToString")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, OrreryEvent, ns, "OrreryEvent")
              .Parent<OrreryEventBase>()
              .Flags(corvid::kTypeAttrSerializable)
              .Field("m_InvokeArray", &OrreryEvent::m_InvokeArray, kFieldPrivate)
              .Method<&OrreryEvent::Construct>(".ctor", corvid::kMethodConstructor)
              .Method<&OrreryEvent::Invoke>("Invoke")
              .Method<&OrreryEvent::AddListener>("AddListener")
              .Register() != nullptr;
    // The open definitions share their names with the closed forms; they are abstract and serve
    // only as the generic type that RegisterGenericForms makes instances of.
    const Class* eventDefinition = CORVID_CLASS(image, OrreryEventDefinition, ns, "OrreryEvent`1")
                                       .Parent<OrreryEventBase>()
                                       .Abstract()
                                       .GenericDefinition()
                                       .Register();
    const Class* callDefinition = CORVID_CLASS(image, InvokableCallDefinition, ns, "InvokableCall`1")
                                      .Parent<BaseInvokableCall>()
                                      .Abstract()
                                      .GenericDefinition()
                                      .Register();
    const Class* cachedDefinition = CORVID_CLASS(image, CachedInvokableCallDefinition, ns, "CachedInvokableCall`1")
                                        .Parent<BaseInvokableCall>()
                                        .Abstract()
                                        .GenericDefinition()
                                        .Register();
    const Class* actionDefinition = CORVID_CLASS(image, OrreryActionDefinition, ns, "OrreryAction`1")
                                        .Parent<corvid::MulticastDelegate>()
                                        .Abstract()
                                        .GenericDefinition()
                                        .Register();
    ok &= eventDefinition && callDefinition && cachedDefinition && actionDefinition;
    // One call for each argument type instantiated above; the two lists have to stay in step.
    ok &= RegisterGenericForms<float>(image, eventDefinition, callDefinition, cachedDefinition, actionDefinition);
    ok &= RegisterGenericForms<int32_t>(image, eventDefinition, callDefinition, cachedDefinition, actionDefinition);
    ok &= RegisterGenericForms<bool>(image, eventDefinition, callDefinition, cachedDefinition, actionDefinition);
    ok &= RegisterGenericForms<corvid::Object*>(image, eventDefinition, callDefinition, cachedDefinition,
                                                actionDefinition);
    // Color and Vector2 are engine structs, so their classes must be registered before this
    // function runs.
    ok &= RegisterGenericForms<OrreryEngine::Color>(image, eventDefinition, callDefinition, cachedDefinition,
                                                    actionDefinition);
    ok &= RegisterGenericForms<OrreryEngine::Vector2>(image, eventDefinition, callDefinition, cachedDefinition,
                                                      actionDefinition);
    ok &= RegisterArity<2, ActionDefinition2, CallDefinition2, EventDefinition2>(image);
    ok &= RegisterArity<3, ActionDefinition3, CallDefinition3, EventDefinition3>(image);
    ok &= RegisterArity<4, ActionDefinition4, CallDefinition4, EventDefinition4>(image);
    return ok;
}
} // namespace OrreryEngine
