/*
 * Drives the GUI manager with fake behaviours and checks who sees an event, in what order, and
 * what state remains. A script's node is added to the manager; events, repaints and the queue then
 * reach the script through the access and hook tables that the fixture replaces, ending in
 * InvokeOnGUI, which writes name and event type to a shared call list. The tests compare that list
 * with the expected order. A second fixture adds windows whose function writes to the same list.
 * The tables, windows and queue outlive a test, so the fixture restores or empties them
 * afterwards.
 */
#include "Modules/IMGUI/GUIEventTypes.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/Tests/GUITestSupport.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Interfaces/IIMGUI.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace gui_manager_tests
{
// A behaviour as the GUI manager sees it: its GUI node, display mask, layout
// flag and an "OnGUI" that records what it saw and may claim the event.
struct FakeScript
{
    explicit FakeScript(const char* scriptName, int id) : name(scriptName), instanceID(id)
    {
        // The node carries the fake's own address under the MonoBehaviour type. It must never be
        // used as a real behaviour; Fake casts it back, and the replaced access functions go
        // through Fake for that reason.
        node.SetData(reinterpret_cast<MonoBehaviour*>(this));
    }
    std::string name;
    int instanceID;
    ListNode<MonoBehaviour> node;
    int displayMask = 1;
    bool useLayout = true;
    bool alive = true;
    int depth = 0;
    ObjectGUIState objectState;
    // Returns whether to use the event; default: none used.
    std::function<bool(GUIState&)> onGUI;
};

// Shared by the hooks, which have no access to the fixture. The fixture points it at its own list
// in SetUp and clears it in TearDown.
std::vector<std::string>* s_Calls = nullptr;

FakeScript& Fake(MonoBehaviour& behaviour)
{
    return *reinterpret_cast<FakeScript*>(&behaviour);
}

bool InvokeOnGUI(const GUIScriptCall& call, ScriptingObject** exception)
{
    FakeScript& script = *reinterpret_cast<FakeScript*>(call.instance);
    GUIState& state = GetGUIState();
    if (s_Calls != nullptr)
        s_Calls->push_back(script.name + ":" + std::to_string(state.m_Event->type));
    // The depth is set before the script's own code runs, so a script can still override it. The
    // manager learns the depth from running the behaviour, as the real "OnGUI" would set it.
    state.m_OnGUI.m_Depth = script.depth;
    if (script.onGUI && script.onGUI(state))
        state.m_Event->type = IMGUI::kUsed;
    // The name alone makes a script throw. This comes after its onGUI, so the script can leave
    // something open first, such as a pushed clip.
    if (script.name == "throws")
    {
        *exception = reinterpret_cast<ScriptingObject*>(&script);
        return false;
    }
    return true;
}

// Takes the manager's call for a behaviour and hands it to the real MonoBehaviourDoGUI, so the
// pass set-up and clean-up under test run for the fake too. The instance in the call is what
// InvokeOnGUI casts back.
bool DoGUI(MonoBehaviour& behaviour, int layoutType, int skinMode, int displayIndex)
{
    FakeScript& script = Fake(behaviour);
    GUIScriptCall call;
    call.instance = reinterpret_cast<ScriptingObject*>(&script);
    call.instanceID = script.instanceID;
    return MonoBehaviourDoGUI(displayIndex, script.objectState, layoutType, skinMode, call);
}

class GUIManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GUIManager::InitGUIManager(); // done by the module when it is initialised
        m_Manager = GetGUIManagerPtr();
        ASSERT_NE(nullptr, m_Manager);
        // Both tables are kept whole and put back in TearDown, so a test may replace any entry
        // without undoing it.
        m_SavedAccess = GetGUIBehaviourAccess();
        m_SavedHooks = GetGUIScriptHooks();
        GUIBehaviourAccess& access = GetGUIBehaviourAccess();
        access.getDisplayMask = [](MonoBehaviour& b) { return Fake(b).displayMask; };
        access.getUseGUILayout = [](MonoBehaviour& b) { return Fake(b).useLayout; };
        access.getInstanceID = [](MonoBehaviour& b) { return Fake(b).instanceID; };
        access.doGUI = &DoGUI;
        access.getObjectGUIState = [](MonoBehaviour& b) { return &Fake(b).objectState; };
        // With no s_Alive function set, every id counts as alive; a test that needs a dead
        // behaviour points s_Alive at its own function.
        access.isAlive = [](int id) { return s_Alive == nullptr || (*s_Alive)(id); };
        GUIScriptHooks& hooks = GetGUIScriptHooks();
        hooks.invokeOnGUI = &InvokeOnGUI;
        hooks.logException = [](ScriptingObject*, int instanceID) { s_LoggedFor = instanceID; };
        s_Calls = &m_Calls;
        s_LoggedFor = 0;
        // TearDown does not destroy the manager, so keyboard focus and windows from an earlier
        // test are reset by hand.
        for (int display = 0; display < IMGUI::kMaxDisplays; ++display)
            m_Manager->GetKeyboardState(display).m_KeyboardControl = 0;
        ForgetWindows();
        GetGUIEventManager().ClearEvents();
    }
    void ForgetWindows()
    {
        for (int display = 0; display < IMGUI::kMaxDisplays; ++display)
        {
            // The pointer is cleared straight after the delete because the manager keeps using
            // this keyboard state, and a null pointer means the display has no windows yet.
            delete m_Manager->GetKeyboardState(display).m_Windows;
            m_Manager->GetKeyboardState(display).m_Windows = nullptr;
        }
    }
    void TearDown() override
    {
        GetGUIBehaviourAccess() = m_SavedAccess;
        GetGUIScriptHooks() = m_SavedHooks;
        s_Calls = nullptr;
        s_Alive = nullptr;
        ForgetWindows();
        GetGUIEventManager().ClearEvents();
    }
    InputEvent Event(int type, Vector2f mouse = Vector2f(5, 5), int display = 0)
    {
        InputEvent event;
        event.Init(display);
        event.type = type;
        event.mousePosition = mouse;
        return event;
    }
    void Add(FakeScript& script) { m_Manager->AddGUIScript(script.node); }

    GUIManager* m_Manager = nullptr;
    GUIBehaviourAccess m_SavedAccess;
    GUIScriptHooks m_SavedHooks;
    std::vector<std::string> m_Calls;
    // Points at a function owned by the running test, so TearDown must clear it before it can be
    // called again.
    static inline std::function<bool(int)>* s_Alive = nullptr;
    static inline int s_LoggedFor = 0;
};

