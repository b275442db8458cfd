/*
 * Implements an editable text field that keeps its text in m_Text and shows a slice of it through
 * a separate text component. Input arrives as popped key events in OnUpdateSelected or, with an
 * on-screen keyboard, by comparing texts in LateUpdate; both paths validate characters, raise the
 * value event and refresh the label. UpdateLabel lays out the full text, picks the range around
 * the caret and hands only that slice to the component, so positions read from the component are
 * offset by m_VisibleStart. m_CaretPosition and m_CaretSelectPosition are the anchor and focus of
 * the selection. Activation is requested first and carried out in LateUpdate, while
 * DeactivateInputField ends the edit and raises the end event.
 */
#include "Scripts/UI/InputField.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Core/GenericMethods.h"
#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/IMGUI/IMGUIClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/UI/UIClasses.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/ExecuteEvents.h"
#include "Scripts/UI/InputModules.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/SetPropertyUtility.h"
#include "corvid/ClassBuilder.h"
#include "Platform/ManagedRuntime/ClassLibrary/Unicode.h"

#include <algorithm>
#include <cmath>

namespace OrreryEngine::UI
{
// Null until StaticConstructor runs at the end of a successful registration. IsWordSeparator
// accepts null and then finds no separators.
corvid::ArrayOf<char16_t>* InputField::s_WordSeparators = nullptr;
// A function pointer, so the check can be replaced. Its answer decides whether
// ActivateInputFieldInternal opens an on-screen keyboard or turns on input method composition.
bool (*InputField::s_KeyboardSupported)() = &TouchScreenKeyboard::get_isSupported;

namespace input_field_detail
{
// The component's fixed texts.
const char16_t kResetText[] = u"";
constexpr char16_t kRemovedChar = u'\0';
constexpr char16_t kSingleLineRemoved[] = {u'\n', u'\r'};
constexpr char16_t kDecimalMark = u'.';
constexpr char16_t kNameApostrophe = u'\'';
// The at sign and the dot are absent on purpose of the rules: ValidateUnits limits both in steps
// of their own.
const std::u16string kEmailExtraCharacters = u"!#$%&'*+-/=?^_`{|}~";
const char16_t* const kSelectAllCommand = u"SelectAll";
const char* const kCaretSuffix = " Input Caret";

// Compared with the key code of an event in KeyPressed.
constexpr int32_t kKeyBackspace = 8, kKeyReturn = 13, kKeyEscape = 27, kKeyA = 97, kKeyC = 99, kKeyV = 118, kKeyX = 120,
                  kKeyDelete = 127, kKeyKeypadEnter = 271, kKeyUp = 273, kKeyDown = 274, kKeyRight = 275,
                  kKeyLeft = 276, kKeyHome = 278, kKeyEnd = 279;
// Single bits, tested with a bitwise and, so several modifiers can be held at once.
constexpr int32_t kShift = 1, kControl = 2, kAlt = 4, kCommand = 8;
// The first is compared with an event's raw type, the other two with its type.
constexpr int32_t kRawKeyDown = 4, kValidateCommand = 13, kExecuteCommand = 14;

// A null string becomes empty text, which saves callers a null check. The copy goes by length, so
// zero characters inside the string survive until set_text strips them.
std::u16string UnitsOf(corvid::String* s)
{
    return s ? std::u16string(s->Chars(), size_t(s->length)) : std::u16string();
}
corvid::String* StringOf(const std::u16string& units)
{
    return corvid::NewStringUTF16(units.data(), int32_t(units.size()));
}
// Null and empty text count as different here, since only two nulls pass the identity test. The
// lengths must match before the characters are compared.
bool SameText(corvid::String* a, corvid::String* b)
{
    if (a == b)
        return true;
    if (!a || !b || a->length != b->length)
        return false;
    return std::char_traits<char16_t>::compare(a->Chars(), b->Chars(), size_t(a->length)) == 0;
}
int32_t Length(corvid::String* s)
{
    return s ? s->length : 0;
}

// Allocates only. The caller must still run the object's own construct method, as Construct does
// for the events and UpdateGeometry for the caret object.
template <class T> T* NewOf()
{
    auto* object = static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
    if (!object)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "InputField");
    return object;
}

// A missing generator counts as having no lines. The three helpers below make no such check, so
// callers test the line count first or know that the generator exists.
int32_t LineCount(TextGenerator* gen)
{
    return gen ? gen->get_lineCount() : 0;
}
UILineInfo LineAt(TextGenerator* gen, int32_t line)
{
    return (*gen->get_lines())[line];
}
UICharInfo CharAt(TextGenerator* gen, int32_t index)
{
    return (*gen->get_characters())[index];
}
// The number of stored character records, which bounds CharAt. It is a separate figure from the
// visible character count that the generator reports.
int32_t CharacterRecords(TextGenerator* gen)
{
    return gen->get_characters()->Count();
}

// The engine's operating-system family 1 uses command for shortcuts, the rest control.
int32_t ShortcutModifier()
{
    return SystemInfo::get_operatingSystemFamily() == 1 ? kCommand : kControl;
}
} // namespace input_field_detail
using namespace input_field_detail;

// Gives the events and the text real objects, so a new field can raise its events and measure its
// text at once. The text to restore on cancel starts as the same string.
void InputField::Construct()
{
    m_OnEndEdit = NewOf<SubmitEvent>();
    m_OnEndEdit->Construct();
    m_OnValueChanged = NewOf<OnChangeEvent>();
    m_OnValueChanged->Construct();
    m_Text = StringOf(kResetText);
    m_TextBeforeEdit = m_Text;
    Selectable::Construct();
    EnforceTextHOverflow();
}

// Runs after the classes are registered, since it allocates a managed array.
void InputField::StaticConstructor()
{
    static const char16_t separators[] = {u' ', u'.', u',', u'\t', u'\r', u'\n'};
    s_WordSeparators = corvid::NewArray<char16_t>(6);
    for (int i = 0; i < 6; ++i)
        (*s_WordSeparators)[uintptr_t(i)] = separators[i];
}

// ---- Properties ----------------------------------------------------------------

std::u16string InputField::Units()
{
    return UnitsOf(m_Text);
}

void InputField::SetUnits(const std::u16string& units)
{
    m_Text = StringOf(units);
}

// With focus, a rate raised above zero starts the blink routine. A rate of zero shows the caret
// steadily, and a routine still running leaves its loop by its own test.
void InputField::set_caretBlinkRate(float value)
{
    if (SetPropertyUtility::SetStruct(m_CaretBlinkRate, value) && m_Focused)
        SetCaretActive();
}

void InputField::set_caretWidth(int32_t value)
{
    if (SetPropertyUtility::SetStruct(m_CaretWidth, value))
        MarkGeometryAsDirty();
}

// Without the custom flag the caret follows the text component's colour. The stored colour also
// serves while there is no live component.
Color InputField::get_caretColor()
{
    return m_CustomCaretColor || !EventSystems::Alive(m_TextComponent) ? m_CaretColor : m_TextComponent->get_color();
}

void InputField::set_caretColor(Color value)
{
    if (SetPropertyUtility::SetColor(m_CaretColor, value))
        MarkGeometryAsDirty();
}

void InputField::set_customCaretColor(bool value)
{
    if (m_CustomCaretColor == value)
        return;
    m_CustomCaretColor = value;
    MarkGeometryAsDirty();
}

void InputField::set_selectionColor(Color value)
{
    if (SetPropertyUtility::SetColor(m_SelectionColor, value))
        MarkGeometryAsDirty();
}

// Negative limits are stored as 0, which the editing code reads as no limit. Only the label is
// refreshed here; m_Text itself is cut by later edits, not by this setter.
void InputField::set_characterLimit(int32_t value)
{
    if (SetPropertyUtility::SetStruct(m_CharacterLimit, std::max(0, value)))
        UpdateLabel();
}

// A content type is a preset for line type, input type, keyboard and validation, written by
// EnforceContentType.
void InputField::set_contentType(ContentType value)
{
    if (SetPropertyUtility::SetStruct(m_ContentType, int32_t(value)))
        EnforceContentType();
}

void InputField::set_lineType(LineType value)
{
    if (!SetPropertyUtility::SetStruct(m_LineType, int32_t(value)))
        return;
    // These two content types leave the line type free. Any other preset no longer describes the
    // field after the change, so it becomes UserDefined.
    SetToCustomIfContentTypeIsNot({ContentType::AnyText, ContentType::AnyTextCorrected});
    EnforceTextHOverflow();
}

// A hand-picked input type breaks the preset, so the content type moves to UserDefined. The
// keyboard and validation setters below work the same way.
void InputField::set_inputType(InputType value)
{
    if (SetPropertyUtility::SetStruct(m_InputType, int32_t(value)))
        SetToCustom();
}

void InputField::set_keyboardType(int32_t value)
{
    // Only a warning: the value is stored all the same.
    if (value == 8)
        Debug::LogWarning(corvid::NewString("The keyboard type 8 is not available on every platform"));
    if (SetPropertyUtility::SetStruct(m_KeyboardType, value))
        SetToCustom();
}

void InputField::set_characterValidation(CharacterValidation value)
{
    if (SetPropertyUtility::SetStruct(m_CharacterValidation, int32_t(value)))
        SetToCustom();
}

void InputField::set_asteriskChar(char16_t value)
{
    if (SetPropertyUtility::SetStruct(m_AsteriskChar, value))
        UpdateLabel();
}

// On the listed platforms the stored flag decides; elsewhere the answer is true whatever the flag
// says. UpdateGeometry draws no caret or highlight when this is false.
bool InputField::get_shouldHideMobileInput()
{
    switch (Application::get_platform())
    {
    case 8:
    case 11:
    case 23:
    case 31:
        return m_HideMobileInput;
    default:
        return true;
    }
}

// On platform 31 being selected is not enough, and the field waits for a click or a submit event.
bool InputField::get_shouldActivateOnSelect()
{
    return Application::get_platform() != 31;
}

// Setting both ends to one value collapses the selection to a plain caret.
void InputField::set_caretPosition(int32_t value)
{
    set_selectionAnchorPosition(value);
    set_selectionFocusPosition(value);
}

void InputField::set_selectionAnchorPosition(int32_t value)
{
    // The request is dropped while an input method is composing, because UpdateLabel inserts the
    // unfinished text at m_CaretPosition and that place must not move.
    if (CompositionLength() != 0)
        return;
    m_CaretPosition = value;
    ClampPos(m_CaretPosition);
}

void InputField::set_selectionFocusPosition(int32_t value)
{
    if (CompositionLength() != 0)
        return;
    m_CaretSelectPosition = value;
    ClampPos(m_CaretSelectPosition);
}

// Unlike the public setters, this one and the next also work during composition. Callers may pass
// values out of range, such as -1 from MoveLeft, and rely on the clamp.
void InputField::set_caretPositionInternal(int32_t value)
{
    m_CaretPosition = value;
    ClampPos(m_CaretPosition);
}

void InputField::set_caretSelectPositionInternal(int32_t value)
{
    m_CaretSelectPosition = value;
    ClampPos(m_CaretSelectPosition);
}

// Created on first use and again after OnDisable has destroyed it.
Mesh* InputField::get_mesh()
{
    if (!EventSystems::Alive(m_Mesh))
        m_Mesh = Mesh::New();
    return m_Mesh;
}

// This generator lays out the whole text, while the text component's own generator holds only the
// visible slice. Indices into the two differ by m_VisibleStart.
TextGenerator* InputField::get_cachedInputTextGenerator()
{
    if (!m_InputTextGenerator)
        m_InputTextGenerator = TextGenerator::New(50);
    return m_InputTextGenerator;
}

corvid::String* InputField::get_clipboard()
{
    return GUIUtility::get_systemCopyBuffer();
}

void InputField::set_clipboard(corvid::String* value)
{
    GUIUtility::set_systemCopyBuffer(value);
}

