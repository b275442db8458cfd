/*
 * Drives the media loader through opening, playback, seeking, audio and failure with clips built
 * in memory and written to temporary files. Time stands still unless a test moves the virtual
 * clock, and the loader's results arrive in turns of the main run loop, so a test acts, runs the
 * loop, and then looks at the owner's record or the loader's state. Pixels encode their frame
 * index and the audio is a computed tone, so frames and samples are compared with exact
 * expectations. The loader is detached and closed before the playback data it points to goes away.
 */
#include <gtest/gtest.h>

#include "Modules/Audio/Public/AVFoundationMediaLoader.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Modules/Audio/Public/VideoAudioData.h"
#include "Modules/Audio/Public/VideoBufferManager.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchTimer.h"
#include "Platform/Foundation/FoundationClock.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/VideoBuilder/VideoBuilder.h"

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace media_loader_tests
{
// Serves both as the padding put before the clip and as the offset handed to OpenWithFile; the two
// must agree or the loader would read the wrong bytes.
constexpr uint32_t kClipOffset = 4096;

// What the loader tells its owner.
struct OwnerRecord
{
    // Counters rather than flags, so a callback delivered twice fails a test that expects one.
    int ready = 0, reachedEnd = 0, seekCompleted = 0;
    std::vector<std::string> errors;
    // The callbacks are plain functions with an untyped target, so the pointer registered with
    // them must be an OwnerRecord that lives until the loader is detached or closed.
    static void Ready(void* target) { ++static_cast<OwnerRecord*>(target)->ready; }
    static void ReachedEnd(void* target) { ++static_cast<OwnerRecord*>(target)->reachedEnd; }
    static void SeekCompleted(void* target) { ++static_cast<OwnerRecord*>(target)->seekCompleted; }
    static void Error(void* target, const core::string& message)
    {
        static_cast<OwnerRecord*>(target)->errors.push_back(message.c_str());
    }
};

// A 2 s clip of 24 frames a second whose pixels carry their frame index, with
// a 48 kHz stereo tone, inside a file from byte 4096; on the main run loop on
// a virtual clock and a started audio manager.
class MediaLoaderTest : public audio_test::AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        // Simulated timers and the main run loop are in place before the loader is created, so
        // what it schedules follows the virtual clock.
        dispatch::SetSimulatedTimers(true);
        NSRunLoop::setMainRunLoop(&m_Loop);
        m_Spec.width = 16;
        m_Spec.height = 8;
        m_Spec.frameCount = 48;
        m_Spec.audioTracks.push_back(VideoToneTrack());
        m_Spec.leadingBytes = kClipOffset;
        m_Path = WriteClip("media-loader-clip.bin", BuildVideoClip(m_Spec));
        // The loader is given a pointer into m_Playback, which is declared before m_Loader and so
        // outlives it.
        m_Loader = AVFoundationMediaLoader::Create(&m_Playback.m_Priv, false);
        m_Loader->SetErrorCallback(&OwnerRecord::Error, &m_Owner);
        m_Loader->SetReadyCallback(&OwnerRecord::Ready, &m_Owner);
        m_Loader->SetReachedEndCallback(&OwnerRecord::ReachedEnd, &m_Owner);
    }
    void TearDown() override
    {
        m_Loader->StopOutput();
        m_Loader->Close();
        m_Loader.reset();
        // Drains the turns already queued while the loop is still installed and the objects they
        // may refer to still exist; the source and the track data go afterwards.
        RunFor(0.0);
        if (m_SourceObject != nullptr)
            DestroyObjectHighLevel(m_SourceObject);
        // The audio data left in the track outputs is freed here, its sound released before the
        // object is deleted. Tracks for which none was made are skipped.
        for (AudioTrackOutput& track : m_Playback.m_AudioTrackOutputs)
            if (track.audioData != nullptr)
            {
                track.audioData->ReleaseFMOD();
                ORRERY_DELETE(track.audioData, kMemVideo);
            }
        NSRunLoop::setMainRunLoop(nullptr);
        VideoBufferManager::FreeAllBuffers();
        dispatch::SetSimulatedTimers(false);
        AudioManagerFixture::TearDown();
    }
    std::string WriteClip(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        return audio_test::WriteTempFile(name, bytes);
    }
    // Moves the clock on by `seconds`, then runs the turns due at that time.
    void RunFor(double seconds)
    {
        // With 0 the clock stays put and just the work that is already due gets run.
        if (seconds > 0.0)
            m_Loop.runUntilDate(m_Clock.Now() + seconds);
        // Stops as soon as a turn finds nothing to do. The cap of 64 keeps work that requeues
        // itself from hanging the test, but a longer chain of turns would be left unfinished.
        for (int turn = 0; turn < 64 && m_Loop.runModeBeforeDate(NSDefaultRunLoopMode, m_Clock.Now()); ++turn)
        {
        }
    }
    void OpenAndWaitUntilReady()
    {
        // A failed ASSERT here returns from this helper and not from the test that called it.
        ASSERT_TRUE(m_Loader->OpenWithFile(m_Path.c_str(), kClipOffset, 0));
        RunFor(0.0);
        ASSERT_EQ(1, m_Owner.ready);
        ASSERT_TRUE(m_Loader->IsReady());
    }
    // The frame index a pixel buffer shows (its first pixel's red and green, as BGRA).
    static int FrameIndexOf(const CVPixelBufferRef& buffer)
    {
        // Red is the low byte and green the high one: frame 12 is red 12, green 0, and frame 300
        // would be red 44, green 1. A missing buffer gives -1, which cannot be mistaken for frame
        // 0.
        return buffer != nullptr ? int(buffer->bytes[2]) | (int(buffer->bytes[1]) << 8) : -1;
    }
    int FrameAt(double seconds)
    {
        // In a scale of 24000 a frame at 24 per second lasts 1000 units, so 0.5 s becomes 12000,
        // the start of frame 12.
        return FrameIndexOf(m_Loader->copyPixelBufferForItemTime(CMTimeMakeWithSeconds(seconds, 24000)));
    }
    // Call this before the clip is opened, so that the loader finds a track output waiting for its
    // audio.
    void RouteTrackToASource()
    {
        m_SourceObject = CreateGameObject("Screen", "Transform", "AudioSource", nullptr);
        AudioSource* source = m_SourceObject->QueryComponent<AudioSource>();
        // With the first pan level key at 0 the tone is expected in the mix scaled by nothing but
        // the source's volume.
        source->m_PanLevelCustomCurve.GetKey(0).value = 0.0f;
        source->SetVolume(0.5f);
        AudioTrackOutput track;
        track.audioSource = source;
        track.enabled = true;
        track.outputToSource = true;
        // The vector holds a copy, so audio data set later must be read from m_AudioTrackOutputs
        // and not from this local.
        m_Playback.m_AudioTrackOutputs.push_back(track);
    }

    // Declared before the loop, which keeps its address.
    foundation::VirtualClock m_Clock;
    NSRunLoop m_Loop{&m_Clock};
    VideoClipSpec m_Spec;
    std::string m_Path;
    AVFoundationVideoPlayback m_Playback;
    OwnerRecord m_Owner;
    std::shared_ptr<AVFoundationMediaLoader> m_Loader;
    GameObject* m_SourceObject = nullptr;
};

