/*
 * Plays a video asset through AVPlayer and hands out its frames, time and audio. Open loads the
 * asset's keys asynchronously, Prepare wraps the asset in a composition and attaches an item, and
 * once the item is current and the tracks are read, ConfigureOutput adds the outputs and reports
 * ready. A playback rate can be reached by rescaling the composition as well as by the player's
 * rate, so times are kept on the asset's timeline and divided by m_CompositionRateMultiplier for
 * the player. Work from other threads is moved to the main queue, and Close tears the chain down.
 */
#include "Modules/Audio/Public/AVFoundationMediaLoader.h"

#include "Modules/Audio/Public/VideoDataProvider.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace media_loader_detail
{
// The system has no loader for this scheme, so requests for such URLs go to the resource loader
// delegate, which serves them from the data provider.
const char* const kScheme = "orreryvideo";
const char* g_TimePitchAlgorithm = AVAudioTimePitchAlgorithmTimeDomain;

bool IsHTTP(const std::string& scheme)
{
    return StrICmp(scheme.c_str(), "http") == 0 || StrICmp(scheme.c_str(), "https") == 0;
}

bool IsMainThread()
{
    return Thread::GetCurrentThreadID() == Thread::mainThreadId;
}

// The platform's request seen through the serving's interface.
class LoadingRequestAdapter : public VideoByteRangeRequest
{
public:
    // Keeps only a reference, so the adapter must not outlive the request.
    explicit LoadingRequestAdapter(AVAssetResourceLoadingRequest& request) : m_Request(request) {}
    std::string GetURLScheme() const override { return m_Request.URL().scheme; }
    bool HasContentInformationRequest() const override { return m_Request.contentInformationRequest() != nullptr; }
    void SetContentInformation(const char* type, uint64_t length, bool byteRanges) override
    {
        // Not checked for null: callers have to ask HasContentInformationRequest first, and
        // HasDataRequest before reading the offset or length.
        AVAssetResourceLoadingRequest::ContentInformationRequest* info = m_Request.contentInformationRequest();
        info->contentType = type;
        info->contentLength = length;
        info->byteRangeAccessSupported = byteRanges;
    }
    bool HasDataRequest() const override { return m_Request.dataRequest() != nullptr; }
    uint64_t GetRequestedOffset() const override { return m_Request.dataRequest()->requestedOffset; }
    uint64_t GetRequestedLength() const override { return m_Request.dataRequest()->requestedLength; }
    void RespondWithData(Data data) override
    {
        // The bytes are not copied; the release function moves along with them, so the memory has
        // to stay valid until it is called.
        m_Request.respondWithData(NSNoCopyData(data.bytes, data.length, std::move(data.release)));
    }
    bool IsCancelled() const override { return m_Request.isCancelled(); }
    void FinishLoading() override { m_Request.finishLoading(); }

private:
    AVAssetResourceLoadingRequest& m_Request;
};

// Tap callbacks in the platform's form over the loader's tap functions.
void TapInit(MTAudioProcessingTapRef, void* clientInfo, void** storageOut)
{
    *storageOut = InitializeAudioTap(static_cast<AVFoundationVideoPlayback::PlayerPriv*>(clientInfo));
}
void TapFinalize(MTAudioProcessingTapRef tap)
{
    FinalizeAudioTap(static_cast<AudioTapStorage*>(MTAudioProcessingTapGetStorage(tap)));
}
void TapPrepare(MTAudioProcessingTapRef tap, long maxFrames, uint32_t channelsPerFrame)
{
    PrepareAudioTap(static_cast<AudioTapStorage*>(MTAudioProcessingTapGetStorage(tap)), uint32_t(maxFrames),
                    channelsPerFrame);
}
// Fetches the source audio into bufferList, describes it in a VideoTapSourceAudio and lets
// ProcessAudioTap decide how many frames come out. When the fetch fails, fetched stays 0 and
// source.fetched is false, but the call is still made so that the tap's own logic handles the gap.
void TapProcess(MTAudioProcessingTapRef tap, long frames, uint32_t, AudioBufferList* bufferList, long* framesOut,
                uint32_t* flagsOut)
{
    AudioTapStorage* storage = static_cast<AudioTapStorage*>(MTAudioProcessingTapGetStorage(tap));
    CMTimeRange range;
    long fetched = 0;
    VideoTapSourceAudio source;
    if (MTAudioProcessingTapGetSourceAudio(tap, frames, bufferList, flagsOut, &range, &fetched) != 0)
        source.fetched = false;
    // Both times must be valid, and the duration must have epoch 0 and not be negative; a zero
    // duration is valid and is flagged separately.
    source.timeRangeValid = CMTIME_IS_VALID(range.start) && CMTIME_IS_VALID(range.duration) &&
                            range.duration.epoch == 0 && range.duration.value >= 0;
    source.durationIsZero = source.timeRangeValid && range.duration.value == 0;
    std::vector<float*> buffers(bufferList->mNumberBuffers);
    std::vector<uint32_t> sizes(bufferList->mNumberBuffers);
    for (uint32_t b = 0; b < bufferList->mNumberBuffers; ++b)
    {
        buffers[b] = static_cast<float*>(bufferList->mBuffers[b].mData);
        sizes[b] = bufferList->mBuffers[b].mDataByteSize;
    }
    source.buffers = buffers.data();
    source.bufferCount = bufferList->mNumberBuffers;
    source.bufferByteSizes = sizes.data();
    *framesOut = long(ProcessAudioTap(storage, uint32_t(fetched), source));
    // ProcessAudioTap works on the copied sizes, so they are written back for the buffer list to
    // show the result.
    for (uint32_t b = 0; b < bufferList->mNumberBuffers; ++b)
        bufferList->mBuffers[b].mDataByteSize = sizes[b];
}
} // namespace media_loader_detail
using namespace media_loader_detail;

