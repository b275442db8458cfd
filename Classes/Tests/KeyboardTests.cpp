// The on-screen keyboard: the delegate's statuses, text and placement, the
// emoji filter, and the engine's keyboard object shown at the next UI-event
// delivery through the shell's callbacks.
#include "Classes/KeyboardDelegate.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "PlatformDependent/iPhonePlayer/KeyboardOnScreen.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"

#include <gtest/gtest.h>

#include <string>

namespace keyboard_tests
{
class KeyboardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The callbacks are copied by value and the keyboard's entries are filled in on a second
        // copy, so the other entries stay as they were and TearDown can reinstall the original
        // set.
        m_Saved = *OrreryGetShellCallbacks();
        OrreryShellCallbacks shell = m_Saved;
        OrreryFillKeyboardCallbacks(&shell);
        OrreryInstallShellCallbacks(&shell);
        m_Keyboard = KeyboardDelegate::Instance();
        // The delegate is one shared instance, so a hiding request left by another test would
        // change what this one sees.
        OrreryKeyboard_SetInputHidden(0);
    }
    void TearDown() override
    {
        // Hidden while the keyboard callbacks are still installed, so no test leaves the delegate
        // as first responder for the next.
        m_Keyboard->hide();
        OrreryInstallShellCallbacks(&m_Saved);
    }
    // Opens the keyboard in the engine's two steps, create and then show. The checks below show
    // what the types mean: 0 is the default keyboard, 3 the URL keyboard and 4 the number pad.
    void Open(unsigned type, const char* text, bool multiline = false)
    {
        OrreryKeyboard_Create(type, 1, multiline ? 1 : 0, 0, 0, text, "Name");
        OrreryKeyboard_Show();
    }
    OrreryShellCallbacks m_Saved;
    KeyboardDelegate* m_Keyboard = nullptr;
};

TEST_F(KeyboardTest, DoneCancelAndLostFocusSetTheStatusTheEnginePolls)
{
    // One row per way of ending. A cancel sets both flags, so an engine polling for done also sees
    // cancelled keyboards and must ask WasCanceled to tell them apart.
    struct Case
    {
        const char* end;
        bool done, canceled;
        const char* text;
    } cases[] = {{"done", true, false, "Pike!"}, {"return", true, false, "Pike!"}, {"cancel", true, true, "Pike"}};
    for (const Case& c : cases)
    {
        Open(0, "Pike");
        ASSERT_EQ(UIKeyboard::firstResponder(), m_Keyboard);
        EXPECT_TRUE(OrreryKeyboard_IsActive());
        EXPECT_FALSE(OrreryKeyboard_IsDone());
        // Changes the text so that the endings differ: done and return keep "Pike!", while cancel
        // goes back to "Pike".
        m_Keyboard->insertText("!");
        if (std::string(c.end) == "done")
            m_Keyboard->keyboardDone();
        else if (std::string(c.end) == "return")
            m_Keyboard->keyboardReturn();
        else
            m_Keyboard->keyboardCancel();
        EXPECT_EQ(OrreryKeyboard_IsDone() != 0, c.done) << c.end;
        EXPECT_EQ(OrreryKeyboard_WasCanceled() != 0, c.canceled) << c.end;
        EXPECT_EQ(std::string(OrreryKeyboard_GetText()), c.text) << "a cancel reads the initial text";
        EXPECT_FALSE(OrreryKeyboard_IsActive()) << "hidden: no longer first responder";
        EXPECT_EQ(UIKeyboard::firstResponder(), nullptr);
    }
    // The engine hides the keyboard while editing: lost focus, and a later Done changes nothing.
    Open(0, "");
    // Hiding without done or cancel gives status 3. That status is final for this session: the
    // textInputDone that follows must not turn it into a done.
    OrreryKeyboard_Hide();
    EXPECT_EQ(m_Keyboard->status(), 3);
    m_Keyboard->textInputDone();
    EXPECT_EQ(m_Keyboard->status(), 3);
    EXPECT_FALSE(OrreryKeyboard_WasCanceled());
}

TEST_F(KeyboardTest, EmojiAreRefusedWholeAndOtherTextIsTyped)
{
    // Neighbouring rows mark where the filter's ranges stop: U+2764 counts as emoji but U+2765
    // does not, and U+1F9FF counts but U+1FA70 does not.
    struct Case
    {
        const char* text;
        bool emoji;
    } cases[] = {{"\xF0\x9F\x98\x80", true},      // U+1F600
                 {"1\xE2\x83\xA3", true},         // 1 and the enclosing keycap
                 {"\xE2\x9D\xA4", true},          // U+2764
                 {"\xE2\x9D\xA5", false},         // U+2765
                 {"\xF0\x9F\xA7\xBF", true},      // U+1F9FF
                 {"\xF0\x9F\xA9\xB0", false},     // U+1FA70
                 {"carp \xC2\xA9", true},         // one copyright sign refuses it all
                 {"\xC3\xA9t\xC3\xA9 42", false}, // accents and digits
                 {"\xF0\x9F", false}};            // a cut-off sequence is no emoji
    for (const Case& c : cases)
        EXPECT_EQ(KeyboardDelegate::StringContainsEmoji(c.text), c.emoji) << c.text;
    Open(0, "a");
    m_Keyboard->insertText("\xF0\x9F\x98\x80");
    m_Keyboard->insertText("\xC3\xA9");
    EXPECT_EQ(m_Keyboard->getText(), "a\xC3\xA9");
    int location = -1, length = -1;
    OrreryKeyboard_GetSelection(&location, &length);
    // The text is "a" and an accented e, three bytes in UTF-8 but two UTF-16 units, so a byte
    // count would give 3 here.
    EXPECT_EQ(location, 2) << "UTF-16 units, caret at the end";
    EXPECT_EQ(length, 0);
    // Removes both bytes of the accented letter. Deleting one byte would leave a broken UTF-8
    // sequence behind.
    m_Keyboard->deleteBackward();
    EXPECT_EQ(m_Keyboard->getText(), "a") << "a whole character is deleted";
    // Text far beyond the limit is refused with an error and the text kept.
    m_Keyboard->insertText(std::string(KeyboardDelegate::kMaxTextLength, 'x'));
    // One existing character plus kMaxTextLength more is over the limit, and the insertion is
    // refused whole instead of being cut to fit.
    EXPECT_EQ(m_Keyboard->getText(), "a");
    OrreryKeyboard_SetText(std::string(KeyboardDelegate::kMaxTextLength + 1, 'y').c_str());
    EXPECT_EQ(m_Keyboard->getText(), "a");
}

