/*
 * Drives the IMGUI window functions against display 0's GUI state and checks which window runs, in
 * what order, and what state is left behind. The fixture swaps in a handle-counting bridge and a
 * window hook that logs its calls, then runs an optional per-test body. Tests build windows
 * through Request, set the event, and call BeginWindows directly or through Send; layout and
 * repaint contents run later, in EndWindows. The GUI state is shared between tests, so windows and
 * hooks are put back after each fixture test.
 */
#include "Modules/IMGUI/GUIEventTypes.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/Tests/GUITestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace gui_windows_tests
{
// Yields a distinct non-null pointer for n from 0 to 15. There is no real object behind it, so it
// serves as an identity and must not be dereferenced.
ScriptingObject* FakeObject(int n)
{
    static char s_Objects[16];
    return reinterpret_cast<ScriptingObject*>(&s_Objects[n]);
}

// One call of the window hook, with the event as it stood at that moment; the mouse position is
// therefore the one the window's contents see.
struct WindowRun
{
    int id;
    int eventType;
    Vector2f mouse;
};

class GUIWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before the first request so that the handles windows take are counted from
        // zero.
        SetScriptingBridge(&m_Bridge);
        m_SavedHooks = GetGUIScriptHooks();
        s_Runs = &m_Runs;
        s_Body = nullptr;
        // The lambda captures nothing, so it reaches the running test through the static s_Runs
        // and s_Body.
        GetGUIScriptHooks().callWindowDelegate = [](const IMGUI::GUIWindowCall& call, ScriptingObject** exception)
        {
            GUIState& state = GetGUIState();
            s_Runs->push_back(WindowRun{call.id, state.m_Event->type, state.m_Event->mousePosition});
            // The run is logged before the body starts, so it counts even if the body reports
            // failure. Without a body the call succeeds.
            return s_Body == nullptr || (*s_Body)(state, call, exception);
        };
        m_State = &gui_test_support::FreshDisplayState(IMGUI::kLayout);
        ResetWindows();
    }
    void TearDown() override
    {
        // Windows go first, while the counting bridge is still installed, so handles released with
        // them reach it. The bridge is a fixture member and is uninstalled before it is destroyed.
        ResetWindows();
        GetGUIScriptHooks() = m_SavedHooks;
        s_Runs = nullptr;
        s_Body = nullptr;
        SetScriptingBridge(nullptr);
    }
    void ResetWindows()
    {
        delete m_State->m_MultiFrame.m_Windows;
        // Cleared because TearDown calls this again; a stale pointer would be deleted twice.
        // Deleting null does nothing, so calling it with no windows is fine.
        m_State->m_MultiFrame.m_Windows = nullptr;
    }
    // Creates or updates a window the way a script call would. The id also picks the fake objects,
    // so it must stay below 16. The returned reference dies with the window, at the latest in
    // ResetWindows.
    IMGUI::GUIWindow& Request(int id, const Rectf& rect, bool modal = false)
    {
        IMGUI::GUIWindowRequest request;
        request.id = id;
        request.instanceID = 500 + id;
        request.rect = rect;
        request.modal = modal;
        request.function = FakeObject(id);
        request.style = FakeObject(id);
        return IMGUI::RequestWindow(*m_State, request);
    }
    // Three list windows, front first: 1 over 2 where they overlap, 3 apart.
    void ThreeWindows()
    {
        // Requested in the reverse of the wanted order; after SortWindows the list reads 1, 2, 3.
        // Along x, window 1 covers 0 to 100, window 2 covers 40 to 140 and window 3 covers 300 to
        // 350.
        Request(3, Rectf(300, 0, 50, 50));
        Request(2, Rectf(40, 0, 100, 100));
        Request(1, Rectf(0, 0, 100, 100));
        Windows().SortWindows();
    }
    // Needs an earlier Request: ResetWindows leaves the pointer null.
    IMGUI::GUIWindowState& Windows() { return *m_State->m_MultiFrame.m_Windows; }
    std::vector<int> Order()
    {
        std::vector<int> ids;
        for (const IMGUI::GUIWindow* window : Windows().m_WindowList)
            ids.push_back(window->m_ID);
        return ids;
    }
    // Runs just the first half of window handling. The type is written on each call because
    // BeginWindows can turn the event into kIgnore, which would spoil a second send.
    void Send(int type, Vector2f mouse, bool ignoreModal = true)
    {
        m_State->m_Event->type = type;
        m_State->m_Event->mousePosition = mouse;
        m_State->m_Event->delta = Vector2f(0, 0);
        IMGUI::BeginWindows(*m_State, true, ignoreModal);
    }

    gui_test_support::CountingBridge m_Bridge;
    GUIScriptHooks m_SavedHooks;
    GUIState* m_State = nullptr;
    std::vector<WindowRun> m_Runs;
    // Static so that the hook can reach them; they point at objects owned by the running test and
    // are null between tests.
    static inline std::vector<WindowRun>* s_Runs = nullptr;
    static inline std::function<bool(GUIState&, const IMGUI::GUIWindowCall&, ScriptingObject**)>* s_Body = nullptr;
};

