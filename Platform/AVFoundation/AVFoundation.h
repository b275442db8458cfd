#pragma once
// Stand-in for the platform's media frameworks as the video back end uses
// them, playing the project's own video form (VideoForm.h): URL assets with
// key loading and custom-scheme resource loading, tracks, time-scalable
// compositions, player items with BGRA video outputs and audio mixes whose
// taps take each track's decoded audio, and players whose time is their run
// loop's clock times their rate.
//
//   auto asset = std::make_shared<AVURLAsset>(AVAssetURL::fileURLWithPath("clip.ovid"));
//   asset->loadValuesAsynchronouslyForKeys({"tracks", "duration"}, [] { ... });
//   auto composition = std::make_shared<AVMutableComposition>();
//   composition->insertTimeRangeOfAsset(CMTimeRangeMake(kCMTimeZero, asset->duration()), asset);
//   auto item = std::make_shared<AVPlayerItem>(composition);
//   auto player = std::make_shared<AVPlayer>(item);       // on the main run loop's clock
//   player->setRate(1.0f);
//   CVPixelBufferRef frame = output->copyPixelBufferForItemTime(item->currentTime());
//
// Where the platform works on queues of its own, this stand-in is simpler:
// keys load on the calling thread before the completion runs (on that
// thread); resource-loader requests wait for their answer from the delegate's
// queue; a player's end, stall and audio pulls run on the main run loop, so a test on
// a virtual clock sees them at exact times. Main thread, except where noted.
#include "Platform/AVFoundation/VideoForm.h"
#include "Platform/CoreMedia/CMTime.h"
#include "Platform/CoreVideo/CoreVideo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NSRunLoop;

struct CMTimeRange
{
    CMTime start;
    CMTime duration;
};
CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration);

// The parts of an asset URL the back end reads (the frameworks take a URL object; this is its least form).
struct AVAssetURL
{
    std::string absoluteString; // as made
    std::string scheme;         // empty when the text has none
    std::string path;           // after "scheme://" (or the whole text without a scheme)
    bool valid = false;

    static AVAssetURL URLWithString(const std::string& text);
    static AVAssetURL fileURLWithPath(const std::string& path);
};
// The simulated network: "http(s)" URLs are unreachable unless served here,
// in which case the file at `localPath` answers `absoluteURL` (an empty path
// takes it away again). Any thread.
void AVFoundationServeRemoteURL(const std::string& absoluteURL, const std::string& localPath);

// Percent-escapes what a URL may not hold (space, %, non-ASCII bytes and the like).
std::string NSStringByAddingPercentEscapes(const std::string& text);

// ---- Resource loading of custom schemes ----

// A data object over bytes the platform does not copy; `deallocator` runs
// when the platform lets go of it, on whichever thread does.
class NSNoCopyData
{
public:
    NSNoCopyData(const void* bytes, uint64_t length, std::function<void()> deallocator);
    ~NSNoCopyData();
    NSNoCopyData(NSNoCopyData&& other) noexcept;
    NSNoCopyData& operator=(NSNoCopyData&&) = delete;
    NSNoCopyData(const NSNoCopyData&) = delete;
    const uint8_t* bytes() const { return static_cast<const uint8_t*>(m_Bytes); }
    uint64_t length() const { return m_Length; }

private:
    const void* m_Bytes;
    uint64_t m_Length;
    std::function<void()> m_Deallocator;
};

class AVAssetResourceLoadingRequest
{
public:
    struct ContentInformationRequest
    {
        std::string contentType;
        uint64_t contentLength = 0;
        bool byteRangeAccessSupported = false;
    };
    struct DataRequest
    {
        uint64_t requestedOffset = 0;
        uint64_t requestedLength = 0;
    };

