// Input fields: content types and the validation of one character, the text
// setter and its limit, the label (masking, placeholder, the visible range of a
// long line), editing through the on-screen keyboard and through the GUI's key
// events, the caret object and the point-to-character mapping.
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Scripts/Engine/IMGUI/IMGUIClasses.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/InputField.h"
#include "Scripts/UI/Tests/EventTestScripts.h"
#include "Scripts/UI/Tests/TimedUITest.h"
#include "Scripts/UI/UIAssembly.h"
#include "corvid/ClassBuilder.h"

#include <string>
#include <vector>

namespace input_field_tests
{
namespace oe = OrreryEngine;
namespace es = OrreryEngine::EventSystems;
using oe::UI::InputField;
using ui_test_support::Seen;
using CT = InputField::ContentType;
using CV = InputField::CharacterValidation;
using LT = InputField::LineType;

// Null becomes "", so through this helper a null text and an empty text look the same. A test that
// cares about the difference has to compare the pointer itself, as the setter test does after
// storing null. The std::string is built before the converted temporary is destroyed.
std::string Utf8(corvid::String* text)
{
    return text ? corvid::ToUTF8(text).c_str() : "";
}

// Both handlers write to the one Seen() log, each with its own prefix, so a test can check the
// order of change and end events as well as their text. The casts to String are unchecked, so
// these methods may only be hooked to events that carry a string.
class FieldListener : public corvid::Object
{
public:
    void Changed(corvid::Object* text) { Seen().push_back("changed:" + Utf8(static_cast<corvid::String*>(text))); }
    void Ended(corvid::Object* text) { Seen().push_back("end:" + Utf8(static_cast<corvid::String*>(text))); }
};

// MakeField looks the handlers up by name with one argument, so the names registered here must
// stay equal to the strings it passes.
void PopulateInputFieldTestScripts(corvid::Image* image)
{
    CORVID_CLASS(image, FieldListener, "UITests", "InputFieldListener")
        .Method<&FieldListener::Changed>("Changed")
        .Method<&FieldListener::Ended>("Ended")
        .Register();
}
// The initializer exists for its side effect: it adds the populate step during static
// initialization, before any test runs.
const bool s_Populated = ui_test_support::AddPopulateStep(&PopulateInputFieldTestScripts);

// The shell's on-screen keyboard, as a test drives it.
struct FakeKeyboard
{
    std::string text;
    bool active = false, done = false, canceled = false;
    // Counts KeyboardCreate calls, not KeyboardShow, so 0 proves that an edit never asked for a
    // keyboard.
    int opened = 0;
    unsigned type = 0;
    int secure = 0;
};
// The shell callbacks are plain function pointers made from lambdas without captures, so they
// can't carry state. They reach the fake through this function's static instead, which outlives
// each test and must be reset in SetUp.
FakeKeyboard& Keyboard()
{
    static FakeKeyboard s_Keyboard;
    return s_Keyboard;
}
// Starts from a copy of the given shell, so callbacks that aren't replaced here keep their real
// behaviour.
OrreryShellCallbacks FakeShell(const OrreryShellCallbacks& base)
{
    OrreryShellCallbacks shell = base;
    shell.KeyboardCreate = [](unsigned type, int, int, int secure, int, const char* text, const char*)
    {
        // A std::string can't be built from a null pointer, so null text is stored as empty.
        Keyboard().text = text ? text : "";
        Keyboard().active = true;
        Keyboard().type = type;
        Keyboard().secure = secure;
        Keyboard().opened++;
    };
    shell.KeyboardShow = [] { Keyboard().active = true; };
    shell.KeyboardHide = [] { Keyboard().active = false; };
    shell.KeyboardSetText = [](const char* text) { Keyboard().text = text ? text : ""; };
    // The pointer refers to the fake's own buffer and holds until the text is next assigned.
    shell.KeyboardGetText = [] { return Keyboard().text.c_str(); };
    shell.KeyboardIsActive = [] { return Keyboard().active ? 1 : 0; };
    shell.KeyboardIsDone = [] { return Keyboard().done ? 1 : 0; };
    shell.KeyboardWasCanceled = [] { return Keyboard().canceled ? 1 : 0; };
    shell.KeyboardSetInputHidden = [](int) {};
    // Answering 0 takes the path where the field places the caret itself. After "Hello" arrives
    // from the keyboard the caret must be at 5.
    shell.KeyboardCanGetSelection = [] { return 0; };
    return shell;
}

class InputFieldTest : public ui_test_support::TimedUITest
{
protected:
    // The caret's blink phase reads the same scripted clock as the input modules' tests.
    static void SetUpTestSuite()
    {
        TimedUITest::SetUpTestSuite();
        event_test_scripts::InstallTestClock();
    }
    void SetUp() override
    {
        TimedUITest::SetUp();
        // The capabilities are process-wide state. The old limit is kept here and put back in
        // TearDown, after the base fixture has finished.
        m_SavedMaxTexture = GetGraphicsCaps().m_MaxTextureSize;
        GetGraphicsCaps().m_MaxTextureSize = 4096;
        // Copied by value before the fake goes in, so TearDown has the complete previous set of
        // callbacks to reinstall.
        m_SavedShell = *OrreryGetShellCallbacks();
        OrreryShellCallbacks shell = FakeShell(m_SavedShell);
        OrreryInstallShellCallbacks(&shell);
        Keyboard() = FakeKeyboard();
        // The event queue is global. A key left over from another test would otherwise be handled
        // by the first DeliverKeys of this one.
        GetGUIEventManager().ClearEvents();
        m_SystemObject = NewGameObject("EventSystem");
        // Focus selects through this event system and DeliverKeys builds its event data from it,
        // so it has to exist before either is called.
        m_System = static_cast<es::EventSystem*>(
            AddBehaviour(*m_SystemObject, kUIScriptAssembly, "OrreryEngine.EventSystems", "EventSystem"));
        Seen().clear();
    }
    void TearDown() override
    {
        // Undoes InPlace. It runs for every test, since assigning the default again does no harm
        // where the hook was never replaced.
        InputField::s_KeyboardSupported = &oe::TouchScreenKeyboard::get_isSupported;
        GetGUIEventManager().ClearEvents();
        OrreryInstallShellCallbacks(&m_SavedShell);
        TimedUITest::TearDown();
        GetGraphicsCaps().m_MaxTextureSize = m_SavedMaxTexture;
    }
    // A 200 x 30 field whose label (font size 16: 10 units a character) fills it.
    InputField* MakeField(const char* text = "")
    {
        GameObject* go = m_FieldObject = MakeRect("InputField", m_Canvas, Vector2f(200, 30));
        GameObject* label = MakeRect("Text", go, Vector2f(200, 30), "CanvasRenderer");
        // With the pivot at the top left, local x grows from the label's left edge and y is
        // negative below its top. The caret test relies on this when it asks about points such as
        // (14, -10).
        label->QueryComponent<UI::RectTransform>()->SetPivot(Vector2f(0, 1));
        m_Label = static_cast<oe::UI::Text*>(AddBehaviour(*label, kUIScriptAssembly, "OrreryEngine.UI", "Text"));
        m_Label->set_font(Script<oe::Font>(m_Font.font));
        m_Label->set_fontSize(16);
        auto* field = static_cast<InputField*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "InputField"));
        field->set_textComponent(m_Label);
        // The text is set before the listeners are attached, so a test's starting text is never
        // reported to them.
        field->set_text(corvid::NewString(text));
        auto* listener = static_cast<FieldListener*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<FieldListener>::Get())));
        auto* klass = const_cast<corvid::Class*>(corvid::ClassOf<FieldListener>::Get());
        // The delegate finds the handler by its registered name and its count of one argument. A
        // renamed handler would not be found here.
        field->get_onValueChanged()->AddListener(corvid::Delegate::Create<oe::Events::OrreryAction1<corvid::Object*>>(
            listener, corvid_class_get_method_from_name(klass, "Changed", 1)));
        field->get_onEndEdit()->AddListener(corvid::Delegate::Create<oe::Events::OrreryAction1<corvid::Object*>>(
            listener, corvid_class_get_method_from_name(klass, "Ended", 1)));
        m_Field = field;
        Seen().clear();
        return field;
    }
    // Selected, and editing from the next late update.
    void Focus(InputField* field)
    {
        // Clearing the selection first makes the next line a real change even when the field is
        // still selected from an earlier edit, as it is in tests that focus the same field twice.
        m_System->SetSelectedGameObjectDefault(nullptr);
        m_System->SetSelectedGameObjectDefault(field->get_gameObject());
        // Selecting only requests the edit; the late update activates it. Without this call the
        // check below would find the field unfocused.
        field->LateUpdate();
        // A failed ASSERT leaves Focus alone, not the calling test, so the test's later
        // expectations still run and may fail too.
        ASSERT_TRUE(field->get_isFocused());
        Seen().clear();
    }
    // Only queues the event; the field sees nothing until DeliverKeys. Key code 0 with a character
    // stands for plain typing. In modifiers the tests pass 2 for control and add 1 for shift.
    static void QueueKey(int keyCode, uint16_t character = 0, int modifiers = 0)
    {
        InputEvent e;
        e.Init(0);
        e.type = 4;
        e.keyCode = keyCode;
        e.character = character;
        e.modifiers = modifiers;
        GetGUIEventManager().QueueEvent(e);
    }
    // One call handles everything queued so far, in order. Keys that build on each other, such as
    // select all and then cut, can therefore be queued together.
    void DeliverKeys(InputField* field)
    {
        EXPECT_EQ("", Message([&] { field->OnUpdateSelected(es::BaseEventData::New(m_System)); }));
    }
    // Call this before Focus, because activation is when the field decides whether to open the
    // on-screen keyboard. TearDown restores the hook.
    static void InPlace()
    {
        InputField::s_KeyboardSupported = [] { return false; };
    }

    text_rendering_tests::FakeFont m_Font;
    OrreryShellCallbacks m_SavedShell{};
    GameObject* m_SystemObject = nullptr;
    es::EventSystem* m_System = nullptr;
    // This and the two pointers below are filled by MakeField and refer to the last field made;
    // they are null before it is called.
    oe::UI::Text* m_Label = nullptr;
    InputField* m_Field = nullptr;
    GameObject* m_FieldObject = nullptr;

