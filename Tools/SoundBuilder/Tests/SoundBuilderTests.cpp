/*
 * Checks the sound builder from both ends: one test encodes the project's own list and loads the
 * results through the FMOD interface, the other feeds in broken lists and looks at the error text.
 * The first reads the list from the path in ORRERY_SOUND_SOURCES, so a new line there is covered
 * without a change here.
 */
#include <gtest/gtest.h>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Tools/SoundBuilder/SoundBuilder.h"

#include <cstring>
#include <fstream>
#include <sstream>

ORRERY_DECLARE_BUILD_PATH(ORRERY_SOUND_SOURCES);

namespace sound_builder_tests
{
TEST(SoundBuilder, EverySoundOfTheProjectListDecodesThroughTheKitAtItsLengthAndLayout)
{
    std::ifstream in(ORRERY_SOUND_SOURCES);
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    std::vector<SoundSource> sounds;
    std::string error;
    ASSERT_TRUE(ParseSoundSources(text.str(), sounds, error)) << error;
    ASSERT_FALSE(sounds.empty());
    FMOD::System* system = nullptr;
    FMOD_System_Create(&system);
    system->setMixMode(FMOD_MIXMODE_ONDEMAND);
    system->init(4, 0, nullptr);
    for (const SoundSource& source : sounds)
    {
        SCOPED_TRACE(source.name);
        std::vector<uint8_t> bytes = EncodeSound(source);
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        // The sound is loaded from memory, where FMOD takes the size from this field.
        info.length = static_cast<unsigned int>(bytes.size());
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, system->createSound(reinterpret_cast<const char*>(bytes.data()),
                                               FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &info, &sound));
        unsigned int frames = 0;
        sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
        // Same float expression as in SynthesizeSound, so both round alike; the decoder must
        // return exactly that many frames, for Ogg as well.
        EXPECT_EQ(static_cast<unsigned int>(source.seconds * static_cast<float>(source.rate)), frames);
        int type = 0, channels = 0;
        sound->getFormat(&type, nullptr, &channels, nullptr);
        EXPECT_EQ(source.channels, channels);
        EXPECT_EQ(source.format == "ogg" ? FMOD_SOUND_TYPE_OGGVORBIS : FMOD_SOUND_TYPE_WAV, type);
        sound->release();
    }
    system->release();
}

// The first case stops at a missing field and shows that comment lines count; the others have all
// fields but an unknown kind, three channels or an unknown format.
TEST(SoundBuilder, MalformedListsNameTheirLine)
{
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {{"# only a comment\nbeep tone 440\n", "line 2: expected"},
                 {"beep buzz 440 440 1 0.5 1 44100 wav\n", "line 1: value out of range in 'beep'"},
                 {"beep tone 440 440 1 0.5 3 44100 wav\n", "line 1: value out of range"},
                 {"beep tone 440 440 1 0.5 1 44100 mp3\n", "line 1: value out of range"}};
    for (const Case& c : cases)
    {
        std::vector<SoundSource> sounds;
        std::string error;
        EXPECT_FALSE(ParseSoundSources(c.text, sounds, error)) << c.text;
        EXPECT_NE(std::string::npos, error.find(c.message)) << error;
    }
}
} // namespace sound_builder_tests