// Null when there is no live event system or input module. Callers then turn to the engine's own
// Input.
EventSystems::BaseInput* InputField::input()
{
    EventSystems::EventSystem* system = EventSystems::EventSystem::get_current();
    if (EventSystems::Alive(system) && EventSystems::Alive(system->get_currentInputModule()))
        return system->get_currentInputModule()->get_input();
    return nullptr;
}

corvid::String* InputField::compositionString()
{
    EventSystems::BaseInput* provider = input();
    return provider ? provider->get_compositionString() : Input::get_compositionString();
}

int32_t InputField::CompositionLength()
{
    return Length(compositionString());
}

// The length itself is a valid position, meaning after the last character. In a text of 3
// characters, 5 becomes 3 and -1 becomes 0.
void InputField::ClampPos(int32_t& pos)
{
    pos = std::clamp(pos, 0, Length(m_Text));
}

// ---- Content types and validation ----------------------------------------------

void InputField::EnforceContentType()
{
    struct Row
    {
        int32_t line, inputType, keyboard, validation;
    };
    // Marks rows that leave the current line type alone.
    constexpr int32_t kKept = -1;
    static const Row rows[] = {
        {kKept, 0, 0, 0}, {kKept, 1, 0, 0}, {0, 0, 4, 1}, {0, 0, 2, 2}, {0, 0, 1, 3},
        {0, 0, 6, 4},     {0, 0, 7, 5},     {0, 2, 0, 0}, {0, 2, 4, 1},
    };
    // A content type beyond the table has no preset, so its four fields keep their values.
    if (m_ContentType >= 0 && m_ContentType < int32_t(sizeof(rows) / sizeof(rows[0])))
    {
        // The fields are written directly because the setters would switch the content type to
        // UserDefined. Content type 2, for example, sets line type 0, input type 0, keyboard 4 and
        // validation 1.
        const Row& row = rows[m_ContentType];
        if (row.line != kKept)
            m_LineType = row.line;
        m_InputType = row.inputType;
        m_KeyboardType = row.keyboard;
        m_CharacterValidation = row.validation;
    }
    // The row may have changed the line type, and the component's overflow mode depends on it.
    EnforceTextHOverflow();
}

// Leaves a content type in the list, or one that is already UserDefined, as it is.
void InputField::SetToCustomIfContentTypeIsNot(std::initializer_list<ContentType> allowed)
{
    if (m_ContentType == int32_t(ContentType::UserDefined))
        return;
    for (ContentType type : allowed)
        if (m_ContentType == int32_t(type))
            return;
    set_contentType(ContentType::UserDefined);
}

void InputField::SetToCustom()
{
    if (m_ContentType != int32_t(ContentType::UserDefined))
        set_contentType(ContentType::UserDefined);
}

void InputField::EnforceTextHOverflow()
{
    // One-line text gets overflow mode 1, so long text can run past the rectangle and be scrolled
    // by the visible range. The multi-line types get mode 0.
    if (EventSystems::Alive(m_TextComponent))
        m_TextComponent->set_horizontalOverflow(m_LineType == int32_t(LineType::OneLine) ? 1 : 0);
}

// Filters the new text, stores it, passes it to an open keyboard, pulls the caret back into range
// and then raises the value event. An equal text returns at once, so writing the same value again
// raises nothing.
void InputField::set_text(corvid::String* value)
{
    if (SameText(m_Text, value))
        return;
    std::u16string units = UnitsOf(value);
    // Zero means a rejected character in the validation code, so it cannot be allowed as text.
    units.erase(std::remove(units.begin(), units.end(), kRemovedChar), units.end());
    if (m_LineType == int32_t(LineType::OneLine))
        for (char16_t removed : kSingleLineRemoved)
            units.erase(std::remove(units.begin(), units.end(), removed), units.end());

    const int32_t length = int32_t(units.size());
    if (m_OnValidateInput || m_CharacterValidation != int32_t(CharacterValidation::NoCheck))
    {
        std::u16string built(kResetText);
        m_Text = StringOf(built);
        // The number rules in ValidateUnits look at both caret ends. They are moved to the end of
        // the new text so that positions from the old text do not affect what is accepted.
        m_CaretPosition = m_CaretSelectPosition = length;
        // The limit counts characters tried, not characters kept. With a limit of 3 and whole
        // numbers only, 1a2b3 is read as far as 1a2 and gives 12.
        const int32_t n = m_CharacterLimit > 0 ? std::min(m_CharacterLimit, length) : length;
        for (int32_t i = 0; i < n; ++i)
        {
            // Each character is checked against the text accepted so far, as if it were typed at
            // the end, so a rejected one leaves no gap.
            const char16_t c = ValidateWith(built, int32_t(built.size()), units[size_t(i)]);
            if (c != 0)
                built.push_back(c);
        }
        SetUnits(built);
    }
    else
    {
        if (m_CharacterLimit > 0 && length > m_CharacterLimit)
            units.resize(size_t(m_CharacterLimit));
        SetUnits(units);
    }

    // An open keyboard must receive the filtered text. Otherwise LateUpdate would see a difference
    // and copy the keyboard's old text back.
    if (m_TouchKeyboard)
        m_TouchKeyboard->set_text(m_Text);
    const int32_t newLength = Length(m_Text);
    // An anchor past the end takes the focus with it, while a focus past the end moves alone. If
    // validation turned 1a2 into 12, both ends drop from 3 to 2.
    if (m_CaretPosition > newLength)
        m_CaretPosition = m_CaretSelectPosition = newLength;
    else if (m_CaretSelectPosition > newLength)
        m_CaretSelectPosition = newLength;
    SendOnValueChangedAndUpdateLabel();
}

// The callable when set, else the built-in validation (which passes all with NoCheck).
char16_t InputField::ValidateWith(const std::u16string& text, int32_t pos, char16_t ch)
{
    if (m_OnValidateInput)
    {
        corvid::String* current = StringOf(text);
        int32_t index = pos;
        char16_t added = ch;
        // The string is passed as an object, and the position and character by the address of a
        // local, which lives until the call returns. The result comes back boxed; null counts as a
        // rejected character.
        void* args[] = {current, &index, &added};
        corvid::Object* result = m_OnValidateInput->Invoke(args);
        return result ? *static_cast<char16_t*>(corvid::Unbox(result)) : char16_t(0);
    }
    return ValidateUnits(text, pos, ch);
}

// Applies the built-in rules only; m_OnValidateInput is not asked.
char16_t InputField::Validate(corvid::String* text, int32_t pos, char16_t ch)
{
    return ValidateUnits(UnitsOf(text), pos, ch);
}