TEST_F(GUIWindowsTest, AClickFocusesAndRaisesTheWindowUnderItAndEmptySpaceClearsFocus)
{
    ThreeWindows();
    // The rest of the test reads meaning into changes of this order, so a wrong start aborts it.
    ASSERT_EQ((std::vector<int>{1, 2, 3}), Order());

    // Only window 2 lies under (120, 50); it comes to the front, the one before it moves back.
    Send(IMGUI::kMouseDown, Vector2f(120, 50));
    EXPECT_EQ(2, Windows().m_FocusedWindow);
    EXPECT_EQ((std::vector<int>{2, 1, 3}), Order());
    // Raising a window must also renumber depths: each equals the window's place in the list, with
    // 0 at the front.
    for (size_t i = 0; i < Windows().m_WindowList.size(); ++i)
        EXPECT_EQ(int(i), Windows().m_WindowList[i]->m_Depth);
    ASSERT_EQ(1u, m_Runs.size());
    EXPECT_EQ(2, m_Runs[0].id);
    EXPECT_EQ(IMGUI::GetFocusedWindow(*m_State), Windows().m_WindowList[0]);

    // Where 1 and 2 overlap the front one (now 2) takes the click.
    Send(IMGUI::kMouseDown, Vector2f(50, 50));
    EXPECT_EQ(2, Windows().m_FocusedWindow);

    // Emptied so that the final check proves the click on empty space ran no window; focus drops
    // to -1 while the order stays.
    m_Runs.clear();
    Send(IMGUI::kMouseDown, Vector2f(200, 200));
    EXPECT_EQ(-1, Windows().m_FocusedWindow);
    EXPECT_EQ(nullptr, IMGUI::GetFocusedWindow(*m_State));
    EXPECT_EQ((std::vector<int>{2, 1, 3}), Order());
    EXPECT_TRUE(m_Runs.empty());
}

TEST_F(GUIWindowsTest, EachEventGoesToTheModalTheHoveredOrTheFocusedWindow)
{
    // Expected routing: a mouse-up goes to hovered window 3, but to focused window 1 while a
    // control is hot. The scroll wheel follows the mouse even then, keys follow focus, and a modal
    // window overrides both.
    struct Case
    {
        int type;
        bool hot;
        bool modal;
        int expected; // window id that runs; 0 for none
    };
    // The mouse is over window 3; window 1 has the focus; the modal window is 9.
    const Case cases[] = {
        {IMGUI::kMouseUp, false, false, 3},       {IMGUI::kMouseUp, true, false, 1},
        {IMGUI::kMouseDrag, true, false, 1},      {IMGUI::kMouseMove, false, true, 9},
        {IMGUI::kScrollWheel, true, false, 3},    {IMGUI::kDragPerform, false, false, 3},
        {IMGUI::kDragExited, false, true, 9},     {IMGUI::kKeyDown, false, false, 1},
        {IMGUI::kExecuteCommand, false, true, 9}, {IMGUI::kRepaint, false, false, 0},
        {IMGUI::kLayout, false, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " hot " << c.hot << " modal " << c.modal);
        // Rebuilt per case, since a modal window or a changed focus would otherwise leak into the
        // next row.
        ResetWindows();
        ThreeWindows();
        if (c.modal)
            Request(9, Rectf(500, 500, 10, 10), true);
        Windows().m_FocusedWindow = 1;
        // Any nonzero id means a control is hot; 77 belongs to no window here.
        m_State->m_Eternal->m_HotControl = c.hot ? 77 : 0;
        m_Runs.clear();
        Send(c.type, Vector2f(320, 20), !c.modal);
        // The hot control lives in state shared by all tests, so it is reset before an assertion
        // can leave the function.
        m_State->m_Eternal->m_HotControl = 0;
        // Layout and repaint expect no run because Send stops after BeginWindows, and those two
        // run their contents in EndWindows.
        ASSERT_EQ(c.expected == 0 ? 0u : 1u, m_Runs.size());
        if (c.expected != 0)
        {
            EXPECT_EQ(c.expected, m_Runs[0].id);
        }
    }
}

