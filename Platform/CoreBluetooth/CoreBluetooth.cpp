/*
 * Simulates the central side of CoreBluetooth in process: one Radio object holds the devices,
 * links, timers and rod state, and the CoreBluetooth classes and cbsim functions forward to it.
 * The usual path is scan, discovery (which creates the CBPeripheral), connect, discover services,
 * discover characteristics, then enable notifications, which starts the timer that sends rod
 * frames. Requests change state at once, but delegates hear the answers from blocks posted on the
 * main run loop. Such a block is dropped if the manager is gone, the radio was reset or, for link
 * answers, the link has changed since. Nothing is locked, so calls belong on the thread of the
 * main run loop.
 */
#include "Platform/CoreBluetooth/CoreBluetooth.h"

#include "Libraries/Plugins/iOS/RodFrame/GSensorFrame.h"
#include "Platform/CoreBluetooth/CBSimulator.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSTimer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>

const char* const CBConnectPeripheralOptionNotifyOnDisconnectionKey = "kCBConnectOptionNotifyOnDisconnection";

// Stores the text in upper case, so "fff1" and "FFF1" give the same UUID text. Null gives an empty
// one. The unsigned char cast is needed because toupper is undefined for negative values.
CBUUID CBUUID::UUIDWithString(const char* text)
{
    CBUUID uuid;
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p)
        uuid.m_Text.push_back(static_cast<char>(toupper(static_cast<unsigned char>(*p))));
    return uuid;
}

namespace cbsim
{
// Between a request and the callback that answers it.
constexpr double kAnswerDelay = 0.005;
// The link stays Pending for this long, which leaves time for a cancel or a power change to
// overtake the attempt.
constexpr double kConnectDelay = 0.03;
// A scanning central hears each advertising device this often.
constexpr double kAdvertiseInterval = 0.5;
constexpr int kAdvertisedRSSI = -58;
// One frame every 0.02 s.
constexpr double kDefaultFrameRate = 50.0;
// 256 counts per g in the 12-bit samples of the second axis triple.
constexpr double kCountsPerG = 256.0;
// At this pitch with no roll the second triple rests at X -128, Y 0, Z 222 counts.
constexpr double kRestPitch = -30.0;
// Carried by the scrambled form only; the plain frame has no temperature byte.
constexpr uint8_t kRestTemperature = 25;

const char* const kRodService = "FFF0";
const char* const kRodNotify = "FFF1";
const char* const kRodWrite = "FFF2";

// A device has one link at most, shared by all managers. Pending covers both an attempt waiting
// for its answer and one on a device that is not advertising.
enum class LinkState
{
    None,
    Pending,
    Up
};

// A simulated device as the radio sees it, separate from the CBPeripheral proxies that each
// manager holds for it.
struct Device
{
    std::string identifier;
    std::string name;
    bool hasName = false;
    bool advertising = false;
    bool isRod = false;
    LinkState link = LinkState::None;
    // Weak, so a link never keeps a destroyed manager's state alive. Compare the locked pointer to
    // learn who holds the link.
    std::weak_ptr<CentralState> linkCentral;
    // Goes up on every connect and on every EndLink. Queued answers remember the value they were
    // posted under and do nothing when it has moved on.
    uint64_t linkSerial = 0;
    // Set for one link by an armed discovery failure: discoverServices then gets no answer at all,
    // not an error.
    bool discoveryStalls = false;
};

// The part of a manager that queued blocks can refer to. The manager owns it through a shared_ptr
// while the radio and the blocks hold weak ones, so `owner` is not used once the manager is
// destroyed.
struct CentralState
{
    CBCentralManager* owner = nullptr;
    CBCentralManagerDelegate* delegate = nullptr;
    // The state last told to the delegate, which lags behind the radio's power: it reads Unknown
    // until the first report has run.
    CBManagerState reported = CBManagerStateUnknown;
    bool scanning = false;
    std::map<int, std::shared_ptr<CBPeripheral>> peripherals; // by device id
};

struct CharacteristicSpec
{
    const char* uuid;
    uint32_t properties;
};

// `step` is the time in seconds that each sample is held.
struct SwingProfile
{
    double step;
    std::vector<int> samples; // 12-bit X accelerations
};

// Holds all simulation state. Three guards protect its delayed work: m_Generation drops blocks
// from before a Reset, weak pointers drop those of dead managers, and linkSerial drops those of
// ended links. Route new delayed work through Later, Post or PostOnLink to keep them.
class Radio
{
public:
    // Built on first use, so it does not depend on the order in which other static objects are
    // initialised.
    static Radio& Get()
    {
        static Radio s_Radio;
        return s_Radio;
    }
    Radio() { SetPose(0, kRestPitch, 0); }

    // --- managers
    void AddCentral(const std::shared_ptr<CentralState>& central)
    {
        m_Centrals.push_back(central);
        // Posted rather than called, so the delegate is not entered from inside the manager's
        // constructor. Power is read when the block runs, so the report gives the state of that
        // moment.
        Post(central, 0.0,
             [this](CentralState& s, CBPeripheral*)
             {
                 s.reported = m_Power;
                 s.delegate->centralManagerDidUpdateState(s.owner);
             });
    }
    // Called from the manager's destructor, while its state can still be locked. Links are ended
    // without a callback, as there is no manager left to tell.
    void RemoveCentral(CentralState* central)
    {
        for (auto& entry : m_Devices)
        {
            Device& d = entry.second;
            if (d.link != LinkState::None && d.linkCentral.lock().get() == central)
                EndLink(d);
        }
        // Sweeps out expired entries along with the one being removed.
        m_Centrals.erase(std::remove_if(m_Centrals.begin(), m_Centrals.end(),
                                        [central](const std::weak_ptr<CentralState>& w)
                                        {
                                            std::shared_ptr<CentralState> s = w.lock();
                                            return s == nullptr || s.get() == central;
                                        }),
                         m_Centrals.end());
        UpdateAdvertiseTimer();
    }

    // Devices already advertising are announced after the answer delay instead of waiting for the
    // next half-second tick.
    void Scan(const std::shared_ptr<CentralState>& s)
    {
        if (m_Power != CBManagerStatePoweredOn)
        {
            NSLog("CoreBluetooth API MISUSE: can only accept this command while in the powered on state");
            return;
        }
        s->scanning = true;
        for (auto& entry : m_Devices)
            if (IsAdvertising(entry.second))
                PostDiscovery(s, entry.first);
        UpdateAdvertiseTimer();
    }
    // Discoveries already queued need no clean-up: PostDiscovery looks at `scanning` again before
    // it calls the delegate.
    void StopScan(CentralState& s)
    {
        s.scanning = false;
        UpdateAdvertiseTimer();
    }

