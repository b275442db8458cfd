// The immediate-mode GUI's script classes over the native GUI through their
// internal calls: events, styles and their offsets, the checks outside a GUI
// pass, texture rectangles, the slider, the button and the pass entry points.
#include <gtest/gtest.h>

#include "Modules/IMGUI/GUIEventTypes.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Interfaces/IIMGUI.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/Tests/TemporaryFileFolder.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/IMGUI/IMGUIBindings.h"
#include "Runtime/Scripting/Bindings/Math/BindingSupport.h"
#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"
#include "Runtime/Scripting/Bindings/Texture/TextureBindings.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Scripts/Engine/Camera/CameraClasses.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/IMGUI/GUILayout.h"
#include "Scripts/Engine/IMGUI/GUILayoutEntries.h"
#include "Scripts/Engine/IMGUI/IMGUIClasses.h"
#include "Scripts/Engine/Material/MaterialClasses.h"
#include "Scripts/Engine/Math/MathSupport.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "Tools/DataBuilder/SkinTextures.h"
#include "Tools/DataBuilder/TextureSources.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Heap.h"
#include "corvid/Toolkit/Delegate.h"
#include "corvid/InternalCall.h"
#include "corvid/corvid.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace imgui_script_tests
{
namespace oe = OrreryEngine;

// Follows the managed style's native pointer to the very record the internal calls work on, so
// tests can set or read fields that have no managed property in use. There is no null check: the
// style must still own its record.
GUIStyle& NativeStyle(oe::GUIStyle* style)
{
    return *static_cast<GUIStyle*>(style->m_Ptr.value);
}
// The same for events. The reference ends with the event's Cleanup.
InputEvent& NativeEvent(oe::Event* event)
{
    return *static_cast<InputEvent*>(event->m_NativeEvent.value);
}

// The screen the layout fills, in points.
oe::Vector2 TestScreen()
{
    return oe::Vector2(1024, 768);
}

// The time seen by the GUI scripts. Ten thousand units make a millisecond, and it stands still
// until a test moves it, so waits can be tested exactly to the millisecond.
int64_t g_Now = 0;
int64_t TestClock()
{
    return g_Now;
}

// A behaviour drawing one button from "OnGUI", counting its calls and clicks.
class GUIProbe : public oe::MonoBehaviour
{
public:
    // Counters and switch are static because the tests hold the native behaviour and not its
    // script instance. They outlive a test, so IMGUIDispatchTest::SetUp resets them.
    static inline int s_Calls = 0;
    static inline int s_Clicks = 0;
    static inline bool s_Exit = false;
    // The button covers x 10 to 110 and y 10 to 40, so a mouse event at (50, 20) hits it while
    // (500, 20) and (500, 500) miss. Layout events run this method too and count as calls.
    void OnGUI()
    {
        ++s_Calls;
        if (oe::GUI::Button(oe::Rect(10, 10, 100, 30), oe::GUIContent::Temp(corvid::NewString("Cast")),
                            oe::GUIStyle::get_none()))
            ++s_Clicks;
        // Raised after the button has handled its event, so the exit cuts the pass short without
        // taking the press away from the button.
        if (s_Exit)
            corvid::Raise(static_cast<corvid::Exception*>(
                corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<oe::ExitGUIException>::Get()))));
    }
};
// The same, drawing on display 1 only.
class SecondDisplayProbe : public GUIProbe
{
public:
    // Repeats the inherited method so that this class has an OnGUI of its own, to which the
    // display attribute can be attached without affecting GUIProbe.
    void OnGUI() { GUIProbe::OnGUI(); }
};
// A window's contents, counting its calls.
class WindowProbe : public corvid::Object
{
public:
    static inline int s_Calls = 0;
    static inline int32_t s_LastID = 0;
    // Static, so the window test can build its delegate with a null target.
    static void Contents(int32_t id)
    {
        ++s_Calls;
        s_LastID = id;
    }
};
void PopulateTestScripts(corvid::Image* image)
{
    // GUIProbe has to be registered before SecondDisplayProbe, which names it as its parent.
    CORVID_CLASS(image, WindowProbe, "IMGUITests", "WindowProbe").Method<&WindowProbe::Contents>("Contents").Register();
    CORVID_CLASS(image, GUIProbe, "IMGUITests", "GUIProbe")
        .Parent<oe::MonoBehaviour>()
        .Method<&GUIProbe::OnGUI>("OnGUI")
        .Register();
    // The attribute value 2 has bit 1 set, which selects display 1 and leaves out display 0.
    CORVID_CLASS(image, SecondDisplayProbe, "IMGUITests", "SecondDisplayProbe")
        .Parent<GUIProbe>()
        .Method<&SecondDisplayProbe::OnGUI>("OnGUI")
        .MethodAttribute(corvid::ClassOf<oe::GUITargetAttribute>::Get(), 2)
        .Register();
}

// The runtime with the engine's and the GUI's internal calls.
class IMGUIScriptSide : public ScriptingLogFixture
{
protected:
    static void SetUpTestSuite()
    {
        // After the engine's assemblies: the probes name the GUI's attribute.
        static const bool s_Added =
            RegisterEngineScriptAssemblies() && corvid::AddAssembly("IMGUITestScripts.dll", &PopulateTestScripts);
        // Several fixtures derive from this class and each suite runs this set-up. The static
        // initialiser adds the assemblies once per process, and later suites see the stored
        // result.
        ASSERT_TRUE(s_Added);
        ScriptingFixture::SetUpTestSuite();
        RegisterCoreBindings();
        RegisterValueTypeBindings(); // RectOffset
        RegisterIMGUIBindings();
        // Replaces the real clock and screen size, so slider waits and layout sizes do not depend
        // on the machine the tests run on.
        OrreryEngine::SetGUIClock(&TestClock);
        OrreryEngine::GUILayoutUtility::s_ScreenSize = &TestScreen;
    }
    // The scripts' events and styles free their native records when finalized.
    static void TearDownTestSuite()
    {
        // Collecting finds the unreachable events and styles, and running the finalizers then
        // releases their native records. In the opposite order the finalizers of objects found by
        // this collection would not run here.
        corvid::heap::Collect();
        corvid::heap::RunFinalizers();
    }
};

class IMGUIScriptTest : public IMGUIScriptSide
{
protected:
    // Opens a GUI pass by hand, so a test body can call controls as if it were inside OnGUI.
    // TearDown closes it again.
    void SetUp() override
    {
        ScriptingLogFixture::SetUp();
        InitGUIState(0);
        // The hot control is kept in state shared between tests, so a test that ended with a
        // control held would otherwise make this one ignore presses.
        GetEternalGUIState().m_HotControl = 0;
        // Gives the display's state its current event. It has to come before the clip is begun,
        // which dereferences m_Event two lines further down.
        oe::Event::Internal_MakeMasterEventCurrent(0);
        m_State = &GetSpecificGUIState(0);
        m_State->m_Clip.BeginOnGUI(*m_State->m_Event);
        m_State->BeginOnGUI(m_Object);
    }
    void TearDown() override
    {
        // Closes the pass opened in SetUp, which brings the GUI depth down again;
        // IMGUIOutsideOnGUITest relies on a depth of 0 for the same display.
        m_State->EndOnGUI();
        GetEternalGUIState().m_HotControl = 0;
        ScriptingLogFixture::TearDown();
    }

    // The master event as the next event of the pass.
    InputEvent& Current(int type, float x = 0.0f, float y = 0.0f)
    {
        // The one master event is reused for the whole test. Setting the type anew also revives it
        // after a control has marked it as used.
        InputEvent& event = NativeEvent(oe::Event::get_current());
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        // Restarts the handing out of control ids, so a control called again with the new event
        // gets the id it had before. Without this a slider or button would not recognise itself as
        // the hot control.
        m_Object.m_IDList.BeginPass();
        return event;
    }

    GUIState* m_State = nullptr;
    ObjectGUIState m_Object;
};

// The offset wrappers hold a pointer into the native style, so a value set through them is in the
// style at once, with no step that copies it back. Asking twice gives the same wrapper object.
TEST_F(IMGUIScriptTest, AStylesPaddingWrapperWritesTheNativeStyleInPlace)
{
    oe::GUIStyle* style = oe::GUIStyle::New();
    style->get_padding()->set_left(7);
    style->get_margin()->set_bottom(3);
    EXPECT_EQ(7, NativeStyle(style).m_Padding.left);
    EXPECT_EQ(3, NativeStyle(style).m_Margin.bottom);
    EXPECT_EQ(style->get_padding(), style->get_padding());

    // A fixed height of 0 together with word wrap makes the height depend on the width. Image
    // position 2 turns that off although word wrap stays set.
    NativeStyle(style).m_FixedHeight = 0.0f;
    NativeStyle(style).m_WordWrap = true;
    EXPECT_TRUE(style->get_isHeightDependantOnWidth());
    NativeStyle(style).m_ImagePosition = 2;
    EXPECT_FALSE(style->get_isHeightDependantOnWidth());
}

TEST_F(IMGUIScriptTest, AnOffsetIndexOutsideTheFourIsRefusedAndNothingWritten)
{
    // Resolves the internal call by its full managed signature, because the managed properties ask
    // only for valid indices and could not reach the range check.
    corvid::InternalCall<void (*)(corvid::Object*, int32_t, void**)> getOffset{
        "OrreryEngine.GUIStyle::INTERNAL_CALL_GetRectOffsetPtr(OrreryEngine.GUIStyle,System.Int32,System.IntPtr&)"};
    oe::GUIStyle* style = oe::GUIStyle::New();
    // -1 and 4 are the direct neighbours of the valid range 0 to 3, and 100 lies far outside it.
    for (int index : {-1, 4, 100})
    {
        // Starts as null for each index, so the second check proves that the exception comes
        // before the result is stored.
        void* written = nullptr;
        EXPECT_EQ("ArgumentException", Raised([&] { getOffset.Get()(style, index, &written); })) << index;
        EXPECT_EQ(nullptr, written) << index;
    }
    // Index 2 is the padding, and the address must be that of the field itself and not of a copy.
    void* padding = nullptr;
    getOffset.Get()(style, 2, &padding);
    EXPECT_EQ(&NativeStyle(style).m_Padding, padding);
}

TEST_F(IMGUIScriptTest, CallsOnAnEventWhoseNativeDataWasFreedRaiseGetRef)
{
    oe::Event* event = oe::Event::New(0);
    // Calls Cleanup directly, which leaves a living managed event with an empty slot. Its
    // finalizer can still run later, as a second Cleanup on an empty slot does nothing.
    corvid::InternalCall<void (*)(corvid::Object*)> cleanup{"OrreryEngine.Event::Cleanup()"};
    cleanup.Get()(event);
    std::string message;
    EXPECT_EQ("NullReferenceException", Raised([&] { event->set_displayIndex(1); }, &message));
    EXPECT_NE(std::string::npos, message.find("GetRef"));
}

// Equality of key events masks out modifier bit 5, the value 32, while the hash code includes it.
// Two events can therefore be equal and still have different hashes, which matters to anyone who
// uses events as dictionary keys.
TEST_F(IMGUIScriptTest, KeyEventsDifferingOnlyInBitFiveAreEqualWithDifferentHashes)
{
    oe::Event* a = oe::Event::New(0);
    oe::Event* b = oe::Event::New(0);
    for (oe::Event* e : {a, b})
    {
        NativeEvent(e).type = IMGUI::kKeyDown;
        NativeEvent(e).keyCode = 97;
    }
    NativeEvent(b).modifiers = 32;
    EXPECT_TRUE(a->Equals(b));
    EXPECT_NE(a->GetHashCode(), b->GetHashCode());
    // 33 is 32 + 1. Bit 5 is still ignored, but bit 0 now differs from the other event's 0, so the
    // events are no longer equal.
    NativeEvent(b).modifiers = 33;
    EXPECT_FALSE(a->Equals(b));

    // For repaint events even identical fields do not make two events equal: both have key code 97
    // and no modifiers here, and only the comparison with itself holds.
    NativeEvent(a).type = NativeEvent(b).type = IMGUI::kRepaint;
    NativeEvent(b).modifiers = 0;
    EXPECT_FALSE(a->Equals(b));
    EXPECT_TRUE(a->Equals(a));
    // A new event has no native command name, and the getter turns that into an empty string
    // instead of null.
    EXPECT_EQ(0, oe::Event::New(0)->get_commandName()->length);
}

