/*
 * Builds a mixer's FMOD graph from constant data, drives it from snapshots of parameter values,
 * and supplies the callbacks that process its own effects. Creation makes groups, sidechain
 * slices, effect units and value arrays, then runs one update to apply the starting snapshot.
 * Later updates blend values, send only changed ones to FMOD and decide on suspending. The process
 * callbacks work on the same group and effect records, through pointers held by the units, so
 * destruction releases the units before it frees the records. Indices read from the constant data
 * are checked before use in most places, and out-of-range ones are skipped.
 */
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"

#include "Modules/Audio/Public/AudioEffectInternal.h"
#include "Modules/Audio/Public/mixer/AudioMixerDucking.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace audio
{
namespace mixer
{
namespace
{
const char kRuntimeFile[] = "Modules/Audio/Public/mixer/audiomixerruntime";
// Marks a value that was never applied or never exposed. Infinity compares equal to itself, which
// a NaN would not, so a plain comparison finds it, and it differs from any finite parameter value.
const float kUnset = -std::numeric_limits<float>::infinity();

void PrintFMODError(int line, FMOD_RESULT result)
{
    printf_console("FMOD error in %s line %d: code=%s (%d)\n", kRuntimeFile, line, FMOD_ErrorString(result), result);
}

// Evaluates the call once, logs a failure and carries on. The do/while form makes it a single
// statement, so it can stand as the body of an if without braces.
#define MIXER_FMOD_CHECK(call)                                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        FMOD_RESULT mixer_result_ = (call);                                                                            \
        if (mixer_result_ != FMOD_OK)                                                                                  \
            PrintFMODError(__LINE__, mixer_result_);                                                                   \
    } while (0)

// The mixer's own native effects, as plug-in definitions the effect wrapper runs.
OrreryAudioEffectDefinition NativeDefinition(const char* name, uint64_t flags,
                                             OrreryAudioEffect_ProcessCallback process)
{
    // Zeroing first leaves the callbacks that a simple effect does not supply null, and its
    // parameter count 0. CreateDucking fills in more fields afterwards. A name longer than its
    // field is cut by snprintf.
    OrreryAudioEffectDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    definition.header[0] = sizeof(OrreryAudioEffectDefinition);
    definition.header[1] = sizeof(OrreryAudioParameterDefinition);
    definition.flags = flags;
    std::snprintf(definition.name, sizeof(definition.name), "%s", name);
    definition.process = process;
    return definition;
}

OrreryAudioParameterDefinition DuckParameter(const char* name, const char* unit, float min, float max, float value,
                                             const char* description)
{
    OrreryAudioParameterDefinition parameter;
    std::memset(&parameter, 0, sizeof(parameter));
    std::snprintf(parameter.name, sizeof(parameter.name), "%s", name);
    std::snprintf(parameter.unit, sizeof(parameter.unit), "%s", unit);
    // Stores the pointer, not the text, so the description must outlive the definition;
    // DuckParameters passes string literals.
    parameter.description = description;
    parameter.min = min;
    parameter.max = max;
    parameter.defaultval = value;
    return parameter;
}

const OrreryAudioParameterDefinition* DuckParameters()
{
    // The order must follow DuckingParameter, since the position in this table is the index that
    // the set-parameter callback passes on to the ducking state. The table is static because the
    // effect definition keeps a pointer to it after this function returns.
    static const OrreryAudioParameterDefinition parameters[kDuckParameterCount] = {
        DuckParameter("Threshold", "dB", -80.0f, 0.0f, -10.0f, "Sidechain threshold above which ducking is applied"),
        DuckParameter("Ratio", "%", 0.2f, 10.0f, 2.0f, "Ducking ratio"),
        DuckParameter("Attack Time", "s", 0.0f, 10.0f, 0.1f, "Attack time for sidechain level detector"),
        DuckParameter("Release Time", "s", 0.0f, 10.0f, 0.3f, "Release time for sidechain level detector"),
        DuckParameter("Make-up Gain", "dB", -80.0f, 40.0f, 0.0f, "Make-up gain"),
        DuckParameter("Knee", "dB", 0.0f, 50.0f, 10.0f, "Sharpness of compression curve knee"),
        DuckParameter("Sidechain Mix", "%", 0.0f, 1.0f, 1.0f,
                      "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain "
                      "signal."),
    };
    return parameters;
}

FMOD::DSP* CreateNativeUnit(FMOD::System* system, const OrreryAudioEffectDefinition& native, void* effectData,
                            float* sideChain)
{
    AudioEffectInternalDefinition definition(native);
    return definition.CreateDSP(system, effectData, sideChain, nullptr, nullptr);
}

FMOD::DSP* CreateDucking(FMOD::System* system, void* effectData, float* sideChain)
{
    // The effect data handed on is the effect's EffectMemory record. The create callback hangs a
    // DuckingState on it, the other ducking callbacks find it there, and the release callback
    // frees it.
    OrreryAudioEffectDefinition native = NativeDefinition(
        "Duck Volume", kOrreryAudioEffectDefinitionFlags_IsSideChainTarget, AudioMixerDuckingProcessCallback);
    native.numparameters = kDuckParameterCount;
    native.paramdefs = const_cast<OrreryAudioParameterDefinition*>(DuckParameters());
    native.create = AudioMixerDuckingCreateCallback;
    native.release = AudioMixerDuckingDestroyCallback;
    native.setfloatparameter = AudioMixerDuckingSetParameterCallback;
    return CreateNativeUnit(system, native, effectData, sideChain);
}

// Searches the registered definitions in order and returns the first with the same name, or null.
// The comparison is limited to the size of the name field, and entries without a description are
// passed over.
AudioEffectInternalDefinition* FindAudioEffectDefinition(const char* name)
{
    if (name == nullptr)
        return nullptr;
    unsigned int count = 0;
    AudioEffectInternalDefinition** definitions = GetAudioEffectDefinitions(&count);
    for (unsigned int i = 0; i < count; ++i)
        if (definitions[i]->m_Description.Get() != nullptr &&
            std::strncmp(definitions[i]->m_Description->m_Definition.name, name,
                         sizeof(definitions[i]->m_Description->m_Definition.name)) == 0)
            return definitions[i];
    return nullptr;
}

bool IsPluginType(int32_t type)
{
    return type == 0 || type >= kEffectPluginBase;
}

const char* PluginEffectName(const AudioMixerConstant& constant, int32_t type)
{
    // A plug-in type carries its name's index as an offset from kEffectPluginBase: base + 2 means
    // the third name. Type 0 also counts as a plug-in and takes the first name.
    const uint32_t index = type >= kEffectPluginBase ? uint32_t(type - kEffectPluginBase) : 0u;
    // The names are counted only by the effects that refer to them.
    return GetName(constant.pluginEffectNames.Get(), constant.effectCount, index);
}

bool ValidValue(const AudioMixerMemory& memory, uint32_t index)
{
    return index < memory.valueCount;
}

// Blends one value for progress t. From -20 to 0 at t = 0.25, linear gives -15, smooth step
// (weight 0.15625) -16.875, squared -18.75 and square root -10. The brickwall types do not blend:
// one jumps to the target as soon as t leaves 0, the other holds the source until t reaches 1.
float Transition(uint32_t type, float t, float source, float target)
{
    // Returned exactly, without passing through the arithmetic below, so an unchanged value cannot
    // pick up a rounding difference and be sent to FMOD again.
    if (source == target)
        return target;
    float weight;
    switch (type)
    {
    case kTransitionLinear:
        weight = t;
        break;
    case kTransitionSmoothStep:
    {
        const float u = std::clamp(t, 0.0f, 1.0f);
        weight = 3.0f * u * u - 2.0f * u * u * u;
        break;
    }
    case kTransitionSquared:
        weight = t * t;
        break;
    case kTransitionSquareRoot:
        weight = std::sqrt(t);
        break;
    case kTransitionBrickwallStart:
        return t > 1e-9f ? target : source;
    case kTransitionBrickwallEnd:
        return t >= 1.0f ? target : source;
    default:
        return 0.0f;
    }
    return source + (target - source) * weight;
}

// Types of 0 and above are bypassed when they are fully dry, when their group bypasses its effects
// or when they are bypassed themselves. A type below 0 is bypassed only if it is a send whose wet
// level is 0, so a group's bypass leaves its fader, ducking and receive units running.
bool EffectBypass(const AudioMixerConstant& constant, const EffectConstant& effect, float wet)
{
    const bool kind = effect.type >= 0 || (effect.type == kEffectSend && wet == 0.0f);
    const bool groupBypasses =
        effect.groupIndex < constant.groupCount && constant.groups[effect.groupIndex].bypassEffects != 0;
    return kind && (wet == 0.0f || groupBypasses || effect.bypass != 0);
}

// Works out the wanted state from the constant flags and the stored wet level, and calls setBypass
// only when the unit's current state differs. Effects without a unit are skipped.
void ApplyBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory, uint32_t index)
{
    EffectMemory& effect = memory.effects[index];
    if (effect.dsp == nullptr)
        return;
    const bool bypass =
        EffectBypass(constant, constant.effects[index], effect.wetLevel.load(std::memory_order_relaxed));
    bool current = false;
    MIXER_FMOD_CHECK(effect.dsp->getBypass(&current));
    if (current != bypass)
        MIXER_FMOD_CHECK(effect.dsp->setBypass(bypass));
}

ChannelGroupData* FaderData(OrreryAudioEffectState* state)
{
    return state != nullptr ? static_cast<ChannelGroupData*>(state->effectdata) : nullptr;
}

EffectMemory* EffectOf(OrreryAudioEffectState* state)
{
    return state != nullptr ? static_cast<EffectMemory*>(state->effectdata) : nullptr;
}

size_t SampleCount(unsigned int length, int channels)
{
    // A negative channel count is treated as 0, since converting it to size_t would give a huge
    // number of samples.
    return size_t(length) * size_t(channels > 0 ? channels : 0);
}

// Groups play whatever their parents do: a group is soloed or muted when it or an ancestor is.
bool SelfOrAncestor(const AudioMixerConstant& constant, uint32_t group, bool (*test)(const GroupConstant&))
{
    // The step limit ends the walk even if the parent indices form a loop. A negative parent marks
    // the top, and an index beyond the group count also stops the search.
    for (uint32_t steps = 0; group < constant.groupCount && steps <= constant.groupCount; ++steps)
    {
        if (test(constant.groups[group]))
            return true;
        const int32_t parent = constant.groups[group].parentIndex;
        if (parent < 0)
            break;
        group = uint32_t(parent);
    }
    return false;
}
} // namespace

