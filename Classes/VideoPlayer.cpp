/*
 * Drives one AVPlayer through a load that finishes in stages. The asset's keys load in the
 * background, the result hops to the main run loop, and a player item is then built and observed.
 * The item's status and the player's current item report separately, and playback is refused until
 * both have arrived. For textures an asset reader decodes the same asset beside the player, and
 * the player's clock decides how far each call reads on. Callbacks hold the player weakly, and
 * teardown goes from the texture cache to the reader to the player.
 */
#include "Classes/VideoPlayer.h"

#include "Platform/AVFoundation/AVPlayerLayer.h"
#include "Platform/Foundation/NSRunLoop.h"

#include <cmath>
#include <cstdio>

namespace video_player_detail
{
// Set by any player once the audio route changes; never cleared.
bool _AudioRouteWasChanged = false;

// Goes into every NSError built here, because these failures arrive as text without a code.
constexpr int kAVErrorUnknown = -11800;
} // namespace video_player_detail
using namespace video_player_detail;

// ---- VideoPlayerView ----

VideoPlayerView::~VideoPlayerView()
{
    setPlayer(nullptr);
}

// playerLayer() casts the layer to AVPlayerLayer without a check, so this has to go on making one.
std::shared_ptr<CALayer> VideoPlayerView::makeBackingLayer()
{
    return std::make_shared<AVPlayerLayer>(this);
}

AVPlayerLayer* VideoPlayerView::playerLayer()
{
    return static_cast<AVPlayerLayer*>(layer());
}

std::shared_ptr<AVPlayer> VideoPlayerView::player()
{
    return playerLayer()->player();
}

void VideoPlayerView::setPlayer(std::shared_ptr<AVPlayer> player)
{
    playerLayer()->setPlayer(std::move(player));
}

// ---- VideoPlayer ----

bool VideoPlayer::CanPlayToTexture(const AVAssetURL& url)
{
    return url.valid && url.scheme == "file";
}

bool VideoPlayer::CheckScalingModeAspectFill(CGSize videoSize, CGSize screenSize)
{
    // The ratio r is the video's aspect over the screen's, and both sides must survive scaling by
    // r and rounding up. 1920x1080 on 1334x750 gives r of about 0.9995, so 1919.04 and 1079.46
    // round up to 1920 and 1080: true. On 1136x640 r is about 1.0016 and the width becomes 1924:
    // false.
    const float w = float(videoSize.width), h = float(videoSize.height);
    const float r = (w / h) / (float(screenSize.width) / float(screenSize.height));
    return w == std::ceil(w * r) && h == std::ceil(h * r);
}

VideoPlayer::VideoPlayer()
    : m_Duration(kCMTimeZero), m_CurTime(kCMTimeZero), m_LastFrameTimestamp(kCMTimeZero),
      m_CurFrameTimestamp(kCMTimeZero)
{
}

VideoPlayer::~VideoPlayer()
{
    cleanupCVTextureCache();
    cleanupAssetReader();
    cleanupPlayer();
}

float VideoPlayer::durationSeconds() const
{
    return CMTIME_IS_VALID(m_Duration) ? float(CMTimeGetSeconds(m_Duration)) : 0.0f;
}

// True means only that loading has begun; later failures go to the delegate. The player must be
// owned by a shared_ptr, since otherwise weak_from_this() is empty and the callback finds nobody
// to hand the asset to.
bool VideoPlayer::loadVideo(const AVAssetURL& url)
{
    if (!url.valid)
        return false;
    auto asset = std::make_shared<AVURLAsset>(url);
    const std::vector<std::string> keys{"tracks", "playable"};
    std::weak_ptr<VideoPlayer> self = weak_from_this();
    asset->loadValuesAsynchronouslyForKeys(keys,
                                           [self, asset, keys]()
                                           {
                                               // The keys may finish loading on another thread,
                                               // while the members and the delegate belong to the
                                               // main one.
                                               NSRunLoop::mainRunLoop()->performBlock(
                                                   [self, asset, keys]()
                                                   {
                                                       // The player may be gone by the time the block runs;
                                                       // the weak pointer then drops the result.
                                                       if (std::shared_ptr<VideoPlayer> player = self.lock())
                                                           player->prepareAsset(asset, keys);
                                                   });
                                           });
    return true;
}

