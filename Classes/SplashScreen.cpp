/*
 * Shows a launch screen in a window until HideSplashScreen drops it, and separately manages a
 * single activity indicator. ShowSplashScreen takes the compiled launch storyboard when the bundle
 * has one; otherwise it makes a SplashScreenController, whose create reads the listed
 * orientations, decides whether the splash turns with the device and builds the SplashScreen view.
 * That view's updateOrientation fills it from a nib, or from the first launch image found under
 * names built from screen size, scale and orientation. These steps share the state in
 * orrery_splash, so create must set the flags before a suffix or an orientation mask is asked for.
 */
#include "Classes/SplashScreen.h"

#include "Classes/DisplayManager.h"
#include "Classes/OrreryAppController.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/UIKit/UIDevice.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIInterfaceRotation.h"
#include "Platform/UIKit/UINib.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The splash's own orientations: the ones the application lists, in the
// engine's terms (the interface's landscape right is the engine's landscape left).
namespace orrery_splash
{
// Stays null when the launch storyboard is used; only SplashScreenController::create makes this
// view.
std::shared_ptr<SplashScreen> s_Splash;
std::shared_ptr<UIViewController> s_Controller;
bool s_UsesLaunchscreen = false;
bool s_CanRotateToPortrait = false;
bool s_CanRotateToPortraitUpsideDown = false;
bool s_CanRotateToLandscapeLeft = false;
bool s_CanRotateToLandscapeRight = false;
bool s_IsOrientable = false;
// Counted as UIKit's interface orientations: 1 portrait, 2 upside down, 3 landscape right, 4
// landscape left. It is read while s_IsOrientable is false, and create sets it to 1, 3 or 4.
int s_NonOrientableDefaultOrientation = 1;

class ActivityIndicator : public UIActivityIndicatorView
{
public:
    explicit ActivityIndicator(int style) : UIActivityIndicatorView(style) {}

    // The indicator must already be owned by a shared_ptr, because shared_from_this hands it to
    // the parent. A parent that no shared_ptr owns leaves m_Parent null, and layoutSubviews then
    // centres on the superview instead.
    void show(UIView* parent)
    {
        m_Parent = parent != nullptr ? parent->weak_from_this().lock() : nullptr;
        if (parent != nullptr)
            parent->addSubview(shared_from_this());
        startAnimating();
    }

    // Recentres at each layout, so the indicator follows a parent that changes size: bounds of 320
    // by 568 put the centre at 160, 284.
    void layoutSubviews() override
    {
        const UIView* parent = m_Parent != nullptr ? m_Parent.get() : superview();
        if (parent != nullptr)
            setCenter(CGPoint{parent->bounds().size.width / 2, parent->bounds().size.height / 2});
    }

private:
    std::shared_ptr<UIView> m_Parent; // kept while the indicator shows over it
};
std::shared_ptr<ActivityIndicator> s_Indicator;

int Idiom()
{
    return UIDevice::currentDevice()->userInterfaceIdiom();
}

bool HasLaunchStoryboard()
{
    return !NSBundle::mainBundle()->pathForResource("LaunchScreen", "storyboardc").empty();
}

bool SupportsPortrait()
{
    return s_CanRotateToPortrait || s_CanRotateToPortraitUpsideDown;
}

bool SupportsLandscape()
{
    return s_CanRotateToLandscapeLeft || s_CanRotateToLandscapeRight;
}

// A missing key or a value that is not an array counts as not listed, and entries that are not
// strings are passed over.
bool ListsOrientation(const NSPropertyList* list, const char* name)
{
    if (list == nullptr || !list->isArray())
        return false;
    for (const NSPropertyList& entry : list->arrayValue())
        if (entry.isString() && entry.stringValue() == name)
            return true;
    return false;
}

// Patterns may use fewer than three %s, since printf ignores surplus arguments. A result longer
// than 127 characters is cut off.
std::string FormatName(const char* pattern, const char* a, const char* b = "", const char* c = "")
{
    char name[128];
    std::snprintf(name, sizeof(name), pattern, a, b, c);
    return name;
}

// The order of names is the order of preference, but the first pass tries the whole list through
// imageNamed. A later name found that way therefore wins over an earlier one that exists only as a
// png path in the bundle.
std::shared_ptr<UIImage> FindLaunchImage(const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        if (std::shared_ptr<UIImage> image = UIImage::imageNamed(name))
            return image;
    for (const std::string& name : names)
    {
        if (std::shared_ptr<UIImage> image = UIImage::imageNamed(name))
            return image;
        const std::string path = NSBundle::mainBundle()->pathForResource(name, "png");
        if (!path.empty())
            if (std::shared_ptr<UIImage> image = UIImage::imageWithContentsOfFile(path))
                return image;
    }
    return nullptr;
}

// A completion of a rotation may outlive the splash.
void OrientFixedSplash()
{
    if (!s_IsOrientable && s_Controller != nullptr)
        OrientView(s_Controller.get(), s_Splash.get(), s_NonOrientableDefaultOrientation);
}
} // namespace orrery_splash

