/*
 * Runs the Bluetooth LE link to one rod controller as a state machine driven by CoreBluetooth
 * callbacks. A scan fills the peripheral list, connectbyIndex picks an entry, and the callbacks
 * lead from connection through service and characteristic discovery to "Connected", after which
 * commands can be written. m_currentPeripheral says which device the link belongs to, and
 * IsCurrent tests callbacks against it so that a replaced device cannot disturb the running link.
 * m_bIsConnecting and a timer cover the stretch from the connect call until "FFF2" is found.
 * Progress goes out as notifications, whose observers may call back into the agent.
 */
#include "Libraries/Plugins/iOS/BLEAgent.h"

#include "Libraries/Plugins/iOS/LogDataHelper.h"
#include "Platform/Foundation/NSLog.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <string>

const char* const kBLEConnectNotification = "CONNECTNotification";
const char* const kBLEScanNotification = "SCANNotification";
const char* const kBLEReadDataNotification = "READDATANotification";
const char* const kBLEWriteDataNotification = "WRITEDATANotification";

namespace bleagent
{
const char* const kServiceUUID = "FFF0";
const char* const kNotifyUUID = "FFF1";
const char* const kWriteUUID = "FFF2";

// BleWapper.cpp compares these texts with a table of its own by strcmp, so a changed spelling has
// to change there too or the state is silently ignored.
const char* const kStartConnect = "StartConnect";
const char* const kConnecting = "Connecting";
const char* const kConnected = "Connected";
const char* const kConnectFailed = "ConnectFailed";
const char* const kDisconnect = "Disconnect";

// The write-without-response notice: 80 ms by default, else steps of 6 ms.
constexpr double kDefaultWriteNoticeDelay = 0.080;
constexpr double kWriteNoticeStep = 0.006;

// Hands out a reference to the pointer itself, so GetShareAgent can fill it and ReleaseShareAgent
// can clear it.
BLEAgent*& Shared()
{
    static BLEAgent* s_Agent = nullptr;
    return s_Agent;
}

bool Is(const CBUUID& uuid, const char* text)
{
    return uuid == CBUUID::UUIDWithString(text);
}

const char* StateName(CBManagerState state)
{
    switch (state)
    {
    case CBManagerStateUnknown:
        return "Unknown\n";
    case CBManagerStateResetting:
        return "Resetting\n";
    case CBManagerStateUnsupported:
        return "Unsupported\n";
    case CBManagerStateUnauthorized:
        return "Unauthorized\n";
    case CBManagerStatePoweredOff:
        return "PoweredOff\n";
    case CBManagerStatePoweredOn:
        return "PoweredOn\n";
    }
    // Reached for a state value outside the cases above.
    return "none\n";
}

const char* NameOf(const CBPeripheral* peripheral)
{
    // A null or nameless peripheral gets a placeholder, so the result can go straight into a %s.
    return peripheral != nullptr && peripheral->hasName() ? peripheral->name().c_str() : "(no name)";
}
} // namespace bleagent

BLEAgent* BLEAgent::GetShareAgent()
{
    BLEAgent*& agent = bleagent::Shared();
    if (agent == nullptr)
    {
        NSLog("init BLEAgent V1.0.2");
        // Runs whenever an agent is made, so a log switched on earlier is switched off again after
        // a release and a new first use.
        LogDataHelper::GetShareHelper()->ShowLog(false);
        agent = new BLEAgent();
    }
    return agent;
}

void BLEAgent::ReleaseShareAgent()
{
    BLEAgent*& agent = bleagent::Shared();
    // Deleting null does nothing, so a release without an agent is harmless.
    delete agent;
    agent = nullptr;
}

// The manager gets this object as its delegate and the main queue for its callbacks, which is why
// the class needs no locks. m_alive is set before the manager exists.
BLEAgent::BLEAgent() : m_alive(std::make_shared<bool>(true))
{
    m_centralManager = std::make_unique<CBCentralManager>(this, dispatch_get_main_queue());
}

BLEAgent::~BLEAgent()
{
    // The timer's block holds a plain this pointer, so it must be invalidated before the object
    // goes.
    StopConnectTimer();
    // The manager goes first, so no callback reaches a half-destroyed agent.
    m_centralManager.reset();
}

