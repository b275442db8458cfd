/*
 * Runs single buttons and labels through complete GUI passes and checks the click, the hot
 * control, the keyboard control and the tooltip. The Button helper sets up the event, opens the
 * clip state and then the GUI state, draws, and closes them in reverse order. The target's id list
 * lives as long as the fixture, so a press and its release in separate passes meet under the same
 * control id. Mouse capture is observed through two replaced hooks that write to a shared list.
 */
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIControls.h"
#include "Modules/IMGUI/GUIEventTypes.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Tests/GUITestSupport.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Input/GUIEventManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace gui_controls_tests
{
const Rectf kButton(10, 10, 100, 20);

class GUIControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_State = &gui_test_support::FreshDisplayState(IMGUI::kRepaint);
        m_Captures.clear();
        s_Captures = &m_Captures;
        m_SavedHooks = GetGUIScriptHooks();
        // A capture is recorded as 1 and its removal as 0, so one full press and release reads 1,
        // 0. The lambdas capture nothing and reach the test's list through the static pointer.
        GetGUIScriptHooks().takeCapture = [] { s_Captures->push_back(1); };
        GetGUIScriptHooks().removeCapture = [] { s_Captures->push_back(0); };
    }
    void TearDown() override
    {
        GetGUIScriptHooks() = m_SavedHooks;
        // One test leaves a made-up hot control behind; clearing it here keeps the next test from
        // starting with the mouse taken.
        m_State->m_Eternal->m_HotControl = 0;
        s_Captures = nullptr;
    }
    // One "OnGUI" pass drawing the button for an event; returns what the button returned.
    bool Button(int type, Vector2f mouse, int character = 0)
    {
        m_State->m_Event->Init(0);
        m_State->m_Event->type = type;
        m_State->m_Event->mousePosition = mouse;
        m_State->m_Event->character = uint16_t(character);
        m_State->m_Clip.BeginOnGUI(*m_State->m_Event);
        m_State->BeginOnGUI(m_Target);
        const bool clicked = IMGUI::GUIButton(*m_State, kButton, m_Content, m_Style);
        // Read while the pass is still open, before EndOnGUI closes the state it belongs to.
        m_LastChanged = m_State->m_OnGUI.m_Changed;
        m_State->EndOnGUI();
        m_State->m_Clip.EndOnGUI(*m_State->m_Event);
        return clicked;
    }
    // The first id in the list is the button's, as the pass draws nothing else. At least one pass
    // must have run before, or at() throws.
    int ButtonID() const { return m_Target.m_IDList.m_IDs.at(0).m_ID; }

    GUIState* m_State = nullptr;
    ObjectGUIState m_Target;
    GUIContent m_Content;
    GUIStyle m_Style;
    GUIScriptHooks m_SavedHooks;
    int m_LastChanged = 0;
    std::vector<int> m_Captures;
    static inline std::vector<int>* s_Captures = nullptr;
};

TEST_F(GUIControlsTest, PressAndReleaseInsideClicksOnTheRelease)
{
    // The button covers x 10 to 110 and y 10 to 30. The press at 20, 15 is inside, the drag to x
    // 200 is outside, and the release at 30, 15 is inside again, which is what makes it a click.
    EXPECT_FALSE(Button(IMGUI::kMouseDown, Vector2f(20, 15)));
    EXPECT_EQ(IMGUI::kUsed, m_State->m_Event->type);
    EXPECT_EQ(ButtonID(), m_State->GetHotControl());
    EXPECT_FALSE(Button(IMGUI::kMouseDrag, Vector2f(200, 15))); // a drag away is the button's too
    EXPECT_EQ(IMGUI::kUsed, m_State->m_Event->type);
    EXPECT_TRUE(Button(IMGUI::kMouseUp, Vector2f(30, 15)));
    EXPECT_EQ(1, m_LastChanged);
    EXPECT_EQ(0, m_State->GetHotControl());
    EXPECT_EQ((std::vector<int>{1, 0}), m_Captures);
}

TEST_F(GUIControlsTest, ReleasingOutsideClicksNothingAndFreesTheMouse)
{
    Button(IMGUI::kMouseDown, Vector2f(20, 15));
    // The button holds the mouse, so it uses up this release even though it lies outside, but it
    // reports no click and no change.
    EXPECT_FALSE(Button(IMGUI::kMouseUp, Vector2f(300, 300)));
    EXPECT_EQ(IMGUI::kUsed, m_State->m_Event->type);
    EXPECT_EQ(0, m_LastChanged);
    EXPECT_EQ(0, m_State->GetHotControl());
    // A release that was never pressed here is not the button's.
    EXPECT_FALSE(Button(IMGUI::kMouseUp, Vector2f(20, 15)));
    EXPECT_EQ(IMGUI::kMouseUp, m_State->m_Event->type);
    // A press outside is not either.
    EXPECT_FALSE(Button(IMGUI::kMouseDown, Vector2f(5, 5)));
    EXPECT_EQ(0, m_State->GetHotControl());
}

