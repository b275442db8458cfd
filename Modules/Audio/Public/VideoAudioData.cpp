/*
 * Moves float samples from a video writer to the sound kit without locks, and shapes the joins
 * where data starts, stops or is dropped. InitFMOD registers a DSP whose user data is the sink;
 * the kit then calls PCMReadCallback, which passes its buffer to GetSampleFrames to fill from the
 * ring. The writer does not discard audio by moving the read position: it raises m_Skip, and
 * GetSampleFrames works that count off. A fade-out leaves a fade-in due, so the fade state carries
 * over from one callback to the next.
 */
#include "Modules/Audio/Public/VideoAudioData.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Allocator/MemoryMacros.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace video_audio_detail
{
// Kit failures are reported under the source's path: the sink belongs to it.
const char* const kVideoAudioFile = "Modules/Audio/Public/AudioSource";

// w[k] = 0.5 - 0.5 cos(k pi / 64): 0 at k = 0, rising to about 0.9994.
const float* GetFadeInCurve()
{
    // Built on the first call; C++ runs the initialisation of a local static once even when
    // threads race to it.
    static const struct Curve
    {
        float w[64];
        Curve()
        {
            for (int k = 0; k < 64; ++k)
                w[k] = float(0.5 - 0.5 * std::cos(double(k) * M_PI / 64.0));
        }
    } s_Curve;
    return s_Curve.w;
}
} // namespace video_audio_detail
using namespace video_audio_detail;

// The capacity must be zero or a power of two, because positions are masked with capacity - 1. A
// failed allocation leaves capacity 0, which the read and write functions treat as a ring that
// holds nothing.
Ringbuffer::Ringbuffer(uint32_t capacityBytes) : m_Capacity(capacityBytes)
{
    m_Storage = static_cast<uint8_t*>(ORRERY_MALLOC_ALIGNED(kMemAudio, capacityBytes, 16));
    if (m_Storage == nullptr)
        m_Capacity = 0;
}

Ringbuffer::~Ringbuffer()
{
    if (m_Storage != nullptr)
        ORRERY_FREE(kMemAudio, m_Storage);
}

uint32_t Ringbuffer::WriteFrames(const float* samples, uint32_t frames, uint32_t channels)
{
    const uint32_t frameBytes = channels * 4u;
    uint32_t written = 0;
    while (written < frames && m_Capacity >= frameBytes && frameBytes != 0)
    {
        const uint32_t write = GetWritePosition();
        // Unsigned subtraction keeps the fill right after the counters wrap: write 16 and read
        // 0xFFFFFFF0 give 32 bytes queued.
        const uint32_t space = m_Capacity - (write - GetReadPosition());
        const uint32_t toEnd = m_Capacity - (write & (m_Capacity - 1));
        // With 6 channels a frame is 24 bytes. In a 64-byte ring with write at 48 only 16 bytes
        // remain, so the writer needs 16 + 24 = 40 free bytes to skip the tail and still place a
        // frame.
        if (toEnd < frameBytes)
        {
            // A frame never straddles the end of the storage.
            if (space < toEnd + frameBytes)
                break;
            AdvanceWrite(toEnd);
            continue;
        }
        const uint32_t fit = std::min(std::min(toEnd, space) / frameBytes, frames - written);
        if (fit == 0)
            break;
        // The copy must come before AdvanceWrite, whose release makes the samples visible to a
        // reader that acquires the new position.
        std::memcpy(m_Storage + (write & (m_Capacity - 1)), samples + size_t(written) * channels, fit * frameBytes);
        AdvanceWrite(fit * frameBytes);
        written += fit;
    }
    return written;
}

