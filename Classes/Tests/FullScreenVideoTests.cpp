// Full-screen movies in process on a virtual clock: the engine pauses for the
// movie, the system player shows it over the game's controllers, and the end,
// a touch or the user's "Done" tears it down and resumes the engine.
#include "Classes/FullScreenVideoPlayer.h"
#include "Classes/Tests/MainScreenGLFixture.h"
#include "Platform/AVFoundation/AVPlayerLayer.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/UITouch.h"

namespace video_player_tests
{
namespace full_screen_fixture
{
// The pause state that the video player sees: RecordPause writes it and RecordedIsPaused reads it
// back. FullScreenVideoEngineCalls is filled with these plain functions, so the state has to sit
// at namespace scope, and SetUp resets it because it outlives a test.
int s_Paused = 0;
// Values passed to RecordPause, in call order. {1, 0} reads as one pause followed by one resume,
// so an extra or missing call fails the comparison.
std::vector<int> s_PauseCalls;
void RecordPause(int pause)
{
    s_PauseCalls.push_back(pause);
    s_Paused = pause;
}
int RecordedIsPaused()
{
    return s_Paused;
}

// The shell's controller with a window, its root controller and root view.
class WindowedController : public OrreryAppController
{
public:
    // Window and root view share 1334 x 750 bounds. The gravity, scaling mode and movie width
    // expected by the tests follow from this size.
    WindowedController()
    {
        m_Window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1334, 750));
        m_RootController = std::make_shared<UIViewController>();
        m_RootView = std::make_shared<UIView>(CGRectMake(0, 0, 1334, 750));
        m_RootController->setView(m_RootView);
        m_Window->setRootViewController(m_RootController);
    }
};
} // namespace full_screen_fixture
using namespace full_screen_fixture;

class FullScreenVideoTest : public VideoClipTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last. The engine calls are saved before
        // they are replaced, so that TearDown can put them back.
        VideoClipTest::SetUp();
        m_Saved = FullScreenVideoEngineCalls();
        FullScreenVideoEngineCalls() = {RecordPause, RecordedIsPaused};
        s_Paused = 0;
        s_PauseCalls.clear();
        m_App = std::make_unique<WindowedController>();
    }
    void TearDown() override
    {
        // The controller goes while the recorders are still installed, so a pause call made during
        // its destruction would not reach the restored engine calls.
        m_App.reset();
        FullScreenVideoEngineCalls() = m_Saved;
        VideoClipTest::TearDown();
    }
    AVAssetURL ClipURL() const { return AVAssetURL::fileURLWithPath(m_ClipPath); }

    FullScreenVideoEngine m_Saved{};
    std::unique_ptr<WindowedController> m_App;
};

// First in this program: AVKit is announced by the tests below, for the rest of the process.
TEST_F(FullScreenVideoTest, WithoutAVKitItIsNotSupportedAndNothingPlays)
{
    // Stops the test if AVKit was announced earlier in the process, because the lack of support
    // expected below would no longer hold. The order of the tests in this file therefore matters.
    ASSERT_EQ(nullptr, NSBundle::bundleWithPath(kAVKitFrameworkPath)) << "no test may announce AVKit before this one";
    AVKitVideoPlayback::initialize();
    EXPECT_FALSE(AVKitVideoPlayback::IsSupported());
    EXPECT_FALSE(OrreryIsFullScreenPlaying());
    EXPECT_FALSE(TryResumeFullScreenVideo());
    EXPECT_TRUE(s_PauseCalls.empty());
}

