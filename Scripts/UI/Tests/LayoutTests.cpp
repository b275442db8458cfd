// The layout queries and the rebuilder: the priority rule over a rectangle's
// elements, the root a mark climbs to, one request per root, and the order
// of the four sub-passes.
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/Fitters.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/LayoutGroup.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "corvid/ClassBuilder.h"

#include <functional>
#include <string>
#include <vector>

namespace layout_tests
{
namespace oe = OrreryEngine;
using oe::UI::CanvasUpdateRegistry;
using oe::UI::LayoutElement;
using oe::UI::LayoutRebuilder;
using oe::UI::LayoutUtility;
using ui_test_support::Seen;

// The objects' names in what the test classes record.
enum Tag : int32_t
{
    // The values index kNames in Named, so a new tag needs a name at the same place there. 0 is
    // the default tag and prints as "?".
    kUnnamed,
    kRoot,
    kFit,
    kA,
    kB,
    kC,
    kD,
    kOuter,
    kInner,
    kFitted,
    kOther,
    kGroup,
};
// The tag isn't range-checked; it must be one of the enum's values.
std::string Named(const char* what, int32_t tag)
{
    static const char* const kNames[] = {"?", "root",  "fit",   "a",      "b",     "c",
                                         "d", "outer", "inner", "fitted", "other", "group"};
    return std::string(what) + " " + kNames[tag];
}

// Content that asks for sizes at priority 0, as images and texts do.
class TestSizes : public oe::EventSystems::UIBehaviour
{
public:
    // -1 means the size is not set, and the queries skip it. A test fills in just the sizes its
    // case is about.
    float m_MinWidth = -1, m_PreferredWidth = -1, m_FlexibleWidth = -1;
    float m_MinHeight = -1, m_PreferredHeight = -1, m_FlexibleHeight = -1;
    int32_t m_Priority = 0;
    int32_t m_Tag = kUnnamed;

    float get_minWidth() { return m_MinWidth; }
    float get_preferredWidth() { return m_PreferredWidth; }
    float get_flexibleWidth() { return m_FlexibleWidth; }
    float get_minHeight() { return m_MinHeight; }
    float get_preferredHeight() { return m_PreferredHeight; }
    float get_flexibleHeight() { return m_FlexibleHeight; }
    int32_t get_layoutPriority() { return m_Priority; }
    // The calculation only logs itself, since the sizes are assigned by the tests. The log shows
    // when the rebuilder called it and for which object.
    void CalculateLayoutInputHorizontal() { Seen().push_back(Named("calcH", m_Tag)); }
    void CalculateLayoutInputVertical() { Seen().push_back(Named("calcV", m_Tag)); }
};
// A group: an element that controls its children.
class TestGroup : public TestSizes
{
public:
    // Logs the call and moves no child, so tests with this group check order and roots and never
    // positions.
    void SetLayoutHorizontal() { Seen().push_back(Named("setH", m_Tag)); }
    void SetLayoutVertical() { Seen().push_back(Named("setV", m_Tag)); }
};
// A self-controller, as the size fitters are.
class TestFitter : public oe::EventSystems::UIBehaviour
{
public:
    // A separate tag, not shared with TestSizes, lets a fitter and a group sit on one object and
    // still be told apart in the log.
    int32_t m_Tag = kUnnamed;
    void SetLayoutHorizontal() { Seen().push_back(Named("fitH", m_Tag)); }
    void SetLayoutVertical() { Seen().push_back(Named("fitV", m_Tag)); }
};

void PopulateLayoutTestScripts(corvid::Image* image)
{
    using namespace corvid;
    using namespace oe::UI;
    // The fields are registered here once. TestGroup names TestSizes as its parent and repeats
    // neither the fields nor the element interface.
    CORVID_CLASS(image, TestSizes, "UITests", "TestSizes")
        .Parent<oe::EventSystems::UIBehaviour>()
        .Implements(ClassOf<ILayoutElement>::Get())
        .Field("m_MinWidth", &TestSizes::m_MinWidth)
        .Field("m_PreferredWidth", &TestSizes::m_PreferredWidth)
        .Field("m_FlexibleWidth", &TestSizes::m_FlexibleWidth)
        .Field("m_MinHeight", &TestSizes::m_MinHeight)
        .Field("m_PreferredHeight", &TestSizes::m_PreferredHeight)
        .Field("m_FlexibleHeight", &TestSizes::m_FlexibleHeight)
        .Field("m_Priority", &TestSizes::m_Priority)
        .Field("m_Tag", &TestSizes::m_Tag)
        .Register();
    CORVID_CLASS(image, TestGroup, "UITests", "TestGroup")
        .Parent<TestSizes>()
        .Implements(ClassOf<ILayoutGroup>::Get())
        .Register();
    CORVID_CLASS(image, TestFitter, "UITests", "TestFitter")
        .Parent<oe::EventSystems::UIBehaviour>()
        .Implements(ClassOf<ILayoutSelfController>::Get())
        .Field("m_Tag", &TestFitter::m_Tag)
        .Register();
    // The tables connect the classes to the layout code. TestGroup has no element entry of its
    // own, yet the rebuild test still expects its calculations, so the entry of its base class has
    // to serve it.
    LayoutTables::AddElement(ClassOf<TestSizes>::Get(), LayoutElementOperationsOf<TestSizes>());
    // The two flags match the interfaces registered above: true, false for the class that
    // implements ILayoutGroup and true in the second place for the ILayoutSelfController.
    LayoutTables::AddController(ClassOf<TestGroup>::Get(), LayoutControllerOperationsOf<TestGroup, true, false>());
    LayoutTables::AddController(ClassOf<TestFitter>::Get(), LayoutControllerOperationsOf<TestFitter, false, true>());
}
// Runs during static initialization, so the step is in place before the first test starts.
const bool s_Populated = ui_test_support::AddPopulateStep(&PopulateLayoutTestScripts);

class LayoutTest : public ui_test_support::UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // The registry is a single shared instance. Requests still waiting in it would show up in
        // QueuedRoots and spoil the first comparison.
        Flush();
        Seen().clear();
    }
    void TearDown() override
    {
        // Runs before the base class tears down, so queued requests are completed while their
        // rectangles still exist.
        Flush();
        UITest::TearDown();
    }
    static void Flush() { CanvasUpdateRegistry::get_instance()->PerformUpdate(); }

    template <class T> T* Add(GameObject* go, const char* className, int32_t tag = kUnnamed)
    {
        // The tag is assigned after the component is added, so anything logged during the adding
        // carries "?". A null result is passed on for the caller to check.
        T* added = static_cast<T*>(AddBehaviour(*go, "UITestScripts.dll", "UITests", className));
        if (added)
            added->m_Tag = tag;
        return added;
    }
    static LayoutElement* AddElement(GameObject* go)
    {
        return static_cast<LayoutElement*>(
            AddBehaviour(*go, "OrreryEngine.UI.dll", "OrreryEngine.UI", "LayoutElement"));
    }
    static oe::RectTransform* Rect(GameObject* go)
    {
        return Script<oe::RectTransform>(go->QueryComponent<UI::RectTransform>());
    }
    // The roots of the queued layout requests, in queue order.
    static std::vector<oe::RectTransform*> QueuedRoots()
    {
        std::vector<oe::RectTransform*> roots;
        auto queue = CanvasUpdateRegistry::get_instance()->LayoutQueue();
        // The cast is unchecked: this may be called only while every entry of the layout queue is
        // a LayoutRebuilder. The order is kept, so callers can compare it with the order of their
        // marks.
        for (int32_t i = 0; i < queue.get_Count(); ++i)
            roots.push_back(static_cast<LayoutRebuilder*>(corvid::ToObject(queue.get_Item(i)))->m_LayoutRoot);
        return roots;
    }
};

