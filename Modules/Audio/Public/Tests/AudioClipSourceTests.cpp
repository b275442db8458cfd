// Clips whose bytes come from a download while it arrives, or whose PCM a movie
// queues for them.
#include <gtest/gtest.h>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IWWWStream.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <vector>

namespace audio_clip_source_tests
{
// A download of fixed bytes of which the test says how many have arrived.
class FakeStream : public IWWWStream
{
public:
    explicit FakeStream(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    void LockData() override
    {
        ++m_Locked;
        ++m_Reads;
    }
    void UnlockData() override { --m_Locked; }
    size_t GetDownloadedSize() override { return m_Downloaded; }
    size_t GetTotalSize() override { return m_Bytes.size(); }
    const uint8_t* GetData() override { return m_Bytes.data(); }
    bool IsDownloadComplete() override { return m_Downloaded == m_Bytes.size(); }
    void AddStreamReference() override { ++m_References; }
    void DropStreamReference() override { --m_References; }

    std::vector<uint8_t> m_Bytes;
    size_t m_Downloaded = 0;
    int m_Locked = 0;
    int m_References = 0;
    int m_Reads = 0; // lockings, one per callback
};

class AudioClipSourceTest : public audio_test::AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        InitializeModule_Audio();
        m_ListenerObject = CreateGameObject("Listener", "Transform", "AudioListener", nullptr);
        m_SourceObject = CreateGameObject("Source", "Transform", "AudioSource", nullptr);
        m_Source = m_SourceObject->QueryComponent<AudioSource>();
        m_Source->m_PanLevelCustomCurve.GetKey(0).value = 0.0f; // 2D: the centre gain on both sides
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(m_SourceObject);
        DestroyObjectHighLevel(m_ListenerObject);
        for (AudioClip* clip : m_Clips)
            DestroySingleObject(clip);
        CleanupModule_Audio();
        AudioManagerFixture::TearDown();
    }
    AudioClip* NewClip()
    {
        AudioClip* clip = Object::Produce<AudioClip>();
        clip->Reset();
        m_Clips.push_back(clip);
        return clip;
    }
    float LastBlockLeft(unsigned int frame)
    {
        std::vector<float> out = Output();
        return out[out.size() - 2048 + frame * 2];
    }

    GameObject* m_ListenerObject = nullptr;
    GameObject* m_SourceObject = nullptr;
    AudioSource* m_Source = nullptr;
    std::vector<AudioClip*> m_Clips;
};

TEST_F(AudioClipSourceTest, TheFileCallbacksServeOnlyWhatHasDownloaded)
{
    std::vector<uint8_t> bytes(5000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    FakeStream stream(bytes);
    const char* name = reinterpret_cast<const char*>(static_cast<IWWWStream*>(&stream));
    unsigned int size = 0;
    void* handle = nullptr;
    void* position = nullptr;
    EXPECT_EQ(FMOD_ERR_NOTREADY, AudioClip::WWWOpen(name, 0, &size, &handle, &position)); // nothing yet
    stream.m_Downloaded = 1000;
    ASSERT_EQ(FMOD_OK, AudioClip::WWWOpen(name, 0, &size, &handle, &position));
    EXPECT_EQ(5000u, size); // the whole download's size

    std::vector<uint8_t> buffer(4096);
    unsigned int got = 0;
    EXPECT_EQ(FMOD_ERR_FILE_EOF, AudioClip::WWWRead(handle, buffer.data(), 4096, &got, position));
    EXPECT_EQ(1000u, got);
    EXPECT_EQ(0, std::memcmp(buffer.data(), bytes.data(), 1000));
    EXPECT_EQ(FMOD_ERR_FILE_COULDNOTSEEK, AudioClip::WWWSeek(handle, 1001, position)); // not here yet
    stream.m_Downloaded = 5000;
    EXPECT_EQ(FMOD_ERR_FILE_COULDNOTSEEK, AudioClip::WWWSeek(handle, 5001, position)); // past the end
    ASSERT_EQ(FMOD_OK, AudioClip::WWWSeek(handle, 3000, position));
    EXPECT_EQ(FMOD_OK, AudioClip::WWWRead(handle, buffer.data(), 100, &got, position));
    EXPECT_EQ(100u, got);
    EXPECT_EQ(0, std::memcmp(buffer.data(), bytes.data() + 3000, 100));
    stream.m_Downloaded = 2000; // the position lies beyond what the stream now holds
    EXPECT_EQ(FMOD_ERR_NOTREADY, AudioClip::WWWRead(handle, buffer.data(), 10, &got, position));
    EXPECT_EQ(0, stream.m_Locked);

    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioClip::WWWOpen(nullptr, 0, &size, &handle, &position));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioClip::WWWRead(nullptr, buffer.data(), 10, &got, position));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioClip::WWWSeek(nullptr, 0, position));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioClip::WWWClose(nullptr, position));
    EXPECT_EQ(FMOD_OK, AudioClip::WWWClose(handle, position)); // frees the position record
}

