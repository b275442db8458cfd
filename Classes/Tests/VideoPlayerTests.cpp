// The shell's video player in process on Mesa and a virtual clock: frames as
// textures in step with the playback clock, readiness, errors, volume, views.
#include "Classes/Tests/MainScreenGLFixture.h"
#include "Classes/VideoPlayer.h"
#include "Platform/AVFoundation/AVPlayerLayer.h"

#include <cmath>

namespace video_player_tests
{
struct RecordingDelegate : VideoPlayerDelegate
{
    void onPlayerReady() override { ++ready; }
    void onPlayerDidFinishPlayingVideo() override { ++finished; }
    void onPlayerError(const NSError* error) override
    {
        ++errors;
        lastError = error != nullptr ? error->localizedDescription : "(none)";
    }
    int ready = 0, finished = 0, errors = 0;
    std::string lastError;
};

class VideoPlayerTest : public VideoClipTest
{
protected:
    // A player of `url`, loaded and ready (or failed) after the main queue's turn.
    std::shared_ptr<VideoPlayer> Load(const AVAssetURL& url)
    {
        auto player = std::make_shared<VideoPlayer>();
        player->setDelegate(m_Delegate);
        EXPECT_TRUE(player->loadVideo(url));
        EXPECT_FALSE(player->readyToPlay()) << "the keys complete on the main queue";
        Turn();
        return player;
    }
    // The frame the reader holds at the player's time: the first one shown after it.
    static uint32_t FrameAfter(const VideoPlayer& player)
    {
        const CMTime now = player.player()->currentTime();
        return uint32_t(now.value * 24 / now.timescale) + 1;
    }

