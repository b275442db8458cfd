/*
 * Registers four small script classes and a record type, and implements what they do: a stack,
 * delegates built from method descriptors, and a list of callbacks run in one pass. Both
 * CreateDelegate entry points go through CreateFor, so they check their arguments alike. The
 * callbacks live in one static list, which exists only after RegisterEngineCoreUtilities has
 * succeeded, since that function also runs the class initialiser.
 */
#include "Scripts/Engine/Core/CoreUtilities.h"

#include "Scripts/Engine/Events/Events.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

namespace OrreryEngine
{
namespace
{
// Checks the type before the method, so a call missing both reports the type.
corvid::Delegate* CreateFor(corvid::ReflectionType* type, corvid::Object* target, Events::MethodInfo* method)
{
    if (!type)
        corvid::RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: type");
    // A descriptor that wraps no method counts as a missing method; m_Method is read right below.
    if (!method || !method->m_Method)
        corvid::RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: method");
    const corvid::Class* klass = corvid_class_from_system_type(type);
    return corvid::Delegate::Create(klass, target, method->m_Method);
}
} // namespace

GenericStack* GenericStack::New()
{
    // An absent class and a failed allocation both leave null here and end in the same exception.
    const corvid::Class* klass = corvid::ClassOf<GenericStack>::Get();
    auto* stack = static_cast<GenericStack*>(klass ? corvid_object_new(const_cast<corvid::Class*>(klass)) : nullptr);
    if (!stack)
        corvid::RaiseException("System", "InvalidOperationException", "cannot create a GenericStack");
    stack->Construct();
    return stack;
}

corvid::Delegate* NetFxCoreExtensions::CreateDelegate(Events::MethodInfo* self, corvid::ReflectionType* delegateType,
                                                      corvid::Object* target)
{
    return CreateFor(delegateType, target, self);
}

Events::MethodInfo* NetFxCoreExtensions::GetMethodInfo(corvid::Delegate* self)
{
    if (!self)
        corvid::RaiseException("System", "NullReferenceException",
                               "Object reference not set to an instance of an object");
    return Events::MethodInfo::For(self->m_Method);
}

void BeforeRenderHelper::StaticConstructor()
{
    s_OrderBlocks = corvid::List<OrderBlock>::New();
}

void BeforeRenderHelper::Invoke()
{
    // The local pointer keeps the lock and the loop on one list even if a callback replaces the
    // static.
    corvid::List<OrderBlock>* blocks = s_OrderBlocks;
    if (!blocks)
        return;
    const MonitorScope held(blocks);
    // The count is read again on each pass, so a callback that shortens the list cannot push the
    // index past its end.
    for (int32_t i = 0; i < blocks->Count(); ++i)
    {
        // Taken by value, so changes a callback makes to the list do not touch the entry being
        // run.
        const OrderBlock block = blocks->Get(i);
        if (block.callback)
            block.callback->Invoke(nullptr);
    }
}

corvid::Delegate* ScriptingUtils::CreateDelegate(corvid::ReflectionType* type, Events::MethodInfo* methodInfo)
{
    return CreateFor(type, nullptr, methodInfo);
}
} // namespace OrreryEngine

bool RegisterEngineCoreUtilities(corvid::Image* image)
{
    using namespace OrreryEngine;
    using corvid::kMethodConstructor;
    if (!image)
        return false;
    const char* ns = "OrreryEngine";
    bool ok = CORVID_CLASS(image, GenericStack, ns, "GenericStack")
                  .Parent<corvid::Stack>()
                  .Method<&GenericStack::Construct>(".ctor", kMethodConstructor)
                  .Register() != nullptr;
    // Without short-circuiting, a refused class does not stop the next ones from being tried.
    ok &= CORVID_CLASS(image, NetFxCoreExtensions, ns, "NetFxCoreExtensions")
              .Sealed()
              .Method<&NetFxCoreExtensions::CreateDelegate>("CreateDelegate")
              .Method<&NetFxCoreExtensions::GetMethodInfo>("GetMethodInfo")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, ScriptingUtils, ns, "ScriptingUtils")
              .Sealed()
              .Method<&ScriptingUtils::CreateDelegate>("CreateDelegate")
              .Register() != nullptr;
    // The record first: the helper's static list is typed by it.
    ok &= CORVID_CLASS(image, OrderBlock, ns, "OrderBlock")
              .Field("order", &OrderBlock::order)
              .Field("callback", &OrderBlock::callback)
              .Register() != nullptr;
    // This step does short-circuit, because it needs OrderBlock registered.
    ok = ok && CORVID_CLASS(image, BeforeRenderHelper, ns, "BeforeRenderHelper")
                       .Sealed()
                       .StaticField("s_OrderBlocks", &BeforeRenderHelper::s_OrderBlocks, corvid::kFieldPrivate)
                       .Method<&BeforeRenderHelper::StaticConstructor>(".cctor")
                       .Method<&BeforeRenderHelper::Invoke>("Invoke")
                       .Register() != nullptr;
    // On failure the list stays null and Invoke returns at once.
    if (ok)
        BeforeRenderHelper::StaticConstructor();
    return ok;
}
