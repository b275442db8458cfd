/*
 * Plays a movie over the game's root view with one of two system players while the engine stays
 * paused. Each initAndPlay pauses the engine, stores the new playback in a global pointer and
 * queues the real start on the main run loop, so a playback counts as playing before its first
 * picture. Movie end, playback error, tap, dismissal and destruction lead to finish, which takes
 * the player down, clears the global if it still names that object and resumes the engine. Queued
 * blocks, observers and tap actions hold weak references, so they neither keep a playback alive
 * nor reach a destroyed one.
 */
#include "Classes/FullScreenVideoPlayer.h"

#include "Classes/OrreryAppController.h"
#include "Classes/OrreryViewController.h"
#include "Platform/AVFoundation/AVPlayerLayer.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"

namespace full_screen_video_detail
{
// The playback in progress of each kind; finish clears it.
std::shared_ptr<MPVideoPlayback> _MPVideoPlayback;
std::shared_ptr<AVKitVideoPlayback> _AVKitVideoPlayback;
// The player view controller class, when AVKit could be found.
const void* _AVPlayerViewControllerClass = nullptr;
// Set as soon as the AVKit lookup is attempted, so a failed lookup is not repeated on later calls.
bool s_Initialized = false;

// Gives a default rectangle when there is no app controller or root view yet, so callers need no
// check of their own.
CGRect RootBounds()
{
    OrreryAppController* app = GetAppController();
    return app != nullptr && app->rootView() != nullptr ? app->rootView()->bounds() : CGRect();
}

// Asks first because finish can run twice for one playback, once explicitly and once from the
// destructor; an engine that is already running gets no second resume call.
void ResumeEngineIfPaused()
{
    if (FullScreenVideoEngineCalls().isPaused())
        FullScreenVideoEngineCalls().pause(0);
}
} // namespace full_screen_video_detail
using namespace full_screen_video_detail;

FullScreenVideoEngine& FullScreenVideoEngineCalls()
{
    // Filled with the engine's functions on the first call and returned by reference, so a
    // replaced member takes effect for each later pause, query and resume made here.
    static FullScreenVideoEngine s_Calls = {OrreryPause, OrreryIsPaused};
    return s_Calls;
}

bool OrreryIsFullScreenPlaying()
{
    return _MPVideoPlayback != nullptr || _AVKitVideoPlayback != nullptr;
}

// Concerns the AVKit kind alone: a movie of the other kind gives false. True means a playback
// exists, even if it was already running and nothing had to be resumed.
bool TryResumeFullScreenVideo()
{
    if (_AVKitVideoPlayback == nullptr)
        return false;
    // A local reference keeps the object alive through the call, even if the global pointer is
    // cleared meanwhile.
    std::shared_ptr<AVKitVideoPlayback> playback = _AVKitVideoPlayback;
    playback->onPlayerTryResume();
    return true;
}

void UICancelGestureRecognizer::touchesBegan(const UITouchSet&, const UIEvent&)
{
    // The state jumps straight to ended before the action runs, because both handleTap methods
    // ignore a recogniser in another state.
    m_State = UIGestureRecognizerStateEnded;
    if (m_Action)
        m_Action(this);
}

// ---- MPVideoPlayback ----

