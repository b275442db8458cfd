// The input classes through their internal calls over an input manager fed as
// the platform layer feeds it: key codes and names with their errors, edges
// within a frame, mouse buttons, named axes from keys and joysticks, touches,
// the gyroscope, displays and the screen's orientation switches.
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"

#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/Tests/TouchTestSupport.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputInjection.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Scripting/Bindings/Input/InputBindings.h"
#include "Scripts/Engine/Input/Input.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <string>
#include <vector>

namespace
{
using OrreryEngine::Display;
using OrreryEngine::Input;
using OrreryEngine::KeyCode;
using OrreryEngine::Screen;

corvid::String* InputText(const char* text)
{
    return corvid::NewString(text);
}

// Runs the body and answers the class name of the managed exception it raised, or an empty string
// when it returned normally. The message is written only on a raise, so after a quiet call it
// still holds the text of an earlier one. Exceptions of other types pass through to the test
// framework.
template <class Body> std::string InputRaised(Body&& body, std::string* message = nullptr)
{
    try
    {
        body();
    }
    catch (const corvid::ManagedException& raised)
    {
        corvid::Exception* exception = raised.Get();
        if (message)
            *message = exception ? corvid::ToUTF8(exception->message).c_str() : "";
        // A null exception object or class gives the literal (null), which cannot be mistaken for
        // the empty answer of a body that raised nothing.
        return exception && exception->klass ? exception->klass->name : "(null)";
    }
    return "";
}

// Kept outside the managed class because the static OnUpdated has no instance to count in. The
// display test sets it to 0 before it fires.
int g_DisplaysUpdated = 0;

// A managed class with one static method, so that the display test can bind a delegate to it with
// a null target.
class DisplayListener : public corvid::Object
{
public:
    static void OnUpdated() { ++g_DisplaysUpdated; }
};

class InputBindingsTests : public ScriptingFixture
{
protected:
    static void SetUpTestSuite()
    {
        ScriptingFixture::SetUpTestSuite();
        RegisterInputBindings();
        // Registration is skipped when the class is already known, as it can be when the suite is
        // set up twice in one process under --gtest_repeat. The listener goes into the image that
        // holds Input, so Input's class must exist by this point.
        if (!corvid::ClassOf<DisplayListener>::Get())
            CORVID_CLASS(corvid_class_get_image(const_cast<corvid::Class*>(corvid::ClassOf<Input>::Get())),
                         DisplayListener, "InputTests", "DisplayListener")
                .Method<&DisplayListener::OnUpdated>("OnUpdated")
                .Register();
    }
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        m_Input = Object::Produce<InputManager>();
        ASSERT_NE(m_Input, nullptr);
        // The defaults supply the names the tests use: Jump on the space key, and Horizontal on
        // the right arrow and on a joystick's stick.
        m_Input->MakeDefault();
        // The script calls take no manager argument, so this context entry connects them to the
        // instance that Frame drives.
        SetManagerPtrInContext(ManagerContext::kInputManager, m_Input);
    }
    void TearDown() override
    {
        // The entry is cleared before the object is destroyed, otherwise the context would hold a
        // dangling pointer in between.
        SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
        DestroySingleObject(m_Input);
        ScriptingFixture::TearDown();
    }
    // One frame as the player runs it: input processed, scripts, then the edges cleared.
    template <class Scripts> void Frame(Scripts&& scripts)
    {
        m_Input->ProcessInput();
        scripts();
        // Edges last until this call. Without it GetKeyDown would still be true in the following
        // frame, and a held key could not give the sequence 1, 0, 0 expected below.
        m_Input->InputEndFrame();
    }

    InputManager* m_Input = nullptr;
};