TEST_F(LayoutTest, TheHighestPriorityThatSetsASizeWinsAndEqualPrioritiesTakeTheLargest)
{
    struct Case
    {
        const char* name;
        float elementMin, elementPreferred;
        int32_t elementPriority;
        bool elementEnabled;
        float min, preferred;
    };
    // The content asks for preferred width 50 at priority 0 and sets no minimum.
    const Case cases[] = {
        {"a fresh element sets nothing", -1, -1, 1, true, 0, 50},
        {"higher priority, smaller value", -1, 20, 1, true, 0, 20},
        {"equal priority, larger value", -1, 20, 0, true, 0, 50},
        {"equal priority, the element larger", -1, 70, 0, true, 0, 70},
        {"a disabled element is ignored", 30, 20, 1, false, 0, 50},
        {"the preferred size is never below the minimum", 80, 40, 1, true, 80, 80},
    };
    // Each row uses a new object, so nothing carries over. At priority 1 an unset -1 is passed
    // over and the content's 50 counts, while a set 20 wins although it is smaller. At priority 0
    // the two compete by size: 20 against 50 gives 50, and 70 against 50 gives 70. In the last row
    // the element's preferred 40 is raised to its minimum of 80.
    for (const Case& c : cases)
    {
        GameObject* go = MakeRect("Item", nullptr, Vector2f(10, 10));
        TestSizes* content = Add<TestSizes>(go, "TestSizes");
        LayoutElement* element = AddElement(go);
        ASSERT_NE(nullptr, content);
        ASSERT_NE(nullptr, element);
        content->m_PreferredWidth = 50;
        element->set_minWidth(c.elementMin);
        element->set_preferredWidth(c.elementPreferred);
        element->set_layoutPriority(c.elementPriority);
        // Disabled last, after its values are set, so the row shows that set values are ignored
        // and not that they are absent.
        element->set_enabled(c.elementEnabled);
        EXPECT_EQ(c.min, LayoutUtility::GetMinWidth(Rect(go))) << c.name;
        EXPECT_EQ(c.preferred, LayoutUtility::GetPreferredWidth(Rect(go))) << c.name;
        // Axis 0 has to agree with the width query called directly.
        EXPECT_EQ(c.preferred, LayoutUtility::GetPreferredSize(Rect(go), 0)) << c.name;
    }

    // The source is the element that supplied the value; heights are read on any other axis.
    GameObject* go = MakeRect("Item", nullptr, Vector2f(10, 10));
    TestSizes* content = Add<TestSizes>(go, "TestSizes");
    // The fresh element has the higher priority but sets nothing, so the content must still be
    // named as the source.
    AddElement(go);
    content->m_PreferredHeight = 30;
    content->m_FlexibleHeight = 2;
    corvid::Object* source = nullptr;
    EXPECT_EQ(30.0f, LayoutUtility::GetLayoutProperty(Rect(go), &oe::UI::LayoutElementOperations::preferredHeight, 0.0f,
                                                      source));
    EXPECT_EQ(static_cast<corvid::Object*>(content), source);
    // 7 is no real axis. Everything except 0 reads the height, so this returns the 30 set above.
    EXPECT_EQ(30.0f, LayoutUtility::GetPreferredSize(Rect(go), 7));
    EXPECT_EQ(2.0f, LayoutUtility::GetFlexibleSize(Rect(go), 1));
    // The flexible width is still -1; the caller gets 0 and not the raw marker.
    EXPECT_EQ(0.0f, LayoutUtility::GetFlexibleSize(Rect(go), 0));
}

