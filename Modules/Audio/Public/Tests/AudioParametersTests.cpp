/*
 * Checks the calculations that turn source, clip and zone settings into values for the sound kit:
 * attenuation, room level, doppler pitch, creation mode, loop points and start clocks. The tests
 * call these functions directly, without starting an audio manager, and most compare against
 * tables of inputs and results. The last test also carries state from call to call, running the
 * ducking effect until its gain settles.
 */
#include <gtest/gtest.h>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioParameters.h"
#include "Modules/Audio/Public/mixer/AudioMixerDucking.h"
#include "Modules/Audio/Public/sound/SoundManager.h"

#include <cmath>
#include <limits>
#include <vector>

namespace audio_parameters_tests
{
// The logarithmic rows beyond the minimum distance of 1 fit 1 / (1 + scale * (distance - 1)):
// distance 2 gives 1/2, and with scale 2 it gives 1/3. At or inside the minimum the result stays
// at 1. The linear row at 25 of 100 gives 1 - 0.25 = 0.75.
TEST(AudioParameters, AttenuationByRolloffMode)
{
    struct Case
    {
        int mode;
        float distance, minDistance, maxDistance, scale, custom, expected;
    } cases[] = {
        {kRolloffLogarithmic, 0.5f, 1, 500, 1, 0, 1.0f},
        {kRolloffLogarithmic, 2, 1, 500, 1, 0, 0.5f},
        {kRolloffLogarithmic, 10, 1, 500, 1, 0, 0.1f},
        {kRolloffLogarithmic, 2, 1, 500, 2, 0, 1.0f / 3.0f},
        {kRolloffLogarithmic, 0, 1, 500, 1, 0, 1.0f},
        {kRolloffLinear, 3, 5, 5, 1, 0, 1.0f},
        {kRolloffLinear, 25, 0, 100, 1, 0, 0.75f},
        {kRolloffCustom, 10, 1, 0, 1, 0.2f, 1.0f},
        {kRolloffCustom, 10, 1, 100, 1, 1.5f, 1.0f},
        {kRolloffCustom, 10, 1, 100, 1, -0.5f, 0.0f},
        {7, 10, 1, 100, 1, 0, 1.0f},
    };
    // The edge rows guard against bad ranges: equal linear distances must not divide by zero, a
    // custom curve with maximum distance 0 gives full level, custom values are clamped to 0..1,
    // and an unknown mode such as 7 does not attenuate.
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected,
                    EvaluateAttenuation(c.mode, c.distance, c.minDistance, c.maxDistance, c.scale, c.custom), 1e-6f)
            << "mode " << c.mode << " at " << c.distance;
}

TEST(AudioParameters, ReverbZoneMixGivesTheRoomLevel)
{
    // Levels are in hundredths of a decibel, so a mix of 0.1 is 20 * log10(0.1) = -20 dB, or
    // -2000. Zero and negative mixes stop at -10000 because they have no logarithm. Above 1 a
    // steeper rule applies: 1.1 gives 1000, where the logarithm would give about 83.
    struct Case
    {
        float mix;
        int room;
    } cases[] = {{1.1f, 1000}, {1.0f, 0}, {0.1f, -2000}, {0.0f, -10000}, {-1.0f, -10000}};
    for (const Case& c : cases)
        EXPECT_EQ(c.room, ReverbZoneRoomLevel(c.mix)) << c.mix;
}

TEST(AudioParameters, DopplerOfAListenerMovingTowardsAStillSource)
{
    const float relative[3] = {0, 0, -34}; // still source minus a listener moving at 34 m/s towards it
    const float direction[3] = {0, 0, 10};
    // With sound at 340 m/s the pitch is (340 + 34) / 340 = 1.1. The direction has length 10 and
    // must be normalised first, otherwise the closing speed would count ten times and the pitch
    // would be 2.
    EXPECT_NEAR(1.1f, DopplerPitch(1, 1, 1, relative, direction), 1e-6f);
    EXPECT_EQ(1.0f, DopplerPitch(1, 0, 1, relative, direction)); // 2D
    EXPECT_EQ(1.0f, DopplerPitch(0, 1, 1, relative, direction)); // no doppler level
    // A source at the listener's position has no direction to normalise, so the pitch must stay at
    // 1 instead of becoming NaN.
    const float none[3] = {0, 0, 0};
    EXPECT_EQ(1.0f, DopplerPitch(1, 1, 1, relative, none));
}

TEST(AudioParameters, SourceSettingsAreClampedAfterLoading)
{
    AudioSourceSettings settings;
    settings.m_Volume = 1.7f;
    settings.m_Priority = -5;
    settings.m_Pitch = 4.0f;
    settings.m_MinDistance = 1.0f;
    // The maximum is below the minimum here. It is lifted to just above 1.0 and not to the same
    // value, which keeps the rolloff range from being empty.
    settings.m_MaxDistance = 0.5f;
    // NaN compares false with everything, so a plain range test would let it through.
    settings.m_DopplerLevel = std::numeric_limits<float>::quiet_NaN();
    settings.CheckConsistency();
    EXPECT_EQ(1.0f, settings.m_Volume);
    EXPECT_EQ(0, settings.m_Priority);
    EXPECT_EQ(3.0f, settings.m_Pitch);
    EXPECT_FLOAT_EQ(1.000001f, settings.m_MaxDistance);
    EXPECT_EQ(1.0f, settings.m_DopplerLevel); // NaN reads as the default
}