std::shared_ptr<MPVideoPlayback> MPVideoPlayback::initAndPlay(const AVAssetURL& url, UIColor bgColor,
                                                              MPMovieControlStyle controls, MPMovieScalingMode scaling,
                                                              bool cancelOnTouch)
{
    FullScreenVideoEngineCalls().pause(1);
    auto playback = std::make_shared<MPVideoPlayback>(bgColor, controls, scaling, cancelOnTouch);
    // Stored before the start is queued: the queued block holds only a weak reference, so without
    // this the movie would depend on the caller keeping the returned pointer.
    _MPVideoPlayback = playback;
    std::weak_ptr<MPVideoPlayback> weak = playback;
    playback->m_Listener = std::make_unique<OrreryViewControllerListener>();
    playback->m_Listener->viewDidLayoutSubviews = [weak](const NSNotification&)
    {
        if (std::shared_ptr<MPVideoPlayback> self = weak.lock())
            self->viewDidLayoutSubviews();
    };
    // Registered by raw pointer while the playback owns the listener, so finish has to unregister
    // it before releasing it.
    OrreryRegisterViewControllerListener(playback->m_Listener.get());
    // The start waits for the run loop; if the playback has been destroyed by then, the lock gives
    // null and no movie is created.
    NSRunLoop::mainRunLoop()->performBlock(
        [weak, url]()
        {
            if (std::shared_ptr<MPVideoPlayback> self = weak.lock())
                self->actuallyStartTheMovie(url);
        });
    return playback;
}

MPVideoPlayback::MPVideoPlayback(UIColor bgColor, MPMovieControlStyle controls, MPMovieScalingMode scaling,
                                 bool cancelOnTouch)
    : m_BgColor(bgColor), m_ControlMode(controls), m_ScalingMode(scaling), m_CancelOnTouch(cancelOnTouch)
{
}

// Covers a playback dropped without an explicit finish. No shared reference can be taken at this
// point, and whatever an earlier finish released is skipped by the null checks.
MPVideoPlayback::~MPVideoPlayback()
{
    finish();
}

void MPVideoPlayback::actuallyStartTheMovie(const AVAssetURL& url)
{
    m_MoviePlayer = MPMoviePlayerController::initWithContentURL(url);
    if (m_MoviePlayer == nullptr)
        return;
    m_MoviePlayer->setBackgroundColor(m_BgColor);
    m_MoviePlayer->prepareToPlay();
    m_MoviePlayer->setControlStyle(m_ControlMode);
    m_MoviePlayer->setScalingMode(m_ScalingMode);

    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    std::weak_ptr<MPVideoPlayback> weak = weak_from_this();
    // Registers one handler and keeps its token, which StopObserving needs to remove it again. The
    // weak capture lets a late notification find nothing instead of a dead object.
    auto on = [&](const char* name, const void* sender, void (MPVideoPlayback::*handler)())
    {
        m_Tokens.push_back(center.addObserverForName(name, sender,
                                                     [weak, handler](const NSNotification&)
                                                     {
                                                         if (std::shared_ptr<MPVideoPlayback> self = weak.lock())
                                                             ((*self).*handler)();
                                                     }));
    };
    const void* movie = m_MoviePlayer.get();
    on(MPMoviePlayerPlaybackDidFinishNotification, movie, &MPVideoPlayback::moviePlayBackDidFinish);
    // Leaving full screen counts as the end of the movie, the same as playing to its end.
    on(MPMoviePlayerDidExitFullscreenNotification, movie, &MPVideoPlayback::moviePlayBackDidFinish);
    on(MPMovieSourceTypeAvailableNotification, movie, &MPVideoPlayback::moviePlayBackSourceTypeAvailable);
    on(MPMovieMediaTypesAvailableNotification, movie, &MPVideoPlayback::moviePlayBackMediaTypesAvailable);
    on(MPMovieNaturalSizeAvailableNotification, movie, &MPVideoPlayback::moviePlayBackNaturalSizeAvailable);
    // The movie notifications above are limited to this player, but a route change comes from the
    // audio session, so the null sender accepts it from anyone.
    on(AVAudioSessionRouteChangeNotification, nullptr, &MPVideoPlayback::audioRouteChanged);

    m_MoviePlayer->view()->setFrame(RootBounds());
    if (m_CancelOnTouch)
        m_MoviePlayer->view()->addGestureRecognizer(std::make_shared<UICancelGestureRecognizer>(
            [weak](UICancelGestureRecognizer* recognizer)
            {
                if (std::shared_ptr<MPVideoPlayback> self = weak.lock())
                    self->handleTap(recognizer);
            }));
    OrreryAppController* app = GetAppController();
    if (app != nullptr && app->rootView() != nullptr)
        app->rootView()->addSubview(m_MoviePlayer->view());
    m_MoviePlayer->play();
}

