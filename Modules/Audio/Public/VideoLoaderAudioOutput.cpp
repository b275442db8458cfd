/*
 * Moves decoded audio from the platform's taps to a playback's track queues, serves byte ranges of
 * a video file, and does the rate and time arithmetic for the loader. A tap is initialized,
 * prepared, processed block by block, stopped and then finalized; stopping must come before
 * finalizing, because a call in progress still uses the tap record. The byte-range serving shares
 * no state with the taps: it reads through the window's provider under the window's lock, one
 * chunk at a time.
 */
#include "Modules/Audio/Public/VideoLoaderAudioOutput.h"

#include "Modules/Audio/Public/VideoBufferManager.h"
#include "Modules/Audio/Public/VideoDataProvider.h"
#include "Runtime/Allocator/MemoryMacros.h"

#include <algorithm>
#include <cmath>

namespace video_loader_output_detail
{
const char* const kVideoScheme = "orreryvideo";
const char* const kVideoContentType = "public.mpeg-4";
// These two apply when the caller passes a chunk size of 0: reads of 4 MiB, and no further read
// once 8 MiB have been delivered.
const uint64_t kDefaultReadChunk = 0x400000;
const uint64_t kDefaultAnswerLimit = 0x800000;

// Counts a tap call for StopAudioTap to wait on.
class TapCallScope
{
public:
    explicit TapCallScope(AudioTapStorage* tap) : m_Tap(tap)
    {
        // seq_cst: paired with StopAudioTap's store and load, either this call
        // sees the stopped flag or the stop sees this call and waits for it.
        m_Tap->callsInProgress.fetch_add(1, std::memory_order_seq_cst);
    }
    // release: everything this call did happens before the stop's wait ends.
    ~TapCallScope() { m_Tap->callsInProgress.fetch_sub(1, std::memory_order_release); }

private:
    AudioTapStorage* m_Tap;
};
} // namespace video_loader_output_detail
using namespace video_loader_output_detail;

AudioTapStorage* InitializeAudioTap(AVFoundationVideoPlayback::PlayerPriv* client)
{
    AudioTapStorage* tap = ORRERY_NEW_ALIGNED(AudioTapStorage, kMemVideo, 16)();
    tap->client = client;
    return tap;
}

// Sizes the buffer ahead of processing, because ProcessAudioTap does not grow it and leaves a
// block to the platform when it is too small. It only grows: 4096 frames of 2 channels need 8192
// floats.
void PrepareAudioTap(AudioTapStorage* tap, uint32_t maxFrames, uint32_t channelsPerFrame)
{
    const size_t values = size_t(maxFrames) * channelsPerFrame;
    if (tap->interleave.size() < values)
        tap->interleave.resize_initialized(values);
}

uint32_t ProcessAudioTap(AudioTapStorage* tap, uint32_t frames, VideoTapSourceAudio& source)
{
    TapCallScope call(tap);
    if (!source.fetched)
        return 0;
    // seq_cst: see TapCallScope.
    const bool stopped = tap->stopped.load(std::memory_order_seq_cst);
    VideoPlayback* playback = tap->client != nullptr ? tap->client->playback : nullptr;
    if (!stopped && source.timeRangeValid && source.durationIsZero)
    {
        if (playback != nullptr)
            playback->ClearAudioSourceQueues();
        return frames;
    }
    const uint32_t bufferCount = source.bufferCount;
    if (tap->interleave.size() < size_t(bufferCount) * frames)
        return frames;
    float* interleave = tap->interleave.data();
    for (uint32_t buffer = 0; buffer < bufferCount; ++buffer)
    {
        // One buffer per channel becomes interleaved frames: with 2 buffers, frame 3 of buffer 1
        // lands at index 3 * 2 + 1 = 7.
        const float* channel = source.buffers[buffer];
        for (uint32_t frame = 0; frame < frames; ++frame)
            interleave[size_t(frame) * bufferCount + buffer] = channel[frame];
        // Emptied even when the tap is stopped, so a block that arrives during the stop is
        // silenced and not handed back to the platform.
        source.bufferByteSizes[buffer] = 0;
    }
    if (stopped || playback == nullptr)
        return 0;
    // The bridge reads frames × the track's channel count values: a block with
    // fewer buffers than that would be read past what was interleaved.
    const uint16_t track = tap->trackIndex;
    if (track < playback->m_AudioTrackOutputs.size() && playback->m_AudioTrackOutputs[track].channelCount > bufferCount)
        return 0;
    playback->QueueAudioSourceSamples(track, interleave, frames);
    return 0;
}

void StopAudioTap(AudioTapStorage* tap)
{
    if (tap == nullptr)
        return;
    // seq_cst: see TapCallScope.
    tap->stopped.store(true, std::memory_order_seq_cst);
    // acquire: the finished call's work happens before the owner frees its record.
    while (tap->callsInProgress.load(std::memory_order_acquire) != 0)
        ;
}

void FinalizeAudioTap(AudioTapStorage* tap)
{
    if (tap != nullptr)
        ORRERY_DELETE(tap, kMemVideo);
}