// Checks everything before it changes a member, so a load that fails here leaves the earlier asset
// and item in place.
void VideoPlayer::prepareAsset(const std::shared_ptr<AVURLAsset>& asset, const std::vector<std::string>& keys)
{
    for (const std::string& key : keys)
    {
        std::string text;
        if (asset->statusOfValueForKey(key, &text) == AVKeyValueStatusFailed)
        {
            NSError error;
            error.code = kAVErrorUnknown;
            error.localizedDescription = text;
            reportError(error, "prepareAsset");
            return;
        }
    }
    if (!asset->isPlayable())
    {
        reportErrorWithString("Item cannot be played", "prepareAsset");
        return;
    }

    // Has to run before m_PlayerItem is replaced, because it takes the status observer off the
    // item that member still points to.
    stopObservingItem();
    m_Asset = asset;
    m_PlayerItem = AVPlayerItem::playerItemWithAsset(asset);
    std::weak_ptr<VideoPlayer> self = weak_from_this();
    m_PlayerItem->setStatusObserver(
        [self](AVPlayerItemStatus status)
        {
            if (std::shared_ptr<VideoPlayer> player = self.lock())
                player->onItemStatus(status);
        });
    // Passing the item limits the notification to this one, so the end of another player's video
    // is not reported here.
    m_ItemEndToken = NSNotificationCenter::defaultCenter().addObserverForName(
        AVPlayerItemDidPlayToEndTimeNotification, m_PlayerItem.get(),
        [self](const NSNotification&)
        {
            if (std::shared_ptr<VideoPlayer> player = self.lock())
                player->playerItemDidReachEnd();
        });

    // One AVPlayer serves later loads too. The session call and the route observer sit inside this
    // branch so that a second load does not register the observer twice.
    if (m_Player == nullptr)
    {
        m_Player = std::make_shared<AVPlayer>(m_PlayerItem);
        m_Player->setCurrentItemObserver(
            [self](AVPlayerItem* item)
            {
                if (std::shared_ptr<VideoPlayer> player = self.lock())
                    player->onCurrentItem(item);
            });
        m_Player->setAllowsExternalPlayback(false);
        AVAudioSession::sharedInstance().setActive(true);
        m_RouteToken = NSNotificationCenter::defaultCenter().addObserverForName(
            AVAudioSessionRouteChangeNotification, nullptr,
            [self](const NSNotification&)
            {
                if (std::shared_ptr<VideoPlayer> player = self.lock())
                    player->audioRouteChanged();
            });
    }
    // A player just made already has the item and only needs its start position; one kept from an
    // earlier load has the item swapped in.
    if (m_Player->currentItem() == m_PlayerItem.get())
        m_Player->seekToTime(kCMTimeZero, kCMTimeZero, kCMTimeZero, nullptr);
    else
        m_Player->replaceCurrentItemWithPlayerItem(m_PlayerItem);
}

// One half of the readiness test, onItemStatus() being the other. They may come in either order,
// and whichever finds the other's flag set calls becomeReady(). A null item, as when the player is
// emptied, does not count.
void VideoPlayer::onCurrentItem(AVPlayerItem* item)
{
    if (item == nullptr)
        return;
    m_ItemReady = true;
    if (m_AssetReady)
        becomeReady();
}

void VideoPlayer::onItemStatus(AVPlayerItemStatus status)
{
    if (status == AVPlayerItemStatusReadyToPlay)
    {
        // The size comes from the first video track; an asset with sound only leaves m_VideoSize
        // as it was.
        const auto tracks = m_Asset->tracksWithMediaType(AVMediaTypeVideo);
        if (!tracks.empty())
            m_VideoSize = CGSizeMake(tracks[0]->naturalWidth, tracks[0]->naturalHeight);
        m_Duration = m_PlayerItem->composition()->duration();
        m_AssetReady = true;
        if (m_ItemReady)
            becomeReady();
    }
    else if (status == AVPlayerItemStatusFailed)
    {
        NSError error;
        error.code = kAVErrorUnknown;
        error.localizedDescription = m_PlayerItem->errorDescription();
        reportError(error, "prepareAsset");
    }
}

void VideoPlayer::becomeReady()
{
    // Set before the delegate is told, so that onPlayerReady() can start playback from inside the
    // call.
    m_PlayerReady = true;
    if (m_Delegate != nullptr)
        m_Delegate->onPlayerReady();
}

// Common start of the three play methods. The prepare step runs only on a ready player and can
// veto playback by returning false; an empty function means there is nothing to prepare.
bool VideoPlayer::playWithPrepareBlock(const std::function<bool()>& prepare)
{
    if (!m_PlayerReady)
        return false;
    if (prepare && !prepare())
        return false;
    // Both stamps go back to zero, so that frames of an earlier run do not make the new run's
    // first ones look old.
    m_LastFrameTimestamp = m_CurFrameTimestamp = kCMTimeZero;
    m_Player->play();
    return true;
}

bool VideoPlayer::playToView(VideoPlayerView* view)
{
    return playWithPrepareBlock(
        [this, view]()
        {
            view->setPlayer(m_Player);
            return true;
        });
}

bool VideoPlayer::playToTexture()
{
    return playWithPrepareBlock([this]() { return prepareReader(); });
}

