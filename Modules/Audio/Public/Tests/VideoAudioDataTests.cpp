/*
 * Checks the queue that carries a video's sound to the mixer. Frames are written to a ring buffer
 * and read back by GetSampleFrames, which adds silence and fades wherever the data starts, runs
 * out or is skipped. Most tests read straight from the queue and compare exact samples, while the
 * last one plays it through a kit channel. GetSampleFrames counts samples, so 1024 means 512
 * stereo frames.
 */
#include <gtest/gtest.h>

#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Modules/Audio/Public/VideoAudioData.h"

#include <cmath>
#include <vector>

namespace video_audio_tests
{
// A raised cosine from 0 at k = 0 to 1 at k = 64. A fade-out is the same curve read backwards,
// from FadeIn(63) down to FadeIn(0), which is 0.
float FadeIn(int k)
{
    return float(0.5 - 0.5 * std::cos(double(k) * M_PI / 64.0));
}

// Queues `frames` stereo frames of value 1.
void Queue(VideoAudioData& sink, uint32_t frames)
{
    std::vector<float> ones(size_t(frames) * 2, 1.0f);
    // A failed ASSERT leaves only this helper, so the calling test would carry on.
    ASSERT_EQ(frames, sink.GetRingbuffer().WriteFrames(ones.data(), frames, 2));
}

TEST(VideoAudioData, RingCapacityIsTheLargestPowerOfTwoBelowEightSecondsOfBytes)
{
    // The limit is 8 * channels * rate: 8 * 44100 = 352800 rounds down to 262144, and 8 * 2 *
    // 48000 = 768000 rounds down to 524288.
    EXPECT_EQ(262144u, VideoAudioRingCapacity(1, 44100));
    EXPECT_EQ(524288u, VideoAudioRingCapacity(2, 48000));
    VideoAudioData sink(2, 48000);
    EXPECT_EQ(524288u, sink.GetRingbuffer().GetCapacity());
}

TEST(VideoAudioData, DataStartsAfterSilenceWithAFadeInAndEveryUnderrunFadesOut)
{
    VideoAudioData sink(2, 48000);
    std::vector<float> out(1024, -1.0f);
    sink.GetSampleFrames(out.data(), 1024); // nothing queued: silence
    EXPECT_EQ(std::vector<float>(1024, 0.0f), out);

    // The second round proves that an underrun puts the sink back in its starting state, with the
    // silence and the fade-in repeated.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // The first read spends 64 of its 512 frames on silence and takes 448 from the queue,
        // leaving 748 - 448 = 300 for the next.
        Queue(sink, 748);
        sink.GetSampleFrames(out.data(), 1024);
        bool ok = true;
        for (int frame = 0; frame < 512; ++frame)
        {
            const float expected = frame < 64 ? 0.0f : frame < 128 ? FadeIn(frame - 64) : 1.0f;
            ok = ok && std::fabs(out[frame * 2] - expected) < 1e-6f && out[frame * 2 + 1] == out[frame * 2];
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(0.0f, out[128]); // the fade starts from exactly 0
        // The remaining 300 frames do not fill the buffer: they end with a
        // fade-out of 64 frames and zeros follow.
        sink.GetSampleFrames(out.data(), 1024);
        // The fade covers the last 64 of the 300 frames, 236 to 299, so frame 235 is the last at
        // full level.
        EXPECT_EQ(1.0f, out[(300 - 65) * 2]);
        EXPECT_NEAR(FadeIn(63), out[(300 - 64) * 2], 1e-6f);
        EXPECT_NEAR(FadeIn(0), out[(300 - 1) * 2], 1e-6f);
        EXPECT_EQ(0.0f, out[300 * 2]);
        EXPECT_EQ(0.0f, out[1023]);
        sink.GetSampleFrames(out.data(), 1024); // underrun: silence, then again 64 silent frames
        EXPECT_EQ(std::vector<float>(1024, 0.0f), out);
    }
}

TEST(VideoAudioData, ASkipFadesOutOneFadeAndDropsTheRestOfTheQueue)
{
    VideoAudioData sink(2, 48000);
    Queue(sink, 2000);
    std::vector<float> out(1024);
    sink.GetSampleFrames(out.data(), 1024); // playing: 64 silent frames, 448 read
    sink.SkipQueuedSampleFrames();
    // The skip covers what is queued at that moment: 2000 - 448 = 1552 frames. Data queued later
    // is not part of it.
    EXPECT_EQ(1552u, sink.GetSkipCount());
    sink.GetSampleFrames(out.data(), 1024);
    // Only 64 of the skipped frames are heard, as the fade-out. The others are dropped in the same
    // read, which empties the ring and clears the count.
    EXPECT_NEAR(FadeIn(63), out[0], 1e-6f);
    EXPECT_NEAR(FadeIn(0), out[63 * 2], 1e-6f);
    EXPECT_EQ(0.0f, out[64 * 2]);
    EXPECT_EQ(0u, sink.GetSkipCount());
    EXPECT_EQ(0u, sink.GetRingbuffer().GetFill());
    // New data after the skip: silence and a fade-in again.
    Queue(sink, 1000);
    sink.GetSampleFrames(out.data(), 1024);
    EXPECT_EQ(0.0f, out[63 * 2]);
    // Frame 64 is the first of the fade-in, whose value is exactly 0, so frame 65 is the first one
    // that can be heard.
    EXPECT_EQ(0.0f, out[64 * 2]);
    EXPECT_NEAR(FadeIn(1), out[65 * 2], 1e-6f);
}

TEST(VideoAudioData, FramesNeverStraddleTheEndOfTheRing)
{
    // Three channels: 12-byte frames leave an 8-byte tail in a 2048-byte ring.
    Ringbuffer ring(2048);
    std::vector<float> frames(400 * 3);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = float(i);
    std::vector<float> got(300 * 3, -1.0f);
    for (uint32_t round = 0; round < 4; ++round)
    {
        // The ring has room for 170 whole frames, or 2040 bytes. Round 1 starts at frame 100, so
        // 70 frames fit before the end and 30 go to the front. WriteFrames counts frames, while
        // the read below counts values, 300 for 100 frames.
        ASSERT_EQ(100u, ring.WriteFrames(frames.data() + round * 300, 100, 3));
        ASSERT_EQ(300u, RingbufferTemplates::ReadValuesFromRingBuffer(ring, got.data(), 300, 3)) << round;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 300, frames.begin() + round * 300)) << round;
    }
    EXPECT_EQ(0u, ring.GetFill());
    // A full ring takes no more than fits.
    std::vector<float> many(200 * 3, 2.0f);
    // 2048 / 12 leaves 170 whole frames. The rest are refused and no partial frame is stored.
    EXPECT_EQ(170u, ring.WriteFrames(many.data(), 200, 3));
}