void BLEAgent::StartScan()
{
    // Dropped before StopScan below, which would otherwise queue a connect to a device of the old
    // scan.
    m_waitingNamesake.reset();
    if (m_bIsScanning)
        StopScan();
    // List indices start again at 0 with each scan; an index taken from an earlier scan no longer
    // means the same device.
    cleanAllBlePeripheral();
    m_centralManager->scanForPeripheralsWithServices(nullptr, nullptr);
    LogDataHelper::GetShareHelper()->LogMessage("Start Scan");
    m_bIsScanning = true;
}

void BLEAgent::StopScan()
{
    m_centralManager->stopScan();
    LogDataHelper::GetShareHelper()->LogMessage("Stop Scan");
    m_bIsScanning = false;
    if (m_waitingNamesake != nullptr)
    {
        // After the current call: a scan restarted at once drops the waiting connect.
        std::weak_ptr<bool> alive = m_alive;
        // The block runs on the main queue, where the agent is also destroyed, so the agent cannot
        // vanish between the check of alive and the call.
        dispatch_async(dispatch_get_main_queue(),
                       [this, alive]
                       {
                           if (alive.lock() != nullptr)
                               ConnectWaitingNamesake();
                       });
    }
}

void BLEAgent::ConnectWaitingNamesake()
{
    // Taken out of the member first, so a waiting connect is tried at most once, whatever the
    // checks below decide.
    std::shared_ptr<CBPeripheral> waiting = std::move(m_waitingNamesake);
    m_waitingNamesake.reset();
    // Things may have changed since the block was queued: a new scan, another connect or link, or
    // a cleared list each cancel the waiting connect.
    if (waiting == nullptr || m_bIsScanning || m_bIsConnecting || m_currentPeripheral != nullptr ||
        !checkBlePeripheral(waiting.get()))
        return;
    NSLog("The controller last connected did not show up; connecting to %s", bleagent::NameOf(waiting.get()));
    ConnectTo(waiting);
}

// With nothing remembered yet this is false, so the first connect follows the index as given. If
// device A named "Rod" is remembered, device B named "Rod" gives true, while A itself or a device
// with another name gives false.
bool BLEAgent::IsNamesakeOfRemembered(const CBPeripheral& peripheral) const
{
    return !m_rememberedIdentifier.empty() && peripheral.identifier() != m_rememberedIdentifier &&
           peripheral.name() == m_rememberedName;
}

std::shared_ptr<CBPeripheral> BLEAgent::ListedRemembered() const
{
    for (const std::shared_ptr<CBPeripheral>& listed : m_PeripheralArray)
        if (listed->identifier() == m_rememberedIdentifier)
            return listed;
    return nullptr;
}

// Returns true when an attempt was started or a namesake was put on hold. In the second case no
// "StartConnect" is posted until ConnectTo really runs. A false result means an attempt is already
// pending or the index is out of range.
bool BLEAgent::connectbyIndex(int32_t index)
{
    if (m_bIsConnecting)
        return false;
    // An existing link is given up before the index is checked, so a call with index -1 ends the
    // link and returns false.
    if (m_currentPeripheral != nullptr)
    {
        m_centralManager->cancelPeripheralConnection(m_currentPeripheral);
        ForgetCurrent();
    }
    // With three devices listed, 0 to 2 pass and 3 is refused.
    if (index < 0 || static_cast<size_t>(index) >= m_PeripheralArray.size())
        return false;
    std::shared_ptr<CBPeripheral> chosen = m_PeripheralArray[static_cast<size_t>(index)];
    if (IsNamesakeOfRemembered(*chosen))
    {
        if (std::shared_ptr<CBPeripheral> remembered = ListedRemembered())
        {
            NSLog("Connecting to the controller last connected instead of another %s", bleagent::NameOf(chosen.get()));
            chosen = remembered;
        }
        else if (m_bIsScanning)
        {
            NSLog("Another %s than the controller last connected: waiting for that one until the scan ends",
                  bleagent::NameOf(chosen.get()));
            m_waitingNamesake = chosen;
            return true;
        }
    }
    // A namesake is still the chosen device here only when the remembered controller is not listed
    // and no scan is running that could find it.
    return ConnectTo(chosen);
}

