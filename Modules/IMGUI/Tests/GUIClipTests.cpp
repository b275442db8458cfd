/*
 * Checks how a stack of clip rectangles maps an event's mouse position into local coordinates and
 * back. Each test begins an event on the clip state, pushes rectangles with an optional scroll
 * offset, and reads the event that the clip state has rewritten in place. The event and the clip
 * state belong together for the whole pass, so the same event must go to Begin, Push, Pop and
 * EndOnGUI.
 */
#include "Modules/IMGUI/GUIClip.h"
#include "Modules/IMGUI/GUIEventTypes.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

namespace gui_clip_tests
{
class GUIClipTest : public ::testing::Test
{
protected:
    // An event with the mouse at an absolute position, begun on the clip state.
    void Begin(Vector2f mouse, Vector2f delta = Vector2f(0, 0), int type = IMGUI::kMouseDown)
    {
        m_Event.Init(0);
        m_Event.type = type;
        m_Event.mousePosition = mouse;
        m_Event.delta = delta;
        m_Clip.BeginOnGUI(m_Event);
    }
    void Push(const Rectf& rect, Vector2f scroll = Vector2f(0, 0))
    {
        m_Clip.Push(m_Event, rect, scroll, Vector2f(0, 0), false);
    }
    InputEvent m_Event;
    GUIClipState m_Clip;
};

TEST_F(GUIClipTest, EmptyStackLeavesCoordinatesAbsolute)
{
    Begin(Vector2f(15, 45));
    EXPECT_EQ(Vector2f(15, 45), m_Event.mousePosition);
    EXPECT_TRUE(m_Clip.IsMouseInside());
    EXPECT_EQ(Vector2f(3, 4), m_Clip.Unclip(Vector2f(3, 4)));
}

TEST_F(GUIClipTest, PushedScrollViewMapsTheMouseAndTheVisibleRect)
{
    // The local position is the mouse minus the rectangle's corner minus the scroll: x is 15 - 10
    // - 0 = 5 and y is 45 - 10 + 20 = 55. The visible part therefore starts at local y 20, and a
    // pure shift leaves the delta alone.
    Begin(Vector2f(15, 45), Vector2f(5, 5));
    Push(Rectf(10, 10, 100, 50), Vector2f(0, -20));
    EXPECT_EQ(Vector2f(5, 55), m_Event.mousePosition);
    EXPECT_EQ(Vector2f(5, 5), m_Event.delta);
    EXPECT_EQ(Rectf(0, 20, 100, 50), m_Clip.GetVisibleRect());
    EXPECT_TRUE(m_Clip.IsMouseInside());
    EXPECT_EQ(Vector2f(15, 45), m_Clip.Unclip(Vector2f(5, 55)));
    m_Clip.Pop(m_Event);
    EXPECT_EQ(Vector2f(15, 45), m_Event.mousePosition);
    m_Clip.EndOnGUI(m_Event);
    EXPECT_EQ(Vector2f(15, 45), m_Event.mousePosition);
    EXPECT_EQ(Vector2f(5, 5), m_Event.delta);
}

TEST_F(GUIClipTest, ChildCutOnTheLeftKeepsItsLocalCoordinates)
{
    Begin(Vector2f(20, 20));
    Push(Rectf(50, 0, 100, 100));
    Push(Rectf(-30, 0, 60, 40));
    const GUIClip* child = m_Clip.GetTop();
    ASSERT_NE(nullptr, child);
    // The child starts at absolute x 50 - 30 = 20 and is 60 wide, so it spans 20 to 80. The parent
    // begins at 50, which leaves 50 to 80, a width of 30; the 30 units cut off move into the
    // scroll offset so local x 0 still means the child's own left edge.
    EXPECT_EQ(50.0f, child->m_PhysicalRect.x);
    EXPECT_EQ(30.0f, child->m_PhysicalRect.width);
    EXPECT_EQ(-30.0f, child->m_ScrollOffset.x);
    // The mouse at absolute x 20 lies 30 + (50 - 20) = 0 ... local x = 20 - 50 + 30 = 0.
    EXPECT_EQ(Vector2f(0, 20), m_Event.mousePosition);
}

TEST_F(GUIClipTest, ChildOutsideItsParentIsEmptyAndNeverHoldsTheMouse)
{
    Begin(Vector2f(210, 210));
    Push(Rectf(0, 0, 100, 100));
    // The mouse at 210, 210 would lie inside this rectangle if it were not cut by its parent, so
    // the checks below fail if the cut is lost.
    Push(Rectf(200, 200, 50, 50));
    EXPECT_EQ(0.0f, m_Clip.GetTop()->m_PhysicalRect.width);
    EXPECT_EQ(Rectf(0, 0, 0, 0), m_Clip.GetVisibleRect());
    EXPECT_FALSE(m_Clip.IsMouseInside());
}

TEST_F(GUIClipTest, ScrollWheelKeepsItsDelta)
{
    Begin(Vector2f(15, 15), Vector2f(0, 3), IMGUI::kScrollWheel);
    Push(Rectf(10, 10, 100, 50));
    EXPECT_EQ(Vector2f(0, 3), m_Event.delta);
    m_Clip.Pop(m_Event);
    EXPECT_EQ(Vector2f(0, 3), m_Event.delta);
}

TEST_F(GUIClipTest, MatrixScalesAndARefusedMatrixChangesNothing)
{
    Begin(Vector2f(40, 60));
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    m_Clip.SetUserMatrix(m_Event, scale);
    EXPECT_FLOAT_EQ(2.0f, m_Clip.EstimatedPixelPerPointScale());
    // With a scale of 2 the absolute 40, 60 becomes the local 20, 30.
    EXPECT_EQ(Vector2f(20, 30), m_Event.mousePosition);

    LogCapture log;
    Matrix4x4f flat;
    // A zero on the Z axis makes the matrix impossible to invert, so the earlier scale of 2 has to
    // stay in force.
    flat.SetScale(Vector3f(1, 1, 0));
    m_Clip.SetUserMatrix(m_Event, flat);
    EXPECT_TRUE(log.Contains("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. "
                             "Did you scale by 0 on Z-axis?"));
    EXPECT_FLOAT_EQ(2.0f, m_Clip.EstimatedPixelPerPointScale());
    EXPECT_EQ(Vector2f(20, 30), m_Event.mousePosition);
    m_Clip.EndOnGUI(m_Event);
    EXPECT_FLOAT_EQ(1.0f, m_Clip.EstimatedPixelPerPointScale());
}

TEST_F(GUIClipTest, UnbalancedStacksAreReported)
{
    struct Case
    {
        int type;
        bool expectError;
    };
    const Case cases[] = {
        {IMGUI::kRepaint, true}, {IMGUI::kMouseDown, true}, {IMGUI::kUsed, false}, {IMGUI::kIgnore, false}};
    for (const Case& test : cases)
    {
        Begin(Vector2f(0, 0));
        Push(Rectf(0, 0, 10, 10));
        // The type is changed after the push because EndOnGUI decides by the type at the end of
        // the pass: an event that was used or ignored on the way may leave clips behind without an
        // error.
        m_Event.type = test.type;
        LogCapture log;
        m_Clip.EndOnGUI(m_Event);
        EXPECT_EQ(test.expectError, log.Contains("GUI Error: You are pushing more GUIClips than you are popping. "
                                                 "Make sure they are balanced)"))
            << test.type;
        // Either way the next pass starts empty.
        Begin(Vector2f(0, 0));
        EXPECT_EQ(0u, m_Clip.GetCount());
    }
    LogCapture log;
    // The last Begin left the stack empty, so this pop has nothing to remove.
    m_Clip.Pop(m_Event);
    EXPECT_TRUE(log.Contains("Invalid GUIClip stack popping"));
}
} // namespace gui_clip_tests
