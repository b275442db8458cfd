#pragma once
// The project's own video form, which the media stand-in plays: a header, the
// audio track records, a frame index, PNG frames and float PCM audio, all
// little-endian. Tools/VideoBuilder writes it from generated frames and tones.
//
//   offset  size  header (48 bytes)
//   0       4     magic "OVID"
//   4       4     version (1)
//   8       8     width, height (pixels; 0 with no video track)
//   16      4     time scale (units per second)
//   20      4     frame duration (time-scale units; the frame rate is scale / duration)
//   24      4     frame count (0: no video track)
//   28      4     flags: 1 alpha, 2 split alpha (colour left, alpha right)
//   32      4     estimated data rate (bits per second)
//   36      4     audio track count (at most 16)
//   40      8     reserved (0)
//   then per audio track (24 bytes): channels (u16), reserved (u16), sample rate (u32),
//        language (4 bytes, NUL-padded), sample frames (u32), data offset (u64)
//   then per frame (12 bytes): PNG offset (u64), PNG size (u32)
//   frame i shows from i × duration / scale seconds; a track's data is
//   sample frames × channels interleaved 32-bit floats at its offset.
//
//   videoform::Info info;
//   if (videoform::Parse(readAt, fileSize, info) == videoform::ParseResult::kOK)
//       videoform::DecodeFrameBGRA(png, pngSize, info.width, info.height, bgra);
//
// Every offset and size is checked against the file size: nothing is read
// beyond the file (or the window it stands for). Plain functions; any thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace videoform
{
constexpr uint32_t kMagic = 0x4449564Fu; // "OVID"
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderSize = 48;
constexpr size_t kAudioTrackRecordSize = 24;
constexpr size_t kFrameEntrySize = 12;
constexpr uint32_t kMaxDimension = 16384;
constexpr uint32_t kMaxFrames = 1u << 20;
constexpr uint32_t kMaxAudioTracks = 16;
constexpr uint32_t kMaxChannels = 8;

enum Flags : uint32_t
{
    kFlagAlpha = 1,
    kFlagSplitAlpha = 2
};

struct AudioTrack
{
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    std::string language;
    uint32_t sampleFrames = 0;
    uint64_t dataOffset = 0;
};

struct Frame
{
    uint64_t offset = 0;
    uint32_t size = 0;
};

struct Info
{
    uint32_t width = 0, height = 0;
    uint32_t timeScale = 0, frameDuration = 0, frameCount = 0;
    uint32_t flags = 0;
    uint32_t dataRate = 0;
    std::vector<AudioTrack> audioTracks;
    std::vector<Frame> frames;

    bool HasVideo() const { return frameCount != 0; }
    double FrameRate() const { return frameDuration != 0 ? double(timeScale) / frameDuration : 0.0; }
    double Duration() const { return timeScale != 0 ? double(frameCount) * frameDuration / timeScale : 0.0; }
};

enum class ParseResult
{
    kOK,
    kTruncated,    // the header, a record or a frame lies beyond the file
    kNotVideoForm, // wrong magic or version
    kBadValues     // a size, rate or count out of range
};

// Reads `size` bytes at `offset` into `destination`; returns the bytes read.
typedef std::function<size_t(uint64_t offset, size_t size, void* destination)> ReadAt;

ParseResult Parse(const ReadAt& readAt, uint64_t fileSize, Info& info);
const char* ParseResultText(ParseResult result);

// A PNG frame as width × height 32-bit BGRA pixels; false for a corrupt
// frame or one of another size.
bool DecodeFrameBGRA(const void* png, size_t size, uint32_t width, uint32_t height, std::vector<uint8_t>& bgra);
} // namespace videoform