// Only the first format description is looked at; a track without one counts as opaque.
bool AVFoundationUtilities::VideoTrackHasAlpha(const AVAssetTrack& track)
{
    if (track.formatDescriptions.empty())
        return false;
    const uint32_t subtype = track.formatDescriptions[0].mediaSubType;
    return subtype == 32 || subtype == kCVPixelFormatType_32BGRA;
}

std::shared_ptr<AVFoundationMediaLoader> AVFoundationMediaLoader::Create(AVFoundationVideoPlayback::PlayerPriv* priv,
                                                                         bool hasSplitAlpha)
{
    return std::make_shared<AVFoundationMediaLoader>(priv, hasSplitAlpha);
}

// Use Create rather than constructing directly: RunOnMainQueue and the weak captures need the
// object to be owned by a shared_ptr.
AVFoundationMediaLoader::AVFoundationMediaLoader(AVFoundationVideoPlayback::PlayerPriv* priv, bool hasSplitAlpha)
    : m_HasSplitAlpha(hasSplitAlpha), m_PlayerPriv(priv)
{
}

AVFoundationMediaLoader::~AVFoundationMediaLoader()
{
    Close();
}

bool AVFoundationMediaLoader::schemeSupported(const std::string& scheme)
{
    return scheme == kScheme;
}

uint32_t AVFoundationMediaLoader::GetWidth() const
{
    // With split alpha only half of the track's width is picture, so a 1920 wide track reports
    // 960.
    const uint32_t width = uint32_t(m_TrackWidth);
    return m_HasSplitAlpha ? width >> 1 : width;
}

// Gives 1 with alpha and 0 without. Split alpha is known from construction, while alpha in the
// source shows only after ReadAssetTracks, so the answer can change from 0 to 1.
int32_t AVFoundationMediaLoader::GetPixelFormat() const
{
    if (m_HasSplitAlpha)
        return 1;
    return m_AssetTracksReady && m_SourceHasAlpha ? 1 : 0;
}

void AVFoundationMediaLoader::RunOnMainQueue(std::function<void(AVFoundationMediaLoader&)> step)
{
    // The block keeps the loader alive until it has run.
    std::shared_ptr<AVFoundationMediaLoader> self = shared_from_this();
    // Termination is tested when the block runs, not when it is queued, because the loader may be
    // shut down in between.
    dispatch_async(dispatch_get_main_queue(),
                   [self, step]()
                   {
                       if (!self->IsTerminated())
                           step(*self);
                   });
}

// On the main thread the callback runs before this returns; from another thread it is queued, and
// the callback is read only when the block runs, so one cleared by Close meanwhile is not called.
void AVFoundationMediaLoader::ReportError(const core::string& message)
{
    if (IsMainThread())
    {
        if (m_ErrorCallback != nullptr)
            m_ErrorCallback(m_ErrorCallbackTarget, message);
        return;
    }
    RunOnMainQueue(
        [message](AVFoundationMediaLoader& loader)
        {
            if (loader.m_ErrorCallback != nullptr)
                loader.m_ErrorCallback(loader.m_ErrorCallbackTarget, message);
        });
}

bool AVFoundationMediaLoader::OpenWithFile(const core::string& path, uint64_t offset, uint64_t size)
{
    bool opened = false;
    if (m_DataProvider.provider == nullptr && !path.empty())
    {
        VideoDataFileProvider* provider = ORRERY_NEW_ALIGNED(VideoDataFileProvider, kMemVideo, 16)();
        {
            // The provider is published under the lock that Close also takes to delete it.
            std::lock_guard<std::mutex> lock(m_DataProvider.lock);
            m_DataProvider.provider = provider;
        }
        if (provider->Init(path.c_str(), offset, size))
        {
            const std::string text = NSStringByAddingPercentEscapes(std::string(kScheme) + "://" + path.c_str());
            opened = Open(AVAssetURL::URLWithString(text));
        }
    }
    if (!opened)
    {
        // Close also deletes the provider and sets m_Status to 0, so the failure status has to be
        // written after it. The callbacks are dropped as well and must be set again before another
        // attempt.
        Close();
        m_Status = 2;
    }
    return opened;
}