TEST_F(MediaLoaderTest, AFileWindowLoadsThroughTheVideoSchemeOnlyAndReportsItsTrack)
{
    EXPECT_EQ(0u, m_Loader->GetWidth());
    EXPECT_EQ(0.0, m_Loader->GetFrameRate());
    EXPECT_EQ(0.0, m_Loader->GetDuration());
    // Before anything is open the time scale is already non-zero, unlike the width, rate and
    // duration.
    EXPECT_EQ(1000000000, m_Loader->GetTimeScale());
    OpenAndWaitUntilReady();
    EXPECT_TRUE(m_Owner.errors.empty());
    EXPECT_EQ(16u, m_Loader->GetWidth());
    EXPECT_EQ(8u, m_Loader->GetHeight());
    EXPECT_FLOAT_EQ(24.0f, float(m_Loader->GetFrameRate()));
    EXPECT_DOUBLE_EQ(2.0, m_Loader->GetDuration());
    EXPECT_EQ(24000, m_Loader->GetTimeScale());
    EXPECT_EQ(0, m_Loader->GetPixelFormat());
    EXPECT_EQ(1, m_Loader->GetCompositionRateMultiplier());
    EXPECT_EQ(131072u, m_Loader->GetReadChunkSize()); // small PNG frames: the floor
    EXPECT_EQ(1u, m_Loader->GetNumAudioTracks());
    EXPECT_EQ("eng", std::string(m_Loader->GetAudioLanguageCode(0).c_str()));
    EXPECT_EQ(2u, m_Loader->GetNumAudioChannels(0));
    // A track index past the end answers 0 and does not fail.
    EXPECT_EQ(0u, m_Loader->GetNumAudioChannels(1));
    AVURLAsset* asset = m_Loader->GetPlayerItem()->asset().get();
    EXPECT_EQ("orreryvideo", asset->URL().scheme);
    // The asset counts the bytes its delegate supplied, which shows that the header and index were
    // read through the byte window.
    EXPECT_GT(asset->bytesLoadedThroughDelegate(), 0u);
    // A second open changes nothing.
    EXPECT_FALSE(m_Loader->Open(AVAssetURL::fileURLWithPath(m_Path)));
    // A refused Open leaves the clip usable. A second OpenWithFile behaves differently and closes
    // the loader, as the test of bad clips shows.
    EXPECT_TRUE(m_Loader->IsReady());
    // The frames come through the window as well.
    const uint64_t before = asset->bytesLoadedThroughDelegate();
    EXPECT_EQ(0, FrameAt(0.0));
    EXPECT_GT(asset->bytesLoadedThroughDelegate(), before);
}

