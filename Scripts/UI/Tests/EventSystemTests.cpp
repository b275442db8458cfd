// The event system and the input module base: the current system, module
// activation frame by frame, selection changes (also refused from inside a
// handler), the order of raycast hits and a sort that stays inside the list
// whatever the comparison answers, move directions, the first live hit, and
// the enter and exit events along two hierarchies.
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/UI/Canvas.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/ExecuteEvents.h"
#include "Scripts/UI/InputModules.h"
#include "Scripts/UI/Raycasters.h"
#include "Scripts/UI/Tests/EventTestScripts.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "Scripts/UI/UIAssembly.h"

#include <string>
#include <vector>

namespace event_system_tests
{
namespace oe = OrreryEngine;
namespace es = OrreryEngine::EventSystems;
using es::BaseInputModule;
using es::EventSystem;
using es::MoveDirection;
using event_test_scripts::RecordingHandler;
using event_test_scripts::RecordingModule;
using ui_test_support::Seen;

// Runs the event system frame by frame with scripted modules and handlers that write what happens
// to them into the shared Seen() list. System, Module and Handler attach these scripts to an
// object, and Frame clears the list, runs one Update and returns the entries of that update. The
// order in which components are added matters, because systems and modules are considered in that
// order. Sorting, move directions and the search for the first hit are static functions, so those
// tests pass in values directly and need no running system.
class EventSystemTest : public ui_test_support::UITest
{
protected:
    EventSystem* System(GameObject* go)
    {
        return static_cast<EventSystem*>(
            AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.EventSystems", "EventSystem"));
    }
    // The activate flag decides whether the module asks to take over when the system looks for
    // one. A module that does not ask can still be chosen as the first supported one.
    RecordingModule* Module(GameObject* go, const char* id, bool activate)
    {
        auto* module =
            static_cast<RecordingModule*>(AddBehaviour(*go, "UITestScripts.dll", "UITests", "RecordingModule"));
        module->m_Id = corvid::NewString(id);
        module->m_Activate = activate;
        return module;
    }
    RecordingHandler* Handler(GameObject* go, const char* id)
    {
        auto* handler =
            static_cast<RecordingHandler*>(AddBehaviour(*go, "UITestScripts.dll", "UITests", "RecordingHandler"));
        handler->m_Id = corvid::NewString(id);
        return handler;
    }
    oe::GameObject* Managed(GameObject* go) { return Script<oe::GameObject>(go); }
    // The list is returned by value, so a later Frame does not disturb an earlier result. Entries
    // caused between two frames, for example by disabling something, are wiped by the next call
    // and have to be read from Seen() directly.
    std::vector<std::string> Frame(EventSystem* system)
    {
        Seen().clear();
        system->Update();
        return Seen();
    }
};

TEST_F(EventSystemTest, OnlyTheCurrentSystemWorksAndAssigningADisabledOneChangesNothing)
{
    GameObject* first = NewGameObject("First");
    GameObject* second = NewGameObject("Second");
    EventSystem* a = System(first);
    Module(first, "a", true);
    EventSystem* b = System(second);
    Module(second, "b", true);
    EXPECT_EQ(a, EventSystem::get_current());

    // This frame is spent on activating module "a", because a change of module uses up the frame
    // without processing. The next frame of the same system therefore shows update and process.
    Frame(a);
    Frame(b);
    EXPECT_EQ((std::vector<std::string>{"a:update", "a:process"}), Frame(a));
    EXPECT_TRUE(Frame(b).empty()) << "the second system does nothing";

    EventSystem::set_current(b);
    EXPECT_EQ(b, EventSystem::get_current());
    EXPECT_TRUE(Frame(a).empty());
    // The module of b is activated only now, which confirms that the earlier frames of b really
    // did nothing; otherwise this frame would already process.
    EXPECT_EQ((std::vector<std::string>{"b:update", "b:activate"}), Frame(b));

    // Disabling b hands the current role back to a, and the assignment after it must leave that as
    // it is.
    b->set_enabled(false);
    EventSystem::set_current(b);
    EXPECT_EQ(a, EventSystem::get_current()) << "a disabled system cannot become current";
}

TEST_F(EventSystemTest, AModuleThatAsksToActivateTakesOverInAFrameWithoutProcessing)
{
    GameObject* go = NewGameObject("EventSystem");
    EventSystem* system = System(go);
    EXPECT_TRUE(Frame(system).empty()) << "without modules nothing is ticked";
    EXPECT_FALSE(system->IsPointerOverGameObject(-1));

    // Neither module asks for activation. "high" comes first because it is added first, so it wins
    // the fallback to the first supported module and is also updated first.
    RecordingModule* high = Module(go, "high", false);
    RecordingModule* low = Module(go, "low", false);
    // Nothing asks: the first supported module is taken, without processing.
    EXPECT_EQ((std::vector<std::string>{"high:update", "low:update", "high:activate"}), Frame(system));
    EXPECT_EQ((std::vector<std::string>{"high:update", "low:update", "high:process"}), Frame(system));

    // "low" now asks while the active "high" does not. The old module is deactivated before the
    // new one is activated, and processing waits for the following frame.
    low->m_Activate = true;
    EXPECT_EQ((std::vector<std::string>{"high:update", "low:update", "high:deactivate", "low:activate"}),
              Frame(system));
    EXPECT_EQ((std::vector<std::string>{"high:update", "low:update", "low:process"}), Frame(system));

    // Disabled, the active module keeps processing while no other asks.
    low->m_Activate = false;
    // A disabled module is no longer updated, which is why "low:update" is missing, yet it remains
    // the current module and goes on processing.
    low->set_enabled(false);
    EXPECT_EQ((std::vector<std::string>{"high:update", "low:process"}), Frame(system));
    EXPECT_EQ(low, system->get_currentInputModule());

    // Destroyed, the first module that asks (or else the first supported) takes over.
    DestroyObjectHighLevel(static_cast<Object*>(low->GetCachedPtr().value));
    // With "low" gone and "high" unsupported there is nothing to choose, but "high" still receives
    // its update. Once it is supported again it takes over by the fallback rule, as it still does
    // not ask to be activated.
    high->m_Supported = false;
    EXPECT_EQ((std::vector<std::string>{"high:update"}), Frame(system)) << "no module is supported";
    high->m_Supported = true;
    EXPECT_EQ((std::vector<std::string>{"high:update", "high:activate"}), Frame(system));
    EXPECT_EQ((std::vector<std::string>{"high:update", "high:process"}), Frame(system));

    system->set_enabled(false);
    // The deactivation happens while the system is being disabled and not in an Update. Seen()
    // still holds the entries of the last frame, so the last entry is checked instead of the whole
    // list.
    EXPECT_EQ("high:deactivate", Seen().back());
    EXPECT_EQ(nullptr, system->get_currentInputModule());
}

TEST_F(EventSystemTest, SelectionSendsDeselectThenSelectAndIsRefusedFromInsideAHandler)
{
    GameObject* go = NewGameObject("EventSystem");
    EventSystem* system = System(go);
    GameObject* a = NewGameObject("A");
    GameObject* b = NewGameObject("B");
    GameObject* c = NewGameObject("C");
    Handler(a, "a");
    // When b is selected, its handler tries to select C from inside the select event, while the
    // system is still busy with the change to b.
    Handler(b, "b")->m_SelectOnSelect = Managed(c);
    Handler(c, "c");

    system->SetSelectedGameObjectDefault(Managed(a));
    system->SetSelectedGameObjectDefault(Managed(a));
    EXPECT_EQ((std::vector<std::string>{"a:select"}), Seen()) << "selecting the selection again sends nothing";

    Seen().clear();
    system->SetSelectedGameObjectDefault(Managed(b));
    EXPECT_EQ((std::vector<std::string>{"a:deselect", "b:select"}), Seen()) << "the nested change of b is refused";
    // The refused attempt logs one error and C receives no event, so the selection ends on b as
    // the outer call asked.
    EXPECT_EQ(1, CountLogged("while already selecting"));
    EXPECT_EQ(Managed(b), system->get_currentSelectedGameObject());
    // The flag has to be down again after the change. If it stayed up, the next call, which clears
    // the selection, would be refused like the nested one.
    EXPECT_FALSE(system->get_alreadySelecting());

    Seen().clear();
    // Selecting null sends a deselect to the old object and no select, since there is no new one
    // to receive it.
    system->SetSelectedGameObjectDefault(nullptr);
    EXPECT_EQ((std::vector<std::string>{"b:deselect"}), Seen());
    EXPECT_EQ(nullptr, system->get_currentSelectedGameObject());
}

// Raycasters whose camera and priorities a test sets.
class OrderTest : public EventSystemTest
{
};

TEST_F(OrderTest, HitsSortByLayerOrderDepthDistanceAndIndexWithinOneRaycaster)
{
    GameObject* canvas = MakeRect("Canvas", nullptr, Vector2f(100, 100), "Canvas");
    // Both hits of a case share this raycaster, so nothing about the raycasters can decide and the
    // outcome rests on the fields set in the table.
    auto* raycaster = static_cast<es::BaseRaycaster*>(
        AddBehaviour(*canvas, kUIScriptAssembly, "OrreryEngine.UI", "GraphicRaycaster"));
    struct Case
    {
        const char* what;
        int32_t depth[2];
        float distance[2];
        int32_t order[2];
        float index[2];
        int expected; // sign of the comparison of the first with the second
    };
    // A result of -1 puts the first hit in front. In the first row depth 2 beats depth 1 although
    // its distance is 10 against 1; in the third row sorting order 1 beats 0 although the depths
    // are 1 and 9.
    const Case cases[] = {
        {"the higher depth first, whatever the distance", {2, 1}, {10, 1}, {0, 0}, {0, 1}, -1},
        {"equal depth: the nearer first", {1, 1}, {2, 1}, {0, 0}, {0, 1}, 1},
        {"a higher sorting order before depth", {9, 1}, {0, 0}, {0, 1}, {0, 1}, 1},
        {"all equal: the lower index first", {1, 1}, {1, 1}, {0, 0}, {1, 0}, 1},
        {"the same hit", {1, 1}, {1, 1}, {0, 0}, {0, 0}, 0},
    };
    for (const Case& c : cases)
    {
        es::RaycastResult r[2];
        for (int i = 0; i < 2; ++i)
        {
            r[i].raycaster = raycaster;
            r[i].depth = c.depth[i];
            r[i].distance = c.distance[i];
            r[i].sortingOrder = c.order[i];
            r[i].hitIndex = c.index[i];
        }
        const int32_t sign = EventSystem::RaycastComparer(r[0], r[1]);
        // The comparison promises a sign and not a particular size, so the result is reduced to
        // -1, 0 or 1 before it is compared.
        EXPECT_EQ(c.expected, (sign > 0) - (sign < 0)) << c.what;
        // Swapping the hits must turn the sign around, and the row with equal hits must stay 0. A
        // sort depends on this agreement between both directions.
        EXPECT_EQ(-c.expected,
                  (EventSystem::RaycastComparer(r[1], r[0]) > 0) - (EventSystem::RaycastComparer(r[1], r[0]) < 0))
            << c.what << ", reversed";
    }
}

TEST_F(OrderTest, TheSortFollowsTheComparisonAndStaysInsideTheListWhenItIsInconsistent)
{
    GameObject* canvas = MakeRect("Canvas", nullptr, Vector2f(100, 100), "Canvas");
    auto* raycaster = static_cast<es::BaseRaycaster*>(
        AddBehaviour(*canvas, kUIScriptAssembly, "OrreryEngine.UI", "GraphicRaycaster"));
    corvid::List<es::RaycastResult>* results = corvid::List<es::RaycastResult>::New();
    // Depth 9 occurs at indexes 1 and 3 to create a tie, which the hit index has to settle. The
    // depths add up to 33, the sum used at the end of the test.
    const int32_t depths[] = {3, 9, 1, 9, 4, 0, 7};
    for (int32_t i = 0; i < 7; ++i)
    {
        es::RaycastResult r;
        r.raycaster = raycaster;
        r.depth = depths[i];
        r.hitIndex = float(i);
        results->Add(r);
    }
    EventSystem::SortResults(results);
    std::vector<int32_t> sorted;
    for (int32_t i = 0; i < results->Count(); ++i)
        sorted.push_back((*results)[i].depth);
    EXPECT_EQ((std::vector<int32_t>{9, 9, 7, 4, 3, 1, 0}), sorted);
    EXPECT_EQ(1.0f, (*results)[0].hitIndex) << "of equal depths the lower index first";

    // Raycasters with and without cameras make the comparison inconsistent;
    // every hit must still come out exactly once.
    GameObject* world = MakeRect("World", nullptr, Vector2f(100, 100), "Canvas");
    world->QueryComponent<UI::Canvas>()->SetRenderMode(2);
    auto* other =
        static_cast<es::BaseRaycaster*>(AddBehaviour(*world, kUIScriptAssembly, "OrreryEngine.UI", "GraphicRaycaster"));
    // The list is already sorted here, so positions 1, 3 and 5 move to the other raycaster.
    // Neighbours then always belong to different raycasters, while hits two places apart share
    // one, and the two kinds of pairs are compared by different rules.
    for (int32_t i = 0; i < results->Count(); ++i)
        if (i % 2)
            (*results)[i].raycaster = other;
    EventSystem::SortResults(results);
    EXPECT_EQ(7, results->Count());
    int32_t total = 0;
    for (int32_t i = 0; i < results->Count(); ++i)
        total += (*results)[i].depth;
    // No order can be called right for a contradictory comparison, so the contents are checked
    // instead. The count stays at 7, and a hit lost to a copy of another shows in the sum: depth 7
    // written over depth 4 would give 36.
    EXPECT_EQ(33, total);
}

TEST(MoveDirectionTest, TheLargerAxisDecidesOutsideTheDeadZone)
{
    struct Case
    {
        float x, y, deadZone;
        MoveDirection expected;
    };
    // Input exactly on the edge of the dead zone counts, so 0.6 gives Right and 0.59 gives None.
    // At equal size the vertical axis wins, as 0.7 and 0.7 give Up. With a zero dead zone, zero
    // input passes the zone test, falls to the vertical axis and, not being above 0, gives Down.
    const Case cases[] = {
        {0.6f, 0.0f, 0.6f, MoveDirection::Right},  {0.59f, 0.0f, 0.6f, MoveDirection::None},
        {0.7f, 0.7f, 0.6f, MoveDirection::Up},     {0.7f, -0.7f, 0.6f, MoveDirection::Down},
        {-0.7f, -0.7f, 0.6f, MoveDirection::Down}, {-0.8f, 0.1f, 0.6f, MoveDirection::Left},
        {0.0f, 0.0f, 0.0f, MoveDirection::Down},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, BaseInputModule::DetermineMoveDirection(c.x, c.y, c.deadZone)) << c.x << ", " << c.y;
    // Called without a dead zone, the function uses its default, which has to be larger than 0.59
    // for this answer.
    EXPECT_EQ(MoveDirection::None, BaseInputModule::DetermineMoveDirection(0.59f, 0.0f));
}

TEST_F(EventSystemTest, TheFirstLiveHitIsFoundAndAnEmptyListGivesTheZeroResult)
{
    GameObject* dead = NewGameObject("Dead");
    GameObject* live = NewGameObject("Live");
    corvid::List<es::RaycastResult>* results = corvid::List<es::RaycastResult>::New();
    es::RaycastResult r;
    // The list is still empty, so the result comes back with no object instead of an error.
    EXPECT_EQ(nullptr, BaseInputModule::FindFirstRaycast(results).m_GameObject);
    r.m_GameObject = Managed(dead);
    results->Add(r);
    // The list keeps its own copy of the first entry, so r can be changed and added again. The
    // first entry still names "Dead" and keeps depth 0.
    r.m_GameObject = Managed(live);
    r.depth = 4;
    results->Add(r);
    // The object is destroyed after it went into the list, so a dead entry stands in front of the
    // live one. The depth of 4 then shows that the whole second result is returned and not just
    // its object.
    DestroyObjectHighLevel(dead);
    const es::RaycastResult first = BaseInputModule::FindFirstRaycast(results);
    EXPECT_EQ(Managed(live), first.m_GameObject);
    EXPECT_EQ(4, first.depth);
}

TEST_F(EventSystemTest, EnterAndExitEventsStopBelowTheCommonAncestor)
{
    GameObject* go = NewGameObject("EventSystem");
    System(go);
    RecordingModule* module = Module(go, "m", true);
    GameObject* root = MakeRect("Root", nullptr, Vector2f(1, 1));
    GameObject* parent = MakeRect("Parent", root, Vector2f(1, 1));
    GameObject* child = MakeRect("Child", parent, Vector2f(1, 1));
    GameObject* sibling = MakeRect("Sibling", parent, Vector2f(1, 1));
    GameObject* other = MakeRect("Other", nullptr, Vector2f(1, 1));
    // Every object gets a handler with its own name, so the entries show exactly which objects
    // were entered or left and in what order.
    for (GameObject* g : {root, parent, child, sibling, other})
        Handler(g, std::string(g->GetName()).c_str());
    es::PointerEventData* pointer = es::PointerEventData::New(module->get_eventSystem());

    // Nothing was hovered before, so there is no common ancestor to stop at and the enter events
    // climb from the child to the root.
    module->HandlePointerExitAndEnter(pointer, Managed(child));
    EXPECT_EQ((std::vector<std::string>{"Child:enter", "Parent:enter", "Root:enter"}), Seen());
    EXPECT_EQ(3, pointer->hoveredObjects->Count());

    Seen().clear();
    module->HandlePointerExitAndEnter(pointer, Managed(child));
    EXPECT_TRUE(Seen().empty()) << "the hovered object again sends nothing";

    // Child and Sibling share Parent, so events stop below it: one object leaves, one enters, and
    // the hovered list goes from 3 to 2 and back to 3.
    module->HandlePointerExitAndEnter(pointer, Managed(sibling));
    EXPECT_EQ((std::vector<std::string>{"Child:exit", "Sibling:enter"}), Seen());
    EXPECT_EQ(3, pointer->hoveredObjects->Count()) << "the parent and root stay hovered";

    Seen().clear();
    // Other lies in a separate hierarchy, so no ancestor is shared. The whole old chain is left,
    // from the innermost object outwards, before the new object is entered.
    module->HandlePointerExitAndEnter(pointer, Managed(other));
    EXPECT_EQ((std::vector<std::string>{"Sibling:exit", "Parent:exit", "Root:exit", "Other:enter"}), Seen());

    Seen().clear();
    // A null target means the pointer is over nothing. What is still hovered is left, and both the
    // list and the entered object are cleared.
    module->HandlePointerExitAndEnter(pointer, nullptr);
    EXPECT_EQ((std::vector<std::string>{"Other:exit"}), Seen());
    EXPECT_EQ(0, pointer->hoveredObjects->Count());
    EXPECT_EQ(nullptr, pointer->get_pointerEnter());
}

TEST_F(EventSystemTest, AModuleFindsAPlainInputOrAddsOne)
{
    GameObject* go = NewGameObject("EventSystem");
    System(go);
    RecordingModule* module = Module(go, "m", true);
    // The object carries no input component yet, so the first call adds one. The class is compared
    // exactly below, which would reject an input of a derived class.
    es::BaseInput* input = module->get_input();
    ASSERT_NE(nullptr, input);
    EXPECT_EQ(corvid::ClassOf<es::BaseInput>::Get(), input->klass);
    EXPECT_EQ(input, module->get_input()) << "kept";
    es::AxisEventData* axis = module->GetAxisEventData(0.0f, 1.0f, 0.6f);
    // Marking the record as used shows that the next request resets it. Both requests return the
    // same record, so the new direction, Left for an x of -1, can be read through the old pointer.
    axis->Use();
    EXPECT_EQ(axis, module->GetAxisEventData(-1.0f, 0.0f, 0.6f)) << "one record, reused";
    EXPECT_FALSE(axis->get_used());
    EXPECT_EQ(MoveDirection::Left, axis->get_moveDir());
    // The script record the engine made for the added component is the test's to free.
    MonoBehaviour* added = static_cast<MonoBehaviour*>(input->GetCachedPtr().value);
    // The script has to be fetched while the component is alive, because destroying the object
    // takes the added component with it. The script record is not part of that object and is
    // destroyed separately afterwards.
    MonoScript* script = added->GetScript();
    DestroyObjectHighLevel(go);
    DestroySingleObject(script);
}
} // namespace event_system_tests
