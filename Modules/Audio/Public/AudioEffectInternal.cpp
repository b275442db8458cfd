/*
 * Lets the audio kit run effects published by native plug-ins as its own DSPs.
 * GetAudioEffectDefinitions keeps the audio manager's list in step with the plug-ins, and
 * CreateDSP turns an entry into a unit with its own effect state. That state travels as the DSP's
 * user data: each kit callback fetches it, finds the plug-in's function through the state's
 * description and forwards the call. A state holds one reference to its description, so a unit
 * outlives its list entry. After a successful create the release callback frees the state; after a
 * refused one CreateDSP does.
 */
#include "Modules/Audio/Public/AudioEffectInternal.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/NativePluginRegistry.h"

#include <cstring>
#include <new>

namespace audio_effect_internal_detail
{
const uint32_t kHostAPIVersion = 0x10400;

FMOD_RESULT FromPlugin(int result)
{
    // Zero is a plug-in's success. Any other code collapses into one kit error, so the plug-in's
    // own number is lost here.
    return result == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
}

// Fetches the state that CreateDSP attached as user data. The result is null once the release
// callback has detached it, and callers may use *state only on FMOD_OK.
FMOD_RESULT GetState(FMOD_DSP_STATE* dspState, OrreryAudioEffectState** state)
{
    void* userData = nullptr;
    const FMOD_RESULT result = dspState->instance->getUserData(&userData);
    if (result != FMOD_OK)
        return result;
    *state = static_cast<OrreryAudioEffectState*>(userData);
    return *state != nullptr ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

// The tick is written by the mixer thread with release order.
void RefreshFromHost(OrreryAudioEffectState& state)
{
    const AudioMasterDSPInternal& host = *static_cast<const AudioMasterDSPInternal*>(state.internal);
    // Only the low two bits come from the host; the higher ones, kept by the mask, belong to this
    // state. Flags 1010 with host bits 01 give 1001 in binary.
    state.flags = (state.flags & ~3u) | (host.flags.load(std::memory_order_relaxed) & 3u);
    // The acquire load pairs with the mixer's release store, so the two loads below see whatever
    // was stored before that tick was published. Moving them above this line would lose that
    // guarantee.
    state.currdsptick = host.tick.load(std::memory_order_acquire);
    state.samplerate = host.sampleRate.load(std::memory_order_relaxed);
    state.dspbuffersize = host.dspBufferLength.load(std::memory_order_relaxed);
}

const OrreryAudioEffectDefinition& DefinitionOf(const OrreryAudioEffectState& state)
{
    return state.description->m_Definition;
}

bool IsSpatializer(const OrreryAudioEffectState& state)
{
    return (DefinitionOf(state).flags & kOrreryAudioEffectDefinitionFlags_IsSpatializer) != 0;
}

OrreryAudioSpatializerData* NewSpatializerData()
{
    OrreryAudioSpatializerData* data = ORRERY_NEW(OrreryAudioSpatializerData, kMemAudio)();
    // In a flat 4x4 matrix the indices 0, 5, 10 and 15 are the diagonal, so both matrices start as
    // identity.
    for (int i = 0; i < 4; ++i)
        data->listenermatrix[i * 5] = data->sourcematrix[i * 5] = 1.0f;
    return data;
}

// Frees the state and drops its description reference.
void DeleteState(OrreryAudioEffectState* state)
{
    // The pointer CreateDSP gave out through spatializerData dies here, so its holder must drop it
    // when the DSP is released.
    if (state->spatializerdata != nullptr)
        ORRERY_DELETE(state->spatializerdata, kMemAudio);
    // The description pointer lives in the state, so the reference is dropped before the state
    // goes. This can destroy the description, and the plug-in's callback table with it.
    state->description->Release();
    ORRERY_DELETE(state, kMemAudio);
}

bool SameName(const OrreryAudioEffectDefinition& a, const OrreryAudioEffectDefinition& b)
{
    // The bound keeps the comparison inside the arrays even when a name fills its array without a
    // terminator. Case matters.
    return std::strncmp(a.name, b.name, sizeof(a.name)) == 0;
}
} // namespace audio_effect_internal_detail
using namespace audio_effect_internal_detail;

// Builds the kit's description from a copy of the plug-in's. Both point into this object's own
// arrays, so a member-wise copy of the object would still refer to the first one's storage.
AudioEffectInternalDescription::AudioEffectInternalDescription(const OrreryAudioEffectDefinition& definition)
    : m_ParamDescs(kMemAudio), m_ParamDefs(kMemAudio)
{
    std::memset(&m_FMODDesc, 0, sizeof(m_FMODDesc));
    std::memcpy(&m_Definition, &definition, sizeof(m_Definition));
    std::memcpy(m_FMODDesc.name, definition.name, sizeof(m_FMODDesc.name));
    // A name that fills the array loses its last character instead of running on unterminated.
    m_FMODDesc.name[sizeof(m_FMODDesc.name) - 1] = '\0';
    // Without a parameter array the published count is ignored, so the loop never reads through
    // null.
    const unsigned int count = definition.paramdefs != nullptr ? definition.numparameters : 0;
    m_ParamDescs.resize_initialized(count);
    m_ParamDefs.resize_initialized(count);
    // The strings are sized once, before the loop takes their c_str pointers. Growing this vector
    // later could move them and leave the kit's description pointers dangling.
    m_ParamTexts.resize(count);
    for (unsigned int i = 0; i < count; ++i)
    {
        const OrreryAudioParameterDefinition& source = definition.paramdefs[i];
        m_ParamDefs[i] = source;
        FMOD_DSP_PARAMETERDESC& kit = m_ParamDescs[i];
        std::memset(&kit, 0, sizeof(kit));
        kit.defaultval = source.defaultval;
        kit.min = source.min;
        kit.max = source.max;
        if (source.description != nullptr)
        {
            m_ParamTexts[i] = source.description;
            kit.description = m_ParamTexts[i].c_str();
        }
        std::memcpy(kit.label, source.unit, sizeof(kit.label));
        kit.label[sizeof(kit.label) - 1] = '\0';
        std::memcpy(kit.name, source.name, sizeof(kit.name));
        kit.name[sizeof(kit.name) - 1] = '\0';
    }
    // Count and pointer are replaced together, so a definition with numparameters 3 but no array
    // ends up with 0 and null.
    m_Definition.numparameters = count;
    m_Definition.paramdefs = count > 0 ? m_ParamDefs.data() : nullptr;
    m_FMODDesc.numparameters = static_cast<int>(count);
    m_FMODDesc.paramdesc = count > 0 ? m_ParamDescs.data() : nullptr;
    m_FMODDesc.create = OrreryAudioEffect_InternalCreateCallback;
    m_FMODDesc.release = OrreryAudioEffect_InternalReleaseCallback;
    m_FMODDesc.reset = OrreryAudioEffect_InternalResetCallback;
    m_FMODDesc.read = OrreryAudioEffect_InternalReadCallback;
    m_FMODDesc.setposition = OrreryAudioEffect_InternalSetPositionCallback;
    m_FMODDesc.setparameter = OrreryAudioEffect_InternalSetFloatParameterCallback;
    m_FMODDesc.getparameter = OrreryAudioEffect_InternalGetFloatParameterCallback;
}

void AudioEffectInternalDescription::Release()
{
    // The count is a plain int, so references must be taken and dropped on one thread. No member
    // may be touched after the delete below.
    if (--m_RefCount != 0)
        return;
    AudioEffectInternalDescription* self = this;
    ORRERY_DELETE(self, kMemAudio);
}

// The new description starts with a count of 1, which the pointer adopts without another AddRef.
AudioEffectInternalDefinition::AudioEffectInternalDefinition(const OrreryAudioEffectDefinition& definition)
    : m_Description(ORRERY_NEW(AudioEffectInternalDescription, kMemAudio)(definition))
{
}

FMOD::DSP* AudioEffectInternalDefinition::CreateDSP(FMOD::System* system, void* effectData, float* sideChainBuffer,
                                                    OrreryAudioAmbisonicData* ambisonicData,
                                                    OrreryAudioSpatializerData** spatializerData)
{
    if (system == nullptr)
        return nullptr;
    FMOD::DSP* dsp = nullptr;
    // Built-in kinds have no description or effect state, so the remaining arguments are ignored
    // for them.
    if (m_BuiltinType != 0)
        return system->createDSPByType(m_BuiltinType, &dsp) == FMOD_OK ? dsp : nullptr;
    if (m_Description.Get() == nullptr)
        return nullptr;

    OrreryAudioEffectState* state = ORRERY_NEW(OrreryAudioEffectState, kMemAudio)();
    state->structsize = 80;
    state->effectdata = effectData;
    state->sidechainbuffer = sideChainBuffer;
    state->ambisonicdata = ambisonicData;
    state->internal = &g_AudioMasterDSPInternal;
    state->hostapiversion = kHostAPIVersion;
    // This reference belongs to the state and is returned by DeleteState. With one unit alive the
    // count is 2: one for the definition, one for the state.
    m_Description->AddRef();
    state->description = m_Description.Get();
    if ((m_Description->m_Definition.flags & kOrreryAudioEffectDefinitionFlags_IsSideChainTarget) != 0)
        state->flags |= kOrreryAudioEffectStateFlags_IsSideChainTarget;

    // The kit hands the description's user data to the new unit before its create runs.
    m_Description->m_FMODDesc.userdata = state;
    const FMOD_RESULT result = system->createDSP(&m_Description->m_FMODDesc, &dsp);
    // All units of this definition share the one description, so the state of this unit must not
    // stay in it for the next create.
    m_Description->m_FMODDesc.userdata = nullptr;
    if (result == FMOD_OK && dsp != nullptr)
    {
        // The create callback has filled spatializerdata by now. For other effects the caller's
        // variable is left untouched, so it should be initialised beforehand.
        if (spatializerData != nullptr && state->spatializerdata != nullptr)
            *spatializerData = state->spatializerdata;
        return dsp;
    }
    // A refused create never reaches the release callback.
    DeleteState(state);
    return nullptr;
}

AudioEffectInternalDefinition** GetAudioEffectDefinitions(unsigned int* count)
{
    *count = 0;
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->IsAudioDisabled())
        return nullptr;
    dynamic_array<AudioEffectInternalDefinition*>& definitions = audio->GetAudioEffectInternalDefinitions();
    // Starts a mark and sweep: built-in entries are marked at once because no plug-in publishes
    // them, while the others must be matched again below.
    for (AudioEffectInternalDefinition* entry : definitions)
        entry->m_Seen = entry->m_BuiltinType != 0;