TEST_F(InputBindingsTests, KeyCodesOutsideTheTableRaiseTheArgumentErrorNeverIndexIt)
{
    struct Case
    {
        int32_t key;
        const char* raised;
    };
    // 669 is the last code accepted and 670 the first refused, so the pair pins the limit itself.
    // The negative codes show that the check has a lower bound too.
    const Case cases[] = {{0, ""},
                          {1, ""},
                          {669, ""},
                          {670, "ArgumentException"},
                          {-1, "ArgumentException"},
                          {INT32_MIN, "ArgumentException"},
                          {100000, "ArgumentException"}};
    // The unary plus turns each captureless lambda into a plain function pointer. The three
    // lambdas have different types, and the braced list needs a single one.
    for (const Case& c : cases)
        for (auto query : {+[](KeyCode k) { return Input::GetKey(k); }, +[](KeyCode k) { return Input::GetKeyDown(k); },
                           +[](KeyCode k) { return Input::GetKeyUp(k); }})
        {
            std::string message;
            // Starts as true so that the EXPECT_FALSE below can pass only if the query returned
            // and wrote false. When the query raises, the assignment never happens and the value
            // is not looked at.
            bool answer = true;
            EXPECT_EQ(InputRaised([&] { answer = query(KeyCode(c.key)); }, &message), c.raised) << c.key;
            if (*c.raised)
                EXPECT_EQ(message, "Invalid KeyCode enum.");
            else
                EXPECT_FALSE(answer) << c.key;
        }
    std::string message;
    // Names are case-sensitive: "Space" is unknown here, while "space" is found in the next test.
    // An empty name is refused in the same way and leaves two spaces in the message.
    EXPECT_EQ(InputRaised([] { Input::GetKeyString(InputText("Space")); }, &message), "ArgumentException");
    EXPECT_EQ(message, "Input Key named: Space is unknown");
    EXPECT_EQ(InputRaised([] { Input::GetKeyUpString(InputText("")); }, &message), "ArgumentException");
    EXPECT_EQ(message, "Input Key named:  is unknown");
    for (int32_t button : {7, -1, 100})
    {
        EXPECT_EQ(InputRaised([&] { Input::GetMouseButton(button); }, &message), "ArgumentException");
        EXPECT_EQ(message, "Invalid mouse button index.");
        EXPECT_EQ(InputRaised([&] { Input::GetMouseButtonUp(button); }), "ArgumentException");
    }
}