TEST_F(LayoutTest, WithoutElementsOrWithoutARectEveryQueryIsZero)
{
    GameObject* bare = MakeRect("Bare", nullptr, Vector2f(10, 10));
    for (int32_t axis : {0, 1})
    {
        EXPECT_EQ(0.0f, LayoutUtility::GetMinSize(Rect(bare), axis));
        EXPECT_EQ(0.0f, LayoutUtility::GetPreferredSize(Rect(bare), axis));
        EXPECT_EQ(0.0f, LayoutUtility::GetFlexibleSize(Rect(bare), axis));
        // A null rectangle is answered with 0 before anything is read from it.
        EXPECT_EQ(0.0f, LayoutUtility::GetPreferredSize(nullptr, axis));
    }
    // The fallback survives only where nothing sets the size; a missing rect gives 0, not the fallback.
    EXPECT_EQ(5.0f, LayoutUtility::GetLayoutProperty(Rect(bare), &oe::UI::LayoutElementOperations::minWidth, 5.0f));
    EXPECT_EQ(0.0f, LayoutUtility::GetLayoutProperty(nullptr, &oe::UI::LayoutElementOperations::minWidth, 5.0f));
}

TEST_F(LayoutTest, AMarkClimbsToTheTopmostUnbrokenGroupAndQueuesOneRequestPerRoot)
{
    // Outer and Inner are nested groups, with Leaf and Sibling inside Inner. Loose and its child
    // have no controller at all, Fitted has only a self-controller, and Other is a second,
    // separate group.
    GameObject* outer = MakeRect("Outer", nullptr, Vector2f(100, 100));
    TestGroup* outerGroup = Add<TestGroup>(outer, "TestGroup", kOuter);
    GameObject* inner = MakeRect("Inner", outer, Vector2f(50, 50));
    Add<TestGroup>(inner, "TestGroup", kInner);
    GameObject* leaf = MakeRect("Leaf", inner, Vector2f(10, 10));
    GameObject* sibling = MakeRect("Sibling", inner, Vector2f(10, 10));
    GameObject* loose = MakeRect("Loose", nullptr, Vector2f(10, 10));
    GameObject* looseChild = MakeRect("LooseChild", loose, Vector2f(10, 10));
    GameObject* fitted = MakeRect("Fitted", nullptr, Vector2f(10, 10));
    Add<TestFitter>(fitted, "TestFitter", kFitted);
    GameObject* other = MakeRect("Other", nullptr, Vector2f(10, 10));
    Add<TestGroup>(other, "TestGroup", kOther);
    // Adding the groups and the fitter queued marks of their own; they have to be gone before the
    // first case counts requests.
    Flush();

    struct Case
    {
        const char* name;
        std::function<void()> mark;
        std::vector<GameObject*> roots;
    };
    // From Leaf the climb passes Inner and ends at Outer, the last group in the chain. With Outer
    // disabled the chain breaks there and Inner becomes the root. That row flushes inside its
    // action, because disabling a group queues a request too, and this would be counted along with
    // the leaf's.
    const Case cases[] = {
        {"a leaf of nested groups", [&] { LayoutRebuilder::MarkLayoutForRebuild(Rect(leaf)); }, {outer}},
        {"twice, and a sibling",
         [&]
         {
             LayoutRebuilder::MarkLayoutForRebuild(Rect(leaf));
             LayoutRebuilder::MarkLayoutForRebuild(Rect(leaf));
             LayoutRebuilder::MarkLayoutForRebuild(Rect(sibling));
         },
         {outer}},
        {"the outer group disabled",
         [&]
         {
             outerGroup->set_enabled(false);
             Flush();
             LayoutRebuilder::MarkLayoutForRebuild(Rect(leaf));
         },
         {inner}},
        {"no group above and no controller", [&] { LayoutRebuilder::MarkLayoutForRebuild(Rect(looseChild)); }, {}},
        {"a self-controller alone", [&] { LayoutRebuilder::MarkLayoutForRebuild(Rect(fitted)); }, {fitted}},
        {"two roots", // each is queued, whatever their hash codes
         [&]
         {
             LayoutRebuilder::MarkLayoutForRebuild(Rect(fitted));
             LayoutRebuilder::MarkLayoutForRebuild(Rect(other));
         },
         {fitted, other}},
        {"a null rect", [&] { LayoutRebuilder::MarkLayoutForRebuild(nullptr); }, {}},
    };
    for (const Case& c : cases)
    {
        c.mark();
        std::vector<oe::RectTransform*> expected;
        for (GameObject* root : c.roots)
            expected.push_back(Rect(root));
        // Compares both the number of roots and their order, so a duplicate request for one root
        // fails as well.
        EXPECT_EQ(expected, QueuedRoots()) << c.name;
        // A mark for a root that is already queued must give its request back to the pool. Three
        // marks under Outer therefore leave one active request, not three.
        EXPECT_EQ(int32_t(expected.size()), LayoutRebuilder::s_RequestPool->get_countActive()) << c.name;
        Flush();
        EXPECT_TRUE(QueuedRoots().empty()) << c.name;
        // After the pass every request has been returned, so the pool count is 0 again.
        EXPECT_EQ(0, LayoutRebuilder::s_RequestPool->get_countActive()) << c.name;
        // Undoes the row that disabled Outer. Enabling it marks its layout again, hence the second
        // flush before the next row.
        outerGroup->set_enabled(true);
        Flush();
    }
}

