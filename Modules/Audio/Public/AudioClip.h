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
// The legacy paths (web streams, movies, script-fed samples) are not part of
// this build: nothing creates them.
//
// Main thread only.
#include "Modules/Audio/Public/AudioParameters.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/BaseClasses/NamedObject.h"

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
    int GetFrequency() const;
    float GetLengthSec() const;
};
