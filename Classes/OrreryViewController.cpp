/*
 * Turns the platform's view-controller events into named notices and engine calls, and converts
 * between engine and platform orientations. The base controller posts a notice for its view
 * callbacks, which registered listeners receive through the notification center. A size transition
 * takes its own path: the current orientation is read from the screen, the coordinator's transform
 * gives the next one, and the application controller hears of the change before and after the
 * animation. The remaining functions size a rotated view, compute the safe area in pixels and look
 * up the engine's view and root controller. The listener map is shared without a lock, so calls
 * must stay on one thread.
 */
#include "Classes/OrreryViewController.h"

#include "Classes/KeyboardDelegate.h"
#include "Classes/OrreryAppController.h"
#include "Classes/OrreryView.h"
#include "Platform/Foundation/NSAssertionHandler.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIInterfaceRotation.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

// A const pointer at namespace scope is private to its source by default; the header's extern
// declarations are what make these names linkable from elsewhere.
const char* const kOrreryViewWillLayoutSubviews = "kOrreryViewWillLayoutSubviews";
const char* const kOrreryViewDidLayoutSubviews = "kOrreryViewDidLayoutSubviews";
const char* const kOrreryViewWillDisappear = "kOrreryViewWillDisappear";
const char* const kOrreryViewDidDisappear = "kOrreryViewDidDisappear";
const char* const kOrreryViewWillAppear = "kOrreryViewWillAppear";
const char* const kOrreryViewDidAppear = "kOrreryViewDidAppear";
const char* const kOrreryInterfaceWillChangeOrientation = "kOrreryInterfaceWillChangeOrientation";
const char* const kOrreryInterfaceDidChangeOrientation = "kOrreryInterfaceDidChangeOrientation";

namespace orrery_view_controller_detail
{
// The root controller is looked up at each post, so the sender follows a change of key window and
// is null while there is no key window or it has no root.
void Post(const char* name)
{
    UIWindow* key = UIWindow::keyWindow();
    NSNotificationCenter::defaultCenter().postNotificationName(name,
                                                               key != nullptr ? key->rootViewController() : nullptr);
}

// Pairs a notice with the listener field that answers it, as a pointer to member, so registration
// can walk one table instead of repeating eight tests. A new notice needs both a field in the
// listener and a row below.
struct ListenerRow
{
    const char* const* name;
    OrreryViewControllerListener::Handler OrreryViewControllerListener::*handler;
};
const ListenerRow kRows[] = {
    {&kOrreryViewWillLayoutSubviews, &OrreryViewControllerListener::viewWillLayoutSubviews},
    {&kOrreryViewDidLayoutSubviews, &OrreryViewControllerListener::viewDidLayoutSubviews},
    {&kOrreryViewWillDisappear, &OrreryViewControllerListener::viewWillDisappear},
    {&kOrreryViewDidDisappear, &OrreryViewControllerListener::viewDidDisappear},
    {&kOrreryViewWillAppear, &OrreryViewControllerListener::viewWillAppear},
    {&kOrreryViewDidAppear, &OrreryViewControllerListener::viewDidAppear},
    {&kOrreryInterfaceWillChangeOrientation, &OrreryViewControllerListener::interfaceWillChangeOrientation},
    {&kOrreryInterfaceDidChangeOrientation, &OrreryViewControllerListener::interfaceDidChangeOrientation},
};
// The observer tokens each listener holds, keyed by the listener's address. Unregistering needs
// them, since the notification center removes by token.
std::map<OrreryViewControllerListener*, std::vector<NSObserverToken>> s_Listeners;

// Bit n stands for orientation n, the same layout EnabledAutorotationInterfaceOrientations builds:
// orientation 4 gives 1 << 4 = 16.
UIInterfaceOrientationMask MaskOf(UIInterfaceOrientation o)
{
    return 1u << unsigned(o);
}
} // namespace orrery_view_controller_detail

// Like the other lifecycle overrides below, this runs the base class first and posts afterwards,
// so observers run when the platform's own handling is done.
void OrreryViewControllerBase::viewWillLayoutSubviews()
{
    UIViewController::viewWillLayoutSubviews();
    orrery_view_controller_detail::Post(kOrreryViewWillLayoutSubviews);
}

void OrreryViewControllerBase::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    orrery_view_controller_detail::Post(kOrreryViewDidLayoutSubviews);
}

void OrreryViewControllerBase::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    orrery_view_controller_detail::Post(kOrreryViewWillDisappear);
}

void OrreryViewControllerBase::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    orrery_view_controller_detail::Post(kOrreryViewDidDisappear);
}

