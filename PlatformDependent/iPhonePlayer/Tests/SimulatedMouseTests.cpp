/*
 * Checks how touches on a view are turned into mouse state and GUI events. Each test feeds touches
 * through a helper, then runs one frame: the input manager closes the previous frame, the touch
 * code publishes the touches, and the resulting button state and queued events are read back. The
 * view record, the GUI event queue and the input manager's context slot are global, so the fixture
 * saves or clears them around each test. The last test exercises the event queue on its own.
 */
#include "PlatformDependent/iPhonePlayer/SimulatedMouse.h"

#include "Platform/UIKit/UIView.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "PlatformDependent/iPhonePlayer/Tests/TouchTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace simulated_mouse_tests
{
class SimulatedMouseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetManagerPtrFromContext(ManagerContext::kInputManager);
        m_Input = Object::Produce<InputManager>();
        ASSERT_NE(nullptr, m_Input);
        SetManagerPtrInContext(ManagerContext::kInputManager, m_Input);
        m_SavedInfo = g_ViewInfo;
        // The screen is 750 by 1334 pixels and the view 375 by 667 points, so one point is two
        // pixels. The point (100, 100) becomes x = 200 and y = 1334 - 200 = 1134, because mouse y
        // runs upwards.
        g_ViewInfo.screenWidth = 750;
        g_ViewInfo.screenHeight = 1334;
        m_View = std::make_shared<UIView>(CGRect{{0, 0}, {375, 667}});
        InputInit();
        Frame(); // settle the mouse state left by earlier tests
    }
    void TearDown() override
    {
        // Touches left by the test are dropped and one more frame is run while the test's input
        // manager is still installed; only then is it replaced and destroyed.
        InputInit();
        Frame();
        GetGUIEventManager().ClearEvents();
        SetManagerPtrInContext(ManagerContext::kInputManager, m_Previous);
        DestroySingleObject(m_Input);
        g_ViewInfo = m_SavedInfo;
    }
    std::shared_ptr<UITouch> Begin(CGPoint p) { return m_Fingers.Begin(m_View.get(), p, 1.0); }
    void Send(const std::shared_ptr<UITouch>& touch) { m_Fingers.Send(touch); }
    // One frame's publication and simulated mouse; the events it queued.
    std::vector<InputEvent> Frame()
    {
        // The order matters: the manager's old frame is ended before InputProcess writes the new
        // mouse state. The queue is not emptied here, so the tests' counts of 2, 1 and 2 rely on
        // these calls discarding the previous frame's events.
        m_Input->InputEndFrame();
        InputProcess();
        std::vector<InputEvent> events;
        for (size_t i = 0; i < GetGUIEventManager().GetEventCount(); ++i)
            events.push_back(*GetGUIEventManager().GetEventAtIndex(i));
        return events;
    }
    // Relies on the mouse button keys being numbered consecutively from kKeyMouse0.
    bool Mouse(int button) const { return m_Input->GetKey(kKeyMouse0 + button); }

    Object* m_Previous = nullptr;
    InputManager* m_Input = nullptr;
    ViewInfo m_SavedInfo;
    std::shared_ptr<UIView> m_View;
    touch_test_support::Fingers m_Fingers;
};