TEST_F(InputBindingsTests, InjectedKeysReachScriptsInTheirFramesWithTheirEdges)
{
    // Injection takes a key index, which StringToKey looks up from the same lower-case name a
    // script would pass.
    const int space = StringToKey(core::string("space"));
    // Pressed and released between two frames: held, down and up in the next one.
    ASSERT_TRUE(InputInjectKeyState(space, true));
    // By the time ProcessInput runs, the key is already up again. GetKey must still answer true
    // for that one frame, or a tap shorter than a frame would be lost to scripts that poll.
    ASSERT_TRUE(InputInjectKeyState(space, false));
    Frame(
        [&]
        {
            EXPECT_TRUE(Input::GetKey(KeyCode::Space));
            EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
            EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
            EXPECT_TRUE(Input::GetKeyString(InputText("space")));
            EXPECT_TRUE(Input::GetButtonDown(InputText("Jump")));
        });
    Frame([&] { EXPECT_FALSE(Input::GetKey(KeyCode::Space) || Input::GetKeyUp(KeyCode::Space)); });

    // Held over frames: down only in the first.
    InputInjectKeyState(StringToKey(core::string("right")), true);
    // The answers are collected per frame and compared as whole sequences, so a failure prints all
    // three frames together.
    std::vector<int> down;
    std::vector<float> raw;
    for (int frame = 0; frame < 3; ++frame)
        Frame(
            [&]
            {
                down.push_back(Input::GetKeyDown(KeyCode::RightArrow) ? 1 : 0);
                // The raw axis reaches 1 in the very frame the key goes down, with no ramp towards
                // it.
                raw.push_back(Input::GetAxisRaw(InputText("Horizontal")));
            });
    EXPECT_EQ(down, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(raw, (std::vector<float>{1.0f, 1.0f, 1.0f}));
    // The release gives the up edge checked next, and it also takes the key's 1 off Horizontal, so
    // that the joystick below is the only thing moving that axis.
    InputInjectKeyState(StringToKey(core::string("right")), false);
    Frame([&] { EXPECT_TRUE(Input::GetKeyUpString(InputText("right"))); });

    // A joystick's stick reaches the same named axis; an unknown axis reads 0.
    InputInjectJoystickPosition(1, 0, -0.75f);
    Frame(
        [&]
        {
            // Past the dead zone of 0.19, rescaled: what the native lookup answers.
            const float script = Input::GetAxisRaw(InputText("Horizontal"));
            // Both reads happen in the same frame with nothing processed in between, so exact
            // equality is right here. The value itself is -0.56 / 0.81, about -0.691, and is
            // compared with a tolerance.
            EXPECT_EQ(script, m_Input->GetAxisRaw(core::string("Horizontal")));
            EXPECT_FLOAT_EQ(script, -(0.75f - 0.19f) / (1.0f - 0.19f));
            EXPECT_EQ(Input::GetAxisRaw(InputText("No Such Axis")), 0.0f);
        });

    // Mouse button 0 is key 323; the position has no depth.
    InputInjectKeyState(323, true);
    InputInjectMousePosition(Vector2f(12.5f, 40.0f));
    Frame(
        [&]
        {
            EXPECT_TRUE(Input::GetMouseButton(0));
            EXPECT_TRUE(Input::GetMouseButtonDown(0));
            EXPECT_FALSE(Input::GetMouseButton(1));
            const OrreryEngine::Vector3 position = Input::get_mousePosition();
            EXPECT_EQ(position.x, 12.5f);
            EXPECT_EQ(position.y, 40.0f);
            EXPECT_EQ(position.z, 0.0f);
        });
}

TEST_F(InputBindingsTests, TouchesGyroscopeCompositionAndTheScreenAnswerAsThePlatformHasThem)
{
    EXPECT_EQ(Input::get_touchCount(), 0);
    EXPECT_TRUE(Input::get_touchSupported());
    EXPECT_FALSE(Input::get_mousePresent());
    std::string message;
    // With no touches even index 0 is past the end, so both indices raise instead of answering an
    // empty record.
    for (int32_t index : {0, -1})
    {
        EXPECT_EQ(InputRaised([&] { Input::GetTouch(index); }, &message), "ArgumentException");
        EXPECT_EQ(message, "Index out of bounds.");
    }

    OrreryEngine::Gyroscope* gyro = Input::get_gyro();
    ASSERT_NE(gyro, nullptr);
    EXPECT_EQ(Input::get_gyro(), gyro); // one object for the runtime's life
    EXPECT_EQ(gyro->m_GyroIndex, Input::mainGyroIndex_Internal());
    const OrreryEngine::Quaternion attitude = gyro->get_attitude();
    // Compared exactly, which an identity rotation meets without rounding: 1 + 0 + 0 + 0.
    EXPECT_EQ(attitude.w * attitude.w + attitude.x * attitude.x + attitude.y * attitude.y + attitude.z * attitude.z,
              1.0f);

    Input::set_imeCompositionMode(OrreryEngine::IMECompositionMode::On);
    EXPECT_EQ(Input::get_imeCompositionMode(), OrreryEngine::IMECompositionMode::On);
    Input::set_compositionCursorPos(OrreryEngine::Vector2(3.0f, 4.0f));
    EXPECT_EQ(Input::get_compositionCursorPos().y, 4.0f);
    EXPECT_EQ(corvid::ToUTF8(Input::get_compositionString()), core::string(""));
    EXPECT_EQ(OrreryEngine::Cursor::get_lockState(), OrreryEngine::CursorLockMode::None);

    // The screen manager has to be initialised before the reference is taken and before the Screen
    // setters below run.
    InitScreenManager();
    ScreenManager& screen = GetScreenManager();
    // Saved because the switches below change the manager's own mask, which the loop further down
    // puts back.
    const int mask = screen.GetEnabledOrientations();
    // Each switch owns one bit: 8 for landscape right, 1 for portrait, and 2 and 4 for the
    // remaining two. Turning one off and on again shows that the setter clears as well as sets.
    Screen::set_autorotateToLandscapeRight(false);
    EXPECT_EQ(screen.GetEnabledOrientations() & 8, 0);
    Screen::set_autorotateToLandscapeRight(true);
    EXPECT_EQ(screen.GetEnabledOrientations() & 8, 8);
    Screen::set_autorotateToPortrait(false);
    EXPECT_EQ(screen.GetEnabledOrientations() & 1, 0);
    Screen::set_autorotateToPortraitUpsideDown(true);
    Screen::set_autorotateToLandscapeLeft(true);
    // 0x70 is 16 + 32 + 64, above the four bits in use. Disabling it must leave 2 + 4 + 8 = 0xE
    // set, as the two calls before it and the landscape-right switch left them.
    Screen::SetOrientationEnabled(OrreryEngine::EnabledOrientation(0x70), false); // no bits of the screen's
    EXPECT_EQ(screen.GetEnabledOrientations() & 0xE, 0xE);
    // Walks 1, 2, 4 and 8 and sets each orientation to what the saved mask held.
    for (int bit = 1; bit <= 8; bit <<= 1)
        screen.SetIsOrientationEnabled(EnabledOrientation(bit), (mask & bit) != 0);
    // An orientation outside the five is refused (logged), the request left as it was.
    const int requested = g_ViewInfo.requestedOrientation;
    // The pending flag is compared along with the value, since a refused orientation must not
    // leave a request behind for the shell to act on.
    const bool pending = g_ViewInfo.hasOrientationRequest;
    Screen::set_orientation(OrreryEngine::ScreenOrientation(42));
    EXPECT_EQ(g_ViewInfo.requestedOrientation, requested);
    EXPECT_EQ(g_ViewInfo.hasOrientationRequest, pending);
    EXPECT_EQ(Screen::get_width(), g_ViewInfo.screenWidth);
}

// Scripts read the frame's published snapshot: the count and every record
// field by field as the platform layer published it.
TEST_F(InputBindingsTests, ScriptsSeeTheFramesPublishedTouchesRecordForRecord)
{
    // The view info is global, so the whole record is copied here and written back at the end of
    // the test.
    const ViewInfo savedInfo = g_ViewInfo;
    g_ViewInfo.screenWidth = 750;
    g_ViewInfo.screenHeight = 1334;
    // 375 x 667 points against 750 x 1334 pixels gives two pixels a point, so a missing scale
    // would show in the positions.
    UIView view(CGRect{{0, 0}, {375, 667}});
    InputInit();
    touch_test_support::Fingers fingers;
    auto first = fingers.Begin(&view, {100, 100}, 1.0);
    auto second = fingers.Begin(&view, {300, 600}, 1.0);
    // The move comes before InputProcess, so the second finger begins and moves within one frame.
    // The two fingers thus publish different records, and a mixed-up index would be noticed.
    second->moveTo({290, 590}, 1.01);
    fingers.Send(second);
    InputProcess();

    // Fatal on a mismatch, because the loop below reads exactly two records.
    ASSERT_EQ(Input::get_touchCount(), 2);
    for (int32_t i = 0; i < 2; ++i)
    {
        // The native record is read from the same snapshot without an InputProcess in between, so
        // floats can be compared exactly.
        Touch native;
        ASSERT_TRUE(GetTouch(unsigned(i), native));
        const OrreryEngine::Touch seen = Input::GetTouch(i);
        EXPECT_EQ(seen.m_FingerId, native.fingerId);
        EXPECT_EQ(seen.m_Position.x, native.position.x);
        EXPECT_EQ(seen.m_Position.y, native.position.y);
        EXPECT_EQ(seen.m_RawPosition.y, native.rawPosition.y);
        EXPECT_EQ(seen.m_PositionDelta.x, native.deltaPosition.x);
        EXPECT_EQ(seen.m_TimeDelta, native.deltaTime);
        EXPECT_EQ(seen.m_Phase, native.phase);
        EXPECT_EQ(seen.m_Pressure, native.pressure);
        EXPECT_EQ(seen.m_AzimuthAngle, native.azimuthAngle);
    }
    // (100, 100) points in a 667-point-high view: pixel (200, 1334 - 200) from the bottom left.
    EXPECT_FLOAT_EQ(Input::GetTouch(0).m_Position.x, 200.0f);
    EXPECT_FLOAT_EQ(Input::GetTouch(0).m_Position.y, 1134.0f);
    EXPECT_EQ(Input::GetTouch(0).m_Phase, int32_t(UITouchPhaseBegan));

    std::string message;
    // 2 is the first index past the end. 1 << 30 times a four-byte step is 2^32, which wraps to 0
    // in 32 bits, so the index itself has to be checked and not an offset made from it.
    for (int32_t index : {2, -1, 1 << 30})
    {
        EXPECT_EQ(InputRaised([&] { Input::GetTouch(index); }, &message), "ArgumentException") << index;
        EXPECT_EQ(message, "Index out of bounds.");
    }

    first->end(1.02);
    fingers.Send(first);
    second->end(1.02);
    fingers.Send(second);
    InputProcess();
    EXPECT_EQ(Input::get_touchCount(), 2); // both shown ended for one frame
    EXPECT_EQ(Input::GetTouch(1).m_Phase, int32_t(UITouchPhaseEnded));
    // No event arrived since the last call, so this frame drops the ended touches and the count
    // falls from 2 to 0.
    InputProcess();
    EXPECT_EQ(Input::get_touchCount(), 0);
    // Initialises the touch input again so that this test's fingers are not carried into a later
    // one.
    InputInit();
    g_ViewInfo = savedInfo;
}

TEST_F(InputBindingsTests, ReflectionReachesGetTouchAndTheShorterKeyboardOpens)
{
    CorvidClass* input = const_cast<corvid::Class*>(corvid::ClassOf<Input>::Get());
    // The last argument is the number of parameters, which is how overloads are told apart in this
    // lookup.
    CorvidMethod* getTouch = corvid_class_get_method_from_name(input, "GetTouch", 1);
    ASSERT_NE(getTouch, nullptr);
    // The record is the managed Touch value class, whichever side registered it.
    EXPECT_EQ(corvid_class_from_type(corvid_method_get_return_type(getTouch)),
              corvid_class_from_name(corvid_class_get_image(input), "OrreryEngine", "Touch"));
    CorvidClass* keyboard = const_cast<corvid::Class*>(corvid::ClassOf<OrreryEngine::TouchScreenKeyboard>::Get());
    for (int parameters : {4, 5, 7})
        EXPECT_NE(corvid_class_get_method_from_name(keyboard, "Open", parameters), nullptr) << parameters;
}

TEST(TouchScreenKeyboardSupport, OnlyTheTouchPlatformsHaveAKeyboard)
{
    struct Case
    {
        int32_t platform;
        bool supported;
    };
    // The supported numbers are not one range: 9 and 10 lie between 8 and 11, and 29 between 26
    // and 30. The table therefore checks the gaps as well as the hits.
    const Case cases[] = {{8, true},   {9, false}, {10, false}, {11, true}, {23, true}, {26, true},
                          {29, false}, {30, true}, {31, true},  {32, true}, {0, false}, {-1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(OrreryEngine::TouchScreenKeyboard::IsSupportedOn(c.platform), c.supported) << c.platform;
}

TEST_F(InputBindingsTests, DisplayListIsRebuiltFromHandlesAndEmptyListsChangeNothing)
{
    ASSERT_NE(Display::displays, nullptr);
    Display* placeholder = Display::get_main();
    ASSERT_NE(placeholder, nullptr);

    // An empty array must not empty the list, since get_main would then have no display to answer.
    // The same placeholder object has to remain.
    Display::RecreateDisplayList(corvid::NewArray<corvid::IntPtr>(0));
    EXPECT_EQ(Display::get_main(), placeholder);
    EXPECT_EQ(Display::displays->Length(), 1u);

    corvid::ArrayOf<corvid::IntPtr>* handles = corvid::NewArray<corvid::IntPtr>(2);
    // The addresses of two locals serve as distinct handles. The test only compares them as
    // pointers and never reads through them.
    int first = 0, second = 0;
    handles->Data()[0].value = &first;
    handles->Data()[1].value = &second;
    Display::RecreateDisplayList(handles);
    ASSERT_EQ(Display::displays->Length(), 2u);
    EXPECT_EQ(Display::get_main(), Display::displays->Data()[0]);
    EXPECT_EQ(Display::displays->Data()[1]->nativeDisplay.value, &second);
    EXPECT_EQ(placeholder->nativeDisplay.value, nullptr); // old objects stay valid

    g_DisplaysUpdated = 0;
    Display::FireDisplaysUpdated(); // no listener: nothing
    // The target is null because OnUpdated is static, and the 0 asks for the overload without
    // parameters.
    auto* listener = corvid::Delegate::Create<OrreryEngine::DisplaysUpdatedDelegate>(
        nullptr, corvid_class_get_method_from_name(const_cast<corvid::Class*>(corvid::ClassOf<DisplayListener>::Get()),
                                                   "OnUpdated", 0));
    Display::add_onDisplaysUpdated(listener);
    Display::FireDisplaysUpdated();
    // One fire with the listener counts from 0 to 1, which also confirms that the earlier fire did
    // not reach it.
    EXPECT_EQ(g_DisplaysUpdated, 1);
    // The event is static and outlives this test, so a listener left attached would be called by
    // later fires too.
    Display::remove_onDisplaysUpdated(listener);

    // The platform answers no multi-display mapping: the zero vector.
    const OrreryEngine::Vector3 relative = Display::RelativeMouseAt(OrreryEngine::Vector3(10.9f, 20.2f, 0.0f));
    EXPECT_EQ(relative.x, 0.0f);
    EXPECT_EQ(relative.y, 0.0f);
    EXPECT_EQ(relative.z, 0.0f);

    // Put the placeholder back for later tests.
    Display::StaticConstructor();
}
} // namespace
