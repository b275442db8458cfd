// The native half of the input classes' internal calls
// (Scripts/Engine/Input/InputInternalCalls.def): keys, mouse, axes and buttons
// from the input manager; the gyroscope, displays and the screen from the
// platform layer; touches from the platform's published frame snapshot; no
// cursor lock on this platform.
#include "Runtime/Scripting/Bindings/Input/InputBindings.h"

#include "PlatformDependent/iPhonePlayer/DisplayDeviceCache.h"
#include "PlatformDependent/iPhonePlayer/KeyboardOnScreen.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "PlatformDependent/iPhonePlayer/SensorInput.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/Bindings/Math/BindingSupport.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Utilities/Format.h"
#include "Scripts/Engine/Input/Input.h"

#include <cstring>

namespace input_bindings
{
using namespace binding_support;
// The table included below is expanded inside this namespace, so the type names its parameter
// lists use have to be declared before that include. The Ref types are plain pointers, and the
// functions write their results through them without a null check.
typedef Vector2f* Vector2Ref;
typedef Vector3f* Vector3Ref;
typedef Quaternionf* QuaternionRef;
typedef void* TouchRef;
typedef int32_t* I4Ref;
typedef OrreryEngine::TouchScreenKeyboard_InternalConstructorHelperArguments* KeyboardArgsRef;

// The first of two expansions of the same table. Here each row becomes a function declaration, and
// RegisterInputBindings expands it again to take the addresses. A definition below that differs
// from its row only in return type does not compile, and a row with no definition fails at link
// time once its address is taken.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/Input/InputInternalCalls.def"
#undef ORRERY_ICALL

namespace
{
// The touch record's size in the managed Touch value.
constexpr size_t kTouchRecordSize = 68;
// GetTouch moves the record as raw bytes, so the two sizes have to agree. The check covers the
// size only: a reordering of fields that keeps 68 bytes would still pass, so the field order has
// to be kept in step by hand.
static_assert(sizeof(Touch) == kTouchRecordSize, "the platform's touch is the managed record");

// Key 0 is no key; anything outside the table is refused before it indexes it.
bool CheckedKey(int32_t key)
{
    // There are three outcomes: a key outside 0 to kKeyCodeCount - 1 raises, key 0 returns false,
    // and anything else returns true. Callers treat false as "not pressed" and never ask the input
    // manager about key 0.
    if (key < 0 || key >= kKeyCodeCount)
        Scripting::RaiseArgumentException("Invalid KeyCode enum.");
    return key != kKeyNone;
}

int32_t NamedKey(Obj name)
{
    // The text is held in a local because both the lookup and the error message need it. The
    // lookup reports an unknown name as kKeyNone, so a name that maps to no key raises here
    // instead of reading as unpressed.
    const core::string text = Text(name);
    const int key = StringToKey(text);
    if (key == kKeyNone)
        Scripting::RaiseArgumentException("Input Key named: %s is unknown", text.c_str());
    return key;
}

void CheckMouseButton(int32_t button)
{
    // Callers add the button to kKeyMouse0 afterwards, so this bound keeps the sum inside the
    // mouse part of the key range. Without it a large button number would read some other key.
    if (button < 0 || button >= kKeyMouseButtonCount)
        Scripting::RaiseArgumentException("Invalid mouse button index.");
}

// The display cache's entry of a handle; the first entry for the placeholder (null).
const OrreryDisplayDevice* DisplayEntry(void* handle)
{
    const OrreryDisplayDeviceCache& cache = GetDisplayDeviceCache();
    // The loop is bounded by the array's capacity as well as by count, so a count above
    // kMaxDisplayDevices can't read past the entries. Slots with no native display are skipped:
    // with a null handle, an empty slot 0 and a filled slot 1, the result is slot 1.
    for (uint32_t i = 0; i < cache.count && i < kMaxDisplayDevices; ++i)
        if (cache.entries[i].nativeDisplay != nullptr &&
            (handle == nullptr || cache.entries[i].nativeDisplay == handle))
            return &cache.entries[i];
    return nullptr;
}

void DisplaySize(void* handle, I4Ref width, I4Ref height)
{
    // A handle that is not in the cache is no error; the size then comes from the main view's
    // screen size. Both outputs are written in either case.
    const OrreryDisplayDevice* entry = DisplayEntry(handle);
    *width = entry ? entry->renderingWidth : g_ViewInfo.screenWidth;
    *height = entry ? entry->renderingHeight : g_ViewInfo.screenHeight;
}
} // namespace

Bool Input_CUSTOM_GetKeyInt(I4 key)
{
    if (!CheckedKey(key))
        return 0;
    // The input manager can be null, and the state then reads as not pressed. The && binds tighter
    // than the ?:, so the whole test picks between 1 and 0. The other key and button queries
    // follow the same pattern.
    InputManager* input = GetInputManager();
    return input && input->GetKey(key) ? 1 : 0;
}

Bool Input_CUSTOM_GetKeyString(Obj name)
{
    // The name is resolved before the manager is fetched, so an unknown name raises even when
    // there is no input manager.
    const int32_t key = NamedKey(name);
    InputManager* input = GetInputManager();
    return input && input->GetKey(key) ? 1 : 0;
}

Bool Input_CUSTOM_GetKeyUpInt(I4 key)
{
    if (!CheckedKey(key))
        return 0;
    InputManager* input = GetInputManager();
    return input && input->GetKeyUp(key) ? 1 : 0;
}

Bool Input_CUSTOM_GetKeyUpString(Obj name)
{
    const int32_t key = NamedKey(name);
    InputManager* input = GetInputManager();
    return input && input->GetKeyUp(key) ? 1 : 0;
}

Bool Input_CUSTOM_GetKeyDownInt(I4 key)
{
    if (!CheckedKey(key))
        return 0;
    InputManager* input = GetInputManager();
    return input && input->GetKeyDown(key) ? 1 : 0;
}

R4 Input_CUSTOM_GetAxisRaw(Obj axisName)
{
    InputManager* input = GetInputManager();
    return input ? input->GetAxisRaw(Text(axisName)) : 0.0f;
}

Bool Input_CUSTOM_GetButtonDown(Obj buttonName)
{
    InputManager* input = GetInputManager();
    return input && input->GetButtonDown(Text(buttonName)) ? 1 : 0;
}

Bool Input_CUSTOM_GetMouseButton(I4 button)
{
    // Mouse buttons are ordinary keys to the input manager: button 0 is kKeyMouse0 and button 2 is
    // kKeyMouse0 + 2. The range check has to come before that addition.
    CheckMouseButton(button);
    InputManager* input = GetInputManager();
    return input && input->GetKey(kKeyMouse0 + button) ? 1 : 0;
}

Bool Input_CUSTOM_GetMouseButtonDown(I4 button)
{
    CheckMouseButton(button);
    InputManager* input = GetInputManager();
    return input && input->GetKeyDown(kKeyMouse0 + button) ? 1 : 0;
}

Bool Input_CUSTOM_GetMouseButtonUp(I4 button)
{
    CheckMouseButton(button);
    InputManager* input = GetInputManager();
    return input && input->GetKeyUp(kKeyMouse0 + button) ? 1 : 0;
}

Void Input_CUSTOM_INTERNAL_get_mousePosition(Vector3Ref value)
{
    InputManager* input = GetInputManager();
    // The manager's position has two components; the script's vector has three, so z is always 0.
    const Vector2f position = input ? input->GetMousePosition() : Vector2f(0.0f, 0.0f);
    *value = Vector3f(position.x, position.y, 0.0f);
}

Void Input_CUSTOM_INTERNAL_get_mouseScrollDelta(Vector2Ref value)
{
    InputManager* input = GetInputManager();
    *value = input ? input->GetMouseScrollDelta() : Vector2f(0.0f, 0.0f);
}

Bool Input_Get_Custom_PropMousePresent()
{
    return 0; // a phone has no mouse
}

I4 Input_Get_Custom_PropTouchCount()
{
    return int32_t(GetTouchCount());
}

Void Input_CUSTOM_INTERNAL_CALL_GetTouch(I4 index, TouchRef value)
{
    Touch touch;
    // The negative test must come before the cast: -1 as unsigned would become 4294967295. An
    // index the platform has no touch for makes GetTouch return false and takes the same path.
    if (index < 0 || !GetTouch(unsigned(index), touch))
    {
        // The output is cleared before the raise, so the caller's record holds zeros and not
        // leftover bytes when the exception is seen.
        std::memset(value, 0, kTouchRecordSize);
        Scripting::RaiseArgumentException("Index out of bounds.");
    }
    std::memcpy(value, &touch, kTouchRecordSize);
}

Bool Input_Get_Custom_PropTouchSupported()
{
    return 1;
}

I4 Input_Get_Custom_PropImeCompositionMode()
{
    InputManager* input = GetInputManager();
    return input ? input->GetIMECompositionMode() : 0;
}

Void Input_Set_Custom_PropImeCompositionMode(I4 value)
{
    if (InputManager* input = GetInputManager())
        input->SetIMECompositionMode(value);
}

Obj Input_Get_Custom_PropCompositionString()
{
    InputManager* input = GetInputManager();
    // If the manager hands back a temporary string, it lives until the end of this full
    // expression, so the character pointer stays good for the whole NewText call. Splitting the
    // pointer out into its own statement could leave it dangling.
    return NewText(input ? input->GetCompositionString().c_str() : "");
}

Void Input_CUSTOM_INTERNAL_get_compositionCursorPos(Vector2Ref value)
{
    InputManager* input = GetInputManager();
    *value = input ? input->GetCompositionCursorPos() : Vector2f(0.0f, 0.0f);
}

Void Input_CUSTOM_INTERNAL_set_compositionCursorPos(Vector2Ref value)
{
    if (InputManager* input = GetInputManager())
        input->SetCompositionCursorPos(*value);
}

I4 Input_CUSTOM_mainGyroIndex_Internal()
{
    return GetGyro();
}

Void Gyroscope_CUSTOM_INTERNAL_CALL_attitude_Internal(I4 index, QuaternionRef value)
{
    // Only gyroscope 0 exists; another index reads as no rotation.
    *value = index == 0 ? iphone::GetGyroState().attitude : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

Void Gyroscope_CUSTOM_setEnabled_Internal(I4 index, Bool enabled)
{
    SetGyroEnabled(index, enabled != 0);
}

I4 Cursor_Get_Custom_PropLockState()
{
    return 0; // no cursor lock on this platform
}

Void Display_CUSTOM_GetSystemExtImpl(Ptr nativeDisplay, I4Ref width, I4Ref height)
{
    DisplaySize(nativeDisplay, width, height);
}

Void Display_CUSTOM_GetRenderingExtImpl(Ptr nativeDisplay, I4Ref width, I4Ref height)
{
    DisplaySize(nativeDisplay, width, height);
}

I4 Display_CUSTOM_RelativeMouseAtImpl(I4 x, I4 y, I4Ref rx, I4Ref ry)
{
    // The shell writes floats while the script expects integers. The casts drop the fraction
    // toward zero, so 12.9 becomes 12 and -0.5 becomes 0.
    float outX = 0.0f;
    float outY = 0.0f;
    const int index = OrreryDisplayManager_RelativeMouseAt(float(x), float(y), &outX, &outY);
    *rx = int32_t(outX);
    *ry = int32_t(outY);
    return index;
}

// The screen through the engine's screen manager; without one (no engine
// started) the screen reads as empty and requests are dropped.
I4 Screen_Get_Custom_PropWidth()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen ? screen->GetWidth() : 0;
}

I4 Screen_Get_Custom_PropHeight()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen ? screen->GetHeight() : 0;
}