    AVAssetResourceLoadingRequest(AVAssetURL url, bool wantsContentInformation, bool wantsData, uint64_t offset,
                                  uint64_t length);
    const AVAssetURL& URL() const { return m_URL; }
    ContentInformationRequest* contentInformationRequest() { return m_HasInfo ? &m_Info : nullptr; }
    DataRequest* dataRequest() { return m_HasData ? &m_Data : nullptr; }
    // Any thread. The bytes are taken at once and the data object let go.
    void respondWithData(NSNoCopyData data);
    bool isCancelled() const { return m_Cancelled; }
    void cancel() { m_Cancelled = true; }
    void finishLoading() { m_Finished = true; }
    bool isFinished() const { return m_Finished; }
    // What the delegate answered.
    const std::vector<uint8_t>& receivedBytes() const { return m_Received; }

private:
    AVAssetURL m_URL;
    bool m_HasInfo, m_HasData;
    ContentInformationRequest m_Info;
    DataRequest m_Data;
    std::vector<uint8_t> m_Received;
    bool m_Cancelled = false;
    bool m_Finished = false;
};

class AVAssetResourceLoader;
class AVAssetResourceLoaderDelegate
{
public:
    virtual ~AVAssetResourceLoaderDelegate() = default;
    virtual bool shouldWaitForLoadingOfRequestedResource(AVAssetResourceLoader* loader,
                                                         AVAssetResourceLoadingRequest* request) = 0;
};

class AVAssetResourceLoader
{
public:
    // The delegate is asked on the global queue of `queuePriority`, the asker waiting for its answer.
    void setDelegate(AVAssetResourceLoaderDelegate* delegate, long queuePriority);
    AVAssetResourceLoaderDelegate* delegate() const;
    long queuePriority() const;
    // Asks the delegate on its queue; false without a delegate or when it declines.
    bool ask(AVAssetResourceLoadingRequest& request);

private:
    mutable std::mutex m_Lock;
    AVAssetResourceLoaderDelegate* m_Delegate = nullptr;
    long m_QueuePriority = 0;
};

// ---- Assets and tracks ----

typedef std::string AVMediaType;
extern const AVMediaType AVMediaTypeVideo; // "vide"
extern const AVMediaType AVMediaTypeAudio; // "soun"

enum AVKeyValueStatus
{
    AVKeyValueStatusUnknown = 0,
    AVKeyValueStatusLoading = 1,
    AVKeyValueStatusLoaded = 2,
    AVKeyValueStatusFailed = 3,
    AVKeyValueStatusCancelled = 4
};

constexpr uint32_t kCMVideoCodecType_PNG = 0x706E6720u; // 'png '

struct CMFormatDescription
{
    uint32_t mediaSubType = 0;
    // Audio: the richest decodable format.
    uint32_t sampleRate = 0;
    uint32_t channelsPerFrame = 0;
};

class AVURLAsset;
class AVAssetTrack
{
public:
    AVMediaType mediaType;
    double naturalWidth = 0, naturalHeight = 0;
    CMTimeScale naturalTimeScale = 0;
    CMTimeRange timeRange = {kCMTimeZero, kCMTimeZero};
    float nominalFrameRate = 0;
    float estimatedDataRate = 0;
    std::string languageCode;
    std::vector<CMFormatDescription> formatDescriptions;
    int trackIndex = 0; // within its media type
};

class AVURLAsset : public std::enable_shared_from_this<AVURLAsset>
{
public:
    explicit AVURLAsset(AVAssetURL url, bool preferPreciseDurationAndTiming = true);
    const AVAssetURL& URL() const { return m_URL; }
    AVAssetResourceLoader& resourceLoader() { return m_ResourceLoader; }

    void loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion);
    AVKeyValueStatus statusOfValueForKey(const std::string& key, std::string* error = nullptr) const;

    CMTime duration() const;
    bool isPlayable() const { return m_Loaded && m_Info.HasVideo(); }
    std::vector<std::shared_ptr<AVAssetTrack>> tracksWithMediaType(const AVMediaType& type) const;

    // What the player needs of the loaded form; null before "tracks" loaded.
    const videoform::Info* formInfo() const { return m_Loaded ? &m_Info : nullptr; }
    // Any thread: `size` bytes at `offset` of the media (through the delegate for custom schemes).
    size_t readMedia(uint64_t offset, size_t size, void* destination);
    // Bytes the asset has been handed by its delegate (tests).
    uint64_t bytesLoadedThroughDelegate() const { return m_DelegateBytes; }
    // Any thread: video frame `index` as a BGRA pixel buffer; null when it cannot be read or decoded.
    CVPixelBufferRef copyFrameBGRA(int index);