namespace RingbufferTemplates
{
// Copies up to the storage end, then once more from wherever that leaves the read position. Take a
// 64-byte ring, 24-byte frames, read 24, write 88 and 12 values wanted: the first pass sees 40
// bytes, copies 24 and advances 40 past the tail; the second copies 24 from the start, giving 12
// samples.
uint32_t ReadValuesFromRingBuffer(Ringbuffer& ring, float* destination, uint32_t count, uint32_t channels)
{
    const uint32_t capacity = ring.GetCapacity();
    const uint32_t frameBytes = channels * 4u;
    if (capacity == 0 || frameBytes == 0)
        return 0;
    const uint32_t wanted = count * 4u;
    uint8_t* out = reinterpret_cast<uint8_t*>(destination);
    uint32_t read = ring.GetReadPosition();
    uint32_t available = std::min(capacity - (read & (capacity - 1)), ring.GetWritePosition() - read);
    const uint32_t first = std::min(available, wanted);
    uint32_t copied = first / frameBytes * frameBytes;
    std::memcpy(out, ring.GetStorage() + (read & (capacity - 1)), copied);
    if (copied == wanted)
    {
        ring.AdvanceRead(copied);
        return copied / 4u;
    }
    // A tail shorter than a frame before the storage end is skipped, as the writer skipped it.
    ring.AdvanceRead(first);
    read = ring.GetReadPosition();
    available = std::min(capacity - (read & (capacity - 1)), ring.GetWritePosition() - read);
    const uint32_t second = std::min(available, wanted - copied);
    const uint32_t whole = second / frameBytes * frameBytes;
    std::memcpy(out + copied, ring.GetStorage() + (read & (capacity - 1)), whole);
    ring.AdvanceRead(whole != 0 ? whole : second);
    copied += whole;
    return copied / 4u;
}

uint32_t WriteValuesToRingBuffer(Ringbuffer& ring, const float* values, uint32_t count, uint32_t channels)
{
    const uint32_t capacity = ring.GetCapacity();
    const uint32_t frameBytes = channels * 4u;
    if (capacity == 0 || frameBytes == 0)
        return 0;
    const uint32_t wanted = count * 4u;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(values);
    uint32_t write = ring.GetWritePosition();
    // The smaller of the contiguous stretch and the free space, so the copy neither runs off the
    // storage nor overwrites unread samples.
    uint32_t room = std::min(capacity - (write & (capacity - 1)), capacity - (write - ring.GetReadPosition()));
    const uint32_t take = std::min(room, wanted);
    const uint32_t copied = take / frameBytes * frameBytes;
    std::memcpy(ring.GetStorage() + (write & (capacity - 1)), in, copied);
    if (copied == wanted)
    {
        ring.AdvanceWrite(wanted);
        return count;
    }
    ring.AdvanceWrite(take);
    write = ring.GetWritePosition();
    room = std::min(capacity - (write & (capacity - 1)), capacity - (write - ring.GetReadPosition()));
    const uint32_t take2 = std::min(room, wanted - copied);
    const uint32_t copied2 = take2 / frameBytes * frameBytes;
    if (copied2 == 0)
    {
        ring.AdvanceWrite(take2);
        return copied / 4u;
    }
    std::memcpy(ring.GetStorage() + (write & (capacity - 1)), in + copied, copied2);
    ring.AdvanceWrite(copied2);
    return (copied + copied2) / 4u;
}
} // namespace RingbufferTemplates

// Stretches the 64-entry curve over a shorter fade by linear interpolation. For 48 frames step is
// 1.333, so frame 1 lands at 1.333 and takes a third of the way from entry 1 to entry 2. Mirroring
// reads the table backwards, from about 0.9994 down to 0. The clamp to 63 matters for the last
// frame, where the next entry would be 64.
float DiscontinuityHandler::Gain(uint32_t frame, float step, bool mirrored) const
{
    const float* w = GetFadeInCurve();
    const auto at = [&](uint32_t k) { return mirrored ? w[63 - k] : w[k]; };
    const float p = float(frame) * step;
    const uint32_t index = std::min<uint32_t>(63, uint32_t(p));
    const uint32_t next = std::min<uint32_t>(63, uint32_t(step + float(index)));
    return at(index) + (p - float(index)) * (at(next) - at(index));
}

void DiscontinuityHandler::ApplyFadeOut(const float* src, uint32_t sampleCount, float* dst)
{
    // Set before the early return, so even a call with no samples marks a break and the next data
    // fades in.
    m_FadeInPending = true;
    const uint32_t frames = m_Channels != 0 ? sampleCount / m_Channels : 0;
    const uint32_t m = std::min<uint32_t>(frames, 64);
    if (m == 0)
        return;
    const float step = 64.0f / float(m);
    // For 100 frames this starts at frame 36. With 64 frames or fewer it equals src, so a caller
    // passing dst equal to src fades in place.
    const float* last = src + size_t(frames - m) * m_Channels;
    for (uint32_t j = 0; j < m; ++j)
    {
        const float gain = Gain(j, step, true);
        for (uint32_t c = 0; c < m_Channels; ++c)
            dst[size_t(j) * m_Channels + c] = last[size_t(j) * m_Channels + c] * gain;
    }
}

