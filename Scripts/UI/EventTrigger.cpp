#include "Scripts/UI/EventTrigger.h"

#include "Scripts/UI/ExecuteEvents.h"
#include "corvid/ClassBuilder.h"

namespace OrreryEngine::EventSystems
{
EventTrigger::Entry* EventTrigger::Entry::New()
{
    auto* entry = static_cast<Entry*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<Entry>::Get())));
    if (!entry)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "EventTrigger.Entry");
    entry->Construct();
    return entry;
}

void EventTrigger::Entry::Construct()
{
    eventKind = EventTriggerKind::PointerClick;
    auto* event =
        static_cast<TriggerEvent*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<TriggerEvent>::Get())));
    if (!event)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "EventTrigger.TriggerEvent");
    event->Construct();
    onTrigger = event;
}

corvid::List<EventTrigger::Entry*>* EventTrigger::get_triggers()
{
    if (!m_Delegates)
        m_Delegates = corvid::List<Entry*>::New();
    return m_Delegates;
}

void EventTrigger::Execute(EventTriggerKind id, BaseEventData* eventData)
{
    // Entries appended during the pass are not visited; the index is checked
    // against the current count too, since a listener may remove entries.
    const int32_t count = get_triggers()->Count();
    for (int32_t i = 0; i < count && i < get_triggers()->Count(); ++i)
    {
        Entry* entry = (*get_triggers())[i];
        if (entry && entry->eventKind == id && entry->onTrigger)
            entry->onTrigger->Invoke(eventData);
    }
}

bool RegisterEventTrigger(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.EventSystems";
    bool ok = CORVID_CLASS(image, EventTriggerKind, ns, "EventTriggerKind")
                  .EnumValue("PointerEnter", EventTriggerKind::PointerEnter)
                  .EnumValue("PointerExit", EventTriggerKind::PointerExit)
                  .EnumValue("PointerDown", EventTriggerKind::PointerDown)
                  .EnumValue("PointerUp", EventTriggerKind::PointerUp)
                  .EnumValue("PointerClick", EventTriggerKind::PointerClick)
                  .EnumValue("Drag", EventTriggerKind::Drag)
                  .EnumValue("Drop", EventTriggerKind::Drop)
                  .EnumValue("Scroll", EventTriggerKind::Scroll)
                  .EnumValue("UpdateSelected", EventTriggerKind::UpdateSelected)
                  .EnumValue("Select", EventTriggerKind::Select)
                  .EnumValue("Deselect", EventTriggerKind::Deselect)
                  .EnumValue("Move", EventTriggerKind::Move)
                  .EnumValue("InitializePotentialDrag", EventTriggerKind::InitializePotentialDrag)
                  .EnumValue("BeginDrag", EventTriggerKind::BeginDrag)
                  .EnumValue("EndDrag", EventTriggerKind::EndDrag)
                  .EnumValue("Submit", EventTriggerKind::Submit)
                  .EnumValue("Cancel", EventTriggerKind::Cancel)
                  .Register() != nullptr;
    using T = EventTrigger;
    ok = ok && CORVID_CLASS(image, EventTrigger, ns, "EventTrigger")
                       .Parent<MonoBehaviour>()
#define ORRERY_UI_TRIGGER_IMPLEMENTS(index, Handler, Operation, Record, Property) .Implements(ClassOf<Handler>::Get())
                           ORRERY_UI_EVENT_HANDLERS(ORRERY_UI_TRIGGER_IMPLEMENTS)
#undef ORRERY_UI_TRIGGER_IMPLEMENTS
                       .Field("m_Delegates", &T::m_Delegates, kFieldPrivate)
                       .FieldAttribute(ClassOf<SerializeField>::Get())
                       .FieldAttribute(ClassOf<FormerlySerializedAsAttribute>::Get(), 0, nullptr, "delegates")
                       .Field("delegates", &T::delegates)
                       .Method<&T::get_triggers>("get_triggers")
                       .Method<&T::set_triggers>("set_triggers")
#define ORRERY_UI_TRIGGER_METHOD(index, Handler, Operation, Record, Property)                                          \
    .Method<&T::Operation>(#Operation, kMethodVirtual)
                           ORRERY_UI_EVENT_HANDLERS(ORRERY_UI_TRIGGER_METHOD)
#undef ORRERY_UI_TRIGGER_METHOD
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, EventTrigger::TriggerEvent, "", "TriggerEvent")
                       .Parent<Events::ObjectEvent>()
                       .Flags(corvid::kTypeAttrSerializable)
                       .NestedIn(ClassOf<EventTrigger>::Get())
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, EventTrigger::Entry, "", "Entry")
                       .Flags(corvid::kTypeAttrSerializable)
                       .NestedIn(ClassOf<EventTrigger>::Get())
                       .Field("eventKind", &EventTrigger::Entry::eventKind)
                       .Field("onTrigger", &EventTrigger::Entry::onTrigger)
                       .Constructor<&EventTrigger::Entry::Construct>()
                       .Register() != nullptr;
    if (ok)
    {
#define ORRERY_UI_TRIGGER_PUBLISH(index, Handler, Operation, Record, Property)                                         \
    PublishEventHandler<Handler, EventTrigger>();
        ORRERY_UI_EVENT_HANDLERS(ORRERY_UI_TRIGGER_PUBLISH)
#undef ORRERY_UI_TRIGGER_PUBLISH
    }
    return ok;
}
} // namespace OrreryEngine::EventSystems
