#pragma once
// Touches and the events that carry them. A touch keeps its location in window
// points and converts it for any view of its window by the views' frame
// origins (the stand-in's views are neither scrolled nor transformed).
//
//   auto touch = std::make_shared<UITouch>(view, CGPoint{10, 20}, 1.0);   // began
//   touch->moveTo(CGPoint{12, 24}, 1.016);                                 // moved
//   UIEvent event;
//   event.addTouch(touch);
//   CGPoint p = touch->locationInView(view.get());
//   touch->end(1.033);                                                     // ended
//
// The control input's fingers ("touch began ID X Y", "touch moved ID X Y",
// "touch ended ID", "touch cancelled ID"; points of the key window) become
// touches of the frontmost view under the point, delivered to its
// touchesBegan/Moved/Ended/Cancelled with one event holding every finger down.
//
// Main thread only.
#include "Platform/UIKit/UIGeometry.h"

#include <memory>
#include <vector>

class UIView;

enum UITouchPhase
{
    UITouchPhaseBegan = 0,
    UITouchPhaseMoved = 1,
    UITouchPhaseStationary = 2,
    UITouchPhaseEnded = 3,
    UITouchPhaseCancelled = 4
};

enum UITouchType
{
    UITouchTypeDirect = 0,
    UITouchTypeIndirect = 1,
    UITouchTypeStylus = 2
};

class UITouch
{
public:
    // A touch that begins at `location` (window points) in `view`, which must
    // outlive it.
    UITouch(UIView* view, const CGPoint& location, double timestamp, UITouchType type = UITouchTypeDirect);

    UIView* view() const { return m_View; }
    UITouchPhase phase() const { return m_Phase; }
    double timestamp() const { return m_Timestamp; }
    UITouchType type() const { return m_Type; }
    int tapCount() const { return m_TapCount; }
    void setTapCount(int count) { m_TapCount = count; }
    CGFloat force() const { return m_Force; }
    CGFloat maximumPossibleForce() const { return m_MaximumPossibleForce; }
    void setForce(CGFloat force, CGFloat maximum);
    CGFloat majorRadius() const { return m_MajorRadius; }
    CGFloat majorRadiusTolerance() const { return m_MajorRadiusTolerance; }
    CGFloat altitudeAngle() const { return m_AltitudeAngle; }
    CGFloat azimuthAngleInView(const UIView*) const { return m_AzimuthAngle; }

    // In `view`'s points; null means window points.
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
    CGPoint preciseLocationInView(const UIView* view) const { return locationInView(view); }
    CGPoint precisePreviousLocationInView(const UIView* view) const { return previousLocationInView(view); }

    // The stand-in's finger: a move to a new window location, a pause in place
    // (stationary), an end or a cancellation.
    void moveTo(const CGPoint& location, double timestamp);
    void stayStill(double timestamp);
    void end(double timestamp);
    void cancel(double timestamp);

private:
    // An event without a move: the previous location catches up.
    void holdAt(UITouchPhase phase, double timestamp);

    UIView* m_View;
    CGPoint m_Location;
    CGPoint m_PreviousLocation;
    double m_Timestamp;
    UITouchType m_Type;
    UITouchPhase m_Phase = UITouchPhaseBegan;
    int m_TapCount = 1;
    CGFloat m_Force = 0;
    CGFloat m_MaximumPossibleForce = 0;
    CGFloat m_MajorRadius = 0;
    CGFloat m_MajorRadiusTolerance = 0;
    CGFloat m_AltitudeAngle = 0;
    CGFloat m_AzimuthAngle = 0;
};

// NSSet<UITouch*>: a touch appears at most once.
typedef std::vector<std::shared_ptr<UITouch>> UITouchSet;

// One UIKit touch callback's event: every touch currently on the screen.
class UIEvent
{
public:
    const UITouchSet& allTouches() const { return m_AllTouches; }
    void addTouch(const std::shared_ptr<UITouch>& touch);
    void removeTouch(const UITouch* touch);

private:
    UITouchSet m_AllTouches;
};

bool UITouchSetContains(const UITouchSet& set, const UITouch* touch);
