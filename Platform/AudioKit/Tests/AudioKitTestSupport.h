/*
 * Carries a test's sound from floats to mixed output without touching the disk. A test encodes
 * samples, stores the bytes by name with Files::Put and creates a sound of that name in a
 * TestSystem, whose kit reads them back through the Files callbacks. The mix ends up in the
 * system's MemoryTarget, where Samples returns a copy to compare. The file table and read marks
 * are static, so entries outlive the test that put them there, and putting a name again replaces
 * its bytes.
 */
#pragma once
// Test support for the sound kit: encoded sounds made in memory (WAV and Ogg
// Vorbis through libsndfile), a file table reached through the kit's file
// callbacks that records how far each read went, and an output target that
// keeps the mix.
//
//   std::vector<uint8_t> wav = audiokit_test::EncodeWav(samples, 1, 48000);
//   audiokit_test::Files::Put("clip.wav", wav);
//   system->setFileSystem(Files::Open, Files::Close, Files::Read, Files::Seek, -1);
//
// Single-threaded use by the test, plus the kit's mixer thread for streams.
#include "Platform/AudioKit/AudioKit.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <sndfile.h>
#include <string>
#include <vector>

namespace audiokit_test
{
struct MemoryFile
{
    std::vector<uint8_t> bytes;
    // May lie past the end of bytes: reading there gives nothing, and writing there fills the gap
    // with zeros.
    size_t position = 0;
};

inline sf_count_t MemLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}
// Any whence other than SEEK_CUR or SEEK_END counts from the start. The new position is returned,
// as libsndfile expects of a seek.
inline sf_count_t MemSeek(sf_count_t offset, int whence, void* user)
{
    MemoryFile* file = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR   ? static_cast<sf_count_t>(file->position)
                      : whence == SEEK_END ? static_cast<sf_count_t>(file->bytes.size())
                                           : 0;
    file->position = static_cast<size_t>(base + offset);
    return static_cast<sf_count_t>(file->position);
}
inline sf_count_t MemRead(void* ptr, sf_count_t count, void* user)
{
    MemoryFile* file = static_cast<MemoryFile*>(user);
    // Tests before subtracting, because the unsigned difference would wrap to a huge count once
    // the position is past the end.
    size_t left = file->position < file->bytes.size() ? file->bytes.size() - file->position : 0;
    size_t n = std::min(left, static_cast<size_t>(count));
    std::memcpy(ptr, file->bytes.data() + file->position, n);
    file->position += n;
    return static_cast<sf_count_t>(n);
}
inline sf_count_t MemWrite(const void* ptr, sf_count_t count, void* user)
{
    MemoryFile* file = static_cast<MemoryFile*>(user);
    size_t end = file->position + static_cast<size_t>(count);
    // Grows only when the write runs past the end. When libsndfile goes back to fill in a header,
    // the bytes are replaced in place and the samples after it stay.
    if (end > file->bytes.size())
        file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, ptr, static_cast<size_t>(count));
    file->position = end;
    return count;
}
inline sf_count_t MemTell(void* user)
{
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->position);
}

// Encodes interleaved floats; format is SF_FORMAT_WAV | SF_FORMAT_PCM_16 or
// SF_FORMAT_OGG | SF_FORMAT_VORBIS and the like.
inline std::vector<uint8_t> Encode(const std::vector<float>& samples, int channels, int rate, int format)
{
    // The order is fixed by libsndfile's struct: length, seek, read, write, tell.
    static SF_VIRTUAL_IO io = {MemLength, MemSeek, MemRead, MemWrite, MemTell};
    MemoryFile file;
    SF_INFO info = {};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    // A format, rate or channel count that libsndfile refuses gives an empty vector and no error.
    if (sf == nullptr)
        return {};
    // Counts frames, not floats: 9600 stereo samples are 4800 frames.
    sf_writef_float(sf, samples.data(), static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels)));
    // Must come before the bytes are returned, since closing writes the last compressed data and
    // completes the header.
    sf_close(sf);
    return file.bytes;
}

