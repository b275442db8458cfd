#pragma once
// A media player of one URL that tells its delegate when it is ready, when the
// video ended and what failed, and plays into a view or, frame by frame in
// step with its clock, into textures through the CoreVideo texture cache.
//
//   auto player = std::make_shared<VideoPlayer>();
//   player->setDelegate(delegate);                  // onPlayerReady, then play:
//   player->loadVideo(AVAssetURL::fileURLWithPath(path));
//   ... onPlayerReady(): player->playToTexture();
//   intptr_t texture = player->curFrameTexture();   // once per rendered frame; 0 without a frame
//
// Failures print "[<category>]Error: <text>" and reach onPlayerError. The key
// loading completes on the main queue; everything runs on the main thread.
#include "Classes/CMVideoSampling.h"
#include "Platform/AVFoundation/AVAssetReader.h"
#include "Platform/AVFoundation/AVFoundation.h"
#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIView.h"

#include <cstdint>
#include <memory>

class AVPlayerLayer;

class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void onPlayerReady() = 0;
    virtual void onPlayerDidFinishPlayingVideo() = 0;
    // The error, or null when the failure has only a message.
    virtual void onPlayerError(const NSError* error) = 0;
};

// A view whose layer shows a player's video.
class VideoPlayerView : public UIView
{
public:
    using UIView::UIView;
    ~VideoPlayerView() override;
    std::shared_ptr<CALayer> makeBackingLayer() override;
    std::shared_ptr<AVPlayer> player();
    void setPlayer(std::shared_ptr<AVPlayer> player);
    AVPlayerLayer* playerLayer();
};

class VideoPlayer : public std::enable_shared_from_this<VideoPlayer>
{
public:
    // File URLs only: the asset reader needs the file.
    static bool CanPlayToTexture(const AVAssetURL& url);
    // True when aspect fill of a video this size crops less than a pixel on this screen.
    static bool CheckScalingModeAspectFill(CGSize videoSize, CGSize screenSize);

    VideoPlayer();
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    bool readyToPlay() const { return m_PlayerReady; }
    CGSize videoSize() const { return m_VideoSize; }
    CMTime duration() const { return m_Duration; }
    float durationSeconds() const;
    const std::shared_ptr<AVPlayer>& player() const { return m_Player; }
    const std::shared_ptr<VideoPlayerDelegate>& delegate() const { return m_Delegate; }
    void setDelegate(std::shared_ptr<VideoPlayerDelegate> delegate) { m_Delegate = std::move(delegate); }

    // Starts loading; false when no asset can be made for the URL.
    bool loadVideo(const AVAssetURL& url);
    // Start playback when ready (false otherwise).
    bool playToView(VideoPlayerView* view);
    bool playToTexture();
    bool playVideoPlayer();

    bool isPlaying() const;
    void pause();
    void resume();
    void rewind();
    void seekTo(float seconds);
    void seekToTimestamp(CMTime time);

    // The frame for the player's current time as a texture handle; 0 before
    // playToTexture, and once the video track is read to its end.
    intptr_t curFrameTexture();
    // False when not ready.
    bool setAudioVolume(float volume);
    void unloadPlayer();

    void reportError(const NSError& error, const char* category);
    void reportErrorWithString(const char* message, const char* category);

    // Notification handlers.
    void playerItemDidReachEnd();
    void audioRouteChanged();

private:
    void prepareAsset(const std::shared_ptr<AVURLAsset>& asset, const std::vector<std::string>& keys);
    void onItemStatus(AVPlayerItemStatus status);
    void onCurrentItem(AVPlayerItem* item);
    void becomeReady();
    bool playWithPrepareBlock(const std::function<bool()>& prepare);
    bool prepareReader();
    void cleanupCVTextureCache();
    void cleanupAssetReader();
    void cleanupPlayer();
    void stopObservingItem();

    bool m_PlayerReady = false, m_ItemReady = false, m_AssetReady = false;
    CGSize m_VideoSize = {0, 0};
    CMTime m_Duration, m_CurTime, m_LastFrameTimestamp, m_CurFrameTimestamp;
    std::shared_ptr<VideoPlayerDelegate> m_Delegate;
    CMSampleBufferRef m_CMSampleBuffer;
    CMVideoSampling m_VideoSampling = {nullptr, nullptr, nullptr};
    bool m_SamplingInitialized = false;
    std::shared_ptr<AVAssetReader> m_Reader;
    std::shared_ptr<AVAssetReaderTrackOutput> m_VideoOut;
    std::shared_ptr<AVURLAsset> m_Asset;
    std::shared_ptr<AVPlayer> m_Player;
    std::shared_ptr<AVPlayerItem> m_PlayerItem;
    NSObserverToken m_ItemEndToken = 0;
    NSObserverToken m_RouteToken = 0;
};
