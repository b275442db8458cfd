#pragma once
// Decoded video audio played through the sound kit: a single-reader,
// single-writer ring of float samples that the video side fills, read by a kit
// generator DSP on the mixer thread, with short fades over every break in the
// data (start, underrun, skip).
//
//   VideoAudioData sink(2, 48000);                   // ring of 524288 bytes
//   sink.InitFMOD();                                 // a paused-free kit channel plays it
//   sink.GetRingbuffer().WriteFrames(samples, frames);   // the writer's thread
//   sink.SkipQueuedSampleFrames();                   // the writer dropped its queue
//   sink.ReleaseFMOD();
//
// Threading: the ring's writer on its own thread; GetSampleFrames and the fades
// on the kit's mixer thread; InitFMOD and ReleaseFMOD on the main thread.
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Platform/AudioKit/AudioKit.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Byte ring with a power-of-two capacity; positions are free-running 32-bit
// byte counts (the fill is write - read), each side advancing only its own
// with a barrier add.
class Ringbuffer
{
public:
    explicit Ringbuffer(uint32_t capacityBytes);
    ~Ringbuffer();
    Ringbuffer(const Ringbuffer&) = delete;
    Ringbuffer& operator=(const Ringbuffer&) = delete;

    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetReadPosition() const { return m_Read.load(std::memory_order_acquire); }
    uint32_t GetWritePosition() const { return m_Write.load(std::memory_order_acquire); }
    uint32_t GetFill() const { return GetWritePosition() - GetReadPosition(); }
    uint8_t* GetStorage() const { return m_Storage; }
    void AdvanceRead(uint32_t bytes) { m_Read.fetch_add(bytes, std::memory_order_acq_rel); }
    void AdvanceWrite(uint32_t bytes) { m_Write.fetch_add(bytes, std::memory_order_acq_rel); }

    // The writer: whole frames of `channels` floats, skipping a tail shorter
    // than a frame before the end of the storage (the reader skips it too).
    // Returns the frames written (as many as fit).
    uint32_t WriteFrames(const float* samples, uint32_t frames, uint32_t channels);

private:
    uint8_t* m_Storage = nullptr;
    uint32_t m_Capacity = 0;
    std::atomic<uint32_t> m_Read{0};
    std::atomic<uint32_t> m_Write{0};
};

namespace RingbufferTemplates
{
// Reads up to `count` samples in whole frames of `channels`; returns the samples read.
uint32_t ReadValuesFromRingBuffer(Ringbuffer& ring, float* destination, uint32_t count, uint32_t channels);
// Writes up to `count` samples in whole frames of `channels`, in at most two
// stretches (a tail shorter than a frame before the storage end is skipped);
// returns the samples written.
uint32_t WriteValuesToRingBuffer(Ringbuffer& ring, const float* values, uint32_t count, uint32_t channels);
} // namespace RingbufferTemplates

// Fades of 64 frames over raised-cosine gains.
class DiscontinuityHandler
{
public:
    explicit DiscontinuityHandler(uint16_t channels) : m_Channels(channels) {}
    uint32_t FadeSampleCount() const { return 64u * m_Channels; }
    // The last up to 64 frames of src, fading down, written to dst; a fade-in is due next.
    void ApplyFadeOut(const float* src, uint32_t sampleCount, float* dst);
    void ApplyFadeIn(float* samples, uint32_t sampleCount);
    bool IsFadeInPending() const { return m_FadeInPending; }

private:
    float Gain(uint32_t frame, float step, bool mirrored) const;

    uint16_t m_Channels;
    bool m_FadeInPending = true;
};

class VideoAudioData
{
public:
    VideoAudioData(uint32_t channels, uint32_t sampleRate);
    virtual ~VideoAudioData();
    VideoAudioData(const VideoAudioData&) = delete;
    VideoAudioData& operator=(const VideoAudioData&) = delete;

    bool InitFMOD();
    void ReleaseFMOD();
    // Drops every whole frame queued now, the first 64 of them faded out.
    void SkipQueuedSampleFrames();
    static FMOD_RESULT PCMReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length,
                                       int inchannels, int outchannels);
    // Fills `count` samples of out from the ring, fading at every break.
    bool GetSampleFrames(float* out, uint32_t count);

    Ringbuffer& GetRingbuffer() { return m_Ring; }
    uint32_t GetChannelCount() const { return m_Channels; }
    uint64_t GetSkipCount() const { return m_Skip.load(std::memory_order_acquire); }
    const SoundChannel& GetChannel() const { return m_Channel; }
    FMOD::DSP* GetDSP() const { return m_Dsp; }

    std::atomic<bool> m_SourceGone{false};

private:
    uint32_t m_Channels;
    uint32_t m_SampleRate;
    Ringbuffer m_Ring;
    FMOD::DSP* m_Dsp = nullptr;
    SoundChannel m_Channel;
    std::atomic<uint64_t> m_Skip{0};
    DiscontinuityHandler m_Fades;
};

// The ring a sink for `channels` at `sampleRate` gets: the largest power of two
// strictly below channels × rate × 8 bytes.
uint32_t VideoAudioRingCapacity(uint32_t channels, uint32_t sampleRate);