const char* GetName(const char* names, uint32_t count, uint32_t index)
{
    if (names == nullptr || index >= count)
        return nullptr;
    // The names lie one after another, each closed by a zero byte, so finding one means walking
    // over all before it. With "Master", "Music" and "SFX", index 2 skips 7 and then 6 bytes. An
    // empty name still takes up one byte.
    for (uint32_t i = 0; i < index; ++i)
        names += std::strlen(names) + 1;
    return names;
}

// Splits off the exponent and approximates the rest with a cubic that is 0 at m = 0 and about 1 as
// m nears 1, so the pieces join at powers of two: 8 is 0.5 * 2^4, has m = 0 and gives 3 exactly.
// The argument must be above 0.
float FastLog2(float x)
{
    int exponent = 0;
    const float mantissa = std::frexp(x, &exponent); // x = mantissa * 2^exponent, mantissa in [0.5, 1)
    const float m = mantissa * 2.0f - 1.0f;
    return float(exponent - 1) + 1.4379071f * m + m * m * (0.19438113f * m - 0.6322882f);
}

float FastExp2(float x)
{
    // The lower limit keeps the exponent passed to ldexp within a sensible range for very negative
    // input, including minus infinity.
    x = std::max(x, -127.0f);
    const float i = std::floor(x);
    const float f = x - i;
    // The quadratic runs from 1 at f = 0 to about 2 at f = 1, so neighbouring octaves join. For x
    // = -1.5, i is -2 and f is 0.5, which gives 1.4206 / 4 = 0.3551; the exact value is 0.3536.
    return std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, int(i));
}

float DecibelToAmplitude(float dB)
{
    // Everything down from -80 dB is full silence. The negated test also sends NaN here. Wet
    // levels rely on the exact 0, which EffectBypass compares against.
    if (!(dB > -80.0f))
        return 0.0f;
    // Since 10^(dB/20) = 2^(dB/20 * log2(10)), -20 dB becomes 2^-3.323, about 0.1005 with this
    // approximation, and 0 dB gives exactly 1.
    return FastExp2(3.322996f * 0.05f * dB);
}