TEST_F(GUIWindowsTest, AModalWindowTakesTheClickAndHidesItFromEverythingBehind)
{
    // Windows are built once, so focus carries over from row to row: the first click gives it to
    // window 9.
    ThreeWindows();
    Request(9, Rectf(500, 500, 10, 10), true);
    struct Case
    {
        int type;
        bool hot;
        int after;
    };
    // The modal window runs for all five rows. Clicks, scrolls and mouse-ups then become kIgnore
    // for whatever comes after, while a drag with a hot control and a key press keep their type.
    const Case cases[] = {
        {IMGUI::kMouseDown, false, IMGUI::kIgnore}, {IMGUI::kScrollWheel, true, IMGUI::kIgnore},
        {IMGUI::kMouseUp, false, IMGUI::kIgnore},   {IMGUI::kMouseDrag, true, IMGUI::kMouseDrag},
        {IMGUI::kKeyDown, false, IMGUI::kKeyDown},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        m_Runs.clear();
        m_State->m_Eternal->m_HotControl = c.hot ? 77 : 0;
        // The point (50, 50) lies outside the modal rectangle, which starts at 500, yet window 9
        // still receives the event.
        Send(c.type, Vector2f(50, 50), false);
        m_State->m_Eternal->m_HotControl = 0;
        EXPECT_EQ(c.after, m_State->m_Event->type);
        ASSERT_EQ(1u, m_Runs.size());
        EXPECT_EQ(9, m_Runs[0].id);
    }
    // The click on window 1 reached the modal window only: focus went to it, the list kept its order.
    EXPECT_EQ(9, Windows().m_FocusedWindow);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Order());
    // Ignoring the modal window, the same click reaches window 1 and stays a click.
    Send(IMGUI::kMouseDown, Vector2f(20, 20), true);
    EXPECT_EQ(IMGUI::kMouseDown, m_State->m_Event->type);
    EXPECT_EQ(1, Windows().m_FocusedWindow);
}

TEST_F(GUIWindowsTest, WindowsNotRequestedSinceTheLastLayoutGoAwayAndTakeTheFocusAlong)
{
    ThreeWindows();
    Request(9, Rectf(500, 500, 10, 10), true);
    Windows().m_FocusedWindow = 2;
    Send(IMGUI::kLayout, Vector2f(0, 0), false); // clears every used flag
    // Windows 2 and 9 are left out on purpose: they are the ones EndWindows must drop, together
    // with the focus held by 2.
    Request(1, Rectf(0, 0, 100, 100));
    Request(3, Rectf(300, 0, 50, 50));
    // Discards runs from the Send above, leaving those made by EndWindows.
    m_Runs.clear();
    m_State->m_Clip.BeginOnGUI(*m_State->m_Event);
    IMGUI::EndWindows(*m_State, false);
    m_State->m_Clip.EndOnGUI(*m_State->m_Event);

    EXPECT_EQ((std::vector<int>{1, 3}), Order());
    EXPECT_EQ(0, Windows().m_WindowList[0]->m_Depth);
    // Window 3 moves from depth 2 to 1, closing the gap left by window 2.
    EXPECT_EQ(1, Windows().m_WindowList[1]->m_Depth);
    EXPECT_EQ(nullptr, Windows().m_ModalWindow);
    EXPECT_EQ(-1, Windows().m_FocusedWindow);
    // The kept windows lay out front to back.
    ASSERT_EQ(2u, m_Runs.size());
    EXPECT_EQ(1, m_Runs[0].id);
    EXPECT_EQ(3, m_Runs[1].id);

    // An id with no window yields an all-zero rectangle instead of an error.
    const Rectf none = IMGUI::GetWindowRect(*m_State, 2);
    EXPECT_EQ(0.0f, none.x + none.y + none.width + none.height);
    const Rectf kept = IMGUI::GetWindowRect(*m_State, 3);
    EXPECT_EQ(300.0f, kept.x);
    EXPECT_EQ(50.0f, kept.width);
}

