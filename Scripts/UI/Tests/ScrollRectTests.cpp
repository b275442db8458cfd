// Scroll views over frames of a fake clock: drags against rubber-band and
// bounded edges, the spring back, inertia and frames without elapsed time, the
// wheel, the normalized position, and the scrollbars' sizes, values and
// visibility.
#include "Scripts/UI/EventData.h"
#include "Scripts/UI/ScrollRect.h"
#include "Scripts/UI/Scrollbar.h"
#include "Scripts/UI/Tests/TimedUITest.h"
#include "Scripts/UI/UIAssembly.h"
#include "corvid/ClassBuilder.h"

#include <cmath>

namespace scroll_rect_tests
{
namespace oe = OrreryEngine;
namespace es = OrreryEngine::EventSystems;
using oe::UI::ScrollRect;
using ui_test_support::Seen;

// Derives from corvid::Object so that the runtime can create it and a delegate can call it. Its
// reports go into the shared Seen() list, which grows with each report from a view made by
// MakeScrollView, so a test that counts reports clears the list first.
class PositionListener : public corvid::Object
{
public:
    // Two floats at three decimals normally fit in 64 characters. snprintf cuts a longer text
    // short instead of writing past the buffer.
    void Changed(oe::Vector2 value)
    {
        char text[64];
        snprintf(text, sizeof(text), "%.3f,%.3f", value.x, value.y);
        Seen().push_back(text);
    }
};

// Makes the listener known to the script runtime. MakeScrollView looks the method up by the string
// "Changed" with one parameter, so the name and signature here must stay in step with that lookup.
void PopulateScrollRectTestScripts(corvid::Image* image)
{
    CORVID_CLASS(image, PositionListener, "UITests", "PositionListener")
        .Method<&PositionListener::Changed>("Changed")
        .Register();
}
// The initializer runs for its side effect: it adds the step while the program's globals are set
// up, before a test can ask for the class. The variable itself is not read.
const bool s_Populated = ui_test_support::AddPopulateStep(&PopulateScrollRectTestScripts);

// Builds scroll views on the canvas and drives them by calling their event handlers and LateUpdate
// directly. m_View and m_Content point to the view made last, so after a second MakeScrollView the
// helpers Anchored and Pointer no longer refer to the first.
class ScrollRectTest : public ui_test_support::TimedUITest
{
protected:
    // A 300 x 300 view (its own rectangle) over content of the given size, the
    // content's top-left corner on the view's top-left corner.
    ScrollRect* MakeScrollView(Vector2f contentSize, ScrollRect::MovementType movement, bool horizontal, bool vertical)
    {
        m_View = MakeRect("Scroll View", m_Canvas, Vector2f(300, 300));
        m_Content = MakeRect("Content", m_View, contentSize);
        // Anchors and pivot all at (0, 1) make the anchored position the offset of the content's
        // top-left corner from the view's. Zero is the start of the scroll range, negative x
        // scrolls right and positive y scrolls down, and the tests' expected values rest on this.
        UI::RectTransform* content = m_Content->QueryComponent<UI::RectTransform>();
        content->SetAnchorMin(Vector2f(0, 1));
        content->SetAnchorMax(Vector2f(0, 1));
        content->SetPivot(Vector2f(0, 1));
        content->SetAnchoredPosition(Vector2f(0, 0));
        auto* scroll =
            static_cast<ScrollRect*>(AddBehaviour(*m_View, kUIScriptAssembly, "OrreryEngine.UI", "ScrollRect"));
        scroll->set_content(Script<oe::RectTransform>(content));
        scroll->set_movementType(movement);
        scroll->set_horizontal(horizontal);
        scroll->set_vertical(vertical);
        // ClassOf gives a pointer to const while the runtime's calls take a plain one, hence the
        // casts here and in the lookup below.
        auto* listener = static_cast<PositionListener*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<PositionListener>::Get())));
        const corvid::Method* changed = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<PositionListener>::Get()), "Changed", 1);
        // Added after the setters above, so the listener hears what changes once the view is
        // configured.
        scroll->get_onValueChanged()->AddListener(
            corvid::Delegate::Create<oe::Events::OrreryAction1<oe::Vector2>>(listener, changed));
        return scroll;
    }
    // The track lies flat, 300 by 20. A test that wants a vertical bar has to resize it, as the
    // one for the resizing view does.
    oe::UI::Scrollbar* MakeScrollbar(GameObject* parent)
    {
        GameObject* track = MakeRect("Scrollbar", parent, Vector2f(300, 20));
        MakeRect("Handle", track, Vector2f(0, 0));
        return static_cast<oe::UI::Scrollbar*>(AddBehaviour(*track, kUIScriptAssembly, "OrreryEngine.UI", "Scrollbar"));
    }
    // Reads the position afresh at each call, so a value needed for a later comparison must be
    // stored first.
    Vector2f Anchored() { return m_Content->QueryComponent<UI::RectTransform>()->GetAnchoredPosition(); }
    // A left-button pointer at the view's centre.
    es::PointerEventData* Pointer(es::PointerEventData::InputButton button = es::PointerEventData::InputButton::Left)
    {
        es::PointerEventData* pointer = es::PointerEventData::New(nullptr);
        pointer->set_button(button);
        // A transform's position is that of its pivot, so adding half of the 300 units on both
        // axes gives the centre only while the view's pivot is its lower-left corner.
        const Vector3f corner = m_View->QueryComponent<UI::RectTransform>()->GetPosition();
        pointer->set_position(oe::Vector2(corner.x + 150, corner.y + 150));
        return pointer;
    }
    // Plays press, drag start and one move, in the order a real drag sends them. The pointer moves
    // only after OnBeginDrag, so the drag starts from the old position and the whole (dx, dy)
    // counts as movement. OnEndDrag is left to the caller: until then the view is still being
    // dragged.
    void DragBy(ScrollRect* scroll, es::PointerEventData* pointer, float dx, float dy)
    {
        scroll->OnInitializePotentialDrag(pointer);
        scroll->OnBeginDrag(pointer);
        pointer->set_position(oe::Vector2(pointer->get_position().x + dx, pointer->get_position().y + dy));
        scroll->OnDrag(pointer);
    }

    GameObject* m_View = nullptr;
    GameObject* m_Content = nullptr;
};

