/*
 * Checks how a video loader sizes its reads, divides media times and picks a playback rate, then
 * how it serves file bytes and sound to the platform's player. Byte requests are answered in
 * chunks from a window of a file, each in a pooled buffer that returns to the pool when the player
 * releases the data. Sound comes through a tap that interleaves planar blocks and queues them in
 * the ring of the source's sink. A recording request and hand-built blocks take the platform's
 * place, so the tests can decide when data is released, a request cancelled or a tap stopped.
 */
#include <gtest/gtest.h>

#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Modules/Audio/Public/VideoAudioData.h"
#include "Modules/Audio/Public/VideoBufferManager.h"
#include "Modules/Audio/Public/VideoDataProvider.h"
#include "Modules/Audio/Public/VideoLoaderAudioOutput.h"
#include "Platform/Dispatch/DispatchTimer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace video_loader_output_tests
{
TEST(VideoReadChunkSize, IsThePowerOfTwoNearestOneFramesDataWithinItsLimits)
{
    // The results stay between 131072 and 16777216. The tie in the last case is exact: 393216 lies
    // 131072 from both 262144 and 524288, and its product with 24 is small enough for a float to
    // hold without rounding.
    const struct
    {
        float bitsPerSecond;
        double frameRate;
        uint64_t expected;
    } cases[] = {
        {8000000.0f, 25.0, 262144},        // 320000: 262144 is nearer than 524288
        {8000000.0f, 1.0, 8388608},        // 8000000: 8388608 is nearer
        {8000000.0f, 0.0, 131072},         // a zero frame rate saturates, and wraps to the floor
        {0.0f, 30.0, 131072},              // no data rate
        {1000000.0f, 30.0, 131072},        // below the floor
        {1.0e9f, 1.0, 16777216},           // above the ceiling
        {3.0e9f, 1.0, 131072},             // above 2^31 no power of two fits: the floor
        {393216.0f * 24.0f, 24.0, 524288}, // a tie between 262144 and 524288 takes the larger
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ComputeReadChunkSize(c.bitsPerSecond, c.frameRate))
            << c.bitsPerSecond << " / " << c.frameRate;
}

TEST(VideoMediaTime, DivisionIsExactWhereTheScaleFitsAndSaturatesOtherwise)
{
    const CMTime half = CMTimeMake(1, 2);
    // The divisor goes into the timescale and the value stays whole: 1/2 divided by 4 is 1/8, with
    // no rounding.
    CMTime result = DivideCMTime(half, 4);
    EXPECT_EQ(1, result.value);
    EXPECT_EQ(8, result.timescale);
    // A scale whose product overflows 32 bits takes the float path instead of wrapping.
    result = DivideCMTime(CMTimeMake(3000000000ll, 1000000000), 4);
    // The scale would have to be 4000000000, above the signed 32-bit limit of 2147483647, so just
    // the seconds can be compared: 3 s / 4 = 0.75 s.
    ASSERT_TRUE(CMTIME_IS_NUMERIC(result));
    EXPECT_DOUBLE_EQ(0.75, CMTimeGetSeconds(result));
    // The sign has to end up in the time itself: 6 s divided by -2 is -3 s. How value and scale
    // share it is left open.
    result = DivideCMTime(CMTimeMake(6, 1), -2);
    EXPECT_DOUBLE_EQ(-3.0, CMTimeGetSeconds(result));
    // Division by zero.
    EXPECT_FALSE(CMTIME_IS_VALID(DivideCMTime(kCMTimeZero, 0)));
    // Dividing by zero follows floating-point custom: a nonzero time becomes the infinity of its
    // own sign, while zero over zero is invalid. Infinite and invalid times pass through as they
    // are.
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(DivideCMTime(CMTimeMake(5, 1), 0)));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(DivideCMTime(CMTimeMake(-5, 1), 0)));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(DivideCMTime(kCMTimePositiveInfinity, 0)));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(DivideCMTime(kCMTimePositiveInfinity, 3)));
    EXPECT_FALSE(CMTIME_IS_VALID(DivideCMTime(kCMTimeInvalid, 2)));
}

