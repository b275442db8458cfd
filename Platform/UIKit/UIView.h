#pragma once
// Views, windows and view controllers as the shell uses them: records of
// frames, bounds, scale, insets and the view tree, with the overridable hooks
// the shell's subclasses implement. Nothing is drawn.
//
//   std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
//   auto controller = std::make_shared<UIViewController>();
//   controller->setView(std::make_shared<UIView>(window->bounds()));
//   window->setRootViewController(controller);   // the controller's view joins the window
//   window->makeKeyAndVisible();
//   root->addSubview(snapshot);  ...  snapshot->removeFromSuperview();
//
// Views are shared: a superview keeps its subviews, a window its root view
// controller, a controller its view. Main thread only.
#include "Platform/UIKit/UIGeometry.h"

#include <cstdint>
#include <memory>
#include <vector>

class CALayer;
class UIEvent;
class UIScreen;
class UITouch;
class UIViewControllerTransitionCoordinator;
class UIWindow;
typedef std::vector<std::shared_ptr<UITouch>> UITouchSet;

enum UIInterfaceOrientation
{
    UIInterfaceOrientationUnknown = 0,
    UIInterfaceOrientationPortrait = 1,
    UIInterfaceOrientationPortraitUpsideDown = 2,
    UIInterfaceOrientationLandscapeRight = 3,
    UIInterfaceOrientationLandscapeLeft = 4
};

typedef uint32_t UIInterfaceOrientationMask;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortrait = 1u << UIInterfaceOrientationPortrait;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortraitUpsideDown =
    1u << UIInterfaceOrientationPortraitUpsideDown;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeRight = 1u
                                                                                << UIInterfaceOrientationLandscapeRight;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeLeft = 1u
                                                                               << UIInterfaceOrientationLandscapeLeft;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscape =
    UIInterfaceOrientationMaskLandscapeLeft | UIInterfaceOrientationMaskLandscapeRight;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAll = UIInterfaceOrientationMaskPortrait |
                                                                     UIInterfaceOrientationMaskPortraitUpsideDown |
                                                                     UIInterfaceOrientationMaskLandscape;
constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAllButUpsideDown =
    UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape;

enum UIStatusBarStyle
{
    UIStatusBarStyleDefault = 0,
    UIStatusBarStyleLightContent = 1
};

typedef uint32_t UIViewAutoresizing;
constexpr UIViewAutoresizing UIViewAutoresizingNone = 0;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleLeftMargin = 1;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleWidth = 2;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleRightMargin = 4;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleTopMargin = 8;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleHeight = 16;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleBottomMargin = 32;

typedef uint32_t UIRectEdge;
constexpr UIRectEdge UIRectEdgeNone = 0;
constexpr UIRectEdge UIRectEdgeTop = 1;
constexpr UIRectEdge UIRectEdgeLeft = 2;
constexpr UIRectEdge UIRectEdgeBottom = 4;
constexpr UIRectEdge UIRectEdgeRight = 8;
constexpr UIRectEdge UIRectEdgeAll = 15;

// Only the field the shell sets is kept.
class UIGestureRecognizer
{
public:
    virtual ~UIGestureRecognizer() = default;
    bool delaysTouchesBegan() const { return m_DelaysTouchesBegan; }
    void setDelaysTouchesBegan(bool delays) { m_DelaysTouchesBegan = delays; }

private:
    bool m_DelaysTouchesBegan = true;
};

class UIView : public std::enable_shared_from_this<UIView>
{
public:
    UIView() = default;
    explicit UIView(const CGRect& frame);
    virtual ~UIView();
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    // The frame is in the superview's points; the bounds keep their origin and
    // follow the frame's size, and the other way round.
    CGRect frame() const { return m_Frame; }
    void setFrame(const CGRect& frame);
    CGRect bounds() const { return m_Bounds; }
    void setBounds(const CGRect& bounds);
    CGAffineTransform transform() const { return m_Transform; }
    void setTransform(const CGAffineTransform& transform) { m_Transform = transform; }

    // The frame's centre, in the superview's points.
    CGPoint center() const;
    void setCenter(const CGPoint& center);

    // Recorded for the callers that set them: the stand-in resizes no subview
    // by itself, views lay their subviews out in layoutSubviews.
    UIViewAutoresizing autoresizingMask() const { return m_AutoresizingMask; }
    void setAutoresizingMask(UIViewAutoresizing mask) { m_AutoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_AutoresizesSubviews; }
    void setAutoresizesSubviews(bool resizes) { m_AutoresizesSubviews = resizes; }

    CGFloat contentScaleFactor() const { return m_ContentScaleFactor; }
    // Refused (kept) unless positive.
    void setContentScaleFactor(CGFloat scale);
    bool isHidden() const { return m_Hidden; }
    void setHidden(bool hidden) { m_Hidden = hidden; }
    bool isMultipleTouchEnabled() const { return m_MultipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_MultipleTouchEnabled = enabled; }
    bool isUserInteractionEnabled() const { return m_UserInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_UserInteractionEnabled = enabled; }

    // The screen's unsafe margins; the stand-in sets them, a change calls
    // safeAreaInsetsDidChange.
    UIEdgeInsets safeAreaInsets() const { return m_SafeAreaInsets; }
    void setSafeAreaInsets(const UIEdgeInsets& insets);