inline std::vector<uint8_t> EncodeWav(const std::vector<float>& samples, int channels, int rate)
{
    // Float samples survive exactly, so tests can compare the mix against the values they encoded.
    return Encode(samples, channels, rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

inline std::vector<uint8_t> EncodeOgg(const std::vector<float>& samples, int channels, int rate)
{
    // Vorbis is lossy: expect the length and rate to come back, but not the exact samples.
    return Encode(samples, channels, rate, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
}

// One channel, starting at phase zero, so the first sample is 0.
inline std::vector<float> Tone(float frequency, float amplitude, int frames, int rate)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[static_cast<size_t>(i)] = amplitude * std::sin(2.0f * 3.14159265358979f * frequency *
                                                               static_cast<float>(i) / static_cast<float>(rate));
    return samples;
}

// Files by name, reached through the kit's file callbacks.
class Files
{
public:
    struct Handle
    {
        // Points at the vector inside the table. A std::map keeps its elements in place as others
        // are added, so the pointer holds, but a Put of the same name changes the bytes under an
        // open handle.
        const std::vector<uint8_t>* bytes;
        // Kept per handle, so two opens of one file read independently.
        size_t position;
        std::string name;
    };
    // A static inside an inline function gives one shared table to every source file that includes
    // this header.
    static std::map<std::string, std::vector<uint8_t>>& Table()
    {
        static std::map<std::string, std::vector<uint8_t>> s_Table;
        return s_Table;
    }
    // The furthest byte any read reached, per file.
    static std::map<std::string, size_t>& Furthest()
    {
        static std::map<std::string, size_t> s_Furthest;
        return s_Furthest;
    }
    // Guards the table and the read marks, as streams may be read on the mixer thread while the
    // test adds files.
    static std::mutex& Lock()
    {
        static std::mutex s_Lock;
        return s_Lock;
    }
    static void Put(const std::string& name, std::vector<uint8_t> bytes)
    {
        std::lock_guard<std::mutex> lock(Lock());
        Table()[name] = std::move(bytes);
        // Starts the mark afresh, so reads of earlier bytes under this name do not count.
        Furthest()[name] = 0;
    }
    // An unknown name leaves the output pointers untouched. On success the handle belongs to the
    // kit until it calls Close.
    static FMOD_RESULT Open(const char* name, int, unsigned int* size, void** handle, void** userdata)
    {
        std::lock_guard<std::mutex> lock(Lock());
        auto found = Table().find(name);
        if (found == Table().end())
            return FMOD_ERR_FILE_NOTFOUND;
        *size = static_cast<unsigned int>(found->second.size());
        *handle = new Handle{&found->second, 0, name};
        *userdata = nullptr;
        return FMOD_OK;
    }
    static FMOD_RESULT Close(void* handle, void*)
    {
        delete static_cast<Handle*>(handle);
        return FMOD_OK;
    }
    // A short read still delivers what is left: with 100 bytes remaining and 4096 asked for, it
    // copies 100, reports 100 and returns FMOD_ERR_FILE_EOF.
    static FMOD_RESULT Read(void* handle, void* buffer, unsigned int size, unsigned int* read, void*)
    {
        std::lock_guard<std::mutex> lock(Lock());
        Handle* h = static_cast<Handle*>(handle);
        size_t left = h->position < h->bytes->size() ? h->bytes->size() - h->position : 0;
        size_t n = std::min<size_t>(left, size);
        std::memcpy(buffer, h->bytes->data() + h->position, n);
        h->position += n;
        // Measured from the start of the file, not of the sound's window, and moved by reads
        // alone; seeking further does not count.
        Furthest()[h->name] = std::max(Furthest()[h->name], h->position);
        *read = static_cast<unsigned int>(n);
        return n < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
    }
    static FMOD_RESULT Seek(void* handle, unsigned int position, void*)
    {
        Handle* h = static_cast<Handle*>(handle);
        // The very end is a valid position; a read there then returns no bytes and end of file.
        if (position > h->bytes->size())
            return FMOD_ERR_FILE_COULDNOTSEEK;
        h->position = position;
        return FMOD_OK;
    }
};

// Keeps every mixed frame.
class MemoryTarget final : public FMOD_OutputTarget
{
public:
    // Appends to what earlier blocks left, so block n starts at n x 1024 x 2 floats in a
    // TestSystem.
    void Write(const float* samples, unsigned int frames, int channels, int rate) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Channels = channels;
        m_Rate = rate;
        m_Samples.insert(m_Samples.end(), samples,
                         samples + static_cast<size_t>(frames) * static_cast<size_t>(channels));
    }
    // Returns a copy taken under the lock, so a test must call it again after mixing more blocks.
    std::vector<float> Samples()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Samples;
    }
    int Channels() const { return m_Channels; }

private:
    std::mutex m_Lock;
    std::vector<float> m_Samples;
    int m_Channels = 0;
    int m_Rate = 0;
};

// A system mixing on demand into a memory target, at 48 kHz stereo with 1024-frame blocks.
struct TestSystem
{
    FMOD::System* system = nullptr;
    // Owned here and handed to the system by address, so it must outlive the system.
    MemoryTarget target;

    explicit TestSystem(int realVoices = 32, int virtualVoices = 64)
    {
        FMOD_System_Create(&system);
        system->setFileSystem(Files::Open, Files::Close, Files::Read, Files::Seek, -1);
        system->setOutputTarget(&target);
        system->setMixMode(FMOD_MIXMODE_ONDEMAND);
        // Buffer size, format and voice count come before init, as FMOD requires.
        system->setDSPBufferSize(1024, 4);
        system->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, 1);
        // The voices that can be heard at once; the count given to init limits the channels that
        // can exist at all.
        system->setSoftwareChannels(realVoices);
        system->init(virtualVoices, 0, nullptr);
    }
    // Runs before the members are destroyed, so the target is still there while the system shuts
    // down.
    ~TestSystem() { system->release(); }
};

// Describes a clip inside a larger file. Every other field is zeroed, and cbsize tells the kit how
// large the struct is. Tests pass 0, 0 when the clip is the whole file.
inline FMOD_CREATESOUNDEXINFO Window(unsigned int offset, unsigned int length)
{
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.fileoffset = offset;
    info.length = length;
    return info;
}
} // namespace audiokit_test
