#include "Platform/AudioKit/AudioKit.h"

#include "Platform/AudioKit/AudioKitDecoder.h"
#include "Platform/AudioKit/AudioKitEffects.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using audiokit_detail::ByteWindow;
using audiokit_detail::Decoder;
using audiokit_detail::FileCallbacks;

namespace
{
constexpr unsigned int kDefaultBlockLength = 1024;
constexpr int kDefaultSampleRate = 48000;
constexpr int kMaxOutputChannels = 8;
constexpr unsigned int kMaxBlockLength = 8192;
// Decoded samples one encoded byte may stand for when a sample's buffer is
// reserved from its header (well above what compressed speech or music reach).
constexpr uint64_t kMaxSamplesPerEncodedByte = 64;
constexpr unsigned int kStreamChunkFrames = 4096;
constexpr unsigned int kVersion = 0x00044400;
const FMOD_GUID kDriverGuid = {0x4f727279, 0x0001, 0x0001, {'o', 'f', 'f', 'l', 'i', 'n', 'e', 0}};

FMOD_MEMORY_ALLOCCALLBACK s_Alloc = nullptr;
FMOD_MEMORY_FREECALLBACK s_Free = nullptr;
unsigned int s_DebugLevel = 0;
std::mutex s_DefaultsMutex;
std::string s_DefaultWavPath;
FMOD_MIXMODE s_DefaultMixMode = FMOD_MIXMODE_REALTIME;

// Kit memory of one type (4 sample data, 1 stream buffers), through the
// engine's callbacks when they are installed.
float* KitAllocFloats(size_t count, unsigned int type)
{
    size_t bytes = count * sizeof(float);
    if (bytes == 0)
        bytes = sizeof(float);
    if (s_Alloc != nullptr && bytes <= 0xFFFFFFFFu)
        return static_cast<float*>(s_Alloc(static_cast<unsigned int>(bytes), type, "AudioKit"));
    return static_cast<float*>(::operator new(bytes, std::nothrow));
}

void KitFreeFloats(float* data, unsigned int type)
{
    if (data == nullptr)
        return;
    if (s_Free != nullptr && s_Alloc != nullptr)
        s_Free(data, type, "AudioKit");
    else
        ::operator delete(data);
}

int SpeakerCount(int mode)
{
    switch (mode)
    {
    case 1:
        return 1;
    case 3:
        return 4;
    case 4:
        return 5;
    case 5:
        return 6;
    case 6:
        return 8;
    default:
        return 2;
    }
}

void CopyName(char* out, int length, const char* name)
{
    if (out == nullptr || length <= 0)
        return;
    std::snprintf(out, static_cast<size_t>(length), "%s", name);
}

class WavFileTarget final : public FMOD_OutputTarget
{
public:
    explicit WavFileTarget(std::FILE* file) : m_File(file) { WriteHeader(); }
    ~WavFileTarget() override
    {
        WriteHeader();
        std::fclose(m_File);
    }
    void Write(const float* samples, unsigned int frames, int channels, int rate) override
    {
        m_Channels = channels;
        m_Rate = rate;
        size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels);
        m_DataBytes += static_cast<uint32_t>(std::fwrite(samples, sizeof(float), count, m_File) * sizeof(float));
    }

private:
    void Put32(unsigned char* at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<unsigned char>(value >> (8 * i));
    }
    void Put16(unsigned char* at, uint16_t value)
    {
        at[0] = static_cast<unsigned char>(value);
        at[1] = static_cast<unsigned char>(value >> 8);
    }
    void WriteHeader()
    {
        unsigned char header[44];
        std::memcpy(header, "RIFF", 4);
        Put32(header + 4, 36 + m_DataBytes);
        std::memcpy(header + 8, "WAVEfmt ", 8);
        Put32(header + 16, 16);
        Put16(header + 20, 3); // IEEE float
        Put16(header + 22, static_cast<uint16_t>(m_Channels));
        Put32(header + 24, static_cast<uint32_t>(m_Rate));
        Put32(header + 28, static_cast<uint32_t>(m_Rate * m_Channels * 4));
        Put16(header + 32, static_cast<uint16_t>(m_Channels * 4));
        Put16(header + 34, 32);
        std::memcpy(header + 36, "data", 4);
        Put32(header + 40, m_DataBytes);
        long at = std::ftell(m_File);
        std::fseek(m_File, 0, SEEK_SET);
        std::fwrite(header, 1, sizeof(header), m_File);
        if (at > 44)
            std::fseek(m_File, at, SEEK_SET);
    }

    std::FILE* m_File;
    int m_Channels = 2;
    int m_Rate = kDefaultSampleRate;
    uint32_t m_DataBytes = 0;
};

// Texts for the results this kit returns; any other result reads as unknown.
struct ErrorText
{
    FMOD_RESULT result;
    const char* text;
};
const ErrorText kErrorTexts[] = {
    {FMOD_OK, "No error."},
    {FMOD_ERR_CHANNEL_ALLOC, "No channel could be allocated."},
    {FMOD_ERR_FILE_BAD, "The file data is damaged or unreadable."},
    {FMOD_ERR_FILE_COULDNOTSEEK, "The file could not be positioned."},
    {FMOD_ERR_FILE_EOF, "The file ended before the data it announced."},
    {FMOD_ERR_FILE_NOTFOUND, "The file was not found."},
    {FMOD_ERR_FORMAT, "The sound format is not supported."},
    {FMOD_ERR_INTERNAL, "The sound kit failed internally."},
    {FMOD_ERR_INVALID_FLOAT, "A value was not a finite number."},
    {FMOD_ERR_INVALID_HANDLE, "The object handle is not valid."},
    {FMOD_ERR_INVALID_PARAM, "A parameter is not valid."},
    {FMOD_ERR_MEMORY, "Out of memory."},
    {FMOD_ERR_NOTREADY, "The data is not ready yet."},
    {FMOD_ERR_OUTPUT_INIT, "The output could not be started."},
    {FMOD_ERR_UNSUPPORTED, "The operation is not supported here."}};

// An out parameter the caller must give: a null one is a bad parameter.
template <class T, class V> FMOD_RESULT Put(T* out, const V& value)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *out = value;
    return FMOD_OK;
}

// An out parameter the caller may leave null.
template <class T, class V> void PutIf(T* out, const V& value)
{
    if (out != nullptr)
        *out = value;
}

// A getter's common form: a null out is a bad parameter; the value is read under the system lock.
template <class T, class Read> FMOD_RESULT LockedGet(std::recursive_mutex& lock, T* out, Read read)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(lock);
    *out = read();
    return FMOD_OK;
}

// The same for one element of a list, by index.
template <class T, class List> FMOD_RESULT LockedGetAt(std::recursive_mutex& lock, const List& list, int index, T** out)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (index < 0 || index >= static_cast<int>(list.size()))
        return FMOD_ERR_INVALID_PARAM;
    *out = list[static_cast<size_t>(index)];
    return FMOD_OK;
}
} // namespace

const char* FMOD_ErrorString(FMOD_RESULT result)
{
    for (const ErrorText& entry : kErrorTexts)
    {
        if (entry.result == result)
            return entry.text;
    }
    return "Unknown error.";
}

FMOD_OutputTarget* FMOD_CreateWavFileTarget(const char* path)
{
    if (path == nullptr)
        return nullptr;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return nullptr;
    return new WavFileTarget(file);
}

