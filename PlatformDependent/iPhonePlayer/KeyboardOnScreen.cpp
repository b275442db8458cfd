/*
 * Forwards on-screen keyboard operations to the callback table supplied by the shell. Entries of
 * that table may be null, so each callback is tested before it is called, and a missing one gives
 * a neutral result: false, an empty string, a zero selection or no action. Construction first
 * hands the settings to the shell and then schedules the showing through the platform events. The
 * typed text and the keyboard's state are not kept here; they are asked of the shell on every
 * query.
 */
#include "PlatformDependent/iPhonePlayer/KeyboardOnScreen.h"

#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"

namespace keyboard_on_screen_detail
{
// The table pointer is dereferenced untested, so the table itself must exist before any keyboard
// call; only its entries may be null.
const OrreryShellCallbacks& Shell()
{
    return *OrreryGetShellCallbacks();
}
} // namespace keyboard_on_screen_detail

KeyboardOnScreen::KeyboardOnScreen(const core::string& text, unsigned keyboardType, bool autocorrection, bool multiline,
                                   bool secure, bool alert, const core::string& placeholder)
    : m_KeyboardType(keyboardType), m_Placeholder(placeholder), m_Autocorrection(autocorrection),
      m_Multiline(multiline), m_Secure(secure), m_Alert(alert)
{
    using namespace keyboard_on_screen_detail;
    // The flags cross the C boundary as 0 or 1.
    if (Shell().KeyboardCreate != nullptr)
        Shell().KeyboardCreate(keyboardType, autocorrection ? 1 : 0, multiline ? 1 : 0, secure ? 1 : 0, alert ? 1 : 0,
                               text.c_str(), m_Placeholder.c_str());
    // Requested after the create call, and also when the shell has no create entry.
    iphone::ShouldShowKeyboard();
}

bool KeyboardOnScreen::isActive() const
{
    using namespace keyboard_on_screen_detail;
    return Shell().KeyboardIsActive != nullptr && Shell().KeyboardIsActive() != 0;
}

bool KeyboardOnScreen::isDone() const
{
    using namespace keyboard_on_screen_detail;
    return Shell().KeyboardIsDone != nullptr && Shell().KeyboardIsDone() != 0;
}

bool KeyboardOnScreen::wasCanceled() const
{
    using namespace keyboard_on_screen_detail;
    return Shell().KeyboardWasCanceled != nullptr && Shell().KeyboardWasCanceled() != 0;
}

void KeyboardOnScreen::setInputHidden(bool hidden)
{
    using namespace keyboard_on_screen_detail;
    if (Shell().KeyboardSetInputHidden != nullptr)
        Shell().KeyboardSetInputHidden(hidden ? 1 : 0);
}

core::string KeyboardOnScreen::getText() const
{
    using namespace keyboard_on_screen_detail;
    // A missing callback and a null answer both become an empty string, since a string cannot be
    // built from a null pointer.
    const char* text = Shell().KeyboardGetText != nullptr ? Shell().KeyboardGetText() : nullptr;
    return core::string(text != nullptr ? text : "");
}

void KeyboardOnScreen::setText(const core::string& text)
{
    using namespace keyboard_on_screen_detail;
    if (Shell().KeyboardSetText != nullptr)
        Shell().KeyboardSetText(text.c_str());
}

void KeyboardOnScreen::setActive(bool active)
{
    using namespace keyboard_on_screen_detail;
    // With active true and no KeyboardShow, nothing happens: the second branch tests !active, so a
    // show request can never turn into a hide.
    if (active && Shell().KeyboardShow != nullptr)
        Shell().KeyboardShow();
    else if (!active && Shell().KeyboardHide != nullptr)
        Shell().KeyboardHide();
}

void KeyboardOnScreen::Hide()
{
    using namespace keyboard_on_screen_detail;
    if (Shell().KeyboardHide != nullptr)
        Shell().KeyboardHide();
}

bool KeyboardOnScreen::CanGetSelection()
{
    using namespace keyboard_on_screen_detail;
    return Shell().KeyboardCanGetSelection != nullptr && Shell().KeyboardCanGetSelection() != 0;
}

void KeyboardOnScreen::GetSelection(int& start, int& length)
{
    using namespace keyboard_on_screen_detail;
    // Zeroed first, so the caller reads an empty selection when the shell has no callback.
    start = 0;
    length = 0;
    if (Shell().KeyboardGetSelection != nullptr)
        Shell().KeyboardGetSelection(&start, &length);
}