TEST(VideoCompositionRate, FastRatesCompressTheTimelineByAPowerOfTwo)
{
    // In each case multiplier times player rate gives back the requested rate, as in 4 × 0.75 = 3.
    // A multiplier already in use is kept while it still suits: 1.5 stays at 2 and plays at 0.75,
    // though 1.9 from a multiplier of 1 needs no compression. While a change is under way the
    // multiplier holds and the player takes the full rate. Direction affects just the sign.
    const struct
    {
        int32_t multiplier;
        float rate;
        bool changing;
        int32_t expectedMultiplier;
        float expectedPlayerRate;
    } cases[] = {
        {1, 1.9f, false, 1, 1.9f},    {1, 2.5f, false, 2, 1.25f}, {1, 3.0f, false, 4, 0.75f},
        {1, -3.0f, false, 4, -0.75f}, {4, 0.3f, false, 1, 0.3f},  {4, 5.0f, false, 4, 1.25f},
        {2, 1.5f, false, 2, 0.75f},   {1, 3.0f, true, 1, 3.0f},   {1, 0.0f, false, 1, 0.0f},
    };
    for (const auto& c : cases)
    {
        const CompositionRate chosen = ChooseCompositionRate(c.multiplier, c.rate, c.changing);
        EXPECT_EQ(c.expectedMultiplier, chosen.multiplier) << c.multiplier << " " << c.rate;
        EXPECT_FLOAT_EQ(c.expectedPlayerRate, chosen.playerRate) << c.multiplier << " " << c.rate;
    }
}

// A platform request that records what the serving answered, and lets the
// data go (back to the pool) when it is destroyed or asked to.
class RecordingRequest : public VideoByteRangeRequest
{
public:
    RecordingRequest(std::string scheme, uint64_t offset, uint64_t length, bool contentInformation = false,
                     bool dataRequest = true)
        : m_Scheme(std::move(scheme)), m_Offset(offset), m_Length(length), m_HasInfo(contentInformation),
          m_HasData(dataRequest)
    {
    }
    // Requests are locals of the test body, so their buffers are back in the pool before TearDown
    // empties it.
    ~RecordingRequest() override { ReleaseData(); }
    std::string GetURLScheme() const override { return m_Scheme; }
    bool HasContentInformationRequest() const override { return m_HasInfo; }
    void SetContentInformation(const char* type, uint64_t length, bool byteRanges) override
    {
        m_ContentType = type;
        m_ContentLength = length;
        m_ByteRanges = byteRanges;
    }
    bool HasDataRequest() const override { return m_HasData; }
    uint64_t GetRequestedOffset() const override { return m_Offset; }
    uint64_t GetRequestedLength() const override { return m_Length; }
    void RespondWithData(Data data) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data.bytes);
        // The bytes are copied for later comparison because the buffer may be handed out again
        // once the data is released.
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + data.length);
        m_ChunkLengths.push_back(data.length);
        // Moved last, since the length is read just before. Holding the data keeps its buffer
        // checked out, as a player does while it still uses a chunk.
        m_Data.push_back(std::move(data));
        // Zero means the request is not cancelled; otherwise the flag rises once that many chunks
        // have arrived, in the middle of the serving loop.
        if (m_CancelAfter != 0 && m_Data.size() >= m_CancelAfter)
            m_Cancelled = true;
    }
    bool IsCancelled() const override { return m_Cancelled; }
    void FinishLoading() override { m_Finished = true; }
    void ReleaseData()
    {
        for (Data& data : m_Data)
            data.release();
        // Emptying the list keeps the destructor from releasing the same data again after an
        // explicit call.
        m_Data.clear();
    }

    std::string m_Scheme;
    uint64_t m_Offset, m_Length;
    bool m_HasInfo, m_HasData;
    std::string m_ContentType;
    uint64_t m_ContentLength = 0;
    bool m_ByteRanges = false;
    std::vector<uint8_t> m_Bytes;
    std::vector<uint64_t> m_ChunkLengths;
    std::vector<Data> m_Data;
    size_t m_CancelAfter = 0;
    bool m_Cancelled = false;
    bool m_Finished = false;
};

// A file whose byte i is (i * 31) & 0xFF, served from a window at 4096.
class VideoByteRangeTest : public testing::Test
{
protected:
    static constexpr uint64_t kWindowOffset = 4096;