// Returns the character to insert, which may differ in case from ch, or 0 to refuse it. pos is the
// index at which ch would go into text.
char16_t InputField::ValidateUnits(const std::u16string& text, int32_t pos, char16_t ch)
{
    const int32_t validation = m_CharacterValidation;
    // A disabled component also lets everything through.
    if (validation == int32_t(CharacterValidation::NoCheck) || !get_enabled())
        return ch;
    const int32_t length = int32_t(text.size());
    if (validation == int32_t(CharacterValidation::WholeNumber) ||
        validation == int32_t(CharacterValidation::FractionalNumber))
    {
        // False only when typing in front of a leading minus. In -5, a 3 at position 0 would give
        // 3-5 and is refused unless the sign is about to be replaced.
        const bool clearOfSign = !(pos == 0 && length > 0 && text[0] == u'-');
        const int32_t anchor = caretPositionInternal(), focus = caretSelectPositionInternal();
        // The selection starts at 0 and covers the minus, so Insert will delete the sign before it
        // adds the character. Either end of the selection may be the one at 0.
        const bool signSelected =
            length > 0 && text[0] == u'-' && ((anchor == 0 && focus > 0) || (focus == 0 && anchor > 0));
        if (clearOfSign || signSelected)
        {
            if (ch >= u'0' && ch <= u'9')
                return ch;
            // A dot passes only for fractional numbers and only when the text has none yet.
            if (ch == u'.' && validation == int32_t(CharacterValidation::FractionalNumber) &&
                text.find(kDecimalMark) == std::u16string::npos)
                return ch;
            // A minus belongs at the start, so either pos or one end of the selection must be 0.
            if (ch == u'-' && (pos == 0 || anchor == 0 || focus == 0))
                return ch;
        }
        return 0;
    }
    if (validation == int32_t(CharacterValidation::LettersAndDigits))
    {
        // Plain ASCII ranges, so accented letters are refused here, although the name rule below
        // accepts them.
        const bool ok = (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9');
        return ok ? ch : char16_t(0);
    }
    if (validation == int32_t(CharacterValidation::PersonName))
    {
        // The neighbours on both sides of the insertion point. A missing neighbour is 0, which
        // matches neither a space nor an apostrophe.
        const char16_t before = pos > 0 && pos <= length ? text[size_t(pos - 1)] : u'\0';
        const char16_t at = pos >= 0 && pos < length ? text[size_t(pos)] : u'\0';
        if (corvid::unicode::IsLetter(ch))
        {
            // The first letter of a word is raised and later capitals are lowered, so typing mARY
            // gives Mary. A capital after an apostrophe is kept, which allows O'Brien.
            if (corvid::unicode::IsLower(ch) && (pos == 0 || before == u' '))
                return corvid::unicode::ToUpper(ch);
            if (corvid::unicode::IsUpper(ch) && pos > 0 && before != u' ' && before != u'\'')
                return corvid::unicode::ToLower(ch);
            return ch;
        }
        if (ch == u'\'')
        {
            // One apostrophe per name, and not beside a space.
            if (text.find(kNameApostrophe) != std::u16string::npos)
                return 0;
            if (pos > 0 && (before == u' ' || before == u'\''))
                return 0;
            if (pos < length && (at == u' ' || at == u'\''))
                return 0;
            return ch;
        }
        if (ch == u' ')
        {
            // Refuses a space after a space or an apostrophe. The test below refuses one in front
            // of them as well, which is needed when typing in the middle of the text.
            if (pos > 0 && (before == u' ' || before == u'\''))
                return 0;
            if (pos >= length)
                return ch;
            return at == u' ' || at == u'\'' ? char16_t(0) : ch;
        }
        return 0;
    }
    if (validation == int32_t(CharacterValidation::MailAddress))
    {
        if ((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9'))
            return ch;
        // Only the first at sign is accepted.
        if (ch == u'@' && text.find(u'@') == std::u16string::npos)
            return ch;
        if (kEmailExtraCharacters.find(ch) != std::u16string::npos)
            return ch;
        if (ch == u'.')
        {
            // Both indices are clamped, so at the end of the text they fall on the last character,
            // and a. takes no second dot. An empty text counts as spaces, which lets the dot
            // through.
            const char16_t here = length > 0 ? text[size_t(std::clamp(pos, 0, length - 1))] : u' ';
            const char16_t next = length > 0 ? text[size_t(std::clamp(pos + 1, 0, length - 1))] : u' ';
            if (here != u'.' && next != u'.')
                return ch;
        }
        return 0;
    }
    // A validation value without a rule above refuses every character.
    return 0;
}

// Leaves a profiler marker and then raises the event with the full text, not the visible slice.
void InputField::SendOnValueChanged()
{
    UISystemProfilerApi::AddMarker(corvid::NewString("InputField.value"), this);
    if (m_OnValueChanged)
        m_OnValueChanged->Invoke(m_Text);
}

// Despite its name this raises m_OnEndEdit, and DeactivateInputField calls it for a cancelled edit
// too.
void InputField::SendOnSubmit()
{
    UISystemProfilerApi::AddMarker(corvid::NewString("InputField.onSubmit"), this);
    if (m_OnEndEdit)
        m_OnEndEdit->Invoke(m_Text);
}

void InputField::SendOnValueChangedAndUpdateLabel()
{
    // The event goes first, so if a handler changes the text, the label is built from the final
    // value.
    SendOnValueChanged();
    UpdateLabel();
}

// ---- The label and its visible range ---------------------------------------------

void InputField::UpdateLabel()
{
    // Writing the component's text further down can lead back here, because m_LabelCallback is
    // registered for its vertex changes. m_LabelUpdating stops that recursion.
    if (!EventSystems::Alive(m_TextComponent) || !EventSystems::Alive(m_TextComponent->get_font()) || m_LabelUpdating)
        return;
    m_LabelUpdating = true;
    std::u16string full = Units();
    const std::u16string composition = UnitsOf(compositionString());
    if (!composition.empty())
    {
        // The unfinished composition is shown at the caret, but it does not become part of m_Text.
        const size_t at = size_t(std::clamp(m_CaretPosition, 0, int32_t(full.size())));
        full.insert(at, composition);
    }
    // The mask has as many characters as the text, so caret positions and visible range hold for
    // both.
    std::u16string shown =
        m_InputType == int32_t(InputType::Masked) ? std::u16string(full.size(), m_AsteriskChar) : full;
    // The placeholder also disappears for a composition that is not in m_Text yet.
    if (EventSystems::Alive(m_Placeholder))
        m_Placeholder->set_enabled(full.empty());
    // Without focus there is no caret to keep in view, so the range starts again as the whole
    // text.
    if (!m_Focused)
    {
        m_VisibleStart = 0;
        m_VisibleEnd = Length(m_Text);
    }
    if (!full.empty())
    {
        const Rect rect = m_TextComponent->get_rectTransform()->get_rect();
        TextGenerationSettings settings = m_TextComponent->GetGenerationSettings(Vector2(rect.width, rect.height));
        settings.overrunRect = true;
        // Must run before the range is chosen, since the next step reads the lines and character
        // widths of this layout.
        get_cachedInputTextGenerator()->PopulateWithErrors(StringOf(shown), settings, get_gameObject());
        SetDrawRangeToContainCaretPosition(caretSelectPositionInternal());
        // A range that no longer fits the text is clamped to it.
        const int32_t size = int32_t(shown.size());
        const int32_t start = std::clamp(m_VisibleStart, 0, size);
        const int32_t end = std::clamp(std::min(m_VisibleEnd, size), start, size);
        shown = shown.substr(size_t(start), size_t(end - start));
        // Each refresh restarts the blink, so the caret stays visible while typing. Without focus
        // this does nothing.
        SetCaretVisible();
    }
    // The component receives only the slice, so its first character is number m_VisibleStart of
    // the full text.
    m_TextComponent->set_text(StringOf(shown));
    MarkGeometryAsDirty();
    m_LabelUpdating = false;
}

// Moves m_VisibleStart and m_VisibleEnd just far enough to include caretPos. Multi-line text
// scrolls by whole lines that fit the height, one-line text by characters that fit the width. It
// needs the input generator to be filled with the current text.
void InputField::SetDrawRangeToContainCaretPosition(int32_t caretPos)
{
    TextGenerator* gen = get_cachedInputTextGenerator();
    const int32_t lineCount = LineCount(gen);
    if (lineCount <= 0)
        return;
    const Rect extents = gen->get_rectExtents();
    if (get_multiLine())
    {
        // The lower edge of a line; y grows upwards, so lower lines have smaller values. The last
        // line has its gap added back because no line follows it.
        auto bottom = [&](int32_t l)
        {
            const UILineInfo info = LineAt(gen, l);
            return info.top - float(info.lineHeight) + (l == lineCount - 1 ? info.lineGap : 0.0f);
        };
        const int32_t caretLine = DetermineCharacterLine(caretPos, gen);
        if (caretPos > m_VisibleEnd)
        {
            m_VisibleEnd = GetLineEndPosition(gen, caretLine);
            const float b = bottom(caretLine);
            int32_t startLine = caretLine;
            while (startLine > 0 && LineAt(gen, startLine - 1).top - b <= extents.height)
                --startLine;
            m_VisibleStart = GetLineStartPosition(gen, startLine);
        }
        else
        {
            if (caretPos < m_VisibleStart)
                m_VisibleStart = GetLineStartPosition(gen, caretLine);
            int32_t startLine = DetermineCharacterLine(m_VisibleStart, gen);
            const float top = LineAt(gen, startLine).top;
            float b = bottom(startLine);
            int32_t endLine = startLine;
            // The top line is fixed here and lines are added below it until the next one would
            // pass the height.
            while (endLine < lineCount - 1)
            {
                b = bottom(endLine + 1);
                if (top - b > extents.height)
                    break;
                ++endLine;
            }
            m_VisibleEnd = GetLineEndPosition(gen, endLine);
            // Takes in lines above only if the last line was reached with room to spare. After a
            // break, b belongs to a line that did not fit, so a line above the start cannot fit
            // either.
            while (startLine > 0 && LineAt(gen, startLine - 1).top - b <= extents.height)
                --startLine;
            m_VisibleStart = GetLineStartPosition(gen, startLine);
        }
        return;
    }
    const int32_t count = gen->get_characterCountVisible();
    const int32_t records = CharacterRecords(gen);
    // An index without a record counts as zero width instead of reading past the list.
    auto widthOf = [&](int32_t i) { return i >= 0 && i < records ? CharAt(gen, i).advance : 0.0f; };
    float width = 0.0f;
    if (m_VisibleEnd > count)
        m_VisibleEnd = count;
    // The caret is past the range, or at its end while the start is scrolled away. The range is
    // rebuilt leftwards from the caret. With characters 10 wide, width 35, caret and count 8 and
    // an old end of 6, three characters fit and the range becomes 5 to 8.
    if (caretPos > m_VisibleEnd || (caretPos == m_VisibleEnd && m_VisibleStart > 0))
    {
        m_VisibleEnd = caretPos;
        m_VisibleStart = caretPos;
        for (int32_t i = caretPos - 1; i >= 0; --i)
        {
            if (width + widthOf(i) > extents.width)
                break;
            width += widthOf(i);
            m_VisibleStart = i;
        }
    }
    else
    {
        // A caret left of the range becomes its first character. With the widths above, a caret at
        // 2 turns the range 5 to 8 into 2 to 5.
        if (caretPos < m_VisibleStart)
            m_VisibleStart = caretPos;
        // The end goes back to the start, and the loop below fills the width again.
        m_VisibleEnd = m_VisibleStart;
    }
    // Uses up the remaining width on the right; width already includes the characters gathered
    // left of the caret.
    while (m_VisibleEnd < count)
    {
        width += widthOf(m_VisibleEnd);
        if (width > extents.width)
            break;
        ++m_VisibleEnd;
    }
}

int32_t InputField::DetermineCharacterLine(int32_t charPos, TextGenerator* generator)
{
    const int32_t lineCount = LineCount(generator);
    for (int32_t l = 0; l < lineCount - 1; ++l)
        if (charPos < LineAt(generator, l + 1).firstCharIndex)
            return l;
    return lineCount - 1;
}

// Needs at least one line, as the upper bound of the clamp would otherwise be below the lower one.
int32_t InputField::GetLineStartPosition(TextGenerator* gen, int32_t line)
{
    line = std::clamp(line, 0, LineCount(gen) - 1);
    return LineAt(gen, line).firstCharIndex;
}

int32_t InputField::GetLineEndPosition(TextGenerator* gen, int32_t line)
{
    line = std::max(line, 0);
    if (line + 1 < LineCount(gen))
        return LineAt(gen, line + 1).firstCharIndex - 1;
    return gen->get_characterCountVisible();
}

bool InputField::IsSelectionVisible()
{
    const int32_t a = caretPositionInternal(), b = caretSelectPositionInternal();
    // Both ends must lie in the range, and its two borders count as inside.
    return m_VisibleStart <= a && a <= m_VisibleEnd && m_VisibleStart <= b && b <= m_VisibleEnd;
}

// Draws nothing itself. It queues the field with the canvas registry, and the mesh is built when
// Rebuild is called for the late pre-render step.
void InputField::MarkGeometryAsDirty()
{
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(corvid::FromObject<ICanvasElement>(this));
}

void InputField::Rebuild(CanvasUpdate update)
{
    // Other stages of the canvas update are ignored.
    if (update == CanvasUpdate::LatePreRender)
        UpdateGeometry();
}

void InputField::RegisterTextCallbacks(Text* text)
{
    auto* klass = const_cast<corvid::Class*>(corvid::ClassOf<InputField>::Get());
    // The delegates are made once and kept, so that UnregisterTextCallbacks can pass the same
    // objects. The methods are looked up by name, so each of the three must stay registered under
    // this name in RegisterInputField.
    if (!m_GeometryCallback)
    {
        m_GeometryCallback = corvid::Delegate::Create<Events::OrreryAction>(
            this, corvid_class_get_method_from_name(klass, "MarkGeometryAsDirty", 0));
        m_LabelCallback = corvid::Delegate::Create<Events::OrreryAction>(
            this, corvid_class_get_method_from_name(klass, "UpdateLabel", 0));
        m_MaterialCallback = corvid::Delegate::Create<Events::OrreryAction>(
            this, corvid_class_get_method_from_name(klass, "UpdateCaretMaterial", 0));
    }
    text->RegisterDirtyVerticesCallback(m_GeometryCallback);
    text->RegisterDirtyVerticesCallback(m_LabelCallback);
    text->RegisterDirtyMaterialCallback(m_MaterialCallback);
}

void InputField::UnregisterTextCallbacks(Text* text)
{
    // No delegates means that nothing was ever registered.
    if (!m_GeometryCallback)
        return;
    text->UnregisterDirtyVerticesCallback(m_GeometryCallback);
    text->UnregisterDirtyVerticesCallback(m_LabelCallback);
    text->UnregisterDirtyMaterialCallback(m_MaterialCallback);
}

void InputField::set_textComponent(Text* value)
{
    if (value == m_TextComponent)
        return;
    // The old component must let go of the callbacks before the field is overwritten, or it would
    // keep refreshing this label.
    if (EventSystems::Alive(m_TextComponent))
        UnregisterTextCallbacks(m_TextComponent);
    SetPropertyUtility::SetClass(m_TextComponent, value);
    EnforceTextHOverflow();
    if (EventSystems::Alive(m_TextComponent))
        RegisterTextCallbacks(m_TextComponent);
}

void InputField::OnEnable()
{
    Selectable::OnEnable();
    // A field can be enabled with no text object; an empty one replaces the null.
    if (!m_Text)
        m_Text = StringOf(kResetText);
    m_VisibleStart = 0;
    m_VisibleEnd = Length(m_Text);
    // The caret renderer outlives a disable, so it may already exist and only needs its material
    // again.
    if (EventSystems::Alive(m_CaretRenderer))
        UpdateCaretMaterial();
    if (EventSystems::Alive(m_TextComponent))
    {
        RegisterTextCallbacks(m_TextComponent);
        UpdateLabel();
    }
}

// Ends a running edit while the text component is still connected, then removes the callbacks, the
// pending rebuild and the caret drawing. The caret object itself stays for the next enable.
void InputField::OnDisable()
{
    // Clearing the handle lets the next SetCaretActive start a new blink routine.
    m_CaretBlinkRoutine = nullptr;
    DeactivateInputField();
    if (EventSystems::Alive(m_TextComponent))
        UnregisterTextCallbacks(m_TextComponent);
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(corvid::FromObject<ICanvasElement>(this));
    if (EventSystems::Alive(m_CaretRenderer))
        m_CaretRenderer->Clear();
    if (EventSystems::Alive(m_Mesh))
        Object::DestroyImmediate(m_Mesh, false);
    // get_mesh makes a new mesh when one is next needed.
    m_Mesh = nullptr;
    Selectable::OnDisable();
}

// The generator is kept through disabling and released only here.
void InputField::OnDestroy()
{
    if (m_InputTextGenerator)
        m_InputTextGenerator->Dispose();
    m_InputTextGenerator = nullptr;
    Selectable::OnDestroy();
}

float InputField::get_preferredWidth()
{
    if (!EventSystems::Alive(m_TextComponent))
        return 0.0f;
    // Zero extents ask for the text's own width with no rectangle to fit. The generator measures
    // in pixels, so the result is divided by the pixels per unit.
    TextGenerationSettings settings = m_TextComponent->GetGenerationSettings(Vector2(0.0f, 0.0f));
    return m_TextComponent->get_cachedTextGeneratorForLayout()->GetPreferredWidth(m_Text, settings) /
           m_TextComponent->get_pixelsPerUnit();
}

float InputField::get_preferredHeight()
{
    if (!EventSystems::Alive(m_TextComponent))
        return 0.0f;
    // The height depends on where lines wrap, so it is measured at the component's present width.
    const float width = m_TextComponent->get_rectTransform()->get_rect().width;
    TextGenerationSettings settings = m_TextComponent->GetGenerationSettings(Vector2(width, 0.0f));
    return m_TextComponent->get_cachedTextGeneratorForLayout()->GetPreferredHeight(m_Text, settings) /
           m_TextComponent->get_pixelsPerUnit();
}

// ---- Activation and editing ------------------------------------------------------

void InputField::ActivateInputField()
{
    // Only asks for activation, which LateUpdate then carries out. A field that is inactive, not
    // interactable or without a font ignores the call.
    if (!EventSystems::Alive(m_TextComponent) || !EventSystems::Alive(m_TextComponent->get_font()) || !IsActive() ||
        !IsInteractable())
        return;
    // The field still has focus but its keyboard was put away, so the same keyboard is shown again
    // with the current text.
    if (m_Focused && m_TouchKeyboard && !m_TouchKeyboard->get_active())
    {
        m_TouchKeyboard->set_active(true);
        m_TouchKeyboard->set_text(m_Text);
    }
    m_ActivateOnNextUpdate = true;
}

void InputField::ActivateInputFieldInternal()
{
    EventSystems::EventSystem* system = EventSystems::EventSystem::get_current();
    if (!EventSystems::Alive(system))
        return;
    // Selecting the object can call OnSelect and so set m_ActivateOnNextUpdate again. LateUpdate
    // therefore clears the flag after this method, not before it.
    if (system->get_currentSelectedGameObject() != get_gameObject())
        system->SetSelectedGameObjectDefault(get_gameObject());
    if (s_KeyboardSupported())
    {
        // Without an input module the engine's own input answers.
        EventSystems::BaseInput* provider = input();
        if (provider ? provider->get_touchSupported() : Input::get_touchSupported())
            TouchScreenKeyboard::set_hideInput(get_shouldHideMobileInput());
        // Masked text uses the other way of opening the keyboard, which takes no correction
        // setting.
        if (m_InputType == int32_t(InputType::Masked))
            m_TouchKeyboard = TouchScreenKeyboard::OpenNotAlert(m_Text, m_KeyboardType, false, get_multiLine(), true);
        else
            m_TouchKeyboard = TouchScreenKeyboard::OpenNotSecure(
                m_Text, m_KeyboardType, m_InputType == int32_t(InputType::Corrected), get_multiLine());
        // With a keyboard the caret goes to the end. The other branch turns on input method
        // composition and selects everything, so typing replaces the old text.
        MoveTextEnd(false);
    }
    else
    {
        if (EventSystems::BaseInput* provider = input())
            provider->set_imeCompositionMode(IMECompositionMode(1));
        else
            Input::set_imeCompositionMode(IMECompositionMode(1));
        SelectAll();
    }
    // Focus must be set before the last two calls: SetCaretVisible returns without it, and
    // UpdateLabel would reset the visible range.
    m_Focused = true;
    // DeactivateInputField goes back to this text if the edit is cancelled.
    m_TextBeforeEdit = m_Text;
    m_WasCanceled = false;
    SetCaretVisible();
    UpdateLabel();
}

void InputField::DeactivateInputField()
{
    if (!m_Focused)
        return;
    m_FocusTransitionDone = false;
    // Cleared before any event is raised, so a handler that deactivates the field again returns at
    // the first test.
    m_Focused = false;
    if (EventSystems::Alive(m_Placeholder))
        m_Placeholder->set_enabled(Length(m_Text) == 0);
    // When the component is gone or the field is not interactable, focus still ends but the end
    // event is not raised.
    if (EventSystems::Alive(m_TextComponent) && IsInteractable())
    {
        // The old text is restored before the end event, so listeners receive that text. set_text
        // also raises the value event if the text really changes.
        if (m_WasCanceled)
            set_text(m_TextBeforeEdit);
        if (m_TouchKeyboard)
        {
            m_TouchKeyboard->set_active(false);
            m_TouchKeyboard = nullptr;
        }
        // With the edit over, both ends go to the start, which also drops the selection.
        m_CaretPosition = m_CaretSelectPosition = 0;
        SendOnSubmit();
        // Undoes the composition mode that activation may have switched on.
        if (EventSystems::BaseInput* provider = input())
            provider->set_imeCompositionMode(IMECompositionMode(0));
        else
            Input::set_imeCompositionMode(IMECompositionMode(0));
    }
    // The rebuild then makes an empty mesh, because OnFillVBO adds nothing without focus; this
    // removes the caret.
    MarkGeometryAsDirty();
}

void InputField::OnSelect(EventSystems::BaseEventData* eventData)
{
    // The base class handles the selected state first; the activation is then only requested.
    Selectable::OnSelect(eventData);
    if (get_shouldActivateOnSelect())
        ActivateInputField();
}

// LateUpdate also calls this, with a null event, when the on-screen keyboard is finished.
void InputField::OnDeselect(EventSystems::BaseEventData* eventData)
{
    DeactivateInputField();
    Selectable::OnDeselect(eventData);
}

// Only the left button counts. This also covers the platform on which selection alone does not
// activate.
void InputField::OnPointerClick(EventSystems::PointerEventData* eventData)
{
    if (eventData->get_button() == EventSystems::PointerEventData::InputButton::Left)
        ActivateInputField();
}

// A submit event starts editing and does not end it. The return key of a focused field is handled
// in KeyPressed.
void InputField::OnSubmit(EventSystems::BaseEventData* eventData)
{
    (void)eventData;
    if (!IsActive() || !IsInteractable())
        return;
    if (!m_Focused)
        m_ActivateOnNextUpdate = true;
}

void InputField::DoStateTransition(SelectionState state, bool instant)
{
    // After a first press the field keeps its highlighted look whatever state is asked for, until
    // DeactivateInputField clears the flag. The press itself still passes through as Pressed.
    if (m_FocusTransitionDone)
        state = SelectionState::Highlighted;
    else if (state == SelectionState::Pressed)
        m_FocusTransitionDone = true;
    Selectable::DoStateTransition(state, instant);
}

void InputField::LateUpdate()
{
    // Carries out a requested activation and then stops for this frame. If the field already has
    // focus, the request is simply dropped.
    if (m_ActivateOnNextUpdate)
    {
        if (!m_Focused)
        {
            ActivateInputFieldInternal();
            m_ActivateOnNextUpdate = false;
            return;
        }
        m_ActivateOnNextUpdate = false;
    }
    // What follows serves the on-screen keyboard only. Fields edited in place get their input in
    // OnUpdateSelected.
    if (InPlaceEditing() || !m_Focused)
        return;
    AssignPositioningIfNeeded();
    // A keyboard that is missing or done ends the edit. Its last text is taken over first; after a
    // cancel, DeactivateInputField replaces that text with the one from before the edit.
    if (!m_TouchKeyboard || m_TouchKeyboard->get_done())
    {
        if (m_TouchKeyboard)
        {
            if (!m_ReadOnly)
                set_text(m_TouchKeyboard->get_text());
            if (m_TouchKeyboard->get_wasCanceled())
                m_WasCanceled = true;
        }
        OnDeselect(nullptr);
        return;
    }
    corvid::String* keyboardText = m_TouchKeyboard->get_text();
    if (!SameText(keyboardText, m_Text))
    {
        // A read-only field undoes the change in the keyboard instead of accepting it.
        if (m_ReadOnly)
            m_TouchKeyboard->set_text(m_Text);
        else
        {
            // The keyboard delivers a whole text, so it is rebuilt one character at a time under
            // the same checks as typing.
            const std::u16string k = UnitsOf(keyboardText);
            std::u16string built(kResetText);
            for (char16_t c : k)
            {
                // A carriage return and character 3 both count as a line break, as they do for
                // typed keys in a multi-line field.
                if (c == u'\r' || c == 3)
                    c = u'\n';
                if (m_OnValidateInput || m_CharacterValidation != int32_t(CharacterValidation::NoCheck))
                    c = ValidateWith(built, int32_t(built.size()), c);
                // In this line type a break ends the edit. The text before the break is kept, the
                // break and the rest are dropped, and listeners get the end event from the
                // deactivation.
                if (m_LineType == int32_t(LineType::MultiLineEndOnReturn) && c == u'\n')
                {
                    SetUnits(built);
                    m_TouchKeyboard->set_text(m_Text);
                    OnDeselect(nullptr);
                    return;
                }
                // The keyboard's text obeys the same append limit as typing.
                if (c != 0 && int32_t(built.size()) < kAppendLimit)
                    built.push_back(c);
            }
            if (m_CharacterLimit > 0 && int32_t(built.size()) > m_CharacterLimit)
                built.resize(size_t(m_CharacterLimit));
            SetUnits(built);
            // If the keyboard cannot report its selection, the caret is assumed to be at the end.
            if (m_TouchKeyboard->get_canGetSelection())
                UpdateCaretFromKeyboard();
            else
                m_CaretPosition = m_CaretSelectPosition = Length(m_Text);
            // The keyboard is written only if the filter changed something, so accepted typing
            // leaves its state alone.
            if (built != k)
                m_TouchKeyboard->set_text(m_Text);
            SendOnValueChangedAndUpdateLabel();
        }
    }
    else if (m_TouchKeyboard->get_canGetSelection())
        UpdateCaretFromKeyboard();

    // The pointer is tested again because a listener of the value event may have deactivated the
    // field, which clears it.
    if (m_TouchKeyboard && m_TouchKeyboard->get_done())
    {
        if (m_TouchKeyboard->get_wasCanceled())
            m_WasCanceled = true;
        OnDeselect(nullptr);
    }
}

void InputField::UpdateCaretFromKeyboard()
{
    const Vector2Int32 selection = m_TouchKeyboard->get_selection();
    // The keyboard reports a start and a length, while the field keeps two ends: start 2 with
    // length 3 becomes anchor 2 and focus 5.
    const int32_t start = selection.start, end = selection.start + selection.length;
    bool changed = false;
    if (caretPositionInternal() != start)
    {
        set_caretPositionInternal(start);
        changed = true;
    }
    if (caretSelectPositionInternal() != end)
    {
        set_caretSelectPositionInternal(end);
        changed = true;
    }
    if (changed)
    {
        // Restarting the phase keeps the caret visible just after it has moved.
        m_BlinkPhaseStart = Time::get_unscaledTime();
        UpdateLabel();
    }
}

void InputField::OnUpdateSelected(EventSystems::BaseEventData* eventData)
{
    if (!m_Focused)
        return;
    // One event object is reused for every event taken from the queue.
    if (!m_PoppedEvent)
        m_PoppedEvent = Event::New(0);
    bool consumed = false;
    while (Event::PopEvent(m_PoppedEvent))
    {
        if (m_PoppedEvent->get_rawType() == kRawKeyDown)
        {
            consumed = true;
            if (KeyPressed(m_PoppedEvent) == EditState::EndEditing)
            {
                // Leaves the remaining events in the queue, since the field no longer has focus to
                // receive them.
                DeactivateInputField();
                break;
            }
        }
        // Select-all can also arrive as a named command. The validate and the execute form are
        // treated alike.
        const int32_t type = m_PoppedEvent->get_type();
        if ((type == kValidateCommand || type == kExecuteCommand) &&
            UnitsOf(m_PoppedEvent->get_commandName()) == kSelectAllCommand)
        {
            SelectAll();
            consumed = true;
        }
    }
    // One refresh serves the whole batch. Insert, SelectAll, MoveLeft and others change the text
    // or the caret without updating the label and depend on this call.
    if (consumed)
        UpdateLabel();
    if (eventData)
        eventData->Use();
}

// Editing and movement keys are handled and return inside the switch. Keys that break out of it go
// on to the character step, so a plain a, c, v or x is typed as text.
InputField::EditState InputField::KeyPressed(Event* evt)
{
    const int32_t modifiers = evt->get_modifiers();
    // True when the platform's shortcut key is held, which is command on family 1 and control
    // elsewhere.
    const bool ctrl = (modifiers & ShortcutModifier()) != 0;
    const bool shift = (modifiers & kShift) != 0;
    const bool alt = (modifiers & kAlt) != 0;
    // Combinations with alt or shift are not shortcuts and still reach the character step.
    const bool ctrlOnly = ctrl && !alt && !shift;
    // Copying or cutting in a masked field puts an empty text on the clipboard, so the hidden
    // characters do not leave the field.
    auto copyText = [&]
    { return m_InputType == int32_t(InputType::Masked) ? StringOf(kResetText) : GetSelectedString(); };
    switch (evt->get_keyCode())
    {
    case kKeyBackspace:
        Backspace();
        return EditState::KeepEditing;
    case kKeyDelete:
        ForwardSpace();
        return EditState::KeepEditing;
    case kKeyHome:
        MoveTextStart(shift);
        return EditState::KeepEditing;
    case kKeyEnd:
        MoveTextEnd(shift);
        return EditState::KeepEditing;
    case kKeyA:
        if (ctrlOnly)
        {
            SelectAll();
            return EditState::KeepEditing;
        }
        break;
    case kKeyC:
        if (ctrlOnly)
        {
            set_clipboard(copyText());
            return EditState::KeepEditing;
        }
        break;
    case kKeyV:
        if (ctrlOnly)
        {
            // The pasted text goes through the same checks as typing, character by character, and
            // each inserted character raises the value event.
            Append(get_clipboard());
            return EditState::KeepEditing;
        }
        break;
    case kKeyX:
        if (ctrlOnly)
        {
            set_clipboard(copyText());
            Delete();
            // Delete raises no event itself, so cutting reports the change here.
            SendOnValueChangedAndUpdateLabel();
            return EditState::KeepEditing;
        }
        break;
    case kKeyLeft:
        MoveLeft(shift, ctrl);
        return EditState::KeepEditing;
    case kKeyRight:
        MoveRight(shift, ctrl);
        return EditState::KeepEditing;
    case kKeyUp:
        MoveUp(shift, true);
        return EditState::KeepEditing;
    case kKeyDown:
        MoveDown(shift, true);
        return EditState::KeepEditing;
    case kKeyReturn:
    case kKeyKeypadEnter:
        // Return ends the edit unless this line type breaks lines, in which case the key goes on
        // to the character step.
        if (m_LineType != int32_t(LineType::MultiLineBreakOnReturn))
            return EditState::EndEditing;
        break;
    case kKeyEscape:
        // The flag makes DeactivateInputField restore the text from before the edit.
        m_WasCanceled = true;
        return EditState::EndEditing;
    default:
        break;
    }
    char16_t c = evt->get_character();
    // A one-line field swallows tabs and line breaks but keeps its focus.
    if (!get_multiLine() && (c == u'\t' || c == u'\n' || c == u'\r'))
        return EditState::KeepEditing;
    // Line breaks are stored as a single newline, whichever character the key produced.
    if (c == 3 || (get_multiLine() && c == u'\r'))
        c = u'\n';
    if (IsValidChar(c))
        AppendChar(c);
    // The key brought no character but an input method is composing, so the label must show its
    // changed text.
    if (c == 0 && CompositionLength() != 0)
        UpdateLabel();
    return EditState::KeepEditing;
}

// Delete's character is refused; tab and newline pass without asking the font, and anything else
// must exist in the component's font.
bool InputField::IsValidChar(char16_t c)
{
    if (c == 127)
        return false;
    if (c == u'\t' || c == u'\n')
        return true;
    return EventSystems::Alive(m_TextComponent) && EventSystems::Alive(m_TextComponent->get_font()) &&
           m_TextComponent->get_font()->HasCharacter(c);
}

void InputField::Append(corvid::String* input)
{
    if (m_ReadOnly || !InPlaceEditing())
        return;
    // The units are copied before the loop, so changes made by the event handlers cannot disturb
    // the text being added. Control characters other than tab, newline and carriage return are
    // skipped.
    const std::u16string units = UnitsOf(input);
    for (char16_t c : units)
        if (c >= u' ' || c == u'\t' || c == u'\n' || c == u'\r')
            AppendChar(c);
}

void InputField::AppendChar(char16_t input)
{
    if (m_ReadOnly || Length(m_Text) >= kAppendLimit || !InPlaceEditing())
        return;
    // The character lands at the lower end of the selection, because Insert deletes the selected
    // text first. Validation must therefore be asked about that position.
    const int32_t point = std::min(get_selectionFocusPosition(), get_selectionAnchorPosition());
    if (m_OnValidateInput || m_CharacterValidation != int32_t(CharacterValidation::NoCheck))
        input = ValidateWith(Units(), point, input);
    if (input == 0)
        return;
    Insert(input);
}

void InputField::Insert(char16_t c)
{
    if (m_ReadOnly)
        return;
    // The selection goes before the limit is tested, so replacing works in a full field. With a
    // limit of 5 and 2 of 5 characters selected, 3 remain and the new one fits.
    Delete();
    if (m_CharacterLimit > 0 && Length(m_Text) >= m_CharacterLimit)
        return;
    std::u16string units = Units();
    units.insert(size_t(std::clamp(m_CaretPosition, 0, int32_t(units.size()))), 1, c);
    SetUnits(units);
    // Both ends move behind the new character. The label is left to the caller.
    const int32_t next = caretPositionInternal() + 1;
    set_caretPositionInternal(next);
    set_caretSelectPositionInternal(next);
    SendOnValueChanged();
}

// Clamps both bounds, so an end before the start removes nothing. The caret is not touched;
// callers must move it.
void InputField::Remove(int32_t start, int32_t end)
{
    std::u16string units = Units();
    start = std::clamp(start, 0, int32_t(units.size()));
    end = std::clamp(end, start, int32_t(units.size()));
    units.erase(size_t(start), size_t(end - start));
    SetUnits(units);
}

// Removes the selected text and moves the higher end down to the lower one, which leaves a plain
// caret there. It raises no event, so callers must do that.
void InputField::Delete()
{
    if (m_ReadOnly || !hasSelection())
        return;
    const int32_t anchor = caretPositionInternal(), focus = caretSelectPositionInternal();
    if (anchor < focus)
    {
        Remove(anchor, focus);
        set_caretSelectPositionInternal(anchor);
    }
    else
    {
        Remove(focus, anchor);
        set_caretPositionInternal(focus);
    }
}

void InputField::Backspace()
{
    if (m_ReadOnly)
        return;
    if (hasSelection())
        Delete();
    else
    {
        const int32_t at = caretPositionInternal();
        // At the start of the text there is nothing to remove, and no event is raised.
        if (at == 0)
            return;
        // Removes the character before the caret and steps back over it. With the caret at 2 in
        // abc, b goes and the caret is at 1.
        Remove(at - 1, at);
        set_caretSelectPositionInternal(at - 1);
        set_caretPositionInternal(at - 1);
    }
    SendOnValueChangedAndUpdateLabel();
}

void InputField::ForwardSpace()
{
    if (m_ReadOnly)
        return;
    if (hasSelection())
        Delete();
    else
    {
        const int32_t at = caretPositionInternal();
        if (at >= Length(m_Text))
            return;
        // Removes the character behind the caret, so the caret can stay where it is.
        Remove(at, at + 1);
    }
    SendOnValueChangedAndUpdateLabel();
}

corvid::String* InputField::GetSelectedString()
{
    if (!hasSelection())
        return StringOf(kResetText);
    const int32_t a = caretPositionInternal(), b = caretSelectPositionInternal();
    const std::u16string units = Units();
    // The focus may lie before the anchor, so the ends are sorted and then held inside the text.
    const int32_t start = std::clamp(std::min(a, b), 0, int32_t(units.size()));
    const int32_t end = std::clamp(std::max(a, b), start, int32_t(units.size()));
    return StringOf(units.substr(size_t(start), size_t(end - start)));
}

void InputField::SelectAll()
{
    // The anchor goes to the end and the focus to 0. UpdateLabel keeps the focus in view, so a
    // long text shows its beginning.
    set_caretPositionInternal(Length(m_Text));
    set_caretSelectPositionInternal(0);
}

void InputField::MoveTextStart(bool shift)
{
    // With shift only the focus moves, which extends the selection from the fixed anchor. The
    // other Move methods follow the same rule.
    if (shift)
        set_caretSelectPositionInternal(0);
    else
    {
        set_caretPositionInternal(0);
        set_caretSelectPositionInternal(caretPositionInternal());
    }
    UpdateLabel();
}

void InputField::MoveTextEnd(bool shift)
{
    const int32_t end = Length(m_Text);
    if (shift)
        set_caretSelectPositionInternal(end);
    else
    {
        set_caretPositionInternal(end);
        set_caretSelectPositionInternal(caretPositionInternal());
    }
    UpdateLabel();
}

void InputField::MoveLeft(bool shift, bool ctrl)
{
    // Without shift, an existing selection only collapses to its left end: from 2 to 5 the caret
    // goes to 2, not to 1.
    if (hasSelection() && !shift)
    {
        const int32_t left = std::min(caretPositionInternal(), caretSelectPositionInternal());
        set_caretPositionInternal(left);
        set_caretSelectPositionInternal(left);
        return;
    }
    // The result may be -1 at the start of the text; the setters clamp it to 0.
    const int32_t p = ctrl ? FindtPrevWordBegin() : caretSelectPositionInternal() - 1;
    if (!shift)
        set_caretPositionInternal(p);
    set_caretSelectPositionInternal(p);
}

void InputField::MoveRight(bool shift, bool ctrl)
{
    // The mirror of MoveLeft: the selection collapses to its right end and the caret goes no
    // further.
    if (hasSelection() && !shift)
    {
        const int32_t right = std::max(caretPositionInternal(), caretSelectPositionInternal());
        set_caretPositionInternal(right);
        set_caretSelectPositionInternal(right);
        return;
    }
    const int32_t p = ctrl ? FindtNextWordBegin() : caretSelectPositionInternal() + 1;
    if (!shift)
        set_caretPositionInternal(p);
    set_caretSelectPositionInternal(p);
}

void InputField::MoveUp(bool shift, bool snapToStart)
{
    // Unlike MoveLeft, the method does not stop after collapsing the selection but goes on to move
    // up from its left end.
    if (hasSelection() && !shift)
    {
        const int32_t left = std::min(caretPositionInternal(), caretSelectPositionInternal());
        set_caretPositionInternal(left);
        set_caretSelectPositionInternal(left);
    }
    // With a single line there is no line above, so up means the start of the text.
    const int32_t p = get_multiLine() ? LineUpCharacterPosition(caretSelectPositionInternal(), snapToStart) : 0;
    if (!shift)
        set_caretPositionInternal(p);
    set_caretSelectPositionInternal(p);
}

void InputField::MoveDown(bool shift, bool snapToEnd)
{
    if (hasSelection() && !shift)
    {
        const int32_t right = std::max(caretPositionInternal(), caretSelectPositionInternal());
        set_caretPositionInternal(right);
        set_caretSelectPositionInternal(right);
    }
    // With a single line, down means the end of the text. Otherwise the position comes from the
    // layout that UpdateLabel made last.
    const int32_t p =
        get_multiLine() ? LineDownCharacterPosition(caretSelectPositionInternal(), snapToEnd) : Length(m_Text);
    set_caretSelectPositionInternal(p);
    if (!shift)
        set_caretPositionInternal(p);
}

namespace input_field_detail
{
bool IsWordSeparator(char16_t c)
{
    auto* separators = InputField::s_WordSeparators;
    for (uintptr_t i = 0; separators && i < separators->Length(); ++i)
        if ((*separators)[i] == c)
            return true;
    return false;
}
} // namespace input_field_detail

// Searches from one character past the focus and stops just behind the next separator. In ab cd
// with the focus at 0, the space at 2 gives 3. With no separator left, the answer is the end of
// the text.
int32_t InputField::FindtNextWordBegin()
{
    const int32_t length = Length(m_Text);
    const int32_t from = caretSelectPositionInternal() + 1;
    if (from >= length)
        return length;
    const std::u16string units = Units();
    for (int32_t i = from; i < length; ++i)
        if (IsWordSeparator(units[size_t(i)]))
            return i + 1;
    return length;
}

int32_t InputField::FindtPrevWordBegin()
{
    // Starting two back skips a separator directly before the focus. In ab cd, a focus at 5 gives
    // 3, and from 3 the search begins at 1 and gives 0.
    const int32_t from = caretSelectPositionInternal() - 2;
    if (from < 0)
        return 0;
    const std::u16string units = Units();
    for (int32_t i = std::min(from, int32_t(units.size()) - 1); i >= 0; --i)
        if (IsWordSeparator(units[size_t(i)]))
            return i + 1;
    return 0;
}

int32_t InputField::LineUpCharacterPosition(int32_t pos, bool snapToStart)
{
    TextGenerator* gen = get_cachedInputTextGenerator();
    if (LineCount(gen) == 0 || pos >= CharacterRecords(gen))
        return 0;
    // The target is the same horizontal place on the line above. With lines starting at 0 and 6
    // and characters 10 wide from x 0, position 8 is at x 20 and moves up to position 2.
    const float x = CharAt(gen, pos).cursorPosition.x;
    const int32_t line = DetermineCharacterLine(pos, gen);
    if (line <= 0)
        return snapToStart ? 0 : pos;
    // The last position of the upper line, used when that line is shorter than the caret's x.
    const int32_t end = LineAt(gen, line).firstCharIndex - 1;
    for (int32_t i = LineAt(gen, line - 1).firstCharIndex; i < end; ++i)
        if (CharAt(gen, i).cursorPosition.x >= x)
            return i;
    return end;
}

int32_t InputField::LineDownCharacterPosition(int32_t pos, bool snapToEnd)
{
    TextGenerator* gen = get_cachedInputTextGenerator();
    // A position past the laid-out characters has no line below to search, so the caret goes to
    // the end.
    if (LineCount(gen) == 0 || pos >= gen->get_characterCountVisible())
        return Length(m_Text);
    const float x = CharAt(gen, pos).cursorPosition.x;
    const int32_t line = DetermineCharacterLine(pos, gen);
    // Already on the last line, so the caret either jumps to the end of the text or stays, as the
    // caller chooses.
    if (line + 1 >= LineCount(gen))
        return snapToEnd ? Length(m_Text) : pos;
    const int32_t end = GetLineEndPosition(gen, line + 1);
    for (int32_t i = LineAt(gen, line + 1).firstCharIndex; i < end; ++i)
        if (CharAt(gen, i).cursorPosition.x >= x)
            return i;
    return end;
}

// ---- Caret, highlight and pointer --------------------------------------------------

void InputField::UpdateGeometry()
{
    if (!get_shouldHideMobileInput())
        return;
    // The caret object is made the first time it is needed, with its own renderer, so a blink does
    // not rebuild the text's mesh.
    if (!EventSystems::Alive(m_CaretRenderer) && EventSystems::Alive(m_TextComponent))
    {
        const std::string name = std::string(corvid::ToUTF8(get_transform()->get_name()).c_str()) + kCaretSuffix;
        GameObject* caret = NewOf<GameObject>();
        caret->ConstructWithName(corvid::NewString(name.c_str()));
        RectTransform* rect = AddComponent<RectTransform>(caret);
        CanvasRenderer* renderer = AddComponent<CanvasRenderer>(caret);
        caret->set_hideFlags(52);
        rect->SetParentKeepingWorld(m_TextComponent->get_transform()->get_parent(), true);
        // First among its siblings, so it is drawn before the text and the highlight lies behind
        // the characters.
        rect->SetAsFirstSibling();
        caret->set_layer(get_gameObject()->get_layer());
        m_CaretRectTransform = rect;
        m_CaretRenderer = renderer;
        UpdateCaretMaterial();
        // A layout group on the shared parent must not reserve space for the caret object.
        if (LayoutElement* element = AddComponent<LayoutElement>(caret))
            element->set_ignoreLayout(true);
        AssignPositioningIfNeeded();
    }
    if (!EventSystems::Alive(m_CaretRenderer))
        return;
    OnFillVBO(get_mesh());
    m_CaretRenderer->SetMesh(get_mesh());
}

// Gives the caret object the same placement as the text component. The caret mesh uses the
// component's local coordinates and would be drawn in the wrong place otherwise.
void InputField::AssignPositioningIfNeeded()
{
    if (!EventSystems::Alive(m_TextComponent) || !EventSystems::Alive(m_CaretRectTransform))
        return;
    RectTransform* from = m_TextComponent->get_rectTransform();
    RectTransform* to = m_CaretRectTransform;
    // The transform is written only when a value differs, since this is called again and again
    // during keyboard editing.
    if (to->get_localPosition() != from->get_localPosition() ||
        !(to->get_localRotation() == from->get_localRotation()) || to->get_localScale() != from->get_localScale() ||
        to->get_anchorMin() != from->get_anchorMin() || to->get_anchorMax() != from->get_anchorMax() ||
        to->get_anchoredPosition() != from->get_anchoredPosition() || to->get_sizeDelta() != from->get_sizeDelta() ||
        to->get_pivot() != from->get_pivot())
    {
        to->set_localPosition(from->get_localPosition());
        to->set_localRotation(from->get_localRotation());
        to->set_localScale(from->get_localScale());
        // Anchors come before the anchored position and size, because those two are measured from
        // them.
        to->set_anchorMin(from->get_anchorMin());
        to->set_anchorMax(from->get_anchorMax());
        to->set_anchoredPosition(from->get_anchoredPosition());
        to->set_sizeDelta(from->get_sizeDelta());
        to->set_pivot(from->get_pivot());
    }
}

void InputField::UpdateCaretMaterial()
{
    if (!EventSystems::Alive(m_TextComponent) || !EventSystems::Alive(m_CaretRenderer))
        return;
    // The material goes through the text component, so the caret gets the same modifications as
    // the text. The white texture lets the vertex colour show unchanged.
    m_CaretRenderer->SetMaterialAndTexture(m_TextComponent->GetModifiedMaterial(Graphic::get_defaultGraphicMaterial()),
                                           Texture2D::get_whiteTexture());
}

void InputField::OnFillVBO(Mesh* vbo)
{
    VertexHelper* helper = VertexHelper::New();
    try
    {
        // Without focus no vertices are added, and filling the mesh from the empty helper clears
        // the old caret.
        if (m_Focused)
        {
            const Vector2 offset = m_TextComponent->PixelAdjustPoint(Vector2(0.0f, 0.0f));
            if (!hasSelection())
                GenerateCaret(helper, offset);
            else
                GenerateHightlight(helper, offset);
        }
        helper->FillMesh(vbo);
    }
    catch (...)
    {
        // The helper must be released on both paths, so an exception is held only long enough to
        // dispose of it.
        helper->Dispose();
        throw;
    }
    helper->Dispose();
}

// The four vertices are made once and reused; GenerateCaret then changes only their colour and
// position.
void InputField::CreateCursorVerts()
{
    m_CaretQuad = corvid::NewArray<UIVertex>(4);
    for (uintptr_t i = 0; i < 4; ++i)
    {
        (*m_CaretQuad)[i] = UIVertex::simpleVert;
        (*m_CaretQuad)[i].uv0 = Vector2(0.0f, 0.0f);
    }
}

void InputField::GenerateCaret(VertexHelper* vh, Vector2 offset)
{
    if (!m_CaretShown)
        return;
    if (!m_CaretQuad)
        CreateCursorVerts();
    const float w = float(m_CaretWidth);
    // Turns the index in the full text into one in the visible slice: caret 8 with a range
    // starting at 5 is character 3 of the component.
    const int32_t i = std::max(0, caretPositionInternal() - m_VisibleStart);
    TextGenerator* gen = m_TextComponent->get_cachedTextGenerator();
    if (!gen || LineCount(gen) == 0)
        return;
    const float ppu = m_TextComponent->get_pixelsPerUnit();
    float x = i < CharacterRecords(gen) ? CharAt(gen, i).cursorPosition.x : 0.0f;
    // The generator works in pixels and the mesh in units, so positions and heights are divided by
    // ppu. At 2 pixels per unit, x 30 becomes 15.
    x /= ppu;
    const float right = m_TextComponent->get_rectTransform()->get_rect().get_xMax();
    // Keeps the caret inside the rectangle when trailing characters run past its edge.
    if (x > right)
        x = right;
    const UILineInfo line = LineAt(gen, DetermineCharacterLine(i, gen));
    const float top = line.top / ppu;
    const float h = float(line.lineHeight) / ppu;
    const Color32 color = Color32::op_Implicit(get_caretColor());
    // The order is lower left, lower right, upper right, upper left.
    const Vector3 corners[4] = {Vector3(x, top - h, 0.0f), Vector3(x + w, top - h, 0.0f), Vector3(x + w, top, 0.0f),
                                Vector3(x, top, 0.0f)};
    for (uintptr_t k = 0; k < 4; ++k)
    {
        UIVertex& v = (*m_CaretQuad)[k];
        v.color = color;
        v.position = corners[k];
        if (offset != Vector2(0.0f, 0.0f))
            v.position = v.position + Vector3(offset.x, offset.y, 0.0f);
    }
    vh->AddUIVertexQuad(m_CaretQuad);

    // The height is needed to place the input method's window. A canvas on another display uses
    // that display's rendering height, provided that its index exists.
    int32_t height = Screen::get_height();
    Canvas* canvas = m_TextComponent->get_canvas();
    const int32_t display = EventSystems::Alive(canvas) ? canvas->get_targetDisplay() : 0;
    if (display > 0 && Display::displays && display < int32_t(Display::displays->Length()))
        height = (*Display::displays)[uintptr_t(display)]->get_renderingHeight();
    const Vector2 cursor(x, float(height) - top);
    if (EventSystems::BaseInput* provider = input())
        provider->set_compositionCursorPos(cursor);
    else
        Input::set_compositionCursorPos(cursor);
}

// Adds one rectangle for each line that the selection touches, working on the visible slice.
void InputField::GenerateHightlight(VertexHelper* vh, Vector2 offset)
{
    const int32_t a = std::max(0, caretPositionInternal() - m_VisibleStart);
    const int32_t b = std::max(0, caretSelectPositionInternal() - m_VisibleStart);
    const int32_t start = std::min(a, b);
    // The last selected character is included, so a selection from 2 to 5 covers characters 2, 3
    // and 4.
    const int32_t last = std::max(a, b) - 1;
    TextGenerator* gen = m_TextComponent->get_cachedTextGenerator();
    if (!gen || LineCount(gen) == 0)
        return;
    const float ppu = m_TextComponent->get_pixelsPerUnit();
    int32_t line = DetermineCharacterLine(start, gen);
    int32_t lineEnd = GetLineEndPosition(gen, line);
    UIVertex vertex = UIVertex::simpleVert;
    vertex.uv0 = Vector2(0.0f, 0.0f);
    vertex.color = Color32::op_Implicit(m_SelectionColor);
    const int32_t count = gen->get_characterCount();
    int32_t runStart = start;
    for (int32_t i = start; i <= last && i < count; ++i)
    {
        // A rectangle is closed only at a line's end or at the last selected character. With lines
        // starting at 0 and 6, a selection from 3 to 9 gives the runs 3 to 5 and 6 to 8.
        if (i != last && i != lineEnd)
            continue;
        const UICharInfo first = CharAt(gen, runStart), end = CharAt(gen, i);
        const UILineInfo info = LineAt(gen, std::min(line, LineCount(gen) - 1));
        const float left = first.cursorPosition.x / ppu;
        const float top = info.top / ppu;
        // The right edge includes the width of the last character, not just its start.
        const float right = (end.cursorPosition.x + end.advance) / ppu;
        const float bottom = top - float(info.lineHeight) / ppu;
        // Triangle indices count from the vertices already in the helper, so each rectangle begins
        // at the present count. The two triangles share the diagonal from v to v + 2.
        const int32_t v = vh->get_currentVertCount();
        const Vector2 corners[4] = {Vector2(left, bottom), Vector2(right, bottom), Vector2(right, top),
                                    Vector2(left, top)};
        for (const Vector2& corner : corners)
        {
            vertex.position = Vector3(corner.x + offset.x, corner.y + offset.y, 0.0f);
            vh->AddVertRecord(vertex);
        }
        vh->AddTriangle(v, v + 1, v + 2);
        vh->AddTriangle(v + 2, v + 3, v);
        // The next run begins on the following line, whose end is looked up anew.
        runStart = i + 1;
        ++line;
        lineEnd = GetLineEndPosition(gen, line);
    }
}

void InputField::SetCaretActive()
{
    if (!m_Focused)
        return;
    // A handle that is still set means a routine is running, so a second one is never started.
    // With a rate of zero the caret simply stays visible.
    if (m_CaretBlinkRate > 0.0f)
    {
        if (!m_CaretBlinkRoutine)
            m_CaretBlinkRoutine = StartCoroutine(CaretBlink());
    }
    else
        m_CaretShown = true;
}

void InputField::SetCaretVisible()
{
    if (!m_Focused)
        return;
    m_CaretShown = true;
    // The blink is timed from this moment, so the caret begins with its visible half.
    m_BlinkPhaseStart = Time::get_unscaledTime();
    SetCaretActive();
}

corvid::IEnumerator* InputField::CaretBlink()
{
    m_CaretShown = true;
    co_yield nullptr;
    while (m_Focused && m_CaretBlinkRate > 0.0f)
    {
        const float period = 1.0f / m_CaretBlinkRate;
        // The rate is in blinks per second, and the caret is shown for the first half of each
        // period. At a rate of 2 the period is 0.5 seconds, with the caret visible for the first
        // 0.25.
        const bool shown = std::fmod(Time::get_unscaledTime() - m_BlinkPhaseStart, period) < period * 0.5f;
        if (shown != m_CaretShown)
        {
            m_CaretShown = shown;
            // With a selection the highlight is drawn instead of the caret, so a blink needs no
            // new mesh.
            if (!hasSelection())
                MarkGeometryAsDirty();
        }
        co_yield nullptr;
    }
    // Reached when focus is lost or the rate drops to zero. Without this reset SetCaretActive
    // would not start the blink again.
    m_CaretBlinkRoutine = nullptr;
}

// The shared condition of the press and drag handlers. It is false while the field holds an
// on-screen keyboard.
bool InputField::MayDrag(EventSystems::PointerEventData* eventData)
{
    return IsActive() && IsInteractable() &&
           eventData->get_button() == EventSystems::PointerEventData::InputButton::Left &&
           EventSystems::Alive(m_TextComponent) && !m_TouchKeyboard;
}

void InputField::OnPointerDown(EventSystems::PointerEventData* eventData)
{
    if (!MayDrag(eventData))
        return;
    if (EventSystems::EventSystem* system = EventSystems::EventSystem::get_current(); EventSystems::Alive(system))
        system->SetSelectedGameObject(get_gameObject(), eventData);
    // Activation is only carried out in LateUpdate, so this is false for the press that gives the
    // field its focus. That press does not place the caret.
    const bool wasFocused = m_Focused;
    Selectable::OnPointerDown(eventData);
    // Where text is not edited in place, a press asks for activation again, which can bring up the
    // keyboard.
    if (!InPlaceEditing() && (!m_TouchKeyboard || !m_TouchKeyboard->get_active()))
    {
        OnSelect(eventData);
        return;
    }
    if (wasFocused)
    {
        Vector2 local;
        RectTransformUtility::ScreenPointToLocalPointInRectangle(
            m_TextComponent->get_rectTransform(), eventData->get_position(), eventData->get_pressEventCamera(), local);
        // The pointer gives an index in the visible slice, and adding m_VisibleStart turns it into
        // one in the full text.
        const int32_t index = GetCharacterIndexFromPosition(local) + m_VisibleStart;
        set_caretPositionInternal(index);
        set_caretSelectPositionInternal(index);
    }
    UpdateLabel();
    eventData->Use();
}

void InputField::OnBeginDrag(EventSystems::PointerEventData* eventData)
{
    if (MayDrag(eventData))
        m_Dragging = true;
}

void InputField::OnEndDrag(EventSystems::PointerEventData* eventData)
{
    if (MayDrag(eventData))
        m_Dragging = false;
}

void InputField::OnDrag(EventSystems::PointerEventData* eventData)
{
    if (!MayDrag(eventData))
        return;
    RectTransform* rect = m_TextComponent->get_rectTransform();
    Vector2 local;
    RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, eventData->get_position(),
                                                             eventData->get_pressEventCamera(), local);
    // Dragging moves only the focus; the anchor stays where the press put it.
    set_caretSelectPositionInternal(GetCharacterIndexFromPosition(local) + m_VisibleStart);
    MarkGeometryAsDirty();
    m_DragOutside = !RectTransformUtility::RectangleContainsScreenPoint(rect, eventData->get_position(),
                                                                        eventData->get_pressEventCamera());
    // The drag events only note that the pointer is outside. A single routine does the scrolling,
    // so it continues while the pointer is held still.
    if (m_DragOutside && !m_DragScrollRoutine)
        m_DragScrollRoutine = StartCoroutine(MouseDragOutsideRect(eventData));
    eventData->Use();
}

// Moves the focus one step at a time towards the side on which the pointer left the rectangle. The
// pointer's position is read again on each pass, and the loop ends when the drag ends or the
// pointer returns.
corvid::IEnumerator* InputField::MouseDragOutsideRect(EventSystems::PointerEventData* eventData)
{
    while (m_Dragging && m_DragOutside)
    {
        RectTransform* rect = m_TextComponent->get_rectTransform();
        Vector2 local;
        RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, eventData->get_position(),
                                                                 eventData->get_pressEventCamera(), local);
        const Rect r = rect->get_rect();
        if (get_multiLine())
        {
            // The first argument is shift, so each step extends the selection instead of
            // collapsing it.
            if (local.y > r.get_yMax())
                MoveUp(true, true);
            else if (local.y < r.get_yMin())
                MoveDown(true, true);
        }
        else
        {
            if (local.x < r.get_xMin())
                MoveLeft(true, false);
            else if (local.x > r.get_xMax())
                MoveRight(true, false);
        }
        // Brings the new focus position into the visible range, which is what scrolls the text.
        UpdateLabel();
        // Lines scroll every 0.1 seconds and single characters every 0.05.
        co_yield NewWaitForSecondsRealtime(get_multiLine() ? 0.1f : 0.05f);
    }
    // Allows OnDrag to start the routine again later.
    m_DragScrollRoutine = nullptr;
}

// The result is an index in the visible slice; callers add m_VisibleStart. A point above the text
// gives 0 and one below it the visible character count.
int32_t InputField::GetCharacterIndexFromPosition(Vector2 pos)
{
    TextGenerator* gen = m_TextComponent->get_cachedTextGenerator();
    const int32_t lineCount = LineCount(gen);
    if (lineCount == 0)
        return 0;
    const int32_t visible = gen->get_characterCountVisible();
    const int32_t line = GetUnclampedCharacterLineFromPosition(pos, gen);
    if (line < 0)
        return 0;
    if (line >= lineCount)
        return visible;
    const float ppu = m_TextComponent->get_pixelsPerUnit();
    const int32_t end = GetLineEndPosition(gen, line);
    for (int32_t i = LineAt(gen, line).firstCharIndex; i < end && i < visible; ++i)
    {
        const UICharInfo info = CharAt(gen, i);
        const float c = info.cursorPosition.x / ppu;
        // Picks the nearer edge of the character. For one reaching from 10 to 20, a point at 13
        // gives its own index, since 3 is less than 7, while a point at 17 goes on to the next.
        if (pos.x - c < c + info.advance / ppu - pos.x)
            return i;
    }
    return end;
}

int32_t InputField::GetUnclampedCharacterLineFromPosition(Vector2 pos, TextGenerator* generator)
{
    if (!get_multiLine())
        return 0;
    const float y = pos.y * m_TextComponent->get_pixelsPerUnit();
    float prevBottom = 0.0f;
    const int32_t lineCount = LineCount(generator);
    for (int32_t i = 0; i < lineCount; ++i)
    {
        const UILineInfo info = LineAt(generator, i);
        const float top = info.top;
        // The point is in the gap above line i, and the nearer line wins. With the previous bottom
        // at 40 and this top at 30 the middle is 35, so y 37 belongs to the line before and y 32
        // to this one.
        if (y > top)
            return y > top - (top - prevBottom) * 0.5f ? i - 1 : i;
        prevBottom = top - float(info.lineHeight);
        if (y > prevBottom)
            return i;
    }
    return lineCount;
}

// Without a live canvas the screen point is returned unchanged.
Vector2 InputField::ScreenToLocal(Vector2 screen)
{
    Canvas* canvas = EventSystems::Alive(m_TextComponent) ? m_TextComponent->get_canvas() : nullptr;
    if (!EventSystems::Alive(canvas))
        return screen;
    Vector3 point(screen.x, screen.y, 0.0f);
    // In render mode 0 the screen point is used as a world point directly. Other modes need the
    // camera: a ray through the point is followed to the plane of the text component.
    if (int32_t(canvas->get_renderMode()) != 0)
    {
        Camera* camera = canvas->get_worldCamera();
        if (!EventSystems::Alive(camera))
            return Vector2(0.0f, 0.0f);
        Transform* t = m_TextComponent->get_transform();
        const Ray ray = camera->ScreenPointToRay(point);
        Plane plane(t->get_forward(), t->get_position());
        float distance = 0.0f;
        plane.Raycast(ray, distance);
        point = ray.GetPoint(distance);
    }
    const Vector3 local = m_TextComponent->get_transform()->InverseTransformPoint(point);
    return Vector2(local.x, local.y);
}
} // namespace OrreryEngine::UI