FMOD_RESULT FMOD_Memory_Initialize(void*, int, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK,
                                   FMOD_MEMORY_FREECALLBACK userfree, unsigned int)
{
    if ((useralloc == nullptr) != (userfree == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    s_Alloc = useralloc;
    s_Free = userfree;
    return FMOD_OK;
}

FMOD_RESULT FMOD_Debug_GetLevel(unsigned int* level)
{
    return Put(level, s_DebugLevel);
}

FMOD_RESULT FMOD_Debug_SetLevel(unsigned int level)
{
    s_DebugLevel = level;
    return FMOD_OK;
}

void FMOD_Kit_SetDefaultOutputFile(const char* wavPath)
{
    std::lock_guard<std::mutex> lock(s_DefaultsMutex);
    s_DefaultWavPath = wavPath != nullptr ? wavPath : "";
}

void FMOD_Kit_SetDefaultMixMode(FMOD_MIXMODE mode)
{
    std::lock_guard<std::mutex> lock(s_DefaultsMutex);
    s_DefaultMixMode = mode;
}

namespace FMOD
{
struct DSP::Impl
{
    System* system = nullptr;
    FMOD_DSP_DESCRIPTION description = {};
    FMOD_DSP_STATE state = {};
    void* userData = nullptr;
    int builtinType = 0;
    bool bypass = false;
    bool active = true;
    ChannelGroup* group = nullptr;  // the group whose chain holds it
    Channel* channel = nullptr;     // the channel it was added to, or that plays it
    ChannelGroup* headOf = nullptr; // set for a group's head unit
    ChannelGroup* sumOf = nullptr;  // set for the unit that stands for a group's summed channels and groups
    // A chain stage's connection to the next stage (or the head); its mix
    // scales the stage's output.
    DSPConnection chainOut;
    std::vector<DSPConnection*> inputs;
    std::vector<DSPConnection*> outputs;
    std::vector<float> parameters;
};

struct ChannelGroup::Impl
{
    System* system = nullptr;
    std::string name;
    ChannelGroup* parent = nullptr;
    std::vector<ChannelGroup*> groups;
    std::vector<Channel*> channels;
    std::vector<DSP*> chain;
    DSP head;
    DSP::Impl headImpl;
    DSP sum;
    DSP::Impl sumImpl;
    float volume = 1.0f;
    float pitch = 1.0f;
    float audibility = 1.0f;
    bool mute = false;
    bool paused = false;
    float* buffer = nullptr;
    float* scratch = nullptr;
    float* input = nullptr; // what reaches the chain's next stage
};

struct Sound::Impl
{
    System* system = nullptr;
    FMOD_MODE mode = 0;
    void* userData = nullptr;
    int type = 0;
    int channels = 1;
    int frequency = kDefaultSampleRate;
    uint64_t frames = 0;
    unsigned int loopStart = 0;
    unsigned int loopEnd = 0;
    // Samples: decoded at creation.
    float* samples = nullptr;
    // Streams: decoded on demand.
    bool stream = false;
    ByteWindow window;
    Decoder decoder;
    unsigned int chunkFrames = kStreamChunkFrames;
    // User sounds: filled by the read callback.
    FMOD_SOUND_PCMREADCALLBACK pcmRead = nullptr;
    FMOD_SOUND_PCMSETPOSCALLBACK pcmSetPosition = nullptr;
    int userFormat = FMOD_SOUND_FORMAT_PCMFLOAT;
    int playing = 0; // channels playing a stream (a stream plays once at a time)
};

struct Channel::Impl
{
    enum State
    {
        kFree,
        kPlaying,
        kEnded // ended on the mixer; its end callback is not delivered yet
    };
    System* system = nullptr;
    State state = kFree;
    Sound* sound = nullptr;
    DSP* generator = nullptr;
    ChannelGroup* group = nullptr;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    void* userData = nullptr;
    FMOD_MODE mode = 0;
    double position = 0.0; // frames of the sound
    float frequency = 0.0f;
    float volume = 1.0f;
    float pan = 0.0f;
    bool mute = false;
    bool paused = false;
    bool isVirtual = false;
    int priority = 128;
    FMOD_REVERB_CHANNELPROPERTIES reverb = {0, 0, 0, nullptr};
    FMOD_VECTOR position3D = {0, 0, 0};
    FMOD_VECTOR velocity3D = {0, 0, 0};
    FMOD_VECTOR cone = {0, 0, 1};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float spread = 0.0f;
    float panLevel = 1.0f;
    uint64_t delay[FMOD_DELAYTYPE_MAX] = {};
    std::vector<DSP*> dsps;
    // Stream cursor: decoded frames [chunkStart, chunkStart + chunkLength).
    float* chunk = nullptr;
    uint64_t chunkStart = 0;
    uint64_t chunkLength = 0;
    bool streamEnded = false;
    uint64_t playOrder = 0;
};

struct System::Impl
{
    std::recursive_mutex lock;
    System* self = nullptr;
    FileCallbacks files;
    int output = FMOD_OUTPUTTYPE_AUTODETECT;
    int driver = 0;
    int speakerMode = 2;
    unsigned int blockLength = kDefaultBlockLength;
    int numBuffers = 4;
    int sampleRate = kDefaultSampleRate;
    int softwareChannels = 64;
    bool initialized = false;
    FMOD_MIXMODE mixMode = FMOD_MIXMODE_REALTIME;
    FMOD_OutputTarget* target = nullptr;
    std::unique_ptr<FMOD_OutputTarget> ownedTarget;
    FMOD_SYSTEM_CALLBACK systemCallback = nullptr;
    FMOD_3D_ROLLOFFCALLBACK rolloffCallback = nullptr;
    FMOD_VECTOR listenerPos = {0, 0, 0};
    FMOD_VECTOR listenerVel = {0, 0, 0};
    FMOD_VECTOR listenerForward = {0, 0, 1};
    FMOD_VECTOR listenerUp = {0, 1, 0};
    float rolloffScale = 1.0f;
    // Written by the mixer under the lock; read by getDSPClock under the lock.
    uint64_t clock = 0;
    uint64_t playCounter = 0;

    std::vector<std::unique_ptr<Channel>> channelObjects;
    std::vector<std::unique_ptr<Channel::Impl>> channelImpls;
    std::vector<Channel*> endQueue;
    std::vector<Channel*> voiceOrder;
    ChannelGroup* master = nullptr;
    std::vector<ChannelGroup*> groups;
    std::vector<DSP*> dsps;
    std::vector<Sound*> sounds;
    std::vector<Reverb*> reverbs;
    float* channelScratch = nullptr;
    float* monoScratch = nullptr;
    float* unitInput = nullptr; // a channel with units: its own mix, then each unit's output
    float* unitOutput = nullptr;

    // Mixer thread.
    std::thread mixer;
    std::mutex demandMutex;
    std::condition_variable demandWake;
    std::condition_variable demandDone;
    unsigned int demandPending = 0;
    bool stopMixer = false;

    int OutputChannels() const { return SpeakerCount(speakerMode); }
    void MixBlock();
    void MixGroup(ChannelGroup* group, unsigned int length, int outChannels);
    void MixChannel(Channel* channel, float* out, unsigned int length, int outChannels);
    void MixChannelWithUnits(Channel* channel, float* out, unsigned int length, int outChannels);
    bool ReadSoundFrame(Channel::Impl& ch, uint64_t frame, float* frameOut);
    void EndChannel(Channel* channel);
    void DeliverEnd(Channel* channel);
    void AssignVoices();
    void StartMixer();
    void StopMixer();
    void MixerLoop();
    void FreeChannel(Channel* channel);
    ChannelGroup* NewGroup(const char* name);
    void FreeGroupBuffers(ChannelGroup* group);
};

namespace
{
float Dot(const FMOD_VECTOR& a, const FMOD_VECTOR& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

FMOD_VECTOR Cross(const FMOD_VECTOR& a, const FMOD_VECTOR& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool Finite(float value)
{
    return std::isfinite(value);
}
} // namespace

// ---------------------------------------------------------------------------
// System

ChannelGroup* System::Impl::NewGroup(const char* name)
{
    ChannelGroup* group = new ChannelGroup();
    group->m_Impl = new ChannelGroup::Impl();
    group->m_Impl->system = self;
    group->m_Impl->name = name != nullptr ? name : "";
    group->m_Impl->head.m_Impl = &group->m_Impl->headImpl;
    group->m_Impl->headImpl.system = self;
    group->m_Impl->headImpl.headOf = group;
    std::snprintf(group->m_Impl->headImpl.description.name, sizeof(group->m_Impl->headImpl.description.name),
                  "ChannelGroup");
    group->m_Impl->sum.m_Impl = &group->m_Impl->sumImpl;
    group->m_Impl->sumImpl.system = self;
    group->m_Impl->sumImpl.sumOf = group;
    std::snprintf(group->m_Impl->sumImpl.description.name, sizeof(group->m_Impl->sumImpl.description.name),
                  "ChannelGroup mix");
    size_t floats = static_cast<size_t>(kMaxBlockLength) * kMaxOutputChannels;
    group->m_Impl->buffer = KitAllocFloats(floats, 8);
    group->m_Impl->scratch = KitAllocFloats(floats, 8);
    group->m_Impl->input = KitAllocFloats(floats, 8);
    groups.push_back(group);
    return group;
}

void System::Impl::FreeGroupBuffers(ChannelGroup* group)
{
    KitFreeFloats(group->m_Impl->buffer, 8);
    KitFreeFloats(group->m_Impl->scratch, 8);
    KitFreeFloats(group->m_Impl->input, 8);
    group->m_Impl->buffer = nullptr;
    group->m_Impl->scratch = nullptr;
    group->m_Impl->input = nullptr;
}

} // namespace FMOD

FMOD_RESULT FMOD_System_Create(FMOD::System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    FMOD::System* created = new FMOD::System();
    created->m_Impl = new FMOD::System::Impl();
    created->m_Impl->self = created;
    {
        std::lock_guard<std::mutex> lock(s_DefaultsMutex);
        created->m_Impl->mixMode = s_DefaultMixMode;
        if (!s_DefaultWavPath.empty())
        {
            created->m_Impl->ownedTarget.reset(FMOD_CreateWavFileTarget(s_DefaultWavPath.c_str()));
            created->m_Impl->target = created->m_Impl->ownedTarget.get();
        }
    }
    *system = created;
    return FMOD_OK;
}

namespace FMOD
{
FMOD_RESULT System::release()
{
    close();
    {
        std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
        for (Sound* sound : m_Impl->sounds)
        {
            KitFreeFloats(sound->m_Impl->samples, 4);
            delete sound->m_Impl;
            delete sound;
        }
        for (DSP* dsp : m_Impl->dsps)
        {
            if (dsp->m_Impl->description.release != nullptr)
                dsp->m_Impl->description.release(&dsp->m_Impl->state);
            for (DSPConnection* connection : dsp->m_Impl->inputs)
                delete connection;
            delete dsp->m_Impl;
            delete dsp;
        }
        for (ChannelGroup* group : m_Impl->groups)
        {
            // Connections into a group's own units belong to no listed unit.
            for (DSPConnection* connection : group->m_Impl->headImpl.inputs)
                delete connection;
            for (DSPConnection* connection : group->m_Impl->sumImpl.inputs)
                delete connection;
            m_Impl->FreeGroupBuffers(group);
            delete group->m_Impl;
            delete group;
        }
        for (Reverb* reverb : m_Impl->reverbs)
            delete reverb;
    }
    delete m_Impl;
    delete this;
    return FMOD_OK;
}

FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                                  FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek, int)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    m_Impl->files.open = useropen;
    m_Impl->files.close = userclose;
    m_Impl->files.read = userread;
    m_Impl->files.seek = userseek;
    return FMOD_OK;
}

FMOD_RESULT System::setOutput(int output)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    if (m_Impl->initialized)
        return FMOD_ERR_INVALID_PARAM;
    if (output < FMOD_OUTPUTTYPE_AUTODETECT || output > FMOD_OUTPUTTYPE_NOSOUND)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->output = output;
    return FMOD_OK;
}

FMOD_RESULT System::getOutput(int* output)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    return Put(output, m_Impl->output);
}

FMOD_RESULT System::getNumDrivers(int* numdrivers)
{
    return LockedGet(m_Impl->lock, numdrivers, [&] { return m_Impl->output == FMOD_OUTPUTTYPE_NOSOUND ? 0 : 1; });
}

FMOD_RESULT System::getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    if (id != 0)
        return FMOD_ERR_INVALID_PARAM;
    CopyName(name, namelen, "Orrery offline output");
    PutIf(guid, kDriverGuid);
    return FMOD_OK;
}

FMOD_RESULT System::getDriverCaps(int id, unsigned int* caps, int* minfrequency, int* maxfrequency, int* speakermode)
{
    if (id != 0)
        return FMOD_ERR_INVALID_PARAM;
    PutIf(caps, 0);
    PutIf(minfrequency, 8000);
    PutIf(maxfrequency, 192000);
    PutIf(speakermode, 2);
    return FMOD_OK;
}

FMOD_RESULT System::setDriver(int driver)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    if (driver != 0 && driver != -1)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->driver = 0;
    return FMOD_OK;
}

FMOD_RESULT System::getDriver(int* driver)
{
    return LockedGet(m_Impl->lock, driver, [&] { return m_Impl->driver; });
}

FMOD_RESULT System::setSpeakerMode(int speakermode)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    // The offline driver offers modes 1 to 6 (mono to 7.1).
    if (m_Impl->initialized || speakermode < 1 || speakermode > 6)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->speakerMode = speakermode;
    return FMOD_OK;
}

FMOD_RESULT System::getSpeakerMode(int* speakermode)
{
    return LockedGet(m_Impl->lock, speakermode, [&] { return m_Impl->speakerMode; });
}

FMOD_RESULT System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    if (m_Impl->initialized || bufferlength < 64 || bufferlength > kMaxBlockLength || numbuffers < 2)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->blockLength = bufferlength;
    m_Impl->numBuffers = numbuffers;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    PutIf(bufferlength, m_Impl->blockLength);
    PutIf(numbuffers, m_Impl->numBuffers);
    return FMOD_OK;
}

FMOD_RESULT System::setSoftwareFormat(int samplerate, int format, int, int, int)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    if (m_Impl->initialized || samplerate < 8000 || samplerate > 192000)
        return FMOD_ERR_INVALID_PARAM;
    if (format != FMOD_SOUND_FORMAT_PCMFLOAT && format != FMOD_SOUND_FORMAT_PCM16)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->sampleRate = samplerate;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareFormat(int* samplerate, int* format, int* numoutputchannels, int* maxinputchannels,
                                      int* resamplemethod, int* bits)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    PutIf(samplerate, m_Impl->sampleRate);
    PutIf(format, FMOD_SOUND_FORMAT_PCMFLOAT);
    PutIf(numoutputchannels, m_Impl->OutputChannels());
    PutIf(maxinputchannels, kMaxOutputChannels);
    if (resamplemethod != nullptr)
        *resamplemethod = 1; // linear
    PutIf(bits, 32);
    return FMOD_OK;
}

