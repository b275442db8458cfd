/*
 * Connects motion sources to managers in two ways. Polling copies the source's latest record into
 * the manager when an accessor is called, and pushing carries each accelerometer sample from the
 * source through its subscribers to a handler on an operation queue. The simulated source keeps
 * its records under its own lock and pushes only after letting that lock go. A manager takes part
 * in pushing only while it is subscribed, which starting with a queue and stopping control.
 */
#include "Platform/CoreMotion/CMMotionManager.h"

#include "Platform/Mach/MachTime.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

namespace coremotion
{
double SampleTimestamp()
{
    mach::TimebaseInfo info;
    if (mach::GetTimebaseInfo(&info) != 0 || info.denom == 0)
        return 0.0;
    // Ticks times numer over denom are nanoseconds: with 125/3, 24,000,000 ticks are 1e9 ns, so
    // 1.0 second. Converting to double first keeps the product from overflowing an integer.
    return static_cast<double>(mach::AbsoluteTime()) * info.numer / info.denom / 1e9;
}

// Read only when a manager is constructed, so changing it leaves existing managers on the source
// they already have. No lock guards it.
CMMotionSource* s_DefaultSource = nullptr;
} // namespace coremotion

// Lock order: a source's subscriber lock, then a manager's accelerometer lock
// (delivery holds the first while it calls into the second).
void CMMotionSource::addSubscriber(Subscriber* subscriber)
{
    std::lock_guard<std::mutex> lock(m_SubscribersLock);
    // Adding the same subscriber again changes nothing, so it gets each sample once and a single
    // removal is enough.
    if (std::find(m_Subscribers.begin(), m_Subscribers.end(), subscriber) == m_Subscribers.end())
        m_Subscribers.push_back(subscriber);
}

void CMMotionSource::removeSubscriber(Subscriber* subscriber)
{
    // Waits for a delivery in progress, so once this returns the subscriber is no longer being
    // called. The mutex is not recursive: calling this from inside accelerometerSample on the same
    // source would block forever.
    std::lock_guard<std::mutex> lock(m_SubscribersLock);
    m_Subscribers.erase(std::remove(m_Subscribers.begin(), m_Subscribers.end(), subscriber), m_Subscribers.end());
}

void CMMotionSource::deliverAccelerometerData(const CMAccelerometerData& data)
{
    // Held for the whole loop, which keeps the list stable and the subscribers registered while
    // they are called. A slow subscriber therefore delays adding and removing.
    std::lock_guard<std::mutex> lock(m_SubscribersLock);
    for (Subscriber* subscriber : m_Subscribers)
        subscriber->accelerometerSample(data);
}

bool CMSimulatedMotionSource::isGyroAvailable() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_GyroAvailable;
}

bool CMSimulatedMotionSource::isDeviceMotionAvailable() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_DeviceMotionAvailable;
}

bool CMSimulatedMotionSource::isAccelerometerAvailable() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_AccelerometerAvailable;
}

CMGyroData CMSimulatedMotionSource::currentGyroData() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Gyro;
}

CMDeviceMotion CMSimulatedMotionSource::currentDeviceMotion() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_DeviceMotion;
}

CMAccelerometerData CMSimulatedMotionSource::currentAccelerometerData() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Accelerometer;
}

void CMSimulatedMotionSource::setAttitude(const CMQuaternion& attitude)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_DeviceMotion.attitude.quaternion = attitude;
    m_DeviceMotion.timestamp = coremotion::SampleTimestamp();
}

void CMSimulatedMotionSource::setRotationRate(const CMRotationRate& rate)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // One reading of the clock stamps both records, so the gyroscope and device-motion views of
    // the same rate carry the same time.
    double now = coremotion::SampleTimestamp();
    m_Gyro.rotationRate = rate;
    m_Gyro.timestamp = now;
    m_DeviceMotion.rotationRate = rate;
    m_DeviceMotion.timestamp = now;
}

void CMSimulatedMotionSource::setGravity(const CMAcceleration& gravity)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_DeviceMotion.gravity = gravity;
    m_DeviceMotion.timestamp = coremotion::SampleTimestamp();
}

void CMSimulatedMotionSource::setUserAcceleration(const CMAcceleration& acceleration)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_DeviceMotion.userAcceleration = acceleration;
    m_DeviceMotion.timestamp = coremotion::SampleTimestamp();
}

void CMSimulatedMotionSource::injectAcceleration(const CMAcceleration& acceleration)
{
    CMAccelerometerData data;
    {
        // The inner scope updates the record and copies it, then releases m_Lock before delivery.
        // Subscribers can then query this source from their callback without deadlocking, and they
        // see this sample even if another thread injects a newer one meanwhile.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Accelerometer.acceleration = acceleration;
        m_Accelerometer.timestamp = coremotion::SampleTimestamp();
        data = m_Accelerometer;
    }
    deliverAccelerometerData(data);
}

void CMSimulatedMotionSource::setAvailable(bool gyro, bool deviceMotion, bool accelerometer)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_GyroAvailable = gyro;
    m_DeviceMotionAvailable = deviceMotion;
    m_AccelerometerAvailable = accelerometer;
}

void CMSimulatedMotionSource::reset()
{
    // Subscriptions survive a reset and no sample is delivered. Timestamps return to 0 with the
    // rest of each record.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Gyro = CMGyroData();
    m_DeviceMotion = CMDeviceMotion();
    m_Accelerometer = CMAccelerometerData();
    m_GyroAvailable = m_DeviceMotionAvailable = m_AccelerometerAvailable = true;
}