// Only http and https, in either letter case, are opened as network URLs; other text is taken as a
// file path. An empty string fails without touching the current state.
bool AVFoundationMediaLoader::OpenWithURL(const core::string& url)
{
    if (url.empty())
        return false;
    std::string text = url.c_str();
    if (text.find('\\') != std::string::npos)
    {
        WarningStringMsg("URL passed to VideoPlayer contains '\\' which is explicitly forbidden by RFC 2396. They "
                         "were changed to '/'.\n%s\n",
                         text.c_str());
        std::replace(text.begin(), text.end(), '\\', '/');
    }
    const AVAssetURL parsed = AVAssetURL::URLWithString(text);
    bool opened = false;
    if (parsed.valid && !parsed.scheme.empty() && IsHTTP(parsed.scheme))
        opened = Open(parsed);
    else
    {
        std::string path = url.c_str(); // as given, backslashes included
        if (BeginsWithCaseInsensitive(path.c_str(), "file://"))
            path = path.substr(7);
        opened = Open(AVAssetURL::fileURLWithPath(PathToAbsolutePath(core::string(path.c_str())).c_str()));
    }
    if (!opened)
    {
        Close();
        m_Status = 2;
    }
    return opened;
}

// Creates the asset and starts loading its keys; true means only that loading began, and later
// failures come through ReportError. It fails while an asset is still held, which is why Prepare
// drops the old one before trying again.
bool AVFoundationMediaLoader::Open(const AVAssetURL& url)
{
    if (m_Asset != nullptr)
        return false;
    // The thread check keeps dispatch_sync off the main thread, where waiting for its own queue
    // would deadlock. The calling thread blocks here, so the main thread must not be waiting for
    // it.
    if (!IsMainThread())
    {
        bool result = false;
        // Created on the main thread, synchronously.
        dispatch_sync(dispatch_get_main_queue(),
                      [&]()
                      {
                          if (!IsTerminated())
                              result = Open(url);
                      });
        return result;
    }
    m_Asset = std::make_shared<AVURLAsset>(url, true);
    if (m_DataProvider.provider != nullptr)
        m_Asset->resourceLoader().setDelegate(this, 2);
    m_PlayerReady = m_PlayerItemReady = m_AssetTracksReady = m_SourceHasAlpha = false;
    m_ReadChunkSize = 0;
    m_TrackWidth = m_TrackHeight = 0;
    m_Duration = m_FrameRate = 0;
    m_Initialized = true;
    std::vector<std::string> keys = {"tracks", "playable", "duration"};
    // Prepare fails on a key that did not load, so for HTTP the duration is left out and cannot
    // fail the opening by itself.
    if (IsHTTP(url.scheme))
        keys = {"tracks", "playable"};
    std::shared_ptr<AVURLAsset> asset = m_Asset;
    // A weak reference, so a slow load does not keep an abandoned loader alive. If Close ran
    // before the queued step, m_Asset is null and Prepare returns at once.
    std::weak_ptr<AVFoundationMediaLoader> weak = weak_from_this();
    asset->loadValuesAsynchronouslyForKeys(keys,
                                           [weak, keys]()
                                           {
                                               std::shared_ptr<AVFoundationMediaLoader> self = weak.lock();
                                               if (self == nullptr)
                                                   return;
                                               self->RunOnMainQueue([keys](AVFoundationMediaLoader& loader)
                                                                    { loader.Prepare(loader.m_Asset, keys); });
                                           });
    return true;
}

// Checks the loaded keys, then builds composition, item and player, in that order. The asset is
// passed by value so that it outlives the reset of m_Asset below and can still name its URL in the
// error.
void AVFoundationMediaLoader::Prepare(std::shared_ptr<AVURLAsset> asset, std::vector<std::string> keys)
{
    if (asset == nullptr)
        return;
    for (const std::string& key : keys)
    {
        if (asset->statusOfValueForKey(key) == AVKeyValueStatusLoaded)
            continue;
        // Failed tracks reopen the same URL up to four times; the fifth failure in a row is
        // reported. Open does not reset the counter, otherwise the retries would never end.
        if (key == "tracks" && ++m_FailedLoadTracksAttempts <= 4)
        {
            const AVAssetURL url = asset->URL();
            m_Asset.reset();
            if (Open(url))
                return;
        }
        m_Status = 2;
        ReportError(Format("Player failed to load \"%s\"", asset->URL().absoluteString.c_str()));
        return;
    }
    m_FailedLoadTracksAttempts = 0;
    if (!asset->isPlayable())
        WarningString("Video may not be playable.");
    m_Composition = std::make_shared<AVMutableComposition>();
    m_Composition->insertTimeRangeOfAsset(CMTimeRangeMake(kCMTimeZero, asset->duration()), asset, kCMTimeZero);
    // Until the tracks are read the composition has half the asset's length, so 10 s become 5 s;
    // ReadAssetTracks stretches it back with divisor 1.
    ScaleComposition(2);
    m_PlayerItem = std::make_shared<AVPlayerItem>(m_Composition);
    m_PlayerItem->setAudioTimePitchAlgorithm(g_TimePitchAlgorithm);
    std::weak_ptr<AVFoundationMediaLoader> weak = weak_from_this();
    m_PlayerItem->setStatusObserver(
        [weak](AVPlayerItemStatus status)
        {
            if (std::shared_ptr<AVFoundationMediaLoader> self = weak.lock())
                self->ItemStatusChanged(status);
        });
    AVPlayerItem* item = m_PlayerItem.get();
    m_EndObserver = NSNotificationCenter::defaultCenter().addObserverForName(
        AVPlayerItemDidPlayToEndTimeNotification, item,
        [weak](const NSNotification&)
        {
            if (std::shared_ptr<AVFoundationMediaLoader> self = weak.lock())
                self->PlayerReachedEnd();
        });
    m_StallObserver = NSNotificationCenter::defaultCenter().addObserverForName(
        AVPlayerItemPlaybackStalledNotification, item,
        [weak](const NSNotification&)
        {
            if (std::shared_ptr<AVFoundationMediaLoader> self = weak.lock())
                self->HandleStallNotification();
        });
    // The player starts without an item and gets it last, after the observers are in place, so
    // that neither the item's status nor its becoming current is missed.
    m_Player = std::make_shared<AVPlayer>(nullptr);
    m_Player->setCurrentItemObserver(
        [weak](AVPlayerItem* current)
        {
            if (std::shared_ptr<AVFoundationMediaLoader> self = weak.lock())
                self->CurrentItemChanged(current);
        });
    m_Player->replaceCurrentItemWithPlayerItem(m_PlayerItem);
}