    for (unsigned int plugin = 0; plugin < PluginsGetCount(); ++plugin)
    {
        OrreryAudioEffectDefinition** published = nullptr;
        const int publishedCount = GetAudioEffectDefinitions(plugin, &published);
        for (int i = 0; published != nullptr && i < publishedCount; ++i)
        {
            if (published[i] == nullptr)
                continue;
            bool found = false;
            // Entries match by name alone, so a second effect published under the same name adds
            // no second entry.
            for (AudioEffectInternalDefinition* entry : definitions)
                if (entry->m_Description.Get() != nullptr &&
                    SameName(entry->m_Description->m_Definition, *published[i]))
                {
                    entry->m_Seen = found = true;
                    break;
                }
            // A new entry is born with m_Seen true, which carries it through the sweep below.
            // Appending can move the array, so pointers returned by an earlier call may be stale.
            if (!found)
                definitions.push_back(ORRERY_NEW(AudioEffectInternalDefinition, kMemAudio)(*published[i]));
        }
    }

    for (size_t i = 0; i < definitions.size();)
    {
        if (definitions[i]->m_Seen)
        {
            ++i;
            continue;
        }
        // Units already made from this entry keep their description through their own references.
        // The index stays put because the entry moved in is unchecked: with B gone from A, B, C,
        // slot 1 now holds C and is tested next.
        ORRERY_DELETE(definitions[i], kMemAudio);
        definitions[i] = definitions.back();
        definitions.pop_back();
    }
    *count = static_cast<unsigned int>(definitions.size());
    return definitions.empty() ? nullptr : definitions.data();
}

