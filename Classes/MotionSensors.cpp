/*
 * Feeds the device's motion sensors to the engine, turned to match the current content
 * orientation. Accelerometer samples are pushed: the motion queue calls a handler that passes them
 * on. Gyroscope and device-motion values are pulled by OrreryUpdateGyroData from the latest
 * samples. Both paths share one motion manager, made by OrreryCoreMotionStart;
 * OrreryCoreMotionStop pauses the gyroscope side, and SensorsCleanup tears everything down so that
 * a later start builds it anew.
 */
#include "Classes/MotionSensors.h"

#include "Classes/OrreryAppController.h"
#include "Classes/OrreryView.h"
#include "Platform/CoreMotion/CMMotionManager.h"
#include "Platform/CoreMotion/NSOperationQueue.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"

#include <cfloat>
#include <cmath>

extern bool gEnableGyroscope;

namespace motion_sensors_detail
{
CMMotionManager* sMotionManager = nullptr;
NSOperationQueue* sMotionQueue = nullptr;
const float sUpdateInterval = 0.0f;
const bool gCompensateSensors = true;

const float kHalfSqrt = 0.70710677f;
// Turns about z, stored as x, y, z, w: 0, 270, 180 and 90 degrees. The order is not that of the
// orientation numbers; ReorientQuaternion maps one to the other.
const OrreryQuaternion gQuatRot[4] = {
    {0.0f, 0.0f, 0.0f, 1.0f},
    {0.0f, 0.0f, kHalfSqrt, -kHalfSqrt},
    {0.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, -kHalfSqrt, -kHalfSqrt},
};

OrreryVector3 Compensated(double x, double y, double z)
{
    const OrreryVector3 v = {float(x), float(y), float(z)};
    // The orientation is asked for every vector: a rotation may land between two.
    return gCompensateSensors ? motion_sensors::ReexpressVector(OrreryCurrentOrientation(), v) : v;
}

// Called through sMotionQueue for each sample; the timestamp is passed on unchanged, and a null
// sample is dropped.
void OnAccelerometerData(const CMAccelerometerData* data)
{
    if (data == nullptr)
        return;
    const CMAcceleration& a = data->acceleration;
    const OrreryVector3 v = Compensated(a.x, a.y, a.z);
    OrreryDidAccelerate(v.x, v.y, v.z, data->timestamp);
}
} // namespace motion_sensors_detail

namespace motion_sensors
{
// Turns about z done by swapping and negating x and y, so z and the length stay as they are. For
// orientation 3, (0, -1, 0) becomes (1, 0, 0); for 4 it becomes (-1, 0, 0). Orientation 1 and
// unknown values change nothing.
OrreryVector3 ReexpressVector(int orientation, const OrreryVector3& v)
{
    switch (orientation)
    {
    case 2:
        return {-v.x, -v.y, v.z};
    case 3:
        return {-v.y, v.x, v.z};
    case 4:
        return {v.y, -v.x, v.z};
    default:
        return v;
    }
}

// Orientation 3 uses entry 1 and 4 uses entry 3. The identity under orientation 2 becomes (0, 0,
// 1, 0), a half turn about z.
OrreryQuaternion ReorientQuaternion(int orientation, const OrreryQuaternion& q)
{
    using motion_sensors_detail::gQuatRot;
    int index = 0;
    if (orientation == 2)
        index = 2;
    else if (orientation == 3)
        index = 1;
    else if (orientation == 4)
        index = 3;
    else
        return q;
    const OrreryQuaternion& r = gQuatRot[index];
    // Hamilton product q * r, not renormalised.
    return {q.w * r.x + q.x * r.w + q.y * r.z - q.z * r.y, q.w * r.y - q.x * r.z + q.y * r.w + q.z * r.x,
            q.w * r.z + q.x * r.y - q.y * r.x + q.z * r.w, q.w * r.w - q.x * r.x - q.y * r.y - q.z * r.z};
}

bool HasMotionManager()
{
    return motion_sensors_detail::sMotionManager != nullptr;
}
} // namespace motion_sensors

int OrreryCurrentOrientation()
{
    // The engine view's content orientation; portrait before the view exists.
    const OrreryAppController* controller = GetAppController();
    const OrreryView* view = controller != nullptr ? controller->orreryView() : nullptr;
    return view != nullptr && view->contentOrientation() != 0 ? view->contentOrientation() : 1;
}

void OrreryCoreMotionStart()
{
    using namespace motion_sensors_detail;
    if (sMotionQueue == nullptr)
        sMotionQueue = new NSOperationQueue();
    const bool existed = sMotionManager != nullptr;
    if (!existed)
        sMotionManager = new CMMotionManager();
    // Runs on each call, so a start after OrreryCoreMotionStop resumes the gyroscope and device
    // motion.
    if (gEnableGyroscope)
    {
        if (sMotionManager->isGyroAvailable())
        {
            sMotionManager->startGyroUpdates();
            sMotionManager->setGyroUpdateInterval(double(sUpdateInterval));
        }
        if (sMotionManager->isDeviceMotionAvailable())
        {
            sMotionManager->startDeviceMotionUpdates();
            sMotionManager->setDeviceMotionUpdateInterval(double(sUpdateInterval));
        }
    }
    // The accelerometer starts once per manager: restarting the gyroscope must
    // not subscribe a second time.
    if (existed)
        return;
    // Read only for a new manager, so a changed frequency takes effect after SensorsCleanup and
    // another start. Below 1 no accelerometer updates begin, which also keeps zero out of the
    // division; 60 gives an interval of 1/60 second.
    const int frequency = OrreryGetAccelerometerFrequency();
    if (sMotionManager->isAccelerometerAvailable() && frequency >= 1)
    {
        sMotionManager->startAccelerometerUpdatesToQueue(sMotionQueue, &OnAccelerometerData);
        sMotionManager->setAccelerometerUpdateInterval(double(1.0f / float(frequency)));
    }
}