TEST_F(GUIControlsTest, SpaceClicksOnlyTheKeyboardControlAndTabNeverFocusesAButton)
{
    // This pass only gives the button its id, which ButtonID needs below.
    Button(IMGUI::kLayout, Vector2f(0, 0));
    EXPECT_FALSE(Button(IMGUI::kKeyDown, Vector2f(0, 0), ' '));
    m_State->m_MultiFrame.m_KeyboardControl = ButtonID();
    EXPECT_FALSE(Button(IMGUI::kKeyDown, Vector2f(0, 0), 'a'));
    EXPECT_TRUE(Button(IMGUI::kKeyDown, Vector2f(0, 0), ' '));
    EXPECT_EQ(1, m_LastChanged);

    m_State->m_MultiFrame.m_KeyboardControl = 0;
    Button(IMGUI::kKeyDown, Vector2f(0, 0), '\t');
    // The button is the sole entry in the list and does not accept keyboard focus, so cycling
    // finds no control to move to.
    m_State->CycleKeyboardFocus({&m_Target.m_IDList}, true);
    EXPECT_EQ(0, m_State->m_MultiFrame.m_KeyboardControl);
}

TEST_F(GUIControlsTest, APressOutsideTheClipWhileAnotherControlIsHotIsIgnored)
{
    m_State->m_Event->Init(0);
    m_State->m_Event->type = IMGUI::kMouseDown;
    m_State->m_Event->mousePosition = Vector2f(20, 15);
    m_State->m_Clip.BeginOnGUI(*m_State->m_Event);
    // The pushed clip shows local 0 to 10 in both directions, and it maps the mouse to 20 - 500 =
    // -480, 15 - 500 = -485. That is why the position is set again after the push.
    m_State->m_Clip.Push(*m_State->m_Event, Rectf(500, 500, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
    m_State->m_Eternal->m_HotControl = 12345;
    m_State->BeginOnGUI(m_Target);
    // The mouse lies at the button's local rectangle, yet outside the visible clip.
    m_State->m_Event->mousePosition = Vector2f(20, 15);
    EXPECT_FALSE(IMGUI::GUIButton(*m_State, kButton, m_Content, m_Style));
    m_State->EndOnGUI();
    // The clip pushed above is still on the stack. EndOnGUI would report it for a mouse-down,
    // whereas this call drops it.
    m_State->m_Clip.EndThroughException();
    EXPECT_EQ(12345, m_State->GetHotControl());
    EXPECT_EQ(IMGUI::kMouseDown, m_State->m_Event->type);
    EXPECT_TRUE(m_Captures.empty());
}

TEST_F(GUIControlsTest, LabelTooltipsNeedARepaintAndTheVisibleArea)
{
    m_Content.m_Tooltip = UTF16String("Depth 3 m");
    struct Case
    {
        int type;
        bool pushFarClip;
        bool expectTooltip;
    };
    // One good case and one failure for each condition: the wrong event type with the label
    // visible, then the right type with the label outside the clip.
    const Case cases[] = {
        {IMGUI::kRepaint, false, true}, {IMGUI::kMouseDown, false, false}, {IMGUI::kRepaint, true, false}};
    for (const Case& test : cases)
    {
        m_State->m_Event->Init(0);
        m_State->m_Event->type = test.type;
        m_State->m_Event->mousePosition = Vector2f(20, 15);
        m_State->m_Clip.BeginOnGUI(*m_State->m_Event);
        if (test.pushFarClip)
            m_State->m_Clip.Push(*m_State->m_Event, Rectf(500, 500, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
        m_State->BeginOnGUI(m_Target);
        m_State->m_Event->mousePosition = Vector2f(20, 15);
        IMGUI::GUILabel(*m_State, kButton, m_Content, m_Style);
        EXPECT_EQ(test.expectTooltip, m_State->m_OnGUI.m_MouseTooltip != nullptr)
            << test.type << " " << test.pushFarClip;
        m_State->EndOnGUI();
        m_State->m_Clip.EndThroughException();
    }
}
} // namespace gui_controls_tests