TEST_F(MediaLoaderTest, FramesFollowThePlayersClockSeeksAndRate)
{
    // The clock is not moved by this call, so playback later starts from time 0.
    OpenAndWaitUntilReady();
    EXPECT_EQ(12, FrameAt(0.5));
    EXPECT_EQ(-1, FrameAt(0.5)) << "no new frame for the same time";
    m_Loader->Play();
    EXPECT_TRUE(m_Loader->IsPlaying());
    RunFor(0.25);
    EXPECT_NEAR(0.25, CMTimeGetSeconds(m_Loader->GetCurrentTime()), 1e-6);
    // 0.25 s times 24 frames a second is frame 6.
    EXPECT_EQ(6, FrameAt(CMTimeGetSeconds(m_Loader->GetCurrentTime())));

    m_Loader->SeekTo(CMTimeMake(1, 1));
    // The seek completes in a turn of the loop, and no playing time passes while it does.
    RunFor(0.0);
    EXPECT_EQ(24, FrameAt(CMTimeGetSeconds(m_Loader->GetCurrentTime())));

    // Rate 3: the timeline is compressed by 4 and the player runs at 0.75.
    m_Loader->SetPlaybackRate(3.0f);
    EXPECT_EQ(4, m_Loader->GetCompositionRateMultiplier());
    // The requested rate is the product of the two: 4 times 0.75 is 3.
    EXPECT_FLOAT_EQ(0.75f, m_Loader->GetPlayer()->rate());
    RunFor(0.0); // the seek that applied the multiplier completes
    const double start = CMTimeGetSeconds(m_Loader->GetCurrentTime());
    EXPECT_NEAR(1.0, start, 1e-5);
    RunFor(0.25);
    const double now = CMTimeGetSeconds(m_Loader->GetCurrentTime());
    // The clock moves 0.25 s and the clip 0.25 * 0.75 * 4 = 0.75 s, from 1.0 to 1.75.
    EXPECT_NEAR(1.75, now, 1e-4) << "three times as fast";
    // 1.75 * 24 is frame 42. The small addition keeps a time that falls a rounding error short of
    // the frame's start from being floored to 41.
    EXPECT_EQ(int(std::floor(now * 24.0 + 1e-6)), FrameAt(now));
}