void DiscontinuityHandler::ApplyFadeIn(float* samples, uint32_t sampleCount)
{
    m_FadeInPending = false;
    const uint32_t frames = m_Channels != 0 ? sampleCount / m_Channels : 0;
    const uint32_t m = std::min<uint32_t>(frames, 64);
    if (m == 0)
        return;
    const float step = 64.0f / float(m);
    for (uint32_t j = 0; j < m; ++j)
    {
        const float gain = Gain(j, step, false);
        for (uint32_t c = 0; c < m_Channels; ++c)
            samples[size_t(j) * m_Channels + c] *= gain;
    }
}

// The limit is two seconds of float samples. Mono at 44100 gives 352800 bytes and so a ring of
// 262144. The product is taken in 64 bits to avoid overflow, the cap at 2^31 keeps the result
// within uint32_t, and zero channels or rate gives 0.
uint32_t VideoAudioRingCapacity(uint32_t channels, uint32_t sampleRate)
{
    const uint64_t limit = uint64_t(channels) * sampleRate * 8u;
    uint64_t capacity = 1;
    while (capacity * 2 < limit && capacity < (1ull << 31))
        capacity *= 2;
    return limit > 1 ? uint32_t(capacity) : 0;
}

VideoAudioData::VideoAudioData(uint32_t channels, uint32_t sampleRate)
    : m_Channels(channels), m_SampleRate(sampleRate), m_Ring(VideoAudioRingCapacity(channels, sampleRate)),
      m_Fades(uint16_t(channels))
{
}

VideoAudioData::~VideoAudioData()
{
    // Must run before the members are destroyed, since the DSP's user data points at this object
    // and its callback uses the ring and the fades.
    ReleaseFMOD();
}

bool VideoAudioData::InitFMOD()
{
    AudioManager* audio = GetAudioManagerPtr();
    FMOD::System* system = audio != nullptr ? audio->GetFMODSystem() : nullptr;
    // A repeated call keeps the existing DSP and reports success; without a kit system and without
    // a DSP the result is false.
    if (system == nullptr || m_Dsp != nullptr)
        return m_Dsp != nullptr;
    FMOD_DSP_DESCRIPTION dspDesc = {};
    std::strncpy(dspDesc.name, "Video Audio", sizeof(dspDesc.name) - 1);
    dspDesc.channels = int(m_Channels);
    dspDesc.read = &PCMReadCallback;
    dspDesc.userdata = this;
    FMOD::DSP* customdsp = nullptr;
    FMOD_REPORT(kVideoAudioFile, system->createDSP(&dspDesc, &customdsp));
    if (customdsp == nullptr)
        return false;
    FMOD::Channel* customchannel = nullptr;
    // Started paused, so the mode and frequency are set before the pause state is updated below.
    FMOD_REPORT(kVideoAudioFile, system->playDSP(FMOD_CHANNEL_FREE, customdsp, true, &customchannel));
    if (customchannel == nullptr)
    {
        // m_Dsp is not assigned yet, so ReleaseFMOD could not release this DSP later.
        FMOD_REPORT(kVideoAudioFile, customdsp->release());
        return false;
    }
    const FMOD_MODE mode = 0x52;
    FMOD_REPORT(kVideoAudioFile, customchannel->setMode(mode));
    FMOD_REPORT(kVideoAudioFile, customchannel->setFrequency(float(m_SampleRate)));
    m_Dsp = customdsp;
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    if (SoundChannelInstance* instance = m_Channel.Get())
    {
        instance->SetFMODChannel(customchannel);
        instance->m_Paused = false;
        instance->UpdatePauseState();
    }
    return true;
}

void VideoAudioData::ReleaseFMOD()
{
    // The channel is stopped before the DSP it plays is released. Clearing m_Dsp lets the
    // destructor call this again harmlessly and lets InitFMOD start over.
    if (SoundChannelInstance* instance = m_Channel.Get())
        instance->Stop();
    m_Channel = SoundChannel();
    if (m_Dsp != nullptr)
    {
        FMOD_REPORT(kVideoAudioFile, m_Dsp->release());
        m_Dsp = nullptr;
    }
}

