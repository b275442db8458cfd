/*
 * Builds clips in memory with BuildVideoClip and reads them back through videoform, so writer and
 * reader are checked against each other. Expected pixels and samples come from VideoFramePixel and
 * VideoToneSample, the functions the builder itself uses. Reader supplies the bytes to Parse
 * through a callback, and one test wraps it to notice requests past the end. The other tests cover
 * damaged frames and a clip without frames.
 */
#include <gtest/gtest.h>

#include "Platform/AVFoundation/VideoForm.h"
#include "Tools/VideoBuilder/VideoBuilder.h"

#include <cstring>
#include <vector>

namespace video_form_tests
{
// The returned function keeps a reference, so bytes must outlive it. It copies what is available
// and returns that count, which is short at the end and 0 beyond it.
videoform::ReadAt Reader(const std::vector<uint8_t>& bytes)
{
    return [&bytes](uint64_t offset, size_t size, void* destination) -> size_t
    {
        if (offset >= bytes.size())
            return 0;
        const size_t n = std::min<size_t>(size, bytes.size() - size_t(offset));
        std::memcpy(destination, bytes.data() + offset, n);
        return n;
    };
}

VideoClipSpec SmallClip()
{
    VideoClipSpec spec;
    spec.width = 8;
    spec.height = 4;
    spec.frameCount = 6;
    spec.audioTracks.push_back(VideoToneTrack());
    return spec;
}

TEST(VideoForm, AClipReadsBackFrameByFrameAndSampleBySample)
{
    const VideoClipSpec spec = SmallClip();
    const std::vector<uint8_t> bytes = BuildVideoClip(spec);
    ASSERT_FALSE(bytes.empty());
    videoform::Info info;
    ASSERT_EQ(videoform::ParseResult::kOK, videoform::Parse(Reader(bytes), bytes.size(), info));
    EXPECT_EQ(8u, info.width);
    EXPECT_EQ(4u, info.height);
    EXPECT_DOUBLE_EQ(24.0, info.FrameRate());
    // Six frames at 24 per second last 0.25 s.
    EXPECT_DOUBLE_EQ(0.25, info.Duration());
    EXPECT_GT(info.dataRate, 0u);
    ASSERT_EQ(6u, info.frames.size());
    for (uint32_t index = 0; index < 6; ++index)
    {
        std::vector<uint8_t> bgra;
        const videoform::Frame& frame = info.frames[index];
        ASSERT_TRUE(videoform::DecodeFrameBGRA(bytes.data() + frame.offset, frame.size, 8, 4, bgra));
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x)
            {
                const std::array<uint8_t, 4> rgba = VideoFramePixel(index, x, y);
                const uint8_t* pixel = &bgra[(y * 8 + x) * 4];
                // The pattern is RGBA and the decoder returns BGRA, so red and blue trade places.
                ASSERT_EQ(rgba[2], pixel[0]);
                ASSERT_EQ(rgba[1], pixel[1]);
                ASSERT_EQ(rgba[0], pixel[2]);
                ASSERT_EQ(rgba[3], pixel[3]);
            }
    }
    ASSERT_EQ(1u, info.audioTracks.size());
    const videoform::AudioTrack& track = info.audioTracks[0];
    EXPECT_EQ(2u, track.channels);
    EXPECT_EQ(48000u, track.sampleRate);
    EXPECT_EQ("eng", track.language);
    // 0.25 s at 48000 Hz.
    EXPECT_EQ(12000u, track.sampleFrames);
    // Steps of 997 sample 13 places spread over the 12000 frames instead of testing them all.
    for (uint32_t f = 0; f < track.sampleFrames; f += 997)
        for (uint32_t c = 0; c < 2; ++c)
        {
            float sample = 0.0f;
            // Samples are interleaved 4-byte floats: frame 997, channel 1 lies (997 * 2 + 1) * 4 =
            // 7980 bytes into the track.
            std::memcpy(&sample, bytes.data() + track.dataOffset + (size_t(f) * 2 + c) * 4, 4);
            // Exact equality holds because the float's bytes are stored and read back unchanged.
            ASSERT_EQ(VideoToneSample(spec.audioTracks[0], c, f), sample);
        }
}