TEST_F(LayoutTest, ARebuildCalculatesChildrenFirstAndControlsParentsFirstSelfBeforeGroup)
{
    GameObject* root = MakeRect("Root", nullptr, Vector2f(100, 100));
    Add<TestGroup>(root, "TestGroup", kRoot);
    // The fitter is added after the group but is expected to act before it, so the order can't
    // come from the order of the components.
    Add<TestFitter>(root, "TestFitter", kFit);
    Add<TestGroup>(MakeRect("A", root, Vector2f(10, 10)), "TestGroup", kA);
    GameObject* b = MakeRect("B", root, Vector2f(10, 10));
    Add<TestSizes>(b, "TestSizes", kB); // an element without control: its child is calculated, not controlled
    Add<TestGroup>(MakeRect("C", b, Vector2f(10, 10)), "TestGroup", kC);
    // D is a disabled group. It must appear nowhere in the log, neither calculated nor controlled.
    TestGroup* disabled = Add<TestGroup>(MakeRect("D", root, Vector2f(10, 10)), "TestGroup", kD);
    disabled->set_enabled(false);
    Flush();
    // The flush has just rebuilt this tree and logged it; without the clear the expected list
    // would follow those entries.
    Seen().clear();

    LayoutRebuilder::ForceRebuildLayoutImmediate(Rect(root));
    // Calculation goes bottom up: A, then C before its parent B, then Root. Control goes top down:
    // the fitter, Root's group, then A. C is calculated but not controlled, because B has no
    // controller and the descent stops there. The horizontal axis is finished before the vertical
    // one starts, so heights can depend on the final widths.
    const std::vector<std::string> expected = {
        "calcH a", "calcH c", "calcH b", "calcH root", "fitH fit", "setH root", "setH a",
        "calcV a", "calcV c", "calcV b", "calcV root", "fitV fit", "setV root", "setV a",
    };
    EXPECT_EQ(expected, Seen());
    EXPECT_TRUE(QueuedRoots().empty()); // nothing queued
    // The immediate rebuild also borrows a request from the pool and must have returned it.
    EXPECT_EQ(0, LayoutRebuilder::s_RequestPool->get_countActive());

    // A queued request acts in the layout pass only, and its completion clears it.
    LayoutRebuilder::MarkLayoutForRebuild(Rect(root));
    ASSERT_EQ(1u, QueuedRoots().size());
    // The pointer is kept past the flush, so the request's cleared state can be read once it is
    // done.
    LayoutRebuilder* request = static_cast<LayoutRebuilder*>(
        corvid::ToObject(CanvasUpdateRegistry::get_instance()->LayoutQueue().get_Item(0)));
    Seen().clear();
    // These are the passes other than the layout pass. The request is called in each of them and
    // must do nothing.
    for (oe::UI::CanvasUpdate pass : {oe::UI::CanvasUpdate::Prelayout, oe::UI::CanvasUpdate::PostLayout,
                                      oe::UI::CanvasUpdate::PreRender, oe::UI::CanvasUpdate::LatePreRender})
        request->Rebuild(pass);
    EXPECT_TRUE(Seen().empty());
    Flush();
    // The queued path runs the same four sub-passes in the same order as the immediate rebuild.
    EXPECT_EQ(expected, Seen());
    // A completed request must let go of its rectangle, or it would hold on to it while waiting in
    // the pool for reuse.
    EXPECT_EQ(nullptr, request->get_transform());
    EXPECT_TRUE(request->IsDestroyed());
}

TEST_F(LayoutTest, AnElementMarksItsLayoutOnlyForARealChangeWhileActive)
{
    GameObject* group = MakeRect("Group", nullptr, Vector2f(100, 100));
    Add<TestGroup>(group, "TestGroup", kGroup);
    GameObject* item = MakeRect("Item", group, Vector2f(10, 10));
    LayoutElement* element = AddElement(item);
    ASSERT_NE(nullptr, element);
    // The mark is made by the item but names the group, because the climb from the item ends
    // there.
    EXPECT_EQ(std::vector<oe::RectTransform*>{Rect(group)}, QueuedRoots()); // enabling marks
    Flush();

    element->set_preferredWidth(-1.0f); // the value it has
    element->set_layoutPriority(1);
    element->set_ignoreLayout(false);
    EXPECT_TRUE(QueuedRoots().empty());
    // -1 to 10 is a real change, so the setter marks; the query after the flush then reads the new
    // value.
    element->set_preferredWidth(10.0f);
    EXPECT_EQ(std::vector<oe::RectTransform*>{Rect(group)}, QueuedRoots());
    Flush();
    EXPECT_EQ(10.0f, LayoutUtility::GetPreferredWidth(Rect(item)));

    element->set_enabled(false); // disabling marks once more
    Flush();
    // While disabled the setter stores the value but queues nothing. The getter shows that the 20
    // was not lost.
    element->set_preferredWidth(20.0f);
    EXPECT_TRUE(QueuedRoots().empty());
    EXPECT_EQ(20.0f, element->get_preferredWidth());
}

class LayoutGroupTest : public LayoutTest
{
protected:
    // Both group classes are handled through their common base, so one table of cases can cover
    // rows and columns.
    oe::UI::HorizontalOrVerticalLayoutGroup* MakeGroup(GameObject* go, bool vertical)
    {
        return static_cast<oe::UI::HorizontalOrVerticalLayoutGroup*>(AddBehaviour(
            *go, "OrreryEngine.UI.dll", "OrreryEngine.UI", vertical ? "VerticalLayoutGroup" : "HorizontalLayoutGroup"));
    }
    // A child whose content prefers the size on both axes (no minimum, no flexibility).
    TestSizes* MakeChild(GameObject* parent, float preferred)
    {
        // The 20 x 20 rectangle is the size a child keeps on an axis its group doesn't control.
        // The preferred size is what it gets or is measured by on a controlled axis.
        TestSizes* sizes = Add<TestSizes>(MakeRect("Child", parent, Vector2f(20, 20)), "TestSizes");
        // These are plain field writes and mark no layout, so a test has to force a rebuild to see
        // their effect.
        sizes->m_PreferredWidth = preferred;
        sizes->m_PreferredHeight = preferred;
        return sizes;
    }
    // The child's start from its parent's left edge (axis 0) or down from its top edge (axis 1), and its size.
    static std::pair<float, float> Placed(oe::Component* child, int32_t axis)
    {
        // Turns a pivot position into an edge, and holds once the group has anchored the child to
        // its parent's top left corner. For example, a child 40 high with its pivot in the middle
        // at y = -50 starts 50 - 20 = 30 below the top.
        oe::RectTransform* rect = static_cast<oe::RectTransform*>(child->get_transform());
        const oe::Vector2 size = rect->get_sizeDelta(), position = rect->get_anchoredPosition(),
                          pivot = rect->get_pivot();
        if (axis == 0)
            return {position.x - size.x * pivot.x, size.x};
        return {-position.y - size.y * (1.0f - pivot.y), size.y};
    }
};

