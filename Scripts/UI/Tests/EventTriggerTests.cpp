// The event trigger: entries by kind in list order, entries without an event,
// a listener that empties the list during the pass, and the hierarchy walk
// stopping at a trigger for kinds it has no entry for.
#include "Scripts/UI/EventTrigger.h"
#include "Scripts/UI/ExecuteEvents.h"
#include "Scripts/UI/Tests/EventTestScripts.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "Scripts/UI/UIAssembly.h"
#include "corvid/ClassBuilder.h"

#include <string>
#include <vector>

namespace event_trigger_tests
{
namespace oe = OrreryEngine;
namespace es = OrreryEngine::EventSystems;
using es::EventTrigger;
using es::EventTriggerKind;
using ui_test_support::Seen;

// A listener of an entry; it may empty its trigger's entries when it hears.
class TriggerListener : public corvid::Object
{
public:
    corvid::String* m_Tag = nullptr;
    // When null, hearing an event changes nothing in the list.
    EventTrigger* m_Empties = nullptr;

    // Records the tag, with ":null" added when no event data arrived, so missing data would show
    // up as a differing string in the test.
    void Heard(corvid::Object* data)
    {
        Seen().push_back(std::string(corvid::ToUTF8(m_Tag).c_str()) + (data ? "" : ":null"));
        // Clears the list while the trigger is still walking it, which is the situation the second
        // test needs.
        if (m_Empties)
            m_Empties->get_triggers()->Clear();
    }
};

void PopulateTriggerTestScripts(corvid::Image* image)
{
    CORVID_CLASS(image, TriggerListener, "UITests", "TriggerListener")
        .Field("m_Tag", &TriggerListener::m_Tag)
        .Field("m_Empties", &TriggerListener::m_Empties)
        .Method<&TriggerListener::Heard>("Heard")
        .Register();
}
// Runs at static initialisation, so the listener class is queued for registration before any test
// starts.
const bool s_Populated = ui_test_support::AddPopulateStep(&PopulateTriggerTestScripts);

class EventTriggerTest : public ui_test_support::UITest
{
protected:
    EventTrigger* Trigger(GameObject* go)
    {
        return static_cast<EventTrigger*>(
            AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.EventSystems", "EventTrigger"));
    }
    // Appends an entry with one listener and returns that listener, so a test can still set
    // m_Empties on it afterwards.
    TriggerListener* Entry(EventTrigger* trigger, const char* tag, EventTriggerKind kind, bool withEvent = true)
    {
        EventTrigger::Entry* entry = EventTrigger::Entry::New();
        entry->eventKind = kind;
        auto* listener = static_cast<TriggerListener*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<TriggerListener>::Get())));
        listener->m_Tag = corvid::NewString(tag);
        // The last argument is the parameter count, so it has to follow the signature of Heard;
        // the name must match the one registered above.
        const corvid::Method* heard = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<TriggerListener>::Get()), "Heard", 1);
        entry->onTrigger->AddListener(
            corvid::Delegate::Create<oe::Events::OrreryAction1<corvid::Object*>>(listener, heard));
        // The event is dropped only now because AddListener above needs it. The returned listener
        // then no longer belongs to the entry and hears nothing.
        if (!withEvent)
            entry->onTrigger = nullptr;
        trigger->get_triggers()->Add(entry);
        return listener;
    }
    // ExecuteEvents takes the managed wrapper, while the fixture's helpers create native objects.
    oe::GameObject* Managed(GameObject* go) { return Script<oe::GameObject>(go); }
};

TEST_F(EventTriggerTest, EntriesOfTheKindRunInListOrderAndOthersAreSkipped)
{
    GameObject* go = NewGameObject("Trigger");
    EventTrigger* trigger = Trigger(go);
    // A new entry is a click entry unless told otherwise.
    EXPECT_EQ(EventTriggerKind::PointerClick, EventTrigger::Entry::New()->eventKind);
    Entry(trigger, "first click", EventTriggerKind::PointerClick);
    Entry(trigger, "a drag", EventTriggerKind::Drag);
    Entry(trigger, "no event", EventTriggerKind::PointerClick, false);
    Entry(trigger, "second click", EventTriggerKind::PointerClick);
    es::PointerEventData* pointer = es::PointerEventData::New(nullptr);
    // Of the four entries the second fails on its kind and the third has no event to invoke, so
    // the first and fourth are left, in list order.
    EXPECT_TRUE(es::ExecuteEvents::Execute(Managed(go), pointer, es::ExecuteEvents::get_pointerClickHandler()));
    EXPECT_EQ((std::vector<std::string>{"first click", "second click"}), Seen());

    // A null list must neither raise nor change the outcome: the trigger still counts as the
    // handler. Reading the list back afterwards gives an empty one, not null.
    trigger->set_triggers(nullptr);
    Seen().clear();
    EXPECT_TRUE(es::ExecuteEvents::Execute(Managed(go), pointer, es::ExecuteEvents::get_pointerClickHandler()));
    EXPECT_TRUE(Seen().empty()) << "no entries: handled by doing nothing";
    EXPECT_EQ(0, trigger->get_triggers()->Count());
}

TEST_F(EventTriggerTest, AListenerThatEmptiesTheEntriesEndsThePassWithoutReadingPastTheList)
{
    GameObject* go = NewGameObject("Trigger");
    EventTrigger* trigger = Trigger(go);
    // Both entries have the same kind, so the second would be heard if the pass went on over the
    // entries it started with.
    Entry(trigger, "empties", EventTriggerKind::Submit)->m_Empties = trigger;
    Entry(trigger, "never", EventTriggerKind::Submit);
    es::ExecuteEvents::Execute(Managed(go), es::BaseEventData::New(nullptr), es::ExecuteEvents::get_submitHandler());
    EXPECT_EQ((std::vector<std::string>{"empties"}), Seen());
    // The recorded names alone would not reveal an exception raised after the first listener, so
    // the log is checked too.
    EXPECT_EQ(0, CountLogged("Exception"));
}

TEST_F(EventTriggerTest, TheHierarchyWalkStopsAtATriggerForKindsItHasNoEntryFor)
{
    GameObject* parent = MakeRect("Parent", nullptr, Vector2f(1, 1));
    GameObject* child = MakeRect("Child", parent, Vector2f(1, 1));
    Entry(Trigger(parent), "parent drag", EventTriggerKind::Drag);
    Entry(Trigger(child), "child click", EventTriggerKind::PointerClick);
    es::PointerEventData* pointer = es::PointerEventData::New(nullptr);
    // The child has only a click entry, yet it is returned for a drag: the walk asks whether the
    // object has a handler for the event, and the trigger is one for every kind tried here,
    // whatever its entries.
    EXPECT_EQ(Managed(child),
              es::ExecuteEvents::ExecuteHierarchy(Managed(child), pointer, es::ExecuteEvents::get_dragHandler()));
    EXPECT_TRUE(Seen().empty()) << "the parent's drag entry is not reached";
}
} // namespace event_trigger_tests
