#pragma once
// The reel and command front of the rod controller: turns the order in which
// the reel's three sensors fire (keys 3, 4 and 5, raised by BleShootingPlugin
// as 1, 2 and 3) into a reel direction, 1 or 2, for the hand that holds the
// rod, and raises it once per accepted reel step. Its static commands scan,
// disconnect, vibrate and connect to a found controller.
//
//   PluginButton::add_onDeviceRceiveDirecitonEvent(handler);  // 1 or 2 per reel tick
//   PluginButton::Vibrates();  ...  PluginButton::closeVibrates();
//
// Start subscribes to the receiver's events (every name a scan reports is
// tried as the controller) and scans one second later. Main thread.
#include "Scripts/Game/RodController/BleShootingPlugin.h"

#include <cstdint>

class PluginButton : public OrreryEngine::MonoBehaviour
{
public:
    class EventType_int : public corvid::MulticastDelegate
    {
    };
    class EventType_String : public corvid::MulticastDelegate
    {
    };

    static int32_t direction;
    static EventType_int* onDeviceRceiveDirecitonEvent;
    static EventType_String* TestMegHandlers;

    float lastStepTime = 0.0f;
    int32_t lastSensor = -1;
    int32_t hand = 1;
    int32_t confidence = 0;
    int32_t candidate = 0;
    int32_t reported = 0;
    corvid::List<corvid::String*>* nameList = nullptr; // made when first emptied

    static void add_onDeviceRceiveDirecitonEvent(EventType_int* handler);
    static void remove_onDeviceRceiveDirecitonEvent(EventType_int* handler);
    static void add_TestMeg(EventType_String* handler);
    static void remove_TestMeg(EventType_String* handler);

    void Start();
    void DirectionKeyButton(int32_t sensor);
    void CheckDirection(int32_t previousSensor, int32_t currentSensor);
    static int32_t GetDirection() { return direction; }
    static void SetDirection(int32_t value) { direction = value; }
    void CheckFishHand(int32_t value) { hand = value; }

    static void Scan();
    static void Disconnect();
    static void Vibrates();
    static void closeVibrates();
    static void ConnectDevice(corvid::String* name);
    static void ButtonClicked(corvid::String* name);
    static void SetGSensorData();
    void CancelButton();
};

// Registers the behaviour and its delegate types in the game's assembly.
void RegisterPluginButton(corvid::Image* image);
