/*
 * Turns the interface to match the device, maps screen points back to portrait coordinates, and
 * holds the concatenation and inversion of affine transforms. An orientation command stores its
 * value in UIDevice and then calls UIKitRotateInterfaceToDeviceOrientation, which reads it back
 * from there, so the store has to come first. The rotation asks the root controller and the
 * delegate before it changes anything. The status bar orientation and the screen bounds are shared
 * state: the point conversion reads both, so they have to change together.
 */
#include "Platform/UIKit/UIInterfaceRotation.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Platform/UIKit/UIScreen.h"
#include "Runtime/Logging/LogAssert.h"

#include <cmath>
#include <string>
#include <utility>

// Points are row vectors here, so the result applies t1 first and t2 second, and swapping the
// arguments gives another transform. A move by 10 followed by a scale of 2 gives tx = 10 * 2 = 20;
// the other order leaves tx at 10.
CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2)
{
    CGAffineTransform r;
    r.a = t1.a * t2.a + t1.b * t2.c;
    r.b = t1.a * t2.b + t1.b * t2.d;
    r.c = t1.c * t2.a + t1.d * t2.c;
    r.d = t1.c * t2.b + t1.d * t2.d;
    r.tx = t1.tx * t2.a + t1.ty * t2.c + t2.tx;
    r.ty = t1.tx * t2.b + t1.ty * t2.d + t2.ty;
    return r;
}

CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t)
{
    const CGFloat det = t.a * t.d - t.b * t.c;
    // A transform with a zero determinant has no inverse, so it comes back unchanged instead of
    // dividing by zero.
    if (det == 0)
        return t;
    CGAffineTransform r;
    r.a = t.d / det;
    r.b = -t.b / det;
    r.c = -t.c / det;
    r.d = t.a / det;
    // The translation goes through the inverted linear part, so r.a to r.d must be set first. With
    // a = d = 2 and tx = 10, r.a is 0.5 and r.tx is -5.
    r.tx = -(t.tx * r.a + t.ty * r.c);
    r.ty = -(t.tx * r.b + t.ty * r.d);
    return r;
}

void UIViewControllerTransitionCoordinator::animateAlongsideTransition(const std::function<void()>& animation,
                                                                       const std::function<void()>& completion)
{
    // The animation runs at once, inside this call; only the completion is kept for finish().
    if (animation)
        animation();
    if (completion)
        m_Completions.push_back(completion);
}

void UIViewControllerTransitionCoordinator::finish()
{
    // The list is moved out before the loop, so a completion that registers another one does not
    // change the vector being walked. The new one waits in m_Completions for another finish().
    std::vector<std::function<void()>> completions = std::move(m_Completions);
    m_Completions.clear();
    for (const std::function<void()>& completion : completions)
        completion();
}

UIInterfaceOrientation UIInterfaceOrientationForDeviceOrientation(UIDeviceOrientation orientation)
{
    // The cast below relies on both enumerations using the same numbers, so anything outside the
    // four shared values must be turned away first.
    if (orientation < UIDeviceOrientationPortrait || orientation > UIDeviceOrientationLandscapeRight)
        return UIInterfaceOrientationUnknown;
    return UIInterfaceOrientation(int(orientation));
}

namespace uikit_rotation_detail
{
bool IsLandscape(UIInterfaceOrientation o)
{
    return o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
}

// The content's angle on the portrait screen.
double ContentAngle(UIInterfaceOrientation o)
{
    // These angles must agree with UIScreenConvertPointToFixedCoordinateSpace: a turn of +90
    // degrees takes (x, y) to (-y, x), to which the landscape right case there adds the fixed
    // width.
    switch (o)
    {
    case UIInterfaceOrientationPortraitUpsideDown:
        return M_PI;
    case UIInterfaceOrientationLandscapeRight:
        return M_PI / 2;
    case UIInterfaceOrientationLandscapeLeft:
        return -M_PI / 2;
    default:
        return 0;
    }
}
} // namespace uikit_rotation_detail

CGPoint UIScreenConvertPointToFixedCoordinateSpace(const UIScreen* screen, CGPoint point)
{
    using namespace uikit_rotation_detail;
    const UIApplication* app = UIApplication::sharedApplication();
    if (screen == nullptr || app == nullptr)
        return point;
    const UIInterfaceOrientation o = app->statusBarOrientation();
    const CGSize size = screen->bounds().size;
    // The bounds follow the interface, so in landscape their sides are swapped back to get the
    // portrait size. With bounds of 812 x 375 in landscape right, fixedW is 375 and the point
    // (100, 50) becomes (375 - 50, 100) = (325, 100).
    const CGFloat fixedW = IsLandscape(o) ? size.height : size.width;
    const CGFloat fixedH = IsLandscape(o) ? size.width : size.height;
    switch (o)
    {
    case UIInterfaceOrientationPortraitUpsideDown:
        return CGPoint{fixedW - point.x, fixedH - point.y};
    case UIInterfaceOrientationLandscapeRight:
        return CGPoint{fixedW - point.y, point.x};
    case UIInterfaceOrientationLandscapeLeft:
        return CGPoint{point.y, fixedH - point.x};
    default:
        return point;
    }
}

