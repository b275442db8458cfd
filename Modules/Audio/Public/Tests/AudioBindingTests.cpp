/*
 * Exercises the script-facing audio classes against the real audio module: managed calls go
 * through internal calls to native components, and native events come back as filters, clip
 * readers, configuration handlers and extension objects. Small script classes registered in a test
 * assembly count or alter what they receive. The managed runtime is started once and shared by the
 * suites, so static records and plug-in registrations are cleared between uses. Sound is checked
 * by mixing blocks of 1024 stereo frames and reading single samples of a constant-level clip,
 * where a filter's effect is a plain factor.
 */
#include <gtest/gtest.h>
#include <cstring>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioEffectInternal.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioScriptBindings.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Misc/NativePluginRegistry.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Scripts/Engine/Audio/AudioClasses.h"
#include "Scripts/Engine/Audio/AudioExtensions.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Engine/EngineClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ClassLibrary.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

namespace audio_binding_tests
{
// A listener script that halves every block it hears.
class HalfVolume : public OrreryEngine::MonoBehaviour
{
public:
    // Works in place on interleaved samples, so the length counts floats and not frames: a stereo
    // block of 1024 frames arrives as 2048.
    void OnAudioFilterRead(corvid::ArrayOf<float>* data, int32_t channels)
    {
        s_Channels = channels;
        s_Floats = static_cast<int>(data->Length());
        float* samples = data->Data();
        for (uintptr_t i = 0; i < data->Length(); ++i)
            samples[i] *= 0.5f;
    }
    // Static, so a test can read them without reaching the script's managed instance. They hold
    // the last block heard.
    static int s_Channels;
    static int s_Floats;
};
int HalfVolume::s_Channels = 0;
int HalfVolume::s_Floats = 0;

// A script that makes its own sound: every sample a quarter.
class QuarterTone : public OrreryEngine::MonoBehaviour
{
public:
    // Overwrites whatever comes in, so it sounds the same with or without a playing clip beneath
    // it.
    void OnAudioFilterRead(corvid::ArrayOf<float>* data, int32_t)
    {
        float* samples = data->Data();
        for (uintptr_t i = 0; i < data->Length(); ++i)
            samples[i] = 0.25f;
    }
};

// Hears AudioSettings.OnAudioConfigurationChanged; re-initialises the sound
// system from inside the handler while told to.
class ConfigurationListener : public corvid::Object
{
public:
    static void Changed(bool deviceWasChanged)
    {
        // Recorded before the sound system is restarted, because the restart calls this handler
        // again from inside; outer calls thus come first in the list.
        s_Heard.push_back(deviceWasChanged);
        // The flag stays set during the nested call, so it is the audio manager's depth limit that
        // ends the recursion.
        if (s_Reinitialize)
            GetAudioManagerPtr()->ShutdownReinitializeAndReload(2);
    }
    static std::vector<bool> s_Heard;
    static bool s_Reinitialize;
};
std::vector<bool> ConfigurationListener::s_Heard;
bool ConfigurationListener::s_Reinitialize = false;

// The reader of a script-fed clip: every sample a quarter; it notes the
// lengths and positions it is given.
class QuarterReader : public corvid::Object
{
public:
    // The requested lengths are kept so the test can tell that reads took place and that none was
    // empty.
    static void Read(corvid::ArrayOf<float>* data)
    {
        s_Lengths.push_back(static_cast<int>(data->Length()));
        for (uintptr_t i = 0; i < data->Length(); ++i)
            data->Data()[i] = 0.25f;
    }
    static void Seek(int32_t position) { s_Positions.push_back(position); }
    static std::vector<int> s_Lengths;
    static std::vector<int> s_Positions;
};
std::vector<int> QuarterReader::s_Lengths;
std::vector<int> QuarterReader::s_Positions;

// A source extension that counts what the manager does to it.
class CountingSourceExtension : public OrreryEngine::AudioSourceExtension
{
public:
    // Logged in order into a static list that all instances share; AudioExtensionTest empties it
    // before each test.
    void WriteExtensionProperty(OrreryEngine::PropertyName name, float value) override
    {
        s_Written.push_back({name.id, value});
    }
    void Play() override { ++plays; }
    void Stop() override { ++stops; }
    void ExtensionUpdate() override { ++updates; }

    // These counters belong to one instance and are registered below as managed fields, so
    // renaming or retyping one means changing its registration too.
    int32_t plays = 0;
    int32_t stops = 0;
    int32_t updates = 0;
    static std::vector<std::pair<int32_t, float>> s_Written;
};
std::vector<std::pair<int32_t, float>> CountingSourceExtension::s_Written;

// The listener's counterpart: it logs properties and counts updates, and overrides neither Play
// nor Stop.
class CountingListenerExtension : public OrreryEngine::AudioListenerExtension
{
public:
    void WriteExtensionProperty(OrreryEngine::PropertyName name, float value) override
    {
        s_Written.push_back({name.id, value});
    }
    void ExtensionUpdate() override { ++updates; }

