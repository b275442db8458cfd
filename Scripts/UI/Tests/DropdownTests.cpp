// Dropdowns: the caption, the options, the value and its event, and templates
// that cannot open.
#include "Scripts/UI/Dropdown.h"
#include "Scripts/UI/Tests/TimedUITest.h"
#include "Scripts/UI/UIAssembly.h"
#include "corvid/ClassBuilder.h"

#include <string>
#include <vector>

namespace dropdown_tests
{
namespace oe = OrreryEngine;
using oe::UI::Dropdown;
using ui_test_support::Seen;

// Builds a dropdown by hand, drives it through its script interface and checks what it reports.
// MakeDropdown wires a ValueListener to the value event, so a change of value ends up as a decimal
// string in the shared Seen() list, while errors are counted from the log. The tests clear these
// lists just before the calls they judge, since building the dropdown and adding options may leave
// entries behind. Opening goes through Show, and closing through the blocker's click event
// followed by timed steps for the fade.
class ValueListener : public corvid::Object
{
public:
    void Changed(int32_t value) { Seen().push_back(std::to_string(value)); }
};

// Makes the listener known to the script runtime under the name "DropdownValueListener".
// MakeDropdown later looks up its class and its Changed method, so both have to be registered
// before a test builds a dropdown.
void PopulateDropdownTestScripts(corvid::Image* image)
{
    CORVID_CLASS(image, ValueListener, "UITests", "DropdownValueListener")
        .Method<&ValueListener::Changed>("Changed")
        .Register();
}
// The initializer runs the call while static objects are being set up, so the step is in place
// before a test body starts. The bool exists to give that call a place at namespace scope.
const bool s_Populated = ui_test_support::AddPopulateStep(&PopulateDropdownTestScripts);

class DropdownTest : public ui_test_support::TimedUITest
{
protected:
    // A 160 x 30 dropdown with a caption; its template below it holds a content
    // rectangle with one 20 high toggle item.
    Dropdown* MakeDropdown(bool withItem = true)
    {
        m_Dropdown = MakeRect("Dropdown", m_Canvas, Vector2f(160, 30), "CanvasRenderer");
        AddBehaviour(*m_Dropdown, kUIScriptAssembly, "OrreryEngine.UI", "Image");
        GameObject* caption = MakeRect("Label", m_Dropdown, Vector2f(160, 30), "CanvasRenderer");
        m_Caption = static_cast<oe::UI::Text*>(AddBehaviour(*caption, kUIScriptAssembly, "OrreryEngine.UI", "Text"));
        m_Template = MakeRect("Template", m_Dropdown, Vector2f(160, 150));
        m_Template->QueryComponent<UI::RectTransform>()->SetAnchoredPosition(Vector2f(0, -150));
        GameObject* content = MakeRect("Content", m_Template, Vector2f(160, 20));
        if (withItem)
        {
            // m_Item is assigned in this branch alone. Without an item the template still has its
            // Content rectangle but no Toggle below it, which is the second case of the invalid
            // template test.
            m_Item = MakeRect("Item", content, Vector2f(160, 20), "CanvasRenderer");
            AddBehaviour(*m_Item, kUIScriptAssembly, "OrreryEngine.UI", "Toggle");
        }
        auto* dropdown =
            static_cast<Dropdown*>(AddBehaviour(*m_Dropdown, kUIScriptAssembly, "OrreryEngine.UI", "Dropdown"));
        // The template and caption are assigned before Awake is called by hand, so Awake already
        // finds both references in place.
        dropdown->set_template(Script<oe::RectTransform>(m_Template->QueryComponent<UI::RectTransform>()));
        dropdown->set_captionText(m_Caption);
        dropdown->Awake();
        auto* listener = static_cast<ValueListener*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<ValueListener>::Get())));
        // The last argument is the parameter count: Changed takes one int32_t, the same shape as
        // the OrreryAction1<int32_t> delegate made from it below.
        const corvid::Method* changed = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<ValueListener>::Get()), "Changed", 1);
        dropdown->get_onValueChanged()->AddListener(
            corvid::Delegate::Create<oe::Events::OrreryAction1<int32_t>>(listener, changed));
        return dropdown;
    }
    static void AddTexts(Dropdown* dropdown, std::vector<const char*> texts)
    {
        corvid::List<corvid::String*>* list = corvid::List<corvid::String*>::New();
        for (const char* text : texts)
            list->Add(corvid::NewString(text));
        dropdown->AddOptionTexts(list);
    }
    // A null string reads as "", so a comparison with "" accepts both null and empty text. The
    // converted temporary lives until the returned std::string has been built from its characters.
    static std::string Utf8(corvid::String* text) { return text ? corvid::ToUTF8(text).c_str() : ""; }
    static std::string NameOf(oe::Component* component) { return Utf8(component->get_gameObject()->get_name()); }

    GameObject* m_Dropdown = nullptr;
    GameObject* m_Template = nullptr;
    GameObject* m_Item = nullptr;
    oe::UI::Text* m_Caption = nullptr;
};

