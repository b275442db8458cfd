/*
 * Exercises managers against the process-wide simulated source, a source written for the test, and
 * the scripted control input. Polled values are checked directly after they are set. Pushed
 * samples arrive on a queue's own thread, so those tests wait for the queue to drain before
 * reading what the handler collected.
 */
#include "Platform/CoreMotion/CMMotionManager.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace coremotiontests
{
// The simulated source is shared by the whole process, so it is reset on both sides of each test:
// values or switched-off sensors would otherwise carry over to the next one.
class CMMotionManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { CMSimulatedMotion().reset(); }
    void TearDown() override { CMSimulatedMotion().reset(); }
};

TEST_F(CMMotionManagerTest, NothingIsReadUntilUpdatesStartThenTheRestingDevice)
{
    CMMotionManager manager;
    EXPECT_EQ(manager.gyroData(), nullptr);
    EXPECT_EQ(manager.deviceMotion(), nullptr);
    EXPECT_EQ(manager.accelerometerData(), nullptr);

    manager.startGyroUpdates();
    manager.startDeviceMotionUpdates();
    ASSERT_NE(manager.deviceMotion(), nullptr);
    // Refers into the manager's own record, which the next deviceMotion call would overwrite. The
    // expected 0, 0, 0, 1 is the identity attitude of a reset source.
    const CMQuaternion& q = manager.deviceMotion()->attitude.quaternion;
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 0);
    EXPECT_EQ(q.z, 0);
    EXPECT_EQ(q.w, 1);
    ASSERT_NE(manager.gyroData(), nullptr);
    EXPECT_EQ(manager.gyroData()->rotationRate.x, 0);

    // Each sensor has its own flag, so stopping device motion leaves the gyroscope readable.
    manager.stopDeviceMotionUpdates();
    EXPECT_EQ(manager.deviceMotion(), nullptr);
    EXPECT_NE(manager.gyroData(), nullptr);
}

TEST_F(CMMotionManagerTest, InjectedSamplesAreReadBack)
{
    CMMotionManager manager;
    manager.startGyroUpdates();
    manager.startDeviceMotionUpdates();
    // The setters each change their own part of the record, so all four values must be present
    // together in the single read below.
    CMSimulatedMotion().setAttitude(CMQuaternion{0, 0, 0.70710677, -0.70710677});
    CMSimulatedMotion().setRotationRate(CMRotationRate{0.1, -0.2, 0.3});
    CMSimulatedMotion().setGravity(CMAcceleration{0.5, -1, 0});
    CMSimulatedMotion().setUserAcceleration(CMAcceleration{0, 0, 0.25});

    const CMDeviceMotion* motion = manager.deviceMotion();
    ASSERT_NE(motion, nullptr);
    EXPECT_DOUBLE_EQ(motion->attitude.quaternion.z, 0.70710677);
    EXPECT_DOUBLE_EQ(motion->attitude.quaternion.w, -0.70710677);
    EXPECT_DOUBLE_EQ(motion->rotationRate.y, -0.2);
    EXPECT_DOUBLE_EQ(motion->gravity.x, 0.5);
    EXPECT_DOUBLE_EQ(motion->gravity.y, -1);
    EXPECT_DOUBLE_EQ(motion->userAcceleration.z, 0.25);
    // The rate was set once but is read through both records: y as -0.2 from device motion above,
    // z as 0.3 from the gyroscope here.
    EXPECT_DOUBLE_EQ(manager.gyroData()->rotationRate.z, 0.3);
}

TEST_F(CMMotionManagerTest, MissingSensorsDoNotStart)
{
    // Must come before the starts, since that is when availability is checked.
    CMSimulatedMotion().setAvailable(false, false, false);
    CMMotionManager manager;
    EXPECT_FALSE(manager.isGyroAvailable());
    manager.startGyroUpdates();
    manager.startDeviceMotionUpdates();
    NSOperationQueue queue;
    // Both a queue and a handler are given, so it is the missing sensor that stops this start, not
    // the argument check.
    manager.startAccelerometerUpdatesToQueue(&queue, [](const CMAccelerometerData*) {});
    EXPECT_FALSE(manager.isGyroActive());
    EXPECT_EQ(manager.gyroData(), nullptr);
    EXPECT_EQ(manager.deviceMotion(), nullptr);
    EXPECT_FALSE(manager.isAccelerometerActive());
}

