#include "Modules/IMGUI/GUIEventTypes.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Tests/GUITestSupport.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace gui_state_tests
{
// Display 0's state with a fresh event; the eternal state is shared with every other test.
class GUIStateTest : public ::testing::Test
{
protected:
    void SetUp() override { m_State = &gui_test_support::FreshDisplayState(IMGUI::kRepaint); }
    // One "OnGUI" pass of the target over the given hints (focus type per hint).
    std::vector<int> Pass(ObjectGUIState& target, const std::vector<std::pair<int, int>>& controls)
    {
        std::vector<int> ids;
        m_State->BeginOnGUI(target);
        for (const auto& control : controls)
            ids.push_back(m_State->GetControlID(control.first, control.second));
        m_State->EndOnGUI();
        return ids;
    }
    GUIState* m_State = nullptr;
};

TEST_F(GUIStateTest, IdsStayStableAndAnInsertedControlTakesANewOne)
{
    ObjectGUIState target;
    const int kNone = IMGUI::kFocusNone;
    const std::vector<int> first = Pass(target, {{10, kNone}, {20, kNone}, {30, kNone}});
    const std::vector<int> second = Pass(target, {{10, kNone}, {20, kNone}, {30, kNone}});
    EXPECT_EQ(first, second);
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[1], first[2]);
    // A control inserted before the second takes an id never handed out; the one before it keeps its own.
    const std::vector<int> inserted = Pass(target, {{10, kNone}, {15, kNone}, {20, kNone}, {30, kNone}});
    EXPECT_EQ(first[0], inserted[0]);
    EXPECT_GT(inserted[1], first[2]);
    // From then on the new order is as stable as the old one was.
    EXPECT_EQ(inserted, Pass(target, {{10, kNone}, {15, kNone}, {20, kNone}, {30, kNone}}));
    // Equal hints are told apart by their order.
    ObjectGUIState buttons;
    const std::vector<int> row = Pass(buttons, {{7, kNone}, {7, kNone}, {7, kNone}});
    EXPECT_EQ(row, Pass(buttons, {{7, kNone}, {7, kNone}, {7, kNone}}));
    EXPECT_NE(row[0], row[2]);
}

TEST_F(GUIStateTest, IdsOutsideOnGUIAreNeverStableAndUsedEventsGiveNone)
{
    const int a = m_State->GetControlID(10, IMGUI::kFocusNone);
    const int b = m_State->GetControlID(10, IMGUI::kFocusNone);
    EXPECT_EQ(a + 1, b);

    ObjectGUIState target;
    m_State->m_Event->type = IMGUI::kUsed;
    m_State->BeginOnGUI(target);
    EXPECT_EQ(-1, m_State->GetControlID(10, IMGUI::kFocusKeyboard));
    m_State->EndOnGUI();
    EXPECT_TRUE(target.m_IDList.m_IDs.empty());
}

TEST_F(GUIStateTest, RectanglesAreKeptForFocusableControlsOutsideLayout)
{
    ObjectGUIState target;
    m_State->BeginOnGUI(target);
    m_State->GetControlID(1, IMGUI::kFocusKeyboard, Rectf(1, 2, 3, 4));
    m_State->GetControlID(2, IMGUI::kFocusNone, Rectf(5, 6, 7, 8));
    m_State->EndOnGUI();
    ASSERT_EQ(2u, target.m_IDList.m_IDs.size());
    EXPECT_EQ(Rectf(1, 2, 3, 4), target.m_IDList.m_IDs[0].m_Rect);
    EXPECT_EQ(Rectf(-1, -1, -1, -1), target.m_IDList.m_IDs[1].m_Rect);
}

// A key-down pass over one list of controls, then Tab in a direction.
struct FocusCase
{
    const char* name;
    std::vector<int> focusTypes; // one control per entry
    int keyboardIndex;           // index of the focused control, -1 for none
    bool forward;
    int expectedIndex; // index of the control that gets focus, -1 for none (0)
};