    std::shared_ptr<RecordingDelegate> m_Delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(VideoPlayerTest, TexturesFollowThePlaybackClockFrameByFrameAndEndWithZero)
{
    std::shared_ptr<VideoPlayer> player = Load(AVAssetURL::fileURLWithPath(m_ClipPath));
    ASSERT_TRUE(player->readyToPlay());
    EXPECT_EQ(1, m_Delegate->ready);
    EXPECT_EQ(64, player->videoSize().width);
    EXPECT_EQ(36, player->videoSize().height);
    EXPECT_FLOAT_EQ(2.0f, player->durationSeconds());
    EXPECT_EQ(0, player->curFrameTexture()) << "no reader before playToTexture";

    ASSERT_TRUE(player->playToTexture());
    const double start = m_Clock.Now();
    int framesSeen = 0;
    bool ended = false;
    for (int tick = 1; tick <= 66 && !ended; ++tick)
    {
        m_Loop.runUntilDate(start + tick / 30.0);
        const uint32_t expected = FrameAfter(*player);
        const intptr_t texture = player->curFrameTexture();
        if (expected >= m_Spec.frameCount)
        {
            EXPECT_EQ(0, texture) << "tick " << tick << ": the track is read to its end";
            EXPECT_EQ(0, player->curFrameTexture());
            ended = true;
            break;
        }
        ASSERT_NE(0, texture) << "tick " << tick;
        EXPECT_EQ(texture, player->curFrameTexture()) << "the same time gives the same texture";
        EXPECT_EQ(FrameBytes(expected), ReadTexture(GLuint(texture), 64, 36))
            << "tick " << tick << " frame " << expected;
        ++framesSeen;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(58, framesSeen) << "ticks at 1/30 s up to the last frame's time";
    m_Loop.runUntilDate(start + 2.5);
    EXPECT_EQ(1, m_Delegate->finished);
    EXPECT_EQ(0, m_Delegate->errors);
    player->unloadPlayer();
    EXPECT_FALSE(player->readyToPlay());
    EXPECT_EQ(0, player->videoSize().width);
    EXPECT_EQ(nullptr, player->player());
}

TEST_F(VideoPlayerTest, SeekingMovesTheTexturesAndARouteChangeRestartsAStoppedPlayer)
{
    std::shared_ptr<VideoPlayer> player = Load(AVAssetURL::fileURLWithPath(m_ClipPath));
    ASSERT_TRUE(player->playToTexture());
    m_Loop.runUntilDate(m_Clock.Now() + 0.1);
    ASSERT_NE(0, player->curFrameTexture());

    player->pause();
    EXPECT_FALSE(player->isPlaying());
    player->seekTo(1.0f);
    EXPECT_EQ(1.0, CMTimeGetSeconds(player->player()->currentTime()));
    const intptr_t texture = player->curFrameTexture();
    ASSERT_NE(0, texture);
    EXPECT_EQ(FrameBytes(25), ReadTexture(GLuint(texture), 64, 36)) << "the first frame after 1 s";

    AVAudioSession::sharedInstance().simulateRouteChange();
    player->curFrameTexture();
    EXPECT_TRUE(player->isPlaying()) << "after a route change a stopped player is started again";
    EXPECT_EQ(1.0f, player->player()->rate());
}

TEST_F(VideoPlayerTest, TheVolumeScalesEveryAudioTrackOfTheItem)
{
    std::shared_ptr<VideoPlayer> player = Load(AVAssetURL::fileURLWithPath(m_ClipPath));
    ASSERT_TRUE(player->playVideoPlayer());
    ASSERT_TRUE(player->setAudioVolume(0.25f));
    m_Loop.runUntilDate(m_Clock.Now() + 0.5);
    const std::vector<float>& out = player->player()->directAudioOutput()[0];
    ASSERT_GE(out.size(), size_t(2 * 20000));
    for (uint32_t f = 0; f < 20000; f += 97)
        for (uint32_t c = 0; c < 2; ++c)
            EXPECT_NEAR(0.25f * VideoToneSample(m_Spec.audioTracks[0], c, f), out[size_t(f) * 2 + c], 1e-6f) << f;

    auto unloaded = std::make_shared<VideoPlayer>();
    EXPECT_FALSE(unloaded->setAudioVolume(0.5f)) << "not ready";
    EXPECT_FALSE(unloaded->playVideoPlayer());
    EXPECT_FALSE(unloaded->playToTexture());
}

TEST_F(VideoPlayerTest, ARemoteURLPlaysIntoAViewButNotIntoTextures)
{
    const std::string url = "https://media.example.com/clip.ovid";
    AVFoundationServeRemoteURL(url, m_ClipPath);
    std::shared_ptr<VideoPlayer> player = Load(AVAssetURL::URLWithString(url));
    ASSERT_TRUE(player->readyToPlay());
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture(AVAssetURL::URLWithString(url)));
    EXPECT_TRUE(VideoPlayer::CanPlayToTexture(AVAssetURL::fileURLWithPath(m_ClipPath)));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(player->playToTexture());
    EXPECT_EQ("[prepareReader]Error: non-file url. no video to texture.\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, m_Delegate->errors);
    EXPECT_EQ("(none)", m_Delegate->lastError);
    EXPECT_EQ(0, player->curFrameTexture());

    auto view = std::make_shared<VideoPlayerView>(CGRectMake(0, 0, 320, 180));
    ASSERT_NE(nullptr, dynamic_cast<AVPlayerLayer*>(view->layer())) << "the view's layer class";
    ASSERT_TRUE(player->playToView(view.get()));
    EXPECT_EQ(player->player(), view->player());
    EXPECT_TRUE(player->isPlaying());
    player->unloadPlayer();
    AVFoundationServeRemoteURL(url, "");
}

TEST_F(VideoPlayerTest, AssetsThatCannotPlayAreReportedAndNeverReady)
{
    VideoClipSpec audioOnly = m_Spec;
    audioOnly.frameCount = 0;
    std::vector<uint8_t> cut = BuildVideoClip(m_Spec);
    cut.resize(20);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* printed;
    };
    const Case cases[] = {
        {"cut.ovid", cut, "[prepareAsset]Error: "},
        {"audio.ovid", BuildVideoClip(audioOnly), "[prepareAsset]Error: Item cannot be played\n"},
    };
    for (const Case& c : cases)
    {
        m_Delegate = std::make_shared<RecordingDelegate>();
        const std::string path = WriteFile(c.name, c.bytes);
        testing::internal::CaptureStdout();
        std::shared_ptr<VideoPlayer> player = Load(AVAssetURL::fileURLWithPath(path));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(0u, printed.find(c.printed)) << c.name << ": " << printed;
        EXPECT_FALSE(player->readyToPlay()) << c.name;
        EXPECT_EQ(0, m_Delegate->ready) << c.name;
        EXPECT_EQ(1, m_Delegate->errors) << c.name;
        EXPECT_FALSE(player->playToTexture()) << c.name;
    }
}

TEST(VideoPlayerScalingTest, AspectFillOnlyWhereItCropsLessThanAPixel)
{
    struct Case
    {
        CGSize video, screen;
        bool fill;
    };
    const Case cases[] = {
        {{1920, 1080}, {1334, 750}, true},
        {{1440, 1080}, {1334, 750}, false},
        {{1334, 750}, {1334, 750}, true},
        {{1080, 1920}, {1334, 750}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fill, VideoPlayer::CheckScalingModeAspectFill(c.video, c.screen))
            << c.video.width << " x " << c.video.height;
}
} // namespace video_player_tests