TEST_F(GUIWindowsTest, ARectangleLayoutMovedSurvivesTheNextRequestOnly)
{
    Request(1, Rectf(0, 0, 100, 100));
    IMGUI::MoveWindowFromLayout(*m_State, 1, Rectf(10, 20, 120, 80));
    EXPECT_TRUE(Windows().m_WindowList[0]->m_Moved);
    Request(1, Rectf(0, 0, 100, 100)); // the caller does not know the new rectangle yet
    // The first request after the move keeps x at 10 and height at 80, and uses up the protection.
    // The next request, with x at 5, wins.
    EXPECT_EQ(10.0f, IMGUI::GetWindowRect(*m_State, 1).x);
    EXPECT_EQ(80.0f, IMGUI::GetWindowRect(*m_State, 1).height);
    Request(1, Rectf(5, 5, 100, 100));
    EXPECT_EQ(5.0f, IMGUI::GetWindowRect(*m_State, 1).x);
    // Moving to the same rectangle is no move.
    IMGUI::MoveWindowFromLayout(*m_State, 1, Rectf(5, 5, 100, 100));
    EXPECT_FALSE(Windows().m_WindowList[0]->m_Moved);
}

TEST_F(GUIWindowsTest, ContentsRunInTheWindowsClipAndIdsAndLeaveTheCallerAsItWas)
{
    // Red at the request and blue at the event both have green 0, so a green of 1 inside the
    // contents can come from neither and shows the reset to white.
    m_State->m_OnGUI.m_Color = ColorRGBAf(1, 0, 0, 1);
    IMGUI::GUIWindow& window = Request(4, Rectf(100, 50, 200, 100));
    m_State->m_OnGUI.m_Color = ColorRGBAf(0, 0, 1, 1);
    Windows().SortWindows();
    // Stands in for the calling script's id list; it must stay empty while the window's own list
    // receives the id.
    ObjectGUIState callerIds;
    m_State->m_ObjectState = &callerIds;
    m_State->m_OnGUI.m_ShowKeyboardControl = 1;

    struct Seen
    {
        size_t clips = 0;
        ColorRGBAf color;
        int showKeyboard = -1;
        int firstID = 0;
        int windowID = 0;
    } seen;
    std::function<bool(GUIState&, const IMGUI::GUIWindowCall&, ScriptingObject**)> body =
        [&](GUIState& state, const IMGUI::GUIWindowCall& call, ScriptingObject** exception)
    {
        // Read before the nested push below, so it counts just the clip opened for the window.
        seen.clips = state.m_Clip.GetCount();
        seen.color = state.m_OnGUI.m_Color;
        seen.showKeyboard = state.m_OnGUI.m_ShowKeyboardControl;
        // Asks for exactly one id, which the checks below expect as the sole entry in the window's
        // list.
        seen.firstID = state.GetControlID(5, IMGUI::kFocusKeyboard);
        seen.windowID = IMGUI::GetCurrentWindowID(state);
        EXPECT_EQ(200.0f, call.width);
        EXPECT_EQ(504, call.instanceID);
        // A nested clip left open by a throwing window function.
        state.m_Clip.Push(*state.m_Event, Rectf(0, 0, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
        *exception = FakeObject(1);
        return false;
    };
    s_Body = &body;
    // Static so the captureless hook can write it; -1 tells "never called" apart from the expected
    // 0.
    static int s_LoggedInstance = -1;
    GetGUIScriptHooks().logException = [](ScriptingObject*, int instanceID) { s_LoggedInstance = instanceID; };

    // The mouse is over window 4, but keys go by focus, and nothing has it yet.
    Send(IMGUI::kKeyDown, Vector2f(110, 70)); // no window has focus: none runs
    EXPECT_TRUE(m_Runs.empty());
    Windows().m_FocusedWindow = 4;
    Send(IMGUI::kMouseUp, Vector2f(110, 70));
    ASSERT_EQ(1u, m_Runs.size());
    // Mouse local to the window; one clip of its own; contents start from white and
    // see the keyboard control as the window has the focus.
    EXPECT_EQ(10.0f, m_Runs[0].mouse.x);
    EXPECT_EQ(20.0f, m_Runs[0].mouse.y);
    EXPECT_EQ(1u, seen.clips);
    EXPECT_EQ(1.0f, seen.color.g);
    EXPECT_EQ(1, seen.showKeyboard);
    EXPECT_EQ(4, seen.windowID);
    EXPECT_EQ(1u, window.m_State.m_IDList.m_IDs.size());
    EXPECT_EQ(seen.firstID, window.m_State.m_IDList.m_IDs[0].m_ID);
    EXPECT_TRUE(callerIds.m_IDList.m_IDs.empty());
    // Logged without an object; the caller's state is back, the clips closed.
    EXPECT_EQ(0, s_LoggedInstance);
    EXPECT_EQ(&callerIds, m_State->m_ObjectState);
    // Both the window's clip and the one its body left open must be gone, even though the body
    // failed.
    EXPECT_EQ(0u, m_State->m_Clip.GetCount());
    EXPECT_EQ(-1, IMGUI::GetCurrentWindowID(*m_State));
    EXPECT_EQ(0.0f, m_State->m_OnGUI.m_Color.g);
    EXPECT_EQ(1.0f, m_State->m_OnGUI.m_Color.b);
    EXPECT_EQ(1, m_State->m_OnGUI.m_ShowKeyboardControl);
    EXPECT_EQ(110.0f, m_State->m_Event->mousePosition.x);
    // The shared state outlives callerIds, so the pointer to this local must not remain in it.
    m_State->m_ObjectState = nullptr;
}

TEST_F(GUIWindowsTest, RepaintDrawsBackToFrontWithHoverOnlyForTheWindowUnderTheMouse)
{
    ThreeWindows();
    static std::vector<std::pair<int, bool>> s_Drawn;
    s_Drawn.clear();
    std::function<bool(GUIState&, const IMGUI::GUIWindowCall&, ScriptingObject**)> body =
        [](GUIState& state, const IMGUI::GUIWindowCall& call, ScriptingObject**)
    {
        s_Drawn.push_back({call.id, state.m_Eternal->m_HoverEnabled});
        return true;
    };
    s_Body = &body;
    m_State->m_Event->type = IMGUI::kRepaint;
    m_State->m_Event->mousePosition = Vector2f(120, 50); // over window 2 only
    // Starts at 0 so that the 1 checked at the end has to come from this repaint.
    m_State->m_MouseOverGUI = 0;
    // Behaviours drawn before the windows show no hover behind one.
    IMGUI::BeginWindows(*m_State, true, true);
    EXPECT_FALSE(m_State->m_Eternal->m_HoverEnabled);
    m_State->m_Clip.BeginOnGUI(*m_State->m_Event);
    IMGUI::EndWindows(*m_State, true);
    m_State->m_Clip.EndOnGUI(*m_State->m_Event);
    // The list 1, 2, 3 is drawn in reverse. Hover is switched on for window 2 alone and off again
    // for window 1, then comes back on once drawing ends.
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{3, false}, {2, true}, {1, false}}), s_Drawn);
    EXPECT_TRUE(m_State->m_Eternal->m_HoverEnabled);
    EXPECT_EQ(1, m_State->m_MouseOverGUI);
}