// Fits the whole composition to the asset's duration divided by divisor. The target comes from the
// asset, not from the present length, so calls do not add up: a 10 s asset is 5 s long at 2 and 10
// s again at 1.
void AVFoundationMediaLoader::ScaleComposition(int32_t divisor)
{
    if (m_Composition == nullptr || m_Asset == nullptr)
        return;
    m_Composition->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, m_Composition->duration()),
                                  DivideCMTime(m_Asset->duration(), divisor));
}

void AVFoundationMediaLoader::ItemStatusChanged(AVPlayerItemStatus status)
{
    // Taken before the flags can change, so that AfterObservation can tell the moment both became
    // true from later notifications.
    const bool wereBothReady = m_PlayerItemReady && m_AssetTracksReady;
    if (status == AVPlayerItemStatusFailed)
        ReportError(Format("Error decoding %s\n%s", m_Asset->URL().absoluteString.c_str(),
                           m_PlayerItem->errorDescription().c_str()));
    else if (status == AVPlayerItemStatusReadyToPlay && !m_AssetTracksReady)
        ReadAssetTracks();
    AfterObservation(wereBothReady);
}

// The item can become current before or after its status turns ready, so both observers go through
// AfterObservation. A null item leaves the flag as it is.
void AVFoundationMediaLoader::CurrentItemChanged(AVPlayerItem* item)
{
    const bool wereBothReady = m_PlayerItemReady && m_AssetTracksReady;
    if (item != nullptr)
        m_PlayerItemReady = true;
    AfterObservation(wereBothReady);
}

// Reads size, timing and alpha from the first video track of the asset itself, whose times are not
// rescaled. Without a video track m_AssetTracksReady stays false, and the loader never gets to
// ConfigureOutput.
void AVFoundationMediaLoader::ReadAssetTracks()
{
    const std::vector<std::shared_ptr<AVAssetTrack>> tracks = m_Asset->tracksWithMediaType(AVMediaTypeVideo);
    if (tracks.empty())
    {
        ReportError(Format("No video tracks found in %s", m_Asset->URL().absoluteString.c_str()));
        return;
    }
    const AVAssetTrack& track = *tracks[0];
    m_TrackWidth = track.naturalWidth;
    m_TrackHeight = track.naturalHeight;
    m_TimeScale = track.naturalTimeScale;
    m_Duration = CMTimeGetSeconds(track.timeRange.duration);
    m_FrameRate = track.nominalFrameRate;
    m_SourceHasAlpha = AVFoundationUtilities::VideoTrackHasAlpha(track);
    m_ReadChunkSize = ComputeReadChunkSize(track.estimatedDataRate, m_FrameRate);
    m_AssetTracksReady = true;
    m_CompositionRateMultiplier = 1;
    ScaleComposition(1);
    // Going through Varispeed and back makes this a real change of the property, since Prepare has
    // already set g_TimePitchAlgorithm.
    m_PlayerItem->setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmVarispeed);
    m_PlayerItem->setAudioTimePitchAlgorithm(g_TimePitchAlgorithm);
}

void AVFoundationMediaLoader::AfterObservation(bool wereBothReady)
{
    // Queues the setup only on the change to both ready; repeated notifications do nothing.
    if (m_PlayerItemReady && m_AssetTracksReady && !wereBothReady)
        RunOnMainQueue([](AVFoundationMediaLoader& loader) { loader.ConfigureOutput(); });
}