// The warning is only advice: the managed Use logs it for type 7, the repaint, and still makes the
// native call that changes the type.
TEST_F(IMGUIScriptTest, UseOnARepaintWarnsAndStillMarksItUsed)
{
    Current(IMGUI::kRepaint);
    oe::Event::get_current()->Use();
    EXPECT_EQ(IMGUI::kUsed, NativeEvent(oe::Event::get_current()).type);
    EXPECT_EQ(1, CountLogged("Event.Use() should not be called for events of type 7"));
}

TEST_F(IMGUIScriptTest, AQueuedEventIsPoppedIntoTheTarget)
{
    // The queue is shared by the whole process, so leftovers from another test would be popped
    // first.
    GetGUIEventManager().ClearEvents();
    InputEvent queued;
    queued.Init(0);
    queued.type = IMGUI::kMouseDown;
    queued.mousePosition = Vector2f(4, 5);
    GetGUIEventManager().QueueEvent(queued);
    oe::Event* target = oe::Event::New(0);
    EXPECT_TRUE(oe::Event::PopEvent(target));
    EXPECT_EQ(IMGUI::kMouseDown, target->get_rawType());
    EXPECT_EQ(5.0f, target->get_mousePosition().y);
    // The queue is empty now. A failed pop must leave the target as the first one filled it, which
    // the type check after it confirms.
    EXPECT_FALSE(oe::Event::PopEvent(target));
    EXPECT_EQ(IMGUI::kMouseDown, target->get_rawType());
}

// Derives from the suite fixture directly and so skips the hand-opened pass of IMGUIScriptTest;
// code here runs as a script does outside OnGUI.
class IMGUIOutsideOnGUITest : public IMGUIScriptSide
{
};

TEST_F(IMGUIOutsideOnGUITest, TheSkinAndControlsThrowArgumentExceptionButTheColourDoesNot)
{
    InitGUIState(0);
    // The precondition of the whole test. With a pass left open by an earlier test the checks
    // below would not raise and the failure would point at the wrong place.
    ASSERT_EQ(0, GetSpecificGUIState(0).m_OnGUIDepth);
    EXPECT_EQ("ArgumentException", Raised([] { oe::GUI::get_skin(); }));
    EXPECT_EQ("ArgumentException", Raised([] { oe::GUIUtility::CheckOnGUI(); }));
    EXPECT_EQ(
        "ArgumentException",
        Raised([] { oe::GUI::Label(oe::Rect(0, 0, 1, 1), oe::GUIContent::get_none(), oe::GUIStyle::get_none()); }));
    // Setting the color is allowed at any time, as it only stores a value in the GUI state and
    // needs neither skin nor control ids.
    EXPECT_EQ("", Raised([] { oe::GUI::set_color(oe::Color(1, 0, 0, 1)); }));
}

// One scale mode with the expected area on the screen and the expected part of the image, the
// latter in fractions from 0 to 1.
struct ScaledRectCase
{
    int32_t mode;
    oe::Rect screen;
    oe::Rect source;
};

// The target is 200 x 100, an aspect of 2, and the image has an aspect of 1. Mode 0 stretches the
// whole image. Mode 1 crops it: half the height is shown, centred, so the source starts at (1 -
// 0.5) / 2 = 0.25. Mode 2 fits it: the width shrinks to 100 and x becomes 10 + (200 - 100) / 2 =
// 60.
TEST_F(IMGUIScriptTest, ScaledTextureRectsOfASquareImageInAWideRectangle)
{
    const oe::Rect position(10, 20, 200, 100);
    const ScaledRectCase cases[] = {
        {0, position, oe::Rect(0, 0, 1, 1)},
        {1, position, oe::Rect(0, 0.25f, 1, 0.5f)},
        {2, oe::Rect(60, 20, 100, 100), oe::Rect(0, 0, 1, 1)},
    };
    for (const ScaledRectCase& c : cases)
    {
        oe::Rect screen, source;
        EXPECT_TRUE(oe::GUI::CalculateScaledTextureRects(position, c.mode, 1.0f, screen, source));
        EXPECT_EQ(c.screen, screen) << c.mode;
        EXPECT_EQ(c.source, source) << c.mode;
    }
    // An unknown mode returns false and leaves both rectangles as they were constructed, so a
    // caller that ignores the result gets an empty area.
    oe::Rect screen, source;
    EXPECT_FALSE(oe::GUI::CalculateScaledTextureRects(position, 3, 1.0f, screen, source));
    EXPECT_EQ(oe::Rect(), screen);
}

// The numbers shared by the slider tests: the trough begins at x = 20 and is 110 wide, the thumb
// is 10 wide, so the thumb can travel 100 pixels. With values from 0 to 10 that makes 10 pixels
// per value.
class IMGUISliderTest : public IMGUIScriptTest
{
protected:
    void SetUp() override
    {
        IMGUIScriptTest::SetUp();
        m_Trough = oe::GUIStyle::New();
        m_Thumb = oe::GUIStyle::New();
        NativeStyle(m_Thumb).m_FixedWidth = 10.0f;
    }
    // Runs the slider once for the current event and returns the new value. The slider keeps no
    // value of its own, so a test passes the last result back in when it wants the movement to
    // continue.
    float Slide(float value, float size = 0.0f, float start = 0.0f, float end = 10.0f)
    {
        return oe::GUI::Slider(m_Position, value, size, start, end, m_Trough, m_Thumb, true, 0);
    }
    // Builds the handler that does the slider's arithmetic, so its intermediate results can be
    // checked without going through an event.
    oe::SliderHandler Handler(float value, float size = 0.0f, float start = 0.0f, float end = 10.0f)
    {
        return oe::SliderHandler{m_Position, value, size, start, end, m_Trough, m_Thumb, true, 1};
    }

    oe::Rect m_Position = oe::Rect(20, 0, 110, 10);
    oe::GUIStyle* m_Trough = nullptr;
    oe::GUIStyle* m_Thumb = nullptr;
};

TEST_F(IMGUISliderTest, ValueFiveOfZeroToTenSitsFiftyPixelsIn)
{
    Current(IMGUI::kRepaint);
    const oe::SliderHandler handler = Handler(5.0f);
    // Despite its name the method returns pixels per value: (110 - 10) / (10 - 0) = 10. The thumb
    // then starts at 20 + 5 x 10 = 70.
    EXPECT_EQ(10.0f, handler.ValuesPerPixel());
    EXPECT_EQ(oe::Rect(70, 0, 10, 10), handler.ThumbRect());
}

// The press is 85 pixels into the trough. Taking off half the thumb, 5, leaves 80 pixels, which is
// the value 8. The press also makes the slider hot and sets the changed flag.
TEST_F(IMGUISliderTest, ATroughPressJumpsToTheMouseAndADragFollowsIt)
{
    Current(IMGUI::kMouseDown, 20 + 85, 5);
    const float pressed = Slide(1.0f);
    EXPECT_FLOAT_EQ(8.0f, pressed); // the thumb centred under the mouse
    EXPECT_NE(0, GetEternalGUIState().m_HotControl);
    EXPECT_EQ(1, m_State->m_OnGUI.m_Changed);

    // 65 pixels in, less half the thumb, gives 60 pixels and the value 6. The next drag, far
    // beyond the end of the trough, stops at the maximum of 10 instead of overshooting.
    Current(IMGUI::kMouseDrag, 20 + 65, 5);
    EXPECT_FLOAT_EQ(6.0f, Slide(pressed));
    Current(IMGUI::kMouseDrag, 20 + 500, 5);
    EXPECT_FLOAT_EQ(10.0f, Slide(pressed));

    // The release gives up the hot control and uses the event, so controls drawn later in the same
    // pass do not react to it as well.
    Current(IMGUI::kMouseUp, 20 + 65, 5);
    Slide(6.0f);
    EXPECT_EQ(0, GetEternalGUIState().m_HotControl);
    EXPECT_EQ(IMGUI::kUsed, NativeEvent(oe::Event::get_current()).type);
}

// No press came before this drag, so no control is hot. The value must come back unchanged, and
// the event must stay unused for the control that may really be dragged.
TEST_F(IMGUISliderTest, ADragForASliderThatIsNotHotChangesNothing)
{
    Current(IMGUI::kMouseDrag, 20 + 65, 5);
    EXPECT_EQ(3.0f, Slide(3.0f));
    EXPECT_EQ(IMGUI::kMouseDrag, NativeEvent(oe::Event::get_current()).type);
}

TEST_F(IMGUISliderTest, PagingAfterTheThumbStepsAtOnceThenAfterTheWaits)
{
    // An arbitrary start time. Only the distance from it matters, as the waits are measured from
    // the press.
    g_Now = 1000000;
    // Size 2 of 0 to 10: the thumb spans 2 values; a press after it pages 1.8.
    Current(IMGUI::kMouseDown, 20 + 105, 5);
    // The first page is taken with the press itself: nine tenths of the size, 2 x 0.9 = 1.8.
    float value = Slide(0.0f, 2.0f);
    EXPECT_FLOAT_EQ(1.8f, value);

    // Moves the clock and repaints with the mouse held at the same place. The value is captured by
    // reference, so every repaint starts from the latest result.
    auto repaintAfter = [&](int milliseconds)
    {
        g_Now += milliseconds * 10000;
        Current(IMGUI::kRepaint, 20 + 105, 5);
        return Slide(value, 2.0f);
    };
    // The first repeat comes 250 milliseconds after the press: nothing at 249, and one page at
    // 250, from 1.8 to 3.6.
    EXPECT_FLOAT_EQ(value, repaintAfter(249));
    value = repaintAfter(1);
    EXPECT_FLOAT_EQ(3.6f, value);
    // After the first repeat the wait is shorter: nothing after 29 milliseconds, and the next page
    // after 30, from 3.6 to 5.4.
    EXPECT_FLOAT_EQ(value, repaintAfter(29));
    EXPECT_FLOAT_EQ(5.4f, repaintAfter(1));
}

// With the start at 10 and the end at 0, moving towards the end means smaller values, so the page
// is subtracted: 5 - 1.8 = 3.2.
TEST_F(IMGUISliderTest, AReversedSliderPagesDownAfterTheThumb)
{
    g_Now = 5000000;
    Current(IMGUI::kMouseDown, 20 + 105, 5);
    EXPECT_FLOAT_EQ(3.2f, Slide(5.0f, 2.0f, 10.0f, 0.0f));
}

TEST_F(IMGUISliderTest, AThumbFillingTheTroughKeepsTheValueOnPressAndDrag)
{
    // 110 wide with a 110-wide thumb: no pixel left to move the value by.
    NativeStyle(m_Thumb).m_FixedWidth = 110.0f;
    Current(IMGUI::kMouseDown, 20 + 105, 5);
    EXPECT_EQ(4.0f, Slide(4.0f));
    // The mouse moves 100 pixels to the left of the press and the value still stays at 4. The
    // mapping from pixels to values would have to divide by a travel of 0 here.
    Current(IMGUI::kMouseDrag, 20 + 5, 5);
    EXPECT_EQ(4.0f, Slide(4.0f));
}

