/*
 * Drives the audio effect code through two fake plug-ins whose callbacks write what they see into
 * s_Heard. A test points s_PluginA and s_PluginB at its own definitions, then asks for the
 * definitions or creates a DSP, and the lists are read again through PublishA and PublishB. It
 * then checks which calls reached the plug-in, the state it was handed and the buffers. SetUp
 * empties the recording and the lists before each test; s_Parameters is not reset there, so the
 * test that alters it restores it. The state in s_Heard is looked at before its unit is released.
 */
#include "Modules/Audio/Public/AudioEffectInternal.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Runtime/Misc/NativePluginRegistry.h"

#include <cstring>
#include <string>
#include <vector>

namespace audio_effect_tests
{
using namespace audio_test;

// What the fake plug-ins' callbacks saw.
struct Heard
{
    // Process leaves no entry here, so the expected lists do not depend on how many blocks are
    // mixed.
    std::vector<std::string> calls;
    // Set by Create and left as it is by Release, so it belongs to the unit created last.
    OrreryAudioEffectState* state = nullptr;
    std::vector<float> sideChainSeen; // the side-chain's first value at each process
    int createResult = 0;
    int parameterResult = 0;
};
Heard s_Heard;

int Create(OrreryAudioEffectState* state)
{
    s_Heard.calls.push_back("create");
    s_Heard.state = state;
    return s_Heard.createResult;
}
int Release(OrreryAudioEffectState*)
{
    s_Heard.calls.push_back("release");
    return 0;
}
int Reset(OrreryAudioEffectState*)
{
    s_Heard.calls.push_back("reset");
    return 0;
}
int Process(OrreryAudioEffectState* state, float*, float* out, unsigned int length, int, int outchannels)
{
    // -1 marks a block without a side-chain, which keeps it apart from a side-chain that was
    // cleared to 0.
    s_Heard.sideChainSeen.push_back(state->sidechainbuffer != nullptr ? state->sidechainbuffer[0] : -1.0f);
    for (unsigned int i = 0; i < length * unsigned(outchannels); ++i)
        out[i] = 0.25f;
    if (state->sidechainbuffer != nullptr)
        state->sidechainbuffer[0] = 7.0f; // what a sender would leave for the next block
    return 0;
}
int SetFloat(OrreryAudioEffectState*, int index, float value)
{
    // std::to_string prints a float with six decimals, so index 1 and value 20 give "set 1
    // 20.000000".
    s_Heard.calls.push_back("set " + std::to_string(index) + " " + std::to_string(value));
    return s_Heard.parameterResult;
}

OrreryAudioParameterDefinition s_Parameters[2] = {
    {"Gain", "dB", "Output level", -80.0f, 10.0f, -3.0f, {}},
    {"Wet", "%", nullptr, 0.0f, 100.0f, 50.0f, {}},
};

// The result is a value, but the plug-in lists take pointers, so a test keeps its definitions in
// locals that live as long as the lists are read.
OrreryAudioEffectDefinition MakeDefinition(const char* name, uint64_t flags = 0)
{
    OrreryAudioEffectDefinition definition;
    // Zeroing first leaves the fields not set below null or 0. Together with the size - 1 in
    // strncpy it also keeps a name that is too long terminated.
    std::memset(&definition, 0, sizeof(definition));
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.flags = flags;
    definition.create = Create;
    definition.release = Release;
    definition.reset = Reset;
    definition.process = Process;
    definition.setfloatparameter = SetFloat;
    definition.numparameters = 2;
    definition.paramdefs = s_Parameters;
    return definition;
}

// Two plug-ins; each publishes the definitions its list holds.
std::vector<OrreryAudioEffectDefinition*> s_PluginA, s_PluginB;
// Hands out the vector's own storage, read afresh at each call. Assigning a new list to s_PluginA
// is therefore all a test does to add or withdraw effects; the pointer holds only until that
// assignment.
int PublishA(OrreryAudioEffectDefinition*** definitions)
{
    *definitions = s_PluginA.data();
    return static_cast<int>(s_PluginA.size());
}
int PublishB(OrreryAudioEffectDefinition*** definitions)
{
    *definitions = s_PluginB.data();
    return static_cast<int>(s_PluginB.size());
}

class AudioEffectTest : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        s_Heard = Heard();
        s_PluginA.clear();
        s_PluginB.clear();
        OrreryPluginRegistry::Plugin a, b;
        a.audioEffectDefinitions = PublishA;
        b.audioEffectDefinitions = PublishB;
        GetOrreryPluginRegistry().AddPlugin(a);
        GetOrreryPluginRegistry().AddPlugin(b);
    }
    void TearDown() override
    {
        // The registry outlives the fixture. Without this, each test would add two more plug-ins
        // on top of the earlier ones.
        GetOrreryPluginRegistry().RemoveAllPlugins();
        AudioManagerFixture::TearDown();
    }
    // Lists the definitions in the order they are held. An entry without a description is one of
    // the kit's own types and shows as "builtin" with its number. The lookup takes in the current
    // plug-in lists, so tests call this again after changing them.
    std::vector<std::string> Names()
    {
        unsigned int count = 0;
        AudioEffectInternalDefinition** definitions = GetAudioEffectDefinitions(&count);
        std::vector<std::string> names;
        for (unsigned int i = 0; i < count; ++i)
            names.push_back(definitions[i]->m_Description.Get() != nullptr
                                ? definitions[i]->m_Description->m_Definition.name
                                : "builtin " + std::to_string(definitions[i]->m_BuiltinType));
        return names;
    }
    // Built-in entries are passed over, as they have no description to compare. The result is good
    // only until the plug-in lists change, because the next lookup may drop the definition.
    AudioEffectInternalDefinition* Find(const char* name)
    {
        unsigned int count = 0;
        AudioEffectInternalDefinition** definitions = GetAudioEffectDefinitions(&count);
        for (unsigned int i = 0; i < count; ++i)
            if (definitions[i]->m_Description.Get() != nullptr &&
                std::strcmp(definitions[i]->m_Description->m_Definition.name, name) == 0)
                return definitions[i];
        return nullptr;
    }
    FMOD::DSP* Create(const char* name, float* sideChain = nullptr, OrreryAudioSpatializerData** spatializer = nullptr)
    {
        AudioEffectInternalDefinition* definition = Find(name);
        return definition != nullptr
                   ? definition->CreateDSP(m_Audio->GetFMODSystem(), &m_EffectData, sideChain, nullptr, spatializer)
                   : nullptr;
    }
    int m_EffectData = 0;
};

