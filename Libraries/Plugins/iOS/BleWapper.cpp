/*
 * Turns the agent's notifications into ones the game can use: connection states become numbers,
 * and raw frames become a sensor record with key events. Calls to scan, connect and vibrate go
 * down to the shared BLEAgent; its answers come back through the observers registered in the
 * constructor. A frame passes BLEReadNotification, ParseFrame and sendGPSensorInfo, and is dropped
 * and counted by Reject if a check fails. The key latches and mConnected carry state between
 * frames, and a new connection resets the latches. A countdown timer can end a scan after a number
 * of seconds.
 */
#include "Libraries/Plugins/iOS/BleWapper.h"

#include "Libraries/Plugins/iOS/BLEAgent.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSValue.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdlib>
#include <cstring>

const char* const kBLEStateChangeNotification = "BLEStateChangeNotification_zelk_216920";
const char* const kBLEGSensorInfoNotification = "BLEGSensorInfoNotification_zelk_216920";
const char* const kBLEGSensorScanDeviceNotification = "BLEGSensorScanDeviceNotification_zelk_216920";
const char* const kBLEGSensorScanTimerNotification = "BLEGSensorScanTimerNotification_zelk_216920";
const char* const kGSensorInfoKey = "value_gsensor";

namespace blewapper
{
constexpr double kCountdownTick = 1.0;

struct StateText
{
    const char* text;
    int32_t state;
};
// The texts must equal those BLEAgent.cpp posts, since BLEConnectedState finds the number by
// comparing strings and ignores a text not listed.
const StateText kStates[] = {{"StartConnect", BleWapper::kLinkStartConnect},
                             {"Connecting", BleWapper::kLinkConnecting},
                             {"Connected", BleWapper::kLinkConnected},
                             {"ConnectFailed", BleWapper::kLinkConnectFailed},
                             {"Disconnect", BleWapper::kLinkDisconnect}};

const char* Describe(BleWapper::FrameVerdict verdict)
{
    switch (verdict)
    {
    case BleWapper::FrameVerdict::Accepted:
        return "accepted";
    case BleWapper::FrameVerdict::Empty:
        return "empty";
    case BleWapper::FrameVerdict::UnknownForm:
        return "neither 'S' nor 'c' form";
    case BleWapper::FrameVerdict::WrongLength:
        return "wrong length for its form";
    case BleWapper::FrameVerdict::FailedCheck:
        return "check byte does not match";
    case BleWapper::FrameVerdict::NotConnected:
        return "no controller connected";
    }
    return "?";
}

// 1, 10, 100, ...: a flood of bad frames logs a handful of lines.
bool IsPowerOfTen(uint64_t n)
{
    // 1000 shrinks to 100, 10 and 1 and gives true; 120 stops at 12 and gives false, as does 0.
    while (n >= 10 && n % 10 == 0)
        n /= 10;
    return n == 1;
}

// Reports changes rather than levels. For the inputs up, down, down, up, starting with a clear
// latch, the events are unchanged, pressed, unchanged, released. The latch belongs to the caller
// and must be kept for the next frame.
int32_t KeyEvent(bool pressed, bool& latch)
{
    int32_t event = gsensor::kKeyUnchanged;
    if (pressed && !latch)
        event = gsensor::kKeyPressed;
    else if (!pressed && latch)
        event = gsensor::kKeyReleased;
    latch = pressed;
    return event;
}
} // namespace blewapper

// The observers capture a plain this pointer, so their tokens are kept for the destructor to
// remove them. The shared agent is not made here but on its first use.
BleWapper::BleWapper()
{
    NSLog("init BleWapper V1.6");
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserverForName(kBLEConnectNotification, nullptr,
                                                    [this](const NSNotification& n) { BLEConnectedState(n); }));
    m_observers.push_back(center.addObserverForName(kBLEReadDataNotification, nullptr,
                                                    [this](const NSNotification& n) { BLEReadNotification(n); }));
    m_observers.push_back(center.addObserverForName(kBLEWriteDataNotification, nullptr,
                                                    [this](const NSNotification& n) { BLEWriteNotification(n); }));
    m_observers.push_back(center.addObserverForName(kBLEScanNotification, nullptr,
                                                    [this](const NSNotification& n) { BleScanNotification(n); }));
}

BleWapper::~BleWapper()
{
    StopCountdown();
    for (NSObserverToken token : m_observers)
        NSNotificationCenter::defaultCenter().removeObserver(token);
}

