// Selectables and buttons over frames of a fake clock: the default tints and
// their fades, the disabled look, the colour multiplier, canvas groups that
// forbid interaction, clicks by button and submits with their pressed flash,
// and navigation to the best-placed neighbour or to an assigned one.
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/Tests/FakeTimeSource.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Toggle.h"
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
    void Count() { Seen().push_back("clicked"); }
};

// A toggle's value listener.
class ValueListener : public corvid::Object
{
public:
    corvid::String* m_Tag = nullptr;
    void Changed(bool value)
    {
        Seen().push_back(std::string(corvid::ToUTF8(m_Tag).c_str()) + (value ? ":on" : ":off"));
    }
};

void PopulateSelectableTestScripts(corvid::Image* image)
{
    CORVID_CLASS(image, ClickCounter, "UITests", "ClickCounter").Method<&ClickCounter::Count>("Count").Register();
    CORVID_CLASS(image, ValueListener, "UITests", "ValueListener")
        .Field("m_Tag", &ValueListener::m_Tag)
        .Method<&ValueListener::Changed>("Changed")
        .Register();
}
const bool s_Populated = ui_test_support::AddPopulateStep(&PopulateSelectableTestScripts);

class SelectableTest : public ui_test_support::UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        m_Clock.reset(new player_test_support::FakeTimeSource());
        m_Time = Object::Produce<TimeManager>();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->ResetTime(true);
        Step(0.0);
        Step();
        m_Canvas = MakeRect("Canvas", nullptr, Vector2f(800, 600), "Canvas");
    }
    void TearDown() override
    {
        oe::Canvas::ForceUpdateCanvases();
        UITest::TearDown();
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        m_Clock.reset();
    }
    void Step(double seconds = 0.05)
    {
        m_Now += seconds;
        m_Clock->Set(m_Now);
        m_Time->Update();
        RunDelayed(DelayedCallManager::kDelayedFrameStep);
    }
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
    void ListenForClicks(Button* button)
    {
        auto* counter = static_cast<ClickCounter*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<ClickCounter>::Get())));
        const corvid::Method* count = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<ClickCounter>::Get()), "Count", 0);
        button->get_onClick()->AddListener(corvid::Delegate::Create<oe::Events::OrreryAction>(counter, count));
    }

    std::unique_ptr<player_test_support::FakeTimeSource> m_Clock;
    TimeManager* m_Time = nullptr;
    double m_Now = 0.0;
    GameObject* m_Canvas = nullptr;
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
    Step();
    EXPECT_FLOAT_EQ(0.9607843f, Tint(button).r);
    EXPECT_FLOAT_EQ(1.0f, Tint(button).a);

    button->OnPointerDown(left);
    Step(0.1);
    Step();
    EXPECT_FLOAT_EQ(0.78431374f, Tint(button).g) << "pressed";

    button->set_interactable(false);
    Step(0.1);
    Step();
    EXPECT_FLOAT_EQ(0.78431374f, Tint(button).b);
    EXPECT_FLOAT_EQ(0.5019608f, Tint(button).a) << "disabled";
    EXPECT_EQ(Selectable::SelectionState::Pressed, button->get_currentSelectionState())
        << "disabled is shown, never stored";

    button->set_interactable(true);
    oe::UI::ColorBlock doubled = button->get_colors();
    doubled.m_ColorMultiplier = 2.0f;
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
        const char* what;
        bool outerInteractable, innerIgnores, innerInteractable;
        bool interactable;
    };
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
        button->OnCanvasGroupChanged();
        EXPECT_EQ(c.interactable, button->IsInteractable()) << c.what;
    }
}