bool UIKitRotateInterfaceToDeviceOrientation()
{
    using namespace uikit_rotation_detail;
    const UIInterfaceOrientation target =
        UIInterfaceOrientationForDeviceOrientation(UIDevice::currentDevice()->orientation());
    UIApplication* app = UIApplication::sharedApplication();
    if (app == nullptr)
        return false;
    UIWindow* window = UIWindow::keyWindow();
    UIViewController* root = window != nullptr ? window->rootViewController() : nullptr;
    const UIInterfaceOrientation current = app->statusBarOrientation();
    // The controller is asked last, only when there is a real turn to make. Face up and face down
    // end here as unknown, leaving the interface as it was.
    if (target == UIInterfaceOrientationUnknown || root == nullptr || target == current || !root->shouldAutorotate())
        return false;
    // The mask has one bit per orientation number, so orientation 3 is tested with 1 << 3 = 8. The
    // delegate can only remove orientations from the controller's set, not add any.
    UIInterfaceOrientationMask mask = root->supportedInterfaceOrientations();
    if (UIApplicationDelegate* delegate = app->delegate())
        mask &= delegate->applicationSupportedInterfaceOrientationsForWindow(app, window);
    if ((mask & (1u << target)) == 0)
        return false;

    UIScreen* screen = UIScreen::mainScreen();
    CGSize size = screen->bounds().size;
    // Only a turn between portrait and landscape swaps the sides, 375 x 812 to 812 x 375; a half
    // turn keeps the size.
    if (IsLandscape(target) != IsLandscape(current))
        std::swap(size.width, size.height);
    // The coordinator lives on this stack frame, so the controller must not keep its pointer after
    // the rotation. From portrait to landscape right the angle is 0 - 90 = -90 degrees.
    UIViewControllerTransitionCoordinator coordinator(
        CGAffineTransformMakeRotation(CGFloat(ContentAngle(current) - ContentAngle(target))));
    // The controller is told while the old bounds are still in place, and animations it registers
    // run during this call.
    root->viewWillTransitionToSize(size, &coordinator);

    app->setStatusBarOrientation(target);
    root->setInterfaceOrientation(target);
    screen->setBounds(CGRect{CGPoint{0, 0}, size});
    window->setFrame(CGRect{CGPoint{0, 0}, size});
    if (root->isViewLoaded())
    {
        UIView* view = root->view().get();
        // Reads the window's bounds after its frame was set above, so the view gets the new size
        // before layout.
        view->setFrame(window->bounds());
        view->layoutIfNeeded();
    }
    coordinator.finish();
    return true;
}

void UIViewController::attemptRotationToDeviceOrientation()
{
    UIKitRotateInterfaceToDeviceOrientation();
}

namespace uikit_rotation_detail
{
// ParseOrientation's error text repeats these names, so a new entry has to be added there too.
const struct
{
    const char* name;
    UIDeviceOrientation orientation;
} kOrientationNames[] = {
    {"portrait", UIDeviceOrientationPortrait},
    {"portrait-upside-down", UIDeviceOrientationPortraitUpsideDown},
    {"landscape-left", UIDeviceOrientationLandscapeLeft},
    {"landscape-right", UIDeviceOrientationLandscapeRight},
    {"face-up", UIDeviceOrientationFaceUp},
    {"face-down", UIDeviceOrientationFaceDown},
};

// Leaves *orientation untouched when the name is not found.
bool FindOrientation(const std::string& name, UIDeviceOrientation* orientation)
{
    for (const auto& entry : kOrientationNames)
        if (name == entry.name)
        {
            *orientation = entry.orientation;
            return true;
        }
    return false;
}

bool ParseOrientation(const std::vector<std::string>& a, std::string* error)
{
    UIDeviceOrientation orientation;
    if (a.size() != 1)
        *error = "orientation: expected one of portrait, portrait-upside-down, landscape-left, landscape-right, "
                 "face-up, face-down";
    else if (!FindOrientation(a[0], &orientation))
        *error = "orientation: \"" + a[0] + "\" is not a device orientation";
    else
        return true;
    return false;
}

// Reads a[0] unchecked, so it needs words that ParseOrientation has accepted.
void ApplyOrientation(const std::vector<std::string>& a)
{
    UIDeviceOrientation orientation = UIDeviceOrientationUnknown;
    FindOrientation(a[0], &orientation);
    UIDevice::currentDevice()->setOrientation(orientation);
    UIKitRotateInterfaceToDeviceOrientation();
}

const UIControlCommandFamily kOrientationFamily = {"orientation", ParseOrientation, ApplyOrientation};
// The constructor registers the family during static initialisation. It passes a pointer, which
// stays valid because kOrientationFamily has static storage.
struct OrientationFamilyRegistrar
{
    OrientationFamilyRegistrar() { UIControlInput::addCommandFamily(&kOrientationFamily); }
} s_OrientationFamilyRegistrar;
} // namespace uikit_rotation_detail