TEST_F(LayoutGroupTest, ARowSharesItsLengthByMinimumPreferredAndFlexibleSizes)
{
    struct Case
    {
        const char* name;
        bool vertical;
        float length;
        bool forceExpand;
        int32_t alignment;
        float totalFlexible;
        float size, first, second;
    };
    // Padding is 10 at each end and spacing 10. At length 300 the 170 left over from the preferred
    // 130 is shared as 85 each, so a child gets 135 and the second starts at 10 + 135 + 10 = 155.
    // Centred, half of 170 goes in front: 10 + 85 = 95. At 80 the row is halfway between 30 and
    // 130, so each child gets half of its 50. At 20 it is below the minimum: the children get 0
    // and still keep their padding and spacing.
    const Case cases[] = {
        {"force expand", false, 300, true, 0, 2, 135, 10, 155},
        {"no expand, upper left", false, 300, false, 0, 0, 50, 10, 70},
        {"no expand, centred as one block", false, 300, false, 4, 0, 50, 95, 155},
        {"between minimum and preferred", false, 80, true, 0, 2, 25, 10, 45},
        {"below the minimum: the row overflows", false, 20, true, 0, 2, 0, 10, 20},
        {"a column, force expand", true, 300, true, 0, 2, 135, 10, 155},
        {"a column, no expand, lower middle", true, 300, false, 7, 0, 50, 180, 240},
    };
    for (const Case& c : cases)
    {
        GameObject* go = MakeRect("Group", nullptr, c.vertical ? Vector2f(100, c.length) : Vector2f(c.length, 100));
        oe::UI::HorizontalOrVerticalLayoutGroup* group = MakeGroup(go, c.vertical);
        ASSERT_NE(nullptr, group) << c.name;
        // Only the two sides along the main axis are set, chosen by member pointer, so the same
        // numbers serve rows and columns.
        oe::RectOffset* padding = group->get_padding();
        (padding->*(c.vertical ? &oe::RectOffset::set_top : &oe::RectOffset::set_left))(10);
        (padding->*(c.vertical ? &oe::RectOffset::set_bottom : &oe::RectOffset::set_right))(10);
        group->set_spacing(10);
        // Both axes get the setting, but the cross axis is not checked in this test.
        group->set_childForceExpandWidth(c.forceExpand);
        group->set_childForceExpandHeight(c.forceExpand);
        group->set_childAlignment(c.alignment);
        TestSizes* first = MakeChild(go, 50);
        TestSizes* second = MakeChild(go, 50);
        LayoutRebuilder::ForceRebuildLayoutImmediate(Rect(go));

        const int32_t axis = c.vertical ? 1 : 0;
        // The children set no minimum, which leaves padding and spacing: 10 + 10 + 10. The
        // preferred total adds 50 twice.
        EXPECT_EQ(30.0f, group->GetTotalMinSize(axis)) << c.name;
        EXPECT_EQ(130.0f, group->GetTotalPreferredSize(axis)) << c.name;
        // Force expand counts each child as at least 1 flexible although neither sets a flexible
        // size, hence 2 for the two of them.
        EXPECT_EQ(c.totalFlexible, group->GetTotalFlexibleSize(axis)) << c.name;
        EXPECT_EQ(std::make_pair(c.first, c.size), Placed(first, axis)) << c.name;
        EXPECT_EQ(std::make_pair(c.second, c.size), Placed(second, axis)) << c.name;
    }
}

TEST_F(LayoutGroupTest, TheCrossAxisClampsEachChildAndUncontrolledChildrenKeepTheirSize)
{
    struct Case
    {
        const char* name;
        bool controlHeight, expandHeight;
        float childFlexible;
        float top, height;
    };
    // The group is 100 high and the child prefers 40, so in the middle it starts at (100 - 40) / 2
    // = 30. A flexible child or force expand takes the whole height from 0. Uncontrolled, its own
    // 20 counts and not the preferred 40, which gives (100 - 20) / 2 = 40.
    const Case cases[] = {
        {"preferred height, middle row", true, false, -1, 30, 40},
        {"a flexible child fills the height", true, false, 1, 0, 100},
        {"force expand fills the height", true, true, -1, 0, 100},
        {"uncontrolled: its own height, aligned", false, false, -1, 40, 20},
    };
    for (const Case& c : cases)
    {
        GameObject* go = MakeRect("Group", nullptr, Vector2f(300, 100));
        oe::UI::HorizontalOrVerticalLayoutGroup* group = MakeGroup(go, false);
        group->set_childAlignment(3); // middle left
        group->set_childControlHeight(c.controlHeight);
        group->set_childForceExpandHeight(c.expandHeight);
        // The width is deliberately the other way round from the height rows: the slot expands,
        // but the child isn't resized to fill it.
        group->set_childControlWidth(false);
        group->set_childForceExpandWidth(true);
        TestSizes* child = MakeChild(go, 40);
        child->m_FlexibleHeight = c.childFlexible;
        LayoutRebuilder::ForceRebuildLayoutImmediate(Rect(go));
        EXPECT_EQ(std::make_pair(c.top, c.height), Placed(child, 1)) << c.name;
        // The width is uncontrolled: the child keeps its 20 inside its 300-wide slot, aligned left.
        EXPECT_EQ(std::make_pair(0.0f, 20.0f), Placed(child, 0)) << c.name;
    }
}

