/*
 * Checks the view tree and the configurable screen and device that the rest of the interface code
 * reads. The tree tests cover moving a view between parents, refused cycles, front order,
 * snapshots and a window's root controller. The screen and the device are objects shared by the
 * whole process, so their tests start from the default values and put them back at the end; a test
 * that left a change behind would break the next one that expects defaults.
 */
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/QuartzCore/CADisplayLink.h"
#include "Platform/UIKit/UIDevice.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIView.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace uikittests
{
TEST(UIViewTree, AddSubviewMovesTheViewAndRefusesCycles)
{
    auto a = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto b = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
    auto child = std::make_shared<UIView>(CGRectMake(10, 10, 5, 5));
    a->addSubview(child);
    b->addSubview(child);
    // A view has one superview at a time: adding the child to b also took it out of a.
    EXPECT_TRUE(a->subviews().empty());
    ASSERT_EQ(b->subviews().size(), 1u);
    EXPECT_EQ(child->superview(), b.get());

    LogCapture log;
    child->addSubview(b); // b is child's ancestor
    b->addSubview(b);
    // One message for adding an ancestor and one for adding a view to itself. Either would make a
    // loop in the tree that a walk up or down it could not leave.
    EXPECT_EQ(log.CountContaining("cannot be added"), 2u);
    EXPECT_EQ(b->superview(), nullptr);

    // The superview may hold the last reference: removing must not destroy the view mid-call.
    UIView* raw = child.get();
    // From here on b's list of subviews holds the only shared pointer to the child; raw does not
    // keep it alive.
    child.reset();
    raw->removeFromSuperview();
    EXPECT_TRUE(b->subviews().empty());
}

TEST(UIViewTree, BringToFrontAndSnapshot)
{
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto first = std::make_shared<UIView>();
    auto second = std::make_shared<UIView>();
    root->addSubview(first);
    root->addSubview(second);
    root->bringSubviewToFront(first.get());
    // The end of the list is the front, so the order is now second, first.
    EXPECT_EQ(root->subviews().back(), first);

    root->setContentScaleFactor(3);
    std::shared_ptr<UIView> snapshot = root->snapshotViewAfterScreenUpdates(true);
    EXPECT_TRUE(CGRectEqualToRect(snapshot->frame(), root->frame()));
    EXPECT_EQ(snapshot->contentScaleFactor(), 3);
    // The snapshot takes over the frame and the scale but does not copy the two subviews.
    EXPECT_TRUE(snapshot->subviews().empty());
}

TEST(UIViewTree, WindowRootControllerViewFillsTheWindow)
{
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    EXPECT_TRUE(window->isHidden());
    auto first = std::make_shared<UIViewController>();
    window->setRootViewController(first);
    ASSERT_TRUE(first->isViewLoaded());
    EXPECT_EQ(first->view()->superview(), window.get());
    // The controller was given no frame; the window sized its view to its own 320 x 480.
    EXPECT_TRUE(CGRectEqualToRect(first->view()->frame(), CGRectMake(0, 0, 320, 480)));
    EXPECT_EQ(first->view()->window(), window.get());

    auto second = std::make_shared<UIViewController>();
    window->setRootViewController(second);
    // Setting a new root controller takes the old one's view out of the window, though the old
    // controller still keeps that view.
    EXPECT_EQ(first->view()->superview(), nullptr);
    ASSERT_EQ(window->subviews().size(), 1u);
    EXPECT_EQ(window->subviews()[0], second->view());

    window->makeKeyAndVisible();
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_FALSE(window->isHidden());
    window.reset();
    // Being the key window does not keep a window alive, and no dangling pointer to it may remain
    // once its last owner lets go.
    EXPECT_EQ(UIWindow::keyWindow(), nullptr);
}

TEST(UIScreenConfiguration, RefreshLimitIsTheDisplayLinksSetting)
{
    UIScreen* screen = UIScreen::mainScreen();
    EXPECT_EQ(screen->maximumFramesPerSecond(), 60);
    EXPECT_TRUE(screen->setMaximumFramesPerSecond(120));
    // The limit set on the screen must be the same one the display link reads, not a second copy.
    EXPECT_EQ(CAScreenMaximumFramesPerSecond(), 120);
    LogCapture log;
    EXPECT_FALSE(screen->setMaximumFramesPerSecond(0));
    EXPECT_FALSE(screen->setScale(-1));
    // A refused value leaves the setting as it was: 120 from the call above, not the default 60.
    EXPECT_EQ(screen->maximumFramesPerSecond(), 120);
    EXPECT_EQ(screen->scale(), 3);
    screen->resetToDefaults();
    EXPECT_EQ(screen->maximumFramesPerSecond(), 60);
    // Pixels are points times scale: 375 * 3 = 1125.
    EXPECT_EQ(screen->nativeBounds().size.width, 375 * 3);
}

TEST(UIDeviceConfiguration, ModelAndVersionAreConfigurable)
{
    UIDevice* device = UIDevice::currentDevice();
    EXPECT_STREQ(device->systemVersion(), "11.2");
    EXPECT_STREQ(device->hardwareMachine(), "iPhone10,3");
    EXPECT_TRUE(device->setSystemVersion("9.3.5"));
    EXPECT_TRUE(device->setHardwareMachine("iPad6,7"));
    EXPECT_STREQ(device->systemVersion(), "9.3.5");
    // The idiom follows the machine name set above; nothing sets it directly.
    EXPECT_EQ(device->userInterfaceIdiom(), UIUserInterfaceIdiomPad);
    LogCapture log;
    EXPECT_FALSE(device->setModel(nullptr));
    EXPECT_STREQ(device->model(), "iPhone");

    int posted = 0;
    NSObserverToken token = NSNotificationCenter::defaultCenter().addObserverForName(
        UIDeviceOrientationDidChangeNotification, device, [&](const NSNotification&) { ++posted; });
    device->setOrientation(UIDeviceOrientationLandscapeLeft); // not generating yet
    device->beginGeneratingDeviceOrientationNotifications();
    device->setOrientation(UIDeviceOrientationPortrait);
    device->setOrientation(UIDeviceOrientationPortrait); // no change
    // The handler refers to the local counter, so it must be removed before this test returns.
    NSNotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posted, 1);
    device->resetToDefaults();
    EXPECT_STREQ(device->systemVersion(), "11.2");
}
} // namespace uikittests
