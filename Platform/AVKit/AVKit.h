#pragma once
// Stand-in for AVKit's player view controller: a view controller that shows
// a player full screen, with or without its playback controls, presented over
// another controller and dismissed again (by its owner, or by the user's
// "Done", which asks the transitioning delegate first).
//
//   AVKitRegisterFramework();                       // the system has AVKit
//   NSBundle* kit = NSBundle::bundleWithPath(kAVKitFrameworkPath);   // then found
//   auto controller = std::make_shared<AVPlayerViewController>();
//   controller->setPlayer(player);
//   controller->presentFrom(topMost, false);
//   controller->userTappedDone();                   // dismisses it
//
// The shell replaces some of the class's methods (supported orientations,
// status-bar hiding, picture in picture on systems without it): these are
// class-wide hooks here. Main thread only.
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWebView.h"

#include <functional>
#include <memory>
#include <string>

class AVPlayer;

extern const char* const kAVKitFrameworkPath; // "/System/Library/Frameworks/AVKit.framework"

// Announces the framework (its one class, "AVPlayerViewController") to
// NSBundle; `pictureInPicture` false plays a system whose controller lacks
// setAllowsPictureInPicturePlayback. Idempotent.
void AVKitRegisterFramework(bool pictureInPicture = true);

class UIViewControllerTransitioningDelegate
{
public:
    virtual ~UIViewControllerTransitioningDelegate() = default;
    // The animator of a dismissal; null for the system's own.
    virtual void* animationControllerForDismissedController(UIViewController* dismissed) = 0;
};

class AVPlayerViewController : public UIViewController
{
public:
    typedef std::function<UIInterfaceOrientationMask(AVPlayerViewController*)> OrientationsImplementation;
    typedef std::function<bool(AVPlayerViewController*)> StatusBarImplementation;
    typedef std::function<void(AVPlayerViewController*, bool)> PictureInPictureImplementation;

    AVPlayerViewController();

    const std::shared_ptr<AVPlayer>& player() const { return m_Player; }
    void setPlayer(std::shared_ptr<AVPlayer> player) { m_Player = std::move(player); }
    bool showsPlaybackControls() const { return m_ShowsPlaybackControls; }
    void setShowsPlaybackControls(bool shows) { m_ShowsPlaybackControls = shows; }
    const std::string& videoGravity() const { return m_VideoGravity; }
    void setVideoGravity(std::string gravity) { m_VideoGravity = std::move(gravity); }
    // The view's background.
    UIColor backgroundColor() const { return m_BackgroundColor; }
    void setBackgroundColor(const UIColor& color) { m_BackgroundColor = color; }
    UIViewControllerTransitioningDelegate* transitioningDelegate() const { return m_TransitioningDelegate; }
    void setTransitioningDelegate(UIViewControllerTransitioningDelegate* d) { m_TransitioningDelegate = d; }

    // Whether instances answer setAllowsPictureInPicturePlayback (the system's, or one the shell added).
    static bool respondsToSetAllowsPictureInPicturePlayback();
    static void addSetAllowsPictureInPicturePlayback(PictureInPictureImplementation implementation);
    void setAllowsPictureInPicturePlayback(bool allows);
    bool allowsPictureInPicturePlayback() const { return m_AllowsPictureInPicture; }

    static void replaceSupportedInterfaceOrientations(OrientationsImplementation implementation);
    static void replacePrefersStatusBarHidden(StatusBarImplementation implementation);
    UIInterfaceOrientationMask supportedInterfaceOrientations() override;
    bool prefersStatusBarHidden() override;

    // Presentation over `presenter` (it becomes the presenter's presented controller).
    void presentFrom(UIViewController* presenter, bool animated);
    // Removed from its presenter; the transitioning delegate is asked first.
    void dismissViewControllerAnimated(bool animated);
    // The user's "Done": the same dismissal.
    void userTappedDone() { dismissViewControllerAnimated(true); }
    UIViewController* presentingViewController() const { return m_Presenter; }
    bool isBeingPresented() const { return m_BeingPresented; }
    bool isBeingDismissed() const { return m_BeingDismissed; }

private:
    std::shared_ptr<AVPlayer> m_Player;
    bool m_ShowsPlaybackControls = true;
    std::string m_VideoGravity;
    UIColor m_BackgroundColor = UIColor::clearColor();
    bool m_AllowsPictureInPicture = true;
    UIViewControllerTransitioningDelegate* m_TransitioningDelegate = nullptr;
    UIViewController* m_Presenter = nullptr;
    bool m_BeingPresented = false;
    bool m_BeingDismissed = false;
};
