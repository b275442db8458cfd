#pragma once
// The launch splash screen and the loading activity indicator: from the user
// interface's creation until the game's view is shown, the window keeps what
// the system showed at launch. That is the bundle's launch storyboard
// ("LaunchScreen.storyboardc") when there is one; else the launch nib
// ("LaunchScreen-iPhone"/"LaunchScreen-iPad", when Info.plist's
// "UILaunchStoryboardName" names it) or the launch image that fits the device,
// screen and orientation, laid out by SplashScreenController.
//
//   ShowSplashScreen(window);                              // createUI
//   ShowActivityIndicator(SplashScreen::Instance(), style); // Info.plist "Orrery_LoadingActivityIndicatorStyle", or -1
//   ...                                                     // the engine starts, the first scene loads
//   HideActivityIndicator(); HideSplashScreen();            // showGameUI
//
// The splash rotates with the interface when it is orientable (a 736-point
// phone, any other idiom, or iOS 11 and later); otherwise it stays in one
// orientation, turned against the interface's. Main thread only.
#include "Platform/UIKit/UIImageView.h"
#include "Classes/OrreryViewController.h"

#include <memory>
#include <string>
#include <vector>

class SplashScreen : public UIImageView
{
public:
    explicit SplashScreen(const CGRect& frame) : UIImageView(frame) {}
    // The shown splash screen, null when none is shown (or a storyboard shows).
    static SplashScreen* Instance();

    // Reports the view's size in pixels and `orientation` to the engine, then
    // shows the launch nib or the launch image that fits the orientation.
    void updateOrientation(int orientation);
    void layoutSubviews() override;
    // Drops the nib view and the image view.
    void FreeSubviews();

    UIImageView* imageView() const { return m_ImageView.get(); }
    UIView* xibView() const { return m_XibView.get(); }

private:
    std::shared_ptr<UIImageView> m_ImageView;
    std::shared_ptr<UIView> m_XibView;
};

class SplashScreenController : public OrreryViewControllerBase
{
public:
    // The controller shown, null when none is (the storyboard's controller
    // when a launch storyboard shows).
    static UIViewController* Instance();

    // Makes the splash screen and shows it as the window's root.
    void create(UIWindow* window);
    void loadView() override;
    bool shouldAutorotate() override { return true; }
    UIInterfaceOrientationMask supportedInterfaceOrientations() override;
    // An orientable splash takes the new orientation; a fixed one is turned
    // back to its own once the rotation is done.
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator* coordinator) override;
};

void ShowSplashScreen(UIWindow* window);
void HideSplashScreen();
// Only for a style of 0 or more and when no indicator shows yet: spins an
// indicator of that UIActivityIndicatorView style centred over `parent`.
void ShowActivityIndicator(UIView* parent, int style);
void HideActivityIndicator();
// The indicator made by ShowActivityIndicator, null when none.
UIActivityIndicatorView* GetActivityIndicator();

// The launch image names to try, in order, for an idiom, a main screen of
// `points` at `scale`, the system's version and an orientation suffix.
struct LaunchImageQuery
{
    int idiom = 0; // UIUserInterfaceIdiom
    CGSize points;
    float scale = 1;
    bool ios70OrNewer = true;
    const char* orientationSuffix = "-Portrait";
};
std::vector<std::string> LaunchImageNames(const LaunchImageQuery& query);
// "-Portrait" or "-Landscape" for engine orientation `orientation`, from the
// orientations the application supports.
const char* OrientationSuffix(int orientation, bool portraitSupported, bool landscapeSupported);
// The same from the supported orientations the splash controller read.
const char* GetOrientationSuffix(int orientation);
