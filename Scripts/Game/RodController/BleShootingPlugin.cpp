/*
 * Turns the text messages of a rod controller's plug-in into static state and events, and passes
 * requests back to the plug-in through binding slots. Start initialises the plug-in and asks for
 * the Bluetooth state; a scan then fills the list of device names, and choosing a name sends its
 * position in that list. Connection messages set the flags that decide whether a scan may run,
 * while sensor and key messages update the values and notify subscribers. Nearly all state is
 * static and so shared by all instances; only the last accepted Z belongs to the object.
 */
#include "Scripts/Game/RodController/BleShootingPlugin.h"

#include "Scripts/Game/RodController/RodScriptSupport.h"
#include "corvid/InternalCall.h"

namespace rod_scripts
{
// The one device name that onChoseToConnectDevice lets through to the plug-in, compared as a
// whole.
const char* const kControllerName = "OrreryRod";
const char* const kPluginObjectName = "GSensorPlugin#";
// Shown until a message that is not one of the known connection texts replaces it.
const char* const kInitialBluetoothMessage = "Bluetooth: waiting for the rod";
} // namespace rod_scripts

// The script half of the plug-in's entry points: one binding slot per line.
namespace gsensor_calls
{
// Short type names for the signatures in the included list; they must be declared before the
// include.
typedef uint8_t Bool;
typedef int32_t I4;
typedef void Void;
// Each entry of the list becomes one InternalCall variable, named Member, typed by Return and
// Parameters and built from Request. NativeFunction is not used in this expansion.
#define ORRERY_GSENSOR_CALL(Member, NativeFunction, Return, Parameters, Request)                                       \
    corvid::InternalCall<Return(*) Parameters> Member{Request};
#include "Scripts/Game/RodController/GSensorPluginCalls.def"
#undef ORRERY_GSENSOR_CALL
} // namespace gsensor_calls

namespace
{
// Samples of 12 bits: 0..2047 zero or positive, 2049..4095 negative. 2048 is
// left as it is.
int32_t Signed12(int32_t value)
{
    // Two's complement of 12 bits: 2047 stays 2047, 2049 becomes -2047 and 4095 becomes -1.
    return value >= 2049 ? value - 4096 : value;
}

// Bounds for the raw, still unsigned Z, both inclusive. Small positive samples (0 to 109) and
// small negative ones (3941 to 4095, that is -155 to -1) fall outside.
constexpr int32_t kZWindowLow = 110;
constexpr int32_t kZWindowHigh = 3940;

// Connection texts are compared whole, spaces and punctuation included. A text that differs in one
// character no longer matches and ends up as the Bluetooth message instead.
const char* const kTextConnected = "Connected !";
const char* const kTextStartConnect = "Start Connect !";
const char* const kTextConnecting = "Connecting !";
const char* const kTextConnectFail = "Connect Fail !";
const char* const kTextDisconnect = "Disconnect !";
const char* const kTextPowerOn = "5.蓝牙已经成功开启,请稍后再试";
const char* const kTextUnsupported = "1.该设备不支持蓝牙功能,请检查系统设置";
const char* const kTextPowerOff = "No";
} // namespace

// The three events are null while nobody subscribes, so each raise checks for null first.
BleShootingPlugin::EventType_String* BleShootingPlugin::onDeviceRceiveEvent = nullptr;
BleShootingPlugin::EventType_void* BleShootingPlugin::onXDegreeEvent = nullptr;
BleShootingPlugin::EventType_int* BleShootingPlugin::onKeyButtonEvent = nullptr;
int32_t BleShootingPlugin::swingX = 0;
bool BleShootingPlugin::key1Down = false;
bool BleShootingPlugin::key2Down = false;
bool BleShootingPlugin::key3Down = false;
bool BleShootingPlugin::key4Down = false;
bool BleShootingPlugin::key5Down = false;
int32_t BleShootingPlugin::xDegree = 0;
int32_t BleShootingPlugin::yDegree = 0;
int32_t BleShootingPlugin::zDegree = 0;
// The value 3 makes OnXDegreeEvent keep its text as a message instead of parsing it as a sample.
int32_t BleShootingPlugin::gSensorData = -1;
// Starts true, so a scan can run before any message about the Bluetooth state has arrived.
bool BleShootingPlugin::isBluetooth = true;
bool BleShootingPlugin::isEnabled = false;
bool BleShootingPlugin::userEnable = true;
// This and the name list stay null until first use; read them through GetBluetoothMesaage and
// DeviceNames, which create them.
corvid::String* BleShootingPlugin::bluetoothMessage = nullptr;
corvid::List<corvid::String*>* BleShootingPlugin::deviceNames = nullptr;

