/*
 * Finds the components of an object that take a given UI event and calls them one after another.
 * GetEventList does the selection, and both the sending path (ExecuteKind) and the asking path
 * (CanHandle) go through it, so they agree on what counts as a handler. The hierarchy forms repeat
 * this from an object up through its ancestors until one has a handler. A standard event function
 * ends in CallHandler, which looks up the operation that the handler's class published in the
 * table of that event kind. Handler lists come from one shared pool and must go back to it after
 * use.
 */
#include "Scripts/UI/ExecuteEvents.h"

#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ManagedException.h"

#include <string>

namespace OrreryEngine::EventSystems
{
UI::ObjectPool* ExecuteEvents::s_HandlerListPool = nullptr;

namespace execute_events_detail
{
// One table per kind, indexed by an interface's kKind. The array is a function-local static, so it
// is built on the first call and classes can publish whenever they register. The index is not
// range-checked: it must lie in 0 to 16.
UI::InterfaceTable<EventHandlerOperations>& HandlerTable(int32_t kind)
{
    static UI::InterfaceTable<EventHandlerOperations> s_Tables[kEventHandlerKinds];
    return s_Tables[kind];
}

// A null on either side gives false, so callers need not test the class pointers first. Handler
// interfaces, Behaviour and record classes all go through this test.
bool IsOf(const corvid::Class* klass, const corvid::Class* type)
{
    return klass && type &&
           corvid_class_is_subclass_of(const_cast<corvid::Class*>(klass), const_cast<corvid::Class*>(type), true);
}

// Builds the pool on first use. Its last callback clears a list, which matters because
// GetEventList only appends and the callers read the count as the number of handlers found. Pair
// each call with ReturnHandlerList.
corvid::List<IEventSystemHandler*>* TakeHandlerList()
{
    if (!ExecuteEvents::s_HandlerListPool)
        ExecuteEvents::s_HandlerListPool = UI::ObjectPool::New(
            []() -> corvid::Object* { return corvid::List<IEventSystemHandler*>::New(); }, nullptr,
            [](corvid::Object* list) { static_cast<corvid::List<IEventSystemHandler*>*>(list)->Clear(); });
    return static_cast<corvid::List<IEventSystemHandler*>*>(ExecuteEvents::s_HandlerListPool->Get());
}
void ReturnHandlerList(corvid::List<IEventSystemHandler*>* list)
{
    ExecuteEvents::s_HandlerListPool->Release(list);
}
} // namespace execute_events_detail

using namespace execute_events_detail;

// The class test comes first, so a component without the interface is refused whatever its state.
// A live Behaviour must also be active and enabled; a component that is no Behaviour has no such
// switch and passes.
bool ExecuteEvents::ShouldSendToComponent(Component* component, const corvid::Class* handlerInterface)
{
    if (!component || !IsOf(component->klass, handlerInterface))
        return false;
    if (IsOf(component->klass, corvid::ClassOf<Behaviour>::Get()) && Alive(component))
        return static_cast<Behaviour*>(component)->get_isActiveAndEnabled();
    return true;
}

void ExecuteEvents::GetEventList(GameObject* go, const corvid::Class* handlerInterface,
                                 corvid::List<IEventSystemHandler*>* results)
{
    if (!results)
        corvid::RaiseException("System", "ArgumentException", "%s", "The results list must not be null.");
    // A dead or inactive object adds nothing and leaves results as they were. Alive is tested
    // first so that the active state is not asked of a dead object.
    if (!Alive(go) || !go->get_activeInHierarchy())
        return;
    corvid::List<Component*>* components = UI::ListPool<Component*>::Get();
    go->get_transform()->GetComponents(TypeOf<Component>(), components);
    for (int32_t i = 0; i < components->Count(); ++i)
    {
        Component* component = (*components)[i];
        if (ShouldSendToComponent(component, handlerInterface))
            results->Add(corvid::FromObject<IEventSystemHandler>(component));
    }
    UI::ListPool<Component*>::Release(components);
}

// The result tells whether handlers were found, not whether they succeeded. With two handlers of
// which the first raises, the exception is logged, the second still runs, and the count of 2 gives
// true.
bool ExecuteEvents::ExecuteKind(GameObject* target, const corvid::Class* handlerInterface, BaseEventData* eventData,
                                Invoker invoker, AnyFunction functor)
{
    corvid::List<IEventSystemHandler*>* handlers = TakeHandlerList();
    GetEventList(target, handlerInterface, handlers);
    // The count is read at every step: a handler may change what the list holds.
    for (int32_t i = 0; i < handlers->Count(); ++i)
    {
        corvid::Object* handler = corvid::ToObject((*handlers)[i]);
        try
        {
            // Tested inside the try, so a null functor is logged once per handler and does not
            // reach the sender; with no handlers it goes unnoticed.
            if (!functor)
                corvid::RaiseException("System", "NullReferenceException", "%s",
                                       "Object reference not set to an instance of an object");
            invoker(functor, handler, eventData);
        }
        catch (const corvid::ManagedException& exception)
        {
            Debug::LogException(exception.Get());
        }
    }
    // Read before the list goes back: after that the pool owns it and may clear it or lend it out
    // again.
    const int32_t count = handlers->Count();
    ReturnHandlerList(handlers);
    return count > 0;
}

// What gets raised is a System.Exception with the InvalidCastException as its inner exception.
// When the call came through ExecuteKind, it is logged there and the next handler runs.
void ExecuteEvents::CallHandler(corvid::Object* handler, int32_t kind, const char* interfaceName,
                                BaseEventData* eventData)
{
    const EventHandlerOperations* operations = HandlerTable(kind).Lookup(handler);
    if (!operations)
    {
        // The handler implements the interface but cannot be called through it.
        corvid::Exception* cast = corvid::CreateException("System", "InvalidCastException", "%s does not publish %s",
                                                          handler->klass->name, interfaceName);
        corvid::Exception* failure = corvid::CreateException("System", "Exception", "Type %s expected %s received.",
                                                             interfaceName, handler->klass->name);
        if (failure)
            failure->innerException = cast;
        // If the outer exception could not be created, the inner one is raised in its place.
        corvid::Raise(failure ? failure : cast);
    }
    operations->call(handler, eventData);
}

// Accepts recordClass and classes derived from it and returns the same pointer, which is what
// makes the static_cast in ValidateEventData valid.
BaseEventData* ExecuteEvents::ValidateEventDataOf(BaseEventData* data, const corvid::Class* recordClass)
{
    if (!data)
        corvid::RaiseException("System", "NullReferenceException", "%s",
                               "Object reference not set to an instance of an object");
    if (!IsOf(data->klass, recordClass))
        corvid::RaiseException("System", "ArgumentException", "Invalid type: %s passed to event expecting %s",
                               data->klass->name, recordClass->name);
    return data;
}

// Clears the list first, unlike GetEventList, which appends. A dead root therefore gives an empty
// chain.
void ExecuteEvents::GetEventChain(GameObject* root, corvid::List<Transform*>* eventChain)
{
    eventChain->Clear();
    if (!Alive(root))
        return;
    for (Transform* t = root->get_transform(); Alive(t); t = t->get_parent())
        eventChain->Add(t);
}

// The chain is complete before any handler runs, so a handler that reparents objects does not
// alter this walk. For a chain of C, B, A with a handler only on B, C returns false, B becomes the
// taker and A is not tried.
GameObject* ExecuteEvents::ExecuteHierarchyKind(GameObject* root, const corvid::Class* handlerInterface,
                                                BaseEventData* eventData, Invoker invoker, AnyFunction functor)
{
    // A chain list of its own: a handler may start another walk.
    corvid::List<Transform*>* chain = UI::ListPool<Transform*>::Get();
    GetEventChain(root, chain);
    GameObject* taker = nullptr;
    for (int32_t i = 0; i < chain->Count() && !taker; ++i)
    {
        GameObject* go = (*chain)[i]->get_gameObject();
        if (ExecuteKind(go, handlerInterface, eventData, invoker, functor))
            taker = go;
    }
    UI::ListPool<Transform*>::Release(chain);
    return taker;
}

bool ExecuteEvents::CanHandle(GameObject* go, const corvid::Class* handlerInterface)
{
    corvid::List<IEventSystemHandler*>* handlers = TakeHandlerList();
    GetEventList(go, handlerInterface, handlers);
    const int32_t count = handlers->Count();
    ReturnHandlerList(handlers);
    return count != 0;
}

// Reads each parent as it goes instead of collecting a chain, since no event handler is called
// during the walk.
GameObject* ExecuteEvents::GetEventHandlerKind(GameObject* root, const corvid::Class* handlerInterface)
{
    if (!Alive(root))
        return nullptr;
    for (Transform* t = root->get_transform(); Alive(t); t = t->get_parent())
        if (CanHandle(t->get_gameObject(), handlerInterface))
            return t->get_gameObject();
    return nullptr;
}

bool RegisterExecuteEvents(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.EventSystems";
    const Class* base = CORVID_CLASS(image, IEventSystemHandler, ns, "IEventSystemHandler").Interface().Register();
    // Each later step is joined with &&, so after one failure nothing more is registered. This
    // also keeps a null base from reaching Implements.
    bool ok = base != nullptr;
#define ORRERY_UI_REGISTER_HANDLER(index, Handler, Operation, Record, Property)                                        \
    ok = ok && CORVID_CLASS(image, Handler, ns, #Handler)                                                              \
                       .Interface()                                                                                    \
                       .Implements(base)                                                                               \
                       .AbstractMethod<void(Record*)>(#Operation)                                                      \
                       .Register() != nullptr;
    ORRERY_UI_EVENT_HANDLERS(ORRERY_UI_REGISTER_HANDLER)
#undef ORRERY_UI_REGISTER_HANDLER
    ok = ok && CORVID_CLASS(image, ExecuteEvents, ns, "ExecuteEvents")
                       .Abstract()
                       .Sealed()
                       .StaticField("s_HandlerListPool", &ExecuteEvents::s_HandlerListPool, kFieldPrivate)
                       .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine::EventSystems