    void SetUp() override
    {
        // Simulated time stands still, so the pool's eviction timer cannot take buffers away while
        // a test counts them.
        dispatch::SetSimulatedTimers(true);
        VideoBufferManager::FreeAllBuffers();
        if (GetFileSystem() == nullptr)
            m_StartedFileSystem = FileSystem::Start();
    }
    void TearDown() override
    {
        // The window holds a plain pointer, so it is cleared before the provider goes, and the
        // provider closes its file before the file system stops.
        m_Window.provider = nullptr;
        m_Provider.reset();
        if (m_StartedFileSystem)
            FileSystem::Shutdown();
        VideoBufferManager::FreeAllBuffers();
        dispatch::SetSimulatedTimers(false);
    }
    // fileSize counts the 4096 bytes ahead of the window, so callers pass kWindowOffset plus the
    // length they want served.
    void OpenWindow(uint64_t fileSize)
    {
        std::vector<uint8_t> bytes(fileSize);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 31);
        const std::string path = audio_test::WriteTempFile("video-ranges.bin", bytes);
        m_Provider = std::make_unique<VideoDataFileProvider>();
        ASSERT_TRUE(m_Provider->Init(path.c_str(), kWindowOffset, 0));
        m_Window.provider = m_Provider.get();
    }
    // from is the request's offset inside the window. No bytes at all would pass, so the tests
    // check the delivered lengths as well.
    static void ExpectWindowBytes(const RecordingRequest& request, uint64_t from)
    {
        for (size_t i = 0; i < request.m_Bytes.size(); ++i)
            ASSERT_EQ(uint8_t((kWindowOffset + from + i) * 31), request.m_Bytes[i]) << "byte " << i;
    }

    std::unique_ptr<VideoDataFileProvider> m_Provider;
    // The provider pointer is guarded by the lock in the same object.
    VideoServedWindow m_Window;
    // True just when this fixture started the file system; one that was running before is left
    // alone.
    bool m_StartedFileSystem = false;
};

TEST_F(VideoByteRangeTest, ContentInformationNamesTheWindowAndByteRanges)
{
    OpenWindow(kWindowOffset + 900);
    RecordingRequest info("orreryvideo", 0, 0, true, false);
    EXPECT_TRUE(ServeVideoByteRange(info, m_Window, 0));
    EXPECT_EQ("public.mpeg-4", info.m_ContentType);
    // The length is that of the window, 900, and not of the 4996-byte file, as the player counts
    // its offsets from the window's start.
    EXPECT_EQ(900u, info.m_ContentLength);
    EXPECT_TRUE(info.m_ByteRanges);
    EXPECT_FALSE(info.m_Finished) << "without a data request the request stays open";

    RecordingRequest other("file", 0, 100);
    // A request under another scheme is declined without being touched, which leaves it for
    // someone else to answer.
    EXPECT_FALSE(ServeVideoByteRange(other, m_Window, 0));
    EXPECT_TRUE(other.m_Bytes.empty());
    RecordingRequest capitals("OrreryVideo", 0, 100);
    EXPECT_FALSE(ServeVideoByteRange(capitals, m_Window, 0)) << "the scheme must match exactly";
}

TEST_F(VideoByteRangeTest, OneCallAnswersAtMostEightChunksAndFinishes)
{
    OpenWindow(kWindowOffset + 6000000);
    RecordingRequest request("orreryvideo", 1000, 5000000);
    // Eight chunks of 262144 bytes make 2097152, well short of the 5000000 asked for, yet the
    // request is finished. The rest has to come through a new request.
    EXPECT_TRUE(ServeVideoByteRange(request, m_Window, 262144));
    EXPECT_TRUE(request.m_Finished);
    EXPECT_EQ(std::vector<uint64_t>(8, 262144), request.m_ChunkLengths);
    EXPECT_EQ(2097152u, request.m_Bytes.size());
    ExpectWindowBytes(request, 1000);
    // Every chunk was a pooled buffer, and goes back when the player lets go.
    EXPECT_EQ(0, VideoBufferManager::GetUnusedBufferCount());
    request.ReleaseData();
    // Bucket 1 holds the 262144-byte buffers. All eight are back, and the next request takes one
    // of them, leaving seven.
    EXPECT_EQ(8, VideoBufferManager::GetBucketBufferCount(1));
    // The next request reuses them without allocating more.
    RecordingRequest again("orreryvideo", 0, 262144);
    EXPECT_TRUE(ServeVideoByteRange(again, m_Window, 262144));
    EXPECT_EQ(7, VideoBufferManager::GetBucketBufferCount(1));
}

