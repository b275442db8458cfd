/*
 * Simulates the system's player view controller: picture in picture, orientations, status bar,
 * presenting and dismissing. Replaceable method bodies sit in one process-wide table, so a change
 * reaches every controller, including those already made. Presenting sets m_Presenter and
 * dismissing clears it, and both use it to ignore calls that come out of turn.
 */
#include "Platform/AVKit/AVKit.h"

#include "Platform/AVFoundation/AVPlayerLayer.h"
#include "Platform/Foundation/NSBundle.h"

const char* const kAVKitFrameworkPath = "/System/Library/Frameworks/AVKit.framework";

namespace avkit_detail
{
// An empty function means nothing was added or replaced, and the built-in behaviour applies.
struct ClassMethods
{
    bool hasPictureInPicture = true;
    AVPlayerViewController::PictureInPictureImplementation pictureInPicture;
    AVPlayerViewController::OrientationsImplementation orientations;
    AVPlayerViewController::StatusBarImplementation statusBar;
};
ClassMethods& Methods()
{
    // Built on first use, so it also works during static initialisation of other files. Access to
    // it takes no lock.
    static ClassMethods s_Methods;
    return s_Methods;
}
} // namespace avkit_detail
using namespace avkit_detail;

void AVKitRegisterFramework(bool pictureInPicture)
{
    NSBundle::registerSystemFramework(kAVKitFrameworkPath, {"AVPlayerViewController"});
    // Registering again changes this flag but keeps any implementation added earlier.
    Methods().hasPictureInPicture = pictureInPicture;
}

AVPlayerViewController::AVPlayerViewController() : m_VideoGravity(AVLayerVideoGravityResizeAspect) {}

bool AVPlayerViewController::respondsToSetAllowsPictureInPicturePlayback()
{
    return Methods().hasPictureInPicture || Methods().pictureInPicture != nullptr;
}

void AVPlayerViewController::addSetAllowsPictureInPicturePlayback(PictureInPictureImplementation implementation)
{
    // Kept even when the built-in method exists, but the setter prefers the built-in one.
    Methods().pictureInPicture = std::move(implementation);
}

void AVPlayerViewController::setAllowsPictureInPicturePlayback(bool allows)
{
    // An added implementation gets the value instead of the member, which stays unchanged here.
    // With neither present the call does nothing.
    if (Methods().hasPictureInPicture)
        m_AllowsPictureInPicture = allows;
    else if (Methods().pictureInPicture != nullptr)
        Methods().pictureInPicture(this, allows);
}

void AVPlayerViewController::replaceSupportedInterfaceOrientations(OrientationsImplementation implementation)
{
    Methods().orientations = std::move(implementation);
}

void AVPlayerViewController::replacePrefersStatusBarHidden(StatusBarImplementation implementation)
{
    Methods().statusBar = std::move(implementation);
}

UIInterfaceOrientationMask AVPlayerViewController::supportedInterfaceOrientations()
{
    // The replacement must not call this method on the same controller, or it would recurse
    // without end.
    return Methods().orientations != nullptr ? Methods().orientations(this)
                                             : UIViewController::supportedInterfaceOrientations();
}

bool AVPlayerViewController::prefersStatusBarHidden()
{
    // Without a replacement the bar hides exactly when the playback controls are off.
    return Methods().statusBar != nullptr ? Methods().statusBar(this) : !m_ShowsPlaybackControls;
}

void AVPlayerViewController::presentFrom(UIViewController* presenter, bool)
{
    // A controller that still has a presenter ignores a second presentation until it is dismissed.
    if (presenter == nullptr || m_Presenter != nullptr)
        return;
    m_BeingPresented = true;
    m_Presenter = presenter;
    view(); // loaded for the presentation
    // shared_from_this needs the controller to be owned by a shared_ptr already.
    presenter->setPresentedViewController(std::static_pointer_cast<UIViewController>(shared_from_this()));
    m_BeingPresented = false;
}

void AVPlayerViewController::dismissViewControllerAnimated(bool)
{
    if (m_Presenter == nullptr || m_BeingDismissed)
        return;
    // The delegate may let go of this controller.
    std::shared_ptr<UIViewController> self = shared_from_this();
    // Set before the delegate runs, so a dismissal it starts from its callback returns at once.
    m_BeingDismissed = true;
    if (m_TransitioningDelegate != nullptr)
        m_TransitioningDelegate->animationControllerForDismissedController(this);
    UIViewController* presenter = m_Presenter;
    m_Presenter = nullptr;
    // Cleared only if the presenter still shows this controller, so another one presented
    // meanwhile stays.
    if (presenter->presentedViewController() == this)
        presenter->setPresentedViewController(nullptr);
    m_BeingDismissed = false;
}
