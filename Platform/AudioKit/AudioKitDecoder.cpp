/*
 * Turns bytes at a given place in a file or memory block into interleaved float frames. A
 * ByteWindow maps its own positions, starting at 0, onto the source, and the small Window
 * functions offer it to libsndfile as if it were a whole file. Decoder opens libsndfile on such a
 * window and keeps the frame position, so a read runs from Decoder::Read through libsndfile and
 * WindowRead to the file callbacks or a memcpy. The decoder borrows the window, which must stay
 * open and in place until the decoder is closed.
 */
#include "Platform/AudioKit/AudioKitDecoder.h"

#include <cstring>
#include <sndfile.h>

namespace audiokit_detail
{
ByteWindow::~ByteWindow()
{
    Close();
}

// The open, read and seek callbacks are required, close is optional. The window is cut to the
// file: with 1000 bytes, offset 900 and size 500 leave 100 bytes, and an offset past the end gives
// an empty window.
FMOD_RESULT ByteWindow::OpenFile(const FileCallbacks& callbacks, const char* name, uint64_t offset, uint64_t size)
{
    Close();
    if (callbacks.open == nullptr || callbacks.read == nullptr || callbacks.seek == nullptr || name == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    unsigned int fileSize = 0;
    FMOD_RESULT result = callbacks.open(name, 0, &fileSize, &m_Handle, &m_UserData);
    if (result != FMOD_OK)
    {
        // A failed open may have written the handle; clearing it keeps Close from closing
        // something that never opened.
        m_Handle = nullptr;
        return result;
    }
    m_Callbacks = callbacks;
    if (offset > fileSize)
        offset = fileSize;
    uint64_t available = fileSize - offset;
    m_Offset = offset;
    m_Size = (size == 0 || size > available) ? available : size;
    m_Position = 0;
    m_SourcePositionKnown = false;
    return FMOD_OK;
}

// The bytes are not copied, so the block must outlive the window. Unlike in OpenFile, size 0 means
// an empty window.
FMOD_RESULT ByteWindow::OpenMemory(const void* data, uint64_t size)
{
    Close();
    if (data == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    m_Memory = static_cast<const unsigned char*>(data);
    m_Offset = 0;
    m_Size = size;
    m_Position = 0;
    return FMOD_OK;
}

void ByteWindow::Close()
{
    if (m_Handle != nullptr && m_Callbacks.close != nullptr)
        m_Callbacks.close(m_Handle, m_UserData);
    m_Handle = nullptr;
    m_UserData = nullptr;
    m_Memory = nullptr;
    m_Size = 0;
    m_Position = 0;
}

// Only records the position. The source's own seek waits for the next Read, so several seeks in a
// row cost one callback.
bool ByteWindow::Seek(uint64_t position)
{
    if (position > m_Size)
        position = m_Size;
    m_Position = position;
    m_SourcePositionKnown = false;
    return true;
}

size_t ByteWindow::Read(void* buffer, size_t bytes)
{
    uint64_t left = m_Size - m_Position;
    if (bytes > left)
        bytes = static_cast<size_t>(left);
    if (bytes == 0)
        return 0;
    if (m_Memory != nullptr)
    {
        std::memcpy(buffer, m_Memory + m_Position, bytes);
        m_Position += bytes;
        return bytes;
    }
    if (m_Handle == nullptr)
        return 0;
    // Sequential reads skip the seek callback, because the source already stands where the last
    // full read ended.
    if (!m_SourcePositionKnown)
    {
        uint64_t absolute = m_Offset + m_Position;
        if (absolute > 0xFFFFFFFFu ||
            m_Callbacks.seek(m_Handle, static_cast<unsigned int>(absolute), m_UserData) != FMOD_OK)
            return 0;
        m_SourcePositionKnown = true;
    }
    size_t total = 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    // A callback may deliver less than asked, so reading goes on until the request is filled, an
    // error comes or nothing arrives. Bytes delivered along with an error still count.
    while (total < bytes)
    {
        unsigned int got = 0;
        FMOD_RESULT result =
            m_Callbacks.read(m_Handle, out + total, static_cast<unsigned int>(bytes - total), &got, m_UserData);
        if (got > bytes - total)
            got = static_cast<unsigned int>(bytes - total);
        total += got;
        if (result != FMOD_OK || got == 0)
            break;
    }
    m_Position += total;
    // After a short read the source's position is in doubt, so the next Read seeks again.
    if (total < bytes)
        m_SourcePositionKnown = false;
    return total;
}

namespace
{
sf_count_t WindowLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<ByteWindow*>(user)->Size());
}

// In a window of 100 bytes, SEEK_END with -8 gives 92. A target of 110 is clamped, and the
// returned 100 tells libsndfile where it really is; a target before the start is refused.
sf_count_t WindowSeek(sf_count_t offset, int whence, void* user)
{
    ByteWindow* window = static_cast<ByteWindow*>(user);
    sf_count_t base = whence == SEEK_CUR   ? static_cast<sf_count_t>(window->Tell())
                      : whence == SEEK_END ? static_cast<sf_count_t>(window->Size())
                                           : 0;
    sf_count_t target = base + offset;
    if (target < 0)
        return -1;
    window->Seek(static_cast<uint64_t>(target));
    return static_cast<sf_count_t>(window->Tell());
}

sf_count_t WindowRead(void* ptr, sf_count_t count, void* user)
{
    if (count <= 0)
        return 0;
    return static_cast<sf_count_t>(static_cast<ByteWindow*>(user)->Read(ptr, static_cast<size_t>(count)));
}

sf_count_t WindowWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t WindowTell(void* user)
{
    return static_cast<sf_count_t>(static_cast<ByteWindow*>(user)->Tell());
}

// The mask drops the sample encoding and byte order, leaving the container. Others, such as FLAC,
// report unknown but still decode.
int TypeOfMajorFormat(int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_WAV:
        return FMOD_SOUND_TYPE_WAV;
    case SF_FORMAT_OGG:
        return FMOD_SOUND_TYPE_OGGVORBIS;
    case SF_FORMAT_RAW:
        return FMOD_SOUND_TYPE_RAW;
    default:
        return FMOD_SOUND_TYPE_UNKNOWN;
    }
}
} // namespace