// Gives the factor for a filter of the form y += (x - y) * k that covers `fraction` of a step in
// `samples` updates: k = 1 - (1 - fraction)^(1 / samples). With no samples to spread over, k is 1
// and the filter jumps.
float AudioMeasurement_GetTimeConstant(float fraction, float samples)
{
    if (samples <= 0.0f)
        return 1.0f;
    return 1.0f - FastExp2(FastLog2(1.0f - fraction) / samples);
}

// Derives the per-sample factors from the sample rate. The smoothed level covers 99% of a step in
// about 0.3 s, a peak falls to a tenth in about 1.7 s, and a held peak stays for two seconds
// (96000 samples at 48000) before it sinks by about 10 dB per second. The flags are left for the
// caller to set.
void SetupChannelGroupData(ChannelGroupData& data, int rate)
{
    const float r = float(rate);
    data.targetAttenuation = 1.0f;
    data.currentGain = 1.0f;
    data.levelCoefficient = AudioMeasurement_GetTimeConstant(0.99f, 0.3f * r);
    data.peakDecay = 1.0f - AudioMeasurement_GetTimeConstant(0.9f, 1.7f * r);
    data.holdDecay = FastExp2(3.322996f * (-0.5f / r));
    data.smoothedLevel = 0.0f;
    data.holdLength = 2 * rate;
    // A new mixer is heard for a second before it may suspend.
    data.suspendCountdown = rate;
}