void BleWapper::StartScan(int32_t seconds)
{
    BLEAgent::GetShareAgent()->StartScan();
    // With 0 or a negative number no countdown is started.
    if (seconds > 0)
        StartCountdown(seconds);
}

void BleWapper::StopScan()
{
    BLEAgent::GetShareAgent()->StopScan();
    StopCountdown();
}

// On success the countdown ends and a 0 is posted, so a displayed timer is cleared. When the agent
// refuses, the countdown goes on untouched.
bool BleWapper::ConnectDevice(int32_t index)
{
    bool started = BLEAgent::GetShareAgent()->connectbyIndex(index);
    if (started)
    {
        StopCountdown();
        m_scanTimes = 0;
        PostScanTimer(0);
    }
    return started;
}

void BleWapper::DisconnectCurDevice()
{
    BLEAgent::GetShareAgent()->disconnect();
}

bool BleWapper::Write(const uint8_t* bytes, size_t length)
{
    // The bytes are copied into the NSData, so callers may pass a buffer on their stack.
    return BLEAgent::GetShareAgent()->WriteData(NSData(bytes, bytes + length));
}

bool BleWapper::setVibrates(bool on)
{
    const uint8_t command[2] = {gsensor::kVibrateMarker, on ? gsensor::kVibrateOn : gsensor::kVibrateOff};
    return Write(command, sizeof(command));
}

// Sends the value unchanged, where setVibrates chooses between two fixed ones.
bool BleWapper::setVibratesEx(uint8_t value)
{
    const uint8_t command[2] = {gsensor::kVibrateMarker, value};
    return Write(command, sizeof(command));
}

// Also true while a connect is still in progress, because the agent sets its current peripheral
// when the attempt starts. The name may be null for a mere query and is left alone on failure.
bool BleWapper::getCurDevice(std::string* name) const
{
    std::shared_ptr<CBPeripheral> peripheral = BLEAgent::GetShareAgent()->GetPeripheral();
    if (peripheral == nullptr || !peripheral->hasName())
        return false;
    if (name != nullptr)
        *name = peripheral->name();
    return true;
}

bool BleWapper::setTimes(int32_t times)
{
    // mBDoing is set from "Connected" until the link fails or ends, so the value cannot change
    // during a connection.
    if (mBDoing)
        return false;
    mMyTimes = times;
    return true;
}

// Returns a buffer one byte shorter than the input, so 10 bytes in give 9 out. The caller owns it
// and must release it with free(). Null means a bad length, no memory or a failed descramble.
uint8_t* BleWapper::decode_v0002(const uint8_t* data, int32_t lenght)
{
    if (data == nullptr || lenght < 2 || static_cast<size_t>(lenght) > gsensor::kMaxScrambledFrameLength)
        return nullptr;
    uint8_t* out = static_cast<uint8_t*>(malloc(static_cast<size_t>(lenght - 1)));
    if (out == nullptr)
        return nullptr;
    if (!gsensor::Descramble(data, static_cast<size_t>(lenght), out))
    {
        free(out);
        return nullptr;
    }
    return out;
}

// The counterpart of decode_v0002: the result is one byte longer than the input and is also
// released with free().
uint8_t* BleWapper::encode_v0002(const uint8_t* data, int32_t lenght)
{
    // The limit applies to the output, hence the + 1. The cast comes first, so the largest int32_t
    // does not overflow.
    if (data == nullptr || lenght < 1 || static_cast<size_t>(lenght) + 1 > gsensor::kMaxScrambledFrameLength)
        return nullptr;
    uint8_t* out = static_cast<uint8_t*>(malloc(static_cast<size_t>(lenght + 1)));
    if (out != nullptr)
        gsensor::Scramble(data, static_cast<size_t>(lenght), out);
    return out;
}

