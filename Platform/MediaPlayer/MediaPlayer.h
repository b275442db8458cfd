#pragma once
// Stand-in for the media player framework's movie player controller: a view
// that plays one movie URL, announcing its source type, media types and
// natural size once known, and the end of playback.
//
//   auto movie = MPMoviePlayerController::initWithContentURL(AVAssetURL::fileURLWithPath(path));
//   movie->prepareToPlay();        // the "available" notifications follow on the main run loop
//   root->addSubview(movie->view());
//   movie->play();                 // MPMoviePlayerPlaybackDidFinishNotification at the end
//
// Notifications name the controller as their sender. Main thread only.
#include "Platform/AVFoundation/AVFoundation.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWebView.h"

#include <cstdint>
#include <memory>

enum MPMovieControlStyle
{
    MPMovieControlStyleNone = 0,
    MPMovieControlStyleEmbedded = 1,
    MPMovieControlStyleFullscreen = 2
};

enum MPMovieScalingMode
{
    MPMovieScalingModeNone = 0,
    MPMovieScalingModeAspectFit = 1,
    MPMovieScalingModeAspectFill = 2,
    MPMovieScalingModeFill = 3
};

enum MPMovieSourceType
{
    MPMovieSourceTypeUnknown = 0,
    MPMovieSourceTypeFile = 1,
    MPMovieSourceTypeStreaming = 2
};

typedef uint32_t MPMovieMediaTypeMask;
constexpr MPMovieMediaTypeMask MPMovieMediaTypeMaskNone = 0;
constexpr MPMovieMediaTypeMask MPMovieMediaTypeMaskVideo = 1;
constexpr MPMovieMediaTypeMask MPMovieMediaTypeMaskAudio = 2;

extern const char* const MPMoviePlayerPlaybackDidFinishNotification;
extern const char* const MPMoviePlayerDidExitFullscreenNotification;
extern const char* const MPMovieSourceTypeAvailableNotification;
extern const char* const MPMovieMediaTypesAvailableNotification;
extern const char* const MPMovieNaturalSizeAvailableNotification;

class MPMoviePlayerController : public std::enable_shared_from_this<MPMoviePlayerController>
{
public:
    // Null for a URL that is not valid.
    static std::shared_ptr<MPMoviePlayerController> initWithContentURL(const AVAssetURL& url);
    explicit MPMoviePlayerController(const AVAssetURL& url);
    ~MPMoviePlayerController();

    const std::shared_ptr<UIView>& view() const { return m_View; }
    const std::shared_ptr<UIView>& backgroundView() const { return m_BackgroundView; }
    UIColor backgroundColor() const { return m_BackgroundColor; }
    void setBackgroundColor(const UIColor& color) { m_BackgroundColor = color; }
    MPMovieControlStyle controlStyle() const { return m_ControlStyle; }
    void setControlStyle(MPMovieControlStyle style) { m_ControlStyle = style; }
    MPMovieScalingMode scalingMode() const { return m_ScalingMode; }
    void setScalingMode(MPMovieScalingMode mode) { m_ScalingMode = mode; }

    // Loads the movie; the source type, media types and (with video) natural
    // size notifications are posted on a later run-loop turn.
    void prepareToPlay();
    void play();
    void pause();
    void stop();
    bool isPlaying() const;

    MPMovieSourceType movieSourceType() const { return m_SourceType; }
    MPMovieMediaTypeMask movieMediaTypes() const { return m_MediaTypes; }
    CGSize naturalSize() const { return m_NaturalSize; }
    // The user leaves full screen (the "Done" control).
    void userExitedFullscreen();

private:
    void Announce();

    std::shared_ptr<AVURLAsset> m_Asset;
    std::shared_ptr<AVPlayer> m_Player;
    std::shared_ptr<UIView> m_View;
    std::shared_ptr<UIView> m_BackgroundView;
    UIColor m_BackgroundColor = UIColor::clearColor();
    MPMovieControlStyle m_ControlStyle = MPMovieControlStyleEmbedded;
    MPMovieScalingMode m_ScalingMode = MPMovieScalingModeAspectFit;
    MPMovieSourceType m_SourceType = MPMovieSourceTypeUnknown;
    MPMovieMediaTypeMask m_MediaTypes = MPMovieMediaTypeMaskNone;
    CGSize m_NaturalSize = {0, 0};
    bool m_Prepared = false;
    NSObserverToken m_EndToken = 0;
};