// These are the endings InvokeOnGUI writes, so "a" + kLayout is the entry for script a seeing a
// layout event.
const std::string kLayout = ":" + std::to_string(IMGUI::kLayout);
const std::string kRepaint = ":" + std::to_string(IMGUI::kRepaint);
const std::string kDown = ":" + std::to_string(IMGUI::kMouseDown);

TEST_F(GUIManagerTest, EqualDepthsPutTheFirstAddedInFront)
{
    FakeScript a("a", 1001), b("b", 1002);
    Add(a);
    Add(b);
    InputEvent down = Event(IMGUI::kMouseDown);
    m_Manager->DoGUIEvent(down, true);
    // Layout in list order, then input front to back.
    EXPECT_EQ((std::vector<std::string>{"a" + kLayout, "b" + kLayout, "a" + kDown, "b" + kDown}), m_Calls);
    m_Calls.clear();
    m_Manager->Repaint(0);
    // Drawn back to front: the front one last.
    EXPECT_EQ((std::vector<std::string>{"a" + kLayout, "b" + kLayout, "b" + kRepaint, "a" + kRepaint}), m_Calls);
}

TEST_F(GUIManagerTest, LowerDepthIsInFrontAndAUsedEventStopsTheInputPass)
{
    FakeScript back("back", 1011), front("front", 1012);
    // The added order is the opposite of the depth order: back comes first in the layout pass, yet
    // front gets the click first because -1 is less than 5. Since front uses it, back has no
    // mouse-down entry.
    back.depth = 5;
    front.depth = -1;
    front.onGUI = [](GUIState& state) { return state.m_Event->type == IMGUI::kMouseDown; };
    Add(back);
    Add(front);
    InputEvent down = Event(IMGUI::kMouseDown);
    m_Manager->DoGUIEvent(down, true);
    // The caller's own event carries the result back, so whoever sent it can tell that the GUI
    // took it.
    EXPECT_EQ(IMGUI::kUsed, down.type);
    EXPECT_EQ((std::vector<std::string>{"back" + kLayout, "front" + kLayout, "front" + kDown}), m_Calls);
    EXPECT_TRUE(m_Manager->GetMouseUsed());
}

