/*
 * Forwards the scripts' input, touch keyboard, gyroscope, cursor, display and screen members to
 * the engine's native internal calls, and registers those classes with the runtime. A wrapper
 * fetches its function pointer through INPUT_ICALL, turns bools and enums into plain integers, and
 * returns struct results through a local that the native side fills. The state kept on this side
 * is small: the cached main gyroscope, the display list with its main entry, and the
 * displays-updated delegate. RegisterEngineInputClasses has to succeed before objects are created
 * here, since NewOf looks up the registered class and the initial display list is built at the end
 * of registration.
 */
#include "Scripts/Engine/Input/Input.h"

#include "Scripts/Engine/Input/InputInternalCalls.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

namespace OrreryEngine
{
namespace input_icalls
{
// Expands the .def list into one InternalCall object per entry, typed by that entry's return type
// and parameter list and constructed from its Request. Class and Member are not used in this
// expansion. A new native call therefore starts as a line in the .def file, and its parameters
// there must match the call written below.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/Input/InputInternalCalls.def"
#undef ORRERY_ICALL
} // namespace input_icalls

// Yields the function pointer, so the arguments follow in a second pair of parentheses:
// INPUT_ICALL(Input_CUSTOM_GetKeyString)(name) becomes
// input_icalls::Input_CUSTOM_GetKeyString.Get()(name).
#define INPUT_ICALL(NativeName) input_icalls::NativeName.Get()

namespace
{
// Allocates a managed object of T's registered class and never returns null: failure becomes a
// managed InvalidOperationException, so callers use the result unchecked. No constructor is run
// here; callers set the fields or call Construct themselves.
template <class T> T* NewOf()
{
    // ClassOf gives a pointer to a const class while the allocator takes a mutable one, hence the
    // const_cast.
    corvid::Object* object = corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get()));
    // The class pointer is tested again for the message, because an unregistered class has no name
    // to print; the text then says "an input object".
    if (!object)
        corvid::RaiseException("System", "InvalidOperationException", "cannot create %s",
                               corvid::ClassOf<T>::Get() ? corvid::ClassOf<T>::Get()->name : "an input object");
    return static_cast<T*>(object);
}
} // namespace

// The full form that the two shorter overloads end in. The object is allocated first and then
// handed to Construct, which makes the native call; an exception from either step leaves the
// caller without a keyboard.
TouchScreenKeyboard* TouchScreenKeyboard::Open(corvid::String* text, int32_t keyboardType, bool autocorrection,
                                               bool multiline, bool secure, bool alert, corvid::String* textPlaceholder)
{
    TouchScreenKeyboard* keyboard = NewOf<TouchScreenKeyboard>();
    keyboard->Construct(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder);
    return keyboard;
}

// Five-parameter overload: the caller still chooses secure, while alert is fixed to false.
TouchScreenKeyboard* TouchScreenKeyboard::OpenNotAlert(corvid::String* text, int32_t keyboardType, bool autocorrection,
                                                       bool multiline, bool secure)
{
    return Open(text, keyboardType, autocorrection, multiline, secure, false, corvid::NewString(""));
}

// Four-parameter overload: both secure and alert are fixed to false. The two adjacent false
// arguments are in that order, so take care when changing Open's parameter list.
TouchScreenKeyboard* TouchScreenKeyboard::OpenNotSecure(corvid::String* text, int32_t keyboardType, bool autocorrection,
                                                        bool multiline)
{
    return Open(text, keyboardType, autocorrection, multiline, false, false, corvid::NewString(""));
}

// Depends on the number alone, so it can be asked about a platform other than the running one.
// Values outside the list give false: 8 and 11 are supported, 9 is not.
bool TouchScreenKeyboard::IsSupportedOn(int32_t platform)
{
    switch (platform)
    {
    case 8:
    case 11:
    case 23:
    case 26:
    case 30:
    case 31:
    case 32:
        return true;
    default:
        return false;
    }
}

bool TouchScreenKeyboard::get_isSupported()
{
    // The same call Application.platform forwards to.
    static corvid::InternalCall<int32_t (*)()> s_Platform{"OrreryEngine.Application::get_platform()"};
    // The call object is a function-local static, built once on first use, but the platform itself
    // is asked for again on each call.
    return IsSupportedOn(s_Platform.Get()());
}