FMOD_RESULT System::setSoftwareChannels(int numsoftwarechannels)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    if (m_Impl->initialized || numsoftwarechannels < 0 || numsoftwarechannels > 4095)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->softwareChannels = numsoftwarechannels;
    return FMOD_OK;
}

FMOD_RESULT System::setStreamBufferSize(unsigned int filebuffersize, unsigned int)
{
    if (filebuffersize == 0)
        return FMOD_ERR_INVALID_PARAM;
    return FMOD_OK;
}

FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    m_Impl->systemCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    m_Impl->rolloffCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT System::getVersion(unsigned int* version)
{
    return Put(version, kVersion);
}

FMOD_RESULT System::init(int maxchannels, unsigned int, void*)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    if (m_Impl->initialized)
        return FMOD_ERR_INVALID_PARAM;
    if (maxchannels <= 0 || maxchannels > 4095)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->channelObjects.clear();
    m_Impl->channelImpls.clear();
    for (int i = 0; i < maxchannels; ++i)
    {
        m_Impl->channelObjects.push_back(std::make_unique<Channel>());
        m_Impl->channelImpls.push_back(std::make_unique<Channel::Impl>());
        m_Impl->channelObjects.back()->m_Impl = m_Impl->channelImpls.back().get();
        m_Impl->channelImpls.back()->system = this;
    }
    m_Impl->endQueue.clear();
    m_Impl->endQueue.reserve(static_cast<size_t>(maxchannels));
    m_Impl->voiceOrder.clear();
    m_Impl->voiceOrder.reserve(static_cast<size_t>(maxchannels));
    m_Impl->channelScratch = KitAllocFloats(static_cast<size_t>(kMaxBlockLength) * kMaxOutputChannels, 8);
    m_Impl->monoScratch = KitAllocFloats(static_cast<size_t>(kMaxBlockLength) * kMaxOutputChannels, 8);
    m_Impl->unitInput = KitAllocFloats(static_cast<size_t>(kMaxBlockLength) * kMaxOutputChannels, 8);
    m_Impl->unitOutput = KitAllocFloats(static_cast<size_t>(kMaxBlockLength) * kMaxOutputChannels, 8);
    if (m_Impl->master == nullptr)
        m_Impl->master = m_Impl->NewGroup("master");
    m_Impl->clock = 0;
    m_Impl->initialized = true;
    m_Impl->StartMixer();
    return FMOD_OK;
}

FMOD_RESULT System::close()
{
    m_Impl->StopMixer();
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    if (!m_Impl->initialized)
        return FMOD_OK;
    for (auto& channel : m_Impl->channelObjects)
        if (channel->m_Impl->state != Channel::Impl::kFree)
            channel->stop();
    // Groups that the caller did not release lose their tree; their objects
    // live until the system is released.
    for (ChannelGroup* group : m_Impl->groups)
    {
        group->m_Impl->channels.clear();
        group->m_Impl->groups.clear();
        group->m_Impl->parent = nullptr;
    }
    KitFreeFloats(m_Impl->channelScratch, 8);
    KitFreeFloats(m_Impl->monoScratch, 8);
    m_Impl->channelScratch = nullptr;
    m_Impl->monoScratch = nullptr;
    KitFreeFloats(m_Impl->unitInput, 8);
    KitFreeFloats(m_Impl->unitOutput, 8);
    m_Impl->unitInput = nullptr;
    m_Impl->unitOutput = nullptr;
    m_Impl->channelObjects.clear();
    m_Impl->channelImpls.clear();
    m_Impl->endQueue.clear();
    m_Impl->initialized = false;
    return FMOD_OK;
}

FMOD_RESULT System::update()
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    // Callbacks may stop other channels, which delivers theirs at once.
    while (!m_Impl->endQueue.empty())
    {
        Channel* channel = m_Impl->endQueue.front();
        m_Impl->endQueue.erase(m_Impl->endQueue.begin());
        if (channel->m_Impl->state == Channel::Impl::kEnded)
            m_Impl->DeliverEnd(channel);
    }
    return FMOD_OK;
}

FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                            const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    if (pos != nullptr)
        m_Impl->listenerPos = *pos;
    if (vel != nullptr)
        m_Impl->listenerVel = *vel;
    if (forward != nullptr)
        m_Impl->listenerForward = *forward;
    if (up != nullptr)
        m_Impl->listenerUp = *up;
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    if (!Finite(dopplerscale) || !Finite(distancefactor) || !Finite(rolloffscale))
        return FMOD_ERR_INVALID_FLOAT;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    m_Impl->rolloffScale = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    PutIf(hi, static_cast<unsigned int>(m_Impl->clock >> 32));
    PutIf(lo, static_cast<unsigned int>(m_Impl->clock & 0xFFFFFFFFu));
    return FMOD_OK;
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    if (!m_Impl->initialized)
        return FMOD_ERR_UNSUPPORTED;
    *channelgroup = m_Impl->master;
    return FMOD_OK;
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    if (!m_Impl->initialized)
        return FMOD_ERR_UNSUPPORTED;
    ChannelGroup* group = m_Impl->NewGroup(name);
    if (group->m_Impl->buffer == nullptr || group->m_Impl->scratch == nullptr || group->m_Impl->input == nullptr)
        return FMOD_ERR_MEMORY;
    // A new group plays into the master until it is given a parent.
    m_Impl->master->addGroup(group);
    *channelgroup = group;
    return FMOD_OK;
}

FMOD_RESULT System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    if (description == nullptr || dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    DSP* created = new DSP();
    created->m_Impl = new DSP::Impl();
    created->m_Impl->system = this;
    created->m_Impl->description = *description;
    created->m_Impl->state.instance = created;
    created->m_Impl->userData = description->userdata;
    if (description->numparameters > 0)
    {
        created->m_Impl->parameters.resize(static_cast<size_t>(description->numparameters));
        for (int i = 0; i < description->numparameters; ++i)
            created->m_Impl->parameters[static_cast<size_t>(i)] =
                description->paramdesc != nullptr ? description->paramdesc[i].defaultval : 0.0f;
    }
    if (description->create != nullptr)
    {
        FMOD_RESULT result = description->create(&created->m_Impl->state);
        if (result != FMOD_OK)
        {
            delete created->m_Impl;
            delete created;
            return result;
        }
    }
    m_Impl->dsps.push_back(created);
    *dsp = created;
    return FMOD_OK;
}

FMOD_RESULT System::createDSPByType(int type, DSP** dsp)
{
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    FMOD_DSP_DESCRIPTION description = {};
    if (type == FMOD_DSP_TYPE_MIXER)
        std::snprintf(description.name, sizeof(description.name), "Mixer");
    else if (!audiokit_detail::DescribeBuiltinEffect(type, &description))
        return FMOD_ERR_UNSUPPORTED;
    FMOD_RESULT result = createDSP(&description, dsp);
    if (result == FMOD_OK)
        (*dsp)->m_Impl->builtinType = type;
    return result;
}

FMOD_RESULT System::createReverb(Reverb** reverb)
{
    if (reverb == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    *reverb = new Reverb();
    m_Impl->reverbs.push_back(*reverb);
    return FMOD_OK;
}

FMOD_RESULT System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (exinfo != nullptr && exinfo->cbsize != static_cast<int>(sizeof(FMOD_CREATESOUNDEXINFO)))
        return FMOD_ERR_INVALID_PARAM;
    if (exinfo != nullptr && exinfo->suggestedsoundtype == FMOD_SOUND_TYPE_FSB)
        return FMOD_ERR_FORMAT;

    std::unique_ptr<Sound::Impl> impl = std::make_unique<Sound::Impl>();
    impl->system = this;
    impl->mode = mode;
    impl->userData = exinfo != nullptr ? exinfo->userdata : nullptr;
    impl->stream = (mode & FMOD_CREATESTREAM) != 0;

    if ((mode & FMOD_OPENUSER) != 0)
    {
        if (exinfo == nullptr || exinfo->numchannels <= 0 || exinfo->numchannels > kMaxOutputChannels ||
            exinfo->defaultfrequency <= 0)
            return FMOD_ERR_INVALID_PARAM;
        if (exinfo->format != FMOD_SOUND_FORMAT_PCMFLOAT && exinfo->format != FMOD_SOUND_FORMAT_PCM16)
            return FMOD_ERR_FORMAT;
        impl->channels = exinfo->numchannels;
        impl->frequency = exinfo->defaultfrequency;
        impl->userFormat = exinfo->format;
        int bytesPerSample = exinfo->format == FMOD_SOUND_FORMAT_PCM16 ? 2 : 4;
        impl->frames = exinfo->length / static_cast<unsigned int>(bytesPerSample * impl->channels);
        impl->pcmRead = exinfo->pcmreadcallback;
        impl->pcmSetPosition = exinfo->pcmsetposcallback;
        impl->type = FMOD_SOUND_TYPE_RAW;
        // A user sample is read whole now; a user stream as it plays.
        impl->stream = impl->stream || impl->frames == 0;
        if (!impl->stream)
        {
            impl->samples = KitAllocFloats(static_cast<size_t>(impl->frames) * static_cast<size_t>(impl->channels), 4);
            if (impl->samples == nullptr)
                return FMOD_ERR_MEMORY;
            std::memset(impl->samples, 0,
                        static_cast<size_t>(impl->frames) * static_cast<size_t>(impl->channels) * sizeof(float));
        }
    }
    else
    {
        FileCallbacks callbacks = m_Impl->files;
        if (exinfo != nullptr && exinfo->useropen != nullptr)
        {
            callbacks.open = exinfo->useropen;
            callbacks.close = exinfo->userclose;
            callbacks.read = exinfo->userread;
            callbacks.seek = exinfo->userseek;
        }
        FMOD_RESULT opened;
        if ((mode & FMOD_OPENMEMORY) != 0)
        {
            if (exinfo == nullptr || exinfo->length == 0)
                return FMOD_ERR_INVALID_PARAM;
            opened = impl->window.OpenMemory(name_or_data, exinfo->length);
        }
        else
        {
            opened = impl->window.OpenFile(callbacks, name_or_data, exinfo != nullptr ? exinfo->fileoffset : 0,
                                           exinfo != nullptr ? exinfo->length : 0);
        }
        if (opened != FMOD_OK)
            return opened;
        audiokit_detail::RawFormat raw = {};
        if ((mode & FMOD_OPENRAW) != 0)
        {
            if (exinfo == nullptr)
                return FMOD_ERR_INVALID_PARAM;
            raw = {exinfo->numchannels, exinfo->defaultfrequency, exinfo->format};
        }
        FMOD_RESULT decoded = impl->decoder.Open(&impl->window, (mode & FMOD_OPENRAW) != 0 ? &raw : nullptr);
        if (decoded != FMOD_OK)
            return decoded;
        impl->channels = impl->decoder.Channels();
        impl->frequency = impl->decoder.Frequency();
        impl->frames = impl->decoder.Frames();
        impl->type = impl->decoder.Type();
        if (exinfo != nullptr && exinfo->decodebuffersize != 0)
            impl->chunkFrames = std::min<unsigned int>(std::max<unsigned int>(exinfo->decodebuffersize, 256), 65536);
        if (!impl->stream)
        {
            // The frame count is the header's claim: it is reserved at once only
            // up to what the window's bytes could plausibly hold, and beyond that
            // the buffer grows with what decodes, so a damaged count reserves
            // nothing it does not hold. One right-sized buffer spares the copies
            // and the fresh pages of growing it.
            const size_t channels = static_cast<size_t>(impl->channels);
            const uint64_t plausible =
                std::max<uint64_t>(impl->window.Size() * kMaxSamplesPerEncodedByte / channels, 65536);
            uint64_t got = 0, capacity = 0;
            float* samples = nullptr;
            while (got < impl->frames)
            {
                if (got == capacity)
                {
                    capacity = std::min<uint64_t>(impl->frames,
                                                  capacity == 0 ? plausible : std::max<uint64_t>(capacity * 2, 65536));
                    float* grown = KitAllocFloats(static_cast<size_t>(capacity) * channels, 4);
                    if (grown == nullptr)
                    {
                        KitFreeFloats(samples, 4);
                        return FMOD_ERR_MEMORY;
                    }
                    if (got != 0)
                        std::memcpy(grown, samples, static_cast<size_t>(got) * channels * sizeof(float));
                    KitFreeFloats(samples, 4);
                    samples = grown;
                }
                const uint64_t read = impl->decoder.Read(samples + got * channels, capacity - got);
                if (read == 0)
                    break;
                got += read;
            }
            impl->decoder.Close();
            impl->window.Close();
            if (got < impl->frames)
            {
                KitFreeFloats(samples, 4);
                return FMOD_ERR_FILE_BAD;
            }
            impl->samples = samples != nullptr ? samples : KitAllocFloats(0, 4);
            if (impl->samples == nullptr)
                return FMOD_ERR_MEMORY;
        }
    }
    impl->loopStart = 0;
    impl->loopEnd = impl->frames > 0 ? static_cast<unsigned int>(std::min<uint64_t>(impl->frames - 1, 0xFFFFFFFFu)) : 0;

    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    Sound* created = new Sound();
    created->m_Impl = impl.release();
    m_Impl->sounds.push_back(created);
    *sound = created;
    return FMOD_OK;
}

