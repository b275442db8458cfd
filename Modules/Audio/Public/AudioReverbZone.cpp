/*
 * Drives one reverb object of the FMOD library for a zone in the scene. Init creates the object
 * when audio is available, and SetFMODValues then copies the zone's position, distances and reverb
 * settings into it. GetReverbProperty supplies those settings, either as a row of the preset table
 * or from the zone's own members. Init, SetFMODValues and Cleanup share m_KitReverb, where null
 * means that no reverb exists. Cleanup releases the object, after which Init can create a new one.
 */
#include "Modules/Audio/Public/AudioReverbZone.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

// Indexed directly by the zone's preset number, so the order of the rows must not change. The
// second value of each row is its index minus one: row 0 holds -1 and row 26 holds 25. The values
// follow the member order of FMOD_REVERB_PROPERTIES, so swapping two of them can quietly change
// other properties. The row count must agree with the bound tested in GetReverbProperty.
const FMOD_REVERB_PROPERTIES kReverbPresets[27] = {
    {0,      -1,  1.0f,   -10000, -10000, 0,       1.0f,   1.0f, 1.0f, -2602,
     0.007f, 200, 0.011f, 0.25f,  0.0f,   5000.0f, 250.0f, 0.0f, 0.0f, 0x33F},
    {0,      0,   1.0f,   -1000, -100, 0,       1.49f,  0.83f,  1.0f,   -2602,
     0.007f, 200, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0,      1,   1.0f,   -1000, -6000, 0,       0.17f,  0.1f,   1.0f,   -1204,
     0.001f, 207, 0.002f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0,      2,  1.0f,   -1000, -454, 0,       0.4f,   0.83f,  1.0f,   -1646,
     0.002f, 53, 0.003f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0,      3,    1.0f,   -1000, -1200, 0,       1.49f,  0.54f,  1.0f,  -370,
     0.007f, 1030, 0.011f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 60.0f, 0x3F},
    {0,      4,     1.0f,   -1000, -6000, 0,       0.5f,   0.1f,   1.0f,   -1376,
     0.003f, -1104, 0.004f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0,      5,  1.0f,   -1000, -300, 0,       2.31f,  0.64f,  1.0f,   -711,
     0.012f, 83, 0.017f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0,     6,    1.0f,  -1000, -476, 0,       4.32f,  0.59f,  1.0f,   -789,
     0.02f, -289, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0,     7,  1.0f,   -1000, -500, 0,       3.92f,  0.7f,   1.0f,   -1230,
     0.02f, -2, 0.029f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0,      8,    1.0f,   -1000, 0,    0,       2.91f,  1.3f,   1.0f,   -602,
     0.015f, -302, 0.022f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1F},
    {0,     9,  1.0f,  -1000, -698, 0,       7.24f,  0.33f,  1.0f,   -1166,
     0.02f, 16, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0,     10,  1.0f,  -1000, -1000, 0,       10.05f, 0.23f,  1.0f,   -602,
     0.02f, 198, 0.03f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0,      11,    1.0f,  -1000, -4000, 0,       0.3f,   0.1f,   1.0f,   -1831,
     0.002f, -1630, 0.03f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0,      12,  1.0f,   -1000, -300, 0,       1.49f,  0.59f,  1.0f,   -1219,
     0.007f, 441, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0,      13,  1.0f,  -1000, -237, 0,       2.7f,   0.79f,  1.0f,   -1214,
     0.013f, 395, 0.02f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0,      14, 0.3f,   -1000, -270, 0,       1.49f,  0.86f,  1.0f,   -1204,
     0.007f, -4, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0,      15,   0.3f,   -1000, -3300, 0,       1.49f,  0.54f, 1.0f,   -2560,
     0.162f, -229, 0.088f, 0.25f, 0.0f,  5000.0f, 250.0f, 79.0f, 100.0f, 0x3F},
    {0,      16,    0.5f,   -1000, -800, 0,       1.49f,  0.67f, 1.0f,   -2273,
     0.007f, -1691, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 50.0f, 100.0f, 0x3F},
    {0,    17,    0.27f, -1000, -2500, 0,       1.49f,  0.21f, 1.0f,   -2780,
     0.3f, -1434, 0.1f,  0.25f, 0.0f,  5000.0f, 250.0f, 27.0f, 100.0f, 0x1F},
    {0,      18,  1.0f,   -1000, -1000, 0,       1.49f,  0.83f,  1.0f,   -10000,
     0.061f, 500, 0.025f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0,      19,    0.21f, -1000, -2000, 0,       1.49f,  0.5f,  1.0f,   -2466,
     0.179f, -1926, 0.1f,  0.25f, 0.0f,  5000.0f, 250.0f, 21.0f, 100.0f, 0x3F},
    {0,      20,    1.0f,   -1000, 0,    0,       1.65f,  1.5f,   1.0f,   -1363,
     0.008f, -1153, 0.012f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1F},
    {0,      21,   0.8f,   -1000, -1000, 0,       2.81f,  0.14f, 1.0f,  429,
     0.014f, 1023, 0.021f, 0.25f, 0.0f,  5000.0f, 250.0f, 80.0f, 60.0f, 0x3F},
    {0,      22,   1.0f,   -1000, -4000,  0,       1.49f,  0.1f,   1.0f,   -449,
     0.007f, 1700, 0.011f, 1.18f, 0.348f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0,      23,  0.5f,  -1000, 0,    0,       8.39f,  1.39f,  1.0f,   -115,
     0.002f, 985, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1F},
    {0,     24,   0.6f,  -1000, -400,  0,       17.23f, 0.56f,  1.0f,   -1713,
     0.02f, -613, 0.03f, 0.25f, 0.31f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1F},
    {0,     25,  0.5f,  -1000, -151, 0,       7.56f,  0.91f,  1.0f,   -626,
     0.02f, 774, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1F},
};