    // Marks the link Pending at once and posts the outcome. A second request for a device that is
    // pending or linked is ignored without a callback.
    void Connect(const std::shared_ptr<CentralState>& s, CBPeripheral* p)
    {
        Device* d = DeviceOf(*s, p);
        if (d == nullptr)
        {
            NSLog("CoreBluetooth API MISUSE: connecting a peripheral of another manager");
            return;
        }
        if (m_Power != CBManagerStatePoweredOn)
        {
            NSLog("CoreBluetooth API MISUSE: can only accept this command while in the powered on state");
            return;
        }
        if (d->link != LinkState::None)
            return; // already connecting or connected (to this or another central)
        d->link = LinkState::Pending;
        d->linkCentral = s;
        // Taken after the increment, so answers queued for an earlier link to this device no
        // longer match.
        uint64_t serial = ++d->linkSerial;
        d->discoveryStalls = false;
        // A device out of range (not advertising) keeps the attempt pending.
        if (!d->advertising)
            return;
        // Only an attempt on an advertising rod uses up an armed failure; bystanders and silent
        // devices leave it armed. A connect failure goes first and leaves the discovery one
        // waiting: with both armed, the first attempt fails and the second connects but stalls in
        // discovery.
        bool fail = false;
        if (d->isRod)
        {
            fail = m_FailConnect;
            m_FailConnect = false;
            d->discoveryStalls = m_FailDiscovery && !fail;
            if (!fail)
                m_FailDiscovery = false;
        }
        int id = p->m_Device;
        Post(s, kConnectDelay,
             [this, id, serial, fail](CentralState& state, CBPeripheral*)
             {
                 // The attempt may have been cancelled, ended by a power change or replaced
                 // meanwhile. Connect, cancel and connect again on a fresh device use serials 1, 2
                 // and 3, so the block holding 1 returns here and only the one holding 3 answers.
                 Device* device = Find(id);
                 if (device == nullptr || device->link != LinkState::Pending || device->linkSerial != serial)
                     return;
                 // A copy, so the proxy outlives the callback even if the delegate causes the map
                 // to be cleared.
                 std::shared_ptr<CBPeripheral> peripheral = state.peripherals[id];
                 if (fail)
                 {
                     // Cleared before the callback, so the delegate may call connect again from
                     // inside it.
                     device->link = LinkState::None;
                     device->linkCentral.reset();
                     NSError error{14, "Peer removed pairing information"};
                     state.delegate->centralManagerDidFailToConnectPeripheral(state.owner, peripheral, &error);
                     return;
                 }
                 // Set before the callback, so discoverServices is accepted from inside it.
                 device->link = LinkState::Up;
                 state.delegate->centralManagerDidConnectPeripheral(state.owner, peripheral);
             });
    }

    // Only the manager that holds the link can end it. Cancelling a pending attempt is silent,
    // while an established link gives a disconnect callback with a null error.
    void Cancel(const std::shared_ptr<CentralState>& s, CBPeripheral* p)
    {
        Device* d = DeviceOf(*s, p);
        if (d == nullptr || d->link == LinkState::None || d->linkCentral.lock() != s)
            return;
        // Read first, because EndLink resets the link to None.
        bool wasUp = d->link == LinkState::Up;
        EndLink(*d);
        if (wasUp)
            PostDisconnect(s, p->m_Device, nullptr);
    }

    // Seen from the manager that owns the proxy: a device linked to another manager reads as
    // disconnected here, as does a proxy kept from before a Reset.
    CBPeripheralState StateOf(const CBPeripheral& p)
    {
        Device* d = Find(p.m_Device);
        std::shared_ptr<CentralState> s = p.m_Central.lock();
        if (d == nullptr || s == nullptr || d->linkCentral.lock() != s)
            return CBPeripheralStateDisconnected;
        if (d->link == LinkState::Up)
            return CBPeripheralStateConnected;
        return d->link == LinkState::Pending ? CBPeripheralStateConnecting : CBPeripheralStateDisconnected;
    }

    // --- peripheral requests
    void DiscoverServices(CBPeripheral* p, const std::vector<CBUUID>* filter)
    {
        Device* d = LinkedDevice(p, "discoverServices");
        // A stalled discovery ends here without posting anything, so the caller needs its own
        // timeout to notice.
        if (d == nullptr || d->discoveryStalls)
            return;
        // Copied because the caller's vector may be gone when the answer runs. A null filter means
        // everything; an empty one matches nothing, though the callback still comes.
        std::vector<CBUUID> wanted = filter != nullptr ? *filter : std::vector<CBUUID>();
        bool all = filter == nullptr;
        PostOnLink(*d, p,
                   [this, wanted, all](CentralState&, CBPeripheral* peripheral, Device& device)
                   {
                       for (const auto& service : ServicesOf(device))
                       {
                           CBUUID uuid = CBUUID::UUIDWithString(service.first);
                           if (!all && std::find(wanted.begin(), wanted.end(), uuid) == wanted.end())
                               continue;
                           // Services found earlier keep their objects, so pointers the caller
                           // holds stay valid and repeating the discovery adds no duplicates.
                           if (FindService(peripheral, uuid) != nullptr)
                               continue;
                           auto made = std::make_shared<CBService>();
                           made->m_UUID = uuid;
                           made->m_Peripheral = peripheral;
                           peripheral->m_Services.push_back(made);
                       }
                       if (peripheral->delegate() != nullptr)
                           peripheral->delegate()->peripheralDidDiscoverServices(peripheral, nullptr);
                   });
    }

    // Works like DiscoverServices, one level down, and needs a service that came from this same
    // peripheral.
    void DiscoverCharacteristics(CBPeripheral* p, const std::vector<CBUUID>* filter, CBService* service)
    {
        Device* d = LinkedDevice(p, "discoverCharacteristics");
        if (d == nullptr)
            return;
        if (service == nullptr || !Owns(p, service))
        {
            NSLog("CoreBluetooth API MISUSE: discovering characteristics of a service the peripheral does not have");
            return;
        }
        std::vector<CBUUID> wanted = filter != nullptr ? *filter : std::vector<CBUUID>();
        bool all = filter == nullptr;
        CBUUID serviceUUID = service->UUID();
        PostOnLink(*d, p,
                   [this, wanted, all, serviceUUID](CentralState&, CBPeripheral* peripheral, Device& device)
                   {
                       // Found again by UUID at answer time rather than through the pointer passed
                       // in.
                       CBService* target = FindService(peripheral, serviceUUID);
                       if (target == nullptr)
                           return;
                       for (const auto& service : ServicesOf(device))
                       {
                           if (CBUUID::UUIDWithString(service.first) != serviceUUID)
                               continue;
                           for (const CharacteristicSpec& spec : service.second)
                           {
                               CBUUID uuid = CBUUID::UUIDWithString(spec.uuid);
                               if (!all && std::find(wanted.begin(), wanted.end(), uuid) == wanted.end())
                                   continue;
                               // As with services, existing objects are kept, together with their
                               // value and notifying flag.
                               if (FindCharacteristic(target, uuid) != nullptr)
                                   continue;
                               auto made = std::make_shared<CBCharacteristic>();
                               made->m_UUID = uuid;
                               made->m_Properties = spec.properties;
                               // A raw back pointer: it is good only while the service remains in
                               // its peripheral's list.
                               made->m_Service = target;
                               target->m_Characteristics.push_back(made);
                           }
                       }
                       if (peripheral->delegate() != nullptr)
                           peripheral->delegate()->peripheralDidDiscoverCharacteristicsForService(peripheral, target,
                                                                                                  nullptr);
                   });
    }