bool BLEAgent::ConnectTo(const std::shared_ptr<CBPeripheral>& peripheral)
{
    // Must come before StopScan below, which would queue a second connect for a peripheral still
    // waiting.
    m_waitingNamesake.reset();
    PostConnectState(bleagent::kStartConnect);
    // From here connectbyIndex refuses further attempts until "FFF2" is found, the attempt fails
    // or the timer runs out.
    m_bIsConnecting = true;
    m_currentPeripheral = peripheral;
    NSDictionary options{{CBConnectPeripheralOptionNotifyOnDisconnectionKey, "1"}};
    m_centralManager->connectPeripheral(m_currentPeripheral, &options);
    // The time limit covers service and characteristic discovery as well as the radio connection,
    // since the timer is stopped only when "FFF2" turns up or the attempt ends.
    StartConnectTimer();
    if (m_bIsScanning)
        StopScan();
    return true;
}

// Posts no state itself; "Disconnect" is posted by the manager's disconnect callback.
void BLEAgent::disconnect()
{
    m_waitingNamesake.reset(); // nor connect later
    if (m_currentPeripheral == nullptr)
        return;
    m_centralManager->cancelPeripheralConnection(m_currentPeripheral);
    ForgetCurrent();
}

// Needs both the peripheral and its "FFF2" characteristic, so a write during discovery is refused
// with a warning. A true result means the data was handed to the peripheral, not that the
// controller received it.
bool BLEAgent::Write(const NSData& data, CBCharacteristicWriteType type)
{
    if (m_currentPeripheral == nullptr || m_currentWriteChar == nullptr)
    {
        WarningStringMsg("Rod link: %zu-byte command not written: %s", data.size(),
                         m_currentPeripheral == nullptr ? "no controller connected" : "\"FFF2\" not found yet");
        return false;
    }
    std::string line = std::string("Write USER_DATA_OUT_CAHR to ") + bleagent::NameOf(m_currentPeripheral.get());
    LogDataHelper::GetShareHelper()->LogMessage(line.c_str(), data);
    m_currentPeripheral->writeValue(data, m_currentWriteChar, type);
    return true;
}

bool BLEAgent::WriteData(const NSData& data)
{
    // m_iAck is set from the properties of "FFF2" on each discovery, which replaces a value given
    // through setAck before.
    return Write(data, m_iAck == 0 ? CBCharacteristicWriteWithoutResponse : CBCharacteristicWriteWithResponse);
}

// CoreBluetooth reports no completion for a write without response, so a timed notice is posted
// instead. It tells observers that the waiting time is over and says nothing about delivery.
bool BLEAgent::WriteDataWithoutRespones(const NSData& data)
{
    if (!Write(data, CBCharacteristicWriteWithoutResponse))
        return false;
    // An interval of 5 gives 5 * 0.006 = 0.030 s, or 30,000,000 ns below. The value -1 selects the
    // default of 0.080 s, and other negative values are raised to 0 by std::max.
    double delay =
        m_iInteralTime == -1 ? bleagent::kDefaultWriteNoticeDelay : m_iInteralTime * bleagent::kWriteNoticeStep;
    // A weak reference does not keep the flag alive, so the notice is dropped once the agent has
    // been destroyed.
    std::weak_ptr<bool> alive = m_alive;
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(std::max(0.0, delay) * NSEC_PER_SEC)),
                   dispatch_get_main_queue(),
                   [alive]
                   {
                       if (alive.lock() != nullptr)
                           NSNotificationCenter::defaultCenter().postNotificationName(kBLEWriteDataNotification,
                                                                                      nullptr);
                   });
    return true;
}

// An open link survives this, because m_currentPeripheral holds its own reference.
void BLEAgent::cleanAllBlePeripheral()
{
    m_PeripheralArray.clear();
}

// Returns false for null and for a device already listed; the discovery callback relies on this to
// announce a device once per listing.
bool BLEAgent::addBlePeripheral(const std::shared_ptr<CBPeripheral>& peripheral)
{
    if (peripheral == nullptr || checkBlePeripheral(peripheral.get()))
        return false;
    m_PeripheralArray.push_back(peripheral);
    return true;
}

// Compares object addresses, not identifiers or names, so two devices with the same name are both
// listed.
bool BLEAgent::checkBlePeripheral(const CBPeripheral* peripheral) const
{
    for (const auto& listed : m_PeripheralArray)
        if (listed.get() == peripheral)
            return true;
    return false;
}