// Packs the options into one struct for the native helper, while the two strings travel as
// separate arguments. The struct lives on this stack frame, so its address is good only until the
// call returns.
void TouchScreenKeyboard::Construct(corvid::String* text, int32_t keyboardType, bool autocorrection, bool multiline,
                                    bool secure, bool alert, corvid::String* textPlaceholder)
{
    TouchScreenKeyboard_InternalConstructorHelperArguments arguments;
    // A negative type keeps its bit pattern through the cast: -1 arrives as 4294967295.
    arguments.keyboardType = uint32_t(keyboardType);
    // The flags are integer fields, so each bool is written out as exactly 1 or 0.
    arguments.autocorrection = autocorrection ? 1 : 0;
    arguments.multiline = multiline ? 1 : 0;
    arguments.secure = secure ? 1 : 0;
    arguments.alert = alert ? 1 : 0;
    // The argument list on the next line belongs to this same call.
    INPUT_ICALL(TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper)
    (this, &arguments, text, textPlaceholder);
}

// Makes the same native call as Finalize, but at a time the script chooses, and here a managed
// exception reaches the caller.
void TouchScreenKeyboard::Destroy()
{
    INPUT_ICALL(TouchScreenKeyboard_CUSTOM_Destroy)(this);
}

corvid::String* TouchScreenKeyboard::get_text()
{
    return static_cast<corvid::String*>(INPUT_ICALL(TouchScreenKeyboard_Get_Custom_PropText)(this));
}

void TouchScreenKeyboard::set_text(corvid::String* value)
{
    INPUT_ICALL(TouchScreenKeyboard_Set_Custom_PropText)(this, value);
}

// Unlike the other setters of this class, the native call receives no keyboard object, so the
// setting is not tied to the instance it is made through.
void TouchScreenKeyboard::set_hideInput(bool value)
{
    INPUT_ICALL(TouchScreenKeyboard_Set_Custom_PropHideInput)(value ? 1 : 0);
}

bool TouchScreenKeyboard::get_active()
{
    return INPUT_ICALL(TouchScreenKeyboard_Get_Custom_PropActive)(this) != 0;
}

void TouchScreenKeyboard::set_active(bool value)
{
    INPUT_ICALL(TouchScreenKeyboard_Set_Custom_PropActive)(this, value ? 1 : 0);
}

bool TouchScreenKeyboard::get_done()
{
    return INPUT_ICALL(TouchScreenKeyboard_Get_Custom_PropDone)(this) != 0;
}

bool TouchScreenKeyboard::get_wasCanceled()
{
    return INPUT_ICALL(TouchScreenKeyboard_Get_Custom_PropWasCanceled)(this) != 0;
}

bool TouchScreenKeyboard::get_canGetSelection()
{
    return INPUT_ICALL(TouchScreenKeyboard_Get_Custom_PropCanGetSelection)(this) != 0;
}

// One native call writes both halves of the range, start and length, straight into the result's
// fields, so they belong to the same moment.
Vector2Int32 TouchScreenKeyboard::get_selection()
{
    Vector2Int32 selection;
    INPUT_ICALL(TouchScreenKeyboard_CUSTOM_GetSelectionInternal)(this, &selection.start, &selection.length);
    return selection;
}

// The native keyboard is freed; whatever the release raised stays with the collector.
void TouchScreenKeyboard::Finalize(corvid::Object* object)
{
    // Only ManagedException is caught; a C++ exception of another type would still leave this
    // function.
    try
    {
        INPUT_ICALL(TouchScreenKeyboard_CUSTOM_Destroy)(object);
    }
    catch (const corvid::ManagedException&)
    {
    }
}

// Builds a gyroscope bound to one device index. Input::get_gyro uses it for the main one.
Gyroscope* Gyroscope::New(int32_t index)
{
    Gyroscope* gyro = NewOf<Gyroscope>();
    gyro->Construct(index);
    return gyro;
}

Quaternion Gyroscope::attitude_Internal(int32_t index)
{
    // Starts as four zeros, which is not the identity rotation (that has w = 1). A caller sees
    // this value if the native call writes nothing.
    Quaternion value(0.0f, 0.0f, 0.0f, 0.0f);
    INPUT_ICALL(Gyroscope_CUSTOM_INTERNAL_CALL_attitude_Internal)(index, &value);
    return value;
}