void AVFoundationMediaLoader::ConfigureOutput()
{
    // The queued step can find the item gone after Close, or an output already made; both end it
    // here.
    if (m_VideoOutput != nullptr || m_PlayerItem == nullptr)
        return;
    m_VideoOutput = std::make_unique<AVPlayerItemVideoOutput>(kCVPixelFormatType_32BGRA);
    m_PlayerItem->addOutput(m_VideoOutput.get());
    ConfigureAudioOutput();
    // Leaves only the first video track enabled, the one ReadAssetTracks took its values from.
    bool firstVideo = true;
    for (AVPlayerItemTrack& track : m_PlayerItem->tracks())
        if (track.assetTrack->mediaType == AVMediaTypeVideo)
        {
            track.enabled = firstVideo;
            firstVideo = false;
        }
    // Set before the callback, so that the callback already finds the loader ready.
    m_PlayerReady = true;
    if (m_ReadyCallback != nullptr)
        m_ReadyCallback(m_ReadyCallbackTarget);
    // A Play that came too early only left this flag, and it is honoured now.
    if (m_ShouldStartPlaying)
        Play();
}

// Routes each enabled audio track either through a tap into its audio source or, without a source,
// directly through the player. Tracks are disabled when there is no playback object or it does not
// want them. Returns true for a video without audio, false when a source or tap cannot be set up.
bool AVFoundationMediaLoader::ConfigureAudioOutput()
{
    const std::vector<std::shared_ptr<AVAssetTrack>> tracks =
        m_PlayerItem->asset()->tracksWithMediaType(AVMediaTypeAudio);
    if (tracks.empty())
        return true;
    AVFoundationVideoPlayback* playback = Playback();
    for (MTAudioProcessingTapRef tap : m_AudioTaps)
        CFRelease(tap);
    m_AudioTaps.assign(tracks.size(), nullptr);
    auto mix = std::make_shared<AVAudioMix>();
    bool needsDirect = false;
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const uint16_t index = uint16_t(i);
        const bool enabled = playback != nullptr && playback->IsAudioTrackEnabled(index);
        for (AVPlayerItemTrack& track : m_PlayerItem->tracks())
            if (track.assetTrack == tracks[i])
            {
                track.enabled = enabled;
                break;
            }
        if (!enabled)
            continue;
        if (!playback->HasAudioSource(index))
        {
            needsDirect = true;
            continue;
        }
        const CMFormatDescription& format = tracks[i]->formatDescriptions[0];
        if (!playback->SetupAudioSourceOutput(index, uint16_t(format.channelsPerFrame), format.sampleRate))
            return false;
        // m_PlayerPriv is the clientInfo TapInit receives while the tap is being created, so the
        // storage it returns can be fetched and given its track index right after.
        MTAudioProcessingTapCallbacks callbacks = {0,           m_PlayerPriv, &TapInit,   &TapFinalize,
                                                   &TapPrepare, nullptr,      &TapProcess};
        if (MTAudioProcessingTapCreate(&callbacks, kMTAudioProcessingTapCreationFlag_PreEffects, &m_AudioTaps[i]) !=
                0 ||
            m_AudioTaps[i] == nullptr)
            return false;
        AudioTapStorage* storage = static_cast<AudioTapStorage*>(MTAudioProcessingTapGetStorage(m_AudioTaps[i]));
        storage->trackIndex = index;
        m_TapStorages.push_back(storage);
        auto parameters = std::make_shared<AVAudioMixInputParameters>(tracks[i]);
        parameters->setAudioTapProcessor(m_AudioTaps[i]);
        mix->inputParameters.push_back(parameters);
    }
    // One directly played track is enough to give every track an entry, so entries can be indexed
    // by track number. With no entries the direct volume and mute setters do nothing.
    if (needsDirect)
        m_DirectAudioInfos.resize(tracks.size());
    m_PlayerItem->setAudioMix(mix);
    return true;
}

// Before the loader is ready this only records the wish, which ConfigureOutput carries out. A
// stored rate of 0 becomes 1, as playing at 0 would stand still.
void AVFoundationMediaLoader::Play()
{
    if (IsReady())
    {
        if (m_PlaybackRate == 0.0f)
            m_PlaybackRate = 1.0f;
        SetEffectivePlayerRate(m_PlaybackRate);
    }
    m_ShouldStartPlaying = true;
}

// m_PlaybackRate is kept, so the next Play resumes at the same rate.
void AVFoundationMediaLoader::Pause()
{
    if (m_Player != nullptr)
        m_Player->pause();
    m_ShouldStartPlaying = false;
}

void AVFoundationMediaLoader::Stop()
{
    if (IsReady())
    {
        m_Player->pause();
        // Passing doCallbacks with a null completion clears the stored seek callback, so an
        // earlier caller is not told about this rewind.
        SeekTo(kCMTimeZero, true, nullptr, nullptr, kCMTimeZero, kCMTimeZero);
    }
    m_ShouldStartPlaying = false;
}

void AVFoundationMediaLoader::SetLoop(bool loop)
{
    if (!IsReady())
        return;
    m_Looping = loop;
    // While looping the player must not pause at the end, or the rewind from PlayerReachedEnd
    // would leave it standing at the start.
    m_Player->setActionAtItemEnd(loop ? AVPlayerActionAtItemEndNone : AVPlayerActionAtItemEndPause);
}