// A click needs the press and the release inside the rectangle. Both cases press at (50, 20), and
// the second lets go at x = 500, outside the 10 to 110 the button covers.
TEST_F(IMGUIScriptTest, AButtonClicksOnReleaseInsideAndNotOutside)
{
    oe::GUIStyle* style = oe::GUIStyle::New();
    const oe::Rect rect(10, 10, 100, 30);
    oe::GUIContent* content = oe::GUIContent::Temp(corvid::NewString("Cast"));
    struct Case
    {
        float releaseX;
        bool clicked;
    };
    for (const Case c : {Case{50.0f, true}, Case{500.0f, false}})
    {
        // The first case leaves the flag at 1, which would hide a wrong result in the second.
        m_State->m_OnGUI.m_Changed = 0;
        Current(IMGUI::kMouseDown, 50, 20);
        // The press alone only takes the hot control; the button reports a click no earlier than
        // the release.
        EXPECT_FALSE(oe::GUI::Button(rect, content, style));
        EXPECT_NE(0, GetEternalGUIState().m_HotControl);
        Current(IMGUI::kMouseUp, c.releaseX, 20);
        EXPECT_EQ(c.clicked, oe::GUI::Button(rect, content, style)) << c.releaseX;
        EXPECT_EQ(c.clicked ? 1 : 0, m_State->m_OnGUI.m_Changed);
        // The release gives up the hot control in both cases. If it stayed after a miss, the other
        // controls would remain locked out.
        EXPECT_EQ(0, GetEternalGUIState().m_HotControl);
    }
}

// Ids are matched by hint across passes, so a control keeps its id, and with it hot or focused
// state, from one event to the next. A new hint must not be given an id that already belonged to
// another control.
TEST_F(IMGUIScriptTest, TheSameControlsKeepTheirIdsAndAnInsertedOneTakesANewOne)
{
    auto pass = [&](bool insert)
    {
        // Starts a new id pass, which is what makes the second run comparable with the first.
        Current(IMGUI::kLayout);
        std::vector<int32_t> ids;
        ids.push_back(oe::GUIUtility::GetControlID(11, 0));
        if (insert)
            ids.push_back(oe::GUIUtility::GetControlID(99, 0));
        ids.push_back(oe::GUIUtility::GetControlID(12, 0));
        ids.push_back(oe::GUIUtility::GetControlIDInRect(13, 0, oe::Rect(0, 0, 5, 5)));
        return ids;
    };
    const std::vector<int32_t> first = pass(false);
    EXPECT_EQ(first, pass(false));
    // The hint 99 is now asked for between 11 and 12. The control before it keeps its id, and the
    // inserted one gets an id that none of the first pass had; the ids after it are not compared.
    const std::vector<int32_t> inserted = pass(true);
    EXPECT_EQ(first[0], inserted[0]);
    EXPECT_EQ(first.end(), std::find(first.begin(), first.end(), inserted[1]));
}

TEST_F(IMGUIScriptTest, BeginGUIWithoutABuiltInSkinLogsAndEndGUIEmptiesTheTemporaryContent)
{
    Current(IMGUI::kRepaint);
    // Set beforehand, so the check after BeginGUI shows that a pass starts with the changed flag
    // cleared.
    m_State->m_OnGUI.m_Changed = 1;
    oe::GUIUtility::BeginGUI(0, 42, 0);
    EXPECT_EQ(0, m_State->m_OnGUI.m_Changed);
    EXPECT_EQ(nullptr, oe::GUI::get_skin());
    // Reported when it went missing, not again on every pass.
    const int reported = CountLogged("Failed to find default skin in editor resources!");
    // At most one message, and possibly none: the flag that suppresses repeats lasts for the whole
    // process, so an earlier test may have caused the report already. The test therefore compares
    // counts before and after the second pass.
    EXPECT_GE(1, reported);
    oe::GUIUtility::BeginGUI(0, 42, 0);
    EXPECT_EQ(reported, CountLogged("Failed to find default skin in editor resources!"));
    // The temporary content is shared by the controls. EndGUI empties it, so a text from this pass
    // neither shows up in a later one nor keeps its string alive.
    oe::GUIContent::Temp(corvid::NewString("x"));
    oe::GUIUtility::EndGUI(1);
    EXPECT_EQ(nullptr, oe::GUIContent::s_Text->m_Text);
}

// Scaling by (2, 3) about (10, 20) leaves the pivot in place. The point (11, 21) lies one unit
// away on both axes and so moves to 10 + 2 = 12 and 20 + 3 = 23.
TEST_F(IMGUIScriptTest, ScaleAroundPivotKeepsThePivotWhereItWas)
{
    oe::GUIUtility::ScaleAroundPivot(oe::Vector2(2, 3), oe::Vector2(10, 20));
    const oe::Matrix4x4 m = oe::GUI::get_matrix();
    const oe::Vector3 pivot = m.MultiplyPoint(oe::Vector3(10, 20, 0));
    EXPECT_FLOAT_EQ(10.0f, pivot.x);
    EXPECT_FLOAT_EQ(20.0f, pivot.y);
    const oe::Vector3 other = m.MultiplyPoint(oe::Vector3(11, 21, 0));
    EXPECT_FLOAT_EQ(12.0f, other.x);
    EXPECT_FLOAT_EQ(23.0f, other.y);
    // The matrix is part of the GUI state, which later tests use too, so it is put back to the
    // identity.
    oe::GUI::set_matrix(oe::Matrix4x4::get_identity());
}

TEST_F(IMGUIScriptTest, AnExitGUIExceptionIsAGUIExitAndOthersAreNot)
{
    oe::ExitGUIException* exit = static_cast<oe::ExitGUIException*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<oe::ExitGUIException>::Get())));
    EXPECT_TRUE(oe::GUIUtility::EndGUIFromException(exit));
    // A null exception is a valid question and is answered with false, which also ends the search
    // through wrappers that carry nothing.
    EXPECT_FALSE(oe::GUIUtility::IsExitGUIException(nullptr));
    EXPECT_FALSE(oe::GUIUtility::IsExitGUIException(corvid::CreateException("System", "ArgumentException", "x")));
    // The native dispatch asks through its hook.
    ASSERT_NE(nullptr, GetGUIScriptHooks().endGUIFromException);
    // Repeats the question through the native hook, which goes by method lookup and argument
    // conversion; a renamed managed method would fail only here.
    EXPECT_TRUE(GetGUIScriptHooks().endGUIFromException(reinterpret_cast<ScriptingObject*>(exit)));
}

// Scripts run through reflection raise the invocation wrapper around what they threw.
TEST_F(IMGUIScriptTest, AnExitGUIExceptionWrappedTwiceIsStillAGUIExitAndAnEmptyWrapperIsNot)
{
    // Puts an exception inside a reflection wrapper. A null inner exception is allowed and makes
    // the empty wrapper tested below.
    const auto wrap = [](corvid::Exception* inner)
    {
        corvid::Exception* wrapper =
            corvid::CreateException("System.Reflection", "TargetInvocationException",
                                    "Exception has been thrown by the target of an invocation.");
        EXPECT_NE(nullptr, wrapper);
        if (wrapper != nullptr)
            wrapper->innerException = inner;
        return wrapper;
    };
    oe::ExitGUIException* exit = static_cast<oe::ExitGUIException*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<oe::ExitGUIException>::Get())));
    // Two layers, because unwrapping a single one would still pass with one wrapper. The search
    // has to follow the inner exceptions down to the last.
    EXPECT_TRUE(oe::GUIUtility::EndGUIFromException(wrap(wrap(exit))));
    EXPECT_TRUE(GetGUIScriptHooks().endGUIFromException(reinterpret_cast<ScriptingObject*>(wrap(wrap(exit)))));
    // The chain ends in null without an exit having been found, so the answer is false and not a
    // null reference error.
    EXPECT_FALSE(oe::GUIUtility::IsExitGUIException(wrap(nullptr)));
    // A wrapper alone does not count as an exit. The innermost exception decides, and here it is
    // an ordinary error.
    EXPECT_FALSE(oe::GUIUtility::IsExitGUIException(
        wrap(wrap(corvid::CreateException("System", "ArgumentException", "not an exit")))));
}

TEST_F(IMGUIScriptTest, ANullContentWarnsAndConvertsToNothingWhereAPresentOneLendsItsTexts)
{
    oe::GUIContent* managed = oe::GUIContent::New();
    managed->set_text(corvid::NewString("Cast"));
    managed->set_tooltip(corvid::NewString("Throw the line"));
    GUIContent native;
    MonoGUIContentToNative(reinterpret_cast<ScriptingObjectPtr>(managed), native);
    // Lengths in UTF-16 units: "Cast" has 4 and "Throw the line" has 14.
    EXPECT_EQ(4, native.m_Text.length);
    EXPECT_EQ(14, native.m_Tooltip.length);
    EXPECT_EQ(0, native.m_Text.owns); // borrowed, not copied
    EXPECT_EQ(0, CountLogged("GUIContent is null. Use GUIContent.none."));

    // Plants a leftover image. The conversion of a null content must clear it along with both
    // texts, since the native content is reused from call to call.
    native.m_Image = PPtr<Texture>(1234);
    MonoGUIContentToNative(nullptr, native);
    EXPECT_EQ(1, CountLogged("GUIContent is null. Use GUIContent.none."));
    EXPECT_EQ(0, native.m_Text.length);
    EXPECT_EQ(0, native.m_Tooltip.length);
    EXPECT_EQ(0, native.m_Image.GetInstanceID());
}

// Lets the real GUI manager deliver events to behaviours. The pass is opened and closed by the
// dispatch itself, so this fixture does not open one as IMGUIScriptTest does.
class IMGUIDispatchTest : public IMGUIScriptSide
{
protected:
    void SetUp() override
    {
        IMGUIScriptSide::SetUp();
        // The module is published before the tests add behaviours, because a behaviour that wakes
        // without it is not listed for GUI events.
        SetIIMGUI(&m_Module);
        GUIManager::InitGUIManager();
        GetGUIEventManager().ClearEvents();
        GetEternalGUIState().m_HotControl = 0;
        // The hot control and the probe's counters outlive a test, so they are reset here and not
        // left to the previous test.
        GUIProbe::s_Calls = GUIProbe::s_Clicks = 0;
        GUIProbe::s_Exit = false;
    }
    void TearDown() override
    {
        // The script side is taken down while the manager still exists, then the manager goes. The
        // module pointer is cleared last, as m_Module dies with this fixture and the pointer would
        // otherwise dangle.
        IMGUIScriptSide::TearDown();
        GUIManager::CleanupGUIManager();
        SetIIMGUI(nullptr);
    }
    template <class T = GUIProbe> static ScriptingClassPtr ProbeClass()
    {
        return reinterpret_cast<ScriptingClassPtr>(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get()));
    }
    // Creates a behaviour with a script class but no script asset. The class has to be set before
    // the object wakes, as waking is when its OnGUI method is noticed and the behaviour is listed.
    template <class T = GUIProbe> MonoBehaviour* AddProbe()
    {
        MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
        behaviour->SetClass(ProbeClass<T>());
        NewGameObject("probe")->AddComponentInternal(behaviour);
        behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return behaviour;
    }
    // Sends one event of display 0 through the manager, which may call OnGUI more than once for
    // it: a layout pass can come before the event itself.
    void Send(int type, float x, float y)
    {
        InputEvent event;
        event.Init(0);
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        GetGUIManagerPtr()->DoGUIEvent(event, true);
    }
    IMGUIModule m_Module;
};