void BleShootingPlugin::add_onDeviceRceiveEvent(EventType_String* handler)
{
    // Combine returns the joined delegate, so the result has to be stored back; the other add and
    // remove methods follow the same pattern.
    onDeviceRceiveEvent = corvid::Delegate::Combine(onDeviceRceiveEvent, handler);
}
void BleShootingPlugin::remove_onDeviceRceiveEvent(EventType_String* handler)
{
    onDeviceRceiveEvent = corvid::Delegate::Remove(onDeviceRceiveEvent, handler);
}
void BleShootingPlugin::add_onXDegreeEvent(EventType_void* handler)
{
    onXDegreeEvent = corvid::Delegate::Combine(onXDegreeEvent, handler);
}
void BleShootingPlugin::remove_onXDegreeEvent(EventType_void* handler)
{
    onXDegreeEvent = corvid::Delegate::Remove(onXDegreeEvent, handler);
}
void BleShootingPlugin::add_onKeyButtonEvent(EventType_int* handler)
{
    onKeyButtonEvent = corvid::Delegate::Combine(onKeyButtonEvent, handler);
}
void BleShootingPlugin::remove_onKeyButtonEvent(EventType_int* handler)
{
    onKeyButtonEvent = corvid::Delegate::Remove(onKeyButtonEvent, handler);
}

corvid::List<corvid::String*>* BleShootingPlugin::DeviceNames()
{
    // Created on first use, so callers never get null.
    if (!deviceNames)
        deviceNames = corvid::List<corvid::String*>::New();
    return deviceNames;
}

corvid::String* BleShootingPlugin::GetBluetoothMesaage()
{
    if (!bluetoothMessage)
        bluetoothMessage = corvid::NewString(rod_scripts::kInitialBluetoothMessage);
    return bluetoothMessage;
}

void BleShootingPlugin::Start()
{
    // The editor has no rod plug-in.
    if (!rod_scripts::IsEditor())
    {
        // The plug-in is initialised before it is asked anything.
        _InitGSensor();
        OnOrreryGetBlueState();
    }
    corvid::Ptr<OrreryEngine::GameObject> plugin =
        OrreryEngine::GameObject::Find(corvid::NewString(rod_scripts::kPluginObjectName));
    if (plugin == nullptr)
    {
        // Without the object there is nothing to keep across scenes. The plug-in calls above have
        // already been made by then.
        rod_scripts::Log("BleShootingPlugin: no object named %s", rod_scripts::kPluginObjectName);
        return;
    }
    rod_scripts::KeepOnSceneLoad(plugin.Get());
    rod_scripts::Log("BleShootingPlugin on %s", corvid::ToUTF8(plugin->get_name()).c_str());
}

// Sorts a status text into the flags. Known texts change isEnabled or isBluetooth and leave the
// displayed message alone; the two texts for a connection in progress change nothing; anything
// else becomes the displayed message.
void BleShootingPlugin::OnCONNECTNotificationEvent(corvid::String* text)
{
    using rod_scripts::Equals;
    if (Equals(text, kTextConnected))
        isEnabled = true;
    else if (Equals(text, kTextPowerOn))
        isBluetooth = true;
    else if (Equals(text, kTextUnsupported) || Equals(text, kTextPowerOff))
        isBluetooth = false;
    else if (Equals(text, kTextDisconnect))
    {
        // The link dropped: look for the controller again.
        isEnabled = false;
        // If Bluetooth is marked off, this asks for its state instead of scanning.
        OnOrreryStartScan();
    }
    else if (Equals(text, kTextConnectFail))
        isEnabled = false;
    else if (Equals(text, kTextStartConnect) || Equals(text, kTextConnecting))
        return;
    else
        bluetoothMessage = text;
}

void BleShootingPlugin::OnRceiveDeviceNameEvent(corvid::String* name)
{
    rod_scripts::Log("Rod scan found %s", corvid::ToUTF8(name).c_str());
    // Added before the event is raised, so a handler can pass the name straight to
    // onChoseToConnectDevice, which looks it up in this list.
    DeviceNames()->Add(name);
    if (onDeviceRceiveEvent)
    {
        // An object argument is passed as the reference itself, unlike the integer in
        // RaiseReelSensor, which is passed by address.
        void* arguments[1] = {name};
        onDeviceRceiveEvent->Invoke(arguments);
    }
}

