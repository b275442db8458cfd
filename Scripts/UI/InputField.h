#pragma once
// A selectable that edits a one-line or multi-line text shown through a
// separate Text (its text component): content types that set line mode,
// masking, keyboard layout and validation in one choice; a character limit;
// the label's visible range that keeps the caret in view; editing from the
// on-screen keyboard or the GUI's key events; a caret and selection highlight
// drawn on a hidden sibling of the label; the pointer placing the caret.
//
//   field->set_textComponent(label);
//   field->set_contentType(InputField::ContentType::WholeNumber);
//   field->set_text(corvid::NewString("12"));    // raises onValueChanged
//   field->ActivateInputField();                 // editing from the next LateUpdate
//
// Main thread only.
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/InputModules.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include <string>

namespace OrreryEngine
{
class Event;
}

namespace OrreryEngine::UI
{
class InputField : public Selectable
{
public:
    enum class ContentType : int32_t
    {
        AnyText = 0,
        AnyTextCorrected = 1,
        WholeNumber = 2,
        FractionalNumber = 3,
        LettersAndDigits = 4,
        PersonName = 5,
        MailAddress = 6,
        MaskedText = 7,
        MaskedDigits = 8,
        UserDefined = 9
    };
    enum class InputType : int32_t
    {
        Plain = 0,
        Corrected = 1,
        Masked = 2
    };
    enum class CharacterValidation : int32_t
    {
        NoCheck = 0,
        WholeNumber = 1,
        FractionalNumber = 2,
        LettersAndDigits = 3,
        PersonName = 4,
        MailAddress = 5
    };
    enum class LineType : int32_t
    {
        OneLine = 0,
        MultiLineEndOnReturn = 1,
        MultiLineBreakOnReturn = 2
    };
    enum class EditState : int32_t
    {
        KeepEditing = 0,
        EndEditing = 1
    };
    // Both carry the text as their one argument.
    class SubmitEvent : public Events::ObjectEvent
    {
    };
    class OnChangeEvent : public Events::ObjectEvent
    {
    };
    // (text, index, added character) → the character to insert there, 0 to drop it.
    class OnValidateInput : public corvid::MulticastDelegate
    {
    };

    // Typing never makes a text longer than this.
    static constexpr int32_t kAppendLimit = 16382;

    TouchScreenKeyboard* m_TouchKeyboard = nullptr;
    Text* m_TextComponent = nullptr;
    Graphic* m_Placeholder = nullptr;
    // The enumerations are stored as their 32-bit values.
    int32_t m_ContentType = 0;
    int32_t m_InputType = 0;
    char16_t m_AsteriskChar = u'*';
    int32_t m_KeyboardType = 0;
    int32_t m_LineType = 0;
    bool m_HideMobileInput = false;
    int32_t m_CharacterValidation = 0;
    int32_t m_CharacterLimit = 0;
    SubmitEvent* m_OnEndEdit = nullptr;
    OnChangeEvent* m_OnValueChanged = nullptr;
    OnValidateInput* m_OnValidateInput = nullptr;
    Color m_CaretColor = Color(50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f);
    bool m_CustomCaretColor = false;
    Color m_SelectionColor = Color(168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f);
    corvid::String* m_Text = nullptr;
    float m_CaretBlinkRate = 0.85f;
    int32_t m_CaretWidth = 1;
    bool m_ReadOnly = false;
    int32_t m_CaretPosition = 0;
    int32_t m_CaretSelectPosition = 0;
    RectTransform* m_CaretRectTransform = nullptr;
    corvid::ArrayOf<UIVertex>* m_CaretQuad = nullptr;
    TextGenerator* m_InputTextGenerator = nullptr;
    CanvasRenderer* m_CaretRenderer = nullptr;
    bool m_LabelUpdating = false;
    Mesh* m_Mesh = nullptr;
    bool m_Focused = false;
    bool m_ActivateOnNextUpdate = false;
    bool m_Dragging = false;
    bool m_DragOutside = false;
    bool m_CaretShown = false;
    Coroutine* m_CaretBlinkRoutine = nullptr;
    float m_BlinkPhaseStart = 0.0f;
    int32_t m_VisibleStart = 0;
    int32_t m_VisibleEnd = 0;
    Coroutine* m_DragScrollRoutine = nullptr;
    corvid::String* m_TextBeforeEdit = nullptr;
    bool m_WasCanceled = false;
    bool m_FocusTransitionDone = false;
    Event* m_PoppedEvent = nullptr;
    // The three text-component callbacks, made once.
    Events::OrreryAction* m_GeometryCallback = nullptr;
    Events::OrreryAction* m_LabelCallback = nullptr;
    Events::OrreryAction* m_MaterialCallback = nullptr;

