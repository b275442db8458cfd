#pragma once
// The engine view's controllers and the shell's orientation arithmetic.
//
//   auto root = std::make_shared<OrreryDefaultViewController>();    // autorotating
//   auto fixed = std::make_shared<OrreryLandscapeLeftOnlyViewController>();
//   int o = ConvertToOrreryScreenOrientation(UIInterfaceOrientationPortrait);   // 4
//   OrreryRegisterViewControllerListener(&listener);   // "kOrreryViewDidAppear"...
//
// Every controller posts its view-lifecycle notices with the application's
// root view controller as the sender, answers the status-bar, home-indicator
// and gesture questions from the engine's settings, and follows the
// interface's rotations into the engine view (viewWillTransitionToSize).
// Main thread only.
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIView.h"

#include <functional>

class OrreryView;

class OrreryViewControllerBase : public UIViewController
{
public:
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator* coordinator) override;

    bool shouldAutorotate() override { return true; }
    // Info.plist "UIStatusBarHidden", YES when absent; read once per process.
    bool prefersStatusBarHidden() override;
    // Info.plist "UIStatusBarStyle"; read once per process.
    UIStatusBarStyle preferredStatusBarStyle() override;
    UIRectEdge preferredScreenEdgesDeferringSystemGestures() override;
    bool prefersHomeIndicatorAutoHidden() override;
};

class OrreryDefaultViewController : public OrreryViewControllerBase
{
public:
    // The orientations the engine enables; used only while the engine autorotates.
    UIInterfaceOrientationMask supportedInterfaceOrientations() override;
};

// A controller locked to one interface orientation; it tells the application
// controller its orientation before it appears.
template <UIInterfaceOrientation kOrientation>
class OrreryOrientationLockedViewController : public OrreryViewControllerBase
{
public:
    UIInterfaceOrientationMask supportedInterfaceOrientations() override { return 1u << kOrientation; }
    void viewWillAppear(bool animated) override;
};
typedef OrreryOrientationLockedViewController<UIInterfaceOrientationPortrait> OrreryPortraitOnlyViewController;
typedef OrreryOrientationLockedViewController<UIInterfaceOrientationPortraitUpsideDown>
    OrreryPortraitUpsideDownOnlyViewController;
typedef OrreryOrientationLockedViewController<UIInterfaceOrientationLandscapeLeft>
    OrreryLandscapeLeftOnlyViewController;
typedef OrreryOrientationLockedViewController<UIInterfaceOrientationLandscapeRight>
    OrreryLandscapeRightOnlyViewController;

// The notices of the table, in order; a listener answers those it sets.
extern const char* const kOrreryViewWillLayoutSubviews;
extern const char* const kOrreryViewDidLayoutSubviews;
extern const char* const kOrreryViewWillDisappear;
extern const char* const kOrreryViewDidDisappear;
extern const char* const kOrreryViewWillAppear;
extern const char* const kOrreryViewDidAppear;
extern const char* const kOrreryInterfaceWillChangeOrientation;
extern const char* const kOrreryInterfaceDidChangeOrientation;

struct OrreryViewControllerListener
{
    typedef std::function<void(const NSNotification&)> Handler;
    Handler viewWillLayoutSubviews, viewDidLayoutSubviews, viewWillDisappear, viewDidDisappear, viewWillAppear,
        viewDidAppear, interfaceWillChangeOrientation, interfaceDidChangeOrientation;
};
// Observes the notice of each handler the listener sets; the listener must
// stay alive until it is unregistered.
void OrreryRegisterViewControllerListener(OrreryViewControllerListener* listener);
void OrreryUnregisterViewControllerListener(OrreryViewControllerListener* listener);

// The engine changed the orientations auto-rotation may use.
void OrreryNotifyAutoOrientationChange();
// The interface masks of the engine orientations 1 to 4 it enables.
UIInterfaceOrientationMask EnabledAutorotationInterfaceOrientations();

// Engine orientation numbers (1 portrait ... 4 landscape right, 5 auto) to and
// from the platform's; the game runs in landscape, so every platform value but
// landscape right (3) becomes the engine's landscape right (4).
UIInterfaceOrientation ConvertToIosScreenOrientation(int orientation);
int ConvertToOrreryScreenOrientation(UIInterfaceOrientation orientation);
// The controller's interface orientation read from its screen's fixed space
// (landscape left or right only).
UIInterfaceOrientation UIViewControllerInterfaceOrientation(UIViewController* controller);
int UIViewControllerOrientation(UIViewController* controller);
CGAffineTransform TransformForOrientation(int orientation);
CGAffineTransform TransformBetweenOrientations(int from, int to);
// The orientation after a rotation by `transform`; an angle that is not a
// multiple of 90 degrees is a programming error (asserted).
int OrientationAfterTransform(int orientation, const CGAffineTransform& transform);
void OrientView(UIViewController* controller, UIView* view, int orientation);
// In pixels, origin at the lower left.
CGRect ComputeSafeArea(UIView* view);
void ReportSafeAreaChangeForView(UIView* view);

UIViewController* OrreryGetGLViewController();
OrreryView* OrreryGetGLView();