TEST_F(GUIWindowsTest, ManagedReferencesAreHeldUntilTheEventIsOver)
{
    ThreeWindows();
    Request(9, Rectf(500, 500, 10, 10), true);
    EXPECT_EQ(8, m_Bridge.live); // function and style of four windows
    struct Case
    {
        int type;
        bool ignoreModal;
        int liveAfter;
    };
    // A layout keeps them for the passes that follow; with a modal window in play the
    // modal repaint gives them back.
    const Case cases[] = {{IMGUI::kLayout, false, 8}, {IMGUI::kRepaint, false, 8}, {IMGUI::kRepaint, true, 0}};
    // The rows build on one another with no new requests between them: the handles kept by the
    // first two are the ones the third gives back.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " ignore modal " << c.ignoreModal);
        m_State->m_Event->type = c.type;
        m_State->m_Clip.BeginOnGUI(*m_State->m_Event);
        IMGUI::EndWindows(*m_State, c.ignoreModal);
        m_State->m_Clip.EndOnGUI(*m_State->m_Event);
        EXPECT_EQ(c.liveAfter, m_Bridge.live);
    }
    // The previous rows released everything, so this request takes fresh handles for
    // RepaintModalWindow to return.
    Request(9, Rectf(500, 500, 10, 10), true);
    m_State->m_Event->type = IMGUI::kRepaint;
    IMGUI::RepaintModalWindow(*m_State);
    EXPECT_EQ(0, m_Bridge.live);
    // Parked between events, the state gives them back at the end of the frame.
    Request(1, Rectf(0, 0, 100, 100));
    GUIKeyboardState parked;
    parked.SaveFromGUIState(*m_State);
    parked.EndFrame();
    EXPECT_EQ(0, m_Bridge.live);
    // Loaded back before TearDown, which deletes the windows through m_State.
    parked.LoadIntoGUIState(*m_State);
}