TEST_F(FullScreenVideoTest, AVKitPausesTheEnginePresentsItsControllerAndResumesAtTheEnd)
{
    AVKitRegisterFramework(false);
    AVKitVideoPlayback::initialize();
    ASSERT_TRUE(AVKitVideoPlayback::IsSupported());

    // Held weakly so that the test does not prolong the playback's life: expired() at the end then
    // shows that the player code itself let go of it.
    std::weak_ptr<AVKitVideoPlayback> playback =
        AVKitVideoPlayback::initAndPlay(ClipURL(), UIColor{0, 0, 0, 1}, true, AVLayerVideoGravityResizeAspect, false);
    // No turn of the run loop has passed yet, so the pause has to come from inside initAndPlay,
    // ahead of the movie's start.
    EXPECT_EQ(std::vector<int>{1}, s_PauseCalls);
    EXPECT_TRUE(OrreryIsFullScreenPlaying());
    ASSERT_FALSE(playback.expired()) << "held as the playback in progress";
    EXPECT_EQ(nullptr, playback.lock()->videoViewController()) << "the movie starts on a later turn";

    Turn(); // the movie starts and its keys load
    Turn(); // the player is ready
    std::shared_ptr<AVPlayerViewController> controller = playback.lock()->videoViewController();
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ(controller.get(), m_App->topMostController());
    EXPECT_EQ(playback.lock()->videoPlayer()->player(), controller->player());
    EXPECT_TRUE(playback.lock()->videoPlayer()->isPlaying());
    // Aspect was asked for and aspect fill is expected. Filling the width scales the clip by 1334
    // / 64 = 20.84, which makes it 36 * 20.84 = 750.375 high, so only 0.375 of the height is
    // cropped.
    EXPECT_EQ(std::string(AVLayerVideoGravityResizeAspectFill), controller->videoGravity())
        << "64 x 36 fills 1334 x 750 cropping less than a pixel";
    EXPECT_FALSE(controller->prefersStatusBarHidden()) << "the controls are shown";
    EXPECT_EQ(m_App->rootViewController()->supportedInterfaceOrientations(),
              controller->supportedInterfaceOrientations());
    EXPECT_TRUE(AVPlayerViewController::respondsToSetAllowsPictureInPicturePlayback())
        << "added where the system lacks it";

    // The player was paused from outside: the application's activation resumes it.
    playback.lock()->videoPlayer()->pause();
    // Resuming the movie leaves the engine alone: the list compared at the end still holds just
    // the pause from the start and the resume from the finish.
    EXPECT_TRUE(TryResumeFullScreenVideo());
    EXPECT_TRUE(playback.lock()->videoPlayer()->isPlaying());

    // Moves the virtual clock past the end of the clip, so the movie finishes by itself without
    // any real waiting.
    m_Loop.runUntilDate(m_Clock.Now() + 2.5);
    EXPECT_FALSE(OrreryIsFullScreenPlaying());
    EXPECT_TRUE(playback.expired());
    EXPECT_EQ(m_App->rootViewController(), m_App->topMostController()) << "dismissed at the end";
    EXPECT_EQ((std::vector<int>{1, 0}), s_PauseCalls);
}

TEST_F(FullScreenVideoTest, ATouchOrTheUsersDoneEndsTheMovieAndASecondFinishFindsNothing)
{
    AVKitRegisterFramework();
    // Both endings run through one body because they must leave the same result. The pause list is
    // cleared on each pass so that {1, 0} describes that pass alone.
    for (const bool byTouch : {true, false})
    {
        s_PauseCalls.clear();
        // A strong reference this time: finish() is called below after the movie has ended, when
        // the player code no longer counts it as playing.
        std::shared_ptr<AVKitVideoPlayback> playback =
            AVKitVideoPlayback::initAndPlay(ClipURL(), UIColor{0, 0, 0, 1}, false, AVLayerVideoGravityResize, true);
        Turn();
        Turn();
        std::shared_ptr<AVPlayerViewController> controller = playback->videoViewController();
        ASSERT_NE(nullptr, controller);
        ASSERT_EQ(controller.get(), m_App->topMostController());
        EXPECT_TRUE(controller->prefersStatusBarHidden()) << "no controls: no status bar";
        EXPECT_EQ(std::string(AVLayerVideoGravityResize), controller->videoGravity());
        if (byTouch)
        {
            ASSERT_EQ(1u, controller->view()->gestureRecognizers().size());
            auto* cancel = dynamic_cast<UICancelGestureRecognizer*>(controller->view()->gestureRecognizers()[0].get());
            ASSERT_NE(nullptr, cancel);
            // An empty touch set is enough, as the recognizer ends as soon as touches begin and
            // does not wait for the finger to lift.
            cancel->touchesBegan({}, UIEvent());
            EXPECT_EQ(int(UIGestureRecognizerStateEnded), cancel->state());
        }
        else
            controller->userTappedDone();
        EXPECT_FALSE(OrreryIsFullScreenPlaying()) << byTouch;
        EXPECT_EQ(m_App->rootViewController(), m_App->topMostController()) << byTouch;
        // The playback object is still alive through the test's reference, yet it has already
        // dropped its video player.
        EXPECT_EQ(nullptr, playback->videoPlayer()) << byTouch;
        EXPECT_EQ((std::vector<int>{1, 0}), s_PauseCalls) << byTouch;

        // RecordPause(0) left s_Paused at 0, so finish() finds a running engine and makes no call.
        playback->finish();
        EXPECT_EQ((std::vector<int>{1, 0}), s_PauseCalls) << "the engine runs: nothing to resume";
        // Set directly and not through RecordPause, so the list gains no 1. The next finish() adds
        // a single 0, giving {1, 0, 0}.
        s_Paused = 1;
        playback->finish();
        EXPECT_EQ((std::vector<int>{1, 0, 0}), s_PauseCalls) << "a paused engine is resumed";
        s_Paused = 0;
    }
}