// Checks come before changes: a rejected frame leaves the sensor record, the key latches and
// mDataMode as the last accepted frame left them.
BleWapper::FrameVerdict BleWapper::ParseFrame(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr || length == 0)
        return FrameVerdict::Empty;
    // The length test must come first, because bytes[1] does not exist in a one-byte frame.
    if (length < 2 || bytes[1] != gsensor::kFormVersion ||
        (bytes[0] != gsensor::kPlainTag && bytes[0] != gsensor::kScrambledTag))
        return FrameVerdict::UnknownForm;
    const bool plain = bytes[0] == gsensor::kPlainTag;
    // The length must match exactly, since the fixed offsets below are read without further
    // checks.
    if (length != (plain ? gsensor::kPlainFrameLength : gsensor::kScrambledFrameLength))
        return FrameVerdict::WrongLength;

    bool pressed[gsensor::kKeyCount];
    // Both point into the frame or into the local copy, so they are good only until this method
    // returns.
    const uint8_t* axis;
    const uint8_t* axis1;
    // Stays 0 for the plain form, from which no temperature is read.
    int32_t temperature = 0;
    // The descrambled copy lives on the stack: no allocation per frame.
    uint8_t data[gsensor::kScrambledDataLength];
    if (plain)
    {
        // The plain form has a byte of its own per key, which counts as pressed only when it
        // equals that key's marker; the other form packs the keys as bits of one byte.
        for (int k = 0; k < gsensor::kKeyCount; ++k)
            pressed[k] = bytes[gsensor::kPlainKeyOffset[k]] == gsensor::kPlainKeyMarker[k];
        axis = bytes + gsensor::kPlainAxisOffset;
        axis1 = bytes + gsensor::kPlainAxis1Offset;
    }
    else
    {
        if (!gsensor::Descramble(bytes, length, data))
            return FrameVerdict::FailedCheck;
        for (int k = 0; k < gsensor::kKeyCount; ++k)
            pressed[k] = (data[gsensor::kScrambledKeyOffset] & gsensor::kScrambledKeyBit[k]) != 0;
        axis = data + gsensor::kScrambledAxisOffset;
        axis1 = data + gsensor::kScrambledAxis1Offset;
        temperature = data[gsensor::kScrambledTemperatureOffset];
    }

    GSensor_info& info = mGSensorInfo;
    // Each call also updates its latch, so it must run exactly once per accepted frame; a second
    // call would turn a press into "unchanged".
    info._key_speed = blewapper::KeyEvent(pressed[gsensor::kKeySpeed], speedKey);
    info._key_back = blewapper::KeyEvent(pressed[gsensor::kKeyBack], brakesKey);
    info._key_mode1 = blewapper::KeyEvent(pressed[gsensor::kKeyMode1], mode1Key);
    info._key_mode2 = blewapper::KeyEvent(pressed[gsensor::kKeyMode2], mode2Key);
    info._key_extent5 = blewapper::KeyEvent(pressed[gsensor::kKeyFifth], extendKey5);
    info._axis_x = gsensor::FromSignMagnitude(axis[0]);
    info._axis_y = gsensor::FromSignMagnitude(axis[1]);
    info._axis_z = gsensor::FromSignMagnitude(axis[2]);
    // The second set of axes takes two bytes per value, at offsets 0, 2 and 4, while the first
    // takes one byte each.
    info._axis_x1 = gsensor::ReadBigEndian16(axis1);
    info._axis_y1 = gsensor::ReadBigEndian16(axis1 + 2);
    info._axis_z1 = gsensor::ReadBigEndian16(axis1 + 4);
    info._temperature = temperature;
    mDataMode = plain ? 0 : 1;
    return FrameVerdict::Accepted;
}

void BleWapper::Reject(FrameVerdict verdict, size_t length)
{
    // The count runs on across connections. After 250 dropped frames three lines have been logged,
    // at 1, 10 and 100.
    ++m_rejectedFrames;
    if (blewapper::IsPowerOfTen(m_rejectedFrames))
        WarningStringMsg("Rod link: %zu-byte frame dropped (%s); %llu frames dropped so far", length,
                         blewapper::Describe(verdict), static_cast<unsigned long long>(m_rejectedFrames));
}

void BleWapper::BLEReadNotification(const NSNotification& notification)
{
    const NSData* frame = BLEAgent::NotifiedData(notification);
    size_t length = frame != nullptr ? frame->size() : 0;
    if (length == 0)
        return; // an empty value is no frame at all
    // Frames can arrive before "Connected", since "FFF1" may be subscribed first. They are not
    // parsed, so they cannot move the key latches.
    FrameVerdict verdict = mConnected ? ParseFrame(frame->data(), length) : FrameVerdict::NotConnected;
    if (verdict != FrameVerdict::Accepted)
    {
        Reject(verdict, length);
        return;
    }
    sendGPSensorInfo();
}

