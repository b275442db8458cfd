/*
 * Judges each change of reel sensor against the one before and raises the resulting direction to
 * its own subscribers. Start hooks two methods to BleShootingPlugin's events before it schedules a
 * scan, so found names flow to ConnectDevice and sensor numbers to DirectionKeyButton, which hands
 * pairs of sensors to CheckDirection. The direction is static and shared between instances, while
 * the last sensor, its time and the confidence filter belong to one instance. The scan, vibration
 * and connect commands forward to BleShootingPlugin's static functions.
 */
#include "Scripts/Game/RodController/PluginButton.h"

#include "Scripts/Game/RodController/RodScriptSupport.h"

namespace
{
// How long after the previous sensor report a step still counts, by hand.
constexpr float kWindowHand1 = 5.0f;
constexpr float kWindowHand2 = 1.0f;
// The command Start schedules: the first scan, once the plug-in is up.
const char* const kFirstScanMethod = "Scan";

// Finds a method by registered name and parameter count, and raises an exception naming class and
// method when there is none, so a name that no longer matches RegisterPluginButton shows up in
// Start.
const corvid::Method* MethodOf(const corvid::Class* klass, const char* name, int32_t parameters)
{
    const corvid::Method* method =
        corvid_class_get_method_from_name(const_cast<corvid::Class*>(klass), name, parameters);
    if (!method)
        corvid::RaiseException("System", "MissingMethodException", "%s::%s is not registered", klass->name, name);
    return method;
}
} // namespace

int32_t PluginButton::direction = 0;
PluginButton::EventType_int* PluginButton::onDeviceRceiveDirecitonEvent = nullptr;
PluginButton::EventType_String* PluginButton::TestMegHandlers = nullptr;

void PluginButton::add_onDeviceRceiveDirecitonEvent(EventType_int* handler)
{
    // Combine returns the delegate to keep, so the result must be stored back. The field is null
    // until a handler is added, which is why CheckDirection tests it before raising.
    onDeviceRceiveDirecitonEvent = corvid::Delegate::Combine(onDeviceRceiveDirecitonEvent, handler);
}
void PluginButton::remove_onDeviceRceiveDirecitonEvent(EventType_int* handler)
{
    onDeviceRceiveDirecitonEvent = corvid::Delegate::Remove(onDeviceRceiveDirecitonEvent, handler);
}
void PluginButton::add_TestMeg(EventType_String* handler)
{
    TestMegHandlers = corvid::Delegate::Combine(TestMegHandlers, handler);
}
void PluginButton::remove_TestMeg(EventType_String* handler)
{
    TestMegHandlers = corvid::Delegate::Remove(TestMegHandlers, handler);
}

void PluginButton::Start()
{
    const corvid::Class* mine = corvid::ClassOf<PluginButton>::Get();
    // ConnectDevice is static and takes a null target; DirectionKeyButton needs this instance for
    // its sensor history.
    BleShootingPlugin::add_onDeviceRceiveEvent(
        corvid::Delegate::Create<BleShootingPlugin::EventType_String>(nullptr, MethodOf(mine, "ConnectDevice", 1)));
    BleShootingPlugin::add_onKeyButtonEvent(
        corvid::Delegate::Create<BleShootingPlugin::EventType_int>(this, MethodOf(mine, "DirectionKeyButton", 1)));
    Invoke(corvid::NewString(kFirstScanMethod), 1.0f);
}

// The first report, with lastSensor still -1, only sets the starting point: sensors 1, 2, 3 give
// two judged steps, 1 to 2 and 2 to 3.
void PluginButton::DirectionKeyButton(int32_t sensor)
{
    const float now = rod_scripts::GameTime();
    if (sensor == lastSensor)
    {
        // The same sensor again is no step.
        lastStepTime = now;
        return;
    }
    if (lastSensor != -1)
        CheckDirection(lastSensor, sensor);
    // Stored only after CheckDirection, which measures the gap since the previous report from
    // lastStepTime; set earlier, the gap would be zero and no step would ever be too late.
    lastStepTime = now;
    lastSensor = sensor;
}

void PluginButton::CheckDirection(int32_t previousSensor, int32_t currentSensor)
{
    const int32_t step = previousSensor - currentSensor;
    if (hand == 1 || hand == 2)
    {
        const float window = hand == 2 ? kWindowHand2 : kWindowHand1;
        // A late step leaves direction and filter untouched, yet the caller still keeps its sensor
        // as the start of the next step.
        if (rod_scripts::GameTime() - lastStepTime > window)
            return;
        // Sensors 1, 2, 3 in turn (step -1, or 2 across the wrap) is one way round.
        const bool forward = step == -1 || step == 2;
        // Going from 3 to 1 gives 2 and counts as forward; 1 to 3 gives -2 and counts as backward.
        // The same rotation means opposite directions for the two hands.
        const bool backward = step == 1 || step == -2;
        if (forward)
            direction = hand == 1 ? 2 : 1;
        else if (backward)
            direction = hand == 1 ? 1 : 2;
    }
    // For a hand other than 1 or 2 the block above is skipped, so the stored direction is reported
    // unchanged.
    const int32_t d = direction;
    // Filters out a single contrary step. From a fresh start, directions 2, 2, 1, 1 raise 2, 2,
    // nothing, 1: the third lowers confidence from 2 to 1, the fourth matches reported. With 2, 2,
    // 1, 2 the last step matches candidate and is raised at once.
    if (reported == d || reported == 0)
    {
        candidate = d;
        if (confidence != 2)
            ++confidence;
        if (reported == 0)
            reported = d;
    }
    else if (candidate == d)
        ++confidence;
    else
    {
        // A step against the established direction: swallowed.
        if (confidence > 0)
            --confidence;
        else
            candidate = d;
        // Remembering the swallowed direction is what lets a second step the same way pass. The
        // static direction has already changed too, so GetDirection returns it although no event
        // was raised.
        reported = d;
        return;
    }
    reported = d;
    if (onDeviceRceiveDirecitonEvent)
    {
        int32_t value = d;
        void* arguments[1] = {&value};
        onDeviceRceiveDirecitonEvent->Invoke(arguments);
    }
}