TEST_F(MediaLoaderTest, TheEndPausesOrLoopsAndIsReportedEitherWay)
{
    OpenAndWaitUntilReady();
    m_Loader->Play();
    // Runs half a second past the end of the 2 s clip; the time must still read 2.0 afterwards.
    RunFor(2.5);
    EXPECT_EQ(1, m_Owner.reachedEnd);
    // Either sign of a halt is accepted: the loader says it is not playing, or the player's rate
    // is 0.
    EXPECT_FALSE(m_Loader->IsPlaying() && m_Loader->GetPlayer()->rate() != 0.0f);
    EXPECT_NEAR(2.0, CMTimeGetSeconds(m_Loader->GetCurrentTime()), 1e-6);

    m_Loader->SetLoop(true);
    m_Loader->SeekTo(kCMTimeZero);
    m_Loader->Play();
    RunFor(2.25);
    // The count carries on from the first part, so the one pass over the end in 2.25 s makes it 2.
    EXPECT_EQ(2, m_Owner.reachedEnd) << "a loop still reports the end";
    EXPECT_TRUE(m_Loader->IsPlaying());
    EXPECT_NEAR(0.25, CMTimeGetSeconds(m_Loader->GetCurrentTime()), 0.03);

    // Detached: a pending end is not delivered.
    RunFor(1.74);
    // The clip stands near 0.25 + 1.74 = 1.99 s, so the next half second would cross the end again
    // if the output were still attached.
    m_Loader->StopOutput();
    RunFor(0.5);
    EXPECT_EQ(2, m_Owner.reachedEnd);
    EXPECT_TRUE(m_Loader->IsTerminated());
}

TEST_F(MediaLoaderTest, AStallIsWarnedOfAndResumedBySeekingToTheCurrentTime)
{
    OpenAndWaitUntilReady();
    m_Loader->Play();
    RunFor(0.5);
    LogCapture log;
    // The stall is simulated by posting the platform's notification for this loader's own player
    // item.
    NSNotificationCenter::defaultCenter().postNotificationName(AVPlayerItemPlaybackStalledNotification,
                                                               m_Loader->GetPlayerItem());
    EXPECT_TRUE(log.Contains("Video playback stalled at 0.50s. Forcing resume.\n\nUnable to maintain real-time "
                             "playback of clip."));
    RunFor(0.25);
    // 0.5 s before the stall and 0.25 s after it: the forced resume neither loses nor repeats
    // time.
    EXPECT_NEAR(0.75, CMTimeGetSeconds(m_Loader->GetCurrentTime()), 1e-6);
}

TEST_F(MediaLoaderTest, SeeksReportCompletionOnceAndStopClearsTheCallback)
{
    OpenAndWaitUntilReady();
    m_Loader->SeekTo(CMTimeMake(1, 2), true, &OwnerRecord::SeekCompleted, &m_Owner, kCMTimeZero, kCMTimeZero);
    // Issued before the loop has run, so it interrupts the seek above while that one is still
    // pending.
    m_Loader->SeekTo(CMTimeMake(1, 1), true, &OwnerRecord::SeekCompleted, &m_Owner, kCMTimeZero, kCMTimeZero);
    RunFor(0.0);
    EXPECT_EQ(1, m_Owner.seekCompleted) << "the interrupted seek sends nothing";
    m_Loader->SeekTo(CMTimeMake(1, 2), true, &OwnerRecord::SeekCompleted, &m_Owner, kCMTimeZero, kCMTimeZero);
    // Stopping drops the pending seek's callback and returns to time 0, so the count stays at 1
    // and the time reads 0 and not 0.5.
    m_Loader->Stop();
    RunFor(0.0);
    EXPECT_EQ(1, m_Owner.seekCompleted);
    EXPECT_EQ(0.0, CMTimeGetSeconds(m_Loader->GetCurrentTime()));
}

