#pragma once
// Full-screen movies over the game view with the system's own players: the
// media player's movie controller (MPVideoPlayback) or AVKit's player view
// controller fed by a VideoPlayer (AVKitVideoPlayback). The engine pauses
// while a movie plays and resumes when it ends, fails or a touch ends it.
//
//   AVKitVideoPlayback::initAndPlay(url, UIColor{0, 0, 0, 1}, true, AVLayerVideoGravityResizeAspect, true);
//   ... OrreryIsFullScreenPlaying() is true until the movie's end, a touch or an error.
//
// Nothing in the player starts a movie, so both answers below stay false there.
// Main thread only.
#include "Classes/VideoPlayer.h"
#include "Platform/AVKit/AVKit.h"
#include "Platform/MediaPlayer/MediaPlayer.h"
#include "Platform/UIKit/UIWebView.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct OrreryViewControllerListener;

// True while either kind of full-screen movie plays.
bool OrreryIsFullScreenPlaying();
// Resumes a paused AVKit movie in progress; true when one was in progress.
bool TryResumeFullScreenVideo();

// The engine's pause (OrreryPause, OrreryIsPaused); tests without an engine put their own here.
struct FullScreenVideoEngine
{
    void (*pause)(int pause);
    int (*isPaused)();
};
FullScreenVideoEngine& FullScreenVideoEngineCalls();

enum
{
    UIGestureRecognizerStatePossible = 0,
    UIGestureRecognizerStateBegan = 1,
    UIGestureRecognizerStateChanged = 2,
    UIGestureRecognizerStateEnded = 3
};

// A tap recogniser that ends on the first touch.
class UICancelGestureRecognizer : public UIGestureRecognizer
{
public:
    typedef std::function<void(UICancelGestureRecognizer*)> Action;
    explicit UICancelGestureRecognizer(Action action) : m_Action(std::move(action)) {}
    int state() const { return m_State; }
    void touchesBegan(const UITouchSet& touches, const UIEvent& event);

private:
    Action m_Action;
    int m_State = UIGestureRecognizerStatePossible;
};

class MPVideoPlayback : public std::enable_shared_from_this<MPVideoPlayback>
{
public:
    // Pauses the engine and starts the movie on a later run-loop turn; the playback in progress until finish.
    static std::shared_ptr<MPVideoPlayback> initAndPlay(const AVAssetURL& url, UIColor bgColor,
                                                        MPMovieControlStyle controls, MPMovieScalingMode scaling,
                                                        bool cancelOnTouch);
    MPVideoPlayback(UIColor bgColor, MPMovieControlStyle controls, MPMovieScalingMode scaling, bool cancelOnTouch);
    ~MPVideoPlayback();

    void actuallyStartTheMovie(const AVAssetURL& url);
    void moviePlayBackDidFinish();
    void moviePlayBackSourceTypeAvailable();
    void moviePlayBackMediaTypesAvailable();
    void moviePlayBackNaturalSizeAvailable();
    void audioRouteChanged();
    void viewDidLayoutSubviews();
    void handleTap(UICancelGestureRecognizer* recognizer);
    void finish();

    const std::shared_ptr<MPMoviePlayerController>& moviePlayer() const { return m_MoviePlayer; }
    MPMovieScalingMode scalingMode() const { return m_ScalingMode; }

private:
    void StopObserving();

    std::shared_ptr<MPMoviePlayerController> m_MoviePlayer;
    UIColor m_BgColor;
    MPMovieControlStyle m_ControlMode;
    MPMovieScalingMode m_ScalingMode;
    bool m_CancelOnTouch;
    std::unique_ptr<OrreryViewControllerListener> m_Listener;
    std::vector<NSObserverToken> m_Tokens;
    std::recursive_mutex m_Lock;
};

class AVKitVideoPlayback : public VideoPlayerDelegate,
                           public UIViewControllerTransitioningDelegate,
                           public std::enable_shared_from_this<AVKitVideoPlayback>
{
public:
    // Looks the player view controller up and replaces its methods; runs on first use.
    static void initialize();
    static bool IsSupported();
    // Pauses the engine and starts the movie on a later run-loop turn; the playback in progress until finish.
    static std::shared_ptr<AVKitVideoPlayback> initAndPlay(const AVAssetURL& url, UIColor bgColor, bool showControls,
                                                           const std::string& videoGravity, bool cancelOnTouch);
    AVKitVideoPlayback(UIColor bgColor, bool showControls, std::string videoGravity, bool cancelOnTouch);
    ~AVKitVideoPlayback() override;

    void actuallyStartTheMovie(const AVAssetURL& url);
    void handleTap(UICancelGestureRecognizer* recognizer);
    void onPlayerReady() override;
    void onPlayerDidFinishPlayingVideo() override;
    void onPlayerError(const NSError* error) override;
    void onPlayerTryResume();
    void* animationControllerForDismissedController(UIViewController* dismissed) override;
    void finish();

    const std::shared_ptr<AVPlayerViewController>& videoViewController() const { return m_VideoViewController; }
    const std::shared_ptr<VideoPlayer>& videoPlayer() const { return m_VideoPlayer; }

private:
    std::shared_ptr<AVPlayerViewController> m_VideoViewController;
    std::shared_ptr<VideoPlayer> m_VideoPlayer;
    UIColor m_BgColor;
    std::string m_VideoGravity;
    bool m_ShowControls;
    bool m_CancelOnTouch;
    std::recursive_mutex m_Lock;
};