TEST_F(VideoByteRangeTest, ARequestPastTheWindowIsAnsweredToItsEndThenRefused)
{
    OpenWindow(kWindowOffset + 300000);
    RecordingRequest request("orreryvideo", 100000, 400000);
    EXPECT_FALSE(ServeVideoByteRange(request, m_Window, 131072));
    EXPECT_FALSE(request.m_Finished);
    // The window has 200000 bytes after offset 100000: one full chunk of 131072, then 68928. The
    // next read gets nothing, so the call returns false with the request unfinished. Both
    // delivered chunks are still held, so a single buffer is back in the pool.
    EXPECT_EQ((std::vector<uint64_t>{131072, 68928}), request.m_ChunkLengths);
    ExpectWindowBytes(request, 100000);
    // The refused read's empty buffer still went back to the pool (bucket 0 holds size 0).
    EXPECT_EQ(1, VideoBufferManager::GetUnusedBufferCount());

    // A cancelled request stops after the chunk in hand, and is finished.
    RecordingRequest cancelled("orreryvideo", 0, 290000);
    // The 290000 bytes would need three chunks. Cancelling during the first ends the loop there,
    // and unlike running out of data this counts as success.
    cancelled.m_CancelAfter = 1;
    EXPECT_TRUE(ServeVideoByteRange(cancelled, m_Window, 131072));
    EXPECT_EQ(1u, cancelled.m_ChunkLengths.size());
    EXPECT_TRUE(cancelled.m_Finished);
}

TEST_F(VideoByteRangeTest, AClosedLoadersWindowReadsNothing)
{
    OpenWindow(kWindowOffset + 1000);
    {
        // Serving reads the pointer from another thread in real use, so closing must take the same
        // lock before clearing it.
        std::lock_guard<std::mutex> lock(m_Window.lock);
        m_Window.provider = nullptr; // what closing does, under the lock
    }
    // Asks for content information and data together, so both halves of the serving meet the
    // missing provider.
    RecordingRequest request("orreryvideo", 0, 500, true);
    EXPECT_FALSE(ServeVideoByteRange(request, m_Window, 0));
    EXPECT_EQ(0u, request.m_ContentLength);
    EXPECT_TRUE(request.m_Bytes.empty());
}

// Taps of a playback whose track 0 plays through a source.
class VideoAudioTapTest : public audio_test::AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        m_SourceObject = CreateGameObject("Screen", "Transform", "AudioSource", nullptr);
        AudioTrackOutput track;
        track.audioSource = m_SourceObject->QueryComponent<AudioSource>();
        track.enabled = true;
        track.outputToSource = true;
        m_Playback.m_AudioTrackOutputs.push_back(track);
        // The sink has to exist before blocks arrive, because the tap queues into the ring it
        // finds on the track.
        ASSERT_TRUE(m_Playback.SetupAudioSourceOutput(0, 2, 48000));
        m_Tap = InitializeAudioTap(&m_Playback.m_Priv);
        // Room for 1024 frames of two channels; the test of oversized blocks relies on 2048 being
        // more than this.
        PrepareAudioTap(m_Tap, 1024, 2);
    }
    void TearDown() override
    {
        // The tap reaches the sink through the playback, so it is finalized before the source and
        // the sink go away.
        FinalizeAudioTap(m_Tap);
        DestroyObjectHighLevel(m_SourceObject);
        VideoAudioData* sink = m_Playback.m_AudioTrackOutputs[0].audioData;
        // No separate release is needed here, since destroying the source has already released the
        // sink's sound objects.
        ORRERY_DELETE(sink, kMemVideo);
        AudioManagerFixture::TearDown();
    }
    Ringbuffer& Ring() { return m_Playback.m_AudioTrackOutputs[0].audioData->GetRingbuffer(); }

    // Planar source audio: buffer j holds 100 × j + frame.
    struct Planar
    {
        // data gets its full length at once and pointers are taken after each resize, so they stay
        // valid. The source record points into this object's own vectors, so a copy would still
        // refer to the first one.
        explicit Planar(uint32_t channels, uint32_t frames) : data(channels), sizes(channels, frames * 4)
        {
            for (uint32_t j = 0; j < channels; ++j)
            {
                data[j].resize(frames);
                for (uint32_t f = 0; f < frames; ++f)
                    data[j][f] = float(100 * j + f);
                pointers.push_back(data[j].data());
            }
            source.buffers = pointers.data();
            source.bufferCount = channels;
            source.bufferByteSizes = sizes.data();
        }
        std::vector<std::vector<float>> data;
        std::vector<float*> pointers;
        std::vector<uint32_t> sizes;
        VideoTapSourceAudio source;
    };

    AVFoundationVideoPlayback m_Playback;
    GameObject* m_SourceObject = nullptr;
    AudioTapStorage* m_Tap = nullptr;
};

