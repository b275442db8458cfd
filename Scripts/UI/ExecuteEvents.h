#pragma once
// How a UI event reaches code: the handler interfaces components implement,
// and ExecuteEvents, which finds the handler components of an object (or of
// the nearest ancestor that has any) and calls them with the event record.
//
//   // A component class publishes each handler interface it implements, once:
//   PublishEventHandler<IPointerClickHandler, Button>();    // after registering Button
//   // A sender:
//   ExecuteEvents::Execute(target, pointer, ExecuteEvents::get_pointerClickHandler());
//   GameObject* taker = ExecuteEvents::ExecuteHierarchy(hit, pointer, ExecuteEvents::get_pointerDownHandler());
//
// Every handler call is guarded: an exception is logged and the next handler
// still runs. Calls may nest (each takes its own pooled lists). Main thread only.
#include "Scripts/UI/EventData.h"
#include "Scripts/UI/InterfaceTable.h"
#include "Scripts/UI/Pools.h"

#include <cstdint>
#include <type_traits>

namespace OrreryEngine::EventSystems
{
// X(index, interface, operation, record, event function property)
#define ORRERY_UI_EVENT_HANDLERS(X)                                                                                    \
    X(0, IPointerEnterHandler, OnPointerEnter, PointerEventData, pointerEnterHandler)                                  \
    X(1, IPointerExitHandler, OnPointerExit, PointerEventData, pointerExitHandler)                                     \
    X(2, IPointerDownHandler, OnPointerDown, PointerEventData, pointerDownHandler)                                     \
    X(3, IPointerUpHandler, OnPointerUp, PointerEventData, pointerUpHandler)                                           \
    X(4, IPointerClickHandler, OnPointerClick, PointerEventData, pointerClickHandler)                                  \
    X(5, IInitializePotentialDragHandler, OnInitializePotentialDrag, PointerEventData, initializePotentialDrag)        \
    X(6, IBeginDragHandler, OnBeginDrag, PointerEventData, beginDragHandler)                                           \
    X(7, IDragHandler, OnDrag, PointerEventData, dragHandler)                                                          \
    X(8, IEndDragHandler, OnEndDrag, PointerEventData, endDragHandler)                                                 \
    X(9, IDropHandler, OnDrop, PointerEventData, dropHandler)                                                          \
    X(10, IScrollHandler, OnScroll, PointerEventData, scrollHandler)                                                   \
    X(11, IUpdateSelectedHandler, OnUpdateSelected, BaseEventData, updateSelectedHandler)                              \
    X(12, ISelectHandler, OnSelect, BaseEventData, selectHandler)                                                      \
    X(13, IDeselectHandler, OnDeselect, BaseEventData, deselectHandler)                                                \
    X(14, IMoveHandler, OnMove, AxisEventData, moveHandler)                                                            \
    X(15, ISubmitHandler, OnSubmit, BaseEventData, submitHandler)                                                      \
    X(16, ICancelHandler, OnCancel, BaseEventData, cancelHandler)

constexpr int32_t kEventHandlerKinds = 17;

struct IEventSystemHandler : corvid::ReferenceTag
{
};

// How a published class's handler operation is called: the record is already
// of the interface's record type.
struct EventHandlerOperations
{
    void (*call)(corvid::Object* handler, BaseEventData* eventData);
};
namespace execute_events_detail
{
UI::InterfaceTable<EventHandlerOperations>& HandlerTable(int32_t kind);
} // namespace execute_events_detail

#define ORRERY_UI_DECLARE_HANDLER(index, Handler, Operation, Record, Property)                                         \
    struct Handler : corvid::ReferenceTag                                                                              \
    {                                                                                                                  \
        static constexpr int32_t kKind = index;                                                                        \
        static constexpr const char* kName = #Handler;                                                                 \
        using RecordType = Record;                                                                                     \
        template <class T> static void Call(corvid::Object* handler, BaseEventData* data)                              \
        {                                                                                                              \
            static_cast<T*>(handler)->Operation(static_cast<Record*>(data));                                           \
        }                                                                                                              \
    };
ORRERY_UI_EVENT_HANDLERS(ORRERY_UI_DECLARE_HANDLER)
#undef ORRERY_UI_DECLARE_HANDLER

// Makes a registered class's operation callable through the interface.
template <class Interface, class T> void PublishEventHandler()
{
    static const EventHandlerOperations s_Operations = {&Interface::template Call<T>};
    execute_events_detail::HandlerTable(Interface::kKind).Add(corvid::ClassOf<T>::Get(), &s_Operations);
}

// A callable taking a handler of interface T and a record.
template <class T> using EventFunction = void (*)(T* handler, BaseEventData* eventData);

class ExecuteEvents : public corvid::Object
{
public:
    // Lists of IEventSystemHandler, always handed back empty.
    static UI::ObjectPool* s_HandlerListPool;