// Uses the index held by the object, whereas attitude_Internal is given its index as an argument.
void Gyroscope::set_enabled(bool value)
{
    INPUT_ICALL(Gyroscope_CUSTOM_setEnabled_Internal)(m_GyroIndex, value ? 1 : 0);
}

// Looks the key up by name and GetKey by code. They are separate native calls, yet scripts see
// both as overloads of "GetKey"; the C++ names differ so that each can be bound without a cast.
bool Input::GetKeyString(corvid::String* name)
{
    return INPUT_ICALL(Input_CUSTOM_GetKeyString)(name) != 0;
}
bool Input::GetKey(KeyCode key)
{
    return INPUT_ICALL(Input_CUSTOM_GetKeyInt)(int32_t(key)) != 0;
}
bool Input::GetKeyDown(KeyCode key)
{
    return INPUT_ICALL(Input_CUSTOM_GetKeyDownInt)(int32_t(key)) != 0;
}
// Pairs with GetKeyUp in the same way, both being registered as "GetKeyUp".
bool Input::GetKeyUpString(corvid::String* name)
{
    return INPUT_ICALL(Input_CUSTOM_GetKeyUpString)(name) != 0;
}
bool Input::GetKeyUp(KeyCode key)
{
    return INPUT_ICALL(Input_CUSTOM_GetKeyUpInt)(int32_t(key)) != 0;
}
float Input::GetAxisRaw(corvid::String* axisName)
{
    return INPUT_ICALL(Input_CUSTOM_GetAxisRaw)(axisName);
}
bool Input::GetButtonDown(corvid::String* buttonName)
{
    return INPUT_ICALL(Input_CUSTOM_GetButtonDown)(buttonName) != 0;
}
bool Input::GetMouseButton(int32_t button)
{
    return INPUT_ICALL(Input_CUSTOM_GetMouseButton)(button) != 0;
}
bool Input::GetMouseButtonDown(int32_t button)
{
    return INPUT_ICALL(Input_CUSTOM_GetMouseButtonDown)(button) != 0;
}
bool Input::GetMouseButtonUp(int32_t button)
{
    return INPUT_ICALL(Input_CUSTOM_GetMouseButtonUp)(button) != 0;
}
// The native side returns vectors through a pointer, so this getter and the similar ones below
// pass a local and return it by value.
Vector3 Input::get_mousePosition()
{
    Vector3 value;
    INPUT_ICALL(Input_CUSTOM_INTERNAL_get_mousePosition)(&value);
    return value;
}
Vector2 Input::get_mouseScrollDelta()
{
    Vector2 value;
    INPUT_ICALL(Input_CUSTOM_INTERNAL_get_mouseScrollDelta)(&value);
    return value;
}
bool Input::get_mousePresent()
{
    return INPUT_ICALL(Input_Get_Custom_PropMousePresent)() != 0;
}
// The index is handed on as given; the count to stay below comes from get_touchCount.
Touch Input::GetTouch(int32_t index)
{
    Touch value;
    INPUT_ICALL(Input_CUSTOM_INTERNAL_CALL_GetTouch)(index, &value);
    return value;
}
int32_t Input::get_touchCount()
{
    return INPUT_ICALL(Input_Get_Custom_PropTouchCount)();
}
bool Input::get_touchSupported()
{
    return INPUT_ICALL(Input_Get_Custom_PropTouchSupported)() != 0;
}
IMECompositionMode Input::get_imeCompositionMode()
{
    return IMECompositionMode(INPUT_ICALL(Input_Get_Custom_PropImeCompositionMode)());
}
void Input::set_imeCompositionMode(IMECompositionMode value)
{
    INPUT_ICALL(Input_Set_Custom_PropImeCompositionMode)(int32_t(value));
}
corvid::String* Input::get_compositionString()
{
    return static_cast<corvid::String*>(INPUT_ICALL(Input_Get_Custom_PropCompositionString)());
}
Vector2 Input::get_compositionCursorPos()
{
    Vector2 value;
    INPUT_ICALL(Input_CUSTOM_INTERNAL_get_compositionCursorPos)(&value);
    return value;
}
// The parameter is already a local copy, so its address can be passed without exposing the
// caller's vector.
void Input::set_compositionCursorPos(Vector2 value)
{
    INPUT_ICALL(Input_CUSTOM_INTERNAL_set_compositionCursorPos)(&value);
}
int32_t Input::mainGyroIndex_Internal()
{
    return INPUT_ICALL(Input_CUSTOM_mainGyroIndex_Internal)();
}
// Creates the main gyroscope on first use and keeps it in a static, so later calls return the same
// object and the device index is asked for once. If creation throws, the static stays null and the
// next call tries again.
Gyroscope* Input::get_gyro()
{
    if (!m_MainGyro)
        m_MainGyro = Gyroscope::New(mainGyroIndex_Internal());
    return m_MainGyro;
}