// The rate is always stored but reaches the player only while playing is wanted; otherwise the
// next Play applies it.
void AVFoundationMediaLoader::SetPlaybackRate(float rate)
{
    m_PlaybackRate = rate;
    if (IsReady() && m_ShouldStartPlaying)
        SetEffectivePlayerRate(rate);
}

bool AVFoundationMediaLoader::CanStep() const
{
    return m_PlayerItem != nullptr && m_PlayerItem->canStepForward();
}

void AVFoundationMediaLoader::StepForwards()
{
    if (CanStep())
        m_PlayerItem->stepByCount(1);
}

// Splits the rate into a composition multiplier and a player rate through ChooseCompositionRate. A
// new multiplier changes what item times mean, so the position is saved on the asset's timeline,
// the composition is rescaled, and the player seeks back to that position before getting its rate.
void AVFoundationMediaLoader::SetEffectivePlayerRate(float rate)
{
    if (m_Player == nullptr)
        return;
    if (m_Composition == nullptr)
    {
        m_Player->setRate(rate);
        return;
    }
    const int32_t current = m_CompositionRateMultiplier;
    const CompositionRate chosen = ChooseCompositionRate(current, rate, m_ChangingCompositionRateMultiplier);
    if (chosen.multiplier == current && m_Player->rate() == chosen.playerRate)
        return;
    m_Player->pause();
    // Must use the old multiplier, before it is replaced: 3 s of item time at 4 is 12 s of the
    // asset, and after a change to 2 SeekTo asks the player for 6 s. A seek already pending keeps
    // its target, since the current time does not show it yet.
    if (!CMTIME_IS_VALID(m_PendingSeekTime))
        m_PendingSeekTime =
            CMTimeMultiply(m_PlayerItem != nullptr ? m_PlayerItem->currentTime() : kCMTimeZero, current);
    if (chosen.multiplier != current)
    {
        m_CompositionRateMultiplier = chosen.multiplier;
        // Until the seek completes, GetCurrentTime answers with the pending time and
        // PlayerReachedEnd is ignored.
        m_ChangingCompositionRateMultiplier = true;
        ScaleComposition(chosen.multiplier);
        m_PlayerItem->setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmVarispeed);
        m_PlayerItem->setAudioTimePitchAlgorithm(g_TimePitchAlgorithm);
    }
    // The slack is half a second per unit of rate, in item time: rate 8 at multiplier 4 allows 1
    // s. It lies only in the playing direction, so the position never jumps back against the
    // motion.
    const CMTime tolerance = CMTimeMakeWithSeconds(std::fabs(rate) * 0.5 / chosen.multiplier, GetTimeScale());
    SeekTo(m_PendingSeekTime, false, nullptr, nullptr, rate > 0.0f ? kCMTimeZero : tolerance,
           rate < 0.0f ? kCMTimeZero : tolerance);
    m_Player->setRate(chosen.playerRate);
}

// Seeks to a time on the asset's timeline. With doCallbacks the stored completion is replaced,
// even by null; internal seeks pass false and leave it untouched. The tolerances go to the player
// as they are, in item time.
void AVFoundationMediaLoader::SeekTo(CMTime time, bool doCallbacks, Callback completion, void* completionTarget,
                                     CMTime toleranceBefore, CMTime toleranceAfter)
{
    if (doCallbacks)
    {
        m_SeekCompletedCallback = completion;
        m_SeekCompletedCallbackTarget = completion != nullptr ? completionTarget : nullptr;
    }
    // Stays valid until the seek finishes. Without a player it is only remembered.
    m_PendingSeekTime = time;
    if (m_Player == nullptr)
        return;
    std::weak_ptr<AVFoundationMediaLoader> weak = weak_from_this();
    m_Player->seekToTime(DivideCMTime(time, m_CompositionRateMultiplier), toleranceBefore, toleranceAfter,
                         [weak, doCallbacks](bool finished)
                         {
                             std::shared_ptr<AVFoundationMediaLoader> self = weak.lock();
                             // An interrupted seek reports false; clearing the pending time then
                             // would lose the target of the seek that replaced it.
                             if (!finished || self == nullptr)
                                 return;
                             self->RunOnMainQueue(
                                 [doCallbacks](AVFoundationMediaLoader& loader)
                                 {
                                     // Cleared before the rate is applied again, so that
                                     // SetEffectivePlayerRate starts from the player's actual
                                     // position. Applying it again picks up a rate set while the
                                     // composition was changing.
                                     loader.m_PendingSeekTime = kCMTimeInvalid;
                                     if (loader.m_ChangingCompositionRateMultiplier)
                                     {
                                         loader.m_ChangingCompositionRateMultiplier = false;
                                         loader.SetEffectivePlayerRate(loader.m_PlaybackRate);
                                     }
                                     if (doCallbacks && loader.m_SeekCompletedCallback != nullptr)
                                         loader.m_SeekCompletedCallback(loader.m_SeekCompletedCallbackTarget);
                                 });
                         });
}