TEST_F(DropdownTest, TheCaptionShowsTheSelectedOptionAndTheValueIsClamped)
{
    Dropdown* dropdown = MakeDropdown();
    EXPECT_EQ("", Utf8(m_Caption->get_text())) << "no options: the empty option";
    AddTexts(dropdown, {"Trout", "Pike"});
    AddTexts(dropdown, {"Carp"});
    ASSERT_EQ(3, dropdown->get_options()->Count()) << "added after the ones there";
    EXPECT_EQ("Carp", Utf8((*dropdown->get_options())[2]->get_text()));
    EXPECT_EQ("Trout", Utf8(m_Caption->get_text()));

    Seen().clear();
    dropdown->set_value(0);
    // The value is already 0, so the call before this one raises no event. With three options 7
    // clamps to index 2, and the listener receives the clamped 2, not the 7 asked for.
    dropdown->set_value(7);
    EXPECT_EQ((std::vector<std::string>{"2"}), Seen()) << "the same value is ignored; a value past the end clamps";
    EXPECT_EQ("Carp", Utf8(m_Caption->get_text()));
    dropdown->ClearOptions();
    Seen().clear();
    dropdown->set_value(1);
    EXPECT_TRUE(Seen().empty()) << "without options nothing is set";
}

TEST_F(DropdownTest, AnInvalidTemplateLogsOneErrorPerAttemptAndOpensNothing)
{
    struct Case
    {
        const char* what;
        const char* error;
    };
    const Case cases[] = {{"no template", "The dropdown template is not assigned"},
                          {"no item toggle", "must have a child GameObject with a Toggle"},
                          {"item text outside the item", "The Item Text must be on the item"}};
    for (const Case& c : cases)
    {
        // Comparing the pointers is enough here, because c refers to an element of the cases array
        // and so holds the very same pointer.
        const bool noTemplate = c.what == cases[0].what;
        Dropdown* dropdown = MakeDropdown(c.what != cases[1].what);
        AddTexts(dropdown, {"Trout"});
        if (noTemplate)
            dropdown->set_template(nullptr);
        // The caption sits on Label, a child of the dropdown itself and not of Item, so it serves
        // as a text outside the item.
        if (c.what == cases[2].what)
            dropdown->set_itemText(m_Caption);
        Logged().clear();
        dropdown->Show();
        // The second call shows that a failed attempt is not remembered: both calls validate the
        // template again and log, which gives two errors for this case.
        dropdown->Show();
        EXPECT_EQ(2, CountLogged(c.error)) << c.what;
        EXPECT_EQ(nullptr, dropdown->m_ListObject) << c.what;
        // Without a template the dropdown no longer refers to m_Template, so the state of that
        // object says nothing about Show.
        if (!noTemplate)
        {
            EXPECT_FALSE(m_Template->IsActive()) << c.what << ": the template is hidden again";
        }
    }
}
} // namespace dropdown_tests

namespace dropdown_tests
{
TEST_F(DropdownTest, ShowOpensOneClonedItemPerOptionAndTheBlockerClosesTheList)
{
    Dropdown* dropdown = MakeDropdown();
    AddTexts(dropdown, {"Trout", "Pike", "Carp"});
    dropdown->set_value(1);
    // These checks are ASSERTs because the loop and the blocker lookup below dereference what Show
    // creates.
    ASSERT_EQ("", Message([&] { dropdown->Show(); }));
    ASSERT_NE(nullptr, dropdown->m_ListObject);
    ASSERT_EQ(3, dropdown->m_ShownItems->Count()) << "each clone keeps its scripts";
    for (int32_t i = 0; i < 3; ++i)
    {
        oe::UI::DropdownItem* item = (*dropdown->m_ShownItems)[i];
        ASSERT_NE(nullptr, item->get_toggle()) << i;
        EXPECT_EQ(i == 1, item->get_toggle()->get_isOn()) << "the selected option is on";
    }
    EXPECT_FALSE(m_Template->IsActive()) << "the template itself stays hidden";
    ASSERT_NE(nullptr, dropdown->m_BlockerObject);

    auto* blocker = dropdown->m_BlockerObject->GetComponentOfType<oe::UI::Button>();
    ASSERT_NE(nullptr, blocker);
    // Raising the click event directly stands in for a real touch, so no raycast or input module
    // is needed.
    blocker->get_onClick()->Invoke();
    EXPECT_EQ(nullptr, dropdown->m_BlockerObject) << "a touch outside the list closes it";
    // The blocker goes at once, but the list object outlives it while fading. Ten steps of 0.05
    // add up to 0.5, which is enough for the fade to finish and the list to be removed.
    for (int i = 0; i < 10; ++i)
        Step(0.05);
    EXPECT_EQ(nullptr, dropdown->m_ListObject) << "the list goes after its fade";
}
} // namespace dropdown_tests
