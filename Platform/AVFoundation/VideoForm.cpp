/*
 * Turns a video file's bytes into an Info, and single PNG frames into BGRA pixels. Parse pulls
 * bytes through the caller's ReadAt in two steps, the fixed header and then all track and frame
 * records, checking values before it relies on them. It notes only where the media lies; a caller
 * reads a frame's bytes itself and hands them to DecodeFrameBGRA with the header's width and
 * height. No state is kept between calls.
 */
#include "Platform/AVFoundation/VideoForm.h"

#include <png.h>

#include <cstring>

namespace videoform
{
namespace
{
// Built by shifts, so host byte order and alignment don't matter: bytes 34 12 (hex) give 0x1234.
uint16_t U16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | (bytes[1] << 8));
}
uint32_t U32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}
uint64_t U64(const uint8_t* bytes)
{
    return uint64_t(U32(bytes)) | (uint64_t(U32(bytes + 4)) << 32);
}
bool Within(uint64_t offset, uint64_t size, uint64_t fileSize)
{
    // Subtracts rather than adding offset and size, whose sum could wrap; the first test keeps the
    // subtraction from going below zero. In a 100-byte file, offset 90 takes size 10 but not 11.
    return offset <= fileSize && size <= fileSize - offset;
}
bool ReadExactly(const ReadAt& readAt, uint64_t offset, size_t size, std::vector<uint8_t>& out)
{
    out.resize(size);
    return size == 0 || readAt(offset, size, out.data()) == size;
}
} // namespace

ParseResult Parse(const ReadAt& readAt, uint64_t fileSize, Info& info)
{
    // Clears results of an earlier parse. A failed parse can leave info partly filled, so use it
    // only on kOK.
    info = Info();
    std::vector<uint8_t> header;
    if (fileSize < kHeaderSize || !ReadExactly(readAt, 0, kHeaderSize, header))
        return ParseResult::kTruncated;
    if (U32(&header[0]) != kMagic || U32(&header[4]) != kVersion)
        return ParseResult::kNotVideoForm;
    info.width = U32(&header[8]);
    info.height = U32(&header[12]);
    info.timeScale = U32(&header[16]);
    info.frameDuration = U32(&header[20]);
    info.frameCount = U32(&header[24]);
    info.flags = U32(&header[28]);
    info.dataRate = U32(&header[32]);
    const uint32_t trackCount = U32(&header[36]);
    // Capping the counts first bounds the records read below to 16 × 24 + 1048576 × 12 = 12583296
    // bytes.
    if (trackCount > kMaxAudioTracks || info.frameCount > kMaxFrames)
        return ParseResult::kBadValues;
    // Size and timing matter only with frames, so an audio-only file may leave them zero. The time
    // scale must also fit a signed 32-bit integer.
    if (info.frameCount != 0 &&
        (info.width == 0 || info.height == 0 || info.width > kMaxDimension || info.height > kMaxDimension ||
         info.timeScale == 0 || info.frameDuration == 0 || info.timeScale > 0x7FFFFFFFu))
        return ParseResult::kBadValues;

    const uint64_t recordsSize =
        uint64_t(trackCount) * kAudioTrackRecordSize + uint64_t(info.frameCount) * kFrameEntrySize;
    std::vector<uint8_t> records;
    // Within runs first, so a false count cannot make the buffer larger than the file.
    if (!Within(kHeaderSize, recordsSize, fileSize) || !ReadExactly(readAt, kHeaderSize, size_t(recordsSize), records))
        return ParseResult::kTruncated;
    const uint8_t* cursor = records.data();
    for (uint32_t t = 0; t < trackCount; ++t, cursor += kAudioTrackRecordSize)
    {
        AudioTrack track;
        track.channels = U16(cursor);
        track.sampleRate = U32(cursor + 4);
        // The fifth byte stays zero and ends a language code that fills all four.
        char language[5] = {};
        std::memcpy(language, cursor + 8, 4);
        track.language = language;
        track.sampleFrames = U32(cursor + 12);
        track.dataOffset = U64(cursor + 16);
        if (track.channels == 0 || track.channels > kMaxChannels || track.sampleRate == 0 || track.sampleRate > 384000)
            return ParseResult::kBadValues;
        // Widened before multiplying: 48000 frames of 2 channels need 384000 bytes, and the
        // largest counts would overflow 32 bits.
        if (!Within(track.dataOffset, uint64_t(track.sampleFrames) * track.channels * 4, fileSize))
            return ParseResult::kTruncated;
        info.audioTracks.push_back(track);
    }
    // The cursor carries on from the last track record, where the frame index starts.
    for (uint32_t f = 0; f < info.frameCount; ++f, cursor += kFrameEntrySize)
    {
        Frame frame;
        frame.offset = U64(cursor);
        frame.size = U32(cursor + 8);
        if (!Within(frame.offset, frame.size, fileSize))
            return ParseResult::kTruncated;
        info.frames.push_back(frame);
    }
    return ParseResult::kOK;
}

const char* ParseResultText(ParseResult result)
{
    switch (result)
    {
    case ParseResult::kOK:
        return "ok";
    case ParseResult::kTruncated:
        return "The file is cut short.";
    case ParseResult::kNotVideoForm:
        return "The file is not a video of this player's form.";
    case ParseResult::kBadValues:
        return "The file's header holds values out of range.";
    }
    return "";
}

bool DecodeFrameBGRA(const void* png, size_t size, uint32_t width, uint32_t height, std::vector<uint8_t>& bgra)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png == nullptr || size == 0 || !png_image_begin_read_from_memory(&image, png, size))
        return false;
    // A PNG of another size would not fit the caller's frame layout. Leaving before the finish
    // call means libpng's state must be freed here.
    if (image.width != width || image.height != height)
    {
        png_image_free(&image);
        return false;
    }
    // Set after the begin call, which fills in the PNG's own format. The zero row stride below
    // means tightly packed rows of width × 4 bytes.
    image.format = PNG_FORMAT_BGRA;
    bgra.resize(size_t(width) * height * 4);
    if (!png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr))
    {
        png_image_free(&image);
        return false;
    }
    return true;
}
} // namespace videoform