private:
    int m_SavedMaxTexture = 0;
};

TEST_F(InputFieldTest, AContentTypeWritesItsFourSettingsAndIncompatibleSettersFallBackToUserDefined)
{
    struct Case
    {
        CT type;
        int32_t line, inputType, keyboard, validation;
    };
    const Case cases[] = {{CT::WholeNumber, 0, 0, 4, 1},      {CT::FractionalNumber, 0, 0, 2, 2},
                          {CT::LettersAndDigits, 0, 0, 1, 3}, {CT::PersonName, 0, 0, 6, 4},
                          {CT::MailAddress, 0, 0, 7, 5},      {CT::MaskedText, 0, 2, 0, 0},
                          {CT::MaskedDigits, 0, 2, 4, 1},     {CT::AnyTextCorrected, 2, 1, 0, 0}};
    InputField* field = MakeField();
    for (const Case& c : cases)
    {
        // Writing the field directly avoids the setter's fallback. Starting each row from a
        // multi-line type and UserDefined means a 0 in the line column has to come from the
        // preset, not from the row before. The last row instead expects the 2 to remain.
        field->m_LineType = 2;
        field->set_contentType(CT::UserDefined);
        field->set_contentType(c.type);
        EXPECT_EQ(c.line, field->m_LineType) << int(c.type);
        EXPECT_EQ(c.inputType, field->m_InputType) << int(c.type);
        EXPECT_EQ(c.keyboard, field->m_KeyboardType) << int(c.type);
        EXPECT_EQ(c.validation, field->m_CharacterValidation) << int(c.type);
        EXPECT_EQ(c.line == 0 ? 1 : 0, m_Label->get_horizontalOverflow()) << "wrapping follows the line type";
    }
    field->set_contentType(CT::AnyText);
    // The same kind of change has two outcomes. Plain text accepts a multi-line type and keeps its
    // preset, while WholeNumber can't and turns into UserDefined.
    field->set_lineType(LT::MultiLineBreakOnReturn);
    EXPECT_EQ(CT::AnyText, field->get_contentType()) << "a multi-line plain text keeps its preset";
    field->set_contentType(CT::WholeNumber);
    field->set_lineType(LT::MultiLineEndOnReturn);
    EXPECT_EQ(CT::UserDefined, field->get_contentType());
    field->set_contentType(CT::AnyText);
    field->set_characterValidation(CV::LettersAndDigits);
    EXPECT_EQ(CT::UserDefined, field->get_contentType()) << "validation always leaves a preset";
}

