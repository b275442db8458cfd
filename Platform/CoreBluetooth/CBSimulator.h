#pragma once
// The simulated radio behind CoreBluetooth.h: the phone's Bluetooth power
// state and the devices in range, chiefly one rod controller. The rod
// advertises a name, offers service "FFF0" with "FFF1" (notify: one frame per
// sample, plain 'S' or scrambled 'c' form) and "FFF2" (write: the vibration
// command; properties 4 take writes without response, 8 with response), and
// records every write to "FFF2". Tests drive it directly, a headless run
// through the control input ("rod ..." lines, see README):
//
//   cbsim::Reset();                                    // tests: fresh radio, powered on
//   cbsim::AdvertiseRod({"OrreryRod", true, cbsim::FrameForm::Scrambled, 8});
//   cbsim::SetPose(0, -30, 10);                        // degrees
//   cbsim::SetKey(gsensor::kKeySpeed, true);
//   cbsim::Reel(3, 0.1);                               // three steps forward
//   cbsim::FailNext(cbsim::Failure::Discovery);        // the next connection never finds its services
//   for (const cbsim::RecordedWrite& w : cbsim::RecordedWrites()) ...
//
// Main thread only (the thread of the main run loop). What the rod sends and
// what it is sent happens on the main run loop's clock, so a virtual clock
// replays a run exactly.
#include "Platform/CoreBluetooth/CoreBluetooth.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cbsim
{
enum class FrameForm
{
    Plain,    // 'S', 19 bytes
    Scrambled // 'c', 14 bytes
};

struct RodConfig
{
    std::string name = "OrreryRod";
    bool hasName = true;
    FrameForm form = FrameForm::Plain;
    uint32_t writeProperties = CBCharacteristicPropertyWriteWithoutResponse;
};

enum class Failure
{
    Connect,   // the next connection attempt fails
    Discovery, // the next connection never reports its services
};

enum class Swing
{
    Cast,
    Strike,
    Pull
};

struct RecordedWrite
{
    double time = 0; // main run loop clock
    NSData bytes;
    CBCharacteristicWriteType type = CBCharacteristicWriteWithResponse;
};

// Powered on, nothing advertising, no links, no recorded writes, the rod at
// rest (level, no key held, 50 frames a second).
void Reset();

// Every manager hears the change; leaving the powered-on state ends scans and links.
void SetPowerState(CBManagerState state);
CBManagerState PowerState();

// The rod starts advertising with this configuration (replacing the previous one).
void AdvertiseRod(const RodConfig& config);
// The rod stops advertising; a link it has stays up.
void StopAdvertising();
// Another device in range, advertising `name` (none when hasName is false), without the rod's service.
void AddBystander(const std::string& name, bool hasName);

// Samples per second while "FFF1" is subscribed (1 to 1000).
void SetFrameRate(double hz);
double FrameRate();
// The rod's orientation: gravity in the second axis triple (256 per g,
// 12-bit samples in the upper bits), the angles themselves in the first.
void SetPose(double yawDegrees, double pitchDegrees, double rollDegrees);
// The second axis triple as raw 16-bit values.
void SetAxes(uint16_t x, uint16_t y, uint16_t z);
// key: gsensor::Key (0 speed .. 4 fifth).
void SetKey(int key, bool pressed);
// Turns the reel by `steps` sensor steps (negative: backwards), one every
// `interval` seconds; each step holds the next reel sensor for half the interval.
void Reel(int steps, double interval);
// A timed sequence of accelerations along X, then back to the pose.
void PlaySwing(Swing swing);
// Notifies `bytes` at once as a value of "FFF1"; false (logged) without a link.
bool SendRawFrame(const NSData& bytes);
// The next `count` frames go out one byte short.
void TruncateFrames(int count);
void FailNext(Failure failure);
// The rod drops its link now; false when it had none.
bool DropLink();

// Every write that reached "FFF2", oldest first.
const std::vector<RecordedWrite>& RecordedWrites();
void ClearRecordedWrites();
// Frames notified since Reset.
uint64_t FramesSent();
// The frame the rod would send now.
NSData CurrentFrame();

// The control-input family "rod": checks the words after "rod" / runs them.
bool ParseControlCommand(const std::vector<std::string>& arguments, std::string* error);
void ApplyControlCommand(const std::vector<std::string>& arguments);
} // namespace cbsim