TEST_F(GUIManagerTest, ABehaviourWithoutLayoutThatUsesTheEventHidesItFromTheOthers)
{
    FakeScript plain("plain", 1021), layout("layout", 1022);
    // Without layout the behaviour gets the event directly, before the layout pass of the others,
    // which is why its mouse-down comes first in the list.
    plain.useLayout = false;
    plain.onGUI = [](GUIState&) { return true; };
    Add(plain);
    Add(layout);
    m_Manager->GetKeyboardState(0).m_KeyboardControl = 99;
    InputEvent down = Event(IMGUI::kMouseDown);
    m_Manager->DoGUIEvent(down, true);
    EXPECT_EQ(IMGUI::kUsed, down.type);
    // The layout pass still runs; the input pass does not.
    EXPECT_EQ((std::vector<std::string>{"plain" + kDown, "layout" + kLayout}), m_Calls);
    // A used click does not count as a click into empty space, so the focus on 99 survives.
    EXPECT_EQ(99, m_Manager->GetKeyboardState(0).m_KeyboardControl);
}

TEST_F(GUIManagerTest, AClickOutsideEveryControlDropsKeyboardFocus)
{
    FakeScript script("script", 1031);
    Add(script);
    m_Manager->GetKeyboardState(0).m_KeyboardControl = 99;
    InputEvent up = Event(IMGUI::kMouseUp);
    m_Manager->DoGUIEvent(up, true);
    // Releasing the button leaves the focus alone; only the press below drops it to 0.
    EXPECT_EQ(99, m_Manager->GetKeyboardState(0).m_KeyboardControl);
    InputEvent down = Event(IMGUI::kMouseDown);
    m_Manager->DoGUIEvent(down, true);
    EXPECT_EQ(0, m_Manager->GetKeyboardState(0).m_KeyboardControl);
}

TEST_F(GUIManagerTest, WithoutScriptsNothingRunsAndTheKeyboardStateStays)
{
    m_Manager->GetKeyboardState(0).m_KeyboardControl = 42;
    InputEvent down = Event(IMGUI::kMouseDown);
    m_Manager->DoGUIEvent(down, true);
    EXPECT_TRUE(m_Calls.empty());
    EXPECT_EQ(IMGUI::kMouseDown, down.type);
    // The same press clears the focus when a script is present, as the test above shows; with no
    // script the manager leaves the state as it was.
    EXPECT_EQ(42, m_Manager->GetKeyboardState(0).m_KeyboardControl);
    EXPECT_FALSE(m_Manager->GetMouseUsed());
}

TEST_F(GUIManagerTest, QueuedEventsThatWereUsedLeaveTheQueueMouseMovesStay)
{
    FakeScript script("script", 1041);
    // Uses key-downs only.
    script.onGUI = [](GUIState& state) { return state.m_Event->type == IMGUI::kKeyDown; };
    Add(script);
    GUIEventManager& queue = GetGUIEventManager();
    queue.QueueEvent(Event(IMGUI::kMouseMove));
    queue.QueueEvent(Event(IMGUI::kKeyDown));
    queue.QueueEvent(Event(IMGUI::kMouseDown, Vector2f(7, 8)));
    queue.QueueEvent(Event(IMGUI::kKeyDown));
    m_Manager->SendQueuedEvents();
    // Of the four events, the two key-downs were used and removed. The mouse move and the unused
    // mouse-down stay, in their old order.
    ASSERT_EQ(2u, queue.GetEventCount());
    EXPECT_EQ(IMGUI::kMouseMove, queue.GetEventAtIndex(0)->type);
    EXPECT_EQ(IMGUI::kMouseDown, queue.GetEventAtIndex(1)->type);
    // The newest event of display 0 is the template of its repaints.
    EXPECT_EQ(IMGUI::kKeyDown, m_Manager->GetLastEvent(0).type);
    for (const std::string& call : m_Calls)
        EXPECT_EQ(std::string::npos, call.find(":" + std::to_string(IMGUI::kMouseMove))) << call;
}

TEST_F(GUIManagerTest, DisplayMasksChooseTheDisplays)
{
    FakeScript second("second", 1051);
    // Bit 2 stands for display 2, so the event on display 0 must not even cause a layout call.
    second.displayMask = 1 << 2;
    Add(second);
    InputEvent onZero = Event(IMGUI::kMouseDown, Vector2f(1, 1), 0);
    m_Manager->DoGUIEvent(onZero, true);
    EXPECT_TRUE(m_Calls.empty());
    InputEvent onTwo = Event(IMGUI::kMouseDown, Vector2f(1, 1), 2);
    m_Manager->DoGUIEvent(onTwo, true);
    EXPECT_EQ((std::vector<std::string>{"second" + kLayout, "second" + kDown}), m_Calls);
}