    static corvid::ArrayOf<char16_t>* s_WordSeparators;
    // Whether the platform has an on-screen keyboard; tests replace it.
    static bool (*s_KeyboardSupported)();

    void Construct();
    static void StaticConstructor();

    // Properties.
    corvid::String* get_text() { return m_Text; }
    void set_text(corvid::String* value);
    Text* get_textComponent() { return m_TextComponent; }
    void set_textComponent(Text* value);
    Graphic* get_placeholder() { return m_Placeholder; }
    void set_placeholder(Graphic* value) { m_Placeholder = value; }
    float get_caretBlinkRate() { return m_CaretBlinkRate; }
    void set_caretBlinkRate(float value);
    int32_t get_caretWidth() { return m_CaretWidth; }
    void set_caretWidth(int32_t value);
    Color get_caretColor();
    void set_caretColor(Color value);
    bool get_customCaretColor() { return m_CustomCaretColor; }
    void set_customCaretColor(bool value);
    Color get_selectionColor() { return m_SelectionColor; }
    void set_selectionColor(Color value);
    SubmitEvent* get_onEndEdit() { return m_OnEndEdit; }
    void set_onEndEdit(SubmitEvent* value) { m_OnEndEdit = value; }
    OnChangeEvent* get_onValueChanged() { return m_OnValueChanged; }
    void set_onValueChanged(OnChangeEvent* value) { m_OnValueChanged = value; }
    OnValidateInput* get_onValidateInput() { return m_OnValidateInput; }
    void set_onValidateInput(OnValidateInput* value) { m_OnValidateInput = value; }
    int32_t get_characterLimit() { return m_CharacterLimit; }
    void set_characterLimit(int32_t value);
    ContentType get_contentType() { return ContentType(m_ContentType); }
    void set_contentType(ContentType value);
    LineType get_lineType() { return LineType(m_LineType); }
    void set_lineType(LineType value);
    InputType get_inputType() { return InputType(m_InputType); }
    void set_inputType(InputType value);
    int32_t get_keyboardType() { return m_KeyboardType; }
    void set_keyboardType(int32_t value);
    CharacterValidation get_characterValidation() { return CharacterValidation(m_CharacterValidation); }
    void set_characterValidation(CharacterValidation value);
    bool get_readOnly() { return m_ReadOnly; }
    void set_readOnly(bool value) { m_ReadOnly = value; }
    bool get_multiLine() { return m_LineType == 1 || m_LineType == 2; }
    char16_t get_asteriskChar() { return m_AsteriskChar; }
    void set_asteriskChar(char16_t value);
    bool get_wasCanceled() { return m_WasCanceled; }
    bool get_isFocused() { return m_Focused; }
    bool get_shouldHideMobileInput();
    void set_shouldHideMobileInput(bool value) { m_HideMobileInput = value; }
    bool get_shouldActivateOnSelect();
    int32_t get_caretPosition() { return m_CaretSelectPosition + CompositionLength(); }
    void set_caretPosition(int32_t value);
    int32_t get_selectionAnchorPosition() { return m_CaretPosition + CompositionLength(); }
    void set_selectionAnchorPosition(int32_t value);
    int32_t get_selectionFocusPosition() { return m_CaretSelectPosition + CompositionLength(); }
    void set_selectionFocusPosition(int32_t value);
    Mesh* get_mesh();
    TextGenerator* get_cachedInputTextGenerator();
    static corvid::String* get_clipboard();
    static void set_clipboard(corvid::String* value);

    // Internal positions (with the composition counted in).
    int32_t caretPositionInternal() { return m_CaretPosition + CompositionLength(); }
    void set_caretPositionInternal(int32_t value);
    int32_t caretSelectPositionInternal() { return m_CaretSelectPosition + CompositionLength(); }
    void set_caretSelectPositionInternal(int32_t value);
    bool hasSelection() { return caretPositionInternal() != caretSelectPositionInternal(); }
    EventSystems::BaseInput* input();
    corvid::String* compositionString();
    int32_t CompositionLength();
    void ClampPos(int32_t& pos);

    // The model.
    void EnforceContentType();
    void SetToCustomIfContentTypeIsNot(std::initializer_list<ContentType> allowed);
    void SetToCustom();
    void EnforceTextHOverflow();
    char16_t Validate(corvid::String* text, int32_t pos, char16_t ch);
    void SendOnValueChanged();
    void SendOnSubmit();
    void SendOnValueChangedAndUpdateLabel();

