#pragma once
// The video loader's work apart from playback control: its audio processing
// taps, which take each decoded block of a track away from the platform's
// output and queue it, interleaved, to the track's audio source; the serving
// of a local file window in byte ranges read into pooled buffers; and the
// media-time and rate arithmetic the loader's seeks and rates rely on.
//
//   AVFoundationVideoPlayback playback;                 // the owner: a VideoPlayback
//   AudioTapStorage* tap = AVFoundationVideoPlayback::PlayerPriv::InitializeAudioTap(&playback.m_Priv);
//   PrepareAudioTap(tap, 4096, 2);                      // once, sizes the interleave buffer
//   ProcessAudioTap(tap, 1024, sourceAudio);            // the platform's audio thread
//   StopAudioTap(tap);                                  // the owner detaches; waits for a call in progress
//   FinalizeAudioTap(tap);
//
//   VideoByteRangeRequest& request = ...;               // the platform's "orreryvideo" request
//   ServeVideoByteRange(request, provider, providerLock, ComputeReadChunkSize(8000000, 25));
//
// Threading: taps run on the platform's audio thread, byte ranges on the
// high-priority queue; StopAudioTap and the provider's destruction on the main
// thread, under the same provider lock that every read takes.
#include "Modules/Audio/Public/VideoPlayback.h"
#include "Platform/CoreMedia/CMTime.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class VideoDataProvider;

// The least owner of a loader: its record that the taps receive as client information.
class AVFoundationVideoPlayback : public VideoPlayback
{
public:
    struct PlayerPriv
    {
        AVFoundationVideoPlayback* playback = nullptr;
    };
    AVFoundationVideoPlayback() { m_Priv.playback = this; }

    PlayerPriv m_Priv;
};

struct AudioTapStorage
{
    AVFoundationVideoPlayback::PlayerPriv* client = nullptr;
    dynamic_array<float> interleave;
    uint16_t trackIndex = 0;
    // release on store, acquire on load: a tap that sees the flag no longer calls the owner.
    std::atomic<bool> stopped{false};
    // Tap calls in progress; StopAudioTap waits for it to fall to 0.
    std::atomic<int32_t> callsInProgress{0};

    AudioTapStorage() : interleave(kMemVideo) {}
};

// The decoded block the platform hands a tap: one float channel per buffer.
struct VideoTapSourceAudio
{
    bool fetched = true;         // false: the platform could not fetch the source audio
    bool timeRangeValid = true;  // start and duration valid, epoch 0, duration not negative
    bool durationIsZero = false; // a discontinuity (seek, loop): the queues are cleared
    float* const* buffers = nullptr;
    uint32_t bufferCount = 0;
    uint32_t* bufferByteSizes = nullptr; // set to 0 when the tap takes the block
};

AudioTapStorage* InitializeAudioTap(AVFoundationVideoPlayback::PlayerPriv* client);
void PrepareAudioTap(AudioTapStorage* tap, uint32_t maxFrames, uint32_t channelsPerFrame);
// Returns the frames left for the platform to play: 0 when the tap took them.
uint32_t ProcessAudioTap(AudioTapStorage* tap, uint32_t frames, VideoTapSourceAudio& source);
void StopAudioTap(AudioTapStorage* tap);
void FinalizeAudioTap(AudioTapStorage* tap);

namespace AVFoundationVideoPlaybackTaps
{
using ::FinalizeAudioTap;
using ::InitializeAudioTap;
using ::PrepareAudioTap;
using ::ProcessAudioTap;
} // namespace AVFoundationVideoPlaybackTaps

// A byte-range request of the platform player for an "orreryvideo" URL.
class VideoByteRangeRequest
{
public:
    // The data object handed over: no copy; `release` runs when the player lets go of it.
    struct Data
    {
        const void* bytes;
        uint64_t length;
        std::function<void()> release;
    };
    virtual ~VideoByteRangeRequest() = default;
    virtual std::string GetURLScheme() const = 0;
    virtual bool HasContentInformationRequest() const = 0;
    virtual void SetContentInformation(const char* contentType, uint64_t contentLength, bool byteRangeAccess) = 0;
    virtual bool HasDataRequest() const = 0;
    virtual uint64_t GetRequestedOffset() const = 0;
    virtual uint64_t GetRequestedLength() const = 0;
    // Takes the data; the request runs its release when the player is done with it.
    virtual void RespondWithData(Data data) = 0;
    virtual bool IsCancelled() const = 0;
    virtual void FinishLoading() = 0;
};

// The provider the serving reads, cleared (under the lock) when the loader closes.
struct VideoServedWindow
{
    std::mutex lock;
    VideoDataProvider* provider = nullptr; // guarded by lock
};

// false: refused (another scheme, or a read that delivered nothing); true: answered, or left open.
bool ServeVideoByteRange(VideoByteRangeRequest& request, VideoServedWindow& window, uint64_t readChunkSize);

// Bytes per read, from the video track's data rate (bits per second) and frame rate:
// the power of two nearest one frame's data, within 128 KiB and 16 MiB.
uint64_t ComputeReadChunkSize(float estimatedDataRate, double frameRate);

// `time` divided by `divisor`, exact where the scaled time scale fits.
CMTime DivideCMTime(CMTime time, int32_t divisor);

// The composition multiplier and player rate for a requested rate: fast rates
// compress the timeline by a power of two so the player's rate stays within 2.
struct CompositionRate
{
    int32_t multiplier;
    float playerRate;
};
CompositionRate ChooseCompositionRate(int32_t currentMultiplier, float rate, bool changingMultiplier);
