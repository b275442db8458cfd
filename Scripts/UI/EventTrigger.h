/*
 * Funnels the UI callbacks into one path: each On method pairs its record with the matching
 * EventTriggerKind and hands both to the private Execute. Pointer and axis records travel on as
 * BaseEventData, the argument type a TriggerEvent carries. The entries sit in m_Delegates, reached
 * through get_triggers and set_triggers, and each entry joins one kind to one event.
 */
#pragma once
// A component that takes every kind of UI event and, for each, invokes the
// events of its entries registered for that kind: scene data wires UI events
// to actions without code.
//
//   EventTrigger::Entry* entry = EventTrigger::Entry::New();   // a pointer click by default
//   entry->onTrigger->AddListener(action);
//   trigger->get_triggers()->Add(entry);
//
// Main thread only.
#include "Scripts/Engine/Events/Events.h"
#include "Scripts/UI/EventData.h"

namespace OrreryEngine::EventSystems
{
// These numbers are not the handler indices of ORRERY_UI_EVENT_HANDLERS, so never cast between the
// two: Drag is 5 here and 7 there, Drop is 6 here and 9 there. An entry holds the number itself,
// so renumbering would change the meaning of entries already stored.
enum class EventTriggerKind : int32_t
{
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    Drag = 5,
    Drop = 6,
    Scroll = 7,
    UpdateSelected = 8,
    Select = 9,
    Deselect = 10,
    Move = 11,
    InitializePotentialDrag = 12,
    BeginDrag = 13,
    EndDrag = 14,
    Submit = 15,
    Cancel = 16
};

class EventTrigger : public MonoBehaviour
{
public:
    // The event of an entry: one BaseEventData argument.
    class TriggerEvent : public Events::ObjectEvent
    {
    };
    class Entry : public corvid::Object
    {
    public:
        EventTriggerKind eventKind = EventTriggerKind::PointerClick;
        // Starts null, so an event object has to be assigned before listeners can be added.
        TriggerEvent* onTrigger = nullptr;

        static Entry* New();
        void Construct();
    };

    corvid::List<Entry*>* m_Delegates = nullptr;
    corvid::List<Entry*>* delegates = nullptr; // kept for stored data; never read

    corvid::List<Entry*>* get_triggers();
    // Stores the caller's list itself, not a copy: later changes to that list also change this
    // trigger's entries.
    void set_triggers(corvid::List<Entry*>* value) { m_Delegates = value; }

    // An override of one of these methods replaces the forwarding, so entries of that kind stay
    // silent unless the override calls the base method.
    virtual void OnPointerEnter(PointerEventData* eventData) { Execute(EventTriggerKind::PointerEnter, eventData); }
    virtual void OnPointerExit(PointerEventData* eventData) { Execute(EventTriggerKind::PointerExit, eventData); }
    virtual void OnDrag(PointerEventData* eventData) { Execute(EventTriggerKind::Drag, eventData); }
    virtual void OnDrop(PointerEventData* eventData) { Execute(EventTriggerKind::Drop, eventData); }
    virtual void OnPointerDown(PointerEventData* eventData) { Execute(EventTriggerKind::PointerDown, eventData); }
    virtual void OnPointerUp(PointerEventData* eventData) { Execute(EventTriggerKind::PointerUp, eventData); }
    virtual void OnPointerClick(PointerEventData* eventData) { Execute(EventTriggerKind::PointerClick, eventData); }
    virtual void OnSelect(BaseEventData* eventData) { Execute(EventTriggerKind::Select, eventData); }
    virtual void OnDeselect(BaseEventData* eventData) { Execute(EventTriggerKind::Deselect, eventData); }
    virtual void OnScroll(PointerEventData* eventData) { Execute(EventTriggerKind::Scroll, eventData); }
    virtual void OnMove(AxisEventData* eventData) { Execute(EventTriggerKind::Move, eventData); }
    virtual void OnUpdateSelected(BaseEventData* eventData) { Execute(EventTriggerKind::UpdateSelected, eventData); }
    virtual void OnInitializePotentialDrag(PointerEventData* eventData)
    {
        Execute(EventTriggerKind::InitializePotentialDrag, eventData);
    }
    virtual void OnBeginDrag(PointerEventData* eventData) { Execute(EventTriggerKind::BeginDrag, eventData); }
    virtual void OnEndDrag(PointerEventData* eventData) { Execute(EventTriggerKind::EndDrag, eventData); }
    virtual void OnSubmit(BaseEventData* eventData) { Execute(EventTriggerKind::Submit, eventData); }
    virtual void OnCancel(BaseEventData* eventData) { Execute(EventTriggerKind::Cancel, eventData); }

private:
    // The record arrives as the base type, so a listener that needs pointer or axis fields must
    // cast it back.
    void Execute(EventTriggerKind id, BaseEventData* eventData);
};

bool RegisterEventTrigger(corvid::Image* image);
} // namespace OrreryEngine::EventSystems