    int32_t updates = 0;
    static std::vector<std::pair<int32_t, float>> s_Written;
};
std::vector<std::pair<int32_t, float>> CountingListenerExtension::s_Written;

// Handed to the runtime as the builder of AudioTestScripts.dll. Tests find these classes and
// methods by the strings given here, so a renamed string must change at its lookups as well.
void PopulateAudioTestScripts(corvid::Image* image)
{
    CORVID_CLASS(image, CountingSourceExtension, "AudioTests", "CountingSourceExtension")
        .Parent<OrreryEngine::AudioSourceExtension>()
        .Field("plays", &CountingSourceExtension::plays)
        .Field("stops", &CountingSourceExtension::stops)
        .Field("updates", &CountingSourceExtension::updates)
        .Register();
    CORVID_CLASS(image, CountingListenerExtension, "AudioTests", "CountingListenerExtension")
        .Parent<OrreryEngine::AudioListenerExtension>()
        .Field("updates", &CountingListenerExtension::updates)
        .Register();
    CORVID_CLASS(image, QuarterReader, "AudioTests", "QuarterReader")
        .Method<&QuarterReader::Read>("Read")
        .Method<&QuarterReader::Seek>("Seek")
        .Register();
    CORVID_CLASS(image, ConfigurationListener, "AudioTests", "ConfigurationListener")
        .Method<&ConfigurationListener::Changed>("Changed")
        .Register();
    CORVID_CLASS(image, HalfVolume, "AudioTests", "HalfVolume")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&HalfVolume::OnAudioFilterRead>("OnAudioFilterRead")
        .Register();
    CORVID_CLASS(image, QuarterTone, "AudioTests", "QuarterTone")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&QuarterTone::OnAudioFilterRead>("OnAudioFilterRead")
        .Register();
}

} // namespace audio_binding_tests

namespace audio_test
{
// Runs once in a process, however many suites ask for it. The steps depend on each other: the
// assemblies are announced before the runtime starts, and the internal calls and script manager
// follow once it is up.
void StartManagedRuntime()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    // Set before the checks, so a start that failed is not attempted a second time.
    s_Started = true;
    ASSERT_TRUE(RegisterEngineScriptAssemblies());
    ASSERT_TRUE(corvid::AddAssembly("AudioTestScripts.dll", &audio_binding_tests::PopulateAudioTestScripts));
    const char* arguments[1] = {""};
    ASSERT_TRUE(InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments));
    RegisterAudioInternalCalls();
    MonoManager* mono = Object::Produce<MonoManager>();
    // The last name must match the one given to AddAssembly above, or the test scripts would not
    // be found.
    mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"),
                            core::string("AudioTestScripts.dll")});
    // Installed as the current manager before it awakes, so code that asks for it while it loads
    // finds this one.
    SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
    mono->AwakeFromLoad(kDidLoadFromDisk);
}
} // namespace audio_test

namespace audio_binding_tests
{
// The scripts' audio classes over the managed runtime, reaching the audio
// module through their internal calls.
class AudioBindingTest : public audio_test::AudioManagerFixture
{
protected:
    // AudioExtensionTest inherits this, so it is called for both suites; the second call returns
    // at once.
    static void SetUpTestSuite() { audio_test::StartManagedRuntime(); }
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        InitializeModule_Audio();
        // Three seconds of a constant 0.5 in mono. With a flat signal the sample a test reads need
        // not be aligned with the clip: the level is the same throughout.
        std::string path = audio_test::WriteTempWav("binding-dc.wav", std::vector<float>(3 * 48000, 0.5f), 1, 48000);
        m_Clip = Object::Produce<AudioClip>();
        m_Clip->Reset();
        m_Clip->m_Settings.m_Frequency = 48000;
        m_Clip->m_Settings.m_Length = 3.0f;
        m_Clip->m_Resource.m_Source = path.c_str();
        m_Clip->AwakeFromLoad(kDidLoadFromDisk);
        m_Listener = CreateGameObject("Listener", "Transform", "AudioListener", nullptr);
        m_SourceObject = CreateGameObject("Music", "Transform", "AudioSource", nullptr);
        m_Source = m_SourceObject->QueryComponent<AudioSource>();
    }
    void TearDown() override
    {
        // The source goes before the clip it may still be playing, and the module is cleaned up
        // while the audio manager still exists.
        DestroyObjectHighLevel(m_SourceObject);
        DestroyObjectHighLevel(m_Listener);
        DestroySingleObject(m_Clip);
        CleanupModule_Audio();
        AudioManagerFixture::TearDown();
    }
    // Gives the script its class before it is attached and awakened. Unlike AddComponent, this
    // does not set off a listener's filter wiring, so a caller that adds to a listener must call
    // ApplyFilters itself.
    MonoBehaviour* AddScript(GameObject* gameObject, const char* className)
    {
        MonoBehaviour* script = Object::Produce<MonoBehaviour>();
        script->SetClass(scripting_class_from_fullname("AudioTestScripts.dll", "AudioTests", className));
        gameObject->AddComponentInternal(script);
        script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return script;
    }
    static AudioCustomFilter* FilterOf(FMOD::DSP* dsp)
    {
        // Meant for the DSPs of script filters, whose user data is their AudioCustomFilter; the
        // cast is not checked.
        void* userData = nullptr;
        dsp->getUserData(&userData);
        return static_cast<AudioCustomFilter*>(userData);
    }
    template <class T> T* Managed(Object* object)
    {
        // Nothing verifies T, so the caller must name the managed class that matches the native
        // object.
        return reinterpret_cast<T*>(Scripting::ScriptingWrapperFor(object));
    }

    AudioClip* m_Clip = nullptr;
    GameObject* m_Listener = nullptr;
    GameObject* m_SourceObject = nullptr;
    AudioSource* m_Source = nullptr;
};