TEST(VideoForm, BadInputIsRefusedWithoutReadingPastTheFile)
{
    const std::vector<uint8_t> good = BuildVideoClip(SmallClip());
    // The patch offsets follow the header written by BuildVideoClip: 16 is the time scale, 24 the
    // frame count, 36 the track count. kHeaderSize + 24 + 8 passes the single 24-byte audio record
    // and hits the size field of the first frame entry.
    const struct
    {
        const char* name;
        size_t cutTo;   // 0: keep the size
        size_t patchAt; // where patchValue is written as 32 bits, when patch is set
        uint32_t patchValue;
        bool patch;
        videoform::ParseResult expected;
    } cases[] = {
        {"cut header", 20, 0, 0, false, videoform::ParseResult::kTruncated},
        {"cut records", videoform::kHeaderSize + 10, 0, 0, false, videoform::ParseResult::kTruncated},
        {"cut audio", good.size() - 4, 0, 0, false, videoform::ParseResult::kTruncated},
        {"wrong magic", 0, 0, 0x12345678, true, videoform::ParseResult::kNotVideoForm},
        {"wrong version", 0, 4, 2, true, videoform::ParseResult::kNotVideoForm},
        {"zero time scale", 0, 16, 0, true, videoform::ParseResult::kBadValues},
        {"huge frame count", 0, 24, 0xFFFFFFFF, true, videoform::ParseResult::kBadValues},
        {"too many tracks", 0, 36, 17, true, videoform::ParseResult::kBadValues},
        {"zero channels", 0, videoform::kHeaderSize, 0, true, videoform::ParseResult::kBadValues},
        {"frame beyond the file", 0, videoform::kHeaderSize + 24 + 8, 0x7FFFFFFF, true,
         videoform::ParseResult::kTruncated},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        if (c.cutTo != 0)
            bytes.resize(c.cutTo);
        // Little-endian, lowest byte first, as the builder stores its numbers.
        if (c.patch)
            for (int i = 0; i < 4; ++i)
                bytes[c.patchAt + i] = uint8_t(c.patchValue >> (8 * i));
        videoform::Info info;
        // The reader refuses anything past the bytes: a read beyond them fails the test.
        bool readPast = false;
        const videoform::ReadAt reader = [&](uint64_t offset, size_t size, void* destination) -> size_t
        {
            if (offset + size > bytes.size())
                readPast = true;
            // Still answers within bounds, so an overlong request is recorded rather than crashing
            // the test.
            return Reader(bytes)(offset, size, destination);
        };
        EXPECT_EQ(c.expected, videoform::Parse(reader, bytes.size(), info)) << c.name;
        EXPECT_FALSE(readPast) << c.name;
    }
}

TEST(VideoForm, ACorruptOrMisSizedFrameDoesNotDecode)
{
    const std::vector<uint8_t> bytes = BuildVideoClip(SmallClip());
    videoform::Info info;
    ASSERT_EQ(videoform::ParseResult::kOK, videoform::Parse(Reader(bytes), bytes.size(), info));
    const videoform::Frame& frame = info.frames[2];
    std::vector<uint8_t> png(bytes.begin() + frame.offset, bytes.begin() + frame.offset + frame.size);
    std::vector<uint8_t> bgra;
    EXPECT_FALSE(videoform::DecodeFrameBGRA(png.data(), png.size(), 16, 4, bgra)) << "another size";
    EXPECT_FALSE(videoform::DecodeFrameBGRA(png.data(), png.size() / 2, 8, 4, bgra)) << "cut";
    png[png.size() / 2] ^= 0xFF;
    EXPECT_FALSE(videoform::DecodeFrameBGRA(png.data(), png.size(), 8, 4, bgra)) << "corrupt";
    EXPECT_FALSE(videoform::DecodeFrameBGRA(nullptr, 0, 8, 4, bgra));
}

TEST(VideoForm, AClipWithoutFramesHasNoVideoTrack)
{
    VideoClipSpec spec = SmallClip();
    // With no frames the tone also has zero samples, since its length is derived from the frame
    // count; the file must still parse.
    spec.frameCount = 0;
    spec.width = spec.height = 0;
    const std::vector<uint8_t> bytes = BuildVideoClip(spec);
    videoform::Info info;
    ASSERT_EQ(videoform::ParseResult::kOK, videoform::Parse(Reader(bytes), bytes.size(), info));
    EXPECT_FALSE(info.HasVideo());
}
} // namespace video_form_tests
