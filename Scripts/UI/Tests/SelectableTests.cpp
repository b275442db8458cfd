// Selectables and buttons over frames of a fake clock: the default tints and
// their fades, the disabled look, the colour multiplier, canvas groups that
// forbid interaction, clicks by button and submits with their pressed flash,
// navigation to the best-placed neighbour or to an assigned one, toggles in
// groups, and sliders and scrollbars with their values, visuals, presses,
// drags and moves.
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/Tests/FakeTimeSource.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Scrollbar.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Slider.h"
#include "Scripts/UI/Toggle.h"
#include "Scripts/UI/Tests/TimedUITest.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "Scripts/UI/UIAssembly.h"
#include "corvid/ClassBuilder.h"

#include <memory>
#include <string>
#include <vector>

namespace selectable_tests
{
namespace oe = OrreryEngine;
namespace es = OrreryEngine::EventSystems;
using oe::UI::Button;
using oe::UI::Selectable;
using ui_test_support::Seen;

// A click listener.
class ClickCounter : public corvid::Object
{
public:
    // Leaves one entry in the shared Seen list for each call, so the tests count clicks by the
    // size of that list.
    void Count() { Seen().push_back("clicked"); }
};

// A toggle's value listener.
class ValueListener : public corvid::Object
{
public:
    // Names the toggle in each entry, so that one list shows the order of events across several
    // toggles.
    corvid::String* m_Tag = nullptr;
    void Changed(bool value)
    {
        Seen().push_back(std::string(corvid::ToUTF8(m_Tag).c_str()) + (value ? ":on" : ":off"));
    }
};

// A slider's value listener.
class NumberListener : public corvid::Object
{
public:
    // std::to_string writes six decimals, which is why the tests expect texts such as "1.000000"
    // and not "1".
    void Changed(float value) { Seen().push_back(std::to_string(value)); }
};

// Registers the listeners with the script runtime. The names given here are the ones that the
// fixtures pass to corvid_class_get_method_from_name, so a rename has to be made in both places.
void PopulateSelectableTestScripts(corvid::Image* image)
{
    CORVID_CLASS(image, NumberListener, "UITests", "NumberListener")
        .Method<&NumberListener::Changed>("Changed")
        .Register();
    CORVID_CLASS(image, ClickCounter, "UITests", "ClickCounter").Method<&ClickCounter::Count>("Count").Register();
    CORVID_CLASS(image, ValueListener, "UITests", "ValueListener")
        .Field("m_Tag", &ValueListener::m_Tag)
        .Method<&ValueListener::Changed>("Changed")
        .Register();
}
// The initialiser of this constant adds the step during static initialisation, before a test body
// can ask for one of the listener classes.
const bool s_Populated = ui_test_support::AddPopulateStep(&PopulateSelectableTestScripts);

class SelectableTest : public ui_test_support::TimedUITest
{
protected:
    // Builds a 100 x 30 button with an image, under the canvas if no parent is given. Both anchors
    // sit at the parent's (0, 0) corner, so x and y place buttons of one parent relative to each
    // other whatever the size of that parent.
    Button* MakeButton(const char* name, float x = 0, float y = 0, GameObject* parent = nullptr)
    {
        GameObject* go = MakeRect(name, parent ? parent : m_Canvas, Vector2f(100, 30), "CanvasRenderer");
        UI::RectTransform* rect = go->QueryComponent<UI::RectTransform>();
        rect->SetAnchorMin(Vector2f(0, 0));
        rect->SetAnchorMax(Vector2f(0, 0));
        rect->SetAnchoredPosition(Vector2f(x, y));
        AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Image");
        return static_cast<Button*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Button"));
    }
    // Reads the colour from the native canvas renderer, where the fades write it, and not from a
    // property of the image.
    static ColorRGBAf Tint(Button* button)
    {
        return static_cast<GameObject*>(button->get_gameObject()->GetCachedPtr().value)
            ->QueryComponent<UI::CanvasRenderer>()
            ->GetColor();
    }
    static es::PointerEventData* Pointer(es::PointerEventData::InputButton button)
    {
        es::PointerEventData* pointer = es::PointerEventData::New(nullptr);
        pointer->set_button(button);
        return pointer;
    }
    // Binds Count by name and with zero parameters, to match the signature of the click event. The
    // listener reports to Seen, which later checks read without access to the listener itself.
    void ListenForClicks(Button* button)
    {
        auto* counter = static_cast<ClickCounter*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<ClickCounter>::Get())));
        const corvid::Method* count = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<ClickCounter>::Get()), "Count", 0);
        button->get_onClick()->AddListener(corvid::Delegate::Create<oe::Events::OrreryAction>(counter, count));
    }

};

