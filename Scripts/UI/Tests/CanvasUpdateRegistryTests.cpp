// The indexed set and the canvas update registry: swap removal, the layout
// passes parents first, the graphic passes, refused registrations, failing
// and destroyed elements, and the update driven by the canvas manager.
#include "Runtime/UI/CanvasManager.h"
#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/IndexedSet.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "Scripts/UI/UIBehaviour.h"
#include "corvid/ClassBuilder.h"

#include <string>
#include <vector>

namespace canvas_update_registry_tests
{
namespace oe = OrreryEngine;
using oe::UI::CanvasUpdate;
using oe::UI::CanvasUpdateRegistry;
using oe::UI::ICanvasElement;
using oe::UI::Collections::IndexedSet;
using ui_test_support::Seen;

// What an element does in one pass besides recording it.
enum ElementAction : int32_t
{
    // Rebuild has no case for this value, so an element whose pass matches still only records the
    // pass.
    kNothing = 0,
    kThrow = 1,
    kRegisterOtherForLayout = 2,
    kRegisterSelfForGraphic = 3,
    kUnregisterSelf = 4
};

// A queued element that is not an engine object (as layout requests are).
class TestElement : public corvid::Object
{
public:
    oe::Transform* m_Transform = nullptr;
    // Read only by kRegisterOtherForLayout, which queues it from inside this element's own
    // Rebuild.
    corvid::Object* m_Other = nullptr;
    int32_t m_Id = 0;
    // The passes in the expected sequences run from 0 to 4, so -1 matches none of them and the
    // action stays idle until a test picks a pass.
    int32_t m_ActionPass = -1;
    int32_t m_Action = kNothing;

    // Takes the transform as it is given; null will do for tests that use the element only as a
    // set item and never queue it.
    static TestElement* New(int32_t id, oe::Transform* transform)
    {
        TestElement* element = static_cast<TestElement*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<TestElement>::Get())));
        element->m_Id = id;
        element->m_Transform = transform;
        return element;
    }
    // Writes "id:pass" and then, in the chosen pass only, acts on the registry while the registry
    // is in the middle of its own loop.
    void Rebuild(CanvasUpdate pass)
    {
        // Recorded before the action, so a pass that throws still leaves its entry: the throwing
        // case expects "1:1" in its list.
        Seen().push_back(std::to_string(m_Id) + ":" + std::to_string(int(pass)));
        if (int32_t(pass) != m_ActionPass)
            return;
        ICanvasElement* self = corvid::FromObject<ICanvasElement>(this);
        switch (m_Action)
        {
        case kThrow:
            // Raising leaves Rebuild, so the next case is not entered: the throwing case expects
            // no entry of element 2 although m_Other is set.
            corvid::RaiseException("System", "InvalidOperationException", "element %d failed", m_Id);
        case kRegisterOtherForLayout:
            CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(corvid::FromObject<ICanvasElement>(m_Other));
            break;
        case kRegisterSelfForGraphic:
            // The answer goes into the same list as the passes, which fixes its place among them.
            // In pass 3 it is "refused", as the graphics are already rebuilding; in pass 1 it is
            // "accepted" and passes 3 and 4 follow in the same update.
            Seen().push_back(CanvasUpdateRegistry::TryRegisterCanvasElementForGraphicRebuild(self) ? "accepted"
                                                                                                   : "refused");
            break;
        case kUnregisterSelf:
            // Called in pass 1, this does not take the element out of the layout queue: one
            // message is logged and "1:2" and "1:layout done" still follow. The graphic completion
            // does arrive at once, hence "1:graphic done" between passes 1 and 2.
            CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(self);
            break;
        }
    }
    oe::Transform* get_transform() { return m_Transform; }
    void LayoutComplete() { Seen().push_back(std::to_string(m_Id) + ":layout done"); }
    void GraphicUpdateComplete() { Seen().push_back(std::to_string(m_Id) + ":graphic done"); }
    // This element has no engine object behind it that could be destroyed, so it always reports
    // itself alive.
    bool IsDestroyed() { return false; }
};

// A queued element that is a behaviour: destroyed with its game object.
class TestBehaviourElement : public oe::EventSystems::UIBehaviour
{
public:
    void Rebuild(CanvasUpdate pass) { Seen().push_back("behaviour:" + std::to_string(int(pass))); }
    void LayoutComplete() { Seen().push_back("behaviour:layout done"); }
    void GraphicUpdateComplete() { Seen().push_back("behaviour:graphic done"); }
};