TEST_F(MediaLoaderTest, BadClipsAreReportedToTheOwner)
{
    const std::vector<uint8_t> good = BuildVideoClip(m_Spec);
    VideoClipSpec silent = m_Spec;
    // The audio track copied from m_Spec stays, which gives a well-formed clip without video.
    silent.frameCount = 0;
    silent.width = silent.height = 0;
    std::vector<uint8_t> cutFrame = good;
    // Spoil frame 30's PNG data; the index still holds.
    {
        // The index entry of frame 30 follows the header and one audio record.
        const size_t entry = kClipOffset + 48 + 24 + 30 * 12;
        // The entry lies at 4096 + 48 + 24 + 360 = 4528. Its first eight bytes are a little-endian
        // offset that counts from the start of the clip, so kClipOffset is added again below.
        uint64_t offset = 0;
        for (int i = 0; i < 8; ++i)
            offset |= uint64_t(cutFrame[entry + i]) << (8 * i);
        // XOR with a non-zero value changes each of these 40 bytes whatever it held, so the damage
        // cannot cancel out.
        for (size_t i = 20; i < 60; ++i)
            cutFrame[kClipOffset + offset + i] ^= 0x5A;
    }
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // Compared as a prefix, since the rest of the message contains the loader's own URL.
        const char* expected;
        // A missing video track and an undecodable frame are reported as errors but leave the
        // status at 0; the cut header makes the load itself fail with 2.
        int status;
    } cases[] = {
        {"cut header", std::vector<uint8_t>(good.begin(), good.begin() + kClipOffset + 30), "Player failed to load \"",
         2},
        {"no video", BuildVideoClip(silent), "No video tracks found in orreryvideo://", 0},
        {"spoilt frame", cutFrame, "Error decoding orreryvideo://", 0},
    };
    for (const auto& c : cases)
    {
        OwnerRecord owner;
        auto loader = AVFoundationMediaLoader::Create(&m_Playback.m_Priv, false);
        loader->SetErrorCallback(&OwnerRecord::Error, &owner);
        LogCapture log;
        const std::string path = WriteClip("media-loader-bad.bin", c.bytes);
        // Opening succeeds even for a bad clip, because the fault is found later, in a turn of the
        // loop.
        ASSERT_TRUE(loader->OpenWithFile(path.c_str(), kClipOffset, 0)) << c.name;
        RunFor(0.0);
        if (std::string(c.name) == "spoilt frame")
        {
            ASSERT_TRUE(loader->IsReady());
            // Asks for frames 0 to 30, one unit past the start of each: frame 30 is at 30001.
            // Exactly one error is expected, so the 30 frames before the spoilt one must decode.
            for (int frame = 0; frame < 31; ++frame)
                loader->copyPixelBufferForItemTime(CMTimeMake(frame * 1000 + 1, 24000));
        }
        ASSERT_EQ(1u, owner.errors.size()) << c.name;
        EXPECT_EQ(0u, owner.errors[0].find(c.expected)) << owner.errors[0];
        EXPECT_EQ(c.status, loader->GetStatus()) << c.name;
        EXPECT_FALSE(c.status == 2 && loader->IsReady()) << c.name;
        loader->StopOutput();
        loader->Close();
    }
    // An empty path, or a loader that serves a window already, fails and is left closed.
    LogCapture log;
    // A failed open does not use the loader up: the next call opens it normally.
    EXPECT_FALSE(m_Loader->OpenWithFile("", 0, 0));
    EXPECT_EQ(2, m_Loader->GetStatus());
    ASSERT_TRUE(m_Loader->OpenWithFile(m_Path.c_str(), kClipOffset, 0));
    // The first open is still in progress here. The refused second one also cancels it, so the
    // loop run below delivers no ready callback.
    EXPECT_FALSE(m_Loader->OpenWithFile(m_Path.c_str(), kClipOffset, 0));
    EXPECT_EQ(2, m_Loader->GetStatus());
    EXPECT_EQ(nullptr, m_Loader->GetPlayerItem());
    RunFor(0.0);
    EXPECT_EQ(0, m_Owner.ready);
}

TEST_F(MediaLoaderTest, ASplitAlphaClipReportsHalfItsWidth)
{
    VideoClipSpec wide = m_Spec;
    wide.width = 1920;
    wide.height = 2;
    wide.frameCount = 2;
    const std::string path = WriteClip("media-loader-wide.bin", BuildVideoClip(wide));
    auto loader = AVFoundationMediaLoader::Create(&m_Playback.m_Priv, true);
    // The format follows from the split alpha argument of Create and is known before a clip is
    // open; without split alpha it is 0.
    EXPECT_EQ(1, loader->GetPixelFormat());
    ASSERT_TRUE(loader->OpenWithFile(path.c_str(), kClipOffset, 0));
    RunFor(0.0);
    ASSERT_TRUE(loader->IsReady());
    // Half of the stored 1920 pixels.
    EXPECT_EQ(960u, loader->GetWidth());
    EXPECT_TRUE(loader->HasSplitAlpha());
    loader->StopOutput();
    loader->Close();
}