R4 Screen_Get_Custom_PropDpi()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen ? screen->GetDPI() : 0.0f;
}

Void Screen_Set_Custom_PropOrientation(I4 value)
{
    // Only the five orientations reach the shell's request.
    if (value < kPortrait || value > kAutoRotation)
    {
        // A bad value is reported and dropped instead of raised, so the calling script carries on
        // with the orientation unchanged. The range test also guards the cast to ScreenOrientation
        // further down.
        ErrorString(Format("Screen.orientation: %d is not an orientation; the request is ignored", value).c_str());
        return;
    }
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestOrientation(ScreenOrientation(value));
}

Void Screen_Set_Custom_PropSleepTimeout(I4 value)
{
    // -1 never sleeps; -2 (the system setting) and timeouts keep the idle timer.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetScreenTimeout(value);
}

Void Screen_CUSTOM_SetResolution(I4 width, I4 height, Bool fullscreen, I4 preferredRefreshRate)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestResolution(width, height, fullscreen != 0, preferredRefreshRate);
}

Void Screen_CUSTOM_SetOrientationEnabled(I4 orientation, Bool enabled)
{
    // Only the four orientation bits are the screen's.
    const uint32_t bits = uint32_t(orientation) & 0xFu;
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return;
    // The argument may combine several orientations, and each set bit becomes its own call. For
    // example 5 gives calls for 1 and 4, while 16 is masked to 0 and gives none.
    for (uint32_t bit = 1; bit <= 8; bit <<= 1)
        if ((bits & bit) != 0)
            screen->SetIsOrientationEnabled(EnabledOrientation(bit), enabled != 0);
}

