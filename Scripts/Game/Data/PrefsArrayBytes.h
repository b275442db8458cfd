#pragma once
// The byte forms of the stored preference arrays, without the runtime (the
// preference arrays and their fuzz target use them): a type byte, then 32-bit
// words least significant byte first; bools as a count and packed flags.
//
//   std::vector<uint8_t> bytes = prefs_arrays::EncodeWords(1, words, count);
//   if (prefs_arrays::DecodeWords(bytes, 1, 1, words) == prefs_arrays::Decoded::Ok) ...
//
// Any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace prefs_arrays
{
constexpr uint8_t kBoolArrayType = 2;
constexpr uint64_t kMaxUnstoredFlags = uint64_t(1) << 20;

std::vector<uint8_t> EncodeWords(uint8_t type, const uint32_t* words, size_t count);
enum class Decoded
{
    Ok,
    Corrupt,
    WrongType
};
// Corrupt when the length is not 1 + a multiple of 4 x components; WrongType when byte 0 differs.
Decoded DecodeWords(const std::vector<uint8_t>& bytes, uint8_t type, size_t components, std::vector<uint32_t>& words);
std::vector<uint8_t> EncodeBools(const bool* values, size_t count);
Decoded DecodeBools(const std::vector<uint8_t>& bytes, std::vector<bool>& values);
} // namespace prefs_arrays
