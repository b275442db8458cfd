#pragma once
// Decoding of the kit's sounds with libsndfile (WAV, FLAC, Ogg Vorbis and raw
// PCM) from a byte window of a source: a file reached through the file
// callbacks handed to the system, or a block of memory. Nothing is read
// outside the window [offset, offset + size).
//
//   audiokit_detail::ByteWindow window;
//   if (window.OpenFile(callbacks, "Data/sounds.resource", offset, size) == FMOD_OK)
//   {
//       audiokit_detail::Decoder decoder;
//       if (decoder.Open(&window, nullptr) == FMOD_OK)
//           decoder.Read(frames, count);    // interleaved floats
//   }
//
// Threading: one decoder is used by one thread at a time (the creating thread,
// then the kit's mixer thread for streams, under the kit's lock).
#include "Platform/AudioKit/AudioKit.h"

#include <cstddef>
#include <cstdint>

namespace audiokit_detail
{
struct FileCallbacks
{
    FMOD_FILE_OPENCALLBACK open = nullptr;
    FMOD_FILE_CLOSECALLBACK close = nullptr;
    FMOD_FILE_READCALLBACK read = nullptr;
    FMOD_FILE_SEEKCALLBACK seek = nullptr;
};

// A window of bytes with its own read position.
class ByteWindow
{
public:
    ~ByteWindow();
    // size 0 reads to the end of the file.
    FMOD_RESULT OpenFile(const FileCallbacks& callbacks, const char* name, uint64_t offset, uint64_t size);
    FMOD_RESULT OpenMemory(const void* data, uint64_t size);
    void Close();

    uint64_t Size() const { return m_Size; }
    uint64_t Tell() const { return m_Position; }
    // Clamped to the window; false when the source refuses the seek.
    bool Seek(uint64_t position);
    // Bytes read, never past the window's end.
    size_t Read(void* buffer, size_t bytes);

private:
    FileCallbacks m_Callbacks;
    void* m_Handle = nullptr;
    void* m_UserData = nullptr;
    const unsigned char* m_Memory = nullptr;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;
    uint64_t m_Position = 0;
    bool m_SourcePositionKnown = false;
};

struct RawFormat
{
    int channels;
    int frequency;
    int format; // FMOD_SOUND_FORMAT_*
};

class Decoder
{
public:
    ~Decoder();
    // Opens by the bytes' header, or as raw PCM of the given format.
    FMOD_RESULT Open(ByteWindow* window, const RawFormat* raw);
    void Close();

    int Channels() const { return m_Channels; }
    int Frequency() const { return m_Frequency; }
    uint64_t Frames() const { return m_Frames; }
    int Type() const { return m_Type; } // FMOD_SOUND_TYPE_*

    // Frames read; fewer at the end of the data or when the data breaks.
    uint64_t Read(float* interleaved, uint64_t frames);
    bool Seek(uint64_t frame);
    // True once a read stopped short of the stated length (damaged data).
    bool Broken() const { return m_Broken; }

private:
    void* m_File = nullptr; // SNDFILE
    ByteWindow* m_Window = nullptr;
    int m_Channels = 0;
    int m_Frequency = 0;
    int m_Type = 0;
    uint64_t m_Frames = 0;
    uint64_t m_Position = 0;
    bool m_Broken = false;
};
} // namespace audiokit_detail
