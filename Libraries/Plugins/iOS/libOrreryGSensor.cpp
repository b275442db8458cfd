/*
 * Bridges the rod's Bluetooth link and the game's scripts. Calls from the scripts enter through
 * the C functions, reach the shared manager and are passed on to mBleWapper; in the other
 * direction, notifications about link state, sensor records and scanned names are turned into text
 * and sent to the "GSensorPlugin#" object. InitOrreryGSensor has to come first, because until it
 * has made mBleWapper the other commands do nothing. The manager keeps the last known key states,
 * so that a record with a key event can be answered with all five.
 */
#include "Libraries/Plugins/iOS/libOrreryGSensor.h"

#include "Libraries/Plugins/iOS/BLEAgent.h"
#include "Libraries/Plugins/iOS/BleWapper.h"
#include "Platform/Foundation/NSLog.h"
#include "PlatformDependent/iPhonePlayer/SendMessageQueue.h"

#include <cstdio>
#include <mutex>

const char* const kGSensorPluginObject = "GSensorPlugin#";

namespace gsensorbridge
{
constexpr int32_t kScanSeconds = 10;

const char* const kPowerResetting = "1.该设备不支持蓝牙功能,请检查系统设置";
const char* const kPowerOff = "No";
const char* const kPowerOn = "5.蓝牙已经成功开启,请稍后再试";

std::mutex& SharedLock()
{
    static std::mutex s_Lock;
    return s_Lock;
}
libOrreryGSensor*& Shared()
{
    static libOrreryGSensor* s_Manager = nullptr;
    return s_Manager;
}

// Applies a key event of the record to the stored state; true when it changed it.
bool ApplyKeyEvent(int32_t event, bool& state)
{
    // An event that is neither a press nor a release leaves the stored state alone, so a held key
    // stays held across records that carry no event for it.
    if (event != gsensor::kKeyPressed && event != gsensor::kKeyReleased)
        return false;
    state = event == gsensor::kKeyPressed;
    return true;
}
} // namespace gsensorbridge

libOrreryGSensor* libOrreryGSensor::sharedManager()
{
    std::lock_guard<std::mutex> lock(gsensorbridge::SharedLock());
    libOrreryGSensor*& manager = gsensorbridge::Shared();
    if (manager == nullptr)
        manager = new libOrreryGSensor();
    return manager;
}

// The instance is deleted under the lock, which is not recursive, so nothing the destructor runs
// may call sharedManager. A later sharedManager call makes a new, uninitialised instance.
void libOrreryGSensor::ReleaseSharedManager()
{
    {
        std::lock_guard<std::mutex> lock(gsensorbridge::SharedLock());
        libOrreryGSensor*& manager = gsensorbridge::Shared();
        delete manager;
        manager = nullptr;
    }
    BLEAgent::ReleaseShareAgent();
}

libOrreryGSensor::libOrreryGSensor() = default;

// Defined here because the header only forward-declares BleWapper, and unique_ptr needs the
// complete type to delete it. The observers are removed first, since their handlers capture this
// and use members that are about to go.
libOrreryGSensor::~libOrreryGSensor()
{
    for (NSObserverToken token : m_observers)
        NSNotificationCenter::defaultCenter().removeObserver(token);
    CM.reset();
    mBleWapper.reset();
}

void libOrreryGSensor::InitOrreryGSensor()
{
    NSLog("LibOrrery InitOrreryGSensor  !!!");
    if (mBleWapper != nullptr)
    {
        // A second initialisation would register every handler twice.
        NSLog("LibOrrery InitOrreryGSensor: already initialised");
        return;
    }
    m_DeviceArray.clear();
    // This manager serves only the power-state texts; with the main queue given, its state
    // callbacks arrive on the main thread.
    CM = std::make_unique<CBCentralManager>(this, dispatch_get_main_queue());
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserverForName(kBLEStateChangeNotification, nullptr,
                                                    [this](const NSNotification& n) { BLEConnectedState(n); }));
    m_observers.push_back(center.addObserverForName(kBLEGSensorInfoNotification, nullptr,
                                                    [this](const NSNotification& n) { BLEGSensorNotification(n); }));
    m_observers.push_back(center.addObserverForName(kBLEGSensorScanDeviceNotification, nullptr,
                                                    [this](const NSNotification& n)
                                                    { BLEGScanDeviceNotification(n); }));
    m_observers.push_back(center.addObserverForName(kBLEGSensorScanTimerNotification, nullptr,
                                                    [this](const NSNotification& n) { BLEGScanTimerNotification(n); }));
    // Made after the observers are registered, so that nothing it posts from here on goes unheard.
    // It also marks the manager as initialised for the check at the top.
    mBleWapper = std::make_unique<BleWapper>();
}

void libOrreryGSensor::StartScan()
{
    NSLog("LibOrrery StartScan  !!!");
    if (mBleWapper == nullptr)
        return;
    // A scan still running is ended first, so a repeated request starts a full period of
    // kScanSeconds again.
    mBleWapper->StopScan();
    mBleWapper->StartScan(gsensorbridge::kScanSeconds);
}

void libOrreryGSensor::StopScan()
{
    if (mBleWapper != nullptr)
        mBleWapper->DisconnectCurDevice();
}

void libOrreryGSensor::ColiderEngine(bool on)
{
    if (mBleWapper != nullptr)
        mBleWapper->setVibrates(on);
}

void libOrreryGSensor::ChoseToConnectDevice(int32_t index)
{
    if (mBleWapper != nullptr)
        mBleWapper->ConnectDevice(index);
}