    // The characteristic must come from this peripheral and have the notify property. The flag and
    // the frame timer change immediately, and the delegate's confirmation follows after the answer
    // delay.
    void SetNotify(CBPeripheral* p, bool enabled, CBCharacteristic* ch)
    {
        Device* d = LinkedDevice(p, "setNotifyValue");
        if (d == nullptr || !OwnsCharacteristic(p, ch, "setNotifyValue"))
            return;
        if ((ch->m_Properties & CBCharacteristicPropertyNotify) == 0)
        {
            NSLog("CoreBluetooth API MISUSE: characteristic %s does not notify", ch->UUID().UUIDString().c_str());
            return;
        }
        ch->m_Notifying = enabled;
        if (d->isRod)
            UpdateFrameTimer();
        // Holding `ch` raw relies on the link check in PostOnLink: cached services are dropped
        // only when the rod has no link or on Reset, and in both cases this block no longer runs.
        PostOnLink(*d, p,
                   [ch](CentralState&, CBPeripheral* peripheral, Device&)
                   {
                       if (peripheral->delegate() != nullptr)
                           peripheral->delegate()->peripheralDidUpdateNotificationStateForCharacteristic(peripheral, ch,
                                                                                                         nullptr);
                   });
    }

    // A characteristic without the read property still gets a callback, with an error and its old
    // value. Otherwise the value is worked out when the answer runs, so reading FFF1 returns the
    // rod's state at that moment.
    void Read(CBPeripheral* p, CBCharacteristic* ch)
    {
        Device* d = LinkedDevice(p, "readValueForCharacteristic");
        if (d == nullptr || !OwnsCharacteristic(p, ch, "readValueForCharacteristic"))
            return;
        bool permitted = (ch->m_Properties & CBCharacteristicPropertyRead) != 0;
        PostOnLink(*d, p,
                   [this, ch, permitted](CentralState&, CBPeripheral* peripheral, Device& device)
                   {
                       NSError error{2, "Reading is not permitted."};
                       if (permitted)
                           ch->m_Value = ValueOf(device, ch->UUID());
                       if (peripheral->delegate() != nullptr)
                           peripheral->delegate()->peripheralDidUpdateValueForCharacteristic(
                               peripheral, ch, permitted ? nullptr : &error);
                   });
    }

    // Permitted writes to the rod's FFF2 are recorded with the time of the call; the bytes are not
    // interpreted and change nothing in the simulation.
    void Write(CBPeripheral* p, const NSData& data, CBCharacteristic* ch, CBCharacteristicWriteType type)
    {
        Device* d = LinkedDevice(p, "writeValue");
        if (d == nullptr || !OwnsCharacteristic(p, ch, "writeValue"))
            return;
        // Each write type needs its own property bit. By default FFF2 has only the one without
        // response, so a write with response is then answered with error 3 and not recorded.
        uint32_t needed = type == CBCharacteristicWriteWithoutResponse ? CBCharacteristicPropertyWriteWithoutResponse
                                                                       : CBCharacteristicPropertyWrite;
        bool permitted = (ch->m_Properties & needed) != 0;
        if (!permitted)
            NSLog("CoreBluetooth: characteristic %s does not take writes %s response", ch->UUID().UUIDString().c_str(),
                  type == CBCharacteristicWriteWithoutResponse ? "without" : "with");
        else if (d->isRod && ch->UUID() == CBUUID::UUIDWithString(kRodWrite))
            m_Writes.push_back(RecordedWrite{NSRunLoop::mainRunLoop()->clock().Now(), data, type});
        // This type has no callback, so a refused write shows up only in the log.
        if (type == CBCharacteristicWriteWithoutResponse)
            return;
        PostOnLink(*d, p,
                   [ch, permitted](CentralState&, CBPeripheral* peripheral, Device&)
                   {
                       NSError error{3, "Writing is not permitted."};
                       if (peripheral->delegate() != nullptr)
                           peripheral->delegate()->peripheralDidWriteValueForCharacteristic(
                               peripheral, ch, permitted ? nullptr : &error);
                   });
    }

    // --- the simulation's controls
    void Reset()
    {
        // Makes every block queued so far a no-op. No delegate is called during a reset: links
        // simply vanish, without a disconnect.
        ++m_Generation;
        StopTimer(m_FrameTimer);
        StopTimer(m_AdvertiseTimer);
        // m_NextDevice is not set back, so ids are not reused and a proxy kept from before finds
        // no device.
        m_Devices.clear();
        m_RodId = -1;
        m_Power = CBManagerStatePoweredOn;
        m_Writes.clear();
        m_FramesSent = 0;
        m_FrameRate = kDefaultFrameRate;
        m_FailConnect = m_FailDiscovery = false;
        m_Truncate = 0;
        m_Keys[0] = m_Keys[1] = m_Keys[2] = m_Keys[3] = m_Keys[4] = false;
        m_ReelSensor = -1;
        m_SwingActive = false;
        m_Temperature = kRestTemperature;
        SetPose(0, kRestPitch, 0);
        // Managers stay registered but lose their scan and their proxies, so they have to scan and
        // discover again.
        for (auto& w : m_Centrals)
            if (std::shared_ptr<CentralState> s = w.lock())
            {
                s->scanning = false;
                s->peripherals.clear();
            }
    }

    // The new power applies to requests at once, while each manager hears of it from the run loop.
    // Powering off stops scans and ends links; powering on does not restart scans, so managers
    // must ask again.
    void SetPower(CBManagerState state)
    {
        m_Power = state;
        bool on = state == CBManagerStatePoweredOn;
        for (auto& w : m_Centrals)
        {
            std::shared_ptr<CentralState> s = w.lock();
            if (s == nullptr)
                continue;
            if (!on)
                s->scanning = false;
            // The value is captured, so switching off and on in quick succession delivers both
            // reports in order.
            Post(s, 0.0,
                 [state](CentralState& central, CBPeripheral*)
                 {
                     central.reported = state;
                     central.delegate->centralManagerDidUpdateState(central.owner);
                 });
            if (on)
                continue;
            // After the report, so a manager that cancels its link on hearing it
            // sees the ordinary disconnection instead.
            Post(s, 0.0,
                 [this](CentralState& central, CBPeripheral*)
                 {
                     for (auto& entry : m_Devices)
                     {
                         Device& d = entry.second;
                         // Links of other managers are left to the block posted for each of those.
                         if (d.link == LinkState::None || d.linkCentral.lock().get() != &central)
                             continue;
                         // Chooses the callback: an established link reports a disconnect, a
                         // pending one a failed connection.
                         bool wasUp = d.link == LinkState::Up;
                         EndLink(d);
                         std::shared_ptr<CBPeripheral> p = central.peripherals[entry.first];
                         NSError error{4, "Bluetooth is powered off."};
                         if (wasUp)
                             central.delegate->centralManagerDidDisconnectPeripheral(central.owner, p, &error);
                         else
                             central.delegate->centralManagerDidFailToConnectPeripheral(central.owner, p, &error);
                     }
                 });
        }
        UpdateAdvertiseTimer();
    }
    CBManagerState Power() const { return m_Power; }