void AVFoundationMediaLoader::SeekTo(CMTime time)
{
    SeekTo(time, false, nullptr, nullptr, kCMTimeZero, kCMTimeZero);
}

// Gives the time on the asset's timeline: item time 3 s at multiplier 4 is 12 s. During a change
// of multiplier the item's own time is unreliable, so the seek target is returned.
CMTime AVFoundationMediaLoader::GetCurrentTime() const
{
    if (!IsReady())
        return kCMTimeZero;
    if (m_ChangingCompositionRateMultiplier)
        return m_PendingSeekTime;
    return CMTimeMultiply(m_PlayerItem != nullptr ? m_PlayerItem->currentTime() : kCMTimeZero,
                          m_CompositionRateMultiplier);
}

void AVFoundationMediaLoader::PlayerReachedEnd()
{
    // An end notice during rescaling belongs to the changing composition and must neither loop nor
    // be reported.
    if (m_ChangingCompositionRateMultiplier)
        return;
    if (m_Looping)
        SeekTo(kCMTimeZero);
    // Reported on each pass when looping, not only when playback finally ends.
    RunOnMainQueue(
        [](AVFoundationMediaLoader& loader)
        {
            if (loader.m_ReachedEndCallback != nullptr)
                loader.m_ReachedEndCallback(loader.m_ReachedEndCallbackTarget);
        });
}

void AVFoundationMediaLoader::HandleStallNotification()
{
    const CMTime now = GetCurrentTime();
    WarningStringMsg(
        "Video playback stalled at %.2fs. Forcing resume.\n\nUnable to maintain real-time playback of clip.",
        CMTimeGetSeconds(now));
    // Seeking to the present position makes the player fetch data there again.
    SeekTo(now);
}

// Takes a time on the asset's timeline. Null means there is no new frame for it, not an error; a
// returned buffer carries a reference the caller has to release.
CVPixelBufferRef AVFoundationMediaLoader::copyPixelBufferForItemTime(CMTime time)
{
    if (m_VideoOutput == nullptr)
        return nullptr;
    const CMTime itemTime = DivideCMTime(time, m_CompositionRateMultiplier);
    if (!m_VideoOutput->hasNewPixelBufferForItemTime(itemTime))
        return nullptr;
    return m_VideoOutput->copyPixelBufferForItemTime(itemTime);
}