TEST_F(IMGUIDispatchTest, ABehavioursOnGUIRunsForEachEventAndItsButtonClicksOnce)
{
    AddProbe();
    Send(IMGUI::kMouseDown, 50, 20);
    // At least one call and not exactly one, because the layout pass adds its own; the exact count
    // is the subject of the next test.
    EXPECT_LE(1, GUIProbe::s_Calls);
    EXPECT_EQ(0, GUIProbe::s_Clicks);
    EXPECT_NE(0, GetEternalGUIState().m_HotControl);
    Send(IMGUI::kMouseUp, 50, 20);
    EXPECT_EQ(1, GUIProbe::s_Clicks);
    EXPECT_EQ(0, GetEternalGUIState().m_HotControl);
    // A press moved out before the release clicks nothing.
    Send(IMGUI::kMouseDown, 50, 20);
    // Released at x = 500, outside the button, so the count stays at the 1 reached before.
    Send(IMGUI::kMouseUp, 500, 20);
    EXPECT_EQ(1, GUIProbe::s_Clicks);
}

// With automatic layout a press costs two calls, the layout event and the press. Without it there
// is only the press, which saves a script call per event but leaves the layout functions without
// recorded sizes.
TEST_F(IMGUIDispatchTest, ABehaviourWithoutAutomaticLayoutGetsNoLayoutEventBeforeItsEvents)
{
    MonoBehaviour* behaviour = AddProbe();
    EXPECT_TRUE(behaviour->GetUseGUILayout());
    // Placed away from the button, so neither a click nor a hot control influences the counts.
    Send(IMGUI::kMouseDown, 500, 500);
    EXPECT_EQ(2, GUIProbe::s_Calls) << "the layout event, then the press";
    behaviour->SetUseGUILayout(false);
    GUIProbe::s_Calls = 0;
    Send(IMGUI::kMouseDown, 500, 500);
    EXPECT_EQ(1, GUIProbe::s_Calls);
    // Its button still works on the events themselves.
    Send(IMGUI::kMouseDown, 50, 20);
    Send(IMGUI::kMouseUp, 50, 20);
    EXPECT_EQ(1, GUIProbe::s_Clicks);
}

TEST_F(IMGUIDispatchTest, APressTheGUITakesTellsTheSceneMouseEventsAndOneBesideItDoesNot)
{
    AddProbe();
    // The flag belongs to the scene's mouse events and is static; it is cleared before the test
    // and again at its end, so other tests do not find the mouse taken.
    oe::SendMouseEvents::s_MouseUsed = false;
    Send(IMGUI::kMouseDown, 500, 500);
    EXPECT_FALSE(oe::SendMouseEvents::s_MouseUsed);
    // This press hits the button and makes it hot, which the native side reports through the
    // setMouseUsed hook. The press at (500, 500) before it touched no control and left the flag
    // alone.
    Send(IMGUI::kMouseDown, 50, 20);
    EXPECT_TRUE(oe::SendMouseEvents::s_MouseUsed);
    Send(IMGUI::kMouseUp, 50, 20);
    oe::SendMouseEvents::s_MouseUsed = false;
}

TEST_F(IMGUIDispatchTest, AnExitGUIExceptionEndsThePassWithoutAnErrorLogged)
{
    // An exit exception is the normal way for a script to leave OnGUI early. It must close the
    // pass without being logged as an error.
    AddProbe();
    GUIProbe::s_Exit = true;
    Send(IMGUI::kMouseDown, 50, 20);
    EXPECT_LE(1, GUIProbe::s_Calls);
    EXPECT_EQ(0, CountLogged("ExitGUIException"));
    // A depth of 0 shows that the pass was closed although the script left it through an
    // exception.
    EXPECT_EQ(0, GetSpecificGUIState(0).m_OnGUIDepth);
}

TEST_F(IMGUIDispatchTest, WithoutTheModuleTheBehaviourIsNotListedAndTheNoticeIsPrinted)
{
    // Takes the module away before the behaviour is added, as in a player built without the GUI.
    SetIIMGUI(nullptr);
    {
        // The notice goes to the console, not the log.
        LogCapture console;
        AddProbe();
        EXPECT_TRUE(console.Contains(
            "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped."));
    }
    // Bringing the module back does not help: whether the behaviour is listed was settled when it
    // woke, so the press reaches no OnGUI.
    SetIIMGUI(&m_Module);
    Send(IMGUI::kMouseDown, 50, 20);
    EXPECT_EQ(0, GUIProbe::s_Calls);
}
// Checks the layout arithmetic on groups built by hand. The steps have to follow the order of a
// real pass: widths are calculated before they are set, and heights after that, because they may
// depend on the widths.
class GUILayoutTreeTest : public IMGUIScriptTest
{
protected:
    // Makes a style with the same margin on all four sides. Width stretching is switched off, as a
    // new style stretches and would hide the fixed widths the tests rely on.
    oe::GUIStyle* StyleWithMargins(int32_t margin)
    {
        oe::GUIStyle* style = oe::GUIStyle::New();
        NativeStyle(style).m_StretchWidth = false;
        RectOffset& m = NativeStyle(style).m_Margin;
        m.left = m.right = m.top = m.bottom = margin;
        return style;
    }
    // The same minimum and maximum width leave nothing to distribute; the height is fixed at 5, a
    // number the scroll group tests use again.
    oe::GUILayoutEntry* Fixed(float width, oe::GUIStyle* style)
    {
        return oe::GUILayoutEntry::New(width, width, 5, 5, style);
    }
    // A new group is a column, so a row has to be asked for.
    oe::GUILayoutGroup* Row()
    {
        oe::GUILayoutGroup* row = oe::GUILayoutGroup::New();
        row->isVertical = false;
        return row;
    }
};

// Neighbouring margins are not added up: between the two entries there is one gap of 4 and not 8,
// so the width is 10 + 4 + 20 = 34 and the second entry starts at 14. The outer margins are not
// part of the width but become the margin of the row itself.
TEST_F(GUILayoutTreeTest, ARowCollapsesInnerMarginsAndPlacesItsEntriesBesideThem)
{
    oe::GUIStyle* margins = StyleWithMargins(4);
    oe::GUILayoutGroup* row = Row();
    row->Add(Fixed(10, margins));
    row->Add(Fixed(20, margins));
    row->CalcWidth();
    EXPECT_EQ(34.0f, row->m_ChildMinWidth);
    EXPECT_EQ(4, row->get_margin()->get_left());
    EXPECT_EQ(4, row->get_margin()->get_right());
    row->SetHorizontal(0, 34);
    EXPECT_EQ(0.0f, row->entries->Get(0)->rect.x);
    EXPECT_EQ(10.0f, row->entries->Get(0)->rect.width);
    EXPECT_EQ(14.0f, row->entries->Get(1)->rect.x);
    EXPECT_EQ(20.0f, row->entries->Get(1)->rect.width);
}

TEST_F(GUILayoutTreeTest, SpareWidthGoesToTheEntriesByTheirStretchWeights)
{
    oe::GUILayoutGroup* row = Row();
    oe::GUIStyle* plain = StyleWithMargins(0);
    // The weights 1 and 3 share what is left after both minimum widths: 60 - 20 = 40, or 10 per
    // unit of weight.
    for (int32_t weight : {1, 3})
    {
        oe::GUILayoutEntry* entry = Fixed(10, plain);
        entry->stretchWidth = weight;
        row->Add(entry);
    }
    row->CalcWidth();
    row->SetHorizontal(0, 60);
    EXPECT_EQ(20.0f, row->entries->Get(0)->rect.width); // 10 + 40 / 4
    EXPECT_EQ(40.0f, row->entries->Get(1)->rect.width); // 10 + 3 x 10
    // The second entry starts where the widened first one ends, not where its minimum width would
    // have ended.
    EXPECT_EQ(20.0f, row->entries->Get(1)->rect.x);
}

TEST_F(GUILayoutTreeTest, PositionsRoundToTheEvenNeighbour)
{
    oe::GUILayoutGroup* row = Row();
    oe::GUIStyle* plain = StyleWithMargins(0);
    row->Add(Fixed(1, plain));
    row->Add(Fixed(1, plain));
    row->CalcWidth();
    // The entries would start at 2.5 and 3.5. Halves go to the even neighbour, so they land on 2
    // and 4; rounding halves up would give 3 and 4.
    row->SetHorizontal(2.5f, 2);
    EXPECT_EQ(2.0f, row->entries->Get(0)->rect.x);
    EXPECT_EQ(4.0f, row->entries->Get(1)->rect.x);
}

// Padding of the group and margin of the child overlap instead of adding up. With a padding of 8,
// a margin of 4 gives max(8, 4) = 8 and a margin of 10 gives 10, both counted from the group's
// position of 100.
TEST_F(GUILayoutTreeTest, AStyledColumnPlacesChildrenAtTheLargerOfPaddingAndMargin)
{
    oe::GUIStyle* padded = oe::GUIStyle::New();
    NativeStyle(padded).m_Padding.left = 8;
    oe::GUILayoutGroup* column = oe::GUILayoutGroup::New();
    column->set_style(padded);
    column->Add(Fixed(10, StyleWithMargins(4)));
    column->Add(Fixed(10, StyleWithMargins(10)));
    column->CalcWidth();
    column->SetHorizontal(100, 50);
    EXPECT_EQ(108.0f, column->entries->Get(0)->rect.x);
    EXPECT_EQ(110.0f, column->entries->Get(1)->rect.x);
}

// A group without children still needs room for its padding: 2 + 4 = 6, both as minimum and as
// maximum width.
TEST_F(GUILayoutTreeTest, AnEmptyGroupMeasuresItsPaddingAndACappedGroupNeverStretches)
{
    oe::GUIStyle* padded = oe::GUIStyle::New();
    NativeStyle(padded).m_Padding.left = 2;
    NativeStyle(padded).m_Padding.right = 4;
    oe::GUILayoutGroup* empty = oe::GUILayoutGroup::New();
    empty->set_style(padded);
    empty->CalcWidth();
    EXPECT_EQ(6.0f, empty->minWidth);
    EXPECT_EQ(6.0f, empty->maxWidth);

    oe::GUILayoutGroup* capped = Row();
    oe::GUILayoutEntry* wide = Fixed(10, StyleWithMargins(0));
    wide->stretchWidth = 1;
    capped->Add(wide);
    // A maximum set on the group before the calculation wins over the child's wish to stretch, so
    // the group reports a stretch weight of 0 to its own parent.
    capped->maxWidth = 40;
    capped->CalcWidth();
    EXPECT_EQ(0, capped->stretchWidth);
}

TEST_F(GUILayoutTreeTest, TheTextFormIndentsChildrenAndMarksTheAxesThatStretch)
{
    oe::GUIStyle* margins = StyleWithMargins(0);
    oe::GUIStyle* named = oe::GUIStyle::New();
    NativeStyle(named).m_Name = "cell";
    NativeStyle(named).m_StretchWidth = false;
    oe::GUILayoutGroup* row = Row();
    row->set_style(margins);
    row->stretchWidth = 1;
    oe::GUILayoutEntry* cell = Fixed(10, named);
    cell->rect = oe::Rect(2, 3, 10, 5);
    row->Add(cell);
    oe::GUILayoutEntry* loose = Fixed(20, nullptr);
    loose->stretchHeight = 1;
    row->Add(loose);
    const std::string text = corvid::ToUTF8(row->ToString()).c_str();
    // The four numbers are the edges, not position and size: x from 2 to 2 + 10 = 12, then y from
    // 3 to 3 + 5 = 8. The sizes follow as minimum and maximum, and a plus sign marks an axis that
    // stretches. Children are indented by four spaces.
    const std::string cellLine = "    cell GUILayoutEntry (2,12,3,8) W: 10-10 H: 5-5\n";
    // Without a style of its own the entry takes the unnamed none style, which stretches.
    const std::string looseLine = "     GUILayoutEntry (0,0,0,0) W: 20-20+ H: 5-5+\n";
    EXPECT_NE(std::string::npos, text.find(cellLine + looseLine)) << text;
    EXPECT_EQ(0u, text.find(" GUILayoutGroup (0,0,0,0) W: ")) << text;
    EXPECT_EQ('}', text.back());
    // The indent is a static counter raised while children are written. If it did not return to 0,
    // later texts would start indented.
    EXPECT_EQ(0, oe::GUILayoutEntry::indent);
    // Scripts find the group's own text form, not the entry's.
    ScriptingClassPtr groupClass =
        reinterpret_cast<ScriptingClassPtr>(const_cast<corvid::Class*>(corvid::ClassOf<oe::GUILayoutGroup>::Get()));
    // Scripts call ToString by lookup, so the group class has to register a method of its own; the
    // inherited one would print the group as a plain entry without its children.
    ScriptingMethodPtr toString = scripting_class_get_method_from_name(groupClass, "ToString", 0);
    ASSERT_NE(nullptr, toString);
    EXPECT_EQ(groupClass, scripting_method_get_class(toString));
}

