/*
 * Routes interleaved audio of a clip's tracks into the ring buffers of their audio sources. Setup
 * stores the channel count and creates the shared audio data; until that exists, queueing refuses
 * the samples and clearing skips the track. The track table links all of these methods, and a
 * track index beyond its end is tolerated by each one that takes an index.
 */
#include "Modules/Audio/Public/VideoPlayback.h"

#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/VideoAudioData.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Logging/LogAssert.h"

VideoPlayback::VideoPlayback() : m_AudioTrackOutputs(kMemVideo) {}

bool VideoPlayback::HasAudioSource(uint16_t trackIndex) const
{
    return trackIndex < m_AudioTrackOutputs.size() &&
           static_cast<AudioSource*>(m_AudioTrackOutputs[trackIndex].audioSource) != nullptr;
}

bool VideoPlayback::IsAudioTrackEnabled(uint16_t trackIndex) const
{
    return trackIndex < m_AudioTrackOutputs.size() && m_AudioTrackOutputs[trackIndex].enabled;
}

bool VideoPlayback::SetupAudioSourceOutput(uint16_t trackIndex, uint16_t channelCount, uint32_t sampleRate)
{
    // Having nothing to set up counts as success; false is kept for a source that could not create
    // its audio data. Existing audio data is not created a second time.
    if (channelCount == 0 || sampleRate == 0 || trackIndex >= m_AudioTrackOutputs.size())
        return true;
    AudioTrackOutput& output = m_AudioTrackOutputs[trackIndex];
    output.channelCount = channelCount;
    AudioSource* source = output.audioSource;
    if (source == nullptr || output.audioData != nullptr)
        return true;
    output.audioData = source->CreateSharedVideoAudioData(channelCount, sampleRate);
    return output.audioData != nullptr;
}

bool VideoPlayback::QueueAudioSourceSamples(uint16_t trackIndex, const float* samples, uint32_t frames)
{
    if (trackIndex >= m_AudioTrackOutputs.size())
        return false;
    const AudioTrackOutput& output = m_AudioTrackOutputs[trackIndex];
    // acquire: the source's release of the sink happens before we stop writing to it.
    if (!output.outputToSource || output.audioData == nullptr ||
        output.audioData->m_SourceGone.load(std::memory_order_acquire))
        return false;
    // Counts single values, not frames: 1024 stereo frames are 2048 values. If 1536 are written,
    // (2048 - 1536) / 2 = 256 frames are reported as discarded, and the call still returns true.
    const uint32_t count = frames * output.channelCount;
    if (count == 0)
        return true;
    const uint32_t written = RingbufferTemplates::WriteValuesToRingBuffer(output.audioData->GetRingbuffer(), samples,
                                                                          count, output.channelCount);
    if (written < count)
        DebugStringToFile(Format("VideoPlayback audio buffer overflow.  %u sample frames discarded.",
                                 (count - written) / output.channelCount)
                              .c_str(),
                          0, __FILE__, __LINE__, kLogModeWarning);
    return true;
}

void VideoPlayback::ClearAudioSourceQueues()
{
    for (const AudioTrackOutput& output : m_AudioTrackOutputs)
        if (output.audioData != nullptr && output.audioData->GetChannelCount() != 0)
            output.audioData->SkipQueuedSampleFrames();
}
