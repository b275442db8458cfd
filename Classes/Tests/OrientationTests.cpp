// The shell's orientation arithmetic, the view-controller notices and the
// engine view's size and safe-area reports.
#include "Classes/OrreryView.h"
#include "Classes/OrreryViewController.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIInterfaceRotation.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace orientation_tests
{
TEST(OrientationTest, PlatformAndEngineNumbersConvertTowardsLandscape)
{
    // Just LandscapeRight becomes 3; unknown and both portrait values become 4. The two
    // conversions are therefore not inverses: engine 1 becomes Portrait, which comes back as 4.
    const struct
    {
        UIInterfaceOrientation platform;
        int engine;
    } toEngine[] = {{UIInterfaceOrientationUnknown, 4},
                    {UIInterfaceOrientationPortrait, 4},
                    {UIInterfaceOrientationPortraitUpsideDown, 4},
                    {UIInterfaceOrientationLandscapeRight, 3},
                    {UIInterfaceOrientationLandscapeLeft, 4}};
    for (const auto& c : toEngine)
        EXPECT_EQ(ConvertToOrreryScreenOrientation(c.platform), c.engine) << int(c.platform);
    // 0 has a meaning of its own, Unknown, while the numbers tried outside 0 to 4 fall back to
    // Portrait.
    const struct
    {
        int engine;
        UIInterfaceOrientation platform;
    } toPlatform[] = {{0, UIInterfaceOrientationUnknown},
                      {1, UIInterfaceOrientationPortrait},
                      {2, UIInterfaceOrientationPortraitUpsideDown},
                      {3, UIInterfaceOrientationLandscapeRight},
                      {4, UIInterfaceOrientationLandscapeLeft},
                      {5, UIInterfaceOrientationPortrait},
                      {42, UIInterfaceOrientationPortrait},
                      {-1, UIInterfaceOrientationPortrait}};
    for (const auto& c : toPlatform)
        EXPECT_EQ(ConvertToIosScreenOrientation(c.engine), c.platform) << c.engine;
}

TEST(OrientationTest, OrientationAfterQuarterAndHalfTurns)
{
    // The cosine of a floating-point pi / 2 is tiny but not zero, so these matrices are not exact
    // quarter turns and the function has to accept that.
    const CGAffineTransform quarter = CGAffineTransformMakeRotation(CGFloat(M_PI / 2));
    const CGAffineTransform quarterBack = CGAffineTransformMakeRotation(CGFloat(-M_PI / 2));
    const CGAffineTransform half = CGAffineTransformMakeRotation(CGFloat(M_PI));
    // A quarter turn either way ends at 4 from each start, even from 4 itself. A half turn gives 2
    // from 1 and 4 from the others.
    for (int o = 1; o <= 4; ++o)
    {
        EXPECT_EQ(OrientationAfterTransform(o, quarter), 4) << o;
        EXPECT_EQ(OrientationAfterTransform(o, quarterBack), 4) << o;
        EXPECT_EQ(OrientationAfterTransform(o, CGAffineTransformIdentity), o) << o;
        EXPECT_EQ(OrientationAfterTransform(o, half), o == 1 ? 2 : 4) << o;
    }
    // No orientation yet: the rotation is reported and the value kept.
    EXPECT_EQ(OrientationAfterTransform(0, quarter), 0);
    // A number above 4 is kept in the same way as 0.
    EXPECT_EQ(OrientationAfterTransform(5, half), 5);
    // The constant transform of every orientation: nothing turns between two.
    EXPECT_TRUE(CGAffineTransformIsIdentity(TransformBetweenOrientations(1, 4)) ||
                (std::fabs(TransformBetweenOrientations(1, 4).a - 1) < 1e-12 &&
                 std::fabs(TransformBetweenOrientations(1, 4).b) < 1e-12));
}

TEST(OrientationTest, ListenersHearOnlyTheNoticesTheyAnswer)
{
    std::vector<std::string> heard;
    OrreryViewControllerListener listener;
    // The other handlers stay unset, so the will-appear and layout notices sent below must be
    // passed over without a call.
    listener.viewDidAppear = [&](const NSNotification& n) { heard.push_back(n.name); };
    OrreryRegisterViewControllerListener(&listener);
    auto controller = std::make_shared<OrreryLandscapeLeftOnlyViewController>();
    controller->viewWillAppear(false);
    controller->viewDidAppear(false);
    controller->viewDidLayoutSubviews();
    // The listener is a local registered by address, so it has to be unregistered before the test
    // returns. The second viewDidAppear then adds nothing, which is why one name is expected.
    OrreryUnregisterViewControllerListener(&listener);
    controller->viewDidAppear(false);
    EXPECT_EQ(heard, std::vector<std::string>{"kOrreryViewDidAppear"});
    EXPECT_EQ(controller->supportedInterfaceOrientations(), UIInterfaceOrientationMaskLandscapeLeft);
    EXPECT_EQ(std::make_shared<OrreryPortraitUpsideDownOnlyViewController>()->supportedInterfaceOrientations(),
              UIInterfaceOrientationMaskPortraitUpsideDown);
}

TEST(OrientationTest, SafeAreaIsInPixelsFromTheLowerLeft)
{
    UIView view(CGRectMake(0, 0, 812, 375));
    view.setContentScaleFactor(3);
    view.setSafeAreaInsets(UIEdgeInsets{0, 44, 21, 44}); // top, left, bottom, right
    // Insets are in points and the result is in pixels: x is 44 * 3 = 132. y counts from the
    // bottom edge, so it comes from the bottom inset, 21 * 3 = 63, and not from the top one. The
    // size loses both insets of its axis: 724 * 3 = 2172 by 354 * 3 = 1062.
    const CGRect area = ComputeSafeArea(&view);
    EXPECT_DOUBLE_EQ(area.origin.x, 132);
    EXPECT_DOUBLE_EQ(area.origin.y, 63);
    EXPECT_DOUBLE_EQ(area.size.width, (812 - 88) * 3);
    EXPECT_DOUBLE_EQ(area.size.height, (375 - 21) * 3);
    // With no insets set, the area is the whole view in pixels: 375 * 2 by 812 * 2.
    UIView plain(CGRectMake(0, 0, 375, 812));
    plain.setContentScaleFactor(2);
    const CGRect whole = ComputeSafeArea(&plain);
    EXPECT_DOUBLE_EQ(whole.size.width, 750);
    EXPECT_DOUBLE_EQ(whole.size.height, 1624);
}

TEST(OrientationTest, EngineViewReportsItsSizeAndCorrectedOrientation)
{
    // The view writes its reports into this global, so it is saved here and put back on the last
    // line. Starting from a default value makes the zero screenWidth below mean "not reported
    // yet". The checks are all EXPECTs, so a failure still reaches the restore.
    const ViewInfo saved = g_ViewInfo;
    g_ViewInfo = ViewInfo();
    OrreryView view(CGRectMake(0, 0, 812, 375));
    // At scale 2 the 812 points of width are reported as 1624 pixels.
    view.initImpl(CGRectMake(0, 0, 812, 375), 2);
    EXPECT_EQ(view.contentOrientation(), 0) << "no orientation before the first rotation";
    EXPECT_EQ(g_ViewInfo.viewWidth, 1624u);
    EXPECT_EQ(g_ViewInfo.screenWidth, 0) << "an unknown orientation only records the size";

    // Portrait gives 4 here, the same answer ConvertToOrreryScreenOrientation has for it, and 4
    // also suits the 812 x 375 shape.
    view.willRotateToOrientation(UIInterfaceOrientationPortrait, UIInterfaceOrientationUnknown);
    EXPECT_EQ(view.contentOrientation(), 4);
    view.layoutSubviews(); // same size: reported again, nothing to rebuild
    EXPECT_EQ(g_ViewInfo.screenWidth, 1624);
    EXPECT_EQ(view.contentOrientation(), 4) << "landscape-shaped and landscape";

    // Now taller than wide while the orientation is still 4. No rotation is announced, so the
    // layout has to correct it to 1 from the shape alone, and 812 * 2 = 1624 becomes the height.
    view.setFrame(CGRectMake(0, 0, 375, 812));
    view.layoutSubviews();
    EXPECT_EQ(view.contentOrientation(), 1) << "a portrait-shaped view is portrait";
    EXPECT_EQ(g_ViewInfo.screenHeight, 1624);
    g_ViewInfo = saved;
}

} // namespace orientation_tests