TEST_F(SelectableTest, TheDefaultTintsFadeInATenthOfASecondAndDisabledHalvesTheAlpha)
{
    Button* button = MakeButton("Button");
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), Tint(button)) << "normal is white";
    es::PointerEventData* left = Pointer(es::PointerEventData::InputButton::Left);

    // A fade takes its first step at once, with the last frame's time (0.05 s of 0.1 s).
    button->OnPointerEnter(left);
    EXPECT_EQ(Selectable::SelectionState::Highlighted, button->get_currentSelectionState());
    EXPECT_FLOAT_EQ((1.0f + 0.9607843f) / 2, Tint(button).r) << "half way through the fade";
    // The second frame brings the rest of the 0.1 s, so the tint lands on the highlighted grey
    // itself.
    Step();
    EXPECT_FLOAT_EQ(0.9607843f, Tint(button).r);
    EXPECT_FLOAT_EQ(1.0f, Tint(button).a);

    button->OnPointerDown(left);
    // The long step covers the whole fade and the extra frame leaves room for its last write, so
    // the check sees the final colour and not a point on the way.
    Step(0.1);
    Step();
    EXPECT_FLOAT_EQ(0.78431374f, Tint(button).g) << "pressed";

    // The button is disabled while still held down. Pressed and disabled share the same grey,
    // 0.78431374, so the alpha of 0.5019608 is what tells them apart.
    button->set_interactable(false);
    Step(0.1);
    Step();
    EXPECT_FLOAT_EQ(0.78431374f, Tint(button).b);
    EXPECT_FLOAT_EQ(0.5019608f, Tint(button).a) << "disabled";
    EXPECT_EQ(Selectable::SelectionState::Pressed, button->get_currentSelectionState())
        << "disabled is shown, never stored";

    button->set_interactable(true);
    // A local copy is changed, so nothing reaches the button until set_colors hands the block
    // back.
    oe::UI::ColorBlock doubled = button->get_colors();
    doubled.m_ColorMultiplier = 2.0f;
    // Release and exit return the stored state to normal, whose tint is white. The multiplier 2
    // then gives 1 x 2 = 2 in each channel.
    button->OnPointerUp(left);
    button->OnPointerExit(left);
    button->set_colors(doubled);
    Step(0.1);
    Step();
    EXPECT_EQ(ColorRGBAf(2, 2, 2, 2), Tint(button)) << "the multiplier doubles every channel, alpha too";
}

TEST_F(SelectableTest, ACanvasGroupThatForbidsInteractionDisablesUnlessALowerGroupIgnoresIt)
{
    struct Case
    {
        // The text labels a failing case, the next three flags set up the two nested groups, and
        // the last one is the expected answer for a button inside the inner group.
        const char* what;
        bool outerInteractable, innerIgnores, innerInteractable;
        bool interactable;
    };
    // The rows fix how the groups combine. A forbidding group wins from either level, but the
    // search goes no further up than a group that ignores its parents: in the third row the outer
    // false is not reached, while in the fourth the inner group's own false still counts.
    const Case cases[] = {
        {"no group forbids", true, false, true, true},
        {"the outer group forbids", false, false, true, false},
        {"the inner group ignores the outer one", false, true, true, true},
        {"the ignoring group itself forbids", true, true, false, false},
    };
    for (const Case& c : cases)
    {
        GameObject* outer = MakeRect("Outer", m_Canvas, Vector2f(100, 100), "CanvasGroup");
        GameObject* inner = MakeRect("Inner", outer, Vector2f(100, 100), "CanvasGroup");
        outer->QueryComponent<UI::CanvasGroup>()->SetInteractable(c.outerInteractable);
        inner->QueryComponent<UI::CanvasGroup>()->SetIgnoreParentGroups(c.innerIgnores);
        inner->QueryComponent<UI::CanvasGroup>()->SetInteractable(c.innerInteractable);
        Button* button = MakeButton("Button", 0, 0, inner);
        // The groups were configured before the button existed, so it is told directly to look at
        // them again and the result does not depend on a notification from the canvas.
        button->OnCanvasGroupChanged();
        EXPECT_EQ(c.interactable, button->IsInteractable()) << c.what;
    }
}

