#pragma once
// The rod link's one Bluetooth LE central: scans, keeps the list of named
// peripherals in discovery order, connects to one by its list index, finds
// service "FFF0" with "FFF1" (notify) and "FFF2" (write), subscribes to
// "FFF1" and writes commands to "FFF2". It reports by notifications on the
// default centre and knows nothing of frame contents:
//
//   BLEAgent* agent = BLEAgent::GetShareAgent();
//   center.addObserverForName(kBLEConnectNotification, nullptr, [](const NSNotification& n) {
//       const char* state = BLEAgent::StateText(n);   // "StartConnect" ... "Disconnect"
//   });
//   center.addObserverForName(kBLEReadDataNotification, nullptr, [](const NSNotification& n) {
//       const NSData* frame = BLEAgent::NotifiedData(n);
//   });
//   agent->StartScan();
//   agent->connectbyIndex(0);
//   agent->WriteData(NSData{0x5A, 0xFF});
//
// Notification payloads: "CONNECTNotification" carries its state text as the
// object (a const char*); "SCANNotification" the newly listed CBPeripheral*;
// "READDATANotification" and "WRITEDATANotification" a const NSData* (null
// for the delayed notice of a write without response). They are valid during
// the post only.
//
// The controller whose link last came up is remembered: a later connect by
// index to another device of the same name goes to the remembered one when it
// is listed, and otherwise waits for it until the scan ends (a neighbour's rod
// of the same name listed first is not taken for ours).
//
// Main thread only, the shared instance included: every callback arrives on
// the main run loop.
#include "Platform/CoreBluetooth/CoreBluetooth.h"
#include "Platform/Foundation/NSTimer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern const char* const kBLEConnectNotification;   // "CONNECTNotification"
extern const char* const kBLEScanNotification;      // "SCANNotification"
extern const char* const kBLEReadDataNotification;  // "READDATANotification"
extern const char* const kBLEWriteDataNotification; // "WRITEDATANotification"

class BLEAgent : public CBCentralManagerDelegate, public CBPeripheralDelegate
{
public:
    // A connection that has not reached "Connected" this many seconds after it
    // started is given up: the link is freed for the next connect.
    static constexpr double kConnectTimeout = 8.0;

    // Made on first use.
    static BLEAgent* GetShareAgent();
    // Process shut-down and tests: the next GetShareAgent makes a new one.
    static void ReleaseShareAgent();

    BLEAgent();
    ~BLEAgent() override;

    void StartScan();
    void StopScan();
    bool connectbyIndex(int32_t index);
    void disconnect();
    bool WriteData(const NSData& data);
    bool WriteDataWithoutRespones(const NSData& data);
    std::shared_ptr<CBPeripheral> GetPeripheral() const { return m_currentPeripheral; }

    void cleanAllBlePeripheral();
    bool addBlePeripheral(const std::shared_ptr<CBPeripheral>& peripheral);
    bool checkBlePeripheral(const CBPeripheral* peripheral) const;
    bool removeBlePeripheral(const CBPeripheral* peripheral);
    std::shared_ptr<CBPeripheral> getBlePeripheral(int32_t index) const;
    void setAck(int32_t ack) { m_iAck = ack; }
    void setIntervalTime(int32_t time) { m_iInteralTime = time; }

    bool isScanning() const { return m_bIsScanning; }
    // The identifier of the controller whose link last came up; empty before.
    const std::string& rememberedIdentifier() const { return m_rememberedIdentifier; }
    bool isConnecting() const { return m_bIsConnecting; }
    int32_t ack() const { return m_iAck; }
    size_t peripheralCount() const { return m_PeripheralArray.size(); }

    // Payload readers for the notifications above.
    static const char* StateText(const NSNotification& notification);
    static const NSData* NotifiedData(const NSNotification& notification);
    static const CBPeripheral* NotifiedPeripheral(const NSNotification& notification);

    // CBCentralManagerDelegate
    void centralManagerDidUpdateState(CBCentralManager* central) override;
    void centralManagerDidDiscoverPeripheral(CBCentralManager* central, const std::shared_ptr<CBPeripheral>& peripheral,
                                             const NSDictionary& advertisementData, int RSSI) override;
    void centralManagerDidConnectPeripheral(CBCentralManager* central,
                                            const std::shared_ptr<CBPeripheral>& peripheral) override;
    void centralManagerDidFailToConnectPeripheral(CBCentralManager* central,
                                                  const std::shared_ptr<CBPeripheral>& peripheral,
                                                  const NSError* error) override;
    void centralManagerDidDisconnectPeripheral(CBCentralManager* central,
                                               const std::shared_ptr<CBPeripheral>& peripheral,
                                               const NSError* error) override;
    void centralManagerWillRestoreState(CBCentralManager* central, const NSDictionary& state) override;
    void centralManagerDidRetrievePeripherals(CBCentralManager* central,
                                              const std::vector<std::shared_ptr<CBPeripheral>>& peripherals) override;
    void centralManagerDidRetrieveConnectedPeripherals(
        CBCentralManager* central, const std::vector<std::shared_ptr<CBPeripheral>>& peripherals) override;

    // CBPeripheralDelegate
    void peripheralDidDiscoverServices(CBPeripheral* peripheral, const NSError* error) override;
    void peripheralDidDiscoverCharacteristicsForService(CBPeripheral* peripheral, CBService* service,
                                                        const NSError* error) override;
    void peripheralDidUpdateValueForCharacteristic(CBPeripheral* peripheral, CBCharacteristic* characteristic,
                                                   const NSError* error) override;
    void peripheralDidWriteValueForCharacteristic(CBPeripheral* peripheral, CBCharacteristic* characteristic,
                                                  const NSError* error) override;

private:
    void PostConnectState(const char* state);
    bool Write(const NSData& data, CBCharacteristicWriteType type);
    void StartConnectTimer();
    void StopConnectTimer();
    void ConnectTimedOut();
    bool IsCurrent(const CBPeripheral* peripheral) const;
    // The fail and disconnect callbacks: frees the link when it was the current one.
    void LinkEnded(const CBPeripheral* peripheral);
    void ForgetCurrent();
    bool ConnectTo(const std::shared_ptr<CBPeripheral>& peripheral);
    // Another device than the remembered controller, advertising its name.
    bool IsNamesakeOfRemembered(const CBPeripheral& peripheral) const;
    std::shared_ptr<CBPeripheral> ListedRemembered() const;
    void ConnectWaitingNamesake();

    std::unique_ptr<CBCentralManager> m_centralManager;
    std::shared_ptr<CBPeripheral> m_currentPeripheral;
    CBCharacteristic* m_currentWriteChar = nullptr; // owned by m_currentPeripheral's services
    bool m_bIsScanning = false;
    int32_t m_iAck = 0;
    int32_t m_iInteralTime = -1;
    bool m_bIsConnecting = false;
    bool m_bLinkUp = false; // the connect callback came for m_currentPeripheral
    std::vector<std::shared_ptr<CBPeripheral>> m_PeripheralArray;
    std::shared_ptr<NSTimer> m_connectTimer;
    std::string m_rememberedIdentifier;
    std::string m_rememberedName;
    // A connect to a namesake, waiting for the remembered controller to show up.
    std::shared_ptr<CBPeripheral> m_waitingNamesake;
    // Lets delayed blocks notice that the agent is gone.
    std::shared_ptr<bool> m_alive;
};