// A number outside the five link states gives an empty text, which BLEConnectedState still sends.
const char* libOrreryGSensor::ConnectionText(int32_t linkState)
{
    switch (linkState)
    {
    case BleWapper::kLinkStartConnect:
        return "Start Connect !";
    case BleWapper::kLinkConnecting:
        return "Connecting !";
    case BleWapper::kLinkConnected:
        return "Connected !";
    case BleWapper::kLinkConnectFailed:
        return "Connect Fail !";
    case BleWapper::kLinkDisconnect:
        return "Disconnect !";
    default:
        return "";
    }
}

const char* libOrreryGSensor::PowerText(CBManagerState state)
{
    switch (state)
    {
    case CBManagerStateResetting:
        return gsensorbridge::kPowerResetting;
    case CBManagerStateUnsupported:
    case CBManagerStateUnauthorized:
    case CBManagerStatePoweredOff:
        return gsensorbridge::kPowerOff;
    case CBManagerStatePoweredOn:
        return gsensorbridge::kPowerOn;
    default:
        return nullptr;
    }
}

void libOrreryGSensor::Send(const char* method, const char* message)
{
    OrrerySendMessage(kGSensorPluginObject, method, message);
}

void libOrreryGSensor::centralManagerDidUpdateState(CBCentralManager* central)
{
    const char* text = PowerText(central->state());
    // A state without a text, such as unknown, is not reported to the scripts at all.
    if (text == nullptr)
        return;
    NSLog("message == %s", text);
    Send("OnCONNECTNotificationEvent", text);
}

void libOrreryGSensor::BLEConnectedState(const NSNotification& notification)
{
    Send("OnCONNECTNotificationEvent", ConnectionText(BleWapper::Number(notification)));
}

void libOrreryGSensor::SendKeys()
{
    // The order ties each state to its method: bKeySpeed is key 1, bKeyBack key 2, the two modes
    // keys 3 and 4, and bKey5 key 5. Both arrays must change together.
    const bool states[5] = {bKeySpeed, bKeyBack, bKeyMode1, bKeyMode2, bKey5};
    static const char* const kMethods[5] = {"OnKey1ButtonEvent", "OnKey2ButtonEvent", "OnKey3ButtonEvent",
                                            "OnKey4ButtonEvent", "OnKey5ButtonEvent"};
    for (int k = 0; k < 5; ++k)
        Send(kMethods[k], states[k] ? "1" : "0");
}

// Stores the record, then sends the keys if one of them had an event, and the axes for every valid
// record. The key messages are queued before the axes of the same record.
void libOrreryGSensor::BLEGSensorNotification(const NSNotification& notification)
{
    GSensor_info info;
    if (!BleWapper::SensorInfo(notification, &info))
    {
        NSLog("LibOrrery: sensor notification without a \"%s\" record, ignored", kGSensorInfoKey);
        return;
    }
    nXSpeed = info._axis_x1;
    nYSpeed = info._axis_y1;
    nZSpeed = info._axis_z1;
    nTemper = info._temperature;
    bool changed = false;
    // The non-short-circuit |= matters: each key has to be applied even when an earlier one
    // already had an event.
    changed |= gsensorbridge::ApplyKeyEvent(info._key_speed, bKeySpeed);
    changed |= gsensorbridge::ApplyKeyEvent(info._key_back, bKeyBack);
    changed |= gsensorbridge::ApplyKeyEvent(info._key_mode1, bKeyMode1);
    changed |= gsensorbridge::ApplyKeyEvent(info._key_mode2, bKeyMode2);
    changed |= gsensorbridge::ApplyKeyEvent(info._key_extent5, bKey5);
    if (changed)
        SendKeys();
    // Three int32 values take at most 11 characters each, so with two commas and the terminator 36
    // of the 48 bytes are used.
    char axes[48];
    snprintf(axes, sizeof(axes), "%d,%d,%d", nXSpeed, nYSpeed, nZSpeed);
    Send("OnXDegreeEvent", axes);
}

void libOrreryGSensor::BLEGScanDeviceNotification(const NSNotification& notification)
{
    const std::string* name = BleWapper::DeviceName(notification);
    if (name == nullptr)
        return;
    // Names are appended in the order they are sent, so the script's own count of received names
    // matches the positions in this list.
    m_DeviceArray.push_back(*name);
    Send("OnRceiveDeviceNameEvent", name->c_str());
}

void libOrreryGSensor::BLEGScanTimerNotification(const NSNotification& notification)
{
    int32_t seconds = BleWapper::Number(notification);
    NSLog(">>SCAN = %d", seconds);
    // A count of zero empties the list, so positions start again at 0 with the next name.
    if (seconds == 0)
        m_DeviceArray.clear();
}

// Like the other entry points, this creates the shared manager on first use.
extern "C" void _InitGSensor()
{
    libOrreryGSensor::sharedManager()->InitOrreryGSensor();
}

extern "C" void _onOrreryStartScan()
{
    libOrreryGSensor::sharedManager()->StartScan();
}

extern "C" void _onOrreryStopScan()
{
    libOrreryGSensor::sharedManager()->StopScan();
}

extern "C" void _onOrreryColiderEngine(bool on)
{
    libOrreryGSensor::sharedManager()->ColiderEngine(on);
}

extern "C" void _onChoseToConnectDevice(int32_t index)
{
    libOrreryGSensor::sharedManager()->ChoseToConnectDevice(index);
}