TEST_F(InputFieldTest, OneTypedCharacterIsAcceptedChangedOrRefusedByTheValidation)
{
    struct Case
    {
        CV validation;
        const char16_t* text;
        int32_t pos, anchor, focus;
        char16_t typed, result;
    };
    // A result of 0 means refused. The two rows with "-12", position 0 and '-' differ only in the
    // anchor: with nothing selected the existing sign blocks a second one, but a selection from 0
    // to 3 covers that sign, so the new one is accepted. A digit at 0 is refused because it would
    // stand before the sign. PersonName changes case instead of refusing: 'a' at the start gives
    // 'A', and 'B' after "a" gives 'b'.
    const Case cases[] = {
        {CV::WholeNumber, u"12", 0, 0, 0, u'-', u'-'},
        {CV::WholeNumber, u"12", 1, 1, 1, u'-', 0},
        {CV::WholeNumber, u"-12", 0, 0, 0, u'-', 0},
        {CV::WholeNumber, u"-12", 0, 3, 0, u'-', u'-'},
        {CV::WholeNumber, u"-12", 0, 0, 0, u'5', 0},
        {CV::WholeNumber, u"15", 2, 2, 2, u'.', 0},
        {CV::FractionalNumber, u"15", 2, 2, 2, u'.', u'.'},
        {CV::FractionalNumber, u"1.5", 3, 3, 3, u'.', 0},
        {CV::LettersAndDigits, u"a", 1, 1, 1, u'Z', u'Z'},
        {CV::LettersAndDigits, u"a", 1, 1, 1, u'_', 0},
        {CV::PersonName, u"", 0, 0, 0, u'a', u'A'},
        {CV::PersonName, u"a", 1, 1, 1, u'B', u'b'},
        {CV::PersonName, u"", 0, 0, 0, u'\u00e9', u'\u00c9'},
        {CV::PersonName, u"a ", 2, 2, 2, u' ', 0},
        {CV::PersonName, u"", 0, 0, 0, u' ', u' '},
        {CV::PersonName, u"o'", 2, 2, 2, u'\'', 0},
        {CV::PersonName, u"a", 1, 1, 1, u'3', 0},
        {CV::MailAddress, u"ab", 2, 2, 2, u'@', u'@'},
        {CV::MailAddress, u"a@b", 3, 3, 3, u'@', 0},
        {CV::MailAddress, u"a", 1, 1, 1, u'+', u'+'},
        {CV::MailAddress, u"a.", 2, 2, 2, u'.', 0},
        {CV::MailAddress, u"a.b", 1, 1, 1, u'.', 0},
        {CV::MailAddress, u"a.bc", 2, 2, 2, u'.', u'.'},
    };
    InputField* field = MakeField();
    for (const Case& c : cases)
    {
        const std::u16string text(c.text);
        // The fields are written directly so that no setter filters the text or moves the caret
        // before the call under test. Both caret ends are needed because Validate looks at the
        // selection as well as the position.
        field->m_CharacterValidation = int32_t(c.validation);
        field->m_Text = corvid::NewStringUTF16(text.data(), int32_t(text.size()));
        field->m_CaretPosition = c.anchor;
        field->m_CaretSelectPosition = c.focus;
        // Compared as int so that a failure prints character codes, with 0 for a refusal.
        EXPECT_EQ(int(c.result), int(field->Validate(field->m_Text, c.pos, c.typed)))
            << int(c.validation) << " '" << Utf8(field->m_Text) << "' at " << c.pos << ": " << int(c.typed);
    }
}