    // The label.
    void UpdateLabel();
    void ForceLabelUpdate() { UpdateLabel(); }
    void SetDrawRangeToContainCaretPosition(int32_t caretPos);
    static int32_t DetermineCharacterLine(int32_t charPos, TextGenerator* generator);
    static int32_t GetLineStartPosition(TextGenerator* gen, int32_t line);
    static int32_t GetLineEndPosition(TextGenerator* gen, int32_t line);
    bool IsSelectionVisible();
    void MarkGeometryAsDirty();
    virtual void Rebuild(CanvasUpdate update);
    virtual void LayoutComplete() {}
    virtual void GraphicUpdateComplete() {}
    void OnEnable() override;
    void OnDisable() override;
    // The field's own generator lets go of its native layout at once.
    void OnDestroy() override;
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float get_minWidth() { return 0.0f; }
    virtual float get_preferredWidth();
    virtual float get_flexibleWidth() { return -1.0f; }
    virtual float get_minHeight() { return 0.0f; }
    virtual float get_preferredHeight();
    virtual float get_flexibleHeight() { return -1.0f; }
    virtual int32_t get_layoutPriority() { return 1; }

    // Activation and editing.
    void ActivateInputField();
    void ActivateInputFieldInternal();
    void DeactivateInputField();
    void OnSelect(EventSystems::BaseEventData* eventData) override;
    void OnDeselect(EventSystems::BaseEventData* eventData) override;
    virtual void OnPointerClick(EventSystems::PointerEventData* eventData);
    virtual void OnSubmit(EventSystems::BaseEventData* eventData);
    virtual void OnUpdateSelected(EventSystems::BaseEventData* eventData);
    void DoStateTransition(SelectionState state, bool instant) override;
    virtual void LateUpdate();
    static bool InPlaceEditing() { return !s_KeyboardSupported(); }
    EditState KeyPressed(Event* evt);
    bool ProcessEvent(Event* evt) { return KeyPressed(evt) == EditState::EndEditing; }
    virtual void Append(corvid::String* input);
    virtual void AppendChar(char16_t input);
    void Insert(char16_t c);
    void Backspace();
    void ForwardSpace();
    void Delete();
    corvid::String* GetSelectedString();
    bool IsValidChar(char16_t c);
    void SelectAll();
    void OnFocus() { SelectAll(); }
    void MoveTextStart(bool shift);
    void MoveTextEnd(bool shift);
    void MoveLeft(bool shift, bool ctrl);
    void MoveRight(bool shift, bool ctrl);
    void MoveUp(bool shift) { MoveUp(shift, true); }
    void MoveUp(bool shift, bool snapToStart);
    void MoveDown(bool shift) { MoveDown(shift, true); }
    void MoveDown(bool shift, bool snapToEnd);
    int32_t FindtNextWordBegin();
    int32_t FindtPrevWordBegin();
    int32_t LineUpCharacterPosition(int32_t pos, bool snapToStart);
    int32_t LineDownCharacterPosition(int32_t pos, bool snapToEnd);
    void UpdateCaretFromKeyboard();

    // Caret, highlight and pointer.
    void UpdateGeometry();
    void AssignPositioningIfNeeded();
    void UpdateCaretMaterial();
    void OnFillVBO(Mesh* vbo);
    void GenerateCaret(VertexHelper* vh, Vector2 offset);
    void GenerateHightlight(VertexHelper* vh, Vector2 offset);
    void CreateCursorVerts();
    void SetCaretActive();
    void SetCaretVisible();
    corvid::IEnumerator* CaretBlink();
    void OnPointerDown(EventSystems::PointerEventData* eventData) override;
    virtual void OnBeginDrag(EventSystems::PointerEventData* eventData);
    virtual void OnDrag(EventSystems::PointerEventData* eventData);
    virtual void OnEndDrag(EventSystems::PointerEventData* eventData);
    bool MayDrag(EventSystems::PointerEventData* eventData);
    corvid::IEnumerator* MouseDragOutsideRect(EventSystems::PointerEventData* eventData);
    int32_t GetCharacterIndexFromPosition(Vector2 pos);
    int32_t GetUnclampedCharacterLineFromPosition(Vector2 pos, TextGenerator* generator);
    Vector2 ScreenToLocal(Vector2 screen);

private:
    void RegisterTextCallbacks(Text* text);
    void UnregisterTextCallbacks(Text* text);
    std::u16string Units();
    void SetUnits(const std::u16string& units);
    char16_t ValidateWith(const std::u16string& text, int32_t pos, char16_t ch);
    char16_t ValidateUnits(const std::u16string& text, int32_t pos, char16_t ch);
    void Remove(int32_t start, int32_t end);
};

bool RegisterInputField(corvid::Image* image);
} // namespace OrreryEngine::UI
