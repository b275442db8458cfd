// The display-link frame and the rendering API choice, in process and without
// an engine: the frame's own steps are observed through a controller subclass.
#include <gtest/gtest.h>

#include "Classes/DeviceSettings.h"
#include "Classes/DisplayManager.h"
#include "Classes/OrreryAppController.h"
#include "Platform/Foundation/FoundationClock.h"
#include "Platform/Foundation/NSAssertionHandler.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Metal/Metal.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIScreen.h"

#include <string>
#include <vector>

namespace shell_rendering_tests
{
// Records the frame's steps instead of running an engine frame.
class RecordingController : public OrreryAppController
{
public:
    // Samples the pause state while the frame is running, since by the time repaintDisplayLink
    // returns the link is running again. The null check lets a controller without a link run a
    // frame too; the flag then reads false.
    void repaint() override
    {
        steps.push_back("repaint");
        linkPausedDuringFrame = m_DisplayLink != nullptr && m_DisplayLink->isPaused();
    }
    // Replaces the input pump, so a frame's order can be read from steps without touching the run
    // loop.
    void processTouchEvents() override { steps.push_back("touches"); }

    // The link's own callback is empty: tests call repaintDisplayLink themselves, so a frame runs
    // exactly when a test asks for one.
    void AttachLink()
    {
        m_DisplayLink = CADisplayLink::displayLinkWithTarget([](CADisplayLink&) {});
    }
    // The display belongs to the shared DisplayManager, so its state can outlast one controller.
    // Call this before reading mainDisplay().
    void AttachMainDisplay() { m_MainDisplay = DisplayManager::Instance()->mainDisplay(); }
    // The qualified name bypasses the override above and runs the real pump; nothing is added to
    // steps.
    void CallBaseProcessTouchEvents() { OrreryAppController::processTouchEvents(); }

    std::vector<std::string> steps;
    bool linkPausedDuringFrame = false;
};

// The shell keeps its state in statics and globals that outlive a controller, so the fixture sets
// a known run loop and screen before each test and puts the flags back afterwards.
class ShellRenderingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        NSRunLoop::setMainRunLoop(&m_Loop);
        UIScreen::mainScreen()->resetToDefaults();
    }
    void TearDown() override
    {
        // Some tests end with a flag still set, such as the resigned half of the tick test.
        // Without these resets the next test's frames or presents would be skipped.
        OrreryAppController::_didResignActive = false;
        OrreryAppController::_skipPresent = false;
        _enableRunLoopAcceptInput = false;
        EAGLContextSetCreatableAPIs(0);
        UIScreen::mainScreen()->resetToDefaults();
        // The loop is a member and is destroyed after TearDown, so the global pointer to it has to
        // be cleared here or it would dangle.
        NSRunLoop::setMainRunLoop(nullptr);
    }

    // Declared before the loop, which holds its address: the clock is built first and destroyed
    // last.
    foundation::VirtualClock m_Clock{10.0};
    NSRunLoop m_Loop{&m_Clock};
};

TEST(ShellFramerate, RuleClampsToTheScreenAndPumpsInputOnlyAtTheMaximumOnSeveralProcessors)
{
    struct Case
    {
        // The rows are filled by position, and four neighbouring ints would swap without a compile
        // error: request, screen maximum, engine target, processor count.
        int requested, screenMaximum, target, cpus;
        int expectedRate;
        bool expectedPumping;
    };
    const Case cases[] = {
        {75, 60, 0, 4, 60, true},                                // above the maximum: clamped, pumping on
        {75, 60, 0, 1, 60, false},                               // one processor: never pumps
        {60, 60, 0, 2, 60, true},                                // exactly the maximum counts
        {30, 60, 0, 4, 30, false},                               // below the maximum
        {-1, 60, 45, 4, 45, false},                              // engine target
        {0, 60, 60, 4, 60, true},                                // engine target at the maximum
        {-1, 60, 0, 4, 30, false},                               // a target below 1 means 30
        {-1, 60, -1, 4, 30, false}, {144, 120, 0, 8, 120, true}, // a faster screen
    };
    for (const Case& c : cases)
    {
        // A request above zero is used directly, while 0 or -1 falls back to the engine target.
        // The result is then held to the screen: 144 on a 120 screen gives 120, which equals the
        // maximum, and with 8 processors pumping is on.
        const OrreryFramerateChoice choice = OrreryChooseFramerate(c.requested, c.screenMaximum, c.target, c.cpus);
        EXPECT_EQ(c.expectedRate, choice.preferredFramesPerSecond) << c.requested << " on " << c.screenMaximum;
        EXPECT_EQ(c.expectedPumping, choice.enableRunLoopAcceptInput) << c.requested << " cpus " << c.cpus;
    }
}

