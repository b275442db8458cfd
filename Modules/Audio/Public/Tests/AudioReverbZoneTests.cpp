/*
 * Checks how a reverb zone turns its preset and its own fields into FMOD reverb properties, and
 * how long its kit reverb lives. Init creates the reverb, the manager's Update refreshes it for
 * listed zones, and closing the sound system takes it away until a reload builds it again. The
 * zone's position comes from the game object that the fixture creates. Zones are locals, so a test
 * that lists one must remove it before returning.
 */
#include <gtest/gtest.h>

#include "Modules/Audio/Public/AudioReverbZone.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <cstring>

namespace audio_reverb_zone_tests
{
class AudioReverbZoneTest : public audio_test::AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        m_Object = CreateGameObject("Cave", "Transform", nullptr);
        m_Object->QueryComponent<Transform>()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    }
    void TearDown() override
    {
        // The object goes while the manager is still alive, the reverse of the order in SetUp.
        DestroyObjectHighLevel(m_Object);
        AudioManagerFixture::TearDown();
    }
    GameObject* m_Object = nullptr;
};

TEST_F(AudioReverbZoneTest, PresetsAndCustomRoomValues)
{
    AudioReverbZone zone(m_Object);
    // The zone's own values are set before the presets are read, so the table rows below also show
    // that a preset ignores them.
    zone.m_Room = -123;
    zone.m_DecayTime = 2.5f;
    zone.m_Reverb = 77;
    zone.m_Density = 42.0f;
    struct Case
    {
        int preset, environment, roomHF;
        float decayTime;
        unsigned int flags;
    };
    // The rows are the first preset, one in the middle and the last. In each of them the
    // environment is the preset number minus one.
    const Case cases[] = {{0, -1, -10000, 1.0f, 0x33F}, {5, 4, -6000, 0.5f, 0x3F}, {26, 25, -151, 7.56f, 0x1F}};
    for (const Case& c : cases)
    {
        const FMOD_REVERB_PROPERTIES p = zone.GetReverbProperty(c.preset);
        EXPECT_EQ(c.environment, p.Environment) << c.preset;
        EXPECT_EQ(c.roomHF, p.RoomHF) << c.preset;
        EXPECT_EQ(c.decayTime, p.DecayTime) << c.preset;
        EXPECT_EQ(c.flags, p.Flags) << c.preset;
        EXPECT_EQ(5000.0f, p.HFReference);
        EXPECT_EQ(1.0f, p.DecayLFRatio);
    }
    // Any other preset: the first row with the zone's own room values.
    for (int preset : {27, -1})
    {
        // 27 is one past the last preset and -1 is one before the first. Both must use the zone's
        // own values and not index outside the table.
        const FMOD_REVERB_PROPERTIES p = zone.GetReverbProperty(preset);
        EXPECT_EQ(-1, p.Environment);
        EXPECT_EQ(-123, p.Room);
        EXPECT_EQ(2.5f, p.DecayTime);
        EXPECT_EQ(77, p.Reverb);
        EXPECT_EQ(42.0f, p.Density);
        EXPECT_EQ(0x33Fu, p.Flags);
    }
}

TEST_F(AudioReverbZoneTest, InitPlacesTheKitReverbAndTheManagerRebuildsIt)
{
    AudioReverbZone zone(m_Object);
    zone.m_ReverbPreset = 5;
    zone.Init();
    FMOD::Reverb* reverb = zone.GetReverb();
    ASSERT_NE(nullptr, reverb);
    FMOD_REVERB_PROPERTIES stored = {};
    reverb->getProperties(&stored);
    const FMOD_REVERB_PROPERTIES expected = zone.GetReverbProperty(5);
    // Comparing the bytes covers every field of the structure, so a property that Init failed to
    // pass on shows up even if no check names it.
    EXPECT_EQ(0, std::memcmp(&expected, &stored, sizeof(stored)));
    EXPECT_EQ(2.0f, reverb->m_Position.y);
    // The test sets neither distance, so 10 and 15 are the values a new zone starts with.
    EXPECT_EQ(10.0f, reverb->m_MinDistance);
    EXPECT_EQ(15.0f, reverb->m_MaxDistance);
    bool active = false;
    reverb->getActive(&active);
    EXPECT_TRUE(active);

    // A listed zone is cleaned up with the sound system and made again after it.
    m_Audio->AddReverbZone(&zone);
    m_Audio->ShutdownReinitializeAndReload(2);
    EXPECT_NE(nullptr, zone.GetReverb());
    m_Audio->CloseFMOD();
    // The reverb belongs to the system that was just closed, so the zone must drop its pointer and
    // not keep one to a released object.
    EXPECT_EQ(nullptr, zone.GetReverb());
    m_Audio->RemoveReverbZone(&zone);
}

TEST_F(AudioReverbZoneTest, AListedZoneFollowsItsObjectEachFrame)
{
    AudioReverbZone zone(m_Object);
    zone.Init();
    m_Audio->AddReverbZone(&zone);
    m_Object->QueryComponent<Transform>()->SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    zone.m_MaxDistance = 30.0f;
    zone.m_ReverbPreset = 7;
    // Nothing is called on the zone after these changes. The manager's update alone has to pass on
    // the new position, distance and preset.
    m_Audio->Update();
    FMOD::Reverb* reverb = zone.GetReverb();
    ASSERT_NE(nullptr, reverb);
    EXPECT_EQ(4.0f, reverb->m_Position.x);
    EXPECT_EQ(6.0f, reverb->m_Position.z);
    EXPECT_EQ(30.0f, reverb->m_MaxDistance);
    FMOD_REVERB_PROPERTIES stored = {};
    reverb->getProperties(&stored);
    const FMOD_REVERB_PROPERTIES expected = zone.GetReverbProperty(7);
    EXPECT_EQ(0, std::memcmp(&expected, &stored, sizeof(stored)));
    m_Audio->RemoveReverbZone(&zone);
}

TEST_F(AudioReverbZoneTest, DisabledAudioMakesNoReverb)
{
    // The fixture has already started the kit, so Init could create a reverb here. It has to look
    // at the setting itself and decline.
    m_Audio->GetSettingsForWrite().m_DisableAudio = true;
    AudioReverbZone zone(m_Object);
    zone.Init();
    EXPECT_EQ(nullptr, zone.GetReverb());
    // The reverb pointer is null at this point, so the call must return before using it.
    zone.SetFMODValues(); // nothing to set
}
} // namespace audio_reverb_zone_tests
