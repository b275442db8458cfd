/*
 * Checks the path from a sound handle to a playing channel. GetHandle shares or creates a sound
 * instance, CreateChannel returns a channel that may still lack its kit channel, and
 * SoundManager::Update finishes loads, attaches waiting channels and frees disposed sounds. When a
 * channel ends or is stopped its instance is deleted, and the SoundChannel handles to it become
 * invalid. The tests call Update and mix by hand, so each state in between can be examined.
 */
#include <gtest/gtest.h>

#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <thread>

namespace sound_manager_tests
{
using audio_test::WholeFile;

class SoundManagerTest : public audio_test::AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        // This is one second of mono sound, 48000 frames, from which the expected length of 1000
        // ms and the end of playback follow.
        m_Path = audio_test::WriteTempWav("sound-dc.wav", std::vector<float>(48000, 0.5f), 1, 48000);
    }
    SoundHandle Load(FMOD_MODE mode, uint32_t flags = 0, bool forceNew = false)
    {
        return Sounds().GetHandle(WholeFile(m_Path), -1, mode, flags, nullptr, forceNew);
    }
    std::string m_Path;
};

TEST_F(SoundManagerTest, SoundsAreSharedByResourceAndMode)
{
    SoundHandle first = Load(0x52 | FMOD_CREATESAMPLE);
    SoundHandle second = Load(0x52 | FMOD_CREATESAMPLE);
    // The file is the same but the creation mode differs, so this must be a separate instance.
    SoundHandle other = Load(0x52 | FMOD_CREATECOMPRESSEDSAMPLE);
    ASSERT_TRUE(static_cast<bool>(first));
    EXPECT_TRUE(first.SharesWith(second));
    EXPECT_FALSE(first.SharesWith(other));
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, first.GetLoadState());
    EXPECT_EQ(1000.0f, first.GetLengthMS());
    EXPECT_EQ(48000.0f, first.GetFrequency());
    // An empty handle has no instance to ask and must still answer.
    EXPECT_EQ(SoundHandle::kLoadStateNone, SoundHandle().GetLoadState());
    // The last handle of a loaded sound disposes it; the next update frees it.
    other = SoundHandle();
    EXPECT_EQ(1u, Sounds().m_DisposedSounds.size());
    Sounds().Update();
    EXPECT_EQ(0u, Sounds().m_DisposedSounds.size());
    // Two instances existed and one was freed. The one left is still held by both first and
    // second.
    EXPECT_EQ(1u, Sounds().m_LoadedSounds.size());
}

TEST_F(SoundManagerTest, DamagedBytesFailCreationWithTheResourceNamed)
{
    std::vector<uint8_t> bytes = audiokit_test::EncodeWav(std::vector<float>(100, 0.1f), 1, 48000);
    // Every byte is changed, the header included, so the data is no longer a WAV file. The leading
    // 'R', 82, becomes 82 * 31 + 7 = 2549, which the cast wraps to 245.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(bytes[i] * 31 + 7);
    std::string path = audio_test::WriteTempFile("sound-damaged.wav", bytes);
    LogCapture log;
    SoundHandle handle = Sounds().GetHandle(WholeFile(path), -1, 0x52 | FMOD_CREATESAMPLE, 0, nullptr, false);
    EXPECT_FALSE(static_cast<bool>(handle));
    EXPECT_TRUE(log.Contains(("Error: Cannot create FMOD::Sound instance for resource " + path + ", (").c_str()));
    // A failed sound must not stay in the loading list, where later updates would come across it
    // again.
    EXPECT_TRUE(Sounds().m_LoadingSounds.empty());
    Sounds().Update(); // the frame goes on
}

TEST_F(SoundManagerTest, ParametersSetWhileLoadingReachTheKitChannelOnAttach)
{
    // A non-blocking load is not finished until the manager's update, which leaves a window for
    // creating a channel that has no kit channel yet.
    SoundHandle sound = Load(0x52 | FMOD_CREATESAMPLE | FMOD_NONBLOCKING);
    ASSERT_EQ(SoundHandle::kLoadStateLoadingBase, sound.GetLoadState());
    SoundChannel channel = sound.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_EQ(nullptr, channel->m_FMODChannel);
    EXPECT_TRUE(channel->IsPending());
    // Both start out opposite to the expected answers, so the calls have to write them. A pending
    // channel reports that it is virtual and not playing.
    bool playing = true, isVirtual = false;
    channel->isPlaying(&playing);
    channel->isVirtual(&isVirtual);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(isVirtual);
    channel->SetPositionPCM(100);
    channel->SetPositionPCM(480); // the last value wins
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 5000);
    channel->setChannelGroup(m_Audio->GetChannelGroup_FX_UseVolume());
    channel->SetLoop(true);
    channel->m_Volume = 0.25f;
    unsigned int position = 0;
    channel->GetPositionPCM(&position);
    // With no kit channel to ask, the position comes from the stored value.
    EXPECT_EQ(480u, position);

    Sounds().Update(); // loaded now: the channel gets its kit channel
    ASSERT_NE(nullptr, channel->m_FMODChannel);
    EXPECT_FALSE(channel->IsPending());
    // The checks from here on ask the kit channel directly. Asking the wrapper could return its
    // stored values without showing that they were passed on.
    FMOD::Channel* kit = channel->m_FMODChannel;
    kit->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(480u, position);
    unsigned int hi = 1, lo = 0;
    kit->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(5000u, lo);
    FMOD::ChannelGroup* group = nullptr;
    kit->getChannelGroup(&group);
    EXPECT_EQ(m_Audio->GetChannelGroup_FX_UseVolume(), group);
    FMOD_MODE mode = 0;
    kit->getMode(&mode);
    EXPECT_NE(0u, mode & FMOD_LOOP_NORMAL);
    float volume = 0;
    kit->getVolume(&volume);
    EXPECT_EQ(0.25f, volume);
    bool paused = false;
    kit->getPaused(&paused);
    // The channel was created paused, and attaching it must not start playback.
    EXPECT_TRUE(paused);
    channel->Stop(); // the kit's end callback deletes the instance at once
    EXPECT_FALSE(channel.IsValid());
}

