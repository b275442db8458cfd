/*
 * Checks how device motion readings become the values the engine reads. The first three tests call
 * the conversion functions directly with fixed inputs and compare the results with worked values.
 * The others use MotionManagerTest: a test sets readings on the simulated motion source, starts or
 * stops the updates, calls OrreryUpdateGyroData and looks at iphone::GetGyroState. The source, the
 * motion manager and gEnableGyroscope are shared by the whole process, so the fixture resets them
 * before and after each test.
 */
#include "Classes/MotionSensors.h"

#include "Platform/CoreMotion/CMMotionManager.h"
#include "PlatformDependent/iPhonePlayer/SensorInput.h"

#include <gtest/gtest.h>

#include <cmath>

extern bool gEnableGyroscope;

namespace motion_sensors_tests
{
struct VectorCase
{
    int orientation;
    OrreryVector3 expected;
};

TEST(MotionSensorsTest, VectorsFollowTheContentOrientation)
{
    // The three magnitudes differ, so a swapped or negated axis shows up, and each is exact in
    // binary, which lets the checks use plain equality.
    const OrreryVector3 gravity = {0.5f, -1.0f, 0.25f};
    // Orientation 2 negates x and y, 3 gives (-y, x) and 4 gives (y, -x): from (0.5, -1) these are
    // (-0.5, 1), (1, 0.5) and (-1, -0.5). z stays as it is, and 0 and 5, outside 1 to 4, act like
    // 1.
    const VectorCase cases[] = {
        {1, {0.5f, -1.0f, 0.25f}},  {2, {-0.5f, 1.0f, 0.25f}}, {3, {1.0f, 0.5f, 0.25f}},
        {4, {-1.0f, -0.5f, 0.25f}}, {0, {0.5f, -1.0f, 0.25f}}, {5, {0.5f, -1.0f, 0.25f}},
    };
    for (const VectorCase& c : cases)
    {
        const OrreryVector3 v = motion_sensors::ReexpressVector(c.orientation, gravity);
        EXPECT_EQ(v.x, c.expected.x) << c.orientation;
        EXPECT_EQ(v.y, c.expected.y) << c.orientation;
        EXPECT_EQ(v.z, c.expected.z) << c.orientation;
    }
}

TEST(MotionSensorsTest, AttitudeTurnsAboutZForTheOrientation)
{
    // Sine and cosine of 45 degrees, the half angle of a quarter turn.
    const float h = 0.70710677f;
    const OrreryQuaternion identity = {0, 0, 0, 1};
    // From the identity the result is the turn itself. q and -q are the same rotation, so 3 is a
    // turn of -90 degrees about z and 4 one of +90, but the checks go by component and fix the
    // sign too.
    struct Case
    {
        int orientation;
        OrreryQuaternion expected;
    } cases[] = {{1, {0, 0, 0, 1}}, {2, {0, 0, 1, 0}}, {3, {0, 0, h, -h}}, {4, {0, 0, -h, -h}}, {6, {0, 0, 0, 1}}};
    for (const Case& c : cases)
    {
        const OrreryQuaternion q = motion_sensors::ReorientQuaternion(c.orientation, identity);
        EXPECT_FLOAT_EQ(q.x, c.expected.x) << c.orientation;
        EXPECT_FLOAT_EQ(q.y, c.expected.y) << c.orientation;
        EXPECT_FLOAT_EQ(q.z, c.expected.z) << c.orientation;
        EXPECT_FLOAT_EQ(q.w, c.expected.w) << c.orientation;
    }
    // q on the left: a quarter turn about x followed by the landscape turn.
    const OrreryQuaternion qx = {h, 0, 0, h};
    // With the factors the other way round only the cross product changes sign, giving y = +0.5,
    // so y is the component that pins the order.
    const OrreryQuaternion r = motion_sensors::ReorientQuaternion(3, qx);
    EXPECT_NEAR(r.x, -0.5f, 1e-6f);
    EXPECT_NEAR(r.y, -0.5f, 1e-6f);
    EXPECT_NEAR(r.z, 0.5f, 1e-6f);
    EXPECT_NEAR(r.w, -0.5f, 1e-6f);
}

TEST(MotionSensorsTest, ShortestArc)
{
    const OrreryVector3 zero = {0, 0, 0}, x = {1, 0, 0}, y = {0, 2, 0}, minusX = {-3, 0, 0};
    const OrreryVector3 nan = {NAN, 0, 0};
    // A zero or NaN vector has no direction and gives the identity. Opposite vectors have no
    // single shortest arc, and a half turn about z is expected. The lengths 2, 3 and 5 show that
    // inputs need not be unit vectors.
    struct Case
    {
        OrreryVector3 from, to;
        OrreryQuaternion expected;
    } cases[] = {
        {zero, x, {0, 0, 0, 1}},   {x, zero, {0, 0, 0, 1}}, {x, {5, 0, 0}, {0, 0, 0, 1}},
        {x, minusX, {0, 0, 1, 0}}, {nan, x, {0, 0, 0, 1}},  {x, y, {0, 0, 0.70710677f, 0.70710677f}},
    };
    for (const Case& c : cases)
    {
        const OrreryQuaternion q = QuatRotationFromTo(c.from, c.to);
        EXPECT_NEAR(q.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(q.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(q.z, c.expected.z, 1e-6f);
        EXPECT_NEAR(q.w, c.expected.w, 1e-6f);
    }
}

class MotionManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Needed before the test as well, because WithoutAManagerTheEngineGetsRestValues depends
        // on no manager being left from earlier.
        SensorsCleanup();
        CMSimulatedMotion().reset();
        m_Gyroscope = gEnableGyroscope;
    }
    void TearDown() override
    {
        SensorsCleanup();
        CMSimulatedMotion().reset();
        gEnableGyroscope = m_Gyroscope;
    }
    bool m_Gyroscope = false;
};

TEST_F(MotionManagerTest, WithoutAManagerTheEngineGetsRestValues)
{
    // The source has readings to offer, so zero gravity and an identity attitude below show that
    // they are not passed on without a manager.
    CMSimulatedMotion().setGravity(CMAcceleration{0, -1, 0});
    CMSimulatedMotion().setAttitude(CMQuaternion{0, 0, 0.6, 0.8});
    OrreryUpdateGyroData();
    const iphone::GyroState& gyro = iphone::GetGyroState();
    EXPECT_EQ(gyro.gravity, Vector3f(0, 0, 0));
    EXPECT_EQ(gyro.attitude.w, 1.0f);
    EXPECT_EQ(gyro.attitude.z, 0.0f);
    EXPECT_EQ(OrreryIsGyroAvailable(), 0);
}

TEST_F(MotionManagerTest, StartedSensorsReachTheEngineEachFrame)
{
    gEnableGyroscope = true;
    OrreryCoreMotionStart();
    ASSERT_TRUE(motion_sensors::HasMotionManager());
    EXPECT_EQ(OrreryIsGyroAvailable(), 1);
    CMSimulatedMotion().setGravity(CMAcceleration{0.5, -1, 0});
    CMSimulatedMotion().setRotationRate(CMRotationRate{1, 2, 3});
    CMSimulatedMotion().setUserAcceleration(CMAcceleration{0, 0, -0.25});
    CMSimulatedMotion().setAttitude(CMQuaternion{0, 0, 0.6, 0.8});
    OrreryUpdateGyroData();
    const iphone::GyroState& gyro = iphone::GetGyroState();
    // No controller: portrait, so the values pass unchanged.
    EXPECT_EQ(gyro.gravity, Vector3f(0.5f, -1.0f, 0.0f));
    EXPECT_EQ(gyro.rotationRate, Vector3f(1, 2, 3));
    EXPECT_EQ(gyro.rotationRateUnbiased, Vector3f(1, 2, 3));
    EXPECT_EQ(gyro.userAcceleration, Vector3f(0, 0, -0.25f));
    EXPECT_FLOAT_EQ(gyro.attitude.z, 0.6f);
    EXPECT_FLOAT_EQ(gyro.attitude.w, 0.8f);

    // Stopping the gyroscope stops its values; the manager stays.
    OrreryCoreMotionStop();
    OrreryUpdateGyroData();
    EXPECT_EQ(iphone::GetGyroState().gravity, Vector3f(0, 0, 0));
    EXPECT_TRUE(motion_sensors::HasMotionManager());
    // Gravity is not set again, so its old value coming back shows that the restart alone resumes
    // the updates.
    OrreryCoreMotionStart();
    OrreryUpdateGyroData();
    EXPECT_EQ(iphone::GetGyroState().gravity, Vector3f(0.5f, -1.0f, 0.0f));
}

TEST_F(MotionManagerTest, GyroscopeSwitchedOffStartsNoGyroUpdates)
{
    gEnableGyroscope = false;
    // Non-zero, so that the zero rate below cannot be the reading itself.
    CMSimulatedMotion().setRotationRate(CMRotationRate{1, 2, 3});
    OrreryCoreMotionStart();
    OrreryUpdateGyroData();
    EXPECT_EQ(iphone::GetGyroState().rotationRate, Vector3f(0, 0, 0));
}
} // namespace motion_sensors_tests