FMOD_RESULT System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                 Sound** sound)
{
    return createSound(name_or_data, mode | FMOD_CREATESTREAM, exinfo, sound);
}

namespace
{
Channel* TakeFreeChannel(System::Impl& system)
{
    for (auto& channel : system.channelObjects)
        if (channel->m_Impl->state == Channel::Impl::kFree)
            return channel.get();
    return nullptr;
}

void ResetChannel(Channel::Impl& ch)
{
    ch.sound = nullptr;
    ch.generator = nullptr;
    ch.group = nullptr;
    ch.callback = nullptr;
    ch.userData = nullptr;
    ch.mode = 0;
    ch.position = 0.0;
    ch.volume = 1.0f;
    ch.pan = 0.0f;
    ch.mute = false;
    ch.paused = false;
    ch.isVirtual = false;
    ch.priority = 128;
    ch.reverb = {0, 0, 0, nullptr};
    ch.position3D = {0, 0, 0};
    ch.velocity3D = {0, 0, 0};
    ch.cone = {0, 0, 1};
    ch.minDistance = 1.0f;
    ch.maxDistance = 10000.0f;
    ch.spread = 0.0f;
    ch.panLevel = 1.0f;
    for (uint64_t& delay : ch.delay)
        delay = 0;
    ch.dsps.clear();
    ch.chunkStart = 0;
    ch.chunkLength = 0;
    ch.streamEnded = false;
}
} // namespace

FMOD_RESULT System::playSound(int channelid, Sound* sound, bool paused, Channel** channel)
{
    if (sound == nullptr || channel == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    *channel = nullptr;
    if (!m_Impl->initialized)
        return FMOD_ERR_UNSUPPORTED;
    if (channelid != FMOD_CHANNEL_FREE)
        return FMOD_ERR_INVALID_PARAM;
    Sound::Impl& snd = *sound->m_Impl;
    if (snd.stream && snd.playing > 0)
        return FMOD_ERR_NOTREADY; // one cursor per stream
    Channel* taken = TakeFreeChannel(*m_Impl);
    if (taken == nullptr)
        return FMOD_ERR_CHANNEL_ALLOC;
    Channel::Impl& ch = *taken->m_Impl;
    ResetChannel(ch);
    if (snd.stream)
    {
        ch.chunk = KitAllocFloats(static_cast<size_t>(snd.chunkFrames + 1) * static_cast<size_t>(snd.channels), 1);
        if (ch.chunk == nullptr)
            return FMOD_ERR_MEMORY;
        if (snd.pcmSetPosition != nullptr)
            snd.pcmSetPosition(sound, 0, 0, FMOD_TIMEUNIT_PCM);
        if (snd.decoder.Channels() > 0)
            snd.decoder.Seek(0);
        ++snd.playing;
    }
    ch.state = Channel::Impl::kPlaying;
    ch.sound = sound;
    ch.mode = snd.mode;
    ch.frequency = static_cast<float>(snd.frequency);
    ch.paused = paused;
    ch.group = m_Impl->master;
    ch.playOrder = ++m_Impl->playCounter;
    m_Impl->master->m_Impl->channels.push_back(taken);
    *channel = taken;
    return FMOD_OK;
}

FMOD_RESULT System::playDSP(int channelid, DSP* dsp, bool paused, Channel** channel)
{
    if (dsp == nullptr || channel == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    *channel = nullptr;
    if (!m_Impl->initialized)
        return FMOD_ERR_UNSUPPORTED;
    if (channelid != FMOD_CHANNEL_FREE)
        return FMOD_ERR_INVALID_PARAM;
    Channel* taken = TakeFreeChannel(*m_Impl);
    if (taken == nullptr)
        return FMOD_ERR_CHANNEL_ALLOC;
    dsp->remove();
    Channel::Impl& ch = *taken->m_Impl;
    ResetChannel(ch);
    ch.state = Channel::Impl::kPlaying;
    ch.generator = dsp;
    ch.frequency = static_cast<float>(m_Impl->sampleRate);
    ch.paused = paused;
    ch.group = m_Impl->master;
    ch.playOrder = ++m_Impl->playCounter;
    dsp->m_Impl->channel = taken;
    m_Impl->master->m_Impl->channels.push_back(taken);
    *channel = taken;
    return FMOD_OK;
}

FMOD_RESULT System::getChannelsPlaying(int* channels)
{
    if (channels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    int count = 0;
    for (auto& channel : m_Impl->channelObjects)
        count += channel->m_Impl->state == Channel::Impl::kPlaying ? 1 : 0;
    *channels = count;
    return FMOD_OK;
}

FMOD_RESULT System::setOutputTarget(FMOD_OutputTarget* target)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    m_Impl->target = target;
    return FMOD_OK;
}

FMOD_RESULT System::setMixMode(FMOD_MIXMODE mode)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
    if (m_Impl->initialized)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->mixMode = mode;
    return FMOD_OK;
}

FMOD_RESULT System::mixBlocks(unsigned int blocks)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_Impl->lock);
        if (!m_Impl->initialized || m_Impl->mixMode != FMOD_MIXMODE_ONDEMAND)
            return FMOD_ERR_UNSUPPORTED;
    }
    std::unique_lock<std::mutex> demand(m_Impl->demandMutex);
    m_Impl->demandPending += blocks;
    m_Impl->demandWake.notify_one();
    m_Impl->demandDone.wait(demand, [this] { return m_Impl->demandPending == 0 || m_Impl->stopMixer; });
    return FMOD_OK;
}

// ---------------------------------------------------------------------------
// Mixer

void System::Impl::StartMixer()
{
    {
        std::lock_guard<std::mutex> demand(demandMutex);
        stopMixer = false;
        demandPending = 0;
    }
    mixer = std::thread([this] { MixerLoop(); });
}

void System::Impl::StopMixer()
{
    if (!mixer.joinable())
        return;
    {
        std::lock_guard<std::mutex> demand(demandMutex);
        stopMixer = true;
    }
    demandWake.notify_all();
    demandDone.notify_all();
    mixer.join();
}

void System::Impl::MixerLoop()
{
    auto next = std::chrono::steady_clock::now();
    for (;;)
    {
        if (mixMode == FMOD_MIXMODE_ONDEMAND)
        {
            std::unique_lock<std::mutex> demand(demandMutex);
            demandWake.wait(demand, [this] { return demandPending > 0 || stopMixer; });
            if (stopMixer)
                return;
            demand.unlock();
            {
                std::lock_guard<std::recursive_mutex> guard(lock);
                MixBlock();
            }
            demand.lock();
            if (--demandPending == 0)
                demandDone.notify_all();
            continue;
        }
        {
            std::unique_lock<std::mutex> demand(demandMutex);
            if (demandWake.wait_until(demand, next, [this] { return stopMixer; }))
                return;
        }
        unsigned int length;
        int rate;
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            MixBlock();
            length = blockLength;
            rate = sampleRate;
        }
        next += std::chrono::microseconds(static_cast<int64_t>(length) * 1000000 / rate);
        auto now = std::chrono::steady_clock::now();
        if (next < now - std::chrono::milliseconds(200))
            next = now; // do not race to catch up after a stall
    }
}

void System::Impl::AssignVoices()
{
    voiceOrder.clear();
    for (auto& channel : channelObjects)
    {
        Channel::Impl& ch = *channel->m_Impl;
        if (ch.state != Channel::Impl::kPlaying)
            continue;
        ch.isVirtual = false;
        voiceOrder.push_back(channel.get());
    }
    if (static_cast<int>(voiceOrder.size()) <= softwareChannels)
        return;
    // Most important first: lower priority value, then the older channel.
    std::sort(voiceOrder.begin(), voiceOrder.end(),
              [](Channel* a, Channel* b)
              {
                  if (a->m_Impl->priority != b->m_Impl->priority)
                      return a->m_Impl->priority < b->m_Impl->priority;
                  return a->m_Impl->playOrder < b->m_Impl->playOrder;
              });
    for (size_t i = static_cast<size_t>(softwareChannels); i < voiceOrder.size(); ++i)
        voiceOrder[i]->m_Impl->isVirtual = true;
}

void System::Impl::MixBlock()
{
    if (!initialized)
        return;
    int outChannels = OutputChannels();
    AssignVoices();
    MixGroup(master, blockLength, outChannels);
    if (output != FMOD_OUTPUTTYPE_NOSOUND && target != nullptr)
        target->Write(master->m_Impl->buffer, blockLength, outChannels, sampleRate);
    clock += blockLength;
}

