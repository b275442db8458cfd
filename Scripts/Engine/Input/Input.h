#pragma once
// The input devices and the screen for scripts: keys, mouse buttons, named
// axes and buttons, touches, the gyroscope and the cursor (Input, Gyroscope,
// Cursor), and the displays and the screen (Display, Screen). Nearly every
// member is an internal call of InputInternalCalls.def.
//
//   if (Input::GetKeyDown(KeyCode::Space)) ...
//   float reel = Input::GetAxisRaw(corvid::NewString("Horizontal"));
//   Quaternion tilt = Input::get_gyro()->get_attitude();     // the same Gyroscope every time
//   Vector3 local = Display::RelativeMouseAt(Input::get_mousePosition());
//   Screen::set_autorotateToPortrait(false);                 // SetOrientationEnabled(1, false)
//
// Unknown key names, key codes outside 1 to 669, mouse buttons outside 0 to 6
// and touch indices out of range raise ArgumentException in the native half.
// Main thread only.
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "Scripts/Engine/Math/Touch.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/ClassLibrary.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
// Key codes as the engine's key table numbers them (0 is no key; mouse button
// n is 323 + n; joystick buttons from 330). Any code can be passed.
enum class KeyCode : int32_t
{
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    Alpha0 = 48,
    A = 97,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    Mouse0 = 323,
    JoystickButton0 = 330
};

enum class IMECompositionMode : int32_t
{
    Auto = 0,
    On = 1,
    Off = 2
};

enum class CursorLockMode : int32_t
{
    None = 0,
    Locked = 1,
    Confined = 2
};

enum class ScreenOrientation : int32_t
{
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    AutoRotation = 5
};

// Bits of the orientations the screen may turn to.
enum class EnabledOrientation : int32_t
{
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 4,
    LandscapeRight = 8
};

class Gyroscope : public corvid::Object
{
public:
    int32_t m_GyroIndex = 0;

    static Gyroscope* New(int32_t index);
    void Construct(int32_t index) { m_GyroIndex = index; }
    Quaternion get_attitude() { return attitude_Internal(m_GyroIndex); }
    static Quaternion attitude_Internal(int32_t index);
    void set_enabled(bool value);
};

struct Vector2Int32
{
    int32_t start = 0;
    int32_t length = 0;
};

// The keyboard's opening arguments, by reference to the constructor's call.
struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    uint32_t keyboardType = 0;
    uint32_t autocorrection = 0;
    uint32_t multiline = 0;
    uint32_t secure = 0;
    uint32_t alert = 0;
};

// The platform's on-screen keyboard; owns the native keyboard through m_Ptr
// (zero when none was made). The native keyboard opens at construction and
// shows at the next frame.
class TouchScreenKeyboard : public corvid::Object
{
public:
    corvid::IntPtr m_Ptr;

    static TouchScreenKeyboard* Open(corvid::String* text, int32_t keyboardType, bool autocorrection, bool multiline,
                                     bool secure, bool alert, corvid::String* textPlaceholder);
    static TouchScreenKeyboard* OpenNotAlert(corvid::String* text, int32_t keyboardType, bool autocorrection,
                                             bool multiline, bool secure);
    static TouchScreenKeyboard* OpenNotSecure(corvid::String* text, int32_t keyboardType, bool autocorrection,
                                              bool multiline);
    // Whether the running platform has an on-screen keyboard.
    static bool get_isSupported();
    static bool IsSupportedOn(int32_t platform);
    void Construct(corvid::String* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure,
                   bool alert, corvid::String* textPlaceholder);
    void Destroy();
    corvid::String* get_text();
    void set_text(corvid::String* value);
    static void set_hideInput(bool value);
    bool get_active();
    void set_active(bool value);
    bool get_done();
    bool get_wasCanceled();
    bool get_canGetSelection();
    // Start and length, in that order.
    Vector2Int32 get_selection();
    static void Finalize(corvid::Object* object);
};

