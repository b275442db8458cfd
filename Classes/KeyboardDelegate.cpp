/*
 * Keeps the text being typed as a UTF-8 string and tracks where the input and the system keyboard
 * lie on screen. The OrreryKeyboard_ functions forward to one shared delegate, which Create and
 * SetText make on demand while the queries merely look for it. Create resets text and status, Show
 * asks for first responder, and the did-show notification then places the input. Keystrokes arrive
 * through the UIKeyInput overrides, and Done, Cancel or a lost focus sets the status before the
 * keyboard is dismissed.
 */
#include "Classes/KeyboardDelegate.h"

#include "Classes/DeviceSettings.h"
#include "Classes/OrreryView.h"
#include "Classes/OrreryViewController.h"
#include "Platform/Foundation/NSAssertionHandler.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "Platform/Foundation/NSLog.h"

#include <algorithm>
#include <vector>

namespace orrery_keyboard
{
KeyboardDelegate* s_Instance = nullptr;
// The script's request to hide the input, applied at the next placement.
bool shouldHideInput = false;
bool shouldHideInputChanged = false;

const int64_t keyboardTypes[11] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 9, 10};
const int64_t autocorrectionTypes[2] = {1, 0};
const int64_t keyboardAppearances[2] = {0, 1};

// Decodes UTF-8 into code points; a malformed byte stands for itself.
std::vector<uint32_t> CodePoints(const std::string& text)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length: 110 means 2 bytes, 1110 means 3,
        // 11110 means 4. Other values, such as a stray continuation byte, count as length 1.
        const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = i + size_t(n) <= text.size();
        for (int k = 1; ok && k < n; ++k)
        {
            const unsigned char cc = static_cast<unsigned char>(text[i + size_t(k)]);
            ok = (cc & 0xC0) == 0x80;
            // Each continuation byte adds six bits: C3 A9 starts as 3, then becomes 3 * 64 + 0x29
            // = 0xE9.
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(ok ? cp : c);
        // A bad sequence advances by a single byte, so a valid character right behind the bad byte
        // is still decoded.
        i += ok ? size_t(n) : 1;
    }
    return out;
}

// The single code points and ranges counted as emoji.
const uint32_t kEmojiRanges[][2] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122}, {0x2139, 0x2139},
    {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x231A, 0x231B}, {0x2328, 0x2328}, {0x23CF, 0x23CF}, {0x23E9, 0x23F3},
    {0x23F8, 0x23FA}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FE}, {0x2600, 0x2604},
    {0x260E, 0x260E}, {0x2611, 0x2611}, {0x2614, 0x2615}, {0x2618, 0x2618}, {0x261D, 0x261D}, {0x2620, 0x2620},
    {0x2622, 0x2623}, {0x2626, 0x2626}, {0x262A, 0x262A}, {0x262E, 0x262F}, {0x2638, 0x263A}, {0x2648, 0x2653},
    {0x2660, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668}, {0x267B, 0x267B}, {0x267F, 0x267F},
    {0x2692, 0x2694}, {0x2696, 0x2697}, {0x2699, 0x2699}, {0x269B, 0x269C}, {0x26A0, 0x26A1}, {0x26AA, 0x26AB},
    {0x26B0, 0x26B1}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26C8, 0x26C8}, {0x26CE, 0x26CF}, {0x26D1, 0x26D1},
    {0x26D3, 0x26D4}, {0x26E9, 0x26EA}, {0x26F0, 0x26F5}, {0x26F7, 0x26FA}, {0x26FD, 0x26FD}, {0x2702, 0x2702},
    {0x2705, 0x2705}, {0x2708, 0x270D}, {0x270F, 0x270F}, {0x2712, 0x2712}, {0x2714, 0x2714}, {0x2716, 0x2716},
    {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2728, 0x2728}, {0x2733, 0x2734}, {0x2744, 0x2744}, {0x2747, 0x2747},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2763, 0x2764}, {0x2795, 0x2797},
    {0x27A1, 0x27A1}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C},
    {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299},
};

// Code points from 0x10000 up take a surrogate pair, so "a" followed by U+1F600 counts 1 + 2 = 3.
size_t Utf16Length(const std::string& text)
{
    size_t n = 0;
    for (uint32_t cp : CodePoints(text))
        n += cp >= 0x10000 ? 2 : 1;
    return n;
}
} // namespace orrery_keyboard