void MPVideoPlayback::moviePlayBackDidFinish()
{
    finish();
}

// A source type that is still unknown when it is announced as available is taken as a movie that
// cannot be played.
void MPVideoPlayback::moviePlayBackSourceTypeAvailable()
{
    if (m_MoviePlayer != nullptr && m_MoviePlayer->movieSourceType() == MPMovieSourceTypeUnknown)
        finish();
}

// An empty mask means neither audio nor video was found, so there is nothing to play.
void MPVideoPlayback::moviePlayBackMediaTypesAvailable()
{
    if (m_MoviePlayer != nullptr && m_MoviePlayer->movieMediaTypes() == MPMovieMediaTypeMaskNone)
        finish();
}

void MPVideoPlayback::moviePlayBackNaturalSizeAvailable()
{
    if (m_MoviePlayer == nullptr)
        return;
    // The natural size is not known at the start, so the switch to fill happens here. Only aspect
    // fit is changed; another mode requested by the caller stays as it was.
    if (VideoPlayer::CheckScalingModeAspectFill(m_MoviePlayer->naturalSize(), RootBounds().size) &&
        m_MoviePlayer->scalingMode() == MPMovieScalingModeAspectFit)
        m_MoviePlayer->setScalingMode(MPMovieScalingModeAspectFill);
}

// A route change such as unplugging headphones can pause the system player, so play is called
// again to keep the movie going.
void MPVideoPlayback::audioRouteChanged()
{
    if (m_MoviePlayer != nullptr)
        m_MoviePlayer->play();
}

// The movie's view is given a fixed frame, so it has to be set again whenever the root view is
// laid out with new bounds, as after a rotation.
void MPVideoPlayback::viewDidLayoutSubviews()
{
    if (m_MoviePlayer != nullptr)
        m_MoviePlayer->view()->setFrame(RootBounds());
}

void MPVideoPlayback::handleTap(UICancelGestureRecognizer* recognizer)
{
    if (recognizer->state() == UIGestureRecognizerStateEnded)
        finish();
}

void MPVideoPlayback::StopObserving()
{
    for (NSObserverToken token : m_Tokens)
        NSNotificationCenter::defaultCenter().removeObserver(token);
    // Emptied so that a second finish has no tokens left to remove.
    m_Tokens.clear();
}

void MPVideoPlayback::finish()
{
    // Kept alive until the end: clearing the playback in progress may drop the last reference.
    std::shared_ptr<MPVideoPlayback> self = weak_from_this().lock();
    // Recursive, because a call made during the teardown may lead back into finish on the same
    // thread. It is declared after self, so it is unlocked before the last reference can go.
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Observers go first: stopping the player can itself post the finish notification, which would
    // call back into this teardown.
    StopObserving();
    if (m_MoviePlayer != nullptr)
    {
        m_MoviePlayer->view()->removeFromSuperview();
        m_MoviePlayer->pause();
        m_MoviePlayer->stop();
        m_MoviePlayer = nullptr;
    }
    if (m_Listener != nullptr)
    {
        OrreryUnregisterViewControllerListener(m_Listener.get());
        m_Listener = nullptr;
    }
    // Compared first, so that an older playback ending late does not clear a newer one.
    if (_MPVideoPlayback.get() == this)
        _MPVideoPlayback = nullptr;
    ResumeEngineIfPaused();
}

// ---- AVKitVideoPlayback ----

