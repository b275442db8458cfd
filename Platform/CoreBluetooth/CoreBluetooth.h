#pragma once
// The Bluetooth LE central role: a manager that reports the radio's power
// state, scans for advertising peripherals and connects to them, and the
// peripheral proxies whose services and characteristics are discovered, read,
// written and subscribed to. Behind it sits a simulated radio with one rod
// controller (Platform/CoreBluetooth/CBSimulator.h).
//
//   class Link : public CBCentralManagerDelegate, public CBPeripheralDelegate { ... };
//   Link link;
//   auto central = std::make_unique<CBCentralManager>(&link, dispatch_get_main_queue());
//   // centralManagerDidUpdateState(central) follows on the main run loop
//   central->scanForPeripheralsWithServices(nullptr, nullptr);
//   // centralManagerDidDiscoverPeripheral(central, peripheral, advertisement, rssi)
//   central->connectPeripheral(peripheral, nullptr);
//   peripheral->setDelegate(&link);
//   peripheral->discoverServices(nullptr);
//
// Every call and every delegate callback is on the main thread: callbacks are
// delivered as blocks on the main run loop, never inside the call that caused
// them, and never after the manager is destroyed. Destroy a manager before its
// delegate.
#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBCentralManager;
class CBPeripheral;
class CBService;
class CBCharacteristic;

namespace cbsim
{
struct CentralState;
class Radio;
} // namespace cbsim

enum CBManagerState : int
{
    CBManagerStateUnknown = 0,
    CBManagerStateResetting = 1,
    CBManagerStateUnsupported = 2,
    CBManagerStateUnauthorized = 3,
    CBManagerStatePoweredOff = 4,
    CBManagerStatePoweredOn = 5
};

enum CBPeripheralState : int
{
    CBPeripheralStateDisconnected = 0,
    CBPeripheralStateConnecting = 1,
    CBPeripheralStateConnected = 2
};

enum CBCharacteristicProperties : uint32_t
{
    CBCharacteristicPropertyRead = 0x02,
    CBCharacteristicPropertyWriteWithoutResponse = 0x04,
    CBCharacteristicPropertyWrite = 0x08,
    CBCharacteristicPropertyNotify = 0x10
};

enum CBCharacteristicWriteType : int
{
    CBCharacteristicWriteWithResponse = 0,
    CBCharacteristicWriteWithoutResponse = 1
};

// Option key of connectPeripheral (value "1" for YES).
extern const char* const CBConnectPeripheralOptionNotifyOnDisconnectionKey;

// A 16-bit or 128-bit UUID, kept as upper-case hex text.
class CBUUID
{
public:
    CBUUID() = default;
    static CBUUID UUIDWithString(const char* text);
    const std::string& UUIDString() const { return m_Text; }
    bool operator==(const CBUUID& other) const { return m_Text == other.m_Text; }
    bool operator!=(const CBUUID& other) const { return m_Text != other.m_Text; }

private:
    std::string m_Text;
};

class CBCharacteristic
{
public:
    const CBUUID& UUID() const { return m_UUID; }
    uint32_t properties() const { return m_Properties; }
    const NSData& value() const { return m_Value; }
    bool isNotifying() const { return m_Notifying; }
    // The owning service; null once the peripheral forgot its services.
    CBService* service() const { return m_Service; }

private:
    friend class cbsim::Radio;
    CBUUID m_UUID;
    uint32_t m_Properties = 0;
    NSData m_Value;
    bool m_Notifying = false;
    CBService* m_Service = nullptr;
};

class CBService
{
public:
    const CBUUID& UUID() const { return m_UUID; }
    // Those discovered so far, in discovery order.
    const std::vector<std::shared_ptr<CBCharacteristic>>& characteristics() const { return m_Characteristics; }
    CBPeripheral* peripheral() const { return m_Peripheral; }

private:
    friend class cbsim::Radio;
    CBUUID m_UUID;
    std::vector<std::shared_ptr<CBCharacteristic>> m_Characteristics;
    CBPeripheral* m_Peripheral = nullptr;
};

class CBPeripheralDelegate
{
public:
    virtual ~CBPeripheralDelegate() = default;
    virtual void peripheralDidDiscoverServices(CBPeripheral*, const NSError*) {}
    virtual void peripheralDidDiscoverCharacteristicsForService(CBPeripheral*, CBService*, const NSError*) {}
    virtual void peripheralDidUpdateValueForCharacteristic(CBPeripheral*, CBCharacteristic*, const NSError*) {}
    virtual void peripheralDidWriteValueForCharacteristic(CBPeripheral*, CBCharacteristic*, const NSError*) {}
    virtual void peripheralDidUpdateNotificationStateForCharacteristic(CBPeripheral*, CBCharacteristic*, const NSError*)
    {
    }
    virtual void peripheralDidUpdateName(CBPeripheral*) {}
};