// Reads a sample of the form "x,y,z". For "32752,32784,1600" the division gives 2047, 2049 and
// 100: X stays 2047 and raises the event, Y becomes -2047, and Z lies below the window, so the
// last accepted Z is used.
void BleShootingPlugin::OnXDegreeEvent(corvid::String* text)
{
    if (gSensorData == 3)
    {
        bluetoothMessage = text;
        return;
    }
    // Unless three numbers can be read, the method returns with the previous sample intact.
    int32_t values[3] = {};
    if (!rod_scripts::ParseFirstInt32s(text, u',', 3, values))
        return;
    // Dividing by 16 drops the low four bits and brings a 16-bit reading into the 12-bit range
    // Signed12 expects: 65535 becomes 4095.
    xDegree = values[0] / 16;
    yDegree = values[1] / 16;
    zDegree = values[2] / 16;
    // Subscribers see the unsigned X.
    if (xDegree <= 2047)
    {
        // Only the non-negative half of X gets here. For a raw X above 2047, swingX keeps its old
        // value and no event is raised.
        swingX = xDegree;
        if (onXDegreeEvent)
            onXDegreeEvent->Invoke(nullptr);
    }
    // Must follow the test above: once converted, a raw 4095 would be -1 and pass as a small X.
    xDegree = Signed12(xDegree);
    yDegree = Signed12(yDegree);
    // Samples near zero are noise: hold the last accepted Z.
    if (zDegree >= kZWindowLow && zDegree <= kZWindowHigh)
    {
        // Converted only after the window test, which works on raw values: 3940 is accepted and
        // becomes -156, which would fail the lower bound if converted first. lastZ therefore holds
        // a signed value.
        zDegree = Signed12(zDegree);
        lastZ = zDegree;
    }
    else
        zDegree = lastZ;
}

namespace
{
// The key text as a number; false (nothing changes) when it is not one.
bool KeyPressed(corvid::String* text, bool& pressed)
{
    // Only the number 1 means pressed; "0" and "2" both count as released. Text that is not a
    // number leaves the caller's flag as it was.
    int32_t value = 0;
    if (!rod_scripts::ParseInt32(text, value))
        return false;
    pressed = value == 1;
    return true;
}

// Tells subscribers which sensor fired: keys 3, 4 and 5 send 1, 2 and 3. An integer argument is
// passed by address, and the parameter lives until Invoke returns.
void RaiseReelSensor(int32_t sensor)
{
    if (BleShootingPlugin::onKeyButtonEvent)
    {
        void* arguments[1] = {&sensor};
        BleShootingPlugin::onKeyButtonEvent->Invoke(arguments);
    }
}
} // namespace

void BleShootingPlugin::OnKey1ButtonEvent(corvid::String* text)
{
    // The flag itself is handed over by reference, so unreadable text keeps the last known state
    // and the result can be ignored.
    KeyPressed(text, key1Down);
}

void BleShootingPlugin::OnKey2ButtonEvent(corvid::String* text)
{
    KeyPressed(text, key2Down);
}

void BleShootingPlugin::OnKey3ButtonEvent(corvid::String* text)
{
    // Parsed into a local first, so unreadable text returns before any event is raised.
    bool pressed = false;
    if (!KeyPressed(text, pressed))
        return;
    if (pressed)
        RaiseReelSensor(1);
    else
        key3Down = false;
}

void BleShootingPlugin::OnKey4ButtonEvent(corvid::String* text)
{
    bool pressed = false;
    if (!KeyPressed(text, pressed))
        return;
    // Stored before the event, so a handler that reads the state already sees the key down.
    // Releases raise nothing, and there is no comparison with the old state: a repeated "1" raises
    // the event again.
    key4Down = pressed;
    if (pressed)
        RaiseReelSensor(2);
}

void BleShootingPlugin::OnKey5ButtonEvent(corvid::String* text)
{
    bool pressed = false;
    if (!KeyPressed(text, pressed))
        return;
    // Same order as for key 4: state first, then the event, here with sensor 3.
    key5Down = pressed;
    if (pressed)
        RaiseReelSensor(3);
}