TEST_F(LayoutGroupTest, IgnoredAndInactiveChildrenTakeNoPartAndAnEmptyGroupReportsItsPadding)
{
    GameObject* go = MakeRect("Group", nullptr, Vector2f(300, 100));
    oe::UI::HorizontalOrVerticalLayoutGroup* group = MakeGroup(go, false);
    // Four different values, so a side mixed up with another would change a total: 3 + 4 = 7
    // across and 5 + 7 = 12 down.
    group->get_padding()->set_left(3);
    group->get_padding()->set_right(4);
    group->get_padding()->set_top(5);
    group->get_padding()->set_bottom(7);
    group->set_spacing(10);
    LayoutRebuilder::ForceRebuildLayoutImmediate(Rect(go));
    for (int32_t axis : {0, 1})
    {
        const float padding = axis == 0 ? 7.0f : 12.0f; // no spacing subtracted without children
        EXPECT_EQ(padding, group->GetTotalMinSize(axis));
        EXPECT_EQ(padding, group->GetTotalPreferredSize(axis));
        EXPECT_EQ(0.0f, group->GetTotalFlexibleSize(axis));
    }

    TestSizes* kept = MakeChild(go, 50);
    GameObject* ignoredObject = MakeRect("Ignored", go, Vector2f(20, 20));
    // Prefers 50 like the child that is kept, so wrongly counting it would raise the totals.
    Add<TestSizes>(ignoredObject, "TestSizes")->m_PreferredWidth = 50;
    LayoutElement* ignorer = AddElement(ignoredObject);
    ASSERT_NE(nullptr, ignorer);
    ignorer->set_ignoreLayout(true);
    ignorer->set_enabled(false); // a disabled ignorer still removes its object
    TestSizes* inactive = MakeChild(go, 50);
    // The object is deactivated, not just its component, and must disappear from the child list.
    inactive->get_gameObject()->SetActive(false);
    LayoutRebuilder::ForceRebuildLayoutImmediate(Rect(go));
    EXPECT_EQ(1, group->get_rectChildren()->Count());
    // 3 + 4 of padding and one child of 50. Spacing lies between children, so a single child adds
    // none.
    EXPECT_EQ(57.0f, group->GetTotalPreferredSize(0));
    // The one child starts after the left padding and takes the rest of the width: 300 - 7 = 293.
    EXPECT_EQ(std::make_pair(3.0f, 293.0f), Placed(kept, 0));
}

TEST_F(LayoutGroupTest, OnlyRealChangesOfARootGroupMarkItsLayout)
{
    GameObject* outer = MakeRect("Outer", nullptr, Vector2f(300, 100));
    oe::UI::HorizontalOrVerticalLayoutGroup* outerGroup = MakeGroup(outer, false);
    GameObject* inner = MakeRect("Inner", outer, Vector2f(100, 100));
    oe::UI::HorizontalOrVerticalLayoutGroup* innerGroup = MakeGroup(inner, true);
    // Creating the two groups queued marks that would hide whether the setters below queue
    // anything.
    Flush();

    outerGroup->set_spacing(0.0f); // the value it has
    outerGroup->set_childAlignment(0);
    EXPECT_TRUE(QueuedRoots().empty());
    outerGroup->set_spacing(4.0f);
    EXPECT_EQ(std::vector<oe::RectTransform*>{Rect(outer)}, QueuedRoots());
    Flush();

    // A nested group's own size change is left to its root's rebuild, even under a disabled parent group.
    EXPECT_FALSE(innerGroup->get_isRootLayoutGroup());
    // This is a different rule from the climb of a mark, which stops at a disabled group. For the
    // root question a disabled parent group still counts, so the inner group stays nested and
    // queues nothing for its own size change.
    outerGroup->set_enabled(false);
    Flush();
    innerGroup->OnRectTransformDimensionsChange();
    EXPECT_TRUE(QueuedRoots().empty());
    EXPECT_FALSE(innerGroup->get_isRootLayoutGroup());
    EXPECT_TRUE(outerGroup->get_isRootLayoutGroup());
}

class FitterTest : public LayoutTest
{
protected:
    template <class T> static T* AddFitter(GameObject* go, const char* className)
    {
        return static_cast<T*>(AddBehaviour(*go, "OrreryEngine.UI.dll", "OrreryEngine.UI", className));
    }
    // A size delta is the size minus the span of the anchors. It equals the size with point
    // anchors, but is negative for a stretched rectangle smaller than its parent.
    static std::pair<float, float> SizeDelta(GameObject* go)
    {
        const oe::Vector2 size = Rect(go)->get_sizeDelta();
        return {size.x, size.y};
    }
};