bool KeyboardDelegate::StringContainsEmoji(const std::string& utf8)
{
    using namespace orrery_keyboard;
    const std::vector<uint32_t> cps = CodePoints(utf8);
    for (size_t i = 0; i < cps.size(); ++i)
    {
        const uint32_t cp = cps[i];
        if (cp >= 0x10000)
        {
            // Above the 16-bit range one block is refused and the rest accepted: U+1F600 returns
            // true, U+20000 is passed over. The table has no entries up here, hence the continue.
            if (cp >= 0x1D000 && cp <= 0x1F9FF)
                return true;
            continue;
        }
        // U+20E3 encloses the character before it as a keycap. The look-ahead catches "1" plus
        // U+20E3, although "1" itself is in no range.
        if (i + 1 < cps.size() && cps[i + 1] == 0x20E3)
            return true;
        for (const auto& range : kEmojiRanges)
            if (cp >= range[0] && cp <= range[1])
                return true;
    }
    return false;
}

// Both handlers capture this, so the tokens are kept for the destructor; a registration that
// outlived the object would call into freed memory.
KeyboardDelegate::KeyboardDelegate()
{
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    m_Observers[0] = center.addObserverForName(UIKeyboardDidShowNotification, nullptr,
                                               [this](const NSNotification& n) { keyboardDidShow(n); });
    m_Observers[1] = center.addObserverForName(UIKeyboardWillHideNotification, nullptr,
                                               [this](const NSNotification& n) { keyboardWillHide(n); });
}

KeyboardDelegate::~KeyboardDelegate()
{
    for (NSObserverToken token : m_Observers)
        NSNotificationCenter::defaultCenter().removeObserver(token);
}

void KeyboardDelegate::Initialize()
{
    if (orrery_keyboard::s_Instance != nullptr)
    {
        NSAssertionHandler::currentHandler()->handleFailureInMethod(
            "+[KeyboardDelegate Initialize]", __FILE__, __LINE__,
            "[KeyboardDelegate Initialize] called after creating keyboard");
        return;
    }
    // Lives for the process, as the keyboard's views do.
    orrery_keyboard::s_Instance = new KeyboardDelegate();
}

KeyboardDelegate* KeyboardDelegate::Instance()
{
    if (orrery_keyboard::s_Instance == nullptr)
        orrery_keyboard::s_Instance = new KeyboardDelegate();
    return orrery_keyboard::s_Instance;
}

KeyboardDelegate* KeyboardDelegate::Existing()
{
    return orrery_keyboard::s_Instance;
}

// Sets the flag just for an active keyboard, while FinishReorientation clears it regardless. The
// two must be paired: as long as m_Rotating is set, keyboardWillHide does nothing.
void KeyboardDelegate::StartReorientation()
{
    if (orrery_keyboard::s_Instance != nullptr && orrery_keyboard::s_Instance->m_Active)
        orrery_keyboard::s_Instance->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    if (orrery_keyboard::s_Instance != nullptr)
        orrery_keyboard::s_Instance->m_Rotating = false;
}

// Prepares a new editing session without showing it, though active() is true from here on. Text
// and placeholder are copied into strings, so the caller's pointers need to last only for the
// call.
void KeyboardDelegate::setKeyboardParams(const KeyboardParams& params)
{
    if (m_Active)
        hide();
    m_InitialText = params.text != nullptr ? params.text : "";
    if (m_InitialText.size() > kMaxTextLength)
    {
        NSLog("The on-screen keyboard's initial text is too long; it opens empty\n");
        m_InitialText.clear();
    }
    m_Multiline = params.multiline;
    const int64_t type = params.keyboardType;
    m_Autocapitalization = type == 3 || type == 7 || type == 10 ? 0 : 2;
    m_Text = m_InitialText;
    m_Secure = params.secure;
    m_Placeholder = !m_Multiline && params.placeholder != nullptr ? params.placeholder : "";
    m_KeyboardType = type;
    // Must follow the assignment of m_KeyboardType, which shouldHideInput reads to decide whether
    // the request applies.
    shouldHideInput(orrery_keyboard::shouldHideInput);
    m_Status = 0;
    m_Active = true;
}

void KeyboardDelegate::show()
{
    // Stays hidden until keyboardDidShow places it. It is set before the first-responder call so
    // that a notification delivered during that call is not overwritten.
    m_EditViewHidden = true;
    UIKeyboard::becomeFirstResponder(this);
}

void KeyboardDelegate::hide()
{
    // Leaves m_Active alone; keyboardWillHide lowers it once this object is no longer first
    // responder. The edit view is hidden here as well because that handler returns early during a
    // rotation.
    UIKeyboard::resignFirstResponder(this);
    m_EditViewHidden = true;
}

void KeyboardDelegate::textInputDone()
{
    // Only a session still being edited becomes done; a cancel or lost focus recorded earlier
    // keeps its status.
    if (m_Status == 0)
        m_Status = 1;
    hide();
}

void KeyboardDelegate::textInputCancel()
{
    // Unconditional, unlike the other two endings: from here getText returns the initial text,
    // whatever was typed.
    m_Status = 2;
    hide();
}