TEST_F(MediaLoaderTest, URLTextsOpenAsURLsOrAsLocalPaths)
{
    OwnerRecord owner;
    {
        LogCapture log;
        auto loader = AVFoundationMediaLoader::Create(&m_Playback.m_Priv, false);
        loader->SetErrorCallback(&OwnerRecord::Error, &owner);
        // A well-formed address is accepted at once and its failure to load arrives in a later
        // turn. The message repeats the text as it was given, capitals included.
        EXPECT_TRUE(loader->OpenWithURL("HTTP://example.invalid/clip.ovid"));
        RunFor(0.0);
        ASSERT_EQ(1u, owner.errors.size());
        EXPECT_EQ("Player failed to load \"HTTP://example.invalid/clip.ovid\"", owner.errors[0]);
        EXPECT_EQ(2, loader->GetStatus());
        loader->Close();
    }
    // A plain file opens without the byte-range scheme.
    VideoClipSpec bare = m_Spec;
    // This clip is opened by path with no offset, so its data must start at byte 0.
    bare.leadingBytes = 0;
    const std::string path = WriteClip("media-loader-bare.ovid", BuildVideoClip(bare));
    const struct
    {
        // A bare path and an upper-case scheme must both end up as a "file" URL.
        std::string text;
    } cases[] = {{path}, {"FILE://" + path}};
    for (const auto& c : cases)
    {
        OwnerRecord record;
        auto loader = AVFoundationMediaLoader::Create(&m_Playback.m_Priv, false);
        loader->SetReadyCallback(&OwnerRecord::Ready, &record);
        EXPECT_TRUE(loader->OpenWithURL(c.text.c_str())) << c.text;
        RunFor(0.0);
        EXPECT_EQ(1, record.ready) << c.text;
        EXPECT_EQ("file", loader->GetPlayerItem()->asset()->URL().scheme);
        // Zero bytes through the delegate shows that the platform reads the file itself here.
        EXPECT_EQ(0u, loader->GetPlayerItem()->asset()->bytesLoadedThroughDelegate());
        loader->Close();
    }
    LogCapture log;
    auto loader = AVFoundationMediaLoader::Create(&m_Playback.m_Priv, false);
    // The outcome of the open does not matter to this test, which looks for the warning about
    // backslashes.
    loader->OpenWithURL("C:\\clips\\intro.ovid");
    EXPECT_TRUE(log.Contains("URL passed to VideoPlayer contains '\\' which is explicitly forbidden by RFC 2396."));
    loader->Close();
}

TEST_F(MediaLoaderTest, TheTapsAudioReachesTheMixAfterSilenceAndAFadeIn)
{
    RouteTrackToASource();
    OpenAndWaitUntilReady();
    ASSERT_NE(nullptr, m_Playback.m_AudioTrackOutputs[0].audioData);
    m_Loader->Play();
    RunFor(0.1);
    Ringbuffer& ring = m_Playback.m_AudioTrackOutputs[0].audioData->GetRingbuffer();
    // 0.1 s is 4800 frames; at least 4096 of them, at 8 bytes for two floats, must have reached
    // the buffer.
    EXPECT_GE(ring.GetFill(), 4096u * 8u) << "blocks pulled through the tap";
    // Without this check the loop below would pass on an empty output.
    EXPECT_TRUE(m_Loader->GetPlayer()->directAudioOutput()[0].size() > 0);
    for (float sample : m_Loader->GetPlayer()->directAudioOutput()[0])
        ASSERT_EQ(0.0f, sample) << "the platform plays nothing of a tapped track";
    m_Audio->Update();
    Mix(2);
    const std::vector<float> out = Output();
    const VideoToneTrack& tone = m_Spec.audioTracks[0];
    // The first 64 output frames are silent, and the tone starts after them with its sample 0, so
    // none of it is lost.
    for (uint32_t f = 0; f < 64; ++f)
        ASSERT_EQ(0.0f, out[f * 2]) << f;
    for (uint32_t k = 0; k < 64; ++k)
    {
        // A raised cosine from 0: gain 0 at k = 0, 0.5 at k = 32 and about 0.999 at k = 63. The
        // further factor 0.5 is the source's volume.
        const float gain = float(0.5 - 0.5 * std::cos(double(k) * M_PI / 64.0));
        ASSERT_NEAR(VideoToneSample(tone, 0, k) * gain * 0.5f, out[(64 + k) * 2], 1e-6f) << k;
    }
    // From frame 128 on the tone plays at full gain, still 64 frames late: frame 128 holds tone
    // sample 64. Left and right are checked separately.
    for (uint32_t f = 128; f < 2048; f += 41)
    {
        ASSERT_NEAR(VideoToneSample(tone, 0, f - 64) * 0.5f, out[f * 2], 1e-6f) << f;
        ASSERT_NEAR(VideoToneSample(tone, 1, f - 64) * 0.5f, out[f * 2 + 1], 1e-6f) << f;
    }
}

