// The standalone module over scripted input: taps and clicks with their
// counts, a touch cancelled in its frame, a drag by a parent cancelling the
// child's click, and the repeat timing of a held move; the touch-only module's
// simulated touch, its activation and its end of a drag on losing focus.
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/PointerInputModules.h"
#include "Scripts/UI/Tests/EventTestScripts.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "Scripts/UI/UIAssembly.h"

#include <string>
#include <vector>

namespace standalone_input_module_tests
{
namespace oe = OrreryEngine;
namespace es = OrreryEngine::EventSystems;
using es::EventSystem;
using es::StandaloneInputModule;
using event_test_scripts::FakeInput;
using event_test_scripts::FakeRaycaster;
using event_test_scripts::RecordingHandler;
using event_test_scripts::SetUnscaledTime;
using ui_test_support::Seen;

// Drives an event system one frame at a time with scripted input and compares the handler calls,
// in order, with an exact list. A test sets fields of the fake input and the raycaster's target,
// then Frame empties the record, sets the clock and runs Update; the handlers add strings such as
// "b:down", which Frame returns. The record and the clock are shared by the tests, so set-up and
// tear-down reset them. The second fixture keeps this rig and puts the touch module in the
// standalone module's place.
constexpr int32_t kBegan = 0, kMoved = 1, kEnded = 3, kCancelled = 4;

class StandaloneInputModuleTest : public ui_test_support::UITest
{
protected:
    static void SetUpTestSuite()
    {
        UITest::SetUpTestSuite();
        event_test_scripts::InstallTestClock();
    }
    // The system, the module and the fake input sit on one object, the raycaster on another. A
    // test therefore begins with the module already current, an empty record and time 0, and its
    // first Frame is processed as real input.
    void SetUp() override
    {
        UITest::SetUp();
        SetUnscaledTime(0.0f);
        GameObject* go = m_SystemObject = NewGameObject("EventSystem");
        m_System =
            static_cast<EventSystem*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.EventSystems", "EventSystem"));
        m_Module = static_cast<StandaloneInputModule*>(
            AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.EventSystems", "StandaloneInputModule"));
        m_Input = static_cast<FakeInput*>(AddBehaviour(*go, "UITestScripts.dll", "UITests", "FakeInput"));
        // Put straight into the field so that the module reads the scripted input.
        m_Module->m_Input = m_Input;
        m_Raycaster = static_cast<FakeRaycaster*>(
            AddBehaviour(*NewGameObject("Raycaster"), "UITestScripts.dll", "UITests", "FakeRaycaster"));
        // The first frame activates the module without processing.
        m_Module->set_forceModuleActive(true);
        m_System->Update();
        Seen().clear();
    }
    void TearDown() override
    {
        SetUnscaledTime(0.0f);
        UITest::TearDown();
    }
    // T is just the static type of the result, while className picks the script class that is
    // created. The cast is unchecked, so the named class has to derive from T. The id becomes the
    // prefix of the recorded strings: "b" gives "b:down".
    template <class T = RecordingHandler> T* Handler(GameObject* go, const char* className, const char* id)
    {
        auto* handler = static_cast<T*>(AddBehaviour(*go, "UITestScripts.dll", "UITests", className));
        handler->m_Id = corvid::NewString(id);
        return handler;
    }
    oe::GameObject* Managed(GameObject* go) { return Script<oe::GameObject>(go); }
    // One frame with one touch (or none when phase is negative) at the time.
    std::vector<std::string> TouchFrame(float time, int32_t fingerId, float x, float y, int32_t phase)
    {
        // A negative phase leaves the earlier touch in its slot and hides it by a count of 0; the
        // finger and the position passed with it are then ignored.
        m_Input->m_TouchCount = phase < 0 ? 0 : 1;
        if (phase >= 0)
            m_Input->SetTouch(0, fingerId, x, y, phase);
        return Frame(time);
    }
    // Returns a copy, because the next frame empties the shared record. The message has to be
    // empty: a script exception in Update fails the test at this time instead of looking like a
    // frame without events.
    std::vector<std::string> Frame(float time)
    {
        Seen().clear();
        SetUnscaledTime(time);
        EXPECT_EQ("", Message([&] { m_System->Update(); })) << "at " << time;
        return Seen();
    }
    // Keeps the order and matches by substring, so "click" finds both "b:click1" and "b:click2".
    static std::vector<std::string> Only(const std::vector<std::string>& seen, const std::string& what)
    {
        std::vector<std::string> found;
        for (const std::string& s : seen)
            if (s.find(what) != std::string::npos)
                found.push_back(s);
        return found;
    }

    GameObject* m_SystemObject = nullptr;
    EventSystem* m_System = nullptr;
    StandaloneInputModule* m_Module = nullptr;
    FakeInput* m_Input = nullptr;
    FakeRaycaster* m_Raycaster = nullptr;
};

TEST_F(StandaloneInputModuleTest, ATapPressesReleasesAndClicksOnceAndOneFrameTapsToo)
{
    GameObject* button = NewGameObject("Button");
    Handler(button, "ClickHandler", "b");
    m_Raycaster->m_Target = Managed(button);

    EXPECT_EQ((std::vector<std::string>{"b:enter", "b:down"}), TouchFrame(0.0f, 3, 50, 50, kBegan));
    EXPECT_TRUE(TouchFrame(0.1f, 3, 50, 50, kMoved).empty()) << "held still: nothing";
    // The exit comes although the position is unchanged: a lifted finger no longer hovers over
    // anything.
    EXPECT_EQ((std::vector<std::string>{"b:up", "b:click1", "b:exit"}), TouchFrame(0.2f, 3, 50, 50, kEnded));
    EXPECT_TRUE(TouchFrame(0.3f, 0, 0, 0, -1).empty());
    EXPECT_EQ(nullptr, m_Module->GetLastPointerEventData(3)) << "a released touch's record is dropped";

    // Finger 4 is first seen in its ended phase, with no began before it. The press is still sent
    // before the release, so all five events come from a single Update, and the count is 1 again.
    EXPECT_EQ((std::vector<std::string>{"b:enter", "b:down", "b:up", "b:click1", "b:exit"}),
              TouchFrame(1.0f, 4, 50, 50, kEnded))
        << "a touch that begins and ends in one frame";
}

TEST_F(StandaloneInputModuleTest, ATouchCancelledInItsFrameGetsNoClickAndNoDrop)
{
    GameObject* parent = NewGameObject("Parent");
    GameObject* button = MakeRect("Button", nullptr, Vector2f(1, 1));
    Handler(button, "ClickHandler", "b");
    Handler(parent, "DragHandler", "p");
    m_Raycaster->m_Target = Managed(button);
    // The touch is first seen already cancelled. Not even enter and down are recorded, where an
    // ended phase in its place would give the full tap.
    EXPECT_TRUE(TouchFrame(0.0f, 1, 50, 50, kCancelled).empty());
}

TEST_F(StandaloneInputModuleTest, MousePressesOnTheSameObjectCountClicksWithinThreeTenthsOfASecond)
{
    GameObject* button = NewGameObject("Button");
    Handler(button, "ClickHandler", "b");
    m_Raycaster->m_Target = Managed(button);
    m_Input->m_MousePresent = true;
    m_Input->m_MousePosition = oe::Vector2(10, 10);
    struct Case
    {
        float gap;
        const char* second;
    };
    // The two gaps lie on either side of the limit, measured from press to press. Presses at 10.0
    // and 10.29 make a double click; presses at 15.0 and 15.31 are two single ones.
    const Case cases[] = {{0.29f, "b:click2"}, {0.31f, "b:click1"}};
    float t = 10.0f;
    for (const Case& c : cases)
    {
        std::vector<std::string> clicks;
        for (float start : {t, t + c.gap})
        {
            // A press takes two frames at the same time value, one with the button going down and
            // one with it coming up. The click belongs to the second, so the first frame's record
            // is not looked at.
            m_Input->m_MouseDown = true;
            Frame(start);
            m_Input->m_MouseDown = false;
            m_Input->m_MouseUp = true;
            for (const std::string& s : Only(Frame(start), "click"))
                clicks.push_back(s);
            m_Input->m_MouseUp = false;
        }
        EXPECT_EQ((std::vector<std::string>{"b:click1", c.second}), clicks) << "presses " << c.gap << " s apart";
        // Moves the next case well past the limit, or its first press would count on from the last
        // one here.
        t += 5.0f;
    }
}

// The child has no drag handler, so the press goes to the child while the parent becomes the
// object that may be dragged. Distances are taken from the press at x = 10: 14 is 4 pixels away,
// 15 is 5.
TEST_F(StandaloneInputModuleTest, ADragByTheParentSendsTheChildItsReleaseAtOnceAndNoClick)
{
    GameObject* parent = MakeRect("Parent", nullptr, Vector2f(1, 1));
    GameObject* child = MakeRect("Child", parent, Vector2f(1, 1));
    Handler(parent, "DragHandler", "p");
    Handler(child, "ClickHandler", "c");
    m_Raycaster->m_Target = Managed(child);

    EXPECT_EQ((std::vector<std::string>{"c:enter", "p:enter", "c:down", "p:potential"}),
              TouchFrame(0.0f, 1, 10, 10, kBegan));
    EXPECT_TRUE(TouchFrame(0.1f, 1, 14, 10, kMoved).empty()) << "4 pixels: below the threshold of 5";
    // The order within the frame matters: the parent's drag begins, the child is released, and
    // then the first drag is sent. As the child's press has been given up here, the lift at 0.4
    // has no click left to send.
    EXPECT_EQ((std::vector<std::string>{"p:begin", "c:up", "p:drag"}), TouchFrame(0.2f, 1, 15, 10, kMoved))
        << "exactly the threshold starts the drag";
    EXPECT_EQ((std::vector<std::string>{"p:drag"}), TouchFrame(0.3f, 1, 20, 10, kMoved));
    // The lift is over the child, and the drop goes up to the parent, the same object that was
    // dragged. The drop comes before the end of the drag.
    EXPECT_EQ((std::vector<std::string>{"p:drop", "p:end", "c:exit"}), TouchFrame(0.4f, 1, 20, 10, kEnded));
}

TEST_F(StandaloneInputModuleTest, AHeldDirectionMovesAtThePressThenAfterTheDelayThenAtTheRate)
{
    GameObject* button = NewGameObject("Button");
    Handler(button, "ClickHandler", "b");
    m_System->SetSelectedGameObjectDefault(Managed(button));
    Seen().clear();
    m_Input->m_Horizontal = 1.0f;
    m_Input->m_HorizontalDown = true;
    EXPECT_EQ((std::vector<std::string>{"b:move2"}), Frame(1.0f)) << "the press moves at once";
    // The axis stays at 1 while the press flag drops, which is what a held direction looks like to
    // the module.
    m_Input->m_HorizontalDown = false;
    struct Step
    {
        float time;
        bool moves;
    };
    // Times run from the press at 1.0. At 1.5 exactly half a second has passed and nothing moves
    // yet; 1.51 is past the delay. From there the gap to the last move counts: 1.6 is 0.09 later
    // and too soon, 1.62 is 0.11 later and moves, and so does 1.73 after another 0.11.
    const Step steps[] = {{1.3f, false}, {1.5f, false}, {1.51f, true}, {1.6f, false}, {1.62f, true}, {1.73f, true}};
    for (const Step& step : steps)
        EXPECT_EQ(step.moves ? 1u : 0u, Only(Frame(step.time), "move").size()) << "at " << step.time;

    m_Input->m_Horizontal = 0.5f;
    EXPECT_TRUE(Frame(2.0f).empty()) << "inside the dead zone: no move";
    m_Input->m_Horizontal = 0.0f;
    // Both buttons go down in one frame: neither hides the other, and submit is sent first.
    m_Input->m_SubmitDown = m_Input->m_CancelDown = true;
    EXPECT_EQ((std::vector<std::string>{"b:submit", "b:cancel"}), Frame(2.1f));
}

// Inherits the whole rig, including the fake input and the raycaster. SetUp runs no frame after
// adding the touch module, so a test has to run one before it expects that module to be current.
class TouchInputModuleTest : public StandaloneInputModuleTest
{
protected:
    void SetUp() override
    {
        StandaloneInputModuleTest::SetUp();
        // The standalone module steps aside: the touch module is the only one that works.
        m_Module->set_enabled(false);
        m_Touch = static_cast<es::TouchInputModule*>(
            AddBehaviour(*m_SystemObject, kUIScriptAssembly, "OrreryEngine.EventSystems", "TouchInputModule"));
        m_Touch->m_Input = m_Input;
        m_Input->m_MousePresent = true;
    }
    es::TouchInputModule* m_Touch = nullptr;
};

TEST_F(TouchInputModuleTest, WithoutTouchTheLeftButtonIsOneSimulatedTouchThatOnlyEntersWhileHeld)
{
    m_Input->m_NoTouch = true;
    GameObject* button = NewGameObject("Button");
    Handler(button, "ClickHandler", "b");
    m_Raycaster->m_Target = Managed(button);
    EXPECT_TRUE(m_Touch->IsModuleSupported() == false) << "unsupported unless forced when touch is missing";
    m_Touch->set_forceModuleActive(true);
    Frame(0.5f); // the frame that activates it
    ASSERT_EQ(m_Touch, m_System->get_currentInputModule());

    m_Input->m_MousePosition = oe::Vector2(10, 10);
    EXPECT_TRUE(Frame(1.0f).empty()) << "a mouse over the button without a press sends no enter";
    // The press frame has both flags set; the release frame has neither of them and the up flag
    // instead.
    m_Input->m_MouseDown = m_Input->m_MouseHeld = true;
    EXPECT_EQ((std::vector<std::string>{"b:enter", "b:down"}), Frame(2.0f));
    m_Input->m_MouseDown = m_Input->m_MouseHeld = false;
    m_Input->m_MouseUp = true;
    // The pointer is still over the button, yet the exit is sent: the simulated touch ends with
    // the button, as a finger's does.
    EXPECT_EQ((std::vector<std::string>{"b:up", "b:click1", "b:exit"}), Frame(2.1f));
    m_Input->m_MouseUp = false;
    m_Input->m_MousePosition = oe::Vector2(30, 30);
    EXPECT_TRUE(Frame(2.2f).empty()) << "moving without the button sends no enter or exit";
}

TEST_F(TouchInputModuleTest, ItWantsActivationForATouchOnlyAndLosingFocusEndsADragOnce)
{
    m_Input->m_MousePosition = oe::Vector2(40, 40);
    // Called directly so that the module takes in the mouse position before it is asked, without a
    // frame of the event system that could also change the current module.
    m_Touch->UpdateModule();
    EXPECT_FALSE(m_Touch->ShouldActivateModule()) << "a moving mouse does not count while touch is supported";
    m_Input->m_TouchCount = 1;
    m_Input->SetTouch(0, 1, 10, 10, kBegan);
    EXPECT_TRUE(m_Touch->ShouldActivateModule());
    // No touch is left for the activating frame, so the drag below starts from a fresh press.
    m_Input->m_TouchCount = 0;

    GameObject* parent = MakeRect("Parent", nullptr, Vector2f(1, 1));
    Handler(parent, "DragHandler", "p");
    m_Raycaster->m_Target = Managed(parent);
    m_Touch->set_forceModuleActive(true);
    Frame(0.0f);
    ASSERT_EQ(m_Touch, m_System->get_currentInputModule());
    TouchFrame(0.0f, 1, 10, 10, kBegan);
    // The move of 20 pixels is past the threshold, so the drag begins and moves in the same frame.
    EXPECT_EQ((std::vector<std::string>{"p:begin", "p:drag"}), Only(TouchFrame(0.1f, 1, 30, 10, kMoved), "p:"));
    m_System->OnApplicationFocus(false);
    EXPECT_EQ((std::vector<std::string>{"p:end", "p:drag"}), TouchFrame(0.2f, 1, 40, 10, kMoved))
        << "the end of the drag, then the touch goes on dragging: there is no focus test in processing";
    // The record of the drag to be ended is gone after that frame, so the next one has nothing
    // more to end.
    EXPECT_EQ(nullptr, m_Touch->m_LastPointerEvent);
    EXPECT_EQ((std::vector<std::string>{"p:drag"}), TouchFrame(0.3f, 1, 50, 10, kMoved)) << "end-drag only once";
}
} // namespace standalone_input_module_tests
