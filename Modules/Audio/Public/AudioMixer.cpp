/*
 * Runs one audio mixer on top of the sound kit: it builds the mixer's runtime memory from its
 * constant data, routes its output and captures group audio into buffers. Nothing touches the kit
 * until Prepare succeeds, which builds the runtime on first need and is the gate for most calls.
 * Routing starts from SetOutputGroup, which only records the target, and takes effect through
 * RebindOutput or SetupGroups. The sinks join the main thread to the kit's mixer thread through an
 * atomic write position and mute flag.
 */
#include "Modules/Audio/Public/AudioMixer.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace audio_mixer_detail
{
const char kAudioMixerFile[] = "Modules/Audio/Public/AudioMixer";

// The manager while audio runs, else null.
AudioManager* MixerAudio()
{
    AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr && !audio->IsAudioDisabled() && audio->GetFMODSystem() != nullptr ? audio : nullptr;
}
} // namespace audio_mixer_detail
using namespace audio_mixer_detail;

AudioMixer::AudioMixer(const char* name, const audio::mixer::AudioMixerConstant* constant)
    : m_Name(name != nullptr ? name : ""), m_Allocator(kMemAudio), m_Constant(constant)
{
    // Registration is what gets the mixer its per-frame update; the runtime itself is built later,
    // so a mixer can be constructed before the kit has started.
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->AddAudioMixer(this);
}

AudioMixer::~AudioMixer()
{
    if (AudioManager* audio = GetAudioManagerPtr())
    {
        audio->RemoveAudioMixer(this);
        if (audio->GetFMODSystem() != nullptr)
            CleanupMemory();
    }
}

void AudioMixer::SetOutputGroup(AudioMixer* mixer, const audio::mixer::AudioMixerGUID& group)
{
    m_OutputMixer = mixer;
    m_OutputGroup = group;
    // A null mixer clears the flag, so RebindOutput then takes the manager's FX_UseVolume group
    // without reporting an error.
    m_HasOutputGroup = mixer != nullptr;
}

bool AudioMixer::EnsureValidRuntime()
{
    if (m_Memory != nullptr)
        return true;
    AudioManager* audio = MixerAudio();
    if (audio == nullptr || m_Constant == nullptr)
        return false;
    m_Memory = audio::mixer::CreateAudioMixerMemory(*m_Constant, audio->GetFMODSystem(), m_Allocator, m_StartSnapshot,
                                                    m_EnableSuspend);
    if (m_Memory == nullptr)
        return false;
    // m_Memory must be set before these calls: UpdateMuteSolo and UpdateBypass go through Prepare
    // again, and only the non-null pointer makes that nested call return at once instead of
    // building a second runtime.
    EnsureMixerGroupSinksAreCreated();
    // The asset's snapshot state has nothing to add: no asset keeps one here.
    UpdateMuteSolo();
    UpdateBypass();
    return true;
}

bool AudioMixer::Prepare()
{
    // Absent or disabled audio fails quietly; the error below is kept for a build that failed
    // while audio was running.
    if (MixerAudio() == nullptr)
        return false;
    if (EnsureValidRuntime())
        return true;
    ErrorString("Mixer is not initialized");
    return false;
}

void AudioMixer::Update(float deltaTime)
{
    if (!Prepare())
        return;
    // Converts decibels to a power ratio: -20 gives 10^-2 = 0.01. With suspending off the
    // threshold is 0.
    const float threshold = m_EnableSuspend ? std::pow(10.0f, m_SuspendThreshold / 10.0f) : 0.0f;
    audio::mixer::UpdateAudioMixerMemory(*m_Constant, *m_Memory, deltaTime, MixerAudio()->GetFMODSystem(), threshold);
}

void AudioMixer::RebindOutput()
{
    if (!Prepare())
        return;
    FMOD::ChannelGroup* target = MixerAudio()->GetChannelGroup_FX_UseVolume();
    if (m_HasOutputGroup)
    {
        // Asking the other mixer for its group can build that mixer's runtime on the way. A mixer
        // set as its own output counts as having no group and falls back to the default target.
        FMOD::ChannelGroup* group = m_OutputMixer != nullptr && m_OutputMixer != this
                                        ? m_OutputMixer->GetFMODChannelGroup(m_OutputGroup)
                                        : nullptr;
        if (group != nullptr)
            target = group;
        else
            ErrorString(Format("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.",
                               m_Name.c_str())
                            .c_str());
    }
    audio::mixer::AssignOutputGroup(*m_Constant, *m_Memory, target);
}

void AudioMixer::SetupGroups()
{
    if (!Prepare())
        return;
    RebindOutput();
    MixerAudio()->RebindAudioSourcesAndSubMixersToMixer(this);
}

void AudioMixer::UpdateMuteSolo()
{
    if (!Prepare())
        return;
    audio::mixer::UpdateMuteSolo(*m_Constant, *m_Memory);
    // The output mixer is set up first, so the group this mixer is about to be routed into is in
    // place.
    if (m_OutputMixer != nullptr && m_OutputMixer != this)
        m_OutputMixer->SetupGroups();
    SetupGroups();
    MixerAudio()->RebindAudioSourcesAndSubMixersToMixer(this);
}

void AudioMixer::UpdateBypass()
{
    if (!Prepare())
        return;
    audio::mixer::UpdateBypass(*m_Constant, *m_Memory);
}

FMOD::ChannelGroup* AudioMixer::GetFMODChannelGroup(const audio::mixer::AudioMixerGUID& group)
{
    if (!Prepare())
        return nullptr;
    return audio::mixer::FindChannelGroup(*m_Constant, *m_Memory, group);
}

