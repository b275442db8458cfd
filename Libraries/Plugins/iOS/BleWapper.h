#pragma once
// The rod's protocol object, between the central (BLEAgent) and the plug-in
// bridge: maps the central's state texts to link state numbers, keeps the
// discovered controller names, runs the scan countdown, parses each notified
// frame into a GSensor_info with key edges and posts what it learnt:
//
//   BleWapper wapper;                    // registers with the central's notifications
//   center.addObserverForName(kBLEGSensorInfoNotification, nullptr, [](const NSNotification& n) {
//       GSensor_info info;
//       if (BleWapper::SensorInfo(n, &info)) use(info);
//   });
//   wapper.StartScan(10);                // countdown ticks 9, 8, ..., 0
//   wapper.ConnectDevice(0);
//   wapper.setVibrates(true);            // writes 0x5A 0xFF to "FFF2"
//
// Posted payloads, valid during the post: the state change and the scan timer
// carry a boxed int (const NSValue*) as object; the sensor info carries its
// "value_gsensor" record boxed as the notification's userObject (const NSValue*,
// type kGSensorInfoTypeEncoding); the scan device carries the name as a
// const std::string* (null when the list was emptied).
//
// Frames are accepted only in the exact lengths of their form, and only while
// a connection is established; every rejected frame is counted and the count
// logged now and then. Main thread only.
#include "Libraries/Plugins/iOS/RodFrame/GSensorFrame.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSTimer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern const char* const kBLEStateChangeNotification;       // "BLEStateChangeNotification_zelk_216920"
extern const char* const kBLEGSensorInfoNotification;       // "BLEGSensorInfoNotification_zelk_216920"
extern const char* const kBLEGSensorScanDeviceNotification; // "BLEGSensorScanDeviceNotification_zelk_216920"
extern const char* const kBLEGSensorScanTimerNotification;  // "BLEGSensorScanTimerNotification_zelk_216920"
extern const char* const kGSensorInfoKey;                   // "value_gsensor"

class BleWapper
{
public:
    enum LinkState : int32_t
    {
        kLinkStartConnect = 0,
        kLinkConnecting = 1,
        kLinkConnected = 2,
        kLinkConnectFailed = -1,
        kLinkDisconnect = -2
    };

    enum class FrameVerdict
    {
        Accepted,
        Empty,
        UnknownForm, // first two bytes are neither 'S' 0x02 nor 'c' 0x02
        WrongLength, // not exactly the length of its form
        FailedCheck, // scrambled frame whose check byte is not its sum
        NotConnected
    };

    BleWapper();
    ~BleWapper();
    BleWapper(const BleWapper&) = delete;
    BleWapper& operator=(const BleWapper&) = delete;

    void StartScan(int32_t seconds);
    void StopScan();
    bool ConnectDevice(int32_t index);
    void DisconnectCurDevice();
    bool setVibrates(bool on);
    bool setVibratesEx(uint8_t value);
    bool isEncodeMode() const { return mDataMode == 1; }
    // The current peripheral's name; false (nil) without one.
    bool getCurDevice(std::string* name) const;
    bool setTimes(int32_t times);

    // n wire bytes -> a malloc'd buffer of n - 1 descrambled bytes (free() it),
    // or null when the check fails, n is outside what the table serves, or
    // memory runs out.
    static uint8_t* decode_v0002(const uint8_t* data, int32_t lenght);
    // n data bytes -> a malloc'd buffer of n + 1 scrambled wire bytes, or null.
    static uint8_t* encode_v0002(const uint8_t* data, int32_t lenght);

    // Notification handlers (registered by the constructor).
    void BLEConnectedState(const NSNotification& notification);
    void BLEReadNotification(const NSNotification& notification);
    void BLEWriteNotification(const NSNotification& notification);
    void BleScanNotification(const NSNotification& notification);

    // One frame through the rules of the link; an accepted one updates the
    // record, the latches and the data mode (nothing is posted).
    FrameVerdict ParseFrame(const uint8_t* bytes, size_t length);

    const GSensor_info& gSensorInfo() const { return mGSensorInfo; }
    int32_t dataMode() const { return mDataMode; }
    bool isConnected() const { return mConnected; }
    const std::vector<std::string>& deviceNames() const { return m_DeviceArray; }
    int32_t scanTimes() const { return m_scanTimes; }
    bool isCountingDown() const { return m_scanTimer != nullptr; }
    uint64_t rejectedFrames() const { return m_rejectedFrames; }

    // Payload readers for the notifications above.
    static int32_t Number(const NSNotification& notification);
    static bool SensorInfo(const NSNotification& notification, GSensor_info* info);
    static const std::string* DeviceName(const NSNotification& notification);

private:
    void PostState(int32_t state);
    void PostScanTimer(int32_t seconds);
    void sendGPSensorInfo();
    void StartCountdown(int32_t seconds);
    void StopCountdown();
    void CountdownTick();
    void Reject(FrameVerdict verdict, size_t length);
    bool Write(const uint8_t* bytes, size_t length);

    bool speedKey = false;
    bool brakesKey = false;
    bool mode1Key = false;
    bool mode2Key = false;
    bool extendKey5 = false;
    int32_t mDataMode = -1;
    GSensor_info mGSensorInfo = {};
    bool mConnected = false;
    bool mBDoing = false;
    int32_t mMyTimes = 150;
    std::vector<std::string> m_DeviceArray;
    std::shared_ptr<NSTimer> m_scanTimer;
    int32_t m_scanTimes = 0;
    uint64_t m_rejectedFrames = 0;
    std::vector<NSObserverToken> m_observers;
};
