#pragma once
// The mixer runtime: a mixer's constant (its groups, effects, snapshots and
// exposed parameters) made into a tree of kit channel groups with effect
// units, whose volumes, pitches, wet levels, bypass states and effect
// parameters follow the current snapshot; muted groups are rerouted to a muted
// group, and a silent mixer suspends its whole tree.
//
//   marionet::memory::MemLabelAllocator heap(kMemAudio);
//   AudioMixerMemory* memory = CreateAudioMixerMemory(constant, system, heap, 0, true);
//   AssignOutputGroup(constant, *memory, fxGroup);       // the root plays into the manager's group
//   source->setChannelGroup(FindChannelGroup(constant, *memory, guid));
//   UpdateAudioMixerMemory(constant, *memory, deltaTime, system, 1e-8f); // each frame
//   DestroyAudioMixerMemory(memory, constant, system, heap);
//
// Main thread only; the effect process callbacks run on the kit's mixer thread
// and read the values the main thread writes through the kit without a lock.
#include "Modules/Audio/Public/AudioPluginInterface.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Serialize/BlobOffsetPtr.h"
#include "Runtime/marionet/memory/Allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace audio
{
namespace mixer
{
struct AudioMixerGUID
{
    uint32_t data[4];
};

struct GroupConstant
{
    int32_t parentIndex; // -1 for the root
    uint32_t volumeIndex;
    uint32_t pitchIndex;
    uint8_t mute;
    uint8_t solo;
    uint8_t bypassEffects;
    uint8_t spare;
};
static_assert(sizeof(GroupConstant) == 16, "a group record is 16 bytes");

enum EffectType
{
    kEffectDucking = -5,
    kEffectReceive = -4,
    kEffectSend = -3,
    kEffectEmbeddedFader = -2,
    kEffectPluginBase = 1000 // types 0 and from here on: plug-in effect names
};

struct EffectConstant
{
    int32_t type;
    uint32_t groupIndex;
    int32_t sendTargetEffectIndex;  // -1: none
    int32_t wetLevelParameterIndex; // -1: none
    int32_t dryGainEffectIndex;     // -1: none
    uint8_t bypass;
    uint8_t spare[3];
    uint32_t parameterCount;
    uint32_t spare2;
    OffsetPtr<uint32_t> parameterIndices;
};
static_assert(sizeof(EffectConstant) == 40 && offsetof(EffectConstant, bypass) == 20 &&
                  offsetof(EffectConstant, parameterIndices) == 32,
              "an effect record is 40 bytes");

enum TransitionType
{
    kTransitionLinear = 0,
    kTransitionSmoothStep = 1,
    kTransitionSquared = 2,
    kTransitionSquareRoot = 3,
    kTransitionBrickwallStart = 4,
    kTransitionBrickwallEnd = 5
};

struct SnapshotConstant
{
    uint32_t reserved; // not read
    uint32_t valueCount;
    OffsetPtr<float> values;
    uint32_t transitionType;
    uint32_t overrideCount;
    OffsetPtr<uint32_t> overrideTransitionTypes;
    OffsetPtr<uint32_t> overrideParameterIndices;
};
static_assert(sizeof(SnapshotConstant) == 40 && offsetof(SnapshotConstant, transitionType) == 16 &&
                  offsetof(SnapshotConstant, overrideParameterIndices) == 32,
              "a snapshot record is 40 bytes");

struct AudioMixerConstant
{
    uint32_t groupCount;
    uint32_t spare0;
    OffsetPtr<GroupConstant> groups;
    OffsetPtr<AudioMixerGUID> groupGUIDs;
    uint32_t effectCount;
    uint32_t spare1;
    OffsetPtr<EffectConstant> effects;
    uint64_t reserved0;
    uint32_t numSideChainBuffers;
    uint32_t spare2;
    uint32_t snapshotCount;
    uint32_t spare3;
    OffsetPtr<SnapshotConstant> snapshots;
    uint64_t reserved1[2];
    OffsetPtr<char> groupNames; // zero-terminated, back to back
    uint64_t reserved2[3];
    OffsetPtr<char> pluginEffectNames; // zero-terminated, back to back
    uint32_t exposedParameterCount;
    uint32_t spare4;
    uint64_t reserved3;
    OffsetPtr<uint32_t> exposedParameterIndices;
};
static_assert(offsetof(AudioMixerConstant, effectCount) == 24 && offsetof(AudioMixerConstant, effects) == 32 &&
                  offsetof(AudioMixerConstant, numSideChainBuffers) == 48 &&
                  offsetof(AudioMixerConstant, snapshotCount) == 56 && offsetof(AudioMixerConstant, snapshots) == 64 &&
                  offsetof(AudioMixerConstant, groupNames) == 88 &&
                  offsetof(AudioMixerConstant, pluginEffectNames) == 120 &&
                  offsetof(AudioMixerConstant, exposedParameterCount) == 128 &&
                  offsetof(AudioMixerConstant, exposedParameterIndices) == 144,
              "the constant's fields lie where the blob has them");

enum ChannelGroupDataFlags : uint32_t
{
    kApplyAttenuation = 1,
    kLevelMetering = 2,
    kSuspendDetection = 4
};

// The effect data of the two fader kinds (the embedded fader and a group's
// level fader "VUFader").
struct ChannelGroupData
{
    float targetAttenuation; // linear; written by the main thread
    float currentGain;
    float levelCoefficient;
    float peakDecay;
    float holdDecay;
    float smoothedLevel;      // for suspension
    int32_t holdLength;       // samples
    uint32_t flags;           // ChannelGroupDataFlags
    int32_t suspendCountdown; // samples; -1 once suspended
    struct Meter
    {
        float peak;
        float hold;
        int32_t holdCount;
        float rms;
    } meters[8];
    uint8_t reserved[256 - 36 - 8 * 16];
};
static_assert(sizeof(ChannelGroupData) == 256, "a fader record is 256 bytes");

struct EffectMemory
{
    FMOD::DSP* dsp;
    FMOD::DSPConnection* wetConnection;
    FMOD::DSPConnection* dryConnection;
    std::atomic<float> wetLevel; // linear; 1 with a unit, else 0 (a send's level)
    float previousSendLevel;     // mixer thread: where a send's ramp starts
    float* sideChainBuffer;      // the slice this effect receives into
    void* effectState;           // the ducking state
};

struct GroupMemory
{
    FMOD::ChannelGroup* channelGroup;
    FMOD::DSP* levelFader; // "VUFader", or null
    ChannelGroupData embeddedFaderData;
    ChannelGroupData levelFaderData;
};

struct AudioMixerMemory
{
    const AudioMixerConstant* constant;
    GroupMemory* groups;
    EffectMemory* effects;
    uint32_t valueCount;
    float* sourceValues;
    float* currentValues;
    float* appliedValues;
    uint8_t* changed;
    float* blendTargets;
    float* exposedValues; // negative infinity: not set
    float transitionProgress;
    float transitionDuration;
    bool blendMode;
    uint32_t currentSnapshot;
    uint8_t* resultingMute;
    FMOD::ChannelGroup* muteGroup;
    float* sideChainPool;
    uint32_t sideChainSliceFloats;
    int outputRate;
};

AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, FMOD::System* system,
                                         marionet::memory::Allocator& allocator, int startSnapshot, bool enableSuspend);
void UpdateAudioMixerMemory(const AudioMixerConstant& constant, AudioMixerMemory& memory, float deltaTime,
                            FMOD::System* system, float suspendThreshold);
void DestroyAudioMixerMemory(AudioMixerMemory* memory, const AudioMixerConstant& constant, FMOD::System* system,
                             marionet::memory::Allocator& allocator);

int FindGroupIndex(const AudioMixerConstant& constant, const AudioMixerGUID& guid);
// Null for a GUID no group has; "MuteGroup" for a muted group.
FMOD::ChannelGroup* FindChannelGroup(const AudioMixerConstant& constant, const AudioMixerMemory& memory,
                                     const AudioMixerGUID& guid);
// Puts the mixer's root below `group`.
void AssignOutputGroup(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::ChannelGroup* group);
void SetResultingMuteState(const AudioMixerConstant& constant, AudioMixerMemory& memory, int groupIndex, bool muted);
// Mute or solo of the groups as the constant stores them (ancestors count).
void UpdateMuteSolo(const AudioMixerConstant& constant, AudioMixerMemory& memory);
void UpdateBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory);
void SetSuspended(AudioMixerMemory& memory, bool suspended);
bool IsAnyChannelPlaying(FMOD::ChannelGroup* group);