TEST_F(SoundManagerTest, StoppingAChannelWithoutKitChannelDeletesItAtOnce)
{
    SoundHandle sound = Load(0x52 | FMOD_CREATESAMPLE | FMOD_NONBLOCKING);
    SoundChannel channel = sound.CreateChannel(true);
    // Copies refer to the same instance, so stopping through one has to invalidate the other as
    // well.
    SoundChannel copy = channel;
    channel->Stop();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(copy.IsValid());
    EXPECT_TRUE(Sounds().m_Channels.empty());
}

TEST_F(SoundManagerTest, AStreamThatIsPlayingGetsANewInstanceForTheNextChannel)
{
    SoundHandle sound = Load(0x52 | FMOD_CREATESTREAM, kSoundFlagUniquePerChannel);
    // CreateChannel may point the handle it is called on at a new instance. This copy takes that
    // change, while sound keeps the first instance for the comparison.
    SoundHandle caller = sound;
    SoundChannel first = caller.CreateChannel(true);
    ASSERT_TRUE(first.IsValid());
    SoundChannel second = caller.CreateChannel(true);
    ASSERT_TRUE(second.IsValid());
    EXPECT_FALSE(caller.SharesWith(sound)); // the caller's handle now refers to the new instance
    EXPECT_NE(first->m_FMODChannel, second->m_FMODChannel);
    first->Stop();
    second->Stop();
}

TEST_F(SoundManagerTest, AChannelDeferredByAKitThatIsNotReadyIsRetriedByUpdate)
{
    // A shared stream has one cursor: a second channel is refused as not ready.
    SoundHandle sound = Load(0x52 | FMOD_CREATESTREAM);
    // Without the unique-per-channel flag, both channels below compete for this one stream.
    SoundChannel first = sound.CreateChannel(true);
    LogCapture log;
    SoundChannel second = sound.CreateChannel(true);
    // The refusal does not fail the call: the channel is valid but pending, and a message is
    // logged.
    ASSERT_TRUE(second.IsValid());
    EXPECT_TRUE(log.Contains("Streaming system overload -- deferring playback. FMOD Error: "));
    EXPECT_TRUE(second->IsPending());
    // The first channel has to give up the stream before the update, or the retry would be refused
    // again.
    first->Stop();
    Sounds().Update();
    EXPECT_FALSE(second->IsPending());
    EXPECT_NE(nullptr, second->m_FMODChannel);
    second->Stop();
}

TEST_F(SoundManagerTest, OffTheMainThreadTheSoundLayerLogsAndDoesNothing)
{
    SoundHandle sound = Load(0x52 | FMOD_CREATESAMPLE);
    LogCapture log;
    SoundChannel channel;
    std::thread other(
        [&]
        {
            Sounds().Update();
            channel = sound.CreateChannel(true);
        });
    // Joining first makes sure that the other thread has finished with the channel and the log
    // before they are read here.
    other.join();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_TRUE(log.Contains("Function void SoundManager::Update() may only be called from main thread!"));
}

TEST_F(SoundManagerTest, AnEndCallbackOfAnotherTagLeavesTheChannelAlone)
{
    SoundHandle sound = Load(0x52 | FMOD_CREATESAMPLE);
    SoundChannel channel = sound.CreateChannel(true);
    FMOD::Channel* kit = channel->m_FMODChannel;
    // The pointer is the right one and only the tag is wrong, so the callback must compare the tag
    // before it acts on the pointer.
    SoundUserDataGeneric foreign = {SoundInstanceTagHash(), channel.Get(), SoundInstanceTagText()};
    kit->setUserData(&foreign);
    SoundChannelInstance::FMODChannelCallback(kit, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    EXPECT_TRUE(channel.IsValid());
    // The channel's own data must be back before Stop. Otherwise the end callback would see the
    // foreign tag again and leave the instance undeleted, and the kit would hold a pointer to a
    // local.
    kit->setUserData(&channel->m_UserData);
    channel->Stop();
    EXPECT_FALSE(channel.IsValid());
}

TEST_F(SoundManagerTest, AChannelThatPlaysToItsEndIsDeletedByTheKitUpdate)
{
    SoundHandle sound = Load(FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF | FMOD_CREATESAMPLE);
    SoundChannel channel = sound.CreateChannel(false);
    // 48 blocks of 1024 frames are 49152, just past the 48000 frames of the unlooped sound. The
    // end is reached while mixing, but the channel stays valid until the kit's update reports it.
    Mix(48);
    EXPECT_TRUE(channel.IsValid());
    m_Audio->GetFMODSystem()->update();
    EXPECT_FALSE(channel.IsValid());
}
} // namespace sound_manager_tests
