#include "Modules/Audio/Public/AudioCustomFilter.h"

#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/sound/SoundManager.h"

#include <algorithm>
#include <cstring>

namespace audio_custom_filter_detail
{
const char* const kCustomFilterFile = "Modules/Audio/Public/AudioCustomFilter";
} // namespace audio_custom_filter_detail
using namespace audio_custom_filter_detail;

void AudioScriptBufferManager::Init(FMOD::System* system)
{
    Mutex::AutoLock filterLock(m_DSPFilterLock);
    Mutex::AutoLock readLock(m_PCMReadLock);
    unsigned int blockLength = 0;
    int outputChannels = 0, maxInputChannels = 0;
    if (system != nullptr)
    {
        system->getDSPBufferSize(&blockLength, nullptr);
        system->getSoftwareFormat(nullptr, nullptr, &outputChannels, &maxInputChannels, nullptr, nullptr);
    }
    m_PCMReadArray.resize(std::max<size_t>(m_PCMReadArray.size(), 4096));
    const size_t filterLength = size_t(blockLength) * size_t(std::max(std::max(outputChannels, maxInputChannels), 2));
    m_DSPFilterArray.resize(std::max(m_DSPFilterArray.size(), filterLength));
}

float* AudioScriptBufferManager::GetDSPFilterArray(uint32_t length)
{
    if (m_DSPFilterArray.size() < length)
        m_DSPFilterArray.resize(length);
    return m_DSPFilterArray.data();
}

float* AudioScriptBufferManager::GetPCMReadArray(uint32_t length)
{
    if (m_PCMReadArray.size() < length)
        m_PCMReadArray.resize(length);
    return m_PCMReadArray.data();
}

AudioCustomFilter::AudioCustomFilter(AudioFilterScript* behaviour, FMOD::System* system,
                                     AudioScriptBufferManager* buffers)
    : m_Behaviour(behaviour), m_System(system), m_Buffers(buffers)
{
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
}

void AudioCustomFilter::Init()
{
    if (m_System == nullptr || m_DSP != nullptr)
        return;
    FMOD_DSP_DESCRIPTION dspdesc = {};
    std::snprintf(dspdesc.name, sizeof(dspdesc.name), "OnAudioFilterRead");
    dspdesc.read = readCallback;
    dspdesc.userdata = this;
    FMOD_REPORT(kCustomFilterFile, m_System->createDSP(&dspdesc, &m_DSP));
    if (m_DSP != nullptr)
        m_DSP->setBypass(true);
}

void AudioCustomFilter::Cleanup()
{
    if (m_DSP == nullptr)
        return;
    // A source playing the filter as its sound stops before its generator goes.
    if (m_PlayingSource != nullptr)
        m_PlayingSource->Stop();
    m_PlayingSource = nullptr;
    FMOD_REPORT(kCustomFilterFile, m_DSP->release());
    m_DSP = nullptr;
}

FMOD::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

FMOD_RESULT AudioCustomFilter::readCallback(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer,
                                            unsigned int length, int inchannels, int outchannels)
{
    void* userData = nullptr;
    if (state == nullptr || state->instance == nullptr || state->instance->getUserData(&userData) != FMOD_OK)
        return FMOD_OK;
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    if (filter == nullptr || filter->m_Behaviour == nullptr || !filter->m_Behaviour->IsEnabled() ||
        filter->m_Buffers == nullptr)
        return FMOD_OK;
    filter->m_InScriptCallback = true;
    {
        Mutex::AutoLock lock(filter->m_Buffers->GetDSPFilterLock());
        uint32_t count = length * static_cast<uint32_t>(inchannels);
        float* data = filter->m_Buffers->GetDSPFilterArray(count);
        std::memcpy(data, inbuffer, sizeof(float) * count);
        if (filter->m_Behaviour->HasScriptObject() &&
            filter->m_Behaviour->InvokeOnAudioFilterRead(data, count, inchannels))
        {
            // The output holds out-channel frames: never copy more than it holds.
            uint32_t copied = length * static_cast<uint32_t>(std::min(inchannels, outchannels));
            std::memcpy(outbuffer, data, sizeof(float) * copied);
        }
    }
    filter->m_InScriptCallback = false;
    return FMOD_OK;
}
