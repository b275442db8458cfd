#include "Platform/UIKit/UITouch.h"

#include "Platform/UIKit/UIView.h"

#include <algorithm>

namespace uitouch_detail
{
// The view's origin in window points: its frame origins up to the root.
CGPoint WindowOrigin(const UIView* view)
{
    CGPoint origin;
    for (const UIView* v = view; v != nullptr && v->superview() != nullptr; v = v->superview())
    {
        origin.x += v->frame().origin.x;
        origin.y += v->frame().origin.y;
    }
    return origin;
}

CGPoint InView(const CGPoint& window, const UIView* view)
{
    const CGPoint origin = WindowOrigin(view);
    return CGPoint{window.x - origin.x, window.y - origin.y};
}
} // namespace uitouch_detail

UITouch::UITouch(UIView* view, const CGPoint& location, double timestamp, UITouchType type)
    : m_View(view), m_Location(location), m_PreviousLocation(location), m_Timestamp(timestamp), m_Type(type)
{
}

void UITouch::setForce(CGFloat force, CGFloat maximum)
{
    m_Force = force;
    m_MaximumPossibleForce = maximum;
}

CGPoint UITouch::locationInView(const UIView* view) const
{
    return uitouch_detail::InView(m_Location, view);
}

CGPoint UITouch::previousLocationInView(const UIView* view) const
{
    return uitouch_detail::InView(m_PreviousLocation, view);
}

void UITouch::moveTo(const CGPoint& location, double timestamp)
{
    m_PreviousLocation = m_Location;
    m_Location = location;
    m_Timestamp = timestamp;
    m_Phase = UITouchPhaseMoved;
}

void UITouch::holdAt(UITouchPhase phase, double timestamp)
{
    m_PreviousLocation = m_Location;
    m_Timestamp = timestamp;
    m_Phase = phase;
}

void UITouch::stayStill(double timestamp)
{
    holdAt(UITouchPhaseStationary, timestamp);
}

void UITouch::end(double timestamp)
{
    holdAt(UITouchPhaseEnded, timestamp);
}

void UITouch::cancel(double timestamp)
{
    holdAt(UITouchPhaseCancelled, timestamp);
}

bool UITouchSetContains(const UITouchSet& set, const UITouch* touch)
{
    return std::any_of(set.begin(), set.end(), [touch](const std::shared_ptr<UITouch>& t) { return t.get() == touch; });
}

void UIEvent::addTouch(const std::shared_ptr<UITouch>& touch)
{
    if (touch != nullptr && !UITouchSetContains(m_AllTouches, touch.get()))
        m_AllTouches.push_back(touch);
}

void UIEvent::removeTouch(const UITouch* touch)
{
    m_AllTouches.erase(std::remove_if(m_AllTouches.begin(), m_AllTouches.end(),
                                      [touch](const std::shared_ptr<UITouch>& t) { return t.get() == touch; }),
                       m_AllTouches.end());
}
