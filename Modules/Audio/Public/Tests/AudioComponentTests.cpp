/*
 * Tests audio sources, listeners, built-in filters and plug-in effects by playing real sound
 * through the mixer and comparing samples with values worked out by hand. The fixture writes a
 * constant-level clip, so an expected sample is a plain product of gains. The usual path is to
 * build a source, call Play, run the manager's Update so that the start is scheduled, mix some
 * blocks and read the last one. Fake plug-ins talk to the tests through file-level variables.
 * Other tests load hand-written records of older layouts and check the converted settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioEffectInternal.h"
#include "Modules/Audio/Public/AudioFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Interfaces/Tests/NullPhysics.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/NativePluginRegistry.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

namespace audio_component_tests
{
// Shares one clip and one listener among the sources of a test. The clip holds 0.5 throughout, so
// the level a test reads does not depend on which frame it picks once the sound has settled.
class AudioComponentTest : public audio_test::AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        // Three seconds of mono at 48000 Hz, which is longer than what the tests mix from one
        // Play; the longest run is 40 blocks of 1024 frames, about 0.85 s.
        std::string path = audio_test::WriteTempWav("component-dc.wav", std::vector<float>(3 * 48000, 0.5f), 1, 48000);
        m_Clip = Object::Produce<AudioClip>();
        m_Clip->Reset();
        // The settings repeat the rate, channel count and length of the file just written. They
        // are set before AwakeFromLoad so that loading sees them together with the path.
        m_Clip->m_Settings.m_Frequency = 48000;
        m_Clip->m_Settings.m_Channels = 1;
        m_Clip->m_Settings.m_Length = 3.0f;
        m_Clip->m_Resource.m_Source = path.c_str();
        m_Clip->AwakeFromLoad(kDidLoadFromDisk);
        m_ListenerObject = CreateGameObject("Listener", "Transform", "AudioListener", nullptr);
    }
    void TearDown() override
    {
        // Sources go first because they refer to the clip, and the audio manager is shut down
        // last, after everything that was registered with it.
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        DestroyObjectHighLevel(m_ListenerObject);
        DestroySingleObject(m_Clip);
        AudioManagerFixture::TearDown();
    }
    // Builds a source that plays m_Clip and belongs to the fixture, which destroys it in TearDown.
    // A test may therefore call this repeatedly, but has to stop a source that should not be heard
    // in the next case.
    AudioSource* Source(const Vector3f& position, bool threeD)
    {
        GameObject* go = CreateGameObject("Source", "Transform", "AudioSource", nullptr);
        m_Objects.push_back(go);
        go->QueryComponent<Transform>()->SetPosition(position);
        AudioSource* source = go->QueryComponent<AudioSource>();
        // The first key of the pan level curve is the blend between 2D and 3D: at 0 distance
        // leaves the volume alone, at 1 the rolloff applies in full.
        source->m_PanLevelCustomCurve.GetKey(0).value = threeD ? 1.0f : 0.0f;
        source->SetAudioClip(m_Clip);
        return source;
    }
    // The left sample of the last mixed block's frame `frame`.
    float LastBlockLeft(unsigned int frame)
    {
        // Output holds everything mixed so far as interleaved stereo, and a block is 1024 frames
        // or 2048 floats. Frame 100 of the last block is thus at size - 2048 + 200, with the right
        // sample one further. At least one block must have been mixed.
        std::vector<float> out = Output();
        return out[out.size() - 2048 + frame * 2];
    }

    // Turns and moves the listener and the source, so that neither matrix is an
    // identity nor the other's inverse, and updates once.
    void TurnListenerAndSource(AudioSource& source)
    {
        // With the listener moved and turned by 90 degrees about y, and the source tilted by 30
        // degrees about x, a swapped, inverted or stale matrix gives a different point in
        // ExpectMatrices.
        Transform& listener = *m_ListenerObject->QueryComponent<Transform>();
        listener.SetPosition(Vector3f(3.0f, 1.0f, 0.0f));
        listener.SetRotation(EulerToQuaternion(Vector3f(0.0f, Deg2Rad(90.0f), 0.0f), math::kOrderZXY));
        source.QueryComponent<Transform>()->SetRotation(
            EulerToQuaternion(Vector3f(Deg2Rad(30.0f), 0.0f, 0.0f), math::kOrderZXY));
        // The plug-in data is refreshed by the manager's update, so the new transforms show in the
        // matrices only after this call.
        m_Audio->Update();
    }
    // A plug-in record carries the source's local-to-world matrix and the
    // listener's world-to-local one (the source's own when there is no listener).
    void ExpectMatrices(const float* listenerMatrix, const float* sourceMatrix, AudioSource& source, bool withListener)
    {
        // Compares what the matrices do rather than their elements: the point (0, 0, 1) is sent
        // through each matrix and through the transform it should equal. That covers the
        // translation and the z axis; the transforms must not change between the last update and
        // this call.
        Transform& at = *source.QueryComponent<Transform>();
        const Vector3f ahead(0.0f, 0.0f, 1.0f);
        Vector3f expected = at.TransformPoint(ahead);
        Vector3f got = Matrix4x4f(sourceMatrix).MultiplyPoint3(ahead);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(expected[i], got[i], 1e-5f) << "source matrix, axis " << i;
        expected = withListener ? m_ListenerObject->QueryComponent<Transform>()->InverseTransformPoint(ahead)
                                : at.TransformPoint(ahead);
        got = Matrix4x4f(listenerMatrix).MultiplyPoint3(ahead);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(expected[i], got[i], 1e-5f) << "listener matrix, axis " << i;
    }

    AudioClip* m_Clip = nullptr;
    GameObject* m_ListenerObject = nullptr;
    // Sources made by Source(), in order of creation. The listener is kept apart from them because
    // it is destroyed after them.
    std::vector<GameObject*> m_Objects;
};

TEST_F(AudioComponentTest, ASourceTwiceAsFarMixesAtHalfTheAmplitude)
{
    // The listener stands at the origin, so the z coordinate is the distance. The gain is 1 /
    // distance: at 10 m the expected sample is 0.5 * 0.1 * kCentreGain.
    struct Case
    {
        float distance;
        float gain;
    } cases[] = {{1.0f, 1.0f}, {2.0f, 0.5f}, {10.0f, 0.1f}};
    for (const Case& c : cases)
    {
        AudioSource* source = Source(Vector3f(0.0f, 0.0f, c.distance), true);
        source->Play(0.0);
        // Play leaves the channel waiting; the update schedules it and also works out the distance
        // attenuation, so it has to come before the mix.
        m_Audio->Update();
        Mix(2);
        EXPECT_NEAR(0.5f * kCentreGain * c.gain, LastBlockLeft(100), 1e-6f) << c.distance << " m";
        // Sources of earlier cases live until TearDown. Without the stop they would add their
        // level to the next case's sample.
        source->Stop();
        EXPECT_FALSE(source->IsPlaying());
    }
}

TEST_F(AudioComponentTest, A2DSourceHoldsTheClipTimesTheCentreGainFromItsStart)
{
    AudioSource* source = Source(Vector3f(30.0f, 0.0f, 0.0f), false);
    // A negative argument is a delay in seconds: 0.5 s at 48000 Hz is 24000 frames. The source
    // stands 30 m away to show that distance does not touch a 2D sound.
    source->Play(-0.5);
    EXPECT_TRUE(source->IsPlaying()); // waiting for the scheduling pass
    // Moves the mixer clock to 1024 before the scheduling pass, which shows that the delay counts
    // from the pass and not from clock zero.
    Mix(1);
    m_Audio->Update(); // the pass at clock 1024: the start is 1024 + 24000
    // Makes 31 blocks or 31744 frames in all, enough to reach the start at frame 25024. Frame
    // 25023 must still be silent, so the start is exact to one sample.
    Mix(30);
    std::vector<float> out = Output();
    EXPECT_EQ(0.0f, out[(1024 + 23999) * 2]);
    EXPECT_NEAR(0.5f * kCentreGain, out[(1024 + 24000) * 2], 1e-6f);
    EXPECT_NEAR(0.5f * kCentreGain, out[(1024 + 24000) * 2 + 1], 1e-6f);
}

TEST_F(AudioComponentTest, PauseHoldsTheChannelAndPlayResumesAtTheSameSample)
{
    AudioSource* source = Source(Vector3f(0.0f, 0.0f, 1.0f), false);
    source->Play(0.0);
    m_Audio->Update();
    Mix(10);
    source->Pause();
    // Ten blocks of 1024 frames were played, so the position is 10240 / 48000, about 0.2133 s.
    float at = source->GetSecPosition();
    EXPECT_NEAR(10.0f * 1024.0f / 48000.0f, at, 1e-4f);
    // The mixer keeps running while the source is paused: the output goes silent and the position
    // must stay exactly equal, not merely close.
    Mix(5);
    EXPECT_EQ(0.0f, LastBlockLeft(10));
    EXPECT_EQ(at, source->GetSecPosition());
    source->Play(0.0); // a resume, not a restart
    Mix(1);
    // One more block moves the position by 1024 / 48000 from where it was held. A restart would
    // give about 0.0213 s instead of about 0.2347 s.
    EXPECT_NEAR(at + 1024.0f / 48000.0f, source->GetSecPosition(), 1e-4f);
    // An application pause holds it too, and the resume continues on the same sample.
    m_Audio->SetApplicationPause(true);
    float held = source->GetSecPosition();
    // These blocks are requested while the application is paused, and the position must not move
    // with them.
    Mix(3);
    EXPECT_EQ(held, source->GetSecPosition());
    m_Audio->SetApplicationPause(false);
    Mix(1);
    EXPECT_NEAR(held + 1024.0f / 48000.0f, source->GetSecPosition(), 1e-4f);
}

TEST_F(AudioComponentTest, ADisabledSourceDoesNotPlay)
{
    AudioSource* source = Source(Vector3f(0.0f, 0.0f, 1.0f), false);
    source->SetEnabled(false);
    // Captures from here on, so the warning found below comes from this Play.
    LogCapture log;
    source->Play(0.0);
    EXPECT_TRUE(log.Contains("Can not play a disabled audio source"));
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioComponentTest, TheListenerFollowsItsTransformAndStartsWithZeroVelocity)
{
    AudioListener* listener = m_ListenerObject->QueryComponent<AudioListener>();
    EXPECT_EQ(listener, m_Audio->GetAudioListener());
    // Read before the listener is moved, so a velocity here could only come from how it was set
    // up.
    EXPECT_EQ(0.0f, Magnitude(listener->GetVelocity()));
    m_ListenerObject->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    // Updates the listener directly, without the manager, so that the last position is the one
    // just set.
    listener->DoUpdate();
    EXPECT_EQ(5.0f, listener->GetLastPosition().z);
    // A source behind the listener is 5 m away now.
    AudioSource* source = Source(Vector3f(0.0f, 0.0f, 0.0f), true);
    // Fills the parameter cache without playing anything. The source is at the origin and the
    // listener at z = 5, hence distance 5 and attenuation 1 / 5 = 0.2.
    source->CacheFrameParameters();
    EXPECT_FLOAT_EQ(5.0f, source->GetParameterCache().distance);
    EXPECT_FLOAT_EQ(0.2f, source->GetParameterCache().distanceAttenuation);
}

// Physics that knows one velocity for every body.
class FixedVelocityPhysics : public interface_tests::NullPhysics
{
public:
    Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f);
    // Counts the queries, so that a test can tell a velocity that was asked for from one that
    // merely happens to match.
    int asked = 0;
    void GetRigidBodyVelocity(Orrery::Component&, Vector3f& out) override
    {
        ++asked;
        out = velocity;
    }
};

TEST_F(AudioComponentTest, ASourceOnARigidBodyTakesTheBodysVelocity)
{
    FixedVelocityPhysics physics;
    physics.velocity = Vector3f(0.0f, 0.0f, 7.0f);
    // The fake lives on this test's stack, so the previous interface must be back in place before
    // the function ends. The checks in between are EXPECTs, which do not return early and skip
    // that.
    IPhysics* previous = GetIPhysics();
    SetIPhysics(&physics);
    AudioSource* still = Source(Vector3f(0.0f, 0.0f, 3.0f), true);
    still->CacheFrameParameters();
    EXPECT_EQ(0, physics.asked); // no body: the velocity comes from the transform
    EXPECT_EQ(0.0f, still->GetParameterCache().velocity.z);
    AudioSource* carried = Source(Vector3f(0.0f, 0.0f, 3.0f), true);
    // A bare component of the Rigidbody type is enough: its presence on the game object makes the
    // source ask physics for the velocity.
    carried->GetGameObject().AddComponentInternal(gameobject_tests::NewComponent(kRuntimeTypeDecl_Rigidbody, "body"));
    carried->CacheFrameParameters();
    // The count is still total for the test, so 1 means that the first source did not ask and the
    // second asked once.
    EXPECT_EQ(1, physics.asked);
    EXPECT_EQ(7.0f, carried->GetParameterCache().velocity.z);
    EXPECT_EQ(7.0f, carried->GetParameterCache().relativeVelocity.z); // the listener stands still
    SetIPhysics(previous);
}

TEST_F(AudioComponentTest, StoredSettingsAreClampedAndCurvesGetTheirDefaults)
{
    AudioSource* source = Source(Vector3f(0.0f, 0.0f, 0.0f), false);
    // Each value lies outside its range and is written straight to the field, past the setters.
    // Expected after loading: volume 1.7 becomes 1, priority -5 becomes 0, pitch 4 becomes 3 and
    // the spread key 2 becomes 1.
    source->m_Settings.m_Volume = 1.7f;
    source->m_Settings.m_Priority = -5;
    source->m_Settings.m_Pitch = 4.0f;
    source->m_SpreadCustomCurve.GetKey(0).value = 2.0f;
    // Leaves the curve without keys. The copy must come back with the default of two keys, falling
    // from 1 to 0.
    source->m_RolloffCustomCurve.Assign(nullptr, nullptr);
    AudioSource* copy = Source(Vector3f(0.0f, 0.0f, 0.0f), false);
    GameObject* copyObject = copy->GetGameObjectPtr();
    std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*source);
    // The reader must consume exactly as many bytes as were written; a different count would mean
    // that reading and writing disagree about the layout.
    EXPECT_EQ(bytes.size(), transfer_test_support::ReadObject(*copy, bytes));
    // The record names the other source's game object; the copy stays on its own.
    copy->SetGameObjectInternal(copyObject);
    // Called by hand after the read. The clamped values and the default curve are checked only
    // after this step.
    copy->CheckConsistency();
    EXPECT_EQ(1.0f, copy->m_Settings.m_Volume);
    EXPECT_EQ(0, copy->m_Settings.m_Priority);
    EXPECT_EQ(3.0f, copy->m_Settings.m_Pitch);
    EXPECT_EQ(1.0f, copy->m_SpreadCustomCurve.GetKey(0).value);
    ASSERT_EQ(2, copy->m_RolloffCustomCurve.GetKeyCount());
    EXPECT_EQ(1.0f, copy->m_RolloffCustomCurve.GetKey(0).value);
    EXPECT_EQ(0.0f, copy->m_RolloffCustomCurve.GetKey(1).value);
    EXPECT_EQ(m_Clip, copy->GetAudioClip());
}

TEST_F(AudioComponentTest, InvalidPitchesAreRefusedWithTheirWarnings)
{
    AudioSource* source = Source(Vector3f(0.0f, 0.0f, 0.0f), false);
    // A valid pitch other than the usual 1, so that the last check can tell a refused value from a
    // reset to the default.
    source->SetPitch(1.5f);
    LogCapture log;
    source->SetPitch(std::numeric_limits<float>::infinity());
    source->SetPitch(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(log.Contains("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"));
    EXPECT_TRUE(log.Contains("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"));
    EXPECT_EQ(1.5f, source->GetPitch());
}
// Records of the earlier source forms, written by name for the tolerant reader.
struct OldSourceRecord
{
    // Declares the Transfer template that is defined below, which describes the record for both
    // the type tree and the data.
    DECLARE_SERIALIZE(AudioSource)
    int version = 3;
    PPtr<AudioClip> clip;
    bool playOnAwake = false;
    // With limits 0 and 1 and factor 1, the rolloff worked out from a version 1 record is 1 up to
    // a distance of 1 and 1 / distance beyond.
    float volume = 1.0f, pitch = 1.0f, minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 1.0f;
    bool loop = true;
    float maxDistance = 500.0f;
    AnimationCurve rolloff, panLevel, reverbMix;
};
// Writes one of two layouts, chosen by version. The reader finds fields by name, so the strings
// must be the stored names, whatever the members here are called.
template <class TransferFunction> void OldSourceRecord::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    transfer.Transfer(clip, "m_audioClip");
    // Version 1 has volume limits and a rolloff factor instead of curves, so it returns before the
    // curve fields. Their absence is what leads the reader to build a rolloff of its own.
    if (version == 1)
    {
        transfer.Transfer(playOnAwake, "m_PlayOnAwake");
        // Pads after the single bool so that the floats behind it start on an aligned offset.
        transfer.Align();
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(loop, "Loop");
        transfer.Align();
        return;
    }
    transfer.Transfer(maxDistance, "MaxDistance");
    transfer.Transfer(rolloff, "rolloffCustomCurve");
    transfer.Transfer(panLevel, "panLevelCustomCurve");
    transfer.Transfer(reverbMix, "reverbZoneMixCustomCurve");
}

TEST_F(AudioComponentTest, OlderRecordsConvertToTheCurrentForm)
{
    struct Case
    {
        int version;
        bool legacy3D;
        float panLevel, reverbMix; // after loading
        float rolloffKeyTime;      // the stored key at 25 (versions 2 and 3)
    };
    // The stored pan level and reverb mix are 1 in every case, so a 0 after loading comes from the
    // conversion. Only version 2 rescales times: 25 / 50 = 0.5.
    const Case cases[] = {
        {3, false, 0.0f, 0.0f, 25.0f}, // a 2D clip keeps playing 2D, without reverb send
        {3, true, 1.0f, 1.0f, 25.0f},  // a legacy 3D clip stays 3D
        {2, false, 0.0f, 0.0f, 0.5f},  // distances become fractions of MaxDistance
        {4, false, 1.0f, 1.0f, 25.0f}, // the current form is read as it is
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        // Whether an older source becomes 2D or 3D depends on the clip it refers to, so the flag
        // must be set before the record is read.
        m_Clip->m_Legacy3D = c.legacy3D;
        OldSourceRecord old;
        old.version = c.version;
        old.clip = PPtr<AudioClip>(m_Clip);
        old.maxDistance = 50.0f;
        old.rolloff.AddKey(KeyframeTpl<float>(25.0f, 0.5f));
        old.panLevel.AddKey(KeyframeTpl<float>(0.0f, 1.0f));
        old.reverbMix.AddKey(KeyframeTpl<float>(0.0f, 1.0f));
        // The tree describes the layout of the old record. The tolerant reader needs it next to
        // the bytes to match the stored fields with those of the current source.
        TypeTree tree(kMemTypeTree);
        transfer_test_support::GenerateTree(old, tree);
        AudioSource* source = Source(Vector3f(0.0f, 0.0f, 0.0f), false);
        transfer_test_support::SafeReadObject(*source, tree, transfer_test_support::WriteValue(old));
        source->CheckConsistency();
        EXPECT_EQ(m_Clip, source->GetAudioClip());
        EXPECT_EQ(50.0f, source->m_Settings.m_MaxDistance);
        EXPECT_EQ(c.panLevel, source->m_PanLevelCustomCurve.GetKey(0).value);
        EXPECT_EQ(c.reverbMix, source->m_ReverbZoneMixCustomCurve.GetKey(0).value);
        // One key means that the stored curve was kept; the default put in for an empty curve has
        // two.
        ASSERT_EQ(1, source->m_RolloffCustomCurve.GetKeyCount());
        EXPECT_FLOAT_EQ(c.rolloffKeyTime, source->m_RolloffCustomCurve.GetKey(0).time);
        EXPECT_EQ(0.0f, source->m_ReverbZoneMixCustomCurve.GetKey(0).time);
    }
}

TEST_F(AudioComponentTest, TheFirstRecordFormGetsACustomRolloffFromItsVolumeLimits)
{
    OldSourceRecord old;
    old.version = 1;
    old.clip = PPtr<AudioClip>(m_Clip);
    old.pitch = 1.5f;
    TypeTree tree(kMemTypeTree);
    transfer_test_support::GenerateTree(old, tree);
    // Built as 3D on purpose: the pan level of 0 expected below must then come from loading the
    // record.
    AudioSource* source = Source(Vector3f(0.0f, 0.0f, 0.0f), true);
    transfer_test_support::SafeReadObject(*source, tree, transfer_test_support::WriteValue(old));
    source->CheckConsistency();
    EXPECT_EQ(kRolloffCustom, source->m_Settings.m_RolloffMode);
    EXPECT_TRUE(source->GetLoop());
    EXPECT_FALSE(source->m_PlayOnAwake);
    EXPECT_EQ(1.5f, source->GetPitch());
    EXPECT_EQ(0.0f, source->m_PanLevelCustomCurve.GetKey(0).value); // the clip is 2D
    // Keys at 0, 0.1, 0.2, ..., 409.6 (doubling) and MaxDistance 500, as distances.
    const AnimationCurve& rolloff = source->m_RolloffCustomCurve;
    // The zero key, thirteen doublings from 0.1 to 0.1 * 4096 = 409.6, and MaxDistance make 15
    // keys.
    ASSERT_EQ(15, rolloff.GetKeyCount());
    const float times[] = {0.0f, 0.1f, 0.8f, 1.6f, 409.6f, 500.0f};
    const float values[] = {1.0f, 1.0f, 1.0f, 0.625f, 1.0f / 409.6f, 0.002f};
    // Picks keys around the bend at distance 1 and at the end. Key 4 is 0.1 * 8 = 0.8 and still 1;
    // key 5 is 1.6 with 1 / 1.6 = 0.625; key 14 is 500 with 1 / 500 = 0.002.
    const int indices[] = {0, 1, 4, 5, 13, 14};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(times[i], rolloff.GetKey(indices[i]).time, 1e-4f) << i;
        EXPECT_NEAR(values[i], rolloff.GetKey(indices[i]).value, 1e-6f) << i;
    }
    // The slopes facing inwards at both ends are flat, although 1 / x is still falling at 500.
    EXPECT_EQ(0.0f, rolloff.GetKey(0).outSlope);
    EXPECT_EQ(0.0f, rolloff.GetKey(14).inSlope);
    // At 1.6 the curve falls: (g(1.6) - g(1.44)) / 0.16 with g(x) = 1 / x past 1.
    EXPECT_NEAR((0.625f - 1.0f / 1.44f) / 0.16f, rolloff.GetKey(5).inSlope, 1e-3f);
}
// A spatializer plug-in that halves what it is given.
int s_SpatializerProcessed = 0;
// These are file-level because plug-in callbacks are plain functions that cannot capture the test.
// They outlive a test, so each user resets them first.
int s_SpatializerReleased = 0;
int s_SpatializerCreateResult = 0;
// A nonzero result tells the host that the effect could not be created, which lets a test play a
// plug-in that refuses.
int HalvingCreate(OrreryAudioEffectState*)
{
    return s_SpatializerCreateResult;
}
int HalvingRelease(OrreryAudioEffectState*)
{
    ++s_SpatializerReleased;
    return 0;
}
// The buffers are interleaved, so there are length * inchannels samples to go through. The output
// is written with the input's channel count.
int HalvingProcess(OrreryAudioEffectState*, float* in, float* out, unsigned int length, int inchannels, int)
{
    ++s_SpatializerProcessed;
    for (unsigned int i = 0; i < length * unsigned(inchannels); ++i)
        out[i] = 0.5f * in[i];
    return 0;
}
// Hands the registry a list of pointers through the out parameter and returns its length. The
// definition and the list are static because the host keeps using them after the call returns.
int PublishHalving(OrreryAudioEffectDefinition*** definitions)
{
    static OrreryAudioEffectDefinition halving = []
    {
        // Zeroes the callbacks and counts that are not set below, so the host sees them as absent.
        OrreryAudioEffectDefinition definition = {};
        std::strcpy(definition.name, "Halving");
        definition.flags = kOrreryAudioEffectDefinitionFlags_IsSpatializer;
        definition.create = HalvingCreate;
        definition.release = HalvingRelease;
        definition.process = HalvingProcess;
        return definition;
    }();
    static OrreryAudioEffectDefinition* published[] = {&halving};
    *definitions = published;
    return 1;
}

TEST_F(AudioComponentTest, ASpatializedSourceIsAttenuatedOnceAndRunsThroughTheSpatializer)
{
    OrreryPluginRegistry::Plugin plugin;
    plugin.audioEffectDefinitions = PublishHalving;
    GetOrreryPluginRegistry().AddPlugin(plugin);
    s_SpatializerProcessed = s_SpatializerReleased = s_SpatializerCreateResult = 0;
    // Effects are looked up by name, so this has to equal the name in the published definition.
    m_Audio->GetSettingsForWrite().m_SpatializerPlugin = "Halving";

    AudioSource* source = Source(Vector3f(0.0f, 0.0f, 2.0f), true);
    // Creates the effect at once; the data and the unit are checked before anything is played.
    source->SetSpatialize(true);
    ASSERT_NE(nullptr, source->GetSpatializerDSP());
    ASSERT_NE(nullptr, source->GetSpatializerData());
    source->Play(0.0);
    m_Audio->Update();
    m_Audio->Update(); // the spatial blend the data carries weighs the distance attenuation
    // Four factors are expected: 0.5 from the clip, kCentreGain, 0.5 from the rolloff at 2 m and
    // 0.5 from the plug-in. Attenuating twice would halve the result again.
    Mix(2);
    // 2 m away under logarithmic rolloff: half, applied as volume, not again by the kit's 3D pan.
    EXPECT_NEAR(0.5f * kCentreGain * 0.5f * 0.5f, LastBlockLeft(100), 1e-6f);
    EXPECT_GT(s_SpatializerProcessed, 0);
    EXPECT_EQ(1.0f, source->GetSpatializerData()->spatialblend);
    EXPECT_EQ(1.0f, source->GetSpatializerData()->reverbzonemix);
    TurnListenerAndSource(*source);
    ExpectMatrices(source->GetSpatializerData()->listenermatrix, source->GetSpatializerData()->sourcematrix, *source,
                   true);
    source->Stop();

    // A source without audible channels lets its effects rest, unless effects are never virtualized.
    bool active = false;
    // The order matters: the last pass leaves virtualization on and the unit inactive, which the
    // processed count after the loop relies on.
    for (bool virtualize : {false, true})
    {
        m_Audio->GetSettingsForWrite().m_VirtualizeEffects = virtualize;
        source->Update();
        source->GetSpatializerDSP()->getActive(&active);
        EXPECT_EQ(!virtualize, active) << virtualize;
    }
    // Taken after the unit went inactive. One more block must leave the count as it is.
    const int processed = s_SpatializerProcessed;
    Mix(1);
    EXPECT_EQ(processed, s_SpatializerProcessed); // inactive units are not run
    // Virtualization is still on, so the unit becomes active again because the source has a
    // channel.
    source->Play(0.0);
    source->Update();
    source->GetSpatializerDSP()->getActive(&active);
    EXPECT_TRUE(active);
    source->Stop();

    // Turning it off releases the effect; without the plug-in, or when it refuses, a warning.
    source->SetSpatialize(false);
    EXPECT_EQ(nullptr, source->GetSpatializerDSP());
    EXPECT_EQ(nullptr, source->GetSpatializerData());
    EXPECT_EQ(1, s_SpatializerReleased);
    {
        LogCapture log;
        // The plug-in is still registered but now refuses, which gives a different warning from
        // that of a missing plug-in.
        s_SpatializerCreateResult = 1;
        source->SetSpatialize(true);
        EXPECT_EQ(nullptr, source->GetSpatializerDSP());
        EXPECT_TRUE(log.Contains("Audio source failed to initialize audio spatializer. Please check that the project "
                                 "audio settings"));
    }
    // Back to off, so that the next request starts from the same state as this one.
    source->SetSpatialize(false);
    // The settings still name the plug-in, so the lookup itself fails now and the second kind of
    // warning is due.
    GetOrreryPluginRegistry().RemoveAllPlugins();
    LogCapture log;
    source->SetSpatialize(true);
    EXPECT_EQ(nullptr, source->GetSpatializerDSP());
    EXPECT_TRUE(log.Contains("the associated plugin was not found or initialized properly."));
    source->SetSpatialize(false);
}
// An ambisonic decoder plug-in with one parameter, which it starts at 0.25 and
// multiplies the sound by; its own distance attenuation is a third.
OrreryAudioAmbisonicData* s_DecoderData = nullptr;
// Keeps the host's data block so that the test can inspect it and install a callback. The gain is
// allocated per instance and owned by the effect until DecoderRelease.
int DecoderCreate(OrreryAudioEffectState* state)
{
    s_DecoderData = state->ambisonicdata;
    state->effectdata = new float(0.25f);
    return 0;
}
// Frees the float from DecoderCreate. The cast must name the same type, since effectdata is an
// untyped pointer.
int DecoderRelease(OrreryAudioEffectState* state)
{
    delete static_cast<float*>(state->effectdata);
    return 0;
}
int DecoderProcess(OrreryAudioEffectState* state, float* in, float* out, unsigned int length, int inchannels, int)
{
    for (unsigned int i = 0; i < length * unsigned(inchannels); ++i)
        out[i] = *static_cast<float*>(state->effectdata) * in[i];
    return 0;
}
// The index is ignored because the definition announces a single parameter.
int DecoderSet(OrreryAudioEffectState* state, int, float value)
{
    *static_cast<float*>(state->effectdata) = value;
    return 0;
}
int DecoderGet(OrreryAudioEffectState* state, int, float* value, char*)
{
    *value = *static_cast<float*>(state->effectdata);
    return 0;
}
// A third differs from the rolloff's half at 2 m, so the mixed level shows which of the two was
// used.
int DecoderAttenuation(OrreryAudioEffectState*, float, float, float* attenuation)
{
    *attenuation = 1.0f / 3.0f;
    return 0;
}
int PublishDecoder(OrreryAudioEffectDefinition*** definitions)
{
    // Static because the definition stores its address. This also lets the lambda below use it
    // without a capture, provided it is declared first. The 0.25 agrees with what DecoderCreate
    // stores.
    static OrreryAudioParameterDefinition gain = {"Gain", "", nullptr, 0.0f, 1.0f, 0.25f, {}};
    static OrreryAudioEffectDefinition decoder = []
    {
        OrreryAudioEffectDefinition definition = {};
        std::strcpy(definition.name, "Sphere");
        definition.flags = kOrreryAudioEffectDefinitionFlags_IsAmbisonicDecoder;
        definition.create = DecoderCreate;
        definition.release = DecoderRelease;
        definition.process = DecoderProcess;
        definition.setfloatparameter = DecoderSet;
        definition.getfloatparameter = DecoderGet;
        definition.numparameters = 1;
        definition.paramdefs = &gain;
        return definition;
    }();
    static OrreryAudioEffectDefinition* published[] = {&decoder};
    *definitions = published;
    return 1;
}

TEST_F(AudioComponentTest, AnAmbisonicClipPlaysThroughTheConfiguredDecoder)
{
    OrreryPluginRegistry::Plugin plugin;
    plugin.audioEffectDefinitions = PublishDecoder;
    GetOrreryPluginRegistry().AddPlugin(plugin);
    m_Audio->GetSettingsForWrite().m_AmbisonicDecoderPlugin = "Sphere";
    // Set before the clip is played, since Play is what creates the decoder for an ambisonic clip.
    m_Clip->m_Ambisonic = true;

    AudioSource* source = Source(Vector3f(0.0f, 0.0f, 2.0f), true);
    source->Play(0.0);
    ASSERT_NE(nullptr, source->GetAmbisonicData());
    EXPECT_EQ(source->GetAmbisonicData(), s_DecoderData);
    // The last element of an affine 4x4 matrix is 1, so the matrix was already filled in by Play,
    // before any update.
    EXPECT_EQ(1.0f, s_DecoderData->listenermatrix[15]);
    // The decoder's parameter was read back, to be given to the next channel.
    ASSERT_EQ(1u, source->GetAmbisonicParameters().size());
    EXPECT_EQ(0.25f, source->GetAmbisonicParameters()[0]);
    m_Audio->Update();
    m_Audio->Update(); // the data's spatial blend weighs the distance attenuation
    EXPECT_EQ(1.0f, s_DecoderData->spatialblend);
    EXPECT_EQ(2, s_DecoderData->ambisonicOutChannels);
    // The expected level is 0.5 * 0.5 * 0.25 = 0.0625 times kCentreGain: clip, rolloff and decoder
    // gain.
    Mix(2);
    // 2 m away: the rolloff's half goes into the volume, the kit neither pans nor
    // attenuates it again, and the decoder scales by its parameter.
    EXPECT_NEAR(0.5f * kCentreGain * 0.5f * 0.25f, LastBlockLeft(100), 1e-6f);

    // The decoder's own distance attenuation takes the rolloff's place.
    s_DecoderData->distanceattenuationcallback = DecoderAttenuation;
    // The callback is consulted during the update, so its result is heard in the next block. The
    // factor 1 / 3 replaces the half, giving 0.25 / 6, about 0.0417 times kCentreGain.
    m_Audio->Update();
    Mix(1);
    EXPECT_NEAR(0.5f * kCentreGain * 0.25f / 3.0f, LastBlockLeft(100), 1e-6f);
    TurnListenerAndSource(*source);
    ExpectMatrices(s_DecoderData->listenermatrix, s_DecoderData->sourcematrix, *source, true);
    AudioListener* listener = m_ListenerObject->QueryComponent<AudioListener>();
    // Leaves the manager without an active listener. The listener matrix then falls back to the
    // source's local-to-world matrix, which the last argument below selects.
    listener->SetEnabled(false);
    m_Audio->Update();
    ExpectMatrices(s_DecoderData->listenermatrix, s_DecoderData->sourcematrix, *source, false);
    listener->SetEnabled(true);
    source->Stop();

    // Without a decoder the clip plays as it is, with a warning.
    GetOrreryPluginRegistry().RemoveAllPlugins();
    // Play must look for the decoder again and not find it; the clip is still marked ambisonic and
    // the settings still name the plug-in.
    LogCapture log;
    source->Play(0.0);
    EXPECT_TRUE(log.Contains("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be "
                             "created successfully."));
    source->Stop();
    m_Audio->GetSettingsForWrite().m_AmbisonicDecoderPlugin = "";
    m_Clip->m_Ambisonic = false;
}
// Built-in filters have no factory: a test builds one the way a factory would
// and adds it to the game object.
template <class Filter> Filter* AddFilter(GameObject& gameObject)
{
    // The filter is added before AwakeFromLoad, so it already belongs to its game object when it
    // wakes. The game object owns it from then on.
    Filter* filter = gameobject_tests::NewObject<Filter>();
    gameObject.AddComponentInternal(filter);
    filter->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return filter;
}

float Parameter(FMOD::DSP* dsp, int index)
{
    // The start value of -1 is not one the callers expect, so a failed read also shows up in their
    // own comparison.
    float value = -1.0f;
    EXPECT_EQ(FMOD_OK, dsp->getParameter(index, &value, nullptr, 0));
    return value;
}

TEST_F(AudioComponentTest, EachBuiltInFilterShapesTheSourcesSteadySignalByItsSettings)
{
    // A steady signal makes each filter's result a fixed number once its delays have filled. For
    // distortion, an input of 0.25 would give 0.75 / 1.5 = 0.5.
    const float x = 0.5f * kCentreGain; // the clip's level on each side without a filter
    struct Case
    {
        const char* kind;
        std::function<AudioFilter*(GameObject&)> add;
        float expected;
    } cases[] = {
        {"low-pass passes a steady signal", [](GameObject& go) { return AddFilter<AudioLowPassFilter>(go); }, x},
        {"high-pass removes it", [](GameObject& go) { return AddFilter<AudioHighPassFilter>(go); }, 0.0f},
        {"echo: 10 ms, decay 0.5, wet 0.5 adds half of a line that settles at twice the input",
         [](GameObject& go)
         {
             // The line repeats its own output at half strength, so it settles where line = x +
             // 0.5 * line, that is 2x. Half of it added to the dry x gives 2x in all.
             auto* echo = AddFilter<AudioEchoFilter>(go);
             echo->m_Delay = 10.0f;
             echo->m_WetMix = 0.5f;
             return echo;
         },
         2.0f * x},
        {"distortion at level 0.5 bends by 3x / (1 + 2|x|)",
         [](GameObject& go) { return AddFilter<AudioDistortionFilter>(go); }, 3.0f * x / (1.0f + 2.0f * x)},
        {"chorus: dry 0.5 and three taps of 0.5", [](GameObject& go) { return AddFilter<AudioChorusFilter>(go); },
         2.0f * x},
        {"reverb with a silent room is its dry level",
         [](GameObject& go)
         {
             auto* reverb = AddFilter<AudioReverbFilter>(go);
             // Levels are in hundredths of a decibel: -100 dB is a factor of 0.00001, far below
             // the tolerance.
             reverb->m_Room = -10000.0f;
             return reverb;
         },
         x},
        {"reverb at full room and -6 dB dry settles at 0.5 + 1",
         [](GameObject& go)
         {
             auto* reverb = AddFilter<AudioReverbFilter>(go);
             // -6.0206 dB is a factor of 0.5. With the room's share settling at 1 the sum is 1.5x.
             reverb->m_DryLevel = -602.06f;
             reverb->m_Room = 0.0f;
             // A short decay lets the reverb settle well within the 40 blocks mixed below.
             reverb->m_DecayTime = 0.1f;
             return reverb;
         },
         1.5f * x},
    };
    for (const Case& c : cases)
    {
        AudioSource* source = Source(Vector3f(0.0f, 0.0f, 1.0f), false);
        AudioFilter* filter = c.add(source->GetGameObject());
        source->Play(0.0);
        m_Audio->Update();
        // About 0.85 s. The echo's 10 ms line goes round some 85 times in that span, so what is
        // left of its build-up is negligible.
        Mix(40);
        EXPECT_NEAR(c.expected, LastBlockLeft(100), 2e-4f) << c.kind;
        EXPECT_NE(nullptr, filter->GetDSP()) << c.kind;
        source->Stop();
    }
}

TEST_F(AudioComponentTest, ALowPassFilterTakesItsCutoffFromItsLevelCurveAtTheListenersDistance)
{
    // The curve is read at distance / MaxDistance and its value, held to 0 to 1, is mapped to 10 +
    // 21990 * level. At 5 m of 10 the falling line gives 0.5, so 11005; values of -0.5 and 2 end
    // at 10 and 22000.
    struct Case
    {
        float distance;
        std::vector<float> keys; // values at evenly spaced times over [0, 1]
        float cutoff;
    } cases[] = {
        {0.0f, {1.0f, 0.0f}, 22000.0f}, {5.0f, {1.0f, 0.0f}, 10.0f + 21990.0f * 0.5f},
        {10.0f, {1.0f, 0.0f}, 10.0f},   {7.0f, {0.25f}, 10.0f + 21990.0f * 0.25f}, // one key holds at every distance
        {3.0f, {-0.5f}, 10.0f},         {3.0f, {2.0f}, 22000.0f},
    };
    for (const Case& c : cases)
    {
        // A 2D source, which shows that the cutoff follows the distance even when the volume does
        // not.
        AudioSource* source = Source(Vector3f(0.0f, 0.0f, c.distance), false);
        source->m_Settings.m_MaxDistance = 10.0f;
        auto* filter = AddFilter<AudioLowPassFilter>(source->GetGameObject());
        AnimationCurve& curve = filter->GetCustomLowpassLevelCurve();
        // Removes the keys the filter comes with, so that the case's keys are the whole curve.
        curve.Assign(nullptr, nullptr);
        // Times run from 0 to 1 in steps of 1 / (n - 1). A single key is placed at 0, as the
        // division would otherwise be by zero.
        for (size_t i = 0; i < c.keys.size(); ++i)
            curve.AddKey(
                KeyframeTpl<float>(c.keys.size() == 1 ? 0.0f : float(i) / float(c.keys.size() - 1), c.keys[i]));
        source->Play(0.0);
        // The update computes the cutoff and passes it to the unit, so it can be read back without
        // mixing.
        m_Audio->Update();
        EXPECT_NEAR(c.cutoff, Parameter(filter->GetDSP(), 0), 1e-2f) << c.distance << " m";
        source->Stop();
    }

    // Beside the listener the first key decides, and the unit runs in the listener's group.
    auto* heard = AddFilter<AudioLowPassFilter>(*m_ListenerObject);
    heard->GetCustomLowpassLevelCurve().GetKey(0).value = 0.5f;
    AudioListener* listener = m_ListenerObject->QueryComponent<AudioListener>();
    // The filter was added after the listener had started, so the listener has to be switched off
    // and on to pick it up.
    listener->SetEnabled(false);
    listener->SetEnabled(true); // gathers its filters
    EXPECT_TRUE(heard->HasDSP());
    m_Audio->Update();
    EXPECT_NEAR(10.0f + 21990.0f * 0.5f, Parameter(heard->GetDSP(), 0), 1e-2f);
}

TEST_F(AudioComponentTest, ALowPassCurveAtZeroSilencesAHighToneThatTheFullCurveLetsThrough)
{
    // At 12000 Hz and 48000 samples per second a period is four samples: 0, 0.5, 0, -0.5. The
    // peaks fall on samples, so the largest sample is the true amplitude.
    std::vector<float> tone(48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * std::sin(2.0f * 3.14159265f * 12000.0f * float(i) / 48000.0f);
    std::string path = audio_test::WriteTempWav("filter-tone.wav", tone, 1, 48000);
    AudioClip* clip = Object::Produce<AudioClip>();
    clip->Reset();
    // Rate and channel count are the same as for the fixture's clip; the length is corrected
    // because this tone lasts one second.
    clip->m_Settings = m_Clip->m_Settings;
    clip->m_Settings.m_Length = 1.0f;
    clip->m_Resource.m_Source = path.c_str();
    clip->AwakeFromLoad(kDidLoadFromDisk);
    // Plays the tone through a low-pass whose curve starts at the given level and returns the
    // largest magnitude in the last block, over both channels. It uses a new source each time and
    // stops it, so the two measurements do not mix.
    auto Peak = [this, clip](float level)
    {
        AudioSource* source = Source(Vector3f(0.0f, 0.0f, 1.0f), false);
        source->SetAudioClip(clip);
        AddFilter<AudioLowPassFilter>(source->GetGameObject())->GetCustomLowpassLevelCurve().GetKey(0).value = level;
        source->Play(0.0);
        m_Audio->Update();
        Mix(4);
        std::vector<float> out = Output();
        float peak = 0.0f;
        for (size_t i = out.size() - 2048; i < out.size(); ++i)
            peak = std::max(peak, std::fabs(out[i]));
        source->Stop();
        return peak;
    };
    const float open = Peak(1.0f), closed = Peak(0.0f);
    // The open filter may cost up to a tenth of the level, while the closed one must leave less
    // than a hundredth of what the open one passes.
    EXPECT_GT(open, 0.5f * kCentreGain * 0.9f);
    EXPECT_LT(closed, open * 0.01f);
    // TearDown knows nothing of this clip, so the test destroys it, after both sources that played
    // it were stopped.
    DestroySingleObject(clip);
}

TEST_F(AudioComponentTest, ABuiltInFilterIsBypassedWhileDisabledAndReleasedWhenTheSourceLeaves)
{
    AudioSource* source = Source(Vector3f(0.0f, 0.0f, 1.0f), false);
    GameObject& go = source->GetGameObject();
    auto* lowpass = AddFilter<AudioLowPassFilter>(go);
    auto* echo = AddFilter<AudioEchoFilter>(go);
    // Disabled before any unit exists, so the unit made below has to start out bypassed.
    echo->SetEnabled(false);

    std::vector<FMOD::DSP*> filters;
    EXPECT_TRUE(source->GetFilterComponents(filters, false)); // built-in units are made regardless
    // The units come in the order in which the filters were added, which the two comparisons below
    // depend on.
    ASSERT_EQ(2u, filters.size());
    EXPECT_EQ(lowpass->GetDSP(), filters[0]);
    EXPECT_EQ(echo->GetDSP(), filters[1]);
    // Starts as the opposite of the expected answer, so a call that wrote nothing would fail the
    // check.
    bool bypass = false;
    echo->GetDSP()->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    echo->SetEnabled(true);
    echo->GetDSP()->getBypass(&bypass);
    EXPECT_FALSE(bypass);

    // BypassEffects leaves the units in the chain but inactive.
    source->m_BypassEffects = true;
    source->Play(0.0);
    bool active = true;
    lowpass->GetDSP()->getActive(&active);
    EXPECT_FALSE(active);
    source->Stop();
    source->m_BypassEffects = false;
    source->Play(0.0);
    lowpass->GetDSP()->getActive(&active);
    EXPECT_TRUE(active);

    // Disabling the source releases the units of its filters, although the filter components
    // themselves stay on the game object.
    source->SetEnabled(false);
    EXPECT_FALSE(lowpass->HasDSP());
    EXPECT_FALSE(echo->HasDSP());

    // Without a clip only script filters can be played.
    source->SetEnabled(true);
    source->SetAudioClip(nullptr);
    LogCapture log;
    source->Play(0.0);
    EXPECT_TRUE(log.Contains("Only custom filters can be played."));
    EXPECT_FALSE(source->IsPlaying());
}

// Needs no fixture, as it looks at type information and creates nothing. The null result from
// Produce is why the tests above build their filters through AddFilter.
TEST(AudioFilterTypes, TheKindsAreFilterTypesWithoutAFactory)
{
    const Orrery::Type* filter = TypeOf<AudioFilter>();
    for (const Orrery::Type* kind :
         {TypeOf<AudioLowPassFilter>(), TypeOf<AudioHighPassFilter>(), TypeOf<AudioEchoFilter>(),
          TypeOf<AudioChorusFilter>(), TypeOf<AudioDistortionFilter>(), TypeOf<AudioReverbFilter>()})
    {
        EXPECT_TRUE(kind->IsDerivedFrom(filter)) << kind->GetName();
        EXPECT_TRUE(kind->IsDerivedFrom(TypeOf<AudioBehaviour>())) << kind->GetName();
        EXPECT_EQ(nullptr, Object::Produce(kind, kind, 0, kMemBaseObject, kCreateObjectDefault)) << kind->GetName();
    }
}
} // namespace audio_component_tests