// Later entries move down by one: after removing index 0 of three, the former index 1 is index 0.
bool BLEAgent::removeBlePeripheral(const CBPeripheral* peripheral)
{
    for (auto it = m_PeripheralArray.begin(); it != m_PeripheralArray.end(); ++it)
        if (it->get() == peripheral)
        {
            // The erase invalidates the iterator, so the loop has to end here.
            m_PeripheralArray.erase(it);
            return true;
        }
    return false;
}

std::shared_ptr<CBPeripheral> BLEAgent::getBlePeripheral(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_PeripheralArray.size())
        return nullptr;
    return m_PeripheralArray[static_cast<size_t>(index)];
}

// This reader and the two below cast without a check, so the caller must pass a notification of
// the matching name; a connect state read as data would be misinterpreted.
const char* BLEAgent::StateText(const NSNotification& notification)
{
    return static_cast<const char*>(notification.object);
}
const NSData* BLEAgent::NotifiedData(const NSNotification& notification)
{
    return static_cast<const NSData*>(notification.object);
}
const CBPeripheral* BLEAgent::NotifiedPeripheral(const NSNotification& notification)
{
    return static_cast<const CBPeripheral*>(notification.object);
}

// Observers run inside this call and may connect or disconnect, so callers must not assume that
// the link is unchanged afterwards.
void BLEAgent::PostConnectState(const char* state)
{
    NSNotificationCenter::defaultCenter().postNotificationName(kBLEConnectNotification, state);
}

bool BLEAgent::IsCurrent(const CBPeripheral* peripheral) const
{
    // The null test keeps a null peripheral from matching when no device is current.
    return peripheral != nullptr && peripheral == m_currentPeripheral.get();
}

void BLEAgent::StartConnectTimer()
{
    // At most one timer is left running, so an older attempt's limit cannot cut a new attempt
    // short.
    StopConnectTimer();
    m_connectTimer = NSTimer::timerWithTimeInterval(kConnectTimeout, false, [this](NSTimer&) { ConnectTimedOut(); });
    // A timer made this way does not fire until it is added to a run loop.
    NSRunLoopAddTimer(*NSRunLoop::mainRunLoop(), m_connectTimer);
}

void BLEAgent::StopConnectTimer()
{
    if (m_connectTimer != nullptr)
        m_connectTimer->invalidate();
    m_connectTimer.reset();
}

void BLEAgent::ConnectTimedOut()
{
    // The timer does not repeat and has just fired, so dropping the reference is enough.
    m_connectTimer.reset();
    if (!m_bIsConnecting || m_currentPeripheral == nullptr)
        return;
    // ForgetCurrent clears both values, and they are still needed for the cancel call and for
    // choosing the notice.
    std::shared_ptr<CBPeripheral> peripheral = m_currentPeripheral;
    bool linkUp = m_bLinkUp;
    WarningStringMsg("Rod link: %s did not offer \"FFF0\" with \"FFF1\" and \"FFF2\" within %.0f s; disconnecting",
                     bleagent::NameOf(peripheral.get()), kConnectTimeout);
    // The link is freed before the cancel call, so a connection that still comes through late is
    // no longer current and is turned away by the connect callback.
    ForgetCurrent();
    m_bIsConnecting = false;
    m_centralManager->cancelPeripheralConnection(peripheral);
    // A link that is up reports its end through the disconnect callback; a
    // pending attempt ends without one.
    if (!linkUp)
        PostConnectState(bleagent::kConnectFailed);
}

void BLEAgent::centralManagerDidUpdateState(CBCentralManager* central)
{
    std::string line = std::string("UpdateState:") + bleagent::StateName(central->state());
    NSLog("%s", line.c_str());
    LogDataHelper::GetShareHelper()->LogMessage(line.c_str());
    // A waiting connect is pointless without a powered radio and would otherwise linger into a
    // later scan.
    if (central->state() != CBManagerStatePoweredOn)
        m_waitingNamesake.reset();
    // m_currentPeripheral stays set, so a disconnect callback that follows is still taken as the
    // end of the current link.
    if (central->state() == CBManagerStatePoweredOff && m_currentPeripheral != nullptr)
        m_centralManager->cancelPeripheralConnection(m_currentPeripheral);
    else if (central->state() == CBManagerStatePoweredOn)
        m_centralManager->scanForPeripheralsWithServices(nullptr, nullptr);
}

