#pragma once
// The script on "GSensorPlugin#" that receives the rod plug-in's send-messages
// and keeps what they say as class-wide state every other script reads: link
// and Bluetooth flags, key flags, the three signed axis values and the names
// found by the current scan. It raises three events (a controller name was
// found, a swing sample arrived, a reel sensor fired) and fronts the plug-in's
// C entry points:
//
//   BleShootingPlugin::add_onKeyButtonEvent(handler);   // 1, 2 or 3: reel sensors of keys 3, 4, 5
//   BleShootingPlugin::OnOrreryStartScan();             // when Bluetooth is on: 10-second scan
//   BleShootingPlugin::onChoseToConnectDevice(name);    // connects when name is the controller's
//   int32_t pitchAxis = BleShootingPlugin::GetYDegree(); // signed 12-bit sample
//
// One controller per process: all state is static; the behaviour instance
// only receives the messages. Main thread (send-message delivery in
// PostLateUpdate, other scripts' messages).
#include "Scripts/Engine/EngineClasses.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace rod_scripts
{
// The controller's advertised name: the only name that is connected to.
extern const char* const kControllerName;
// The object that receives the plug-in's messages.
extern const char* const kPluginObjectName;
// bluetoothMessage before any unrecognised connection text arrived.
extern const char* const kInitialBluetoothMessage;
} // namespace rod_scripts

class BleShootingPlugin : public OrreryEngine::MonoBehaviour
{
public:
    class EventType_String : public corvid::MulticastDelegate
    {
    };
    class EventType_void : public corvid::MulticastDelegate
    {
    };
    class EventType_int : public corvid::MulticastDelegate
    {
    };

    static EventType_String* onDeviceRceiveEvent;
    static EventType_void* onXDegreeEvent;
    static EventType_int* onKeyButtonEvent;
    static int32_t swingX;
    static bool key1Down;
    static bool key2Down;
    static bool key3Down;
    static bool key4Down;
    static bool key5Down;
    static int32_t xDegree;
    static int32_t yDegree;
    static int32_t zDegree;
    static int32_t gSensorData;
    static bool isBluetooth;
    static bool isEnabled;
    static bool userEnable;
    static corvid::String* bluetoothMessage;
    static corvid::List<corvid::String*>* deviceNames;

    int32_t lastZ = 0;

    // Events (handlers run in the order they were added).
    static void add_onDeviceRceiveEvent(EventType_String* handler);
    static void remove_onDeviceRceiveEvent(EventType_String* handler);
    static void add_onXDegreeEvent(EventType_void* handler);
    static void remove_onXDegreeEvent(EventType_void* handler);
    static void add_onKeyButtonEvent(EventType_int* handler);
    static void remove_onKeyButtonEvent(EventType_int* handler);

    // Lifecycle.
    void Start();

    // The plug-in's messages.
    void OnCONNECTNotificationEvent(corvid::String* text);
    void OnRceiveDeviceNameEvent(corvid::String* name);
    void OnXDegreeEvent(corvid::String* text);
    void OnKey1ButtonEvent(corvid::String* text);
    void OnKey2ButtonEvent(corvid::String* text);
    void OnKey3ButtonEvent(corvid::String* text);
    void OnKey4ButtonEvent(corvid::String* text);
    void OnKey5ButtonEvent(corvid::String* text);

    // Commands.
    static void OnOrreryStartScan();
    static void OnOrreryStopScan();
    static void onOrreryColiderEngine(bool on);
    static void onChoseToConnectDevice(corvid::String* name);
    static void OnOrrerySetGSensorData(int32_t data) { gSensorData = data; }
    static void OnOrreryGetBlueState() {}
    static void onOrrerySetBlueCheck() {}
    static void TimeCheck() {}

    // The plug-in's C entry points, and three that have no native side.
    static void _InitGSensor();
    static void _onOrreryStartScan();
    static void _onOrreryStopScan();
    static void _onOrreryColiderEngine(bool on);
    static void _onChoseToConnectDevice(int32_t index);
    static void _onOrrerySetBlueCheck() {}
    static void _onOrreryGetBlueState() {}
    static void _onOrrerySetGSensorData(int32_t data) { (void)data; }

    // Accessors.
    static bool GetKey1ButtonEvent() { return key1Down; }
    static bool GetKey2ButtonEvent() { return key2Down; }
    static bool GetKey3ButtonEvent() { return key3Down; }
    static bool GetKey4ButtonEvent() { return key4Down; }
    static bool GetKey5ButtonEvent() { return key5Down; }
    static void SetKey1ButtonEvent(bool down) { key1Down = down; }
    static bool GetIsEnabled() { return isEnabled; }
    static void SetIsEnabled(bool enabled) { isEnabled = enabled; }
    static bool GetUserEnable() { return userEnable; }
    static void SetUserEnable(bool enabled) { userEnable = enabled; }
    static corvid::String* GetBluetoothMesaage();
    static int32_t GetXDegree() { return xDegree; }
    static int32_t GetYDegree() { return yDegree; }
    static int32_t GetZDegree() { return zDegree; }
    static bool GetisBluetooth() { return isBluetooth; }

    // The name list, made on first use.
    static corvid::List<corvid::String*>* DeviceNames();
};

// Registers the receiver and its delegate types in the game's assembly.
void RegisterBleShootingPlugin(corvid::Image* image);