// Describes both classes to the runtime, then adds the operations of each to CanvasElementTable
// under its class. A new kind of test element needs both steps here.
void PopulateRegistryTestScripts(corvid::Image* image)
{
    using namespace corvid;
    const Class* element = ClassOf<ICanvasElement>::Get();
    CORVID_CLASS(image, TestElement, "UITests", "TestElement")
        .Implements(element)
        .Field("m_Transform", &TestElement::m_Transform)
        .Field("m_Other", &TestElement::m_Other)
        .Field("m_Id", &TestElement::m_Id)
        .Field("m_ActionPass", &TestElement::m_ActionPass)
        .Field("m_Action", &TestElement::m_Action)
        .Method<&TestElement::Rebuild>("Rebuild", kMethodVirtual)
        .Method<&TestElement::get_transform>("get_transform", kMethodVirtual)
        .Method<&TestElement::LayoutComplete>("LayoutComplete", kMethodVirtual)
        .Method<&TestElement::GraphicUpdateComplete>("GraphicUpdateComplete", kMethodVirtual)
        .Method<&TestElement::IsDestroyed>("IsDestroyed", kMethodVirtual)
        .Register();
    CORVID_CLASS(image, TestBehaviourElement, "UITests", "TestBehaviourElement")
        .Parent<oe::EventSystems::UIBehaviour>()
        .Implements(element)
        .Method<&TestBehaviourElement::Rebuild>("Rebuild", kMethodVirtual)
        .Method<&TestBehaviourElement::LayoutComplete>("LayoutComplete", kMethodVirtual)
        .Method<&TestBehaviourElement::GraphicUpdateComplete>("GraphicUpdateComplete", kMethodVirtual)
        .Register();
    oe::UI::CanvasElementTable::Add(ClassOf<TestElement>::Get(), oe::UI::CanvasElementOperationsOf<TestElement>());
    oe::UI::CanvasElementTable::Add(ClassOf<TestBehaviourElement>::Get(),
                                    oe::UI::CanvasElementOperationsOf<TestBehaviourElement>());
}
// The initialiser does the work: it hands the populate step to the test support when this
// namespace's constants are initialised. The constant itself is not read in these tests.
const bool s_Populated = ui_test_support::AddPopulateStep(&PopulateRegistryTestScripts);

class CanvasUpdateRegistryTest : public ui_test_support::UITest
{
protected:
    void TearDown() override
    {
        // Nothing a test left queued reaches the next one.
        CanvasUpdateRegistry::get_instance()->PerformUpdate();
        // The base part comes last, so callbacks set off by the final update still meet the
        // fixture as the test left it.
        UITest::TearDown();
    }

    // An element whose transform is depth levels below a new root.
    TestElement* ElementAtDepth(int32_t id, int depth)
    {
        GameObject* parent = nullptr;
        // The bound is inclusive: depth 0 makes just the root, and depth 3 makes Level0 to Level3,
        // each the child of the one before. A negative depth would leave parent null for the
        // lookup below, so depth must be at least 0.
        for (int level = 0; level <= depth; ++level)
            parent = MakeRect(("Level" + std::to_string(level)).c_str(), parent, Vector2f(10, 10));
        return TestElement::New(id, Script<oe::Transform>(parent->QueryComponent<Transform>()));
    }
    static ICanvasElement* AsElement(corvid::Object* object) { return corvid::FromObject<ICanvasElement>(object); }
    // Copies the items out by index, so a comparison checks their order as well as their presence.
    // The set's GetEnumerator raises, which rules out a range loop.
    static std::vector<corvid::Object*> Items(IndexedSet* set)
    {
        std::vector<corvid::Object*> items;
        for (int32_t i = 0; i < set->get_Count(); ++i)
            items.push_back(set->get_Item(i));
        return items;
    }
};