void AVKitVideoPlayback::initialize()
{
    // Marked before the early returns below, which leave the class null and make IsSupported
    // answer false from then on.
    s_Initialized = true;
    _AVPlayerViewControllerClass = nullptr;
    NSBundle* kit = NSBundle::bundleWithPath(kAVKitFrameworkPath);
    if (kit == nullptr || !kit->load())
        return;
    _AVPlayerViewControllerClass = kit->classNamed("AVPlayerViewController");
    if (_AVPlayerViewControllerClass == nullptr)
        return;
    // Adds a setter that does nothing where the class lacks one, so actuallyStartTheMovie can call
    // it without checking.
    if (!AVPlayerViewController::respondsToSetAllowsPictureInPicturePlayback())
        AVPlayerViewController::addSetAllowsPictureInPicturePlayback([](AVPlayerViewController*, bool) {});
    // Makes the movie follow the orientations of the game's root controller; without a root the
    // base controller's own answer is used.
    AVPlayerViewController::replaceSupportedInterfaceOrientations(
        [](AVPlayerViewController* controller)
        {
            OrreryAppController* app = GetAppController();
            UIViewController* root = app != nullptr ? app->rootViewController() : nullptr;
            return root != nullptr ? root->supportedInterfaceOrientations()
                                   : controller->UIViewController::supportedInterfaceOrientations();
        });
    AVPlayerViewController::replacePrefersStatusBarHidden(
        [](AVPlayerViewController* controller)
        {
            // While a movie is in progress the status bar shows together with the playback
            // controls: controls on gives hidden false, controls off gives hidden true. Otherwise
            // the root controller decides.
            if (_AVKitVideoPlayback != nullptr)
                return !controller->showsPlaybackControls();
            OrreryAppController* app = GetAppController();
            UIViewController* root = app != nullptr ? app->rootViewController() : nullptr;
            return root != nullptr && root->prefersStatusBarHidden();
        });
}

bool AVKitVideoPlayback::IsSupported()
{
    if (!s_Initialized)
        initialize();
    return _AVPlayerViewControllerClass != nullptr;
}

std::shared_ptr<AVKitVideoPlayback> AVKitVideoPlayback::initAndPlay(const AVAssetURL& url, UIColor bgColor,
                                                                    bool showControls, const std::string& videoGravity,
                                                                    bool cancelOnTouch)
{
    // Makes sure the replaced methods are in place before a controller is created, even if the
    // caller never asked IsSupported.
    if (!s_Initialized)
        initialize();
    FullScreenVideoEngineCalls().pause(1);
    auto playback = std::make_shared<AVKitVideoPlayback>(bgColor, showControls, videoGravity, cancelOnTouch);
    _AVKitVideoPlayback = playback;
    std::weak_ptr<AVKitVideoPlayback> weak = playback;
    NSRunLoop::mainRunLoop()->performBlock(
        [weak, url]()
        {
            if (std::shared_ptr<AVKitVideoPlayback> self = weak.lock())
                self->actuallyStartTheMovie(url);
        });
    return playback;
}

AVKitVideoPlayback::AVKitVideoPlayback(UIColor bgColor, bool showControls, std::string videoGravity, bool cancelOnTouch)
    : m_BgColor(bgColor), m_VideoGravity(std::move(videoGravity)), m_ShowControls(showControls),
      m_CancelOnTouch(cancelOnTouch)
{
}

AVKitVideoPlayback::~AVKitVideoPlayback()
{
    finish();
}

void AVKitVideoPlayback::actuallyStartTheMovie(const AVAssetURL& url)
{
    m_VideoViewController = std::make_shared<AVPlayerViewController>();
    m_VideoViewController->setShowsPlaybackControls(m_ShowControls);
    m_VideoViewController->setBackgroundColor(m_BgColor);
    m_VideoViewController->setVideoGravity(m_VideoGravity);
    // The delegate is this object itself, so finish resets it before letting the controller go.
    m_VideoViewController->setTransitioningDelegate(this);
    m_VideoViewController->setAllowsPictureInPicturePlayback(false);
    std::weak_ptr<AVKitVideoPlayback> weak = weak_from_this();
    if (m_CancelOnTouch)
        m_VideoViewController->view()->addGestureRecognizer(std::make_shared<UICancelGestureRecognizer>(
            [weak](UICancelGestureRecognizer* recognizer)
            {
                if (std::shared_ptr<AVKitVideoPlayback> self = weak.lock())
                    self->handleTap(recognizer);
            }));
    m_VideoPlayer = std::make_shared<VideoPlayer>();
    m_VideoPlayer->setDelegate(shared_from_this());
    // Loading comes last because onPlayerReady needs both the controller and the player. Nothing
    // appears on screen until that callback presents the controller.
    m_VideoPlayer->loadVideo(url);
}