// What reaches `next`: the output of `stage` by its connection mix, plus the
// output of `before` through every connection from it into `next`.
static void StageInput(const DSP::Impl& next, const DSP::Impl& stage, const float* current, const DSP* before,
                       const float* previous, float* in, size_t count)
{
    const float mix = stage.chainOut.m_Mix;
    for (size_t i = 0; i < count; ++i)
        in[i] = current[i] * mix;
    if (before == nullptr)
        return;
    for (const DSPConnection* connection : next.inputs)
        if (connection->m_Input == before)
            for (size_t i = 0; i < count; ++i)
                in[i] += previous[i] * connection->m_Mix;
}

void System::Impl::MixGroup(ChannelGroup* group, unsigned int length, int outChannels)
{
    ChannelGroup::Impl& g = *group->m_Impl;
    size_t count = static_cast<size_t>(length) * static_cast<size_t>(outChannels);
    std::fill(g.buffer, g.buffer + count, 0.0f);
    // An inactive head stops the whole group: nothing below it is mixed.
    if (!g.headImpl.active)
        return;
    for (ChannelGroup* child : g.groups)
    {
        MixGroup(child, length, outChannels);
        const float* in = child->m_Impl->buffer;
        for (size_t i = 0; i < count; ++i)
            g.buffer[i] += in[i];
    }
    // Index loop: a channel that ends is unlinked from this list while mixing.
    for (size_t i = 0; i < g.channels.size();)
    {
        Channel* channel = g.channels[i];
        MixChannelWithUnits(channel, g.buffer, length, outChannels);
        if (i < g.channels.size() && g.channels[i] == channel)
            ++i;
    }
    // The chain: each stage's output reaches the next stage scaled by the
    // stage's connection mix, plus any connection that skips a unit (from the
    // stage before the unit straight to the stage after it).
    float* current = g.buffer;   // the output of `stage`
    float* previous = g.scratch; // the output of `before`
    DSP* before = nullptr;
    DSP* stage = &g.sum;
    for (size_t k = 0; k <= g.chain.size(); ++k)
    {
        DSP* next = k < g.chain.size() ? g.chain[k] : &g.head;
        float* in = g.input;
        StageInput(*next->m_Impl, *stage->m_Impl, current, before, previous, in, count);
        if (k == g.chain.size())
        {
            std::copy(in, in + count, g.buffer);
            break;
        }
        DSP::Impl& unit = *next->m_Impl;
        // A unit that leaves its output unwritten passes its input on.
        float* out = previous; // the stage before `stage` is no longer needed
        std::copy(in, in + count, out);
        if (!unit.bypass && unit.active && unit.description.read != nullptr &&
            unit.description.read(&unit.state, in, out, length, outChannels, outChannels) != FMOD_OK)
            std::copy(in, in + count, out);
        previous = current;
        current = out;
        before = stage;
        stage = next;
    }
    float gain = g.mute ? 0.0f : g.volume;
    if (gain != 1.0f)
        for (size_t i = 0; i < count; ++i)
            g.buffer[i] *= gain;
}

void System::Impl::MixChannelWithUnits(Channel* channel, float* out, unsigned int length, int outChannels)
{
    std::vector<DSP*>& units = channel->m_Impl->dsps;
    if (units.empty())
    {
        MixChannel(channel, out, length, outChannels);
        return;
    }
    // The channel's units process its own mix, in the order they were added.
    size_t count = static_cast<size_t>(length) * static_cast<size_t>(outChannels);
    float* in = unitInput;
    float* processed = unitOutput;
    std::fill(in, in + count, 0.0f);
    MixChannel(channel, in, length, outChannels);
    for (size_t u = 0; u < units.size(); ++u)
    {
        DSP::Impl& unit = *units[u]->m_Impl;
        if (unit.bypass || !unit.active || unit.description.read == nullptr)
            continue;
        std::copy(in, in + count, processed);
        if (unit.description.read(&unit.state, in, processed, length, outChannels, outChannels) == FMOD_OK)
            std::swap(in, processed);
    }
    for (size_t i = 0; i < count; ++i)
        out[i] += in[i];
}

bool System::Impl::ReadSoundFrame(Channel::Impl& ch, uint64_t frame, float* frameOut)
{
    Sound::Impl& snd = *ch.sound->m_Impl;
    int channels = snd.channels;
    if (!snd.stream)
    {
        if (frame >= snd.frames)
            return false;
        std::memcpy(frameOut, snd.samples + frame * static_cast<uint64_t>(channels),
                    sizeof(float) * static_cast<size_t>(channels));
        return true;
    }
    if (frame < ch.chunkStart || frame >= ch.chunkStart + ch.chunkLength)
    {
        if (ch.streamEnded)
            return false;
        // Streams move forward, keeping the chunk's last frame for the
        // interpolation across the seam; a jump (loop or seek) restarts the
        // cursor there.
        bool sequential = ch.chunkLength > 0 && frame == ch.chunkStart + ch.chunkLength;
        size_t frameFloats = static_cast<size_t>(channels);
        uint64_t kept = 0;
        if (sequential)
        {
            std::memmove(ch.chunk, ch.chunk + (ch.chunkLength - 1) * frameFloats, sizeof(float) * frameFloats);
            kept = 1;
        }
        float* into = ch.chunk + kept * frameFloats;
        uint64_t got = 0;
        if (snd.pcmRead != nullptr)
        {
            int bytesPerSample = snd.userFormat == FMOD_SOUND_FORMAT_PCM16 ? 2 : 4;
            unsigned int bytes = snd.chunkFrames * static_cast<unsigned int>(channels * bytesPerSample);
            if (!sequential && snd.pcmSetPosition != nullptr)
                snd.pcmSetPosition(ch.sound, 0, static_cast<unsigned int>(frame), FMOD_TIMEUNIT_PCM);
            // A reader that is not ready yet starves the stream: silence for
            // this chunk, and the next one asks again.
            if (bytesPerSample == 4)
            {
                FMOD_RESULT read = snd.pcmRead(ch.sound, into, bytes);
                if (read == FMOD_ERR_NOTREADY)
                    std::memset(into, 0, bytes);
                if (read == FMOD_OK || read == FMOD_ERR_NOTREADY)
                    got = snd.chunkFrames;
            }
            else
            {
                int16_t* pcm = reinterpret_cast<int16_t*>(monoScratch);
                FMOD_RESULT read = snd.pcmRead(ch.sound, pcm, bytes);
                if (read == FMOD_ERR_NOTREADY)
                    std::memset(pcm, 0, bytes);
                if (read == FMOD_OK || read == FMOD_ERR_NOTREADY)
                {
                    got = snd.chunkFrames;
                    for (size_t i = 0; i < got * frameFloats; ++i)
                        into[i] = static_cast<float>(pcm[i]) / 32768.0f;
                }
            }
        }
        else
        {
            if (!sequential && !snd.decoder.Seek(frame))
            {
                ch.streamEnded = true;
                return false;
            }
            got = snd.decoder.Read(into, snd.chunkFrames);
            if (snd.decoder.Broken())
                ch.streamEnded = true; // damaged data ends the channel where it breaks
        }
        ch.chunkStart = frame - kept;
        ch.chunkLength = got + kept;
        if (got == 0)
        {
            ch.streamEnded = true;
            return false;
        }
    }
    std::memcpy(frameOut, ch.chunk + (frame - ch.chunkStart) * static_cast<uint64_t>(channels),
                sizeof(float) * static_cast<size_t>(channels));
    return true;
}