class VideoAudioKitTest : public audio_test::AudioManagerFixture
{
};

TEST_F(VideoAudioKitTest, AGeneratorChannelPlaysTheQueuedData)
{
    VideoAudioData sink(2, 48000);
    ASSERT_TRUE(sink.InitFMOD());
    ASSERT_TRUE(sink.GetChannel().IsValid());
    ASSERT_NE(nullptr, sink.GetDSP());
    // The two blocks mixed below need 2048 frames, so with 4096 queued no underrun can fade the
    // sound out.
    Queue(sink, 4096);
    Mix(2);
    const std::vector<float> mixed = Output();
    ASSERT_EQ(4096u, mixed.size());
    double energy = 0.0;
    // The sum starts after the lead-in of 64 silent stereo frames, which is 128 samples. The bound
    // is loose because only the presence of sound matters here.
    for (size_t i = 128; i < 2048; ++i)
        energy += double(mixed[i]) * mixed[i];
    EXPECT_GT(energy, 100.0);
    EXPECT_EQ(0.0f, mixed[0]); // the silent lead-in
    // The channel and DSP belong to the fixture's sound system, so they are released while it is
    // still running.
    sink.ReleaseFMOD();
    EXPECT_FALSE(sink.GetChannel().IsValid());
    EXPECT_EQ(nullptr, sink.GetDSP());
}
} // namespace video_audio_tests