TEST_F(ScrollRectTest, ADragPastTheEdgeStretchesByTheRubberBandOrStopsAtTheBound)
{
    // Both values fit size * (1 - 1 / (1 + 0.55 * |stretch| / size)) with the stretch's sign. For
    // 100 over 300: 0.55 * 100 / 300 = 0.1833, 1 - 1 / 1.1833 = 0.1549, times 300 = 46.48. The
    // result stays below the view's size however far the pull goes.
    EXPECT_NEAR(46.48f, ScrollRect::RubberDelta(100, 300), 0.01f);
    EXPECT_NEAR(-106.45f, ScrollRect::RubberDelta(-300, 300), 0.01f);

    struct Case
    {
        ScrollRect::MovementType movement;
        float expectedY;
    };
    // The content's top sits on the view's top; dragging it down 100 pulls it past that edge.
    const Case cases[] = {{ScrollRect::MovementType::RubberBand, -46.48f},
                          {ScrollRect::MovementType::Bounded, 0.0f},
                          {ScrollRect::MovementType::Unbounded, -100.0f}};
    // Each case gets its own view, so no position or speed carries over from the case before.
    for (const Case& c : cases)
    {
        ScrollRect* scroll = MakeScrollView(Vector2f(300, 1000), c.movement, false, true);
        es::PointerEventData* pointer = Pointer();
        // The 30 sideways is there for the check on x: the horizontal axis is off and must ignore
        // it.
        DragBy(scroll, pointer, 30, -100);
        EXPECT_NEAR(c.expectedY, Anchored().y, 0.01f) << int(c.movement);
        EXPECT_EQ(0.0f, Anchored().x) << "a disabled axis keeps its place";
    }

    // A drag with another button neither starts a drag nor moves anything.
    ScrollRect* scroll = MakeScrollView(Vector2f(300, 1000), ScrollRect::MovementType::RubberBand, false, true);
    // Dragging up by 200 is well within the 700 units of hidden content, so with the left button
    // it would move the content. A position of zero therefore shows that the button was refused,
    // not that an edge held it.
    DragBy(scroll, Pointer(es::PointerEventData::InputButton::Right), 0, 200);
    EXPECT_FALSE(scroll->isDragging);
    EXPECT_EQ(0.0f, Anchored().y);
}

