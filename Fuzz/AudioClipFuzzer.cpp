// Bytes -> a resource file reached through the sound kit's file callbacks ->
// the clip's window (offset and size from the first 8 bytes) decoded as a
// sample and as a stream, each played for a few mixed blocks. Any read outside
// the window aborts.
//
//   AudioClipFuzzer -write_audio_seeds=/tmp/audio-seeds   // WAV, FLAC and Ogg Vorbis seeds, then exits
//   AudioClipFuzzer -max_total_time=300 /tmp/audio-corpus /tmp/audio-seeds
#include "Fuzz/FuzzEngine.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Tools/SoundBuilder/SoundBuilder.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sndfile.h>
#include <string>
#include <vector>

namespace audio_clip_fuzzer
{
const char* const kSeedFlag = "-write_audio_seeds=";

const uint8_t* g_Data = nullptr;
size_t g_Size = 0;
uint64_t g_WindowStart = 0;
uint64_t g_WindowEnd = 0;

struct Handle
{
    size_t position;
};

FMOD_RESULT Open(const char*, int, unsigned int* size, void** handle, void** userdata)
{
    *size = static_cast<unsigned int>(g_Size);
    *handle = new Handle{0};
    *userdata = nullptr;
    return FMOD_OK;
}
FMOD_RESULT Close(void* handle, void*)
{
    delete static_cast<Handle*>(handle);
    return FMOD_OK;
}
FMOD_RESULT Read(void* handle, void* buffer, unsigned int bytes, unsigned int* read, void*)
{
    Handle* h = static_cast<Handle*>(handle);
    size_t n = h->position < g_Size ? std::min<size_t>(bytes, g_Size - h->position) : 0;
    if (n > 0 && (h->position < g_WindowStart || h->position + n > g_WindowEnd))
    {
        fprintf(stderr, "AudioClipFuzzer: read [%zu, %zu) outside the window\n", h->position, h->position + n);
        abort();
    }
    std::memcpy(buffer, g_Data + h->position, n);
    h->position += n;
    *read = static_cast<unsigned int>(n);
    return n < bytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}
FMOD_RESULT Seek(void* handle, unsigned int position, void*)
{
    if (position > g_Size)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    static_cast<Handle*>(handle)->position = position;
    return FMOD_OK;
}

FMOD::System* System()
{
    static FMOD::System* s_System = []
    {
        FMOD::System* system = nullptr;
        FMOD_System_Create(&system);
        system->setFileSystem(Open, Close, Read, Seek, -1);
        system->setMixMode(FMOD_MIXMODE_ONDEMAND);
        system->setDSPBufferSize(256, 2);
        system->init(8, 0, nullptr);
        return system;
    }();
    return s_System;
}

// A seed: the window header, a few junk bytes, the clip, more junk.
bool WriteSeed(const std::string& folder, const char* name, int format, int channels)
{
    std::vector<float> samples(2205 * static_cast<size_t>(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.4f * std::sin(static_cast<float>(i) * 0.07f);
    std::vector<uint8_t> clip = EncodeSamples(samples, channels, 22050, format);
    if (clip.empty())
        return false;
    uint32_t offset = 8 + 13;
    uint32_t size = static_cast<uint32_t>(clip.size());
    std::vector<uint8_t> seed(8 + 13, 0x77);
    std::memcpy(seed.data(), &offset, 4);
    std::memcpy(seed.data() + 4, &size, 4);
    seed.insert(seed.end(), clip.begin(), clip.end());
    seed.insert(seed.end(), 29, 0x55);
    return WriteFuzzSeed(folder, name, seed.data(), seed.size());
}

bool WriteSeeds(const std::string& folder)
{
    return WriteSeed(folder, "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1) &&
           WriteSeed(folder, "stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2) &&
           WriteSeed(folder, "tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1) &&
           WriteSeed(folder, "tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2);
}
} // namespace audio_clip_fuzzer

// libsndfile's Ogg reader keeps the vorbis_info of a stream whose headers fail
// to open; the block belongs to the library (Modules/Audio/lsan.supp holds the
// same rule for the audio tests).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:vorbis_info_init\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    std::string folder;
    if (FindSeedFolder(*argc, *argv, audio_clip_fuzzer::kSeedFlag, folder))
        exit(audio_clip_fuzzer::WriteSeeds(folder) ? 0 : 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace audio_clip_fuzzer;
    if (size < 8 || size > 1u << 20)
        return 0;
    uint32_t offset, length;
    std::memcpy(&offset, data, 4);
    std::memcpy(&length, data + 4, 4);
    g_Data = data;
    g_Size = size;
    offset = offset % static_cast<uint32_t>(size + 1);
    g_WindowStart = offset;
    g_WindowEnd = (length == 0 || static_cast<uint64_t>(offset) + length > size) ? size : offset + length;
    const FMOD_MODE modes[] = {FMOD_CREATESAMPLE, FMOD_CREATESTREAM};
    for (FMOD_MODE mode : modes)
    {
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        info.fileoffset = offset;
        info.length = length;
        FMOD::Sound* sound = nullptr;
        if (System()->createSound("clip", mode | FMOD_LOOP_OFF, &info, &sound) != FMOD_OK)
            continue;
        FMOD::Channel* channel = nullptr;
        if (System()->playSound(FMOD_CHANNEL_FREE, sound, false, &channel) == FMOD_OK)
        {
            channel->setFrequency(44100.0f * 1.7f);
            System()->mixBlocks(8);
            System()->update();
        }
        sound->release();
    }
    return 0;
}