void BleShootingPlugin::OnOrreryStartScan()
{
    // With Bluetooth marked off, only its state is requested and the old name list is kept. No
    // scan is queued, so the caller has to start one again after the state has changed.
    if (!isBluetooth)
    {
        OnOrreryGetBlueState();
        return;
    }
    rod_scripts::Log("Rod scan starts");
    _onOrreryStartScan();
    // The position in this list is what gets sent on connecting, so names from an earlier scan
    // must not stay in front of new ones.
    DeviceNames()->Clear();
}

void BleShootingPlugin::OnOrreryStopScan()
{
    _onOrreryStopScan();
    // Stopping the scan also marks the controller as not enabled; within the message handling,
    // only the "Connected !" text sets it again.
    isEnabled = false;
}

void BleShootingPlugin::onOrreryColiderEngine(bool on)
{
    _onOrreryColiderEngine(on);
}

void BleShootingPlugin::onChoseToConnectDevice(corvid::String* name)
{
    // Names sit in order of arrival, so with "Lamp" then "OrreryRod" the controller's index is 1.
    // A name listed twice gives its first position, and an unlisted one returns before the plug-in
    // is called.
    const int32_t index = DeviceNames()->IndexOf(name);
    if (index < 0)
        return;
    rod_scripts::Log("Rod chosen: %s at %d", corvid::ToUTF8(name).c_str(), index);
    // Exactly the controller's name: a name that merely contains it is another device.
    if (rod_scripts::Equals(name, rod_scripts::kControllerName))
        _onChoseToConnectDevice(index);
}

void BleShootingPlugin::_InitGSensor()
{
    // Get() yields the bound function and the second pair of parentheses calls it; the wrappers
    // below work alike.
    gsensor_calls::_InitGSensor.Get()();
}
void BleShootingPlugin::_onOrreryStartScan()
{
    gsensor_calls::_onOrreryStartScan.Get()();
}
void BleShootingPlugin::_onOrreryStopScan()
{
    gsensor_calls::_onOrreryStopScan.Get()();
}
void BleShootingPlugin::_onOrreryColiderEngine(bool on)
{
    // The slot takes a one-byte Bool, so the flag is passed explicitly as 1 or 0.
    gsensor_calls::_onOrreryColiderEngine.Get()(on ? 1 : 0);
}
void BleShootingPlugin::_onChoseToConnectDevice(int32_t index)
{
    gsensor_calls::_onChoseToConnectDevice.Get()(index);
}