TEST_F(GUIStateTest, TabCyclesThroughKeyboardFocusableControls)
{
    const int kKey = IMGUI::kFocusKeyboard, kNone = IMGUI::kFocusNone, kPointer = IMGUI::kFocusPointerOnly;
    const FocusCase cases[] = {
        {"wraps from the last to the first", {kKey, kKey, kKey}, 2, true, 0},
        {"moves to the next", {kKey, kKey, kKey}, 0, true, 1},
        {"moves back", {kKey, kKey, kKey}, 2, false, 1},
        {"no focus: forward takes the first", {kKey, kKey}, -1, true, 0},
        {"no focus: back takes the last", {kKey, kKey}, -1, false, 1},
        {"pointer-only and none are skipped", {kKey, kPointer, kNone, kKey}, 0, true, 3},
        {"focus type 3 takes part", {kKey, 3}, 0, true, 1},
        {"nothing focusable gives 0", {kNone, kPointer}, -1, true, -1},
    };
    for (const FocusCase& test : cases)
    {
        ObjectGUIState target;
        std::vector<std::pair<int, int>> controls;
        for (size_t i = 0; i < test.focusTypes.size(); ++i)
            controls.push_back({int(i) + 100, test.focusTypes[i]});
        m_State->m_Event->type = IMGUI::kLayout;
        const std::vector<int> ids = Pass(target, controls);
        m_State->m_MultiFrame.m_KeyboardControl = test.keyboardIndex >= 0 ? ids[size_t(test.keyboardIndex)] : 0;
        m_State->m_Event->type = IMGUI::kKeyDown;
        Pass(target, controls);
        std::vector<IDList*> lists = {&target.m_IDList};
        m_State->CycleKeyboardFocus(lists, test.forward);
        EXPECT_EQ(test.expectedIndex >= 0 ? ids[size_t(test.expectedIndex)] : 0,
                  m_State->m_MultiFrame.m_KeyboardControl)
            << test.name;
    }
}

TEST_F(GUIStateTest, TabAcrossListsStartsAfterTheFocusedList)
{
    IDList first, second, third;
    first.m_FirstFocusable = first.m_LastFocusable = 11;
    second.m_HasKeyboardControl = true; // focused on its only control
    second.m_FirstFocusable = second.m_LastFocusable = 21;
    third.m_FirstFocusable = 31;
    third.m_LastFocusable = 32;
    const std::vector<IDList*> lists = {&first, &second, &third};
    EXPECT_EQ(31, GUIState::GetNextKeyboardControlID(lists, true));
    EXPECT_EQ(11, GUIState::GetNextKeyboardControlID(lists, false));
    EXPECT_EQ(0, GUIState::GetNextKeyboardControlID({}, true));
}

TEST_F(GUIStateTest, NamesMoveBetweenControlsAndAControlKeepsOneName)
{
    IMGUI::NamedKeyControlList names;
    names.AddNamedControl("cast", 5, -1);
    names.AddNamedControl("cast", 6, -1); // the name moves to control 6
    ASSERT_NE(nullptr, names.Find("cast"));
    EXPECT_EQ(6, names.Find("cast")->m_ID);
    names.AddNamedControl("reel", 6, -1); // control 6 is renamed
    EXPECT_EQ(nullptr, names.Find("cast"));
    EXPECT_EQ(6, names.Find("reel")->m_ID);
    EXPECT_EQ(1u, names.GetControls().size());

    // Through a pass: the name of the next control goes to the next id and is cleared.
    ObjectGUIState target;
    m_State->BeginOnGUI(target);
    m_State->m_OnGUI.SetNameOfNextControl("line");
    const int id = m_State->GetControlID(1, IMGUI::kFocusKeyboard);
    EXPECT_EQ(nullptr, m_State->m_OnGUI.m_NameOfNextControl);
    m_State->EndOnGUI();
    ASSERT_NE(nullptr, m_State->m_MultiFrame.m_NamedControls);
    EXPECT_EQ(id, m_State->m_MultiFrame.m_NamedControls->Find("line")->m_ID);
    // Outside a dispatch nothing parks the map; it is the test's to free.
    delete m_State->m_MultiFrame.m_NamedControls;
    m_State->m_MultiFrame.m_NamedControls = nullptr;
}

TEST_F(GUIStateTest, KeyboardStateParksBetweenEvents)
{
    GUIKeyboardState keyboard;
    keyboard.m_KeyboardControl = 42;
    keyboard.m_ShowKeyboardControl = 0;
    keyboard.LoadIntoGUIState(*m_State);
    EXPECT_EQ(42, m_State->m_MultiFrame.m_KeyboardControl);
    EXPECT_EQ(0, m_State->m_OnGUI.m_ShowKeyboardControl);
    m_State->m_MultiFrame.m_KeyboardControl = 7;
    m_State->m_MultiFrame.AddNamedControl("bait", 7, -1);
    keyboard.SaveFromGUIState(*m_State);
    EXPECT_EQ(7, keyboard.m_KeyboardControl);
    EXPECT_EQ(nullptr, m_State->m_MultiFrame.m_NamedControls);
    ASSERT_NE(nullptr, keyboard.m_NamedControls);
    EXPECT_EQ(7, keyboard.m_NamedControls->Find("bait")->m_ID);
    m_State->m_OnGUI.m_ShowKeyboardControl = 1;
}