TEST_F(MediaLoaderTest, ADirectTrackPlaysOnThePlatformWithItsVolumeAndMute)
{
    AudioTrackOutput track; // enabled, but no source: the platform plays it
    track.enabled = true;
    m_Playback.m_AudioTrackOutputs.push_back(track);
    OpenAndWaitUntilReady();
    EXPECT_FLOAT_EQ(1.0f, m_Loader->GetDirectAudioVolume(0));
    EXPECT_FALSE(m_Loader->GetDirectAudioMute(0));
    // The clip has one track, so index 1 answers 0.
    EXPECT_EQ(0.0f, m_Loader->GetDirectAudioVolume(1));
    m_Loader->SetDirectAudioVolume(0.5f, 0);
    m_Loader->Play();
    RunFor(0.05);
    // A reference to the player's own buffer, so it grows as playback goes on; the muted part
    // below relies on this.
    const std::vector<float>& played = m_Loader->GetPlayer()->directAudioOutput()[0];
    // 0.05 s is 2400 frames or 4800 floats, which covers the 1024 frames compared next.
    ASSERT_GE(played.size(), 2048u);
    for (uint32_t f = 0; f < 1024; f += 37)
        ASSERT_FLOAT_EQ(VideoToneSample(m_Spec.audioTracks[0], 1, f) * 0.5f, played[f * 2 + 1]) << f;
    m_Loader->SetDirectAudioMute(true, 0);
    EXPECT_TRUE(m_Loader->GetDirectAudioMute(0));
    // Marks where the muted sound begins; samples played before the mute keep their level.
    const size_t before = played.size();
    RunFor(0.05);
    ASSERT_GT(played.size(), before);
    for (size_t i = before; i < played.size(); ++i)
        ASSERT_EQ(0.0f, played[i]) << "muted";
}

TEST_F(MediaLoaderTest, PixelBuffersBlitIntoATexture)
{
    OpenAndWaitUntilReady();
    CVPixelBufferRef frame = m_Loader->copyPixelBufferForItemTime(CMTimeMakeWithSeconds(0.5, 24000));
    ASSERT_NE(nullptr, frame);
    // The copy below assumes four bytes a pixel in this order.
    ASSERT_EQ(kCVPixelFormatType_32BGRA, frame->pixelFormat);
    // The least owner: BGRA rows top first into a texture's rows bottom first.
    Texture2D* texture = Object::Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(16, 8, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
    std::vector<ColorRGBA32> pixels(16 * 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x)
        {
            // Rows are stepped by bytesPerRow, as a buffer may pad them beyond 16 * 4 = 64 bytes.
            const uint8_t* bgra = &frame->bytes[(y * frame->bytesPerRow) + x * 4];
            // Row 0 of the frame lands in row 7 of the texture, and the swap of bytes 2 and 0
            // turns BGRA into RGBA.
            pixels[(7 - y) * 16 + x] = ColorRGBA32(bgra[2], bgra[1], bgra[0], bgra[3]);
        }
    ASSERT_TRUE(texture->SetPixels32(0, pixels.data(), 16 * 8));
    std::vector<ColorRGBA32> back(16 * 8);
    ASSERT_TRUE(texture->GetPixels32(0, back.data(), 16 * 8));
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x)
        {
            const std::array<uint8_t, 4> expected = VideoFramePixel(12, x, y);
            const ColorRGBA32& got = back[(7 - y) * 16 + x];
            ASSERT_EQ(expected[0], got.r);
            ASSERT_EQ(expected[1], got.g);
            ASSERT_EQ(expected[2], got.b);
            ASSERT_EQ(expected[3], got.a);
        }
    DestroySingleObject(texture);
}

