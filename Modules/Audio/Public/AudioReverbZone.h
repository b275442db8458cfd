#pragma once
// A positioned kit reverb on a game object, with one of 27 presets or, for any
// other preset number, custom room values over the first preset.
//
//   AudioReverbZone zone(gameObject);
//   zone.m_ReverbPreset = 5;
//   zone.Init();              // creates and places the kit reverb (the manager again on rebuild)
//   zone.Cleanup();           // releases it (the manager on shutdown)
//
// No scene or script creates zones: the component is not a registered class.
// Main thread.
#include "Platform/AudioKit/AudioKit.h"

class GameObject;

class AudioReverbZone
{
public:
    explicit AudioReverbZone(GameObject* gameObject) : m_GameObject(gameObject) {}
    ~AudioReverbZone() { Cleanup(); }
    AudioReverbZone(const AudioReverbZone&) = delete;
    AudioReverbZone& operator=(const AudioReverbZone&) = delete;

    void Init();
    void SetFMODValues();
    // Each frame: the reverb follows the object and takes changed distances and room values.
    void Update() { SetFMODValues(); }
    FMOD_REVERB_PROPERTIES GetReverbProperty(int preset) const;
    void Cleanup();
    FMOD::Reverb* GetReverb() const { return m_KitReverb; }

    GameObject* m_GameObject;
    float m_MinDistance = 10.0f;
    float m_MaxDistance = 15.0f;
    int m_ReverbPreset = 1;
    int m_Room = -1000, m_RoomHF = -100, m_RoomLF = 0;
    float m_DecayTime = 1.49f, m_DecayHFRatio = 0.83f;
    int m_Reflections = -2602;
    float m_ReflectionsDelay = 0.0f;
    int m_Reverb = 200;
    float m_ReverbDelay = 0.011f;
    float m_HFReference = 5000.0f, m_LFReference = 250.0f, m_Diffusion = 100.0f, m_Density = 100.0f;

private:
    FMOD::Reverb* m_KitReverb = nullptr;
};

// The 27 preset rows: instance, environment, environment diffusion, room, room
// HF, room LF, decay time, decay HF and LF ratios, reflections and their delay,
// reverb and its delay, modulation time and depth, HF and LF references,
// diffusion, density, flags.
extern const FMOD_REVERB_PROPERTIES kReverbPresets[27];
