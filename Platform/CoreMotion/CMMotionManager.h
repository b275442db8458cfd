#pragma once
// The device's motion sensors. A manager polls the latest gyroscope and
// device-motion samples of its source and pushes accelerometer samples to an
// operation queue. The source is injectable; the default one is a simulated
// device at rest in portrait (identity attitude) that tests and the control
// input move.
//
//   CMMotionManager* manager = new CMMotionManager();
//   if (manager->isDeviceMotionAvailable())
//       manager->startDeviceMotionUpdates();
//   if (const CMDeviceMotion* motion = manager->deviceMotion())
//       use(motion->attitude.quaternion);
//   manager->startAccelerometerUpdatesToQueue(queue, [](const CMAccelerometerData* data) { ... });
//
//   CMSimulatedMotion().setAttitude(CMQuaternion{0, 0, 0.7071, 0.7071});   // tests
//   CMSimulatedMotion().injectAcceleration(CMAcceleration{0, -1, 0});     // reaches the handlers
//
// Managers are used on the main thread; sources may be fed from any thread.
// Timestamps are seconds on the system's absolute clock (mach time).
#include "Platform/CoreMotion/NSOperationQueue.h"

#include <functional>
#include <mutex>
#include <vector>

struct CMQuaternion
{
    double x = 0;
    double y = 0;
    double z = 0;
    double w = 1;
};

struct CMRotationRate
{
    double x = 0;
    double y = 0;
    double z = 0;
};

struct CMAcceleration
{
    double x = 0;
    double y = 0;
    double z = 0;
};

struct CMAttitude
{
    CMQuaternion quaternion;
};

struct CMGyroData
{
    double timestamp = 0;
    CMRotationRate rotationRate;
};

struct CMDeviceMotion
{
    double timestamp = 0;
    CMAttitude attitude;
    CMRotationRate rotationRate; // bias removed
    CMAcceleration gravity;
    CMAcceleration userAcceleration;
};

struct CMAccelerometerData
{
    double timestamp = 0;
    CMAcceleration acceleration;
};

// Called on the queue given to startAccelerometerUpdatesToQueue, once per sample.
typedef std::function<void(const CMAccelerometerData* accelerometerData)> CMAccelerometerHandler;

// What the sensors report. Implementations answer from any thread and call
// deliverAccelerometerData for every new accelerometer sample.
class CMMotionSource
{
public:
    class Subscriber
    {
    public:
        virtual ~Subscriber() = default;
        virtual void accelerometerSample(const CMAccelerometerData& data) = 0;
    };

    virtual ~CMMotionSource() = default;

    virtual bool isGyroAvailable() const = 0;
    virtual bool isDeviceMotionAvailable() const = 0;
    virtual bool isAccelerometerAvailable() const = 0;
    virtual CMGyroData currentGyroData() const = 0;
    virtual CMDeviceMotion currentDeviceMotion() const = 0;
    virtual CMAccelerometerData currentAccelerometerData() const = 0;

    // Managers with accelerometer updates running subscribe here.
    void addSubscriber(Subscriber* subscriber);
    void removeSubscriber(Subscriber* subscriber);

protected:
    void deliverAccelerometerData(const CMAccelerometerData& data);

private:
    std::mutex m_SubscribersLock;
    std::vector<Subscriber*> m_Subscribers;
};

// The default source: values hold until set again; every sensor is available
// unless switched off.
class CMSimulatedMotionSource : public CMMotionSource
{
public:
    bool isGyroAvailable() const override;
    bool isDeviceMotionAvailable() const override;
    bool isAccelerometerAvailable() const override;
    CMGyroData currentGyroData() const override;
    CMDeviceMotion currentDeviceMotion() const override;
    CMAccelerometerData currentAccelerometerData() const override;

