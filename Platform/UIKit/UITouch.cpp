/*
 * Turns textual finger commands into touches delivered to views, and keeps the state of a touch
 * and of an event's touch list. ParseTouch checks a command's words and ApplyTouch carries it out
 * from the same words. A "began" hit-tests the key window and creates the touch; later commands
 * find that touch by its finger id and go to the view it began in. The id map and the single event
 * persist between commands and are updated together. Locations are stored in window points and
 * converted for a view only on request.
 */
#include "Platform/UIKit/UITouch.h"

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Platform/UIKit/UIView.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

namespace uitouch_detail
{
// The view's origin in window points: its frame origins up to the root.
CGPoint WindowOrigin(const UIView* view)
{
    CGPoint origin;
    // Stops at the view without a superview, so the root's own origin is not counted: a view at
    // (10, 20) inside one at (5, 5) inside a window at (100, 0) gives (15, 25). A null view skips
    // the loop, which leaves window points as they are.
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
    // Saved before the overwrite, or both locations would be equal and the move's distance would
    // be lost.
    m_PreviousLocation = m_Location;
    m_Location = location;
    m_Timestamp = timestamp;
    m_Phase = UITouchPhaseMoved;
}

void UITouch::holdAt(UITouchPhase phase, double timestamp)
{
    // Without this, a view that reads the difference of the two locations would count the last
    // move a second time.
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
    // Ignoring null and repeated touches keeps the vector a set.
    if (touch != nullptr && !UITouchSetContains(m_AllTouches, touch.get()))
        m_AllTouches.push_back(touch);
}

void UIEvent::removeTouch(const UITouch* touch)
{
    m_AllTouches.erase(std::remove_if(m_AllTouches.begin(), m_AllTouches.end(),
                                      [touch](const std::shared_ptr<UITouch>& t) { return t.get() == touch; }),
                       m_AllTouches.end());
}

namespace uitouch_detail
{
// The control input's fingers by their script ids, and the event holding them.
struct Fingers
{
    // An entry lives from an accepted "began" to its "ended" or "cancelled"; after that the id can
    // be used again.
    std::map<long, std::shared_ptr<UITouch>> byId;
    UIEvent event;
};

Fingers& GetFingers()
{
    static Fingers s_Fingers;
    return s_Fingers;
}

bool Contains(const UIView* view, const CGPoint& windowPoint)
{
    const CGPoint p = InView(windowPoint, view);
    const CGRect b = view->bounds();
    // The far edges are excluded, so a point on the border of two adjacent views falls in one of
    // them: a width of 100 takes x from 0 up to, but not including, 100.
    return p.x >= 0 && p.y >= 0 && p.x < b.size.width && p.y < b.size.height;
}

// The frontmost visible, interactive view under the point.
UIView* HitTest(UIView* view, const CGPoint& windowPoint)
{
    // A view refused here takes its whole subtree with it, so a subview reaching outside its
    // parent cannot be hit there.
    if (view->isHidden() || !view->isUserInteractionEnabled() || !Contains(view, windowPoint))
        return nullptr;
    const auto& subviews = view->subviews();
    // addSubview appends, so the last subview is in front and is tried first. The view itself is
    // the answer only when no subview takes the point.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (UIView* hit = HitTest(it->get(), windowPoint))
            return hit;
    return view;
}

bool ParseLong(const std::string& text, long* value)
{
    // strtol reports overflow through errno but never clears it, so an old error would otherwise
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, 10);
    // Refuses empty text, trailing characters as in "12a", and numbers outside the range of long.
    return end != text.c_str() && *end == '\0' && errno == 0;
}

bool ParseCoordinate(const std::string& text, CGFloat* value)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also accepts "nan" and "inf", and turns overflow into infinity; the finite check
    // refuses all three.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v))
        return false;
    *value = CGFloat(v);
    return true;
}

bool ParseTouch(const std::vector<std::string>& a, std::string* error)
{
    long id = 0;
    CGFloat x = 0, y = 0;
    const bool positioned = !a.empty() && (a[0] == "began" || a[0] == "moved");
    const bool ending = !a.empty() && (a[0] == "ended" || a[0] == "cancelled");
    // The order of the tests matters: the word count is settled before a[1] to a[3] are read.
    // "began" and "moved" need four words (verb, id, x, y), the other two need two.
    if (!positioned && !ending)
        *error = "touch: expected began, moved, ended or cancelled";
    else if (a.size() != (positioned ? 4u : 2u))
        *error = positioned ? "touch " + a[0] + ": expected ID X Y" : "touch " + a[0] + ": expected ID";
    else if (!ParseLong(a[1], &id))
        *error = "touch: \"" + a[1] + "\" is not a finger id";
    else if (positioned && (!ParseCoordinate(a[2], &x) || !ParseCoordinate(a[3], &y)))
        *error = "touch: the position is not two finite numbers";
    else
        return true;
    return false;
}

// Indexes the words and ignores the parsers' results, so it must be given only a list that
// ParseTouch accepted.
void ApplyTouch(const std::vector<std::string>& a)
{
    Fingers& fingers = GetFingers();
    long id = 0;
    ParseLong(a[1], &id);
    const double now = NSRunLoop::mainRunLoop()->clock().Now();
    auto found = fingers.byId.find(id);
    if (a[0] == "began")
    {
        // A second "began" would replace the map entry while the first touch stayed in the event
        // with no way to end it.
        if (found != fingers.byId.end())
        {
            ErrorString(("touch began: finger " + a[1] + " is already down").c_str());
            return;
        }
        CGPoint p;
        ParseCoordinate(a[2], &p.x);
        ParseCoordinate(a[3], &p.y);
        UIWindow* window = UIWindow::keyWindow();
        UIView* view = window != nullptr ? HitTest(window, p) : nullptr;
        if (view == nullptr)
        {
            ErrorString(("touch began: no view under finger " + a[1]).c_str());
            return;
        }
        // The touch joins the map and the event before the callback, so the view already finds it
        // among the event's touches.
        auto touch = std::make_shared<UITouch>(view, p, now);
        fingers.byId[id] = touch;
        fingers.event.addTouch(touch);
        view->touchesBegan(UITouchSet{touch}, fingers.event);
        return;
    }
    if (found == fingers.byId.end())
    {
        ErrorString(("touch " + a[0] + ": finger " + a[1] + " is not down").c_str());
        return;
    }
    std::shared_ptr<UITouch> touch = found->second;
    // There is no new hit test: a finger that slides off its first view still reports to it.
    UIView* view = touch->view();
    if (a[0] == "moved")
    {
        CGPoint p;
        ParseCoordinate(a[2], &p.x);
        ParseCoordinate(a[3], &p.y);
        touch->moveTo(p, now);
        view->touchesMoved(UITouchSet{touch}, fingers.event);
        return;
    }
    if (a[0] == "ended")
        touch->end(now);
    else
        touch->cancel(now);
    // The event of the end still holds the finger, as UIKit's does.
    if (a[0] == "ended")
        view->touchesEnded(UITouchSet{touch}, fingers.event);
    else
        view->touchesCancelled(UITouchSet{touch}, fingers.event);
    fingers.event.removeTouch(touch.get());
    fingers.byId.erase(found);
}

// Defined above the registrar because objects in one source file are initialized in order, and the
// registrar hands out this one's address.
const UIControlCommandFamily kTouchFamily = {"touch", ParseTouch, ApplyTouch};
struct TouchFamilyRegistrar
{
    TouchFamilyRegistrar() { UIControlInput::addCommandFamily(&kTouchFamily); }
} s_TouchFamilyRegistrar;
} // namespace uitouch_detail