// The cursor moves one entry per call. A third request after two recorded entries means that the
// controls differ from those of the layout event, and it raises instead of reading past the list.
TEST_F(GUILayoutTreeTest, AskingPastTheRecordedEntriesThrowsArgumentException)
{
    oe::GUILayoutGroup* row = Row();
    row->Add(Fixed(1, StyleWithMargins(0)));
    row->Add(Fixed(1, StyleWithMargins(0)));
    EXPECT_EQ("", Raised(
                      [&]
                      {
                          row->GetNext();
                          row->GetNext();
                      }));
    EXPECT_EQ("ArgumentException", Raised([&] { row->GetNext(); }));
}

TEST_F(GUILayoutTreeTest, OptionsSetSizesAndAValueOfTheWrongTypeIsACastError)
{
    auto* options = corvid::NewArray<oe::GUILayoutOption*>(2);
    const float width = 30.0f;
    const int32_t weight = 2;
    // A fixed width of 30 sets minimum and maximum alike and turns width stretching off. The
    // stretch weight is a boxed integer, unlike the sizes, which are boxed floats.
    options->Data()[0] = oe::GUILayoutOption::New(oe::GUILayoutOption::fixedWidth, corvid::Box(width));
    options->Data()[1] = oe::GUILayoutOption::New(oe::GUILayoutOption::stretchHeight, corvid::Box(weight));
    oe::GUILayoutEntry* entry = oe::GUILayoutEntry::NewWithOptions(0, 0, 0, 0, oe::GUIStyle::get_none(), options);
    EXPECT_EQ(30.0f, entry->minWidth);
    EXPECT_EQ(30.0f, entry->maxWidth);
    EXPECT_EQ(0, entry->stretchWidth);
    EXPECT_EQ(2, entry->stretchHeight);

    // Here an integer is given where a float is expected. Unboxing does not convert, so the entry
    // raises a cast error instead of taking 2 as the height.
    options->Data()[1] = oe::GUILayoutOption::New(oe::GUILayoutOption::minHeight, corvid::Box(weight));
    EXPECT_EQ("InvalidCastException",
              Raised([&] { oe::GUILayoutEntry::NewWithOptions(0, 0, 0, 0, oe::GUIStyle::get_none(), options); }));
}
// A row of two 100-wide entries in a scroll group 80 wide: the content keeps its
// width and a horizontal bar (15 high, margin 1) is added below it.
TEST_F(GUILayoutTreeTest, AScrollGroupNarrowerThanItsContentPlacesItAtFullWidthWithABar)
{
    oe::GUIStyle* plain = StyleWithMargins(0);
    oe::GUIStyle* bar = StyleWithMargins(1);
    NativeStyle(bar).m_FixedHeight = 15.0f;
    // Builds the same row twice, with and without permission to scroll horizontally, so the two
    // results differ for that reason only.
    auto makeGroup = [&](bool allow)
    {
        oe::GUIScrollGroup* group = oe::GUIScrollGroup::New();
        group->isVertical = false;
        group->allowHorizontalScroll = allow;
        group->horizontalScrollbar = bar;
        group->Add(Fixed(100, plain));
        group->Add(Fixed(100, plain));
        group->CalcWidth();
        return group;
    };
    oe::GUIScrollGroup* group = makeGroup(true);
    // The content still wants its 100 + 100 = 200, which is kept in calcMinWidth, while the group
    // tells its parent the smaller minimum.
    EXPECT_EQ(200.0f, group->calcMinWidth);
    EXPECT_EQ(32.0f, group->minWidth) << "shrinks to the smallest useful view";
    group->SetHorizontal(0, 80);
    EXPECT_TRUE(group->needsHorizontalScrollbar);
    EXPECT_EQ(80.0f, group->rect.width);
    // The view is 80 wide but the content is laid out at its full 200, so the second entry sits at
    // 100, beyond the visible part.
    EXPECT_EQ(200.0f, group->clientWidth);
    EXPECT_EQ(100.0f, group->entries->Get(1)->rect.x);
    // Called after the widths are set, because only then is it known whether a bar is needed. The
    // entries give 5, and the bar adds 15 + 1 = 16.
    group->CalcHeight();
    EXPECT_EQ(5.0f + 16.0f, group->calcMinHeight) << "the bar's height and margin below the content";

    // Room enough: no bar and the content gets the whole width.
    group->SetHorizontal(0, 300);
    EXPECT_FALSE(group->needsHorizontalScrollbar);
    EXPECT_EQ(300.0f, group->clientWidth);
    group->CalcHeight();
    EXPECT_EQ(5.0f, group->calcMinHeight);

    // Without horizontal scrolling it measures and squeezes like any row.
    oe::GUIScrollGroup* fixed = makeGroup(false);
    // Without scrolling the group asks for the full 200, and when it gets 80 its content is
    // squeezed to those 80 with no bar.
    EXPECT_EQ(200.0f, fixed->minWidth);
    fixed->SetHorizontal(0, 80);
    EXPECT_FALSE(fixed->needsHorizontalScrollbar);
    EXPECT_EQ(80.0f, fixed->clientWidth);
}

// Three 50-high entries in a view 100 x 60: the vertical bar (12 wide, margin 2)
// takes its room from the width, so the entries are placed again at 86.
TEST_F(GUILayoutTreeTest, AScrollGroupShorterThanItsContentNarrowsItForTheVerticalBar)
{
    oe::GUIStyle* plain = StyleWithMargins(0);
    oe::GUIStyle* bar = StyleWithMargins(2);
    NativeStyle(bar).m_FixedWidth = 12.0f;
    oe::GUIScrollGroup* group = oe::GUIScrollGroup::New();
    group->verticalScrollbar = bar;
    // The entries accept widths from 10 to 1000 and so follow the width they are given, which
    // makes the later narrowing visible. Their height is fixed at 50.
    for (int i = 0; i < 3; ++i)
        group->Add(oe::GUILayoutEntry::New(10, 1000, 50, 50, plain));
    group->CalcWidth();
    group->SetHorizontal(0, 100);
    EXPECT_EQ(100.0f, group->entries->Get(0)->rect.width);
    group->CalcHeight();
    // The content needs 3 x 50 = 150, but the group reports a minimum of 32, since the rest can be
    // scrolled.
    EXPECT_EQ(150.0f, group->calcMinHeight);
    EXPECT_EQ(32.0f, group->minHeight);
    group->SetVertical(0, 60);
    // 60 is less than 150, so a vertical bar appears. It takes 12 + 2 from the width of 100, which
    // leaves 86 for the content.
    EXPECT_TRUE(group->needsVerticalScrollbar);
    EXPECT_FALSE(group->needsHorizontalScrollbar);
    EXPECT_EQ(100.0f, group->rect.width) << "the view keeps its width";
    EXPECT_EQ(86.0f, group->clientWidth);
    EXPECT_EQ(86.0f, group->entries->Get(0)->rect.width);
    EXPECT_EQ(60.0f, group->rect.height);
    EXPECT_EQ(150.0f, group->clientHeight);
    // Heights are laid out over the full 150 and not over the view of 60, so the third entry
    // starts at 2 x 50 = 100.
    EXPECT_EQ(100.0f, group->entries->Get(2)->rect.y);
    EXPECT_EQ(32.0f, group->minHeight) << "the calculated heights were only borrowed";
}

// The same calls run twice. In the layout event they only record sizes and return a placeholder;
// in the event after it they receive the rectangles worked out from those records, in the order of
// the calls.
TEST_F(IMGUIScriptTest, LayoutCallsRecordInTheLayoutEventAndTakeTheirRectanglesAfterIt)
{
    oe::GUIStyle* style = oe::GUIStyle::New();
    NativeStyle(style).m_FixedWidth = 50.0f;
    NativeStyle(style).m_FixedHeight = 20.0f;
    oe::GUIContent* none = oe::GUIContent::get_none();
    const oe::Rect dummy(0, 0, 1, 1);

    Current(IMGUI::kLayout);
    // The id 77 is the key under which the layout is kept, so the repaint below has to use the
    // same one to find the recorded entries.
    oe::GUIUtility::BeginGUI(0, 77, 1);
    EXPECT_EQ(dummy, oe::GUILayoutUtility::GetRect(none, style, nullptr));
    EXPECT_EQ(dummy, oe::GUILayoutUtility::GetRect(none, style, nullptr));
    oe::GUIUtility::EndGUI(1);

    Current(IMGUI::kRepaint);
    oe::GUIUtility::BeginGUI(0, 77, 1);
    // The top level is a column: two entries of 50 x 20 stand at y = 0 and y = 20.
    EXPECT_EQ(oe::Rect(0, 0, 50, 20), oe::GUILayoutUtility::GetRect(none, style, nullptr));
    EXPECT_EQ(oe::Rect(0, 20, 50, 20), oe::GUILayoutUtility::GetRect(none, style, nullptr));
    // A control the layout event did not record runs past the tree.
    EXPECT_EQ("ArgumentException", Raised([&] { oe::GUILayoutUtility::GetRect(none, style, nullptr); }));
    oe::GUIUtility::EndGUI(1);
}

// The system type object of a script class, as a script's typeof gives it.
template <class T> corvid::ReflectionType* TypeObject()
{
    return corvid_type_get_object(const_cast<corvid::Type*>(&corvid::ClassOf<T>::Get()->byValType));
}

TEST_F(IMGUIScriptTest, ALayoutGroupOfAnotherTypeIsMadeInTheLayoutEventAndResumedAfterIt)
{
    // Only GUILayoutGroup and the classes derived from it make groups.
    EXPECT_EQ(corvid::ClassOf<oe::GUIScrollGroup>::Get(),
              oe::GUILayoutUtility::CreateGUILayoutGroupInstanceOfType(TypeObject<oe::GUIScrollGroup>())->klass);
    EXPECT_EQ(corvid::ClassOf<oe::GUILayoutGroup>::Get(),
              oe::GUILayoutUtility::CreateGUILayoutGroupInstanceOfType(TypeObject<oe::GUILayoutGroup>())->klass);
    // An entry is not a group, so making one from its type is refused with an exception and not
    // cast to something it is not.
    EXPECT_EQ("ArgumentException",
              Raised([] { oe::GUILayoutUtility::CreateGUILayoutGroupInstanceOfType(TypeObject<oe::GUILayoutEntry>()); }));

    oe::GUIStyle* none = oe::GUIStyle::get_none();
    oe::GUILayoutGroup* made = nullptr;
    Current(IMGUI::kLayout);
    oe::GUIUtility::BeginGUI(0, 78, 1);
    // In the layout event the group is created with the class asked for. The pointer is kept to
    // recognise it in the next pass.
    made = oe::GUILayoutUtility::BeginLayoutGroup(none, nullptr, TypeObject<oe::GUIScrollGroup>());
    oe::GUILayoutUtility::EndLayoutGroup();
    oe::GUIUtility::EndGUI(1);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(corvid::ClassOf<oe::GUIScrollGroup>::Get(), made->klass);

    Current(IMGUI::kRepaint);
    oe::GUIUtility::BeginGUI(0, 78, 1);
    // After the layout event no new group is made: the recorded one comes back, with the sizes and
    // the cursor it holds.
    EXPECT_EQ(made, oe::GUILayoutUtility::BeginLayoutGroup(none, nullptr, TypeObject<oe::GUIScrollGroup>()));
    oe::GUILayoutUtility::EndLayoutGroup();
    oe::GUIUtility::EndGUI(1);
}