TEST_F(FitterTest, AContentSizeFitterTakesTheMinimumOrPreferredSizeInTheControlPass)
{
    using Fit = oe::UI::ContentSizeFitter;
    struct Case
    {
        const char* name;
        Fit::FitMode mode;
        bool stretched, enabled;
        float sizeDeltaX;
    };
    // The content prefers 120. With point anchors the delta is 120 itself; stretched over the
    // 300-wide parent it is 120 - 300 = -180. No minimum is set, so MinSize gives 0. The rows that
    // fit nothing keep the starting 20.
    const Case cases[] = {
        {"preferred, point anchors", Fit::PreferredSize, false, true, 120},
        {"preferred, stretched over the parent", Fit::PreferredSize, true, true, -180},
        {"any other mode acts as preferred", Fit::FitMode(7), false, true, 120},
        {"minimum, which nothing sets", Fit::MinSize, false, true, 0},
        {"no fit leaves the width", Fit::Unconstrained, false, true, 20},
        {"a disabled fitter is stripped", Fit::PreferredSize, false, false, 20},
    };
    for (const Case& c : cases)
    {
        GameObject* parent = MakeRect("Parent", nullptr, Vector2f(300, 100));
        GameObject* go = MakeRect("Fitted", parent, Vector2f(20, 20));
        if (c.stretched)
        {
            Rect(go)->set_anchorMin(oe::Vector2(0, 0));
            Rect(go)->set_anchorMax(oe::Vector2(1, 1));
            // Set after the anchors, so the rectangle starts from a known delta of 20 whatever the
            // anchor change did to it.
            Rect(go)->set_sizeDelta(oe::Vector2(20, 20));
        }
        Add<TestSizes>(go, "TestSizes")->m_PreferredWidth = 120;
        Fit* fitter = AddFitter<Fit>(go, "ContentSizeFitter");
        ASSERT_NE(nullptr, fitter);
        fitter->set_horizontalFit(c.mode);
        fitter->set_enabled(c.enabled);
        LayoutRebuilder::ForceRebuildLayoutImmediate(Rect(go));
        // The vertical mode is never set in these rows, so the height delta has to stay 20 in each
        // of them.
        EXPECT_EQ(std::make_pair(c.sizeDeltaX, 20.0f), SizeDelta(go)) << c.name;
    }

    // A change of mode marks the rectangle for the next layout pass.
    GameObject* go = MakeRect("Marked", nullptr, Vector2f(20, 20));
    Fit* fitter = AddFitter<Fit>(go, "ContentSizeFitter");
    // Removes the mark that adding the fitter caused, so the next check sees the setter alone.
    Flush();
    // This is the mode it already has, so no request is queued.
    fitter->set_verticalFit(Fit::Unconstrained);
    EXPECT_TRUE(QueuedRoots().empty());
    fitter->set_verticalFit(Fit::PreferredSize);
    EXPECT_EQ(std::vector<oe::RectTransform*>{Rect(go)}, QueuedRoots());
}

TEST_F(FitterTest, AnAspectRatioFitterDerivesOneSideOrFitsTheParentAndIgnoresRatiosAtOrBelowZero)
{
    using Aspect = oe::UI::AspectRatioFitter;
    struct Case
    {
        const char* name;
        Aspect::AspectMode mode;
        // Width divided by height.
        float ratio;
        std::pair<float, float> sizeDelta;
    };
    // The rectangle starts 200 x 50 inside a 400 x 100 parent.
    const Case cases[] = {
        {"width drives height", Aspect::WidthControlsHeight, 2, {200, 100}},
        {"height drives width", Aspect::HeightControlsWidth, 2, {100, 50}},
        {"fit inside the parent", Aspect::FitInParent, 2, {-200, 0}},
        {"cover the parent", Aspect::EnvelopeParent, 2, {0, 100}},
        {"a zero ratio changes nothing", Aspect::WidthControlsHeight, 0, {200, 50}},
        {"a negative ratio changes nothing", Aspect::FitInParent, -1, {200, 50}},
    };
    // At ratio 2 a width of 200 gives height 100, and a height of 50 gives width 100. The two
    // parent modes stretch the anchors, so their deltas are relative to 400 x 100. Fitted inside,
    // the rectangle is 200 x 100, which is -200 and 0. Covering, it is 400 x 200, which is 0 and
    // 100.
    for (const Case& c : cases)
    {
        GameObject* parent = MakeRect("Parent", nullptr, Vector2f(400, 100));
        GameObject* go = MakeRect("Fitted", parent, Vector2f(200, 50));
        Aspect* fitter = AddFitter<Aspect>(go, "AspectRatioFitter");
        ASSERT_NE(nullptr, fitter);
        fitter->set_aspectRatio(c.ratio); // mode off: nothing yet
        EXPECT_EQ(std::make_pair(200.0f, 50.0f), SizeDelta(go)) << c.name;
        fitter->set_aspectMode(c.mode); // applied at once
        EXPECT_EQ(c.sizeDelta, SizeDelta(go)) << c.name;
    }

    // An unchanged ratio applies nothing; enabling applies in the next Update, not at once.
    GameObject* go = MakeRect("Fitted", nullptr, Vector2f(200, 50));
    Aspect* fitter = AddFitter<Aspect>(go, "AspectRatioFitter");
    fitter->set_aspectMode(Aspect::WidthControlsHeight);
    // A new fitter has ratio 1, so the width of 200 makes the height 200.
    EXPECT_EQ(std::make_pair(200.0f, 200.0f), SizeDelta(go));
    fitter->set_enabled(false); // so the size change below is not answered at once
    Rect(go)->set_sizeDelta(oe::Vector2(100, 10));
    fitter->set_enabled(true);
    // The rectangle breaks the ratio here on purpose: enabling has only left the work for the next
    // Update.
    EXPECT_EQ(std::make_pair(100.0f, 10.0f), SizeDelta(go));
    fitter->set_aspectRatio(1.0f); // the ratio it has
    EXPECT_EQ(std::make_pair(100.0f, 10.0f), SizeDelta(go));
    // Called by hand in place of a frame. The width of 100 drives the height from 10 to 100.
    fitter->Update();
    EXPECT_EQ(std::make_pair(100.0f, 100.0f), SizeDelta(go));
}

class GridTest : public LayoutGroupTest
{
protected:
    using Grid = oe::UI::GridLayoutGroup;
    Grid* MakeGrid(GameObject* go)
    {
        return static_cast<Grid*>(AddBehaviour(*go, "OrreryEngine.UI.dll", "OrreryEngine.UI", "GridLayoutGroup"));
    }
    // The cells' top-left corners from the grid's top-left corner.
    std::vector<std::pair<float, float>> Cells(const std::vector<TestSizes*>& children)
    {
        std::vector<std::pair<float, float>> cells;
        for (TestSizes* child : children)
            cells.push_back({Placed(child, 0).first, Placed(child, 1).first});
        return cells;
    }
};