TEST_F(SelectableTest, ALeftClickOrASubmitClicksOnceAndASubmitFlashesThePressedTint)
{
    Button* button = MakeButton("Button");
    ListenForClicks(button);
    button->OnPointerClick(Pointer(es::PointerEventData::InputButton::Right));
    EXPECT_TRUE(Seen().empty()) << "a right click invokes nothing";
    button->OnPointerClick(Pointer(es::PointerEventData::InputButton::Left));
    EXPECT_EQ(1u, Seen().size());

    button->OnSubmit(es::BaseEventData::New(nullptr));
    EXPECT_EQ(2u, Seen().size());
    EXPECT_FLOAT_EQ((1.0f + 0.78431374f) / 2, Tint(button).r) << "the submit fades towards pressed";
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
    Button* left = MakeButton("Left", 0, 0);
    Button* middle = MakeButton("Middle", 200, 0);
    Button* right = MakeButton("Right", 400, 0);
    Button* above = MakeButton("Above", 210, 300);
    EXPECT_EQ(middle, left->FindSelectableOnRight());
    EXPECT_EQ(right, middle->FindSelectableOnRight());
    EXPECT_EQ(nullptr, right->FindSelectableOnRight()) << "nothing ahead";
    EXPECT_EQ(above, middle->FindSelectableOnUp());
    middle->set_interactable(false);
    EXPECT_EQ(right, left->FindSelectableOnRight()) << "a control that is not interactable is no target";

    oe::UI::Navigation assigned;
    assigned.m_Mode = oe::UI::Navigation::Mode::Assigned;
    assigned.m_SelectOnRight = middle;
    left->set_navigation(assigned);
    EXPECT_EQ(middle, left->FindSelectableOnRight()) << "assigned links are kept even when not interactable";
    EXPECT_EQ(nullptr, left->FindSelectableOnUp());
}
class ToggleTest : public SelectableTest
{
protected:
    oe::UI::Toggle* MakeToggle(const char* name, oe::UI::ToggleGroup* group, bool on)
    {
        GameObject* go = MakeRect(name, m_Canvas, Vector2f(20, 20), "CanvasRenderer");
        AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Image");
        auto* toggle = static_cast<oe::UI::Toggle*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Toggle"));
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
    oe::UI::ToggleGroup* MakeGroup()
    {
        return static_cast<oe::UI::ToggleGroup*>(
            AddBehaviour(*NewGameObject("Group"), kUIScriptAssembly, "OrreryEngine.UI", "ToggleGroup"));
    }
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
    EXPECT_EQ((std::vector<std::string>{"b:on"}), Click(b)) << "the last member on stays on, and says so";
    EXPECT_TRUE(b->get_isOn());
    Seen().clear();
    b->set_isOn(true);
    EXPECT_TRUE(Seen().empty()) << "the same value raises nothing";

    group->set_allowSwitchOff(true);
    EXPECT_EQ((std::vector<std::string>{"b:off"}), Click(b));
    EXPECT_FALSE(group->AnyTogglesOn());

    group->set_allowSwitchOff(false);
    c->set_isOn(true);
    group->SetAllTogglesOff();
    EXPECT_FALSE(group->AnyTogglesOn()) << "all off even when switching off is not allowed";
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
                      oe::UI::Toggle* stranger = MakeToggle("x", nullptr, false);
                      group->NotifyToggleOn(stranger);
                  }));
}

TEST_F(ToggleTest, JoiningAGroupWhileOnSwitchesTheOtherMembersOff)
{
    oe::UI::ToggleGroup* first = MakeGroup();
    oe::UI::ToggleGroup* second = MakeGroup();
    oe::UI::Toggle* stay = MakeToggle("stay", second, true);
    oe::UI::Toggle* mover = MakeToggle("mover", first, true);
    Seen().clear();
    mover->set_group(second);
    EXPECT_EQ((std::vector<std::string>{"stay:off"}), Seen());
    EXPECT_EQ(0, first->Members()->Count());
    EXPECT_EQ(2, second->Members()->Count());
    EXPECT_TRUE(mover->get_isOn());
    EXPECT_FALSE(stay->get_isOn());
}
} // namespace selectable_tests