void GetAudioSpatializerDefinitions(dynamic_array<AudioEffectInternalDefinition*>& definitions, uint64_t flagMask)
{
    // Asking for the list also refreshes it. Built-in entries are skipped below since they have no
    // flags to test, and what the caller's array already holds is kept.
    unsigned int count = 0;
    AudioEffectInternalDefinition** available = GetAudioEffectDefinitions(&count);
    for (unsigned int i = 0; i < count; ++i)
        if (available[i]->m_Description.Get() != nullptr &&
            (available[i]->m_Description->m_Definition.flags & flagMask) != 0)
            definitions.push_back(available[i]);
}

FMOD_RESULT OrreryAudioEffect_InternalCreateCallback(FMOD_DSP_STATE* dspState)
{
    OrreryAudioEffectState* state = nullptr;
    FMOD_RESULT result = GetState(dspState, &state);
    if (result != FMOD_OK)
        return result;
    // The host values and any spatializer data are set before the plug-in's create, so it can
    // already use them.
    RefreshFromHost(*state);
    state->dsp = dspState->instance;
    if (IsSpatializer(*state))
        state->spatializerdata = NewSpatializerData();
    if (DefinitionOf(*state).create != nullptr)
        result = FromPlugin(DefinitionOf(*state).create(state));
    // A failed create does not free the state here; CreateDSP does so when the kit reports the
    // refusal, and a delete here would free it twice.
    dspState->plugindata = state;
    return result;
}

