#pragma once
// Interface rotation as the system does it: the device turns (the control
// input's "orientation NAME" line), and when the key window's root controller
// autorotates and supports the matching interface orientation, the status bar,
// the screen's and window's bounds, the root controller and its view follow.
//
//   orientation landscape-right     the device's orientation (portrait,
//                                   portrait-upside-down, landscape-left,
//                                   landscape-right, face-up, face-down)
//
//   UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeRight);
//   UIKitRotateInterfaceToDeviceOrientation();   // what a device turn does
//   UIViewController::attemptRotationToDeviceOrientation();   // the same, on request
//
// Rotation order: viewWillTransitionToSize on the root controller (with a
// coordinator holding the rotation), then the status bar (the delegate hears
// of it), the controller's orientation, the screen's and window's bounds and
// the root view's frame and layout, then the coordinator's completion blocks.
// Main thread only.
#include "Platform/UIKit/UIDevice.h"
#include "Platform/UIKit/UIView.h"

#include <functional>
#include <vector>

class UIScreen;

class UIViewControllerTransitionCoordinator
{
public:
    explicit UIViewControllerTransitionCoordinator(const CGAffineTransform& target) : m_Target(target) {}
    CGAffineTransform targetTransform() const { return m_Target; }
    // The animation (may be empty) runs with the rotation, the completion after it.
    void animateAlongsideTransition(const std::function<void()>& animation, const std::function<void()>& completion);
    // The system: runs the completion blocks once, in the order given.
    void finish();

private:
    CGAffineTransform m_Target;
    std::vector<std::function<void()>> m_Completions;
};

// Device orientations 1 to 4 carry the interface orientation of the same
// number (the device's landscape left shows the interface's landscape right);
// face up, face down and unknown carry none (0).
UIInterfaceOrientation UIInterfaceOrientationForDeviceOrientation(UIDeviceOrientation orientation);

// A point of the screen's interface-oriented space in its fixed (portrait)
// space: the interface orientation is the application's status bar's.
CGPoint UIScreenConvertPointToFixedCoordinateSpace(const UIScreen* screen, CGPoint point);

// True when the interface rotated.
bool UIKitRotateInterfaceToDeviceOrientation();