    // Calls functor on every handler of target for T; true when there was one.
    template <class T> static bool Execute(GameObject* target, BaseEventData* eventData, EventFunction<T> functor)
    {
        return ExecuteKind(target, corvid::ClassOf<T>::Get(), eventData, &Trampoline<T>,
                           reinterpret_cast<AnyFunction>(functor));
    }
    // The nearest object from root upwards that had handlers (and ran them), or null.
    template <class T>
    static GameObject* ExecuteHierarchy(GameObject* root, BaseEventData* eventData, EventFunction<T> functor)
    {
        return ExecuteHierarchyKind(root, corvid::ClassOf<T>::Get(), eventData, &Trampoline<T>,
                                    reinterpret_cast<AnyFunction>(functor));
    }
    // The nearest object from root upwards with a handler for T; sends nothing.
    template <class T> static GameObject* GetEventHandler(GameObject* root)
    {
        return GetEventHandlerKind(root, corvid::ClassOf<T>::Get());
    }
    template <class T> static bool CanHandleEvent(GameObject* go) { return CanHandle(go, corvid::ClassOf<T>::Get()); }

    // The record as T: ArgumentException for another type, NullReferenceException for null.
    template <class T> static T* ValidateEventData(BaseEventData* data)
    {
        return static_cast<T*>(ValidateEventDataOf(data, corvid::ClassOf<T>::Get()));
    }

#define ORRERY_UI_DECLARE_PROPERTY(index, Handler, Operation, Record, Property)                                        \
    static EventFunction<Handler> get_##Property()                                                                     \
    {                                                                                                                  \
        return &Forward<Handler>;                                                                                      \
    }
    ORRERY_UI_EVENT_HANDLERS(ORRERY_UI_DECLARE_PROPERTY)
#undef ORRERY_UI_DECLARE_PROPERTY

    // Type-erased forms of the templates above.
    typedef void (*AnyFunction)();
    typedef void (*Invoker)(AnyFunction functor, corvid::Object* handler, BaseEventData* eventData);
    static bool ExecuteKind(GameObject* target, const corvid::Class* handlerInterface, BaseEventData* eventData,
                            Invoker invoker, AnyFunction functor);
    static GameObject* ExecuteHierarchyKind(GameObject* root, const corvid::Class* handlerInterface,
                                            BaseEventData* eventData, Invoker invoker, AnyFunction functor);
    static GameObject* GetEventHandlerKind(GameObject* root, const corvid::Class* handlerInterface);
    static bool CanHandle(GameObject* go, const corvid::Class* handlerInterface);
    // Appends the components of go that take events of the interface, in component order.
    static void GetEventList(GameObject* go, const corvid::Class* handlerInterface,
                             corvid::List<IEventSystemHandler*>* results);
    static bool ShouldSendToComponent(Component* component, const corvid::Class* handlerInterface);
    static BaseEventData* ValidateEventDataOf(BaseEventData* data, const corvid::Class* recordClass);
    // root's transform and its ancestors, the scene root last.
    static void GetEventChain(GameObject* root, corvid::List<Transform*>* eventChain);

private:
    template <class T> static void Trampoline(AnyFunction functor, corvid::Object* handler, BaseEventData* eventData)
    {
        reinterpret_cast<EventFunction<T>>(functor)(corvid::FromObject<T>(handler), eventData);
    }
    // The event function of an interface: checks the record, then calls the operation.
    template <class T> static void Forward(T* handler, BaseEventData* eventData)
    {
        using Record = typename T::RecordType;
        if constexpr (!std::is_same_v<Record, BaseEventData>)
            eventData = ValidateEventData<Record>(eventData);
        CallHandler(corvid::ToObject(handler), T::kKind, T::kName, eventData);
    }
    // Raises InvalidCastException when the handler's class published no operation.
    static void CallHandler(corvid::Object* handler, int32_t kind, const char* interfaceName, BaseEventData* eventData);
};

bool RegisterExecuteEvents(corvid::Image* image);
} // namespace OrreryEngine::EventSystems
