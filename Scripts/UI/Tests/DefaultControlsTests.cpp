// The factory of the standard controls: the hierarchies it builds, wired and
// on their parent's layer.
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Scripts/UI/DefaultControls.h"
#include "Scripts/UI/Dropdown.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/InputField.h"
#include "Scripts/Engine/Core/GenericMethods.h"
#include "Scripts/UI/Scrollbar.h"
#include "Scripts/UI/Slider.h"
#include "Scripts/UI/Text.h"
#include "Scripts/UI/Toggle.h"
#include "Scripts/UI/Tests/TimedUITest.h"

#include <string>
#include <vector>

namespace default_controls_tests
{
namespace oe = OrreryEngine;
using oe::UI::DefaultControls;

// The names the factory's texts asked the built-in resources for.
std::vector<std::string>& AskedResources()
{
    // Lives in a function because NoBuiltinResource is a plain callback with no fixture to reach.
    // The list outlasts each test, so a test that counts requests has to clear it first.
    static std::vector<std::string> s_Asked;
    return s_Asked;
}

// The suite has no built-in resources: every text keeps no font.
corvid::Object* NoBuiltinResource(corvid::Object*, corvid::Object* path)
{
    auto* name = static_cast<corvid::String*>(path);
    // A null path is recorded as an empty string, so the request still counts. The text is copied
    // into the list before the temporary UTF-8 string goes away.
    AskedResources().push_back(name ? corvid::ToUTF8(name).c_str() : "");
    return nullptr;
}

class DefaultControlsTest : public ui_test_support::TimedUITest
{
protected:
    static void SetUpTestSuite()
    {
        TimedUITest::SetUpTestSuite();
        // The cast to a plain pointer drops the function's type, so the compiler cannot check its
        // two parameters against the Type and String named in the signature. Change both together.
        corvid_add_internal_call("OrreryEngine.Resources::GetBuiltinResource(System.Type,System.String)",
                                 reinterpret_cast<const void*>(&NoBuiltinResource));
    }
    void TearDown() override
    {
        // Only roots are listed, as children go with their root. An object that ends up below a
        // kept root must not be kept as well, or it would be destroyed twice.
        for (oe::GameObject* root : m_Roots)
            oe::Object::DestroyImmediate(root, false);
        TimedUITest::TearDown();
    }
    // Destroyed with the test.
    oe::GameObject* Keep(oe::GameObject* root)
    {
        // Hands the root back, so that creating and keeping fit in one expression.
        m_Roots.push_back(root);
        return root;
    }
    // A null string becomes "", so a missing text fails its comparison instead of crashing the
    // test.
    static std::string Utf8(corvid::String* text) { return text ? corvid::ToUTF8(text).c_str() : ""; }
    static std::string NameOf(oe::GameObject* go) { return Utf8(go->get_name()); }
    static oe::GameObject* Child(oe::GameObject* go, int32_t index)
    {
        // Goes by sibling index, so the checks depend on the order in which the factory adds the
        // parts. The index must be in range, which is why several tests assert the child count
        // first.
        return go->get_transform()->GetChild(index)->get_gameObject();
    }
    std::vector<oe::GameObject*> m_Roots;
};

TEST_F(DefaultControlsTest, TheDropdownHasThreeOptionsItsFirstShownAndAHiddenTemplateEndingInItsScrollbar)
{
    oe::GameObject* root = nullptr;
    // Message gives an empty string when the call raises nothing, so an exception in the factory
    // shows up here with its text. The root leaves the lambda through the captured variable.
    ASSERT_EQ("", Message([&] { root = Keep(DefaultControls::CreateDropdown(DefaultControls::Resources())); }));
    ASSERT_NE(nullptr, root);
    EXPECT_EQ("Dropdown", NameOf(root));
    auto* dropdown = root->GetComponentOfType<oe::UI::Dropdown>();
    ASSERT_NE(nullptr, dropdown);
    EXPECT_EQ(3, dropdown->get_options()->Count());
    // Value 0 selects the first option, and the caption checked below must already show that
    // option's text.
    EXPECT_EQ(0, dropdown->get_value());
    ASSERT_NE(nullptr, dropdown->get_captionText());
    EXPECT_EQ("Option A", Utf8(dropdown->get_captionText()->get_text()));
    EXPECT_EQ("Option C", Utf8((*dropdown->get_options())[2]->get_text()));

    ASSERT_EQ(3, root->get_transform()->get_childCount()) << "label, arrow, template";
    oe::GameObject* templateObject = Child(root, 2);
    EXPECT_EQ("Template", NameOf(templateObject));
    EXPECT_FALSE(templateObject->get_activeSelf());
    // The template is cast up to Transform so that both sides of the comparison have the same
    // pointer type.
    EXPECT_EQ(static_cast<oe::Transform*>(dropdown->get_template()), templateObject->get_transform());
    // The index of the last child: two children give 1. Looking the scrollbar up through it checks
    // that the scrollbar comes after the viewport.
    int32_t last = templateObject->get_transform()->get_childCount() - 1;
    ASSERT_EQ(1, last) << "viewport, scrollbar";
    oe::GameObject* scrollbarObject = Child(templateObject, last);
    EXPECT_EQ("Scrollbar", NameOf(scrollbarObject));
    auto* scrollbar = scrollbarObject->GetComponentOfType<oe::UI::Scrollbar>();
    ASSERT_NE(nullptr, scrollbar);
    EXPECT_EQ(oe::UI::Scrollbar::Direction::GrowsUp, scrollbar->get_direction());
    EXPECT_NE(nullptr, dropdown->get_targetGraphic());
}

TEST_F(DefaultControlsTest, TheToggleStartsOnWithItsCheckMarkAndTheInputFieldsPlaceholderIsFadedItalic)
{
    DefaultControls::Resources resources;
    oe::GameObject* toggleRoot = Keep(DefaultControls::CreateToggle(resources));
    auto* toggle = toggleRoot->GetComponentOfType<oe::UI::Toggle>();
    ASSERT_NE(nullptr, toggle);
    EXPECT_TRUE(toggle->get_isOn());
    ASSERT_NE(nullptr, toggle->m_CheckGraphic);
    EXPECT_EQ("Checkmark", NameOf(toggle->m_CheckGraphic->get_gameObject()));
    ASSERT_NE(nullptr, toggle->get_targetGraphic());
    // The target graphic is the background while the check mark is a separate graphic, so the two
    // references must not be swapped.
    EXPECT_EQ("Background", NameOf(toggle->get_targetGraphic()->get_gameObject()));

    oe::GameObject* fieldRoot = Keep(DefaultControls::CreateInputField(resources));
    auto* field = fieldRoot->GetComponentOfType<oe::UI::InputField>();
    ASSERT_NE(nullptr, field);
    ASSERT_NE(nullptr, field->get_textComponent());
    ASSERT_NE(nullptr, field->get_placeholder());
    // The cast is unchecked and relies on the factory having made the placeholder a Text.
    auto* hint = static_cast<oe::UI::Text*>(field->get_placeholder());
    EXPECT_EQ("Enter text...", Utf8(hint->get_text()));
    EXPECT_EQ(2, hint->get_fontStyle()) << "italic";
    // The expected alpha is taken from the field's own text, not written as a number: a text alpha
    // of 1 asks for 0.5 here.
    EXPECT_FLOAT_EQ(field->get_textComponent()->get_color().a * 0.5f, hint->get_color().a);
    EXPECT_FALSE(field->get_textComponent()->get_supportRichText());
}

TEST_F(DefaultControlsTest, AChildTakesItsParentsLayerAndTheSlidersParts)
{
    DefaultControls::Resources resources;
    oe::GameObject* parent =
        Keep(DefaultControls::CreateUIElementRoot(corvid::NewString("Parent"), oe::Vector2(10, 10)));
    // Set before the slider is attached, so that attaching has a layer other than the default to
    // pass on.
    parent->set_layer(5);
    // Not passed to Keep, because SetParentAndAlign puts it below the kept parent, which takes it
    // along when destroyed.
    oe::GameObject* slider = DefaultControls::CreateSlider(resources);
    ASSERT_EQ(3, slider->get_transform()->get_childCount()) << "background, fill area, handle area";
    EXPECT_EQ("Fill Area", NameOf(Child(slider, 1)));
    // The handle starts on layer 0, so the 5 found after attaching can come only from
    // SetParentAndAlign. It lies two levels below the slider, which shows that the layer reaches
    // deeper than direct children.
    EXPECT_EQ(0, Child(Child(slider, 2), 0)->get_layer());
    DefaultControls::SetParentAndAlign(slider, parent);
    EXPECT_EQ(5, slider->get_layer());
    EXPECT_EQ(5, Child(Child(slider, 2), 0)->get_layer()) << "the handle too";
    EXPECT_EQ(parent->get_transform(), slider->get_transform()->get_parent());

    oe::GameObject* view = Keep(DefaultControls::CreateScrollView(resources));
    ASSERT_EQ(3, view->get_transform()->get_childCount()) << "viewport and two scrollbars";
    EXPECT_EQ("Scrollbar Vertical", NameOf(Child(view, 2)));
    EXPECT_EQ(oe::UI::Scrollbar::Direction::GrowsUp,
              Child(view, 2)->GetComponentOfType<oe::UI::Scrollbar>()->get_direction());
}

// A copy keeps each control's stored settings and points at its own parts.
TEST_F(DefaultControlsTest, ACopiedSliderOrScrollbarKeepsItsSettingsAndItsOwnHandle)
{
    DefaultControls::Resources resources;
    oe::GameObject* sliderRoot = Keep(DefaultControls::CreateSlider(resources));
    auto* slider = sliderRoot->GetComponentOfType<oe::UI::Slider>();
    slider->SetDirection(oe::UI::Slider::Direction::GrowsUp, false);
    // The maximum goes up before the value is set, because 4 lies outside the default range of 0
    // to 1.
    slider->set_maxValue(10.0f);
    slider->set_value(4.0f);
    oe::GameObject* sliderCopy = Keep(oe::Instantiate<oe::GameObject>(sliderRoot));
    auto* copied = sliderCopy->GetComponentOfType<oe::UI::Slider>();
    ASSERT_NE(nullptr, copied);
    EXPECT_EQ(oe::UI::Slider::Direction::GrowsUp, copied->get_direction());
    EXPECT_FLOAT_EQ(10.0f, copied->get_maxValue());
    EXPECT_FLOAT_EQ(4.0f, copied->get_value());
    ASSERT_NE(nullptr, copied->get_handleRect());
    // Child 2 is the handle area and its first child the handle. The reference has to be
    // redirected into the copied hierarchy; one still pointing at the original's handle would fail
    // here.
    EXPECT_EQ(Child(Child(sliderCopy, 2), 0)->get_transform(), copied->get_handleRect()) << "the copy's own handle";
    ASSERT_NE(nullptr, copied->get_fillRect());
    EXPECT_EQ(Child(Child(sliderCopy, 1), 0)->get_transform(), copied->get_fillRect());

    oe::GameObject* barRoot = Keep(DefaultControls::CreateScrollbar(resources));
    auto* bar = barRoot->GetComponentOfType<oe::UI::Scrollbar>();
    bar->SetDirection(oe::UI::Scrollbar::Direction::GrowsUp, false);
    bar->set_numberOfSteps(5);
    bar->set_size(0.3f);
    // Five steps leave the positions 0, 0.25, 0.5, 0.75 and 1. 0.375 times 4 is 1.5, which rounds
    // to step 2, so the value reads back as 0.5 below.
    bar->set_value(0.375f);
    oe::GameObject* barCopy = Keep(oe::Instantiate<oe::GameObject>(barRoot));
    auto* copiedBar = barCopy->GetComponentOfType<oe::UI::Scrollbar>();
    ASSERT_NE(nullptr, copiedBar);
    EXPECT_EQ(oe::UI::Scrollbar::Direction::GrowsUp, copiedBar->get_direction());
    EXPECT_EQ(5, copiedBar->get_numberOfSteps());
    EXPECT_FLOAT_EQ(0.3f, copiedBar->get_size());
    EXPECT_FLOAT_EQ(0.5f, copiedBar->get_value());
    EXPECT_EQ(Child(Child(barCopy, 0), 0)->get_transform(), copiedBar->get_handleRect());
}

// Every control's event holds the listeners a scene stores; a copy is made
// through the same stored form, so it keeps them, and a dropdown its options.
TEST_F(DefaultControlsTest, ACopiedControlKeepsItsStoredListenersAndADropdownItsOptions)
{
    namespace ev = oe::Events;
    // A row pairs a factory function with a way to find one event on what it made. Returning the
    // common event base lets a single loop serve every control.
    struct Case
    {
        const char* control;
        oe::GameObject* (*create)(DefaultControls::Resources);
        ev::OrreryEventBase* (*event)(oe::GameObject*);
    };
    // The input field has two rows because it has two events, and each must keep its own
    // listeners.
    const Case cases[] = {
        {"button", &DefaultControls::CreateButton,
         [](oe::GameObject* go) -> ev::OrreryEventBase*
         { return go->GetComponentOfType<oe::UI::Button>()->get_onClick(); }},
        {"toggle", &DefaultControls::CreateToggle,
         [](oe::GameObject* go) -> ev::OrreryEventBase*
         { return go->GetComponentOfType<oe::UI::Toggle>()->m_OnValueChanged; }},
        {"slider", &DefaultControls::CreateSlider,
         [](oe::GameObject* go) -> ev::OrreryEventBase*
         { return go->GetComponentOfType<oe::UI::Slider>()->m_OnValueChanged; }},
        {"scrollbar", &DefaultControls::CreateScrollbar,
         [](oe::GameObject* go) -> ev::OrreryEventBase*
         { return go->GetComponentOfType<oe::UI::Scrollbar>()->m_OnValueChanged; }},
        {"input field end", &DefaultControls::CreateInputField,
         [](oe::GameObject* go) -> ev::OrreryEventBase*
         { return go->GetComponentOfType<oe::UI::InputField>()->get_onEndEdit(); }},
        {"input field change", &DefaultControls::CreateInputField,
         [](oe::GameObject* go) -> ev::OrreryEventBase*
         { return go->GetComponentOfType<oe::UI::InputField>()->get_onValueChanged(); }},
        {"dropdown", &DefaultControls::CreateDropdown,
         [](oe::GameObject* go) -> ev::OrreryEventBase*
         { return go->GetComponentOfType<oe::UI::Dropdown>()->get_onValueChanged(); }},
    };
    DefaultControls::Resources resources;
    for (const Case& c : cases)
    {
        oe::GameObject* root = Keep(c.create(resources));
        // The same accessor is used on the original and later on the copy, so each event is looked
        // up from its own root.
        ev::OrreryEventBase* event = c.event(root);
        ASSERT_NE(nullptr, event) << c.control;
        auto* call = static_cast<ev::PersistentCall*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<ev::PersistentCall>::Get())));
        // Allocation and construction are separate steps here, so Construct is called before any
        // field is filled in.
        call->Construct();
        // The target is the root itself, an object inside the copied hierarchy, so copying has to
        // redirect it. A target outside the hierarchy would not exercise that.
        call->m_Target = reinterpret_cast<oe::Object*>(root);
        call->m_MethodName = corvid::NewString("SetActive");
        call->m_Mode = ev::PersistentListenerMode::Bool;
        // Goes into the event's persistent list, the part that is stored, not in as a listener
        // added at run time. The test then reads the fields back and does not raise the event.
        event->m_PersistentCalls->m_Calls->Add(call);

        oe::GameObject* copy = Keep(oe::Instantiate<oe::GameObject>(root));
        ev::OrreryEventBase* copied = c.event(copy);
        ASSERT_NE(nullptr, copied) << c.control;
        // Exactly one: the listener is neither lost nor doubled, and the factory adds no stored
        // listener of its own.
        ASSERT_EQ(1, copied->m_PersistentCalls->m_Calls->Count()) << c.control << ": the stored listener is copied";
        ev::PersistentCall* copiedCall = (*copied->m_PersistentCalls->m_Calls)[0];
        EXPECT_EQ(reinterpret_cast<oe::Object*>(copy), copiedCall->m_Target) << c.control << ": it calls the copy";
        EXPECT_EQ("SetActive", std::string(corvid::ToUTF8(copiedCall->m_MethodName).c_str())) << c.control;
    }
    oe::GameObject* dropdown = Keep(DefaultControls::CreateDropdown(resources));
    oe::GameObject* dropdownCopy = Keep(oe::Instantiate<oe::GameObject>(dropdown));
    // Read from the copy, so the three options must have come through the copying and not just
    // from the factory.
    auto* options = dropdownCopy->GetComponentOfType<oe::UI::Dropdown>()->get_options();
    ASSERT_EQ(3, options->Count()) << "the copy keeps the three options";
    EXPECT_EQ("Option B", std::string(corvid::ToUTF8((*options)[1]->get_text()).c_str()));
}
// A text's default font is the player's built-in font: asked for under a name
// the built-in resource file holds a font under.
TEST_F(DefaultControlsTest, ATextAsksForTheFontTheBuiltInResourcesHold)
{
    // Earlier tests of the suite also create texts and leave their requests in the shared list.
    AskedResources().clear();
    Keep(DefaultControls::CreateText(DefaultControls::Resources()));
    // One text makes one request. This is an assertion that stops the test because the loop below
    // reads element 0.
    ASSERT_EQ(1u, AskedResources().size());
    size_t count = 0;
    const BuiltinResourceRow* rows = GetBuiltinResourceRows(count);
    bool held = false;
    // Name and type must match in the same row; a resource of another type under that name does
    // not count.
    for (size_t i = 0; i < count; ++i)
        held = held || (AskedResources()[0] == rows[i].name && std::string(rows[i].typeName) == "Font");
    EXPECT_TRUE(held) << AskedResources()[0] << " is not a font of the built-in resources";
}
} // namespace default_controls_tests