    UIView* superview() const { return m_Superview; }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return m_Subviews; }
    // Moves `view` here from any other superview and puts it in front. Adding
    // a view to itself or to one of its own subviews is refused with an error.
    void addSubview(const std::shared_ptr<UIView>& view);
    void removeFromSuperview();
    void bringSubviewToFront(UIView* view);
    bool isDescendantOfView(const UIView* view) const;
    // The window at the root of this view's tree, null when it has none.
    virtual UIWindow* window() const;

    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return m_GestureRecognizers; }
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);

    // A new view of the same frame and scale standing in for this view's image.
    std::shared_ptr<UIView> snapshotViewAfterScreenUpdates(bool afterUpdates);

    void setNeedsLayout() { m_NeedsLayout = true; }
    bool needsLayout() const { return m_NeedsLayout; }
    // Calls layoutSubviews when a layout is pending, then does the same for
    // every subview, front to back of the tree.
    void layoutIfNeeded();

    virtual void layoutSubviews() {}
    virtual void safeAreaInsetsDidChange() {}

    // The touch callbacks of the view a touch began in (UITouch.h).
    virtual void touchesBegan(const UITouchSet&, const UIEvent&) {}
    virtual void touchesMoved(const UITouchSet&, const UIEvent&) {}
    virtual void touchesEnded(const UITouchSet&, const UIEvent&) {}
    virtual void touchesCancelled(const UITouchSet&, const UIEvent&) {}

    // The view's layer, made on first use by makeBackingLayer (the layer class).
    CALayer* layer();
    virtual std::shared_ptr<CALayer> makeBackingLayer();

    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

private:
    CGRect m_Frame;
    CGRect m_Bounds;
    CGAffineTransform m_Transform;
    UIViewAutoresizing m_AutoresizingMask = 0;
    bool m_AutoresizesSubviews = true;
    CGFloat m_ContentScaleFactor = 1;
    bool m_Hidden = false;
    bool m_MultipleTouchEnabled = false;
    bool m_UserInteractionEnabled = true;
    bool m_NeedsLayout = true;
    UIEdgeInsets m_SafeAreaInsets;
    UIView* m_Superview = nullptr;
    std::vector<std::shared_ptr<UIView>> m_Subviews;
    std::vector<std::shared_ptr<UIGestureRecognizer>> m_GestureRecognizers;
    std::shared_ptr<CALayer> m_Layer;
};

class UIViewController : public std::enable_shared_from_this<UIViewController>
{
public:
    UIViewController() = default;
    virtual ~UIViewController() = default;
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    // Loads the view on first use (loadView, then viewDidLoad).
    const std::shared_ptr<UIView>& view();
    void setView(std::shared_ptr<UIView> view);
    bool isViewLoaded() const { return m_View != nullptr; }

    UIInterfaceOrientation interfaceOrientation() const { return m_InterfaceOrientation; }
    void setInterfaceOrientation(UIInterfaceOrientation orientation) { m_InterfaceOrientation = orientation; }

    UIViewController* presentedViewController() const { return m_PresentedViewController.get(); }
    void setPresentedViewController(std::shared_ptr<UIViewController> controller)
    {
        m_PresentedViewController = std::move(controller);
    }

    // Hooks the shell's controllers override.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual bool shouldAutorotate() { return true; }
    virtual UIInterfaceOrientationMask supportedInterfaceOrientations()
    {
        return UIInterfaceOrientationMaskAllButUpsideDown;
    }
    virtual bool prefersStatusBarHidden() { return false; }
    virtual UIStatusBarStyle preferredStatusBarStyle() { return UIStatusBarStyleDefault; }
    virtual bool prefersHomeIndicatorAutoHidden() { return false; }
    virtual UIRectEdge preferredScreenEdgesDeferringSystemGestures() { return UIRectEdgeNone; }
    // The interface rotates to `size` (UIInterfaceRotation.h); the coordinator
    // holds the rotation and takes completion blocks.
    virtual void viewWillTransitionToSize(CGSize /*size*/, UIViewControllerTransitionCoordinator* /*coordinator*/) {}
    // Rotates the interface to the device's orientation when the key window's
    // root controller now allows it.
    static void attemptRotationToDeviceOrientation();

private:
    std::shared_ptr<UIView> m_View;
    std::shared_ptr<UIViewController> m_PresentedViewController;
    UIInterfaceOrientation m_InterfaceOrientation = UIInterfaceOrientationPortrait;
};

class UIWindow : public UIView
{
public:
    UIWindow();
    explicit UIWindow(const CGRect& frame);
    ~UIWindow() override;

    UIScreen* screen() const { return m_Screen; }
    void setScreen(UIScreen* screen) { m_Screen = screen; }

    UIViewController* rootViewController() const { return m_RootViewController.get(); }
    const std::shared_ptr<UIViewController>& rootViewControllerShared() const { return m_RootViewController; }
    // The new controller's view takes the old one's place in the window,
    // sized to the window's bounds and laid out.
    void setRootViewController(std::shared_ptr<UIViewController> controller);

    // Shows the window, makes it the application's key window and lays out
    // what is pending in its tree.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    UIWindow* window() const override { return const_cast<UIWindow*>(this); }

    // The key window, null when none.
    static UIWindow* keyWindow();

private:
    UIScreen* m_Screen;
    std::shared_ptr<UIViewController> m_RootViewController;
};