TEST_F(AudioEffectTest, OneNamePublishedTwiceIsOneDefinitionAndVanishedPluginEffectsAreDropped)
{
    OrreryAudioEffectDefinition gain = MakeDefinition("Gain"), echo = MakeDefinition("Echo"),
                                gainAgain = MakeDefinition("Gain");
    s_PluginA = {&gain, &echo};
    s_PluginB = {&gainAgain};
    // An entry that no plug-in publishes. It has to stay through each refresh below, while plug-in
    // entries come and go.
    m_Audio->GetAudioEffectInternalDefinitions().push_back(
        ORRERY_NEW(AudioEffectInternalDefinition, kMemAudio)(int(FMOD_DSP_TYPE_MIXER)));
    EXPECT_EQ((std::vector<std::string>{"builtin 1", "Gain", "Echo"}), Names());
    EXPECT_EQ(1024u, m_Audio->GetAudioEffectInternalDefinitions().capacity());

    // A DSP keeps its description after the definition is gone.
    FMOD::DSP* dsp = Create("Gain");
    ASSERT_NE(nullptr, dsp);
    // "Gain" has to leave both lists, since either plug-in alone would keep the name published.
    s_PluginA = {&echo};
    s_PluginB.clear();
    EXPECT_EQ((std::vector<std::string>{"builtin 1", "Echo"}), Names());
    // The DSP was made from a definition that is now dropped, yet this call must still reach
    // SetFloat and the release must reach Release.
    EXPECT_EQ(FMOD_OK, dsp->setParameter(1, 20.0f));
    EXPECT_EQ(FMOD_OK, dsp->release());
    EXPECT_EQ((std::vector<std::string>{"create", "set 1 20.000000", "release"}), s_Heard.calls);

    // The last entry moves into the place of a removed one.
    OrreryAudioEffectDefinition chorus = MakeDefinition("Chorus");
    s_PluginA = {&echo, &chorus};
    EXPECT_EQ((std::vector<std::string>{"builtin 1", "Echo", "Chorus"}), Names());
    s_PluginA = {&chorus};
    EXPECT_EQ((std::vector<std::string>{"builtin 1", "Chorus"}), Names());
    AudioEffectInternalDefinition* builtin = m_Audio->GetAudioEffectInternalDefinitions()[0];
    FMOD::DSP* mixer = builtin->CreateDSP(m_Audio->GetFMODSystem(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, mixer);
    mixer->release();

    m_Audio->GetSettingsForWrite().m_DisableAudio = true;
    unsigned int count = 5;
    EXPECT_EQ(nullptr, GetAudioEffectDefinitions(&count));
    EXPECT_EQ(0u, count);
}

TEST_F(AudioEffectTest, TheKitSeesTheParametersAndCallsReachThePluginWithItsState)
{
    OrreryAudioEffectDefinition gain = MakeDefinition("Gain");
    s_PluginA = {&gain};
    // Sets the lowest master flag and keeps the others, so that the new state has something to
    // pick up: the check of its low two bits expects 1.
    g_AudioMasterDSPInternal.flags.store(g_AudioMasterDSPInternal.flags.load() | 1u);
    FMOD::DSP* dsp = Create("Gain");
    ASSERT_NE(nullptr, dsp);
    int count = 0;
    dsp->getNumParameters(&count);
    EXPECT_EQ(2, count);
    // The kit's copy of the parameters does not depend on the plug-in's array.
    s_Parameters[0].defaultval = 99.0f;
    // The default became 99 in the plug-in's array after creation, and this lookup reads the lists
    // again. The copy must still say -3.
    AudioEffectInternalDescription* description = Find("Gain")->m_Description.Get();
    const FMOD_DSP_PARAMETERDESC& first = description->m_FMODDesc.paramdesc[0];
    EXPECT_EQ((std::vector<float>{-80.0f, 10.0f, -3.0f}), (std::vector<float>{first.min, first.max, first.defaultval}));
    EXPECT_EQ(-3.0f, description->m_Definition.paramdefs[0].defaultval);
    s_Parameters[0].defaultval = -3.0f;
    EXPECT_STREQ("Gain", first.name);
    EXPECT_STREQ("dB", description->m_FMODDesc.paramdesc[0].label);
    EXPECT_STREQ("Output level", description->m_FMODDesc.paramdesc[0].description);
    // EXPECT_STREQ compares text and EXPECT_NE compares addresses: the same words must lie in
    // memory of their own.
    EXPECT_NE(s_Parameters[0].description, description->m_FMODDesc.paramdesc[0].description);
    EXPECT_EQ(nullptr, description->m_FMODDesc.paramdesc[1].description);
    EXPECT_NE(s_Parameters, description->m_Definition.paramdefs);

    const OrreryAudioEffectState* state = s_Heard.state;
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(80u, state->structsize);
    EXPECT_EQ(0x10400u, state->hostapiversion);
    EXPECT_EQ(&m_EffectData, state->effectdata);
    EXPECT_EQ(&g_AudioMasterDSPInternal, state->internal);
    EXPECT_EQ(m_Audio->GetDSPSampleRate(), int(state->samplerate));
    EXPECT_EQ(1u, state->flags & 3u);
    EXPECT_EQ(nullptr, state->spatializerdata);

    EXPECT_EQ(FMOD_OK, dsp->reset());
    s_Heard.parameterResult = 3; // a plug-in's failure reaches the kit as unsupported
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, dsp->setParameter(0, 1.5f));
    dsp->release();
    EXPECT_EQ((std::vector<std::string>{"create", "reset", "set 0 1.500000", "release"}), s_Heard.calls);
}