TEST_F(InputFieldTest, TheTextSetterValidatesLimitsAndReportsOnlyRealChanges)
{
    InputField* field = MakeField("Pike");
    field->set_text(corvid::NewString("Pike"));
    EXPECT_TRUE(Seen().empty()) << "the same text raises nothing";
    field->set_text(nullptr);
    EXPECT_EQ("", Utf8(field->get_text()));
    EXPECT_NE(nullptr, field->get_text()) << "null stores the empty text";

    field->set_characterLimit(5);
    field->set_text(corvid::NewString("Rainbow"));
    EXPECT_EQ("Rainb", Utf8(field->get_text()));
    // Lowering the limit is not a text change either, so it adds no entry to the event list
    // checked at the end.
    field->set_characterLimit(3);
    EXPECT_EQ("Rainb", Utf8(field->get_text())) << "a lower limit leaves the text";
    field->set_contentType(CT::WholeNumber);
    // With the limit at 3 the setter looks at 'a', '1' and 'b' and keeps the digit. The '2' is
    // never reached, so the result is "1" and not "12".
    field->set_text(corvid::NewString("a1b2"));
    EXPECT_EQ("1", Utf8(field->get_text())) << "the limit counts the characters examined";
    // Negative limits are stored as 0, which means no limit, so the next text is not cut.
    field->set_characterLimit(-4);
    EXPECT_EQ(0, field->get_characterLimit());
    field->set_contentType(CT::AnyText);
    // The WholeNumber preset left the field on one line, which is why both kinds of line break are
    // dropped here.
    field->set_text(corvid::NewString("a\nb\rc"));
    EXPECT_EQ("abc", Utf8(field->get_text())) << "one line drops line breaks";
    // Four entries for the whole test: null over "Pike" counts as a change to empty text, while
    // the repeated text, the limits and the content types add nothing.
    EXPECT_EQ((std::vector<std::string>{"changed:", "changed:Rainb", "changed:1", "changed:abc"}), Seen());
}