TEST_F(ScrollRectTest, OnReleaseTheRubberBandSpringsBackAndAFrameWithoutTimeChangesNothing)
{
    ScrollRect* scroll = MakeScrollView(Vector2f(300, 1000), ScrollRect::MovementType::RubberBand, false, true);
    es::PointerEventData* pointer = Pointer();
    DragBy(scroll, pointer, 0, -100);
    // Time has to pass between the drag and LateUpdate, as the speed is the distance moved divided
    // by the frame's time.
    Step();
    scroll->LateUpdate(); // measures the drag's speed
    scroll->OnEndDrag(pointer);
    // Drops the reports of the drag itself, so that the count below starts at the release.
    Seen().clear();

    // A frame in which no time passed: neither the speed nor the spring may divide by it.
    Step(0.0);
    scroll->LateUpdate();
    EXPECT_TRUE(std::isfinite(scroll->get_velocity().y));
    EXPECT_NEAR(-46.48f, Anchored().y, 0.01f);

    // The content starts at -46.48 and has to climb towards 0. The small tolerance in the loop
    // allows for float rounding near the edge.
    float previous = Anchored().y;
    for (int frame = 0; frame < 20; ++frame)
    {
        Step();
        scroll->LateUpdate();
        EXPECT_GE(Anchored().y, previous - 1e-3f) << "frame " << frame << " heads back to the edge";
        previous = Anchored().y;
    }
    EXPECT_NEAR(0.0f, Anchored().y, 0.5f) << "back at the edge after a second with smoothing time 0.1 s";
    // The list was last cleared before the frame without time, so a count of 20 also shows that
    // this frame reported nothing.
    EXPECT_EQ(20u, Seen().size()) << "each moving frame reports the normalized position once";
    Seen().clear();
    Step(0.0);
    scroll->LateUpdate();
    EXPECT_TRUE(Seen().empty()) << "nothing moved, so nothing is reported";
}

TEST_F(ScrollRectTest, InertiaKeepsTheDecelerationRatePerSecondUntilBelowOneUnit)
{
    ScrollRect* scroll = MakeScrollView(Vector2f(300, 1000), ScrollRect::MovementType::Unbounded, false, true);
    scroll->set_velocity(oe::Vector2(0, 1000));
    // Moves the fake clock on by a 60th of a second, then lets the time manager read it. The clock
    // must be set before Update, or the frame would not see the new time.
    m_Now += 1.0 / 60;
    m_Clock->Set(m_Now);
    m_Time->Update();
    scroll->LateUpdate();
    // The value fits a rate of 0.135 per second: 1000 * 0.135^(1/60) = 967.18. The content then
    // moves 967.18 / 60 = 16.12 and not 1000 / 60 = 16.67, so the speed is reduced before it is
    // applied.
    EXPECT_NEAR(967.18f, scroll->get_velocity().y, 0.05f);
    EXPECT_NEAR(16.12f, Anchored().y, 0.01f);

    // At a tenth of a second a frame the speed keeps about 0.82 of itself, so it falls from 967 to
    // below 1 in some 35 frames. The limit of 200 only ends the loop if the speed never reaches
    // zero.
    for (int frame = 0; frame < 200 && scroll->get_velocity().y != 0; ++frame)
    {
        Step(0.1);
        scroll->LateUpdate();
    }
    EXPECT_EQ(0.0f, scroll->get_velocity().y) << "stops once below one unit a second";
    const float stopped = Anchored().y;
    Step();
    scroll->LateUpdate();
    EXPECT_EQ(stopped, Anchored().y);

    // While dragging the speed is measured, not applied; a frame without time measures nothing.
    es::PointerEventData* pointer = Pointer();
    DragBy(scroll, pointer, 0, 50);
    EXPECT_EQ(0.0f, scroll->get_velocity().y) << "the press stopped the movement";
    Step(0.1);
    scroll->LateUpdate();
    EXPECT_NEAR(500.0f, scroll->get_velocity().y, 0.5f) << "50 units in a tenth of a second";
    const float dragged = Anchored().y;
    // Moves the pointer on within the same drag, without a new press. The content follows at once
    // in OnDrag, while the speed waits for a LateUpdate with elapsed time; dividing these 20 units
    // by zero would spoil the 500 measured before.
    pointer->set_position(oe::Vector2(pointer->get_position().x, pointer->get_position().y + 20));
    scroll->OnDrag(pointer);
    Step(0.0);
    scroll->LateUpdate();
    EXPECT_FLOAT_EQ(500.0f, scroll->get_velocity().y) << "a frame without time measures nothing";
    EXPECT_FLOAT_EQ(dragged + 20, Anchored().y) << "and applies nothing while dragging";
}