void KeyboardDelegate::textInputLostFocus()
{
    // OrreryKeyboard_Hide comes through here too, so hiding after Done or Cancel keeps 1 or 2 for
    // the scripts that poll.
    if (m_Status == 0)
        m_Status = 3;
    hide();
}

void KeyboardDelegate::keyboardDidShow(const NSNotification& notification)
{
    const CGRect* frame = static_cast<const CGRect*>(notification.userObject);
    if (frame == nullptr || UIKeyboard::firstResponder() != this)
        return;
    // The engine view fills the window from its origin: window points are its points.
    const OrreryView* view = OrreryGetGLView();
    // The keyboard is taken to sit at the bottom of the view: with a view height of 800 and a
    // keyboard height of 300, y is 500. Without a view the frame's own bottom edge is used, which
    // gives back its origin.
    const CGFloat height = view != nullptr ? view->frame().size.height : frame->origin.y + frame->size.height;
    const CGFloat y = height - frame->size.height;
    positionInput(CGRect{CGPoint{frame->origin.x, y}, frame->size}, frame->origin.x, y);
    m_Active = true;
}

void KeyboardDelegate::keyboardWillHide(const NSNotification&)
{
    // The system hides the keyboard during a rotation and shows it again after.
    if (m_Rotating)
        return;
    // A hide that leaves this object first responder keeps the session active; otherwise
    // OrreryKeyboard_IsActive turns 0 here.
    m_Active = UIKeyboard::firstResponder() == this;
    m_EditViewHidden = true;
    m_Area = CGRectZero;
}

// Puts the input directly on top of the keyboard, whose top edge is y. With y = 500, w = 400 and
// no insets, the single-line bar is 40 high at 460 and its field is 400 - 174 = 226 wide.
void KeyboardDelegate::positionInput(const CGRect& keyboard, CGFloat x, CGFloat y)
{
    const OrreryView* view = OrreryGetGLView();
    const UIEdgeInsets insets = view != nullptr ? view->safeAreaInsets() : UIEdgeInsetsZero;
    const CGFloat w = keyboard.size.width;
    if (m_Multiline)
    {
        const CGFloat h = OrreryDeviceDPI() > 300 ? 75 : 100;
        m_EditViewFrame = CGRect{CGPoint{insets.left, y - h}, CGSize{w - insets.left - insets.right, h}};
    }
    else
    {
        m_EditViewFrame = CGRect{CGPoint{0, y - 40}, CGSize{w, 40}};
        m_FieldWidth = w - insets.left - insets.right - 174;
    }
    m_EditViewHidden = false;
    m_Area = CGRect{CGPoint{x, y}, keyboard.size};
    // Has to come after m_EditViewHidden = false, because it may hide the input again on request.
    updateInputHidden();
}

void KeyboardDelegate::shouldHideInput(bool hide)
{
    // The number, phone, name-phone and decimal pads keep their input visible.
    const int64_t t = m_KeyboardType;
    m_InputHidden = (t == 0 || t == 1 || t == 2 || t == 3 || t == 7 || t == 9 || t == 10) && hide;
}

// This step only hides: when the request is withdrawn, the input comes back with the next
// positionInput.
void KeyboardDelegate::updateInputHidden()
{
    if (orrery_keyboard::shouldHideInputChanged)
    {
        shouldHideInput(orrery_keyboard::shouldHideInput);
        orrery_keyboard::shouldHideInputChanged = false;
    }
    if (m_InputHidden)
        m_EditViewHidden = true;
}

const std::string& KeyboardDelegate::getText() const
{
    return m_Status == 2 ? m_InitialText : m_Text;
}

// Replaces the working text only; m_InitialText stays, so a later cancel still returns the opening
// text. The limit counts bytes, not characters.
void KeyboardDelegate::setText(const std::string& text)
{
    if (text.size() > kMaxTextLength)
    {
        NSLog("The on-screen keyboard's text is too long; it is left as it was\n");
        return;
    }
    m_Text = text;
}

void KeyboardDelegate::querySelection(int* location, int* length) const
{
    // The caret stays at the end of the text.
    *location = int(orrery_keyboard::Utf16Length(m_Text));
    *length = 0;
}

CGRect KeyboardDelegate::queryArea() const
{
    if (m_EditViewHidden)
        return m_Area;
    // Bounding box of keyboard and input: a keyboard at y 500, 300 high, with a 40-high bar at 460
    // gives y 460 and height 340.
    const CGFloat x0 = std::min(m_Area.origin.x, m_EditViewFrame.origin.x);
    const CGFloat y0 = std::min(m_Area.origin.y, m_EditViewFrame.origin.y);
    const CGFloat x1 =
        std::max(m_Area.origin.x + m_Area.size.width, m_EditViewFrame.origin.x + m_EditViewFrame.size.width);
    const CGFloat y1 =
        std::max(m_Area.origin.y + m_Area.size.height, m_EditViewFrame.origin.y + m_EditViewFrame.size.height);
    return CGRect{CGPoint{x0, y0}, CGSize{x1 - x0, y1 - y0}};
}