TEST_F(SelectableTest, ALeftClickOrASubmitClicksOnceAndASubmitFlashesThePressedTint)
{
    Button* button = MakeButton("Button");
    ListenForClicks(button);
    // The right click comes first, while Seen is still empty, so a wrong reaction cannot hide
    // behind an earlier entry.
    button->OnPointerClick(Pointer(es::PointerEventData::InputButton::Right));
    EXPECT_TRUE(Seen().empty()) << "a right click invokes nothing";
    button->OnPointerClick(Pointer(es::PointerEventData::InputButton::Left));
    EXPECT_EQ(1u, Seen().size());

    // Seen is not cleared in this test, so 2 means one entry from the left click and one from the
    // submit.
    button->OnSubmit(es::BaseEventData::New(nullptr));
    EXPECT_EQ(2u, Seen().size());
    EXPECT_FLOAT_EQ((1.0f + 0.78431374f) / 2, Tint(button).r) << "the submit fades towards pressed";
    // Four frames are enough for the pressed flash to end and for the fade back to white. The
    // submit never changed the stored state, so that is what the button returns to.
    for (int i = 0; i < 4; ++i)
        Step();
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), Tint(button)) << "then the stored state again";

    button->set_interactable(false);
    button->OnSubmit(es::BaseEventData::New(nullptr));
    button->OnPointerClick(Pointer(es::PointerEventData::InputButton::Left));
    EXPECT_EQ(2u, Seen().size()) << "a button that is not interactable invokes nothing";
}

TEST_F(SelectableTest, NavigationFindsTheBestPlacedNeighbourOrTheAssignedOne)
{
    // Three buttons stand in a row 200 apart, and one stands 300 above the middle, shifted by 10.
    // It counts as up from the middle button without being exactly above it.
    Button* left = MakeButton("Left", 0, 0);
    Button* middle = MakeButton("Middle", 200, 0);
    Button* right = MakeButton("Right", 400, 0);
    Button* above = MakeButton("Above", 210, 300);
    EXPECT_EQ(middle, left->FindSelectableOnRight());
    EXPECT_EQ(right, middle->FindSelectableOnRight());
    EXPECT_EQ(nullptr, right->FindSelectableOnRight()) << "nothing ahead";
    EXPECT_EQ(above, middle->FindSelectableOnUp());
    middle->set_interactable(false);
    // With Middle out, Right at 400 still beats Above, whose centre is only about 366 away from
    // Left's (210 across, 300 up). Lying straight ahead weighs more than plain distance.
    EXPECT_EQ(right, left->FindSelectableOnRight()) << "a control that is not interactable is no target";

    oe::UI::Navigation assigned;
    assigned.m_Mode = oe::UI::Navigation::Mode::Assigned;
    assigned.m_SelectOnRight = middle;
    // Assigned mode replaces the search in all directions. Up has no link, so the result there is
    // null and the button called Above is not looked for.
    left->set_navigation(assigned);
    EXPECT_EQ(middle, left->FindSelectableOnRight()) << "assigned links are kept even when not interactable";
    EXPECT_EQ(nullptr, left->FindSelectableOnUp());
}
class ToggleTest : public SelectableTest
{
protected:
    // Builds a toggle that reports its changes to Seen as "name:on" or "name:off". The listener is
    // added last, so what this toggle does while it is set up is not recorded, though members
    // already in the group are still heard.
    oe::UI::Toggle* MakeToggle(const char* name, oe::UI::ToggleGroup* group, bool on)
    {
        GameObject* go = MakeRect(name, m_Canvas, Vector2f(20, 20), "CanvasRenderer");
        AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Image");
        auto* toggle = static_cast<oe::UI::Toggle*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Toggle"));
        // The field is written directly, which raises no event, and before set_group, so that the
        // toggle joins the group with its state already in place.
        toggle->m_IsOn = on;
        toggle->set_group(group);
        auto* listener = static_cast<ValueListener*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<ValueListener>::Get())));
        listener->m_Tag = corvid::NewString(name);
        const corvid::Method* changed = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<ValueListener>::Get()), "Changed", 1);
        toggle->OnValueChanged()->AddListener(
            corvid::Delegate::Create<oe::Events::OrreryAction1<bool>>(listener, changed));
        return toggle;
    }
    // The object's name matters: the exception text for a foreign toggle ends with it.
    oe::UI::ToggleGroup* MakeGroup()
    {
        return static_cast<oe::UI::ToggleGroup*>(
            AddBehaviour(*NewGameObject("Group"), kUIScriptAssembly, "OrreryEngine.UI", "ToggleGroup"));
    }
    // Clears the list first and returns a copy, so the result holds the events of this one click
    // and survives later clears.
    std::vector<std::string> Click(oe::UI::Toggle* toggle)
    {
        Seen().clear();
        toggle->OnPointerClick(Pointer(es::PointerEventData::InputButton::Left));
        return Seen();
    }
};