TEST_F(VideoAudioTapTest, ATapInterleavesTheBlockTakesItFromThePlatformAndQueuesIt)
{
    Planar block(2, 256);
    EXPECT_EQ(0u, ProcessAudioTap(m_Tap, 256, block.source));
    // Zeroed sizes are how the platform learns that the buffers hold nothing to play; otherwise
    // the track would sound twice.
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), block.sizes) << "the platform plays nothing of the track";
    ASSERT_EQ(256u * 8u, Ring().GetFill());
    std::vector<float> queued(512);
    ASSERT_EQ(512u, RingbufferTemplates::ReadValuesFromRingBuffer(Ring(), queued.data(), 512, 2));
    // Steps of 51 land on both the first frame and the last, 255. The right channel runs 100 above
    // the left, so swapped or unmixed channels show.
    for (uint32_t f = 0; f < 256; f += 51)
    {
        EXPECT_EQ(float(f), queued[f * 2]);
        EXPECT_EQ(float(100 + f), queued[f * 2 + 1]);
    }
}

TEST_F(VideoAudioTapTest, BlocksTheTapCannotTakeAreLeftToThePlatform)
{
    // Each case must leave the ring empty for the next one. A nonzero frame count goes with kept
    // sizes, meaning the platform plays the block itself; the single-buffer case gives zero and
    // cleared sizes, so that block is heard nowhere.
    const struct
    {
        const char* name;
        uint32_t buffers, frames;
        bool fetched, zeroDuration;
        uint32_t expectedFramesOut, expectedFill;
        bool expectSizesKept;
    } cases[] = {
        {"fetch failed", 2, 256, false, false, 0, 0, true},
        {"larger than prepared", 2, 2048, true, false, 2048, 0, true},
        // More channels in the record than buffers: interleaved, taken, but not queued.
        {"fewer buffers than channels", 1, 256, true, false, 0, 0, false},
        {"a discontinuity clears the queues", 2, 256, true, true, 256, 0, true},
    };
    for (const auto& c : cases)
    {
        Planar block(c.buffers, c.frames);
        block.source.fetched = c.fetched;
        block.source.durationIsZero = c.zeroDuration;
        const uint64_t skipBefore = m_Playback.m_AudioTrackOutputs[0].audioData->GetSkipCount();
        EXPECT_EQ(c.expectedFramesOut, ProcessAudioTap(m_Tap, c.frames, block.source)) << c.name;
        EXPECT_EQ(c.expectedFill, Ring().GetFill()) << c.name;
        EXPECT_EQ(c.expectSizesKept, block.sizes[0] != 0) << c.name;
        if (c.zeroDuration)
        {
            EXPECT_EQ(skipBefore, m_Playback.m_AudioTrackOutputs[0].audioData->GetSkipCount()) << "nothing queued";
        }
    }
    // With frames queued, a discontinuity makes the reader skip them.
    Planar block(2, 128);
    // Queues 128 frames so that there is something to skip. The count afterwards is 128 and not
    // 144, because the 16 frames of the discontinuity block are not queued.
    ProcessAudioTap(m_Tap, 128, block.source);
    Planar discontinuity(2, 16);
    discontinuity.source.durationIsZero = true;
    ProcessAudioTap(m_Tap, 16, discontinuity.source);
    EXPECT_EQ(128u, m_Playback.m_AudioTrackOutputs[0].audioData->GetSkipCount());
}

TEST_F(VideoAudioTapTest, AStoppedTapForwardsNothingAndStopWaitsForACallInProgress)
{
    StopAudioTap(m_Tap);
    Planar block(2, 256);
    // Stopping ends the forwarding but not the taking: zero frames go back to the platform, so the
    // track falls silent instead of jumping to the platform's own output.
    EXPECT_EQ(0u, ProcessAudioTap(m_Tap, 256, block.source)) << "still taken from the platform";
    EXPECT_EQ(0u, Ring().GetFill());
    // Lowered by hand so that the loop below can tell when the second stop has raised it.
    m_Tap->stopped.store(false);

    // A call in progress on the audio thread: the stop returns only after it left.
    std::atomic<bool> stopReturned{false};
    m_Tap->callsInProgress.fetch_add(1); // as a call that has entered
    std::thread stopper(
        [&]
        {
            StopAudioTap(m_Tap);
            stopReturned.store(true);
        });
    // Waiting for the flag proves that the stopper is inside StopAudioTap before the next check;
    // without it the check could pass before the thread had begun.
    while (!m_Tap->stopped.load())
        std::this_thread::yield();
    // This cannot fail by bad timing, because the counter is still one and a correct stop has to
    // wait for it.
    EXPECT_FALSE(stopReturned.load());
    m_Tap->callsInProgress.fetch_sub(1); // the call leaves
    // Joining before the last check makes the result certain; a stop that missed the counter's
    // fall would hang here.
    stopper.join();
    EXPECT_TRUE(stopReturned.load());
}
} // namespace video_loader_output_tests