private:
    bool UsesDelegate() const;
    // The file that holds the media of a file URL or a served remote one; empty otherwise.
    std::string LocalPath() const;
    bool LoadForm(std::string& error);
    bool RequestContentLength(uint64_t& length);

    AVAssetURL m_URL;
    AVAssetResourceLoader m_ResourceLoader;
    std::mutex m_ReadLock;
    uint64_t m_MediaSize = 0;
    bool m_Loaded = false;
    std::string m_LoadError;
    videoform::Info m_Info;
    std::vector<std::shared_ptr<AVAssetTrack>> m_Tracks;
    std::map<std::string, AVKeyValueStatus> m_KeyStatus;
    uint64_t m_DelegateBytes = 0;
};

// A composition of one asset whose timeline may be scaled: playing a range
// scaled to half its duration plays its media twice as fast.
class AVMutableComposition
{
public:
    bool insertTimeRangeOfAsset(CMTimeRange range, std::shared_ptr<AVURLAsset> asset, CMTime at = kCMTimeZero);
    void scaleTimeRange(CMTimeRange range, CMTime toDuration);
    CMTime duration() const;
    // Media seconds per composition second.
    double speed() const { return m_Speed; }
    std::shared_ptr<AVURLAsset> asset() const { return m_Asset; }

private:
    std::shared_ptr<AVURLAsset> m_Asset;
    double m_AssetDuration = 0.0;
    double m_Speed = 1.0;
};

// ---- Audio mixes and processing taps ----

struct AudioBuffer
{
    uint32_t mNumberChannels;
    uint32_t mDataByteSize;
    void* mData;
};
struct AudioBufferList
{
    uint32_t mNumberBuffers;
    AudioBuffer* mBuffers;
};

struct MTAudioProcessingTap;
typedef MTAudioProcessingTap* MTAudioProcessingTapRef;
struct MTAudioProcessingTapCallbacks
{
    int version;
    void* clientInfo;
    void (*init)(MTAudioProcessingTapRef tap, void* clientInfo, void** tapStorageOut);
    void (*finalize)(MTAudioProcessingTapRef tap);
    void (*prepare)(MTAudioProcessingTapRef tap, long maxFrames, uint32_t channelsPerFrame);
    void (*unprepare)(MTAudioProcessingTapRef tap);
    void (*process)(MTAudioProcessingTapRef tap, long frames, uint32_t flags, AudioBufferList* bufferList,
                    long* framesOut, uint32_t* flagsOut);
};
constexpr uint32_t kMTAudioProcessingTapCreationFlag_PreEffects = 1;

// 0 on success. The tap is counted: CFRelease drops a reference.
int MTAudioProcessingTapCreate(const MTAudioProcessingTapCallbacks* callbacks, uint32_t flags,
                               MTAudioProcessingTapRef* tapOut);
void* MTAudioProcessingTapGetStorage(MTAudioProcessingTapRef tap);
// Inside process only: the track's next decoded block, one float channel per buffer.
int MTAudioProcessingTapGetSourceAudio(MTAudioProcessingTapRef tap, long frames, AudioBufferList* bufferList,
                                       uint32_t* flagsOut, CMTimeRange* timeRangeOut, long* framesOut);
void CFRetain(MTAudioProcessingTapRef tap);
void CFRelease(MTAudioProcessingTapRef tap);