// Returns null without a system or when the main record cannot be allocated; single effects that
// fail only leave their unit null. The order matters: slices come before units, units before the
// connections around them, and the value arrays before the closing update. The record keeps a
// pointer to the constant data, which must therefore outlive it.
AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, FMOD::System* system,
                                         marionet::memory::Allocator& allocator, int startSnapshot, bool enableSuspend)
{
    using marionet::memory::AllocateArray;
    if (system == nullptr)
        return nullptr;
    AudioMixerMemory* memory = marionet::memory::New<AudioMixerMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(memory), 0, sizeof(AudioMixerMemory));
    memory->constant = &constant;
    memory->groups = AllocateArray<GroupMemory>(allocator, constant.groupCount);
    memory->effects = AllocateArray<EffectMemory>(allocator, constant.effectCount);
    memory->resultingMute = AllocateArray<uint8_t>(allocator, constant.groupCount);
    MIXER_FMOD_CHECK(system->createChannelGroup("MuteGroup", &memory->muteGroup));
    // Muted for good: this group is where FindChannelGroup sends sounds meant for a muted group.
    if (memory->muteGroup != nullptr)
        MIXER_FMOD_CHECK(memory->muteGroup->setMute(true));

    int rate = 0, channels = 0;
    if (system->getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr) != FMOD_OK || rate <= 0 ||
        channels <= 0)
    {
        // If the output format cannot be read, these values stand in, so that the time constants
        // and slice sizes below are never derived from 0.
        rate = 48000;
        channels = 8;
    }
    unsigned int blockLength = 0;
    MIXER_FMOD_CHECK(system->getDSPBufferSize(&blockLength, nullptr));
    memory->outputRate = rate;

    const char* names = constant.groupNames.Get();
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        GroupMemory& group = memory->groups[g];
        SetupChannelGroupData(group.embeddedFaderData, rate);
        SetupChannelGroupData(group.levelFaderData, rate);
        group.embeddedFaderData.flags = 0;
        // Each group's volume starts out on its level fader. An embedded fader among the effects
        // takes it over further down. Only the root is metered.
        group.levelFaderData.flags = kApplyAttenuation | (g == 0 ? kLevelMetering : 0u);
        const char* name = GetName(names, constant.groupCount, g);
        MIXER_FMOD_CHECK(system->createChannelGroup(name != nullptr ? name : "", &group.channelGroup));
    }
    // Runs as a second pass because a parent may come later in the list than its child, and all
    // channel groups must exist first.
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        FMOD::ChannelGroup* child = memory->groups[g].channelGroup;
        const int32_t parent = constant.groups[g].parentIndex;
        // The root begins under the muted group, so the mixer is silent until AssignOutputGroup
        // moves it to a real output. A group whose parent index is negative, out of range or its
        // own is placed under the root.
        FMOD::ChannelGroup* under = g == 0 ? memory->muteGroup
                                    : parent >= 0 && uint32_t(parent) < constant.groupCount && uint32_t(parent) != g
                                        ? memory->groups[parent].channelGroup
                                        : memory->groups[0].channelGroup;
        if (child != nullptr && under != nullptr)
            MIXER_FMOD_CHECK(under->addGroup(child));
    }

    // One slice of the sidechain pool for each effect that receives a sidechain.
    memory->sideChainSliceFloats = uint32_t(channels) * blockLength;
    const size_t poolFloats = size_t(memory->sideChainSliceFloats) * constant.numSideChainBuffers;
    memory->sideChainPool = AllocateArray<float>(allocator, poolFloats, 16);
    // Slices are handed out in effect order until numSideChainBuffers is used up; receivers after
    // that get none. This is done for all effects before the first unit is created, because a send
    // takes the slice of its target, which may stand later in the list.
    uint32_t slicesGiven = 0;
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const int32_t type = constant.effects[e].type;
        bool receives = type == kEffectDucking || type == kEffectReceive;
        if (IsPluginType(type))
        {
            AudioEffectInternalDefinition* definition = FindAudioEffectDefinition(PluginEffectName(constant, type));
            receives = definition != nullptr && definition->m_Description.Get() != nullptr &&
                       (definition->m_Description->m_Definition.flags &
                        kOrreryAudioEffectDefinitionFlags_IsSideChainTarget) != 0;
        }
        if (receives && memory->sideChainPool != nullptr && slicesGiven < constant.numSideChainBuffers)
            memory->effects[e].sideChainBuffer =
                memory->sideChainPool + size_t(slicesGiven++) * memory->sideChainSliceFloats;
    }

    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const EffectConstant& record = constant.effects[e];
        EffectMemory& effect = memory->effects[e];
        FMOD::DSP* dsp = nullptr;
        // Set by the cases that log their own message or may rightly end without a unit, so that
        // the general message below is not logged for them.
        bool reported = false;
        GroupMemory* group = record.groupIndex < constant.groupCount ? &memory->groups[record.groupIndex] : nullptr;
        switch (record.type)
        {
        case kEffectDucking:
            dsp = CreateDucking(system, &effect, effect.sideChainBuffer);
            break;
        case kEffectReceive:
            dsp = CreateNativeUnit(system,
                                   NativeDefinition("Receive", kOrreryAudioEffectDefinitionFlags_IsSideChainTarget,
                                                    AudioMixerReceiveProcessCallback),
                                   &effect, effect.sideChainBuffer);
            break;
        case kEffectSend:
        {
            // The send is given its target's slice as its own sidechain buffer. That is how the
            // two units are linked: the send adds into the memory that the target reads.
            const int32_t target = record.sendTargetEffectIndex;
            float* buffer = target >= 0 && uint32_t(target) < constant.effectCount
                                ? memory->effects[target].sideChainBuffer
                                : nullptr;
            if (buffer != nullptr)
                dsp = CreateNativeUnit(system, NativeDefinition("Send", 0, AudioMixerSendProcessCallback), &effect,
                                       buffer);
            reported = true; // a send without a target plays without a unit
            break;
        }
        case kEffectEmbeddedFader:
            if (group != nullptr)
            {
                // The volume moves from the level fader to this unit's position in the chain.
                // Clearing the other flag keeps the gain from being applied twice.
                group->embeddedFaderData.flags |= kApplyAttenuation;
                group->levelFaderData.flags &= ~uint32_t(kApplyAttenuation);
                dsp = CreateNativeUnit(system, NativeDefinition("EmbeddedFader", 0, AudioMixerFaderProcessCallback),
                                       &group->embeddedFaderData, nullptr);
            }
            break;
        default:
            if (record.type >= 1 && record.type < kEffectPluginBase)
            {
                if (system->createDSPByType(record.type, &dsp) != FMOD_OK)
                    dsp = nullptr;
                if (dsp == nullptr)
                    ErrorString("Could not initialise internal audio effect");
                reported = true;
            }
            else if (IsPluginType(record.type))
            {
                const char* name = PluginEffectName(constant, record.type);
                AudioEffectInternalDefinition* definition = FindAudioEffectDefinition(name);
                if (definition != nullptr)
                    dsp = definition->CreateDSP(system, nullptr, effect.sideChainBuffer, nullptr, nullptr);
                if (dsp == nullptr)
                    ErrorString(Format("Audio effect %s could not be found. Check that the project contains the "
                                       "correct native audio plugin libraries and that the importer settings are set "
                                       "up correctly.",
                                       name != nullptr ? name : "")
                                    .c_str());
                reported = true;
            }
            break;
        }
        if (dsp == nullptr)
        {
            if (!reported)
                ErrorString(Format("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform "
                                   "does not seem to support it.\n",
                                   record.type)
                                .c_str());
            continue;
        }
        effect.dsp = dsp;
        effect.wetLevel.store(1.0f, std::memory_order_relaxed);
        // Units stay bypassed while the graph is being built and the parameters are not yet set;
        // the loops near the end switch them on.
        MIXER_FMOD_CHECK(dsp->setBypass(true));
        if (group != nullptr && group->channelGroup != nullptr)
            MIXER_FMOD_CHECK(group->channelGroup->addDSP(dsp, nullptr));
    }

    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        GroupMemory& group = memory->groups[g];
        // Tested only after the effect loop, which may have cleared the attenuation flag. A group
        // with an embedded fader and no metering needs no second fader; the root keeps one because
        // it is metered.
        if ((group.levelFaderData.flags & (kApplyAttenuation | kLevelMetering)) == 0 || group.channelGroup == nullptr)
            continue;
        group.levelFader = CreateNativeUnit(system, NativeDefinition("VUFader", 0, AudioMixerFaderProcessCallback),
                                            &group.levelFaderData, nullptr);
        if (group.levelFader == nullptr)
            continue;
        MIXER_FMOD_CHECK(group.levelFader->setBypass(true));
        MIXER_FMOD_CHECK(group.channelGroup->addDSP(group.levelFader, nullptr));
    }

    // Effects with a wet level get a connection around them: the dry signal.
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const EffectConstant& record = constant.effects[e];
        EffectMemory& effect = memory->effects[e];
        if (effect.dsp == nullptr || record.wetLevelParameterIndex < 0 || record.type == kEffectSend ||
            record.type == kEffectReceive || record.type == kEffectDucking)
            continue;
        // The unit's neighbours are looked up only now that every unit has been added, since
        // adding another one could change them. The new connection leads from the unit's input
        // past it to its output, and updates set the wet and dry mix on the two connections.
        FMOD::DSP* input = nullptr;
        FMOD::DSP* output = nullptr;
        MIXER_FMOD_CHECK(effect.dsp->getInput(0, &input, nullptr));
        MIXER_FMOD_CHECK(effect.dsp->getOutput(0, &output, &effect.wetConnection));
        if (input != nullptr && output != nullptr)
            MIXER_FMOD_CHECK(output->addInput(input, &effect.dryConnection));
    }

    const uint32_t snapshots = constant.snapshotCount;
    memory->currentSnapshot = snapshots == 0 ? 0u : uint32_t(std::clamp(startSnapshot, 0, int(snapshots) - 1));
    // The first snapshot's count sizes the value arrays for all snapshots; updates limit a
    // snapshot with more values to this size.
    memory->valueCount = snapshots > 0 ? constant.snapshots[0].valueCount : 0u;
    const uint32_t values = memory->valueCount;
    memory->sourceValues = AllocateArray<float>(allocator, values);
    memory->currentValues = AllocateArray<float>(allocator, values);
    memory->appliedValues = AllocateArray<float>(allocator, values);
    memory->changed = AllocateArray<uint8_t>(allocator, values);
    memory->blendTargets = AllocateArray<float>(allocator, values);
    memory->exposedValues = AllocateArray<float>(allocator, constant.exposedParameterCount);
    const float* first = snapshots > 0 ? constant.snapshots[0].values.Get() : nullptr;
    for (uint32_t v = 0; v < values; ++v)
    {
        // The blend source starts from the first snapshot, whichever one is current. Marking the
        // applied values as unset makes the first update treat all finite values as changed and
        // send them out.
        memory->sourceValues[v] = memory->currentValues[v] = first != nullptr ? first[v] : 0.0f;
        memory->appliedValues[v] = kUnset;
    }
    for (uint32_t x = 0; x < constant.exposedParameterCount; ++x)
        memory->exposedValues[x] = kUnset;
    memory->transitionProgress = 1.0f;

    for (uint32_t e = 0; e < constant.effectCount; ++e)
        if (memory->effects[e].dsp != nullptr)
            MIXER_FMOD_CHECK(memory->effects[e].dsp->setBypass(false));
    for (uint32_t g = 0; g < constant.groupCount; ++g)
        if (memory->groups[g].levelFader != nullptr)
            MIXER_FMOD_CHECK(memory->groups[g].levelFader->setBypass(false));
    if (enableSuspend && constant.groupCount > 0)
        memory->groups[0].levelFaderData.flags |= kSuspendDetection;

    // The transition duration is still 0 from the clearing above, so this update jumps straight to
    // the starting snapshot. A threshold of 0 cannot lie above the smoothed level, so it does not
    // suspend the new mixer.
    UpdateAudioMixerMemory(constant, *memory, 10000.0f, system, 0.0f);
    return memory;
}