    void setAttitude(const CMQuaternion& attitude);
    // The gyroscope's rate; a simulated gyroscope has no bias, so device motion
    // reports the same rate.
    void setRotationRate(const CMRotationRate& rate);
    void setGravity(const CMAcceleration& gravity);
    void setUserAcceleration(const CMAcceleration& acceleration);
    // A new accelerometer sample: kept as the current one and pushed to every
    // manager whose accelerometer updates run.
    void injectAcceleration(const CMAcceleration& acceleration);
    void setAvailable(bool gyro, bool deviceMotion, bool accelerometer);
    // Identity attitude, zero rates and accelerations, every sensor available.
    void reset();

private:
    mutable std::mutex m_Lock;
    CMGyroData m_Gyro;
    CMDeviceMotion m_DeviceMotion;
    CMAccelerometerData m_Accelerometer;
    bool m_GyroAvailable = true;
    bool m_DeviceMotionAvailable = true;
    bool m_AccelerometerAvailable = true;
};

// The process's simulated sensors, the default source of every manager.
CMSimulatedMotionSource& CMSimulatedMotion();

class CMMotionManager : private CMMotionSource::Subscriber
{
public:
    // A manager over `source`; null means the process's default source
    // (CMMotionManager::setDefaultSource, else CMSimulatedMotion()).
    explicit CMMotionManager(CMMotionSource* source = nullptr);
    ~CMMotionManager() override;
    CMMotionManager(const CMMotionManager&) = delete;
    CMMotionManager& operator=(const CMMotionManager&) = delete;

    // The source of managers made afterwards (null: the simulated one). It must
    // outlive them.
    static void setDefaultSource(CMMotionSource* source);

    bool isGyroAvailable() const { return m_Source->isGyroAvailable(); }
    bool isDeviceMotionAvailable() const { return m_Source->isDeviceMotionAvailable(); }
    bool isAccelerometerAvailable() const { return m_Source->isAccelerometerAvailable(); }

    bool isGyroActive() const { return m_GyroActive; }
    bool isDeviceMotionActive() const { return m_DeviceMotionActive; }
    bool isAccelerometerActive() const;

    // Intervals in seconds; negative values are taken as 0 (as fast as possible).
    double gyroUpdateInterval() const { return m_GyroUpdateInterval; }
    void setGyroUpdateInterval(double interval);
    double deviceMotionUpdateInterval() const { return m_DeviceMotionUpdateInterval; }
    void setDeviceMotionUpdateInterval(double interval);
    double accelerometerUpdateInterval() const { return m_AccelerometerUpdateInterval; }
    void setAccelerometerUpdateInterval(double interval);

    // Polling form: the latest sample is read through gyroData/deviceMotion.
    // Starting a sensor that is not available does nothing.
    void startGyroUpdates();
    void stopGyroUpdates();
    void startDeviceMotionUpdates();
    void stopDeviceMotionUpdates();

    // Each new sample of the source is handed to `handler` on `queue`; a second
    // start replaces the queue and handler. Refused (with an error) without a
    // queue or handler.
    void startAccelerometerUpdatesToQueue(NSOperationQueue* queue, CMAccelerometerHandler handler);
    // Polling form of the accelerometer.
    void startAccelerometerUpdates();
    void stopAccelerometerUpdates();

    // The latest sample, null while that sensor's updates are stopped. The
    // record stays valid until the next call of the same accessor.
    const CMGyroData* gyroData();
    const CMDeviceMotion* deviceMotion();
    const CMAccelerometerData* accelerometerData();

private:
    void accelerometerSample(const CMAccelerometerData& data) override;

    CMMotionSource* m_Source;
    bool m_GyroActive = false;
    bool m_DeviceMotionActive = false;
    double m_GyroUpdateInterval = 0;
    double m_DeviceMotionUpdateInterval = 0;
    double m_AccelerometerUpdateInterval = 0;
    CMGyroData m_GyroData;
    CMDeviceMotion m_DeviceMotion;
    CMAccelerometerData m_AccelerometerData;

    // The accelerometer push state is read from the source's thread.
    mutable std::mutex m_AccelerometerLock;
    bool m_AccelerometerActive = false;
    bool m_Subscribed = false;
    NSOperationQueue* m_AccelerometerQueue = nullptr;
    CMAccelerometerHandler m_AccelerometerHandler;
};