// Builds candidates from most to least specific, ending with the plain name. A pad at scale 2 with
// "-700" and "-Portrait" gives "LaunchImage-700-Portrait@2x~ipad", then "LaunchImage". A phone
// with a 736-point side at scale 3 in landscape gives "LaunchImage-800-Landscape-736h@3x",
// "LaunchImage~736h", "LaunchImage@2x", "LaunchImage".
std::vector<std::string> LaunchImageNames(const LaunchImageQuery& query)
{
    using orrery_splash::FormatName;
    std::vector<std::string> names;
    const char* v = query.ios70OrNewer ? "-700" : "";
    // A null suffix becomes empty text here, because a null pointer must not reach a %s.
    const char* x = query.orientationSuffix != nullptr ? query.orientationSuffix : "";
    const float k = query.scale;
    const CGFloat w = query.points.width;
    const CGFloat h = query.points.height;
    // Either side may match, so the size class is the same whether the screen bounds are given
    // upright or sideways.
    const auto either = [w, h](CGFloat side) { return w == side || h == side; };
    if (query.idiom == UIUserInterfaceIdiomPad)
        names.push_back(FormatName("LaunchImage%s%s%s~ipad", v, x, std::min(k, 2.0f) > 1 ? "@2x" : ""));
    else
    {
        if (either(568))
        {
            names.push_back(FormatName("LaunchImage%s-568h@2x", v));
            names.push_back("LaunchImage~568h");
        }
        else if (either(667))
        {
            // Below the size's usual scale, the name without a scale mark is preferred and the
            // marked one stays as a fallback.
            if (k < 2)
                names.push_back("LaunchImage-800-667h");
            names.push_back("LaunchImage-800-667h@2x");
            names.push_back("LaunchImage~667h");
        }
        else if (either(736))
        {
            if (k < 3)
                names.push_back(FormatName("LaunchImage-800%s-736h", x));
            names.push_back(FormatName("LaunchImage-800%s-736h@3x", x));
            names.push_back("LaunchImage~736h");
        }
        else if (either(812))
        {
            if (k < 3)
                names.push_back(FormatName("LaunchImage-1100%s-2436h", x));
            names.push_back(FormatName("LaunchImage-1100%s-2436h@3x", x));
        }
        if (k > 1)
            names.push_back("LaunchImage@2x");
    }
    names.push_back("LaunchImage");
    return names;
}

// Falls back to a supported direction when the requested one is not listed: orientation 3 with
// only portrait supported gives "-Portrait". With neither supported the result is "-Landscape".
const char* OrientationSuffix(int orientation, bool portraitSupported, bool landscapeSupported)
{
    if ((orientation == 1 || orientation == 2) && portraitSupported)
        return "-Portrait";
    if ((orientation == 3 || orientation == 4) && landscapeSupported)
        return "-Landscape";
    return portraitSupported ? "-Portrait" : "-Landscape";
}

const char* GetOrientationSuffix(int orientation)
{
    return OrientationSuffix(orientation, orrery_splash::SupportsPortrait(), orrery_splash::SupportsLandscape());
}

SplashScreen* SplashScreen::Instance()
{
    return orrery_splash::s_Splash.get();
}

