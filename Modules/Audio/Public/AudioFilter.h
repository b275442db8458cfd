#pragma once
// The built-in filter components: each holds one kit effect unit of its kind,
// made on demand, which the audio source or listener of the same game object
// puts into its effect chain in component order (beside script filters). The
// unit is bypassed while the component is disabled. The kinds are type
// records without a factory: scenes never hold them, and code that needs one
// constructs it and adds it to a game object.
//
//   AudioLowPassFilter* filter = ...;            // on the source's game object
//   FMOD::DSP* dsp = filter->GetDSP();           // made now, with the component's settings
//   filter->SetCutoffFrequencyInternal(800.0f);  // the source's level curve does this each update
//   filter->Cleanup();                           // releases the unit (the source on leaving)
//
// Main thread only.
#include "Modules/Audio/Public/AudioListener.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Math/AnimationCurve.h"

class AudioFilter : public AudioBehaviour
{
    DECLARE_RUNTIME_CLASS(AudioFilter, AudioBehaviour)
public:
    // The unit type of a filter that makes none.
    static constexpr int kNoDSPType = 0x10000;

    AudioFilter(MemLabelId label, ObjectCreationMode mode) : AudioBehaviour(label, mode) {}
    ~AudioFilter() override;

    // Makes the unit unless audio is disabled, it exists or the kind has none.
    void Init();
    // The unit, made on demand; null when none can be made.
    FMOD::DSP* GetDSP();
    bool HasDSP() const { return m_DSP != nullptr; }
    void Cleanup();

    void AddToManager() override;
    void RemoveFromManager() override;
    void MainThreadCleanup() override;

protected:
    virtual int GetDSPType() const { return kNoDSPType; }
    // Hands the component's settings to a new unit.
    virtual void ApplyParameters(FMOD::DSP&) {}

    FMOD::DSP* m_DSP = nullptr;
};

class AudioLowPassFilter : public AudioFilter
{
    DECLARE_RUNTIME_CLASS(AudioLowPassFilter, AudioFilter)
public:
    AudioLowPassFilter(MemLabelId label, ObjectCreationMode mode);
    // Cutoff over distance / MaxDistance of the source, 0..1 of the audible range.
    AnimationCurve& GetCustomLowpassLevelCurve() { return m_LowpassLevelCustomCurve; }
    // The unit's cutoff, without changing the stored setting.
    void SetCutoffFrequencyInternal(float hertz);

    float m_CutoffFrequency = 5000.0f;
    float m_LowpassResonanceQ = 1.0f;
    AnimationCurve m_LowpassLevelCustomCurve;

protected:
    int GetDSPType() const override { return FMOD_DSP_TYPE_LOWPASS; }
    void ApplyParameters(FMOD::DSP& dsp) override;
};

class AudioHighPassFilter : public AudioFilter
{
    DECLARE_RUNTIME_CLASS(AudioHighPassFilter, AudioFilter)
public:
    AudioHighPassFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode) {}
    float m_CutoffFrequency = 5000.0f;
    float m_HighpassResonanceQ = 1.0f;

protected:
    int GetDSPType() const override { return FMOD_DSP_TYPE_HIGHPASS; }
    void ApplyParameters(FMOD::DSP& dsp) override;
};

class AudioEchoFilter : public AudioFilter
{
    DECLARE_RUNTIME_CLASS(AudioEchoFilter, AudioFilter)
public:
    AudioEchoFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode) {}
    float m_Delay = 500.0f; // ms
    float m_DecayRatio = 0.5f;
    float m_DryMix = 1.0f;
    float m_WetMix = 1.0f;

protected:
    int GetDSPType() const override { return FMOD_DSP_TYPE_ECHO; }
    void ApplyParameters(FMOD::DSP& dsp) override;
};

class AudioChorusFilter : public AudioFilter
{
    DECLARE_RUNTIME_CLASS(AudioChorusFilter, AudioFilter)
public:
    AudioChorusFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode) {}
    float m_DryMix = 0.5f;
    float m_WetMix1 = 0.5f, m_WetMix2 = 0.5f, m_WetMix3 = 0.5f;
    float m_Delay = 40.0f; // ms
    float m_Rate = 0.8f;   // Hz
    float m_Depth = 0.03f;

protected:
    int GetDSPType() const override { return FMOD_DSP_TYPE_CHORUS; }
    void ApplyParameters(FMOD::DSP& dsp) override;
};

class AudioDistortionFilter : public AudioFilter
{
    DECLARE_RUNTIME_CLASS(AudioDistortionFilter, AudioFilter)
public:
    AudioDistortionFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode) {}
    float m_DistortionLevel = 0.5f;

protected:
    int GetDSPType() const override { return FMOD_DSP_TYPE_DISTORTION; }
    void ApplyParameters(FMOD::DSP& dsp) override;
};

class AudioReverbFilter : public AudioFilter
{
    DECLARE_RUNTIME_CLASS(AudioReverbFilter, AudioFilter)
public:
    AudioReverbFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode) {}
    float m_DryLevel = 0.0f; // mB
    float m_Room = -1000.0f; // mB
    float m_DecayTime = 1.49f;

protected:
    int GetDSPType() const override { return FMOD_DSP_TYPE_SFXREVERB; }
    void ApplyParameters(FMOD::DSP& dsp) override;
};

// The cutoff a low-pass level value gives: 10 Hz below 0, else 10 + 21990 x min(v, 1) Hz.
float LowpassCutoffForLevel(float level);
// The game object's first built-in filter of the kind, or null.
AudioLowPassFilter* FindLowPassFilter(GameObject& gameObject);