// Works in a fixed order: advance the transition, compute the values, lay exposed parameters over
// them, mark what changed, send the changes to groups and effects, and remember what was sent. The
// decision to suspend or wake the mixer comes last.
void UpdateAudioMixerMemory(const AudioMixerConstant& constant, AudioMixerMemory& memory, float deltaTime,
                            FMOD::System* system, float suspendThreshold)
{
    (void)system;
    // Progress runs from 0 to 1: with a duration of 2 s, an update of 0.5 s adds 0.25. A duration
    // of 0 or less ends the transition at once and avoids the division.
    memory.transitionProgress = memory.transitionDuration <= 0.0f
                                    ? 1.0f
                                    : std::min(memory.transitionProgress + deltaTime / memory.transitionDuration, 1.0f);
    const float t = memory.transitionProgress;
    const uint32_t values = memory.valueCount;
    if (memory.blendMode)
    {
        for (uint32_t v = 0; v < values; ++v)
            memory.currentValues[v] = Transition(kTransitionLinear, t, memory.sourceValues[v], memory.blendTargets[v]);
    }
    else if (memory.currentSnapshot < constant.snapshotCount)
    {
        const SnapshotConstant& snapshot = constant.snapshots[memory.currentSnapshot];
        const float* target = snapshot.values.Get();
        // Takes the smaller count so that neither the snapshot nor the arrays are read past their
        // end; a snapshot without values leaves the current ones as they were.
        const uint32_t count = std::min(values, target != nullptr ? snapshot.valueCount : 0u);
        for (uint32_t v = 0; v < count; ++v)
            memory.currentValues[v] = Transition(snapshot.transitionType, t, memory.sourceValues[v], target[v]);
        const uint32_t* types = snapshot.overrideTransitionTypes.Get();
        const uint32_t* indices = snapshot.overrideParameterIndices.Get();
        // Parameters with a transition type of their own are computed again from the source value,
        // replacing the result of the snapshot's general type.
        for (uint32_t o = 0; types != nullptr && indices != nullptr && o < snapshot.overrideCount; ++o)
            if (indices[o] < count)
                memory.currentValues[indices[o]] =
                    Transition(types[o], t, memory.sourceValues[indices[o]], target[indices[o]]);
    }
    const uint32_t* exposed = constant.exposedParameterIndices.Get();
    // Applied after the blend, so a parameter set from outside wins over snapshots and blends for
    // as long as it is not kUnset.
    for (uint32_t x = 0; exposed != nullptr && x < constant.exposedParameterCount; ++x)
        if (memory.exposedValues[x] != kUnset && ValidValue(memory, exposed[x]))
            memory.currentValues[exposed[x]] = memory.exposedValues[x];
    for (uint32_t v = 0; v < values; ++v)
        memory.changed[v] = memory.currentValues[v] != memory.appliedValues[v] ? 1 : 0;

    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        const GroupConstant& record = constant.groups[g];
        GroupMemory& group = memory.groups[g];
        if (ValidValue(memory, record.volumeIndex) && memory.changed[record.volumeIndex])
        {
            const float amplitude = DecibelToAmplitude(memory.currentValues[record.volumeIndex]);
            // Only the fader that carries the attenuation flag receives the volume. It is a
            // target: the fader callback glides to it during its next block.
            if ((group.embeddedFaderData.flags & kApplyAttenuation) != 0)
                group.embeddedFaderData.targetAttenuation = amplitude;
            if ((group.levelFaderData.flags & kApplyAttenuation) != 0)
                group.levelFaderData.targetAttenuation = amplitude;
            if (group.channelGroup != nullptr)
                MIXER_FMOD_CHECK(group.channelGroup->setAudibilityFactor(amplitude));
        }
        if (ValidValue(memory, record.pitchIndex) && memory.changed[record.pitchIndex] && group.channelGroup != nullptr)
            MIXER_FMOD_CHECK(group.channelGroup->setPitch(memory.currentValues[record.pitchIndex]));
    }

    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const EffectConstant& record = constant.effects[e];
        EffectMemory& effect = memory.effects[e];
        if (effect.dsp == nullptr)
            continue;
        const int32_t wetIndex = record.wetLevelParameterIndex;
        if (wetIndex >= 0 && ValidValue(memory, uint32_t(wetIndex)) && memory.changed[wetIndex])
        {
            // Wet and dry share the signal: -20 dB gives a wet mix of about 0.1 and leaves about
            // 0.9 for the dry connection, before its gain. The level is also stored atomically
            // because a send has no such connections and its callback reads it on the mixer
            // thread.
            const float wet = DecibelToAmplitude(memory.currentValues[wetIndex]);
            effect.wetLevel.store(wet, std::memory_order_relaxed);
            if (effect.wetConnection != nullptr)
                MIXER_FMOD_CHECK(effect.wetConnection->setMix(wet));
            if (effect.dryConnection != nullptr)
            {
                float gain = 1.0f;
                const int32_t dryGain = record.dryGainEffectIndex;
                if (dryGain >= 0 && uint32_t(dryGain) < constant.effectCount &&
                    memory.effects[dryGain].dryConnection != nullptr)
                    gain = DecibelToAmplitude(memory.effects[dryGain].wetLevel.load(std::memory_order_relaxed));
                MIXER_FMOD_CHECK(effect.dryConnection->setMix((1.0f - wet) * gain));
            }
            // The wet level has just changed, and a level of exactly 0 can switch the unit off, so
            // the bypass is worked out again.
            ApplyBypass(constant, memory, e);
        }
        const uint32_t* parameters = record.parameterIndices.Get();
        for (uint32_t k = 0; parameters != nullptr && k < record.parameterCount; ++k)
        {
            if (!ValidValue(memory, parameters[k]) || !memory.changed[parameters[k]])
                continue;
            const FMOD_RESULT result = effect.dsp->setParameter(int(k), memory.currentValues[parameters[k]]);
            // A value that FMOD rejects as an invalid float is passed over without a message;
            // other failures are logged.
            if (result != FMOD_OK && result != FMOD_ERR_INVALID_FLOAT)
                PrintFMODError(__LINE__, result);
        }
    }
    // Copied only after groups and effects have read the change marks. A value whose call failed
    // is also recorded as applied, so it is not sent again until it changes.
    for (uint32_t v = 0; v < values; ++v)
        memory.appliedValues[v] = memory.currentValues[v];

    if (constant.groupCount == 0)
        return;
    GroupMemory& root = memory.groups[0];
    // While something plays, each update wakes the mixer and restarts its countdown of one
    // second's samples. Once nothing plays, the fader callback counts down to 0, and the mixer is
    // suspended only if the smoothed level has also dropped below the threshold, so the tail of a
    // reverb is not cut off.
    if (IsAnyChannelPlaying(root.channelGroup))
        SetSuspended(memory, false);
    else if ((root.levelFaderData.flags & kSuspendDetection) != 0 &&
             suspendThreshold > root.levelFaderData.smoothedLevel && root.levelFaderData.suspendCountdown == 0)
    {
        // With -1 this branch is not entered again on the next update, and the fader callback,
        // which lowers only positive counts, leaves it alone.
        root.levelFaderData.suspendCountdown = -1;
        SetSuspended(memory, true);
    }
}

