// The application controller's root view controllers and orientation
// requests: the engine view lives in one root controller at a time, the
// autorotating one while the engine autorotates, else the one locked to the
// requested orientation, swapped by the shell inside one transaction.
#include "Classes/KeyboardDelegate.h"
#include "Classes/OrreryAppController.h"
#include "Classes/OrreryView.h"
#include "Classes/OrreryViewController.h"
#include "Platform/Foundation/NSAssertionHandler.h"
#include "Platform/QuartzCore/CATransaction.h"
#include "Platform/UIKit/UIScreen.h"

// Keeps root controllers in an array of slots, filled on demand and reused: slot 0 autorotates,
// and slots 1 to 4 match the interface orientation numbers. checkOrientationRequest runs with each
// repaint and either refreshes the autorotating root or hands over to orientInterface for a locked
// one. Both ways of changing the root end in transitionToViewController, which moves the one root
// view across. m_CurOrientation is updated before the swap, and the view is told before and after
// it.
std::shared_ptr<OrreryView> OrreryAppController::createOrreryView()
{
    return OrreryView::initFromMainScreen();
}

std::shared_ptr<UIViewController> OrreryAppController::createOrreryViewControllerDefault()
{
    return std::make_shared<OrreryDefaultViewController>();
}

std::shared_ptr<UIViewController>
OrreryAppController::createOrreryViewControllerForOrientation(UIInterfaceOrientation o)
{
    switch (o)
    {
    case UIInterfaceOrientationPortrait:
        return std::make_shared<OrreryPortraitOnlyViewController>();
    case UIInterfaceOrientationPortraitUpsideDown:
        return std::make_shared<OrreryPortraitUpsideDownOnlyViewController>();
    case UIInterfaceOrientationLandscapeRight:
        return std::make_shared<OrreryLandscapeRightOnlyViewController>();
    case UIInterfaceOrientationLandscapeLeft:
        return std::make_shared<OrreryLandscapeLeftOnlyViewController>();
    // createRootViewControllerForOrientation has already checked the range, so only a direct call
    // with another value gets here, and it receives null.
    default:
        NSAssertInMethod(false, "-[OrreryAppController createOrreryViewControllerForOrientation:]",
                         "bad UIInterfaceOrientation provided");
        return nullptr;
    }
}

std::shared_ptr<UIViewController> OrreryAppController::createRootViewController()
{
    if (OrreryShouldAutorotate())
    {
        if (m_ViewControllerForOrientation[0] == nullptr)
            m_ViewControllerForOrientation[0] = createOrreryViewControllerDefault();
        // If the factory gave null, control falls through to the controller locked to the
        // requested orientation.
        if (m_ViewControllerForOrientation[0] != nullptr)
            return m_ViewControllerForOrientation[0];
    }
    return createRootViewControllerForOrientation(ConvertToIosScreenOrientation(OrreryRequestedScreenOrientation()));
}

std::shared_ptr<UIViewController> OrreryAppController::createRootViewControllerForOrientation(UIInterfaceOrientation o)
{
    // The value becomes an array index. Unknown is 0 and would pick the autorotating slot, so it
    // has to be turned away along with anything above 4.
    if (o < UIInterfaceOrientationPortrait || o > UIInterfaceOrientationLandscapeLeft)
    {
        NSAssertInMethod(false, "-[OrreryAppController createRootViewControllerForOrientation:]",
                         "Bad UIInterfaceOrientation provided");
        return nullptr;
    }
    if (m_ViewControllerForOrientation[o] == nullptr)
        m_ViewControllerForOrientation[o] = createOrreryViewControllerForOrientation(o);
    return m_ViewControllerForOrientation[o];
}

std::shared_ptr<UIViewController> OrreryAppController::createSecondaryAutorotatingViewController()
{
    if (m_SecondaryAutorotatingViewController == nullptr)
        m_SecondaryAutorotatingViewController = createOrreryViewControllerDefault();
    // The spare goes into slot 0 and the former root becomes the spare, so two controllers take
    // turns: with A in the slot, the first call creates and returns B, the next returns A. Slot 0
    // must hold the one in use, because other methods compare the root with it.
    std::swap(m_SecondaryAutorotatingViewController, m_ViewControllerForOrientation[0]);
    return m_ViewControllerForOrientation[0];
}

UIViewController* OrreryAppController::topMostController()
{
    UIViewController* top = m_Window != nullptr ? m_Window->rootViewController() : nullptr;
    while (top != nullptr && top->presentedViewController() != nullptr)
        top = top->presentedViewController();
    return top;
}

