/*
 * Feeds made-up UIKit touches and accelerometer samples to the engine and checks what each input
 * frame publishes. Touches go through Fingers to iphone::OnProcessTouchEvents; Frame then runs
 * InputProcess and reads the published snapshot back. The engine keeps its input state in globals,
 * so the fixture resets them around each test, and the tests without the fixture call InputInit
 * themselves. Where a test places its Frame calls matters, since each call closes one input frame.
 */
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "PlatformDependent/iPhonePlayer/Tests/TouchTestSupport.h"

#include "Platform/UIKit/UIDevice.h"
#include "Platform/UIKit/UIView.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace touch_input_tests
{
std::vector<std::string> s_Logged;

bool CaptureLog(LogType, const char* format, va_list args)
{
    char text[256];
    vsnprintf(text, sizeof(text), format, args);
    s_Logged.push_back(text);
    return false;
}

class TouchInputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedInfo = g_ViewInfo;
        // Together with the view of 375 by 667 points, these sizes give exactly 2 pixels per point
        // on both axes, which the expected positions rely on.
        g_ViewInfo.screenWidth = 750;
        g_ViewInfo.screenHeight = 1334;
        m_View = std::make_shared<UIView>(CGRect{{0, 0}, {375, 667}});
        InputInit();
    }
    void TearDown() override
    {
        // Frees the slots, which share ownership of the UITouch objects. The next two calls make
        // the engine drop its plain pointers to views before m_View goes away.
        InputInit();
        iphone::SetEngineTouchView(nullptr);
        iphone::SetTouchPolicy(m_View.get(), 2);
        g_ViewInfo = m_SavedInfo;
    }
    std::shared_ptr<UITouch> Begin(CGPoint p, double t, UITouchType type = UITouchTypeDirect)
    {
        return m_Fingers.Begin(m_View.get(), p, t, type);
    }
    void Send(const std::shared_ptr<UITouch>& touch) { m_Fingers.Send(touch); }
    std::vector<Touch> Frame()
    {
        InputProcess();
        std::vector<Touch> out(GetTouchCount());
        for (unsigned i = 0; i < out.size(); ++i)
            EXPECT_TRUE(GetTouch(i, out[i]));
        return out;
    }

    ViewInfo m_SavedInfo;
    std::shared_ptr<UIView> m_View;
    touch_test_support::Fingers m_Fingers;
};

// The end arrives while the touch is still Began, so UpdateTouch parks it in pendingPhase and the
// next InputProcess publishes it; otherwise a quick tap would lose one of its two phases. The time
// delta sums both steps, 1.00 to 1.01 to 1.02, into 0.02.
TEST_F(TouchInputTest, ATapWithinOneFrameIsPublishedAsBeganThenEnded)
{
    auto touch = Begin({100, 100}, 1.0);
    touch->moveTo({110, 90}, 1.01);
    Send(touch);
    touch->end(1.02);
    Send(touch);
    std::vector<Touch> first = Frame();
    ASSERT_EQ(1u, first.size());
    EXPECT_EQ(UITouchPhaseBegan, first[0].phase);
    EXPECT_EQ(0, first[0].fingerId);
    // 10 points right and 10 up, at 2 pixels per point: (20, 20) with y up.
    EXPECT_NEAR(20.0f, first[0].deltaPosition.x, 1e-3f);
    EXPECT_NEAR(20.0f, first[0].deltaPosition.y, 1e-3f);
    EXPECT_NEAR(0.02f, first[0].deltaTime, 1e-6f);
    std::vector<Touch> second = Frame();
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(UITouchPhaseEnded, second[0].phase);
    EXPECT_EQ(Vector2f(0, 0), second[0].deltaPosition);
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(0, iphone::GetTouchesActiveBound());
}

TEST_F(TouchInputTest, PhasesWithinAndAcrossFrames)
{
    auto touch = Begin({10, 10}, 1.0);
    touch->moveTo({20, 10}, 1.01);
    Send(touch);
    EXPECT_EQ(UITouchPhaseBegan, Frame()[0].phase) << "began then moved stays began";
    const std::vector<Touch> still = Frame();
    EXPECT_EQ(UITouchPhaseStationary, still[0].phase) << "no event since the last frame";
    EXPECT_EQ(Vector2f(0, 0), still[0].deltaPosition);
    touch->stayStill(1.05);
    Send(touch);
    touch->moveTo({30, 10}, 1.06);
    Send(touch);
    EXPECT_EQ(UITouchPhaseMoved, Frame()[0].phase) << "stationary then moved becomes moved";
    touch->moveTo({40, 10}, 1.07);
    Send(touch);
    touch->stayStill(1.08);
    Send(touch);
    EXPECT_EQ(UITouchPhaseMoved, Frame()[0].phase) << "moved then stationary stays moved";
}