// Can be called again at any time: an existing reverb is kept, switched on and given the current
// values. Without a manager, with audio disabled or without an FMOD system it does nothing, and
// the zone stays without a reverb until a later call succeeds.
void AudioReverbZone::Init()
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->IsAudioDisabled() || audio->GetFMODSystem() == nullptr)
        return;
    FMOD::System* system = audio->GetFMODSystem();
    if (m_KitReverb == nullptr)
    {
        FMOD_RESULT result = system->createReverb(&m_KitReverb);
        if (result != FMOD_OK)
        {
            ErrorString(FMOD_ErrorString(result));
            // Null after a failure keeps the meaning of the pointer intact: the other methods skip
            // their work, and the next Init tries the creation again.
            m_KitReverb = nullptr;
            return;
        }
    }
    m_KitReverb->setActive(true);
    audio->FixMasterGroupRouting();
    // Needed on every Init, because a newly created reverb knows nothing of the zone's place,
    // range or preset.
    SetFMODValues();
    // FMOD processes 3D changes in its update, so this call comes after the values are set and
    // does not leave them waiting for the next regular update.
    system->update();
}

// Pushes the whole state each time, so any change of position, distance or preset needs just this
// one call. Before Init has made a reverb it has no effect, and nothing is lost, since Init calls
// it again.
void AudioReverbZone::SetFMODValues()
{
    if (m_KitReverb == nullptr)
        return;
    // A zone without a game object or without a Transform is placed at the world origin.
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponent<Transform>() : nullptr;
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const FMOD_VECTOR position = {p.x, p.y, p.z};
    // FMOD applies the reverb fully within the minimum distance and fades it out towards the
    // maximum.
    m_KitReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance);
    const FMOD_REVERB_PROPERTIES properties = GetReverbProperty(m_ReverbPreset);
    m_KitReverb->setProperties(&properties);
}

// Presets 0 to 26 return their table row unchanged, and the zone's own members are then ignored.
// Any other number, such as 27 or -1, selects the custom settings.
FMOD_REVERB_PROPERTIES AudioReverbZone::GetReverbProperty(int preset) const
{
    if (preset >= 0 && preset < 27)
        return kReverbPresets[preset];
    // Row 0 serves as the base because the zone overrides only part of the record. Instance,
    // Environment, EnvDiffusion, DecayLFRatio, the two modulation values and Flags stay as that
    // row has them. This is a copy, so the table itself is not changed.
    FMOD_REVERB_PROPERTIES custom = kReverbPresets[0];
    custom.Room = m_Room;
    custom.RoomHF = m_RoomHF;
    custom.RoomLF = m_RoomLF;
    custom.DecayTime = m_DecayTime;
    custom.DecayHFRatio = m_DecayHFRatio;
    custom.Reflections = m_Reflections;
    custom.ReflectionsDelay = m_ReflectionsDelay;
    custom.Reverb = m_Reverb;
    custom.ReverbDelay = m_ReverbDelay;
    custom.HFReference = m_HFReference;
    custom.LFReference = m_LFReference;
    custom.Diffusion = m_Diffusion;
    custom.Density = m_Density;
    return custom;
}

// Can be called repeatedly or without a successful Init, as a null pointer ends it at once.
void AudioReverbZone::Cleanup()
{
    if (m_KitReverb == nullptr)
        return;
    m_KitReverb->release();
    // Clearing the pointer stops a second release and keeps SetFMODValues from using the released
    // object; it also makes the next Init create a fresh one.
    m_KitReverb = nullptr;
}