// Needs the same constant data that the memory was created with, since its counts bound the loops.
// Null is accepted.
void DestroyAudioMixerMemory(AudioMixerMemory* memory, const AudioMixerConstant& constant, FMOD::System* system,
                             marionet::memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // Effect units go first, while the effect records are intact: the ducking release callback
    // reads its record to free the DuckingState held there.
    for (uint32_t e = 0; e < constant.effectCount && memory->effects != nullptr; ++e)
        if (memory->effects[e].dsp != nullptr)
            MIXER_FMOD_CHECK(memory->effects[e].dsp->release());
    for (uint32_t g = 0; g < constant.groupCount && memory->groups != nullptr; ++g)
    {
        if (memory->groups[g].levelFader != nullptr)
            MIXER_FMOD_CHECK(memory->groups[g].levelFader->release());
        if (memory->groups[g].channelGroup != nullptr)
            MIXER_FMOD_CHECK(memory->groups[g].channelGroup->release());
    }
    if (memory->muteGroup != nullptr)
        MIXER_FMOD_CHECK(memory->muteGroup->release());
    if (system != nullptr)
        MIXER_FMOD_CHECK(system->update());
    // Freed only after all units are released and the system has been updated, because the units'
    // effect data and sidechain buffers point into these arrays.
    allocator.Deallocate(memory->groups);
    allocator.Deallocate(memory->effects);
    allocator.Deallocate(memory->resultingMute);
    allocator.Deallocate(memory->sideChainPool);
    allocator.Deallocate(memory->sourceValues);
    allocator.Deallocate(memory->currentValues);
    allocator.Deallocate(memory->appliedValues);
    allocator.Deallocate(memory->changed);
    allocator.Deallocate(memory->blendTargets);
    allocator.Deallocate(memory->exposedValues);
    allocator.Deallocate(memory);
}

// Compares all four words of the identifier and returns the first matching group, or -1 if there
// is none or the mixer has no identifiers.
int FindGroupIndex(const AudioMixerConstant& constant, const AudioMixerGUID& guid)
{
    const AudioMixerGUID* guids = constant.groupGUIDs.Get();
    for (uint32_t g = 0; guids != nullptr && g < constant.groupCount; ++g)
        if (guids[g].data[0] == guid.data[0] && guids[g].data[1] == guid.data[1] && guids[g].data[2] == guid.data[2] &&
            guids[g].data[3] == guid.data[3])
            return int(g);
    return -1;
}

FMOD::ChannelGroup* FindChannelGroup(const AudioMixerConstant& constant, const AudioMixerMemory& memory,
                                     const AudioMixerGUID& guid)
{
    const int index = FindGroupIndex(constant, guid);
    if (index < 0)
        return nullptr;
    // A muted group is answered with the muted channel group, so a sound started there is silent.
    // The answer reflects the mute state at the time of the call, as last worked out by
    // UpdateMuteSolo or set directly.
    return memory.resultingMute[index] ? memory.muteGroup : memory.groups[index].channelGroup;
}

// Moves the mixer's root under the given group, which takes it out of the muted group where
// creation placed it. Until then nothing from the mixer is heard.
void AssignOutputGroup(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::ChannelGroup* group)
{
    if (group != nullptr && constant.groupCount > 0 && memory.groups[0].channelGroup != nullptr)
        MIXER_FMOD_CHECK(group->addGroup(memory.groups[0].channelGroup));
}

void SetResultingMuteState(const AudioMixerConstant& constant, AudioMixerMemory& memory, int groupIndex, bool muted)
{
    if (groupIndex < 0 || uint32_t(groupIndex) >= constant.groupCount)
        return;
    memory.resultingMute[groupIndex] = muted ? 1 : 0;
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const EffectConstant& record = constant.effects[e];
        // The flag is set only on effects of this very group; UpdateMuteSolo calls this once per
        // group, so child groups are handled by calls of their own. Types below 0, the mixer's own
        // units, are left out.
        if (record.groupIndex != uint32_t(groupIndex) || record.type < 0 || memory.effects[e].dsp == nullptr)
            continue;
        void* userData = nullptr;
        // Only the wrapper's units carry an effect state.
        if (memory.effects[e].dsp->getUserData(&userData) != FMOD_OK || userData == nullptr)
            continue;
        OrreryAudioEffectState* state = static_cast<OrreryAudioEffectState*>(userData);
        if (muted)
            state->flags |= kOrreryAudioEffectStateFlags_IsMuted;
        else
            state->flags &= ~uint32_t(kOrreryAudioEffectStateFlags_IsMuted);
    }
}