namespace OrreryEngine::UI
{
// Describes the field and its nested types to the managed runtime, then connects its event, canvas
// and layout handlers.
bool RegisterInputField(corvid::Image* image)
{
    using namespace corvid;
    using namespace EventSystems;
    using T = InputField;
    const char* ns = "OrreryEngine.UI";
    const Class* serialized = ClassOf<SerializeField>::Get();
    const Class* formerly = ClassOf<FormerlySerializedAsAttribute>::Get();
    // The outer class goes first because the nested types below refer to it. The formerly entries
    // list older field names, so data saved under them still loads. Both Append forms share one
    // managed name and differ only in their parameter.
    bool ok = CORVID_CLASS(image, InputField, ns, "InputField")
                  .Parent<Selectable>()
                  .Implements(ClassOf<IUpdateSelectedHandler>::Get())
                  .Implements(ClassOf<IBeginDragHandler>::Get())
                  .Implements(ClassOf<IDragHandler>::Get())
                  .Implements(ClassOf<IEndDragHandler>::Get())
                  .Implements(ClassOf<IPointerClickHandler>::Get())
                  .Implements(ClassOf<ISubmitHandler>::Get())
                  .Implements(ClassOf<ICanvasElement>::Get())
                  .Implements(ClassOf<ILayoutElement>::Get())
                  .StaticField("s_WordSeparators", &T::s_WordSeparators, kFieldPrivate)
                  .Field("m_TouchKeyboard", &T::m_TouchKeyboard, kFieldPrivate)
                  .Field("m_TextComponent", &T::m_TextComponent, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(formerly, 0, nullptr, "text")
                  .Field("m_Placeholder", &T::m_Placeholder, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_ContentType", &T::m_ContentType, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_InputType", &T::m_InputType, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(formerly, 0, nullptr, "inputType")
                  .Field("m_AsteriskChar", &T::m_AsteriskChar, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(formerly, 0, nullptr, "asteriskChar")
                  .Field("m_KeyboardType", &T::m_KeyboardType, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(formerly, 0, nullptr, "keyboardType")
                  .Field("m_LineType", &T::m_LineType, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_HideMobileInput", &T::m_HideMobileInput, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(formerly, 0, nullptr, "hideMobileInput")
                  .Field("m_CharacterValidation", &T::m_CharacterValidation, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(formerly, 0, nullptr, "validation")
                  .Field("m_CharacterLimit", &T::m_CharacterLimit, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(formerly, 0, nullptr, "characterLimit")
                  .Field("m_OnEndEdit", &T::m_OnEndEdit, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(formerly, 0, nullptr, "onSubmit")
                  .FieldAttribute(formerly, 0, nullptr, "m_OnSubmit")
                  .FieldAttribute(formerly, 0, nullptr, "m_EndEdit")
                  .Field("m_OnValueChanged", &T::m_OnValueChanged, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(formerly, 0, nullptr, "onValueChange")
                  .FieldAttribute(formerly, 0, nullptr, "m_OnValueChange")
                  .Field("m_OnValidateInput", &T::m_OnValidateInput, kFieldPrivate)
                  .Field("m_CaretColor", &T::m_CaretColor, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_CustomCaretColor", &T::m_CustomCaretColor, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_SelectionColor", &T::m_SelectionColor, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(formerly, 0, nullptr, "selectionColor")
                  .Field("m_Text", &T::m_Text, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(formerly, 0, nullptr, "mValue")
                  .Field("m_CaretBlinkRate", &T::m_CaretBlinkRate, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_CaretWidth", &T::m_CaretWidth, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_ReadOnly", &T::m_ReadOnly, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_CaretPosition", &T::m_CaretPosition, kFieldPrivate)
                  .Field("m_CaretSelectPosition", &T::m_CaretSelectPosition, kFieldPrivate)
                  .Field("m_CaretRectTransform", &T::m_CaretRectTransform, kFieldPrivate)
                  .Field("m_CaretQuad", &T::m_CaretQuad, kFieldPrivate)
                  .Field("m_InputTextGenerator", &T::m_InputTextGenerator, kFieldPrivate)
                  .Field("m_CaretRenderer", &T::m_CaretRenderer, kFieldPrivate)
                  .Field("m_LabelUpdating", &T::m_LabelUpdating, kFieldPrivate)
                  .Field("m_Mesh", &T::m_Mesh, kFieldPrivate)
                  .Field("m_Focused", &T::m_Focused, kFieldPrivate)
                  .Field("m_ActivateOnNextUpdate", &T::m_ActivateOnNextUpdate, kFieldPrivate)
                  .Field("m_Dragging", &T::m_Dragging, kFieldPrivate)
                  .Field("m_DragOutside", &T::m_DragOutside, kFieldPrivate)
                  .Field("m_CaretShown", &T::m_CaretShown, kFieldPrivate)
                  .Field("m_CaretBlinkRoutine", &T::m_CaretBlinkRoutine, kFieldPrivate)
                  .Field("m_BlinkPhaseStart", &T::m_BlinkPhaseStart, kFieldPrivate)
                  .Field("m_VisibleStart", &T::m_VisibleStart, kFieldPrivate)
                  .Field("m_VisibleEnd", &T::m_VisibleEnd, kFieldPrivate)
                  .Field("m_DragScrollRoutine", &T::m_DragScrollRoutine, kFieldPrivate)
                  .Field("m_TextBeforeEdit", &T::m_TextBeforeEdit, kFieldPrivate)
                  .Field("m_WasCanceled", &T::m_WasCanceled, kFieldPrivate)
                  .Field("m_FocusTransitionDone", &T::m_FocusTransitionDone, kFieldPrivate)
                  .Field("m_PoppedEvent", &T::m_PoppedEvent, kFieldPrivate)
                  .Field("m_GeometryCallback", &T::m_GeometryCallback, kFieldPrivate)
                  .Field("m_LabelCallback", &T::m_LabelCallback, kFieldPrivate)
                  .Field("m_MaterialCallback", &T::m_MaterialCallback, kFieldPrivate)
                  .Constructor<&T::Construct>()
                  .Method<&T::get_text>("get_text")
                  .Method<&T::set_text>("set_text")
                  .Method<&T::get_textComponent>("get_textComponent")
                  .Method<&T::set_textComponent>("set_textComponent")
                  .Method<&T::get_placeholder>("get_placeholder")
                  .Method<&T::set_placeholder>("set_placeholder")
                  .Method<&T::get_characterLimit>("get_characterLimit")
                  .Method<&T::set_characterLimit>("set_characterLimit")
                  .Method<&T::get_contentType>("get_contentType")
                  .Method<&T::set_contentType>("set_contentType")
                  .Method<&T::get_lineType>("get_lineType")
                  .Method<&T::set_lineType>("set_lineType")
                  .Method<&T::get_readOnly>("get_readOnly")
                  .Method<&T::set_readOnly>("set_readOnly")
                  .Method<&T::get_isFocused>("get_isFocused")
                  .Method<&T::get_wasCanceled>("get_wasCanceled")
                  .Method<&T::get_onEndEdit>("get_onEndEdit")
                  .Method<&T::get_onValueChanged>("get_onValueChanged")
                  .Method<&T::get_caretPosition>("get_caretPosition")
                  .Method<&T::set_caretPosition>("set_caretPosition")
                  .Method<&T::MarkGeometryAsDirty>("MarkGeometryAsDirty")
                  .Method<&T::UpdateLabel>("UpdateLabel")
                  .Method<&T::ForceLabelUpdate>("ForceLabelUpdate")
                  .Method<&T::UpdateCaretMaterial>("UpdateCaretMaterial")
                  .Method<&T::ActivateInputField>("ActivateInputField")
                  .Method<&T::DeactivateInputField>("DeactivateInputField")
                  .Method<&T::SelectAll>("SelectAll")
                  .Method<&T::MoveTextStart>("MoveTextStart")
                  .Method<&T::MoveTextEnd>("MoveTextEnd")
                  .Method<&T::OnPointerClick>("OnPointerClick", kMethodVirtual)
                  .Method<&T::OnSubmit>("OnSubmit", kMethodVirtual)
                  .Method<&T::OnUpdateSelected>("OnUpdateSelected", kMethodVirtual)
                  .Method<&T::OnBeginDrag>("OnBeginDrag", kMethodVirtual)
                  .Method<&T::OnDrag>("OnDrag", kMethodVirtual)
                  .Method<&T::OnEndDrag>("OnEndDrag", kMethodVirtual)
                  .Method<&T::LateUpdate>("LateUpdate", kMethodVirtual)
                  .Method<&T::Append>("Append", kMethodVirtual)
                  .Method<&T::AppendChar>("Append", kMethodVirtual)
                  .Method<&T::Rebuild>("Rebuild", kMethodVirtual)
                  .Method<&T::LayoutComplete>("LayoutComplete", kMethodVirtual)
                  .Method<&T::GraphicUpdateComplete>("GraphicUpdateComplete", kMethodVirtual)
                  .Method<&T::CaretBlink>("CaretBlink")
                  .Method<&T::MouseDragOutsideRect>("MouseDragOutsideRect")
                  .Register() != nullptr;
    // The managed names on the left differ from the C++ names, and managed code sees only the
    // former. Through ok && a failed step skips the registrations after it.
    ok = ok && CORVID_CLASS(image, InputField::ContentType, "", "ContentType")
                       .NestedIn(ClassOf<InputField>::Get())
                       .EnumValue("Standard", InputField::ContentType::AnyText)
                       .EnumValue("Autocorrected", InputField::ContentType::AnyTextCorrected)
                       .EnumValue("IntegerNumber", InputField::ContentType::WholeNumber)
                       .EnumValue("DecimalNumber", InputField::ContentType::FractionalNumber)
                       .EnumValue("Alphanumeric", InputField::ContentType::LettersAndDigits)
                       .EnumValue("Name", InputField::ContentType::PersonName)
                       .EnumValue("EmailAddress", InputField::ContentType::MailAddress)
                       .EnumValue("Password", InputField::ContentType::MaskedText)
                       .EnumValue("Pin", InputField::ContentType::MaskedDigits)
                       .EnumValue("Custom", InputField::ContentType::UserDefined)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, InputField::InputType, "", "InputType")
                       .NestedIn(ClassOf<InputField>::Get())
                       .EnumValue("Standard", InputField::InputType::Plain)
                       .EnumValue("AutoCorrect", InputField::InputType::Corrected)
                       .EnumValue("Password", InputField::InputType::Masked)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, InputField::CharacterValidation, "", "CharacterValidation")
                       .NestedIn(ClassOf<InputField>::Get())
                       .EnumValue("None", InputField::CharacterValidation::NoCheck)
                       .EnumValue("Integer", InputField::CharacterValidation::WholeNumber)
                       .EnumValue("Decimal", InputField::CharacterValidation::FractionalNumber)
                       .EnumValue("Alphanumeric", InputField::CharacterValidation::LettersAndDigits)
                       .EnumValue("Name", InputField::CharacterValidation::PersonName)
                       .EnumValue("EmailAddress", InputField::CharacterValidation::MailAddress)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, InputField::LineType, "", "LineType")
                       .NestedIn(ClassOf<InputField>::Get())
                       .EnumValue("SingleLine", InputField::LineType::OneLine)
                       .EnumValue("MultiLineSubmit", InputField::LineType::MultiLineEndOnReturn)
                       .EnumValue("MultiLineNewline", InputField::LineType::MultiLineBreakOnReturn)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, InputField::EditState, "", "EditState")
                       .NestedIn(ClassOf<InputField>::Get())
                       .EnumValue("Continue", InputField::EditState::KeepEditing)
                       .EnumValue("Finish", InputField::EditState::EndEditing)
                       .Register() != nullptr;
    // Construct allocates this type and the next one for each field, so both must be registered
    // before a field is made.
    ok = ok && CORVID_CLASS(image, InputField::SubmitEvent, "", "SubmitEvent")
                       .Parent<Events::ObjectEvent>()
                       .Flags(corvid::kTypeAttrSerializable)
                       .NestedIn(ClassOf<InputField>::Get())
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, InputField::OnChangeEvent, "", "OnChangeEvent")
                       .Parent<Events::ObjectEvent>()
                       .Flags(corvid::kTypeAttrSerializable)
                       .NestedIn(ClassOf<InputField>::Get())
                       .Register() != nullptr;
    // The type of the callable that ValidateWith invokes in place of the built-in rules.
    ok = ok && CORVID_CLASS(image, InputField::OnValidateInput, "", "OnValidateInput")
                       .Parent<MulticastDelegate>()
                       .Sealed()
                       .NestedIn(ClassOf<InputField>::Get())
                       .Register() != nullptr;
    // Nothing is published unless every type was registered.
    if (ok)
    {
        InputField::StaticConstructor();
        PublishEventHandler<IUpdateSelectedHandler, InputField>();
        PublishEventHandler<IBeginDragHandler, InputField>();
        PublishEventHandler<IDragHandler, InputField>();
        PublishEventHandler<IEndDragHandler, InputField>();
        PublishEventHandler<IPointerClickHandler, InputField>();
        PublishEventHandler<ISubmitHandler, InputField>();
        // Pointer down, select and deselect are not in the interface list of the class above, but
        // InputField has its own versions of them, so they are published for it as well.
        PublishEventHandler<IPointerDownHandler, InputField>();
        PublishEventHandler<ISelectHandler, InputField>();
        PublishEventHandler<IDeselectHandler, InputField>();
        // Lets the canvas registry call the field's Rebuild, and the next line lets the layout
        // code ask for its preferred size.
        CanvasElementTable::Add(ClassOf<InputField>::Get(), CanvasElementOperationsOf<InputField>());
        LayoutTables::AddElement(ClassOf<InputField>::Get(), LayoutElementOperationsOf<InputField>());
    }
    return ok;
}
} // namespace OrreryEngine::UI