void AVKitVideoPlayback::handleTap(UICancelGestureRecognizer* recognizer)
{
    if (recognizer->state() == UIGestureRecognizerStateEnded && m_CancelOnTouch)
        finish();
}

void AVKitVideoPlayback::onPlayerReady()
{
    // finish clears both members, so a ready callback arriving after it has nothing left to show.
    if (m_VideoViewController == nullptr || m_VideoPlayer == nullptr)
        return;
    m_VideoViewController->setPlayer(m_VideoPlayer->player());
    if (VideoPlayer::CheckScalingModeAspectFill(m_VideoPlayer->videoSize(), RootBounds().size) &&
        m_VideoViewController->videoGravity() == AVLayerVideoGravityResizeAspect)
        m_VideoViewController->setVideoGravity(AVLayerVideoGravityResizeAspectFill);
    m_VideoPlayer->playVideoPlayer();
    OrreryAppController* app = GetAppController();
    UIViewController* top = app != nullptr ? app->topMostController() : nullptr;
    // Presents only when the controller is neither on top already nor on its way there, so a
    // repeated ready callback does not present it twice.
    if (top != nullptr && top != m_VideoViewController.get() && !m_VideoViewController->isBeingPresented())
        m_VideoViewController->presentFrom(top, false);
}

void AVKitVideoPlayback::onPlayerDidFinishPlayingVideo()
{
    finish();
}

void AVKitVideoPlayback::onPlayerError(const NSError*)
{
    finish();
}

void AVKitVideoPlayback::onPlayerTryResume()
{
    if (m_VideoPlayer != nullptr && !m_VideoPlayer->isPlaying())
        m_VideoPlayer->resume();
}

// Being asked for a dismissal animation is the sign that the controller is going away, for
// instance when the user closes it, so the playback ends here. Returning null keeps the system's
// standard transition.
void* AVKitVideoPlayback::animationControllerForDismissedController(UIViewController*)
{
    finish();
    return nullptr;
}

void AVKitVideoPlayback::finish()
{
    // Kept alive until the end: clearing the playback in progress may drop the last reference.
    std::shared_ptr<AVKitVideoPlayback> self = weak_from_this().lock();
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    OrreryAppController* app = GetAppController();
    // Dismisses only a controller that is on top and not already leaving, since finish may have
    // been called because of that very dismissal.
    if (m_VideoViewController != nullptr && app != nullptr && app->topMostController() == m_VideoViewController.get() &&
        !m_VideoViewController->isBeingDismissed())
        m_VideoViewController->dismissViewControllerAnimated(false);
    if (m_VideoPlayer != nullptr)
    {
        // Moved into a local first, so m_VideoPlayer is already null while the player unloads and
        // a nested finish skips this block.
        std::shared_ptr<VideoPlayer> player = std::move(m_VideoPlayer);
        player->unloadPlayer();
        // The player holds this object as its delegate.
        player->setDelegate(nullptr);
    }
    if (m_VideoViewController != nullptr)
        m_VideoViewController->setTransitioningDelegate(nullptr);
    m_VideoViewController = nullptr;
    if (_AVKitVideoPlayback.get() == this)
        _AVKitVideoPlayback = nullptr;
    ResumeEngineIfPaused();
}
