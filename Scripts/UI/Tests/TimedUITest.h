#pragma once
// A UI fixture over a fake clock with an 800 x 600 canvas: Step advances the
// clock, updates the time manager and runs what waits on the frame.
//
//   class MyTest : public ui_test_support::TimedUITest {};
//   TEST_F(MyTest, X) { Step(0.1); }
//
// Main thread only.
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/Tests/FakeTimeSource.h"
#include "Runtime/Misc/TimeManager.h"
#include "Scripts/Engine/UI/UIClasses.h"
#include "Scripts/UI/Tests/UITestSupport.h"

#include <memory>

namespace ui_test_support
{
class TimedUITest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        m_Clock.reset(new player_test_support::FakeTimeSource());
        m_Time = Object::Produce<TimeManager>();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->ResetTime(true);
        Step(0.0);
        Step();
        m_Canvas = MakeRect("Canvas", nullptr, Vector2f(800, 600), "Canvas");
    }
    void TearDown() override
    {
        OrreryEngine::Canvas::ForceUpdateCanvases();
        UITest::TearDown();
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        m_Clock.reset();
    }
    void Step(double seconds = 0.05)
    {
        m_Now += seconds;
        m_Clock->Set(m_Now);
        m_Time->Update();
        RunDelayed(DelayedCallManager::kDelayedFrameStep);
    }

    std::unique_ptr<player_test_support::FakeTimeSource> m_Clock;
    TimeManager* m_Time = nullptr;
    double m_Now = 0.0;
    GameObject* m_Canvas = nullptr;
};
} // namespace ui_test_support
