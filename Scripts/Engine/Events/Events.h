#pragma once
// Serializable events of the script API ("OrreryEngine.Events"): persistent
// listeners stored with the owning object (target, method name, how the
// argument is supplied, a stored argument), resolved by name the first time the
// event is invoked after construction or loading, and runtime listeners added
// by code. Invoking calls the persistent listeners, then the runtime ones, each
// in the order it was added.
//
//   OrreryEvent* onHit = OrreryEvent::New();
//   onHit->AddListener(corvid::Delegate::Create<OrreryAction>(listener, hitMethod));
//   onHit->Invoke();                              // persistent listeners first
//   FloatEvent* onPull = FloatEvent::New();       // OrreryEvent`1<System.Single>
//   onPull->Invoke(0.75f);
//
// Also the serialization callback interface the script-field serializer calls. Main thread; only the call classes'
// delegate accessors are safe against concurrent writers.
#include "Scripts/Engine/EngineClasses.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
struct ISerializationCallbackReceiver : corvid::ReferenceTag
{
};

namespace Events
{
// The reflection object of a method: what listeners are bound to.
class MethodInfo : public corvid::Object
{
public:
    const corvid::Method* m_Method = nullptr;
    static MethodInfo* For(const corvid::Method* method);
};

enum class PersistentListenerMode : int32_t
{
    EventDefined = 0,
    Void = 1,
    Object = 2,
    Int = 3,
    Float = 4,
    String = 5,
    Bool = 6
};
enum class OrreryEventCallState : int32_t
{
    Off = 0,
    EditorAndRuntime = 1,
    RuntimeOnly = 2
};

class OrreryAction : public corvid::MulticastDelegate
{
};
template <class T0> class OrreryAction1 : public corvid::MulticastDelegate
{
};

class BaseInvokableCall : public corvid::Object
{
public:
    virtual ~BaseInvokableCall() = default;
    // Overridden by every call class (registered classes cannot be abstract in C++).
    virtual void Invoke(corvid::ArrayOf<corvid::Object*>* args);
    virtual bool Find(corvid::Object* target, MethodInfo* method);
    // Raises ArgumentNullException for a missing target, then a missing method.
    static void CheckTargetAndMethod(corvid::Object* target, MethodInfo* method);
    static bool AllowInvoke(corvid::Delegate* delegate);
    // Raises ArgumentException when the argument is neither null nor an instance of the class.
    static void ThrowOnInvalidArg(corvid::Object* argument, const corvid::Class* expected);
};

class InvokableCall : public BaseInvokableCall
{
public:
    OrreryAction* Delegate = nullptr;

    static InvokableCall* New(corvid::Object* target, MethodInfo* method);
    static InvokableCall* FromAction(OrreryAction* action);
    void add_Delegate(OrreryAction* action);
    void remove_Delegate(OrreryAction* action);
    void Invoke(corvid::ArrayOf<corvid::Object*>* args) override;
    void InvokeNoArguments();
    bool Find(corvid::Object* target, MethodInfo* method) override;
};

// InvokableCall`1: T is float, int32_t, bool or a managed reference.
template <class T> class InvokableCall1 : public BaseInvokableCall
{
public:
    OrreryAction1<T>* Delegate = nullptr;

    static InvokableCall1* New(corvid::Object* target, MethodInfo* method);
    static InvokableCall1* FromAction(OrreryAction1<T>* action);
    void Invoke(corvid::ArrayOf<corvid::Object*>* args) override;
    virtual void InvokeTyped(T value);
    bool Find(corvid::Object* target, MethodInfo* method) override;
};

// A listener bound to a value stored with it.
template <class T> class CachedInvokableCall : public InvokableCall1<T>
{
public:
    T m_Arg{};
    static CachedInvokableCall* New(corvid::Object* target, MethodInfo* method, T argument);
    void Invoke(corvid::ArrayOf<corvid::Object*>*) override { InvokableCall1<T>::InvokeTyped(m_Arg); }
    void InvokeTyped(T) override { InvokableCall1<T>::InvokeTyped(m_Arg); }
};

class InvokableCallList : public corvid::Object
{
public:
    corvid::List<BaseInvokableCall*>* m_PersistentCalls = nullptr;
    corvid::List<BaseInvokableCall*>* m_RuntimeCalls = nullptr;
    corvid::List<BaseInvokableCall*>* m_ExecutingCalls = nullptr;
    bool m_NeedsUpdate = true;

    static InvokableCallList* New();
    void AddPersistentInvokableCall(BaseInvokableCall* call);
    void AddListener(BaseInvokableCall* call);
    void RemoveListener(corvid::Object* target, MethodInfo* method);
    void ClearPersistent();
    corvid::List<BaseInvokableCall*>* PrepareInvoke();
};

class ArgumentCache : public corvid::Object
{
public:
    OrreryEngine::Object* m_ObjectArgument = nullptr;
    corvid::String* m_ObjectArgumentAssemblyTypeName = nullptr;
    int32_t m_IntArgument = 0;
    float m_FloatArgument = 0.0f;
    corvid::String* m_StringArgument = nullptr;
    bool m_BoolArgument = false;