// Each mode is a set of bits: 0xD2 is 0x52 with the stream bit 0x80, and 0x252 is 0x52 with the
// compressed bit 0x200. Only the stream rows expect flags of 1.
TEST(AudioParameters, ClipCreationModeAndFlags)
{
    struct Case
    {
        int channels;
        float length;
        int loadType;
        int format;
        bool background;
        FMOD_MODE mode;
        uint32_t flags;
    } cases[] = {
        {2, 0.4f, 2, 0, false, 0x252, 0},  // a short stream is kept compressed
        {6, 0.4f, 2, 0, false, 0xD2, 1},   // many channels stay a stream
        {6, 2.0f, 1, 3, false, 0xD2, 1},   // compressed multichannel of format 3 streams
        {6, 2.0f, 1, 0, false, 0x252, 0},  // ... of format 0 stays compressed
        {1, 2.0f, 0, 4, false, 0x132, 0},  // hardware formats
        {1, 2.0f, 0, 0, true, 0x10152, 0}, // background loading is non-blocking
    };
    for (const Case& c : cases)
    {
        SampleClipSettings clip;
        clip.m_Channels = c.channels;
        clip.m_Length = c.length;
        clip.m_LoadType = c.loadType;
        clip.m_CompressionFormat = c.format;
        clip.m_LoadInBackground = c.background;
        FMOD_MODE mode = CalculateFMODMode(clip, 0);
        EXPECT_EQ(c.mode, mode) << c.channels << " channels, load type " << c.loadType;
        // The flags are worked out from the mode just returned, so a wrong mode can make this
        // check fail too.
        EXPECT_EQ(c.flags, CalculateFlags(clip, mode));
    }
}

TEST(AudioParameters, LoopPointsOfCompressionFormat7)
{
    SampleClipSettings clip;
    clip.m_CompressionFormat = 7;
    clip.m_Length = 1.0f;
    clip.m_Frequency = 44100;
    unsigned int start = 0, end = 0;
    ASSERT_TRUE(LoopPointsForClip(clip, &start, &end));
    // The loop starts 2112 samples in and lasts the clip's length: 2112 + 1.0 * 44100 = 46212.
    // Other formats, such as 1 below, report that they have no such points.
    EXPECT_EQ(2112u, start);
    EXPECT_EQ(46212u, end);
    clip.m_CompressionFormat = 1;
    EXPECT_FALSE(LoopPointsForClip(clip, &start, &end));
}

TEST(AudioParameters, WebSoundTypeOfAnExtension)
{
    // The lookup ignores case but needs the whole extension to match, so "oggvorbis" is unknown
    // although it begins with "ogg". Having a type does not imply support: "mp3" is type 13 and is
    // still refused below.
    EXPECT_EQ(13, GetFormatFromExtension("MP3"));
    EXPECT_EQ(0, GetFormatFromExtension("mp4"));
    EXPECT_EQ(10, GetFormatFromExtension("it"));
    EXPECT_EQ(14, GetFormatFromExtension("ogg"));
    EXPECT_EQ(0, GetFormatFromExtension("oggvorbis"));
    EXPECT_FALSE(IsFormatSupportedByPlatform("mp3"));
    EXPECT_TRUE(IsFormatSupportedByPlatform("ogg"));
}

TEST(AudioParameters, TagHashesAreTheCrcOfTheTagTexts)
{
    EXPECT_EQ(0x56B3ECB8u, SoundInstanceTagHash());
    EXPECT_EQ(0xB063B0DAu, SoundChannelTagHash());
}

TEST(AudioParameters, ScheduledStartsOnTheMixerClock)
{
    // A negative time is a delay from the current clock: 1000000 + 0.5 * 48000 = 1024000. A
    // positive time is absolute and ignores that clock: 2.0 * 44100 + 44100 = 132300. Zero gives
    // 0, with neither the clock nor the offset added.
    EXPECT_EQ(1024000u, ComputeScheduledStart(-0.5, 48000, 1000000, 0));
    EXPECT_EQ(132300u, ComputeScheduledStart(2.0, 44100, 500000, 44100));
    EXPECT_EQ(0u, ComputeScheduledStart(0.0, 44100, 500000, 44100));
}

TEST(AudioParameters, DuckingSettlesOnTheCompressionCurve)
{
    audio::mixer::DuckingState state;
    state.parameters[audio::mixer::kDuckKnee] = 0.0f;
    state.parameters[audio::mixer::kDuckMakeUpGain] = 6.0f;
    // Threshold -10 dB: a sidechain power of 0.4 is 6 dB over it.
    std::vector<float> in(2 * 4096, 0.25f);
    // The detector works on power, so the level is the square root of the wanted 0.4.
    std::vector<float> side(2 * 4096, std::sqrt(0.4f));
    std::vector<float> out(in.size());
    // Forty blocks of 4096 frames are about 3.4 seconds at 48 kHz. The state carries the gain from
    // block to block, giving it time to settle.
    for (int block = 0; block < 40; ++block)
        audio::mixer::DuckingProcess(state, in.data(), out.data(), side.data(), 4096, 2, 48000);
    float makeUp = std::pow(10.0f, 0.05f * 6.0f);
    // The sidechain power is 0.4 / 0.1 = 4 times the threshold. The curve gives 4^-0.25, about
    // 0.707, and 6 dB of make-up is about 1.995, so the gain settles near 1.41.
    EXPECT_NEAR(std::pow(4.0f, -0.25f) * makeUp, state.gain, 1e-3f);
    EXPECT_NEAR(0.25f * state.gain, out.back(), 1e-4f);
}
} // namespace audio_parameters_tests