// The central's view of one remote device; the same object for the same
// device as long as its manager lives.
class CBPeripheral
{
public:
    // Empty when the device advertises no name (nil).
    const std::string& name() const { return m_Name; }
    bool hasName() const { return m_HasName; }
    const std::string& identifier() const { return m_Identifier; }
    CBPeripheralState state() const;

    void setDelegate(CBPeripheralDelegate* delegate) { m_Delegate = delegate; }
    CBPeripheralDelegate* delegate() const { return m_Delegate; }
    // Those discovered so far.
    const std::vector<std::shared_ptr<CBService>>& services() const { return m_Services; }

    // Null filters mean all. Misuse (no connection, a characteristic of
    // another peripheral) is logged and ignored, as the system does.
    void discoverServices(const std::vector<CBUUID>* serviceUUIDs);
    void discoverCharacteristicsForService(const std::vector<CBUUID>* characteristicUUIDs, CBService* service);
    void setNotifyValue(bool enabled, CBCharacteristic* characteristic);
    void readValueForCharacteristic(CBCharacteristic* characteristic);
    void writeValue(const NSData& data, CBCharacteristic* characteristic, CBCharacteristicWriteType type);

    ~CBPeripheral();

private:
    friend class cbsim::Radio;
    CBPeripheral() = default;

    int m_Device = -1;
    std::weak_ptr<cbsim::CentralState> m_Central;
    std::string m_Name;
    bool m_HasName = false;
    std::string m_Identifier;
    CBPeripheralDelegate* m_Delegate = nullptr;
    std::vector<std::shared_ptr<CBService>> m_Services;
};

class CBCentralManagerDelegate
{
public:
    virtual ~CBCentralManagerDelegate() = default;
    virtual void centralManagerDidUpdateState(CBCentralManager* central) = 0;
    virtual void centralManagerDidDiscoverPeripheral(CBCentralManager*, const std::shared_ptr<CBPeripheral>&,
                                                     const NSDictionary& /*advertisementData*/, int /*RSSI*/)
    {
    }
    virtual void centralManagerDidConnectPeripheral(CBCentralManager*, const std::shared_ptr<CBPeripheral>&) {}
    virtual void centralManagerDidFailToConnectPeripheral(CBCentralManager*, const std::shared_ptr<CBPeripheral>&,
                                                          const NSError*)
    {
    }
    virtual void centralManagerDidDisconnectPeripheral(CBCentralManager*, const std::shared_ptr<CBPeripheral>&,
                                                       const NSError*)
    {
    }
    // State restoration and retrieval: the simulated radio never calls these.
    virtual void centralManagerWillRestoreState(CBCentralManager*, const NSDictionary&) {}
    virtual void centralManagerDidRetrievePeripherals(CBCentralManager*,
                                                      const std::vector<std::shared_ptr<CBPeripheral>>&)
    {
    }
    virtual void centralManagerDidRetrieveConnectedPeripherals(CBCentralManager*,
                                                               const std::vector<std::shared_ptr<CBPeripheral>>&)
    {
    }
};

class CBCentralManager
{
public:
    // The queue must be the main queue (the only one this radio delivers on).
    // The first state report follows on the main run loop.
    CBCentralManager(CBCentralManagerDelegate* delegate, dispatch_queue_t queue, const NSDictionary* options = nullptr);
    ~CBCentralManager();
    CBCentralManager(const CBCentralManager&) = delete;
    CBCentralManager& operator=(const CBCentralManager&) = delete;

    // Unknown until the first state report has been delivered.
    CBManagerState state() const;
    bool isScanning() const;

    // Scanning needs the radio powered on; otherwise it is logged and ignored.
    void scanForPeripheralsWithServices(const std::vector<CBUUID>* serviceUUIDs, const NSDictionary* options);
    void stopScan();
    // An attempt does not time out: it ends with a connect or fail callback,
    // or with cancelPeripheralConnection (which then reports nothing).
    void connectPeripheral(const std::shared_ptr<CBPeripheral>& peripheral, const NSDictionary* options);
    // A connected peripheral reports its disconnection; a pending attempt ends silently.
    void cancelPeripheralConnection(const std::shared_ptr<CBPeripheral>& peripheral);

private:
    std::shared_ptr<cbsim::CentralState> m_State;
};