TEST_F(InputFieldTest, TheLabelMasksShowsThePlaceholderAndScrollsALongLineToTheCaret)
{
    InputField* field = MakeField();
    GameObject* placeholder = MakeRect("Placeholder", m_FieldObject, Vector2f(200, 30), "CanvasRenderer");
    auto* hint = static_cast<oe::UI::Text*>(AddBehaviour(*placeholder, kUIScriptAssembly, "OrreryEngine.UI", "Text"));
    field->set_placeholder(hint);
    field->ForceLabelUpdate();
    EXPECT_TRUE(hint->get_enabled());
    field->set_text(corvid::NewString("Carp"));
    EXPECT_FALSE(hint->get_enabled());
    // Masking affects the label alone, one star for each of the four characters of "Carp".
    field->set_contentType(CT::MaskedText);
    field->ForceLabelUpdate();
    EXPECT_EQ("****", Utf8(m_Label->get_text()));

    field->set_contentType(CT::AnyText);
    // 26 letters and 4 digits make 30 characters, but the 200-unit label holds 20 at 10 units
    // each. With the caret at 30 the visible range is 10 to 30, which starts at 'k'.
    field->set_text(corvid::NewString("abcdefghijklmnopqrstuvwxyz0123"));
    Focus(field);
    EXPECT_EQ(30, field->m_VisibleEnd);
    EXPECT_EQ("klmnopqrstuvwxyz0123", Utf8(m_Label->get_text())) << "the last 20 that fit, the caret at the end";
    field->MoveTextStart(false);
    EXPECT_EQ(0, field->m_VisibleStart);
    EXPECT_EQ("abcdefghijklmnopqrst", Utf8(m_Label->get_text()));
    // 20 is exactly the end of the visible range 0 to 20. The caret can stand there without
    // another character having to fit, so nothing scrolls.
    field->set_caretPosition(20);
    field->ForceLabelUpdate();
    EXPECT_EQ(0, field->m_VisibleStart) << "the caret at the right edge of an unscrolled line stays";
}