CMSimulatedMotionSource& CMSimulatedMotion()
{
    // Built on the first call, and C++ makes that initialisation thread-safe.
    static CMSimulatedMotionSource s_Source;
    return s_Source;
}

// The explicit source wins, then the default set at this moment, then the simulated one, so
// m_Source is not null. The manager does not own it, and the source must outlive the manager
// because the destructor may still unsubscribe from it.
CMMotionManager::CMMotionManager(CMMotionSource* source)
    : m_Source(source != nullptr                        ? source
               : coremotion::s_DefaultSource != nullptr ? coremotion::s_DefaultSource
                                                        : &CMSimulatedMotion())
{
}

CMMotionManager::~CMMotionManager()
{
    // After this no delivery can be inside accelerometerSample.
    if (m_Subscribed)
        m_Source->removeSubscriber(this);
}

void CMMotionManager::setDefaultSource(CMMotionSource* source)
{
    coremotion::s_DefaultSource = source;
}

bool CMMotionManager::isAccelerometerActive() const
{
    std::lock_guard<std::mutex> lock(m_AccelerometerLock);
    return m_AccelerometerActive;
}

void CMMotionManager::setGyroUpdateInterval(double interval)
{
    m_GyroUpdateInterval = std::max(interval, 0.0);
}

void CMMotionManager::setDeviceMotionUpdateInterval(double interval)
{
    m_DeviceMotionUpdateInterval = std::max(interval, 0.0);
}

void CMMotionManager::setAccelerometerUpdateInterval(double interval)
{
    m_AccelerometerUpdateInterval = std::max(interval, 0.0);
}

void CMMotionManager::startGyroUpdates()
{
    // Availability is checked only at the start: a sensor switched off later leaves the flag set
    // until updates are stopped.
    if (m_Source->isGyroAvailable())
        m_GyroActive = true;
}

void CMMotionManager::stopGyroUpdates()
{
    m_GyroActive = false;
}

void CMMotionManager::startDeviceMotionUpdates()
{
    if (m_Source->isDeviceMotionAvailable())
        m_DeviceMotionActive = true;
}

void CMMotionManager::stopDeviceMotionUpdates()
{
    m_DeviceMotionActive = false;
}

void CMMotionManager::startAccelerometerUpdatesToQueue(NSOperationQueue* queue, CMAccelerometerHandler handler)
{
    if (queue == nullptr || !handler)
    {
        ErrorString("CMMotionManager: accelerometer updates need a queue and a handler");
        return;
    }
    if (!m_Source->isAccelerometerAvailable())
        return;
    {
        // The state is complete before subscribing, so the first delivered sample finds its queue
        // and handler. The scope ends before addSubscriber takes the source's lock; holding both
        // here would reverse the lock order and could deadlock with a delivery.
        std::lock_guard<std::mutex> lock(m_AccelerometerLock);
        m_AccelerometerActive = true;
        m_AccelerometerQueue = queue;
        m_AccelerometerHandler = std::move(handler);
    }
    // A restart finds the subscription in place and has only swapped the queue and handler above.
    if (!m_Subscribed)
    {
        m_Source->addSubscriber(this);
        m_Subscribed = true;
    }
}

void CMMotionManager::startAccelerometerUpdates()
{
    if (!m_Source->isAccelerometerAvailable())
        return;
    // Sets the active flag without subscribing. A queue and handler from an earlier start stay as
    // they are, so pushing continues if it was already running.
    std::lock_guard<std::mutex> lock(m_AccelerometerLock);
    m_AccelerometerActive = true;
}

void CMMotionManager::stopAccelerometerUpdates()
{
    // Unsubscribe before clearing, without holding our lock (see the lock order).
    if (m_Subscribed)
    {
        m_Source->removeSubscriber(this);
        m_Subscribed = false;
    }
    std::lock_guard<std::mutex> lock(m_AccelerometerLock);
    m_AccelerometerActive = false;
    m_AccelerometerQueue = nullptr;
    m_AccelerometerHandler = nullptr;
}

const CMGyroData* CMMotionManager::gyroData()
{
    if (!m_GyroActive)
        return nullptr;
    // Each call refreshes the same member, so a pointer from an earlier call shows the new sample
    // too.
    m_GyroData = m_Source->currentGyroData();
    return &m_GyroData;
}

const CMDeviceMotion* CMMotionManager::deviceMotion()
{
    if (!m_DeviceMotionActive)
        return nullptr;
    m_DeviceMotion = m_Source->currentDeviceMotion();
    return &m_DeviceMotion;
}

const CMAccelerometerData* CMMotionManager::accelerometerData()
{
    if (!isAccelerometerActive())
        return nullptr;
    m_AccelerometerData = m_Source->currentAccelerometerData();
    return &m_AccelerometerData;
}

void CMMotionManager::accelerometerSample(const CMAccelerometerData& data)
{
    // Runs on the thread that feeds the source. The lock keeps the active flag, queue and handler
    // consistent with each other against a start or stop on the main thread.
    std::lock_guard<std::mutex> lock(m_AccelerometerLock);
    if (!m_AccelerometerActive || m_AccelerometerQueue == nullptr || !m_AccelerometerHandler)
        return;
    // The handler is copied so that a later stop or restart does not touch a
    // block that is already queued.
    CMAccelerometerHandler handler = m_AccelerometerHandler;
    // The sample is captured by value because the caller's reference may be gone when the block
    // runs. The handler gets a pointer into the block's copy, valid only during the call. The
    // queue is borrowed and must live until updates are stopped or moved to another queue.
    m_AccelerometerQueue->addOperationWithBlock([handler, data] { handler(&data); });
}
