#pragma once
// The values the audio components compute from their settings, kept apart from
// the components so that they are plain functions of their inputs: distance
// attenuation, reverb-zone send level, doppler pitch, the stored source
// settings with their clamps, and a clip's kit creation mode, sound flags,
// loop points and web sound type.
//
//   float a = EvaluateAttenuation(kRolloffLogarithmic, distance, 1.0f, 500.0f, rolloffScale, 1.0f);
//   int room = ReverbZoneRoomLevel(mix);                 // millibels for the channel's reverb send
//   FMOD_MODE mode = CalculateFMODMode(clipSettings, instanceID);
//
// Threading: pure functions; any thread.
#include "Platform/AudioKit/AudioKit.h"

#include <cstdint>

enum AudioRolloffMode
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2
};

// Attenuation at `distance`, in [0, 1]; `customValue` is the custom curve's
// value at distance / maxDistance (used by mode 2 only).
float EvaluateAttenuation(int rolloffMode, float distance, float minDistance, float maxDistance, float rolloffScale,
                          float customValue);

// The room level (millibels) of a reverb-zone mix in [0, 1.1].
int ReverbZoneRoomLevel(float mix);

// The doppler pitch factor of a source: its velocity relative to the listener
// along the direction from the listener, at 340 m/s.
float DopplerPitch(float dopplerLevel, float spatialBlend, float dopplerFactor, const float relativeVelocity[3],
                   const float direction[3]);

// The stored settings of a source and the clamps applied after loading.
struct AudioSourceSettings
{
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    int m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    int m_RolloffMode = kRolloffLogarithmic;

    void CheckConsistency();
};

// What the creation mode depends on of a clip.
struct SampleClipSettings
{
    int m_Frequency = 0;
    int m_Channels = 0;
    bool m_IsTrackerFormat = false;
    float m_Length = 0.0f;
    int m_LoadType = 0; // 0 decompress on load, 1 compressed in memory, 2 stream
    bool m_LoadInBackground = false;
    int m_CompressionFormat = 0;
};
FMOD_MODE CalculateFMODMode(const SampleClipSettings& clip, int instanceID);
uint32_t CalculateFlags(const SampleClipSettings& clip, FMOD_MODE mode);
// Loop points in PCM samples of a clip of compression format 7; false for others.
bool LoopPointsForClip(const SampleClipSettings& clip, unsigned int* start, unsigned int* end);

// The kit sound type of a file extension (case-insensitive), 0 when unknown.
int GetFormatFromExtension(const char* extension);
bool IsFormatSupportedByPlatform(const char* extension);