void BLEAgent::centralManagerDidDiscoverPeripheral(CBCentralManager*, const std::shared_ptr<CBPeripheral>& peripheral,
                                                   const NSDictionary&, int)
{
    // A nameless device is not listed, but it can be added by a later discovery once it has a
    // name.
    if (peripheral == nullptr || !peripheral->hasName())
        return;
    if (!addBlePeripheral(peripheral))
        return;
    // The remembered controller showed up while a namesake waits: connect to it instead.
    if (m_waitingNamesake != nullptr && peripheral->identifier() == m_rememberedIdentifier && !m_bIsConnecting)
    {
        NSLog("The controller last connected is back: connecting to it");
        ConnectTo(peripheral);
    }
    // Also posted when the connect above was just started, so observers see the remembered
    // controller in the list as well.
    NSNotificationCenter::defaultCenter().postNotificationName(kBLEScanNotification, peripheral.get());
}

void BLEAgent::centralManagerDidConnectPeripheral(CBCentralManager*, const std::shared_ptr<CBPeripheral>& peripheral)
{
    if (!IsCurrent(peripheral.get()))
    {
        // An attempt given up meanwhile (timed out or replaced): not ours any more.
        WarningStringMsg("Rod link: late connection of %s that is no longer wanted; disconnecting",
                         bleagent::NameOf(peripheral.get()));
        m_centralManager->cancelPeripheralConnection(peripheral);
        return;
    }
    PostConnectState(bleagent::kConnecting);
    // The link is up but not usable yet: the state stays connecting and the timer keeps running
    // until "FFF2" is found.
    m_bIsConnecting = true;
    m_bLinkUp = true;
    // The delegate must be in place before discovery starts, or its results have no receiver.
    peripheral->setDelegate(this);
    peripheral->discoverServices(nullptr);
}

void BLEAgent::centralManagerDidFailToConnectPeripheral(CBCentralManager*,
                                                        const std::shared_ptr<CBPeripheral>& peripheral,
                                                        const NSError* error)
{
    if (error != nullptr)
        NSLog("Connect to %s failed: %s", bleagent::NameOf(peripheral.get()), error->localizedDescription.c_str());
    PostConnectState(bleagent::kConnectFailed);
    LinkEnded(peripheral.get());
}

void BLEAgent::centralManagerDidDisconnectPeripheral(CBCentralManager*, const std::shared_ptr<CBPeripheral>& peripheral,
                                                     const NSError* error)
{
    if (error != nullptr)
        NSLog("Disconnected from %s: %s", bleagent::NameOf(peripheral.get()), error->localizedDescription.c_str());
    if (IsCurrent(peripheral.get()))
    {
        // The lost link ends a running scan before it is reported: the scripts
        // scan again on the notice, and a name the old scan found after it
        // would land in their new list at an index the new scan does not have.
        m_centralManager->stopScan();
        m_bIsScanning = false;
    }
    PostConnectState(bleagent::kDisconnect);
    // If an observer has already begun a connect to another device during the post, LinkEnded
    // leaves that attempt alone.
    LinkEnded(peripheral.get());
}

void BLEAgent::LinkEnded(const CBPeripheral* peripheral)
{
    // Only the current attempt's end frees the link: the end of one that was
    // replaced must not let a second attempt start beside the running one.
    if (!IsCurrent(peripheral) && m_currentPeripheral != nullptr)
        return;
    // Also runs when nothing is current, as after disconnect(), so that the callback still clears
    // the connecting flag and the timer.
    ForgetCurrent();
    m_bIsConnecting = false;
    StopConnectTimer();
}

void BLEAgent::ForgetCurrent()
{
    m_currentPeripheral.reset();
    // This pointer is owned by the peripheral's services, so it must not outlive the reference
    // dropped above.
    m_currentWriteChar = nullptr;
    m_bLinkUp = false;
}

// This callback and the two retrieve callbacks only log; they change neither the list nor the
// link.
void BLEAgent::centralManagerWillRestoreState(CBCentralManager*, const NSDictionary&)
{
    NSLog("willRestoreState");
}

void BLEAgent::centralManagerDidRetrievePeripherals(CBCentralManager*,
                                                    const std::vector<std::shared_ptr<CBPeripheral>>&)
{
    NSLog("didRetrievePeripherals");
}

void BLEAgent::centralManagerDidRetrieveConnectedPeripherals(CBCentralManager*,
                                                             const std::vector<std::shared_ptr<CBPeripheral>>&)
{
    NSLog("didRetrieveConnectedPeripherals");
}

