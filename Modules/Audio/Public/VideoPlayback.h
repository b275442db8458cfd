#pragma once
// The audio bridge of a video playback: one AudioTrackOutput record per audio
// track of the clip, routing the track's decoded audio to an AudioSource
// through the source's shared VideoAudioData, whose ring buffer the mixer
// reads.
//
//   VideoPlayback playback;                                  // the owner fills the table
//   playback.m_AudioTrackOutputs.push_back({PPtr<AudioSource>(source), nullptr, 0, true, true});
//   if (playback.HasAudioSource(0))
//       playback.SetupAudioSourceOutput(0, 2, 48000);       // main thread, once
//   playback.QueueAudioSourceSamples(0, interleaved, 1024);  // the platform's audio thread
//
// Threading: HasAudioSource, IsAudioTrackEnabled and SetupAudioSourceOutput on
// the main thread while the loader configures its audio; QueueAudioSourceSamples
// and ClearAudioSourceQueues on the platform's audio thread; the table is not
// resized while the loader uses it. The records' VideoAudioData belong to the
// owner, which releases them.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

class AudioSource;
class VideoAudioData;

struct AudioTrackOutput
{
    PPtr<AudioSource> audioSource;
    VideoAudioData* audioData = nullptr;
    uint16_t channelCount = 0;
    bool enabled = false;
    bool outputToSource = false;
};

class VideoPlayback
{
public:
    VideoPlayback();
    virtual ~VideoPlayback() = default;

    bool HasAudioSource(uint16_t trackIndex) const;
    bool IsAudioTrackEnabled(uint16_t trackIndex) const;
    bool SetupAudioSourceOutput(uint16_t trackIndex, uint16_t channelCount, uint32_t sampleRate);
    // `samples` holds frames × the record's channel count interleaved floats.
    bool QueueAudioSourceSamples(uint16_t trackIndex, const float* samples, uint32_t frames);
    void ClearAudioSourceQueues();

    dynamic_array<AudioTrackOutput> m_AudioTrackOutputs;
};