TEST_F(ShellRenderingTest, FramerateChangeSetsTheLinkRateAndPumping)
{
    RecordingController controller;
    controller.AttachLink();
    ASSERT_TRUE(UIScreen::mainScreen()->setMaximumFramesPerSecond(60));
    controller.callbackFramerateChange(75);
    EXPECT_EQ(60, controller.orreryDisplayLink()->preferredFramesPerSecond());
    // The callback uses the real processor count, so the expected value depends on the machine
    // running the test.
    EXPECT_EQ(OrreryDeviceCPUCount() > 1, _enableRunLoopAcceptInput);
    // The free function is given no controller, yet it must reach the live one's link. As 30 is
    // below the screen's 60, pumping goes off whatever the processor count.
    OrreryFramerateChangeCallback(30);
    EXPECT_EQ(30, controller.orreryDisplayLink()->preferredFramesPerSecond());
    EXPECT_FALSE(_enableRunLoopAcceptInput);
}

TEST_F(ShellRenderingTest, TickRunsTheFrameWithTheLinkPausedAndNothingWhileResigned)
{
    RecordingController controller;
    controller.AttachLink();
    controller.repaintDisplayLink();
    EXPECT_EQ((std::vector<std::string>{"repaint", "touches"}), controller.steps);
    EXPECT_TRUE(controller.linkPausedDuringFrame);
    EXPECT_FALSE(controller.orreryDisplayLink()->isPaused());

    // Cleared so that an empty list proves the second tick added nothing.
    controller.steps.clear();
    OrreryAppController::_didResignActive = true;
    controller.repaintDisplayLink();
    EXPECT_TRUE(controller.steps.empty());
    // The early exit must not leave the link paused, or no later tick would arrive after the app
    // becomes active again.
    EXPECT_FALSE(controller.orreryDisplayLink()->isPaused());
}

TEST_F(ShellRenderingTest, PresentIsSkippedDuringARebuildFrameAndWhileResigned)
{
    RecordingController controller;
    controller.AttachMainDisplay();
    DisplayConnection* display = controller.mainDisplay();
    ASSERT_NE(display, nullptr);
    OrreryPresentContextCallback(nullptr); // no surface yet: nothing to present
    display->initRendering();
    ASSERT_NE(display->surface(), nullptr);
    // The display is shared, so presents are counted from here and not from zero.
    const uint64_t before = display->presentCount();

    // Each flag is raised alone, so either one by itself must stop the present. One check after
    // both calls covers the two.
    OrreryAppController::_skipPresent = true;
    OrreryPresentContextCallback(nullptr);
    OrreryAppController::_skipPresent = false;
    OrreryAppController::_didResignActive = true;
    OrreryPresentContextCallback(nullptr);
    EXPECT_EQ(before, display->presentCount());

    OrreryAppController::_didResignActive = false;
    OrreryPresentContextCallback(nullptr);
    EXPECT_EQ(before + 1, display->presentCount());
}

// Whether the pump waits cannot be seen on a virtual clock (its run loop never
// sleeps); what it delivers can.
TEST_F(ShellRenderingTest, InputPumpDeliversPendingEventsOnlyWhenEnabled)
{
    RecordingController controller;
    int delivered = 0;
    // This one event serves both halves: it stays queued while pumping is off, then is delivered
    // by the first enabled call.
    m_Loop.injectEvent([&] { ++delivered; });
    controller.CallBaseProcessTouchEvents();
    EXPECT_EQ(0, delivered);

    _enableRunLoopAcceptInput = true;
    controller.CallBaseProcessTouchEvents();
    EXPECT_EQ(1, delivered);
    // Later calls still deliver, although the pump's date was fixed at its first use.
    m_Clock.Advance(5.0);
    m_Loop.injectEvent([&] { ++delivered; });
    controller.CallBaseProcessTouchEvents();
    EXPECT_EQ(2, delivered);
}