TEST_F(KeyboardTest, PlacementFollowsTheKeyboardAndHidingDependsOnTheType)
{
    Open(0, "");
    // The system keyboard's show placed the field's toolbar over it.
    EXPECT_FALSE(m_Keyboard->editViewHidden());
    // The keyboard's top is at 400 and the toolbar is 40 high, so the toolbar starts at 360 and
    // the covered area is 216 + 40 = 256. The two items take 375 - 201 = 174 points of the width.
    m_Keyboard->positionInput(CGRectMake(0, 400, 375, 216), 0, 400);
    EXPECT_DOUBLE_EQ(m_Keyboard->textFieldWidth(), 201) << "375 points, no insets, minus the two items";
    EXPECT_DOUBLE_EQ(m_Keyboard->editViewFrame().origin.y, 360);
    EXPECT_DOUBLE_EQ(m_Keyboard->queryArea().size.height, 256) << "the keyboard and the toolbar over it";

    // Hiding requested: a default keyboard hides its input, a number pad keeps it.
    OrreryKeyboard_SetInputHidden(1);
    // The request acts on the keyboard that is already open and also outlasts it: type 4 ignores
    // it, and type 3, opened next, hides its input again.
    EXPECT_TRUE(m_Keyboard->inputHidden());
    Open(4, "");
    EXPECT_FALSE(m_Keyboard->inputHidden());
    Open(3, "");
    EXPECT_TRUE(m_Keyboard->inputHidden());
    EXPECT_EQ(m_Keyboard->autocapitalizationType(), 0) << "URLs are not capitalised";
    OrreryKeyboard_SetInputHidden(0);

    // The system hides the keyboard during a rotation: ignored.
    Open(0, "");
    // Between StartReorientation and FinishReorientation the hide notification is ignored.
    // Afterwards it takes effect and the covered area drops to 0, but the delegate stays first
    // responder and therefore active.
    KeyboardDelegate::StartReorientation();
    NSNotificationCenter::defaultCenter().postNotificationName(UIKeyboardWillHideNotification, nullptr);
    EXPECT_TRUE(OrreryKeyboard_IsActive());
    KeyboardDelegate::FinishReorientation();
    NSNotificationCenter::defaultCenter().postNotificationName(UIKeyboardWillHideNotification, nullptr);
    EXPECT_TRUE(OrreryKeyboard_IsActive()) << "still first responder";
    EXPECT_DOUBLE_EQ(m_Keyboard->queryArea().size.height, 0);
}

TEST_F(KeyboardTest, EngineKeyboardShowsAtTheNextUIEventDeliveryNotBefore)
{
    // Starts from a known state: no first responder, and no show still scheduled from earlier that
    // the delivery below would carry out.
    m_Keyboard->hide();
    iphone::ClearPlatformEvents();
    // The constructor just schedules the show. The object already reports itself active, although
    // the delegate becomes first responder only in DeliverOrreryUIEvents.
    auto* keyboard = new KeyboardOnScreen("Trout", 0, true, false, false, false, "Fish");
    EXPECT_TRUE(keyboard->isActive()) << "opened";
    EXPECT_EQ(UIKeyboard::firstResponder(), nullptr) << "not shown inside the call that made it";
    EXPECT_TRUE(iphone::IsKeyboardShowScheduled());
    iphone::DeliverOrreryUIEvents();
    EXPECT_EQ(UIKeyboard::firstResponder(), m_Keyboard);
    EXPECT_FALSE(iphone::IsKeyboardShowScheduled());
    m_Keyboard->insertText(" and bass");
    EXPECT_EQ(keyboard->getText(), "Trout and bass");
    // Deactivating from the engine's side ends the input as done and not as cancelled, so the
    // typed text is kept.
    keyboard->setActive(false);
    EXPECT_TRUE(keyboard->isDone());
    EXPECT_FALSE(keyboard->wasCanceled());
    delete keyboard; // the delegate keeps its state
    EXPECT_EQ(std::string(OrreryKeyboard_GetText()), "Trout and bass");
}
} // namespace keyboard_tests