TEST_F(GUIWindowsTest, AModalWindowOpeningAnotherHandsItsRecordOver)
{
    IMGUI::GUIWindow& first = Request(8, Rectf(0, 0, 100, 100), true);
    // Marks the first record with three ids, so the empty list found on window 9 shows it got a
    // record of its own.
    first.m_State.m_IDList.m_IDs.resize(3);
    // The running modal window asks for a different one: the record it runs in stays alive.
    std::function<bool(GUIState&, const IMGUI::GUIWindowCall&, ScriptingObject**)> body =
        [this](GUIState&, const IMGUI::GUIWindowCall& call, ScriptingObject**)
    {
        // The request happens while window 8's contents are still on the call stack, so freeing
        // its record at once would pull it from under the running call.
        if (call.id == 8)
            Request(9, Rectf(10, 10, 20, 20), true);
        return true;
    };
    s_Body = &body;
    Send(IMGUI::kMouseDown, Vector2f(50, 50), false);
    ASSERT_EQ(1u, m_Runs.size());
    ASSERT_NE(nullptr, Windows().m_ModalWindow);
    EXPECT_EQ(9, Windows().m_ModalWindow->m_ID);
    EXPECT_TRUE(Windows().m_ModalWindow->m_State.m_IDList.m_IDs.empty());
    EXPECT_EQ(10.0f, IMGUI::GetWindowRect(*m_State, 9).x);
    // Modal windows are held apart from the ordinary list, so neither request adds an entry there.
    EXPECT_TRUE(Windows().m_WindowList.empty());
}

// Runs without the fixture and requests no window, so each call meets a null m_Windows.
TEST(GUIWindowsWithoutStateTest, EveryOperationReturnsAtOnce)
{
    GUIState& state = gui_test_support::FreshDisplayState(IMGUI::kMouseDown);
    ASSERT_EQ(nullptr, state.m_MultiFrame.m_Windows);
    IMGUI::BeginWindows(state, true, false);
    IMGUI::EndWindows(state, false);
    IMGUI::RepaintModalWindow(state);
    IMGUI::MoveWindowFromLayout(state, 1, Rectf(1, 1, 1, 1));
    EXPECT_EQ(IMGUI::kMouseDown, state.m_Event->type);
    EXPECT_EQ(nullptr, IMGUI::SelectReceivingWindow(state, false));
    EXPECT_EQ(nullptr, IMGUI::GetFocusedWindow(state));
    EXPECT_EQ(0.0f, IMGUI::GetWindowRect(state, 1).width);
    // Even queries and a move for an unknown id must not create the window state as a side effect.
    EXPECT_EQ(nullptr, state.m_MultiFrame.m_Windows);
}
} // namespace gui_windows_tests