TEST_F(AudioEffectTest, ASpatializerGetsIdentityMatricesAndRefusedCreationsGiveNoDSP)
{
    OrreryAudioEffectDefinition spatializer = MakeDefinition("Space", kOrreryAudioEffectDefinitionFlags_IsSpatializer);
    OrreryAudioEffectDefinition decoder =
        MakeDefinition("Decode", kOrreryAudioEffectDefinitionFlags_IsAmbisonicDecoder);
    OrreryAudioEffectDefinition plain = MakeDefinition("Plain");
    s_PluginA = {&spatializer, &decoder, &plain};

    OrreryAudioSpatializerData* data = nullptr;
    FMOD::DSP* dsp = Create("Space", nullptr, &data);
    ASSERT_NE(nullptr, dsp);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(data, s_Heard.state->spatializerdata);
    for (int i = 0; i < 16; ++i)
    {
        // In a flat 4 × 4 matrix the diagonal lies at 0, 5, 10 and 15, the indices divisible by 5.
        const float identity = i % 5 == 0 ? 1.0f : 0.0f;
        EXPECT_EQ(identity, data->listenermatrix[i]) << i;
        EXPECT_EQ(identity, data->sourcematrix[i]) << i;
    }
    EXPECT_EQ(0.0f, data->spatialblend);
    dsp->release();

    data = nullptr;
    dsp = Create("Plain", nullptr, &data);
    ASSERT_NE(nullptr, dsp);
    EXPECT_EQ(nullptr, data);
    dsp->release();

    dynamic_array<AudioEffectInternalDefinition*> found(kMemAudio);
    // One matching flag is enough: "Space" and "Decode" each have one of the two, and "Plain" with
    // neither is left out. The order is that of publication.
    GetAudioSpatializerDefinitions(found, kOrreryAudioEffectDefinitionFlags_IsSpatializer |
                                              kOrreryAudioEffectDefinitionFlags_IsAmbisonicDecoder);
    ASSERT_EQ(2u, found.size());
    EXPECT_STREQ("Space", found[0]->m_Description->m_Definition.name);
    EXPECT_STREQ("Decode", found[1]->m_Description->m_Definition.name);

    // A plug-in that refuses to create, and a kit type the kit does not have.
    s_Heard = Heard();
    // The log was just emptied, so the single "create" expected below also shows that a refused
    // unit gets no release call.
    s_Heard.createResult = 1;
    EXPECT_EQ(nullptr, Create("Space", nullptr, &data));
    EXPECT_EQ(std::vector<std::string>{"create"}, s_Heard.calls);
    AudioEffectInternalDefinition unknownType(1234);
    EXPECT_EQ(nullptr, unknownType.CreateDSP(m_Audio->GetFMODSystem(), nullptr, nullptr, nullptr, nullptr));
}