TEST_F(ToggleTest, AGroupKeepsExactlyOneMemberOnUnlessItAllowsSwitchingOff)
{
    oe::UI::ToggleGroup* group = MakeGroup();
    oe::UI::Toggle* a = MakeToggle("a", group, true);
    oe::UI::Toggle* b = MakeToggle("b", group, false);
    oe::UI::Toggle* c = MakeToggle("c", group, false);

    EXPECT_EQ((std::vector<std::string>{"a:off", "b:on"}), Click(b)) << "the member that was on goes off first";
    EXPECT_FALSE(a->get_isOn());
    // The click asks b to go off. With no other member on and switching off forbidden, b stays on,
    // yet its event is raised, unlike the assignment of an equal value below.
    EXPECT_EQ((std::vector<std::string>{"b:on"}), Click(b)) << "the last member on stays on, and says so";
    EXPECT_TRUE(b->get_isOn());
    Seen().clear();
    b->set_isOn(true);
    EXPECT_TRUE(Seen().empty()) << "the same value raises nothing";

    group->set_allowSwitchOff(true);
    // Members a and c are already off, so with switching off allowed this click leaves the group
    // with none on.
    EXPECT_EQ((std::vector<std::string>{"b:off"}), Click(b));
    EXPECT_FALSE(group->AnyTogglesOn());

    group->set_allowSwitchOff(false);
    // One member must be on first, or SetAllTogglesOff would have nothing to switch off.
    c->set_isOn(true);
    group->SetAllTogglesOff();
    EXPECT_FALSE(group->AnyTogglesOn()) << "all off even when switching off is not allowed";
    // Switching the last member off must not leave the setting itself changed, so it is read again
    // afterwards.
    EXPECT_FALSE(group->get_allowSwitchOff());

    EXPECT_EQ((std::vector<std::string>{}),
              [&]
              {
                  Seen().clear();
                  c->OnPointerClick(Pointer(es::PointerEventData::InputButton::Right));
                  return Seen();
              }())
        << "a right click does nothing";
    EXPECT_EQ("ArgumentException: Toggle x is not part of ToggleGroup Group",
              Message(
                  [&]
                  {
                      // The stranger is created with no group, so it is not among the members when
                      // it is announced, and the group throws instead of switching its own members
                      // off. The text names both the toggle and the group.
                      oe::UI::Toggle* stranger = MakeToggle("x", nullptr, false);
                      group->NotifyToggleOn(stranger);
                  }));
}

TEST_F(ToggleTest, JoiningAGroupWhileOnSwitchesTheOtherMembersOff)
{
    oe::UI::ToggleGroup* first = MakeGroup();
    oe::UI::ToggleGroup* second = MakeGroup();
    // The two toggles start in different groups, so both can be on at the same time.
    oe::UI::Toggle* stay = MakeToggle("stay", second, true);
    oe::UI::Toggle* mover = MakeToggle("mover", first, true);
    Seen().clear();
    mover->set_group(second);
    // Only stay is heard. The mover keeps its value and so raises nothing, even though its group
    // changes.
    EXPECT_EQ((std::vector<std::string>{"stay:off"}), Seen());
    // The mover leaves the list of its old group as it joins the new one: 0 members remain in the
    // first and 2 are in the second.
    EXPECT_EQ(0, first->Members()->Count());
    EXPECT_EQ(2, second->Members()->Count());
    EXPECT_TRUE(mover->get_isOn());
    EXPECT_FALSE(stay->get_isOn());
}