TEST_F(AudioClipSourceTest, AWebClipWaitsForItsDownloadUnlessItStreamsAndThenPlaysIt)
{
    std::vector<uint8_t> wav = audiokit_test::EncodeWav(std::vector<float>(48000, 0.5f), 1, 48000);
    for (bool streaming : {false, true})
    {
        FakeStream stream(wav);
        stream.m_Downloaded = streaming ? wav.size() : wav.size() / 2;
        AudioClip* clip = NewClip();
        ASSERT_TRUE(clip->InitStream(&stream, "http://host/sounds/Tone.WAV?v=2#start", nullptr, streaming, false, 0));
        EXPECT_EQ(1, stream.m_References);
        EXPECT_EQ(FMOD_SOUND_TYPE_WAV, clip->GetLegacyData()->m_SoundType);
        if (!streaming)
        {
            EXPECT_EQ(0, clip->GetLoadState()); // half a download is not even read
            EXPECT_EQ(0, stream.m_Reads);
            stream.m_Downloaded = wav.size();
            EXPECT_TRUE(clip->LoadSound());
        }
        EXPECT_EQ(48000, clip->GetFrequency()); // the sound's own
        EXPECT_NEAR(1.0f, clip->GetLengthSec(), 1e-3f);
        m_Source->SetAudioClip(clip);
        m_Source->Play(0.0);
        m_Audio->Update();
        Mix(2);
        EXPECT_NEAR(0.5f * kCentreGain, LastBlockLeft(100), 1e-6f) << (streaming ? "streaming" : "downloaded");
        m_Source->Stop();
        m_Source->SetAudioClip(nullptr);
        clip->MainThreadCleanup();
        EXPECT_EQ(0, stream.m_References) << "the clip lets go of its stream";
    }
}

TEST_F(AudioClipSourceTest, WebClipsThatCannotBeMadeAreRefusedAndDestroyed)
{
    FakeStream stream(audiokit_test::EncodeWav(std::vector<float>(4800, 0.5f), 1, 48000));
    stream.m_Downloaded = stream.m_Bytes.size();
    struct Case
    {
        const char* url;
        bool streaming;
        int type;
        const char* error; // null: made
    } cases[] = {
        {"http://host/sound", false, 0,
         "Unable to determine the audio type from the URL (http://host/sound) . Please specify the type."},
        {"http://host.ogg", false, 0,
         "Unable to determine the audio type from the URL (http://host.ogg) . Please specify the type."},
        {"http://host/song.xm", true, 0,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can "
         "play."},
        {"http://host/sound", false, FMOD_SOUND_TYPE_WAV, nullptr}, // the caller names the type
    };
    IAudio* audio = GetIAudio();
    ASSERT_NE(nullptr, audio);
    for (const Case& c : cases)
    {
        LogCapture log;
        Object* made = audio->CreateAudioClipFromWWW(&stream, c.url, c.streaming, false, c.type);
        if (c.error != nullptr)
        {
            EXPECT_EQ(nullptr, made) << c.url;
            EXPECT_TRUE(log.Contains(c.error)) << c.url;
            EXPECT_EQ(0, stream.m_References) << c.url;
            continue;
        }
        ASSERT_NE(nullptr, made) << c.url;
        AudioClip* clip = static_cast<AudioClip*>(made);
        EXPECT_EQ(1, stream.m_References);
        EXPECT_EQ(SoundHandle::kLoadStateLoaded, clip->GetLoadState());
        DestroySingleObject(clip);
        EXPECT_EQ(0, stream.m_References);
    }

    // Damaged bytes: the clip is made without a sound, and the error names no
    // resource (the stream stands where a file name would).
    FakeStream damaged(std::vector<uint8_t>(3000, 0x5A));
    damaged.m_Downloaded = damaged.m_Bytes.size();
    LogCapture log;
    auto* clip = static_cast<AudioClip*>(audio->CreateAudioClipFromWWW(&damaged, "http://host/a.wav", false, false, 0));
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(0, clip->GetLoadState());
    EXPECT_TRUE(log.Contains("Error: Cannot create FMOD::Sound instance for resource , ("));
    DestroySingleObject(clip);
}