TEST_F(SimulatedMouseTest, ATouchPressesDragsAndReleasesMouseZero)
{
    auto touch = Begin({100, 100}); // pixels (200, 1134), y up
    std::vector<InputEvent> down = Frame();
    EXPECT_TRUE(Mouse(0));
    EXPECT_NEAR(200.0f, m_Input->GetMousePosition().x, 1e-3f);
    EXPECT_NEAR(1134.0f, m_Input->GetMousePosition().y, 1e-3f);
    ASSERT_EQ(2u, down.size());
    EXPECT_EQ(InputEvent::kMouseMove, down[0].type);
    EXPECT_EQ(InputEvent::kMouseDown, down[1].type);
    EXPECT_EQ(0, down[1].button);
    EXPECT_GE(down[1].clickCount, 1);
    EXPECT_NEAR(200.0f, down[1].mousePosition.y, 1e-3f) << "events have y down";

    touch->moveTo({110, 100}, 1.1);
    Send(touch);
    std::vector<InputEvent> drag = Frame();
    ASSERT_EQ(1u, drag.size());
    EXPECT_EQ(InputEvent::kMouseDrag, drag[0].type);
    EXPECT_EQ(0, drag[0].button);
    // A move of 10 points gives a delta of 20 pixels.
    EXPECT_NEAR(20.0f, drag[0].delta.x, 1e-3f);

    touch->end(1.2);
    Send(touch);
    std::vector<InputEvent> up = Frame();
    EXPECT_FALSE(Mouse(0));
    // The release gives two events: one where the finger was last seen, at x = 220, and one at
    // FLT_MAX, a place outside any control.
    ASSERT_EQ(2u, up.size());
    EXPECT_EQ(InputEvent::kMouseUp, up[0].type);
    EXPECT_NEAR(220.0f, up[0].mousePosition.x, 1e-3f) << "at the last position";
    EXPECT_EQ(InputEvent::kMouseUp, up[1].type);
    EXPECT_EQ(Vector2f(FLT_MAX, FLT_MAX), up[1].mousePosition);
    EXPECT_EQ(0, up[1].button);
}

TEST_F(SimulatedMouseTest, ButtonsFollowTheActiveCountNotTheFinger)
{
    auto a = Begin({10, 10});
    auto b = Begin({20, 20});
    auto c = Begin({30, 30});
    Frame();
    EXPECT_TRUE(Mouse(0) && Mouse(1) && Mouse(2));
    // The middle finger lifts, leaving two active touches. The buttons are counted from 0 up to
    // the number of touches, so button 2 is released although the finger that came third is still
    // down.
    b->end(1.1);
    Send(b);
    Frame(); // b published as ended: no longer active
    EXPECT_TRUE(Mouse(0));
    EXPECT_TRUE(Mouse(1));
    EXPECT_FALSE(Mouse(2)) << "the third finger is still down";
}

TEST_F(SimulatedMouseTest, ACancelledTouchSendsTheMouseFarAway)
{
    auto a = Begin({10, 10});
    auto b = Begin({20, 20});
    Frame();
    b->cancel(1.1);
    Send(b);
    Frame();
    // Cancelling one touch moves the mouse away although the other is still down. The position is
    // half of FLT_MAX, distinct from the FLT_MAX used in the release event.
    EXPECT_EQ(Vector2f(FLT_MAX / 2, FLT_MAX / 2), m_Input->GetMousePosition());
}

TEST_F(SimulatedMouseTest, NoTouchesQueueNothing)
{
    EXPECT_TRUE(Frame().empty());
    EXPECT_FALSE(Mouse(0));
    InputEvent e;
    EXPECT_FALSE(GetGUIEventManager().PopEvent(e));
    EXPECT_EQ(nullptr, GetGUIEventManager().GetLastEventForDisplay(0));
    EXPECT_TRUE(IsTouchSupported());
}

TEST(GUIEventManagerTest, QueueOperations)
{
    GUIEventManager queue;
    InputEvent e;
    for (int i = 0; i < 3; ++i)
    {
        // The displays alternate 0, 1, 0, so the last event for display 0 carries button 2 and the
        // one for display 1 carries button 1.
        e.Init(i % 2);
        e.button = i;
        queue.QueueEvent(e);
    }
    ASSERT_NE(nullptr, queue.GetLastEventForDisplay(0));
    EXPECT_EQ(2, queue.GetLastEventForDisplay(0)->button);
    EXPECT_EQ(1, queue.GetLastEventForDisplay(1)->button);
    EXPECT_EQ(nullptr, queue.GetLastEventForDisplay(5));
    // Removing the middle event moves the last one down to index 1, so index 2 is now empty and
    // the pops below give buttons 0 and 2, oldest first.
    queue.RemoveEventAtIndex(1);
    queue.RemoveEventAtIndex(7); // refused
    EXPECT_EQ(nullptr, queue.GetEventAtIndex(2));
    ASSERT_TRUE(queue.PopEvent(e));
    EXPECT_EQ(0, e.button);
    EXPECT_EQ(InputEvent::kIgnore, e.type);
    ASSERT_TRUE(queue.PopEvent(e));
    EXPECT_EQ(2, e.button);
    EXPECT_FALSE(queue.PopEvent(e));
}
} // namespace simulated_mouse_tests