bool VideoPlayer::playVideoPlayer()
{
    return playWithPrepareBlock(nullptr);
}

bool VideoPlayer::isPlaying() const
{
    // Readiness is tested first because m_Player may still be null before it.
    return m_PlayerReady && m_Player->rate() != 0.0f;
}

void VideoPlayer::pause()
{
    if (m_PlayerReady && isPlaying())
        m_Player->pause();
}

void VideoPlayer::resume()
{
    if (m_PlayerReady && !isPlaying())
        m_Player->play();
}

void VideoPlayer::rewind()
{
    seekToTimestamp(kCMTimeZero);
}

void VideoPlayer::seekTo(float seconds)
{
    seekToTimestamp(CMTimeMakeWithSeconds(seconds, 1));
}

// With exact tolerances the player lands on the requested time. The frame stamps follow even when
// there is no player yet, and curFrameTexture() compares new samples against them.
void VideoPlayer::seekToTimestamp(CMTime time)
{
    if (m_Player != nullptr)
        m_Player->seekToTime(time, kCMTimeZero, kCMTimeZero, nullptr);
    m_LastFrameTimestamp = m_CurFrameTimestamp = time;
}

bool VideoPlayer::prepareReader()
{
    if (!m_PlayerReady)
        return false;
    // An asset reader cannot be restarted, so each start to texture cancels the old one and builds
    // another.
    cleanupAssetReader();
    if (!CanPlayToTexture(m_Asset->URL()))
    {
        reportErrorWithString("non-file url. no video to texture.", "prepareReader");
        return false;
    }
    std::string text;
    m_Reader = AVAssetReader::assetReaderWithAsset(m_Asset, &text);
    if (m_Reader == nullptr)
    {
        NSError error;
        error.code = kAVErrorUnknown;
        error.localizedDescription = text;
        reportError(error, "prepareReader");
        return false;
    }
    m_Reader->setTimeRange(CMTimeRangeMake(kCMTimeZero, m_Duration));
    const auto tracks = m_Asset->tracksWithMediaType(AVMediaTypeVideo);
    m_VideoOut =
        std::make_shared<AVAssetReaderTrackOutput>(tracks.empty() ? nullptr : tracks[0], kCVPixelFormatType_32BGRA);
    // Without the copy the output may hand out its own buffers, so the samples are to be read and
    // not written.
    m_VideoOut->setAlwaysCopiesSampleData(false);
    if (!m_Reader->canAddOutput(m_VideoOut))
    {
        reportErrorWithString("canAddOutput returned false", "prepareReader");
        return false;
    }
    // Outputs have to be added before startReading(); a reader refuses them afterwards.
    m_Reader->addOutput(m_VideoOut);
    if (!m_Reader->startReading())
    {
        NSError error;
        error.code = kAVErrorUnknown;
        error.localizedDescription = m_Reader->errorDescription();
        reportError(error, "prepareReader");
        return false;
    }
    // Ends the sampling of an earlier run before the struct is initialised again, which keeps
    // initialise and uninitialise in pairs.
    cleanupCVTextureCache();
    CMVideoSampling_Initialize(&m_VideoSampling);
    m_SamplingInitialized = true;
    return true;
}

intptr_t VideoPlayer::curFrameTexture()
{
    if (m_Reader == nullptr)
        return 0;
    const intptr_t last = CMVideoSampling_LastSampledTexture(&m_VideoSampling);
    const CMTime now = m_Player != nullptr ? m_Player->currentTime() : kCMTimeZero;

    // A route change can stop the platform's player; the next frame starts it again.
    if (_AudioRouteWasChanged && m_Player != nullptr && m_Player->rate() == 0.0f)
        m_Player->setRate(1.0f);

    // A clock that has not moved, as in a paused player or a second call within a frame, keeps the
    // texture already made. So does a reader that has finished or failed.
    if (CMTimeCompare(now, m_CurTime) == 0 || m_Reader->status() != AVAssetReaderStatusReading)
        return last;

    m_CurTime = now;
    // Reads until a sample is stamped later than the clock. With frames 0.04 s apart, a current
    // stamp of 0.04 and a clock of 0.10, it reads 0.08 and 0.12 and stops; 0.08 is skipped and
    // 0.12 becomes the texture.
    while (m_Reader->status() == AVAssetReaderStatusReading && CMTimeCompare(m_CurFrameTimestamp, m_CurTime) <= 0)
    {
        // The old sample is let go before the next is requested, so this member does not keep two
        // frames alive at once.
        m_CMSampleBuffer = nullptr;
        m_CMSampleBuffer = m_VideoOut->copyNextSampleBuffer();
        if (m_CMSampleBuffer == nullptr)
        {
            // No sample means the track has ended or reading failed. The cache that backs the last
            // texture goes away here, hence 0 and not the old handle.
            cleanupCVTextureCache();
            return 0;
        }
        m_CurFrameTimestamp = CMSampleBufferGetPresentationTimeStamp(m_CMSampleBuffer);
    }
    // At a clock of 0.11 the 0.12 frame is still current: nothing was read, the stamps are equal,
    // and the existing texture is returned.
    if (CMTimeCompare(m_LastFrameTimestamp, m_CurFrameTimestamp) >= 0)
        return last;

    m_LastFrameTimestamp = m_CurFrameTimestamp;
    size_t width = 0, height = 0;
    const intptr_t texture = CMVideoSampling_SampleBuffer(&m_VideoSampling, m_CMSampleBuffer, &width, &height);
    // From here on videoSize() gives the decoded frame's size in place of the track's natural
    // size.
    m_VideoSize = CGSizeMake(CGFloat(width), CGFloat(height));
    return texture;
}

