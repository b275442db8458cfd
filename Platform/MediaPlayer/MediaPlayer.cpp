/*
 * Plays one movie through an AVPlayer and reports progress through the default notification
 * center. prepareToPlay loads the asset once, records what it contains, creates the player and
 * queues Announce on the main run loop. play prepares on demand, while pause, stop and isPlaying
 * have no effect or report false until a player exists. The end observer and the queued block hold
 * weak references, so neither keeps a dropped controller alive.
 */
#include "Platform/MediaPlayer/MediaPlayer.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"

const char* const MPMoviePlayerPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
const char* const MPMoviePlayerDidExitFullscreenNotification = "MPMoviePlayerDidExitFullscreenNotification";
const char* const MPMovieSourceTypeAvailableNotification = "MPMovieSourceTypeAvailableNotification";
const char* const MPMovieMediaTypesAvailableNotification = "MPMovieMediaTypesAvailableNotification";
const char* const MPMovieNaturalSizeAvailableNotification = "MPMovieNaturalSizeAvailableNotification";

std::shared_ptr<MPMoviePlayerController> MPMoviePlayerController::initWithContentURL(const AVAssetURL& url)
{
    return url.valid ? std::make_shared<MPMoviePlayerController>(url) : nullptr;
}

MPMoviePlayerController::MPMoviePlayerController(const AVAssetURL& url)
    : m_Asset(std::make_shared<AVURLAsset>(url)), m_View(std::make_shared<UIView>()),
      m_BackgroundView(std::make_shared<UIView>())
{
    m_View->addSubview(m_BackgroundView);
}

MPMoviePlayerController::~MPMoviePlayerController()
{
    // Token 0 means prepareToPlay registered no end observer, so there is nothing to remove.
    if (m_EndToken != 0)
        NSNotificationCenter::defaultCenter().removeObserver(m_EndToken);
}

void MPMoviePlayerController::prepareToPlay()
{
    if (m_Prepared)
        return;
    // Set before loading, so a later play or prepareToPlay neither builds a second player nor
    // announces again.
    m_Prepared = true;
    m_Asset->loadValuesAsynchronouslyForKeys({"tracks", "playable"}, nullptr);
    // Without form info there is no player and the source type stays unknown, yet Announce is
    // still queued below.
    if (m_Asset->formInfo() != nullptr)
    {
        m_SourceType = MPMovieSourceTypeFile;
        // One bit per kind of track: a movie with both gives 1 | 2 = 3, a silent one gives 1.
        m_MediaTypes = (m_Asset->tracksWithMediaType(AVMediaTypeVideo).empty() ? 0 : MPMovieMediaTypeMaskVideo) |
                       (m_Asset->tracksWithMediaType(AVMediaTypeAudio).empty() ? 0 : MPMovieMediaTypeMaskAudio);
        const auto video = m_Asset->tracksWithMediaType(AVMediaTypeVideo);
        if (!video.empty())
            m_NaturalSize = CGSizeMake(video[0]->naturalWidth, video[0]->naturalHeight);
        m_Player = std::make_shared<AVPlayer>(AVPlayerItem::playerItemWithAsset(m_Asset));
        std::weak_ptr<MPMoviePlayerController> self = weak_from_this();
        // Filtered by this player's item, so the end of another movie is not reported as this
        // one's.
        m_EndToken = NSNotificationCenter::defaultCenter().addObserverForName(
            AVPlayerItemDidPlayToEndTimeNotification, m_Player->currentItem(),
            [self](const NSNotification&)
            {
                if (std::shared_ptr<MPMoviePlayerController> movie = self.lock())
                    NSNotificationCenter::defaultCenter().postNotificationName(
                        MPMoviePlayerPlaybackDidFinishNotification, movie.get());
            });
    }
    std::weak_ptr<MPMoviePlayerController> self = weak_from_this();
    // Deferred to a later turn, so a caller can still add its observers after prepareToPlay
    // returns.
    NSRunLoop::mainRunLoop()->performBlock(
        [self]()
        {
            if (std::shared_ptr<MPMoviePlayerController> movie = self.lock())
                movie->Announce();
        });
}

void MPMoviePlayerController::Announce()
{
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    center.postNotificationName(MPMovieSourceTypeAvailableNotification, this);
    center.postNotificationName(MPMovieMediaTypesAvailableNotification, this);
    // A sound-only movie has no size to report.
    if ((m_MediaTypes & MPMovieMediaTypeMaskVideo) != 0)
        center.postNotificationName(MPMovieNaturalSizeAvailableNotification, this);
}

void MPMoviePlayerController::play()
{
    prepareToPlay();
    if (m_Player != nullptr)
        m_Player->play();
}

void MPMoviePlayerController::pause()
{
    if (m_Player != nullptr)
        m_Player->pause();
}

void MPMoviePlayerController::stop()
{
    if (m_Player == nullptr)
        return;
    m_Player->pause();
    // Zero tolerances ask for the exact start. The player is kept, so a later play begins there
    // without loading again.
    m_Player->seekToTime(kCMTimeZero, kCMTimeZero, kCMTimeZero, nullptr);
}

bool MPMoviePlayerController::isPlaying() const
{
    return m_Player != nullptr && m_Player->rate() != 0.0f;
}

void MPMoviePlayerController::userExitedFullscreen()
{
    NSNotificationCenter::defaultCenter().postNotificationName(MPMoviePlayerDidExitFullscreenNotification, this);
}