TEST_F(FullScreenVideoTest, AnUnplayableMovieEndsAndResumesTheEngine)
{
    AVKitRegisterFramework();
    const std::string missing = m_Folder + "/missing.ovid";
    AVKitVideoPlayback::initAndPlay(AVAssetURL::fileURLWithPath(missing), UIColor{0, 0, 0, 1}, true,
                                    AVLayerVideoGravityResizeAspect, false);
    // Capturing starts before the turns in which the movie is loaded. The error must be the first
    // thing printed, since find() is expected to return 0.
    testing::internal::CaptureStdout();
    Turn();
    Turn();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, printed.find("[prepareAsset]Error: ")) << printed;
    EXPECT_FALSE(OrreryIsFullScreenPlaying());
    EXPECT_EQ((std::vector<int>{1, 0}), s_PauseCalls);
    EXPECT_EQ(m_App->rootViewController(), m_App->topMostController()) << "never presented";

    s_PauseCalls.clear();
    MPVideoPlayback::initAndPlay(AVAssetURL::fileURLWithPath(missing), UIColor{0, 0, 0, 1}, MPMovieControlStyleNone,
                                 MPMovieScalingModeAspectFit, false);
    // A bad path is not noticed inside initAndPlay: the playback counts as in progress until later
    // turns of the loop discover the failure.
    EXPECT_TRUE(OrreryIsFullScreenPlaying());
    Turn(); // the movie starts
    Turn(); // its source type is unknown
    EXPECT_FALSE(OrreryIsFullScreenPlaying());
    EXPECT_TRUE(m_App->rootView()->subviews().empty());
    EXPECT_EQ((std::vector<int>{1, 0}), s_PauseCalls);
}

TEST_F(FullScreenVideoTest, TheMoviePlayerFillsTheRootViewUntilTheMovieEnds)
{
    std::weak_ptr<MPVideoPlayback> playback = MPVideoPlayback::initAndPlay(
        ClipURL(), UIColor{0, 0, 0, 1}, MPMovieControlStyleFullscreen, MPMovieScalingModeAspectFit, true);
    EXPECT_EQ(std::vector<int>{1}, s_PauseCalls);
    Turn();
    Turn();
    // This reference keeps the movie player alive after the playback has gone, so the test can
    // still ask at the end whether it stopped.
    std::shared_ptr<MPMoviePlayerController> movie = playback.lock()->moviePlayer();
    ASSERT_NE(nullptr, movie);
    ASSERT_EQ(1u, m_App->rootView()->subviews().size());
    EXPECT_EQ(movie->view(), m_App->rootView()->subviews()[0]);
    EXPECT_EQ(1334, movie->view()->frame().size.width);
    EXPECT_TRUE(movie->isPlaying());
    EXPECT_EQ(MPMovieControlStyleFullscreen, movie->controlStyle());
    // The same sum as for AVKit: filling 1334 x 750 with a 64 x 36 clip crops 0.375 of the height.
    EXPECT_EQ(MPMovieScalingModeAspectFill, movie->scalingMode()) << "aspect fit becomes fill when it crops nothing";
    EXPECT_EQ(1u, movie->view()->gestureRecognizers().size());

    // Imitates a rotation to portrait. The layout callback is called by hand, and it must resize
    // the movie's view to the root view's new width.
    m_App->rootView()->setFrame(CGRectMake(0, 0, 750, 1334));
    playback.lock()->viewDidLayoutSubviews();
    EXPECT_EQ(750, movie->view()->frame().size.width);

    m_Loop.runUntilDate(m_Clock.Now() + 2.5);
    EXPECT_FALSE(OrreryIsFullScreenPlaying());
    EXPECT_TRUE(playback.expired());
    EXPECT_TRUE(m_App->rootView()->subviews().empty());
    EXPECT_FALSE(movie->isPlaying());
    EXPECT_EQ((std::vector<int>{1, 0}), s_PauseCalls);
}
} // namespace video_player_tests