FMOD_RESULT OrreryAudioEffect_InternalReleaseCallback(FMOD_DSP_STATE* dspState)
{
    OrreryAudioEffectState* state = nullptr;
    FMOD_RESULT result = GetState(dspState, &state);
    if (result != FMOD_OK)
        return result;
    // Detached first, so a later callback on this unit gets an invalid handle error instead of a
    // freed state.
    dspState->instance->setUserData(nullptr);
    if (DefinitionOf(*state).release != nullptr)
        result = FromPlugin(DefinitionOf(*state).release(state));
    // Runs even if the plug-in's release failed, and must come last because DefinitionOf reads
    // through the description that this may destroy.
    DeleteState(state);
    return result;
}

FMOD_RESULT OrreryAudioEffect_InternalResetCallback(FMOD_DSP_STATE* dspState)
{
    OrreryAudioEffectState* state = nullptr;
    const FMOD_RESULT result = GetState(dspState, &state);
    if (result != FMOD_OK)
        return result;
    const OrreryAudioEffect_ResetCallback reset = DefinitionOf(*state).reset;
    // An effect without this callback counts as success; the position and parameter callbacks
    // follow the same rule.
    return reset != nullptr ? FromPlugin(reset(state)) : FMOD_OK;
}

FMOD_RESULT OrreryAudioEffect_InternalReadCallback(FMOD_DSP_STATE* dspState, float* inbuffer, float* outbuffer,
                                                   unsigned int length, int inchannels, int outchannels)
{
    OrreryAudioEffectState* state = nullptr;
    FMOD_RESULT result = GetState(dspState, &state);
    if (result != FMOD_OK)
        return result;
    RefreshFromHost(*state);
    const bool clearsSideChain =
        state->sidechainbuffer != nullptr && (state->flags & kOrreryAudioEffectStateFlags_IsSideChainTarget) != 0;
    // After a gap the buffer holds a stale block: clear it before this one reads it.
    const bool clearFirst = clearsSideChain && state->currdsptick - state->prevdsptick > length;
    // A negative channel count becomes 0, as the cast would otherwise make it huge. 1024 frames of
    // 2 channels give 8192 bytes with a 4-byte float.
    const size_t sideChainBytes = size_t(length) * size_t(inchannels > 0 ? inchannels : 0) * sizeof(float);
    if (clearFirst)
        std::memset(state->sidechainbuffer, 0, sideChainBytes);
    if (DefinitionOf(*state).process != nullptr)
        result = FromPlugin(DefinitionOf(*state).process(state, inbuffer, outbuffer, length, inchannels, outchannels));
    // In an unbroken run the block is wiped after use, so the next read does not meet it again.
    // With length 1024, ticks 4096 then 5120 differ by 1024 and clear here; 4096 then 8192 differ
    // by 4096 and clear before processing.
    if (clearsSideChain && !clearFirst)
        std::memset(state->sidechainbuffer, 0, sideChainBytes);
    // Updated only after process, so the plug-in can compare both ticks during the call.
    state->prevdsptick = state->currdsptick;
    return result;
}

FMOD_RESULT OrreryAudioEffect_InternalSetPositionCallback(FMOD_DSP_STATE* dspState, unsigned int position)
{
    OrreryAudioEffectState* state = nullptr;
    const FMOD_RESULT result = GetState(dspState, &state);
    if (result != FMOD_OK)
        return result;
    const OrreryAudioEffect_SetPositionCallback setPosition = DefinitionOf(*state).setposition;
    return setPosition != nullptr ? FromPlugin(setPosition(state, position)) : FMOD_OK;
}

FMOD_RESULT OrreryAudioEffect_InternalSetFloatParameterCallback(FMOD_DSP_STATE* dspState, int index, float value)
{
    OrreryAudioEffectState* state = nullptr;
    const FMOD_RESULT result = GetState(dspState, &state);
    if (result != FMOD_OK)
        return result;
    const OrreryAudioEffect_SetFloatParameterCallback set = DefinitionOf(*state).setfloatparameter;
    return set != nullptr ? FromPlugin(set(state, index, value)) : FMOD_OK;
}

FMOD_RESULT OrreryAudioEffect_InternalGetFloatParameterCallback(FMOD_DSP_STATE* dspState, int index, float* value,
                                                                char* valuestr)
{
    OrreryAudioEffectState* state = nullptr;
    const FMOD_RESULT result = GetState(dspState, &state);
    if (result != FMOD_OK)
        return result;
    const OrreryAudioEffect_GetFloatParameterCallback get = DefinitionOf(*state).getfloatparameter;
    // Without a getter, value and valuestr stay as the caller left them although the result is
    // FMOD_OK.
    return get != nullptr ? FromPlugin(get(state, index, value, valuestr)) : FMOD_OK;
}