void OrreryAppController::transitionToViewController(const std::shared_ptr<UIViewController>& controller)
{
    // Called before the checks and the swap, so the hook can still see the outgoing root, and may
    // be given null for either controller.
    willTransitionToViewController(controller.get(), m_RootController.get());
    if (m_Window == nullptr || controller == nullptr)
        return;
    m_Window->setHidden(true);
    m_Window->setHidden(false);
    // UIKit allows a view to belong to one controller at a time, so the old root lets go of it
    // before the new one takes it.
    if (m_RootController != nullptr)
        m_RootController->setView(nullptr);
    m_Window->setRootViewController(nullptr);
    m_RootController = controller;
    m_RootController->setView(m_RootView);
    m_Window->setRootViewController(controller);
    // Read after the new root is in place, because UIKit's screen bounds can follow the interface
    // orientation.
    const CGRect screenBounds = UIScreen::mainScreen()->bounds();
    m_Window->setBounds(screenBounds);
    if (m_RootView != nullptr)
        m_RootView->setFrame(m_Window->bounds());
    m_Window->makeKeyAndVisible();
    // Layout happens now instead of in a later pass, so the view has its new size before
    // orientInterface reports the rotation as done.
    if (m_RootView != nullptr)
        m_RootView->layoutIfNeeded();
}

void OrreryAppController::updateAppOrientation(UIInterfaceOrientation orientation)
{
    m_CurOrientation = orientation;
    if (m_OrreryView == nullptr)
        return;
    // There is no earlier orientation to report here, so the view gets Unknown and both halves of
    // the rotation back to back.
    m_OrreryView->willRotateToOrientation(orientation, UIInterfaceOrientationUnknown);
    m_OrreryView->didRotate();
}

void OrreryAppController::interfaceWillChangeOrientationTo(UIInterfaceOrientation orientation)
{
    const UIInterfaceOrientation old = m_CurOrientation;
    m_CurOrientation = orientation;
    if (m_OrreryView != nullptr)
        m_OrreryView->willRotateToOrientation(orientation, old);
}

void OrreryAppController::interfaceDidChangeOrientationFrom(UIInterfaceOrientation)
{
    if (m_OrreryView != nullptr)
        m_OrreryView->didRotate();
}

void OrreryAppController::checkOrientationRequest()
{
    if (!OrreryHasOrientationRequest())
        return;
    if (OrreryShouldAutorotate())
    {
        // With the autorotating controller already in place, only its allowed orientations may
        // have changed. Otherwise the root was a locked one and has to be replaced, after which
        // UIKit is asked to match the device.
        if (m_RootController != nullptr && m_RootController == m_ViewControllerForOrientation[0])
            forceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded();
        else
        {
            transitionToViewController(createRootViewController());
            UIViewController::attemptRotationToDeviceOrientation();
        }
    }
    else
        orientInterface(ConvertToIosScreenOrientation(OrreryRequestedScreenOrientation()));
    // Acknowledged last, once the change has been applied.
    OrreryOrientationRequestWasCommitted();
}

void OrreryAppController::orientInterface(UIInterfaceOrientation orientation)
{
    // A matching orientation is not enough to stop early. If the autorotating controller happens
    // to stand in portrait and portrait is requested, it must still give way to the locked one, or
    // the device could turn it again.
    if (orientation == m_CurOrientation && m_RootController != m_ViewControllerForOrientation[0])
        return;
    // The engine finishes its rendering before the view is moved. Until the application is ready
    // this is skipped, as in the request check made by showGameUI.
    if (OrreryAppController::_orreryAppReady)
        OrreryFinishRendering();
    KeyboardDelegate::StartReorientation();
    CATransaction::begin();
    // Saved here because the next call overwrites m_CurOrientation.
    const UIInterfaceOrientation old = m_CurOrientation;
    interfaceWillChangeOrientationTo(orientation);
    transitionToViewController(createRootViewControllerForOrientation(orientation));
    interfaceDidChangeOrientationFrom(old);
    UIApplication::sharedApplication()->setStatusBarOrientation(orientation);
    CATransaction::commit();
    KeyboardDelegate::FinishReorientation();
}

void OrreryAppController::forceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded()
{
    if (!OrreryShouldAutorotate())
        return;
    const UIInterfaceOrientation current = UIViewControllerInterfaceOrientation(m_RootController.get());
    // The mask has one bit per orientation number: landscape left is 4, so its bit is 16. If the
    // current orientation is still allowed, a rotation attempt is enough; if not, the root is
    // exchanged for the other autorotating controller.
    if ((EnabledAutorotationInterfaceOrientations() & (1u << unsigned(current))) != 0)
        UIViewController::attemptRotationToDeviceOrientation();
    else
        transitionToViewController(createSecondaryAutorotatingViewController());
}

UIInterfaceOrientationMask OrreryAppController::applicationSupportedInterfaceOrientationsForWindow(UIApplication*,
                                                                                                   UIWindow* window)
{
    UIViewController* root = window != nullptr ? window->rootViewController() : nullptr;
    if (root == nullptr)
        return UIInterfaceOrientationMaskAll;
    // The forced bit keeps the status bar's latest orientation allowed even if the root does not
    // list it. A portrait-only root gives 2, and a status bar moving to landscape right adds 8,
    // which makes 10.
    return root->supportedInterfaceOrientations() | _forceInterfaceOrientationMask;
}

void OrreryAppController::applicationWillChangeStatusBarOrientation(UIApplication*, UIInterfaceOrientation orientation,
                                                                    double)
{
    // Replaced, not added to, so only the latest orientation is forced.
    _forceInterfaceOrientationMask = 1u << unsigned(orientation);
}
