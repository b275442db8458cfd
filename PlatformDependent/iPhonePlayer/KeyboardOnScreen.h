#pragma once
// The engine's on-screen keyboard object: opens the shell's keyboard when made
// and shows it at the next frame's UI-event delivery (not inside the script
// call that makes it); every other operation forwards to the shell.
//
//   KeyboardOnScreen* keyboard = new KeyboardOnScreen("Angler", 0, true, false, false, false, "Your name");
//   ...  if (keyboard->isDone()) name = keyboard->getText();
//   delete keyboard;   // the keyboard itself stays as it is
//
// Main thread only.
#include "Runtime/Core/Containers/String.h"

class KeyboardOnScreen
{
public:
    KeyboardOnScreen(const core::string& text, unsigned keyboardType, bool autocorrection, bool multiline, bool secure,
                     bool alert, const core::string& placeholder);
    ~KeyboardOnScreen() = default;
    KeyboardOnScreen(const KeyboardOnScreen&) = delete;
    KeyboardOnScreen& operator=(const KeyboardOnScreen&) = delete;

    bool isActive() const;
    bool isDone() const;
    bool wasCanceled() const;
    static void setInputHidden(bool hidden);
    core::string getText() const;
    void setText(const core::string& text);
    void setActive(bool active);
    void Hide();
    static bool CanGetSelection();
    static void GetSelection(int& start, int& length);

private:
    unsigned m_KeyboardType;
    core::string m_Placeholder;
    bool m_Autocorrection, m_Multiline, m_Secure, m_Alert;
};