TEST_F(CanvasUpdateRegistryTest, RemovalMovesTheLastItemIntoTheFreedPlace)
{
    // The ids 1 to 5 serve as sort keys and as the predicate's input further down.
    TestElement* a = TestElement::New(1, nullptr);
    TestElement* b = TestElement::New(2, nullptr);
    TestElement* c = TestElement::New(3, nullptr);
    TestElement* d = TestElement::New(4, nullptr);
    TestElement* x = TestElement::New(5, nullptr);
    IndexedSet* set = IndexedSet::New();
    for (corvid::Object* item : {a, b, c, d})
        EXPECT_TRUE(set->AddUnique(item));
    // A duplicate is turned down with false and the count stays at 4.
    EXPECT_FALSE(set->AddUnique(c));
    EXPECT_EQ(4, set->get_Count());

    EXPECT_TRUE(set->Remove(b));
    // From a, b, c, d the last item d drops into b's index 1, and c keeps index 2. Removal
    // therefore does not preserve order.
    EXPECT_EQ((std::vector<corvid::Object*>{a, d, c}), Items(set));
    EXPECT_EQ(1, set->IndexOf(d));
    EXPECT_FALSE(set->Remove(b));
    EXPECT_EQ(-1, set->IndexOf(b));
    EXPECT_TRUE(set->Remove(c)); // the last one just goes
    EXPECT_EQ((std::vector<corvid::Object*>{a, d}), Items(set));

    // Index 1 holds d at this point. Replacing it has to drop d from the lookup as well as add x,
    // which the next two checks cover.
    set->set_Item(1, x);
    EXPECT_FALSE(set->Contains(d));
    EXPECT_EQ(1, set->IndexOf(x));

    // Sorting renumbers every item.
    set->AddUnique(c);
    // The set is now a, x, c, b with ids 1, 5, 3, 2, so the sort has real work to do and should
    // give 1, 2, 3, 5.
    set->AddUnique(b);
    set->Sort([](corvid::Object* l, corvid::Object* r)
              { return static_cast<TestElement*>(l)->m_Id - static_cast<TestElement*>(r)->m_Id; });
    EXPECT_EQ((std::vector<corvid::Object*>{a, b, c, x}), Items(set));
    // The lookup from item to index is checked against the list, since a sort that moved only the
    // list would leave IndexOf with stale answers.
    for (int32_t i = 0; i < set->get_Count(); ++i)
        EXPECT_EQ(i, set->IndexOf(set->get_Item(i)));

    // A predicate true for A and for the item moved into A's place removes both.
    set->RemoveAll([](corvid::Object* item, void*) { return static_cast<TestElement*>(item)->m_Id != 3; }, nullptr);
    // With swap removal, a goes and x takes index 0; x matches too and goes, bringing c to index
    // 0, where it stays; b goes last. A scan that stepped past index 0 after the first removal
    // would leave x behind.
    EXPECT_EQ((std::vector<corvid::Object*>{c}), Items(set));
    set->RemoveAll([](corvid::Object*, void*) { return true; }, nullptr);
    EXPECT_EQ(0, set->get_Count());

    // The message starts with the exception's type name; 21 is the length of
    // "NotSupportedException" and 27 that of "ArgumentOutOfRangeException".
    EXPECT_EQ("NotSupportedException", Message([&] { set->Insert(0, a); }).substr(0, 21));
    EXPECT_EQ("NotSupportedException", Message([&] { set->GetEnumerator(); }).substr(0, 21));
    // The set has just been emptied, so even index 0 is out of range.
    EXPECT_EQ("ArgumentOutOfRangeException", Message([&] { set->get_Item(0); }).substr(0, 27));
}

TEST_F(CanvasUpdateRegistryTest, LayoutRunsParentsFirstInEveryPassThenTheGraphicPasses)
{
    // Each id here equals the depth, and the three are queued as 3, 1, 2. The expected 1, 2, 3 can
    // therefore come only from ordering by depth, not from the order of registration.
    TestElement* deep = ElementAtDepth(3, 3);
    TestElement* top = ElementAtDepth(1, 1);
    TestElement* middle = ElementAtDepth(2, 2);
    TestElement* graphic = ElementAtDepth(7, 0);
    for (TestElement* element : {deep, top, middle})
        EXPECT_TRUE(CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild(AsElement(element)));
    // A second request for a queued element returns false, and the element still runs once per
    // pass, not twice.
    EXPECT_FALSE(CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild(AsElement(top)));
    EXPECT_TRUE(CanvasUpdateRegistry::TryRegisterCanvasElementForGraphicRebuild(AsElement(graphic)));
    EXPECT_FALSE(CanvasUpdateRegistry::TryRegisterCanvasElementForGraphicRebuild(AsElement(graphic)));

    CanvasUpdateRegistry::get_instance()->PerformUpdate();
    // Each pass visits every element before the next pass starts, and the layout completions come
    // after pass 2 and before the first graphic pass.
    EXPECT_EQ((std::vector<std::string>{"1:0", "2:0", "3:0", "1:1", "2:1", "3:1", "1:2", "2:2", "3:2", "1:layout done",
                                        "2:layout done", "3:layout done", "7:3", "7:4", "7:graphic done"}),
              Seen());
    EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingLayout());
    EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingGraphics());

    // Both queues are empty afterwards: the next update does nothing.
    Seen().clear();
    CanvasUpdateRegistry::get_instance()->PerformUpdate();
    EXPECT_TRUE(Seen().empty());
}