namespace
{
// The native keyboard a script keyboard owns through its first field; null
// when the object or its keyboard is missing.
KeyboardOnScreen* KeyboardOf(Obj self)
{
    // The managed object is read through its generated native layout, so m_Ptr here must match the
    // script class's field. The result is borrowed; the script object's field keeps the ownership.
    auto* keyboard = reinterpret_cast<OrreryEngine::TouchScreenKeyboard*>(self);
    return keyboard != nullptr ? static_cast<KeyboardOnScreen*>(keyboard->m_Ptr.value) : nullptr;
}
} // namespace

Void TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper(Obj self, KeyboardArgsRef arguments,
                                                                              Obj text, Obj textPlaceholder)
{
    auto* keyboard = reinterpret_cast<OrreryEngine::TouchScreenKeyboard*>(self);
    if (keyboard == nullptr || arguments == nullptr)
        Scripting::RaiseNullException("GetRef");
    // A keyboard opened twice on one object lets go of the first.
    delete static_cast<KeyboardOnScreen*>(keyboard->m_Ptr.value);
    // The object's field now owns this keyboard until Destroy or another constructor call deletes
    // it. On a first call the old pointer is null, and deleting null does nothing.
    keyboard->m_Ptr.value = new KeyboardOnScreen(Text(text), arguments->keyboardType, arguments->autocorrection != 0,
                                                 arguments->multiline != 0, arguments->secure != 0,
                                                 arguments->alert != 0, Text(textPlaceholder));
}