    // There is one rod at most: repeated calls change its name, form and properties and keep its
    // id, so managers go on using the same proxy.
    void Advertise(const RodConfig& config)
    {
        if (m_RodId < 0)
            m_RodId = AddDevice(config.name, config.hasName, true);
        Device& rod = m_Devices[m_RodId];
        rod.name = config.name;
        rod.hasName = config.hasName;
        rod.advertising = true;
        m_RodForm = config.form;
        // Only done without a link, because clearing destroys the service objects while queued
        // answers of a live link may hold raw pointers to their characteristics.
        if (m_RodWriteProperties != config.writeProperties && rod.link == LinkState::None)
        {
            // Other firmware, other attributes: the managers' cached services are stale.
            for (auto& w : m_Centrals)
                if (std::shared_ptr<CentralState> s = w.lock())
                {
                    auto it = s->peripherals.find(m_RodId);
                    if (it != s->peripherals.end())
                        it->second->m_Services.clear();
                }
        }
        m_RodWriteProperties = config.writeProperties;
        AnnounceToScanners(m_RodId);
    }
    // Affects discovery and new connections only; an established link carries on. Before any rod
    // exists the id is -1, which Find does not know.
    void StopAdvertising()
    {
        if (Device* rod = Find(m_RodId))
            rod->advertising = false;
    }
    // Each call adds another device, even under a name already in use.
    void AddBystander(const std::string& name, bool hasName)
    {
        int id = AddDevice(name, hasName, false);
        m_Devices[id].advertising = true;
        AnnounceToScanners(id);
    }

    // A timer's interval is fixed when it is made, so the old one is stopped first;
    // UpdateFrameTimer leaves a running timer alone and would otherwise keep the old rate.
    void SetFrameRate(double hz)
    {
        m_FrameRate = std::clamp(hz, 1.0, 1000.0);
        StopTimer(m_FrameTimer);
        UpdateFrameTimer();
    }
    double FrameRate() const { return m_FrameRate; }

    // Turns the angles into both triples of a frame: the gravity direction as 12-bit samples, and
    // the angles themselves scaled to one signed byte each. Yaw turns around the vertical, so it
    // does not enter the gravity part.
    void SetPose(double yaw, double pitch, double roll)
    {
        const double toRadians = 3.14159265358979323846 / 180.0;
        double p = pitch * toRadians;
        double r = roll * toRadians;
        // A pitch of -30 with no roll gives 256 * -0.5 = -128 here, 0 for Y, and 256 * 0.866,
        // rounded to 222, for Z.
        int gx = static_cast<int>(std::lround(kCountsPerG * std::sin(p)));
        int gy = static_cast<int>(std::lround(-kCountsPerG * std::cos(p) * std::sin(r)));
        int gz = static_cast<int>(std::lround(kCountsPerG * std::cos(p) * std::cos(r)));
        m_Axis1[0] = Sample16(gx);
        m_Axis1[1] = Sample16(gy);
        m_Axis1[2] = Sample16(gz);
        const double angles[3] = {yaw, pitch, roll};
        for (int i = 0; i < 3; ++i)
        {
            // remainder brings the angle into -180 to 180, so the scaled result stays within -127
            // to 127. A yaw of 270 becomes -90, then -63.5, which lround takes away from zero to
            // -64.
            double wrapped = std::remainder(angles[i], 360.0);
            m_Axis0[i] = static_cast<int>(std::lround(wrapped * 127.0 / 180.0));
        }
    }
    // Stores finished 16-bit samples without shifting them, and leaves the angle bytes alone. The
    // next SetPose overwrites them.
    void SetAxes(uint16_t x, uint16_t y, uint16_t z)
    {
        m_Axis1[0] = x;
        m_Axis1[1] = y;
        m_Axis1[2] = z;
    }
    // Indices outside the key table are ignored.
    void SetKey(int key, bool pressed)
    {
        if (key >= 0 && key < gsensor::kKeyCount)
            m_Keys[key] = pressed;
    }

    // Plays the steps as presses of three consecutive keys, one at a time in a cycle. Everything
    // is queued up front: step i starts at i * interval, so 3 steps at 0.1 s begin at 0, 0.1 and
    // 0.2 s.
    void Reel(int steps, double interval)
    {
        int direction = steps > 0 ? 1 : -1;
        for (int i = 0; i < std::abs(steps); ++i)
        {
            Later(i * interval,
                  [this, direction, interval]
                  {
                      // The position carries over between calls, so a second reel continues where
                      // the first stopped. Forward runs 0, 1, 2, 0 and backward 2, 1, 0, 2; adding
                      // 3 keeps the remainder from going negative, as in (0 - 1 + 3) % 3 = 2.
                      if (m_ReelSensor < 0)
                          m_ReelSensor = direction > 0 ? 0 : 2;
                      else
                          m_ReelSensor = (m_ReelSensor + direction + 3) % 3;
                      int key = gsensor::kKeyMode1 + m_ReelSensor;
                      m_Keys[key] = true;
                      // Released halfway through the step, so the key is up again before the next
                      // one goes down.
                      Later(interval * 0.5, [this, key] { m_Keys[key] = false; });
                  });
        }
    }

    // Replaces the X sample over time while the pose stays as it was. A cast has 6 samples of 0.04
    // s and ends after 0.24 s. Samples have to stay at or below 2047 to remain positive in 12
    // bits.
    void PlaySwing(Swing swing)
    {
        static const SwingProfile kCast{0.04, {300, 900, 1600, 2000, 1400, 600}};
        static const SwingProfile kStrike{0.04, {1200, 1900, 900}};
        static const SwingProfile kPull{0.06, {200, 500, 800, 1000, 800, 500, 200}};
        const SwingProfile& profile = swing == Swing::Cast ? kCast : swing == Swing::Strike ? kStrike : kPull;
        // Starting a swing makes the queued samples and the ending of an earlier one stale, so two
        // swings never mix.
        uint64_t swingSerial = ++m_SwingSerial;
        for (size_t i = 0; i < profile.samples.size(); ++i)
        {
            int sample = profile.samples[i];
            Later(i * profile.step,
                  [this, sample, swingSerial]
                  {
                      if (m_SwingSerial != swingSerial)
                          return;
                      m_SwingActive = true;
                      m_SwingX = sample;
                  });
        }
        // Runs one step after the last sample begins, so that sample is held as long as the
        // others. X then comes from the pose again.
        Later(profile.samples.size() * profile.step,
              [this, swingSerial]
              {
                  if (m_SwingSerial == swingSerial)
                      m_SwingActive = false;
              });
    }