void VideoAudioData::SkipQueuedSampleFrames()
{
    const uint32_t frameBytes = m_Channels * 4u;
    // Only a request: the read position belongs to the mixer side, which does the dropping in its
    // next GetSampleFrames.
    if (frameBytes != 0)
        m_Skip.fetch_add(m_Ring.GetFill() / frameBytes, std::memory_order_acq_rel);
}

FMOD_RESULT VideoAudioData::PCMReadCallback(FMOD_DSP_STATE* state, float*, float* out, unsigned int length,
                                            int inchannels, int)
{
    FMOD::DSP* dsp = state != nullptr ? state->instance : nullptr;
    VideoAudioData* data = nullptr;
    if (dsp != nullptr)
        FMOD_REPORT(kVideoAudioFile, dsp->getUserData((void**)&data));
    // length counts samples per channel, so the buffer holds length times inchannels floats.
    if (data != nullptr && out != nullptr && inchannels > 0)
        data->GetSampleFrames(out, length * unsigned(inchannels));
    return FMOD_OK;
}

bool VideoAudioData::GetSampleFrames(float* out, uint32_t count)
{
    const uint32_t c = m_Channels;
    // No fade is needed here, because the call that emptied the ring already faded its tail and
    // left a fade-in due.
    if (c == 0 || m_Ring.GetFill() == 0)
    {
        std::fill(out, out + count, 0.0f);
        return true;
    }
    const uint32_t fade = m_Fades.FadeSampleCount();
    const uint64_t skip = m_Skip.load(std::memory_order_acquire);
    if (skip > 0)
    {
        // With 500 stereo frames to skip and 1024 samples asked for, 128 samples (64 frames) are
        // played fading out and up to 436 frames are then dropped.
        const uint32_t want = uint32_t(std::min<uint64_t>(std::min<uint64_t>(fade, skip * c), count));
        const uint32_t got = RingbufferTemplates::ReadValuesFromRingBuffer(m_Ring, out, want, c);
        m_Fades.ApplyFadeOut(out, got, out);
        out += got;
        count -= got;
        // The rest of the skip is dropped without copying, as far as frames are queued.
        const uint32_t frameBytes = c * 4u;
        uint64_t drop = std::min<uint64_t>(skip - got / c, m_Ring.GetFill() / frameBytes);
        uint64_t dropped = 0;
        // One piece reaches the storage end and the other continues from the start. If a piece
        // goes on a short tail, frames still owed stay in m_Skip for the next call.
        for (int piece = 0; piece < 2 && drop > 0; ++piece)
        {
            const uint32_t read = m_Ring.GetReadPosition();
            const uint32_t toEnd = m_Ring.GetCapacity() - (read & (m_Ring.GetCapacity() - 1));
            const uint32_t frames = uint32_t(std::min<uint64_t>(drop, toEnd / frameBytes));
            m_Ring.AdvanceRead(frames != 0 ? frames * frameBytes : toEnd);
            dropped += frames;
            drop -= frames;
        }
        // Subtracts what was consumed instead of storing zero, so skips added since the load are
        // kept.
        m_Skip.fetch_sub(dropped + got / c, std::memory_order_acq_rel);
    }
    else if (m_Fades.IsFadeInPending())
    {
        const uint32_t silence = std::min(fade, count);
        std::fill(out, out + silence, 0.0f);
        out += silence;
        count -= silence;
    }
    // Rounded to whole frames, since the ring read would otherwise consume part of a frame without
    // copying it.
    const uint32_t d = RingbufferTemplates::ReadValuesFromRingBuffer(m_Ring, out, count / c * c, c);
    if (d > 0 && m_Fades.IsFadeInPending())
        m_Fades.ApplyFadeIn(out, d);
    // Also taken when the block was filled but the ring is now dry, as the next call may find
    // nothing to fade. If 896 stereo samples were wanted and 600 came, samples 472 to 599 fade out
    // and the rest are zero.
    if (m_Ring.GetFill() < c * 4u || d < count)
    {
        const uint32_t tail = std::min(fade, d);
        m_Fades.ApplyFadeOut(out + (d - tail), tail, out + (d - tail));
        std::fill(out + d, out + count, 0.0f);
    }
    return true;
}
