// The control input's fingers and sensor lines through the engine view and the
// motion bridge into the engine's published touches and gyroscope.
#include "Classes/MotionSensors.h"
#include "Classes/OrreryView.h"
#include "Platform/CoreMotion/CMMotionManager.h"
#include "Platform/Foundation/FoundationClock.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIControlInput.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "PlatformDependent/iPhonePlayer/SensorInput.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

#include <gtest/gtest.h>

extern bool gEnableGyroscope;

namespace input_control_tests
{
// Kept at namespace scope so that the view outlives the launch callback that creates it. The test
// releases both itself once the touches have been read.
std::shared_ptr<UIWindow> s_Window;
std::shared_ptr<OrreryView> s_View;

class InputControlDelegate : public UIApplicationDelegate
{
public:
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, const UIApplicationLaunchOptions&) override
    {
        s_View = OrreryView::initFromMainScreen();
        s_Window = std::make_shared<UIWindow>(s_View->frame());
        s_Window->addSubview(s_View);
        s_Window->makeKeyAndVisible();
        return true;
    }
};
// UIApplicationMain is given this class by name as a string below, so the two spellings must
// agree.
UIKIT_REGISTER_APPLICATION_DELEGATE(InputControlDelegate);

TEST(InputControlTest, ATapAndAnAttitudeReachTheEngine)
{
    const ViewInfo savedInfo = g_ViewInfo;
    const bool savedGyroscope = gEnableGyroscope;
    foundation::VirtualClock clock;
    NSRunLoop loop(&clock);
    // The main run loop now points at a local object, so it is cleared again once
    // UIApplicationMain returns and before the test ends.
    NSRunLoop::setMainRunLoop(&loop);
    gEnableGyroscope = true;
    g_ViewInfo.screenWidth = 750;
    g_ViewInfo.screenHeight = 1334;
    OrreryCoreMotionStart();
    InputInit();
    // Drops input left over from elsewhere in the process, which would otherwise mix with this
    // script.
    UIControlInput::discardPending();
    // The attitude is a unit quaternion, 0.36 + 0.64 = 1. The finger lands and lifts 0.25 virtual
    // seconds apart, and terminate lets UIApplicationMain return.
    UIControlInput::postScript("attitude 0 0 0.6 0.8\ntouch began 4 0 0\nwait 0.25\ntouch ended 4\nterminate\n");
    char* argv[] = {const_cast<char*>("player"), nullptr};
    EXPECT_EQ(UIApplicationMain(1, argv, nullptr, "InputControlDelegate"), 0);
    NSRunLoop::setMainRunLoop(nullptr);

    OrreryUpdateGyroData();
    // Both touch events are already queued here. Each InputProcess call is one engine frame: the
    // first publishes the began phase, the second the ended phase, and the third no touch.
    InputProcess();
    EXPECT_FLOAT_EQ(0.6f, iphone::GetGyroState().attitude.z) << "portrait: unchanged";
    ASSERT_EQ(1u, GetTouchCount());
    Touch touch;
    ASSERT_TRUE(GetTouch(0, touch));
    EXPECT_EQ(UITouchPhaseBegan, touch.phase) << "began and ended between two frames";
    EXPECT_EQ(0, touch.fingerId) << "the engine's slot, not the script's finger id";
    // Vertical positions are flipped: y 0 at the top of the view becomes 1334 - 0, using the
    // screenHeight set above.
    EXPECT_FLOAT_EQ(1334.0f, touch.position.y) << "top left is the screen's top";
    EXPECT_NEAR(0.25f, touch.deltaTime, 1e-6f);
    InputProcess();
    ASSERT_TRUE(GetTouch(0, touch));
    EXPECT_EQ(UITouchPhaseEnded, touch.phase);
    InputProcess();
    EXPECT_EQ(0u, GetTouchCount());

    SensorsCleanup();
    CMSimulatedMotion().reset();
    s_Window.reset();
    s_View.reset();
    InputInit();
    gEnableGyroscope = savedGyroscope;
    g_ViewInfo = savedInfo;
}
} // namespace input_control_tests