void PluginButton::Scan()
{
    rod_scripts::Log("PluginButton: scan");
    BleShootingPlugin::OnOrreryStartScan();
}

void PluginButton::Disconnect()
{
    rod_scripts::Log("PluginButton: disconnect");
    BleShootingPlugin::OnOrreryStopScan();
}

// Sends a single "on" command and keeps no timer, so the caller has to pair it with closeVibrates.
void PluginButton::Vibrates()
{
    BleShootingPlugin::onOrreryColiderEngine(true);
}

void PluginButton::closeVibrates()
{
    BleShootingPlugin::onOrreryColiderEngine(false);
}

void PluginButton::ConnectDevice(corvid::String* name)
{
    ButtonClicked(name);
}

void PluginButton::ButtonClicked(corvid::String* name)
{
    BleShootingPlugin::onChoseToConnectDevice(name);
}

// Only stores 1 in BleShootingPlugin::gSensorData; nothing is sent to the rod.
void PluginButton::SetGSensorData()
{
    BleShootingPlugin::OnOrrerySetGSensorData(1);
}

// The list is created on the first call, so Clear has an object to work on.
// BleShootingPlugin::deviceNames is a separate list and keeps its entries.
void PluginButton::CancelButton()
{
    if (!nameList)
        nameList = corvid::List<corvid::String*>::New();
    nameList->Clear();
}

void RegisterPluginButton(corvid::Image* image)
{
    using namespace corvid;
    typedef PluginButton B;
    // MethodOf and Invoke look methods up by these strings, so "ConnectDevice",
    // "DirectionKeyButton" and "Scan" must change together with their uses in Start.
    CORVID_CLASS(image, B, "", "PluginButton")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("lastStepTime", &B::lastStepTime, kFieldPrivate)
        .Field("lastSensor", &B::lastSensor, kFieldPrivate)
        .Field("hand", &B::hand, kFieldPrivate)
        .Field("confidence", &B::confidence, kFieldPrivate)
        .Field("candidate", &B::candidate, kFieldPrivate)
        .Field("reported", &B::reported, kFieldPrivate)
        .Field("nameList", &B::nameList, kFieldPrivate)
        .StaticField("direction", &B::direction, kFieldPrivate)
        .StaticField("onDeviceRceiveDirecitonEvent", &B::onDeviceRceiveDirecitonEvent, kFieldPrivate)
        .StaticField("TestMeg", &B::TestMegHandlers, kFieldPrivate)
        .Method<&B::add_onDeviceRceiveDirecitonEvent>("add_onDeviceRceiveDirecitonEvent")
        .Method<&B::remove_onDeviceRceiveDirecitonEvent>("remove_onDeviceRceiveDirecitonEvent")
        .Method<&B::add_TestMeg>("add_TestMeg")
        .Method<&B::remove_TestMeg>("remove_TestMeg")
        .Method<&B::Start>("Start")
        .Method<&B::DirectionKeyButton>("DirectionKeyButton")
        .Method<&B::CheckDirection>("CheckDirection")
        .Method<&B::GetDirection>("GetDirection")
        .Method<&B::SetDirection>("SetDirection")
        .Method<&B::CheckFishHand>("CheckFishHand")
        .Method<&B::Scan>("Scan")
        .Method<&B::Disconnect>("Disconnect")
        .Method<&B::Vibrates>("Vibrates")
        .Method<&B::closeVibrates>("closeVibrates")
        .Method<&B::ConnectDevice>("ConnectDevice")
        .Method<&B::ButtonClicked>("ButtonClicked")
        .Method<&B::SetGSensorData>("SetGSensorData")
        .Method<&B::CancelButton>("CancelButton")
        .Register();
    // Fetched after the registration above, because both delegate types name this class as their
    // enclosing one.
    const Class* outer = ClassOf<B>::Get();
    CORVID_CLASS(image, B::EventType_int, "", "EventType_int")
        .Parent<MulticastDelegate>()
        .Sealed()
        .NestedIn(outer)
        .Register();
    CORVID_CLASS(image, B::EventType_String, "", "EventType_String")
        .Parent<MulticastDelegate>()
        .Sealed()
        .NestedIn(outer)
        .Register();
}