TEST_F(CanvasUpdateRegistryTest, RegistrationsDuringThePassesFollowTheirQueuesRules)
{
    // One row describes a single update: what element 1 does, in which pass, which queue it starts
    // in, and what must be recorded and logged.
    struct Case
    {
        const char* name;
        ElementAction action;
        int32_t pass;
        bool graphicQueue;
        std::vector<std::string> seen;
        // Null means that nothing at all may be logged; otherwise exactly one message must contain
        // this text.
        const char* logged;
    };
    // A throw in pass 1 costs the element only the rest of that call: pass 2 and the completion
    // still come. An element queued for layout during pass 1 joins that same pass, so element 2
    // has "2:1" and "2:2" but no "2:0".
    const Case cases[] = {
        {"throws in pass 1", kThrow, 1, false, {"1:0", "1:1", "1:2", "1:layout done"}, "element 1 failed"},
        {"queues a layout element in pass 1",
         kRegisterOtherForLayout,
         1,
         false,
         {"1:0", "1:1", "2:1", "1:2", "2:2", "1:layout done", "2:layout done"},
         nullptr},
        {"queues itself for graphics in pass 3",
         kRegisterSelfForGraphic,
         3,
         true,
         {"1:3", "refused", "1:4", "1:graphic done"},
         "while the graphics are rebuilding"},
        {"queues itself for graphics in pass 1",
         kRegisterSelfForGraphic,
         1,
         false,
         {"1:0", "1:1", "accepted", "1:2", "1:layout done", "1:3", "1:4", "1:graphic done"},
         nullptr},
        {"leaves its queue in pass 1",
         kUnregisterSelf,
         1,
         false,
         {"1:0", "1:1", "1:graphic done", "1:2", "1:layout done"},
         "while the queue is rebuilding"},
    };
    for (const Case& c : cases)
    {
        // All rows share one test body, so both records are emptied before each row; otherwise the
        // entries of earlier rows would count against it.
        Seen().clear();
        Logged().clear();
        TestElement* element = ElementAtDepth(1, 0);
        element->m_Action = c.action;
        element->m_ActionPass = c.pass;
        // Set for every row, though only the row that queues another element reads it. It sits at
        // depth 1 against element 1's depth 0, so it sorts after it.
        element->m_Other = ElementAtDepth(2, 1);
        if (c.graphicQueue)
            CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(AsElement(element));
        else
            CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(AsElement(element));
        CanvasUpdateRegistry::get_instance()->PerformUpdate();
        EXPECT_EQ(c.seen, Seen()) << c.name;
        if (c.logged)
            EXPECT_EQ(1, CountLogged(c.logged)) << c.name;
        else
            EXPECT_TRUE(Logged().empty()) << c.name;
    }
}

TEST_F(CanvasUpdateRegistryTest, ADestroyedBehaviourLeavesTheQueueWithItsCompletionAndIsNeverRebuilt)
{
    GameObject* go = MakeRect("Graphic", nullptr, Vector2f(10, 10));
    // The namespace and class name must match the strings given at registration above, or the
    // lookup finds no script.
    corvid::Object* element = AddBehaviour(*go, "UITestScripts.dll", "UITests", "TestBehaviourElement");
    ASSERT_NE(nullptr, element);
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(AsElement(element));
    // Destroyed while still queued and before any update, so the registry meets the dead element
    // on its first pass over the queue.
    DestroyObjectHighLevel(go);

    CanvasUpdateRegistry::get_instance()->PerformUpdate();
    // Neither "behaviour:3" nor "behaviour:4" appears, but the completion is still delivered,
    // once.
    EXPECT_EQ((std::vector<std::string>{"behaviour:graphic done"}), Seen());
}

TEST_F(CanvasUpdateRegistryTest, TheCanvasManagersWillRenderStepRunsTheUpdate)
{
    TestElement* element = ElementAtDepth(4, 0);
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(AsElement(element));
    // The test does not call PerformUpdate before its check, so these entries show that the
    // manager's step reached the registry.
    UI::GetCanvasManager().WillRenderCanvases();
    EXPECT_EQ((std::vector<std::string>{"4:3", "4:4", "4:graphic done"}), Seen());
}
} // namespace canvas_update_registry_tests
