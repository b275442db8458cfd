/*
 * Checks the path that takes decoded video sound from a playback into an audio source's mix, and
 * the file reads and texture list beside it. Setup gives a track its sink, queueing writes
 * interleaved frames into the sink's ring, and the mixer drains that ring at the source's volume.
 * The playback's track list owns the sink while the source merely plays it, so the tests also
 * destroy or disable the source and look at what remains. The file provider and texture list tests
 * need no audio manager, but the texture list is shared by the whole process and must be left
 * empty.
 */
#include <gtest/gtest.h>

#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/BaseVideoTexture.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Modules/Audio/Public/VideoAudioData.h"
#include "Modules/Audio/Public/VideoDataProvider.h"
#include "Modules/Audio/Public/VideoPlayback.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace video_bridge_tests
{
// Counting starts at 1, so no sample equals the 0.0f that read-back buffers are filled with, and a
// frame that was skipped cannot pass for one that was read.
std::vector<float> Ramp(uint32_t count)
{
    std::vector<float> values(count);
    std::iota(values.begin(), values.end(), 1.0f);
    return values;
}

TEST(VideoRingWriter, WritesWholeFramesInAtMostTwoStretches)
{
    // Positions are running byte counts that do not wrap at the capacity: write 1024 with read 0
    // is a full ring, while equal positions are an empty one. In the tail case a frame is 24
    // bytes, so one fits in the last 40, 16 are skipped and nine take 216 at the start, moving the
    // write position from 984 to 1240.
    const struct
    {
        const char* name;
        uint32_t channels, write, read, frames;
        uint32_t expectedValues, expectedWriteAdvance;
    } cases[] = {
        // A 1024-byte ring, stereo (8-byte frames), empty: everything fits.
        {"fits", 2, 0, 0, 100, 200, 800},
        // Six channels 40 bytes before the end: one frame, the 16-byte tail skipped, the rest at the start.
        {"tail", 6, 984, 984, 10, 60, 40 + 216},
        // A full ring takes nothing and keeps its write position.
        {"full", 2, 1024, 0, 4, 0, 0},
        // Room for 3 frames of a 10-frame block.
        {"short", 2, 1000, 0, 10, 6, 24},
    };
    for (const auto& c : cases)
    {
        Ringbuffer ring(1024);
        // Moving the positions by hand sets the fill without writing samples, so the bytes between
        // read and write hold nothing the test knows.
        ring.AdvanceWrite(c.write);
        ring.AdvanceRead(c.read);
        const std::vector<float> values = Ramp(c.frames * c.channels);
        EXPECT_EQ(c.expectedValues, RingbufferTemplates::WriteValuesToRingBuffer(ring, values.data(),
                                                                                 uint32_t(values.size()), c.channels))
            << c.name;
        EXPECT_EQ(c.expectedWriteAdvance, ring.GetWritePosition() - c.write) << c.name;
        // A ring that began with a fill would hand back those unknown bytes first, so the round
        // trip is compared just for the cases that began empty.
        if (c.read != c.write)
            continue;
        // The reader skips the same tail, so the frames read back in order.
        std::vector<float> back(c.expectedValues, 0.0f);
        EXPECT_EQ(c.expectedValues,
                  RingbufferTemplates::ReadValuesFromRingBuffer(ring, back.data(), c.expectedValues, c.channels))
            << c.name;
        EXPECT_EQ(std::vector<float>(values.begin(), values.begin() + c.expectedValues), back) << c.name;
    }
}

// A bridge with one track played by a source, on a started audio manager.
class VideoBridgeTest : public audio_test::AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        m_ListenerObject = CreateGameObject("Listener", "Transform", "AudioListener", nullptr);
        m_SourceObject = CreateGameObject("Screen", "Transform", "AudioSource", nullptr);
        m_Source = m_SourceObject->QueryComponent<AudioSource>();
        // With no 3D share, the listener's place does not enter the level, and the mix tests can
        // expect the source volume as the sole gain after the fade.
        m_Source->m_PanLevelCustomCurve.GetKey(0).value = 0.0f; // 2D
        AudioTrackOutput track;
        track.audioSource = m_Source;
        track.enabled = true;
        track.outputToSource = true;
        m_Playback.m_AudioTrackOutputs.push_back(track);
    }
    // The order matters: the source goes first and lets go of its sinks, then the track list frees
    // them, and the audio manager stops last because the sinks hold its sound objects.
    void TearDown() override
    {
        if (m_SourceObject != nullptr)
            DestroyObjectHighLevel(m_SourceObject);
        DestroyObjectHighLevel(m_ListenerObject);
        for (AudioTrackOutput& track : m_Playback.m_AudioTrackOutputs)
            if (track.audioData != nullptr)
            {
                // This also runs for a sink whose source is already destroyed and whose channel is
                // already invalid, so the release has to bear being repeated.
                track.audioData->ReleaseFMOD();
                ORRERY_DELETE(track.audioData, kMemVideo); // the owner releases its sinks
            }
        AudioManagerFixture::TearDown();
    }

    VideoPlayback m_Playback;
    GameObject* m_ListenerObject = nullptr;
    GameObject* m_SourceObject = nullptr;
    // Borrowed from m_SourceObject; it dangles once a test destroys that object.
    AudioSource* m_Source = nullptr;
};