void AVFoundationMediaLoader::SetErrorCallback(ErrorCallback callback, void* target)
{
    m_ErrorCallback = callback;
    m_ErrorCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReadyCallback(Callback callback, void* target)
{
    m_ReadyCallback = callback;
    m_ReadyCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReachedEndCallback(Callback callback, void* target)
{
    m_ReachedEndCallback = callback;
    m_ReachedEndCallbackTarget = target;
}

core::string AVFoundationMediaLoader::GetAudioLanguageCode(uint16_t track) const
{
    if (m_Asset == nullptr)
        return core::string();
    const auto tracks = m_Asset->tracksWithMediaType(AVMediaTypeAudio);
    return track < tracks.size() ? core::string(tracks[track]->languageCode.c_str()) : core::string();
}

uint16_t AVFoundationMediaLoader::GetNumAudioChannels(uint16_t track) const
{
    if (m_Asset == nullptr)
        return 0;
    const auto tracks = m_Asset->tracksWithMediaType(AVMediaTypeAudio);
    if (track >= tracks.size() || tracks[track]->formatDescriptions.empty())
        return 0;
    return uint16_t(tracks[track]->formatDescriptions[0].channelsPerFrame);
}

// Has no checks of its own: both callers have already tested the item and the track number.
void AVFoundationMediaLoader::ReplaceAudioMixVolume(uint16_t track, float volume)
{
    const auto tracks = m_PlayerItem->asset()->tracksWithMediaType(AVMediaTypeAudio);
    auto parameters = std::make_shared<AVAudioMixInputParameters>(tracks[track]);
    parameters->setVolumeAtTime(volume, kCMTimeZero);
    auto mix = std::make_shared<AVAudioMix>();
    mix->inputParameters.push_back(parameters);
    m_PlayerItem->setAudioMix(mix);
}

void AVFoundationMediaLoader::SetDirectAudioVolume(float volume, uint16_t track)
{
    if (track >= m_DirectAudioInfos.size() || m_PlayerItem == nullptr ||
        track >= m_PlayerItem->asset()->tracksWithMediaType(AVMediaTypeAudio).size() ||
        m_DirectAudioInfos[track].volume == volume)
        return;
    // Stored even while muted, so that unmuting brings back the latest volume: 0.5 set during mute
    // is heard only after it ends.
    m_DirectAudioInfos[track].volume = volume;
    if (m_DirectAudioInfos[track].mute != 0.0f)
        return;
    ReplaceAudioMixVolume(track, volume);
}

float AVFoundationMediaLoader::GetDirectAudioVolume(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() ? m_DirectAudioInfos[track].volume : 0.0f;
}

void AVFoundationMediaLoader::SetDirectAudioMute(bool mute, uint16_t track)
{
    if (track >= m_DirectAudioInfos.size() || m_PlayerItem == nullptr ||
        track >= m_PlayerItem->asset()->tracksWithMediaType(AVMediaTypeAudio).size() ||
        (m_DirectAudioInfos[track].mute != 0.0f) == mute)
        return;
    m_DirectAudioInfos[track].mute = mute ? 1.0f : 0.0f;
    // Muting sends 0 to the mix but leaves the stored volume, which unmuting then uses.
    ReplaceAudioMixVolume(track, mute ? 0.0f : m_DirectAudioInfos[track].volume);
}

bool AVFoundationMediaLoader::GetDirectAudioMute(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() && m_DirectAudioInfos[track].mute != 0.0f;
}

bool AVFoundationMediaLoader::shouldWaitForLoadingOfRequestedResource(AVAssetResourceLoader*,
                                                                      AVAssetResourceLoadingRequest* request)
{
    // The adapter lives only for this call. m_ReadChunkSize is still 0 for requests that come
    // before ReadAssetTracks has computed it.
    LoadingRequestAdapter adapter(*request);
    return ServeVideoByteRange(adapter, m_DataProvider, m_ReadChunkSize);
}

// Silences the taps without taking the player apart: the loader forgets its owner and each tap in
// the current mix is told to stop.
void AVFoundationMediaLoader::StopOutput()
{
    m_PlayerPriv = nullptr;
    if (m_PlayerItem == nullptr || m_PlayerItem->audioMix() == nullptr)
        return;
    for (const auto& parameters : m_PlayerItem->audioMix()->inputParameters)
        if (MTAudioProcessingTapRef tap = parameters->audioTapProcessor())
            StopAudioTap(static_cast<AudioTapStorage*>(MTAudioProcessingTapGetStorage(tap)));
}

// Cuts the ways back into the loader first, then releases the objects. The null tests let it run
// on a loader that was only partly opened. As the destructor calls it too, it must not use
// shared_from_this.
void AVFoundationMediaLoader::Close()
{
    if (m_Player != nullptr)
        m_Player->pause();
    for (NSObserverToken* token : {&m_EndObserver, &m_StallObserver})
        if (*token != 0)
        {
            NSNotificationCenter::defaultCenter().removeObserver(*token);
            *token = 0;
        }
    if (m_PlayerItem != nullptr)
        m_PlayerItem->setStatusObserver(nullptr);
    // Has to precede the removal of the item below, which would otherwise call the observer in the
    // middle of the teardown.
    if (m_Player != nullptr)
        m_Player->setCurrentItemObserver(nullptr);
    // The resource loader was given a plain pointer to this object, so it is cleared while the
    // asset still exists.
    if (m_Asset != nullptr)
        m_Asset->resourceLoader().setDelegate(nullptr, 0);
    // The item was handed a raw pointer to the output, so it is detached before the output is
    // destroyed.
    if (m_PlayerItem != nullptr && m_VideoOutput != nullptr)
        m_PlayerItem->removeOutput(m_VideoOutput.get());
    if (m_Player != nullptr)
        m_Player->replaceCurrentItemWithPlayerItem(nullptr);
    for (MTAudioProcessingTapRef tap : m_AudioTaps)
        CFRelease(tap);
    m_AudioTaps.clear();
    // The storages were obtained from the taps and are only borrowed here, so the pointers are
    // dropped, not freed.
    m_TapStorages.clear();
    m_VideoOutput.reset();
    m_Asset.reset();
    if (m_PlayerItem != nullptr)
        m_PlayerItem->setAudioMix(nullptr); // the mix's references to the taps go with it
    m_PlayerItem.reset();
    m_Composition.reset();
    m_Player.reset();
    m_CompositionRateMultiplier = 0;
    m_PendingSeekTime = kCMTimeInvalid;
    m_ChangingCompositionRateMultiplier = false;
    {
        // Deleting and nulling under one lock means that a reader holding it finds either a live
        // provider or null.
        std::lock_guard<std::mutex> lock(m_DataProvider.lock);
        if (m_DataProvider.provider != nullptr)
        {
            VideoDataProvider* provider = m_DataProvider.provider;
            ORRERY_DELETE(provider, kMemVideo);
            m_DataProvider.provider = nullptr;
        }
    }
    m_TrackWidth = m_TrackHeight = 0;
    m_Duration = 0;
    m_SourceHasAlpha = m_PlayerReady = m_PlayerItemReady = m_AssetTracksReady = m_ShouldStartPlaying = m_Looping =
        m_Initialized = false;
    m_FailedLoadTracksAttempts = 0;
    m_Status = 0;
    m_ErrorCallback = nullptr;
    m_ReadyCallback = m_ReachedEndCallback = m_SeekCompletedCallback = nullptr;
    m_ErrorCallbackTarget = m_ReadyCallbackTarget = m_ReachedEndCallbackTarget = m_SeekCompletedCallbackTarget =
        nullptr;
}