void System::Impl::MixChannel(Channel* channel, float* out, unsigned int length, int outChannels)
{
    Channel::Impl& ch = *channel->m_Impl;
    if (ch.state != Channel::Impl::kPlaying)
        return;
    uint64_t blockStart = clock;
    uint64_t blockEnd = clock + length;
    unsigned int begin = 0;
    unsigned int end = length;
    uint64_t start = ch.delay[FMOD_DELAYTYPE_DSPCLOCK_START];
    if (start != 0)
    {
        if (start >= blockEnd)
            return;
        if (start > blockStart)
            begin = static_cast<unsigned int>(start - blockStart);
    }
    bool endsHere = false;
    uint64_t stopAt = ch.delay[FMOD_DELAYTYPE_DSPCLOCK_END];
    if (stopAt != 0 && stopAt < blockEnd)
    {
        end = stopAt > blockStart ? static_cast<unsigned int>(stopAt - blockStart) : 0;
        endsHere = true;
    }
    bool pausesHere = false;
    uint64_t pauseAt = ch.delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE];
    if (pauseAt != 0 && pauseAt < blockEnd && !endsHere)
    {
        end = pauseAt > blockStart ? static_cast<unsigned int>(pauseAt - blockStart) : 0;
        pausesHere = true;
    }
    if (ch.paused || (ch.group != nullptr && ch.group->m_Impl->paused))
    {
        if (endsHere)
            EndChannel(channel);
        return;
    }
    if (end < begin)
        end = begin;

    // Gain and pan.
    float gain = ch.mute ? 0.0f : ch.volume;
    float pan = ch.pan;
    if ((ch.mode & FMOD_3D) != 0)
    {
        FMOD_VECTOR d = {ch.position3D.x - listenerPos.x, ch.position3D.y - listenerPos.y,
                         ch.position3D.z - listenerPos.z};
        float distance = std::sqrt(Dot(d, d));
        float rolloff;
        if (rolloffCallback != nullptr)
            rolloff = rolloffCallback(channel, distance);
        else
        {
            float scaled = ch.minDistance + (distance - ch.minDistance) * rolloffScale;
            rolloff = distance <= ch.minDistance ? 1.0f : ch.minDistance / std::max(scaled, 1e-6f);
        }
        if (!Finite(rolloff))
            rolloff = 0.0f;
        float pan3D = 0.0f;
        if (distance > 1e-6f)
        {
            FMOD_VECTOR right = Cross(listenerUp, listenerForward);
            float rightLength = std::sqrt(Dot(right, right));
            if (rightLength > 1e-6f)
                pan3D = Dot(d, right) / (distance * rightLength);
        }
        pan3D *= 1.0f - std::clamp(ch.spread, 0.0f, 360.0f) / 360.0f;
        float level = std::clamp(ch.panLevel, 0.0f, 1.0f);
        gain *= (1.0f - level) + level * rolloff;
        pan = (1.0f - level) * pan + level * pan3D;
    }
    pan = std::clamp(pan, -1.0f, 1.0f);
    ChannelGroup* group = ch.group;
    float pitch = 1.0f;
    while (group != nullptr)
    {
        pitch *= group->m_Impl->pitch;
        group = group->m_Impl->parent;
    }

    if (ch.generator != nullptr)
    {
        DSP::Impl& unit = *ch.generator->m_Impl;
        size_t count = static_cast<size_t>(length) * static_cast<size_t>(outChannels);
        std::fill(monoScratch, monoScratch + count, 0.0f);
        std::fill(channelScratch, channelScratch + count, 0.0f);
        if (!ch.isVirtual && unit.active && !unit.bypass && unit.description.read != nullptr)
            unit.description.read(&unit.state, monoScratch, channelScratch, length, outChannels, outChannels);
        if (!ch.isVirtual)
            for (unsigned int f = begin; f < end; ++f)
                for (int c = 0; c < outChannels; ++c)
                    out[f * static_cast<unsigned int>(outChannels) + static_cast<unsigned int>(c)] +=
                        gain *
                        channelScratch[f * static_cast<unsigned int>(outChannels) + static_cast<unsigned int>(c)];
    }
    else if (ch.sound != nullptr)
    {
        Sound::Impl& snd = *ch.sound->m_Impl;
        int channels = snd.channels;
        double step = static_cast<double>(ch.frequency) * pitch / static_cast<double>(sampleRate);
        if (!std::isfinite(step) || step < 0.0)
            step = 0.0;
        bool loop = (ch.mode & FMOD_LOOP_NORMAL) != 0;
        uint64_t loopStart = snd.loopStart;
        uint64_t loopEnd = std::min<uint64_t>(static_cast<uint64_t>(snd.loopEnd) + 1, snd.frames);
        if (loopEnd <= loopStart)
            loop = false;
        float a[kMaxOutputChannels];
        float b[kMaxOutputChannels];
        // Equal-power pan for mono, balance for more channels.
        float monoLeft = std::sqrt((1.0f - pan) * 0.5f);
        float monoRight = std::sqrt((1.0f + pan) * 0.5f);
        float balanceLeft = pan > 0.0f ? 1.0f - pan : 1.0f;
        float balanceRight = pan < 0.0f ? 1.0f + pan : 1.0f;
        bool ended = false;
        if (!snd.stream && channels <= 2 && outChannels >= 2)
        {
            // Decoded samples: read them in place, the common case of every block.
            const float* data = snd.samples;
            uint64_t frames = snd.frames;
            double position = ch.position;
            double loopLength = static_cast<double>(loopEnd - loopStart);
            float* o = out + static_cast<size_t>(begin) * static_cast<size_t>(outChannels);
            float leftGain = gain * (channels == 1 ? monoLeft : balanceLeft);
            float rightGain = gain * (channels == 1 ? monoRight : balanceRight);
            bool audible = !ch.isVirtual;
            for (unsigned int f = begin; f < end; ++f, o += outChannels)
            {
                if (loop && position >= static_cast<double>(loopEnd))
                    position =
                        static_cast<double>(loopStart) + std::fmod(position - static_cast<double>(loopEnd), loopLength);
                uint64_t i = static_cast<uint64_t>(position);
                if (i >= frames)
                {
                    ended = true;
                    break;
                }
                float t = static_cast<float>(position - static_cast<double>(i));
                uint64_t j = i + 1;
                if (j >= (loop ? loopEnd : frames))
                    j = loop ? loopStart : i;
                if (audible)
                {
                    if (channels == 1)
                    {
                        float a0 = data[i];
                        float v = a0 + (data[j] - a0) * t;
                        o[0] += v * leftGain;
                        o[1] += v * rightGain;
                    }
                    else
                    {
                        float a0 = data[i * 2], a1 = data[i * 2 + 1];
                        o[0] += (a0 + (data[j * 2] - a0) * t) * leftGain;
                        o[1] += (a1 + (data[j * 2 + 1] - a1) * t) * rightGain;
                    }
                }
                position += step;
            }
            ch.position = position;
        }
        else
            for (unsigned int f = begin; f < end; ++f)
            {
                uint64_t i = static_cast<uint64_t>(ch.position);
                float t = static_cast<float>(ch.position - static_cast<double>(i));
                if (loop && i >= loopEnd)
                {
                    ch.position = static_cast<double>(loopStart) + std::fmod(ch.position - static_cast<double>(loopEnd),
                                                                             static_cast<double>(loopEnd - loopStart));
                    i = static_cast<uint64_t>(ch.position);
                    t = static_cast<float>(ch.position - static_cast<double>(i));
                }
                if (!ReadSoundFrame(ch, i, a))
                {
                    ended = true;
                    break;
                }
                uint64_t j = i + 1;
                if (loop && j >= loopEnd)
                    j = loopStart;
                if (t == 0.0f || !ReadSoundFrame(ch, j, b))
                    std::memcpy(b, a, sizeof(float) * static_cast<size_t>(channels));
                if (!ch.isVirtual)
                {
                    float* o = out + static_cast<size_t>(f) * static_cast<size_t>(outChannels);
                    if (channels == 1)
                    {
                        float s = gain * (a[0] + (b[0] - a[0]) * t);
                        if (outChannels == 1)
                            o[0] += s;
                        else
                        {
                            o[0] += s * monoLeft;
                            o[1] += s * monoRight;
                        }
                    }
                    else
                    {
                        for (int c = 0; c < channels && c < outChannels; ++c)
                        {
                            float s = gain * (a[c] + (b[c] - a[c]) * t);
                            o[c] += c == 0 ? s * balanceLeft : c == 1 ? s * balanceRight : s;
                        }
                        if (outChannels == 1)
                        {
                            float s = gain * (a[1] + (b[1] - a[1]) * t);
                            o[0] += s;
                        }
                    }
                }
                ch.position += step;
            }
        if (ended && !loop)
            endsHere = true;
        if (ended && loop)
            endsHere = true; // a broken stream ends a looping channel too
    }
    if (start != 0 && start <= blockEnd)
        ch.delay[FMOD_DELAYTYPE_DSPCLOCK_START] = 0;
    if (pausesHere)
    {
        ch.paused = true;
        ch.delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = 0;
    }
    if (endsHere)
        EndChannel(channel);
}

void System::Impl::EndChannel(Channel* channel)
{
    Channel::Impl& ch = *channel->m_Impl;
    if (ch.state != Channel::Impl::kPlaying)
        return;
    ch.state = Channel::Impl::kEnded;
    if (ch.group != nullptr)
    {
        auto& list = ch.group->m_Impl->channels;
        list.erase(std::remove(list.begin(), list.end(), channel), list.end());
    }
    if (endQueue.size() < endQueue.capacity())
        endQueue.push_back(channel);
}

