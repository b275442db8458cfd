// The sound kit's mixer and decoder beside baselines in the same run:
//   - 32 voices (48 kHz stereo out, 1024-frame blocks, each with its own pitch
//     and a 3D pan) mixed by the kit, against a naive per-sample loop over the
//     same voices; the counter "realtime" is the block's share of its own
//     duration (under 0.05 is under 5% of one core);
//   - Ogg Vorbis decoded through the kit, against raw libvorbisfile;
//   - the counter "allocs" of the kit's steady mix: allocations per block.
#include "Platform/AudioKit/AudioKit.h"
#include "Tools/SoundBuilder/SoundBuilder.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sndfile.h>
#include <vector>
#include <vorbis/vorbisfile.h>

namespace
{
// Both replaced forms of operator new add to this, and BM_KitMix32Voices reads it before and after
// its loop, so allocations anywhere in the process between the two reads count.
std::atomic<long> s_Allocations{0};
}

// Counted so that the steady mix can show it allocates nothing.
void* operator new(size_t size)
{
    s_Allocations.fetch_add(1, std::memory_order_relaxed); // relaxed: a count, read after the work
    // malloc(0) may return null, which would look like a failure, while operator new must return a
    // real pointer even for size 0.
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}
// The kit allocates its sample buffers without exceptions: counted the same way,
// and from the same heap that the replaced delete frees into.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    s_Allocations.fetch_add(1, std::memory_order_relaxed); // relaxed: a count, read after the work
    return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}