TEST_F(TouchInputTest, PositionsAreScreenPixelsFromTheBottomLeft)
{
    struct Case
    {
        CGPoint point;
        Vector2f position;
    } cases[] = {{{0, 0}, {0, 1334}}, {{375, 667}, {750, 0}}, {{187.5, 333.5}, {375, 667}}};
    for (const Case& c : cases)
    {
        auto touch = Begin(c.point, 1.0);
        const Touch t = Frame()[0];
        EXPECT_EQ(c.position, t.position) << c.point.x;
        EXPECT_EQ(Vector2f(float(c.point.x), float(c.point.y)), t.rawPosition);
        // Ending the touch and running one more frame frees slot 0, so the touch of the next case
        // is element 0 again.
        touch->end(1.1);
        Send(touch);
        Frame();
    }
}

// The touches take slots 0, 1 and 2 in order. The ended b is published once more, then slot 1 is
// free and the snapshot closes the gap, so index and fingerId differ: entry 1 holds finger 2.
TEST_F(TouchInputTest, FreedSlotsAreReusedAndPublishedPacked)
{
    auto a = Begin({1, 1}, 1.0);
    auto b = Begin({2, 2}, 1.0);
    auto c = Begin({3, 3}, 1.0);
    Frame();
    b->end(1.1);
    Send(b);
    Frame();
    std::vector<Touch> packed = Frame();
    ASSERT_EQ(2u, packed.size());
    EXPECT_EQ(0, packed[0].fingerId);
    EXPECT_EQ(2, packed[1].fingerId);
    auto d = Begin({4, 4}, 1.2);
    std::vector<Touch> reused = Frame();
    ASSERT_EQ(3u, reused.size());
    EXPECT_EQ(1, reused[1].fingerId) << "the lowest free slot";
    EXPECT_EQ(UITouchPhaseBegan, reused[1].phase);
}

// The set of all touches sent with b's move lacks a, so the sweep in OnProcessTouchEvents cancels
// it. It is published once as cancelled, without counting as active, and its slot is then freed.
TEST_F(TouchInputTest, ATouchMissingFromAllTouchesIsCancelled)
{
    auto a = Begin({1, 1}, 1.0);
    auto b = Begin({2, 2}, 1.0);
    Frame();
    m_Fingers.event().removeTouch(a.get()); // UIKit forgot it without an end
    b->moveTo({3, 3}, 1.1);
    Send(b);
    std::vector<Touch> frame = Frame();
    ASSERT_EQ(2u, frame.size());
    EXPECT_EQ(UITouchPhaseCancelled, frame[0].phase);
    EXPECT_EQ(UITouchPhaseMoved, frame[1].phase);
    EXPECT_EQ(1u, GetActiveTouchCount());
    EXPECT_EQ(1u, Frame().size());
}

TEST_F(TouchInputTest, ViewPolicies)
{
    auto engineView = std::make_shared<UIView>(CGRect{{0, 0}, {375, 667}});
    auto small = std::make_shared<UIView>(CGRect{{100, 200}, {50, 50}});
    engineView->addSubview(small);
    iphone::SetEngineTouchView(engineView.get());
    auto touch = std::make_shared<UITouch>(small.get(), CGPoint{125, 225}, 1.0);
    m_Fingers.event().addTouch(touch);

    // Measured in the engine view, x becomes 750 * 125 / 375 = 250 and y becomes 1334 * (1 - 225 /
    // 667) = 884.
    iphone::SetTouchPolicy(small.get(), 1);
    iphone::OnProcessTouchEvents({touch}, m_Fingers.event().allTouches());
    Touch t = Frame()[0];
    EXPECT_EQ(Vector2f(125, 225), t.rawPosition) << "measured in the engine view";
    EXPECT_NEAR(250.0f, t.position.x, 1e-3f);
    EXPECT_NEAR(884.0f, t.position.y, 1e-3f);

    // Frees the slot, so the same UITouch is taken as a new one under the next policy.
    InputInit();
    iphone::SetTouchPolicy(small.get(), 2);
    iphone::OnProcessTouchEvents({touch}, m_Fingers.event().allTouches());
    t = Frame()[0];
    EXPECT_EQ(Vector2f(25, 25), t.rawPosition) << "measured in its own view";
    EXPECT_NEAR(375.0f, t.position.x, 1e-3f);
    EXPECT_NEAR(667.0f, t.position.y, 1e-3f);

    InputInit();
    iphone::SetTouchPolicy(small.get(), 0);
    iphone::OnProcessTouchEvents({touch}, m_Fingers.event().allTouches());
    EXPECT_TRUE(Frame().empty()) << "ignored view";
    // Takes small out of the ignore set before the view is destroyed, since the set holds only its
    // address.
    iphone::SetTouchPolicy(small.get(), 2);
}