TEST_F(AudioEffectTest, ASideChainTargetClearsItsBufferAfterEachBlockAndBeforeOneAfterAGap)
{
    OrreryAudioEffectDefinition target = MakeDefinition("Duck", kOrreryAudioEffectDefinitionFlags_IsSideChainTarget);
    OrreryAudioEffectDefinition silent = MakeDefinition("Silent");
    silent.process = nullptr;
    s_PluginA = {&target, &silent};
    std::vector<float> sideChain(64 * 2, 3.0f);
    FMOD::DSP* dsp = Create("Duck", sideChain.data());
    ASSERT_NE(nullptr, dsp);
    EXPECT_EQ(uint32_t(kOrreryAudioEffectStateFlags_IsSideChainTarget), s_Heard.state->flags & 8u);

    // The tick is shared with the mixer and readAt overwrites it, so it is put back at the end.
    const uint64_t savedTick = g_AudioMasterDSPInternal.tick.load();
    std::vector<float> in(64 * 2, 0.5f), out(64 * 2, 0.0f);
    // A kit state built by hand lets the test call the read callback directly, at ticks of its
    // choosing.
    FMOD_DSP_STATE kitState = {dsp, nullptr};
    const auto readAt = [&](uint64_t tick)
    {
        g_AudioMasterDSPInternal.tick.store(tick);
        return OrreryAudioEffect_InternalReadCallback(&kitState, in.data(), out.data(), 64, 2, 2);
    };
    // The first block follows a gap (from tick 0): cleared first. Then blocks in
    // a row see what the sender left, cleared after; a jump clears first again.
    EXPECT_EQ(FMOD_OK, readAt(1000));
    // Stands in for a sender's write between two blocks. Tick 1064 is 1000 + 64, the length of one
    // block, so the blocks join up and Process sees the 5.
    sideChain[0] = 5.0f;
    EXPECT_EQ(FMOD_OK, readAt(1064));
    sideChain[0] = 6.0f;
    EXPECT_EQ(FMOD_OK, readAt(1128));
    sideChain[0] = 9.0f;
    // After 1128 the next block in a row would be at 1192. 2000 is a gap, so the 9 is cleared
    // before Process runs and 0 is seen.
    EXPECT_EQ(FMOD_OK, readAt(2000));
    EXPECT_EQ((std::vector<float>{0.0f, 5.0f, 6.0f, 0.0f}), s_Heard.sideChainSeen);
    EXPECT_EQ(7.0f, sideChain[0]);          // the last block was cleared before, not after
    EXPECT_EQ(0.0f, sideChain[64 * 2 - 1]); // length × in channels floats
    EXPECT_EQ(0.25f, out[64 * 2 - 1]);
    EXPECT_EQ(2000u, s_Heard.state->prevdsptick);
    dsp->release();

    // Without a process callback the read writes nothing and succeeds.
    FMOD::DSP* quiet = Create("Silent");
    ASSERT_NE(nullptr, quiet);
    std::fill(out.begin(), out.end(), -1.0f);
    kitState.instance = quiet;
    EXPECT_EQ(FMOD_OK, readAt(3000));
    EXPECT_EQ(-1.0f, out[0]);
    quiet->release();
    // A unit whose state is gone answers invalid handle.
    FMOD_DSP_DESCRIPTION bare = {};
    // Made straight from the kit with an empty description, so it carries no effect state for the
    // callback to find.
    FMOD::DSP* stateless = nullptr;
    ASSERT_EQ(FMOD_OK, m_Audio->GetFMODSystem()->createDSP(&bare, &stateless));
    kitState.instance = stateless;
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, readAt(3064));
    stateless->release();
    g_AudioMasterDSPInternal.tick.store(savedTick);
}