// Each failed "tracks" load reopens the asset, one main-queue turn apart: a
// window repaired before the fifth load plays; after it the failure is reported.
TEST_F(MediaLoaderTest, TracksThatFailToLoadAreTriedFiveTimesBeforeTheFailureIsReported)
{
    const std::vector<uint8_t> good = BuildVideoClip(m_Spec);
    std::vector<uint8_t> spoilt = good;
    // Flipping the bits guarantees a different byte, so the load of the tracks fails until the
    // file is repaired.
    spoilt[kClipOffset] ^= 0xFF; // the form's magic
    const struct
    {
        int failedLoads;
        bool plays;
    } cases[] = {{4, true}, {5, false}};
    for (const auto& c : cases)
    {
        OwnerRecord owner;
        auto loader = AVFoundationMediaLoader::Create(&m_Playback.m_Priv, false);
        loader->SetErrorCallback(&OwnerRecord::Error, &owner);
        loader->SetReadyCallback(&OwnerRecord::Ready, &owner);
        LogCapture log;
        const std::string path = WriteClip("media-loader-retry.bin", spoilt);
        ASSERT_TRUE(loader->OpenWithFile(path.c_str(), kClipOffset, 0)) << "the first load";
        // The first load was made by OpenWithFile and each turn makes one more: three turns for
        // four failures, four turns for five.
        for (int load = 2; load <= c.failedLoads; ++load)
            ASSERT_TRUE(m_Loop.runModeBeforeDate(NSDefaultRunLoopMode, m_Clock.Now())) << "load " << load;
        // Even after the fifth failed load nothing has been reported yet; the error comes with the
        // turns run below.
        EXPECT_TRUE(owner.errors.empty()) << c.failedLoads;
        // Keeps the path, so the next reopening reads the repaired bytes. With five failures
        // behind it the loader no longer tries, and the repair comes too late.
        WriteClip("media-loader-retry.bin", good); // the same file, in place
        RunFor(0.0);
        if (c.plays)
        {
            EXPECT_TRUE(owner.errors.empty()) << owner.errors[0];
            EXPECT_EQ(1, owner.ready);
            EXPECT_TRUE(loader->IsReady());
        }
        else
        {
            ASSERT_EQ(1u, owner.errors.size());
            EXPECT_EQ(0u, owner.errors[0].find("Player failed to load \"orreryvideo://")) << owner.errors[0];
            EXPECT_EQ(2, loader->GetStatus());
            EXPECT_FALSE(loader->IsReady());
        }
        loader->StopOutput();
        loader->Close();
    }
}

// Forwards to the loader, noting the queue each request is asked on.
struct QueueNotingDelegate : AVAssetResourceLoaderDelegate
{
    bool shouldWaitForLoadingOfRequestedResource(AVAssetResourceLoader* loader,
                                                 AVAssetResourceLoadingRequest* request) override
    {
        priorities.push_back(dispatch::CurrentQueuePriority()); // asked one at a time: the asker waits
        // The answer is passed on unchanged, so the loader serves the ranges as before.
        return target->shouldWaitForLoadingOfRequestedResource(loader, request);
    }
    // Borrowed from the resource loader; the test puts it back before this object goes out of
    // scope.
    AVAssetResourceLoaderDelegate* target = nullptr;
    std::vector<long> priorities;
};

TEST_F(MediaLoaderTest, OpenFromAnotherThreadWaitsForTheMainQueueAndRangesAreServedOnTheHighPriorityQueue)
{
    bool opened = false;
    std::thread opener(
        [&]
        {
            // This blocks until the main loop has taken a turn, so the main thread has to run the
            // loop first and join afterwards; joining first would deadlock.
            opened = m_Loader->OpenWithFile(m_Path.c_str(), kClipOffset, 0);
            m_Loop.stop();
        });
    m_Loop.run(); // the asset is made in a turn of the main loop; the opener stops it
    opener.join();
    // Written by the other thread and read after the join, so it needs no lock.
    ASSERT_TRUE(opened);
    RunFor(0.0);
    ASSERT_EQ(1, m_Owner.ready);

    AVURLAsset* asset = m_Loader->GetPlayerItem()->asset().get();
    EXPECT_EQ(2, asset->resourceLoader().queuePriority());
    QueueNotingDelegate noting;
    noting.target = asset->resourceLoader().delegate();
    asset->resourceLoader().setDelegate(&noting, asset->resourceLoader().queuePriority());
    EXPECT_EQ(12, FrameAt(0.5));
    // Guards the loop below, which would prove nothing if the frame had been served without a
    // request.
    ASSERT_FALSE(noting.priorities.empty());
    for (long priority : noting.priorities)
        EXPECT_EQ(dispatch::kQueuePriorityHigh, priority);
    // The noting delegate is a local, while the asset stays open until TearDown.
    asset->resourceLoader().setDelegate(noting.target, 2);
}
} // namespace media_loader_tests
