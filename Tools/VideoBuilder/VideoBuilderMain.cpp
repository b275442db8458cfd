// orrery-video: writes a clip in the player's video form.
//   orrery-video OUT [WIDTH HEIGHT FRAMES_PER_SECOND SECONDS TONE_HZ]
// Defaults: 64 36 24 2 440, with one stereo 48 kHz tone track.
#include "Tools/VideoBuilder/VideoBuilder.h"

#include <cstdio>
#include <cstdlib>

// Fills a clip spec from the defaults or the command line and hands it to WriteVideoClip; exits
// with 2 for bad arguments, 1 for a failed write and 0 on success.
int main(int argc, char** argv)
{
    if (argc != 2 && argc != 7)
    {
        std::fprintf(stderr, "usage: %s OUT [WIDTH HEIGHT FRAMES_PER_SECOND SECONDS TONE_HZ]\n", argv[0]);
        return 2;
    }
    VideoClipSpec spec;
    VideoToneTrack tone;
    if (argc == 7)
    {
        spec.width = uint32_t(std::strtoul(argv[2], nullptr, 10));
        spec.height = uint32_t(std::strtoul(argv[3], nullptr, 10));
        const uint32_t fps = uint32_t(std::strtoul(argv[4], nullptr, 10));
        const uint32_t seconds = uint32_t(std::strtoul(argv[5], nullptr, 10));
        tone.frequency = std::strtod(argv[6], nullptr);
        // strtoul gives 0 for text without a leading number, so such input is rejected here too.
        // The upper bounds keep the products below within 32 bits: at most 1000 * 3600 = 3600000
        // frames.
        if (spec.width == 0 || spec.height == 0 || fps == 0 || seconds == 0 || spec.width > 16384 ||
            spec.height > 16384 || fps > 1000 || seconds > 3600)
        {
            std::fprintf(stderr, "%s: sizes, rate and length must be positive and in range\n", argv[0]);
            return 2;
        }
        // frameDuration stays 1000, so 30 frames a second for 2 seconds gives a timeScale of 30000
        // and 60 frames.
        spec.timeScale = fps * 1000;
        spec.frameCount = fps * seconds;
    }
    spec.audioTracks.push_back(tone);
    if (!WriteVideoClip(spec, argv[1]))
    {
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