void BleWapper::sendGPSensorInfo()
{
    // The record travels as the user object, not as the object, and SensorInfo reads it from there
    // with the same type encoding. Both sides must change together.
    NSValue boxed = NSValue::valueWithBytes(&mGSensorInfo, sizeof(mGSensorInfo), kGSensorInfoTypeEncoding);
    NSNotificationCenter::defaultCenter().postNotificationName(kBLEGSensorInfoNotification, nullptr, {}, &boxed);
}

void BleWapper::BLEConnectedState(const NSNotification& notification)
{
    const char* text = BLEAgent::StateText(notification);
    if (text == nullptr)
        return;
    for (const blewapper::StateText& s : blewapper::kStates)
    {
        if (strcmp(text, s.text) != 0)
            continue;
        if (s.state == kLinkConnected)
        {
            // The agent can post "Connected" more than once for one link, as it discovers the rod
            // service twice. A repeat must not reset latches in mid-use or be announced again.
            if (mConnected)
                return;
            mConnected = true;
            mBDoing = true;
            // With cleared latches, a key held down while connecting is reported as pressed by the
            // first frame.
            speedKey = brakesKey = mode1Key = mode2Key = extendKey5 = false;
            // -1 means that no frame has been accepted on this link yet; ParseFrame sets 0 for the
            // plain and 1 for the scrambled form.
            mDataMode = -1;
        }
        else if (s.state == kLinkConnectFailed || s.state == kLinkDisconnect)
        {
            mConnected = false;
            mBDoing = false;
            mDataMode = -1;
        }
        // Posted after the fields are updated, so an observer that asks back sees the new state.
        PostState(s.state);
        return;
    }
}

void BleWapper::BLEWriteNotification(const NSNotification&) {}

void BleWapper::BleScanNotification(const NSNotification& notification)
{
    const CBPeripheral* peripheral = BLEAgent::NotifiedPeripheral(notification);
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    // A notice without a peripheral empties the list and is passed on with a null object, which
    // DeviceName returns as null.
    if (peripheral == nullptr)
    {
        m_DeviceArray.clear();
        center.postNotificationName(kBLEGSensorScanDeviceNotification, nullptr);
        return;
    }
    m_DeviceArray.push_back(peripheral->name());
    // A local string whose address is posted; observers must copy it to keep it.
    const std::string name = peripheral->name();
    center.postNotificationName(kBLEGSensorScanDeviceNotification, &name);
}

void BleWapper::PostState(int32_t state)
{
    NSValue number = NSValue::numberWithInt(state);
    NSNotificationCenter::defaultCenter().postNotificationName(kBLEStateChangeNotification, &number);
}

void BleWapper::PostScanTimer(int32_t seconds)
{
    NSValue number = NSValue::numberWithInt(seconds);
    NSNotificationCenter::defaultCenter().postNotificationName(kBLEGSensorScanTimerNotification, &number);
}

void BleWapper::StartCountdown(int32_t seconds)
{
    // Ends an earlier countdown, so two timers never count the same field down at double speed.
    StopCountdown();
    m_scanTimes = seconds;
    m_scanTimer =
        NSTimer::timerWithTimeInterval(blewapper::kCountdownTick, true, [this](NSTimer&) { CountdownTick(); });
    NSRunLoopAddTimer(*NSRunLoop::mainRunLoop(), m_scanTimer);
}

void BleWapper::StopCountdown()
{
    if (m_scanTimer != nullptr)
        m_scanTimer->invalidate();
    m_scanTimer.reset();
}

// Started with 3, the ticks post 2, 1 and 0, and the scan is stopped right after the 0, three
// seconds after the start.
void BleWapper::CountdownTick()
{
    --m_scanTimes;
    PostScanTimer(m_scanTimes);
    if (m_scanTimes <= 0)
        StopScan();
}

// A missing value reads as 0, which the caller cannot tell from a posted 0.
int32_t BleWapper::Number(const NSNotification& notification)
{
    const NSValue* value = static_cast<const NSValue*>(notification.object);
    return value != nullptr ? value->intValue() : 0;
}

// Returns false when the notice carries no record or the stored value does not come out with this
// size and encoding, so check the result before using info.
bool BleWapper::SensorInfo(const NSNotification& notification, GSensor_info* info)
{
    const NSValue* value = static_cast<const NSValue*>(notification.userObject);
    return value != nullptr && value->getValue(info, sizeof(*info), kGSensorInfoTypeEncoding);
}

// The string lives only as long as the post, and null stands for a cleared list.
const std::string* BleWapper::DeviceName(const NSNotification& notification)
{
    return static_cast<const std::string*>(notification.object);
}