TEST_F(GridTest, CellsFillRowsFromTheStartCornerAndTheCountsFollowTheConstraint)
{
    typedef std::vector<std::pair<float, float>> CellList;
    struct Case
    {
        const char* name;
        float width, height;
        int32_t children;
        // Changes one setting of a new grid; whatever it leaves alone keeps its default.
        std::function<void(Grid*)> configure;
        // One expected value for the minimum and the preferred height, because the grid derives
        // its rows from the width it already has and reports the same height for both.
        float minWidth, preferredWidth, height_;
        CellList cells;
    };
    // Cells are 100 x 100. A free grid 250 wide fits two columns, so five children need three
    // rows. Its minimum width is one column, and its preferred width agrees with the square root
    // of the child count rounded up: 5 gives 3 columns, or 300. From the lower right the first
    // child takes the last cell of the 200 x 300 block, (100, 200). With spacing 10, two cells
    // need 100 + 10 + 100 = 210, exactly the width given. The centred block of 200 x 100 starts at
    // (25, 100).
    const Case cases[] = {
        {"free, width 250",
         250,
         300,
         5,
         [](Grid*) {},
         100,
         300,
         300,
         {{0, 0}, {100, 0}, {0, 100}, {100, 100}, {0, 200}}},
        {"from the bottom right",
         250,
         300,
         5,
         [](Grid* g) { g->set_startCorner(Grid::LowerRight); },
         100,
         300,
         300,
         {{100, 200}, {0, 200}, {100, 100}, {0, 100}, {100, 0}}},
        {"column major",
         250,
         200,
         4,
         [](Grid* g) { g->set_startAxis(Grid::Vertical); },
         100,
         200,
         200,
         {{0, 0}, {0, 100}, {100, 0}, {100, 100}}},
        {"two columns, four children: two rows",
         250,
         300,
         4,
         [](Grid* g) { g->set_constraint(Grid::FixedColumnCount); },
         200,
         200,
         200,
         {{0, 0}, {100, 0}, {0, 100}, {100, 100}}},
        {"two rows, five children: three columns",
         400,
         300,
         5,
         [](Grid* g) { g->set_constraint(Grid::FixedRowCount); },
         300,
         300,
         200,
         {{0, 0}, {100, 0}, {200, 0}, {0, 100}, {100, 100}}},
        {"spacing: an exact fit keeps its cell",
         210,
         300,
         3,
         [](Grid* g) { g->set_spacing(oe::Vector2(10, 10)); },
         100,
         210,
         210,
         {{0, 0}, {110, 0}, {0, 110}}},
        {"centred block",
         250,
         300,
         2,
         [](Grid* g) { g->set_childAlignment(4); },
         100,
         200,
         100,
         {{25, 100}, {125, 100}}},
    };
    for (const Case& c : cases)
    {
        GameObject* go = MakeRect("Grid", nullptr, Vector2f(c.width, c.height));
        Grid* grid = MakeGrid(go);
        ASSERT_NE(nullptr, grid) << c.name;
        // Configured before the children exist; the forced rebuild below is what the expectations
        // read.
        c.configure(grid);
        std::vector<TestSizes*> children;
        for (int32_t i = 0; i < c.children; ++i)
            children.push_back(MakeChild(go, 10));
        LayoutRebuilder::ForceRebuildLayoutImmediate(Rect(go));
        EXPECT_EQ(c.minWidth, grid->GetTotalMinSize(0)) << c.name;
        EXPECT_EQ(c.preferredWidth, grid->GetTotalPreferredSize(0)) << c.name;
        EXPECT_EQ(c.height_, grid->GetTotalMinSize(1)) << c.name;
        EXPECT_EQ(c.height_, grid->GetTotalPreferredSize(1)) << c.name;
        // The grid reports -1, the value for a size that isn't set, on both axes and not 0.
        EXPECT_EQ(-1.0f, grid->GetTotalFlexibleSize(0)) << c.name;
        EXPECT_EQ(-1.0f, grid->GetTotalFlexibleSize(1)) << c.name;
        EXPECT_EQ(c.cells, Cells(children)) << c.name;
        EXPECT_EQ(100.0f, Placed(children[0], 0).second) << c.name; // every cell gets the cell size
    }
}

TEST_F(GridTest, CountsBelowOneAndCellsWithoutWidthNeverDivideByZero)
{
    GameObject* go = MakeRect("Grid", nullptr, Vector2f(250, 300));
    Grid* grid = MakeGrid(go);
    for (int32_t count : {0, -3})
    {
        // Counts below 1 are raised to 1 when stored, because the count is later used as a
        // divisor.
        grid->set_constraintCount(count);
        EXPECT_EQ(1, grid->get_constraintCount()) << count;
    }
    // A braced list is evaluated from left to right, so the vector has the same order as the
    // children under the grid.
    std::vector<TestSizes*> children = {MakeChild(go, 10), MakeChild(go, 10), MakeChild(go, 10)};

    // Cells without width all fit one row.
    grid->set_constraint(Grid::Flexible);
    // With no width and no spacing, a cell takes up 0 of the row and can't be used to divide the
    // 250. All three share one row at x = 0, which is why the preferred height is a single cell of
    // 100.
    grid->set_cellSize(oe::Vector2(0, 100));
    LayoutRebuilder::ForceRebuildLayoutImmediate(Rect(go));
    EXPECT_EQ(100.0f, grid->GetTotalPreferredSize(1));
    EXPECT_EQ((std::vector<std::pair<float, float>>{{0, 0}, {0, 0}, {0, 0}}), Cells(children));

    // A fixed column count far above the children, filled column by column: one cell per line at least.
    grid->set_cellSize(oe::Vector2(100, 100));
    grid->set_constraint(Grid::FixedColumnCount);
    // Three children spread over 5000 columns come to less than one cell per column. That count is
    // held at one, so each child opens a column of its own: x = 0, 100 and 200, all in the first
    // row.
    grid->set_constraintCount(5000);
    grid->set_startAxis(Grid::Vertical);
    LayoutRebuilder::ForceRebuildLayoutImmediate(Rect(go));
    EXPECT_EQ((std::vector<std::pair<float, float>>{{0, 0}, {100, 0}, {200, 0}}), Cells(children));
}
} // namespace layout_tests