void OrreryViewControllerBase::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    orrery_view_controller_detail::Post(kOrreryViewWillAppear);
}

void OrreryViewControllerBase::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    orrery_view_controller_detail::Post(kOrreryViewDidAppear);
}

// The system is newer than 8.0 here: rotations arrive as size transitions and
// post no orientation notices.
void OrreryViewControllerBase::viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator* coordinator)
{
    // Read before the rotation takes place: the completion reports this value as the orientation
    // being left, and by then the screen would give the new one.
    const int cur = UIViewControllerOrientation(this);
    const CGAffineTransform target = coordinator != nullptr ? coordinator->targetTransform() : CGAffineTransform{};
    const int next = OrientationAfterTransform(cur, target);
    OrreryAppController* app = GetAppController();
    // The engine is told only of orientations this controller supports; otherwise just the base
    // class sees the transition. For next = 4 the test is against bit 16. On
    // OrreryDefaultViewController the mask query also asserts that the engine autorotates.
    if ((supportedInterfaceOrientations() &
         orrery_view_controller_detail::MaskOf(ConvertToIosScreenOrientation(next))) != 0 &&
        app != nullptr)
    {
        // This switch applies to all views, not only this one, so the completion has to turn
        // animations back on whatever was chosen here.
        UIView::setAnimationsEnabled(OrreryUseAnimatedAutorotation() != 0);
        KeyboardDelegate::StartReorientation();
        app->interfaceWillChangeOrientationTo(ConvertToIosScreenOrientation(next));
        // Holds the second half of each pair begun above: the did-change call, the keyboard's
        // finish and the animation switch. The keyboard finishes after the application controller
        // has handled the new orientation.
        auto completion = [this, app, cur]()
        {
            // isViewLoaded is asked first because calling view() on a controller without a view
            // would make it load one.
            if (isViewLoaded())
                view()->setNeedsLayout();
            app->interfaceDidChangeOrientationFrom(ConvertToIosScreenOrientation(cur));
            KeyboardDelegate::FinishReorientation();
            UIView::setAnimationsEnabled(true);
        };
        // Without a coordinator there is no animation to wait for, so the completion runs at once
        // and the started reorientation is still finished.
        if (coordinator != nullptr)
            coordinator->animateAlongsideTransition(nullptr, completion);
        else
            completion();
    }
    UIViewController::viewWillTransitionToSize(size, coordinator);
}

bool OrreryViewControllerBase::prefersStatusBarHidden()
{
    // The function-local static runs the lookup on the first call only; a later change to the
    // property has no effect in this process.
    static const bool s_Hidden = []
    {
        const NSPropertyList* value = NSBundle::mainBundle()->objectForInfoDictionaryKey("UIStatusBarHidden");
        return value == nullptr || value->integerValue() != 0;
    }();
    return s_Hidden;
}

UIStatusBarStyle OrreryViewControllerBase::preferredStatusBarStyle()
{
    static const UIStatusBarStyle s_Style = []
    {
        // Only the exact string selects the light style; a missing key or another value gives the
        // default style.
        const NSPropertyList* value = NSBundle::mainBundle()->objectForInfoDictionaryKey("UIStatusBarStyle");
        return value != nullptr && value->stringValue() == "UIStatusBarStyleLightContent" ? UIStatusBarStyleLightContent
                                                                                          : UIStatusBarStyleDefault;
    }();
    return s_Style;
}

UIRectEdge OrreryViewControllerBase::preferredScreenEdgesDeferringSystemGestures()
{
    // Starts from no edges and adds one bit per enabled setting, so top and left together give
    // UIRectEdgeTop | UIRectEdgeLeft.
    UIRectEdge edges = UIRectEdgeNone;
    if (OrreryGetDeferSystemGesturesTopEdge())
        edges |= UIRectEdgeTop;
    if (OrreryGetDeferSystemGesturesLeftEdge())
        edges |= UIRectEdgeLeft;
    if (OrreryGetDeferSystemGesturesBottomEdge())
        edges |= UIRectEdgeBottom;
    if (OrreryGetDeferSystemGesturesRightEdge())
        edges |= UIRectEdgeRight;
    return edges;
}

bool OrreryViewControllerBase::prefersHomeIndicatorAutoHidden()
{
    return OrreryGetHideHomeButton() != 0;
}

UIInterfaceOrientationMask OrreryDefaultViewController::supportedInterfaceOrientations()
{
    NSAssertInMethod(OrreryShouldAutorotate() != 0, "-[OrreryDefaultViewController supportedInterfaceOrientations]",
                     "OrreryDefaultViewController should be used only if orrery is set to autorotate");
    return EnabledAutorotationInterfaceOrientations();
}

