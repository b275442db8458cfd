#pragma once
// Makes the project's sounds from text: tones, chirps and noise, encoded as
// WAV (16-bit PCM) or Ogg Vorbis with libsndfile. Each line of a source list
// names one sound:
//
//   # name      kind   from-Hz to-Hz seconds amplitude channels rate format
//   reel_click  tone   880     880   0.08    0.5       1        44100 wav
//   cast_whoosh noise  0       0     0.6     0.3       1        44100 ogg
//   bite_alert  chirp  400     1200  0.4     0.6       2        48000 ogg
//
//   std::vector<SoundSource> sounds;
//   std::string error;
//   if (ParseSoundSources(text, sounds, error))
//       for (const SoundSource& s : sounds) bytes = EncodeSound(s);
//
// Build-time code; any thread.
#include <cstdint>
#include <string>
#include <vector>

struct SoundSource
{
    std::string name;
    std::string kind; // "tone", "chirp" or "noise"
    float fromHz = 440.0f;
    float toHz = 440.0f;
    float seconds = 1.0f;
    float amplitude = 0.5f;
    int channels = 1;
    int rate = 44100;
    std::string format; // "wav" or "ogg"
};

// False with a message naming the line for a malformed list.
bool ParseSoundSources(const std::string& text, std::vector<SoundSource>& out, std::string& error);
// Interleaved samples of a sound (noise from a fixed seed, so builds repeat).
std::vector<float> SynthesizeSound(const SoundSource& source);
// The encoded file; empty when the encoder refuses.
std::vector<uint8_t> EncodeSamples(const std::vector<float>& samples, int channels, int rate,
                                   const std::string& format);
// The same with a libsndfile format word (SF_FORMAT_WAV | SF_FORMAT_FLOAT, ...).
std::vector<uint8_t> EncodeSamples(const std::vector<float>& samples, int channels, int rate, int sndfileFormat);
std::vector<uint8_t> EncodeSound(const SoundSource& source);