    // Queues the bytes as given, with no truncation. True means queued, not delivered: the link
    // may end first, and Notify drops the frame if FFF1 is not discovered. The notifying flag is
    // not consulted on this path.
    bool SendRaw(const NSData& bytes)
    {
        Device* rod = Find(m_RodId);
        std::shared_ptr<CentralState> s = rod != nullptr ? rod->linkCentral.lock() : nullptr;
        if (rod == nullptr || rod->link != LinkState::Up || s == nullptr)
        {
            NSLog("Simulated rod: no link, raw frame of %zu bytes not sent", bytes.size());
            return false;
        }
        PostOnLink(*rod, s->peripherals[m_RodId].get(),
                   [this, bytes](CentralState&, CBPeripheral* peripheral, Device&) { Notify(peripheral, bytes); });
        return true;
    }
    // Replaces any count still running instead of adding to it; 0 or less turns truncation off.
    void Truncate(int count) { m_Truncate = std::max(0, count); }
    // Arms a flag that stays set until Connect uses it or Reset clears it. Arming twice has the
    // effect of once.
    void FailNext(Failure failure)
    {
        if (failure == Failure::Connect)
            m_FailConnect = true;
        else
            m_FailDiscovery = true;
    }
    // Ends the rod's link as if it had timed out: the state changes now, and the delegate gets the
    // disconnect with an error shortly after. False if no link is up.
    bool Drop()
    {
        Device* rod = Find(m_RodId);
        std::shared_ptr<CentralState> s = rod != nullptr ? rod->linkCentral.lock() : nullptr;
        if (rod == nullptr || rod->link != LinkState::Up || s == nullptr)
            return false;
        EndLink(*rod);
        NSError error{6, "The connection has timed out unexpectedly."};
        PostDisconnect(s, m_RodId, &error);
        return true;
    }

    const std::vector<RecordedWrite>& Writes() const { return m_Writes; }
    void ClearWrites() { m_Writes.clear(); }
    uint64_t FramesSent() const { return m_FramesSent; }

    // Builds a frame from the current state without changing anything, so it serves the timer,
    // reads of FFF1 and CurrentFrame alike.
    NSData Frame() const
    {
        uint16_t axis1[3] = {m_Axis1[0], m_Axis1[1], m_Axis1[2]};
        // Only the local copy is overridden, so the pose's own X is back once the swing ends.
        if (m_SwingActive)
            axis1[0] = Sample16(m_SwingX);
        if (m_RodForm == FrameForm::Plain)
        {
            NSData f(gsensor::kPlainFrameLength, 0);
            f[0] = gsensor::kPlainTag;
            f[1] = gsensor::kFormVersion;
            // In the plain form each key has a byte of its own, holding that key's marker while
            // pressed and zero otherwise.
            for (int k = 0; k < gsensor::kKeyCount; ++k)
                f[gsensor::kPlainKeyOffset[k]] = m_Keys[k] ? gsensor::kPlainKeyMarker[k] : 0x00;
            for (int i = 0; i < 3; ++i)
            {
                f[gsensor::kPlainAxisOffset + i] = gsensor::ToSignMagnitude(m_Axis0[i]);
                gsensor::WriteBigEndian16(&f[gsensor::kPlainAxis1Offset + 2 * i], axis1[i]);
            }
            return f;
        }
        // The remaining bytes start at zero, which the OR of the key bits below depends on.
        uint8_t d[gsensor::kScrambledDataLength] = {gsensor::kScrambledTag, gsensor::kFormVersion};
        for (int k = 0; k < gsensor::kKeyCount; ++k)
            if (m_Keys[k])
                d[gsensor::kScrambledKeyOffset] |= gsensor::kScrambledKeyBit[k];
        for (int i = 0; i < 3; ++i)
        {
            d[gsensor::kScrambledAxisOffset + i] = gsensor::ToSignMagnitude(m_Axis0[i]);
            // Each sample takes two bytes, hence the step of 2 * i, while the angles above take
            // one each.
            gsensor::WriteBigEndian16(&d[gsensor::kScrambledAxis1Offset + 2 * i], axis1[i]);
        }
        d[gsensor::kScrambledTemperatureOffset] = m_Temperature;
        NSData f(gsensor::kScrambledFrameLength, 0);
        // The data is assembled in clear first, and Scramble then writes the finished frame into
        // the buffer sized for it.
        gsensor::Scramble(d, sizeof(d), f.data());
        return f;
    }

private:
    typedef std::function<void(CentralState&, CBPeripheral*)> CentralBlock;
    typedef std::function<void(CentralState&, CBPeripheral*, Device&)> LinkBlock;

    // Puts a 12-bit two's complement value in the upper bits of 16: 256 gives 0x1000 and -128
    // gives 0xF80, then 0xF800. Values outside -2048 to 2047 lose their upper bits.
    static uint16_t Sample16(int counts) { return static_cast<uint16_t>((counts & 0xFFF) << 4); }

    // Invalidated before the pointer is dropped, because a run loop keeps its own reference to a
    // scheduled timer. The null left behind tells the Update methods that they may create a new
    // one.
    static void StopTimer(std::shared_ptr<NSTimer>& timer)
    {
        if (timer != nullptr)
            timer->invalidate();
        timer.reset();
    }

    // The pointer stays valid while other devices are added, as std::map does not move its
    // entries, but not across Reset.
    Device* Find(int id)
    {
        auto it = m_Devices.find(id);
        return it != m_Devices.end() ? &it->second : nullptr;
    }

    int AddDevice(const std::string& name, bool hasName, bool isRod)
    {
        int id = m_NextDevice++;
        Device& d = m_Devices[id];
        char identifier[48];
        // The masks hold both fields to four hex digits, so the text is always 36 characters and
        // fits the buffer. Id 1 gives 5E1F0001-0000-4000-8000-000000000001.
        snprintf(identifier, sizeof(identifier), "5E1F%04X-0000-4000-8000-00000000%04X", id & 0xFFFF, id & 0xFFFF);
        d.identifier = identifier;
        d.name = name;
        d.hasName = hasName;
        d.isRod = isRod;
        return id;
    }

    // A device with a link, even a pending one, is not heard by any scanning manager.
    bool IsAdvertising(const Device& d) const { return d.advertising && d.link == LinkState::None; }