class SliderTest : public SelectableTest
{
protected:
    // A 200 x 20 slider with a fill area holding a fill and a slide area holding a 10 wide handle.
    oe::UI::Slider* MakeSlider()
    {
        GameObject* go = m_Slider = MakeRect("Slider", m_Canvas, Vector2f(200, 20));
        GameObject* fillArea = MakeRect("Fill Area", go, Vector2f(200, 20));
        m_Fill = MakeRect("Fill", fillArea, Vector2f(0, 0), "CanvasRenderer");
        AddBehaviour(*m_Fill, kUIScriptAssembly, "OrreryEngine.UI", "Image");
        m_SlideArea = MakeRect("Handle Slide Area", go, Vector2f(200, 20));
        m_Handle = MakeRect("Handle", m_SlideArea, Vector2f(10, 0), "CanvasRenderer");
        AddBehaviour(*m_Handle, kUIScriptAssembly, "OrreryEngine.UI", "Image");
        m_Handle->QueryComponent<UI::RectTransform>()->SetAnchoredPosition(Vector2f(0, 0)); // on its anchor
        auto* slider = static_cast<oe::UI::Slider*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Slider"));
        slider->set_fillRect(Rect(m_Fill));
        slider->set_handleRect(Rect(m_Handle));
        auto* listener = static_cast<NumberListener*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<NumberListener>::Get())));
        const corvid::Method* changed = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<NumberListener>::Get()), "Changed", 1);
        slider->OnValueChanged()->AddListener(
            corvid::Delegate::Create<oe::Events::OrreryAction1<float>>(listener, changed));
        Seen().clear();
        return slider;
    }
    // Turns the native transform of an object into the script object that the slider and scrollbar
    // properties take.
    static oe::RectTransform* Rect(GameObject* go)
    {
        return Script<oe::RectTransform>(go->QueryComponent<UI::RectTransform>());
    }
    // The value is shown through the anchors, so their minimum and maximum on x are what the tests
    // compare: equal for the slider's handle, a span for a fill.
    static std::pair<float, float> AnchorsOnX(GameObject* go)
    {
        UI::RectTransform* rect = go->QueryComponent<UI::RectTransform>();
        return {rect->GetAnchorMin().x, rect->GetAnchorMax().x};
    }
    // A left press at the given fraction along the slide area.
    es::PointerEventData* PressAt(float fraction)
    {
        es::PointerEventData* pointer = Pointer(es::PointerEventData::InputButton::Left);
        UI::RectTransform* area = m_SlideArea->QueryComponent<UI::RectTransform>();
        const Vector3f pivot = area->GetPosition();
        const Rectf rect = area->GetRect();
        pointer->set_position(
            oe::Vector2(pivot.x + rect.x + rect.width * fraction, pivot.y + rect.y + rect.height / 2));
        return pointer;
    }
    // Set by the Make methods. MakeScrollbar fills in only the slide area and the handle, so the
    // other two stay null in the scrollbar tests.
    GameObject* m_Slider = nullptr;
    GameObject* m_Fill = nullptr;
    GameObject* m_SlideArea = nullptr;
    GameObject* m_Handle = nullptr;
};

TEST_F(SliderTest, TheStoredValueFollowsTheRangeAndTheWholeNumberRuleAndOnlyChangesAreHeard)
{
    oe::UI::Slider* slider = MakeSlider();
    // The range is still 0 to 1, so 3.5 is stored as 1 and heard once. Raising the maximum to 10
    // then leaves 1 as it is, which explains the single entry.
    slider->set_value(3.5f);
    slider->set_maxValue(10);
    EXPECT_EQ((std::vector<std::string>{"1.000000"}), Seen()) << "the old value is brought into the new range";
    EXPECT_FLOAT_EQ(1.0f, slider->get_stepSize()) << "a tenth of the range";
    slider->set_value(3.5f);
    Seen().clear();
    slider->set_wholeNumbers(true);
    EXPECT_EQ((std::vector<std::string>{"4.000000"}), Seen()) << "the rule applies to the stored value at once";

    // Range ends, the value assigned and the value expected back, all with whole numbers on.
    struct Case
    {
        float min, max, input, stored;
    };
    // Halves go to the even neighbour: 2.5 becomes 2, where 3.5 becomes 4. In the reversed range
    // 10 to 0 the lower bound is tested first: 3 is below 10 and gives 10, while 12 and 10 are not
    // below 10 but are above 0, and give 0.
    const Case cases[] = {{0, 10, 3.5f, 4}, {0, 10, 2.5f, 2}, {0, 10, -1, 0}, {0, 10, 10.6f, 10},
                          {10, 0, 3, 10},   {10, 0, 12, 0},   {10, 0, 10, 0}};
    for (const Case& c : cases)
    {
        slider->set_minValue(c.min);
        slider->set_maxValue(c.max);
        slider->set_value(c.input);
        EXPECT_FLOAT_EQ(c.stored, slider->get_value()) << c.min << ".." << c.max << " set " << c.input;
    }
    slider->set_minValue(0);
    slider->set_maxValue(10);
    slider->set_value(4);
    EXPECT_FLOAT_EQ(1.0f, slider->get_stepSize()) << "one with whole numbers";
    EXPECT_FLOAT_EQ(0.4f, slider->get_normalizedValue());
    // The normalized value is limited to 1, so 1.5 stores the maximum and not 15.
    slider->set_normalizedValue(1.5f);
    EXPECT_FLOAT_EQ(10.0f, slider->get_value());
    Seen().clear();
    // 10.2 is brought back to 10, the value already stored, so there is no change to report.
    slider->set_value(10.2f);
    EXPECT_TRUE(Seen().empty()) << "a value that stores the same raises nothing";

    // With equal ends the fraction would divide by a width of zero, so it is reported as 0 and the
    // fill's anchors collapse at the start.
    slider->set_minValue(5);
    slider->set_maxValue(5);
    EXPECT_FLOAT_EQ(0.0f, slider->get_normalizedValue()) << "an empty range shows empty";
    EXPECT_EQ(std::make_pair(0.0f, 0.0f), AnchorsOnX(m_Fill));
}

