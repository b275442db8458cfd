// The player on a Data folder made by the data builder, on the virtual clock,
// with the mix written to a WAV file: scripts start a 2D and two 3D sources on
// the mixer clock, a listener script filters the mix, a clip with damaged
// bytes fails to load. The player runs as main runs it, in a death-test child,
// and the child checks the mix it wrote.
#include <gtest/gtest.h>

#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Scripts/Engine/Audio/AudioClasses.h"
#include "Tools/SoundBuilder/SoundBuilder.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace audio_player_tests
{
const char* const kFolderVariable = "ORRERY_AUDIO_PLAYER_TEST_FOLDER";
const char* const kAssembly = "AudioPlayerTests.dll";
const char* const kNameSpace = "AudioPlayerTests";
const int kRate = 48000;
// The probe clip: half a second of a 48 kHz mono tone, stored as float WAV so
// the mix can be compared sample by sample.
const char* const kSoundList = "probe  tone 440 440 0.5 0.5 1 48000 wav\n"
                               "broken tone 440 440 0.1 0.5 1 48000 wav\n";

std::vector<float> ProbeSamples()
{
    std::vector<SoundSource> sounds;
    std::string error;
    ParseSoundSources(kSoundList, sounds, error);
    return SynthesizeSound(sounds.at(0));
}

std::vector<std::string>& Events()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}

std::vector<std::string>& Logged()
{
    static std::vector<std::string> s_Logged;
    return s_Logged;
}

void RecordLogEntry(const DebugStringToFileData& data, LogType, bool)
{
    Logged().push_back(data.message ? data.message : "");
}

uint64_t DSPClock()
{
    AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr ? audio->GetDSPClock() : 0;
}

// Set once the 2D source has played a while; the listener filter halves from then on.
std::atomic<bool> g_Halve{false};
// The mixer clock of the pass that scheduled the 2D source's start.
uint64_t g_ScheduledAt = 0;
} // namespace audio_player_tests

namespace AudioPlayerTests
{
using audio_player_tests::DSPClock;

// Plays its source `Seconds` after the scheduling pass through the deprecated
// sample delay (44100 samples a second), then records the pass's clock: no
// mixing happens between that pass and the next frame's scripts.
template <int Seconds> class DelayedPlayer : public OrreryEngine::MonoBehaviour
{
public:
    void Update()
    {
        ++m_Frames;
        OrreryEngine::AudioSource* source = GetComponentOfType<OrreryEngine::AudioSource>();
        if (m_Frames == 1 && source != nullptr)
            source->PlayWithDelay(uint64_t(Seconds) * 44100u);
        if (m_Frames == 2)
        {
            char line[96];
            std::snprintf(line, sizeof line, "scheduled %d at %llu", Seconds, (unsigned long long)DSPClock());
            audio_player_tests::Events().push_back(line);
            if (Seconds == 1)
                audio_player_tests::g_ScheduledAt = DSPClock();
        }
        // A fifth of a second into the 2D clip the listener starts halving.
        if (Seconds == 1 && m_Frames > 2 && DSPClock() > audio_player_tests::g_ScheduledAt + 48000 + 9600)
            audio_player_tests::g_Halve = true;
        if (m_Frames == 2 && source != nullptr && !source->get_isPlaying())
            audio_player_tests::Events().push_back("not playing after Play");
    }
    int m_Frames = 0;
};
using FlatPlayer = DelayedPlayer<1>;
using NearPlayer = DelayedPlayer<2>;
using FarPlayer = DelayedPlayer<3>;

// On the listener: halves every block once told to.
class Halver : public OrreryEngine::MonoBehaviour
{
public:
    void OnAudioFilterRead(corvid::ArrayOf<float>* data, int32_t)
    {
        if (!audio_player_tests::g_Halve)
            return;
        float* samples = data->Data();
        for (uintptr_t i = 0; i < data->Length(); ++i)
            samples[i] *= 0.5f;
    }
};
} // namespace AudioPlayerTests