// If any group is soloed, the mute flags are ignored and a group plays only if it, an ancestor or
// a descendant is soloed. Say Master holds Music and SFX, and Music holds Drums: soloing Music
// keeps Master, Music and Drums and mutes SFX. Without a solo, muting Music also mutes Drums.
void UpdateMuteSolo(const AudioMixerConstant& constant, AudioMixerMemory& memory)
{
    // Under solo the soloed groups' ancestors keep playing too: they carry the soloed signal.
    bool anySolo = false;
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        memory.resultingMute[g] = 0;
        anySolo = anySolo || constant.groups[g].solo != 0;
    }
    std::vector<uint8_t> carriesSolo(constant.groupCount, 0);
    for (uint32_t g = 0; anySolo && g < constant.groupCount; ++g)
    {
        if (constant.groups[g].solo == 0)
            continue;
        // Marks the ancestors of each soloed group. The step limit again guards against parent
        // indices that form a loop.
        int32_t parent = constant.groups[g].parentIndex;
        for (uint32_t steps = 0; parent >= 0 && uint32_t(parent) < constant.groupCount && steps < constant.groupCount;
             ++steps, parent = constant.groups[parent].parentIndex)
            carriesSolo[parent] = 1;
    }
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        const bool muted =
            anySolo
                ? !carriesSolo[g] && !SelfOrAncestor(constant, g, [](const GroupConstant& r) { return r.solo != 0; })
                : SelfOrAncestor(constant, g, [](const GroupConstant& r) { return r.mute != 0; });
        SetResultingMuteState(constant, memory, int(g), muted);
    }
}

// Brings all units in line with the constant bypass flags. Updates do this only for effects whose
// wet level changed, so a change of the flags alone needs this call.
void UpdateBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory)
{
    for (uint32_t e = 0; e < constant.effectCount; ++e)
        ApplyBypass(constant, memory, e);
}

// Switches the unit at the head of the root group on or off, which starts or stops the mixer's
// processing as a whole. Without a root group or a head unit it does nothing.
void SetSuspended(AudioMixerMemory& memory, bool suspended)
{
    if (memory.groups == nullptr || memory.groups[0].channelGroup == nullptr)
        return;
    FMOD::DSP* head = nullptr;
    if (memory.groups[0].channelGroup->getDSPHead(&head) != FMOD_OK || head == nullptr)
        return;
    bool active = false;
    MIXER_FMOD_CHECK(head->getActive(&active));
    // Restarted only if the mixer was already running. After a suspend the countdown stays at -1
    // for this call, and the next update that finds a channel playing sets it.
    if (active && !suspended)
        memory.groups[0].levelFaderData.suspendCountdown = memory.outputRate;
    MIXER_FMOD_CHECK(head->setActive(!suspended));
}

// Searches the group's own channels first and then its child groups, depth first, stopping at the
// first one that plays. Failed queries leave the counts at 0 or skip the entry, so they count as
// not playing.
bool IsAnyChannelPlaying(FMOD::ChannelGroup* group)
{
    if (group == nullptr)
        return false;
    int channels = 0;
    group->getNumChannels(&channels);
    for (int c = 0; c < channels; ++c)
    {
        FMOD::Channel* channel = nullptr;
        bool playing = false;
        if (group->getChannel(c, &channel) == FMOD_OK && channel != nullptr &&
            channel->isPlaying(&playing) == FMOD_OK && playing)
            return true;
    }
    int groups = 0;
    group->getNumGroups(&groups);
    for (int g = 0; g < groups; ++g)
    {
        FMOD::ChannelGroup* child = nullptr;
        if (group->getGroup(g, &child) == FMOD_OK && IsAnyChannelPlaying(child))
            return true;
    }
    return false;
}

// Allocates the state and hangs it on the effect's record, which owns it until the destroy
// callback. A non-zero result reports that there was no record to hold it.
int AudioMixerDuckingCreateCallback(OrreryAudioEffectState* state)
{
    EffectMemory* effect = EffectOf(state);
    if (effect == nullptr)
        return 1;
    DuckingState* ducking = ORRERY_NEW(DuckingState, kMemAudio)();
    // Zero until the snapshot's values arrive.
    std::fill(ducking->parameters, ducking->parameters + kDuckParameterCount, 0.0f);
    effect->effectState = ducking;
    return 0;
}

int AudioMixerDuckingDestroyCallback(OrreryAudioEffectState* state)
{
    EffectMemory* effect = EffectOf(state);
    if (effect == nullptr || effect->effectState == nullptr)
        return 0;
    DuckingState* ducking = static_cast<DuckingState*>(effect->effectState);
    ORRERY_DELETE(ducking, kMemAudio);
    // Clearing the pointer makes a second destroy call harmless, and later callbacks see that
    // there is no state.
    effect->effectState = nullptr;
    return 0;
}

int AudioMixerDuckingSetParameterCallback(OrreryAudioEffectState* state, int index, float value)
{
    EffectMemory* effect = EffectOf(state);
    if (effect != nullptr && effect->effectState != nullptr)
        DuckingSetParameter(*static_cast<DuckingState*>(effect->effectState), index, value);
    return 0;
}

int AudioMixerDuckingGetFloatBufferCallback(OrreryAudioEffectState* state, const char*, float* buffer, int numitems)
{
    EffectMemory* effect = EffectOf(state);
    if (effect == nullptr || effect->effectState == nullptr || buffer == nullptr)
        return 0;
    const DuckingState& ducking = *static_cast<const DuckingState*>(effect->effectState);
    // The envelope is a power and the gain an amplitude, hence the factors 10 and 20: an envelope
    // of 0.01 reads -20 dB and a gain of 0.5 about -6 dB. Both are 0 before the first block, which
    // reads as minus infinity. The buffer's length decides how many are written.
    if (numitems > 0)
        buffer[0] = 10.0f * std::log10(ducking.envelope);
    if (numitems > 1)
        buffer[1] = 20.0f * std::log10(ducking.gain);
    return 0;
}

