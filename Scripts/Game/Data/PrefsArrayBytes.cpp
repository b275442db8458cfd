/*
 * Packs 32-bit words and flags into byte records and unpacks them again, keeping nothing between
 * calls. Both decoders empty the caller's vector first, then check the length and the type byte
 * before adding values, so a result other than Ok leaves that vector empty.
 */
#include "Scripts/Game/Data/PrefsArrayBytes.h"

#include <cstdint>

namespace prefs_arrays
{
std::vector<uint8_t> EncodeWords(uint8_t type, const uint32_t* words, size_t count)
{
    std::vector<uint8_t> bytes(1 + count * 4);
    bytes[0] = type;
    for (size_t i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[1 + i * 4 + size_t(b)] = uint8_t(words[i] >> (8 * b));
    return bytes;
}

Decoded DecodeWords(const std::vector<uint8_t>& bytes, uint8_t type, size_t components, std::vector<uint32_t>& words)
{
    words.clear();
    // The empty test comes first because size() - 1 would wrap round to a huge number. With two
    // components, 9 and 17 bytes pass, 5 do not, and a lone type byte is a valid empty array.
    // components must not be 0.
    if (bytes.empty() || (bytes.size() - 1) % (components * 4) != 0)
        return Decoded::Corrupt;
    if (bytes[0] != type)
        return Decoded::WrongType;
    for (size_t at = 1; at < bytes.size(); at += 4)
        words.push_back(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                        uint32_t(bytes[at + 3]) << 24);
    return Decoded::Ok;
}

std::vector<uint8_t> EncodeBools(const bool* values, size_t count)
{
    // The bytes start as zero, so only true flags need a bit set. Ten flags take 5 + 17 / 8 = 7
    // bytes, and flag 9 is bit 1 of byte 6.
    std::vector<uint8_t> bytes(5 + (count + 7) / 8);
    bytes[0] = kBoolArrayType;
    for (int b = 0; b < 4; ++b)
        bytes[1 + size_t(b)] = uint8_t(uint32_t(count) >> (8 * b));
    for (size_t i = 0; i < count; ++i)
        if (values[i])
            bytes[5 + i / 8] |= uint8_t(1u << (i % 8));
    return bytes;
}

Decoded DecodeBools(const std::vector<uint8_t>& bytes, std::vector<bool>& values)
{
    values.clear();
    if (bytes.size() < 5)
        return Decoded::Corrupt;
    if (bytes[0] != kBoolArrayType)
        return Decoded::WrongType;
    const uint32_t count =
        uint32_t(bytes[1]) | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]) << 16 | uint32_t(bytes[4]) << 24;
    // Flags past the stored bytes read as false. A negative count, or one whose
    // unstored tail would cost far more than the record (a megabyte of
    // flags), is damage rather than a request for an array of that size.
    const uint64_t storedFlags = uint64_t(bytes.size() - 5) * 8;
    if (count > uint32_t(INT32_MAX) || (count > storedFlags && count - storedFlags > kMaxUnstoredFlags))
        return Decoded::Corrupt;
    values.resize(count, false);
    // Stopping at storedFlags keeps the read inside the record: 6 bytes with a count of 10 supply
    // 8 flags, and the last two stay false.
    for (uint32_t i = 0; i < count && i < storedFlags; ++i)
        values[i] = (bytes[5 + i / 8] >> (i % 8)) & 1;
    return Decoded::Ok;
}
} // namespace prefs_arrays