CursorLockMode Cursor::get_lockState()
{
    return CursorLockMode(INPUT_ICALL(Cursor_Get_Custom_PropLockState)());
}

// Wraps a native display handle without checking it. Null is a valid argument: StaticConstructor
// uses it for the initial display.
Display* Display::New(void* handle)
{
    Display* display = NewOf<Display>();
    display->nativeDisplay.value = handle;
    return display;
}

// Sets up a list of one display with a null handle and makes that entry the main display. It
// allocates Display objects, so it must run after the Display class is registered.
void Display::StaticConstructor()
{
    displays = corvid::NewArray<Display*>(1);
    if (!displays)
        corvid::RaiseException("System", "InvalidOperationException", "cannot create the display list");
    displays->Data()[0] = New(nullptr);
    // The main display is the same object as entry 0, not a copy. RecreateDisplayList keeps this
    // rule.
    s_MainDisplay = displays->Data()[0];
}

// The native call reports both sizes together, so each getter asks for the pair and drops one
// half. The zeros are what the caller gets if nothing is written.
int32_t Display::get_systemWidth()
{
    int32_t width = 0, height = 0;
    INPUT_ICALL(Display_CUSTOM_GetSystemExtImpl)(nativeDisplay.value, &width, &height);
    return width;
}
int32_t Display::get_systemHeight()
{
    int32_t width = 0, height = 0;
    INPUT_ICALL(Display_CUSTOM_GetSystemExtImpl)(nativeDisplay.value, &width, &height);
    return height;
}
// Same pattern as the system size, but through the rendering-size call, so the two pairs of
// getters can differ.
int32_t Display::get_renderingWidth()
{
    int32_t width = 0, height = 0;
    INPUT_ICALL(Display_CUSTOM_GetRenderingExtImpl)(nativeDisplay.value, &width, &height);
    return width;
}
int32_t Display::get_renderingHeight()
{
    int32_t width = 0, height = 0;
    INPUT_ICALL(Display_CUSTOM_GetRenderingExtImpl)(nativeDisplay.value, &width, &height);
    return height;
}
// The static field holds the joined delegate, so the result of Combine has to be stored back or
// the new subscriber is lost.
void Display::add_onDisplaysUpdated(DisplaysUpdatedDelegate* value)
{
    onDisplaysUpdated = corvid::Delegate::Combine(onDisplaysUpdated, value);
}
void Display::remove_onDisplaysUpdated(DisplaysUpdatedDelegate* value)
{
    onDisplaysUpdated = corvid::Delegate::Remove(onDisplaysUpdated, value);
}

// Returns the position within a display in x and y and the display's index in z. If the native
// call gives index 1 with rx 200 and ry 40, the result is (200, 40, 1).
Vector3 Display::RelativeMouseAt(Vector3 inputMouseCoordinates)
{
    int32_t rx = 0, ry = 0;
    // Truncated toward zero; the scripts' conversion of out-of-range floats saturates.
    const auto truncate = [](float value) -> int32_t
    {
        // NaN is the one value that differs from itself, so it gives 0 here. These tests must come
        // before the cast, since converting NaN or an out-of-range float to int is undefined in
        // C++.
        if (!(value == value))
            return 0;
        // The bound is 2^31 because INT32_MAX has no exact float. The next float below it,
        // 2147483520, still converts, while 1e10 stops at INT32_MAX.
        if (value >= 2147483648.0f)
            return INT32_MAX;
        if (value <= -2147483648.0f)
            return INT32_MIN;
        // What is left fits, and the cast drops the fraction: 3.7 becomes 3 and -3.7 becomes -3.
        return int32_t(value);
    };
    const int32_t index =
        RelativeMouseAtImpl(truncate(inputMouseCoordinates.x), truncate(inputMouseCoordinates.y), rx, ry);
    return Vector3(float(rx), float(ry), float(index));
}

