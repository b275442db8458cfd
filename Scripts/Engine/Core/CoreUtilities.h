#pragma once
// The engine's small script utilities over the class library: the untyped
// stack the immediate-mode GUI makes its stacks as, and delegate creation from
// method descriptors for the invokable event calls.
//
//   GenericStack* layouts = GenericStack::New();
//   OrreryAction* call = static_cast<OrreryAction*>(
//       NetFxCoreExtensions::CreateDelegate(method, TypeOf<OrreryAction>(), target));
//   Events::MethodInfo* bound = NetFxCoreExtensions::GetMethodInfo(call);
//   corvid::Delegate* onLoad = ScriptingUtils::CreateDelegate(TypeOf<LoadCallback>(), staticMethod);
//
//   RegisterEngineCoreUtilities(image);   // after RegisterEngineEvents (method descriptors)
//
// Delegate creation raises the class library's exceptions: ArgumentNullException
// for a missing type or method, ArgumentException for a class that is no
// delegate, a method of another class or an instance method without a target.
// Main thread.
#include "Platform/ManagedRuntime/ClassLibrary/Collections.h"
#include "corvid/ClassLibrary.h"
#include "corvid/Toolkit/Delegate.h"

namespace OrreryEngine
{
namespace Events
{
class MethodInfo;
}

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
} // namespace OrreryEngine

// Registers the classes above in the engine's core module, after the events'
// method descriptor. False (logged by the runtime) when one is refused.
bool RegisterEngineCoreUtilities(corvid::Image* image);
