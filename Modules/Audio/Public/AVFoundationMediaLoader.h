#pragma once
// The video back end over the platform's media frameworks: one loader plays
// one clip, from a window of a local file served through "orreryvideo" in
// byte ranges, or from a URL text (http and https as they are, anything else
// a local path). It builds a time-scalable composition, an item and a player,
// reads the video track, hands out BGRA pixel buffers on request, routes each
// audio track to its owner's audio source through a tap (or to the platform
// with a volume and mute), and reports errors, readiness, the end and seeks.
//
//   auto loader = AVFoundationMediaLoader::Create(&playback.m_Priv, false);
//   loader->SetReadyCallback(&OnReady, owner);
//   loader->OpenWithFile("Data/clips.bin", 4096, 0);     // the window from byte 4096
//   ... OnReady: loader->Play();
//   CVPixelBufferRef frame = loader->copyPixelBufferForItemTime(loader->GetCurrentTime());
//   loader->StopOutput();  loader->Close();
//
// Nothing in the player creates a loader: it serves an owner that would.
// Threading: the main thread, except Open (any thread), the byte-range
// delegate (the platform's loading queue) and the taps (its audio thread).
// Deferred steps run on the main queue and do nothing once StopOutput ran.
#include "Modules/Audio/Public/VideoLoaderAudioOutput.h"
#include "Platform/AVFoundation/AVFoundation.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Runtime/Core/Containers/String.h"

#include <memory>
#include <vector>

class VideoDataFileProvider;

struct DirectAudioInfo
{
    float volume = 1.0f;
    float mute = 0.0f; // 0 off, 1 on
};

class AVFoundationMediaLoader : public AVAssetResourceLoaderDelegate,
                                public std::enable_shared_from_this<AVFoundationMediaLoader>
{
public:
    typedef void (*ErrorCallback)(void* target, const core::string& message);
    typedef void (*Callback)(void* target);

    static std::shared_ptr<AVFoundationMediaLoader> Create(AVFoundationVideoPlayback::PlayerPriv* priv,
                                                           bool hasSplitAlpha);
    AVFoundationMediaLoader(AVFoundationVideoPlayback::PlayerPriv* priv, bool hasSplitAlpha);
    ~AVFoundationMediaLoader() override;

    static bool schemeSupported(const std::string& scheme);
    bool OpenWithFile(const core::string& path, uint64_t offset, uint64_t size);
    bool OpenWithURL(const core::string& url);
    bool Open(const AVAssetURL& url);
    void Close();
    void StopOutput();

    bool IsReady() const { return m_Player != nullptr && m_PlayerReady; }
    bool IsPlaying() const { return IsReady() && m_Player->rate() != 0.0f && m_ShouldStartPlaying; }
    bool IsTerminated() const { return m_PlayerPriv == nullptr; }
    void Play();
    void Pause();
    void Stop();
    void SeekTo(CMTime time, bool doCallbacks, Callback completion, void* completionTarget, CMTime toleranceBefore,
                CMTime toleranceAfter);
    void SeekTo(CMTime time);
    bool CanStep() const;
    void StepForwards();
    void SetPlaybackRate(float rate);
    float GetPlaybackRate() const { return m_PlaybackRate; }
    void SetEffectivePlayerRate(float rate);
    double GetFrameRate() const { return m_FrameRate; }
    double GetDuration() const { return m_Duration; }
    int32_t GetTimeScale() const { return m_AssetTracksReady ? m_TimeScale : 1000000000; }
    uint32_t GetWidth() const;
    uint32_t GetHeight() const { return uint32_t(m_TrackHeight); }
    int32_t GetPixelFormat() const;
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }
    CMTime GetCurrentTime() const;
    bool GetLoop() const { return m_Looping; }
    void SetLoop(bool loop);
    int32_t GetStatus() const { return m_Status; }
    void SetStatus(int32_t status) { m_Status = status; }

    uint16_t GetNumAudioTracks() const { return uint16_t(m_AudioTaps.size()); }
    core::string GetAudioLanguageCode(uint16_t track) const;
    uint16_t GetNumAudioChannels(uint16_t track) const;
    void SetDirectAudioVolume(float volume, uint16_t track);
    float GetDirectAudioVolume(uint16_t track) const;
    void SetDirectAudioMute(bool mute, uint16_t track);
    bool GetDirectAudioMute(uint16_t track) const;

    void SetErrorCallback(ErrorCallback callback, void* target);
    void SetReadyCallback(Callback callback, void* target);
    void SetReachedEndCallback(Callback callback, void* target);

    // The frame for `time` (asset time) when a new one is available; the caller owns it.
    CVPixelBufferRef copyPixelBufferForItemTime(CMTime time);

    // AVAssetResourceLoaderDelegate: serves the file window's byte ranges.
    bool shouldWaitForLoadingOfRequestedResource(AVAssetResourceLoader* loader,
                                                 AVAssetResourceLoadingRequest* request) override;

    uint64_t GetReadChunkSize() const { return m_ReadChunkSize; }
    int32_t GetCompositionRateMultiplier() const { return m_CompositionRateMultiplier; }
    AVPlayer* GetPlayer() const { return m_Player.get(); }
    AVPlayerItem* GetPlayerItem() const { return m_PlayerItem.get(); }

