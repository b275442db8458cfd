/*
 * Tracks which text input has the keyboard and whether the keyboard shows, and passes typed
 * commands on to that input. Focus and visibility are separate state: dismissing hides the
 * keyboard but keeps the responder, so later commands still reach it. Both are updated before a
 * notification goes out, so observers that ask see the new state.
 */
#include "Platform/UIKit/UIKeyboard.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Platform/UIKit/UIScreen.h"
#include "Runtime/Logging/LogAssert.h"

#include <vector>

const char* const UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
const char* const UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
const char* const UIKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";

namespace uikeyboard_detail
{
UIKeyInput* s_FirstResponder = nullptr;
bool s_Visible = false;
CGRect s_Frame;

void Post(const char* name)
{
    // Observers get a pointer to this static, so it outlives the call. It is recomputed for each
    // post because the screen's bounds can change.
    s_Frame = UIKeyboard::frame();
    NSNotificationCenter::defaultCenter().postNotificationName(name, nullptr, {}, &s_Frame);
}
} // namespace uikeyboard_detail

CGRect UIKeyboard::frame()
{
    const CGRect screen = UIScreen::mainScreen()->bounds();
    // On a 375 x 812 screen the top edge is at 812 - 216 = 596.
    return CGRect{CGPoint{0, screen.size.height - 216}, CGSize{screen.size.width, 216}};
}

void UIKeyboard::becomeFirstResponder(UIKeyInput* input)
{
    using namespace uikeyboard_detail;
    s_FirstResponder = input;
    if (input != nullptr)
    {
        s_Visible = true;
        Post(UIKeyboardDidShowNotification);
    }
}

void UIKeyboard::resignFirstResponder(UIKeyInput* input)
{
    using namespace uikeyboard_detail;
    // An input that lost focus to another one may resign late; that must not hide the keyboard of
    // the new one.
    if (input == nullptr || input != s_FirstResponder)
        return;
    s_FirstResponder = nullptr;
    // After a dismiss the keyboard is already hidden, so no second hide notification is posted.
    if (s_Visible)
    {
        s_Visible = false;
        Post(UIKeyboardWillHideNotification);
    }
}

UIKeyInput* UIKeyboard::firstResponder()
{
    return uikeyboard_detail::s_FirstResponder;
}

bool UIKeyboard::isVisible()
{
    return uikeyboard_detail::s_Visible;
}

namespace uikeyboard_detail
{
bool ParseKeyboard(const std::vector<std::string>& a, std::string* error)
{
    if (!a.empty() && a[0] == "type" && a.size() >= 2)
        return true;
    if (a.size() == 1 &&
        (a[0] == "backspace" || a[0] == "return" || a[0] == "done" || a[0] == "cancel" || a[0] == "dismiss"))
        return true;
    *error = "keyboard: expected type TEXT..., backspace, return, done, cancel or dismiss";
    return false;
}

void ApplyKeyboard(const std::vector<std::string>& a)
{
    UIKeyInput* input = s_FirstResponder;
    if (input == nullptr)
    {
        ErrorString(("keyboard " + a[0] + ": no text input has the keyboard").c_str());
        return;
    }
    if (a[0] == "type")
    {
        // The words "type", "hello", "world" become "hello world"; ParseKeyboard guarantees that
        // a[1] exists.
        std::string text = a[1];
        for (size_t i = 2; i < a.size(); ++i)
            text += " " + a[i];
        input->insertText(text);
    }
    else if (a[0] == "backspace")
        input->deleteBackward();
    else if (a[0] == "return")
        input->keyboardReturn();
    else if (a[0] == "done")
        input->keyboardDone();
    else if (a[0] == "cancel")
        input->keyboardCancel();
    else if (s_Visible)
    {
        // Only "dismiss" gets this far, as ParseKeyboard accepts no other word.
        s_Visible = false;
        Post(UIKeyboardWillHideNotification);
    }
}

const UIControlCommandFamily kKeyboardFamily = {"keyboard", ParseKeyboard, ApplyKeyboard};
struct KeyboardFamilyRegistrar
{
    KeyboardFamilyRegistrar() { UIControlInput::addCommandFamily(&kKeyboardFamily); }
} s_KeyboardFamilyRegistrar;
} // namespace uikeyboard_detail