TEST_F(ScrollRectTest, TheWheelAndTheNormalizedPositionMoveTheContent)
{
    // Content of 1000 in a view of 300 leaves 700 hidden, so a normalized position n puts the
    // content at x = -700 * n, and 0.5 gives -350.
    ScrollRect* scroll = MakeScrollView(Vector2f(1000, 300), ScrollRect::MovementType::Unbounded, true, false);
    scroll->set_scrollSensitivity(10);
    es::PointerEventData* wheel = Pointer();
    wheel->set_scrollDelta(oe::Vector2(0, 1));
    scroll->OnScroll(wheel);
    EXPECT_FLOAT_EQ(-10.0f, Anchored().x) << "a vertical step scrolls a horizontal-only view";
    EXPECT_EQ(0.0f, scroll->get_velocity().x);

    scroll->set_horizontalNormalizedPosition(0.5f);
    EXPECT_NEAR(-350.0f, Anchored().x, 1e-3f) << "the view's left edge 350 from the content's";
    EXPECT_NEAR(0.5f, scroll->get_horizontalNormalizedPosition(), 1e-5f);
    scroll->set_horizontalNormalizedPosition(0);
    EXPECT_NEAR(0.0f, Anchored().x, 1e-3f);

    // Content narrower than the view under Bounded: held by its pivot's edge.
    struct Case
    {
        float pivotX;
        float expectedX;
    };
    // The content is 200 wide in a view of 300, which leaves 100 free. Pivot 0 keeps it at the
    // left edge, pivot 1 at the right with its left side at 100, and pivot 0.5 in the middle at
    // 50.
    const Case cases[] = {{0.0f, 0.0f}, {1.0f, 100.0f}, {0.5f, 50.0f}};
    for (const Case& c : cases)
    {
        ScrollRect* narrow = MakeScrollView(Vector2f(200, 300), ScrollRect::MovementType::Bounded, true, false);
        UI::RectTransform* content = m_Content->QueryComponent<UI::RectTransform>();
        content->SetPivot(Vector2f(c.pivotX, 1));
        // The anchored position is that of the pivot, so the pivot's share of the width is added
        // here and taken off again below to get the left side. For pivot 0.5 it is 0.5 * 200 + 40
        // = 140, and the left side starts at 40, away from all three expected places.
        content->SetAnchoredPosition(Vector2f(c.pivotX * 200 + 40, 0)); // 40 right of the left edge
        Step();
        narrow->LateUpdate();
        const float left = Anchored().x - c.pivotX * 200;
        EXPECT_NEAR(c.expectedX, left, 1e-3f) << "pivot " << c.pivotX;
        const float normalized = narrow->get_horizontalNormalizedPosition();
        // With nothing to scroll there is no range to divide by, so the position has to be one of
        // the two ends and not a fraction or NaN.
        EXPECT_TRUE(normalized == 0.0f || normalized == 1.0f) << normalized;
    }
}

TEST_F(ScrollRectTest, TheScrollbarsFollowTheContentAndMoveIt)
{
    ScrollRect* scroll = MakeScrollView(Vector2f(1000, 300), ScrollRect::MovementType::RubberBand, true, false);
    oe::UI::Scrollbar* bar = MakeScrollbar(m_View);
    scroll->set_horizontalScrollbar(bar);
    // The scrollbars are updated here without a frame, so the bounds are measured by hand first.
    // The bar's size is the visible share of the content: 300 / 1000 = 0.3, and with 60 pulled
    // past the edge (300 - 60) / 1000 = 0.24.
    scroll->UpdateBounds();
    scroll->UpdateScrollbars(oe::Vector2(0, 0));
    EXPECT_FLOAT_EQ(0.3f, bar->get_size());
    scroll->UpdateScrollbars(oe::Vector2(-60, 0));
    EXPECT_FLOAT_EQ(0.24f, bar->get_size()) << "pulled 60 past the edge";

    bar->set_value(0.5f);
    EXPECT_NEAR(-350.0f, Anchored().x, 1e-3f) << "the scrollbar moves the content";
    scroll->set_horizontalScrollbar(nullptr);
    // If the bar were still connected, a value of 1 would send the content to -700.
    bar->set_value(1.0f);
    EXPECT_NEAR(-350.0f, Anchored().x, 1e-3f) << "a replaced scrollbar is no longer heard";
    scroll->set_horizontalScrollbar(bar);

    // Five steps: the scrollbar reports its stepped value and pulls the content there in the same frame.
    bar->set_numberOfSteps(5);
    // Five steps allow the values 0, 0.25, 0.5, 0.75 and 1. The 0.3 set here is nearest to 0.25,
    // so the content goes from -210 to -175.
    scroll->set_horizontalNormalizedPosition(0.3f);
    Step();
    scroll->LateUpdate();
    EXPECT_NEAR(0.25f, scroll->get_horizontalNormalizedPosition(), 1e-4f);

    // By axis: a disabled axis hides its scrollbar, whatever the content's width.
    scroll->set_horizontal(false);
    Step();
    scroll->LateUpdate();
    EXPECT_FALSE(bar->get_gameObject()->get_activeSelf());
    scroll->set_horizontal(true);
    Step();
    scroll->LateUpdate();
    EXPECT_TRUE(bar->get_gameObject()->get_activeSelf());
}