    void TidyAssemblyTypeName();
    void OnBeforeSerialize() { TidyAssemblyTypeName(); }
    void OnAfterDeserialize() { TidyAssemblyTypeName(); }
};

class OrreryEventBase;

class PersistentCall : public corvid::Object
{
public:
    OrreryEngine::Object* m_Target = nullptr;
    corvid::String* m_MethodName = nullptr;
    PersistentListenerMode m_Mode = PersistentListenerMode::EventDefined;
    ArgumentCache* m_Arguments = nullptr;
    OrreryEventCallState m_CallState = OrreryEventCallState::RuntimeOnly;

    void Construct();
    bool IsValid();
    BaseInvokableCall* GetRuntimeCall(OrreryEventBase* event);
    static BaseInvokableCall* GetObjectCall(OrreryEngine::Object* target, MethodInfo* method, ArgumentCache* arguments);
};

class PersistentCallGroup : public corvid::Object
{
public:
    corvid::List<PersistentCall*>* m_Calls = nullptr;

    void Construct();
    void Initialize(InvokableCallList* calls, OrreryEventBase* event);
};

class OrreryEventBase : public corvid::Object
{
public:
    InvokableCallList* m_Calls = nullptr;
    PersistentCallGroup* m_PersistentCalls = nullptr;
    corvid::String* m_TypeName = nullptr;
    bool m_CallsDirty = true;

    virtual ~OrreryEventBase() = default;
    void ConstructBase();
    // Overridden by every event class.
    virtual MethodInfo* FindMethod_Impl(corvid::String* name, corvid::Object* target);
    virtual BaseInvokableCall* GetDelegate(corvid::Object* target, MethodInfo* method);
    MethodInfo* FindMethod(PersistentCall* call);
    MethodInfo* FindMethodForMode(corvid::String* name, corvid::Object* target, PersistentListenerMode mode,
                                  const corvid::Class* argumentType);
    static MethodInfo* GetValidMethodInfo(corvid::Object* target, corvid::String* name,
                                          const corvid::Class* const* types, int32_t typeCount);
    void AddCall(BaseInvokableCall* call);
    void RemoveListener(corvid::Object* target, MethodInfo* method);
    void DirtyPersistentCalls();
    void RebuildPersistentCallsIfNeeded();
    corvid::List<BaseInvokableCall*>* PrepareInvoke();
    void OnBeforeSerialize() {}
    void OnAfterDeserialize();
    corvid::String* ToString();
};

class OrreryEvent : public OrreryEventBase
{
public:
    corvid::ArrayOf<corvid::Object*>* m_InvokeArray = nullptr;

    static OrreryEvent* New();
    void Construct();
    void AddListener(OrreryAction* call);
    MethodInfo* FindMethod_Impl(corvid::String* name, corvid::Object* target) override;
    BaseInvokableCall* GetDelegate(corvid::Object* target, MethodInfo* method) override;
    void Invoke();
};

// OrreryEvent`1: T is float, int32_t, bool or a managed reference.
template <class T> class OrreryEvent1 : public OrreryEventBase
{
public:
    corvid::ArrayOf<corvid::Object*>* m_InvokeArray = nullptr;

    static OrreryEvent1* New();
    void Construct();
    void AddListener(OrreryAction1<T>* call);
    void RemoveListener(OrreryAction1<T>* call);
    MethodInfo* FindMethod_Impl(corvid::String* name, corvid::Object* target) override;
    BaseInvokableCall* GetDelegate(corvid::Object* target, MethodInfo* method) override;
    void Invoke(T value);
};
// OrreryAction`2 to `4, InvokableCall`2 to `4 and OrreryEvent`2 to `4: N reference arguments.
template <int N> class OrreryActionN : public corvid::MulticastDelegate
{
};
template <int N> class InvokableCallN : public BaseInvokableCall
{
public:
    OrreryActionN<N>* Delegate = nullptr;

    static InvokableCallN* New(corvid::Object* target, MethodInfo* method);
    void Invoke(corvid::ArrayOf<corvid::Object*>* args) override;
    bool Find(corvid::Object* target, MethodInfo* method) override;
};
template <int N> class OrreryEventN : public OrreryEventBase
{
public:
    corvid::ArrayOf<corvid::Object*>* m_InvokeArray = nullptr;

    static OrreryEventN* New();
    void Construct();
    MethodInfo* FindMethod_Impl(corvid::String* name, corvid::Object* target) override;
    BaseInvokableCall* GetDelegate(corvid::Object* target, MethodInfo* method) override;
};

typedef OrreryEvent1<float> FloatEvent;
typedef OrreryEvent1<int32_t> IntEvent;
typedef OrreryEvent1<bool> BoolEvent;
typedef OrreryEvent1<corvid::Object*> ObjectEvent;

// The assembly-qualified type name, looked up as the event classes do: with the
// engine module's assembly appended when it names none, then alone.
const corvid::Class* FindTypeByAssemblyQualifiedName(corvid::String* name);
} // namespace Events

// Registers the classes of this header in the engine module's image; the
// interface only when missing. After the engine's attributes (former names).
bool RegisterEngineEvents(corvid::Image* image);
} // namespace OrreryEngine