TEST_F(AudioBindingTest, TheGamesAudioCallsActThroughTheInternalCalls)
{
    OrreryEngine::AudioSource* source = Managed<OrreryEngine::AudioSource>(m_Source);
    OrreryEngine::AudioClip* clip = Managed<OrreryEngine::AudioClip>(m_Clip);
    ASSERT_NE(nullptr, source);
    ASSERT_NE(nullptr, clip);
    source->set_time(1.0f); // without a clip the time stays 0
    EXPECT_EQ(0.0f, source->get_time());
    source->set_clip(clip);
    EXPECT_EQ(static_cast<void*>(clip), static_cast<void*>(source->get_clip()));
    EXPECT_EQ(3.0f, clip->get_length());
    source->set_volume(2.0f);
    // The volume is clamped: 2 is stored as 1.
    EXPECT_EQ(1.0f, source->get_volume());
    source->set_loop(true);
    EXPECT_TRUE(source->get_loop());
    EXPECT_FALSE(source->get_spatialize());
    source->set_playOnAwake(false);

    LogCapture log;
    source->Play();
    // A plain Play must not take the deprecated path that warns about its delay argument.
    EXPECT_FALSE(log.Contains("deprecated"));
    EXPECT_TRUE(source->get_isPlaying());
    m_Audio->Update();
    Mix(2);
    // Two mixes advance the source by 2 * 1024 = 2048 frames, about 0.043 s at 48 kHz.
    EXPECT_NEAR(2048.0f / 48000.0f, source->get_time(), 1e-4f);
    source->Pause();
    EXPECT_FALSE(source->get_isPlaying());
    source->Stop();
    source->set_clip(nullptr); // stops and clears
    EXPECT_EQ(nullptr, source->get_clip());
}

TEST_F(AudioBindingTest, ADelayInSamplesIsDeprecatedAndCountsAt44100Hz)
{
    OrreryEngine::AudioSource* source = Managed<OrreryEngine::AudioSource>(m_Source);
    source->set_clip(Managed<OrreryEngine::AudioClip>(m_Clip));
    // Moves the mixer clock to 1024, so the start time checked below cannot be confused with one
    // counted from zero.
    Mix(1);
    LogCapture log;
    // 44100 samples count as one second whatever the output rate is, and one second is 48000 ticks
    // of this mixer.
    source->PlayWithDelay(44100);
    EXPECT_TRUE(
        log.Contains("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"));
    m_Audio->Update(); // the pass at clock 1024: one second of mixer clock later
    unsigned int hi = 0, lo = 0;
    m_Source->GetMainChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    // The start is 1024 + 48000 = 49024, which fits in the low half of the 64-bit clock.
    EXPECT_EQ(1024u + 48000u, lo);
}

