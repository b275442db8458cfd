#pragma once
// The rod controller's wire formats: the notification frames of "FFF1" (a
// plain 'S' form and a scrambled 'c' form), the decoded record, and the
// vibration command written to "FFF2". Header only and free of engine
// dependencies, because both ends use it: the link's parser and the simulated
// rod of the CoreBluetooth stand-in share the one descrambling table.
//
//   uint8_t data[gsensor::kScrambledDataLength] = {'c', 0x02, keyBits, ...};
//   uint8_t wire[gsensor::kScrambledFrameLength];
//   gsensor::Scramble(data, sizeof(data), wire);          // the rod's side
//   uint8_t back[gsensor::kScrambledDataLength];
//   bool ok = gsensor::Descramble(wire, sizeof(wire), back); // the link's side
//
// Plain functions on caller buffers; safe from any thread.
#include <array>
#include <cstddef>
#include <cstdint>

// One decoded frame. The field order is the record's memory layout.
struct GSensor_info
{
    int32_t _axis_x;
    int32_t _axis_y;
    int32_t _axis_z;
    int32_t _axis_x1;
    int32_t _axis_y1;
    int32_t _axis_z1;
    int32_t _temperature;
    int32_t _key_speed;
    int32_t _key_back;
    int32_t _key_mode1;
    int32_t _key_mode2;
    int32_t _key_extent5;
};
static_assert(sizeof(GSensor_info) == 12 * sizeof(int32_t), "GSensor_info is twelve packed integers");

// The record's type encoding when it travels boxed in a value.
inline constexpr const char kGSensorInfoTypeEncoding[] = "{GSensor_info=iiiiiiiiiiii}";

namespace gsensor
{
constexpr uint8_t kPlainTag = 0x53;     // 'S'
constexpr uint8_t kScrambledTag = 0x63; // 'c'
constexpr uint8_t kFormVersion = 0x02;

constexpr size_t kPlainFrameLength = 19;
constexpr size_t kScrambledFrameLength = 14;
constexpr size_t kScrambledDataLength = kScrambledFrameLength - 1;

// Key event values of GSensor_info.
constexpr int32_t kKeyPressed = 1;
constexpr int32_t kKeyReleased = 0;
constexpr int32_t kKeyUnchanged = -1;

// The five keys in the order the record and the latches use.
enum Key
{
    kKeySpeed,
    kKeyBack,
    kKeyMode1,
    kKeyMode2,
    kKeyFifth,
    kKeyCount
};

// Plain form: each key has a byte of its own that holds a marker when pressed.
constexpr size_t kPlainKeyOffset[kKeyCount] = {8, 9, 7, 6, 5};
constexpr uint8_t kPlainKeyMarker[kKeyCount] = {0x11, 0x22, 0x44, 0x33, 0x4B};
constexpr size_t kPlainAxisOffset = 10;  // three sign-magnitude bytes
constexpr size_t kPlainAxis1Offset = 13; // three big-endian 16-bit values

// Scrambled form, offsets into the descrambled data.
constexpr uint8_t kScrambledKeyBit[kKeyCount] = {0x01, 0x02, 0x04, 0x08, 0x10};
constexpr size_t kScrambledKeyOffset = 2;
constexpr size_t kScrambledAxisOffset = 3;
constexpr size_t kScrambledAxis1Offset = 6;
constexpr size_t kScrambledTemperatureOffset = 12;

// Vibration command: the marker, then on or off.
constexpr uint8_t kVibrateMarker = 0x5A;
constexpr uint8_t kVibrateOn = 0xFF;
constexpr uint8_t kVibrateOff = 0x00;

// The descrambling table the rod's firmware uses; only the low byte of each
// word takes part. The firmware fills it from a 32-bit xorshift generator.
constexpr size_t kCodeDataCount = 272;
constexpr uint32_t kCodeDataSeed = 0x5A17C0DEu;
constexpr std::array<uint32_t, kCodeDataCount> MakeCodeData()
{
    std::array<uint32_t, kCodeDataCount> table{};
    uint32_t state = kCodeDataSeed;
    for (uint32_t& word : table)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        word = state;
    }
    return table;
}
inline constexpr std::array<uint32_t, kCodeDataCount> codeData = MakeCodeData();

// Longest wire frame the table can serve: the largest index used is k + n - 4.
constexpr size_t kMaxScrambledFrameLength = kCodeDataCount - 255 + 3;

inline uint8_t CodeByte(size_t index)
{
    return static_cast<uint8_t>(codeData[index] & 0xFFu);
}

// Descrambles the n-byte wire frame into out (n - 1 bytes). False, with out
// unspecified, when n is outside 2..kMaxScrambledFrameLength or the check
// byte is not the sum of the descrambled bytes.
inline bool Descramble(const uint8_t* frame, size_t n, uint8_t* out)
{
    if (frame == nullptr || out == nullptr || n < 2 || n > kMaxScrambledFrameLength)
        return false;
    const size_t k = frame[n - 1];
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < n; ++i)
    {
        out[i] = i < 2 ? frame[i] : static_cast<uint8_t>(frame[i] - CodeByte(k + i - 2));
        sum = static_cast<uint8_t>(sum + out[i]);
    }
    return sum == frame[n - 1];
}

// Scrambles dataLength bytes into dataLength + 1 wire bytes, the last being
// the check byte. False when the frame would be too long for the table.
inline bool Scramble(const uint8_t* data, size_t dataLength, uint8_t* frame)
{
    if (data == nullptr || frame == nullptr || dataLength < 1 || dataLength + 1 > kMaxScrambledFrameLength)
        return false;
    uint8_t sum = 0;
    for (size_t i = 0; i < dataLength; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    for (size_t i = 0; i < dataLength; ++i)
        frame[i] = i < 2 ? data[i] : static_cast<uint8_t>(data[i] + CodeByte(sum + i - 2));
    frame[dataLength] = sum;
    return true;
}

// Sign-magnitude byte: bit 7 is the sign, so 0x80 is 0 and 0xFF is -127.
inline int32_t FromSignMagnitude(uint8_t byte)
{
    int32_t magnitude = byte & 0x7F;
    return (byte & 0x80) != 0 ? -magnitude : magnitude;
}
inline uint8_t ToSignMagnitude(int32_t value)
{
    if (value < -127)
        value = -127;
    if (value > 127)
        value = 127;
    return value < 0 ? static_cast<uint8_t>(0x80 | -value) : static_cast<uint8_t>(value);
}

inline int32_t ReadBigEndian16(const uint8_t* bytes)
{
    return (int32_t(bytes[0]) << 8) | bytes[1];
}
inline void WriteBigEndian16(uint8_t* bytes, int32_t value)
{
    bytes[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
    bytes[1] = static_cast<uint8_t>(value & 0xFF);
}
} // namespace gsensor