TEST_F(InputFieldTest, TheOnScreenKeyboardEditsTheTextAndItsDoneEndsTheEdit)
{
    InputField* field = MakeField("Trout");
    Focus(field);
    EXPECT_EQ(1, Keyboard().opened);
    EXPECT_EQ("Trout", Keyboard().text);
    // Plays the user's typing. The field polls the keyboard, so the change arrives with the next
    // LateUpdate.
    Keyboard().text = "Hello";
    field->LateUpdate();
    EXPECT_EQ("Hello", Utf8(field->get_text()));
    EXPECT_EQ(5, field->get_caretPosition()) << "a keyboard without selection puts the caret at the end";
    Keyboard().done = true;
    field->LateUpdate();
    EXPECT_FALSE(field->get_isFocused());
    EXPECT_FALSE(Keyboard().active);
    EXPECT_EQ((std::vector<std::string>{"changed:Hello", "end:Hello"}), Seen());

    field->set_contentType(CT::MaskedDigits);
    // The fake still has done set from the first edit, which would end the second one at its first
    // poll.
    Keyboard() = FakeKeyboard();
    Focus(field);
    EXPECT_EQ(4u, Keyboard().type);
    EXPECT_EQ(1, Keyboard().secure);
    // The letter is filtered out, so the field and the keyboard would disagree unless the field
    // wrote "123" back.
    Keyboard().text = "12a3";
    field->LateUpdate();
    EXPECT_EQ("123", Utf8(field->get_text())) << "the keyboard's text is validated";
    EXPECT_EQ("123", Keyboard().text) << "and given back";
    // One character more than the 16382 the field accepts; the last one is dropped.
    Keyboard().text = std::string(16383, '7');
    field->LateUpdate();
    EXPECT_EQ(16382, field->get_text()->length) << "no text past the append limit";
}

TEST_F(InputFieldTest, EscapeRestoresTheTextAndAKeyboardLineBreakEndsAMultiLineSubmitField)
{
    InputField* field = MakeField("Pike");
    Focus(field);
    // The edit must first move the text away from "Pike", or the restore would change nothing and
    // raise no change event. The entry for "Pi" is then cleared from the log.
    Keyboard().text = "Pi";
    field->LateUpdate();
    Seen().clear();
    QueueKey(27);
    DeliverKeys(field);
    EXPECT_FALSE(field->get_isFocused());
    EXPECT_TRUE(field->get_wasCanceled());
    EXPECT_EQ("Pike", Utf8(field->get_text()));
    EXPECT_EQ((std::vector<std::string>{"changed:Pike", "end:Pike"}), Seen());

    field->set_lineType(LT::MultiLineEndOnReturn);
    Focus(field);
    EXPECT_FALSE(field->get_wasCanceled()) << "cleared when editing starts";
    // The text up to the break is kept and the rest is discarded in both places, so the field and
    // the keyboard end with "ab".
    Keyboard().text = "ab\ncd";
    field->LateUpdate();
    EXPECT_FALSE(field->get_isFocused());
    EXPECT_EQ("ab", Utf8(field->get_text()));
    EXPECT_EQ("ab", Keyboard().text);
}

TEST_F(InputFieldTest, KeyEventsEditInPlaceWhereThePlatformHasNoKeyboard)
{
    InPlace();
    InputField* field = MakeField("abc");
    Focus(field);
    EXPECT_EQ(0, Keyboard().opened);
    EXPECT_TRUE(field->hasSelection()) << "activation selects all";
    // All of "abc" is selected. The left key collapses the selection to position 0 instead of
    // replacing it, so the 'x' that follows is inserted and gives "xabc".
    QueueKey(276);
    QueueKey(0, u'x');
    DeliverKeys(field);
    EXPECT_EQ("xabc", Utf8(field->get_text())) << "left collapses to the left end, then the character";
    QueueKey(278);
    QueueKey(8);
    DeliverKeys(field);
    EXPECT_EQ("xabc", Utf8(field->get_text()));
    EXPECT_EQ((std::vector<std::string>{"changed:xabc"}), Seen()) << "backspace at 0 raises nothing";

    // The caret is at 0 after the previous step, so the typed 'a' lands in front. Had this been
    // taken as select all, the text would have stayed "xabc".
    QueueKey(97, u'a', 2 | 1);
    DeliverKeys(field);
    EXPECT_EQ("axabc", Utf8(field->get_text())) << "control and shift with A is the character";
    QueueKey(97, 0, 2);
    QueueKey(120, 0, 2);
    DeliverKeys(field);
    EXPECT_EQ("", Utf8(field->get_text()));
    EXPECT_EQ("axabc", Utf8(oe::GUIUtility::get_systemCopyBuffer())) << "cut";
    // The text is empty after the cut, so two pastes of "axabc" give exactly 10 characters, the
    // number the limit below is set to.
    QueueKey(118, 0, 2);
    QueueKey(118, 0, 2);
    DeliverKeys(field);
    EXPECT_EQ("axabcaxabc", Utf8(field->get_text())) << "pasted twice";

    field->set_characterLimit(10);
    QueueKey(0, u'z');
    DeliverKeys(field);
    EXPECT_EQ("axabcaxabc", Utf8(field->get_text())) << "the limit is reached";
    // Lifts the limit of 10; the text is already that long, and the line break could not be added
    // otherwise.
    field->set_characterLimit(0);
    field->set_lineType(LT::MultiLineBreakOnReturn);
    QueueKey(13, u'\n');
    DeliverKeys(field);
    EXPECT_TRUE(field->get_isFocused());
    EXPECT_EQ("axabcaxabc\n", Utf8(field->get_text())) << "return breaks the line";
    field->set_lineType(LT::OneLine);
    QueueKey(13, u'\n');
    DeliverKeys(field);
    EXPECT_FALSE(field->get_isFocused()) << "return ends a one-line edit";

    field->set_text(corvid::NewString(std::string(16382, 'q').c_str()));
    Focus(field);
    // Activation selected everything. Moving to the end without extending drops that selection, so
    // the append is a plain insertion into a full text.
    field->MoveTextEnd(false);
    field->AppendChar(u'r');
    EXPECT_EQ(16382, field->get_text()->length) << "dropped even without a limit";
}