// The orientation goes to the application controller before the base class posts
// kOrreryViewWillAppear, so observers of that notice run after the update.
template <UIInterfaceOrientation kOrientation>
void OrreryOrientationLockedViewController<kOrientation>::viewWillAppear(bool animated)
{
    if (OrreryAppController* app = GetAppController())
        app->updateAppOrientation(kOrientation);
    OrreryViewControllerBase::viewWillAppear(animated);
}
// The member template is defined in this source only, so other sources can link just the
// orientations instantiated here. A further locked controller type needs its own line.
template class OrreryOrientationLockedViewController<UIInterfaceOrientationPortrait>;
template class OrreryOrientationLockedViewController<UIInterfaceOrientationPortraitUpsideDown>;
template class OrreryOrientationLockedViewController<UIInterfaceOrientationLandscapeLeft>;
template class OrreryOrientationLockedViewController<UIInterfaceOrientationLandscapeRight>;

void OrreryRegisterViewControllerListener(OrreryViewControllerListener* listener)
{
    using namespace orrery_view_controller_detail;
    if (listener == nullptr)
        return;
    // Creates the entry on first use and appends to it later. Registering the same listener twice
    // therefore makes its handlers run twice per notice, and one unregister call removes both
    // sets.
    std::vector<NSObserverToken>& tokens = s_Listeners[listener];
    for (const ListenerRow& row : kRows)
    {
        // Handlers are tested now, not when a notice arrives: one assigned after registration is
        // not observed until the listener is registered again.
        const OrreryViewControllerListener::Handler& handler = listener->*row.handler;
        // The null object means the notice is accepted from any sender, which matters because Post
        // may send it with a null one.
        if (handler)
            tokens.push_back(NSNotificationCenter::defaultCenter().addObserverForName(*row.name, nullptr, handler));
    }
}

void OrreryUnregisterViewControllerListener(OrreryViewControllerListener* listener)
{
    using namespace orrery_view_controller_detail;
    // A listener that was never registered, or is already unregistered, is not found and the call
    // does nothing.
    auto found = s_Listeners.find(listener);
    if (found == s_Listeners.end())
        return;
    for (NSObserverToken token : found->second)
        NSNotificationCenter::defaultCenter().removeObserver(token);
    s_Listeners.erase(found);
}

void OrreryNotifyAutoOrientationChange()
{
    if (OrreryAppController* app = GetAppController())
        app->forceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded();
}

// With orientations 3 and 4 enabled the mask is 8 | 16 = 24; with none enabled it is 0. Bit 0 is
// never set, as the loop starts at 1.
UIInterfaceOrientationMask EnabledAutorotationInterfaceOrientations()
{
    UIInterfaceOrientationMask mask = 0;
    for (int o = 1; o <= 4; ++o)
        if (OrreryIsOrientationEnabled(o))
            mask |= 1u << unsigned(o);
    return mask;
}

UIInterfaceOrientation ConvertToIosScreenOrientation(int orientation)
{
    // The two numberings agree from 0 to 4, so a cast is enough there. Anything else, such as 5
    // for auto, has no platform value and becomes portrait.
    if (orientation < 0 || orientation > 4)
        return UIInterfaceOrientationPortrait;
    return UIInterfaceOrientation(orientation);
}

// Not the inverse of ConvertToIosScreenOrientation: engine 1 converts to portrait, and portrait
// converts back to 4.
int ConvertToOrreryScreenOrientation(UIInterfaceOrientation orientation)
{
    return orientation == UIInterfaceOrientationLandscapeRight ? 3 : 4;
}

UIInterfaceOrientation UIViewControllerInterfaceOrientation(UIViewController* controller)
{
    // isViewLoaded guards view() so that asking for the orientation never loads a view. A
    // controller without a window or screen falls back to the main screen.
    UIWindow* window = controller != nullptr && controller->isViewLoaded() ? controller->view()->window() : nullptr;
    UIScreen* screen = window != nullptr && window->screen() != nullptr ? window->screen() : UIScreen::mainScreen();
    // The fixed space does not turn with the interface, so the corner where the current origin
    // lands tells the two landscapes apart. An x of 0, within a small tolerance, means landscape
    // left; an x of 375 means landscape right.
    const CGPoint fixed = UIScreenConvertPointToFixedCoordinateSpace(screen, CGPoint{0, 0});
    return std::fabs(fixed.x) < 1.1920929e-07 ? UIInterfaceOrientationLandscapeLeft
                                              : UIInterfaceOrientationLandscapeRight;
}