class AVAudioMixInputParameters
{
public:
    explicit AVAudioMixInputParameters(std::shared_ptr<AVAssetTrack> track) : m_Track(std::move(track)) {}
    ~AVAudioMixInputParameters();
    std::shared_ptr<AVAssetTrack> track() const { return m_Track; }
    void setAudioTapProcessor(MTAudioProcessingTapRef tap);
    MTAudioProcessingTapRef audioTapProcessor() const { return m_Tap; }
    void setVolumeAtTime(float volume, CMTime) { m_Volume = volume; }
    float volume() const { return m_Volume; }

private:
    std::shared_ptr<AVAssetTrack> m_Track;
    MTAudioProcessingTapRef m_Tap = nullptr;
    float m_Volume = 1.0f;
};

struct AVAudioMix
{
    std::vector<std::shared_ptr<AVAudioMixInputParameters>> inputParameters;
};

// ---- Items, outputs and players ----

class AVPlayerItem;
class AVPlayerItemVideoOutput
{
public:
    // Attributes: the pixel format (only 32-bit BGRA is made).
    explicit AVPlayerItemVideoOutput(uint32_t pixelFormat);
    bool hasNewPixelBufferForItemTime(CMTime itemTime);
    // Null when the frame cannot be decoded; then the item fails.
    CVPixelBufferRef copyPixelBufferForItemTime(CMTime itemTime);
    uint32_t pixelFormat() const { return m_PixelFormat; }

private:
    friend class AVPlayerItem;
    int FrameIndexAt(CMTime itemTime) const;
    uint32_t m_PixelFormat;
    AVPlayerItem* m_Item = nullptr;
    int m_LastFrame = -1;
};

enum AVPlayerItemStatus
{
    AVPlayerItemStatusUnknown = 0,
    AVPlayerItemStatusReadyToPlay = 1,
    AVPlayerItemStatusFailed = 2
};

struct AVPlayerItemTrack
{
    std::shared_ptr<AVAssetTrack> assetTrack;
    bool enabled = true;
};

extern const char* const AVPlayerItemDidPlayToEndTimeNotification;
extern const char* const AVPlayerItemPlaybackStalledNotification;
extern const char* const AVAudioTimePitchAlgorithmVarispeed;
extern const char* const AVAudioTimePitchAlgorithmTimeDomain;

class AVPlayer;
class AVPlayerItem
{
public:
    explicit AVPlayerItem(std::shared_ptr<AVMutableComposition> composition);
    // An item playing the whole asset at its own speed.
    static std::shared_ptr<AVPlayerItem> playerItemWithAsset(std::shared_ptr<AVURLAsset> asset);
    ~AVPlayerItem();
    AVPlayerItemStatus status() const { return m_Status; }
    const std::string& errorDescription() const { return m_Error; }
    // Called with the new status, at once (the initial value) and on each change.
    void setStatusObserver(std::function<void(AVPlayerItemStatus)> observer);
    std::vector<AVPlayerItemTrack>& tracks() { return m_Tracks; }
    void addOutput(AVPlayerItemVideoOutput* output);
    void removeOutput(AVPlayerItemVideoOutput* output);
    void setAudioMix(std::shared_ptr<AVAudioMix> mix) { m_AudioMix = std::move(mix); }
    std::shared_ptr<AVAudioMix> audioMix() const { return m_AudioMix; }
    void setAudioTimePitchAlgorithm(const char* algorithm) { m_PitchAlgorithm = algorithm; }
    const char* audioTimePitchAlgorithm() const { return m_PitchAlgorithm; }
    CMTime currentTime() const;
    bool canStepForward() const;
    void stepByCount(int count);
    std::shared_ptr<AVMutableComposition> composition() const { return m_Composition; }
    std::shared_ptr<AVURLAsset> asset() const { return m_Composition->asset(); }
    // The item's duration on the composition's timeline, in seconds.
    double durationSeconds() const;
    void fail(const std::string& description);

private:
    friend class AVPlayer;
    friend class AVPlayerItemVideoOutput;
    void SetStatus(AVPlayerItemStatus status);