TEST_F(VideoBridgeTest, SetupCreatesTheSourcesSinkOnceAndOnlyForARealFormat)
{
    // The fixture lists one track, so index 1 lies just past the end and has to be answered with
    // false rather than read.
    EXPECT_TRUE(m_Playback.HasAudioSource(0));
    EXPECT_FALSE(m_Playback.HasAudioSource(1));
    EXPECT_TRUE(m_Playback.IsAudioTrackEnabled(0));
    EXPECT_FALSE(m_Playback.IsAudioTrackEnabled(1));

    // True here does not mean that a sink exists: a zero rate is accepted and leaves audioData
    // null, so callers have to check the pointer.
    EXPECT_TRUE(m_Playback.SetupAudioSourceOutput(0, 2, 0)); // no rate: nothing created
    EXPECT_EQ(nullptr, m_Playback.m_AudioTrackOutputs[0].audioData);
    EXPECT_TRUE(m_Playback.SetupAudioSourceOutput(0, 2, 48000));
    VideoAudioData* sink = m_Playback.m_AudioTrackOutputs[0].audioData;
    ASSERT_NE(nullptr, sink);
    EXPECT_EQ(2u, sink->GetChannelCount());
    EXPECT_EQ(1u, m_Source->GetVideoSinkCount());
    // A different rate does not replace the sink. The pointer stays the same and the source still
    // counts one, so pointers taken earlier remain good.
    EXPECT_TRUE(m_Playback.SetupAudioSourceOutput(0, 2, 44100)); // kept
    EXPECT_EQ(sink, m_Playback.m_AudioTrackOutputs[0].audioData);
    EXPECT_EQ(1u, m_Source->GetVideoSinkCount());
}

TEST_F(VideoBridgeTest, QueueingIsRefusedWithoutARouteAndAfterTheSourceLetGo)
{
    std::vector<float> block(2 * 256, 0.25f);
    EXPECT_FALSE(m_Playback.QueueAudioSourceSamples(0, block.data(), 256)) << "no sink yet";
    ASSERT_TRUE(m_Playback.SetupAudioSourceOutput(0, 2, 48000));
    EXPECT_FALSE(m_Playback.QueueAudioSourceSamples(1, block.data(), 256)) << "no such track";
    m_Playback.m_AudioTrackOutputs[0].outputToSource = false;
    EXPECT_FALSE(m_Playback.QueueAudioSourceSamples(0, block.data(), 256)) << "not routed to the source";
    m_Playback.m_AudioTrackOutputs[0].outputToSource = true;
    // An empty block succeeds and adds nothing, which the exact fill below confirms: 256 frames of
    // two 4-byte floats are 2048 bytes.
    EXPECT_TRUE(m_Playback.QueueAudioSourceSamples(0, block.data(), 0));
    EXPECT_TRUE(m_Playback.QueueAudioSourceSamples(0, block.data(), 256));
    VideoAudioData* sink = m_Playback.m_AudioTrackOutputs[0].audioData;
    EXPECT_EQ(256u * 8u, sink->GetRingbuffer().GetFill());

    // Clearing shows up as a count of frames for the reader to pass over, here the 256 that were
    // queued.
    m_Playback.ClearAudioSourceQueues();
    EXPECT_EQ(256u, sink->GetSkipCount());

    // The source is destroyed: it releases the sink's kit objects and orphans it.
    DestroyObjectHighLevel(m_SourceObject);
    // Nulled so that TearDown does not destroy the object a second time.
    m_SourceObject = nullptr;
    // The sink is still readable here because the playback's track owns it; losing the source sets
    // a flag and drops the channel but does not free the memory.
    EXPECT_TRUE(sink->m_SourceGone.load());
    EXPECT_FALSE(sink->GetChannel().IsValid());
    EXPECT_FALSE(m_Playback.QueueAudioSourceSamples(0, block.data(), 256));
    EXPECT_FALSE(m_Playback.HasAudioSource(0));
}

