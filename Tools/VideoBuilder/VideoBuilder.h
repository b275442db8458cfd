#pragma once
// The project's video clips in the player's own video form (described in
// Platform/AVFoundation/VideoForm.h): generated frames whose pixels carry
// their index, as PNG, and tones as float PCM.
//
//   VideoClipSpec spec;                    // 64 x 36, 24 frames a second, 2 s
//   spec.audioTracks.push_back({2, 48000, "eng", 440.0, 0.5f});
//   std::vector<uint8_t> bytes = BuildVideoClip(spec);
//   uint8_t red = VideoFramePixel(12, 3, 4)[0];    // what frame 12 shows at (3, 4)
//
// Plain functions; any thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct VideoToneTrack
{
    uint16_t channels = 2;
    uint32_t sampleRate = 48000;
    std::string language = "eng";
    double frequency = 440.0;
    float amplitude = 0.5f; // channel c plays amplitude / (c + 1)
};

struct VideoClipSpec
{
    uint32_t width = 64, height = 36;
    uint32_t timeScale = 24000, frameDuration = 1000; // 24 frames a second
    uint32_t frameCount = 48;
    uint32_t flags = 0;
    std::vector<VideoToneTrack> audioTracks;
    // Bytes of padding before the clip, so that a window of a larger file can hold it.
    uint32_t leadingBytes = 0;
};

// The RGBA pixel (x, y) of frame `index`: red and green the index's low and
// high bytes, blue the pixel's diagonal, alpha opaque.
std::array<uint8_t, 4> VideoFramePixel(uint32_t index, uint32_t x, uint32_t y);
// Sample `frame` of channel `channel` of a tone track.
float VideoToneSample(const VideoToneTrack& track, uint32_t channel, uint32_t frame);
// The samples of a tone track over the clip's duration.
uint32_t VideoToneFrames(const VideoClipSpec& spec, const VideoToneTrack& track);

// The clip's bytes (after `leadingBytes` zero bytes); empty when a frame
// could not be encoded.
std::vector<uint8_t> BuildVideoClip(const VideoClipSpec& spec);
bool WriteVideoClip(const VideoClipSpec& spec, const std::string& path);