// Returns the display index and turns the two reference outputs into the pointers the native call
// takes.
int32_t Display::RelativeMouseAtImpl(int32_t x, int32_t y, int32_t& rx, int32_t& ry)
{
    return INPUT_ICALL(Display_CUSTOM_RelativeMouseAtImpl)(x, y, &rx, &ry);
}

// Replaces the whole list with new Display objects, one per handle and in the same order. Objects
// a script kept from the old list are not updated. The parameter hides the member of the same
// name.
void Display::RecreateDisplayList(corvid::ArrayOf<corvid::IntPtr>* nativeDisplay)
{
    // With no handles the old list stays, so entry 0 and the main display remain in place.
    if (!nativeDisplay || nativeDisplay->Length() == 0)
        return;
    corvid::ArrayOf<Display*>* list = corvid::NewArray<Display*>(nativeDisplay->Length());
    if (!list)
        corvid::RaiseException("System", "InvalidOperationException", "cannot create the display list");
    for (uintptr_t i = 0; i < nativeDisplay->Length(); ++i)
        list->Data()[i] = New(nativeDisplay->Data()[i].value);
    // Published only once the list is full: if creating a display throws in the loop, the old list
    // and main display are still the current ones.
    displays = list;
    s_MainDisplay = list->Data()[0];
}

// Tells the subscribers, if there are any, and does not rebuild the list itself. Call
// RecreateDisplayList first when they should see new displays.
void Display::FireDisplaysUpdated()
{
    if (onDisplaysUpdated)
        onDisplaysUpdated->Invoke(nullptr);
}

int32_t Screen::get_width()
{
    return INPUT_ICALL(Screen_Get_Custom_PropWidth)();
}
int32_t Screen::get_height()
{
    return INPUT_ICALL(Screen_Get_Custom_PropHeight)();
}
float Screen::get_dpi()
{
    return INPUT_ICALL(Screen_Get_Custom_PropDpi)();
}
void Screen::set_orientation(ScreenOrientation value)
{
    INPUT_ICALL(Screen_Set_Custom_PropOrientation)(int32_t(value));
}
void Screen::set_sleepTimeout(int32_t value)
{
    INPUT_ICALL(Screen_Set_Custom_PropSleepTimeout)(value);
}
// A refresh rate is always passed on here; the overload without one is SetResolutionDefaultRate,
// registered under the same script name.
void Screen::SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate)
{
    INPUT_ICALL(Screen_CUSTOM_SetResolution)(width, height, fullscreen ? 1 : 0, preferredRefreshRate);
}
void Screen::SetOrientationEnabled(EnabledOrientation orientation, bool enabled)
{
    INPUT_ICALL(Screen_CUSTOM_SetOrientationEnabled)(int32_t(orientation), enabled ? 1 : 0);
}

