#pragma once
// Fingers on a view for the touch-input tests: each event goes to the engine
// as the shell would send it, with the event's set of all touches.
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIView.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

#include <memory>

namespace touch_test_support
{
class Fingers
{
public:
    std::shared_ptr<UITouch> Begin(UIView* view, CGPoint p, double t, UITouchType type = UITouchTypeDirect)
    {
        auto touch = std::make_shared<UITouch>(view, p, t, type);
        m_Event.addTouch(touch);
        Send(touch);
        return touch;
    }
    // The touch's latest change; an end leaves the event after it is sent.
    void Send(const std::shared_ptr<UITouch>& touch)
    {
        iphone::OnProcessTouchEvents(UITouchSet{touch}, m_Event.allTouches());
        if (touch->phase() == UITouchPhaseEnded || touch->phase() == UITouchPhaseCancelled)
            m_Event.removeTouch(touch.get());
    }
    UIEvent& event() { return m_Event; }

private:
    UIEvent m_Event;
};
} // namespace touch_test_support
