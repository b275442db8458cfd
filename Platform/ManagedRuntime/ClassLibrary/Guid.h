#pragma once
// System.Guid of the class library: 16 bytes in the platform's field order
// (a 32-bit, two 16-bit and eight 8-bit parts), parsed from and written as text.
//
//   corvid::Guid id = corvid::ParseGuid(corvid::NewString("0f8fad5b-d9cb-469f-a165-70867728950e"));
//   corvid::String* text = corvid::FormatGuid(id);   // the same, lower case ("D" form)
//   if (corvid::GuidsEqual(id, other)) ...
//
// Parsing takes the "D" form (8-4-4-4-12 hex digits), "N" (32 digits), "B"
// ({D}) and "P" ((D)), surrounding white space allowed; anything else raises
// FormatException, null ArgumentNullException. Any thread.
#include "corvid/ClassLibrary.h"

#include <cstdint>
#include <string>

namespace corvid
{
struct Guid
{
    int32_t a = 0;
    int16_t b = 0;
    int16_t c = 0;
    uint8_t d = 0, e = 0, f = 0, g = 0, h = 0, i = 0, j = 0, k = 0;
};
static_assert(sizeof(Guid) == 16, "a GUID is 16 bytes");

Guid ParseGuid(const String* text);
bool TryParseGuid(const String* text, Guid& value);
String* FormatGuid(const Guid& value);
std::string FormatGuidText(const Guid& value);
inline bool GuidsEqual(const Guid& x, const Guid& y)
{
    return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.e == y.e && x.f == y.f && x.g == y.g &&
           x.h == y.h && x.i == y.i && x.j == y.j && x.k == y.k;
}

namespace guid_detail
{
bool RegisterGuidClass(Image* corlib);
} // namespace guid_detail
} // namespace corvid