private:
    void ReportError(const core::string& message);
    void RunOnMainQueue(std::function<void(AVFoundationMediaLoader&)> step);
    void Prepare(std::shared_ptr<AVURLAsset> asset, std::vector<std::string> keys);
    void ItemStatusChanged(AVPlayerItemStatus status);
    void CurrentItemChanged(AVPlayerItem* item);
    void ReadAssetTracks();
    void AfterObservation(bool wereBothReady);
    void ConfigureOutput();
    bool ConfigureAudioOutput();
    void PlayerReachedEnd();
    void HandleStallNotification();
    void ScaleComposition(int32_t divisor);
    void ReplaceAudioMixVolume(uint16_t track, float volume);
    AVFoundationVideoPlayback* Playback() const { return m_PlayerPriv != nullptr ? m_PlayerPriv->playback : nullptr; }

    std::shared_ptr<AVURLAsset> m_Asset;
    std::shared_ptr<AVPlayerItem> m_PlayerItem;
    std::shared_ptr<AVMutableComposition> m_Composition;
    int32_t m_CompositionRateMultiplier = 0;
    CMTime m_PendingSeekTime = kCMTimeInvalid;
    bool m_ChangingCompositionRateMultiplier = false;
    std::shared_ptr<AVPlayer> m_Player;
    std::unique_ptr<AVPlayerItemVideoOutput> m_VideoOutput;
    VideoServedWindow m_DataProvider; // the provider and the lock every read takes
    std::vector<MTAudioProcessingTapRef> m_AudioTaps;
    std::vector<DirectAudioInfo> m_DirectAudioInfos;
    bool m_Initialized = false;
    bool m_PlayerReady = false;
    bool m_PlayerItemReady = false;
    bool m_AssetTracksReady = false;
    uint64_t m_ReadChunkSize = 0;
    int32_t m_FailedLoadTracksAttempts = 0;
    bool m_ShouldStartPlaying = false;
    double m_TrackWidth = 0, m_TrackHeight = 0;
    int32_t m_TimeScale = 0;
    double m_Duration = 0;
    float m_PlaybackRate = 0;
    double m_FrameRate = 0;
    bool m_SourceHasAlpha = false;
    bool m_HasSplitAlpha;
    int32_t m_Status = 0;
    ErrorCallback m_ErrorCallback = nullptr;
    Callback m_ReadyCallback = nullptr, m_ReachedEndCallback = nullptr, m_SeekCompletedCallback = nullptr;
    void *m_ErrorCallbackTarget = nullptr, *m_ReadyCallbackTarget = nullptr, *m_ReachedEndCallbackTarget = nullptr,
         *m_SeekCompletedCallbackTarget = nullptr;
    bool m_Looping = false;
    // Cleared by StopOutput on the main thread; deferred steps read it there.
    AVFoundationVideoPlayback::PlayerPriv* m_PlayerPriv;
    NSObserverToken m_EndObserver = 0, m_StallObserver = 0;
    std::vector<AudioTapStorage*> m_TapStorages; // the taps' storage, for StopOutput
};

// True for a track whose first format is 32-bit ARGB, BGRA, or ProRes 4444 with a depth of 32.
namespace AVFoundationUtilities
{
bool VideoTrackHasAlpha(const AVAssetTrack& track);
}