class Input : public corvid::Object
{
public:
    static inline Gyroscope* m_MainGyro = nullptr;

    static bool GetKeyString(corvid::String* name);
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUpString(corvid::String* name);
    static bool GetKeyUp(KeyCode key);
    static float GetAxisRaw(corvid::String* axisName);
    static bool GetButtonDown(corvid::String* buttonName);
    static bool GetMouseButton(int32_t button);
    static bool GetMouseButtonDown(int32_t button);
    static bool GetMouseButtonUp(int32_t button);
    static Vector3 get_mousePosition();
    static Vector2 get_mouseScrollDelta();
    static bool get_mousePresent();
    static Touch GetTouch(int32_t index);
    static int32_t get_touchCount();
    static bool get_touchSupported();
    static IMECompositionMode get_imeCompositionMode();
    static void set_imeCompositionMode(IMECompositionMode value);
    static corvid::String* get_compositionString();
    static Vector2 get_compositionCursorPos();
    static void set_compositionCursorPos(Vector2 value);
    static int32_t mainGyroIndex_Internal();
    // Made once with the native main index, then the same object.
    static Gyroscope* get_gyro();
};

class Cursor : public corvid::Object
{
public:
    static CursorLockMode get_lockState();
};

// void().
class DisplaysUpdatedDelegate : public corvid::MulticastDelegate
{
};

class Display : public corvid::Object
{
public:
    corvid::IntPtr nativeDisplay;

    // At class initialisation: one placeholder display of handle zero.
    static inline corvid::ArrayOf<Display*>* displays = nullptr;
    static inline Display* s_MainDisplay = nullptr;
    static inline DisplaysUpdatedDelegate* onDisplaysUpdated = nullptr;

    static Display* New(void* handle);
    // Makes the placeholder list; RegisterInputClasses runs it.
    static void StaticConstructor();

    int32_t get_systemWidth();
    int32_t get_systemHeight();
    int32_t get_renderingWidth();
    int32_t get_renderingHeight();
    static Display* get_main() { return s_MainDisplay; }
    static void add_onDisplaysUpdated(DisplaysUpdatedDelegate* value);
    static void remove_onDisplaysUpdated(DisplaysUpdatedDelegate* value);

    // (x, y) relative to the display under the point and its index, as floats.
    static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates);
    static int32_t RelativeMouseAtImpl(int32_t x, int32_t y, int32_t& rx, int32_t& ry);

    // Called by the engine when its display set changed: the list, then the event.
    static void RecreateDisplayList(corvid::ArrayOf<corvid::IntPtr>* nativeDisplay);
    static void FireDisplaysUpdated();
};

class Screen : public corvid::Object
{
public:
    static int32_t get_width();
    static int32_t get_height();
    static float get_dpi();
    static void set_orientation(ScreenOrientation value);
    static void set_sleepTimeout(int32_t value);
    static void SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate);
    static void SetResolutionDefaultRate(int32_t width, int32_t height, bool fullscreen)
    {
        SetResolution(width, height, fullscreen, 0);
    }
    static void SetOrientationEnabled(EnabledOrientation orientation, bool enabled);
    static void set_autorotateToPortrait(bool value) { SetOrientationEnabled(EnabledOrientation::Portrait, value); }
    static void set_autorotateToPortraitUpsideDown(bool value)
    {
        SetOrientationEnabled(EnabledOrientation::PortraitUpsideDown, value);
    }
    static void set_autorotateToLandscapeLeft(bool value)
    {
        SetOrientationEnabled(EnabledOrientation::LandscapeLeft, value);
    }
    static void set_autorotateToLandscapeRight(bool value)
    {
        SetOrientationEnabled(EnabledOrientation::LandscapeRight, value);
    }
};

// Registers the classes above in the image ("OrreryEngine.CoreModule.dll") and
// runs Display's class initialiser. False when one is refused.
bool RegisterEngineInputClasses(corvid::Image* image);
} // namespace OrreryEngine
