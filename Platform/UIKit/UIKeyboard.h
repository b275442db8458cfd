#pragma once
// The system keyboard: it shows while a text input is first responder, posts
// its show and hide notices with its frame, and types into that input. What
// the user types arrives from the control input:
//
//   keyboard type TEXT...     the words after "type", joined by single spaces
//   keyboard backspace        deletes the character before the caret
//   keyboard return           the return key
//   keyboard done             the Done item of the input's toolbar
//   keyboard cancel           the Cancel item of the input's toolbar
//   keyboard dismiss          the system hides the keyboard (the input keeps focus)
//
//   UIKeyboard::becomeFirstResponder(&input);   // UIKeyboardDidShowNotification
//   UIKeyboard::resignFirstResponder(&input);   // UIKeyboardWillHideNotification
//
// The notices' object is the keyboard's frame (a CGRect, in window points).
// Main thread only.
#include "Platform/UIKit/UIGeometry.h"

#include <string>

extern const char* const UIKeyboardDidShowNotification;
extern const char* const UIKeyboardWillHideNotification;
extern const char* const UIKeyboardDidChangeFrameNotification;

class UIKeyInput
{
public:
    virtual ~UIKeyInput() = default;
    // Text in UTF-8; the input may refuse it.
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    virtual void keyboardReturn() {}
    virtual void keyboardDone() {}
    virtual void keyboardCancel() {}
};

namespace UIKeyboard
{
void becomeFirstResponder(UIKeyInput* input);
// Only the current first responder resigns; others change nothing.
void resignFirstResponder(UIKeyInput* input);
UIKeyInput* firstResponder();
bool isVisible();
// 216 points high along the bottom of the main screen.
CGRect frame();
} // namespace UIKeyboard