TEST_F(AudioEffectTest, AnEffectOnTheMasterGroupProcessesTheMix)
{
    OrreryAudioEffectDefinition constant = MakeDefinition("Constant");
    s_PluginA = {&constant};
    FMOD::DSP* dsp = Create("Constant");
    ASSERT_NE(nullptr, dsp);
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(FMOD_OK, m_Audio->GetFMODSystem()->getMasterChannelGroup(&master));
    // Here the kit calls the effect itself during the mix, unlike the direct calls above. The test
    // plays no sound, so the 0.25 comes from Process.
    ASSERT_EQ(FMOD_OK, master->addDSP(dsp, nullptr));
    Mix(2);
    const std::vector<float> output = Output();
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(0.25f, output.back());
    EXPECT_EQ(s_Heard.state->currdsptick, s_Heard.state->prevdsptick);
    EXPECT_GT(s_Heard.state->currdsptick, 0u);
    dsp->release();
}
// Each case stores two names in the settings and compares the definition found, and the name
// reported, for each kind. A matching name is not enough: the definition must also carry the flag
// asked for.
TEST_F(AudioEffectTest, TheSettingsChooseTheFirstAvailableEffectOfTheirNameAndKind)
{
    OrreryAudioEffectDefinition plainOrbit = MakeDefinition("Orbit");
    OrreryAudioEffectDefinition orbit = MakeDefinition("Orbit3D", kOrreryAudioEffectDefinitionFlags_IsSpatializer);
    OrreryAudioEffectDefinition both =
        MakeDefinition("Sphere", kOrreryAudioEffectDefinitionFlags_IsSpatializer |
                                     kOrreryAudioEffectDefinitionFlags_IsAmbisonicDecoder);
    s_PluginA = {&plainOrbit, &orbit, &both};
    struct Case
    {
        const char* spatializer;
        const char* decoder;
        const char* foundSpatializer; // "" for none
        const char* foundDecoder;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"Orbit", "Orbit", "", ""},               // published, but not a spatializer or decoder
        {"Orbit3D", "Orbit3D", "Orbit3D", ""},    // a spatializer only
        {"Sphere", "Sphere", "Sphere", "Sphere"}, // both kinds
        {"orbit3d", "Nowhere", "", ""},           // names match exactly
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.spatializer);
        m_Audio->GetSettingsForWrite().m_SpatializerPlugin = c.spatializer;
        m_Audio->GetSettingsForWrite().m_AmbisonicDecoderPlugin = c.decoder;
        // Depends on a name being set, not on its being found: "Orbit" counts as required although
        // no spatializer has that name.
        EXPECT_EQ(*c.spatializer != '\0', m_Audio->RequiresCustomSpatializer());
        AudioEffectInternalDefinition* spatializer = m_Audio->GetCurrentSpatializerDefinition();
        AudioEffectInternalDefinition* decoder =
            m_Audio->GetCurrentAmbisonicDefinition(kOrreryAudioEffectDefinitionFlags_IsAmbisonicDecoder);
        EXPECT_EQ(c.foundSpatializer,
                  std::string(spatializer != nullptr ? spatializer->m_Description->m_Definition.name : ""));
        EXPECT_EQ(c.foundDecoder, std::string(decoder != nullptr ? decoder->m_Description->m_Definition.name : ""));
        // The reported name is that of the definition found, not of the setting: for "Orbit" it is
        // empty.
        EXPECT_EQ(c.foundSpatializer, std::string(m_Audio->GetCurrentSpatializerDefinitionName().c_str()));
        EXPECT_EQ(
            c.foundDecoder,
            std::string(m_Audio->GetCurrentAmbisonicDefinitionName(kOrreryAudioEffectDefinitionFlags_IsAmbisonicDecoder)
                            .c_str()));
    }
}
} // namespace audio_effect_tests
