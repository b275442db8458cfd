#pragma once
// Native audio effects: each definition a plug-in publishes becomes a kit DSP
// description whose callbacks forward to the plug-in's with its effect state.
//
//   unsigned count = 0;
//   AudioEffectInternalDefinition** definitions = GetAudioEffectDefinitions(&count); // refreshed
//   FMOD::DSP* dsp = definitions[0]->CreateDSP(system, nullptr, nullptr, nullptr, nullptr);
//   dsp->release();                        // runs the plug-in's release, frees the state
//
// Main thread only, but the read callback, which the kit runs on its mixer thread.
// A description lives while its definition is listed or any DSP made from it exists.
#include "Modules/Audio/Public/AudioPluginInterface.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <vector>

class AudioEffectInternalDescription
{
public:
    explicit AudioEffectInternalDescription(const OrreryAudioEffectDefinition& definition);
    ~AudioEffectInternalDescription() = default;

    void AddRef() { ++m_RefCount; }
    // The last release destroys the description.
    void Release();

    FMOD_DSP_DESCRIPTION m_FMODDesc;
    OrreryAudioEffectDefinition m_Definition; // its parameter array is the copy below

private:
    dynamic_array<FMOD_DSP_PARAMETERDESC> m_ParamDescs;
    dynamic_array<OrreryAudioParameterDefinition> m_ParamDefs;
    std::vector<core::string> m_ParamTexts;
    int m_RefCount = 1;
};

// A counted reference to a description.
class AudioEffectInternalDescriptionPtr
{
public:
    AudioEffectInternalDescriptionPtr() = default;
    // Takes over a reference the caller holds.
    explicit AudioEffectInternalDescriptionPtr(AudioEffectInternalDescription* adopted) : m_Ptr(adopted) {}
    AudioEffectInternalDescriptionPtr(const AudioEffectInternalDescriptionPtr& other) : m_Ptr(other.m_Ptr)
    {
        if (m_Ptr != nullptr)
            m_Ptr->AddRef();
    }
    AudioEffectInternalDescriptionPtr& operator=(const AudioEffectInternalDescriptionPtr&) = delete;
    ~AudioEffectInternalDescriptionPtr()
    {
        if (m_Ptr != nullptr)
            m_Ptr->Release();
    }
    AudioEffectInternalDescription* Get() const { return m_Ptr; }
    AudioEffectInternalDescription* operator->() const { return m_Ptr; }

private:
    AudioEffectInternalDescription* m_Ptr = nullptr;
};

class AudioEffectInternalDefinition
{
public:
    // A plug-in effect (built-in type 0).
    explicit AudioEffectInternalDefinition(const OrreryAudioEffectDefinition& definition);
    // One of the kit's own effect types.
    explicit AudioEffectInternalDefinition(int builtinType) : m_Seen(true), m_BuiltinType(builtinType) {}

    // A new kit DSP, or null when the kit refuses the type or the description.
    // A spatializer's data is handed out through spatializerData when given.
    FMOD::DSP* CreateDSP(FMOD::System* system, void* effectData, float* sideChainBuffer,
                         OrreryAudioAmbisonicData* ambisonicData, OrreryAudioSpatializerData** spatializerData);

    AudioEffectInternalDescriptionPtr m_Description; // null for built-in types
    bool m_Seen = true;
    int32_t m_BuiltinType = 0;
};

// The audio manager's definitions after matching them against every loaded
// plug-in's: new effects appended, vanished plug-in effects freed (the last
// entry takes the place of a removed one). Null with count 0 while audio is
// disabled or when there are none.
AudioEffectInternalDefinition** GetAudioEffectDefinitions(unsigned int* count);
// Appends every available definition whose flags share a bit with the mask.
void GetAudioSpatializerDefinitions(dynamic_array<AudioEffectInternalDefinition*>& definitions, uint64_t flagMask);

// The callbacks every effect description installs in the kit.
FMOD_RESULT OrreryAudioEffect_InternalCreateCallback(FMOD_DSP_STATE* dspState);
FMOD_RESULT OrreryAudioEffect_InternalReleaseCallback(FMOD_DSP_STATE* dspState);
FMOD_RESULT OrreryAudioEffect_InternalResetCallback(FMOD_DSP_STATE* dspState);
FMOD_RESULT OrreryAudioEffect_InternalReadCallback(FMOD_DSP_STATE* dspState, float* inbuffer, float* outbuffer,
                                                   unsigned int length, int inchannels, int outchannels);
FMOD_RESULT OrreryAudioEffect_InternalSetPositionCallback(FMOD_DSP_STATE* dspState, unsigned int position);
FMOD_RESULT OrreryAudioEffect_InternalSetFloatParameterCallback(FMOD_DSP_STATE* dspState, int index, float value);
FMOD_RESULT OrreryAudioEffect_InternalGetFloatParameterCallback(FMOD_DSP_STATE* dspState, int index, float* value,
                                                                char* valuestr);