TEST_F(SliderTest, TheFillAndHandleAnchorsOrAFilledImageShowTheValueFromTheGrowingEnd)
{
    oe::UI::Slider* slider = MakeSlider();
    slider->set_direction(oe::UI::Slider::Direction::GrowsLeft);
    slider->set_value(0.25f);
    // Growing left mirrors the fraction: 0.25 fills from 1 - 0.25 = 0.75 to 1, and the handle sits
    // at 0.75, the moving edge of the fill.
    EXPECT_EQ(std::make_pair(0.75f, 1.0f), AnchorsOnX(m_Fill));
    EXPECT_EQ(std::make_pair(0.75f, 0.75f), AnchorsOnX(m_Handle));
    // Only the direction changes here. The anchors must follow at once, without a new value being
    // set.
    slider->set_direction(oe::UI::Slider::Direction::GrowsRight);
    EXPECT_EQ(std::make_pair(0.0f, 0.25f), AnchorsOnX(m_Fill));
    EXPECT_EQ(std::make_pair(0.25f, 0.25f), AnchorsOnX(m_Handle));
    EXPECT_FLOAT_EQ(1.0f, m_Fill->QueryComponent<UI::RectTransform>()->GetAnchorMax().y) << "full across";

    // The slider found this image through the fill rectangle it was given. Once its type is
    // Filled, the value goes into the fill amount instead of the anchors.
    auto* fillImage = static_cast<oe::UI::Image*>(slider->fillImageRef);
    ASSERT_NE(nullptr, fillImage);
    fillImage->set_type(oe::UI::Image::Filled);
    slider->set_value(0.6f);
    EXPECT_FLOAT_EQ(0.6f, fillImage->get_fillAmount());
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), AnchorsOnX(m_Fill)) << "a filled image keeps full anchors";

    slider->set_fillRect(Rect(m_Slider));
    EXPECT_EQ(nullptr, slider->get_fillRect()) << "the own rectangle is no fill";
}

TEST_F(SliderTest, APressJumpsToThePressedPointButAPressOnTheHandleWaitsForTheDrag)
{
    oe::UI::Slider* slider = MakeSlider();
    // At value 0 the 10 wide handle covers 5 on each side of the start. The press lies 60 along
    // the track, clear of it, so it counts as a press on the slide area.
    es::PointerEventData* press = PressAt(0.3f);
    slider->OnPointerDown(press);
    EXPECT_NEAR(0.3f, slider->get_value(), 1e-5f);
    EXPECT_EQ(1u, Seen().size());

    Seen().clear();
    // The handle is now centred at 60 and covers 55 to 65. The press at 0.32 x 200 = 64 falls
    // inside it, 4 from the centre.
    es::PointerEventData* onHandle = PressAt(0.32f);
    slider->OnPointerDown(onHandle);
    EXPECT_NEAR(0.3f, slider->get_value(), 1e-5f) << "a press on the handle keeps the value";
    EXPECT_TRUE(Seen().empty());
    // A shift of 40 on a 200 track adds 0.2 to the value 0.3. If the 4 between the press and the
    // handle's centre were not kept, the result would be 104 / 200 = 0.52.
    onHandle->set_position(oe::Vector2(onHandle->get_position().x + 40, onHandle->get_position().y));
    slider->OnDrag(onHandle);
    EXPECT_NEAR(0.5f, slider->get_value(), 1e-5f) << "the drag keeps the grab offset";

    slider->OnPointerDown(Pointer(es::PointerEventData::InputButton::Right));
    EXPECT_NEAR(0.5f, slider->get_value(), 1e-5f) << "only the left button moves it";
    es::PointerEventData* potential = Pointer(es::PointerEventData::InputButton::Right);
    // The drag threshold is switched off even for this right-button pointer, before a drag begins,
    // so that a small movement is enough to start one.
    slider->OnInitializePotentialDrag(potential);
    EXPECT_FALSE(potential->get_useDragThreshold());
}