TEST_F(AudioClipSourceTest, AMovieClipPlaysTheQueuedPcmAndStarvesSilentlyUntilMoreArrives)
{
    MoviePlayback* movie = reinterpret_cast<MoviePlayback*>(this); // only its identity is used
    AudioClip* clip = NewClip();
    ASSERT_TRUE(clip->InitStream(nullptr, nullptr, movie, false, false, 0));
    EXPECT_EQ(movie, clip->GetMovie());
    EXPECT_EQ(22050, clip->m_Settings.m_Frequency);
    EXPECT_EQ(1, clip->m_Settings.m_Channels);
    EXPECT_EQ(0.0f, clip->GetLengthSec());

    // Fewer bytes queued than asked for: nothing taken, the queue unchanged.
    auto Queue = [clip](size_t frames, int16_t value)
    {
        Mutex::AutoLock lock(AudioClip::QueueMutex());
        std::vector<uint8_t>& queue = clip->GetLegacyData()->m_Queue;
        for (size_t i = 0; i < frames; ++i)
        {
            uint8_t pair[2];
            std::memcpy(pair, &value, 2);
            queue.insert(queue.end(), pair, pair + 2);
        }
    };
    Queue(10, 16384);
    std::vector<uint8_t> taken(64, 0xAB);
    void* into = taken.data();
    EXPECT_FALSE(clip->GetQueuedAudioData(&into, 64));
    EXPECT_EQ(20u, clip->GetLegacyData()->m_Queue.size());
    EXPECT_EQ(0xAB, taken[0]);
    EXPECT_TRUE(clip->GetQueuedAudioData(&into, 20));
    EXPECT_TRUE(clip->GetLegacyData()->m_Queue.empty());

    // Two reads' worth (4096 frames each at 22050 Hz) plays about 17 blocks at 48 kHz.
    Queue(8192, 16384);
    m_Source->SetAudioClip(clip);
    m_Source->SetPitch(5.0f);
    EXPECT_EQ(3.0f, m_Source->GetPitch()); // a movie's sound keeps within [0, 3]
    m_Source->SetPitch(1.0f);
    m_Source->Play(0.0);
    m_Audio->Update();
    Mix(4);
    EXPECT_NEAR(0.5f * kCentreGain, LastBlockLeft(100), 1e-5f);
    Mix(30);
    EXPECT_EQ(0.0f, LastBlockLeft(100));
    EXPECT_TRUE(m_Source->IsPlaying()); // starving, not ended
    Queue(8192, -8192);
    Mix(12);
    EXPECT_NEAR(-0.25f * kCentreGain, LastBlockLeft(100), 1e-5f);
    m_Source->Stop();

    // A clip without a legacy block has no queue to read.
    AudioClip* plain = NewClip();
    LogCapture log;
    EXPECT_FALSE(plain->GetQueuedAudioData(&into, 4));
    EXPECT_TRUE(log.Contains("Trying to call bool AudioClip::GetQueuedAudioData(void **, unsigned int) on non-legacy "
                             "AudioClip!"));
}
} // namespace audio_clip_source_tests