// Registers the classes in the given image and returns false if any of them failed. The enums,
// Touch, Gyroscope and the delegate come ahead of the classes whose members use them.
bool RegisterEngineInputClasses(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    // The &= does not short-circuit, so one failed class does not stop the later ones from being
    // tried.
    bool ok = true;
    ok &= CORVID_CLASS(image, KeyCode, ns, "KeyCode").Register() != nullptr;
    ok &= CORVID_CLASS(image, IMECompositionMode, ns, "IMECompositionMode").Register() != nullptr;
    ok &= CORVID_CLASS(image, CursorLockMode, ns, "CursorLockMode").Register() != nullptr;
    ok &= CORVID_CLASS(image, ScreenOrientation, ns, "ScreenOrientation").Register() != nullptr;
    ok &= CORVID_CLASS(image, EnabledOrientation, ns, "EnabledOrientation").Register() != nullptr;
    // The core classes may have registered Touch already, with its getters.
    if (!corvid_class_from_name(image, ns, "Touch"))
    {
        // AddTouchFields takes the builder and hands it back for Register. When Touch already
        // exists this step is skipped and ok is unchanged.
        ok &= AddTouchFields(CORVID_CLASS(image, Touch, ns, "Touch"))
                  .Register() != nullptr;
    }
    // Construct is exposed as ".ctor", so a script's own construction runs the same code as
    // Gyroscope::New.
    ok &= CORVID_CLASS(image, Gyroscope, ns, "Gyroscope")
              .Sealed()
              .Field("m_GyroIndex", &Gyroscope::m_GyroIndex, kFieldPrivate)
              .Method<&Gyroscope::Construct>(".ctor", kMethodConstructor)
              .Method<&Gyroscope::get_attitude>("get_attitude")
              .Method<&Gyroscope::attitude_Internal>("attitude_Internal")
              .Method<&Gyroscope::set_enabled>("set_enabled")
              .Register() != nullptr;
    // Held in a named builder, unlike its neighbours, so that GetTouch can be added in a separate
    // statement before Register. The strings are the names scripts bind to; a repeated name makes
    // an overload, told apart by its parameter type.
    auto input = CORVID_CLASS(image, Input, ns, "Input");
    input.Sealed()
        .StaticField("m_MainGyro", &Input::m_MainGyro, kFieldPrivate)
        .Method<&Input::GetKeyString>("GetKey")
        .Method<&Input::GetKey>("GetKey")
        .Method<&Input::GetKeyDown>("GetKeyDown")
        .Method<&Input::GetKeyUpString>("GetKeyUp")
        .Method<&Input::GetKeyUp>("GetKeyUp")
        .Method<&Input::GetAxisRaw>("GetAxisRaw")
        .Method<&Input::GetButtonDown>("GetButtonDown")
        .Method<&Input::GetMouseButton>("GetMouseButton")
        .Method<&Input::GetMouseButtonDown>("GetMouseButtonDown")
        .Method<&Input::GetMouseButtonUp>("GetMouseButtonUp")
        .Method<&Input::get_mousePosition>("get_mousePosition")
        .Method<&Input::get_mouseScrollDelta>("get_mouseScrollDelta")
        .Method<&Input::get_mousePresent>("get_mousePresent")
        .Method<&Input::get_touchCount>("get_touchCount")
        .Method<&Input::get_touchSupported>("get_touchSupported")
        .Method<&Input::get_imeCompositionMode>("get_imeCompositionMode")
        .Method<&Input::set_imeCompositionMode>("set_imeCompositionMode")
        .Method<&Input::get_compositionString>("get_compositionString")
        .Method<&Input::get_compositionCursorPos>("get_compositionCursorPos")
        .Method<&Input::set_compositionCursorPos>("set_compositionCursorPos")
        .Method<&Input::mainGyroIndex_Internal>("mainGyroIndex_Internal")
        .Method<&Input::get_gyro>("get_gyro");
    input.Method<&Input::GetTouch>("GetTouch");
    ok &= input.Register() != nullptr;
    ok &= CORVID_CLASS(image, TouchScreenKeyboard_InternalConstructorHelperArguments, ns,
                       "TouchScreenKeyboard_InternalConstructorHelperArguments")
              .Field("keyboardType", &TouchScreenKeyboard_InternalConstructorHelperArguments::keyboardType)
              .Field("autocorrection", &TouchScreenKeyboard_InternalConstructorHelperArguments::autocorrection)
              .Field("multiline", &TouchScreenKeyboard_InternalConstructorHelperArguments::multiline)
              .Field("secure", &TouchScreenKeyboard_InternalConstructorHelperArguments::secure)
              .Field("alert", &TouchScreenKeyboard_InternalConstructorHelperArguments::alert)
              .Register() != nullptr;
    // Scripts see three "Open" overloads, with seven, five and four parameters. The finalizer
    // frees the native keyboard of an object that is collected.
    ok &= CORVID_CLASS(image, TouchScreenKeyboard, ns, "TouchScreenKeyboard")
              .Sealed()
              .Field("m_Ptr", &TouchScreenKeyboard::m_Ptr, kFieldPrivate)
              .Finalizer(&TouchScreenKeyboard::Finalize)
              .Method<&TouchScreenKeyboard::Open>("Open")
              .Method<&TouchScreenKeyboard::OpenNotAlert>("Open")
              .Method<&TouchScreenKeyboard::OpenNotSecure>("Open")
              .Method<&TouchScreenKeyboard::get_isSupported>("get_isSupported")
              .Method<&TouchScreenKeyboard::Destroy>("Destroy")
              .Method<&TouchScreenKeyboard::get_text>("get_text")
              .Method<&TouchScreenKeyboard::set_text>("set_text")
              .Method<&TouchScreenKeyboard::set_hideInput>("set_hideInput")
              .Method<&TouchScreenKeyboard::get_active>("get_active")
              .Method<&TouchScreenKeyboard::set_active>("set_active")
              .Method<&TouchScreenKeyboard::get_done>("get_done")
              .Method<&TouchScreenKeyboard::get_wasCanceled>("get_wasCanceled")
              .Method<&TouchScreenKeyboard::get_canGetSelection>("get_canGetSelection")
              .Register() != nullptr;
    ok &=
        CORVID_CLASS(image, Cursor, ns, "Cursor").Sealed().Method<&Cursor::get_lockState>("get_lockState").Register() !=
        nullptr;
    ok &= CORVID_CLASS(image, DisplaysUpdatedDelegate, ns, "DisplaysUpdatedDelegate")
              .Parent<MulticastDelegate>()
              .Sealed()
              .Register() != nullptr;
    // The static fields are registered by address, so scripts and this code share the same
    // storage. The script-side name "_mainDisplay" differs from the C++ name, and it is the string
    // that a lookup by name must use.
    ok &= CORVID_CLASS(image, Display, ns, "Display")
              .Field("nativeDisplay", &Display::nativeDisplay, kFieldPrivate)
              .StaticField("displays", &Display::displays)
              .StaticField("_mainDisplay", &Display::s_MainDisplay, kFieldPrivate)
              .StaticField("onDisplaysUpdated", &Display::onDisplaysUpdated, kFieldPrivate)
              .Method<&Display::get_systemWidth>("get_systemWidth")
              .Method<&Display::get_systemHeight>("get_systemHeight")
              .Method<&Display::get_renderingWidth>("get_renderingWidth")
              .Method<&Display::get_renderingHeight>("get_renderingHeight")
              .Method<&Display::get_main>("get_main")
              .Method<&Display::add_onDisplaysUpdated>("add_onDisplaysUpdated")
              .Method<&Display::remove_onDisplaysUpdated>("remove_onDisplaysUpdated")
              .Method<&Display::RelativeMouseAt>("RelativeMouseAt")
              .Method<&Display::RelativeMouseAtImpl>("RelativeMouseAtImpl")
              .Method<&Display::RecreateDisplayList>("RecreateDisplayList")
              .Method<&Display::FireDisplaysUpdated>("FireDisplaysUpdated")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, Screen, ns, "Screen")
              .Sealed()
              .Method<&Screen::get_width>("get_width")
              .Method<&Screen::get_height>("get_height")
              .Method<&Screen::get_dpi>("get_dpi")
              .Method<&Screen::set_orientation>("set_orientation")
              .Method<&Screen::set_sleepTimeout>("set_sleepTimeout")
              .Method<&Screen::SetResolution>("SetResolution")
              .Method<&Screen::SetResolutionDefaultRate>("SetResolution")
              .Method<&Screen::SetOrientationEnabled>("SetOrientationEnabled")
              .Method<&Screen::set_autorotateToPortrait>("set_autorotateToPortrait")
              .Method<&Screen::set_autorotateToPortraitUpsideDown>("set_autorotateToPortraitUpsideDown")
              .Method<&Screen::set_autorotateToLandscapeLeft>("set_autorotateToLandscapeLeft")
              .Method<&Screen::set_autorotateToLandscapeRight>("set_autorotateToLandscapeRight")
              .Register() != nullptr;
    // Runs last and only on success, because creating the first Display needs its registered
    // class. It can raise a managed exception, in which case this function does not return a
    // value.
    if (ok)
        Display::StaticConstructor();
    return ok;
}
} // namespace OrreryEngine