TEST_F(SliderTest, AMoveAlongTheAxisStepsTheValueAndAMoveAcrossNavigates)
{
    oe::UI::Slider* slider = MakeSlider();
    slider->set_maxValue(10);
    // One step is a tenth of the range, here 1, so the move to the right asks for 10.5 and is cut
    // to 10. The second move finds 10 already stored.
    slider->set_value(9.5f);
    Seen().clear();
    es::AxisEventData* move = es::AxisEventData::New(nullptr);
    move->set_moveDir(es::MoveDirection::Right);
    slider->OnMove(move);
    EXPECT_FLOAT_EQ(10.0f, slider->get_value());
    slider->OnMove(move);
    EXPECT_EQ((std::vector<std::string>{"10.000000"}), Seen()) << "the second move changes nothing";
    move->set_moveDir(es::MoveDirection::Left);
    slider->set_direction(oe::UI::Slider::Direction::GrowsLeft);
    slider->OnMove(move);
    EXPECT_FLOAT_EQ(10.0f, slider->get_value()) << "left raises a reversed slider, already at the top";
    slider->set_direction(oe::UI::Slider::Direction::GrowsRight);
    slider->OnMove(move);
    // The value was still 10 after the reversed move, so one step down gives 9.
    EXPECT_FLOAT_EQ(9.0f, slider->get_value());

    // If a neighbour were offered on the slider's own axis, a move at the end of the range could
    // leave the slider instead of stopping there.
    EXPECT_EQ(nullptr, slider->FindSelectableOnLeft()) << "automatic navigation keeps moves along the axis";
    move->set_moveDir(es::MoveDirection::Up);
    slider->OnMove(move);
    EXPECT_FLOAT_EQ(9.0f, slider->get_value()) << "a move across leaves the value";
}

class ScrollbarTest : public SliderTest
{
protected:
    // A 200 x 20 track holding a handle; the scrollbar on the track's own object.
    oe::UI::Scrollbar* MakeScrollbar()
    {
        m_SlideArea = MakeRect("Scrollbar", m_Canvas, Vector2f(200, 20));
        m_Handle = MakeRect("Handle", m_SlideArea, Vector2f(0, 0), "CanvasRenderer");
        AddBehaviour(*m_Handle, kUIScriptAssembly, "OrreryEngine.UI", "Image");
        m_Handle->QueryComponent<UI::RectTransform>()->SetAnchoredPosition(Vector2f(0, 0));
        auto* bar = static_cast<oe::UI::Scrollbar*>(
            AddBehaviour(*m_SlideArea, kUIScriptAssembly, "OrreryEngine.UI", "Scrollbar"));
        bar->set_handleRect(Rect(m_Handle));
        auto* listener = static_cast<NumberListener*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<NumberListener>::Get())));
        const corvid::Method* changed = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<NumberListener>::Get()), "Changed", 1);
        bar->OnValueChanged()->AddListener(
            corvid::Delegate::Create<oe::Events::OrreryAction1<float>>(listener, changed));
        Seen().clear();
        return bar;
    }
    // Runs the calls that wait for the end of a frame, which is where a held press continues its
    // paging. The tests can thus count frames one by one.
    void EndFrame() { RunDelayed(DelayedCallManager::kDelayedFrameEnd); }
};

TEST_F(ScrollbarTest, StepsSnapTheValueHalvesToEvenWhileTheRawValueIsKept)
{
    oe::UI::Scrollbar* bar = MakeScrollbar();
    EXPECT_FLOAT_EQ(0.1f, bar->get_stepSize()) << "without steps";
    bar->set_numberOfSteps(5);
    // Five steps mark five positions with four gaps between them, so a step is 1 / 4.
    EXPECT_FLOAT_EQ(0.25f, bar->get_stepSize());
    // The value is scaled by 4, rounded and scaled back: 0.375 gives 1.5, then 2, then 0.5, and
    // 0.625 gives 2.5, then 2, then 0.5 as well. Values outside 0 to 1 are cut to the ends.
    const std::pair<float, float> cases[] = {{0.3f, 0.25f}, {0.375f, 0.5f}, {0.625f, 0.5f}, {-2, 0}, {7, 1}};
    for (const auto& c : cases)
    {
        bar->set_value(c.first);
        EXPECT_FLOAT_EQ(c.second, bar->get_value()) << "set " << c.first;
    }
    bar->set_value(0.3f);
    EXPECT_FLOAT_EQ(0.3f, bar->m_Value) << "the raw value is stored";
    Seen().clear();
    bar->set_value(0.3f);
    EXPECT_EQ((std::vector<std::string>{"0.250000"}), Seen())
        << "the stepped value differs from the raw one stored, so the same input is heard again";

    // The size is limited to 1, a handle that covers the whole track. The steps are then set to 0,
    // which turns the snapping off for the drag that follows.
    bar->set_size(1.5f);
    EXPECT_FLOAT_EQ(1.0f, bar->get_size());
    bar->set_numberOfSteps(0);
    bar->set_value(0);
    Seen().clear();
    es::PointerEventData* drag = PressAt(0.2f);
    bar->OnBeginDrag(drag);
    drag->set_position(oe::Vector2(drag->get_position().x + 100, drag->get_position().y));
    // The handle can travel the track's length less its own, here 200 - 200 = 0. Turning the
    // movement of 100 into a value would divide by that zero, so the drag has to be ignored.
    bar->OnDrag(drag);
    EXPECT_TRUE(Seen().empty()) << "a handle as long as the track ignores drags";
}