void BLEAgent::peripheralDidDiscoverServices(CBPeripheral* peripheral, const NSError* error)
{
    // Nothing is posted here; the connect timer is still running and ends an attempt that gets no
    // further.
    if (error != nullptr)
    {
        NSLog("Error discovering services: %s", error->localizedDescription.c_str());
        return;
    }
    if (!IsCurrent(peripheral))
        return;
    static const std::vector<CBUUID> kRodCharacteristics = {CBUUID::UUIDWithString(bleagent::kNotifyUUID),
                                                            CBUUID::UUIDWithString(bleagent::kWriteUUID)};
    // The list may grow while we ask; take the services found so far.
    std::vector<std::shared_ptr<CBService>> services = peripheral->services();
    for (const auto& service : services)
    {
        // Characteristics of every service are asked for, and the rod service is asked a second
        // time for just its two. The result callback can therefore come more than once for "FFF0",
        // and its handling has to bear repetition.
        peripheral->discoverCharacteristicsForService(nullptr, service.get());
        if (bleagent::Is(service->UUID(), bleagent::kServiceUUID))
            peripheral->discoverCharacteristicsForService(&kRodCharacteristics, service.get());
    }
}

void BLEAgent::peripheralDidDiscoverCharacteristicsForService(CBPeripheral* peripheral, CBService* service,
                                                              const NSError* error)
{
    if (error != nullptr)
    {
        NSLog("Error discovering characteristics: %s", error->localizedDescription.c_str());
        return;
    }
    if (!IsCurrent(peripheral) || service == nullptr)
        return;
    // The copied list keeps the characteristics alive if an observer drops the link during the
    // loop.
    std::vector<std::shared_ptr<CBCharacteristic>> characteristics = service->characteristics();
    if (bleagent::Is(service->UUID(), bleagent::kServiceUUID))
    {
        for (const auto& ch : characteristics)
        {
            if (bleagent::Is(ch->UUID(), bleagent::kNotifyUUID))
                peripheral->setNotifyValue(true, ch.get());
            else if (bleagent::Is(ch->UUID(), bleagent::kWriteUUID))
            {
                // The comparison is for equality, not for a single bit: a characteristic offering
                // both kinds of write has a further bit set, gives 1 and is written with response.
                m_iAck = ch->properties() == CBCharacteristicPropertyWriteWithoutResponse ? 0 : 1;
                m_currentWriteChar = ch.get();
                // Finding "FFF2" is what completes the connect. The flag, the timer and the
                // remembered controller are settled before "Connected" is posted, so an observer
                // already finds the finished state and can write at once.
                m_bIsConnecting = false;
                StopConnectTimer();
                m_rememberedIdentifier = peripheral->identifier();
                m_rememberedName = peripheral->name();
                PostConnectState(bleagent::kConnected);
                // An observer may have ended the link meanwhile.
                if (!IsCurrent(peripheral))
                    return;
            }
        }
    }
    // The values read here arrive in the update callback, which passes on those of "FFF1" and
    // drops the rest.
    for (const auto& ch : characteristics)
        peripheral->readValueForCharacteristic(ch.get());
}

void BLEAgent::peripheralDidUpdateValueForCharacteristic(CBPeripheral* peripheral, CBCharacteristic* characteristic,
                                                         const NSError* error)
{
    if (error != nullptr || characteristic == nullptr || !bleagent::Is(characteristic->UUID(), bleagent::kNotifyUUID))
        return;
    if (!IsCurrent(peripheral))
    {
        WarningStringMsg("Rod link: frame from %s, which is not the connected controller, dropped",
                         bleagent::NameOf(peripheral));
        return;
    }
    // A local copy whose address goes out with the notice; an observer that needs the bytes later
    // has to copy them.
    NSData value = characteristic->value();
    LogDataHelper::GetShareHelper()->LogMessage("", value);
    NSNotificationCenter::defaultCenter().postNotificationName(kBLEReadDataNotification, &value);
}

void BLEAgent::peripheralDidWriteValueForCharacteristic(CBPeripheral*, CBCharacteristic* characteristic, const NSError*)
{
    NSData value = characteristic != nullptr ? characteristic->value() : NSData();
    // Without a characteristic the object is null rather than a pointer to empty data.
    NSNotificationCenter::defaultCenter().postNotificationName(kBLEWriteDataNotification,
                                                               characteristic != nullptr ? &value : nullptr);
}