TEST_F(VideoBridgeTest, AnOverflowingBlockKeepsTheFramesThatFitAndWarnsOfTheRest)
{
    ASSERT_TRUE(m_Playback.SetupAudioSourceOutput(0, 2, 48000));
    // The ring starts empty, so the write position alone decides the room left: capacity minus
    // 4800 bytes leaves 4800, or 600 frames.
    Ringbuffer& ring = m_Playback.m_AudioTrackOutputs[0].audioData->GetRingbuffer();
    // Leave room for exactly 600 stereo frames.
    ring.AdvanceWrite(ring.GetCapacity() - 600 * 8);
    std::vector<float> block(2 * 1024, 0.5f);
    // The capture has to exist before the block is queued, or the warning would be logged unseen.
    LogCapture log;
    // Losing part of a block still counts as success: of 1024 frames 600 are stored and 424 are
    // dropped, and the log is where the loss shows.
    EXPECT_TRUE(m_Playback.QueueAudioSourceSamples(0, block.data(), 1024));
    EXPECT_EQ(ring.GetCapacity(), ring.GetFill());
    EXPECT_TRUE(log.Contains("VideoPlayback audio buffer overflow.  424 sample frames discarded."));
}

TEST_F(VideoBridgeTest, QueuedSamplesReachTheMixAfterSilenceAndAFadeInAtTheSourcesVolume)
{
    m_Source->SetVolume(0.5f);
    ASSERT_TRUE(m_Playback.SetupAudioSourceOutput(0, 2, 48000));
    // A 1 kHz stereo tone, left and right apart so that a swap shows.
    const uint32_t frames = 4096;
    std::vector<float> tone(frames * 2);
    for (uint32_t f = 0; f < frames; ++f)
    {
        tone[f * 2] = 0.8f * float(std::sin(2.0 * M_PI * 1000.0 * f / 48000.0));
        tone[f * 2 + 1] = 0.4f * float(std::sin(2.0 * M_PI * 1000.0 * f / 48000.0));
    }
    ASSERT_TRUE(m_Playback.QueueAudioSourceSamples(0, tone.data(), frames));
    m_Audio->Update();
    Mix(2);
    const std::vector<float> out = Output();
    // Two mixed blocks give 2048 stereo frames, fewer than the 4096 queued, so the ring cannot run
    // dry during the comparison.
    ASSERT_EQ(2048u * 2u, out.size());
    for (uint32_t f = 0; f < 64; ++f)
        ASSERT_EQ(0.0f, out[f * 2]) << "silent lead-in frame " << f;
    // Output frame 64 + k carries tone frame k, so the silence delays the sound and swallows none
    // of it. The gain is a raised cosine: 0 at k = 0, 0.5 at k = 32 and about 0.9994 at k = 63,
    // after which full level follows without a step.
    for (uint32_t k = 0; k < 64; ++k)
    {
        const float gain = float(0.5 - 0.5 * std::cos(double(k) * M_PI / 64.0));
        EXPECT_NEAR(tone[k * 2] * gain * 0.5f, out[(64 + k) * 2], 1e-6f) << "fade-in frame " << k;
    }
    // The tone repeats every 48 frames. A stride of 37 shares no factor with 48, so the 52 frames
    // visited cover every phase of the wave.
    for (uint32_t f = 128; f < 2048; f += 37)
    {
        EXPECT_NEAR(tone[(f - 64) * 2] * 0.5f, out[f * 2], 1e-6f) << "frame " << f;
        EXPECT_NEAR(tone[(f - 64) * 2 + 1] * 0.5f, out[f * 2 + 1], 1e-6f) << "frame " << f;
    }
}