    // The base of all delayed work: the block remembers the generation it was queued in and does
    // nothing after a Reset. A zero delay still goes through the run loop.
    void Later(double delay, std::function<void()> block)
    {
        uint64_t generation = m_Generation;
        NSRunLoop::mainRunLoop()->performBlock(
            [this, generation, block]
            {
                if (m_Generation == generation)
                    block();
            },
            delay);
    }

    // Runs `block` on the main run loop unless the manager is gone or the radio was reset.
    void Post(const std::shared_ptr<CentralState>& s, double delay, CentralBlock block, CBPeripheral* p = nullptr)
    {
        // Weak, so a queued block does not prolong a manager's life.
        std::weak_ptr<CentralState> weak = s;
        Later(delay,
              [weak, block, p]
              {
                  if (std::shared_ptr<CentralState> central = weak.lock())
                      block(*central, p);
              });
    }
    // Same, and only while the link that asked is still up.
    void PostOnLink(Device& d, CBPeripheral* p, LinkBlock block)
    {
        std::shared_ptr<CentralState> s = d.linkCentral.lock();
        if (s == nullptr)
            return;
        // The id is kept instead of the proxy pointer, and the block is given the proxy and device
        // looked up when it runs.
        int id = p->m_Device;
        uint64_t serial = d.linkSerial;
        Post(s, kAnswerDelay,
             [this, id, serial, block](CentralState& central, CBPeripheral*)
             {
                 Device* device = Find(id);
                 if (device == nullptr || device->link != LinkState::Up || device->linkSerial != serial)
                     return;
                 auto it = central.peripherals.find(id);
                 if (it != central.peripherals.end())
                     block(central, it->second.get(), *device);
             });
    }
    // Goes through Post rather than PostOnLink, because the link has already ended and its serial
    // has moved on.
    void PostDisconnect(const std::shared_ptr<CentralState>& s, int id, const NSError* error)
    {
        bool hasError = error != nullptr;
        // Copied because callers pass the address of a local that is gone before the block runs.
        NSError copy = hasError ? *error : NSError{};
        Post(s, kAnswerDelay,
             [id, hasError, copy](CentralState& central, CBPeripheral*)
             {
                 std::shared_ptr<CBPeripheral> p = central.peripherals[id];
                 central.delegate->centralManagerDidDisconnectPeripheral(central.owner, p, hasError ? &copy : nullptr);
             });
    }
    void PostDiscovery(const std::shared_ptr<CentralState>& s, int id)
    {
        Post(s, kAnswerDelay,
             [this, id](CentralState& central, CBPeripheral*)
             {
                 Device* d = Find(id);
                 // Scanning, power, advertising or the link may have changed since the block was
                 // queued, so each is tested again.
                 if (!central.scanning || d == nullptr || !IsAdvertising(*d) || m_Power != CBManagerStatePoweredOn)
                     return;
                 // A manager has one proxy per device, made at the first discovery and handed out
                 // again afterwards, so its cached services survive a reconnect.
                 std::shared_ptr<CBPeripheral>& p = central.peripherals[id];
                 std::shared_ptr<CentralState> self = FindCentral(&central);
                 if (p == nullptr)
                 {
                     p.reset(new CBPeripheral());
                     p->m_Device = id;
                     p->m_Central = self;
                     p->m_Identifier = d->identifier;
                 }
                 // Refreshed at every discovery, since the rod may have been given another name.
                 p->m_Name = d->name;
                 p->m_HasName = d->hasName;
                 NSDictionary advertisement;
                 if (d->hasName)
                     advertisement["kCBAdvDataLocalName"] = d->name;
                 // `p` refers to a slot in the map, which the callback could clear through Reset;
                 // this copy keeps the proxy alive until it returns.
                 std::shared_ptr<CBPeripheral> keep = p;
                 central.delegate->centralManagerDidDiscoverPeripheral(central.owner, keep, advertisement,
                                                                       kAdvertisedRSSI);
             });
    }
    // Lets scanning managers hear a new or changed device without waiting for the next tick.
    void AnnounceToScanners(int id)
    {
        for (auto& w : m_Centrals)
            if (std::shared_ptr<CentralState> s = w.lock())
                if (s->scanning)
                    PostDiscovery(s, id);
        UpdateAdvertiseTimer();
    }
    // Blocks receive only a reference, and the proxy needs a shared_ptr to build its weak link
    // back to the manager.
    std::shared_ptr<CentralState> FindCentral(CentralState* central)
    {
        for (auto& w : m_Centrals)
            if (std::shared_ptr<CentralState> s = w.lock())
                if (s.get() == central)
                    return s;
        return nullptr;
    }

    // Keeps the repeating timer running exactly while the radio is on and somebody scans. Call it
    // after any change to either.
    void UpdateAdvertiseTimer()
    {
        bool anyScanning = false;
        for (auto& w : m_Centrals)
            if (std::shared_ptr<CentralState> s = w.lock())
                anyScanning = anyScanning || s->scanning;
        if (!anyScanning || m_Power != CBManagerStatePoweredOn)
        {
            StopTimer(m_AdvertiseTimer);
            return;
        }
        // Left as it is, so that a second scan does not restart the interval.
        if (m_AdvertiseTimer != nullptr)
            return;
        m_AdvertiseTimer = NSTimer::timerWithTimeInterval(kAdvertiseInterval, true,
                                                          [this](NSTimer&)
                                                          {
                                                              for (auto& w : m_Centrals)
                                                              {
                                                                  std::shared_ptr<CentralState> s = w.lock();
                                                                  if (s == nullptr || !s->scanning)
                                                                      continue;
                                                                  for (auto& entry : m_Devices)
                                                                      if (IsAdvertising(entry.second))
                                                                          PostDiscovery(s, entry.first);
                                                              }
                                                          });
        NSRunLoopAddTimer(*NSRunLoop::mainRunLoop(), m_AdvertiseTimer);
    }

    // The one place where a link is taken down. It calls no delegate, so callers post the callback
    // that suits their case. Discovered services stay cached, but notifications have to be enabled
    // again after a reconnect.
    void EndLink(Device& d)
    {
        std::shared_ptr<CentralState> s = d.linkCentral.lock();
        if (s != nullptr)
        {
            // The flags are cleared while linkCentral still leads to the proxy; after the reset
            // below it could not be found.
            auto it = s->peripherals.find(IdOf(d));
            if (it != s->peripherals.end())
                for (auto& service : it->second->m_Services)
                    for (auto& ch : service->m_Characteristics)
                        ch->m_Notifying = false;
        }
        d.link = LinkState::None;
        d.linkCentral.reset();
        // Invalidates every answer still queued for this link.
        ++d.linkSerial;
        d.discoveryStalls = false;
        // Must follow the changes above, since UpdateFrameTimer reads the link state to decide
        // that the timer stops.
        if (d.isRod)
            UpdateFrameTimer();
    }
    // Compares addresses, so it works only for the entry inside m_Devices and not for a copy.
    int IdOf(const Device& d) const
    {
        for (const auto& entry : m_Devices)
            if (&entry.second == &d)
                return entry.first;
        return -1;
    }