void KeyboardDelegate::insertText(const std::string& text)
{
    if (StringContainsEmoji(text))
        return;
    if (m_Text.size() + text.size() > kMaxTextLength)
    {
        NSLog("The on-screen keyboard's text is at its limit; the typed text is dropped\n");
        return;
    }
    m_Text += text;
}

void KeyboardDelegate::deleteBackward()
{
    if (m_Text.empty())
        return;
    // Walks back over continuation bytes (10xxxxxx) to the lead byte, so one call removes one code
    // point: for C3 A9, end moves from A9 to C3 and both bytes go. The end > 0 test keeps
    // malformed text from running the index below zero.
    size_t end = m_Text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(m_Text[end]) & 0xC0) == 0x80)
        --end;
    m_Text.erase(end);
}

void KeyboardDelegate::keyboardReturn()
{
    if (m_Multiline)
        insertText("\n");
    else
        textInputDone();
}

// The int flags count as set for nonzero values. type is unsigned, so a negative number from the
// caller wraps to a large one and falls back to 0.
void OrreryKeyboard_Create(unsigned type, int autocorrection, int multiline, int secure, int alert, const char* text,
                           const char* placeholder)
{
    using namespace orrery_keyboard;
    KeyboardParams params;
    params.text = text;
    params.placeholder = placeholder;
    // Out-of-range values have no table entry: the default of each is used.
    params.keyboardType = type < 11 ? keyboardTypes[type] : 0;
    params.autocorrectionType = autocorrectionTypes[autocorrection != 0 ? 1 : 0];
    params.appearance = keyboardAppearances[alert != 0 ? 1 : 0];
    params.multiline = multiline != 0;
    params.secure = secure != 0;
    KeyboardDelegate::Instance()->setKeyboardParams(params);
}

void OrreryKeyboard_Show()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->show();
}

void OrreryKeyboard_Hide()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->textInputLostFocus();
}

void OrreryKeyboard_SetText(const char* text)
{
    KeyboardDelegate::Instance()->setText(text != nullptr ? text : "");
}

// The pointer belongs to the delegate and holds only until that string is next changed, so callers
// should copy the text. Null means no delegate exists yet.
const char* OrreryKeyboard_GetText()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr ? keyboard->getText().c_str() : nullptr;
}

int OrreryKeyboard_IsActive()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->active() ? 1 : 0;
}

int OrreryKeyboard_IsDone()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->status() != 0 ? 1 : 0;
}

int OrreryKeyboard_WasCanceled()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->status() == 2 ? 1 : 0;
}

void OrreryKeyboard_SetInputHidden(int hidden)
{
    // The request outlives a session: with no active keyboard it waits for the next opening or
    // placement, with an active one it is applied at once.
    orrery_keyboard::shouldHideInput = hidden != 0;
    orrery_keyboard::shouldHideInputChanged = true;
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    if (keyboard != nullptr && keyboard->active())
        keyboard->updateInputHidden();
}

int OrreryKeyboard_CanGetSelection()
{
    return KeyboardDelegate::Existing() != nullptr ? 1 : 0;
}

void OrreryKeyboard_GetSelection(int* location, int* length)
{
    // Zeros are reported when no delegate exists, and either output pointer may be null.
    int loc = 0, len = 0;
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->querySelection(&loc, &len);
    if (location != nullptr)
        *location = loc;
    if (length != nullptr)
        *length = len;
}

void OrreryFillKeyboardCallbacks(OrreryShellCallbacks* callbacks)
{
    callbacks->KeyboardCreate = OrreryKeyboard_Create;
    callbacks->KeyboardShow = OrreryKeyboard_Show;
    callbacks->KeyboardHide = OrreryKeyboard_Hide;
    callbacks->KeyboardSetText = OrreryKeyboard_SetText;
    callbacks->KeyboardGetText = OrreryKeyboard_GetText;
    callbacks->KeyboardIsActive = OrreryKeyboard_IsActive;
    callbacks->KeyboardIsDone = OrreryKeyboard_IsDone;
    callbacks->KeyboardWasCanceled = OrreryKeyboard_WasCanceled;
    callbacks->KeyboardSetInputHidden = OrreryKeyboard_SetInputHidden;
    callbacks->KeyboardCanGetSelection = OrreryKeyboard_CanGetSelection;
    callbacks->KeyboardGetSelection = OrreryKeyboard_GetSelection;
}