TEST_F(AudioBindingTest, ADestroyedReceiverRaisesNullReference)
{
    // Fetched while the native source still exists; afterwards the managed object remains without
    // a native side.
    OrreryEngine::AudioSource* source = Managed<OrreryEngine::AudioSource>(m_Source);
    DestroyObjectHighLevel(m_SourceObject);
    // Gives TearDown a live object to destroy in place of the one just removed.
    m_SourceObject = CreateGameObject("Other", "Transform", nullptr);
    LogCapture log;
    bool raised = false;
    try
    {
        source->PlayWithDelay(10);
    }
    catch (const corvid::ManagedException&)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_TRUE(log.Contains("Use PlayDelayed instead!")); // logged before the receiver is resolved
}
TEST_F(AudioBindingTest, AListenerScriptsFilterHalvesTheOutput)
{
    // Declares the clip mono, so it is panned to the centre and its 0.5 arrives in each channel
    // times kCentreGain.
    m_Clip->m_Settings.m_Channels = 1;
    m_Source->SetAudioClip(m_Clip);
    m_Source->Play(0.0);
    m_Audio->Update();
    Mix(1);
    // Index 200 is the left sample of frame 100, well inside the first block.
    EXPECT_NEAR(0.5f * kCentreGain, Output()[200], 1e-6f);

    MonoBehaviour* script = Object::Produce<MonoBehaviour>();
    script->SetClass(scripting_class_from_fullname("AudioTestScripts.dll", "AudioTests", "HalfVolume"));
    m_Listener->AddComponentInternal(script);
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    m_Listener->QueryComponent<AudioListener>()->ApplyFilters(); // what adding a component sets off
    ASSERT_NE(nullptr, script->GetInstance());
    ASSERT_NE(nullptr, MonoBehaviourGetDSP(*script));
    Mix(1);
    EXPECT_EQ(2, HalfVolume::s_Channels);
    EXPECT_EQ(2048, HalfVolume::s_Floats);
    // The second block starts at float 2048. The level is the clip's 0.5 halved by the script.
    EXPECT_NEAR(0.25f * kCentreGain, Output()[2048 + 200], 1e-6f);

    script->SetEnabled(false); // bypassed: heard unchanged
    Mix(1);
    // The third block starts at 4096 and is back at the unfiltered level.
    EXPECT_NEAR(0.5f * kCentreGain, Output()[4096 + 200], 1e-6f);
    m_Source->Stop();
}
// A plug-in publishing one spatializer, "Orbit".
int PublishOrbit(OrreryAudioEffectDefinition*** definitions)
{
    // Static, because the caller receives a pointer to it and uses it after this function has
    // returned.
    static OrreryAudioEffectDefinition orbit = []
    {
        OrreryAudioEffectDefinition definition = {};
        std::strcpy(definition.name, "Orbit");
        definition.flags = kOrreryAudioEffectDefinitionFlags_IsSpatializer;
        return definition;
    }();
    static OrreryAudioEffectDefinition* published[] = {&orbit};
    *definitions = published;
    // Must equal the number of entries in the array above.
    return 1;
}
TEST_F(AudioBindingTest, AChangedConfigurationReachesTheScriptsAtMostTwoDeep)
{
    const corvid::Method* changed = corvid_class_get_method_from_name(
        const_cast<corvid::Class*>(corvid::ClassOf<ConfigurationListener>::Get()), "Changed", 1);
    // Without a target object, since Changed is static.
    auto* handler = corvid::Delegate::Create<OrreryEngine::AudioConfigurationChangeHandler>(nullptr, changed);
    ASSERT_NE(nullptr, handler);
    // The event is static and outlives the test, so the handler is removed again below.
    OrreryEngine::AudioSettings::add_OnAudioConfigurationChanged(handler);
    ConfigurationListener::s_Heard.clear();
    m_Audio->Update();
    EXPECT_TRUE(ConfigurationListener::s_Heard.empty()); // nothing changed

    // A device change is handed on by the next update, with its flag.
    m_Audio->MarkConfigurationChanged(true);
    m_Audio->Update();
    // A second update must add nothing: the first one consumed the mark, and the list holds a
    // single true.
    m_Audio->Update();
    EXPECT_EQ(std::vector<bool>{true}, ConfigurationListener::s_Heard);

    // A re-initialisation calls the handlers at once; one that re-initialises
    // again is called a second time, and the third is refused with the error.
    ConfigurationListener::s_Heard.clear();
    ConfigurationListener::s_Reinitialize = true;
    LogCapture log;
    // The restart calls the handler, which restarts; that calls the handler again, which restarts
    // once more; the third round is refused. Two entries are therefore expected, both false
    // because no device changed.
    m_Audio->ShutdownReinitializeAndReload(2);
    ConfigurationListener::s_Reinitialize = false;
    EXPECT_EQ((std::vector<bool>{false, false}), ConfigurationListener::s_Heard);
    EXPECT_TRUE(log.Contains("It appears that OnAudioConfigurationChanged is being called recursively and therefore "
                             "the calls have been aborted after two recursions."));
    ConfigurationListener::s_Heard.clear();
    m_Audio->ShutdownReinitializeAndReload(2);
    EXPECT_EQ(std::vector<bool>{false}, ConfigurationListener::s_Heard); // the depth came back down
    OrreryEngine::AudioSettings::remove_OnAudioConfigurationChanged(handler);

    // The plug-in names come from the settings, once a plug-in publishes them.
    m_Audio->GetSettingsForWrite().m_SpatializerPlugin = "Orbit";
    m_Audio->GetSettingsForWrite().m_AmbisonicDecoderPlugin = "Orbit";
    const auto text = [](corvid::String* name)
    { return std::string(scripting_cpp_string_for(reinterpret_cast<ScriptingStringPtr>(name)).c_str()); };
    // The setting alone is not enough: until a registered plug-in publishes the name, scripts read
    // an empty text.
    EXPECT_EQ("", text(OrreryEngine::AudioSettings::GetSpatializerPluginName()));
    OrreryPluginRegistry::Plugin orbit;
    orbit.audioEffectDefinitions = PublishOrbit;
    GetOrreryPluginRegistry().AddPlugin(orbit);
    EXPECT_EQ("Orbit", text(OrreryEngine::AudioSettings::GetSpatializerPluginName()));
    EXPECT_EQ("", text(OrreryEngine::AudioSettings::GetAmbisonicDecoderPluginName())); // not a decoder
    // The registry is global, so a plug-in left in it would be seen by later tests.
    GetOrreryPluginRegistry().RemoveAllPlugins();
}
} // namespace audio_binding_tests