    // Null for a null proxy, one that belongs to another manager, or one whose device is gone.
    Device* DeviceOf(CentralState& s, CBPeripheral* p)
    {
        if (p == nullptr || p->m_Central.lock().get() != &s)
            return nullptr;
        return Find(p->m_Device);
    }
    // The gate for all peripheral requests: the link must be up and held by the manager that owns
    // the proxy. Otherwise it logs the name of the request and the caller returns without a
    // callback.
    Device* LinkedDevice(CBPeripheral* p, const char* what)
    {
        Device* d = p != nullptr ? Find(p->m_Device) : nullptr;
        std::shared_ptr<CentralState> s = p != nullptr ? p->m_Central.lock() : nullptr;
        if (d == nullptr || s == nullptr || d->link != LinkState::Up || d->linkCentral.lock() != s)
        {
            NSLog("CoreBluetooth API MISUSE: %s on a peripheral that is not connected", what);
            return nullptr;
        }
        return d;
    }
    // Compares addresses only, without reading through `service`.
    static bool Owns(CBPeripheral* p, CBService* service)
    {
        for (auto& s : p->m_Services)
            if (s.get() == service)
                return true;
        return false;
    }
    static bool OwnsCharacteristic(CBPeripheral* p, CBCharacteristic* ch, const char* what)
    {
        if (ch != nullptr && ch->m_Service != nullptr && Owns(p, ch->m_Service))
            return true;
        NSLog("CoreBluetooth API MISUSE: %s with a characteristic of another peripheral", what);
        return false;
    }
    static CBService* FindService(CBPeripheral* p, const CBUUID& uuid)
    {
        for (auto& s : p->m_Services)
            if (s->m_UUID == uuid)
                return s.get();
        return nullptr;
    }
    static CBCharacteristic* FindCharacteristic(CBService* service, const CBUUID& uuid)
    {
        for (auto& ch : service->m_Characteristics)
            if (ch->m_UUID == uuid)
                return ch.get();
        return nullptr;
    }

    // Built afresh on every call, so the FFF2 properties follow the latest configuration.
    // Bystanders offer just the standard battery service; the rod adds its own service to the
    // standard device information.
    std::vector<std::pair<const char*, std::vector<CharacteristicSpec>>> ServicesOf(const Device& d) const
    {
        if (!d.isRod)
            return {{"180F", {{"2A19", CBCharacteristicPropertyRead | CBCharacteristicPropertyNotify}}}};
        return {{"180A", {{"2A29", CBCharacteristicPropertyRead}}},
                {kRodService,
                 {{kRodNotify, CBCharacteristicPropertyNotify | CBCharacteristicPropertyRead},
                  {kRodWrite, m_RodWriteProperties}}}};
    }
    NSData ValueOf(const Device& d, const CBUUID& uuid) const
    {
        if (d.isRod && uuid == CBUUID::UUIDWithString(kRodNotify))
            return Frame();
        if (uuid == CBUUID::UUIDWithString("2A19"))
            return NSData{87};
        // What remains once the frame and the battery level are ruled out. The size less one
        // leaves out the terminating zero, giving 13 bytes.
        const char maker[] = "Orrery Tackle";
        return NSData(maker, maker + sizeof(maker) - 1);
    }

    // Null until both the service and its characteristic have been discovered through this proxy.
    CBCharacteristic* RodNotifyCharacteristic(CBPeripheral* p)
    {
        CBService* service = FindService(p, CBUUID::UUIDWithString(kRodService));
        return service != nullptr ? FindCharacteristic(service, CBUUID::UUIDWithString(kRodNotify)) : nullptr;
    }

    void Notify(CBPeripheral* p, const NSData& bytes)
    {
        CBCharacteristic* ch = RodNotifyCharacteristic(p);
        if (ch == nullptr)
        {
            NSLog("Simulated rod: \"FFF1\" not discovered yet, frame not sent");
            return;
        }
        // Stored before the callback, because the delegate is given only the characteristic and
        // reads the bytes from it. The frame is counted even when no delegate is set.
        ch->m_Value = bytes;
        ++m_FramesSent;
        if (p->delegate() != nullptr)
            p->delegate()->peripheralDidUpdateValueForCharacteristic(p, ch, nullptr);
    }

    // Runs the frame timer only while the rod's link is up and FFF1 is discovered and notifying.
    // Called after each change to these; a timer already running is kept, so its rhythm is not
    // disturbed.
    void UpdateFrameTimer()
    {
        Device* rod = Find(m_RodId);
        std::shared_ptr<CentralState> s = rod != nullptr ? rod->linkCentral.lock() : nullptr;
        bool wanted = false;
        if (rod != nullptr && rod->link == LinkState::Up && s != nullptr)
        {
            auto it = s->peripherals.find(m_RodId);
            CBCharacteristic* ch = it != s->peripherals.end() ? RodNotifyCharacteristic(it->second.get()) : nullptr;
            wanted = ch != nullptr && ch->isNotifying();
        }
        if (!wanted)
        {
            StopTimer(m_FrameTimer);
            return;
        }
        if (m_FrameTimer != nullptr)
            return;
        m_FrameTimer = NSTimer::timerWithTimeInterval(1.0 / m_FrameRate, true, [this](NSTimer&) { EmitFrame(); });
        NSRunLoopAddTimer(*NSRunLoop::mainRunLoop(), m_FrameTimer);
    }

    void EmitFrame()
    {
        Device* rod = Find(m_RodId);
        std::shared_ptr<CentralState> s = rod != nullptr ? rod->linkCentral.lock() : nullptr;
        if (rod == nullptr || rod->link != LinkState::Up || s == nullptr)
            return;
        auto it = s->peripherals.find(m_RodId);
        if (it == s->peripherals.end())
            return;
        NSData frame = Frame();
        // Cuts the last byte off this many timer frames. Raw frames and reads do not go through
        // here and leave the count alone.
        if (m_Truncate > 0)
        {
            --m_Truncate;
            frame.pop_back();
        }
        // Keep the proxy alive through the callback, which may cancel the link.
        std::shared_ptr<CBPeripheral> p = it->second;
        Notify(p.get(), frame);
    }

    // Weak, so the list does not own the managers' state; expired entries are skipped by each loop
    // and swept in RemoveCentral.
    std::vector<std::weak_ptr<CentralState>> m_Centrals;
    std::map<int, Device> m_Devices;
    int m_NextDevice = 1;
    // -1 until the first Advertise after start or Reset.
    int m_RodId = -1;
    CBManagerState m_Power = CBManagerStatePoweredOn;
    uint64_t m_Generation = 0;

