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
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
class AudioClip : public Object
{
public:
    float get_length();
    bool get_ambisonic();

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

    corvid::Object* m_SpatializerExtension;
    corvid::Object* m_AmbisonicExtension;
};

class AudioListener : public AudioBehaviour
{
public:
    corvid::Object* m_SpatializerExtension;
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
};

// Registers the classes in the image. False when one is refused.
bool RegisterEngineAudioClasses(corvid::Image* image);
} // namespace OrreryEngine
