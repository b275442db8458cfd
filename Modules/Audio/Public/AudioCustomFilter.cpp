/*
 * Runs a script as an audio effect: the mixer hands over a block of samples, the script changes
 * them in a managed float array, and the result is copied back to the mixer.
 * AudioScriptBufferManager keeps two such arrays, one for filters and one for sample reads, each
 * used under its own lock. AudioCustomFilter owns the DSP whose callback does the round trip and
 * finds its filter through the DSP's user data. Init on the buffer manager should come before
 * mixing, so that callbacks find arrays ready.
 */
#include "Modules/Audio/Public/AudioCustomFilter.h"

#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <algorithm>
#include <cstring>

namespace audio_custom_filter_detail
{
const char* const kCustomFilterFile = "Modules/Audio/Public/AudioCustomFilter";

// The custom-filter root: a record of the module's "Audio" label, made at start-up and freed at shutdown.
struct CustomFilterRoot
{
    MemLabelId label = kMemAudio;
};
RuntimeStatic<CustomFilterRoot> s_CustomFilterRoot(kMemAudio, "Audio", "CustomFilterRoot");
} // namespace audio_custom_filter_detail
using namespace audio_custom_filter_detail;

AudioScriptBufferManager::~AudioScriptBufferManager()
{
    m_DSPFilterArray.handle.ReleaseAndClear();
    m_PCMReadArray.handle.ReleaseAndClear();
}

void AudioScriptBufferManager::Init(FMOD::System* system)
{
    if (system == nullptr)
        return;
    // Both locks stay held to the end, so a callback holding either one cannot see an array half
    // replaced.
    Mutex::AutoLock filterLock(m_DSPFilterLock);
    Mutex::AutoLock readLock(m_PCMReadLock);
    unsigned int blockLength = 0;
    int outputChannels = 0, maxInputChannels = 0;
    system->getDSPBufferSize(&blockLength, nullptr);
    system->getSoftwareFormat(nullptr, nullptr, &outputChannels, &maxInputChannels, nullptr, nullptr);
    Remake(m_PCMReadArray, 4096);
    // Sized for the wider side: a block of 1024 with 2 outputs and at most 6 inputs gives 1024 * 6
    // = 6144 floats.
    Remake(m_DSPFilterArray, blockLength * static_cast<uint32_t>(std::max(outputChannels, maxInputChannels)));
}

void AudioScriptBufferManager::Remake(KeptArray& kept, uint32_t length)
{
    // The slot is emptied first, so if no array can be made it reads as a null handle with length
    // 0, not as a stale array.
    kept.handle.ReleaseAndClear();
    kept.length = 0;
    ScriptingClassPtr floats = GetCommonScriptingClasses().floatSingle;
    ScriptingArrayPtr array = floats != nullptr ? scripting_array_new(floats, sizeof(float), length) : nullptr;
    if (array == nullptr)
        return;
    kept.handle.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(array));
    kept.length = length;
}

// Only an exact length match returns the kept array. Otherwise the new array goes to the caller
// alone and the kept one stays as it was: with 6144 kept, a request for 2048 gets a new array
// holding the first 2048 values.
ScriptingArrayPtr AudioScriptBufferManager::Get(KeptArray& kept, uint32_t length)
{
    ScriptingArrayPtr cached = reinterpret_cast<ScriptingArrayPtr>(kept.handle.Resolve());
    if (cached != nullptr && kept.length == length)
        return cached;
    ScriptingClassPtr floats = GetCommonScriptingClasses().floatSingle;
    ScriptingArrayPtr made = floats != nullptr ? scripting_array_new(floats, sizeof(float), length) : nullptr;
    if (made != nullptr && cached != nullptr)
        std::memcpy(scripting_array_element_ptr(made, 0, sizeof(float)),
                    scripting_array_element_ptr(cached, 0, sizeof(float)),
                    sizeof(float) * std::min(length, kept.length));
    return made;
}

ScriptingArrayPtr AudioScriptBufferManager::GetDSPFilterArray(uint32_t length)
{
    return Get(m_DSPFilterArray, length);
}

ScriptingArrayPtr AudioScriptBufferManager::GetPCMReadArray(uint32_t length)
{
    return Get(m_PCMReadArray, length);
}

AudioCustomFilter::AudioCustomFilter(AudioFilterScript* behaviour, FMOD::System* system,
                                     AudioScriptBufferManager* buffers)
    : m_Behaviour(behaviour), m_System(system), m_Buffers(buffers), m_ScriptDomain(scripting_domain_get())
{
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
}

void AudioCustomFilter::Init()
{
    // An existing DSP is left alone, so repeated calls do no harm, and GetOrCreateDSP can call
    // this again after Cleanup.
    if (m_System == nullptr || m_DSP != nullptr)
        return;
    FMOD_DSP_DESCRIPTION dspdesc = {};
    std::snprintf(dspdesc.name, sizeof(dspdesc.name), "OnAudioFilterRead");
    dspdesc.read = readCallback;
    // The callback gets the filter back from this pointer, so the object must stay at this address
    // until Cleanup releases the DSP.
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
    // Stays true while waiting for the lock as well as during the script call, and drops only
    // after the inner scope has unlocked and ended the attachment.
    filter->m_InScriptCallback = true;
    {
        // Attached before locking because the array calls below need a thread known to the
        // runtime; destruction runs in reverse, so the lock goes first.
        ScopedThreadAttach attach(filter->m_ScriptDomain);
        Mutex::AutoLock lock(filter->m_Buffers->GetDSPFilterLock());
        // Counts samples, not frames: 1024 frames of 2 channels make 2048 floats.
        const uint32_t count = length * static_cast<uint32_t>(inchannels);
        ScriptingArrayPtr array = filter->m_Buffers->GetDSPFilterArray(count);
        float* data =
            array != nullptr ? static_cast<float*>(scripting_array_element_ptr(array, 0, sizeof(float))) : nullptr;
        if (data != nullptr)
            std::memcpy(data, inbuffer, sizeof(float) * count);
        // The script edits the array in place, so its changes reach the output only when the
        // invocation reports success.
        if (data != nullptr && filter->m_Behaviour->HasScriptObject() &&
            filter->m_Behaviour->InvokeOnAudioFilterRead(array, inchannels))
        {
            // The output holds out-channel frames: never copy more than it holds.
            uint32_t copied = length * static_cast<uint32_t>(std::min(inchannels, outchannels));
            std::memcpy(outbuffer, data, sizeof(float) * copied);
        }
    }
    filter->m_InScriptCallback = false;
    return FMOD_OK;
}