// The n-th zero-terminated string of back-to-back names (null past the end of
// `count` names).
const char* GetName(const char* names, uint32_t count, uint32_t index);

// Approximations every decibel conversion of the mixer uses.
float FastLog2(float x);
float FastExp2(float x);
// 0 at or below -80 dB.
float DecibelToAmplitude(float dB);
// The per-sample coefficient with which a one-pole follower covers `fraction`
// of a step in `samples` samples (1 for samples <= 0).
float AudioMeasurement_GetTimeConstant(float fraction, float samples);
void SetupChannelGroupData(ChannelGroupData& data, int rate);

// The mixer's effect callbacks (run through the native effect wrapper).
int AudioMixerDuckingCreateCallback(OrreryAudioEffectState* state);
int AudioMixerDuckingDestroyCallback(OrreryAudioEffectState* state);
int AudioMixerDuckingSetParameterCallback(OrreryAudioEffectState* state, int index, float value);
// The detector's envelope and the applied gain, in decibels.
int AudioMixerDuckingGetFloatBufferCallback(OrreryAudioEffectState* state, const char* name, float* buffer,
                                            int numitems);
int AudioMixerDuckingProcessCallback(OrreryAudioEffectState* state, float* in, float* out, unsigned int length,
                                     int inchannels, int outchannels);
int AudioMixerFaderProcessCallback(OrreryAudioEffectState* state, float* in, float* out, unsigned int length,
                                   int inchannels, int outchannels);
int AudioMixerSendProcessCallback(OrreryAudioEffectState* state, float* in, float* out, unsigned int length,
                                  int inchannels, int outchannels);
int AudioMixerReceiveProcessCallback(OrreryAudioEffectState* state, float* in, float* out, unsigned int length,
                                     int inchannels, int outchannels);
} // namespace mixer
} // namespace audio