TEST_F(CMMotionManagerTest, AccelerometerSamplesReachTheHandlerOnTheQueueUntilStopped)
{
    CMMotionManager manager;
    NSOperationQueue queue;
    // Written on the queue only, read after waitUntilAllOperationsAreFinished (which locks).
    std::vector<double> ys;
    bool onCaller = false;
    std::thread::id caller = std::this_thread::get_id();
    manager.setAccelerometerUpdateInterval(1.0 / 60.0);
    manager.startAccelerometerUpdatesToQueue(&queue,
                                             [&](const CMAccelerometerData* data)
                                             {
                                                 ys.push_back(data->acceleration.y);
                                                 if (std::this_thread::get_id() == caller)
                                                     onCaller = true;
                                             });
    // A second start replaces the handler rather than adding a subscription.
    manager.startAccelerometerUpdatesToQueue(&queue, [&](const CMAccelerometerData* data)
                                             { ys.push_back(data->acceleration.y); });
    CMSimulatedMotion().injectAcceleration(CMAcceleration{0, -1, 0});
    CMSimulatedMotion().injectAcceleration(CMAcceleration{0, -0.5, 0});
    queue.waitUntilAllOperationsAreFinished();
    // Two injected samples give exactly two values, in the order injected. A duplicate
    // subscription would have given four.
    EXPECT_EQ(ys, (std::vector<double>{-1, -0.5}));
    EXPECT_FALSE(onCaller);
    EXPECT_DOUBLE_EQ(manager.accelerometerUpdateInterval(), 1.0 / 60.0);

    manager.stopAccelerometerUpdates();
    // Injected after the unsubscribe, so the value 2 must not appear and the size stays at 2.
    CMSimulatedMotion().injectAcceleration(CMAcceleration{0, 2, 0});
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ys.size(), 2u);
}

TEST_F(CMMotionManagerTest, AccelerometerStartWithoutQueueIsRefused)
{
    // Created before the start so that it is in place when the error is logged.
    LogCapture log;
    CMMotionManager manager;
    manager.startAccelerometerUpdatesToQueue(nullptr, [](const CMAccelerometerData*) {});
    EXPECT_FALSE(manager.isAccelerometerActive());
    EXPECT_TRUE(log.Contains("need a queue and a handler"));
}

TEST_F(CMMotionManagerTest, InjectedSourceReplacesTheSimulatedOne)
{
    // Reports device motion only, with an attitude of x = 1 that the simulated source does not
    // have after a reset, so the reading below shows which source answered.
    struct TiltedSource : CMMotionSource
    {
        bool isGyroAvailable() const override { return false; }
        bool isDeviceMotionAvailable() const override { return true; }
        bool isAccelerometerAvailable() const override { return false; }
        CMGyroData currentGyroData() const override { return CMGyroData(); }
        CMDeviceMotion currentDeviceMotion() const override
        {
            CMDeviceMotion m;
            m.attitude.quaternion = CMQuaternion{1, 0, 0, 0};
            return m;
        }
        CMAccelerometerData currentAccelerometerData() const override { return CMAccelerometerData(); }
    } source;
    // The default is needed only while the manager is constructed, as the manager keeps the
    // pointer. Clearing it straight afterwards keeps later tests from picking up this local source
    // once it is gone. The source is declared before the manager, so it outlives it.
    CMMotionManager::setDefaultSource(&source);
    CMMotionManager manager;
    CMMotionManager::setDefaultSource(nullptr);
    manager.startDeviceMotionUpdates();
    ASSERT_NE(manager.deviceMotion(), nullptr);
    EXPECT_EQ(manager.deviceMotion()->attitude.quaternion.x, 1);
    EXPECT_FALSE(manager.isGyroAvailable());
}

// The control input's sensor lines feed the simulated device.
class CoreMotionControlDelegate : public UIApplicationDelegate
{
};
// The class adds nothing to the base delegate; UIApplicationMain is given its name as a string
// below, so the two must match.
UIKIT_REGISTER_APPLICATION_DELEGATE(CoreMotionControlDelegate);

TEST_F(CMMotionManagerTest, ControlInputSensorLinesReachTheManager)
{
    // The run loop works on a virtual clock and is installed as the main one for this test only.
    // Both are locals, so the main loop is set back to null before they go out of scope.
    foundation::VirtualClock clock;
    NSRunLoop loop(&clock);
    NSRunLoop::setMainRunLoop(&loop);
    CMMotionManager manager;
    manager.startDeviceMotionUpdates();
    NSOperationQueue queue;
    std::vector<double> xs;
    // Started before the script runs: samples are pushed only to current subscribers, so an
    // earlier acceleration line would not be collected.
    manager.startAccelerometerUpdatesToQueue(&queue,
                                             [&](const CMAccelerometerData* d) { xs.push_back(d->acceleration.x); });

    UIControlInput::discardPending();
    // The final line ends the application, which lets UIApplicationMain return to the test. The
    // whole script is posted beforehand because the call below blocks until then.
    UIControlInput::postScript("attitude 0 0 1 0\ngravity 1 0.5 0\nacceleration 0.25 0 0\nterminate\n");
    char* argv[] = {const_cast<char*>("player"), nullptr};
    EXPECT_EQ(UIApplicationMain(1, argv, nullptr, "CoreMotionControlDelegate"), 0);
    NSRunLoop::setMainRunLoop(nullptr);

    const CMDeviceMotion* motion = manager.deviceMotion();
    ASSERT_NE(motion, nullptr);
    // The attitude line gives x, y, z, w in that order, so "0 0 1 0" reads back as z = 1 and w =
    // 0.
    EXPECT_EQ(motion->attitude.quaternion.z, 1);
    EXPECT_EQ(motion->attitude.quaternion.w, 0);
    EXPECT_EQ(motion->gravity.y, 0.5);
    // Attitude and gravity are polled and need no wait, but the acceleration sample passes through
    // the queue's thread. Waiting makes reading xs here free of a data race.
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(xs, std::vector<double>{0.25});
    manager.stopAccelerometerUpdates();
}
} // namespace coremotiontests
