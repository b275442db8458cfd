#pragma once
// The records a native audio-effect plug-in shares with the host: its effect
// definitions (with their parameters) and the state every callback receives.
// The layouts are a binary interface: plug-ins read them by offset.
#include <cstddef>
#include <cstdint>

struct OrreryAudioEffectState;

enum OrreryAudioEffectDefinitionFlags : uint64_t
{
    kOrreryAudioEffectDefinitionFlags_IsSideChainTarget = 1, // clears its side-chain buffer each block
    kOrreryAudioEffectDefinitionFlags_IsSpatializer = 2,
    kOrreryAudioEffectDefinitionFlags_IsAmbisonicDecoder = 4,
    kOrreryAudioEffectDefinitionFlags_AppliesDistanceAttenuation = 8 // the host then attenuates audibility only
};

enum OrreryAudioEffectStateFlags : uint32_t
{
    kOrreryAudioEffectStateFlags_IsPlaying = 1, // copied from the host block
    kOrreryAudioEffectStateFlags_IsPaused = 2,  // copied from the host block
    kOrreryAudioEffectStateFlags_IsMuted = 4,   // the mixer group it sits in is muted
    kOrreryAudioEffectStateFlags_IsSideChainTarget = 8
};

typedef int (*OrreryAudioEffect_CreateCallback)(OrreryAudioEffectState* state);
typedef int (*OrreryAudioEffect_ReleaseCallback)(OrreryAudioEffectState* state);
typedef int (*OrreryAudioEffect_ResetCallback)(OrreryAudioEffectState* state);
typedef int (*OrreryAudioEffect_ProcessCallback)(OrreryAudioEffectState* state, float* inbuffer, float* outbuffer,
                                                 unsigned int length, int inchannels, int outchannels);
typedef int (*OrreryAudioEffect_SetPositionCallback)(OrreryAudioEffectState* state, unsigned int position);
typedef int (*OrreryAudioEffect_SetFloatParameterCallback)(OrreryAudioEffectState* state, int index, float value);
typedef int (*OrreryAudioEffect_GetFloatParameterCallback)(OrreryAudioEffectState* state, int index, float* value,
                                                           char* valuestr);

struct OrreryAudioParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultval;
    char reserved[12]; // display hints the host does not read
};
static_assert(sizeof(OrreryAudioParameterDefinition) == 64, "a parameter definition is 64 bytes");

struct OrreryAudioEffectDefinition
{
    uint32_t header[5]; // structure size and versions; copied, not read
    uint32_t numparameters;
    uint64_t flags;
    char name[32];
    OrreryAudioEffect_CreateCallback create;
    OrreryAudioEffect_ReleaseCallback release;
    OrreryAudioEffect_ResetCallback reset;
    OrreryAudioEffect_ProcessCallback process;
    OrreryAudioEffect_SetPositionCallback setposition;
    OrreryAudioParameterDefinition* paramdefs;
    OrreryAudioEffect_SetFloatParameterCallback setfloatparameter;
    OrreryAudioEffect_GetFloatParameterCallback getfloatparameter;
    char reserved[8];
};
static_assert(sizeof(OrreryAudioEffectDefinition) == 136 && offsetof(OrreryAudioEffectDefinition, create) == 64 &&
                  offsetof(OrreryAudioEffectDefinition, getfloatparameter) == 120,
              "the definition layout is read by plug-ins");

// A spatializer's own distance attenuation; 0 when it answered.
typedef int (*OrreryAudioEffect_DistanceAttenuationCallback)(OrreryAudioEffectState* state, float distanceIn,
                                                             float attenuationIn, float* attenuationOut);

// What a spatializer reads each frame; the audio source writes it.
struct OrreryAudioSpatializerData
{
    float listenermatrix[16];
    float sourcematrix[16];
    float spatialblend;
    float reverbzonemix;
    float spread;
    float stereopan;
    OrreryAudioEffect_DistanceAttenuationCallback distanceattenuationcallback;
};
static_assert(sizeof(OrreryAudioSpatializerData) == 152, "the spatializer data is 152 bytes");

// What an ambisonic decoder reads each frame; the audio source that plays an
// ambisonic clip owns and writes it.
struct OrreryAudioAmbisonicData
{
    float listenermatrix[16];
    float sourcematrix[16];
    float spatialblend;
    float reverbzonemix;
    float spread;
    float stereopan;
    OrreryAudioEffect_DistanceAttenuationCallback distanceattenuationcallback;
    int32_t ambisonicOutChannels; // the speaker count
    int32_t reserved;
};
static_assert(sizeof(OrreryAudioAmbisonicData) == 160 &&
                  offsetof(OrreryAudioAmbisonicData, ambisonicOutChannels) == 152,
              "the ambisonic data extends the spatializer's layout");

class AudioEffectInternalDescription;
namespace FMOD
{
class DSP;
}

struct OrreryAudioEffectState
{
    uint32_t structsize; // 80: the part the plug-in sees
    uint32_t samplerate;
    uint64_t currdsptick;
    uint64_t prevdsptick;
    float* sidechainbuffer;
    void* effectdata;
    uint32_t flags;
    void* internal; // the host's master record: tick, flags, rate, block length
    OrreryAudioSpatializerData* spatializerdata;
    uint32_t dspbuffersize;
    uint32_t hostapiversion;
    OrreryAudioAmbisonicData* ambisonicdata;
    // The host's part: a counted reference to the effect's description, and its unit.
    AudioEffectInternalDescription* description;
    FMOD::DSP* dsp;
};
static_assert(offsetof(OrreryAudioEffectState, ambisonicdata) == 72 &&
                  offsetof(OrreryAudioEffectState, description) == 80,
              "plug-ins see the first 80 bytes of the state");