TEST_F(ScrollRectTest, AVerticalBarThatResizesTheViewShrinksItOnlyWhileNeeded)
{
    ScrollRect* scroll = MakeScrollView(Vector2f(300, 1000), ScrollRect::MovementType::RubberBand, false, true);
    // The viewport is a child of the scroll rect's object, next to the bar, and takes over the
    // content. It can then shrink to make room for the bar while the scroll rect keeps its size.
    GameObject* viewport = MakeRect("Viewport", m_View, Vector2f(300, 300));
    m_Content->QueryComponent<UI::RectTransform>()->SetParent(viewport->QueryComponent<Transform>());
    oe::UI::Scrollbar* bar = MakeScrollbar(m_View);
    static_cast<oe::RectTransform*>(bar->get_transform())->set_sizeDelta(oe::Vector2(20, 300));
    scroll->set_viewport(Script<oe::RectTransform>(viewport->QueryComponent<UI::RectTransform>()));
    scroll->set_verticalScrollbar(bar);
    scroll->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::WhenScrollableResizeView);
    scroll->set_verticalScrollbarSpacing(-3);
    // Called by hand because no frame runs in this test; the two flags checked next are read after
    // it has looked at the bars and the viewport.
    scroll->UpdateCachedData();
    EXPECT_TRUE(scroll->vBarResizesView);
    EXPECT_FALSE(scroll->hBarResizesView) << "no horizontal bar";
    UI::RectTransform* view = viewport->QueryComponent<UI::RectTransform>();
    scroll->SetLayoutHorizontal();
    // The content is 1000 high in a view of 300, so the bar is needed. The viewport's anchors span
    // its parent, so its size delta is the difference from the parent's width: -(20 - 3) = -17
    // leaves 283 of 300.
    EXPECT_FLOAT_EQ(-17.0f, view->GetSizeDelta().x) << "the bar's 20 less the overlap of 3";
    EXPECT_FLOAT_EQ(1.0f, view->GetAnchorMax().x) << "the view fills the scroll rect first";

    struct Case
    {
        float extraHeight;
        bool needed;
    };
    // The two heights, 300.005 and 300.02, lie on either side of the small tolerance within which
    // content still counts as fitting, so rounding alone does not bring up the bar.
    const Case cases[] = {{0.005f, false}, {0.02f, true}};
    for (const Case& c : cases)
    {
        // With anchors spanning the parent, a size delta of zero gives the viewport its full 300
        // by 300 again, so each case starts without the width the bar took before.
        view->SetSizeDelta(Vector2f(0, 0));
        m_Content->QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(300, 300 + c.extraHeight));
        scroll->SetLayoutHorizontal();
        EXPECT_EQ(c.needed, scroll->get_vScrollingNeeded()) << c.extraHeight;
        EXPECT_FLOAT_EQ(c.needed ? -17.0f : 0.0f, view->GetSizeDelta().x) << c.extraHeight;
    }
}

TEST_F(ScrollRectTest, WithoutContentNothingMovesAndNothingFails)
{
    ScrollRect* scroll = MakeScrollView(Vector2f(300, 1000), ScrollRect::MovementType::RubberBand, true, true);
    scroll->set_content(nullptr);
    EXPECT_FALSE(scroll->IsActive());
    es::PointerEventData* pointer = Pointer();
    // Goes through press, drag, wheel, a frame and the position getter in one call, and expects no
    // error message from any of them.
    EXPECT_EQ("", Message(
                      [&]
                      {
                          DragBy(scroll, pointer, 0, 100);
                          pointer->set_scrollDelta(oe::Vector2(0, 1));
                          scroll->OnScroll(pointer);
                          Step();
                          scroll->LateUpdate();
                          (void)scroll->get_normalizedPosition();
                      }));
    // DragBy sends no OnEndDrag, so a drag that had begun would still be marked here; false means
    // that it never started.
    EXPECT_FALSE(scroll->isDragging);
}
} // namespace scroll_rect_tests