Decoder::~Decoder()
{
    Close();
}

// On failure the decoder stays closed. Headerless data needs its format, channels and rate filled
// in beforehand; otherwise info stays zero and libsndfile fills it from the header.
FMOD_RESULT Decoder::Open(ByteWindow* window, const RawFormat* raw)
{
    Close();
    static SF_VIRTUAL_IO s_Io = {WindowLength, WindowSeek, WindowRead, WindowWrite, WindowTell};
    SF_INFO info = {};
    if (raw != nullptr)
    {
        int subtype = raw->format == FMOD_SOUND_FORMAT_PCM8       ? SF_FORMAT_PCM_S8
                      : raw->format == FMOD_SOUND_FORMAT_PCM16    ? SF_FORMAT_PCM_16
                      : raw->format == FMOD_SOUND_FORMAT_PCMFLOAT ? SF_FORMAT_FLOAT
                                                                  : 0;
        if (subtype == 0 || raw->channels <= 0 || raw->frequency <= 0)
            return FMOD_ERR_FORMAT;
        info.format = SF_FORMAT_RAW | subtype;
        info.channels = raw->channels;
        info.samplerate = raw->frequency;
    }
    // An earlier use may have left the window elsewhere, and the header is at its start.
    window->Seek(0);
    SNDFILE* file = sf_open_virtual(&s_Io, SFM_READ, &info, window);
    if (file == nullptr)
        return FMOD_ERR_FORMAT;
    if (info.channels <= 0 || info.channels > 8 || info.samplerate <= 0 || info.frames < 0)
    {
        sf_close(file);
        return FMOD_ERR_FORMAT;
    }
    m_File = file;
    m_Window = window;
    m_Channels = info.channels;
    m_Frequency = info.samplerate;
    m_Frames = static_cast<uint64_t>(info.frames);
    m_Type = TypeOfMajorFormat(info.format);
    m_Position = 0;
    m_Broken = false;
    return FMOD_OK;
}

void Decoder::Close()
{
    if (m_File != nullptr)
        sf_close(static_cast<SNDFILE*>(m_File));
    m_File = nullptr;
    m_Window = nullptr;
    m_Channels = 0;
    m_Frames = 0;
}

// With 1000 frames and the position at 900, a request for 256 is cut to 100. If only 60 of those
// arrive, the data counts as broken and further reads return 0 until a seek to another frame
// succeeds.
uint64_t Decoder::Read(float* interleaved, uint64_t frames)
{
    if (m_File == nullptr || m_Broken)
        return 0;
    if (m_Position + frames > m_Frames)
        frames = m_Frames - m_Position;
    if (frames == 0)
        return 0;
    sf_count_t got = sf_readf_float(static_cast<SNDFILE*>(m_File), interleaved, static_cast<sf_count_t>(frames));
    if (got < 0)
        got = 0;
    if (static_cast<uint64_t>(got) < frames)
        m_Broken = true;
    m_Position += static_cast<uint64_t>(got);
    return static_cast<uint64_t>(got);
}

bool Decoder::Seek(uint64_t frame)
{
    if (m_File == nullptr)
        return false;
    if (frame > m_Frames)
        frame = m_Frames;
    if (frame == m_Position)
        return true;
    sf_count_t at = sf_seek(static_cast<SNDFILE*>(m_File), static_cast<sf_count_t>(frame), SEEK_SET);
    if (at < 0)
        return false;
    m_Position = static_cast<uint64_t>(at);
    m_Broken = false;
    return true;
}
} // namespace audiokit_detail
