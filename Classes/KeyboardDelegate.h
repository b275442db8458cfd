#pragma once
// The on-screen keyboard: one delegate owns the text input placed above the
// system keyboard (a single-line field on a toolbar with Done and Cancel, or a
// multi-line view), keeps the editing status scripts poll, refuses emoji and
// answers the text and selection. The engine reaches it through the
// OrreryKeyboard_ functions.
//
//   KeyboardDelegate::Initialize();                           // once, at launch
//   OrreryKeyboard_Create(0, 1, 0, 0, 0, "Angler", "Name");   // opens (not shown yet)
//   OrreryKeyboard_Show();                                    // first responder; placed when the keyboard shows
//   OrreryKeyboard_IsDone(); OrreryKeyboard_GetText();
//
// Status: 0 editing, 1 done, 2 cancelled, 3 lost focus; it stays until the
// next opening. Main thread only.
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"

#include <cstdint>
#include <string>

struct KeyboardParams
{
    const char* text = nullptr;
    const char* placeholder = nullptr;
    int64_t keyboardType = 0;
    int64_t autocorrectionType = 0;
    int64_t appearance = 0;
    bool multiline = false;
    bool secure = false;
};

class KeyboardDelegate : public UIKeyInput
{
public:
    // Creating a second instance is a programming error (asserted).
    static void Initialize();
    // Made on first use.
    static KeyboardDelegate* Instance();
    // Null before Initialize or the first Instance.
    static KeyboardDelegate* Existing();
    // Around an interface rotation: the system's hide of the keyboard is ignored meanwhile.
    static void StartReorientation();
    static void FinishReorientation();

    void setKeyboardParams(const KeyboardParams& params);
    void show();
    void hide();
    void textInputDone();
    void textInputCancel();
    void textInputLostFocus();
    void updateInputHidden();
    void positionInput(const CGRect& keyboard, CGFloat x, CGFloat y);
    // The text the engine reads: the initial one after a cancel.
    const std::string& getText() const;
    void setText(const std::string& text);
    // Caret offset and selected length, in UTF-16 units.
    void querySelection(int* location, int* length) const;
    CGRect queryArea() const;

    bool active() const { return m_Active; }
    int status() const { return m_Status; }
    bool rotating() const { return m_Rotating; }
    bool inputHidden() const { return m_InputHidden; }
    bool editViewHidden() const { return m_EditViewHidden; }
    CGRect editViewFrame() const { return m_EditViewFrame; }
    CGFloat textFieldWidth() const { return m_FieldWidth; }
    int autocapitalizationType() const { return m_Autocapitalization; }

    // The system keyboard's text input.
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void keyboardReturn() override;
    void keyboardDone() override { textInputDone(); }
    void keyboardCancel() override { textInputCancel(); }

    // True when the text holds a character the input refuses.
    static bool StringContainsEmoji(const std::string& utf8);
    // Longest text the input keeps, in bytes; longer text is refused with an error.
    static constexpr size_t kMaxTextLength = 16384;

    ~KeyboardDelegate() override;

private:
    KeyboardDelegate();
    void keyboardDidShow(const NSNotification& notification);
    void keyboardWillHide(const NSNotification& notification);
    void shouldHideInput(bool hide);

    std::string m_Text;
    std::string m_InitialText;
    std::string m_Placeholder;
    int64_t m_KeyboardType = 0;
    int m_Autocapitalization = 0;
    bool m_Multiline = false;
    bool m_Secure = false;
    bool m_Active = false;
    bool m_Rotating = false;
    bool m_InputHidden = false;
    int m_Status = 0;
    CGRect m_Area;
    bool m_EditViewHidden = true;
    CGRect m_EditViewFrame;
    CGFloat m_FieldWidth = 120;
    NSObserverToken m_Observers[2] = {0, 0};
};

void OrreryKeyboard_Create(unsigned type, int autocorrection, int multiline, int secure, int alert, const char* text,
                           const char* placeholder);
void OrreryKeyboard_Show();
void OrreryKeyboard_Hide();
void OrreryKeyboard_SetText(const char* text);
const char* OrreryKeyboard_GetText();
int OrreryKeyboard_IsActive();
int OrreryKeyboard_IsDone();
int OrreryKeyboard_WasCanceled();
void OrreryKeyboard_SetInputHidden(int hidden);
int OrreryKeyboard_CanGetSelection();
void OrreryKeyboard_GetSelection(int* location, int* length);
void OrreryFillKeyboardCallbacks(OrreryShellCallbacks* callbacks);