TEST_F(IMGUIScriptTest, ARowLaysItsEntriesSideBySideAndAnExtraEndLeavesNoTopLevel)
{
    oe::GUIStyle* style = oe::GUIStyle::New();
    NativeStyle(style).m_FixedWidth = 30.0f;
    NativeStyle(style).m_FixedHeight = 10.0f;
    oe::GUIContent* none = oe::GUIContent::get_none();
    // One complete pass with a row of two entries. The same id in both runs connects the repaint
    // with the layout recorded before it.
    auto pass = [&](int type)
    {
        Current(type);
        oe::GUIUtility::BeginGUI(0, 78, 1);
        oe::GUILayout::BeginHorizontal(nullptr);
        const oe::Rect first = oe::GUILayoutUtility::GetRect(none, style, nullptr);
        const oe::Rect second = oe::GUILayoutUtility::GetRect(none, style, nullptr);
        oe::GUILayout::EndHorizontal();
        oe::GUIUtility::EndGUI(1);
        return std::make_pair(first, second);
    };
    // The result of the layout pass is dropped, as the rectangles it returns are placeholders.
    pass(IMGUI::kLayout);
    const auto placed = pass(IMGUI::kRepaint);
    EXPECT_EQ(oe::Rect(0, 0, 30, 10), placed.first);
    EXPECT_EQ(oe::Rect(30, 0, 30, 10), placed.second);

    Current(IMGUI::kLayout);
    oe::GUIUtility::BeginGUI(0, 78, 1);
    oe::GUILayout::BeginHorizontal(nullptr);
    oe::GUILayout::EndHorizontal();
    // One end more than there were beginnings. It takes the top level group itself off the stack,
    // and current then has no top level.
    oe::GUILayout::EndHorizontal();
    EXPECT_EQ(nullptr, oe::GUILayoutUtility::current->topLevel);
}
TEST_F(IMGUIDispatchTest, ADestroyedBehavioursLayoutCacheGoesWithIt)
{
    MonoBehaviour* probe = AddProbe();
    AddProbe(); // keeps the dispatch running
    // Read before the behaviour is destroyed, as the cache is looked up by this id afterwards.
    const int32_t id = probe->GetInstanceID();
    Send(IMGUI::kMouseDown, 50, 20);
    oe::LayoutCache* cache = nullptr;
    EXPECT_TRUE(oe::GUILayoutUtility::s_StoredLayouts->TryGetValue(id, cache));
    DestroyObjectHighLevel(probe);
    // Another event is sent before the second check, so the dispatch gets a turn in which the
    // destroyed behaviour is noticed and its layout forgotten. The second probe is what keeps that
    // dispatch going.
    Send(IMGUI::kMouseDown, 50, 20);
    EXPECT_FALSE(oe::GUILayoutUtility::s_StoredLayouts->TryGetValue(id, cache));
}
TEST_F(IMGUIDispatchTest, TheDisplayAttributeOnOnGUIChoosesTheDisplaysItRunsOn)
{
    // -1 stands for no attribute, be it that the method has none or that there is no such method.
    // The native query turns it into 1, the mask of display 0, while the attribute's own value of
    // 2 passes unchanged.
    EXPECT_EQ(-1, oe::GUITargetAttribute::GetGUITargetAttrValue(oe::TypeOf<GUIProbe>(), corvid::NewString("OnGUI")));
    EXPECT_EQ(-1, oe::GUITargetAttribute::GetGUITargetAttrValue(oe::TypeOf<SecondDisplayProbe>(),
                                                                corvid::NewString("Missing")));
    EXPECT_EQ(1, m_Module.QueryGUIDisplayTarget(reinterpret_cast<ScriptingClass*>(ProbeClass<GUIProbe>())));
    EXPECT_EQ(2, m_Module.QueryGUIDisplayTarget(reinterpret_cast<ScriptingClass*>(ProbeClass<SecondDisplayProbe>())));

    AddProbe<SecondDisplayProbe>();
    // The event belongs to display 0, and the mask 2 does not include it, so OnGUI is not called
    // at all.
    Send(IMGUI::kMouseDown, 50, 20);
    EXPECT_EQ(0, GUIProbe::s_Calls);
}
TEST_F(IMGUIScriptTest, AWindowFunctionRunsInTheWindowsOwnLayoutAtTheForcedSize)
{
    const corvid::Class* probe = corvid::ClassOf<WindowProbe>::Get();
    const corvid::Method* contents = nullptr;
    // Searches the class's method table for the method the delegate needs; the assertion after the
    // loop catches a registration under another name.
    for (uint32_t m = 0; m < probe->methodCount; ++m)
        if (std::string(probe->methods[m].name) == "Contents")
            contents = &probe->methods[m];
    ASSERT_NE(nullptr, contents);
    IMGUI::GUIWindowCall call;
    // The target is null because the method is static. The delegate has the script type
    // WindowFunction that CallWindowDelegate passes on to.
    call.function =
        reinterpret_cast<ScriptingObjectPtr>(corvid::Delegate::Create<oe::WindowFunction>(nullptr, contents));
    call.id = 5;
    // With the size forced, the window's layout has to take exactly 100 x 50, whatever its
    // contents would need.
    call.forceRect = true;
    call.width = 100.0f;
    call.height = 50.0f;
    call.style = reinterpret_cast<ScriptingObjectPtr>(oe::GUIStyle::get_none());
    WindowProbe::s_Calls = 0;

    // The layout event is the one in which the window's layout is created, and the checks below
    // read that layout.
    Current(IMGUI::kLayout);
    ScriptingObject* exception = nullptr;
    ASSERT_NE(nullptr, GetGUIScriptHooks().callWindowDelegate);
    EXPECT_TRUE(GetGUIScriptHooks().callWindowDelegate(call, &exception));
    EXPECT_EQ(1, WindowProbe::s_Calls);
    EXPECT_EQ(5, WindowProbe::s_LastID);
    oe::LayoutCache* cache = nullptr;
    // Windows have a cache of their own keyed by window id, so a window with id 5 does not disturb
    // the layout of a behaviour with the same number.
    ASSERT_TRUE(oe::GUILayoutUtility::s_StoredWindows->TryGetValue(5, cache));
    EXPECT_EQ(5, cache->topLevel->windowID);
    EXPECT_EQ(100.0f, cache->topLevel->rect.width);
    EXPECT_EQ(50.0f, cache->topLevel->rect.height);

    // A null function begins the window and then fails with a null reference.
    call.function = nullptr;
    // The hook returns false and hands the exception over instead of logging it, so the caller can
    // tell an early exit from an error.
    EXPECT_FALSE(GetGUIScriptHooks().callWindowDelegate(call, &exception));
    EXPECT_NE(nullptr, exception);
}

TEST_F(IMGUIScriptTest, AWordWrappingLabelIsMeasuredAtTheWidthItWasGiven)
{
    text_rendering_tests::FakeFont font; // 10 units a character
    oe::GUIStyle* style = oe::GUIStyle::New();
    // The font is set by instance id, as the style holds a reference to it and not a pointer.
    NativeStyle(style).m_Font.SetInstanceID(font.font->GetInstanceID());
    NativeStyle(style).m_WordWrap = true;
    NativeStyle(style).m_FixedWidth = 40.0f;
    ASSERT_TRUE(style->get_isHeightDependantOnWidth());
    oe::GUIContent* content = oe::GUIContent::Temp(corvid::NewString("several words that wrap over lines"));
    // At 40 units a line holds 4 characters of 10 units, so the text has to wrap. At 1000 its 34
    // characters, 340 units, fit on a single line, which gives the smaller height to compare with.
    const float wrapped = style->CalcHeight(content, 40.0f);
    EXPECT_GT(wrapped, style->CalcHeight(content, 1000.0f));
    auto pass = [&](int type)
    {
        Current(type);
        oe::GUIUtility::BeginGUI(0, 79, 1);
        const oe::Rect placed = oe::GUILayoutUtility::GetRect(content, style, nullptr);
        if (type == IMGUI::kLayout)
        {
            // A label whose height depends on its width is recorded by a special entry class,
            // because its height can be calculated only after the widths have been set.
            oe::GUILayoutEntry* entry = oe::GUILayoutUtility::current->topLevel->entries->Get(0);
            EXPECT_EQ(corvid::ClassOf<oe::GUIWordWrapSizer>::Get(), entry->klass);
        }
        oe::GUIUtility::EndGUI(1);
        return placed;
    };
    pass(IMGUI::kLayout);
    const oe::Rect placed = pass(IMGUI::kRepaint);
    // The height has to be the one measured at the width of 40 that the layout gave the label, not
    // the height of an unwrapped line.
    EXPECT_EQ(40.0f, placed.width);
    EXPECT_EQ(wrapped, placed.height);
    // The cached meshes go before the font they were made with.
    TextRenderingPrivate::TextMeshGeneratorImpl::Flush();
}

TEST_F(IMGUIScriptTest, TakingAndReleasingTheHotControlReachesTheScriptCaptureNotices)
{
    ASSERT_NE(nullptr, GetGUIScriptHooks().takeCapture);
    ASSERT_NE(nullptr, GetGUIScriptHooks().removeCapture);
    ScriptingClassPtr utility =
        reinterpret_cast<ScriptingClassPtr>(const_cast<corvid::Class*>(corvid::ClassOf<oe::GUIUtility>::Get()));
    EXPECT_NE(nullptr, scripting_class_get_method_from_name(utility, "TakeCapture", 0));
    EXPECT_NE(nullptr, scripting_class_get_method_from_name(utility, "RemoveCapture", 0));
    // Remembers the number of messages. The capture hooks log their own exceptions, so an
    // unchanged count at the end shows that both ran through.
    const size_t logged = Logged().size();
    // 41 is an arbitrary id. Going from 0 to a control and back to 0 covers taking the capture as
    // well as releasing it.
    oe::GUIUtility::set_hotControl(41);
    EXPECT_EQ(41, oe::GUIUtility::get_hotControl());
    oe::GUIUtility::set_hotControl(0);
    EXPECT_EQ(0, oe::GUIUtility::get_hotControl());
    // Both notices were found and ran without a logged failure.
    EXPECT_EQ(logged, Logged().size());
}