TEST_F(VideoBridgeTest, ADisabledSourceMutesItsSinkAndEnablingUnmutesIt)
{
    ASSERT_TRUE(m_Playback.SetupAudioSourceOutput(0, 2, 48000));
    std::vector<float> block(2 * 1024, 0.5f);
    // Each call queues a fresh block, so silence cannot come from an empty ring. Output
    // accumulates over the test, hence the sum starts at the size it had before this mix.
    const auto loudness = [&]()
    {
        EXPECT_TRUE(m_Playback.QueueAudioSourceSamples(0, block.data(), 1024));
        const size_t before = Output().size();
        Mix(1);
        const std::vector<float> out = Output();
        double energy = 0.0;
        for (size_t i = before; i < out.size(); ++i)
            energy += double(out[i]) * out[i];
        return energy;
    };
    EXPECT_GT(loudness(), 1.0);
    m_Source->SetEnabled(false);
    EXPECT_EQ(1u, m_Source->GetVideoSinkCount()) << "a disabled source keeps its sinks";
    // Exactly zero is expected, so muting may not leave even a fading remainder in the block.
    EXPECT_EQ(0.0, loudness());
    m_Source->SetEnabled(true);
    EXPECT_GT(loudness(), 1.0);
}

// Kept apart from the test because a failed ASSERT returns from the function it stands in: the
// helper ends early, yet its caller still shuts the file system down.
void CheckProviderWindow(const std::string& path);

TEST(VideoDataFileProvider, ReadsAreClampedToTheWindow)
{
    std::vector<uint8_t> bytes(1000);
    // The factor 7 is odd, so the pattern repeats only after 256 bytes, and a read that is off by
    // less than that shows up.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    const std::string path = audio_test::WriteTempFile("video-window.bin", bytes);
    // A file system that is already running is used as it is and left running; the test stops just
    // the one it started.
    bool startedFileSystem = GetFileSystem() == nullptr && FileSystem::Start();
    CheckProviderWindow(path);
    if (startedFileSystem)
        FileSystem::Shutdown();
}

// The provider is closed before the file system stops.
void CheckProviderWindow(const std::string& path)
{
    VideoDataFileProvider provider;
    uint8_t scratch[16] = {};
    EXPECT_EQ(0u, provider.Read(0, 10, scratch)) << "no file";
    EXPECT_FALSE(provider.Seek(0));
    EXPECT_FALSE(provider.Init((path + ".missing").c_str(), 0, 0));
    // A size of zero takes the window to the end of the file: 1000 bytes less the offset of 100
    // leaves 900.
    ASSERT_TRUE(provider.Init(path.c_str(), 100, 0));
    EXPECT_EQ(900u, provider.GetSize());
    EXPECT_EQ(0u, provider.GetPosition());

    const struct
    {
        // Offsets count from the window's start. A read at 850 asking for 100 gets the 50 that
        // remain, and one at 900 or beyond gets zero bytes.
        uint64_t offset, size, expected;
    } reads[] = {{850, 100, 50}, {0, 10, 10}, {899, 5, 1}, {900, 1, 0}, {5000, 1, 0}};
    for (const auto& r : reads)
    {
        // The spare byte keeps its 0xEE unless a read writes further than it reports; it also
        // gives a read of full length a guard to check.
        std::vector<uint8_t> buffer(r.size + 1, 0xEE);
        ASSERT_EQ(r.expected, provider.Read(r.offset, r.size, buffer.data())) << r.offset;
        for (uint64_t i = 0; i < r.expected; ++i)
            ASSERT_EQ(uint8_t((100 + r.offset + i) * 7), buffer[i]) << r.offset << "+" << i;
        EXPECT_EQ(0xEE, buffer[r.expected]) << "nothing past the bytes read";
        if (r.expected != 0)
        {
            EXPECT_EQ(r.offset + r.expected, provider.GetPosition());
        }
    }

    // Seeking uses window offsets too: 10 is file byte 110, and the read without an offset goes on
    // from there and leaves the position at 30.
    ASSERT_TRUE(provider.Seek(10));
    std::vector<uint8_t> sequential(20);
    EXPECT_EQ(20u, provider.Read(20, sequential.data()));
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(uint8_t((110 + i) * 7), sequential[i]);
    EXPECT_EQ(30u, provider.GetPosition());

    // A window beyond the end of the file is empty.
    ASSERT_TRUE(provider.Init(path.c_str(), 2000, 0));
    // Starting past the end must give zero; an unsigned 1000 - 2000 would otherwise wrap to a huge
    // size.
    EXPECT_EQ(0u, provider.GetSize());
    EXPECT_EQ(0u, provider.Read(0, 10, sequential.data()));
}