namespace audio_binding_tests
{
TEST_F(AudioBindingTest, ASourcesScriptFilterProcessesWhatTheSourcePlays)
{
    m_Clip->m_Settings.m_Channels = 1;
    m_Source->SetAudioClip(m_Clip);
    MonoBehaviour* script = AddScript(m_SourceObject, "HalfVolume");
    m_Source->Play(0.0);
    m_Audio->Update();
    Mix(1);
    // 0.5 from the clip, halved by the script to 0.25, then panned.
    EXPECT_NEAR(0.25f * kCentreGain, Output()[200], 1e-6f);
    std::vector<FMOD::DSP*> filters;
    ASSERT_TRUE(m_Source->GetFilterComponents(filters, false));
    // The script's own DSP is the first filter in the list the source returns.
    EXPECT_EQ(MonoBehaviourGetDSP(*script), filters[0]);
    EXPECT_EQ(nullptr, FilterOf(filters[0])->m_PlayingSource); // a clip plays; the filter only processes
    m_Source->Stop();
}

TEST_F(AudioBindingTest, AScriptFedClipPlaysWhatItsReaderWrites)
{
    const auto method = [](const corvid::Class* klass, const char* name)
    { return corvid_class_get_method_from_name(const_cast<corvid::Class*>(klass), name, 1); };
    AudioClip* clip = Object::Produce<AudioClip>();
    clip->Reset();
    clip->m_Settings.m_Channels = 1;
    clip->m_Settings.m_Frequency = 48000;
    OrreryEngine::AudioClip* managed = Managed<OrreryEngine::AudioClip>(clip);
    ASSERT_NE(nullptr, managed);
    const corvid::Class* reader = corvid::ClassOf<QuarterReader>::Get();
    // Two layers meet here. The native clip calls the managed clip's internal invoke methods,
    // stored in the legacy block below, and those call the delegates set here, which end in
    // QuarterReader.
    managed->m_PCMReaderCallback =
        corvid::Delegate::Create<OrreryEngine::PCMReaderCallback>(nullptr, method(reader, "Read"));
    managed->m_PCMSetPositionCallback =
        corvid::Delegate::Create<OrreryEngine::PCMSetPositionCallback>(nullptr, method(reader, "Seek"));
    AudioClipLegacyData* legacy = clip->EnableLegacyMode();
    legacy->m_UserPCM = true;
    // With one channel at 48000 Hz this makes exactly one second.
    legacy->m_SampleCount = 48000;
    legacy->m_SoundFormat = FMOD_SOUND_FORMAT_PCMFLOAT;
    legacy->m_ScriptDomain = scripting_domain_get();
    const corvid::Class* clipClass = corvid::ClassOf<OrreryEngine::AudioClip>::Get();
    legacy->m_PCMReaderMethod = reinterpret_cast<ScriptingMethodPtr>(
        const_cast<corvid::Method*>(method(clipClass, "InvokePCMReaderCallback_Internal")));
    legacy->m_PCMSetPositionMethod = reinterpret_cast<ScriptingMethodPtr>(
        const_cast<corvid::Method*>(method(clipClass, "InvokePCMSetPositionCallback_Internal")));
    // Cleared before the load, so reads made while the sound is being created count as well.
    QuarterReader::s_Lengths.clear();
    QuarterReader::s_Positions.clear();

    ASSERT_TRUE(clip->LoadSound());
    EXPECT_EQ(48000, clip->GetFrequency());
    EXPECT_NEAR(1.0f, clip->GetLengthSec(), 1e-3f); // from the sound: 48000 frames
    m_Source->SetAudioClip(clip);
    m_Source->Play(0.0);
    m_Audio->Update();
    Mix(1);
    EXPECT_NEAR(0.25f * kCentreGain, Output()[200], 1e-6f);
    ASSERT_FALSE(QuarterReader::s_Lengths.empty());
    for (int length : QuarterReader::s_Lengths)
        EXPECT_GT(length, 0);
    m_Source->Stop();
    // The source lets go of the clip before the clip is destroyed.
    m_Source->SetAudioClip(nullptr);
    DestroySingleObject(clip);

    // The callbacks answer the kit for sounds of no clip, and refuse clips without the legacy block.
    float samples[4] = {};
    // A sound that belongs to no clip reads as ended and cannot be positioned.
    EXPECT_EQ(FMOD_ERR_FILE_EOF, AudioClip::ScriptPCMReadCallback(nullptr, samples, sizeof(samples)));
    EXPECT_EQ(FMOD_ERR_FILE_COULDNOTSEEK, AudioClip::ScriptPCMSetPositionCallback(nullptr, 0, 0, FMOD_TIMEUNIT_PCM));
    ASSERT_TRUE(m_Clip->m_Sound);
    LogCapture log;
    // An ordinary clip is answered with success so the mixer carries on, and the misuse shows up
    // as a logged error.
    EXPECT_EQ(FMOD_OK, AudioClip::ScriptPCMReadCallback(m_Clip->m_Sound.Get()->m_Sound, samples, sizeof(samples)));
    EXPECT_TRUE(log.Contains("Trying to call static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND *, void "
                             "*, unsigned int) on non-legacy AudioClip!"));
}

TEST_F(AudioBindingTest, WithoutAClipTheSourcePlaysItsFirstScriptFilterAsItsSound)
{
    MonoBehaviour* script = AddScript(m_SourceObject, "QuarterTone");
    m_Source->Play(0.0);
    FMOD::DSP* dsp = MonoBehaviourGetDSP(*script);
    ASSERT_NE(nullptr, dsp);
    EXPECT_EQ(dsp, m_Source->GetPlayingDSP());
    // While the filter serves as the sound it points back to its source; stopping must clear both
    // directions, as checked below.
    EXPECT_EQ(m_Source, FilterOf(dsp)->m_PlayingSource);
    m_Audio->Update();
    Mix(1);
    EXPECT_NEAR(0.25f, Output()[200], 1e-6f); // the generator is heard unpanned
    EXPECT_TRUE(m_Source->IsPlaying());

    m_Source->Stop();
    EXPECT_EQ(nullptr, m_Source->GetPlayingDSP());
    EXPECT_EQ(nullptr, FilterOf(dsp)->m_PlayingSource);
    Mix(1);
    // The second block must be silent: the script is still attached and enabled, but nothing plays
    // its filter.
    EXPECT_EQ(0.0f, Output()[2048 + 200]);

    // A filter a listener runs stays with it.
    {
        LogCapture log;
        // Set by hand to stand for a filter that a listener already runs; it is cleared again so
        // the next Play can take the filter.
        FilterOf(dsp)->m_Listener = m_Listener->QueryComponent<AudioListener>();
        m_Source->Play(0.0);
        EXPECT_TRUE(log.Contains("GameObject has both an AudioSource and an AudioListener attached."));
        EXPECT_FALSE(m_Source->IsPlaying());
        FilterOf(dsp)->m_Listener = nullptr;
    }

    // The filter going away stops the source that plays it.
    m_Source->Play(0.0);
    m_Audio->Update();
    EXPECT_TRUE(m_Source->IsPlaying());
    // Destroys the script while its filter is the playing sound, so the source must drop its
    // pointer to the DSP.
    DestroyObjectHighLevel(script);
    EXPECT_EQ(nullptr, m_Source->GetPlayingDSP());
    EXPECT_FALSE(m_Source->IsPlaying());
    Mix(1);
    // The last float of the newest block is silent too.
    EXPECT_EQ(0.0f, Output().back());
}
} // namespace audio_binding_tests