namespace audio_player_tests
{
template <class Player> void RegisterPlayer(corvid::Image* image, const char* name)
{
    CORVID_CLASS(image, Player, kNameSpace, name)
        .template Parent<OrreryEngine::MonoBehaviour>()
        .Field("m_Frames", &Player::m_Frames, corvid::kFieldPrivate)
        .template Method<&Player::Update>("Update")
        .Register();
}

void PopulateAudioPlayerTests(corvid::Image* image)
{
    using namespace AudioPlayerTests;
    RegisterPlayer<FlatPlayer>(image, "FlatPlayer");
    RegisterPlayer<NearPlayer>(image, "NearPlayer");
    RegisterPlayer<FarPlayer>(image, "FarPlayer");
    CORVID_CLASS(image, Halver, kNameSpace, "Halver")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&Halver::OnAudioFilterRead>("OnAudioFilterRead")
        .Register();
}

void RegisterAudioPlayerTestScripts()
{
    corvid::AddAssembly(kAssembly, &PopulateAudioPlayerTests);
}

DataBuilderOptions AudioOptions(const std::string& soundList)
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    options.litScene = false;
    options.cameraListener = false;
    options.ambience.sound.clear();
    options.soundSources = soundList.c_str();
    options.soundBytes["probe"] = EncodeSamples(ProbeSamples(), 1, kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    options.soundBytes["broken"] = std::vector<uint8_t>(96, 0xA5);
    options.assemblies.push_back(core::string(kAssembly));
    const char* classes[] = {"Halver", "FlatPlayer", "NearPlayer", "FarPlayer"};
    for (const char* name : classes)
        options.scripts.push_back({core::string(name), core::string(kNameSpace), core::string(kAssembly), 0});
    DataBuilderGameObject ears;
    ears.name = "Ears";
    ears.listener = true;
    ears.behaviours.push_back({0, true});
    DataBuilderGameObject flat;
    flat.name = "Flat";
    flat.audio = {"probe", false, false, 1.0f, 0.0f, 1.0f};
    flat.behaviours.push_back({1, true});
    // The 3D sources stand ahead of the listener on one line, so they pan alike.
    DataBuilderGameObject near;
    near.name = "Near";
    near.position = Vector3f(0.0f, 0.0f, 1.0f);
    near.audio = {"probe", false, false, 1.0f, 1.0f, 1.0f};
    near.behaviours.push_back({2, true});
    DataBuilderGameObject far = near;
    far.name = "Far";
    far.position = Vector3f(0.0f, 0.0f, 2.0f);
    far.behaviours = {DataBuilderBehaviour(3, true)};
    DataBuilderGameObject broken;
    broken.name = "Broken";
    broken.audio = {"broken", true, false, 1.0f, 0.0f, 1.0f};
    options.sceneObjects = {{ears, flat, near, far, broken}};
    return options;
}

// The interleaved floats of a 32-bit float WAV file, and its channel count.
std::vector<float> ReadFloatWav(const std::string& path, int& channels, int& rate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> samples;
    channels = rate = 0;
    if (file == nullptr)
        return samples;
    channels = info.channels;
    rate = info.samplerate;
    samples.resize(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

double Peak(const std::vector<float>& mix, int channels, size_t from, size_t count)
{
    double peak = 0.0;
    for (size_t i = from; i < from + count && i * size_t(channels) < mix.size(); ++i)
        peak = std::max(peak, double(std::fabs(mix[i * size_t(channels)])));
    return peak;
}

class AudioPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-audio-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
        const std::string list = m_Folder->Path() + "/Sounds.txt";
        std::ofstream(list) << kSoundList;
        EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder->Path() + "/app/Data", AudioOptions(list)),
                    testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_Folder.reset(); }