TEST_F(GUIManagerTest, TabMovesKeyboardFocusThroughTheControlsOfTheSortedScripts)
{
    FakeScript script("script", 1061);
    std::vector<int> ids;
    script.onGUI = [&ids](GUIState& state)
    {
        // The function runs once for layout and once for the key event. Clearing first leaves
        // three ids from the latest pass instead of a growing list.
        ids.clear();
        for (int hint = 0; hint < 3; ++hint)
            ids.push_back(state.GetControlID(hint, IMGUI::kFocusKeyboard));
        return false;
    };
    Add(script);
    InputEvent tab = Event(IMGUI::kKeyDown);
    tab.character = 9;
    // No script uses the Tab key, character 9, so the manager moves the focus itself: from none to
    // the first id, then to the second, and back to the first with Shift held.
    m_Manager->DoGUIEvent(tab, true);
    ASSERT_EQ(3u, ids.size());
    EXPECT_EQ(ids[0], m_Manager->GetKeyboardState(0).m_KeyboardControl);
    tab = Event(IMGUI::kKeyDown);
    tab.character = 9;
    m_Manager->DoGUIEvent(tab, true);
    EXPECT_EQ(ids[1], m_Manager->GetKeyboardState(0).m_KeyboardControl);
    InputEvent back = Event(IMGUI::kKeyDown);
    back.character = 9;
    back.modifiers = IMGUI::kShiftModifier;
    m_Manager->DoGUIEvent(back, true);
    EXPECT_EQ(ids[0], m_Manager->GetKeyboardState(0).m_KeyboardControl);
}

TEST_F(GUIManagerTest, ExceptionsCloseTheGUIStateAndAreLoggedUnlessHandled)
{
    FakeScript thrower("throws", 1071);
    thrower.onGUI = [](GUIState& state)
    {
        InputEvent& event = *state.m_Event;
        // The clip is pushed and never popped, so the exception leaves the stack unbalanced and
        // the clean-up after an exception has to empty it.
        state.m_Clip.Push(event, Rectf(0, 0, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
        return false;
    };
    Add(thrower);
    LogCapture log;
    InputEvent down = Event(IMGUI::kMouseDown, Vector2f(3, 4));
    m_Manager->DoGUIEvent(down, true);
    EXPECT_EQ(1071, s_LoggedFor);
    EXPECT_EQ(0u, log.CountContaining("GUIClips")); // the left-over clip goes silently
    GUIState& state = GetSpecificGUIState(0);
    // Depth 0, no object state and an empty clip stack show that the pass was closed fully;
    // anything left open would carry over into the next behaviour's pass.
    EXPECT_EQ(0, state.m_OnGUIDepth);
    EXPECT_EQ(nullptr, state.m_ObjectState);
    EXPECT_EQ(0u, state.m_Clip.GetCount());

    // A handled exception (a GUI exit) is not logged.
    s_LoggedFor = 0;
    // Returning true tells the GUI that the exception was an expected way out, so logException
    // must not be called and s_LoggedFor stays 0.
    GetGUIScriptHooks().endGUIFromException = [](ScriptingObject*) { return true; };
    InputEvent again = Event(IMGUI::kMouseDown);
    m_Manager->DoGUIEvent(again, true);
    EXPECT_EQ(0, s_LoggedFor);
}

TEST_F(GUIManagerTest, DestroyedBehavioursAreSkippedAndTheirStateForgotten)
{
    FakeScript gone("gone", 1081), stays("stays", 1082);
    Add(gone);
    Add(stays);
    // The manager keeps control-id state for behaviours the bridge keeps none for.
    GetGUIBehaviourAccess().getObjectGUIState = nullptr;
    m_Manager->GetObjectGUIState(reinterpret_cast<MonoBehaviour&>(gone));
    // Counted relative to this value because the manager is shared and may hold states from other
    // tests.
    const size_t kept = m_Manager->GetKeptObjectStateCount();
    std::function<bool(int)> alive = [](int id) { return id != 1081; };
    s_Alive = &alive;
    // "stays" destroys "gone" during the layout pass; the input pass skips it.
    stays.onGUI = [&gone](GUIState&)
    {
        gone.alive = false;
        return false;
    };
    InputEvent down = Event(IMGUI::kMouseDown);
    m_Manager->DoGUIEvent(down, true);
    for (const std::string& call : m_Calls)
        EXPECT_EQ(std::string::npos, call.find("gone")) << call;
    EXPECT_EQ(kept - 1, m_Manager->GetKeptObjectStateCount());
}

TEST_F(GUIManagerTest, ALockedCursorHidesTheMouse)
{
    // The sizes keep the event's position of 100, 100 on the screen, so the lock and not a
    // position outside the screen is what hides the mouse.
    struct LockedScreen : ScreenManager
    {
        int GetLockCursor() const override { return 1; }
        int GetWidth() const override { return 640; }
        int GetHeight() const override { return 480; }
    };
    ScreenManager* saved = GetScreenManagerPtr();
    LockedScreen screen;
    SetScreenManagerPtr(&screen);
    FakeScript script("script", 1091);
    Vector2f seen(0, 0);
    script.onGUI = [&seen](GUIState& state)
    {
        seen = state.m_Event->mousePosition;
        return false;
    };
    Add(script);
    InputEvent down = Event(IMGUI::kMouseDown, Vector2f(100, 100));
    m_Manager->DoGUIEvent(down, true);
    // The screen is a local object, so the global pointer is put back before it goes out of scope;
    // TearDown does not do this.
    SetScreenManagerPtr(saved);
    EXPECT_EQ(Vector2f(-10000, -10000), seen);
}

TEST_F(GUIManagerTest, TheModuleFillsTheFrameHooks)
{
    // These hooks and the interface come from the module's own start-up, not from the fixture, so
    // this test needs the module to have been initialised.
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PreUpdate.IMGUISendQueuedEvents);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.UIEvents.IMGUIRenderOverlays);
    IIMGUI* gui = GetIIMGUI();
    ASSERT_NE(nullptr, gui);
    EXPECT_EQ(1, gui->QueryGUIDisplayTarget(nullptr));
    EXPECT_FALSE(gui->IsDeveloperConsoleVisible());
    FakeScript script("script", 1101);
    gui->AddGUIScript(script.node);
    InputEvent down = Event(IMGUI::kMouseDown);
    m_Manager->DoGUIEvent(down, true);
    // One layout and one mouse-down: a script added through the interface ends up in the same
    // manager the fixture talks to.
    EXPECT_EQ(2u, m_Calls.size());
}
} // namespace gui_manager_tests