TEST_F(ShellRenderingTest, RenderingAPIChoiceKeepsTheFirstCreatableEntry)
{
    struct Case
    {
        std::vector<int> apis;
        uint32_t creatable;
        // Stands in for the system version check; false keeps Metal from being tried even when it
        // is listed first.
        bool ios8;
        int expected;
        bool metalDevice = false; // whether the Metal stand-in offers a device
    };
    const uint32_t gles2 = EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2);
    const uint32_t gles3 = EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3);
    const Case cases[] = {
        {{apiMetal, apiOpenGLES3}, gles2 | gles3, true, apiMetal, true},
        {{apiOpenGLES3, apiMetal}, gles2 | gles3, true, apiOpenGLES3, true},
        {{apiMetal, apiOpenGLES3}, gles2 | gles3, true, apiOpenGLES3},  // no Metal device here
        {{apiMetal, apiOpenGLES3}, gles2 | gles3, false, apiOpenGLES3}, // below 8.0 Metal is not tried
        {{apiOpenGLES3, apiOpenGLES2}, gles2, true, apiOpenGLES2},      // ES 3 not creatable
        {{apiOpenGLES2, apiOpenGLES3}, gles2 | gles3, true, apiOpenGLES2},
        {{7, 1, apiOpenGLES2}, gles2, true, apiOpenGLES2}, // unknown numbers are skipped
        {{apiMetal, apiOpenGLES3, apiOpenGLES2}, 0, true, apiNone},
        {{}, gles2, true, apiNone},
    };
    // TearDown does not restore this flag, so the test saves it and puts it back itself.
    const bool savedIOS80 = OrreryAppController::_ios80orNewer;
    for (const Case& c : cases)
    {
        // All three conditions are set again for every row, because each is global and would
        // otherwise carry over from the row before.
        EAGLContextSetCreatableAPIs(c.creatable);
        OrreryAppController::_ios80orNewer = c.ios8;
        MTLStandIn::SetDeviceAvailable(c.metalDevice);
        const int chosen = OrreryTryRenderingAPIs(c.apis.data(), int(c.apis.size()));
        EXPECT_EQ(c.expected, chosen);
        if (chosen == apiOpenGLES2 || chosen == apiOpenGLES3)
        {
            ASSERT_NE(OrreryGetDataContextEAGL(), nullptr);
            // The cast comparison relies on the shell's and EAGL's numbers for ES 2 and ES 3 being
            // equal.
            EXPECT_EQ(chosen, int(static_cast<EAGLContext*>(OrreryGetDataContextEAGL())->API()));
        }
    }
    OrreryAppController::_ios80orNewer = savedIOS80;
    MTLStandIn::SetDeviceAvailable(true);
    // Trying the list does not commit to a choice: the first row picked Metal, yet the selected
    // device is still null.
    EXPECT_EQ(nullptr, OrreryGetMetalDevice());
    // A null list must give apiNone even with a count of 3, without being read.
    EXPECT_EQ(apiNone, OrreryTryRenderingAPIs(nullptr, 3));
}

TEST_F(ShellRenderingTest, RenderingAPIBeforeTheChoiceIsReportedAndZero)
{
    // The selection lasts for the whole process, so this test only means something while no
    // earlier test has made one.
    ASSERT_EQ(apiNone, OrrerySelectedRenderingAPI()) << "another test chose an API in this process";
    RecordingController controller;
    NSAssertionHandler* handler = NSAssertionHandler::currentHandler();
    // The handler is shared and may already hold failures, so only the increase is checked.
    const uint64_t failures = handler->failureCount();
    EXPECT_EQ(apiNone, controller.renderingAPI());
    EXPECT_EQ(failures + 1, handler->failureCount());
    EXPECT_EQ("[OrreryAppController renderingAPI] called before [OrreryAppController selectRenderingApi]",
              handler->lastFailureDescription());
}
// The API is chosen once per process, so each choice runs in a child. With no
// build settings loaded the engine's list is OpenGL ES 2 alone.
TEST(ShellRenderingDeathTest, SelectionOverTheEngineListAndASecondSelectionIsReported)
{
    // This style runs the test binary afresh for each child instead of only forking, so the child
    // does not inherit state left by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Expectations failing in a child would not reach the parent, so the results are folded into
    // the exit code: 0 when all hold, 3 otherwise. The second selection must be reported and leave
    // ES 2 in place.
    EXPECT_EXIT(
        {
            EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2));
            RecordingController controller;
            controller.selectRenderingAPI();
            const bool chosen =
                controller.renderingAPI() == apiOpenGLES2 && OrrerySelectedRenderingAPI() == apiOpenGLES2;
            NSAssertionHandler* handler = NSAssertionHandler::currentHandler();
            const uint64_t failures = handler->failureCount();
            controller.selectRenderingAPI();
            const bool reported =
                handler->failureCount() == failures + 1 &&
                handler->lastFailureDescription() == "[OrreryAppController selectRenderingApi] called twice";
            exit(chosen && reported && controller.renderingAPI() == apiOpenGLES2 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
    // The first child's choice ended with its process, so this one starts unselected. It sets no
    // creatable APIs, and the selection has to end at apiNone.
    EXPECT_EXIT(
        {
            RecordingController controller;
            controller.selectRenderingAPI(); // nothing creatable here
            exit(OrrerySelectedRenderingAPI() == apiNone ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
} // namespace shell_rendering_tests
