#pragma once
// Sound assets. SampleClip knows where its encoded data lies (m_Resource, a
// window of a resource file beside the assets), turns its import settings into
// a kit creation mode, loads its sound through the sound manager and hands out
// channels; AudioClip adds the serialized description of the audio.
//
//   AudioClip* clip = ...;                          // loaded from a scene or asset file
//   clip->AwakeFromLoad(kDidLoadFromDisk);          // preloads unless it streams
//   SoundChannel channel = clip->AllocateChannel(true, 0);   // paused
//   float seconds = clip->GetLengthSec();
//
// A script-fed clip (the legacy block's m_UserPCM) is created as a user sound
// whose samples the clip's script reader supplies on the mixer thread:
//
//   AudioClipLegacyData* legacy = clip->EnableLegacyMode();
//   legacy->m_UserPCM = true;  legacy->m_SampleCount = 48000;  legacy->m_SoundFormat = FMOD_SOUND_FORMAT_PCMFLOAT;
//   legacy->m_ScriptDomain = scripting_domain_get();  legacy->m_PCMReaderMethod = reader;
//   clip->LoadSound();
//
// Web streams and movies have no source in this build.
//
// Main thread only, but the two script PCM callbacks (mixer thread).
#include "Modules/Audio/Public/AudioParameters.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class SampleClip : public NamedObject, public SoundClip
{
    DECLARE_RUNTIME_CLASS(SampleClip, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    SampleClip(MemLabelId label, ObjectCreationMode mode);
    ~SampleClip() override;

    bool LoadAudioData();
    bool UnloadAudioData();
    int GetLoadState() const;
    // startTime: a DSP-clock start, 0 for none.
    SoundChannel AllocateChannel(bool paused, uint64_t startTime);
    FMOD_MODE CalculateFMODMode() const;
    uint32_t CalculateFlags() const;
    const StreamedResource& GetResource() const { return m_Resource; }
    void LoadBaseSound();
    void Cleanup();

    // SoundClip
    int GetClipInstanceID() const override { return GetInstanceID(); }
    int GetClipCompressionFormat() const override { return m_Settings.m_CompressionFormat; }
    float GetClipLengthSeconds() const override { return m_Settings.m_Length; }
    int GetClipFrequency() const override { return m_Settings.m_Frequency; }
    void ReleaseIfEqual(const SoundHandle& handle) override;

    SampleClipSettings m_Settings;
    int m_BitsPerSample = 0;
    bool m_Ambisonic = false;
    int m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    SoundHandle m_Sound;
};

// The legacy block, as far as script-fed clips use it.
struct AudioClipLegacyData
{
    int m_SoundType = FMOD_SOUND_TYPE_UNKNOWN;
    int m_SoundFormat = FMOD_SOUND_FORMAT_NONE;
    bool m_UserPCM = false;
    uint32_t m_SampleCount = 0; // sample frames of a script-fed clip
    bool m_CreateAsStream = true;
    ScriptingDomainPtr m_ScriptDomain = nullptr;
    // Invoked on the clip's script object: with a float array, and with an int position.
    ScriptingMethodPtr m_PCMReaderMethod = nullptr;
    ScriptingMethodPtr m_PCMSetPositionMethod = nullptr;
};

class AudioClip : public SampleClip
{
    DECLARE_RUNTIME_CLASS(AudioClip, SampleClip)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioClip(MemLabelId label, ObjectCreationMode mode);
    ~AudioClip() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    bool LoadSound();
    SoundHandle CreateSound();
    // Made once; the clip owns it.
    AudioClipLegacyData* EnableLegacyMode();
    AudioClipLegacyData* GetLegacyData() const { return m_LegacyData; }
    int GetFrequency() const;
    float GetLengthSec() const;

    static FMOD_RESULT ScriptPCMReadCallback(FMOD::Sound* sound, void* data, unsigned int length);
    static FMOD_RESULT ScriptPCMSetPositionCallback(FMOD::Sound* sound, int subsound, unsigned int position,
                                                    unsigned int unit);

private:
    AudioClipLegacyData* m_LegacyData = nullptr;
};