// The manager and its accelerometer updates stay alive; SensorsCleanup is what ends those.
void OrreryCoreMotionStop()
{
    using motion_sensors_detail::sMotionManager;
    if (sMotionManager == nullptr)
        return;
    sMotionManager->stopGyroUpdates();
    sMotionManager->stopDeviceMotionUpdates();
}

// Gives 0 until OrreryCoreMotionStart has made the manager, whatever the hardware offers.
int OrreryIsGyroAvailable()
{
    using motion_sensors_detail::sMotionManager;
    return sMotionManager != nullptr && sMotionManager->isGyroAvailable() ? 1 : 0;
}

void OrreryUpdateGyroData()
{
    using namespace motion_sensors_detail;
    CMRotationRate rate, unbiased;
    CMAcceleration user, gravity;
    CMQuaternion attitude;
    if (sMotionManager != nullptr)
    {
        // The raw rate comes from the gyroscope sample and the unbiased one from device motion, so
        // one may be missing without the other. The setters below run in either case.
        if (const CMGyroData* gyro = sMotionManager->gyroData())
            rate = gyro->rotationRate;
        if (const CMDeviceMotion* motion = sMotionManager->deviceMotion())
        {
            attitude = motion->attitude.quaternion;
            unbiased = motion->rotationRate;
            user = motion->userAcceleration;
            gravity = motion->gravity;
        }
    }
    const OrreryVector3 r = Compensated(rate.x, rate.y, rate.z);
    OrrerySensorsSetGyroRotationRate(0, r.x, r.y, r.z);
    const OrreryVector3 u = Compensated(unbiased.x, unbiased.y, unbiased.z);
    OrrerySensorsSetGyroRotationRateUnbiased(0, u.x, u.y, u.z);
    const OrreryVector3 a = Compensated(user.x, user.y, user.z);
    OrrerySensorsSetUserAcceleration(0, a.x, a.y, a.z);
    const OrreryVector3 g = Compensated(gravity.x, gravity.y, gravity.z);
    OrrerySensorsSetGravity(0, g.x, g.y, g.z);
    const OrreryQuaternion q =
        OrreryReorientQuaternion(float(attitude.x), float(attitude.y), float(attitude.z), float(attitude.w));
    OrrerySensorsSetAttitude(0, q.x, q.y, q.z, q.w);
}

OrreryQuaternion OrreryReorientQuaternion(float x, float y, float z, float w)
{
    const OrreryQuaternion q = {x, y, z, w};
    if (!motion_sensors_detail::gCompensateSensors)
        return q;
    return motion_sensors::ReorientQuaternion(OrreryCurrentOrientation(), q);
}

void SensorsCleanup()
{
    using namespace motion_sensors_detail;
    if (sMotionManager != nullptr)
    {
        // The manager is stopped and deleted before the queue, so it cannot add samples while the
        // queue drains. A handler still waiting there does not touch sMotionManager and may run
        // after it is gone.
        sMotionManager->stopGyroUpdates();
        sMotionManager->stopDeviceMotionUpdates();
        sMotionManager->stopAccelerometerUpdates();
        delete sMotionManager;
        sMotionManager = nullptr;
    }
    // Runs what the queue still holds, then joins its thread.
    delete sMotionQueue;
    sMotionQueue = nullptr;
}

OrreryQuaternion QuatRotationFromTo(const OrreryVector3& from, const OrreryVector3& to)
{
    const OrreryQuaternion identity = {0.0f, 0.0f, 0.0f, 1.0f};
    const float la = std::sqrt(from.x * from.x + from.y * from.y + from.z * from.z);
    const float lb = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
    // NaN lengths fail every comparison below; they are refused here as well.
    if (!(la >= FLT_EPSILON) || !(lb >= FLT_EPSILON))
        return identity;
    const OrreryVector3 a = {from.x / la, from.y / la, from.z / la};
    const OrreryVector3 b = {to.x / lb, to.y / lb, to.z / lb};
    const float d = a.x * b.x + a.y * b.y + a.z * b.z;
    if (d >= 0.999999f)
        return identity;
    if (d < -0.999999f)
        return motion_sensors_detail::gQuatRot[2];
    // For unit vectors d is the cosine of the angle between them, which makes s twice the cosine
    // of half that angle. From (1, 0, 0) to (0, 1, 0): d = 0, s = 1.414 and q = (0, 0, 0.707,
    // 0.707), a quarter turn about z.
    const float s = std::sqrt(2.0f * (1.0f + d));
    OrreryQuaternion q = {(a.y * b.z - a.z * b.y) / s, (a.z * b.x - a.x * b.z) / s, (a.x * b.y - a.y * b.x) / s,
                          s * 0.5f};
    // Float rounding in the steps above can leave the length slightly off 1.
    const float lq = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = {q.x / lq, q.y / lq, q.z / lq, q.w / lq};
    return q;
}

void OrreryFillMotionCallbacks(OrreryShellCallbacks* callbacks)
{
    if (callbacks == nullptr)
        return;
    callbacks->IsGyroAvailable = OrreryIsGyroAvailable;
    callbacks->CoreMotionStart = OrreryCoreMotionStart;
    callbacks->CoreMotionStop = OrreryCoreMotionStop;
    callbacks->UpdateGyroData = OrreryUpdateGyroData;
}

namespace LocationService
{
bool IsHeadingAvailable()
{
    return false;
}
} // namespace LocationService