void System::Impl::DeliverEnd(Channel* channel)
{
    Channel::Impl& ch = *channel->m_Impl;
    FMOD_CHANNEL_CALLBACK callback = ch.callback;
    if (callback != nullptr)
        callback(channel, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    FreeChannel(channel);
}

void System::Impl::FreeChannel(Channel* channel)
{
    Channel::Impl& ch = *channel->m_Impl;
    if (ch.sound != nullptr && ch.sound->m_Impl->stream && ch.sound->m_Impl->playing > 0)
        --ch.sound->m_Impl->playing;
    if (ch.generator != nullptr && ch.generator->m_Impl->channel == channel)
        ch.generator->m_Impl->channel = nullptr;
    for (DSP* dsp : ch.dsps)
        dsp->m_Impl->channel = nullptr;
    KitFreeFloats(ch.chunk, 1);
    ch.chunk = nullptr;
    ResetChannel(ch);
    ch.state = Channel::Impl::kFree;
}

// ---------------------------------------------------------------------------
// Sound

FMOD_RESULT Sound::release()
{
    System::Impl& system = *m_Impl->system->m_Impl;
    std::lock_guard<std::recursive_mutex> lock(system.lock);
    for (auto& channel : system.channelObjects)
        if (channel->m_Impl->state != Channel::Impl::kFree && channel->m_Impl->sound == this)
            channel->stop();
    system.sounds.erase(std::remove(system.sounds.begin(), system.sounds.end(), this), system.sounds.end());
    KitFreeFloats(m_Impl->samples, 4);
    delete m_Impl;
    delete this;
    return FMOD_OK;
}

FMOD_RESULT Sound::getOpenState(int* openstate, unsigned int* percentbuffered, bool* starving, bool* diskbusy)
{
    PutIf(openstate, FMOD_OPENSTATE_READY);
    PutIf(percentbuffered, 100);
    PutIf(starving, false);
    PutIf(diskbusy, false);
    return FMOD_OK;
}

FMOD_RESULT Sound::getNumSubSounds(int* numsubsounds)
{
    return Put(numsubsounds, 0);
}

FMOD_RESULT Sound::getSubSound(int, Sound** subsound)
{
    PutIf(subsound, nullptr);
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT Sound::getLength(unsigned int* length, unsigned int lengthtype)
{
    if (length == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    uint64_t frames = m_Impl->frames;
    uint64_t value;
    switch (lengthtype)
    {
    case FMOD_TIMEUNIT_MS:
        value = frames * 1000 / static_cast<uint64_t>(m_Impl->frequency);
        break;
    case FMOD_TIMEUNIT_PCM:
        value = frames;
        break;
    case FMOD_TIMEUNIT_PCMBYTES:
        value = frames * static_cast<uint64_t>(m_Impl->channels) * 4;
        break;
    default:
        return FMOD_ERR_INVALID_PARAM;
    }
    *length = static_cast<unsigned int>(std::min<uint64_t>(value, 0xFFFFFFFFu));
    return FMOD_OK;
}

FMOD_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    PutIf(frequency, static_cast<float>(m_Impl->frequency));
    PutIf(volume, 1.0f);
    PutIf(pan, 0.0f);
    PutIf(priority, 128);
    return FMOD_OK;
}

FMOD_RESULT Sound::getFormat(int* type, int* format, int* channels, int* bits)
{
    PutIf(type, m_Impl->type);
    PutIf(format, FMOD_SOUND_FORMAT_PCMFLOAT);
    PutIf(channels, m_Impl->channels);
    PutIf(bits, 32);
    return FMOD_OK;
}

FMOD_RESULT Sound::getMode(FMOD_MODE* mode)
{
    return Put(mode, m_Impl->mode);
}

FMOD_RESULT Sound::setLoopPoints(unsigned int loopstart, unsigned int loopstarttype, unsigned int loopend,
                                 unsigned int loopendtype)
{
    if (loopstarttype != FMOD_TIMEUNIT_PCM || loopendtype != FMOD_TIMEUNIT_PCM || loopend <= loopstart)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    m_Impl->loopStart = loopstart;
    m_Impl->loopEnd = loopend;
    return FMOD_OK;
}

FMOD_RESULT Sound::getLoopPoints(unsigned int* loopstart, unsigned int, unsigned int* loopend, unsigned int)
{
    PutIf(loopstart, m_Impl->loopStart);
    PutIf(loopend, m_Impl->loopEnd);
    return FMOD_OK;
}

FMOD_RESULT Sound::setUserData(void* userdata)
{
    m_Impl->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Sound::getUserData(void** userdata)
{
    return Put(userdata, m_Impl->userData);
}

FMOD_RESULT Sound::getSystemObject(System** system)
{
    return Put(system, m_Impl->system);
}

// ---------------------------------------------------------------------------
// Channel

#define ORRERY_CHANNEL_GUARD()                                                                                         \
    std::lock_guard<std::recursive_mutex> channelLock(m_Impl->system->m_Impl->lock);                                   \
    if (m_Impl->state == Channel::Impl::kFree)                                                                         \
        return FMOD_ERR_INVALID_HANDLE;

FMOD_RESULT Channel::stop()
{
    ORRERY_CHANNEL_GUARD();
    System::Impl& system = *m_Impl->system->m_Impl;
    system.EndChannel(this);
    auto& queue = system.endQueue;
    queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());
    system.DeliverEnd(this);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPaused(bool paused)
{
    ORRERY_CHANNEL_GUARD();
    m_Impl->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPaused(bool* paused)
{
    ORRERY_CHANNEL_GUARD();
    return Put(paused, m_Impl->paused);
}

FMOD_RESULT Channel::setVolume(float volume)
{
    ORRERY_CHANNEL_GUARD();
    if (!Finite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    m_Impl->volume = std::clamp(volume, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::getVolume(float* volume)
{
    ORRERY_CHANNEL_GUARD();
    return Put(volume, m_Impl->volume);
}

FMOD_RESULT Channel::setFrequency(float frequency)
{
    ORRERY_CHANNEL_GUARD();
    if (!Finite(frequency))
        return FMOD_ERR_INVALID_FLOAT;
    m_Impl->frequency = std::max(frequency, 0.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::getFrequency(float* frequency)
{
    ORRERY_CHANNEL_GUARD();
    return Put(frequency, m_Impl->frequency);
}

FMOD_RESULT Channel::setPan(float pan)
{
    ORRERY_CHANNEL_GUARD();
    if (!Finite(pan))
        return FMOD_ERR_INVALID_FLOAT;
    m_Impl->pan = std::clamp(pan, -1.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::setMute(bool mute)
{
    ORRERY_CHANNEL_GUARD();
    m_Impl->mute = mute;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPriority(int priority)
{
    ORRERY_CHANNEL_GUARD();
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->priority = priority;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPosition(unsigned int position, unsigned int postype)
{
    ORRERY_CHANNEL_GUARD();
    // A unit played as a sound has no position to move.
    if (m_Impl->sound == nullptr)
        return m_Impl->generator != nullptr ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
    uint64_t frame;
    if (postype == FMOD_TIMEUNIT_PCM)
        frame = position;
    else if (postype == FMOD_TIMEUNIT_MS)
        frame = static_cast<uint64_t>(position) * static_cast<uint64_t>(m_Impl->sound->m_Impl->frequency) / 1000;
    else
        return FMOD_ERR_INVALID_PARAM;
    if (frame > m_Impl->sound->m_Impl->frames)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->position = static_cast<double>(frame);
    return FMOD_OK;
}

FMOD_RESULT Channel::getPosition(unsigned int* position, unsigned int postype)
{
    ORRERY_CHANNEL_GUARD();
    if (position == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    double frames = m_Impl->position;
    if (postype == FMOD_TIMEUNIT_PCM)
        *position = static_cast<unsigned int>(frames);
    else if (postype == FMOD_TIMEUNIT_MS && m_Impl->sound != nullptr)
        *position = static_cast<unsigned int>(frames * 1000.0 / m_Impl->sound->m_Impl->frequency);
    else
        return FMOD_ERR_INVALID_PARAM;
    return FMOD_OK;
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    ORRERY_CHANNEL_GUARD();
    if ((mode & FMOD_LOOP_NORMAL) != 0)
        m_Impl->mode = (m_Impl->mode & ~FMOD_LOOP_OFF) | FMOD_LOOP_NORMAL;
    if ((mode & FMOD_LOOP_OFF) != 0)
        m_Impl->mode = (m_Impl->mode & ~FMOD_LOOP_NORMAL) | FMOD_LOOP_OFF;
    if ((mode & FMOD_3D) != 0)
        m_Impl->mode = (m_Impl->mode & ~FMOD_2D) | FMOD_3D;
    if ((mode & FMOD_2D) != 0)
        m_Impl->mode = (m_Impl->mode & ~FMOD_3D) | FMOD_2D;
    m_Impl->mode |= mode & FMOD_SOFTWARE;
    return FMOD_OK;
}

FMOD_RESULT Channel::getMode(FMOD_MODE* mode)
{
    ORRERY_CHANNEL_GUARD();
    return Put(mode, m_Impl->mode);
}

FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    ORRERY_CHANNEL_GUARD();
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->reverb = *prop;
    return FMOD_OK;
}

FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    ORRERY_CHANNEL_GUARD();
    return Put(prop, m_Impl->reverb);
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    ORRERY_CHANNEL_GUARD();
    if (pos != nullptr)
    {
        if (!Finite(pos->x) || !Finite(pos->y) || !Finite(pos->z))
            return FMOD_ERR_INVALID_FLOAT;
        m_Impl->position3D = *pos;
    }
    if (vel != nullptr)
        m_Impl->velocity3D = *vel;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    ORRERY_CHANNEL_GUARD();
    if (!Finite(mindistance) || !Finite(maxdistance))
        return FMOD_ERR_INVALID_FLOAT;
    if (mindistance < 0.0f || maxdistance < mindistance)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->minDistance = mindistance;
    m_Impl->maxDistance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    ORRERY_CHANNEL_GUARD();
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->cone = *orientation;
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DConeOrientation(FMOD_VECTOR* orientation)
{
    ORRERY_CHANNEL_GUARD();
    return Put(orientation, m_Impl->cone);
}

FMOD_RESULT Channel::set3DSpread(float angle)
{
    ORRERY_CHANNEL_GUARD();
    if (!Finite(angle) || angle < 0.0f || angle > 360.0f)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->spread = angle;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    ORRERY_CHANNEL_GUARD();
    if (!Finite(level) || level < 0.0f || level > 1.0f)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->panLevel = level;
    return FMOD_OK;
}

FMOD_RESULT Channel::setDelay(int delaytype, unsigned int delayhi, unsigned int delaylo)
{
    ORRERY_CHANNEL_GUARD();
    if (delaytype < FMOD_DELAYTYPE_DSPCLOCK_START || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->delay[delaytype] = (static_cast<uint64_t>(delayhi) << 32) | delaylo;
    return FMOD_OK;
}

FMOD_RESULT Channel::getDelay(int delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    ORRERY_CHANNEL_GUARD();
    if (delaytype < FMOD_DELAYTYPE_DSPCLOCK_START || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    uint64_t value = m_Impl->delay[delaytype];
    PutIf(delayhi, static_cast<unsigned int>(value >> 32));
    PutIf(delaylo, static_cast<unsigned int>(value & 0xFFFFFFFFu));
    return FMOD_OK;
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    ORRERY_CHANNEL_GUARD();
    if (m_Impl->state != Channel::Impl::kPlaying)
        return FMOD_OK;
    if (channelgroup == nullptr)
        channelgroup = m_Impl->system->m_Impl->master;
    if (m_Impl->group != nullptr)
    {
        auto& list = m_Impl->group->m_Impl->channels;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    m_Impl->group = channelgroup;
    channelgroup->m_Impl->channels.push_back(this);
    return FMOD_OK;
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    ORRERY_CHANNEL_GUARD();
    return Put(channelgroup, m_Impl->group);
}

FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    ORRERY_CHANNEL_GUARD();
    m_Impl->callback = callback;
    return FMOD_OK;
}

FMOD_RESULT Channel::addDSP(DSP* dsp, DSPConnection** connection)
{
    ORRERY_CHANNEL_GUARD();
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // It processes the channel's own mix before the channel's group hears it.
    dsp->remove();
    dsp->m_Impl->channel = this;
    m_Impl->dsps.push_back(dsp);
    PutIf(connection, nullptr);
    return FMOD_OK;
}

FMOD_RESULT Channel::isPlaying(bool* isplaying)
{
    ORRERY_CHANNEL_GUARD();
    return Put(isplaying, m_Impl->state == Channel::Impl::kPlaying);
}

FMOD_RESULT Channel::isVirtual(bool* isvirtual)
{
    ORRERY_CHANNEL_GUARD();
    return Put(isvirtual, m_Impl->isVirtual);
}

FMOD_RESULT Channel::setUserData(void* userdata)
{
    ORRERY_CHANNEL_GUARD();
    m_Impl->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Channel::getUserData(void** userdata)
{
    ORRERY_CHANNEL_GUARD();
    return Put(userdata, m_Impl->userData);
}

#undef ORRERY_CHANNEL_GUARD

// ---------------------------------------------------------------------------
// ChannelGroup

namespace
{
void Unparent(ChannelGroup* group)
{
    ChannelGroup* parent = group->m_Impl->parent;
    if (parent == nullptr)
        return;
    auto& list = parent->m_Impl->groups;
    list.erase(std::remove(list.begin(), list.end(), group), list.end());
    group->m_Impl->parent = nullptr;
}

bool IsAncestor(ChannelGroup* ancestor, ChannelGroup* group)
{
    for (ChannelGroup* at = group; at != nullptr; at = at->m_Impl->parent)
        if (at == ancestor)
            return true;
    return false;
}
} // namespace

FMOD_RESULT ChannelGroup::release()
{
    System::Impl& system = *m_Impl->system->m_Impl;
    std::lock_guard<std::recursive_mutex> lock(system.lock);
    if (this == system.master)
        return FMOD_ERR_INVALID_HANDLE;
    // Its channels and child groups go to the master; its units leave it.
    ChannelGroup* master = system.master;
    for (Channel* channel : m_Impl->channels)
    {
        channel->m_Impl->group = master;
        if (master != nullptr)
            master->m_Impl->channels.push_back(channel);
    }
    m_Impl->channels.clear();
    for (ChannelGroup* child : std::vector<ChannelGroup*>(m_Impl->groups))
    {
        Unparent(child);
        if (master != nullptr)
            master->addGroup(child);
    }
    for (DSP* dsp : m_Impl->chain)
        dsp->m_Impl->group = nullptr;
    m_Impl->chain.clear();
    m_Impl->head.disconnectAll(true, true);
    m_Impl->sum.disconnectAll(true, true);
    Unparent(this);
    system.groups.erase(std::remove(system.groups.begin(), system.groups.end(), this), system.groups.end());
    system.FreeGroupBuffers(this);
    delete m_Impl;
    delete this;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    if (IsAncestor(group, this))
        return FMOD_ERR_INVALID_PARAM; // a cycle
    Unparent(group);
    group->m_Impl->parent = this;
    m_Impl->groups.push_back(group);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    dsp->remove();
    dsp->m_Impl->group = this;
    m_Impl->chain.push_back(dsp);
    PutIf(connection, nullptr);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    return Put(dsp, &m_Impl->head);
}

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    if (!Finite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    m_Impl->volume = std::max(volume, 0.0f);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getVolume(float* volume)
{
    return LockedGet(m_Impl->system->m_Impl->lock, volume, [&] { return m_Impl->volume; });
}

FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    if (!Finite(pitch))
        return FMOD_ERR_INVALID_FLOAT;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    m_Impl->pitch = std::max(pitch, 0.0f);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    m_Impl->mute = mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPaused(bool paused)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    m_Impl->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setAudibilityFactor(float factor)
{
    if (!Finite(factor))
        return FMOD_ERR_INVALID_FLOAT;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    m_Impl->audibility = factor;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumGroups(int* numgroups)
{
    return LockedGet(m_Impl->system->m_Impl->lock, numgroups, [&] { return static_cast<int>(m_Impl->groups.size()); });
}

FMOD_RESULT ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    return LockedGetAt(m_Impl->system->m_Impl->lock, m_Impl->groups, index, group);
}

FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** group)
{
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    *group = m_Impl->parent;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumChannels(int* numchannels)
{
    return LockedGet(m_Impl->system->m_Impl->lock, numchannels, [&] { return static_cast<int>(m_Impl->channels.size()); });
}

FMOD_RESULT ChannelGroup::getChannel(int index, Channel** channel)
{
    return LockedGetAt(m_Impl->system->m_Impl->lock, m_Impl->channels, index, channel);
}

FMOD_RESULT ChannelGroup::getName(char* name, int namelen)
{
    CopyName(name, namelen, m_Impl->name.c_str());
    return FMOD_OK;
}

// ---------------------------------------------------------------------------
// DSP

namespace
{
// The stages of a group's chain: its summed channels and groups, its units in
// order, its head. `unit` is a chain unit or the head (before) / the sum (after).
DSP* ChainStageBefore(DSP* unit)
{
    ChannelGroup::Impl& g = *(unit->m_Impl->headOf != nullptr ? unit->m_Impl->headOf : unit->m_Impl->group)->m_Impl;
    auto at = std::find(g.chain.begin(), g.chain.end(), unit);
    if (at == g.chain.end())
        return g.chain.empty() ? &g.sum : g.chain.back();
    return at == g.chain.begin() ? &g.sum : *(at - 1);
}

DSP* ChainStageAfter(DSP* unit)
{
    ChannelGroup::Impl& g = *(unit->m_Impl->sumOf != nullptr ? unit->m_Impl->sumOf : unit->m_Impl->group)->m_Impl;
    auto at = std::find(g.chain.begin(), g.chain.end(), unit);
    if (at == g.chain.end())
        return g.chain.empty() ? &g.head : g.chain.front();
    return at + 1 == g.chain.end() ? &g.head : *(at + 1);
}
} // namespace

FMOD_RESULT DSP::release()
{
    if (m_Impl->headOf != nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    System::Impl& system = *m_Impl->system->m_Impl;
    std::lock_guard<std::recursive_mutex> lock(system.lock);
    if (m_Impl->channel != nullptr && m_Impl->channel->m_Impl->generator == this)
        m_Impl->channel->stop();
    remove();
    disconnectAll(true, true);
    if (m_Impl->description.release != nullptr)
        m_Impl->description.release(&m_Impl->state);
    system.dsps.erase(std::remove(system.dsps.begin(), system.dsps.end(), this), system.dsps.end());
    delete m_Impl;
    delete this;
    return FMOD_OK;
}

FMOD_RESULT DSP::getSystemObject(System** system)
{
    return Put(system, m_Impl->system);
}

FMOD_RESULT DSP::addInput(DSP* target, DSPConnection** connection)
{
    if (target == nullptr || target == this)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    DSPConnection* made = new DSPConnection();
    made->m_Input = target;
    made->m_Output = this;
    m_Impl->inputs.push_back(made);
    target->m_Impl->outputs.push_back(made);
    PutIf(connection, made);
    return FMOD_OK;
}

FMOD_RESULT DSP::disconnectAll(bool inputs, bool outputs)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    if (inputs)
    {
        for (DSPConnection* connection : m_Impl->inputs)
        {
            auto& list = connection->m_Input->m_Impl->outputs;
            list.erase(std::remove(list.begin(), list.end(), connection), list.end());
            delete connection;
        }
        m_Impl->inputs.clear();
    }
    if (outputs)
    {
        for (DSPConnection* connection : std::vector<DSPConnection*>(m_Impl->outputs))
        {
            auto& list = connection->m_Output->m_Impl->inputs;
            list.erase(std::remove(list.begin(), list.end(), connection), list.end());
            delete connection;
        }
        m_Impl->outputs.clear();
    }
    return FMOD_OK;
}

FMOD_RESULT DSP::remove()
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    if (m_Impl->group != nullptr)
    {
        auto& chain = m_Impl->group->m_Impl->chain;
        chain.erase(std::remove(chain.begin(), chain.end(), this), chain.end());
        m_Impl->group = nullptr;
        m_Impl->chainOut.m_Mix = 1.0f;
    }
    if (m_Impl->channel != nullptr && m_Impl->channel->m_Impl->generator != this)
    {
        auto& list = m_Impl->channel->m_Impl->dsps;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_Impl->channel = nullptr;
    }
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumInputs(int* numinputs)
{
    if (numinputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    const int chained = m_Impl->headOf != nullptr || m_Impl->group != nullptr ? 1 : 0;
    *numinputs = chained + static_cast<int>(m_Impl->inputs.size());
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumOutputs(int* numoutputs)
{
    return LockedGet(m_Impl->system->m_Impl->lock, numoutputs,
                     [&]
                     {
                         const int chained = m_Impl->sumOf != nullptr || m_Impl->group != nullptr ? 1 : 0;
                         return chained + static_cast<int>(m_Impl->outputs.size());
                     });
}

FMOD_RESULT DSP::getInput(int index, DSP** input, DSPConnection** inputconnection)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    PutIf(input, nullptr);
    PutIf(inputconnection, nullptr);
    // A chain unit, and a group's head, is fed first by the stage before it.
    if (m_Impl->headOf != nullptr || m_Impl->group != nullptr)
    {
        if (index == 0)
        {
            DSP* stage = ChainStageBefore(this);
            DSPConnection* connection = &stage->m_Impl->chainOut;
            connection->m_Input = stage;
            connection->m_Output = this;
            PutIf(input, stage);
            PutIf(inputconnection, connection);
            return FMOD_OK;
        }
        --index;
    }
    if (index < 0 || index >= static_cast<int>(m_Impl->inputs.size()))
        return FMOD_ERR_INVALID_PARAM;
    DSPConnection* connection = m_Impl->inputs[static_cast<size_t>(index)];
    PutIf(input, connection->m_Input);
    PutIf(inputconnection, connection);
    return FMOD_OK;
}

FMOD_RESULT DSP::getOutput(int index, DSP** output, DSPConnection** outputconnection)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    PutIf(output, nullptr);
    PutIf(outputconnection, nullptr);
    if (m_Impl->headOf != nullptr)
    {
        // The master head's output is the sound card, which is no unit here.
        ChannelGroup* parent = m_Impl->headOf->m_Impl->parent;
        if (index != 0)
            return FMOD_ERR_INVALID_PARAM;
        if (output != nullptr)
            *output = parent != nullptr ? &parent->m_Impl->head : nullptr;
        return FMOD_OK;
    }
    // A chain unit, and a group's summed input, feeds first the stage after it.
    if (m_Impl->sumOf != nullptr || m_Impl->group != nullptr)
    {
        if (index == 0)
        {
            DSP* stage = ChainStageAfter(this);
            m_Impl->chainOut.m_Input = this;
            m_Impl->chainOut.m_Output = stage;
            PutIf(output, stage);
            PutIf(outputconnection, &m_Impl->chainOut);
            return FMOD_OK;
        }
        --index;
    }
    if (index < 0 || index >= static_cast<int>(m_Impl->outputs.size()))
        return FMOD_ERR_INVALID_PARAM;
    DSPConnection* connection = m_Impl->outputs[static_cast<size_t>(index)];
    PutIf(output, connection->m_Output);
    PutIf(outputconnection, connection);
    return FMOD_OK;
}

FMOD_RESULT DSP::setActive(bool active)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    m_Impl->active = active;
    return FMOD_OK;
}

FMOD_RESULT DSP::getActive(bool* active)
{
    return LockedGet(m_Impl->system->m_Impl->lock, active, [&] { return m_Impl->active; });
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    m_Impl->bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass)
{
    return LockedGet(m_Impl->system->m_Impl->lock, bypass, [&] { return m_Impl->bypass; });
}

FMOD_RESULT DSP::setParameter(int index, float value)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    if (index < 0 || index >= static_cast<int>(m_Impl->parameters.size()))
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->parameters[static_cast<size_t>(index)] = value;
    if (m_Impl->description.setparameter != nullptr)
        return m_Impl->description.setparameter(&m_Impl->state, index, value);
    return FMOD_OK;
}

FMOD_RESULT DSP::getParameter(int index, float* value, char* valuestr, int)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    if (index < 0 || index >= static_cast<int>(m_Impl->parameters.size()))
        return FMOD_ERR_INVALID_PARAM;
    if (m_Impl->description.getparameter != nullptr)
        return m_Impl->description.getparameter(&m_Impl->state, index, value, valuestr);
    PutIf(value, m_Impl->parameters[static_cast<size_t>(index)]);
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumParameters(int* numparams)
{
    return Put(numparams, static_cast<int>(m_Impl->parameters.size()));
}

FMOD_RESULT DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    if (name != nullptr)
    {
        std::memcpy(name, m_Impl->description.name, sizeof(m_Impl->description.name));
        name[sizeof(m_Impl->description.name) - 1] = 0;
    }
    PutIf(version, m_Impl->description.version);
    PutIf(channels, m_Impl->description.channels);
    PutIf(configwidth, 0);
    PutIf(configheight, 0);
    return FMOD_OK;
}

FMOD_RESULT DSP::reset()
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    if (m_Impl->description.reset != nullptr)
        return m_Impl->description.reset(&m_Impl->state);
    return FMOD_OK;
}

FMOD_RESULT DSP::setUserData(void* userdata)
{
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    m_Impl->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT DSP::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Impl->system->m_Impl->lock);
    *userdata = m_Impl->userData;
    return FMOD_OK;
}

// ---------------------------------------------------------------------------
// Connections and reverbs

FMOD_RESULT DSPConnection::setMix(float volume)
{
    if (!Finite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    m_Mix = volume;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getMix(float* volume)
{
    return Put(volume, m_Mix);
}

FMOD_RESULT DSPConnection::getInput(DSP** input)
{
    return Put(input, m_Input);
}

FMOD_RESULT DSPConnection::getOutput(DSP** output)
{
    return Put(output, m_Output);
}

FMOD_RESULT Reverb::release()
{
    // Owned by the system's list until the system is released; a released
    // reverb only stops being active.
    m_Active = false;
    return FMOD_OK;
}

FMOD_RESULT Reverb::set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance)
{
    if (position != nullptr)
        m_Position = *position;
    m_MinDistance = mindistance;
    m_MaxDistance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT Reverb::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    m_Properties = *properties;
    return FMOD_OK;
}

FMOD_RESULT Reverb::getProperties(FMOD_REVERB_PROPERTIES* properties)
{
    return Put(properties, m_Properties);
}

FMOD_RESULT Reverb::setActive(bool active)
{
    m_Active = active;
    return FMOD_OK;
}

FMOD_RESULT Reverb::getActive(bool* active)
{
    return Put(active, m_Active);
}
} // namespace FMOD