TEST_F(TouchInputTest, TimeDeltaNeverGoesNegative)
{
    auto touch = Begin({1, 1}, 5.0);
    Frame();
    touch->moveTo({2, 2}, 4.0);
    Send(touch);
    EXPECT_EQ(0.0f, Frame()[0].deltaTime);
}

TEST_F(TouchInputTest, MoreThan128TouchesAreDroppedWithAnError)
{
    std::vector<std::shared_ptr<UITouch>> touches;
    for (int i = 0; i < iphone::kMaxTouches; ++i)
        touches.push_back(Begin({1, 1}, 1.0));
    s_Logged.clear();
    SetLogEntryHandler(CaptureLog);
    // The loop has filled the slots, so this touch finds none free: UpdateTouch logs the error and
    // returns without disturbing the others.
    auto extra = Begin({2, 2}, 1.0);
    SetLogEntryHandler(nullptr);
    ASSERT_EQ(1u, s_Logged.size());
    EXPECT_NE(std::string::npos, s_Logged[0].find("Out of free touches!"));
    EXPECT_EQ(unsigned(iphone::kMaxTouches), Frame().size());
    EXPECT_EQ(unsigned(iphone::kMaxTouches), GetActiveTouchCount());
    Touch t;
    EXPECT_FALSE(GetTouch(unsigned(iphone::kMaxTouches), t));
}

TEST_F(TouchInputTest, IndirectTouchesCountButAreNotActive)
{
    Begin({1, 1}, 1.0, UITouchTypeIndirect);
    Begin({2, 2}, 1.0);
    Frame();
    EXPECT_EQ(2u, GetTouchCount());
    EXPECT_EQ(1u, GetActiveTouchCount());
    EXPECT_FALSE(IsTouchPressureSupported());
    EXPECT_FALSE(GetMousePresent());
}

// Timestamps run from 1.0 to 2.2, and the sample with x = 120 finds the queue full. The first
// interval is not checked, because InputInit keeps the last timestamp and an earlier test may have
// set it.
TEST(AccelerationTest, SamplesQueuePerInputFrame)
{
    InputInit();
    for (int i = 0; i < 121; ++i)
        iphone::OnDidAccelerate(Vector3f(float(i), 0, 0), 1.0 + i * 0.01);
    std::vector<Acceleration> queued = iphone::GetAccelerations();
    ASSERT_EQ(iphone::gMaxQueuedAccelerationEvents, queued.size());
    EXPECT_NEAR(0.01f, queued[1].deltaTime, 1e-5f);
    EXPECT_EQ(120.0f, iphone::GetLastAcceleration().x) << "the dropped sample is still the last";
    // This only advances the frame number; the next sample empties the queue. Its interval still
    // counts from the dropped sample at 2.2, giving 0.8.
    InputProcess();
    iphone::OnDidAccelerate(Vector3f(0, -1, 0), 3.0);
    queued = iphone::GetAccelerations();
    ASSERT_EQ(1u, queued.size()) << "a new input frame empties the queue";
    EXPECT_NEAR(3.0f - 2.2f, queued[0].deltaTime, 1e-5f);
    InputInit();
}

TEST(AccelerationTest, SamplesFromTheMotionQueueThread)
{
    InputInit();
    std::thread queue(
        []
        {
            for (int i = 0; i < 50; ++i)
                iphone::OnDidAccelerate(Vector3f(0, 0, -1), 1.0 + i);
        });
    // What these reads see depends on timing, so only the total after the join is checked. No
    // InputProcess runs in between, so the 50 samples share one input frame and stay queued.
    for (int i = 0; i < 50; ++i)
        (void)iphone::GetAccelerations();
    queue.join();
    EXPECT_EQ(50u, iphone::GetAccelerations().size());
    InputInit();
}

TEST(InputShutdownTest, StopsDeviceOrientationNotificationsAndClearsTouches)
{
    // Turned on first, so that the check below shows InputShutdown turning it off.
    UIDevice::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    InputInit();
    InputShutdown();
    EXPECT_FALSE(UIDevice::currentDevice()->isGeneratingDeviceOrientationNotifications());
    EXPECT_EQ(0u, GetTouchCount());
    EXPECT_EQ(Vector3f(0, 0, 0), iphone::GetLastAcceleration());
    InputInit();
}
} // namespace touch_input_tests