void SplashScreen::updateOrientation(int orientation)
{
    using namespace orrery_splash;
    const float s = OrreryScreenScaleFactor(UIScreen::mainScreen());
    // Reported in pixels and ahead of the early returns, so the engine hears of the size whatever
    // the splash shows. Bounds of 375 by 667 at a factor of 2 are reported as 750 by 1334.
    OrreryReportResizeView(unsigned(float(bounds().size.width) * s), unsigned(float(bounds().size.height) * s),
                           orientation);
    if (HasLaunchStoryboard())
        return;

    const int idiom = Idiom();
    const char* nibName = idiom == UIUserInterfaceIdiomPad     ? "LaunchScreen-iPad"
                          : idiom == UIUserInterfaceIdiomPhone ? "LaunchScreen-iPhone"
                                                               : nullptr;
    // The nib is used only when create matched the configured launch screen to this device; a
    // missing nib file falls through to the images.
    if (nibName != nullptr && !NSBundle::mainBundle()->pathForResource(nibName, "nib").empty() && s_UsesLaunchscreen)
    {
        // The nib is instantiated once and kept over later rotations, when layoutSubviews only
        // refits its frame.
        if (m_XibView == nullptr)
        {
            std::shared_ptr<UINib> nib = UINib::nibWithNibName(nibName, NSBundle::mainBundle());
            std::vector<std::shared_ptr<UIView>> objects =
                nib != nullptr ? nib->instantiateWithOwner(nullptr) : std::vector<std::shared_ptr<UIView>>();
            if (!objects.empty())
            {
                m_XibView = objects.front();
                addSubview(m_XibView);
            }
        }
        return;
    }

    LaunchImageQuery query;
    query.idiom = idiom;
    query.points = UIScreen::mainScreen()->bounds().size;
    query.scale = float(UIScreen::mainScreen()->scale());
    query.ios70OrNewer = OrreryAppController::_ios70orNewer;
    query.orientationSuffix = GetOrientationSuffix(orientation);
    std::shared_ptr<UIImage> image = FindLaunchImage(LaunchImageNames(query));
    // With no match, an image already on show stays in place.
    if (image == nullptr)
        return;
    if (m_ImageView != nullptr)
        m_ImageView->setImage(std::move(image));
    else
    {
        m_ImageView = std::make_shared<UIImageView>(std::move(image));
        addSubview(m_ImageView);
    }
}

void SplashScreen::layoutSubviews()
{
    if (m_XibView != nullptr)
        m_XibView->setFrame(bounds());
    else if (m_ImageView != nullptr)
        m_ImageView->setFrame(bounds());
}

void SplashScreen::FreeSubviews()
{
    // Detached first, because clearing the members alone would leave the views in the splash's
    // hierarchy.
    if (m_ImageView != nullptr)
        m_ImageView->removeFromSuperview();
    if (m_XibView != nullptr)
        m_XibView->removeFromSuperview();
    m_ImageView.reset();
    m_XibView.reset();
}

UIViewController* SplashScreenController::Instance()
{
    return orrery_splash::s_Controller.get();
}

void SplashScreenController::create(UIWindow* window)
{
    using namespace orrery_splash;
    const NSPropertyList* supported =
        NSBundle::mainBundle()->objectForInfoDictionaryKey("UISupportedInterfaceOrientations");
    s_CanRotateToPortrait = ListsOrientation(supported, "UIInterfaceOrientationPortrait");
    s_CanRotateToPortraitUpsideDown = ListsOrientation(supported, "UIInterfaceOrientationPortraitUpsideDown");
    s_CanRotateToLandscapeLeft = ListsOrientation(supported, "UIInterfaceOrientationLandscapeRight");
    s_CanRotateToLandscapeRight = ListsOrientation(supported, "UIInterfaceOrientationLandscapeLeft");

    const int idiom = Idiom();
    const CGSize screen = UIScreen::mainScreen()->bounds().size;
    const bool phone = idiom == UIUserInterfaceIdiomPhone;
    // A phone on a system older than 11 turns its splash only with a 736-point side; one of 375 by
    // 667 keeps a fixed orientation. Other idioms are always orientable.
    s_IsOrientable = screen.width == 736 || screen.height == 736 || !phone || OrreryAppController::_ios110orNewer;

    const char* launchXib = OrreryGetLaunchScreenXib();
    // The configured name must equal the one for this idiom, so a phone configured with
    // "LaunchScreen-iPad" uses launch images.
    s_UsesLaunchscreen = launchXib != nullptr && OrreryAppController::_ios80orNewer &&
                         std::strcmp(launchXib, phone ? "LaunchScreen-iPhone" : "LaunchScreen-iPad") == 0;
    s_NonOrientableDefaultOrientation = s_UsesLaunchscreen && !SupportsPortrait() ? 3 : 1;

    // Has to exist before the window takes this controller as its root, since loadView would
    // otherwise fall back to the base controller's view.
    s_Splash = std::make_shared<SplashScreen>(UIScreen::mainScreen()->bounds());
    s_Splash->setContentScaleFactor(UIScreen::mainScreen()->scale());
    if (s_IsOrientable)
    {
        s_Splash->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        s_Splash->setAutoresizesSubviews(true);
    }
    else
    {
        // A fixed splash that may be portrait gives up landscape altogether, which also narrows
        // supportedInterfaceOrientations and the image suffix to portrait.
        if (SupportsPortrait())
            s_CanRotateToLandscapeLeft = s_CanRotateToLandscapeRight = false;
        // Reached with a true condition only when portrait is not listed. With both landscapes,
        // the left flag is kept and the default stays 3; with the right flag alone, the default
        // becomes 4.
        if (s_CanRotateToLandscapeRight && s_UsesLaunchscreen)
        {
            if (s_CanRotateToLandscapeLeft)
                s_CanRotateToLandscapeRight = false;
            else
                s_NonOrientableDefaultOrientation = 4;
        }
    }

    // loadView hands the window the splash as this controller's view.
    window->setRootViewController(shared_from_this());
    setView(s_Splash);
    window->addSubview(s_Splash);
    window->bringSubviewToFront(s_Splash.get());

    const int o = UIViewControllerOrientation(this);
    s_Splash->updateOrientation(o);

    int shown = s_IsOrientable ? o : s_NonOrientableDefaultOrientation;
    // Image names for the 568 and 667 sizes carry no orientation suffix, so one picture serves
    // every direction and is shown as portrait. A 375 by 667 phone held at orientation 3 still
    // reports 3 to the engine, but shown becomes 1.
    if (s_IsOrientable && phone && !s_UsesLaunchscreen &&
        (screen.width == 568 || screen.height == 568 || screen.width == 667 || screen.height == 667))
        shown = 1;
    OrientView(this, s_Splash.get(), shown);
}

