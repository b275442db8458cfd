#pragma once
// The native end of the game's rod plug-in: the C entry points the scripts
// call, forwarded to the protocol object, and everything the link learns sent
// to the scripts of "GSensorPlugin#" as send-messages with text payloads:
//
//   _InitGSensor();                  // once per process, from the receiver's Start
//   _onOrreryStartScan();            // 10-second scan; names arrive as "OnRceiveDeviceNameEvent"
//   _onChoseToConnectDevice(0);      // "OnCONNECTNotificationEvent" "Start Connect !" ... "Connected !"
//   _onOrreryColiderEngine(true);    // vibration on
//
// It also reports the phone's Bluetooth power state through a central manager
// of its own. Every payload goes through OrrerySendMessage, so scripts receive
// them in PostLateUpdate. Main thread only, except that the shared instance is
// made under a lock.
#include "Platform/CoreBluetooth/CoreBluetooth.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BleWapper;
struct GSensor_info;

extern const char* const kGSensorPluginObject; // "GSensorPlugin#"

class libOrreryGSensor : public CBCentralManagerDelegate
{
public:
    static libOrreryGSensor* sharedManager();
    // Process shut-down and tests: drops the instance, its protocol object and
    // the shared central.
    static void ReleaseSharedManager();

    libOrreryGSensor();
    ~libOrreryGSensor() override;

    void InitOrreryGSensor();
    void StartScan();
    void StopScan();
    void ColiderEngine(bool on);
    void ChoseToConnectDevice(int32_t index);

    void centralManagerDidUpdateState(CBCentralManager* central) override;

    bool isInitialised() const { return mBleWapper != nullptr; }
    BleWapper* bleWapper() const { return mBleWapper.get(); }
    const std::vector<std::string>& deviceArray() const { return m_DeviceArray; }

    // The connection text sent for a link state number.
    static const char* ConnectionText(int32_t linkState);
    // The power-state text, or null when none is sent.
    static const char* PowerText(CBManagerState state);

private:
    void BLEConnectedState(const NSNotification& notification);
    void BLEGSensorNotification(const NSNotification& notification);
    void BLEGScanDeviceNotification(const NSNotification& notification);
    void BLEGScanTimerNotification(const NSNotification& notification);
    void SendKeys();
    static void Send(const char* method, const char* message);

    std::unique_ptr<BleWapper> mBleWapper;
    std::unique_ptr<CBCentralManager> CM;
    bool bKeySpeed = false;
    bool bKeyBack = false;
    bool bKeyMode1 = false;
    bool bKeyMode2 = false;
    bool bKey5 = false;
    int32_t nXSpeed = 0;
    int32_t nYSpeed = 0;
    int32_t nZSpeed = 0;
    int32_t nTemper = 0;
    std::vector<std::string> m_DeviceArray;
    std::vector<NSObserverToken> m_observers;
};

extern "C"
{
    void _InitGSensor();
    void _onOrreryStartScan();
    void _onOrreryStopScan();
    void _onOrreryColiderEngine(bool on);
    void _onChoseToConnectDevice(int32_t index);
}