int AudioMixerDuckingProcessCallback(OrreryAudioEffectState* state, float* in, float* out, unsigned int length,
                                     int inchannels, int outchannels)
{
    EffectMemory* effect = EffectOf(state);
    // Passes the input through when there is no state to work with. DuckingProcess takes a single
    // channel count for input and output, so differing counts are not handed to it.
    if (effect == nullptr || effect->effectState == nullptr || inchannels != outchannels)
    {
        std::copy(in, in + SampleCount(length, std::min(inchannels, outchannels)), out);
        return 0;
    }
    DuckingProcess(*static_cast<DuckingState*>(effect->effectState), in, out, state->sidechainbuffer, length,
                   inchannels, int(state->samplerate));
    return 0;
}

// Applies the group's volume and, depending on the flags, meters the result and tracks the level
// for suspending. The same callback serves level faders and embedded faders; what it does is
// decided by the flags in the ChannelGroupData behind the unit.
int AudioMixerFaderProcessCallback(OrreryAudioEffectState* state, float* in, float* out, unsigned int length,
                                   int inchannels, int outchannels)
{
    ChannelGroupData* data = FaderData(state);
    const int channels = std::min(inchannels, outchannels);
    const size_t count = SampleCount(length, channels);
    // An empty block must leave here, because the gain step below divides by its length.
    if (data == nullptr || length == 0)
    {
        std::copy(in, in + count, out);
        return 0;
    }
    // Read once, so that a volume changed by an update during this block cannot alter the glide
    // halfway.
    const float target = data->targetAttenuation;
    // A target within 0.001 of 1 is taken as no change in volume, and the samples are copied
    // instead of multiplied.
    if ((data->flags & kApplyAttenuation) != 0 && std::fabs(target - 1.0f) >= 0.001f)
    {
        float gain = data->currentGain;
        // Glides in equal steps over the block to avoid clicks: from 1 to 0.5 over 1024 frames is
        // about -0.00049 per frame. Setting the target itself afterwards keeps rounding errors
        // from building up from block to block.
        const float step = (target - gain) / float(length);
        for (unsigned int f = 0; f < length; ++f, gain += step)
            for (int c = 0; c < channels; ++c)
                out[size_t(f) * channels + c] = in[size_t(f) * channels + c] * gain;
        data->currentGain = target;
    }
    else
    {
        std::copy(in, in + count, out);
        data->currentGain = (data->flags & kApplyAttenuation) != 0 ? target : data->currentGain;
    }
    // Meters the output, after the volume is applied, for at most the first 8 channels. A peak
    // rises at once and decays per sample. The held value waits holdLength samples after the last
    // sample that reached it and then sinks. The rms field holds the smoothed square, without the
    // root.
    if ((data->flags & kLevelMetering) != 0)
        for (int c = 0; c < channels && c < 8; ++c)
        {
            ChannelGroupData::Meter& meter = data->meters[c];
            for (unsigned int f = 0; f < length; ++f)
            {
                const float v = std::fabs(out[size_t(f) * channels + c]);
                meter.peak = std::max(v, meter.peak * data->peakDecay);
                if (v >= meter.hold)
                {
                    meter.hold = v;
                    meter.holdCount = data->holdLength;
                }
                else if (meter.holdCount > 0)
                    --meter.holdCount;
                else
                    meter.hold *= data->holdDecay;
                meter.rms += (v * v - meter.rms) * data->levelCoefficient;
            }
        }
    // Measures the input, before the volume, so a mixer that is merely turned down is not taken
    // for a silent one. The tiny constant keeps the level from sinking into denormal numbers,
    // which are slow on many processors.
    if ((data->flags & kSuspendDetection) != 0)
    {
        for (unsigned int f = 0; f < length; ++f)
        {
            float m = 0.0f;
            for (int c = 0; c < channels; ++c)
                m = std::max(m, std::fabs(in[size_t(f) * channels + c]));
            data->smoothedLevel += (m * m - data->smoothedLevel) * data->levelCoefficient + 1e-16f;
        }
        // Stops at exactly 0, the value that UpdateAudioMixerMemory tests for, even if the block
        // is longer than what remains.
        if (data->suspendCountdown > 0)
            data->suspendCountdown = std::max(data->suspendCountdown - int32_t(length), 0);
    }
    return 0;
}

// Passes its input on unchanged and also adds it, scaled by the send level, into the target's
// slice. Because it adds, several sends can feed one target.
int AudioMixerSendProcessCallback(OrreryAudioEffectState* state, float* in, float* out, unsigned int length,
                                  int inchannels, int outchannels)
{
    const int channels = std::min(inchannels, outchannels);
    const size_t count = SampleCount(length, channels);
    std::copy(in, in + count, out);
    EffectMemory* effect = EffectOf(state);
    float* target = state != nullptr ? state->sidechainbuffer : nullptr;
    if (effect == nullptr || target == nullptr || length == 0)
        return 0;
    const float level = effect->wetLevel.load(std::memory_order_relaxed);
    const float start = effect->previousSendLevel;
    // The level glides from the previous block's value and arrives on the last frame: from 0 to 1
    // over 4 frames the gains are 0.25, 0.5, 0.75 and 1.
    const float step = (level - start) / float(length);
    // The target's slice holds one block of the output's channels.
    const size_t room = state->dspbuffersize > 0 ? SampleCount(state->dspbuffersize, channels) : count;
    // Stops before a frame that would no longer fit, so a longer block does not write into the
    // neighbouring slice.
    for (unsigned int f = 0; f < length && size_t(f + 1) * channels <= room; ++f)
    {
        const float gain = start + step * float(f + 1);
        for (int c = 0; c < channels; ++c)
            target[size_t(f) * channels + c] += in[size_t(f) * channels + c] * gain;
    }
    effect->previousSendLevel = level;
    return 0;
}

// The other end of a send: adds what the sends have gathered in this effect's slice to its own
// input. Without a slice the input passes through unchanged.
int AudioMixerReceiveProcessCallback(OrreryAudioEffectState* state, float* in, float* out, unsigned int length,
                                     int inchannels, int outchannels)
{
    const int channels = std::min(inchannels, outchannels);
    const size_t count = SampleCount(length, channels);
    const float* side = state != nullptr ? state->sidechainbuffer : nullptr;
    for (size_t i = 0; i < count; ++i)
        out[i] = in[i] + (side != nullptr ? side[i] : 0.0f);
    return 0;
}
} // namespace mixer
} // namespace audio