int UIViewControllerOrientation(UIViewController* controller)
{
    return ConvertToOrreryScreenOrientation(UIViewControllerInterfaceOrientation(controller));
}

// The angle is the same quarter turn for each argument, so TransformBetweenOrientations yields the
// identity, up to rounding, for any pair.
CGAffineTransform TransformForOrientation(int)
{
    return CGAffineTransformMakeRotation(CGFloat(-M_PI / 2));
}

CGAffineTransform TransformBetweenOrientations(int from, int to)
{
    return CGAffineTransformConcat(CGAffineTransformInvert(TransformForOrientation(from)), TransformForOrientation(to));
}

int OrientationAfterTransform(int orientation, const CGAffineTransform& transform)
{
    // For a rotation matrix a is the cosine and b the sine, so atan2 recovers the signed angle.
    // Rounding to whole degrees absorbs float noise: a = 0, b = -1 gives -90, and 89.9999 becomes
    // 90.
    const float angle = atan2f(float(transform.b), float(transform.a));
    const int rotDeg = int(std::lround(double(angle) * 57.29577951308232));
    if (rotDeg == 0)
        return orientation;
    // Numbers outside 1 to 4, such as 5 for auto, cannot be turned; they are logged and returned
    // as they came. An angle of 0 has already returned without the message.
    if (orientation < 1 || orientation > 4)
    {
        std::printf("rotation unhandled: %d\n", rotDeg);
        return orientation;
    }
    // A quarter turn in either direction ends in engine orientation 4: starting from 1, both 90
    // and -90 give 4.
    if (rotDeg == 90 || rotDeg == -90)
        return 4;
    if (rotDeg == 180 || rotDeg == -180)
        return orientation == 1 ? 2 : 4;
    // If the assertion handler returns, the orientation is left unchanged.
    NSAssertionHandler::currentHandler()->handleFailureInMethod(
        "OrientationAfterTransform", __FILE__, __LINE__,
        "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
    return orientation;
}

void OrientView(UIViewController* controller, UIView* view, int orientation)
{
    if (view == nullptr)
        return;
    // A null controller counts as engine orientation 4.
    const int from =
        controller != nullptr && controller->interfaceOrientation() == UIInterfaceOrientationLandscapeRight ? 3 : 4;
    const CGAffineTransform transform = TransformBetweenOrientations(from, orientation);
    const CGSize size = view->bounds().size;
    // The turn from the view's present transform to the new one. It must be computed before
    // setTransform, which replaces the old value it depends on.
    const CGAffineTransform r = CGAffineTransformConcat(CGAffineTransformInvert(view->transform()), transform);
    view->setTransform(transform);
    // The old size is carried through that turn, and fabs drops the signs a rotation introduces.
    // For a quarter turn a and d are 0 and b and c are 1 or -1, so 812 x 375 becomes 375 x 812;
    // without this the view would keep its old proportions.
    view->setBounds(CGRect{CGPoint{0, 0}, CGSize{std::fabs(size.width * r.a + size.height * r.c),
                                                 std::fabs(size.width * r.b + size.height * r.d)}});
}

CGRect ComputeSafeArea(UIView* view)
{
    if (view == nullptr)
        return CGRectZero;
    const UIEdgeInsets insets = view->safeAreaInsets(); // the system is 11.0 or newer here
    const float s = float(view->contentScaleFactor());
    const CGSize size = view->bounds().size;
    // The bottom inset serves as y because the engine's origin is at the lower left. Bounds of 812
    // x 375 with insets left 44, right 44, top 0, bottom 21 at scale 3 give origin (132, 63) and
    // size 2172 x 1062.
    return CGRect{CGPoint{CGFloat(float(insets.left) * s), CGFloat(float(insets.bottom) * s)},
                  CGSize{CGFloat(float(size.width - insets.left - insets.right) * s),
                         CGFloat(float(size.height - insets.top - insets.bottom) * s)}};
}

// A null view is reported too, as an all-zero area.
void ReportSafeAreaChangeForView(UIView* view)
{
    const CGRect area = ComputeSafeArea(view);
    OrreryReportSafeAreaChange(float(area.origin.x), float(area.origin.y), float(area.size.width),
                               float(area.size.height));
}

// Null while there is no key window.
UIViewController* OrreryGetGLViewController()
{
    UIWindow* key = UIWindow::keyWindow();
    return key != nullptr ? key->rootViewController() : nullptr;
}

// Null until the application controller exists.
OrreryView* OrreryGetGLView()
{
    OrreryAppController* app = GetAppController();
    return app != nullptr ? app->orreryView() : nullptr;
}
