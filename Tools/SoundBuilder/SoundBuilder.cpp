/*
 * Turns lines of text into sound descriptions, computes their samples and has libsndfile encode
 * them without touching the disk. EncodeSound chains the last two steps: SynthesizeSound yields
 * interleaved floats, and EncodeSamples passes them to the encoder through callbacks over a
 * growing byte buffer. Length and rate are range-checked only in ParseSoundSources, so a
 * SoundSource built by hand must already hold positive values for both.
 */
#include "Tools/SoundBuilder/SoundBuilder.h"

#include <cmath>
#include <cstring>
#include <sndfile.h>
#include <sstream>

namespace sound_builder_detail
{
struct Memory
{
    std::vector<uint8_t> bytes;
    size_t position = 0;
};
sf_count_t Length(void* user)
{
    return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes.size());
}
// The base is 0 for SEEK_SET, and moving past the end is allowed because Write grows the buffer
// later.
sf_count_t Seek(sf_count_t offset, int whence, void* user)
{
    Memory* m = static_cast<Memory*>(user);
    sf_count_t base = whence == SEEK_CUR   ? static_cast<sf_count_t>(m->position)
                      : whence == SEEK_END ? static_cast<sf_count_t>(m->bytes.size())
                                           : 0;
    m->position = static_cast<size_t>(base + offset);
    return static_cast<sf_count_t>(m->position);
}
sf_count_t Read(void* ptr, sf_count_t count, void* user)
{
    Memory* m = static_cast<Memory*>(user);
    size_t left = m->position < m->bytes.size() ? m->bytes.size() - m->position : 0;
    size_t n = std::min(left, static_cast<size_t>(count));
    std::memcpy(ptr, m->bytes.data() + m->position, n);
    m->position += n;
    return static_cast<sf_count_t>(n);
}
// Grows the buffer only when the write runs past its end. A write further back overwrites in
// place, which libsndfile relies on when it returns to update the header after the samples.
sf_count_t Write(const void* ptr, sf_count_t count, void* user)
{
    Memory* m = static_cast<Memory*>(user);
    if (m->position + static_cast<size_t>(count) > m->bytes.size())
        m->bytes.resize(m->position + static_cast<size_t>(count));
    std::memcpy(m->bytes.data() + m->position, ptr, static_cast<size_t>(count));
    m->position += static_cast<size_t>(count);
    return count;
}
sf_count_t Tell(void* user)
{
    return static_cast<sf_count_t>(static_cast<Memory*>(user)->position);
}
} // namespace sound_builder_detail

// Appends to out, so entries from lines before a bad one remain there on failure.
bool ParseSoundSources(const std::string& text, std::vector<SoundSource>& out, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::istringstream fields(line);
        SoundSource s;
        if (!(fields >> s.name >> s.kind >> s.fromHz >> s.toHz >> s.seconds >> s.amplitude >> s.channels >> s.rate >>
              s.format))
        {
            error = "line " + std::to_string(number) +
                    ": expected name kind from to seconds amplitude channels rate format";
            return false;
        }
        bool kindKnown = s.kind == "tone" || s.kind == "chirp" || s.kind == "noise";
        bool formatKnown = s.format == "wav" || s.format == "ogg";
        // The comparisons on seconds and amplitude are negated so that NaN fails them too.
        if (!kindKnown || !formatKnown || !(s.seconds > 0.0f && s.seconds <= 600.0f) || s.channels < 1 ||
            s.channels > 2 || s.rate < 8000 || s.rate > 96000 || !(std::fabs(s.amplitude) <= 1.0f))
        {
            error = "line " + std::to_string(number) + ": value out of range in '" + s.name + "'";
            return false;
        }
        out.push_back(s);
    }
    return true;
}

std::vector<float> SynthesizeSound(const SoundSource& s)
{
    // The fraction of a frame is dropped: 0.5 s at 8000 Hz gives 4000 frames.
    size_t frames = static_cast<size_t>(s.seconds * static_cast<float>(s.rate));
    std::vector<float> samples(frames * static_cast<size_t>(s.channels));
    double phase = 0.0;
    uint32_t noise = 0x12345678u;
    for (size_t i = 0; i < frames; ++i)
    {
        double t = static_cast<double>(i) / s.rate;
        double hz = s.fromHz + (s.toHz - s.fromHz) * (t / s.seconds);
        float value;
        if (s.kind == "noise")
        {
            noise = noise * 1664525u + 1013904223u;
            // noise >> 8 keeps the upper 24 bits, which a float holds exactly; dividing by 2^23
            // and subtracting 1 maps 0..16777215 to -1 up to just under 1.
            value = s.amplitude * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
        }
        else
        {
            value = s.amplitude * static_cast<float>(std::sin(phase));
            // Adding up the phase keeps the wave continuous while a chirp's frequency moves: 400
            // to 1200 Hz passes 800 Hz halfway. A tone ignores toHz.
            phase += 2.0 * 3.14159265358979 * (s.kind == "tone" ? s.fromHz : hz) / s.rate;
        }
        for (int c = 0; c < s.channels; ++c)
            samples[i * static_cast<size_t>(s.channels) + static_cast<size_t>(c)] = value;
    }
    return samples;
}

std::vector<uint8_t> EncodeSamples(const std::vector<float>& samples, int channels, int rate, const std::string& format)
{
    // The int argument selects the other overload; anything but "ogg" becomes 16-bit WAV.
    return EncodeSamples(samples, channels, rate,
                         format == "ogg" ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16));
}

std::vector<uint8_t> EncodeSamples(const std::vector<float>& samples, int channels, int rate, int sndfileFormat)
{
    using namespace sound_builder_detail;
    if (channels <= 0)
        return {};
    static SF_VIRTUAL_IO io = {Length, Seek, Read, Write, Tell};
    Memory memory;
    SF_INFO info = {};
    info.channels = channels;
    info.samplerate = rate;
    info.format = sndfileFormat;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (file == nullptr)
        return {};
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels)));
    // Closing finishes the file in memory, so the bytes may be taken only afterwards.
    sf_close(file);
    return memory.bytes;
}

std::vector<uint8_t> EncodeSound(const SoundSource& source)
{
    return EncodeSamples(SynthesizeSound(source), source.channels, source.rate, source.format);
}