    std::shared_ptr<AVMutableComposition> m_Composition;
    AVPlayerItemStatus m_Status = AVPlayerItemStatusUnknown;
    std::string m_Error;
    std::function<void(AVPlayerItemStatus)> m_StatusObserver;
    std::vector<AVPlayerItemTrack> m_Tracks;
    std::vector<AVPlayerItemVideoOutput*> m_Outputs;
    std::shared_ptr<AVAudioMix> m_AudioMix;
    const char* m_PitchAlgorithm;
    AVPlayer* m_Player = nullptr;
};

enum AVPlayerActionAtItemEnd
{
    AVPlayerActionAtItemEndAdvance = 0,
    AVPlayerActionAtItemEndPause = 1,
    AVPlayerActionAtItemEndNone = 2
};

class AVPlayer : public std::enable_shared_from_this<AVPlayer>
{
public:
    // On the main run loop (and its clock) unless another loop is named.
    explicit AVPlayer(std::shared_ptr<AVPlayerItem> item, NSRunLoop* loop = nullptr);
    ~AVPlayer();
    void setCurrentItemObserver(std::function<void(AVPlayerItem*)> observer);
    void replaceCurrentItemWithPlayerItem(std::shared_ptr<AVPlayerItem> item);
    AVPlayerItem* currentItem() const { return m_Item.get(); }
    float rate() const { return m_Rate; }
    void setRate(float rate);
    void play() { setRate(1.0f); }
    void pause() { setRate(0.0f); }
    // The current item's time (zero without one).
    CMTime currentTime() const;
    bool allowsExternalPlayback() const { return m_AllowsExternalPlayback; }
    void setAllowsExternalPlayback(bool allows) { m_AllowsExternalPlayback = allows; }
    void setActionAtItemEnd(AVPlayerActionAtItemEnd action) { m_ActionAtEnd = action; }
    AVPlayerActionAtItemEnd actionAtItemEnd() const { return m_ActionAtEnd; }
    // The completion runs on the main run loop: true when this seek finished, false when a later one replaced it.
    void seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, std::function<void(bool)> completion);

    // The item time in composition seconds.
    double CurrentSeconds() const;
    // What the platform output played of each direct (untapped) audio track, volume and mute applied.
    const std::vector<std::vector<float>>& directAudioOutput() const { return m_DirectOutput; }

private:
    class Pump;
    friend class AVPlayerItem;
    void Anchor(double seconds);
    double Now() const;
    void Fire(double now);
    double NextFireDate() const;
    void PullAudio(double untilCompositionSeconds);
    void SchedulePull();

    std::shared_ptr<AVPlayerItem> m_Item;
    NSRunLoop* m_Loop;
    std::shared_ptr<Pump> m_Pump;
    std::function<void(AVPlayerItem*)> m_ItemObserver;
    float m_Rate = 0.0f;
    bool m_AllowsExternalPlayback = true;
    AVPlayerActionAtItemEnd m_ActionAtEnd = AVPlayerActionAtItemEndPause;
    double m_AnchorSeconds = 0.0; // item time at m_AnchorClock
    double m_AnchorClock = 0.0;
    bool m_EndPosted = false;
    double m_NextPullClock = 0.0; // clock time of the next audio pull while playing
    uint64_t m_SeekGeneration = 0;
    std::vector<double> m_AudioCursor; // per audio track: media seconds pulled
    std::vector<bool> m_AudioDiscontinuity;
    std::vector<std::vector<float>> m_DirectOutput;
};

// ---- The audio session ----

// Posted (sender: the shared session) when the audio route changes.
extern const char* const AVAudioSessionRouteChangeNotification;

class AVAudioSession
{
public:
    static AVAudioSession& sharedInstance();
    bool setActive(bool active)
    {
        m_Active = active;
        return true;
    }
    bool isActive() const { return m_Active; }
    // Posts the route-change notification, as a headset plugged in or out would.
    void simulateRouteChange();

private:
    bool m_Active = false;
};