// The built-in skin as the data builder writes it, read back through the
// built-in resource table as the player reads "orrery default resources".
class IMGUIBuiltinSkinTest : public IMGUIScriptSide
{
protected:
    // Puts a persistent manager of its own in place of the current one, so that the built-in
    // resource file can be a temporary file. What is replaced is remembered first and restored by
    // TearDown.
    void SetUp() override
    {
        IMGUIScriptSide::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_Folder.Start("orrery_skin"));
        m_Builtins = GetBuiltinResourceManager();
        ASSERT_NE(nullptr, m_Builtins);
        m_PreviousPersistence = GetObjectPersistence();
        m_PreviousFiles = GetGlobalManagerFiles();
        m_Manager = ORRERY_NEW(PathNamePersistentManager, kMemManager)(kMemManager);
        SetObjectPersistence(m_Manager);
        SetGlobalManagerFiles(m_Manager);
        // The skin's styles are written through the GUI module's style class.
        if (GetIIMGUI() == nullptr)
        {
            SetIIMGUI(&m_Module);
            m_PublishedModule = true;
        }
        // The player's script manager opens the GUI's assembly by name, as the
        // skin's script names it; the shared fixture's does not.
        m_Mono = GetMonoManagerPtr();
        ASSERT_NE(nullptr, m_Mono);
        // The original list is kept for TearDown. Setting names alone does nothing visible; the
        // script manager opens the assemblies in AwakeFromLoad.
        m_Assemblies = m_Mono->GetAssemblyNames();
        std::vector<core::string> names = m_Assemblies;
        names.push_back(core::string("OrreryEngine.IMGUIModule.dll"));
        m_Mono->SetAssemblyNames(names);
        m_Mono->AwakeFromLoad(kDidLoadFromDisk);
        // The style rows of the field tables need the GUI's style class, which
        // the bindings publish after the runtime built the tables.
        AddCommonTransferFunctionsToScriptingTraitsCache();
    }
    void TearDown() override
    {
        // The manager is null when SetUp stopped at a failed assertion, and there is nothing to
        // put back then.
        if (m_Manager != nullptr)
        {
            // Objects read from the temporary file go first, while the manager that loaded them is
            // still in place. The previous managers are then restored before this one is deleted,
            // so nothing points at it afterwards.
            file_folder_test_support::UnloadObjectsLoadedFromFiles();
            SetObjectPersistence(m_PreviousPersistence);
            SetGlobalManagerFiles(m_PreviousFiles);
            ORRERY_DELETE(m_Manager, kMemManager);
            if (m_Builtins != nullptr)
                m_Builtins->InitializeResources(); // against the previous files again
        }
        if (m_Mono != nullptr && !m_Assemblies.empty())
        {
            m_Mono->SetAssemblyNames(m_Assemblies);
            m_Mono->AwakeFromLoad(kDidLoadFromDisk);
        }
        // Withdrawn because m_Module is a member of this fixture and ends with it.
        if (m_PublishedModule)
            SetIIMGUI(nullptr);
        m_Folder.Stop();
        IMGUIScriptSide::TearDown();
    }

    // The skin's script and record over two of its tiles, as the built-in file,
    // at `name` in the folder. `change` edits the bound skin before it is
    // written; `withoutRuntime` writes the record as a build without the managed
    // runtime does.
    void WriteSkinFile(const char* name, const std::function<void(oe::GUISkin&)>& change, bool withoutRuntime)
    {
        SkinTiles tiles;
        std::vector<Object*> made;
        SerializedFileWriter writer;
        // Without type trees the file does not describe its own fields, so the reader depends on
        // the layout of the class. That makes the exact order and size of the written styles
        // matter.
        writer.SetEnableTypeTrees(false);
        // The numbers are the ids of the tiles within the file. Only two of the tiles are written,
        // which also gives the skin states whose tile is missing.
        const std::pair<int64_t, const char*> kTiles[] = {{11006, "GameSkin/button.png"},
                                                          {11003, "GameSkin/button hover.png"}};
        for (const auto& [fileID, tileName] : kTiles)
        {
            Texture* tile = BuildTextureForResource(tileName);
            ASSERT_NE(nullptr, tile) << tileName;
            made.push_back(tile);
            tiles.emplace_back(tileName, tile);
            ASSERT_TRUE(writer.AddObject(fileID, *tile));
        }
        // The tiles have to be in the writer already, since the skin's styles refer to them. The
        // objects made here join the list, so the loops below can edit and destroy them.
        ASSERT_TRUE(AddBuiltinSkin(writer, tiles, made, withoutRuntime));
        // The edit comes before WriteToFile and so ends up in the file. The type test picks the
        // skin out of the tiles and the script.
        for (Object* object : made)
            if (change && object->Is<MonoBehaviour>())
                change(*reinterpret_cast<oe::GUISkin*>(static_cast<MonoBehaviour*>(object)->GetInstance()));
        EXPECT_TRUE(writer.WriteToFile(m_Folder.Path(name).c_str()));
        // Destroys the originals, so what a test finds later was read from the file and is not the
        // object that was written.
        for (Object* object : made)
            DestroySingleObject(object);
    }
    void WriteBuiltinFile(const std::function<void(oe::GUISkin&)>& change = nullptr, bool withoutRuntime = false)
    {
        ASSERT_NO_FATAL_FAILURE(WriteSkinFile("orrery default resources", change, withoutRuntime));
        m_Path = m_Folder.Path("orrery default resources");
        // The remap has to be in place before the table is rebuilt, because InitializeResources
        // reads the file through that path.
        m_Manager->SetPathRemap("library/orrery default resources", m_Path);
        m_Builtins->InitializeResources();
    }
    std::vector<char> ReadFile(const char* name)
    {
        // Binary mode, so that no line ending is translated: the bytes are compared one by one.
        std::ifstream in(m_Folder.Path(name).c_str(), std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    file_folder_test_support::TemporaryFileFolder m_Folder;
    BuiltinResourceManager* m_Builtins = nullptr;
    PersistentManager* m_Manager = nullptr;
    IObjectPersistence* m_PreviousPersistence = nullptr;
    IGlobalManagerFiles* m_PreviousFiles = nullptr;
    MonoManager* m_Mono = nullptr;
    std::vector<core::string> m_Assemblies;
    IMGUIModule m_Module;
    bool m_PublishedModule = false;
    core::string m_Path;
};

TEST_F(IMGUIBuiltinSkinTest, TheDefaultSkinIsFoundWithItsTwentyStylesOverTheTiles)
{
    ASSERT_NO_FATAL_FAILURE(WriteBuiltinFile());
    // Counted before the request and compared after it, as earlier tests may have logged the same
    // message.
    const int reported = CountLogged("Failed to find default skin in editor resources!");
    auto* skin = static_cast<oe::GUISkin*>(oe::GUIUtility::GetDefaultSkin());
    ASSERT_NE(nullptr, skin);
    EXPECT_EQ(reported, CountLogged("Failed to find default skin in editor resources!"));

    // This list and the names below are matched by position, so a style added to one needs its
    // name at the same place in the other. Both have twenty entries.
    const oe::GUIStyle* styles[] = {skin->m_box,
                                    skin->m_button,
                                    skin->m_toggle,
                                    skin->m_label,
                                    skin->m_textField,
                                    skin->m_textArea,
                                    skin->m_window,
                                    skin->m_horizontalSlider,
                                    skin->m_horizontalSliderThumb,
                                    skin->m_verticalSlider,
                                    skin->m_verticalSliderThumb,
                                    skin->m_horizontalScrollbar,
                                    skin->m_horizontalScrollbarThumb,
                                    skin->m_horizontalScrollbarLeftButton,
                                    skin->m_horizontalScrollbarRightButton,
                                    skin->m_verticalScrollbar,
                                    skin->m_verticalScrollbarThumb,
                                    skin->m_verticalScrollbarUpButton,
                                    skin->m_verticalScrollbarDownButton,
                                    skin->m_ScrollView};
    const char* const kNames[] = {"box",
                                  "button",
                                  "toggle",
                                  "label",
                                  "textfield",
                                  "textarea",
                                  "window",
                                  "horizontalslider",
                                  "horizontalsliderthumb",
                                  "verticalslider",
                                  "verticalsliderthumb",
                                  "horizontalscrollbar",
                                  "horizontalscrollbarthumb",
                                  "horizontalscrollbarleftbutton",
                                  "horizontalscrollbarrightbutton",
                                  "verticalscrollbar",
                                  "verticalscrollbarthumb",
                                  "verticalscrollbarupbutton",
                                  "verticalscrollbardownbutton",
                                  "scrollview"};
    for (size_t i = 0; i < 20; ++i)
    {
        // A managed style may exist without a native record, so both are checked before the name
        // is read.
        const GUIStyle* native = styles[i] ? static_cast<const GUIStyle*>(styles[i]->m_Ptr.value) : nullptr;
        ASSERT_NE(nullptr, native) << kNames[i];
        EXPECT_EQ(kNames[i], std::string(native->m_Name.c_str()));
    }

    // The button's states point at their tiles in the built-in file; a state
    // without a tile has none.
    const GUIStyle& button = *static_cast<const GUIStyle*>(skin->m_button->m_Ptr.value);
    const Orrery::Type* texture2D = Orrery::Type::FindTypeByName("Texture2D");
    // A style refers to its background by instance id. The id has to be the one the resource table
    // gives for the tile's name, which proves that the reference was resolved within the built-in
    // file.
    EXPECT_EQ(m_Builtins->GetResourceInstanceID(texture2D, "GameSkin/button.png"),
              button.m_Normal.m_Background.GetInstanceID());
    EXPECT_EQ(m_Builtins->GetResourceInstanceID(texture2D, "GameSkin/button hover.png"),
              button.m_Hover.m_Background.GetInstanceID());
    // Turning the reference into a pointer loads the tile, and its width of 12 shows that real
    // image data stands behind the id.
    Texture* tile = PPtr<Texture>(button.m_Normal.m_Background.GetInstanceID());
    ASSERT_NE(nullptr, tile);
    EXPECT_EQ(12, tile->GetDataWidth());
    // No tile was written for this state, so its reference must be empty and not point at a
    // neighbour.
    EXPECT_EQ(0, button.m_Active.m_Background.GetInstanceID());
    EXPECT_EQ(4, button.m_Border.left);
    EXPECT_EQ(4, button.m_Alignment); // middle centre
    // The thumb has a fixed width and does not stretch, values that differ from a new style and so
    // must have come from the record.
    const GUIStyle& thumb = *static_cast<const GUIStyle*>(skin->m_horizontalSliderThumb->m_Ptr.value);
    EXPECT_EQ(10.0f, thumb.m_FixedWidth);
    EXPECT_FALSE(thumb.m_StretchWidth);
    EXPECT_TRUE(static_cast<const GUIStyle*>(skin->m_label->m_Ptr.value)->m_WordWrap);
}
TEST_F(IMGUIBuiltinSkinTest, AStyleMissingFromTheRecordLoadsAsADefaultStyle)
{
    // Removes the managed style just before the file is written, so the record contains no button
    // of its own.
    ASSERT_NO_FATAL_FAILURE(WriteBuiltinFile([](oe::GUISkin& skin) { skin.m_button = nullptr; }));
    auto* skin = static_cast<oe::GUISkin*>(oe::GUIUtility::GetDefaultSkin());
    ASSERT_NE(nullptr, skin);
    // The loaded field is not null: scripts can use the style without a test, and it has the
    // values of a newly constructed one.
    ASSERT_NE(nullptr, skin->m_button);
    const GUIStyle& button = *static_cast<const GUIStyle*>(skin->m_button->m_Ptr.value);
    const GUIStyle defaults;
    EXPECT_EQ(std::string(defaults.m_Name.c_str()), std::string(button.m_Name.c_str()));
    EXPECT_EQ(0, button.m_Normal.m_Background.GetInstanceID());
    EXPECT_EQ(defaults.m_Border.left, button.m_Border.left);
    EXPECT_EQ(defaults.m_StretchWidth, button.m_StretchWidth);
    // The styles after it are read from their own places.
    EXPECT_EQ("toggle", std::string(static_cast<const GUIStyle*>(skin->m_toggle->m_Ptr.value)->m_Name.c_str()));
}

// A record cut short after its first style: the styles it lacks load as
// default styles, the one it holds is read, and the skin is still found.
TEST_F(IMGUIBuiltinSkinTest, ARecordCutShortLoadsTheStylesItLacksAsDefaults)
{
    // Builds the file by hand and not through AddBuiltinSkin, because that would write a complete
    // record.
    std::vector<Object*> made;
    SerializedFileWriter writer;
    writer.SetEnableTypeTrees(false);
    // The record refers to its class through this script object, whose name, namespace and
    // assembly lead the reader to GUISkin.
    MonoScript* script = Object::Produce<MonoScript>();
    script->Init("GUISkin", "OrreryEngine", "OrreryEngine.IMGUIModule.dll", 0);
    made.push_back(script);
    ASSERT_TRUE(writer.AddObject(kBuiltinSkinScriptFileID, *script));
    MonoBehaviour* skinRecord = Object::Produce<MonoBehaviour>();
    skinRecord->SetName("GameSkin");
    skinRecord->SetScriptReferenceForBuild(PPtr<MonoScript>(script));
    made.push_back(skinRecord);
    // The callback writes the fields itself and stops after the font and the first style, so the
    // data ends where the reader expects the second one.
    ASSERT_TRUE(writer.AddObject(kBuiltinSkinFileID, *skinRecord,
                                 [](StreamedBinaryWrite& transfer)
                                 {
                                     PPtr<Object> font;
                                     transfer.Transfer(font, "m_Font");
                                     GUIStyle box;
                                     box.m_Name = "box";
                                     transfer.Transfer(box, "m_box");
                                 }));
    m_Path = m_Folder.Path("orrery default resources");
    ASSERT_TRUE(writer.WriteToFile(m_Path.c_str()));
    // Destroyed before the file is read, so the skin cannot be found in memory instead.
    for (Object* object : made)
        DestroySingleObject(object);
    m_Manager->SetPathRemap("library/orrery default resources", m_Path);
    m_Builtins->InitializeResources();

    auto* skin = static_cast<oe::GUISkin*>(oe::GUIUtility::GetDefaultSkin());
    ASSERT_NE(nullptr, skin);
    ASSERT_NE(nullptr, skin->m_box);
    EXPECT_EQ("box", std::string(static_cast<const GUIStyle*>(skin->m_box->m_Ptr.value)->m_Name.c_str()));
    const GUIStyle defaults;
    // The style that follows the box in the skin's list and the last one of that list: both lie
    // beyond the end of the data and must exist with default values.
    for (oe::GUIStyle* style : {skin->m_button, skin->m_ScrollView})
    {
        ASSERT_NE(nullptr, style);
        EXPECT_EQ(std::string(defaults.m_Name.c_str()),
                  std::string(static_cast<const GUIStyle*>(style->m_Ptr.value)->m_Name.c_str()));
    }
}

// The data builder program starts no managed runtime: its natively written
// record must be the bytes the bound class writes, or the player would read
// every style after a difference from the wrong place.
TEST_F(IMGUIBuiltinSkinTest, WithoutTheRuntimeTheRecordHasTheBoundClasssBytesAndIsFound)
{
    // The same skin is written twice, first through the bound class and then without the runtime.
    // Only the second goes to the built-in path, so the skin loaded further down is the one that
    // has to prove itself.
    ASSERT_NO_FATAL_FAILURE(WriteSkinFile("bound", nullptr, false));
    ASSERT_NO_FATAL_FAILURE(WriteBuiltinFile(nullptr, true));
    const std::vector<char> bound = ReadFile("bound");
    const std::vector<char> native = ReadFile("orrery default resources");
    ASSERT_FALSE(bound.empty());
    // The comparison stops at the end of the shorter file, as running on would read past it. The
    // sizes are compared separately, and the position of the first difference is printed to help
    // find the field at fault.
    const size_t common = std::min(bound.size(), native.size());
    const size_t difference =
        size_t(std::mismatch(bound.begin(), bound.begin() + common, native.begin()).first - bound.begin());
    EXPECT_EQ(bound.size(), native.size());
    EXPECT_EQ(common, difference) << "the files first differ at byte " << difference;

    const int reported = CountLogged("Failed to find default skin in editor resources!");
    // Equal bytes are not enough: the record must also be found by its name and bound to its
    // script, which is checked down to the last style of the list.
    auto* skin = static_cast<oe::GUISkin*>(oe::GUIUtility::GetDefaultSkin());
    ASSERT_NE(nullptr, skin);
    EXPECT_EQ(reported, CountLogged("Failed to find default skin in editor resources!"));
    ASSERT_NE(nullptr, skin->m_ScrollView);
    EXPECT_EQ("scrollview", std::string(static_cast<const GUIStyle*>(skin->m_ScrollView->m_Ptr.value)->m_Name.c_str()));
    const GUIStyle& button = *static_cast<const GUIStyle*>(skin->m_button->m_Ptr.value);
    EXPECT_EQ(m_Builtins->GetResourceInstanceID(Orrery::Type::FindTypeByName("Texture2D"), "GameSkin/button hover.png"),
              button.m_Hover.m_Background.GetInstanceID());
}

// DrawTexture's records as the engine receives them: the draw call and the
// three GUI materials are replaced by stand-ins that tell them apart.
std::vector<oe::Internal_DrawTextureArguments>& DrawnTextures()
{
    // A local static list, created at the first use, to which a plain function registered as an
    // internal call has access.
    static std::vector<oe::Internal_DrawTextureArguments> s_Drawn;
    return s_Drawn;
}
void RecordDrawTexture(oe::Internal_DrawTextureArguments* arguments)
{
    // Copies the record, because the argument points at storage of the caller that ends with the
    // draw call.
    DrawnTextures().push_back(*arguments);
}
// Managed materials without engine objects, in static storage the collector scans.
oe::Material* g_GUIMaterials[3] = {};
// These three replace the material getters. The positions are fixed: 0 for blending, 1 for the
// opaque copy and 2 for rounded rectangles and borders.
corvid::Object* BlendMaterial()
{
    return g_GUIMaterials[0];
}
corvid::Object* BlitMaterial()
{
    return g_GUIMaterials[1];
}
corvid::Object* RoundedMaterial()
{
    return g_GUIMaterials[2];
}

TEST_F(IMGUIScriptTest, DrawTextureSendsOneRecordPerRepaintWithTheMaterialAndRectanglesOfItsForm)
{
    // Needed because the test creates a real Texture2D from the script side, and the suite's
    // set-up does not register the texture calls.
    RegisterTextureBindings();
    // Before the first draw resolves the calls: the last registration wins.
    binding_support::AddInternalCall(
        "OrreryEngine.Graphics::Internal_DrawTexture(OrreryEngine.Internal_DrawTextureArguments&)",
        reinterpret_cast<const void*>(&RecordDrawTexture));
    binding_support::AddInternalCall("OrreryEngine.GUI::get_blendMaterial()",
                                     reinterpret_cast<const void*>(&BlendMaterial));
    binding_support::AddInternalCall("OrreryEngine.GUI::get_blitMaterial()",
                                     reinterpret_cast<const void*>(&BlitMaterial));
    binding_support::AddInternalCall("OrreryEngine.GUI::get_roundedRectMaterial()",
                                     reinterpret_cast<const void*>(&RoundedMaterial));
    // Allocated without running a constructor, as only the identity of the three objects matters:
    // a case compares pointers and does not draw.
    for (oe::Material*& material : g_GUIMaterials)
        material = oe::math_support::AllocateManaged<oe::Material>();
    oe::Material* const kBlendMaterial = g_GUIMaterials[0];
    oe::Material* const kBlitMaterial = g_GUIMaterials[1];
    oe::Material* const kRoundedMaterial = g_GUIMaterials[2];
    DrawnTextures().clear();
    oe::Texture2D* square = oe::Texture2D::New(64, 64);
    const oe::Rect wide(10, 20, 200, 100);

    // Outside repaint nothing is drawn, and a missing image is not even reported.
    const size_t logged = Logged().size();
    Current(IMGUI::kLayout);
    oe::GUI::DrawTexture(wide, nullptr);
    oe::GUI::DrawTexture(wide, square);
    Current(IMGUI::kRepaint);
    oe::GUI::DrawTexture(wide, nullptr);
    EXPECT_TRUE(DrawnTextures().empty());
    EXPECT_EQ(logged + 1, Logged().size());
    EXPECT_EQ(1, CountLogged("null texture passed to GUI.DrawTexture"));

    // One form of the draw call with the record it should produce. The call is stored as a
    // function so that the loop can run it after the list has been cleared.
    struct Case
    {
        const char* form;
        std::function<void()> draw;
        oe::Rect screen, source;
        oe::Material* material;
        oe::Color32 colour;
        float border;
    };
    // Green as the GUI color shows which forms are tinted by it. The border form brings its own
    // red and has to come out as 255, 0, 0.
    oe::GUI::set_color(oe::Color(0, 1, 0, 1));
    // The wide rectangle is 200 x 100. Fitted, the square image becomes 100 wide and starts at 10
    // + 50 = 60. Cropped, it shows its middle half from 0.25 on. Drawing without blending selects
    // the second material, and a border width selects the third.
    const Case cases[] = {
        // The image's own aspect (1) fitted into the wide rectangle, tinted by GUI.color.
        {"fit", [&] { oe::GUI::DrawTextureScaled(wide, square, 2); }, oe::Rect(60, 20, 100, 100), oe::Rect(0, 0, 1, 1),
         kBlendMaterial, oe::Color32(0, 255, 0, 255), 0},
        {"crop, opaque", [&] { oe::GUI::DrawTextureBlended(wide, square, 1, false); }, wide,
         oe::Rect(0, 0.25f, 1, 0.5f), kBlitMaterial, oe::Color32(0, 255, 0, 255), 0},
        // A given aspect of 2 fills the wide rectangle exactly.
        {"aspect", [&] { oe::GUI::DrawTextureAspect(wide, square, 2, true, 2.0f); }, wide, oe::Rect(0, 0, 1, 1),
         kBlendMaterial, oe::Color32(0, 255, 0, 255), 0},
        {"border", [&] { oe::GUI::DrawTextureBorder(wide, square, 0, true, 0, oe::Color(1, 0, 0, 1), 2, 0); }, wide,
         oe::Rect(0, 0, 1, 1), kRoundedMaterial, oe::Color32(255, 0, 0, 255), 2},
        // An unknown scale mode leaves both rectangles zero: nothing visible.
        {"mode 3", [&] { oe::GUI::DrawTextureScaled(wide, square, 3); }, oe::Rect(), oe::Rect(), kBlendMaterial,
         oe::Color32(0, 255, 0, 255), 0},
    };
    for (const Case& c : cases)
    {
        // Cleared for every case, so the count of 1 after the call means one record per draw and
        // not a sum.
        DrawnTextures().clear();
        c.draw();
        ASSERT_EQ(1u, DrawnTextures().size()) << c.form;
        const oe::Internal_DrawTextureArguments& drawn = DrawnTextures().front();
        EXPECT_EQ(c.screen, drawn.screenRect) << c.form;
        EXPECT_EQ(c.source, drawn.sourceRect) << c.form;
        EXPECT_EQ(c.material, drawn.material) << c.form;
        EXPECT_EQ(static_cast<oe::Texture*>(square), drawn.texture) << c.form;
        // The four channels are compared as integers in an array, which lets a failure print them
        // as readable numbers.
        EXPECT_EQ((std::array<int, 4>{c.colour.r, c.colour.g, c.colour.b, c.colour.a}),
                  (std::array<int, 4>{drawn.color.r, drawn.color.g, drawn.color.b, drawn.color.a}))
            << c.form;
        EXPECT_EQ(c.border, drawn.borderWidths.w) << c.form;
        EXPECT_EQ(0.0f, drawn.cornerRadiuses.x) << c.form;
        EXPECT_EQ(0, drawn.pass + drawn.leftBorder + drawn.rightBorder + drawn.topBorder + drawn.bottomBorder)
            << c.form;
    }
    // The tint is kept in the GUI state and would color what later tests draw, so white is put
    // back.
    oe::GUI::set_color(oe::Color(1, 1, 1, 1));
}
} // namespace imgui_script_tests