Void TouchScreenKeyboard_CUSTOM_Destroy(Obj self)
{
    auto* keyboard = reinterpret_cast<OrreryEngine::TouchScreenKeyboard*>(self);
    // Destroying twice, or destroying an object that never got a keyboard, does nothing.
    if (keyboard == nullptr || keyboard->m_Ptr.value == nullptr)
        return;
    delete static_cast<KeyboardOnScreen*>(keyboard->m_Ptr.value);
    // Clearing the field is what makes a second Destroy harmless. It also makes KeyboardOf return
    // null, so later reads give empty text and false, and later writes are ignored.
    keyboard->m_Ptr.value = nullptr;
}

Obj TouchScreenKeyboard_Get_Custom_PropText(Obj self)
{
    KeyboardOnScreen* keyboard = KeyboardOf(self);
    return NewText(keyboard ? keyboard->getText().c_str() : "");
}

Void TouchScreenKeyboard_Set_Custom_PropText(Obj self, Obj value)
{
    if (KeyboardOnScreen* keyboard = KeyboardOf(self))
        keyboard->setText(Text(value));
}

Void TouchScreenKeyboard_Set_Custom_PropHideInput(Bool value)
{
    // This is a setting of the keyboard class, not of one keyboard, so it needs no script object
    // and can be set before any keyboard is opened.
    KeyboardOnScreen::setInputHidden(value != 0);
}