namespace audio_binding_tests
{
TEST_F(AudioBindingTest, ARestartedSoundSystemKeepsTheListenersFilterAndItsBypass)
{
    m_Clip->m_Settings.m_Channels = 1;
    m_Source->SetAudioClip(m_Clip);
    // Adding the script sets off the listener's filter wiring.
    Orrery::Component* added =
        AddComponent(*m_Listener, TypeOf<MonoBehaviour>(),
                     scripting_class_from_fullname("AudioTestScripts.dll", "AudioTests", "HalfVolume"));
    ASSERT_NE(nullptr, added);
    MonoBehaviour* script = static_cast<MonoBehaviour*>(added);
    ASSERT_NE(nullptr, MonoBehaviourGetDSP(*script));
    struct Case
    {
        bool enabled;
        // The factor the script should contribute: 0.5 * 0.5 = 0.25 when enabled, 0.5 * 1.0 = 0.5
        // when bypassed, each times kCentreGain.
        float heard; // times the clip's centre-panned level
    } cases[] = {{true, 0.5f}, {false, 1.0f}};
    for (const Case& c : cases)
    {
        // Changed before the restart, so the rebuilt filter has to take its bypass from the
        // script's state.
        script->SetEnabled(c.enabled);
        m_Audio->ShutdownReinitializeAndReload(1);
        EXPECT_FALSE(m_Source->IsPlaying()); // a restart stops what played
        m_Source->Play(0.0);
        m_Audio->Update();
        // Measured after the restart, so the check does not depend on how much output came before.
        const size_t before = Output().size();
        Mix(1);
        ASSERT_EQ(before + 2048, Output().size());
        EXPECT_NEAR(0.5f * kCentreGain * c.heard, Output()[before + 200], 1e-6f) << c.enabled;
        bool bypass = false;
        MonoBehaviourGetDSP(*script)->getBypass(&bypass);
        // Bypass is the reverse of enabled, read from the DSP that exists after the restart.
        EXPECT_EQ(!c.enabled, bypass);
    }
    m_Source->Stop();
}
} // namespace audio_binding_tests