    [[noreturn]] void RunPlayerChild()
    {
        const std::string app = m_Folder->Path() + "/app";
        const std::string mixFile = m_Folder->Path() + "/mix.wav";
        const std::vector<std::string> switches{
            "-applicationDir",  app,    "-dataRoot", m_Folder->Path() + "/root", "-virtualClock",
            "-audioOutputFile", mixFile};
        GlobalCallbacks::Get().logMessage.Register(&RecordLogEntry);
        UIControlInput::postScript("wait 2.2\nresign\nwait 0.5\nactivate\nwait 2\nterminate\n");
        const int status = test_player::Run(switches, [] { RegisterAudioPlayerTestScripts(); });

        testing_support::ChildChecks checks;
        std::string events;
        for (const std::string& line : Events())
            events += line + "\n";
        checks.Expect(status == 0, "the player exits with 0");
        int deprecated = 0;
        bool brokenLogged = false;
        for (const std::string& line : Logged())
        {
            deprecated +=
                line == "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!";
            brokenLogged =
                brokenLogged ||
                line.rfind("Error: Cannot create FMOD::Sound instance for resource sharedassets0.resource, (", 0) == 0;
        }
        checks.Expect(deprecated == 3, "each Play with a sample delay warns: " + std::to_string(deprecated));
        checks.Expect(brokenLogged, "the damaged clip fails to load with the error, and the frames go on");
        checks.Expect(events.find("not playing") == std::string::npos, "a scheduled source plays:\n" + events);

        int channels = 0, rate = 0;
        const std::vector<float> mix = ReadFloatWav(mixFile, channels, rate);
        checks.Expect(channels == 2 && rate == kRate,
                      "a stereo mix at 48 kHz: " + std::to_string(channels) + " " + std::to_string(rate));
        const size_t frames = channels > 0 ? mix.size() / size_t(channels) : 0;
        checks.Expect(frames > size_t(4.2 * kRate), "the whole run was mixed: " + std::to_string(frames));
        if (channels != 2 || frames <= size_t(4.2 * kRate))
            checks.Exit();

        // Silent up to one second after the scheduling pass, then the 2D clip at the
        // centre gain on both sides, halved by the listener's filter from a block on.
        const std::vector<float> probe = ProbeSamples();
        const size_t start = size_t(g_ScheduledAt) + size_t(kRate);
        bool silent = true;
        for (size_t i = 0; i < start * 2; ++i)
            silent = silent && mix[i] == 0.0f;
        checks.Expect(silent, "silence before the scheduled start at " + std::to_string(start) + "\n" + events);
        size_t halvedFrom = 0;
        bool matches = true;
        for (size_t i = 0; i < probe.size() && matches; ++i)
        {
            const float expected = probe[i] * kCentreGain;
            for (int side = 0; side < 2; ++side)
            {
                const float heard = mix[(start + i) * 2 + size_t(side)];
                if (halvedFrom == 0 && std::fabs(heard - expected) > 1e-6f &&
                    std::fabs(heard - 0.5f * expected) < 1e-6f)
                    halvedFrom = i;
                const float want = halvedFrom != 0 && i >= halvedFrom ? 0.5f * expected : expected;
                matches = matches && std::fabs(heard - want) <= 1e-6f;
                if (!matches)
                    checks.Expect(false, "sample " + std::to_string(i) + " side " + std::to_string(side) + ": " +
                                             std::to_string(heard) + " vs " + std::to_string(want));
            }
        }
        checks.Expect(matches, "the 2D clip's samples times the centre gain from the scheduled start");
        checks.Expect(halvedFrom > size_t(0.2 * kRate) && halvedFrom < size_t(0.3 * kRate) &&
                          (start + halvedFrom) % 1024 == 0,
                      "the listener filter halves from a block boundary on: " + std::to_string(halvedFrom));

        // The application pause (0.2 s into the near source, for half a second)
        // holds its channel: silence, then the clip from the sample it stopped at.
        const size_t nearStart = start + size_t(kRate);
        const size_t loudest = size_t(std::max_element(probe.begin(), probe.end()) - probe.begin());
        const double gain = mix[(nearStart + loudest) * 2] / probe[loudest];
        size_t heldAt = 0, gap = 0;
        for (size_t i = 1; i < probe.size() && heldAt == 0; ++i)
            if (mix[(nearStart + i) * 2] == 0.0f && mix[(nearStart + i + 1) * 2] == 0.0f && probe[i] != 0.0f)
                heldAt = i;
        while (heldAt != 0 && nearStart + heldAt + gap < frames && mix[(nearStart + heldAt + gap) * 2] == 0.0f)
            ++gap;
        bool resumed = heldAt > size_t(0.1 * kRate) && gap > size_t(0.4 * kRate) && gap < size_t(0.6 * kRate);
        for (size_t i = 0; i < probe.size() && resumed; ++i)
        {
            const size_t at = nearStart + i + (i >= heldAt ? gap : 0);
            resumed = at < frames && std::fabs(mix[at * 2] - gain * probe[i]) < 1e-5;
        }
        checks.Expect(resumed, "the pause holds the channel at sample " + std::to_string(heldAt) + " for " +
                                   std::to_string(gap) + " samples, and it resumes there");

        // The 3D sources: the one 2 m away at half the amplitude of the one at 1 m
        // (logarithmic rolloff from 1 m), both halved by the filter. The far one's
        // pending start was held through the pause too.
        const double near = Peak(mix, 2, nearStart, probe.size() + gap);
        const double far = Peak(mix, 2, start + size_t(2 * kRate) + gap, probe.size());
        checks.Expect(mix[(start + size_t(2 * kRate) + gap - 1) * 2] == 0.0f,
                      "the far source starts after the held time");
        checks.Expect(near > 0.05 && std::fabs(far / near - 0.5) < 1e-3,
                      "2 m mixes at half the amplitude of 1 m: " + std::to_string(near) + " " + std::to_string(far));
        checks.Exit();
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

TEST_F(AudioPlayerTest, ScheduledSourcesFiltersAndDamagedClipsThroughThePlayer)
{
    EXPECT_EXIT(RunPlayerChild(), testing::ExitedWithCode(0), "");
}
} // namespace audio_player_tests