bool ServeVideoByteRange(VideoByteRangeRequest& request, VideoServedWindow& window, uint64_t readChunkSize)
{
    if (request.GetURLScheme() != kVideoScheme)
        return false;
    if (request.HasContentInformationRequest())
    {
        uint64_t size = 0;
        {
            // The lock is held for the size query and for each single read, not for the whole
            // answer, so closing the loader waits for one read at most.
            std::lock_guard<std::mutex> lock(window.lock);
            if (window.provider != nullptr)
                size = window.provider->GetSize();
        }
        request.SetContentInformation(kVideoContentType, size, true);
    }
    if (!request.HasDataRequest())
        return true;
    const uint64_t requested = request.GetRequestedLength();
    uint64_t remaining = requested;
    uint64_t offset = request.GetRequestedOffset();
    const uint64_t chunk = readChunkSize != 0 ? readChunkSize : kDefaultReadChunk;
    const uint64_t limit = readChunkSize != 0 ? 8 * readChunkSize : kDefaultAnswerLimit;
    for (;;)
    {
        const uint64_t wanted = std::min(chunk, remaining);
        void* buffer = VideoBufferManager::Checkout(wanted);
        uint64_t got = 0;
        {
            // A closed loader has cleared the provider: nothing is read.
            std::lock_guard<std::mutex> lock(window.lock);
            if (window.provider != nullptr)
                got = window.provider->Read(offset, wanted, buffer);
        }
        VideoByteRangeRequest::Data data = {buffer, got, [buffer, got]() { VideoBufferManager::Checkin(buffer, got); }};
        // No bytes for a non-zero wish means a closed window or a read that gave nothing. The
        // buffer is returned here because the request never receives it. A request for 0 bytes
        // goes on and is answered with empty data.
        if (got == 0 && wanted != 0)
        {
            data.release();
            return false;
        }
        request.RespondWithData(std::move(data));
        if (got == remaining || request.IsCancelled())
            break;
        remaining -= got;
        offset += got;
        // Ends a long request early: with chunks of 262144 bytes it is finished once 2097152 bytes
        // are delivered, even if more were requested.
        if (requested - remaining >= limit)
            break;
    }
    request.FinishLoading();
    return true;
}

uint64_t ComputeReadChunkSize(float estimatedDataRate, double frameRate)
{
    const double perFrame = double(estimatedDataRate) / frameRate;
    // Explicit saturation: a zero frame rate gives the largest value, not an undefined conversion.
    const uint32_t bytes = !(perFrame > 0.0) ? (std::isinf(perFrame) || std::isnan(perFrame) ? 0xFFFFFFFFu : 0u)
                           : perFrame >= 4294967295.0 ? 0xFFFFFFFFu
                                                      : uint32_t(perFrame);
    // Copies the highest set bit of bytes - 1 into all lower bits, so adding 1 gives the next
    // power of two. For 320000 that is 524288; its half, 262144, is nearer (57856 away against
    // 204288) and is chosen. Zero wraps round to 0 and is raised to 131072 by the lower bound.
    uint32_t power = bytes - 1;
    power |= power >> 1;
    power |= power >> 2;
    power |= power >> 4;
    power |= power >> 8;
    power |= power >> 16;
    power += 1;
    const uint32_t half = power / 2;
    uint32_t nearest = (bytes - half < power - bytes) ? half : power;
    nearest = std::max<uint32_t>(nearest, 0x20000);
    return std::min<uint32_t>(nearest, 0x1000000);
}

CMTime DivideCMTime(CMTime time, int32_t divisor)
{
    // A checked 64-bit product: a time scale that no longer fits takes the float path.
    const int64_t scaled = int64_t(time.timescale) * int64_t(divisor);
    if (scaled > 0 && scaled <= INT32_MAX && CMTIME_IS_VALID(time))
    {
        // Growing the time scale leaves the value exact: 600/600 divided by 4 becomes 600/2400, or
        // 0.25 s.
        CMTime result = CMTimeMake(time.value, CMTimeScale(scaled));
        result.flags = time.flags;
        result.epoch = time.epoch;
        if (CMTIME_IS_VALID(result))
            return result;
    }
    if (divisor != 0)
        return CMTimeMultiplyByFloat64(time, 1.0 / double(divisor));
    // Only a zero divisor gets this far. Times that are not numeric stay as they are, zero by zero
    // is invalid, and the rest become an infinity with the sign of the time.
    if (!CMTIME_IS_NUMERIC(time))
        return time;
    if (time.value == 0)
        return kCMTimeInvalid;
    return (time.value > 0) == (time.timescale > 0) ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
}

CompositionRate ChooseCompositionRate(int32_t currentMultiplier, float rate, bool changingMultiplier)
{
    const float magnitude = std::fabs(rate);
    int32_t multiplier = currentMultiplier;
    // The multiplier changes only when the rate leaves its band, so small rate changes do not
    // rebuild it: at multiplier 4, rate 3 keeps 4 and plays at 0.75.
    if (!changingMultiplier && ((currentMultiplier >= 2 && magnitude <= float(currentMultiplier / 2)) ||
                                magnitude > 2.0f * float(currentMultiplier)))
    {
        // Rounds the exponent to the nearest whole number, at least 0: rate 5 from multiplier 1
        // has log2 2.32, giving multiplier 4 and player rate 1.25. Rate 0 gives multiplier 1.
        const double exponent = std::floor(std::max(std::log2(double(magnitude)), 0.0) + 0.5);
        multiplier = int32_t(std::pow(2.0, exponent));
    }
    return {multiplier, multiplier != 0 ? rate / float(multiplier) : rate};
}