void AudioMixer::ResumeProcessing()
{
    // Up the output chain; a chain that loops stops where it started.
    AudioMixer* mixer = this;
    do
    {
        // The walk ends at the first mixer that cannot be prepared; those before it stay resumed.
        if (!mixer->Prepare())
            return;
        audio::mixer::SetSuspended(*mixer->m_Memory, false);
        mixer = mixer->m_OutputMixer;
    } while (mixer != nullptr && mixer != this);
}

void AudioMixer::CleanupMemory()
{
    if (m_Memory == nullptr)
        return;
    // Sinks go first because their units are attached to channel groups held in the memory
    // destroyed next. They are dropped entirely, so capture needs AddMixerGroupSink again after a
    // rebuild.
    EnsureMixerGroupSinksAreDestroyed();
    AudioManager* audio = GetAudioManagerPtr();
    audio::mixer::DestroyAudioMixerMemory(m_Memory, *m_Constant, audio != nullptr ? audio->GetFMODSystem() : nullptr,
                                          m_Allocator);
    m_Memory = nullptr;
}

AudioMixer::MixerGroupSink& AudioMixer::AddMixerGroupSink(const audio::mixer::AudioMixerGUID& group, size_t capacity)
{
    // Each sink is allocated on its own, so its address holds while the vector grows; the kit unit
    // keeps that address as user data. No unit exists until EnsureMixerGroupSinksAreCreated runs.
    m_Sinks.push_back(std::make_unique<MixerGroupSink>());
    MixerGroupSink& sink = *m_Sinks.back();
    sink.m_Group = group;
    sink.m_Buffer.assign(capacity, 0.0f);
    return sink;
}

void AudioMixer::EnsureMixerGroupSinksAreCreated()
{
    if (m_Memory == nullptr)
        return;
    FMOD::System* system = MixerAudio() != nullptr ? MixerAudio()->GetFMODSystem() : nullptr;
    for (size_t i = 0; i < m_Sinks.size();)
    {
        MixerGroupSink* sink = m_Sinks[i].get();
        if (audio::mixer::FindGroupIndex(*m_Constant, sink->m_Group) >= 0)
        {
            ++i;
            continue;
        }
        // The unit's callback reads the sink through a raw pointer, so the unit has to be released
        // before the sink is erased.
        if (sink->m_DSP != nullptr)
            FMOD_REPORT(kAudioMixerFile, sink->m_DSP->release());
        m_Sinks.erase(m_Sinks.begin() + std::ptrdiff_t(i));
    }
    if (system == nullptr)
        return;
    for (std::unique_ptr<MixerGroupSink>& entry : m_Sinks)
    {
        MixerGroupSink* sink = entry.get();
        // A non-null unit marks a sink as already attached, which makes repeated calls harmless;
        // one whose creation failed stays null and is tried again next time.
        if (sink->m_DSP != nullptr)
            continue;
        // The index cannot be negative here, since the loop above removed every sink whose group
        // is not in the constant.
        const int index = audio::mixer::FindGroupIndex(*m_Constant, sink->m_Group);
        FMOD::ChannelGroup* outputGroup = m_Memory->groups[index].channelGroup;
        FMOD_DSP_DESCRIPTION description;
        std::memset(&description, 0, sizeof(description));
        std::snprintf(description.name, sizeof(description.name), "Mixer");
        description.read = MixerGroupSink::ProcessCallback;
        description.userdata = sink;
        if (system->createDSP(&description, &sink->m_DSP) != FMOD_OK)
        {
            sink->m_DSP = nullptr;
            continue;
        }
        if (outputGroup != nullptr)
            FMOD_REPORT(kAudioMixerFile, outputGroup->addDSP(sink->m_DSP, NULL));
    }
}

void AudioMixer::EnsureMixerGroupSinksAreDestroyed()
{
    for (std::unique_ptr<MixerGroupSink>& entry : m_Sinks)
    {
        MixerGroupSink* sink = entry.get();
        if (sink->m_DSP != nullptr)
            FMOD_REPORT(kAudioMixerFile, sink->m_DSP->release());
        sink->m_DSP = nullptr;
    }
    m_Sinks.clear();
}

FMOD_RESULT AudioMixer::MixerGroupSink::ProcessCallback(FMOD_DSP_STATE* state, float* in, float* out,
                                                        unsigned int length, int inchannels, int outchannels)
{
    void* userData = nullptr;
    state->instance->getUserData(&userData);
    const size_t count = size_t(length) * size_t(std::min(inchannels, outchannels));
    MixerGroupSink* sink = static_cast<MixerGroupSink*>(userData);
    if (sink == nullptr)
    {
        std::copy(in, in + count, out);
        return FMOD_OK;
    }
    const size_t position = sink->m_WritePosition.load(std::memory_order_relaxed);
    // The comparison keeps the unsigned subtraction from wrapping. With a buffer of 4096, position
    // 3000 and count 2048, room is 1096: that many samples are captured and the other 952 are left
    // out of the buffer.
    const size_t room = sink->m_Buffer.size() > position ? sink->m_Buffer.size() - position : 0;
    const size_t copied = std::min(room, count);
    std::copy(in, in + copied, sink->m_Buffer.data() + position);
    // release: a reader that acquires the position sees the samples before it.
    sink->m_WritePosition.store(position + copied, std::memory_order_release);
    // Muting silences only what is passed on; the samples were already captured above.
    if (sink->m_Mute.load(std::memory_order_relaxed))
        std::fill(out, out + count, 0.0f);
    else
        std::copy(in, in + count, out);
    return FMOD_OK;
}