// Describes the class to the runtime. The strings are the registered names, odd spellings
// included, so renaming a C++ member does not change them; both sides have to be kept in step on
// purpose.
void RegisterBleShootingPlugin(corvid::Image* image)
{
    using namespace corvid;
    typedef BleShootingPlugin P;
    CORVID_CLASS(image, P, "", "BleShootingPlugin")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("lastZ", &P::lastZ, kFieldPrivate)
        .StaticField("onDeviceRceiveEvent", &P::onDeviceRceiveEvent, kFieldPrivate)
        .StaticField("onXDegreeEvent", &P::onXDegreeEvent, kFieldPrivate)
        .StaticField("onKeyButtonEvent", &P::onKeyButtonEvent, kFieldPrivate)
        .StaticField("swingX", &P::swingX)
        .StaticField("key1Down", &P::key1Down, kFieldPrivate)
        .StaticField("key2Down", &P::key2Down, kFieldPrivate)
        .StaticField("key3Down", &P::key3Down, kFieldPrivate)
        .StaticField("key4Down", &P::key4Down, kFieldPrivate)
        .StaticField("key5Down", &P::key5Down, kFieldPrivate)
        .StaticField("xDegree", &P::xDegree, kFieldPrivate)
        .StaticField("yDegree", &P::yDegree, kFieldPrivate)
        .StaticField("zDegree", &P::zDegree, kFieldPrivate)
        .StaticField("gSensorData", &P::gSensorData, kFieldPrivate)
        .StaticField("isBluetooth", &P::isBluetooth, kFieldPrivate)
        .StaticField("isEnabled", &P::isEnabled, kFieldPrivate)
        .StaticField("userEnable", &P::userEnable, kFieldPrivate)
        .StaticField("bluetoothMessage", &P::bluetoothMessage, kFieldPrivate)
        .StaticField("deviceNames", &P::deviceNames)
        .Method<&P::add_onDeviceRceiveEvent>("add_onDeviceRceiveEvent")
        .Method<&P::remove_onDeviceRceiveEvent>("remove_onDeviceRceiveEvent")
        .Method<&P::add_onXDegreeEvent>("add_onXDegreeEvent")
        .Method<&P::remove_onXDegreeEvent>("remove_onXDegreeEvent")
        .Method<&P::add_onKeyButtonEvent>("add_onKeyButtonEvent")
        .Method<&P::remove_onKeyButtonEvent>("remove_onKeyButtonEvent")
        .Method<&P::Start>("Start")
        .Method<&P::OnCONNECTNotificationEvent>("OnCONNECTNotificationEvent")
        .Method<&P::OnRceiveDeviceNameEvent>("OnRceiveDeviceNameEvent")
        .Method<&P::OnXDegreeEvent>("OnXDegreeEvent")
        .Method<&P::OnKey1ButtonEvent>("OnKey1ButtonEvent")
        .Method<&P::OnKey2ButtonEvent>("OnKey2ButtonEvent")
        .Method<&P::OnKey3ButtonEvent>("OnKey3ButtonEvent")
        .Method<&P::OnKey4ButtonEvent>("OnKey4ButtonEvent")
        .Method<&P::OnKey5ButtonEvent>("OnKey5ButtonEvent")
        .Method<&P::OnOrreryStartScan>("OnOrreryStartScan")
        .Method<&P::OnOrreryStopScan>("OnOrreryStopScan")
        .Method<&P::onOrreryColiderEngine>("onOrreryColiderEngine")
        .Method<&P::onChoseToConnectDevice>("onChoseToConnectDevice")
        .Method<&P::OnOrrerySetGSensorData>("OnOrrerySetGSensorData")
        .Method<&P::OnOrreryGetBlueState>("OnOrreryGetBlueState")
        .Method<&P::onOrrerySetBlueCheck>("onOrrerySetBlueCheck")
        .Method<&P::TimeCheck>("TimeCheck")
        .Method<&P::_InitGSensor>("_InitGSensor")
        .Method<&P::_onOrreryStartScan>("_onOrreryStartScan")
        .Method<&P::_onOrreryStopScan>("_onOrreryStopScan")
        .Method<&P::_onOrreryColiderEngine>("_onOrreryColiderEngine")
        .Method<&P::_onChoseToConnectDevice>("_onChoseToConnectDevice")
        .Method<&P::_onOrrerySetBlueCheck>("_onOrrerySetBlueCheck")
        .Method<&P::_onOrreryGetBlueState>("_onOrreryGetBlueState")
        .Method<&P::_onOrrerySetGSensorData>("_onOrrerySetGSensorData")
        .Method<&P::GetKey1ButtonEvent>("GetKey1ButtonEvent")
        .Method<&P::GetKey2ButtonEvent>("GetKey2ButtonEvent")
        .Method<&P::GetKey3ButtonEvent>("GetKey3ButtonEvent")
        .Method<&P::GetKey4ButtonEvent>("GetKey4ButtonEvent")
        .Method<&P::GetKey5ButtonEvent>("GetKey5ButtonEvent")
        .Method<&P::SetKey1ButtonEvent>("SetKey1ButtonEvent")
        .Method<&P::GetIsEnabled>("GetIsEnabled")
        .Method<&P::SetIsEnabled>("SetIsEnabled")
        .Method<&P::GetUserEnable>("GetUserEnable")
        .Method<&P::SetUserEnable>("SetUserEnable")
        .Method<&P::GetBluetoothMesaage>("GetBluetoothMesaage")
        .Method<&P::GetXDegree>("GetXDegree")
        .Method<&P::GetYDegree>("GetYDegree")
        .Method<&P::GetZDegree>("GetZDegree")
        .Method<&P::GetisBluetooth>("GetisBluetooth")
        .Register();
    // Fetched after the outer class is registered, because the three delegate types below are
    // nested in it.
    const Class* outer = ClassOf<P>::Get();
    // The event types add nothing to MulticastDelegate; each is registered separately so that it
    // has a class of its own.
    CORVID_CLASS(image, P::EventType_String, "", "EventType_String")
        .Parent<MulticastDelegate>()
        .Sealed()
        .NestedIn(outer)
        .Register();
    CORVID_CLASS(image, P::EventType_void, "", "EventType_void")
        .Parent<MulticastDelegate>()
        .Sealed()
        .NestedIn(outer)
        .Register();
    CORVID_CLASS(image, P::EventType_int, "", "EventType_int")
        .Parent<MulticastDelegate>()
        .Sealed()
        .NestedIn(outer)
        .Register();
}
