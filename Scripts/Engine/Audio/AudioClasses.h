#pragma once
// The managed faces of the audio classes: AudioClip (with its two sample
// callbacks), AudioSource and AudioListener components, and AudioSettings
// with its configuration-changed event. Their members reach
// the audio module through the internal calls of AudioInternalCalls.def.
//
//   OrreryEngine::AudioSource* music = component->As<AudioSource>();
//   music->set_clip(clip);  music->Play();  music->set_volume(0.5f);
//   float seconds = clip->get_length();
//
// Registered by RegisterEngineAudioClasses. Main thread.
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Services/Services.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
class AudioClip : public Object
{
public:
    float get_length();
    bool get_ambisonic();
    // Engine entry points, on the mixer thread: a script-fed clip's samples
    // are read, or its read position is set.
    void InvokePCMReaderCallback_Internal(corvid::ArrayOf<float>* data);
    void InvokePCMSetPositionCallback_Internal(int32_t position);

    corvid::Object* m_PCMReaderCallback;
    corvid::Object* m_PCMSetPositionCallback;
};

class AudioBehaviour : public Behaviour
{
};

class AudioSource : public AudioBehaviour
{
public:
    AudioClip* get_clip();
    void set_clip(AudioClip* clip);
    float get_volume();
    void set_volume(float volume);
    float get_time();
    void set_time(float time);
    bool get_loop();
    void set_loop(bool loop);
    void set_playOnAwake(bool play);
    bool get_isPlaying();
    bool get_spatialize();
    // Play() is Play(0); a delay is counted in samples at 44100 Hz (deprecated).
    void Play();
    void PlayWithDelay(uint64_t delay);
    void Stop();
    void Pause();

    // The extension of that field, made of the type (a ScriptableObject
    // deriving from AudioSourceExtension) when the field holds no live one.
    corvid::Object* AddSpatializerExtension(corvid::ReflectionType* type);
    corvid::Object* AddAmbisonicExtension(corvid::ReflectionType* type);
    // The native component's extension properties; 0 outside the table.
    int32_t GetNumExtensionProperties();
    PropertyName ReadExtensionName(int32_t index);
    PropertyName ReadExtensionPropertyName(int32_t index);
    float ReadExtensionPropertyValue(int32_t index);
    void ClearExtensionProperties(PropertyName extensionName);

    corvid::Object* m_SpatializerExtension;
    corvid::Object* m_AmbisonicExtension;
};

class AudioListener : public AudioBehaviour
{
public:
    // As the source's forms, for an AudioListenerExtension.
    corvid::Object* AddExtension(corvid::ReflectionType* type);
    int32_t GetNumExtensionProperties();
    PropertyName ReadExtensionName(int32_t index);
    PropertyName ReadExtensionPropertyName(int32_t index);
    float ReadExtensionPropertyValue(int32_t index);
    void ClearExtensionProperties(PropertyName extensionName);

    corvid::Object* m_SpatializerExtension;
};

// A script-fed clip's callbacks: (float[] data) and (int position).
class PCMReaderCallback : public corvid::MulticastDelegate
{
};
class PCMSetPositionCallback : public corvid::MulticastDelegate
{
};

// Handlers of a changed audio configuration: (bool deviceWasChanged).
class AudioConfigurationChangeHandler : public corvid::MulticastDelegate
{
};

class AudioSettings : public corvid::Object
{
public:
    static AudioConfigurationChangeHandler* s_OnAudioConfigurationChanged;
    static void add_OnAudioConfigurationChanged(AudioConfigurationChangeHandler* handler);
    static void remove_OnAudioConfigurationChanged(AudioConfigurationChangeHandler* handler);
    static corvid::String* GetSpatializerPluginName();
    static corvid::String* GetAmbisonicDecoderPluginName();
    // Engine entry point: the audio manager after a device change or a re-initialisation.
    static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged);
    // Engine entry points: the end of every audio-manager update, and a
    // source that starts playing (its extensions are attached and listed).
    static void InvokeOnAudioManagerUpdate();
    static void InvokeOnAudioSourcePlay(AudioSource* source);
};

// Registers the classes in the image. False when one is refused.
bool RegisterEngineAudioClasses(corvid::Image* image);
} // namespace OrreryEngine
