/*
 * Drives touches from a text script through a whole run of the application and checks what the
 * views under the fingers are told. The script is queued first; UIApplicationMain then makes the
 * registered delegate, whose launch callback builds a window with two overlapping recording views,
 * and runs until the script's terminate line. The views note each touch as it arrives, and the
 * test reads these notes after the run through globals. A second test gives the line parser
 * malformed touch lines without running an application.
 */
#include "Platform/UIKit/UITouch.h"

#include "Platform/Foundation/FoundationClock.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Platform/UIKit/UIView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uitouch_tests
{
// Values copied out during the callback, so they can be checked after the run, when the touches
// themselves may have changed or gone.
struct Delivery
{
    std::string callback;
    UITouchPhase phase;
    CGPoint location; // in the receiving view
    double timestamp;
    // The number of touches in the whole event, which can be larger than the set handed to the
    // callback.
    size_t allTouches;
};

class RecordingView : public UIView
{
public:
    using UIView::UIView;
    void touchesBegan(const UITouchSet& t, const UIEvent& e) override { Record("began", t, e); }
    void touchesMoved(const UITouchSet& t, const UIEvent& e) override { Record("moved", t, e); }
    void touchesEnded(const UITouchSet& t, const UIEvent& e) override { Record("ended", t, e); }
    void touchesCancelled(const UITouchSet& t, const UIEvent& e) override { Record("cancelled", t, e); }
    // Adds one entry for each touch in the set, so a callback with two touches would give two
    // deliveries.
    void Record(const char* callback, const UITouchSet& touches, const UIEvent& event)
    {
        for (const auto& t : touches)
            deliveries.push_back(
                {callback, t->phase(), t->locationInView(this), t->timestamp(), event.allTouches().size()});
    }
    std::vector<Delivery> deliveries;
};

// UIApplicationMain makes the delegate itself and destroys it before it returns, so the views are
// kept here for the test to read.
std::shared_ptr<UIWindow> s_Window;
std::shared_ptr<RecordingView> s_Back, s_Front;

class TouchControlDelegate : public UIApplicationDelegate
{
public:
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, const UIApplicationLaunchOptions&) override
    {
        s_Window = std::make_shared<UIWindow>(CGRect{{0, 0}, {375, 667}});
        s_Back = std::make_shared<RecordingView>(CGRect{{0, 0}, {375, 667}});
        s_Front = std::make_shared<RecordingView>(CGRect{{0, 600}, {100, 67}});
        s_Window->addSubview(s_Back);
        // Added last, so it lies over the back view's lower left corner: x from 0 to 100, y from
        // 600 to 667.
        s_Window->addSubview(s_Front);
        s_Window->makeKeyAndVisible();
        return true;
    }
};
UIKIT_REGISTER_APPLICATION_DELEGATE(TouchControlDelegate);

TEST(UITouchControlTest, FingersOfTheControlInputReachTheViewUnderThem)
{
    foundation::VirtualClock clock;
    NSRunLoop loop(&clock);
    NSRunLoop::setMainRunLoop(&loop);
    // Input left over from an earlier test would otherwise run ahead of this script.
    UIControlInput::discardPending();
    UIControlInput::postScript("touch began 1 100 200\n"
                               "touch began 2 50 620\n" // on the front view
                               "wait 0.5\n"
                               "touch moved 1 110 190\n"
                               "touch moved 7 0 0\n"     // not down: logged
                               "touch began 1 5 5\n"     // already down: logged
                               "touch began 3 900 900\n" // outside every view: logged
                               "touch ended 1\n"
                               "touch cancelled 2\n"
                               "touch ended 1\n" // already up: logged
                               "terminate\n");
    char* argv[] = {const_cast<char*>("player"), nullptr};
    EXPECT_EQ(UIApplicationMain(1, argv, nullptr, "TouchControlDelegate"), 0);
    // The loop is a local of this test and must not stay the main loop once it is destroyed.
    NSRunLoop::setMainRunLoop(nullptr);

    // Began, moved and ended of finger 1. The script lines marked as logged must add nothing here.
    ASSERT_EQ(3u, s_Back->deliveries.size());
    const Delivery& began = s_Back->deliveries[0];
    EXPECT_EQ("began", began.callback);
    EXPECT_EQ(UITouchPhaseBegan, began.phase);
    EXPECT_EQ(100, began.location.x);
    EXPECT_EQ(1u, began.allTouches);
    const Delivery& moved = s_Back->deliveries[1];
    EXPECT_EQ(UITouchPhaseMoved, moved.phase);
    EXPECT_EQ(190, moved.location.y);
    EXPECT_NEAR(0.5, moved.timestamp - began.timestamp, 1e-9) << "the virtual clock";
    // Finger 2 is on the front view, yet it counts in this event because it went down before the
    // wait.
    EXPECT_EQ(2u, moved.allTouches);
    EXPECT_EQ(UITouchPhaseEnded, s_Back->deliveries[2].phase);
    EXPECT_EQ(2u, s_Back->deliveries[2].allTouches) << "the end's event still holds the finger";

    ASSERT_EQ(2u, s_Front->deliveries.size());
    EXPECT_EQ(50, s_Front->deliveries[0].location.x);
    // The script's y of 620 less the view's top edge at 600.
    EXPECT_EQ(20, s_Front->deliveries[0].location.y) << "in the front view's own points";
    EXPECT_EQ("cancelled", s_Front->deliveries[1].callback);
    // Finger 1 was lifted one line earlier, so the event holds just the cancelled finger.
    EXPECT_EQ(1u, s_Front->deliveries[1].allTouches);
    s_Front.reset();
    s_Back.reset();
    s_Window.reset();
}

TEST(UITouchControlTest, MalformedTouchLinesAreRefusedWhenRead)
{
    const char* bad[] = {
        "touch",           "touch tapped 1",      "touch began 1 2",     "touch began x 1 2",  "touch ended",
        "touch ended 1 2", "touch moved 1 nan 2", "touch began 1 2 inf", "touch moved 1 2 3 4"};
    for (const char* line : bad)
    {
        // Fresh for each line, so a message left by the line before cannot pass for this one's.
        UIControlCommand c;
        std::string error;
        EXPECT_EQ(UIControlInput::kParseError, UIControlInput::parseLine(line, &c, &error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
    UIControlCommand c;
    // Finger 0, fractions and negative positions are valid, and the error pointer may be null.
    EXPECT_EQ(UIControlInput::kParsedCommand, UIControlInput::parseLine("touch began 0 1.5 -2", &c, nullptr));
}
} // namespace uitouch_tests