TEST_F(ScrollbarTest, TheHandleAnchorsSpanTheSizeFromTheGrowingEnd)
{
    oe::UI::Scrollbar* bar = MakeScrollbar();
    bar->set_direction(oe::UI::Scrollbar::Direction::GrowsLeft);
    // At value 0 and the starting size of 0.2, a handle that grows left lies against the right
    // end, from 1 - 0.2 = 0.8 to 1.
    EXPECT_EQ(std::make_pair(0.8f, 1.0f), AnchorsOnX(m_Handle));
    bar->set_direction(oe::UI::Scrollbar::Direction::GrowsRight);
    // The value moves the handle over the free part of the track only: 0.5 x (1 - 0.2) = 0.4 is
    // its start, and adding the size gives 0.6.
    bar->set_value(0.5f);
    const std::pair<float, float> anchors = AnchorsOnX(m_Handle);
    EXPECT_FLOAT_EQ(0.4f, anchors.first);
    EXPECT_FLOAT_EQ(0.6f, anchors.second);
    EXPECT_FLOAT_EQ(1.0f, m_Handle->QueryComponent<UI::RectTransform>()->GetAnchorMax().y) << "full across";
}

TEST_F(ScrollbarTest, AHeldPressOnTheTrackPagesOncePerFrameUntilTheHandleIsUnderIt)
{
    oe::UI::Scrollbar* bar = MakeScrollbar();
    // The press lies 190 along the track, while the handle at value 0 covers 0 to 40. Each page
    // adds the size, 0.2. At value 0.8 the handle covers 0.64 to 0.84, still short of 0.95, and at
    // 1 it covers 0.8 to 1, so the paging stops there.
    es::PointerEventData* press = PressAt(0.95f);
    bar->OnPointerDown(press);
    EXPECT_EQ((std::vector<std::string>{"0.200000"}), Seen()) << "the first page comes with the press";
    // Four of the six frames bring a page each. The other two show that nothing more is raised
    // once the handle is under the pointer.
    for (int frame = 0; frame < 6; ++frame)
        EndFrame();
    EXPECT_EQ((std::vector<std::string>{"0.200000", "0.400000", "0.600000", "0.800000", "1.000000"}), Seen());

    // Moving the handle away from the pressed point before the release matters: with the handle
    // still under it, the following frames would be silent even if the paging went on.
    bar->set_value(0);
    bar->OnPointerUp(press);
    Seen().clear();
    EndFrame();
    EndFrame();
    EXPECT_TRUE(Seen().empty()) << "a release ends the paging";

    // This press pages once at once, and that entry is cleared below. The handle is still short of
    // 0.95 afterwards, so the silent frame can only come from the drag.
    bar->OnPointerDown(PressAt(0.95f));
    bar->OnBeginDrag(press);
    Seen().clear();
    EndFrame();
    EXPECT_TRUE(Seen().empty()) << "so does the start of a drag";
}

TEST_F(ScrollbarTest, ADragKeepsTheGrabOffsetAndMovesAlongTheAxisStepTheValue)
{
    oe::UI::Scrollbar* bar = MakeScrollbar();
    // The handle is 0.2 x 200 = 40 wide, so its centre is 20 along the track, which is fraction
    // 0.1. Grabbed there, it has no offset to keep.
    es::PointerEventData* drag = PressAt(0.1f); // the handle's centre
    bar->OnBeginDrag(drag);
    drag->set_position(oe::Vector2(drag->get_position().x + 80, drag->get_position().y));
    bar->OnDrag(drag);
    EXPECT_NEAR(0.5f, bar->get_value(), 1e-5f) << "80 of the 160 the handle can travel";

    es::AxisEventData* move = es::AxisEventData::New(nullptr);
    move->set_moveDir(es::MoveDirection::Right);
    // Without steps a move changes the value by 0.1, so 0.95 would become 1.05 and is cut to 1.
    bar->set_value(0.95f);
    Seen().clear();
    bar->OnMove(move);
    bar->OnMove(move);
    EXPECT_EQ((std::vector<std::string>{"1.000000"}), Seen()) << "a move at the end changes nothing";
    bar->set_direction(oe::UI::Scrollbar::Direction::GrowsLeft);
    // The same move to the right now subtracts its 0.1 from the 1 left by the moves above.
    bar->OnMove(move);
    EXPECT_NEAR(0.9f, bar->get_value(), 1e-5f) << "right lowers a reversed scrollbar";
    move->set_moveDir(es::MoveDirection::Up);
    bar->OnMove(move);
    EXPECT_NEAR(0.9f, bar->get_value(), 1e-5f) << "a move across leaves the value";
}
} // namespace selectable_tests