namespace gui_manager_tests
{
// Behaviours that open windows from their "OnGUI", as scripts do every event.
class GUIManagerWindowsTest : public GUIManagerTest
{
protected:
    void SetUp() override
    {
        GUIManagerTest::SetUp();
        // The bridge counts the script references that windows hold, so it has to be in place
        // before a test requests its first window.
        SetScriptingBridge(&m_Bridge);
        GetGUIScriptHooks().callWindowDelegate = [](const IMGUI::GUIWindowCall& call, ScriptingObject**)
        {
            GUIState& state = GetGUIState();
            s_Calls->push_back("w" + std::to_string(call.id) + ":" + std::to_string(state.m_Event->type));
            // Asking twice with the same hint must give two separate controls, so each window ends
            // up with two ids in its own list.
            state.GetControlID(11, IMGUI::kFocusKeyboard);
            state.GetControlID(11, IMGUI::kFocusKeyboard);
            return true;
        };
    }
    void TearDown() override
    {
        // The base tear-down deletes the windows, and their destructors release their script
        // references. The bridge therefore has to stay set until that is done.
        GUIManagerTest::TearDown();
        SetScriptingBridge(nullptr);
    }
    static std::function<bool(GUIState&)> Opens(std::vector<std::pair<int, bool>> windows)
    {
        // The window list is captured by value because the returned function is called long after
        // the argument is gone.
        return [windows](GUIState& state)
        {
            for (const auto& [id, modal] : windows)
            {
                IMGUI::GUIWindowRequest request;
                request.id = id;
                // The modal rectangle lies away from the normal one, so the default mouse position
                // of 5, 5 is inside a normal window and outside the modal one.
                request.rect = modal ? Rectf(200, 200, 50, 50) : Rectf(0, 0, 100, 100);
                request.modal = modal;
                // Just a non-null address to hold a reference to; the delegate above reads only
                // the window's id.
                request.function = reinterpret_cast<ScriptingObject*>(&state);
                IMGUI::RequestWindow(state, request);
            }
            return false;
        };
    }
    gui_test_support::CountingBridge m_Bridge;
};

const std::string kIgnore = ":" + std::to_string(IMGUI::kIgnore);

TEST_F(GUIManagerWindowsTest, TheWindowLayerLiesInFrontOfBehavioursOfDepthOneOrMore)
{
    FakeScript back("back", 1101), front("front", 1102);
    back.depth = 2;
    back.onGUI = Opens({{7, false}});
    front.depth = 0;
    Add(back);
    Add(front);
    m_Manager->Repaint(0);
    // Laid out after the behaviours; drawn between the two.
    EXPECT_EQ((std::vector<std::string>{"back" + kLayout, "front" + kLayout, "w7" + kLayout, "back" + kRepaint,
                                        "w7" + kRepaint, "front" + kRepaint}),
              m_Calls);

    // Input goes front to back: the front behaviour, then the window, then the one behind it.
    m_Calls.clear();
    InputEvent down = Event(IMGUI::kMouseDown);
    m_Manager->DoGUIEvent(down, true);
    EXPECT_EQ((std::vector<std::string>{"back" + kLayout, "front" + kLayout, "w7" + kLayout, "front" + kDown,
                                        "w7" + kDown, "back" + kDown}),
              m_Calls);
    IMGUI::GUIWindowState* windows = m_Manager->GetKeyboardState(0).m_Windows;
    ASSERT_NE(nullptr, windows);
    // The click at 5, 5 falls inside the window's 100 by 100 rectangle and gives it the focus.
    // Nothing uses the event, so it still goes on to the behaviour behind.
    EXPECT_EQ(7, windows->m_FocusedWindow);
    EXPECT_EQ(0, m_Bridge.live); // references given back after the event

    // Tab inside the focused window moves through its own controls only.
    InputEvent tab = Event(IMGUI::kKeyDown);
    tab.character = 9;
    m_Manager->DoGUIEvent(tab, true);
    const std::vector<IDList::ID>& ids = windows->m_WindowList[0]->m_State.m_IDList.m_IDs;
    // The window function has run for several events by now, yet there are still two ids, because
    // each pass finds its controls again instead of adding new ones.
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(ids[0].m_ID, m_Manager->GetKeyboardState(0).m_KeyboardControl);
}

TEST_F(GUIManagerWindowsTest, AModalWindowTakesInputBeforeEveryBehaviourAndIsDrawnLast)
{
    FakeScript back("back", 1111), front("front", 1112);
    back.depth = 2;
    back.onGUI = Opens({{7, false}, {8, true}});
    front.depth = 0;
    Add(back);
    Add(front);
    // A first repaint starts with no windows, so its order is not compared; the second one shows
    // the settled order.
    m_Manager->Repaint(0); // creates both windows
    m_Calls.clear();
    m_Manager->Repaint(0);
    EXPECT_EQ((std::vector<std::string>{"back" + kLayout, "front" + kLayout, "w8" + kLayout, "w7" + kLayout,
                                        "back" + kRepaint, "w7" + kRepaint, "front" + kRepaint, "w8" + kRepaint}),
              m_Calls);

    // A click on window 7 reaches only the modal window; every behaviour sees it ignored.
    m_Calls.clear();
    InputEvent down = Event(IMGUI::kMouseDown);
    m_Manager->DoGUIEvent(down, true);
    EXPECT_EQ((std::vector<std::string>{"back" + kLayout, "front" + kLayout, "w8" + kLayout, "w7" + kLayout,
                                        "w8" + kDown, "front" + kIgnore, "back" + kIgnore}),
              m_Calls);
    // The modal window did not use the click, but it still keeps it from the rest, so the caller
    // sees the event as ignored, not as used.
    EXPECT_EQ(IMGUI::kIgnore, down.type);
    EXPECT_EQ(8, m_Manager->GetKeyboardState(0).m_Windows->m_FocusedWindow);

    // Once nothing asks for the windows, the next layout removes them.
    back.onGUI = nullptr;
    m_Manager->Repaint(0);
    EXPECT_TRUE(m_Manager->GetKeyboardState(0).m_Windows->m_WindowList.empty());
    EXPECT_EQ(nullptr, m_Manager->GetKeyboardState(0).m_Windows->m_ModalWindow);
    EXPECT_EQ(-1, m_Manager->GetKeyboardState(0).m_Windows->m_FocusedWindow);
}
} // namespace gui_manager_tests