namespace
{
constexpr int kVoices = 32;
constexpr int kRate = 48000;
constexpr unsigned int kBlock = 1024;
constexpr int kToneRate = 44100;
// Two seconds, 88,200 frames, hold 660 whole periods of the 330 Hz tone, so a looping voice wraps
// without a jump.
constexpr int kToneFrames = kToneRate * 2;

// The encoded tone, read back by the raw decoder baseline.
struct Memory
{
    std::vector<unsigned char> bytes;
    // Offset of the next byte to read. OvSeek may put it past the end, and OvRead then returns 0.
    size_t position = 0;
};

std::vector<float> Tone()
{
    std::vector<float> tone(kToneFrames);
    for (int i = 0; i < kToneFrames; ++i)
        tone[static_cast<size_t>(i)] = 0.3f * std::sin(2.0f * 3.14159265f * 330.0f * static_cast<float>(i) / kToneRate);
    return tone;
}

std::vector<unsigned char> Encode(const std::vector<float>& samples, int format)
{
    return EncodeSamples(samples, 1, kToneRate, format);
}

// FMOD_OPENMEMORY hands createSound a bare pointer, so length has to carry the byte count.
FMOD_CREATESOUNDEXINFO MemoryInfo(size_t length)
{
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(length);
    return info;
}

// Runs from 0.75 for voice 0 through 1.0 for voice 16 to about 1.234 for voice 31. Both mixers use
// it, so their resampling work matches.
float VoicePitch(int voice)
{
    return 0.75f + 0.5f * static_cast<float>(voice) / kVoices;
}

// Places the voices 11.25 degrees apart on a circle of radius 3 around the origin. The radius also
// keeps the naive mixer's division by distance away from zero.
FMOD_VECTOR VoicePosition(int voice)
{
    float angle = 6.2831853f * static_cast<float>(voice) / kVoices;
    return {3.0f * std::cos(angle), 0.0f, 3.0f * std::sin(angle)};
}

void BM_KitMix32Voices(benchmark::State& state)
{
    // Static because the benchmark library may call this function several times while it settles
    // on an iteration count.
    static std::vector<unsigned char> wav = Encode(Tone(), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    FMOD::System* system = nullptr;
    FMOD_System_Create(&system);
    // Block size and output format have to be set before init.
    system->setMixMode(FMOD_MIXMODE_ONDEMAND);
    system->setDSPBufferSize(kBlock, 4);
    system->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, 1);
    system->init(64, 0, nullptr);
    FMOD_CREATESOUNDEXINFO info = MemoryInfo(wav.size());
    FMOD::Sound* sound = nullptr;
    // At pitch 1 a voice plays the tone through in about 94 blocks, so without looping the voices
    // would run out and later iterations would mix silence.
    system->createSound(reinterpret_cast<const char*>(wav.data()),
                        FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL, &info, &sound);
    for (int v = 0; v < kVoices; ++v)
    {
        FMOD::Channel* channel = nullptr;
        // Started paused, so the voice's pitch and position are in place before it sounds.
        system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
        // The sound was created without FMOD_3D, so the channel is switched to 3D before its
        // position is set.
        channel->setMode(FMOD_3D);
        channel->setFrequency(kToneRate * VoicePitch(v));
        FMOD_VECTOR position = VoicePosition(v);
        channel->set3DAttributes(&position, nullptr);
        channel->setPaused(false);
    }
    system->mixBlocks(4); // warm
    long allocationsBefore = s_Allocations.load(std::memory_order_relaxed);
    for (auto _ : state)
        system->mixBlocks(1);
    // Taken before the counters are filled, since adding to that map allocates too.
    long allocations = s_Allocations.load(std::memory_order_relaxed) - allocationsBefore;
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    // The value is the seconds of audio mixed; kIsRate divides it by the elapsed time and kInvert
    // flips the quotient. 1,000 blocks are 21.33 s of audio, so 0.64 s of work gives 0.03.
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    sound->release();
    system->release();
}
BENCHMARK(BM_KitMix32Voices)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same voices, mixed sample by sample with the same interpolation and pan law.
void BM_NaiveMix32Voices(benchmark::State& state)
{
    static std::vector<float> tone = Tone();
    // Read positions in source frames, with fractions. They outlive an iteration, so a block goes
    // on where the last one ended.
    double position[kVoices] = {};
    float left[kVoices], right[kVoices];
    for (int v = 0; v < kVoices; ++v)
    {
        FMOD_VECTOR p = VoicePosition(v);
        float distance = std::sqrt(p.x * p.x + p.z * p.z);
        float pan = p.x / distance;
        float gain = 1.0f / distance;
        // Equal-power pan: the squares of left and right add up to gain squared. At pan 0 and
        // distance 3 both sides get 0.7071 / 3 = 0.2357.
        left[v] = gain * std::sqrt((1.0f - pan) * 0.5f);
        right[v] = gain * std::sqrt((1.0f + pan) * 0.5f);
    }
    std::vector<float> out(kBlock * 2);
    for (auto _ : state)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int v = 0; v < kVoices; ++v)
        {
            // Source frames per output frame: voice 0 takes 44100 * 0.75 / 48000 = 0.689.
            double step = kToneRate * VoicePitch(v) / kRate;
            for (unsigned int f = 0; f < kBlock; ++f)
            {
                size_t i = static_cast<size_t>(position[v]);
                float t = static_cast<float>(position[v] - static_cast<double>(i));
                // The modulo matters for b: from the last frame, 88,199, it interpolates towards
                // frame 0.
                float a = tone[i % kToneFrames], b = tone[(i + 1) % kToneFrames];
                float s = a + (b - a) * t;
                out[f * 2] += s * left[v];
                out[f * 2 + 1] += s * right[v];
                position[v] = std::fmod(position[v] + step, static_cast<double>(kToneFrames));
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NaiveMix32Voices)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_KitOggDecode(benchmark::State& state)
{
    static std::vector<unsigned char> ogg = Encode(Tone(), SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    FMOD::System* system = nullptr;
    FMOD_System_Create(&system);
    system->setMixMode(FMOD_MIXMODE_ONDEMAND);
    system->init(8, 0, nullptr);
    for (auto _ : state)
    {
        FMOD_CREATESOUNDEXINFO info = MemoryInfo(ogg.size());
        FMOD::Sound* sound = nullptr;
        // FMOD_CREATESAMPLE decodes the whole sound while it is created, so the decoding falls
        // inside this call.
        system->createSound(reinterpret_cast<const char*>(ogg.data()), FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &info,
                            &sound);
        sound->release();
    }
    state.SetItemsProcessed(state.iterations() * kToneFrames);
    system->release();
}
BENCHMARK(BM_KitOggDecode)->Unit(benchmark::kMillisecond);

// Follows fread: it copies what is left at most and returns whole items, 0 at the end. With 10
// bytes left, a request for 4,096 items of size 1 returns 10.
size_t OvRead(void* ptr, size_t size, size_t count, void* user)
{
    Memory* m = static_cast<Memory*>(user);
    size_t n = std::min(size * count, m->bytes.size() - std::min(m->position, m->bytes.size()));
    std::memcpy(ptr, m->bytes.data() + m->position, n);
    m->position += n;
    return size != 0 ? n / size : 0;
}
// Follows fseek: 0 on success, -1 for a target before the start, which leaves the position alone.
int OvSeek(void* user, ogg_int64_t offset, int whence)
{
    Memory* m = static_cast<Memory*>(user);
    ogg_int64_t base = whence == SEEK_CUR ? ogg_int64_t(m->position) : whence == SEEK_END ? ogg_int64_t(m->bytes.size()) : 0;
    if (base + offset < 0)
        return -1;
    m->position = size_t(base + offset);
    return 0;
}
long OvTell(void* user)
{
    return static_cast<long>(static_cast<Memory*>(user)->position);
}

void BM_VorbisFileDecode(benchmark::State& state)
{
    static std::vector<unsigned char> ogg = Encode(Tone(), SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    std::vector<float> samples(kToneFrames);
    for (auto _ : state)
    {
        Memory memory;
        memory.bytes = ogg;
        OggVorbis_File file;
        // No close callback: memory is a local, so ov_clear has nothing to close.
        ov_callbacks callbacks = {OvRead, OvSeek, nullptr, OvTell};
        ov_open_callbacks(&memory, &file, nullptr, 0, callbacks);
        size_t at = 0;
        for (;;)
        {
            float** pcm = nullptr;
            int section = 0;
            // Returns the frames decoded, often fewer than asked for; 0 is the end and a negative
            // value an error, and both end the loop.
            long got = ov_read_float(&file, &pcm, 4096, &section);
            if (got <= 0)
                break;
            // pcm points into the decoder's own buffers, which the next read reuses, so the mono
            // channel is copied out now.
            for (long i = 0; i < got && at < samples.size(); ++i)
                samples[at++] = pcm[0][i];
        }
        ov_clear(&file);
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetItemsProcessed(state.iterations() * kToneFrames);
}
BENCHMARK(BM_VorbisFileDecode)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
