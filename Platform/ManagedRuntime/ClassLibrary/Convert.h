#pragma once
// Base64 of the class library (System.Convert), standard alphabet with "="
// padding:
//
//   corvid::String* text = corvid::ToBase64String(bytes);          // [1, 2, 3] -> "AQID"
//   corvid::ArrayOf<uint8_t>* back = corvid::FromBase64String(text);
//
// Decoding skips spaces, tabs, carriage returns and line feeds; text of a
// length that is not a multiple of four, a character outside the alphabet or
// padding anywhere but at the end raises FormatException; null raises
// ArgumentNullException. Any thread.
#include "corvid/ClassLibrary.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvid
{
String* ToBase64String(const ArrayOf<uint8_t>* bytes);
ArrayOf<uint8_t>* FromBase64String(const String* text);

// The same over plain bytes, for native callers; Decode answers false for text
// the managed decoding refuses.
std::string EncodeBase64(const uint8_t* bytes, size_t count);
bool DecodeBase64(const char16_t* units, size_t count, std::vector<uint8_t>& bytes);
// DecodeBase64 that raises FormatException, as FromBase64String does, for text it refuses.
void DecodeBase64OrRaise(const char16_t* units, size_t count, std::vector<uint8_t>& bytes);
} // namespace corvid