void SplashScreenController::loadView()
{
    if (orrery_splash::s_Splash != nullptr)
        setView(orrery_splash::s_Splash);
    else
        UIViewController::loadView();
}

UIInterfaceOrientationMask SplashScreenController::supportedInterfaceOrientations()
{
    using namespace orrery_splash;
    // Each bit is 1 shifted left by the interface orientation's number, so portrait with the
    // engine's landscape left gives 2 + 8 = 10.
    UIInterfaceOrientationMask mask = 0;
    if (s_CanRotateToPortrait)
        mask |= 2;
    if (s_CanRotateToPortraitUpsideDown)
        mask |= 4;
    if (s_CanRotateToLandscapeLeft)
        mask |= 8;
    if (s_CanRotateToLandscapeRight)
        mask |= 16;
    return mask;
}

void SplashScreenController::viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator* coordinator)
{
    using namespace orrery_splash;
    const CGAffineTransform target = coordinator != nullptr ? coordinator->targetTransform() : CGAffineTransform{};
    // Worked out from the orientation before the turn plus the coming transform, so an orientable
    // splash can change its image ahead of the rotation.
    const int next = OrientationAfterTransform(UIViewControllerOrientation(this), target);
    if (s_IsOrientable && s_Splash != nullptr)
        s_Splash->updateOrientation(next);
    if (coordinator != nullptr)
        coordinator->animateAlongsideTransition(nullptr, [] { OrientFixedSplash(); });
    // Not the base controller's: the engine's view does not rotate with the splash.
    UIViewController::viewWillTransitionToSize(size, coordinator);
}

void ShowSplashScreen(UIWindow* window)
{
    using namespace orrery_splash;
    if (window == nullptr)
    {
        NSLog("ShowSplashScreen: no window to show the splash screen in\n");
        return;
    }
    if (HasLaunchStoryboard())
    {
        std::shared_ptr<UIStoryboard> storyboard =
            UIStoryboard::storyboardWithName("LaunchScreen", NSBundle::mainBundle());
        s_Controller = storyboard != nullptr ? storyboard->instantiateInitialViewController() : nullptr;
        if (s_Controller != nullptr)
            window->setRootViewController(s_Controller);
    }
    else
    {
        auto controller = std::make_shared<SplashScreenController>();
        // Stored before create runs, so SplashScreenController::Instance() already answers during
        // the setup.
        s_Controller = controller;
        controller->create(window);
    }
    window->makeKeyAndVisible();
}

// Harmless to repeat or to call with nothing shown. Only the splash view is detached; the window
// keeps its root view controller until the caller sets another.
void HideSplashScreen()
{
    using namespace orrery_splash;
    if (s_Splash != nullptr)
    {
        s_Splash->removeFromSuperview();
        s_Splash->FreeSubviews();
    }
    s_Splash.reset();
    s_Controller.reset();
}

void ShowActivityIndicator(UIView* parent, int style)
{
    using namespace orrery_splash;
    // A negative style means no indicator, and a second request while one is up is ignored,
    // keeping the first parent and style.
    if (style < 0 || s_Indicator != nullptr)
        return;
    s_Indicator = std::make_shared<ActivityIndicator>(style);
    s_Indicator->setContentScaleFactor(UIScreen::mainScreen()->scale());
    s_Indicator->show(parent);
}

void HideActivityIndicator()
{
    using namespace orrery_splash;
    if (s_Indicator == nullptr)
        return;
    s_Indicator->stopAnimating();
    s_Indicator->removeFromSuperview();
    // Gives up this file's reference to the indicator, which in turn holds its parent view; a new
    // one can then be shown.
    s_Indicator.reset();
}

UIActivityIndicatorView* GetActivityIndicator()
{
    return orrery_splash::s_Indicator.get();
}