Bool TouchScreenKeyboard_Get_Custom_PropActive(Obj self)
{
    KeyboardOnScreen* keyboard = KeyboardOf(self);
    return keyboard && keyboard->isActive() ? 1 : 0;
}

Void TouchScreenKeyboard_Set_Custom_PropActive(Obj self, Bool value)
{
    if (KeyboardOnScreen* keyboard = KeyboardOf(self))
        keyboard->setActive(value != 0);
}

Bool TouchScreenKeyboard_Get_Custom_PropDone(Obj self)
{
    KeyboardOnScreen* keyboard = KeyboardOf(self);
    // With no native keyboard this reads false, so a destroyed keyboard counts neither as done nor
    // as canceled.
    return keyboard && keyboard->isDone() ? 1 : 0;
}

Bool TouchScreenKeyboard_Get_Custom_PropWasCanceled(Obj self)
{
    KeyboardOnScreen* keyboard = KeyboardOf(self);
    return keyboard && keyboard->wasCanceled() ? 1 : 0;
}

Bool TouchScreenKeyboard_Get_Custom_PropCanGetSelection(Obj)
{
    return KeyboardOnScreen::CanGetSelection() ? 1 : 0;
}

Void TouchScreenKeyboard_CUSTOM_GetSelectionInternal(Obj, I4Ref start, I4Ref length)
{
    // The selection is also asked of the class, so the script object goes unused. The locals start
    // at 0 and are copied out afterwards.
    int s = 0, l = 0;
    KeyboardOnScreen::GetSelection(s, l);
    *start = s;
    *length = l;
}

namespace
{
// The platform's display list changes, into Display's entry points.
void RecreateDisplayList(void* const* displays, uint32_t count)
{
    // The scripting classes are only looked up on a thread attached to the scripting runtime. On
    // another thread, or when the classes or the method are missing, the change is dropped and not
    // queued for later.
    const CoreScriptingClasses* core = scripting_thread_is_attached() ? GetCoreScriptingClassesPtr() : nullptr;
    if (!core || !core->display_RecreateDisplayList)
        return;
    ScriptingArrayPtr handles = scripting_array_new(GetCommonScriptingClasses().intPtr, sizeof(void*), count);
    if (!handles)
        return;
    // Each handle is copied by value as a pointer-sized integer, so the script array does not
    // refer back to the platform's list after the call.
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(scripting_array_element_ptr(handles, i, sizeof(void*)), &displays[i], sizeof(void*));
    ScriptingInvocation invocation(core->display_RecreateDisplayList);
    invocation.AddArray(handles);
    invocation.Invoke();
}

void FireDisplaysUpdatedInScripts()
{
    // The same guard as in RecreateDisplayList, but against this hook's own method, so either of
    // the two can be missing without stopping the other.
    const CoreScriptingClasses* core = scripting_thread_is_attached() ? GetCoreScriptingClassesPtr() : nullptr;
    if (!core || !core->display_FireDisplaysUpdated)
        return;
    ScriptingInvocation invocation(core->display_FireDisplaysUpdated);
    invocation.Invoke();
}
} // namespace
} // namespace input_bindings

void RegisterInputBindings()
{
// The second expansion binds each row's request string to the address of the function declared
// from that same row. A new call therefore needs only a table row and a definition; nothing has to
// be added here.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    binding_support::AddInternalCall(Request, reinterpret_cast<const void*>(&input_bindings::NativeName));
#include "Scripts/Engine/Input/InputInternalCalls.def"
#undef ORRERY_ICALL
    // The hooks may be installed before scripting is ready, since each one checks for that itself
    // when the platform calls it.
    SetDisplayScriptingHooks(&input_bindings::RecreateDisplayList, &input_bindings::FireDisplaysUpdatedInScripts);
}
