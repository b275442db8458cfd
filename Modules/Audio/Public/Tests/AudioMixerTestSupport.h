/*
 * Turns brace-written specs into the pointer-linked constants the mixer reads, and plays test
 * signals through the result. The blob constructor walks groups, effects, snapshots, exposed
 * parameters and plugin names in turn, carving each array from one fixed buffer and storing its
 * address in the root constant. Values are tied together only by index, so specs must agree on the
 * numbering of groups, effects and snapshot values. The fixture plays a constant signal into a
 * chosen channel group, so a gain anywhere on the path can be read from a single output sample.
 */
#pragma once
// Test support for the mixer: mixer constants laid out in one block, as a
// loaded blob would be, from short descriptions of groups, effects and
// snapshots.
//
//   ConstantBlob blob({{"Master", -1}, {"Music", 0}}, {}, {{{0.0f, 1.0f, -6.0f, 1.0f}}});
//   CreateAudioMixerMemory(blob.Get(), system, heap, 0, false);
//   MixerFixture: PlayDC(group) plays a looping DC of kDC; Heard(b) is the mix in block b.
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace audio_mixer_test
{
using namespace audio::mixer;

// Group g's volume is value 2g, its pitch value 2g + 1; effect parameters follow.
struct GroupSpec
{
    // Left implicit so that {"Music", 0} works inside a braced list. The parent is an index into
    // the same list, with -1 for the root.
    GroupSpec(const char* n, int p, uint8_t m = 0, uint8_t s = 0) : name(n), parent(p), mute(m), solo(s) {}
    const char* name;
    int parent;
    uint8_t mute;
    uint8_t solo;
    uint8_t bypassEffects = 0;
};

struct EffectSpec
{
    // The indices default to -1, meaning none: {kEffectReceive, 2} is an effect on group 2 with no
    // send target and no wet level.
    EffectSpec(int t, uint32_t g, int send = -1, int wet = -1, std::vector<uint32_t> p = {})
        : type(t), group(g), sendTarget(send), wetIndex(wet), parameters(std::move(p))
    {
    }
    int type;
    uint32_t group;
    int sendTarget;
    int wetIndex;
    // Positions in each snapshot's values, not the values themselves. With one group, values 0 and
    // 1 are taken, so the first effect parameter is 2.
    std::vector<uint32_t> parameters;
    // Not reachable through the constructor; a test that needs it must assign it before building
    // the blob.
    int dryGain = -1;
};

struct SnapshotSpec
{
    // The two override lists run in parallel: {2} with {kTransitionLinear} gives value 2 a linear
    // curve whatever the snapshot's own transition is.
    SnapshotSpec(std::vector<float> v, uint32_t t = 0, std::vector<uint32_t> indices = {},
                 std::vector<uint32_t> types = {})
        : values(std::move(v)), transition(t), overrideIndices(std::move(indices)), overrideTypes(std::move(types))
    {
    }
    std::vector<float> values;
    uint32_t transition;
    std::vector<uint32_t> overrideIndices;
    std::vector<uint32_t> overrideTypes;
};

// A constant laid out in one block, as a loaded blob would be.
class ConstantBlob
{
public:
    // Specs are only read here. Names and arrays are copied into the buffer, so temporaries may be
    // passed.
    ConstantBlob(const std::vector<GroupSpec>& groups, const std::vector<EffectSpec>& effects,
                 const std::vector<SnapshotSpec>& snapshots, uint32_t sideChains = 0,
                 const std::vector<uint32_t>& exposed = {}, const std::vector<std::string>& pluginNames = {})
        : m_Bytes(65536)
    {
        m_Constant = Take<AudioMixerConstant>(1);
        AudioMixerConstant& c = *m_Constant;
        c.groupCount = uint32_t(groups.size());
        GroupConstant* g = Take<GroupConstant>(groups.size());
        AudioMixerGUID* guids = Take<AudioMixerGUID>(groups.size());
        std::string names;
        for (size_t i = 0; i < groups.size(); ++i)
        {
            // Group 2 gets volume index 4 and pitch index 5. The initialisers are positional and
            // must follow the field order of GroupConstant.
            g[i] = {groups[i].parent,
                    uint32_t(2 * i),
                    uint32_t(2 * i + 1),
                    groups[i].mute,
                    groups[i].solo,
                    groups[i].bypassEffects,
                    0};
            guids[i] = Guid(uint32_t(i));
            // Names are packed back to back, as in "Master\0Sub\0", in group order, so the
            // position of a name in the run is its group's index.
            names += groups[i].name;
            names.push_back('\0');
        }
        c.groups.Reset(g);
        c.groupGUIDs.Reset(guids);
        c.groupNames.Reset(String(names));
        c.effectCount = uint32_t(effects.size());
        EffectConstant* e = Take<EffectConstant>(effects.size());
        for (size_t i = 0; i < effects.size(); ++i)
        {
            e[i].type = effects[i].type;
            e[i].groupIndex = effects[i].group;
            e[i].sendTargetEffectIndex = effects[i].sendTarget;
            e[i].wetLevelParameterIndex = effects[i].wetIndex;
            e[i].dryGainEffectIndex = effects[i].dryGain;
            e[i].parameterCount = uint32_t(effects[i].parameters.size());
            e[i].parameterIndices.Reset(Copy(effects[i].parameters));
        }
        c.effects.Reset(e);
        c.numSideChainBuffers = sideChains;
        c.snapshotCount = uint32_t(snapshots.size());
        SnapshotConstant* s = Take<SnapshotConstant>(snapshots.size());
        for (size_t i = 0; i < snapshots.size(); ++i)
        {
            s[i].valueCount = uint32_t(snapshots[i].values.size());
            s[i].values.Reset(Copy(snapshots[i].values));
            s[i].transitionType = snapshots[i].transition;
            // The count comes from the indices alone, so overrideTypes needs at least as many
            // entries.
            s[i].overrideCount = uint32_t(snapshots[i].overrideIndices.size());
            s[i].overrideParameterIndices.Reset(Copy(snapshots[i].overrideIndices));
            s[i].overrideTransitionTypes.Reset(Copy(snapshots[i].overrideTypes));
        }
        c.snapshots.Reset(s);
        c.exposedParameterCount = uint32_t(exposed.size());
        c.exposedParameterIndices.Reset(Copy(exposed));
        std::string plugins;
        for (const std::string& name : pluginNames)
            plugins += name + '\0';
        // Without plugin names the pointer stays null instead of pointing at an empty string.
        c.pluginEffectNames.Reset(plugins.empty() ? nullptr : String(plugins));
    }
    const AudioMixerConstant& Get() const { return *m_Constant; }
    // Derived from the index alone, so a test can also ask for a group the blob lacks: Guid(9)
    // matches nothing in a blob of four groups.
    static AudioMixerGUID Guid(uint32_t group) { return {{0x1000u + group, 2u, 3u, 4u}}; }

private:
    // Hands out the next zeroed stretch of the buffer. A count of 0 uses no space, so the
    // following call may return the same address.
    template <class T> T* Take(size_t count)
    {
        // Rounds up to a multiple of 16 to keep each array aligned: 20 becomes 32, while 32 stays
        // 32.
        m_Used = (m_Used + 15) & ~size_t(15);
        T* at = reinterpret_cast<T*>(m_Bytes.data() + m_Used);
        m_Used += sizeof(T) * count;
        EXPECT_LE(m_Used, m_Bytes.size());
        std::memset(static_cast<void*>(at), 0, sizeof(T) * count);
        return at;
    }
    template <class T> T* Copy(const std::vector<T>& values)
    {
        if (values.empty())
            return nullptr;
        T* at = Take<T>(values.size());
        // A bytewise copy, so T has to be trivially copyable.
        std::memcpy(at, values.data(), sizeof(T) * values.size());
        return at;
    }
    char* String(const std::string& text)
    {
        // The extra byte stays zero and ends the text. Using size() rather than a C string length
        // keeps the nulls between packed names.
        char* at = Take<char>(text.size() + 1);
        std::memcpy(at, text.data(), text.size());
        return at;
    }

    // Sized once and not grown afterwards, because the constant and its arrays are addressed by
    // pointers into it.
    std::vector<uint8_t> m_Bytes;
    size_t m_Used = 0;
    AudioMixerConstant* m_Constant = nullptr;
};

const float kHalfDb = -6.0205999f; // an amplitude of one half
const float kDC = 0.5f;

class MixerFixture : public audio_test::AudioManagerFixture
{
protected:
    void TearDown() override
    {
        // Sounds belong to the FMOD system, so they are released before the base fixture's
        // teardown.
        for (FMOD::Sound* sound : m_Sounds)
            sound->release();
        AudioManagerFixture::TearDown();
    }
    FMOD::System* System() { return m_Audio->GetFMODSystem(); }
    // A looping mono DC sound of value kDC played into a channel group.
    FMOD::Channel* PlayDC(FMOD::ChannelGroup* group)
    {
        // Static, so the one-second file is written on the first call and reused by later ones.
        static const std::string path =
            audio_test::WriteTempWav("mixer-dc.wav", std::vector<float>(48000, kDC), 1, 48000);
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(FMOD_OK,
                  System()->createSound(path.c_str(), FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL | FMOD_2D, nullptr, &sound));
        m_Sounds.push_back(sound);
        FMOD::Channel* channel = nullptr;
        // Starts paused, so nothing is heard through the default group before the channel has been
        // moved to the requested one.
        EXPECT_EQ(FMOD_OK, System()->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        channel->setChannelGroup(group);
        channel->setPaused(false);
        return channel;
    }
    // The left sample in the middle of block `block` of the mix.
    float Heard(unsigned int block) { return Output()[size_t(block) * 2048 + 1000]; }

    // Stopping a channel does not release its sound; each one is held here until TearDown.
    std::vector<FMOD::Sound*> m_Sounds;
};
} // namespace audio_mixer_test