TEST_F(InputFieldTest, TheCaretObjectIsMadeOnlyWhenTheKeyboardHidesItsOwnLineAndAPointPicksTheNearerEdge)
{
    InputField* field = MakeField("abcd");
    Focus(field);
    oe::Canvas::ForceUpdateCanvases();
    EXPECT_EQ(nullptr, field->m_CaretRenderer) << "the keyboard shows the text itself";

    field->set_shouldHideMobileInput(true);
    // The canvas update rebuilds what is marked dirty, so the caret object can appear in the
    // update that follows.
    field->MarkGeometryAsDirty();
    oe::Canvas::ForceUpdateCanvases();
    ASSERT_NE(nullptr, field->m_CaretRenderer);
    oe::Transform* caret = field->m_CaretRectTransform;
    EXPECT_EQ("InputField Input Caret", Utf8(caret->get_gameObject()->get_name()));
    EXPECT_EQ(caret, field->get_transform()->GetChild(0)) << "the first sibling under the label's parent";

    oe::UI::VertexHelper* helper = oe::UI::VertexHelper::New();
    field->set_caretPosition(2);
    // Set directly so that the blink phase can't leave the caret out of the geometry.
    field->m_CaretShown = true;
    field->GenerateCaret(helper, oe::Vector2(0, 0));
    ASSERT_EQ(4, helper->get_currentVertCount());
    const float x = (*helper->m_Positions)[0].x;
    // The caret at position 2 has two characters of 10 units before it, hence x = 20.
    EXPECT_FLOAT_EQ(20.0f, x) << "at the cursor of the third character";
    EXPECT_FLOAT_EQ(x + 1.0f, (*helper->m_Positions)[1].x) << "one unit wide";
    // Without this the highlight's vertices would follow the caret's, and both the count and index
    // 0 would be wrong.
    helper->Clear();
    field->set_selectionAnchorPosition(1);
    field->set_selectionFocusPosition(3);
    field->GenerateHightlight(helper, oe::Vector2(0, 0));
    ASSERT_EQ(4, helper->get_currentVertCount()) << "one line, one rectangle";
    // A selection from 1 to 3 runs from 1 x 10 to 3 x 10.
    EXPECT_FLOAT_EQ(10.0f, (*helper->m_Positions)[0].x);
    EXPECT_FLOAT_EQ(30.0f, (*helper->m_Positions)[1].x);
    helper->Dispose();

    // Character 1 covers 10 to 20 with its middle at 15, so 14 gives the edge before it and 16 the
    // edge after. A point past the last character gives 4, the text's length.
    EXPECT_EQ(1, field->GetCharacterIndexFromPosition(oe::Vector2(14.0f, -10.0f)));
    EXPECT_EQ(2, field->GetCharacterIndexFromPosition(oe::Vector2(16.0f, -10.0f))) << "the right half";
    EXPECT_EQ(4, field->GetCharacterIndexFromPosition(oe::Vector2(190.0f, -10.0f)));

    field->get_gameObject()->SetActive(false);
    EXPECT_EQ(nullptr, field->m_Mesh) << "disabling destroys the caret mesh";
}
} // namespace input_field_tests