    FrameForm m_RodForm = FrameForm::Plain;
    uint32_t m_RodWriteProperties = CBCharacteristicPropertyWriteWithoutResponse;
    double m_FrameRate = kDefaultFrameRate;
    std::shared_ptr<NSTimer> m_FrameTimer;
    std::shared_ptr<NSTimer> m_AdvertiseTimer;
    std::vector<RecordedWrite> m_Writes;
    uint64_t m_FramesSent = 0;
    bool m_FailConnect = false;
    bool m_FailDiscovery = false;
    int m_Truncate = 0;

    // Second triple of the frame, already shifted into the upper 12 bits.
    uint16_t m_Axis1[3] = {0, 0, 0};
    // First triple, as plain integers from -127 to 127 that Frame converts to sign and magnitude.
    int m_Axis0[3] = {0, 0, 0};
    bool m_Keys[gsensor::kKeyCount] = {};
    uint8_t m_Temperature = kRestTemperature;
    // Key last pressed by Reel, 0 to 2, or -1 before the first step.
    int m_ReelSensor = -1;
    bool m_SwingActive = false;
    // Unshifted 12-bit counts, meaningful only while m_SwingActive is set.
    int m_SwingX = 0;
    uint64_t m_SwingSerial = 0;
};
} // namespace cbsim

// --- CoreBluetooth classes over the radio

CBPeripheral::~CBPeripheral() = default;

CBPeripheralState CBPeripheral::state() const
{
    return cbsim::Radio::Get().StateOf(*this);
}
void CBPeripheral::discoverServices(const std::vector<CBUUID>* serviceUUIDs)
{
    cbsim::Radio::Get().DiscoverServices(this, serviceUUIDs);
}
void CBPeripheral::discoverCharacteristicsForService(const std::vector<CBUUID>* characteristicUUIDs, CBService* service)
{
    cbsim::Radio::Get().DiscoverCharacteristics(this, characteristicUUIDs, service);
}
void CBPeripheral::setNotifyValue(bool enabled, CBCharacteristic* characteristic)
{
    cbsim::Radio::Get().SetNotify(this, enabled, characteristic);
}
void CBPeripheral::readValueForCharacteristic(CBCharacteristic* characteristic)
{
    cbsim::Radio::Get().Read(this, characteristic);
}
void CBPeripheral::writeValue(const NSData& data, CBCharacteristic* characteristic, CBCharacteristicWriteType type)
{
    cbsim::Radio::Get().Write(this, data, characteristic, type);
}

// The queue and the options are not used: callbacks come on the main run loop whatever queue is
// passed. The delegate is kept as a raw pointer and called without a null check, so it must exist
// and outlive the manager.
CBCentralManager::CBCentralManager(CBCentralManagerDelegate* delegate, dispatch_queue_t, const NSDictionary*)
    : m_State(std::make_shared<cbsim::CentralState>())
{
    m_State->owner = this;
    m_State->delegate = delegate;
    cbsim::Radio::Get().AddCentral(m_State);
}
// Detaches from the radio before m_State is released; blocks still queued then find their weak
// pointer expired.
CBCentralManager::~CBCentralManager()
{
    cbsim::Radio::Get().RemoveCentral(m_State.get());
}
// The state the delegate was last told, not the radio's power at this instant.
CBManagerState CBCentralManager::state() const
{
    return m_State->reported;
}
bool CBCentralManager::isScanning() const
{
    return m_State->scanning;
}
// Filter and options are ignored: every advertising device is reported, and again on each tick, so
// the delegate has to choose and cope with repeats.
void CBCentralManager::scanForPeripheralsWithServices(const std::vector<CBUUID>*, const NSDictionary*)
{
    cbsim::Radio::Get().Scan(m_State);
}
void CBCentralManager::stopScan()
{
    cbsim::Radio::Get().StopScan(*m_State);
}
void CBCentralManager::connectPeripheral(const std::shared_ptr<CBPeripheral>& peripheral, const NSDictionary*)
{
    cbsim::Radio::Get().Connect(m_State, peripheral.get());
}
void CBCentralManager::cancelPeripheralConnection(const std::shared_ptr<CBPeripheral>& peripheral)
{
    cbsim::Radio::Get().Cancel(m_State, peripheral.get());
}

// --- the simulation's controls

void cbsim::Reset()
{
    Radio::Get().Reset();
}
void cbsim::SetPowerState(CBManagerState state)
{
    Radio::Get().SetPower(state);
}
CBManagerState cbsim::PowerState()
{
    return Radio::Get().Power();
}
void cbsim::AdvertiseRod(const RodConfig& config)
{
    Radio::Get().Advertise(config);
}
void cbsim::StopAdvertising()
{
    Radio::Get().StopAdvertising();
}
void cbsim::AddBystander(const std::string& name, bool hasName)
{
    Radio::Get().AddBystander(name, hasName);
}
void cbsim::SetFrameRate(double hz)
{
    Radio::Get().SetFrameRate(hz);
}
double cbsim::FrameRate()
{
    return Radio::Get().FrameRate();
}
void cbsim::SetPose(double yawDegrees, double pitchDegrees, double rollDegrees)
{
    Radio::Get().SetPose(yawDegrees, pitchDegrees, rollDegrees);
}
void cbsim::SetAxes(uint16_t x, uint16_t y, uint16_t z)
{
    Radio::Get().SetAxes(x, y, z);
}
void cbsim::SetKey(int key, bool pressed)
{
    Radio::Get().SetKey(key, pressed);
}
void cbsim::Reel(int steps, double interval)
{
    Radio::Get().Reel(steps, interval);
}
void cbsim::PlaySwing(Swing swing)
{
    Radio::Get().PlaySwing(swing);
}
bool cbsim::SendRawFrame(const NSData& bytes)
{
    return Radio::Get().SendRaw(bytes);
}
void cbsim::TruncateFrames(int count)
{
    Radio::Get().Truncate(count);
}
void cbsim::FailNext(Failure failure)
{
    Radio::Get().FailNext(failure);
}
bool cbsim::DropLink()
{
    return Radio::Get().Drop();
}
// A reference to the live list: later writes, ClearRecordedWrites and Reset all change it, so copy
// it to keep a snapshot.
const std::vector<cbsim::RecordedWrite>& cbsim::RecordedWrites()
{
    return Radio::Get().Writes();
}
void cbsim::ClearRecordedWrites()
{
    Radio::Get().ClearWrites();
}
// Counts raw frames as well as timer frames, since both pass through Notify. Reads of FFF1 are not
// counted.
uint64_t cbsim::FramesSent()
{
    return Radio::Get().FramesSent();
}
// What the rod would send now, before any truncation; asking for it does not count as sending.
NSData cbsim::CurrentFrame()
{
    return Radio::Get().Frame();
}