// A video texture kind that records what the list operations asked of it.
class RecordingVideoTexture : public BaseVideoTexture
{
public:
    explicit RecordingVideoTexture(std::string* journal, char name)
        : BaseVideoTexture(kMemTexture, kCreateObjectDefault), m_Journal(journal), m_Name(name)
    {
    }
    void Update() override { Note("update"); }
    void Pause() override { Note("pause"); }
    void Stop() override { Note("stop"); }
    void Suspend() override { Note("suspend"); }
    void Resume() override { Note("resume"); }
    // The two kinds of unload get different words, so the stop case below also proves that it does
    // not force the unload.
    void UnloadFromGfxDevice(bool force) override { Note(force ? "unload-all" : "unload"); }
    void UploadToGfxDevice() override { Note("upload"); }

private:
    void Note(const char* what) { *m_Journal += std::string(1, m_Name) + ":" + what + " "; }
    // Borrowed, so the string must outlive the texture; the test declares it before both textures
    // for that reason.
    std::string* m_Journal;
    char m_Name;
};

TEST(VideoTextureList, OperationsWalkTheListedTexturesInOrder)
{
    // The list is static and shared between tests, so a texture left behind elsewhere would upset
    // the journals below.
    EXPECT_EQ(0u, BaseVideoTexture::GetVideoTextureCount());
    BaseVideoTexture::UpdateVideoTextures(); // an empty list walks nothing
    BaseVideoTexture::StopVideoTextures();

    std::string journal;
    auto a = std::make_unique<RecordingVideoTexture>(&journal, 'a');
    auto b = std::make_unique<RecordingVideoTexture>(&journal, 'b');
    a->AddToVideoList();
    b->AddToVideoList();
    a->AddToVideoList(); // listed once
    // With updates off, b is missing from the update journal but is still visited, since its
    // per-frame flag is cleared. The other operations ignore this switch.
    b->m_EnableUpdates = false;
    b->m_DidUpdateThisFrame = true;

    // Stopping finishes one texture before it goes to the next: stop, unload and upload for a,
    // then the same for b.
    const struct
    {
        void (*operation)();
        const char* expected;
    } cases[] = {
        {&BaseVideoTexture::UpdateVideoTextures, "a:update "},
        {&BaseVideoTexture::PauseVideoTextures, "a:pause b:pause "},
        {&BaseVideoTexture::StopVideoTextures, "a:stop a:unload a:upload b:stop b:unload b:upload "},
        {&BaseVideoTexture::SuspendVideoTextures, "a:suspend b:suspend "},
        {&BaseVideoTexture::ResumeVideoTextures, "a:resume b:resume "},
    };
    for (const auto& c : cases)
    {
        journal.clear();
        c.operation();
        EXPECT_EQ(c.expected, journal);
    }
    EXPECT_FALSE(b->m_DidUpdateThisFrame) << "every update pass clears the per-frame flag";
    // Both leave the list before their owners destroy them, so no later walk meets a dead pointer.
    a->RemoveFromVideoList();
    b->RemoveFromVideoList();
    EXPECT_EQ(0u, BaseVideoTexture::GetVideoTextureCount());
}
} // namespace video_bridge_tests
