/*
 * Generates synthetic clips from formulas: numbered PNG frames followed by float tone samples,
 * behind a header and tables. BuildVideoClip reserves the space for header, track records and
 * frame entries first, appends the payload and fills in offsets and sizes as they become known;
 * the header fields go in last. Stored offsets count from the header, not from the leading bytes.
 * VideoFramePixel and VideoToneSample depend only on their arguments, so a reader can recompute
 * what a decoded clip must contain.
 */
#include "Tools/VideoBuilder/VideoBuilder.h"

#include "Platform/AVFoundation/VideoForm.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The Put functions write little-endian whatever the host, over bytes that must already exist in
// out.
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t value)
{
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(value >> (8 * i));
}
void Put64(std::vector<uint8_t>& out, size_t at, uint64_t value)
{
    Put32(out, at, uint32_t(value));
    Put32(out, at + 4, uint32_t(value >> 32));
}

bool EncodeFrame(uint32_t index, uint32_t width, uint32_t height, std::vector<uint8_t>& png)
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const std::array<uint8_t, 4> pixel = VideoFramePixel(index, x, y);
            std::memcpy(&rgba[(size_t(y) * width + x) * 4], pixel.data(), 4);
        }
    png_image image;
    // libpng's simplified interface needs the structure zeroed and the version set before use.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
        return false;
    png.resize(size);
    return png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr) != 0;
}
} // namespace

// Red and green carry the frame number, so frame 300 has red 44 and green 1. Blue rises by 4 along
// x + y and wraps to 0 at 64; alpha is opaque.
std::array<uint8_t, 4> VideoFramePixel(uint32_t index, uint32_t x, uint32_t y)
{
    return {uint8_t(index), uint8_t(index >> 8), uint8_t((x + y) * 4), 255};
}

float VideoToneSample(const VideoToneTrack& track, uint32_t channel, uint32_t frame)
{
    const double phase = 2.0 * M_PI * track.frequency * double(frame) / double(track.sampleRate);
    // Channel 0 gets the full amplitude and channel 1 half, which makes swapped channels
    // detectable.
    return float(double(track.amplitude) / double(channel + 1) * std::sin(phase));
}

uint32_t VideoToneFrames(const VideoClipSpec& spec, const VideoToneTrack& track)
{
    if (spec.timeScale == 0)
        return 0;
    // Widened to 64 bits before multiplying, and rounded down: 6 frames at 24 per second and 48000
    // Hz give 12000.
    return uint32_t(uint64_t(spec.frameCount) * spec.frameDuration * track.sampleRate / spec.timeScale);
}

std::vector<uint8_t> BuildVideoClip(const VideoClipSpec& spec)
{
    const size_t base = spec.leadingBytes;
    const size_t recordsEnd = base + videoform::kHeaderSize +
                              spec.audioTracks.size() * videoform::kAudioTrackRecordSize +
                              size_t(spec.frameCount) * videoform::kFrameEntrySize;
    std::vector<uint8_t> out(recordsEnd, 0);
    uint64_t frameBytes = 0;
    for (uint32_t index = 0; index < spec.frameCount; ++index)
    {
        std::vector<uint8_t> png;
        if (!EncodeFrame(index, spec.width, spec.height, png))
            return {};
        const size_t entry = base + videoform::kHeaderSize +
                             spec.audioTracks.size() * videoform::kAudioTrackRecordSize +
                             size_t(index) * videoform::kFrameEntrySize;
        // out.size() is where the PNG is about to be appended, so the entry must be filled in
        // before the insert.
        Put64(out, entry, out.size() - base);
        Put32(out, entry + 8, uint32_t(png.size()));
        out.insert(out.end(), png.begin(), png.end());
        frameBytes += png.size();
    }
    for (size_t t = 0; t < spec.audioTracks.size(); ++t)
    {
        const VideoToneTrack& track = spec.audioTracks[t];
        const uint32_t frames = VideoToneFrames(spec, track);
        const size_t record = base + videoform::kHeaderSize + t * videoform::kAudioTrackRecordSize;
        Put16(out, record, track.channels);
        Put32(out, record + 4, track.sampleRate);
        // At most four characters; shorter codes are padded by the zeros already in out.
        for (size_t i = 0; i < 4 && i < track.language.size(); ++i)
            out[record + 8 + i] = uint8_t(track.language[i]);
        Put32(out, record + 12, frames);
        Put64(out, record + 16, out.size() - base);
        for (uint32_t f = 0; f < frames; ++f)
            for (uint32_t c = 0; c < track.channels; ++c)
            {
                const float sample = VideoToneSample(track, c, f);
                uint8_t bytes[4];
                std::memcpy(bytes, &sample, 4);
                out.insert(out.end(), bytes, bytes + 4);
            }
    }
    const double seconds = spec.timeScale != 0 ? double(spec.frameCount) * spec.frameDuration / spec.timeScale : 0.0;
    Put32(out, base + 0, videoform::kMagic);
    Put32(out, base + 4, videoform::kVersion);
    Put32(out, base + 8, spec.width);
    Put32(out, base + 12, spec.height);
    Put32(out, base + 16, spec.timeScale);
    Put32(out, base + 20, spec.frameDuration);
    Put32(out, base + 24, spec.frameCount);
    Put32(out, base + 28, spec.flags);
    // Bits per second of the PNG data alone: 6000 bytes over 0.25 s give 192000. Audio is not
    // counted.
    Put32(out, base + 32, seconds > 0.0 ? uint32_t(double(frameBytes) * 8.0 / seconds) : 0);
    Put32(out, base + 36, uint32_t(spec.audioTracks.size()));
    return out;
}

bool WriteVideoClip(const VideoClipSpec& spec, const std::string& path)
{
    const std::vector<uint8_t> bytes = BuildVideoClip(spec);
    if (bytes.empty())
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs first so that the file is closed even after a short write, and its result
    // catches a failed final flush.
    return std::fclose(file) == 0 && written;
}