TEST_F(GUIStateTest, DisplayIndexStackOverflowIsRefusedAndItsPopsAbsorbed)
{
    InitGUIState(3);
    GUIStatePushDisplayIndex(3);
    EXPECT_EQ(3, GetGUIState().m_DisplayIndex);
    LogCapture log;
    for (int i = 1; i < IMGUI::kDisplayIndexStackSize; ++i)
        GUIStatePushDisplayIndex(0);
    EXPECT_EQ(0u, log.Count());
    GUIStatePushDisplayIndex(3); // one past the end: refused
    GUIStatePushDisplayIndex(3);
    EXPECT_EQ(2u, log.Count());
    GUIStatePopDisplayIndex();
    GUIStatePopDisplayIndex();
    for (int i = 1; i < IMGUI::kDisplayIndexStackSize; ++i)
        EXPECT_EQ(0, GUIStatePopDisplayIndex());
    // The refused pushes' pops did not eat display 3's entry.
    EXPECT_EQ(3, GetGUIState().m_DisplayIndex);
    EXPECT_EQ(3, GUIStatePopDisplayIndex());
    EXPECT_EQ(0, GetGUIState().m_DisplayIndex);
}

TEST_F(GUIStateTest, ManagedEventReplacesTheOwnedOne)
{
    InitGUIState(5);
    GUIState& state = GetSpecificGUIState(5);
    EXPECT_TRUE(state.m_OwnsEvent);
    InputEvent shared;
    state.Internal_SetManagedEvent(&shared);
    EXPECT_FALSE(state.m_OwnsEvent);
    EXPECT_EQ(&shared, state.m_Event);
    InputEvent queued;
    queued.Init(5);
    queued.type = IMGUI::kKeyDown;
    state.SetEvent(queued);
    EXPECT_EQ(IMGUI::kKeyDown, shared.type);
    CleanupGUIState(5); // does not free the event it does not own
    EXPECT_EQ(nullptr, GetSpecificGUIStatePtr(5));
    InitGUIState(5);
}

// ------------------------------------------------------------ event type filters

struct FilterCase
{
    int type;
    bool enabled;
    bool mouseInside;
    int hot;      // hot control; the asking control is 7
    int keyboard; // keyboard control
    int expected; // GetEventTypeForControl(..., 7)
};

TEST_F(GUIStateTest, EventTypesAreFilteredByEnabledClipHotAndKeyboardControl)
{
    const int kHot = 7, kOther = 9;
    const FilterCase cases[] = {
        // No hot control: the plain filter.
        {IMGUI::kMouseDown, true, true, 0, 0, IMGUI::kMouseDown},
        {IMGUI::kMouseDown, true, false, 0, 0, IMGUI::kIgnore},
        {IMGUI::kMouseDrag, true, false, 0, 0, IMGUI::kMouseDrag},
        {IMGUI::kContextClick, true, false, 0, 0, IMGUI::kIgnore},
        {IMGUI::kMouseDown, false, true, 0, 0, IMGUI::kIgnore},
        {IMGUI::kRepaint, false, true, 0, 0, IMGUI::kRepaint},
        {IMGUI::kDragPerform, false, true, 0, 0, IMGUI::kIgnore},
        // A hot control keeps its mouse events outside the clip; others lose them.
        {IMGUI::kMouseUp, true, false, kHot, 0, IMGUI::kMouseUp},
        {IMGUI::kMouseUp, true, false, kOther, 0, IMGUI::kIgnore},
        {IMGUI::kMouseUp, false, true, kHot, 0, IMGUI::kIgnore},
        {IMGUI::kKeyDown, true, false, kOther, kHot, IMGUI::kKeyDown},
        {IMGUI::kKeyDown, true, false, kOther, 0, IMGUI::kIgnore},
        {IMGUI::kLayout, false, false, kOther, 0, IMGUI::kLayout},
        {22, true, false, kOther, 0, 22},
    };
    InputEvent event;
    for (const FilterCase& test : cases)
    {
        event.Init(0);
        event.type = test.type;
        m_State->m_OnGUI.m_Enabled = test.enabled ? 1 : 0;
        m_State->m_Eternal->m_HotControl = test.hot;
        m_State->m_MultiFrame.m_KeyboardControl = test.keyboard;
        // The root clip holds every point; a pushed clip far away holds none.
        InputEvent clipEvent;
        clipEvent.Init(0);
        m_State->m_Clip.BeginOnGUI(clipEvent);
        if (!test.mouseInside)
            m_State->m_Clip.Push(clipEvent, Rectf(500, 500, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
        EXPECT_EQ(test.expected, IMGUI::GetEventTypeForControl(*m_State, event, kHot))
            << "type " << test.type << " enabled " << test.enabled << " inside " << test.mouseInside;
        m_State->m_Clip.EndThroughException();
    }
    m_State->m_OnGUI.m_Enabled = 1;
    m_State->m_Eternal->m_HotControl = 0;
}
} // namespace gui_state_tests