namespace audio_binding_tests
{
// A plug-in publishing the spatializer "Orbit" and the ambisonic decoder "Halo".
int PublishOrbitAndHalo(OrreryAudioEffectDefinition*** definitions)
{
    // Static for the caller's sake; a repeated call writes the same values again.
    static OrreryAudioEffectDefinition orbit = {}, halo = {};
    std::strcpy(orbit.name, "Orbit");
    orbit.flags = kOrreryAudioEffectDefinitionFlags_IsSpatializer;
    std::strcpy(halo.name, "Halo");
    halo.flags = kOrreryAudioEffectDefinitionFlags_IsAmbisonicDecoder;
    // The two kinds share one list and are told apart by their flags alone.
    static OrreryAudioEffectDefinition* published[] = {&orbit, &halo};
    *definitions = published;
    return 2;
}

// The engine's PropertyName of a text (its binding lives with the platform layer).
void PropertyNameOfText(ScriptingObjectPtr name, int32_t* result)
{
    // The result goes through the pointer, and a null text gives 0 without being read.
    ScriptingStringPtr text = reinterpret_cast<ScriptingStringPtr>(name);
    *result = text ? PropertyNameFromString(reinterpret_cast<const UTF16*>(scripting_string_chars(text)),
                                            scripting_string_length(text))
                   : 0;
}

// Scripts' extension objects on sources and the listener, driven by the audio
// manager's update and by sources starting to play.
class AudioExtensionTest : public AudioBindingTest
{
protected:
    void SetUp() override
    {
        AudioBindingTest::SetUp();
        RegisterAllInternalCalls(); // ScriptableObject.CreateInstance
        scripting_add_internal_call("OrreryEngine.PropertyNameUtils::PropertyNameFromString_Injected",
                                    reinterpret_cast<const void*>(&PropertyNameOfText));
        // Run again by hand, because the manager's lists are static and would carry extensions and
        // offers over from an earlier test.
        OrreryEngine::AudioExtensionManager::StaticConstructor();
        CountingSourceExtension::s_Written.clear();
        CountingListenerExtension::s_Written.clear();
        m_Audio->GetSettingsForWrite().m_SpatializerPlugin = "Orbit";
        m_Audio->GetSettingsForWrite().m_AmbisonicDecoderPlugin = "Halo";
        OrreryPluginRegistry::Plugin plugin;
        plugin.audioEffectDefinitions = PublishOrbitAndHalo;
        // The settings above name the two plug-ins; this registration makes those names valid.
        GetOrreryPluginRegistry().AddPlugin(plugin);
        m_Clip->m_Settings.m_Channels = 1;
    }
    void TearDown() override
    {
        // Resets the manager's static lists before the base class destroys the source and listener
        // that extensions may refer to.
        OrreryEngine::AudioExtensionManager::StaticConstructor();
        GetOrreryPluginRegistry().RemoveAllPlugins();
        AudioBindingTest::TearDown();
    }
    // Uses the scripts' own conversion, so the ids equal those the manager computes from the same
    // text.
    static int32_t Id(const char* text) { return OrreryEngine::PropertyName::op_Implicit(corvid::NewString(text)).id; }
    // Adds an offer to one of the manager's lists: for this plug-in, make an extension of this
    // class. It takes effect when the plug-in is one the settings select.
    static void Offer(OrreryEngine::AudioExtensionManager::DefinitionList* list, const char* plugin,
                      const char* typeName)
    {
        using namespace OrreryEngine;
        list->Add(AudioExtensionPluginDefinition::New(
            PropertyName{Id(plugin)},
            AudioExtensionDefinition::New(corvid::NewString("AudioTestScripts"), corvid::NewString("AudioTests"),
                                          corvid::NewString(typeName))));
    }
    static corvid::List<OrreryEngine::AudioSourceExtension*>& Listed()
    {
        // Looked up anew on each call, so a test sees the manager's current list.
        return *OrreryEngine::AudioExtensionManager::s_SourceExtensionsToUpdate;
    }
};

TEST_F(AudioExtensionTest, APlayingSpatializedSourceGetsItsPropertiesAndUpdatesUntilItStops)
{
    using Manager = OrreryEngine::AudioExtensionManager;
    OrreryEngine::AudioSource* source = Managed<OrreryEngine::AudioSource>(m_Source);
    m_Source->SetAudioClip(m_Clip);
    m_Source->m_Spatialize = true;

    // Nothing offered: playing makes no extension.
    m_Source->Play(0.0);
    m_Audio->Update();
    EXPECT_EQ(nullptr, source->m_SpatializerExtension);
    // A spatialized source without a matching offer is not listed for updates either.
    EXPECT_EQ(0, Listed().Count());
    m_Source->Stop();

    Offer(Manager::s_SourceSpatializerDefinitions, "Halo", "CountingSourceExtension"); // not the configured one
    Offer(Manager::s_SourceSpatializerDefinitions, "Orbit", "CountingSourceExtension");
    const int32_t own = Id("CountingSourceExtension");
    // A record is an owner id, a property id and a value. Properties 11 and 13 belong to the
    // extension's class and are written in that order; 12 belongs to another and stays on the
    // source.
    m_Source->m_ExtensionProperties.m_Records = {{own, 11, 0.5f}, {Id("Other"), 12, 1.0f}, {own, 13, 2.0f}};
    m_Source->Play(0.0);
    auto* extension = static_cast<CountingSourceExtension*>(source->m_SpatializerExtension);
    ASSERT_NE(nullptr, extension);
    EXPECT_EQ(static_cast<void*>(source), static_cast<void*>(extension->get_audioSource()));
    EXPECT_EQ((std::vector<std::pair<int32_t, float>>{{11, 0.5f}, {13, 2.0f}}), CountingSourceExtension::s_Written);
    ASSERT_EQ(1, m_Source->m_ExtensionProperties.GetNumExtensionProperties()); // its own records cleared
    EXPECT_EQ(12, m_Source->m_ExtensionProperties.ReadExtensionPropertyName(0));
    EXPECT_EQ(own, Manager::s_SourceExtensionName.id);
    EXPECT_EQ(1, extension->plays);
    // The extension remembers its position in the list; -1 stands for not listed.
    EXPECT_EQ(0, extension->m_ExtensionManagerUpdateIndex);

    m_Audio->Update();
    m_Audio->Update();
    EXPECT_EQ(2, extension->updates);
    EXPECT_EQ(0, extension->stops);

    // Played again while listed: the same extension, listed once.
    m_Source->Play(0.0);
    EXPECT_EQ(static_cast<corvid::Object*>(extension), source->m_SpatializerExtension);
    // Playing again reaches the existing extension, so its count rises and no second one is made.
    EXPECT_EQ(2, extension->plays);
    EXPECT_EQ(1, Listed().Count());

    // The update after the stop still updates it, then retires it once.
    m_Source->Stop();
    m_Audio->Update();
    m_Audio->Update();
    // Two updates before the stop and one after it. The second update after the stop finds an
    // empty list, so neither count moves again.
    EXPECT_EQ(3, extension->updates);
    EXPECT_EQ(1, extension->stops);
    EXPECT_EQ(0, Listed().Count());
    EXPECT_EQ(-1, extension->m_ExtensionManagerUpdateIndex);
}

TEST_F(AudioExtensionTest, AnUnspatializedSourceGetsOnlyADecoderForItsAmbisonicClip)
{
    using Manager = OrreryEngine::AudioExtensionManager;
    Offer(Manager::s_SourceSpatializerDefinitions, "Orbit", "CountingSourceExtension");
    Offer(Manager::s_SourceAmbisonicDecoderDefinitions, "Halo", "CountingSourceExtension");
    OrreryEngine::AudioSource* source = Managed<OrreryEngine::AudioSource>(m_Source);
    m_Source->SetAudioClip(m_Clip);
    m_Clip->m_Ambisonic = true;
    const int32_t own = Id("CountingSourceExtension");
    m_Source->m_ExtensionProperties.m_Records = {{own, 11, 0.5f}};
    // Invokes the play hook alone; the source itself is not started. It is not spatialized either,
    // so the spatializer offered above must be passed over.
    OrreryEngine::AudioSettings::InvokeOnAudioSourcePlay(source);
    EXPECT_EQ(nullptr, source->m_SpatializerExtension);
    auto* decoder = static_cast<CountingSourceExtension*>(source->m_AmbisonicExtension);
    ASSERT_NE(nullptr, decoder);
    EXPECT_EQ(1, decoder->plays);
    EXPECT_EQ(1, Listed().Count());
    EXPECT_TRUE(CountingSourceExtension::s_Written.empty()); // a decoder is handed no properties
    // The record names the decoder's own class and is still left in place, unlike with a
    // spatializer.
    EXPECT_EQ(1, m_Source->m_ExtensionProperties.GetNumExtensionProperties());
    m_Clip->m_Ambisonic = false;
}

TEST_F(AudioExtensionTest, TheActiveListenerGetsAnExtensionOfEitherPluginAndAnUpdateEachFrame)
{
    using Manager = OrreryEngine::AudioExtensionManager;
    AudioListener* native = m_Listener->QueryComponent<AudioListener>();
    OrreryEngine::AudioListener* listener = Managed<OrreryEngine::AudioListener>(native);
    m_Audio->Update();
    EXPECT_EQ(nullptr, listener->m_SpatializerExtension); // nothing offered yet

    // "Lattice" is neither of the configured plug-ins and is skipped. "Halo" is configured as the
    // ambisonic decoder, and for a listener that is enough.
    Offer(Manager::s_ListenerSpatializerDefinitions, "Lattice", "CountingListenerExtension");
    Offer(Manager::s_ListenerSpatializerDefinitions, "Halo", "CountingListenerExtension");
    const int32_t own = Id("CountingListenerExtension");
    native->m_ExtensionProperties.m_Records = {{Id("Other"), 21, 1.0f}, {own, 22, 3.0f}};
    m_Audio->Update();
    auto* extension = static_cast<CountingListenerExtension*>(listener->m_SpatializerExtension);
    ASSERT_NE(nullptr, extension);
    EXPECT_EQ(static_cast<void*>(listener), static_cast<void*>(extension->get_audioListener()));
    EXPECT_EQ((std::vector<std::pair<int32_t, float>>{{22, 3.0f}}), CountingListenerExtension::s_Written);
    // The listener's own record was handed over and removed, which leaves the one for "Other".
    EXPECT_EQ(1, native->m_ExtensionProperties.GetNumExtensionProperties());
    m_Audio->Update();
    // The update that created the extension also updated it, so two updates count 2.
    EXPECT_EQ(2, extension->updates);
}

TEST_F(AudioExtensionTest, TheStopCheckVisitsAWindowAndExaminesTheSwappedInExtensionNext)
{
    using Manager = OrreryEngine::AudioExtensionManager;
    std::vector<GameObject*> objects;
    std::vector<CountingSourceExtension*> extensions;
    corvid::ReflectionType* type = OrreryEngine::TypeOf<CountingSourceExtension>();
    for (int i = 0; i < 9; ++i)
    {
        objects.push_back(CreateGameObject("Voice", "Transform", "AudioSource", nullptr));
        AudioSource* native = objects.back()->QueryComponent<AudioSource>();
        native->SetAudioClip(m_Clip);
        native->Play(0.0);
        // Made and attached directly, so this test of the list needs no offers or plug-in
        // matching.
        auto* extension = static_cast<CountingSourceExtension*>(OrreryEngine::ScriptableObject::CreateInstance(type));
        ASSERT_NE(nullptr, extension);
        extension->set_audioSource(Managed<OrreryEngine::AudioSource>(native));
        Manager::AddExtensionToManager(extension);
        Manager::AddExtensionToManager(extension); // never listed twice
        extensions.push_back(extension);
    }
    ASSERT_EQ(9, Listed().Count());
    // Positions start at 0, and the double adds above must not have pushed the ninth beyond 8.
    EXPECT_EQ(8, extensions[8]->m_ExtensionManagerUpdateIndex);

    // Index 8 of 9: its source stopped. Removed; the index wraps to 0, and the
    // second check of this update (9 / 8 + 1) passes a playing element 0.
    Manager::s_NextStopIndex = 8;
    objects[8]->QueryComponent<AudioSource>()->Stop();
    Manager::Update();
    EXPECT_EQ(1, extensions[8]->stops);
    EXPECT_EQ(-1, extensions[8]->m_ExtensionManagerUpdateIndex);
    EXPECT_EQ(8, Listed().Count());
    // After the removal the index wraps to 0; the check there finds a playing source and moves on
    // to 1.
    EXPECT_EQ(1, Manager::s_NextStopIndex);

    // Removing position 2 moves the last one there, with its index.
    Manager::RemoveExtensionFromManager(extensions[2]);
    // Eight were listed, so the last was extension 7; it fills the gap, which avoids shifting the
    // others.
    EXPECT_EQ(static_cast<OrreryEngine::AudioSourceExtension*>(extensions[7]), Listed().Get(2));
    EXPECT_EQ(2, extensions[7]->m_ExtensionManagerUpdateIndex);
    EXPECT_EQ(-1, extensions[2]->m_ExtensionManagerUpdateIndex);
    EXPECT_EQ(7, Listed().Count());

    // A disabled source and a destroyed one are retired as they come up.
    objects[1]->QueryComponent<AudioSource>()->SetEnabled(false);
    DestroyObjectHighLevel(objects[3]);
    objects[3] = nullptr;
    // The list now holds 0, 1, 7, 3, 4, 5, 6, so position 1 is the disabled source.
    Manager::s_NextStopIndex = 1;
    Manager::Update(); // 7 / 8 + 1 = one check: position 1
    EXPECT_EQ(1, extensions[1]->stops);
    // The destroyed source lies outside this update's single check and waits its turn.
    EXPECT_EQ(0, extensions[3]->stops);
    // Retiring 1 moved the last, 6, into its place and gave 0, 6, 7, 3, 4, 5, so extension 3 is
    // still at position 3.
    Manager::s_NextStopIndex = 3;
    Manager::Update();
    EXPECT_EQ(1, extensions[3]->stops);
    // Seven less the two retired here.
    EXPECT_EQ(5, Listed().Count());
    EXPECT_EQ(0, extensions[0]->stops + extensions[4]->stops + extensions[5]->stops + extensions[6]->stops);
    // The fourth entry was nulled when its object was destroyed, so nothing is destroyed twice.
    for (GameObject* object : objects)
        if (object != nullptr)
            DestroyObjectHighLevel(object);
}
} // namespace audio_binding_tests