// Builds a new mix with one entry per audio track, the volume applying from time zero. The mix
// belongs to the current item, so a newly loaded item needs the call again.
bool VideoPlayer::setAudioVolume(float volume)
{
    if (!m_PlayerReady)
        return false;
    auto mix = std::make_shared<AVAudioMix>();
    for (const auto& track : m_Asset->tracksWithMediaType(AVMediaTypeAudio))
    {
        auto parameters = std::make_shared<AVAudioMixInputParameters>(track);
        parameters->setVolumeAtTime(volume, kCMTimeZero);
        mix->inputParameters.push_back(parameters);
    }
    m_PlayerItem->setAudioMix(mix);
    return true;
}

void VideoPlayer::cleanupCVTextureCache()
{
    m_CMSampleBuffer = nullptr;
    // The flag lets this run at any point, including before the first texture and twice in a row.
    if (m_SamplingInitialized)
        CMVideoSampling_Uninitialize(&m_VideoSampling);
    m_SamplingInitialized = false;
}

void VideoPlayer::cleanupAssetReader()
{
    if (m_Reader != nullptr)
        m_Reader->cancelReading();
    m_Reader = nullptr;
    m_VideoOut = nullptr;
}

// Ends both callbacks of the current item. A token of 0 means none is registered, so repeated
// calls do nothing more.
void VideoPlayer::stopObservingItem()
{
    if (m_PlayerItem != nullptr)
        m_PlayerItem->setStatusObserver(nullptr);
    if (m_ItemEndToken != 0)
        NSNotificationCenter::defaultCenter().removeObserver(m_ItemEndToken);
    m_ItemEndToken = 0;
}

// Observers come off before the player is paused and released, so that teardown does not call back
// into this object.
void VideoPlayer::cleanupPlayer()
{
    if (m_Player != nullptr)
    {
        if (m_RouteToken != 0)
            NSNotificationCenter::defaultCenter().removeObserver(m_RouteToken);
        m_RouteToken = 0;
        if (m_Player->currentItem() != nullptr)
            m_Player->currentItem()->setStatusObserver(nullptr);
        m_Player->setCurrentItemObserver(nullptr);
        m_Player->pause();
        m_Player = nullptr;
    }
    if (m_PlayerItem != nullptr)
    {
        stopObservingItem();
        m_PlayerItem = nullptr;
    }
}

// Returns to the state before loadVideo(), but keeps the delegate. m_Asset also stays set;
// prepareReader() and setAudioVolume() do not reach it while m_PlayerReady is false.
void VideoPlayer::unloadPlayer()
{
    cleanupCVTextureCache();
    cleanupAssetReader();
    cleanupPlayer();
    m_VideoSize = CGSizeMake(0, 0);
    m_Duration = m_CurTime = m_LastFrameTimestamp = m_CurFrameTimestamp = kCMTimeZero;
    m_PlayerReady = m_ItemReady = m_AssetReady = false;
}

void VideoPlayer::reportError(const NSError& error, const char* category)
{
    // The platform's errors may add a failure reason on a line of its own; this Foundation's carry none.
    std::printf("[%s]Error: %s\n", category, error.localizedDescription.c_str());
    // The error is the caller's local object, so a delegate that needs it later has to copy it.
    if (m_Delegate != nullptr)
        m_Delegate->onPlayerError(&error);
}

void VideoPlayer::reportErrorWithString(const char* message, const char* category)
{
    std::printf("[%s]Error: %s\n", category, message);
    if (m_Delegate != nullptr)
        m_Delegate->onPlayerError(nullptr);
}

void VideoPlayer::playerItemDidReachEnd()
{
    if (m_Delegate != nullptr)
        m_Delegate->onPlayerDidFinishPlayingVideo();
}

void VideoPlayer::audioRouteChanged()
{
    // Only notes the change; curFrameTexture() acts on it at the next frame.
    _AudioRouteWasChanged = true;
}
