#pragma once
// The engine's small script utilities over the class library: the untyped
// stack the immediate-mode GUI makes its stacks as, delegate creation from
// method descriptors for the invokable event calls, and the before-render
// callbacks the frame runs through Application.InvokeOnBeforeRender.
//
//   GenericStack* layouts = GenericStack::New();
//   OrreryAction* call = static_cast<OrreryAction*>(
//       NetFxCoreExtensions::CreateDelegate(method, TypeOf<OrreryAction>(), target));
//   Events::MethodInfo* bound = NetFxCoreExtensions::GetMethodInfo(call);
//   corvid::Delegate* onLoad = ScriptingUtils::CreateDelegate(TypeOf<LoadCallback>(), staticMethod);
//
//   BeforeRenderHelper::Invoke();          // each entry's callback, in list order
//
//   RegisterEngineCoreUtilities(image);   // after RegisterEngineEvents (method descriptors)
//
// Delegate creation raises the class library's exceptions: ArgumentNullException
// for a missing type or method, ArgumentException for a class that is no
// delegate, a method of another class or an instance method without a target.
// Main thread; BeforeRenderHelper::Invoke holds its list's monitor for the pass.
#include "Platform/ManagedRuntime/ClassLibrary/Collections.h"
#include "corvid/ClassLibrary.h"
#include "corvid/corvid.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
namespace Events
{
class MethodInfo;
class OrreryAction;
} // namespace Events

class GenericStack : public corvid::Stack
{
public:
    static GenericStack* New();
    void Construct() { corvid::Stack::Construct(); }
};

class NetFxCoreExtensions : public corvid::Object
{
public:
    static corvid::Delegate* CreateDelegate(Events::MethodInfo* self, corvid::ReflectionType* delegateType,
                                            corvid::Object* target);
    // NullReferenceException for a null delegate.
    static Events::MethodInfo* GetMethodInfo(corvid::Delegate* self);
};

class ScriptingUtils : public corvid::Object
{
public:
    // A delegate of a static method.
    static corvid::Delegate* CreateDelegate(corvid::ReflectionType* type, Events::MethodInfo* methodInfo);
};
// Holds a managed object's monitor for a scope; released also when an
// exception leaves it.
class MonitorScope
{
public:
    explicit MonitorScope(corvid::Object* object) : m_Object(object) { corvid_monitor_enter(m_Object); }
    ~MonitorScope() { corvid_monitor_exit(m_Object); }
    MonitorScope(const MonitorScope&) = delete;
    MonitorScope& operator=(const MonitorScope&) = delete;

private:
    corvid::Object* m_Object;
};

// One before-render callback and its order.
struct OrderBlock
{
    int32_t order = 0;
    Events::OrreryAction* callback = nullptr;
};

class BeforeRenderHelper : public corvid::Object
{
public:
    // Empty from class initialisation; nothing of this API adds to it. The list
    // is also the lock of Invoke.
    static inline corvid::List<OrderBlock>* s_OrderBlocks = nullptr;

    static void StaticConstructor();
    // Under the list's monitor, every entry from index 0 while below the
    // current count (entries added by a callback run too); null callbacks are
    // skipped. A callback's exception goes to the caller, the monitor released.
    static void Invoke();
};
} // namespace OrreryEngine

// Registers the classes above in the engine's core module, after the events'
// method descriptor. False (logged by the runtime) when one is refused.
bool RegisterEngineCoreUtilities(corvid::Image* image);
